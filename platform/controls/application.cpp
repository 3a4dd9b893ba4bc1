// The application object: message loop, idle work, mouse-over tracking, hints, exceptions, releases.
#include <algorithm>
#include <unistd.h>

#include "platform/controls/actions.h"
#include "platform/controls/forms.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/windows/backend.h"

namespace qel {

namespace {
// The application's one pending wake-up timer for hint deadlines (0: none) and its deadline.
uintptr_t GWakeTimer = 0;
uint64_t GWakeDue = 0;
} // namespace

QEL_IMPLEMENT_CLASS(TApplication)

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
    Destroying();
    // The wake-up timer is module-wide rather than a component, so it is killed here explicitly.
    if (GWakeTimer) KillTimer(nullptr, GWakeTimer);
    GWakeTimer = 0;
    // Pending releases are dropped here without deleting their forms.
    FReleaseQueue.clear();
    // Forms go before the hint window and the utility window.
    DestroyComponents();
    if (FHandle) {
        DeallocateHWnd(FHandle);
        FHandle = nullptr;
    }
}

void TApplication::Initialize() {
    FInitialized = true;
}

void TApplication::AddCreatedForm(TCustomForm* form) {
    // The first form registered becomes the main form; later ones and null do not replace it.
    if (!FMainForm && form) FMainForm = form;
}

void TApplication::SetTitle(const std::string& v) {
    FTitle = v;
    if (FHandle) SetWindowText(FHandle, v.c_str());
}

std::string TApplication::ExeName() const {
    return ProgramFileName();
}

HWND TApplication::Handle() {
    // If the window was destroyed elsewhere, it is created again on demand and gets the title
    // back.
    if (FHandle && !IsWindow(FHandle)) FHandle = nullptr;
    if (!FHandle) {
        FHandle = AllocateHWnd(TWindowProc(this, &TApplication::OnAppWndProc));
        if (FHandle) SetWindowText(FHandle, FTitle.c_str());
    }
    return FHandle;
}

int TApplication::HookMainWindow(TWindowHook hook) {
    // Ids start at 1 and only grow, so unhooking by id removes exactly that hook.
    int id = ++FNextWindowHook;
    FWindowHooks.emplace_back(id, std::move(hook));
    return id;
}

void TApplication::UnhookMainWindow(int id) {
    std::erase_if(FWindowHooks, [id](const auto& h) { return h.first == id; });
}

void TApplication::OnAppWndProc(TMessage& m) {
    // A copy: a hook may remove itself or others while it runs.
    auto hooks = FWindowHooks;
    // The newest hook runs first; the first one that returns true consumes the message and skips
    // the default handling.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if (it->second && it->second(m)) return;
    switch (m.Msg) {
    case WM_ACTIVATEAPP: SetActive(m.WParam != 0); return;
    default: m.Result = DefWindowProc(FHandle, m.Msg, m.WParam, m.LParam); return;
    }
}

void TApplication::SetActive(bool active) {
    if (active == FActive) return;
    FActive = active;
    // Deactivation cancels any hint before OnDeactivate runs.
    if (active)
        FOnActivate(this);
    else {
        CancelHint();
        FOnDeactivate(this);
    }
}

// Returns the application to its start-up state without destroying its components; the main form
// is forgotten, not deleted.
void TApplication::ResetState() {
    FReleaseQueue.clear();
    CancelHint();
    if (GWakeTimer) KillTimer(nullptr, GWakeTimer);
    GWakeTimer = 0;
    GWakeDue = 0;
    delete FHintWindow;
    FHintWindow = nullptr;
    FMouseControl = nullptr;
    FMainForm = nullptr;
    FTerminated = false;
    FActive = true;
    FMinimized = false;
    FModalLevel = 0;
    FAbandonedModal = 0;
    if (FHandle) DeallocateHWnd(FHandle);
    FHandle = nullptr;
}

void TApplication::Terminate() {
    FTerminated = true;
    // The flag ends Run's loop after the current message, and the posted quit also ends any loop
    // that reads it.
    PostQuitMessage(0);
}

void TApplication::Run() {
    FInitialized = true;
    if (FMainForm) {
        // Run shows a hidden main form, then handles messages until terminated; an exception from
        // one message goes to HandleException and the loop goes on.
        if (!FMainForm->GetVisible()) FMainForm->Show();
    }
    do {
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    } while (!FTerminated);
}

bool TApplication::IsKeyMsg(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    // Key messages are routed to the capture window if there is one, so the capturing control sees
    // keys first.
    HWND wnd = GetCapture() ? GetCapture() : msg.hwnd;
    TWinControl* c = TWinControl::FindControl(wnd);
    if (!c) return false;
    uint32_t cn = 0;
    switch (msg.message) {
    case WM_KEYDOWN: cn = CN_KEYDOWN; break;
    case WM_SYSKEYDOWN: cn = CN_SYSKEYDOWN; break;
    case WM_CHAR: cn = CN_CHAR; break;
    case WM_SYSCHAR: cn = CN_SYSCHAR; break;
    default: return false;
    }
    // A nonzero result from the CN_ notification consumes the key: it is then neither translated
    // nor dispatched.
    return c->Perform(cn, static_cast<uintptr_t>(msg.wParam), static_cast<intptr_t>(msg.lParam)) != 0;
}

bool TApplication::ProcessMessage() {
    MSG msg{};
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        FTerminated = true;
        return true;
    }
    bool handled = false;
    // A message claimed by OnMessage skips hint cancelling, key handling and dispatch, but
    // releases and mouse tracking still run after it.
    FOnMessage(msg, handled);
    if (!handled) {
        // Any key or button press hides a shown hint.
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN: CancelHint(); break;
        default: break;
        }
        if (!IsKeyMsg(msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    ProcessReleases();
    // Releases are processed after every message; mouse-over tracking runs only after mouse
    // messages.
    if (IsMouseMessage(msg.message) || msg.message == WM_NCMOUSEMOVE) DoMouseIdle();
    return true;
}

bool TApplication::IsMouseMessage(uint32_t msg) {
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
}

void TApplication::ProcessMessages() {
    // A bounded number of rounds: a handler that keeps posting cannot trap the caller.
    for (int i = 0; i < 100000 && ProcessMessage(); ++i) {
    }
    // Idle runs once after the queue is drained or the round limit is reached.
    Idle();
}

bool TApplication::Idle() {
    ProcessReleases();
    DoMouseIdle();
    // OnIdle may set done to false when it has more work; then actions are not updated and
    // HandleMessage does not wait.
    bool done = true;
    try {
        FOnIdle(this, done);
        // Actions follow the state of the program while it waits for the user.
        if (done) UpdateActionsOnIdle();
    } catch (...) {
        HandleException(this);
    }
    CheckSynchronize();
    return done;
}

void TApplication::HandleMessage() {
    if (ProcessMessage()) return;
    // Nothing queued: wait for input or a timer (hint deadlines run on timers too).
    if (Idle() && !FTerminated) WaitMessage();
}

// Must be called inside a catch block: it rethrows the current exception to sort it. EAbort is
// silent, standard exceptions are passed on, and anything else is wrapped as an unknown exception.
void TApplication::HandleException(TObject* sender) {
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        HandleException(sender, e);
    } catch (...) {
        Exception e("Unknown exception");
        HandleException(sender, e);
    }
}

void TApplication::HandleException(TObject* sender, const std::exception& e) {
    // EAbort stays silent here too when passed directly.
    if (dynamic_cast<const EAbort*>(&e)) return;
    if (FOnException)
        FOnException(sender, e);
    else
        ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    FLastShownError = e.what();
    std::string msg = FLastShownError;
    // "File not found" becomes "File not found."; an empty message stays empty.
    if (!msg.empty() && msg.back() != '.') msg += '.';
    // Headless runs have nobody to read a message box: the text is kept in LastShownError.
    if (GetBackend() && GetBackend()->Name() == "headless") return;
    MessageBox(msg, FTitle, static_cast<UINT>(MB_OK) | static_cast<UINT>(MB_ICONSTOP));
}

bool TApplication::InputCanArrive() const {
    // On the headless desktop only queued messages and due timers can wake a loop up.
    if (!GetBackend() || GetBackend()->Name() != "headless") return true;
    // Returns whether input is queued or a synchronize request is pending.
    return GetQueueStatus(QS_ALLINPUT) != 0 || SyncRequestPending();
}

void TApplication::QueueRelease(TControl* form) {
    QueueRelease(form, MessageHandlerDepth());
}

void TApplication::QueueRelease(TControl* form, int handlerDepth) {
    // A second request for the same form keeps one entry with the shallower depth: queued at depth
    // 3 and then at 1, it is released at depth 1.
    for (TPendingRelease& r : FReleaseQueue)
        if (r.Form == form) {
            r.Depth = std::min(r.Depth, handlerDepth);
            return;
        }
    FReleaseQueue.push_back({form, handlerDepth});
    // Wake a loop waiting for messages so the release is not delayed until the next input.
    if (FHandle) PostMessage(FHandle, WM_NULL, 0, 0);
}

void TApplication::CancelRelease(TControl* form) {
    FReleaseQueue.erase(std::remove_if(FReleaseQueue.begin(), FReleaseQueue.end(),
                                       [form](const TPendingRelease& r) { return r.Form == form; }),
                        FReleaseQueue.end());
}

void TApplication::ProcessReleases() {
    // A form released inside a message handler waits until that handler has returned; one released
    // outside any handler goes at the next opportunity outside handlers.
    int depth = MessageHandlerDepth();
    for (size_t i = 0; i < FReleaseQueue.size();) {
        TPendingRelease r = FReleaseQueue[i];
        // An entry runs once the handler it was queued in has returned. Queued at depth 2, it runs
        // at depth 1. Queued at depth 1, it waits at depth 1. Queued at 0, it runs only at 0.
        if (r.Depth > depth || (r.Depth == 0 && depth == 0)) {
            FReleaseQueue.erase(FReleaseQueue.begin() + static_cast<std::ptrdiff_t>(i));
            delete r.Form; // may release or cancel others: start over
            i = 0;
        } else {
            ++i;
        }
    }
}

void TApplication::ControlDestroyed(TControl* control) {
    // Clears every application pointer to the dying control so none dangles; a hint for it is
    // hidden and its pending show dropped.
    if (Screen) Screen->ControlRemoved(control);
    if (!Application) return;
    if (Application->FMouseControl == control) Application->FMouseControl = nullptr;
    if (Application->FHintControl == control) {
        Application->FHintControl = nullptr;
        Application->HideHint();
        Application->FHintDue = 0;
    }
    if (control == Application->FHintWindow) Application->FHintWindow = nullptr;
    if (control == Application->FMainForm) Application->FMainForm = nullptr;
}

void TApplication::Minimize() {
    if (FMinimized) return;
    FMinimized = true;
    // Only visible, unparented forms with a handle are hidden; Visible stays true, so Restore
    // shows the same forms again, in reverse order and without activating them.
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f->GetVisible() && !f->GetParent() && f->HandleAllocated()) ShowWindow(f->Handle(), SW_HIDE);
    }
    FOnMinimize(this);
}

void TApplication::Restore() {
    if (!FMinimized) return;
    FMinimized = false;
    for (int i = Screen->FormCount() - 1; i >= 0; --i) {
        TCustomForm* f = Screen->Forms(i);
        if (f->GetVisible() && !f->GetParent() && f->HandleAllocated()) ShowWindow(f->Handle(), SW_SHOWNA);
    }
    if (FMainForm && FMainForm->GetVisible()) FMainForm->SetFocus();
    FOnRestore(this);
}

void TApplication::BringToFront() {
    // The active form is preferred, then the main form.
    TCustomForm* f = Screen->ActiveForm() ? Screen->ActiveForm() : FMainForm;
    if (f && f->HandleAllocated()) {
        SetWindowPos(f->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(f->Handle());
    }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    // An empty caption falls back to the application title.
    return ShowMessageBox(text, caption.empty() ? FTitle : caption, flags);
}

void TApplication::NormalizeTopMosts() {
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        // Stay-on-top forms lose topmost here and get it back in RestoreTopMosts, without
        // activation in either case.
        if (f->GetFormStyle() == fsStayOnTop && f->HandleAllocated() && !f->GetParent())
            SetWindowPos(f->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void TApplication::RestoreTopMosts() {
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f->GetFormStyle() == fsStayOnTop && f->HandleAllocated() && !f->GetParent())
            SetWindowPos(f->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

bool TApplication::HelpCommand(uint16_t command, intptr_t data) {
    // OnHelp decides the result; callHelp is passed but ignored, and without a handler the result
    // is false.
    bool callHelp = true, result = false;
    FOnHelp(command, data, callHelp, result);
    return result;
}

bool TApplication::HelpContext(int context) {
    return HelpCommand(HELP_CONTEXT, context);
}

// ---- hints ------------------------------------------------------------------------------------------------

void TApplication::SetHint(const std::string& v) {
    // OnHint fires only when the text really changes.
    if (v == FHint) return;
    FHint = v;
    FOnHint(this);
}

void TApplication::SetShowHint(bool v) {
    if (v == FShowHint) return;
    FShowHint = v;
    // Turning hints off cancels any pending or shown hint.
    if (!v) CancelHint();
}

void TApplication::SetHintColor(TColor v) {
    FHintColor = v;
    if (FHintWindow) FHintWindow->SetColor(v);
}

namespace {
// The hint text of a control: its own, or the nearest parent's while ParentShowHint chains up.
bool ShowsHint(TControl* c) {
    // Walks up while ParentShowHint is set and a parent exists; the first control that does not
    // inherit (or the top) decides. For example, a button inheriting from a panel with ShowHint
    // true shows hints.
    for (TControl* p = c; p; p = p->GetParent())
        if (!p->GetParentShowHint() || !p->GetParent()) return p->GetShowHint();
    return false;
}
std::string ShortHint(const std::string& hint) {
    // "Save|Saves the file" gives short "Save" and long "Saves the file"; without a bar, both are
    // the whole text.
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}
std::string LongHint(const std::string& hint) {
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}
std::string HintOf(TControl* c) {
    // The nearest non-empty hint up the parent chain.
    for (TControl* p = c; p; p = p->GetParent())
        if (!p->GetHint().empty()) return p->GetHint();
    return {};
}
} // namespace

void TApplication::DoMouseIdle() {
    TPoint pos = CursorPosition();
    TControl* target = TWinControl::FindDragTarget(pos, true);
    TControl* capture = GetCaptureControl();
    // While the mouse is captured by the control already under tracking, that control stays the
    // mouse control even if the cursor leaves it.
    if (capture && target != capture) target = capture == FMouseControl ? FMouseControl : target;
    if (target != FMouseControl) {
        TControl* old = FMouseControl;
        FMouseControl = target;
        // Leave is sent before enter, and FMouseControl is read again afterwards because the leave
        // handler may change it.
        if (old) old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<intptr_t>(old));
        if (target && FMouseControl == target)
            target->Perform(CM_MOUSEENTER, 0, reinterpret_cast<intptr_t>(target));
        // The application hint (status text) is the long part.
        SetHint(target ? LongHint(HintOf(target)) : std::string());
    }
    // Hint timing on the platform clock.
    TControl* hintControl = target && target->IsEnabledChain() ? target : nullptr;
    if (hintControl != FHintControl) {
        bool wasShown = FHintActive;
        HideHint();
        FHintControl = hintControl;
        FHintDue = 0;
        if (hintControl && FShowHint && FActive && !capture) {
            // Moving from a shown hint to another control uses the short pause. At least 1 ms
            // keeps FHintDue nonzero. No hint starts while the mouse is captured, the application
            // is inactive or ShowHint is off.
            uint64_t pause = static_cast<uint64_t>(wasShown ? FHintShortPause : FHintPause);
            FHintDue = Clock().Milliseconds() + std::max<uint64_t>(pause, 1);
            WakeAt(FHintDue);
        }
    }
    uint64_t now = Clock().Milliseconds();
    // Deadlines are checked on every call, whether it comes from a message or from the wake-up
    // timer.
    if (FHintDue && now >= FHintDue) {
        FHintDue = 0;
        ActivateHint(pos);
    }
    if (FHintHideDue && now >= FHintHideDue) {
        FHintHideDue = 0;
        HideHint();
    }
}

void TApplication::ActivateHint(TPoint cursorPos) {
    TControl* c = FHintControl ? FHintControl : TWinControl::FindDragTarget(cursorPos, true);
    if (!c) return;
    THintInfo info;
    info.HintControl = c;
    // The hint appears 20 pixels below the cursor.
    info.HintPos = {cursorPos.X, cursorPos.Y + 20};
    info.HintMaxWidth = Screen->Width();
    info.HintColor = FHintColor;
    info.CursorPos = c->ScreenToClient(cursorPos);
    info.CursorRect = c->GetClientRect();
    info.HideTimeout = FHintHidePause;
    info.HintStr = ShortHint(HintOf(c));
    bool canShow = ShowsHint(c);
    // A nonzero CM_HINTSHOW result vetoes the hint; the control may also edit info.
    if (canShow) canShow = c->Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)) == 0;
    // The application's handler sees every hint request, also for controls without a hint text.
    FOnShowHint(info.HintStr, canShow, info);
    if (!canShow || info.HintStr.empty()) {
        HideHint();
        return;
    }
    if (!FHintWindow) FHintWindow = new THintWindow(this);
    FHintWindow->SetColor(info.HintColor);
    // The rectangle is computed at the origin, then moved to HintPos.
    TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
    r = OffsetRect(r, info.HintPos.X, info.HintPos.Y);
    FHintWindow->ActivateHint(r, info.HintStr);
    FHintActive = true;
    FHintHideDue =
        info.HideTimeout > 0 ? Clock().Milliseconds() + static_cast<uint64_t>(info.HideTimeout) : 0;
    if (FHintHideDue) WakeAt(FHintHideDue);
}

void TApplication::WakeAt(uint64_t when) {
    // A one-shot timer makes the message loop run the idle work at the deadline. There is one such
    // timer at a time, for the earliest deadline: every key press cancels the hint and the next idle
    // asks again, so a held key would otherwise leave a timer behind per repeat.
    uint64_t now = Clock().Milliseconds();
    if (GWakeTimer) {
        KillTimer(nullptr, GWakeTimer);
        // An earlier deadline still in the future wins: pending at now+300 and asked for now+500,
        // the timer fires at now+300, and its callback then schedules now+500.
        if (GWakeDue > now && GWakeDue < when) when = GWakeDue;
    }
    // A deadline already past fires after 1 ms.
    UINT ms = when > now ? static_cast<UINT>(when - now) : 1;
    // The shared id lets the callback kill its own timer, since the id is known only after
    // SetTimerMethod returns.
    auto id = std::make_shared<uintptr_t>(0);
    *id = SetTimerMethod(ms, [id] {
        KillTimer(nullptr, *id);
        // The globals are cleared only if this is still the current timer, not one already
        // replaced.
        if (*id == GWakeTimer) {
            GWakeTimer = 0;
            GWakeDue = 0;
        }
        if (!Application) return;
        Application->DoMouseIdle();
        // A later deadline than the one just met still needs its wake-up.
        uint64_t next = 0;
        for (uint64_t due : {Application->FHintDue, Application->FHintHideDue})
            if (due && (!next || due < next)) next = due;
        // DoMouseIdle may already have armed a new timer, in which case none is added.
        if (next && !GWakeTimer) Application->WakeAt(next);
    });
    GWakeTimer = *id;
    GWakeDue = when;
}

void TApplication::HideHint() {
    // The hint window is kept for reuse; only its handle is released.
    if (FHintWindow && FHintWindow->IsHintShown()) FHintWindow->ReleaseHandle();
    FHintActive = false;
    FHintHideDue = 0;
}

void TApplication::CancelHint() {
    HideHint();
    FHintDue = 0;
    // Forgetting the control makes the next DoMouseIdle treat it as new and restart the full
    // pause, since HideHint has cleared FHintActive.
    FHintControl = nullptr;
}

} // namespace qel
