#include "navigation/nav_panel.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelNavPanelDataLink)
QEL_IMPLEMENT_CLASS(TqelCustomNavPanel)
QEL_IMPLEMENT_CLASS(TqelNavPanel)

// ---- the link ---------------------------------------------------------------------------------------------

TqelNavPanelDataLink::TqelNavPanelDataLink(TqelCustomNavPanel* panel) : FPanel(panel) {
    SetVisualControl(true);
}

TqelNavPanelDataLink::~TqelNavPanelDataLink() {
    FPanel = nullptr;
}

void TqelNavPanelDataLink::ActiveChanged() {
    if (FPanel) FPanel->ActiveChanged();
}
void TqelNavPanelDataLink::CheckBrowseMode() {
    if (FPanel) FPanel->CheckBrowseMode();
}
void TqelNavPanelDataLink::DataSetChanged() {
    if (FPanel) FPanel->DataSetChanged();
}
void TqelNavPanelDataLink::DataSetScrolled(int distance) {
    if (FPanel) FPanel->DataSetScrolled(distance);
}
void TqelNavPanelDataLink::FocusControl(TField** field) {
    if (FPanel) FPanel->FocusControl(field);
}
void TqelNavPanelDataLink::EditingChanged() {
    if (FPanel) FPanel->EditingChanged();
}
void TqelNavPanelDataLink::LayoutChanged() {
    if (FPanel) FPanel->LayoutChanged();
}
void TqelNavPanelDataLink::RecordChanged(TField* field) {
    if (FPanel) FPanel->RecordChanged(field);
}
void TqelNavPanelDataLink::UpdateData() {
    if (FPanel) FPanel->UpdateData();
}

// ---- the panel --------------------------------------------------------------------------------------------

TqelCustomNavPanel::TqelCustomNavPanel(TComponent* owner)
    : TqelCustomEdgePanel(owner), FDataLink(new TqelNavPanelDataLink(this)) {
    SetAlign(alTop);
    SetBevelEdges(TBevelEdges{beBottom});
    SetBevelInner(bvRaised);
    SetBevelOuter(bvLowered);
}

TqelCustomNavPanel::~TqelCustomNavPanel() {
    Destroying();
    // The link is unhooked first, so closing its source cannot call back into a half-destroyed panel.
    TqelNavPanelDataLink* link = FDataLink;
    FDataLink = nullptr;
    delete link;
}

TDataSource* TqelCustomNavPanel::GetDataSource() const {
    return FDataLink ? FDataLink->GetDataSource() : nullptr;
}

void TqelCustomNavPanel::SetDataSource(TDataSource* value) {
    if (IsDestroying() || !FDataLink || value == FDataLink->GetDataSource()) return;
    TDataSource* old = FDataLink->GetDataSource();
    if (old) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(value);
    if (value) value->FreeNotification(this);
}

TDataSet* TqelCustomNavPanel::DataSet() const {
    return FDataLink ? FDataLink->DataSet() : nullptr;
}

void TqelCustomNavPanel::SetActiveField(TField* value) {
    if (value == FActiveField) return;
    if (FActiveField) FActiveField->RemoveFreeNotification(this);
    FActiveField = value;
    if (FActiveField) FActiveField->FreeNotification(this);
    ActiveFieldChanged();
}

void TqelCustomNavPanel::SetEnabled(bool v) {
    bool changed = v != GetEnabled();
    inherited::SetEnabled(v);
    if (changed && !IsLoading()) ActiveChanged();
}

void TqelCustomNavPanel::Loaded() {
    inherited::Loaded();
    ActiveChanged();
}

void TqelCustomNavPanel::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove || !FDataLink) return;
    if (component == FDataLink->GetDataSource()) SetDataSource(nullptr);
    // A field going away must not stay behind as the active one.
    if (FActiveField && component == FActiveField) SetActiveField(nullptr);
}

void TqelCustomNavPanel::Broadcast(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (IsDestroying() || IsDesigning()) return;
    // Children may go away while they react; walk by index against the live count.
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(msg, wParam, lParam);
}

void TqelCustomNavPanel::ActiveChanged() {
    bool active = FDataLink && FDataLink->Active();
    Broadcast(NPM_ACTIVECHANGED, active ? static_cast<uintptr_t>(-1) : 0,
              reinterpret_cast<intptr_t>(DataSet()));
}
void TqelCustomNavPanel::CheckBrowseMode() {
    Broadcast(NPM_CHECKBROWSEMODE, 0, reinterpret_cast<intptr_t>(DataSet()));
}
void TqelCustomNavPanel::DataSetChanged() {
    Broadcast(NPM_DATASETCHANGED, 0, reinterpret_cast<intptr_t>(DataSet()));
}
void TqelCustomNavPanel::DataSetScrolled(int distance) {
    Broadcast(NPM_DATASETSCROLLED, static_cast<uintptr_t>(static_cast<intptr_t>(distance)),
              reinterpret_cast<intptr_t>(DataSet()));
}
void TqelCustomNavPanel::FocusControl(TField** field) {
    Broadcast(NPM_FOCUSCONTROL, 0, reinterpret_cast<intptr_t>(field));
}
void TqelCustomNavPanel::EditingChanged() {
    Broadcast(NPM_EDITINGCHANGED, 0, reinterpret_cast<intptr_t>(DataSet()));
}
void TqelCustomNavPanel::ActiveFieldChanged() {
    Broadcast(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(FActiveField));
}
void TqelCustomNavPanel::LayoutChanged() {
    Broadcast(NPM_LAYOUTCHANGED, 0, reinterpret_cast<intptr_t>(DataSet()));
}
void TqelCustomNavPanel::RecordChanged(TField* field) {
    Broadcast(NPM_RECORDCHANGED, 0, reinterpret_cast<intptr_t>(field));
}
void TqelCustomNavPanel::UpdateData() {
    Broadcast(NPM_UPDATEDATA, 0, reinterpret_cast<intptr_t>(DataSet()));
}

} // namespace qel
