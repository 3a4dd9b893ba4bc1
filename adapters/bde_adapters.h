#pragma once
// Adapters for the datasets of the database engine (any engine dataset, tables, queries, stored
// procedures), and the private engine filter that engine adapters give the filter components: an
// expression and a record callback applied on the dataset's cursor, independent of the dataset's
// own Filter, so that several filters can act on one table at once.
//
//   auto a = GetDSAdapterFactory().CreateAdapter(table);   // a TqelTableAdapter
//   a->SetFilterText("[City] = 'Paris'");
//   a->SetFiltered(true);                                  // compiles, adds, activates, refreshes
//   a->FindKey(VarArrayOf({"Paris", 31}));
//
// The four classes register themselves at program start (no component is needed for that).
#include <cstdint>
#include <memory>
#include <string>

#include "adapters/dataset_adapter.h"
#include "platform/engine/query.h"
#include "platform/engine/table.h"

namespace qel {

// When true, the table adapter names tables by their component Name instead of TableName.
extern bool AdapterShowsComponentName;

// A private filter on an engine dataset's cursor: an expression filter (priority P) and a record
// callback filter (priority P + 1), prepared on demand and switched on and off as a pair.
class TqelBDEFilterObject : public TObject {
public:
    explicit TqelBDEFilterObject(TBDEDataSet* dataset);
    ~TqelBDEFilterObject() override;
    TqelBDEFilterObject(const TqelBDEFilterObject&) = delete;
    TqelBDEFilterObject& operator=(const TqelBDEFilterObject&) = delete;

    bool GetActive() const { return FActive; }
    void SetActive(bool Value);
    TBDEDataSet* Dataset() const { return FDataset; }
    const std::string& GetText() const { return FText; }
    void SetText(const std::string& Value);
    TFilterOptions GetOptions() const { return FOptions; }
    void SetOptions(TFilterOptions Value);
    bool GetGoFirst() const { return FGoFirst; }
    void SetGoFirst(bool Value) { FGoFirst = Value; }
    uint16_t GetPriority() const { return FPriority; }
    void SetPriority(uint16_t Value);
    TNotifyEvent GetOnActivate() const { return FOnActivate; }
    void SetOnActivate(TNotifyEvent Value) { FOnActivate = Value; }
    TNotifyEvent GetOnDeactivate() const { return FOnDeactivate; }
    void SetOnDeactivate(TNotifyEvent Value) { FOnDeactivate = Value; }
    TFilterRecordEvent GetOnFilterRecord() const { return FOnFilterRecord; }
    void SetOnFilterRecord(TFilterRecordEvent Value);
    TParam* Param() const { return FParam.get(); }

    bool CanPrepare() const;
    bool IsPrepared() const { return FExprFilter != 0 || FFuncFilter != 0; }
    void Prepare();
    void Unprepare();
    // A field of the record being tested by the record callback, as a parameter owned by this
    // object (valid until the next read). Strings are cut to 255 characters; blob fields cannot be
    // read this way (EqelInvalidFilterOperation).
    TParam* ReadFieldValue(const std::string& FieldName);

protected:
    void DoActivate();
    void DoDeactivate();

private:
    bool FilterRecord(const TRecordBuffer& record);
    // After a text or option change: drops what no longer applies and prepares again.
    void Reprepare();
    // Refreshes the dataset and moves to its first record when GoFirst asks for it (open datasets).
    void Resync();
    bool FActive = false;
    TBDEDataSet* FDataset;
    std::string FText;
    TFilterOptions FOptions;
    const TRecordBuffer* FRecord = nullptr;
    std::unique_ptr<TParam> FParam;
    bool FGoFirst = true;
    hDBIFilter FExprFilter = 0;
    hDBIFilter FFuncFilter = 0;
    TNotifyEvent FOnActivate, FOnDeactivate;
    TFilterRecordEvent FOnFilterRecord;
    uint16_t FPriority = 1;
};

// Any engine dataset: transactions of its database, the private engine filter, engine reports.
class TqelDBDatasetAdapter : public TqelDatasetAdapter {
    QEL_ADAPTER_CLASS(TqelDBDatasetAdapter, TDBDataSet)
    explicit TqelDBDatasetAdapter(TDataSet* dataset);
    ~TqelDBDatasetAdapter() override;

    TDBDataSet* DBDataset() const { return FDBDataset; }
    // The private filter, created on the first filter operation (nullptr before).
    TqelBDEFilterObject* FilterObject() const { return FFilter.get(); }

    bool CanUseTransactions() override;
    bool CanStartTransaction() override;
    bool CanCommit() override;
    bool CanRollback() override;
    bool SharesDatasetFilter() override;
    void GetFilterText(std::string& Text) override;
    bool GetFiltered() override;
    bool GetFilterGoFirst() override;
    TFilterOptions GetFilterOptions() override;
    uint16_t GetFilterPriority() override;
    int FilterFieldNameStyle() override;
    int FilterPartialStyle() override;
    TNotifyEvent GetOnFilterActivate() override;
    TNotifyEvent GetOnFilterDeactivate() override;
    TFilterRecordEvent GetOnFilterRecord() override;
    void SetFilterText(const std::string& Text) override;
    void SetFiltered(bool Value) override;
    void SetFilterGoFirst(bool Value) override;
    void SetFilterOptions(TFilterOptions Value) override;
    void SetFilterPriority(uint16_t Value) override;
    void SetOnFilterActivate(TNotifyEvent Value) override;
    void SetOnFilterDeactivate(TNotifyEvent Value) override;
    void SetOnFilterRecord(TFilterRecordEvent Value) override;
    void GetUserName(std::string& Name) override;
    void GetDatabaseInfo(TStrings* Lines) override;
    void GetSessionInfo(TStrings* Lines) override;
    void GetEngineInfo(TStrings* Lines) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    TParam* GetFilterFieldValue(const std::string& FieldName) override;
    void FlushBuffers() override;

protected:
    TqelBDEFilterObject& Filter();

private:
    TDBDataSet* FDBDataset;
    std::unique_ptr<TqelBDEFilterObject> FFilter;
};

class TqelTableAdapter : public TqelDBDatasetAdapter {
    QEL_ADAPTER_CLASS(TqelTableAdapter, TTable)
    explicit TqelTableAdapter(TDataSet* dataset);

    TTable* Table() const { return FTable; }

    void GetDatasetName(std::string& Name) override;
    bool GetExclusive() override;
    bool HasIndexes() override;
    TIndexDefs* GetIndexDefs() override;
    void SetIndexDefs(TIndexDefs* Value) override;
    TField* GetIndexField(int Index) override;
    void SetIndexField(int Index, TField* Value) override;
    void GetIndexName(std::string& Name) override;
    void SetIndexName(const std::string& Name) override;
    void GetIndexFieldNames(std::string& Names) override;
    void SetIndexFieldNames(const std::string& Names) override;
    int GetIndexFieldCount() override;
    void GetKeyText(std::string& Text) override;
    bool CanSetRange() override;
    bool GetKeyExclusive() override;
    void SetKeyExclusive(bool Value) override;
    bool CanFindKey() override;
    bool CanFindNearest() override;
    bool PrefersLocate() override;
    bool CanSetReadOnly() override;
    bool GetReadOnly() override;
    void SetReadOnly(bool Value) override;
    void GetDatasetInfo(TStrings* Lines) override;
    void GetIndexInfo(TStrings* Lines) override;
    void EmptyTable() override;
    void GetIndexNames(TStrings* List) override;
    void ApplyRange() override;
    void CancelRange() override;
    void EditRangeStart() override;
    void EditRangeEnd() override;
    void SetRange(const Variant& StartValues, const Variant& EndValues) override;
    void SetRangeStart() override;
    void SetRangeEnd() override;
    void EditKey() override;
    bool FindKey(const Variant& KeyValues) override;
    void FindNearest(const Variant& KeyValues) override;
    bool GotoKey() override;
    void GotoNearest() override;
    void SetKey() override;

private:
    // Element i of an array to key field i (every key field of the index), else the first key field.
    void SetKeyValues(const Variant& values);
    TTable* FTable;
};

class TqelQueryAdapter : public TqelDBDatasetAdapter {
    QEL_ADAPTER_CLASS(TqelQueryAdapter, TQuery)
    explicit TqelQueryAdapter(TDataSet* dataset);

    TQuery* Query() const { return FQuery; }

    bool HasParams() override;
    TParams* GetParams() override;
    void SetParams(TParams* Value) override;
    int GetParamCount() override;
    bool CanSetReadOnly() override;
    bool GetReadOnly() override;
    void SetReadOnly(bool Value) override;
    void GetDatasetInfo(TStrings* Lines) override;
    void GetParamsInfo(TStrings* Lines) override;

private:
    TQuery* FQuery;
};

class TqelStoredProcAdapter : public TqelDBDatasetAdapter {
    QEL_ADAPTER_CLASS(TqelStoredProcAdapter, TStoredProc)
    explicit TqelStoredProcAdapter(TDataSet* dataset);

    TStoredProc* StoredProc() const { return FStoredProc; }

    bool HasParams() override;
    TParams* GetParams() override;
    void SetParams(TParams* Value) override;
    int GetParamCount() override;
    void GetDatasetInfo(TStrings* Lines) override;
    void GetParamsInfo(TStrings* Lines) override;

private:
    TStoredProc* FStoredProc;
};

// Registration component of the engine adapters (their registration does not depend on it).
class TqelBDEAdapterReg : public TqelDatasetAdapterReg {
    QEL_CLASS(TqelBDEAdapterReg, TqelDatasetAdapterReg)
    using TqelDatasetAdapterReg::TqelDatasetAdapterReg;
};

// The parameter report of queries and stored procedures ("Params:" ...).
void AddParamsInfo(TStrings* Lines, TParams* Params, const TParamBindMode* BindMode);

} // namespace qel
