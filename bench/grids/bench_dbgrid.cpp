// The data grid on a generated table of 1,000 and 1,000,000 records: opening with the first paint, Next by
// one record, a page down and the jump to the last record, each with its repaint; beside the baseline of
// a string grid of the same size repainting all its visible cells. The grid buffers only the records in
// view, so every step should cost about one repaint at both sizes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/common/headless_desktop.h"
#include "platform/controls/grids.h"
#include "platform/dbcontrols/dbgrids.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"

using namespace qel;

namespace {

constexpr int kWidth = 600, kHeight = 400;

TForm* NewGridForm() {
    return bench::NewForm(40, 40, kWidth, kHeight);
}

using bench::Settle;

// One database per size, made once per run in the temporary folder.
std::string DatabaseWith(int rows) {
    // Caches the file path for each row count, so each table size is generated at most once per
    // process and later fixtures reuse the file.
    static std::map<int, std::string> made;
    auto it = made.find(rows);
    if (it != made.end()) return it->second;
    std::string file =
        (std::filesystem::temp_directory_path() / ("qel_bench_dbgrid_" + std::to_string(rows) + ".db"))
            .string();
    // Deletes any file left from an earlier run, so the table is created in a fresh database.
    std::filesystem::remove(file);
    TDatabase db(nullptr);
    db.SetDatabaseName("BENCHMAKE" + std::to_string(rows));
    db.GetParams()->Add("PATH=" + file);
    db.Open();
    db.Execute("CREATE TABLE big (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(24), City VARCHAR(20), "
               "Amount FLOAT, Qty INTEGER)");
    // A recursive CTE counts i from 1 to rows and inserts every record in one statement; for
    // example i = 100 gives 'Customer 100', 'City 3' (100 % 97), Amount 125 and Qty 100.
    db.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
        ") INSERT INTO big SELECT i, 'Customer ' || i, 'City ' || (i % 97), i * 1.25, i % 1000 FROM n");
    db.Close();
    made[rows] = file;
    return file;
}

// Source and Grid are owned by Form and are freed when it is deleted; the database and table are
// held separately by unique pointers.
struct GridFixture {
    TForm* Form = NewGridForm();
    std::unique_ptr<TDatabase> Db = std::make_unique<TDatabase>(nullptr);
    std::unique_ptr<TTable> Table = std::make_unique<TTable>(nullptr);
    TDataSource* Source = new TDataSource(Form);
    TDBGrid* Grid = new TDBGrid(Form);
    explicit GridFixture(int rows, bool open = true) {
        // The counter gives every fixture its own database name, which the table below uses to
        // find the database opened here.
        static int n = 0;
        std::string name = "BENCHGRID" + std::to_string(++n);
        Db->SetDatabaseName(name);
        Db->GetParams()->Add("PATH=" + DatabaseWith(rows));
        Db->Open();
        Table->SetDatabaseName(name);
        Table->SetTableName("big");
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, kWidth, kHeight);
        Grid->SetDataSource(Source);
        Source->SetDataSet(Table.get());
        Form->Show();
        // When open is false the table stays closed, so BM_DBGrid_OpenAndFirstPaint can time the
        // open itself.
        if (open) Table->Open();
        Settle(Grid);
        Grid->SetFocus();
    }
    // The form, and with it the grid and data source, goes first, so nothing still points at the
    // table or database when they are freed.
    ~GridFixture() {
        delete Form;
        Table.reset();
        Db.reset();
    }
};

void BM_DBGrid_OpenAndFirstPaint(benchmark::State& state) {
    GridFixture f(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        f.Table->Open();
        Settle(f.Grid);
        state.PauseTiming();
        // Closing and its repaint are left out of the timing, so each iteration measures one open
        // plus the first paint.
        f.Table->Close();
        Settle(f.Grid);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DBGrid_OpenAndFirstPaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_DBGrid_NextRecord(benchmark::State& state) {
    GridFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Returning to the first record at the end is not timed; with 1,000 records this happens
        // about once every 1,000 steps.
        if (f.Table->Eof()) {
            state.PauseTiming();
            f.Table->First();
            Settle(f.Grid);
            state.ResumeTiming();
        }
        // Perform hands the key straight to the grid without going through the input queue; Settle
        // then lets the repaint run.
        f.Grid->Perform(WM_KEYDOWN, VK_DOWN);
        Settle(f.Grid);
    }
}
BENCHMARK(BM_DBGrid_NextRecord)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_DBGrid_PageDown(benchmark::State& state) {
    GridFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (f.Table->Eof()) {
            state.PauseTiming();
            f.Table->First();
            Settle(f.Grid);
            state.ResumeTiming();
        }
        f.Grid->Perform(WM_KEYDOWN, VK_NEXT);
        Settle(f.Grid);
    }
}
BENCHMARK(BM_DBGrid_PageDown)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_DBGrid_JumpToLast(benchmark::State& state) {
    GridFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        f.Table->First();
        Settle(f.Grid);
        state.ResumeTiming();
        // From the first record to the last in one move; at 1,000,000 rows this should cost about
        // the same as at 1,000 if only the rows in view are fetched.
        f.Table->Last();
        Settle(f.Grid);
    }
}
BENCHMARK(BM_DBGrid_JumpToLast)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// ---- baseline: a string grid of the same size and font repaints all its visible cells -----------------

void BM_DBGrid_Baseline_StringGridRepaint(benchmark::State& state) {
    GridFixture f(1000);
    auto* sg = new TStringGrid(f.Form);
    sg->SetParent(f.Form);
    sg->SetBounds(10, 10, kWidth, kHeight);
    // Copies the data grid's column count, row count, row height and column widths, so both grids
    // show the same cells.
    sg->SetColCount(f.Grid->GetColCount());
    sg->SetRowCount(f.Grid->GetRowCount());
    sg->SetDefaultRowHeight(f.Grid->GetDefaultRowHeight());
    for (int c = 0; c < sg->GetColCount(); ++c) sg->SetColWidths(c, f.Grid->GetColWidths(c));
    // Row 0 and column 0 are the fixed title row and indicator column, so cell (c, r) takes field
    // c - 1 of the link's buffered record r - 1.
    for (int r = 1; r < sg->GetRowCount(); ++r) {
        f.Grid->DataLink()->SetActiveRecord(r - 1);
        for (int c = 1; c < sg->GetColCount(); ++c) sg->SetCells(c, r, f.Grid->Fields(c - 1)->DisplayText());
    }
    // The data grid is hidden, so each timed Invalidate and Settle paints only the string grid.
    f.Grid->SetVisible(false);
    Settle(sg);
    for (auto _ : state) {
        sg->Invalidate();
        Settle(sg);
    }
}
BENCHMARK(BM_DBGrid_Baseline_StringGridRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
