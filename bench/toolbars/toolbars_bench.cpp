// Tool window dragging and toolbar sizing. One drag step (the outline erased and drawn again on a
// 1920x1080 screen and the zone tests over 8 docks) beside a full-screen PatBlt, the cheapest thing a
// step could draw; the list of floating sizes of a toolbar with 60 controls beside one layout of them.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/headless_desktop.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbar_button.h"

using namespace qel;

namespace {

struct DragFixture {
    TForm* Form = nullptr;
    TqelToolbar* Bar = nullptr;
    std::vector<TqelDock*> Docks;
    DragFixture() {
        bench::EnsureHeadlessDesktop();
        // The destructor sets the screen back to 1024 x 768.
        SetScreenSize(1920, 1080);
        Form = bench::NewForm(100, 100, 1200, 800);
        auto* panel = new TPanel(Form);
        panel->SetParent(Form);
        panel->SetBounds(300, 200, 500, 400);
        // Four docks go on each of the two parents, the form and the panel, for 8 in all.
        for (TWinControl* parent : {static_cast<TWinControl*>(Form), static_cast<TWinControl*>(panel)})
            for (TqelDockPosition p : {qdpTop, qdpBottom, qdpLeft, qdpRight}) {
                auto* d = new TqelDock(Form);
                d->SetPosition(p);
                d->SetParent(parent);
            }
        Bar = new TqelToolbar(Form);
        for (int i = 0; i < 8; ++i) (new TqelToolbarButton(Form))->SetParent(Bar);
        Form->Show();
        // The docks are found again by scanning the form's components, because the creating loop
        // kept no pointers; Docks[0] then receives the bar.
        for (int i = 0; i < Form->ComponentCount(); ++i)
            if (auto* d = dynamic_cast<TqelDock*>(Form->Components(i))) Docks.push_back(d);
        Bar->SetParent(Docks[0]);
        bench::Settle(Form);
        // The list is then replaced by the bar's own candidate docks, which are the ones each drag
        // step tests.
        Docks = Bar->CandidateDocks();
    }
    ~DragFixture() {
        delete Form;
        SetScreenSize(1024, 768);
    }
};

void BM_DragStep(benchmark::State& state) {
    DragFixture fx;
    std::vector<TPoint> sizes;
    // Each dock's size for the bar is computed once, outside timing, and paired by index with
    // fx.Docks; floatSize is the size when no dock is taken.
    for (TqelDock* d : fx.Docks) sizes.push_back(fx.Bar->OuterSizeFor(d));
    const TPoint floatSize = fx.Bar->OuterSizeFor(nullptr);
    const TPoint grab{4, 5}, size{fx.Bar->GetWidth(), fx.Bar->GetHeight()};
    // One desktop DC is used for the whole run and released after the loop.
    HDC dc = GetDCEx(GetDesktopWindow(), nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    TqelCustomToolWindow::TDragTarget current;
    int x = 600;
    for (auto _ : state) {
        // The cursor wanders away from every dock: all 8 zone tests run and the outline floats.
        x = x >= 1500 ? 600 : x + 3;
        // x steps by 3 from 600 and wraps after 1500 (600, 603, ..., 1500, then 600), always at y
        // = 1000.
        TqelCustomToolWindow::TDragTarget next =
            fx.Bar->DragTargetAt({x, 1000}, grab, size, false, fx.Docks, sizes, floatSize);
        // The previous outline is drawn again to erase it, then the new one is drawn. The width is
        // 1 when a dock is targeted and 4 when floating; the first iteration starts from a default
        // target.
        DrawDragOutline(dc, current.Rect, current.Dock ? 1 : 4);
        current = next;
        DrawDragOutline(dc, current.Rect, current.Dock ? 1 : 4);
    }
    // The last outline is drawn once more so that it is erased before the DC is released.
    DrawDragOutline(dc, current.Rect, current.Dock ? 1 : 4);
    ReleaseDC(GetDesktopWindow(), dc);
    state.counters["docks"] = static_cast<double>(fx.Docks.size());
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

void BM_FullScreenPatBlt(benchmark::State& state) {
    bench::EnsureHeadlessDesktop();
    SetScreenSize(1920, 1080);
    HDC dc = GetDCEx(GetDesktopWindow(), nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    // This is an 8 x 8 one-bit pattern, made into a brush and inverted over the whole screen with
    // PATINVERT each iteration.
    static const uint16_t pattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP bmp = CreateBitmap(8, 8, 1, 1, pattern);
    HBRUSH brush = CreatePatternBrush(bmp);
    HGDIOBJ old = SelectObject(dc, brush);
    for (auto _ : state) PatBlt(dc, 0, 0, 1920, 1080, PATINVERT);
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteObject(bmp);
    ReleaseDC(GetDesktopWindow(), dc);
    SetScreenSize(1024, 768);
}
BENCHMARK(BM_FullScreenPatBlt)->Unit(benchmark::kMicrosecond);

struct SizesFixture {
    TForm* Form = nullptr;
    TqelToolbar* Bar = nullptr;
    SizesFixture() {
        Form = bench::NewForm(100, 100, 400, 300);
        Bar = new TqelToolbar(Form);
        // Alignment is held off while the 60 controls are added, so they are aligned once, when
        // EnableAlign runs, instead of once per control.
        Bar->DisableAlign();
        for (int i = 0; i < 60; ++i) {
            // Every sixth control is a separator (i = 5, 11, ..., 59): 10 separators and 50
            // buttons.
            TControl* c = (i % 6 == 5) ? static_cast<TControl*>(new TqelToolbarSep(Form))
                                       : static_cast<TControl*>(new TqelToolbarButton(Form));
            c->SetParent(Bar);
        }
        Bar->EnableAlign();
        Form->Show();
        Bar->SetParent(Form);
        bench::Settle(Form);
    }
    ~SizesFixture() { delete Form; }
};

void BM_ListFloatingSizes60(benchmark::State& state) {
    SizesFixture fx;
    std::vector<TPoint> sizes;
    for (auto _ : state) {
        // The same vector is passed each time, and its final size feeds the sizes counter.
        fx.Bar->ListFloatingSizes(sizes);
        benchmark::DoNotOptimize(sizes.data());
    }
    state.counters["sizes"] = static_cast<double>(sizes.size());
}
BENCHMARK(BM_ListFloatingSizes60)->Unit(benchmark::kMicrosecond);

void BM_OneLayout60(benchmark::State& state) {
    SizesFixture fx;
    for (auto _ : state) benchmark::DoNotOptimize(fx.Bar->LayoutContents(false, qdtFloating, nullptr));
}
BENCHMARK(BM_OneLayout60)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
