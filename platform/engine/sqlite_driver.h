#pragma once
// The engine's driver for SQLite database files (driver name "STANDARD"): one file per database,
// tables keyed by their row ids, case-insensitive order through the "QELNOCASE" collation.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/driver.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qel::engine {

class TSqliteConnection : public TSqlConnection {
public:
    // Opens (creating when `create`) the database file; EDBEngineError on failure.
    TSqliteConnection(const std::string& fileName, bool create, bool readOnly);
    ~TSqliteConnection() override;

    sqlite3* Handle() const { return FDb; }
    const std::string& FileName() const { return FFileName; }
    [[noreturn]] void Fail(const std::string& what) const;
    // Reads through memory-mapped I/O for the first `mmapBytes` of the file (0: plain reads) and keeps up
    // to `cacheKiB` kibibytes of pages in the connection's page cache.
    void Tune(int64_t mmapBytes, int64_t cacheKiB);

    const char* DriverName() const override { return "STANDARD"; }
    const std::string& Target() const override { return FFileName; }
    std::unique_ptr<TDriverStatement> Prepare(const std::string& sql) override;
    void Exec(const std::string& sql) override;
    bool InTransaction() const override;
    void StartTransaction(TIsolation level) override;
    void Commit() override;
    void Rollback() override;
    void Atomically(const std::function<void()>& fn) override;
    int64_t Changes() const override;
    int64_t TotalChanges() const override;
    int64_t LastInsertRowId() const override;
    void FlushBuffers() override;
    void* NativeHandle() const override { return FDb; }

    std::vector<std::string> TableNames(bool systemTables) override;
    std::vector<TColumnDesc> Columns(const std::string& table) override;
    std::vector<TIndexDesc> Indexes(const std::string& table, const std::vector<TColumnDesc>& cols) override;

    bool HasRowId() const override { return true; }
    std::string OrderExpr(const std::string& quotedColumn, const std::string& collate,
                          bool caseInsensitive) const override;
    std::string OrderParam(const std::string&, bool) const override { return "?"; }
    std::string TextMatch(const std::string& quotedColumn, bool caseInsensitive, bool partial,
                          int& binds) const override;
    std::string AutoIncDecl() const override { return "INTEGER PRIMARY KEY AUTOINCREMENT"; }
    std::string IndexColumn(const std::string& quotedColumn, bool caseInsensitive) const override {
        return caseInsensitive ? quotedColumn + " COLLATE NOCASE" : quotedColumn;
    }
    std::string RowIdExpr(const std::string&) override { return "rowid"; }
    // The file's schema version (changed by any connection's DDL) together with this connection's
    // rollbacks, which can bring the version back to a number it had before.
    int64_t SchemaStamp() override;

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FSchemaStmt = nullptr;
    std::string FFileName;
};

// Registers the engine's collations on a connection ("QELNOCASE": Unicode-aware case-insensitive).
void RegisterCollations(sqlite3* db);

} // namespace qel::engine
