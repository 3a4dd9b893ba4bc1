/*
 * Implements the STANDARD driver on SQLite: it opens database files, prepares single statements,
 * runs transactions and savepoints, and reads the catalogue of tables, columns and indexes. Each
 * TSqliteConnection owns one sqlite3 handle, registers the QELNOCASE collation on it when opened,
 * and hands out TSqliteStatement objects that wrap prepared statements on that handle. SQLite
 * failures become EngineError calls carrying an engine code such as ecSql, ecLocked, ecReadOnly or
 * ecNotFound. SchemaStamp combines the file's schema_version with a generation that rollbacks and
 * failed schema queries advance through SchemaChanged, so callers can tell when cached table
 * layouts must be read again.
 */
#include "platform/engine/sqlite_driver.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "platform/core/strutils.h"

namespace qel::engine {

// ---- collation -----------------------------------------------------------------------------------

namespace {
// Folds upper case to lower case for ASCII, the 0xC0–0xDE block, Latin Extended-A, Greek and
// Cyrillic capitals; every other code point is returned unchanged. In 0x100–0x17F, capitals are
// even and map to c+1 (0x100 → 0x101), except in 0x139–0x148 and 0x179–0x17E, where they are odd
// (0x139 → 0x13A). Cyrillic 0x410 → 0x430 and 0x400 → 0x450.
uint32_t Fold(uint32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}
// Decodes one UTF-8 code point at s[i] and advances i past it. Continuation bytes are not checked,
// and a lead byte whose sequence would run past n is returned alone with i advanced by one.
// Example: C3 89 gives (0x03<<6)|0x09 = 0xC9, and i grows by 2.
uint32_t NextCp(const unsigned char* s, int n, int& i) {
    unsigned char b = s[i];
    if (b < 0x80 || i + 1 >= n) return s[i++];
    if ((b & 0xE0) == 0xC0) {
        uint32_t c = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
        i += 2;
        return c;
    }
    if ((b & 0xF0) == 0xE0 && i + 2 < n) {
        uint32_t c = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
        i += 3;
        return c;
    }
    if ((b & 0xF8) == 0xF0 && i + 3 < n) {
        uint32_t c =
            ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
        i += 4;
        return c;
    }
    return s[i++];
}
// SQLite's collation callback: it folds and compares one code point at a time and returns -1, 0 or
// 1. When one string is a prefix of the other, the shorter one sorts first, so "ab" comes before
// "abc".
int CompareNoCase(void*, int n1, const void* p1, int n2, const void* p2) {
    auto* a = static_cast<const unsigned char*>(p1);
    auto* b = static_cast<const unsigned char*>(p2);
    int i = 0, j = 0;
    while (i < n1 && j < n2) {
        uint32_t x = Fold(NextCp(a, n1, i)), y = Fold(NextCp(b, n2, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < n1) return 1;
    if (j < n2) return -1;
    return 0;
}
} // namespace

// Collations belong to a single sqlite3 handle, so this runs on every connection opened; any SQL
// naming QELNOCASE on a handle without it fails to prepare.
void RegisterCollations(sqlite3* db) {
    sqlite3_create_collation(db, "QELNOCASE", SQLITE_UTF8, nullptr, CompareNoCase);
}

// ---- connection ----------------------------------------------------------------------------------

TSqliteConnection::TSqliteConnection(const std::string& fileName, bool create, bool readOnly)
    : FFileName(fileName) {
    // With neither flag set, a missing file is an error instead of an empty new database; a
    // read-only open never creates one.
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
    // NOMUTEX turns off SQLite's per-connection locking, so one connection must not be used from
    // two threads at once.
    flags |= SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(fileName.c_str(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even on failure; its message is read before the
        // handle is closed, and only a null handle means memory ran out.
        std::string msg = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        if (FDb) sqlite3_close_v2(FDb);
        FDb = nullptr;
        EngineError("Cannot open database file '" + fileName + "': " + msg, ecNotFound);
    }
    // Extended codes are enabled here, which is why Step masks rc with 0xFF to recover the primary
    // code.
    sqlite3_extended_result_codes(FDb, 1);
    // Waits up to 2000 ms for another connection's lock before a step fails with BUSY, which Step
    // reports as ecLocked.
    sqlite3_busy_timeout(FDb, 2000);
    RegisterCollations(FDb);
    // Committed changes survive a crash: the journal is synced before and after every commit.
    if (!readOnly) {
        // A throwing constructor runs no destructor, so the handle is closed here before the error
        // goes on.
        try {
            Exec("PRAGMA synchronous=FULL");
        } catch (...) {
            sqlite3_close_v2(FDb);
            FDb = nullptr;
            throw;
        }
    }
}

TSqliteConnection::~TSqliteConnection() {
    // The cached schema statement is finalized before the handle is closed, so sqlite3_close_v2
    // does not have to keep the connection alive for it.
    if (FSchemaStmt) sqlite3_finalize(FSchemaStmt);
    if (FDb) sqlite3_close_v2(FDb);
}

// Returns generation * 2^32 + schema_version, e.g. generation 3 and version 17 give 12884901905.
// When the version cannot be prepared or read, it calls SchemaChanged and returns the negated
// generation instead.
int64_t TSqliteConnection::SchemaStamp() {
    if (!FSchemaStmt &&
        sqlite3_prepare_v2(FDb, "PRAGMA schema_version", -1, &FSchemaStmt, nullptr) != SQLITE_OK) {
        FSchemaStmt = nullptr;
        SchemaChanged(); // cannot tell: whatever was kept is read again
        return -FSchemaGen;
    }
    int64_t version = -1;
    if (sqlite3_step(FSchemaStmt) == SQLITE_ROW) version = sqlite3_column_int64(FSchemaStmt, 0);
    sqlite3_reset(FSchemaStmt);
    if (version < 0) {
        SchemaChanged();
        return -FSchemaGen;
    }
    return FSchemaGen * (int64_t{1} << 32) + (version & 0xffffffff);
}

void TSqliteConnection::Fail(const std::string& what) const {
    EngineError(what + ": " + sqlite3_errmsg(FDb), ecSql);
}

void TSqliteConnection::Exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // sqlite3_exec's message must be freed with sqlite3_free; when it gives none, the text for
        // the result code is used.
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        EngineError(msg, ecSql);
    }
}

// A negative mmap size is clamped to 0 (plain reads). A negative cache_size means KiB in SQLite,
// so cacheKiB 0 becomes "cache_size=-1", a 1 KiB cache.
void TSqliteConnection::Tune(int64_t mmapBytes, int64_t cacheKiB) {
    Exec("PRAGMA mmap_size=" + std::to_string(mmapBytes < 0 ? 0 : mmapBytes));
    Exec("PRAGMA cache_size=" + std::to_string(-(cacheKiB < 1 ? 1 : cacheKiB)));
}

bool TSqliteConnection::InTransaction() const {
    // Autocommit is off only while a BEGIN or SAVEPOINT is open; with no handle, this is false.
    return FDb && sqlite3_get_autocommit(FDb) == 0;
}
int64_t TSqliteConnection::Changes() const {
    return sqlite3_changes64(FDb);
}
int64_t TSqliteConnection::TotalChanges() const {
    return sqlite3_total_changes64(FDb);
}
int64_t TSqliteConnection::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(FDb);
}

// ---- statements ----------------------------------------------------------------------------------

namespace {

class TSqliteStatement : public TDriverStatement {
public:
    TSqliteStatement(sqlite3* db, const std::string& sql) {
        const char* tail = nullptr;
        // The PERSISTENT flag hints that the statement will be kept and reused; tail points just
        // past the first statement.
        int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &FStmt, &tail);
        if (rc != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db);
            if (FStmt) sqlite3_finalize(FStmt);
            FStmt = nullptr;
            EngineError(msg, ecSql);
        }
        // SQL holding only whitespace or comments prepares to a null statement with SQLITE_OK.
        if (!FStmt) EngineError("Empty SQL statement", ecSql);
        // Only whitespace and semicolons may follow the statement: "SELECT 1; " passes, but
        // "SELECT 1; SELECT 2" and "SELECT 1; -- x" are rejected.
        while (tail && *tail &&
               (*tail == ' ' || *tail == '\n' || *tail == '\r' || *tail == '\t' || *tail == ';'))
            ++tail;
        if (tail && *tail) {
            sqlite3_finalize(FStmt);
            FStmt = nullptr;
            EngineError("Only one SQL statement can be run at a time", ecSql);
        }
    }
    ~TSqliteStatement() override {
        if (FStmt) sqlite3_finalize(FStmt);
    }
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Clearing the bindings after the reset means the next run starts with every parameter NULL,
    // not the previous values.
    void Reset() override {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
    void BindNull(int i) override { sqlite3_bind_null(FStmt, i); }
    void BindInt(int i, int64_t v) override { sqlite3_bind_int64(FStmt, i, v); }
    void BindFloat(int i, double v) override { sqlite3_bind_double(FStmt, i, v); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after the call.
    // Parameter indexes start at 1.
    void BindText(int i, std::string_view v) override {
        sqlite3_bind_text64(FStmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void BindBlob(int i, std::string_view v) override {
        sqlite3_bind_blob64(FStmt, i, v.data(), v.size(), SQLITE_TRANSIENT);
    }
    int ParamCount() const override { return sqlite3_bind_parameter_count(FStmt); }

    bool Step() override {
        int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // The message is read before the reset, so the reason for the failure is kept. Masking
        // maps extended codes to primary ones, e.g. SQLITE_BUSY_SNAPSHOT (517) to SQLITE_BUSY (5),
        // which is reported as ecLocked.
        std::string msg = sqlite3_errmsg(sqlite3_db_handle(FStmt));
        sqlite3_reset(FStmt);
        int code = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED ? ecLocked
                   : (rc & 0xFF) == SQLITE_READONLY                           ? ecReadOnly
                                                                              : ecSql;
        EngineError(msg, code);
    }

    int ColumnCount() const override { return sqlite3_column_count(FStmt); }
    int ColumnType(int c) const override { return sqlite3_column_type(FStmt, c); }
    int64_t ColumnInt(int c) const override { return sqlite3_column_int64(FStmt, c); }
    double ColumnFloat(int c) const override { return sqlite3_column_double(FStmt, c); }
    // The view points into SQLite's memory and stays valid only until the next Step, Reset or type
    // conversion of that column. A NULL value gives an empty view. Columns start at 0.
    std::string_view ColumnText(int c) const override {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, c));
        int n = sqlite3_column_bytes(FStmt, c);
        return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
    }
    std::string_view ColumnBlob(int c) const override {
        auto* p = static_cast<const char*>(sqlite3_column_blob(FStmt, c));
        int n = sqlite3_column_bytes(FStmt, c);
        return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
    }
    std::string ColumnName(int c) const override { return Str(sqlite3_column_name(FStmt, c)); }
    std::string ColumnDeclType(int c) const override { return Str(sqlite3_column_decltype(FStmt, c)); }
    std::string ColumnTableName(int c) const override { return Str(sqlite3_column_table_name(FStmt, c)); }
    std::string ColumnOriginName(int c) const override { return Str(sqlite3_column_origin_name(FStmt, c)); }
    bool ReadOnly() const override { return sqlite3_stmt_readonly(FStmt) != 0; }
    void* NativeHandle() const override { return FStmt; }

private:
    static std::string Str(const char* p) { return p ? p : ""; }
    sqlite3_stmt* FStmt = nullptr;
};

} // namespace

std::unique_ptr<TDriverStatement> TSqliteConnection::Prepare(const std::string& sql) {
    return std::make_unique<TSqliteStatement>(FDb, sql);
}

// ---- transactions --------------------------------------------------------------------------------

void TSqliteConnection::StartTransaction(TIsolation) {
    // The isolation level is ignored, and nesting is refused; nested work goes through
    // Atomically's savepoints.
    if (InTransaction()) EngineError("A transaction is already active", ecSql);
    // The file is locked for writing from the start, so that a commit cannot fail on a busy file
    // after the work is done; readers of other connections see only committed data.
    Exec("BEGIN IMMEDIATE");
}

void TSqliteConnection::Commit() {
    Exec("COMMIT");
}

void TSqliteConnection::Rollback() {
    // SchemaChanged runs before the ROLLBACK, so even if the statement fails, cached schema is
    // treated as stale.
    SchemaChanged();
    Exec("ROLLBACK");
}

// Outside a transaction, fn runs inside the savepoint qel_atomic and is undone as a whole if it
// throws. Inside an open transaction, it runs with no savepoint, so partial changes stay in the
// outer transaction for its owner to commit or roll back.
void TSqliteConnection::Atomically(const std::function<void()>& fn) {
    const bool own = !InTransaction();
    if (own) Exec("SAVEPOINT qel_atomic");
    try {
        fn();
    } catch (...) {
        if (own) {
            SchemaChanged();
            try {
                // ROLLBACK TO leaves the savepoint open, and RELEASE ends it. Errors here are
                // swallowed, so the exception from fn is the one rethrown.
                Exec("ROLLBACK TO qel_atomic");
                Exec("RELEASE qel_atomic");
            } catch (...) {
            }
        }
        throw;
    }
    if (own) Exec("RELEASE qel_atomic");
}

void TSqliteConnection::FlushBuffers() {
    if (!InTransaction()) return;
    // Writes dirty pages to the journal so memory is freed; the transaction stays open.
    Exec("PRAGMA shrink_memory");
}

// ---- catalogue -----------------------------------------------------------------------------------

std::vector<std::string> TSqliteConnection::TableNames(bool systemTables) {
    // Rows are listed in the rowid order of sqlite_master; names starting with "sqlite_" count as
    // system tables.
    TSqlStatement st(*this, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid");
    std::vector<std::string> out;
    while (st.Step()) {
        std::string n(st.ColumnText(0));
        if (!systemTables && n.rfind("sqlite_", 0) == 0) continue;
        out.push_back(n);
    }
    return out;
}

std::vector<TColumnDesc> TSqliteConnection::Columns(const std::string& table) {
    std::vector<TColumnDesc> cols;
    // table_xinfo also lists hidden and generated columns and flags them. Pk is the column's
    // 1-based position in the primary key, or 0.
    TSqlStatement st(*this, "SELECT name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo(?)");
    st.BindText(1, table);
    std::string createSql;
    {
        TSqlStatement s2(*this, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?");
        s2.BindText(1, table);
        if (s2.Step()) createSql = UpperCase(s2.ColumnText(0));
    }
    // This is a plain text search of the whole CREATE statement; with no such table, createSql
    // stays empty and no column is marked.
    const bool autoInc = createSql.find("AUTOINCREMENT") != std::string::npos;
    int pkCount = 0;
    while (st.Step()) {
        TColumnDesc c;
        c.Name = std::string(st.ColumnText(0));
        c.Decl = std::string(st.ColumnText(1));
        c.NotNull = st.ColumnInt(2) != 0;
        c.Pk = static_cast<int>(st.ColumnInt(3));
        c.Hidden = st.ColumnInt(4) != 0;
        if (c.Pk) ++pkCount;
        c.AutoInc = autoInc && c.Pk && UpperCase(Trim(c.Decl)) == "INTEGER";
        cols.push_back(c);
    }
    // Only a single-column integer key is the row id that AUTOINCREMENT counts up.
    if (pkCount > 1)
        for (auto& c : cols) c.AutoInc = false;
    return cols;
}

namespace {
// Accepts only non-empty names made of ASCII letters, digits and underscores; anything else leaves
// the index column with no collation.
bool ValidCollation(const std::string& c) {
    if (c.empty()) return false;
    for (char ch : c)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_'))
            return false;
    return true;
}
bool IsCaseInsensitiveCollation(const std::string& c) {
    return SameText(c, "NOCASE") || SameText(c, "QELNOCASE");
}
} // namespace

std::vector<TIndexDesc> TSqliteConnection::Indexes(const std::string& table,
                                                   const std::vector<TColumnDesc>& cols) {
    std::vector<TIndexDesc> out;
    // The primary key first (unnamed).
    std::vector<std::pair<int, std::string>> pk;
    for (auto& c : cols)
        if (c.Pk) pk.emplace_back(c.Pk, c.Name);
    std::sort(pk.begin(), pk.end());
    // An origin of "pk" marks the index SQLite made for a PRIMARY KEY; a table whose key is a
    // rowid alias has none.
    std::map<std::string, std::pair<bool, std::string>> listInfo; // name -> (unique, origin)
    {
        TSqlStatement st(*this, "SELECT name, \"unique\", origin FROM pragma_index_list(?)");
        st.BindText(1, table);
        while (st.Step())
            listInfo[std::string(st.ColumnText(0))] = {st.ColumnInt(1) != 0, std::string(st.ColumnText(2))};
    }
    auto readCols = [&](const std::string& idx, TIndexDesc& info) {
        TSqlStatement st(*this,
                         "SELECT cid, name, \"desc\", coll, key FROM pragma_index_xinfo(?) ORDER BY seqno");
        st.BindText(1, idx);
        while (st.Step()) {
            // Rows with key 0 are the trailing columns SQLite adds to an index, not part of the
            // key. cid -2 marks an expression, which has no column name.
            if (st.ColumnInt(4) == 0) continue;
            if (st.ColumnInt(0) == -2) {
                info.Expression = true;
                continue;
            }
            TIndexColumnDesc oc;
            oc.Name = std::string(st.ColumnText(1));
            oc.Desc = st.ColumnInt(2) != 0;
            std::string coll(st.ColumnText(3));
            if (ValidCollation(coll) && !SameText(coll, "BINARY")) oc.Collate = coll;
            oc.CaseInsensitive = IsCaseInsensitiveCollation(oc.Collate);
            info.Cols.push_back(oc);
        }
    };
    bool pkFromIndex = false;
    for (auto& [name, li] : listInfo)
        if (li.second == "pk") {
            TIndexDesc info;
            info.Primary = info.Unique = true;
            readCols(name, info);
            out.insert(out.begin(), info);
            pkFromIndex = true;
        }
    // With no pk index, the key is built from the columns' Pk positions in order; these columns
    // carry no direction or collation.
    if (!pkFromIndex && !pk.empty()) {
        TIndexDesc info;
        info.Primary = info.Unique = true;
        for (auto& p : pk) {
            TIndexColumnDesc oc;
            oc.Name = p.second;
            info.Cols.push_back(oc);
        }
        out.insert(out.begin(), info);
    }
    TSqlStatement st(*this,
                     "SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=? ORDER BY rowid");
    st.BindText(1, table);
    std::vector<std::pair<std::string, std::string>> names;
    while (st.Step()) names.emplace_back(std::string(st.ColumnText(0)), std::string(st.ColumnText(1)));
    for (auto& [name, sql] : names) {
        auto li = listInfo.find(name);
        // The primary key is already first in the list. Indexes made for UNIQUE constraints still
        // pass, with an empty sql text.
        if (li != listInfo.end() && li->second.second == "pk") continue;
        TIndexDesc info;
        info.Name = name;
        info.Unique = li != listInfo.end() && li->second.first;
        readCols(name, info);
        if (info.Expression) {
            // The text between the first '(' and the last ')' is kept: "CREATE INDEX i ON
            // t(lower(a))" gives "lower(a)". Any plain columns the index also has are dropped.
            auto open = sql.find('(');
            auto close = sql.rfind(')');
            if (open != std::string::npos && close != std::string::npos && close > open)
                info.ExprText = sql.substr(open + 1, close - open - 1);
            info.Cols.clear();
        }
        out.push_back(info);
    }
    return out;
}

// ---- dialect -------------------------------------------------------------------------------------

std::string TSqliteConnection::OrderExpr(const std::string& quotedColumn, const std::string& collate,
                                         bool) const {
    // The caseInsensitive flag is not used here; only an explicit collate changes the order.
    return collate.empty() ? quotedColumn : quotedColumn + " COLLATE " + collate;
}

std::string TSqliteConnection::TextMatch(const std::string& c, bool caseInsensitive, bool partial,
                                         int& binds) const {
    const char* coll = caseInsensitive ? " COLLATE QELNOCASE" : " COLLATE BINARY";
    if (partial) {
        binds = 2;
        // The caller binds the search text to both placeholders. With "ab", the first 2 characters
        // of the column are compared to "ab" under the chosen collation.
        return "substr(" + c + ", 1, length(?)) = ?" + coll;
    }
    binds = 1;
    return c + " = ?" + coll;
}

} // namespace qel::engine
