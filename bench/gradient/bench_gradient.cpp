// TqelGradient::Draw over 1920 x 1080, every direction with every method, unbuffered (the bands or the
// system fill are drawn on each call) and buffered (the buffer is rendered once; each call copies it).
// Baselines: one FillRect of the same rectangle with a solid brush (what drawing one band over the
// whole frame costs), and one SRCCOPY BitBlt of a 1920 x 1080 bitmap (the copy a buffered repaint
// makes).
#include <benchmark/benchmark.h>

#include "foundation/gradient.h"

namespace {

using namespace qel;

constexpr int kW = 1920, kH = 1080;

struct TTarget {
    TTarget() : Bitmap(kW, kH) {}
    HDC DC() { return Bitmap.GetCanvas()->GetHandle(); }
    TBitmap Bitmap;
};

void Gradient(benchmark::State& state) {
    const auto direction = static_cast<TqelDrawDirection>(state.range(0));
    const auto method = static_cast<TqelGradientDrawMethod>(state.range(1));
    const bool buffered = state.range(2) != 0;
    TTarget target;
    TqelGradient g;
    g.SetColorFrom(static_cast<TColor>(0xFF0000));
    g.SetColorTo(static_cast<TColor>(0x00FFFF));
    g.SetDirection(direction);
    g.SetDrawMethod(method);
    if (method != qgdStretch) g.SetDrawBuffered(buffered);
    const TRect r{0, 0, kW, kH};
    HDC dc = target.DC();
    g.Draw(dc, r); // a buffered gradient renders its buffer here
    for (auto _ : state) {
        g.Draw(dc, r);
        benchmark::ClobberMemory();
    }
    static const char* directions[] = {"Vertical", "Horizontal", "LRDiagonal", "RLDiagonal", "Center"};
    static const char* methods[] = {"Draw", "Stretch", "WinAPI"};
    state.SetLabel(std::string(directions[direction]) + "/" + methods[method] +
                   (buffered || method == qgdStretch ? "/buffered" : "/direct"));
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void GradientArgs(benchmark::internal::Benchmark* b) {
    for (int d = ddVertical; d <= ddCenter; ++d) {
        for (int m : {int(qgdDraw), int(qgdWinAPI)})
            for (int buffered : {0, 1}) b->Args({d, m, buffered});
        b->Args({d, int(qgdStretch), 1});
    }
}
BENCHMARK(Gradient)->Apply(GradientArgs)->Unit(benchmark::kMicrosecond);

void Baseline_FillRect_1920x1080(benchmark::State& state) {
    TTarget target;
    HDC dc = target.DC();
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    const TRect r{0, 0, kW, kH};
    for (auto _ : state) {
        FillRect(dc, &r, brush);
        benchmark::ClobberMemory();
    }
    DeleteObject(brush);
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(Baseline_FillRect_1920x1080)->Unit(benchmark::kMicrosecond);

void Baseline_SRCCOPY_1920x1080(benchmark::State& state) {
    TTarget target, source;
    HDC dst = target.DC(), src = source.DC();
    for (auto _ : state) {
        BitBlt(dst, 0, 0, kW, kH, src, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(Baseline_SRCCOPY_1920x1080)->Unit(benchmark::kMicrosecond);

} // namespace
