// Utility windows, standard cursors, monitors, pop-up menu hand-off and non-client scroll bars.
#include <unordered_map>

#include "platform/controls/forms.h"

namespace qel {

// ---- utility windows ----------------------------------------------------------------------------------

namespace {
// Registry of every utility window handle and the method that handles its messages. Being a
// function-local static, it exists before the first window is allocated. AllocateHWnd adds entries
// and DeallocateHWnd removes them.
std::unordered_map<HWND, TWindowProc>& UtilityWindows() {
    static std::unordered_map<HWND, TWindowProc> map;
    return map;
}

// The window procedure shared by the utility window class. A handle with no map entry goes to
// DefWindowProc. That covers messages sent during CreateWindowEx, before AllocateHWnd records the
// handle, and those after DeallocateHWnd has erased it. Any other message is wrapped in a TMessage
// whose Result starts at 0, and the stored method sets the result.
LRESULT UtilityWndProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
    auto& map = UtilityWindows();
    auto it = map.find(wnd);
    if (it == map.end()) return DefWindowProc(wnd, msg, w, l);
    // Copied out of the map before the call, so a handler that allocates or deallocates utility
    // windows cannot invalidate the method being run.
    TWindowProc proc = it->second;
    TMessage m{msg, w, l, 0};
    // Exceptions are not let back into the system's message dispatch. They go to the application's
    // handler when there is one and are otherwise dropped, and the result is whatever the method
    // had set.
    try {
        proc(m);
    } catch (...) {
        if (Application) Application->HandleException(nullptr);
    }
    return m.Result;
}
} // namespace

// The class is registered once per process, on first use. Every utility window is a zero-sized,
// unshown popup tool window whose only job is to receive messages for the given method.
HWND AllocateHWnd(TWindowProc method) {
    WNDCLASS existing{};
    if (!GetClassInfo(nullptr, "QELUtilWindow", &existing)) {
        WNDCLASS wc{};
        wc.lpfnWndProc = &UtilityWndProc;
        wc.lpszClassName = "QELUtilWindow";
        RegisterClass(&wc);
    }
    HWND wnd = CreateWindowEx(WS_EX_TOOLWINDOW, "QELUtilWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
    // The method is recorded only after creation succeeds. Messages sent while the window is being
    // created therefore reach DefWindowProc, and a failed creation returns nullptr with nothing
    // recorded.
    if (wnd) UtilityWindows()[wnd] = method;
    return wnd;
}

// The entry is erased before the window is destroyed, so messages sent during DestroyWindow no
// longer reach the method. IsWindow keeps a stale or already destroyed handle from being passed to
// DestroyWindow.
void DeallocateHWnd(HWND wnd) {
    UtilityWindows().erase(wnd);
    if (IsWindow(wnd)) DestroyWindow(wnd);
}

// ---- cursors ---------------------------------------------------------------------------------------------

HCURSOR LoadStandardCursor(TCursor cursor) {
    // Any cursor the switch does not list gets the standard arrow, and crNone loads no cursor at
    // all. The split cursors share the sizing arrow of the same direction, crSQLWait shares the
    // hourglass, and crNoDrop shares crNo.
    const char* id = IDC_ARROW;
    switch (cursor) {
    case crNone: return nullptr;
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS:
    case crVSplit: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE:
    case crHSplit: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass:
    case crSQLWait: id = IDC_WAIT; break;
    case crNo:
    case crNoDrop: id = IDC_NO; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crHelp: id = IDC_HELP; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    default: break;
    }
    return LoadCursor(nullptr, id);
}

// ---- monitors ------------------------------------------------------------------------------------------

void TScreen::EnumMonitorsInto(std::vector<TMonitor>& list) const {
    // The callable takes a monitor handle and its rectangle and returns true to keep enumerating.
    // MonitorNum is the index the entry will have in the list, counted from whatever the list
    // already holds.
    EnumDisplayMonitors([&](HMONITOR h, const TRect&) {
        MONITORINFO mi;
        if (GetMonitorInfo(h, &mi)) {
            TMonitor m;
            m.MonitorNum = static_cast<int>(list.size());
            m.BoundsRect = mi.rcMonitor;
            m.WorkareaRect = mi.rcWork;
            m.Primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
            list.push_back(m);
        }
        return true;
    });
    // When enumeration yields nothing, one primary monitor covering the screen size and work area
    // is added, so callers always get at least one entry.
    if (list.empty()) {
        TMonitor m;
        m.BoundsRect = {0, 0, Width(), Height()};
        m.WorkareaRect = WorkAreaRect();
        m.Primary = true;
        list.push_back(m);
    }
}

// ---- non-client scroll bars
// ---------------------------------------------------------------------------------

void TWinControl::SetScrollBarInfo(int bar, const TScrollBarInfo& info) {
    // Any bar other than SB_HORZ updates the vertical bar's state.
    TScrollBarInfo& cur = bar == SB_HORZ ? FScrollH : FScrollV;
    // A visibility change alters the size of the non-client frame, so it needs SWP_FRAMECHANGED,
    // which makes the system recalculate the frame through WM_NCCALCSIZE (below) and repaint it.
    // Changes to values alone only repaint the bars. The new info is stored even without a handle,
    // so it takes effect when the handle is created.
    bool frame = cur.Visible != info.Visible;
    bool changed = frame || cur.Max != info.Max || cur.Page != info.Page || cur.Pos != info.Pos;
    cur = info;
    if (!FHandle || !changed) return;
    if (frame)
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    else
        PaintScrollBars();
}

// Returns the bar's rectangle in window coordinates, the ones a window DC uses, or an empty
// rectangle when there is no handle or the bar is hidden. Example: window at (100,100), client
// origin on screen at (102,102), client 200x150, SM_CXVSCROLL 17. Then cx = cy = 2, and the
// vertical bar is {202,2,219,152}, just right of the client area that WM_NCCALCSIZE narrowed.
TRect TWinControl::ScrollBarRect(int bar) const {
    if (!FHandle) return {};
    TRect wr;
    ::qel::GetWindowRect(FHandle, &wr);
    TPoint origin{0, 0};
    ::qel::ClientToScreen(FHandle, &origin);
    TRect client;
    ::qel::GetClientRect(FHandle, &client);
    int cx = origin.X - wr.Left, cy = origin.Y - wr.Top; // client origin in window coordinates
    int sv = GetSystemMetrics(SM_CXVSCROLL), sh = GetSystemMetrics(SM_CYHSCROLL);
    if (bar == SB_VERT && FScrollV.Visible)
        return {cx + client.Right, cy, cx + client.Right + sv, cy + client.Bottom};
    if (bar == SB_HORZ && FScrollH.Visible)
        return {cx, cy + client.Bottom, cx + client.Right, cy + client.Bottom + sh};
    return {};
}

namespace {
// Arrow buttons at both ends, a thumb sized by the page, a checkered track between.
struct TBarParts {
    // Up is the left arrow and Down the right arrow on a horizontal bar.
    TRect Up, Down, Track, Thumb;
};
// Arrow buttons are square, one bar thickness long, unless the bar is shorter than two
// thicknesses, in which case each takes half. Example for a vertical bar 17 wide and 200 tall,
// with Max 99, Page 10 and Pos 45. Arrows are 17, track 166, range 100, thumb 166*10/100 = 16,
// room 90, and at = (166-16)*45/90 = 75 pixels below the track top.
TBarParts BarParts(const TRect& r, bool vertical, const TScrollBarInfo& info) {
    TBarParts p;
    int len = vertical ? r.Height() : r.Width();
    int thick = vertical ? r.Width() : r.Height();
    int arrow = std::min(thick, len / 2);
    if (vertical) {
        p.Up = {r.Left, r.Top, r.Right, r.Top + arrow};
        p.Down = {r.Left, r.Bottom - arrow, r.Right, r.Bottom};
        p.Track = {r.Left, r.Top + arrow, r.Right, r.Bottom - arrow};
    } else {
        p.Up = {r.Left, r.Top, r.Left + arrow, r.Bottom};
        p.Down = {r.Right - arrow, r.Top, r.Right, r.Bottom};
        p.Track = {r.Left + arrow, r.Top, r.Right - arrow, r.Bottom};
    }
    int trackLen = vertical ? p.Track.Height() : p.Track.Width();
    // Kept at least 1 so a negative Max cannot make the thumb calculation divide by zero.
    int range = std::max(info.Max + 1, 1);
    // With no page size, or a very small proportional size, the thumb is 8 pixels, but it is never
    // longer than the track.
    int thumb = info.Page > 0 ? std::max(trackLen * info.Page / range, 8) : 8;
    thumb = std::min(thumb, trackLen);
    // Kept at least 1 for the case Page >= range, where the thumb cannot move. Pos is clamped into
    // 0..room, so out-of-range positions pin the thumb at an end.
    int room = std::max(range - info.Page, 1);
    int at = (trackLen - thumb) * std::clamp(info.Pos, 0, room) / room;
    if (vertical)
        p.Thumb = {r.Left, p.Track.Top + at, r.Right, p.Track.Top + at + thumb};
    else
        p.Thumb = {p.Track.Left + at, r.Top, p.Track.Left + at + thumb, r.Bottom};
    return p;
}
} // namespace

// Gives the same track and thumb rectangles that painting uses, in window coordinates. Returns
// false when there is no handle or the bar is hidden.
bool TWinControl::ScrollBarThumb(int bar, TRect& track, TRect& thumb) const {
    const TScrollBarInfo& info = bar == SB_HORZ ? FScrollH : FScrollV;
    if (!FHandle || !info.Visible) return false;
    TBarParts p = BarParts(ScrollBarRect(bar), bar == SB_VERT, info);
    track = p.Track;
    thumb = p.Thumb;
    return true;
}

// Draws straight into the window DC over the non-client area. WM_NCPAINT calls it, and so does
// SetScrollBarInfo when only the values changed.
void TWinControl::PaintScrollBars() {
    if (!FHandle || (!FScrollH.Visible && !FScrollV.Visible)) return;
    HDC dc = GetWindowDC(FHandle);
    if (!dc) return;
    for (int bar : {SB_HORZ, SB_VERT}) {
        const TScrollBarInfo& info = bar == SB_HORZ ? FScrollH : FScrollV;
        if (!info.Visible) continue;
        TRect r = ScrollBarRect(bar);
        bool vertical = bar == SB_VERT;
        TBarParts p = BarParts(r, vertical, info);
        TRect up = p.Up, down = p.Down, thumb = p.Thumb;
        // Nothing to scroll: grey arrows and no thumb.
        const bool inactive = info.Page > info.Max;
        const UINT state = inactive ? static_cast<UINT>(DFCS_INACTIVE) : 0u;
        DrawFrameControl(dc, &up, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | state);
        DrawFrameControl(dc, &down, DFC_SCROLL, (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | state);
        COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // Pixels alternate by the parity of x+y to form the checkered track. The thumb is drawn
        // afterwards, over part of it.
        for (int y = p.Track.Top; y < p.Track.Bottom; ++y)
            for (int x = p.Track.Left; x < p.Track.Right; ++x)
                SetPixelV(dc, x, y, ((x + y) & 1) ? face : light);
        if (!inactive) DrawFrameControl(dc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
    // Where both bars show, the square right of the horizontal bar and below the vertical one
    // belongs to neither and is filled with the button face colour.
    if (FScrollH.Visible && FScrollV.Visible) {
        TRect v = ScrollBarRect(SB_VERT), h = ScrollBarRect(SB_HORZ);
        TRect corner{v.Left, h.Top, v.Right, h.Bottom};
        FillSolidRect(dc, corner, GetSysColor(COLOR_BTNFACE));
    }
    ReleaseDC(FHandle, dc);
}

// Returns true when the message was handled here. Each branch other than the click branch runs the
// default handling first and then adjusts its result.
bool TWinControl::HandleScrollBarMessage(TMessage& m) {
    switch (m.Msg) {
    case WM_NCCALCSIZE: {
        DefaultHandler(m);
        if (!FScrollH.Visible && !FScrollV.Visible) return true;
        // With WParam set, LParam points at NCCALCSIZE_PARAMS, whose first rectangle is the
        // proposed client area. Otherwise LParam is that rectangle itself.
        TRect* r = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                            : reinterpret_cast<TRect*>(m.LParam);
        if (!r) return true;
        // std::max keeps the rectangle from turning inside out when the window is narrower than
        // the bar.
        if (FScrollV.Visible) r->Right = std::max(r->Left, r->Right - GetSystemMetrics(SM_CXVSCROLL));
        if (FScrollH.Visible) r->Bottom = std::max(r->Top, r->Bottom - GetSystemMetrics(SM_CYHSCROLL));
        return true;
    }
    case WM_NCPAINT:
        DefaultHandler(m);
        PaintScrollBars();
        return true;
    case WM_NCHITTEST: {
        DefaultHandler(m);
        // Hit-test points arrive in screen coordinates and are shifted to window coordinates to
        // match ScrollBarRect. Answering HTVSCROLL or HTHSCROLL makes the click arrive as
        // WM_NCLBUTTONDOWN with that code. Elsewhere the default result stays.
        TPoint p{LParamX(m.LParam), LParamY(m.LParam)};
        TRect wr;
        ::qel::GetWindowRect(FHandle, &wr);
        TPoint local{p.X - wr.Left, p.Y - wr.Top};
        if (FScrollV.Visible && ScrollBarRect(SB_VERT).Contains(local))
            m.Result = HTVSCROLL;
        else if (FScrollH.Visible && ScrollBarRect(SB_HORZ).Contains(local))
            m.Result = HTHSCROLL;
        return true;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        // Clicks elsewhere in the non-client area are left to normal processing.
        if (m.WParam != static_cast<WPARAM>(HTVSCROLL) && m.WParam != static_cast<WPARAM>(HTHSCROLL))
            return false;
        bool vertical = m.WParam == static_cast<WPARAM>(HTVSCROLL);
        int bar = vertical ? SB_VERT : SB_HORZ;
        TPoint p{LParamX(m.LParam), LParamY(m.LParam)};
        TRect wr;
        ::qel::GetWindowRect(FHandle, &wr);
        TPoint local{p.X - wr.Left, p.Y - wr.Top};
        // Rebuilt with the same layout as painting, so the hit areas match what is drawn.
        TBarParts parts = BarParts(ScrollBarRect(bar), vertical, GetScrollBarInfo(bar));
        // Arrows scroll one line, and the track before or after the thumb scrolls one page. A
        // click on the thumb sends nothing. A double click counts as one more click.
        int code = -1;
        if (parts.Up.Contains(local))
            code = SB_LINEUP;
        else if (parts.Down.Contains(local))
            code = SB_LINEDOWN;
        else if (parts.Thumb.Contains(local))
            code = -1;
        else if (vertical ? local.Y < parts.Thumb.Top : local.X < parts.Thumb.Left)
            code = SB_PAGEUP;
        else
            code = SB_PAGEDOWN;
        if (code >= 0) {
            UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
            // Sent to the control itself, each command followed by SB_ENDSCROLL, as for one
            // completed scroll action.
            Perform(msg, static_cast<WPARAM>(code), 0);
            Perform(msg, SB_ENDSCROLL, 0);
        }
        // Marked handled so the default handler does not process the click as well.
        m.Result = 0;
        return true;
    }
    default: return false;
    }
}

} // namespace qel
