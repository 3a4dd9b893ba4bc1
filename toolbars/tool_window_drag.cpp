// The modal loops of tool windows: dragging with an outline that snaps to docks, and resizing a
// floating window from its border.
#include <algorithm>

#include "toolbars/dock.h"

namespace qel {

namespace {

// Returns the work area of the monitor nearest to p. A point that lies off every monitor still
// gets the area of the closest one.
TRect WorkAreaAt(TPoint p) {
    MONITORINFO mi;
    GetMonitorInfo(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcWork;
}

// With a handle, the window rectangle comes from the system. Without one, it is built from the
// control's bounds offset by its parent's client origin, or by (0,0) when it has no parent.
TRect ScreenRectOf(TWinControl* c) {
    TRect r;
    if (c->HandleAllocated()) {
        GetWindowRect(c->GetHandle(), &r);
        return r;
    }
    const TPoint o = c->GetParent() ? c->GetParent()->ClientOrigin() : TPoint{0, 0};
    return {o.X + c->GetLeft(), o.Y + c->GetTop(), o.X + c->GetLeft() + c->GetWidth(),
            o.Y + c->GetTop() + c->GetHeight()};
}

// Everything the loops lock or take is given back on every exit: errors, a lost capture, the quit
// message.
class TLoopScope {
public:
    // Desktop drawing is locked first, and a DC that may draw through the lock
    // (DCX_LOCKWINDOWUPDATE) is then taken on the desktop, so outlines can be drawn over every
    // window. The mouse is captured last.
    TLoopScope(HWND capture, bool lockDesktop) : FCapture(capture), FLocked(lockDesktop) {
        if (FLocked) {
            LockWindowUpdate(GetDesktopWindow());
            FDC = GetDCEx(GetDesktopWindow(), nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
        }
        SetCapture(capture);
    }
    // Everything is given back in reverse order. Capture is released only while this window still
    // holds it, so a capture another window has taken since is left alone.
    ~TLoopScope() {
        if (FConfined) ClipCursor(nullptr);
        if (FDC) ReleaseDC(GetDesktopWindow(), FDC);
        if (FLocked) LockWindowUpdate(nullptr);
        if (GetCapture() == FCapture) ReleaseCapture();
    }
    TLoopScope(const TLoopScope&) = delete;
    TLoopScope& operator=(const TLoopScope&) = delete;
    HDC DC() const { return FDC; }
    // Setting the flag makes the destructor lift the cursor clip.
    void Confine(const TRect& r) {
        ClipCursor(&r);
        FConfined = true;
    }

private:
    HWND FCapture;
    bool FLocked;
    bool FConfined = false;
    HDC FDC = nullptr;
};

// Walks the tree depth first. The docks that are direct children of each parent come first,
// stable-sorted by position so equal positions keep control order. Then the docks inside its other
// windowed children follow. The window itself is skipped, and docks are not searched inside.
void CollectDocks(TWinControl* parent, TqelCustomToolWindow* self, std::vector<TqelDock*>& out) {
    std::vector<TqelDock*> docks;
    std::vector<TWinControl*> others;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* d = dynamic_cast<TqelDock*>(c))
            docks.push_back(d);
        else if (auto* w = dynamic_cast<TWinControl*>(c); w && w != self)
            others.push_back(w);
    }
    std::stable_sort(docks.begin(), docks.end(),
                     [](TqelDock* a, TqelDock* b) { return a->GetPosition() < b->GetPosition(); });
    out.insert(out.end(), docks.begin(), docks.end());
    for (TWinControl* w : others) CollectDocks(w, self, out);
}

} // namespace

// In qdmCannotFloatOrChangeDocks mode, the only candidate is the current dock, or none when
// undocked. Otherwise a dock of the owner form qualifies when it is showing, allows dragging, has
// its position in FDockableTo and does not lie inside this window. Without an owner form, the
// result is empty.
std::vector<TqelDock*> TqelCustomToolWindow::CandidateDocks() {
    std::vector<TqelDock*> result;
    if (FDockMode == qdmCannotFloatOrChangeDocks) {
        if (FDockedTo) result.push_back(FDockedTo);
        return result;
    }
    TCustomForm* form = OwnerForm();
    if (!form) return result;
    std::vector<TqelDock*> all;
    CollectDocks(form, this, all);
    for (TqelDock* d : all)
        if (d->Showing() && d->GetAllowDrag() && FDockableTo.Contains(d->GetPosition()) &&
            !ContainsControl(d))
            result.push_back(d);
    return result;
}

bool TqelCustomToolWindow::InDockZone(TqelDock* dock, TPoint p, TPoint grab, TPoint size,
                                      const TRect& candidate) {
    TRect dr = ScreenRectOf(dock);
    const bool vertical = dock->DockType() == qdtVertical;
    // An empty dock has zero thickness. It is widened by one pixel on each side across its rows so
    // the outline has something to intersect.
    if (dr.Width() == 0 || dr.Height() == 0) {
        if (vertical) {
            dr.Left -= 1;
            dr.Right += 1;
        } else {
            dr.Top -= 1;
            dr.Bottom += 1;
        }
    }
    const int gx = MulDiv(32, grab.X, size.X - 1), gy = MulDiv(20, grab.Y, size.Y - 1);
    if (p.X < dr.Left + gx - 32 || p.X > dr.Right - 1 + gx) return false;
    // On a vertical dock the cursor must also lie within the dock's own vertical span, not merely
    // within the 20-pixel margin.
    if (vertical && (p.Y < dr.Top || p.Y >= dr.Bottom)) return false;
    if (p.Y < dr.Top + gy - 20 || p.Y > dr.Bottom - 1 + gy) return false;
    // Besides the cursor test, the outline placed for this dock has to overlap the dock's
    // rectangle.
    return !IntersectRect(candidate, dr).IsEmpty();
}

// Docks are tried in candidate order, and the first whose zone holds the cursor and whose request
// handler leaves accept set wins, with an outline of that dock's size. If none wins and the window
// may float, a floating outline is returned. Otherwise the target stays empty: no dock and an
// empty rectangle.
TqelCustomToolWindow::TDragTarget TqelCustomToolWindow::DragTargetAt(TPoint p, TPoint grab, TPoint size,
                                                                     bool forceFloat,
                                                                     const std::vector<TqelDock*>& docks,
                                                                     const std::vector<TPoint>& dockSizes,
                                                                     TPoint floatSize) {
    // The grab point scaled to the new size stays under the cursor.
    auto placed = [&](TPoint at, TPoint newSize) {
        // Example: a grab at (50,10) in a 101x21 window, placed at size 201x21, gives x =
        // MulDiv(200,50,100) = 100. The cursor stays at the same fraction of the width.
        const int x = MulDiv(newSize.X - 1, grab.X, size.X - 1);
        const int y = MulDiv(newSize.Y - 1, grab.Y, size.Y - 1);
        return TRect{at.X - x, at.Y - y, at.X - x + newSize.X, at.Y - y + newSize.Y};
    };
    TDragTarget t;
    if (!forceFloat) {
        for (size_t i = 0; i < docks.size(); ++i) {
            const TRect r = placed(p, dockSizes[i]);
            if (!InDockZone(docks[i], p, grab, size, r)) continue;
            bool accept = true;
            // The handler can refuse this dock by clearing accept; the search then goes on to the
            // next candidate.
            docks[i]->GetOnRequestDock()(docks[i], this, accept);
            if (!accept) continue;
            t.Dock = docks[i];
            t.Rect = r;
            return t;
        }
    }
    // Any mode other than qdmCanFloat gives an empty rectangle here, which the loop shows with the
    // no-entry cursor and never drops.
    if (FDockMode != qdmCanFloat) return t;
    const TRect work = WorkAreaAt(p);
    // The anchor is clamped into the work area of the cursor's monitor before the outline is
    // placed around it.
    const TPoint at{std::clamp(p.X, work.Left, std::max(work.Left, work.Right - 1)),
                    std::clamp(p.Y, work.Top, std::max(work.Top, work.Bottom - 1))};
    TRect r = placed(at, floatSize);
    const TRect frame = FloatingFrame();
    // Example: with work.Left 0 and frame.Left 3, inner.Left is 7. An outline with Right 5 is then
    // moved 2 pixels right.
    const TRect inner = InflateRect(work, -(frame.Left + 4), -(frame.Bottom + 4));
    // An outline beside the area is shifted until its near edge touches it.
    if (r.Right < inner.Left) r = OffsetRect(r, inner.Left - r.Right, 0);
    if (r.Left > inner.Right) r = OffsetRect(r, inner.Right - r.Left, 0);
    if (r.Bottom < inner.Top) r = OffsetRect(r, 0, inner.Top - r.Bottom);
    if (r.Top > inner.Bottom) r = OffsetRect(r, 0, inner.Bottom - r.Top);
    // The caption stays reachable: the client area starts at least 4 pixels below the top.
    if (r.Top + frame.Top < work.Top + 4) r = OffsetRect(r, 0, work.Top + 4 - (r.Top + frame.Top));
    t.Rect = r;
    return t;
}

// Does nothing when a drag or resize is already running or the window has no handle. FDragging is
// cleared by TFlag's destructor on every exit, including exceptions.
void TqelCustomToolWindow::BeginDragLoop(TPoint grab) {
    if (FDragging || !HandleAllocated()) return;
    FDragging = true;
    struct TFlag {
        bool& F;
        ~TFlag() { F = false; }
    } flag{FDragging};
    // The size at the start is the reference for the grab point on every move, however the
    // outline's size changes.
    const TPoint size{FWidth, FHeight};
    // Holding Ctrl when the drag starts forces a floating target. Ctrl key messages inside the
    // loop then switch this on and off.
    bool forceFloat = GetKeyState(VK_CONTROL) < 0;
    const std::vector<TqelDock*> docks = CandidateDocks();
    std::vector<TPoint> dockSizes;
    // Each candidate dock's outline size, and the floating one, is computed once before the loop
    // rather than on every mouse move.
    for (TqelDock* d : docks) dockSizes.push_back(OuterSizeFor(d));
    const TPoint floatSize = OuterSizeFor(nullptr);
    // Floating outlines are drawn as thick as the floating frame's left edge; docked outlines are
    // drawn 1 pixel thick (see outlineWidth).
    const int floatBorder = FloatingFrame().Left;

    // The mouse is taken before anything else runs: input still queued must reach this window, not
    // whatever lies under the cursor (or nothing, over the bare desktop).
    SetCapture(GetHandle());
    // What is waiting to be painted is painted before the screen is locked.
    MSG pm;
    while (PeekMessage(&pm, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&pm);

    HWND h = GetHandle();
    // The cursor at the start is shown while a target exists, and is restored when the loop ends.
    const HCURSOR startCursor = ::qel::GetCursor();
    const HCURSOR noCursor = LoadCursor(nullptr, IDC_NO);
    TDragTarget current;
    bool accepted = false;
    {
        TLoopScope scope(h, true);
        auto outlineWidth = [&](const TDragTarget& t) { return t.Dock ? 1 : floatBorder; };
        auto update = [&](TPoint cursor) {
            TDragTarget next = DragTargetAt(cursor, grab, size, forceFloat, docks, dockSizes, floatSize);
            ::qel::SetCursor(next.Rect.IsEmpty() ? noCursor : startCursor);
            // When the target is unchanged, nothing is redrawn. Otherwise the old outline is drawn
            // again before the new one, the same pairing that takes the last outline off after the
            // loop.
            if (next.Rect == current.Rect && next.Dock == current.Dock) return;
            DrawDragOutline(scope.DC(), current.Rect, outlineWidth(current));
            current = next;
            DrawDragOutline(scope.DC(), current.Rect, outlineWidth(current));
        };
        TPoint cursor;
        GetCursorPos(&cursor);
        // The first outline appears at the current cursor position before any message arrives.
        update(cursor);
        MSG m;
        for (;;) {
            // GetMessage returns 0 for WM_QUIT and -1 on error, and both end the drag as a cancel.
            if (GetMessage(&m, nullptr, 0, 0) <= 0) {
                // The quit message ends the loop and goes back in the queue for the main loop.
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            // If a dispatched message took the capture away or destroyed the window, the drag ends
            // without a drop.
            if (GetCapture() != h || !IsWindow(h)) break;
            bool done = false;
            switch (m.message) {
            case WM_MOUSEMOVE: {
                // Mouse coordinates are relative to the client area of m.hwnd, so they are
                // converted to screen coordinates before hit-testing the docks.
                TPoint p = LParamToPoint(m.lParam);
                ::qel::ClientToScreen(m.hwnd, &p);
                update(p);
                break;
            }
            // Releasing the button makes a last update at the release point, then accepts whatever
            // target that gives.
            case WM_LBUTTONUP: {
                TPoint p = LParamToPoint(m.lParam);
                ::qel::ClientToScreen(m.hwnd, &p);
                update(p);
                accepted = true;
                done = true;
                break;
            }
            // A new left press, or a double-click, cancels the drag.
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK: done = true; break;
            // Right and middle button messages are swallowed, so they reach no window during the
            // drag.
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDOWN:
            case WM_MBUTTONUP:
            case WM_MBUTTONDBLCLK: break;
            case WM_KEYDOWN:
            case WM_KEYUP:
            case WM_SYSKEYDOWN:
            case WM_SYSKEYUP:
                // Escape cancels the drag. Other key messages are swallowed, except Ctrl, whose
                // press or release toggles forceFloat and recomputes the target at the current
                // cursor.
                if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
                    done = true;
                    break;
                }
                if (m.wParam == VK_CONTROL) {
                    forceFloat = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
                    GetCursorPos(&cursor);
                    update(cursor);
                }
                break;
            // All other messages, such as paints and timers, are dispatched normally, so the
            // application keeps running during the drag.
            default:
                TranslateMessage(&m);
                DispatchMessage(&m);
                break;
            }
            if (done) break;
        }
        // The last outline comes off the screen and the cursor is restored while the desktop is
        // still locked; the scope then unlocks it.
        DrawDragOutline(scope.DC(), current.Rect, outlineWidth(current));
        ::qel::SetCursor(startCursor);
    }
    // A message dispatched in the loop may have started destroying the window. If so, nothing more
    // is done with it.
    if (IsDestroying()) return;
    // A drop happens only on a button release over a target; an empty rectangle means there was
    // none.
    if (accepted && !current.Rect.IsEmpty()) ApplyDrop(current.Dock, current.Rect);
    // The mouse-up event fires after every drag that ends with the window still alive, dropped or
    // cancelled, at (-1,-1).
    if (!IsDestroying()) FOnMouseUp(this, mbLeft, {}, -1, -1);
}

// The screen outline is moved into the dock's client coordinates. Its centre across the dock picks
// the row: on a horizontal dock, Top 30 and Bottom 56 give RowFromPos(43).
void TqelCustomToolWindow::ApplyDrop(TqelDock* dock, const TRect& rect) {
    if (dock) {
        const TPoint o = dock->ClientOrigin();
        const TRect r = OffsetRect(rect, -o.X, -o.Y);
        const bool horizontal = dock->DockType() == qdtHorizontal;
        const int centre = horizontal ? (r.Top + r.Bottom) / 2 : (r.Left + r.Right) / 2;
        TqelRowHit hit = dock->RowFromPos(centre);
        // A full-size window whose hit row already holds another shown window is given a new row
        // right after that one.
        if (!hit.NewRow && FFullSize) {
            // A full-size window does not share: it gets a row of its own after the one it hit.
            bool occupied = false;
            for (TqelCustomToolWindow* w : dock->ShownList())
                if (w != this && w->GetDockRow() == hit.Row) occupied = true;
            if (occupied) hit = {hit.Row + 1, true};
        }
        if (hit.NewRow) dock->InsertRow(hit.Row);
        FDockRow = hit.Row;
        // The position along the dock is the outline's leading edge: left on horizontal docks, top
        // on vertical ones.
        FDockPos = horizontal ? r.Left : r.Top;
        // The window is reparented only when it changes docks. ArrangeRows applies the new row and
        // position in both cases.
        if (FDockedTo != dock) SetParent(dock);
        dock->ArrangeRows(true);
    } else {
        // The floating position is always recorded. A docked window is then reparented to its
        // owner form and nothing else happens if there is none, while a window already floating
        // only moves and keeps its size.
        FFloatPos = rect.TopLeft();
        if (FIsDocked) {
            TCustomForm* form = OwnerForm();
            if (!form) return;
            SetParent(form);
        } else {
            SetBounds(rect.Left, rect.Top, FWidth, FHeight);
        }
    }
    KeepOnScreen(false);
}

// hit is a border hit-test code and start is the cursor's screen position at the press. The same
// reentry guard and FDragging reset apply as in the drag loop.
void TqelCustomToolWindow::RunResizeLoop(int hit, TPoint start) {
    if (FDragging || !HandleAllocated()) return;
    FDragging = true;
    struct TFlag {
        bool& F;
        ~TFlag() { F = false; }
    } flag{FDragging};
    const TRect frame = FloatingFrame();
    const TPoint minClient = GetMinClientSize();
    // The smallest outline is the minimum client size plus the floating frame on both sides.
    const TPoint minSize{minClient.X + frame.Left + frame.Right, minClient.Y + frame.Top + frame.Bottom};
    const TRect startRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    // Corner codes set two flags; for example, HTTOPLEFT moves both the left and the top edge.
    const bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
    const bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
    const bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
    const bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
    // The subclass prepares before the loop so it can reshape each tracked rectangle.
    FloatResizeStart(hit);
    HWND h = GetHandle();
    TRect current = startRect;
    bool accepted = false;
    {
        TLoopScope scope(h, true);
        // The cursor is kept inside the work area only on a single-monitor system, and only when
        // FConfineCursor is set.
        if (FConfineCursor && GetSystemMetrics(SM_CMONITORS) <= 1) scope.Confine(WorkAreaAt(start));
        DrawDragOutline(scope.DC(), current, frame.Left);
        MSG m;
        for (;;) {
            if (GetMessage(&m, nullptr, 0, 0) <= 0) {
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (GetCapture() != h || !IsWindow(h)) break;
            bool done = false;
            switch (m.message) {
            case WM_MOUSEMOVE:
            case WM_LBUTTONUP: {
                TPoint p = LParamToPoint(m.lParam);
                ::qel::ClientToScreen(m.hwnd, &p);
                const int dx = p.X - start.X, dy = p.Y - start.Y;
                // Each rectangle is rebuilt from startRect and the total offset, not from the
                // previous move, so rounding never builds up.
                TRect r = startRect;
                // The dragged edges follow the cursor; the minimum size moves them back.
                if (left) r.Left = std::min(startRect.Left + dx, r.Right - minSize.X);
                if (right) r.Right = std::max(startRect.Right + dx, r.Left + minSize.X);
                if (top) r.Top = std::min(startRect.Top + dy, r.Bottom - minSize.Y);
                if (bottom) r.Bottom = std::max(startRect.Bottom + dy, r.Top + minSize.Y);
                // The subclass may rewrite r before it is drawn, for instance to snap it to a size
                // it can take.
                FloatResizeTrack(hit, r, startRect);
                if (r != current) {
                    DrawDragOutline(scope.DC(), current, frame.Left);
                    current = r;
                    DrawDragOutline(scope.DC(), current, frame.Left);
                }
                if (m.message == WM_LBUTTONUP) {
                    accepted = true;
                    done = true;
                }
                break;
            }
            // Any other button press cancels, as does Escape. Key releases and other messages are
            // dispatched normally.
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN: done = true; break;
            case WM_KEYDOWN:
                if (m.wParam == VK_ESCAPE) done = true;
                break;
            default:
                TranslateMessage(&m);
                DispatchMessage(&m);
                break;
            }
            if (done) break;
        }
        DrawDragOutline(scope.DC(), current, frame.Left);
    }
    if (IsDestroying()) return;
    // Called for both accepted and cancelled ends, so the subclass can take the result or drop its
    // tracking state.
    FloatResizeFinish(accepted);
    // A cancel, or an unchanged rectangle, leaves the bounds alone and skips refitting.
    if (!accepted || current == startRect) return;
    {
        // The counter is raised only around SetBounds, and is lowered again whether SetBounds
        // returns or throws.
        ++FArrangeLock;
        try {
            SetBounds(current.Left, current.Top, current.Width(), current.Height());
        } catch (...) {
            --FArrangeLock;
            throw;
        }
        --FArrangeLock;
    }
    FitToContents();
    KeepOnScreen(true);
}

} // namespace qel
