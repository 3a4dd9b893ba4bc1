#pragma once
// Horizontal text alignment, one type for every layer: the standard controls, the rich text document
// model and the fields of a dataset (whose data controls align their text by it). The ordinals are
// stored in form files and used as tags, so they never change.
#include "platform/core/typeinfo.h"

namespace qel {

QEL_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
using TLeftRight = TAlignment;

} // namespace qel
