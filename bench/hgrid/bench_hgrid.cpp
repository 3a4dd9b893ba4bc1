// The horizontal data grid on the generated 1,000,000-row table: a 1920 x 1080 grid with record columns
// of exactly 100 pixels (about 18 records, five field rows). Each step is a key or a scroll-bar command
// with the link's buffer refilled and the grid painted. The baseline does the same moves on the same
// table with a plain data link of the same buffer count and no painting: what the grid adds is drawing
// the columns that change. A second baseline for the one-record step also paints, the plain way, what
// such a step cannot do without (the field rows moved over and the new record's texts drawn). The
// super navigator's fastest repeat tick (two moves) is measured too.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/data/big_table.h"
#include "display/hdbgrid.h"
#include "display/super_nav.h"
#include "platform/controls/forms.h"
#include "platform/windows/backend.h"

using namespace qel;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void EnsureDesktop() {
    static const bool ready = [] {
        EnsureApplication();
        ResetDesktop();
        StartBackend("headless", kWidth + 80, kHeight + 120);
        SetScreenSize(kWidth + 80, kHeight + 120);
        return true;
    }();
    (void)ready;
}

void Settle(TWinControl* c) {
    Application->ProcessMessages();
    UpdateWindow(c->Handle());
}

struct GridFixture {
    std::unique_ptr<bench::TBigTable> Big;
    TForm* Form = nullptr;
    TDataSource* Source = nullptr;
    TqelHDBGrid* Grid = nullptr;
    GridFixture() {
        EnsureDesktop();
        static int n = 0;
        Big = std::make_unique<bench::TBigTable>("BENCHHGRID" + std::to_string(++n));
        Form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        Form->SetBounds(0, 0, kWidth + 40, kHeight + 60);
        Source = new TDataSource(Form);
        Grid = new TqelHDBGrid(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(0, 0, kWidth, kHeight);
        Grid->SetColSizing(csExact);
        Grid->SetColWidth(100);
        Grid->SetDataSource(Source);
        Source->SetDataSet(Big->T.get());
        Form->Show();
        Settle(Grid);
        Grid->SetFocus();
        Settle(Grid);
    }
    ~GridFixture() {
        delete Form;
        Big.reset();
    }
    TDataSet* Table() const { return Big->T.get(); }
};

// The same table through a plain link that buffers as many records as the grid shows.
struct BaselineFixture {
    std::unique_ptr<bench::TBigTable> Big;
    std::unique_ptr<TDataSource> Source = std::make_unique<TDataSource>(nullptr);
    std::unique_ptr<TDataLink> Link = std::make_unique<TDataLink>();
    explicit BaselineFixture(int buffer) {
        static int n = 0;
        Big = std::make_unique<bench::TBigTable>("BENCHHGRIDBASE" + std::to_string(++n));
        Source->SetDataSet(Big->T.get());
        Link->SetDataSource(Source.get());
        Link->SetBufferCount(buffer);
    }
    ~BaselineFixture() {
        Link->SetDataSource(nullptr);
        Source->SetDataSet(nullptr);
    }
    TDataSet* Table() const { return Big->T.get(); }
};

int GridBuffer() {
    static const int n = [] {
        GridFixture f;
        return f.Grid->DataLink()->GetBufferCount();
    }();
    return n;
}

// Steps forward until the end, then starts again from the first record (outside the timing).
template <typename F>
void Forward(benchmark::State& state, TDataSet* ds, TWinControl* settle, F step) {
    for (auto _ : state) {
        if (ds->Eof()) {
            state.PauseTiming();
            ds->First();
            if (settle) Settle(settle);
            state.ResumeTiming();
        }
        step();
        if (settle) Settle(settle);
    }
}

void BM_HGrid_RightHeld(benchmark::State& state) {
    GridFixture f;
    state.counters["records"] = f.Grid->DataLink()->GetBufferCount();
    // A held key repeats as key presses through the input queue to the focused grid.
    Forward(state, f.Table(), f.Grid, [&] { Input::Key(VK_RIGHT, false, false, false); });
}
BENCHMARK(BM_HGrid_RightHeld)->Unit(benchmark::kMicrosecond);

void BM_HGrid_LineRight(benchmark::State& state) {
    GridFixture f;
    Forward(state, f.Table(), f.Grid, [&] { f.Grid->Perform(WM_HSCROLL, SB_LINERIGHT); });
}
BENCHMARK(BM_HGrid_LineRight)->Unit(benchmark::kMicrosecond);

void BM_HGrid_PageRight(benchmark::State& state) {
    GridFixture f;
    Forward(state, f.Table(), f.Grid, [&] { f.Grid->Perform(WM_HSCROLL, SB_PAGERIGHT); });
}
BENCHMARK(BM_HGrid_PageRight)->Unit(benchmark::kMicrosecond);

void BM_HGrid_ThumbToEnd(benchmark::State& state) {
    GridFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.Table()->First();
        Settle(f.Grid);
        state.ResumeTiming();
        f.Grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 4));
        Settle(f.Grid);
    }
}
BENCHMARK(BM_HGrid_ThumbToEnd)->Unit(benchmark::kMicrosecond);

void BM_HGrid_CtrlHome(benchmark::State& state) {
    GridFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.Table()->Last();
        Settle(f.Grid);
        state.ResumeTiming();
        Input::Key(VK_HOME, false, true, false);
        Settle(f.Grid);
    }
}
BENCHMARK(BM_HGrid_CtrlHome)->Unit(benchmark::kMicrosecond);

// ---- baseline: the dataset's moves with the link's buffer refill, nothing painted ----------------

void BM_HGrid_Baseline_MoveByOne(benchmark::State& state) {
    BaselineFixture b(GridBuffer());
    Forward(state, b.Table(), nullptr, [&] { b.Table()->MoveBy(1); });
}
BENCHMARK(BM_HGrid_Baseline_MoveByOne)->Unit(benchmark::kMicrosecond);

// Where the grid puts things: the record columns' left edge, pitch and width, the field rows' top,
// pitch and height, and the client width, read from a real grid once.
struct TGridGeometry {
    int Left = 0, ColPitch = 0, ColWidth = 0, Top = 0, RowPitch = 0, RowHeight = 0, Rows = 0, Width = 0;
};

TGridGeometry Geometry() {
    static const TGridGeometry g = [] {
        GridFixture f;
        TGridGeometry r;
        TRect a = f.Grid->CellRect(1, 1), right = f.Grid->CellRect(2, 1), below = f.Grid->CellRect(1, 2);
        r.Left = a.Left;
        r.ColPitch = right.Left - a.Left;
        r.ColWidth = a.Width();
        r.Top = a.Top;
        r.RowPitch = below.Top - a.Top;
        r.RowHeight = a.Height();
        r.Rows = f.Grid->GetRowCount() - f.Grid->GetFixedRows();
        r.Width = f.Grid->GetClientWidth();
        return r;
    }();
    return g;
}

// The same one-record step with the least painting a hand-written sideways view could do: the field
// rows copied one record pitch to the left inside the window, then the new record's five display texts
// drawn into the uncovered column over a filled background, with the grid's font, and the indicator
// cell above it filled. No cell highlight, lines or indicator image: a floor, not a like-for-like grid.
void BM_HGrid_Baseline_MoveByOnePlainPaint(benchmark::State& state) {
    EnsureDesktop();
    const TGridGeometry g = Geometry();
    BaselineFixture b(GridBuffer());
    TForm* form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    form->SetBounds(0, 0, kWidth + 40, kHeight + 60);
    form->Show();
    Settle(form);
    HDC dc = GetDC(form->Handle());
    HGDIOBJ oldFont = SelectObject(dc, form->GetFont()->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    HBRUSH window = CreateSolidBrush(ColorToColorRef(clWindow));
    HBRUSH fixed = CreateSolidBrush(ColorToColorRef(clBtnFace));
    const int last = g.Left + ((g.Width - g.Left) / g.ColPitch - 1) * g.ColPitch;
    TDataSet* ds = b.Table();
    Forward(state, ds, nullptr, [&] {
        ds->MoveBy(1);
        BitBlt(dc, g.Left, g.Top, last - g.Left, g.Rows * g.RowPitch, dc, g.Left + g.ColPitch, g.Top,
               SRCCOPY);
        TRect ind{last, 0, last + g.ColWidth, g.Top - 1};
        FillRect(dc, &ind, fixed);
        for (int i = 0; i < g.Rows && i < ds->FieldCount(); ++i) {
            TRect cell{last, g.Top + i * g.RowPitch, last + g.ColWidth, g.Top + i * g.RowPitch + g.RowHeight};
            FillRect(dc, &cell, window);
            TRect text{cell.Left + 2, cell.Top + 2, cell.Right - 1, cell.Bottom - 1};
            DrawText(dc, ds->Fields()[i]->DisplayText(), &text, DT_LEFT);
        }
    });
    DeleteObject(window);
    DeleteObject(fixed);
    SelectObject(dc, oldFont);
    ReleaseDC(form->Handle(), dc);
    delete form;
}
BENCHMARK(BM_HGrid_Baseline_MoveByOnePlainPaint)->Unit(benchmark::kMicrosecond);

void BM_HGrid_Baseline_MoveByPage(benchmark::State& state) {
    int page = GridBuffer();
    BaselineFixture b(page);
    Forward(state, b.Table(), nullptr, [&] { b.Table()->MoveBy(page); });
}
BENCHMARK(BM_HGrid_Baseline_MoveByPage)->Unit(benchmark::kMicrosecond);

void BM_HGrid_Baseline_Last(benchmark::State& state) {
    BaselineFixture b(GridBuffer());
    for (auto _ : state) {
        state.PauseTiming();
        b.Table()->First();
        state.ResumeTiming();
        b.Table()->Last();
    }
}
BENCHMARK(BM_HGrid_Baseline_Last)->Unit(benchmark::kMicrosecond);

void BM_HGrid_Baseline_First(benchmark::State& state) {
    BaselineFixture b(GridBuffer());
    for (auto _ : state) {
        state.PauseTiming();
        b.Table()->Last();
        state.ResumeTiming();
        b.Table()->First();
    }
}
BENCHMARK(BM_HGrid_Baseline_First)->Unit(benchmark::kMicrosecond);

// ---- the navigator's fastest tick: two moves and the buttons' new states --------------------------

void BM_SuperNav_FastTick(benchmark::State& state) {
    EnsureDesktop();
    bench::TBigTable big("BENCHSUPERNAV");
    TForm* form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    form->SetBounds(0, 0, 400, 100);
    auto* source = new TDataSource(form);
    source->SetDataSet(big.T.get());
    auto* nav = new TqelDBSuperNav(form);
    nav->SetParent(form);
    nav->SetDataSource(source);
    nav->SetNavSpeed(nsFast);
    form->Show();
    Settle(nav);
    TqelSuperNavButton* next = nav->Button(snbNext);
    TPoint p = next->ClientToScreen({5, 5});
    Input::MouseMove(p.X, p.Y);
    Input::MouseDown();
    Settle(nav);
    TTimer* timer = next->RepeatTimer();
    if (!timer || !next->DownUnderMouse()) {
        state.SkipWithError("the button is not held");
        delete form;
        return;
    }
    timer->GetOnTimer()(timer); // the first tick makes the interval 10 ms
    for (auto _ : state) {
        if (big.T->Eof()) {
            state.PauseTiming();
            big.T->First();
            Settle(nav);
            state.ResumeTiming();
        }
        timer->GetOnTimer()(timer);
        Settle(nav);
    }
    Input::MouseUp();
    Settle(nav);
    delete form;
}
BENCHMARK(BM_SuperNav_FastTick)->Unit(benchmark::kMicrosecond);

void BM_SuperNav_Baseline_TwoMoves(benchmark::State& state) {
    BaselineFixture b(GridBuffer());
    Forward(state, b.Table(), nullptr, [&] {
        b.Table()->MoveBy(1);
        b.Table()->MoveBy(1);
    });
}
BENCHMARK(BM_SuperNav_Baseline_TwoMoves)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
