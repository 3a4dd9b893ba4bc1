#pragma once
// Process-wide hubs for the application's and the screen's single-handler events. The platform objects
// hold one handler per event; a hub takes an event over at its first subscription and fans each call
// out to any number of subscribers, so several components can watch activation, hints, help or focus
// changes at the same time.
//
//   ApplicationEvents()->AddOnDeactivate(TNotifyEvent(this, &TMyImage::AppDeactivate));   // constructor
//   ApplicationEvents()->RemoveOnDeactivate(TNotifyEvent(this, &TMyImage::AppDeactivate)); // destructor
//
// Subscribers are delegates compared by identity (object and member). A handler that was assigned to
// the event before the hub took it over becomes the first subscriber and keeps running first. The same
// delegate may be added more than once; each removal takes away the most recent matching entry. A hub
// being destroyed puts every handler it took over back into its event.
//
// A dispatch runs over the subscribers present when it starts: an entry removed by an earlier handler of
// the same dispatch is skipped, an entry added meanwhile runs from the next dispatch on.
#include <memory>
#include <vector>

#include "platform/controls/forms.h"

namespace qel {

namespace detail {

// The subscribers of one event: absent until the first subscription, then kept (possibly empty) for
// the hub's lifetime.
template <typename Ev>
class TqelEventSubscribers {
public:
    struct TEntry {
        Ev Handler;
        bool Removed = false;
    };
    using TSnapshot = std::vector<std::shared_ptr<TEntry>>;

    bool Exists() const { return FExists; }
    void Create() { FExists = true; }
    void Append(const Ev& handler) {
        FExists = true;
        FEntries.push_back(std::make_shared<TEntry>(TEntry{handler, false}));
    }
    // Removes the last entry equal to `handler`; false when there is none.
    bool RemoveLast(const Ev& handler) {
        for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it) {
            if ((*it)->Handler == handler) {
                (*it)->Removed = true;
                FEntries.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }
    int Count() const { return static_cast<int>(FEntries.size()); }
    TSnapshot Snapshot() const { return FEntries; }
    void Clear() {
        for (auto& e : FEntries) e->Removed = true;
        FEntries.clear();
    }

private:
    bool FExists = false;
    TSnapshot FEntries;
};

} // namespace detail

// Fans out the application's activate, deactivate, help, hint and show-hint events.
class TqelApplicationEvents : public TComponent {
    QEL_CLASS(TqelApplicationEvents, TComponent)
    // A hub over `application` (the process-wide one is ApplicationEvents()).
    explicit TqelApplicationEvents(TApplication* application);
    ~TqelApplicationEvents() override;

    void AddOnActivate(const TNotifyEvent& handler);
    void RemoveOnActivate(const TNotifyEvent& handler);
    void AddOnDeactivate(const TNotifyEvent& handler);
    void RemoveOnDeactivate(const TNotifyEvent& handler);
    // Help subscribers run in order until one sets its Result; the rest do not see the request.
    void AddOnHelp(const THelpEvent& handler);
    void RemoveOnHelp(const THelpEvent& handler);
    void AddOnHint(const TNotifyEvent& handler);
    void RemoveOnHint(const TNotifyEvent& handler);
    // Show-hint subscribers share the by-reference arguments: each sees what the earlier ones changed.
    void AddOnShowHint(const TShowHintEvent& handler);
    void RemoveOnShowHint(const TShowHintEvent& handler);

    TApplication* Target() const { return FApplication; }
    // Live subscriber counts (-1 while the event has not been taken over).
    int ActivateCount() const { return CountOf(FActivate); }
    int DeactivateCount() const { return CountOf(FDeactivate); }
    int HelpCount() const { return CountOf(FHelp); }
    int HintCount() const { return CountOf(FHint); }
    int ShowHintCount() const { return CountOf(FShowHint); }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    template <typename Ev>
    static int CountOf(const detail::TqelEventSubscribers<Ev>& s) {
        return s.Exists() ? s.Count() : -1;
    }
    void DoActivate(TObject* sender);
    void DoDeactivate(TObject* sender);
    void DoHelp(uint16_t command, intptr_t data, bool& callHelp, bool& result);
    void DoHint(TObject* sender);
    void DoShowHint(std::string& hintStr, bool& canShow, THintInfo& hintInfo);

    TApplication* FApplication;
    TNotifyEvent FSavedActivate, FSavedDeactivate, FSavedHint;
    THelpEvent FSavedHelp;
    TShowHintEvent FSavedShowHint;
    detail::TqelEventSubscribers<TNotifyEvent> FActivate, FDeactivate, FHint;
    detail::TqelEventSubscribers<THelpEvent> FHelp;
    detail::TqelEventSubscribers<TShowHintEvent> FShowHint;
};

// Fans out the screen's active-control-change and active-form-change events.
class TqelScreenEvents : public TComponent {
    QEL_CLASS(TqelScreenEvents, TComponent)
    // A hub over `screen` (the process-wide one is ScreenEvents()).
    explicit TqelScreenEvents(TScreen* screen);
    ~TqelScreenEvents() override;

    void AddOnActiveControlChange(const TNotifyEvent& handler);
    void RemoveOnActiveControlChange(const TNotifyEvent& handler);
    void AddOnActiveFormChange(const TNotifyEvent& handler);
    void RemoveOnActiveFormChange(const TNotifyEvent& handler);

    TScreen* Target() const { return FScreen; }
    int ActiveControlChangeCount() const { return FControl.Exists() ? FControl.Count() : -1; }
    int ActiveFormChangeCount() const { return FForm.Exists() ? FForm.Count() : -1; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void DoActiveControlChange(TObject* sender);
    void DoActiveFormChange(TObject* sender);

    TScreen* FScreen;
    TNotifyEvent FSavedControl, FSavedForm;
    detail::TqelEventSubscribers<TNotifyEvent> FControl, FForm;
};

// The process-wide hubs over Application and Screen, created on the first call and freed at program end.
TqelApplicationEvents* ApplicationEvents();
TqelScreenEvents* ScreenEvents();

} // namespace qel
