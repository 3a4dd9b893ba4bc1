#pragma once
// The tips' ini file: the rotation through "Tip1", "Tip2", ... of section "TIP TEXT", with the number of the
// next tip kept as "NextTip" in section "TIPS". Free of any window, so it can be checked on its own.
#include <string>

#include "platform/core/inifiles.h"

namespace qel {

// The tip numbered `tipIndex` (read from "NextTip", default 1, unless `readOnly`), or the first tip when
// that one is missing or empty; then `tipIndex` is the number after it, written back unless `readOnly`.
// The tips come from `shared` when given, else from `ini`.
std::string ReadNextTip(TCustomIniFile& ini, TCustomIniFile* shared, int& tipIndex, bool readOnly);

} // namespace qel
