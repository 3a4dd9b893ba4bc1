// Navigation buttons on the generated 1,000,000-row table: a click on Next, Prior, JumpFwd, JumpBack,
// First and Last with everything it sets off (the broadcasts of the main window's navigation toolbars
// to every button, each button's UpdateState, the refocus), each beside the bare dataset call on a second
// cursor over the same table with no data source attached; and one accelerated repeat tick (eleven records).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/headless_desktop.h"
#include "bench/data/big_table.h"
#include "navigation/nav_buttons.h"
#include "navigation/nav_edit_buttons.h"
#include "navigation/nav_notifier.h"
#include "navigation/nav_toolbar.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "toolbars/dock.h"

namespace qel {
namespace {

// A navigation button whose repeat tick can be run directly, as if held for a while.
class TBenchNext : public TqelnpNext {
public:
    using TqelnpNext::TqelnpNext;
    // Pressed and holding the mouse, with ticks that move `extra` + 1 records each.
    void Hold(int extra) {
        MouseDown(mbLeft, {}, 5, 5);
        SetCaptureControl(this);
        FExtra = extra;
    }
    // One tick at the held speed: the counters are put back each time so that the speed stays put
    // (a tick that is not the first and not a fourth one leaves the interval and the step alone).
    void Tick() {
        FExtraRepeats = FExtra;
        FTicks = 1;
        RepeatStep(nullptr);
    }
    void Release() {
        SetCaptureControl(nullptr);
        StopRepeat();
        FFaceState = gsUp;
        FTracking = false;
    }

private:
    int FExtra = 0;
};

// The navigation buttons of the main window over the big table, on a form of their own.
struct TNavScene {
    bench::TBigTable Data{"BENCHNAV"};
    TForm* Form = nullptr;
    TDataSource* Source = nullptr;
    TBenchNext* Next = nullptr;
    TqelCustomnpBtn* Prior = nullptr;
    TqelCustomnpBtn* JumpFwd = nullptr;
    TqelCustomnpBtn* JumpBack = nullptr;
    TqelCustomnpBtn* First = nullptr;
    TqelCustomnpBtn* Last = nullptr;

    TNavScene() {
        Form = bench::NewForm(0, 0, 600, 120);
        Source = new TDataSource(Form);
        // "Navigate", "Edit" and "Transactions" on row 0 of the top dock and the full-width "About"
        // at the bottom, as the main window arranges them.
        auto* topDock = new TqelDock(Form);
        topDock->SetParent(Form);
        topDock->SetBoundLines({qblTop, qblBottom});
        auto* bottomDock = new TqelDock(Form);
        bottomDock->SetPosition(qdpBottom);
        bottomDock->SetParent(Form);
        auto bar = [&](TqelDock* dock, const char* caption) {
            auto* b = new TqelNavToolbar(Form);
            b->SetCaption(caption);
            b->SetCloseButton(false);
            b->SetParent(dock);
            b->SetDataSource(Source);
            return b;
        };
        TqelNavToolbar* navigate = bar(topDock, "Navigate");
        TqelNavToolbar* edit = bar(topDock, "Edit");
        TqelNavToolbar* transactions = bar(topDock, "Transactions");
        bar(bottomDock, "About")->SetFullSize(true);
        // The control the buttons give the focus back to, on a form the notifier follows.
        auto* focused = new TEdit(Form);
        focused->SetParent(Form);
        focused->SetBounds(10, 50, 100, 21);
        int left = 0;
        auto add = [&](TqelCustomnpBtn* b, TqelNavToolbar* on) {
            b->SetLeft(left);
            left += 25;
            b->SetParent(on);
            return b;
        };
        First = add(new TqelnpFirst(Form), navigate);
        JumpBack = add(new TqelnpJumpBack(Form), navigate);
        Prior = add(new TqelnpPrev(Form), navigate);
        Next = static_cast<TBenchNext*>(add(new TBenchNext(Form), navigate));
        JumpFwd = add(new TqelnpJumpFwd(Form), navigate);
        Last = add(new TqelnpLast(Form), navigate);
        left = 0;
        add(new TqelnpInsert(Form), edit);
        add(new TqelnpAppend(Form), edit);
        add(new TqelnpDuplicateRec(Form), edit);
        add(new TqelnpEdit(Form), edit);
        add(new TqelnpDelete(Form), edit);
        add(new TqelnpCancel(Form), edit);
        add(new TqelnpPost(Form), edit);
        add(new TqelnpRefresh(Form), edit);
        add(new TqelnpEmptyTable(Form), edit);
        left = 0;
        add(new TqelnpSQLStartTrans(Form), transactions);
        add(new TqelnpSQLCommit(Form), transactions);
        add(new TqelnpSQLRollback(Form), transactions);
        Source->SetDataSet(Data.T.get());
        Application->SetMainForm(Form);
        GetNavPanelNotifier()->AddForm(Form);
        Form->Show();
        focused->SetFocus();
        bench::Settle(Form);
        Data.T->MoveBy(bench::kRows / 2);
    }
    ~TNavScene() {
        Application->SetMainForm(nullptr);
        Source->SetDataSet(nullptr);
        delete Form;
    }
};

TNavScene& Scene() {
    static TNavScene* s = new TNavScene();
    return *s;
}

// The same table through a second cursor with nothing attached.
TDataSet* Bare() {
    static bench::TBigTable* b = [] {
        auto* t = new bench::TBigTable("BENCHBARE");
        t->T->MoveBy(bench::kRows / 2);
        return t;
    }();
    return b->T.get();
}

// Keeps a cursor away from the ends so that every call moves: past the end it starts again at the
// other end (a walk back to the middle would read half the table inside the timed loop).
void Recentre(TDataSet* ds) {
    if (ds->Eof())
        ds->First();
    else if (ds->Bof())
        ds->Last();
}

// After First or Last one step back, so that the next call moves again (in both runs alike).
void StepIn(TDataSet* ds) {
    if (ds->Bof())
        ds->Next();
    else if (ds->Eof())
        ds->Prior();
}

void ClickButton(benchmark::State& state, TqelCustomnpBtn* (*which)(TNavScene&), bool toEnd = false) {
    TNavScene& s = Scene();
    TqelCustomnpBtn* b = which(s);
    for (auto _ : state) {
        b->Click();
        NavRefocusActiveControl();
        if (toEnd)
            StepIn(s.Data.T.get());
        else
            Recentre(s.Data.T.get());
    }
    benchmark::DoNotOptimize(s.Data.T->GetRecNo());
}

void BareCall(benchmark::State& state, void (*op)(TDataSet*), bool toEnd = false) {
    TDataSet* ds = Bare();
    for (auto _ : state) {
        op(ds);
        if (toEnd)
            StepIn(ds);
        else
            Recentre(ds);
    }
    benchmark::DoNotOptimize(ds->GetRecNo());
}

void BM_Click_Next(benchmark::State& s) {
    ClickButton(s, [](TNavScene& n) -> TqelCustomnpBtn* { return n.Next; });
}
void BM_Bare_Next(benchmark::State& s) {
    BareCall(s, [](TDataSet* d) { d->Next(); });
}
void BM_Click_Prior(benchmark::State& s) {
    ClickButton(s, [](TNavScene& n) { return n.Prior; });
}
void BM_Bare_Prior(benchmark::State& s) {
    BareCall(s, [](TDataSet* d) { d->Prior(); });
}
void BM_Click_JumpFwd(benchmark::State& s) {
    ClickButton(s, [](TNavScene& n) { return n.JumpFwd; });
}
void BM_Bare_JumpFwd(benchmark::State& s) {
    BareCall(s, [](TDataSet* d) { d->MoveBy(10); });
}
void BM_Click_JumpBack(benchmark::State& s) {
    ClickButton(s, [](TNavScene& n) { return n.JumpBack; });
}
void BM_Bare_JumpBack(benchmark::State& s) {
    BareCall(s, [](TDataSet* d) { d->MoveBy(-10); });
}
// First and Last alternate with one step back in (in both runs), so that each call moves.
void BM_Click_First(benchmark::State& s) {
    ClickButton(
        s, [](TNavScene& n) { return n.First; }, true);
}
void BM_Bare_First(benchmark::State& s) {
    BareCall(
        s, [](TDataSet* d) { d->First(); }, true);
}
void BM_Click_Last(benchmark::State& s) {
    ClickButton(
        s, [](TNavScene& n) { return n.Last; }, true);
}
void BM_Bare_Last(benchmark::State& s) {
    BareCall(
        s, [](TDataSet* d) { d->Last(); }, true);
}

// One tick of a button held long enough to move eleven records per tick; the goal is well under the
// 50 ms between ticks.
void BM_RepeatTick_11Records(benchmark::State& state) {
    TNavScene& s = Scene();
    s.Next->Hold(10);
    for (auto _ : state) {
        s.Next->Tick();
        Recentre(s.Data.T.get());
    }
    s.Next->Release();
}
void BM_Bare_11Records(benchmark::State& state) {
    TDataSet* ds = Bare();
    for (auto _ : state) {
        for (int i = 0; i < 11; ++i) ds->Next();
        Recentre(ds);
    }
}

BENCHMARK(BM_Click_Next);
BENCHMARK(BM_Bare_Next);
BENCHMARK(BM_Click_Prior);
BENCHMARK(BM_Bare_Prior);
BENCHMARK(BM_Click_JumpFwd);
BENCHMARK(BM_Bare_JumpFwd);
BENCHMARK(BM_Click_JumpBack);
BENCHMARK(BM_Bare_JumpBack);
BENCHMARK(BM_Click_First);
BENCHMARK(BM_Bare_First);
BENCHMARK(BM_Click_Last);
BENCHMARK(BM_Bare_Last);
BENCHMARK(BM_RepeatTick_11Records);
BENCHMARK(BM_Bare_11Records);

} // namespace
} // namespace qel

BENCHMARK_MAIN();
