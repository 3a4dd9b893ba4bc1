/*
 * Implements the adapters that present engine datasets (any engine dataset, tables, queries and
 * stored procedures) through the common dataset adapter interface, together with their text
 * reports. TqelDBDatasetAdapter routes transaction calls to the dataset's database. It forwards
 * the filter properties to a private TqelBDEFilterObject, which it creates on first use. The
 * table, query and stored-procedure adapters cast the dataset once in their constructors and
 * forward index, range, key, parameter and read-only calls to it. Each report appends indented
 * lines through AddInfoLine, and the subclass dataset reports call the inherited report before
 * adding their own section. A file-scope object registers the four classes when the program starts
 * and unregisters them in reverse order when it ends.
 */
#include "adapters/bde_adapters.h"

#include <exception>

#include "platform/core/strutils.h"
#include "platform/core/utf8.h"
#include "platform/engine/database.h"
#include "platform/engine/session.h"

namespace qel {

// Read on each GetDatasetName call of the table adapter, so a change takes effect for every table
// adapter at once; false gives the TableName.
bool AdapterShowsComponentName = false;

namespace {

// Every adapter constructor casts through this, so an adapter built on the wrong kind of dataset
// fails at once with EInvalidOperation instead of keeping a null member. For example, a query
// given to TqelTableAdapter passes the engine-dataset cast but then fails with "The adapter needs
// a table". A null dataset fails the same way.
template <typename T>
T* CheckedCast(TDataSet* dataset, const char* what) {
    auto* p = dynamic_cast<T*>(dataset);
    if (!p) throw EInvalidOperation(std::string("The adapter needs ") + what);
    return p;
}

// Yes/no values in every report are spelled by BooleanLabel, so all sections print them alike.
std::string Bool(bool v) {
    return BooleanLabel(v);
}

// Copies every entry of list as its own report line at the given depth. An empty list adds
// nothing, so callers that want a placeholder check Count themselves, as GetDatabaseInfo does for
// Params.
void AddLines(TStrings* Lines, const TStrings& list, int indent) {
    for (int i = 0; i < list.Count(); ++i) AddInfoLine(Lines, list.Get(i), indent);
}

// Maps the enumeration by ordinal onto the name table. An ordinal outside 0..2 prints the first
// name, so a value of 5 reports "upWhereAll" instead of reading past the table.
const char* UpdateModeLabel(TUpdateMode m) {
    static const char* const names[] = {"upWhereAll", "upWhereChanged", "upWhereKeyOnly"};
    int i = static_cast<int>(m);
    return names[i >= 0 && i < 3 ? i : 0];
}

// Same ordinal lookup over five names; ordinals outside 0..4 print "ttDefault".
const char* TableTypeLabel(TTableType t) {
    static const char* const names[] = {"ttDefault", "ttParadox", "ttDBase", "ttASCII", "ttFoxPro"};
    int i = static_cast<int>(t);
    return names[i >= 0 && i < 5 ? i : 0];
}

// Same ordinal lookup; ordinals outside 0..2 print "tiDirtyRead".
const char* TransIsolationLabel(TTransIsolation t) {
    static const char* const names[] = {"tiDirtyRead", "tiReadCommitted", "tiRepeatableRead"};
    int i = static_cast<int>(t);
    return names[i >= 0 && i < 3 ? i : 0];
}

// Same ordinal lookup; ordinals outside 0..4 print "ptUnknown".
const char* ParamTypeLabel(TParamType t) {
    static const char* const names[] = {"ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult"};
    int i = static_cast<int>(t);
    return names[i >= 0 && i < 5 ? i : 0];
}

// Only pbByNumber has its own label; every other value prints as "pbByName".
const char* BindModeLabel(TParamBindMode m) {
    return m == pbByNumber ? "pbByNumber" : "pbByName";
}

// Lists the options present in the fixed order of the order table, not in the order they were set,
// separated by commas and bracketed. For example, {ixUnique, ixPrimary} gives "[ixPrimary,
// ixUnique]". An empty set gives an empty string without brackets, and options outside the five
// listed are not shown.
std::string IndexOptionsText(TIndexOptions o) {
    static const TIndexOption order[] = {ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression};
    static const char* const names[] = {"ixPrimary", "ixUnique", "ixDescending", "ixCaseInsensitive",
                                        "ixExpression"};
    std::string s;
    for (int i = 0; i < 5; ++i) {
        if (!o.Contains(order[i])) continue;
        if (!s.empty()) s += ", ";
        s += names[i];
    }
    return s.empty() ? s : "[" + s + "]";
}

// The database a dataset works with: the connected one, else the database component its
// DatabaseName names in its session.
TDatabase* DatabaseOf(TDBDataSet* ds) {
    if (TDatabase* db = ds->Database()) return db;
    TSession* s = Sessions().FindSession(ds->GetSessionName());
    // Either lookup can fail: no session of that name, or no database component of that name in
    // it, gives nullptr, which GetDatabaseInfo reports as "Database is nil.".
    return s ? s->FindDatabase(ds->GetDatabaseName()) : nullptr;
}

// Each line of a text (line breaks LF or CR LF).
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            // Drops the CR of a CR LF pair so both line-break styles give the same lines; a lone
            // CR elsewhere in a line is kept.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Empty lines inside the text are kept, so "a", an empty line and "b" stay three
            // entries.
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a line break is still added, while a text ending in a line break gets no
    // empty last entry: "a\r\nb\n" gives just "a" and "b".
    if (!line.empty()) out.push_back(line);
    return out;
}

} // namespace

// ---- engine dataset adapter ------------------------------------------------------------------------

QEL_IMPLEMENT_ADAPTER_CLASS(TqelDBDatasetAdapter)

TqelDBDatasetAdapter::TqelDBDatasetAdapter(TDataSet* dataset)
    : TqelDatasetAdapter(dataset), FDBDataset(CheckedCast<TDBDataSet>(dataset, "an engine dataset")) {}

// Destroying the adapter also destroys the private filter held in FFilter, if one was created.
TqelDBDatasetAdapter::~TqelDBDatasetAdapter() = default;

TqelBDEFilterObject& TqelDBDatasetAdapter::Filter() {
    // Every filter getter and setter goes through here, so even reading a property such as
    // GetFiltered creates the filter object. FilterObject() is nullptr only until the first of
    // these calls.
    if (!FFilter) FFilter = std::make_unique<TqelBDEFilterObject>(FDBDataset);
    return *FFilter;
}

// Asks only the database returned by Database(), not the session lookup of DatabaseOf, so a
// dataset without one cannot use transactions. A database that is not SQL-based qualifies only
// with the tiDirtyRead isolation.
bool TqelDBDatasetAdapter::CanUseTransactions() {
    TDatabase* db = FDBDataset->Database();
    return db && (db->IsSQLBased() || db->GetTransIsolation() == tiDirtyRead);
}
bool TqelDBDatasetAdapter::CanStartTransaction() {
    // CanUseTransactions is tested first, which guarantees Database() is non-null before
    // InTransaction is called on it.
    return CanUseTransactions() && !FDBDataset->Database()->InTransaction();
}
bool TqelDBDatasetAdapter::CanCommit() {
    return CanUseTransactions() && FDBDataset->Database()->InTransaction();
}
bool TqelDBDatasetAdapter::CanRollback() {
    return CanUseTransactions() && FDBDataset->Database()->InTransaction();
}
// Each of the three actions checks its Can method first and does nothing when that is false, so a
// Commit outside a transaction is silently ignored rather than passed to the database.
void TqelDBDatasetAdapter::StartTransaction() {
    if (CanStartTransaction()) FDBDataset->Database()->StartTransaction();
}
void TqelDBDatasetAdapter::Commit() {
    if (CanCommit()) FDBDataset->Database()->Commit();
}
void TqelDBDatasetAdapter::Rollback() {
    if (CanRollback()) FDBDataset->Database()->Rollback();
}

// False: this adapter's filter lives in the private filter object, separate from the dataset's own
// Filter property.
bool TqelDBDatasetAdapter::SharesDatasetFilter() {
    return false;
}
void TqelDBDatasetAdapter::GetFilterText(std::string& Text) {
    Text = Filter().GetText();
}
bool TqelDBDatasetAdapter::GetFiltered() {
    return Filter().GetActive();
}
bool TqelDBDatasetAdapter::GetFilterGoFirst() {
    return Filter().GetGoFirst();
}
TFilterOptions TqelDBDatasetAdapter::GetFilterOptions() {
    return Filter().GetOptions();
}
uint16_t TqelDBDatasetAdapter::GetFilterPriority() {
    return Filter().GetPriority();
}
int TqelDBDatasetAdapter::FilterFieldNameStyle() {
    return 1;
}
int TqelDBDatasetAdapter::FilterPartialStyle() {
    return 1;
}
TNotifyEvent TqelDBDatasetAdapter::GetOnFilterActivate() {
    return Filter().GetOnActivate();
}
TNotifyEvent TqelDBDatasetAdapter::GetOnFilterDeactivate() {
    return Filter().GetOnDeactivate();
}
TFilterRecordEvent TqelDBDatasetAdapter::GetOnFilterRecord() {
    return Filter().GetOnFilterRecord();
}
void TqelDBDatasetAdapter::SetFilterText(const std::string& Text) {
    Filter().SetText(Text);
}
void TqelDBDatasetAdapter::SetFiltered(bool Value) {
    Filter().SetActive(Value);
}
void TqelDBDatasetAdapter::SetFilterGoFirst(bool Value) {
    Filter().SetGoFirst(Value);
}
void TqelDBDatasetAdapter::SetFilterOptions(TFilterOptions Value) {
    Filter().SetOptions(Value);
}
void TqelDBDatasetAdapter::SetFilterPriority(uint16_t Value) {
    Filter().SetPriority(Value);
}
void TqelDBDatasetAdapter::SetOnFilterActivate(TNotifyEvent Value) {
    Filter().SetOnActivate(Value);
}
void TqelDBDatasetAdapter::SetOnFilterDeactivate(TNotifyEvent Value) {
    Filter().SetOnDeactivate(Value);
}
void TqelDBDatasetAdapter::SetOnFilterRecord(TFilterRecordEvent Value) {
    Filter().SetOnFilterRecord(Value);
}
// Delegates to ReadFieldValue, whose parameter is owned by the filter object and refers to the
// record its callback is testing.
TParam* TqelDBDatasetAdapter::GetFilterFieldValue(const std::string& FieldName) {
    return Filter().ReadFieldValue(FieldName);
}
void TqelDBDatasetAdapter::FlushBuffers() {
    FDBDataset->FlushBuffers();
}

void TqelDBDatasetAdapter::GetUserName(std::string& Name) {
    std::string name;
    // A non-zero engine result leaves Name empty rather than raising; a successful answer is cut
    // to 255 bytes below.
    if (EngineGetUserName(name) != 0) {
        Name.clear();
        return;
    }
    // The engine answers into a 256-byte buffer.
    if (name.size() > 255) name.resize(255);
    Name = name;
}

void TqelDBDatasetAdapter::GetDatabaseInfo(TStrings* Lines) {
    AddInfoLine(Lines, "Database", 0);
    // Found through DatabaseOf, so a database component named by the dataset is still reported
    // when the dataset holds no database object.
    TDatabase* db = DatabaseOf(FDBDataset);
    if (!db) {
        AddInfoLine(Lines, "Database is nil.", 1);
        AddInfoLine(Lines);
        return;
    }
    AddInfoLine(Lines, "TDatabase Component Name = " + db->GetName(), 1);
    AddInfoLine(Lines, "DatabaseName = " + db->GetDatabaseName(), 1);
    AddInfoLine(Lines, "AliasName = " + db->GetAliasName(), 1);
    AddInfoLine(Lines, "Connected = " + Bool(db->GetConnected()), 1);
    AddInfoLine(Lines, "DatasetCount = " + std::to_string(db->DataSetCount()), 1);
    AddInfoLine(Lines, "DriverName = " + db->GetDriverName(), 1);
    AddInfoLine(Lines, "IsSQLBased = " + Bool(db->IsSQLBased()), 1);
    AddInfoLine(Lines, "KeepConnection = " + Bool(db->GetKeepConnection()), 1);
    AddInfoLine(Lines, "LoginPrompt = " + Bool(db->GetLoginPrompt()), 1);
    AddInfoLine(Lines, "Temporary = " + Bool(db->Temporary()), 1);
    AddInfoLine(Lines, std::string("TransIsolation = ") + TransIsolationLabel(db->GetTransIsolation()), 1);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "Params:", 1);
    // An empty Params list gets an explicit placeholder, because AddLines would print nothing for
    // it.
    if (db->GetParams()->Count() == 0)
        AddInfoLine(Lines, "List is empty.", 2);
    else
        AddLines(Lines, *db->GetParams(), 2);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "Table Names:", 1);
    // Only a connected database is asked: listing must not connect one as a side effect.
    if (db->GetConnected())
        for (const std::string& t : db->TableNames(true)) AddInfoLine(Lines, t + ".db", 2);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "Stored Procedure Names:", 1);
    // Stored procedure names are asked only of SQL-based databases. An exception from the session
    // becomes a report line carrying its message, so the rest of the report is still written.
    if (db->IsSQLBased()) {
        try {
            TStringList names;
            db->Session()->GetStoredProcNames(db->GetDatabaseName(), &names);
            AddLines(Lines, names, 2);
        } catch (const std::exception& e) {
            AddInfoLine(Lines, e.what(), 2);
        }
    } else {
        AddInfoLine(Lines, "Capability not supported", 2);
    }
    AddInfoLine(Lines);
    // The alias and driver sections appear only when their name is set, and each catches its own
    // exception, so a failure in one does not stop the other.
    if (!db->GetAliasName().empty()) {
        AddInfoLine(Lines, "Alias Params:", 1);
        try {
            TStringList params;
            db->Session()->GetAliasParams(db->GetAliasName(), &params);
            AddLines(Lines, params, 2);
        } catch (const std::exception& e) {
            AddInfoLine(Lines, std::string("Exception: ") + e.what(), 2);
        }
        AddInfoLine(Lines);
    }
    if (!db->GetDriverName().empty()) {
        AddInfoLine(Lines, "Driver Params:", 1);
        try {
            TStringList params;
            db->Session()->GetDriverParams(db->GetDriverName(), &params);
            AddLines(Lines, params, 2);
        } catch (const std::exception& e) {
            AddInfoLine(Lines, std::string("Exception: ") + e.what(), 2);
        }
        AddInfoLine(Lines);
    }
    // Closes the whole database report, so after a driver section two empty lines follow.
    AddInfoLine(Lines);
}

void TqelDBDatasetAdapter::GetSessionInfo(TStrings* Lines) {
    // Session report: counts, database names, settings and driver names, all read from the
    // dataset's own session.
    TSession* s = FDBDataset->DBSession();
    AddInfoLine(Lines, "Session:", 0);
    AddInfoLine(Lines, "DatabaseCount = " + std::to_string(s->DatabaseCount()), 1);
    AddInfoLine(Lines, "Database Names:", 1);
    TStringList names;
    s->GetDatabaseNames(&names);
    AddLines(Lines, names, 2);
    AddInfoLine(Lines, "KeepConnections = " + Bool(s->GetKeepConnections()), 1);
    AddInfoLine(Lines, "NetFileDir = " + s->GetNetFileDir(), 1);
    AddInfoLine(Lines, "PrivateDir = " + s->GetPrivateDir(), 1);
    AddInfoLine(Lines, "BDE Driver Names:", 1);
    TStringList drivers;
    s->GetDriverNames(&drivers);
    AddLines(Lines, drivers, 2);
    AddInfoLine(Lines);
}

// Queries the engine four times and checks each result code on its own. A non-zero code prints one
// error line with that code, and the following sections are still tried.
void TqelDBDatasetAdapter::GetEngineInfo(TStrings* Lines) {
    AddInfoLine(Lines, "BDE Engine:", 0);

    AddInfoLine(Lines);
    AddInfoLine(Lines, "System Info:", 1);
    TEngineSysInfo sys;
    if (int rc = EngineGetSysInfo(sys); rc != 0) {
        AddInfoLine(Lines, "Error retrieving system status.  DBIERR = " + std::to_string(rc), 2);
    } else {
        AddInfoLine(Lines, "BufferSpace = " + std::to_string(sys.BufferSpace), 2);
        AddInfoLine(Lines, "HeapSpace = " + std::to_string(sys.HeapSpace), 2);
        AddInfoLine(Lines, "Drivers = " + std::to_string(sys.Drivers), 2);
        AddInfoLine(Lines, "Clients = " + std::to_string(sys.Clients), 2);
        AddInfoLine(Lines, "Sessions = " + std::to_string(sys.Sessions), 2);
        AddInfoLine(Lines, "Databases = " + std::to_string(sys.Databases), 2);
        AddInfoLine(Lines, "Cursors = " + std::to_string(sys.Cursors), 2);
    }

    AddInfoLine(Lines);
    AddInfoLine(Lines, "Client Info:", 1);
    TEngineClientInfo client;
    if (int rc = EngineGetClientInfo(client); rc != 0) {
        AddInfoLine(Lines, "Error retrieving client status.  DBIERR = " + std::to_string(rc), 2);
    } else {
        AddInfoLine(Lines, "Name = " + client.Name, 2);
        AddInfoLine(Lines, "Sessions = " + std::to_string(client.Sessions), 2);
        AddInfoLine(Lines, "WorkDir = " + client.WorkDir, 2);
        AddInfoLine(Lines, "Lang = " + client.Lang, 2);
    }

    AddInfoLine(Lines);
    AddInfoLine(Lines, "Config Info:", 1);
    TEngineConfigInfo config;
    if (int rc = EngineGetConfigInfo(config); rc != 0) {
        AddInfoLine(Lines, "Error retrieving system config.  DBIERR = " + std::to_string(rc), 2);
    } else {
        AddInfoLine(Lines, "LocalShare = " + Bool(config.LocalShare), 2);
        AddInfoLine(Lines, "NetProtocol = " + config.NetProtocol, 2);
        AddInfoLine(Lines, "NetShare = " + Bool(config.NetShare), 2);
        AddInfoLine(Lines, "NetType = " + config.NetType, 2);
        AddInfoLine(Lines, "UserName = " + config.UserName, 2);
        AddInfoLine(Lines, "IniFile = " + config.IniFile, 2);
        AddInfoLine(Lines, "LangDriver = " + config.LangDriver, 2);
    }

    AddInfoLine(Lines);
    AddInfoLine(Lines, "Version Info:", 1);
    TEngineVersion version;
    if (int rc = EngineGetSysVersion(version); rc != 0) {
        AddInfoLine(Lines, "Error retrieving system version.  DBIERR = " + std::to_string(rc), 2);
    } else {
        AddInfoLine(Lines, "Engine version = " + std::to_string(version.EngineVersion), 2);
        AddInfoLine(Lines, "Client Interface level = " + std::to_string(version.IntfLevel), 2);
        AddInfoLine(Lines, "Version date = " + dbconv::DateToText(version.Date), 2);
        AddInfoLine(Lines, "Version time = " + dbconv::TimeToText(version.Time), 2);
    }
    AddInfoLine(Lines);
    AddInfoLine(Lines);
}

// ---- table adapter ---------------------------------------------------------------------------------

QEL_IMPLEMENT_ADAPTER_CLASS(TqelTableAdapter)

TqelTableAdapter::TqelTableAdapter(TDataSet* dataset)
    : TqelDBDatasetAdapter(dataset), FTable(CheckedCast<TTable>(dataset, "a table")) {}

void TqelTableAdapter::GetDatasetName(std::string& Name) {
    Name = AdapterShowsComponentName ? FTable->GetName() : FTable->GetTableName();
}
bool TqelTableAdapter::GetExclusive() {
    return FTable->GetExclusive();
}
bool TqelTableAdapter::HasIndexes() {
    return true;
}
TIndexDefs* TqelTableAdapter::GetIndexDefs() {
    return FTable->IndexDefs();
}
void TqelTableAdapter::SetIndexDefs(TIndexDefs* Value) {
    FTable->SetIndexDefs(Value);
}
TField* TqelTableAdapter::GetIndexField(int Index) {
    return FTable->IndexFields(Index);
}
void TqelTableAdapter::SetIndexField(int Index, TField* Value) {
    FTable->SetIndexField(Index, Value);
}
void TqelTableAdapter::GetIndexName(std::string& Name) {
    // Any std::exception from reading the index name yields an empty name instead of escaping to
    // the caller.
    try {
        Name = FTable->GetIndexName();
    } catch (const std::exception&) {
        Name.clear();
    }
}
void TqelTableAdapter::SetIndexName(const std::string& Name) {
    FTable->SetIndexName(Name);
}
void TqelTableAdapter::GetIndexFieldNames(std::string& Names) {
    Names = FTable->GetIndexFieldNames();
}
void TqelTableAdapter::SetIndexFieldNames(const std::string& Names) {
    FTable->SetIndexFieldNames(Names);
}
int TqelTableAdapter::GetIndexFieldCount() {
    return FTable->IndexFieldCount();
}

void TqelTableAdapter::GetKeyText(std::string& Text) {
    // Key values joined with ";", stopping before the value that would bring the text to 256
    // characters or more.
    Text.clear();
    size_t length = 0;
    for (int i = 0; i < FTable->IndexFieldCount(); ++i) {
        std::string value = FTable->IndexFields(i)->AsString();
        // Utf8Length counts characters, so the 256 limit is in characters, not bytes.
        const size_t chars = static_cast<size_t>(Utf8Length(value));
        // Worked example: values "Paris" (5 characters) and a 251-character text. After Paris the
        // length is 6, and 6 + 251 = 257 reaches the limit, so the loop stops and Text ends as
        // "Paris".
        if (length + chars >= 256) break;
        Text += value;
        Text += ';';
        // The extra one counts the separator that follows the value.
        length += chars + 1;
    }
    // Empty when even the first value was too long: there is no separator to drop then.
    if (!Text.empty()) Text.pop_back();
}

bool TqelTableAdapter::CanSetRange() {
    return true;
}
bool TqelTableAdapter::GetKeyExclusive() {
    return FTable->GetKeyExclusive();
}
void TqelTableAdapter::SetKeyExclusive(bool Value) {
    FTable->SetKeyExclusive(Value);
}
bool TqelTableAdapter::CanFindKey() {
    return true;
}
bool TqelTableAdapter::CanFindNearest() {
    return true;
}
bool TqelTableAdapter::PrefersLocate() {
    return false;
}
bool TqelTableAdapter::CanSetReadOnly() {
    return true;
}
bool TqelTableAdapter::GetReadOnly() {
    return FTable->GetReadOnly();
}
void TqelTableAdapter::SetReadOnly(bool Value) {
    FTable->SetReadOnly(Value);
}
void TqelTableAdapter::EmptyTable() {
    FTable->EmptyTable();
}

void TqelTableAdapter::GetIndexNames(TStrings* List) {
    // A null list is ignored. Update runs before the list is cleared, so if it throws, the
    // caller's list is left as it was. Index definitions without a name are left out.
    if (!List) return;
    TIndexDefs* defs = FTable->IndexDefs();
    defs->Update();
    List->Clear();
    for (int i = 0; i < defs->Count(); ++i)
        if (!defs->Items(i)->GetName().empty()) List->Add(defs->Items(i)->GetName());
}

// These range and key calls pass straight to the table, so its own state rules and errors apply
// unchanged.
void TqelTableAdapter::ApplyRange() {
    FTable->ApplyRange();
}
void TqelTableAdapter::CancelRange() {
    FTable->CancelRange();
}
void TqelTableAdapter::EditRangeStart() {
    FTable->EditRangeStart();
}
void TqelTableAdapter::EditRangeEnd() {
    FTable->EditRangeEnd();
}
void TqelTableAdapter::SetRangeStart() {
    FTable->SetRangeStart();
}
void TqelTableAdapter::SetRangeEnd() {
    FTable->SetRangeEnd();
}
void TqelTableAdapter::EditKey() {
    FTable->EditKey();
}
bool TqelTableAdapter::GotoKey() {
    return FTable->GotoKey();
}
void TqelTableAdapter::GotoNearest() {
    FTable->GotoNearest();
}
void TqelTableAdapter::SetKey() {
    FTable->SetKey();
}

// The one-call forms use the table's own: the same key assignment (array element i to key field
// i, a single value to the first key field), without leaving the table in key-entry state when a
// value does not convert.
void TqelTableAdapter::SetRange(const Variant& StartValues, const Variant& EndValues) {
    FTable->SetRange(StartValues, EndValues);
}
bool TqelTableAdapter::FindKey(const Variant& KeyValues) {
    return FTable->FindKey(KeyValues);
}
void TqelTableAdapter::FindNearest(const Variant& KeyValues) {
    FTable->FindNearest(KeyValues);
}

void TqelTableAdapter::GetDatasetInfo(TStrings* Lines) {
    // The inherited dataset report comes first; the table section follows at depth 2.
    TqelDBDatasetAdapter::GetDatasetInfo(Lines);
    TTable* t = FTable;
    AddInfoLine(Lines, "Table Properties:", 1);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "TableName = " + t->GetTableName(), 2);
    AddInfoLine(Lines, std::string("TableType = ") + TableTypeLabel(t->GetTableType()), 2);
    AddInfoLine(Lines, "IndexFieldCount = " + std::to_string(t->IndexFieldCount()), 2);
    // The key buffer's flags exist only while a key is being entered.
    if (t->State() == dsSetKey) {
        AddInfoLine(Lines, "KeyExclusive = " + Bool(t->GetKeyExclusive()), 2);
        AddInfoLine(Lines, "KeyFieldCount = " + std::to_string(t->GetKeyFieldCount()), 2);
    } else {
        AddInfoLine(Lines, "KeyExclusive  cannot be read in current State.", 2);
        AddInfoLine(Lines, "KeyFieldCount cannot be read in current State.", 2);
    }
    AddInfoLine(Lines, "Exclusive = " + Bool(t->GetExclusive()), 2);
    AddInfoLine(Lines, "IndexFieldNames = " + t->GetIndexFieldNames(), 2);
    AddInfoLine(Lines, "IndexName = " + t->GetIndexName(), 2);
    AddInfoLine(Lines, "MasterFields = " + t->GetMasterFields(), 2);
    // A table without a master source prints "nil".
    if (TDataSource* m = t->GetMasterSource())
        AddInfoLine(Lines, "MasterSource = " + m->GetName(), 2);
    else
        AddInfoLine(Lines, "MasterSource = nil", 2);
    AddInfoLine(Lines, "ReadOnly = " + Bool(t->GetReadOnly()), 2);
    AddInfoLine(Lines, std::string("UpdateMode = ") + UpdateModeLabel(t->GetUpdateMode()), 2);
    AddInfoLine(Lines);
}

// Lists IndexDefs as the table holds them, without the Update that GetIndexNames runs first. Each
// definition is a block of four lines followed by an empty line.
void TqelTableAdapter::GetIndexInfo(TStrings* Lines) {
    TTable* t = FTable;
    AddInfoLine(Lines, "Indexes", 0);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "Current IndexName = " + t->GetIndexName(), 1);
    AddInfoLine(Lines, "Current IndexFieldNames = " + t->GetIndexFieldNames(), 1);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "Current IndexDefs:", 1);
    AddInfoLine(Lines);
    TIndexDefs* defs = t->IndexDefs();
    if (defs->Count() == 0) {
        AddInfoLine(Lines, "no indexdefs available.", 2);
    } else {
        for (int i = 0; i < defs->Count(); ++i) {
            TIndexDef* d = defs->Items(i);
            AddInfoLine(Lines, "Name = " + d->GetName(), 2);
            AddInfoLine(Lines, "Expression = " + d->GetExpression(), 2);
            AddInfoLine(Lines, "Fields = " + d->GetFields(), 2);
            AddInfoLine(Lines, "Options = " + IndexOptionsText(d->GetOptions()), 2);
            AddInfoLine(Lines);
        }
    }
    AddInfoLine(Lines);
}

// ---- query adapter ---------------------------------------------------------------------------------

QEL_IMPLEMENT_ADAPTER_CLASS(TqelQueryAdapter)

TqelQueryAdapter::TqelQueryAdapter(TDataSet* dataset)
    : TqelDBDatasetAdapter(dataset), FQuery(CheckedCast<TQuery>(dataset, "a query")) {}

bool TqelQueryAdapter::HasParams() {
    return true;
}
TParams* TqelQueryAdapter::GetParams() {
    return FQuery->Params();
}
void TqelQueryAdapter::SetParams(TParams* Value) {
    FQuery->SetParams(Value);
}
int TqelQueryAdapter::GetParamCount() {
    return FQuery->ParamCount();
}
bool TqelQueryAdapter::CanSetReadOnly() {
    return true;
}
// Read-only is derived from CanModify, while SetReadOnly writes RequestLive, so the value set and
// the value read are different properties and need not agree.
bool TqelQueryAdapter::GetReadOnly() {
    return !FQuery->CanModify();
}
void TqelQueryAdapter::SetReadOnly(bool Value) {
    FQuery->SetRequestLive(!Value);
}

void TqelQueryAdapter::GetDatasetInfo(TStrings* Lines) {
    TqelDBDatasetAdapter::GetDatasetInfo(Lines);
    TQuery* q = FQuery;
    AddInfoLine(Lines, "Query Properties:", 1);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "SQL:", 2);
    // The SQL list is printed as entered, then the Text property split by TextLines, with a
    // placeholder when it yields no lines.
    AddLines(Lines, *q->SQL(), 3);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "Text property, actual SQL passed to BDE:", 2);
    std::vector<std::string> text = TextLines(q->Text());
    if (text.empty())
        AddInfoLine(Lines, "Text is empty.", 3);
    else
        for (const std::string& line : text) AddInfoLine(Lines, line, 3);
    AddInfoLine(Lines);
    if (TDataSource* src = q->GetDataSource())
        AddInfoLine(Lines, "DataSource = " + src->GetName(), 2);
    else
        AddInfoLine(Lines, "DataSource = nil", 2);
    AddInfoLine(Lines, "Local = " + Bool(q->Local()), 2);
    AddInfoLine(Lines, "ParamCount = " + std::to_string(q->ParamCount()), 2);
    AddInfoLine(Lines, "Prepared = " + Bool(q->Prepared()), 2);
    AddInfoLine(Lines, "RequestLive = " + Bool(q->GetRequestLive()), 2);
    AddInfoLine(Lines, "UniDirectional = " + Bool(q->GetUniDirectional()), 2);
    AddInfoLine(Lines, std::string("UpdateMode = ") + UpdateModeLabel(q->GetUpdateMode()), 2);
    AddInfoLine(Lines);
}

void TqelQueryAdapter::GetParamsInfo(TStrings* Lines) {
    // Queries pass no bind mode, so their parameter report has no ParamBindMode line.
    AddParamsInfo(Lines, FQuery->Params(), nullptr);
}

// ---- stored procedure adapter ----------------------------------------------------------------------

QEL_IMPLEMENT_ADAPTER_CLASS(TqelStoredProcAdapter)

TqelStoredProcAdapter::TqelStoredProcAdapter(TDataSet* dataset)
    : TqelDBDatasetAdapter(dataset), FStoredProc(CheckedCast<TStoredProc>(dataset, "a stored procedure")) {}

bool TqelStoredProcAdapter::HasParams() {
    return true;
}
TParams* TqelStoredProcAdapter::GetParams() {
    return FStoredProc->Params();
}
void TqelStoredProcAdapter::SetParams(TParams* Value) {
    FStoredProc->SetParams(Value);
}
int TqelStoredProcAdapter::GetParamCount() {
    return FStoredProc->ParamCount();
}

void TqelStoredProcAdapter::GetDatasetInfo(TStrings* Lines) {
    // The inherited report first, then the stored procedure section at depth 2.
    TqelDBDatasetAdapter::GetDatasetInfo(Lines);
    TStoredProc* sp = FStoredProc;
    AddInfoLine(Lines, "Stored Procedure Properties:", 1);
    AddInfoLine(Lines);
    AddInfoLine(Lines, "StoredProcName = " + sp->GetStoredProcName(), 2);
    AddInfoLine(Lines, "DescriptionsAvailable = " + Bool(sp->DescriptionsAvailable()), 2);
    AddInfoLine(Lines, "Overload = " + std::to_string(sp->GetOverload()), 2);
    AddInfoLine(Lines, std::string("ParamBindMode = ") + BindModeLabel(sp->GetParamBindMode()), 2);
    AddInfoLine(Lines, "ParamCount = " + std::to_string(sp->ParamCount()), 2);
    AddInfoLine(Lines, "Prepared = " + Bool(sp->Prepared()), 2);
}

void TqelStoredProcAdapter::GetParamsInfo(TStrings* Lines) {
    // The mode is copied into a local so AddParamsInfo can take its address; the pointer is used
    // only during that call.
    TParamBindMode mode = FStoredProc->GetParamBindMode();
    AddParamsInfo(Lines, FStoredProc->Params(), &mode);
}

// A null Params is reported as a count of zero with no entries. BindMode adds its line only when
// given, and each parameter's block is preceded by an empty line.
void AddParamsInfo(TStrings* Lines, TParams* Params, const TParamBindMode* BindMode) {
    AddInfoLine(Lines, "Params:", 0);
    AddInfoLine(Lines);
    int count = Params ? Params->Count() : 0;
    AddInfoLine(Lines, "ParamCount = " + std::to_string(count), 1);
    if (BindMode) AddInfoLine(Lines, std::string("ParamBindMode = ") + BindModeLabel(*BindMode), 1);
    for (int i = 0; i < count; ++i) {
        TParam* p = Params->Items(i);
        AddInfoLine(Lines);
        AddInfoLine(Lines, "Name = " + p->GetName(), 2);
        AddInfoLine(Lines, "DataType = " + FieldTypeLabel(p->GetDataType()), 2);
        AddInfoLine(Lines, "Bound = " + Bool(p->GetBound()), 2);
        AddInfoLine(Lines, "IsNull = " + Bool(p->IsNull()), 2);
        AddInfoLine(Lines, std::string("ParamType = ") + ParamTypeLabel(p->GetParamType()), 2);
        AddInfoLine(Lines, "Text = " + p->GetText(), 2);
    }
    AddInfoLine(Lines);
}

// ---- registration ----------------------------------------------------------------------------------

namespace {

// Registers the four classes at program start (the table adapter ends up first) and unregisters
// them at program end, before the registry itself is freed.
struct TBDEAdapterRegistration {
    TBDEAdapterRegistration() {
        TqelDSAdapterFactory& f = GetDSAdapterFactory();
        f.RegisterAdapter(TqelDBDatasetAdapter::AdapterClass());
        f.RegisterAdapter(TqelStoredProcAdapter::AdapterClass());
        f.RegisterAdapter(TqelQueryAdapter::AdapterClass());
        f.RegisterAdapter(TqelTableAdapter::AdapterClass());
    }
    // Unregisters in the reverse of the registration order.
    ~TBDEAdapterRegistration() {
        TqelDSAdapterFactory& f = GetDSAdapterFactory();
        f.UnregisterAdapter(TqelTableAdapter::AdapterClass());
        f.UnregisterAdapter(TqelQueryAdapter::AdapterClass());
        f.UnregisterAdapter(TqelStoredProcAdapter::AdapterClass());
        f.UnregisterAdapter(TqelDBDatasetAdapter::AdapterClass());
    }
};
// A file-scope object whose constructor and destructor do the registration, so no code has to call
// them.
const TBDEAdapterRegistration registration;

} // namespace

QEL_IMPLEMENT_CLASS(TqelBDEAdapterReg)

} // namespace qel
