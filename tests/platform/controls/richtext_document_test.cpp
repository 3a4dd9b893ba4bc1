// The rich text document model: paragraphs of runs, insert and delete over ranges with the runs kept
// merged, paragraph breaks, character and paragraph formatting of ranges, positions in characters.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/richtext_document.h"
#include "platform/core/exceptions.h"

namespace qel {
namespace {

// A format that differs from the default in one field, so runs that use it never merge with
// default-format runs.
TRichCharFormat Bold() {
    TRichCharFormat f;
    f.Bold = true;
    return f;
}

TRichCharFormat Red() {
    TRichCharFormat f;
    f.Color = clRed;
    return f;
}

// Every invariant the model promises.
void ExpectInvariants(const TRichDocument& doc) {
    // A document never has zero paragraphs; even an empty one has one.
    ASSERT_GE(doc.ParagraphCount(), 1);
    // Each break between paragraphs counts as one character in Length, so "ab\r\ncd" has length 2
    // + 2 + 1 = 5.
    int total = doc.ParagraphCount() - 1;
    for (const TRichParagraph& p : doc.Paragraphs()) {
        for (size_t i = 0; i < p.Runs.size(); ++i) {
            EXPECT_FALSE(p.Runs[i].Text.empty());
            if (i) {
                EXPECT_FALSE(p.Runs[i].Format == p.Runs[i - 1].Format) << "unmerged runs";
            }
            // The explicit length of 3 keeps the NUL in the search set, which a plain C string
            // literal would lose.
            EXPECT_EQ(p.Runs[i].Text.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
        }
        total += p.Length();
    }
    EXPECT_EQ(doc.Length(), total);
}

struct TEditCase {
    const char* Name;
    const char* Initial;
    int Pos;
    // The delete runs first, then the insert goes in at the same Pos, so a case with both is a
    // replace.
    int DeleteCount; // deleted first
    // A string_view carries an embedded NUL that a const char* would cut off.
    std::string_view Insert;
    std::vector<std::string> Lines;
};

TEST(RichDocument, InsertAndDeleteTable) {
    // CR LF is one break, while a lone LF or a lone CR is a break of its own. In "delete joins
    // paragraphs" the positions are a0 b1 break2 c3 d4 break5, so Delete(1, 3) removes b, the
    // break and c. In "multi-byte positions", Delete(2, 4) removes "llo " because é and € each
    // count as one character.
    const TEditCase cases[] = {
        {"append", "abc", 3, 0, "def", {"abcdef"}},
        {"prepend", "abc", 0, 0, "X", {"Xabc"}},
        {"split with CR LF", "abcdef", 3, 0, "1\r\n2", {"abc1", "2def"}},
        {"split with LF and CR", "ab", 1, 0, "\n\r", {"a", "", "b"}},
        {"break only", "ab", 2, 0, "\r\n", {"ab", ""}},
        {"delete inside", "abcdef", 1, 3, "", {"aef"}},
        {"delete joins paragraphs", "ab\r\ncd\r\nef", 1, 3, "", {"ad", "ef"}},
        {"delete exactly the break", "ab\r\ncd", 2, 1, "", {"abcd"}},
        {"delete up to a break keeps it", "ab\r\ncd", 0, 2, "", {"", "cd"}},
        {"delete everything", "ab\r\ncd", 0, 5, "", {""}},
        {"delete beyond the end is clamped", "abc", 2, 100, "", {"ab"}},
        {"negative position is clamped", "abc", -5, 1, "", {"bc"}},
        {"replace over a break", "ab\r\ncd", 1, 3, "X", {"aXd"}},
        {"multi-byte positions", "h\xC3\xA9llo \xE2\x82\xAC!", 2, 4, "-", {"h\xC3\xA9-\xE2\x82\xAC!"}},
        {"NUL dropped", "ab", 1, 0, std::string_view("x\0y", 3), {"axyb"}},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRichDocument doc;
        doc.SetPlainText(c.Initial);
        // Positions and counts are in characters, not bytes.
        doc.Delete(c.Pos, c.DeleteCount);
        doc.Insert(c.Pos, c.Insert, TRichCharFormat{});
        EXPECT_EQ(doc.Lines(), c.Lines);
        ExpectInvariants(doc);
    }
}

TEST(RichDocument, RunsStayMerged) {
    TRichDocument doc;
    doc.SetPlainText("hello world");
    ASSERT_EQ(doc.Paragraph(0).Runs.size(), 1u);
    // A different format makes a run of its own in the middle.
    doc.Insert(5, "XX", Bold());
    // Inserting at 5 splits the single run into "hello", "XX" and " world".
    ASSERT_EQ(doc.Paragraph(0).Runs.size(), 3u);
    EXPECT_EQ(doc.Paragraph(0).Runs[1].Text, "XX");
    EXPECT_TRUE(doc.Paragraph(0).Runs[1].Format.Bold);
    // Typing more bold next to it extends that run.
    doc.Insert(7, "Y", Bold());
    ASSERT_EQ(doc.Paragraph(0).Runs.size(), 3u);
    EXPECT_EQ(doc.Paragraph(0).Runs[1].Text, "XXY");
    // Deleting the bold run joins its neighbours again.
    doc.Delete(5, 3);
    ASSERT_EQ(doc.Paragraph(0).Runs.size(), 1u);
    EXPECT_EQ(doc.Paragraph(0).Runs[0].Text, "hello world");
    // Formatting a range splits, formatting it back merges.
    doc.SetCharFormat(2, 3, Red());
    ASSERT_EQ(doc.Paragraph(0).Runs.size(), 3u);
    EXPECT_EQ(doc.Paragraph(0).Runs[1].Text, "llo");
    EXPECT_EQ(doc.Paragraph(0).Runs[1].Format.Color, clRed);
    // The count runs past the end and is clamped, and the whole paragraph goes back to one
    // default-format run.
    doc.SetCharFormat(0, 100, TRichCharFormat{});
    EXPECT_EQ(doc.Paragraph(0).Runs.size(), 1u);
    ExpectInvariants(doc);
}

TEST(RichDocument, ParagraphFormatsFollowSplitsAndJoins) {
    TRichDocument doc;
    doc.SetPlainText("first\r\nsecond");
    TRichParaFormat centred;
    centred.Alignment = taCenter;
    centred.Numbering = nsBullet;
    centred.FirstIndent = 10;
    centred.LeftIndent = 8;
    centred.RightIndent = 3;
    // A zero-length range still formats the paragraph that holds the position.
    doc.SetParaFormat(2, 0, centred);
    EXPECT_EQ(doc.Paragraph(0).Format, centred);
    EXPECT_EQ(doc.Paragraph(1).Format, TRichParaFormat{});
    // Splitting the first paragraph gives both halves its format.
    doc.Insert(3, "\r\n", TRichCharFormat{});
    ASSERT_EQ(doc.ParagraphCount(), 3);
    EXPECT_EQ(doc.Paragraph(1).Format, centred);
    EXPECT_EQ(doc.Lines(), (std::vector<std::string>{"fir", "st", "second"}));
    // Joining the second with the third keeps the second's format.
    doc.Delete(doc.ParagraphStart(2) - 1, 1);
    EXPECT_EQ(doc.Lines(), (std::vector<std::string>{"fir", "stsecond"}));
    EXPECT_EQ(doc.Paragraph(1).Format, centred);
    // A range touching both paragraphs formats both.
    doc.SetParaFormat(1, 5, TRichParaFormat{});
    EXPECT_EQ(doc.Paragraph(0).Format, TRichParaFormat{});
    EXPECT_EQ(doc.Paragraph(1).Format, TRichParaFormat{});
    // An index past the last paragraph throws instead of returning anything.
    EXPECT_THROW(doc.Paragraph(2), EListError);
}

TEST(RichDocument, PositionsTextRangeAndFormatAt) {
    TRichDocument doc;
    // The literal is split after \xA9 because an f right after it would be read as part of the hex
    // escape. The text is a0 b1 break2 é3 f4, five characters in all.
    doc.SetPlainText("ab\r\n\xC3\xA9"
                     "f");
    doc.SetCharFormat(4, 1, Bold());
    EXPECT_EQ(doc.Length(), 5);
    // By default a break comes out as "\r\n".
    EXPECT_EQ(doc.TextRange(1, 3), "b\r\n\xC3\xA9");
    // A count of -1 reads to the end, and the third argument replaces each break.
    EXPECT_EQ(doc.TextRange(0, -1, "\n"), "ab\n\xC3\xA9"
                                          "f");
    EXPECT_EQ(doc.TextRange(2, 1, "|"), "|");
    int p, o;
    // Position 3 is the first character of paragraph 1. Position 2 is the break, which Locate
    // reports as offset 2 at the end of paragraph 0.
    doc.Locate(3, p, o);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(o, 0);
    doc.Locate(2, p, o);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(o, 2);
    // Typing after the bold f continues in bold; at the paragraph start it takes the first character.
    EXPECT_TRUE(doc.CharFormatAt(5).Bold);
    EXPECT_FALSE(doc.CharFormatAt(3).Bold);
    EXPECT_FALSE(doc.CharFormatAt(4).Bold);
}

TEST(RichDocument, InvalidUtf8IsReadAsCodePage1252) {
    TRichDocument doc;
    // \xE9 and \x80 are not valid UTF-8, so each is read as a code page 1252 byte and becomes é
    // and €. That gives six characters.
    doc.Insert(0, "caf\xE9 \x80", TRichCharFormat{});
    EXPECT_EQ(doc.Text(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(doc.Length(), 6);
    // An empty insert changes nothing and reports nothing inserted.
    EXPECT_EQ(doc.Insert(2, "", Bold()), 0);
    EXPECT_EQ(doc.Paragraph(0).Runs.size(), 1u);
}

TEST(RichDocument, Utf8Helpers) {
    // Every byte value must come back unchanged after a round trip through Unicode.
    for (uint32_t cp = 0; cp < 256; ++cp) {
        if (int b = UnicodeToCp1252(Cp1252ToUnicode(static_cast<uint8_t>(cp))); b != static_cast<int>(cp))
            ADD_FAILURE() << "code page 1252 byte " << cp << " comes back as " << b;
    }
    EXPECT_EQ(Cp1252ToUnicode(0x80), 0x20ACu);
    EXPECT_EQ(UnicodeToCp1252(0x2022), 0x95);
    // -1 means the code point has no byte in code page 1252.
    EXPECT_EQ(UnicodeToCp1252(0x3A9), -1);
    std::string s;
    AppendUtf8(s, 0x1F600);
    // A surrogate code point cannot be encoded and is written as U+FFFD (EF BF BD).
    AppendUtf8(s, 0xD800);
    EXPECT_EQ(s, "\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(Utf8Length(s), 2);
    // Character 1 starts at byte 4, after the four-byte emoji.
    EXPECT_EQ(Utf8Offset(s, 1), 4u);
    // Each byte of the rejected sequence is read alone as code page 1252.
    EXPECT_EQ(ToValidUtf8("\xED\xA0\x80"),
              "\xC3\xAD\xC2\xA0\xE2\x82\xAC"); // an encoded surrogate is not UTF-8
}

} // namespace
} // namespace qel

namespace qel {
namespace {

// CopyRange then InsertDocument at the same place gives the range twice, formats and all; copying the
// whole document and replacing paragraph ranges keeps the invariants.
TEST(RichDocument, CopyRangeAndInsertDocument) {
    struct TCase {
        const char* Name;
        int Pos, Count, At;
        std::vector<std::string> Lines;
    };
    // The positions are a0 b1 c2 d3 break4 e5 f6 break7 g8 h9, with b and c bold. "over a break"
    // copies "cd" plus the break, so inserting it at 0 splits off a new "cd" paragraph.
    const std::vector<TCase> cases = {
        {"inside a paragraph", 1, 2, 3, {"abcbcd", "ef", "gh"}},
        {"over a break", 2, 3, 0, {"cd", "abcd", "ef", "gh"}},
        {"over a break and on", 2, 4, 0, {"cd", "eabcd", "ef", "gh"}},
        {"a whole paragraph with its break", 5, 3, 5, {"abcd", "ef", "ef", "gh"}},
        {"nothing", 2, 0, 2, {"abcd", "ef", "gh"}},
        {"to the end", 8, 2, 10, {"abcd", "ef", "ghgh"}},
        {"everything", 0, 10, 10, {"abcd", "ef", "ghabcd", "ef", "gh"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRichDocument doc;
        doc.SetPlainText("abcd\r\nef\r\ngh");
        doc.SetCharFormat(1, 2, Bold());
        TRichDocument part = doc.CopyRange(c.Pos, c.Count);
        EXPECT_EQ(part.Length(), c.Count);
        EXPECT_EQ(part.Text(), doc.TextRange(c.Pos, c.Count));
        int n = doc.InsertDocument(c.At, part);
        EXPECT_EQ(n, c.Count);
        EXPECT_EQ(doc.Lines(), c.Lines);
        ExpectInvariants(doc);
        // Formats travel with the text.
        for (int i = 0; i < c.Count; ++i)
            EXPECT_EQ(doc.CharFormatAt(c.At + i + 1).Bold, part.CharFormatAt(i + 1).Bold) << i;
    }
    TRichDocument doc;
    doc.SetPlainText("a\r\nb\r\nc");
    // A copy of paragraph 1 ("b") is kept to restore it later.
    std::vector<TRichParagraph> saved(doc.Paragraphs().begin() + 1, doc.Paragraphs().begin() + 2);
    doc.Insert(3, "xx\r\nyy", Red());
    EXPECT_EQ(doc.Lines(), (std::vector<std::string>{"a", "bxx", "yy", "c"}));
    // Paragraphs 1 and 2 ("bxx" and "yy") are replaced by the saved "b".
    doc.ReplaceParagraphRange(1, 2, saved);
    EXPECT_EQ(doc.Lines(), (std::vector<std::string>{"a", "b", "c"}));
    // The count is clamped to the paragraphs there are, and replacing them all with nothing still
    // leaves one empty paragraph.
    doc.ReplaceParagraphRange(0, 99, {});
    EXPECT_EQ(doc.ParagraphCount(), 1) << "a document keeps one paragraph";
    ExpectInvariants(doc);
}

TEST(RichDocument, CharacterCountsAtEveryAlignment) {
    // Multi-byte characters placed across every 8-byte boundary, against a byte-by-byte count.
    const std::vector<std::string> pieces = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t"};
    // Shifts 0 to 8 put the start of each multi-byte piece at every offset within an 8-byte block.
    for (size_t shift = 0; shift < 9; ++shift) {
        std::string s(shift, 'x');
        int expected = static_cast<int>(shift);
        for (int i = 0; i < 40; ++i) {
            // Stepping i * 7 modulo 5 mixes the piece order. Each piece, the tab included, is one
            // character.
            s += pieces[static_cast<size_t>(i * 7 + static_cast<int>(shift)) % pieces.size()];
            ++expected;
            ASSERT_EQ(Utf8Length(s), expected) << "shift " << shift << " after " << i;
        }
    }
}

TEST(RichDocument, RunsAreCleanedWhereverTheBadBytesSit) {
    struct TCase {
        const char* Name;
        std::string Bad; // put into a long ASCII run at every offset
        std::string Clean;
    };
    const std::vector<TCase> cases = {
        {"carriage return", "\r", ""},
        {"line feed", "\n", ""},
        {"nul", std::string(1, '\0'), ""},
        {"code page byte", "\xE9", "\xC3\xA9"},
        {"truncated sequence", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
        {"valid sequence kept", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    const std::string filler = "0123456789abcdefghij";
    for (const TCase& c : cases) {
        // The offset runs up to filler.size() as well, so the bad bytes are also tried at the very
        // end of the run.
        for (size_t at = 0; at <= filler.size(); ++at) {
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(at));
            TRichParagraph p;
            p.Runs.push_back({TRichCharFormat{}, filler.substr(0, at) + c.Bad + filler.substr(at)});
            TRichDocument doc;
            // ReplaceParagraphs cleans the runs it is given: CR, LF and NUL are dropped, and bytes
            // that are not valid UTF-8 are read as code page 1252.
            doc.ReplaceParagraphs({p});
            ASSERT_EQ(doc.ParagraphCount(), 1);
            EXPECT_EQ(doc.Paragraph(0).Text(), filler.substr(0, at) + c.Clean + filler.substr(at));
        }
    }
}

} // namespace
} // namespace qel
