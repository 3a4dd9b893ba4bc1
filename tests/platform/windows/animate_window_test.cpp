#include <gtest/gtest.h>

#include <vector>

#include "platform/core/clock.h"
#include "platform/windows/animate_window.h"
#include "platform/windows/backend.h"

using namespace qel;

namespace {

// A white window animated over a black desktop area painted by a window below it.
class AnimateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDesktop();
        SetWindowAnimation(1);
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
        wc.lpszClassName = "AnimWhite";
        ASSERT_NE(RegisterClass(&wc), 0);
        wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
        wc.lpszClassName = "AnimBlack";
        ASSERT_NE(RegisterClass(&wc), 0);
        Under = CreateWindowEx(0, "AnimBlack", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
        Window = CreateWindowEx(0, "AnimWhite", "", WS_POPUP, 100, 100, 100, 50, nullptr, nullptr, nullptr,
                                nullptr);
        ProcessPendingMessages();
    }
    void TearDown() override {
        SetAnimateWindowFrameHook(nullptr);
        SetWindowAnimation(-1);
        ResetDesktop();
    }
    static uint32_t Pixel(int x, int y) { return GetScreenSurface()->GetPixel(x, y); }
    // Runs the animation with the manual clock moved by `step` after each frame; `atHalf` sees the screen
    // at half time.
    bool Run(DWORD flags, DWORD duration, const std::function<void()>& atHalf = nullptr) {
        SetAnimateWindowFrameHook([&, duration](HWND, DWORD elapsed, DWORD) {
            ++Frames;
            if (elapsed == duration / 2 && atHalf) atHalf();
            Clock->Advance(duration / 4);
        });
        return AnimateWindow(Window, duration, flags);
    }
    TManualClockScope Clock;
    HWND Under = nullptr, Window = nullptr;
    int Frames = 0;
};

TEST_F(AnimateWindowTest, ShowAndHideEffectsAtHalfTime) {
    struct Case {
        const char* name;
        DWORD flags;
        // Screen colours at half time at the window's left and right (x 105 and 195 at y 130), and
        // at the top and bottom (x 140, y 102 and y 147).
        uint32_t left, right, top, bottom;
    };
    const uint32_t W = 0xFFFFFF, B = 0x000000, G = 0x7F7F7F;
    const Case cases[] = {
        {"roll right", AW_HOR_POSITIVE, W, B, W, W}, {"roll left", AW_HOR_NEGATIVE, B, W, B, B},
        {"roll down", AW_VER_POSITIVE, B, B, W, B},  {"slide up", AW_SLIDE | AW_VER_NEGATIVE, W, W, B, W},
        {"centre", AW_CENTER, B, B, B, B},           {"blend", AW_BLEND, G, G, G, G},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(Window, SW_HIDE);
        ProcessPendingMessages();
        std::vector<uint32_t> seen;
        Frames = 0;
        ASSERT_TRUE(Run(c.flags, 400, [&] {
            seen = {Pixel(105, 130), Pixel(195, 130), Pixel(140, 102), Pixel(140, 147)};
        }));
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0] & 0xFFFFFF, c.left);
        EXPECT_EQ(seen[1] & 0xFFFFFF, c.right);
        EXPECT_EQ(seen[2] & 0xFFFFFF, c.top);
        EXPECT_EQ(seen[3] & 0xFFFFFF, c.bottom);
        EXPECT_EQ(Frames, 4); // 0, 100, 200, 300 ms; the frame at 400 ms is the last
        // The end: the window shown in full.
        EXPECT_TRUE(IsWindowVisible(Window));
        EXPECT_EQ(Pixel(101, 101) & 0xFFFFFF, W);
        EXPECT_EQ(Pixel(198, 148) & 0xFFFFFF, W);
        // Hiding runs the other way and leaves what lies below.
        seen.clear();
        ASSERT_TRUE(Run(c.flags | AW_HIDE, 400, [&] {
            seen = {Pixel(105, 130), Pixel(195, 130), Pixel(140, 102), Pixel(140, 147)};
        }));
        ASSERT_EQ(seen.size(), 4u);
        if (c.flags & AW_BLEND) {
            EXPECT_EQ(seen[0] & 0xFFFFFF, G);
        }
        EXPECT_FALSE(IsWindowVisible(Window));
        EXPECT_EQ(Pixel(150, 125) & 0xFFFFFF, B);
    }
}

TEST_F(AnimateWindowTest, BlendOfAShapedWindowStaysInsideItsRegion) {
    SetWindowRgn(Window, CreateRectRgn(0, 0, 50, 50), false);
    uint32_t inside = 0, outside = 1;
    ASSERT_TRUE(Run(AW_BLEND, 200, [&] {
        inside = Pixel(120, 120);
        outside = Pixel(170, 120);
    }));
    EXPECT_EQ(inside & 0xFFFFFF, 0x7F7F7Fu);
    EXPECT_EQ(outside & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(120, 120) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Pixel(170, 120) & 0xFFFFFF, 0u);
}

TEST_F(AnimateWindowTest, RefusedCalls) {
    struct Case {
        const char* name;
        DWORD flags;
        bool show; // window shown before the call
    };
    const Case cases[] = {
        {"roll without direction", 0, false},
        {"slide without direction", AW_SLIDE, false},
        {"showing a shown window", AW_BLEND, true},
        {"hiding a hidden window", AW_BLEND | AW_HIDE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(Window, c.show ? SW_SHOWNA : SW_HIDE);
        EXPECT_FALSE(AnimateWindow(Window, 100, c.flags));
        EXPECT_EQ(IsWindowVisible(Window) != 0, c.show);
    }
    // Switched off: nothing animates, and the caller shows or hides the window itself.
    SetWindowAnimation(0);
    ShowWindow(Window, SW_HIDE);
    EXPECT_FALSE(AnimateWindow(Window, 100, AW_BLEND));
    EXPECT_FALSE(IsWindowVisible(Window));
    // Duration 0 shows at once.
    SetWindowAnimation(1);
    EXPECT_TRUE(AnimateWindow(Window, 0, AW_BLEND));
    EXPECT_TRUE(IsWindowVisible(Window));
    EXPECT_EQ(Frames, 0);
}

} // namespace
