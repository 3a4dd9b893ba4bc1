// Windows: classes, creation and destruction, the tree and z-order, geometry, visible regions and
// window DCs over the screen framebuffer.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/graphics/surface_changes.h"
#include "platform/windows/desktop.h"
#include "platform/windows/thread.h"

namespace qel {
namespace desktop {

// Keeps one process-wide desktop: a tree of windows rooted at a full-screen root window, drawn
// into a single screen bitmap. The `Windows` map owns every window and is keyed by id; a handle is
// that id cast to `HWND`. Each parent's `Children` list is its z-order, with the front on top.
// `Rect` is in the parent's client coordinates and `Client` is in the window's own coordinates, so
// screen positions come from walking up the parents. State changes happen under `d.Lock`, and
// messages are sent with it released, so callers look the window up again by handle after every
// `Send`. Any change to geometry, z-order, visibility or regions must be followed by
// `UpdateAllDCs` and `InvalidateScreen`.
TDesktop& Desk() {
    static TDesktop* d = new TDesktop; // lives until exit: worker threads may use it late
    return *d;
}

namespace {

// Class names are matched case-insensitively by storing and looking them up upper-cased. The cast
// to unsigned char keeps `toupper` defined for bytes above 127.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// A handle carries no pointer; `Find` turns it back into a window by looking up the id in
// `Windows`.
HWND MakeHandle(uintptr_t id) {
    return reinterpret_cast<HWND>(id);
}

LRESULT DesktopProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProc(h, m, w, l);
}

// Holds DCs whose window was destroyed before the caller released them, so a later `ReleaseDC` can
// still find and delete them.
std::vector<HDC>& OrphanDCs() {
    static std::vector<HDC> v;
    return v;
}

} // namespace

// Idempotent: the first call creates the screen (unless one already exists) and the root window,
// and later calls return at the `Root` check. Holding `d.Lock` for the whole body means concurrent
// first calls build only one root.
void EnsureDesktop() {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    if (d.Root) return;
    if (!d.Screen) {
        d.Screen = std::make_shared<TDib>(1024, 768);
        d.ScreenLock = std::make_shared<std::recursive_mutex>();
        d.Screen->SetLock(d.ScreenLock);
        CountSurfaceChanges(d.ScreenLock.get());
        SetScreenDeviceCaps(d.Depth, d.Dpi, d.Dpi, 1024, 768);
    }
    auto cls = std::make_shared<TWndClass>();
    cls->Name = "#32769";
    cls->Info.lpfnWndProc = DesktopProc;
    // Uses the Win32 convention that a system colour index plus one may stand in for a brush.
    cls->Info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_DESKTOP + 1));
    cls->Info.lpszClassName = "#32769";
    auto w = std::make_unique<TWindow>();
    // Ids come from `NextId` and only ever increase, so a destroyed window's handle is never
    // reused and `Find` returns null for it.
    w->Id = d.NextId++;
    w->Handle = MakeHandle(w->Id);
    w->Class = cls;
    w->Style = WS_VISIBLE | WS_CLIPCHILDREN | WS_POPUP;
    w->Proc = DesktopProc;
    w->Rect = {0, 0, d.Screen->Width(), d.Screen->Height()};
    // The root has no frame, so its client area is its whole rectangle.
    w->Client = w->Rect;
    w->Thread = MainThreadID();
    w->Created = true;
    // `Root` is a non-owning pointer; the map entry on the next line owns the object.
    d.Root = w.get();
    d.Windows[w->Id] = std::move(w);
    d.Screen->Fill(ColorRefToPixel(GetSysColor(COLOR_DESKTOP)));
}

// Takes no lock itself; callers either hold `d.Lock` or use the result right away. Returns null
// for a null handle and for any handle whose window has been erased from the map.
TWindow* Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    TDesktop& d = Desk();
    auto it = d.Windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == d.Windows.end() ? nullptr : it->second.get();
}

// ---- geometry -----------------------------------------------------------------------------------

TPoint ClientOrigin(const TWindow* w) {
    // Adds each level's window offset and client offset, from the window up to the root. For
    // example, a child with `Rect` at (10,20) and `Client` at (2,3), inside a top-level window
    // with `Rect` at (100,50) and `Client` at (4,30), has its client origin at (116,103).
    TPoint p{w->Rect.Left + w->Client.Left, w->Rect.Top + w->Client.Top};
    for (const TWindow* a = w->Parent; a; a = a->Parent) {
        p.X += a->Rect.Left + a->Client.Left;
        p.Y += a->Rect.Top + a->Client.Top;
    }
    return p;
}

TRect WindowScreenRect(const TWindow* w) {
    // A window's `Rect` is relative to its parent's client area, so it is shifted by the parent's
    // client origin; the root alone has no parent.
    TPoint o = w->Parent ? ClientOrigin(w->Parent) : TPoint{0, 0};
    return OffsetRect(w->Rect, o.X, o.Y);
}

TRect ClientScreenRect(const TWindow* w) {
    TPoint o = ClientOrigin(w);
    return {o.X, o.Y, o.X + w->Client.Width(), o.Y + w->Client.Height()};
}

// True only if the window and every ancestor up to the root are visible and none is being
// destroyed.
bool VisibleChain(const TWindow* w) {
    for (; w; w = w->Parent)
        if (!(w->Style & WS_VISIBLE) || w->Destroying) return false;
    return true;
}

namespace {

// The screen area a visible window covers (its rectangle, cut by its window region).
TRegion CoverOf(const TWindow* w) {
    // `Rgn` is stored in window coordinates, so it is shifted to the window's screen position
    // before being clipped to the rectangle.
    TRect r = WindowScreenRect(w);
    if (!w->HasRgn) return TRegion(r);
    TRegion g = w->Rgn;
    g.Offset(r.Left, r.Top);
    g.IntersectRect(r);
    return g;
}

bool IsVisibleSelf(const TWindow* w) {
    return (w->Style & WS_VISIBLE) && !w->Destroying;
}

// Removes the children of `w` from a region. A transparent child (WS_EX_TRANSPARENT) stays part of
// its parent's area, so the parent paints beneath it; only its own opaque descendants are cut out.
void ExcludeChildren(TRegion& r, const TWindow* w) {
    // Children are walked in z-order. The loop stops as soon as nothing is left to remove.
    for (const TWindow* ch : w->Children) {
        if (!IsVisibleSelf(ch)) continue;
        if (ch->ExStyle & WS_EX_TRANSPARENT)
            ExcludeChildren(r, ch);
        else
            r -= CoverOf(ch);
        if (r.IsEmpty()) return;
    }
}

} // namespace

// Starts from the window's own cover, then climbs to the root. At each level it removes the
// siblings above (`Children` entries before it) and clips to the parent's client area. Returns an
// empty region when the window or an ancestor is hidden or being destroyed.
TRegion VisibleRegion(const TWindow* w, bool clientOnly, bool clipChildren, bool clipSiblings) {
    TDesktop& d = Desk();
    if (!w || !VisibleChain(w)) return {};
    TRegion r;
    if (w == d.Root) {
        r = TRegion(d.Root->Rect);
    } else {
        r = CoverOf(w);
        // `clientOnly` does not apply to the root, which has no non-client area.
        if (clientOnly) r.IntersectRect(ClientScreenRect(w));
    }
    bool first = true;
    // `first` marks the window itself, so only it uses the `clipSiblings` argument; ancestors use
    // their own `WS_CLIPSIBLINGS` bit.
    for (const TWindow* c = w; c->Parent; c = c->Parent) {
        const TWindow* p = c->Parent;
        // Top-level windows (children of the root) always clip against each other, whatever their
        // styles.
        bool clipSibs = p == d.Root ||
                        (first ? clipSiblings || (c->Style & WS_CLIPSIBLINGS) : (c->Style & WS_CLIPSIBLINGS));
        if (clipSibs) {
            for (const TWindow* s : p->Children) {
                // Siblings after `c` lie below it in z-order and cannot hide it, so the scan stops
                // here.
                if (s == c) break;
                // A transparent sibling above does not hide what lies beneath it: that is painted
                // first, and the transparent window over it (see BeginPaint).
                if (IsVisibleSelf(s) && !(s->ExStyle & WS_EX_TRANSPARENT)) r -= CoverOf(s);
            }
        }
        if (p != d.Root) {
            r.IntersectRect(ClientScreenRect(p));
            if (p->HasRgn) r &= CoverOf(p);
        } else {
            // At the root level this clips only to the screen rectangle.
            r.IntersectRect(p->Rect);
        }
        first = false;
        // Once nothing is visible, the higher levels cannot add anything back.
        if (r.IsEmpty()) return r;
    }
    // Only the window's own children are removed; the other windows in its subtree were handled as
    // siblings on the way up.
    if (clipChildren) ExcludeChildren(r, w);
    return r;
}

// True when `w` is the window named by `d.LockedWindow` or one of its descendants; false when no
// locked window exists.
bool IsLockedTree(const TWindow* w) {
    TDesktop& d = Desk();
    TWindow* locked = Find(d.LockedWindow);
    if (!locked) return false;
    for (; w; w = w->Parent)
        if (w == locked) return true;
    return false;
}

namespace {

// Recomputes a DC's device origin and system clip from the current layout. The clip is built in
// screen coordinates and then shifted so that (0,0) is the DC's origin.
void UpdateDC(TWindow* w, TDCRecord& rec) {
    if (rec.Redirected) return; // fixed on its print target; the screen layout does not apply
    TDesktop& d = Desk();
    TRegion clip;
    TPoint origin;
    // A desktop DC keeps the default origin and may draw over the whole screen.
    if (rec.Desktop) {
        clip = TRegion(d.Root->Rect);
    } else {
        // A DC taken with `DCX_LOCKWINDOWUPDATE` keeps drawing inside a locked tree; every other
        // DC there gets an empty clip, so its output is discarded.
        bool locked = IsLockedTree(w) && !rec.LockUpdate;
        origin = rec.Window ? WindowScreenRect(w).TopLeft() : ClientOrigin(w);
        // A DC on the root covers the whole screen unless it asked to clip children, in which case
        // the top-level windows are removed from it.
        if (w == d.Root) {
            clip = TRegion(d.Root->Rect);
            if (rec.ClipChildren) clip = VisibleRegion(w, false, true, false);
        } else if (!locked) {
            clip = VisibleRegion(w, !rec.Window, rec.ClipChildren, rec.ClipSiblings);
        }
        if (locked) clip.SetEmpty();
    }
    // `Extra` is stored in screen coordinates by `GetDCEx`, so it is combined before the shift to
    // DC coordinates.
    if (rec.HasExtra) {
        if (rec.ExtraExclude)
            clip -= rec.Extra;
        else
            clip &= rec.Extra;
    }
    // For example, with a client origin of (116,103), a visible screen rectangle of
    // (116,103)-(200,150) becomes (0,0)-(84,47).
    clip.Offset(-origin.X, -origin.Y);
    SetDCDeviceOrigin(rec.DC, origin);
    SetDCSystemClip(rec.DC, &clip);
}

} // namespace

// Must run after any change that moves, hides, reorders or reshapes a window. Without it, existing
// DCs keep drawing with stale clips. It locks `d.Lock` itself and is also called from code that
// already holds it.
void UpdateAllDCs() {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    for (auto& [id, w] : d.Windows)
        for (TDCRecord& rec : w->DCs) UpdateDC(w.get(), rec);
}

// Briefly taking and releasing `q.Lock` before notifying means a waiter that checked its condition
// under that lock is already waiting, so it cannot miss this wakeup.
void WakeQueue(TQueue& q) {
    { std::lock_guard g(q.Lock); }
    q.Changed.notify_all();
}

namespace {

// Nothing is done when the window's thread has no queue.
void WakeThreadOf(const TWindow* w) {
    if (auto q = QueuePtr(w->Thread)) WakeQueue(*q);
}

} // namespace

// Takes damage in screen coordinates. Each window's client part is added to its `Update` region
// and its thread is woken; any damage outside the client area marks the frame dirty with
// `NcDirty`.
void InvalidateScreen(const TRegion& screen) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    if (screen.IsEmpty()) return;
    // Each window gets the part of the region it shows itself (children excluded).
    std::vector<TWindow*> stack{d.Root};
    while (!stack.empty()) {
        TWindow* w = stack.back();
        stack.pop_back();
        // `continue` also skips pushing the children, so a whole hidden subtree is pruned at once.
        if (!VisibleChain(w)) continue;
        // Children are excluded, so each pixel of damage goes to exactly the window that shows it.
        TRegion vis = VisibleRegion(w, false, true, false);
        vis &= screen;
        if (!vis.IsEmpty()) {
            TRect cs = ClientScreenRect(w);
            TRegion client = vis;
            client.IntersectRect(cs);
            if (!client.IsEmpty()) {
                // `Update` is kept in client coordinates.
                client.Offset(-cs.Left, -cs.Top);
                w->Update |= client;
                w->Erase = true;
                WakeThreadOf(w);
            }
            // `client` is a subset of `vis`, so equal areas mean the damage lies entirely in the
            // client area; any difference means part of it hit the frame.
            if (!(client.Area() == vis.Area())) w->NcDirty = true;
        }
        for (TWindow* ch : w->Children) stack.push_back(ch);
    }
}

} // namespace desktop

using namespace desktop;

// ---- classes --------------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
    // Returns 0 for a null or empty name and for a name already registered in any letter case.
    // Otherwise returns a new atom from `NextAtom`.
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
    EnsureDesktop();
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    std::string key = Upper(wc->lpszClassName);
    if (d.Classes.count(key)) return 0;
    auto c = std::make_shared<TWndClass>();
    c->Name = wc->lpszClassName;
    c->Info = *wc;
    // The caller's name pointer is not kept; `GetClassInfo` points `lpszClassName` at the stored
    // `Name` instead.
    c->Info.lpszClassName = nullptr;
    c->Atom = d.NextAtom++;
    d.Classes[key] = c;
    return c->Atom;
}

// Windows already created keep their shared pointer to the class, so they keep working after it is
// unregistered.
bool UnregisterClass(const char* className, HINSTANCE) {
    if (!className) return false;
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    return d.Classes.erase(Upper(className)) > 0;
}

bool GetClassInfo(HINSTANCE, const char* className, WNDCLASS* wc) {
    if (!className || !wc) return false;
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    auto it = d.Classes.find(Upper(className));
    if (it == d.Classes.end()) return false;
    *wc = it->second->Info;
    // The returned pointer refers to the class object's own string, not to the caller's memory.
    wc->lpszClassName = it->second->Name.c_str();
    return true;
}

// Returns an empty string for an unknown handle.
std::string GetClassName(HWND hwnd) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    return w ? w->Class->Name : std::string();
}

// ---- creation and destruction -----------------------------------------------------------------------

namespace {

// Counts windows placed with `CW_USEDEFAULT`. Positions cycle through 8 diagonal steps of 24
// pixels, so the tenth such window (count 9) lands at (56,56).
int gCascade = 0;

// Removes `w` first, so the position search sees the list without it, then inserts `w` into the
// parent's z-order. Under the root, topmost windows form a band at the front that non-topmost
// windows never enter. For example, with [T1, T2, A, B], where T1 and T2 are topmost, inserting a
// non-topmost `w` after T1 gives position 1, raised to the band end 2, which yields [T1, T2, w, A,
// B].
void InsertChild(TWindow* parent, TWindow* w, HWND after) {
    auto& v = parent->Children;
    std::erase(v, w);
    TDesktop& d = Desk();
    bool top = parent == d.Root;
    auto firstNonTopmost = [&] {
        size_t i = 0;
        if (top)
            while (i < v.size() && (v[i]->ExStyle & WS_EX_TOPMOST)) ++i;
        return i;
    };
    size_t pos;
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        // `HWND_TOP`, `HWND_TOPMOST` and `HWND_NOTOPMOST` all place the window at the top of its
        // own band; the topmost bit itself is set by the caller.
        pos = (top && !(w->ExStyle & WS_EX_TOPMOST)) ? firstNonTopmost() : 0;
    } else if (after == HWND_BOTTOM) {
        pos = v.size();
        if (top && (w->ExStyle & WS_EX_TOPMOST)) pos = firstNonTopmost();
    } else {
        auto it = std::find(v.begin(), v.end(), Find(after));
        // An unknown or missing `after` window puts `w` at the top.
        pos = it == v.end() ? 0 : static_cast<size_t>(it - v.begin()) + 1;
        if (top) {
            size_t band = firstNonTopmost();
            if (w->ExStyle & WS_EX_TOPMOST)
                pos = std::min(pos, band);
            else
                pos = std::max(pos, band);
        }
    }
    v.insert(v.begin() + static_cast<ptrdiff_t>(std::min(pos, v.size())), w);
}

// Keeps owned top-level windows above their owners (owned windows move up with their owner).
void RaiseOwned(TWindow* owner) {
    TDesktop& d = Desk();
    auto& v = d.Root->Children;
    std::vector<TWindow*> owned;
    for (TWindow* t : v)
        if (t->Owner == owner) owned.push_back(t);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        TWindow* o = *it;
        auto oi = std::find(v.begin(), v.end(), o);
        auto wi = std::find(v.begin(), v.end(), owner);
        // An owned window already above its owner keeps its place.
        if (oi > wi) {
            v.erase(oi);
            wi = std::find(v.begin(), v.end(), owner);
            // keep the topmost band intact: a non-topmost owned window never goes above topmost ones
            size_t pos = static_cast<size_t>(wi - v.begin());
            if (!(o->ExStyle & WS_EX_TOPMOST)) {
                size_t band = 0;
                while (band < v.size() && (v[band]->ExStyle & WS_EX_TOPMOST)) ++band;
                pos = std::max(pos, band);
            }
            v.insert(v.begin() + static_cast<ptrdiff_t>(pos), o);
        }
    }
    for (TWindow* o : owned) RaiseOwned(o);
}

TRect ComputeClient(HWND hwnd, const TRect& windowRectInParent) {
    // Asks the window for its client area (WM_NCCALCSIZE) and returns it in window coordinates.
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = windowRectInParent;
    WINDOWPOS pos;
    pos.hwnd = hwnd;
    p.lppos = &pos;
    Send(hwnd, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&p));
    TRect c = p.rgrc[0];
    // The client area is clipped to the window. If nothing is left, it becomes a zero-size
    // rectangle at the window's top-left corner.
    c = IntersectRect(c, windowRectInParent);
    if (c.IsEmpty())
        c = {windowRectInParent.Left, windowRectInParent.Top, windowRectInParent.Left,
             windowRectInParent.Top};
    return OffsetRect(c, -windowRectInParent.Left, -windowRectInParent.Top);
}

void DestroyTree(TWindow* w);

} // namespace

// Builds and registers the window under `d.Lock`, then releases the lock and sends the creation
// messages: `WM_NCCREATE`, then `WM_NCCALCSIZE` through `ComputeClient`, then `WM_CREATE`,
// `WM_SIZE`, `WM_MOVE` and `WM_PARENTNOTIFY`, and finally shows it. Any handler may destroy the
// window, so every step re-finds it by handle and returns null if it is gone.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parentHwnd, HMENU menu, HINSTANCE instance, void* param) {
    EnsureDesktop();
    TDesktop& d = Desk();
    std::unique_lock L(d.Lock);
    if (!className) return nullptr;
    auto cit = d.Classes.find(Upper(className));
    if (cit == d.Classes.end()) return nullptr;
    TWindow* parent = d.Root;
    TWindow* owner = nullptr;
    // A child needs a live parent. A non-child window given a parent handle is placed under the
    // root, and that handle's top-level ancestor becomes its owner.
    if (style & WS_CHILD) {
        parent = Find(parentHwnd);
        if (!parent || parent->Destroying) return nullptr;
    } else if (parentHwnd && parentHwnd != HWND_MESSAGE) {
        owner = Find(parentHwnd);
        while (owner && owner->Parent && owner->Parent != d.Root) owner = owner->Parent;
        if (owner == d.Root) owner = nullptr;
    }
    auto wp = std::make_unique<TWindow>();
    TWindow* w = wp.get();
    w->Id = d.NextId++;
    w->Handle = MakeHandle(w->Id);
    w->Class = cit->second;
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION | WS_CLIPSIBLINGS; // overlapped
    // Every window that is not a child clips its siblings.
    if (!(style & WS_CHILD)) style |= WS_CLIPSIBLINGS;
    bool visible = style & WS_VISIBLE;
    // Visibility, minimize and maximize bits are held back and applied by `ShowWindow` at the end,
    // so the window stays hidden during its creation messages.
    w->Style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->ExStyle = exStyle;
    if ((exStyle & WS_EX_DLGMODALFRAME) || (style & (WS_CAPTION | WS_THICKFRAME)) == WS_CAPTION ||
        (style & WS_THICKFRAME))
        w->ExStyle |= 0; // frames follow the style bits
    w->Proc = cit->second->Info.lpfnWndProc;
    w->Instance = instance;
    w->IdField = reinterpret_cast<LONG_PTR>(menu);
    // Rounds `cbWndExtra` bytes up to 8-byte slots, with negative sizes treated as 0. For example,
    // 12 bytes gives (12+7)/8 = 2 slots.
    w->Extra.assign(static_cast<size_t>(std::max(0, cit->second->Info.cbWndExtra) + 7) / 8, 0);
    w->Text = windowName ? windowName : "";
    w->Parent = parent;
    w->Owner = owner;
    // The creating thread owns the window; `WakeThreadOf` and the thread enumeration use it.
    w->Thread = std::this_thread::get_id();
    if (x == CW_USEDEFAULT) {
        x = 32 + 24 * (gCascade % 8);
        y = 32 + 24 * (gCascade % 8);
        ++gCascade;
    }
    if (width == CW_USEDEFAULT) {
        // The height is also defaulted whenever the width is `CW_USEDEFAULT`. On a 1024x768 screen
        // this gives 682x512.
        width = d.Screen->Width() * 2 / 3;
        height = d.Screen->Height() * 2 / 3;
    }
    w->Rect = Bounds(x, y, std::max(0, width), std::max(0, height));
    w->NormalRect = w->Rect;
    // A new window starts at the top of its siblings; for top-level windows this means just below
    // the topmost band.
    InsertChild(parent, w, HWND_TOP);
    HWND h = w->Handle;
    d.Windows[w->Id] = std::move(wp);
    // The lock is released before any message, since handlers call back into these functions.
    L.unlock();

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parentHwnd;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // A CBT hook may veto creation. The window is then removed directly with `DestroyTree`, so no
    // destroy messages are sent.
    if (HasHooks(WH_CBT)) {
        CBT_CREATEWND cbt{&cs, HWND_TOP};
        if (CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt))) {
            std::lock_guard g(d.Lock);
            if (TWindow* x2 = Find(h)) DestroyTree(x2);
            return nullptr;
        }
    }
    // Returning 0 from `WM_NCCREATE` fails creation, and the partly built window is destroyed
    // normally.
    if (!Send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    w = Find(h);
    if (!w) return nullptr;
    TRect client = ComputeClient(h, w->Rect);
    {
        std::lock_guard g(d.Lock);
        if ((w = Find(h))) w->Client = client;
    }
    if (!w) return nullptr;
    // Returning -1 from `WM_CREATE` fails creation.
    if (Send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!(w = Find(h))) return nullptr;
    // `Created` is set only after `WM_CREATE` succeeds.
    w->Created = true;
    Send(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->Client.Width(), w->Client.Height()));
    if (!(w = Find(h))) return nullptr;
    // `WM_MOVE` reports the client origin in parent coordinates.
    Send(h, WM_MOVE, 0, MAKELPARAM(w->Rect.Left + w->Client.Left, w->Rect.Top + w->Client.Top));
    if (!(w = Find(h))) return nullptr;
    if ((w->Style & WS_CHILD) && !(w->ExStyle & WS_EX_NOPARENTNOTIFY) && w->Parent)
        Send(w->Parent->Handle, WM_PARENTNOTIFY, WM_CREATE, reinterpret_cast<LPARAM>(h));
    if (!IsWindow(h)) return nullptr;
    // The held-back style bits now choose the initial show state; maximize takes priority over
    // minimize, and minimize over plain visible.
    if (style & WS_MAXIMIZE)
        ShowWindow(h, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE)
        ShowWindow(h, SW_SHOWMINIMIZED);
    else if (visible)
        ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : nullptr;
}

namespace {

// DCs still held by callers get an empty clip, so further drawing does nothing. They are parked in
// `OrphanDCs` so that `ReleaseDC` can still delete them.
void ReleaseWindowDCs(TWindow* w) {
    for (TDCRecord& rec : w->DCs) {
        TRegion none;
        SetDCSystemClip(rec.DC, &none);
        OrphanDCs().push_back(rec.DC);
    }
    w->DCs.clear();
}

// Removes a window and its subtree from the desktop (no messages); desk lock held.
void DestroyTree(TWindow* w) {
    TDesktop& d = Desk();
    // The children are iterated over a copy, because each recursive call erases itself from this
    // list.
    for (TWindow* ch : std::vector<TWindow*>(w->Children)) DestroyTree(ch);
    ReleaseWindowDCs(w);
    if (w->Parent) std::erase(w->Parent->Children, w);
    // Windows owned by this one lose their owner rather than keeping a dangling pointer.
    for (auto& [id, o] : d.Windows)
        if (o->Owner == w) o->Owner = nullptr;
    if (w->HasRgn) w->Rgn.SetEmpty();
    HWND h = w->Handle;
    // Every desktop-wide reference to the handle is cleared, so none points at an erased window.
    if (d.Focus == h) d.Focus = nullptr;
    if (d.Active == h) d.Active = nullptr;
    if (d.Mouse.Capture == h) d.Mouse.Capture = nullptr;
    if (d.Mouse.Tracking == h) d.Mouse.Tracking = nullptr;
    if (d.Mouse.LastWindow == h) d.Mouse.LastWindow = nullptr;
    if (d.LockedWindow == h) {
        d.LockedWindow = nullptr;
        d.LockedUpdate.SetEmpty();
    }
    d.Windows.erase(w->Id);
}

// Pre-order, with each parent before its children. `DestroyWindow` relies on this order for
// top-down `WM_DESTROY` and, reversed, bottom-up `WM_NCDESTROY`.
void CollectTree(TWindow* w, std::vector<HWND>& out) {
    out.push_back(w->Handle);
    for (TWindow* ch : w->Children) CollectTree(ch, out);
}

// True when `h` is `root` or one of its descendants; false for a null or unknown `h`.
bool InTree(HWND h, TWindow* root) {
    for (TWindow* w = Find(h); w; w = w->Parent)
        if (w == root) return true;
    return false;
}

} // namespace

// Order: hook veto, then the owned windows, then marking and hiding the whole subtree so what it
// covered is repainted. Next come capture, caret and focus, then handing activation on, then
// `WM_PARENTNOTIFY`, `WM_DESTROY` top-down, `WM_NCDESTROY` bottom-up with timers, and finally
// removal. `Destroying` makes `IsWindow` false from the hide onward and stops re-entrant calls.
bool DestroyWindow(HWND hwnd) {
    TDesktop& d = Desk();
    TWindow* w;
    {
        std::lock_guard g(d.Lock);
        w = Find(hwnd);
        if (!w || w == d.Root || w->Destroying) return false;
    }
    if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0))
        return false;
    // The hook may have destroyed the window already.
    if (!(w = Find(hwnd)) || w->Destroying) return false;
    // Owned windows go first.
    if (w->Parent == d.Root) {
        std::vector<HWND> owned;
        for (auto& [id, o] : d.Windows)
            if (o->Owner == w) owned.push_back(o->Handle);
        // Owned windows are destroyed through the full path, so they get their own messages before
        // their owner.
        for (HWND o : owned) DestroyWindow(o);
        if (!(w = Find(hwnd)) || w->Destroying) return false;
    }
    // Hide it: the pixels below are exposed.
    bool wasActive = false;
    {
        std::lock_guard g(d.Lock);
        // Taken before hiding, with children included, so the whole area the subtree covered is
        // handed to the windows beneath.
        TRegion was = VisibleRegion(w, false, false, true);
        std::vector<HWND> tree;
        CollectTree(w, tree);
        for (HWND h : tree)
            if (TWindow* t = Find(h)) t->Destroying = true;
        w->Style &= ~WS_VISIBLE;
        UpdateAllDCs();
        InvalidateScreen(was);
        // Checked under the lock, before any message can change the active window.
        wasActive = InTree(d.Active, w);
    }
    if (d.Mouse.Capture && InTree(d.Mouse.Capture, w)) ReleaseCapture();
    if (d.Caret.Window && InTree(d.Caret.Window, w)) DestroyCaret();
    if (d.Focus && InTree(d.Focus, w)) {
        HWND f = d.Focus;
        d.Focus = nullptr;
        Send(f, WM_KILLFOCUS, 0, 0);
    }
    if (wasActive) {
        HWND owner = w->Owner ? w->Owner->Handle : nullptr;
        d.Active = nullptr;
        // The messages go to `hwnd` even when the active window was a descendant.
        Send(hwnd, WM_NCACTIVATE, 0, 0);
        Send(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        // Activate the owner, else the next visible top-level window.
        HWND next = nullptr;
        // The owner is preferred when it is visible and enabled. Otherwise the first top-level
        // window in z-order that can be activated takes over.
        if (owner && IsWindowVisible(owner) && IsWindowEnabled(owner)) next = owner;
        if (!next)
            for (TWindow* t : d.Root->Children)
                if (t->Handle != hwnd && IsVisibleSelf(t) && !(t->Style & WS_DISABLED) && !t->Destroying &&
                    !(t->ExStyle & WS_EX_NOACTIVATE)) {
                    next = t->Handle;
                    break;
                }
        if (next) SetActiveWindow(next);
    }
    std::vector<HWND> tree;
    // Collected after the activation messages, so the list matches the subtree as it stands now.
    if ((w = Find(hwnd))) CollectTree(w, tree);
    if ((w = Find(hwnd)) && (w->Style & WS_CHILD) && !(w->ExStyle & WS_EX_NOPARENTNOTIFY) && w->Parent)
        Send(w->Parent->Handle, WM_PARENTNOTIFY, WM_DESTROY, reinterpret_cast<LPARAM>(hwnd));
    for (HWND h : tree) Send(h, WM_DESTROY, 0, 0);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        Send(*it, WM_NCDESTROY, 0, 0);
        DestroyTimersOf(*it);
    }
    std::lock_guard g(d.Lock);
    // The window may already be gone if a handler destroyed it again; the call still returns true.
    if ((w = Find(hwnd))) DestroyTree(w);
    // Covers changed, so existing DCs on other windows need fresh clips.
    UpdateAllDCs();
    return true;
}

// Returns false while the window is being destroyed, even though it is still in the map.
bool IsWindow(HWND hwnd) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    return w && !w->Destroying;
}

bool IsWindowVisible(HWND hwnd) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    return w && VisibleChain(w);
}

bool IsWindowEnabled(HWND hwnd) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    return w && !(w->Style & WS_DISABLED);
}

// Returns the previous disabled state. If nothing changes, it returns at once without sending
// `WM_ENABLE`.
bool EnableWindow(HWND hwnd, bool enable) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w) return false;
    bool wasDisabled = w->Style & WS_DISABLED;
    if (wasDisabled == !enable) return wasDisabled;
    {
        std::lock_guard g(d.Lock);
        if (enable)
            w->Style &= ~WS_DISABLED;
        else
            w->Style |= WS_DISABLED;
    }
    if (!enable) {
        // A disabled window tree gives up keyboard focus and mouse capture before the `WM_ENABLE`
        // notification.
        if (d.Focus && InTree(d.Focus, w)) SetFocus(nullptr);
        if (d.Mouse.Capture && InTree(d.Mouse.Capture, w)) ReleaseCapture();
    }
    Send(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

// The walk moves only through `WS_CHILD` links, so an owned top-level window is never a child of
// its owner. The first non-child ancestor ends the search.
bool IsChild(HWND parent, HWND hwnd) {
    std::lock_guard g(Desk().Lock);
    TWindow* p = Find(parent);
    TWindow* w = Find(hwnd);
    if (!p || !w) return false;
    for (TWindow* a = w; a && (a->Style & WS_CHILD); a = a->Parent)
        if (a->Parent == p) return true;
    return false;
}

// Minimized and maximized states come from `ShowState`, not from style bits.
bool IsIconic(HWND hwnd) {
    TWindow* w = Find(hwnd);
    return w && w->ShowState == SW_SHOWMINIMIZED;
}

bool IsZoomed(HWND hwnd) {
    TWindow* w = Find(hwnd);
    return w && w->ShowState == SW_SHOWMAXIMIZED;
}

// Every window reports process id 1. The thread id is a hash of the owning `std::thread::id` with
// the low bit forced on, so a live window never yields 0, which stands for an unknown handle.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (processId) *processId = w ? 1 : 0;
    return w ? static_cast<DWORD>(std::hash<std::thread::id>()(w->Thread) | 1) : 0;
}

// ---- window data ----------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    // Reads one field by index. Non-negative indexes that are multiples of `sizeof(LONG_PTR)`
    // address the class's extra slots. With an 8-byte `LONG_PTR`, index 8 reads slot 1 and index 4
    // returns 0.
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->Proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->Instance);
    case GWLP_HWNDPARENT:
        // For a child this is the parent; for a top-level window it is the owner.
        return reinterpret_cast<LONG_PTR>((w->Style & WS_CHILD) ? w->Parent->Handle
                                                                : (w->Owner ? w->Owner->Handle : nullptr));
    case GWLP_ID: return w->IdField;
    case GWL_STYLE:
        // The stored `Style` has no minimize or maximize bits; they are rebuilt from `ShowState`.
        return static_cast<LONG_PTR>(
            w->Style | (w->ShowState == SW_SHOWMINIMIZED ? static_cast<UINT>(WS_MINIMIZE) : 0u) |
            (w->ShowState == SW_SHOWMAXIMIZED ? static_cast<UINT>(WS_MAXIMIZE) : 0u));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ExStyle);
    case GWLP_USERDATA: return w->UserData;
    default:
        if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
            static_cast<size_t>(index) / sizeof(LONG_PTR) < w->Extra.size())
            return w->Extra[static_cast<size_t>(index) / sizeof(LONG_PTR)];
        return 0;
    }
}

// Returns the previous value, read through `GetWindowLongPtr`, for every index, including rejected
// changes.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC: {
        std::lock_guard g(d.Lock);
        w->Proc = reinterpret_cast<WNDPROC>(value);
        return old;
    }
    case GWLP_HINSTANCE: w->Instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWLP_ID: w->IdField = value; return old;
    case GWLP_USERDATA: w->UserData = value; return old;
    case GWLP_HWNDPARENT: {
        // Only top-level windows can change owner this way. The new owner is widened to its
        // top-level ancestor, and the root or the window itself means no owner.
        if (w->Style & WS_CHILD) return old;
        TWindow* o = Find(reinterpret_cast<HWND>(value));
        while (o && o->Parent && o->Parent != d.Root) o = o->Parent;
        if (o == d.Root || o == w) o = nullptr;
        // refuse cycles of ownership
        for (TWindow* a = o; a; a = a->Owner)
            if (a == w) return old;
        std::lock_guard g(d.Lock);
        w->Owner = o;
        // Owned windows must sit above their owner, so a visible window is restacked right away.
        if (o && IsVisibleSelf(w)) {
            RaiseOwned(o);
            UpdateAllDCs();
        }
        return old;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        struct {
            DWORD oldStyle, newStyle;
        } ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        // The handler may rewrite `ss.newStyle`; the stored value is taken after it returns. If
        // the window is gone by then, nothing is changed.
        Send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        if (!(w = Find(hwnd))) return old;
        {
            std::lock_guard g(d.Lock);
            if (index == GWL_STYLE) {
                DWORD keep = w->Style & WS_VISIBLE;
                // `SetWindowLongPtr` cannot show or hide a window: the current `WS_VISIBLE` bit is
                // kept, and minimize and maximize bits are dropped because `ShowState` holds them.
                w->Style = (ss.newStyle & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) | keep;
            } else {
                w->ExStyle = ss.newStyle;
            }
            UpdateAllDCs();
        }
        Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        return old;
    }
    default:
        if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
            static_cast<size_t>(index) / sizeof(LONG_PTR) < w->Extra.size())
            w->Extra[static_cast<size_t>(index) / sizeof(LONG_PTR)] = value;
        return old;
    }
}

// Reads the class record shared by every window of the class; unknown indexes give 0.
LONG_PTR GetClassLongPtr(HWND hwnd, int index) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    case GCL_STYLE: return w->Class->Info.style;
    case GCLP_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(w->Class->Info.hbrBackground);
    case GCLP_HCURSOR: return reinterpret_cast<LONG_PTR>(w->Class->Info.hCursor);
    case GCLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->Class->Info.lpfnWndProc);
    default: return 0;
    }
}

// Changes the shared class record, so every window of that class sees the new value. Returns 0 for
// unknown indexes.
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w) return 0;
    LONG_PTR old = GetClassLongPtr(hwnd, index);
    WNDCLASS& c = w->Class->Info;
    switch (index) {
    case GCL_STYLE: c.style = static_cast<UINT>(value); break;
    case GCLP_HBRBACKGROUND: c.hbrBackground = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: c.hCursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_WNDPROC: c.lpfnWndProc = reinterpret_cast<WNDPROC>(value); break;
    default: return 0;
    }
    return old;
}

bool SetProp(HWND hwnd, std::string_view name, void* data) {
    TWindow* w = Find(hwnd);
    if (!w) return false;
    // An existing entry with the same name is overwritten.
    w->Props[std::string(name)] = data;
    return true;
}

void* GetProp(HWND hwnd, std::string_view name) {
    TWindow* w = Find(hwnd);
    if (!w) return nullptr;
    auto it = w->Props.find(name);
    return it == w->Props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, std::string_view name) {
    TWindow* w = Find(hwnd);
    if (!w) return nullptr;
    auto it = w->Props.find(name);
    if (it == w->Props.end()) return nullptr;
    void* v = it->second;
    w->Props.erase(it);
    return v;
}

bool SetWindowText(HWND hwnd, std::string_view text) {
    // Copying into a `std::string` guarantees a terminated buffer for the handler. The result is
    // nonzero only if the handler returns nonzero.
    std::string s(text);
    return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str())) != 0;
}

std::string GetWindowText(HWND hwnd) {
    std::string s;
    // The handler receives a pointer to a `std::string` to fill, not a character buffer.
    Send(hwnd, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&s));
    return s;
}

int GetWindowTextLength(HWND hwnd) {
    // The length comes entirely from the window's `WM_GETTEXTLENGTH` handler.
    return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- tree -----------------------------------------------------------------------------------------

HWND GetDesktopWindow() {
    EnsureDesktop();
    return Desk().Root->Handle;
}

// Returns the parent for a child window and the owner, or null, for a top-level window.
HWND GetParent(HWND hwnd) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w) return nullptr;
    if (w->Style & WS_CHILD) return w->Parent ? w->Parent->Handle : nullptr;
    return w->Owner ? w->Owner->Handle : nullptr;
}

// A null `newParent` means the root. Moving a window under itself or one of its descendants is
// refused. The returned old parent is null when it was the root.
HWND SetParent(HWND hwnd, HWND newParent) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w || w == d.Root) return nullptr;
    TWindow* np = newParent ? Find(newParent) : d.Root;
    if (!np) return nullptr;
    for (TWindow* a = np; a; a = a->Parent)
        if (a == w) return nullptr; // would make a cycle
    HWND old = w->Parent ? w->Parent->Handle : nullptr;
    if (old == d.Root->Handle) old = nullptr;
    TRegion was;
    {
        std::lock_guard g(d.Lock);
        was = VisibleRegion(w, false, false, true);
        // keep the position relative to the new parent's client area as given (platform behaviour)
        std::erase(w->Parent->Children, w);
        w->Parent = np;
        // `WS_CHILD` follows the new parent, so a window moved to the root becomes top-level.
        // Ownership is always dropped.
        if (np == d.Root)
            w->Style &= ~WS_CHILD;
        else
            w->Style |= WS_CHILD;
        w->Owner = nullptr;
        InsertChild(np, w, HWND_TOP);
        UpdateAllDCs();
        // Both the old and new covers are invalidated, since the window may now show in a
        // different place or z-order.
        InvalidateScreen(was);
        InvalidateScreen(VisibleRegion(w, false, false, true));
    }
    return old;
}

// Returns null for the root and for unknown flags. `GA_ROOT` gives the top-level ancestor, which
// is the window itself when top-level. `GA_ROOTOWNER` then follows the owner chain to its end.
HWND GetAncestor(HWND hwnd, UINT flags) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    TWindow* w = Find(hwnd);
    if (!w || w == d.Root) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->Parent ? w->Parent->Handle : nullptr;
    case GA_ROOT:
        while (w->Parent && w->Parent != d.Root) w = w->Parent;
        return w->Handle;
    case GA_ROOTOWNER:
        while (w->Parent && w->Parent != d.Root) w = w->Parent;
        while (w->Owner) w = w->Owner;
        return w->Handle;
    default: return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w) return nullptr;
    // `Children` is in z-order, so the first child is the topmost.
    if (cmd == GW_CHILD) return w->Children.empty() ? nullptr : w->Children.front()->Handle;
    if (cmd == GW_OWNER) return w->Owner ? w->Owner->Handle : nullptr;
    // The root has no siblings, so the sibling commands return null for it.
    if (!w->Parent) return nullptr;
    auto& v = w->Parent->Children;
    auto it = std::find(v.begin(), v.end(), w);
    switch (cmd) {
    // `GW_HWNDFIRST` is the top of the z-order and `GW_HWNDNEXT` moves downward.
    case GW_HWNDFIRST: return v.front()->Handle;
    case GW_HWNDLAST: return v.back()->Handle;
    case GW_HWNDNEXT: return (it + 1) < v.end() ? (*(it + 1))->Handle : nullptr;
    case GW_HWNDPREV: return it > v.begin() ? (*(it - 1))->Handle : nullptr;
    default: return nullptr;
    }
}

// A null handle means the desktop, so the result is the topmost top-level window.
HWND GetTopWindow(HWND hwnd) {
    if (!hwnd) hwnd = GetDesktopWindow();
    return GetWindow(hwnd, GW_CHILD);
}

// Snapshots every descendant in pre-order under the lock, then calls `fn` without it. Windows
// destroyed in the meantime are skipped. Returns false for an unknown parent or when `fn` stops
// the walk.
bool EnumChildWindows(HWND parent, const std::function<bool(HWND)>& fn) {
    std::vector<HWND> all;
    {
        std::lock_guard g(Desk().Lock);
        TWindow* p = Find(parent);
        if (!p) return false;
        for (TWindow* ch : p->Children) CollectTree(ch, all);
    }
    for (HWND h : all)
        if (IsWindow(h) && !fn(h)) return false;
    return true;
}

// Only top-level windows are enumerated, from the top of the z-order down.
bool EnumWindows(const std::function<bool(HWND)>& fn) {
    EnsureDesktop();
    std::vector<HWND> all;
    {
        std::lock_guard g(Desk().Lock);
        for (TWindow* t : Desk().Root->Children) all.push_back(t->Handle);
    }
    for (HWND h : all)
        if (IsWindow(h) && !fn(h)) return false;
    return true;
}

// Compares against the same hashed thread id that `GetWindowThreadProcessId` reports.
bool EnumThreadWindows(DWORD threadId, const std::function<bool(HWND)>& fn) {
    return EnumWindows([&](HWND h) {
        if (GetWindowThreadProcessId(h, nullptr) != threadId) return true;
        return fn(h);
    });
}

// ---- position, size, z-order ----------------------------------------------------------------------

namespace {

// Copies screen pixels of `region` (screen coordinates) from `region - (dx, dy)`.
void MovePixels(const TRegion& region, int dx, int dy) {
    // Works under the screen lock. The source area is copied to a temporary buffer first, so
    // overlapping source and destination rows cannot overwrite pixels before they are read.
    TDesktop& d = Desk();
    if (region.IsEmpty() || (dx == 0 && dy == 0)) return;
    TDib& s = *d.Screen;
    std::lock_guard g(*d.ScreenLock);
    NoteSurfaceChange();
    TRect b = IntersectRect(region.Bounds(), s.BoundsRect());
    // Source pixels off the screen are dropped, so only pixels that actually exist are moved.
    TRect src = IntersectRect(OffsetRect(b, -dx, -dy), s.BoundsRect());
    if (src.IsEmpty()) return;
    std::vector<uint32_t> tmp(static_cast<size_t>(src.Width()) * src.Height());
    for (int y = src.Top; y < src.Bottom; ++y)
        std::memcpy(&tmp[static_cast<size_t>(y - src.Top) * src.Width()], s.Row(y) + src.Left,
                    sizeof(uint32_t) * src.Width());
    TRect dstValid = OffsetRect(src, dx, dy);
    // Only destination pixels that are both inside `region` and supplied by the source are
    // written. With dx = 10, the destination pixel at x is read from the temporary buffer at x -
    // 10 - `src.Left`.
    region.ForEachRectIn(IntersectRect(dstValid, s.BoundsRect()), [&](const TRect& r) {
        for (int y = r.Top; y < r.Bottom; ++y)
            std::memcpy(s.Row(y) + r.Left,
                        &tmp[static_cast<size_t>(y - dy - src.Top) * src.Width() + (r.Left - dx - src.Left)],
                        sizeof(uint32_t) * r.Width());
    });
}

} // namespace

// Lets `WM_WINDOWPOSCHANGING` edit the request, then works out the new rectangle and client area
// (which may send `WM_NCCALCSIZE`). Under the lock it applies geometry, visibility and z-order,
// refreshes DCs and repaints. It then fixes up activation, focus and capture, and reports the
// final position with `WM_WINDOWPOSCHANGED`.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w || w == d.Root || w->Destroying) return false;
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    if (!(flags & SWP_NOSENDCHANGING)) {
        Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if (!(w = Find(hwnd)) || w->Destroying) return false;
        // The handler may also change the flags, so the rest uses its copy.
        flags = pos.flags;
    }
    TRect oldRect = w->Rect;
    TRect newRect = oldRect;
    // Negative sizes are clamped to 0. For example, old (10,10)-(110,60) with x=20, y=30, cx=200,
    // cy=-5 becomes (20,30)-(220,30).
    if (!(flags & SWP_NOMOVE)) newRect = OffsetRect(newRect, pos.x - oldRect.Left, pos.y - oldRect.Top);
    if (!(flags & SWP_NOSIZE))
        newRect = {newRect.Left, newRect.Top, newRect.Left + std::max(0, pos.cx),
                   newRect.Top + std::max(0, pos.cy)};
    bool sized = newRect.Width() != oldRect.Width() || newRect.Height() != oldRect.Height();
    bool moved = newRect.TopLeft() != oldRect.TopLeft();
    TRect newClient = w->Client;
    // The client area is recomputed only when the size changes or the frame is said to have
    // changed; a plain move keeps it.
    if (sized || (flags & SWP_FRAMECHANGED)) {
        newClient = ComputeClient(hwnd, newRect);
        if (!(w = Find(hwnd))) return false;
    }
    bool clientChanged = newClient != w->Client;
    bool wasVisible = VisibleChain(w);
    HWND top = GetAncestor(hwnd, GA_ROOT);
    TRegion before, after;
    TRect oldClientScreen;
    {
        std::lock_guard g(d.Lock);
        // Captured before the change, with children included, so everything the window covered can
        // be compared with `after`.
        before = VisibleRegion(w, false, false, true);
        oldClientScreen = ClientScreenRect(w);
        w->Rect = newRect;
        w->Client = newClient;
        if (flags & SWP_SHOWWINDOW) w->Style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW) w->Style &= ~WS_VISIBLE;
        if (!(flags & SWP_NOZORDER) && w->Parent) {
            // The topmost bit is changed only for top-level windows.
            if (pos.hwndInsertAfter == HWND_TOPMOST && w->Parent == d.Root) w->ExStyle |= WS_EX_TOPMOST;
            if (pos.hwndInsertAfter == HWND_NOTOPMOST && w->Parent == d.Root) w->ExStyle &= ~WS_EX_TOPMOST;
            // Inserting a window after itself leaves its z-order as it is.
            if (pos.hwndInsertAfter != hwnd) InsertChild(w->Parent, w, pos.hwndInsertAfter);
            // After restacking, the owner's owned windows, and then this window's own, are lifted
            // back above their owners.
            if (w->Parent == d.Root && !(flags & SWP_NOOWNERZORDER)) {
                // an owned window never goes below its owner
                if (w->Owner) RaiseOwned(w->Owner);
                RaiseOwned(w);
            }
        }
        after = VisibleRegion(w, false, false, true);
        UpdateAllDCs();
        if (!(flags & SWP_NOREDRAW) && w->Redraw) {
            // What the window showed and still shows moves with it; the rest is repainted. `source`
            // is the part whose pixels may travel; `before` stays the whole old cover, so that
            // everything the window no longer covers (its old frame included) is repainted by
            // whatever lies beneath.
            TRegion kept;
            TRegion source = before;
            // A transparent window's pixels belong to what lies beneath it: they never travel.
            bool copy = !(flags & SWP_NOCOPYBITS) && wasVisible && !before.IsEmpty() &&
                        !(w->ExStyle & WS_EX_TRANSPARENT);
            if (copy && sized) {
                UINT cs = w->Class->Info.style;
                // Classes with `CS_HREDRAW` or `CS_VREDRAW` repaint fully when that dimension
                // changes, so no old pixels are kept.
                if ((cs & CS_HREDRAW) && newRect.Width() != oldRect.Width()) copy = false;
                if ((cs & CS_VREDRAW) && newRect.Height() != oldRect.Height()) copy = false;
            }
            if (copy && (sized || clientChanged)) {
                // keep only the client area, whose contents stay anchored at its top-left
                TRect ncs = ClientScreenRect(w);
                // Old client pixels only line up if the client area moved by exactly the window's
                // offset; a change in frame thickness breaks this.
                if (ncs.TopLeft() - oldClientScreen.TopLeft() != newRect.TopLeft() - oldRect.TopLeft())
                    copy = false;
                // After a resize only client pixels may travel, since the frame is redrawn anyway.
                source.IntersectRect(oldClientScreen);
            }
            TPoint delta = newRect.TopLeft() - oldRect.TopLeft();
            if (copy) {
                kept = source;
                kept.Offset(delta.X, delta.Y);
                kept &= after;
                // Pixels are kept only where they still show after the move; the clip by `after`
                // already excludes newly covered areas.
                if (sized || clientChanged) kept.IntersectRect(ClientScreenRect(w));
                MovePixels(kept, delta.X, delta.Y);
                // update regions travel with the window; valid pixels outside them stay valid
            }
            // Exposed areas go to the windows beneath; `fresh` is the part of the new cover that
            // got no copied pixels and must be painted by this window.
            TRegion exposed = before;
            exposed -= after;
            InvalidateScreen(exposed);
            TRegion fresh = after;
            fresh -= kept;
            InvalidateScreen(fresh);
            if (sized || clientChanged || (flags & SWP_FRAMECHANGED)) w->NcDirty = true;
        } else if (flags & SWP_FRAMECHANGED) {
            // A frame change without a redraw clears `NcDirty`; a frame change with one sets it.
            w->NcDirty = !(flags & SWP_NOREDRAW);
        }
    }
    (void)moved;
    bool isTop = w->Parent == d.Root;
    // A top-level window that is visible, enabled and activatable is activated when it is shown or
    // restacked, unless `SWP_NOACTIVATE` is set.
    if (isTop && !(flags & SWP_NOACTIVATE) && (w->Style & WS_VISIBLE) &&
        ((flags & SWP_SHOWWINDOW) || !(flags & SWP_NOZORDER)) && d.Active != hwnd &&
        !(w->ExStyle & WS_EX_NOACTIVATE) && !(w->Style & WS_DISABLED))
        SetActiveWindow(hwnd);
    // When a visible window is hidden: focus moves to a visible parent for a child, or is cleared.
    // Capture is released. An active top-level window hands activation to its owner or the next
    // candidate, or sends its own deactivation messages when no candidate exists.
    if ((flags & SWP_HIDEWINDOW) && wasVisible) {
        w = Find(hwnd);
        if (w && d.Focus && InTree(d.Focus, w)) {
            HWND p = (w->Style & WS_CHILD) && w->Parent ? w->Parent->Handle : nullptr;
            SetFocus(p && IsWindowVisible(p) ? p : nullptr);
        }
        if (w && d.Mouse.Capture && InTree(d.Mouse.Capture, w)) ReleaseCapture();
        if (isTop && d.Active == hwnd) {
            HWND next = nullptr;
            if (w && w->Owner && IsWindowVisible(w->Owner->Handle)) next = w->Owner->Handle;
            if (!next)
                for (TWindow* t : d.Root->Children)
                    if (t->Handle != hwnd && IsVisibleSelf(t) && !(t->Style & WS_DISABLED) &&
                        !(t->ExStyle & WS_EX_NOACTIVATE)) {
                        next = t->Handle;
                        break;
                    }
            if (next)
                SetActiveWindow(next);
            else {
                d.Active = nullptr;
                Send(hwnd, WM_NCACTIVATE, 0, 0);
                Send(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
            }
        }
    }
    (void)top;
    // Handlers may have destroyed the window; the move still counts as done.
    if (!IsWindow(hwnd)) return true;
    pos.flags = flags;
    // The final message reports `SWP_NOSIZE` and `SWP_NOMOVE` when nothing actually changed, and
    // the rectangle as stored, not as requested.
    if (!sized) pos.flags |= SWP_NOSIZE;
    if (!moved) pos.flags |= SWP_NOMOVE;
    w = Find(hwnd);
    pos.x = w->Rect.Left;
    pos.y = w->Rect.Top;
    pos.cx = w->Rect.Width();
    pos.cy = w->Rect.Height();
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
    // Keeps the z-order and never activates; `repaint` false suppresses all invalidation.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

bool BringWindowToTop(HWND hwnd) {
    // Activation is not suppressed, so a visible top-level window is also activated.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

TRect MinimizedRect(TWindow* w) {
    // A minimized window is 160 pixels wide, one caption plus two frames tall, at the bottom-left
    // of the work area. With a 20-pixel caption and 4-pixel frames it is 28 pixels tall.
    int ch = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    TRect work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // A child minimizes or maximizes within its parent's client area instead of the work area.
    if (w->Style & WS_CHILD) work = {0, 0, w->Parent->Client.Width(), w->Parent->Client.Height()};
    return {work.Left, work.Bottom - ch, work.Left + 160, work.Bottom};
}

TRect MaximizedRect(TWindow* w) {
    TRect work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    if (w->Style & WS_CHILD) work = {0, 0, w->Parent->Client.Width(), w->Parent->Client.Height()};
    int fx, fy, cap;
    FrameMetrics(w->Style, w->ExStyle, fx, fy, cap);
    // Grows the area by the frame widths on each side, so the frame lies just outside it.
    return InflateRect(work, fx, fy);
}

} // namespace

// Returns whether the window was visible before. It maps `cmd` to show, activate and a target
// `ShowState`. A state change moves the window to the matching rectangle through `SetWindowPos`.
// Otherwise it only shows, hides or activates.
bool ShowWindow(HWND hwnd, int cmd) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w || w == d.Root) return false;
    bool wasVisible = w->Style & WS_VISIBLE;
    UINT swp = SWP_NOZORDER;
    int state = w->ShowState;
    bool show = true, activate = true;
    switch (cmd) {
    case SW_HIDE: show = false; break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: activate = false; break;
    case SW_SHOWMINNOACTIVE:
        activate = false;
        state = SW_SHOWMINIMIZED;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        state = SW_SHOWMINIMIZED;
        activate = cmd == SW_SHOWMINIMIZED;
        break;
    case SW_SHOWMAXIMIZED: state = SW_SHOWMAXIMIZED; break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        if (state != SW_SHOWNORMAL) state = SW_SHOWNORMAL;
        break;
    default: break;
    }
    if (state != w->ShowState) {
        // A CBT hook may veto a minimize, maximize or restore.
        if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_MINMAX, reinterpret_cast<WPARAM>(hwnd), cmd))
            return wasVisible;
        if (!(w = Find(hwnd))) return wasVisible;
        // The restore rectangle is saved only when leaving the normal state, so going from
        // minimized to maximized keeps it.
        if (w->ShowState == SW_SHOWNORMAL) w->NormalRect = w->Rect;
        TRect r = state == SW_SHOWMAXIMIZED   ? MaximizedRect(w)
                  : state == SW_SHOWMINIMIZED ? MinimizedRect(w)
                                              : w->NormalRect;
        w->ShowState = state;
        if (show && !wasVisible) {
            // `WM_SHOWWINDOW` is sent only when a hidden window becomes visible, and before it is
            // moved.
            Send(hwnd, WM_SHOWWINDOW, 1, 0);
            if (!IsWindow(hwnd)) return wasVisible;
        }
        SetWindowPos(hwnd, HWND_TOP, r.Left, r.Top, r.Width(), r.Height(),
                     SWP_FRAMECHANGED | (show ? static_cast<UINT>(SWP_SHOWWINDOW) : 0u) |
                         (activate ? 0u : static_cast<UINT>(SWP_NOACTIVATE)) |
                         (activate ? 0u : static_cast<UINT>(SWP_NOZORDER)));
        // Minimizing takes keyboard focus away from the window and its descendants.
        if (state == SW_SHOWMINIMIZED && IsWindow(hwnd) && d.Focus && InTree(d.Focus, Find(hwnd)))
            SetFocus(nullptr);
        return wasVisible;
    }
    if (show == wasVisible) {
        // With no visibility change, a show command can still activate a top-level window.
        if (show && activate && (w->Style & WS_CHILD) == 0 && d.Active != hwnd) SetActiveWindow(hwnd);
        return wasVisible;
    }
    Send(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    if (!(w = Find(hwnd))) return wasVisible;
    swp |= SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    // An activating show of a top-level window also brings it to the top; every other case keeps
    // the z-order and does not activate.
    if (!activate || !show || (w->Style & WS_CHILD))
        swp |= SWP_NOACTIVATE;
    else
        swp &= ~SWP_NOZORDER;
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, swp);
    return wasVisible;
}

bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
    TWindow* w = Find(hwnd);
    if (!w || !wp) return false;
    // A hidden window reports `SW_HIDE` whatever its minimized or maximized state.
    wp->showCmd = static_cast<UINT>(!(w->Style & WS_VISIBLE) ? SW_HIDE : w->ShowState);
    // In the normal state the current rectangle is the normal one; otherwise the saved
    // `NormalRect` is reported.
    wp->rcNormalPosition = w->ShowState == SW_SHOWNORMAL ? w->Rect : w->NormalRect;
    wp->ptMinPosition = MinimizedRect(w).TopLeft();
    wp->ptMaxPosition = MaximizedRect(w).TopLeft();
    return true;
}

bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    TWindow* w = Find(hwnd);
    if (!w || !wp) return false;
    // The rectangle is applied at once only in the normal state; otherwise it is used when
    // `ShowWindow` later restores the window.
    w->NormalRect = wp->rcNormalPosition;
    if (w->ShowState == SW_SHOWNORMAL)
        SetWindowPos(hwnd, nullptr, wp->rcNormalPosition.Left, wp->rcNormalPosition.Top,
                     wp->rcNormalPosition.Width(), wp->rcNormalPosition.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(wp->showCmd));
    return true;
}

// Takes ownership of `rgn` in every case, deleting it even when the handle is invalid. A null
// `rgn` removes the window's region. Returns 1 on success and 0 for an unknown handle or the root.
int SetWindowRgn(HWND hwnd, HRGN rgn, bool redraw) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w || w == d.Root) {
        if (rgn) DeleteObject(rgn);
        return 0;
    }
    std::lock_guard g(d.Lock);
    // Both covers use clipped siblings and include children.
    TRegion before = VisibleRegion(w, false, false, true);
    if (rgn) {
        w->Rgn = GetRegion(rgn);
        w->HasRgn = true;
        DeleteObject(rgn); // the window owns it
    } else {
        w->HasRgn = false;
        w->Rgn.SetEmpty();
    }
    TRegion after = VisibleRegion(w, false, false, true);
    UpdateAllDCs();
    if (redraw) {
        // With `redraw`, only the areas that changed are invalidated: what was uncovered goes to
        // the windows beneath, and what is newly covered goes to this window.
        TRegion exposed = before;
        exposed -= after;
        InvalidateScreen(exposed);
        TRegion fresh = after;
        fresh -= before;
        InvalidateScreen(fresh);
    }
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
    TWindow* w = Find(hwnd);
    // Returns `ERROR` when the window has no region; otherwise copies it into the caller's `HRGN`
    // in window coordinates.
    if (!w || !rgn || !w->HasRgn) return ERROR;
    SetRegion(rgn, w->Rgn);
    return w->Rgn.Complexity();
}

// ---- coordinates ------------------------------------------------------------------------------------

bool GetWindowRect(HWND hwnd, TRect* rect) {
    // Screen coordinates, found by walking up the parents.
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w || !rect) return false;
    *rect = WindowScreenRect(w);
    return true;
}

bool GetClientRect(HWND hwnd, TRect* rect) {
    // Always has its origin at (0,0); only the size comes from `Client`.
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w || !rect) return false;
    *rect = {0, 0, w->Client.Width(), w->Client.Height()};
    return true;
}

bool ClientToScreen(HWND hwnd, TPoint* p) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w || !p) return false;
    *p = *p + ClientOrigin(w);
    return true;
}

bool ScreenToClient(HWND hwnd, TPoint* p) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w || !p) return false;
    *p = *p - ClientOrigin(w);
    return true;
}

// A null handle stands for the screen, whose origin stays (0,0). The return value packs dx in the
// low word and dy in the high word. For example, mapping from a client origin of (116,103) to one
// of (16,3) gives dx = 100, dy = 100.
int MapWindowPoints(HWND from, HWND to, TPoint* points, UINT count) {
    std::lock_guard g(Desk().Lock);
    TPoint a, b;
    if (from) {
        TWindow* w = Find(from);
        if (!w) return 0;
        a = ClientOrigin(w);
    }
    if (to) {
        TWindow* w = Find(to);
        if (!w) return 0;
        b = ClientOrigin(w);
    }
    int dx = a.X - b.X, dy = a.Y - b.Y;
    for (UINT i = 0; points && i < count; ++i) points[i] = points[i] + TPoint{dx, dy};
    return static_cast<int>(MAKELPARAM(dx, dy));
}

namespace {

// The region test uses window coordinates, matching how `Rgn` is stored.
bool HitsWindow(const TWindow* w, TPoint screen) {
    TRect r = WindowScreenRect(w);
    if (!r.Contains(screen)) return false;
    if (w->HasRgn && !w->Rgn.Contains(screen.X - r.Left, screen.Y - r.Top)) return false;
    return true;
}

} // namespace

// Takes the first visible top-level window in z-order whose shape contains the point. It then
// descends into children only while the point lies in the current window's client area, since a
// hit on the frame belongs to the window itself. A point on no top-level window returns the
// desktop.
HWND WindowFromPoint(TPoint screen) {
    EnsureDesktop();
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    // The deepest visible, enabled window under the point (disabled children pass to their parent).
    TWindow* found = nullptr;
    for (TWindow* t : d.Root->Children)
        if (IsVisibleSelf(t) && HitsWindow(t, screen)) {
            found = t;
            break;
        }
    if (!found) return d.Root->Handle;
    for (;;) {
        if (!ClientScreenRect(found).Contains(screen)) break;
        TWindow* next = nullptr;
        for (TWindow* ch : found->Children)
            if (IsVisibleSelf(ch) && !(ch->Style & WS_DISABLED) && HitsWindow(ch, screen)) {
                next = ch;
                break;
            }
        if (!next) break;
        found = next;
    }
    return found->Handle;
}

HWND ChildWindowFromPointEx(HWND parent, TPoint client, UINT flags) {
    std::lock_guard g(Desk().Lock);
    TWindow* p = Find(parent);
    if (!p) return nullptr;
    TPoint s = client + ClientOrigin(p);
    // A point outside the parent's client area gives null, except for the root.
    if (!TRect{0, 0, p->Client.Width(), p->Client.Height()}.Contains(client) && p != Desk().Root)
        return nullptr;
    // Only direct children are tested, top first. If none is hit, the parent itself is returned.
    for (TWindow* ch : p->Children) {
        if ((flags & CWP_SKIPINVISIBLE) && !IsVisibleSelf(ch)) continue;
        if ((flags & CWP_SKIPDISABLED) && (ch->Style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (ch->ExStyle & WS_EX_TRANSPARENT)) continue;
        if (HitsWindow(ch, s)) return ch->Handle;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, TPoint client) {
    return ChildWindowFromPointEx(parent, client, CWP_ALL);
}

TRegion GetVisibleRegion(HWND hwnd, bool clientOnly, bool clipChildren) {
    std::lock_guard g(Desk().Lock);
    TWindow* w = Find(hwnd);
    if (!w) return {};
    // The window's own `WS_CLIPSIBLINGS` bit decides sibling clipping here.
    return VisibleRegion(w, clientOnly, clipChildren, (w->Style & WS_CLIPSIBLINGS) != 0);
}

// ---- DCs ------------------------------------------------------------------------------------------

namespace {

// Print targets of windows whose non-client area is being printed on this thread (innermost last).
struct TPrintRedirect {
    HWND Window;
    HDC Target;
};
// Each thread has its own stack, so a redirection affects only window DCs requested on the
// printing thread.
thread_local std::vector<TPrintRedirect> GPrintRedirects;

// Searches from the back, so the innermost redirection of a window wins.
HDC RedirectTarget(HWND hwnd) {
    for (auto it = GPrintRedirects.rbegin(); it != GPrintRedirects.rend(); ++it)
        if (it->Window == hwnd) return it->Target;
    return nullptr;
}

// A DC over the target's surface whose (0, 0) is the target's logical origin, limited to the window's
// size and to all of the target's own clipping (a window DC target keeps its visible region).
HDC CreateRedirectedDC(TWindow* w, HDC target) {
    // Returns null when the target has no surface to draw on.
    TDibPtr surface = GetDCSurface(target);
    if (!surface) return nullptr;
    TPoint origin{0, 0};
    // Finds where the target's logical (0,0) lies in device space. The target's clip is shifted by
    // that amount into the window's frame coordinates.
    LPtoDP(target, &origin, 1);
    TRegion clip(TRect{0, 0, w->Rect.Width(), w->Rect.Height()});
    TRegion allowed = GetDCEffectiveClip(target);
    allowed.Offset(-origin.X, -origin.Y);
    clip &= allowed;
    const TPoint device = GetDCDeviceOrigin(target);
    return CreateSurfaceDC(surface, {device.X + origin.X, device.Y + origin.Y}, &clip);
}

} // namespace

namespace desktop {

void PrintNonClient(HWND hwnd, HDC target) {
    // While `WM_NCPAINT` runs, `GetDCEx` with `DCX_WINDOW` on this window draws into `target`. The
    // entry is popped on both normal return and exception, so a throwing handler cannot leave the
    // redirection in place.
    GPrintRedirects.push_back({hwnd, target});
    try {
        Send(hwnd, WM_NCPAINT, 1, 0);
    } catch (...) {
        GPrintRedirects.pop_back();
        throw;
    }
    GPrintRedirects.pop_back();
}

bool PrintRedirected(HWND hwnd) {
    return RedirectTarget(hwnd) != nullptr;
}

} // namespace desktop

// A null handle gives a desktop DC. A window DC requested during `PrintNonClient` is redirected to
// the print target with a fixed clip. Otherwise a screen DC is created, clipped by `UpdateDC`, and
// recorded on the window so later layout changes refresh it. Returns null for a destroyed window.
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    EnsureDesktop();
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    TDCRecord rec;
    TWindow* w;
    if (!hwnd) {
        w = d.Root;
        rec.Desktop = true;
    } else {
        w = Find(hwnd);
        if (!w || w->Destroying) return nullptr;
    }
    rec.Window = flags & DCX_WINDOW;
    // A context taken for outline dragging over a locked window draws over its children unless asked
    // not to, whatever the window's own style says.
    rec.ClipChildren = (flags & DCX_CLIPCHILDREN) ||
                       (w != d.Root && (w->Style & WS_CLIPCHILDREN) && !(flags & DCX_LOCKWINDOWUPDATE));
    // Sibling clipping applies if either the flag or the window's style asks for it.
    rec.ClipSiblings = (flags & DCX_CLIPSIBLINGS) || (w->Style & WS_CLIPSIBLINGS);
    rec.LockUpdate = flags & DCX_LOCKWINDOWUPDATE;
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        rec.HasExtra = true;
        rec.ExtraExclude = flags & DCX_EXCLUDERGN;
        rec.Extra = GetRegion(clip);
        // The extra region arrives in window or client coordinates and is stored in screen
        // coordinates, so `UpdateDC` can combine it with the visible region.
        TPoint o = rec.Window ? WindowScreenRect(w).TopLeft() : ClientOrigin(w);
        rec.Extra.Offset(o.X, o.Y);
    }
    // The caller's region is deleted only when it was used; otherwise the caller keeps ownership.
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) DeleteObject(clip);
    if (rec.Window && hwnd) {
        if (HDC target = RedirectTarget(hwnd)) {
            rec.DC = CreateRedirectedDC(w, target);
            if (!rec.DC) return nullptr;
            rec.Redirected = true;
            // A redirected DC is recorded too, so `ReleaseDC` can find it. `UpdateDC` skips it
            // later.
            w->DCs.push_back(rec);
            return rec.DC;
        }
    }
    TRegion none;
    // Starts with an empty clip; `UpdateDC` sets the real origin and clip before the DC is handed
    // out.
    rec.DC = CreateSurfaceDC(d.Screen, {0, 0}, &none);
    if (!rec.DC) return nullptr;
    UpdateDC(w, rec);
    w->DCs.push_back(rec);
    return rec.DC;
}

HDC GetDC(HWND hwnd) {
    return GetDCEx(hwnd, nullptr, 0);
}
HDC GetWindowDC(HWND hwnd) {
    return GetDCEx(hwnd, nullptr, DCX_WINDOW);
}

// The window argument is ignored: the DC is looked up in every window's records and then among
// orphans. Returns 0 when it is found in neither.
int ReleaseDC(HWND, HDC dc) {
    if (!dc) return 0;
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    for (auto& [id, w] : d.Windows) {
        auto it = std::find_if(w->DCs.begin(), w->DCs.end(), [&](const TDCRecord& r) { return r.DC == dc; });
        if (it != w->DCs.end()) {
            w->DCs.erase(it);
            DeleteDC(dc);
            return 1;
        }
    }
    auto& orphans = OrphanDCs();
    auto it = std::find(orphans.begin(), orphans.end(), dc);
    if (it != orphans.end()) {
        orphans.erase(it);
        DeleteDC(dc);
        return 1;
    }
    return 0;
}

HWND WindowFromDC(HDC dc) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    for (auto& [id, w] : d.Windows)
        for (const TDCRecord& r : w->DCs)
            if (r.DC == dc) return r.Desktop ? nullptr : w->Handle;
    return nullptr;
}

TDibPtr GetScreenSurface() {
    EnsureDesktop();
    return Desk().Screen;
}

// Copies screen pixels under the screen lock. A null rectangle means the whole screen; otherwise
// the rectangle is first clipped to the screen.
TDibPtr CaptureScreen(const TRect* screenRect) {
    EnsureDesktop();
    TDesktop& d = Desk();
    std::lock_guard g(*d.ScreenLock);
    TRect r = screenRect ? IntersectRect(*screenRect, d.Screen->BoundsRect()) : d.Screen->BoundsRect();
    auto out = std::make_shared<TDib>(r.Width(), r.Height());
    for (int y = r.Top; y < r.Bottom; ++y)
        std::memcpy(out->Row(y - r.Top), d.Screen->Row(y) + r.Left, sizeof(uint32_t) * r.Width());
    return out;
}

// Captures the screen pixels under the window's rectangle, so anything overlapping the window is
// included.
TDibPtr CaptureWindow(HWND hwnd) {
    TRect r;
    if (!GetWindowRect(hwnd, &r)) return nullptr;
    return CaptureScreen(&r);
}

namespace desktop {

// Desk lock held by the caller.
void ResetState() {
    // Returns focus, activation, mouse, keyboard, caret, cursor, lock and user-setting state to
    // fixed defaults. It leaves the window tree, classes and screen contents untouched.
    TDesktop& d = Desk();
    d.Focus = d.Active = nullptr;
    d.AppForeground = true;
    d.Mouse = TMouseState{};
    std::memset(d.KeyState, 0, sizeof d.KeyState);
    std::memset(d.AsyncKeyState, 0, sizeof d.AsyncKeyState);
    d.Caret = TCaret{};
    d.Cursor = nullptr;
    d.CursorShowCount = 0;
    d.LockedWindow = nullptr;
    d.LockedUpdate.SetEmpty();
    d.Beeps = 0;
    d.MetricOverrides.clear();
    d.HasWorkArea = false;
    d.DragFullWindows = true;
    d.MenuAnimation = true;
    d.GradientCaptions = true;
    d.DoubleClickTime = 500;
    d.CaretBlinkTime = 530;
    d.SwapButtons = false;
}

} // namespace desktop

} // namespace qel
