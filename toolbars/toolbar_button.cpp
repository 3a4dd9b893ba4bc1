// Toolbar buttons: hover on a shared timer, press tracking, auto-repeat, latching groups, drop-down
// menus, keys, painting with masked glyph images; the toolbar button's action link.
#include "toolbars/toolbar_button.h"

#include <algorithm>

#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "toolbars/dock.h"
#include "toolbars/window_hooks.h"

namespace qel {

namespace {

// What all toolbar buttons share: the button under the mouse, the 125 ms hover timer, the checkered
// pattern of latched faces (with the colours it was built from) and the count of live buttons.
struct TShared {
    // The one button drawn hot; Enter sets it, Leave and the destructor clear it, and HoverCheck
    // and HoverHook read it, so at most one button is hot at a time.
    TqelToolbarButton* Hover = nullptr;
    // Id of the hover timer from SetTimerMethod, zero when none runs; it is killed whenever Hover
    // is cleared or replaced, so only one hover timer is ever pending.
    uintptr_t Timer = 0;
    // Built lazily by CheckeredBitmap and reset when the last button is destroyed.
    std::unique_ptr<TBitmap> Checkered;
    // The system colours the checkered bitmap was built from; a mismatch with the current colours
    // makes CheckeredBitmap rebuild it.
    COLORREF Face = 0, Light = 0;
    // Count of live buttons: the constructor that takes it from 0 to 1 registers the hook, and the
    // destructor that takes it back to 0 releases the hook, timer and bitmap.
    int Buttons = 0;
    // Handle from TqelWindowHooks::Register, kept for the matching Unregister.
    int Hook = 0;
};

// A function-local static, so the shared state is created on first use by whichever button comes
// first.
TShared& Shared() {
    static TShared s;
    return s;
}

// Returns the handle of an 8 x 8 pattern alternating highlight and face pixel by pixel; it is
// rebuilt only when either system colour has changed since the last build, so a colour scheme
// change shows at the next paint. The bitmap stays owned by the shared state and the handle must
// not be deleted by the caller.
HBITMAP CheckeredBitmap() {
    TShared& s = Shared();
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (!s.Checkered || s.Face != face || s.Light != light) {
        s.Checkered = std::make_unique<TBitmap>(8, 8);
        s.Checkered->SetPixelFormat(pf32bit);
        for (int y = 0; y < 8; ++y) {
            auto* row = static_cast<uint32_t*>(s.Checkered->ScanLine(y));
            for (int x = 0; x < 8; ++x) {
                // Pixels whose x and y have the same parity take the highlight: (0,0) and (1,1)
                // are light, (1,0) and (0,1) are face, giving a one-pixel checkerboard.
                const COLORREF c = (x % 2) == (y % 2) ? light : face;
                // COLORREF keeps red in the low byte while the 32-bit scan line wants blue there,
                // so the channels are swapped; COLORREF 0x0000FF (red) is stored as 0xFF0000.
                row[x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
        }
        s.Face = face;
        s.Light = light;
    }
    return s.Checkered->GetHandle();
}

// Acts only while some button is hot. Hover ends when the application is deactivated (wParam zero)
// and the hot button does not keep its border when inactive, or when a mouse move is reported for
// any window other than the hot button's parent, or the parent has no handle.
void HoverHook(TqelHookEvent kind, HWND wnd, UINT, WPARAM wParam, LPARAM) {
    TqelToolbarButton* b = Shared().Hover;
    if (!b) return;
    if (kind == qheActivateApp && !wParam && !b->GetShowBorderWhenInactive())
        TqelToolbarButton::LeaveCurrent();
    if (kind == qheMouseMove) {
        TWinControl* p = b->GetParent();
        if (!p || !p->HandleAllocated() || p->GetHandle() != wnd) TqelToolbarButton::LeaveCurrent();
    }
}

// Same channel swap as the checkered pattern, so colours compare equal to pixels read back by
// PixelOf: Rgb of COLORREF 0x00FF8040 is 0x4080FF.
uint32_t Rgb(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Monochrome bitmaps are switched before sizing; colour ones get 32 bits per pixel so PixelOf and
// SetPixelOf can address one uint32_t per pixel.
std::unique_ptr<TBitmap> NewBitmap(int w, int h, bool mono) {
    auto b = std::make_unique<TBitmap>();
    if (mono) b->SetMonochrome(true);
    b->SetSize(w, h);
    if (!mono) b->SetPixelFormat(pf32bit);
    return b;
}

// Monochrome bitmaps are read one byte per pixel, colour ones as 32 bits with the top byte masked
// off so the value compares with Rgb results; x and y are not checked and must lie inside the
// bitmap.
uint32_t PixelOf(TBitmap* b, int x, int y) {
    if (b->GetMonochrome()) return static_cast<const uint8_t*>(b->ScanLine(y))[x];
    return static_cast<const uint32_t*>(b->ScanLine(y))[x] & 0xFFFFFF;
}

// Any non-zero value becomes 1 in a monochrome bitmap, so callers pass bools for masks.
void SetPixelOf(TBitmap* b, int x, int y, uint32_t v) {
    if (b->GetMonochrome())
        static_cast<uint8_t*>(b->ScanLine(y))[x] = static_cast<uint8_t>(v ? 1 : 0);
    else
        static_cast<uint32_t*>(b->ScanLine(y))[x] = v;
}

} // namespace

// ---- TqelTBButtonGlyph --------------------------------------------------------------------------

TqelTBButtonGlyph::TqelTBButtonGlyph()
    : FGlyph(std::make_unique<TBitmap>()), FGlyphMask(std::make_unique<TBitmap>()) {}

// The unique_ptr members free the glyph, mask and cached images.
TqelTBButtonGlyph::~TqelTBButtonGlyph() = default;

// Every setter ends here: the cached state images are dropped so the next ImageOf rebuilds them
// from the new settings, then OnChange is raised, which the button wires to a repaint.
void TqelTBButtonGlyph::Changed() {
    ReleaseImages();
    OnChange(nullptr);
}

// The strip test only raises NumGlyphs: a 48 x 16 bitmap gives 48 % 16 == 0 and 48 / 16 == 3, so
// NumGlyphs becomes 3; a 16 x 16 or a 96 x 16 bitmap leaves the previous count.
void TqelTBButtonGlyph::SetGlyph(TBitmap* value) {
    FGlyph->Assign(value);
    // A strip of images: the width a multiple of the height, fewer than 6 of them.
    if (!FGlyph->Empty()) {
        const int w = FGlyph->GetWidth(), h = FGlyph->GetHeight();
        if (h > 0 && w % h == 0 && w / h > 1 && w / h < 6) FNumGlyphs = w / h;
    }
    Changed();
}

void TqelTBButtonGlyph::SetGlyphMask(TBitmap* value) {
    FGlyphMask->Assign(value);
    Changed();
}

// Assigning the same list returns early, so the cache is kept and nothing repaints.
void TqelTBButtonGlyph::SetImages(TCustomImageList* value) {
    if (value == FImages) return;
    FImages = value;
    Changed();
}

void TqelTBButtonGlyph::SetImageIndex(int value) {
    if (value == FImageIndex) return;
    FImageIndex = value;
    Changed();
}

// Clamped to 1..5, the most a strip may hold: 0 becomes 1 and 7 becomes 5.
void TqelTBButtonGlyph::SetNumGlyphs(int value) {
    value = std::clamp(value, 1, 5);
    if (value == FNumGlyphs) return;
    FNumGlyphs = value;
    Changed();
}

void TqelTBButtonGlyph::SetOldDisabledStyle(bool value) {
    if (value == FOldDisabledStyle) return;
    FOldDisabledStyle = value;
    Changed();
}

// Only the cached bitmaps are freed; the slots remain and ImageOf rebuilds each one on its next
// request.
void TqelTBButtonGlyph::ReleaseImages() {
    for (TImage& i : FCache) {
        i.Image.reset();
        i.Mask.reset();
    }
}

// A valid image-list entry wins over Glyph; an index of -1 or past the list's count falls back to
// the bitmap.
bool TqelTBButtonGlyph::Empty() const {
    if (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count()) return false;
    return FGlyph->Empty();
}

// Size of one image: the list's image size, otherwise one slot of the strip, e.g. a 64 x 16 glyph
// with NumGlyphs 4 gives 16 x 16.
TPoint TqelTBButtonGlyph::Size() const {
    if (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count())
        return {FImages->GetWidth(), FImages->GetHeight()};
    if (FGlyph->Empty()) return {0, 0};
    return {FGlyph->GetWidth() / FNumGlyphs, FGlyph->GetHeight()};
}

// Fills out with a 32-bit image and a monochrome mask of the same size, mask 1 meaning
// transparent; transparent image pixels are zeroed so Draw's AND-then-OR leaves the background
// untouched there.
void TqelTBButtonGlyph::BuildSlot(int slot, TImage& out) {
    const TPoint s = Size();
    out.Image = NewBitmap(s.X, s.Y, false);
    out.Mask = NewBitmap(s.X, s.Y, true);
    // In image-list mode the slot is ignored and entry FImageIndex is used for every state.
    if (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count()) {
        // The image list's own image and mask.
        TBitmap img, mask;
        FImages->GetBitmap(FImageIndex, &img);
        FImages->GetMask(FImageIndex, &mask);
        img.SetPixelFormat(pf32bit);
        for (int y = 0; y < s.Y; ++y)
            for (int x = 0; x < s.X; ++x) {
                // An empty mask from the list means every pixel shows.
                const bool transparent = !mask.Empty() && PixelOf(&mask, x, y) != 0;
                SetPixelOf(out.Mask.get(), x, y, transparent);
                SetPixelOf(out.Image.get(), x, y, transparent ? 0 : PixelOf(&img, x, y));
            }
        return;
    }
    TBitmap* g = FGlyph.get();
    // The stored glyph is converted to 32 bits so PixelOf can read it as uint32_t values.
    g->SetPixelFormat(pf32bit);
    // Left edge of the slot inside the strip: slot 2 of 16-pixel images starts at x 32.
    const int ox = slot * s.X;
    // The transparent colour is the glyph's bottom-left pixel.
    const uint32_t key = PixelOf(g, 0, g->GetHeight() - 1);
    // GlyphMask is used only when it covers the whole slot; otherwise the colour key decides
    // transparency.
    const bool ownMask =
        !FGlyphMask->Empty() && FGlyphMask->GetWidth() >= ox + s.X && FGlyphMask->GetHeight() >= s.Y;
    // Converted to monochrome so a non-zero byte means a transparent pixel.
    if (ownMask) FGlyphMask->SetMonochrome(true);
    for (int y = 0; y < s.Y; ++y)
        for (int x = 0; x < s.X; ++x) {
            const uint32_t c = PixelOf(g, ox + x, y);
            const bool transparent = ownMask ? PixelOf(FGlyphMask.get(), ox + x, y) != 0 : c == key;
            SetPixelOf(out.Mask.get(), x, y, transparent);
            SetPixelOf(out.Image.get(), x, y, transparent ? 0 : c);
        }
}

// The disabled image is one pixel wider and taller than the glyph to leave room for the highlight
// drawn one pixel down and right. A strip with a second image and no image list uses that image,
// recoloured; everything else gets an embossed silhouette of slot 0.
void TqelTBButtonGlyph::BuildDisabled(TImage& out) {
    const TPoint s = Size();
    const int w = s.X + 1, h = s.Y + 1;
    const uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
    const uint32_t light = Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)), shadow = Rgb(GetSysColor(COLOR_BTNSHADOW));
    out.Image = NewBitmap(w, h, false);
    out.Mask = NewBitmap(w, h, true);
    TImage up;
    // Any image list with a non-negative index sends this to the silhouette path even if the strip
    // has a second image.
    if (FNumGlyphs >= 2 && !(FImages && FImageIndex >= 0)) {
        // A disabled image of its own: white becomes the highlight, grey the shadow.
        BuildSlot(1, up);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The extra column and row lie outside the source and stay transparent.
                const bool inside = x < s.X && y < s.Y;
                const bool transparent = !inside || PixelOf(up.Mask.get(), x, y) != 0;
                uint32_t c = inside ? PixelOf(up.Image.get(), x, y) : 0;
                // Only exact white and exact grey are mapped to the current system highlight and
                // shadow; other colours pass unchanged.
                if (c == 0xFFFFFF) c = light;
                if (c == 0x808080) c = shadow;
                SetPixelOf(out.Mask.get(), x, y, transparent);
                SetPixelOf(out.Image.get(), x, y, transparent ? 0 : c);
            }
        return;
    }
    BuildSlot(0, up);
    // The shape: with the old style everything that shows, otherwise what is neither white nor silver.
    // New style: shape pixels black (0) for the raster operation 0xB8074A; old style: shape pixels white
    // (1) for 0xE20746. Either way the brush paints exactly the shape.
    auto shape = NewBitmap(s.X, s.Y, true);
    for (int y = 0; y < s.Y; ++y)
        for (int x = 0; x < s.X; ++x) {
            const bool shows = PixelOf(up.Mask.get(), x, y) == 0;
            const uint32_t c = PixelOf(up.Image.get(), x, y);
            bool in = shows;
            // In the new style white and silver pixels are left out of the shape, so they stay
            // face-coloured and become transparent in the final pass.
            if (!FOldDisabledStyle) in = shows && c != 0xFFFFFF && c != 0xC0C0C0;
            SetPixelOf(shape.get(), x, y, FOldDisabledStyle ? in : !in);
        }
    HDC dc = out.Image->GetCanvas()->GetHandle();
    TRect all{0, 0, w, h};
    // Starting from the plain face colour lets the final pass tell untouched pixels from painted
    // ones.
    FillSolidRect(dc, all, GetSysColor(COLOR_BTNFACE));
    HDC src = shape->GetCanvas()->GetHandle();
    // When a monochrome source is blitted into a colour DC, 0 bits take the text colour and 1 bits
    // the background colour; black and white make the source a clean black-and-white mask for the
    // raster operation.
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    const DWORD rop = FOldDisabledStyle ? 0xE20746 : 0xB8074A;
    // The highlight pass lands at (1,1) and the shadow pass at (0,0) afterwards, so the shadow
    // covers most of the highlight and the highlight shows only along the lower-right edges, which
    // needs the extra row and column.
    for (int pass = 0; pass < 2; ++pass) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(pass == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
        HGDIOBJ old = SelectObject(dc, brush);
        BitBlt(dc, pass == 0 ? 1 : 0, pass == 0 ? 1 : 0, s.X, s.Y, src, 0, 0, rop);
        SelectObject(dc, old);
        DeleteObject(brush);
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    // Stored masked on the button face: what is still face is transparent.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Any pixel still equal to the face colour, painted or not, ends up transparent.
            const bool transparent = PixelOf(out.Image.get(), x, y) == face;
            SetPixelOf(out.Mask.get(), x, y, transparent);
            if (transparent) SetPixelOf(out.Image.get(), x, y, 0);
        }
}

// Each state has its own lazily built cache entry. The disabled state always comes from
// BuildDisabled; other states use their own slot when the strip has one, e.g. NumGlyphs 3 and
// state 2 uses slot 2, while NumGlyphs 1 and state 3 uses slot 0. With an image list slot 0 is
// always used. An empty glyph leaves Image null.
const TqelTBButtonGlyph::TImage& TqelTBButtonGlyph::ImageOf(int state) {
    state = std::clamp(state, 0, 4);
    TImage& img = FCache[state];
    if (!img.Image && !Empty()) {
        if (state == tbsDisabled)
            BuildDisabled(img);
        else
            BuildSlot(state < FNumGlyphs && !(FImages && FImageIndex >= 0) ? state : 0, img);
    }
    return img;
}

// Masked blit: SRCAND with the mask blacks out the shape and keeps the background where the mask
// is 1 (white after the colour setup), then SRCPAINT ORs in the image, whose transparent pixels
// are 0 and change nothing. The DC's text and background colours are restored afterwards.
void TqelTBButtonGlyph::Draw(HDC dc, int x, int y, int state) {
    const TImage& img = ImageOf(state);
    if (!img.Image) return;
    const int w = img.Image->GetWidth(), h = img.Image->GetHeight();
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, x, y, w, h, img.Mask->GetCanvas()->GetHandle(), 0, 0, SRCAND);
    BitBlt(dc, x, y, w, h, img.Image->GetCanvas()->GetHandle(), 0, 0, SRCPAINT);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
}

// ---- TqelToolbarButton --------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelToolbarButton, [](auto& c) {
    using B = TqelToolbarButton;
    Publish(c, {"Action"});
    c.Property("Alignment", &B::GetAlignment, &B::SetAlignment).Default(taCenter);
    c.Property("AllowAllUp", &B::GetAllowAllUp, &B::SetAllowAllUp).Default(false);
    c.Property("Cancel", &B::GetCancel, &B::SetCancel).Default(false);
    Publish(c, {"Caption"});
    // clBtnFace matches the colour the constructor sets.
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Default(clBtnFace);
    c.Property("Default", &B::GetDefault, &B::SetDefault).Default(false);
    c.Property("DisplayMode", &B::GetDisplayMode, &B::SetDisplayMode).Default(qdmBoth);
    // Down is streamed only when IsDownStored allows it, i.e. not while an action link supplies
    // Checked.
    c.Property("Down", &B::GetDown, &B::SetDown).Default(false).Stored(&B::IsDownStored);
    c.Property("DropdownAlways", &B::GetDropdownAlways, &B::SetDropdownAlways).Default(false);
    c.Property("DropdownArrow", &B::GetDropdownArrow, &B::SetDropdownArrow).Default(true);
    // The setter never lets this drop below 7.
    c.Property("DropdownArrowWidth", &B::GetDropdownArrowWidth, &B::SetDropdownArrowWidth).Default(9);
    c.Property("DropdownCombo", &B::GetDropdownCombo, &B::SetDropdownCombo).Default(false);
    c.Property("DropdownMenu", &B::GetDropdownMenu, &B::SetDropdownMenu);
    Publish(c, {"Enabled"});
    c.Property("Flat", &B::GetFlat, &B::SetFlat).Default(true);
    Publish(c, {"Font"});
    c.Object("Glyph", &B::GetGlyph, &B::SetGlyph);
    c.Object("GlyphMask", &B::GetGlyphMask, &B::SetGlyphMask);
    c.Property("GroupIndex", &B::GetGroupIndex, &B::SetGroupIndex).Default(0);
    c.Property("HelpContext", &TControl::GetHelpContext, &TControl::SetHelpContext).Default(0);
    c.Property("HighlightWhenDown", &B::GetHighlightWhenDown, &B::SetHighlightWhenDown).Default(true);
    // Like Down, ImageIndex is not streamed while the action link supplies it.
    c.Property("ImageIndex", &B::GetImageIndex, &B::SetImageIndex).Default(-1).Stored(&B::IsImageIndexStored);
    c.Property("Images", &B::GetImages, &B::SetImages);
    c.Property("Layout", &B::GetLayout, &B::SetLayout).Default(blGlyphLeft);
    // -1 centres the content in Paint; for text measurement it counts as 4.
    c.Property("Margin", &B::GetMargin, &B::SetMargin).Default(-1);
    c.Property("ModalResult", &B::GetModalResult, &B::SetModalResult).Default(0);
    c.Property("NoBorder", &B::GetNoBorder, &B::SetNoBorder).Default(false);
    c.Property("NumGlyphs", &B::GetNumGlyphs, &B::SetNumGlyphs).Default(1);
    c.Property("OldDisabledStyle", &B::GetOldDisabledStyle, &B::SetOldDisabledStyle).Default(false);
    c.Property("Opaque", &B::GetOpaque, &B::SetOpaque).Default(true);
    Publish(c, {"ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("RepeatDelay", &B::GetRepeatDelay, &B::SetRepeatDelay).Default(400);
    c.Property("RepeatInterval", &B::GetRepeatInterval, &B::SetRepeatInterval).Default(100);
    c.Property("Repeating", &B::GetRepeating, &B::SetRepeating).Default(false);
    c.Property("ShowBorderWhenInactive", &B::GetShowBorderWhenInactive, &B::SetShowBorderWhenInactive)
        .Default(false);
    Publish(c, {"ShowHint", "Hint"});
    c.Property("Spacing", &B::GetSpacing, &B::SetSpacing).Default(4);
    Publish(c, {"Visible"});
    c.Property("WordWrap", &B::GetWordWrap, &B::SetWordWrap).Default(false);
    Publish(c, {"OnClick", "OnDblClick"});
    c.Event("OnDropdown", &B::GetOnDropdown, &B::SetOnDropdown);
    Publish(c, {"OnMouseDown", "OnMouseEnter", "OnMouseLeave", "OnMouseMove", "OnMouseUp"});
})

TqelToolbarButton::TqelToolbarButton(TComponent* owner)
    : TGraphicControl(owner), FGlyph(std::make_unique<TqelTBButtonGlyph>()) {
    FControlStyle = {csCaptureMouse, csOpaque, csDoubleClicks};
    FParentColor = false;
    FColor = clBtnFace;
    // A new button starts at 22 x 23 pixels.
    SetBounds(0, 0, 22, 23);
    // Glyph changes reach GlyphChanged, which repaints the button.
    FGlyph->OnChange = TNotifyEvent(this, &TqelToolbarButton::GlyphChanged);
    TShared& s = Shared();
    // The first live button registers the shared hook; the destructor balances the count.
    if (s.Buttons++ == 0) s.Hook = TqelWindowHooks::Register(HoverHook);
}

// FAlive goes false first, so repeat-timer lambdas still pending and callers holding a copy of the
// flag see the button is gone. Its timers are then killed and the shared hover cleared if this
// button was hot; the last button also releases the hook, timer and checkered bitmap.
TqelToolbarButton::~TqelToolbarButton() {
    *FAlive = false;
    StopRepeat();
    TShared& s = Shared();
    if (s.Hover == this) {
        s.Hover = nullptr;
        if (s.Timer) KillTimer(nullptr, s.Timer);
        s.Timer = 0;
    }
    // Cleared so later glyph change notifications no longer call into this button.
    FGlyph->OnChange = {};
    if (--s.Buttons == 0) {
        TqelWindowHooks::Unregister(s.Hook);
        s.Hook = 0;
        if (s.Timer) KillTimer(nullptr, s.Timer);
        s.Timer = 0;
        s.Checkered.reset();
    }
}

void TqelToolbarButton::GlyphChanged(TObject*) {
    if (!IsDestroying()) Invalidate();
}

// The shared hot button, or null when none is hot.
TqelToolbarButton* TqelToolbarButton::ButtonUnderMouse() {
    return Shared().Hover;
}

void TqelToolbarButton::LeaveCurrent() {
    if (TqelToolbarButton* b = Shared().Hover) b->Leave();
}

// Run every 125 ms while a button is hot: hover ends whenever the control found at the cursor is
// not the hot button.
void TqelToolbarButton::HoverCheck() {
    TqelToolbarButton* b = Shared().Hover;
    if (!b) return;
    if (TWinControl::FindDragTarget(CursorPosition(), true) != b) b->Leave();
}

// Any previous hot button leaves first. When the application is inactive and this button does not
// show its border then, hover is not taken at all. Otherwise the timer restarts, an up face turns
// hot, and the button repaints only when the look depends on hover: flat, or a five-image strip
// where ImageOf can pick an image per state.
void TqelToolbarButton::Enter() {
    TShared& s = Shared();
    if (s.Hover == this) return;
    if (s.Hover) s.Hover->Leave();
    if (!FShowBorderWhenInactive && Application && !Application->Active()) return;
    s.Hover = this;
    if (s.Timer) KillTimer(nullptr, s.Timer);
    s.Timer = SetTimerMethod(125, [] { TqelToolbarButton::HoverCheck(); });
    FHovered = true;
    if (FFaceState == tbsUp) FFaceState = tbsHot;
    if (FFlat || GetNumGlyphs() == 5) Invalidate();
    FOnMouseEnter(this);
}

// Clears the shared hover and timer if this button holds them. The face then falls back: hot
// becomes up, and down outside a Click becomes exclusive for a latched group button, otherwise up.
void TqelToolbarButton::Leave() {
    // Not while the mouse is held on the button: the press tracking decides then.
    if (FPressTracked && GetMouseCapture()) return;
    TShared& s = Shared();
    if (s.Hover == this) {
        s.Hover = nullptr;
        if (s.Timer) KillTimer(nullptr, s.Timer);
        s.Timer = 0;
    }
    // The shared state is cleared before this check, so a stale Hover pointer is dropped even when
    // the button's own flag is already false.
    if (!FHovered) return;
    FHovered = false;
    if (FFaceState == tbsHot || (FFaceState == tbsDown && !FClicking))
        FFaceState = FDown && FGroupIndex != 0 ? tbsExclusive : tbsUp;
    if (FFlat || GetNumGlyphs() == 5) Invalidate();
    FOnMouseLeave(this);
}

// Client-area test: x equal to FWidth is already outside.
bool TqelToolbarButton::Inside(int x, int y) const {
    return x >= 0 && y >= 0 && x < FWidth && y < FHeight;
}

// The arrow zone is the arrow width plus 2 pixels at the right: with width 32 and arrow width 9, x
// from 21 up counts.
bool TqelToolbarButton::OnArrowPart(int x) const {
    return x >= FWidth - (FDropdownArrowWidth + 2);
}

// The first tick comes after RepeatDelay ms (400 by default); the lambda holds its own copy of the
// alive flag, so a tick after destruction does nothing.
void TqelToolbarButton::StartRepeat() {
    StopRepeat();
    FAutoRepeatTimer = SetTimerMethod(static_cast<UINT>(FRepeatDelay), [alive = FAlive, this] {
        if (*alive) RepeatTick();
    });
}

void TqelToolbarButton::StopRepeat() {
    if (FAutoRepeatTimer) KillTimer(nullptr, FAutoRepeatTimer);
    FAutoRepeatTimer = 0;
}

// Every timer is one-shot: the current one is killed, and only while the press is tracked with
// capture, the cursor is inside and not over a dropdown arrow zone is the next tick scheduled at
// RepeatInterval and Click run. Otherwise repeating pauses until MouseMove restarts it.
void TqelToolbarButton::RepeatTick() {
    StopRepeat();
    const TPoint p = ScreenToClient(CursorPosition());
    if (!FPressTracked || !GetMouseCapture() || !Inside(p.X, p.Y) || (HasDropdown() && OnArrowPart(p.X)))
        return;
    FAutoRepeatTimer = SetTimerMethod(static_cast<UINT>(FRepeatInterval), [alive = FAlive, this] {
        if (*alive) RepeatTick();
    });
    Click();
}

// Only a left press on an enabled button is handled. The arrow counts as pressed when there is a
// dropdown and either the whole button opens it (not combo) or the press lies on the arrow zone. A
// latched button keeps its face and only repaints when AllowAllUp lets it rise.
void TqelToolbarButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft || !GetEnabled()) return;
    Enter();
    FArrowPressed = HasDropdown() && (!FDropdownCombo || OnArrowPart(x));
    if (!FDown)
        FFaceState = tbsDown;
    else if (FAllowAllUp)
        Invalidate();
    // Arrow presses are not tracked, so MouseUp will not click for them.
    if (!FArrowPressed) FPressTracked = true;
    Repaint();
    // With FMenuPress set, Click drops the menu down instead of toggling the button or running
    // ModalResult.
    if (FArrowPressed) {
        // The menu part clicks at once.
        FMenuPress = true;
        // Copied before Click because its handlers may free the button; FMenuPress is reset only
        // if the button still exists.
        auto alive = FAlive;
        Click();
        if (*alive) FMenuPress = false;
        return;
    }
    // Repeating buttons click on the press and then on the repeat ticks; other buttons click on
    // release in MouseUp.
    if (FRepeating) {
        auto alive = FAlive;
        Click();
        if (*alive) StartRepeat();
    }
}

// While a press is tracked the face follows the cursor: latched stays exclusive, inside shows
// down, outside shows up. Untracked moves enter hover if the button is not hot yet.
void TqelToolbarButton::MouseMove(TShiftState shift, int x, int y) {
    inherited::MouseMove(shift, x, y);
    if (FPressTracked) {
        const bool inside = Inside(x, y);
        const int state = FDown ? tbsExclusive : inside ? tbsDown : tbsUp;
        if (state != FFaceState) {
            FFaceState = state;
            Invalidate();
        }
        // RepeatTick leaves no timer once the cursor went outside, so moving back in restarts
        // repeating at the interval rather than the delay.
        if (FRepeating && inside && !FAutoRepeatTimer) {
            FAutoRepeatTimer = SetTimerMethod(static_cast<UINT>(FRepeatInterval), [alive = FAlive, this] {
                if (*alive) RepeatTick();
            });
        }
        return;
    }
    if (Shared().Hover != this && GetEnabled()) Enter();
}

// Every release stops repeating, and a right release ends hover. A left release of a tracked press
// clicks only inside and only for non-repeating buttons, whose clicks already happened while
// pressed.
void TqelToolbarButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseUp(button, shift, x, y);
    StopRepeat();
    if (button == mbRight) {
        Leave();
        return;
    }
    if (button != mbLeft || !FPressTracked) return;
    FPressTracked = false;
    const bool inside = Inside(x, y);
    if (inside && !FRepeating) {
        auto alive = FAlive;
        Click();
        // Click may have freed the button; nothing more is touched then.
        if (!*alive) return;
    }
    // Latched shows exclusive, inside and still hovered shows hot, anything else up.
    FFaceState = FDown ? tbsExclusive : inside && FHovered ? tbsHot : tbsUp;
    Invalidate();
    if (!inside) Leave();
}

// Only grouped buttons can be down: GroupIndex 0 forces false. A down button rises only with
// AllowAllUp, so clicking the down button of a group without it keeps it down. Going down releases
// the group's other buttons.
void TqelToolbarButton::SetDown(bool value) {
    if (FGroupIndex == 0) value = false;
    if (value == FDown) return;
    if (FDown && !FAllowAllUp) return;
    FDown = value;
    if (value) {
        FFaceState = tbsExclusive;
        ReleaseGroup();
    } else {
        FFaceState = FHovered ? tbsHot : tbsUp;
    }
    Invalidate();
}

void TqelToolbarButton::ReleaseGroup() {
    // Directly, not by message: the other buttons of the group on the same parent release and take
    // this button's AllowAllUp.
    if (FGroupIndex == 0 || !FParent) return;
    // Only siblings on the same parent are scanned.
    for (int i = 0; i < FParent->ControlCount(); ++i) {
        auto* b = dynamic_cast<TqelToolbarButton*>(FParent->Controls(i));
        if (!b || b == this || b->FGroupIndex != FGroupIndex) continue;
        if (b->FDown) {
            b->FDown = false;
            b->FFaceState = b->FHovered ? tbsHot : tbsUp;
            b->Invalidate();
        }
        b->FAllowAllUp = FAllowAllUp;
    }
}

// Spread to every button of the same group on the parent, keeping the group consistent; group 0
// buttons keep their own value.
void TqelToolbarButton::SetAllowAllUp(bool value) {
    if (value == FAllowAllUp) return;
    FAllowAllUp = value;
    if (FGroupIndex && FParent)
        for (int i = 0; i < FParent->ControlCount(); ++i)
            if (auto* b = dynamic_cast<TqelToolbarButton*>(FParent->Controls(i));
                b && b->FGroupIndex == FGroupIndex)
                b->FAllowAllUp = value;
}

// A down button moved to another group releases that group's down buttons, so one stays down per
// group.
void TqelToolbarButton::SetGroupIndex(int value) {
    if (value == FGroupIndex) return;
    FGroupIndex = value;
    if (FDown) ReleaseGroup();
}

// Copies of the alive flag let every step below stop if a handler freed the button.
void TqelToolbarButton::Click() {
    auto alive = FAlive;
    // Read at entry because MouseDown clears FMenuPress as soon as Click returns.
    const bool menuPress = FMenuPress;
    // A repeating click only fires the handler: no toggling, menu or face reset.
    if (FRepeating && !menuPress) {
        inherited::Click();
        return;
    }
    // A click on a grouped button toggles Down, subject to SetDown's AllowAllUp rule.
    if (FGroupIndex != 0 && !menuPress) SetDown(!FDown);
    FClicking = true;
    // A plain dropdown button fires OnClick and then drops down; a combo drops down only for a
    // press on its arrow and without OnClick.
    if (HasDropdown() && (menuPress || !FDropdownCombo)) {
        if (!FDropdownCombo) {
            inherited::Click();
            if (!*alive) return;
        }
        DropDown();
        if (!*alive) return;
    } else {
        // ModalResult is handed to the parent form before OnClick runs.
        if (FModalResult != 0)
            if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(FModalResult);
        inherited::Click();
        if (!*alive) return;
    }
    // The pressed look ends and the hover state is taken again from where the mouse is.
    FClicking = false;
    // After the handler or menu the face is taken from the mouse again: a tracked press with
    // capture shows down, otherwise hot only if the cursor is over the button and it is hovered.
    const bool under = TWinControl::FindDragTarget(CursorPosition(), true) == this;
    if (FPressTracked && GetMouseCapture())
        FFaceState = FDown ? tbsExclusive : tbsDown;
    else
        FFaceState = FDown ? tbsExclusive : under && FHovered ? tbsHot : tbsUp;
    if (!under && !FPressTracked) Leave();
    Invalidate();
}

// The press ends here: capture goes back and tracking stops, so a later MouseUp will not click
// again.
void TqelToolbarButton::DropDown() {
    auto alive = FAlive;
    if (GetMouseCapture()) SetMouseCapture(false);
    FPressTracked = false;
    bool showMenu = true, removeClicks = true;
    // OnDropdown may cancel the menu (showMenu) or the click removal (removeClicks); both start
    // true.
    FOnDropdown(this, showMenu, removeClicks);
    if (!*alive) return;
    TPopupMenu* menu = FDropdownMenu;
    if (showMenu && menu) {
        // The face stays down while the menu is shown.
        FFaceState = tbsDown;
        Repaint();
        // The menu opens below the bottom-left corner by default; on a toolbar docked left it
        // opens from the top-right corner to the right, docked right from the top-left corner,
        // right-aligned, so it extends leftwards.
        TqelDockPosition side = qdpTop;
        bool docked = false;
        if (auto* tw = dynamic_cast<TqelCustomToolWindow*>(FParent); tw && tw->GetDockedTo()) {
            side = tw->GetDockedTo()->GetPosition();
            docked = true;
        }
        TPoint at = ClientToScreen({0, FHeight});
        TPopupAlignment align = paLeft;
        if (docked && side == qdpLeft) at = ClientToScreen({FWidth, 0});
        if (docked && side == qdpRight) {
            at = ClientToScreen({0, 0});
            align = paRight;
        }
        // Alignment and track button are changed for this popup only and restored afterwards if
        // the menu is still the dropdown menu.
        const TPopupAlignment savedAlign = menu->GetAlignment();
        const TTrackButton savedTrack = menu->GetTrackButton();
        menu->SetAlignment(align);
        menu->SetTrackButton(tbLeftButton);
        menu->SetPopupComponent(this);
        menu->Popup(at.X, at.Y);
        // The menu's commands may have freed the button (or the menu): nothing more is touched then.
        if (!*alive) return;
        if (FDropdownMenu == menu) {
            menu->SetAlignment(savedAlign);
            menu->SetTrackButton(savedTrack);
        }
    }
    if (!removeClicks || !FParent || !FParent->HandleAllocated()) return;
    // The press that closed the menu must not open it again: presses on this very button are dropped,
    // the other pending mouse-button messages go back in the queue.
    HWND parent = FParent->GetHandle();
    std::vector<MSG> keep;
    MSG m;
    // Removes every mouse-button message in that range for every window of the thread; the ones
    // kept are posted again, which puts them at the end of the queue.
    while (PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
        const bool press = m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK ||
                           m.message == WM_RBUTTONDOWN || m.message == WM_RBUTTONDBLCLK ||
                           m.message == WM_MBUTTONDOWN || m.message == WM_MBUTTONDBLCLK;
        const TPoint p = LParamToPoint(m.lParam);
        // Mouse coordinates are client coordinates of m.hwnd, so comparing with BoundsRect, which
        // is in the parent's coordinates, only makes sense for the parent's window.
        const bool onThis = m.hwnd == parent && BoundsRect().Contains(p);
        if (press && onThis) continue;
        if (!press && onThis && m.message == WM_LBUTTONUP) continue;
        keep.push_back(m);
    }
    for (const MSG& k : keep) PostMessage(k.hwnd, k.message, k.wParam, k.lParam);
}

void TqelToolbarButton::SetAlignment(TAlignment value) {
    if (value == FAlignment) return;
    FAlignment = value;
    Invalidate();
}

void TqelToolbarButton::SetDisplayMode(TqelTBButtonDisplayMode value) {
    if (value == FDisplayMode) return;
    FDisplayMode = value;
    Invalidate();
}

// When the dropdown appears or disappears on a combo, the width changes by the arrow width so the
// main part keeps its size, e.g. 23 grows to 32 with arrow width 9.
void TqelToolbarButton::SetDropdownAlways(bool value) {
    if (value == FDropdownAlways) return;
    const bool had = HasDropdown();
    FDropdownAlways = value;
    if (FDropdownCombo && had != HasDropdown())
        AdjustComboWidth(HasDropdown() ? FDropdownArrowWidth : -FDropdownArrowWidth);
    Invalidate();
}

void TqelToolbarButton::SetDropdownArrow(bool value) {
    if (value == FDropdownArrow) return;
    FDropdownArrow = value;
    Invalidate();
}

// While loading, the streamed Width is kept as it is; otherwise the width never goes below 1.
void TqelToolbarButton::AdjustComboWidth(int delta) {
    if (ComponentState().Contains(csLoading)) return;
    SetBounds(FLeft, FTop, std::max(1, FWidth + delta), FHeight);
}

// A combo with a dropdown grows or shrinks by the difference: 9 to 12 adds 3 pixels.
void TqelToolbarButton::SetDropdownArrowWidth(int value) {
    value = std::max(7, value);
    if (value == FDropdownArrowWidth) return;
    const int delta = value - FDropdownArrowWidth;
    FDropdownArrowWidth = value;
    if (FDropdownCombo && HasDropdown()) AdjustComboWidth(delta);
    Invalidate();
}

// Turning combo on or off adds or removes the arrow width only when there is a dropdown.
void TqelToolbarButton::SetDropdownCombo(bool value) {
    if (value == FDropdownCombo) return;
    FDropdownCombo = value;
    if (HasDropdown()) AdjustComboWidth(value ? FDropdownArrowWidth : -FDropdownArrowWidth);
    Invalidate();
}

// The free notification moves with the pointer, so Notification can clear it when the menu is
// destroyed.
void TqelToolbarButton::SetDropdownMenu(TPopupMenu* value) {
    if (value == FDropdownMenu) return;
    const bool had = HasDropdown();
    if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
    FDropdownMenu = value;
    if (value) value->FreeNotification(this);
    if (FDropdownCombo && had != HasDropdown())
        AdjustComboWidth(HasDropdown() ? FDropdownArrowWidth : -FDropdownArrowWidth);
    Invalidate();
}

void TqelToolbarButton::SetFlat(bool value) {
    if (value == FFlat) return;
    FFlat = value;
    Invalidate();
}

void TqelToolbarButton::SetGlyph(TBitmap* value) {
    FGlyph->SetGlyph(value);
}

void TqelToolbarButton::SetGlyphMask(TBitmap* value) {
    FGlyph->SetGlyphMask(value);
}

void TqelToolbarButton::SetHighlightWhenDown(bool value) {
    if (value == FHighlightWhenDown) return;
    FHighlightWhenDown = value;
    Invalidate();
}

void TqelToolbarButton::SetImageIndex(int value) {
    FGlyph->SetImageIndex(value);
}

// Like the menu, the image list gets a free notification so a destroyed list is dropped.
void TqelToolbarButton::SetImages(TCustomImageList* value) {
    if (value == FGlyph->GetImages()) return;
    if (FGlyph->GetImages()) FGlyph->GetImages()->RemoveFreeNotification(this);
    FGlyph->SetImages(value);
    if (value) value->FreeNotification(this);
}

void TqelToolbarButton::SetLayout(TButtonLayout value) {
    if (value == FLayout) return;
    FLayout = value;
    Invalidate();
}

void TqelToolbarButton::SetMargin(int value) {
    if (value == FMargin) return;
    FMargin = value;
    Invalidate();
}

void TqelToolbarButton::SetNoBorder(bool value) {
    if (value == FNoBorder) return;
    FNoBorder = value;
    Invalidate();
}

void TqelToolbarButton::SetNumGlyphs(int value) {
    FGlyph->SetNumGlyphs(value);
}

void TqelToolbarButton::SetOldDisabledStyle(bool value) {
    FGlyph->SetOldDisabledStyle(value);
}

void TqelToolbarButton::SetOpaque(bool value) {
    if (value == FOpaque) return;
    FOpaque = value;
    Invalidate();
}

void TqelToolbarButton::SetSpacing(int value) {
    if (value == FSpacing) return;
    FSpacing = value;
    Invalidate();
}

void TqelToolbarButton::SetWordWrap(bool value) {
    if (value == FWordWrap) return;
    FWordWrap = value;
    Invalidate();
}

// Clears references to a destroyed menu or image list; clearing the list also drops the cached
// images and repaints.
void TqelToolbarButton::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FDropdownMenu) FDropdownMenu = nullptr;
    if (component == FGlyph->GetImages()) FGlyph->SetImages(nullptr);
}

// Images built while the properties were streaming in are dropped, so the first paint uses the
// final settings.
void TqelToolbarButton::Loaded() {
    inherited::Loaded();
    FGlyph->ReleaseImages();
    Invalidate();
}

void TqelToolbarButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY: {
        const auto key = static_cast<uint16_t>(m.WParam);
        // Modifiers are checked both in the key data and in the current keyboard state, so Enter
        // or Escape with Shift, Ctrl or Alt does nothing here.
        const bool plain = KeyDataToShiftState(m.LParam).Empty() && KeyboardStateToShiftState().Empty();
        // Enter clicks a Default button, Escape a Cancel button, only when the parent can take
        // focus and the button is enabled and visible; Result 1 marks the key as handled.
        if (plain && ((key == VK_RETURN && FDefault) || (key == VK_ESCAPE && FCancel)) && FParent &&
            FParent->CanFocus() && GetEnabled() && GetVisible()) {
            Click();
            m.Result = 1;
            return;
        }
        inherited::Dispatch(m);
        return;
    }
    case CM_DIALOGCHAR:
        // Alt plus the caption's accelerator clicks the button unless only the glyph is shown.
        if (FDisplayMode != qdmGlyphOnly && (m.LParam & AltKeyData) &&
            IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && GetEnabled() && Showing()) {
            Click();
            m.Result = 1;
            return;
        }
        inherited::Dispatch(m);
        return;
    // During a left-button release the inherited handler gives the capture back, which is no
    // cancel; otherwise it shares the enabled-change reset below.
    case CM_CANCELMODE:
        // The release itself gives the capture back: that is no cancel.
        if (FReleasing) {
            inherited::Dispatch(m);
            return;
        }
        [[fallthrough]];
    case CM_ENABLEDCHANGED:
        // The reset stops repeating, ends the press, releases capture and hover, and shows up or
        // exclusive; only the enabled change goes on to the inherited handler.
        StopRepeat();
        FPressTracked = false;
        if (GetMouseCapture()) SetMouseCapture(false);
        if (Shared().Hover == this) Leave();
        FHovered = false;
        FFaceState = FDown ? tbsExclusive : tbsUp;
        Invalidate();
        if (m.Msg == CM_ENABLEDCHANGED) inherited::Dispatch(m);
        return;
    // Cached images depend on system colours (the embossed disabled image, recoloured white and
    // grey), so they are rebuilt.
    case CM_SYSCOLORCHANGE:
        FGlyph->ReleaseImages();
        Invalidate();
        return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        inherited::Dispatch(m);
        Invalidate();
        return;
    // Entering and leaving are the button's own (the shared timer and the hooks see leaving too), so
    // the platform's notifications only start them.
    case CM_MOUSEENTER:
        // Ignored while a press is tracked; MouseMove handles the face then.
        if (GetEnabled() && !FPressTracked) Enter();
        return;
    case CM_MOUSELEAVE:
        if (Shared().Hover == this && !FPressTracked) Leave();
        return;
    case WM_LBUTTONUP: {
        // Set for the whole inherited handling; the TReset destructor clears it on every way out,
        // exceptions included.
        FReleasing = true;
        struct TReset {
            bool& F;
            ~TReset() { F = false; }
        } reset{FReleasing};
        inherited::Dispatch(m);
        return;
    }
    default: inherited::Dispatch(m);
    }
}

// A disabled button always paints its disabled state. Opaque or non-flat buttons draw into a
// 32-bit bitmap filled with Color and copy it to the canvas once at the end; transparent flat
// buttons draw straight over what the parent painted.
void TqelToolbarButton::Paint() {
    const bool designing = ComponentState().Contains(csDesigning);
    const bool enabled = GetEnabled();
    const int state = !enabled ? tbsDisabled : FFaceState;
    const bool pressed = state == tbsDown || state == tbsExclusive;
    const bool hot = FHovered && enabled;
    const TRect client{0, 0, FWidth, FHeight};
    std::unique_ptr<TBitmap> off;
    HDC dc = Canvas()->GetHandle();
    if (FOpaque || !FFlat) {
        off = NewBitmap(std::max(1, FWidth), std::max(1, FHeight), false);
        dc = off->GetCanvas()->GetHandle();
        FillSolidRect(dc, client, ColorToRGB(FColor));
    }
    // A combo splits the client: with width 32 and arrow width 9 the main part spans 0..23 and the
    // arrow part 23..32.
    const bool combo = FDropdownCombo && HasDropdown();
    TRect main = client, arrowPart;
    if (combo) {
        arrowPart = {FWidth - FDropdownArrowWidth, 0, FWidth, FHeight};
        main.Right = arrowPart.Left;
    }
    // The frame shows always in the designer, never with NoBorder, always on non-flat buttons, and
    // on flat ones only when pressed or hot.
    const bool frame = designing || (!FNoBorder && (!FFlat || pressed || hot));
    auto drawFrame = [&](TRect r, bool down) {
        if (FFlat)
            DrawEdge(dc, &r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        else
            DrawEdge(dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT | BF_MIDDLE);
    };
    if (frame) {
        // In a combo only the pressed half sinks: an arrow press sinks the arrow part, any other
        // press the main part.
        drawFrame(main, pressed && !(combo && FArrowPressed));
        if (combo) drawFrame(arrowPart, pressed && FArrowPressed);
    }
    TRect face = main;
    // The face lies inside the frame: 1 pixel for flat edges, 2 for 3D ones.
    if (!FNoBorder) face = InflateRect(face, FFlat ? -1 : -2, FFlat ? -1 : -2);
    // A latched button gets the checkered fill when HighlightWhenDown is set, except a flat button
    // under the mouse.
    if (state == tbsExclusive && FHighlightWhenDown && (!hot || !FFlat)) {
        HBRUSH b = CreatePatternBrush(CheckeredBitmap());
        FillRect(dc, &face, b);
        DeleteObject(b);
    }
    // Pressed content moves 1 pixel right and down.
    const int shift = pressed ? 1 : 0;
    // Glyph, caption and arrow laid out in the face.
    const bool showGlyph = FDisplayMode != qdmTextOnly && !FGlyph->Empty();
    const bool showText = FDisplayMode != qdmGlyphOnly && !GetCaption().empty();
    const bool showArrow = FDropdownArrow && HasDropdown() && !FDropdownCombo;
    TPoint g = showGlyph ? FGlyph->Size() : TPoint{0, 0};
    // The disabled image is one pixel larger each way, matching BuildDisabled.
    if (state == tbsDisabled && showGlyph) g = {g.X + 1, g.Y + 1};
    HGDIOBJ oldFont = SelectObject(dc, GetFont()->GetHandle());
    TRect area = face;
    // Horizontal layouts keep 8 pixels at the right for the dropdown arrow.
    if (showArrow && (FLayout == blGlyphLeft || FLayout == blGlyphRight)) area.Right -= 8;
    TRect textSize{0, 0, 0, 0};
    const std::string text = GetCaption();
    const int spacing = showGlyph && showText ? FSpacing : 0;
    if (showText) {
        const bool horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight;
        const int margin = FMargin < 0 ? 4 : FMargin;
        // Text is measured in the width left after glyph, margin and spacing: area 60, glyph 16,
        // margin 4, spacing 4 leaves 36; at least 1.
        TRect calc{0, 0, std::max(1, horizontal ? area.Width() - g.X - margin - spacing : area.Width()), 0};
        DrawText(dc, text, &calc, DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE));
        textSize = calc;
    }
    const int tw = textSize.Width(), th = textSize.Height();
    TPoint gp, tp;
    const bool horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight;
    if (horizontal) {
        const int total = g.X + spacing + tw;
        // Margin -1 centres the whole: area 60, total 16 + 4 + 20 = 40 gives x = Left + 10;
        // otherwise content starts Margin pixels in.
        int x = FMargin < 0 ? area.Left + (area.Width() - total) / 2 : area.Left + FMargin;
        if (FLayout == blGlyphLeft) {
            gp = {x, area.Top + (area.Height() - g.Y) / 2};
            tp = {x + g.X + spacing, area.Top + (area.Height() - th) / 2};
        } else {
            tp = {x, area.Top + (area.Height() - th) / 2};
            gp = {x + tw + spacing, area.Top + (area.Height() - g.Y) / 2};
        }
    } else {
        const int total = g.Y + spacing + th;
        // The same centring or margin rule, applied vertically.
        int y = FMargin < 0 ? area.Top + (area.Height() - total) / 2 : area.Top + FMargin;
        if (FLayout == blGlyphTop) {
            gp = {area.Left + (area.Width() - g.X) / 2, y};
            tp = {area.Left + (area.Width() - tw) / 2, y + g.Y + spacing};
        } else {
            tp = {area.Left + (area.Width() - tw) / 2, y};
            gp = {area.Left + (area.Width() - g.X) / 2, y + th + spacing};
        }
    }
    if (showGlyph) FGlyph->Draw(dc, gp.X + shift, gp.Y + shift, state);
    if (showText) {
        TRect tr{tp.X + shift, tp.Y + shift, tp.X + shift + tw, tp.Y + shift + th};
        const UINT align = FAlignment == taLeftJustify    ? DT_LEFT
                           : FAlignment == taRightJustify ? DT_RIGHT
                                                          : DT_CENTER;
        const UINT flags = align | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
        SetBkMode(dc, TRANSPARENT);
        // Disabled text is embossed: highlight drawn one pixel down and right, then shadow at the
        // text's own place.
        if (state == tbsDisabled) {
            TRect hl = OffsetRect(tr, 1, 1);
            SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawText(dc, text, &hl, flags);
            SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
        } else {
            SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
        }
        DrawText(dc, text, &tr, flags);
    }
    // Rows of 5, 3 and 1 pixels, each starting one pixel further right.
    auto arrow = [&](int x, int y) {
        // A 5 x 3 triangle, embossed when disabled.
        auto tri = [&](int ax, int ay, COLORREF c) {
            for (int row = 0; row < 3; ++row)
                for (int col = row; col < 5 - row; ++col) SetPixelV(dc, ax + col, ay + row, c);
        };
        if (state == tbsDisabled) {
            tri(x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
            tri(x, y, GetSysColor(COLOR_BTNSHADOW));
        } else {
            tri(x, y, ColorToRGB(GetFont()->GetColor()));
        }
    };
    if (showArrow) {
        // Horizontally the arrow sits 3 pixels past whichever of glyph or text ends further right;
        // vertically 8 pixels in from the face's right edge.
        const int ax = horizontal ? std::max(gp.X + g.X, tp.X + tw) + 3 : face.Right - 8;
        arrow(ax + shift, face.Top + (face.Height() - 3) / 2 + shift);
    }
    if (combo) {
        // The combo arrow moves only when the arrow part itself is pressed.
        const int s2 = pressed && FArrowPressed ? 1 : 0;
        arrow(arrowPart.Left + (arrowPart.Width() - 5) / 2 + s2,
              arrowPart.Top + (arrowPart.Height() - 3) / 2 + s2);
    }
    SelectObject(dc, oldFont);
    // With an offscreen bitmap, dc is that bitmap's DC, copied to the canvas in one blit.
    if (off) BitBlt(Canvas()->GetHandle(), 0, 0, FWidth, FHeight, dc, 0, 0, SRCCOPY);
}

// Copying into an action sets Checked from Down, plus help context and image index; anything else
// goes to the inherited copy.
void TqelToolbarButton::AssignTo(TPersistent* dest) {
    if (auto* a = dynamic_cast<TCustomAction*>(dest)) {
        a->SetChecked(FDown);
        a->SetHelpContext(GetHelpContext());
        a->SetImageIndex(GetImageIndex());
        return;
    }
    inherited::AssignTo(dest);
}

TControlActionLinkClass TqelToolbarButton::GetActionLinkClass() const {
    // The link class is a factory creating TqelToolbarButtonActionLink for the button.
    return [](TControl* client) -> TControlActionLink* { return new TqelToolbarButtonActionLink(client); };
}

// With checkDefaults, only values still at their defaults are taken from the action (not down,
// help context 0, image index -1); without it they are overwritten.
void TqelToolbarButton::ActionChange(TObject* sender, bool checkDefaults) {
    inherited::ActionChange(sender, checkDefaults);
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    if (!checkDefaults || !FDown) SetDown(a->GetChecked());
    if (!checkDefaults || GetHelpContext() == 0) SetHelpContext(a->GetHelpContext());
    if (!checkDefaults || GetImageIndex() == -1) SetImageIndex(a->GetImageIndex());
}

// Down is not streamed while the action link supplies Checked.
bool TqelToolbarButton::IsDownStored() const {
    return !(ActionLink() && ActionLink()->IsCheckedLinked());
}

bool TqelToolbarButton::IsImageIndexStored() const {
    return !(ActionLink() && ActionLink()->IsImageIndexLinked());
}

QEL_IMPLEMENT_CLASS(TqelToolbarButtonActionLink)

TqelToolbarButtonActionLink::TqelToolbarButtonActionLink(TObject* client) : TControlActionLink(client) {}

// Linked only while the button's value equals the action's, so a button changed to a different
// value no longer follows the action.
bool TqelToolbarButtonActionLink::IsCheckedLinked() {
    TCustomAction* a = CustomAction();
    return a && Button() && Button()->GetDown() == a->GetChecked();
}

bool TqelToolbarButtonActionLink::IsHelpContextLinked() {
    TCustomAction* a = CustomAction();
    return a && Button() && Button()->GetHelpContext() == a->GetHelpContext();
}

bool TqelToolbarButtonActionLink::IsImageIndexLinked() {
    TCustomAction* a = CustomAction();
    return a && Button() && Button()->GetImageIndex() == a->GetImageIndex();
}

// The action's new value reaches the button only while linked, by the test above.
void TqelToolbarButtonActionLink::SetChecked(bool v) {
    if (IsCheckedLinked()) Button()->SetDown(v);
}

void TqelToolbarButtonActionLink::SetHelpContext(int v) {
    if (IsHelpContextLinked()) Button()->SetHelpContext(v);
}

void TqelToolbarButtonActionLink::SetImageIndex(int v) {
    if (IsImageIndexLinked()) Button()->SetImageIndex(v);
}

// ---- TqelToolbarEdit ----------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelToolbarEdit, [](auto& c) {
    Publish(c, {"Anchors",   "AutoSelect",  "CharCase",       "Enabled",      "Font",      "HideSelection",
                "MaxLength", "ParentFont",  "ParentShowHint", "PasswordChar", "PopupMenu", "ReadOnly",
                "ShowHint",  "TabOrder",    "TabStop",        "Text",         "Visible",   "OnChange",
                "OnClick",   "OnDblClick",  "OnEnter",        "OnExit",       "OnKeyDown", "OnKeyPress",
                "OnKeyUp",   "OnMouseDown", "OnMouseMove",    "OnMouseUp"});
})

TqelToolbarEdit::TqelToolbarEdit(TComponent* owner) : TCustomEdit(owner) {
    // The border style is off; PaintFrame draws the frame in the non-client area.
    SetBorderStyle(bsNone);
    FParentColor = false;
    UpdateColor();
    // Height is the font's height in pixels plus 6 (3 pixels of frame each side), e.g. font height
    // -13 gives 19, the fixed height used while designing.
    const int h = ComponentState().Contains(csDesigning) ? 19 : std::abs(GetFont()->GetHeight()) + 6;
    SetBounds(0, 0, 121, h);
}

// The standard border styles are removed; WM_NCCALCSIZE reserves the 3-pixel frame instead.
void TqelToolbarEdit::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    params.Style &= ~static_cast<DWORD>(WS_BORDER);
    params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}

// Window colour when enabled, button face when disabled; rerun on each enabled change.
void TqelToolbarEdit::UpdateColor() {
    SetColor(GetEnabled() ? clWindow : clBtnFace);
}

// Hot under the mouse or when focused, but not while another toolbar edit is the active control,
// so two edits do not both look hot.
bool TqelToolbarEdit::ShowsHot() const {
    if (!FHot && !const_cast<TqelToolbarEdit*>(this)->Focused()) return false;
    // Not while another toolbar edit is the active control.
    if (Screen) {
        TWinControl* active = Screen->ActiveControl();
        if (active && active != this && dynamic_cast<TqelToolbarEdit*>(active)) return false;
    }
    return true;
}

// Paints the 3-pixel ring that WM_NCCALCSIZE reserves: idle it is two face rings and a
// window-coloured ring; hot it is a sunken outer edge, an inner ring of face at top-left and
// sunken edge at bottom-right, then the window-coloured ring.
void TqelToolbarEdit::PaintFrame(HDC dc) {
    TRect r{0, 0, FWidth, FHeight};
    const COLORREF face = GetSysColor(COLOR_BTNFACE), window = ColorToRGB(FColor);
    HBRUSH faceBrush = CreateSolidBrush(face), windowBrush = CreateSolidBrush(window);
    if (!ShowsHot()) {
        FrameRect(dc, &r, faceBrush);
        r = InflateRect(r, -1, -1);
        FrameRect(dc, &r, faceBrush);
        r = InflateRect(r, -1, -1);
        FrameRect(dc, &r, windowBrush);
    } else {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        r = InflateRect(r, -1, -1);
        // The inner ring: button face at the top-left, a sunken edge at the bottom-right.
        FillSolidRect(dc, {r.Left, r.Top, r.Right, r.Top + 1}, face);
        FillSolidRect(dc, {r.Left, r.Top, r.Left + 1, r.Bottom}, face);
        DrawEdge(dc, &r, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
        r = InflateRect(r, -1, -1);
        FrameRect(dc, &r, windowBrush);
    }
    DeleteObject(faceBrush);
    DeleteObject(windowBrush);
}

void TqelToolbarEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // wParam non-zero means the first rectangle of NCCALCSIZE_PARAMS, zero a plain RECT; each side
    // shrinks by 3 without letting width or height go negative.
    case WM_NCCALCSIZE: {
        TRect* r = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                            : reinterpret_cast<TRect*>(m.LParam);
        if (r) {
            r->Left += 3;
            r->Top += 3;
            r->Right = std::max(r->Left, r->Right - 3);
            r->Bottom = std::max(r->Top, r->Bottom - 3);
        }
        m.Result = 0;
        return;
    }
    case WM_NCPAINT: {
        // The frame is painted through the window DC and the inherited handler is not called.
        if (!HandleAllocated()) return;
        HDC dc = GetWindowDC(GetHandle());
        if (!dc) return;
        PaintFrame(dc);
        ReleaseDC(GetHandle(), dc);
        return;
    }
    case WM_PRINT:
        inherited::Dispatch(m);
        // Printing with the non-client flag paints the frame onto the supplied DC after the client
        // part.
        if (m.LParam & PRF_NONCLIENT) PaintFrame(reinterpret_cast<HDC>(m.WParam));
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        inherited::Dispatch(m);
        if (m.Msg == CM_MOUSEENTER) FHot = true;
        if (m.Msg == CM_MOUSELEAVE) FHot = false;
        // ShowsHot depends on both hover and focus, so each change repaints the frame.
        if (HandleAllocated()) Perform(WM_NCPAINT);
        return;
    case CM_ENABLEDCHANGED:
        inherited::Dispatch(m);
        UpdateColor();
        return;
    case CM_FONTCHANGED:
        inherited::Dispatch(m);
        // At run time the height follows the font; in the designer or while loading it is left
        // unchanged.
        if (!ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading))
            SetHeight(std::abs(GetFont()->GetHeight()) + 6);
        return;
    default: inherited::Dispatch(m);
    }
}

} // namespace qel
