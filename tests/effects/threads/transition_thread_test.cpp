/*
 * Drives a transition's worker thread with a manual clock and checks what it has drawn and when.
 * Each test builds a TThreadScene, starts the transition with StartTransition, then alternates
 * PollUntil or Settle with clock->Advance. PollUntil and Settle service CheckSynchronize, so
 * handlers the worker hands to the GUI thread can run. clock->Advance releases the worker's timed
 * waits. Waiting reads the clock's sleeper count, so an Advance is issued only once the worker is
 * parked on a fixed deadline instead of racing its wait. The tests cover effects without steps,
 * cancel queries, outside cancellation, suspended start, busy canvases, suspend/resume, effect
 * selections and presenting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "effects/transition_engine.h"
#include "platform/core/clock.h"
#include "platform/windows/backend.h"
#include "tests/effects/effect_test_support.h"

namespace qel {
namespace {

using test::NewPixel;
using test::OldPixel;
using test::TTestSurface;

// The destination shows the old picture in (DX, DY, W, H); the source holds the new picture.
struct TThreadScene {
    // The destination is 6 pixels wider and 4 taller than the picture, so with DX = 3 and DY = 2 a
    // border of 3 columns on each side and 2 rows above and below surrounds the window.
    TThreadScene(int w, int h) : W(w), H(h), Dest(w + 6, h + 4), Source(w, h) {
        // Window pixels get OldPixel in window coordinates, so the destination pixel (DX, DY)
        // holds OldPixel(0, 0) and lines up with the source's NewPixel(0, 0).
        Dest.Fill([&](int x, int y) { return Inside(x, y) ? OldPixel(x - DX, y - DY) : 0x123456u; });
        Source.Fill([](int x, int y) { return NewPixel(x, y); });
        DestCanvas.SetHandle(Dest.DC);
        SourceCanvas.SetHandle(Source.DC);
    }
    // Detaches the canvases from the surfaces' DCs in the destructor body, which runs before any
    // member is destroyed.
    ~TThreadScene() {
        DestCanvas.SetHandle(nullptr);
        SourceCanvas.SetHandle(nullptr);
    }
    bool Inside(int x, int y) const { return x >= DX && x < DX + W && y >= DY && y < DY + H; }

    // Size is fixed at 8, which sets the step counts the tests rely on. A pause of 1 by default
    // means a run that reaches its final frame needs only one more clock tick to end.
    TqelEffectParams Params(int effect, int speed = 500, int pause = 1) {
        TqelEffectParams p;
        p.Effect = effect;
        p.Source = &SourceCanvas;
        p.Dest = &DestCanvas;
        p.DX = DX;
        p.DY = DY;
        p.W = W;
        p.H = H;
        p.Size = 8;
        p.Speed = speed;
        p.Pause = pause;
        return p;
    }

    // Reads the destination while holding its canvas, as the GUI thread does when it paints.
    template <typename F>
    auto Read(F f) {
        // The lock stops the read from overlapping a step that the worker is drawing under the
        // same canvas, as the locking tests show.
        DestCanvas.Lock();
        auto r = f();
        DestCanvas.Unlock();
        return r;
    }
    // Compares every window pixel with picture(x, y) in window coordinates and stops at the first
    // mismatch.
    bool Is(const std::function<uint32_t(int, int)>& picture) {
        return Read([&] {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (Dest.Pixel(DX + x, DY + y) != picture(x, y)) return false;
            return true;
        });
    }
    bool IsNew() { return Is(NewPixel); }
    bool IsOld() { return Is(OldPixel); }
    bool IsBlack() {
        return Is([](int, int) { return 0u; });
    }
    // Checks one window row y against the new picture, for effects that reveal whole rows.
    bool RowIsNew(int y) {
        return Read([&] {
            for (int x = 0; x < W; ++x)
                if (Dest.Pixel(DX + x, DY + y) != NewPixel(x, y)) return false;
            return true;
        });
    }

    int W, H;
    int DX = 3, DY = 2;
    TTestSurface Dest, Source;
    TCanvas DestCanvas, SourceCanvas;
};

// Services synchronisation until `pred` holds (a state, not a time: the wall clock only bounds a hang).
void PollUntil(const std::function<bool()>& pred, const char* what) {
    // The 30-second limit only turns a hang into a failure. FAIL() returns from this helper alone,
    // so the calling test goes on after recording the failure.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        // Runs the calls queued for the main thread. Without it, OnEnd and OnCancel could never
        // run in the GUI thread, as the tests require.
        CheckSynchronize(0);
        if (std::chrono::steady_clock::now() > limit) FAIL() << "never happened: " << what;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Services synchronisation for a little while, for checks that something does not happen.
void Settle() {
    // 30 rounds of 0.5 ms give roughly 15 ms of servicing, so a check that something did not
    // happen only covers that short window.
    for (int i = 0; i < 30; ++i) {
        CheckSynchronize(0);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// The worker is blocked in a wait on the manual clock (so its deadline is fixed).
bool Waiting(TManualClockScope& clock) {
    // One sleeper means the scene's single worker is blocked on the manual clock, so an Advance
    // issued now counts from a deadline that is already fixed.
    return clock->Sleepers() == 1;
}

// Records how often OnEnd ran, whether it ran on the main thread, and with which sender. Calls and
// InGuiThread are atomics because the test reads them while other threads are running.
struct TEndCounter {
    std::atomic<int> Calls{0};
    std::atomic<bool> InGuiThread{false};
    TObject* Sender = nullptr;
    TNotifyEvent Handler() {
        return TNotifyEvent([this](TObject* sender) {
            Sender = sender;
            InGuiThread = std::this_thread::get_id() == MainThreadID();
            ++Calls;
        });
    }
};

// Parameterised over effect numbers that have no steps: qtfCut and qtfNone.
class TransitionThread : public ::testing::TestWithParam<int> {};

// With no steps, the new picture is copied at once and the worker then waits out the 300 pause.
// 299 ticks leave OnEnd uncalled, and the 300th releases it.
TEST_P(TransitionThread, CopiesAtOnceWithoutStepsThenWaitsThePause) {
    TManualClockScope clock;
    TThreadScene s(24, 16);
    TEndCounter end;
    auto p = s.Params(GetParam(), 500, 300);
    p.OnEnd = end.Handler();
    auto t = StartTransition(p);
    ASSERT_NE(t, nullptr);
    PollUntil([&] { return t->FinalFrameDrawn() && Waiting(clock); }, "final frame");
    EXPECT_EQ(t->StepsDrawn(), 0);
    EXPECT_TRUE(s.IsNew());
    clock->Advance(299);
    Settle();
    EXPECT_EQ(end.Calls, 0);
    clock->Advance(1);
    // OnEnd is checked only after WaitFor, so the worker has ended before the count is read.
    t->WaitFor();
    EXPECT_EQ(end.Calls, 1);
    EXPECT_TRUE(end.InGuiThread);
    EXPECT_EQ(end.Sender, t.get());
}

INSTANTIATE_TEST_SUITE_P(NoSteps, TransitionThread, ::testing::Values(int(qtfCut), int(qtfNone)));

// Speed 500 split over two steps (black, then the new picture) gives the 250 interval asserted
// below. 249 ticks are not enough for the second step.
TEST(TransitionThreadTiming, CutThroughBlackShowsBlackAtOnceAndTheNewPictureHalfWay) {
    TManualClockScope clock;
    TThreadScene s(20, 10);
    TEndCounter end;
    auto p = s.Params(qtfCutThroughBlack, 500, 1);
    p.OnEnd = end.Handler();
    auto t = StartTransition(p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Interval(), 250);
    PollUntil([&] { return t->StepsDrawn() == 1 && Waiting(clock); }, "black");
    EXPECT_TRUE(s.IsBlack());
    clock->Advance(249);
    Settle();
    EXPECT_EQ(t->StepsDrawn(), 1);
    EXPECT_TRUE(s.IsBlack());
    clock->Advance(1);
    PollUntil([&] { return t->StepsDrawn() == 2 && Waiting(clock); }, "new picture");
    EXPECT_TRUE(s.IsNew());
    // The last step's interval runs out before the final frame and the pause.
    EXPECT_FALSE(t->FinalFrameDrawn());
    // 250 ticks end the last step's interval, and then the worker waits out the pause of 1 before
    // OnEnd.
    clock->Advance(250);
    PollUntil([&] { return t->FinalFrameDrawn() && Waiting(clock); }, "final frame");
    EXPECT_EQ(end.Calls, 0);
    clock->Advance(1);
    t->WaitFor();
    EXPECT_EQ(end.Calls, 1);
}

// Advances the manual clock by whole intervals until the thread has ended.
void RunOut(TManualClockScope& clock, TqelTransitionThread& t, uint64_t step) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!t.Finished()) {
        PollUntil([&] { return Waiting(clock) || t.Finished(); }, "worker waiting");
        if (t.Finished()) break;
        clock->Advance(step);
        ASSERT_LT(std::chrono::steady_clock::now(), limit);
    }
    t.WaitFor();
}

// With size 8, each of the three steps reveals 8 more rows of the 40-row window, the first lying
// above it. The stop at the third query therefore leaves rows 0..15 new and row 16 old.
TEST(TransitionThreadCancel, CancelQueryLeavesAPartialPictureWithoutFinalFrame) {
    TManualClockScope clock;
    TThreadScene s(40, 40);
    TEndCounter end;
    int queries = 0;
    bool inGui = true;
    auto p = s.Params(qtfWipeDown, 500, 1);
    p.OnEnd = end.Handler();
    p.OnCancel = TqelCancelEvent([&](TObject*, bool& cancel) {
        inGui = inGui && std::this_thread::get_id() == MainThreadID();
        // Cancels exactly at the third query. The two earlier queries let the effect continue.
        cancel = ++queries == 3;
    });
    auto t = StartTransition(p);
    ASSERT_NE(t, nullptr);
    RunOut(clock, *t, static_cast<uint64_t>(t->Interval()));
    EXPECT_EQ(queries, 3);
    EXPECT_TRUE(inGui);
    EXPECT_EQ(t->StepsDrawn(), 3); // rows -8..-1, 0..7 and 8..15
    EXPECT_FALSE(t->FinalFrameDrawn());
    EXPECT_TRUE(s.RowIsNew(15));
    EXPECT_FALSE(s.RowIsNew(16));
    EXPECT_FALSE(s.IsNew());
    EXPECT_EQ(end.Calls, 1); // stopping itself still reports the end
}

// At speed 65535 a single interval is very long on the clock. CancelTransition must break out of
// the wait instead of waiting it out.
TEST(TransitionThreadCancel, FromOutsideDuringALongIntervalReturnsAtOnce) {
    TManualClockScope clock;
    TThreadScene s(20, 10);
    TEndCounter end;
    auto p = s.Params(qtfCutThroughBlack, 65535, 1);
    p.OnEnd = end.Handler();
    auto t = StartTransition(p);
    ASSERT_NE(t, nullptr);
    PollUntil([&] { return t->StepsDrawn() == 1 && Waiting(clock); }, "first step");
    // A watchdog rescues the test if cancelling waited out the interval on the clock.
    std::atomic<bool> done{false}, rescued{false};
    // If the worker is still blocked after 20 real seconds, this thread advances the clock far
    // enough to free it. The test then fails through rescued instead of hanging.
    std::thread watchdog([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!done) {
            rescued = true;
            clock->Advance(1000000);
        }
    });
    CancelTransition(t);
    done = true;
    watchdog.join();
    EXPECT_FALSE(rescued);
    // CancelTransition clears the caller's pointer. A cancel from outside does not call OnEnd,
    // unlike a stop requested through the cancel query.
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(end.Calls, 0);
    EXPECT_TRUE(s.IsBlack()); // the partial picture stays
}

// A 60000 pause keeps the worker waiting after the final frame. Cancelling there skips OnEnd but
// leaves the new picture in place.
TEST(TransitionThreadCancel, FromOutsideDuringThePause) {
    TManualClockScope clock;
    TThreadScene s(20, 10);
    TEndCounter end;
    auto p = s.Params(qtfCut, 500, 60000);
    p.OnEnd = end.Handler();
    auto t = StartTransition(p);
    PollUntil([&] { return t->FinalFrameDrawn() && Waiting(clock); }, "final frame");
    CancelTransition(t);
    EXPECT_EQ(end.Calls, 0);
    EXPECT_TRUE(s.IsNew());
}

// A thread created suspended draws nothing. Cancelling it leaves the old picture and calls no
// OnEnd.
TEST(TransitionThreadCancel, ANeverStartedThread) {
    TManualClockScope clock;
    TThreadScene s(20, 10);
    TEndCounter end;
    auto p = s.Params(qtfWipeDown);
    p.OnEnd = end.Handler();
    p.StartSuspended = true;
    auto t = StartTransition(p);
    ASSERT_NE(t, nullptr);
    Settle();
    EXPECT_EQ(t->StepsDrawn(), 0);
    EXPECT_TRUE(s.IsOld());
    CancelTransition(t);
    EXPECT_EQ(end.Calls, 0);
    EXPECT_TRUE(s.IsOld());
}

// Nothing is drawn until Start. From then on the 6 steps of qtfWipeRight run at 100 ticks each.
TEST(TransitionThreadStart, SuspendedStartWaitsForStart) {
    TManualClockScope clock;
    TThreadScene s(40, 10);
    auto p = s.Params(qtfWipeRight);
    p.StartSuspended = true;
    auto t = StartTransition(p);
    Settle();
    EXPECT_FALSE(t->Started());
    EXPECT_TRUE(s.IsOld());
    t->Start();
    RunOut(clock, *t, 100);
    EXPECT_EQ(t->StepsDrawn(), 6);
    EXPECT_TRUE(s.IsNew());
}

// While the GUI thread holds the destination, the worker's intervals pass without drawing. No step
// is skipped to catch up, and all 6 arrive once the lock is released.
TEST(TransitionThreadLocking, ABusyCanvasDelaysStepsWithoutLosingOne) {
    TManualClockScope clock;
    TThreadScene s(40, 10); // qtfWipeRight, size 8: 6 steps of 100 ms
    TEndCounter end;
    auto p = s.Params(qtfWipeRight, 500, 1);
    p.OnEnd = end.Handler();
    s.DestCanvas.Lock(); // as if the GUI thread were painting
    auto t = StartTransition(p);
    ASSERT_EQ(t->Interval(), 100);
    for (int i = 0; i < 4; ++i) {
        PollUntil([&] { return Waiting(clock); }, "worker waiting");
        clock->Advance(100);
        Settle();
    }
    EXPECT_EQ(t->StepsDrawn(), 0);
    EXPECT_TRUE(s.IsOld());
    s.DestCanvas.Unlock();
    // Far behind schedule: the steps come one after the other without waiting, none left out.
    clock->Advance(10000);
    PollUntil([&] { return t->FinalFrameDrawn(); }, "final frame");
    EXPECT_EQ(t->StepsDrawn(), 6);
    EXPECT_TRUE(s.IsNew());
    // After the final frame comes the pause of 1. The worker may already be waiting in it, or
    // already finished.
    PollUntil([&] { return Waiting(clock) || t->Finished(); }, "pause");
    clock->Advance(1);
    t->WaitFor();
    EXPECT_EQ(end.Calls, 1);
}

// The final frame needs the source canvas. While that canvas is locked, the worker goes back to a
// timed wait instead of drawing, and draws once the lock is free.
TEST(TransitionThreadLocking, TheFinalFrameWaitsForABusyCanvas) {
    TManualClockScope clock;
    TThreadScene s(20, 10);
    auto p = s.Params(qtfCut, 500, 1);
    s.SourceCanvas.Lock();
    auto t = StartTransition(p);
    PollUntil([&] { return Waiting(clock); }, "worker waiting");
    clock->Advance(50);
    PollUntil([&] { return Waiting(clock); }, "worker waiting");
    EXPECT_FALSE(t->FinalFrameDrawn());
    s.SourceCanvas.Unlock();
    clock->Advance(10);
    PollUntil([&] { return t->FinalFrameDrawn(); }, "final frame");
    EXPECT_TRUE(s.IsNew());
    RunOut(clock, *t, 1);
}

// While suspended the worker leaves the clock wait, so the 1100 ticks that pass do not pile up
// into a burst of steps after Resume.
TEST(TransitionThreadSuspend, APauseShiftsTheSchedule) {
    TManualClockScope clock;
    TThreadScene s(40, 10); // qtfWipeRight: 6 steps of 100 ms
    auto t = StartTransition(s.Params(qtfWipeRight));
    PollUntil([&] { return t->StepsDrawn() == 1 && Waiting(clock); }, "first step");
    t->Suspend();
    clock->Advance(100);
    PollUntil([&] { return !Waiting(clock); }, "worker paused");
    clock->Advance(1000);
    Settle();
    EXPECT_EQ(t->StepsDrawn(), 1);
    t->Resume();
    // One step is due at once; the next only an interval later, not all of them at once.
    PollUntil([&] { return t->StepsDrawn() == 2 && Waiting(clock); }, "second step");
    Settle();
    EXPECT_EQ(t->StepsDrawn(), 2);
    RunOut(clock, *t, 100);
    EXPECT_EQ(t->StepsDrawn(), 6);
    EXPECT_TRUE(s.IsNew());
}

// The index starts at -1 and each start moves it one on, wrapping at the end of the list: 0, 1,
// then 0 again. The effect played is the selection entry at that index. std::max keeps RunOut's
// step at least 1 when the interval is 0.
TEST(TransitionThreadSequence, PlaysTheSelectionInTurn) {
    TManualClockScope clock;
    TThreadScene s(16, 16);
    const TqelEffectSelection sel = {84, 85};
    int index = -1;
    const int expected[] = {84, 85, 84};
    const int indexes[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        auto p = s.Params(qtfSelectionSequence);
        p.Selection = &sel;
        p.SelectionIndex = &index;
        auto t = StartTransition(p);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Effect(), expected[i]);
        EXPECT_EQ(index, indexes[i]);
        RunOut(clock, *t, static_cast<uint64_t>(std::max(t->Interval(), 1)));
        EXPECT_TRUE(s.IsNew());
    }
}

// An empty selection under qtfSelectionRandom resolves to qtfNone, which copies the picture with
// no steps.
TEST(TransitionThreadSequence, EmptySelectionRandomCopiesAtOnce) {
    TManualClockScope clock;
    TThreadScene s(16, 16);
    const TqelEffectSelection empty;
    auto p = s.Params(qtfSelectionRandom);
    p.Selection = &empty;
    auto t = StartTransition(p);
    EXPECT_EQ(t->Effect(), qtfNone);
    PollUntil([&] { return t->FinalFrameDrawn(); }, "final frame");
    EXPECT_EQ(t->StepsDrawn(), 0);
    RunOut(clock, *t, 1);
}

// qtfRandom stored in a selection is kept as the effect and plays with no steps, like a cut.
TEST(TransitionThreadSequence, AStoredRandomPlaysLikeACut) {
    TManualClockScope clock;
    TThreadScene s(16, 16);
    const TqelEffectSelection sel = {qtfRandom};
    auto p = s.Params(qtfSelectionRandom);
    p.Selection = &sel;
    auto t = StartTransition(p);
    EXPECT_EQ(t->Effect(), qtfRandom);
    PollUntil([&] { return t->FinalFrameDrawn(); }, "final frame");
    EXPECT_EQ(t->StepsDrawn(), 0);
    EXPECT_TRUE(s.IsNew());
    RunOut(clock, *t, 1);
}

// ---- flushing the graphics and the final frame's retries
// -------------------------------------------------------------------------

// A backend that only counts how often the desktop was presented (from any thread).
class TCountingBackend : public TBackend {
public:
    explicit TCountingBackend(std::atomic<int64_t>& count) : FCount(count) {}
    std::string Name() const override { return "counting"; }
    void Present() override { ++FCount; }
    int64_t PresentCount() const override { return FCount.load(); }

private:
    std::atomic<int64_t>& FCount;
};

struct TCountingBackendScope {
    // Presents is initialised before this body runs, because members are built first, so the
    // backend gets a live reference. The destructor removes the backend before Presents is
    // destroyed.
    TCountingBackendScope() { SetBackend(std::make_unique<TCountingBackend>(Presents)); }
    ~TCountingBackendScope() { SetBackend(nullptr); }
    std::atomic<int64_t> Presents{0};
};

// By the time the worker waits in the pause, the final frame has been presented at least once.
TEST(TransitionThreadFlush, TheFinalFrameIsPresentedBeforeThePause) {
    TManualClockScope clock;
    TCountingBackendScope backend;
    TThreadScene s(20, 10);
    auto t = StartTransition(s.Params(qtfCut, 500, 60000));
    PollUntil([&] { return t->FinalFrameDrawn() && Waiting(clock); }, "pause after the final frame");
    EXPECT_GE(backend.Presents.load(), 1);
    EXPECT_TRUE(s.IsNew());
    CancelTransition(t);
}

// Stopping at the second query leaves 2 steps drawn. The partial picture is still presented after
// the count taken just after the start.
TEST(TransitionThreadFlush, AStoppedEffectPresentsItsPartialPicture) {
    TManualClockScope clock;
    TCountingBackendScope backend;
    TThreadScene s(40, 40);
    auto p = s.Params(qtfWipeDown, 500, 1);
    int queries = 0;
    p.OnCancel = TqelCancelEvent([&](TObject*, bool& cancel) { cancel = ++queries == 2; });
    auto t = StartTransition(p);
    const int64_t before = backend.Presents.load();
    RunOut(clock, *t, static_cast<uint64_t>(t->Interval()));
    EXPECT_FALSE(t->FinalFrameDrawn());
    EXPECT_EQ(t->StepsDrawn(), 2);
    EXPECT_GE(backend.Presents.load() - before, 1);
}

// The destination stays locked, so the final frame never succeeds. Between its retries the worker
// asks OnCancel, and a yes ends the play without a final frame.
TEST(TransitionThreadLocking, TheCancelQueryEndsAFinalFrameWhoseCanvasStaysBusy) {
    TManualClockScope clock;
    TThreadScene s(20, 10);
    TEndCounter end;
    auto p = s.Params(qtfCut, 500, 1);
    p.OnEnd = end.Handler();
    std::atomic<int> queries{0};
    bool cancelNow = false;
    p.OnCancel = TqelCancelEvent([&](TObject*, bool& cancel) {
        ++queries;
        cancel = cancelNow;
    });
    s.DestCanvas.Lock(); // the canvas never becomes free
    auto t = StartTransition(p);
    // The retries ask the owner between them (qtfCut has no steps, so no step asked before).
    for (int seen = 1; seen <= 3; ++seen) {
        // Each round waits for a further query and the worker's following wait, then advances 10
        // ticks to start the next retry.
        PollUntil([&] { return queries.load() >= seen && Waiting(clock); }, "a cancel query, then a wait");
        clock->Advance(10);
    }
    // At least four queries show the retries keep asking, so setting cancelNow takes effect at the
    // next query.
    PollUntil([&] { return queries.load() >= 4; }, "cancel queries between the retries");
    cancelNow = true;
    clock->Advance(10);
    PollUntil([&] { return t->Finished(); }, "the owner ends the play");
    t->WaitFor();
    EXPECT_FALSE(t->FinalFrameDrawn());
    s.DestCanvas.Unlock();
    EXPECT_TRUE(s.IsOld());
    EXPECT_EQ(end.Calls, 1); // stopping itself still reports the end
}

} // namespace
} // namespace qel
