// Feeds arbitrary bytes to the rich text reader. Whatever loads must write back as RTF that reads to the
// same document, and editing it must keep the model's invariants. Any crash, sanitizer report, exception
// other than EReadError or broken round trip is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/controls/richtext_rtf.h"
#include "platform/core/exceptions.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TRichDocument doc;
    try {
        doc = ReadRtf(text);
    } catch (const EReadError&) {
        return 0;
    }
    if (doc.ParagraphCount() < 1) __builtin_trap();
    for (const TRichParagraph& p : doc.Paragraphs())
        for (size_t i = 0; i < p.Runs.size(); ++i)
            if (p.Runs[i].Text.empty() || (i && p.Runs[i].Format == p.Runs[i - 1].Format)) __builtin_trap();
    std::string rtf = WriteRtf(doc);
    if (!(ReadRtf(rtf) == doc)) __builtin_trap();
    // Edits at positions taken from the input.
    int len = doc.Length();
    if (len > 0) {
        int pos = static_cast<int>(size % static_cast<size_t>(len + 1));
        doc.Delete(pos / 2, len / 3);
        doc.Insert(pos / 3, "x\r\ny", TRichCharFormat{});
        if (doc.Length() != len - std::min(len / 3, len - pos / 2) + 3) __builtin_trap();
    }
    return 0;
}
