/*
 * Keeps a rich text document as a vector of paragraphs, each a list of formatted runs, and edits
 * it by character position, where each paragraph break counts as one character. Most edits map a
 * position to a paragraph and offset with Locate, cut that paragraph's runs with SplitRuns, splice
 * in new runs or paragraphs, then call NormalizeRuns so empty runs vanish and neighbours in one
 * format merge. Text from outside passes through ToValidUtf8, which falls back to code page 1252,
 * and line breaks and NUL never reach run text. The free helpers convert between code points, byte
 * offsets and code page 1252.
 */
#include "platform/controls/richtext_document.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/core/exceptions.h"

namespace qel {

namespace {

// Code page 1252 bytes 0x80-0x9F; 0 marks the five bytes the code page leaves undefined, which map to
// the C1 control of the same value.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Continuation bytes have the form 10xxxxxx, so counting the bytes that are not continuations
// counts code points.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Splits `runs` at character `offset` into `left` and `right`.
void SplitRuns(const std::vector<TRichRun>& runs, int offset, std::vector<TRichRun>& left,
               std::vector<TRichRun>& right) {
    // `at` is the character index where the current run starts. Example: runs "ab" and "cde" split
    // at 3 give left "ab", "c" and right "de"; an offset on a run boundary never cuts a run.
    int at = 0;
    for (const TRichRun& run : runs) {
        int len = Utf8Length(run.Text);
        if (at + len <= offset) {
            left.push_back(run);
        } else if (at >= offset) {
            right.push_back(run);
        } else {
            // Only reached when the offset falls strictly inside the run, so both halves are
            // non-empty and keep the run's format.
            size_t cut = Utf8Offset(run.Text, offset - at);
            left.push_back({run.Format, run.Text.substr(0, cut)});
            right.push_back({run.Format, run.Text.substr(cut)});
        }
        at += len;
    }
}

// Removes the characters a run may not hold: CR, LF and NUL.
std::string CleanRunText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // These are ASCII bytes, which never occur inside a multi-byte UTF-8 sequence, so dropping
    // them keeps the text valid.
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

} // namespace

// Returns the byte index of the lead byte of code point `index`; negative indexes give 0 and
// indexes past the last code point give the size.
size_t Utf8Offset(std::string_view s, int index) {
    if (index <= 0) return 0;
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
            // Example: in "a", "é" (two bytes), "b", index 2 stops at byte 3, since the
            // continuation byte at 2 is skipped.
            if (n == index) return i;
            ++n;
        }
    }
    return s.size();
}

uint32_t Cp1252ToUnicode(uint8_t b) {
    // Only 0x80-0x9F differ from Latin-1; every other byte is its own code point.
    if (b >= 0x80 && b <= 0x9F) {
        uint16_t cp = kCp1252High[b - 0x80];
        return cp ? cp : b;
    }
    return b;
}

int UnicodeToCp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    // A code point in 0x80-0x9F is accepted only where the table has no character for that byte,
    // mirroring the fallback in Cp1252ToUnicode.
    for (int i = 0; i < 32; ++i)
        if ((kCp1252High[i] == cp) || (kCp1252High[i] == 0 && cp == 0x80u + i)) return 0x80 + i;
    return -1;
}

namespace {
bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Empty input counts as valid.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) { // the common case, without decoding
            ++i;
            continue;
        }
        uint32_t cp;
        size_t n = Utf8SequenceAt(bytes, i, cp);
        // A zero sequence length from Utf8SequenceAt is taken as an invalid sequence.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// True when one of the eight bytes of `w` is `b`.
bool HasByte(uint64_t w, uint8_t b) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // The XOR turns each byte equal to `b` into zero, so the test becomes whether `x` has a zero
    // byte.
    const uint64_t x = w ^ (ones * b);
    // Subtracting 1 from each byte sets the high bit of a zero byte by borrowing; masking with ~x
    // drops bytes whose high bit was already set, so the result is non-zero only when some byte of
    // `x` is zero.
    return ((x - ones) & ~x & highs) != 0;
}

// True when `text` is valid UTF-8 without CR, LF or NUL: what a run holds. ASCII is checked eight bytes
// at a time.
bool IsCleanRunText(std::string_view text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // The word path needs all eight bytes ASCII and none of NUL, CR or LF; otherwise one byte
        // or sequence is checked and the word path is tried again from there.
        if (i + 8 <= n) {
            uint64_t w;
            // memcpy reads the eight bytes without depending on the alignment of the string data.
            std::memcpy(&w, text.data() + i, 8);
            if ((w & 0x8080808080808080ull) == 0 && !HasByte(w, 0) && !HasByte(w, '\r') &&
                !HasByte(w, '\n')) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == 0 || c == '\r' || c == '\n') return false;
            ++i;
            continue;
        }
        uint32_t cp;
        const size_t k = Utf8SequenceAt(text, i, cp);
        if (k == 0) return false;
        i += k;
    }
    return true;
}

// Makes a run's text valid UTF-8 without the characters a run may not hold, copying only when needed.
void CleanRun(std::string& text) {
    if (IsCleanRunText(text)) return;
    // Conversion comes first because it keeps ASCII bytes as they are, so CR, LF and NUL are still
    // there to be stripped afterwards.
    if (!IsValidUtf8(text)) text = ToValidUtf8(text);
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) text = CleanRunText(text);
}
} // namespace

std::string ToValidUtf8(std::string_view bytes) {
    // All or nothing: one invalid sequence makes every byte be read as code page 1252, valid
    // multi-byte sequences included, so each of their bytes becomes a character of its own.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) AppendUtf8(out, Cp1252ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

void NormalizeRuns(std::vector<TRichRun>& runs) {
    // In place: `out` runs are kept so far.
    size_t out = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        // Empty runs are skipped before the format comparison, so two runs in one format separated
        // by an empty run still merge.
        if (runs[i].Text.empty()) continue;
        // Example: A "x", B "", A "y", C "z" becomes A "xy", C "z".
        if (out > 0 && runs[out - 1].Format == runs[i].Format) {
            runs[out - 1].Text += runs[i].Text;
        } else {
            // Skipping the move when `out` equals `i` avoids moving a run onto itself.
            if (out != i) runs[out] = std::move(runs[i]);
            ++out;
        }
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(out), runs.end());
}

// ---- TRichParagraph ----------------------------------------------------------------------------------

std::string TRichParagraph::Text() const {
    std::string s;
    for (const TRichRun& run : Runs) s += run.Text;
    return s;
}

// Counts code points, not bytes, matching the positions the document uses.
int TRichParagraph::Length() const {
    int n = 0;
    for (const TRichRun& run : Runs) n += Utf8Length(run.Text);
    return n;
}

// ---- TRichDocument -----------------------------------------------------------------------------------

TRichDocument::TRichDocument() : FParagraphs(1) {}

const TRichParagraph& TRichDocument::Paragraph(int index) const {
    // Unlike the position-based methods, which clamp, an index out of range throws.
    if (index < 0 || index >= ParagraphCount()) throw EListError("List index out of bounds");
    return FParagraphs[static_cast<size_t>(index)];
}

int TRichDocument::Length() const {
    // Starting at count - 1 adds one character per paragraph break.
    int n = ParagraphCount() - 1;
    for (const TRichParagraph& p : FParagraphs) n += p.Length();
    return n;
}

std::vector<std::string> TRichDocument::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(FParagraphs.size());
    for (const TRichParagraph& p : FParagraphs) lines.push_back(p.Text());
    return lines;
}

std::string TRichDocument::Text(std::string_view separator) const {
    std::string s;
    for (size_t i = 0; i < FParagraphs.size(); ++i) {
        // The separator goes only between paragraphs, never after the last.
        if (i) s += separator;
        s += FParagraphs[i].Text();
    }
    return s;
}

std::string TRichDocument::TextRange(int pos, int count, std::string_view separator) const {
    int total = Length();
    pos = std::clamp(pos, 0, total);
    // A negative count means up to the end; the 64-bit sum keeps pos + count from overflowing int.
    int end = count < 0 ? total : static_cast<int>(std::min<int64_t>(int64_t(pos) + count, total));
    std::string s;
    int at = 0;
    for (size_t i = 0; i < FParagraphs.size() && at < end; ++i) {
        std::string text = FParagraphs[i].Text();
        int len = Utf8Length(text);
        int from = std::max(pos - at, 0);
        int to = std::min(end - at, len);
        if (from < to) {
            size_t a = Utf8Offset(text, from);
            s.append(text, a, Utf8Offset(text, to) - a);
        }
        at += len;
        // The break of paragraph `i` sits at position `at`; it is copied only when that position
        // lies in [pos, end). Example: "ab", "cd" with pos 1, count 3 gives "b", separator, "c".
        if (i + 1 < FParagraphs.size() && at >= pos && at < end) s += separator;
        // Steps over the break so `at` becomes the next paragraph's start.
        at += 1;
    }
    return s;
}

void TRichDocument::Locate(int pos, int& paragraph, int& offset) const {
    pos = std::max(pos, 0);
    int at = 0;
    for (size_t i = 0; i < FParagraphs.size(); ++i) {
        int len = FParagraphs[i].Length();
        // A position equal to a paragraph's end stays in that paragraph rather than the start of
        // the next; positions past the document end fall into the last paragraph.
        if (pos <= at + len || i + 1 == FParagraphs.size()) {
            paragraph = static_cast<int>(i);
            // Example: "ab", "cd": position 2 gives (0, 2), 3 gives (1, 0), 99 gives (1, 2).
            offset = std::min(pos - at, len);
            return;
        }
        at += len + 1;
    }
}

int TRichDocument::ParagraphStart(int index) const {
    // Out-of-range indexes are clamped, so this never reads outside the vector.
    index = std::clamp(index, 0, ParagraphCount() - 1);
    int at = 0;
    for (int i = 0; i < index; ++i) at += FParagraphs[static_cast<size_t>(i)].Length() + 1;
    return at;
}

void TRichDocument::SetPlainText(std::string_view text, const TRichCharFormat& format,
                                 const TRichParaFormat& para) {
    // A single fresh paragraph is set up first so Insert's splits give every new paragraph `para`
    // as its format.
    std::vector<TRichParagraph> paragraphs(1);
    paragraphs[0].Format = para;
    paragraphs[0].MarkFormat = format;
    FParagraphs = std::move(paragraphs);
    Insert(0, text, format);
}

void TRichDocument::Clear(const TRichCharFormat& format) {
    // The paragraph format goes back to its default; only the mark takes `format`.
    FParagraphs.assign(1, TRichParagraph{});
    FParagraphs[0].MarkFormat = format;
}

int TRichDocument::Insert(int pos, std::string_view text, const TRichCharFormat& format) {
    std::string utf8 = ToValidUtf8(text);
    // The pieces between line breaks.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break; a lone CR or LF is a break too.
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            pieces.emplace_back();
        } else if (c != '\0') {
            pieces.back() += c;
        }
    }
    // Each break between pieces counts as one character. Example: "ab\r\ncd" gives pieces "ab" and
    // "cd" and returns 1 + 4 = 5.
    int inserted = static_cast<int>(pieces.size()) - 1;
    for (const std::string& piece : pieces) inserted += Utf8Length(piece);
    // Empty text, or text of NULs only, leaves the document unchanged.
    if (inserted == 0) return 0;

    int pi, offset;
    Locate(pos, pi, offset);
    TRichParagraph& para = FParagraphs[static_cast<size_t>(pi)];
    std::vector<TRichRun> left, right;
    SplitRuns(para.Runs, offset, left, right);
    // Without breaks the text becomes one run between the split halves, and NormalizeRuns merges
    // it with neighbours in the same format.
    if (pieces.size() == 1) {
        left.push_back({format, std::move(pieces[0])});
        left.insert(left.end(), std::make_move_iterator(right.begin()), std::make_move_iterator(right.end()));
        NormalizeRuns(left);
        para.Runs = std::move(left);
        return inserted;
    }
    std::vector<TRichParagraph> added;
    added.reserve(pieces.size() - 1);
    // Every new paragraph copies the split paragraph's format; the first piece stays in the split
    // paragraph itself.
    for (size_t k = 1; k < pieces.size(); ++k) {
        TRichParagraph p;
        p.Format = para.Format;
        p.MarkFormat = format;
        p.Runs.push_back({format, std::move(pieces[k])});
        added.push_back(std::move(p));
    }
    // The last new paragraph carries what followed the insertion point, and the split paragraph's mark.
    added.back().Runs.insert(added.back().Runs.end(), std::make_move_iterator(right.begin()),
                             std::make_move_iterator(right.end()));
    added.back().MarkFormat = para.MarkFormat;
    for (TRichParagraph& p : added) NormalizeRuns(p.Runs);
    // The first piece ends the split paragraph, whose mark becomes `format` since its break is now
    // inserted text.
    left.push_back({format, std::move(pieces[0])});
    NormalizeRuns(left);
    para.Runs = std::move(left);
    para.MarkFormat = format;
    // Every use of `para` comes before this insert, which may reallocate the vector and invalidate
    // the reference.
    FParagraphs.insert(FParagraphs.begin() + pi + 1, std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));
    return inserted;
}

void TRichDocument::Delete(int pos, int count) {
    int total = Length();
    pos = std::clamp(pos, 0, total);
    // A negative count deletes nothing.
    int end = static_cast<int>(std::min<int64_t>(int64_t(pos) + std::max(count, 0), total));
    if (end <= pos) return;
    int pa, oa, pb, ob;
    Locate(pos, pa, oa);
    Locate(end, pb, ob);
    // Locate puts a position that ends a paragraph at its end, not at the start of the next one.
    if (pb < ParagraphCount() - 1 && ParagraphStart(pb + 1) == end) {
        ++pb;
        ob = 0;
    }
    std::vector<TRichRun> keep, dropped, tail;
    // SplitRuns appends to its outputs, so `dropped` is cleared before being reused as the
    // discarded left half of the second split.
    SplitRuns(FParagraphs[static_cast<size_t>(pa)].Runs, oa, keep, dropped);
    dropped.clear();
    SplitRuns(FParagraphs[static_cast<size_t>(pb)].Runs, ob, dropped, tail);
    // The joined paragraph is the first one's text before `pos` plus the last one's text after
    // `end`. Example: "ab", "cd" with Delete(1, 2) leaves "acd".
    keep.insert(keep.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    NormalizeRuns(keep);
    TRichParagraph& first = FParagraphs[static_cast<size_t>(pa)];
    first.Runs = std::move(keep);
    if (pb != pa) {
        // The joined paragraph ends with the last paragraph's break, so it takes that paragraph's
        // mark but keeps the first one's paragraph format.
        first.MarkFormat = FParagraphs[static_cast<size_t>(pb)].MarkFormat;
        FParagraphs.erase(FParagraphs.begin() + pa + 1, FParagraphs.begin() + pb + 1);
    }
}

void TRichDocument::SetCharFormat(int pos, int count, const TRichCharFormat& format) {
    ModifyCharFormat(pos, count, [&](TRichCharFormat& f) { f = format; });
}

void TRichDocument::ModifyCharFormat(int pos, int count,
                                     const std::function<void(TRichCharFormat&)>& change) {
    int total = Length();
    pos = std::clamp(pos, 0, total);
    int end = static_cast<int>(std::min<int64_t>(int64_t(pos) + std::max(count, 0), total));
    int at = 0;
    // Looping while at <= end reaches the paragraph where the range ends even when it ends at that
    // paragraph's start.
    for (size_t i = 0; i < FParagraphs.size() && at <= end; ++i) {
        TRichParagraph& p = FParagraphs[i];
        int len = p.Length();
        // Offsets are clamped into the paragraph, so paragraphs outside the range give from >= to
        // and stay as they are.
        int from = std::clamp(pos - at, 0, len);
        int to = std::clamp(end - at, 0, len);
        if (from < to) {
            std::vector<TRichRun> a, b, c, d;
            SplitRuns(p.Runs, from, a, b);
            // The runs are cut into before, inside and after; only the inside ones go through
            // `change`, and NormalizeRuns then merges pieces that now share a format.
            SplitRuns(b, to - from, c, d);
            for (TRichRun& run : c) change(run.Format);
            a.insert(a.end(), c.begin(), c.end());
            a.insert(a.end(), d.begin(), d.end());
            NormalizeRuns(a);
            p.Runs = std::move(a);
        }
        // A range running over the paragraph break takes the mark along.
        if (end > at + len && pos <= at + len) change(p.MarkFormat);
        at += len + 1;
    }
}

void TRichDocument::SetParaFormat(int pos, int count, const TRichParaFormat& format) {
    ModifyParaFormat(pos, count, [&](TRichParaFormat& f) { f = format; });
}

void TRichDocument::ModifyParaFormat(int pos, int count,
                                     const std::function<void(TRichParaFormat&)>& change) {
    int pa, oa, pb, ob;
    Locate(pos, pa, oa);
    // The end is capped at INT32_MAX rather than the length; Locate clamps it. A paragraph is
    // touched even when only its break is in range: "ab", "cd" at pos 2, count 1 changes both.
    Locate(static_cast<int>(std::min<int64_t>(int64_t(std::max(pos, 0)) + std::max(count, 0), INT32_MAX)), pb,
           ob);
    for (int i = pa; i <= pb; ++i) change(FParagraphs[static_cast<size_t>(i)].Format);
}

TRichCharFormat TRichDocument::CharFormatAt(int pos) const {
    int pi, offset;
    Locate(pos, pi, offset);
    const TRichParagraph& p = FParagraphs[static_cast<size_t>(pi)];
    // An empty paragraph reports its mark format.
    if (p.Runs.empty()) return p.MarkFormat;
    int at = 0;
    for (const TRichRun& run : p.Runs) {
        int len = Utf8Length(run.Text);
        // Picks the run holding the character before `offset`. Example: runs A "ab", B "c": offset
        // 2 gives A, offset 3 gives B.
        if (offset <= at + len && offset > at) return run.Format;
        at += len;
    }
    // Offset 0 has no character before it, so the first run's format is used.
    return p.Runs.front().Format;
}

TRichDocument TRichDocument::CopyRange(int pos, int count) const {
    TRichDocument out;
    int total = Length();
    pos = std::clamp(pos, 0, total);
    int end = static_cast<int>(std::min<int64_t>(int64_t(pos) + std::max(count, 0), total));
    int pa, oa, pb, ob;
    Locate(pos, pa, oa);
    Locate(end, pb, ob);
    std::vector<TRichParagraph> parts;
    for (int i = pa; i <= pb; ++i) {
        const TRichParagraph& src = FParagraphs[static_cast<size_t>(i)];
        std::vector<TRichRun> a, b, c, d;
        // Only the first paragraph is cut at `oa`; later ones are copied from their start.
        SplitRuns(src.Runs, i == pa ? oa : 0, a, b);
        if (i == pb) {
            // When the range starts and ends in one paragraph, `b` already begins at `oa`, so the
            // end offset is made relative to it.
            SplitRuns(b, ob - (i == pa ? oa : 0), c, d);
            b = std::move(c);
        }
        TRichParagraph p;
        p.Format = src.Format;
        // A last paragraph without its break takes the format of its last copied run, or for an
        // empty copy the format typing at `pos` would use.
        p.MarkFormat = b.empty() ? (i == pa ? CharFormatAt(pos) : src.MarkFormat) : b.back().Format;
        // Paragraphs before the last keep their break in the copy, so they keep the source mark
        // too.
        if (i < pb) p.MarkFormat = src.MarkFormat;
        p.Runs = std::move(b);
        parts.push_back(std::move(p));
    }
    out.FParagraphs = std::move(parts);
    if (out.FParagraphs.empty()) out.FParagraphs.emplace_back();
    return out;
}

int TRichDocument::InsertDocument(int pos, const TRichDocument& fragment) {
    const std::vector<TRichParagraph>& frag = fragment.FParagraphs;
    int inserted = fragment.Length();
    // A fragment of length 0 is one empty paragraph, so nothing is inserted.
    if (inserted == 0) return 0;
    int pi, offset;
    Locate(pos, pi, offset);
    TRichParagraph& para = FParagraphs[static_cast<size_t>(pi)];
    std::vector<TRichRun> left, right;
    SplitRuns(para.Runs, offset, left, right);
    // A one-paragraph fragment adds only runs; the paragraph format and mark of the target stay.
    if (frag.size() == 1) {
        left.insert(left.end(), frag[0].Runs.begin(), frag[0].Runs.end());
        left.insert(left.end(), std::make_move_iterator(right.begin()), std::make_move_iterator(right.end()));
        NormalizeRuns(left);
        para.Runs = std::move(left);
        return inserted;
    }
    // The fragment's paragraphs after its first are copied; its first one's runs continue the
    // target paragraph.
    std::vector<TRichParagraph> added(frag.begin() + 1, frag.end());
    TRichParagraph& last = added.back();
    // The last new paragraph ends with the split paragraph's original break, so it takes that
    // paragraph's format and mark.
    last.Format = para.Format;
    last.MarkFormat = para.MarkFormat;
    last.Runs.insert(last.Runs.end(), std::make_move_iterator(right.begin()),
                     std::make_move_iterator(right.end()));
    for (TRichParagraph& p : added) NormalizeRuns(p.Runs);
    left.insert(left.end(), frag[0].Runs.begin(), frag[0].Runs.end());
    NormalizeRuns(left);
    para.Runs = std::move(left);
    // The split paragraph now ends with the fragment's first break, so it takes the first fragment
    // paragraph's format and mark.
    para.Format = frag[0].Format;
    para.MarkFormat = frag[0].MarkFormat;
    FParagraphs.insert(FParagraphs.begin() + pi + 1, std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));
    return inserted;
}

void TRichDocument::ReplaceParagraphRange(int first, int count, std::vector<TRichParagraph> paragraphs) {
    int n = ParagraphCount();
    // `first` may equal the paragraph count, which appends.
    first = std::clamp(first, 0, n);
    count = std::clamp(count, 0, n - first);
    for (TRichParagraph& p : paragraphs) {
        // Cleaning can empty a run; NormalizeRuns then drops it.
        for (TRichRun& run : p.Runs) CleanRun(run.Text);
        NormalizeRuns(p.Runs);
    }
    FParagraphs.erase(FParagraphs.begin() + first, FParagraphs.begin() + first + count);
    FParagraphs.insert(FParagraphs.begin() + first, std::make_move_iterator(paragraphs.begin()),
                       std::make_move_iterator(paragraphs.end()));
    // Restores the rule that the document has at least one paragraph.
    if (FParagraphs.empty()) FParagraphs.emplace_back();
}

void TRichDocument::AppendParagraph(TRichParagraph paragraph) {
    for (TRichRun& run : paragraph.Runs) CleanRun(run.Text);
    NormalizeRuns(paragraph.Runs);
    FParagraphs.push_back(std::move(paragraph));
}

void TRichDocument::AdoptParagraphs(std::vector<TRichParagraph> paragraphs) {
#ifndef NDEBUG
    // The checks run only with assertions enabled; otherwise the paragraphs are taken as given.
    for (const TRichParagraph& p : paragraphs)
        for (size_t i = 0; i < p.Runs.size(); ++i) {
            assert(!p.Runs[i].Text.empty() && IsCleanRunText(p.Runs[i].Text));
            assert(i == 0 || !(p.Runs[i - 1].Format == p.Runs[i].Format));
        }
#endif
    FParagraphs = std::move(paragraphs);
    if (FParagraphs.empty()) FParagraphs.emplace_back();
}

void TRichDocument::ReplaceParagraphs(std::vector<TRichParagraph> paragraphs) {
    for (TRichParagraph& p : paragraphs) {
        for (TRichRun& run : p.Runs) CleanRun(run.Text);
        NormalizeRuns(p.Runs);
    }
    FParagraphs = std::move(paragraphs);
    // An empty vector leaves one default paragraph.
    if (FParagraphs.empty()) FParagraphs.emplace_back();
}

} // namespace qel
