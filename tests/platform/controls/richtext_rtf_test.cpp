// RTF reading and writing: a corpus of hand-written documents with the runs and paragraphs they must
// give, the round trip of every attribute through the writer, the escapes, plain text, and a table of
// malformed inputs that must load what they can or fail with EReadError.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/richtext_rtf.h"
#include "platform/core/exceptions.h"

namespace qel {
namespace {

using TLines = std::vector<std::string>;

struct TCorpusCase {
    const char* Name;
    std::string Rtf;
    TLines Lines;
    std::function<void(const TRichDocument&)> Check;
};

// Searches the paragraphs and their runs in order and returns the first run whose Text equals text
// exactly, so the expected text must match how the reader splits runs. When nothing matches it
// records a non-fatal failure and returns a static default run, so the caller's EXPECTs go on
// against default values rather than reading a bad reference.
const TRichRun& RunWith(const TRichDocument& doc, const std::string& text) {
    for (const TRichParagraph& p : doc.Paragraphs())
        for (const TRichRun& r : p.Runs)
            if (r.Text == text) return r;
    static const TRichRun none;
    ADD_FAILURE() << "no run \"" << text << "\"";
    return none;
}

// Built fresh on every call, so each test that walks the corpus gets its own cases and lambdas.
std::vector<TCorpusCase> Corpus() {
    return {
        {"word processor document with tables",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
         "{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f2\\fmodern\\fprq1\\fcharset238 Courier "
         "New;}}\r\n"
         "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
         "{\\*\\generator Some Writer 5.1;}\\viewkind4\\uc1\\pard\\f0\\fs20 Plain \\b bold\\b0  \\i "
         "italic\\i0  "
         "\\ul under\\ulnone  \\strike gone\\strike0\\par\r\n"
         "\\pard\\qc\\cf1\\f1\\fs32 Red title\\cf0\\par\r\n"
         "\\pard\\qr\\cf2\\f2\\fs17 green mono\\par\r\n"
         "\\pard\\qj\\plain last}\r\n",
         {"Plain bold italic under gone", "Red title", "green mono", "last"},
         [](const TRichDocument& d) {
             // \fs counts half-points: \fs20 gives 10, \fs32 gives 16, and \fs17 gives 8.5, which
             // the reader rounds up to 9; a run with no \cf keeps the automatic colour
             // clWindowText.
             const TRichRun& plain = RunWith(d, "Plain ");
             EXPECT_EQ(plain.Format.Name, "Arial");
             EXPECT_EQ(plain.Format.Size, 10);
             EXPECT_EQ(plain.Format.Color, clWindowText);
             EXPECT_TRUE(RunWith(d, "bold").Format.Bold);
             EXPECT_TRUE(RunWith(d, "italic").Format.Italic);
             EXPECT_TRUE(RunWith(d, "under").Format.Underline);
             EXPECT_TRUE(RunWith(d, "gone").Format.StrikeOut);
             // Paragraph 0 splits at every change of format: "Plain ", "bold", " ", "italic", " ",
             // "under", " ", "gone" make 8 runs, and the control word's delimiting space is not
             // part of the text.
             EXPECT_EQ(d.Paragraph(0).Runs.size(), 8u);
             const TRichRun& title = RunWith(d, "Red title");
             // \cf1 picks colour table entry 1 (255,0,0), and TColor holds red in the low byte, so
             // the value is 0x0000FF; entry 0 is the empty automatic entry before the first ';'.
             EXPECT_EQ(title.Format.Color, static_cast<TColor>(0x0000FF));
             EXPECT_EQ(title.Format.Name, "Times New Roman");
             // Pitch comes from \fprq2 in the font table entry for \f1.
             EXPECT_EQ(title.Format.Pitch, 2);
             EXPECT_EQ(title.Format.Size, 16);
             EXPECT_EQ(d.Paragraph(1).Format.Alignment, taCenter);
             const TRichRun& mono = RunWith(d, "green mono");
             EXPECT_EQ(mono.Format.Color, static_cast<TColor>(0x008000));
             // Charset 238 comes from \fcharset238 on \f2.
             EXPECT_EQ(mono.Format.Charset, 238);
             EXPECT_EQ(mono.Format.Size, 9); // 8.5 points round up
             EXPECT_EQ(d.Paragraph(2).Format.Alignment, taRightJustify);
             EXPECT_EQ(d.Paragraph(3).Format.Alignment, taJustify);
             // \plain resets the character format to the default font (\deff0, Arial) and 12
             // points, even though \f2 and \fs17 were in force.
             EXPECT_EQ(RunWith(d, "last").Format.Size, 12);
             EXPECT_EQ(RunWith(d, "last").Format.Name, "Arial");
         }},
        {"bullets and indents",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil\\fcharset2 Symbol;}}\n"
         "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-"
         "360\\li720\\ri240 "
         "\\f0 One\\par\n"
         "{\\pntext\\f1\\'B7\\tab}Two\\par\n"
         "\\pard\\li1440 Indented\\par\n"
         "\\pard\\fi300 Hanging\\par\n"
         "}",
         {"One", "Two", "Indented", "Hanging", ""},
         [](const TRichDocument& d) {
             // "Two" has no \pard before it, so it keeps the bullet and indents of "One"; the
             // {\pntext ...} groups hold the drawn bullet and add no text.
             for (int i : {0, 1}) {
                 const TRichParaFormat& f = d.Paragraph(i).Format;
                 EXPECT_EQ(f.Numbering, nsBullet);
                 EXPECT_EQ(f.LeftIndent, 18);  // -\fi / 20
                 EXPECT_EQ(f.FirstIndent, 18); // \li / 20 - LeftIndent
                 EXPECT_EQ(f.RightIndent, 12);
             }
             // The \pard before "Indented" clears the numbering; the empty fifth line in Lines is
             // the paragraph that follows the last \par.
             EXPECT_EQ(d.Paragraph(2).Format.Numbering, nsNone);
             // \li1440 with no \fi: LeftIndent = 0 and FirstIndent = 1440 / 20 - 0 = 72.
             EXPECT_EQ(d.Paragraph(2).Format.FirstIndent, 72);
             EXPECT_EQ(d.Paragraph(2).Format.LeftIndent, 0);
             // \fi300 with no \li: LeftIndent = -300 / 20 = -15 and FirstIndent = 0 - (-15) = 15.
             EXPECT_EQ(d.Paragraph(3).Format.FirstIndent, 15);
             EXPECT_EQ(d.Paragraph(3).Format.LeftIndent, -15);
             EXPECT_EQ(RunWith(d, "One").Format.Name, "MS Sans Serif");
         }},
        {"escapes",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fnil Arial;}\\f0 caf\\'e9 \\'80 \\'93q\\'94"
         "\\tab x\\line y\\~z\\-w \\{\\}\\\\\\par"
         "\\uc1\\u937?\\u-10179?\\u-8704? \\uc2\\u8364 EU\\uc0\\u916 !\\emdash\\bullet}",
         {"caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D\tx\vy\xC2\xA0zw {}\\",
          "\xCE\xA9\xF0\x9F\x98\x80 \xE2\x82\xAC\xCE\x94!\xE2\x80\x94\xE2\x80\xA2"},
         [](const TRichDocument& d) { EXPECT_EQ(d.Paragraph(0).Runs.size(), 1u); }},
        {"skipped destinations",
         "{\\rtf1{\\fonttbl{\\f0 Tahoma{\\*\\panose 020b0604020202020204}{\\falt Helv};}}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Hidden}{\\author Nobody}}"
         "{\\header Head}{\\footer Foot}{\\*\\unknowndest secret}"
         "A{\\pict\\wmetafile8\\picw10\\bin4 {}}ffff}B{\\object{\\objdata 0102}}C"
         "{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt D}}\\madeupword12 E}",
         {"ABCDE"},
         [](const TRichDocument& d) { EXPECT_EQ(RunWith(d, "ABCDE").Format.Name, "Tahoma"); }},
        {"formatting scoped by groups",
         "{\\rtf1 a{\\b b{\\i c}d}e\\b1 f\\b0 g\\par\\pard\\plain\\fs48 h}",
         {"abcdefg", "h"},
         [](const TRichDocument& d) {
             // Closing a group restores the format from before it was opened: b and d stay bold, c
             // adds italic, and e is plain again. \b1 and \b0 toggle bold without a group.
             EXPECT_FALSE(RunWith(d, "a").Format.Bold);
             EXPECT_TRUE(RunWith(d, "b").Format.Bold);
             EXPECT_TRUE(RunWith(d, "c").Format.Italic);
             EXPECT_TRUE(RunWith(d, "c").Format.Bold);
             EXPECT_TRUE(RunWith(d, "d").Format.Bold);
             EXPECT_FALSE(RunWith(d, "d").Format.Italic);
             EXPECT_FALSE(RunWith(d, "e").Format.Bold);
             EXPECT_TRUE(RunWith(d, "f").Format.Bold);
             // \fs48 is 48 half-points, that is 24.
             EXPECT_EQ(RunWith(d, "h").Format.Size, 24);
             EXPECT_EQ(RunWith(d, "h").Format.Name, "Arial"); // no font table: the caller's face
         }},
        {"plain text",
         "Hello\r\nw\xC3\xB6rld\nthird\rfourth",
         {"Hello", "w\xC3\xB6rld", "third", "fourth"},
         {}},
        {"plain text in code page 1252", "na\xEFve {\\rtf", {"na\xC3\xAFve {\\rtf"}, {}},
        {"empty", "", {""}, {}},
    };
}

// Each case is loaded with ReadRtf and its paragraphs are compared as text lines. The cases with
// no "{\rtf" start are read as plain text: CRLF, LF and CR each end a line, and the bytes are
// taken in code page 1252 and converted to UTF-8, so 0xEF becomes "\xC3\xAF". The case-specific
// Check runs only when one was given.
TEST(RichRtf, CorpusLoadsWithExpectedRunsAndParagraphs) {
    for (const TCorpusCase& c : Corpus()) {
        SCOPED_TRACE(c.Name);
        TRichDocument doc = ReadRtf(c.Rtf);
        EXPECT_EQ(doc.Lines(), c.Lines);
        if (c.Check) c.Check(doc);
    }
}

// For every case, the written text must be RTF, must read back into an equal document, and must be
// reproduced byte for byte when that document is written again. This makes the writer's output a
// fixed point after one pass.
TEST(RichRtf, CorpusRoundTripsThroughTheWriter) {
    for (const TCorpusCase& c : Corpus()) {
        SCOPED_TRACE(c.Name);
        TRichDocument doc = ReadRtf(c.Rtf);
        std::string rtf = WriteRtf(doc);
        EXPECT_TRUE(IsRtf(rtf));
        TRichDocument again = ReadRtf(rtf);
        EXPECT_EQ(again, doc) << rtf;
        EXPECT_EQ(WriteRtf(again), rtf);
    }
}

// One document that uses every character and paragraph attribute, some at extreme values: a font
// name holding RTF specials and a character outside code page 1252, sizes 1638 and 1, and black
// set explicitly beside the automatic colour.
TEST(RichRtf, EveryAttributeRoundTrips) {
    TRichDocument doc;
    TRichCharFormat a;
    a.Name = "Na{m}e; \\with\tspecials \xCE\xA9";
    a.Size = 1638;
    a.Color = static_cast<TColor>(0x123456);
    a.Bold = a.Italic = a.Underline = a.StrikeOut = a.Protected = true;
    a.Charset = 204;
    a.Pitch = 1;
    TRichCharFormat b;
    b.Name = "Courier New";
    b.Size = 1;
    b.Color = clBlack; // black is not the automatic colour
    TRichCharFormat c;
    c.Color = clWindowText;
    c.Italic = true;
    // The text needs every kind of escape: a character outside code page 1252, a character outside
    // the basic plane, braces, a backslash, a tab, a vertical tab and a raw control byte.
    doc.Insert(0, "first \xCE\xA9\xF0\x9F\x98\x80 {x}\\y\t\v\x01", a);
    doc.Insert(doc.Length(), "second", b);
    // Two line breaks end paragraph 0 and leave paragraph 1 empty; "third" opens paragraph 2,
    // which the ASSERT on three paragraphs relies on.
    doc.Insert(doc.Length(), "\r\n\r\nthird", c);
    TRichParaFormat p1;
    p1.Alignment = taRightJustify;
    p1.Numbering = nsBullet;
    p1.FirstIndent = 7;
    p1.LeftIndent = -3;
    p1.RightIndent = 11;
    TRichParaFormat p3;
    p3.Alignment = taCenter;
    p3.FirstIndent = -20;
    p3.LeftIndent = 40;
    TRichParaFormat p2;
    p2.Alignment = taJustify;
    // A zero length at a paragraph's start sets that one paragraph's format. p2 goes to the empty
    // paragraph 1 and p3 to paragraph 2, whatever their declaration order.
    doc.SetParaFormat(0, 0, p1);
    doc.SetParaFormat(doc.ParagraphStart(1), 0, p2);
    doc.SetParaFormat(doc.ParagraphStart(2), 0, p3);
    ASSERT_EQ(doc.ParagraphCount(), 3);
    // "second" has no break before it, so it joins paragraph 0 as a second run with format b.
    ASSERT_EQ(doc.Paragraph(0).Runs.size(), 2u);
    EXPECT_EQ(doc.Paragraph(1).MarkFormat, c); // the empty paragraph keeps its own mark format

    std::string rtf = WriteRtf(doc);
    TRichDocument again = ReadRtf(rtf);
    EXPECT_EQ(again, doc) << rtf;
    // Outside code page 1252 as \uN with a fallback, inside as \'hh, surrogate pairs for the astral plane.
    EXPECT_NE(rtf.find("\\u937?"), std::string::npos);
    EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos);
    // For p1, \fi is -(-3) * 20 = 60 and \li is (7 + -3) * 20 = 80; the reader inverts this as
    // shown by the bullet case.
    EXPECT_NE(rtf.find("\\fi60\\li80"), std::string::npos) << "(First + Left) * 20 and -Left * 20";
    EXPECT_NE(rtf.find("\\'01"), std::string::npos);
    EXPECT_NE(rtf.find("\\pard\\qj"), std::string::npos) << "justified";
    // Every written byte is 7-bit and at least 0x0A, so control bytes and UTF-8 leave the writer
    // only as escapes. With a signed char, high bytes are negative and fail the first test.
    for (char ch : rtf) EXPECT_TRUE(ch >= 0x0A && static_cast<unsigned char>(ch) < 0x80) << int(ch);
}

// Without a resolver, a system colour such as clHighlight is written as the automatic colour and
// reads back as clWindowText. With a resolver, the resolved RGB value is written and read back.
TEST(RichRtf, SystemColoursGoThroughTheResolver) {
    TRichDocument doc;
    TRichCharFormat f;
    f.Color = clHighlight;
    doc.Insert(0, "x", f);
    EXPECT_EQ(ReadRtf(WriteRtf(doc)).Paragraph(0).Runs[0].Format.Color, clWindowText);
    auto resolve = [](TColor c) { return c == clHighlight ? static_cast<TColor>(0x0A0B0C) : c; };
    EXPECT_EQ(ReadRtf(WriteRtf(doc, resolve)).Paragraph(0).Runs[0].Format.Color,
              static_cast<TColor>(0x0A0B0C));
}

// ReadRtf throws before the assignment runs, so doc keeps its earlier text. The input opens
// RtfMaxGroupDepth + 10 groups after the outer one.
TEST(RichRtf, FailedLoadLeavesTheDocumentAlone) {
    TRichDocument doc;
    doc.SetPlainText("keep me");
    std::string deep = "{\\rtf1 x" + std::string(RtfMaxGroupDepth + 10, '{');
    EXPECT_THROW(doc = ReadRtf(deep), EReadError);
    EXPECT_EQ(doc.Lines(), TLines{"keep me"});
}

struct TMalformedCase {
    const char* Name;
    std::string Rtf;
    TLines Lines; // empty: EReadError expected
};

TEST(RichRtf, MalformedInputLoadsWhatItCanOrFails) {
    const TMalformedCase cases[] = {
        {"missing closing braces", "{\\rtf1 {\\b abc{\\i def", {"abcdef"}},
        {"extra closing braces end the document", "{\\rtf1 a}}b{c", {"a"}},
        {"closing brace inside a group ends it early", "{\\rtf1 a{b}}c}", {"ab"}},
        {"truncated hex escape", "{\\rtf1 a\\'4", {"a"}},
        {"hex escape without hex digits", "{\\rtf1 a\\'zz}", {"azz"}},
        {"lone backslash at the end", "{\\rtf1 a\\", {"a"}},
        {"absurd font size", "{\\rtf1\\fs99999999999999999999999 a\\fs-5 b}", {"ab"}},
        {"absurd indents", "{\\rtf1\\li99999999999999999\\fi-99999999999999999\\ri-99999999999999 a}", {"a"}},
        {"absurd colour index",
         "{\\rtf1{\\colortbl;\\red999\\green-4\\blue7;}\\cf4294967296 a\\cf1 b}",
         {"ab"}},
        {"absurd unicode", "{\\rtf1\\u99999999 a\\u-99999999 b}", {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
        {"absurd skip count", "{\\rtf1\\uc99999 \\u233 abcdefghijklmnopqrstuvwxyz}", {"\xC3\xA9qrstuvwxyz"}},
        {"lone surrogates", "{\\rtf1\\u-10179?x\\u-8704?}", {"\xEF\xBF\xBDx\xEF\xBF\xBD"}},
        {"absurd binary length", "{\\rtf1 a\\bin999999999999 b}", {"a"}},
        {"very long control word", "{\\rtf1 a\\" + std::string(100000, 'x') + " b}", {"ab"}},
        {"font table without end", "{\\rtf1{\\fonttbl{\\f0 Arial", {""}},
        {"NUL bytes", std::string("{\\rtf1 a\0b\\'00c}", 16), {"abc"}},
        {"nesting at the bound", "{\\rtf1 " + std::string(RtfMaxGroupDepth - 1, '{') + "x", {"x"}},
        {"nesting beyond the bound", "{\\rtf1 " + std::string(RtfMaxGroupDepth, '{') + "x", {}},
        {"ignorable star not followed by a word", "{\\rtf1 {\\*}a}", {"a"}},
    };
    // Throwing cases stop at EXPECT_THROW. The others must load without throwing, give the
    // expected lines, and write back into an equal document.
    for (const TMalformedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Lines.empty()) {
            EXPECT_THROW(ReadRtf(c.Rtf), EReadError);
            continue;
        }
        TRichDocument doc;
        ASSERT_NO_THROW(doc = ReadRtf(c.Rtf));
        EXPECT_EQ(doc.Lines(), c.Lines);
        // Whatever was loaded writes and reads back the same.
        EXPECT_EQ(ReadRtf(WriteRtf(doc)), doc);
    }
}

// Out-of-range control word values are clamped rather than rejected: \fs goes to RichMaxFontSize
// or RichMinFontSize.
TEST(RichRtf, ClampedValuesAreUsable) {
    TRichDocument d = ReadRtf("{\\rtf1\\fs99999999999999 a\\fs0 b\\li99999999999999\\fi-5 c}");
    EXPECT_EQ(RunWith(d, "a").Format.Size, RichMaxFontSize);
    EXPECT_EQ(RunWith(d, "bc").Format.Size, RichMinFontSize); // c takes the same format and joins the run
    const TRichParaFormat& p = d.Paragraph(0).Format;
    // \fi-5 gives LeftIndent = 5 / 20, which truncates to 0; the clamped \li is 31680000 twips, so
    // FirstIndent = 1584000.
    EXPECT_EQ(p.LeftIndent, 0);
    EXPECT_EQ(p.FirstIndent, 31680000 / 20);
    // With no leading ';' in this colour table, entry 0 is a real colour (1,2,3), giving 0x030201.
    // In entry 1, red 999 clamps to 255 and green -4 to 0. \cf2 is past the table and gives
    // clWindowText.
    TRichDocument colours = ReadRtf("{\\rtf1{\\colortbl\\red1\\green2\\blue3;\\red999\\green-4\\blue7;}"
                                    "\\cf0 a\\cf1 b\\cf2 c}");
    EXPECT_EQ(RunWith(colours, "a").Format.Color, static_cast<TColor>(0x030201)); // no automatic entry
    EXPECT_EQ(RunWith(colours, "b").Format.Color, static_cast<TColor>(0x0700FF));
    EXPECT_EQ(RunWith(colours, "c").Format.Color, clWindowText);
}

} // namespace
} // namespace qel
