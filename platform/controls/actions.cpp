/*
 * Connects actions to the controls and menu items that show them, and keeps their shared
 * properties in step. An action keeps a list of client links. Each TCustomAction setter pushes the
 * new value through every link that is a TActionLink, and a link writes the value into its client
 * only while the client still shows the action's value. Contained actions live in a
 * TCustomActionList, whose events get the first chance to execute or update them and which also
 * dispatches shortcuts. Free functions at the end match key presses against a form's lists and
 * refresh each visible form's actions once per idle pass.
 */
#include "platform/controls/actions.h"

#include <algorithm>
#include <functional>
#include <set>

#include "platform/controls/forms.h"
#include "platform/core/filer.h"

namespace qel {

// ---- TBasicActionLink
// -------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TBasicActionLink)

TBasicActionLink::TBasicActionLink(TObject*) {}

// Unregistering keeps the action's client list free of a link that no longer exists.
TBasicActionLink::~TBasicActionLink() {
    if (FAction) FAction->UnRegisterChanges(this);
}

// The early return on the same action avoids an unregister followed by a register. Otherwise the
// old action drops this link before the new one adds it, so a link is listed by at most one
// action.
void TBasicActionLink::SetAction(TBasicAction* value) {
    if (value == FAction) return;
    if (FAction) FAction->UnRegisterChanges(this);
    FAction = value;
    if (FAction) FAction->RegisterChanges(this);
}

// Returns false when no action is linked. Otherwise the invoking component is visible to the
// action as its action component only for the duration of Execute.
bool TBasicActionLink::Execute(TComponent* component) {
    if (!FAction) return false;
    // The local copy makes the reset target the same action that was set, even if the link is
    // re-pointed during Execute.
    TBasicAction* action = FAction;
    action->SetActionComponent(component);
    // The destructor runs on normal return and on an exception, so the action component never
    // outlives the call.
    struct TReset {
        TBasicAction* A;
        ~TReset() { A->SetActionComponent(nullptr); }
    } reset{action};
    return action->Execute();
}

// True only when an action is linked and its Update reports the update as handled.
bool TBasicActionLink::Update() {
    return FAction && FAction->Update();
}

// Passes the linked action, or null, as sender. The DoActionChange handlers of TControl and
// TMenuItem compare this sender with their link's action.
void TBasicActionLink::Change() {
    OnChange(FAction);
}

// ---- TBasicAction
// -----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TBasicAction, [](auto& c) {
    // Registers both handlers as streamable events of the class.
    c.Event("OnExecute", &TBasicAction::GetOnExecute, &TBasicAction::SetOnExecute);
    c.Event("OnUpdate", &TBasicAction::GetOnUpdate, &TBasicAction::SetOnUpdate);
})

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() {
    // Clients forget the action before it goes: their links stay, linked to nothing.
    for (TBasicActionLink* link : FClients) link->FAction = nullptr;
    FClients.clear();
    // Drops the free notification held on the current action component, if any.
    SetActionComponent(nullptr);
}

// Registering for free notification lets Notification clear the pointer if that component is
// destroyed first.
void TBasicAction::SetActionComponent(TComponent* v) {
    if (v == FActionComponent) return;
    if (FActionComponent) FActionComponent->RemoveFreeNotification(this);
    FActionComponent = v;
    if (FActionComponent) FActionComponent->FreeNotification(this);
}

void TBasicAction::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Clears the field directly because the component is already being removed.
    if (operation == opRemove && component == FActionComponent) FActionComponent = nullptr;
}

// Returns whether a handler ran. TContainedAction::Execute uses false to fall through to the next
// way of handling the action.
bool TBasicAction::Execute() {
    if (!FOnExecute) return false;
    FOnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!FOnUpdate) return false;
    FOnUpdate(this);
    return true;
}

// Duplicates are ignored, so each link appears at most once and one UnRegisterChanges call removes
// it completely.
void TBasicAction::RegisterChanges(TBasicActionLink* link) {
    if (std::find(FClients.begin(), FClients.end(), link) == FClients.end()) FClients.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link) {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), link), FClients.end());
}

// Links are told before FOnExecute changes, so a link compares its client's OnClick with the old
// handler. For example, a button whose OnClick is the old handler gets the new one, while a button
// with its own handler keeps it. The loop walks a copy because a client may unregister while being
// told.
void TBasicAction::SetOnExecute(TNotifyEvent v) {
    if (v == FOnExecute) return;
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients)) link->SetOnExecute(v);
    FOnExecute = v;
    Change();
}

// Fires the action's own OnChange event with the action as sender.
void TBasicAction::Change() {
    OnChange(this);
}

// ---- TContainedAction
// -------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TContainedAction, [](auto& c) {
    // Category is the only streamed property added here. Setting it makes the owning list report a
    // change.
    c.Property("Category", &TContainedAction::GetCategory, &TContainedAction::SetCategory);
})

TContainedAction::TContainedAction(TComponent* owner) : TBasicAction(owner) {}

// Without this, the list would keep a pointer to a destroyed action.
TContainedAction::~TContainedAction() {
    if (FActionList) FActionList->RemoveAction(this);
}

// FActionList is not written here. RemoveAction clears it and AddAction sets it, so null just
// detaches the action. Setting the list it already has does nothing.
void TContainedAction::SetActionList(TCustomActionList* v) {
    if (v == FActionList) return;
    if (FActionList) FActionList->RemoveAction(this);
    if (v) v->AddAction(this);
}

void TContainedAction::SetCategory(const std::string& v) {
    if (v == FCategory) return;
    FCategory = v;
    // Lets whoever watches the list's OnChange react to the new grouping.
    if (FActionList) FActionList->Change();
}

// Linear search for the action's position. Returns -1 when there is no list or the action isn't in
// it.
int TContainedAction::GetIndex() const {
    if (!FActionList) return -1;
    auto& list = FActionList->FActions;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Does nothing for an action outside any list. The target is clamped to 0..size-1, so a list of 4
// with cur=1 and v=10 moves the action to 3: after the erase, size is 3 and inserting at 3
// appends. A negative v moves the action to the front.
void TContainedAction::SetIndex(int v) {
    int cur = GetIndex();
    if (cur < 0) return;
    auto& list = FActionList->FActions;
    v = std::clamp(v, 0, static_cast<int>(list.size()) - 1);
    if (v == cur) return;
    list.erase(list.begin() + cur);
    list.insert(list.begin() + v, this);
    FActionList->Change();
}

TComponent* TContainedAction::GetParentComponent() const {
    return FActionList;
}

// Parents that are not action lists are ignored, which leaves the current list unchanged.
void TContainedAction::SetParentComponent(TComponent* value) {
    if (auto* list = dynamic_cast<TCustomActionList*>(value)) SetActionList(list);
}

void TContainedAction::ReadState(TReader* reader) {
    // Joining the reader's parent list before the properties are read means setters called during
    // reading already see FActionList.
    if (reader->Parent() && reader->Parent() != this) SetParentComponent(reader->Parent());
    TBasicAction::ReadState(reader);
}

namespace {
// The focused control, its parents, then the active form: the first that handles a standard action.
bool DispatchToTargets(TBasicAction* action, bool execute) {
    // With no Screen there is nothing to offer the action to.
    if (!Screen) return false;
    auto tryControl = [&](TControl* c) {
        return execute ? c->ExecuteAction(action) : c->UpdateAction(action);
    };
    // Walks from the focused control outward through its parents. The first control whose
    // ExecuteAction or UpdateAction accepts the action stops the search.
    for (TControl* c = Screen->ActiveControl(); c; c = c->GetParent())
        if (tryControl(c)) return true;
    if (TCustomForm* f = Screen->ActiveForm()) return tryControl(f);
    return false;
}
} // namespace

// Any list state other than asNormal blocks execution, including asSuspendedEnabled. After that
// the order is: the list's OnExecute, then the action's own OnExecute, then the control chain. The
// first one that handles the action wins.
bool TContainedAction::Execute() {
    if (FActionList && FActionList->GetState() != asNormal) return false;
    if (FActionList && FActionList->ExecuteAction(this)) return true;
    if (TBasicAction::Execute()) return true;
    return DispatchToTargets(this, true);
}

// Same order as Execute, using the update hooks.
bool TContainedAction::Update() {
    if (FActionList && FActionList->GetState() != asNormal) return false;
    if (FActionList && FActionList->UpdateAction(this)) return true;
    if (TBasicAction::Update()) return true;
    return DispatchToTargets(this, false);
}

// ---- TCustomAction
// ----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomAction)
QEL_IMPLEMENT_CLASS(TAction, [](auto& c) {
    // These defaults match what TMenuItem::ActionChange treats as untouched while loading:
    // AutoCheck and Checked false, Enabled and Visible true, HelpContext and ShortCut 0, and
    // ImageIndex -1.
    c.Property("AutoCheck", &TCustomAction::GetAutoCheck, &TCustomAction::SetAutoCheck).Default(false);
    c.Property("Caption", &TCustomAction::GetCaption, &TCustomAction::SetCaption);
    c.Property("Checked", &TCustomAction::GetChecked, &TCustomAction::SetChecked).Default(false);
    c.Property("DisableIfNoHandler", &TCustomAction::GetDisableIfNoHandler,
               &TCustomAction::SetDisableIfNoHandler)
        .Default(true);
    c.Property("Enabled", &TCustomAction::GetEnabled, &TCustomAction::SetEnabled).Default(true);
    c.Property("GroupIndex", &TCustomAction::GetGroupIndex, &TCustomAction::SetGroupIndex).Default(0);
    c.Property("HelpContext", &TCustomAction::GetHelpContext, &TCustomAction::SetHelpContext).Default(0);
    c.Property("Hint", &TCustomAction::GetHint, &TCustomAction::SetHint);
    c.Property("ImageIndex", &TCustomAction::GetImageIndex, &TCustomAction::SetImageIndex).Default(-1);
    c.Property("ShortCut", &TCustomAction::GetShortCutValue, &TCustomAction::SetShortCutValue).Default(0);
    c.Property("Visible", &TCustomAction::GetVisible, &TCustomAction::SetVisible).Default(true);
})

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

namespace {
// Only TActionLink clients take property values. Plain TBasicActionLink clients are skipped.
template <typename F>
void ForEachLink(const std::vector<TBasicActionLink*>& clients, F f) {
    // A client may drop its link while told (a control freed in a handler): walk a copy.
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(clients))
        if (auto* link = dynamic_cast<TActionLink*>(l)) f(link);
}
} // namespace

// The field is stored before the links are told. TMenuActionLink applies AutoCheck whenever it has
// a client and a custom action, without a linked check, so the order does not matter here.
void TCustomAction::SetAutoCheck(bool v) {
    if (v == FAutoCheck) return;
    FAutoCheck = v;
    ForEachLink(FClients, [v](TActionLink* l) { l->SetAutoCheck(v); });
    Change();
}

// The links run before FCaption changes, so each link compares its client with the old caption.
// For example, with the action at "Open", a button at "Open" and a menu item at "Load",
// SetCaption("Open...") changes only the button.
void TCustomAction::SetCaption(const std::string& v) {
    if (v == FCaption) return;
    ForEachLink(FClients, [&v](TActionLink* l) { l->SetCaption(v); });
    FCaption = v;
    Change();
}

// FChecking makes a re-entrant SetChecked on this action a no-op while its clients and group are
// updated. Checking B in group 1 sets B and then unchecks A. Unchecking never touches the group,
// so a group can end up with nothing checked.
void TCustomAction::SetChecked(bool v) {
    if (v == FChecked || FChecking) return;
    FChecking = true;
    ForEachLink(FClients, [v](TActionLink* l) { l->SetChecked(v); });
    FChecked = v;
    // One checked action per group of a list.
    if (v && FGroupIndex > 0 && FActionList)
        for (int i = 0; i < FActionList->ActionCount(); ++i)
            if (auto* a = dynamic_cast<TCustomAction*>(FActionList->Actions(i));
                a && a != this && a->FGroupIndex == FGroupIndex)
                a->SetChecked(false);
    // The guard is released before Change, so change handlers can set Checked again.
    FChecking = false;
    Change();
}

// While the list is asSuspendedEnabled, every request is forced to true, so an action cannot be
// disabled in that state.
void TCustomAction::SetEnabled(bool v) {
    if (FActionList && FActionList->GetState() == asSuspendedEnabled) v = true;
    if (v == FEnabled) return;
    ForEachLink(FClients, [v](TActionLink* l) { l->SetEnabled(v); });
    FEnabled = v;
    Change();
}

// Changing the group does not uncheck other actions already in the new group.
void TCustomAction::SetGroupIndex(int v) {
    if (v == FGroupIndex) return;
    FGroupIndex = v;
    ForEachLink(FClients, [v](TActionLink* l) { l->SetGroupIndex(v); });
    Change();
}

// Same links-then-field order as SetCaption, so only clients still showing the old value follow.
void TCustomAction::SetHelpContext(int v) {
    if (v == FHelpContext) return;
    ForEachLink(FClients, [v](TActionLink* l) { l->SetHelpContext(v); });
    FHelpContext = v;
    Change();
}

void TCustomAction::SetHint(const std::string& v) {
    if (v == FHint) return;
    ForEachLink(FClients, [&v](TActionLink* l) { l->SetHint(v); });
    FHint = v;
    Change();
}

void TCustomAction::SetImageIndex(int v) {
    if (v == FImageIndex) return;
    ForEachLink(FClients, [v](TActionLink* l) { l->SetImageIndex(v); });
    FImageIndex = v;
    Change();
}

// Of the links shown here, only TMenuActionLink applies a shortcut to its client.
// TCustomActionList::IsShortCut matches key presses against this stored value.
void TCustomAction::SetShortCut(TShortCut v) {
    if (v == FShortCut) return;
    ForEachLink(FClients, [v](TActionLink* l) { l->SetShortCut(v); });
    FShortCut = v;
    Change();
}

void TCustomAction::SetVisible(bool v) {
    if (v == FVisible) return;
    ForEachLink(FClients, [v](TActionLink* l) { l->SetVisible(v); });
    FVisible = v;
    Change();
}

void TCustomAction::SetOnExecute(TNotifyEvent v) {
    TBasicAction::SetOnExecute(v);
}

// Images belong to the list. An action outside a list has none.
TCustomImageList* TCustomAction::Images() const {
    return FActionList ? FActionList->GetImages() : nullptr;
}

// Update runs first so OnUpdate handlers can change Enabled before the check, and a disabled
// action returns false without running. AutoCheck flips Checked before the handlers run. In a
// group, a checked action stays checked: with GroupIndex 2, a checked action is left as it is,
// while an unchecked one becomes checked and unchecks the others in group 2.
bool TCustomAction::Execute() {
    if (FActionList && FActionList->GetState() != asNormal) return false;
    Update();
    if (!FEnabled) return false;
    if (FAutoCheck && !(FGroupIndex > 0 && FChecked)) SetChecked(!FChecked);
    return TContainedAction::Execute();
}

void TCustomAction::Assign(TPersistent* source) {
    // Copies through the setters so that links and Change fire for each difference. SetChecked
    // runs before SetGroupIndex, so any group unchecking it triggers uses this action's group
    // index from before the copy.
    if (auto* a = dynamic_cast<TCustomAction*>(source)) {
        SetAutoCheck(a->FAutoCheck);
        SetCaption(a->FCaption);
        SetChecked(a->FChecked);
        SetEnabled(a->FEnabled);
        SetGroupIndex(a->FGroupIndex);
        SetHelpContext(a->FHelpContext);
        SetHint(a->FHint);
        SetImageIndex(a->FImageIndex);
        SetShortCut(a->FShortCut);
        SetVisible(a->FVisible);
        SetOnExecute(a->FOnExecute);
        SetOnUpdate(a->FOnUpdate);
        return;
    }
    // Sources that are not TCustomAction go to the base Assign.
    TContainedAction::Assign(source);
}

// ---- TActionLink
// -------------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TActionLink)

TCustomAction* TActionLink::CustomAction() const {
    // Null when there is no action or the action is not a TCustomAction.
    return dynamic_cast<TCustomAction*>(FAction);
}

// In the base link, every property counts as linked whenever a custom action is present.
// TControlActionLink and TMenuActionLink narrow this to a per-property comparison.
bool TActionLink::IsCaptionLinked() {
    return CustomAction() != nullptr;
}
bool TActionLink::IsCheckedLinked() {
    return CustomAction() != nullptr;
}
bool TActionLink::IsEnabledLinked() {
    return CustomAction() != nullptr;
}
bool TActionLink::IsGroupIndexLinked() {
    return CustomAction() != nullptr;
}
bool TActionLink::IsHelpContextLinked() {
    return CustomAction() != nullptr;
}
bool TActionLink::IsHintLinked() {
    return CustomAction() != nullptr;
}
bool TActionLink::IsImageIndexLinked() {
    return CustomAction() != nullptr;
}
bool TActionLink::IsShortCutLinked() {
    return CustomAction() != nullptr;
}
bool TActionLink::IsVisibleLinked() {
    return CustomAction() != nullptr;
}

// ---- TControlActionLink
// -------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TControlActionLink)

TControlActionLink::TControlActionLink(TObject* client) : TActionLink(client) {
    // A client that is not a TControl leaves FClient null. Every Is*Linked check is then false and
    // every setter does nothing.
    AssignClient(client);
}

void TControlActionLink::AssignClient(TObject* client) {
    FClient = dynamic_cast<TControl*>(client);
}

// A property is linked while the client still shows the action's value: a client changed by code
// afterwards keeps its own value (and stores it).
bool TControlActionLink::IsCaptionLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetCaption() == a->GetCaption();
}
bool TControlActionLink::IsEnabledLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetEnabled() == a->GetEnabled();
}
bool TControlActionLink::IsHelpContextLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetHelpContext() == a->GetHelpContext();
}
bool TControlActionLink::IsHintLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetHint() == a->GetHint();
}
bool TControlActionLink::IsVisibleLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetVisible() == a->GetVisible();
}
bool TControlActionLink::IsOnExecuteLinked() {
    // Compares the client's OnClick with the action's handler as it stands.
    // TBasicAction::SetOnExecute calls this before storing the new handler.
    return FAction && FClient && FClient->GetOnClick() == FAction->GetOnExecute();
}
// Each setter writes only when the client matches the action's current, not yet replaced value,
// which is why the actions call the links before storing.
void TControlActionLink::SetCaption(const std::string& v) {
    if (IsCaptionLinked()) FClient->SetCaption(v);
}
void TControlActionLink::SetEnabled(bool v) {
    if (IsEnabledLinked()) FClient->SetEnabled(v);
}
void TControlActionLink::SetHelpContext(int v) {
    if (IsHelpContextLinked()) FClient->SetHelpContext(v);
}
void TControlActionLink::SetHint(const std::string& v) {
    if (IsHintLinked()) FClient->SetHint(v);
}
void TControlActionLink::SetVisible(bool v) {
    if (IsVisibleLinked()) FClient->SetVisible(v);
}
void TControlActionLink::SetOnExecute(TNotifyEvent v) {
    if (IsOnExecuteLinked()) FClient->SetOnClick(v);
}

// ---- TMenuActionLink
// ----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TMenuActionLink)

TMenuActionLink::TMenuActionLink(TObject* client) : TActionLink(client) {
    // As with controls, a client that is not a TMenuItem leaves every check false.
    AssignClient(client);
}

void TMenuActionLink::AssignClient(TObject* client) {
    FClient = dynamic_cast<TMenuItem*>(client);
}

bool TMenuActionLink::IsCaptionLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetCaption() == a->GetCaption();
}
bool TMenuActionLink::IsCheckedLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetChecked() == a->GetChecked();
}
bool TMenuActionLink::IsEnabledLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetEnabled() == a->GetEnabled();
}
bool TMenuActionLink::IsHelpContextLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetHelpContext() == a->GetHelpContext();
}
bool TMenuActionLink::IsHintLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetHint() == a->GetHint();
}
bool TMenuActionLink::IsGroupIndexLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetGroupIndex() == a->GetGroupIndex();
}
bool TMenuActionLink::IsImageIndexLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetImageIndex() == a->GetImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetShortCut() == a->GetShortCut();
}
bool TMenuActionLink::IsVisibleLinked() {
    TCustomAction* a = CustomAction();
    return a && FClient && FClient->GetVisible() == a->GetVisible();
}
bool TMenuActionLink::IsOnExecuteLinked() {
    return FAction && FClient && FClient->GetOnClick() == FAction->GetOnExecute();
}
// Applied whenever a client and a custom action exist, with no comparison, because TCustomAction
// stores AutoCheck before telling the links.
void TMenuActionLink::SetAutoCheck(bool v) {
    if (FClient && CustomAction()) FClient->SetAutoCheck(v);
}
void TMenuActionLink::SetCaption(const std::string& v) {
    if (IsCaptionLinked()) FClient->SetCaption(v);
}
void TMenuActionLink::SetChecked(bool v) {
    if (IsCheckedLinked()) FClient->SetChecked(v);
}
void TMenuActionLink::SetEnabled(bool v) {
    if (IsEnabledLinked()) FClient->SetEnabled(v);
}
void TMenuActionLink::SetHelpContext(int v) {
    if (IsHelpContextLinked()) FClient->SetHelpContext(v);
}
void TMenuActionLink::SetHint(const std::string& v) {
    if (IsHintLinked()) FClient->SetHint(v);
}
void TMenuActionLink::SetImageIndex(int v) {
    if (IsImageIndexLinked()) FClient->SetImageIndex(v);
}
void TMenuActionLink::SetShortCut(TShortCut v) {
    if (IsShortCutLinked()) FClient->SetShortCut(v);
}
void TMenuActionLink::SetVisible(bool v) {
    if (IsVisibleLinked()) FClient->SetVisible(v);
}
void TMenuActionLink::SetOnExecute(TNotifyEvent v) {
    if (IsOnExecuteLinked()) FClient->SetOnClick(v);
}

// ---- TCustomActionList
// --------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomActionList)
QEL_IMPLEMENT_CLASS(TActionList, [](auto& c) {
    c.Property("Images", &TCustomActionList::GetImages, &TCustomActionList::SetImages);
    c.Property("State", &TCustomActionList::GetState, &TCustomActionList::SetState).Default(asNormal);
    c.Event("OnChange", &TCustomActionList::GetOnChange, &TCustomActionList::SetOnChange);
    c.Event("OnExecute", &TCustomActionList::GetOnExecute, &TCustomActionList::SetOnExecute);
    c.Event("OnUpdate", &TCustomActionList::GetOnUpdate, &TCustomActionList::SetOnUpdate);
})

TCustomActionList::TCustomActionList(TComponent* owner)
    : TComponent(owner), FImageChangeLink(std::make_unique<TChangeLink>()) {
    // Changes to the image list reach the list's own Change through ImageListChange.
    FImageChangeLink->SetOnChange(TNotifyEvent(this, &TCustomActionList::ImageListChange));
}

TCustomActionList::~TCustomActionList() {
    if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
    // Clearing each back pointer keeps the actions' destructors from calling RemoveAction on this
    // destroyed list.
    for (TContainedAction* a : FActions) a->FActionList = nullptr;
    FActions.clear();
}

TContainedAction* TCustomActionList::Actions(int index) const {
    // Any index outside 0..ActionCount()-1 throws EListError rather than reading past the vector.
    if (index < 0 || index >= ActionCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FActions[static_cast<size_t>(index)];
}

// No duplicate check is made. SetActionList, the caller shown, returns early for the same list and
// detaches from any other list first. The free notification lets Notification remove the action
// when it is freed.
void TCustomActionList::AddAction(TContainedAction* action) {
    FActions.push_back(action);
    action->FActionList = this;
    action->FreeNotification(this);
    Change();
}

// An action that is not in the list is ignored. During the list's own destruction the removal is
// silent.
void TCustomActionList::RemoveAction(TContainedAction* action) {
    auto it = std::find(FActions.begin(), FActions.end(), action);
    if (it == FActions.end()) return;
    FActions.erase(it);
    action->FActionList = nullptr;
    if (!ComponentState().Contains(csDestroying)) Change();
}

// Single point through which membership, order, category and image-list changes are reported.
void TCustomActionList::Change() {
    FOnChange(this);
}

// The old image list loses both the change link and the free notification. The new one gets both,
// so image changes and its destruction both reach this list.
void TCustomActionList::SetImages(TCustomImageList* v) {
    if (v == FImages) return;
    if (FImages) {
        FImages->UnRegisterChanges(FImageChangeLink.get());
        FImages->RemoveFreeNotification(this);
    }
    FImages = v;
    if (FImages) {
        FImages->RegisterChanges(FImageChangeLink.get());
        FImages->FreeNotification(this);
    }
    Change();
}

void TCustomActionList::ImageListChange(TObject*) {
    Change();
}

// Entering asSuspendedEnabled enables every custom action, and SetEnabled keeps them enabled from
// then on. Leaving that state does not restore earlier values. Any state other than asNormal
// blocks Execute, Update and IsShortCut.
void TCustomActionList::SetState(TActionListState v) {
    if (v == FState) return;
    FState = v;
    if (v == asSuspendedEnabled)
        for (TContainedAction* a : FActions)
            if (auto* ca = dynamic_cast<TCustomAction*>(a)) ca->SetEnabled(true);
}

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FImages) {
        // The list is going: its change link already forgot it.
        FImages = nullptr;
        Change();
    }
    // Any contained action being removed goes to RemoveAction, which ignores actions from other
    // lists.
    if (auto* a = dynamic_cast<TContainedAction*>(component)) RemoveAction(a);
}

// The handler sets the flag to claim the action. A claimed action skips its own OnExecute and
// target dispatch.
bool TCustomActionList::ExecuteAction(TBasicAction* action) {
    bool handled = false;
    FOnExecute(action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
    bool handled = false;
    FOnUpdate(action, handled);
    return handled;
}

// ShortCut combines the key and shift state, and 0 means no shortcut. The walk uses a copy because
// executing may change the list. The first action with a matching shortcut decides the result: a
// disabled or hidden one returns false without trying later matches, and an enabled, visible one
// returns true whatever Execute reports.
bool TCustomActionList::IsShortCut(uint16_t key, TShiftState shift) {
    if (FState != asNormal) return false;
    TShortCut sc = ShortCut(key, shift);
    if (sc == 0) return false;
    for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) {
        auto* ca = dynamic_cast<TCustomAction*>(a);
        if (!ca || ca->GetShortCut() != sc) continue;
        // The shortcut only runs what the user could run: updated first, then enabled and visible.
        ca->Update();
        if (!ca->GetEnabled() || !ca->GetVisible()) return false;
        ca->Execute();
        return true;
    }
    return false;
}

// Only actions owned by root are reported as children.
void TCustomActionList::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (TContainedAction* a : FActions)
        if (a->Owner() == root) proc(a);
}

// Reorders only actions of this list. The order is clamped by SetIndex.
void TCustomActionList::SetChildOrder(TComponent* child, int order) {
    if (auto* a = dynamic_cast<TContainedAction*>(child); a && a->FActionList == this) a->SetIndex(order);
}

// ---- the control side of actions
// ----------------------------------------------------------------------------------------

TBasicAction* TControl::GetAction() const {
    return FActionLink ? FActionLink->GetAction() : nullptr;
}

// SetAction creates its link through this factory, which builds a TControlActionLink for the
// control.
TControlActionLinkClass TControl::GetActionLinkClass() const {
    return [](TControl* client) -> TControlActionLink* { return new TControlActionLink(client); };
}

// Null frees the link, whose destructor unregisters it from the action. The link is created on
// first use and its OnChange is wired to DoActionChange.
void TControl::SetAction(TBasicAction* v) {
    if (v == GetAction()) return;
    if (!v) {
        FActionLink.reset();
        return;
    }
    if (!FActionLink) {
        FActionLink.reset(GetActionLinkClass()(this));
        FActionLink->OnChange = TNotifyEvent(this, &TControl::DoActionChange);
    }
    FActionLink->SetAction(v);
    // While a form file is read the control's own stored values come after the reference is fixed
    // up or were read before it: only defaults are replaced then.
    ActionChange(v, ComponentState().Contains(csLoading));
    // Lets the control be notified when the action is freed.
    v->FreeNotification(this);
}

// A change from the linked action re-applies all its properties. A change that arrives once the
// link has no action frees the link.
void TControl::DoActionChange(TObject* sender) {
    if (!FActionLink) return;
    if (sender == FActionLink->GetAction() && sender)
        ActionChange(sender, false);
    else if (!FActionLink->GetAction())
        FActionLink.reset(); // the action is gone
}

// With checkDefaults false, every property is copied. While loading, only values that still look
// like defaults are replaced. A button named Button1 with caption "Button1" takes the action's
// "Save", while one captioned "Store" keeps it. A control stored as disabled stays disabled.
void TControl::ActionChange(TObject* sender, bool checkDefaults) {
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    if (!checkDefaults || GetCaption().empty() || GetCaption() == GetName()) SetCaption(a->GetCaption());
    if (!checkDefaults || GetEnabled()) SetEnabled(a->GetEnabled());
    if (!checkDefaults || GetHint().empty()) SetHint(a->GetHint());
    if (!checkDefaults || GetHelpContext() == 0) SetHelpContext(a->GetHelpContext());
    if (!checkDefaults || GetVisible()) SetVisible(a->GetVisible());
    if (!checkDefaults || !FOnClick) SetOnClick(a->GetOnExecute());
}

// Called for each action once per idle pass from UpdateFormActions, and runs the action's Update.
void TControl::InitiateAction() {
    if (FActionLink) FActionLink->Update();
}

// DispatchToTargets calls this. The control claims the action only when the action accepts it as a
// target.
bool TControl::ExecuteAction(TBasicAction* action) {
    if (action && action->HandlesTarget(this)) {
        action->ExecuteTarget(this);
        return true;
    }
    return false;
}

bool TControl::UpdateAction(TBasicAction* action) {
    if (action && action->HandlesTarget(this)) {
        action->UpdateTarget(this);
        return true;
    }
    return false;
}

// A property still showing the action's value is not stored, because it is taken from the action.
// The other Is*Stored methods follow the same rule.
bool TControl::IsCaptionStored() const {
    return !FActionLink || !FActionLink->IsCaptionLinked();
}
bool TControl::IsEnabledStored() const {
    return !FActionLink || !FActionLink->IsEnabledLinked();
}
bool TControl::IsHintStored() const {
    return !FActionLink || !FActionLink->IsHintLinked();
}
bool TControl::IsHelpContextStored() const {
    return !FActionLink || !FActionLink->IsHelpContextLinked();
}
bool TControl::IsVisibleStored() const {
    return !FActionLink || !FActionLink->IsVisibleLinked();
}
bool TControl::IsOnClickStored() const {
    return !FActionLink || !FActionLink->IsOnExecuteLinked();
}

// ---- the menu item side of actions
// --------------------------------------------------------------------------------------

TBasicAction* TMenuItem::GetAction() const {
    return FActionLink ? FActionLink->GetAction() : nullptr;
}

void TMenuItem::SetAction(TBasicAction* v) {
    if (v == GetAction()) return;
    if (!v) {
        FActionLink.reset();
        return;
    }
    if (!FActionLink) {
        // Menu items always use TMenuActionLink. No factory is involved.
        FActionLink = std::make_unique<TMenuActionLink>(this);
        FActionLink->OnChange = TNotifyEvent(this, &TMenuItem::DoActionChange);
    }
    FActionLink->SetAction(v);
    ActionChange(v, ComponentState().Contains(csLoading));
    v->FreeNotification(this);
}

void TMenuItem::DoActionChange(TObject* sender) {
    // Unlike TControl, the item never drops its link here. It only re-applies properties when the
    // sender is its action.
    if (FActionLink && sender && sender == FActionLink->GetAction()) ActionChange(sender, false);
}

// Same rule as TControl::ActionChange over more properties. Here an empty caption is the only
// caption default, and ImageIndex -1, ShortCut 0 and unchecked also count as untouched.
void TMenuItem::ActionChange(TObject* sender, bool checkDefaults) {
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    if (!checkDefaults || !FAutoCheck) SetAutoCheck(a->GetAutoCheck());
    if (!checkDefaults || FCaption.empty()) SetCaption(a->GetCaption());
    if (!checkDefaults || !FChecked) SetChecked(a->GetChecked());
    if (!checkDefaults || FEnabled) SetEnabled(a->GetEnabled());
    if (!checkDefaults || FHelpContext == 0) SetHelpContext(a->GetHelpContext());
    if (!checkDefaults || FHint.empty()) SetHint(a->GetHint());
    if (!checkDefaults || FImageIndex == -1) SetImageIndex(a->GetImageIndex());
    if (!checkDefaults || FShortCut == 0) SetShortCut(a->GetShortCut());
    if (!checkDefaults || FVisible) SetVisible(a->GetVisible());
    if (!checkDefaults || !FOnClick) SetOnClick(a->GetOnExecute());
}

void TMenuItem::InitiateAction() {
    if (FActionLink) FActionLink->Update();
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
}

void TMenuItem::Loaded() {
    TComponent::Loaded();
}

bool TMenuItem::IsCaptionStored() const {
    return !FActionLink || !FActionLink->IsCaptionLinked();
}
bool TMenuItem::IsCheckedStored() const {
    return !FActionLink || !FActionLink->IsCheckedLinked();
}
bool TMenuItem::IsEnabledStored() const {
    return !FActionLink || !FActionLink->IsEnabledLinked();
}
bool TMenuItem::IsHelpContextStored() const {
    return !FActionLink || !FActionLink->IsHelpContextLinked();
}
bool TMenuItem::IsHintStored() const {
    return !FActionLink || !FActionLink->IsHintLinked();
}
bool TMenuItem::IsImageIndexStored() const {
    return !FActionLink || !FActionLink->IsImageIndexLinked();
}
bool TMenuItem::IsShortCutStored() const {
    return !FActionLink || !FActionLink->IsShortCutLinked();
}
bool TMenuItem::IsVisibleStored() const {
    return !FActionLink || !FActionLink->IsVisibleLinked();
}
bool TMenuItem::IsOnClickStored() const {
    return !FActionLink || !FActionLink->IsOnExecuteLinked();
}

// ---- shortcuts and idle updates
// -----------------------------------------------------------------------------------------

namespace {
// Scans the form's owned components in order. The first action list that accepts the shortcut ends
// the search.
bool FormActionListsShortCut(TCustomForm* form, uint16_t key, TShiftState shift) {
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TCustomActionList*>(form->Components(i)))
            if (list->IsShortCut(key, shift)) return true;
    return false;
}

// A hidden control is skipped together with everything inside it. Visible controls are collected
// parents first.
void CollectControlActions(TControl* c, std::vector<TControl*>& out) {
    if (!c->GetVisible()) return;
    out.push_back(c);
    if (auto* w = dynamic_cast<TWinControl*>(c))
        for (int i = 0; i < w->ControlCount(); ++i) CollectControlActions(w->Controls(i), out);
}

// Collects items depth first, hidden ones included.
void CollectMenuItems(TMenuItem* item, std::vector<TMenuItem*>& out) {
    for (int i = 0; i < item->Count(); ++i) {
        out.push_back(item->Items(i));
        CollectMenuItems(item->Items(i), out);
    }
}
} // namespace

bool IsActionShortCut(TControl* control, uint16_t key, intptr_t keyData) {
    TCustomForm* form = GetParentForm(control);
    if (!form) return false;
    // The Alt bit is also taken from keyData and added to the keyboard shift state.
    TShiftState shift = KeyboardStateToShiftState();
    if (keyData & AltKeyData) shift.Include(ssAlt);
    if (FormActionListsShortCut(form, key, shift)) return true;
    // An MDI child's keys also reach the lists of its frame.
    if (form->GetFormStyle() == fsMDIChild && Application && Application->MainForm() &&
        Application->MainForm() != form)
        return FormActionListsShortCut(Application->MainForm(), key, shift);
    return false;
}

// The done set updates each action at most once per pass. For example, when a button and a menu
// item share ActSave, only the button's InitiateAction runs. Controls come first, then the form's
// main menu, then the popup menus the form owns.
void UpdateFormActions(TCustomForm* form) {
    std::set<TBasicAction*> done;
    auto update = [&](TBasicAction* a, const std::function<void()>& initiate) {
        // Null actions are skipped, and insert().second is false for an action already updated.
        if (!a || !done.insert(a).second) return;
        initiate();
    };
    std::vector<TControl*> controls;
    CollectControlActions(form, controls);
    for (TControl* c : controls) update(c->GetAction(), [c] { c->InitiateAction(); });
    std::vector<TMenuItem*> items;
    if (form->GetMenu()) CollectMenuItems(form->GetMenu()->GetItems(), items);
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* popup = dynamic_cast<TPopupMenu*>(form->Components(i)))
            CollectMenuItems(popup->GetItems(), items);
    for (TMenuItem* item : items) update(item->GetAction(), [item] { item->InitiateAction(); });
}

// Forms that are hidden or being destroyed are skipped.
void UpdateActionsOnIdle() {
    if (!Screen) return;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f->GetVisible() && !f->ComponentState().Contains(csDestroying)) UpdateFormActions(f);
    }
}

} // namespace qel
