/*
 * Writes code points as UTF-8, reads and checks one sequence at a time, and counts characters.
 * Whatever AppendUtf8 writes, Utf8SequenceAt reads back as a well-formed sequence of the same
 * length.
 */
#include "platform/core/utf8.h"

#include <cstdint>
#include <cstring>

namespace qel {

void AppendUtf8(std::string& out, uint32_t cp) {
    // Replacing the value here means each branch below only sees encodable values, so the
    // four-byte lead byte never exceeds 0xF4.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two bytes carry 11 bits: 0xE9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t Utf8SequenceAt(std::string_view s, size_t i, uint32_t& cp) {
    // `i` must be below s.size(). The accepted lead-byte ranges leave out 0xC0, 0xC1 and 0xF5
    // upward, which could only start overlong or out-of-range sequences.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2, cp = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        len = 3, cp = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        len = 4, cp = b0 & 0x07, min = 0x10000;
    else
        return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    // `min` catches the overlong forms the lead-byte test lets through; for example E0 80 80
    // decodes to 0, which is below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

int Utf8Length(std::string_view s) {
    // Every byte but a continuation byte (10xxxxxx) starts a character. Eight bytes are looked at a time,
    // their continuation flags (one per byte) added up bytewise for up to 255 words before being summed.
    constexpr uint64_t highs = 0x8080808080808080ull, seconds = 0x4040404040404040ull;
    size_t i = 0;
    int64_t continuations = 0;
    while (i + 8 <= s.size()) {
        uint64_t sums = 0;
        for (int k = 0; k < 255 && i + 8 <= s.size(); ++k, i += 8) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            // Shifting each byte's bit 6 onto bit 7 and clearing it leaves the top bit set only
            // for 10xxxxxx bytes. The shift by 7 turns that into a 1 in each byte. Stopping at 255
            // words keeps each byte's running sum within 255.
            sums += ((w & highs) & ~((w & seconds) << 1)) >> 7;
        }
        // Bytes to four 16-bit lanes, then the lanes summed into the top one.
        const uint64_t lanes = (sums & 0x00FF00FF00FF00FFull) + ((sums >> 8) & 0x00FF00FF00FF00FFull);
        continuations += static_cast<int64_t>((lanes * 0x0001000100010001ull) >> 48);
    }
    // The fewer than eight bytes that remain are checked one at a time.
    for (; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++continuations;
    return static_cast<int>(static_cast<int64_t>(s.size()) - continuations);
}

} // namespace qel
