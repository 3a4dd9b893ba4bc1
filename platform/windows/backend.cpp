// Backends (headless, SDL), scripted input, presenting, snapshots, screen settings and metrics.
#include "platform/windows/backend.h"

#include <SDL.h>
#include <unistd.h>
#ifdef QEL_HAVE_X11
// Only the one Xlib call is declared here: Xlib's header defines macros (None, KeyPress, Status ...)
// that clash with names of the platform.
extern "C" {
// Only pointers to this display struct are passed around, so it stays an incomplete type here.
struct _XDisplay;
using XIOErrorHandler = int (*)(_XDisplay*);
// Returns the handler that was installed before; Run ignores that value.
XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler);
}
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/graphics/images.h"
#include "platform/graphics/surface_changes.h"
#include "platform/windows/clipboard.h"
#include "platform/windows/desktop.h"
#include "platform/windows/thread.h"

namespace qel {

using namespace desktop;

namespace {

// Serialises replacing the installed backend. Readers go through gBackend and never take this
// lock.
std::mutex gBackendLock;
// The slot is allocated once and never deleted, so the installed backend is never destroyed during
// static destruction at exit and stays reachable from other threads then.
std::unique_ptr<TBackend>& BackendSlot() {
    static auto* b = new std::unique_ptr<TBackend>;
    return *b;
}
// Mirrors BackendSlot().get(). It is stored under gBackendLock on each replacement, so GetBackend
// can read it without locking.
std::atomic<TBackend*> gBackend{nullptr};

// ---- headless --------------------------------------------------------------------------------------

class THeadlessBackend : public TBackend {
public:
    std::string Name() const override { return "headless"; }
    // The screen lock is held for the whole copy so the frame is never taken halfway through a
    // change. FLock then guards FFrame against a concurrent Present.
    void Present() override {
        TDesktop& d = Desk();
        std::lock_guard g(*d.ScreenLock);
        const TDib& s = *d.Screen;
        // One uint32_t per pixel, for example 800x600 gives 480000 entries in FFrame.
        size_t n = static_cast<size_t>(s.Width()) * s.Height();
        std::lock_guard g2(FLock);
        FFrame.resize(n);
        const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(sizeof(uint32_t)) * s.Width();
        if (n > 0 && s.Stride() == rowBytes) {
            // Top-down rows without padding: the frame is one block.
            std::memcpy(FFrame.data(), s.Row(0), n * sizeof(uint32_t));
        } else {
            // Padded rows, or rows whose stride is not the packed width, are copied one at a time,
            // Width() pixels each, into the packed FFrame.
            for (int y = 0; y < s.Height(); ++y)
                std::memcpy(&FFrame[static_cast<size_t>(y) * s.Width()], s.Row(y),
                            sizeof(uint32_t) * s.Width());
        }
        // Counts every present, read without a lock by PresentCount.
        ++FCount;
    }
    int64_t PresentCount() const override { return FCount.load(); }

private:
    std::mutex FLock;
    std::vector<uint32_t> FFrame;
    std::atomic<int64_t> FCount{0};
};

// ---- SDL -------------------------------------------------------------------------------------------

int VkOfSdl(SDL_Keycode k) {
    // Depends on SDL's letter, digit and F-key codes being contiguous. For example SDLK_c gives
    // 'A' + 2 = 'C', always the upper-case virtual key.
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    // SDLK_F5 gives VK_F1 + 4.
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
    switch (k) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    // Keys with no mapping give 0, which Handle drops without posting anything.
    default: return 0;
    }
}

class TSdlBackend;
// Set only after a successful Start and cleared by that backend's destructor. OnDisplayLost uses
// it to reach the live backend.
std::atomic<TSdlBackend*> gSdlBackend{nullptr};

#ifdef QEL_HAVE_X11
// Declared ahead because Run installs it before the definition further down.
int OnDisplayLost(_XDisplay*);
#endif

// Shows the desktop in an SDL window from a thread of its own, which owns everything SDL (and so
// every call into the display connection). It presents only when the framebuffer changed (its
// change count moved) or a present was asked for, and at most once per display refresh; idle, it
// only wakes once per refresh to look at the count and the input.
class TSdlBackend : public TBackend {
public:
    // Spawns the SDL thread and blocks until Run sets FStarted, either through success or through
    // Fail. The error text is copied only on failure.
    bool Start(int width, int height, std::string* error) {
        FWidth = width;
        FHeight = height;
        FThread = std::thread([this] { Run(); });
        std::unique_lock g(FLock);
        FChanged.wait(g, [&] { return FStarted; });
        if (!FOk && error) *error = FError;
        // Published only when the window exists, so the display-lost handler never sees a backend
        // that failed to start.
        if (FOk) gSdlBackend.store(this);
        return FOk;
    }
    ~TSdlBackend() override {
        TSdlBackend* self = this;
        // Clears the global only if it still points at this object.
        gSdlBackend.compare_exchange_strong(self, nullptr);
        bool lost;
        {
            std::lock_guard g(FLock);
            // Run checks FStop once per loop round, so the thread leaves within about one refresh
            // interval or one event.
            FStop = true;
            lost = FLost;
        }
        FChanged.notify_all();
        // There is no thread to wait for when Start never ran.
        if (!FThread.joinable()) return;
        // After the display connection was lost the thread waits in the display's error handler
        // until the process ends; it touches nothing of this object any more.
        if (lost)
            FThread.detach();
        else
            FThread.join();
    }
    std::string Name() const override { return "sdl"; }
    void Present() override {
        // Waits until the SDL thread has shown the framebuffer as it is now (at most one refresh
        // later; never longer than 200 ms, and not at all once the display is gone).
        std::unique_lock g(FLock);
        // After stop or loss this returns at once, because no round would ever answer.
        if (FStop || FLost) return;
        // Counted so the SDL loop answers even when nothing changed on screen and Blit shows
        // nothing.
        ++FPresentRequests;
        // If FPresented is 7, the wait ends at the next round that blitted or served requests,
        // which makes it 8.
        int64_t target = FPresented + 1;
        FChanged.wait_for(g, std::chrono::milliseconds(200),
                          [&] { return FPresented >= target || FStop || FLost; });
    }
    // Counts real blits only; FPresented also counts rounds that served requests without drawing.
    int64_t PresentCount() const override { return FPresentedAtomic.load(); }
    // The display connection is gone: the program is asked to quit, and nobody waits for frames.
    void DisplayLost() {
        {
            std::lock_guard g(FLock);
            // Only the first loss acts; later calls return here.
            if (FLost) return;
            FLost = true;
        }
        FChanged.notify_all();
        // PostQuitMessage is handed to the TThread queue instead of being called on this thread,
        // which is stuck in the Xlib handler.
        TThread::Queue(nullptr, [] { PostQuitMessage(0); });
    }
    // FThreadId is set first thing in Run. Before that, the default id matches no running thread.
    bool OnOwnThread() const { return std::this_thread::get_id() == FThreadId.load(); }
    bool SetClipboardText(const std::string& text) override {
        auto r = std::make_shared<TClipRequest>();
        r->Set = true;
        r->Text = text;
        return Ask(r);
    }
    bool GetClipboardText(std::string& text) override {
        auto r = std::make_shared<TClipRequest>();
        // On failure the caller's text is left untouched.
        if (!Ask(r)) return false;
        text = std::move(r->Text);
        return true;
    }

    void CursorChanged(HCURSOR cursor) override {
        // Only recorded here. The SDL thread applies it in ApplyCursor on its next loop round.
        std::lock_guard g(FLock);
        FCursor = cursor;
        FCursorDirty = true;
    }

private:
    // Shows the cursor the desktop asked for; runs on the SDL thread, which owns the window.
    void ApplyCursor() {
        HCURSOR cursor;
        {
            std::lock_guard g(FLock);
            // The dirty flag is consumed under the lock, so each change is applied once even if
            // several arrive between rounds.
            if (!FCursorDirty) return;
            FCursorDirty = false;
            cursor = FCursor;
        }
        // A null cursor hides the pointer.
        if (!cursor) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_ShowCursor(SDL_ENABLE);
        // SDL cursors are cached per HCURSOR for the life of the SDL thread and freed at the end
        // of Run.
        auto it = FSdlCursors.find(cursor);
        if (it == FSdlCursors.end()) {
            SDL_Cursor* c = MakeCursor(cursor);
            // If making the cursor fails, the previous one stays. Because the dirty flag is
            // already cleared, it is not retried until the next change.
            if (!c) return;
            it = FSdlCursors.emplace(cursor, c).first;
        }
        SDL_SetCursor(it->second);
    }
    static SDL_Cursor* MakeCursor(HCURSOR cursor) {
        TDibPtr image, mask;
        TPoint hot;
        if (GetCursorShape(cursor, &image, &mask, &hot) && image && image->Width() > 0 &&
            image->Height() > 0) {
            int w = image->Width(), h = image->Height();
            std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // A pixel is opaque when there is no mask, or when its mask pixel is non-zero.
                    // Pixels beyond a smaller mask are transparent.
                    bool opaque =
                        !mask || (x < mask->Width() && y < mask->Height() && mask->GetPixel(x, y) != 0);
                    // Keeps the low 24 colour bits of the image pixel and forces alpha to 255.
                    // Transparent pixels become 0.
                    argb[static_cast<size_t>(y) * w + x] =
                        opaque ? 0xFF000000u | (image->Row(y)[x] & 0xFFFFFF) : 0;
                }
            // The surface only wraps argb, which is still alive when the surface is freed a few
            // lines below.
            SDL_Surface* surf =
                SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
            if (!surf) return nullptr;
            SDL_Cursor* c =
                SDL_CreateColorCursor(surf, std::clamp(hot.X, 0, w - 1), std::clamp(hot.Y, 0, h - 1));
            SDL_FreeSurface(surf);
            return c;
        }
        // The arrow is the fallback for shapes that yield no image and for any id not listed
        // below.
        SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
        // Stock cursor ids are matched by number to SDL's system cursors.
        switch (GetCursorId(cursor)) {
        case 32513: id = SDL_SYSTEM_CURSOR_IBEAM; break;
        case 32514: id = SDL_SYSTEM_CURSOR_WAIT; break;
        case 32515: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
        case 32642: id = SDL_SYSTEM_CURSOR_SIZENWSE; break;
        case 32643: id = SDL_SYSTEM_CURSOR_SIZENESW; break;
        case 32644: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
        case 32645: id = SDL_SYSTEM_CURSOR_SIZENS; break;
        case 32646: id = SDL_SYSTEM_CURSOR_SIZEALL; break;
        case 32648: id = SDL_SYSTEM_CURSOR_NO; break;
        case 32649: id = SDL_SYSTEM_CURSOR_HAND; break;
        case 32650: id = SDL_SYSTEM_CURSOR_WAITARROW; break;
        default: break;
        }
        return SDL_CreateSystemCursor(id);
    }
    // A clipboard call for the SDL thread (SDL's clipboard belongs to the thread that owns video).
    // The request is shared so that a caller that gave up waiting leaves nothing dangling.
    struct TClipRequest {
        // Set selects writing. Text is the input for a set and the output for a get.
        bool Set = false;
        std::string Text;
        // Done is set by the SDL thread under FLock. Ok counts only once Done is set.
        bool Done = false, Ok = false;
    };
    bool Ask(const std::shared_ptr<TClipRequest>& r) {
        // On the SDL thread the request is served directly. Queuing it would wait on the very
        // thread that serves the queue.
        if (OnOwnThread()) {
            Serve(*r);
            return r->Ok;
        }
        std::unique_lock g(FLock);
        // Refused when the backend never started, is stopping, or lost its display.
        if (FStop || FLost || !FOk) return false;
        FClipRequests.push_back(r);
        // The wake event makes SDL_WaitEventTimeout return at once instead of at the end of the
        // refresh interval. Without a registered event type (0), nothing is pushed and the request
        // waits for the loop's own timeout.
        SDL_Event wake{};
        wake.type = FWakeEvent;
        if (FWakeEvent != 0) SDL_PushEvent(&wake);
        // Capped at 2 s. A request served after its caller gave up is only written into the shared
        // object, which the caller's shared_ptr or the queue still keeps alive.
        FChanged.wait_for(g, std::chrono::seconds(2), [&] { return r->Done || FStop || FLost; });
        // Both must hold: a timeout leaves Done false even if Ok was set meanwhile.
        return r->Done && r->Ok;
    }
    static void Serve(TClipRequest& r) {
        if (r.Set) {
            // SDL returns 0 on success.
            r.Ok = SDL_SetClipboardText(r.Text.c_str()) == 0;
        } else if (!SDL_HasClipboardText()) {
            r.Text.clear();
            r.Ok = true;
        } else if (char* t = SDL_GetClipboardText()) {
            r.Text = t;
            SDL_free(t);
            r.Ok = true;
        }
    }
    void ServeClipboard() {
        std::deque<std::shared_ptr<TClipRequest>> requests;
        {
            std::lock_guard g(FLock);
            // The queue is swapped out under the lock so Serve runs without FLock, and other
            // threads can queue more requests meanwhile.
            requests.swap(FClipRequests);
        }
        if (requests.empty()) return;
        for (auto& r : requests) Serve(*r);
        {
            std::lock_guard g(FLock);
            // Done is set under FLock so the waiters' predicate in Ask sees it together with the
            // wake-up.
            for (auto& r : requests) r->Done = true;
        }
        FChanged.notify_all();
    }

    void Run() {
        // Set before anything else so OnOwnThread is true for calls made from this thread, such as
        // clipboard use inside Handle.
        FThreadId.store(std::this_thread::get_id());
        // The window's pixels are copied from the framebuffer; drawing them through a (software)
        // GL renderer costs more than it gains. SDL_FRAMEBUFFER_ACCELERATION in the environment
        // still decides.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Fail wakes Start with the error; the thread then ends.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            Fail(SDL_GetError());
            return;
        }
        SDL_Window* win = SDL_CreateWindow("QEL", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, FWidth,
                                           FHeight, SDL_WINDOW_RESIZABLE);
        if (!win) {
            Fail(SDL_GetError());
            SDL_Quit();
            return;
        }
#ifdef QEL_HAVE_X11
        const char* driver = SDL_GetCurrentVideoDriver();
        // The Xlib handler is installed only when SDL really runs on the x11 driver.
        if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(&OnDisplayLost);
#endif
        // One present per display refresh at most (60 Hz when the display does not say).
        SDL_DisplayMode mode{};
        int refresh = 60;
        // A negative display index (error) falls back to display 0.
        if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(win)), &mode) == 0 &&
            mode.refresh_rate > 0)
            refresh = mode.refresh_rate;
        // 60 Hz gives 16 ms and 144 Hz gives 6 ms. Rates above 1000 Hz would give 0, so the
        // interval is raised to 1.
        const uint32_t interval = std::max<uint32_t>(1, 1000u / static_cast<uint32_t>(refresh));
        {
            std::lock_guard g(FLock);
            // Set together under the lock so Start's predicate sees a complete outcome.
            FOk = FStarted = true;
        }
        FChanged.notify_all();
        SDL_StartTextInput();
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        FWakeEvent = SDL_RegisterEvents(1);
        // SDL reports a failed registration as (Uint32)-1. That is mapped to 0, which Ask reads as
        // "no wake event".
        if (FWakeEvent == static_cast<uint32_t>(-1)) FWakeEvent = 0;
        // Backdated by one interval so the first round may blit at once. The unsigned subtraction
        // also survives the tick counter wrapping.
        uint32_t lastPresent = SDL_GetTicks() - interval;
        for (;;) {
            {
                std::lock_guard g(FLock);
                if (FStop) break;
            }
            uint32_t since = SDL_GetTicks() - lastPresent;
            // The rest of the interval, or a full interval when a blit is already due. For
            // example, with interval 16: since 10 gives 6 ms, and since 20 gives 16 ms. The value
            // is at least 1 ms.
            int timeout = static_cast<int>(since >= interval ? interval : interval - since);
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, std::max(1, timeout))) {
                // After the first event, everything already queued is drained before the round
                // goes on.
                Handle(e);
                while (SDL_PollEvent(&e)) Handle(e);
            }
            ApplyCursor();
            ServeClipboard();
            uint32_t now = SDL_GetTicks();
            // Too soon since the last real blit: this round only handled events, the cursor and
            // the clipboard.
            if (now - lastPresent < interval) continue;
            int64_t requests;
            {
                std::lock_guard g(FLock);
                // Requests are taken and reset under the lock; any that arrive later are answered
                // by a later round.
                requests = FPresentRequests;
                FPresentRequests = 0;
            }
            bool shown = Blit(win);
            if (shown) {
                // lastPresent advances only on a real blit, so an unchanged screen is looked at
                // every round.
                lastPresent = now;
                ++FPresentedAtomic;
            }
            // A round that drew nothing still answers waiting presents, so Present never waits the
            // full 200 ms on an idle screen.
            if (shown || requests > 0) {
                {
                    std::lock_guard g(FLock);
                    ++FPresented;
                }
                FChanged.notify_all();
            }
        }
        for (auto& [h, c] : FSdlCursors) SDL_FreeCursor(c);
        FSdlCursors.clear();
        ServeClipboard(); // nobody is left waiting
        SDL_DestroyWindow(win);
        SDL_Quit();
    }
    void Fail(const char* why) {
        std::lock_guard g(FLock);
        // A null reason from SDL is replaced by a fixed text.
        FError = why ? why : "SDL failed";
        // Sets FStarted so Start stops waiting, and FOk false so it reports failure.
        FStarted = true;
        FOk = false;
        FChanged.notify_all();
    }
    // Copies the framebuffer to the window when it changed since the last copy (or the window lost
    // its picture); false when there was nothing to show.
    bool Blit(SDL_Window* win) {
        TDesktop& d = Desk();
        // The screen lock is held until the copy is done, so the framebuffer cannot be replaced or
        // drawn into meanwhile.
        std::lock_guard g(*d.ScreenLock);
        const TDib& s = *d.Screen;
        uint64_t count = SurfaceChangeCount();
        // SetScreenSize replaces Screen with a new TDib, so a new address forces a blit even when
        // the change count did not move.
        if (!FExposed && &s == FShownDib && count == FShownCount) return false;
        SDL_Surface* surf = SDL_GetWindowSurface(win);
        if (!surf) return false;
        // The framebuffer rows are wrapped with their own stride. The const_cast is only for SDL's
        // signature; the wrapped surface is used as the blit source.
        SDL_Surface* src =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(s.Row(0)), s.Width(), s.Height(), 32,
                                               static_cast<int>(s.Stride()), SDL_PIXELFORMAT_RGB888);
        if (src) {
            // The blit is clipped to the window surface. A smaller framebuffer leaves the rest of
            // the window as it was.
            SDL_BlitSurface(src, nullptr, surf, nullptr);
            SDL_FreeSurface(src);
        }
        SDL_UpdateWindowSurface(win);
        FShownDib = &s;
        FShownCount = count;
        FExposed = false;
        return true;
    }
    void Handle(const SDL_Event& e) {
        TRawInput in;
        switch (e.type) {
        case SDL_QUIT: {
            // PostQuitMessage is handed to the TThread queue rather than called on the SDL thread.
            TThread::Queue(nullptr, [] { PostQuitMessage(0); });
            return;
        }
        case SDL_CLIPBOARDUPDATE:
            // Another program copied (or this one did): the clipboard looks at the text.
            TThread::Queue(nullptr, [] { SyncDesktopClipboard(); });
            return;
        case SDL_WINDOWEVENT:
            // The window lost its picture (uncovered, restored, resized): show it again.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESTORED)
                FExposed = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int w = e.window.data1, h = e.window.data2;
                // The new size goes through SetScreenSize on the queue, which clamps it and
                // rebuilds the framebuffer.
                TThread::Queue(nullptr, [w, h] { SetScreenSize(w, h); });
            }
            return;
        // Files arriving between begin and complete are gathered into one delivery.
        case SDL_DROPBEGIN: FInDrop = true; return;
        case SDL_DROPFILE:
            if (e.drop.file) {
                // The path is copied into FDropped, then SDL's string is freed as SDL requires.
                FDropped.emplace_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            // Without a begin event (older drivers) every file is a drop of its own.
            if (!FInDrop) DeliverDroppedFiles(std::exchange(FDropped, {}));
            return;
        case SDL_DROPCOMPLETE:
            FInDrop = false;
            DeliverDroppedFiles(std::exchange(FDropped, {}));
            return;
        case SDL_MOUSEMOTION:
            in.Kind = TInputKind::MouseMove;
            in.Pos = {e.motion.x, e.motion.y};
            break;
        // A move to the button's position is posted first, so the press lands where SDL saw the
        // pointer.
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            TRawInput mv;
            mv.Kind = TInputKind::MouseMove;
            mv.Pos = {e.button.x, e.button.y};
            PostRawInput(mv);
            in.Kind = TInputKind::MouseButton;
            in.Down = e.type == SDL_MOUSEBUTTONDOWN;
            // Left gives 0 and right gives 1. Middle and any extra button all give 2.
            in.Button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            break;
        }
        case SDL_MOUSEWHEEL:
            in.Kind = TInputKind::Wheel;
            // One notch up gives 120; one notch down gives -120.
            in.Delta = e.wheel.y * 120;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int vk = VkOfSdl(e.key.keysym.sym);
            if (!vk) return;
            in.Kind = TInputKind::Key;
            in.Vk = vk;
            in.Down = e.type == SDL_KEYDOWN;
            // Side-specific modifiers post the generic key first. For example, left shift down
            // posts VK_SHIFT down, then VK_LSHIFT down.
            if (vk == VK_LSHIFT || vk == VK_RSHIFT) {
                TRawInput g2 = in;
                g2.Vk = VK_SHIFT;
                PostRawInput(g2);
            } else if (vk == VK_LCONTROL || vk == VK_RCONTROL) {
                TRawInput g2 = in;
                g2.Vk = VK_CONTROL;
                PostRawInput(g2);
            } else if (vk == VK_LMENU || vk == VK_RMENU) {
                TRawInput g2 = in;
                g2.Vk = VK_MENU;
                PostRawInput(g2);
            }
            break;
        }
        case SDL_TEXTINPUT: {
            // ASCII arrives as keys (TranslateMessage makes the characters); the rest as characters
            const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
            while (*p) {
                char32_t c;
                // Length comes from the lead byte: below 0x80 is 1, below 0xE0 is 2, below 0xF0 is
                // 3, otherwise 4.
                int n = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
                // The lead byte is masked to its payload: n=2 keeps 0x1F and n=3 keeps 0x0F. For
                // example C3 A9 gives 0x03, then (0x03<<6)|0x29 = 0xE9.
                c = n == 1 ? *p : (*p & (0xFF >> (n + 1)));
                for (int i = 1; i < n && p[i]; ++i) c = (c << 6) | (p[i] & 0x3F);
                p += n;
                if (c >= 0x80) Input::Char(c);
            }
            return;
        }
        default: return;
        }
        // Events that break out of the switch post their single TRawInput here. All others
        // returned above.
        PostRawInput(in);
    }

    int FWidth = 0, FHeight = 0;
    std::thread FThread;
    std::atomic<std::thread::id> FThreadId{};
    std::mutex FLock;
    std::condition_variable FChanged;
    // All four are guarded by FLock and are what Start, Present and Ask wait on.
    bool FStarted = false, FOk = false, FStop = false, FLost = false;
    std::string FError;
    int64_t FPresentRequests = 0; // guarded by FLock
    int64_t FPresented = 0;       // rounds that served the requests, guarded by FLock
    // Incremented only on the SDL thread, and read without a lock by PresentCount.
    std::atomic<int64_t> FPresentedAtomic{0};
    // What the window shows (SDL thread only).
    const TDib* FShownDib = nullptr;
    uint64_t FShownCount = 0;
    // Starts true so the first due round blits even if the change count has not moved.
    bool FExposed = true;
    HCURSOR FCursor = nullptr;                               // guarded by FLock
    bool FCursorDirty = false;                               // guarded by FLock
    std::map<HCURSOR, SDL_Cursor*> FSdlCursors;              // SDL thread only
    bool FInDrop = false;                                    // SDL thread only
    std::vector<std::string> FDropped;                       // SDL thread only
    std::deque<std::shared_ptr<TClipRequest>> FClipRequests; // guarded by FLock
    // Atomic because Ask reads it on other threads while Run sets it after FStarted.
    std::atomic<uint32_t> FWakeEvent{0};
};

#ifdef QEL_HAVE_X11
// Xlib calls this when the display connection breaks and ends the process when it returns. The
// program is asked to quit instead, and the thread that met the error (the SDL thread, the only one
// that talks to the display) stays here until the process has ended on its own.
int OnDisplayLost(_XDisplay*) {
    // Whichever backend is live when the connection breaks is told, which queues the quit and
    // releases its waiters.
    TSdlBackend* b = gSdlBackend.load();
    if (b) b->DisplayLost();
    // With no backend, or on a thread other than the SDL one, the process ends at once with status
    // 1. std::_Exit runs no atexit handlers or static destructors.
    if (!b || !b->OnOwnThread()) std::_Exit(1);
    // Blocks this thread for good, so Xlib never returns from the handler and never ends the
    // process itself.
    for (;;) pause();
}
#endif

} // namespace

namespace {

void InstallBackend(std::unique_ptr<TBackend> backend) {
    std::unique_ptr<TBackend> old;
    {
        std::lock_guard g(gBackendLock);
        // The previous backend is moved out under the lock but destroyed after the lock is
        // released. Its destructor may join threads.
        old = std::move(BackendSlot());
        BackendSlot() = std::move(backend);
        gBackend.store(BackendSlot().get());
    }
    old.reset();
}

// A backend being started: made on a thread of its own (or at once, when making it costs nothing),
// installed by whoever finishes the start first. Finishing is serialised by the lock; the result is
// read only after the start thread was joined.
struct TBackendStart {
    std::mutex Lock;
    std::thread Thread;                   // guarded by Lock
    std::unique_ptr<TBackend> Result;     // written by the start thread, read after joining it
    std::string Error;                    // likewise
    // Started says whether any start has finished yet. Before that, FinishBackendStart reports
    // only whether a backend is installed.
    bool LastOk = false, Started = false; // the outcome of the last finished start; guarded by Lock
    std::string LastError;                // guarded by Lock
    // True from BeginStart until a Finish or SetBackend takes the result.
    std::atomic<bool> Pending{false};
    std::atomic<int> Waiters{0};
    // Lets FinishBackendStart recognise a call from inside the running factory.
    std::atomic<std::thread::id> StartThread{}; // the thread that makes the backend, while it runs
};

TBackendStart& PendingStart() {
    // Allocated once and never deleted, like BackendSlot, so it outlives static destruction.
    static auto* s = new TBackendStart;
    return *s;
}

// Joins the start thread and hands its outcome over (caller holds the start's lock).
std::unique_ptr<TBackend> TakeStartResult(TBackendStart& s) {
    // After the join, the thread's writes to Result and Error are visible here.
    if (s.Thread.joinable()) s.Thread.join();
    std::unique_ptr<TBackend> b = std::move(s.Result);
    s.Started = true;
    s.LastOk = b != nullptr;
    // A failure without an error text gets a fixed message.
    s.LastError = b ? std::string() : (s.Error.empty() ? std::string("the backend did not start") : s.Error);
    s.Error.clear();
    // Cleared last, after the outcome fields are filled in.
    s.Pending.store(false, std::memory_order_release);
    return b;
}

void BeginStart(TBackendFactory factory, bool ownThread) {
    // An earlier start is finished (installed) first: its backend is replaced by this one later.
    FinishBackendStart();
    TBackendStart& s = PendingStart();
    // The lock is held while the thread is created and Pending is set. A Finish on another thread
    // therefore waits until both are in place. With ownThread false, the factory itself runs under
    // this lock.
    std::lock_guard g(s.Lock);
    // Capturing s by reference is fine because PendingStart's object is never destroyed.
    auto run = [&s, factory = std::move(factory)] {
        s.StartThread.store(std::this_thread::get_id());
        std::unique_ptr<TBackend> b;
        std::string error;
        // Exceptions from the factory become the error text, so they never leave the start thread
        // and end the program through std::terminate.
        try {
            // A null factory gives a null result, later reported as "the backend did not start".
            if (factory) b = factory(&error);
        } catch (const std::exception& e) {
            error = e.what();
            b.reset();
        } catch (...) {
            error = "the backend's start raised an unknown error";
            b.reset();
        }
        s.Result = std::move(b);
        s.Error = std::move(error);
        s.StartThread.store(std::thread::id());
    };
    if (ownThread)
        s.Thread = std::thread(std::move(run));
    else
        run();
    s.Pending.store(true, std::memory_order_release);
}

} // namespace

void BeginBackendStart(TBackendFactory factory) {
    // Started on its own thread, so the caller can do other setup meanwhile and join later with
    // FinishBackendStart.
    BeginStart(std::move(factory), true);
}

void BeginBackendStart(std::string_view name, int width, int height) {
    EnsureDesktop();
    // The desktop and its screen size are set before the backend starts, so the first frame
    // already has the asked size.
    SetScreenSize(width, height);
    if (name == "sdl") {
        // SDL gets its own thread because its Start blocks until the window exists.
        BeginStart([width, height](std::string* error) { return CreateSdlBackend(width, height, error); },
                   true);
        return;
    }
    // Nothing to wait for: the headless backend (or the error for an unknown name) is there at once.
    std::string unknown = "unknown backend \"" + std::string(name) + "\"";
    // Run inline; the outcome is still taken and reported through FinishBackendStart like any
    // other start.
    BeginStart(
        [headless = name == "headless", unknown](std::string* error) -> std::unique_ptr<TBackend> {
            if (headless) return CreateHeadlessBackend();
            if (error) *error = unknown;
            return nullptr;
        },
        false);
}

bool FinishBackendStart(std::string* error) {
    TBackendStart& s = PendingStart();
    // The factory itself (say, one that presents while it starts) cannot wait for its own end.
    if (s.StartThread.load() == std::this_thread::get_id()) {
        if (error) *error = "the backend is still starting";
        return false;
    }
    // Counted as waiting until the start is joined, not only while queueing for the lock.
    s.Waiters.fetch_add(1);
    // Decrements Waiters on every return path, including the early ones below the lock.
    struct TLeave {
        std::atomic<int>& Count;
        ~TLeave() { Count.fetch_sub(1); }
    } leave{s.Waiters};
    // Waits while BeginStart holds the lock. It then joins the start thread under the lock, so it
    // can wait for the whole start.
    std::unique_lock g(s.Lock);
    if (s.Pending.load(std::memory_order_acquire)) {
        std::unique_ptr<TBackend> b = TakeStartResult(s);
        // Only a backend that was really made replaces the installed one. A failed start leaves
        // the previous backend in place.
        if (b) InstallBackend(std::move(b));
    }
    // No start has ever finished: success means a backend was set through SetBackend.
    if (!s.Started) {
        if (error) error->clear();
        return GetBackend() != nullptr;
    }
    // Reports the last finished start, even when another caller or SetBackend took its result.
    if (error) *error = s.LastError;
    return s.LastOk;
}

bool BackendStartPending() {
    // Pending without taking the lock: it may change right after the read.
    return PendingStart().Pending.load(std::memory_order_acquire);
}

int BackendStartWaiters() {
    // Counts callers of FinishBackendStart that are still inside it.
    return PendingStart().Waiters.load();
}

void SetBackend(std::unique_ptr<TBackend> backend) {
    {
        // A pending start is discarded: the backend given here takes its place.
        TBackendStart& s = PendingStart();
        std::lock_guard g(s.Lock);
        // Joins the start thread (which may wait for the whole start) and destroys whatever it
        // made. LastOk and LastError still record that start.
        if (s.Pending.load(std::memory_order_acquire)) TakeStartResult(s).reset();
    }
    std::unique_ptr<TBackend> old;
    {
        std::lock_guard g(gBackendLock);
        old = std::move(BackendSlot());
        BackendSlot() = std::move(backend);
        gBackend.store(BackendSlot().get());
    }
    // Destroyed outside gBackendLock, as in InstallBackend.
    old.reset();
}

TBackend* GetBackend() {
    return gBackend.load();
}

namespace {
// Guards the handler, which can be replaced from any thread.
std::mutex gDropLock;
// Built on first use: other libraries install the handler while the program's statics are set up.
TFilesDroppedHandler& DropHandler() {
    static auto* h = new TFilesDroppedHandler;
    return *h;
}
} // namespace

void SetFilesDroppedHandler(TFilesDroppedHandler handler) {
    // Replacing the handler affects deliveries that are already queued but not yet run, since each
    // one reads the handler when it runs.
    std::lock_guard g(gDropLock);
    DropHandler() = std::move(handler);
}

void DeliverDroppedFiles(std::vector<std::string> files) {
    // An empty list is never delivered.
    if (files.empty()) return;
    // The handler is copied under the lock and called outside it, so it may call
    // SetFilesDroppedHandler itself.
    TThread::Queue(nullptr, [files = std::move(files)] {
        TFilesDroppedHandler h;
        {
            std::lock_guard g(gDropLock);
            h = DropHandler();
        }
        if (h) h(files);
    });
}

std::string ChooseBackendName(int argc, const char* const* argv) {
    // The first --backend argument wins. "--backend sdl" takes the next argument; a missing value
    // falls through to later arguments.
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--backend" && i + 1 < argc && argv[i + 1]) return argv[i + 1];
        // "--backend=" is 10 characters, so "--backend=headless" gives "headless". A bare
        // "--backend=" gives an empty name, which BeginBackendStart reports as unknown.
        if (a.starts_with("--backend=")) return std::string(a.substr(10));
    }
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // Without an argument, a non-empty DISPLAY or WAYLAND_DISPLAY picks sdl.
    if ((x && *x) || (wl && *wl)) return "sdl";
    return "headless";
}

std::unique_ptr<TBackend> CreateHeadlessBackend() {
    return std::make_unique<THeadlessBackend>();
}

std::unique_ptr<TBackend> CreateSdlBackend(int width, int height, std::string* error) {
    auto b = std::make_unique<TSdlBackend>();
    // On failure the unique_ptr destroys the backend here; its destructor joins the thread that
    // already returned from Run.
    if (!b->Start(width, height, error)) return nullptr;
    return b;
}

bool StartBackend(std::string_view name, int width, int height) {
    BeginBackendStart(name, width, height);
    // Blocks until the start is over and reports its outcome.
    return FinishBackendStart();
}

bool GdiFlush() {
    // A frame cannot be shown before the display is up.
    if (BackendStartPending()) FinishBackendStart();
    // With no backend this does nothing, and it still returns true.
    if (TBackend* b = GetBackend()) b->Present();
    return true;
}

namespace desktop {
void Present(const TRect*) {
    // The rectangle is not used: the whole frame is presented.
    GdiFlush();
}
} // namespace desktop

// ---- scripted input ----------------------------------------------------------------------------------

namespace Input {
void MouseMove(int x, int y) {
    TRawInput in;
    in.Kind = TInputKind::MouseMove;
    in.Pos = {x, y};
    PostRawInput(in);
}
void MouseDown(int button) {
    TRawInput in;
    in.Kind = TInputKind::MouseButton;
    in.Button = button;
    in.Down = true;
    PostRawInput(in);
}
void MouseUp(int button) {
    TRawInput in;
    in.Kind = TInputKind::MouseButton;
    in.Button = button;
    in.Down = false;
    PostRawInput(in);
}
void Click(int x, int y, int button) {
    MouseMove(x, y);
    MouseDown(button);
    MouseUp(button);
}
void DoubleClick(int x, int y, int button) {
    Click(x, y, button);
    MouseDown(button);
    // The second press and release reuse the position of the first click.
    MouseUp(button);
}
void Drag(TPoint from, TPoint to, int steps, int button) {
    MouseMove(from.X, from.Y);
    MouseDown(button);
    // Fewer than one step counts as one, which moves straight to `to`.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        MouseMove(from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps);
    MouseUp(button);
}
void Wheel(int delta) {
    TRawInput in;
    in.Kind = TInputKind::Wheel;
    in.Delta = delta;
    PostRawInput(in);
}
void KeyDown(int vk) {
    TRawInput in;
    in.Kind = TInputKind::Key;
    in.Vk = vk;
    in.Down = true;
    PostRawInput(in);
}
void KeyUp(int vk) {
    TRawInput in;
    in.Kind = TInputKind::Key;
    in.Vk = vk;
    in.Down = false;
    PostRawInput(in);
}
void Key(int vk, bool shift, bool ctrl, bool alt) {
    // Modifiers go down in shift, ctrl, alt order and come up in reverse order.
    if (shift) KeyDown(VK_SHIFT);
    if (ctrl) KeyDown(VK_CONTROL);
    if (alt) KeyDown(VK_MENU);
    KeyDown(vk);
    KeyUp(vk);
    if (alt) KeyUp(VK_MENU);
    if (ctrl) KeyUp(VK_CONTROL);
    if (shift) KeyUp(VK_SHIFT);
}
void Char(char32_t c) {
    TRawInput in;
    in.Kind = TInputKind::Char;
    in.Char = c;
    PostRawInput(in);
}
void Text(std::string_view utf8) {
    // The index of a character here is the digit whose shifted key types it. For example '!' sits
    // at index 1 and is sent as shift+'1'.
    static const char* shifted = ")!@#$%^&*(";
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0x80) {
            int n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t c = b & (0xFF >> (n + 1));
            // Stops at the end of the input even when the sequence is cut short there.
            for (int k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
            i += n;
            Char(c);
            continue;
        }
        ++i;
        char ch = static_cast<char>(b);
        // 'a'..'z' minus 32 is the upper-case virtual key, sent without shift.
        if (ch >= 'a' && ch <= 'z')
            Key(ch - 32);
        else if (ch >= 'A' && ch <= 'Z')
            Key(ch, true);
        else if (ch >= '0' && ch <= '9')
            Key(ch);
        else if (ch == ' ')
            Key(VK_SPACE);
        else if (ch == '\n' || ch == '\r')
            Key(VK_RETURN);
        else if (ch == '\t')
            Key(VK_TAB);
        else if (const char* p = std::strchr(shifted, ch); p && ch)
            Key('0' + static_cast<int>(p - shifted), true);
        else
            Char(static_cast<char32_t>(b));
    }
}
} // namespace Input

int ProcessPendingMessages() {
    int n = 0;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is posted again so the caller's own loop still sees it. Draining stops there,
        // and the quit is not counted.
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
        ++n;
    }
    return n;
}

void SaveScreenPng(const std::string& fileName) {
    TDibPtr s = CaptureScreen();
    SavePng(*s, fileName);
}

void SaveWindowPng(HWND hwnd, const std::string& fileName) {
    TDibPtr s = CaptureWindow(hwnd);
    // A handle that CaptureWindow does not resolve throws.
    if (!s) throw EInvalidOperation("Invalid window handle");
    SavePng(*s, fileName);
}

// ---- screen settings and metrics ------------------------------------------------------------------------

void SetScreenSize(int width, int height) {
    EnsureDesktop();
    TDesktop& d = Desk();
    // For example 0 becomes 1 and 20000 becomes 16384.
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);
    {
        // The desktop lock is taken before the screen lock.
        std::lock_guard g(d.Lock);
        // Same size: no new surface. The root rectangle, device caps, DC update and full
        // invalidation below still run.
        if (d.Screen->Width() != width || d.Screen->Height() != height) {
            std::lock_guard sg(*d.ScreenLock);
            auto s = std::make_shared<TDib>(width, height);
            // Filled with the desktop colour, then the overlapping top-left part is copied.
            // Growing 800x600 to 1024x768 keeps the old picture at the top left.
            s->Fill(ColorRefToPixel(GetSysColor(COLOR_DESKTOP)));
            int w = std::min(width, d.Screen->Width()), h = std::min(height, d.Screen->Height());
            for (int y = 0; y < h; ++y) std::memcpy(s->Row(y), d.Screen->Row(y), sizeof(uint32_t) * w);
            // The new surface shares the same screen lock, so code that holds ScreenLock also
            // guards it.
            s->SetLock(d.ScreenLock);
            d.Screen = s;
            // DCs held now keep drawing into the old surface: re-create them over the new one is
            // not possible for foreign handles, so they are made to draw nothing.
            for (auto& [id, win] : d.Windows)
                for (auto& rec : win->DCs) {
                    TRegion none;
                    SetDCSystemClip(rec.DC, &none);
                }
        }
        d.Root->Rect = d.Root->Client = {0, 0, width, height};
        SetScreenDeviceCaps(d.Depth, d.Dpi, d.Dpi, width, height);
    }
    // Runs after the desktop lock is released.
    UpdateAllDCs();
    InvalidateScreen(TRegion(TRect{0, 0, width, height}));
}

void SetScreenDepth(int bitsPerPixel) {
    TDesktop& d = Desk();
    EnsureDesktop();
    // A value of zero or below selects 32.
    d.Depth = bitsPerPixel > 0 ? bitsPerPixel : 32;
    SetScreenDeviceCaps(d.Depth, d.Dpi, d.Dpi, d.Screen->Width(), d.Screen->Height());
}

void SetScreenDpi(int dpi) {
    TDesktop& d = Desk();
    EnsureDesktop();
    // A value of zero or below selects 96.
    d.Dpi = dpi > 0 ? dpi : 96;
    SetScreenDeviceCaps(d.Depth, d.Dpi, d.Dpi, d.Screen->Width(), d.Screen->Height());
}

int GetScreenDpi() {
    return Desk().Dpi;
}

void SetSystemMetric(int index, int value) {
    TDesktop& d = Desk();
    std::lock_guard g(d.Lock);
    // A negative value removes the override, so the default below applies again.
    if (value < 0)
        d.MetricOverrides.erase(index);
    else
        d.MetricOverrides[index] = value;
}

int GetSystemMetrics(int index) {
    TDesktop& d = Desk();
    EnsureDesktop();
    {
        std::lock_guard g(d.Lock);
        auto it = d.MetricOverrides.find(index);
        // Overrides come first, including for indexes with no default.
        if (it != d.MetricOverrides.end()) return it->second;
    }
    // Defaults are fixed pixel sizes; only the screen-sized entries follow the framebuffer. For
    // example 1024x768 gives SM_CYFULLSCREEN 749 and SM_CXMAXIMIZED 1032.
    int sw = d.Screen->Width(), sh = d.Screen->Height();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXTRACK: return sw;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXTRACK: return sh;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXFULLSCREEN: return sw;
    case SM_CYFULLSCREEN: return sh - 19;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return 12;
    case SM_CYSMCAPTION: return 15;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 24;
    case SM_CXMAXIMIZED: return sw + 8;
    case SM_CYMAXIMIZED: return sh + 8;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_CMONITORS: return 1;
    case SM_SAMEDISPLAYFORMAT: return 1;
    // Follows the desktop's SwapButtons setting.
    case SM_SWAPBUTTON: return d.SwapButtons ? 1 : 0;
    // Any index not listed and not overridden gives 0.
    default: return 0;
    }
}

bool SystemParametersInfo(UINT action, UINT uiParam, void* pv, UINT) {
    TDesktop& d = Desk();
    EnsureDesktop();
    switch (action) {
    case SPI_GETWORKAREA:
        if (!pv) return false;
        *static_cast<TRect*>(pv) = d.HasWorkArea ? d.WorkArea : d.Screen->BoundsRect();
        return true;
    case SPI_SETWORKAREA:
        // A null pointer clears the work area.
        if (!pv) {
            d.HasWorkArea = false;
            return true;
        }
        // Clipped to the screen. A rectangle that misses the screen entirely clears the work area.
        d.WorkArea = IntersectRect(*static_cast<TRect*>(pv), d.Screen->BoundsRect());
        d.HasWorkArea = !d.WorkArea.IsEmpty();
        return true;
    case SPI_GETNONCLIENTMETRICS: {
        if (!pv) return false;
        auto* m = static_cast<NONCLIENTMETRICS*>(pv);
        *m = NONCLIENTMETRICS{};
        m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
        m->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
        m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION) - 1;
        m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
        m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
        // Only the caption font's weight is set; the rest of the font stays zero.
        m->lfCaptionFont.lfWeight = 700;
        return true;
    }
    case SPI_GETDRAGFULLWINDOWS:
        if (!pv) return false;
        *static_cast<BOOL*>(pv) = d.DragFullWindows;
        return true;
    case SPI_SETDRAGFULLWINDOWS: d.DragFullWindows = uiParam != 0; return true;
    case SPI_GETMENUANIMATION:
    case SPI_GETMENUFADE:
    case SPI_GETCOMBOBOXANIMATION:
        if (!pv) return false;
        *static_cast<BOOL*>(pv) = d.MenuAnimation;
        return true;
    // On when either pv is non-null or uiParam is non-zero.
    case SPI_SETMENUANIMATION: d.MenuAnimation = pv != nullptr || uiParam != 0; return true;
    case SPI_GETGRADIENTCAPTIONS:
        if (!pv) return false;
        *static_cast<BOOL*>(pv) = d.GradientCaptions;
        return true;
    case SPI_SETGRADIENTCAPTIONS: d.GradientCaptions = pv != nullptr || uiParam != 0; return true;
    case SPI_GETFONTSMOOTHING:
    case SPI_GETFLATMENU:
    case SPI_GETHIGHCONTRAST:
        // These always report off.
        if (!pv) return false;
        *static_cast<BOOL*>(pv) = 0;
        return true;
    case SPI_GETKEYBOARDDELAY:
        if (!pv) return false;
        *static_cast<UINT*>(pv) = 1;
        return true;
    case SPI_GETKEYBOARDSPEED:
        if (!pv) return false;
        *static_cast<UINT*>(pv) = 31;
        return true;
    case SPI_GETWHEELSCROLLLINES:
        if (!pv) return false;
        *static_cast<UINT*>(pv) = 3;
        return true;
    case SPI_GETMENUSHOWDELAY:
        if (!pv) return false;
        *static_cast<UINT*>(pv) = 400;
        return true;
    // Unknown actions return false and touch nothing.
    default: return false;
    }
}

// ---- monitors -------------------------------------------------------------------------------------------

namespace {
HMONITOR PrimaryMonitor() {
    // The only monitor handle there is. GetMonitorInfo accepts no other.
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x1000));
}
} // namespace

HMONITOR MonitorFromPoint(TPoint pt, DWORD flags) {
    EnsureDesktop();
    // A point off the screen still gets the monitor unless MONITOR_DEFAULTTONULL was asked for.
    if (Desk().Screen->BoundsRect().Contains(pt) || flags != MONITOR_DEFAULTTONULL) return PrimaryMonitor();
    return nullptr;
}

HMONITOR MonitorFromRect(const TRect* rect, DWORD flags) {
    EnsureDesktop();
    // A null rectangle is treated like one off the screen.
    if (!rect) return flags == MONITOR_DEFAULTTONULL ? nullptr : PrimaryMonitor();
    if (!IntersectRect(*rect, Desk().Screen->BoundsRect()).IsEmpty() || flags != MONITOR_DEFAULTTONULL)
        return PrimaryMonitor();
    return nullptr;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    TRect r;
    // An unknown window is treated like one off the screen.
    if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : PrimaryMonitor();
    return MonitorFromRect(&r, flags);
}

bool GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    if (monitor != PrimaryMonitor() || !info) return false;
    EnsureDesktop();
    info->rcMonitor = Desk().Screen->BoundsRect();
    // rcWork takes the work area, or the whole screen when none is set.
    SystemParametersInfo(SPI_GETWORKAREA, 0, &info->rcWork, 0);
    info->dwFlags = MONITORINFOF_PRIMARY;
    return true;
}

bool EnumDisplayMonitors(const std::function<bool(HMONITOR, const TRect&)>& fn) {
    EnsureDesktop();
    // The callback runs once, for the single monitor. Its result is ignored and the call always
    // returns true.
    if (fn) fn(PrimaryMonitor(), Desk().Screen->BoundsRect());
    return true;
}

} // namespace qel
