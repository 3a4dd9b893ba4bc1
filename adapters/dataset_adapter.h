#pragma once
// The dataset adapter: the one object through which data controls reach a dataset for everything
// beyond browsing and editing (indexes, key search, ranges, parameters, transactions, private engine
// filters, read-only switching, reports). The base class answers as a plain TDataSet does: absent
// capabilities read false, empty or null and their actions do nothing, and nothing raises.
//
//   std::unique_ptr<TqelDatasetAdapter> a = GetDSAdapterFactory().CreateAdapter(table);
//   if (a->CanFindKey()) a->FindKey(VarArrayOf({"Paris", 31}));
//   if (a->CanStartTransaction()) a->StartTransaction();
//   TStringList info;
//   a->GetDatasetInfo(&info);   // "Dataset:" / "  Name = Table1" ...
//
// Adapter classes are found by dataset class through the registry (TqelDSAdapterFactory): the class
// registered for the dataset's class or for its nearest registered ancestor, else the base adapter.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/strings.h"
#include "platform/data/dataset.h"
#include "platform/data/params.h"

namespace qel {

// An operation on a private engine filter that needs it prepared (or a field it cannot read).
QEL_DECLARE_EXCEPTION(EqelInvalidFilterOperation, Exception);

class TqelDatasetAdapter;

// The class reference of an adapter class: its name, the dataset class it serves and its
// constructor.
struct TqelDatasetAdapterClassInfo {
    const char* Name;
    TClass (*DatasetClass)();
    std::unique_ptr<TqelDatasetAdapter> (*Create)(TDataSet* dataset);
};
using TqelDatasetAdapterClass = const TqelDatasetAdapterClassInfo*;

// Place in the body of an adapter class; `DatasetType` is the dataset class it serves.
#define QEL_ADAPTER_CLASS(Class, DatasetType)                                                                \
public:                                                                                                      \
    static ::qel::TqelDatasetAdapterClass AdapterClass();                                                    \
    static ::qel::TClass DatasetClass() {                                                                    \
        return DatasetType::StaticClass();                                                                   \
    }                                                                                                        \
    ::qel::TqelDatasetAdapterClass ClassType() const override {                                              \
        return AdapterClass();                                                                               \
    }

#define QEL_IMPLEMENT_ADAPTER_CLASS(Class)                                                                   \
    ::qel::TqelDatasetAdapterClass Class::AdapterClass() {                                                   \
        static const ::qel::TqelDatasetAdapterClassInfo info{                                                \
            #Class, &Class::DatasetClass,                                                                    \
            [](::qel::TDataSet* ds) -> std::unique_ptr<::qel::TqelDatasetAdapter> {                          \
                return std::make_unique<Class>(ds);                                                          \
            }};                                                                                              \
        return &info;                                                                                        \
    }

class TqelDatasetAdapter {
public:
    explicit TqelDatasetAdapter(TDataSet* dataset) : FDataset(dataset) {}
    virtual ~TqelDatasetAdapter();
    TqelDatasetAdapter(const TqelDatasetAdapter&) = delete;
    TqelDatasetAdapter& operator=(const TqelDatasetAdapter&) = delete;

    // The wrapped dataset (not owned).
    TDataSet* Dataset() const { return FDataset; }

    static TqelDatasetAdapterClass AdapterClass();
    static TClass DatasetClass() { return TDataSet::StaticClass(); }
    virtual TqelDatasetAdapterClass ClassType() const { return AdapterClass(); }
    const char* ClassName() const { return ClassType()->Name; }

    // ---- the operations, in slot order
    virtual void GetDatasetName(std::string& Name);
    virtual bool GetExclusive();
    virtual bool CanUseTransactions();
    virtual bool CanStartTransaction();
    virtual bool CanCommit();
    virtual bool CanRollback();
    virtual bool HasIndexes();
    virtual TIndexDefs* GetIndexDefs();
    virtual void SetIndexDefs(TIndexDefs* Value);
    virtual TField* GetIndexField(int Index);
    virtual void SetIndexField(int Index, TField* Value);
    virtual void GetIndexName(std::string& Name);
    virtual void SetIndexName(const std::string& Name);
    virtual void GetIndexFieldNames(std::string& Names);
    virtual void SetIndexFieldNames(const std::string& Names);
    virtual int GetIndexFieldCount();
    virtual void GetKeyText(std::string& Text);
    virtual bool CanSetRange();
    virtual bool GetKeyExclusive();
    virtual void SetKeyExclusive(bool Value);
    virtual bool CanFindKey();
    virtual bool CanFindNearest();
    virtual bool CanLocate();
    virtual bool PrefersLocate();
    virtual bool HasParams();
    virtual TParams* GetParams();
    virtual void SetParams(TParams* Value);
    virtual int GetParamCount();
    virtual bool CanFilter();
    virtual bool SharesDatasetFilter();
    virtual void GetFilterText(std::string& Text);
    virtual bool GetFiltered();
    virtual bool GetFilterGoFirst();
    virtual TFilterOptions GetFilterOptions();
    virtual uint16_t GetFilterPriority();
    virtual int FilterFieldNameStyle();
    virtual int FilterPartialStyle();
    virtual TNotifyEvent GetOnFilterActivate();
    virtual TNotifyEvent GetOnFilterDeactivate();
    virtual TFilterRecordEvent GetOnFilterRecord();
    virtual void SetFilterText(const std::string& Text);
    virtual void SetFiltered(bool Value);
    virtual void SetFilterGoFirst(bool Value);
    virtual void SetFilterOptions(TFilterOptions Value);
    virtual void SetFilterPriority(uint16_t Value);
    virtual void SetOnFilterActivate(TNotifyEvent Value);
    virtual void SetOnFilterDeactivate(TNotifyEvent Value);
    virtual void SetOnFilterRecord(TFilterRecordEvent Value);
    virtual bool CanSetReadOnly();
    virtual bool GetReadOnly();
    virtual void SetReadOnly(bool Value);
    virtual void GetUserName(std::string& Name);
    virtual void GetDatasetInfo(TStrings* Lines);
    virtual void GetFieldsInfo(TStrings* Lines);
    virtual void GetIndexInfo(TStrings* Lines);
    virtual void GetParamsInfo(TStrings* Lines);
    virtual void GetDatabaseInfo(TStrings* Lines);
    virtual void GetSessionInfo(TStrings* Lines);
    virtual void GetEngineInfo(TStrings* Lines);
    virtual void EmptyTable();
    virtual void StartTransaction();
    virtual void Commit();
    virtual void Rollback();
    virtual void GetIndexNames(TStrings* List);
    virtual void ApplyRange();
    virtual void CancelRange();
    virtual void EditRangeStart();
    virtual void EditRangeEnd();
    virtual void SetRange(const Variant& StartValues, const Variant& EndValues);
    virtual void SetRangeStart();
    virtual void SetRangeEnd();
    virtual void EditKey();
    virtual bool FindKey(const Variant& KeyValues);
    virtual void FindNearest(const Variant& KeyValues);
    virtual bool GotoKey();
    virtual void GotoNearest();
    virtual void SetKey();
    virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    virtual TParam* GetFilterFieldValue(const std::string& FieldName);
    virtual void FlushBuffers();

private:
    TDataSet* FDataset;
};

// The registry of adapter classes by dataset class (one instance for the program).
class TqelDSAdapterFactory {
public:
    // Puts the class first: a class registered later is found first.
    void RegisterAdapter(TqelDatasetAdapterClass AdapterClass);
    // Removes the first occurrence; an unknown class is ignored.
    void UnregisterAdapter(TqelDatasetAdapterClass AdapterClass);
    // The class registered for `DatasetClass` or its nearest registered ancestor; nullptr when none.
    TqelDatasetAdapterClass FindAdapterClass(TClass DatasetClass) const;
    // FindAdapterClass, or the base adapter class when nothing is registered.
    TqelDatasetAdapterClass GetAdapterClass(TClass DatasetClass) const;
    // A new adapter (owned by the caller) for a non-null dataset.
    std::unique_ptr<TqelDatasetAdapter> CreateAdapter(TDataSet* Dataset) const;

    int Count() const { return static_cast<int>(FAdapters.size()); }
    TqelDatasetAdapterClass Adapters(int index) const { return FAdapters.at(static_cast<size_t>(index)); }

private:
    TqelDatasetAdapterClass FindExact(TClass DatasetClass) const;
    std::vector<TqelDatasetAdapterClass> FAdapters;
    std::vector<TClass> FDatasetClasses;
};

// The program's registry, created on first use.
TqelDSAdapterFactory& GetDSAdapterFactory();

// ---- free functions on datasets

// True for null, else whether the dataset cannot be modified.
bool IsDatasetReadOnly(TDataSet* Dataset);
// "nil" for null, else the name an adapter gives the dataset.
std::string GetDatasetDisplayName(TDataSet* Dataset);
// The largest value of a field type as text (the open upper end of a range); "" for other types.
std::string GetFieldTypeMaxText(TFieldType FieldType);

// ---- report helpers and label tables

// Appends `Text` preceded by `Indent` copies of two blanks.
void AddInfoLine(TStrings* Lines, std::string_view Text, int Indent);
// Appends an empty line.
void AddInfoLine(TStrings* Lines);
// "ftUnknown" ... "ftFMTBcd".
const std::string& FieldTypeLabel(TFieldType Type);
// "Unknown    " ... "FMT BCD    " (11 characters each).
const std::string& FieldTypeShortLabel(TFieldType Type);
const char* BooleanLabel(bool Value);
const char* AlignmentLabel(TFieldAlignment Value);
const char* DataSetStateLabel(TDataSetState Value);

// Registration component: placing one on a form names the adapter module the form relies on.
// Registration itself happens at program start without it.
class TqelDatasetAdapterReg : public TComponent {
    QEL_CLASS(TqelDatasetAdapterReg, TComponent)
    using TComponent::TComponent;
};

} // namespace qel
