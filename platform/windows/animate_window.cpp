// Window animation: a top-level window rolled, slid, expanded from its centre or blended in or out over a
// duration of the platform clock. The frames are composed from two captures of the screen, the window's
// own pixels and what lies under it, so a shaped window (whose region leaves the background in the
// capture) blends only where it exists.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/core/clock.h"
#include "platform/graphics/gdi.h"
#include "platform/windows/animate_window.h"
#include "platform/windows/backend.h"

namespace qel {

namespace {

std::atomic<int> GAnimationState{-1}; // -1: automatic, 0: off, 1: on
std::mutex GHookLock;
TAnimateWindowFrameHook GFrameHook;

TAnimateWindowFrameHook FrameHook() {
    std::lock_guard g(GHookLock);
    return GFrameHook;
}

// The part of the window image shown at fraction f (0 nothing, 1 all) for a roll, slide or centre effect:
// the destination rectangle inside the window and the source offset into the window's image.
struct TFramePart {
    TRect Dest;
    TPoint Source;
};

TFramePart PartAt(DWORD flags, int w, int h, double f) {
    const int vw = static_cast<int>(w * f + 0.5), vh = static_cast<int>(h * f + 0.5);
    if (flags & AW_CENTER) {
        TRect r{(w - vw) / 2, (h - vh) / 2, (w - vw) / 2 + vw, (h - vh) / 2 + vh};
        return {r, r.TopLeft()};
    }
    const bool slide = flags & AW_SLIDE;
    TRect dest{0, 0, w, h};
    TPoint src{0, 0};
    if (flags & AW_HOR_POSITIVE) {
        dest.Right = vw;
        src.X = slide ? w - vw : 0;
    } else if (flags & AW_HOR_NEGATIVE) {
        dest.Left = w - vw;
        src.X = slide ? 0 : w - vw;
    }
    if (flags & AW_VER_POSITIVE) {
        dest.Bottom = vh;
        src.Y = slide ? h - vh : 0;
    } else if (flags & AW_VER_NEGATIVE) {
        dest.Top = h - vh;
        src.Y = slide ? 0 : h - vh;
    }
    return {dest, src};
}

// Writes the frame at fraction f into `frame` (background with the visible part of the window).
void ComposeFrame(TDib& frame, const TDib& background, const TDib& window, DWORD flags, double f) {
    const int w = frame.Width(), h = frame.Height();
    if (flags & AW_BLEND) {
        const int a = std::clamp(static_cast<int>(f * 256 + 0.5), 0, 256);
        for (int y = 0; y < h; ++y) {
            const uint32_t* b = background.Row(y);
            const uint32_t* s = window.Row(y);
            uint32_t* d = frame.Row(y);
            for (int x = 0; x < w; ++x) {
                uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int bc = (b[x] >> shift) & 0xFF, sc = (s[x] >> shift) & 0xFF;
                    out |= static_cast<uint32_t>((bc * (256 - a) + sc * a) >> 8) << shift;
                }
                d[x] = out;
            }
        }
        return;
    }
    for (int y = 0; y < h; ++y) std::copy_n(background.Row(y), w, frame.Row(y));
    const TFramePart part = PartAt(flags, w, h, f);
    for (int y = part.Dest.Top; y < part.Dest.Bottom; ++y) {
        const int sy = part.Source.Y + (y - part.Dest.Top);
        if (sy < 0 || sy >= h) continue;
        const uint32_t* s = window.Row(sy);
        uint32_t* d = frame.Row(y);
        for (int x = part.Dest.Left; x < part.Dest.Right; ++x) {
            const int sx = part.Source.X + (x - part.Dest.Left);
            if (sx >= 0 && sx < w) d[x] = s[sx];
        }
    }
}

void PutOnScreen(const TDibPtr& frame, const TRect& rect) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateSurfaceDC(frame, {0, 0}, nullptr);
    BitBlt(screen, rect.Left, rect.Top, rect.Width(), rect.Height(), mem, 0, 0, SRCCOPY);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

// The window as it prints itself (frame, client and children) over `background`; outside the window's
// region the background stays. A window that is shown but not painted yet (its children may not even have
// windows of their own yet) still gives its full picture this way.
TDibPtr PrintedImage(HWND hwnd, const TRect& rect, const TDib& background) {
    auto image = std::make_shared<TDib>(rect.Width(), rect.Height());
    for (int y = 0; y < rect.Height(); ++y) std::copy_n(background.Row(y), rect.Width(), image->Row(y));
    TRect wr;
    GetWindowRect(hwnd, &wr);
    const TPoint offset{wr.Left - rect.Left, wr.Top - rect.Top};
    HDC mem = CreateSurfaceDC(image, {0, 0}, nullptr);
    OffsetViewportOrgEx(mem, offset.X, offset.Y, nullptr);
    SendMessage(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(mem),
                PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    DeleteDC(mem);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(hwnd, rgn) != ERROR) {
        for (int y = 0; y < rect.Height(); ++y) {
            uint32_t* row = image->Row(y);
            const uint32_t* back = background.Row(y);
            for (int x = 0; x < rect.Width(); ++x)
                if (!PtInRegion(rgn, x - offset.X, y - offset.Y)) row[x] = back[x];
        }
    }
    DeleteObject(rgn);
    return image;
}

// Paints every window that waits for it, so the screen shows the current state at once.
void PaintPending() {
    RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

} // namespace

bool WindowAnimationAvailable() {
    const int state = GAnimationState.load();
    if (state >= 0) return state == 1;
    // Automatic: on where a person watches; off on the headless desktop, whose clock a test may hold.
    return GetBackend() && GetBackend()->Name() != "headless";
}

void SetWindowAnimation(int state) {
    GAnimationState = state < 0 ? -1 : state ? 1 : 0;
}

TAnimateWindowFrameHook SetAnimateWindowFrameHook(TAnimateWindowFrameHook hook) {
    std::lock_guard g(GHookLock);
    TAnimateWindowFrameHook old = std::move(GFrameHook);
    GFrameHook = std::move(hook);
    return old;
}

bool AnimateWindow(HWND hwnd, DWORD duration, DWORD flags) {
    if (!WindowAnimationAvailable() || !IsWindow(hwnd) || (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD))
        return false;
    const bool hiding = flags & AW_HIDE;
    const bool visible = IsWindowVisible(hwnd);
    // Showing a shown window or hiding a hidden one is refused, as is a roll or slide without direction.
    if (hiding != visible) return false;
    const DWORD directions = AW_HOR_POSITIVE | AW_HOR_NEGATIVE | AW_VER_POSITIVE | AW_VER_NEGATIVE;
    if (!(flags & (AW_BLEND | AW_CENTER)) && !(flags & directions)) return false;
    TRect rect;
    GetWindowRect(hwnd, &rect);
    rect = IntersectRect(rect, TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    if (rect.IsEmpty()) {
        ShowWindow(hwnd, hiding ? SW_HIDE : SW_SHOWNA);
        return true;
    }
    TDibPtr background, image;
    if (hiding) {
        PaintPending();
        image = CaptureScreen(&rect);
        ShowWindow(hwnd, SW_HIDE);
        PaintPending();
        background = CaptureScreen(&rect);
    } else {
        PaintPending();
        background = CaptureScreen(&rect);
        ShowWindow(hwnd, SW_SHOWNA);
        image = PrintedImage(hwnd, rect, *background);
        PaintPending();
    }
    auto frame = std::make_shared<TDib>(rect.Width(), rect.Height());
    const uint64_t start = Clock().Milliseconds();
    const TAnimateWindowFrameHook hook = FrameHook();
    while (true) {
        const uint64_t elapsed = Clock().Milliseconds() - start;
        const double progress = duration ? std::min(1.0, static_cast<double>(elapsed) / duration) : 1.0;
        const double f = hiding ? 1.0 - progress : progress;
        ComposeFrame(*frame, *background, *image, flags, f);
        PutOnScreen(frame, rect);
        if (progress >= 1.0) break;
        if (hook)
            hook(hwnd, static_cast<DWORD>(elapsed), duration);
        else
            Sleep(std::min<uint64_t>(10, duration - elapsed));
    }
    return true;
}

} // namespace qel
