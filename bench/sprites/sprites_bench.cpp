// A sprite frame on a 640 x 480 surface over a tiled background, with N bouncing 32 x 32 bitmap sprites
// masked by their linked masks, driven without the pacing thread and presented to a window. The
// baseline does the least a frame can: two plain full-surface copies (background to buffer, buffer to
// the window). Each frame is timed on its own; the counters give the mean and the 95th percentile in
// milliseconds of the frame's processor time (what a frame costs one core; on a shared machine the wall
// time also holds the time the thread waited for a processor), and "fits" is 1 when both are within the
// 33 ms of a 30 fps frame. "wall_mean_ms" shows the wall time beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/headless_desktop.h"
#include "platform/graphics/gdi.h"
#include "sprites/bitmap_sprites.h"
#include "sprites/sprite_surface.h"

using namespace qel;

namespace {

constexpr int kW = 640, kH = 480;

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct TScene {
    TForm* Form = nullptr;
    TqelSpriteSurface* Surface = nullptr;
    TqelSpriteList* List = nullptr;
    TqelBitmapSpriteFactory* Factory = nullptr;

    explicit TScene(int sprites) {
        Form = bench::NewForm(10, 10, kW, kH);
        Surface = new TqelSpriteSurface(Form);
        Surface->SetParent(Form);
        Surface->SetBounds(0, 0, kW, kH);
        Surface->SetPaced(false);
        // A 64 x 64 tile with a little pattern, repeated over the surface.
        TBitmap tile(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) tile.GetCanvas()->SetPixel(x, y, RGBToColor(x * 4, y * 4, (x ^ y) * 4));
        Surface->GetBackground()->GetPicture()->SetGraphic(&tile);
        Surface->GetBackground()->SetStyle(tbsPicTile);
        List = new TqelSpriteList(Form);
        Surface->SetSprites(List);
        Factory = new TqelBitmapSpriteFactory(Form);
        TBitmap ball(32, 32);
        ball.GetCanvas()->GetBrush()->SetColor(clFuchsia);
        ball.GetCanvas()->FillRect({0, 0, 32, 32});
        ball.GetCanvas()->GetBrush()->SetColor(clRed);
        ball.GetCanvas()->GetPen()->SetColor(clMaroon);
        ball.GetCanvas()->Ellipse(0, 0, 32, 32);
        Factory->SetBitmap(&ball);
        Factory->SetMaskLinked(true);
        Factory->SetSpriteList(List);
        std::mt19937 rng(42);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        List->BeginUpdate();
        for (int i = 0; i < sprites; ++i) {
            TqelSprite* s = Factory->CreateSprite();
            s->SetBounds(pick(0, kW - 32), pick(0, kH - 32), 32, 32);
            s->GetMover()->SetVelocityX(pick(1, 5) * (pick(0, 1) ? 1 : -1));
            s->GetMover()->SetVelocityY(pick(1, 5) * (pick(0, 1) ? 1 : -1));
            s->GetMover()->SetMoveAtEdge(qseBounce);
        }
        List->EndUpdate();
        Form->Show();
        bench::Settle(Form);
        Surface->SetActive(true);
        Surface->RunFrame(); // frame 1 draws everything; the timed frames are the steady ones
    }
    ~TScene() { delete Form; }
};

void Report(benchmark::State& state, std::vector<double>& ms, double wallMs) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    const double mean = sum / static_cast<double>(ms.size());
    const double p95 = ms[std::min(ms.size() - 1, static_cast<size_t>(static_cast<double>(ms.size()) * 0.95))];
    state.counters["mean_ms"] = mean;
    state.counters["p95_ms"] = p95;
    state.counters["fits"] = mean <= 33.0 && p95 <= 33.0 ? 1 : 0;
    state.counters["wall_mean_ms"] = wallMs / static_cast<double>(ms.size());
}

void BM_SpriteFrame(benchmark::State& state) {
    TScene scene(static_cast<int>(state.range(0)));
    std::vector<double> ms;
    double wall = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuMs();
        scene.Surface->RunFrame();
        ms.push_back(ThreadCpuMs() - c0);
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, ms, wall);
}
BENCHMARK(BM_SpriteFrame)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(1500)
    ->Arg(2000)
    ->Arg(2500)
    ->Arg(3000)
    ->Arg(4000)
    ->Arg(6000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_Baseline_TwoFullCopies(benchmark::State& state) {
    TScene scene(0);
    TBitmap* back = scene.Surface->BackgroundBitmap();
    TBitmap buffer(kW, kH);
    TControlCanvas screen;
    screen.SetControl(scene.Surface);
    std::vector<double> ms;
    double wall = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuMs();
        BitBlt(buffer.GetCanvas()->GetHandle(), 0, 0, kW, kH, back->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
        BitBlt(screen.GetHandle(), 0, 0, kW, kH, buffer.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
        ms.push_back(ThreadCpuMs() - c0);
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    screen.FreeHandle();
    Report(state, ms, wall);
}
BENCHMARK(BM_Baseline_TwoFullCopies)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
