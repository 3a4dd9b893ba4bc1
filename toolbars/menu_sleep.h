#pragma once
// The waits of menu animations (frame pacing, the short pause after a window closes). Tests replace the
// wait so that animations run on the manual clock without blocking the GUI thread.
//
//   auto previous = SetMenuSleep([&](int ms) { clock.Advance(ms); });
#include <functional>

namespace qel {

using TqelMenuSleep = std::function<void(int ms)>;
// Installs a wait (empty restores the clock's own sleep); returns the previous one.
TqelMenuSleep SetMenuSleep(TqelMenuSleep sleep);
// Waits `ms` milliseconds through the installed wait.
void MenuSleep(int ms);

} // namespace qel
