/*
 * Tests the form text format at two levels: the syntax layer, which parses text into a
 * TFormDocument, prints it back from its kept raw text, formats it canonically from its values and
 * compares documents, and the component layer, which reads that text into live components and
 * writes components back. Form files are loaded from the test data directory. Three of them are
 * registered as resources before any test runs, so CreateComponent can find an ancestor's file and
 * a frame's file. Syntax tests check byte-exact round trips, decoded values and exact error
 * messages. Reader tests cover reference fixups, Loaded order, inheritance, frames, references
 * across roots and rollback after errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "form_classes.h"
#include "platform/core/formsyntax.h"
#include "platform/core/resources.h"

using namespace qel;
using namespace qeltest;

namespace {

// Joins the build-supplied test directory with the forms subfolder, e.g. "frame.qfm" becomes
// "<test dir>/forms/frame.qfm".
std::string FormPath(const std::string& name) {
    return std::string(QEL_CORE_TEST_DIR) + "/forms/" + name;
}

// Reads in binary mode so CR LF pairs reach the parser untouched, which the byte-for-byte tests
// depend on. A file that cannot be opened inserts nothing and yields an empty string, which the
// corpus test rejects with its non-empty check.
std::string LoadForm(const std::string& name) {
    std::ifstream f(FormPath(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The form resources of the test classes, as the build would embed them.
struct RegisterTestForms {
    // Each class name is registered with the text of its file, and the last argument carries the
    // file name. TTestForm2's file inherits from TTestForm's, and TTestFrame's file is what an
    // embedded frame reads first.
    RegisterTestForms() {
        RegisterResourceCopy("TTestForm", kFormResourceType, LoadForm("inherit_base.qfm"),
                             "inherit_base.qfm");
        RegisterResourceCopy("TTestForm2", kFormResourceType, LoadForm("inherit_derived.qfm"),
                             "inherit_derived.qfm");
        RegisterResourceCopy("TTestFrame", kFormResourceType, LoadForm("frame.qfm"), "frame.qfm");
    }
};
// As a namespace-scope object, its constructor runs during static initialization, before the test
// bodies that create forms from these resources.
const RegisterTestForms kRegisterTestForms;

} // namespace

// ---- syntax layer -----------------------------------------------------------------------------------

class FormCorpus : public ::testing::TestWithParam<const char*> {};

// PrintForm must reproduce the file exactly from the raw text it kept. FormatForm must do the same
// from decoded values alone, which holds only because every corpus file is already in canonical
// layout.
TEST_P(FormCorpus, ParsesAndPrintsBackByteForByte) {
    std::string text = LoadForm(GetParam());
    ASSERT_FALSE(text.empty());
    TFormDocument doc = ParseForm(text, GetParam());
    EXPECT_EQ(PrintForm(doc), text);
    // The corpus is written in the canonical layout, so formatting from the values alone agrees.
    EXPECT_EQ(FormatForm(doc), text);
}

// Covers every kind of value, a form with nothing to write, both halves of an inheritance pair, a
// frame and a form embedding that frame.
INSTANTIATE_TEST_SUITE_P(Files, FormCorpus,
                         ::testing::Values("all_values.qfm", "empty_values.qfm", "inherit_base.qfm",
                                           "inherit_derived.qfm", "frame.qfm", "form_with_frame.qfm"));

// The input mixes a leading blank line, CR LF, tabs, extra blanks, trailing blanks after the final
// end and a line-broken '+' concatenation. None of that may be lost by PrintForm.
TEST(FormSyntax, KeepsUnusualLayoutExactlyAndDecodesValues) {
    const std::string text = "\r\n  object  F : TTestForm\r\n"
                             "\tCaption='a' +\r\n   'b'#65#$42 + #10\r\n"
                             "  Num = -$10\r\n"
                             "  Hex=$7FFFFFFFFFFFFFFF\r\n"
                             "  F1 = 1.5c\r\n"
                             "  S = [ x ,y ]\r\n"
                             "  L = ( 1 'two' ( 3 ) [ ] )\r\n"
                             "  C = < item [2] A = 1 end item end >\r\n"
                             "  B = { 0a 1B\r\n ff }\r\n"
                             "  R = Form2.Button1\r\n"
                             "  object TTestControl [3]\r\n  end\r\n"
                             "end  \r\n\r\n";
    TFormDocument doc = ParseForm(text, "odd.qfm");
    EXPECT_EQ(PrintForm(doc), text);
    const TFormObject& r = doc.Root;
    EXPECT_EQ(r.Name, "F");
    EXPECT_EQ(r.ClassName, "TTestForm");
    // Nine properties: Caption, Num, Hex, F1, S, L, C, B and R. The nested object is kept in
    // Children, not here.
    ASSERT_EQ(r.Properties.size(), 9u);
    // The lowercase lookup still finds Caption, so FindProperty ignores case. The value is 'a' +
    // 'b', then #65 = 'A', #$42 = 'B' and #10 = newline, giving "abAB\n".
    EXPECT_EQ(r.FindProperty("caption")->Value.Str, "abAB\n");
    // A sign before a hex literal applies to it: -$10 is -16.
    EXPECT_EQ(r.FindProperty("Num")->Value.Int, -16);
    // Sixteen hex digits with the top bit clear is the largest value that fits a signed 64-bit
    // integer.
    EXPECT_EQ(r.FindProperty("Hex")->Value.Int, INT64_MAX);
    EXPECT_EQ(r.FindProperty("F1")->Value.Kind, TFormValueKind::Float);
    // The letter after a float is kept separately as its suffix; the value is still a Float.
    EXPECT_EQ(r.FindProperty("F1")->Value.FloatSuffix, 'c');
    EXPECT_EQ(r.FindProperty("S")->Value.Elements, (std::vector<std::string>{"x", "y"}));
    // A list holds mixed items: the integer 1, the string 'two', a nested list (3) and an empty
    // set [ ].
    const TFormValue& l = r.FindProperty("L")->Value;
    ASSERT_EQ(l.Items.size(), 4u);
    EXPECT_EQ(l.Items[1].Str, "two");
    EXPECT_EQ(l.Items[2].Items[0].Int, 3);
    EXPECT_EQ(l.Items[3].Kind, TFormValueKind::Set);
    // A collection between < and > holds two items; the first carries the explicit index [2], the
    // second has none and no properties.
    const TFormValue& c = r.FindProperty("C")->Value;
    ASSERT_EQ(c.CollItems.size(), 2u);
    EXPECT_EQ(c.CollItems[0].Index, 2);
    EXPECT_EQ(c.CollItems[0].Properties[0].Name, "A");
    // Binary data in braces is read as hex byte pairs in either case, and the pairs may continue
    // across a line break: 0a, 1B and ff give three bytes.
    EXPECT_EQ(r.FindProperty("B")->Value.Str, std::string("\x0a\x1b\xff", 3));
    // A dotted identifier is stored as text, unresolved, in Str.
    EXPECT_EQ(r.FindProperty("R")->Value.Str, "Form2.Button1");
    // Lines are counted from 1 and include the leading blank line: blank, header, Caption, its
    // continuation, Num, Hex, F1, S, then L on the ninth.
    EXPECT_EQ(r.FindProperty("L")->Line, 9);
    ASSERT_EQ(r.Children.size(), 1u);
    // A nested object may give only a class and an index, in which case its name is empty.
    EXPECT_EQ(r.Children[0].Index, 3);
    EXPECT_TRUE(r.Children[0].Name.empty());
    // The canonical form of the same document parses to equal values.
    TFormDocument again = ParseForm(FormatForm(doc));
    EXPECT_EQ(again.Root.Properties, doc.Root.Properties);
}

// Clearing Raw marks a property as edited. PrintForm then formats only that property canonically
// (two-space indent, single blanks around '='), while the header and end keep their kept text.
TEST(FormSyntax, EditedPiecesAreFormattedCanonically) {
    TFormDocument doc = ParseForm("object A: TTestForm\n    Left   =  1\nend\n");
    doc.Root.Properties[0].Value.Int = 5;
    doc.Root.Properties[0].Raw.clear();
    EXPECT_EQ(PrintForm(doc), "object A: TTestForm\n  Left = 5\nend\n");
}

// One error case: the input text and the full message, which has the form "file(line): detail".
struct BadSyntax {
    const char* Text;
    const char* Message;
};

class FormSyntaxErrors : public ::testing::TestWithParam<BadSyntax> {};

// Only EFormReadError is caught, so any other exception escapes and fails the case, as does a
// parse that succeeds.
TEST_P(FormSyntaxErrors, NameFileLineAndProblem) {
    try {
        ParseForm(GetParam().Text, "bad.qfm");
        FAIL() << "no error for " << GetParam().Text;
    } catch (const EFormReadError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().Message);
    }
}

// Where a closing token is missing at end of input, the line reported is the one after the last
// newline, or the opening line for a bracket. A property with no value is always reported on its
// own line, whether a blank line, another property, a nested object, end of input or the end of a
// collection item follows it.
INSTANTIATE_TEST_SUITE_P(
    Table, FormSyntaxErrors,
    ::testing::Values(
        BadSyntax{"", "bad.qfm(1): Empty form file: 'object' expected"},
        BadSyntax{"thing A: B\nend\n", "bad.qfm(1): 'object' expected"},
        BadSyntax{"object A: TX\n  Left = 1\n", "bad.qfm(3): 'end' expected for A (started at line 1)"},
        BadSyntax{"object A: TX\n  Caption = 'abc\nend\n", "bad.qfm(2): Unterminated string in Caption"},
        BadSyntax{"object A: TX\n  Caption = 'a' +\nend\n",
                  "bad.qfm(3): String expected after '+' in Caption"},
        BadSyntax{"object A: TX\n  Left 1\nend\n", "bad.qfm(2): '=' expected after Left"},
        BadSyntax{"object A: TX\n  Left = 99999999999999999999\nend\n",
                  "bad.qfm(2): Integer value out of range in Left"},
        BadSyntax{"object A: TX\n  Left = 12abc\nend\n", "bad.qfm(2): Invalid number in Left"},
        BadSyntax{"object A: TX\n  F = 1E999\nend\n", "bad.qfm(2): Floating point value out of range in F"},
        BadSyntax{"object A: TX\n  S = [a b]\nend\n", "bad.qfm(2): ',' or ']' expected in S"},
        BadSyntax{"object A: TX\n  L = (1 2\nend\n", "bad.qfm(2): ')' expected in L"},
        BadSyntax{"object A: TX\n  B = {\n 00\n", "bad.qfm(2): '}' expected in B"},
        BadSyntax{"object A: TX\n  C = <\n item\n end\n", "bad.qfm(2): '>' expected in C"},
        BadSyntax{"object A: TX\n  L = (1 2", "bad.qfm(2): ')' expected in L"},
        BadSyntax{"object A: TX\n  C = < thing end >\nend\n", "bad.qfm(2): 'item' expected in C"},
        BadSyntax{"object A: TX\n  B = { 0A1 }\nend\n",
                  "bad.qfm(2): Odd number of hex digits in binary data of B"},
        BadSyntax{"object A: TX\n  B = { 0G }\nend\n", "bad.qfm(2): Invalid binary data in B"},
        BadSyntax{"object A: TX\n  S = #1114112\nend\n", "bad.qfm(2): Character code out of range in S"},
        BadSyntax{"object A: TX\n  = 1\nend\n", "bad.qfm(2): Property name expected"},
        BadSyntax{"object A: TX\n  object B: TY\n  end\n  Left = 1\nend\n",
                  "bad.qfm(4): Property Left follows a nested object"},
        BadSyntax{"object A: TX\nend\nobject B: TX\nend\n",
                  "bad.qfm(3): Unexpected text after the final 'end'"},
        BadSyntax{"object A: TX\n  Left = \x01\nend\n", "bad.qfm(2): Invalid character #1"},
        BadSyntax{"object A: TX extra\nend\n", "bad.qfm(1): End of line expected after the object header"},
        // A property whose value is missing is named with its own line, whatever follows it.
        BadSyntax{"object A: TX\n  Caption =\nend\n", "bad.qfm(2): Property Caption has no value"},
        BadSyntax{"object A: TX\n  Caption =   \r\n  Left = 1\nend\n",
                  "bad.qfm(2): Property Caption has no value"},
        BadSyntax{"object A: TX\n  Font.Name =\n\n  Font.Size = 8\nend\n",
                  "bad.qfm(2): Property Font.Name has no value"},
        BadSyntax{"object A: TX\n  Hint =\n  object B: TY\n  end\nend\n",
                  "bad.qfm(2): Property Hint has no value"},
        BadSyntax{"object A: TX\n  Left = 1\n  Caption =", "bad.qfm(3): Property Caption has no value"},
        BadSyntax{"object A: TX\n  C = <\n    item\n      Caption =\n    end>\nend\n",
                  "bad.qfm(4): Property Caption has no value"},
        BadSyntax{"object A: TX\n  C = <\n    item\n      Caption =\n    item\n    end>\nend\n",
                  "bad.qfm(4): Property Caption has no value"}));

// One case of a value written on the lines after "P =", with the canonical text it must format to.
struct NextLineValue {
    const char* Text;  // the value's lines after "Name ="
    const char* Value; // the value as the writer prints it after "Name = "
};

class FormValuesOnTheNextLine : public ::testing::TestWithParam<NextLineValue> {};

// The writer starts long strings on the line after "Name ="; other values placed there by hand still
// read as values, not as a missing one.
TEST_P(FormValuesOnTheNextLine, ReadAsTheValue) {
    TFormDocument doc =
        ParseForm(std::string("object A: TX\n  P =") + GetParam().Text + "\n  Left = 1\nend\n", "ok.qfm");
    ASSERT_EQ(doc.Root.Properties.size(), 2u);
    EXPECT_EQ(doc.Root.Properties[0].Name, "P");
    EXPECT_EQ(FormatFormValue(doc.Root.Properties[0].Value), GetParam().Value);
    EXPECT_EQ(doc.Root.Properties[1].Name, "Left");
    const std::string lines = GetParam().Text;
    EXPECT_EQ(doc.Root.Properties[1].Line, 3 + std::count(lines.begin(), lines.end(), '\n'));
}

INSTANTIATE_TEST_SUITE_P(Table, FormValuesOnTheNextLine,
                         ::testing::Values(NextLineValue{"\n    'abc' +\n    'def'", "'abcdef'"},
                                           NextLineValue{"\n    alClient", "alClient"},
                                           NextLineValue{"\n    Form1.Action1", "Form1.Action1"},
                                           NextLineValue{"\n\n    -12", "-12"},
                                           NextLineValue{"\n    [a, b]", "[a, b]"}));

// Each line opens one more object and none is closed. The parser must stop at kMaxFormObjectDepth
// with an error rather than recursing 100000 levels. The error line is the first header past the
// limit, so that many levels are accepted.
TEST(FormSyntax, NestingBombsAreRejectedWithoutExhaustingTheStack) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "object A: T\n";
    try {
        ParseForm(deep, "deep.qfm");
        FAIL();
    } catch (const EFormReadError& e) {
        EXPECT_EQ(e.Detail(), "Objects nested too deeply");
        EXPECT_EQ(e.Line(), kMaxFormObjectDepth + 1);
    }
    // One hundred thousand opening parentheses on one line test the separate depth limit for
    // values, whose message names the property.
    std::string lists = "object A: T\n  L = " + std::string(100000, '(');
    try {
        ParseForm(lists, "deep.qfm");
        FAIL();
    } catch (const EFormReadError& e) {
        EXPECT_EQ(e.Detail(), "Values nested too deeply in L");
    }
}

// The 300-character string has a quote at every seventh position, so the writer must double quotes
// and still split the text into chunks. Both the string and the binary data must read back exactly
// and format to identical text.
TEST(FormSyntax, LongStringsAndBinaryBreakIntoLinesThatReadBack) {
    std::string s;
    // For i a multiple of 7 the character is a quote, otherwise 'a' + i % 26. For example, i = 0
    // gives a quote and i = 1 gives 'b'.
    for (int i = 0; i < 300; ++i) s += static_cast<char>(i % 7 == 0 ? '\'' : 'a' + i % 26);
    s += "\xC3\xA9"; // a two-byte character straddling a chunk boundary stays whole
    std::string bin;
    // i * 37 truncated to a char covers byte values of both signs, including zero.
    for (int i = 0; i < 1000; ++i) bin += static_cast<char>(i * 37);
    TFormDocument doc;
    doc.Root.Name = "X";
    doc.Root.ClassName = "TX";
    // The property has no source line and no raw text, so FormatForm lays it out canonically.
    doc.Root.Properties.push_back({"S", TFormValue::MakeString(s), 0, {}});
    doc.Root.Properties.push_back({"B", TFormValue::MakeBinary(bin), 0, {}});
    std::string text = FormatForm(doc);
    std::istringstream lines(text);
    std::string line;
    size_t longest = 0;
    while (std::getline(lines, line)) longest = std::max(longest, line.size());
    EXPECT_LE(longest, 100u); // 64 characters, quotes doubled, plus indentation
    TFormDocument back = ParseForm(text);
    EXPECT_EQ(back.Root.Properties[0].Value.Str, s);
    EXPECT_EQ(back.Root.Properties[1].Value.Str, bin);
    EXPECT_EQ(FormatForm(back), text);
}

// QuoteFormString quotes runs of printable ASCII and writes every other character as # plus its
// Unicode code point. For example, é (C3 A9) becomes #233, the em dash becomes #8212 and the emoji
// becomes #128512. Tab and DEL are written as codes too, and an apostrophe is doubled.
TEST(FormSyntax, CharactersOutsideAsciiAreWrittenAsCodes) {
    const struct {
        std::string Value, Written;
    } cases[] = {
        {"caf\xC3\xA9", "'caf'#233"},
        {"\xE2\x80\x94", "#8212"},
        {"a\xF0\x9F\x98\x80z", "'a'#128512'z'"},
        {"\xC3\xBC"
         "ber",
         "#252'ber'"},
        {"tab\there", "'tab'#9'here'"},
        {"It's", "'It''s'"},
        {"\x7F", "#127"},
        // Bytes that are not UTF-8 stay as they are: written as codes they would read back as other text.
        {"x\xE9y", "'x\xE9y'"},
        {"\xC3", "'\xC3'"},
        {"\xED\xA0\x80", "'\xED\xA0\x80'"}, // an encoded surrogate is not a character
    };
    // Each case is checked three ways: the quoted text alone, the whole formatted document, and
    // that parsing the document returns the original bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written);
        EXPECT_EQ(QuoteFormString(c.Value), c.Written);
        TFormDocument doc;
        doc.Root.Name = "X";
        doc.Root.ClassName = "TX";
        doc.Root.Properties.push_back({"S", TFormValue::MakeString(c.Value), 0, {}});
        const std::string text = FormatForm(doc);
        EXPECT_EQ(text, "object X: TX\n  S = " + c.Written + "\nend\n");
        EXPECT_EQ(ParseForm(text).Root.Properties[0].Value.Str, c.Value);
    }
}

// FormDocumentDifference returns "" for documents with the same content. Otherwise it returns the
// first difference, using the line number in its first argument and how that line reads back in
// the second.
TEST(FormSyntax, DocumentsCompareByContent) {
    // The same content as another writer lays it out: CRLF, extra blanks, other spellings of numbers,
    // strings and identifiers, raw UTF-8, a float with more digits than a double keeps.
    const std::string other = "object Form1: TForm1\r\n"
                              "  Left = $10\r\n"
                              "  Caption = 'caf\xC3\xA9' + '!'\r\n"
                              "  Ratio = 1.2500000000000000000\r\n"
                              "  Style = [A,b]\r\n"
                              "  object Button1: TButton[0]\r\n"
                              "  end\r\n"
                              "end\r\n";
    const std::string ours = "object Form1: TForm1\n"
                             "  Left = 16\n"
                             "  Caption = 'caf'#233'!'\n"
                             "  Ratio = 1.25\n"
                             "  Style = [A, b]\n"
                             "  object Button1: TButton [0]\n"
                             "  end\n"
                             "end\n";
    const TFormDocument a = ParseForm(other, "other.qfm"), b = ParseForm(ours, "ours.qfm");
    EXPECT_EQ(FormDocumentDifference(a, b), "");
    // Formatting the foreign layout yields the canonical text: $10 becomes 16, the concatenation
    // with raw UTF-8 becomes 'caf'#233'!', the long float becomes 1.25, [A,b] becomes [A, b] and
    // TButton[0] becomes TButton [0].
    EXPECT_EQ(FormatForm(a), ours);
    const struct {
        std::string From, To, Expected;
    } differences[] = {
        {"Left = 16", "Left = 17", "line 2: the value of Left reads back as 17"},
        {"Left = 16", "Top = 16", "line 2: property Left reads back as Top"},
        {"Ratio = 1.25", "Ratio = 1.2500001", "line 4: the value of Ratio reads back as 1.2500001"},
        {"'caf'#233'!'", "'cafe!'", "line 3: the value of Caption reads back as 'cafe!'"},
        {"TButton [0]", "TButton [1]",
         "line 6: object Button1: TButton [0] reads back as object Button1: TButton [1]"},
    };
    for (const auto& d : differences) {
        SCOPED_TRACE(d.To);
        std::string text = ours;
        // Each row replaces the first occurrence of From in the canonical text, then compares the
        // edited parse with the foreign one.
        text.replace(text.find(d.From), d.From.size(), d.To);
        EXPECT_EQ(FormDocumentDifference(a, ParseForm(text, "changed.qfm")), d.Expected);
    }
    // A lost property and a lost child are named too.
    std::string lost = ours;
    // Erases from the start of "  Style" through its newline: the end position is the next '\n'
    // plus one, minus the start.
    lost.erase(lost.find("  Style"), lost.find('\n', lost.find("  Style")) + 1 - lost.find("  Style"));
    EXPECT_EQ(FormDocumentDifference(a, ParseForm(lost)), "line 5: property Style is lost");
    std::string noChild = "object Form1: TForm1\n  Left = 16\n  Caption = 'caf'#233'!'\n  Ratio = 1.25\n"
                          "  Style = [A, b]\nend\n";
    EXPECT_EQ(FormDocumentDifference(a, ParseForm(noChild)), "line 6: object Button1: TButton [0] is lost");
}

// ---- reading and writing components ---------------------------------------------------------------

TEST(FormReader, ReadsEveryValueKindAndWritesTheSameFile) {
    std::string text = LoadForm("all_values.qfm");
    // Reading into an existing root fills the given object instead of creating a new one.
    auto root = std::make_unique<TTestForm>(nullptr);
    ReadComponentText(text, root.get(), "all_values.qfm");
    TTestForm& f = *root;
    EXPECT_EQ(f.GetName(), "Form1");
    EXPECT_EQ(f.GetTag(), -7);
    EXPECT_EQ(f.GetCaption(), "It's a form\r\nsecond line\ttab");
    EXPECT_FALSE(f.GetVisible());
    EXPECT_EQ(f.GetAlign(), taClient);
    EXPECT_TRUE(f.GetAnchors().Empty());
    EXPECT_EQ(f.GetColor(), clRed);
    EXPECT_DOUBLE_EQ(f.GetRatio(), 1.25);
    EXPECT_EQ(f.GetBig(), int64_t{1} << 40);
    EXPECT_EQ(f.GetCursor(), -21);
    EXPECT_EQ(f.GetFont()->GetName(), "Arial");
    EXPECT_EQ(f.GetFont()->GetSize(), 10);
    EXPECT_EQ(f.GetFont()->GetColor(), 0x123456);
    EXPECT_EQ(f.GetFont()->GetStyle(), (Set<TTestFontStyle>{fsBold, fsItalic}));
    ASSERT_EQ(f.GetLines()->Count(), 4);
    EXPECT_EQ(f.GetLines()->Get(3), "caf\xC3\xA9 \xE2\x80\x94 \xC3\xBC"
                                    "ber");
    ASSERT_EQ(f.GetItems()->Count(), 2);
    auto* item0 = f.GetItems()->ItemAs<TTestItem>(0);
    // Components read from the file are found by name through the root, which owns them.
    auto* button = dynamic_cast<TTestControl*>(f.FindComponent("Button1"));
    auto* label = dynamic_cast<TTestControl*>(f.FindComponent("Label1"));
    ASSERT_TRUE(button && label);
    // Item0's Link names Button1, so reading resolved that name to the component once it existed.
    EXPECT_EQ(item0->GetLink(), button);
    // The handler was bound by method name; calling it records that name in the form's Clicks
    // list.
    item0->GetOnClick()(item0);
    EXPECT_EQ(f.Clicks, std::vector<std::string>{"Button1Click"});
    EXPECT_EQ(f.GetBuddy(), button);
    EXPECT_EQ(button->GetBuddy(), label); // forward reference
    EXPECT_EQ(label->GetBuddy(), &f);     // the root itself
    EXPECT_EQ(f.Points, (std::vector<int>{1, -2, 300}));
    EXPECT_EQ(f.Data, std::string("\x00\x01\x02\xFF", 4));
    EXPECT_EQ(button->Data.size(), 34u);
    EXPECT_EQ(button->GetBig(), INT64_MIN);
    EXPECT_EQ(button->GetColor(), static_cast<TColor>(0x80000019));
    EXPECT_EQ(button->GetAnchors(), (Set<TTestAnchor>{anLeft, anTop, anRight, anBottom}));
    ASSERT_EQ(button->Controls().size(), 1u);
    // The unnamed child sits under Button1 in the file, but its owner is the root form, not the
    // button.
    TTestControl* unnamed = button->Controls()[0];
    EXPECT_EQ(unnamed->GetName(), "");
    EXPECT_EQ(unnamed->Owner(), &f);
    EXPECT_EQ(unnamed->GetCaption(), "\x01\x02x\x7F");
    auto* timer = dynamic_cast<TTestTimer*>(f.FindComponent("Timer1"));
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->GetInterval(), 250);
    timer->GetOnTimer()(timer);
    EXPECT_EQ(f.Clicks.back(), "TimerFired");
    // Every read component had Loaded once, and nothing is left in a loading state.
    for (TTestControl* c : {static_cast<TTestControl*>(&f), button, label, unnamed}) {
        EXPECT_EQ(c->LoadedCalls, 1) << c->GetName();
        EXPECT_FALSE(c->ComponentState().Contains(csLoading));
        EXPECT_FALSE(c->ComponentState().Contains(csReading));
    }
    // Writing the freshly read form reproduces the file exactly, so every value the reader set is
    // also written back in file order.
    EXPECT_EQ(WriteComponent(root.get()), text);
}

TEST(FormReader, EmptyAndDefaultValuesAreNotWritten) {
    auto root = std::make_unique<TTestForm>(nullptr);
    root->SetName("Empty");
    // A form with only a name must write just the properties in empty_values.qfm; the corpus test
    // confirms that file is in canonical layout.
    EXPECT_EQ(WriteComponent(root.get()), LoadForm("empty_values.qfm"));
}

TEST(FormReader, LoadedRunsAfterAllReferencesAreResolvedInReadingOrder) {
    const std::string text = "object F: TTestForm\n  Left = 0\n  Top = 0\n"
                             "  object A: TTestControl\n    Left = 0\n    Top = 0\n    Buddy = B\n"
                             "    object C: TTestControl\n      Left = 0\n      Top = 0\n    end\n  end\n"
                             "  object B: TTestControl\n    Left = 0\n    Top = 0\n  end\nend\n";
    std::vector<std::string> log;
    // GLoadedLog is a global hook that Loaded writes into. It is cleared again at once so later
    // tests never write into this local vector.
    GLoadedLog = &log;
    TTestForm f(nullptr);
    ReadComponentText(text, &f, "order.qfm");
    GLoadedLog = nullptr;
    // Loaded runs in reading order: the root F, then A, its child C, then B. A already logs
    // "A->B", so the reference to B, which is read later, was resolved before any Loaded ran.
    EXPECT_EQ(log, (std::vector<std::string>{"F", "A->B", "C", "B"}));
    EXPECT_EQ(dynamic_cast<TTestControl*>(f.FindComponent("A"))->GetBuddy(), f.FindComponent("B"));
}

TEST(FormReader, VisualInheritanceAppliesTheAncestorFileFirst) {
    // CreateComponent finds both registered resources and applies TTestForm's file, then
    // TTestForm2's changes, to the one new object.
    std::unique_ptr<TTestForm2> f(CreateComponent<TTestForm2>(nullptr));
    EXPECT_TRUE(f->ResourcesFound);
    EXPECT_EQ(f->GetName(), "DerivedForm");
    EXPECT_EQ(f->GetCaption(), "Derived");
    EXPECT_EQ(f->Points, (std::vector<int>{5, 6})); // from the ancestor file only
    auto* b1 = dynamic_cast<TTestControl*>(f->FindComponent("Button1"));
    auto* b2 = dynamic_cast<TTestControl*>(f->FindComponent("Button2"));
    ASSERT_TRUE(b1 && b2);
    EXPECT_EQ(f->ComponentCount(), 2); // the inherited Button1 was updated, not created again
    EXPECT_EQ(b1->GetCaption(), "Derived button");
    EXPECT_EQ(b1->GetLeft(), 1);
    EXPECT_EQ(b1->GetFont()->GetSize(), 12);
    EXPECT_EQ(b1->GetLines()->GetCommaText(), "a,b");
    EXPECT_EQ(b1->GetBuddy(), b2);
    EXPECT_EQ(b2->GetBuddy(), b1);
    // Loaded runs once, after both files have been applied, not once per file.
    EXPECT_EQ(b1->LoadedCalls, 1); // once, after both files
    f->GetOnClick()(f.get());
    b1->GetOnClick()(b1);
    EXPECT_EQ(f->Clicks, (std::vector<std::string>{"ExtraClick", "Button1Click"}));

    // Writing against a fresh ancestor stores only the differences: the descendant's own file.
    std::unique_ptr<TTestForm> ancestor(CreateComponent<TTestForm>(nullptr));
    EXPECT_EQ(ancestor->GetName(), "BaseForm");
    // Writing against a freshly created ancestor stores only what differs from it, which is
    // exactly the derived file. Writing the ancestor alone gives the base file.
    EXPECT_EQ(WriteComponent(f.get(), ancestor.get()), LoadForm("inherit_derived.qfm"));
    EXPECT_EQ(WriteComponent(ancestor.get()), LoadForm("inherit_base.qfm"));

    // A second instance of the same form gets a unique name among loaded roots.
    std::unique_ptr<TTestForm2> second(CreateComponent<TTestForm2>(nullptr));
    // Loaded roots are registered globally by name. A clash gets the suffix _1, and destroying
    // that instance removes its name from the lookup.
    EXPECT_EQ(second->GetName(), "DerivedForm_1");
    EXPECT_EQ(FindGlobalComponent("DerivedForm"), f.get());
    second.reset();
    EXPECT_EQ(FindGlobalComponent("DerivedForm_1"), nullptr);
}

// The embedded frame is first built from its own registered file (frame.qfm), then the form file's
// changes to the frame and its button are applied on top.
TEST(FormReader, EmbeddedFramesReadTheirOwnFileThenTheFormsChanges) {
    std::string text = LoadForm("form_with_frame.qfm");
    auto root = std::make_unique<TTestForm>(nullptr);
    ReadComponentText(text, root.get(), "form_with_frame.qfm");
    auto* frame = dynamic_cast<TTestFrame*>(root->FindComponent("Frame11"));
    ASSERT_TRUE(frame);
    // The frame is marked csInline and is not registered as a global root, unlike a form created
    // on its own.
    EXPECT_TRUE(frame->ComponentState().Contains(csInline));
    EXPECT_EQ(frame->GetCaption(), "Frame");
    EXPECT_EQ(frame->GetLeft(), 10);
    auto* button = dynamic_cast<TTestControl*>(frame->FindComponent("FrameButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetCaption(), "Changed");
    EXPECT_EQ(button->GetLeft(), 3);
    EXPECT_EQ(root->GetBuddy(), button);
    EXPECT_EQ(frame->Parent(), root.get());
    EXPECT_EQ(FindGlobalComponent("Frame11"), nullptr);
    EXPECT_EQ(WriteComponent(root.get()), text);
}

// FormA.Edit1 names a component in another root that is not loaded yet. The reference stays null
// and is counted as one pending global fixup until FormA is read, which resolves it and empties
// the queue.
TEST(FormReader, ReferencesToAnotherRootWaitUntilThatRootLoads) {
    auto b = std::make_unique<TTestForm>(nullptr);
    ReadComponentText("object FormB: TTestForm\n  Left = 0\n  Top = 0\n  Buddy = FormA.Edit1\nend\n", b.get(),
                      "b.qfm");
    EXPECT_EQ(b->GetBuddy(), nullptr);
    EXPECT_EQ(PendingGlobalFixups(), 1);
    auto a = std::make_unique<TTestForm>(nullptr);
    ReadComponentText("object FormA: TTestForm\n  Left = 0\n  Top = 0\n"
                      "  object Edit1: TTestControl\n    Left = 0\n    Top = 0\n  end\nend\n",
                      a.get(), "a.qfm");
    EXPECT_EQ(PendingGlobalFixups(), 0);
    ASSERT_NE(b->GetBuddy(), nullptr);
    EXPECT_EQ(b->GetBuddy(), a->FindComponent("Edit1"));
    // The resolved reference is written back qualified with its root's name, as FormA.Edit1.
    EXPECT_EQ(WriteComponent(b.get()),
              "object FormB: TTestForm\n  Left = 0\n  Top = 0\n  Buddy = FormA.Edit1\nend\n");
    a.reset(); // free notification clears the reference
    EXPECT_EQ(b->GetBuddy(), nullptr);

    // A waiting reference is dropped when its form goes first.
    auto c = std::make_unique<TTestForm>(nullptr);
    // FormZ is never loaded, so destroying the waiting form must also discard its pending fixup.
    ReadComponentText("object FormC: TTestForm\n  Left = 0\n  Top = 0\n  Buddy = FormZ.X\nend\n", c.get(),
                      "c.qfm");
    EXPECT_EQ(PendingGlobalFixups(), 1);
    c.reset();
    EXPECT_EQ(PendingGlobalFixups(), 0);
}

TEST(FormReader, ReadComponentCreatesTheRootFromTheFile) {
    TComponent owner(nullptr);
    // ReadComponent creates the root by the class named in the file and gives it the passed owner.
    TComponent* c = ReadComponent(LoadForm("all_values.qfm"), &owner, "all_values.qfm");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ClassName(), "TTestForm");
    EXPECT_EQ(c->Owner(), &owner);
    EXPECT_THROW(ReadComponent("object X: TNoSuchForm\nend\n", &owner, "x.qfm"), EFormReadError);
    // The failed read of an unknown class added nothing to the owner, which still holds only the
    // component from the first read.
    EXPECT_EQ(owner.ComponentCount(), 1);
}

struct BadForm {
    const char* Body; // inserted into "object Form1: TTestForm" ... "end"
    const char* Message;
};

class FormReadErrors : public ::testing::TestWithParam<BadForm> {};

TEST_P(FormReadErrors, RaiseReadErrorAndLeaveNothingHalfBuilt) {
    std::string text = std::string("object Form1: TTestForm\n  Left = 0\n") + GetParam().Body + "end\n";
    TTestForm root(nullptr);
    root.SetName("Original");
    // The pre-existing name and child let the test check that a failed read restores the root's
    // name, keeps the child, adds no components and clears every loading state.
    auto* existing = new TTestControl(&root);
    existing->SetName("Existing");
    try {
        ReadComponentText(text, &root, "main.qfm");
        FAIL() << "no error for " << GetParam().Body;
    } catch (const EReadError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().Message);
    }
    EXPECT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(root.Components(0), existing);
    EXPECT_EQ(root.GetName(), "Original");
    EXPECT_TRUE(root.ComponentState().Empty());
    EXPECT_TRUE(existing->ComponentState().Empty());
    EXPECT_EQ(FindGlobalComponent("Form1"), nullptr);
    EXPECT_EQ(PendingGlobalFixups(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormReadErrors,
    ::testing::Values(
        BadForm{"  Fnt = 1\n", "main.qfm(3): Property Fnt does not exist in TTestForm"},
        BadForm{"  Caption =\n", "main.qfm(3): Property Caption has no value"},
        BadForm{"  Caption =\n  Top = 4\n", "main.qfm(3): Property Caption has no value"},
        BadForm{"  Font.Nme = 'x'\n", "main.qfm(3): Property Font.Nme does not exist in TTestForm"},
        BadForm{"  Caption.X = 1\n", "main.qfm(3): Property Caption.X does not exist in TTestForm"},
        BadForm{"  Left = 'x'\n",
                "main.qfm(3): Invalid property value for Left: An integer expected, found a string"},
        BadForm{"  Left = 4294967296\n",
                "main.qfm(3): Invalid property value for Left: 4294967296 is out of range"},
        BadForm{"  Visible = Yes\n",
                "main.qfm(3): Invalid property value for Visible: Yes is not True or False"},
        BadForm{"  Align = alTop\n",
                "main.qfm(3): Invalid property value for Align: alTop is not a TTestAlign value"},
        BadForm{"  Anchors = [anLeft, anUp]\n",
                "main.qfm(3): Invalid property value for Anchors: anUp is not a TTestAnchor value"},
        BadForm{"  Color = clPuce\n",
                "main.qfm(3): Invalid property value for Color: clPuce is not a colour"},
        BadForm{"  Caption = 5\n",
                "main.qfm(3): Invalid property value for Caption: A string expected, found an integer"},
        BadForm{"  Font = 1\n",
                "main.qfm(3): Invalid property value for Font: an object property takes no value; set its "
                "properties (Font.Name = ...)"},
        BadForm{"  Items = (1)\n",
                "main.qfm(3): Invalid property value for Items: A collection expected, found a list"},
        BadForm{"  Items = <\n    item\n      Capton = 'x'\n    end>\n",
                "main.qfm(5): Property Items[0].Capton does not exist in TTestForm"},
        BadForm{"  OnClick = Button9Click\n", "main.qfm(3): Method Button9Click not found in TTestForm"},
        BadForm{"  OnClick = WrongSignature\n", "main.qfm(3): Invalid property value for OnClick: method "
                                                "WrongSignature does not have the parameters "
                                                "of OnClick"},
        BadForm{"  Buddy = Nobody\n",
                "main.qfm(3): Invalid property value for Form1.Buddy: component Nobody not found"},
        BadForm{"  Buddy = Form1.Nothing\n",
                "main.qfm(3): Invalid property value for Form1.Buddy: component Form1.Nothing not found"},
        BadForm{"  Points = 5\n", "main.qfm(3): Invalid property value for Points: A list expected"},
        BadForm{"  Points = (1 'x')\n",
                "main.qfm(3): Invalid property value for Points: An integer expected"},
        BadForm{"  Data = 'abc'\n",
                "main.qfm(3): Invalid property value for Data: binary data expected, found a string"},
        BadForm{"  Lines.Strings = (1)\n",
                "main.qfm(3): Invalid property value for Lines.Strings: A string expected"},
        BadForm{"  object B: TNoSuchClass\n  end\n", "main.qfm(3): Class TNoSuchClass not found"},
        BadForm{"  object B: TStringList\n  end\n",
                "main.qfm(3): Cannot create a TStringList from a form file"},
        BadForm{"  object B: TTestControl\n    Left = 1\n  end\n  object B: TTestControl\n  end\n",
                "main.qfm(6): A component named B already exists"},
        BadForm{"  object B: TTestControl\n    object C: TTestControl\n      Bad = 1\n    end\n  end\n",
                "main.qfm(5): Property Bad does not exist in TTestControl"},
        BadForm{"  inherited Ghost: TTestControl\n  end\n",
                "main.qfm(3): Ancestor for 'Ghost' not found in TTestForm"},
        BadForm{"  inherited Existing: TTestTimer\n  end\n",
                "main.qfm(3): Existing is a TTestControl, not a TTestTimer"}));

// An exception thrown by a property setter keeps its own type, EInvalidOperation, but its message
// gains the file, the line and the qualified property name. The root's name stays as it was,
// empty.
TEST(FormReader, SetterErrorsKeepTheirKindAndGainTheLocation) {
    TTestForm root(nullptr);
    try {
        ReadComponentText("object Form1: TTestForm\n  Left = 0\n  Limit = -1\nend\n", &root, "main.qfm");
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "main.qfm(3): Error reading Form1.Limit: Limit must not be negative");
    }
    EXPECT_EQ(root.GetName(), "");
}

TEST(FormReader, WrongRootClassIsRejected) {
    TTestControl notAForm(nullptr);
    try {
        ReadComponentText("object Form1: TTestForm\nend\n", &notAForm, "main.qfm");
        FAIL();
    } catch (const EFormReadError& e) {
        EXPECT_EQ(e.Detail(), "The file describes a TTestForm, not a TTestControl");
    }
}

// Points and Lines.Strings are written only when they differ from the ancestor. An emptied list is
// then written explicitly as () so that reading it clears the inherited content.
TEST(FormReader, DefinedPropertiesAreWrittenOnlyWhenTheyDifferFromTheAncestor) {
    TTestForm ancestor(nullptr), form(nullptr);
    ancestor.SetName("A");
    form.SetName("A");
    ancestor.Points = {1, 2};
    form.Points = {1, 2};
    ancestor.GetLines()->SetText("x\n");
    form.GetLines()->SetText("x\n");
    EXPECT_EQ(WriteComponent(&form, &ancestor), "inherited A: TTestForm\nend\n");
    form.Points = {};
    form.GetLines()->Clear();
    EXPECT_EQ(WriteComponent(&form, &ancestor),
              "inherited A: TTestForm\n  Lines.Strings = ()\n  Points = ()\nend\n");
}

TEST(FormReader, RandomDamageNeverCrashes) {
    std::string text = LoadForm("all_values.qfm");
    uint32_t seed = 12345;
    // A 32-bit linear congruential generator with a fixed seed makes every run apply the same
    // damage. Returning the bits above the lowest eight skips the low bits, which repeat with
    // short periods.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int errors = 0;
    for (int round = 0; round < 600; ++round) {
        std::string t = text;
        // Each round applies one to four edits: erase one to eight bytes, insert one of 18
        // characters that matter to the syntax, or overwrite a byte with a random value.
        int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t pos = next() % t.size();
            switch (next() % 3) {
            case 0: t.erase(pos, 1 + next() % 8); break;
            case 1: t.insert(pos, 1, "'#$()<>[]{}=+.\n0aZ"[next() % 18]); break;
            default: t[pos] = static_cast<char>(next() & 0xFF); break;
            }
            // Keeps at least one byte, since the next edit takes its position modulo the text size
            // and a size of zero would divide by zero.
            if (t.empty()) t.push_back('x');
        }
        TTestForm root(nullptr);
        try {
            ReadComponentText(t, &root, "fuzz.qfm");
        } catch (const Exception&) {
            ++errors;
            // Whatever the damage, a failed read must leave the fresh root with no components.
            EXPECT_EQ(root.ComponentCount(), 0);
        }
    }
    // More than half of the 600 damaged texts must be rejected, so the rounds really exercise the
    // error and rollback paths rather than mostly harmless edits.
    EXPECT_GT(errors, 300);
}
