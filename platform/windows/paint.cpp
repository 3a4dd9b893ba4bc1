// Painting: update regions, BeginPaint/EndPaint, RedrawWindow, scrolling, window-update locking.
#include <cstring>

#include "platform/graphics/surface_changes.h"
#include "platform/windows/desktop.h"

namespace qel {

using namespace desktop;

namespace {

void AddUpdateRegion(TWindow* w, TRegion r, bool erase, int children) {
    r.IntersectRect({0, 0, w->Client.Width(), w->Client.Height()});
    if (!r.IsEmpty()) {
        w->Update |= r;
        if (erase) w->Erase = true;
        if (auto q = QueuePtr(w->Thread)) WakeQueue(*q);
    }
    bool recurse = children == 1 || (children == 0 && !(w->Style & WS_CLIPCHILDREN));
    if (!recurse) return;
    for (TWindow* ch : w->Children) {
        TRegion cr = r;
        cr.Offset(-(ch->Rect.Left + ch->Client.Left), -(ch->Rect.Top + ch->Client.Top));
        AddUpdateRegion(ch, cr, erase, children);
        // When r touches a child that has a nonclient area, that child's frame is also marked for
        // repainting.
        if (r.Intersects(ch->Rect) && ch->Client != TRect{0, 0, ch->Rect.Width(), ch->Rect.Height()})
            ch->NcDirty = true;
    }
}

// Does the reverse of AddUpdateRegion with the same recursion rule. Erase is cleared once nothing
// is left to paint, and no queue is woken.
void SubUpdateRegion(TWindow* w, const TRegion& r, int children) {
    w->Update -= r;
    if (w->Update.IsEmpty()) w->Erase = false;
    bool recurse = children == 1 || (children == 0 && !(w->Style & WS_CLIPCHILDREN));
    if (!recurse) return;
    for (TWindow* ch : w->Children) {
        TRegion cr = r;
        cr.Offset(-(ch->Rect.Left + ch->Client.Left), -(ch->Rect.Top + ch->Client.Top));
        SubUpdateRegion(ch, cr, children);
    }
}

// A window about to paint `update` (client coordinates) paints beneath its transparent children
// there: they are invalidated so that they paint over it afterwards (paint messages go to parents
// before their children).
void InvalidateTransparentChildren(TWindow* w, const TRegion& update) {
    for (TWindow* ch : w->Children) {
        if (!(ch->ExStyle & WS_EX_TRANSPARENT) || !(ch->Style & WS_VISIBLE) || ch->Destroying) continue;
        TRegion cr = update;
        cr.Offset(-(ch->Rect.Left + ch->Client.Left), -(ch->Rect.Top + ch->Client.Top));
        cr.IntersectRect({0, 0, ch->Client.Width(), ch->Client.Height()});
        if (cr.IsEmpty()) continue;
        ch->Update |= cr;
        ch->Erase = true;
        if (auto q = QueuePtr(ch->Thread)) WakeQueue(*q);
        InvalidateTransparentChildren(ch, cr);
    }
}

// A window about to paint `update` (client coordinates) paints beneath the transparent windows
// above it in z-order (its own siblings or its ancestors'): they are invalidated there so that they
// paint over it afterwards.
void InvalidateTransparentAbove(TWindow* w, const TRegion& update) {
    TRect own = ClientScreenRect(w);
    TRegion screen = update;
    // The region is put in screen coordinates because siblings at different levels share no client
    // origin.
    screen.Offset(own.Left, own.Top);
    // At each level, the siblings listed before c in the parent's Children are the ones above c;
    // the inner loop stops at c itself.
    for (TWindow* c = w; c && c->Parent; c = c->Parent) {
        for (TWindow* s : c->Parent->Children) {
            if (s == c) break;
            if (!(s->ExStyle & WS_EX_TRANSPARENT) || !(s->Style & WS_VISIBLE) || s->Destroying) continue;
            TRect cs = ClientScreenRect(s);
            TRegion r = screen;
            r.IntersectRect(cs);
            if (r.IsEmpty()) continue;
            r.Offset(-cs.Left, -cs.Top);
            s->Update |= r;
            s->Erase = true;
            if (auto q = QueuePtr(s->Thread)) WakeQueue(*q);
            InvalidateTransparentChildren(s, r);
        }
    }
}

TRegion ClientArea(TWindow* w) {
    return TRegion(TRect{0, 0, w->Client.Width(), w->Client.Height()});
}

} // namespace

// These four wrappers only choose RedrawWindow flags, with the rectangle or region in client
// coordinates.
bool InvalidateRgn(HWND hwnd, HRGN rgn, bool erase) {
    return RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? static_cast<UINT>(RDW_ERASE) : 0u));
}

bool InvalidateRect(HWND hwnd, const TRect* rect, bool erase) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? static_cast<UINT>(RDW_ERASE) : 0u));
}

bool ValidateRect(HWND hwnd, const TRect* rect) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE);
}
bool ValidateRgn(HWND hwnd, HRGN rgn) {
    return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE);
}

// Reports the bounds of the pending update region. When erase is asked and is still owed, the
// background is erased at once through RDW_ERASENOW. The rectangle is filled before that erase,
// and the result says whether anything is pending.
bool GetUpdateRect(HWND hwnd, TRect* rect, bool erase) {
    TWindow* w = Find(hwnd);
    if (!w) return false;
    if (rect) *rect = w->Update.Bounds();
    if (erase && w->Erase && !w->Update.IsEmpty()) RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW);
    return !w->Update.IsEmpty();
}

// Copies the update region into the caller's rgn and returns the complexity measured before any
// erase.
int GetUpdateRgn(HWND hwnd, HRGN rgn, bool erase) {
    TWindow* w = Find(hwnd);
    if (!w || !rgn) return ERROR;
    SetRegion(rgn, w->Update);
    int type = w->Update.Complexity();
    if (erase && w->Erase && !w->Update.IsEmpty()) RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW);
    return type;
}

// Works in two phases. Under the desktop lock it changes update regions and collects, as handles,
// the windows to paint now. After the lock, each handle is looked up again before painting,
// because the sent messages may destroy windows. A null hwnd targets the root, and the target area
// is rgn first, then rect, then the whole client.
bool RedrawWindow(HWND hwnd, const TRect* rect, HRGN rgn, UINT flags) {
    EnsureDesktop();
    TDesktop& d = Desk();
    std::vector<HWND> now;
    {
        std::lock_guard g(d.Lock);
        TWindow* w = hwnd ? Find(hwnd) : d.Root;
        if (!w || w->Destroying) return false;
        TRegion r = rgn ? GetRegion(rgn) : rect ? TRegion(*rect) : ClientArea(w);
        // children 1 means all children, -1 means none, and 0 means children unless
        // WS_CLIPCHILDREN is set.
        int children = (flags & RDW_ALLCHILDREN) ? 1 : (flags & RDW_NOCHILDREN) ? -1 : 0;
        if (flags & RDW_INVALIDATE) {
            AddUpdateRegion(w, r, flags & RDW_ERASE, children);
            if (flags & RDW_FRAME) w->NcDirty = true;
            if (flags & RDW_INTERNALPAINT) w->InternalPaint = true;
        }
        if (flags & RDW_VALIDATE) {
            SubUpdateRegion(w, r, children);
            if (flags & RDW_NOFRAME) w->NcDirty = false;
            if (flags & RDW_NOINTERNALPAINT) w->InternalPaint = false;
        }
        if (flags & RDW_NOERASE) w->Erase = false;
        // Children are pushed in reverse so they pop in list order, which gives a pre-order walk
        // with parents before children. With RDW_UPDATENOW the walk enters every child regardless
        // of WS_CLIPCHILDREN.
        if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
            std::vector<TWindow*> stack{w};
            while (!stack.empty()) {
                TWindow* x = stack.back();
                stack.pop_back();
                now.push_back(x->Handle);
                if (children == 1 || (children == 0 && !(x->Style & WS_CLIPCHILDREN)) ||
                    (flags & RDW_UPDATENOW))
                    for (auto it = x->Children.rbegin(); it != x->Children.rend(); ++it) stack.push_back(*it);
            }
        }
    }
    for (HWND h : now) {
        TWindow* x = Find(h);
        if (!x || !VisibleChain(x)) continue;
        // RDW_UPDATENOW sends a full WM_PAINT. RDW_ERASENOW alone only sends the frame paint and
        // the background erase.
        if (flags & RDW_UPDATENOW) {
            UpdateWindow(h);
        } else {
            if (x->NcDirty) {
                x->NcDirty = false;
                Send(h, WM_NCPAINT, 1, 0);
            }
            // The window is looked up again after WM_NCPAINT. Erase is cleared before the send so
            // a re-entrant call does not erase twice, and the DC is clipped to the update region.
            if ((x = Find(h)) && x->Erase && !x->Update.IsEmpty()) {
                x->Erase = false;
                TRect cs = ClientScreenRect(x);
                TRegion u = x->Update;
                u.Offset(cs.Left, cs.Top);
                HDC dc = GetDCEx(h, CreateRegionFromTRegion(x->Update), DCX_INTERSECTRGN);
                Send(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
                ReleaseDC(h, dc);
            }
        }
    }
    return true;
}

// Sends any pending WM_NCPAINT first, outside the lock, then hides the caret. Under the lock it
// takes the update region and empties it, so invalidations made while painting start a fresh
// region. Transparent windows over the area are invalidated so they paint over this one
// afterwards. While a window tree is locked, the painted screen area is remembered for
// LockWindowUpdate(nullptr).
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w || !ps) return nullptr;
    if (w->NcDirty) {
        w->NcDirty = false;
        Send(hwnd, WM_NCPAINT, 1, 0);
        if (!(w = Find(hwnd))) return nullptr;
    }
    CaretErase();
    TRegion update;
    bool erase;
    HDC dc;
    {
        std::lock_guard g(d.Lock);
        update = w->Update;
        update.IntersectRect({0, 0, w->Client.Width(), w->Client.Height()});
        erase = w->Erase;
        w->Update.SetEmpty();
        InvalidateTransparentChildren(w, update);
        InvalidateTransparentAbove(w, update);
        w->Erase = false;
        w->InternalPaint = false;
        TRect cs = ClientScreenRect(w);
        TRegion screen = update;
        screen.Offset(cs.Left, cs.Top);
        if (IsLockedTree(w)) d.LockedUpdate |= screen;
        dc = GetDCEx(hwnd, CreateRegionFromTRegion(update), DCX_INTERSECTRGN);
        // The DC record is tagged as a paint DC.
        for (TDCRecord& r : w->DCs)
            if (r.DC == dc) r.Paint = true;
    }
    ps->hdc = dc;
    ps->rcPaint = update.Bounds();
    ps->fErase = false;
    // fErase is true when WM_ERASEBKGND returned 0, meaning the caller still has to erase.
    if (erase) ps->fErase = Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

// ps->hdc should be the DC from BeginPaint. The caret hidden there is shown again.
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return false;
    ReleaseDC(hwnd, ps->hdc);
    CaretRestore();
    return true;
}

// Sends WM_PAINT synchronously when anything is pending. Windows with a hidden window in their
// chain succeed without painting.
bool UpdateWindow(HWND hwnd) {
    TWindow* w = Find(hwnd);
    if (!w) return false;
    if (!VisibleChain(w)) return true;
    if (!w->Update.IsEmpty() || w->NcDirty || w->InternalPaint) {
        Send(hwnd, WM_PAINT, 0, 0);
        if ((w = Find(hwnd)) && (!w->Update.IsEmpty() || w->NcDirty)) {
            // The procedure did not paint: validate so the window is not painted forever.
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
        }
    }
    return true;
}

namespace {

// Moves the pixels of `dst` from their places offset by (-dx, -dy), in place. Source and destination may
// overlap: bands and rows are visited against the direction of the move (bottom-up when moving down), and
// within a row, spans are visited against the horizontal direction, so every pixel is read before anything
// overwrites it. Pixels whose source or destination lies outside the surface are left alone.
void MoveSurfacePixels(TDib& s, const TRegion& dst, int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    // Only destination pixels whose source is also on the surface count. With a 100-pixel-wide
    // surface and dx 10, x runs from 10 to 100.
    TRect valid = IntersectRect(s.BoundsRect(), OffsetRect(s.BoundsRect(), dx, dy));
    std::vector<TRect> rects;
    dst.ForEachRectIn(valid, [&](const TRect& r) { rects.push_back(r); });
    if (rects.empty()) return;
    // bands: runs of rectangles sharing Top (the clip is one rectangle, so the banding survives it)
    std::vector<std::pair<size_t, size_t>> bands;
    for (size_t i = 0; i < rects.size();) {
        size_t j = i + 1;
        while (j < rects.size() && rects[j].Top == rects[i].Top) ++j;
        bands.emplace_back(i, j);
        i = j;
    }
    const bool up = dy > 0;       // moving down: visit bands and rows bottom-up
    const bool leftward = dx > 0; // moving right: visit spans right to left
    auto copyRow = [&](const std::pair<size_t, size_t>& band, int y) {
        uint32_t* to = s.Row(y);
        const uint32_t* from = s.Row(y - dy);
        const size_t n = band.second - band.first;
        for (size_t k = 0; k < n; ++k) {
            const TRect& r = rects[leftward ? band.second - 1 - k : band.first + k];
            // memmove also handles overlap within a single row when dy is 0.
            std::memmove(to + r.Left, from + (r.Left - dx),
                         sizeof(uint32_t) * static_cast<size_t>(r.Width()));
        }
    };
    for (size_t b = 0; b < bands.size(); ++b) {
        const auto& band = bands[up ? bands.size() - 1 - b : b];
        const TRect& first = rects[band.first];
        if (up)
            for (int y = first.Bottom - 1; y >= first.Top; --y) copyRow(band, y);
        else
            for (int y = first.Top; y < first.Bottom; ++y) copyRow(band, y);
    }
}

} // namespace

// Under the lock it builds area (the scroll rectangle clipped to the client), clipR and the
// visible region in client coordinates. The visible region is emptied for a locked tree, so no
// pixels move there. dst is src shifted by (dx, dy) and clipped to area∩clipR and to vis, so only
// pixels visible both before and after the move are copied. invalid is area∩clipR minus dst.
// Example: a 100-row area with dy 10 copies rows 10..100 and leaves rows 0..10 invalid. Children
// are moved after the lock without redraw, and the return value is the complexity of invalid.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const TRect* scroll, const TRect* clip, HRGN updateRgn,
                   TRect* updateRect, UINT flags) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w) return ERROR;
    TRegion invalid;
    std::vector<HWND> movedChildren;
    {
        std::lock_guard g(d.Lock);
        TRect client{0, 0, w->Client.Width(), w->Client.Height()};
        TRect area = scroll ? IntersectRect(*scroll, client) : client;
        TRect clipR = clip ? IntersectRect(*clip, client) : client;
        TRect cs = ClientScreenRect(w);
        TRegion vis = VisibleRegion(w, true, false, (w->Style & WS_CLIPSIBLINGS) != 0);
        vis.Offset(-cs.Left, -cs.Top);
        if (IsLockedTree(w)) vis.SetEmpty();
        TRegion src = TRegion(area);
        src &= vis;
        TRegion dst = src;
        dst.Offset(dx, dy);
        dst.IntersectRect(IntersectRect(area, clipR));
        dst &= vis;
        TRegion dstScreen = dst;
        dstScreen.Offset(cs.Left, cs.Top);
        // move the pixels
        {
            // The screen lock is taken inside d.Lock, and the surface change is noted before the
            // pixels move.
            std::lock_guard sg(*d.ScreenLock);
            TDib& s = *d.Screen;
            NoteSurfaceChange();
            MoveSurfacePixels(s, dstScreen, dx, dy);
        }
        invalid = TRegion(IntersectRect(area, clipR));
        invalid -= dst;
        // pending invalid areas inside the scrolled part move with the pixels
        TRegion moving = w->Update;
        moving.IntersectRect(area);
        if (!moving.IsEmpty()) {
            w->Update -= moving;
            moving.Offset(dx, dy);
            moving.IntersectRect(IntersectRect(area, clipR));
            w->Update |= moving;
        }
        // With a scroll rectangle, only children overlapping it move; without one, all children
        // move.
        if (flags & SW_SCROLLCHILDREN)
            for (TWindow* ch : w->Children)
                if (!scroll || IntersectRect(ch->Rect, area) != TRect{}) movedChildren.push_back(ch->Handle);
    }
    for (HWND c : movedChildren) {
        TWindow* ch = Find(c);
        if (ch)
            SetWindowPos(c, nullptr, ch->Rect.Left + dx, ch->Rect.Top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    if (updateRgn) SetRegion(updateRgn, invalid);
    if (updateRect) *updateRect = invalid.Bounds();
    if (flags & SW_INVALIDATE) {
        HRGN r = CreateRegionFromTRegion(invalid);
        // All children are included so the areas beneath them are repainted too.
        RedrawWindow(hwnd, nullptr, r,
                     RDW_INVALIDATE | ((flags & SW_ERASE) ? static_cast<UINT>(RDW_ERASE) : 0u) |
                         RDW_ALLCHILDREN);
        DeleteObject(r);
    }
    return invalid.Complexity();
}

bool ScrollWindow(HWND hwnd, int dx, int dy, const TRect* scroll, const TRect* clip) {
    // Children are scrolled only when the whole client is scrolled.
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0u : static_cast<UINT>(SW_SCROLLCHILDREN))) !=
           ERROR;
}

// Allows one lock at a time. A non-null hwnd fails while a live window holds the lock, and a lock
// left by a destroyed window is taken over. Unlocking collects the update regions of the locked
// window's subtree in screen coordinates, adds what BeginPaint recorded while locked, and clears
// the lock. It invalidates the screen only after releasing d.Lock. Unlocking with no lock in place
// returns false.
bool LockWindowUpdate(HWND hwnd) {
    TDesktop& d = Desk();
    TRegion pending;
    {
        std::lock_guard g(d.Lock);
        if (hwnd) {
            if (d.LockedWindow && Find(d.LockedWindow)) return false; // one lock at a time
            if (!Find(hwnd)) return false;
            d.LockedWindow = hwnd;
            d.LockedUpdate.SetEmpty();
            UpdateAllDCs();
            return true;
        }
        if (!d.LockedWindow) return false;
        TWindow* w = Find(d.LockedWindow);
        if (w) {
            // what was invalidated while locked is painted now
            std::vector<TWindow*> stack{w};
            while (!stack.empty()) {
                TWindow* x = stack.back();
                stack.pop_back();
                TRect cs = ClientScreenRect(x);
                TRegion u = x->Update;
                u.Offset(cs.Left, cs.Top);
                pending |= u;
                for (TWindow* c : x->Children) stack.push_back(c);
            }
        }
        pending |= d.LockedUpdate;
        d.LockedWindow = nullptr;
        d.LockedUpdate.SetEmpty();
        UpdateAllDCs();
    }
    InvalidateScreen(pending);
    return true;
}

// Sends WM_PRINT for the client and children with background erase. Flag bit 1 (PW_CLIENTONLY)
// leaves out the nonclient area. It returns true whatever the window does with the message.
bool PrintWindow(HWND hwnd, HDC dc, UINT flags) {
    if (!IsWindow(hwnd)) return false;
    Send(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(dc),
         PRF_CLIENT | PRF_CHILDREN | PRF_ERASEBKGND | ((flags & 1) ? 0u : static_cast<UINT>(PRF_NONCLIENT)));
    return true;
}

} // namespace qel
