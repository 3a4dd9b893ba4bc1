#pragma once
// Horizontal text alignment, shared by the standard controls and the rich text document model. The
// ordinals are stored in form files and used as tags, so they never change.
#include "platform/core/typeinfo.h"

namespace qel {

QEL_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
using TLeftRight = TAlignment;

} // namespace qel
