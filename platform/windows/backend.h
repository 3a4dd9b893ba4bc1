#pragma once
// Backends show the virtual desktop and feed input into it: `headless` keeps the framebuffer in
// memory and takes scripted input; `sdl` shows the desktop in an SDL2 window and feeds real mouse and
// keyboard input (its own thread owns SDL, so GdiFlush presents even while the GUI thread is blocked).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/winuser.h"

namespace qel {

class TBackend {
public:
    virtual ~TBackend() = default;
    virtual std::string Name() const = 0;
    // Shows the framebuffer (any thread).
    virtual void Present() = 0;
    // Called by the GUI thread before it blocks for messages.
    virtual void Idle() {}
    virtual void Beep(UINT) {}
    // The cursor shown on the screen changed (null: hidden). GetCursorShape tells its image.
    virtual void CursorChanged(HCURSOR) {}
    // The desktop system's clipboard text (UTF-8), for backends that show the desktop on a real one:
    // false when there is none to talk to (headless) or it did not answer.
    virtual bool SetClipboardText(const std::string&) { return false; }
    virtual bool GetClipboardText(std::string&) { return false; }
    // Frames presented so far.
    virtual int64_t PresentCount() const = 0;
};

// Installs a backend (null removes it). The previous one is shut down.
void SetBackend(std::unique_ptr<TBackend> backend);
TBackend* GetBackend();
// "headless" or "sdl": `--backend NAME` / `--backend=NAME` among the arguments, else "sdl" when a
// display exists (DISPLAY or WAYLAND_DISPLAY set), else "headless".
std::string ChooseBackendName(int argc, const char* const* argv);
// Creates and installs a backend by name with a screen of the given size; false (nothing installed)
// when the name is unknown or the SDL window cannot be opened. The same as BeginBackendStart followed
// by FinishBackendStart.
bool StartBackend(std::string_view name, int width = 1024, int height = 768);

// Two-step start. Opening a display window takes tens of milliseconds that a program can spend
// building its forms, which need only the screen's size:
//
//     BeginBackendStart("sdl", 1024, 768);   // returns at once; the window opens on another thread
//     Application->CreateForm(form);         // forms are read and laid out meanwhile
//     if (!FinishBackendStart(&error)) ...   // the window is up (or failed): now show the form
//
// BeginBackendStart sets the screen size at once and creates the backend on a thread of its own; it
// is installed (GetBackend) only when the start is finished. Everything that needs the display
// finishes a pending start first and so waits for it: presenting a frame (GdiFlush, any thread), the
// GUI thread before it blocks for messages, and every modal window (a message box during start-up
// is shown only once the backend is up, and fails with EOSError when the backend did not come up).
// An unknown name fails when the start is finished. A start begun while another is pending finishes
// that one first; SetBackend discards a pending start.
using TBackendFactory = std::function<std::unique_ptr<TBackend>(std::string* error)>;
void BeginBackendStart(std::string_view name, int width = 1024, int height = 768);
// Starts a backend made by a factory (tests, programs with a backend of their own). The factory runs
// on the start thread; null or an exception means the start failed, with its error text.
void BeginBackendStart(TBackendFactory factory);
// Waits for a pending start and installs its backend. True when the last start brought its backend
// up (nothing started: when a backend is installed); otherwise false, with the reason in `error`.
bool FinishBackendStart(std::string* error = nullptr);
// Whether a start has been begun and not yet finished.
bool BackendStartPending();
// How many threads wait in FinishBackendStart for the pending start now (tests make a start last
// until someone waits for it).
int BackendStartWaiters();

// Whether the window's top-level window, or a window inside it, has been painted since it was created:
// until then the screen does not show it.
bool IsWindowPainted(HWND hwnd);
std::unique_ptr<TBackend> CreateHeadlessBackend();
std::unique_ptr<TBackend> CreateSdlBackend(int width, int height, std::string* error = nullptr);

// Files dropped on the backend's window: the handler runs on the GUI thread with the names of one drop
// (the system services install one that posts WM_DROPFILES to the window under the pointer).
using TFilesDroppedHandler = std::function<void(const std::vector<std::string>&)>;
void SetFilesDroppedHandler(TFilesDroppedHandler handler);
// Hands the names of one drop to the handler on the GUI thread (any thread; backends and tests).
void DeliverDroppedFiles(std::vector<std::string> files);

// Scripted input (any backend; the headless tests drive the desktop with it). Positions are screen
// coordinates; buttons 0 left, 1 right, 2 middle. The events are queued for the GUI thread and
// turned into messages when it retrieves them.
namespace Input {
void MouseMove(int x, int y);
void MouseDown(int button = 0);
void MouseUp(int button = 0);
void Click(int x, int y, int button = 0);
void DoubleClick(int x, int y, int button = 0);
void Drag(TPoint from, TPoint to, int steps = 4, int button = 0);
void Wheel(int delta);
void KeyDown(int vk);
void KeyUp(int vk);
// A key press and release, with Shift/Ctrl/Alt held around it as asked.
void Key(int vk, bool shift = false, bool ctrl = false, bool alt = false);
// Characters typed: ASCII letters, digits and punctuation as keys; other characters as WM_CHAR.
void Text(std::string_view utf8);
// Direct WM_CHAR of one code point.
void Char(char32_t c);
} // namespace Input

// Dispatches every message that is ready now (the GUI thread's "process messages"); returns the
// number dispatched. Stops at WM_QUIT, which it leaves posted.
int ProcessPendingMessages();

// PNG snapshots of the whole screen or of one window's rectangle; raise EFCreateError on failure.
void SaveScreenPng(const std::string& fileName);
void SaveWindowPng(HWND hwnd, const std::string& fileName);

} // namespace qel
