// Feeds arbitrary bytes as a tips ini file to the tip rotation: every call must give a tip or nothing and
// leave a positive next number. Any crash or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dialogs/tip_file.h"
#include "platform/core/strings.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TMemIniFile ini("");
    TStringList lines;
    lines.SetText(text);
    ini.SetStrings(&lines);
    for (bool readOnly : {false, true}) {
        int index = readOnly ? 0 : 1;
        for (int i = 0; i < 4; ++i) {
            ReadNextTip(ini, nullptr, index, readOnly);
            if (index < 1) __builtin_trap();
        }
    }
    return 0;
}
