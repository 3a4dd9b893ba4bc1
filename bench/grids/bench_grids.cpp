// Grids: the baseline is one full repaint of the visible cells of a string grid (text in every cell). Against
// it: a draw grid of 1,000 and of 1,000,000 rows painting the same texts from OnDrawCell, jumping to the last
// row (and back) and paging down, each followed by its repaint. Only the rows in view are touched, so the
// cost of a jump or a page should be the repaint's and should not depend on the row count.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/common/headless_desktop.h"
#include "platform/controls/grids.h"

using namespace qel;

namespace {

constexpr int kWidth = 640, kHeight = 480, kCols = 8;

TForm* NewForm() {
    return bench::NewForm(20, 20, kWidth, kHeight);
}

using bench::Settle;

std::string CellText(int col, int row) {
    return "R" + std::to_string(row) + " C" + std::to_string(col);
}

template <typename G>
struct GridFixture {
    TForm* Form = NewForm();
    G* Grid = new G(Form);
    explicit GridFixture(int rows) {
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, kWidth, kHeight);
        Grid->SetColCount(kCols);
        Grid->SetRowCount(rows);
        Form->Show();
        Grid->SetFocus();
        Settle(Grid);
    }
    ~GridFixture() { delete Form; }
};

// The baseline: every visible cell of a string grid holds its text; one iteration repaints them all.
void BM_Baseline_StringGridRepaint(benchmark::State& state) {
    int rows = static_cast<int>(state.range(0));
    GridFixture<TStringGrid> f(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kCols; ++c) f.Grid->SetCells(c, r, CellText(c, r));
    Settle(f.Grid);
    for (auto _ : state) {
        f.Grid->Invalidate();
        Settle(f.Grid);
    }
    state.counters["cells"] = static_cast<double>((f.Grid->GetVisibleRowCount() + 2) * kCols);
}
BENCHMARK(BM_Baseline_StringGridRepaint)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A draw grid painting the same texts itself, as a data grid does from its record buffers.
class TTextDrawGrid : public TDrawGrid {
public:
    using TDrawGrid::TDrawGrid;

protected:
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override {
        Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, CellText(col, row));
        TDrawGrid::DrawCell(col, row, rect, state);
    }
};

void BM_DrawGrid_Repaint(benchmark::State& state) {
    GridFixture<TTextDrawGrid> f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.Grid->Invalidate();
        Settle(f.Grid);
    }
}
BENCHMARK(BM_DrawGrid_Repaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Jumps to the last row and back to the first, alternately; each jump repaints the grid.
void BM_DrawGrid_JumpToLastRow(benchmark::State& state) {
    GridFixture<TTextDrawGrid> f(static_cast<int>(state.range(0)));
    bool end = false;
    for (auto _ : state) {
        end = !end;
        f.Grid->FocusCell(1, end ? f.Grid->GetRowCount() - 1 : 1);
        Settle(f.Grid);
    }
    if (f.Grid->GetTopRow() < 1) state.SkipWithError("did not scroll");
}
BENCHMARK(BM_DrawGrid_JumpToLastRow)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Page Down from the top (back to the top when the end is reached); each page repaints the grid.
void BM_DrawGrid_PageDown(benchmark::State& state) {
    GridFixture<TTextDrawGrid> f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (f.Grid->GetRow() == f.Grid->GetRowCount() - 1) f.Grid->FocusCell(1, 1);
        f.Grid->Perform(WM_KEYDOWN, VK_NEXT, 0);
        Settle(f.Grid);
    }
}
BENCHMARK(BM_DrawGrid_PageDown)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
