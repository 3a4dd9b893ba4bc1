// Window handles, message dispatch, painting and mouse routing of the control hierarchy.
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/controls/actions.h"
#include "platform/controls/controls.h"
#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "platform/graphics/graphics.h"
#include "platform/windows/ctlmessages.h"

namespace qel {

// Registers the properties reachable by name on TControl, each as a getter/setter pair. Cursor,
// HelpType and HelpContext also declare a default value. Hint and HelpContext name a method that
// decides whether the value is stored.
QEL_IMPLEMENT_CLASS(TControl, [](auto& c) {
    c.Property("Left", &TControl::GetLeft, &TControl::SetLeft);
    c.Property("Top", &TControl::GetTop, &TControl::SetTop);
    c.Property("Width", &TControl::GetWidth, &TControl::SetWidth);
    c.Property("Height", &TControl::GetHeight, &TControl::SetHeight);
    c.Property("Cursor", &TControl::GetCursor, &TControl::SetCursor).Default(0);
    c.Property("Hint", &TControl::GetHint, &TControl::SetHint).Stored(&TControl::IsHintStored);
    c.Property("HelpType", &TControl::GetHelpType, &TControl::SetHelpType).Default(htContext);
    c.Property("HelpKeyword", &TControl::GetHelpKeyword, &TControl::SetHelpKeyword);
    c.Property("HelpContext", &TControl::GetHelpContext, &TControl::SetHelpContext)
        .Default(0)
        .Stored(&TControl::IsHelpContextStored);
})
QEL_IMPLEMENT_CLASS(TWinControl)

namespace {

// Maps each live window handle to the control that owns it. It is a function-local static, so it
// exists before the first control registers. Entries are added when a handle is bound and erased
// in DestroyWindowHandle or on WM_NCDESTROY.
std::unordered_map<HWND, TWinControl*>& HandleMap() {
    static std::unordered_map<HWND, TWinControl*> map;
    return map;
}
// Non-null only while CreateWindowEx runs in CreateWindowHandle. Messages sent during creation
// reach ControlWndProc before the handle is in the map, and this tells it which control they
// belong to.
TWinControl* GCreationControl = nullptr;
// The control the library considers to hold the mouse capture. For a graphic control the OS
// capture sits on its parent's window, so this records which child the captured messages are meant
// for.
TControl* GCaptureControl = nullptr;
// Base window class name, used when CreateParams leaves WinClassName empty.
const char* const ControlClassName = "QELControl";

// Declared ahead because EnsureWindowClass registers it as the class's window procedure.
LRESULT ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The class style every control window gets unless its CreateParams changes it: double clicks, and a
// whole repaint when the width or height changes (a bevel drawn at the old edge would otherwise stay
// inside the grown face).
constexpr UINT DefaultClassStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;

// The class style belongs to the window class, so each distinct style a control asks for gets a class
// of its own: `base` for the default style, `base` plus the style in hex otherwise. Checked every
// time: a reset of the desktop unregisters every class.
std::string EnsureWindowClass(const std::string& base, UINT style) {
    // Example: a style of CS_DBLCLKS alone (0x8) differs from the default, so the name becomes
    // "QELControl.8".
    std::string name = base.empty() ? std::string(ControlClassName) : base;
    if (style != DefaultClassStyle) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%X", style);
        name += suffix;
    }
    WNDCLASS existing{};
    // A class already registered under this name is reused; only a missing one is registered.
    if (GetClassInfo(nullptr, name.c_str(), &existing)) return name;
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = &ControlWndProc;
    wc.lpszClassName = name.c_str();
    RegisterClass(&wc);
    return name;
}

// Every control window is created with this procedure. It finds the owning control and runs its
// window proc on a TMessage, then returns the message's Result to the OS.
LRESULT ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& map = HandleMap();
    auto it = map.find(wnd);
    TWinControl* control = nullptr;
    if (it != map.end())
        control = it->second;
    else if (GCreationControl) {
        control = GCreationControl;
        map[wnd] = control;
        control->AttachCreatingHandle(wnd);
    }
    // Windows with no control and no pending creation get the OS default handling.
    if (!control) return DefWindowProc(wnd, msg, wParam, lParam);
    // Result starts at 0, so a handler that sets nothing makes the OS see 0.
    TMessage m{msg, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam), 0};
    TMessageHandlerScope scope;
    // Exceptions from the control are handed to the application's handler, so none leaves the
    // window procedure. The message then returns whatever Result held when the exception was
    // thrown.
    try {
        control->GetWindowProc()(m);
    } catch (...) {
        if (Application) Application->HandleException(control);
    }
    return static_cast<LRESULT>(m.Result);
}

// Converts the MK_ flags carried in a mouse message's wParam. Alt has no MK_ flag, so it is read
// from the live key state, where a negative value means the key is down.
TShiftState KeysToShift(uintptr_t keys) {
    TShiftState s;
    if (keys & MK_SHIFT) s += ssShift;
    if (keys & MK_CONTROL) s += ssCtrl;
    if (keys & MK_LBUTTON) s += ssLeft;
    if (keys & MK_RBUTTON) s += ssRight;
    if (keys & MK_MBUTTON) s += ssMiddle;
    if (GetKeyState(VK_MENU) < 0) s += ssAlt;
    return s;
}

} // namespace

// For key messages, Shift and Ctrl come from the live key state and Alt from the AltKeyData bit of
// the message's lParam.
TShiftState KeyDataToShiftState(intptr_t keyData) {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s += ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s += ssCtrl;
    if (keyData & AltKeyData) s += ssAlt;
    return s;
}

// Reads all three modifiers from the live key state, for code that has no key message at hand.
TShiftState KeyboardStateToShiftState() {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s += ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s += ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s += ssAlt;
    return s;
}

// ---- TControl: messages -------------------------------------------------------------------------------

bool TControl::IsMouseMessage(uint32_t msg) {
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
}

void TControl::HandleMouseMessage(TMessage& m) {
    // Keeps the last mouse position in this control's client coordinates.
    FMousePos = {LParamX(m.LParam), LParamY(m.LParam)};
}

// Checks the recorded capture control against the OS capture. For a windowed control the capture
// must be on its own window, for a graphic control on its parent's. If another window took the
// capture, the record is stale and is cleared, and the answer falls back to the control owning the
// capturing window. If that window belongs to no control, the answer is null.
TControl* GetCaptureControl() {
    if (GCaptureControl) {
        HWND cap = GetCapture();
        auto* w = dynamic_cast<TWinControl*>(GCaptureControl);
        HWND expect = nullptr;
        if (w)
            expect = w->HandleAllocated() ? w->Handle() : nullptr;
        else if (GCaptureControl->GetParent() && GCaptureControl->GetParent()->HandleAllocated())
            expect = GCaptureControl->GetParent()->Handle();
        if (cap && cap == expect) return GCaptureControl;
        GCaptureControl = nullptr;
    }
    return TWinControl::FindControl(GetCapture());
}

void SetCaptureControl(TControl* control) {
    // The capture control is forgotten before the release, so that a deliberate release (the end of a
    // click) does not reach it as a cancelled capture.
    GCaptureControl = nullptr;
    ReleaseCapture();
    // Passing null only releases the capture.
    if (!control) return;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        SetCapture(w->Handle());
        GCaptureControl = control;
        return;
    }
    // A graphic control without a parent cannot get the capture, so nothing is recorded for it.
    if (control->GetParent()) {
        SetCapture(control->GetParent()->Handle());
        GCaptureControl = control;
    }
}

bool TControl::GetMouseCapture() const {
    return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool v) {
    // Asking for the state the control already has does nothing, so a second release cannot take
    // capture from another control.
    if (GetMouseCapture() == v) return;
    SetCaptureControl(v ? this : nullptr);
}

// Runs when a control goes away. If it held the capture, the record is cleared and the capture
// released, so no dangling pointer remains in GCaptureControl. The application is then told the
// control is gone.
void ControlDetachGlobal(TControl* c) {
    if (GCaptureControl == c) {
        GCaptureControl = nullptr;
        ReleaseCapture();
    }
    TApplication::ControlDestroyed(c);
}

// Default message handling for every control. Windowed controls first route through
// TWinControl::Dispatch, which falls back here.
void TControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        TMouseButton b = (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK)   ? mbLeft
                         : (m.Msg == WM_RBUTTONDOWN || m.Msg == WM_RBUTTONDBLCLK) ? mbRight
                                                                                  : mbMiddle;
        bool dbl = m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK;
        TShiftState shift = KeysToShift(m.WParam);
        if (dbl) shift += ssDouble;
        if (b == mbLeft) {
            // Capturing on press means the release still reaches this control when the pointer has
            // moved outside it.
            if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
            // csClicked marks a press that may become a click when the button is released.
            if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
            FControlState.Include(csLButtonDown);
            // The drag starts only on a single press of an enabled control. A double click still
            // goes through the click path.
            if (FDragMode == dmAutomatic && !dbl && IsEnabledChain()) {
                // Automatic dragging: the press starts a pending drag instead of a click.
                FControlState.Exclude(csClicked);
                FControlState.Exclude(csLButtonDown);
                BeginDrag(false);
                return;
            }
            // DblClick fires before MouseDown for the second press of a double click.
            if (dbl && FControlStyle.Contains(csDoubleClicks)) DblClick();
        }
        MouseDown(b, shift, LParamX(m.LParam), LParamY(m.LParam));
        DefaultHandler(m);
        return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        TMouseButton b = m.Msg == WM_LBUTTONUP ? mbLeft : m.Msg == WM_RBUTTONUP ? mbRight : mbMiddle;
        int x = LParamX(m.LParam), y = LParamY(m.LParam);
        if (b == mbLeft) {
            // A release during a drag drops onto the target, and no MouseUp or Click follows.
            if (Dragging()) {
                EndDrag(true);
                SetMouseCapture(false);
                FControlState.Exclude(csClicked);
                return;
            }
            // The capture is released before MouseUp, so MouseUp handlers already see the capture
            // freed.
            SetMouseCapture(false);
            FControlState.Exclude(csLButtonDown);
            bool clicked = FControlState.Contains(csClicked);
            FControlState.Exclude(csClicked);
            MouseUp(b, KeysToShift(m.WParam), x, y);
            // Click needs both a press that began on this control and a release inside the client
            // area. Example: press, move to (-5, 3), release: MouseUp fires but Click does not.
            if (clicked && GetClientRect().Contains({x, y})) Click();
        } else {
            MouseUp(b, KeysToShift(m.WParam), x, y);
            if (b == mbRight) {
                // The control asks for its context menu itself: the default handling would ask again.
                TPoint scr = ClientToScreen({x, y});
                Perform(WM_CONTEXTMENU, 0, PointToLParam(scr.X, scr.Y));
                return;
            }
        }
        DefaultHandler(m);
        return;
    }
    case WM_MOUSEMOVE:
        MouseMove(KeysToShift(m.WParam), LParamX(m.LParam), LParamY(m.LParam));
        DefaultHandler(m);
        return;
    case WM_CONTEXTMENU: {
        // lParam holds screen coordinates; -1 means the request came from the keyboard.
        TPoint p{LParamX(m.LParam), LParamY(m.LParam)};
        // From the keyboard (-1): the menu opens at the control's top-left corner.
        if (m.LParam == -1) p = ClientToScreen({0, 0});
        bool handled = false;
        DoContextPopup(ScreenToClient(p), handled);
        // Result is 1 when a handler took the event or this control has its own pop-up menu.
        // Otherwise the request bubbles to the parent, and the parent's result becomes this one's.
        m.Result = handled || FPopupMenu ? 1 : 0;
        if (!handled && FPopupMenu) PopupMenuAt(FPopupMenu, this, p);
        if (!handled && !FPopupMenu && FParent) m.Result = FParent->Perform(WM_CONTEXTMENU, 0, m.LParam);
        return;
    }
    case WM_CANCELMODE:
    case CM_CANCELMODE:
        // Cancel mode drops the capture and any half-finished click. A drag is ended without
        // dropping.
        if (GetMouseCapture()) SetMouseCapture(false);
        FControlState.Exclude(csClicked);
        FControlState.Exclude(csLButtonDown);
        if (Dragging()) EndDrag(false);
        return;
    case CM_MOUSEENTER:
        FMouseInControl = true;
        DoMouseEnter();
        return;
    case CM_MOUSELEAVE:
        FMouseInControl = false;
        DoMouseLeave();
        return;
    // Graphic controls treat every point inside their bounds as client area.
    case CM_HITTEST: m.Result = HTCLIENT; return;
    case CM_DRAG: ControlDragMessage(this, m); return;
    case CM_PARENTFONTCHANGED:
        if (FParentFont && FParent) {
            // FFontChanging keeps FontChanged from treating this copy as a user edit, which would
            // clear FParentFont.
            FFontChanging = true;
            FFont->Assign(FParent->GetFont());
            FFontChanging = false;
            Perform(CM_FONTCHANGED);
        }
        return;
    case CM_PARENTCOLORCHANGED:
        if (FParentColor && FParent) {
            FColor = FParent->GetColor();
            Perform(CM_COLORCHANGED);
        }
        return;
    case CM_PARENTSHOWHINTCHANGED:
        if (FParentShowHint && FParent) FShowHint = FParent->GetShowHint();
        return;
    case CM_FONTCHANGED:
    case CM_COLORCHANGED:
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED: Invalidate(); return;
    case CM_VISIBLECHANGED:
        // isVisible is passed as true so the area is repainted even when the control was just
        // hidden. The background is erased unless the control is now visible and opaque.
        if (FParent) InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque));
        return;
    case WM_PAINT:
    // A plain TControl draws nothing and erases nothing. Painting comes from subclasses such as
    // TGraphicControl.
    case WM_ERASEBKGND: return;
    default: DefaultHandler(m); return;
    }
}

// Takes no action on any message: m.Result keeps the value it already has.
void ControlDefaultHandler(TControl* c, TMessage& m) {
    (void)c;
    (void)m;
}

void TControl::FontChanged(TObject*) {
    // Font changes made by the library itself are flagged with FFontChanging and skipped. Any
    // other change detaches the control from its parent's font.
    if (FFontChanging) return;
    FParentFont = false;
    Perform(CM_FONTCHANGED);
}

void TControl::OnFontChange(TObject* sender) {
    FontChanged(sender);
}

void TControl::SetFont(TFont* v) {
    FFont->Assign(v);
}

void ControlFontCreate(TControl* c) {
    c->FFont = std::make_unique<TFont>();
    c->FFont->SetOnChange(TNotifyEvent(c, &TControl::OnFontChange));
}

// A control following its parent's font is left alone; it gets the parent's scaled font. The flag
// stops the rescale from clearing FParentFont.
void TControl::ScaleFont(int m, int d) {
    if (FParentFont) return;
    FFontChanging = true;
    // Scales the height by m/d, rounding to the nearest value, with 64-bit intermediates. Example:
    // height 11, m 120, d 96 gives (1320 + 48) / 96 = 14.
    FFont->SetHeight(
        static_cast<int>((static_cast<int64_t>(FFont->GetHeight()) * m + (m > 0 ? d / 2 : -d / 2)) / d));
    FFontChanging = false;
}

// A graphic control has no window, so its bounds are invalidated on the parent's window. The
// background is erased only when the control is not opaque.
void TControl::InvalidateControl(bool isVisible, bool isOpaque) {
    if (!FParent || !FParent->HandleAllocated()) return;
    // Nothing is invalidated when the control neither is nor was visible.
    if (!isVisible && !FVisible) return;
    TRect r = BoundsRect();
    InvalidateRect(FParent->Handle(), &r, !isOpaque);
}

void TControl::Invalidate() {
    InvalidateControl(FVisible, FControlStyle.Contains(csOpaque));
}

void TControl::Update() {
    // Without a window of its own, a graphic control flushes pending paints through its parent.
    if (FParent) FParent->Update();
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

TPoint CursorPosition() {
    TPoint p;
    GetCursorPos(&p);
    return p;
}

// ---- TWinControl: handles ---------------------------------------------------------------------------------

TWinControl* TWinControl::FindControl(HWND wnd) {
    // A null handle and any handle not bound to a control both give null.
    if (!wnd) return nullptr;
    auto& map = HandleMap();
    auto it = map.find(wnd);
    return it == map.end() ? nullptr : it->second;
}

// Climbs OS parents from the window under the point until one belongs to a control. It then picks
// the child at that point, or the windowed control itself if none is there.
TControl* TWinControl::FindDragTarget(TPoint screenPos, bool allowDisabled) {
    HWND wnd = WindowFromPoint(screenPos);
    TWinControl* w = FindControl(wnd);
    while (!w && wnd) {
        wnd = ::qel::GetParent(wnd);
        w = FindControl(wnd);
    }
    if (!w) return nullptr;
    TControl* c = w->ControlAtPos(w->ScreenToClient(screenPos), allowDisabled);
    return c ? c : w;
}

// Called from the window procedure during creation. Clearing GCreationControl here keeps windows
// created later inside the same CreateWindowEx call from binding to this control.
void TWinControl::AttachCreatingHandle(HWND wnd) {
    FHandle = wnd;
    GCreationControl = nullptr;
}

HWND TWinControl::GetHandle() {
    HandleNeeded();
    return FHandle;
}

void TWinControl::HandleNeeded() {
    if (FHandle) return;
    // The parent's handle must exist first, because CreateParams reads FParent->FHandle as the
    // window's parent.
    if (FParent) FParent->HandleNeeded();
    CreateHandle();
}

// Builds the defaults for a child window. Overrides may change them before CreateWnd adds
// WS_VISIBLE and creates the window.
void TWinControl::CreateParams(TCreateParams& params) {
    params = TCreateParams{};
    params.Caption = GetTextValue();
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    // Controls that hold children clip them out of their own painting.
    if (FControlStyle.Contains(csAcceptsControls)) params.Style |= WS_CLIPCHILDREN;
    if (!FEnabled) params.Style |= WS_DISABLED;
    if (FTabStop) params.Style |= WS_TABSTOP;
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    // A parent still without a handle leaves WndParent null here. CreateWnd then asks the parent
    // for its handle.
    if (FParent)
        params.WndParent = FParent->FHandle;
    else
        params.WndParent = FParentWindow;
    params.WindowClassStyle = DefaultClassStyle;
    params.WinClassName = ControlClassName;
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
    std::string className = EnsureWindowClass(params.WinClassName, params.WindowClassStyle);
    GCreationControl = this;
    // Messages sent during this call bind the window through GCreationControl in ControlWndProc.
    HWND wnd =
        CreateWindowEx(params.ExStyle, className.c_str(), params.Caption.c_str(), params.Style, params.X,
                       params.Y, params.Width, params.Height, params.WndParent, nullptr, nullptr, nullptr);
    GCreationControl = nullptr;
    if (!wnd) throw EOutOfResources("Error creating window for " + ClassName());
    // Normally the window procedure has already bound the handle. Binding happens here only if no
    // message arrived during creation.
    if (!FHandle) {
        FHandle = wnd;
        HandleMap()[wnd] = this;
    }
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    // A child window needs a parent window. Without a parent control there is none to supply,
    // which is an error.
    if ((params.Style & WS_CHILD) && !params.WndParent) {
        if (FParent)
            params.WndParent = FParent->Handle();
        else
            throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
    }
    // Only child controls get WS_VISIBLE at creation; a top-level window is shown through
    // CM_SHOWINGCHANGED.
    if (FParent && FVisible) params.Style |= WS_VISIBLE;
    CreateWindowHandle(params);
    // The real frame of the new window is recorded so windowless controls of the same style can be
    // sized from it.
    LearnInsets();
}

void TWinControl::CreateHandle() {
    if (FHandle) return;
    // csCreating covers the creation and is cleared again when creation throws.
    FControlState.Include(csCreating);
    try {
        CreateWnd();
    } catch (...) {
        FControlState.Exclude(csCreating);
        throw;
    }
    FControlState.Exclude(csCreating);
    // Visible children come up with their parent, in z-order; hidden ones get their window when
    // they are first shown or asked for their handle (a page frame's hidden pages stay windowless).
    for (TControl* c : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->GetVisible()) w->CreateHandle();
}

// The map entry is removed before the window is destroyed. Destruction messages therefore find no
// control and go to the OS default handling. IsWindow skips a window that is already gone.
void TWinControl::DestroyWindowHandle() {
    HWND wnd = FHandle;
    HandleMap().erase(wnd);
    FHandle = nullptr;
    if (IsWindow(wnd)) DestroyWindow(wnd);
}

void TWinControl::DestroyWnd() {
    // The text is read before the window goes away, so it is kept in FSavedText after the window
    // is destroyed.
    FSavedText = GetTextValue();
    DestroyWindowHandle();
}

// Children lose their windows first, while csDestroyingHandle is set on this control.
void TWinControl::DestroyHandle() {
    if (!FHandle) return;
    FControlState.Include(csDestroyingHandle);
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    DestroyWnd();
    FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::DestroyHandleTree() {
    // The capture is released first when this control or one of its descendants holds it.
    if (GCaptureControl && ContainsControl(GCaptureControl)) SetCaptureControl(nullptr);
    DestroyHandle();
}

// After destruction, UpdateControlState creates a new window only when the control is showing. A
// hidden control stays windowless until its handle is needed.
void TWinControl::RecreateWnd() {
    if (!FHandle) return;
    DestroyHandle();
    UpdateControlState();
}

void TWinControl::SetParentWindow(HWND v) {
    // Ignored for controls that have a parent control, and when the window is unchanged.
    if (FParent || v == FParentWindow) return;
    if (FHandle) DestroyHandle();
    FParentWindow = v;
    UpdateControlState();
}

// Visible and, going up, showing parents. A control without a parent is showing when it is hosted
// in a foreign window or the top-level check says so.
bool TWinControl::Showing() const {
    if (!FVisible) return false;
    if (FParent) return FParent->Showing();
    return FParentWindow != nullptr || TopLevelShowing();
}

void TWinControl::UpdateControlState() {
    UpdateShowing();
}

void TWinControl::UpdateShowing() {
    bool s = Showing();
    // The window must exist before ShowWindow. SW_SHOWNA shows it without activating it.
    if (s) HandleNeeded();
    if (FHandle && FParent) ShowWindow(FHandle, FVisible ? SW_SHOWNA : SW_HIDE);
    // Children are revisited only when this control's showing state flips, since theirs depends on
    // it.
    if (s != FShowing) {
        FShowing = s;
        Perform(CM_SHOWINGCHANGED);
        for (TControl* c : std::vector<TControl*>(FControls))
            if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
    }
}

// FSettingBounds stops the WM_WINDOWPOSCHANGED, WM_SIZE and WM_MOVE caused by SetWindowPos from
// reading the bounds back through UpdateBoundsFromWindow.
void TWinControl::BoundsChanged(bool sized) {
    if (!FHandle) return;
    FSettingBounds = true;
    SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    FSettingBounds = false;
    (void)sized;
}

void TWinControl::BeforeParentRemoval(TWinControl* parent) {
    // Capture held inside this subtree is released, and the window destroyed, before the control
    // leaves its parent.
    if (GCaptureControl && ContainsControl(GCaptureControl)) SetCaptureControl(nullptr);
    if (FHandle) DestroyHandle();
}

void TWinControl::UpdateWindowZOrder(bool topMost) {
    if (!FHandle) return;
    SetWindowPos(FHandle, topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {
// Frame insets the window manager gave windows of a style, learnt from real windows; used to size
// controls whose window does not exist yet.
std::unordered_map<uint64_t, TRect>& LearntInsets() {
    static std::unordered_map<uint64_t, TRect> map;
    return map;
}
// Keeps only the style bits that change the frame, so styles differing in other bits share an
// entry. Style bits go in the high 32 bits and extended bits in the low.
uint64_t StyleKey(DWORD style, DWORD exStyle) {
    const DWORD frameBits = WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_CHILD | WS_POPUP;
    const DWORD exBits =
        WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE;
    return (static_cast<uint64_t>(style & frameBits) << 32) | (exStyle & exBits);
}
// The platform's frame rules: border, dialog or sizing frame, caption, client edge.
TRect EstimateInsets(DWORD style, DWORD exStyle) {
    int x = 0, y = 0, top = 0;
    bool caption = (style & WS_CAPTION) == WS_CAPTION;
    if (style & WS_THICKFRAME) {
        x = GetSystemMetrics(SM_CXSIZEFRAME);
        y = GetSystemMetrics(SM_CYSIZEFRAME);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        x = GetSystemMetrics(SM_CXFIXEDFRAME);
        y = GetSystemMetrics(SM_CYFIXEDFRAME);
    } else if (style & WS_BORDER) {
        x = GetSystemMetrics(SM_CXBORDER);
        y = GetSystemMetrics(SM_CYBORDER);
    }
    if (caption)
        top =
            (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (exStyle & WS_EX_CLIENTEDGE) {
        x += GetSystemMetrics(SM_CXEDGE);
        y += GetSystemMetrics(SM_CYEDGE);
    }
    return {x, y + top, x, y};
}
} // namespace

TRect TWinControl::NonClientInsets() const {
    // A window that exists knows its own frame: the insets remembered per style are only a guess for
    // windows not yet created, and another control of the same style may size its frame its own way.
    if (FHandle) {
        TRect wr, cr;
        ::qel::GetWindowRect(FHandle, &wr);
        ::qel::GetClientRect(FHandle, &cr);
        TPoint o{0, 0};
        ::qel::ClientToScreen(FHandle, &o);
        // Each inset is the distance from the window edge to the client area. Example: window left
        // 100, client origin x 108 gives left 8. Window right 400, client width 284 gives right
        // 400 - (108 + 284) = 8.
        const TRect in{o.X - wr.Left, o.Y - wr.Top, wr.Right - (o.X + cr.Width()),
                       wr.Bottom - (o.Y + cr.Height())};
        // An empty client area (for example a minimized window) or a negative inset falls back to
        // the learnt or estimated value.
        if (!cr.IsEmpty() && in.Left >= 0 && in.Top >= 0 && in.Right >= 0 && in.Bottom >= 0) return in;
    }
    TCreateParams params;
    const_cast<TWinControl*>(this)->CreateParams(params);
    auto it = LearntInsets().find(StyleKey(params.Style, params.ExStyle));
    TRect in = it != LearntInsets().end() ? it->second : EstimateInsets(params.Style, params.ExStyle);
    // Scroll bars are added here because LearnInsets never learns a frame while one is visible.
    // NonClientExtraTop is added after, since LearnInsets subtracted it.
    if (FScrollV.Visible) in.Right += GetSystemMetrics(SM_CXVSCROLL);
    if (FScrollH.Visible) in.Bottom += GetSystemMetrics(SM_CYHSCROLL);
    in.Top += NonClientExtraTop();
    return in;
}

void TWinControl::LearnInsets() {
    // Frames with visible scroll bars are not learnt, so learnt values hold the bare frame only.
    if (!FHandle || FScrollH.Visible || FScrollV.Visible) return;
    TRect wr, cr;
    ::qel::GetWindowRect(FHandle, &wr);
    ::qel::GetClientRect(FHandle, &cr);
    TPoint o{0, 0};
    ::qel::ClientToScreen(FHandle, &o);
    TRect in{o.X - wr.Left, o.Y - wr.Top - NonClientExtraTop(), wr.Right - (o.X + cr.Width()),
             wr.Bottom - (o.Y + cr.Height())};
    if (in.Left < 0 || in.Top < 0 || in.Right < 0 || in.Bottom < 0) return;
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(FHandle, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongPtr(FHandle, GWL_EXSTYLE));
    // The style is read from the live window, so changes the OS made at creation are part of the
    // key.
    LearntInsets()[StyleKey(style, ex)] = in;
}

TRect TWinControl::GetClientRect() const {
    if (FHandle) {
        TRect r;
        ::qel::GetClientRect(FHandle, &r);
        return r;
    }
    // Without a window, the client area is the bounds minus the insets, clamped at 0. Example:
    // width 200 with 2-pixel insets on each side gives 196.
    TRect in = NonClientInsets();
    return {0, 0, std::max(FWidth - in.Left - in.Right, 0), std::max(FHeight - in.Top - in.Bottom, 0)};
}

TPoint TWinControl::ClientOrigin() const {
    if (FHandle) {
        TPoint p{0, 0};
        ::qel::ClientToScreen(FHandle, &p);
        return p;
    }
    TRect in = NonClientInsets();
    // Without a window, the parents' client origins are added up recursively.
    TPoint o = FParent ? FParent->ClientOrigin() : TPoint{0, 0};
    return {o.X + FLeft + in.Left, o.Y + FTop + in.Top};
}

void TWinControl::Invalidate() {
    // The whole window is invalidated. The background is erased unless the control is opaque.
    if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
    if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

// ---- TWinControl: painting
// ----------------------------------------------------------------------------------

void TWinControl::PaintWindow(HDC dc) {
    // Default painting goes to the window's default handling with the DC in WParam.
    TMessage m{WM_PAINT, reinterpret_cast<uintptr_t>(dc), 0, 0};
    DefaultHandler(m);
}

// Paints graphic children onto the parent's DC, starting at `first` in list order, so later
// children draw over earlier ones. Windowed children paint themselves.
void TWinControl::PaintControls(HDC dc, TControl* first) {
    size_t start = 0;
    if (first) {
        int i = IndexOfControl(first);
        if (i >= 0) start = static_cast<size_t>(i);
    }
    for (size_t i = start; i < FControls.size(); ++i) {
        TControl* c = FControls[i];
        if (dynamic_cast<TWinControl*>(c)) continue;
        // Hidden children are skipped, except at design time unless csNoDesignVisible is set.
        if (!(c->FVisible || (c->IsDesigning() && !c->FControlStyle.Contains(csNoDesignVisible)))) continue;
        TRect b = c->BoundsRect();
        // Children entirely outside the DC's clip region are not painted.
        if (!RectVisible(dc, &b)) continue;
        // The viewport offset lets each child paint in its own coordinates. The clip keeps it
        // inside its bounds. RestoreDC undoes both before the next child.
        int saved = SaveDC(dc);
        OffsetViewportOrgEx(dc, c->FLeft, c->FTop, nullptr);
        IntersectClipRect(dc, 0, 0, c->FWidth, c->FHeight);
        c->Perform(WM_PAINT, reinterpret_cast<uintptr_t>(dc), 0);
        RestoreDC(dc, saved);
    }
}

void TWinControl::PaintHandler(TMessage& m) {
    // A DC in WParam (as from PaintTo) is drawn on directly. Otherwise BeginPaint supplies one,
    // and EndPaint releases it.
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    PAINTSTRUCT ps{};
    bool own = dc == nullptr;
    if (own) dc = BeginPaint(FHandle, &ps);
    // Changes PaintWindow makes to the DC are undone before graphic children paint.
    int saved = SaveDC(dc);
    PaintWindow(dc);
    RestoreDC(dc, saved);
    PaintControls(dc, nullptr);
    if (own) EndPaint(FHandle, &ps);
}

// Draws the control and its windowed children into any DC at (x, y). The frame comes from
// WM_PRINT; the client comes from erase and paint messages carrying the DC. Graphic children are
// drawn by PaintHandler through PaintControls.
void TWinControl::PaintTo(HDC dc, int x, int y) {
    int saved = SaveDC(dc);
    OffsetViewportOrgEx(dc, x, y, nullptr);
    TRect cr{0, 0, FWidth, FHeight};
    IntersectClipRect(dc, 0, 0, FWidth, FHeight);
    if (FHandle) {
        SendMessage(FHandle, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT);
    }
    TRect in = NonClientInsets();
    // The origin moves to the client area's top-left corner, so children placed at FLeft and FTop
    // land inside the client area.
    OffsetViewportOrgEx(dc, in.Left, in.Top, nullptr);
    IntersectClipRect(dc, 0, 0, std::max(FWidth - in.Left - in.Right, 0),
                      std::max(FHeight - in.Top - in.Bottom, 0));
    Perform(WM_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0);
    Perform(WM_PAINT, reinterpret_cast<uintptr_t>(dc), 0);
    for (TControl* c : FControls) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w && w->FVisible) w->PaintTo(dc, w->FLeft, w->FTop);
    }
    (void)cr;
    RestoreDC(dc, saved);
}

// ---- TWinControl: mouse routing to graphic children
// ---------------------------------------------------------

bool TWinControl::IsControlMouseMsg(TMessage& m) {
    TControl* target = nullptr;
    TControl* cap = GetCaptureControl();
    if (cap && cap != this && cap->FParent == this && !dynamic_cast<TWinControl*>(cap))
        target = cap;
    else if (!cap || cap == this) {
        TPoint p{LParamX(m.LParam), LParamY(m.LParam)};
        TControl* c = ControlAtPos(p, false);
        if (c && !dynamic_cast<TWinControl*>(c)) target = c;
    }
    if (!target) return false;
    // Coordinates are made child-relative. Example: a click at (50, 30) on a child at (40, 20)
    // reaches it as (10, 10).
    TPoint p{LParamX(m.LParam) - target->FLeft, LParamY(m.LParam) - target->FTop};
    m.Result = target->Perform(m.Msg, m.WParam, PointToLParam(p.X, p.Y));
    return true;
}

// ---- TWinControl: message handlers
// -------------------------------------------------------------------------

void TWinControl::DefaultHandler(TMessage& m) {
    // OS messages go to DefWindowProc while a window exists. Library messages numbered from
    // CM_BASE up, and anything sent to a windowless control, go to TControl's handler.
    if (FHandle && m.Msg < CM_BASE) {
        m.Result = static_cast<intptr_t>(
            DefWindowProc(FHandle, m.Msg, static_cast<WPARAM>(m.WParam), static_cast<LPARAM>(m.LParam)));
        return;
    }
    TControl::DefaultHandler(m);
}

namespace {
// Returns true when the key should go to the form's dialog-key handling rather than to the
// control.
bool IsDialogKey(TWinControl* c, uint16_t key) {
    // Each kind of key has its own "wanted" flag.
    // The key travels in wParam, so a control can claim some arrows and leave the others.
    intptr_t code = c->Perform(WM_GETDLGCODE, key);
    switch (key) {
    case VK_TAB: return !(code & DLGC_WANTTAB);
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: return !(code & DLGC_WANTARROWS);
    case VK_RETURN:
    case VK_EXECUTE: return !(code & DLGC_WANTALLKEYS);
    case VK_ESCAPE:
    case VK_CANCEL: return true;
    default: return false;
    }
}
} // namespace

// With key preview on, the form sees the key first and can swallow it by setting it to 0. The
// control's handler may replace the key, which is written back to WParam for default handling.
// Returns true when the key was consumed.
bool TWinControl::DoKeyDown(TMessage& m) {
    TCustomForm* form = GetParentForm(this);
    uint16_t key = static_cast<uint16_t>(m.WParam);
    TShiftState shift = KeyDataToShiftState(m.LParam);
    if (form && form != this && form->GetKeyPreview()) {
        form->DoFormKeyDown(key, shift);
        if (key == 0) return true;
    }
    KeyDown(key, shift);
    m.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& m) {
    TCustomForm* form = GetParentForm(this);
    uintptr_t cp = m.WParam;
    // Characters from 128 up reach the handlers as 0x7F.
    char ch = cp < 128 ? static_cast<char>(cp) : '\x7F';
    char orig = ch;
    if (form && form != this && form->GetKeyPreview()) {
        form->DoFormKeyPress(ch);
        if (ch == 0) return true;
    }
    KeyPress(ch);
    if (ch == 0) return true;
    // WParam changes only when a handler changed the character. Example: code 0xE9 is seen as
    // 0x7F, and when left alone WParam stays 0xE9.
    if (ch != orig) m.WParam = static_cast<unsigned char>(ch);
    return false;
}

// Window-level message handling. Mouse messages are routed to graphic children first. The rest
// fall through to TControl::Dispatch.
void TWinControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN: MDIChildMouseActivate(this); break;
    default: break;
    }
    // A mouse message taken by a graphic child goes no further, not even to this control's own
    // handling.
    if (IsMouseMessage(m.Msg) && IsControlMouseMsg(m)) return;
    switch (m.Msg) {
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCHITTEST:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        // Scroll bar handling gets non-client messages first.
        if (FHandle && HandleScrollBarMessage(m)) return;
        DefaultHandler(m);
        return;
    case WM_PAINT: PaintHandler(m); return;
    case WM_DRAWITEM: {
        // A child control asks to be drawn: the request goes back to that control as CN_DRAWITEM
        // (menus draw their own rows).
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        // Menu items carry no child window, so they are left to default handling.
        TWinControl* child = dis && dis->CtlType != ODT_MENU ? FindControl(dis->hwndItem) : nullptr;
        if (child && child != this) {
            m.Result = child->Perform(CN_DRAWITEM, m.WParam, m.LParam);
            return;
        }
        DefaultHandler(m);
        return;
    }
    case WM_SETCURSOR:
        // Over this window's client area: the screen's cursor while one is set, else the cursor of
        // the control under the pointer (a graphic child or this control) unless it is the default.
        // The default leaves the choice to the window's default handling (parent, class cursor).
        if (reinterpret_cast<HWND>(m.WParam) == FHandle &&
            static_cast<int16_t>(m.LParam & 0xFFFF) == HTCLIENT) {
            TCursor cursor = Screen ? Screen->GetCursor() : crDefault;
            if (cursor == crDefault) {
                TPoint p;
                ::qel::GetCursorPos(&p);
                TControl* c = ControlAtPos(ScreenToClient(p), false);
                cursor = (c ? c : this)->GetCursor();
            }
            if (cursor != crDefault && Screen) {
                ::qel::SetCursor(Screen->GetCursors(cursor));
                m.Result = 1;
                return;
            }
        }
        DefaultHandler(m);
        return;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        // The client area is filled with the control's color. Result 1 tells the OS the background
        // was erased.
        HBRUSH brush = CreateSolidBrush(ColorToColorRef(FColor));
        TRect r = GetClientRect();
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        m.Result = 1;
        return;
    }
    case WM_SETFOCUS: {
        // The form records the new focus before default handling.
        if (TCustomForm* f = GetParentForm(this)) f->SetFocusedControl(this);
        DefaultHandler(m);
        return;
    }
    case WM_KILLFOCUS: DefaultHandler(m); return;
    case WM_WINDOWPOSCHANGED:
    case WM_SIZE:
    case WM_MOVE:
        // Skipped while BoundsChanged is moving the window, which already set the bounds.
        if (!FSettingBounds && FHandle) UpdateBoundsFromWindow();
        DefaultHandler(m);
        return;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the window's last message, so the handle is unbound only after default
        // handling has run.
        DefaultHandler(m);
        if (FHandle) {
            HandleMap().erase(FHandle);
            FHandle = nullptr;
        }
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
        // Result starts at 1 (handled) and each stage below can take the key. A 0 at the end means
        // no stage took it.
        m.Result = 1;
        uint16_t key = static_cast<uint16_t>(m.WParam);
        // CM_CHILDKEY climbs the parents, so any ancestor may claim the key first.
        if (Perform(CM_CHILDKEY, key, reinterpret_cast<intptr_t>(this)) != 0) return;
        // Shortcuts of the pop-up menus of this control and its parents, then of the form's main menu.
        if (IsMenuKey(this, m.Msg == CN_KEYDOWN ? WM_KEYDOWN : WM_SYSKEYDOWN, key, m.LParam)) return;
        // Then the shortcuts of the form's action lists.
        if (IsActionShortCut(this, key, m.LParam)) return;
        if (IsDialogKey(this, key)) {
            TCustomForm* f = GetParentForm(this);
            if (f && f->Perform(CM_DIALOGKEY, key, m.LParam) != 0) return;
        }
        m.Result = 0;
        return;
    }
    case CN_CHAR:
    case CN_SYSCHAR: {
        m.Result = 0;
        bool alt = m.Msg == CN_SYSCHAR;
        // Plain characters the control wants stay with it. The rest, and all Alt characters, go to
        // the form as dialog characters, with Alt marked by AltKeyData.
        if (!alt && (Perform(WM_GETDLGCODE) & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) return;
        if (TCustomForm* f = GetParentForm(this))
            if (f->Perform(CM_DIALOGCHAR, m.WParam, m.LParam | (alt ? AltKeyData : 0)) != 0) m.Result = 1;
        return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!DoKeyDown(m)) {
            // Shift+F10 asks for the context menu from the keyboard.
            if (m.WParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
                Perform(WM_CONTEXTMENU, reinterpret_cast<uintptr_t>(FHandle), -1);
                return;
            }
            // F1 asks the form for the help of the focused control.
            if (m.Msg == WM_KEYDOWN && m.WParam == VK_F1 && KeyboardStateToShiftState().Empty()) {
                THelpInfo info;
                info.Control = this;
                if (TCustomForm* f = GetParentForm(this))
                    f->Perform(WM_HELP, 0, reinterpret_cast<intptr_t>(&info));
                return;
            }
            DefaultHandler(m);
        }
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        uint16_t key = static_cast<uint16_t>(m.WParam);
        // KeyUp may set the key to 0, which skips default handling.
        KeyUp(key, KeyDataToShiftState(m.LParam));
        // The context-menu key shows the pop-up menu when it is released.
        if (key == VK_APPS) {
            Perform(WM_CONTEXTMENU, reinterpret_cast<uintptr_t>(FHandle), -1);
            return;
        }
        if (key) DefaultHandler(m);
        return;
    }
    case WM_CHAR:
        if (!DoKeyPress(m)) DefaultHandler(m);
        return;
    case WM_SYSCHAR: DefaultHandler(m); return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        // Offered to every child until one takes it.
        Broadcast(m);
        return;
    case CM_FOCUSCHANGED:
        // Every control of the form hears where the focus went.
        Broadcast(m);
        // Result is forced to 0 after the broadcast.
        m.Result = 0;
        return;
    case CM_CHILDKEY:
        if (FParent) m.Result = FParent->Perform(CM_CHILDKEY, m.WParam, m.LParam);
        return;
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case CM_SHOWINGCHANGED:
        // Only a top-level window with no host window shows or hides itself here. Child windows
        // are shown in UpdateShowing.
        if (FHandle && !FParent && !FParentWindow) ShowWindow(FHandle, FShowing ? SW_SHOW : SW_HIDE);
        return;
    case CM_VISIBLECHANGED: UpdateControlState(); return;
    case CM_ENABLEDCHANGED:
        if (FHandle) EnableWindow(FHandle, FEnabled);
        // When the focused control lies inside this one, the form moves focus away before the
        // children hear of the change.
        if (!FEnabled)
            if (TCustomForm* f = GetParentForm(this);
                f && f->FocusedControl() && ContainsControl(f->FocusedControl()))
                f->MoveFocusFrom(this);
        NotifyControls(CM_ENABLEDCHANGED);
        Invalidate();
        return;
    case CM_TEXTCHANGED:
        if (FHandle) SetWindowText(FHandle, GetTextValue().c_str());
        Invalidate();
        return;
    case CM_FONTCHANGED:
        Invalidate();
        NotifyControls(CM_PARENTFONTCHANGED);
        return;
    case CM_COLORCHANGED:
        Invalidate();
        NotifyControls(CM_PARENTCOLORCHANGED);
        return;
    case CM_SHOWHINTCHANGED:
    case CM_PARENTSHOWHINTCHANGED:
        TControl::Dispatch(m);
        NotifyControls(CM_PARENTSHOWHINTCHANGED);
        return;
    case CM_DOCKCLIENT:
        if (auto* rec = reinterpret_cast<TDockClientRec*>(m.LParam); rec && rec->Client)
            DoAddDockClient(rec->Client, rec->DockRect);
        return;
    case CM_UNDOCKCLIENT:
        if (m.LParam) DoRemoveDockClient(reinterpret_cast<TControl*>(m.LParam));
        return;
    case CM_CTL3DCHANGED:
        Invalidate();
        NotifyControls(CM_PARENTCTL3DCHANGED);
        return;
    case CM_PARENTCTL3DCHANGED:
        if (FParentCtl3D && FParent) {
            FCtl3D = FParent->GetCtl3D();
            FParentCtl3D = true;
            Perform(CM_CTL3DCHANGED);
        }
        return;
    case WM_CAPTURECHANGED:
        // lParam names the window gaining capture. When capture leaves this window while recorded
        // for this control or its graphic child, the record is cleared, and a child that held it
        // gets CM_CANCELMODE.
        if (GCaptureControl && (GCaptureControl == this || GCaptureControl->FParent == this) &&
            reinterpret_cast<HWND>(m.LParam) != FHandle) {
            TControl* c = GCaptureControl;
            GCaptureControl = nullptr;
            if (c != this) c->Perform(CM_CANCELMODE);
        }
        DefaultHandler(m);
        return;
    // 0 claims no special keys, so IsDialogKey sends Tab, arrows and Return to the dialog handling
    // by default.
    case WM_GETDLGCODE: m.Result = 0; return;
    default: TControl::Dispatch(m); return;
    }
}

// Reads the window's real bounds back into the control. For a child window they are converted to
// parent client coordinates; a top-level window keeps screen coordinates.
void TWinControl::UpdateBoundsFromWindow() {
    TRect w;
    GetWindowRect(FHandle, &w);
    HWND parentWnd = ::qel::GetParent(FHandle);
    if (parentWnd && (GetWindowLong(FHandle, GWL_STYLE) & WS_CHILD)) {
        TPoint tl = w.TopLeft(), br = w.BottomRight();
        ::qel::ScreenToClient(parentWnd, &tl);
        ::qel::ScreenToClient(parentWnd, &br);
        w = {tl, br};
    }
    // Bounds that already match do nothing, so no realign or anchor update runs.
    if (w == BoundsRect()) return;
    bool sized = w.Width() != FWidth || w.Height() != FHeight;
    UpdateBoundsRect(w);
    // Children are realigned only when the size changed, not on a pure move.
    if (sized) Realign();
    // Anchor rules are refreshed unless the move came from anchoring itself.
    if (!FAnchorMove) UpdateAnchorRules();
}

bool TWinControl::CanFocus() const {
    TCustomForm* form = GetParentForm(const_cast<TWinControl*>(this));
    if (!form) return false;
    // The chain up to the form must be visible and enabled (the form itself may still be hidden).
    for (const TControl* c = this; c; c = c->FParent) {
        if (c == form) return true;
        if (!c->FVisible || !c->FEnabled) return false;
    }
    return false;
}

bool TWinControl::Focused() const {
    return FHandle && GetFocus() == FHandle;
}

void TWinControl::SetFocus() {
    // Focus goes through the form, so it tracks the active control. A control hosted in a foreign
    // window is focused directly. Any other control throws.
    if (TCustomForm* form = GetParentForm(this)) {
        form->FocusControl(this);
        return;
    }
    if (FParentWindow) {
        ::qel::SetFocus(GetHandle());
        return;
    }
    throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
}

void TWinControl::SelectFirst() {
    TCustomForm* form = GetParentForm(this);
    if (!form) return;
    // First looks for a tab-stop control, then repeats the search without the tab-stop check.
    TWinControl* c = FindNextControl(nullptr, true, true, false);
    if (!c) c = FindNextControl(nullptr, true, false, false);
    if (c) form->SetActiveControl(c);
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    TWinControl* c = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
    if (c) c->SetFocus();
}

void TWinControl::DoEnter() {
    FOnEnter(this);
}
void TWinControl::DoExit() {
    FOnExit(this);
}
void TWinControl::KeyDown(uint16_t& key, TShiftState shift) {
    FOnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
    FOnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char& key) {
    FOnKeyPress(this, key);
}

void TWinControl::SetParentInternal(TWinControl* parent) {
    TControl::SetParentInternal(parent);
}

void TWinControl::ParentChanged() {
    if (FParent) {
        // Refreshes showing state only when the new parent has a window. Removed from a parent, a
        // showing control is marked not showing without a CM_SHOWINGCHANGED.
        if (FParent->HandleAllocated() && Showing())
            UpdateControlState();
        else if (FParent->HandleAllocated() && FParent->Showing())
            UpdateControlState();
    } else if (FShowing) {
        FShowing = false;
    }
}

// ---- TGraphicControl and TCustomControl -------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TControlCanvas)
QEL_IMPLEMENT_CLASS(TGraphicControl)
QEL_IMPLEMENT_CLASS(TCustomControl)

TControlCanvas::~TControlCanvas() {
    // Releases any device context the canvas still holds.
    FreeHandle();
}

void TControlCanvas::SetControl(TControl* control) {
    // Changing the control releases the DC taken for the previous one.
    if (control == FControl) return;
    FreeHandle();
    FControl = control;
}

void TControlCanvas::FreeHandle() {
    if (FDC) {
        // The canvas lets go of the DC before it is released, so it never holds a released DC.
        SetHandle(nullptr);
        ReleaseDC(FWindow, FDC);
        FDC = nullptr;
        FWindow = nullptr;
    }
}

// Graphic controls draw on their parent's window DC, shifted to their position and clipped to
// their size. Example: a control at (10, 20) sized 50x15 gets origin (10, 20) and clip 0..50 by
// 0..15.
void TControlCanvas::CreateHandle() {
    if (!FControl) return;
    TWinControl* host = dynamic_cast<TWinControl*>(FControl);
    TPoint origin{0, 0};
    if (!host) {
        host = FControl->GetParent();
        if (!host) return;
        origin = {FControl->GetLeft(), FControl->GetTop()};
    }
    FWindow = host->Handle();
    FDC = GetDC(FWindow);
    // GetDC failing leaves the canvas without a handle.
    if (!FDC) return;
    if (host != FControl) {
        SetViewportOrgEx(FDC, origin.X, origin.Y, nullptr);
        IntersectClipRect(FDC, 0, 0, FControl->GetWidth(), FControl->GetHeight());
    }
    SetHandle(FDC);
}

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), FCanvas(std::make_unique<TControlCanvas>()) {
    FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() {
    FCanvas->SetControl(nullptr);
}

// WM_PAINT with a DC in WParam comes from PaintControls. The canvas borrows that DC while locked
// and drops it afterwards on both paths, since the DC belongs to the caller. A WM_PAINT without a
// DC goes to TControl, which ignores it.
void TGraphicControl::Dispatch(TMessage& m) {
    if (m.Msg == WM_PAINT && m.WParam) {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        FCanvas->Lock();
        try {
            // A DC the canvas obtained itself is released before the borrowed one is set.
            FCanvas->FreeHandle();
            FCanvas->SetHandle(dc);
            FCanvas->GetFont()->Assign(FFont.get());
            Paint();
        } catch (...) {
            FCanvas->SetHandle(nullptr);
            FCanvas->Unlock();
            throw;
        }
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        return;
    }
    TControl::Dispatch(m);
}

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), FCanvas(std::make_unique<TControlCanvas>()) {
    FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() {
    FCanvas->SetControl(nullptr);
}

void TCustomControl::PaintWindow(HDC dc) {
    // The canvas stays locked for the whole of Paint, so a worker thread that try-locks it between
    // steps never draws into a half-painted window.
    FCanvas->Lock();
    try {
        FCanvas->FreeHandle();
        FCanvas->SetHandle(dc);
        FCanvas->GetFont()->Assign(FFont.get());
        // The brush starts in the control's color, so Paint fills with it unless it changes the
        // brush.
        FCanvas->GetBrush()->SetColor(FColor);
        Paint();
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}

void TCustomControl::DestroyWnd() {
    // The canvas's DC was obtained from this window, so it is released before the window is
    // destroyed.
    FCanvas->FreeHandle();
    TWinControl::DestroyWnd();
}

} // namespace qel
