/*
 * Wraps the SQLite C interface for the engine. TSqlConnection opens a file, sets extended error
 * codes, a busy wait and full syncing, and registers the case-folding collation; TSqlStatement
 * prepares exactly one statement, binds 1-based parameters and reads columns of the current row.
 * Every failure becomes EDBEngineError through EngineError, and Step maps busy, locked and
 * read-only results to the engine's own codes. The free functions turn declared column types into
 * field types and convert field values to and from their stored SQLite form. For example,
 * ToStorage writes a date as text and FromStorage reads it back as a float.
 */
#include "platform/engine/sqlite_util.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

#include "platform/core/strutils.h"
#include "platform/data/variant.h"

namespace qel::engine {

// Single throw point for engine errors. It is declared noreturn, so callers such as Step may end
// without a return after calling it.
void EngineError(const std::string& message, int code) {
    throw EDBEngineError(message, code);
}

// Wraps the name in double quotes and doubles each embedded quote, so a quote inside the name
// cannot end the identifier early. For example, a"b becomes "a""b".
std::string QuoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// ---- collation -----------------------------------------------------------------------------------

namespace {
// Maps one code point to the form the collation compares, using fixed arithmetic per range. A–Z,
// and 0xC0–0xDE except 0xD7, add 32. In 0x100–0x17F each pair shares one code point: the even one
// moves up to the odd, except in 0x139–0x148 and 0x179–0x17E, where the odd one moves up.
// 0x391–0x3AB except 0x3A2, and 0x410–0x42F, add 32; 0x400–0x40F add 80. For example, 0x41 gives
// 0x61 and 0x139 gives 0x13A. All other code points compare by their exact value.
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
// Decodes one UTF-8 sequence at s[i] and moves i past it. Continuation bytes are not checked. For
// example, C3 A9 gives ((0x03) << 6) | 0x29 = 0xE9 and i advances by 2. A lead byte whose sequence
// would run past n, or a byte that is no recognised lead, is returned as its own value and
// advances i by one, so decoding never reads beyond n.
uint32_t NextCp(const unsigned char* s, int n, int& i) {
    unsigned char b = s[i];
    // A single byte before the end takes this path as well: with i + 1 >= n no multi-byte sequence
    // can be complete.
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
// Collation callback for SQLite; lengths are in bytes and the texts need not end in NUL. It walks
// both texts code point by code point through NextCp and Fold and returns at the first difference.
// When one folded text is a prefix of the other, the longer sorts after, so "ABC" equals "abc" and
// "ab" sorts before "ABC".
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

// Registers CompareNoCase for UTF-8 text under the name QELNOCASE. A statement naming this
// collation can only be prepared on a connection that has run this, which is why the connection
// constructor calls it on every open.
void RegisterCollations(sqlite3* db) {
    sqlite3_create_collation(db, "QELNOCASE", SQLITE_UTF8, nullptr, CompareNoCase);
}

// ---- connection ----------------------------------------------------------------------------------

TSqlConnection::TSqlConnection(const std::string& fileName, bool create, bool readOnly)
    : FFileName(fileName) {
    // A read-only open never gets the create flag, so a missing file fails even when create is
    // asked for.
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
    // NOMUTEX puts the connection in multi-thread mode: SQLite does no locking for it, so one
    // connection must not be used from two threads at once.
    flags |= SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(fileName.c_str(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even on failure; it carries the error text and
        // must still be closed. A null handle means allocation failed.
        std::string msg = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        if (FDb) sqlite3_close_v2(FDb);
        FDb = nullptr;
        // Every open failure is reported as ecNotFound, whatever SQLite's reason was.
        EngineError("Cannot open database file '" + fileName + "': " + msg, ecNotFound);
    }
    // With extended result codes on, Step masks codes with 0xFF to get the primary code back.
    sqlite3_extended_result_codes(FDb, 1);
    // Waits up to 2000 ms on a locked database before a step fails with a busy code, which Step
    // reports as ecLocked.
    sqlite3_busy_timeout(FDb, 2000);
    RegisterCollations(FDb);
    // Committed changes survive a crash: the journal is synced before and after every commit.
    if (!readOnly) {
        // The constructor has not completed, so the destructor will not run; the handle is closed
        // here before the exception leaves.
        try {
            Exec("PRAGMA synchronous=FULL");
        } catch (...) {
            sqlite3_close_v2(FDb);
            FDb = nullptr;
            throw;
        }
    }
}

TSqlConnection::~TSqlConnection() {
    if (FDb) sqlite3_close_v2(FDb);
}

// Adds SQLite's latest message for this connection to the caller's text. It is only meaningful
// right after a failed call on the same connection.
void TSqlConnection::Fail(const std::string& what) const {
    EngineError(what + ": " + sqlite3_errmsg(FDb), ecSql);
}

// sqlite3_exec runs every statement in the text in turn, unlike TSqlStatement, which accepts one.
// SQLite allocates the error text, and it is freed before throwing; without one, the generic text
// of the result code is used.
void TSqlConnection::Exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        EngineError(msg, ecSql);
    }
}

void TSqlConnection::Tune(int64_t mmapBytes, int64_t cacheKiB) {
    Exec("PRAGMA mmap_size=" + std::to_string(mmapBytes < 0 ? 0 : mmapBytes));
    Exec("PRAGMA cache_size=" + std::to_string(-(cacheKiB < 1 ? 1 : cacheKiB)));
}

// Autocommit is off exactly while a BEGIN is open. A connection without a handle reports no
// transaction.
bool TSqlConnection::InTransaction() const {
    return FDb && sqlite3_get_autocommit(FDb) == 0;
}
int64_t TSqlConnection::Changes() const {
    return sqlite3_changes64(FDb);
}
int64_t TSqlConnection::TotalChanges() const {
    return sqlite3_total_changes64(FDb);
}
// Row id of the latest successful INSERT on this connection; other statements do not reset it.
// InternalPost reads it right after its own insert.
int64_t TSqlConnection::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(FDb);
}

// ---- statements ----------------------------------------------------------------------------------

TSqlStatement::TSqlStatement(TSqlConnection& conn, const std::string& sql) : FConn(&conn), FSql(sql) {
    const char* tail = nullptr;
    // PERSISTENT tells SQLite the statement will be kept and reused, as the table's statement
    // cache does. The full byte length is passed, so the text need not end at a NUL.
    int rc = sqlite3_prepare_v3(conn.Handle(), sql.c_str(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &FStmt, &tail);
    if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(conn.Handle());
        if (FStmt) sqlite3_finalize(FStmt);
        FStmt = nullptr;
        EngineError(msg, ecSql);
    }
    // Text holding only whitespace or comments prepares without an error but yields no statement.
    if (!FStmt) EngineError("Empty SQL statement", ecSql);
    // Skips whitespace and semicolons after the first statement. Anything else left over, a
    // comment included, counts as a second statement and is refused, so one object never runs
    // several statements.
    while (tail && *tail && (*tail == ' ' || *tail == '\n' || *tail == '\r' || *tail == '\t' || *tail == ';'))
        ++tail;
    if (tail && *tail) {
        // The handle is finalized here because a throwing constructor gets no destructor call.
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        EngineError("Only one SQL statement can be run at a time", ecSql);
    }
}

TSqlStatement::~TSqlStatement() {
    if (FStmt) sqlite3_finalize(FStmt);
}

// The source keeps its connection pointer but loses the handle, so only the new owner finalizes
// it.
TSqlStatement::TSqlStatement(TSqlStatement&& o) noexcept
    : FStmt(o.FStmt), FConn(o.FConn), FSql(std::move(o.FSql)) {
    o.FStmt = nullptr;
}

// Finalizes its own handle before taking over the other's; self-assignment is ignored.
TSqlStatement& TSqlStatement::operator=(TSqlStatement&& o) noexcept {
    if (this != &o) {
        if (FStmt) sqlite3_finalize(FStmt);
        FStmt = o.FStmt;
        FConn = o.FConn;
        FSql = std::move(o.FSql);
        o.FStmt = nullptr;
    }
    return *this;
}

// Rewinds to before the first row and sets every parameter back to NULL. An empty object is left
// as it is. The statement cache calls this before handing out a cached statement.
void TSqlStatement::Reset() {
    if (FStmt) {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
}
void TSqlStatement::BindNull(int i) {
    sqlite3_bind_null(FStmt, i);
}
void TSqlStatement::BindInt(int i, int64_t v) {
    sqlite3_bind_int64(FStmt, i, v);
}
void TSqlStatement::BindFloat(int i, double v) {
    sqlite3_bind_double(FStmt, i, v);
}
// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the view may refer to a temporary.
void TSqlStatement::BindText(int i, std::string_view v) {
    sqlite3_bind_text64(FStmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
void TSqlStatement::BindBlob(int i, std::string_view v) {
    sqlite3_bind_blob64(FStmt, i, v.data(), v.size(), SQLITE_TRANSIENT);
}
// Chooses the binding from the value's kind. Any kind other than Int, Float or Text, Unloaded
// included, binds NULL. asBlob stores text bytes as a blob for binary columns.
void TSqlStatement::Bind(int i, const TFieldValue& v, bool asBlob) {
    switch (v.Kind) {
    case TFieldValue::Int: BindInt(i, v.I); break;
    case TFieldValue::Float: BindFloat(i, v.F); break;
    case TFieldValue::Text:
        if (asBlob)
            BindBlob(i, v.S);
        else
            BindText(i, v.S);
        break;
    default: BindNull(i); break;
    }
}
int TSqlStatement::ParamCount() const {
    return sqlite3_bind_parameter_count(FStmt);
}

// Returns true while rows come and false at the end; any other result throws.
bool TSqlStatement::Step() {
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message is read before the reset, which can replace it. The reset then leaves the
    // statement ready to be stepped again later.
    std::string msg = sqlite3_errmsg(sqlite3_db_handle(FStmt));
    sqlite3_reset(FStmt);
    // The low byte of the extended code picks the engine code. For example, an extended busy code
    // masked with 0xFF is SQLITE_BUSY, giving ecLocked; anything unlisted is ecSql.
    int code = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED ? ecLocked
               : (rc & 0xFF) == SQLITE_READONLY                           ? ecReadOnly
                                                                          : ecSql;
    EngineError(msg, code);
}

// Discards rows; for a statement that returns rows it reads them all.
void TSqlStatement::Execute() {
    while (Step()) {
    }
}

int TSqlStatement::ColumnCount() const {
    return sqlite3_column_count(FStmt);
}
int TSqlStatement::ColumnType(int c) const {
    return sqlite3_column_type(FStmt, c);
}
bool TSqlStatement::IsNull(int c) const {
    return sqlite3_column_type(FStmt, c) == SQLITE_NULL;
}
int64_t TSqlStatement::ColumnInt(int c) const {
    return sqlite3_column_int64(FStmt, c);
}
double TSqlStatement::ColumnFloat(int c) const {
    return sqlite3_column_double(FStmt, c);
}
// The view points into SQLite's memory and lasts only until the next Step or Reset. The text is
// fetched before its byte count, so the count is that of the text form. A NULL column gives an
// empty view.
std::string_view TSqlStatement::ColumnText(int c) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, c));
    int n = sqlite3_column_bytes(FStmt, c);
    return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}
// A NULL column, like a zero-length blob, gives a null pointer and so an empty view.
std::string_view TSqlStatement::ColumnBlob(int c) const {
    auto* p = static_cast<const char*>(sqlite3_column_blob(FStmt, c));
    int n = sqlite3_column_bytes(FStmt, c);
    return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}
std::string TSqlStatement::ColumnName(int c) const {
    const char* p = sqlite3_column_name(FStmt, c);
    return p ? p : "";
}
// Empty for result columns that are expressions, which have no declared type.
std::string TSqlStatement::ColumnDeclType(int c) const {
    const char* p = sqlite3_column_decltype(FStmt, c);
    return p ? p : "";
}
std::string TSqlStatement::ColumnTableName(int c) const {
    const char* p = sqlite3_column_table_name(FStmt, c);
    return p ? p : "";
}
std::string TSqlStatement::ColumnOriginName(int c) const {
    const char* p = sqlite3_column_origin_name(FStmt, c);
    return p ? p : "";
}
bool TSqlStatement::ReadOnly() const {
    return sqlite3_stmt_readonly(FStmt) != 0;
}

// Blobs are stored as Text kind holding the raw bytes, which Bind with asBlob writes back as a
// blob. Unlike FromStorage, the field type plays no part here.
void TSqlStatement::ReadRaw(int c, TFieldValue& out) const {
    switch (sqlite3_column_type(FStmt, c)) {
    case SQLITE_INTEGER: out.SetInt(sqlite3_column_int64(FStmt, c)); break;
    case SQLITE_FLOAT: out.SetFloat(sqlite3_column_double(FStmt, c)); break;
    case SQLITE_TEXT: out.SetText(ColumnText(c)); break;
    case SQLITE_BLOB: out.SetText(ColumnBlob(c)); break;
    default: out.SetNull(); break;
    }
}

// ---- types ---------------------------------------------------------------------------------------

TFieldType FieldTypeOfDecl(std::string_view declType, int& size, bool autoInc) {
    // Matching uses the trimmed upper-case text, so "varchar(30)" and "VARCHAR (30)" both give
    // base VARCHAR.
    std::string d = UpperCase(Trim(declType));
    size = 0;
    std::string base = d;
    // The first number in parentheses becomes size when it lies in 1..999999. For example,
    // "VARCHAR(30)" gives 30 and "VARCHAR(0)" leaves 0.
    if (auto p = d.find('('); p != std::string::npos) {
        base = Trim(d.substr(0, p));
        size_t q = d.find_first_of(",)", p + 1);
        std::string num = Trim(d.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1));
        int64_t n = 0;
        if (dbconv::TryTextToInt(num, n) && n > 0 && n < 1000000) size = static_cast<int>(n);
        // For NUMERIC and DECIMAL, a second number (the scale) replaces size. For example,
        // "NUMERIC(20,4)" first reads 20 and then 4, so size ends as 4.
        if (q != std::string::npos && d[q] == ',') {
            size_t r = d.find(')', q + 1);
            int64_t s = 0;
            if (dbconv::TryTextToInt(
                    Trim(d.substr(q + 1, r == std::string::npos ? std::string::npos : r - q - 1)), s) &&
                (base == "NUMERIC" || base == "DECIMAL"))
                size = static_cast<int>(s);
        }
    }
    // Exact names are tried before the substring tests further down, so "INTEGER" is ftInteger
    // (ftAutoInc when autoInc). An unknown name that merely contains INT reaches ftInteger only at
    // the end.
    if (base == "INTEGER" || base == "INT") return autoInc ? ftAutoInc : ftInteger;
    if (base == "AUTOINC" || base == "AUTOINCREMENT") return ftAutoInc;
    if (base == "SMALLINT" || base == "SHORT") return ftSmallint;
    if (base == "WORD") return ftWord;
    if (base == "BIGINT" || base == "LARGEINT" || base == "INT64") return ftLargeint;
    if (base == "BOOLEAN" || base == "BOOL" || base == "LOGICAL") return ftBoolean;
    if (base == "REAL" || base == "FLOAT" || base == "DOUBLE" || base == "DOUBLE PRECISION") return ftFloat;
    if (base == "MONEY" || base == "CURRENCY") return ftCurrency;
    if (base == "NUMERIC" || base == "DECIMAL" || base == "BCD") {
        // Without parentheses the size is 4; with parentheses but no scale the first number stays
        // as size, so "NUMERIC(8)" gives 8.
        if (declType.find('(') == std::string_view::npos) size = 4;
        return ftBCD;
    }
    if (base == "DATE") return ftDate;
    if (base == "TIME") return ftTime;
    if (base == "DATETIME" || base == "TIMESTAMP") return ftDateTime;
    if (base == "BYTES" || base == "BINARY") {
        if (size == 0) size = 16;
        return ftBytes;
    }
    if (base == "VARBYTES" || base == "VARBINARY") {
        if (size == 0) size = 16;
        return ftVarBytes;
    }
    // An empty declaration maps to ftBlob, the same as BLOB.
    if (base == "BLOB" || base.empty()) return ftBlob;
    if (base == "MEMO" || base == "CLOB") return ftMemo;
    if (base == "FMTMEMO") return ftFmtMemo;
    if (base == "GRAPHIC" || base == "IMAGE") return ftGraphic;
    // TEXT with a size is a string of that size; without one it is a memo.
    if (base == "TEXT") {
        if (size > 0) return ftString;
        return ftMemo;
    }
    // Any base containing CHAR, such as VARCHAR or NCHAR, is a string, sized 255 when no size was
    // given. This test runs before the INT test.
    if (base.find("CHAR") != std::string::npos || base == "STRING" || base == "ALPHA") {
        if (size == 0) size = 255;
        return ftString;
    }
    if (base.find("INT") != std::string::npos) return ftInteger;
    // Anything else falls back to a string that keeps any parsed size, or 255.
    if (size == 0) size = 255;
    return ftString;
}

// Blob types are the ones the table reads lazily and refuses to sort on.
bool IsBlobType(TFieldType t) {
    return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftTypedBinary ||
           t == ftOraBlob || t == ftOraClob || t == ftParadoxOle || t == ftDBaseOle;
}
// ftMemo and ftFmtMemo count as both text and blob; ftGuid counts as text.
bool IsTextType(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo || t == ftFmtMemo ||
           t == ftGuid;
}

// Prepares a field value for binding: dates and times become text, booleans become 0 or 1, and
// every other type passes through unchanged. Null and Unloaded both store NULL. Input that cannot
// be converted passes through as it is.
void ToStorage(TFieldType type, const TFieldValue& in, TFieldValue& out) {
    if (in.IsNull() || in.Kind == TFieldValue::Unloaded) {
        out.SetNull();
        return;
    }
    switch (type) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
        double d;
        // A float or integer is taken as a date-time number directly; text must parse as a
        // date-time, and text that does not is stored unchanged.
        if (in.Kind == TFieldValue::Float)
            d = in.F;
        else if (in.Kind == TFieldValue::Int)
            d = static_cast<double>(in.I);
        else if (!dbconv::TryTextToDateTime(in.S, d)) {
            out = in;
            return;
        }
        // Dates and times use the library's own text forms. Date-times add hh:mm:ss, with .mmm
        // only when the milliseconds are not zero, e.g. 14:05:09 or 14:05:09.250.
        if (type == ftDate)
            out.SetText(dbconv::DateToText(d));
        else if (type == ftTime)
            out.SetText(dbconv::TimeToText(d));
        else {
            int h, n, s, ms;
            dbconv::DecodeTime(d, h, n, s, ms);
            char buf[32];
            if (ms)
                std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, n, s, ms);
            else
                std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
            out.SetText(dbconv::DateToText(d) + " " + buf);
        }
        return;
    }
    // Any non-zero number is true. Text goes through TextToBool, and text it rejects is stored as
    // given.
    case ftBoolean:
        if (in.Kind == TFieldValue::Int)
            out.SetInt(in.I != 0);
        else if (in.Kind == TFieldValue::Float)
            out.SetInt(in.F != 0);
        else {
            try {
                out.SetInt(dbconv::TextToBool(in.S) ? 1 : 0);
            } catch (const EConvertError&) {
                out = in;
            }
        }
        return;
    default: out = in; return;
    }
}

// Reads column c of the current row into the form the field type expects, whatever SQLite actually
// stored. NULL always gives null, and a value that cannot be converted also gives null instead of
// an error.
void FromStorage(TFieldType type, const TSqlStatement& st, int c, TFieldValue& out) {
    int t = st.ColumnType(c);
    if (t == SQLITE_NULL) {
        out.SetNull();
        return;
    }
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBoolean:
        if (t == SQLITE_INTEGER)
            out.SetInt(st.ColumnInt(c));
        else if (t == SQLITE_FLOAT) {
            double d = st.ColumnFloat(c);
            // Floats outside about ±9.2e18 do not fit int64_t, so they read as null. Others round
            // to the nearest integer under the current rounding mode, which by default turns 2.5
            // into 2.
            if (d >= -9.2e18 && d <= 9.2e18)
                out.SetInt(static_cast<int64_t>(std::nearbyint(d)));
            else
                out.SetNull();
        } else {
            int64_t i;
            // Text is parsed as an integer first; boolean columns then also take any text
            // TextToBool accepts.
            if (dbconv::TryTextToInt(st.ColumnText(c), i))
                out.SetInt(i);
            else if (type == ftBoolean) {
                try {
                    out.SetInt(dbconv::TextToBool(st.ColumnText(c)) ? 1 : 0);
                } catch (const EConvertError&) {
                    out.SetNull();
                }
            } else
                out.SetNull();
        }
        return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        // Stored integers are read as floats, so a stored 3 gives 3.0.
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
            out.SetFloat(st.ColumnFloat(c));
        else {
            double d;
            if (dbconv::TryTextToFloat(st.ColumnText(c), d))
                out.SetFloat(d);
            else
                out.SetNull();
        }
        return;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        // Numbers are taken as date-time numbers; text is parsed, which reads back what ToStorage
        // wrote.
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
            out.SetFloat(st.ColumnFloat(c));
        else {
            double d;
            if (dbconv::TryTextToDateTime(st.ColumnText(c), d))
                out.SetFloat(d);
            else
                out.SetNull();
        }
        return;
    // Every other type reads as text: blobs keep their bytes, integers are written in decimal and
    // floats go through FloatToText.
    default:
        if (t == SQLITE_BLOB)
            out.SetText(st.ColumnBlob(c));
        else if (t == SQLITE_TEXT)
            out.SetText(st.ColumnText(c));
        else if (t == SQLITE_INTEGER)
            out.SetText(std::to_string(st.ColumnInt(c)));
        else
            out.SetText(dbconv::FloatToText(st.ColumnFloat(c)));
        return;
    }
}

} // namespace qel::engine
