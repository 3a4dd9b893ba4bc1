/*
 * Manages one named connection inside a session and the datasets that use it. The name, alias,
 * driver, session and read-only setters refuse to run while connected. Registration with a session
 * happens only while DatabaseName is non-empty. SetConnected either builds a PostgreSQL connection
 * from the alias and Params, or resolves a SQLite file and tunes its memory-mapping and cache.
 * Datasets add and remove themselves; commit, rollback and Execute reset or notify them. FTableUse
 * counts shared and exclusive holders of each table by lower-cased name.
 */
#include "platform/engine/database.h"

#include <algorithm>

#include "platform/core/format.h"
#include "platform/core/strutils.h"
#include "platform/engine/dbdataset.h"
#include "platform/engine/pg_driver.h"
#include "platform/engine/sqlite_driver.h"

namespace qel {

using namespace engine;

namespace {

// Connection settings read from the database's Params: "MMAP SIZE" (bytes of the file read through
// memory-mapped I/O, 0 turns it off) and "CACHE SIZE" (kibibytes of page cache). The defaults suit tables
// of a million rows and more: pages are mapped instead of copied, and a scan back and forth over a large
// table stays in memory.
constexpr int64_t kDefaultMmapBytes = int64_t(256) << 20;
// 64 * 1024 KiB is 64 MiB of page cache; the mmap default above, 256 << 20, is 268435456 bytes
// (256 MiB).
constexpr int64_t kDefaultCacheKiB = 64 * 1024;

// Reads a "name=value" line from Params. A missing entry or a value that is blank after trimming
// gives def. Text that is not an int64, or falls outside [min, max], is reported as a database
// error naming owner. For example "MMAP SIZE= 0 " yields 0 (mapping off), while "CACHE SIZE=0"
// fails because its min is 1.
int64_t SizeParam(const TStrings& params, const std::string& name, int64_t def, int64_t min, int64_t max,
                  const std::string& owner) {
    const int i = params.IndexOfName(name);
    if (i < 0) return def;
    const std::string text = Trim(params.ValueFromIndex(i));
    if (text.empty()) return def;
    int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < min || v > max)
        DatabaseError("Invalid value '" + text + "' for parameter " + name, owner);
    return v;
}

} // namespace

TDatabase::TDatabase(TComponent* owner) : TComponent(owner), FParams(std::make_unique<TStringList>()) {}

// Exceptions from Close are swallowed so the destructor still reaches the session unregistration
// below.
TDatabase::~TDatabase() {
    Destroying();
    try {
        Close();
    } catch (...) {
    }
    if (FSession) FSession->UnregisterDatabase(this);
}

// A registered database answers with its own session; otherwise the session named FSessionName is
// looked up through Sessions().
TSession* TDatabase::Session() const {
    if (FSession) return FSession;
    return Sessions().OpenSession(FSessionName);
}

// Setting the same name is a no-op. A non-empty name already held by another database in the
// session is rejected before anything changes. A non-empty name registers with the session, while
// an empty one unregisters.
void TDatabase::SetDatabaseName(const std::string& v) {
    if (v == FDatabaseName) return;
    if (GetConnected()) DatabaseError("Cannot perform this operation on a connected database", GetName());
    TSession* s = Session();
    if (!v.empty()) {
        TDatabase* other = s->FindDatabase(v);
        if (other && other != this) DatabaseError("Duplicate database name '" + v + "'", GetName());
    }
    FDatabaseName = v;
    if (!v.empty()) {
        s->RegisterDatabase(this);
        FSession = s;
    } else if (FSession) {
        FSession->UnregisterDatabase(this);
        FSession = nullptr;
    }
}

// Alias and driver exclude each other: a non-empty alias clears DriverName, but setting an empty
// alias leaves the driver as it is.
void TDatabase::SetAliasName(const std::string& v) {
    if (GetConnected()) DatabaseError("Cannot perform this operation on a connected database", GetName());
    FAliasName = v;
    if (!v.empty()) FDriverName.clear();
}

void TDatabase::SetDriverName(const std::string& v) {
    if (GetConnected()) DatabaseError("Cannot perform this operation on a connected database", GetName());
    FDriverName = v;
    if (!v.empty()) FAliasName.clear();
}

// Not guarded by the connected check; Params are only read in SetConnected, so changes take effect
// at the next connect.
void TDatabase::SetParams(TStrings* v) {
    FParams->Assign(v);
}

// Leaves the old session first; joins the new one only when a DatabaseName is set, since unnamed
// databases stay unregistered.
void TDatabase::SetSessionName(const std::string& v) {
    if (v == FSessionName) return;
    if (GetConnected()) DatabaseError("Cannot perform this operation on a connected database", GetName());
    if (FSession) FSession->UnregisterDatabase(this);
    FSessionName = v;
    FSession = nullptr;
    if (!FDatabaseName.empty()) {
        FSession = Session();
        FSession->RegisterDatabase(this);
    }
}

void TDatabase::SetReadOnly(bool v) {
    if (GetConnected()) DatabaseError("Cannot perform this operation on a connected database", GetName());
    FReadOnly = v;
}

// A Connected value streamed in while loading is held in FStreamedConnected and applied here,
// after the other properties have been read.
void TDatabase::Loaded() {
    TComponent::Loaded();
    if (FStreamedConnected) {
        FStreamedConnected = false;
        SetConnected(true);
    }
}

void TDatabase::SetConnected(bool v) {
    if (IsLoading()) {
        FStreamedConnected = v;
        return;
    }
    if (v == GetConnected()) return;
    if (v) {
        if (BeforeConnect) BeforeConnect(this);
        TSession* s = Session();
        // The driver: the alias's, else DriverName, else the alias the database name stands for.
        std::string driver = FDriverName;
        std::string aliasPath;
        // Example: AliasName "A" gives alias "A"; no alias with DriverName "X" gives an empty
        // alias and driver "X"; with neither, DatabaseName is tried as an alias.
        const std::string alias =
            !FAliasName.empty() ? FAliasName : (FDriverName.empty() ? FDatabaseName : "");
        // An explicit AliasName must exist, but a DatabaseName that is not an alias is allowed and
        // is later resolved as a file.
        if (!FAliasName.empty() && !s->IsAlias(FAliasName))
            EngineError("Unknown database alias: " + FAliasName, ecNotFound);
        if (!alias.empty() && s->IsAlias(alias)) {
            driver = s->GetAliasDriverName(alias);
            aliasPath = s->AliasPath(alias);
        }
        // The PostgreSQL branch takes the alias path as CONNECTION STRING, then each Params line
        // with a trimmed, upper-cased name. PATH is renamed to CONNECTION STRING, lines without
        // '=' are skipped and values are passed untrimmed. MMAP SIZE and CACHE SIZE are not
        // applied here.
        if (CanonicalDriverName(driver) == "POSTGRESQL") {
            TDriverParams params;
            if (!aliasPath.empty()) params.emplace_back("CONNECTION STRING", aliasPath);
            for (int i = 0; i < FParams->Count(); ++i) {
                const std::string line = FParams->Get(i);
                const auto eq = line.find('=');
                if (eq == std::string::npos) continue;
                std::string name = UpperCase(Trim(line.substr(0, eq)));
                if (name == "PATH") name = "CONNECTION STRING";
                params.emplace_back(name, line.substr(eq + 1));
            }
            // With no settings at all, DatabaseName is passed as DATABASE NAME unless it was just
            // used as the alias.
            if (params.empty() && !FDatabaseName.empty() && FDatabaseName != alias)
                params.emplace_back("DATABASE NAME", FDatabaseName);
            FConnection = std::make_unique<TPgConnection>(params, FReadOnly);
            FFileName = FConnection->Target();
            if (AfterConnect) AfterConnect(this);
            return;
        }
        std::string file;
        if (!FAliasName.empty()) {
            file = s->ResolveDatabaseFile(FAliasName);
        } else {
            bool hasPath = false;
            for (int i = 0; i < FParams->Count(); ++i) {
                std::string line = FParams->Get(i);
                // This PATH test compares only the first five characters, case-insensitively, so
                // "PATH = x" with a space does not count. The value must also be non-blank.
                if (line.size() >= 5 && SameText(line.substr(0, 5), "PATH=") && !Trim(line.substr(5)).empty())
                    hasPath = true;
            }
            if (hasPath)
                file = s->ResolveDatabaseFile("", FDriverName, FParams.get());
            else if (!FDatabaseName.empty())
                file = s->ResolveDatabaseFile(FDatabaseName);
            else
                DatabaseError("Database name missing", GetName());
        }
        // Error messages name the component, falling back to DatabaseName when the component has
        // no name.
        const std::string owner = GetName().empty() ? FDatabaseName : GetName();
        // Both sizes are validated before the connection is created, so a bad value fails before
        // the file is opened; mmap allows 0 to 2^40 bytes, cache 1 to 2^30 KiB.
        const int64_t mmapBytes =
            SizeParam(*FParams, "MMAP SIZE", kDefaultMmapBytes, 0, int64_t(1) << 40, owner);
        const int64_t cacheKiB =
            SizeParam(*FParams, "CACHE SIZE", kDefaultCacheKiB, 1, int64_t(1) << 30, owner);
        auto conn = std::make_unique<TSqliteConnection>(file, true, FReadOnly);
        conn->Tune(mmapBytes, cacheKiB);
        FConnection = std::move(conn);
        FFileName = file;
        if (AfterConnect) AfterConnect(this);
    } else {
        // Datasets are closed before the connection goes. An open transaction is rolled back with
        // its errors ignored, and the table-use counts are cleared.
        if (BeforeDisconnect) BeforeDisconnect(this);
        CloseDataSets();
        if (FConnection && FConnection->InTransaction()) {
            try {
                FConnection->Rollback();
            } catch (...) {
            }
        }
        FConnection.reset();
        FTableUse.clear();
        if (AfterDisconnect) AfterDisconnect(this);
    }
}

// Every operation that needs the engine passes through here, so it fails with one error while
// disconnected.
TSqlConnection& TDatabase::Connection() const {
    if (!FConnection)
        DatabaseError("Database is not connected", GetName().empty() ? FDatabaseName : GetName());
    return *FConnection;
}

// Only one transaction at a time. TransIsolation is cast through its integer value, so it relies
// on the two enums sharing ordinals.
void TDatabase::StartTransaction() {
    TSqlConnection& c = Connection();
    if (c.InTransaction()) EngineError("A transaction is already active", ecSql);
    c.StartTransaction(static_cast<TIsolation>(static_cast<int>(FTransIsolation)));
}

// Each dataset's cursor statements are reset before the connection commits.
void TDatabase::Commit() {
    TSqlConnection& c = Connection();
    if (!c.InTransaction()) EngineError("No transaction is active", ecNoTransaction);
    for (TDBDataSet* ds : FDataSets) ds->ResetCursorStatements();
    c.Commit();
}

// Cursor statements are reset as in Commit; after the rollback the datasets are resynced so they
// drop the undone changes.
void TDatabase::Rollback() {
    TSqlConnection& c = Connection();
    if (!c.InTransaction()) EngineError("No transaction is active", ecNoTransaction);
    for (TDBDataSet* ds : FDataSets) ds->ResetCursorStatements();
    c.Rollback();
    // Every open dataset of this database shows the data as it is again.
    ResyncDataSets();
}

// Works on a copy of the list, so datasets that add or remove themselves during the calls cannot
// invalidate the loop. Only active, browsing, bidirectional datasets are refreshed, which leaves
// records being edited or inserted untouched.
void TDatabase::ResyncDataSets() {
    for (TDBDataSet* ds : std::vector<TDBDataSet*>(FDataSets)) {
        ds->DataChangedBy(nullptr);
        if (ds->GetActive() && ds->State() == dsBrowse && !ds->IsUniDirectional()) {
            try {
                ds->Refresh();
            } catch (const EDatabaseError&) {
                // A dataset that cannot be refreshed keeps its records until it is used again.
            }
        }
    }
}

// True only while connected through a driver other than "STANDARD".
bool TDatabase::IsSQLBased() const {
    return FConnection && std::string(FConnection->DriverName()) != "STANDARD";
}

std::string TDatabase::ActiveDriver() const {
    return FConnection ? FConnection->DriverName() : "";
}

bool TDatabase::InTransaction() const {
    return FConnection && FConnection->InTransaction();
}

void TDatabase::FlushBuffers() {
    if (FConnection) FConnection->FlushBuffers();
}

TDBDataSet* TDatabase::DataSets(int index) const {
    if (index < 0 || index >= DataSetCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FDataSets[static_cast<size_t>(index)];
}

// Iterates a copy because closing a dataset may remove it from FDataSets.
void TDatabase::CloseDataSets() {
    for (TDBDataSet* ds : std::vector<TDBDataSet*>(FDataSets)) ds->Close();
}

// Adding a dataset twice keeps a single entry.
void TDatabase::AddDataSet(TDBDataSet* ds) {
    if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end()) FDataSets.push_back(ds);
}

void TDatabase::RemoveDataSet(TDBDataSet* ds) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), ds), FDataSets.end());
}

std::vector<std::string> TDatabase::TableNames(bool systemTables) const {
    return Connection().TableNames(systemTables);
}

// Trims the name, drops any path up to the last slash or backslash, and strips one .db, .dbf or
// .dat suffix case-insensitively. It then returns the table's own spelling, or an empty string.
// Example: "C:\data\Orders.DB" becomes "Orders" and matches a table "orders". A bare ".db" is not
// stripped, because the name must be longer than the suffix.
std::string TDatabase::ResolveTableName(const std::string& name) const {
    std::string n = Trim(name);
    if (auto slash = n.find_last_of("/\\"); slash != std::string::npos) n = n.substr(slash + 1);
    std::string lower = LowerCase(n);
    for (const char* ext : {".db", ".dbf", ".dat"}) {
        std::string e = ext;
        if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) {
            n = n.substr(0, n.size() - e.size());
            break;
        }
    }
    if (n.empty()) return {};
    for (const std::string& t : TableNames(false))
        if (SameText(t, n)) return t;
    return {};
}

// Without params, a local TParams collects the names found in the SQL. Names are bound 1-based in
// the order they appear. After execution every dataset of the database is told its data changed.
void TDatabase::Execute(const std::string& sql, TParams* params) {
    TSqlConnection& c = Connection();
    std::vector<std::string> order;
    TParams local;
    TParams* p = params ? params : &local;
    std::string text = p->ParseSQL(sql, params == nullptr, &order);
    TSqlStatement st(c, text);
    for (size_t i = 0; i < order.size(); ++i) {
        TParam* prm = p->FindParam(order[i]);
        if (!prm) DatabaseError("Parameter '" + order[i] + "' not found");
        Variant v = prm->GetValue();
        int idx = static_cast<int>(i + 1);
        // Empty and Null bind as NULL, Boolean as an integer, Currency as a float, bytes as a
        // blob, and any other type as text.
        switch (v.Type()) {
        case TVarType::Empty:
        case TVarType::Null: st.BindNull(idx); break;
        case TVarType::Boolean:
        case TVarType::Integer: st.BindInt(idx, v.AsInteger()); break;
        case TVarType::Float:
        case TVarType::Currency: st.BindFloat(idx, v.AsFloat()); break;
        case TVarType::Bytes: st.BindBlob(idx, v.Bytes()); break;
        default: st.BindText(idx, v.AsString()); break;
        }
    }
    st.Execute();
    for (TDBDataSet* ds : FDataSets) ds->DataChangedBy(nullptr);
}

// use.first counts holders and use.second marks an exclusive one. Example: two shared acquisitions
// give a count of 2, and a following exclusive request fails as busy. So does any request while an
// exclusive holder remains.
void TDatabase::AcquireTable(const std::string& table, bool exclusive) {
    auto& use = FTableUse[LowerCase(table)];
    if (use.first > 0 && (exclusive || use.second))
        EngineError("Table is busy: " + table + " is in use" + (use.second ? " exclusively" : ""), ecLocked);
    ++use.first;
    use.second = exclusive;
}

// Releasing an unknown table does nothing. The entry is erased when its count reaches zero, and an
// exclusive release clears the flag for the remaining holders.
void TDatabase::ReleaseTable(const std::string& table, bool exclusive) {
    auto it = FTableUse.find(LowerCase(table));
    if (it == FTableUse.end()) return;
    if (--it->second.first <= 0)
        FTableUse.erase(it);
    else if (exclusive)
        it->second.second = false;
}

// Notifies every other dataset of this database, skipping the one that made the change.
void TDatabase::DataChanged(TDBDataSet* source) {
    for (TDBDataSet* ds : FDataSets)
        if (ds != source) ds->DataChangedBy(source);
}

// Registers the streamed properties; values equal to the listed defaults are treated as defaults
// when the component is written.
QEL_IMPLEMENT_CLASS(TDatabase, [](auto& c) {
    c.Property("AliasName", &TDatabase::GetAliasName, &TDatabase::SetAliasName);
    c.Property("Connected", &TDatabase::GetConnected, &TDatabase::SetConnected).Default(false);
    c.Property("DatabaseName", &TDatabase::GetDatabaseName, &TDatabase::SetDatabaseName);
    c.Property("DriverName", &TDatabase::GetDriverName, &TDatabase::SetDriverName);
    c.Property("Exclusive", &TDatabase::GetExclusive, &TDatabase::SetExclusive).Default(false);
    c.Property("KeepConnection", &TDatabase::GetKeepConnection, &TDatabase::SetKeepConnection).Default(true);
    c.Property("LoginPrompt", &TDatabase::GetLoginPrompt, &TDatabase::SetLoginPrompt).Default(true);
    c.Object("Params", &TDatabase::GetParams, &TDatabase::SetParams);
    c.Property("ReadOnly", &TDatabase::GetReadOnly, &TDatabase::SetReadOnly).Default(false);
    c.Property("SessionName", &TDatabase::GetSessionName, &TDatabase::SetSessionName);
    c.Property("TransIsolation", &TDatabase::GetTransIsolation, &TDatabase::SetTransIsolation)
        .Default(tiReadCommitted);
})

} // namespace qel
