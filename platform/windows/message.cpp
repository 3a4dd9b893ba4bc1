// Messages and the queue, hooks, timers, the default window procedure, input routing, focus,
// activation, capture, caret and cursors.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/core/clock.h"
#include "platform/graphics/surface_changes.h"
#include "platform/windows/animate_window.h"
#include "platform/windows/backend.h"
#include "platform/windows/desktop.h"
#include "platform/windows/thread.h"

namespace qel {

using namespace desktop;

namespace desktop {

// Returns the thread's queue, creating and registering it on the first request, so messages posted
// to a thread that has never read its queue still wait there for it. The result is never null: it
// is either the existing entry or a new one.
std::shared_ptr<TQueue> QueuePtr(std::thread::id thread) {
    TDesktop& d = Desk();
    std::lock_guard g(d.QueuesLock);
    auto it = d.Queues.find(thread);
    if (it != d.Queues.end()) return it->second;
    auto q = std::make_shared<TQueue>();
    q->Thread = thread;
    d.Queues[thread] = q;
    return q;
}

// The calling thread takes the cached path through CurrentQueue; any other thread's queue goes
// through the locked map. The reference stays usable only because queues are not removed from
// Desk().Queues, which ResetDesktop also keeps, emptying their contents instead.
TQueue& QueueOf(std::thread::id thread) {
    if (thread == std::this_thread::get_id()) return CurrentQueue();
    return *QueuePtr(thread);
}

// The first call on each thread does one locked lookup (creating the queue if needed); every later
// call is a plain read of the thread-local pointer.
TQueue& CurrentQueue() {
    // Queues are never removed from the desktop, so the pointer stays valid for the thread's lifetime.
    thread_local TQueue* tQueue __attribute__((tls_model("initial-exec"))) = nullptr;
    if (!tQueue) tQueue = QueuePtr(std::this_thread::get_id()).get();
    return *tQueue;
}

namespace {
// Static object whose constructor runs at static initialization and hands SetSyncWakeUp a callback
// that wakes the main thread's queue. A main thread blocked in GetMessage or WaitMessage then
// re-evaluates its ready predicate, which includes SyncRequestPending.
struct TWakeInstaller {
    TWakeInstaller() {
        SetSyncWakeUp([] {
            if (auto q = QueuePtr(MainThreadID())) WakeQueue(*q);
        });
    }
} gWakeInstaller;
} // namespace

// ---- hooks ------------------------------------------------------------------------------------------

bool HasHooks(int kind) {
    // Hooks are per thread: only hooks installed by the calling thread count, and a hook of
    // another thread is never reported.
    TDesktop& d = Desk();
    // Fast path: with no hooks at all the desk lock is not taken. HookCount is stored with release
    // order after every change to Hooks, so a zero read here means the list was empty.
    if (d.HookCount.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard g(d.Lock);
    auto self = std::this_thread::get_id();
    for (auto& h : d.Hooks)
        if (h->Kind == kind && !h->Removed && h->Thread == self) return true;
    return false;
}

namespace {

// Walks Hooks in installation order, taking only the calling thread's hooks of `kind`. With
// `after` null it returns the first live one; otherwise it returns the first live one following
// the hook whose handle is `after`. If `after` is not in the list, nothing is ever passed and null
// ends the chain. The shared_ptr keeps the hook's function alive after the lock is released.
std::shared_ptr<THook> NextHook(int kind, HHOOK after) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    auto self = std::this_thread::get_id();
    bool passed = after == nullptr;
    for (auto& h : d.Hooks) {
        if (h->Kind != kind || h->Thread != self) continue;
        if (!passed) {
            if (h->Handle == after) passed = true;
            continue;
        }
        if (!h->Removed) return h;
    }
    return nullptr;
}

} // namespace

// Only the first hook of the chain runs here; later ones run only if each hook calls
// CallNextHookEx. The first hook's result is returned, and callers treat nonzero from WH_CBT,
// WH_KEYBOARD and WH_MOUSE as "drop this".
LRESULT CallHooks(int kind, int code, WPARAM w, LPARAM l) {
    auto h = NextHook(kind, nullptr);
    if (!h) return 0;
    return h->Proc(code, w, l);
}

// ---- sending -----------------------------------------------------------------------------------------

LRESULT Send(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    // The procedure and the owning thread are read under the desk lock, which is released before
    // any call. The cross-thread path waits on another thread that may itself need the desk lock,
    // so holding it across the wait would stall both.
    TDesktop& d = Desk();
    WNDPROC proc;
    std::thread::id owner;
    {
        std::lock_guard g(d.Lock);
        TWindow* win = Find(hwnd);
        // An unknown handle gives 0 without calling anything.
        if (!win) return 0;
        proc = win->Proc;
        owner = win->Thread;
    }
    if (owner != std::this_thread::get_id()) {
        // Another thread's window: its own thread runs the procedure while this one waits.
        if (owner == MainThreadID()) {
            LRESULT r = 0;
            TThread::Synchronize(nullptr, [&] { r = Send(hwnd, msg, w, l); });
            return r;
        }
        // For a worker thread the request goes onto its Sent deque and the wake-up reaches it if
        // it waits in GetMessage, whose predicate checks Sent. It runs the request in
        // RunSentRequests only when it next reads its queue, so this thread blocks until the owner
        // pumps messages.
        auto q = QueuePtr(owner);
        auto req = std::make_shared<TSentRequest>();
        req->Hwnd = hwnd;
        req->Msg = msg;
        req->W = w;
        req->L = l;
        {
            std::lock_guard g(q->Lock);
            q->Sent.push_back(req);
        }
        q->Changed.notify_all();
        std::unique_lock g(q->Lock);
        // Done is set under the same q->Lock, so the predicate cannot miss the completion between
        // check and sleep.
        q->Changed.wait(g, [&] { return req->Done; });
        // An exception thrown by the procedure on the owner thread is carried in the request and
        // rethrown in the sender.
        if (req->Error) std::rethrow_exception(req->Error);
        return req->Result;
    }
    return CallOwnProc(proc, hwnd, msg, w, l);
}

namespace {
// Marks the window and each ancestor below the desktop as Painted. The climb stops at the first
// ancestor already marked, because everything above it was marked when it was.
void NotePainted(HWND hwnd) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    for (TWindow* w = Find(hwnd); w && w != d.Root && !w->Painted; w = w->Parent) w->Painted = true;
}
} // namespace

// Order per call: the WM_PAINT note, the WH_CALLWNDPROC hook (wParam 1 and a CWPSTRUCT), then the
// procedure. A window without a procedure goes to DefWindowProc without counting in SendDepth.
// Messages dispatched through DispatchMessage also come here, so SendDepth counts every procedure
// call made through this function.
LRESULT CallOwnProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) NotePainted(hwnd);
    if (HasHooks(WH_CALLWNDPROC)) {
        CWPSTRUCT cwp{l, w, msg, hwnd};
        CallHooks(WH_CALLWNDPROC, HC_ACTION, 1, reinterpret_cast<LPARAM>(&cwp));
    }
    if (!proc) return DefWindowProc(hwnd, msg, w, l);
    TQueue& q = CurrentQueue();
    ++q.SendDepth;
    // The guard undoes the increment even when the procedure throws, so SendDepth returns to its
    // earlier value on every exit.
    struct TDepth {
        TQueue& Q;
        ~TDepth() { --Q.SendDepth; }
    } depth{q};
    return proc(hwnd, msg, w, l);
}

} // namespace desktop

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Send(hwnd, msg, wParam, lParam);
}

// Calls the procedure directly, with no hooks, no SendDepth counting and no switch to the owner
// thread; a null procedure gives 0.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// Climbs to the top-level window, the child of the desktop, and reports its flag. NotePainted sets
// that flag when it or any window inside it receives WM_PAINT.
bool IsWindowPainted(HWND hwnd) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    TWindow* w = Find(hwnd);
    if (!w) return false;
    while (w->Parent && w->Parent != d.Root) w = w->Parent;
    return w->Painted;
}

bool InSendMessage() {
    return CurrentQueue().SendDepth > 0;
}

// The low bit is forced on so the id is never 0, which SetWindowsHookEx takes as "no particular
// thread". PostThreadMessage rebuilds the same expression to find a queue by this id.
DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(std::hash<std::thread::id>()(std::this_thread::get_id()) | 1);
}

// ---- object window procedures ------------------------------------------------------------------------

namespace {

// A fixed pool of distinct plain function pointers, InstanceProc<0> to InstanceProc<1023>. Each
// forwards to the std::function in its slot, so a bound method can be used where a WNDPROC is
// needed, up to 1024 at once.
constexpr size_t kInstanceSlots = 1024;
std::array<TWndMethod, kInstanceSlots>& InstanceSlots() {
    // Allocated once and never deleted, so it stays usable during static destruction.
    static std::array<TWndMethod, kInstanceSlots>* s = new std::array<TWndMethod, kInstanceSlots>;
    return *s;
}
std::mutex gInstanceLock;

template <size_t I>
LRESULT InstanceProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    TWndMethod method;
    {
        std::lock_guard g(gInstanceLock);
        method = InstanceSlots()[I];
    }
    return method ? method(h, m, w, l) : DefWindowProc(h, m, w, l);
}

template <size_t... I>
constexpr std::array<WNDPROC, sizeof...(I)> MakeInstanceTable(std::index_sequence<I...>) {
    return {&InstanceProc<I>...};
}
const std::array<WNDPROC, kInstanceSlots> kInstanceProcs =
    MakeInstanceTable(std::make_index_sequence<kInstanceSlots>());

} // namespace

// Takes the first free slot. A null method is replaced by a DefWindowProc forwarder so the slot
// reads as taken, since an empty std::function marks a free slot. A freed slot is handed out again
// with the same WNDPROC. Throws EOutOfResources when all 1024 are in use.
WNDPROC MakeObjectInstance(TWndMethod method) {
    std::lock_guard g(gInstanceLock);
    auto& slots = InstanceSlots();
    for (size_t i = 0; i < kInstanceSlots; ++i)
        if (!slots[i]) {
            slots[i] = method ? std::move(method) : TWndMethod([](HWND h, UINT m, WPARAM w, LPARAM l) {
                return DefWindowProc(h, m, w, l);
            });
            return kInstanceProcs[i];
        }
    throw EOutOfResources("Too many object window procedures");
}

// Clears the slot whose pointer matches; an unknown pointer changes nothing. A window still
// holding the pointer then gets DefWindowProc behaviour from InstanceProc.
void FreeObjectInstance(WNDPROC proc) {
    std::lock_guard g(gInstanceLock);
    for (size_t i = 0; i < kInstanceSlots; ++i)
        if (kInstanceProcs[i] == proc) InstanceSlots()[i] = nullptr;
}

// ---- posting -------------------------------------------------------------------------------------------

namespace {

// Appends a posted message; its time is set by the receiving thread (see TQueue::Unstamped).
void PostTo(TQueue& q, const MSG& m) {
    {
        std::lock_guard g(q.Lock);
        q.Posted.push_back(m);
        ++q.Unstamped;
    }
    // Notified after the lock is dropped, so a woken waiter can take the lock at once.
    q.Changed.notify_all();
}

// Gives the messages posted since the last look the current time. Queue lock held.
void StampPosted(TQueue& q) {
    // Every message posted since the last look gets one clock reading. For example, with Unstamped
    // 3 and Posted holding 5, only the last three are stamped. The min keeps the count within what
    // the deque holds.
    if (q.Unstamped == 0) return;
    const DWORD now = GetTickCount();
    const size_t n = std::min(q.Unstamped, q.Posted.size());
    for (auto it = q.Posted.end() - static_cast<ptrdiff_t>(n); it != q.Posted.end(); ++it) it->time = now;
    q.Unstamped = 0;
}

} // namespace

// A null window posts a thread message to the caller's own queue. A window that is gone or being
// destroyed makes this return false. The message carries time 0 until its receiver stamps it, and
// the pointer position at the moment of posting.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TQueue* q = nullptr;
    if (!hwnd) {
        q = &CurrentQueue();
    } else {
        std::thread::id thread;
        {
            std::lock_guard g(Desk().Lock);
            TWindow* w = Find(hwnd);
            if (!w || w->Destroying) return false;
            thread = w->Thread;
        }
        q = thread == std::this_thread::get_id() ? &CurrentQueue() : QueuePtr(thread).get();
    }
    PostTo(*q, MSG{hwnd, msg, wParam, lParam, 0, Desk().Mouse.Pos});
    return true;
}

// Finds the target by recomputing each queue's GetCurrentThreadId value, so only threads that
// already have a queue can be reached; otherwise it returns false. If several queues match, the
// last in map order is used.
bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    TDesktop& d = Desk();
    std::shared_ptr<TQueue> q;
    {
        std::lock_guard g(d.QueuesLock);
        for (auto& [id, qq] : d.Queues)
            if (static_cast<DWORD>(std::hash<std::thread::id>()(id) | 1) == threadId) q = qq;
    }
    if (!q) return false;
    PostTo(*q, MSG{nullptr, msg, wParam, lParam, 0, {}});
    return true;
}

// A flag rather than a queued message: repeated calls keep only the last exit code and produce one
// WM_QUIT. PeekInternal reports it after posted messages and input, but ahead of paint and timers.
void PostQuitMessage(int exitCode) {
    TQueue& q = CurrentQueue();
    {
        std::lock_guard g(q.Lock);
        q.Quit = true;
        q.QuitCode = exitCode;
    }
    q.Changed.notify_all();
}

// Names compare case-insensitively because the key is upper-cased; for example "MyMsg" and "MYMSG"
// give the same number. Numbers are handed out upward from NextRegistered until 0xFFFF, after
// which new names get 0; an empty name always gets 0.
UINT RegisterWindowMessage(std::string_view name) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    if (name.empty()) return 0;
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = d.RegisteredMessages.find(key);
    if (it != d.RegisteredMessages.end()) return it->second;
    if (d.NextRegistered > 0xFFFF) return 0;
    return d.RegisteredMessages[key] = d.NextRegistered++;
}

// ---- timers --------------------------------------------------------------------------------------------

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse, TIMERPROC proc) {
    // An interval of 0 becomes 1 ms. The lock covers the lookup, the replacement and the
    // insertion, so two calls cannot add duplicates of one window timer.
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    if (hwnd && !Find(hwnd)) return 0;
    if (elapse == 0) elapse = 1;
    uint64_t now = Clock().Milliseconds();
    if (hwnd) {
        // The same window and id re-arm the existing entry with the new interval, procedure and
        // due time, keeping its thread and Method. The return value is the id, or 1 when the id is
        // 0.
        for (TTimer& t : d.Timers)
            if (t.Window == hwnd && t.Id == id) {
                t.Interval = elapse;
                t.Proc = proc;
                t.Due = now + elapse;
                t.Order = d.TimerOrder++;
                return id ? id : 1;
            }
    } else {
        // Windowless timers ignore the given id and draw a fresh one from NextTimerId, so two
        // windowless timers never replace each other.
        id = d.NextTimerId++;
    }
    TTimer t;
    t.Window = hwnd;
    t.Id = id;
    t.Interval = elapse;
    t.Proc = proc;
    t.Due = now + elapse;
    t.Order = d.TimerOrder++;
    // A window timer belongs to the window's thread: TakeTimer serves only the calling thread's
    // timers, so its WM_TIMER comes out of that thread's loop.
    t.Thread = hwnd ? Find(hwnd)->Thread : std::this_thread::get_id();
    d.Timers.push_back(t);
    // A thread already waiting computed its deadline from NextTimerDue before this timer existed.
    // The wake-up makes it recompute, so a timer earlier than that deadline still fires on time.
    if (auto q = QueuePtr(t.Thread)) WakeQueue(*q);
    return hwnd ? (id ? id : 1) : id;
}

// Creates a windowless timer without a procedure and then attaches the function. DispatchMessage
// finds the function by id when a WM_TIMER has a null window and lParam 0.
uintptr_t SetTimerMethod(UINT elapse, std::function<void()> method) {
    uintptr_t id = SetTimer(nullptr, 0, elapse, nullptr);
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    for (TTimer& t : d.Timers)
        if (!t.Window && t.Id == id) t.Method = std::move(method);
    return id;
}

// Both the window and the id must match, so a windowless timer needs a null hwnd and the id
// SetTimer returned; the caret's timer is excluded. WM_TIMER is produced from d.Timers each time
// the queue is read, so once the entry is gone no further WM_TIMER is produced for it.
bool KillTimer(HWND hwnd, uintptr_t id) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    auto n =
        std::erase_if(d.Timers, [&](const TTimer& t) { return t.Window == hwnd && t.Id == id && !t.Caret; });
    // drop WM_TIMER messages of it already queued
    return n > 0;
}

namespace desktop {
// Unlike KillTimer this also removes caret timers. Called with null, it removes every windowless
// timer, the caret's included.
void DestroyTimersOf(HWND hwnd) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    std::erase_if(d.Timers, [&](const TTimer& t) { return t.Window == hwnd; });
}
} // namespace desktop

// ---- caret ---------------------------------------------------------------------------------------------

namespace {

// DSTINVERT inverts the pixels, so a second inversion restores them. Drawn tracks which of the two
// states is on screen. The rectangle is in client coordinates, matching the DC from GetDC. If the
// window is gone nothing is drawn and Drawn stays as it was.
void InvertCaret() {
    TDesktop& d = Desk();
    TWindow* w = Find(d.Caret.Window);
    if (!w) return;
    HDC dc = GetDC(d.Caret.Window);
    TRect r = d.Caret.Rect;
    PatBlt(dc, r.Left, r.Top, r.Width(), r.Height(), DSTINVERT);
    ReleaseDC(d.Caret.Window, dc);
    d.Caret.Drawn = !d.Caret.Drawn;
}

// Runs as the caret timer's TIMERPROC: TakeTimer puts the procedure into lParam and
// DispatchMessage calls it. Each tick flips the caret only while it is shown.
void CaretTick(HWND, UINT, uintptr_t, DWORD) {
    TDesktop& d = Desk();
    if (d.Caret.Window && d.Caret.HideCount == 0) InvertCaret();
}

// Drops any earlier caret timer so at most one exists, then adds a windowless one owned by the
// calling thread, which therefore does the blinking. The interval is CaretBlinkTime, at least 1
// ms.
void StartCaretTimer() {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    std::erase_if(d.Timers, [](const TTimer& t) { return t.Caret; });
    TTimer t;
    t.Id = d.NextTimerId++;
    t.Interval = std::max(1u, d.CaretBlinkTime);
    t.Proc = CaretTick;
    t.Due = Clock().Milliseconds() + t.Interval;
    t.Order = d.TimerOrder++;
    t.Thread = std::this_thread::get_id();
    t.Caret = true;
    d.Timers.push_back(t);
}

} // namespace

namespace desktop {
// Removes the caret image if it is on screen. It is used before drawing over the caret and before
// moving it.
void CaretErase() {
    TDesktop& d = Desk();
    if (d.Caret.Window && d.Caret.Drawn) InvertCaret();
}
// Puts the image back only when the caret is shown (HideCount 0) and not already drawn, so it
// never inverts twice into the erased state.
void CaretRestore() {
    TDesktop& d = Desk();
    if (d.Caret.Window && !d.Caret.Drawn && d.Caret.HideCount == 0) InvertCaret();
}
} // namespace desktop

// Replaces any existing caret. The caret starts hidden (HideCount 1) at client (0, 0); width 0 or
// less becomes SM_CXBORDER and height 0 or less becomes 16. The bitmap is not used. The timer runs
// at once, but its ticks do nothing until ShowCaret.
bool CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!IsWindow(hwnd)) return false;
    DestroyCaret();
    TDesktop& d = Desk();
    d.Caret.Window = hwnd;
    d.Caret.Rect = {0, 0, width > 0 ? width : GetSystemMetrics(SM_CXBORDER), height > 0 ? height : 16};
    d.Caret.HideCount = 1;
    d.Caret.Drawn = false;
    StartCaretTimer();
    return true;
}

// Erases while Caret.Window is still set, so the inversion reaches the window before the state is
// reset.
bool DestroyCaret() {
    TDesktop& d = Desk();
    if (!d.Caret.Window) return false;
    CaretErase();
    d.Caret = TCaret{};
    std::lock_guard g(d.Lock);
    std::erase_if(d.Timers, [](const TTimer& t) { return t.Caret; });
    return true;
}

// A null hwnd matches the caret's window. Each HideCaret needs one ShowCaret; for example, two
// HideCaret calls on a shown caret need two ShowCaret calls. When the count reaches 0 the caret is
// drawn at once and the timer restarts, so the first blink comes a full interval later.
bool ShowCaret(HWND hwnd) {
    TDesktop& d = Desk();
    if (!d.Caret.Window || (hwnd && hwnd != d.Caret.Window)) return false;
    if (d.Caret.HideCount > 0 && --d.Caret.HideCount == 0) {
        CaretRestore();
        StartCaretTimer();
    }
    return true;
}

// Hides nest: only the step from 0 to 1 erases the image, and later hides just count.
bool HideCaret(HWND hwnd) {
    TDesktop& d = Desk();
    if (!d.Caret.Window || (hwnd && hwnd != d.Caret.Window)) return false;
    if (d.Caret.HideCount++ == 0) CaretErase();
    return true;
}

// The caret is erased at the old place, moved with its size kept, and redrawn only if it had been
// drawn. A caret in the off phase of a blink therefore stays off after moving.
bool SetCaretPos(int x, int y) {
    TDesktop& d = Desk();
    if (!d.Caret.Window) return false;
    bool drawn = d.Caret.Drawn;
    CaretErase();
    d.Caret.Rect = Bounds(x, y, d.Caret.Rect.Width(), d.Caret.Rect.Height());
    if (drawn) CaretRestore();
    return true;
}

bool GetCaretPos(TPoint* p) {
    TDesktop& d = Desk();
    if (!d.Caret.Window || !p) return false;
    *p = d.Caret.Rect.TopLeft();
    return true;
}

UINT GetCaretBlinkTime() {
    return Desk().CaretBlinkTime;
}
// 0 is stored as 1. The running caret timer keeps its old interval until StartCaretTimer runs
// again, from CreateCaret or from ShowCaret when the caret becomes shown.
bool SetCaretBlinkTime(UINT ms) {
    Desk().CaretBlinkTime = ms ? ms : 1;
    return true;
}

// ---- cursors -------------------------------------------------------------------------------------------

namespace {

// A cursor handle is the address of its record. Records are only ever appended, never removed, so
// a handle stays valid for the process's lifetime.
struct TCursorRec {
    int Id = 0;
    std::string Name;
    TDibPtr Image, Mask;
    TPoint Hot;
};
std::vector<std::unique_ptr<TCursorRec>>& Cursors() {
    // Leaked on purpose, like InstanceSlots, so the records outlive static destruction.
    static auto* v = new std::vector<std::unique_ptr<TCursorRec>>;
    return *v;
}
std::mutex gCursorLock;

} // namespace

// Values below 0x10000 are integer ids rather than names. Only ids in the fixed list are accepted,
// and each gets one record on first use, so the same id always returns the same handle. These
// records have no image: GetCursorShape fails for them and GetCursorId reports the id. Names match
// only cursors made by CreateCursorFromDib; the instance is not used.
HCURSOR LoadCursor(HINSTANCE, const char* name) {
    std::lock_guard g(gCursorLock);
    uintptr_t v = reinterpret_cast<uintptr_t>(name);
    auto& all = Cursors();
    if (v < 0x10000) {
        static const int ids[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                  32644, 32645, 32646, 32648, 32649, 32650, 32651};
        if (std::find(std::begin(ids), std::end(ids), static_cast<int>(v)) == std::end(ids)) return nullptr;
        for (auto& c : all)
            if (c->Id == static_cast<int>(v)) return reinterpret_cast<HCURSOR>(c.get());
        auto c = std::make_unique<TCursorRec>();
        c->Id = static_cast<int>(v);
        all.push_back(std::move(c));
        return reinterpret_cast<HCURSOR>(all.back().get());
    }
    if (!name) return nullptr;
    for (auto& c : all)
        if (!c->Name.empty() && c->Name == name) return reinterpret_cast<HCURSOR>(c.get());
    return nullptr;
}

// Each call adds a new record, even for a repeated name; LoadCursor by name returns the earliest
// one. A cursor with an empty name can never be found by LoadCursor.
HCURSOR CreateCursorFromDib(TDibPtr image, TDibPtr mask, TPoint hotSpot, std::string_view name) {
    std::lock_guard g(gCursorLock);
    auto c = std::make_unique<TCursorRec>();
    c->Image = std::move(image);
    c->Mask = std::move(mask);
    c->Hot = hotSpot;
    c->Name = std::string(name);
    Cursors().push_back(std::move(c));
    return reinterpret_cast<HCURSOR>(Cursors().back().get());
}

HCURSOR SetCursor(HCURSOR cursor) {
    TDesktop& d = Desk();
    HCURSOR old = d.Cursor;
    d.Cursor = cursor;
    // The backend hears only of real changes, so setting the same cursor repeatedly costs nothing.
    if (TBackend* b = GetBackend(); b && old != cursor) b->CursorChanged(cursor);
    return old;
}

HCURSOR GetCursor() {
    return Desk().Cursor;
}

int ShowCursor(bool show) {
    // Only the counter changes; the result is the new count, such as 0 after one show and one
    // hide.
    return Desk().CursorShowCount += show ? 1 : -1;
}

// Fails for unknown handles and for id cursors, which have no image. Any null output pointer is
// skipped.
bool GetCursorShape(HCURSOR cursor, TDibPtr* image, TDibPtr* mask, TPoint* hotSpot) {
    std::lock_guard g(gCursorLock);
    for (auto& c : Cursors())
        if (reinterpret_cast<HCURSOR>(c.get()) == cursor) {
            if (!c->Image) return false;
            if (image) *image = c->Image;
            if (mask) *mask = c->Mask;
            if (hotSpot) *hotSpot = c->Hot;
            return true;
        }
    return false;
}

// 0 for a cursor made from an image or an unknown handle.
int GetCursorId(HCURSOR cursor) {
    std::lock_guard g(gCursorLock);
    for (auto& c : Cursors())
        if (reinterpret_cast<HCURSOR>(c.get()) == cursor) return c->Id;
    return 0;
}

// ---- focus and activation --------------------------------------------------------------------------------

namespace {

// True when h is root itself or lies anywhere inside it.
bool InTreeOf(HWND h, HWND root) {
    for (TWindow* w = Find(h); w; w = w->Parent)
        if (w->Handle == root) return true;
    return false;
}

// Activates the top-level window of `hwnd`. It returns the previous active window, or null when
// the window is disabled, being destroyed or vetoed by a WH_CBT hook. When that window is already
// active it returns at once without any messages.
HWND ActivateWindow(HWND hwnd, bool mouse) {
    TDesktop& d = Desk();
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (!top) return nullptr;
    HWND old = d.Active;
    if (top == old) return old;
    TWindow* t = Find(top);
    if (!t || (t->Style & WS_DISABLED) || t->Destroying) return nullptr;
    if (HasHooks(WH_CBT)) {
        CBTACTIVATESTRUCT cbt{mouse, old};
        if (CallHooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&cbt)))
            return nullptr;
    }
    // The old window hears of its deactivation first and loses the focus if the focus lies inside
    // it. Focus is cleared before WM_KILLFOCUS, so that handler sees no focused window.
    if (old && IsWindow(old)) {
        Send(old, WM_NCACTIVATE, 0, reinterpret_cast<LPARAM>(top));
        Send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
        if (d.Focus && InTreeOf(d.Focus, old)) {
            HWND f = d.Focus;
            d.Focus = nullptr;
            Send(f, WM_KILLFOCUS, 0, 0);
        }
    }
    // Those handlers may have destroyed the new window; activation then stops with nothing made
    // active.
    if (!IsWindow(top)) return old;
    if (!d.AppForeground) SetApplicationForeground(true);
    // Active is set before the activation messages, so their handlers already see the new window
    // as active. SWP_NOACTIVATE raises it without re-entering activation. Its default WM_ACTIVATE
    // then moves the focus into it.
    d.Active = top;
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Send(top, WM_NCACTIVATE, 1, reinterpret_cast<LPARAM>(old));
    Send(top, WM_ACTIVATE, mouse ? WA_CLICKACTIVE : WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    return old;
}

} // namespace

// Returns the previously active window, or null for an invalid handle or a refused activation.
HWND SetActiveWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return nullptr;
    return ActivateWindow(hwnd, false);
}

HWND GetActiveWindow() {
    return Desk().Active;
}
// Null while the application is in the background, even though an active window is remembered.
HWND GetForegroundWindow() {
    return Desk().AppForeground ? Desk().Active : nullptr;
}

// Returns true for any live window, even when the activation itself is refused.
bool SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    SetApplicationForeground(true);
    ActivateWindow(hwnd, false);
    return true;
}

// Does nothing when the state is unchanged. Top-level windows are collected before any message is
// sent, so handlers that create or destroy windows do not disturb the enumeration. The active
// window's frame is then repainted through WM_NCACTIVATE.
void SetApplicationForeground(bool foreground) {
    TDesktop& d = Desk();
    if (d.AppForeground == foreground) return;
    d.AppForeground = foreground;
    std::vector<HWND> tops;
    EnumWindows([&](HWND h) {
        tops.push_back(h);
        return true;
    });
    for (HWND h : tops) Send(h, WM_ACTIVATEAPP, foreground ? 1 : 0, 0);
    if (!foreground && d.Active) {
        Send(d.Active, WM_NCACTIVATE, 0, 0);
    } else if (foreground && d.Active) {
        Send(d.Active, WM_NCACTIVATE, 1, 0);
    }
}

bool IsApplicationForeground() {
    return Desk().AppForeground;
}

// Only a window of the calling thread that is not being destroyed can take the focus, and a WH_CBT
// hook may veto. A window in an inactive top-level activates that window first, returning null if
// that fails. Focusing the window that already has focus returns it without messages.
HWND SetFocus(HWND hwnd) {
    TDesktop& d = Desk();
    HWND old = d.Focus;
    if (hwnd) {
        TWindow* w = Find(hwnd);
        if (!w || w->Destroying || w->Thread != std::this_thread::get_id()) return nullptr;
        if (HasHooks(WH_CBT) &&
            CallHooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(old)))
            return nullptr;
        HWND top = GetAncestor(hwnd, GA_ROOT);
        if (top != d.Active) {
            ActivateWindow(top, false);
            if (d.Active != top) return nullptr;
            // Activation may itself have moved the focus, for instance through the default
            // WM_ACTIVATE, so the previous focus is read again.
            old = d.Focus;
        }
        if (d.Focus == hwnd) return hwnd;
    } else if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_SETFOCUS, 0, reinterpret_cast<LPARAM>(old))) {
        return nullptr;
    }
    old = d.Focus;
    // Focus changes before the messages go out. WM_SETFOCUS is sent only if focus is still `hwnd`
    // after the WM_KILLFOCUS handler, which may have moved it elsewhere.
    d.Focus = hwnd;
    if (old && IsWindow(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && IsWindow(hwnd) && d.Focus == hwnd) Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return Desk().Focus;
}

// ---- capture -------------------------------------------------------------------------------------------

HWND SetCapture(HWND hwnd) {
    // An invalid window leaves capture unchanged. While a window has capture, ConvertInput sends
    // it every mouse message as client input, whatever lies under the pointer. The old holder is
    // told after the change, with the new holder in lParam.
    TDesktop& d = Desk();
    HWND old = d.Mouse.Capture;
    if (!IsWindow(hwnd)) return old;
    d.Mouse.Capture = hwnd;
    if (old && old != hwnd && IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

// Always succeeds; a live former holder gets WM_CAPTURECHANGED with lParam 0.
bool ReleaseCapture() {
    TDesktop& d = Desk();
    HWND old = d.Mouse.Capture;
    d.Mouse.Capture = nullptr;
    if (old && IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() {
    return Desk().Mouse.Capture;
}

// The clip is cut to the screen, and an empty result means no clip. The pointer is pulled inside,
// the right and bottom edges being exclusive: for example, clip {100, 100, 200, 200} moves (250,
// 50) to (199, 100).
bool ClipCursor(const TRect* rect) {
    TDesktop& d = Desk();
    if (!rect) {
        d.Mouse.HasClip = false;
        return true;
    }
    EnsureDesktop();
    d.Mouse.Clip = IntersectRect(*rect, d.Screen->BoundsRect());
    d.Mouse.HasClip = !d.Mouse.Clip.IsEmpty();
    if (d.Mouse.HasClip) {
        TPoint p = d.Mouse.Pos;
        p.X = std::clamp(p.X, d.Mouse.Clip.Left, d.Mouse.Clip.Right - 1);
        p.Y = std::clamp(p.Y, d.Mouse.Clip.Top, d.Mouse.Clip.Bottom - 1);
        if (p != d.Mouse.Pos) SetCursorPos(p.X, p.Y);
    }
    return true;
}

// Without a clip this reports the whole screen.
bool GetClipCursor(TRect* rect) {
    if (!rect) return false;
    TDesktop& d = Desk();
    EnsureDesktop();
    *rect = d.Mouse.HasClip ? d.Mouse.Clip : d.Screen->BoundsRect();
    return true;
}

bool GetCursorPos(TPoint* p) {
    if (!p) return false;
    *p = Desk().Mouse.Pos;
    return true;
}

// Moves the pointer by posting a raw move. PostRawInput clamps it and updates Mouse.Pos at once,
// so GetCursorPos reports the new place at once, while WM_MOUSEMOVE follows when the GUI thread
// reads its input.
bool SetCursorPos(int x, int y) {
    TRawInput in;
    in.Kind = TInputKind::MouseMove;
    in.Pos = {x, y};
    PostRawInput(in);
    return true;
}

// Only one window is tracked at a time, and only leave tracking is handled. Querying reports the
// tracked window. Cancelling clears tracking only for the window that holds it.
bool TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    TDesktop& d = Desk();
    if (!tme) return false;
    if (tme->dwFlags & TME_QUERY) {
        tme->dwFlags = d.Mouse.Tracking ? static_cast<DWORD>(TME_LEAVE) : 0u;
        tme->hwndTrack = d.Mouse.Tracking;
        return true;
    }
    if (tme->dwFlags & TME_CANCEL) {
        if (d.Mouse.Tracking == tme->hwndTrack) d.Mouse.Tracking = nullptr;
        return true;
    }
    if (!IsWindow(tme->hwndTrack)) return false;
    // A window the pointer is not over gets its leave message posted at once and is not tracked.
    // Otherwise ConvertInput emits the leave when the pointer moves to another window or crosses
    // between client and non-client area.
    if (tme->dwFlags & TME_LEAVE) {
        // a window the pointer is not over gets its leave at once
        if (WindowFromPoint(d.Mouse.Pos) != tme->hwndTrack)
            PostMessage(tme->hwndTrack,
                        (tme->dwFlags & TME_NONCLIENT) ? 0x02A2u : static_cast<UINT>(WM_MOUSELEAVE), 0, 0);
        else {
            d.Mouse.Tracking = tme->hwndTrack;
            d.Mouse.TrackingNc = tme->dwFlags & TME_NONCLIENT;
        }
    }
    return true;
}

UINT GetDoubleClickTime() {
    return Desk().DoubleClickTime;
}
bool SetDoubleClickTime(UINT ms) {
    // 0 restores 500 ms instead of being stored.
    Desk().DoubleClickTime = ms ? ms : 500;
    return true;
}
// Returns the previous setting; ConvertInput applies the swap to left and right only.
bool SwapMouseButton(bool swap) {
    bool old = Desk().SwapButtons;
    Desk().SwapButtons = swap;
    return old;
}

// Runs its own loop with capture held. The drag rectangle is pt's screen position inflated by
// SM_CXDRAG and SM_CYDRAG: with 4, for example, it spans x-4 to x+5 exclusive, so a 5-pixel move
// returns true. Button-up, key-down, loss of capture or WM_QUIT end it with false. The moves and
// button-ups it consumes are not dispatched.
bool DragDetect(HWND hwnd, TPoint pt) {
    // Waits for the pointer to leave the drag rectangle (true) or the button to go up (false).
    TRect r = InflateRect(TRect{pt.X, pt.Y, pt.X + 1, pt.Y + 1}, GetSystemMetrics(SM_CXDRAG),
                          GetSystemMetrics(SM_CYDRAG));
    SetCapture(hwnd);
    MSG m;
    bool result = false;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_MOUSEMOVE && m.hwnd == hwnd) {
            TPoint s = LParamToPoint(m.lParam);
            ClientToScreen(hwnd, &s);
            TPoint c = pt;
            ClientToScreen(hwnd, &c);
            r = InflateRect(TRect{c.X, c.Y, c.X + 1, c.Y + 1}, GetSystemMetrics(SM_CXDRAG),
                            GetSystemMetrics(SM_CYDRAG));
            if (!r.Contains(s)) {
                result = true;
                break;
            }
        } else if (m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP || m.message == WM_KEYDOWN) {
            break;
        } else {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        if (GetCapture() != hwnd) break;
    }
    // A WM_QUIT taken out of the queue here is put back, so the caller's own loop still ends.
    if (m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
    ReleaseCapture();
    return result;
}

// ---- keyboard ----------------------------------------------------------------------------------------

int16_t GetKeyState(int vk) {
    // The down bit becomes 0x8000, which makes the result negative, and bit 0 is the toggle. Keys
    // outside 0 to 255 give 0. This is the synchronous state, which ConvertInput updates as input
    // becomes messages.
    if (vk < 0 || vk > 255) return 0;
    uint8_t s = Desk().KeyState[vk];
    return static_cast<int16_t>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

// The device state, updated when input is posted; it has no toggle bit.
int16_t GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    return static_cast<int16_t>((Desk().AsyncKeyState[vk] & 0x80) ? 0x8000 : 0);
}

bool GetKeyboardState(BYTE* keys) {
    if (!keys) return false;
    std::memcpy(keys, Desk().KeyState, 256);
    return true;
}

// Key codes are returned unchanged, whatever the map type.
UINT MapVirtualKey(UINT code, UINT) {
    return code;
}

bool MessageBeep(UINT type) {
    // The count feeds MessageBeepCount; the backend, if any, makes the sound.
    ++Desk().Beeps;
    if (TBackend* b = GetBackend()) b->Beep(type);
    return true;
}

int MessageBeepCount() {
    return Desk().Beeps;
}

// ---- input ---------------------------------------------------------------------------------------------

namespace desktop {

// Callable from any thread; everything goes to the main thread's raw input queue with the current
// time. Moves are clamped to the clip or the screen: for example, (2000, -5) on a 1024x768 screen
// without a clip becomes (1023, 0). Buttons and wheels use the current pointer position instead of
// the one given. The async key state changes here, at posting time.
void PostRawInput(const TRawInput& in0) {
    TDesktop& d = Desk();
    EnsureDesktop();
    TRawInput in = in0;
    in.Time = GetTickCount();
    if (in.Kind == TInputKind::MouseMove || in.Kind == TInputKind::MouseButton) {
        if (in.Kind == TInputKind::MouseButton) in.Pos = d.Mouse.Pos;
        TRect lim = d.Mouse.HasClip ? d.Mouse.Clip : d.Screen->BoundsRect();
        in.Pos.X = std::clamp(in.Pos.X, lim.Left, lim.Right - 1);
        in.Pos.Y = std::clamp(in.Pos.Y, lim.Top, lim.Bottom - 1);
        d.Mouse.Pos = in.Pos;
        if (in.Kind == TInputKind::MouseButton && in.Button >= 0 && in.Button < 3) {
            static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
            d.AsyncKeyState[vks[in.Button]] = in.Down ? 0x80 : 0;
        }
    } else if (in.Kind == TInputKind::Key && in.Vk > 0 && in.Vk < 256) {
        d.AsyncKeyState[in.Vk] = in.Down ? 0x80 : 0;
    } else if (in.Kind == TInputKind::Wheel) {
        in.Pos = d.Mouse.Pos;
    }
    auto q = QueuePtr(MainThreadID());
    {
        std::lock_guard g(q->Lock);
        q->Input.push_back(in);
    }
    q->Changed.notify_all();
}

} // namespace desktop

namespace {

// MK_ flags are built from the synchronous state, as of the input being converted.
WPARAM MouseKeys() {
    TDesktop& d = Desk();
    WPARAM k = 0;
    if (d.KeyState[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
    if (d.KeyState[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
    if (d.KeyState[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
    if (d.KeyState[VK_SHIFT] & 0x80) k |= MK_SHIFT;
    if (d.KeyState[VK_CONTROL] & 0x80) k |= MK_CONTROL;
    return k;
}

// The window under the pointer and its hit-test answer (HTTRANSPARENT passes to the window below
// among siblings, then to the parent).
HWND HitTestWindow(TPoint pos, LRESULT& hit) {
    // Asks the window under the point for its hit-test. HTTRANSPARENT moves to the next visible
    // lower sibling containing the point (Children runs top first), honouring window regions, or
    // else to the parent. The search stops at the desktop with HTNOWHERE. The 64-step guard bounds
    // the search, returning the last window reached.
    HWND h = WindowFromPoint(pos);
    TDesktop& d = Desk();
    for (int guard = 0; h && guard < 64; ++guard) {
        if (h == d.Root->Handle) {
            hit = HTNOWHERE;
            return h;
        }
        hit = Send(h, WM_NCHITTEST, 0, PointToLParam(pos));
        if (hit != HTTRANSPARENT) return h;
        // next candidate: a lower sibling under the point, else the parent
        TWindow* w = Find(h);
        if (!w) return nullptr;
        HWND next = nullptr;
        if (w->Parent) {
            auto& v = w->Parent->Children;
            auto it = std::find(v.begin(), v.end(), w);
            for (++it; it != v.end(); ++it) {
                TWindow* s = *it;
                TRect r = WindowScreenRect(s);
                if ((s->Style & WS_VISIBLE) && r.Contains(pos) &&
                    (!s->HasRgn || s->Rgn.Contains(pos.X - r.Left, pos.Y - r.Top))) {
                    next = s->Handle;
                    break;
                }
            }
            if (!next) next = w->Parent->Handle;
        }
        h = next;
    }
    return h;
}

// The toggle bit flips only on a press from the up state, so auto-repeated downs keep it. For
// example, Caps Lock from 0 gives 0x81 on press, 0x01 on release and 0x80 on the next press. When
// vk is a left or right modifier, the generic key becomes the OR of both sides' down bits.
void UpdateSyncKey(int vk, bool down) {
    TDesktop& d = Desk();
    uint8_t& s = d.KeyState[vk];
    if (down && !(s & 0x80)) s ^= 1; // toggle on each press
    s = static_cast<uint8_t>((s & 1) | (down ? 0x80 : 0));
    auto both = [&](int generic, int l, int r) {
        if (vk == l || vk == r)
            d.KeyState[generic] = static_cast<uint8_t>(((d.KeyState[l] | d.KeyState[r]) & 0x80));
    };
    both(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    both(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    both(VK_MENU, VK_LMENU, VK_RMENU);
}

// Turns one raw input event into messages appended to q.Converted; GUI thread.
void ConvertInput(TQueue& q, const TRawInput& in) {
    // Turns one raw event into messages, each carrying the input's time and position. Characters
    // and wheel turns go to the focus, or to the active window when nothing has focus.
    TDesktop& d = Desk();
    auto emit = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        std::lock_guard g(q.Lock);
        q.Converted.push_back(MSG{h, m, w, l, in.Time, in.Pos});
    };
    switch (in.Kind) {
    case TInputKind::Char: {
        HWND f = d.Focus ? d.Focus : d.Active;
        if (f) emit(f, (d.KeyState[VK_MENU] & 0x80) ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(in.Char), 1);
        return;
    }
    case TInputKind::Key: {
        int vk = in.Vk & 255;
        // The state before this event sets lParam bit 30, so auto-repeat shows as a key already
        // down.
        bool wasDown = d.KeyState[vk] & 0x80;
        UpdateSyncKey(vk, in.Down);
        // A generic modifier also updates its left variant. The generic entry is then rewritten
        // from the event itself, keeping its toggle bit, because the left update recomputed it
        // from both sides.
        if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
            int l = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
            UpdateSyncKey(l, in.Down);
            d.KeyState[vk] = static_cast<uint8_t>((d.KeyState[vk] & 1) | (in.Down ? 0x80 : 0));
        }
        bool alt = d.KeyState[VK_MENU] & 0x80;
        HWND target = d.Focus;
        // Alt held, F10, the Alt key itself, or no focused window make this a system key message.
        // Without focus the active window receives it.
        bool sys = alt || vk == VK_F10 || vk == VK_MENU || !target;
        if (!target) target = d.Active;
        if (!target) return;
        // Repeat count 1, the key code standing in for the scan code in bits 16 to 23, the Alt
        // flag, bit 30 for the earlier state, and bits 30 and 31 set together on release.
        LPARAM data = 1 | (static_cast<LPARAM>(vk & 0xFF) << 16) |
                      (alt ? static_cast<UINT>(KF_ALTDOWN_BIT) : 0u) | (wasDown ? (LPARAM(1) << 30) : 0) |
                      (in.Down ? 0 : (LPARAM(1) << 30) | (LPARAM(1) << 31));
        // The key state is already updated before the hook runs, so a swallowed key still changes
        // GetKeyState.
        if (HasHooks(WH_KEYBOARD) && CallHooks(WH_KEYBOARD, HC_ACTION, static_cast<WPARAM>(vk), data)) return;
        UINT msg = in.Down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        emit(target, msg, static_cast<WPARAM>(vk), data);
        return;
    }
    case TInputKind::Wheel: {
        HWND f = d.Focus ? d.Focus : d.Active;
        if (f)
            emit(f, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeys()), in.Delta),
                 PointToLParam(in.Pos));
        return;
    }
    case TInputKind::MouseMove:
    case TInputKind::MouseButton: break;
    }
    int button = in.Button;
    // Only left and right swap; for example, with SwapButtons a physical left press becomes button
    // 1.
    if (in.Kind == TInputKind::MouseButton && d.SwapButtons && button < 2) button = 1 - button;
    if (in.Kind == TInputKind::MouseButton) {
        static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
        UpdateSyncKey(vks[std::clamp(button, 0, 2)], in.Down);
    }
    HWND h;
    LRESULT hit = HTCLIENT;
    // With capture the hit stays HTCLIENT, so the captured window always gets client messages in
    // its own coordinates.
    if (d.Mouse.Capture && IsWindow(d.Mouse.Capture)) {
        h = d.Mouse.Capture;
    } else {
        h = HitTestWindow(in.Pos, hit);
        // Input over the desktop or nowhere clears LastWindow and produces no message.
        if (!h || h == d.Root->Handle) {
            d.Mouse.LastWindow = nullptr;
            return;
        }
        HWND top = GetAncestor(h, GA_ROOT);
        // A disabled window, or one inside a disabled top-level window, drops the input, and a
        // press also beeps.
        if (!IsWindowEnabled(top) || !IsWindowEnabled(h)) {
            if (in.Kind == TInputKind::MouseButton && in.Down) MessageBeep(MB_OK);
            return;
        }
    }
    UINT baseMsg = WM_MOUSEMOVE;
    if (in.Kind == TInputKind::MouseButton) {
        static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        baseMsg = in.Down ? downs[std::clamp(button, 0, 2)] : ups[std::clamp(button, 0, 2)];
    }
    if (HasHooks(WH_MOUSE)) {
        MOUSEHOOKSTRUCT mh{in.Pos, h, static_cast<UINT>(hit), 0};
        if (CallHooks(WH_MOUSE, HC_ACTION, baseMsg, reinterpret_cast<LPARAM>(&mh))) return;
    }
    // leave notification
    if (d.Mouse.Tracking && (d.Mouse.Tracking != h || (hit != HTCLIENT) != d.Mouse.TrackingNc)) {
        HWND t = d.Mouse.Tracking;
        bool nc = d.Mouse.TrackingNc;
        d.Mouse.Tracking = nullptr;
        emit(t, nc ? 0x02A2u : static_cast<UINT>(WM_MOUSELEAVE), 0, 0);
    }
    d.Mouse.LastWindow = h;
    bool eat = false;
    // A press on a window outside the active top-level window asks WM_MOUSEACTIVATE. A result of 0
    // counts as activation, and WS_EX_NOACTIVATE windows are never activated this way. The "and
    // eat" results drop the click, though WM_SETCURSOR is still sent.
    if (in.Kind == TInputKind::MouseButton && in.Down && !d.Mouse.Capture) {
        HWND top = GetAncestor(h, GA_ROOT);
        if (top && top != d.Active) {
            LRESULT ma = Send(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                              MAKELPARAM(static_cast<int>(hit), static_cast<int>(baseMsg)));
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) {
                TWindow* t = Find(top);
                if (t && !(t->ExStyle & WS_EX_NOACTIVATE)) ActivateWindow(top, true);
            }
            eat = ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT;
        }
    }
    if (!IsWindow(h)) return;
    if (!d.Mouse.Capture)
        Send(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h),
             MAKELPARAM(static_cast<int>(hit), static_cast<int>(baseMsg)));
    if (eat || !IsWindow(h)) return;
    bool client = hit == HTCLIENT;
    UINT msg = baseMsg;
    if (in.Kind == TInputKind::MouseButton && in.Down) {
        // double clicks: same window and button, in time and in the double-click rectangle
        TWindow* w = Find(h);
        bool dblAllowed = !client || (w && (w->Class->Info.style & CS_DBLCLKS));
        int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // A double click needs the same window, button and side (client or frame), with the client
        // side needing CS_DBLCLKS. It must come within DoubleClickTime and within half the
        // double-click rectangle each way. The unsigned difference stays right across tick
        // wrap-around: last 1000, now 1400, limit 500 gives 400, a double. LastWasDouble keeps a
        // third click from being another double.
        bool isDouble = dblAllowed && d.Mouse.LastClickWindow == h && d.Mouse.LastClickButton == button &&
                        !d.Mouse.LastWasDouble && d.Mouse.LastClickNc == !client &&
                        in.Time - d.Mouse.LastClickTime <= d.DoubleClickTime &&
                        std::abs(in.Pos.X - d.Mouse.LastClickPos.X) <= cx &&
                        std::abs(in.Pos.Y - d.Mouse.LastClickPos.Y) <= cy;
        // Each button's double-click message follows its down message by 2, for example
        // WM_LBUTTONDOWN to WM_LBUTTONDBLCLK.
        if (isDouble) msg = baseMsg + 2;
        d.Mouse.LastClickWindow = h;
        d.Mouse.LastClickButton = button;
        d.Mouse.LastClickTime = in.Time;
        d.Mouse.LastClickPos = in.Pos;
        d.Mouse.LastWasDouble = isDouble;
        d.Mouse.LastClickNc = !client;
    }
    if (client) {
        TPoint c = in.Pos;
        ScreenToClient(h, &c);
        emit(h, msg, MouseKeys(), PointToLParam(c));
    } else {
        // The offset maps each client mouse message to its non-client counterpart. The hit code
        // goes in wParam and screen coordinates in lParam.
        emit(h, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), PointToLParam(in.Pos));
    }
}

// hwnd -1 takes only thread messages (null window). Any other non-null hwnd takes that window and
// every window inside it, and null takes all. The range 0 to 0 takes every message.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd) return false;
    } else if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) {
        return false;
    }
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

bool FilterAllows(UINT msg, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi);
}

thread_local MSG tCurrent;

// The next window of this thread with something to paint (parents before children).
HWND FindPaintWindow(HWND filter) {
    // Depth-first from the desktop. Children are pushed in reverse so the top of the z-order is
    // examined first, and parents come before their children. A hidden or dying window hides its
    // whole subtree. Only the calling thread's windows count, and only those inside `filter` when
    // one is given.
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    auto self = std::this_thread::get_id();
    std::vector<TWindow*> stack{d.Root};
    while (!stack.empty()) {
        TWindow* w = stack.back();
        stack.pop_back();
        if (!(w->Style & WS_VISIBLE) || w->Destroying) continue;
        if (w->Thread == self && (!w->Update.IsEmpty() || w->NcDirty || w->InternalPaint) &&
            (!filter || w->Handle == filter || IsChild(filter, w->Handle)))
            return w->Handle;
        for (auto it = w->Children.rbegin(); it != w->Children.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

// Picks the earliest due timer of this thread, with ties going to the lower Order. A non-null
// filter takes only that window's timers, so windowless ones are excluded. lParam carries the
// TIMERPROC for DispatchMessage.
bool TakeTimer(MSG& out, HWND filter, bool remove) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    uint64_t now = Clock().Milliseconds();
    auto self = std::this_thread::get_id();
    TTimer* best = nullptr;
    for (TTimer& t : d.Timers) {
        if (t.Thread != self || t.Due > now) continue;
        if (filter && t.Window != filter) continue;
        if (!best || t.Due < best->Due || (t.Due == best->Due && t.Order < best->Order)) best = &t;
    }
    if (!best) return false;
    out = MSG{best->Window, WM_TIMER, best->Id, reinterpret_cast<LPARAM>(best->Proc), static_cast<DWORD>(now),
              d.Mouse.Pos};
    if (best->Caret) out.hwnd = nullptr;
    // Re-arming counts from now, not from the old due time: due 1000, interval 100, read at 1030
    // gives 1130, so late ticks never pile up. The new Order puts a just-fired timer behind others
    // due at the same time. A peek without removal leaves the timer due, so it is returned again.
    if (remove) {
        best->Due = now + best->Interval;
        best->Order = d.TimerOrder++;
    }
    return true;
}

// UINT64_MAX when this thread has no timers; an overdue timer gives a time already past.
uint64_t NextTimerDue() {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    auto self = std::this_thread::get_id();
    uint64_t due = UINT64_MAX;
    for (const TTimer& t : d.Timers)
        if (t.Thread == self) due = std::min(due, t.Due);
    return due;
}

// Runs requests one at a time with the queue lock released during each, so other senders can queue
// more and a handler may itself send. Done is set under the lock that the sender's wait uses.
void RunSentRequests(TQueue& q) {
    for (;;) {
        std::shared_ptr<TSentRequest> r;
        {
            std::lock_guard g(q.Lock);
            if (q.Sent.empty()) return;
            r = q.Sent.front();
            q.Sent.pop_front();
        }
        try {
            r->Result = Send(r->Hwnd, r->Msg, r->W, r->L);
        } catch (...) {
            r->Error = std::current_exception();
        }
        {
            std::lock_guard g(q.Lock);
            r->Done = true;
        }
        q.Changed.notify_all();
    }
}

// Order of search: sent requests, then posted messages, then input (GUI thread only), then
// WM_QUIT, then WM_PAINT, then WM_TIMER. Sent requests run whatever the filter or the removal
// flag.
bool PeekInternal(TQueue& q, MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    bool isMain = IsMainThread();
    if (isMain) CheckSynchronize(0);
    bool removeIt = remove & PM_REMOVE;
    // posted messages (dropping those whose window is gone)
    {
        std::unique_lock g(q.Lock);
        if (!q.Sent.empty()) {
            g.unlock();
            RunSentRequests(q);
            g.lock();
        }
        // Posted messages are stamped first, so the time a caller sees is when this thread first
        // looked, not 0.
        StampPosted(q);
        for (auto it = q.Posted.begin(); it != q.Posted.end();) {
            // Messages of destroyed windows are dropped even when only peeking.
            if (it->hwnd && !Find(it->hwnd)) {
                it = q.Posted.erase(it);
                continue;
            }
            if (Matches(*it, hwnd, lo, hi)) {
                *msg = *it;
                if (removeIt) q.Posted.erase(it);
                return true;
            }
            ++it;
        }
    }
    // input
    if (isMain) {
        // Input already converted is searched first. Then raw events are converted one at a time
        // until a matching message appears or raw input runs out, so non-matching input stays
        // queued in order.
        for (;;) {
            {
                std::lock_guard g(q.Lock);
                for (auto it = q.Converted.begin(); it != q.Converted.end(); ++it)
                    if (Matches(*it, hwnd, lo, hi)) {
                        *msg = *it;
                        if (removeIt) q.Converted.erase(it);
                        return true;
                    }
            }
            TRawInput in;
            {
                std::lock_guard g(q.Lock);
                if (q.Input.empty()) break;
                in = q.Input.front();
                q.Input.pop_front();
            }
            ConvertInput(q, in);
        }
    }
    {
        std::lock_guard g(q.Lock);
        if (q.Quit && FilterAllows(WM_QUIT, lo, hi)) {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.QuitCode), 0, GetTickCount(), {}};
            if (removeIt) q.Quit = false;
            return true;
        }
    }
    // WM_PAINT is made up on demand and never removed; it stops once the window validates, which
    // DispatchMessage ensures. A thread-message filter (-1) skips paint and timers.
    if (FilterAllows(WM_PAINT, lo, hi) && hwnd != reinterpret_cast<HWND>(-1)) {
        if (HWND p = FindPaintWindow(hwnd)) {
            *msg = MSG{p, WM_PAINT, 0, 0, GetTickCount(), Desk().Mouse.Pos};
            return true;
        }
    }
    if (FilterAllows(WM_TIMER, lo, hi) && hwnd != reinterpret_cast<HWND>(-1))
        if (TakeTimer(*msg, hwnd, removeIt)) return true;
    return false;
}

} // namespace

namespace {
// The desktop window, once made, lives as long as the process.
std::atomic<bool> gDesktopReady{false};
// The atomic flag skips EnsureDesktop on every peek after the first completed call.
void EnsureDesktopOnce() {
    if (gDesktopReady.load(std::memory_order_acquire)) return;
    EnsureDesktop();
    gDesktopReady.store(true, std::memory_order_release);
}
} // namespace

// The WH_GETMESSAGE hook receives the message itself and may change it before it is returned. Only
// removed messages update the time and position behind GetMessageTime and GetMessagePos.
bool PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return false;
    EnsureDesktopOnce();
    TQueue& q = CurrentQueue();
    if (!PeekInternal(q, msg, hwnd, filterMin, filterMax, remove)) return false;
    if (HasHooks(WH_GETMESSAGE))
        CallHooks(WH_GETMESSAGE, HC_ACTION, (remove & PM_REMOVE) ? PM_REMOVE : PM_NOREMOVE,
                  reinterpret_cast<LPARAM>(msg));
    if (remove & PM_REMOVE) {
        q.LastTime = msg->time;
        q.LastPos = msg->pt;
    }
    return true;
}

// Returns 1 for a message, 0 for WM_QUIT and -1 for a null pointer. Between attempts the GUI
// thread completes a pending backend start and gives the backend its idle call. The wait is
// bounded by the next timer's due time, after which the loop's peek collects the timer.
int GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    EnsureDesktop();
    TQueue* q = &CurrentQueue();
    for (;;) {
        if (PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
        // The GUI thread waits for input, which only the display can bring: it must be up first.
        if (IsMainThread() && BackendStartPending()) FinishBackendStart();
        if (TBackend* b = GetBackend(); b && IsMainThread()) b->Idle();
        uint64_t due = NextTimerDue();
        std::unique_lock g(q->Lock);
        auto ready = [&] {
            return !q->Posted.empty() || !q->Input.empty() || !q->Converted.empty() || !q->Sent.empty() ||
                   q->Quit || (IsMainThread() && SyncRequestPending()) || FindPaintWindow(hwnd) != nullptr;
        };
        // Checked before sleeping, under the queue lock, so a post made after the peek is not
        // missed.
        if (ready()) continue;
        if (due == UINT64_MAX)
            q->Changed.wait(g, ready);
        else
            Clock().WaitUntil(g, q->Changed, due, ready);
    }
}

// Removes nothing and always returns true. Anything already pending, paint and due timers
// included, returns at once. Otherwise it waits for a queue change or the next timer's due time.
bool WaitMessage() {
    MSG m;
    TQueue* q = &CurrentQueue();
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return true;
    if (IsMainThread() && BackendStartPending()) FinishBackendStart();
    uint64_t due = NextTimerDue();
    std::unique_lock g(q->Lock);
    auto ready = [&] {
        return !q->Posted.empty() || !q->Input.empty() || !q->Converted.empty() || !q->Sent.empty() ||
               q->Quit || (IsMainThread() && SyncRequestPending());
    };
    if (due == UINT64_MAX)
        q->Changed.wait(g, ready);
    else
        Clock().WaitUntil(g, q->Changed, due, ready);
    return true;
}

// True when something arrived or a timer is due, false when the deadline passed with nothing. For
// example, with a timer due at 500 and a deadline of 800, the wait ends at 500 and returns true
// because the timer is due.
bool WaitMessageUntil(uint64_t deadline) {
    MSG m;
    TQueue* q = &CurrentQueue();
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return true;
    const uint64_t timer = NextTimerDue();
    const uint64_t due = std::min(timer, deadline);
    std::unique_lock g(q->Lock);
    auto ready = [&] {
        return !q->Posted.empty() || !q->Input.empty() || !q->Converted.empty() || !q->Sent.empty() ||
               q->Quit || (IsMainThread() && SyncRequestPending());
    };
    if (Clock().WaitUntil(g, q->Changed, due, ready)) return true;
    return timer <= Clock().Milliseconds();
}

DWORD GetQueueStatus(UINT flags) {
    TQueue& q = QueueOf(std::this_thread::get_id());
    DWORD s = 0;
    {
        std::lock_guard g(q.Lock);
        if (!q.Posted.empty()) s |= QS_POSTMESSAGE;
        for (const auto& in : q.Input)
            s |= in.Kind == TInputKind::Key || in.Kind == TInputKind::Char ? QS_KEY
                 : in.Kind == TInputKind::MouseMove                        ? QS_MOUSEMOVE
                                                                           : QS_MOUSEBUTTON;
        if (!q.Converted.empty()) s |= QS_MOUSEBUTTON;
    }
    if (FindPaintWindow(nullptr)) s |= QS_PAINT;
    // Set when any timer of this thread is due now or overdue.
    if (NextTimerDue() <= Clock().Milliseconds()) s |= QS_TIMER;
    return s & flags;
}

// Both come from the last message removed through PeekMessage on this thread.
DWORD GetMessageTime() {
    return QueueOf(std::this_thread::get_id()).LastTime;
}
TPoint GetMessagePos() {
    return QueueOf(std::this_thread::get_id()).LastPos;
}

namespace {

// A US-style layout. With Ctrl, letters give control codes (A gives 1, Z gives 26) and other keys
// give nothing. Shift and Caps Lock cancel out for letters, and key codes are upper-case, so +32
// gives the lower case: 'A', 65, becomes 'a', 97. Shifted digits pick from the symbol string, so
// '2' gives '@'. Numpad digits ignore Shift.
char32_t CharOfKey(int vk) {
    TDesktop& d = Desk();
    bool shift = d.KeyState[VK_SHIFT] & 0x80;
    bool caps = d.KeyState[VK_CAPITAL] & 1;
    bool ctrl = d.KeyState[VK_CONTROL] & 0x80;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return static_cast<char32_t>(vk - 'A' + 1);
        return static_cast<char32_t>((shift != caps) ? vk : vk + 32);
    }
    if (ctrl) return 0;
    if (vk >= '0' && vk <= '9') return shift ? U")!@#$%^&*("[vk - '0'] : static_cast<char32_t>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char32_t>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
    }
}

} // namespace

// Only key-down messages can make a character; keys without one return false. The character takes
// the key's lParam, time and point.
bool TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
    char32_t c = CharOfKey(static_cast<int>(msg->wParam));
    if (!c) return false;
    TQueue& q = QueueOf(std::this_thread::get_id());
    {
        std::lock_guard g(q.Lock);
        // the character goes right after the key, before later input
        q.Converted.push_front(MSG{msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR,
                                   static_cast<WPARAM>(c), msg->lParam, msg->time, msg->pt});
    }
    return true;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // A timer with a procedure bypasses the window procedure. The procedure receives the message
    // time as its last argument.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    // A windowless timer without a procedure runs its Method. The function is copied under the
    // lock and called after, so it may set or kill timers while running. Other thread messages are
    // not dispatched.
    if (msg->message == WM_TIMER && !msg->hwnd) {
        std::function<void()> method;
        {
            std::lock_guard g(Desk().Lock);
            for (TTimer& t : Desk().Timers)
                if (!t.Window && t.Id == msg->wParam) method = t.Method;
        }
        if (method) method();
        return 0;
    }
    if (!msg->hwnd) return 0;
    // One look-up of the target: its procedure and thread.
    WNDPROC proc;
    bool own;
    {
        std::lock_guard g(Desk().Lock);
        TWindow* w = Find(msg->hwnd);
        // Messages for destroyed or dying windows are dropped with result 0.
        if (!w || w->Destroying) return 0;
        proc = w->Proc;
        own = w->Thread == std::this_thread::get_id();
    }
    tCurrent = *msg;
    // The thread's own windows are called directly. Another thread's window goes through Send,
    // which runs the message on the owning thread.
    LRESULT r = own ? CallOwnProc(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam)
                    : Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // If the procedure left anything invalid, an empty BeginPaint/EndPaint validates it, because
    // WM_PAINT is regenerated while anything remains invalid.
    if (msg->message == WM_PAINT) {
        TWindow* w = Find(msg->hwnd);
        if (w && (!w->Update.IsEmpty() || w->NcDirty || w->InternalPaint)) {
            // the procedure did not validate: do it so WM_PAINT does not repeat forever
            PAINTSTRUCT ps;
            BeginPaint(msg->hwnd, &ps);
            EndPaint(msg->hwnd, &ps);
        }
    }
    return r;
}

// ---- hooks API ---------------------------------------------------------------------------------------

HHOOK SetWindowsHookEx(int idHook, THookMethod proc, DWORD threadId) {
    // A hook may name only the calling thread or 0, and it always belongs to the calling thread.
    // Handles count up from 1 and are never reused.
    if (!proc) return nullptr;
    if (threadId != 0 && threadId != GetCurrentThreadId()) return nullptr;
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    auto h = std::make_shared<THook>();
    h->Kind = idHook;
    h->Handle = reinterpret_cast<HHOOK>(d.NextHook++);
    h->Proc = std::move(proc);
    h->Thread = std::this_thread::get_id();
    d.Hooks.push_back(h);
    d.HookCount.store(d.Hooks.size(), std::memory_order_release);
    return h->Handle;
}

// Wraps the plain procedure so both kinds of hook share one list.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (!proc) return nullptr;
    return SetWindowsHookEx(idHook, THookMethod([proc](int c, WPARAM w, LPARAM l) { return proc(c, w, l); }),
                            threadId);
}

// The flag marks the record for anyone still holding it through a shared_ptr. After erasure,
// CallNextHookEx with this handle finds no kind and returns 0.
bool UnhookWindowsHookEx(HHOOK hook) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    for (auto it = d.Hooks.begin(); it != d.Hooks.end(); ++it)
        if ((*it)->Handle == hook) {
            (*it)->Removed = true;
            d.Hooks.erase(it);
            d.HookCount.store(d.Hooks.size(), std::memory_order_release);
            return true;
        }
    return false;
}

// Continues the chain after `hook` among the calling thread's hooks of the same kind. An unknown
// handle or the end of the chain gives 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    int kind = 0;
    {
        TDesktop& d = Desk();
        std::lock_guard g(d.Lock);
        for (auto& h : d.Hooks)
            if (h->Handle == hook) kind = h->Kind;
    }
    if (!kind) return 0;
    auto next = NextHook(kind, hook);
    return next ? next->Proc(code, wParam, lParam) : 0;
}

// ---- the default window procedure -----------------------------------------------------------------------

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TDesktop& d = Desk();
    TWindow* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: return 1;
    // With wParam set, the full structure is filled. Otherwise lParam is one rectangle, turned in
    // place from window to client area through a temporary structure.
    case WM_NCCALCSIZE:
        if (wParam) return DefNcCalcSize(w, reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        if (lParam) {
            NCCALCSIZE_PARAMS p;
            p.rgrc[0] = *reinterpret_cast<TRect*>(lParam);
            DefNcCalcSize(w, &p);
            *reinterpret_cast<TRect*>(lParam) = p.rgrc[0];
        }
        return 0;
    case WM_NCHITTEST: return DefNcHitTest(w, LParamToPoint(lParam));
    case WM_NCPAINT: DefNcPaint(hwnd); return 0;
    case WM_NCACTIVATE:
        // Records the state and repaints a captioned frame; returning 1 lets the change go ahead.
        w->NcActive = wParam != 0;
        if (w->Style & WS_CAPTION) DefNcPaint(hwnd);
        return 1;
    // A null text becomes empty. The frame repaints only when both caption bits of WS_CAPTION are
    // set.
    case WM_SETTEXT:
        w->Text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if ((w->Style & WS_CAPTION) == WS_CAPTION) DefNcPaint(hwnd);
        return 1;
    case WM_GETTEXT:
        // Here lParam is a std::string*, not a character buffer; the result is the length in
        // bytes.
        if (lParam) *reinterpret_cast<std::string*>(lParam) = w->Text;
        return static_cast<LRESULT>(w->Text.size());
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->Text.size());
    // Validates without drawing, so the window stops receiving WM_PAINT.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Fills the DC's clip box with the class brush. Without a brush it returns 0, meaning not
    // erased.
    case WM_ERASEBKGND: {
        HBRUSH br = w->Class->Info.hbrBackground;
        if (!br) return 0;
        TRect r;
        GetClipBox(reinterpret_cast<HDC>(wParam), &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, br);
        return 1;
    }
    case WM_PRINT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return 0;
        int saved = SaveDC(dc);
        // The frame is printed first with the DC origin at the window's top-left. Then the origin
        // moves to the client area: for example, window left 100 and client left 104 on screen
        // shift it by 4. Printing the frame may destroy the window, which ends the print.
        if (lParam & PRF_NONCLIENT) {
            // The window's own frame painter draws into the print target, so a covered or off-screen
            // window prints its frame and scroll bars as they look when shown.
            TRect wr = WindowScreenRect(w);
            TRect cr = ClientScreenRect(w);
            PrintNonClient(hwnd, dc);
            if (!(w = Find(hwnd))) {
                RestoreDC(dc, saved);
                return 0;
            }
            RestoreDC(dc, saved);
            saved = SaveDC(dc);
            OffsetViewportOrgEx(dc, cr.Left - wr.Left, cr.Top - wr.Top, nullptr);
        }
        // Client drawing is clipped to the client size in the shifted coordinates.
        IntersectClipRect(dc, 0, 0, w->Client.Width(), w->Client.Height());
        if (lParam & PRF_ERASEBKGND) Send(hwnd, WM_ERASEBKGND, wParam, 0);
        if (lParam & PRF_CLIENT) Send(hwnd, WM_PRINTCLIENT, wParam, lParam);
        // Children are gathered bottom first, so higher ones print over lower ones. Each is offset
        // by its rectangle in this client area, printed with its own frame, and not re-checked for
        // visibility, since only visible ones were taken.
        if ((lParam & PRF_CHILDREN) && (w = Find(hwnd))) {
            std::vector<HWND> kids;
            for (auto it = w->Children.rbegin(); it != w->Children.rend(); ++it)
                if ((*it)->Style & WS_VISIBLE) kids.push_back((*it)->Handle);
            for (HWND k : kids) {
                TWindow* kw = Find(k);
                if (!kw) continue;
                int s2 = SaveDC(dc);
                OffsetViewportOrgEx(dc, kw->Rect.Left, kw->Rect.Top, nullptr);
                Send(k, WM_PRINT, wParam, (lParam | PRF_NONCLIENT) & ~PRF_CHECKVISIBLE);
                RestoreDC(dc, s2);
            }
        }
        RestoreDC(dc, saved);
        return 0;
    }
    case WM_PRINTCLIENT: return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // WM_MOVE carries the client origin in the parent's client coordinates. The window is looked
    // up again because the WM_MOVE handler may have destroyed it. WM_SIZE reports maximized,
    // minimized or restored from ShowState.
    case WM_WINDOWPOSCHANGED: {
        auto* p = reinterpret_cast<WINDOWPOS*>(lParam);
        if (p && !(p->flags & SWP_NOMOVE))
            Send(hwnd, WM_MOVE, 0, MAKELPARAM(w->Rect.Left + w->Client.Left, w->Rect.Top + w->Client.Top));
        if ((w = Find(hwnd)) && p && !(p->flags & SWP_NOSIZE)) {
            WPARAM kind = w->ShowState == SW_SHOWMAXIMIZED   ? SIZE_MAXIMIZED
                          : w->ShowState == SW_SHOWMINIMIZED ? SIZE_MINIMIZED
                                                             : SIZE_RESTORED;
            Send(hwnd, WM_SIZE, kind, MAKELPARAM(w->Client.Width(), w->Client.Height()));
        }
        return 0;
    }
    // Activation focuses the window itself unless it is minimized or the focus already lies inside
    // it.
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && w->ShowState != SW_SHOWMINIMIZED &&
            (!d.Focus || !InTreeOf(d.Focus, hwnd)))
            SetFocus(hwnd);
        return 0;
    // A child asks its parent first, and any nonzero answer from the parent wins; otherwise the
    // window activates.
    case WM_MOUSEACTIVATE:
        if ((w->Style & WS_CHILD) && w->Parent) {
            LRESULT r = Send(w->Parent->Handle, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    // A child's parent may set the cursor and stop the search. The hit code is sign-extended from
    // the low word because hit codes can be negative. Borders get sizing cursors and the client
    // area gets the class cursor, with the arrow for everything else. Returning 1 ends the search.
    case WM_SETCURSOR: {
        if ((w->Style & WS_CHILD) && w->Parent && Send(w->Parent->Handle, WM_SETCURSOR, wParam, lParam))
            return 1;
        int hit = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        const char* id = IDC_ARROW;
        switch (hit) {
        case HTLEFT:
        case HTRIGHT: id = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: id = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: id = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: id = IDC_SIZENESW; break;
        case HTCLIENT:
            if (w->Class->Info.hCursor) {
                SetCursor(w->Class->Info.hCursor);
                return 1;
            }
            break;
        default: break;
        }
        SetCursor(LoadCursor(nullptr, id));
        return 1;
    }
    case WM_NCLBUTTONDOWN: {
        LRESULT hit = static_cast<LRESULT>(wParam);
        TPoint pt = LParamToPoint(lParam);
        // The caption activates its top-level window and starts a move. The low bits carry
        // HTCAPTION, which WM_SYSCOMMAND masks off.
        if (hit == HTCAPTION) {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            if (top != d.Active) SetActiveWindow(top);
            Send(hwnd, WM_SYSCOMMAND, SC_MOVE | static_cast<WPARAM>(HTCAPTION), lParam);
        } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
            Send(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
        } else if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON) {
            TrackCaptionButton(hwnd, static_cast<int>(hit));
        } else if (hit == HTSYSMENU) {
            // no native system menu: a press on the icon is ignored, a double click closes
        }
        (void)pt;
        return 0;
    }
    // A caption double click toggles between maximized and restored, but only with WS_MAXIMIZEBOX.
    // A double click on the icon closes a window with WS_SYSMENU.
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (w->Style & WS_MAXIMIZEBOX))
            Send(hwnd, WM_SYSCOMMAND, w->ShowState == SW_SHOWMAXIMIZED ? SC_RESTORE : SC_MAXIMIZE, lParam);
        else if (wParam == HTSYSMENU && (w->Style & WS_SYSMENU))
            Send(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_SYSCOMMAND: {
        // The low four bits hold extra data, such as the sizing edge, so the command is compared
        // without them. A WH_CBT hook may veto, and CS_NOCLOSE blocks closing.
        WPARAM cmd = wParam & 0xFFF0;
        if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_SYSCOMMAND, wParam, lParam)) return 0;
        switch (cmd) {
        case SC_CLOSE:
            if (!(w->Class->Info.style & CS_NOCLOSE)) Send(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE:
        case SC_SIZE: RunMoveSizeLoop(hwnd, wParam, LParamToPoint(lParam)); return 0;
        default: return 0;
        }
    }
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window, whichever child had the key.
        if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            Send(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    // Every control color request gets the window color brush.
    case WM_CTLCOLORSTATIC: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_SETREDRAW: w->Redraw = wParam != 0; return 0;
    case WM_GETMINMAXINFO: return 0;
    // Context menus and wheel turns bubble from children to parents; a right-button release asks
    // for a context menu in screen coordinates.
    case WM_CONTEXTMENU:
        if ((w->Style & WS_CHILD) && w->Parent) Send(w->Parent->Handle, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        if ((w->Style & WS_CHILD) && w->Parent) return Send(w->Parent->Handle, WM_MOUSEWHEEL, wParam, lParam);
        return 0;
    case WM_RBUTTONUP: {
        TPoint p = LParamToPoint(lParam);
        ClientToScreen(hwnd, &p);
        Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PointToLParam(p));
        return 0;
    }
    default: return 0;
    }
}

// ---- reset ---------------------------------------------------------------------------------------------

namespace desktop {
void ResetState();
}

// Returns the desktop to its starting state. Top-level windows are copied before destruction
// because destroying them changes Children. Hooks, timers, classes and further state go under the
// lock.
void ResetDesktop() {
    TDesktop& d = Desk();
    EnsureDesktop();
    std::vector<HWND> tops;
    for (TWindow* t : d.Root->Children) tops.push_back(t->Handle);
    for (HWND h : tops) DestroyWindow(h);
    {
        std::lock_guard g(d.Lock);
        d.Hooks.clear();
        d.HookCount.store(0, std::memory_order_release);
        d.Timers.clear();
        d.Classes.clear();
        for (TWindow* t : std::vector<TWindow*>(d.Root->Children)) (void)t;
        ResetState();
    }
    {
        // Queue contents are emptied but the queues stay, so every thread's cached CurrentQueue
        // pointer remains valid.
        std::lock_guard g(d.QueuesLock);
        for (auto& [id, q] : d.Queues) {
            std::lock_guard g2(q->Lock);
            q->Posted.clear();
            q->Unstamped = 0;
            q->Input.clear();
            q->Converted.clear();
            q->Quit = false;
        }
    }
    // The screen returns to 1024x768 at 96 dpi and 32 bits and is filled with the desktop color.
    // The desktop's update region is cleared so no repaint of it is pending.
    SetScreenSize(1024, 768);
    SetScreenDpi(96);
    SetScreenDepth(32);
    std::lock_guard g(*d.ScreenLock);
    d.Screen->Fill(ColorRefToPixel(GetSysColor(COLOR_DESKTOP)));
    NoteSurfaceChange();
    d.Root->Update.SetEmpty();
    d.Root->Erase = false;
}

} // namespace qel
