// Masked edits: a table of masks, typed input, the edit text, the value and the validation result; the
// value kept across mask changes; deleting and pasting through the mask; form files.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/maskedit.h"
#include "platform/core/filer.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

TEST(EditMask, ParsesFieldsCaseAndEscapes) {
    // The C++ escapes leave !\(999\)000-0000;0;*, which is the mask, then 0 for not saving
    // literals, then * as the blank. The ! marks leading blanks, and the 13 positions are ( 999 )
    // 000 - 0000, where 9 is optional and 0 required.
    TEditMaskInfo m("!\\(999\\)000-0000;0;*");
    EXPECT_FALSE(m.SaveLiterals());
    EXPECT_EQ(m.Blank(), U'*');
    EXPECT_TRUE(m.LeadingBlanks());
    EXPECT_EQ(m.Size(), 13);
    EXPECT_EQ(m.Positions()[0].Kind, TEditMaskInfo::Literal);
    EXPECT_EQ(m.Positions()[0].Char, U'(');
    EXPECT_FALSE(m.Positions()[1].Required);
    EXPECT_TRUE(m.Positions()[5].Required);
    // > upper-cases the positions that follow, < lower-cases them and <> ends conversion, so
    // positions 0, 2 and 4 give A, b and an unchanged b.
    TEditMaskInfo c(">LL<ll<>L;1;_");
    EXPECT_EQ(c.Convert(0, U'a'), U'A');
    EXPECT_EQ(c.Convert(2, U'B'), U'b');
    EXPECT_EQ(c.Convert(4, U'b'), U'b');
    // An escaped separator belongs to the mask.
    TEditMaskInfo e("0\\;0");
    // With no separator left the defaults apply: literals are saved and _ is the blank.
    EXPECT_EQ(e.Size(), 3);
    EXPECT_TRUE(e.SaveLiterals());
    EXPECT_EQ(e.Blank(), U'_');
    EXPECT_TRUE(TEditMaskInfo("").Empty());
    // Without saved literals the value holds only the six digits and the slashes are put in; with
    // them, a short value is padded with blanks.
    EXPECT_EQ(FormatMaskText("00/00/00;0;_", "311299"), "31/12/99");
    EXPECT_EQ(FormatMaskText("00/00/00;1;_", "3"), "3_/__/__");
}

struct MaskEditTest : ControlsTest {
    TForm* Form = nullptr;
    TMaskEdit* Edit = nullptr;
    // Focuses the edit after showing the form so typed keys reach it.
    void Build(const std::string& mask) {
        Form = NewForm();
        Edit = Make<TMaskEdit>(Form, "Edit1", Rect(10, 10, 160, 31));
        Edit->SetText(""); // not the name, which a new edit shows
        Edit->SetEditMask(mask);
        Form->Show();
        Edit->SetFocus();
        ProcessMessages();
    }
};

TEST_F(MaskEditTest, TypedInputTable) {
    struct Case {
        const char* mask;
        const char* typed;
        const char* editText;
        const char* text;
        int invalidAt; // -1: ValidateEdit passes
    };
    // Refused characters are skipped without using a position. Text turns blanks into spaces and,
    // with 0 in the second field, drops literals. invalidAt is the first required position left
    // empty, for example 4 for 555 typed into 000-0000.
    const Case cases[] = {
        {"000-0000;1;_", "5551234", "555-1234", "555-1234", -1},
        {"000-0000;0;_", "5551234", "555-1234", "5551234", -1},
        {"000-0000;1;_", "555", "555-____", "555-    ", 4},
        {"000-0000;1;_", "55x51234", "555-1234", "555-1234", -1}, // the refused x leaves no gap
        {"000-0000;1;_", "555-12", "555-12__", "555-12  ", 6},
        {"!\\(999\\)000-0000;1;_", "6175551212", "(617)555-1212", "(617)555-1212", -1},
        {"!\\(999\\)000-0000;1;_", "   5551212", "(___)555-1212", "(   )555-1212", -1},
        {">LL-00;1;_", "ab12", "AB-12", "AB-12", -1},
        {"<LLL;1;_", "ABC", "abc", "abc", -1},
        {"LLL;1;_", "a1b", "ab_", "ab ", 2},
        {"aaa;0;_", "a1", "a1_", "a1", -1},
        {"AAA;1;_", "a1", "a1_", "a1 ", 2},
        {"ccc;1;*", "a b", "a*b", "a b", -1},
        {"CC;1;_", "%", "%_", "% ", 1},
        {"##0;1;_", "-5", "-5_", "-5 ", 2},
        {"##0;1;_", "+-5", "+-5", "+-5", -1},
        {"99:99;1;_", "1230", "12:30", "12:30", -1},
        {"0_0;1;_", "12", "1 2", "1 2", -1},
        {"00/00/0000;0;_", "31121999", "31/12/1999", "31121999", -1},
        {"00;1;_", "1234", "12", "12", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " <- " + c.typed);
        Build(c.mask);
        TypeText(c.typed);
        EXPECT_EQ(Edit->GetEditText(), c.editText);
        EXPECT_EQ(Edit->GetText(), c.text);
        if (c.invalidAt < 0) {
            EXPECT_NO_THROW(Edit->ValidateEdit());
        } else {
            try {
                Edit->ValidateEdit();
                ADD_FAILURE() << "no error";
            } catch (const EDBEditError& e) {
                EXPECT_STREQ(e.what(), "Invalid input value.  Use escape key to abandon changes");
                EXPECT_EQ(e.Position(), c.invalidAt);
                EXPECT_EQ(Edit->GetSelStart(), c.invalidAt) << "the caret goes to the failing position";
            }
        }
        // Tracked forms are freed when the test ends, so each case's form is untracked before it
        // is deleted.
        Untrack(Form);
        delete Form;
    }
}

TEST_F(MaskEditTest, TextInCodeAndTheValueAcrossMaskChanges) {
    struct Case {
        const char* mask;
        const char* text;
        const char* editText;
        const char* textBack;
        int invalidAt;
    };
    const Case cases[] = {
        {"00/00/00;1;_", "31/12/99", "31/12/99", "31/12/99", -1},
        {"00/00/00;0;_", "311299", "31/12/99", "311299", -1},
        {"00/00/00;0;_", "3112", "31/12/__", "3112", 6},
        {"!999;0;_", "7", "__7", "7", -1},
        {"000;1;_", "1x3", "1x3", "1x3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Build(c.mask);
        // Unlike typing, SetText keeps the x that 000 refuses, so validation fails at position 1.
        // With !, a short value sits at the right end, as in __7.
        Edit->SetText(c.text);
        EXPECT_EQ(Edit->GetEditText(), c.editText);
        EXPECT_EQ(Edit->GetText(), c.textBack);
        if (c.invalidAt < 0)
            EXPECT_NO_THROW(Edit->ValidateEdit());
        else {
            try {
                Edit->ValidateEdit();
                ADD_FAILURE() << "no error";
            } catch (const EDBEditError& e) {
                EXPECT_EQ(e.Position(), c.invalidAt);
            }
        }
        Untrack(Form);
        delete Form;
    }
    Build("000-000;0;_");
    Edit->SetText("123456");
    Edit->SetEditMask("");
    // With the mask removed the stored value 123456 stays as the text, and MaxLength drops to 0.
    EXPECT_EQ(Edit->GetText(), "123456");
    EXPECT_EQ(Edit->GetMaxLength(), 0);
    Edit->SetEditMask("00 00 00;1;_");
    // The value is laid over the new mask position by position: 3 and 6 fall on the two literal
    // spaces and are lost, and positions 6 and 7 stay blank.
    EXPECT_EQ(Edit->GetEditText(), "12 45 __") << "a value with literals keeps its characters in place";
}

TEST_F(MaskEditTest, BackspaceDeleteSelectionPasteAndEscape) {
    Build("000-0000;1;_");
    TypeText("5551234");
    PressKey(VK_BACK);
    // Backspace clears the last position, and Delete at Home clears the first without shifting the
    // rest.
    EXPECT_EQ(Edit->GetEditText(), "555-123_");
    PressKey(VK_HOME);
    PressKey(VK_DELETE);
    EXPECT_EQ(Edit->GetEditText(), "_55-123_");
    Edit->SetSelStart(1);
    Edit->SetSelLength(4);
    // Deleting the four selected characters 55-1 blanks the digits and keeps the literal.
    PressKey(VK_DELETE);
    EXPECT_EQ(Edit->GetEditText(), "___-_23_");
    SetClipboardText("9x9");
    Edit->SetSelStart(0);
    Edit->SetSelLength(0);
    // Pasting 9x9 at 0 puts in the 9 and stops at the x.
    Edit->PasteFromClipboard();
    EXPECT_EQ(Edit->GetEditText(), "9__-_23_") << "pasting stops at the first refused character";
    // Escape restores the text the edit had when it got the focus.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(Edit->GetEditText(), "___-____");
    // A read-only edit refuses typed input.
    Edit->SetReadOnly(true);
    TypeText("1");
    EXPECT_EQ(Edit->GetEditText(), "___-____");
}

TEST_F(MaskEditTest, FormFileRoundTrip) {
    Build("!99/99/00;1;_");
    Form->SetName("MaskForm");
    Edit->SetText("01/02/03");
    std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("EditMask = '!99/99/00;1;_'"), std::string::npos) << text;
    // EditMask is written before Text, so reading applies the mask before the text.
    EXPECT_LT(text.find("EditMask"), text.find("Text = "));
    TForm* copy = NewForm();
    ReadComponentText(text, copy);
    auto* e2 = dynamic_cast<TMaskEdit*>(copy->FindComponent("Edit1"));
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->GetEditText(), "01/02/03");
    EXPECT_EQ(WriteComponent(copy), text);
}

} // namespace
} // namespace qel
