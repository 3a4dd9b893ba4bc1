#pragma once
// The window-hook service of tool windows and toolbar buttons: one call-window hook (application
// activation, window position changes), one creation/destruction hook and one get-message hook (mouse
// moves) for the GUI thread, installed when the first user registers and removed when the last leaves.
//
//   int id = TqelWindowHooks::Register([](TqelHookEvent kind, HWND wnd, UINT msg, WPARAM, LPARAM) {
//       if (kind == qheActivateApp) ...;
//   });
//   ...
//   TqelWindowHooks::Unregister(id);
//
// A callback that raises goes to the application's exception handler: the hook itself never lets an
// exception out into the window manager.
#include <functional>

#include "platform/windows/winuser.h"

namespace qel {

enum TqelHookEvent {
    qheActivateApp, // WM_ACTIVATEAPP reached a window (WParam: active)
    qhePosChanged,  // WM_WINDOWPOSCHANGED (LParam: WINDOWPOS*)
    qheDestroy,     // a window is being destroyed
    qheMouseMove,   // a mouse move was taken from the queue for `wnd`
};

using TqelHookCallback = std::function<void(TqelHookEvent kind, HWND wnd, UINT msg, WPARAM, LPARAM)>;

class TqelWindowHooks {
public:
    static int Register(TqelHookCallback callback);
    static void Unregister(int id);
    // Whether the hooks are installed now (tests).
    static bool Installed();
    static int UserCount();
};

} // namespace qel
