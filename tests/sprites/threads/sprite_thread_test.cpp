/*
 * Tests the surface's animation thread in paced mode on the manual clock. The cases cover frame
 * timing, stopping, restarting, switching off inside a frame, application deactivation and
 * destroying the surface. SetUp activates the application and paces the surface at 25 frames per
 * second, which is 40 ms a frame. It also adds one moving shape whose animate handler counts
 * Frames and calls the optional OnFrame hook, while list events count Begins and Ends. The thread
 * sleeps on the manual clock, so each test moves that clock by hand. PumpUntil then services
 * synchronised calls until the counters and ThreadAsleep show the expected state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/windows/thread.h"
#include "tests/sprites/sprite_fixture.h"

namespace qel {
namespace {

using testing_support::SpriteTest;

// A paced surface on the manual clock: the thread sleeps until the test moves the clock on.
class SpriteThreadTest : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        Application->SetActive(true);
        Surface->SetPaced(true);
        Surface->SetFramesPerSec(25);
        // A velocity of 1 with bounce gives the sprite something to do on every frame.
        Sprite = Shape(10, 10, 20, 20);
        Sprite->GetMover()->SetVelocityX(1);
        Sprite->GetMover()->SetMoveAtEdge(qseBounce);
        // f is the frame number passed to the handler, which lets OnFrame act on a chosen frame.
        Sprite->SetOnAnimate(TqelSpriteAnimateEvent([this](TqelSprite*, int f) {
            ++Frames;
            if (OnFrame) OnFrame(f);
        }));
        List->SetOnAnimateBegin(TNotifyEvent([this](TObject*) { ++Begins; }));
        List->SetOnAnimateEnd(TNotifyEvent([this](TObject*) { ++Ends; }));
    }
    // Services the GUI thread's synchronisation until `pred` holds. The real-time bound only keeps a
    // broken build from hanging; nothing is measured.
    bool PumpUntil(const std::function<bool()>& pred) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            CheckSynchronize(0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // True while some thread waits on the manual clock; the tests use it to know the animation
    // thread has reached its sleep.
    bool ThreadAsleep() { return (*FClock)->Sleepers() > 0; }
    TqelShapeSprite* Sprite = nullptr;
    int Frames = 0, Begins = 0, Ends = 0;
    std::function<void(int)> OnFrame;
};

TEST_F(SpriteThreadTest, FramesArePacedByTheClock) {
    Surface->SetActive(true);
    ASSERT_NE(Surface->Thread(), nullptr);
    // Waiting for the sleep as well as the frame ensures the thread is parked before the clock
    // moves.
    ASSERT_TRUE(PumpUntil([&] { return Frames == 1 && ThreadAsleep(); }));
    EXPECT_EQ(Begins, 1);
    // A full 40 ms period, because no manual time passed while the frame ran.
    EXPECT_EQ(Surface->SleepTime(), 40u); // the clock stood still during the frame
    for (int f = 2; f <= 5; ++f) {
        (*FClock)->Advance(39);
        // One millisecond short of the deadline the thread still sleeps and no frame has run.
        CheckSynchronize(0);
        EXPECT_EQ(Frames, f - 1);
        (*FClock)->Advance(1);
        // The last millisecond reaches the deadline; the next frame then runs and the frame number
        // follows it.
        ASSERT_TRUE(PumpUntil([&] { return Frames == f && ThreadAsleep(); })) << "frame " << f;
        EXPECT_EQ(Surface->FrameNumber(), f);
    }
    Surface->SetActive(false);
    // Switching off clears the thread at once, and the end has been reported exactly once.
    EXPECT_EQ(Surface->Thread(), nullptr);
    EXPECT_EQ(Ends, 1);
}

TEST_F(SpriteThreadTest, StopWakesALongSleepAtOnce) {
    Surface->SetFramesPerSec(0); // 1001 ms per frame
    Surface->SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return Frames == 1 && ThreadAsleep(); }));
    Surface->SetActive(false); // returns without the clock moving
    EXPECT_EQ(Surface->Thread(), nullptr);
    // Only the first frame ran, so the stop cut the long sleep short instead of waiting it out.
    EXPECT_EQ(Frames, 1);
    EXPECT_EQ(Ends, 1);
}

TEST_F(SpriteThreadTest, StartStopRestart) {
    for (int round = 1; round <= 3; ++round) {
        Surface->SetActive(true);
        // Each round waits for its own begin, so Begins equals the round number.
        ASSERT_TRUE(PumpUntil([&] { return Begins == round && ThreadAsleep(); }));
        (*FClock)->Advance(40);
        // Advancing 40 ms lets the second frame run; FrameNumber reaching 2 in every round shows
        // it restarts with each run.
        ASSERT_TRUE(PumpUntil([&] { return Surface->FrameNumber() == 2; }));
        Surface->SetActive(false);
        EXPECT_EQ(Ends, round);
    }
}

TEST_F(SpriteThreadTest, SwitchedOffInsideAFrameEndsAfterIt) {
    // OnFrame runs inside the frame; switching off there clears the thread at once but holds the
    // end report until the frame finishes.
    OnFrame = [&](int f) {
        if (f == 2) {
            Surface->SetActive(false);
            EXPECT_EQ(Surface->Thread(), nullptr);
            EXPECT_EQ(Ends, 0); // the end comes after this frame
        }
    };
    Surface->SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return Frames == 1 && ThreadAsleep(); }));
    (*FClock)->Advance(40);
    ASSERT_TRUE(PumpUntil([&] { return Ends == 1; }));
    EXPECT_EQ(Frames, 2);
    (*FClock)->Advance(200);
    CheckSynchronize(0);
    // Advancing far past several periods brings no further frame, so the thread has really
    // stopped.
    EXPECT_EQ(Frames, 2);
    EXPECT_FALSE(Surface->GetActive());
}

TEST_F(SpriteThreadTest, SwitchedOffAndOnInsideAFrameStartsAgainAfterTheEnd) {
    OnFrame = [&](int f) {
        // Only in the first run, on its second frame, so the restarted run is not switched off
        // again.
        if (Begins == 1 && f == 2) {
            Surface->SetActive(false);
            Surface->SetActive(true);
        }
    };
    Surface->SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return Frames == 1 && ThreadAsleep(); }));
    (*FClock)->Advance(40);
    // The old run ends, and the new one begins and runs its first frame, which is the third frame
    // counted overall.
    ASSERT_TRUE(PumpUntil([&] { return Ends == 1 && Begins == 2 && Frames == 3 && ThreadAsleep(); }));
    EXPECT_EQ(Surface->FrameNumber(), 1); // the new thread counts from 1
    Surface->SetActive(false);
    EXPECT_EQ(Ends, 2);
}

TEST_F(SpriteThreadTest, InactiveApplicationSuspendsThePacing) {
    Surface->SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return Frames == 1 && ThreadAsleep(); }));
    // Deactivating the application suspends the thread at once.
    Application->SetActive(false);
    EXPECT_TRUE(Surface->Thread()->Suspended());
    (*FClock)->Advance(400);
    ASSERT_TRUE(PumpUntil([&] { return ThreadAsleep(); })); // paused at its pause point
    CheckSynchronize(0);
    const int paused = Frames;
    // The thread may finish one more frame before reaching its pause point, hence at most two.
    EXPECT_LE(paused, 2);
    (*FClock)->Advance(400);
    CheckSynchronize(0);
    // More clock time brings no frame while the thread is suspended.
    EXPECT_EQ(Frames, paused);
    Application->SetActive(true);
    EXPECT_FALSE(Surface->Thread()->Suspended());
    // Reactivating the application lets frames run again.
    ASSERT_TRUE(PumpUntil([&] { return Frames > paused; }));
    Surface->SetActive(false);
}

TEST_F(SpriteThreadTest, StartedWhileTheApplicationIsInactiveWaitsForIt) {
    Application->SetActive(false);
    Surface->SetActive(true);
    ASSERT_NE(Surface->Thread(), nullptr);
    // Started while the application is inactive, the thread exists but is suspended, and no begin
    // has fired yet.
    EXPECT_TRUE(Surface->Thread()->Suspended());
    CheckSynchronize(0);
    EXPECT_EQ(Begins, 0);
    Application->SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return Frames == 1; }));
    Surface->SetActive(false);
}

TEST_F(SpriteThreadTest, DestroyingAnActiveSurfaceStopsItsThread) {
    Surface->SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return Frames == 1 && ThreadAsleep(); }));
    // Deleting the active surface stops its thread and detaches the list, so later clock time
    // brings no frame.
    delete Surface;
    Surface = nullptr;
    EXPECT_EQ(List->Surface(), nullptr);
    (*FClock)->Advance(100);
    CheckSynchronize(0);
    EXPECT_EQ(Frames, 1);
}

} // namespace
} // namespace qel
