#pragma once
// TqelCustomDBFilter: one filter (expression text, options, record callback) for one dataset,
// switched on and off through the dataset's adapter. With the base adapter it is the dataset's own
// Filter/Filtered pair (shared with anyone else who sets them); with an engine adapter it is a
// private engine filter, so several components can filter one table at once.
//
//   TqelDBDataSetFilter f(owner);
//   f.SetFilter("[City] = 'Paris'");
//   f.SetDataSet(table);        // AutoActivate: the filter is on as soon as it can be
//   f.Deactivate();
//
// Edit opens the filter builder dialog through an opener the navigation library installs at start.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "adapters/dataset_adapter.h"
#include "platform/core/streams.h"

namespace qel {

// Opens the filter builder on a dataset and its adapter: edits `Filter`, `PartialMatch` and
// `CaseInsensitive` in place and returns whether the user confirmed.
using TqelEditDatasetFilterProc =
    std::function<bool(TDataSet* DataSet, TqelDatasetAdapter* Adapter, std::string& Filter, int HelpContext,
                       bool HelpButton, bool& PartialMatch, bool& CaseInsensitive)>;
// Installs the opener (an empty one removes it); returns the previous one.
TqelEditDatasetFilterProc SetEditDatasetFilterProc(TqelEditDatasetFilterProc Proc);
const TqelEditDatasetFilterProc& GetEditDatasetFilterProc();

class TqelCustomDBFilter : public TComponent {
    QEL_CLASS(TqelCustomDBFilter, TComponent)
    explicit TqelCustomDBFilter(TComponent* owner);
    ~TqelCustomDBFilter() override;

    bool GetActive() const { return FActive; }
    void SetActive(bool Value);
    void Activate() { SetActive(true); }
    void Deactivate() { SetActive(false); }
    TqelDatasetAdapter* Adapter() const { return FAdapter.get(); }
    bool GetAutoActivate() const { return FAutoActivate; }
    void SetAutoActivate(bool Value);
    TDataSet* GetDataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    const std::string& GetFilter() const { return FFilter; }
    void SetFilter(const std::string& Value);
    bool GetGoToFirst() const { return FGoToFirst; }
    void SetGoToFirst(bool Value);
    TFilterOptions GetFilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions Value);
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }
    TNotifyEvent GetOnActivate() const { return FOnActivate; }
    void SetOnActivate(TNotifyEvent Value);
    TNotifyEvent GetOnDeactivate() const { return FOnDeactivate; }
    void SetOnDeactivate(TNotifyEvent Value);
    TFilterRecordEvent GetOnFilterRecord() const { return FOnFilterRecord; }
    void SetOnFilterRecord(TFilterRecordEvent Value);
    uint16_t GetPriority() const { return FPriority; }
    void SetPriority(uint16_t Value);

    // The dataset is open, the adapter can filter, and there is a text or a record callback.
    bool CanActivate() const;
    // Opens the filter builder; true (and the new text and options applied) when confirmed.
    bool Edit();

    // The filter text as one string value in the component-stream format.
    virtual void LoadFromStream(TStream& Stream);
    virtual void SaveToStream(TStream& Stream);

    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void AutoActivateIfPossible();
    void ApplyDataSet(TDataSet* Value);
    void FreeAdapter();
    bool FActive = false;
    std::unique_ptr<TqelDatasetAdapter> FAdapter;
    bool FAutoActivate = true;
    TDataSet* FDataSet = nullptr;
    std::string FFilter;
    bool FGoToFirst = true;
    TFilterOptions FFilterOptions;
    int FHelpContext = 0;
    TNotifyEvent FOnActivate, FOnDeactivate;
    TFilterRecordEvent FOnFilterRecord;
    uint16_t FPriority = 1;
};

class TqelDBDataSetFilter : public TqelCustomDBFilter {
    QEL_CLASS(TqelDBDataSetFilter, TqelCustomDBFilter)
    using TqelCustomDBFilter::TqelCustomDBFilter;
};

} // namespace qel
