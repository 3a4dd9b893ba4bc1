#pragma once
// The navigation notifier: one object for the whole program that watches the screen's focus changes
// on tracked forms, works out the data source and field of the focused data control from its published
// "DataSource" and "DataField" properties (or a data grid's selected field) and pushes them into every
// navigation container that follows the focus (AutoDataSource, AutoField).
//
//   GetNavPanelNotifier()->RefocusActiveControl();   // after a navigation button acted
//
// Tracked forms are TqelnpForm descendants and the forms registered by their containers. Everything the
// notifier remembers (the focused control, its data source and field, the active form, a hooked grid,
// registered forms) is free-notified, so nothing it holds can dangle.
#include <functional>
#include <vector>

#include "navigation/nav_container.h"

namespace qel {

class TqelScreenEvents;

class TqelNavPanelNotifier : public TComponent {
    QEL_CLASS(TqelNavPanelNotifier, TComponent)
    // The program's notifier is GetNavPanelNotifier(); one made here watches the screen just the same.
    explicit TqelNavPanelNotifier(TComponent* owner = nullptr);
    ~TqelNavPanelNotifier() override;

    // Container lists; adding is idempotent, members are served in the order they were added.
    void AddAutoDataSource(TqelNavContainerIntf* container);
    void RemoveAutoDataSource(TqelNavContainerIntf* container);
    void AddAutoField(TqelNavContainerIntf* container);
    void RemoveAutoField(TqelNavContainerIntf* container);
    // Tracked forms besides TqelnpForm descendants. Removing a form also drops the containers it owns
    // from both lists and tells the remaining members that there is no data source.
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    bool HasForm(TCustomForm* form) const;
    bool HasAutoDataSource(TqelNavContainerIntf* container) const;
    bool HasAutoField(TqelNavContainerIntf* container) const;

    // Re-derives the data source and field of ActiveControl (automatic forms call it once set up).
    void ResolveActiveControl();
    // Gives the focus back to ActiveControl after a navigation button acted; whether it has it now.
    // Never raises.
    bool RefocusActiveControl();

    // The last focused data control outside navigation containers, its data source and field.
    TWinControl* ActiveControl() const { return FActiveControl; }
    TDataSource* ActiveDataSource() const { return FActiveDataSource; }
    TField* ActiveField() const { return FActiveField; }
    // The form that became active last.
    TCustomForm* ActiveForm() const { return FActiveForm; }
    // Subscribes to the current screen's focus changes (done at construction; again after the
    // application's screen was replaced).
    void Subscribe();

    // The grid whose column-enter (or row-enter) event is hooked, if any.
    TWinControl* HookedGrid() const { return FHookedGrid; }

    // Called after the notifier's own handling of an active-control and of an active-form change.
    QEL_EVENT(TNotifyEvent, OnActiveControlChange)
    QEL_EVENT(TNotifyEvent, OnActiveFormChange)

    // Installed as the hooked grid's column-enter handler: follows the selected field, then runs the
    // grid's own handler.
    void GridHookOnColEnter(TObject* sender);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Unsubscribe();
    bool Idle() const;
    void ScreenActiveControlChange(TObject* sender);
    void ScreenActiveFormChange(TObject* sender);
    void UpdateActiveControl();
    void NotifyDataSource();
    void NotifyField();
    void HookGrid(TWinControl* grid);
    void UnhookGrid();
    void Remember(TComponent* c);
    static bool InNavContainer(TControl* c);

    std::vector<TCustomForm*> FForms;
    std::vector<TqelNavContainerIntf*> FAutoDataSources, FAutoFields;
    TWinControl* FActiveControl = nullptr;
    TDataSource* FActiveDataSource = nullptr;
    TField* FActiveField = nullptr;
    TCustomForm* FActiveForm = nullptr;
    TWinControl* FHookedGrid = nullptr;
    TMethod FSavedGridHandler;
    const char* FHookedEvent = nullptr;
    TqelScreenEvents* FHub = nullptr;
};

// The program's notifier, made on the first call and freed at program end.
TqelNavPanelNotifier* GetNavPanelNotifier();
// The program's notifier if it was made already, else null (never makes it).
TqelNavPanelNotifier* NavPanelNotifierIfAny();

// Grid kinds whose selected field the notifier follows: the platform's data grid ("OnColEnter") and the
// horizontal data grid ("OnRowEnter") are known; other grids register their class, the published event
// that reports a move to another field and how to read the field. Later registrations win.
using TqelNavGridFieldReader = std::function<TField*(TWinControl* grid)>;
void RegisterNavGridKind(TClass gridClass, const char* eventName, TqelNavGridFieldReader reader);

} // namespace qel
