/*
 * Connects data-aware consumers to a dataset through a data source. TDataSource keeps the list of
 * TDataLink objects, forwards the dataset's events to them, and keeps its own State as a copy of
 * the dataset's, reported as inactive while opening or disabled. Each TDataLink tracks whether it
 * is active and editing, and keeps FFirstRecord, the dataset buffer index at the top of its window
 * of FBufferCount rows, so its active record is relative to that window. TFieldDataLink narrows a
 * link to one named field and turns link notifications into its OnDataChange, OnActiveChange,
 * OnEditingChange and OnUpdateData callbacks.
 */
#include <algorithm>

#include "platform/data/dataset.h"

namespace qel {

// ---- TDataLink -----------------------------------------------------------------------------------

TDataLink::TDataLink() = default;

// Leaving the source's list here keeps the source from notifying a destroyed link.
TDataLink::~TDataLink() {
    if (FDataSource) FDataSource->RemoveDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return FDataSource ? FDataSource->GetDataSet() : nullptr;
}

// FDataSource is set by the source's AddDataLink and cleared by RemoveDataLink, not here. Removing
// first makes the link go inactive before it joins the new source.
void TDataLink::SetDataSource(TDataSource* source) {
    if (source == FDataSource) return;
    if (FDataSource) FDataSource->RemoveDataLink(this);
    if (source) source->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    UpdateState();
}

void TDataLink::UpdateState() {
    // Editing needs an active link, an edit-mode source state and a link that is not read-only.
    // The source calls this on every state change and whenever the link is added or removed.
    bool active = FDataSource && FDataSource->State() != dsInactive;
    SetActive(active);
    SetEditing(active && IsEditMode(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    FFirstRecord = 0;
    // On activation the window is placed so an active record beyond it becomes the last visible
    // row. With a buffer count of 3 and active record 5, the first record becomes 3, showing rows
    // 3 to 5.
    if (value) {
        TDataSet* ds = DataSet();
        if (ds && ds->ActiveRecord() >= FBufferCount) FFirstRecord = ds->ActiveRecord() - FBufferCount + 1;
    }
    ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
    if (value == FEditing) return;
    FEditing = value;
    EditingChanged();
}

int TDataLink::GetActiveRecord() const {
    TDataSet* ds = DataSet();
    // While a key is being entered, the row position has no meaning, so it is reported as 0 and
    // writes to it are ignored.
    if (!FActive || !ds || FDataSource->State() == dsSetKey) return 0;
    return ds->ActiveRecord() - FFirstRecord;
}

void TDataLink::SetActiveRecord(int value) {
    TDataSet* ds = DataSet();
    if (!FActive || !ds || FDataSource->State() == dsSetKey) return;
    ds->SetActiveRecordInternal(value + FFirstRecord);
}

// The dataset is resized first to the largest count among its links. Then the window is moved just
// enough to keep the active record inside it. For example, shrinking from 10 to 4 with first 0 and
// active 7 moves the first record to 4.
void TDataLink::SetBufferCount(int value) {
    if (value < 1) value = 1;
    if (value == FBufferCount) return;
    FBufferCount = value;
    if (TDataSet* ds = DataSet()) {
        ds->UpdateBufferCount();
        if (FActive) {
            int active = ds->ActiveRecord();
            if (active < FFirstRecord)
                FFirstRecord = active;
            else if (active > FFirstRecord + FBufferCount - 1)
                FFirstRecord = active - FBufferCount + 1;
            if (FFirstRecord < 0) FFirstRecord = 0;
        }
    }
}

int TDataLink::RecordCount() const {
    TDataSet* ds = DataSet();
    if (!FActive || !ds) return 0;
    // The rows this link can show are the buffered records from its window's start, capped at its
    // buffer count and never negative.
    int n = ds->BufferedRecordCount() - FFirstRecord;
    if (n > FBufferCount) n = FBufferCount;
    return n < 0 ? 0 : n;
}

bool TDataLink::Bof() const {
    TDataSet* ds = DataSet();
    // A link without a dataset counts as being at both ends.
    return !ds || ds->Bof();
}

bool TDataLink::Eof() const {
    TDataSet* ds = DataSet();
    return !ds || ds->Eof();
}

// Returns whether editing is under way afterwards. The source only starts an edit under AutoEdit
// in browse state, and the link's editing flag changes through the resulting state update.
bool TDataLink::Edit() {
    if (FDataSource && !FReadOnly) FDataSource->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // FUpdating makes DataEvent skip RecordChanged for field changes caused by UpdateData itself.
    // It is cleared again even when UpdateData throws.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
    // State updates are handled even while the link is inactive, because they are how it becomes
    // active.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        int count = 0;
        TDataSet* ds = DataSet();
        if (ds && FDataSource->State() != dsSetKey) {
            int active = ds->ActiveRecord();
            // `info` is how far the dataset's buffers slid (MoveBy passes its shift), so adding it
            // keeps the window on the same records. `count` then moves the window just enough to
            // show the active record. With first 0, buffer count 3, info 0 and active 4, last is
            // 2, count is 2, and the window starts at 2.
            int first = FFirstRecord + static_cast<int>(info);
            int last = first + FBufferCount - 1;
            if (active > last)
                count = active - last;
            else if (active < first)
                count = active - first;
            FFirstRecord = first + count;
        }
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    // `info` is the address of a field pointer, which a link may clear to keep the remaining links
    // from acting on it.
    case deFocusControl: FocusControl(reinterpret_cast<TField**>(info)); break;
    default: break;
    }
}

// ---- TFieldDataLink ------------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string& name) {
    if (name == FFieldName) return;
    FFieldName = name;
    UpdateField();
}

void TFieldDataLink::UpdateField() {
    TField* f = nullptr;
    // The field is looked up by name only while the link is active. A change of field clears the
    // modified flag and is reported through OnActiveChange.
    if (Active() && !FFieldName.empty()) f = DataSet()->FindField(FFieldName);
    if (f != FField) {
        FField = f;
        FModified = false;
        if (OnActiveChange) OnActiveChange(this);
    }
    // Showing the field's value changes the control's text, which the control reports as a modification;
    // the value shown is the field's own, so the link is unmodified afterwards (as after RecordChanged).
    if (OnDataChange) OnDataChange(this);
    if (FField) FModified = false;
}

bool TFieldDataLink::CanModify() const {
    // Modification needs a link that is not read-only, a resolved field, and a field that can
    // itself be modified.
    return !GetReadOnly() && FField && FField->CanModify();
}

void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::FocusControl(TField** field) {
    // Clearing the pointer when this link has a control and shows that field means the links
    // notified later see nullptr and leave the request alone.
    if (field && *field && *field == FField && FControl) *field = nullptr;
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
    // A null field means the whole record changed, so every field link refreshes; otherwise only
    // the link bound to that field does.
    if (!field || field == FField) {
        // The control shows the field's value first; only then is it unmodified again (showing the value
        // changes the control's text, which it reports as a modification).
        if (OnDataChange) OnDataChange(this);
        FModified = false;
    }
}

void TFieldDataLink::UpdateData() {
    // Only a modified link writes its control's value back. The flag is cleared even when there is
    // no field or handler.
    if (FModified) {
        if (FField && OnUpdateData) OnUpdateData(this);
        FModified = false;
    }
}

// ---- TDataSource ---------------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    // Destroying is marked first so that SetState skips the user callbacks during teardown. Links
    // are detached from the back, and each detach shrinks the list.
    Destroying();
    while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataset) {
    if (dataset == FDataSet) return;
    // The cycle check runs before anything changes, so a rejected dataset leaves the source as it
    // was.
    if (dataset && dataset->IsLinkedTo(this)) DatabaseError("Circular datalinks are not allowed");
    // Links see the change as "inactive, then active with the new dataset".
    SetState(dsInactive);
    if (FDataSet) {
        FDataSet->RemoveDataSource(this);
        FDataSet->RemoveFreeNotification(this);
    }
    FDataSet = dataset;
    if (dataset) {
        dataset->AddDataSource(this);
        dataset->FreeNotification(this);
    }
    // A dataset that is still opening is reported as inactive; the source becomes active when the
    // dataset reaches browse.
    SetState(FDataSet && FEnabled ? (FDataSet->State() == dsOpening ? dsInactive : FDataSet->State())
                                  : dsInactive);
}

void TDataSource::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    SetState(FDataSet && FEnabled ? FDataSet->State() : dsInactive);
}

void TDataSource::Edit() {
    // Only AutoEdit in browse state starts an edit; in any other case the call does nothing.
    if (FAutoEdit && FDataSet && FState == dsBrowse) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataset) const {
    if (!dataset) return false;
    return dataset->IsLinkedTo(const_cast<TDataSource*>(this));
}

void TDataSource::AddDataLink(TDataLink* link) {
    FDataLinks.push_back(link);
    link->FDataSource = this;
    // The buffer count is recomputed because the new link may need more rows than any earlier one.
    // Adding a link twice is not checked here.
    if (FDataSet) FDataSet->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
    link->FDataSource = nullptr;
    // UpdateState runs after FDataSource is cleared, so the link sees itself as inactive.
    link->UpdateState();
    if (FDataSet) FDataSet->UpdateBufferCount();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDataSet) SetDataSet(nullptr);
}

void TDataSource::SetState(TDataSetState value) {
    // Links never see dsOpening. Coming out of inactive also fires OnDataChange with a null field,
    // so handlers can show the first record.
    if (value == dsOpening) value = dsInactive;
    if (value == FState) return;
    TDataSetState prior = FState;
    FState = value;
    NotifyDataLinks(deUpdateState, 0);
    if (!IsDestroying()) {
        if (FOnStateChange) FOnStateChange(this);
        if (prior == dsInactive && FOnDataChange) FOnDataChange(this, nullptr);
    }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
    // Visual controls first, then the others; a link removed meanwhile is skipped.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<TDataLink*> links = FDataLinks;
        for (auto it = links.rbegin(); it != links.rend(); ++it) {
            TDataLink* l = *it;
            if (l->GetVisualControl() != (pass == 0)) continue;
            if (std::find(FDataLinks.begin(), FDataLinks.end(), l) == FDataLinks.end()) continue;
            l->DataEvent(event, info);
        }
    }
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
    if (event == deUpdateState) {
        SetState(FDataSet && FEnabled ? FDataSet->State() : dsInactive);
        return;
    }
    // An inactive source passes on nothing but state updates.
    if (FState == dsInactive) return;
    NotifyDataLinks(event, info);
    switch (event) {
    case deFieldChange:
        if (FOnDataChange) FOnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (FOnDataChange) FOnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (FOnUpdateData) FOnUpdateData(this);
        break;
    default: break;
    }
}

QEL_IMPLEMENT_CLASS(TDataLink)
QEL_IMPLEMENT_CLASS(TFieldDataLink)
QEL_IMPLEMENT_CLASS(TDataSource, [](auto& c) {
    c.Property("AutoEdit", &TDataSource::GetAutoEdit, &TDataSource::SetAutoEdit).Default(true);
    c.Property("DataSet", &TDataSource::GetDataSet, &TDataSource::SetDataSet);
    c.Property("Enabled", &TDataSource::GetEnabled, &TDataSource::SetEnabled).Default(true);
    c.Event("OnStateChange", &TDataSource::GetOnStateChange, &TDataSource::SetOnStateChange);
    c.Event("OnDataChange", &TDataSource::GetOnDataChange, &TDataSource::SetOnDataChange);
    c.Event("OnUpdateData", &TDataSource::GetOnUpdateData, &TDataSource::SetOnUpdateData);
})

} // namespace qel
