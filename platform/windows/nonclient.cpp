// The platform's own window frames: sizes, hit testing, painting (classic look), caption buttons
// and the default move/size loop.
#include <algorithm>

#include "platform/graphics/font.h"
#include "platform/windows/caption.h"
#include "platform/windows/desktop.h"

namespace qel {
namespace desktop {

// Sums the frame thickness per side into fx and fy and the caption height into caption, after
// zeroing all three. Only one of thick frame, dialog frame or thin border counts, in that order of
// priority. Client and static edges add on top of it. For example, a thick-framed window with a
// client edge gets SM_CXFRAME + SM_CXEDGE horizontally.
void FrameMetrics(DWORD style, DWORD exStyle, int& fx, int& fy, int& caption) {
    fx = fy = 0;
    caption = 0;
    if (style & WS_THICKFRAME) {
        fx += GetSystemMetrics(SM_CXFRAME);
        fy += GetSystemMetrics(SM_CYFRAME);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        fx += GetSystemMetrics(SM_CXDLGFRAME);
        fy += GetSystemMetrics(SM_CYDLGFRAME);
    } else if (style & WS_BORDER) {
        fx += GetSystemMetrics(SM_CXBORDER);
        fy += GetSystemMetrics(SM_CYBORDER);
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        fx += GetSystemMetrics(SM_CXEDGE);
        fy += GetSystemMetrics(SM_CYEDGE);
    }
    if (exStyle & WS_EX_STATICEDGE) {
        fx += 1;
        fy += 1;
    }
    // WS_CAPTION is WS_BORDER | WS_DLGFRAME, so the whole mask must match. A window with only one
    // of the two bits gets caption 0. Tool windows use the small caption height.
    if ((style & WS_CAPTION) == WS_CAPTION)
        caption =
            (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
}

// Turns the proposed window rectangle in rgrc[0] into the client rectangle. It takes the frame off
// each side and the caption off the top, then makes room for scroll bars on the right and bottom.
// The other rgrc entries are left as they are, and null params does nothing.
LRESULT DefNcCalcSize(TWindow* w, NCCALCSIZE_PARAMS* p) {
    if (!p) return 0;
    int fx, fy, cap;
    FrameMetrics(w->Style, w->ExStyle, fx, fy, cap);
    TRect& r = p->rgrc[0];
    r = {r.Left + fx, r.Top + fy + cap, r.Right - fx, r.Bottom - fy};
    if (w->Style & WS_VSCROLL) r.Right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w->Style & WS_HSCROLL) r.Bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its own frame gets an empty client instead of an inverted one. For
    // example, Left 10 with Right 4 becomes Right 10.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return 0;
}

namespace {

// Caption parts in window coordinates, with the origin at the window's top-left corner. Parts the
// window lacks stay default-constructed, and painting skips them through IsEmpty.
struct TCaptionLayout {
    TRect Caption; // window coordinates
    TRect Icon, Close, Max, Min;
};

// The edge styles are masked out because the caption sits directly inside the outer frame; the
// client edge is painted lower, around the client area. Buttons are placed right to left, starting
// 2 px inside the caption: close, then a 2 px gap, then max and min side by side. Example with cap
// 18: bh 14 and bw 16. With Caption.Right 300, Close spans 282..298, Max 264..280 and Min
// 248..264. Without WS_SYSMENU there are no buttons and no icon.
TCaptionLayout Layout(const TWindow* w) {
    TCaptionLayout l;
    int fx, fy, cap;
    FrameMetrics(w->Style, w->ExStyle & ~WS_EX_CLIENTEDGE & ~WS_EX_STATICEDGE, fx, fy, cap);
    int W = w->Rect.Width();
    l.Caption = {fx, fy, W - fx, fy + cap};
    if (!cap) return l;
    bool tool = w->ExStyle & WS_EX_TOOLWINDOW;
    int bh = cap - 4, bw = tool ? bh : bh + 2;
    int x = l.Caption.Right - 2;
    if (w->Style & WS_SYSMENU) {
        l.Close = {x - bw, fy + 2, x, fy + 2 + bh};
        x -= bw + 2;
        // Either box style places both Max and Min.
        if (!tool && (w->Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
            l.Max = {x - bw, fy + 2, x, fy + 2 + bh};
            x -= bw;
            l.Min = {x - bw, fy + 2, x, fy + 2 + bh};
        }
        // Tool windows and dialog-framed windows carry no icon: their caption text starts at the left.
        if (!tool && !(w->ExStyle & WS_EX_DLGMODALFRAME))
            l.Icon = {fx + 2, fy + 1, fx + 2 + cap - 2, fy + cap - 1};
    }
    return l;
}

} // namespace

// Fills cr with a horizontal gradient from the caption colour to its gradient partner; when
// gradient is false both ends use c1, which gives a flat fill. It then draws the text in the
// default GUI font on a transparent background, centred vertically and cut off with an ellipsis.
// textIndent is measured from cr.Left, while textRight is an absolute coordinate. The DC's
// background mode, text colour and font are put back afterwards.
void PaintCaptionBar(HDC dc, const TRect& cr, int textIndent, int textRight, const std::string& text,
                     bool active, bool gradient, bool small) {
    COLORREF c1 = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    COLORREF c2 =
        gradient ? GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION) : c1;
    TRIVERTEX v[2];
    // TRIVERTEX channels are 16-bit, so each 8-bit value is shifted into the high byte; for
    // example, 0xFF becomes 0xFF00.
    v[0] = {cr.Left,
            cr.Top,
            static_cast<COLOR16>(GetRValue(c1) << 8),
            static_cast<COLOR16>(GetGValue(c1) << 8),
            static_cast<COLOR16>(GetBValue(c1) << 8),
            0};
    v[1] = {cr.Right,
            cr.Bottom,
            static_cast<COLOR16>(GetRValue(c2) << 8),
            static_cast<COLOR16>(GetGValue(c2) << 8),
            static_cast<COLOR16>(GetBValue(c2) << 8),
            0};
    // One rectangle, from vertex 0 (top-left) to vertex 1 (bottom-right).
    GRADIENT_RECT gr{0, 1};
    GradientFill(dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H);
    // Empty text leaves the DC's text state untouched.
    if (text.empty()) return;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TRect tr = cr;
    tr.Left = cr.Left + textIndent;
    tr.Right = textRight;
    (void)small;
    DrawText(dc, text, &tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
}

// The tests run in a fixed order. A point outside the window or its shape region gives HTNOWHERE,
// and a point in the client gives HTCLIENT. A minimised window is caption everywhere else. A
// resizable window that is not maximised has sizing borders. After that come the caption buttons,
// then the scroll bar areas, and everything left over is HTBORDER.
LRESULT DefNcHitTest(TWindow* w, TPoint screen) {
    TRect wr = WindowScreenRect(w);
    if (!wr.Contains(screen)) return HTNOWHERE;
    // p is window-relative, the same space as Client and Layout.
    TPoint p = screen - wr.TopLeft();
    if (w->HasRgn && !w->Rgn.Contains(p)) return HTNOWHERE;
    if (w->Client.Contains(p)) return HTCLIENT;
    if (w->ShowState == SW_SHOWMINIMIZED) return HTCAPTION;
    int W = wr.Width(), H = wr.Height();
    if ((w->Style & WS_THICKFRAME) && w->ShowState != SW_SHOWMAXIMIZED) {
        int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
        // A point on a border counts as a corner when it lies within caption height plus frame of
        // the window's end. Example with fx and fy 4 and caption 18: corner is 22, so the point
        // (1, 15) is on the left border and near the top, giving HTTOPLEFT.
        int corner = GetSystemMetrics(SM_CYCAPTION) + fy;
        bool left = p.X < fx, right = p.X >= W - fx, top = p.Y < fy, bottom = p.Y >= H - fy;
        if (left || right || top || bottom) {
            bool nearTop = p.Y < corner, nearBottom = p.Y >= H - corner;
            bool nearLeft = p.X < corner, nearRight = p.X >= W - corner;
            if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
            if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
            if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
            if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
            if (left) return HTLEFT;
            if (right) return HTRIGHT;
            if (top) return HTTOP;
            return HTBOTTOM;
        }
    }
    TCaptionLayout l = Layout(w);
    if (l.Caption.Contains(p)) {
        if (l.Close.Contains(p)) return HTCLOSE;
        if (l.Max.Contains(p)) return HTMAXBUTTON;
        if (l.Min.Contains(p)) return HTMINBUTTON;
        if (l.Icon.Contains(p)) return HTSYSMENU;
        return HTCAPTION;
    }
    // The scroll bar areas lie just right of and just below the client rectangle, where
    // DefNcCalcSize took room for them.
    if (w->Style & WS_VSCROLL) {
        TRect vs{w->Client.Right, w->Client.Top, w->Client.Right + GetSystemMetrics(SM_CXVSCROLL),
                 w->Client.Bottom};
        if (vs.Contains(p)) return HTVSCROLL;
    }
    if (w->Style & WS_HSCROLL) {
        TRect hs{w->Client.Left, w->Client.Bottom, w->Client.Right,
                 w->Client.Bottom + GetSystemMetrics(SM_CYHSCROLL)};
        if (hs.Contains(p)) return HTHSCROLL;
    }
    return HTBORDER;
}

// Paints in window coordinates with the client rectangle clipped out. It skips unknown windows and
// hidden ones, unless printing is redirected. It also skips windows whose client fills the whole
// window, since they have no nonclient area.
void DefNcPaint(HWND hwnd) {
    TWindow* w = Find(hwnd);
    if (!w || (!VisibleChain(w) && !PrintRedirected(hwnd))) return;
    if (w->Client == TRect{0, 0, w->Rect.Width(), w->Rect.Height()}) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    TRect r{0, 0, w->Rect.Width(), w->Rect.Height()};
    ExcludeClipRect(dc, w->Client.Left, w->Client.Top, w->Client.Right, w->Client.Bottom);
    DWORD s = w->Style, ex = w->ExStyle;
    if (s & WS_THICKFRAME || s & WS_DLGFRAME || ex & WS_EX_DLGMODALFRAME) {
        // BF_ADJUST shrinks r past the 2-pixel raised edge. The loop then adds button-face rings
        // until fx is reached, so fx 4 gives two rings. FrameMetrics gets exStyle 0 here, so the
        // edge styles do not widen the frame.
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        int fx, fy, cap;
        FrameMetrics(s, 0, fx, fy, cap);
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        for (int i = 2; i < fx; ++i) {
            FrameRect(dc, &r, face);
            r = InflateRect(r, -1, -1);
        }
    } else if (s & WS_BORDER) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        r = InflateRect(r, -1, -1);
    }
    TCaptionLayout l = Layout(w);
    if (!l.Caption.IsEmpty()) {
        // The active look needs both the window's nonclient activation and the application being
        // in the foreground.
        bool active = w->NcActive && IsApplicationForeground();
        TRect cr = l.Caption;
        // The caption's bottom row is filled with button face as a separator, and the bar is
        // painted one pixel shorter.
        cr.Bottom -= 1;
        TRect line{l.Caption.Left, l.Caption.Bottom - 1, l.Caption.Right, l.Caption.Bottom};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
        // The text runs from after the icon to before the first caption button.
        int right = !l.Min.IsEmpty() ? l.Min.Left : !l.Close.IsEmpty() ? l.Close.Left : cr.Right;
        // The indent is relative to cr.Left. For example, Icon.Right 22 with cr.Left 4 gives 22 +
        // 3 - 4 = 21, so the text starts at x 25.
        PaintCaptionBar(dc, cr, (l.Icon.IsEmpty() ? cr.Left : l.Icon.Right) + 3 - cr.Left, right - 2, w->Text,
                        active, true, false);
        if (!l.Icon.IsEmpty()) {
            TRect ir = InflateRect(l.Icon, -2, -2);
            DrawEdge(dc, &ir, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        }
        // A button is drawn pushed when Pressed holds its hit code, which TrackCaptionButton sets
        // while tracking.
        auto button = [&](TRect b, UINT kind, int hit) {
            if (b.IsEmpty()) return;
            DrawFrameControl(dc, &b, DFC_CAPTION,
                             kind | (w->Pressed == hit ? static_cast<UINT>(DFCS_PUSHED) : 0u));
        };
        button(l.Close, DFCS_CAPTIONCLOSE, HTCLOSE);
        // The max button shows the restore glyph while maximised, and the min button shows it
        // while minimised.
        button(l.Max, w->ShowState == SW_SHOWMAXIMIZED ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX, HTMAXBUTTON);
        button(l.Min, w->ShowState == SW_SHOWMINIMIZED ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN, HTMINBUTTON);
    }
    if (ex & WS_EX_CLIENTEDGE) {
        // The sunken edge takes the 2-pixel ring just outside the client rectangle.
        TRect ce = InflateRect(w->Client, 2, 2);
        DrawEdge(dc, &ce, EDGE_SUNKEN, BF_RECT);
    }
    if (s & (WS_VSCROLL | WS_HSCROLL)) {
        // scroll bars themselves belong to the controls; the areas are filled
        HBRUSH sb = GetSysColorBrush(COLOR_SCROLLBAR);
        if (s & WS_VSCROLL) {
            TRect vs{w->Client.Right, w->Client.Top, w->Client.Right + GetSystemMetrics(SM_CXVSCROLL),
                     w->Client.Bottom};
            FillRect(dc, &vs, sb);
        }
        if (s & WS_HSCROLL) {
            // The horizontal area stretches under the vertical bar so the corner box is filled as
            // well.
            TRect hs{w->Client.Left, w->Client.Bottom,
                     w->Client.Right + ((s & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0),
                     w->Client.Bottom + GetSystemMetrics(SM_CYHSCROLL)};
            FillRect(dc, &hs, sb);
        }
    }
    ReleaseDC(hwnd, dc);
}

// True when a mouse-tracking loop waits for a left-button release that cannot come any more: nothing is
// queued and the button is already up (its release went to someone else, e.g. a hook swallowed it).
static bool LeftReleaseLost() {
    MSG peek;
    // Any queued message may be the release still on its way, so only an empty queue allows the
    // verdict.
    if (PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) return false;
    return !(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
}

// Runs a modal loop for a pressed caption button. It captures the mouse, draws the button pushed
// and tracks whether the pointer stays on the same hit code, repainting only when that changes. A
// release inside sends the matching WM_SYSCOMMAND. Escape, a lost release, a quit or the window
// losing capture end the loop. Other messages are dispatched so the application keeps running.
void TrackCaptionButton(HWND hwnd, int hit) {
    TWindow* w = Find(hwnd);
    if (!w) return;
    SetCapture(hwnd);
    w->Pressed = hit;
    DefNcPaint(hwnd);
    bool inside = true;
    MSG m;
    for (;;) {
        if (LeftReleaseLost()) {
            // No release to judge by: the button's command does not run.
            inside = false;
            break;
        }
        if (GetMessage(&m, nullptr, 0, 0) <= 0) {
            // GetMessage consumed WM_QUIT, so it is posted again for the outer loop to see.
            if (m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (GetCapture() != hwnd || !IsWindow(hwnd)) break;
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            TPoint p = LParamToPoint(m.lParam);
            // Mouse coordinates are relative to m.hwnd's client area, and DefNcHitTest needs
            // screen coordinates.
            ClientToScreen(m.hwnd, &p);
            // Dispatched messages may have destroyed the window, so its record is looked up again.
            w = Find(hwnd);
            bool now = w && DefNcHitTest(w, p) == hit;
            if (now != inside) {
                inside = now;
                w->Pressed = inside ? hit : 0;
                DefNcPaint(hwnd);
            }
            if (m.message == WM_LBUTTONUP) break;
            continue;
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            inside = false;
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // The pressed look is cleared and repainted before the command is sent.
    if ((w = Find(hwnd))) {
        w->Pressed = 0;
        DefNcPaint(hwnd);
    }
    if (GetCapture() == hwnd) ReleaseCapture();
    if (inside && IsWindow(hwnd)) {
        // The max button toggles: restore when zoomed, maximise otherwise.
        WPARAM cmd = hit == HTCLOSE       ? SC_CLOSE
                     : hit == HTMINBUTTON ? SC_MINIMIZE
                                          : (IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE);
        Send(hwnd, WM_SYSCOMMAND, cmd, 0);
    }
}

// Runs the default move/size loop. A CBT hook can veto it before anything happens. Each mouse move
// rebuilds the rectangle from orig plus the total offset since start, so errors never accumulate.
// WM_MOVING and WM_SIZING let the window rewrite r before it is applied. Escape restores orig, and
// WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE bracket the whole loop.
void RunMoveSizeLoop(HWND hwnd, WPARAM command, TPoint start) {
    TWindow* w = Find(hwnd);
    if (!w) return;
    if (HasHooks(WH_CBT)) {
        TRect r = w->Rect;
        if (CallHooks(WH_CBT, HCBT_MOVESIZE, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&r)))
            return;
    }
    // SC_ codes use the upper 12 bits of wParam. The low 4 bits carry the WMSZ edge when sizing,
    // and mark a press-started move when moving.
    bool moving = (command & 0xFFF0) == SC_MOVE;
    int edge = static_cast<int>(command & 0xF); // WMSZ_xxx for sizing
    // A size command with no edge has nothing to drag.
    if (!moving && edge == 0) return;
    TRect orig = w->Rect;
    Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    MSG m;
    bool cancel = false;
    for (;;) {
        // A move or size begun by a press ends once its release cannot come any more (a move chosen
        // from the system menu follows the mouse until a click). The window stays where the last
        // mouse move put it.
        if ((!moving || (command & 0xF) != 0) && LeftReleaseLost()) break;
        if (GetMessage(&m, nullptr, 0, 0) <= 0) {
            if (m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            TPoint p = LParamToPoint(m.lParam);
            ClientToScreen(m.hwnd, &p);
            int dx = p.X - start.X, dy = p.Y - start.Y;
            TRect r = orig;
            if (moving) {
                r = OffsetRect(orig, dx, dy);
                Send(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
            } else {
                // Each dragged edge stops at least minW or minH from the opposite edge. For
                // example, with Left 100, Right 400 and minW 112, dragging the left edge by dx 350
                // gives min(450, 288) = 288.
                int minW = GetSystemMetrics(SM_CXMINTRACK), minH = GetSystemMetrics(SM_CYMINTRACK);
                if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
                    r.Left = std::min(orig.Left + dx, r.Right - minW);
                if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT)
                    r.Right = std::max(orig.Right + dx, r.Left + minW);
                if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
                    r.Top = std::min(orig.Top + dy, r.Bottom - minH);
                if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
                    r.Bottom = std::max(orig.Bottom + dy, r.Top + minH);
                // The WM_SIZING handler may adjust r, and SetWindowPos applies whatever it leaves.
                Send(hwnd, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
            }
            SetWindowPos(hwnd, nullptr, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            if (m.message == WM_LBUTTONUP) break;
            continue;
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            cancel = true;
            break;
        }
        // Right-button presses are dropped during the drag.
        if (m.message == WM_RBUTTONDOWN) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    if (cancel && IsWindow(hwnd))
        SetWindowPos(hwnd, nullptr, orig.Left, orig.Top, orig.Width(), orig.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    if (GetCapture() == hwnd) ReleaseCapture();
    if (IsWindow(hwnd)) Send(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

} // namespace desktop

// Needs a DC and a non-empty rectangle. DC_TEXT takes the text from the window's record and fails
// for an unknown window. The text gets a 3-pixel indent and a 2-pixel right margin, and the DC_
// flags map onto active, gradient and small.
bool DrawCaption(HWND hwnd, HDC dc, const TRect* rect, UINT flags) {
    if (!dc || !rect || rect->IsEmpty()) return false;
    std::string text;
    if (flags & DC_TEXT) {
        desktop::TWindow* w = desktop::Find(hwnd);
        if (!w) return false;
        text = w->Text;
    }
    desktop::PaintCaptionBar(dc, *rect, 3, rect->Right - 2, text, (flags & DC_ACTIVE) != 0,
                             (flags & DC_GRADIENT) != 0, (flags & DC_SMALLCAP) != 0);
    return true;
}

} // namespace qel
