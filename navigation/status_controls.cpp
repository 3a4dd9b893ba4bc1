/*
 * Status labels that watch a navigation container's dataset rather than acting on it. A label
 * takes its dataset from its parent container in SetParent, or from the LParam of
 * NPM_ACTIVECHANGED, and keeps it free-notified. Reevaluate sets Enabled from the subclass's
 * ShouldEnable, and Refresh writes the caption through the mask. TqelnpRecordCount caches the
 * numbers it last showed to skip unchanged captions. TqelnpState gets the dataset's name from an
 * adapter made per dataset, and its state's name from an editable list.
 */
#include "navigation/status_controls.h"

#include "navigation/nav_container.h"
#include "platform/controls/publish.h"

namespace qel {

TDataSet* NavContainerDataSet(TWinControl* parent) {
    // Null for parents that are not navigation containers and for containers without a data
    // source.
    auto* container = dynamic_cast<TqelNavContainerIntf*>(parent);
    if (!container) return nullptr;
    TDataSource* source = container->GetDataSource();
    return source ? source->GetDataSet() : nullptr;
}

namespace {

// Replaces the first occurrence of `tag` in `text` (nothing when it is absent).
void ReplaceFirst(std::string& text, std::string_view tag, const std::string& value) {
    // Only the first tag is replaced: "#R of #R" becomes "3 of #R".
    const size_t at = text.find(tag);
    if (at != std::string::npos) text.replace(at, tag.size(), value);
}

// One published-property table for both label classes; only the default mask differs.
template <typename C>
void PublishStatusLabel(C& c, const char* defaultMask) {
    using L = TqelCustomnpStatusLabel;
    c.Property("Mask", &L::GetMask, &L::SetMask).Default(std::string(defaultMask));
    c.Property("DisabledCaption", &L::GetDisabledCaption, &L::SetDisabledCaption)
        .Default(std::string("Disabled"));
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
    c.Property("AutoSize", &TControl::GetAutoSize, &TCustomLabel::SetAutoSize).Default(false);
    Publish(c, {"Color", "DragCursor", "DragMode", "Enabled", "Font", "ParentColor", "ParentFont",
                "ParentShowHint", "PopupMenu"});
    c.Property("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
    Publish(c, {"ShowHint", "Visible"});
    c.Property("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap).Default(false);
    Publish(c, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDrag"});
}

} // namespace

// ---- TqelCustomnpStatusLabel ----------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomnpStatusLabel)

TqelCustomnpStatusLabel::TqelCustomnpStatusLabel(TComponent* owner) : TCustomLabel(owner) {
    // Starts at a fixed 125 by 25 size with AutoSize off.
    SetShowAccelChar(false);
    SetAutoSize(false);
    SetBounds(0, 0, 125, 25);
}

TqelCustomnpStatusLabel::~TqelCustomnpStatusLabel() {
    Destroying();
    if (FDataset) FDataset->RemoveFreeNotification(this);
    FDataset = nullptr;
}

void TqelCustomnpStatusLabel::SetMask(const std::string& value) {
    if (value == FMask) return;
    FMask = value;
    // While the form is loading, Loaded performs the refresh instead.
    if (!IsLoading()) Refresh();
}

void TqelCustomnpStatusLabel::SetDisabledCaption(const std::string& value) {
    if (value == FDisabledCaption) return;
    FDisabledCaption = value;
    // The new text is shown at once only while disabled; an enabled label's caption comes from the
    // mask.
    if (!IsLoading() && !GetEnabled()) SetCaption(DisabledText());
}

std::string TqelCustomnpStatusLabel::DisabledText() const {
    return IsDesigning() ? GetName() : FDisabledCaption;
}

void TqelCustomnpStatusLabel::SetDatasetInternal(TDataSet* value) {
    if (value == FDataset) return;
    if (FDataset) FDataset->RemoveFreeNotification(this);
    FDataset = value;
    if (FDataset) FDataset->FreeNotification(this);
}

void TqelCustomnpStatusLabel::SetParent(TWinControl* parent) {
    inherited::SetParent(parent);
    // Removal from a parent, or destruction, keeps the current dataset. A new parent replaces it
    // even when it yields null.
    if (!parent || IsDestroying()) return;
    SetDatasetInternal(NavContainerDataSet(parent));
    Reevaluate();
    Refresh();
}

void TqelCustomnpStatusLabel::Loaded() {
    inherited::Loaded();
    Refresh();
}

void TqelCustomnpStatusLabel::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    // The freed dataset is dropped, and with a null dataset Reevaluate disables the label before
    // Refresh shows the disabled caption.
    if (operation == opRemove && component == FDataset) {
        SetDatasetInternal(nullptr);
        if (!IsDestroying()) {
            Reevaluate();
            Refresh();
        }
    }
}

void TqelCustomnpStatusLabel::Dispatch(TMessage& m) {
    // Every message value in this range is handled here and never reaches the base class.
    if (m.Msg >= NPM_ACTIVECHANGED && m.Msg <= NPM_ACTIVEFIELDCHANGED) {
        if (IsDestroying()) return;
        if (m.Msg == NPM_ACTIVECHANGED) {
            SetDatasetInternal(reinterpret_cast<TDataSet*>(m.LParam));
            // A nonzero WParam lets ShouldEnable decide; zero disables the label whatever the
            // dataset.
            if (m.WParam != 0)
                Reevaluate();
            else
                SetEnabled(false);
            Refresh();
        } else {
            NavMessage(m);
        }
        return;
    }
    inherited::Dispatch(m);
}

// ---- TqelnpRecordCount ----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpRecordCount, [](auto& c) { PublishStatusLabel(c, "Record #R of #N"); })

TqelnpRecordCount::TqelnpRecordCount(TComponent* owner) : TqelCustomnpStatusLabel(owner) {
    FMask = "Record #R of #N";
    // The raw mask is the caption until a dataset is known.
    SetCaption(FMask);
}

void TqelnpRecordCount::SetMask(const std::string& value) {
    if (value == FMask) return;
    // The cached numbers are reset before the base class stores the mask and calls Refresh.
    FRecNo = 5;
    FRecCount = 0;
    inherited::SetMask(value);
}

bool TqelnpRecordCount::ShouldEnable() const {
    // Enabled only while the dataset is open.
    return FDataset && FDataset->GetActive();
}

void TqelnpRecordCount::NavMessage(TMessage& m) {
    switch (m.Msg) {
    case NPM_DATASETCHANGED:
        // A changed dataset may have opened or closed, so enablement is checked again; scrolling
        // and editing only refresh.
        Reevaluate();
        Refresh();
        break;
    case NPM_DATASETSCROLLED:
    case NPM_EDITINGCHANGED: Refresh(); break;
    default: break;
    }
}

void TqelnpRecordCount::Refresh() {
    if (IsLoading()) return;
    if (!FDataset) {
        // At design time without a dataset the raw mask is shown. At run time the label shows 0
        // and 0, or the disabled caption.
        if (IsDesigning()) {
            SetCaption(FMask);
            return;
        }
        FRecNo = 0;
        FRecCount = 0;
        Render();
        return;
    }
    int recNo = 0, count = 0;
    if (FDataset->GetActive()) {
        try {
            count = FDataset->RecordCount();
        } catch (const std::exception&) {
            // A failing RecordCount is shown as -1 instead of propagating.
            count = -1;
        }
        FDataset->UpdateCursorPos();
        // An inserted record at the end is numbered one past the count: 80 records while appending
        // show "Record 81 of 80". UpdateCursorPos runs first so RecNo reflects the current record.
        if (FDataset->State() == dsInsert && FDataset->Eof())
            recNo = count + 1;
        else
            recNo = FDataset->GetRecNo();
    }
    // The numbers alone would keep a stale enabled caption when the dataset closes with nothing
    // shown yet (0 of 0 both ways): a change of Enabled also renders.
    const int enabled = GetEnabled() ? 1 : 0;
    if (recNo == FRecNo && count == FRecCount && enabled == FShownEnabled) return;
    FRecNo = recNo;
    FRecCount = count;
    Render();
}

void TqelnpRecordCount::Render() {
    // Recorded here so the next Refresh can compare it with GetEnabled.
    FShownEnabled = GetEnabled() ? 1 : 0;
    if (!GetEnabled()) {
        SetCaption(DisabledText());
        return;
    }
    std::string text = FMask;
    ReplaceFirst(text, "#R", std::to_string(FRecNo));
    ReplaceFirst(text, "#N", std::to_string(FRecCount));
    SetCaption(text);
}

// ---- TqelnpState ----------------------------------------------------------------------------------------

namespace {
// Fallback state names indexed by the integer value of the dataset's State().
const char* const kStateNames[] = {"Inactive", "Browse", "Edit", "Insert", "Set Key", "Calculating Fields"};
}

QEL_IMPLEMENT_CLASS(TqelnpState, [](auto& c) {
    PublishStatusLabel(c, "#D #S");
    c.Object("States", &TqelnpState::GetStates, &TqelnpState::SetStates);
})

TqelnpState::TqelnpState(TComponent* owner)
    : TqelCustomnpStatusLabel(owner), FStates(std::make_unique<TStringList>()) {
    FMask = "#D #S";
    // The States list starts as a copy of the fallback names.
    for (const char* s : kStateNames) FStates->Add(s);
    SetCaption(FMask);
}

TqelnpState::~TqelnpState() {
    Destroying();
    // The adapter is released while FDataset is still set, before the base destructor drops the
    // free notification.
    FAdapter.reset();
}

void TqelnpState::SetStates(TStrings* value) {
    FStates->Assign(value);
    if (!IsLoading()) Refresh();
}

bool TqelnpState::ShouldEnable() const {
    // Enabled whenever a dataset is set, open or not.
    return FDataset != nullptr;
}

void TqelnpState::SetDatasetInternal(TDataSet* value) {
    if (value == FDataset) return;
    // The old adapter goes before the pointer changes, and a new one is made only for a non-null
    // dataset.
    FAdapter.reset();
    inherited::SetDatasetInternal(value);
    if (FDataset) FAdapter = GetDSAdapterFactory().CreateAdapter(FDataset);
}

void TqelnpState::Notification(TComponent* component, TOperation operation) {
    // The adapter wraps the dataset that goes away: it goes first.
    if (operation == opRemove && component == FDataset) FAdapter.reset();
    inherited::Notification(component, operation);
}

void TqelnpState::NavMessage(TMessage& m) {
    // Only editing changes alter the state shown; other NPM_ messages are ignored.
    if (m.Msg == NPM_EDITINGCHANGED) Refresh();
}

void TqelnpState::Refresh() {
    if (IsLoading()) return;
    if (!GetEnabled() || !FDataset) {
        SetCaption(DisabledText());
        return;
    }
    std::string name;
    // Without an adapter the name stays empty.
    if (FAdapter) FAdapter->GetDatasetName(name);
    const int state = static_cast<int>(FDataset->State());
    std::string stateName;
    // The States list wins, then the fallback names, else the state name is empty. With two lines
    // in States and State() at 4, the fallback "Set Key" is used; at 9, nothing.
    if (state < FStates->Count())
        stateName = FStates->Get(state);
    else if (state < static_cast<int>(std::size(kStateNames)))
        stateName = kStateNames[state];
    std::string text = FMask;
    ReplaceFirst(text, "#D", name);
    ReplaceFirst(text, "#S", stateName);
    SetCaption(text);
}

} // namespace qel
