/*
 * Implements the standard caption-bearing controls: a label drawn on its parent's canvas, a button
 * base that reads its alignment and wrapping from Win32 button style bits, push buttons, check
 * boxes, radio buttons, group boxes, and a radio group that owns one radio button per string item.
 * Text is measured with MeasureText on a screen DC and drawn through DrawText. Disabled text is
 * embossed by drawing a highlight copy one pixel down-right and then a shadow copy in place.
 * Keyboard accelerators arrive as CM_DIALOGCHAR and are matched by IsAccel against the '&' mark in
 * the caption. Pressed, checked and focus state live in the controls' fields; changes are shown by
 * invalidating, or for owner-drawn buttons by sending WM_DRAWITEM to the parent.
 */
#include "platform/controls/stdctrls.h"

#include <algorithm>
#include <cctype>

#include "platform/controls/clipbrd.h"
#include "platform/controls/publish.h"
#include "platform/graphics/font.h"
#include "platform/windows/ctlmessages.h"

namespace qel {

// ---- helpers
// --------------------------------------------------------------------------------------------------

namespace {
// Only ASCII code points are upper-cased, so 'a' matches 'A' while non-ASCII letters must match
// exactly; std::toupper only ever receives values below 128.
uint32_t FoldCase(uint32_t c) {
    return c < 128 ? static_cast<uint32_t>(std::toupper(static_cast<int>(c))) : c;
}

// Decoding to code points lets a multi-byte character after '&' be compared whole rather than by
// its first byte.
std::u32string Chars(const std::string& s) {
    return Utf8ToCodePoints(s);
}

// Measures or draws text with the control's font on a screen DC.
TSize MeasureText(TFont* font, const std::string& text, TRect* rect, unsigned flags) {
    // A screen DC is used so text can be measured before the control has a window or canvas; the
    // old font is selected back and the DC released before returning.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font->GetHandle());
    // With no rectangle the measurement starts from an empty one; the callers that pass null all
    // use DT_SINGLELINE.
    TRect r = rect ? *rect : TRect{0, 0, 0, 0};
    // DT_CALCRECT is always added, so DrawText draws nothing and only grows r to fit the text; the
    // size of the grown rectangle is the result.
    DrawText(dc, text, &r, flags | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (rect) *rect = r;
    return {r.Width(), r.Height()};
}

void FillSolid(HDC dc, const TRect& r, TColor color) {
    // The brush is created and deleted on each call, so no GDI object outlives the fill.
    HBRUSH b = CreateSolidBrush(ColorToColorRef(color));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void DrawFocus(HDC dc, TRect r) {
    DrawFocusRect(dc, &r);
}
} // namespace

// Finds the first '&' that is not doubled: "&&" is a literal ampersand and both characters are
// skipped. Only that first mark counts, so for "Save &As" and ch 'a' the result is true. A
// trailing '&' has no following character; the loop bound i + 1 < size stops before it, and the
// result is false.
bool IsAccel(uint32_t ch, const std::string& caption) {
    std::u32string s = Chars(caption);
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != U'&') continue;
        if (s[i + 1] == U'&') {
            ++i;
            continue;
        }
        return FoldCase(s[i + 1]) == FoldCase(ch);
    }
    return false;
}

// Removes accelerator marks for display: "&&" becomes '&', and any other '&' is dropped, including
// one at the end. "Save && &Exit" gives "Save & Exit". It works on bytes, which is enough because
// '&' never occurs inside a UTF-8 multi-byte sequence.
std::string StripHotkey(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

// ---- clipboard
// ------------------------------------------------------------------------------------------------

std::string GetClipboardText() {
    // Thin wrappers over the global clipboard object; ClipboardHasText looks for CF_TEXT only.
    return Clipboard()->GetAsText();
}
void SetClipboardText(const std::string& text) {
    Clipboard()->SetAsText(text);
}
bool ClipboardHasText() {
    return Clipboard()->HasFormat(CF_TEXT);
}

// ---- TCustomLabel
// -----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomLabel)
QEL_IMPLEMENT_CLASS(TLabel, [](auto& c) {
    // Publishes the label's properties in the order listed; AutoSize's default of true agrees with
    // FAutoSize as set in the constructor.
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
    Publish(c, {"Anchors"});
    c.Property("AutoSize", &TControl::GetAutoSize, &TCustomLabel::SetAutoSize).Default(true);
    Publish(c,
            {"BiDiMode", "Caption", "Color", "Constraints", "DragCursor", "DragKind", "DragMode", "Enabled"});
    c.Property("FocusControl", &TCustomLabel::GetFocusControl, &TCustomLabel::SetFocusControl);
    Publish(c, {"Font", "ParentBiDiMode", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ShowAccelChar", &TCustomLabel::GetShowAccelChar, &TCustomLabel::SetShowAccelChar)
        .Default(true);
    Publish(c, {"ShowHint"});
    c.Property("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
    c.Property("Layout", &TCustomLabel::GetLayout, &TCustomLabel::SetLayout).Default(tlTop);
    Publish(c, {"Visible"});
    c.Property("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap).Default(false);
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnMouseEnter", "OnMouseLeave",
                "OnStartDock", "OnStartDrag"});
})

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
    // csOpaque is on at first because Paint fills the whole client area unless Transparent is set;
    // SetTransparent toggles the flag.
    FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable, csOpaque};
    DoSetBounds(0, 0, 65, 17);
    FAutoSize = true;
}

void TCustomLabel::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout v) {
    if (v == FLayout) return;
    FLayout = v;
    Invalidate();
}

// Wrapping changes the measured size, so auto-sized bounds are refitted before repainting.
void TCustomLabel::SetWordWrap(bool v) {
    if (v == FWordWrap) return;
    FWordWrap = v;
    AdjustBounds();
    Invalidate();
}

// ShowAccelChar decides whether '&' is measured as a prefix or as a character (DT_NOPREFIX), so
// the fitted size can change.
void TCustomLabel::SetShowAccelChar(bool v) {
    if (v == FShowAccelChar) return;
    FShowAccelChar = v;
    AdjustBounds();
    Invalidate();
}

// The free notification moves from the old target to the new one, so Notification can clear
// FFocusControl when the target is destroyed.
void TCustomLabel::SetFocusControl(TWinControl* v) {
    if (v == FFocusControl) return;
    if (FFocusControl) RemoveFreeNotification(FFocusControl);
    FFocusControl = v;
    if (v) FreeNotification(v);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::SetTransparent(bool v) {
    if (v == FTransparent) return;
    FTransparent = v;
    // csOpaque is cleared while transparent, so the control is not treated as covering its own
    // area.
    if (v)
        FControlStyle.Exclude(csOpaque);
    else
        FControlStyle.Include(csOpaque);
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool v) {
    if (v == FAutoSize) return;
    FAutoSize = v;
    AdjustBounds();
}

// AdjustBounds does nothing while loading, so the size is fitted once here, after all streamed
// properties are set.
void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    AdjustBounds();
}

// Serves both measuring and drawing. With DT_CALCRECT in flags it only sets rect to the text's
// extent through MeasureText; otherwise it draws on the canvas.
void TCustomLabel::DoDrawText(TRect& rect, unsigned flags) {
    std::string text = GetLabelText();
    // An empty caption (or a lone accelerator mark) still measures one line.
    if ((flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&"))) text += ' ';
    if (!FShowAccelChar) flags |= DT_NOPREFIX;
    // The BiDiMode adjustment is applied before either path, so measuring and drawing use the same
    // flags.
    flags = DrawTextBiDiModeFlags(flags);
    TCanvas* cv = Canvas();
    if (flags & DT_CALCRECT) {
        // DT_CALCRECT is taken out here because MeasureText adds it back itself.
        MeasureText(FFont.get(), text, &rect, flags & ~static_cast<unsigned>(DT_CALCRECT));
        return;
    }
    // The canvas font is refreshed from FFont on every draw, so a font change shows on the next
    // paint.
    cv->GetFont()->Assign(FFont.get());
    HDC dc = cv->GetHandle();
    // RequiredState makes the handle and selected font valid before the raw HDC is used with Win32
    // calls.
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    // Transparent background mode keeps DrawText from filling behind the glyphs; Paint has already
    // filled the background when the label is opaque.
    SetBkMode(dc, TRANSPARENT);
    if (!IsEnabledChain()) {
        // The disabled look: the text embossed in highlight and shadow colours.
        TRect r = OffsetRect(rect, 1, 1);
        SetTextColor(dc, ColorToColorRef(clBtnHighlight));
        DrawText(dc, text, &r, flags);
        SetTextColor(dc, ColorToColorRef(clBtnShadow));
        DrawText(dc, text, &rect, flags);
        return;
    }
    SetTextColor(dc, ColorToColorRef(FFont->GetColor()));
    DrawText(dc, text, &rect, flags);
}

void TCustomLabel::Paint() {
    TRect r = GetClientRect();
    if (!FTransparent) {
        Canvas()->GetBrush()->SetColor(FColor);
        Canvas()->GetBrush()->SetStyle(bsSolid);
        Canvas()->FillRect(r);
    }
    unsigned align = FAlignment == taRightJustify ? DT_RIGHT : FAlignment == taCenter ? DT_CENTER : DT_LEFT;
    unsigned flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0u) | align;
    // For centre and bottom layouts the text block is measured first with the same flags, then
    // r.Top moves. With a client height of 40 and text 15 high, tlBottom gives Top 25 and tlCenter
    // gives (0 + 40 - 15) / 2 = 12.
    if (FLayout != tlTop) {
        TRect calc = r;
        DoDrawText(calc, flags | DT_CALCRECT);
        int h = calc.Height();
        if (FLayout == tlBottom)
            r.Top = r.Bottom - h;
        else
            r.Top = (r.Top + r.Bottom - h) / 2;
    }
    DoDrawText(r, flags);
}

// Fits the label to its text when AutoSize is on. Without word wrap the width starts at zero, so
// the measurement returns the text's natural width. With wrap the current width is kept and only
// the height follows the text.
void TCustomLabel::AdjustBounds() {
    if (IsLoading() || !FAutoSize) return;
    TRect r = GetClientRect();
    if (!FWordWrap) r.Right = r.Left;
    DoDrawText(r, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0u));
    int x = FLeft;
    int w = FWordWrap ? FWidth : r.Width();
    // An unwrapped label keeps its aligned edge in place: a right-justified label 100 wide whose
    // text needs 60 moves Left by 40, and a centred one moves by 20.
    if (!FWordWrap) {
        if (FAlignment == taRightJustify)
            x = FLeft + FWidth - w;
        else if (FAlignment == taCenter)
            x = FLeft + (FWidth - w) / 2;
    }
    // FAutoSize is cleared while SetBounds runs and restored afterwards, so any code reached from
    // SetBounds that checks it sees auto-sizing as off.
    bool old = FAutoSize;
    FAutoSize = false;
    SetBounds(x, FTop, w, r.Height());
    FAutoSize = old;
}

void TCustomLabel::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // A caption or font change alters the text extent, so the bounds are refitted before
    // repainting.
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        AdjustBounds();
        Invalidate();
        return;
    case CM_DIALOGCHAR:
        // An accelerator on a label moves focus to FocusControl rather than acting on the label.
        // Result 1 marks the key as handled; it stays unhandled when there is no enabled,
        // focusable target.
        if (FFocusControl && IsEnabledChain() && FShowAccelChar &&
            IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && FFocusControl->CanFocus()) {
            FFocusControl->SetFocus();
            m.Result = 1;
        }
        return;
    // The label answers hit tests as client area over its whole rectangle.
    case CM_HITTEST: m.Result = HTCLIENT; return;
    default: TGraphicControl::Dispatch(m); return;
    }
}

// ---- TButtonControl
// ---------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TButtonControl)

TButtonControl::TButtonControl(TComponent* owner) : TCustomControl(owner) {
    FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // Button-like controls join the tab order by default; TRadioButton turns this off in its own
    // constructor.
    FTabStop = true;
}

void TButtonControl::SetWordWrap(bool v) {
    if (v == FWordWrap) return;
    FWordWrap = v;
    // When a window exists, its BS_MULTILINE bit is edited in place. Before that, CreateParams
    // adds the bit when the window is created.
    if (FHandle) {
        DWORD style = static_cast<DWORD>(GetWindowLong(FHandle, GWL_STYLE));
        SetWindowLong(FHandle, GWL_STYLE,
                      v ? style | BS_MULTILINE : style & ~static_cast<DWORD>(BS_MULTILINE));
    }
    Invalidate();
}

void TButtonControl::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // ButtonKindStyle lets each subclass contribute its own BS_ kind bits.
    params.Style |= ButtonKindStyle();
    if (FWordWrap) params.Style |= BS_MULTILINE;
}

DWORD TButtonControl::ButtonStyle() {
    // Returns the live window style when there is a handle. Otherwise it builds the style the
    // window would be created with, so alignment and owner-draw checks also work before creation.
    if (FHandle) return static_cast<DWORD>(GetWindowLong(FHandle, GWL_STYLE));
    TCreateParams params;
    CreateParams(params);
    return params.Style;
}

namespace {

// The DT_ alignment a button style's bits choose (left unchanged where the style has none).
void CaptionAlignment(DWORD style, unsigned& horz, unsigned& vert) {
    // BS_CENTER is BS_LEFT | BS_RIGHT, so masking with it yields one of the three values or zero,
    // and zero keeps the caller's default; BS_VCENTER combines BS_TOP and BS_BOTTOM the same way.
    switch (style & BS_CENTER) {
    case BS_LEFT: horz = DT_LEFT; break;
    case BS_RIGHT: horz = DT_RIGHT; break;
    case BS_CENTER: horz = DT_CENTER; break;
    default: break;
    }
    switch (style & BS_VCENTER) {
    case BS_TOP: vert = DT_TOP; break;
    case BS_BOTTOM: vert = DT_BOTTOM; break;
    case BS_VCENTER: vert = DT_VCENTER; break;
    default: break;
    }
}

// Where a button's caption goes inside `r` by its style's alignment bits (the defaults where it has
// none): the block of its lines, wrapped with BS_MULTILINE or WordWrap.
TRect CaptionBounds(TButtonControl* c, TRect r, unsigned defaultHorz, unsigned defaultVert) {
    const DWORD style = c->ButtonStyle();
    unsigned horz = defaultHorz, vert = defaultVert;
    CaptionAlignment(style, horz, vert);
    const bool wrap = (style & BS_MULTILINE) || c->GetWordWrap();
    // Measurement starts with the available width and no height, so wrapped text breaks at r's
    // width.
    TRect calc{0, 0, r.Width(), 0};
    MeasureText(c->GetFont(), c->GetCaption(), &calc, horz | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
    // The block is clipped to r, so a long caption never yields a rectangle larger than r.
    const int w = std::min(calc.Width(), r.Width()), h = std::min(calc.Height(), r.Height());
    // For r from 10 to 110 and text 40 wide, DT_RIGHT gives left 70 and DT_CENTER gives 10 + (100
    // - 40) / 2 = 40.
    const int left = horz == DT_LEFT ? r.Left : horz == DT_RIGHT ? r.Right - w : r.Left + (r.Width() - w) / 2;
    const int top = vert == DT_TOP ? r.Top : vert == DT_BOTTOM ? r.Bottom - h : r.Top + (r.Height() - h) / 2;
    return {left, top, left + w, top + h};
}

} // namespace

void TButtonControl::DrawAlignedCaption(TRect r, unsigned defaultHorz, unsigned defaultVert, bool enabled) {
    const DWORD style = ButtonStyle();
    unsigned horz = defaultHorz, vert = defaultVert;
    CaptionAlignment(style, horz, vert);
    // A single-line caption lets DrawText align it both ways, since DT_VCENTER and DT_BOTTOM work
    // only with DT_SINGLELINE. Wrapped text cannot use them, so CaptionBounds computes the block's
    // top and bottom instead.
    if (!(style & BS_MULTILINE) && !FWordWrap) {
        DrawCaption(r, horz | vert | DT_SINGLELINE, enabled);
        return;
    }
    // Wrapped lines: the block of lines is placed as a single line would be.
    const TRect block = CaptionBounds(this, r, defaultHorz, defaultVert);
    // Left and right stay at r's edges, so DT_WORDBREAK wraps at the same width CaptionBounds
    // measured with.
    DrawCaption({r.Left, block.Top, r.Right, block.Bottom}, horz | DT_WORDBREAK, enabled);
}

void TButtonControl::DrawCaption(TRect r, unsigned flags, bool enabled) {
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(FFont.get());
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    HDC dc = cv->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    // WordWrap overrides any DT_SINGLELINE the caller passed.
    if (FWordWrap) flags = (flags & ~static_cast<unsigned>(DT_SINGLELINE)) | DT_WORDBREAK;
    if (!enabled) {
        TRect o = OffsetRect(r, 1, 1);
        SetTextColor(dc, ColorToColorRef(clBtnHighlight));
        DrawText(dc, GetCaption(), &o, flags);
        SetTextColor(dc, ColorToColorRef(clBtnShadow));
    } else {
        SetTextColor(dc, ColorToColorRef(FFont->GetColor()));
    }
    DrawText(dc, GetCaption(), &r, flags);
}

// ---- TButton
// ------------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TButton, [](auto& c) {
    Publish(c, {"Action", "Anchors", "BiDiMode"});
    c.Property("Cancel", &TButton::GetCancel, &TButton::SetCancel).Default(false);
    Publish(c, {"Caption", "Constraints"});
    c.Property("Default", &TButton::GetDefault, &TButton::SetDefault).Default(false);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    c.Property("ModalResult", &TButton::GetModalResult, &TButton::SetModalResult).Default(0);
    Publish(c, {"ParentBiDiMode", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    Publish(c, {"OnClick", "OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter",
                "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                "OnStartDock", "OnStartDrag"});
})

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    DoSetBounds(0, 0, 75, 25);
    // ParentColor is turned off so the button keeps clBtnFace instead of taking its parent's
    // colour.
    FColor = clBtnFace;
    FParentColor = false;
    FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csOpaque};
}

void TButton::SetDefault(bool v) {
    if (v == FDefault) return;
    FDefault = v;
    Invalidate();
}

// A focused button counts as the active default. Otherwise a Default button counts only while its
// form's focused control is not a button, since a focused button answers Enter itself. With no
// form or no focused control, the Default button counts.
bool TButton::IsActiveDefault() const {
    if (Focused()) return true;
    if (!FDefault) return false;
    TCustomForm* f = GetParentForm(const_cast<TButton*>(this));
    TWinControl* focused = f ? f->FocusedControl() : nullptr;
    return !dynamic_cast<TButton*>(focused);
}

void TButton::Click() {
    // The form's ModalResult is set before the inherited Click runs, so click handlers run with it
    // already set; a ModalResult of 0 is passed on too.
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(FModalResult);
    TButtonControl::Click();
}

void TButton::Press() {
    // The pushed face is shown between the two SetPressed calls by Repaint, and the state is
    // cleared before Click runs. Owner-drawn buttons skip Repaint, because SetPressed already asks
    // their parent to draw each state.
    SetPressed(true);
    if (!IsOwnerDrawn()) Repaint();
    SetPressed(false);
    Click();
}

namespace {
// Sends an owner-drawn button's WM_DRAWITEM to its parent window (a parent control hands it back to
// the button as CN_DRAWITEM); true when someone drew it. `dc` null: the button's window DC.
bool AskParentToDraw(TButton* button, UINT action, bool pressed, HDC dc) {
    HWND self = button->Handle();
    HWND parent = ::qel::GetParent(self);
    // Without a parent window there is nobody to ask, and the caller falls back to Invalidate.
    if (!parent) return false;
    // A DC obtained here is released before returning; a DC passed in, such as the canvas's during
    // Paint, stays the caller's.
    bool ownDC = dc == nullptr;
    if (ownDC) dc = GetDC(self);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.itemAction = action;
    if (pressed) dis.itemState |= ODS_SELECTED;
    if (button->Focused()) dis.itemState |= ODS_FOCUS;
    if (!button->IsEnabledChain()) dis.itemState |= ODS_DISABLED;
    dis.hwndItem = self;
    dis.hDC = dc;
    dis.rcItem = button->GetClientRect();
    // SendMessage returns the parent's result; nonzero means the item was drawn.
    LRESULT drawn = SendMessage(parent, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    if (ownDC) ReleaseDC(self, dc);
    return drawn != 0;
}
} // namespace

// The pushed state and the focus of an owner-drawn button are drawn at once by whoever draws it; when
// nobody does (a button class that paints itself), the button repaints as any other.
void TButton::SetPressed(bool pressed) {
    if (pressed == FPressed) return;
    FPressed = pressed;
    // An owner-drawn button asks for a redraw at once through ODA_SELECT. Invalidate is used
    // instead when there is no handle, when the button paints itself, or when the parent returns
    // 0.
    if (!(FHandle && IsOwnerDrawn() && AskParentToDraw(this, ODA_SELECT, FPressed, nullptr))) Invalidate();
}

void TButton::DrawOwnerItem(UINT action, HDC dc) {
    if (FHandle) AskParentToDraw(this, action, FPressed, dc);
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && IsEnabledChain()) {
        if (CanFocus() && !Focused()) SetFocus();
        // FTracking records that the press began on this button, so MouseMove and MouseUp react
        // only to such drags.
        FTracking = true;
        SetPressed(true);
    }
    TButtonControl::MouseDown(button, shift, x, y);
}

void TButton::MouseMove(TShiftState shift, int x, int y) {
    if (FTracking) {
        // Dragging out of the client area pops the button up, and dragging back in pushes it
        // again; SetPressed ignores repeated values.
        SetPressed(GetClientRect().Contains({x, y}));
    }
    TButtonControl::MouseMove(shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Only the pressed look is cleared here; Click is not called from this method.
    if (button == mbLeft && FTracking) {
        FTracking = false;
        SetPressed(false);
    }
    TButtonControl::MouseUp(button, shift, x, y);
}

void TButton::KeyDown(uint16_t& key, TShiftState shift) {
    TButtonControl::KeyDown(key, shift);
    // FSpaceDown ignores auto-repeated key-downs, so the button is pushed once and KeyUp releases
    // and clicks it once.
    if (key == VK_SPACE && !FSpaceDown) {
        FSpaceDown = true;
        SetPressed(true);
    }
}

void TButton::KeyUp(uint16_t& key, TShiftState shift) {
    TButtonControl::KeyUp(key, shift);
    if (key == VK_SPACE && FSpaceDown) {
        FSpaceDown = false;
        SetPressed(false);
        Click();
    }
}

void TButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY: {
        uint16_t key = static_cast<uint16_t>(m.WParam);
        TShiftState shift = KeyboardStateToShiftState();
        // Enter clicks the button that counts as the active default, and Escape clicks a Cancel
        // button. Both need no Shift, Ctrl or Alt held and a button that can take focus; Result 1
        // marks the key as handled.
        if (((key == VK_RETURN && IsActiveDefault()) || (key == VK_ESCAPE && FCancel)) && shift.Empty() &&
            CanFocus()) {
            Click();
            m.Result = 1;
        }
        return;
    }
    case CM_DIALOGCHAR:
        // A matching accelerator clicks the button at once, without moving focus to it.
        if (IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && CanFocus()) {
            Click();
            m.Result = 1;
        }
        return;
    // DLGC_BUTTON tells dialog navigation that this control is a button.
    case WM_GETDLGCODE: m.Result = DLGC_BUTTON; return;
    case CM_FOCUSCHANGED: {
        // The focused button looks like the default while it has the focus; otherwise the Default one.
        auto* focused = reinterpret_cast<TControl*>(m.LParam);
        // When focus goes to a control that is not a button, or to nothing, the button with
        // Default set takes the default style again.
        SetButtonStyle(dynamic_cast<TButton*>(focused) ? focused == this : FDefault);
        TButtonControl::Dispatch(m);
        return;
    }
    case CM_ENTER:
    case CM_EXIT:
        TButtonControl::Dispatch(m);
        // Focus changes redraw the focus rectangle: owner-drawn buttons are asked with ODA_FOCUS,
        // and others are invalidated.
        if (!(FHandle && IsOwnerDrawn() && AskParentToDraw(this, ODA_FOCUS, FPressed, nullptr))) Invalidate();
        return;
    default: TButtonControl::Dispatch(m); return;
    }
}

void TButton::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    // Owner-drawn buttons draw nothing themselves; the canvas DC is handed to the parent's
    // WM_DRAWITEM.
    if (IsOwnerDrawn()) {
        DrawOwnerItem(ODA_DRAWENTIRE, dc);
        return;
    }
    TRect r = GetClientRect();
    bool enabled = IsEnabledChain();
    // A disabled button never gets the default frame.
    bool def = IsActiveDefault() && enabled;
    if (def) {
        // The default button wears an extra dark frame.
        HBRUSH frame = CreateSolidBrush(ColorToColorRef(clWindowFrame));
        FrameRect(dc, &r, frame);
        DeleteObject(frame);
        // The rest of the face shrinks by one pixel on each side, inside the frame.
        r = InflateRect(r, -1, -1);
    }
    // Pressed, the face is flat with a shadow outline. Otherwise DrawFrameControl paints the
    // raised push face in system colours, and a custom Color fills the inside, leaving a 2-pixel
    // border.
    if (FPressed) {
        FillSolid(dc, r, FColor);
        HBRUSH sh = CreateSolidBrush(ColorToColorRef(clBtnShadow));
        FrameRect(dc, &r, sh);
        DeleteObject(sh);
    } else {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (enabled ? 0u : DFCS_INACTIVE));
        if (FColor != clBtnFace) FillSolid(dc, InflateRect(r, -2, -2), FColor);
    }
    // The caption area sits 4 pixels inside the face and shifts 1 pixel down-right when pressed,
    // so the text seems to sink; the focus rectangle sits 3 pixels in, just outside it.
    TRect content = InflateRect(r, -4, -4);
    if (FPressed) content = OffsetRect(content, 1, 1);
    PaintFace(dc, content, enabled);
    if (Focused()) DrawFocus(dc, InflateRect(r, -3, -3));
}

// Hook for subclasses that draw more than a caption; the DC argument is not used here.
void TButton::PaintFace(HDC, TRect content, bool enabled) {
    DrawAlignedCaption(content, DT_CENTER, DT_VCENTER, enabled);
}

bool TButton::IsOwnerDrawn() {
    // BS_OWNERDRAW is a kind value rather than a flag bit, so it is compared only after masking
    // with BS_TYPEMASK.
    return (ButtonStyle() & BS_TYPEMASK) == BS_OWNERDRAW;
}

// Switches the window between BS_PUSHBUTTON and BS_DEFPUSHBUTTON. Owner-drawn buttons keep their
// kind and are only repainted. Nothing happens before the window exists, and the style is written
// only when it changes.
void TButton::SetButtonStyle(bool isDefault) {
    if (!FHandle) return;
    DWORD style = static_cast<DWORD>(GetWindowLong(FHandle, GWL_STYLE));
    if ((style & BS_TYPEMASK) == BS_OWNERDRAW) {
        Invalidate();
        return;
    }
    DWORD kind = isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((style & BS_TYPEMASK) == kind) return;
    SetWindowLong(FHandle, GWL_STYLE, (style & ~static_cast<DWORD>(BS_TYPEMASK)) | kind);
    Invalidate();
}

// ---- TCustomCheckBox
// -------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomCheckBox)
QEL_IMPLEMENT_CLASS(TCheckBox, [](auto& c) {
    Publish(c, {"Action"});
    c.Property("Alignment", &TCustomCheckBox::GetAlignment, &TCustomCheckBox::SetAlignment)
        .Default(taRightJustify);
    c.Property("AllowGrayed", &TCustomCheckBox::GetAllowGrayed, &TCustomCheckBox::SetAllowGrayed)
        .Default(false);
    Publish(c, {"Anchors", "BiDiMode", "Caption"});
    // Checked is not stored because State holds the same value and is stored instead.
    c.Property("Checked", &TCustomCheckBox::GetChecked, &TCustomCheckBox::SetChecked).Stored(false);
    Publish(c, {"Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled", "Font",
                "ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint"});
    c.Property("State", &TCustomCheckBox::GetState, &TCustomCheckBox::SetState).Default(cbUnchecked);
    Publish(c, {"TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Property("WordWrap", &TButtonControl::GetWordWrap, &TButtonControl::SetWordWrap).Default(false);
    Publish(c, {"OnClick", "OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter",
                "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                "OnStartDock", "OnStartDrag"});
})

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
    DoSetBounds(0, 0, 97, 17);
    // Double clicks are excluded, so a quick second click arrives as a click and toggles again.
    FControlStyle.Exclude(csDoubleClicks);
}

void TCustomCheckBox::SetState(TCheckBoxState v) {
    // Grayed is turned into unchecked unless AllowGrayed is set, except while loading, when a
    // streamed State is kept as it is. A real change repaints and, outside loading, fires Click,
    // so setting State or Checked from code also raises OnClick.
    if (v == cbGrayed && !FAllowGrayed && !IsLoading()) v = cbUnchecked;
    if (v == FState) return;
    FState = v;
    Invalidate();
    if (!IsLoading()) Click();
}

void TCustomCheckBox::SetAllowGrayed(bool v) {
    FAllowGrayed = v;
    // Turning AllowGrayed off while grayed unchecks the box through SetState, which also fires
    // Click outside loading.
    if (!v && FState == cbGrayed) SetState(cbUnchecked);
}

void TCustomCheckBox::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    Invalidate();
}

void TCustomCheckBox::Toggle() {
    // With AllowGrayed the cycle is unchecked, grayed, checked, then unchecked again; without it
    // the box flips between unchecked and checked.
    switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TCustomCheckBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && IsEnabledChain()) {
        if (CanFocus() && !Focused()) SetFocus();
        // FPressed draws the box pushed while the mouse button is held.
        FPressed = true;
        Invalidate();
    }
    // The click comes from the toggle, not from the generic click handling.
    FControlState.Exclude(csClicked);
    TButtonControl::MouseDown(button, shift, x, y);
    // csClicked is cleared both before and after the inherited handler, so no generic click is
    // left pending for MouseUp.
    FControlState.Exclude(csClicked);
}

void TCustomCheckBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The toggle is decided before FPressed is cleared: it needs a left press that began here and
    // a release inside the client area. Toggle runs after the inherited MouseUp, so that handling
    // finishes before Click fires through SetState.
    bool toggle = button == mbLeft && FPressed && GetClientRect().Contains({x, y});
    if (button == mbLeft) {
        FPressed = false;
        Invalidate();
    }
    TButtonControl::MouseUp(button, shift, x, y);
    if (toggle) Toggle();
}

void TCustomCheckBox::KeyUp(uint16_t& key, TShiftState shift) {
    TButtonControl::KeyUp(key, shift);
    // Space toggles on release, matching a push button that clicks on release.
    if (key == VK_SPACE) Toggle();
}

void TCustomCheckBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        // An accelerator focuses the box and toggles it only if focus actually arrived; Result is
        // set to 1 either way.
        if (IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && CanFocus()) {
            SetFocus();
            if (Focused()) Toggle();
            m.Result = 1;
        }
        return;
    case WM_GETDLGCODE: m.Result = DLGC_BUTTON; return;
    case CM_ENTER:
    case CM_EXIT:
        // Entering or leaving repaints, so the focus rectangle around the caption appears or
        // disappears.
        TButtonControl::Dispatch(m);
        Invalidate();
        return;
    default: TButtonControl::Dispatch(m); return;
    }
}

namespace {
// Draws a check or radio box of 13 x 13 pixels and the caption beside it.
void PaintChoice(TButtonControl* c, TCanvas* cv, unsigned kind, unsigned state, TAlignment alignment,
                 bool focused, TColor color, std::function<void(TRect, unsigned, bool)> caption) {
    HDC dc = cv->GetHandle();
    TRect r = c->GetClientRect();
    // The whole client area is filled first, since the frame control and the transparent caption
    // cover only parts of it.
    FillSolid(dc, r, color);
    int box = 13;
    // The mark sits beside the caption's first line (BS_TOP) or last line (BS_BOTTOM), else centred.
    int top = (r.Height() - box) / 2;
    const DWORD vert = c->ButtonStyle() & BS_VCENTER;
    if (vert == BS_TOP || vert == BS_BOTTOM) {
        const int line = MeasureText(c->GetFont(), "Wg", nullptr, DT_SINGLELINE).cy;
        top = vert == BS_TOP ? (line - box) / 2 : r.Height() - line + (line - box) / 2;
        // The clamp keeps the box inside the client area when the line is taller than the control;
        // below 13 pixels of height the upper bound is 0.
        top = std::clamp(top, 0, std::max(r.Height() - box, 0));
    }
    // taRightJustify puts the box at the left with the caption to its right; any other alignment
    // puts the box at the right edge.
    TRect boxRect = alignment == taRightJustify ? TRect{0, top, box, top + box}
                                                : TRect{r.Right - box, top, r.Right, top + box};
    DrawFrameControl(dc, &boxRect, DFC_BUTTON, kind | state);
    // A 4-pixel gap separates the box from the caption.
    TRect text = alignment == taRightJustify ? TRect{box + 4, 0, r.Right, r.Bottom}
                                             : TRect{0, 0, r.Right - box - 4, r.Bottom};
    bool enabled = c->IsEnabledChain();
    // The flags passed here are ignored by both callers' lambdas, which use their own alignment
    // defaults.
    caption(text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
    if (focused) {
        // Around the caption as it is placed (aligned, maybe over several lines).
        TRect fr = CaptionBounds(c, text, DT_LEFT, DT_VCENTER);
        // The focus rectangle grows one pixel around the text but never past the control's right
        // edge.
        fr = {fr.Left - 1, fr.Top - 1, std::min(fr.Right + 2, r.Right), fr.Bottom + 1};
        DrawFocus(dc, fr);
    }
}
} // namespace

static void PaintPushLike(TButtonControl* c, TCanvas* cv, bool down, bool focused,
                          std::function<void(TRect, bool)> caption) {
    // A check box or radio button drawn as a push button that stays down while checked.
    HDC dc = cv->GetHandle();
    TRect r = c->GetClientRect();
    bool enabled = c->IsEnabledChain();
    // DFCS_PUSHED draws the sunken face while down, and the caption shifts 1 pixel, as on a
    // pressed TButton.
    DrawFrameControl(dc, &r, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0u) | (enabled ? 0u : DFCS_INACTIVE));
    TRect content = InflateRect(r, -4, -4);
    if (down) content = OffsetRect(content, 1, 1);
    caption(content, enabled);
    if (focused) DrawFocus(dc, InflateRect(r, -3, -3));
}

DWORD TCustomCheckBox::ButtonKindStyle() const {
    // The window's kind follows the control: three-state when grayed is allowed, and BS_LEFTTEXT
    // when the caption sits left of the box.
    return (FAllowGrayed ? BS_AUTO3STATE : BS_AUTOCHECKBOX) |
           (FAlignment == taLeftJustify ? BS_LEFTTEXT : 0u);
}

void TCustomCheckBox::Paint() {
    auto caption = [this](TRect r, bool e) { DrawAlignedCaption(r, DT_CENTER, DT_VCENTER, e); };
    if (ButtonStyle() & BS_PUSHLIKE) {
        // In the push-button look a grayed box is drawn down as well as a checked one.
        PaintPushLike(this, Canvas(), FState != cbUnchecked || FPressed, Focused(), caption);
        return;
    }
    // Grayed is drawn as checked and inactive with the DFCS_BUTTON3STATE kind. A disabled control
    // also adds DFCS_INACTIVE, and a held mouse button adds DFCS_PUSHED.
    unsigned state = (FState == cbChecked ? DFCS_CHECKED : 0u) |
                     (FState == cbGrayed ? DFCS_CHECKED | DFCS_INACTIVE : 0) |
                     (IsEnabledChain() ? 0u : DFCS_INACTIVE) | (FPressed ? DFCS_PUSHED : 0u);
    unsigned kind = FState == cbGrayed ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK;
    PaintChoice(this, Canvas(), kind, state, FAlignment, Focused(), FColor,
                [this](TRect r, unsigned, bool e) { DrawAlignedCaption(r, DT_LEFT, DT_VCENTER, e); });
}

// ---- TRadioButton
// -------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TRadioButton, [](auto& c) {
    Publish(c, {"Action"});
    c.Property("Alignment", &TRadioButton::GetAlignment, &TRadioButton::SetAlignment).Default(taRightJustify);
    Publish(c, {"Anchors", "BiDiMode", "Caption"});
    c.Property("Checked", &TRadioButton::GetChecked, &TRadioButton::SetChecked).Default(false);
    Publish(c, {"Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled", "Font",
                "ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint", "TabOrder", "TabStop", "Visible"});
    c.Property("WordWrap", &TButtonControl::GetWordWrap, &TButtonControl::SetWordWrap).Default(false);
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
    DoSetBounds(0, 0, 113, 17);
    // A radio button starts outside the tab order; SetChecked puts only a checked one back in, so
    // Tab reaches its checked button.
    FTabStop = false;
}

void TRadioButton::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    FTabStop = v;
    Invalidate();
    if (!v) return;
    // Only one radio button of a parent is checked.
    if (FParent) {
        for (int i = 0; i < FParent->ControlCount(); ++i) {
            auto* r = dynamic_cast<TRadioButton*>(FParent->Controls(i));
            if (r && r != this && r->FChecked) r->SetChecked(false);
        }
    }
    // Click is suppressed while loading, so a streamed Checked does not raise OnClick.
    if (!IsLoading()) Click();
}

void TRadioButton::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    Invalidate();
}

void TRadioButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && IsEnabledChain()) {
        if (CanFocus() && !Focused()) SetFocus();
        FPressed = true;
        Invalidate();
    }
    FControlState.Exclude(csClicked);
    TButtonControl::MouseDown(button, shift, x, y);
    FControlState.Exclude(csClicked);
}

void TRadioButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Releasing inside after a press here checks the button; clicking one that is already checked
    // fires no Click, since SetChecked returns early.
    bool check = button == mbLeft && FPressed && GetClientRect().Contains({x, y});
    if (button == mbLeft) {
        FPressed = false;
        Invalidate();
    }
    TButtonControl::MouseUp(button, shift, x, y);
    if (check) SetChecked(true);
}

void TRadioButton::KeyUp(uint16_t& key, TShiftState shift) {
    TButtonControl::KeyUp(key, shift);
    if (key == VK_SPACE) SetChecked(true);
}

void TRadioButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && CanFocus()) {
            // An accelerator focuses the button and checks it, which unchecks its siblings and
            // fires Click.
            SetFocus();
            SetChecked(true);
            m.Result = 1;
        }
        return;
    // DLGC_RADIOBUTTON lets dialog navigation treat the control as a member of a radio group.
    case WM_GETDLGCODE: m.Result = DLGC_BUTTON | DLGC_RADIOBUTTON; return;
    // BM_CLICK checks the button and does not reach the inherited handler.
    case BM_CLICK: SetChecked(true); return;
    case CM_ENTER:
    case CM_EXIT:
        TButtonControl::Dispatch(m);
        Invalidate();
        return;
    default: TButtonControl::Dispatch(m); return;
    }
}

DWORD TRadioButton::ButtonKindStyle() const {
    return BS_AUTORADIOBUTTON | (FAlignment == taLeftJustify ? BS_LEFTTEXT : 0u);
}

void TRadioButton::Paint() {
    if (ButtonStyle() & BS_PUSHLIKE) {
        PaintPushLike(this, Canvas(), FChecked || FPressed, Focused(),
                      [this](TRect r, bool e) { DrawAlignedCaption(r, DT_CENTER, DT_VCENTER, e); });
        return;
    }
    unsigned state = (FChecked ? DFCS_CHECKED : 0u) | (IsEnabledChain() ? 0u : DFCS_INACTIVE) |
                     (FPressed ? DFCS_PUSHED : 0u);
    PaintChoice(this, Canvas(), DFCS_BUTTONRADIO, state, FAlignment, Focused(), FColor,
                [this](TRect r, unsigned, bool e) { DrawAlignedCaption(r, DT_LEFT, DT_VCENTER, e); });
}

// ---- TCustomGroupBox
// ------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomGroupBox)
QEL_IMPLEMENT_CLASS(TGroupBox, [](auto& c) {
    Publish(c, {"Align",     "Anchors",        "BiDiMode",    "Caption",     "Color",      "Constraints",
                "Ctl3D",     "DockSite",       "DragCursor",  "DragKind",    "DragMode",   "Enabled",
                "Font",      "ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint",
                "PopupMenu", "ShowHint",       "TabOrder",    "TabStop",     "Visible"});
    Publish(c,
            {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag",
             "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    // csAcceptsControls lets child controls be placed inside the box.
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents,
                     csSetCaption,      csDoubleClicks, csReplicatable};
    DoSetBounds(0, 0, 185, 105);
}

int TCustomGroupBox::CaptionHeight() const {
    // The height of one line in the current font is measured from a single digit. It is recomputed
    // on every call, so nothing needs resetting after a font change.
    TSize sz = MeasureText(FFont.get(), "0", nullptr, DT_SINGLELINE);
    return sz.cy;
}

void TCustomGroupBox::AdjustClientRect(TRect& rect) {
    TCustomControl::AdjustClientRect(rect);
    // Children are laid out below the caption line and inside the frame, one pixel in on each side
    // and one more with Ctl3D. With a 16-pixel caption and Ctl3D, a client rectangle 0,0,185,105
    // becomes 2,18,183,103.
    rect.Top += CaptionHeight();
    rect = InflateRect(rect, -1, -1);
    if (FCtl3D) rect = InflateRect(rect, -1, -1);
}

void TCustomGroupBox::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect r = GetClientRect();
    FillSolid(dc, r, FColor);
    int h = CaptionHeight();
    // The frame's top edge runs through the middle of the caption line. The caption is then drawn
    // over it on its own background fill, which breaks the line behind the text.
    TRect frame{r.Left, r.Top + h / 2, r.Right, r.Bottom};
    DrawEdge(dc, &frame, FCtl3D ? EDGE_ETCHED : BDR_SUNKENOUTER, BF_RECT | (FCtl3D ? 0u : BF_MONO));
    std::string text = GetCaption();
    if (!text.empty()) {
        TSize sz = MeasureText(FFont.get(), text, nullptr, DT_SINGLELINE);
        // The caption starts 8 pixels in from the left and is exactly as wide as its text.
        TRect tr{8, 0, 8 + sz.cx, h};
        FillSolid(dc, tr, FColor);
        DrawCaptionText(tr);
    }
}

void TCustomGroupBox::DrawCaptionText(TRect r) {
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(FFont.get());
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    HDC dc = cv->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    bool enabled = IsEnabledChain();
    if (!enabled) {
        TRect o = OffsetRect(r, 1, 1);
        SetTextColor(dc, ColorToColorRef(clBtnHighlight));
        DrawText(dc, GetCaption(), &o, DT_LEFT | DT_SINGLELINE);
        SetTextColor(dc, ColorToColorRef(clBtnShadow));
    } else {
        SetTextColor(dc, ColorToColorRef(FFont->GetColor()));
    }
    DrawText(dc, GetCaption(), &r, DT_LEFT | DT_SINGLELINE);
}

void TCustomGroupBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        // A matching accelerator passes focus on through SelectFirst. Otherwise the message goes
        // to the inherited handler.
        if (IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && CanFocus()) {
            SelectFirst();
            m.Result = 1;
            return;
        }
        TCustomControl::Dispatch(m);
        return;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        // A caption or font change moves the top of the client area (see AdjustClientRect), so the
        // children are realigned.
        TCustomControl::Dispatch(m);
        Realign();
        return;
    default: TCustomControl::Dispatch(m); return;
    }
}

// ---- TCustomRadioGroup
// ------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TGroupButton)
QEL_IMPLEMENT_CLASS(TCustomRadioGroup)
QEL_IMPLEMENT_CLASS(TRadioGroup, [](auto& c) {
    Publish(c, {"Align", "Anchors", "BiDiMode", "Caption", "Color"});
    c.Property("Columns", &TCustomRadioGroup::GetColumns, &TCustomRadioGroup::SetColumns).Default(1);
    Publish(c, {"Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    c.Property("ItemIndex", &TCustomRadioGroup::GetItemIndex, &TCustomRadioGroup::SetItemIndex).Default(-1);
    c.Object("Items", &TCustomRadioGroup::GetItems, &TCustomRadioGroup::SetItems);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint", "TabOrder", "TabStop", "Visible"});
    Publish(c, {"OnClick", "OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter",
                "OnExit", "OnStartDock", "OnStartDrag"});
})

TGroupButton::TGroupButton(TCustomRadioGroup* group) : TRadioButton(group), FGroup(group) {
    FControlStyle.Include(csReplicatable);
}

void TGroupButton::SetChecked(bool v) {
    // Works like TRadioButton::SetChecked, but only the buttons of the owning group are unchecked,
    // through SetCheckedQuiet, so none of them fires Click.
    if (v == FChecked) return;
    FChecked = v;
    FTabStop = v;
    Invalidate();
    if (!v) return;
    for (TGroupButton* b : FGroup->FButtons)
        if (b != this) b->SetCheckedQuiet(false);
    Click();
}

// Changes the check and the tab stop without touching siblings or firing Click; the group uses it
// when it sets button states itself.
void TGroupButton::SetCheckedQuiet(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    FTabStop = v;
    Invalidate();
}

void TGroupButton::Click() {
    // Each button click is reported to the group, which records the index and fires its own Click
    // unless it is rebuilding.
    TRadioButton::Click();
    FGroup->ButtonClick(this);
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), FItems(std::make_unique<TStringList>()) {
    // csAcceptsControls is left out of this style set, unlike a plain group box.
    FControlStyle = {csSetCaption, csDoubleClicks, csCaptureMouse, csClickEvents};
    // Any edit to Items rebuilds the buttons through ItemsChange.
    FItems->OnChange = TNotifyEvent(this, &TCustomRadioGroup::ItemsChange);
}

TCustomRadioGroup::~TCustomRadioGroup() {
    // The change handler is unhooked and FUpdating is set first, so freeing Items or the buttons
    // during teardown cannot rebuild buttons or raise the group's Click.
    FItems->OnChange = nullptr;
    FUpdating = true;
}

void TCustomRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    // ItemsChange does nothing while loading, so the buttons are built once here, with the
    // streamed ItemIndex applied.
    UpdateButtons();
}

void TCustomRadioGroup::ItemsChange(TObject*) {
    if (IsLoading()) return;
    // ItemIndex is pulled back into range when items go away: with 5 items and index 4, deleting
    // two gives 2, and emptying the list gives -1.
    if (FItemIndex >= FItems->Count()) FItemIndex = FItems->Count() - 1;
    UpdateButtons();
}

void TCustomRadioGroup::UpdateButtons() {
    // Existing buttons are reused. Surplus ones are deleted from the end, and new ones are created
    // with the group as parent. FUpdating stays set throughout, so ButtonClick ignores any click
    // raised during the rebuild.
    FUpdating = true;
    while (static_cast<int>(FButtons.size()) > FItems->Count()) {
        TGroupButton* b = FButtons.back();
        FButtons.pop_back();
        // The group owns its buttons and deletes them itself.
        delete b;
    }
    while (static_cast<int>(FButtons.size()) < FItems->Count()) {
        auto* b = new TGroupButton(this);
        b->SetParent(this);
        FButtons.push_back(b);
    }
    for (size_t i = 0; i < FButtons.size(); ++i) {
        TGroupButton* b = FButtons[i];
        b->SetCaption(FItems->Get(static_cast<int>(i)));
        // SetCheckedQuiet checks the button matching FItemIndex without firing Click.
        b->SetCheckedQuiet(static_cast<int>(i) == FItemIndex);
        b->SetEnabled(FEnabled);
    }
    FUpdating = false;
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::ArrangeButtons() {
    if (FButtons.empty()) return;
    int count = static_cast<int>(FButtons.size());
    // Buttons fill each column top to bottom before the next column starts. For 5 items, 2
    // columns, width 185, height 105 and caption height 16: perCol 3, buttonWidth 87, space 84,
    // buttonHeight 28, topMargin 17. Item 3 lands in column 1, row 0, at x 95 and y 17.
    int perCol = (count + FColumns - 1) / FColumns;
    int buttonWidth = (FWidth - 10) / FColumns;
    int textHeight = CaptionHeight();
    int space = FHeight - textHeight - 5;
    int buttonHeight = space / std::max(perCol, 1);
    // The pixels left over by the integer division are split, and half of them go above the first
    // row.
    int topMargin = textHeight + 1 + (space % std::max(perCol, 1)) / 2;
    for (int i = 0; i < count; ++i) {
        TGroupButton* b = FButtons[static_cast<size_t>(i)];
        b->SetBounds((i / perCol) * buttonWidth + 8, (i % perCol) * buttonHeight + topMargin, buttonWidth,
                     buttonHeight);
        b->SetVisible(true);
    }
}

void TCustomRadioGroup::Resize() {
    TCustomGroupBox::Resize();
    ArrangeButtons();
}

void TCustomRadioGroup::SetColumns(int v) {
    // Columns is held to 1 through 16, which keeps ArrangeButtons from dividing by zero.
    v = std::clamp(v, 1, 16);
    if (v == FColumns) return;
    FColumns = v;
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::SetItemIndex(int v) {
    // While loading, the value is stored as it is, because the buttons do not exist yet; Loaded
    // applies it.
    if (IsLoading()) {
        FItemIndex = v;
        return;
    }
    // The index is clamped to -1 through count - 1, so 7 with 3 buttons becomes 2. The old button
    // is unchecked quietly. The new one is checked with SetChecked, whose Click reaches
    // ButtonClick and then the group's own Click; -1 fires nothing.
    v = std::clamp(v, -1, static_cast<int>(FButtons.size()) - 1);
    if (v == FItemIndex) return;
    if (FItemIndex >= 0 && FItemIndex < static_cast<int>(FButtons.size())) {
        FButtons[static_cast<size_t>(FItemIndex)]->SetCheckedQuiet(false);
    }
    FItemIndex = v;
    if (v >= 0) FButtons[static_cast<size_t>(v)]->SetChecked(true);
}

void TCustomRadioGroup::ButtonClick(TGroupButton* button) {
    // The click is ignored during a rebuild or teardown, and for a button that is no longer in the
    // list.
    if (FUpdating) return;
    auto it = std::find(FButtons.begin(), FButtons.end(), button);
    if (it == FButtons.end()) return;
    FItemIndex = static_cast<int>(it - FButtons.begin());
    Click();
}

void TCustomRadioGroup::Dispatch(TMessage& m) {
    if (m.Msg == CM_ENABLEDCHANGED) {
        // Enabling or disabling the group carries over to every button, and the message then still
        // reaches the inherited handler.
        for (TGroupButton* b : FButtons) b->SetEnabled(FEnabled);
    }
    if (m.Msg == CM_FONTCHANGED) {
        // A font change alters CaptionHeight, so the buttons are rearranged after the inherited
        // handling.
        TCustomGroupBox::Dispatch(m);
        ArrangeButtons();
        return;
    }
    if (m.Msg == CM_ENTER) {
        // Entering the group focuses its checked button (or the first one).
        TCustomGroupBox::Dispatch(m);
        return;
    }
    TCustomGroupBox::Dispatch(m);
}

} // namespace qel
