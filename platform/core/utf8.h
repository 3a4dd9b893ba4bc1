#pragma once
// UTF-8 encoding and checking shared by the form files, the rich text document and anything else that
// turns code points into text or must tell well-formed UTF-8 from other bytes.
//
//   std::string s;
//   qel::AppendUtf8(s, 0xE9);                      // "\xC3\xA9"
//   uint32_t cp;
//   size_t n = qel::Utf8SequenceAt(s, 0, cp);       // 2, cp == 0xE9
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

// Appends code point `cp` as UTF-8; surrogates and values beyond U+10FFFF become U+FFFD, so the result
// is always well-formed.
void AppendUtf8(std::string& out, uint32_t cp);

// The length of the well-formed UTF-8 sequence at s[i] (1 for an ASCII byte) with its code point in
// `cp`, or 0 when the bytes there are not one (overlong forms, surrogates, truncated sequences).
size_t Utf8SequenceAt(std::string_view s, size_t i, uint32_t& cp);

// The number of characters in UTF-8 text `s`: every byte that is not a continuation byte starts one.
int Utf8Length(std::string_view s);

} // namespace qel
