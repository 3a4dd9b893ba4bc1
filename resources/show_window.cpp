/*
 * Translates each TqelShowWindowStyle value to the system's matching SW_ show command.
 */
#include "resources/show_window.h"

#include "platform/windows/winuser.h"

namespace qel {

int ShowWindowCommand(TqelShowWindowStyle style) {
    switch (style) {
    case qswHide: return SW_HIDE;
    case qswMaximize: return SW_MAXIMIZE;
    case qswMinimize: return SW_MINIMIZE;
    case qswRestore: return SW_RESTORE;
    case qswShow: return SW_SHOW;
    case qswShowDefault: return SW_SHOWDEFAULT;
    case qswShowMaximized: return SW_SHOWMAXIMIZED;
    case qswShowMinimized: return SW_SHOWMINIMIZED;
    case qswShowMinNoActivate: return SW_SHOWMINNOACTIVE;
    case qswShowNA: return SW_SHOWNA;
    case qswShowNoActivate: return SW_SHOWNOACTIVATE;
    case qswShowNormal: return SW_SHOWNORMAL;
    }
    // Reached only by a value outside the twelve listed cases, which then shows the window
    // normally.
    return SW_SHOWNORMAL;
}

} // namespace qel
