/*
 * Instantiates QEL_IMPLEMENT_CLASS for TTestToolWindow, the fixed-size tool window that the dock
 * tests use.
 */
#include "tests/toolbars/toolbar_support.h"

namespace qel {
QEL_IMPLEMENT_CLASS(TTestToolWindow)
}
