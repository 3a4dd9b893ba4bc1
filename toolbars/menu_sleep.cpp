/*
 * Routes the waits of menu animations through one replaceable process-wide function, falling back
 * to the clock's own sleep when none is installed.
 */
#include "toolbars/menu_sleep.h"

#include "platform/core/clock.h"

namespace qel {

namespace {
TqelMenuSleep& Hook() {
    static TqelMenuSleep hook;
    return hook;
}
} // namespace

TqelMenuSleep SetMenuSleep(TqelMenuSleep sleep) {
    TqelMenuSleep previous = std::move(Hook());
    Hook() = std::move(sleep);
    return previous;
}

void MenuSleep(int ms) {
    if (ms <= 0) return;
    if (Hook())
        Hook()(ms);
    else
        Clock().Sleep(static_cast<uint64_t>(ms));
}

} // namespace qel
