// Tool windows: docked and floating frames, hit testing, reparenting with its events, the floating
// visibility rule, the close button and the stored positions.
#include <algorithm>
#include <cstdio>

#include "platform/controls/publish.h"
#include "platform/core/filer.h"
#include "platform/windows/caption.h"
#include "toolbars/dock.h"
#include "toolbars/window_hooks.h"

namespace qel {

namespace {

// Raises the referenced counter for the guard's lifetime and lowers it in the destructor, so the
// count drops again on every way out of a scope, exceptions included; copying is deleted so one
// guard can never lower the counter twice.
class TCounterGuard {
public:
    explicit TCounterGuard(int& counter) : FCounter(counter) { ++FCounter; }
    ~TCounterGuard() { --FCounter; }
    TCounterGuard(const TCounterGuard&) = delete;
    TCounterGuard& operator=(const TCounterGuard&) = delete;

private:
    int& FCounter;
};

// The tool windows that float now, kept by RegisterFloating. Loops that may change visibility
// iterate over a copy, so a window that joins or leaves the list during the loop does not break
// the iteration.
std::vector<TqelCustomToolWindow*>& FloatingList() {
    static std::vector<TqelCustomToolWindow*> list;
    return list;
}

// The id TqelWindowHooks::Register returned for HookCallback; it is valid only while
// ToolWindowCount is above zero.
int& HookId() {
    static int id = 0;
    return id;
}
// Live tool windows: the first constructor registers the hook callback and the last destructor
// unregisters it.
int& ToolWindowCount() {
    static int n = 0;
    return n;
}

// While an activation change is being announced the application object may not have heard of it yet:
// the announced state counts.
int& AnnouncedActive() {
    // -1 means nothing is being announced; 0 or 1 is the state of the activation change that
    // HookCallback is handling.
    static int state = -1;
    return state;
}

// Prefers the announced state; without an application object the application counts as active.
bool AppActive() {
    if (AnnouncedActive() >= 0) return AnnouncedActive() != 0;
    return !Application || Application->Active();
}

// Reacts to window events reported through the shared hook by refreshing or re-owning the floating
// tool windows.
void HookCallback(TqelHookEvent kind, HWND wnd, UINT, WPARAM wParam, LPARAM lParam) {
    switch (kind) {
    case qheActivateApp: {
        // The local TReset object puts the announced state back to -1 when the case ends, even if
        // UpdateAllFloating throws, so later AppActive calls ask the application again.
        AnnouncedActive() = wParam != 0;
        struct TReset {
            ~TReset() { AnnouncedActive() = -1; }
        } reset;
        TqelCustomToolWindow::UpdateAllFloating();
        break;
    }
    case qhePosChanged: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Showing, hiding and frame changes decide visibility; a new place in the z-order may have made
        // the form top-most or not.
        if (pos && !(pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) &&
            (pos->flags & SWP_NOZORDER))
            break;
        // Only windows whose form (or a child of it, or the MDI frame of an MDI child form)
        // changed position are refreshed; other forms' floating windows keep their state.
        for (TqelCustomToolWindow* w : std::vector<TqelCustomToolWindow*>(FloatingList())) {
            TCustomForm* f = w->OwnerForm();
            if (!f || !f->HandleAllocated()) continue;
            HWND fh = f->GetHandle();
            // The window of an MDI child's form follows the frame as well.
            TCustomForm* frame = f->MDIFrame();
            const bool ofFrame = frame && frame->HandleAllocated() && wnd == frame->GetHandle();
            if (wnd == fh || IsChild(fh, wnd) || ofFrame) w->UpdateFloatingVisibility();
        }
        break;
    }
    case qheDestroy:
        // Floating windows owned by a window that goes away are re-owned by their parent.
        for (TqelCustomToolWindow* w : FloatingList()) {
            // GWLP_HWNDPARENT is the owner of a pop-up. A window owned by the dying window is
            // moved to its host, unless the host is the dying window itself.
            if (!w->HandleAllocated()) continue;
            HWND h = w->GetHandle();
            if (GetWindowLongPtr(h, GWLP_HWNDPARENT) == reinterpret_cast<LONG_PTR>(wnd) && w->FloatHost() &&
                w->FloatHost()->HandleAllocated() && w->FloatHost()->GetHandle() != wnd)
                SetWindowLongPtr(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(w->FloatHost()->GetHandle()));
        }
        break;
    // Mouse moves need no work here.
    case qheMouseMove: break;
    }
}

// The work area (screen minus taskbars) of the monitor nearest to `p`.
TRect MonitorWorkArea(TPoint p) {
    MONITORINFO mi;
    GetMonitorInfo(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcWork;
}

} // namespace

// Read-only view of the floating list for other units.
const std::vector<TqelCustomToolWindow*>& FloatingToolWindows() {
    return FloatingList();
}

// ---- TqelFloatingWindowParent ------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelFloatingWindowParent)

TqelFloatingWindowParent::TqelFloatingWindowParent(TComponent* owner) : TForm(owner) {
    // A borderless, zero-sized form: it only serves as the owner and parent of floating tool
    // windows.
    FCreatedNew = true;
    FBorderStyle = bsNone;
    FShowHint = true;
    FParentShowHint = false;
    SetBounds(0, 0, 0, 0);
    // One counter is shared by all hosts, so each host gets a distinct component name, printed as
    // eight hex digits.
    static unsigned counter = 0;
    char name[48];
    std::snprintf(name, sizeof name, "QELFloatingWindowParent_%.8x", ++counter);
    SetName(name);
}

void TqelFloatingWindowParent::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    // A bare pop-up replacing the form's styles; WS_EX_NOACTIVATE keeps showing or clicking it
    // from taking activation, and WS_EX_TOOLWINDOW keeps it off the taskbar.
    params.Style = WS_POPUP;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    params.Width = params.Height = 0;
}

void TqelFloatingWindowParent::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    // The form is going away; dropping the pointer keeps Dispatch from focusing a freed form.
    if (operation == opRemove && component == FOwnerForm) FOwnerForm = nullptr;
}

void TqelFloatingWindowParent::Dispatch(TMessage& m) {
    // Escape in a floating window hands the focus back to the form it belongs to.
    if (m.Msg == CM_DIALOGKEY && m.WParam == VK_ESCAPE && FOwnerForm && FOwnerForm->CanFocus()) {
        FOwnerForm->SetFocus();
        // A non-zero result marks the dialog key as handled, so the default handling never sees
        // it.
        m.Result = 1;
        return;
    }
    inherited::Dispatch(m);
}

// ---- TqelCustomToolWindow -------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomToolWindow)

TqelCustomToolWindow::TqelCustomToolWindow(TComponent* owner) : TCustomControl(owner) {
    FControlStyle = {csAcceptsControls, csClickEvents, csDoubleClicks, csSetCaption};
    FParentColor = false;
    FColor = clBtnFace;
    // The switches are read once here; changing them later does not affect windows already made.
    const TqelWindowSwitches s = GetWindowSwitches();
    FAlignChildren = s.AlignChildren;
    FCornerSizing = s.CornerSizing;
    FConfineCursor = s.ConfineCursor;
    // The postfix increment tests the count before it rises: only the first window registers the
    // hook.
    if (ToolWindowCount()++ == 0) HookId() = TqelWindowHooks::Register(HookCallback);
}

TqelCustomToolWindow::~TqelCustomToolWindow() {
    // Leaves the floating list first, so hook callbacks during teardown never reach this window.
    std::erase(FloatingList(), this);
    // The floating host is owned here but is also this window's parent: the window leaves it first,
    // so that the host's teardown never sends messages to a window that is half destroyed.
    if (TqelFloatingWindowParent* host = FFloatHost) {
        FFloatHost = nullptr;
        if (FParent == host) TCustomControl::SetParent(nullptr);
        delete host;
    }
    // Every dock that may still list this window is told to drop it: the current one, the last one
    // and the default one.
    if (FDockedTo) FDockedTo->UpdateMembership(this, false, true);
    for (TqelDock* d : {FLastDock, FDefaultDock})
        if (d) d->UpdateMembership(this, false, true);
    // The last tool window removes the shared hook.
    if (--ToolWindowCount() == 0) TqelWindowHooks::Unregister(HookId());
}

void TqelCustomToolWindow::SetDockRow(int value) {
    // Equal values return early, so setting the same row does not rearrange the dock.
    if (value == FDockRow) return;
    FDockRow = value;
    ArrangeDock();
}

void TqelCustomToolWindow::SetDockPos(int value) {
    if (value == FDockPos) return;
    FDockPos = value;
    ArrangeDock();
}

// Only a docked window has rows to arrange; otherwise nothing happens.
void TqelCustomToolWindow::ArrangeDock() {
    if (FDockedTo) FDockedTo->ArrangeRows();
}

void TqelCustomToolWindow::SetDockedTo(TqelDock* value) {
    // A dock becomes the parent directly; SetParent does the reparenting and its events.
    if (value) {
        SetParent(value);
        return;
    }
    TCustomForm* form = OwnerForm();
    if (!form) {
        // While a form file is read, the owner form may not be known yet, so a null dock is
        // ignored rather than rejected.
        if (ComponentState().Contains(csLoading)) return;
        throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
    }
    // A window that never floated floats where it stands.
    if (FIsDocked && FFloatPos == TPoint{0, 0} && FParent) {
        const TRect f = FloatingFrame();
        const TPoint o = ClientOrigin();
        FFloatPos = {o.X - f.Left, o.Y - f.Top};
    }
    SetParent(form);
    // Not forced: the window only moves if it lies wholly outside the monitor's work area.
    KeepOnScreen(false);
}

void TqelCustomToolWindow::SetDefaultDock(TqelDock* value) {
    if (value == FDefaultDock) return;
    FDefaultDock = value;
    // Asks to be notified when the dock is freed, so Notification can clear FDefaultDock.
    if (value) value->FreeNotification(this);
}

void TqelCustomToolWindow::SetLastDock(TqelDock* value) {
    if (value == FLastDock) return;
    // The old last dock keeps listing the window while the window is still docked in it.
    if (FLastDock && FLastDock != FDockedTo) FLastDock->UpdateMembership(this, false);
    FLastDock = value;
    if (value) {
        value->FreeNotification(this);
        value->UpdateMembership(this, true);
    }
}

void TqelCustomToolWindow::SetUseLastDock(bool value) {
    if (value == FUseLastDock) return;
    FUseLastDock = value;
    // Turning the option off removes the window from a remembered dock it is not docked in.
    if (!value && FLastDock && FLastDock != FDockedTo) FLastDock->UpdateMembership(this, false);
}

void TqelCustomToolWindow::SetFloatingMode(TqelToolWindowFloatingMode value) {
    if (value == FFloatingMode) return;
    FFloatingMode = value;
    // The owner window and top-most style are fixed in CreateParams, so a floating window's window
    // is recreated to pick up the new mode.
    if (Floating() && HandleAllocated()) RecreateWnd();
}

void TqelCustomToolWindow::SetHideWhenInactive(bool value) {
    if (value == FHideWhenInactive) return;
    FHideWhenInactive = value;
    // The rule for showing a floating window depends on this flag, so visibility and top-most
    // state are worked out again at once.
    UpdateFloatingVisibility();
}

namespace {
// SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, so new frame insets take effect
// without moving, sizing or activating the window.
void FrameChanged(TWinControl* w) {
    if (w->HandleAllocated())
        SetWindowPos(w->GetHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

void TqelCustomToolWindow::SetBorderStyle(TqelToolWindowBorderStyle value) {
    if (value == FBorderStyle) return;
    FBorderStyle = value;
    // The border style changes only how the docked frame is drawn, not its insets, so a repaint is
    // enough.
    if (FIsDocked) Perform(WM_QELDOCKEDFRAME);
}

void TqelCustomToolWindow::SetDragHandle(TqelDragHandle value) {
    if (value == FDragHandle) return;
    FDragHandle = value;
    if (FIsDocked) {
        // The drag handle changes DockedFrame's insets: the frame is recomputed, then the outer
        // size follows the contents.
        FrameChanged(this);
        FitToContents();
    }
}

void TqelCustomToolWindow::SetCloseButton(bool value) {
    if (value == FCloseButton) return;
    FCloseButton = value;
    // The floating insets do not depend on the close button, so only the frame is repainted.
    if (Floating()) Perform(WM_QELFLOATFRAME, 1);
}

void TqelCustomToolWindow::SetCloseButtonWhenDocked(bool value) {
    if (value == FCloseButtonWhenDocked) return;
    FCloseButtonWhenDocked = value;
    if (FIsDocked) {
        FrameChanged(this);
        FitToContents();
    }
}

void TqelCustomToolWindow::SetShowCaption(bool value) {
    if (value == FShowCaption) return;
    FShowCaption = value;
    // The caption adds SM_CYSMCAPTION to the floating frame's top inset, so a floating window
    // recomputes its frame and size.
    if (Floating()) {
        FrameChanged(this);
        FitToContents();
    }
}

void TqelCustomToolWindow::SetFullSize(bool value) {
    if (value == FFullSize) return;
    FFullSize = value;
    // Full size stretches a docked window along the dock; the dock then rearranges its rows around
    // the new length.
    FitToContents();
    ArrangeDock();
}

bool TqelCustomToolWindow::Floating() const {
    // Floating means parented on a TqelFloatingWindowParent and not docked; a window placed on a
    // form at design time has a form parent and is not floating.
    return FParent && !FIsDocked && dynamic_cast<TqelFloatingWindowParent*>(FParent);
}

int TqelCustomToolWindow::CurrentDockType() const {
    // qdtFloating stands for any window not in a dock.
    return FDockedTo ? FDockedTo->DockType() : qdtFloating;
}

// Search order: the host's form, the form above the parent, the form the window last floated for,
// then an owner that is a form.
TCustomForm* TqelCustomToolWindow::OwnerForm() const {
    if (auto* host = dynamic_cast<TqelFloatingWindowParent*>(FParent)) return host->OwnerForm();
    if (FParent) return GetParentForm(const_cast<TqelCustomToolWindow*>(this));
    if (FFloatForm) return FFloatForm;
    return dynamic_cast<TCustomForm*>(GetOwner());
}

// Docked insets are 2 pixels on each side; a dock that allows dragging adds the handle on the
// leading side: 6 for a single bar, 9 for a double, 14 whenever the close button shows. A
// horizontal dock with a single bar gives {8,2,2,2}.
TRect TqelCustomToolWindow::DockedFrame(const TqelDock* dock) const {
    TRect r{2, 2, 2, 2};
    if (!dock || !dock->GetAllowDrag()) return r;
    int handle = FDragHandle == qdhSingle ? 6 : FDragHandle == qdhDouble ? 9 : 0;
    if (FCloseButtonWhenDocked) handle = 14;
    if (dock->DockType() == qdtHorizontal)
        r.Left += handle;
    else
        r.Top += handle;
    return r;
}

// The frame thickness depends on resizability; the small caption, when shown, is added to the top
// inset only, so Top minus Bottom is the caption height.
TRect TqelCustomToolWindow::FloatingFrame() const {
    const int bx = GetSystemMetrics(IsResizable() ? SM_CXFRAME : SM_CXFIXEDFRAME);
    const int by = GetSystemMetrics(IsResizable() ? SM_CYFRAME : SM_CYFIXEDFRAME);
    const int cap = FShowCaption ? GetSystemMetrics(SM_CYSMCAPTION) : 0;
    return {bx, by + cap, bx, by};
}

// A window with a parent that is neither a dock nor a host (a form at design time) has no frame.
TRect TqelCustomToolWindow::NonClientInsets() const {
    if (FIsDocked) return DockedFrame(FDockedTo);
    if (Floating() || !FParent) return FloatingFrame();
    return {0, 0, 0, 0};
}

// Outer size the window would need in `dock` (floating when null): the laid-out client size plus
// that frame's insets, without changing the window.
TPoint TqelCustomToolWindow::OuterSizeFor(TqelDock* dock) {
    const TPoint client = LayoutContents(false, CurrentDockType(), dock);
    const TRect f = dock ? DockedFrame(dock) : FloatingFrame();
    return {client.X + f.Left + f.Right, client.Y + f.Top + f.Bottom};
}

void TqelCustomToolWindow::FitToContents() {
    // Sizing is deferred during loading, teardown, without a parent, or while already inside a
    // sizing pass; FArrangePending records that a pass was skipped.
    if (ComponentState().Contains(csLoading) || IsDestroying() || !FParent || FArrangeLock > 0) {
        FArrangePending = true;
        return;
    }
    // Holds FArrangeLock while sizing, so SetBounds skips BeforeResize and the nested
    // AlignControls call returns here deferred instead of recursing.
    TCounterGuard lock(FArrangeLock);
    FArrangePending = false;
    // The layout uses the dock kind recorded after the last reparent, together with the current
    // dock.
    TPoint client = LayoutContents(true, FPrevDockKind, FDockedTo);
    const TRect frame = NonClientInsets();
    if (FDockedTo) {
        const bool horizontal = FDockedTo->DockType() == qdtHorizontal;
        int& across = horizontal ? client.Y : client.X;
        int& along = horizontal ? client.X : client.Y;
        // Across the dock the window is at least as thick as its row, so the windows of one row
        // line up.
        if (FDockRow >= 0 && FDockRow < FDockedTo->RowCount())
            across = std::max(across, FDockedTo->RowThickness(FDockRow));
        // Full size takes the dock's whole length less this window's frame: on a horizontal dock
        // of length 500 with frame {8,2,2,2}, the client is 490 wide and the outer width 500.
        if (FFullSize)
            along = FDockedTo->AvailableLength() -
                    (horizontal ? frame.Left + frame.Right : frame.Top + frame.Bottom);
    }
    // Negative sums are clamped, so the size is never below zero.
    const int w = std::max(0, client.X + frame.Left + frame.Right);
    const int h = std::max(0, client.Y + frame.Top + frame.Bottom);
    // The total frame thickness per axis is kept for other code that needs the frame size.
    FFrameSize = {frame.Left + frame.Right, frame.Top + frame.Bottom};
    // SetBounds is skipped when the size is unchanged, avoiding a needless dock rearrangement.
    if (w != FWidth || h != FHeight) SetBounds(FLeft, FTop, w, h);
}

void TqelCustomToolWindow::SetBounds(int left, int top, int width, int height) {
    // Size and move are judged against the current bounds before they change.
    const bool sized = width != FWidth || height != FHeight;
    const bool moved = left != FLeft || top != FTop;
    // BeforeResize is told only of sizes coming from outside; sizes set while bounds or
    // arrangement are locked are internal.
    if (sized && FBoundsLock == 0 && FArrangeLock == 0) BeforeResize(width, height);
    if (FIsDocked && FBoundsLock == 0 && moved && ComponentState().Contains(csDesigning) && FDockedTo) {
        // Moved in the designer: the row comes from the centre across the rows.
        const bool horizontal = FDockedTo->DockType() == qdtHorizontal;
        // The row is taken from the window's centre across the dock: top 30 and height 20 on a
        // horizontal dock ask RowFromPos for 40; a hit between rows inserts a new row there.
        const TqelRowHit hit = FDockedTo->RowFromPos(horizontal ? top + height / 2 : left + width / 2);
        if (hit.NewRow) FDockedTo->InsertRow(hit.Row);
        FDockRow = hit.Row;
        FDockPos = horizontal ? left : top;
        inherited::SetBounds(left, top, width, height);
        // The designer's placement is kept: bounds are applied first, then the dock rearranges
        // with its argument set to true.
        FDockedTo->ArrangeRows(true);
        return;
    }
    inherited::SetBounds(left, top, width, height);
    // Every bounds change of a floating window is remembered as its float position.
    if (Floating()) FFloatPos = {FLeft, FTop};
    // A docked window that changed size outside the locks makes the dock rearrange its rows.
    if (FIsDocked && FBoundsLock == 0 && sized && FDockedTo) FDockedTo->ArrangeRows();
}

void TqelCustomToolWindow::AlignControls(TControl* control, TRect& rect) {
    // Children are aligned only when the switch allows it, but the window always refits its size.
    if (FAlignChildren) inherited::AlignControls(control, rect);
    // The flag stops FitToContents from re-entering through child alignment; the catch clears it
    // before rethrowing, so an error does not disable later fitting.
    if (!FAligningContents) {
        FAligningContents = true;
        try {
            FitToContents();
        } catch (...) {
            FAligningContents = false;
            throw;
        }
        FAligningContents = false;
    }
}

void TqelCustomToolWindow::Loaded() {
    inherited::Loaded();
    // The reading order of the windows is prepared before any sizing.
    PrepareOrdering();
    // A floating window saved at design time stored its bounds in its form's client coordinates.
    if (Floating() && !FSavedAtRunTime) {
        if (TCustomForm* f = OwnerForm()) {
            const TPoint o = f->ClientOrigin();
            FFloatPos = {FLeft + o.X, FTop + o.Y};
            // The inherited SetBounds is called directly: the position is only translated, so no
            // resize or dock logic runs.
            inherited::SetBounds(FFloatPos.X, FFloatPos.Y, FWidth, FHeight);
            KeepOnScreen(false);
        }
    }
    // Sizing deferred while loading runs now.
    FitToContents();
    if (FDockedTo) FDockedTo->ArrangeRows();
}

bool TqelCustomToolWindow::HasParent() const {
    // A floating window's parent is its form's hidden floating parent, which no form file holds: the
    // form writes the window among its own components, and reading it back parents it on the form, which
    // floats it again.
    return !Floating();
}

void TqelCustomToolWindow::DefineProperties(TFiler* filer) {
    inherited::DefineProperties(filer);
    // Only a form written by the running program says so; the designer's never does.
    const bool runTime = !ComponentState().Contains(csDesigning);
    filer->DefineProperty(
        "SavedAtRunTime", [this](TReader* r) { FSavedAtRunTime = r->ReadBoolean(); },
        [](TWriter* w) { w->WriteBoolean(true); }, runTime);
}

void TqelCustomToolWindow::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove) return;
    // Freed components are cleared from every pointer that may hold them; one component can match
    // several pointers.
    if (component == FDefaultDock) FDefaultDock = nullptr;
    if (component == FLastDock) FLastDock = nullptr;
    if (component == FFloatHost) {
        FFloatHost = nullptr;
    }
    if (component == FFloatForm) {
        // The form goes: a floating window for it is unparented (on top of all forms it only forgets it).
        FFloatForm = nullptr;
        if (FFloatHost) FFloatHost->SetOwnerForm(nullptr);
        if (Floating() && FFloatingMode == qfmOnTopOfParentForm && !IsDestroying()) {
            // The window leaves the floating list first, then its parent; during destruction the
            // destructor's own path handles this.
            std::erase(FloatingList(), this);
            inherited::SetParent(nullptr);
        }
    }
}

void TqelCustomToolWindow::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    // WS_CLIPCHILDREN keeps painting the frame and background off the child controls.
    params.Style |= WS_CLIPCHILDREN;
    if (Floating()) {
        // A top-level pop-up above its form (or the application window), never a child.
        params.Style = (params.Style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP | WS_CLIPCHILDREN;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        HWND owner = nullptr;
        if (FFloatingMode == qfmOnTopOfAllForms && Application)
            owner = Application->Handle();
        else if (TCustomForm* f = OwnerForm())
            owner = f->GetHandle();
        // The owner is the application window in all-forms mode, else the owner form; the host is
        // the fallback when neither has a window.
        params.WndParent = owner ? owner : (FFloatHost ? FFloatHost->GetHandle() : nullptr);
        // Top-most is decided at creation; UpdateTopMost keeps it right later.
        if (ShouldBeTopMost()) params.ExStyle |= WS_EX_TOPMOST;
        // Pop-ups take screen coordinates, so the stored left and top are used as they stand.
        params.X = FLeft;
        params.Y = FTop;
    }
}

TqelFloatingWindowParent* TqelCustomToolWindow::EnsureFloatHost(TCustomForm* form) {
    // A host is reused only for the same form; another form gets a new host, and the old one is
    // deleted by DoReparent after the move.
    if (FFloatHost && FFloatHost->OwnerForm() == form) return FFloatHost;
    // The host is owned by this window, so it goes with the window; the destructor still deletes
    // it by hand, in order.
    auto* host = new TqelFloatingWindowParent(this);
    host->SetOwnerForm(form);
    // Both the host and this window are told when the form is freed, clearing their pointers to
    // it.
    form->FreeNotification(host);
    form->FreeNotification(this);
    FFloatForm = form;
    // Shown without taking the activation from anyone: a zero-sized owner for the pop-ups.
    host->HandleNeeded();
    host->SetVisible(true);
    FFloatHost = host;
    return host;
}

void TqelCustomToolWindow::SetParent(TWinControl* parent) {
    // During destruction no checks or events run: the window only leaves the list and its dock
    // before the inherited reparent.
    if (IsDestroying()) {
        std::erase(FloatingList(), this);
        if (FDockedTo) {
            TqelDock* d = FDockedTo;
            FDockedTo = nullptr;
            FIsDocked = false;
            d->UpdateMembership(this, false, true);
        }
        inherited::SetParent(parent);
        return;
    }
    if (parent && !dynamic_cast<TqelDock*>(parent) && !dynamic_cast<TCustomForm*>(parent))
        throw EInvalidOperation("A tool window can only be placed on a TqelDock or directly on the form");
    TWinControl* real = parent;
    // At run time a form parent is replaced by a floating host for it; in the designer the window
    // sits on the form itself.
    if (auto* form = dynamic_cast<TCustomForm*>(parent);
        form && !dynamic_cast<TqelFloatingWindowParent*>(form) && !ComponentState().Contains(csDesigning))
        real = EnsureFloatHost(form);
    // The same parent only refreshes the list entry, without events.
    if (real == FParent) {
        RegisterFloating(Floating());
        return;
    }
    // All real moves go through DoReparent with its events and locks.
    DoReparent(real);
}

void TqelCustomToolWindow::DoReparent(TWinControl* real) {
    auto* newDock = dynamic_cast<TqelDock*>(real);
    TqelDock* oldDock = FDockedTo;
    // Events run in this order: changing, changing with the target dock, recreating, then the
    // move, then recreated and changed at the end.
    FOnDockChanging(this);
    FOnDockChangingEx(this, newDock);
    FOnRecreating(this);
    {
        // Every lock taken here is released on every path, errors included: a failed reparent must
        // leave both docks arranging.
        TCounterGuard hide(FHideLock), reparent(FReparentLock);
        struct TDockSuspend {
            TqelDock* D;
            explicit TDockSuspend(TqelDock* d) : D(d) {
                if (D) D->SuspendArrange();
            }
            ~TDockSuspend() {
                if (D) D->ResumeArrange();
            }
            TDockSuspend(const TDockSuspend&) = delete;
            TDockSuspend& operator=(const TDockSuspend&) = delete;
        } suspendOld(oldDock), suspendNew(newDock != oldDock ? newDock : nullptr);
        NotifyDockChangingHidden(newDock);
        // A docked window is laid out for its new dock before it is inserted, so the dock sees the
        // new size.
        if (real && CurrentDockType() != qdtFloating) LayoutContents(true, CurrentDockType(), newDock);
        if (oldDock) {
            // With the last-dock option the old dock keeps the window as a member and only records
            // that it is not shown there; otherwise it drops it.
            if (FUseLastDock)
                oldDock->UpdateShown(this, true);
            else
                oldDock->UpdateMembership(this, false, true);
        }
        TqelFloatingWindowParent* oldHost = dynamic_cast<TqelFloatingWindowParent*>(FParent);
        const TPoint floatPos = FFloatPos; // inserting may move the window before it is placed
        const bool wasDocked = FIsDocked;
        // Dock fields are set before the inherited reparent, because code it triggers reads them.
        FDockedTo = newDock;
        FIsDocked = newDock != nullptr;
        TWinControl* oldParent = FParent;
        try {
            // The catch below puts the old dock and docked flag back, tries to restore the old
            // parent, and re-adds the window to the old dock before rethrowing.
            inherited::SetParent(real);
        } catch (...) {
            // Back where it was: the old parent, dock and membership; the locks go with the guards.
            FDockedTo = oldDock;
            FIsDocked = wasDocked;
            if (oldParent && FParent != oldParent) {
                try {
                    inherited::SetParent(oldParent);
                } catch (...) {
                }
            }
            if (oldDock) oldDock->UpdateMembership(this, true);
            throw;
        }
        // The old host is deleted only after the window has left it, and never when it is the new
        // parent.
        if (oldHost && oldHost != real) {
            if (FFloatHost == oldHost) FFloatHost = nullptr;
            delete oldHost;
        }
        // A new dock lists the window and becomes the last dock when the option is on.
        if (newDock) {
            if (FUseLastDock) {
                // The dock it remembered before no longer lists it.
                if (FLastDock && FLastDock != newDock) FLastDock->UpdateMembership(this, false);
                FLastDock = newDock;
            }
            newDock->UpdateMembership(this, true);
            RegisterFloating(false);
        } else if (Floating()) {
            RegisterFloating(true);
            // Inserting may have moved the window, so the float position saved before is put back.
            FFloatPos = floatPos;
            inherited::SetBounds(FFloatPos.X, FFloatPos.Y, FWidth, FHeight);
        } else {
            RegisterFloating(false);
        }
        // Recorded for FitToContents, which lays out by the kind the window had after its last
        // move.
        FPrevDockKind = CurrentDockType();
    }
    // Sizing, arrangement, visibility and the move notice run after the locks are released, so the
    // docks arrange and the window can show.
    FitToContents();
    if (FDockedTo) FDockedTo->ArrangeRows();
    UpdateFloatingVisibility();
    if (FParent) NotifyMoved();
    FOnRecreated(this);
    FOnDockChanged(this);
}

// Keeps the list free of duplicates: adding a listed window or removing an unlisted one does
// nothing.
void TqelCustomToolWindow::RegisterFloating(bool floating) {
    auto& list = FloatingList();
    const bool listed = std::find(list.begin(), list.end(), this) != list.end();
    if (floating && !listed) list.push_back(this);
    if (!floating && listed) std::erase(list, this);
}

void TqelCustomToolWindow::NotifyDockChangingHidden(TqelDock* target) {
    FOnDockChangingHidden(this, target);
}

void TqelCustomToolWindow::NotifyMoved() {
    FOnMove(this);
}

// False while the window is hidden, not floating, or being reparented.
bool TqelCustomToolWindow::ShouldShowFloating() const {
    if (!Floating() || !GetVisible() || FReparentLock > 0) return false;
    // A window on top of its form hides with the form: when the form is hidden or minimised, when
    // its MDI frame is, and when the application is minimised.
    if (FFloatingMode == qfmOnTopOfParentForm) {
        TCustomForm* f = OwnerForm();
        if (!f || !f->GetVisible()) return false;
        if (f->GetWindowState() == wsMinimized || (f->HandleAllocated() && IsIconic(f->GetHandle())))
            return false;
        if (TCustomForm* frame = f->MDIFrame())
            if (!frame->GetVisible() || frame->GetWindowState() == wsMinimized) return false;
        if (Application && Application->IsMinimized()) return false;
    }
    // Hiding when inactive applies in both floating modes.
    if (FHideWhenInactive && !AppActive()) return false;
    return true;
}

void TqelCustomToolWindow::UpdateFloatingVisibility() {
    if (!Floating()) return;
    // The caption is drawn inactive only when the window stays visible while the application is
    // inactive; with HideWhenInactive it hides instead.
    const bool inactive = !FHideWhenInactive && !AppActive();
    if (inactive != FCaptionInactive) {
        FCaptionInactive = inactive;
        // The frame is repainted only when the caption state actually changes.
        if (HandleAllocated()) Perform(WM_QELFLOATFRAME, 2);
    }
    if (!HandleAllocated()) {
        // The window is created lazily, only when it should show; otherwise it stays without one.
        if (ShouldShowFloating()) HandleNeeded();
        if (!HandleAllocated()) return;
    }
    UpdateTopMost();
    const bool show = ShouldShowFloating();
    const bool shown = IsWindowVisible(GetHandle());
    // SW_SHOWNA shows without activating, so the user's active window keeps focus.
    if (show != shown) ShowWindow(GetHandle(), show ? SW_SHOWNA : SW_HIDE);
}

bool TqelCustomToolWindow::ShouldBeTopMost() {
    if (!Floating()) return false;
    // On top of all forms, a window is top-most while enabled; before it has a window it counts as
    // top-most.
    if (FFloatingMode == qfmOnTopOfAllForms) return !HandleAllocated() || IsWindowEnabled(GetHandle());
    TCustomForm* f = OwnerForm();
    if (!f) return false;
    // Otherwise it follows the owner form: the form's real window style, or its stay-on-top style
    // before it has a window.
    if (f->HandleAllocated()) return (GetWindowLongPtr(f->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    return f->GetFormStyle() == fsStayOnTop;
}

void TqelCustomToolWindow::UpdateTopMost() {
    if (!Floating() || !HandleAllocated()) return;
    const bool want = ShouldBeTopMost();
    const bool is = (GetWindowLongPtr(GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // SetWindowPos runs only on a change, without moving, sizing or activating.
    if (want != is)
        SetWindowPos(GetHandle(), want ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Refreshes every floating window, over a copy of the list.
void TqelCustomToolWindow::UpdateAllFloating() {
    for (TqelCustomToolWindow* w : std::vector<TqelCustomToolWindow*>(FloatingList()))
        w->UpdateFloatingVisibility();
}

// The work area is that of the monitor nearest the window's centre.
void TqelCustomToolWindow::KeepOnScreen(bool force) {
    if (!Floating() && !force) return;
    const TRect r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    const TRect work = MonitorWorkArea({FLeft + FWidth / 2, FTop + FHeight / 2});
    // Without force, a window that overlaps the work area at all stays where it is.
    if (!force && !IntersectRect(r, work).IsEmpty()) return;
    int x = r.Left, y = r.Top;
    // Right and bottom are clamped first, then left and top, so a window larger than the work area
    // aligns its top-left corner. A 200-wide window at x 1800 on a work area ending at 1920 moves
    // to 1720.
    if (x + FWidth > work.Right) x = work.Right - FWidth;
    if (y + FHeight > work.Bottom) y = work.Bottom - FHeight;
    if (x < work.Left) x = work.Left;
    if (y < work.Top) y = work.Top;
    if (x != FLeft || y != FTop) SetBounds(x, y, FWidth, FHeight);
}

// ---- frames and hit testing ----------------------------------------------------------------------

TRect TqelCustomToolWindow::DockedCloseRect() const {
    // An empty rectangle, which contains no point, when no close button shows.
    if (!FIsDocked || !FCloseButtonWhenDocked || !FDockedTo || !FDockedTo->GetAllowDrag()) return {};
    const TRect f = DockedFrame(FDockedTo);
    // With the close button the handle inset is 14, so the button is 11 square. Horizontal docks
    // put it at {3,2,14,13}; vertical docks at the right end: a width of 100 gives {87,3,98,14}.
    const int handle = FDockedTo->DockType() == qdtHorizontal ? f.Left - 2 : f.Top - 2;
    const int size = handle - 3;
    if (FDockedTo->DockType() == qdtHorizontal) return {3, 2, 3 + size, 2 + size};
    const int clientW = FWidth - 4;
    const int x = clientW - size + 2;
    return {x, 3, x + size, 3 + size};
}

TRect TqelCustomToolWindow::FloatingCloseRect() const {
    if (!Floating() || !FCloseButton || !FShowCaption) return {};
    const TRect f = FloatingFrame();
    // Caption height, the gap between the top and bottom insets; the button is one pixel shorter.
    // With frame {3,18,3,3} and width 100 it is {83,3,97,17}.
    const int cap = f.Top - f.Bottom;
    const int size = cap - 1;
    return {FWidth - f.Right - size, f.Bottom, FWidth - f.Right, f.Bottom + size};
}

int TqelCustomToolWindow::HitTestAt(TPoint p) {
    // A docked window has no border hits, so it cannot be sized from its edges.
    if (FIsDocked) {
        if (DockedCloseRect().Contains(p)) return HTCLOSE;
        return HTCLIENT;
    }
    const TRect f = FloatingFrame();
    const TRect client{f.Left, f.Top, FWidth - f.Right, FHeight - f.Bottom};
    if (client.Contains(p)) return HTCLIENT;
    const TRect caption{f.Left, f.Bottom, FWidth - f.Right, f.Top};
    // The caption is client area for hit testing, so pressing it reaches MouseDown and starts the
    // drag loop; only the close button differs.
    if (caption.Contains(p)) return FloatingCloseRect().Contains(p) ? HTCLOSE : HTCLIENT;
    // A fixed frame answers HTBORDER, so no sizing cursor appears.
    if (!IsResizable()) return HTBORDER;
    const int bx = f.Left, by = f.Bottom;
    const bool left = p.X < bx, right = p.X >= FWidth - bx - 1;
    const bool top = p.Y < by, bottom = p.Y >= FHeight - by - 1;
    if (FCornerSizing) {
        // A corner reaches along each edge for the caption height plus the border minus one: with
        // bx 3 and a caption of 15, hits within 17 pixels of a corner size both ways.
        const int corner = (f.Top - f.Bottom) + bx - 1;
        if (left || right) {
            if (p.Y < corner) return left ? HTTOPLEFT : HTTOPRIGHT;
            if (p.Y >= FHeight - corner) return left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
        }
        if (top || bottom) {
            if (p.X < corner) return top ? HTTOPLEFT : HTBOTTOMLEFT;
            if (p.X >= FWidth - corner) return top ? HTTOPRIGHT : HTBOTTOMRIGHT;
        }
    }
    // Outside the corners, left and right take precedence over top and bottom.
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTBORDER;
}

void TqelCustomToolWindow::PaintBackgroundOrColor(HDC dc, TPoint dcOrigin, const TRect& area) {
    // The dock draws its background when it shows one on windows and manages to draw it; otherwise
    // the window's colour fills the area.
    if (FDockedTo && FDockedTo->ShowsBackgroundOnWindows() && FDockedTo->DrawBackground(dc, dcOrigin, area))
        return;
    FillSolidRect(dc, area, ColorToRGB(FColor));
}

void TqelCustomToolWindow::PaintDockedFrame(HDC dc) {
    if (!FDockedTo) return;
    const TRect frame = DockedFrame(FDockedTo);
    const bool horizontal = FDockedTo->DockType() == qdtHorizontal;
    const bool background = FDockedTo->ShowsBackgroundOnWindows();
    // Where this window's (0,0) lies in the dock parent's client coordinates, for the tiles.
    const TPoint origin{FDockedTo->GetLeft() + FDockedTo->LineInsets().Left + FLeft,
                        FDockedTo->GetTop() + FDockedTo->LineInsets().Top + FTop};
    TRect r{0, 0, FWidth, FHeight};
    if (FBorderStyle == qbsSingle) {
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    } else {
        HBRUSH b = CreateSolidBrush(ColorToRGB(FColor));
        FrameRect(dc, &r, b);
        DeleteObject(b);
    }
    // The ring and handle areas are drawn inside the one-pixel border: the four parts around the
    // client rectangle.
    const TRect inner = InflateRect(r, -1, -1);
    // The ring one pixel inside, then the handle area.
    const TRect client{frame.Left, frame.Top, FWidth - frame.Right, FHeight - frame.Bottom};
    for (const TRect& part : {TRect{inner.Left, inner.Top, inner.Right, client.Top},
                              TRect{inner.Left, client.Bottom, inner.Right, inner.Bottom},
                              TRect{inner.Left, client.Top, client.Left, client.Bottom},
                              TRect{client.Right, client.Top, inner.Right, client.Bottom}}) {
        if (part.IsEmpty()) continue;
        if (background)
            PaintBackgroundOrColor(dc, origin, part);
        else
            FillSolidRect(dc, part, ColorToRGB(FColor));
    }
    // No bars are drawn without a handle or when the dock does not allow dragging; the close
    // button alone may still be drawn.
    if (!FDockedTo->GetAllowDrag() || FDragHandle == qdhNone) {
        if (FCloseButtonWhenDocked && FDockedTo->GetAllowDrag()) {
            TRect cr = DockedCloseRect();
            DrawFrameControl(dc, &cr, DFC_CAPTION, DFCS_CAPTIONCLOSE | (FClosePressed ? DFCS_PUSHED : 0u));
        }
        return;
    }
    const int bars = FDragHandle == qdhDouble ? 2 : 1;
    int first = FDragHandle == qdhSingle ? 3 : 4;
    // The first bar's offset moves when the close button takes the handle inset. A double handle
    // without it draws bars at 4 and 7, each 3 wide.
    if (FCloseButtonWhenDocked) first = FDragHandle == qdhSingle ? 7 : 5;
    const int handle = horizontal ? frame.Left - 2 : frame.Top - 2;
    const int clientThickness = horizontal ? FHeight - 4 : FWidth - 4;
    int from = 2, to = clientThickness + 2;
    // Horizontal bars start below the button (from 14); vertical bars end before it, at the width
    // minus 14.
    if (FCloseButtonWhenDocked) {
        if (horizontal)
            from = handle;
        else
            to = (FWidth - 4) - handle + 4;
    }
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    for (int i = 0; i < bars; ++i) {
        const int at = first + i * 3;
        TRect bar = horizontal ? TRect{at, from, at + 3, to} : TRect{from, at, to, at + 3};
        if (bar.IsEmpty()) continue;
        DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        // One highlight pixel sits at the far end of each bar.
        if (horizontal)
            SetPixelV(dc, at, to - 1, light);
        else
            SetPixelV(dc, to - 1, at, light);
    }
    if (FCloseButtonWhenDocked) {
        TRect cr = DockedCloseRect();
        DrawFrameControl(dc, &cr, DFC_CAPTION, DFCS_CAPTIONCLOSE | (FClosePressed ? DFCS_PUSHED : 0u));
    }
}

void TqelCustomToolWindow::PaintFloatingFrame(HDC dc) {
    const TRect f = FloatingFrame();
    TRect r{0, 0, FWidth, FHeight};
    // The raised edge takes the outer two pixels; the fills below paint the rest of the border.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int bx = f.Left, by = f.Bottom;
    // The border between the edge and the client area is button face.
    FillSolidRect(dc, {2, 2, FWidth - 2, by}, face);
    FillSolidRect(dc, {2, FHeight - by, FWidth - 2, FHeight - 2}, face);
    FillSolidRect(dc, {2, by, bx, FHeight - by}, face);
    FillSolidRect(dc, {FWidth - bx, by, FWidth - 2, FHeight - by}, face);
    if (!FShowCaption) return;
    const int cap = f.Top - f.Bottom;
    TRect bar{bx, by, FWidth - bx, by + cap - 1};
    BOOL gradient = 0;
    SystemParametersInfo(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    TRect textBar = bar;
    const TRect close = FloatingCloseRect();
    // The system draws the small caption with the window's text, active unless the application is
    // inactive, with a gradient when the system uses one.
    DrawCaption(GetHandle(), dc, &textBar,
                DC_SMALLCAP | DC_TEXT | (FCaptionInactive ? 0u : static_cast<UINT>(DC_ACTIVE)) |
                    (gradient ? static_cast<UINT>(DC_GRADIENT) : 0u));
    // The last caption row is left as button face, a line below the caption bar.
    FillSolidRect(dc, {bx, by + cap - 1, FWidth - bx, by + cap}, face);
    if (!close.IsEmpty()) {
        const COLORREF capColor = GetSysColor(FCaptionInactive ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION);
        HBRUSH frameBrush = CreateSolidBrush(capColor);
        TRect outer = close;
        // The button is framed in the caption colour, and the glyph drawn one pixel inside.
        FrameRect(dc, &outer, frameBrush);
        DeleteObject(frameBrush);
        TRect glyph = InflateRect(close, -1, -1);
        DrawFrameControl(dc, &glyph, DFC_CAPTION, DFCS_CAPTIONCLOSE | (FClosePressed ? DFCS_PUSHED : 0u));
    }
}

void TqelCustomToolWindow::Paint() {
    TCanvas* cv = Canvas();
    const TRect r = GetClientRect();
    if (FDockedTo && FDockedTo->ShowsBackgroundOnWindows()) {
        const TRect frame = DockedFrame(FDockedTo);
        // The client area starts inside the frame, so the frame's insets are added to the origin
        // used by PaintDockedFrame.
        const TPoint origin{FDockedTo->GetLeft() + FDockedTo->LineInsets().Left + FLeft + frame.Left,
                            FDockedTo->GetTop() + FDockedTo->LineInsets().Top + FTop + frame.Top};
        if (FDockedTo->DrawBackground(cv->GetHandle(), origin, r)) return;
    }
    cv->GetBrush()->SetColor(FColor);
    cv->GetBrush()->SetStyle(bsSolid);
    cv->FillRect(r);
}

// ---- mouse ----------------------------------------------------------------------------------------

void TqelCustomToolWindow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft || IsDestroying()) return;
    // Clicks on a visible child are left to the child, except for children that let drags through.
    if (TControl* c = ControlAtPos({x, y}, true); c && c->GetVisible() && !IsDragThroughChild(c)) return;
    const TRect frame = NonClientInsets();
    // A double click toggles docking and starts no drag.
    if (shift.Contains(ssDouble)) {
        ToggleDocked();
        return;
    }
    // A dock that forbids dragging keeps its windows where they are.
    if (FIsDocked && FDockedTo && !FDockedTo->GetAllowDrag()) return;
    // The drag loop takes the point in window coordinates, so the frame insets are added to the
    // client point.
    BeginDragLoop({x + frame.Left, y + frame.Top});
}

void TqelCustomToolWindow::ToggleDocked() {
    if (FIsDocked) {
        // Only windows whose dock mode allows floating can leave the dock this way.
        if (FDockMode != qdmCanFloat) return;
        TCustomForm* form = OwnerForm();
        if (!form) return;
        // A window that never floated floats at its current client origin; forcing KeepOnScreen
        // then pulls it into the work area.
        if (FFloatPos == TPoint{0, 0}) FFloatPos = ClientOrigin();
        SetParent(form);
        KeepOnScreen(true);
        return;
    }
    // The last dock is preferred when the option is on; otherwise the default dock takes the
    // window at row 0 with the position set here.
    TqelDock* target = FUseLastDock ? FLastDock : nullptr;
    if (!target && FDefaultDock) {
        target = FDefaultDock;
        FDockRow = 0;
        FDockPos = -8;
    }
    if (target) SetParent(target);
}

void TqelCustomToolWindow::TrackCloseButton(bool docked) {
    HWND h = GetHandle();
    // Capture sends every mouse message to this window until the button is released.
    SetCapture(h);
    auto rectNow = [&] { return docked ? DockedCloseRect() : FloatingCloseRect(); };
    auto pressedAt = [&](TPoint screen) {
        TRect wr;
        GetWindowRect(h, &wr);
        return rectNow().Contains({screen.X - wr.Left, screen.Y - wr.Top});
    };
    // The press that starts tracking hit the button.
    FClosePressed = true;
    Perform(docked ? WM_QELDOCKEDFRAME : WM_QELFLOATFRAME, 1);
    bool accepted = false;
    MSG m;
    for (;;) {
        // A WM_QUIT ends tracking, and PostQuitMessage posts it again for the application's own
        // message loop.
        if (GetMessage(&m, nullptr, 0, 0) <= 0) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // Tracking stops when the window goes away or another window takes the capture.
        if (!IsWindow(h) || GetCapture() != h) break;
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            TPoint p = LParamToPoint(m.lParam);
            ::qel::ClientToScreen(m.hwnd, &p);
            const bool over = pressedAt(p);
            // The pressed look follows the pointer: it shows while over the button and clears when
            // the pointer leaves.
            if (over != FClosePressed) {
                FClosePressed = over;
                Perform(docked ? WM_QELDOCKEDFRAME : WM_QELFLOATFRAME, 1);
            }
            if (m.message == WM_LBUTTONUP) {
                accepted = over;
                break;
            }
            // Mouse messages are consumed by the loop; all other messages are dispatched normally.
            continue;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    if (GetCapture() == h) ReleaseCapture();
    // The window may have been destroyed while messages were dispatched; then nothing more is
    // touched.
    if (IsDestroying() || !IsWindow(h)) return;
    FClosePressed = false;
    Perform(docked ? WM_QELDOCKEDFRAME : WM_QELFLOATFRAME, 1);
    if (!accepted) return;
    bool canClose = true;
    // The close-query handler can veto; otherwise the window hides and OnClose runs.
    FOnCloseQuery(this, canClose);
    if (!canClose) return;
    SetVisible(false);
    FOnClose(this);
}

void TqelCustomToolWindow::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_NCCALCSIZE: {
        // With WParam set, the first rectangle of NCCALCSIZE_PARAMS is the proposed window
        // rectangle; it becomes the client rectangle.
        TRect* r = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                            : reinterpret_cast<TRect*>(m.LParam);
        if (r) {
            const TRect in = NonClientInsets();
            r->Left += in.Left;
            r->Top += in.Top;
            // Right and bottom never cross left and top, so a small window gets an empty client
            // area, not a negative one.
            r->Right = std::max(r->Left, r->Right - in.Right);
            r->Bottom = std::max(r->Top, r->Bottom - in.Bottom);
        }
        m.Result = 0;
        return;
    }
    case WM_NCPAINT:
    case WM_QELDOCKEDFRAME:
    case WM_QELFLOATFRAME: {
        if (!HandleAllocated()) return;
        // The window DC covers the whole window; the client area is clipped out, so only the frame
        // is painted.
        HDC dc = GetWindowDC(GetHandle());
        if (!dc) return;
        // While the window is printed this is the printer's DC: its clipping is given back as found.
        const int saved = SaveDC(dc);
        TRect client = GetClientRect();
        const TRect in = NonClientInsets();
        ExcludeClipRect(dc, in.Left, in.Top, in.Left + client.Width(), in.Top + client.Height());
        if (FIsDocked)
            PaintDockedFrame(dc);
        else
            PaintFloatingFrame(dc);
        RestoreDC(dc, saved);
        ReleaseDC(GetHandle(), dc);
        return;
    }
    case WM_PRINT: {
        // The client is printed by the default handling, then the frame is drawn on the given DC
        // when the request includes the non-client area.
        inherited::Dispatch(m);
        if (m.LParam & PRF_NONCLIENT) {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            const int saved = SaveDC(dc);
            TRect client = GetClientRect();
            const TRect in = NonClientInsets();
            ExcludeClipRect(dc, in.Left, in.Top, in.Left + client.Width(), in.Top + client.Height());
            if (FIsDocked)
                PaintDockedFrame(dc);
            else
                PaintFloatingFrame(dc);
            RestoreDC(dc, saved);
        }
        return;
    }
    case WM_NCHITTEST: {
        TRect wr;
        GetWindowRect(GetHandle(), &wr);
        // The screen point is made relative to the window's top-left, as HitTestAt expects.
        m.Result = HitTestAt({LParamX(m.LParam) - wr.Left, LParamY(m.LParam) - wr.Top});
        return;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        const int hit = static_cast<int>(m.WParam);
        if (hit == HTCLOSE) {
            TrackCloseButton(FIsDocked);
            return;
        }
        // Sizing from the edges runs in its own loop, only for a floating, resizable window.
        if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && Floating() && IsResizable()) {
            RunResizeLoop(hit, LParamToPoint(m.LParam));
            return;
        }
        // Other non-client presses skip the default handling, so the system's own move and size
        // loops never start.
        m.Result = 0;
        return;
    }
    case WM_MOUSEACTIVATE:
        // A click on a floating window never activates it; its form is activated instead.
        if (Floating()) {
            if (FActivateParent && FFloatingMode == qfmOnTopOfParentForm)
                if (TCustomForm* f = OwnerForm(); f && f->HandleAllocated() && f->GetVisible())
                    SetActiveWindow(f->GetHandle());
            // The form is activated by hand when FActivateParent is set and the window sits on top
            // of its form.
            m.Result = MA_NOACTIVATE;
            return;
        }
        inherited::Dispatch(m);
        return;
    case WM_GETMINMAXINFO: {
        if (auto* mmi = reinterpret_cast<MINMAXINFO*>(m.LParam)) {
            // The window may be sized down to one pixel and up to 32767.
            mmi->ptMinTrackSize = {1, 1};
            mmi->ptMaxTrackSize = {32767, 32767};
        }
        return;
    }
    // Clearing SWP_SHOWWINDOW stops any show, even one coming from outside, that the floating rule
    // forbids.
    case WM_WINDOWPOSCHANGING: {
        // The floating rule decides whether the window may show.
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam);
            pos && Floating() && (pos->flags & SWP_SHOWWINDOW) && !ShouldShowFloating())
            pos->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
        inherited::Dispatch(m);
        return;
    }
    case WM_CLOSE:
        // Closing a floating window closes its form.
        if (Floating()) {
            // The form's Close runs its usual close handling; the floating window itself is not
            // destroyed here.
            if (TCustomForm* f = OwnerForm()) f->Close();
            return;
        }
        inherited::Dispatch(m);
        return;
    case WM_MOVE:
        inherited::Dispatch(m);
        // The float position follows the real window position after every move.
        if (Floating()) FFloatPos = {FLeft, FTop};
        NotifyMoved();
        return;
    case CM_VISIBLECHANGED:
        inherited::Dispatch(m);
        // Both the current dock and a remembered last dock update the window's shown state.
        if (FDockedTo) FDockedTo->UpdateShown(this);
        if (FLastDock && FLastDock != FDockedTo) FLastDock->UpdateShown(this);
        UpdateFloatingVisibility();
        FOnVisibleChanged(this);
        return;
    case CM_SHOWINGCHANGED:
        inherited::Dispatch(m);
        UpdateFloatingVisibility();
        return;
    case WM_ENABLE:
        inherited::Dispatch(m);
        // In the all-forms mode top-most depends on whether the window is enabled.
        UpdateTopMost();
        return;
    case CM_TEXTCHANGED:
        inherited::Dispatch(m);
        // The caption shows the window's text, so a floating frame repaints.
        if (Floating()) Perform(WM_QELFLOATFRAME, 4);
        return;
    case CM_COLORCHANGED:
        inherited::Dispatch(m);
        // The docked frame is drawn in the window's colour.
        if (FIsDocked) Perform(WM_QELDOCKEDFRAME);
        return;
    default: inherited::Dispatch(m);
    }
}

// Draws a dashed frame `width` pixels thick; a rectangle too thin for two sides is inverted whole.
// The four bands do not overlap, so every pixel is inverted once.
void DrawDragOutline(HDC dc, const TRect& r, int width) {
    if (r.IsEmpty()) return;
    // An 8 x 8 half-tone: alternate pixels, so that XOR-ing it twice restores the screen.
    static const uint16_t pattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP bmp = CreateBitmap(8, 8, 1, 1, pattern);
    HBRUSH brush = CreatePatternBrush(bmp);
    HGDIOBJ old = SelectObject(dc, brush);
    if (r.Width() <= 2 * width || r.Height() <= 2 * width) {
        PatBlt(dc, r.Left, r.Top, r.Width(), r.Height(), PATINVERT);
    } else {
        PatBlt(dc, r.Left, r.Top, r.Width(), width, PATINVERT);
        PatBlt(dc, r.Left, r.Bottom - width, r.Width(), width, PATINVERT);
        PatBlt(dc, r.Left, r.Top + width, width, r.Height() - 2 * width, PATINVERT);
        PatBlt(dc, r.Right - width, r.Top + width, width, r.Height() - 2 * width, PATINVERT);
    }
    // The old brush is selected back before the brush and bitmap are deleted.
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteObject(bmp);
}

} // namespace qel
