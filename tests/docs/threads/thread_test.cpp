// The worker thread the platform page of the guide shows: it counts, hands each count to the GUI thread
// with Synchronize and sleeps on the clock between counts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/exceptions.h"
#include "platform/windows/thread.h"

namespace {

class TCounter : public qel::TThread {
public:
    TCounter() : TThread(false) {}
    ~TCounter() override { TerminateAndWait(); }
    int Shown = 0; // written only on the GUI thread

protected:
    void Execute() override {
        while (!Terminated()) {
            ++FCount;
            Synchronize([&] { Show(); });
            SleepFor(10);
        }
    }

private:
    void Show() { Shown = FCount; }
    int FCount = 0;
};

// Counts how often Execute ran; constructed suspended.
class TSuspendedOnce : public qel::TThread {
public:
    TSuspendedOnce() : TThread(true) {}
    ~TSuspendedOnce() override { TerminateAndWait(); }
    std::atomic<int> Runs{0};

protected:
    void Execute() override { ++Runs; }
};

} // namespace

TEST(GuideThreads, ACounterShowsEachCountOnTheGuiThreadAndStopsWhenTerminated) {
    qel::TManualClockScope clock;
    auto t = qel::TThread::Create<TCounter>();
    for (int want = 1; want <= 3; ++want) {
        // The worker blocks in Synchronize until the GUI thread services it, then sleeps 10 ms on the
        // manual clock: the count moves by exactly one per serviced call and clock step.
        for (int i = 0; i < 10000 && t->Shown < want; ++i) qel::CheckSynchronize(10);
        ASSERT_EQ(t->Shown, want);
        for (int i = 0; i < 100000 && clock->Sleepers() == 0; ++i) std::this_thread::yield();
        ASSERT_EQ(clock->Sleepers(), 1);
        EXPECT_EQ(t->Shown, want);
        clock->Advance(10);
    }
    // Terminate wakes the sleeping worker, which sees it before counting again.
    t->Terminate();
    t->WaitFor();
    EXPECT_EQ(t->Shown, 3);
    EXPECT_TRUE(t->Finished());
}

TEST(GuideThreads, AThreadConstructedSuspendedRunsOnlyAfterStart) {
    auto t = qel::TThread::Create<TSuspendedOnce>();
    EXPECT_TRUE(t->Suspended());
    EXPECT_THROW(t->WaitFor(), qel::EThread);
    EXPECT_EQ(t->Runs.load(), 0);
    t->Start();
    t->WaitFor();
    EXPECT_EQ(t->Runs.load(), 1);
}
