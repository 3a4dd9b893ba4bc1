#include "dialogs/tip_file.h"

#include <climits>

namespace qel {

std::string ReadNextTip(TCustomIniFile& ini, TCustomIniFile* shared, int& tipIndex, bool readOnly) {
    if (!readOnly) tipIndex = ini.ReadInteger("TIPS", "NextTip", 1);
    TCustomIniFile& source = shared ? *shared : ini;
    std::string tip = source.ReadString("TIP TEXT", "Tip" + std::to_string(tipIndex), "");
    if (tip.empty()) {
        tipIndex = 1;
        tip = source.ReadString("TIP TEXT", "Tip1", "");
    }
    // A stored number at the end of the integers starts again instead of overflowing.
    tipIndex = tipIndex < INT_MAX ? tipIndex + 1 : 1;
    if (!readOnly) ini.WriteInteger("TIPS", "NextTip", tipIndex);
    return tip;
}

} // namespace qel
