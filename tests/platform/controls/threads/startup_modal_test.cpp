// A message box asked for while the display is still starting (the program's start-up checks run
// while its display window opens on another thread) is shown only once the display is up, and never
// on a display that failed to start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// What happened, in order, from both threads.
class TStartLog {
public:
    void Add(std::string s) {
        std::lock_guard g(FLock);
        FSteps.push_back(std::move(s));
    }
    std::vector<std::string> Steps() {
        std::lock_guard g(FLock);
        return FSteps;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FSteps;
};

// The display's start lasts until somebody waits for it (with a hang guard: a build where nobody
// waits logs "nobody waited" and fails on the order).
void HoldUntilWaitedFor(TStartLog& log) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (BackendStartWaiters() == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            log.Add("nobody waited");
            return;
        }
        std::this_thread::yield();
    }
}

TEST(StartupModal, AMessageBoxDuringStartUpIsShownOnlyAfterTheDisplayIsUp) {
    struct Case {
        const char* name;
        std::function<int()> ask;
        int result;
    };
    const Case cases[] = {
        {"MessageDlg", [] { return MessageDlg("Engine not found", mtWarning, {mbOK}, 0); }, mrOk},
        {"ShowMessage",
         [] {
             ShowMessage("Engine mismatch");
             return mrOk;
         },
         mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsTestScope scope;
        TStartLog log;
        std::atomic<TBackend*> made{nullptr};
        BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
            HoldUntilWaitedFor(log);
            auto b = CreateHeadlessBackend();
            made = b.get();
            log.Add("display up");
            return b;
        });
        TBackend* shownOn = nullptr;
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* form) {
            log.Add("box shown");
            shownOn = GetBackend();
            auto* ok = dynamic_cast<TControl*>(static_cast<TComponent*>(form)->FindComponent("OK"));
            ASSERT_NE(ok, nullptr);
            scope.ClickControl(ok, 10, 10);
        }));
        EXPECT_EQ(c.ask(), c.result);
        Application->SetOnModalBegin(nullptr);
        EXPECT_EQ(log.Steps(), (std::vector<std::string>{"display up", "box shown"}));
        EXPECT_FALSE(BackendStartPending());
        ASSERT_NE(made.load(), nullptr);
        // The box was shown on the display that was started, not on the one it replaced.
        EXPECT_EQ(shownOn, made.load());
        EXPECT_EQ(Application->AbandonedModalLoops(), 0);
    }
}

TEST(StartupModal, AMessageBoxOnADisplayThatFailedRaisesInsteadOfWaitingForever) {
    ControlsTestScope scope;
    // No display at all: the start is the only way one could come.
    SetBackend(nullptr);
    TStartLog log;
    BeginBackendStart([&](std::string* error) -> std::unique_ptr<TBackend> {
        HoldUntilWaitedFor(log);
        *error = "no display";
        return nullptr;
    });
    Application->SetOnModalBegin(TNotifyEvent([&](TObject*) { log.Add("box shown"); }));
    const int formsBefore = Screen->FormCount();
    try {
        MessageDlg("Engine not found", mtWarning, {mbOK}, 0);
        ADD_FAILURE() << "no error raised";
    } catch (const EOSError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot show a modal window: the display did not start (no display)");
    }
    Application->SetOnModalBegin(nullptr);
    EXPECT_TRUE(log.Steps().empty());
    EXPECT_EQ(GetBackend(), nullptr);
    // The dialog's form did not stay behind.
    EXPECT_EQ(Screen->FormCount(), formsBefore);
    StartBackend("headless", 1024, 768);
}

TEST(StartupModal, AHookThatAnswersTheBoxDoesNotWaitForTheDisplay) {
    ControlsTestScope scope;
    TStartLog log;
    BeginBackendStart([&](std::string*) -> std::unique_ptr<TBackend> {
        HoldUntilWaitedFor(log);
        log.Add("display up");
        return CreateHeadlessBackend();
    });
    SetDialogHook([&](TDialogRequest&) {
        log.Add("answered");
        // Still starting: nobody had to wait for the display to answer a box that is not shown.
        log.Add(BackendStartPending() ? "pending" : "finished");
        return mrOk;
    });
    EXPECT_EQ(MessageDlg("Engine not found", mtWarning, {mbOK}, 0), mrOk);
    SetDialogHook(nullptr);
    EXPECT_TRUE(FinishBackendStart());
    EXPECT_EQ(log.Steps(), (std::vector<std::string>{"answered", "pending", "display up"}));
}

} // namespace
} // namespace qel
