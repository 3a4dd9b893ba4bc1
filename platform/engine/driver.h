#pragma once
// The driver layer of the database engine: what a database driver provides (a connection with
// transactions, prepared statements with bound values, a catalogue of tables, columns and indexes,
// and the few places where its SQL differs), the statement handle the engine works with, and the
// conversions between record buffers and stored values that every driver shares.
//
//   auto conn = engine::OpenConnection("STANDARD", {{"PATH", "/tmp/x.db"}}, false);
//   engine::TSqlStatement st(*conn, "SELECT name FROM people WHERE age > ?");
//   st.BindInt(1, 30);
//   while (st.Step()) use(st.ColumnText(0));
//
// SQL given to a driver always uses "?" placeholders; values are bound, never pasted into the text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/fields.h"
#include "platform/data/filter_expr.h"

namespace qel::engine {

// Error codes of the engine (reported in EDBEngineError::ErrorCode).
enum : int {
    ecOk = 0,
    ecNotFound = 8710,  // table, alias or database missing
    ecLocked = 10243,   // table is busy (exclusive use)
    ecReadOnly = 10253, // cannot modify
    ecNoTransaction = 10499,
    ecInvalidHandle = 9986, // unknown or dropped filter handle
    ecSql = 13059,          // the database reported an error
    ecNotSupported = 12289,
    ecConnect = 15873, // the database server refused or could not be reached
};

[[noreturn]] void EngineError(const std::string& message, int code);

// Double-quotes an identifier for SQL ("a""b").
std::string QuoteIdent(std::string_view name);

// What a result column holds in the current row (the values match SQLite's type codes).
enum TColumnKind : int { ckInteger = 1, ckFloat = 2, ckText = 3, ckBlob = 4, ckNull = 5 };

// Isolation levels a transaction can ask for (the order of TTransIsolation).
enum class TIsolation { DirtyRead, ReadCommitted, RepeatableRead };

// One prepared statement of a driver. Parameters are 1-based, columns 0-based.
class TDriverStatement {
public:
    virtual ~TDriverStatement() = default;
    // Back to before the first row, bindings cleared.
    virtual void Reset() = 0;
    virtual void BindNull(int i) = 0;
    virtual void BindInt(int i, int64_t v) = 0;
    virtual void BindFloat(int i, double v) = 0;
    virtual void BindText(int i, std::string_view v) = 0;
    virtual void BindBlob(int i, std::string_view v) = 0;
    virtual int ParamCount() const = 0;
    // Steps once: true with a row, false when done; EDBEngineError on failure.
    virtual bool Step() = 0;
    virtual int ColumnCount() const = 0;
    virtual int ColumnType(int c) const = 0; // a TColumnKind
    virtual int64_t ColumnInt(int c) const = 0;
    virtual double ColumnFloat(int c) const = 0;
    virtual std::string_view ColumnText(int c) const = 0;
    virtual std::string_view ColumnBlob(int c) const = 0;
    virtual std::string ColumnName(int c) const = 0;
    virtual std::string ColumnDeclType(int c) const = 0;
    virtual std::string ColumnTableName(int c) const = 0;
    virtual std::string ColumnOriginName(int c) const = 0;
    virtual bool ReadOnly() const = 0;
    virtual void* NativeHandle() const = 0;
};

// A column of a table as the catalogue describes it.
struct TColumnDesc {
    std::string Name;
    std::string Decl; // declared type in the engine's terms ("VARCHAR(30)", "MEMO", "INTEGER")
    bool NotNull = false;
    int Pk = 0; // position in the primary key (1-based), 0 when not part of it
    bool Hidden = false;
    bool AutoInc = false;
    std::string ServerType; // the server's own name of the type, where it differs from Decl's
};

// A table column a filter expression reads: its name, field type and the server's type name.
struct TFilterColumn {
    std::string Name;
    TFieldType Type = ftUnknown;
    std::string ServerType;
};
// The column of a field slot; nullopt when the field has none a filter can use in SQL.
using TFilterColumns = std::function<std::optional<TFilterColumn>(int slot)>;

struct TIndexColumnDesc {
    std::string Name;
    bool Desc = false;
    bool CaseInsensitive = false;
    std::string Collate; // the driver's collation name, "" for the column's own order
};

struct TIndexDesc {
    std::string Name; // "" for the primary key
    bool Unique = false, Primary = false, Expression = false;
    std::string ExprText;
    std::vector<TIndexColumnDesc> Cols;
};

class TSqlConnection {
public:
    virtual ~TSqlConnection() = default;
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    // "STANDARD" (SQLite files) or "POSTGRESQL".
    virtual const char* DriverName() const = 0;
    // What the connection reaches, without secrets: a file name or user@host:port/database.
    virtual const std::string& Target() const = 0;
    virtual std::unique_ptr<TDriverStatement> Prepare(const std::string& sql) = 0;
    // Runs statements without results (no parameters: only for fixed text built by the engine).
    virtual void Exec(const std::string& sql) = 0;
    virtual bool InTransaction() const = 0;
    virtual void StartTransaction(TIsolation level) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Runs fn inside a transaction of its own when none is active (a savepoint otherwise is not
    // needed by callers); rolls back what fn did when it throws.
    virtual void Atomically(const std::function<void()>& fn) = 0;
    // Rows changed by the last statement / by every statement of the connection so far.
    virtual int64_t Changes() const = 0;
    virtual int64_t TotalChanges() const = 0;
    // Row id of the last insert (drivers with row ids); 0 otherwise.
    virtual int64_t LastInsertRowId() const = 0;
    // Writes pending pages inside a transaction; a no-op where the server owns the pages.
    virtual void FlushBuffers() {}
    virtual void* NativeHandle() const = 0;

    // ---- catalogue
    virtual std::vector<std::string> TableNames(bool systemTables) = 0;
    // Empty when the table does not exist.
    virtual std::vector<TColumnDesc> Columns(const std::string& table) = 0;
    // The primary key first.
    virtual std::vector<TIndexDesc> Indexes(const std::string& table,
                                            const std::vector<TColumnDesc>& cols) = 0;

    // ---- schema changes
    // A value that changes whenever the schema this connection sees may have changed, so that
    // catalogue answers (a table's indexes) can be kept while it stays the same. A driver that can
    // ask the database cheaply sees changes made by any connection; the base value counts only the
    // changes this connection made itself (see SchemaChanged).
    virtual int64_t SchemaStamp() { return FSchemaGen; }
    // Records that this connection ran something that may have changed the schema (DDL, or a
    // rollback that may have undone some).
    void SchemaChanged() { ++FSchemaGen; }

    // ---- where the SQL differs
    // The table has an integer row id the engine can key rows with ("rowid").
    virtual bool HasRowId() const { return false; }
    // A condition that holds for every row, and one that holds for none.
    virtual const char* TrueCondition() const { return "1"; }
    virtual const char* FalseCondition() const { return "0"; }
    // What an ORDER BY term or index column adds so that NULL sorts before every value ascending
    // (and after every value descending), as the engine's key searches expect.
    virtual std::string NullsOrder(bool /*descending*/) const { return ""; }
    // An ordering expression for a column under an index column's collation, and the placeholder
    // a value compared with it is written as.
    virtual std::string OrderExpr(const std::string& quotedColumn, const std::string& collate,
                                  bool caseInsensitive) const = 0;
    virtual std::string OrderParam(const std::string& collate, bool caseInsensitive) const = 0;
    // Equality of a text column and a bound value (partial: the column starts with it); `binds`
    // is how many times the value is bound.
    virtual std::string TextMatch(const std::string& quotedColumn, bool caseInsensitive, bool partial,
                                  int& binds) const = 0;
    // A filter expression as a condition in this driver's SQL that selects exactly the rows the
    // expression accepts, its literals appended to `params`; nullopt (params untouched) when the
    // expression has no exact form and has to be evaluated per record.
    virtual std::optional<std::string> FilterSql(const TFilterExpr& expr, const TFilterColumns& columns,
                                                 std::vector<TFilterValue>& params) const;
    // Long result streams are read in pages ("LIMIT ?") and continued from the last key.
    virtual bool PagedStreams() const { return false; }
    // INSERT and UPDATE can return the key of the written row ("RETURNING").
    virtual bool Returning() const { return false; }
    // The declaration of a column type in CREATE TABLE, from the engine's declared type.
    virtual std::string TypeDecl(const std::string& engineDecl) const { return engineDecl; }
    // The name a table, column or index created by the engine gets (a server folds unquoted names
    // to lower case, so the engine's names are made so that plain SQL finds them).
    virtual std::string CreatedName(const std::string& name) const { return name; }
    // The declaration of an auto-incrementing primary key column.
    virtual std::string AutoIncDecl() const = 0;
    // An index column: the column, case-insensitive when asked.
    virtual std::string IndexColumn(const std::string& quotedColumn, bool caseInsensitive) const = 0;
    // The expression that keys a row of a live query over `table` as an integer, "" when none.
    virtual std::string RowIdExpr(const std::string& table) = 0;

protected:
    TSqlConnection() = default;
    int64_t FSchemaGen = 0;
};

// A prepared statement of any driver.
class TSqlStatement {
public:
    TSqlStatement() = default;
    TSqlStatement(TSqlConnection& conn, const std::string& sql) : FStmt(conn.Prepare(sql)), FSql(sql) {}
    TSqlStatement(TSqlStatement&&) noexcept = default;
    TSqlStatement& operator=(TSqlStatement&&) noexcept = default;

    bool Valid() const { return FStmt != nullptr; }
    void* Handle() const { return FStmt ? FStmt->NativeHandle() : nullptr; }
    const std::string& Sql() const { return FSql; }
    void Reset() {
        if (FStmt) FStmt->Reset();
    }
    void BindNull(int i) { FStmt->BindNull(i); }
    void BindInt(int i, int64_t v) { FStmt->BindInt(i, v); }
    void BindFloat(int i, double v) { FStmt->BindFloat(i, v); }
    void BindText(int i, std::string_view v) { FStmt->BindText(i, v); }
    void BindBlob(int i, std::string_view v) { FStmt->BindBlob(i, v); }
    void Bind(int i, const TFieldValue& v, bool asBlob = false);
    int ParamCount() const { return FStmt->ParamCount(); }
    bool Step() { return FStmt->Step(); }
    // Runs to completion (statements without rows).
    void Execute() {
        while (Step()) {
        }
    }
    int ColumnCount() const { return FStmt->ColumnCount(); }
    int ColumnType(int c) const { return FStmt->ColumnType(c); }
    bool IsNull(int c) const { return FStmt->ColumnType(c) == ckNull; }
    int64_t ColumnInt(int c) const { return FStmt->ColumnInt(c); }
    double ColumnFloat(int c) const { return FStmt->ColumnFloat(c); }
    std::string_view ColumnText(int c) const { return FStmt->ColumnText(c); }
    std::string_view ColumnBlob(int c) const { return FStmt->ColumnBlob(c); }
    std::string ColumnName(int c) const { return FStmt->ColumnName(c); }
    std::string ColumnDeclType(int c) const { return FStmt->ColumnDeclType(c); }
    std::string ColumnTableName(int c) const { return FStmt->ColumnTableName(c); }
    std::string ColumnOriginName(int c) const { return FStmt->ColumnOriginName(c); }
    // The value as stored (integer, float, text or blob bytes, null).
    void ReadRaw(int c, TFieldValue& out) const;
    bool ReadOnly() const { return FStmt->ReadOnly(); }

private:
    std::unique_ptr<TDriverStatement> FStmt;
    std::string FSql;
};

// Connection settings: (NAME, value) pairs as a database's Params give them, names upper-case.
using TDriverParams = std::vector<std::pair<std::string, std::string>>;

// The canonical name of a driver ("STANDARD", "POSTGRESQL"), "" when unknown.
std::string CanonicalDriverName(std::string_view name);
// The drivers this build has.
std::vector<std::string> DriverNames();
// Connects through the named driver; EDBEngineError (ecConnect / ecNotFound) on failure.
// STANDARD takes PATH (the database file) plus MMAP SIZE and CACHE SIZE; POSTGRESQL takes HOST, PORT,
// DATABASE NAME, USER NAME, PASSWORD, SSLMODE, APPLICATION NAME or a CONNECTION STRING.
std::unique_ptr<TSqlConnection> OpenConnection(const std::string& driver, const TDriverParams& params,
                                               bool readOnly);

// Field type of a declared column type, with its size ("VARCHAR(30)" -> ftString, 30).
TFieldType FieldTypeOfDecl(std::string_view declType, int& size, bool autoInc);

// Converts between a field's value in a record buffer and its stored form.
void ToStorage(TFieldType type, const TFieldValue& in, TFieldValue& out);
void FromStorage(TFieldType type, const TSqlStatement& st, int column, TFieldValue& out);
bool IsBlobType(TFieldType type);
bool IsTextType(TFieldType type);

} // namespace qel::engine
