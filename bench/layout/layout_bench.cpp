// The layout components' hot steps against the plain copy of the same pixels in the same run:
// - the window region of a 1024 x 768 picture with many runs, against a SRCCOPY of the picture;
// - one step of a split drag (the old line erased, the new one drawn across a 1920 x 1080 parent),
//   against a SRCCOPY of the parent's pixels.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/common/headless_desktop.h"
#include "layout/shape_form.h"
#include "layout/split.h"

namespace qel {
namespace {

// A 1024 x 768 picture with about 60 runs a row: bands of opaque pixels between key-coloured gaps
// whose widths change from row to row.
std::unique_ptr<TBitmap> ManyRunsPicture() {
    auto bmp = std::make_unique<TBitmap>(1024, 768);
    TDibPtr dib = bmp->GetDib();
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            const bool gap = ((x + (y * 7) % 17) % 17) < 6;
            dib->SetPixel(x, y, gap ? 0xFFFFFF : 0x204080 + static_cast<uint32_t>((x ^ y) & 0x3F));
        }
    dib->SetPixel(0, 767, 0xFFFFFF);
    return bmp;
}

void BM_RegionFromPicture(benchmark::State& state) {
    std::unique_ptr<TBitmap> picture = ManyRunsPicture();
    for (auto _ : state) {
        HRGN rgn = BitmapToRegion(picture.get(), TColor(0x101010));
        benchmark::DoNotOptimize(rgn);
        DeleteObject(rgn);
    }
}
BENCHMARK(BM_RegionFromPicture)->Unit(benchmark::kMillisecond);

void BM_CopyPicture(benchmark::State& state) {
    std::unique_ptr<TBitmap> picture = ManyRunsPicture();
    TBitmap target(1024, 768);
    for (auto _ : state) {
        BitBlt(target.GetCanvas()->GetHandle(), 0, 0, 1024, 768, picture->GetCanvas()->GetHandle(), 0, 0,
               SRCCOPY);
        benchmark::DoNotOptimize(target.GetDib()->GetPixel(5, 5));
    }
}
BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond);

// A borderless 1920 x 1080 parent on a desktop large enough for it.
TForm* FullHdParent() {
    static TForm* form = [] {
        bench::EnsureHeadlessDesktop();
        SetScreenSize(1920, 1080);
        auto* f = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        f->SetBorderStyle(bsNone);
        f->SetBounds(0, 0, 1920, 1080);
        f->Show();
        bench::Settle(f);
        return f;
    }();
    return form;
}

void BM_SplitDragStep(benchmark::State& state) {
    TForm* parent = FullHdParent();
    TqelSplitDragLine line;
    line.Begin(parent->Handle(), static_cast<TqelSplitMoveStyle>(state.range(0)));
    int x = 100;
    for (auto _ : state) {
        // One mouse move: the line shown goes and a new one is drawn 3 pixels on, full height.
        line.Show(TRect{x, 0, x + 4, 1080});
        x = x >= 1800 ? 100 : x + 3;
    }
    line.End();
}
BENCHMARK(BM_SplitDragStep)->Arg(qmsBlack)->Arg(qmsMedium)->Unit(benchmark::kMicrosecond);

void BM_CopyParent(benchmark::State& state) {
    TForm* parent = FullHdParent();
    TBitmap target(1920, 1080);
    HDC dc = GetDC(parent->Handle());
    for (auto _ : state) {
        BitBlt(target.GetCanvas()->GetHandle(), 0, 0, 1920, 1080, dc, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(target.GetDib()->GetPixel(5, 5));
    }
    ReleaseDC(parent->Handle(), dc);
}
BENCHMARK(BM_CopyParent)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qel
