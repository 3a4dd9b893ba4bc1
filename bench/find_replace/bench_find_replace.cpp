// Find on the generated 1,000,000-row table in key order: the text "1000000" is only in the Id of the
// last record, so each search walks the whole table from the first record. FindNext runs with its
// dialog open and the progress label counting ("Searching: %d"), on one field (Id) and on all fields.
// The baselines walk the same table with Next and compare AsString the same way (upper-cased, as a
// search without match case does), without any control.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/data/big_table.h"
#include "navigation/find_replace.h"
#include "navigation/nav_panel.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/core/strutils.h"
#include "platform/windows/backend.h"

using namespace qel;

namespace {

constexpr const char* kText = "1000000";

void EnsureDesktop() {
    static const bool ready = [] {
        EnsureApplication();
        ResetDesktop();
        StartBackend("headless", 1024, 768);
        SetScreenSize(1024, 768);
        // A search that reaches the end asks whether to go on: the benchmark never does.
        SetDialogHook([](TDialogRequest&) { return static_cast<int>(mrNo); });
        return true;
    }();
    (void)ready;
}

std::unique_ptr<bench::TBigTable> OpenInKeyOrder(const std::string& dbName) {
    auto big = std::make_unique<bench::TBigTable>(dbName);
    big->T->SetIndexName("");
    return big;
}

struct FindFixture {
    std::unique_ptr<bench::TBigTable> Big;
    TForm* Form = nullptr;
    TDataSource* Source = nullptr;
    TqelNavPanel* Panel = nullptr;
    TqelnpFindReplace* Find = nullptr;
    FindFixture(bool allFields) {
        EnsureDesktop();
        static int n = 0;
        Big = OpenInKeyOrder("BENCHFIND" + std::to_string(++n));
        Form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        Form->SetBounds(0, 0, 400, 120);
        Source = new TDataSource(Form);
        Source->SetDataSet(Big->T.get());
        Panel = new TqelNavPanel(Form);
        Panel->SetParent(Form);
        Panel->SetHeight(30);
        Panel->SetDataSource(Source);
        Find = new TqelnpFindReplace(Form);
        Find->SetParent(Panel);
        Form->Show();
        Application->ProcessMessages();
        Find->Perform(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(Big->T->FieldByName("Id")));
        TqelnpFindOptions o{nfrDown, nfrShowProgress};
        if (allFields) o.Include(nfrAllFields);
        Find->SetOptionsFind(o);
        Find->Click(); // opens the dialog
        Application->ProcessMessages();
        Find->SetFindText(kText);
    }
    ~FindFixture() {
        delete Form;
        Big.reset();
    }
};

void RunFind(benchmark::State& state, bool allFields) {
    FindFixture f(allFields);
    if (!f.Find->Dialog()) {
        state.SkipWithError("the dialog did not open");
        return;
    }
    TTable* t = f.Big->T.get();
    for (auto _ : state) {
        state.PauseTiming();
        t->First();
        state.ResumeTiming();
        const bool found = f.Find->FindNext();
        if (!found || t->FieldByName("Id")->AsInteger() != bench::kRows) {
            state.SkipWithError("the text was not found in the last record");
            return;
        }
    }
    state.counters["records"] = f.Find->SearchCount();
}

void RunBareLoop(benchmark::State& state, bool allFields) {
    EnsureDesktop();
    static int n = 0;
    auto big = OpenInKeyOrder("BENCHFINDBASE" + std::to_string(++n));
    TTable* t = big->T.get();
    const std::string what = UpperCase(kText);
    TField* id = t->FieldByName("Id");
    for (auto _ : state) {
        state.PauseTiming();
        t->First();
        state.ResumeTiming();
        bool found = false;
        while (!found && !t->Eof()) {
            if (allFields) {
                for (TField* f : t->Fields().List())
                    if (UpperCase(f->AsString()).find(what) != std::string::npos) {
                        found = true;
                        break;
                    }
            } else {
                found = UpperCase(id->AsString()).find(what) != std::string::npos;
            }
            if (!found) t->Next();
        }
        if (!found || id->AsInteger() != bench::kRows) {
            state.SkipWithError("the text was not found in the last record");
            return;
        }
    }
}

void BM_FindNextOneField(benchmark::State& s) {
    RunFind(s, false);
}
void BM_BareLoopOneField(benchmark::State& s) {
    RunBareLoop(s, false);
}
void BM_FindNextAllFields(benchmark::State& s) {
    RunFind(s, true);
}
void BM_BareLoopAllFields(benchmark::State& s) {
    RunBareLoop(s, true);
}

} // namespace

BENCHMARK(BM_BareLoopOneField)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNextOneField)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareLoopAllFields)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNextAllFields)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
