// The posted-message queue: message times, hooks installed and removed between messages, and the target
// window looked up when the message is dispatched.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/clock.h"
#include "platform/windows/backend.h"
#include "platform/windows/winuser.h"

using namespace qel;

namespace {

// Only messages at or above WM_USER are recorded, so window creation traffic is kept out.
std::vector<UINT> gSeen;
LRESULT SeenProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m >= WM_USER) gSeen.push_back(m);
    return DefWindowProc(h, m, w, l);
}
// A second procedure with its own record, so a test can tell which procedure received a message.
std::vector<UINT> gOther;
LRESULT OtherProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m >= WM_USER) gOther.push_back(m);
    return DefWindowProc(h, m, w, l);
}

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDesktop();
        gSeen.clear();
        gOther.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = SeenProc;
        wc.lpszClassName = "Queue";
        ASSERT_NE(RegisterClass(&wc), 0);
        Window = CreateWindowEx(0, "Queue", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(Window, nullptr);
        // Drains what creating the window queued, so tests start with an empty queue.
        ProcessPendingMessages();
    }
    void TearDown() override { ResetDesktop(); }
    HWND Window = nullptr;
};

// Posted at `post`, first looked at (without removing) at `peek`, removed at `take`: the message keeps
// the time of the first look, which lies between its posting and its retrieval.
struct TTimeCase {
    // Each case keeps Post <= Peek <= Take.
    uint64_t Post, Peek, Take;
};

TEST_F(MessageQueueTest, PostedMessagesCarryTheTimeTheirQueueFirstSawThem) {
    const TTimeCase cases[] = {
        {1000, 1000, 1000}, {1000, 1250, 1250}, {2000, 2100, 2900}, {5000, 7000, 9000}};
    for (const TTimeCase& c : cases) {
        // Every case runs on a fresh manual clock set to Post; for {2000, 2100, 2900}, the look at
        // 2100 stamps the message, the removal at 2900 still reports 2100, and GetMessageTime
        // gives that same time.
        TManualClockScope clock(c.Post);
        ASSERT_TRUE(PostMessage(Window, WM_USER + 1, 0, 0));
        clock->Set(c.Peek);
        MSG m{};
        ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
        EXPECT_EQ(m.time, static_cast<DWORD>(c.Peek));
        clock->Set(c.Take);
        ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
        EXPECT_EQ(m.time, static_cast<DWORD>(c.Peek)) << "post " << c.Post;
        EXPECT_EQ(GetMessageTime(), static_cast<DWORD>(c.Peek));
    }
}

TEST_F(MessageQueueTest, MessagesPostedAfterALookGetTheirOwnTime) {
    TManualClockScope clock(1000);
    PostMessage(Window, WM_USER + 1, 0, 0);
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE)); // stamps the first at 1000
    clock->Set(1500);
    PostMessage(Window, WM_USER + 2, 0, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 3, 0, 0);
    clock->Set(1700);
    std::vector<std::pair<UINT, DWORD>> got;
    while (PeekMessage(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE)) got.emplace_back(m.message, m.time);
    // WM_USER + 1 keeps 1000 from the earlier look; WM_USER + 2 and the thread message WM_USER +
    // 3, posted at 1500, are first seen by the removing loop at 1700.
    const std::vector<std::pair<UINT, DWORD>> want = {
        {WM_USER + 1, 1000}, {WM_USER + 2, 1700}, {WM_USER + 3, 1700}};
    EXPECT_EQ(got, want);
}

TEST_F(MessageQueueTest, HooksInstalledOrRemovedBetweenMessagesTakeEffectAtTheNextMessage) {
    std::vector<UINT> getHook, procHook;
    // WM_USER + 1 is dispatched before any hook exists, WM_USER + 2 passes both hooks, and WM_USER
    // + 3 comes after unhooking, so each hook sees only WM_USER + 2.
    PostMessage(Window, WM_USER + 1, 0, 0);
    ProcessPendingMessages();
    HHOOK get = SetWindowsHookEx(WH_GETMESSAGE, THookMethod([&](int, WPARAM, LPARAM l) -> LRESULT {
                                     getHook.push_back(reinterpret_cast<MSG*>(l)->message);
                                     return 0;
                                 }),
                                 0);
    HHOOK proc = SetWindowsHookEx(WH_CALLWNDPROC, THookMethod([&](int, WPARAM, LPARAM l) -> LRESULT {
                                      procHook.push_back(reinterpret_cast<CWPSTRUCT*>(l)->message);
                                      return 0;
                                  }),
                                  0);
    ASSERT_NE(get, nullptr);
    ASSERT_NE(proc, nullptr);
    PostMessage(Window, WM_USER + 2, 0, 0);
    ProcessPendingMessages();
    EXPECT_TRUE(UnhookWindowsHookEx(get));
    EXPECT_TRUE(UnhookWindowsHookEx(proc));
    PostMessage(Window, WM_USER + 3, 0, 0);
    ProcessPendingMessages();
    EXPECT_EQ(gSeen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
    EXPECT_EQ(getHook, std::vector<UINT>{WM_USER + 2});
    EXPECT_EQ(procHook, std::vector<UINT>{WM_USER + 2});
}

// What the window is when the message is dispatched decides where it goes.
struct TDispatchCase {
    const char* Name;
    int Change; // 0 none, 1 new procedure, 2 destroyed
    std::vector<UINT> Seen, Other;
    LRESULT Result;
};

// The MSG is built by hand rather than posted, so DispatchMessage alone resolves h: a replaced
// procedure receives it, and a destroyed window sends it nowhere and returns 0.
TEST_F(MessageQueueTest, DispatchLooksTheWindowUpWhenTheMessageIsDelivered) {
    const TDispatchCase cases[] = {
        {"unchanged", 0, {WM_USER + 7}, {}, 0},
        {"subclassed after posting", 1, {}, {WM_USER + 7}, 0},
        {"destroyed after posting", 2, {}, {}, 0},
    };
    for (const TDispatchCase& c : cases) {
        gSeen.clear();
        gOther.clear();
        HWND h = CreateWindowEx(0, "Queue", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ProcessPendingMessages();
        MSG m{h, WM_USER + 7, 0, 0, 0, {}};
        if (c.Change == 1) SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OtherProc));
        if (c.Change == 2) DestroyWindow(h);
        EXPECT_EQ(DispatchMessage(&m), c.Result) << c.Name;
        EXPECT_EQ(gSeen, c.Seen) << c.Name;
        EXPECT_EQ(gOther, c.Other) << c.Name;
        // The destroyed case has no window left to destroy.
        if (c.Change != 2) DestroyWindow(h);
    }
}

TEST_F(MessageQueueTest, ManyMessagesArriveInOrderWithTheirParameters) {
    constexpr int kCount = 20000;
    // 20000 messages cycle through three ids, with wParam i and lParam -i, so a reordering or a
    // lost message shows in the first mismatch.
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(PostMessage(Window, WM_USER + (i % 3), i, -i));
    MSG m{};
    int n = 0;
    while (PeekMessage(&m, nullptr, WM_USER, WM_USER + 2, PM_REMOVE)) {
        ASSERT_EQ(m.message, static_cast<UINT>(WM_USER + (n % 3)));
        ASSERT_EQ(m.wParam, static_cast<WPARAM>(n));
        ASSERT_EQ(m.lParam, static_cast<LPARAM>(-n));
        DispatchMessage(&m);
        ++n;
    }
    EXPECT_EQ(n, kCount);
    EXPECT_EQ(gSeen.size(), size_t(kCount));
}

} // namespace
