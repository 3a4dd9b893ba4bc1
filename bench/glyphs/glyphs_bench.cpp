// Cost of painting a picture button and of rebuilding its state image when it is enabled or disabled.
//
// BM_GlyphFace: one 25 x 25 picture-button face through the glyph renderer: the frame, the cached
// state image, the caption (measured and drawn) and the frame again. Baseline BM_Baseline_ImageListAndText:
// the same image put in place with one image-list draw and the same caption with one DrawText.
//
// BM_EnabledToggle30: 30 buttons enabled or disabled, each releasing its state images and building the
// new one (the grey up image, or the embossed disabled image, alternately). Baseline
// BM_Baseline_CopyImage30: the finished image copied once into place for each of the 30 buttons.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buttons/button_frame.h"
#include "buttons/button_glyph.h"
#include "platform/graphics/memory_surface.h"

using namespace qel;

namespace {

std::unique_ptr<TPicture> SamplePicture() {
    TBitmap b(16, 16);
    TCanvas* c = b.GetCanvas();
    c->GetBrush()->SetColor(clFuchsia);
    c->FillRect(TRect(0, 0, 16, 16));
    c->GetBrush()->SetColor(clBlack);
    c->FillRect(TRect(1, 4, 15, 14));
    c->GetBrush()->SetColor(clYellow);
    c->FillRect(TRect(2, 5, 14, 13));
    c->GetBrush()->SetColor(clRed);
    c->FillRect(TRect(8, 7, 12, 11));
    auto p = std::make_unique<TPicture>();
    p->SetBitmap(&b);
    return p;
}

constexpr const char* kCaption = "A";

struct TFace {
    TMemorySurface Surface{64, 64};
    TCanvas Canvas;
    TFace() {
        Canvas.SetHandle(Surface.DC);
        Canvas.GetFont()->SetName("Arial");
        Canvas.GetFont()->SetHeight(-11);
    }
    ~TFace() { Canvas.SetHandle(nullptr); }
};

void BM_GlyphFace(benchmark::State& state) {
    TFace f;
    auto pic = SamplePicture();
    TqelButtonGlyph g;
    g.SetPicture(pic.get());
    g.BuildStateImage(gsUp);
    const TRect client(4, 4, 29, 29);
    TRect face, tb;
    for (auto _ : state) {
        DrawButtonFrame(&f.Canvas, client, qbsThin, face, nullptr, clBtnFace, bfmSolid, false, false, false,
                        false, false);
        g.Draw(&f.Canvas, face, tb, 0, true, tsNormal, gsUp, 4, -1, qblGlyphTop, kCaption, face);
        DrawButtonFrame(&f.Canvas, client, qbsThin, face, nullptr, clBtnFace, bfmNone, false, false, false,
                        false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlyphFace);

void BM_Baseline_ImageListAndText(benchmark::State& state) {
    TFace f;
    auto pic = SamplePicture();
    TImageList list(nullptr);
    list.SetSize(16, 16);
    list.Add(pic->GetBitmap(), nullptr);
    f.Canvas.RequiredState({csHandleValid, csFontValid});
    SetBkMode(f.Surface.DC, TRANSPARENT);
    const COLORREF face = ColorRef(clBtnFace);
    for (auto _ : state) {
        list.DrawEx(f.Surface.DC, 0, 8, 6, 0, 0, face, CLR_NONE, ILD_NORMAL);
        TRect r(5, 18, 28, 28);
        DrawText(f.Surface.DC, kCaption, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_ImageListAndText);

constexpr int kButtons = 30;

void BM_EnabledToggle30(benchmark::State& state) {
    auto pic = SamplePicture();
    std::vector<std::unique_ptr<TqelButtonGlyph>> glyphs;
    for (int i = 0; i < kButtons; ++i) {
        glyphs.push_back(std::make_unique<TqelButtonGlyph>());
        glyphs.back()->SetPicture(pic.get());
        glyphs.back()->SetHighlight(qghGray);
        glyphs.back()->BuildStateImage(gsUp);
    }
    bool enabled = false;
    for (auto _ : state) {
        for (auto& g : glyphs) {
            g->ReleaseImages();
            benchmark::DoNotOptimize(g->BuildStateImage(enabled ? gsUp : gsDisabled));
        }
        enabled = !enabled;
    }
}
BENCHMARK(BM_EnabledToggle30)->Unit(benchmark::kMicrosecond);

void BM_Baseline_CopyImage30(benchmark::State& state) {
    auto pic = SamplePicture();
    TMemorySurface target(kButtons * 16, 16);
    HDC src = pic->GetBitmap()->GetCanvas()->GetHandle();
    for (auto _ : state) {
        for (int i = 0; i < kButtons; ++i) BitBlt(target.DC, i * 16, 0, 16, 16, src, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_CopyImage30)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
