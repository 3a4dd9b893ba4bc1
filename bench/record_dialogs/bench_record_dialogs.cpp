// The key range and find-key dialogs on the generated 1,000,000-row table, opened as their buttons open
// them: the owner's dialog (made once through the form factory, then taken back reset) is filled from
// the adapter (the current record's key and, with the data controls off, the last record's), its texts
// are read back and applied as OK applies them. Only the modal loop is left out. Each beside the same
// adapter and dataset calls made directly, in the same run. A range of a few hundred names and a search
// near the middle: nothing here may walk the table.
//
// BM_*Dialog_FirstUse build the dialog each time (an owner used once): the cost of the first opening.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/dataset_adapter.h"
#include "bench/common/headless_desktop.h"
#include "bench/data/big_table.h"
#include "foundation/form_factory.h"
#include "navigation/record_dialogs.h"

namespace qel {
namespace {

struct TScene {
    bench::TBigTable Data{"BENCHRECDLG"};
    std::unique_ptr<TqelDatasetAdapter> Adapter;
    // Stands for the button that opens the dialogs.
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
    TScene() {
        bench::EnsureHeadlessDesktop();
        Adapter = GetDSAdapterFactory().CreateAdapter(Data.T.get());
        // Somewhere in the middle of the index.
        Adapter->FindNearest(Variant::ArrayOf({Variant("mi")}));
    }
};

TScene& Scene() {
    static TScene* s = new TScene;
    return *s;
}

const std::vector<std::string> kStarts = {"mika"}, kEnds = {"mikaz"};

// ---- key range ---------------------------------------------------------------------------------------

void KeyRangeDialog(benchmark::State& state, bool reuse) {
    TScene& s = Scene();
    TTable* t = s.Data.T.get();
    for (auto _ : state) {
        std::unique_ptr<TComponent> once = reuse ? nullptr : std::make_unique<TComponent>(nullptr);
        std::vector<std::string> starts, ends;
        {
            TqelafGridDialogUse use(TqelafKeyRange::StaticClass(), reuse ? s.Owner.get() : once.get(), t,
                                    s.Adapter.get(), 0, false);
            starts = use.Form()->ColumnTexts(1);
            ends = use.Form()->ColumnTexts(2);
        }
        once.reset();
        benchmark::DoNotOptimize(starts);
        benchmark::DoNotOptimize(ends);
        ApplyKeyRange(t, s.Adapter.get(), kStarts, kEnds);
        benchmark::DoNotOptimize(t->FieldByName("Name")->AsString());
        s.Adapter->CancelRange();
    }
}

void BM_KeyRangeDialog_FillAndApply(benchmark::State& state) {
    KeyRangeDialog(state, true);
}
void BM_KeyRangeDialog_FirstUse(benchmark::State& state) {
    KeyRangeDialog(state, false);
}

void BM_Baseline_KeyRangeDirect(benchmark::State& state) {
    TScene& s = Scene();
    TTable* t = s.Data.T.get();
    TqelDatasetAdapter* a = s.Adapter.get();
    for (auto _ : state) {
        // The values the dialog shows: the current key, then the last record's.
        TField* f = a->GetIndexField(0);
        std::string start = f->GetText();
        t->DisableControls();
        TBookmark here = t->GetBookmark();
        t->Last();
        std::string end = f->GetText();
        t->GotoBookmark(here);
        t->FreeBookmark(here);
        t->EnableControls();
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(end);
        a->SetRangeStart();
        f->SetText(kStarts[0]);
        a->SetRangeEnd();
        f->SetText(kEnds[0]);
        a->ApplyRange();
        benchmark::DoNotOptimize(t->FieldByName("Name")->AsString());
        a->CancelRange();
    }
}

// ---- find key with "Find Nearest" -----------------------------------------------------------------------

void FindKeyDialog(benchmark::State& state, bool reuse) {
    TScene& s = Scene();
    TTable* t = s.Data.T.get();
    int i = 0;
    const std::vector<std::string> keys[2] = {{"mika"}, {"Rusa"}};
    for (auto _ : state) {
        std::unique_ptr<TComponent> once = reuse ? nullptr : std::make_unique<TComponent>(nullptr);
        std::vector<std::string> shown;
        bool nearest = false;
        {
            TqelafGridDialogUse use(TqelafFindKey::StaticClass(), reuse ? s.Owner.get() : once.get(), t,
                                    s.Adapter.get(), 0, false);
            shown = use.Form()->ColumnTexts(1);
            nearest = use.As<TqelafFindKey>()->chkNearest->GetChecked();
        }
        once.reset();
        benchmark::DoNotOptimize(shown);
        ApplyFindKey(s.Adapter.get(), keys[i++ & 1], nearest);
        benchmark::DoNotOptimize(t->FieldByName("Name")->AsString());
    }
}

void BM_FindKeyDialog_FillAndApplyNearest(benchmark::State& state) {
    FindKeyDialog(state, true);
}
void BM_FindKeyDialog_FirstUse(benchmark::State& state) {
    FindKeyDialog(state, false);
}

void BM_Baseline_FindNearestDirect(benchmark::State& state) {
    TScene& s = Scene();
    TTable* t = s.Data.T.get();
    TqelDatasetAdapter* a = s.Adapter.get();
    int i = 0;
    const char* keys[2] = {"mika", "Rusa"};
    for (auto _ : state) {
        std::string shown = a->GetIndexField(0)->GetText();
        benchmark::DoNotOptimize(shown);
        a->FindNearest(Variant::ArrayOf({Variant(keys[i++ & 1])}));
        benchmark::DoNotOptimize(t->FieldByName("Name")->AsString());
    }
}

BENCHMARK(BM_KeyRangeDialog_FillAndApply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_KeyRangeDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindKeyDialog_FillAndApplyNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_FindNearestDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyRangeDialog_FirstUse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindKeyDialog_FirstUse)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qel

BENCHMARK_MAIN();
