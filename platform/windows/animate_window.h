#pragma once
// Window animation and timed message waits, the parts of the window manager that run on the platform
// clock for a while: a window rolled, slid, expanded or blended in or out, and a wait for a message that
// gives up at a deadline.
//
//   AnimateWindow(form->Handle(), 500, AW_BLEND);            // fades the window in over 500 ms
//   while (Clock().Milliseconds() < deadline) { ProcessMessages(); WaitMessageUntil(deadline); }
#include <functional>

#include "platform/windows/winuser.h"

namespace qel {

enum : DWORD {
    AW_HOR_POSITIVE = 0x00000001,
    AW_HOR_NEGATIVE = 0x00000002,
    AW_VER_POSITIVE = 0x00000004,
    AW_VER_NEGATIVE = 0x00000008,
    AW_CENTER = 0x00000010,
    AW_HIDE = 0x00010000,
    AW_ACTIVATE = 0x00020000,
    AW_SLIDE = 0x00040000,
    AW_BLEND = 0x00080000,
};
// Shows or hides a top-level window with an animation lasting `duration` ms of the platform clock: rolled
// (revealed from one side), slid (AW_SLIDE), expanded from its centre (AW_CENTER) or blended (AW_BLEND, a
// constant alpha from 0 to 1; a shaped window blends only inside its region). Blocks until done. False
// (and nothing changes) when animation is unavailable, the window is a child, already in the asked state,
// or a roll or slide names no direction.
bool AnimateWindow(HWND hwnd, DWORD duration, DWORD flags);
// Whether AnimateWindow animates: by default on with a display backend and off on the headless desktop;
// SetWindowAnimation(1 / 0) forces it on or off, -1 returns to the default.
bool WindowAnimationAvailable();
void SetWindowAnimation(int state);
// Called on the animating thread after each frame that is not the last (elapsed ms, duration) instead of
// the pause between frames: tests read the screen and move a manual clock here. Returns the previous hook.
using TAnimateWindowFrameHook = std::function<void(HWND hwnd, DWORD elapsed, DWORD duration)>;
TAnimateWindowFrameHook SetAnimateWindowFrameHook(TAnimateWindowFrameHook hook);

// As WaitMessage, but returns false once the platform clock reaches `deadline` with nothing to do.
bool WaitMessageUntil(uint64_t deadline);

} // namespace qel
