// Edit and memo messages: the formatting rectangle and margins, the modified flag, line indexes, scrolling
// by lines and to the caret, each sent through the control's WindowProc.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/stdctrls.h"
#include "platform/windows/ctlmessages.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

struct EditMessagesTest : ControlsTest {
    TForm* Form = nullptr;
    TEdit* Edit = nullptr;
    TMemo* Memo = nullptr;
    void Build() {
        Form = NewForm();
        Edit = Make<TEdit>(Form, "Edit1", Rect(10, 10, 160, 31));
        Memo = Make<TMemo>(Form, "Memo1", Rect(10, 40, 210, 140));
        Memo->SetWordWrap(false);
        Memo->GetLines()->SetText(
            "zero\none\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\n");
        Form->Show();
        ProcessMessages();
    }
    TRect GetRect(TWinControl* c) {
        TRect r{};
        c->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
};

TEST_F(EditMessagesTest, FormattingRectangleAndMargins) {
    Build();
    TRect def = GetRect(Edit);
    EXPECT_FALSE(def.IsEmpty());
    EXPECT_TRUE(Edit->GetClientRect().Contains({def.Left, def.Top}));
    // EM_SETMARGINS narrows the default rectangle; EC_USEFONTINFO goes back.
    Edit->Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(6, 9));
    TRect m = GetRect(Edit);
    EXPECT_EQ(m.Left, def.Left + 6);
    EXPECT_EQ(m.Right, def.Right - 9);
    EXPECT_EQ(Edit->Perform(EM_GETMARGINS), MAKELRESULT(6, 9));
    Edit->Perform(EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(2, 0));
    EXPECT_EQ(GetRect(Edit).Left, def.Left + 2);
    EXPECT_EQ(GetRect(Edit).Right, def.Right - 9) << "only the named margin changes";
    Edit->Perform(EM_SETMARGINS, EC_USEFONTINFO, 0);
    EXPECT_EQ(GetRect(Edit), def);
    // EM_SETRECTNP sets the rectangle without painting; EM_SETRECT paints; a null rectangle resets.
    TRect custom{6, 0, Memo->GetClientRect().Width() - 6, Memo->GetClientRect().Height()};
    Memo->Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&custom));
    EXPECT_EQ(GetRect(Memo), custom);
    Memo->Perform(EM_SETRECT, 0, 0);
    EXPECT_NE(GetRect(Memo), custom);
    // Text is laid out inside the rectangle: the first character moves with its left edge.
    Memo->Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&custom));
    ProcessMessages();
    Memo->SetSelStart(0);
    Memo->SetFocus();
    ProcessMessages();
    TPoint caret{};
    GetCaretPos(&caret);
    EXPECT_EQ(caret.X, custom.Left);
}

TEST_F(EditMessagesTest, ModifiedFlag) {
    Build();
    // Text set in code is not a modification; typing is.
    Edit->SetText("set in code");
    EXPECT_EQ(Edit->Perform(EM_GETMODIFY), 0);
    Edit->SetFocus();
    TypeText("x");
    EXPECT_EQ(Edit->Perform(EM_GETMODIFY), 1);
    Edit->Perform(EM_SETMODIFY, 0);
    EXPECT_FALSE(Edit->GetModified());
    Edit->Perform(EM_SETMODIFY, 1);
    EXPECT_TRUE(Edit->GetModified());
    Edit->SetText("again");
    EXPECT_FALSE(Edit->GetModified());
}

TEST_F(EditMessagesTest, LineIndexLineScrollAndScrollCaret) {
    Build();
    struct Case {
        intptr_t line;
        intptr_t index;
    };
    // "zero\none\ntwo\n...": line starts 0, 5, 9, 13, ...
    const Case cases[] = {{0, 0}, {1, 5}, {2, 9}, {3, 13}, {11, 54}, {20, -1}, {-5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Memo->Perform(EM_LINEINDEX, static_cast<WPARAM>(c.line)), c.index);
    }
    Memo->SetSelStart(9);
    EXPECT_EQ(Memo->Perform(EM_LINEINDEX, static_cast<WPARAM>(-1)), 9) << "-1: the caret's line";
    EXPECT_EQ(Edit->Perform(EM_LINEINDEX, 0), 0);
    EXPECT_EQ(Edit->Perform(EM_LINEINDEX, 1), -1);
    EXPECT_EQ(Memo->Perform(EM_LINESCROLL, 0, 3), 1);
    EXPECT_EQ(Memo->Perform(EM_GETFIRSTVISIBLELINE), 3);
    Memo->Perform(EM_LINESCROLL, 0, -10);
    EXPECT_EQ(Memo->Perform(EM_GETFIRSTVISIBLELINE), 0);
    Memo->Perform(EM_LINESCROLL, 0, 1000);
    int last = static_cast<int>(Memo->Perform(EM_GETFIRSTVISIBLELINE));
    EXPECT_GT(last, 0);
    EXPECT_LT(last, 12) << "scrolling stops with the last line in view";
    // The caret brought back into view.
    Memo->SetSelStart(0);
    Memo->Perform(EM_LINESCROLL, 0, 3);
    EXPECT_EQ(Memo->Perform(EM_GETFIRSTVISIBLELINE), 3);
    EXPECT_EQ(Memo->Perform(EM_SCROLLCARET), 1);
    EXPECT_EQ(Memo->Perform(EM_GETFIRSTVISIBLELINE), 0);
}

} // namespace
} // namespace qel
