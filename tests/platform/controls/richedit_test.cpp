// The rich text control driven headless: tables of typing, deleting, selecting by keys and mouse, formatting
// the selection and the typing format, undo, the clipboard messages, read-only refusal, the modified flag
// and the events, line queries, search, FormatRange on devices of several resolutions, and printing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/clipbrd.h"
#include "platform/controls/richedit.h"
#include "platform/controls/richtext_rtf.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/graphics/bitmap.h"
#include "platform/printer/printers.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/printer/pdf_render.h"

namespace qel {
namespace {

// Fixture shared by every test here. Build makes a fresh form holding one rich edit and leaves the
// edit focused, so the harness's key presses and typed text reach it. The table tests call Build
// once per row and close the form afterwards.
struct RichEditTest : ControlsTest {
    TForm* Form = nullptr;
    TRichEdit* Edit = nullptr;
    // The text goes in with SetText before the form is shown, so it is a programmatic load. The
    // message pumps after Show and after SetFocus let the window be created and the focus arrive
    // before any input is sent.
    void Build(const std::string& text = {}, TRect bounds = Rect(10, 10, 310, 210)) {
        Form = NewForm();
        Form->SetBounds(0, 0, 400, 300);
        Edit = Make<TRichEdit>(Form, "RichEdit1", bounds);
        if (!text.empty()) Edit->SetText(text);
        Form->Show();
        ProcessMessages();
        Edit->SetFocus();
        ProcessMessages();
    }
    // Paragraphs are joined by "|" to keep the expected strings short; loaded "ab\r\ncd" reads
    // back as "ab|cd".
    std::string Text() { return Edit->Document().Text("|"); }
    // The start is set first, then the length, so the selection runs forward from start. A length
    // of zero leaves a bare caret at start.
    void Select(int start, int length) {
        Edit->SetSelStart(start);
        Edit->SetSelLength(length);
    }
};

// A key or typed text, with modifiers.
struct TStroke {
    // Shift applies only to a pressed key; typed text is sent without modifiers.
    int Key = 0; // 0: type Text
    TShiftState Shift;
    std::string Text;
};
// K builds a key press; T builds typed text with no key and no modifiers.
TStroke K(int key, TShiftState shift = {}) {
    return {key, shift, {}};
}
TStroke T(const std::string& text) {
    return {0, {}, text};
}

// One row of the editing table: the text loaded, the selection set before any input, the strokes
// sent in order, and the text and selection expected afterwards. Positions count characters, and
// each paragraph break counts as one position.
struct TEditCase {
    const char* Name;
    std::string Initial; // paragraphs separated by \r\n
    int SelStart, SelLength;
    std::vector<TStroke> Strokes;
    std::string Expected; // paragraphs separated by |
    // The selection after the strokes; a length of zero means a bare caret at CaretStart.
    int CaretStart, CaretLength;
};

TEST_F(RichEditTest, TypingAndDeletingTable) {
    const TShiftState ctrl{ssCtrl};
    // Worked rows: in "ab|cdef" positions 1 to 4 are "b", the break, "c" and "d", so backspace
    // over them leaves "aef" with the caret at 1. Ctrl+Backspace at 7 removes "two" before the
    // caret but keeps both spaces, leaving the caret at 4. In "ab|cd|ef" the selection 1,6 runs
    // from "b" to "e", so typing "X" leaves "aXf" with the caret at 2. The UTF-8 row types six
    // bytes and the caret ends at 3, because positions count characters, not bytes.
    const std::vector<TEditCase> cases = {
        {"type into empty", "", 0, 0, {T("abc")}, "abc", 3, 0},
        {"type in the middle", "hello world", 5, 0, {T(",")}, "hello, world", 6, 0},
        {"type replaces the selection", "hello world", 0, 5, {T("bye")}, "bye world", 3, 0},
        {"enter splits the paragraph", "helloworld", 5, 0, {K(VK_RETURN)}, "hello|world", 6, 0},
        {"backspace", "abc", 3, 0, {K(VK_BACK)}, "ab", 2, 0},
        {"backspace at start does nothing", "abc", 0, 0, {K(VK_BACK)}, "abc", 0, 0},
        {"backspace joins paragraphs", "ab\r\ncd", 3, 0, {K(VK_BACK)}, "abcd", 2, 0},
        {"delete", "abc", 0, 0, {K(VK_DELETE)}, "bc", 0, 0},
        {"delete joins paragraphs", "ab\r\ncd", 2, 0, {K(VK_DELETE)}, "abcd", 2, 0},
        {"delete at end does nothing", "abc", 3, 0, {K(VK_DELETE)}, "abc", 3, 0},
        {"delete removes the selection", "abcdef", 1, 3, {K(VK_DELETE)}, "aef", 1, 0},
        {"backspace removes the selection", "ab\r\ncdef", 1, 4, {K(VK_BACK)}, "aef", 1, 0},
        {"ctrl+delete removes a word", "one two three", 4, 0, {K(VK_DELETE, ctrl)}, "one three", 4, 0},
        {"ctrl+backspace removes a word", "one two three", 7, 0, {K(VK_BACK, ctrl)}, "one  three", 4, 0},
        {"tab is not typed by default", "ab", 1, 0, {K(VK_TAB)}, "ab", 1, 0},
        {"utf-8 characters", "", 0, 0, {T("\xC3\xA9t\xC3\xA9")}, "\xC3\xA9t\xC3\xA9", 3, 0},
        {"typing over a multi-paragraph selection", "ab\r\ncd\r\nef", 1, 6, {T("X")}, "aXf", 2, 0},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row starts from a fresh form, so no undo step, typing format or modified flag
        // carries over from the row before.
        Build(c.Initial);
        Select(c.SelStart, c.SelLength);
        for (const TStroke& s : c.Strokes) {
            // A nonzero key is pressed with its modifiers; otherwise the row's text is typed.
            if (s.Key)
                PressKey(s.Key, s.Shift);
            else
                TypeText(s.Text);
        }
        EXPECT_EQ(Text(), c.Expected);
        EXPECT_EQ(Edit->GetSelStart(), c.CaretStart);
        EXPECT_EQ(Edit->GetSelLength(), c.CaretLength);
        // The modified flag is expected exactly when the expected text differs from the initial
        // text once its CR LF pairs are written as "|". Rows that change nothing, such as
        // backspace at the start or Tab without WantTabs, therefore expect the flag clear.
        bool changed = Text() != Edit->Document().Text("|") || c.Expected != [&] {
            std::string s = c.Initial;
            // Each CR LF found is replaced by "|", and the search starts again from the beginning
            // after every replacement.
            for (size_t i; (i = s.find("\r\n")) != std::string::npos;) s.replace(i, 2, "|");
            return s;
        }();
        EXPECT_EQ(Edit->GetModified(), changed);
        // Closing the form and pumping messages ends this row's control before the next Build
        // makes another.
        Form->Close();
        ProcessMessages();
    }
}

TEST_F(RichEditTest, TabsAndReturnsFollowWantTabsAndWantReturns) {
    Build("ab");
    // With WantTabs set, Tab inserts a tab character at the caret instead of moving the focus.
    Edit->SetWantTabs(true);
    Edit->SetSelStart(1);
    PressKey(VK_TAB);
    EXPECT_EQ(Text(), "a\tb");
    // With returns not wanted, Enter leaves the text alone and the dialog code drops the
    // want-all-keys bit. Turning returns back on restores that bit, and WantTabs keeps the tab bit
    // set.
    Edit->SetWantReturns(false);
    PressKey(VK_RETURN);
    EXPECT_EQ(Text(), "a\tb") << "Enter goes to the form when returns are not wanted";
    EXPECT_EQ(Edit->Perform(WM_GETDLGCODE) & DLGC_WANTALLKEYS, 0);
    Edit->SetWantReturns(true);
    EXPECT_NE(Edit->Perform(WM_GETDLGCODE) & DLGC_WANTALLKEYS, 0);
    EXPECT_NE(Edit->Perform(WM_GETDLGCODE) & DLGC_WANTTAB, 0);
}

// One row of the key selection table: the caret set before the keys, then the selection start,
// length and caret expected. CaretPos is the moving end, so it equals SelStart when a selection
// was extended backwards.
struct TSelectCase {
    const char* Name;
    int Caret;
    std::vector<TStroke> Strokes;
    int SelStart, SelLength, CaretPos;
};

TEST_F(RichEditTest, SelectionByKeysTable) {
    // Three paragraphs short enough not to wrap.
    const std::string text = "one two three\r\nfour five\r\nsix";
    // "one two three" has 13 characters, the break 1, "four five" 9, the next break 1 and "six" 3,
    // giving 27 positions; the last one lies after "six".
    const int total = 13 + 1 + 9 + 1 + 3;
    const TShiftState sh{ssShift}, ctrl{ssCtrl}, both{ssShift, ssCtrl};
    // Worked rows: the second paragraph starts at 14 and the third at 24, so Home from 18 lands on
    // 14 and Ctrl+Shift+End from 24 selects the 3 characters of "six". Ctrl+Shift+Home from 16
    // selects backwards, giving start 0, length 16 and the caret at 0. The column row starts at
    // 11, passes over the 9-character "four five" and the 3-character "six", and comes back up to
    // 11.
    const std::vector<TSelectCase> cases = {
        {"right", 0, {K(VK_RIGHT)}, 1, 0, 1},
        {"shift+right extends", 0, {K(VK_RIGHT, sh), K(VK_RIGHT, sh)}, 0, 2, 2},
        {"shift+left from the middle", 5, {K(VK_LEFT, sh)}, 4, 1, 4},
        {"left collapses a selection to its start",
         2,
         {K(VK_RIGHT, sh), K(VK_RIGHT, sh), K(VK_LEFT)},
         2,
         0,
         2},
        {"ctrl+right goes to the next word", 0, {K(VK_RIGHT, ctrl)}, 4, 0, 4},
        {"ctrl+shift+right selects words", 0, {K(VK_RIGHT, both), K(VK_RIGHT, both)}, 0, 8, 8},
        {"ctrl+left goes to the word start", 6, {K(VK_LEFT, ctrl)}, 4, 0, 4},
        {"end goes to the line end", 2, {K(VK_END)}, 13, 0, 13},
        {"shift+end selects to the line end", 4, {K(VK_END, sh)}, 4, 9, 13},
        {"home goes to the line start", 18, {K(VK_HOME)}, 14, 0, 14},
        {"ctrl+home", 18, {K(VK_HOME, ctrl)}, 0, 0, 0},
        {"ctrl+end", 3, {K(VK_END, ctrl)}, total, 0, total},
        {"ctrl+shift+end selects to the end", 24, {K(VK_END, both)}, 24, 3, total},
        {"ctrl+shift+home selects to the start", 16, {K(VK_HOME, both)}, 0, 16, 0},
        {"down goes to the next line", 0, {K(VK_DOWN)}, 14, 0, 14},
        {"down and up come back to the column", 2, {K(VK_DOWN), K(VK_UP)}, 2, 0, 2},
        {"down twice keeps the column over a short line",
         11,
         {K(VK_DOWN), K(VK_DOWN), K(VK_UP), K(VK_UP)},
         11,
         0,
         11},
        {"shift+down extends by a line", 0, {K(VK_DOWN, sh)}, 0, 14, 14},
        {"up from the first line goes to the start", 5, {K(VK_UP)}, 0, 0, 0},
        {"down from the last line goes to the end", 25, {K(VK_DOWN)}, total, 0, total},
        {"right crosses the paragraph break", 13, {K(VK_RIGHT)}, 14, 0, 14},
        {"ctrl+a selects everything", 5, {K('A', ctrl)}, 0, total, total},
    };
    for (const TSelectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Build(text);
        // SetSelStart alone leaves a bare caret at the row's position before the keys are sent.
        Edit->SetSelStart(c.Caret);
        for (const TStroke& s : c.Strokes) PressKey(s.Key, s.Shift);
        EXPECT_EQ(Edit->GetSelStart(), c.SelStart);
        EXPECT_EQ(Edit->GetSelLength(), c.SelLength);
        EXPECT_EQ(Edit->CaretPos(), c.CaretPos);
        EXPECT_EQ(Text(), "one two three|four five|six") << "moving never edits";
        // Moving the caret or the selection must not set the modified flag.
        EXPECT_FALSE(Edit->GetModified());
        Form->Close();
        ProcessMessages();
    }
}

TEST_F(RichEditTest, SelectionByMouse) {
    Build("alpha beta gamma\r\nsecond line");
    // Aims 1 pixel right of and 3 pixels below the top-left of a character. The mouse therefore
    // lands inside that character's cell rather than on the boundary with the one before it.
    auto at = [&](int pos) {
        TPoint p = Edit->PosFromChar(pos);
        return TPoint{p.X + 1, p.Y + 3};
    };
    // A click puts the caret before the character under the mouse.
    TPoint p = at(6);
    ClickControl(Edit, p.X, p.Y);
    EXPECT_EQ(Edit->GetSelStart(), 6);
    EXPECT_EQ(Edit->GetSelLength(), 0);
    // Dragging selects from the press to the mouse, across paragraphs.
    TPoint a = at(2), b = at(20);
    MouseDown(Edit, a.X, a.Y);
    MouseMoveTo(Edit, b.X, b.Y);
    MouseUp(Edit, b.X, b.Y);
    // Moves the harness clock on by 1000 after the release, so the shift-click that follows comes
    // that much later.
    AdvanceClock(1000);
    EXPECT_EQ(Edit->GetSelStart(), 2);
    EXPECT_EQ(Edit->GetSelLength(), 18);
    EXPECT_EQ(Edit->GetSelText(), "pha beta gamma\r\nsec");
    // Shift+click extends from the anchor.
    TPoint c = at(8);
    // Shift is held around the click, so the click extends from the anchor at 2 to 8 instead of
    // placing the caret.
    Input::KeyDown(VK_SHIFT);
    ClickControl(Edit, c.X, c.Y);
    Input::KeyUp(VK_SHIFT);
    ProcessMessages();
    EXPECT_EQ(Edit->GetSelStart(), 2);
    EXPECT_EQ(Edit->GetSelLength(), 6);
    // A double click selects the word with its trailing space.
    TPoint w = at(7);
    DoubleClickControl(Edit, w.X, w.Y);
    EXPECT_EQ(Edit->GetSelText(), "beta ");
    // Below the last line the caret goes to that line, right of it to its end.
    ClickControl(Edit, 5, Edit->GetClientHeight() - 5);
    EXPECT_EQ(Edit->GetSelStart(), 17);
    // A point near the right edge on the last line's level lies past the end of "second line", so
    // the caret goes to the document's length.
    ClickControl(Edit, Edit->GetClientWidth() - 8, Edit->GetClientHeight() - 5);
    EXPECT_EQ(Edit->GetSelStart(), static_cast<int>(Edit->Document().Length()));
}

// Dragging the selection moves it (Ctrl: copies it) to where the mouse is let go.
TEST_F(RichEditTest, DraggingTheSelectionMovesOrCopiesIt) {
    // One drag row. With "two" (4..7) removed, "one  three" is 10 characters long, so a drop at 13
    // (the end of the first line) lands at 10. A drop at 18, inside "second", lands at 15 with
    // "seco" before it. A Ctrl copy removes nothing, so the copy sits at 13. A drop at 6 is inside
    // the selection and changes nothing. A press with no move leaves a caret at 5.
    struct TCase {
        const char* Name;
        int DropAt; // character boundary the mouse is let go at; -1: not moved at all
        bool Ctrl;
        bool ReadOnly;
        std::string Expected;
        int SelStart, SelLength;
        bool BoldMoved; // the bold "two" is bold where it lands
    };
    // "two" (4..7) is selected and bold.
    const TCase cases[] = {
        {"moved forward to the end", 13, false, false, "one  threetwo|second", 10, 3, true},
        {"moved back to the start", 0, false, false, "twoone  three|second", 0, 3, true},
        {"moved into the next paragraph", 18, false, false, "one  three|secotwond", 15, 3, true},
        {"copied with Ctrl", 13, true, false, "one two threetwo|second", 13, 3, true},
        {"dropped on itself", 6, false, false, "one two three|second", 4, 3, false},
        {"a click without moving places the caret", -1, false, false, "one two three|second", 5, 0, false},
        {"read-only text stays", 13, false, true, "one two three|second", 4, 3, false},
    };
    auto at = [&](int pos) {
        TPoint p = Edit->PosFromChar(pos);
        return TPoint{p.X, p.Y + 3};
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Build("one two three\r\nsecond");
        Select(4, 3);
        // "two" is made bold before undo is cleared. Undo then holds only the drag, and CanUndo
        // turns false after one step.
        Edit->GetSelAttributes()->SetStyle(TFontStyles{fsBold});
        Edit->ClearUndo();
        Edit->SetReadOnly(c.ReadOnly);
        // Press in the middle of "two".
        TPoint from = Edit->PosFromChar(5);
        from = {from.X + 1, from.Y + 3};
        MouseDown(Edit, from.X, from.Y);
        if (c.DropAt >= 0) {
            TPoint to = at(c.DropAt);
            // Position 13 is the end of the first line; 10 pixels further right keeps the release
            // beyond that line's last character.
            if (c.DropAt == 13) to.X += 10; // past the end of the line
            // Holding Ctrl during the move and the release turns the move into a copy.
            if (c.Ctrl) Input::KeyDown(VK_CONTROL);
            // The mouse first goes one pixel below the drop point and then onto it, so the release
            // follows a move onto the drop point itself.
            MouseMoveTo(Edit, to.X, to.Y + 1);
            MouseMoveTo(Edit, to.X, to.Y);
            MouseUp(Edit, to.X, to.Y);
            if (c.Ctrl) Input::KeyUp(VK_CONTROL);
        } else {
            MouseUp(Edit, from.X, from.Y);
        }
        ProcessMessages();
        EXPECT_EQ(Text(), c.Expected);
        EXPECT_EQ(Edit->GetSelStart(), c.SelStart);
        EXPECT_EQ(Edit->GetSelLength(), c.SelLength);
        if (c.BoldMoved) {
            EXPECT_EQ(Edit->GetSelText(), "two");
            EXPECT_TRUE(Edit->Document().CharFormatAt(c.SelStart + 1).Bold) << "the text keeps its format";
            // One step: undo puts everything back.
            ASSERT_TRUE(Edit->CanUndo());
            Edit->Undo();
            EXPECT_EQ(Text(), "one two three|second");
            EXPECT_FALSE(Edit->CanUndo());
        }
        Edit->SetReadOnly(false);
    }
}

TEST_F(RichEditTest, FormattingTheSelection) {
    Build("plain bold plain");
    // Positions 6 to 9 are "bold", so bolding them splits the single run into "plain ", "bold" and
    // " plain".
    Select(6, 4);
    Edit->GetSelAttributes()->SetStyle(TFontStyles{fsBold});
    const TRichParagraph& p = Edit->Document().Paragraph(0);
    ASSERT_EQ(p.Runs.size(), 3u);
    EXPECT_EQ(p.Runs[1].Text, "bold");
    EXPECT_TRUE(p.Runs[1].Format.Bold);
    EXPECT_FALSE(p.Runs[0].Format.Bold);
    EXPECT_FALSE(p.Runs[2].Format.Bold);
    EXPECT_TRUE(Edit->GetModified());
    // One attribute set on a mixed selection changes that attribute alone in every run.
    Select(0, 16);
    EXPECT_FALSE(Edit->GetSelAttributes()->GetStyle().Contains(fsBold))
        << "a mixed selection reads its first character";
    // Size and colour set on the mixed selection reach every run. The split into three runs and
    // the bold of the middle run stay as they were.
    Edit->GetSelAttributes()->SetSize(20);
    Edit->GetSelAttributes()->SetColor(clRed);
    const TRichParagraph& q = Edit->Document().Paragraph(0);
    ASSERT_EQ(q.Runs.size(), 3u);
    for (const TRichRun& r : q.Runs) {
        EXPECT_EQ(r.Format.Size, 20);
        EXPECT_EQ(r.Format.Color, clRed);
    }
    EXPECT_TRUE(q.Runs[1].Format.Bold);
    // Assign from a font sets the whole format; AssignTo gives it back.
    auto font = std::make_unique<TFont>();
    font->SetName("Courier New");
    font->SetSize(14);
    font->SetStyle(TFontStyles{fsItalic, fsUnderline});
    font->SetColor(clBlue);
    Select(0, 5);
    // Assign copies the font's name, size, style and colour onto the first five characters. The
    // run boundary after "plain" is kept, so the first run still reads "plain".
    Edit->GetSelAttributes()->Assign(font.get());
    auto back = std::make_unique<TFont>();
    back->Assign(Edit->GetSelAttributes());
    EXPECT_EQ(back->GetName(), "Courier New");
    EXPECT_EQ(back->GetSize(), 14);
    EXPECT_EQ(back->GetColor(), clBlue);
    EXPECT_EQ(back->GetStyle(), (TFontStyles{fsItalic, fsUnderline}));
    EXPECT_EQ(Edit->Document().Paragraph(0).Runs.front().Text, "plain");
    // Sizes below one point are ignored, larger than the largest are clamped.
    Edit->GetSelAttributes()->SetSize(0);
    // The 14 read back is the size Assign gave these five characters, which the zero left in
    // place.
    EXPECT_EQ(Edit->GetSelAttributes()->GetSize(), 14);
    Edit->GetSelAttributes()->SetSize(99999);
    EXPECT_EQ(Edit->GetSelAttributes()->GetSize(), RichMaxFontSize);
}

TEST_F(RichEditTest, TypingFormat) {
    Build("ab");
    Edit->SetSelStart(1);
    // With the caret at 1 and nothing selected, the style goes into the typing format only; the
    // document stays the same until text is typed.
    Edit->GetSelAttributes()->SetStyle(TFontStyles{fsItalic});
    EXPECT_TRUE(Edit->GetSelAttributes()->GetStyle().Contains(fsItalic))
        << "an empty selection reads the typing format";
    EXPECT_EQ(Text(), "ab") << "the typing format changes no text";
    // "XY" goes in at 1 with the italic typing format, which splits "ab" into "a", "XY" and "b".
    TypeText("XY");
    const TRichParagraph& p = Edit->Document().Paragraph(0);
    ASSERT_EQ(p.Runs.size(), 3u);
    EXPECT_EQ(p.Runs[1].Text, "XY");
    EXPECT_TRUE(p.Runs[1].Format.Italic);
    EXPECT_FALSE(p.Runs[0].Format.Italic);
    EXPECT_FALSE(p.Runs[2].Format.Italic);
    // Moving the caret drops a typing format that was not used.
    Edit->GetSelAttributes()->SetStyle(TFontStyles{fsBold});
    PressKey(VK_LEFT);
    PressKey(VK_RIGHT);
    TypeText("z");
    EXPECT_FALSE(Edit->Document().CharFormatAt(4).Bold);
    EXPECT_TRUE(Edit->Document().CharFormatAt(4).Italic) << "typing continues the format before the caret";
}

TEST_F(RichEditTest, ParagraphAttributes) {
    Build("one\r\ntwo\r\nthree");
    // Positions 1 to 5 run from inside "one", across the break, into "two". The first two
    // paragraphs take every change, and the third keeps the default format.
    Select(1, 5); // touches the first two paragraphs
    TParaAttributes* pa = Edit->GetParagraph();
    pa->SetAlignment(taCenter);
    pa->SetNumbering(nsBullet);
    pa->SetFirstIndent(18);
    pa->SetLeftIndent(18);
    pa->SetRightIndent(9);
    for (int i = 0; i < 2; ++i) {
        const TRichParaFormat& f = Edit->Document().Paragraph(i).Format;
        EXPECT_EQ(f.Alignment, taCenter);
        EXPECT_EQ(f.Numbering, nsBullet);
        EXPECT_EQ(f.FirstIndent, 18);
        EXPECT_EQ(f.LeftIndent, 18);
        EXPECT_EQ(f.RightIndent, 9);
    }
    EXPECT_EQ(Edit->Document().Paragraph(2).Format, TRichParaFormat{});
    // The indents in RTF: \li = (first + left) * 20, \fi = -left * 20.
    std::string rtf = Edit->GetRtf();
    EXPECT_NE(rtf.find("\\fi-360"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\li720"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\ri180"), std::string::npos) << rtf;
    // The first line of the first paragraph starts after the bullet; its second line at first + left.
    int dpi = 96;
    TRect caret0 = Edit->Layout().CaretRect(0);
    EXPECT_GE(caret0.Left, 18 * dpi / 72 + 1) << "text starts after the bullet";
    // Undo puts the paragraph formats back in one step.
    ASSERT_TRUE(Edit->CanUndo());
    Edit->Undo();
    EXPECT_EQ(Edit->Document().Paragraph(0).Format.RightIndent, 0);
    EXPECT_EQ(Edit->Document().Paragraph(0).Format.FirstIndent, 18) << "undo takes back the last change only";
}

TEST_F(RichEditTest, UndoTable) {
    // One undo row: the text loaded, the edit applied through the fixture, and the text expected
    // after the edit.
    struct TUndoCase {
        const char* Name;
        std::string Initial;
        std::function<void(RichEditTest&)> Edit;
        std::string Edited;
    };
    // The "enter inside typing" row expects the typed "x", the Enter and the typed "y" to undo as
    // one step. The "formatting" row changes no text, so only the whole-document comparison shows
    // its undo.
    const std::vector<TUndoCase> cases = {
        {"typing is one step", "ab",
         [](RichEditTest& t) {
             t.Edit->SetSelStart(1);
             t.TypeText("xyz");
         },
         "axyzb"},
        {"enter inside typing", "ab",
         [](RichEditTest& t) {
             t.Edit->SetSelStart(1);
             t.TypeText("x");
             t.PressKey(VK_RETURN);
             t.TypeText("y");
         },
         "ax|yb"},
        {"delete", "abc",
         [](RichEditTest& t) {
             t.Edit->SetSelStart(0);
             t.PressKey(VK_DELETE);
         },
         "bc"},
        {"joining paragraphs", "ab\r\ncd",
         [](RichEditTest& t) {
             t.Edit->SetSelStart(2);
             t.PressKey(VK_DELETE);
         },
         "abcd"},
        {"replacing a selection", "ab\r\ncd\r\nef",
         [](RichEditTest& t) {
             t.Select(1, 6);
             t.TypeText("Q");
         },
         "aQf"},
        {"formatting", "abc",
         [](RichEditTest& t) {
             t.Select(0, 2);
             t.Edit->GetSelAttributes()->SetStyle(TFontStyles{fsBold});
         },
         "abc"},
        {"cut", "abc",
         [](RichEditTest& t) {
             t.Select(1, 1);
             t.Edit->CutToClipboard();
         },
         "ac"},
        {"paste", "abc",
         [](RichEditTest& t) {
             // The clipboard holds two paragraphs, so pasting at the end of "abc" gives "abc1" and
             // then "2".
             SetClipboardText("1\r\n2");
             t.Edit->SetSelStart(3);
             t.Edit->PasteFromClipboard();
         },
         "abc1|2"},
    };
    for (const TUndoCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Build(c.Initial);
        // Whole documents are copied before and after the edit. Undo and redo are then compared
        // with formats included, not only with the text.
        TRichDocument before = Edit->Document();
        EXPECT_FALSE(Edit->CanUndo());
        c.Edit(*this);
        TRichDocument after = Edit->Document();
        EXPECT_EQ(Text(), c.Edited);
        ASSERT_TRUE(Edit->CanUndo());
        Edit->Undo();
        EXPECT_EQ(Edit->Document(), before) << "undo gives back the document";
        EXPECT_FALSE(Edit->CanUndo()) << "the edit was one step";
        // Redo does it again, and undo takes it back again.
        ASSERT_TRUE(Edit->CanRedo());
        Edit->Redo();
        EXPECT_EQ(Edit->Document(), after);
        EXPECT_FALSE(Edit->CanRedo());
        Edit->Undo();
        EXPECT_EQ(Edit->Document(), before);
        Form->Close();
        ProcessMessages();
    }
    // Ctrl+Z is undo too.
    Build("x");
    Edit->SetSelStart(1);
    TypeText("yz");
    // Ctrl+Z takes back "yz", which was typed as one step.
    PressKey('Z', TShiftState{ssCtrl});
    EXPECT_EQ(Text(), "x");
}

// Several steps back and forth; a new edit forgets what could be redone.
TEST_F(RichEditTest, UndoAndRedoSteps) {
    Build("abc");
    // Types at a position, then moves the caret to 0, which ends the typing step; each call
    // therefore adds exactly one undo step.
    auto step = [&](int at, const std::string& text) {
        Edit->SetSelStart(at);
        TypeText(text);
        Edit->SetSelStart(0); // moving away ends the typing step
    };
    step(3, "1"); // abc1
    step(0, "2"); // 2abc1
    // In "2abc1" the selection 1,3 is "abc", so Delete leaves "21" as the third step.
    Select(1, 3);
    PressKey(VK_DELETE); // 21
    EXPECT_EQ(Text(), "21");
    struct TAction {
        const char* Name;
        int Key;
        TShiftState Shift;
        std::string Expected;
        bool CanUndo, CanRedo;
    };
    // Each row acts on the result of the row before. Ctrl+Y and Ctrl+Shift+Z both redo, and either
    // key pressed with nothing left changes neither the text nor the flags.
    const TAction actions[] = {
        {"Ctrl+Z", 'Z', {ssCtrl}, "2abc1", true, true},
        {"Ctrl+Z again", 'Z', {ssCtrl}, "abc1", true, true},
        {"Ctrl+Z to the start", 'Z', {ssCtrl}, "abc", false, true},
        {"Ctrl+Z with nothing left", 'Z', {ssCtrl}, "abc", false, true},
        {"Ctrl+Y", 'Y', {ssCtrl}, "abc1", true, true},
        {"Ctrl+Shift+Z", 'Z', {ssCtrl, ssShift}, "2abc1", true, true},
        {"Ctrl+Y to the end", 'Y', {ssCtrl}, "21", true, false},
        {"Ctrl+Y with nothing left", 'Y', {ssCtrl}, "21", true, false},
        {"Ctrl+Z once more", 'Z', {ssCtrl}, "2abc1", true, true},
    };
    for (const TAction& a : actions) {
        SCOPED_TRACE(a.Name);
        PressKey(a.Key, a.Shift);
        EXPECT_EQ(Text(), a.Expected);
        EXPECT_EQ(Edit->CanUndo(), a.CanUndo);
        EXPECT_EQ(Edit->CanRedo(), a.CanRedo);
    }
    // A new edit forgets the redo steps.
    step(0, "N");
    EXPECT_EQ(Text(), "N2abc1");
    EXPECT_FALSE(Edit->CanRedo());
    Edit->Undo();
    EXPECT_EQ(Text(), "2abc1");
    // Read-only refuses both ways.
    Edit->SetReadOnly(true);
    EXPECT_FALSE(Edit->CanUndo());
    EXPECT_FALSE(Edit->CanRedo());
    Edit->Redo();
    Edit->Undo();
    EXPECT_EQ(Text(), "2abc1");
    Edit->SetReadOnly(false);
    // The limit forgets the oldest steps.
    Build("");
    // With a limit of 2, typing "a", "b" and "c" as three steps keeps only the last two, so two
    // undos stop at "a" with nothing left.
    Edit->SetUndoLimit(2);
    for (const char* t : {"a", "b", "c"}) step(Edit->Document().Length(), t);
    Edit->Undo();
    Edit->Undo();
    EXPECT_EQ(Text(), "a");
    EXPECT_FALSE(Edit->CanUndo());
    // A limit of 0 is raised to 1, the value read back.
    Edit->SetUndoLimit(0);
    EXPECT_EQ(Edit->GetUndoLimit(), 1);
    // Loading a text forgets every step.
    Edit->SetText("new");
    EXPECT_FALSE(Edit->CanUndo());
    EXPECT_FALSE(Edit->CanRedo());
}

TEST_F(RichEditTest, ClipboardThroughMessages) {
    Build("first line\r\nsecond");
    // Positions 6 to 9 are "line" in "first line".
    Select(6, 4);
    Edit->Perform(WM_COPY);
    EXPECT_EQ(GetClipboardText(), "line");
    EXPECT_EQ(Text(), "first line|second");
    Select(0, 6);
    Edit->Perform(WM_CUT);
    EXPECT_EQ(GetClipboardText(), "first ");
    EXPECT_EQ(Text(), "line|second");
    // The document's length is the position after its last character, so the paste appends there.
    Edit->SetSelStart(Edit->Document().Length());
    EXPECT_TRUE(Edit->CanPaste());
    Edit->Perform(WM_PASTE);
    EXPECT_EQ(Text(), "line|secondfirst ");
    Select(0, 5);
    // In "line|secondfirst " the first five positions are "line" and the break, so clearing them
    // joins the rest into one paragraph.
    Edit->Perform(WM_CLEAR);
    EXPECT_EQ(Text(), "secondfirst ");
    // Keyboard shortcuts go through the same messages: a handler of WM_PASTE sees them.
    int pastes = 0;
    // The old window procedure is kept and called from the new one, so the messages still reach
    // the control; it is put back afterwards.
    TWindowProc old = Edit->GetWindowProc();
    Edit->SetWindowProc([&](TMessage& m) {
        if (m.Msg == WM_PASTE || m.Msg == WM_CUT) ++pastes;
        old(m);
    });
    Edit->SetSelStart(0);
    // Ctrl+V and Shift+Insert both arrive as WM_PASTE and Ctrl+X as WM_CUT, which makes the three
    // counted.
    PressKey('V', TShiftState{ssCtrl});
    PressKey(VK_INSERT, TShiftState{ssShift});
    Select(0, 1);
    PressKey('X', TShiftState{ssCtrl});
    EXPECT_EQ(pastes, 3);
    Edit->SetWindowProc(old);
    // Pasted text takes the format of the selection it replaces.
    Build("abc");
    // "b" is made bold, then "ZZ" is pasted over that same bold "b".
    Select(1, 1);
    Edit->GetSelAttributes()->SetStyle(TFontStyles{fsBold});
    SetClipboardText("ZZ");
    Select(1, 1);
    Edit->PasteFromClipboard();
    EXPECT_EQ(Text(), "aZZc");
    EXPECT_TRUE(Edit->Document().CharFormatAt(2).Bold);
}

TEST_F(RichEditTest, RtfClipboardKeepsFormats) {
    Build("one\r\ntwo three");
    Select(0, 3);
    Edit->GetSelAttributes()->SetStyle(TFontStyles{fsBold});
    Edit->GetParagraph()->SetAlignment(taRightJustify);
    // Positions 2 to 6 are "e", the break and "two".
    Select(2, 5); // "e|two"
    Clipboard()->Clear();
    Edit->CopyToClipboard();
    // The copy puts both rich text and plain text on the clipboard; in the plain text the break
    // becomes CR LF.
    EXPECT_TRUE(Clipboard()->HasFormat(CF_RTF));
    EXPECT_EQ(Clipboard()->GetAsText(), "e\r\ntwo");
    const std::string rtf = Clipboard()->GetRichText();
    EXPECT_TRUE(IsRtf(rtf));
    EXPECT_EQ(ReadRtf(rtf).Text("|"), "e|two");
    Edit->SetSelStart(Edit->Document().Length());
    Edit->PasteFromClipboard();
    EXPECT_EQ(Text(), "one|two threee|two");
    const TRichDocument& d = Edit->Document();
    // Worked positions: "one" is 0 to 2, its break 3 and "two three" 4 to 12. The pasted "e" is
    // therefore at 13 and is read by CharFormatAt(14). The pasted break is at 14 and the pasted
    // "two" starts at 15, which CharFormatAt(16) reads.
    EXPECT_TRUE(d.CharFormatAt(14).Bold) << "the pasted e keeps its bold";
    EXPECT_EQ(d.Paragraph(1).Format.Alignment, taRightJustify)
        << "the pasted break carries its paragraph format";
    EXPECT_FALSE(d.CharFormatAt(16).Bold);
    // Cut puts both formats too, and takes the text away.
    Select(0, 3);
    Edit->CutToClipboard();
    EXPECT_EQ(Clipboard()->GetAsText(), "one");
    EXPECT_TRUE(ReadRtf(Clipboard()->GetRichText()).CharFormatAt(0).Bold);
    EXPECT_EQ(Text(), "|two threee|two");
    // A plain-text control copies plain text only and pastes the plain text of rich text.
    Edit->SetPlainText(true);
    Select(1, 3);
    Edit->CopyToClipboard();
    EXPECT_FALSE(Clipboard()->HasFormat(CF_RTF));
    EXPECT_EQ(Clipboard()->GetAsText(), "two");
    // The clipboard gets both a rich text and the plain text "plain". The plain-text control
    // pastes "plain" at 0 instead of the bold "RICH".
    Clipboard()->SetRichText("{\\rtf1 {\\b RICH}}", "plain");
    Select(0, 0);
    Edit->PasteFromClipboard();
    EXPECT_EQ(Text(), "plain|two threee|two");
}

// What the clipboard holds: rich text (or not), plain text (or not).
struct TPasteCase {
    const char* Name;
    const char* Rtf;  // null: no rich text on the clipboard
    const char* Text; // null: no plain text
    std::string Expected;
    // Whether the character before the X's end position is bold; it is checked only in rows whose
    // expected text holds an X.
    bool BoldX = false; // the pasted X is bold
    // The paste throws EReadError and leaves text, selection and modified flag as they were.
    bool Raises = false;
};

TEST_F(RichEditTest, PasteTakesWhatTheClipboardHoldsAndRefusesBrokenRichText) {
    // The text opens RtfMaxGroupDepth + 5 groups and never closes them, so the reader goes past
    // its depth limit before it reaches the X.
    const std::string tooDeep = "{\\rtf1 " + std::string(RtfMaxGroupDepth + 5, '{') + "X";
    // Rows without Raises fall back to the plain text when the rich text can't be used; "aplainc"
    // is "plain" put in place of the selected "b". A truncated rich text loads as far as it goes,
    // so its bold X still arrives. Empty rich text with no plain text raises nothing, and the
    // selected "b" stays.
    const TPasteCase cases[] = {
        {"rich text and plain text", "{\\rtf1 {\\b X}}", "plain", "aXc", true},
        {"rich text alone", "{\\rtf1 {\\b X}}", nullptr, "aXc", true},
        {"truncated rich text loads what it can", "{\\rtf1 {\\b X", "plain", "aXc", true},
        {"plain text alone", nullptr, "X", "aXc"},
        {"rich text too deep gives way to the plain text", tooDeep.c_str(), "plain", "aplainc"},
        {"rich text too deep and nothing else", tooDeep.c_str(), nullptr, "abc", false, true},
        {"rich text that is not RTF gives way to the plain text", "hello", "plain", "aplainc"},
        {"rich text that is not RTF and nothing else", "hello", nullptr, "abc", false, true},
        {"empty rich text gives way to the plain text", "{\\rtf1 }", "plain", "aplainc"},
        {"empty rich text and nothing else pastes nothing", "{\\rtf1 }", nullptr, "abc"},
    };
    for (const TPasteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Build("abc");
        Select(1, 1);
        Clipboard()->Clear();
        // Both formats go on between one Open and Close; the length given to SetBuffer includes
        // the terminating zero.
        Clipboard()->Open();
        if (c.Rtf) Clipboard()->SetBuffer(CF_RTF, c.Rtf, std::strlen(c.Rtf) + 1);
        if (c.Text) Clipboard()->SetAsText(c.Text);
        Clipboard()->Close();
        // CanPaste reports true for every row, including those whose rich text cannot be read.
        EXPECT_TRUE(Edit->CanPaste());
        if (c.Raises)
            EXPECT_THROW(Edit->PasteFromClipboard(), EReadError);
        else
            EXPECT_NO_THROW(Edit->PasteFromClipboard());
        EXPECT_EQ(Text(), c.Expected);
        if (c.Raises) {
            EXPECT_EQ(Edit->GetSelStart(), 1) << "a refused paste keeps the selection";
            EXPECT_EQ(Edit->GetSelLength(), 1);
            EXPECT_FALSE(Edit->GetModified());
        }
        // The expected strings here hold no break, so the X's index in them is its position in the
        // document.
        const size_t x = c.Expected.find('X');
        if (x != std::string::npos) {
            // The format at a position is that of the character before it.
            EXPECT_EQ(Edit->Document().CharFormatAt(static_cast<int>(x) + 1).Bold, c.BoldX);
        }
        // The clipboard is left as it was, closed.
        EXPECT_EQ(Clipboard()->OpenCount(), 0);
        EXPECT_EQ(Clipboard()->HasFormat(CF_RTF), c.Rtf != nullptr);
    }
    // Ctrl+V with broken rich text: the program shows the reader's error and the text stays.
    Build("abc");
    // Only the broken rich text is on the clipboard. Ctrl+V goes through the key path, where the
    // application shows the reader's error and PressKey returns normally.
    Clipboard()->SetBuffer(CF_RTF, tooDeep.c_str(), tooDeep.size() + 1);
    PressKey('V', TShiftState{ssCtrl});
    ProcessMessages();
    EXPECT_EQ(Text(), "abc");
    EXPECT_NE(Application->LastShownError().find("nested too deeply"), std::string::npos)
        << Application->LastShownError();
    Clipboard()->Clear();
    EXPECT_FALSE(Edit->CanPaste()) << "nothing to paste";
}

TEST_F(RichEditTest, ReadOnlyRefusesEveryUserEdit) {
    const TShiftState ctrl{ssCtrl}, sh{ssShift};
    struct TRefuse {
        const char* Name;
        std::function<void(RichEditTest&)> Do;
    };
    // Every row runs on the same setup: read-only, "clip" on the clipboard, and "c d" (positions 2
    // to 4 of "abc defg") selected. The refused action must leave the text, the flag, the
    // clipboard and the change count as they were.
    const std::vector<TRefuse> cases = {
        {"typing", [](RichEditTest& t) { t.TypeText("x"); }},
        {"backspace", [](RichEditTest& t) { t.PressKey(VK_BACK); }},
        {"delete", [](RichEditTest& t) { t.PressKey(VK_DELETE); }},
        {"enter", [](RichEditTest& t) { t.PressKey(VK_RETURN); }},
        {"WM_CUT", [](RichEditTest& t) { t.Edit->Perform(WM_CUT); }},
        {"WM_PASTE", [](RichEditTest& t) { t.Edit->Perform(WM_PASTE); }},
        {"WM_CLEAR", [](RichEditTest& t) { t.Edit->Perform(WM_CLEAR); }},
        {"EM_UNDO", [](RichEditTest& t) { t.Edit->Perform(EM_UNDO); }},
        {"ctrl+x", [ctrl](RichEditTest& t) { t.PressKey('X', ctrl); }},
        {"ctrl+v", [ctrl](RichEditTest& t) { t.PressKey('V', ctrl); }},
        {"ctrl+z", [ctrl](RichEditTest& t) { t.PressKey('Z', ctrl); }},
        {"shift+delete", [sh](RichEditTest& t) { t.PressKey(VK_DELETE, sh); }},
        {"shift+insert", [sh](RichEditTest& t) { t.PressKey(VK_INSERT, sh); }},
        {"ctrl+backspace", [ctrl](RichEditTest& t) { t.PressKey(VK_BACK, ctrl); }},
    };
    for (const TRefuse& c : cases) {
        SCOPED_TRACE(c.Name);
        Build("abc def");
        // An undo step exists, so a refused undo would show.
        Edit->SetSelStart(7);
        TypeText("g");
        Edit->SetModified(false);
        Edit->SetReadOnly(true);
        SetClipboardText("clip");
        Select(2, 3);
        int changes = 0;
        // The handler is installed after the setup, so only the action under test can raise the
        // count.
        Edit->SetOnChange([&](TObject*) { ++changes; });
        c.Do(*this);
        EXPECT_EQ(Text(), "abc defg");
        EXPECT_FALSE(Edit->GetModified());
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(GetClipboardText(), "clip") << "a refused cut copies nothing";
        // CanUndo and CanPaste report false while read-only, even though an undo step and
        // clipboard text exist.
        EXPECT_FALSE(Edit->CanUndo());
        EXPECT_FALSE(Edit->CanPaste());
        Form->Close();
        ProcessMessages();
    }
    // Loading in code still works, and copying does.
    Build("abc");
    Edit->SetReadOnly(true);
    // Setting the lines' text is a load in code, which read-only does not refuse.
    Edit->GetLines()->SetText("loaded");
    EXPECT_EQ(Text(), "loaded");
    Select(0, 3);
    Edit->Perform(WM_COPY);
    EXPECT_EQ(GetClipboardText(), "loa");
}

TEST_F(RichEditTest, MaxLength) {
    Build("abc");
    // With room for 5 characters, "abc" leaves room for only "de" of "defg".
    Edit->SetMaxLength(5);
    Edit->SetSelStart(3);
    TypeText("defg");
    EXPECT_EQ(Text(), "abcde");
    SetClipboardText("XYZ");
    Select(0, 1);
    // Replacing the one selected character frees one place, so only the "X" of "XYZ" fits.
    Edit->PasteFromClipboard();
    EXPECT_EQ(Text(), "Xbcde") << "pasted text is cut to the room left";
}

TEST_F(RichEditTest, ModifiedSurvivesProgrammaticLoads) {
    Build();
    struct TLoad {
        const char* Name;
        std::function<void(TRichEdit*)> Load;
    };
    // Each load runs twice, first with the flag set and then with it clear. The flag must come out
    // as it went in both times, and no load leaves an undo step.
    const std::vector<TLoad> loads = {
        {"LoadFromStream rtf",
         [](TRichEdit* e) {
             TStringStream s("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 hello\\par}");
             e->GetLines()->LoadFromStream(s);
         }},
        {"Lines.Text", [](TRichEdit* e) { e->GetLines()->SetText("a\r\nb"); }},
        {"Clear", [](TRichEdit* e) { e->Clear(); }},
        {"Lines.Add", [](TRichEdit* e) { e->GetLines()->Add("more"); }},
        {"Text", [](TRichEdit* e) { e->SetText("t"); }},
    };
    for (const TLoad& l : loads) {
        SCOPED_TRACE(l.Name);
        int changes = 0;
        // The handler is replaced before each load, which resets the count; the count is checked
        // after the first of the two loads only.
        Edit->SetOnChange([&](TObject*) { ++changes; });
        Edit->SetModified(true);
        l.Load(Edit);
        EXPECT_TRUE(Edit->GetModified()) << "a load keeps the flag";
        EXPECT_EQ(changes, 1) << "OnChange after every change, programmatic ones included";
        Edit->SetModified(false);
        l.Load(Edit);
        EXPECT_FALSE(Edit->GetModified()) << "a load does not set the flag either";
        EXPECT_FALSE(Edit->CanUndo()) << "a load clears undo";
    }
    // The last load ran with the flag clear, so EM_GETMODIFY reads 0; EM_SETMODIFY with a wParam
    // of 1 sets it.
    EXPECT_EQ(Edit->Perform(EM_GETMODIFY), 0);
    Edit->Perform(EM_SETMODIFY, 1);
    EXPECT_TRUE(Edit->GetModified());
}

TEST_F(RichEditTest, SelectionChangeEvent) {
    Build("abc def");
    int moves = 0;
    Edit->SetOnSelectionChange([&](TObject*) { ++moves; });
    PressKey(VK_RIGHT);
    EXPECT_EQ(moves, 1);
    PressKey(VK_RIGHT, TShiftState{ssShift});
    EXPECT_EQ(moves, 2);
    // After Shift+Right one character is selected. These two calls leave a caret at its start,
    // which raises one event between them although the start does not move.
    Edit->SetSelStart(Edit->GetSelStart()); // no move
    Edit->SetSelLength(0);
    EXPECT_EQ(moves, 3);
    TypeText("x");
    EXPECT_EQ(moves, 4) << "typing moves the caret";
    // The events that exist without firing are published.
    for (const char* name :
         {"OnResizeRequest", "OnProtectChange", "OnSaveClipboard", "OnSelectionChange", "OnChange"})
        EXPECT_NE(TRichEdit::StaticClass()->FindProperty(name), nullptr) << name;
}

TEST_F(RichEditTest, LinesAreParagraphs) {
    Build();
    TRichEditStrings* lines = Edit->GetLines();
    EXPECT_EQ(lines->Count(), 0);
    lines->Add("first");
    lines->Add("second");
    // Insert at 1 puts "middle" between "first" and "second". Put and Delete(2) then leave "FIRST"
    // and "middle". GetText ends every line with CR LF, the last included.
    lines->Insert(1, "middle");
    EXPECT_EQ(lines->Count(), 3);
    EXPECT_EQ(lines->Get(1), "middle");
    lines->Put(0, "FIRST");
    lines->Delete(2);
    EXPECT_EQ(lines->GetText(), "FIRST\r\nmiddle\r\n");
    EXPECT_THROW(lines->Get(5), EListError);
    // Streams are RTF unless PlainText; plain text is CR LF.
    TStringStream rtf("");
    lines->SaveToStream(rtf);
    EXPECT_TRUE(IsRtf(rtf.DataString()));
    Edit->SetPlainText(true);
    TStringStream plain("");
    lines->SaveToStream(plain);
    EXPECT_EQ(plain.DataString(), "FIRST\r\nmiddle\r\n");
    // In plain-text mode the stream is read as text, so an RTF header becomes the first line's
    // characters.
    TStringStream in("{\\rtf1 not rtf here}");
    lines->LoadFromStream(in);
    EXPECT_EQ(lines->Get(0), "{\\rtf1 not rtf here}") << "plain text mode reads RTF as text";
    Edit->SetPlainText(false);
    // A failed load changes nothing.
    Edit->GetLines()->SetText("kept");
    // 1000 unclosed groups make the load throw EReadError, and the "kept" loaded before stays in
    // place.
    std::string deep = "{\\rtf1 " + std::string(1000, '{');
    TStringStream bad(deep);
    EXPECT_THROW(lines->LoadFromStream(bad), EReadError);
    EXPECT_EQ(Text(), "kept");
}

TEST_F(RichEditTest, LineQueriesFollowWrapping) {
    // The control is 120 by 50 pixels, narrow enough to wrap the first paragraph several times.
    Build("", Rect(10, 10, 130, 60));
    // Worked positions: the first paragraph has 39 characters and its break is at 39, so "short"
    // starts at 40; there are eight paragraphs in all.
    Edit->SetText("aaaa bbbb cccc dddd eeee ffff gggg hhhh\r\nshort\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
    int lines = Edit->LineCount();
    EXPECT_GT(lines, 3) << "the long paragraph wraps";
    EXPECT_EQ(Edit->Perform(EM_GETLINECOUNT), lines);
    // Every line starts where the previous one ended, and LineFromChar inverts LineIndex.
    int prev = -1;
    // Line starts must rise strictly, and each one must map back to its own line through both
    // LineFromChar and EM_EXLINEFROMCHAR.
    for (int l = 0; l < lines; ++l) {
        int start = Edit->LineIndex(l);
        EXPECT_GT(start, prev);
        EXPECT_EQ(Edit->LineFromChar(start), l);
        EXPECT_EQ(Edit->Perform(EM_EXLINEFROMCHAR, 0, start), l);
        prev = start;
    }
    // Asking for the line one past the last gives -1.
    EXPECT_EQ(Edit->LineIndex(lines), -1);
    EXPECT_EQ(Edit->LineIndex(Edit->LineFromChar(40)), 40) << "a paragraph starts a line";
    // Position 42 is inside "short", so it shares the line that starts at 40.
    EXPECT_EQ(Edit->LineFromChar(42), Edit->LineFromChar(40));
    // Wrapped lines break after spaces.
    EXPECT_EQ(Edit->Document().TextRange(Edit->LineIndex(1) - 1, 1), " ");
    // CharFromPos at the top-left is the first visible character.
    TPoint p{1, 1};
    EXPECT_EQ(Edit->Perform(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p)), 0);
    Edit->LineScroll(0, 2);
    EXPECT_EQ(Edit->FirstVisibleLine(), 2);
    EXPECT_EQ(Edit->Perform(EM_GETFIRSTVISIBLELINE), 2);
    EXPECT_EQ(Edit->CharFromPos({3, 3}), Edit->LineIndex(2));
    // The formatting rectangle moves the text.
    TRect r{6, 0, Edit->GetClientWidth() - 6, Edit->GetClientHeight()};
    Edit->Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
    TRect got{};
    Edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got, r);
    Edit->LineScroll(0, -10);
    EXPECT_EQ(Edit->PosFromChar(0).X, 6);
    // Without word wrap a paragraph is one line.
    Edit->SetWordWrap(false);
    // Without wrapping, the line count equals the eight paragraphs.
    EXPECT_EQ(Edit->LineCount(), 8);
}

// Positions in the text: "cat" at 4, the one inside "scattered" at 9, "Cats" at 18, the "." at 22,
// the break at 23 and the last "cat" at 24. From 0 a length of 6 misses the "cat" at 4 to 6, while
// 7 finds it, since a match must end inside the range. The whole-word search from 5 skips 9 and 18
// and finds 24. A CR LF in the search text matches a break.
TEST_F(RichEditTest, FindTextTable) {
    Build("The cat scattered Cats.\r\ncat");
    struct TFind {
        std::string What;
        int Start, Length;
        TSearchTypes Options;
        int Expected;
    };
    // The text is 27 positions long, so a length of 28 reaches past its end from any start used
    // here.
    const int all = 28;
    const std::vector<TFind> cases = {
        {"cat", 0, all, {}, 4},
        {"cat", 5, all, {}, 9},
        {"CAT", 0, all, {}, 4},
        {"CAT", 0, all, {stMatchCase}, -1},
        {"Cat", 0, all, {stMatchCase}, 18},
        {"cat", 5, all, {stWholeWord}, 24},
        {"cat", 0, all, {stWholeWord}, 4},
        {"cats", 0, all, {stWholeWord}, 18},
        {"cat", 0, 6, {}, -1},
        {"cat", 0, 7, {}, 4},
        {"", 0, all, {}, -1},
        {".\r\ncat", 0, all, {}, 22},
        {"dog", 0, all, {}, -1},
        {"cat", 26, all, {}, -1},
    };
    for (const TFind& c : cases) {
        SCOPED_TRACE(c.What + " from " + std::to_string(c.Start));
        EXPECT_EQ(Edit->FindText(c.What, c.Start, c.Length, c.Options), c.Expected);
        (void)all;
    }
}

// A memory DC over a bitmap with the given resolution.
struct TDevice {
    HDC DC = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    // A memory DC holds a bitmap compatible with the screen. Its reported pixels per inch are set
    // to dpi in both directions, so layout that asks this DC for its resolution sees dpi.
    TDevice(int w, int h, int dpi) {
        DC = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        Bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        Old = SelectObject(DC, Bitmap);
        SetDeviceCaps(DC, LOGPIXELSX, dpi);
        SetDeviceCaps(DC, LOGPIXELSY, dpi);
    }
    // The bitmap is selected out again before it and the DC are deleted.
    ~TDevice() {
        SelectObject(DC, Old);
        DeleteObject(Bitmap);
        DeleteDC(DC);
    }
    // Reads each pixel of the w by h area from the top-left with GetPixel and counts those equal
    // to c.
    uint32_t Count(int w, int h, COLORREF c) {
        uint32_t n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (GetPixel(DC, x, y) == c) ++n;
        return n;
    }
};

// Numbered paragraphs from 0, joined by CR LF, each a sentence long enough to wrap at the widths
// used here.
std::string LongText(int paragraphs) {
    std::string s;
    for (int i = 0; i < paragraphs; ++i) {
        if (i) s += "\r\n";
        s += "Paragraph " + std::to_string(i) + " with some words that wrap around the page width nicely.";
    }
    return s;
}

TEST_F(RichEditTest, FormatRangeMeasureAndRenderAgree) {
    Build();
    Edit->SetText(LongText(30));
    // The first 9 characters, "Paragraph", are set to 24 points, so the laid-out text mixes sizes.
    Select(0, 9);
    Edit->GetSelAttributes()->SetSize(24);
    for (int dpi : {96, 150, 300}) {
        SCOPED_TRACE(dpi);
        // Device pixels for 4 by 3 inches. FormatRange rectangles are in twips, 1440 to the inch,
        // so 4 * 1440 by 3 * 1440 describes the same page.
        const int w = 4 * dpi, h = 3 * dpi; // 4 x 3 inches
        TDevice dev(w, h, dpi);
        const COLORREF key = RGB(0xFF, 0x80, 0xFF);
        TFormatRange fr;
        fr.hdc = dev.DC;
        fr.hdcTarget = dev.DC;
        fr.rc = {0, 0, 4 * 1440, 3 * 1440};
        fr.rcPage = fr.rc;
        fr.chrg = {0, -1};
        int total = Edit->Document().Length();
        int pos = 0, pages = 0;
        // Each pass lays out one page from pos. FormatRange returns the first position that did
        // not fit and sets rc.Bottom to the bottom of what fitted; the next pass starts from that
        // return.
        while (pos < total) {
            fr.chrg = {pos, -1};
            fr.rc = {0, 0, 4 * 1440, 3 * 1440};
            // Measuring without drawing must give the same next position and bottom as the drawing
            // call below with the same range.
            int measured = Edit->FormatRange(&fr, false);
            int measuredBottom = fr.rc.Bottom;
            EXPECT_GT(measured, pos) << "every call advances";
            EXPECT_GT(measuredBottom, 0);
            EXPECT_LE(measuredBottom, 3 * 1440);
            // Render on a key-coloured page: the key survives around the glyphs, nothing is white.
            TRect all{0, 0, w, h};
            FillSolidRect(dev.DC, all, key);
            SetBkColor(dev.DC, key);
            // The rectangle is set again because the measuring call changed its bottom.
            fr.rc = {0, 0, 4 * 1440, 3 * 1440};
            int rendered = Edit->FormatRange(&fr, true);
            EXPECT_EQ(rendered, measured);
            EXPECT_EQ(fr.rc.Bottom, measuredBottom);
            EXPECT_EQ(dev.Count(w, h, RGB(255, 255, 255)), 0u) << "no fixed white background";
            uint32_t keyCount = dev.Count(w, h, key);
            EXPECT_GT(keyCount, static_cast<uint32_t>(w * h / 2));
            EXPECT_LT(keyCount, static_cast<uint32_t>(w * h)) << "text was drawn";
            // Glyphs are drawn without smoothing: only the key and the text colour appear.
            uint32_t black = dev.Count(w, h, 0);
            // Every pixel is either the key or black, so no blended shades appear.
            EXPECT_EQ(keyCount + black, static_cast<uint32_t>(w * h));
            pos = measured;
            ++pages;
            // Stops a pagination that never reaches the end after 100 pages.
            ASSERT_LT(pages, 100);
        }
        EXPECT_GT(pages, 1);
        Edit->FormatRange(nullptr, false);
    }
    // The layout follows the target device: drawing on a 96 dpi bitmap for a 300 dpi printer breaks the
    // lines and pages as on the printer.
    TDevice screen(10, 10, 96), printer(10, 10, 300);
    // Lays out the first page with the given drawing DC and target DC, and returns the next
    // position together with the bottom used.
    auto firstPage = [&](HDC dc, HDC target) {
        TFormatRange fr;
        fr.hdc = dc;
        fr.hdcTarget = target;
        fr.rc = {0, 0, 4 * 1440, 3 * 1440};
        int next = Edit->FormatRange(&fr, false);
        return std::make_pair(next, fr.rc.Bottom);
    };
    auto onPrinter = firstPage(printer.DC, printer.DC);
    auto onScreen = firstPage(screen.DC, screen.DC);
    auto screenForPrinter = firstPage(screen.DC, printer.DC);
    EXPECT_EQ(screenForPrinter, onPrinter);
    EXPECT_NE(onScreen, onPrinter) << "hinted widths differ between the resolutions";
}

TEST_F(RichEditTest, FormatRangeAlwaysAdvancesAndStopsAtCpMax) {
    Build("x");
    Edit->SetText(LongText(3));
    TDevice dev(50, 50, 96);
    TFormatRange fr;
    fr.hdc = dev.DC;
    // A rectangle too small for one line still takes a line.
    fr.rc = {0, 0, 1440, 10};
    fr.chrg = {0, -1};
    int next = Edit->FormatRange(&fr, false);
    EXPECT_GT(next, 0);
    // cpMax ends the range inside a line.
    fr.rc = {0, 0, 6 * 1440, 6 * 1440};
    // A cpMax of 5 stops the range inside the first line at 5.
    fr.chrg = {0, 5};
    EXPECT_EQ(Edit->FormatRange(&fr, false), 5);
    // Transparent background mode leaves the page as it was around the text.
    FillSolidRect(dev.DC, TRect{0, 0, 50, 50}, RGB(0, 255, 0));
    // In transparent mode the red background colour is never painted, so no red pixel appears and
    // the green page shows around the glyphs.
    SetBkMode(dev.DC, TRANSPARENT);
    SetBkColor(dev.DC, RGB(255, 0, 0));
    fr.rc = {0, 0, 1440, 1440};
    fr.chrg = {0, -1};
    Edit->FormatRange(&fr, true);
    EXPECT_EQ(dev.Count(50, 50, RGB(255, 0, 0)), 0u);
    EXPECT_GT(dev.Count(50, 50, RGB(0, 255, 0)), 0u);
    // A control without a window (parented to nothing) draws as well.
    auto hidden = std::make_unique<TRichEdit>(nullptr);
    hidden->SetText("hidden text");
    FillSolidRect(dev.DC, TRect{0, 0, 50, 50}, RGB(0, 255, 0));
    fr.chrg = {0, -1};
    fr.rc = {0, 0, 1440, 1440};
    // "hidden text" has 11 characters, all placed in one call. Fewer than all 2500 pixels stay
    // green, so something was drawn.
    EXPECT_EQ(hidden->FormatRange(&fr, true), 11);
    EXPECT_LT(dev.Count(50, 50, RGB(0, 255, 0)), 2500u);
    EXPECT_FALSE(hidden->HandleAllocated());
    // A range with no DC set throws EInvalidOperation.
    EXPECT_THROW(
        {
            TFormatRange none;
            Edit->FormatRange(&none, false);
        },
        EInvalidOperation);
}

// A printer stand-in: pages drawn at 300 dpi into a bitmap, counted, with what was on each.
struct TTestPrintJob : TRichPrintJob {
    // Record of one print run. It lives in the test and is reached through a pointer, so it can be
    // read after Print returns.
    struct TLog {
        std::string Title;
        int Pages = 0;
        bool Ended = false, Aborted = false;
        std::vector<uint32_t> InkPerPage;
    };
    TLog* Log;
    TDevice Dev{850, 1100, 100}; // 8.5 x 11 inches at 100 dpi keeps the test quick
    explicit TTestPrintJob(TLog* log) : Log(log) {}
    void Clear() { FillSolidRect(Dev.DC, TRect{0, 0, 850, 1100}, RGB(255, 255, 255)); }
    // Ink on a page is the number of its pixels that are not white.
    void Finish() { Log->InkPerPage.push_back(850u * 1100u - Dev.Count(850, 1100, RGB(255, 255, 255))); }
    void SetTitle(const std::string& t) override { Log->Title = t; }
    // BeginDoc starts page 1 on a white page, NewPage records the finished page before clearing,
    // and EndDoc records the last one; InkPerPage therefore gets one entry per page.
    void BeginDoc() override {
        Clear();
        Log->Pages = 1;
    }
    void NewPage() override {
        Finish();
        Clear();
        ++Log->Pages;
    }
    void EndDoc() override {
        Finish();
        Log->Ended = true;
    }
    void Abort() override { Log->Aborted = true; }
    HDC Handle() override { return Dev.DC; }
    int PageWidth() override { return 850; }
    int PageHeight() override { return 1100; }
};

TEST_F(RichEditTest, PrintPaginatesOnThePrinter) {
    Build();
    TTestPrintJob::TLog log;
    // Every print job the edit asks for is a test job writing into log.
    SetRichEditPrinterProvider([&] { return std::make_unique<TTestPrintJob>(&log); });
    // Text for three pages, counted the way the printer will lay it out.
    Edit->GetDefAttributes()->SetSize(12);
    // The page rectangle is in printer pixels at 100 dpi, an inch in from the left and top.
    Edit->SetPageRect(TRect{100, 100, 750, 1000});
    // The probe has the same 100 dpi as the job's device, so its pagination matches the printed
    // one.
    TDevice probe(10, 10, 100);
    auto pagesOf = [&](int paragraphs) {
        Edit->SetText(LongText(paragraphs));
        int pos = 0, pages = 0, total = Edit->Document().Length();
        while (pos < total) {
            TFormatRange fr;
            fr.hdc = probe.DC;
            // Printer pixels become twips by * 1440 / 100: 100 gives 1440, 750 gives 10800 and
            // 1000 gives 14400.
            fr.rc = {100 * 1440 / 100, 100 * 1440 / 100, 750 * 1440 / 100, 1000 * 1440 / 100};
            fr.chrg = {pos, -1};
            pos = Edit->FormatRange(&fr, false);
            ++pages;
        }
        return pages;
    };
    // Starting at 10 paragraphs, adds 5 at a time until the text needs at least 3 pages on the
    // probe.
    int paragraphs = 10;
    while (pagesOf(paragraphs) < 3) paragraphs += 5;
    Edit->Print("My document");
    EXPECT_EQ(log.Title, "My document");
    EXPECT_TRUE(log.Ended);
    EXPECT_FALSE(log.Aborted);
    EXPECT_EQ(log.Pages, 3);
    ASSERT_EQ(log.InkPerPage.size(), 3u);
    for (uint32_t ink : log.InkPerPage) EXPECT_GT(ink, 1000u) << "every page has text";
    // The provider is removed so later tests print through the program's printer.
    SetRichEditPrinterProvider(nullptr);
}

// Without a provider the text goes to the program's printer: a PDF file whose pages render back.
TEST_F(RichEditTest, PrintWritesAPdfOnTheProgramsPrinter) {
    namespace fs = std::filesystem;
    using namespace testing_pdf;
    if (!HaveTool("pdftoppm") || !HaveTool("pdfinfo"))
        GTEST_SKIP() << "pdftoppm/pdfinfo (Debian package poppler-utils) not installed";
    // The folder name carries the process id, and anything left there is removed before it is
    // made.
    const fs::path dir = fs::temp_directory_path() / ("qel_richprint_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The previous printer is kept and put back at the end.
    std::unique_ptr<TPrinter> saved = SetPrinter(std::make_unique<TPrinter>());
    TPrinter* printer = Printer();
    printer->SetResolution(100, 100); // A4 is 827 x 1169 pixels
    Build();
    Edit->GetDefAttributes()->SetSize(12);
    // No page rectangle of its own: the text flows inside the printer's margins (an inch all round,
    // as a page setup dialog hands them over).
    printer->SetMargins(TRect{2540, 2540, 2540, 2540});
    ASSERT_EQ(printer->GetMarginRect(), (TRect{100, 100, 727, 1069}));
    // With no output file the printer refuses, and nothing is left printing.
    Edit->SetText(LongText(5));
    // With no output file name set, Print throws EPrinter, and printing is off afterwards.
    EXPECT_THROW(Edit->Print("Nowhere"), EPrinter);
    EXPECT_FALSE(printer->GetPrinting());
    // Text for three pages, counted on the printer's own measuring surface.
    auto pagesOf = [&](int paragraphs) {
        Edit->SetText(LongText(paragraphs));
        int pos = 0, pages = 0, total = Edit->Document().Length();
        while (pos < total) {
            TFormatRange fr;
            fr.hdc = printer->GetHandle();
            // The 1440-twip left and top are the one-inch margins; 727 * 1440 / 100 = 10468 and
            // 1069 * 1440 / 100 = 15393 give the right and bottom.
            fr.rc = {1440, 1440, 727 * 1440 / 100, 1069 * 1440 / 100};
            fr.chrg = {pos, -1};
            pos = Edit->FormatRange(&fr, false);
            ++pages;
        }
        return pages;
    };
    // Starting at 20 paragraphs, adds 10 at a time until the text needs at least 3 pages on the
    // printer's handle.
    int paragraphs = 20;
    while (pagesOf(paragraphs) < 3) paragraphs += 10;
    const std::string file = (dir / "rich text.pdf").string();
    printer->SetFileName(file);
    Edit->Print("Rich pages");
    EXPECT_FALSE(printer->GetPrinting());
    ASSERT_TRUE(fs::exists(file));
    // The path is quoted because the file name holds a space.
    const std::string quoted = "'" + file + "'";
    const std::string info = RunCommand("pdfinfo " + quoted + " 2>&1");
    EXPECT_EQ(InfoField(info, "Pages"), "3") << info;
    EXPECT_EQ(InfoField(info, "Title"), "Rich pages") << info;
    // Renders each page in grey at 25 pixels per inch into page-N.pgm files. One inch is then 25
    // pixels, and A4's width of 8.27 inches rounds to 207.
    ASSERT_EQ(std::system(("pdftoppm -gray -r 25 " + quoted + " '" + (dir / "page").string() + "'").c_str()),
              0);
    std::vector<int> ink;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        TGrey g;
        ASSERT_TRUE(ReadPgm((dir / ("page-" + std::to_string(i) + ".pgm")).string(), g));
        EXPECT_EQ(g.Width, 207);
        // Dark counts the dark pixels in a rectangle given by its left, top, right and bottom.
        ink.push_back(g.Dark(0, 0, g.Width, g.Height));
        // Text inside the page rectangle (one inch is 25 pixels), starting on its first line.
        EXPECT_GT(g.Dark(25, 25, g.Width - 25, 35), 0);
        // The strip of 24 pixels along each edge lies inside the one-inch margin and must stay
        // blank.
        EXPECT_EQ(g.Dark(0, 0, g.Width, 24), 0) << "top margin";
        EXPECT_EQ(g.Dark(0, 0, 24, g.Height), 0) << "left margin";
        EXPECT_EQ(g.Dark(g.Width - 24, 0, g.Width, g.Height), 0) << "right margin";
        EXPECT_EQ(g.Dark(0, g.Height - 24, g.Width, g.Height), 0) << "bottom margin";
    }
    EXPECT_GT(ink[0], 2000) << "a full page of text";
    EXPECT_GT(ink[1], 2000);
    EXPECT_GT(ink[2], 0);
    EXPECT_LT(ink[2], ink[0]) << "the last page is the rest";
    SetPrinter(std::move(saved));
    fs::remove_all(dir);
}

TEST_F(RichEditTest, TypingRelaysOnlyTheParagraphItChanges) {
    Build();
    Edit->SetText(LongText(200));
    // LineCount makes the layout reach every paragraph before the count is read, so only the
    // typing's own layouts are counted after it.
    Edit->LineCount();
    int64_t before = Edit->Layout().ParagraphsLaidOut();
    // Five characters into paragraph 100, the middle of the 200.
    int mid = Edit->Layout().ParagraphStart(100) + 5;
    Edit->SetSelStart(mid);
    TypeText("x");
    PressKey(VK_RETURN);
    ProcessMessages();
    // "x" re-lays paragraph 100; Enter re-lays it and lays out the new one.
    EXPECT_EQ(Edit->Layout().ParagraphsLaidOut() - before, 3);
}

TEST_F(RichEditTest, PaintsTextAndSelection) {
    Build("Hello");
    ProcessMessages();
    // A rectangle 60 by 14 pixels at the top-left of the formatting rectangle, where "Hello" is
    // drawn.
    TRect area = Edit->GetFormatRect();
    TRect r{area.Left, area.Top, area.Left + 60, area.Top + 14};
    ASSERT_TRUE(AnyPixelInRect(Edit, r, 0x000000)) << "the text is drawn in the window text colour";
    Edit->SelectAll();
    ProcessMessages();
    uint32_t hl = static_cast<uint32_t>(ColorToRGB(clHighlight)) & 0xFFFFFF;
    // The screen holds 0x00RRGGBB; the colour value holds 0x00BBGGRR.
    uint32_t rgb = ((hl & 0xFF) << 16) | (hl & 0xFF00) | ((hl >> 16) & 0xFF);
    EXPECT_TRUE(AnyPixelInRect(Edit, r, rgb)) << "the selection is highlighted";
}

} // namespace
} // namespace qel

namespace qel {
namespace {

TEST_F(RichEditTest, PrintClientAndScrollBars) {
    Build("Hello");
    // WM_PRINTCLIENT paints into the DC it is handed.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, Edit->GetWidth(), Edit->GetHeight());
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The bitmap is filled green first. Finding no green inside the text area afterwards shows the
    // control painted its own background into the DC.
    FillSolidRect(dc, TRect{0, 0, Edit->GetWidth(), Edit->GetHeight()}, RGB(0, 255, 0));
    // The DC goes in wParam.
    Edit->Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
    TRect area = Edit->GetFormatRect();
    int black = 0, green = 0;
    for (int y = area.Top; y < area.Top + 14; ++y)
        for (int x = area.Left; x < area.Left + 40; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            black += c == 0;
            green += c == RGB(0, 255, 0);
        }
    EXPECT_GT(black, 10) << "the text";
    EXPECT_EQ(green, 0) << "the background in the control's colour";
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    // A vertical bar shows when the text is longer than the control, or always without HideScrollBars.
    Edit->SetScrollBars(ssVertical);
    // With HideScrollBars on, the bar stays hidden while "Hello" fits; turning HideScrollBars off
    // shows it anyway.
    EXPECT_FALSE(Edit->GetScrollBarInfo(SB_VERT).Visible);
    Edit->SetHideScrollBars(false);
    EXPECT_TRUE(Edit->GetScrollBarInfo(SB_VERT).Visible);
    Edit->SetHideScrollBars(true);
    // 40 paragraphs overflow the control, so the bar shows with HideScrollBars on again. Its range
    // runs over line indexes 0 to LineCount - 1, and its position is the first visible line.
    Edit->SetText(LongText(40));
    const TScrollBarInfo& v = Edit->GetScrollBarInfo(SB_VERT);
    EXPECT_TRUE(v.Visible);
    EXPECT_EQ(v.Max, Edit->LineCount() - 1);
    Edit->Perform(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_GT(Edit->FirstVisibleLine(), 0);
    EXPECT_EQ(Edit->GetScrollBarInfo(SB_VERT).Pos, Edit->FirstVisibleLine());
    // Page Down moves the caret and the view together.
    Edit->SetSelStart(0);
    int top = Edit->FirstVisibleLine();
    // Page Down from the top must scroll the view and keep the caret on a visible line.
    PressKey(VK_NEXT);
    EXPECT_GT(Edit->FirstVisibleLine(), top);
    EXPECT_GE(Edit->LineFromChar(Edit->GetSelStart()), Edit->FirstVisibleLine());
}

// One paragraph long enough to wrap several times, then a short one.
const char* const kJustifyText =
    "Justified text spreads the words of every line it wraps so that the line ends at the right margin "
    "while the last line of the paragraph keeps its natural spacing and stays on the left as usual.\r\nEnd";

TEST_F(RichEditTest, JustifiedLinesReachTheRightMargin) {
    struct TCase {
        const char* Name;
        // Indents in points, set on the first paragraph together with the numbering style.
        int FirstIndent, LeftIndent, RightIndent; // points
        TNumberingStyle Numbering;
    };
    const std::vector<TCase> cases = {
        {"plain", 0, 0, 0, nsNone},
        {"indents", 12, 6, 18, nsNone},
        {"hanging indent with a bullet", 6, 12, 0, nsBullet},
    };
    // Each case first lays out left-aligned and keeps the start, length and character positions of
    // every line. It then switches to justify and compares.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Build(kJustifyText);
        Select(0, 0);
        Edit->GetParagraph()->SetFirstIndent(c.FirstIndent);
        Edit->GetParagraph()->SetLeftIndent(c.LeftIndent);
        Edit->GetParagraph()->SetRightIndent(c.RightIndent);
        Edit->GetParagraph()->SetNumbering(c.Numbering);
        TRichLayout& layout = Edit->Layout();
        // The lines of paragraph 0 are those before the first line of paragraph 1, kept as start
        // and length pairs.
        auto linesOf = [&] {
            std::vector<std::pair<int, int>> lines;
            for (int l = 0; l < layout.ParagraphFirstLine(1); ++l)
                lines.push_back({layout.Line(l).Start, layout.Line(l).Length});
            return lines;
        };
        const auto leftLines = linesOf();
        // LinePositions gives the x of each character boundary in a line, one more entry than the
        // line has characters.
        std::vector<std::vector<int>> leftPositions;
        for (int l = 0; l < static_cast<int>(leftLines.size()); ++l)
            leftPositions.push_back(layout.LinePositions(l));

        Edit->GetParagraph()->SetAlignment(taJustify);
        EXPECT_EQ(Edit->GetParagraph()->GetAlignment(), taJustify);
        ASSERT_EQ(linesOf(), leftLines) << "justifying does not change where lines break";
        ASSERT_GE(leftLines.size(), 3u);
        const std::string text = Edit->Document().Paragraph(0).Text();
        // The right edge is the layout width minus the right indent in pixels, rounded by adding
        // 36 before dividing by 72; 18 points at 96 dpi give (1728 + 36) / 72 = 24.
        const int right = layout.GetWidth() - (c.RightIndent * layout.Dpi() + 36) / 72;
        for (int l = 0; l < static_cast<int>(leftLines.size()); ++l) {
            SCOPED_TRACE("line " + std::to_string(l));
            const std::vector<int> xs = layout.LinePositions(l);
            const std::vector<int>& natural = leftPositions[static_cast<size_t>(l)];
            const auto [start, length] = leftLines[static_cast<size_t>(l)];
            // Trailing spaces at the wrap point are stepped over, so last indexes the last visible
            // character and last + 1 its right edge.
            int last = length - 1; // the last visible character
            while (last > 0 && text[static_cast<size_t>(start + last)] == ' ') --last;
            EXPECT_EQ(xs.front(), natural.front()) << "the line starts at its indent";
            if (l + 1 < static_cast<int>(leftLines.size()))
                EXPECT_EQ(xs[static_cast<size_t>(last + 1)], right) << "a wrapped line ends at the margin";
            else
                EXPECT_EQ(xs, natural) << "the last line keeps its natural spacing";
            for (int k = 0; k < length; ++k) {
                const int w = xs[static_cast<size_t>(k + 1)] - xs[static_cast<size_t>(k)];
                const int n = natural[static_cast<size_t>(k + 1)] - natural[static_cast<size_t>(k)];
                // Each visible character and each trailing space past last keeps its natural
                // width; only spaces between words may grow.
                if (text[static_cast<size_t>(start + k)] != ' ' || k > last)
                    EXPECT_EQ(w, n) << "character " << k << " keeps its width";
                else
                    EXPECT_GE(w, n) << "space " << k << " only grows";
            }
        }
        // The caret and the mouse follow the spread words: the start of the last word of the first line.
        const int lastWord = static_cast<int>(text.rfind(' ', leftLines[0].second - 2)) + 1;
        const TPoint at = Edit->PosFromChar(lastWord);
        // The caret's x is the formatting rectangle's left plus the justified position, and a
        // point 2 pixels lower maps back to the same character.
        EXPECT_EQ(at.X, Edit->GetFormatRect().Left + layout.LinePositions(0)[static_cast<size_t>(lastWord)]);
        EXPECT_EQ(Edit->CharFromPos({at.X, at.Y + 2}), lastWord);
        Form->Close();
        ProcessMessages();
    }
}

TEST_F(RichEditTest, JustifiedTextIsPaintedToBothMargins) {
    // Rightmost dark pixel in the rows of each line of the first paragraph, per alignment.
    auto rightInk = [&](TAlignment alignment) {
        Build(kJustifyText);
        Select(0, 0);
        Edit->GetParagraph()->SetAlignment(alignment);
        ProcessMessages();
        const TRect area = Edit->GetFormatRect();
        std::vector<int> ink;
        for (int l = 0; l < Edit->Layout().ParagraphFirstLine(1); ++l) {
            const int top = area.Top + Edit->Layout().LineTop(l);
            int best = -1;
            for (int y = top; y < top + Edit->Layout().Line(l).Height; ++y)
                for (int x = area.Left; x < area.Right; ++x) {
                    const uint32_t px = PixelAt(Edit, x, y);
                    // A pixel counts as ink when each of its three colour channels is below 0x80.
                    if ((px & 0xFF) < 0x80 && ((px >> 8) & 0xFF) < 0x80 && ((px >> 16) & 0xFF) < 0x80)
                        best = std::max(best, x);
                }
            ink.push_back(best);
        }
        // The right margin is the formatting rectangle's left plus the layout width.
        const int right = area.Left + Edit->Layout().GetWidth();
        Form->Close();
        ProcessMessages();
        return std::make_pair(ink, right);
    };
    const auto [left, right] = rightInk(taLeftJustify);
    const auto [justified, right2] = rightInk(taJustify);
    ASSERT_EQ(right, right2);
    ASSERT_EQ(left.size(), justified.size());
    ASSERT_GE(left.size(), 3u);
    int ragged = 0;
    for (size_t l = 0; l + 1 < justified.size(); ++l) {
        SCOPED_TRACE("line " + std::to_string(l));
        // Justified lines must put ink within 4 pixels of the margin, but not on or past it.
        EXPECT_GE(justified[l], right - 4) << "ink at the right margin";
        EXPECT_LT(justified[l], right);
        // Counts left-aligned lines whose ink stops more than 4 pixels short of the margin.
        ragged += left[l] < right - 4;
    }
    EXPECT_GT(ragged, 0) << "left-aligned lines end short of the margin, so the test can tell";
    EXPECT_EQ(justified.back(), left.back()) << "the last line is drawn as left-aligned";
}

TEST_F(RichEditTest, LongTextIsLaidOutAsFarAsItIsReached) {
    Build();
    Edit->SetScrollBars(ssVertical);
    const int paragraphs = 3000; // about 240,000 characters
    Edit->SetText(LongText(paragraphs));
    // After showing the text, only the paragraphs needed for its first screen are laid out.
    ProcessMessages();
    const int64_t shown = Edit->Layout().ParagraphsLaidOut();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, paragraphs / 4) << "showing the top of the text lays out its beginning only";
    EXPECT_LT(Edit->Layout().LaidOutPrefix(), paragraphs);

    // The same text laid out whole, for the answers a lazy layout must give.
    const TRichDocument& doc = Edit->Document();
    // A second layout of the same document, at the same dpi and width, is updated whole to give
    // the reference answers.
    TRichLayout full(doc);
    full.SetDevice(Edit->Layout().Dpi(), true);
    full.SetWidth(Edit->Layout().GetWidth());
    full.Update();
    const int total = doc.Length();
    // The estimate is in the right region before the text is laid out.
    const int estimated = Edit->GetScrollBarInfo(SB_VERT).Max + 1;
    EXPECT_GT(estimated, full.LineCount() / 2);
    EXPECT_LT(estimated, full.LineCount() * 2);

    // Queries in an order that reaches further and further, and back.
    struct TProbe {
        const char* Name;
        int Pos;
    };
    // The positions go forward to the middle, back to a third, then to the end. At each one the
    // lazy layout must agree with the full one.
    const std::vector<TProbe> probes = {{"early", 500},
                                        {"middle", total / 2},
                                        {"before the middle", total / 3},
                                        {"near the end", total - 7},
                                        {"the end", total}};
    for (const TProbe& p : probes) {
        SCOPED_TRACE(p.Name);
        const int line = Edit->Layout().LineFromChar(p.Pos);
        EXPECT_EQ(line, full.LineFromChar(p.Pos));
        EXPECT_EQ(Edit->Layout().LineTop(line), full.LineTop(line));
        EXPECT_EQ(Edit->Layout().LineStart(line), full.LineStart(line));
        EXPECT_EQ(Edit->Layout().CaretRect(p.Pos), full.CaretRect(p.Pos));
        const int y = full.LineTop(line) + 3;
        EXPECT_EQ(Edit->Layout().LineAtY(y), full.LineAtY(y));
    }
    // Once the probes have reached the end, the line count and the height agree with the full
    // layout.
    EXPECT_EQ(Edit->LineCount(), full.LineCount());
    EXPECT_EQ(Edit->Layout().Height(), full.Height());

    // Ctrl+End shows the last page; the bar is exact once the end was reached.
    PressKey(VK_END, TShiftState{ssCtrl});
    ProcessMessages();
    EXPECT_EQ(Edit->GetSelStart(), total);
    // After the end is reached, the bar's maximum is the exact last line index.
    EXPECT_EQ(Edit->GetScrollBarInfo(SB_VERT).Max, full.LineCount() - 1);
    EXPECT_EQ(Edit->LineFromChar(total), full.LineCount() - 1);
    EXPECT_GE(Edit->LineFromChar(total), Edit->FirstVisibleLine());
    // The view is scrolled to within 30 lines of the end.
    EXPECT_GT(Edit->FirstVisibleLine(), full.LineCount() - 30);
}

TEST_F(RichEditTest, ScrollingALazyTextStopsAtItsLastPage) {
    struct TCase {
        const char* Name;
        std::function<void(TRichEdit*)> Scroll;
    };
    // Three ways to scroll far down: the bar's bottom, a thumb position of 30000, and 4000 wheel
    // notches.
    const std::vector<TCase> cases = {
        {"bar to the bottom", [](TRichEdit* e) { e->Perform(WM_VSCROLL, SB_BOTTOM); }},
        {"thumb past the end",
         [](TRichEdit* e) { e->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30000)); }},
        {"wheel far down",
         [](TRichEdit* e) {
             // Each message is one wheel notch of 120 downward.
             for (int i = 0; i < 4000; ++i) e->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -120));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Build();
        Edit->SetScrollBars(ssVertical);
        Edit->SetText(LongText(1500));
        ProcessMessages();
        c.Scroll(Edit);
        ProcessMessages();
        const int lines = Edit->LineCount();
        const int top = Edit->FirstVisibleLine();
        // The last page: what is below the top line fits, and one line higher would not.
        const int area = Edit->GetFormatRect().Height();
        // The height from the top line's top to the end of the text must fit the formatting area,
        // and adding the line above it must not.
        const int below = Edit->Layout().Height() - Edit->Layout().LineTop(top);
        ASSERT_GT(top, 0);
        EXPECT_LE(below, area);
        EXPECT_GT(below + Edit->Layout().Line(top - 1).Height, area);
        EXPECT_EQ(Edit->LineFromChar(Edit->Document().Length()), lines - 1);
        EXPECT_EQ(Edit->GetScrollBarInfo(SB_VERT).Pos, top);
        Form->Close();
        ProcessMessages();
    }
}

} // namespace
} // namespace qel
