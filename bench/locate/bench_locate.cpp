// The locate controls and the record count on the generated 1,000,000-row table ordered by its name
// index. Each control step runs as the user causes it (keys through the desktop's input queue to the
// focused control, messages delivered and the screen painted afterwards) beside the direct calls that
// do the same to a second cursor over the same table with nothing attached:
// - the range edit: "a-c" typed and Enter pressed, against the adapter's SetRange with the same two
//   bounds and First;
// - the index combo: the next or previous index chosen in its list, against the adapter's
//   SetIndexName of the same index and First;
// - the record count: Next, Prior, a jump of ten records and Last with the "Record #R of #N" caption
//   brought up to date and painted, against the same bare move.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/common/headless_desktop.h"
#include "bench/data/big_table.h"
#include "navigation/locate_controls.h"
#include "navigation/nav_notifier.h"
#include "navigation/nav_panel.h"
#include "navigation/status_controls.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"

namespace qel {
namespace {

// A navigation panel over the big table with the range edit and the index combo, and an edit that
// stands for the data control the controls give the focus back to.
struct TLocateScene {
    bench::TBigTable Data{"BENCHLOCATE"};
    TForm* Form = nullptr;
    TDataSource* Source = nullptr;
    TqelNavPanel* Panel = nullptr;
    TqelnpRangeEdit* Range = nullptr;
    TqelnpIndexCombo* Combo = nullptr;
    TEdit* Focused = nullptr;

    TLocateScene() {
        Form = bench::NewForm(0, 0, 600, 120);
        Source = new TDataSource(Form);
        Panel = new TqelNavPanel(Form);
        Panel->SetParent(Form);
        Panel->SetBounds(0, 0, 600, 30);
        Panel->SetDataSource(Source);
        Range = new TqelnpRangeEdit(Form);
        Range->SetParent(Panel);
        Range->SetLeft(0);
        Combo = new TqelnpIndexCombo(Form);
        Combo->SetParent(Panel);
        Combo->SetLeft(130);
        Focused = new TEdit(Form);
        Focused->SetParent(Form);
        Focused->SetBounds(10, 50, 100, 21);
        Source->SetDataSet(Data.T.get());
        Application->SetMainForm(Form);
        GetNavPanelNotifier()->AddForm(Form);
        Form->Show();
        Focused->SetFocus();
        bench::Settle(Form);
    }
    ~TLocateScene() {
        Application->SetMainForm(nullptr);
        Source->SetDataSet(nullptr);
        delete Form;
    }
};

TLocateScene& LocateScene() {
    static auto* s = new TLocateScene();
    return *s;
}

// The same table through a second cursor with nothing attached, and its adapter.
struct TBare {
    bench::TBigTable Data{"BENCHLOCATEBARE"};
    std::unique_ptr<TqelDatasetAdapter> Adapter = GetDSAdapterFactory().CreateAdapter(Data.T.get());
};

TBare& Bare() {
    static auto* b = new TBare();
    return *b;
}

// ---- range edit ------------------------------------------------------------------------------------------

void BM_RangeEdit_TypedAndEnter(benchmark::State& state) {
    TLocateScene& s = LocateScene();
    if (!s.Range->GetEnabled()) {
        state.SkipWithError("the range edit is disabled");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s.Range->Adapter()->CancelRange();
        s.Data.T->First();
        s.Range->SetFocus();
        s.Range->SetText("a-c");
        bench::Settle(s.Form);
        state.ResumeTiming();
        Input::Key(VK_RETURN);
        bench::Settle(s.Form);
    }
    state.counters["records"] = s.Data.T->RecordCount();
    if (s.Data.T->RecordCount() >= bench::kRows) state.SkipWithError("no range applied");
    s.Range->Adapter()->CancelRange();
    s.Data.T->First();
    s.Focused->SetFocus();
    bench::Settle(s.Form);
}
BENCHMARK(BM_RangeEdit_TypedAndEnter)->Unit(benchmark::kMillisecond);

void BM_Baseline_AdapterSetRange(benchmark::State& state) {
    TBare& b = Bare();
    // The bounds the edit makes of "a-c" on a string key.
    std::string low, high;
    TqelCustomnpRangeEdit::SplitRange("a-c", "-", true, ftString, low, high);
    for (auto _ : state) {
        state.PauseTiming();
        b.Adapter->CancelRange();
        b.Data.T->First();
        state.ResumeTiming();
        b.Adapter->SetRange(Variant(low), Variant(high));
        b.Data.T->First();
    }
    state.counters["records"] = b.Data.T->RecordCount();
    b.Adapter->CancelRange();
    b.Data.T->First();
}
BENCHMARK(BM_Baseline_AdapterSetRange)->Unit(benchmark::kMillisecond);

// ---- index combo -----------------------------------------------------------------------------------------

void BM_IndexCombo_UserSwitch(benchmark::State& state) {
    TLocateScene& s = LocateScene();
    if (!s.Combo->GetEnabled() || s.Combo->GetTableIndexItems()->Count() < 2) {
        state.SkipWithError("the index combo has no two indexes");
        return;
    }
    int switches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int from = s.Combo->GetItemIndex();
        s.Combo->SetFocus();
        bench::Settle(s.Form);
        state.ResumeTiming();
        // Down from the first line, Up from the second: the other index each time.
        Input::Key(from <= 0 ? VK_DOWN : VK_UP);
        bench::Settle(s.Form);
        state.PauseTiming();
        if (s.Combo->GetItemIndex() != from) ++switches;
        state.ResumeTiming();
    }
    if (switches != static_cast<int>(state.iterations()))
        state.SkipWithError("a key did not switch the index");
    s.Focused->SetFocus();
    bench::Settle(s.Form);
}
BENCHMARK(BM_IndexCombo_UserSwitch)->Unit(benchmark::kMillisecond);

void BM_Baseline_AdapterSetIndexName(benchmark::State& state) {
    TBare& b = Bare();
    bool byName = true;
    for (auto _ : state) {
        byName = !byName;
        b.Adapter->SetIndexName(byName ? "ByName" : "");
        b.Data.T->First();
    }
    b.Adapter->SetIndexName("ByName");
}
BENCHMARK(BM_Baseline_AdapterSetIndexName)->Unit(benchmark::kMillisecond);

// ---- record count ----------------------------------------------------------------------------------------

// A navigation panel over the big table with the record count on it.
struct TCountScene {
    bench::TBigTable Data{"BENCHRECCOUNT"};
    TForm* Form = nullptr;
    TDataSource* Source = nullptr;
    TqelnpRecordCount* Count = nullptr;

    TCountScene() {
        Form = bench::NewForm(0, 200, 600, 60);
        Source = new TDataSource(Form);
        auto* panel = new TqelNavPanel(Form);
        panel->SetParent(Form);
        panel->SetBounds(0, 0, 600, 30);
        panel->SetDataSource(Source);
        Count = new TqelnpRecordCount(Form);
        Count->SetParent(panel);
        Count->SetBounds(0, 2, 250, 22);
        Source->SetDataSet(Data.T.get());
        Form->Show();
        bench::Settle(Form);
        Data.T->MoveBy(bench::kRows / 2);
        bench::Settle(Form);
    }
};

TCountScene& CountScene() {
    static auto* s = new TCountScene();
    return *s;
}

// Keeps a cursor away from the ends so that every call moves.
void Recentre(TDataSet* ds) {
    if (ds->Eof())
        ds->First();
    else if (ds->Bof())
        ds->Last();
}

using TMove = void (*)(TDataSet*);

void CountedMove(benchmark::State& state, TMove move) {
    TCountScene& s = CountScene();
    TDataSet* ds = s.Data.T.get();
    for (auto _ : state) {
        move(ds);
        bench::Settle(s.Form);
        state.PauseTiming();
        Recentre(ds);
        bench::Settle(s.Form);
        state.ResumeTiming();
    }
    // The caption must show where the cursor is: a refresh that skipped the work would not.
    const std::string want =
        "Record " + std::to_string(ds->GetRecNo()) + " of " + std::to_string(ds->RecordCount());
    if (s.Count->GetCaption() != want) state.SkipWithError(("caption " + s.Count->GetCaption()).c_str());
}

void BareMove(benchmark::State& state, TMove move) {
    TDataSet* ds = Bare().Data.T.get();
    for (auto _ : state) {
        move(ds);
        state.PauseTiming();
        Recentre(ds);
        state.ResumeTiming();
    }
}

void Next(TDataSet* d) {
    d->Next();
}
void Prior(TDataSet* d) {
    d->Prior();
}
void JumpFwd(TDataSet* d) {
    d->MoveBy(10);
}

void BM_RecordCount_Next(benchmark::State& s) {
    CountedMove(s, Next);
}
void BM_Bare_Next(benchmark::State& s) {
    BareMove(s, Next);
}
void BM_RecordCount_Prior(benchmark::State& s) {
    CountedMove(s, Prior);
}
void BM_Bare_Prior(benchmark::State& s) {
    BareMove(s, Prior);
}
void BM_RecordCount_JumpFwd(benchmark::State& s) {
    CountedMove(s, JumpFwd);
}
void BM_Bare_JumpFwd(benchmark::State& s) {
    BareMove(s, JumpFwd);
}

void BM_RecordCount_Last(benchmark::State& state) {
    TCountScene& s = CountScene();
    TDataSet* ds = s.Data.T.get();
    for (auto _ : state) {
        state.PauseTiming();
        ds->First();
        bench::Settle(s.Form);
        state.ResumeTiming();
        ds->Last();
        bench::Settle(s.Form);
    }
    const std::string want = "Record " + std::to_string(bench::kRows) + " of " + std::to_string(bench::kRows);
    if (s.Count->GetCaption() != want) state.SkipWithError(("caption " + s.Count->GetCaption()).c_str());
}
void BM_Bare_Last(benchmark::State& state) {
    TDataSet* ds = Bare().Data.T.get();
    for (auto _ : state) {
        state.PauseTiming();
        ds->First();
        state.ResumeTiming();
        ds->Last();
    }
}

BENCHMARK(BM_RecordCount_Next)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare_Next)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordCount_Prior)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare_Prior)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordCount_JumpFwd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare_JumpFwd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordCount_Last)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare_Last)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qel

BENCHMARK_MAIN();
