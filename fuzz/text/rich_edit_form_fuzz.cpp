// Reads form files that hold a rich edit's stored text into a rich edit, then writes it back. The
// first byte chooses the input's kind: 0 takes the rest as the stored bytes themselves (count and
// text), anything else as a whole form file. A crash, a sanitizer report, an exception of another kind
// than the platform's, or a refused file that changed the text is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/controls/forms.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"
#include "text/rich_edit.h"

using namespace qel;

namespace {
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        EnsureApplication();
        StartBackend("headless", 640, 480);
        return true;
    }();
    (void)started;
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text =
        data[0] == 0 ? "object R: TqelRichEdit\n  RichText = {" + Hex(rest) + "}\nend\n" : std::string(rest);
    TqelRichEdit edit(nullptr);
    edit.SetText("before");
    try {
        ReadComponentText(text, &edit, "fuzz.qfm");
    } catch (const Exception&) {
        // A stored text that is refused leaves the text as it was, unless other properties were read.
        if (data[0] == 0 && edit.GetText() != "before") __builtin_trap();
        return 0;
    }
    try {
        WriteComponent(&edit);
    } catch (const EWriteError&) {
    }
    return 0;
}
