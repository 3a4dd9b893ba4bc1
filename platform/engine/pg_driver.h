#pragma once
// The engine's driver for PostgreSQL servers (driver name "POSTGRESQL"), through libpq. Statements are
// sent with their values as separate parameters (the extended protocol), never as SQL text; results
// come back as text and are converted like stored values of the other drivers.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/driver.h"

struct pg_conn;

namespace qel::engine {

class TPgConnection : public TSqlConnection {
public:
    // Connects with HOST, PORT, DATABASE NAME, USER NAME, PASSWORD, SSLMODE, APPLICATION NAME (or a
    // CONNECTION STRING); EDBEngineError (ecConnect) with the server's message on failure.
    TPgConnection(const TDriverParams& params, bool readOnly);
    ~TPgConnection() override;

    pg_conn* Handle() const { return FConn; }
    // The server's version (150018 for 15.18).
    int ServerVersion() const;

    const char* DriverName() const override { return "POSTGRESQL"; }
    const std::string& Target() const override { return FTarget; }
    std::unique_ptr<TDriverStatement> Prepare(const std::string& sql) override;
    void Exec(const std::string& sql) override;
    bool InTransaction() const override;
    void StartTransaction(TIsolation level) override;
    void Commit() override;
    void Rollback() override;
    void Atomically(const std::function<void()>& fn) override;
    int64_t Changes() const override { return FChanges; }
    int64_t TotalChanges() const override { return FTotalChanges; }
    int64_t LastInsertRowId() const override { return 0; }
    void* NativeHandle() const override { return FConn; }

    std::vector<std::string> TableNames(bool systemTables) override;
    std::vector<TColumnDesc> Columns(const std::string& table) override;
    std::vector<TIndexDesc> Indexes(const std::string& table, const std::vector<TColumnDesc>& cols) override;

    const char* TrueCondition() const override { return "TRUE"; }
    const char* FalseCondition() const override { return "FALSE"; }
    // The server sorts NULL as the largest value unless told otherwise.
    std::string NullsOrder(bool descending) const override {
        return descending ? " NULLS LAST" : " NULLS FIRST";
    }
    std::string OrderExpr(const std::string& quotedColumn, const std::string& collate,
                          bool caseInsensitive) const override;
    std::string OrderParam(const std::string& collate, bool caseInsensitive) const override;
    std::string TextMatch(const std::string& quotedColumn, bool caseInsensitive, bool partial,
                          int& binds) const override;
    std::optional<std::string> FilterSql(const TFilterExpr& expr, const TFilterColumns& columns,
                                         std::vector<TFilterValue>& params) const override;
    bool PagedStreams() const override { return true; }
    bool Returning() const override { return true; }
    std::string TypeDecl(const std::string& engineDecl) const override;
    std::string AutoIncDecl() const override { return "SERIAL PRIMARY KEY"; }
    std::string CreatedName(const std::string& name) const override;
    std::string IndexColumn(const std::string& quotedColumn, bool caseInsensitive) const override;
    std::string RowIdExpr(const std::string& table) override;

    // Used by statements.
    void CountChanges(int64_t n) {
        FChanges = n;
        FTotalChanges += n;
    }
    // Name of a table / of a table's column by the server's numbers ("" when unknown), cached.
    std::string RelationName(unsigned oid);
    std::string AttributeName(unsigned oid, int column);
    // The connection's error text, first line only.
    std::string LastError() const;

private:
    // The table's number in the search path, 0 when missing.
    unsigned TableOid(const std::string& table);
    void EnsureEngineTypes();
    pg_conn* FConn = nullptr;
    std::string FTarget;
    bool FUtf8 = false; // the server stores text as UTF-8
    int64_t FChanges = 0, FTotalChanges = 0;
    std::map<unsigned, std::string> FRelNames;
    std::map<std::pair<unsigned, int>, std::string> FAttNames;
};

// A filter expression as a condition in the server's SQL that selects exactly the records the
// expression accepts, with every literal bound; nullopt when it has no such form.
std::optional<std::string> PgFilterSql(const TFilterExpr& expr, const TFilterColumns& columns,
                                       std::vector<TFilterValue>& params);

// Rewrites "?" placeholders (outside quotes and comments) as $1, $2, ...; `count` gets their number.
std::string PgPlaceholders(const std::string& sql, int& count);

} // namespace qel::engine
