// Table cursor benchmarks on a generated 1,000,000-row table with a secondary (case-insensitive)
// index, each next to the raw SQLite statements that do the same work.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/data/big_table.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"

using namespace qel;
using namespace qel::bench;

namespace {

struct Engine : TBigTable {
    Engine() : TBigTable("BENCHDB") {}
};

Engine& E() {
    static Engine e;
    return e;
}

// The settings the engine gives its connections (memory-mapped reads, a 64 MiB page cache), so that
// the baselines measure the same SQLite.
void Tune(sqlite3* db) {
    sqlite3_exec(db, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
}

struct Raw {
    sqlite3* Db = nullptr;
    Raw() {
        sqlite3_open_v2(DbFile().c_str(), &Db, SQLITE_OPEN_READONLY, nullptr);
        Tune(Db);
    }
    ~Raw() { sqlite3_close(Db); }
    sqlite3_stmt* Prep(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(Db, sql, -1, &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(Db));
        return st;
    }
};

Raw& R() {
    static Raw r;
    return r;
}

// Reads the row's columns as the dataset does.
int64_t Consume(sqlite3_stmt* st) {
    int64_t acc = sqlite3_column_int64(st, 0);
    acc += sqlite3_column_bytes(st, 1);
    const unsigned char* name = sqlite3_column_text(st, 1);
    acc += name ? name[0] : 0;
    acc += sqlite3_column_bytes(st, 2);
    acc += static_cast<int64_t>(sqlite3_column_double(st, 3));
    acc += sqlite3_column_int64(st, 4);
    return acc;
}

const char* kOrdered = "SELECT rowid, Name, City, Amount, Code FROM big ORDER BY Name COLLATE NOCASE, rowid";

// ---- open ----

// Opening as a program does: connect to the database file, open the table in index order, read the first
// row, close everything.
void BM_Open(benchmark::State& state) {
    const std::string file = DbFile();
    for (auto _ : state) {
        TDatabase db(nullptr);
        db.SetDatabaseName("BENCHOPEN");
        db.GetParams()->Add("PATH=" + file);
        db.Open();
        TTable t(nullptr);
        t.SetDatabaseName("BENCHOPEN");
        t.SetTableName("big");
        t.SetIndexName("ByName");
        t.Open();
        benchmark::DoNotOptimize(t.FieldByName("Name")->AsString());
        t.Close();
        db.Close();
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond);

// The same with SQLite alone: open the file, learn the table's columns (what any data layer must know to
// present them), read the first row in index order, close.
void BM_Open_raw_sqlite(benchmark::State& state) {
    const std::string file = DbFile();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        Tune(db);
        sqlite3_stmt* cols = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info('big')", -1, &cols, nullptr);
        int64_t n = 0;
        while (sqlite3_step(cols) == SQLITE_ROW) n += sqlite3_column_bytes(cols, 0);
        sqlite3_finalize(cols);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kOrdered, -1, &st, nullptr);
        sqlite3_step(st);
        n += Consume(st);
        benchmark::DoNotOptimize(n);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_Open_raw_sqlite)->Unit(benchmark::kMicrosecond);

// ---- First / Last ----

void BM_First(benchmark::State& state) {
    auto& t = *E().T;
    for (auto _ : state) {
        t.First();
        benchmark::DoNotOptimize(t.FieldByName("Id")->AsInteger());
    }
}
BENCHMARK(BM_First)->Unit(benchmark::kMicrosecond);

void BM_First_raw_sqlite(benchmark::State& state) {
    sqlite3_stmt* st = R().Prep(kOrdered);
    for (auto _ : state) {
        sqlite3_reset(st);
        sqlite3_step(st);
        benchmark::DoNotOptimize(Consume(st));
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_First_raw_sqlite)->Unit(benchmark::kMicrosecond);

void BM_Last(benchmark::State& state) {
    auto& t = *E().T;
    for (auto _ : state) {
        t.Last();
        benchmark::DoNotOptimize(t.FieldByName("Id")->AsInteger());
    }
}
BENCHMARK(BM_Last)->Unit(benchmark::kMicrosecond);

void BM_Last_raw_sqlite(benchmark::State& state) {
    sqlite3_stmt* st = R().Prep(
        "SELECT rowid, Name, City, Amount, Code FROM big ORDER BY Name COLLATE NOCASE DESC, rowid DESC");
    for (auto _ : state) {
        sqlite3_reset(st);
        sqlite3_step(st);
        benchmark::DoNotOptimize(Consume(st));
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_Last_raw_sqlite)->Unit(benchmark::kMicrosecond);

// ---- full scan with Next ----

void BM_NextFullScan(benchmark::State& state) {
    auto& t = *E().T;
    TField* name = t.FieldByName("Name");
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
BENCHMARK(BM_NextFullScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NextFullScan_raw_sqlite(benchmark::State& state) {
    sqlite3_stmt* st = R().Prep(kOrdered);
    for (auto _ : state) {
        int64_t n = 0;
        sqlite3_reset(st);
        while (sqlite3_step(st) == SQLITE_ROW) n += Consume(st);
        benchmark::DoNotOptimize(n);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_NextFullScan_raw_sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- MoveBy jumps ----

void BM_MoveBy1000(benchmark::State& state) {
    auto& t = *E().T;
    t.First();
    t.MoveBy(400000);
    int dir = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.MoveBy(1000 * dir));
        dir = -dir;
    }
}
BENCHMARK(BM_MoveBy1000)->Unit(benchmark::kMicrosecond);

// The same moves with SQLite alone: from the current row (its key), 1,000 rows forward in index order,
// then 1,000 rows back from there, over the same rows as the table cursor.
void BM_MoveBy1000_raw_sqlite(benchmark::State& state) {
    // SQLite seeks the index with a bound on its leading column; the row value orders the rest.
    sqlite3_stmt* fwd =
        R().Prep("SELECT rowid, Name, City, Amount, Code FROM big WHERE Name COLLATE NOCASE >= ?1 "
                 "AND (Name COLLATE NOCASE, rowid) > (?1, ?2) ORDER BY Name COLLATE NOCASE, rowid");
    sqlite3_stmt* bwd =
        R().Prep("SELECT rowid, Name, City, Amount, Code FROM big WHERE Name COLLATE NOCASE <= ?1 "
                 "AND (Name COLLATE NOCASE, rowid) < (?1, ?2) ORDER BY Name COLLATE NOCASE DESC, "
                 "rowid DESC");
    // Start where the cursor benchmark starts: row 400,001 in index order.
    sqlite3_stmt* st = R().Prep(kOrdered);
    for (int i = 0; i <= 400000; ++i) sqlite3_step(st);
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    int64_t rowid = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    int dir = 1;
    for (auto _ : state) {
        sqlite3_stmt* s = dir > 0 ? fwd : bwd;
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, rowid);
        int64_t n = 0;
        for (int i = 0; i < 1000 && sqlite3_step(s) == SQLITE_ROW; ++i) n += i == 999 ? Consume(s) : 0;
        name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        rowid = sqlite3_column_int64(s, 0);
        benchmark::DoNotOptimize(n);
        dir = -dir;
    }
    sqlite3_finalize(fwd);
    sqlite3_finalize(bwd);
}
BENCHMARK(BM_MoveBy1000_raw_sqlite)->Unit(benchmark::kMicrosecond);

// ---- FindKey ----

void BM_FindKey(benchmark::State& state) {
    auto& t = *E().T;
    uint32_t i = 1;
    int found = 0;
    for (auto _ : state) {
        i = (i * 48271u) % 999983u + 1;
        found += t.FindKey(Variant(NameOf(i))) ? 1 : 0;
    }
    if (found == 0) state.SkipWithError("no key found");
}
BENCHMARK(BM_FindKey)->Unit(benchmark::kMicrosecond);

void BM_FindKey_raw_sqlite(benchmark::State& state) {
    sqlite3_stmt* st =
        R().Prep("SELECT rowid, Name, City, Amount, Code FROM big WHERE Name = ? COLLATE NOCASE "
                 "ORDER BY Name COLLATE NOCASE, rowid LIMIT 1");
    uint32_t i = 1;
    for (auto _ : state) {
        i = (i * 48271u) % 999983u + 1;
        std::string n = NameOf(i);
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, n.c_str(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(Consume(st));
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_FindKey_raw_sqlite)->Unit(benchmark::kMicrosecond);

// ---- SetRange + RecordCount ----

void BM_SetRangeRecordCount(benchmark::State& state) {
    auto& t = *E().T;
    int64_t total = 0;
    for (auto _ : state) {
        t.SetRange(VarArrayOf({"ka"}), VarArrayOf({"kb"}));
        total += t.RecordCount();
    }
    t.CancelRange();
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_SetRangeRecordCount)->Unit(benchmark::kMillisecond);

void BM_SetRangeRecordCount_raw_sqlite(benchmark::State& state) {
    sqlite3_stmt* first = R().Prep(kOrdered);
    sqlite3_stmt* cnt =
        R().Prep("SELECT count(*) FROM big WHERE Name COLLATE NOCASE >= ? AND Name COLLATE NOCASE <= ?");
    for (auto _ : state) {
        sqlite3_reset(cnt);
        sqlite3_bind_text(cnt, 1, "ka", 2, SQLITE_STATIC);
        sqlite3_bind_text(cnt, 2, "kb", 2, SQLITE_STATIC);
        sqlite3_step(cnt);
        benchmark::DoNotOptimize(sqlite3_column_int64(cnt, 0));
        sqlite3_reset(first);
        sqlite3_step(first);
    }
    sqlite3_finalize(cnt);
    sqlite3_finalize(first);
}
BENCHMARK(BM_SetRangeRecordCount_raw_sqlite)->Unit(benchmark::kMillisecond);

// ---- Locate on a field without an index ----

void BM_LocateNonIndexed(benchmark::State& state) {
    auto& t = *E().T;
    int code = 1;
    for (auto _ : state) {
        code = (code * 37) % 10007;
        benchmark::DoNotOptimize(t.Locate("Code", code, {}));
    }
}
BENCHMARK(BM_LocateNonIndexed)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same question put to SQLite as it stands (the rows with this code in index order, of which the first
// is read), so that SQLite picks its plan for it, as it does for the table cursor.
void BM_LocateNonIndexed_raw_sqlite(benchmark::State& state) {
    sqlite3_stmt* st = R().Prep("SELECT rowid, Name, City, Amount, Code FROM big WHERE 1 AND \"Code\" = ? "
                                "ORDER BY \"Name\" COLLATE NOCASE, rowid");
    int code = 1;
    for (auto _ : state) {
        code = (code * 37) % 10007;
        sqlite3_reset(st);
        sqlite3_bind_int(st, 1, code);
        if (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(Consume(st));
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_LocateNonIndexed_raw_sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- a filter on two fields ----

void BM_FilterTwoFields(benchmark::State& state) {
    auto& t = *E().T;
    for (auto _ : state) {
        t.SetFilter("Code < 500 and Amount > 500");
        t.SetFiltered(true);
        int64_t n = 0;
        t.First();
        while (!t.Eof()) {
            ++n;
            t.Next();
        }
        t.SetFiltered(false);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FilterTwoFields)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterTwoFields_raw_sqlite(benchmark::State& state) {
    sqlite3_stmt* st =
        R().Prep("SELECT rowid, Name, City, Amount, Code FROM big WHERE Code < ? AND Amount > ? "
                 "ORDER BY Name COLLATE NOCASE, rowid");
    for (auto _ : state) {
        int64_t n = 0;
        sqlite3_reset(st);
        sqlite3_bind_int(st, 1, 500);
        sqlite3_bind_double(st, 2, 500);
        while (sqlite3_step(st) == SQLITE_ROW) n += Consume(st) != 0;
        benchmark::DoNotOptimize(n);
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_FilterTwoFields_raw_sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// The filter evaluated in C++ per row (an OnFilterRecord callback, which cannot be given to SQL).
void BM_FilterCallback(benchmark::State& state) {
    auto& t = *E().T;
    TField* code = t.FieldByName("Code");
    TField* amount = t.FieldByName("Amount");
    for (auto _ : state) {
        t.SetOnFilterRecord(
            [&](TDataSet*, bool& accept) { accept = code->AsInteger() < 500 && amount->AsFloat() > 500; });
        t.SetFiltered(true);
        int64_t n = 0;
        t.First();
        while (!t.Eof()) {
            ++n;
            t.Next();
        }
        t.SetFiltered(false);
        t.SetOnFilterRecord(nullptr);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FilterCallback)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
