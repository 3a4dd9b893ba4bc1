#pragma once
// Status labels of a navigation container: they report on the container's dataset instead of acting
// on it. TqelnpRecordCount shows the current record number and the record count through a mask,
// TqelnpState the dataset's name and state.
//
//   auto* count = new TqelnpRecordCount(form);
//   count->SetParent(navToolbar);            // "Record 3 of 80" while the toolbar's table is open
//   auto* state = new TqelnpState(form);
//   state->SetMask("#S #D");                 // "Browse customer"
//   state->SetParent(navToolbar);
//
// Both take their dataset from the container's NPM_ broadcasts, as the navigation buttons do.
#include <memory>
#include <string>

#include "adapters/dataset_adapter.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/strings.h"

namespace qel {

// The dataset served by a navigation container (a panel or a toolbar), or null for other parents.
TDataSet* NavContainerDataSet(TWinControl* parent);

// What both status labels share: the dataset, free-notified, followed through the container.
class TqelCustomnpStatusLabel : public TCustomLabel {
    QEL_CLASS(TqelCustomnpStatusLabel, TCustomLabel)
    explicit TqelCustomnpStatusLabel(TComponent* owner);
    ~TqelCustomnpStatusLabel() override;

    TDataSet* Dataset() const { return FDataset; }
    const std::string& GetMask() const { return FMask; }
    virtual void SetMask(const std::string& value);
    const std::string& GetDisabledCaption() const { return FDisabledCaption; }
    void SetDisabledCaption(const std::string& value);

    // Shows the dataset's present position or state (the labels do this on every data event).
    virtual void Refresh() = 0;

    void SetParent(TWinControl* parent) override;
    void Dispatch(TMessage& message) override;

protected:
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void SetDatasetInternal(TDataSet* value);
    // Enabled from the dataset: the record count needs it open, the state only set.
    virtual bool ShouldEnable() const = 0;
    void Reevaluate() { SetEnabled(ShouldEnable()); }
    // The caption of a disabled label: its name while designing, DisabledCaption at run time.
    std::string DisabledText() const;
    // The NPM_ messages other than NPM_ACTIVECHANGED.
    virtual void NavMessage(TMessage& message) { (void)message; }

    TDataSet* FDataset = nullptr;
    std::string FMask;
    std::string FDisabledCaption = "Disabled";
};

// "Record #R of #N": the first "#R" becomes the record number, then the first "#N" the record count.
class TqelnpRecordCount : public TqelCustomnpStatusLabel {
    QEL_CLASS(TqelnpRecordCount, TqelCustomnpStatusLabel)
    explicit TqelnpRecordCount(TComponent* owner);
    void SetMask(const std::string& value) override;
    void Refresh() override;
    // The last shown record number and count (5 and 0 until the first refresh).
    int ShownRecNo() const { return FRecNo; }
    int ShownRecordCount() const { return FRecCount; }

protected:
    bool ShouldEnable() const override;
    void NavMessage(TMessage& message) override;
    void Render();

    int FRecNo = 5;
    int FRecCount = 0;
    // Whether the last rendering showed the enabled caption, so that disabling always re-renders
    // even when the numbers stay the same.
    int FShownEnabled = -1;
};

// "#D #S": the first "#D" becomes the dataset's name, then the first "#S" the state's name.
class TqelnpState : public TqelCustomnpStatusLabel {
    QEL_CLASS(TqelnpState, TqelCustomnpStatusLabel)
    explicit TqelnpState(TComponent* owner);
    ~TqelnpState() override;
    TStrings* GetStates() const { return FStates.get(); }
    void SetStates(TStrings* value);
    void Refresh() override;
    TqelDatasetAdapter* Adapter() const { return FAdapter.get(); }

protected:
    bool ShouldEnable() const override;
    void NavMessage(TMessage& message) override;
    void SetDatasetInternal(TDataSet* value) override;
    void Notification(TComponent* component, TOperation operation) override;

    std::unique_ptr<TStringList> FStates;
    std::unique_ptr<TqelDatasetAdapter> FAdapter;
};

} // namespace qel
