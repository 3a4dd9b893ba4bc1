// The edit with a button inside: geometry, painting, press tracking, keys and focus.
#include "text/button_edit.h"

#include <algorithm>

#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/core/utf8.h"
#include "platform/graphics/font.h"
#include "platform/windows/ctlmessages.h"

namespace qel {

// The base class is registered with no published properties of its own; the published ones go on
// TqelButtonEdit below.
QEL_IMPLEMENT_CLASS(TqelCustomButtonEdit)
QEL_IMPLEMENT_CLASS(TqelButtonEdit, [](auto& c) {
    // AutoClick's default is the empty set, so no automatic click happens until one is chosen.
    c.Property("AutoClick", &TqelCustomButtonEdit::GetAutoClick, &TqelCustomButtonEdit::SetAutoClick)
        .Default(TqelAutoClicks{});
    PublishButtonEditButton(c);
    c.Event("OnButtonClick", &TqelCustomButtonEdit::GetOnButtonClick,
            &TqelCustomButtonEdit::SetOnButtonClick);
})

TqelCustomButtonEdit::TqelCustomButtonEdit(TComponent* owner) : TEdit(owner) {
    // The strip is as wide as a vertical scroll bar and at least one pixel wide. With a 17-pixel
    // scroll bar the button is 17 pixels wide.
    FButtonWidth = std::max(GetSystemMetrics(SM_CXVSCROLL), 1);
}

void TqelCustomButtonEdit::SetButtonVisible(bool v) {
    if (FButtonVisible == v) return;
    FButtonVisible = v;
    // Hiding the button ends any press in progress, so the mouse capture is released and the
    // pending click is dropped.
    if (!v) StopTracking();
    // The formatting rectangle and the painting change together: rebuild the window.
    if (HandleAllocated()) {
        // A null rectangle restores the edit's default formatting rectangle. CreateWnd then
        // narrows it again if the button is visible.
        Perform(EM_SETRECTNP, 0, 0);
        RecreateWnd();
    }
}

void TqelCustomButtonEdit::SetButtonDisabled(bool v) {
    if (FButtonDisabled == v) return;
    FButtonDisabled = v;
    // Disabling ends a press in progress, so the release fires no click. The invalidation repaints
    // the dots grey.
    if (v) StopTracking();
    Invalidate();
}

void TqelCustomButtonEdit::CreateParams(TCreateParams& params) {
    TEdit::CreateParams(params);
    // Edit controls only honour EM_SETRECT with the multiline style. Dispatch keeps line breaks
    // out, so the edit still holds one line.
    params.Style |= ES_MULTILINE;
}

void TqelCustomButtonEdit::CreateWnd() {
    TEdit::CreateWnd();
    // The formatting rectangle belongs to the window, so each new window has to be narrowed again.
    UpdateEditRect();
}

void TqelCustomButtonEdit::Resize() {
    TEdit::Resize();
    // A resize gives the edit a new default rectangle, so the narrowing is repeated.
    UpdateEditRect();
}

TRect TqelCustomButtonEdit::InnerRect() const {
    TRect r = GetClientRect();
    // The border is 2 pixels with the 3-D look, 1 for a flat single border and 0 without one. A
    // 100x21 client with a 3-D border gives the inner area (2,2,98,19).
    int border = GetBorderStyle() == bsSingle ? (GetCtl3D() ? 2 : 1) : 0;
    return InflateRect(r, -border, -border);
}

TRect TqelCustomButtonEdit::ButtonRect() const {
    if (!FButtonVisible) return {};
    TRect in = InnerRect();
    // The left edge is clamped to the inner left so the strip is never inverted. With inner
    // (2,2,98,19) and width 17 the strip is (81,2,98,19).
    return {std::max(in.Right - FButtonWidth, in.Left), in.Top, in.Right, in.Bottom};
}

void TqelCustomButtonEdit::AdjustEditRect(TRect& rect) {
    rect.Right -= FButtonWidth;
    // The left edge moves out by 1 pixel with the 3-D look and by 2 without it, because 1-2 is -1
    // and 1-3 is -2.
    if (GetBorderStyle() == bsSingle) rect.Left += 1 - (GetCtl3D() ? 2 : 3);
    // The border is drawn inside the client area here: the text never covers it.
    TRect in = InnerRect();
    rect.Left = std::max(rect.Left, in.Left);
    // The right edge never passes the left, so a control narrower than the button gets an empty
    // rectangle instead of an inverted one.
    rect.Right = std::max(rect.Right, rect.Left);
}

void TqelCustomButtonEdit::UpdateEditRect() {
    if (!HandleAllocated()) return;
    // Start from the default rectangle each time, so that repeated resizes do not narrow it again.
    Perform(EM_SETRECTNP, 0, 0);
    // A hidden button leaves the default rectangle as it is.
    if (!FButtonVisible) return;
    TRect r;
    Perform(EM_GETRECT, 0, reinterpret_cast<intptr_t>(&r));
    AdjustEditRect(r);
    // The NP variant sets the rectangle without repainting the edit.
    Perform(EM_SETRECTNP, 0, reinterpret_cast<intptr_t>(&r));
}

void TqelCustomButtonEdit::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    if (FButtonVisible) {
        TRect in = InnerRect();
        TRect b = ButtonRect();
        UINT state = DFCS_BUTTONPUSH;
        // A pressed button is drawn pushed and flat.
        if (FPressed) state |= DFCS_PUSHED | DFCS_FLAT;
        TRect fr = b;
        DrawFrameControl(dc, &fr, DFC_BUTTON, state);
        // Three square dots, measured in the area inside the border.
        int cw = in.Width(), ch = in.Height();
        // The dot size is 1 up to width 7 and width/8 above that. The strip's centre is moved one
        // pixel left when raised, and the dots drop one pixel when pressed. For an inner area of
        // 96x17 and width 17, unpressed: d=2, x=96-17+8-1=86, y=17-4-2=11. The dots are 2x2 at x
        // 84, 88 and 92 and y 13, after the inner offset.
        int d = FButtonWidth <= 7 ? 1 : FButtonWidth / 8;
        int x = cw - FButtonWidth + FButtonWidth / 2 - (FPressed ? 0 : 1);
        int y = ch - ch / 4 - 2 + (FPressed ? 1 : 0);
        bool grey = !IsEnabledChain() || FButtonDisabled;
        auto brush = static_cast<HBRUSH>(GetStockObject(grey ? GRAY_BRUSH : BLACK_BRUSH));
        for (int dx : {x - 2 * d, x, x + 2 * d}) {
            TRect dot{in.Left + dx, in.Top + y, in.Left + dx + d, in.Top + y + d};
            FillRect(dc, &dot, brush);
        }
        // Excluding the strip keeps PaintContent and the edit's own painting off the button.
        ExcludeClipRect(dc, b.Left, b.Top, b.Right, b.Bottom);
    }
    PaintContent();
    TEdit::Paint();
}

void TqelCustomButtonEdit::SetPressed(bool v) {
    if (FPressed == v) return;
    FPressed = v;
    if (HandleAllocated()) {
        TRect b = ButtonRect();
        // Only the strip is invalidated, without erasing.
        InvalidateRect(GetHandle(), &b, false);
    }
}

void TqelCustomButtonEdit::StopTracking() {
    if (!FTracking) return;
    FTracking = false;
    SetPressed(false);
    // Capture is released only while this window still holds it.
    if (HandleAllocated() && GetCapture() == GetHandle()) ReleaseCapture();
}

void TqelCustomButtonEdit::ButtonClick() {
    if (FOnButtonClick) FOnButtonClick(this);
}

void TqelCustomButtonEdit::DoEnter() {
    // The caret and auto-selection are set up later, when the posted message comes back.
    // FJustEntered covers the gap between entering and that message, so a button press in that gap
    // can tell that entering has already fired the click.
    if (HandleAllocated()) PostMessage(GetHandle(), QEL_BUTTONEDIT_ENTERED, 0, 0);
    FJustEntered = true;
    TEdit::DoEnter();
    // The entering click fires after the base enter handling.
    if (FAutoClick.Contains(qclOnEnter)) ButtonClick();
}

void TqelCustomButtonEdit::DoExit() {
    // This destroys the thin caret made in the entered handler.
    if (FCaretCreated) {
        DestroyCaret();
        FCaretCreated = false;
    }
    if (FAutoClick.Contains(qclOnExit)) ButtonClick();
    TEdit::DoExit();
}

void TqelCustomButtonEdit::Dispatch(TMessage& m) {
    // The hit test uses client coordinates taken from the message. It is always false while the
    // button is hidden.
    auto inStrip = [&](intptr_t lp) { return FButtonVisible && PtInRect(ButtonRect(), LParamToPoint(lp)); };
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        if (inStrip(m.LParam) && IsEnabledChain() && !FButtonDisabled) {
            // A press on the button focuses the edit but does not place the caret or start a selection.
            if (!Focused() && CanFocus()) SetFocus();
            // Entering has just fired the click (qclOnEnter): the release must not fire it again.
            FSuppressClick = FJustEntered && FAutoClick.Contains(qclOnEnter);
            if (!HandleAllocated()) return;
            // Capture sends moves and the release here even when the pointer leaves the control.
            SetCapture(GetHandle());
            FTracking = true;
            SetPressed(true);
            return;
        }
        break;
    case WM_LBUTTONDBLCLK:
        // A double-click on the strip is swallowed, so it does not select a word.
        if (inStrip(m.LParam)) return;
        break;
    case WM_MOUSEMOVE:
        if (FTracking) {
            // The pressed look follows the pointer. Releasing off the strip clears FPressed, so no
            // click fires.
            SetPressed(inStrip(m.LParam));
            return;
        }
        break;
    case WM_LBUTTONUP: {
        // Both states are read before StopTracking clears them. A click needs a tracked press
        // released over the strip, unless the entering click has already fired for it. The
        // suppression is cleared only after a tracked release, so it covers exactly one press.
        bool wasPressed = FPressed;
        bool tracked = FTracking;
        StopTracking();
        TEdit::Dispatch(m);
        if (tracked && wasPressed && !FSuppressClick) ButtonClick();
        if (tracked) FSuppressClick = false;
        return;
    }
    case WM_CANCELMODE:
    // Cancel mode ends the press without a click.
    case CM_CANCELMODE: StopTracking(); break;
    case WM_CAPTURECHANGED:
        // The lParam is the window that gains the capture. When that is another window, tracking
        // ends without ReleaseCapture.
        if (FTracking && reinterpret_cast<HWND>(m.LParam) != GetHandle()) {
            FTracking = false;
            SetPressed(false);
        }
        break;
    case WM_SETCURSOR:
        if (FButtonVisible && reinterpret_cast<HWND>(m.WParam) == GetHandle()) {
            TPoint p;
            GetCursorPos(&p);
            if (PtInRect(ButtonRect(), ScreenToClient(p))) {
                ::qel::SetCursor(LoadCursor(nullptr, IDC_ARROW));
                // A result of 1 keeps the arrow over the strip instead of the edit's I-beam.
                m.Result = 1;
                return;
            }
        }
        break;
    case WM_CHAR:
        // Line breaks never enter the edit (Enter is 13, Ctrl+Enter 10).
        if (m.WParam == 13 || m.WParam == 10) {
            // Only plain Enter fires the qclEnterKey click. Both keys are swallowed.
            if (m.WParam == 13 && FAutoClick.Contains(qclEnterKey)) ButtonClick();
            return;
        }
        break;
    case WM_PASTE:
        // A read-only edit ignores pastes entirely.
        if (GetReadOnly()) return;
        if (ClipboardHasText()) {
            // Pasted line breaks become spaces: one line stays one line.
            std::string text = GetClipboardText(), flat;
            flat.reserve(text.size());
            for (size_t i = 0; i < text.size(); ++i) {
                // A CR before an LF is skipped, so the pair becomes one space. "a\r\nb\nc" pastes
                // as "a b c".
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
                flat += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
            }
            InsertText(Utf8ToCodePoints(flat));
        }
        // Returning here means the edit's default paste never runs.
        return;
    case WM_CUT:
        // A read-only edit refuses cuts; otherwise the edit handles them.
        if (GetReadOnly()) return;
        break;
    case QEL_BUTTONEDIT_ENTERED:
        // The just-entered window ends here, even if focus has already moved on.
        FJustEntered = false;
        if (!Focused()) return;
        // Fonts smaller than 10 get a one-pixel caret as tall as the formatting rectangle.
        if (GetFont()->GetSize() < 10 && HandleAllocated()) {
            // A thin caret as high as the formatting rectangle.
            CreateCaret(GetHandle(), nullptr, 1, FormatRect().Height());
            FCaretCreated = true;
            UpdateCaret();
            ShowCaret(GetHandle());
        }
        // Text is not auto-selected while a button press is tracked, a mouse selection is running,
        // or the left button is down (GetKeyState is negative while it is down).
        if (GetAutoSelect() && !FTracking && !FMouseSelecting && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
        return;
    default: break;
    }
    TEdit::Dispatch(m);
}

} // namespace qel
