// The two-step backend start: the backend is made on a thread of its own and installed only when the
// start is finished, which everything that needs the display does first (presenting from any thread,
// the GUI thread before it blocks for messages).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/windows/backend.h"
#include "platform/windows/thread.h"
#include "platform/windows/winuser.h"

using namespace qel;

namespace {

// A backend that counts what is asked of it and tells when it is gone.
class TProbeBackend : public TBackend {
public:
    explicit TProbeBackend(std::atomic<bool>* destroyed = nullptr) : FDestroyed(destroyed) {}
    ~TProbeBackend() override {
        if (FDestroyed) FDestroyed->store(true);
    }
    std::string Name() const override { return "probe"; }
    void Present() override { ++FPresents; }
    void Idle() override {
        // The GUI thread is about to block for messages: give it one, so a test can see that it got
        // here with this backend installed.
        if (FIdles++ == 0 && FWakeOnIdle) PostThreadMessage(GetCurrentThreadId(), WM_USER + 7, 0, 0);
    }
    int64_t PresentCount() const override { return FPresents.load(); }
    bool FWakeOnIdle = false;
    std::atomic<int> FIdles{0};

private:
    std::atomic<int64_t> FPresents{0};
    std::atomic<bool>* FDestroyed;
};

// Blocks the start thread until somebody waits for the start to finish (a hang guard of 20 s keeps a
// broken build from hanging the run; the test then fails on the order it saw).
bool WaitForAWaiter() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (BackendStartWaiters() == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class BackendStart : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDesktop();
        SetBackend(CreateHeadlessBackend());
        FHeadless = GetBackend();
    }
    void TearDown() override {
        SetBackend(nullptr);
        ResetDesktop();
    }
    TBackend* FHeadless = nullptr;
};

TEST_F(BackendStart, TheBackendIsInstalledOnlyWhenTheStartIsFinished) {
    std::atomic<TBackend*> made{nullptr};
    std::atomic<bool> sawWaiter{false};
    BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
        sawWaiter = WaitForAWaiter();
        auto b = std::make_unique<TProbeBackend>();
        made = b.get();
        return b;
    });
    // Meanwhile the program goes on with the backend it had.
    EXPECT_TRUE(BackendStartPending());
    EXPECT_EQ(GetBackend(), FHeadless);
    std::string error = "stale";
    EXPECT_TRUE(FinishBackendStart(&error));
    EXPECT_TRUE(sawWaiter.load());
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(BackendStartPending());
    ASSERT_NE(made.load(), nullptr);
    EXPECT_EQ(GetBackend(), made.load());
    EXPECT_EQ(GetBackend()->Name(), "probe");
    // Finishing again changes nothing and tells the same outcome.
    EXPECT_TRUE(FinishBackendStart());
    EXPECT_EQ(GetBackend(), made.load());
}

TEST_F(BackendStart, APresentFromAWorkerWaitsForTheStartAndGoesToTheNewBackend) {
    std::atomic<TProbeBackend*> made{nullptr};
    std::atomic<bool> sawWaiter{false};
    BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
        sawWaiter = WaitForAWaiter();
        auto b = std::make_unique<TProbeBackend>();
        made = b.get();
        return b;
    });
    std::thread worker([] { GdiFlush(); });
    worker.join();
    EXPECT_TRUE(sawWaiter.load());
    EXPECT_FALSE(BackendStartPending());
    ASSERT_NE(made.load(), nullptr);
    EXPECT_EQ(GetBackend(), made.load());
    // The frame went to the backend that was started, not to the one it replaced.
    EXPECT_EQ(made.load()->PresentCount(), 1);
}

TEST_F(BackendStart, TheGuiThreadFinishesTheStartBeforeItBlocksForMessages) {
    std::atomic<TProbeBackend*> made{nullptr};
    std::atomic<bool> sawWaiter{false};
    BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
        sawWaiter = WaitForAWaiter();
        auto b = std::make_unique<TProbeBackend>();
        b->FWakeOnIdle = true;
        made = b.get();
        return b;
    });
    // Nothing is queued: GetMessage would block. It finishes the start first, and the new backend's
    // idle call posts the message it then returns.
    MSG msg{};
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, UINT(WM_USER + 7));
    EXPECT_TRUE(sawWaiter.load());
    ASSERT_NE(made.load(), nullptr);
    EXPECT_EQ(GetBackend(), made.load());
    EXPECT_EQ(made.load()->FIdles.load(), 1);
}

TEST_F(BackendStart, AFailedStartKeepsThePreviousBackendAndTellsWhy) {
    struct Case {
        const char* name;
        TBackendFactory factory;
        const char* error;
    };
    const Case cases[] = {
        {"null with a reason",
         [](std::string* e) -> std::unique_ptr<TBackend> {
             *e = "no display here";
             return nullptr;
         },
         "no display here"},
        {"null without a reason", [](std::string*) -> std::unique_ptr<TBackend> { return nullptr; },
         "the backend did not start"},
        {"raises",
         [](std::string*) -> std::unique_ptr<TBackend> { throw std::runtime_error("driver refused"); },
         "driver refused"},
        {"no factory", TBackendFactory(), "the backend did not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginBackendStart(c.factory);
        std::string error;
        EXPECT_FALSE(FinishBackendStart(&error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(BackendStartPending());
        EXPECT_EQ(GetBackend(), FHeadless);
        // Presenting after a failed start is harmless and goes to the backend that is there.
        const int64_t before = FHeadless->PresentCount();
        GdiFlush();
        EXPECT_EQ(FHeadless->PresentCount(), before + 1);
    }
}

TEST_F(BackendStart, NamedStarts) {
    struct Case {
        const char* name;
        bool ok;
        const char* backend; // installed afterwards
        const char* error;
    };
    const Case cases[] = {
        {"headless", true, "headless", ""},
        {"vga", false, "headless", "unknown backend \"vga\""},
        {"", false, "headless", "unknown backend \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginBackendStart(c.name, 320, 200);
        std::string error;
        EXPECT_EQ(FinishBackendStart(&error), c.ok);
        EXPECT_EQ(error, c.error);
        ASSERT_NE(GetBackend(), nullptr);
        EXPECT_EQ(GetBackend()->Name(), c.backend);
        EXPECT_EQ(StartBackend(c.name, 320, 200), c.ok);
    }
}

TEST_F(BackendStart, SetBackendDiscardsAPendingStart) {
    std::atomic<bool> destroyed{false};
    BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
        return std::make_unique<TProbeBackend>(&destroyed);
    });
    SetBackend(CreateHeadlessBackend());
    EXPECT_FALSE(BackendStartPending());
    EXPECT_TRUE(destroyed.load());
    ASSERT_NE(GetBackend(), nullptr);
    EXPECT_EQ(GetBackend()->Name(), "headless");
}

TEST_F(BackendStart, AStartBegunWhileAnotherIsPendingFinishesThatOneFirst) {
    std::atomic<bool> firstDestroyed{false};
    std::atomic<TBackend*> second{nullptr};
    BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
        return std::make_unique<TProbeBackend>(&firstDestroyed);
    });
    BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
        auto b = std::make_unique<TProbeBackend>();
        second = b.get();
        return b;
    });
    // The first was installed by the second start, and replaced when that one finished.
    EXPECT_FALSE(firstDestroyed.load());
    EXPECT_EQ(GetBackend()->Name(), "probe");
    EXPECT_TRUE(FinishBackendStart());
    EXPECT_TRUE(firstDestroyed.load());
    EXPECT_EQ(GetBackend(), second.load());
}

TEST_F(BackendStart, AFactoryThatPresentsWhileItStartsDoesNotWaitForItself) {
    std::atomic<bool> finishedInside{true};
    BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
        GdiFlush(); // must not join its own thread
        finishedInside = FinishBackendStart();
        return std::make_unique<TProbeBackend>();
    });
    EXPECT_TRUE(FinishBackendStart());
    EXPECT_FALSE(finishedInside.load());
    EXPECT_EQ(GetBackend()->Name(), "probe");
}

} // namespace
