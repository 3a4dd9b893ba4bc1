#pragma once
// The rich text document: a sequence of paragraphs, each a sequence of character runs with their own
// character format, plus the paragraph's own format. Text is UTF-8. Positions count characters (code
// points); the break between two paragraphs counts as one character, so a document of n paragraphs has
// Length() = sum of the paragraph lengths + n - 1.
//
// Invariants kept by every operation: there is always at least one paragraph; runs are never empty;
// neighbouring runs of a paragraph never share the same format; run text holds valid UTF-8 without
// CR, LF or NUL (a soft line break is U+000B, a tab U+0009).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/alignment.h"
#include "platform/core/typeinfo.h"
#include "platform/core/utf8.h"

namespace qel {

QEL_ENUM(TNumberingStyle, nsNone, nsBullet)

// A paragraph's own alignment beyond the three every control has: the text spread to both margins (every
// line but the paragraph's last and those ended by a line break). It is the next ordinal of TAlignment.
inline constexpr TAlignment taJustify = static_cast<TAlignment>(3);

// Smallest and largest character size in whole points.
constexpr int RichMinFontSize = 1;
constexpr int RichMaxFontSize = 1638;
// Character set value meaning "the default one".
constexpr int RichDefaultCharset = 1;

struct TRichCharFormat {
    std::string Name = "Arial";
    int Size = 10;               // whole points
    TColor Color = clWindowText; // clWindowText is the automatic colour
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool Protected = false;
    int Charset = RichDefaultCharset;
    int Pitch = 0; // 0 default, 1 fixed, 2 variable
    bool operator==(const TRichCharFormat&) const = default;
};

struct TRichParaFormat {
    TAlignment Alignment = taLeftJustify;
    TNumberingStyle Numbering = nsNone;
    int FirstIndent = 0; // absolute indent of the first line, points
    int LeftIndent = 0;  // indent of the following lines relative to FirstIndent, points
    int RightIndent = 0; // points
    bool operator==(const TRichParaFormat&) const = default;
};

struct TRichRun {
    TRichCharFormat Format;
    std::string Text;
    bool operator==(const TRichRun&) const = default;
};

struct TRichParagraph {
    TRichParaFormat Format;
    std::vector<TRichRun> Runs;
    // Format of the paragraph mark: what typing into an empty paragraph uses.
    TRichCharFormat MarkFormat;
    bool operator==(const TRichParagraph&) const = default;

    std::string Text() const;
    int Length() const; // characters
};

// Byte offset of the code point `index` (clamped to the end).
size_t Utf8Offset(std::string_view s, int index);
// `bytes` as valid UTF-8: kept as it is when it already is, otherwise read as code page 1252.
std::string ToValidUtf8(std::string_view bytes);
// The code point of a code page 1252 byte.
uint32_t Cp1252ToUnicode(uint8_t b);
// The code page 1252 byte of a code point, or -1 when the code page has none.
int UnicodeToCp1252(uint32_t cp);

class TRichDocument {
public:
    TRichDocument();

    const std::vector<TRichParagraph>& Paragraphs() const { return FParagraphs; }
    int ParagraphCount() const { return static_cast<int>(FParagraphs.size()); }
    const TRichParagraph& Paragraph(int index) const;

    // Total length in characters, paragraph breaks counted as one each.
    int Length() const;
    // One string per paragraph.
    std::vector<std::string> Lines() const;
    // The text with paragraphs separated by `separator`.
    std::string Text(std::string_view separator = "\r\n") const;
    // The text of [pos, pos + count), paragraph breaks given as `separator`.
    std::string TextRange(int pos, int count, std::string_view separator = "\r\n") const;

    // Replaces everything by `text`; CR LF, LF and CR start new paragraphs.
    void SetPlainText(std::string_view text, const TRichCharFormat& format = {},
                      const TRichParaFormat& para = {});
    void Clear(const TRichCharFormat& format = {});

    // Inserts UTF-8 `text` at character `pos` (clamped) in `format`; CR LF, LF and CR split the paragraph,
    // the new paragraphs take the format of the one split. Invalid UTF-8 is read as code page 1252.
    // Returns the number of characters inserted (paragraph breaks included).
    int Insert(int pos, std::string_view text, const TRichCharFormat& format);
    // Deletes `count` characters from `pos` (both clamped). Deleting a paragraph break joins the two
    // paragraphs; the joined one keeps the first one's paragraph format.
    void Delete(int pos, int count);
    // Sets the character format of [pos, pos + count).
    void SetCharFormat(int pos, int count, const TRichCharFormat& format);
    // Sets the paragraph format of every paragraph touched by [pos, pos + count).
    void SetParaFormat(int pos, int count, const TRichParaFormat& format);
    // Changes the character format of every run in [pos, pos + count) by `change` (one attribute of a
    // mixed range, say), paragraph marks inside the range included.
    void ModifyCharFormat(int pos, int count, const std::function<void(TRichCharFormat&)>& change);
    // Changes the format of every paragraph touched by [pos, pos + count).
    void ModifyParaFormat(int pos, int count, const std::function<void(TRichParaFormat&)>& change);

    // The character format at `pos`: the character before it when it is in the same paragraph
    // (what typing there would take), otherwise the first character of the paragraph or its mark.
    TRichCharFormat CharFormatAt(int pos) const;
    // Paragraph holding character `pos` and the offset of `pos` inside it.
    void Locate(int pos, int& paragraph, int& offset) const;
    // Character position of the start of paragraph `index`.
    int ParagraphStart(int index) const;

    // The part [pos, pos + count) as a document of its own, formats kept. A range that ends inside a
    // paragraph gives a last paragraph without its break.
    TRichDocument CopyRange(int pos, int count) const;
    // Inserts `fragment` at `pos`: its first paragraph continues the paragraph at `pos`, its last one
    // carries the rest of that paragraph. Paragraphs ended by one of the fragment's breaks take the
    // fragment's paragraph format; the last keeps the format of the paragraph split. Returns the number
    // of characters inserted.
    int InsertDocument(int pos, const TRichDocument& fragment);
    // Replaces the `count` paragraphs from `first` by `paragraphs` (restoring the invariants); used to
    // put back what an edit changed.
    void ReplaceParagraphRange(int first, int count, std::vector<TRichParagraph> paragraphs);

    // Direct construction, used by the readers. Appends a paragraph and restores the invariants.
    void AppendParagraph(TRichParagraph paragraph);
    void ReplaceParagraphs(std::vector<TRichParagraph> paragraphs);
    // Takes paragraphs that already keep the invariants (valid UTF-8 runs without CR, LF or NUL, no empty
    // run, neighbouring runs in different formats) without the pass that would restore them: for readers
    // that build them that way. Builds with assertions check them.
    void AdoptParagraphs(std::vector<TRichParagraph> paragraphs);

    bool operator==(const TRichDocument&) const = default;

private:
    std::vector<TRichParagraph> FParagraphs;
};

// Merges neighbouring runs with the same format and drops empty runs.
void NormalizeRuns(std::vector<TRichRun>& runs);

} // namespace qel
