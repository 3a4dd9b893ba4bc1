#pragma once
// Where a library pop-up window (busy window, message dialog) appears.
#include "platform/core/typeinfo.h"

namespace qel {

QEL_ENUM(TqelPopupPosition, qppScreenCenter, qppMainFormCenter, qppActiveFormCenter, qppCustom)

} // namespace qel
