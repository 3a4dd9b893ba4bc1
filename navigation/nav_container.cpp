/*
 * Implements the data link and the container shared by the navigation panel and toolbar. The link
 * only forwards each data-link notification to its container. The container turns each
 * notification into one NPM_ message, broadcast to every direct child with the dataset (or a
 * field) in LParam. It also watches its active field and data source through free notifications,
 * and registers with the navigation notifier for AutoDataSource, AutoField and, when RegisterForm
 * is set, the owner form. The destructor unhooks the notifier and then the link before anything
 * else runs, so nothing calls back into a half-destroyed container.
 */
#include "navigation/nav_container.h"

#include "foundation/edge_panel.h"
#include "navigation/nav_notifier.h"
#include "toolbars/toolbar.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelNavDataLink)
QEL_IMPLEMENT_CLASS(TqelNavPanelDataLink)
QEL_IMPLEMENT_CLASS(TqelNavToolbarDataLink)

// ---- the link ---------------------------------------------------------------------------------------------

TqelNavDataLink::TqelNavDataLink(TqelNavContainerIntf* container) : FContainer(container) {
    SetVisualControl(true);
}

// Clearing the container here means any notification the base destructor still triggers finds no
// container and is dropped by the null checks below.
TqelNavDataLink::~TqelNavDataLink() {
    FContainer = nullptr;
}

// Every forwarder tests FContainer, so a link the container has detached stays silent instead of
// calling into it.
void TqelNavDataLink::ActiveChanged() {
    if (FContainer) FContainer->ActiveChanged();
}
void TqelNavDataLink::CheckBrowseMode() {
    if (FContainer) FContainer->CheckBrowseMode();
}
void TqelNavDataLink::DataSetChanged() {
    if (FContainer) FContainer->DataSetChanged();
}
void TqelNavDataLink::DataSetScrolled(int distance) {
    if (FContainer) FContainer->DataSetScrolled(distance);
}
void TqelNavDataLink::FocusControl(TField** field) {
    if (FContainer) FContainer->FocusControl(field);
}
void TqelNavDataLink::EditingChanged() {
    if (FContainer) FContainer->EditingChanged();
}
void TqelNavDataLink::LayoutChanged() {
    if (FContainer) FContainer->LayoutChanged();
}
void TqelNavDataLink::RecordChanged(TField* field) {
    if (FContainer) FContainer->RecordChanged(field);
}
void TqelNavDataLink::UpdateData() {
    if (FContainer) FContainer->UpdateData();
}

// Example: a container owned by a frame whose owner is a form yields that form; an owner chain
// with no form in the first two levels, or a null container, yields null.
TCustomForm* NavContainerOwnerForm(TComponent* container) {
    TComponent* owner = container ? container->Owner() : nullptr;
    if (!owner) return nullptr;
    if (auto* f = dynamic_cast<TCustomForm*>(owner)) return f;
    return dynamic_cast<TCustomForm*>(owner->Owner());
}

// ---- the container ----------------------------------------------------------------------------------------

template <class Base>
TqelNavContainer<Base>::TqelNavContainer(TComponent* owner) : Base(owner) {}

template <class Base>
TqelNavContainer<Base>::~TqelNavContainer() {
    // From here on IsDestroying holds, so Broadcast and SetDataSource return at once for the rest
    // of the teardown.
    this->Destroying();
    // Only an existing notifier is consulted; a null result skips all three removals, so teardown
    // never makes a notifier.
    if (TqelNavPanelNotifier* n = NavPanelNotifierIfAny()) {
        n->RemoveAutoDataSource(this);
        n->RemoveAutoField(this);
        // Mirrors the registration in Loaded: the form is removed only when RegisterForm is on and
        // at run time.
        if (FRegisterForm && !this->IsDesigning())
            if (TCustomForm* form = NavContainerOwnerForm(this)) n->RemoveForm(form);
    }
    // The link is unhooked first, so closing its source cannot call back into a half-destroyed container.
    TqelNavDataLink* link = FDataLink;
    FDataLink = nullptr;
    if (link) {
        // Detach clears the link's container pointer, so whatever deleting the link triggers is
        // ignored by its forwarders.
        link->Detach();
        delete link;
    }
}

template <class Base>
TDataSource* TqelNavContainer<Base>::GetDataSource() const {
    return FDataLink ? FDataLink->GetDataSource() : nullptr;
}

template <class Base>
void TqelNavContainer<Base>::SetDataSource(TDataSource* value) {
    // Returns with no effect while destroying, without a link, or when the source is unchanged, so
    // setting the same source twice broadcasts nothing.
    if (this->IsDestroying() || !FDataLink || value == FDataLink->GetDataSource()) return;
    TDataSource* old = FDataLink->GetDataSource();
    if (old) old->RemoveFreeNotification(this);
    // Taken before the switch. Examples: inactive before and the new source closed, so the link
    // reports nothing and ActiveChanged runs here. Active before and the new source null, so no
    // dataset remains and the link's own report suffices. Active before and the new source closed,
    // so ActiveChanged still runs to name the new dataset.
    const bool wasActive = FDataLink->Active();
    FDataLink->SetDataSource(value);
    if (value) value->FreeNotification(this);
    // A source whose dataset is closed leaves the link inactive: the link reports no change, or only
    // the end of the old one. The controls still have to learn which dataset they serve now (a closed
    // query keeps its parameter button, for one).
    if (!FDataLink->Active() && (!wasActive || DataSet()) && !this->IsLoading()) ActiveChanged();
    // Choosing a source in the designer means the container no longer follows the focus.
    if (value && this->IsDesigning() && FAutoDataSource) SetAutoDataSource(false);
}

template <class Base>
TDataSet* TqelNavContainer<Base>::DataSet() const {
    return FDataLink ? FDataLink->DataSet() : nullptr;
}

template <class Base>
void TqelNavContainer<Base>::SetAutoDataSource(bool value) {
    if (value == FAutoDataSource) return;
    FAutoDataSource = value;
    if (this->IsDesigning()) {
        // Clearing the source cannot switch AutoDataSource back off, because SetDataSource only
        // does that for a non-null value.
        if (value) SetDataSource(nullptr);
        return;
    }
    // At run time the notifier is fetched (or made) so the container starts or stops following the
    // focused control.
    TqelNavPanelNotifier* n = GetNavPanelNotifier();
    if (value) {
        n->AddAutoDataSource(this);
        RegisterOwnerForm();
    } else {
        n->RemoveAutoDataSource(this);
    }
}

template <class Base>
void TqelNavContainer<Base>::SetAutoField(bool value) {
    if (value == FAutoField) return;
    FAutoField = value;
    // In the designer only the flag is stored; the notifier is involved at run time only.
    if (this->IsDesigning()) return;
    TqelNavPanelNotifier* n = GetNavPanelNotifier();
    if (value) {
        n->AddAutoField(this);
        RegisterOwnerForm();
    } else {
        n->RemoveAutoField(this);
    }
}

template <class Base>
void TqelNavContainer<Base>::SetActiveField(TField* value) {
    // An unchanged field returns without a broadcast; any change, including to null, moves the
    // free notification and sends NPM_ACTIVEFIELDCHANGED.
    if (value == FActiveField) return;
    if (FActiveField) FActiveField->RemoveFreeNotification(this);
    FActiveField = value;
    if (FActiveField) FActiveField->FreeNotification(this);
    ActiveFieldChanged();
}

template <class Base>
void TqelNavContainer<Base>::ApplyRegisterForm(bool value) {
    if (value == FRegisterForm) return;
    FRegisterForm = value;
    // While loading only the flag is stored; Loaded performs the registration once streaming is
    // done.
    if (this->IsLoading() || this->IsDesigning()) return;
    TCustomForm* form = NavContainerOwnerForm(this);
    if (!form) return;
    if (value)
        GetNavPanelNotifier()->AddForm(form);
    else if (TqelNavPanelNotifier* n = NavPanelNotifierIfAny())
        n->RemoveForm(form);
}

template <class Base>
void TqelNavContainer<Base>::RegisterOwnerForm() {
    if (!FRegisterForm || this->IsLoading() || this->IsDesigning()) return;
    if (TCustomForm* form = NavContainerOwnerForm(this)) GetNavPanelNotifier()->AddForm(form);
}

template <class Base>
void TqelNavContainer<Base>::SetEnabled(bool v) {
    // Taken before the base call, because afterwards the state would always equal v.
    bool changed = v != this->GetEnabled();
    Base::SetEnabled(v);
    // Children hear NPM_ACTIVECHANGED again whenever the enabled state really changes.
    if (changed && !this->IsLoading()) ActiveChanged();
}

template <class Base>
void TqelNavContainer<Base>::Loaded() {
    Base::Loaded();
    if (FRegisterForm && !this->IsDesigning())
        if (TCustomForm* form = NavContainerOwnerForm(this)) GetNavPanelNotifier()->AddForm(form);
    // SetDataSource skips its ActiveChanged while loading, so this one broadcast tells the
    // children the loaded dataset.
    ActiveChanged();
}

template <class Base>
void TqelNavContainer<Base>::Notification(TComponent* component, TOperation operation) {
    Base::Notification(component, operation);
    if (operation != opRemove || !FDataLink) return;
    // A data source being freed is dropped, which also removes the free notification and informs
    // the children.
    if (component == FDataLink->GetDataSource()) SetDataSource(nullptr);
    // A field going away must not stay behind as the active one.
    if (FActiveField && component == FActiveField) SetActiveField(nullptr);
}

template <class Base>
void TqelNavContainer<Base>::Broadcast(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // No child hears data events in the designer or during teardown.
    if (this->IsDestroying() || this->IsDesigning()) return;
    // Children may go away while they react; walk by index against the live count.
    for (int i = 0; i < this->ControlCount(); ++i) this->Controls(i)->Perform(msg, wParam, lParam);
}

template <class Base>
void TqelNavContainer<Base>::ActiveChanged() {
    // The active field of a dataset that closed is no longer one to offer.
    if (FActiveField) {
        // A field with no dataset counts as closed too.
        TDataSet* owner = FActiveField->GetDataSet();
        if (!owner || !owner->GetActive()) SetActiveField(nullptr);
    }
    bool active = FDataLink && FDataLink->Active();
    // WParam -1 means the link is active, 0 that it is not; LParam is the dataset, possibly null.
    Broadcast(NPM_ACTIVECHANGED, active ? static_cast<uintptr_t>(-1) : 0,
              reinterpret_cast<intptr_t>(DataSet()));
}
template <class Base>
void TqelNavContainer<Base>::CheckBrowseMode() {
    Broadcast(NPM_CHECKBROWSEMODE, 0, reinterpret_cast<intptr_t>(DataSet()));
}
template <class Base>
void TqelNavContainer<Base>::DataSetChanged() {
    Broadcast(NPM_DATASETCHANGED, 0, reinterpret_cast<intptr_t>(DataSet()));
}
template <class Base>
void TqelNavContainer<Base>::DataSetScrolled(int distance) {
    // Sign-extended through intptr_t, so a distance of -3 reads back as -3 when a child casts
    // WParam to a signed type.
    Broadcast(NPM_DATASETSCROLLED, static_cast<uintptr_t>(static_cast<intptr_t>(distance)),
              reinterpret_cast<intptr_t>(DataSet()));
}
template <class Base>
void TqelNavContainer<Base>::FocusControl(TField** field) {
    Broadcast(NPM_FOCUSCONTROL, 0, reinterpret_cast<intptr_t>(field));
}
template <class Base>
void TqelNavContainer<Base>::EditingChanged() {
    Broadcast(NPM_EDITINGCHANGED, 0, reinterpret_cast<intptr_t>(DataSet()));
}
template <class Base>
void TqelNavContainer<Base>::ActiveFieldChanged() {
    Broadcast(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(FActiveField));
}
template <class Base>
void TqelNavContainer<Base>::LayoutChanged() {
    Broadcast(NPM_LAYOUTCHANGED, 0, reinterpret_cast<intptr_t>(DataSet()));
}
template <class Base>
void TqelNavContainer<Base>::RecordChanged(TField* field) {
    Broadcast(NPM_RECORDCHANGED, 0, reinterpret_cast<intptr_t>(field));
}
template <class Base>
void TqelNavContainer<Base>::UpdateData() {
    Broadcast(NPM_UPDATEDATA, 0, reinterpret_cast<intptr_t>(DataSet()));
}

// The members are defined only in this file, so these two instantiations are the only bases the
// template can be used with.
template class TqelNavContainer<TqelCustomEdgePanel>;
template class TqelNavContainer<TqelToolbar>;

} // namespace qel
