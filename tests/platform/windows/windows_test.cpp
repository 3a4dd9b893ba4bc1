/*
 * Exercises an emulated Windows windowing layer: window creation and z-order, visible regions, GDI
 * drawing into one shared screen surface, painting, the message queue, synthetic input, capture,
 * focus, timers, hooks, subclassing, non-client frames, printing and scrolling. Each test starts
 * from a reset desktop in which SetUp has registered "Plain" and "Dbl", both routed through
 * LogProc. A test sets gWatch to the message ids it cares about, drives the system through calls
 * or Input helpers, pumps with ProcessPendingMessages, then checks gLog, screen pixels or window
 * state. Table-driven tests reset the desktop per case; the pixel tests compute their expected
 * result independently of the code under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/graphics/surface_changes.h"
#include "platform/windows/backend.h"
#include "platform/windows/winuser.h"

using namespace qel;

namespace {

// Holds one (window, message) pair per watched message reaching LogProc, in delivery order; tests
// clear it after the creation-time pump so that indices count from the action under test.
// ClientEverywhere reuses the second slot for an x coordinate.
std::vector<std::pair<HWND, UINT>> gLog;
// Message ids LogProc records; an id listed twice would be logged twice per message, and an empty
// list logs nothing.
std::vector<UINT> gWatch;

// Logs before forwarding, so a message sent from inside DefWindowProc (such as the erase sent
// while painting) is logged after the message that caused it.
LRESULT LogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    for (UINT x : gWatch)
        if (x == m) gLog.push_back({h, m});
    return DefWindowProc(h, m, w, l);
}

class WindowsTest : public ::testing::Test {
protected:
    // The second RegisterClass reuses wc, so "Dbl" shares LogProc and the white brush and differs
    // from "Plain" only by CS_DBLCLKS.
    void SetUp() override {
        ResetDesktop();
        gLog.clear();
        gWatch.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = LogProc;
        // The white brush is why erased client areas read 0xFFFFFF in the pixel tests.
        wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
        wc.lpszClassName = "Plain";
        ASSERT_NE(RegisterClass(&wc), 0);
        wc.style = CS_DBLCLKS;
        wc.lpszClassName = "Dbl";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override { ResetDesktop(); }

    // Positions are screen coordinates; the default style has no caption or border styles, and a
    // window made without WS_VISIBLE stays hidden.
    static HWND Top(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE, DWORD ex = 0) {
        return CreateWindowEx(ex, "Plain", "", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    }
    // Positions are in the parent's client coordinates.
    static HWND Child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowEx(0, "Plain", "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    }
    // Returns the raw screen value laid out as 0xRRGGBB, while a COLORREF is 0x00BBGGRR;
    // RGB(0,0,255) therefore reads back as 0x0000FF, and ColorRefToPixel converts for the
    // comparisons that use system colours.
    static uint32_t Pixel(int x, int y) { return GetScreenSurface()->GetPixel(x, y); }
    // The 4000x4000 rectangle covers any window in these tests; the DC's clipping limits the fill
    // to the client area (GetDC) or to the whole window including its frame (GetWindowDC).
    static void Fill(HWND h, COLORREF c, bool window = false) {
        HDC dc = window ? GetWindowDC(h) : GetDC(h);
        HBRUSH b = CreateSolidBrush(c);
        TRect r{0, 0, 4000, 4000};
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(h, dc);
    }
};

// Kind picks the branch of the switch below that builds the windows for that case.
struct TVisCase {
    const char* Name;
    int Kind;
    std::vector<TRect> Expected; // screen rectangles of the visible region of the window under test
};

// Worked case 0: test spans (10,10)-(110,110), and the later window spans (50,30)-(150,130) above
// it, leaving the full-width band y 10..30 and the strip x 10..50 for y 30..110. Case 1: the child
// at (50,50) inside a parent at (50,50) sits at screen (100,100)-(200,200), and its parent cuts it
// to (100,100)-(150,150). Case 4: window-relative region rects 10..20 and 30..40 shift by the
// window origin of 10 to 20..30 and 40..50.
TEST_F(WindowsTest, VisibleRegionsFollowZOrderClippingAndShapes) {
    const std::vector<TVisCase> cases = {
        {"overlapped by a later top-level", 0, {{10, 10, 110, 30}, {10, 30, 50, 110}}},
        {"child clipped by its parent", 1, {{100, 100, 150, 150}}},
        {"clip-siblings child under a sibling", 2, {{10, 10, 60, 30}, {10, 30, 30, 60}}},
        {"parent with clip-children",
         3,
         {{0, 0, 200, 50}, {0, 50, 50, 100}, {100, 50, 200, 100}, {0, 100, 200, 200}}},
        {"shaped window", 4, {{20, 20, 30, 30}, {40, 20, 50, 30}}},
        {"hidden window", 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from an empty desktop, so "Plain" is registered again here, with
        // DefWindowProc so that nothing is logged.
        ResetDesktop();
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "Plain";
        RegisterClass(&wc);
        HWND test = nullptr;
        TRegion vis;
        switch (c.Kind) {
        case 0:
            test = Top(10, 10, 100, 100);
            Top(50, 30, 100, 100);
            vis = GetVisibleRegion(test, false, false);
            break;
        case 1: {
            HWND p = Top(50, 50, 100, 100);
            test = Child(p, 50, 50, 100, 100);
            vis = GetVisibleRegion(test, false, false);
            break;
        }
        case 2: {
            HWND p = Top(0, 0, 200, 200);
            test = Child(p, 10, 10, 50, 50, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
            Child(p, 30, 30, 50, 50);
            vis = GetVisibleRegion(test, false, false);
            break;
        }
        case 3:
            test = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
            Child(test, 50, 50, 50, 50);
            vis = GetVisibleRegion(test, true, true);
            break;
        case 4: {
            test = Top(10, 10, 100, 100);
            HRGN a = CreateRectRgn(10, 10, 20, 20);
            HRGN b = CreateRectRgn(30, 10, 40, 20);
            CombineRgn(a, a, b, RGN_OR);
            DeleteObject(b);
            // a is not deleted after this call, in keeping with the Windows rule that the window
            // takes over its region; only the temporary b is freed.
            SetWindowRgn(test, a, true);
            vis = GetVisibleRegion(test, false, false);
            break;
        }
        case 5:
            test = Top(0, 0, 50, 50, WS_POPUP);
            vis = GetVisibleRegion(test, false, false);
            break;
        }
        // For the hidden case the empty vector yields an empty region, the expected result for a
        // window without WS_VISIBLE.
        EXPECT_EQ(vis, TRegion::FromRects(c.Expected.data(), c.Expected.size()));
    }
}

// b lies above a from (60,60) on. The red fill lands at (20,20), which only a covers, but (70,70)
// keeps b's white background because the fill is clipped to a's visible region.
TEST_F(WindowsTest, WindowDCDrawsIntoTheScreenClippedToTheVisibleRegion) {
    HWND a = Top(10, 10, 100, 100);
    HWND b = Top(60, 60, 100, 100);
    // Pumping first lets the creation paints erase both windows white; a pending erase would
    // otherwise overwrite the fill afterwards.
    ProcessPendingMessages();
    Fill(a, RGB(255, 0, 0));
    EXPECT_EQ(Pixel(20, 20), 0xFF0000u);
    EXPECT_EQ(Pixel(70, 70), 0xFFFFFFu) << "covered part of a must not be drawn";
    // reading back a window DC returns what the screen shows
    HDC dc = GetDC(a);
    // Client point (5,5) of a is screen (15,15); reading through the DC gives a COLORREF, unlike
    // the raw value from Pixel.
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    ReleaseDC(a, dc);
    (void)b;
}

// page starts 200 columns off-screen, so nothing of it has been painted when the blue frame fill
// happens.
TEST_F(WindowsTest, MoveWithoutRedrawKeepsThePixels) {
    HWND frame = Top(0, 0, 300, 200);
    HWND page = Top(-200, 0, 100, 100);
    ProcessPendingMessages();
    Fill(frame, RGB(0, 0, 255)); // the "effect" drawn where the page will land
    // With SWP_NOREDRAW the page is not painted at its new place, so (60,60) and (140,140), both
    // inside it at (50,50)-(150,150), still show the blue drawn there before.
    SetWindowPos(page, nullptr, 50, 50, 0, 0, SWP_NOREDRAW | SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    ProcessPendingMessages();
    EXPECT_EQ(Pixel(60, 60), 0x0000FFu);
    EXPECT_EQ(Pixel(140, 140), 0x0000FFu);
    TRect r;
    GetWindowRect(page, &r);
    EXPECT_EQ(r, Bounds(50, 50, 100, 100));
    // an ordinary move keeps the window's valid pixels; without copying bits it repaints
    SetWindowPos(page, nullptr, 60, 60, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    ProcessPendingMessages();
    EXPECT_EQ(Pixel(70, 70), 0x0000FFu);
    // SWP_NOCOPYBITS drops the old pixels, so the whole page is erased with the class's white
    // brush, including (55,55) near its new corner.
    SetWindowPos(page, nullptr, 50, 50, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    ProcessPendingMessages();
    EXPECT_EQ(Pixel(60, 60), 0xFFFFFFu);
    EXPECT_EQ(Pixel(55, 55), 0xFFFFFFu);
}

// Invalidating with erase=true and pumping must produce exactly one WM_PAINT and one
// WM_ERASEBKGND, the erase coming from DefWindowProc's paint handling and thus logged after the
// paint; no WM_NCPAINT appears because only client area was invalidated.
TEST_F(WindowsTest, PaintingErasesAndValidates) {
    gWatch = {WM_ERASEBKGND, WM_PAINT, WM_NCPAINT};
    HWND h = Top(0, 0, 100, 100);
    ProcessPendingMessages();
    gLog.clear();
    TRect r{10, 10, 20, 20};
    InvalidateRect(h, &r, true);
    TRect u;
    EXPECT_TRUE(GetUpdateRect(h, &u, false));
    EXPECT_EQ(u, r);
    ProcessPendingMessages();
    ASSERT_EQ(gLog.size(), 2u);
    EXPECT_EQ(gLog[0].second, WM_PAINT);
    EXPECT_EQ(gLog[1].second, WM_ERASEBKGND);
    EXPECT_FALSE(GetUpdateRect(h, &u, false));
    ValidateRect(h, nullptr);
    // Once validated nothing is left to paint, so the pump reports zero processed messages.
    EXPECT_EQ(ProcessPendingMessages(), 0);
}

// A DC taken before DestroyWindow must stop drawing: the fill leaves (10,10) as it was, the
// release still reports success, and posting to the dead handle fails.
TEST_F(WindowsTest, DCOfADestroyedWindowDrawsNothing) {
    HWND h = Top(0, 0, 100, 100);
    ProcessPendingMessages();
    HDC dc = GetDC(h);
    DestroyWindow(h);
    EXPECT_FALSE(IsWindow(h));
    ProcessPendingMessages();
    uint32_t before = Pixel(10, 10);
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    TRect r{0, 0, 100, 100};
    FillRect(dc, &r, b);
    DeleteObject(b);
    EXPECT_EQ(Pixel(10, 10), before);
    EXPECT_EQ(ReleaseDC(h, dc), 1);
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
}

// The post succeeds while the window exists; destroying it before the pump must drop the queued
// message instead of delivering it to a stale handle.
TEST_F(WindowsTest, PostedMessagesToWindowsDestroyedMeanwhileAreDropped) {
    gWatch = {0x7001};
    HWND h = Top(0, 0, 10, 10);
    EXPECT_TRUE(PostMessage(h, 0x7001, 1, 2));
    DestroyWindow(h);
    ProcessPendingMessages();
    EXPECT_TRUE(gLog.empty());
}

// a spans x 0..100 and b spans x 200..300, so (250,50) lies over b, yet with capture on a all
// three mouse messages go to a; after ReleaseCapture the next move goes to b.
TEST_F(WindowsTest, CaptureRoutesAllMouseInput) {
    gWatch = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    HWND a = Top(0, 0, 100, 100);
    HWND b = Top(200, 0, 100, 100);
    ProcessPendingMessages();
    SetCapture(a);
    Input::MouseMove(250, 50); // over b
    Input::MouseDown();
    Input::MouseUp();
    ProcessPendingMessages();
    ASSERT_EQ(gLog.size(), 3u);
    for (auto& [h, m] : gLog) EXPECT_EQ(h, a);
    ReleaseCapture();
    gLog.clear();
    Input::MouseMove(251, 50);
    ProcessPendingMessages();
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].first, b);
}

// The manual clock keeps time still, so the two clicks of each DoubleClick fall within the
// double-click interval. The plain class turns the second press into a second WM_LBUTTONDOWN
// (index 1); "Dbl" turns it into WM_LBUTTONDBLCLK (index 3), four entries in total.
TEST_F(WindowsTest, DoubleClicksNeedTheClassStyle) {
    gWatch = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK};
    TManualClockScope clock;
    HWND plain = Top(0, 0, 100, 100);
    HWND dbl = CreateWindowEx(0, "Dbl", "", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
    Input::DoubleClick(50, 50);
    Input::DoubleClick(250, 50);
    ProcessPendingMessages();
    ASSERT_EQ(gLog.size(), 4u);
    EXPECT_EQ(gLog[1], (std::pair<HWND, UINT>{plain, WM_LBUTTONDOWN}));
    EXPECT_EQ(gLog[3], (std::pair<HWND, UINT>{dbl, WM_LBUTTONDBLCLK}));
}

// Answering HTCLIENT to every hit test turns presses on the caption into client messages. The x
// coordinate is stored in the message slot of gLog, masked to 16 bits, and the test casts it back
// through int16_t so its sign survives.
LRESULT ClientEverywhere(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCHITTEST) return HTCLIENT;
    if (m == WM_LBUTTONDOWN) gLog.push_back({h, static_cast<UINT>(GET_X_LPARAM(l) & 0xFFFF)});
    return DefWindowProc(h, m, w, l);
}

// The press at y 102 lies above the client origin and so in the caption; the delivered x must be
// client-relative, 150 minus the client's screen x.
TEST_F(WindowsTest, ClientHitOutsideTheClientAreaGivesClientMessages) {
    WNDCLASS wc;
    wc.lpfnWndProc = ClientEverywhere;
    wc.lpszClassName = "Framed";
    RegisterClass(&wc);
    HWND h = CreateWindowEx(0, "Framed", "T", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 200, 100, nullptr,
                            nullptr, nullptr, nullptr);
    TPoint origin{0, 0};
    ClientToScreen(h, &origin);
    ASSERT_GT(origin.Y, 100); // a caption exists
    Input::Click(150, 102);   // in the caption
    ProcessPendingMessages();
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(static_cast<int16_t>(gLog[0].second), 150 - origin.X);
}

// previous and seen are static because the unary plus turns the lambda into a plain function
// pointer, which cannot capture. SetWindowLongPtr returns the procedure it replaces, here LogProc
// from "Plain"; every message but the test one is chained through CallWindowProc, so text and user
// data still reach default handling.
TEST_F(WindowsTest, SubclassingChainsToThePreviousProcedure) {
    static WNDPROC previous = nullptr;
    static int seen = 0;
    HWND h = Top(0, 0, 10, 10);
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
        h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM a, LPARAM b) -> LRESULT {
            // The comma expression bumps seen and adds zero, so the result stays 42.
            if (m == 0x7002) return 42 + (++seen, 0);
            return CallWindowProc(previous, w, m, a, b);
        })));
    EXPECT_EQ(previous, LogProc);
    EXPECT_EQ(SendMessage(h, 0x7002, 0, 0), 42);
    SetWindowText(h, "caption");
    EXPECT_EQ(GetWindowText(h), "caption");
    SetWindowLongPtr(h, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
    // pointer-sized parameters carry pointers untouched
    int value = 0;
    // MakeObjectInstance turns a capturing lambda into a WNDPROC; the LPARAM carries &value
    // through SendMessage unchanged, and the handler writes 7 through it.
    WNDPROC obj = MakeObjectInstance([&](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == 0x7003) *reinterpret_cast<int*>(l) = 7;
        return 0;
    });
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(obj));
    SendMessage(h, 0x7003, 0, reinterpret_cast<LPARAM>(&value));
    EXPECT_EQ(value, 7);
    // The earlier procedure is put back before the instance is freed, so later messages, such as
    // those at destroy time, do not reach a freed procedure.
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    FreeObjectInstance(obj);
    EXPECT_EQ(seen, 1);
}

// Two WH_GETMESSAGE hooks are installed and the test expects the first installed to run first and
// then pass on to the second through CallNextHookEx. first and second are captured by reference,
// so the hooks see the handles assigned after the lambdas were built.
TEST_F(WindowsTest, HooksSeeAndSwallowMessagesInsideAModalLoop) {
    gWatch = {WM_KEYDOWN, WM_USER + 5};
    HWND h = Top(0, 0, 100, 100);
    SetFocus(h);
    std::vector<UINT> seenByHook;
    std::vector<int> order;
    HHOOK first = nullptr, second = nullptr;
    first = SetWindowsHookEx(WH_GETMESSAGE, THookMethod([&](int code, WPARAM w, LPARAM l) {
                                 auto* m = reinterpret_cast<MSG*>(l);
                                 order.push_back(1);
                                 seenByHook.push_back(m->message);
                                 // Rewriting the message to WM_NULL makes the later dispatch do
                                 // nothing, so Escape never reaches the window.
                                 if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE)
                                     m->message = WM_NULL; // swallow
                                 return CallNextHookEx(first, code, w, l);
                             }));
    second = SetWindowsHookEx(WH_GETMESSAGE, THookMethod([&](int code, WPARAM w, LPARAM l) {
                                  order.push_back(2);
                                  return CallNextHookEx(second, code, w, l);
                              }));
    Input::Key(VK_ESCAPE);
    Input::Key('A');
    PostMessage(h, WM_USER + 5, 0, 0);
    // a modal loop of its own
    MSG m;
    int loops = 0;
    // The cap of 100 loops ends the pump even if messages keep arriving.
    while (loops < 100 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        ++loops;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    UnhookWindowsHookEx(first);
    UnhookWindowsHookEx(second);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_NE(std::find(seenByHook.begin(), seenByHook.end(), static_cast<UINT>(WM_USER + 5)),
              seenByHook.end());
    // the Escape key never reached the window, the 'A' did
    int keydowns = 0;
    for (auto& [w, msg] : gLog) keydowns += msg == WM_KEYDOWN;
    // Only WM_KEYDOWN is counted; of the two keys only 'A' passed the hook, so exactly one
    // arrives.
    EXPECT_EQ(keydowns, 1);
}

// sink is static so the captureless lambda can serve as a timer procedure. Timeline: ids 1 and 2
// are due every 10 ms and id 3 every 30 ms; at t=10 ids 1 and 2 fire in the order they were set;
// the 20 ms step to t=30 fires ids 1 and 2 once each, although two periods elapsed, then id 3;
// after KillTimer(1), t=40 fires only id 2.
TEST_F(WindowsTest, TimersFireInOrderOnTheManualClock) {
    TManualClockScope clock;
    std::vector<uintptr_t> fired;
    static std::vector<uintptr_t>* sink;
    sink = &fired;
    HWND h = Top(0, 0, 10, 10);
    auto proc = [](HWND, UINT, uintptr_t id, DWORD) { sink->push_back(id); };
    SetTimer(h, 3, 30, proc);
    SetTimer(h, 1, 10, proc);
    SetTimer(h, 2, 10, proc);
    ProcessPendingMessages();
    EXPECT_TRUE(fired.empty());
    clock->Advance(10);
    ProcessPendingMessages();
    EXPECT_EQ(fired, (std::vector<uintptr_t>{1, 2}));
    clock->Advance(20);
    ProcessPendingMessages();
    EXPECT_EQ(fired, (std::vector<uintptr_t>{1, 2, 1, 2, 3}));
    KillTimer(h, 1);
    clock->Advance(10);
    ProcessPendingMessages();
    EXPECT_EQ(fired, (std::vector<uintptr_t>{1, 2, 1, 2, 3, 2}));
    DestroyWindow(h);
    clock->Advance(100);
    ProcessPendingMessages();
    // After DestroyWindow its timers are gone, so 100 more milliseconds add nothing.
    EXPECT_EQ(fired.size(), 6u);
}

// b, created last, is the active window. Clicking at (50,50) inside a moves activation and focus
// to a, and the first logged message is b's own WM_ACTIVATE, sent before a is activated.
TEST_F(WindowsTest, FocusAndActivationMessages) {
    gWatch = {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS};
    HWND a = Top(0, 0, 100, 100);
    HWND b = Top(200, 0, 100, 100);
    HWND child = Child(b, 0, 0, 10, 10);
    EXPECT_EQ(GetActiveWindow(), b);
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
    gLog.clear();
    Input::Click(50, 50);
    ProcessPendingMessages();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    ASSERT_GE(gLog.size(), 3u);
    EXPECT_EQ(gLog[0], (std::pair<HWND, UINT>{b, WM_ACTIVATE}));
    // owned windows stay above their owner
    HWND owned =
        CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, b, nullptr, nullptr, nullptr);
    SetActiveWindow(b);
    // A window owned by b, made while b is active, stays directly above b after b is activated
    // again.
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), owned);
}

TEST_F(WindowsTest, NonClientFrameAndCaptionArePainted) {
    HWND h = CreateWindowEx(0, "Plain", "Hello", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
    ProcessPendingMessages();
    TRect wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    // For a 300x200 overlapped window the width lost to the frame is two SM_CXFRAME, and the
    // height additionally loses one SM_CYCAPTION.
    EXPECT_EQ(wr.Width() - cr.Width(), 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(wr.Height() - cr.Height(), 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
    // the caption of the active window shows the active caption colour at its left end
    int y = 10 + GetSystemMetrics(SM_CYFRAME) + 2;
    // The probe sits just inside the left frame and two rows below the top frame, where the active
    // caption colour is drawn.
    EXPECT_EQ(Pixel(10 + GetSystemMetrics(SM_CXFRAME), y), ColorRefToPixel(GetSysColor(COLOR_ACTIVECAPTION)));
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(100, y)), HTCAPTION);
    // x 11 is one column inside the window's left edge at 10, so the hit test lands on the left
    // sizing frame.
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(11, 100)), HTLEFT);
    SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(h));
}

// frame is half the width lost to the non-client area, and the probe is 8 pixels inside the
// top-left corner of the client-free area. Overlapped and single-border windows answer HTSYSMENU
// and show the button-face icon there; the dialog-modal-frame and tool windows answer HTCAPTION
// and show the caption colour.
TEST_F(WindowsTest, OnlyPlainFramedWindowsCarryTheSystemMenuIcon) {
    struct Case {
        const char* name;
        DWORD style, exStyle;
        bool icon;
    };
    const Case cases[] = {
        {"overlapped", WS_OVERLAPPEDWINDOW, 0, true},
        {"single border", WS_CAPTION | WS_SYSMENU, 0, true},
        {"dialog frame", WS_POPUP | WS_CAPTION | WS_DLGFRAME | WS_SYSMENU, WS_EX_DLGMODALFRAME, false},
        {"tool window", WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = CreateWindowEx(c.exStyle, "Plain", "", c.style | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        ProcessPendingMessages();
        TRect wr, cr;
        GetWindowRect(h, &wr);
        GetClientRect(h, &cr);
        const int frame = (wr.Width() - cr.Width()) / 2;
        // The middle of where the icon stands at the caption's left end.
        const int x = wr.Left + frame + 8, y = wr.Top + frame + 8;
        EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(x, y)), c.icon ? HTSYSMENU : HTCAPTION);
        // The icon is a raised face there; without it the (empty) caption bar's colour shows.
        EXPECT_EQ(Pixel(x, y) == ColorRefToPixel(GetSysColor(COLOR_BTNFACE)), c.icon);
        DestroyWindow(h);
    }
}

TEST_F(WindowsTest, ACaptionDragOrButtonPressWhoseReleaseWentElsewhereEnds) {
    // The release is taken out of the queue before the press is handled (as a hook eating it would):
    // the tracking loops end (instead of waiting for good), give the capture back and run no command.
    struct Case {
        const char* Name;
        int X;          // press position from the window's right edge (on the caption)
        int Dx;         // mouse move after the press
        bool StillOpen; // a close button pressed without its release does not close
        int WantLeftMove;
    } cases[] = {
        {"caption drag", 150, 40, true, 40},
        {"close button", 12, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND h = CreateWindowEx(0, "Plain", "Drag", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
        ProcessPendingMessages();
        TRect before;
        GetWindowRect(h, &before);
        // Four rows below the top frame is on the caption; x counts from the right edge, so 12
        // hits the close button and 150 an empty stretch of caption.
        const int y = before.Top + GetSystemMetrics(SM_CYFRAME) + 4;
        const int x = before.Right - c.X;
        Input::MouseMove(x, y);
        Input::MouseDown();
        if (c.Dx) Input::MouseMove(x + c.Dx, y);
        Input::MouseUp();
        MSG up;
        // The release is removed from either the client or the non-client range, whichever was
        // queued, so the press handled by the pump never sees its release.
        ASSERT_TRUE(PeekMessage(&up, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE) ||
                    PeekMessage(&up, nullptr, WM_NCLBUTTONUP, WM_NCLBUTTONUP, PM_REMOVE));
        ProcessPendingMessages();
        // The close button needs its release to close, so the window stays; the tracking loop must
        // also have let go of the capture.
        EXPECT_EQ(IsWindow(h) != 0, c.StillOpen);
        if (!IsWindow(h)) continue;
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyWindow(h);
    }
}

// After SetScreenSize the work area and the monitor rectangle both equal the whole 800x600 screen,
// and a point off the screen has no monitor when MONITOR_DEFAULTTONULL is asked.
TEST_F(WindowsTest, ScreenMetricsAreSettable) {
    SetScreenSize(800, 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    SetSystemMetric(SM_CYCAPTION, 25);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 25);
    TRect work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work, (TRect{0, 0, 800, 600}));
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint({5, 5}, MONITOR_DEFAULTTONULL), &mi));
    EXPECT_EQ(mi.rcMonitor, (TRect{0, 0, 800, 600}));
    EXPECT_EQ(MonitorFromPoint({5000, 5}, MONITOR_DEFAULTTONULL), nullptr);
}

} // namespace

// A window printed while it is off-screen and covered still prints its own frame and scroll-bar area,
// at the target's origin and within the target's clipping, not what the screen shows there.
TEST_F(WindowsTest, PrintingPaintsTheFrameOfAnOffScreenCoveredWindow) {
    // h spans x -150..50 and y 40..140, so three quarters of it lie off screen and the rest lies
    // under cover, which spans (0,0)-(300,300).
    const DWORD style = WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL;
    HWND h = Top(-150, 40, 200, 100, style);
    HWND cover = Top(0, 0, 300, 300);
    ProcessPendingMessages();
    ASSERT_TRUE(IsWindow(h) && IsWindow(cover));
    Fill(cover, RGB(255, 0, 0));

    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(GetDC(nullptr), 260, 160);
    HGDIOBJ old = SelectObject(mem, bmp);
    TRect all{0, 0, 260, 160};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(mem, &all, green);
    DeleteObject(green);
    // the window lands at (10, 20) of the bitmap; its right 10 columns are clipped away
    IntersectClipRect(mem, 0, 0, 200, 160);
    // With the origin at (10,20) the 200x100 window maps to bitmap (10,20)-(210,120), so its
    // bottom row is 119 and its right border column is 209, which the clip to x<200 removes.
    SetViewportOrgEx(mem, 10, 20, nullptr);
    SendMessage(h, WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_NONCLIENT);
    // The origin and clip are reset before the probes so that GetPixel reads plain bitmap
    // coordinates.
    SetViewportOrgEx(mem, 0, 0, nullptr);
    SelectClipRgn(mem, nullptr);

    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME), bar = GetSysColor(COLOR_SCROLLBAR);
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    struct TProbe {
        int X, Y;
        COLORREF Expected;
    } probes[] = {
        {10, 20, frame},                  // top-left corner of the border
        {100, 20, frame},                 // top edge
        {10, 119, frame},                 // bottom-left corner
        {10 + 200 - 1 - sb + 2, 60, bar}, // inside the scroll-bar area
        {9, 60, RGB(0, 255, 0)},          // left of the window: untouched
        {100, 121, RGB(0, 255, 0)},       // below the window: untouched
        {209, 20, RGB(0, 255, 0)},        // right border, clipped away
    };
    // The scroll-bar probe lies two columns inside the bar's left edge: the bar occupies the sb
    // columns left of the right border at 209, and at 211 minus sb it stays inside the x<200 clip.
    for (const TProbe& p : probes)
        EXPECT_EQ(GetPixel(mem, p.X, p.Y), p.Expected) << "at " << p.X << "," << p.Y;
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    // the screen was not drawn on: the covering window still shows its own colour over the frame
    EXPECT_EQ(Pixel(20, 40), ColorRefToPixel(RGB(255, 0, 0)));
}

// Printing into a window's DC stays inside what that window shows: a window over it keeps its pixels.
TEST_F(WindowsTest, PrintingIntoAWindowDCKeepsToItsVisibleRegion) {
    // framed lies wholly off screen, so the only frame pixels that can appear are the ones
    // WM_PRINT draws through the target's DC.
    HWND framed = Top(-300, 40, 200, 100, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL);
    HWND target = Top(100, 100, 300, 200);
    HWND over = Top(150, 100, 100, 200); // covers the target's columns 50..149
    ProcessPendingMessages();
    Fill(target, RGB(0, 255, 0));
    Fill(over, RGB(255, 0, 0));
    HDC dc = GetDC(target);
    SendMessage(framed, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT);
    ReleaseDC(target, dc);
    const uint32_t frame = ColorRefToPixel(GetSysColor(COLOR_WINDOWFRAME));
    // The printed frame is placed at the target's client origin (100,100); its right border is at
    // 100+200-1=299, beyond over's right edge at 250, so it shows again there.
    EXPECT_EQ(Pixel(100, 100), frame);                           // the frame's corner, visible
    EXPECT_EQ(Pixel(299, 150), frame);                           // its right border, visible again
    EXPECT_EQ(Pixel(150, 100), ColorRefToPixel(RGB(255, 0, 0))); // under the covering window: untouched
    // Both probes lie on the printed top border row but under over, so they keep over's red.
    EXPECT_EQ(Pixel(200, 100), ColorRefToPixel(RGB(255, 0, 0)));
    (void)over;
}

// Everything a window stops covering when it shrinks or moves is repainted by what lies beneath:
// the desktop, a window below it or its parent. Its old frame must not stay behind.
struct TUncoverCase {
    const char* Name;
    DWORD Style;
    DWORD ExStyle;
    int Beneath; // 0 the desktop, 1 a top-level window below, 2 the parent
};

TEST_F(WindowsTest, ShrinkingOrMovingAWindowRepaintsAllItUncovers) {
    WNDCLASS under;
    under.lpfnWndProc = DefWindowProc;
    under.hbrBackground = CreateSolidBrush(RGB(0, 128, 0));
    under.lpszClassName = "Under";
    ASSERT_NE(RegisterClass(&under), 0);
    const uint32_t desktop = ColorRefToPixel(GetSysColor(COLOR_DESKTOP));
    const std::vector<TUncoverCase> cases = {
        {"overlapped window over the desktop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0},
        {"bordered popup over another window", WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 1},
        {"tool window over the desktop", WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_VISIBLE,
         WS_EX_TOOLWINDOW, 0},
        {"framed child in its parent", WS_CHILD | WS_THICKFRAME | WS_CAPTION | WS_VISIBLE, 0, 2},
        {"client-edge child in its parent", WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, 2},
    };
    struct TStep {
        const char* Name;
        TRect To; // left, top, right, bottom in the parent's client coordinates
    };
    const std::vector<TStep> steps = {
        {"shrink from the bottom right", {100, 100, 260, 220}},
        {"shrink from the top left", {160, 150, 260, 220}},
        {"move", {40, 30, 140, 100}},
        {"grow then shrink again", {40, 30, 110, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND host = nullptr;
        if (c.Beneath != 0)
            host = CreateWindowEx(0, "Under", "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                                  nullptr, nullptr);
        // host sits at screen (0,0) and has no frame, so the parent's client coordinates equal
        // screen coordinates and origin stays (0,0).
        HWND parent = c.Beneath == 2 ? host : nullptr;
        TPoint origin{0, 0};
        HWND h = CreateWindowEx(c.ExStyle, "Plain", "Test", c.Style, 100, 100, 300, 250, parent, nullptr,
                                nullptr, nullptr);
        ASSERT_TRUE(h);
        ProcessPendingMessages();
        // When host is a top-level window it was created first, so it lies below h and shows
        // beneath it just as a parent does.
        const uint32_t beneath = c.Beneath == 0 ? desktop : 0x008000u;
        TRect old = Bounds(100, 100, 300, 250);
        for (const auto& s : steps) {
            SCOPED_TRACE(s.Name);
            // A starts-with test on the step name: the grow step first enlarges the window to
            // 40..390 x 30..330 so that the following shrink uncovers a large area.
            if (std::string(s.Name).rfind("grow", 0) == 0) {
                SetWindowPos(h, nullptr, 40, 30, 350, 300, SWP_NOZORDER | SWP_NOACTIVATE);
                ProcessPendingMessages();
                old = Bounds(40, 30, 350, 300);
            }
            SetWindowPos(h, nullptr, s.To.Left, s.To.Top, s.To.Width(), s.To.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            ProcessPendingMessages();
            int wrong = 0;
            TPoint first{-1, -1};
            for (int y = old.Top; y < old.Bottom; ++y)
                for (int x = old.Left; x < old.Right; ++x) {
                    // Pixels the window still covers at its new place are skipped; only uncovered
                    // ones are checked.
                    if (PtInRect(s.To, {x, y})) continue;
                    if (Pixel(origin.X + x, origin.Y + y) != beneath) {
                        if (!wrong) first = {x, y};
                        ++wrong;
                    }
                }
            EXPECT_EQ(wrong, 0) << "first stale pixel at " << first.X << "," << first.Y;
            old = s.To;
        }
        // Hidden, it uncovers all it covered.
        ShowWindow(h, SW_HIDE);
        ProcessPendingMessages();
        int wrong = 0;
        // After hiding, the last rectangle must show only what lies beneath.
        for (int y = old.Top; y < old.Bottom; ++y)
            for (int x = old.Left; x < old.Right; ++x)
                if (Pixel(x, y) != beneath) ++wrong;
        EXPECT_EQ(wrong, 0) << "after hiding";
        DestroyWindow(h);
        if (host) DestroyWindow(host);
        ProcessPendingMessages();
    }
}

// The framebuffer counts what draws into it, so that a backend presents only when something changed:
// a settled desktop stays unchanged however long it idles, and any drawing (a fill, a move that
// copies pixels) moves the count on.
TEST_F(WindowsTest, TheScreenCountsChangesOnlyWhenSomethingDraws) {
    HWND a = Top(10, 10, 100, 100);
    HWND b = Top(200, 10, 100, 100);
    ProcessPendingMessages();
    // The count is taken after the creation paints; five more pumps with nothing invalid must
    // leave it unchanged.
    const uint64_t settled = SurfaceChangeCount();
    for (int i = 0; i < 5; ++i) {
        ProcessPendingMessages();
        EXPECT_FALSE(GetUpdateRect(a, nullptr, false));
    }
    EXPECT_EQ(SurfaceChangeCount(), settled);
    Fill(a, RGB(255, 0, 0));
    const uint64_t filled = SurfaceChangeCount();
    EXPECT_GT(filled, settled);
    // The move copies b's pixels at once, so the count has moved on before any pump runs.
    SetWindowPos(b, nullptr, 220, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GT(SurfaceChangeCount(), filled);
    ProcessPendingMessages();
    const uint64_t after = SurfaceChangeCount();
    ProcessPendingMessages();
    // Once the repaints from the move are done, a further idle pump changes nothing.
    EXPECT_EQ(SurfaceChangeCount(), after);
}

// Scroll and Clip count only when their Has flag is set; otherwise the scroll covers the whole
// client area and no clip applies.
struct TScrollCase {
    const char* Name;
    int Dx, Dy;
    bool HasScroll;
    TRect Scroll; // client coordinates
    bool HasClip;
    TRect Clip;
    TPoint WindowAt; // screen position of the scrolled window (may reach off screen)
};

// Scrolling moves exactly the visible pixels of the scrolled area that land inside the clip and on visible
// pixels, whatever the overlap between source and destination; everything else stays as it was. The
// reference is a plain copy from a snapshot of the screen taken before the scroll.
TEST_F(WindowsTest, ScrollMovesThePixelsLikeACopyFromASnapshot) {
    // Worked "down" case, window at (20,20), cover at (100,70)-(140,100): (30,40) takes the old
    // value of (30,33); (30,25) keeps its own, since its source (30,18) lies outside the window;
    // (110,104) keeps its own, since its source (110,97) lies under the cover.
    const std::vector<TScrollCase> cases = {
        {"down", 0, 7, false, {}, false, {}, {20, 20}},
        {"up", 0, -9, false, {}, false, {}, {20, 20}},
        {"right", 5, 0, false, {}, false, {}, {20, 20}},
        {"left", -6, 0, false, {}, false, {}, {20, 20}},
        {"down right", 3, 4, false, {}, false, {}, {20, 20}},
        {"up left", -4, -3, false, {}, false, {}, {20, 20}},
        {"right inside a scroll rect", 11, 0, true, {10, 5, 150, 120}, false, {}, {20, 20}},
        {"left with a clip rect", -13, 0, true, {0, 0, 200, 150}, true, {20, 10, 120, 100}, {20, 20}},
        {"down with scroll and clip", 0, 12, true, {30, 0, 170, 140}, true, {0, 20, 160, 130}, {20, 20}},
        {"up with a clip rect", 0, -15, false, {}, true, {5, 5, 190, 90}, {20, 20}},
        {"right across the covering window", 60, 0, false, {}, false, {}, {20, 20}},
        {"left across the covering window", -55, 0, false, {}, false, {}, {20, 20}},
        {"by more than the area", 250, 0, false, {}, false, {}, {20, 20}},
        {"right off the left screen edge", 8, 0, false, {}, false, {}, {-30, 20}},
        {"up off the top screen edge", 2, -6, false, {}, false, {}, {20, -25}},
    };
    constexpr int W = 200, H = 150;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetDesktop();
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "Plain";
        RegisterClass(&wc);
        // "Plain" here uses DefWindowProc and has no frame styles, so the client area is the whole
        // window and client coordinates are offsets from WindowAt.
        HWND w = Top(c.WindowAt.X, c.WindowAt.Y, W, H);
        // an overlapping window in the middle splits bands into spans on both sides
        const TRect cover{c.WindowAt.X + 80, c.WindowAt.Y + 50, c.WindowAt.X + 120, c.WindowAt.Y + 80};
        Top(cover.Left, cover.Top, cover.Width(), cover.Height());
        TDibPtr screen = GetScreenSurface();
        // The surface is written directly, bypassing drawing calls, with a value that differs from
        // pixel to pixel so that a pixel copied from the wrong place shows up; the mask keeps each
        // value within the 24 colour bits.
        for (int y = 0; y < screen->Height(); ++y)
            for (int x = 0; x < screen->Width(); ++x)
                screen->Row(y)[x] = static_cast<uint32_t>(x * 7919 + y * 104729) & 0xFFFFFF;
        std::vector<std::vector<uint32_t>> before(static_cast<size_t>(screen->Height()));
        for (int y = 0; y < screen->Height(); ++y)
            before[static_cast<size_t>(y)].assign(screen->Row(y), screen->Row(y) + screen->Width());

        const TRect scroll = c.HasScroll ? c.Scroll : TRect{0, 0, W, H};
        // Flags of 0 ask for no invalidation or erasing, so areas the scroll uncovers keep their
        // old pixels, as the reference assumes.
        ASSERT_NE(ScrollWindowEx(w, c.Dx, c.Dy, c.HasScroll ? &c.Scroll : nullptr,
                                 c.HasClip ? &c.Clip : nullptr, nullptr, nullptr, 0),
                  ERROR);

        // independent reference in screen coordinates
        const TPoint o = c.WindowAt;
        // Visible means inside both the window and the screen, and not under the cover; for
        // windows reaching off screen this makes off-screen sources count as not visible.
        TRegion vis(IntersectRect(TRect{o.X, o.Y, o.X + W, o.Y + H}, screen->BoundsRect()));
        vis -= TRegion(cover);
        TRect limit = OffsetRect(scroll, o.X, o.Y);
        if (c.HasClip) limit = IntersectRect(limit, OffsetRect(c.Clip, o.X, o.Y));
        int wrong = 0;
        for (int y = 0; y < screen->Height(); ++y)
            for (int x = 0; x < screen->Width(); ++x) {
                const int sx = x - c.Dx, sy = y - c.Dy;
                // A pixel takes its source's old value only if the destination is inside the
                // scroll-and-clip limit and visible, and the source is visible and inside the
                // scroll rectangle; with Dx 250 no source qualifies, so nothing changes.
                const bool moved = limit.Contains(TPoint{x, y}) && vis.Contains(x, y) &&
                                   vis.Contains(sx, sy) &&
                                   OffsetRect(scroll, o.X, o.Y).Contains(TPoint{sx, sy});
                const uint32_t want = moved ? before[static_cast<size_t>(sy)][static_cast<size_t>(sx)]
                                            : before[static_cast<size_t>(y)][static_cast<size_t>(x)];
                // Only the first three wrong pixels are reported, to keep the output short; all of
                // them are counted.
                if (screen->Row(y)[x] != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " moved=" << moved;
            }
        EXPECT_EQ(wrong, 0);
    }
}
