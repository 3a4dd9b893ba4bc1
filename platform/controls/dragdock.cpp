// The drag manager (drag and drop, dragging controls into dock sites) and docking.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_set>

#include "platform/controls/forms.h"

namespace qel {

void DragForgetControl(TControl* control);

QEL_IMPLEMENT_CLASS(TDragDockObject)

namespace {

// One drag in progress: the mouse is captured by a utility window until the button is released or the
// drag is cancelled; Esc is caught on its way out of the message queue.
struct TDragSession {
    TControl* Source = nullptr;
    // The drag object is the one that OnStartDrag supplied; it is not ours to free.
    TObject* DragObject = nullptr; // the object OnStartDrag supplied (not ours to free)
    // This is set only when OnStartDock supplied no TDragDockObject; DockObject then points into
    // it.
    std::unique_ptr<TDragDockObject> OwnDockObject;
    TDragDockObject* DockObject = nullptr;
    // Taken from the control's DragKind: true means a docking drag, false means drag and drop.
    bool Dock = false;
    // Becomes true once the cursor has moved the threshold distance, or at once for an immediate
    // drag. Until then, no target is told anything.
    bool Active = false;
    // Set as soon as teardown begins, so messages and hook calls arriving during teardown are
    // ignored.
    bool Ending = false;
    // The screen cursor position when BeginDrag ran.
    TPoint Start;
    TPoint Grab;                 // cursor offset inside the dragged control (docking)
    TPoint Last{-32768, -32768}; // the last position the drag moved to
    int Threshold = 5;
    // The control currently under the cursor that was last sent dmDragEnter, or nullptr.
    TControl* Target = nullptr;
    // The last answer from Target to enter or move. A drop happens only when this is true.
    bool Accepted = false;
    TCursor Cursor = crDefault;
    // A utility window that holds the mouse capture and receives its messages through DragWndProc.
    HWND Window = nullptr;
    // The WH_GETMESSAGE hook used to catch Esc.
    HHOOK Hook = nullptr;
};

// At most one drag runs at a time; BeginDrag does nothing while this is set.
std::unique_ptr<TDragSession> GDrag;
// The floating host forms ManualFloat made.
std::unordered_set<TCustomForm*>& FloatHosts() {
    static std::unordered_set<TCustomForm*> hosts;
    return hosts;
}

TObject* SourceObject(const TDragSession& s) {
    // This is what handlers receive as the source: the dock object when docking, otherwise the
    // object OnStartDrag supplied, or the control itself if it supplied none.
    if (s.Dock) return s.DockObject;
    return s.DragObject ? s.DragObject : s.Source;
}

// The dock site under a screen point: the nearest windowed control with DockSite on, outside the
// control being docked.
TWinControl* FindDockSite(TPoint p, TControl* source) {
    TControl* c = TWinControl::FindDragTarget(p, false);
    auto* sw = dynamic_cast<TWinControl*>(source);
    for (TControl* x = c; x; x = x->GetParent()) {
        auto* w = dynamic_cast<TWinControl*>(x);
        // A control cannot dock into itself or into one of its own children, so those are skipped
        // as the walk goes up the parent chain.
        if (!w || w == source || (sw && sw->ContainsControl(w))) continue;
        if (!w->GetDockSite()) continue;
        TRect influence;
        bool canDock = true;
        w->GetSiteInfo(source, influence, p, canDock);
        // The site must both allow docking and have an influence rectangle that contains the
        // point.
        if (canDock && influence.Contains(p)) return w;
    }
    return nullptr;
}

bool SendDragOver(TDragSession& s, TControl* target, TPoint p, TDragState state) {
    if (s.Dock) {
        // The dock object is updated before the message is sent so that the site's DockOver
        // handler sees the current position and target.
        s.DockObject->DragPos = p;
        s.DockObject->DragTarget = static_cast<TWinControl*>(target);
    }
    TDragRec rec;
    rec.Pos = p;
    rec.Source = SourceObject(s);
    rec.Target = target;
    rec.Docking = s.Dock;
    TDragMessage msg = state == dsDragEnter ? dmDragEnter : state == dsDragLeave ? dmDragLeave : dmDragMove;
    // ControlDragMessage sets the result to 1 when the control accepts, so a nonzero result means
    // accepted.
    return target->Perform(CM_DRAG, msg, reinterpret_cast<intptr_t>(&rec)) != 0;
}

void UpdateCursor(TDragSession& s) {
    // An accepting target shows the source's drag cursor, or the default cursor when docking.
    // Anything else shows the no-drop cursor.
    s.Cursor = s.Accepted ? (s.Dock ? crDefault : s.Source->GetDragCursor()) : crNoDrop;
    SetCursor(LoadStandardCursor(s.Cursor));
}

void DragTo(TDragSession& s, TPoint p) {
    TControl* t = s.Dock ? FindDockSite(p, s.Source) : TWinControl::FindDragTarget(p, false);
    if (s.Dock) {
        int w = s.Source->GetUndockWidth(), h = s.Source->GetUndockHeight();
        // The rectangle keeps the grab offset and the undock size. For example, with the cursor at
        // (500, 300), a grab of (20, 10) and an undock size of 200 x 150, it is (480, 290, 680,
        // 440).
        s.DockObject->DockRect = {p.X - s.Grab.X, p.Y - s.Grab.Y, p.X - s.Grab.X + w, p.Y - s.Grab.Y + h};
    }
    if (t != s.Target) {
        if (s.Target) SendDragOver(s, s.Target, p, dsDragLeave);
        // A dmDragLeave handler may end or cancel the drag, which frees s. So GDrag is checked
        // before s is touched again.
        if (!GDrag || GDrag.get() != &s) return;
        s.Target = t;
        // A new target gets dmDragEnter, and its reply replaces the old acceptance. Moving over
        // empty space leaves Accepted false.
        s.Accepted = t && SendDragOver(s, t, p, dsDragEnter);
    } else if (t) {
        s.Accepted = SendDragOver(s, t, p, dsDragMove);
    }
    // The enter or move handler may also have ended the drag, so the same check is repeated here.
    if (!GDrag || GDrag.get() != &s) return;
    if (s.Dock && s.DockObject)
        s.DockObject->DragTarget = s.Accepted ? static_cast<TWinControl*>(s.Target) : nullptr;
    UpdateCursor(s);
}

void DragDone(bool drop);

void DragWndProc(TMessage& m) {
    if (!GDrag || GDrag->Ending) return;
    TDragSession& s = *GDrag;
    switch (m.Msg) {
    case WM_MOUSEMOVE: {
        TPoint p = CursorPosition();
        if (!s.Active &&
            (std::abs(p.X - s.Start.X) >= s.Threshold || std::abs(p.Y - s.Start.Y) >= s.Threshold))
            s.Active = true;
        // A move to where the drag already is changes nothing (and tells the target nothing).
        if (s.Active && p != s.Last) {
            s.Last = p;
            DragTo(s, p);
        }
        return;
    }
    // Releasing the left button drops only if the drag became active; a click without movement
    // ends the drag with no drop.
    case WM_LBUTTONUP: DragDone(s.Active); return;
    case WM_RBUTTONDOWN:
    case WM_CANCELMODE:
    // A right click, a cancel-mode request or a loss of capture all end the drag without a drop.
    case WM_CAPTURECHANGED: DragDone(false); return;
    default: return;
    }
}

// Esc ends the drag without a drop; other keys are left alone.
LRESULT DragKeyHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* m = reinterpret_cast<MSG*>(lParam);
    // The check acts only on messages being removed from the queue, so a peek that leaves Esc in
    // the queue does not end the drag as well.
    if (code == HC_ACTION && wParam == PM_REMOVE && m && GDrag && !GDrag->Ending &&
        (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) && m->wParam == VK_ESCAPE) {
        // The message is changed to WM_NULL so that the Esc the drag consumed never reaches the
        // focused control.
        m->message = WM_NULL;
        DragDone(false);
        return 0;
    }
    return CallNextHookEx(GDrag ? GDrag->Hook : nullptr, code, wParam, lParam);
}

bool DockInto(TControl* c, TWinControl* site, TDragDockObject& obj, TPoint local);

void DragDone(bool drop) {
    if (!GDrag || GDrag->Ending) return;
    GDrag->Ending = true;
    // The session is moved out of GDrag first. During the notifications below, DragControl()
    // returns nullptr and a handler may start a new drag, while s keeps this session alive until
    // the function returns.
    std::unique_ptr<TDragSession> s = std::move(GDrag);
    if (s->Hook) UnhookWindowsHookEx(s->Hook);
    if (GetCapture() == s->Window) ReleaseCapture();
    DeallocateHWnd(s->Window);
    SetCursor(LoadStandardCursor(crDefault));
    TPoint p = CursorPosition();
    TControl* source = s->Source;
    // A drop needs all of these: a drop request, an active drag, a target and acceptance by that
    // target.
    bool dropped = drop && s->Active && s->Target && s->Accepted;
    // A target that is not dropped on still gets dmDragLeave, so it can undo any feedback it
    // showed.
    if (!dropped && s->Target && s->Active) SendDragOver(*s, s->Target, p, dsDragLeave);
    if (!s->Dock) {
        TControl* target = nullptr;
        TPoint local{};
        if (dropped) {
            target = s->Target;
            local = target->ScreenToClient(p);
            TDragRec rec;
            rec.Pos = p;
            rec.Source = SourceObject(*s);
            rec.Target = target;
            target->Perform(CM_DRAG, dmDragDrop, reinterpret_cast<intptr_t>(&rec));
        }
        // OnEndDrag gets a null target and (0, 0) when nothing was dropped.
        source->EndDragNotify(target, local.X, local.Y);
        return;
    }
    // Docking: into the accepting site, or floating where the control was dropped.
    TWinControl* site = nullptr;
    TPoint local{};
    if (dropped) {
        site = static_cast<TWinControl*>(s->Target);
        local = site->ScreenToClient(p);
        // If the old site vetoes the undock, the end notification reports no site.
        if (!DockInto(source, site, *s->DockObject, local)) site = nullptr;
    } else if (drop && s->Active && !s->Target) {
        // Floating happens only for a real drop over empty space. A drop on a site that refuses
        // leaves the control where it was.
        source->ManualFloat(s->DockObject->DockRect);
    }
    source->EndDockNotify(site, local.X, local.Y);
}

bool DockInto(TControl* c, TWinControl* site, TDragDockObject& obj, TPoint local) {
    TWinControl* old = c->GetHostDockSite();
    // For a move within the same site the control is only repositioned; there is no undock, no
    // CM_DOCKCLIENT and no change of host.
    if (old == site && site->ContainsControl(c)) {
        // A move within the same site.
        TRect r = obj.DockRect;
        TPoint tl = site->ScreenToClient(r.TopLeft());
        if (!r.IsEmpty()) c->SetBounds(tl.X, tl.Y, c->GetWidth(), c->GetHeight());
        site->DockDrop(&obj, local.X, local.Y);
        return true;
    }
    // The old site's OnUnDock can veto the move, in which case the control stays where it is.
    if (old && !old->DoUnDock(site, c)) return false;
    auto* oldHost = dynamic_cast<TCustomForm*>(old);
    bool wasFloating = oldHost && FloatHosts().count(oldHost);
    // The undock size is recorded only when the control comes from no site or from a floating
    // host, so docking from one site to another keeps the earlier free size.
    if (!old || wasFloating) {
        // Leaving the free state: remember the size to undock with.
        c->SetUndockWidth(c->GetWidth());
        c->SetUndockHeight(c->GetHeight());
    }
    TDockClientRec rec{c, obj.DockRect};
    site->Perform(CM_DOCKCLIENT, 0, reinterpret_cast<intptr_t>(&rec));
    // The new host is recorded before CM_UNDOCKCLIENT is sent to the old site, so the old site's
    // handler already sees the control as belonging elsewhere.
    c->SetHostDockSiteValue(site);
    if (old && old != site) old->Perform(CM_UNDOCKCLIENT, 0, reinterpret_cast<intptr_t>(c));
    if (!obj.DockRect.IsEmpty()) {
        TPoint tl = site->ScreenToClient(obj.DockRect.TopLeft());
        c->SetBounds(tl.X, tl.Y, c->GetWidth(), c->GetHeight());
    }
    // alNone leaves the control's own alignment unchanged.
    if (obj.DropAlign != alNone) c->SetAlign(obj.DropAlign);
    c->Show();
    // DockDrop registers the control as one of the site's dock clients and fires OnDockDrop.
    site->DockDrop(&obj, local.X, local.Y);
    if (wasFloating && oldHost->DockClientCount() == 0) {
        // The empty floating host goes once the current message is done.
        FloatHosts().erase(oldHost);
        oldHost->Hide();
        oldHost->Release();
    }
    return true;
}

} // namespace

void ControlDragMessage(TControl* control, TMessage& m) {
    // This handles CM_DRAG. The lParam is the TDragRec that SendDragOver or DragDone built on the
    // stack, and a null record is ignored.
    auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
    if (!rec) return;
    TPoint local = control->ScreenToClient(rec->Pos);
    switch (static_cast<TDragMessage>(m.WParam)) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
        TDragState state = m.WParam == dmDragEnter   ? dsDragEnter
                           : m.WParam == dmDragLeave ? dsDragLeave
                                                     : dsDragMove;
        bool accept = false;
        if (rec->Docking) {
            auto* site = dynamic_cast<TWinControl*>(control);
            auto* obj = dynamic_cast<TDragDockObject*>(rec->Source);
            // Docking queries go only to windowed controls, and only when the source is a dock
            // object. Any other control keeps accept false.
            if (site && obj) site->DockOver(obj, local.X, local.Y, state, accept);
        } else {
            control->DragOver(rec->Source, local.X, local.Y, state, accept);
        }
        m.Result = accept ? 1 : 0;
        return;
    }
    case dmDragDrop:
        // In a docking drag the drop message is ignored, because DragDone docks the control
        // through DockInto.
        if (!rec->Docking) control->DragDrop(rec->Source, local.X, local.Y);
        return;
    default: return;
    }
}

void DragForgetControl(TControl* control) {
    if (TWinControl* site = control->GetHostDockSite()) {
        site->ForgetDockClient(control);
        // The control is taken out of its host site's client list so the site keeps no pointer to
        // it.
        control->SetHostDockSiteValue(nullptr);
    }
    if (GDrag && GDrag->Source == control) {
        // When the control being dragged is forgotten, the session is torn down silently, without
        // leave or end notifications to a control that is going away.
        GDrag->Ending = true;
        std::unique_ptr<TDragSession> s = std::move(GDrag);
        if (s->Hook) UnhookWindowsHookEx(s->Hook);
        if (GetCapture() == s->Window) ReleaseCapture();
        DeallocateHWnd(s->Window);
        return;
    }
    if (GDrag && GDrag->Target == control) {
        // A target that is forgotten is dropped from the session, so no later leave or drop
        // message is sent to it.
        GDrag->Target = nullptr;
        GDrag->Accepted = false;
    }
    // Called from the control's destructor: compare pointers, the dynamic type is gone.
    for (auto it = FloatHosts().begin(); it != FloatHosts().end(); ++it)
        if (static_cast<TControl*>(*it) == control) {
            FloatHosts().erase(it);
            break;
        }
}

TControl* DragControl() {
    return GDrag ? GDrag->Source : nullptr;
}
TControl* DragTarget() {
    return GDrag ? GDrag->Target : nullptr;
}
bool DragAccepted() {
    return GDrag && GDrag->Accepted;
}
bool DragActive() {
    return GDrag && GDrag->Active;
}
TCursor CurrentDragCursor() {
    return GDrag ? GDrag->Cursor : crDefault;
}
void CancelDrag() {
    DragDone(false);
}
int DragThreshold() {
    return 5;
}

// ---- TControl: dragging and docking
// ------------------------------------------------------------------------

void TControl::BeginDrag(bool immediate, int threshold) {
    // A drag that is already running and a control that is being destroyed both make this a no-op.
    if (GDrag) return;
    if (ComponentState().Contains(csDestroying)) return;
    auto s = std::make_unique<TDragSession>();
    s->Source = this;
    s->Dock = FDragKind == dkDock;
    s->Start = CursorPosition();
    // A negative threshold takes the default of 5 pixels.
    s->Threshold = threshold < 0 ? DragThreshold() : std::max(threshold, 0);
    TPoint origin = ClientToScreen({0, 0});
    // Grab is the cursor's offset from the control's client origin; DragTo uses it to keep the
    // dock rectangle under the cursor.
    s->Grab = {s->Start.X - origin.X, s->Start.Y - origin.Y};
    TObject* object = nullptr;
    if (s->Dock) {
        DoStartDock(object);
        s->DockObject = dynamic_cast<TDragDockObject*>(object);
        if (!s->DockObject) {
            s->OwnDockObject = std::make_unique<TDragDockObject>(this);
            s->DockObject = s->OwnDockObject.get();
        }
        s->DockObject->Control = this;
    } else {
        DoStartDrag(object);
        s->DragObject = object;
    }
    // An OnStartDrag or OnStartDock handler may have started a drag of its own. This session is
    // then discarded, along with any dock object it made.
    if (GDrag) return; // a handler started another drag
    s->Window = AllocateHWnd(TWindowProc([](TMessage& m) { DragWndProc(m); }));
    GDrag = std::move(s);
    // The mouse belongs to the drag now.
    if (GetCaptureControl()) SetCaptureControl(nullptr);
    FControlState.Exclude(csLButtonDown);
    FControlState.Exclude(csClicked);
    SetCapture(GDrag->Window);
    GDrag->Hook = SetWindowsHookEx(WH_GETMESSAGE, THookMethod(&DragKeyHook));
    // An immediate drag skips the threshold and goes at once to the target under the start
    // position.
    if (immediate) {
        GDrag->Active = true;
        GDrag->Last = GDrag->Start;
        DragTo(*GDrag, GDrag->Start);
    }
}

void TControl::EndDrag(bool drop) {
    if (GDrag && GDrag->Source == this) DragDone(drop);
}

bool TControl::Dragging() const {
    return GDrag && GDrag->Source == this;
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    // Accept starts true only when an OnDragOver handler is assigned, and that handler may change
    // it.
    accept = static_cast<bool>(FOnDragOver);
    FOnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
    FOnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
    FOnEndDrag(this, target, x, y);
}

void TControl::DoStartDrag(TObject*& dragObject) {
    FOnStartDrag(this, dragObject);
}

void TControl::DoEndDock(TObject* target, int x, int y) {
    FOnEndDock(this, target, x, y);
}

void TControl::DoStartDock(TObject*& dragObject) {
    FOnStartDock(this, dragObject);
}

void TControl::EndDragNotify(TObject* target, int x, int y) {
    // An exception from OnEndDrag goes to the application's exception handler instead of
    // propagating out of the drag's message handling. It is swallowed if there is no application.
    try {
        DoEndDrag(target, x, y);
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
}

void TControl::EndDockNotify(TObject* target, int x, int y) {
    try {
        DoEndDock(target, x, y);
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
}

void TControl::SetHostDockSiteValue(TWinControl* site) {
    FHostDockSite = site;
}

bool TControl::Floating() const {
    auto* f = dynamic_cast<TCustomForm*>(FHostDockSite);
    // Floating means the host is one of the forms that ManualFloat created, not just any form.
    return f && FloatHosts().count(f);
}

bool TControl::ManualDock(TWinControl* newDockSite, TControl* dropControl, TAlign controlSide) {
    // A null site means floating at the control's current bounds.
    if (!newDockSite) return ManualFloat(BoundsRect());
    TDragDockObject obj(this);
    obj.DropAlign = controlSide;
    obj.DropOnControl = dropControl;
    obj.DragTarget = newDockSite;
    // The control's current position is passed as the drop point.
    TPoint local{FLeft, FTop};
    return DockInto(this, newDockSite, obj, local);
}

bool TControl::ManualFloat(const TRect& screenRect) {
    auto* host = dynamic_cast<TCustomForm*>(FHostDockSite);
    // A control that is already floating only has its host form moved.
    if (host && FloatHosts().count(host)) {
        host->SetBounds(screenRect.Left, screenRect.Top, host->GetWidth(), host->GetHeight());
        return true;
    }
    // The current site's OnUnDock can veto floating.
    if (FHostDockSite && !FHostDockSite->DoUnDock(nullptr, this)) return false;
    if (!FHostDockSite) {
        FUndockWidth = FWidth;
        FUndockHeight = FHeight;
    }
    int w = GetUndockWidth(), h = GetUndockHeight();
    host = TCustomForm::CreateNew(Application);
    FloatHosts().insert(host);
    host->SetBorderStyle(bsSizeToolWin);
    host->SetAutoScroll(false); // the host is as big as its client: nothing to scroll
    host->SetDockSite(true);
    host->SetCaption(GetText());
    // The host's client area is the control's undock size, and the control fills it at (0, 0)
    // below.
    host->SetClientSize(w, h);
    host->SetBounds(screenRect.Left, screenRect.Top, host->GetWidth(), host->GetHeight());
    TWinControl* old = FHostDockSite;
    SetParent(host);
    // The host is recorded after reparenting and before the old site is notified, as in DockInto.
    FHostDockSite = host;
    if (old) old->Perform(CM_UNDOCKCLIENT, 0, reinterpret_cast<intptr_t>(this));
    SetBounds(0, 0, w, h);
    Show();
    TDragDockObject obj(this);
    obj.DockRect = screenRect;
    // This registers the control as the host's dock client, so DockInto can later see
    // DockClientCount reach 0 and release the empty host.
    host->DockDrop(&obj, 0, 0);
    host->Show();
    return true;
}

// ---- TWinControl: dock sites ------------------------------------------------------------------------------

void TWinControl::DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept) {
    // Accept starts true only when this control is a dock site, and OnDockOver may change it.
    accept = FDockSite;
    FOnDockOver(this, source, x, y, state, accept);
}

void TWinControl::DockDrop(TDragDockObject* source, int x, int y) {
    // A client is added only once; a repeated drop on the same site does not duplicate it.
    if (source && source->Control &&
        std::find(FDockClients.begin(), FDockClients.end(), source->Control) == FDockClients.end())
        FDockClients.push_back(source->Control);
    FOnDockDrop(this, source, x, y);
}

void TWinControl::ForgetDockClient(TControl* client) {
    FDockClients.erase(std::remove(FDockClients.begin(), FDockClients.end(), client), FDockClients.end());
}

void TWinControl::DoAddDockClient(TControl* client, const TRect&) {
    client->SetParent(this);
}

void TWinControl::GetSiteInfo(TControl*, TRect& influenceRect, TPoint, bool& canDock) {
    // The site's window rectangle, widened a little so that a drag near its edge finds it.
    TPoint tl = ClientToScreen({0, 0});
    // The client area in screen coordinates, inflated by 10 pixels on each side.
    influenceRect = InflateRect(TRect{tl.X, tl.Y, tl.X + FWidth, tl.Y + FHeight}, 10, 10);
    canDock = true;
}

void TControl::SendDockNotification(uint32_t msg) {
    if (FHostDockSite) FHostDockSite->Perform(CM_DOCKNOTIFICATION, msg, reinterpret_cast<intptr_t>(this));
}

bool TWinControl::DoUnDock(TWinControl* newTarget, TControl* client) {
    bool allow = true;
    FOnUnDock(this, client, newTarget, allow);
    // The client is removed only when OnUnDock allows it; a veto leaves the list unchanged.
    if (allow)
        FDockClients.erase(std::remove(FDockClients.begin(), FDockClients.end(), client), FDockClients.end());
    return allow;
}

} // namespace qel
