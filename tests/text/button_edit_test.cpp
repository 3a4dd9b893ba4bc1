// The edit with a button inside: press tracking, auto clicks, keys, paste, geometry and the dots.
#include <gtest/gtest.h>

#include "platform/controls/forms.h"
#include "tests/platform/controls/harness.h"
#include "text/button_edit.h"

namespace qel {
namespace {

// Each test starts with a shown form holding a plain edit and the button edit. Focus is on the
// plain edit, so giving focus to the button edit is a real focus change that can fire the enter
// and exit auto clicks.
class ButtonEditTest : public ControlsTest {
protected:
    void SetUp() override {
        form = NewForm();
        other = Make<TEdit>(form, "other", TRect(10, 60, 110, 81));
        edit = Make<TqelButtonEdit>(form, "edit", TRect(10, 10, 160, 31));
        // The handler only counts, and every expectation on clicks reads this counter, so each
        // case resets it to zero before acting.
        edit->SetOnButtonClick([this](TObject*) { ++clicks; });
        form->Show();
        other->SetFocus();
        ProcessMessages();
    }
    // The centre of the button in client coordinates.
    TPoint ButtonCentre() const {
        TRect b = edit->ButtonRect();
        // Integer halves of the button rectangle; for example, a button from x 131 to 148 gives a
        // centre x of 139.
        return {(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2};
    }
    TForm* form = nullptr;
    TEdit* other = nullptr;
    TqelButtonEdit* edit = nullptr;
    int clicks = 0;
};

// The release point decides the click: a release off the button gives no click, and a release
// after moving back onto the button gives one.
TEST_F(ButtonEditTest, PressMoveOffAndBackDecidesTheClick) {
    struct Case {
        const char* name;
        bool moveBack;
        int expected;
    } cases[] = {{"released off the button", false, 0}, {"moved back before release", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        AdvanceClock(1000); // not a double click
        TPoint b = ButtonCentre();
        MouseDown(edit, b.X, b.Y);
        EXPECT_TRUE(edit->ButtonPressed());
        // The edit holds the mouse capture while pressed, so it still receives the moves and the
        // release once the pointer has left the button.
        EXPECT_EQ(GetCapture(), edit->Handle());
        // x 20 lies in the text part, left of the button, so the pressed look drops while tracking
        // goes on.
        MouseMoveTo(edit, 20, b.Y);
        EXPECT_FALSE(edit->ButtonPressed());
        EXPECT_TRUE(edit->Tracking());
        if (c.moveBack) {
            MouseMoveTo(edit, b.X, b.Y);
            EXPECT_TRUE(edit->ButtonPressed());
        }
        MouseUp(edit, c.moveBack ? b.X : 20, b.Y);
        EXPECT_FALSE(edit->Tracking());
        EXPECT_FALSE(edit->ButtonPressed());
        // Capture must be released after the button comes up, or later mouse input would keep
        // going to the edit.
        EXPECT_NE(GetCapture(), edit->Handle());
        EXPECT_EQ(clicks, c.expected);
    }
}

// Entering by a press on the button gives one click in every case, even with qclOnEnter set, so
// the enter auto click and the button press never count twice.
TEST_F(ButtonEditTest, EnteringByAClickOnTheButtonClicksOnce) {
    struct Case {
        TqelAutoClicks autoClick;
        int expected;
    } cases[] = {{{qclOnEnter}, 1}, {{}, 1}, {{qclOnEnter, qclOnExit}, 1}};
    for (const Case& c : cases) {
        other->SetFocus();
        ProcessMessages();
        clicks = 0;
        edit->SetAutoClick(c.autoClick);
        TPoint b = ButtonCentre();
        ClickControl(edit, b.X, b.Y);
        EXPECT_TRUE(edit->Focused());
        // Bits() of the auto-click set is streamed out on failure to show which case failed.
        EXPECT_EQ(clicks, c.expected) << c.autoClick.Bits();
        // A second click on the focused edit clicks again.
        ClickControl(edit, b.X, b.Y);
        EXPECT_EQ(clicks, c.expected + 1);
    }
}

// The counter is reset only before entering, so afterExit is cumulative; with both options set,
// entering gives 1 and leaving adds one more for 2.
TEST_F(ButtonEditTest, EnteringAndLeavingByKeyboardFollowAutoClick) {
    struct Case {
        TqelAutoClicks autoClick;
        int afterEnter, afterExit;
    } cases[] = {{{}, 0, 0}, {{qclOnEnter}, 1, 1}, {{qclOnExit}, 0, 1}, {{qclOnEnter, qclOnExit}, 1, 2}};
    for (const Case& c : cases) {
        other->SetFocus();
        ProcessMessages();
        clicks = 0;
        edit->SetAutoClick(c.autoClick);
        edit->SetFocus();
        ProcessMessages();
        EXPECT_EQ(clicks, c.afterEnter);
        other->SetFocus();
        ProcessMessages();
        // qclOnExit alone clicks only on leaving: 0 after entering and 1 after exit.
        EXPECT_EQ(clicks, c.afterExit);
    }
}

// Enter clicks only with qclEnterKey and without Ctrl. In all three cases the text stays "abc", so
// the key never inserts a line break.
TEST_F(ButtonEditTest, EnterAndCtrlEnterNeverEnterTheText) {
    struct Case {
        TqelAutoClicks autoClick;
        int vk;
        TShiftState shift;
        int expected;
    } cases[] = {
        {{qclEnterKey}, VK_RETURN, {}, 1},
        {{}, VK_RETURN, {}, 0},
        {{qclEnterKey}, VK_RETURN, {ssCtrl}, 0},
    };
    for (const Case& c : cases) {
        edit->SetFocus();
        edit->SetText("abc");
        // The caret goes at the end, so any inserted line break would show after "abc".
        edit->SetSelStart(3);
        ProcessMessages();
        clicks = 0;
        edit->SetAutoClick(c.autoClick);
        PressKey(c.vk, c.shift);
        EXPECT_EQ(clicks, c.expected);
        EXPECT_EQ(edit->GetText(), "abc");
    }
    // Characters sent straight to the window behave alike.
    edit->SetAutoClick({});
    // A raw line feed and carriage return sent as WM_CHAR must also leave the single-line text
    // unchanged.
    edit->Perform(WM_CHAR, 10);
    edit->Perform(WM_CHAR, 13);
    EXPECT_EQ(edit->GetText(), "abc");
}

// Each break form (CR LF, lone LF, lone CR) becomes exactly one space.
TEST_F(ButtonEditTest, PasteFlattensLineBreaksAndReadOnlyIgnoresPasteAndCut) {
    edit->SetFocus();
    edit->SetText("");
    SetClipboardText("one\r\ntwo\nthree\rfour");
    edit->Perform(WM_PASTE);
    EXPECT_EQ(edit->GetText(), "one two three four");

    edit->SetReadOnly(true);
    edit->SelectAll();
    SetClipboardText("x");
    edit->Perform(WM_PASTE);
    EXPECT_EQ(edit->GetText(), "one two three four");
    // The clipboard still holds "x" after the cut, which shows that a read-only cut neither
    // removes text nor copies it.
    edit->Perform(WM_CUT);
    EXPECT_EQ(GetClipboardText(), "x"); // the cut did not even copy
    EXPECT_EQ(edit->GetText(), "one two three four");
}

// The button is as wide as the system vertical scrollbar, and the edit's format rectangle must end
// at or before the button's left edge.
TEST_F(ButtonEditTest, TextStopsBeforeTheButtonAndResizesDoNotCreep) {
    TRect b = edit->ButtonRect();
    EXPECT_EQ(b.Width(), GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_LE(edit->FormatRect().Right, b.Left);
    TRect first = edit->FormatRect();
    // Widening and narrowing three times must give back the first format rectangle exactly, so
    // each resize recomputes the margin instead of shifting it again.
    for (int i = 0; i < 3; ++i) {
        edit->SetWidth(edit->GetWidth() + 10);
        edit->SetWidth(edit->GetWidth() - 10);
    }
    EXPECT_EQ(edit->FormatRect(), first);
    // A hidden button has an empty rectangle and gives the text more room. Showing it again
    // restores the first rectangle.
    edit->SetButtonVisible(false);
    EXPECT_TRUE(edit->ButtonRect().IsEmpty());
    EXPECT_GT(edit->FormatRect().Right, first.Right);
    edit->SetButtonVisible(true);
    EXPECT_EQ(edit->FormatRect(), first);
}

// A press on a disabled button neither clicks nor starts tracking.
TEST_F(ButtonEditTest, DisabledButtonIgnoresPresses) {
    edit->SetButtonDisabled(true);
    TPoint b = ButtonCentre();
    ClickControl(edit, b.X, b.Y);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(edit->Tracking());
}

TEST_F(ButtonEditTest, DoubleClickOnTheButtonIsIgnoredAndCancelModeStopsTracking) {
    edit->SetFocus();
    ProcessMessages();
    TPoint b = ButtonCentre();
    edit->SetText("word");
    // A double click sent straight at the button must not run the edit's word selection, so the
    // selection length stays 0 on "word".
    edit->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, PointToLParam(b.X, b.Y));
    EXPECT_EQ(edit->GetSelLength(), 0);
    MouseDown(edit, b.X, b.Y);
    EXPECT_TRUE(edit->Tracking());
    // WM_CANCELMODE ends tracking and the pressed look, so the later release on the button gives
    // no click.
    edit->Perform(WM_CANCELMODE);
    EXPECT_FALSE(edit->Tracking());
    EXPECT_FALSE(edit->ButtonPressed());
    MouseUp(edit, b.X, b.Y);
    EXPECT_EQ(clicks, 0);
}

// The entered message is still queued when the edit is deleted. Pumping messages afterwards must
// drop it, and the window handle must be gone.
TEST_F(ButtonEditTest, EnteredMessageToADestroyedEditIsDropped) {
    edit->SetFocus();
    HWND h = edit->Handle();
    PostMessage(h, QEL_BUTTONEDIT_ENTERED, 0, 0);
    delete edit;
    edit = nullptr;
    ProcessMessages(); // must not touch the freed control
    EXPECT_FALSE(IsWindow(h));
}

// The dots: d = width div 8, x = w - bw + bw div 2 - 1 (no -1 pressed), y = h - h div 4 - 2 (+1 pressed),
// in the area inside the border.
TEST_F(ButtonEditTest, DotsAreDrawnAtTheirCoordinates) {
    struct Case {
        const char* name;
        bool pressed;
        bool disabled;
    } cases[] = {{"up", false, false}, {"pressed", true, false}, {"disabled", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetButtonDisabled(c.disabled);
        TPoint b = ButtonCentre();
        if (c.pressed) MouseDown(edit, b.X, b.Y);
        ProcessMessages();
        int border = 2; // Ctl3D single border
        int bw = edit->ButtonWidth();
        int cw = edit->GetClientWidth() - 2 * border, ch = edit->GetClientHeight() - 2 * border;
        // Width 7 or less would give 7 / 8 = 0, so the dot size is floored at 1. For example, bw
        // 16, cw 146 and ch 17 give d 2, x 137 and y 11 when up, or x 138 and y 12 when pressed.
        int d = bw <= 7 ? 1 : bw / 8;
        int x = cw - bw + bw / 2 - (c.pressed ? 0 : 1);
        int y = ch - ch / 4 - 2 + (c.pressed ? 1 : 0);
        // Disabled dots use grey ink; enabled ones use black.
        uint32_t ink = c.disabled ? 0x808080 : 0x000000;
        // There are three d by d squares spaced 2d apart and centred on x. Every pixel of each
        // square is checked, offset by the border.
        for (int dx : {x - 2 * d, x, x + 2 * d}) {
            for (int py = 0; py < d; ++py) {
                for (int px = 0; px < d; ++px) {
                    EXPECT_EQ(PixelAt(edit, border + dx + px, border + y + py), ink) << dx << "," << py;
                }
            }
        }
        // Between the dots is the button face.
        EXPECT_NE(PixelAt(edit, border + x + d, border + y), ink);
        // x + d falls in the gap to the right dot, and y - 1 is the row just above the middle dot.
        EXPECT_NE(PixelAt(edit, border + x, border + y - 1), ink);
        if (c.pressed) MouseUp(edit, b.X, b.Y);
        // The button is re-enabled so the next case starts from an enabled button.
        edit->SetButtonDisabled(false);
    }
}

} // namespace
} // namespace qel

namespace qel {
namespace {

// This fixture adds nothing; the test builds its own form.
class ButtonEditFocusTest : public ControlsTest {};

// With AutoSelect, entering by keyboard selects all 9 characters of "some text". A click in the
// text area leaves nothing selected even with AutoSelect on.
TEST_F(ButtonEditFocusTest, AutoSelectOnKeyboardEntryButNotUnderAClick) {
    TForm* form = NewForm();
    auto* other = Make<TEdit>(form, "other", TRect(10, 60, 110, 81));
    auto* edit = Make<TqelButtonEdit>(form, "edit", TRect(10, 10, 160, 31));
    edit->SetText("some text");
    form->Show();
    other->SetFocus();
    ProcessMessages();
    struct Case {
        const char* name;
        bool autoSelect, byClick;
        int expectedLength;
    } cases[] = {{"keyboard", true, false, 9},
                 {"keyboard, off", false, false, 0},
                 {"click in the text", true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->SetFocus();
        ProcessMessages();
        // The selection is cleared before each case so a selection left by the previous case
        // cannot pass for this one.
        edit->SetSelLength(0);
        edit->SetAutoSelect(c.autoSelect);
        // The clock moves on so this click is not paired with an earlier one as a double click.
        AdvanceClock(1000);
        if (c.byClick)
            ClickControl(edit, 20, 10);
        else
            PressKey(VK_TAB, {ssShift});
        ProcessMessages();
        EXPECT_TRUE(edit->Focused());
        EXPECT_EQ(edit->GetSelLength(), c.expectedLength);
    }
}

} // namespace
} // namespace qel
