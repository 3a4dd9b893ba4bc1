// Drives the demonstration program with seeded random input over the whole desktop: mouse moves,
// clicks, double and right clicks, drags, wheel turns and keys with modifiers, on the main window's
// frame, caption and system buttons as well as on its pages, closing and reopening the program along
// the way. The test fails on a sanitizer report (the process ends), an exception that reaches the
// application, or a hang (a watchdog ends the process with the seed and event number).
//
// The default run takes a few seeds of a couple of thousand events each. For a longer run:
//   QEL_RANDOM_SEEDS=100 QEL_RANDOM_EVENTS=20000 tests_shell --gtest_filter='RandomInput*'
// (QEL_RANDOM_SEEDS is a count of seeds starting at 1, or a comma-separated list of seeds.)
#define QEL_TEST_ANIMATION_PUMP
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "adapters/application_folder.h"
#include "qel_demo_db_path.h"
#include "shell/main_form.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

std::vector<uint32_t> SeedsToRun() {
    const char* env = std::getenv("QEL_RANDOM_SEEDS");
    std::vector<uint32_t> seeds;
    if (env && *env) {
        std::string s = env;
        if (s.find(',') == std::string::npos) {
            int n = std::max(1, std::atoi(s.c_str()));
            for (int i = 1; i <= n; ++i) seeds.push_back(static_cast<uint32_t>(i));
        } else {
            size_t at = 0;
            while (at < s.size()) {
                size_t end = s.find(',', at);
                if (end == std::string::npos) end = s.size();
                seeds.push_back(
                    static_cast<uint32_t>(std::strtoul(s.substr(at, end - at).c_str(), nullptr, 10)));
                at = end + 1;
            }
        }
        return seeds;
    }
    return {1, 2, 3, 4};
}

int EventsPerSeed() {
    const char* env = std::getenv("QEL_RANDOM_EVENTS");
    if (env && *env) return std::max(1, std::atoi(env));
    return 3000;
}

// Ends the process when the driver stops making progress: a hang inside the program (a modal loop
// nobody answers, a wait that never ends) would otherwise stop the test run without a word.
class TWatchdog {
public:
    explicit TWatchdog(std::chrono::seconds limit) : FLimit(limit), FThread([this] { Run(); }) {}
    ~TWatchdog() {
        {
            std::lock_guard g(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    void Progress(uint32_t seed, int event) {
        FSeed.store(seed);
        FEvent.store(event);
        FTicks.fetch_add(1);
    }

private:
    void Run() {
        std::unique_lock g(FLock);
        uint64_t last = FTicks.load();
        while (!FStop) {
            if (FChanged.wait_for(g, FLimit, [&] { return FStop; })) return;
            uint64_t now = FTicks.load();
            if (now == last) {
                std::fprintf(stderr, "random input: no progress for %d s at seed %u, event %d: hang\n",
                             static_cast<int>(FLimit.count()), FSeed.load(), FEvent.load());
                std::fflush(stderr);
                std::abort();
            }
            last = now;
        }
    }
    std::chrono::seconds FLimit;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FStop = false;
    std::atomic<uint64_t> FTicks{0};
    std::atomic<uint32_t> FSeed{0};
    std::atomic<int> FEvent{0};
    std::thread FThread;
};

class RandomInputTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Driver = std::make_unique<testing_support::TClockDriver>(**FClock);
        // The local database lives beside the program: here, beside the demonstration database.
        qelApplicationFileNameHook = [] { return std::string(QEL_DEMO_DATA_DIR) + "/qeldemo"; };
        Application->SetOnException(TExceptionEvent([this](TObject*, const std::exception& e) {
            Errors.push_back(std::string(e.what()) + " (seed " + std::to_string(Seed) + ", event " +
                             std::to_string(Event) + ")");
        }));
    }
    void TearDown() override {
        Application->SetOnException(TExceptionEvent());
        Driver.reset();
        DesktopTest::TearDown();
        qelApplicationFileNameHook = nullptr;
    }

    TfrmMain* Open() {
        Application->ResetState();
        TfrmMain* form = nullptr;
        Application->CreateForm(form);
        form->Show();
        Application->ProcessMessages();
        return form;
    }
    // Frees every form, as the end of the program does.
    void CloseAll() {
        while (Application->ComponentCount() > 0)
            delete Application->Components(Application->ComponentCount() - 1);
        Application->ProcessMessages();
    }

    // One random event, biased towards the main window (its frame and caption buttons included).
    void RandomEvent(std::mt19937& rng, TfrmMain* form) {
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        TRect wr{0, 0, sw, sh};
        if (form && form->HandleAllocated()) GetWindowRect(form->Handle(), &wr);
        auto point = [&]() -> TPoint {
            int where = pick(10);
            if (where < 2 || wr.IsEmpty()) return {pick(sw), pick(sh)}; // anywhere on the desktop
            if (where == 2) {
                // the caption bar and its buttons (close only now and then, below)
                int cap = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
                return {wr.Left + pick(std::max(1, wr.Width() - 60)), wr.Top + pick(std::max(1, cap))};
            }
            if (where == 3) {
                // the sizing frame
                int side = pick(4), f = GetSystemMetrics(SM_CXFRAME);
                if (side == 0) return {wr.Left + pick(f), wr.Top + pick(std::max(1, wr.Height()))};
                if (side == 1) return {wr.Right - 1 - pick(f), wr.Top + pick(std::max(1, wr.Height()))};
                if (side == 2) return {wr.Left + pick(std::max(1, wr.Width())), wr.Bottom - 1 - pick(f)};
                return {wr.Left + pick(std::max(1, wr.Width())), wr.Top + pick(f)};
            }
            return {wr.Left + pick(std::max(1, wr.Width())), wr.Top + pick(std::max(1, wr.Height()))};
        };
        static const int keys[] = {VK_TAB,  VK_RETURN, VK_ESCAPE, VK_SPACE, VK_LEFT, VK_RIGHT,  VK_UP,
                                   VK_DOWN, VK_PRIOR,  VK_NEXT,   VK_HOME,  VK_END,  VK_DELETE, VK_BACK,
                                   VK_F1,   VK_F4,     VK_F10,    'A',      'Q',     'X',       '1'};
        switch (pick(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            TPoint p = point();
            Input::MouseMove(p.X, p.Y);
            break;
        }
        case 5:
        case 6:
        case 7: {
            TPoint p = point();
            Input::Click(p.X, p.Y, 0);
            break;
        }
        case 8: {
            TPoint p = point();
            Input::DoubleClick(p.X, p.Y, 0);
            break;
        }
        case 9: {
            TPoint p = point();
            Input::Click(p.X, p.Y, 1);
            break;
        }
        case 10:
        case 11: {
            TPoint a = point(), b = point();
            Input::Drag(a, b, 1 + pick(6), pick(4) == 0 ? 1 : 0);
            break;
        }
        case 12: Input::Wheel(pick(2) ? 120 : -120); break;
        case 13: {
            // a caption button: minimise, maximise or restore, and rarely close
            int which = pick(8);
            int b = GetSystemMetrics(SM_CXSIZE), top = wr.Top + GetSystemMetrics(SM_CYFRAME) + 4;
            int right = wr.Right - GetSystemMetrics(SM_CXFRAME) - 4;
            int x = which == 0 ? right : which < 4 ? right - b - 2 : right - 2 * b - 2;
            Input::Click(x, top, 0);
            // a minimised window comes back
            if (form && form->HandleAllocated() && IsIconic(form->Handle()))
                ShowWindow(form->Handle(), SW_RESTORE);
            break;
        }
        default: {
            int vk = keys[pick(static_cast<int>(std::size(keys)))];
            bool shift = pick(4) == 0, ctrl = pick(5) == 0, alt = pick(8) == 0;
            if (vk == VK_F4 && alt && pick(3) != 0) alt = false; // Alt+F4 closes: only now and then
            Input::Key(vk, shift, ctrl, alt);
            break;
        }
        }
    }

    void RunSeed(uint32_t seed, int events, TWatchdog& watchdog) {
        Seed = seed;
        PageChanges = 0;
        LastPage = nullptr;
        std::mt19937 rng(seed);
        TfrmMain* form = Open();
        int reopened = 0;
        for (Event = 0; Event < events; ++Event) {
            watchdog.Progress(seed, Event);
            // Half-way the program is closed (Alt+F4, else its Close) and started again.
            const bool closeNow = Event == events / 2;
            if (closeNow)
                Input::Key(VK_F4, false, false, true);
            else
                RandomEvent(rng, form);
            (*FClock)->Advance(rng() % 40);
            try {
                Application->ProcessMessages();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "exception escaped the message loop: " << e.what() << " (seed " << seed
                              << ", event " << Event << ")";
                return;
            }
            if (IsOpen(form) && form->qelAnimationFrame1) {
                TqelPage* page = form->qelAnimationFrame1->GetActivePage();
                if (page != LastPage) ++PageChanges;
                LastPage = page;
            }
            if (closeNow && IsOpen(form)) form->Close();
            // Closed (its close button, Alt+F4): the program ends and is started again.
            if (!IsOpen(form)) {
                CloseAll();
                LastPage = nullptr;
                form = Open();
                ++reopened;
            }
        }
        EXPECT_GE(reopened, 1) << "seed " << seed << ": the program was never closed and reopened";
        if (std::getenv("QEL_RANDOM_VERBOSE"))
            std::printf("seed %u: %d events, %d page changes, reopened %d times\n", seed, events, PageChanges,
                        reopened);
        CloseAll();
    }
    bool IsOpen(TfrmMain* form) {
        bool open = false;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i) == form) open = form->GetVisible() && !Application->Terminated();
        return open;
    }

    std::unique_ptr<testing_support::TClockDriver> Driver;
    std::vector<std::string> Errors;
    uint32_t Seed = 0;
    int Event = 0;
    TqelPage* LastPage = nullptr;
    int PageChanges = 0;
};

TEST_F(RandomInputTest, TheProgramSurvivesSeededRandomInput) {
    TWatchdog watchdog(std::chrono::seconds(120));
    const int events = EventsPerSeed();
    for (uint32_t seed : SeedsToRun()) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        RunSeed(seed, events, watchdog);
        EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? std::string() : Errors.front());
        Errors.clear();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

} // namespace
} // namespace qel
