/*
 * Keeps lists of handlers so that several of them can share one event of the application or of the
 * screen. The first Add for an event puts the hub's own Do method into the target's event, and
 * that method calls each subscriber that is still live, in order. Whatever handler the event held
 * before is kept in a saved field and also becomes the first subscriber. The destructor puts that
 * saved handler back, but only where the event still holds the hub's dispatcher. Free notification
 * clears the target pointer if the target goes away first, and after that each Add does nothing.
 * ApplicationEvents and ScreenEvents hand out one hub per process for the current Application and
 * Screen.
 */
#include "foundation/app_events.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelApplicationEvents)
QEL_IMPLEMENT_CLASS(TqelScreenEvents)

namespace {

// The first subscription takes the event over: the handler it held becomes the first subscriber and the
// hub's dispatcher goes into the event. Later subscriptions only append, and put the dispatcher back if
// the event was cleared meanwhile (a handler someone assigned over the hub is theirs and stays).
template <typename Ev, typename Get, typename Set>
void Subscribe(detail::TqelEventSubscribers<Ev>& list, Ev& saved, const Ev& dispatcher, const Ev& handler,
               Get get, Set set) {
    // No list yet means this event has not been taken over, so the current handler is saved, even
    // when it is empty.
    if (!list.Exists()) {
        saved = get();
        if (saved) list.Append(saved);
        set(dispatcher);
        list.Create();
    } else if (!get()) {
        set(dispatcher);
    }
    // Handlers are appended without any check for duplicates, so adding the same handler twice
    // makes it run twice per event.
    list.Append(handler);
}

// Puts a taken-over event's original handler back, provided the event still holds the hub's dispatcher
// (a handler assigned over the hub afterwards is someone else's and stays).
template <typename Ev, typename Get, typename Set>
void Restore(detail::TqelEventSubscribers<Ev>& list, const Ev& saved, const Ev& dispatcher, Get get,
             Set set) {
    // An event that was never taken over has nothing to put back.
    if (!list.Exists()) return;
    // The dispatcher built here compares equal to the one Subscribe installed, because both are
    // made from this object and the same member function.
    if (get() == dispatcher) set(saved);
    list.Clear();
}

template <typename Ev, typename... A>
void CallAll(const detail::TqelEventSubscribers<Ev>& list, A&&... args) {
    // Walks a snapshot of the list, so a handler that adds or removes subscribers during the call
    // does not disturb the loop; entries marked Removed are skipped.
    for (const auto& entry : list.Snapshot())
        if (!entry->Removed) entry->Handler(args...);
}

} // namespace

// ---- application ------------------------------------------------------------------------------------------

TqelApplicationEvents::TqelApplicationEvents(TApplication* application)
    : TComponent(nullptr), FApplication(application) {
    // Registers this hub so that Notification can clear FApplication if the application is freed
    // first.
    if (FApplication) FApplication->FreeNotification(this);
}

TqelApplicationEvents::~TqelApplicationEvents() {
    // When the application is already gone, there is nothing to restore and nothing to unregister
    // from.
    if (TApplication* a = FApplication) {
        Restore(
            FActivate, FSavedActivate, TNotifyEvent(this, &TqelApplicationEvents::DoActivate),
            [a] { return a->GetOnActivate(); }, [a](const TNotifyEvent& e) { a->SetOnActivate(e); });
        Restore(
            FDeactivate, FSavedDeactivate, TNotifyEvent(this, &TqelApplicationEvents::DoDeactivate),
            [a] { return a->GetOnDeactivate(); }, [a](const TNotifyEvent& e) { a->SetOnDeactivate(e); });
        Restore(
            FHelp, FSavedHelp, THelpEvent(this, &TqelApplicationEvents::DoHelp),
            [a] { return a->GetOnHelp(); }, [a](const THelpEvent& e) { a->SetOnHelp(e); });
        Restore(
            FHint, FSavedHint, TNotifyEvent(this, &TqelApplicationEvents::DoHint),
            [a] { return a->GetOnHint(); }, [a](const TNotifyEvent& e) { a->SetOnHint(e); });
        Restore(
            FShowHint, FSavedShowHint, TShowHintEvent(this, &TqelApplicationEvents::DoShowHint),
            [a] { return a->GetOnShowHint(); }, [a](const TShowHintEvent& e) { a->SetOnShowHint(e); });
        a->RemoveFreeNotification(this);
    }
}

void TqelApplicationEvents::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Reacts only to the removal of its own target; after this the Add methods return without
    // subscribing.
    if (operation == opRemove && component == FApplication) FApplication = nullptr;
}

void TqelApplicationEvents::AddOnActivate(const TNotifyEvent& handler) {
    TApplication* a = FApplication;
    // With no target the handler is dropped without any error.
    if (!a) return;
    Subscribe(
        FActivate, FSavedActivate, TNotifyEvent(this, &TqelApplicationEvents::DoActivate), handler,
        [a] { return a->GetOnActivate(); }, [a](const TNotifyEvent& e) { a->SetOnActivate(e); });
}
void TqelApplicationEvents::RemoveOnActivate(const TNotifyEvent& handler) {
    // Works on the list alone, so removing a handler also works after the target is gone; the
    // application's event itself is not touched here.
    FActivate.RemoveLast(handler);
}

void TqelApplicationEvents::AddOnDeactivate(const TNotifyEvent& handler) {
    TApplication* a = FApplication;
    if (!a) return;
    Subscribe(
        FDeactivate, FSavedDeactivate, TNotifyEvent(this, &TqelApplicationEvents::DoDeactivate), handler,
        [a] { return a->GetOnDeactivate(); }, [a](const TNotifyEvent& e) { a->SetOnDeactivate(e); });
}
void TqelApplicationEvents::RemoveOnDeactivate(const TNotifyEvent& handler) {
    FDeactivate.RemoveLast(handler);
}

void TqelApplicationEvents::AddOnHelp(const THelpEvent& handler) {
    TApplication* a = FApplication;
    if (!a) return;
    Subscribe(
        FHelp, FSavedHelp, THelpEvent(this, &TqelApplicationEvents::DoHelp), handler,
        [a] { return a->GetOnHelp(); }, [a](const THelpEvent& e) { a->SetOnHelp(e); });
}
void TqelApplicationEvents::RemoveOnHelp(const THelpEvent& handler) {
    FHelp.RemoveLast(handler);
}

void TqelApplicationEvents::AddOnHint(const TNotifyEvent& handler) {
    TApplication* a = FApplication;
    if (!a) return;
    Subscribe(
        FHint, FSavedHint, TNotifyEvent(this, &TqelApplicationEvents::DoHint), handler,
        [a] { return a->GetOnHint(); }, [a](const TNotifyEvent& e) { a->SetOnHint(e); });
}
void TqelApplicationEvents::RemoveOnHint(const TNotifyEvent& handler) {
    FHint.RemoveLast(handler);
}

void TqelApplicationEvents::AddOnShowHint(const TShowHintEvent& handler) {
    TApplication* a = FApplication;
    if (!a) return;
    Subscribe(
        FShowHint, FSavedShowHint, TShowHintEvent(this, &TqelApplicationEvents::DoShowHint), handler,
        [a] { return a->GetOnShowHint(); }, [a](const TShowHintEvent& e) { a->SetOnShowHint(e); });
}
void TqelApplicationEvents::RemoveOnShowHint(const TShowHintEvent& handler) {
    FShowHint.RemoveLast(handler);
}

void TqelApplicationEvents::DoActivate(TObject* sender) {
    CallAll(FActivate, sender);
}
void TqelApplicationEvents::DoDeactivate(TObject* sender) {
    CallAll(FDeactivate, sender);
}
void TqelApplicationEvents::DoHint(TObject* sender) {
    CallAll(FHint, sender);
}
// The arguments are references, so each subscriber sees, and can change, the hint text and the
// flags left by the one before it.
void TqelApplicationEvents::DoShowHint(std::string& hintStr, bool& canShow, THintInfo& hintInfo) {
    CallAll(FShowHint, hintStr, canShow, hintInfo);
}

// Stops at the first subscriber that sets handled, and result is true only in that case. For
// example, with A leaving handled false and B setting it, A and B run, C does not, and result is
// true.
void TqelApplicationEvents::DoHelp(uint16_t command, intptr_t data, bool& callHelp, bool& result) {
    result = false;
    for (const auto& entry : FHelp.Snapshot()) {
        if (entry->Removed) continue;
        bool handled = false;
        entry->Handler(command, data, callHelp, handled);
        if (handled) {
            result = true;
            return;
        }
    }
}

// ---- screen -----------------------------------------------------------------------------------------------

TqelScreenEvents::TqelScreenEvents(TScreen* screen) : TComponent(nullptr), FScreen(screen) {
    // Registers this hub so that Notification can clear FScreen if the screen is freed first.
    if (FScreen) FScreen->FreeNotification(this);
}

TqelScreenEvents::~TqelScreenEvents() {
    // Restores both screen events in the same way as the application hub does.
    if (TScreen* s = FScreen) {
        Restore(
            FControl, FSavedControl, TNotifyEvent(this, &TqelScreenEvents::DoActiveControlChange),
            [s] { return s->GetOnActiveControlChange(); },
            [s](const TNotifyEvent& e) { s->SetOnActiveControlChange(e); });
        Restore(
            FForm, FSavedForm, TNotifyEvent(this, &TqelScreenEvents::DoActiveFormChange),
            [s] { return s->GetOnActiveFormChange(); },
            [s](const TNotifyEvent& e) { s->SetOnActiveFormChange(e); });
        s->RemoveFreeNotification(this);
    }
}

void TqelScreenEvents::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FScreen) FScreen = nullptr;
}

void TqelScreenEvents::AddOnActiveControlChange(const TNotifyEvent& handler) {
    TScreen* s = FScreen;
    if (!s) return;
    Subscribe(
        FControl, FSavedControl, TNotifyEvent(this, &TqelScreenEvents::DoActiveControlChange), handler,
        [s] { return s->GetOnActiveControlChange(); },
        [s](const TNotifyEvent& e) { s->SetOnActiveControlChange(e); });
}
void TqelScreenEvents::RemoveOnActiveControlChange(const TNotifyEvent& handler) {
    FControl.RemoveLast(handler);
}

void TqelScreenEvents::AddOnActiveFormChange(const TNotifyEvent& handler) {
    TScreen* s = FScreen;
    if (!s) return;
    Subscribe(
        FForm, FSavedForm, TNotifyEvent(this, &TqelScreenEvents::DoActiveFormChange), handler,
        [s] { return s->GetOnActiveFormChange(); },
        [s](const TNotifyEvent& e) { s->SetOnActiveFormChange(e); });
}
void TqelScreenEvents::RemoveOnActiveFormChange(const TNotifyEvent& handler) {
    FForm.RemoveLast(handler);
}

void TqelScreenEvents::DoActiveControlChange(TObject* sender) {
    CallAll(FControl, sender);
}
void TqelScreenEvents::DoActiveFormChange(TObject* sender) {
    CallAll(FForm, sender);
}

// ---- the process-wide hubs --------------------------------------------------------------------------------

namespace {
// Made after the platform's objects, so they go first at program end and can put the handlers back.
std::unique_ptr<TqelApplicationEvents>& AppHub() {
    // Held as function statics inside unique_ptr, so each hub's destructor runs at program end and
    // puts the saved handlers back.
    static std::unique_ptr<TqelApplicationEvents> hub;
    return hub;
}
std::unique_ptr<TqelScreenEvents>& ScreenHub() {
    static std::unique_ptr<TqelScreenEvents> hub;
    return hub;
}
} // namespace

TqelApplicationEvents* ApplicationEvents() {
    EnsureApplication();
    auto& hub = AppHub();
    // A hub whose target is no longer the current Application is replaced; destroying the old hub
    // restores its events, and its subscribers are not carried over.
    if (!hub || hub->Target() != Application) hub = std::make_unique<TqelApplicationEvents>(Application);
    return hub.get();
}

TqelScreenEvents* ScreenEvents() {
    EnsureApplication();
    auto& hub = ScreenHub();
    // Replaced in the same way whenever the global Screen has changed since the hub was made.
    if (!hub || hub->Target() != Screen) hub = std::make_unique<TqelScreenEvents>(Screen);
    return hub.get();
}

} // namespace qel
