/*
 * Implements a spin button made of two auto-repeating arrow halves, and an integer edit box with
 * such a spin button inside its right edge. TqelTimerSpeedButton repeats its click while held.
 * TqelSpinButton stacks two of them, sends their clicks to OnUpClick or OnDownClick, and moves a
 * focus frame between them. TqelSpinEdit listens to those events, steps its text as an integer
 * clamped to MinValue..MaxValue, and filters keys and edit messages when the editor is disabled.
 * The default arrow glyphs are built as .bmp bytes and registered as named bitmap resources, and
 * SetGlyph loads them from there.
 */
#include "buttons/spin.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

#include "buttons/button_frame.h"
#include "platform/controls/publish.h"
#include "platform/core/formatsettings.h"
#include "platform/graphics/gdi.h"
#include "platform/windows/ctlmessages.h"

namespace qel {

namespace {

// The built-in arrows: 9 x 6, 16 colours, an olive background (the glyph's transparent colour, as its
// bottom-left pixel) and a black triangle of rows 1 to 4, 1, 3, 5 and 7 pixels wide, centred on
// column 4. Written as a 4-bit .bmp file and registered as the bitmap resources "qelSpinUp" and
// "qelSpinDown", so that they load as any other bitmap resource does.
std::string ArrowBitmap(bool up) {
    // Stride is the row length in bytes: 9 pixels at 4 bits need 5 bytes, which pad to 8.
    constexpr int W = 9, H = 6, Stride = 8; // 36 bits a row, padded to 4 bytes
    constexpr uint8_t Black = 0, Olive = 3;
    constexpr std::array<uint32_t, 16> Vga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                              0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::string out;
    auto put16 = [&](uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The pixel data starts after the 14-byte file header, the 40-byte info header and 16
    // four-byte palette entries, so offBits is 118 and fileSize is 118 + 48 = 166.
    const uint32_t offBits = 14 + 40 + 16 * 4;
    const uint32_t fileSize = offBits + Stride * H;
    // The header fields below follow the standard BMP order, written little-endian by put16 and
    // put32.
    out += "BM";
    put32(fileSize);
    put32(0);
    put32(offBits);
    put32(40);
    put32(W);
    put32(H); // bottom-up rows
    put16(1);
    put16(4);
    put32(0); // uncompressed
    put32(Stride * H);
    put32(2835);
    put32(2835);
    put32(16);
    put32(0);
    // Palette entries are stored blue, green, red, then a reserved zero byte, the reverse of the
    // 0xRRGGBB constants.
    for (uint32_t rgb : Vga) {
        out += static_cast<char>(rgb & 0xFF);         // blue
        out += static_cast<char>((rgb >> 8) & 0xFF);  // green
        out += static_cast<char>((rgb >> 16) & 0xFF); // red
        out += '\0';
    }
    // The file stores rows bottom-up, so file row 0 is the bottom image row (y = 5), which gets no
    // triangle.
    for (int fileRow = 0; fileRow < H; ++fileRow) {
        const int y = H - 1 - fileRow; // top-down row
        int width = 0;
        // Up arrow: y = 1..4 gives widths 1, 3, 5, 7, narrow at the top. Down arrow: 5 - y
        // reverses this to 7, 5, 3, 1.
        if (y >= 1 && y <= 4) width = 2 * (up ? y : 5 - y) - 1;
        std::array<uint8_t, Stride> row{};
        for (int x = 0; x < W; ++x) {
            // A pixel is black when its distance from column 4, doubled, is below the width. For
            // width 7 that means |x - 4| <= 3, so columns 1 to 7 are black.
            const uint8_t index = std::abs(x - 4) * 2 < width ? Black : Olive;
            // Two pixels share a byte: even x goes in the high nibble and odd x in the low one.
            // Column 8 lands in byte 4, and bytes 5 to 7 stay zero as padding.
            row[static_cast<size_t>(x >> 1)] |= static_cast<uint8_t>(index << ((x & 1) ? 0 : 4));
        }
        out.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    return out;
}

// The registration runs while this constant is initialised; the stored value itself carries no
// meaning.
const bool GArrowsRegistered = [] {
    RegisterGraphicResource("BITMAP", "qelSpinUp", ArrowBitmap(true));
    RegisterGraphicResource("BITMAP", "qelSpinDown", ArrowBitmap(false));
    return true;
}();

// With a null font this measures whatever font the DC already holds. The old object is put back
// only when a font was selected.
int TextHeightOf(HDC dc, HFONT font) {
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    if (old) SelectObject(dc, old);
    return tm.tmHeight;
}

// A strictly decimal integer: optional blanks around an optional sign and the digits.
bool ParseDecimal(const std::string& s, int& value) {
    // Blanks here are any byte up to space, including tabs and line breaks, trimmed from both
    // ends.
    size_t i = 0, n = s.size();
    while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    while (n > i && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
    // std::from_chars accepts a leading '-' but not '+', so one '+' is skipped here. A second '+',
    // or nothing after the sign, fails.
    if (i < n && s[i] == '+') ++i;
    if (i >= n || s[i] == '+') return false;
    int v = 0;
    auto [p, ec] = std::from_chars(s.data() + i, s.data() + n, v, 10);
    // Fails on overflow and on any trailing character, e.g. "12x" or "1.5", leaving value
    // untouched.
    if (ec != std::errc() || p != s.data() + n) return false;
    value = v;
    return true;
}

} // namespace

// ---- TqelTimerSpeedButton ------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelTimerSpeedButton)

TqelTimerSpeedButton::TqelTimerSpeedButton(TComponent* owner) : TSpeedButton(owner) {}

// The timer is created only on the first repeating press, so it can still be null here.
TqelTimerSpeedButton::~TqelTimerSpeedButton() {
    delete FAutoRepeatTimer;
    FAutoRepeatTimer = nullptr;
}

void TqelTimerSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseDown(button, shift, x, y);
    // Only parts with tmbRepeat auto-repeat, and no timer is made while the button is being
    // destroyed.
    if (!FTimerButtonState.Contains(tmbRepeat) || IsDestroying()) return;
    if (!FAutoRepeatTimer) {
        FAutoRepeatTimer = new TTimer(this);
        FAutoRepeatTimer->SetEnabled(false);
        FAutoRepeatTimer->SetOnTimer(TNotifyEvent(this, &TqelTimerSpeedButton::RepeatTick));
    }
    // The first step is the speed button's own click on release; the timer adds the held ones.
    FAutoRepeatTimer->SetEnabled(false);
    // Disabling and re-enabling restarts the countdown. Resetting the interval undoes the switch
    // RepeatTick made, so each press waits kSpinRepeatDelay before the first repeat.
    FAutoRepeatTimer->SetInterval(kSpinRepeatDelay);
    FAutoRepeatTimer->SetEnabled(true);
}

void TqelTimerSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseUp(button, shift, x, y);
    // Stops repeating on release. The timer is kept for the next press.
    if (FAutoRepeatTimer) FAutoRepeatTimer->SetEnabled(false);
}

void TqelTimerSpeedButton::RepeatTick(TObject*) {
    // After the first tick the timer runs at kSpinRepeatInterval until it is disabled.
    FAutoRepeatTimer->SetInterval(kSpinRepeatInterval);
    // Off the button (state no longer down) the timer runs on without stepping, so that moving back
    // onto it resumes the steps.
    if (FState != bsDown || !GetMouseCapture()) return;
    // If the click handler throws, the timer is stopped before rethrowing so the same failing
    // click does not repeat on every tick.
    try {
        Click();
    } catch (...) {
        if (FAutoRepeatTimer) FAutoRepeatTimer->SetEnabled(false);
        throw;
    }
}

void TqelTimerSpeedButton::Paint() {
    inherited::Paint();
    if (!FTimerButtonState.Contains(tmbFocusFrame)) return;
    // The frame sits 3 pixels inside the edges. For a 20 x 12 part it is (3,3,17,9), or
    // (4,4,18,10) while pressed, following the shifted face.
    TRect r = InflateRect(TRect(0, 0, GetWidth(), GetHeight()), -3, -3);
    if (FState == bsDown) r = OffsetRect(r, 1, 1);
    Canvas()->DrawFocusRect(r);
}

// ---- TqelSpinButton ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSpinButton, [](auto& c) {
    using S = TqelSpinButton;
    Publish(c, {"Align", "Ctl3D"});
    c.Object("DownGlyph", &S::GetDownGlyph, &S::SetDownGlyph).Stored(&S::IsDownGlyphStored);
    c.Property("DownNumGlyphs", &S::GetDownNumGlyphs, &S::SetDownNumGlyphs).Default(1);
    Publish(c, {"DragCursor", "DragMode", "Enabled"});
    c.Property("FocusControl", &S::GetFocusControl, &S::SetFocusControl);
    Publish(c, {"ParentCtl3D", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder", "TabStop"});
    c.Object("UpGlyph", &S::GetUpGlyph, &S::SetUpGlyph).Stored(&S::IsUpGlyphStored);
    c.Property("UpNumGlyphs", &S::GetUpNumGlyphs, &S::SetUpNumGlyphs).Default(1);
    Publish(c, {"Visible"});
    c.Event("OnDownClick", &S::GetOnDownClick, &S::SetOnDownClick);
    Publish(c, {"OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit", "OnStartDrag"});
    c.Event("OnUpClick", &S::GetOnUpClick, &S::SetOnUpClick);
})

TqelSpinButton::TqelSpinButton(TComponent* owner) : TWinControl(owner) {
    // Also paints its own whole area, and takes no caption or child controls beyond the two parts
    // created below.
    FControlStyle.Exclude(csAcceptsControls);
    FControlStyle.Exclude(csSetCaption);
    FControlStyle.Include(csFramed);
    FControlStyle.Include(csOpaque);
    FTabStop = false;
    auto makePart = [this] {
        auto* b = new TqelTimerSpeedButton(this);
        b->SetOnClick(TNotifyEvent(this, &TqelSpinButton::BtnClick));
        b->SetOnMouseDown(TMouseEvent(this, &TqelSpinButton::BtnMouseDown));
        b->SetVisible(true);
        b->SetEnabled(true);
        b->SetTimerButtonState(TqelTimerButtonState{tmbRepeat});
        b->SetParent(this);
        return b;
    };
    FUpButtonPart = makePart();
    FDownButtonPart = makePart();
    // Null glyphs load the registered default arrows; the parts must already exist here.
    SetUpGlyph(nullptr);
    SetDownGlyph(nullptr);
    // SetBounds runs after both parts exist, so PlaceArrows lays them out in the initial 20 x 25
    // size.
    SetBounds(0, 0, 20, 25);
    FActiveButtonPart = FUpButtonPart;
}

void TqelSpinButton::SetGlyph(TqelTimerSpeedButton* part, TBitmap* value, const char* resource,
                              bool& custom) {
    // A caller's bitmap is used with whatever NumGlyphs the part already has. The flag records
    // that the glyph is not the default.
    if (value) {
        part->SetGlyph(value);
        custom = true;
        return;
    }
    // The default arrow is one glyph, so NumGlyphs is reset to 1, overriding any earlier custom
    // setting.
    TBitmap arrow;
    arrow.LoadFromResourceName(nullptr, resource);
    part->SetGlyph(&arrow);
    part->SetNumGlyphs(1);
    part->Invalidate();
    custom = false;
}

void TqelSpinButton::SetUpGlyph(TBitmap* value) {
    SetGlyph(FUpButtonPart, value, "qelSpinUp", FUpGlyphCustom);
}

void TqelSpinButton::SetDownGlyph(TBitmap* value) {
    SetGlyph(FDownButtonPart, value, "qelSpinDown", FDownGlyphCustom);
}

// A free notification is registered so Notification can clear the pointer when the control is
// destroyed. The old control's registration is removed first.
void TqelSpinButton::SetFocusControl(TWinControl* value) {
    if (value == FFocusControl) return;
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = value;
    if (value) value->FreeNotification(this);
}

void TqelSpinButton::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FFocusControl) FFocusControl = nullptr;
}

// Widens width to at least 15 through the reference so callers apply it. The up part takes height
// / 2, and the down part starts one pixel higher so the two borders overlap. For 25 pixels the up
// part is 12 high and the down part runs from y = 11 with a height of 14.
void TqelSpinButton::PlaceArrows(int& width, int& height) {
    // Skipped during loading; Loaded repeats the layout once the stored size is known.
    if (!FUpButtonPart || IsLoading()) return;
    width = std::max(width, 15);
    FUpButtonPart->SetBounds(0, 0, width, height / 2);
    const int up = FUpButtonPart->GetHeight();
    FDownButtonPart->SetBounds(0, up - 1, width, height - up + 1);
}

void TqelSpinButton::SetBounds(int left, int top, int width, int height) {
    // Arrows are placed first so the inherited call receives the widened width.
    PlaceArrows(width, height);
    inherited::SetBounds(left, top, width, height);
}

void TqelSpinButton::Loaded() {
    inherited::Loaded();
    int w = GetWidth(), h = GetHeight();
    PlaceArrows(w, h);
    // Reapplies bounds only when PlaceArrows changed them, e.g. a stored width of 10 becomes 15.
    if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
}

void TqelSpinButton::SetActiveButton(TqelTimerSpeedButton* button) {
    // Only a tab-stop, focusable spin button tracks an active part. Without focus the frame is
    // added later by FocusChanged.
    if (!FTabStop || !CanFocus() || button == FActiveButtonPart) return;
    auto state = FActiveButtonPart->GetTimerButtonState();
    state.Exclude(tmbFocusFrame);
    FActiveButtonPart->SetTimerButtonState(state);
    FActiveButtonPart->Invalidate();
    FActiveButtonPart = button;
    if (Focused()) {
        state = button->GetTimerButtonState();
        state.Include(tmbFocusFrame);
        button->SetTimerButtonState(state);
        Invalidate();
    }
}

// Routes each part's click, including each auto-repeat click, to the matching event by identity of
// the sender.
void TqelSpinButton::BtnClick(TObject* sender) {
    if (sender == FUpButtonPart)
        FOnUpClick(this);
    else if (sender == FDownButtonPart)
        FOnDownClick(this);
}

void TqelSpinButton::BtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int, int) {
    if (button != mbLeft) return;
    SetActiveButton(static_cast<TqelTimerSpeedButton*>(sender));
    // Focus goes to the focus control when it can take it, and the return keeps the spin button
    // from taking focus itself. Otherwise a tab-stop spin button focuses itself.
    if (FFocusControl && FFocusControl->GetTabStop() && FFocusControl->CanFocus() &&
        !FFocusControl->Focused()) {
        FFocusControl->SetFocus();
        return;
    }
    if (FTabStop && !Focused() && CanFocus()) SetFocus();
}

void TqelSpinButton::KeyDown(uint16_t& key, TShiftState shift) {
    switch (key) {
    // Space clicks whichever part is active. The arrow keys make their part active first, then
    // click it.
    case VK_SPACE: FActiveButtonPart->Click(); break;
    case VK_UP:
        SetActiveButton(FUpButtonPart);
        FUpButtonPart->Click();
        break;
    case VK_DOWN:
        SetActiveButton(FDownButtonPart);
        FDownButtonPart->Click();
        break;
    default: break;
    }
    inherited::KeyDown(key, shift);
}

void TqelSpinButton::FocusChanged(bool focused) {
    auto state = FActiveButtonPart->GetTimerButtonState();
    if (focused)
        state.Include(tmbFocusFrame);
    else
        state.Exclude(tmbFocusFrame);
    FActiveButtonPart->SetTimerButtonState(state);
    FActiveButtonPart->Invalidate();
}

void TqelSpinButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // Asks the dialog manager to pass arrow keys through instead of using them to move focus.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_SETFOCUS:
        // The inherited handling runs first, then the frame is drawn or removed on the active
        // part.
        inherited::Dispatch(m);
        FocusChanged(true);
        return;
    case WM_KILLFOCUS:
        inherited::Dispatch(m);
        FocusChanged(false);
        return;
    case WM_SIZE: {
        inherited::Dispatch(m);
        // Re-lays the arrows after a resize. When PlaceArrows widens the control, SetBounds sends
        // another size message; on that one the sizes match, so it stops.
        if (IsLoading() || !FUpButtonPart) return;
        int w = GetWidth(), h = GetHeight();
        PlaceArrows(w, h);
        if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
        return;
    }
    default: inherited::Dispatch(m); return;
    }
}

// ---- TqelSpinEdit --------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSpinEdit, [](auto& c) {
    using S = TqelSpinEdit;
    Publish(c, {"Anchors"});
    c.Property("AutoSelect", &TCustomEdit::GetAutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    c.Property("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(true);
    Publish(c, {"Color", "Constraints", "Ctl3D", "DragCursor", "DragMode"});
    c.Property("EditorEnabled", &S::GetEditorEnabled, &S::SetEditorEnabled).Default(true);
    Publish(c, {"Enabled", "Font"});
    c.Property("Increment", &S::GetIncrement, &S::SetIncrement).Default(1);
    c.Property("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength).Default(0);
    // Both bounds are always written, zero included.
    c.Property("MaxValue", &S::GetMaxValue, &S::SetMaxValue);
    c.Property("MinValue", &S::GetMinValue, &S::SetMinValue);
    Publish(c, {"ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Property("Value", &S::GetValue, &S::SetValue).Default(0);
    Publish(c, {"Visible"});
    c.Event("OnChange", &TCustomEdit::GetOnChange, &TCustomEdit::SetOnChange);
    Publish(c,
            {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
             "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
})

TqelSpinEdit::TqelSpinEdit(TComponent* owner) : TCustomEdit(owner) {
    FControlStyle.Exclude(csSetCaption);
    // The edit owns and parents the spin button and is its focus control, so clicking an arrow
    // focuses the edit rather than the button.
    FSpinButton = new TqelSpinButton(this);
    FSpinButton->SetWidth(15);
    FSpinButton->SetHeight(17);
    FSpinButton->SetVisible(true);
    FSpinButton->SetParent(this);
    FSpinButton->SetFocusControl(this);
    FSpinButton->SetOnUpClick(TNotifyEvent(this, &TqelSpinEdit::UpClick));
    FSpinButton->SetOnDownClick(TNotifyEvent(this, &TqelSpinEdit::DownClick));
    SetText("0");
    FIncrement = 1;
    FEditorEnabled = true;
}

TqelSpinEdit::~TqelSpinEdit() {
    // The owned spin button goes with the inherited destruction; nothing may reach it through here.
    FSpinButton = nullptr;
}

int TqelSpinEdit::GetValue() const {
    int v = 0;
    // Text that does not parse as a decimal integer, including empty text, reads as FMinValue.
    // With MinValue 5, "abc" reads as 5.
    return ParseDecimal(GetText(), v) ? v : FMinValue;
}

void TqelSpinEdit::SetValue(int value) {
    SetText(std::to_string(ClampValue(value)));
}

int TqelSpinEdit::ClampValue(int value) const {
    // Equal bounds, such as the initial 0 and 0, turn clamping off. With bounds 0..10, 12 becomes
    // 10 and -3 becomes 0.
    if (FMinValue == FMaxValue) return value;
    if (value < FMinValue) return FMinValue;
    if (value > FMaxValue) return FMaxValue;
    return value;
}

bool TqelSpinEdit::AcceptsKey(char key) {
    const auto k = static_cast<unsigned char>(key);
    // Line feed is refused as carriage return is: the window is multi-line underneath, and a line
    // break would turn the number into text that no longer reads as one.
    bool accepted = key == '+' || key == '-' || (key >= '0' && key <= '9') ||
                    key == FormatSettings().DecimalSeparator || (k < 32 && k != 13 && k != 10);
    // With the editor disabled, printable keys and backspace (8) are refused. Other control
    // characters, such as Ctrl+C (3), still pass.
    if (!FEditorEnabled && accepted && (k >= 32 || k == 8)) accepted = false;
    return accepted;
}

void TqelSpinEdit::Step(int direction) {
    if (GetReadOnly()) {
        // Read-only edits beep instead of stepping, whether the step came from the arrows or from
        // the keys.
        MessageBeep(0);
        return;
    }
    // Worked out wide and saturated: at the integer limits (no bounds) a step stays at the limit.
    const int64_t next = static_cast<int64_t>(GetValue()) + static_cast<int64_t>(direction) * FIncrement;
    const int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // At 2147483647 with increment 1, next is 2147483648 and is clamped back to the int maximum.
    // SetValue then applies MinValue and MaxValue.
    SetValue(static_cast<int>(std::clamp(next, lo, hi)));
}

void TqelSpinEdit::StepUp() {
    Step(1);
}

void TqelSpinEdit::StepDown() {
    Step(-1);
}

void TqelSpinEdit::UpClick(TObject*) {
    StepUp();
}

void TqelSpinEdit::DownClick(TObject*) {
    StepDown();
}

void TqelSpinEdit::KeyDown(uint16_t& key, TShiftState shift) {
    if (key == VK_UP)
        StepUp();
    else if (key == VK_DOWN)
        StepDown();
    else if (key == VK_DELETE && !shift.Contains(ssShift) && !FEditorEnabled)
        key = 0; // deleting is typing too; Shift+Del is a cut, refused below
    // Up and Down still reach the inherited handler after stepping. Only a refused Delete is
    // dropped.
    if (key) inherited::KeyDown(key, shift);
}

void TqelSpinEdit::KeyPress(char& key) {
    if (!AcceptsKey(key)) {
        // Zeroing the key keeps the inherited handler from inserting it.
        key = 0;
        MessageBeep(0);
        return;
    }
    inherited::KeyPress(key);
}

void TqelSpinEdit::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    // The edit control honours EM_SETRECTNP only when multi-line. Clipping children keeps the
    // edit's painting off the embedded spin button.
    params.Style |= static_cast<DWORD>(ES_MULTILINE) | static_cast<DWORD>(WS_CLIPCHILDREN);
}

void TqelSpinEdit::CreateWnd() {
    inherited::CreateWnd();
    // The formatting rectangle needs a window handle, so it is set only once the window exists.
    SetEditRect();
}

int TqelSpinEdit::BorderInset() const {
    // Border width on each side: 2 for a 3D single border, 1 for a flat one, 0 for none.
    return FBorderStyle == bsSingle ? (FCtl3D ? 2 : 1) : 0;
}

void TqelSpinEdit::SetEditRect() {
    if (!HandleAllocated() || !FSpinButton) return;
    // In the coordinates inside the border: from the left edge to two pixels before the arrows.
    const int inset = BorderInset();
    const int cw = GetClientWidth() - 2 * inset, ch = GetClientHeight() - 2 * inset;
    // With a client area of 100 x 21, inset 2 and a 15-pixel button, cw = 96 and ch = 17. The
    // rectangle becomes (0,0,79,18), then (2,2,81,20) after the offset.
    TRect r(0, 0, cw - FSpinButton->GetWidth() - 2, ch + 1);
    r = OffsetRect(r, inset, inset);
    // On a control narrower than the button, Right would fall below Left; it is held at Left
    // instead.
    r.Right = std::max(r.Right, r.Left);
    // EM_SETRECTNP sets the text area without redrawing the control, so typed text stops short of
    // the arrows.
    SendMessage(GetHandle(), EM_SETRECTNP, 0, reinterpret_cast<intptr_t>(&r));
}

int TqelSpinEdit::MinHeight() {
    HDC dc = GetDC(nullptr);
    const int s = TextHeightOf(dc, nullptr);
    const int f = TextHeightOf(dc, static_cast<HFONT>(FFont->GetHandle()));
    ReleaseDC(nullptr, dc);
    // The screen DC with no font gives the system font height s. With a border of 1 and f = s =
    // 16, the result is 4 + 16 + 4 + 2 = 26.
    return 4 * GetSystemMetrics(SM_CYBORDER) + f + std::min(f, s) / 4 + 2;
}

bool TqelSpinEdit::CanAutoSize(int& newWidth, int& newHeight) {
    if (!inherited::CanAutoSize(newWidth, newHeight)) return false;
    // Never below the minimum height, which the size handling would restore at once.
    newHeight = std::max(newHeight, MinHeight());
    return true;
}

void TqelSpinEdit::PlaceButton() {
    if (!FSpinButton) return;
    const int inset = BorderInset();
    const int w = GetWidth(), h = GetHeight(), bw = FSpinButton->GetWidth();
    // The rule is in the coordinates inside the border, which this edit paints within its client area.
    if (NewStyleControls && FCtl3D)
        FSpinButton->SetBounds(inset + w - bw - 5, inset, bw, h - 5);
    else
        FSpinButton->SetBounds(inset + w - bw - 2 * inset, inset + 1, bw, h - 3);
    // The button's position decides where the text must stop, so the edit rectangle follows it.
    SetEditRect();
}

void TqelSpinEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_SIZE: {
        inherited::Dispatch(m);
        if (!FSpinButton) return;
        const int minHeight = MinHeight();
        if (GetHeight() < minHeight)
            SetBounds(GetLeft(), GetTop(), GetWidth(), minHeight);
        else
            PlaceButton();
        return;
    }
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
        // Every cut and paste (keys, menus, code) arrives here; a disabled editor ignores them.
        if (!FEditorEnabled || GetReadOnly()) return;
        inherited::Dispatch(m);
        return;
    case WM_CHAR:
        // Ctrl+Z undoes without a message of its own: refused with the other edits.
        if (!FEditorEnabled && m.WParam == 26) return;
        inherited::Dispatch(m);
        return;
    case CM_ENTER:
        // Selects all text on entry, except when entered by a left click, so the click can place
        // the caret.
        if (GetAutoSelect() && !FControlState.Contains(csLButtonDown)) SelectAll();
        inherited::Dispatch(m);
        return;
    case CM_EXIT:
        inherited::Dispatch(m);
        // Leaving the edit rewrites the text when the typed number is outside MinValue..MaxValue,
        // e.g. 50 becomes 10 with bounds 0..10.
        if (ClampValue(GetValue()) != GetValue()) SetValue(GetValue());
        return;
    default: inherited::Dispatch(m); return;
    }
}

} // namespace qel
