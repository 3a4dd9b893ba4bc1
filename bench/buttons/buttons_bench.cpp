// The button list and the button bar on the headless desktop: painting a long list scrolled to its
// middle against a short one, a full layout against measuring the captions alone, and one page-switch
// step of a bar against one SRCCOPY of the bar.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/common/headless_desktop.h"
#include "buttons/button_bar.h"
#include "buttons/button_list.h"

namespace qel {
namespace {

TImageList* Icons(TComponent* owner) {
    auto* icons = new TImageList(owner);
    icons->SetSize(32, 32);
    const TColor inks[] = {clRed, clGreen, clBlue, clOlive, clTeal, clPurple};
    for (TColor ink : inks) {
        TBitmap b(32, 32);
        b.GetCanvas()->GetBrush()->SetColor(clFuchsia);
        b.GetCanvas()->FillRect(TRect(0, 0, 32, 32));
        b.GetCanvas()->GetBrush()->SetColor(ink);
        b.GetCanvas()->Ellipse(3, 3, 29, 29);
        icons->AddMasked(&b, clFuchsia);
    }
    return icons;
}

// A list of `count` word-wrapped items on a gradient, in a form of its own.
struct TListScene {
    TForm* Form;
    TqelButtonList* List;
    explicit TListScene(int count, int left = 0) {
        Form = bench::NewForm(left, 0, 160, 600);
        auto* list = new TqelButtonList(Form);
        list->SetParent(Form);
        list->SetBounds(0, 0, 160, 600);
        list->GetBackground()->GetGradient()->SetColorFrom(TColor(16744576));
        list->GetBackground()->GetGradient()->SetColorTo(TColor(15786689));
        list->GetBackground()->SetStyle(tbsGradient);
        list->SetLargeImages(Icons(Form));
        list->GetItems()->BeginUpdate();
        for (int i = 0; i < count; ++i) {
            TqelButtonListItem* item = list->GetItems()->AddItem();
            item->SetCaption("Demonstration item number " + std::to_string(i));
            item->SetImageIndex(i % 6);
        }
        list->GetItems()->EndUpdate();
        List = list;
        Form->Show();
        bench::Settle(Form);
    }
    ~TListScene() { delete Form; }
};

// Painting the visible part of the list: the cost must not grow with the items scrolled past.
void PaintList(benchmark::State& state, int count) {
    TListScene scene(count);
    scene.List->SetTopIndex(count / 2);
    bench::Settle(scene.Form);
    for (auto _ : state) {
        scene.List->Repaint();
        GdiFlush();
    }
}
void BM_PaintList500Middle(benchmark::State& state) {
    PaintList(state, 500);
}
void BM_Baseline_PaintList10(benchmark::State& state) {
    PaintList(state, 10);
}

// A full layout of 500 items (icon and caption rectangles of every item).
void BM_LayoutList500(benchmark::State& state) {
    TListScene scene(500);
    for (auto _ : state) scene.List->Rebuild();
}
// Baseline: measuring the same 500 captions, word-wrapped at the same width with the list's font.
void BM_Baseline_MeasureCaptions500(benchmark::State& state) {
    TListScene scene(500);
    TBitmap canvasOwner(8, 8);
    TCanvas* canvas = canvasOwner.GetCanvas();
    canvas->SetFont(scene.List->GetFont());
    const int width = scene.List->GetClientWidth() - 8;
    for (auto _ : state) {
        int total = 0;
        for (int i = 0; i < 500; ++i) {
            TRect r(0, 0, width, 0);
            canvas->TextRect(r, scene.List->GetItems()->Item(i)->GetCaption(),
                             {tfCalcRect, tfWordBreak, tfCenter});
            total += r.Height();
        }
        benchmark::DoNotOptimize(total);
    }
}

// A bar with nine pages, each holding a list of six items on a gradient.
struct TBarScene {
    TForm* Form;
    TqelButtonBar* Bar;
    TBarScene() {
        Form = bench::NewForm(200, 0, 180, 400);
        Bar = new TqelButtonBar(Form);
        Bar->SetParent(Form);
        Bar->SetBounds(0, 0, 180, 400);
        TImageList* icons = Icons(Form);
        for (int p = 0; p < 9; ++p) {
            auto* page = new TqelButtonPage(Form);
            page->SetCaption("Page " + std::to_string(p));
            page->SetParent(Bar);
            auto* list = new TqelButtonList(Form);
            list->GetBackground()->SetStyle(tbsGradient);
            list->SetLargeImages(icons);
            for (int i = 0; i < 6; ++i) {
                TqelButtonListItem* item = list->GetItems()->AddItem();
                item->SetCaption("Item " + std::to_string(i));
                item->SetImageIndex(i);
            }
            list->SetParent(page);
        }
        Form->Show();
        bench::Settle(Form);
    }
    ~TBarScene() { delete Form; }
};

// One step of the page-switch animation: the buttons and pages move and what they uncover paints. The
// steps run back to back (the wait between them does only what the real wait does besides waiting:
// deliver messages and paint), and the time of a switch is divided by its steps.
void BM_BarAnimationStep(benchmark::State& state) {
    TBarScene scene;
    const int steps = 8;
    scene.Bar->SetAnimationSteps(steps);
    TqelBarStepWait previous = SetBarStepWait([&scene](uint32_t) {
        Application->ProcessMessages();
        UpdateWindow(scene.Bar->Handle());
    });
    int target = 8;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        scene.Bar->SetActivePage(scene.Bar->Pages(target));
        GdiFlush();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / steps);
        target = 8 - target;
    }
    SetBarStepWait(previous);
}
// Baseline: one SRCCOPY of the whole bar from a memory picture onto the screen.
void BM_Baseline_BarSrcCopy(benchmark::State& state) {
    TBarScene scene;
    TBitmap picture(scene.Bar->GetWidth(), scene.Bar->GetHeight());
    HDC screen = GetDC(scene.Bar->Handle());
    HDC source = picture.GetCanvas()->GetHandle();
    for (auto _ : state) {
        BitBlt(screen, 0, 0, scene.Bar->GetWidth(), scene.Bar->GetHeight(), source, 0, 0, SRCCOPY);
        GdiFlush();
    }
    ReleaseDC(scene.Bar->Handle(), screen);
}

BENCHMARK(BM_PaintList500Middle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_PaintList10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutList500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_MeasureCaptions500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarAnimationStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_BarSrcCopy)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qel

BENCHMARK_MAIN();
