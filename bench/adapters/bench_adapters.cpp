// The table adapter's key search, ranges and Locate, and a private engine filter, on the generated
// 1,000,000-row table, each next to the same work done with the table's own calls (the baseline):
// an adapter adds a virtual call and must not add a scan.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "adapters/bde_adapters.h"
#include "bench/data/big_table.h"

using namespace qel;
using namespace qel::bench;

namespace {

// One table shared by all benchmarks, with its adapter built through the same factory that
// components use.
struct Engine : TBigTable {
    std::unique_ptr<TqelDatasetAdapter> A;
    Engine() : TBigTable("BENCHADAPTERS"), A(GetDSAdapterFactory().CreateAdapter(T.get())) {}
};

Engine& E() {
    // E() is called before each timed loop, so building the table and adapter once is never part
    // of a measurement.
    static Engine e;
    return e;
}

uint32_t NextKey(uint32_t i) {
    // Multiplies by 48271 and reduces modulo 999983, then adds one, so keys land in 1..999983 and
    // jump around the index rather than walking it; from 1, the first key is 48272.
    return (i * 48271u) % 999983u + 1;
}

// ---- FindKey ----

void BM_FindKey_Table(benchmark::State& state) {
    TTable& t = *E().T;
    uint32_t i = 1;
    int found = 0;
    for (auto _ : state) {
        i = NextKey(i);
        found += t.FindKey(Variant(NameOf(i))) ? 1 : 0;
    }
    // A run that found no key is marked as an error, so a key sequence that misses the table
    // cannot pass as a fast search.
    if (found == 0) state.SkipWithError("no key found");
}
BENCHMARK(BM_FindKey_Table)->Unit(benchmark::kMicrosecond);

void BM_FindKey_Adapter(benchmark::State& state) {
    TqelDatasetAdapter& a = *E().A;
    uint32_t i = 1;
    int found = 0;
    for (auto _ : state) {
        i = NextKey(i);
        found += a.FindKey(Variant(NameOf(i))) ? 1 : 0;
    }
    if (found == 0) state.SkipWithError("no key found");
}
BENCHMARK(BM_FindKey_Adapter)->Unit(benchmark::kMicrosecond);

// ---- FindNearest ----

void BM_FindNearest_Table(benchmark::State& state) {
    TTable& t = *E().T;
    uint32_t i = 1;
    for (auto _ : state) {
        i = NextKey(i);
        // Only the first five characters are searched, so the engine positions on the nearest key
        // rather than an exact one; Eof is read so the search is not optimized away.
        t.FindNearest(Variant(NameOf(i).substr(0, 5)));
        benchmark::DoNotOptimize(t.Eof());
    }
}
BENCHMARK(BM_FindNearest_Table)->Unit(benchmark::kMicrosecond);

void BM_FindNearest_Adapter(benchmark::State& state) {
    TqelDatasetAdapter& a = *E().A;
    TTable& t = *E().T;
    uint32_t i = 1;
    for (auto _ : state) {
        i = NextKey(i);
        // Eof is read on the table the adapter was built on, as in the baseline.
        a.FindNearest(Variant(NameOf(i).substr(0, 5)));
        benchmark::DoNotOptimize(t.Eof());
    }
}
BENCHMARK(BM_FindNearest_Adapter)->Unit(benchmark::kMicrosecond);

// ---- SetRange + First ----

void BM_SetRangeFirst_Table(benchmark::State& state) {
    TTable& t = *E().T;
    for (auto _ : state) {
        t.SetRange(Variant("ka"), Variant("kb"));
        t.First();
        benchmark::DoNotOptimize(t.Eof());
    }
    // Cancelled after the loop so later benchmarks on the shared table see all rows again.
    t.CancelRange();
}
BENCHMARK(BM_SetRangeFirst_Table)->Unit(benchmark::kMicrosecond);

void BM_SetRangeFirst_Adapter(benchmark::State& state) {
    TqelDatasetAdapter& a = *E().A;
    TTable& t = *E().T;
    for (auto _ : state) {
        a.SetRange(Variant("ka"), Variant("kb"));
        t.First();
        benchmark::DoNotOptimize(t.Eof());
    }
    // The range is cancelled through the adapter, again leaving the shared table unrestricted.
    a.CancelRange();
}
BENCHMARK(BM_SetRangeFirst_Adapter)->Unit(benchmark::kMicrosecond);

// ---- Locate on the indexed field and on a field without an index ----

void BM_LocateIndexed_Table(benchmark::State& state) {
    TTable& t = *E().T;
    uint32_t i = 1;
    for (auto _ : state) {
        i = NextKey(i);
        // An empty option set is passed, the same in both variants.
        benchmark::DoNotOptimize(t.Locate("Name", Variant(NameOf(i)), {}));
    }
}
BENCHMARK(BM_LocateIndexed_Table)->Unit(benchmark::kMicrosecond);

void BM_LocateIndexed_Adapter(benchmark::State& state) {
    TqelDatasetAdapter& a = *E().A;
    uint32_t i = 1;
    for (auto _ : state) {
        i = NextKey(i);
        benchmark::DoNotOptimize(a.Locate("Name", Variant(NameOf(i)), {}));
    }
}
BENCHMARK(BM_LocateIndexed_Adapter)->Unit(benchmark::kMicrosecond);

void BM_LocateNonIndexed_Table(benchmark::State& state) {
    TTable& t = *E().T;
    int code = 1;
    for (auto _ : state) {
        // Code values step by code*37 modulo 10007 and stay in 1..10006; Code has no index, so
        // these runs are timed in milliseconds with five iterations.
        code = (code * 37) % 10007;
        benchmark::DoNotOptimize(t.Locate("Code", Variant(code), {}));
    }
}
BENCHMARK(BM_LocateNonIndexed_Table)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LocateNonIndexed_Adapter(benchmark::State& state) {
    TqelDatasetAdapter& a = *E().A;
    int code = 1;
    for (auto _ : state) {
        code = (code * 37) % 10007;
        benchmark::DoNotOptimize(a.Locate("Code", Variant(code), {}));
    }
}
BENCHMARK(BM_LocateNonIndexed_Adapter)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- a filter on two fields: the dataset's own Filter against a private engine filter ----

int64_t WalkAll(TTable& t) {
    int64_t n = 0;
    t.First();
    // Counts the rows the active filter lets through, visiting each with Next.
    while (!t.Eof()) {
        ++n;
        t.Next();
    }
    return n;
}

const char* const kTwoFields = "Code < 500 and Amount > 500";

void BM_FilterTwoFields_DatasetFilter(benchmark::State& state) {
    TTable& t = *E().T;
    int64_t n = 0;
    for (auto _ : state) {
        // Setting Filter and Filtered inside the loop times their setup along with the walk;
        // Filtered is turned off before the next round.
        t.SetFilter(kTwoFields);
        t.SetFiltered(true);
        n = WalkAll(t);
        t.SetFiltered(false);
    }
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_FilterTwoFields_DatasetFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterTwoFields_PrivateFilter(benchmark::State& state) {
    TqelDatasetAdapter& a = *E().A;
    TTable& t = *E().T;
    // Go-first is switched off because WalkAll calls First itself.
    a.SetFilterGoFirst(false);
    int64_t n = 0;
    for (auto _ : state) {
        a.SetFilterText(kTwoFields);
        a.SetFiltered(true);
        n = WalkAll(t);
        a.SetFiltered(false);
    }
    // The row count is reported so both benchmarks can be checked for the same number of passing
    // rows.
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_FilterTwoFields_PrivateFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
