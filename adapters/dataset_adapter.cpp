/*
 * Implements the base dataset adapter, the report helpers and label tables it writes with, and the
 * registry that maps dataset classes to adapter classes. The base adapter answers from the wrapped
 * dataset for its name, filter, locate and read-only state, and otherwise returns false, empty or
 * null with actions that do nothing. The registry keeps two vectors, adapter classes and the
 * dataset classes they served when registered, in step by index; lookup tries the exact class,
 * then walks ancestors up to TDataSet, and finally falls back to the base adapter. The label
 * tables are built once, on first use.
 */
#include "adapters/dataset_adapter.h"

#include <algorithm>
#include <array>

#include "platform/core/format.h"
#include "platform/core/formatsettings.h"
#include "platform/data/variant.h"

namespace qel {

// ---- label tables ----------------------------------------------------------------------------------

namespace {

// The count assumes field types are numbered from 0 with ftFMTBcd last; the static_assert stops
// the build if that count is no longer 38, since both label tables are sized from it.
constexpr int kFieldTypeCount = static_cast<int>(ftFMTBcd) + 1;
static_assert(kFieldTypeCount == 38, "the report tables cover the 38 field types");

// Built on the first call only, as a function-local static, so its initialization is thread-safe;
// entry i is the enumeration name EnumInfo gives for value i, such as "ftString".
const std::array<std::string, kFieldTypeCount>& LongLabels() {
    static const std::array<std::string, kFieldTypeCount> labels = [] {
        std::array<std::string, kFieldTypeCount> a;
        for (int i = 0; i < kFieldTypeCount; ++i)
            a[static_cast<size_t>(i)] = EnumInfo<TFieldType>().NameOf(i);
        return a;
    }();
    return labels;
}

// Calls LongLabels inside its initializer, so the long table always exists first. substr(2) drops
// the first two characters ("ftString" becomes "String"), ftFMTBcd is spelled "FMT BCD" instead,
// and resize(11) pads with blanks or cuts longer names so the field summary columns line up.
const std::array<std::string, kFieldTypeCount>& ShortLabels() {
    static const std::array<std::string, kFieldTypeCount> labels = [] {
        std::array<std::string, kFieldTypeCount> a;
        for (int i = 0; i < kFieldTypeCount; ++i) {
            std::string s =
                i == ftFMTBcd ? std::string("FMT BCD") : LongLabels()[static_cast<size_t>(i)].substr(2);
            s.resize(11, ' ');
            a[static_cast<size_t>(i)] = s;
        }
        return a;
    }();
    return labels;
}

// Values outside the table map to index 0 instead of reading past the array, so an unknown type
// gets the first label.
size_t TypeIndex(TFieldType t) {
    int i = static_cast<int>(t);
    return static_cast<size_t>(i >= 0 && i < kFieldTypeCount ? i : 0);
}

} // namespace

const std::string& FieldTypeLabel(TFieldType Type) {
    return LongLabels()[TypeIndex(Type)];
}

const std::string& FieldTypeShortLabel(TFieldType Type) {
    return ShortLabels()[TypeIndex(Type)];
}

const char* BooleanLabel(bool Value) {
    return Value ? "True" : "False";
}

const char* AlignmentLabel(TFieldAlignment Value) {
    static const char* const names[] = {"taLeftJustify", "taRightJustify", "taCenter"};
    int i = static_cast<int>(Value);
    // Same clamp as TypeIndex: any value outside 0..2 gives "taLeftJustify".
    return names[i >= 0 && i < 3 ? i : 0];
}

const char* DataSetStateLabel(TDataSetState Value) {
    static const char* const names[] = {
        "dsInactive", "dsBrowse",   "dsEdit",     "dsInsert",    "dsSetKey",       "dsCalcFields", "dsFilter",
        "dsNewValue", "dsOldValue", "dsCurValue", "dsBlockRead", "dsInternalCalc", "dsOpening"};
    int i = static_cast<int>(Value);
    // The bound 13 must match the number of names in the array; values outside it give
    // "dsInactive".
    return names[i >= 0 && i < 13 ? i : 0];
}

// A null list is ignored, so report code can run without one. A negative Indent adds no blanks,
// and max keeps the reserve size from wrapping to a huge unsigned value; Indent 2 with "Name"
// gives "    Name".
void AddInfoLine(TStrings* Lines, std::string_view Text, int Indent) {
    if (!Lines) return;
    std::string line;
    line.reserve(static_cast<size_t>(std::max(Indent, 0)) * 2 + Text.size());
    for (int i = 0; i < Indent; ++i) line += "  ";
    line += Text;
    Lines->Add(line);
}

void AddInfoLine(TStrings* Lines) {
    if (Lines) Lines->Add(std::string());
}

// ---- the base adapter --------------------------------------------------------------------------------

TqelDatasetAdapter::~TqelDatasetAdapter() = default;

// Defines the base AdapterClass with TDataSet as its dataset class; GetAdapterClass returns it
// when the registry has no match.
QEL_IMPLEMENT_ADAPTER_CLASS(TqelDatasetAdapter)

void TqelDatasetAdapter::GetDatasetName(std::string& Name) {
    Name = FDataset ? FDataset->GetName() : std::string();
}
bool TqelDatasetAdapter::GetExclusive() {
    return false;
}
bool TqelDatasetAdapter::CanUseTransactions() {
    return false;
}
bool TqelDatasetAdapter::CanStartTransaction() {
    return false;
}
bool TqelDatasetAdapter::CanCommit() {
    return false;
}
bool TqelDatasetAdapter::CanRollback() {
    return false;
}
bool TqelDatasetAdapter::HasIndexes() {
    return false;
}
TIndexDefs* TqelDatasetAdapter::GetIndexDefs() {
    return nullptr;
}
void TqelDatasetAdapter::SetIndexDefs(TIndexDefs*) {}
TField* TqelDatasetAdapter::GetIndexField(int) {
    return nullptr;
}
void TqelDatasetAdapter::SetIndexField(int, TField*) {}
void TqelDatasetAdapter::GetIndexName(std::string& Name) {
    Name.clear();
}
void TqelDatasetAdapter::SetIndexName(const std::string&) {}
void TqelDatasetAdapter::GetIndexFieldNames(std::string& Names) {
    Names.clear();
}
void TqelDatasetAdapter::SetIndexFieldNames(const std::string&) {}
int TqelDatasetAdapter::GetIndexFieldCount() {
    return 0;
}
void TqelDatasetAdapter::GetKeyText(std::string& Text) {
    Text.clear();
}
bool TqelDatasetAdapter::CanSetRange() {
    return false;
}
bool TqelDatasetAdapter::GetKeyExclusive() {
    return false;
}
void TqelDatasetAdapter::SetKeyExclusive(bool) {}
bool TqelDatasetAdapter::CanFindKey() {
    return false;
}
bool TqelDatasetAdapter::CanFindNearest() {
    return false;
}
bool TqelDatasetAdapter::CanLocate() {
    // A null or forward-only dataset reports false; Locate checks this before asking the dataset.
    return FDataset && !FDataset->IsUniDirectional();
}
bool TqelDatasetAdapter::PrefersLocate() {
    return true;
}
bool TqelDatasetAdapter::HasParams() {
    return false;
}
TParams* TqelDatasetAdapter::GetParams() {
    return nullptr;
}
void TqelDatasetAdapter::SetParams(TParams*) {}
int TqelDatasetAdapter::GetParamCount() {
    return 0;
}
bool TqelDatasetAdapter::CanFilter() {
    // Also gates the filter setters below, which do nothing when this is false; the filter getters
    // read the dataset's own Filter, Filtered, options and record event directly.
    return FDataset && !FDataset->IsUniDirectional();
}
bool TqelDatasetAdapter::SharesDatasetFilter() {
    return true;
}
void TqelDatasetAdapter::GetFilterText(std::string& Text) {
    Text = FDataset ? FDataset->GetFilter() : std::string();
}
bool TqelDatasetAdapter::GetFiltered() {
    return FDataset && FDataset->GetFiltered();
}
// Go-first, priority and the two style answers are fixed, and their setters below ignore the value
// given.
bool TqelDatasetAdapter::GetFilterGoFirst() {
    return false;
}
TFilterOptions TqelDatasetAdapter::GetFilterOptions() {
    return FDataset ? FDataset->GetFilterOptions() : TFilterOptions();
}
uint16_t TqelDatasetAdapter::GetFilterPriority() {
    return 0;
}
int TqelDatasetAdapter::FilterFieldNameStyle() {
    return 0;
}
int TqelDatasetAdapter::FilterPartialStyle() {
    return 0;
}
TNotifyEvent TqelDatasetAdapter::GetOnFilterActivate() {
    return {};
}
TNotifyEvent TqelDatasetAdapter::GetOnFilterDeactivate() {
    return {};
}
TFilterRecordEvent TqelDatasetAdapter::GetOnFilterRecord() {
    return FDataset ? FDataset->GetOnFilterRecord() : TFilterRecordEvent();
}
void TqelDatasetAdapter::SetFilterText(const std::string& Text) {
    if (CanFilter()) FDataset->SetFilter(Text);
}
void TqelDatasetAdapter::SetFiltered(bool Value) {
    if (CanFilter()) FDataset->SetFiltered(Value);
}
void TqelDatasetAdapter::SetFilterGoFirst(bool) {}
void TqelDatasetAdapter::SetFilterOptions(TFilterOptions Value) {
    if (CanFilter()) FDataset->SetFilterOptions(Value);
}
void TqelDatasetAdapter::SetFilterPriority(uint16_t) {}
void TqelDatasetAdapter::SetOnFilterActivate(TNotifyEvent) {}
void TqelDatasetAdapter::SetOnFilterDeactivate(TNotifyEvent) {}
void TqelDatasetAdapter::SetOnFilterRecord(TFilterRecordEvent Value) {
    if (CanFilter()) FDataset->SetOnFilterRecord(Value);
}
bool TqelDatasetAdapter::CanSetReadOnly() {
    return false;
}
bool TqelDatasetAdapter::GetReadOnly() {
    // A null dataset reads as read-only. CanSetReadOnly is false and SetReadOnly ignores its
    // argument, so this adapter only reports the state.
    return !FDataset || !FDataset->CanModify();
}
void TqelDatasetAdapter::SetReadOnly(bool) {}
void TqelDatasetAdapter::GetUserName(std::string& Name) {
    Name.clear();
}

// Writes nothing for a null dataset. Layout: the "Dataset:" header at indent 0, one property per
// line at indent 1, a blank line, then the field summary when there are fields, and a closing
// blank line.
void TqelDatasetAdapter::GetDatasetInfo(TStrings* Lines) {
    TDataSet* ds = FDataset;
    if (!ds) return;
    AddInfoLine(Lines, "Dataset:", 0);
    AddInfoLine(Lines, "Name = " + ds->GetName(), 1);
    AddInfoLine(Lines, "ClassName = " + ds->ClassName(), 1);
    AddInfoLine(Lines, std::string("Active = ") + BooleanLabel(ds->GetActive()), 1);
    AddInfoLine(Lines, std::string("AutoCalcFields = ") + BooleanLabel(ds->GetAutoCalcFields()), 1);
    AddInfoLine(Lines, std::string("BOF = ") + BooleanLabel(ds->Bof()), 1);
    AddInfoLine(Lines, std::string("EOF = ") + BooleanLabel(ds->Eof()), 1);
    AddInfoLine(Lines, std::string("CanModify = ") + BooleanLabel(ds->CanModify()), 1);
    if (TDataSource* src = ds->GetDataSource())
        AddInfoLine(Lines, "DataSource = " + src->GetName(), 1);
    else
        AddInfoLine(Lines, "DataSource = nil", 1);
    AddInfoLine(Lines, std::string("DefaultFields = ") + BooleanLabel(ds->DefaultFields()), 1);
    AddInfoLine(Lines, "FieldCount = " + std::to_string(ds->FieldCount()), 1);
    AddInfoLine(Lines, "RecordCount = " + std::to_string(ds->RecordCount()), 1);
    AddInfoLine(Lines, "RecordSize = " + std::to_string(ds->RecordSize()), 1);
    AddInfoLine(Lines, std::string("State = ") + DataSetStateLabel(ds->State()), 1);
    AddInfoLine(Lines);
    if (ds->FieldCount() > 0) {
        AddInfoLine(Lines, "Field Summary:", 1);
        // First pass finds the longest field name so the second pass can pad every name to it; for
        // fields "ID" and "City" the width is 4, and "ID" becomes "ID  " plus a blank and the
        // 11-character short label.
        size_t width = 0;
        for (int i = 0; i < ds->FieldCount(); ++i)
            width = std::max(width, ds->Fields()[i]->GetFieldName().size());
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields()[i];
            std::string line = f->GetFieldName();
            line.resize(width, ' ');
            line += ' ';
            line += FieldTypeShortLabel(f->DataType());
            // The size is right-aligned in 7 columns; REQD and RO are replaced by blanks of the
            // same width so later columns stay aligned, while " Indexed" is last and needs no
            // filler.
            line += Format("%7d", {f->GetSize()});
            line += f->GetRequired() ? " REQD" : "     ";
            line += f->GetReadOnly() ? " RO" : "   ";
            if (f->IsIndexField()) line += " Indexed";
            AddInfoLine(Lines, line, 2);
        }
        AddInfoLine(Lines);
    }
    AddInfoLine(Lines);
}

// Writes nothing for a null dataset. Each field gets a block framed by "*" lines at indent 2
// naming it, then its properties at indent 3 and a blank line.
void TqelDatasetAdapter::GetFieldsInfo(TStrings* Lines) {
    TDataSet* ds = FDataset;
    if (!ds) return;
    AddInfoLine(Lines, "Fields:", 0);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "FieldCount = " + std::to_string(ds->FieldCount()), 1);
    AddInfoLine(Lines);
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields()[i];
        AddInfoLine(Lines, "*", 2);
        AddInfoLine(Lines, "* FieldName = " + f->GetFieldName(), 2);
        AddInfoLine(Lines, "* FieldNo = " + std::to_string(f->FieldNo()), 2);
        AddInfoLine(Lines, "* DataType = " + FieldTypeLabel(f->DataType()), 2);
        AddInfoLine(Lines, "* ClassName = " + f->ClassName(), 2);
        AddInfoLine(Lines, "* Size = " + std::to_string(f->GetSize()), 2);
        AddInfoLine(Lines, "*", 2);
        AddInfoLine(Lines, std::string("Alignment = ") + AlignmentLabel(f->GetAlignment()), 3);
        AddInfoLine(Lines, std::string("Calculated = ") + BooleanLabel(f->Calculated()), 3);
        AddInfoLine(Lines, std::string("CanModify = ") + BooleanLabel(f->CanModify()), 3);
        AddInfoLine(Lines, "DataSize = " + std::to_string(f->DataSize()), 3);
        AddInfoLine(Lines, "DisplayLabel = " + f->GetDisplayLabel(), 3);
        AddInfoLine(Lines, "DisplayName = " + f->DisplayName(), 3);
        AddInfoLine(Lines, "DisplayText = " + f->DisplayText(), 3);
        AddInfoLine(Lines, "DisplayWidth = " + std::to_string(f->GetDisplayWidth()), 3);
        AddInfoLine(Lines, "EditMask = " + f->GetEditMask(), 3);
        AddInfoLine(Lines, "Index = " + std::to_string(f->GetIndex()), 3);
        AddInfoLine(Lines, std::string("IsIndexField = ") + BooleanLabel(f->IsIndexField()), 3);
        AddInfoLine(Lines, std::string("ReadOnly = ") + BooleanLabel(f->GetReadOnly()), 3);
        AddInfoLine(Lines, std::string("Required = ") + BooleanLabel(f->GetRequired()), 3);
        AddInfoLine(Lines, std::string("Visible = ") + BooleanLabel(f->GetVisible()), 3);
        AddInfoLine(Lines);
    }
    AddInfoLine(Lines);
}

// The remaining reports and the index, range, key and transaction actions do nothing in the base
// adapter; FindKey and GotoKey answer false.
void TqelDatasetAdapter::GetIndexInfo(TStrings*) {}
void TqelDatasetAdapter::GetParamsInfo(TStrings*) {}
void TqelDatasetAdapter::GetDatabaseInfo(TStrings*) {}
void TqelDatasetAdapter::GetSessionInfo(TStrings*) {}
void TqelDatasetAdapter::GetEngineInfo(TStrings*) {}
void TqelDatasetAdapter::EmptyTable() {}
void TqelDatasetAdapter::StartTransaction() {}
void TqelDatasetAdapter::Commit() {}
void TqelDatasetAdapter::Rollback() {}
void TqelDatasetAdapter::GetIndexNames(TStrings*) {}
void TqelDatasetAdapter::ApplyRange() {}
void TqelDatasetAdapter::CancelRange() {}
void TqelDatasetAdapter::EditRangeStart() {}
void TqelDatasetAdapter::EditRangeEnd() {}
void TqelDatasetAdapter::SetRange(const Variant&, const Variant&) {}
void TqelDatasetAdapter::SetRangeStart() {}
void TqelDatasetAdapter::SetRangeEnd() {}
void TqelDatasetAdapter::EditKey() {}
bool TqelDatasetAdapter::FindKey(const Variant&) {
    return false;
}
void TqelDatasetAdapter::FindNearest(const Variant&) {}
bool TqelDatasetAdapter::GotoKey() {
    return false;
}
void TqelDatasetAdapter::GotoNearest() {}
void TqelDatasetAdapter::SetKey() {}

bool TqelDatasetAdapter::Locate(const std::string& KeyFields, const Variant& KeyValues,
                                TLocateOptions Options) {
    // A forward-only dataset cannot search: the dataset is not asked at all.
    if (!CanLocate()) return false;
    return FDataset->Locate(KeyFields, KeyValues, Options);
}

// The base adapter has no private filter, so there is no field value to give; it returns nullptr
// rather than raising.
TParam* TqelDatasetAdapter::GetFilterFieldValue(const std::string&) {
    return nullptr;
}
void TqelDatasetAdapter::FlushBuffers() {}

// ---- the registry ----------------------------------------------------------------------------------

void TqelDSAdapterFactory::RegisterAdapter(TqelDatasetAdapterClass AdapterClass) {
    // A null class is ignored.
    if (!AdapterClass) return;
    // Inserting at the front of both vectors keeps them aligned by index and lets a later
    // registration win in FindExact. The dataset class is read once here; registering the same
    // class twice leaves two entries.
    FAdapters.insert(FAdapters.begin(), AdapterClass);
    FDatasetClasses.insert(FDatasetClasses.begin(), AdapterClass->DatasetClass());
}

void TqelDSAdapterFactory::UnregisterAdapter(TqelDatasetAdapterClass AdapterClass) {
    auto it = std::find(FAdapters.begin(), FAdapters.end(), AdapterClass);
    if (it == FAdapters.end()) return;
    // The index found in FAdapters removes the matching dataset class too, which relies on both
    // vectors having changed only together. Only the first occurrence goes, so a class registered
    // twice needs two calls.
    auto index = it - FAdapters.begin();
    FAdapters.erase(it);
    FDatasetClasses.erase(FDatasetClasses.begin() + index);
}

TqelDatasetAdapterClass TqelDSAdapterFactory::FindExact(TClass DatasetClass) const {
    // Step 1: the dataset-class list.
    auto it = std::find(FDatasetClasses.begin(), FDatasetClasses.end(), DatasetClass);
    // The position in FDatasetClasses is the position of the adapter class that was registered
    // with it.
    if (it != FDatasetClasses.end()) return FAdapters[static_cast<size_t>(it - FDatasetClasses.begin())];
    // Step 2: ask each adapter class (the same answer while the two lists agree).
    for (TqelDatasetAdapterClass a : FAdapters)
        if (a->DatasetClass() == DatasetClass) return a;
    return nullptr;
}

TqelDatasetAdapterClass TqelDSAdapterFactory::FindAdapterClass(TClass DatasetClass) const {
    // A null class finds nothing.
    if (!DatasetClass) return nullptr;
    if (TqelDatasetAdapterClass a = FindExact(DatasetClass)) return a;
    // Step 3: the ancestors, up to and including TDataSet.
    TClass dataSetClass = TDataSet::StaticClass();
    TClass c = DatasetClass;
    // Walks parents until TDataSet has been checked. Example: C derives from B, B from TDataSet,
    // and only TDataSet is registered: C fails, B fails, TDataSet matches. A class outside the
    // TDataSet tree ends at a null parent or a failed InheritsFrom and returns nullptr; TDataSet
    // itself with no exact match skips the loop.
    while (c != dataSetClass) {
        c = c->Parent;
        if (!c || !c->InheritsFrom(dataSetClass)) return nullptr;
        if (TqelDatasetAdapterClass a = FindExact(c)) return a;
    }
    return nullptr;
}

TqelDatasetAdapterClass TqelDSAdapterFactory::GetAdapterClass(TClass DatasetClass) const {
    TqelDatasetAdapterClass a = FindAdapterClass(DatasetClass);
    // Never returns null: the base adapter class is the fallback.
    return a ? a : TqelDatasetAdapter::AdapterClass();
}

std::unique_ptr<TqelDatasetAdapter> TqelDSAdapterFactory::CreateAdapter(TDataSet* Dataset) const {
    if (!Dataset) return nullptr;
    // Uses the dataset's runtime class, so an instance of a descendant gets the adapter registered
    // for its own class or nearest ancestor.
    return GetAdapterClass(Dataset->ClassType())->Create(Dataset);
}

TqelDSAdapterFactory& GetDSAdapterFactory() {
    // Freed at program end, after the adapter modules unregistered their classes.
    static TqelDSAdapterFactory factory;
    return factory;
}

// ---- free functions ----------------------------------------------------------------------------------

bool IsDatasetReadOnly(TDataSet* Dataset) {
    // Same rule as the base GetReadOnly, applied to a dataset directly without creating an
    // adapter.
    return !Dataset || !Dataset->CanModify();
}

std::string GetDatasetDisplayName(TDataSet* Dataset) {
    // Null returns before the registry is consulted.
    if (!Dataset) return "nil";
    // A temporary adapter, destroyed on return, supplies the name, so a registered adapter may
    // name the dataset differently from the base, which gives the dataset's Name.
    std::unique_ptr<TqelDatasetAdapter> adapter = GetDSAdapterFactory().CreateAdapter(Dataset);
    std::string name;
    adapter->GetDatasetName(name);
    return name;
}

std::string GetFieldTypeMaxText(TFieldType FieldType) {
    switch (FieldType) {
    case ftString: {
        // 255 characters of code 255 (U+00FF, two bytes each in UTF-8); the engine reads U+00FF
        // at the end of a bound as "everything that starts with the text before it".
        std::string s;
        // 255 characters of two bytes each make 510 bytes.
        s.reserve(510);
        for (int i = 0; i < 255; ++i) s += "\xC3\xBF";
        return s;
    }
    // The largest 16-bit signed, 32-bit signed and 16-bit unsigned values; for ftBoolean "1"
    // stands for true.
    case ftSmallint: return "32767";
    case ftInteger: return "2147483647";
    case ftWord: return "65535";
    case ftBoolean: return "1";
    case ftFloat:
    case ftCurrency:
    // Just under the largest double, so the text parses to a finite number.
    case ftBCD: return "1.7E308";
    case ftDate:
        // Formatted with the current short date format, so the text matches dates entered in the
        // same settings.
        return dbconv::FormatDateTime(FormatSettings().ShortDateFormat, dbconv::EncodeDate(9999, 12, 31));
    case ftTime:
        // With milliseconds: a time format without them would cut .999 off the upper end.
        return dbconv::TimeToText(dbconv::EncodeTime(23, 59, 59, 999));
    case ftDateTime:
        // Date and time joined by one blank, each built as in the two cases above.
        return dbconv::FormatDateTime(FormatSettings().ShortDateFormat, dbconv::EncodeDate(9999, 12, 31)) +
               " " + dbconv::TimeToText(dbconv::EncodeTime(23, 59, 59, 999));
    // Every other type, including blobs, gives an empty string.
    default: return {};
    }
}

QEL_IMPLEMENT_CLASS(TqelDatasetAdapterReg)

} // namespace qel
