/*
 * Keeps one notifier for the whole program that listens to the screen hub's active-form and
 * active-control events. On tracked forms it maps the focused control to a data source and a field
 * and pushes them to the containers in its two lists. A control is resolved through its published
 * "DataSource" and "DataField" properties, or, for a registered grid kind, through that kind's
 * reader. In the grid case the grid's field-change event is swapped for GridHookOnColEnter, and
 * the previous handler is saved so it can be put back on unhook. Every component passed to
 * Remember is free-notified, so Notification can null it. Subscribe has to run again whenever the
 * hub changes.
 */
#include "navigation/nav_notifier.h"

#include <algorithm>
#include <memory>
#include <string>

#include "display/hdbgrid.h"
#include "foundation/app_events.h"
#include "foundation/base_forms.h"
#include "platform/controls/grids.h"
#include "platform/dbcontrols/dbgrids.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelNavPanelNotifier)

namespace {

// One grid kind: the class matched with InheritsFrom, the published method property whose handler
// is swapped while hooked, and the function that reads the selected field.
struct TGridKind {
    TClass Class;
    std::string EventName;
    TqelNavGridFieldReader Reader;
};

// Built on first use with the two built-in kinds; RegisterNavGridKind appends after them.
std::vector<TGridKind>& GridKinds() {
    static std::vector<TGridKind> kinds = [] {
        std::vector<TGridKind> k;
        k.push_back({TCustomDBGrid::StaticClass(), "OnColEnter",
                     [](TWinControl* g) { return static_cast<TCustomDBGrid*>(g)->GetSelectedField(); }});
        // The horizontal grid shows fields as rows: the field of its current row is the selected one.
        k.push_back({TqelCustomHDBGrid::StaticClass(), "OnRowEnter",
                     [](TWinControl* g) { return static_cast<TqelCustomHDBGrid*>(g)->GetSelectedField(); }});
        return k;
    }();
    return kinds;
}

// The registered grid kind of `c` (the most recent registration that matches), or null.
const TGridKind* GridKindOf(const TControl* c) {
    if (!c) return nullptr;
    const auto& kinds = GridKinds();
    // Walking from the back lets a later registration win. For example, a kind registered for a
    // subclass of TCustomDBGrid matches before the built-in TCustomDBGrid entry.
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
        if (c->InheritsFrom(it->Class)) return &*it;
    return nullptr;
}

// The value of a published component property of `obj` by name, when its class has one of that kind.
TObject* PublishedObject(TObject* obj, std::string_view name) {
    const TPropInfo* p = obj->ClassType()->FindProperty(name);
    // Only component-kind properties with a getter count, and the value must hold a TObject*;
    // anything else gives null.
    if (!p || p->Kind != TTypeKind::Component || !p->Get) return nullptr;
    TValue v = p->Get(obj);
    auto* o = std::get_if<TObject*>(&v);
    return o ? *o : nullptr;
}

// The value of a published string property, or false when the class has none.
bool PublishedString(TObject* obj, std::string_view name, std::string& out) {
    const TPropInfo* p = obj->ClassType()->FindProperty(name);
    if (!p || p->Kind != TTypeKind::String || !p->Get) return false;
    TValue v = p->Get(obj);
    auto* s = std::get_if<std::string>(&v);
    if (!s) return false;
    out = *s;
    return true;
}

// Null items and duplicates are ignored and first-insertion order is kept, which gives the serving
// order the header promises.
template <typename T>
void AddOnce(std::vector<T*>& list, T* item) {
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <typename T>
void RemoveAll(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Holds the notifier in a static, so it is freed when statics are destroyed at program end.
std::unique_ptr<TqelNavPanelNotifier>& NotifierSlot() {
    static std::unique_ptr<TqelNavPanelNotifier> slot;
    return slot;
}

} // namespace

void RegisterNavGridKind(TClass gridClass, const char* eventName, TqelNavGridFieldReader reader) {
    // An empty std::function reader counts as missing, as do a null class and a null event name.
    if (!gridClass || !eventName || !reader)
        throw EInvalidOperation(
            "RegisterNavGridKind: a grid class, an event name and a field reader are needed");
    GridKinds().push_back({gridClass, eventName, std::move(reader)});
}

TqelNavPanelNotifier* GetNavPanelNotifier() {
    auto& slot = NotifierSlot();
    // The first call makes the notifier. Later calls resubscribe, which only compares hubs when
    // the hub is unchanged.
    if (!slot) slot = std::make_unique<TqelNavPanelNotifier>();
    // A new screen (a restarted application) gets a new hub; follow it.
    else if (!slot->IsDestroying())
        slot->Subscribe();
    return slot.get();
}

TqelNavPanelNotifier* NavPanelNotifierIfAny() {
    return NotifierSlot().get();
}

// ---- life -------------------------------------------------------------------------------------------------

TqelNavPanelNotifier::TqelNavPanelNotifier(TComponent* owner) : TComponent(owner) {
    Subscribe();
}

// Destroying comes first so Idle reports true and no event is handled while teardown runs;
// UnhookGrid gives the hooked grid its own handler back.
TqelNavPanelNotifier::~TqelNavPanelNotifier() {
    Destroying();
    Unsubscribe();
    UnhookGrid();
    FAutoDataSources.clear();
    FAutoFields.clear();
}

void TqelNavPanelNotifier::Subscribe() {
    TqelScreenEvents* hub = ScreenEvents();
    if (hub == FHub) return;
    // Leaves the old hub before joining the new one. FreeNotification on the hub lets Notification
    // clear FHub if the hub is freed first.
    Unsubscribe();
    FHub = hub;
    FHub->FreeNotification(this);
    FHub->AddOnActiveFormChange(TNotifyEvent(this, &TqelNavPanelNotifier::ScreenActiveFormChange));
    FHub->AddOnActiveControlChange(TNotifyEvent(this, &TqelNavPanelNotifier::ScreenActiveControlChange));
}

void TqelNavPanelNotifier::Unsubscribe() {
    // The hub may have gone first at program end; then there is nothing to leave.
    if (!FHub) return;
    FHub->RemoveOnActiveFormChange(TNotifyEvent(this, &TqelNavPanelNotifier::ScreenActiveFormChange));
    FHub->RemoveOnActiveControlChange(TNotifyEvent(this, &TqelNavPanelNotifier::ScreenActiveControlChange));
    FHub->RemoveFreeNotification(this);
    FHub = nullptr;
}

void TqelNavPanelNotifier::Remember(TComponent* c) {
    if (c) c->FreeNotification(this);
}

void TqelNavPanelNotifier::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove || !component) return;
    // With FHub cleared here, a later Unsubscribe returns without touching the freed hub.
    if (component == FHub) FHub = nullptr;
    // A hooked grid going away is only forgotten: its event cannot be written any more.
    if (component == FHookedGrid) {
        FHookedGrid = nullptr;
        FSavedGridHandler = TMethod{};
        FHookedEvent = nullptr;
    }
    if (component == FActiveControl) FActiveControl = nullptr;
    if (component == FActiveDataSource) FActiveDataSource = nullptr;
    if (component == FActiveField) FActiveField = nullptr;
    if (component == FActiveForm) FActiveForm = nullptr;
    if (auto* form = dynamic_cast<TCustomForm*>(component)) RemoveAll(FForms, form);
    // Containers leave the lists themselves; this covers any that could not.
    auto owned = [component](TqelNavContainerIntf* c) {
        return static_cast<TComponent*>(c->ContainerControl()) == component;
    };
    // Drops every container whose control is the component being removed.
    std::erase_if(FAutoDataSources, owned);
    std::erase_if(FAutoFields, owned);
}

// ---- lists ------------------------------------------------------------------------------------------------

void TqelNavPanelNotifier::AddAutoDataSource(TqelNavContainerIntf* container) {
    if (!container) return;
    AddOnce(FAutoDataSources, container);
    Remember(container->ContainerControl());
}
void TqelNavPanelNotifier::RemoveAutoDataSource(TqelNavContainerIntf* container) {
    RemoveAll(FAutoDataSources, container);
}
void TqelNavPanelNotifier::AddAutoField(TqelNavContainerIntf* container) {
    if (!container) return;
    AddOnce(FAutoFields, container);
    Remember(container->ContainerControl());
}
void TqelNavPanelNotifier::RemoveAutoField(TqelNavContainerIntf* container) {
    RemoveAll(FAutoFields, container);
}
bool TqelNavPanelNotifier::HasAutoDataSource(TqelNavContainerIntf* container) const {
    return std::find(FAutoDataSources.begin(), FAutoDataSources.end(), container) != FAutoDataSources.end();
}
bool TqelNavPanelNotifier::HasAutoField(TqelNavContainerIntf* container) const {
    return std::find(FAutoFields.begin(), FAutoFields.end(), container) != FAutoFields.end();
}

void TqelNavPanelNotifier::AddForm(TCustomForm* form) {
    if (!form) return;
    AddOnce(FForms, form);
    Remember(form);
}

bool TqelNavPanelNotifier::HasForm(TCustomForm* form) const {
    return form && std::find(FForms.begin(), FForms.end(), form) != FForms.end();
}

void TqelNavPanelNotifier::RemoveForm(TCustomForm* form) {
    if (!form) return;
    RemoveAll(FForms, form);
    // Only containers whose control is directly owned by the form are dropped.
    auto ownedByForm = [form](TqelNavContainerIntf* c) { return c->ContainerControl()->Owner() == form; };
    std::erase_if(FAutoDataSources, ownedByForm);
    std::erase_if(FAutoFields, ownedByForm);
    // The remaining members are told there is no source, even when the form had no part in the
    // current one.
    FActiveDataSource = nullptr;
    // While the application is terminating, grid and focus state are left as they are and nobody
    // is notified.
    if (Application && Application->Terminated()) return;
    if (FHookedGrid && (FHookedGrid == form || FHookedGrid->Owner() == form)) UnhookGrid();
    if (FActiveControl && (FActiveControl == form || FActiveControl->Owner() == form))
        FActiveControl = nullptr;
    NotifyDataSource();
}

// ---- focus tracking ---------------------------------------------------------------------------------------

bool TqelNavPanelNotifier::Idle() const {
    // Idle is true while the notifier is destroying, when there is no application, when it has
    // terminated, or when the main form is missing or being destroyed; every event handler returns
    // early then.
    if (IsDestroying() || !Application || Application->Terminated()) return true;
    TCustomForm* main = Application->MainForm();
    return !main || main->IsDestroying();
}

void TqelNavPanelNotifier::ScreenActiveFormChange(TObject* sender) {
    if (Idle()) return;
    FActiveForm = Screen ? Screen->ActiveForm() : nullptr;
    Remember(FActiveForm);
    FOnActiveFormChange(sender);
}

void TqelNavPanelNotifier::ScreenActiveControlChange(TObject* sender) {
    if (Idle()) return;
    // Only tracked forms update the focused control, but OnActiveControlChange fires for any form
    // once Idle is false.
    if (FActiveForm && (FActiveForm->InheritsFrom(TqelnpForm::StaticClass()) || HasForm(FActiveForm)))
        UpdateActiveControl();
    FOnActiveControlChange(sender);
}

bool TqelNavPanelNotifier::InNavContainer(TControl* c) {
    // The walk starts at c itself, so a container that takes the focus counts as inside.
    for (TControl* p = c; p; p = p->GetParent())
        if (dynamic_cast<TqelNavContainerIntf*>(p)) return true;
    return false;
}

void TqelNavPanelNotifier::UpdateActiveControl() {
    TWinControl* c = Screen ? Screen->ActiveControl() : nullptr;
    // A grid's cell editor stands for its grid; a radio group's button for its group.
    if (auto* ed = dynamic_cast<TInplaceEdit*>(c))
        if (auto* grid = dynamic_cast<TCustomGrid*>(ed->GetParent()); grid && grid->InplaceEditor() == ed)
            c = grid;
    if (c && c->ClassName() == "TGroupButton" && c->GetParent()) c = c->GetParent();
    // Focusing a navigation control never changes what the containers show, nor which control the
    // buttons give the focus back to.
    if (c && InNavContainer(c)) return;
    if (c == FActiveControl) return;
    FActiveControl = c;
    Remember(c);
    // Any change of control unhooks the previous grid; ResolveActiveControl hooks again if the new
    // control is a grid kind. A grid that is being destroyed is left for Notification to forget.
    if (FHookedGrid && !FHookedGrid->IsDestroying()) UnhookGrid();
    if (!c) {
        FActiveDataSource = nullptr;
        NotifyDataSource();
        return;
    }
    ResolveActiveControl();
}

void TqelNavPanelNotifier::ResolveActiveControl() {
    TWinControl* c = FActiveControl;
    // A null control gives nothing to resolve.
    if (!c || InNavContainer(c)) return;
    // A control without a published component "DataSource", or with one that is not a TDataSource,
    // gives null, and null also clears the containers' source.
    auto* ds = dynamic_cast<TDataSource*>(PublishedObject(c, "DataSource"));
    if (ds != FActiveDataSource) {
        FActiveDataSource = ds;
        Remember(ds);
        // The source is pushed before the field, so a container following both already holds the
        // new source when the field arrives.
        NotifyDataSource();
    }
    TField* field = nullptr;
    std::string dataField;
    if (const TGridKind* kind = GridKindOf(c)) {
        if (c != FHookedGrid) {
            if (FHookedGrid && !FHookedGrid->IsDestroying()) UnhookGrid();
            HookGrid(c);
        }
        field = kind->Reader(c);
    } else if (PublishedString(c, "DataField", dataField)) {
        TDataSet* dataset = FActiveDataSource ? FActiveDataSource->GetDataSet() : nullptr;
        if (dataset)
            for (TField* f : dataset->Fields().List())
                if (f->GetFieldName() == dataField) {
                    field = f;
                    break;
                }
    }
    if (field != FActiveField) {
        FActiveField = field;
        Remember(field);
        NotifyField();
    }
}

void TqelNavPanelNotifier::NotifyDataSource() {
    if (Idle()) return;
    // A member may leave the list while it takes the source; serve a copy, skipping departed members.
    auto members = FAutoDataSources;
    for (TqelNavContainerIntf* m : members)
        if (HasAutoDataSource(m) && m->GetAutoDataSource()) m->SetDataSource(FActiveDataSource);
}

void TqelNavPanelNotifier::NotifyField() {
    auto members = FAutoFields;
    for (TqelNavContainerIntf* m : members) {
        if (!HasAutoField(m) || !m->GetAutoField()) continue;
        bool take = m->GetAutoDataSource();
        // A container that does not follow the data source takes the field only when its own
        // source's dataset is the field's dataset. For example, a container on Orders skips a
        // Customers field, and a null field reaches only AutoDataSource followers.
        if (!take && FActiveField && FActiveField->GetDataSet()) {
            TDataSource* src = m->GetDataSource();
            take = src && src->GetDataSet() == FActiveField->GetDataSet();
        }
        if (take) m->SetActiveField(FActiveField);
    }
}

// ---- grid hook --------------------------------------------------------------------------------------------

void TqelNavPanelNotifier::HookGrid(TWinControl* grid) {
    const TGridKind* kind = GridKindOf(grid);
    if (!kind) return;
    // The kind's event needs a getter and a setter. A current value that is not a TMethod is saved
    // as an empty handler.
    const TPropInfo* p = grid->ClassType()->FindProperty(kind->EventName);
    if (!p || p->Kind != TTypeKind::Method || !p->Get || !p->Set) return;
    TValue v = p->Get(grid);
    auto* saved = std::get_if<TMethod>(&v);
    FSavedGridHandler = saved ? *saved : TMethod{};
    // The same handler is installed whatever the event is called, for example OnRowEnter on the
    // horizontal grid.
    p->Set(grid, TValue(TNotifyEvent(this, &TqelNavPanelNotifier::GridHookOnColEnter).Method()));
    FHookedGrid = grid;
    // Points into the registered kind's string, so UnhookGrid can find the property again by name.
    FHookedEvent = kind->EventName.c_str();
    Remember(grid);
}

void TqelNavPanelNotifier::UnhookGrid() {
    TWinControl* grid = FHookedGrid;
    TMethod saved = FSavedGridHandler;
    const char* eventName = FHookedEvent;
    // State is cleared before the grid is touched, so a throwing setter still leaves the grid
    // unhooked.
    FHookedGrid = nullptr;
    FSavedGridHandler = TMethod{};
    FHookedEvent = nullptr;
    if (!grid || !eventName || grid->IsDestroying()) return;
    // A failure to put the handler back just forgets the grid.
    try {
        if (const TPropInfo* p = grid->ClassType()->FindProperty(eventName); p && p->Set)
            p->Set(grid, TValue(saved));
    } catch (...) {
    }
}

void TqelNavPanelNotifier::GridHookOnColEnter(TObject* sender) {
    auto* grid = dynamic_cast<TWinControl*>(sender);
    // Events from any grid other than the hooked one neither change the field nor run a saved
    // handler.
    if (grid && grid == FHookedGrid)
        if (const TGridKind* kind = GridKindOf(grid)) {
            TField* field = kind->Reader(grid);
            if (field != FActiveField) {
                FActiveField = field;
                Remember(field);
                NotifyField();
            }
        }
    // The hook is checked again after NotifyField, which calls into the containers. The saved
    // handler is copied before the call, so the call does not depend on FSavedGridHandler staying
    // the same.
    if (grid && grid == FHookedGrid && FSavedGridHandler) {
        TMethod saved = FSavedGridHandler;
        TNotifyEvent::FromMethod(saved)(sender);
    }
}

bool TqelNavPanelNotifier::RefocusActiveControl() {
    try {
        if (!FActiveControl) return false;
        // SetFocus runs the notifier's own focus handlers, so FActiveControl is read again
        // afterwards because they can replace or clear it; any exception yields false.
        if (!FActiveControl->Focused() && FActiveControl->CanFocus()) FActiveControl->SetFocus();
        return FActiveControl && FActiveControl->Focused();
    } catch (...) {
        return false;
    }
}

} // namespace qel
