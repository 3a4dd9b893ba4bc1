/*
 * Implements the PostgreSQL driver on top of libpq. TPgStatement rewrites the engine's "?" SQL
 * into numbered parameters and keeps bound values as text or bytes. It runs the statement on the
 * first Step, then walks the result it holds one row at a time. TPgConnection opens the
 * connection, runs transactions and savepoints, and answers catalogue questions from the server's
 * system tables. Statements run through their connection's handle and report back to it when they
 * may have changed the schema or changed rows, which keeps its schema stamp and change totals
 * current. Relation and attribute names asked for result columns are cached on the connection, and
 * server failures become EngineError calls carrying a code taken from the SQL state.
 */
#include "platform/engine/pg_driver.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/core/strutils.h"

namespace qel::engine {

namespace {

// Type numbers of the server's built-in types.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kMoney = 790,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

// The first line of a server message (the rest repeats the statement or adds hints).
std::string FirstLine(const char* msg) {
    // A null message becomes "". A leading "ERROR:  " (eight characters, two spaces) is stripped.
    // For example, "ERROR:  relation t does not exist\nLINE 1: ..." yields "relation t does not
    // exist".
    std::string s = msg ? msg : "";
    if (s.rfind("ERROR:  ", 0) == 0) s = s.substr(8);
    if (auto nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
    return Trim(s);
}

int CodeOfState(const char* state) {
    std::string s = state ? state : "";
    // Maps the listed SQL states to the engine's codes; any other state, or a null one, falls back
    // to ecSql.
    if (s == "40001" || s == "40P01" || s == "55P03" || s == "55006") return ecLocked;
    if (s == "25006" || s == "42501") return ecReadOnly;
    return ecSql;
}

// Owns one PGresult and frees it with PQclear when destroyed or reset, so results are released on
// every exit path, including thrown errors. Copying is disabled so that two owners cannot clear
// the same result.
struct TResultPtr {
    PGresult* R = nullptr;
    explicit TResultPtr(PGresult* r = nullptr) : R(r) {}
    ~TResultPtr() {
        if (R) PQclear(R);
    }
    TResultPtr(const TResultPtr&) = delete;
    TResultPtr& operator=(const TResultPtr&) = delete;
    void Reset(PGresult* r = nullptr) {
        if (R) PQclear(R);
        R = r;
    }
};

// Raises the engine's error for a failed result (and frees it).
[[noreturn]] void ResultError(PGresult* r, pg_conn* conn) {
    // Tries the message sources from the most specific to the most general: the primary diagnostic
    // field, then the full result message, then the connection's last error, and finally a fixed
    // text. The first one that is not empty wins.
    std::string msg = r ? FirstLine(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : "";
    if (msg.empty()) msg = r ? FirstLine(PQresultErrorMessage(r)) : "";
    if (msg.empty()) msg = FirstLine(PQerrorMessage(conn));
    if (msg.empty()) msg = "The database server reported an error";
    int code = r ? CodeOfState(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : ecSql;
    // A connection that is no longer healthy overrides the SQL-state code, so callers can tell a
    // lost server from a failed statement.
    if (PQstatus(conn) != CONNECTION_OK) code = ecConnect;
    // The result is freed before EngineError throws, because nothing else would free it after the
    // throw.
    if (r) PQclear(r);
    EngineError(msg, code);
}

bool IsOk(PGresult* r) {
    // A null result (out of memory or no connection) counts as failure. Every other status,
    // including empty-query and copy states, is also treated as failure.
    if (!r) return false;
    auto s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// Returns -1 for anything that is not a hex digit; DecodeBytea uses that to stop.
int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the server's text form of bytea ("\x0a0b..." or the older escaped form).
void DecodeBytea(std::string_view in, std::string& out) {
    out.clear();
    // Hex form: "\x0a0b" gives the two bytes 0x0a and 0x0b. Decoding stops at the first pair that
    // is not hex, and an odd trailing digit is dropped because the loop needs two characters.
    if (in.size() >= 2 && in[0] == '\\' && in[1] == 'x') {
        out.reserve((in.size() - 2) / 2);
        for (size_t i = 2; i + 1 < in.size(); i += 2) {
            int a = HexVal(in[i]), b = HexVal(in[i + 1]);
            if (a < 0 || b < 0) break;
            out += static_cast<char>(a * 16 + b);
        }
        return;
    }
    // Escaped form: "\\" gives one backslash, and a backslash followed by three octal digits gives
    // one byte. For example, "\101" gives (1<<6)|(0<<3)|1 = 65, that is 'A'. A backslash without
    // three characters after it is skipped.
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
        } else if (i + 1 < in.size() && in[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < in.size()) {
            out += static_cast<char>(((in[i + 1] - '0') << 6) | ((in[i + 2] - '0') << 3) | (in[i + 3] - '0'));
            i += 3;
        }
    }
}

// The engine's declared type of a server type (from format_type, lower case).
std::string EngineDeclOf(std::string t) {
    // Works on the lower-cased, trimmed name that format_type returns. Unknown names come back
    // upper-cased as they are, for example "interval" becomes "INTERVAL".
    t = LowerCase(Trim(t));
    // Swaps a prefix and keeps the size suffix: with prefix "numeric", "numeric(10,2)" becomes
    // "NUMERIC(10,2)".
    auto sized = [&](const char* prefix, const char* decl) -> std::optional<std::string> {
        const size_t n = std::strlen(prefix);
        if (t.compare(0, n, prefix) != 0) return std::nullopt;
        std::string rest = t.substr(n);
        return std::string(decl) + rest;
    };
    if (t == "integer" || t == "int" || t == "int4") return "INTEGER";
    if (t == "smallint") return "SMALLINT";
    if (t == "bigint") return "BIGINT";
    if (t == "boolean") return "BOOLEAN";
    if (t == "real" || t == "double precision") return "FLOAT";
    if (t == "date") return "DATE";
    // "timestamp" must be tested before "time", because every timestamp name also starts with
    // "time".
    if (t.rfind("timestamp", 0) == 0) return "DATETIME";
    if (t.rfind("time", 0) == 0) return "TIME";
    if (t == "bytea") return "BLOB";
    if (t == "text" || t == "json" || t == "jsonb" || t == "xml") return "MEMO";
    if (t == "money") return "CURRENCY";
    if (t == "uuid") return "VARCHAR(36)";
    // A varchar declared without a length comes back as plain "character varying", and the engine
    // gets a size of 255 for it.
    if (t == "character varying") return "VARCHAR(255)";
    // Tested before "character", which is also a prefix of every varying name. "character
    // varying(30)" gives "VARCHAR(30)", and "character(5)" gives "CHAR(5)".
    if (auto s = sized("character varying", "VARCHAR")) return *s;
    if (auto s = sized("character", "CHAR")) return *s;
    if (auto s = sized("numeric", "NUMERIC")) return *s;
    return UpperCase(t);
}

// The engine's declared type of a result column's type number.
std::string DeclOfOid(Oid type, int mod) {
    // Used for result columns, where only the type number and its modifier are known, unlike
    // Columns, which has format_type text.
    switch (type) {
    case kBool: return "BOOLEAN";
    case kInt2: return "SMALLINT";
    case kInt4: return "INTEGER";
    case kInt8: return "BIGINT";
    case kOid: return "BIGINT";
    case kFloat4:
    case kFloat8: return "FLOAT";
    case kMoney: return "CURRENCY";
    case kNumeric:
        // The modifier carries four plus (precision << 16 | scale). For NUMERIC(10,2) the modifier
        // is 655366; minus 4 leaves 655362, and shifting right by 16 gives 10 while the low 16
        // bits give 2. Smaller modifiers mean no precision was declared.
        if (mod >= 4)
            return "NUMERIC(" + std::to_string(((mod - 4) >> 16) & 0xFFFF) + "," +
                   std::to_string((mod - 4) & 0xFFFF) + ")";
        return "NUMERIC";
    case kDate: return "DATE";
    case kTime: return "TIME";
    case kTimestamp:
    case kTimestampTz: return "DATETIME";
    case kBytea: return "BLOB";
    case kText: return "MEMO";
    // Text-type modifiers carry four plus the length: a modifier of 34 gives VARCHAR(30). Without
    // a modifier the result is VARCHAR(255) or CHAR(1).
    case kVarchar: return mod >= 4 ? "VARCHAR(" + std::to_string(mod - 4) + ")" : "VARCHAR(255)";
    case kBpchar: return mod >= 4 ? "CHAR(" + std::to_string(mod - 4) + ")" : "CHAR(1)";
    // An unlisted type yields "", which is the same answer computed columns get.
    default: return "";
    }
}

// Whether a statement starting with this (upper-case) word may change the catalogue: anything but
// queries, row changes and the transaction statements that cannot undo work. A rollback may undo
// DDL and SET may change the search path, so both count as changes.
bool MayChangeSchema(const std::string& first) {
    // Only these first words are known not to touch the catalogue. Any other word, such as CREATE,
    // ALTER, DROP, GRANT, ROLLBACK or SET, counts as a possible schema change.
    static const char* const kKeep[] = {"SELECT", "WITH",    "VALUES",    "SHOW",  "EXPLAIN", "TABLE",
                                        "INSERT", "UPDATE",  "DELETE",    "BEGIN", "START",   "COMMIT",
                                        "END",    "RELEASE", "SAVEPOINT", "FETCH", "MOVE"};
    for (const char* k : kKeep)
        if (first == k) return false;
    return true;
}

std::string FirstWord(const std::string& sql) {
    std::string t = Trim(sql);
    // Cuts at the first blank, "(" or ";" and upper-cases the result, so "  commit;" gives
    // "COMMIT" and "select(1)" gives "SELECT".
    return UpperCase(t.substr(0, t.find_first_of(" \t\r\n(;")));
}

class TPgStatement : public TDriverStatement {
public:
    // Rewrites "?" into "$n" first, then strips trailing semicolons, so "SELECT 1;;" runs as
    // "SELECT 1". Text that is empty after this is rejected before anything is sent to the server.
    TPgStatement(TPgConnection& conn, const std::string& sql) : FConn(conn), FOriginal(sql) {
        FSql = PgPlaceholders(sql, FParams);
        std::string t = Trim(FSql);
        while (!t.empty() && t.back() == ';') t = Trim(t.substr(0, t.size() - 1));
        if (t.empty()) EngineError("Empty SQL statement", ecSql);
        FSql = t;
        std::string first = UpperCase(t.substr(0, t.find_first_of(" \t\r\n(")));
        // Statements that only read are run without a savepoint guard, and their row counts are
        // not added to the connection's changes.
        FReadOnly = first == "SELECT" || first == "WITH" || first == "VALUES" || first == "SHOW" ||
                    first == "EXPLAIN" || first == "TABLE";
        FSchemaChange = MayChangeSchema(first);
        // One slot per "$n" placeholder. A slot left empty is sent as SQL NULL.
        FValues.assign(static_cast<size_t>(FParams), std::nullopt);
        FTypes.assign(static_cast<size_t>(FParams), 0);
        FFormats.assign(static_cast<size_t>(FParams), 0);
    }

    // Dropping the result makes the next Step run the statement again with whatever has been bound
    // since. The cached description in FDesc is kept, because the SQL text does not change.
    void Reset() override {
        FResult.Reset();
        FBlobs.clear();
        FRow = -1;
        std::fill(FValues.begin(), FValues.end(), std::nullopt);
        std::fill(FTypes.begin(), FTypes.end(), 0);
        std::fill(FFormats.begin(), FFormats.end(), 0);
    }
    void BindNull(int i) override { Set(i, std::nullopt, 0, 0); }
    // Integers and text go as untyped text, so that the server gives them the type their place asks
    // for (a boolean, a date, a numeric); floats keep their precision as float8; blobs go as bytes.
    void BindInt(int i, int64_t v) override { Set(i, std::to_string(v), 0, 0); }
    void BindFloat(int i, double v) override {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        // The "%.17g" format gives enough digits to read the same double back, for example 0.1 is
        // sent as 0.10000000000000001.
        Set(i, std::string(buf), kFloat8, 0);
    }
    void BindText(int i, std::string_view v) override {
        // The server's text values end at a NUL byte: the rest could not be stored anyway.
        auto nul = v.find('\0');
        Set(i, std::string(nul == std::string_view::npos ? v : v.substr(0, nul)), 0, 0);
    }
    // Format 1 sends the bytes as binary with their length, so NUL bytes and any other byte values
    // reach the bytea parameter unchanged.
    void BindBlob(int i, std::string_view v) override { Set(i, std::string(v), kBytea, 1); }
    int ParamCount() const override { return FParams; }

    // The first Step runs the statement and later ones only move through the rows already fetched.
    // After the last row, FRow stays at the row count, so further calls keep returning false until
    // Reset.
    bool Step() override {
        if (!FResult.R) Run();
        ++FRow;
        if (FRow < PQntuples(FResult.R)) return true;
        FRow = PQntuples(FResult.R);
        return false;
    }

    int ColumnCount() const override { return PQnfields(Meta()); }
    int ColumnType(int c) const override {
        // Kinds come from the column's type number as recorded in Run. Types that are not listed
        // there read as ckText.
        if (!OnRow() || PQgetisnull(FResult.R, FRow, c)) return ckNull;
        return FKinds[static_cast<size_t>(c)];
    }
    // A NULL reads as "" (libpq's value of a null), which gives 0 below without asking separately.
    int64_t ColumnInt(int c) const override {
        if (!OnRow() || c < 0 || c >= static_cast<int>(FKinds.size())) return 0;
        const char* v = PQgetvalue(FResult.R, FRow, c);
        if (FBools[static_cast<size_t>(c)]) return v[0] == 't' ? 1 : 0;
        // Every row of a scan reads its numbers: from_chars parses without the locale's cost; text it
        // cannot take (out of range) is read as before.
        int64_t out = 0;
        // A numeric column's "12.5" parses as 12 with no error. A NULL's empty text fails to
        // parse, and strtoll("") then gives 0.
        const auto r = std::from_chars(v, v + PQgetlength(FResult.R, FRow, c), out);
        return r.ec == std::errc() ? out : std::strtoll(v, nullptr, 10);
    }
    double ColumnFloat(int c) const override {
        if (!OnRow() || c < 0 || c >= static_cast<int>(FKinds.size())) return 0;
        const char* v = PQgetvalue(FResult.R, FRow, c);
        // Booleans arrive as "t" or "f", so this gives 1.0 or 0.0.
        if (FBools[static_cast<size_t>(c)]) return v[0] == 't' ? 1 : 0;
        double out = 0;
        const auto r = std::from_chars(v, v + PQgetlength(FResult.R, FRow, c), out);
        return r.ec == std::errc() ? out : std::strtod(v, nullptr);
    }
    std::string_view ColumnText(int c) const override {
        if (!OnRow() || PQgetisnull(FResult.R, FRow, c)) return {};
        // A bytea column's text is its decoded bytes, not the server's escaped form.
        if (PQftype(FResult.R, c) == kBytea) return ColumnBlob(c);
        return {PQgetvalue(FResult.R, FRow, c), static_cast<size_t>(PQgetlength(FResult.R, FRow, c))};
    }
    std::string_view ColumnBlob(int c) const override {
        if (!OnRow() || PQgetisnull(FResult.R, FRow, c)) return {};
        std::string_view raw{PQgetvalue(FResult.R, FRow, c),
                             static_cast<size_t>(PQgetlength(FResult.R, FRow, c))};
        // Other types return the server's text as it stands.
        if (PQftype(FResult.R, c) != kBytea) return raw;
        // One cache slot per result column, tagged with the row it was decoded for. The returned
        // view stays valid until that column is read on another row, or until Reset or Run clears
        // the cache.
        if (FBlobs.size() < static_cast<size_t>(PQnfields(FResult.R)))
            FBlobs.resize(static_cast<size_t>(PQnfields(FResult.R)), {-1, std::string()});
        auto& slot = FBlobs[static_cast<size_t>(c)];
        // Reading the same blob again on the same row does not decode it a second time.
        if (slot.first != FRow) {
            DecodeBytea(raw, slot.second);
            slot.first = FRow;
        }
        return slot.second;
    }
    std::string ColumnName(int c) const override {
        // Before the first Step, Meta describes the statement without running it, so the names are
        // known in advance.
        const char* n = PQfname(Meta(), c);
        return n ? n : "";
    }
    std::string ColumnDeclType(int c) const override {
        const PGresult* m = Meta();
        // Computed columns have no declared type, as with the file driver: their values decide.
        if (PQftable(m, c) == InvalidOid) return "";
        return DeclOfOid(PQftype(m, c), PQfmod(m, c));
    }
    std::string ColumnTableName(int c) const override {
        Oid t = PQftable(Meta(), c);
        // The name is taken from the connection's cache, so every column of the same table costs
        // at most one catalogue query.
        return t == InvalidOid ? "" : FConn.RelationName(t);
    }
    std::string ColumnOriginName(int c) const override {
        const PGresult* m = Meta();
        Oid t = PQftable(m, c);
        int col = PQftablecol(m, c);
        // Column numbers of zero or below (system columns) and computed columns have no origin, so
        // they give "".
        return t == InvalidOid || col <= 0 ? "" : FConn.AttributeName(t, col);
    }
    bool ReadOnly() const override { return FReadOnly; }
    void* NativeHandle() const override { return FConn.Handle(); }

private:
    // False before the first Step and after the last row. The Column readers then return empty or
    // zero values.
    bool OnRow() const { return FResult.R && FRow >= 0 && FRow < FRows; }

    void Set(int i, std::optional<std::string> v, Oid type, int format) {
        // Parameters are 1-based: with three placeholders, only indices 1 to 3 are accepted, and
        // index i fills slot i-1.
        if (i < 1 || i > FParams) EngineError("Parameter index out of range: " + std::to_string(i), ecSql);
        const auto k = static_cast<size_t>(i - 1);
        FValues[k] = std::move(v);
        FTypes[k] = type;
        FFormats[k] = format;
    }

    // The description of the result columns: of the last run, else asked from the server.
    const PGresult* Meta() const {
        if (FResult.R) return FResult.R;
        if (!FDesc.R) {
            pg_conn* conn = FConn.Handle();
            // Prepares into the connection's unnamed statement, replacing any previous one there,
            // only to describe the columns. The description is cached, so this happens at most
            // once for each statement object.
            PGresult* p = PQprepare(conn, "", FSql.c_str(), FParams, nullptr);
            if (!IsOk(p)) ResultError(p, conn);
            PQclear(p);
            PGresult* d = PQdescribePrepared(conn, "");
            if (!IsOk(d)) ResultError(d, conn);
            FDesc.Reset(d);
        }
        return FDesc.R;
    }

    void Run() {
        pg_conn* conn = FConn.Handle();
        std::vector<const char*> values(FValues.size());
        std::vector<int> lengths(FValues.size());
        for (size_t i = 0; i < FValues.size(); ++i) {
            // A null pointer tells PQexecParams that the parameter is SQL NULL, and its length is
            // ignored.
            values[i] = FValues[i] ? FValues[i]->c_str() : nullptr;
            lengths[i] = FValues[i] ? static_cast<int>(FValues[i]->size()) : 0;
        }
        // A failed write inside a transaction would end the whole transaction on the server; a
        // savepoint keeps the work done before it, as the file driver does.
        const bool guard = !FReadOnly && FConn.InTransaction();
        // The savepoint is opened only for writes inside a transaction. Outside one, a failed
        // statement has nothing earlier to protect.
        if (guard) FConn.Exec("SAVEPOINT qel_stmt");
        PGresult* r = PQexecParams(conn, FSql.c_str(), FParams, FTypes.data(), values.data(), lengths.data(),
                                   FFormats.data(), 0);
        // The schema generation is bumped before the outcome is checked, so a DDL statement that
        // fails still invalidates cached catalogue answers.
        if (FSchemaChange) FConn.SchemaChanged();
        if (!IsOk(r)) {
            if (guard) {
                try {
                    // Rolling back and then releasing leaves the transaction usable and removes
                    // the savepoint. Errors during this cleanup are swallowed so that ResultError
                    // reports the statement's own failure.
                    FConn.Exec("ROLLBACK TO SAVEPOINT qel_stmt");
                    FConn.Exec("RELEASE SAVEPOINT qel_stmt");
                } catch (const EDatabaseError&) {
                }
            }
            ResultError(r, conn);
        }
        if (guard) FConn.Exec("RELEASE SAVEPOINT qel_stmt");
        const char* tuples = PQcmdTuples(r);
        // PQcmdTuples is "" for commands that have no row count. Its text, for example "3", is
        // added to the connection's totals only for writes.
        if (tuples && *tuples && !FReadOnly) FConn.CountChanges(std::strtoll(tuples, nullptr, 10));
        FResult.Reset(r);
        FBlobs.clear();
        FRow = -1;
        // Cached so that OnRow does not ask libpq for the row count on every value read.
        FRows = PQntuples(r);
        // What each column holds, once per result rather than once per value read.
        const int n = PQnfields(r);
        FKinds.assign(static_cast<size_t>(n), ckText);
        FBools.assign(static_cast<size_t>(n), false);
        for (int c = 0; c < n; ++c) {
            const Oid type = PQftype(r, c);
            FBools[static_cast<size_t>(c)] = type == kBool;
            switch (type) {
            case kBool:
            case kInt2:
            case kInt4:
            case kInt8:
            case kOid: FKinds[static_cast<size_t>(c)] = ckInteger; break;
            case kFloat4:
            case kFloat8:
            // NUMERIC is reported as a float kind, so its values are read through ColumnFloat.
            case kNumeric: FKinds[static_cast<size_t>(c)] = ckFloat; break;
            case kBytea: FKinds[static_cast<size_t>(c)] = ckBlob; break;
            default: break;
            }
        }
    }

    TPgConnection& FConn;
    bool FSchemaChange = false;
    std::string FOriginal, FSql;
    int FParams = 0;
    bool FReadOnly = false;
    std::vector<std::optional<std::string>> FValues;
    std::vector<Oid> FTypes;
    std::vector<int> FFormats;
    TResultPtr FResult;
    mutable TResultPtr FDesc;
    int FRow = -1;
    mutable std::vector<std::pair<int, std::string>> FBlobs; // (row, decoded bytes) per column
    int FRows = 0;                                           // rows of the result
    std::vector<int> FKinds;                                 // TColumnKind of each result column
    std::vector<bool> FBools;                                // the column is a boolean
};

// Runs a catalogue query with text parameters and returns its result (freed by the caller).
PGresult* Query(pg_conn* conn, const char* sql, std::initializer_list<std::string> params) {
    std::vector<const char*> values;
    for (auto& p : params) values.push_back(p.c_str());
    PGresult* r =
        PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    if (!IsOk(r)) ResultError(r, conn);
    return r;
}

// Pairs of (domain name, server base type) that EnsureEngineTypes creates, for example a "memo"
// domain over text.
const char* kEngineTypes[][2] = {
    {"memo", "text"},
    {"fmtmemo", "text"},
    {"graphic", "bytea"},
    {"blob", "bytea"},
    {"bytes", "bytea"},
    {"varbytes", "bytea"},
    {"word", "integer"},
    {"currency", "double precision"},
    {"datetime", "timestamp(3)"},
};

} // namespace

// Splits the SQL into quoted strings, identifiers, comments and plain text, and numbers only the
// "?" found in plain text. "SELECT '?', ? FROM t WHERE a = ?" becomes "SELECT '?', $1 FROM t WHERE
// a = $2" with count 2.
std::string PgPlaceholders(const std::string& sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 8);
    count = 0;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    // A doubled quote is part of the string, so 'it''s ?' is copied whole and its
                    // "?" is left alone.
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // A quote that never closes copies everything to the end of the text unchanged.
            size_t end = j < sql.size() ? j + 1 : sql.size();
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A line comment is copied up to, but not including, its newline. The newline is then
            // copied as plain text.
            size_t j = sql.find('\n', i);
            if (j == std::string::npos) j = sql.size();
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            j = j == std::string::npos ? sql.size() : j + 2;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '?') {
            out += '$' + std::to_string(++count);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ---- connection ----------------------------------------------------------------------------------

TPgConnection::TPgConnection(const TDriverParams& params, bool readOnly) {
    std::vector<std::pair<std::string, std::string>> kv;
    // Later values replace earlier ones under the same key, so the defaults set just below give
    // way to settings from params.
    auto put = [&](const std::string& key, const std::string& value) {
        for (auto& p : kv)
            if (p.first == key) {
                p.second = value;
                return;
            }
        kv.emplace_back(key, value);
    };
    put("application_name", "qel");
    put("connect_timeout", "10");
    std::string connString;
    for (auto& [name, value] : params) {
        // Names are matched trimmed and upper-case, so " user name " is treated as USER NAME. The
        // password value is not trimmed, because spaces may be part of it.
        const std::string n = UpperCase(Trim(name));
        const std::string v = value;
        if (n == "CONNECTION STRING" || n == "CONNINFO" || n == "URL")
            connString = v;
        else if (n == "HOST" || n == "SERVER NAME" || n == "SERVER")
            put("host", Trim(v));
        else if (n == "PORT")
            put("port", Trim(v));
        else if (n == "DATABASE NAME" || n == "DATABASE" || n == "DBNAME")
            put("dbname", Trim(v));
        else if (n == "USER NAME" || n == "USER")
            put("user", Trim(v));
        else if (n == "PASSWORD")
            put("password", v);
        else if (n == "SSLMODE")
            put("sslmode", Trim(v));
        else if (n == "APPLICATION NAME")
            put("application_name", v);
        else if (n == "CONNECT TIMEOUT")
            put("connect_timeout", Trim(v));
    }
    // Text always travels as UTF-8, whatever the server's or the environment's setting.
    put("client_encoding", "UTF8");
    std::vector<const char*> keys, values;
    // A connection string comes first, so that the separate settings override what it says.
    if (!connString.empty()) {
        // Passing the string as the first "dbname" with expand_dbname set makes libpq read it as a
        // full connection string. Later keys then override what it says.
        keys.push_back("dbname");
        values.push_back(connString.c_str());
    }
    for (auto& [k, v] : kv) {
        // The separate database name is dropped when a connection string is given, so the string's
        // database is the one used.
        if (k == "dbname" && !connString.empty()) continue;
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    // libpq reads the key and value arrays up to these null terminators. The pointers refer to kv
    // and connString, which outlive the call.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    FConn = PQconnectdbParams(keys.data(), values.data(), connString.empty() ? 0 : 1);
    if (!FConn || PQstatus(FConn) != CONNECTION_OK) {
        std::string msg = FConn ? FirstLine(PQerrorMessage(FConn)) : "out of memory";
        // A connection object that failed to connect still has to be freed before throwing.
        if (FConn) PQfinish(FConn);
        FConn = nullptr;
        EngineError("Cannot connect to the database server: " + msg, ecConnect);
    }
    // Notices (a cascading drop, an implicit index) are not errors: they stay off the terminal.
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
    const char* encoding = PQparameterStatus(FConn, "server_encoding");
    // Recorded for FilterSql, which writes SQL conditions only when the server stores its text as
    // UTF-8.
    FUtf8 = encoding && (std::strcmp(encoding, "UTF8") == 0 || std::strcmp(encoding, "UTF-8") == 0);
    const char* host = PQhost(FConn);
    const char* port = PQport(FConn);
    const char* user = PQuser(FConn);
    const char* db = PQdb(FConn);
    FTarget = std::string(user ? user : "") + "@" + (host ? host : "") + ":" + (port ? port : "") + "/" +
              (db ? db : "");
    try {
        // Dates travel as "yyyy-mm-dd"; floats with every digit they have.
        Exec("SET DateStyle = ISO, YMD; SET extra_float_digits = 3; SET IntervalStyle = sql_standard");
        // A read-only connection makes every later transaction read-only on the server, and it
        // skips creating domains, which would write to the catalogue.
        if (readOnly)
            Exec("SET default_transaction_read_only = on");
        else
            EnsureEngineTypes();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is finished here
        // before the error is passed on.
        PQfinish(FConn);
        FConn = nullptr;
        throw;
    }
}

TPgConnection::~TPgConnection() {
    if (FConn) PQfinish(FConn);
}

int TPgConnection::ServerVersion() const {
    // Returns 0 when there is no connection, otherwise libpq's number for the server's version.
    return FConn ? PQserverVersion(FConn) : 0;
}

std::string TPgConnection::LastError() const {
    return FirstLine(PQerrorMessage(FConn));
}

void TPgConnection::EnsureEngineTypes() {
    // The engine's own column types (MEMO, GRAPHIC, ...) are domains over the server's types, so that
    // a table created by the engine reads back with the field types it was created with.
    TResultPtr have(Query(FConn,
                          "SELECT t.typname FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                          "WHERE n.nspname = current_schema()",
                          {}));
    // Lists the type names already in the current schema, so that only the missing domains are
    // created.
    std::vector<std::string> names;
    for (int i = 0; i < PQntuples(have.R); ++i) names.emplace_back(PQgetvalue(have.R, i, 0));
    for (auto& t : kEngineTypes) {
        if (std::find(names.begin(), names.end(), t[0]) != names.end()) continue;
        try {
            // Each domain is created on its own. One failure is swallowed and does not stop the
            // others from being tried.
            Exec(std::string("CREATE DOMAIN ") + t[0] + " AS " + t[1]);
        } catch (const EDatabaseError&) {
            // Another connection made it at the same time, or the user may not create types: tables
            // then use the server's own types.
        }
    }
}

std::unique_ptr<TDriverStatement> TPgConnection::Prepare(const std::string& sql) {
    return std::make_unique<TPgStatement>(*this, sql);
}

void TPgConnection::Exec(const std::string& sql) {
    // Uses the plain protocol, which takes no parameters but does accept several statements at
    // once.
    PGresult* r = PQexec(FConn, sql.c_str());
    // The first word decides, whether the statement succeeds or fails. A ROLLBACK therefore also
    // bumps the schema generation.
    if (MayChangeSchema(FirstWord(sql))) SchemaChanged();
    if (!IsOk(r)) ResultError(r, FConn);
    PQclear(r);
}

bool TPgConnection::InTransaction() const {
    if (!FConn) return false;
    auto s = PQtransactionStatus(FConn);
    // A transaction that has failed and not yet been rolled back still counts as open, so
    // StartTransaction refuses to begin another and Run still guards its writes.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void TPgConnection::StartTransaction(TIsolation level) {
    // Nested transactions are refused; Atomically uses savepoints for that case instead.
    if (InTransaction()) EngineError("A transaction is already active", ecSql);
    switch (level) {
    // Each engine level is sent as the matching ISOLATION LEVEL clause of BEGIN.
    case TIsolation::DirtyRead: Exec("BEGIN ISOLATION LEVEL READ UNCOMMITTED"); break;
    case TIsolation::ReadCommitted: Exec("BEGIN ISOLATION LEVEL READ COMMITTED"); break;
    case TIsolation::RepeatableRead: Exec("BEGIN ISOLATION LEVEL REPEATABLE READ"); break;
    }
}

void TPgConnection::Commit() {
    Exec("COMMIT");
}

void TPgConnection::Rollback() {
    // Going through Exec bumps the schema generation, because the rollback may have undone DDL.
    Exec("ROLLBACK");
}

void TPgConnection::Atomically(const std::function<void()>& fn) {
    // With no transaction open, fn runs in one of its own. Inside an existing transaction, a
    // savepoint lets a failure undo only fn's work.
    const bool own = !InTransaction();
    Exec(own ? "BEGIN" : "SAVEPOINT qel_atomic");
    try {
        fn();
    } catch (...) {
        try {
            // A failed rollback is swallowed, so the exception from fn is the one that reaches the
            // caller.
            Exec(own ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT qel_atomic");
        } catch (...) {
        }
        throw;
    }
    Exec(own ? "COMMIT" : "RELEASE SAVEPOINT qel_atomic");
}

std::string TPgConnection::RelationName(unsigned oid) {
    // Cached per relation oid, an empty answer included, so an oid the server does not know is
    // asked about only once.
    auto it = FRelNames.find(oid);
    if (it != FRelNames.end()) return it->second;
    TResultPtr r(Query(FConn, "SELECT relname FROM pg_class WHERE oid = $1::oid", {std::to_string(oid)}));
    std::string name = PQntuples(r.R) ? PQgetvalue(r.R, 0, 0) : "";
    FRelNames[oid] = name;
    return name;
}

std::string TPgConnection::AttributeName(unsigned oid, int column) {
    // Keyed by (relation oid, column number). An empty answer is cached in the same way.
    auto key = std::make_pair(oid, column);
    auto it = FAttNames.find(key);
    if (it != FAttNames.end()) return it->second;
    TResultPtr r(Query(FConn,
                       "SELECT attname FROM pg_attribute WHERE attrelid = $1::oid AND attnum = $2::int2",
                       {std::to_string(oid), std::to_string(column)}));
    std::string name = PQntuples(r.R) ? PQgetvalue(r.R, 0, 0) : "";
    FAttNames[key] = name;
    return name;
}

// ---- catalogue -----------------------------------------------------------------------------------

std::vector<std::string> TPgConnection::TableNames(bool systemTables) {
    // Lists the listed relation kinds in the schemas on the search path, ordered by oid. Asking
    // for system tables adds pg_catalog to the schemas searched.
    TResultPtr r(Query(FConn,
                       systemTables
                           ? "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND (n.nspname = "
                             "ANY (current_schemas(false)) OR n.nspname = 'pg_catalog') ORDER BY c.oid"
                           : "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname = "
                             "ANY (current_schemas(false)) ORDER BY c.oid",
                       {}));
    std::vector<std::string> out;
    for (int i = 0; i < PQntuples(r.R); ++i) out.emplace_back(PQgetvalue(r.R, i, 0));
    return out;
}

unsigned TPgConnection::TableOid(const std::string& table) {
    // When several schemas on the search path hold the name, the one that comes first in the path
    // wins, which is the table unqualified SQL would use. Implicit schemas count too.
    TResultPtr r(Query(FConn,
                       "SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE c.relname = $1 AND n.nspname = ANY (current_schemas(true)) "
                       "ORDER BY array_position(current_schemas(true), n.nspname::text) LIMIT 1",
                       {table}));
    // 0 means no such table; Columns and Indexes then return empty lists.
    if (PQntuples(r.R) == 0) return 0;
    return static_cast<unsigned>(std::strtoul(PQgetvalue(r.R, 0, 0), nullptr, 10));
}

namespace {
// Reads the space-separated integers of a catalogue vector, so "2 1" gives {2, 1} and "" gives {}.
// Reading stops at the first token that is not a number.
std::vector<int> IntList(const char* text) {
    std::vector<int> out;
    const char* p = text;
    while (p && *p) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p) break;
        out.push_back(static_cast<int>(v));
        p = end;
    }
    return out;
}
} // namespace

std::vector<TColumnDesc> TPgConnection::Columns(const std::string& table) {
    std::vector<TColumnDesc> cols;
    const unsigned oid = TableOid(table);
    if (!oid) return cols;
    TResultPtr r(
        Query(FConn,
              "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
              "coalesce(pg_get_expr(d.adbin, d.adrelid), ''), a.attidentity <> '', a.attnum "
              "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
              "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
              {std::to_string(oid)}));
    TResultPtr pk(Query(FConn, "SELECT indkey::text FROM pg_index WHERE indrelid = $1::oid AND indisprimary",
                        {std::to_string(oid)}));
    // The primary key's column numbers in key order. A table without a primary key gives an empty
    // list, so no column gets a Pk position.
    std::vector<int> pkCols = PQntuples(pk.R) ? IntList(PQgetvalue(pk.R, 0, 0)) : std::vector<int>{};
    for (int i = 0; i < PQntuples(r.R); ++i) {
        TColumnDesc c;
        c.Name = PQgetvalue(r.R, i, 0);
        c.ServerType = PQgetvalue(r.R, i, 1);
        c.Decl = EngineDeclOf(c.ServerType);
        c.NotNull = PQgetvalue(r.R, i, 2)[0] == 't';
        const std::string def = PQgetvalue(r.R, i, 3);
        const bool generated = def.rfind("nextval(", 0) == 0 || PQgetvalue(r.R, i, 4)[0] == 't';
        const int attnum = std::atoi(PQgetvalue(r.R, i, 5));
        auto at = std::find(pkCols.begin(), pkCols.end(), attnum);
        // The Pk position is the column's place in the key, counted from 1. With key columns "2
        // 1", attribute 1 gets Pk 2 and attribute 2 gets Pk 1.
        c.Pk = at == pkCols.end() ? 0 : static_cast<int>(at - pkCols.begin()) + 1;
        // Only a sole INTEGER key column fed by a sequence default or an identity counts as
        // auto-incrementing. A bigserial key is BIGINT and does not.
        c.AutoInc = generated && c.Pk && pkCols.size() == 1 && c.Decl == "INTEGER";
        cols.push_back(c);
    }
    return cols;
}

std::vector<TIndexDesc> TPgConnection::Indexes(const std::string& table, const std::vector<TColumnDesc>&) {
    std::vector<TIndexDesc> out;
    const unsigned oid = TableOid(table);
    if (!oid) return out;
    const std::string toid = std::to_string(oid);
    TResultPtr atts(Query(FConn,
                          "SELECT attnum, attname FROM pg_attribute WHERE attrelid = $1::oid AND attnum > 0 "
                          "AND NOT attisdropped",
                          {toid}));
    // Maps column numbers to names, so that index keys given as numbers can be named.
    std::map<int, std::string> names;
    for (int i = 0; i < PQntuples(atts.R); ++i)
        names[std::atoi(PQgetvalue(atts.R, i, 0))] = PQgetvalue(atts.R, i, 1);
    // Partial indexes are left out. The primary key comes first, then the other indexes in
    // creation order.
    TResultPtr r(
        Query(FConn,
              "SELECT i.relname, ix.indisunique, ix.indisprimary, ix.indkey::text, ix.indoption::text, "
              "ix.indnkeyatts, ix.indexrelid, pg_get_indexdef(ix.indexrelid) "
              "FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid "
              "WHERE ix.indrelid = $1::oid AND ix.indpred IS NULL ORDER BY ix.indisprimary DESC, i.oid",
              {toid}));
    for (int i = 0; i < PQntuples(r.R); ++i) {
        TIndexDesc d;
        d.Primary = PQgetvalue(r.R, i, 2)[0] == 't';
        d.Unique = PQgetvalue(r.R, i, 1)[0] == 't';
        d.Name = d.Primary ? "" : PQgetvalue(r.R, i, 0);
        std::vector<int> keys = IntList(PQgetvalue(r.R, i, 3));
        std::vector<int> options = IntList(PQgetvalue(r.R, i, 4));
        const int nkeys = std::atoi(PQgetvalue(r.R, i, 5));
        const std::string indexOid = PQgetvalue(r.R, i, 6);
        // Only the first indnkeyatts entries are key columns; any included columns after them are
        // skipped.
        for (int k = 0; k < nkeys && k < static_cast<int>(keys.size()); ++k) {
            TIndexColumnDesc c;
            // Bit 1 of a key's option value is read as descending order.
            c.Desc = k < static_cast<int>(options.size()) && (options[static_cast<size_t>(k)] & 1);
            // A key number of 0 means the key is an expression, not a plain column.
            if (keys[static_cast<size_t>(k)] != 0) {
                c.Name = names[keys[static_cast<size_t>(k)]];
            } else {
                // An expression: lower(column) is the case-insensitive order of that column.
                TResultPtr e(Query(FConn, "SELECT pg_get_indexdef($1::oid, $2::int, true)",
                                   {indexOid, std::to_string(k + 1)}));
                std::string expr = PQntuples(e.R) ? PQgetvalue(e.R, 0, 0) : "";
                std::string inner;
                // Extracts the column from lower(...). The text "lower((name)::text)" loses its
                // cast and outer parentheses and becomes "name". A quoted "Name" loses its quotes.
                if (expr.rfind("lower(", 0) == 0 && expr.back() == ')') {
                    inner = expr.substr(6, expr.size() - 7);
                    if (auto cast = inner.find("::"); cast != std::string::npos) inner.resize(cast);
                    while (!inner.empty() && inner.front() == '(') inner.erase(0, 1);
                    while (!inner.empty() && inner.back() == ')') inner.pop_back();
                    if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"')
                        inner = inner.substr(1, inner.size() - 2);
                }
                bool known = false;
                for (auto& [num, n] : names)
                    if (n == inner) known = true;
                // Any expression other than lower() over a known column marks the whole index as
                // an expression index. ExprText is the text between the first "(" and the last ")"
                // of its definition.
                if (!known) {
                    d.Expression = true;
                    std::string def = PQgetvalue(r.R, i, 7);
                    auto open = def.find('(');
                    auto close = def.rfind(')');
                    if (open != std::string::npos && close != std::string::npos && close > open)
                        d.ExprText = def.substr(open + 1, close - open - 1);
                    break;
                }
                c.Name = inner;
                c.CaseInsensitive = true;
                c.Collate = "lower";
            }
            d.Cols.push_back(c);
        }
        // An expression index is described only by ExprText, so the columns collected before the
        // expression key are discarded.
        if (d.Expression) d.Cols.clear();
        out.push_back(d);
    }
    return out;
}

// ---- dialect -------------------------------------------------------------------------------------

std::string TPgConnection::OrderExpr(const std::string& quotedColumn, const std::string&,
                                     bool caseInsensitive) const {
    // The collation name is ignored: only case-insensitivity changes the ordering, through
    // lower().
    return caseInsensitive ? "lower(" + quotedColumn + ")" : quotedColumn;
}

std::string TPgConnection::OrderParam(const std::string&, bool caseInsensitive) const {
    // The cast gives the bound value a text type, so that lower() can apply to it.
    return caseInsensitive ? "lower(?::text)" : "?";
}

std::string TPgConnection::TextMatch(const std::string& c, bool caseInsensitive, bool partial,
                                     int& binds) const {
    // A partial match binds the value twice: once for its length and once for the comparison. For
    // "smi" against "Smithson", the first three characters compare equal under lower().
    if (partial) {
        binds = 2;
        return caseInsensitive ? "lower(left(" + c + "::text, length(?::text))) = lower(?::text)"
                               : "left(" + c + "::text, length(?::text)) = ?::text";
    }
    binds = 1;
    // Both sides are cast to text, so columns of other types compare by their text form.
    return caseInsensitive ? "lower(" + c + "::text) = lower(?::text)" : c + "::text = ?::text";
}

std::optional<std::string> TPgConnection::FilterSql(const TFilterExpr& expr, const TFilterColumns& columns,
                                                    std::vector<TFilterValue>& params) const {
    // Text comparisons are written for UTF-8: another encoding's text is evaluated per record.
    if (!FUtf8) return std::nullopt;
    // The expression and parameters are passed unchanged to the PostgreSQL condition writer.
    return PgFilterSql(expr, columns, params);
}

std::string TPgConnection::TypeDecl(const std::string& engineDecl) const {
    std::string d = UpperCase(Trim(engineDecl));
    // Matches on the type name without its size, so "MONEY(10)" and "MONEY" both become the
    // CURRENCY domain.
    std::string base = d.substr(0, d.find('('));
    if (base == "MONEY") return "CURRENCY";
    if (base == "FLOAT") return "DOUBLE PRECISION";
    // These byte types drop their size: "BYTES(16)" becomes "BYTES". Other declarations keep
    // theirs, for example "varchar(30)" becomes "VARCHAR(30)".
    if (base == "BYTES" || base == "VARBYTES") return base;
    return d;
}

std::string TPgConnection::CreatedName(const std::string& name) const {
    // "Customers" becomes "customers", which is the name an unquoted reference to it resolves to
    // on the server.
    return LowerCase(name);
}

std::string TPgConnection::IndexColumn(const std::string& quotedColumn, bool caseInsensitive) const {
    // Produces the same expression as OrderExpr for the same column, so an index column and an
    // ordering term use the same text.
    return caseInsensitive ? "lower(" + quotedColumn + ")" : quotedColumn;
}

std::string TPgConnection::RowIdExpr(const std::string& table) {
    // Reads the catalogue through Columns on every call, so each call runs new queries.
    auto cols = Columns(table);
    const TColumnDesc* key = nullptr;
    int keys = 0;
    for (auto& c : cols)
        if (c.Pk) {
            ++keys;
            key = &c;
        }
    // Composite keys and tables without a key have no single integer to key rows with.
    if (keys != 1) return "";
    int size = 0;
    TFieldType t = FieldTypeOfDecl(key->Decl, size, key->AutoInc);
    // Only integer key types are accepted. A text or float key gives "", and that table has no
    // row-id expression.
    if (t != ftInteger && t != ftAutoInc && t != ftSmallint && t != ftLargeint) return "";
    return QuoteIdent(key->Name);
}

} // namespace qel::engine
