#pragma once
// How a program started by the library shows its main window (links, the launcher), and the show
// command each style stands for.
#include "platform/core/typeinfo.h"

namespace qel {

QEL_ENUM(TqelShowWindowStyle, qswHide, qswMaximize, qswMinimize, qswRestore, qswShow, qswShowDefault,
         qswShowMaximized, qswShowMinimized, qswShowMinNoActivate, qswShowNA, qswShowNoActivate,
         qswShowNormal)

// SW_HIDE ... SW_SHOWNORMAL.
int ShowWindowCommand(TqelShowWindowStyle style);

} // namespace qel
