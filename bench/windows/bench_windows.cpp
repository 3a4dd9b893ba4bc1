// Window-manager hot paths, each beside its baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/windows/backend.h"
#include "platform/windows/winuser.h"

using namespace qel;

namespace {

// Both queue benchmarks post this many messages per iteration, so their items-per-second figures
// compare directly.
constexpr int kMessages = 1000000;
long gCount = 0;

// WM_USER is only counted; every other message goes to DefWindowProc.
LRESULT CountProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) {
        ++gCount;
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

HWND MakeWindow(const char* cls, HWND parent, DWORD style, int x, int y, int w, int h) {
    return CreateWindowEx(0, cls, "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

void Setup() {
    // This runs at the start of each benchmark that makes windows, so each one starts from a reset
    // desktop.
    ResetDesktop();
    WNDCLASS wc;
    wc.lpfnWndProc = CountProc;
    // COLOR_BTNFACE + 1 cast to a brush is the Win32 convention for a system-colour background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "Bench";
    RegisterClass(&wc);
}

void BM_PostAndDispatch(benchmark::State& state) {
    Setup();
    HWND h = MakeWindow("Bench", nullptr, WS_POPUP, 0, 0, 10, 10);
    for (auto _ : state) {
        gCount = 0;
        // All messages are posted before any is dispatched, so the queue holds kMessages entries
        // at its peak. The null window and the 0, 0 filter let PeekMessage take every message
        // until the queue is empty.
        for (int i = 0; i < kMessages; ++i) PostMessage(h, WM_USER, static_cast<WPARAM>(i), 0);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        benchmark::DoNotOptimize(gCount);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostAndDispatch)->Unit(benchmark::kMillisecond);

// The plain way of doing the same work: a queue guarded by a mutex that stores the same message records
// (time and pointer position included) and calls a function per message through a pointer.
long gBaselineCount = 0;
LRESULT BaselineProc(HWND, UINT m, WPARAM, LPARAM) {
    if (m == WM_USER) ++gBaselineCount;
    return 0;
}

void BM_Baseline_LockedDeque(benchmark::State& state) {
    std::mutex lock;
    std::deque<MSG> q;
    // The volatile slot stops the compiler from calling BaselineProc directly, so each message
    // pays an indirect call, as DispatchMessage does.
    WNDPROC volatile procSlot = BaselineProc;
    for (auto _ : state) {
        gBaselineCount = 0;
        for (int i = 0; i < kMessages; ++i) {
            // The lock is taken per message on both push and pop, matching one post and one peek
            // per message.
            std::lock_guard g(lock);
            q.push_back(MSG{nullptr, WM_USER, static_cast<WPARAM>(i), 0, 0, {}});
        }
        WNDPROC proc = procSlot;
        for (;;) {
            MSG m;
            {
                std::lock_guard g(lock);
                if (q.empty()) break;
                m = q.front();
                q.pop_front();
            }
            proc(m.hwnd, m.message, m.wParam, m.lParam);
        }
        benchmark::DoNotOptimize(gBaselineCount);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Baseline_LockedDeque)->Unit(benchmark::kMillisecond);

void BM_InvalidateAndRepaint200Children(benchmark::State& state) {
    Setup();
    HWND top = MakeWindow("Bench", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 800, 600);
    for (int i = 0; i < 200; ++i)
        MakeWindow("Bench", top, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, (i % 20) * 40, (i / 20) * 60, 38,
                   58);
    // Creation and first-paint messages are drained before timing starts.
    ProcessPendingMessages();
    for (auto _ : state) {
        // RDW_ALLCHILDREN extends the invalidation to all 200 children, and processing the pending
        // messages then runs their erases and paints.
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        ProcessPendingMessages();
    }
}
BENCHMARK(BM_InvalidateAndRepaint200Children)->Unit(benchmark::kMillisecond);

void BM_HeadlessPresent1080p(benchmark::State& state) {
    Setup();
    SetScreenSize(1920, 1080);
    auto backend = CreateHeadlessBackend();
    for (auto _ : state) backend->Present();
    // At 4 bytes per pixel a frame is 1920 * 1080 * 4 = 8,294,400 bytes, the same figure as the
    // memcpy baseline.
    state.SetBytesProcessed(state.iterations() * 1920LL * 1080 * 4);
}
BENCHMARK(BM_HeadlessPresent1080p)->Unit(benchmark::kMicrosecond);

void BM_Baseline_Memcpy1080p(benchmark::State& state) {
    // Two buffers of the same frame size are used; one memcpy per iteration is the floor for a
    // present.
    std::vector<uint32_t> a(1920 * 1080, 0x123456), b(1920 * 1080);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * 1920LL * 1080 * 4);
}
BENCHMARK(BM_Baseline_Memcpy1080p)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
