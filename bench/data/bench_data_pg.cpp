// The table cursor benchmarks of bench_data on a PostgreSQL server: the same generated 1,000,000-row
// table (loaded once into the server), each case next to raw libpq statements that do the same work.
// The server comes from QEL_PG_CONNINFO; scripts/with-postgres.sh starts a private one:
//   scripts/with-postgres.sh build/release/bench/data/bench_data_pg
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/data/big_table.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"

using namespace qel;
using namespace qel::bench;

namespace {

// An unset variable becomes the empty string; NoServer treats that as "no server" and skips.
std::string ConnInfo() {
    const char* e = std::getenv("QEL_PG_CONNINFO");
    return e ? e : "";
}

// Any failed connection ends the process. Every benchmark calls NoServer first, so this is reached
// only when a connection string is set.
PGconn* Connect() {
    PGconn* c = PQconnectdb(ConnInfo().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "bench_data_pg: %s", PQerrorMessage(c));
        std::exit(1);
    }
    return c;
}

// Both status values are accepted because this runs DDL and VACUUM (command results) as well as
// queries. Errors are only printed, and the run goes on.
void Exec(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "bench_data_pg: %s: %s", sql, PQresultErrorMessage(r));
    PQclear(r);
}

// The table of bench_data, loaded with COPY when the server does not have it yet. The name index is
// case-insensitive (on lower(name)) and sorts NULL first, as the engine creates its indexes.
void EnsureTable() {
    PGconn* c = Connect();
    // A missing table makes this query fail, which leaves `have` false. A table whose count is not
    // exactly kRows also counts as missing, so a partial load is dropped and rebuilt.
    PGresult* r = PQexec(c, "SELECT count(*) FROM big");
    const bool have = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0)) == kRows;
    PQclear(r);
    if (!have) {
        Exec(c, "DROP TABLE IF EXISTS big");
        Exec(c, "CREATE TABLE big (id integer NOT NULL PRIMARY KEY, name varchar(30), city varchar(20), "
                "amount double precision, code integer)");
        // The COPY result only signals that the server is ready for data; it is freed before the
        // rows are streamed.
        r = PQexec(c, "COPY big FROM STDIN");
        PQclear(r);
        std::string buf;
        char line[160];
        // Row i holds id i, NameOf(i), kCities[i % 8], amount (i*7919 mod 100000)/100 and code
        // i*31 mod 10007. For i = 1 that is amount 79.19 and code 31. The 64-bit products avoid
        // overflow, since 1,000,000*7919 exceeds the int range.
        for (int i = 1; i <= kRows; ++i) {
            std::snprintf(line, sizeof line, "%d\t%s\t%s\t%.2f\t%lld\n", i,
                          NameOf(static_cast<uint32_t>(i)).c_str(), kCities[i % 8],
                          static_cast<double>(int64_t{i} * 7919 % 100000) / 100.0,
                          static_cast<long long>(int64_t{i} * 31 % 10007));
            buf += line;
            // The buffer is sent once it passes 1 MiB, and again at the last row, so the final
            // partial chunk is not lost.
            if (buf.size() > (1 << 20) || i == kRows) {
                PQputCopyData(c, buf.data(), static_cast<int>(buf.size()));
                buf.clear();
            }
        }
        // Ending the copy and then fetching the result is what yields the load's final status.
        PQputCopyEnd(c, nullptr);
        r = PQgetResult(c);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) std::fprintf(stderr, "COPY: %s", PQresultErrorMessage(r));
        PQclear(r);
        // The index is built after the data is in, so the load itself writes no index entries.
        // VACUUM ANALYZE then gathers the statistics the planner uses.
        Exec(c, "CREATE INDEX byname ON big (lower(name) NULLS FIRST)");
        Exec(c, "VACUUM ANALYZE big");
    }
    PQfinish(c);
}

// The database and table are opened once and shared by every engine benchmark through E(). The
// cursor position carries over between benchmarks, so each one positions the cursor itself before
// timing.
struct Engine {
    std::unique_ptr<TDatabase> Db;
    std::unique_ptr<TTable> T;
    Engine() {
        EnsureTable();
        Db = std::make_unique<TDatabase>(nullptr);
        Db->SetDatabaseName("BENCHPG");
        Db->SetDriverName("POSTGRESQL");
        Db->GetParams()->Add("CONNECTION STRING=" + ConnInfo());
        Db->Open();
        T = std::make_unique<TTable>(nullptr);
        T->SetDatabaseName("BENCHPG");
        T->SetTableName("big");
        // The index named here is the one EnsureTable creates.
        T->SetIndexName("byname");
        T->Open();
    }
};

Engine& E() {
    static Engine e;
    return e;
}

// Construction connects first and then runs EnsureTable, which opens a second connection of its
// own to check the row count.
struct Raw {
    PGconn* C;
    Raw() : C(Connect()) { EnsureTable(); }
    ~Raw() { PQfinish(C); }
    // Runs a statement with text parameters; the caller frees the result.
    PGresult* Run(const char* sql, std::vector<std::string> params = {}) const {
        // These pointers refer to the strings in params, which live until Run returns, past the
        // PQexecParams call.
        std::vector<const char*> v;
        for (auto& p : params) v.push_back(p.c_str());
        // Passing null parameter types leaves type inference to the server. Null formats send
        // every parameter as text, and the final 0 asks for text results.
        PGresult* r =
            PQexecParams(C, sql, static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
        // Only row-returning statements are expected. On error the message is printed, but the
        // result is still returned, and the caller must free it.
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "%s: %s", sql, PQresultErrorMessage(r));
        return r;
    }
};

Raw& R() {
    static Raw r;
    return r;
}

// Reads a row's columns as the dataset does (numbers parsed from their text).
int64_t Consume(const PGresult* r, int row) {
    // libpq returns a NULL value as an empty string, so a NULL name adds a length of 0 and a first
    // byte of 0.
    int64_t acc = std::strtoll(PQgetvalue(r, row, 0), nullptr, 10);
    acc += PQgetlength(r, row, 1) + PQgetvalue(r, row, 1)[0];
    acc += PQgetlength(r, row, 2);
    acc += static_cast<int64_t>(std::strtod(PQgetvalue(r, row, 3), nullptr));
    acc += std::strtoll(PQgetvalue(r, row, 4), nullptr, 10);
    return acc;
}

// The engine's order: the index's expression, then the primary key; a page at a time.
const char* kCols = "SELECT id, name, city, amount, code FROM big ";
// NULLS FIRST ascending and DESC NULLS LAST are exact reverses, so the first row of kOrderDesc is
// the last row of kOrder.
const char* kOrder = " ORDER BY lower(name) NULLS FIRST, id";
const char* kOrderDesc = " ORDER BY lower(name) DESC NULLS LAST, id DESC";

// The pieces carry their own spaces: Sql("", kOrder, " LIMIT 64") gives "SELECT id, name, city,
// amount, code FROM big  ORDER BY lower(name) NULLS FIRST, id LIMIT 64".
std::string Sql(const std::string& where, const char* order, const char* limit) {
    return std::string(kCols) + where + order + limit;
}

// Every benchmark calls this before touching E() or R(), so without a server nothing connects and
// the case is marked skipped.
bool NoServer(benchmark::State& state) {
    if (!ConnInfo().empty()) return false;
    state.SkipWithError("QEL_PG_CONNINFO is not set (run through scripts/with-postgres.sh)");
    return true;
}

// ---- open ----

void BM_PgOpen(benchmark::State& state) {
    if (NoServer(state)) return;
    // Creating the shared engine here loads the table, if needed, before timing starts.
    E();
    for (auto _ : state) {
        TDatabase db(nullptr);
        db.SetDatabaseName("BENCHPGOPEN");
        db.SetDriverName("POSTGRESQL");
        db.GetParams()->Add("CONNECTION STRING=" + ConnInfo());
        db.Open();
        TTable t(nullptr);
        t.SetDatabaseName("BENCHPGOPEN");
        t.SetTableName("big");
        t.SetIndexName("byname");
        t.Open();
        benchmark::DoNotOptimize(t.FieldByName("name")->AsString());
        t.Close();
        db.Close();
    }
}
BENCHMARK(BM_PgOpen)->Unit(benchmark::kMicrosecond);

// Connect, learn the table's columns, its primary key and indexes, read the first page in index order.
void BM_PgOpen_raw_libpq(benchmark::State& state) {
    if (NoServer(state)) return;
    // This also ensures the table is loaded before the timed loop.
    R();
    const std::string first = Sql("", kOrder, " LIMIT 64");
    for (auto _ : state) {
        // A fresh connection is made each iteration and closed by the destructor at the end of the
        // iteration.
        Raw raw;
        PGresult* cols = raw.Run("SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull FROM "
                                 "pg_attribute a WHERE a.attrelid = 'big'::regclass AND a.attnum > 0");
        PGresult* ix = raw.Run("SELECT indkey::text, indisprimary, pg_get_indexdef(indexrelid) FROM pg_index "
                               "WHERE indrelid = 'big'::regclass");
        PGresult* r = raw.Run(first.c_str());
        benchmark::DoNotOptimize(Consume(r, 0) + PQntuples(cols) + PQntuples(ix));
        PQclear(r);
        PQclear(ix);
        PQclear(cols);
    }
}
BENCHMARK(BM_PgOpen_raw_libpq)->Unit(benchmark::kMicrosecond);

// ---- First / Last ----

void BM_PgFirst(benchmark::State& state) {
    if (NoServer(state)) return;
    auto& t = *E().T;
    for (auto _ : state) {
        t.First();
        benchmark::DoNotOptimize(t.FieldByName("id")->AsInteger());
    }
}
BENCHMARK(BM_PgFirst)->Unit(benchmark::kMicrosecond);

void BM_PgFirst_raw_libpq(benchmark::State& state) {
    if (NoServer(state)) return;
    const std::string sql = Sql("", kOrder, " LIMIT 64");
    for (auto _ : state) {
        PGresult* r = R().Run(sql.c_str());
        benchmark::DoNotOptimize(Consume(r, 0));
        PQclear(r);
    }
}
BENCHMARK(BM_PgFirst_raw_libpq)->Unit(benchmark::kMicrosecond);

void BM_PgLast(benchmark::State& state) {
    if (NoServer(state)) return;
    auto& t = *E().T;
    for (auto _ : state) {
        t.Last();
        benchmark::DoNotOptimize(t.FieldByName("id")->AsInteger());
    }
}
BENCHMARK(BM_PgLast)->Unit(benchmark::kMicrosecond);

void BM_PgLast_raw_libpq(benchmark::State& state) {
    if (NoServer(state)) return;
    const std::string sql = Sql("", kOrderDesc, " LIMIT 64");
    for (auto _ : state) {
        PGresult* r = R().Run(sql.c_str());
        benchmark::DoNotOptimize(Consume(r, 0));
        PQclear(r);
    }
}
BENCHMARK(BM_PgLast_raw_libpq)->Unit(benchmark::kMicrosecond);

// ---- Next, one row at a time (pages are read as they run out) ----

void BM_PgNext(benchmark::State& state) {
    if (NoServer(state)) return;
    auto& t = *E().T;
    // The cursor is positioned once, outside the loop. Each iteration makes one Next and wraps to
    // First at the end, so the cursor never steps past Eof.
    t.First();
    for (auto _ : state) {
        t.Next();
        if (t.Eof()) t.First();
        benchmark::DoNotOptimize(t.FieldByName("id")->AsInteger());
    }
}
BENCHMARK(BM_PgNext)->Unit(benchmark::kMicrosecond);

// ---- full scan ----

void BM_PgNextFullScan(benchmark::State& state) {
    if (NoServer(state)) return;
    auto& t = *E().T;
    TField* name = t.FieldByName("name");
    for (auto _ : state) {
        int64_t n = 0;
        t.First();
        while (!t.Eof()) {
            n += static_cast<int64_t>(name->GetFieldValue()->S.size());
            t.Next();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PgNextFullScan)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole table in index order as one result.
void BM_PgNextFullScan_raw_libpq(benchmark::State& state) {
    if (NoServer(state)) return;
    const std::string sql = Sql("", kOrder, "");
    for (auto _ : state) {
        PGresult* r = R().Run(sql.c_str());
        int64_t n = 0;
        // The entire million-row result is held in client memory before it is read.
        for (int i = 0; i < PQntuples(r); ++i) n += Consume(r, i);
        benchmark::DoNotOptimize(n);
        PQclear(r);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PgNextFullScan_raw_libpq)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- MoveBy jumps ----

void BM_PgMoveBy1000(benchmark::State& state) {
    if (NoServer(state)) return;
    auto& t = *E().T;
    t.First();
    // After First, MoveBy(400000) lands on row 400,001. The alternating ±1000 moves then swing
    // between rows 400,001 and 401,001.
    t.MoveBy(400000);
    int dir = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.MoveBy(1000 * dir));
        dir = -dir;
    }
}
BENCHMARK(BM_PgMoveBy1000)->Unit(benchmark::kMicrosecond);

// From the current row's key, the next (or previous) 1,000 rows in index order, keyset style.
void BM_PgMoveBy1000_raw_libpq(benchmark::State& state) {
    if (NoServer(state)) return;
    // The plain bound on lower(name) lets the index seek, and the row comparison breaks ties on
    // equal names by id, so no row is skipped or repeated.
    const std::string fwd =
        Sql("WHERE lower(name) >= lower($1) AND (lower(name), id) > (lower($1), $2)", kOrder, " LIMIT 1000");
    const std::string bwd = Sql("WHERE lower(name) <= lower($1) AND (lower(name), id) < (lower($1), $2)",
                                kOrderDesc, " LIMIT 1000");
    // Skipping 400,000 rows starts at row 400,001, the same row the cursor benchmark starts from.
    PGresult* start = R().Run(Sql("", kOrder, " OFFSET 400000 LIMIT 1").c_str());
    std::string name = PQgetvalue(start, 0, 1), id = PQgetvalue(start, 0, 0);
    PQclear(start);
    int dir = 1;
    for (auto _ : state) {
        PGresult* r = R().Run((dir > 0 ? fwd : bwd).c_str(), {name, id});
        // The last row fetched becomes the next starting key, so the backward step returns to the
        // row the forward step began from.
        const int last = PQntuples(r) - 1;
        benchmark::DoNotOptimize(Consume(r, last));
        name = PQgetvalue(r, last, 1);
        id = PQgetvalue(r, last, 0);
        PQclear(r);
        dir = -dir;
    }
}
BENCHMARK(BM_PgMoveBy1000_raw_libpq)->Unit(benchmark::kMicrosecond);

// ---- FindKey ----

void BM_PgFindKey(benchmark::State& state) {
    if (NoServer(state)) return;
    auto& t = *E().T;
    uint32_t i = 1;
    int found = 0;
    for (auto _ : state) {
        // The same sequence as bench_data, kept in 1..999983: from i = 1, (1*48271) % 999983 + 1 =
        // 48272.
        i = (i * 48271u) % 999983u + 1;
        found += t.FindKey(Variant(NameOf(i))) ? 1 : 0;
    }
    // A run in which no lookup succeeded is reported as an error rather than as a timing.
    if (found == 0) state.SkipWithError("no key found");
}
BENCHMARK(BM_PgFindKey)->Unit(benchmark::kMicrosecond);

void BM_PgFindKey_raw_libpq(benchmark::State& state) {
    if (NoServer(state)) return;
    // Applying lower on both sides matches the index expression, so the lookup can use byname.
    const std::string sql = Sql("WHERE lower(name) = lower($1)", kOrder, " LIMIT 1");
    uint32_t i = 1;
    for (auto _ : state) {
        i = (i * 48271u) % 999983u + 1;
        PGresult* r = R().Run(sql.c_str(), {NameOf(i)});
        if (PQntuples(r)) benchmark::DoNotOptimize(Consume(r, 0));
        PQclear(r);
    }
}
BENCHMARK(BM_PgFindKey_raw_libpq)->Unit(benchmark::kMicrosecond);

// ---- SetRange + RecordCount ----

void BM_PgSetRangeRecordCount(benchmark::State& state) {
    if (NoServer(state)) return;
    auto& t = *E().T;
    int64_t total = 0;
    for (auto _ : state) {
        t.SetRange(VarArrayOf({"ka"}), VarArrayOf({"kb"}));
        total += t.RecordCount();
    }
    // The range is cancelled so later benchmarks on the shared table see all rows.
    t.CancelRange();
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PgSetRangeRecordCount)->Unit(benchmark::kMillisecond);

void BM_PgSetRangeRecordCount_raw_libpq(benchmark::State& state) {
    if (NoServer(state)) return;
    // The baseline makes two round trips per iteration: the count, then the first 64 rows of the
    // range.
    const std::string first =
        Sql("WHERE lower(name) >= lower($1) AND lower(name) <= lower($2)", kOrder, " LIMIT 64");
    for (auto _ : state) {
        PGresult* c =
            R().Run("SELECT count(*) FROM big WHERE lower(name) >= lower($1) AND lower(name) <= lower($2)",
                    {"ka", "kb"});
        PGresult* r = R().Run(first.c_str(), {"ka", "kb"});
        benchmark::DoNotOptimize(std::atoi(PQgetvalue(c, 0, 0)) + Consume(r, 0));
        PQclear(r);
        PQclear(c);
    }
}
BENCHMARK(BM_PgSetRangeRecordCount_raw_libpq)->Unit(benchmark::kMillisecond);

// ---- Locate on a field without an index ----

void BM_PgLocateNonIndexed(benchmark::State& state) {
    if (NoServer(state)) return;
    auto& t = *E().T;
    int code = 1;
    for (auto _ : state) {
        // Codes follow 1 → 37 → 1369 → 618 (50653 mod 10007), within 0..10006, the same range as
        // the stored codes.
        code = (code * 37) % 10007;
        benchmark::DoNotOptimize(t.Locate("code", code, {}));
    }
}
BENCHMARK(BM_PgLocateNonIndexed)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PgLocateNonIndexed_raw_libpq(benchmark::State& state) {
    if (NoServer(state)) return;
    // No LIMIT is used, so every row with this code comes back and only row 0 is read. EnsureTable
    // creates no index on code.
    const std::string sql = Sql("WHERE code = $1", kOrder, "");
    int code = 1;
    for (auto _ : state) {
        code = (code * 37) % 10007;
        PGresult* r = R().Run(sql.c_str(), {std::to_string(code)});
        if (PQntuples(r)) benchmark::DoNotOptimize(Consume(r, 0));
        PQclear(r);
    }
}
BENCHMARK(BM_PgLocateNonIndexed_raw_libpq)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Google Benchmark supplies main; each case skips itself when no server is configured.
BENCHMARK_MAIN();
