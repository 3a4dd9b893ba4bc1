// Spin buttons and spin edits driven by scripted mouse and keyboard input on the headless desktop and
// the manual clock.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "buttons/spin.h"
#include "platform/core/filer.h"
#include "platform/core/formatsettings.h"
#include "tests/platform/controls/harness.h"
#include <functional>

namespace qel {
namespace {

// Fixture with a shown form holding the spin edit under test and a plain edit. The plain edit
// exists only as somewhere to move the focus, so that the spin edit's leave handling runs.
class SpinTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 300);
        Edit = Make<TqelSpinEdit>(Form, "Spin", TRect(20, 20, 120, 41));
        Other = Make<TEdit>(Form, "Other", TRect(20, 100, 120, 121));
        Form->Show();
        // Runs the pending messages after showing the form, so layout and the first paint are done
        // before any test reads bounds or pixels.
        ProcessMessages();
    }
    // The arrow parts live inside the edit's spin button. Tests aim mouse input at these timer
    // buttons directly rather than at the edit.
    TqelTimerSpeedButton* Up() const { return Edit->SpinButton()->UpButton(); }
    TqelTimerSpeedButton* Down() const { return Edit->SpinButton()->DownButton(); }
    // Pumps messages after the focus change, so the enter and leave handling has run before the
    // caller inspects text or selection.
    void Focus(TWinControl* c) {
        c->SetFocus();
        ProcessMessages();
    }
    TForm* Form = nullptr;
    TqelSpinEdit* Edit = nullptr;
    TEdit* Other = nullptr;
};

// A bound counts only when Min and Max differ. Min is tested first and Max only if Min did not
// apply. With Min 10 and Max 2: 5 is below 10 and gives 10; 10 is not below 10 but is above 2 and
// gives 2; 1 gives 10, never 2.
TEST_F(SpinTest, ClampValueTable) {
    struct Row {
        int Min, Max, In, Out;
    } rows[] = {
        {0, 0, 12345, 12345}, {0, 0, INT_MIN, INT_MIN}, {5, 5, -7, -7}, // no bound when Min = Max
        {0, 20, -1, 0},       {0, 20, 21, 20},          {0, 20, 7, 7},  //
        {10, 2, 5, 10},       {10, 2, 11, 2},           {10, 2, 1, 10}, // Min > Max: tested in order
        {10, 2, 10, 2},       {-5, 5, -6, -5},          {-5, 5, 5, 5},
    };
    for (const Row& r : rows) {
        Edit->SetMinValue(r.Min);
        Edit->SetMaxValue(r.Max);
        EXPECT_EQ(Edit->ClampValue(r.In), r.Out) << r.Min << ".." << r.Max << " " << r.In;
    }
}

// Digits, '+', '-', '.' and backspace (8) pass only while the editor is enabled. The control codes
// 3, 22, 24, 9, 27 and 1 pass in both modes. Carriage return, line feed, space and DEL are refused
// either way.
TEST_F(SpinTest, AcceptsKeyByEditorEnabled) {
    struct Row {
        char Key;
        bool Enabled, Disabled; // accepted with EditorEnabled True / False
    } rows[] = {
        {'0', true, false},     {'9', true, false},  {'+', true, false},  {'-', true, false},
        {'.', true, false},     {',', false, false}, {'a', false, false}, {' ', false, false},
        {'\x7F', false, false}, {8, true, false},    {13, false, false},  {10, false, false},
        {3, true, true},        {22, true, true},    {24, true, true},    {9, true, true},
        {27, true, true},       {1, true, true},
    };
    for (const Row& r : rows) {
        Edit->SetEditorEnabled(true);
        EXPECT_EQ(Edit->AcceptsKey(r.Key), r.Enabled) << int(r.Key);
        Edit->SetEditorEnabled(false);
        EXPECT_EQ(Edit->AcceptsKey(r.Key), r.Disabled) << int(r.Key);
    }
    // The locale's separator, whatever it is.
    TFormatSettings fs = FormatSettings();
    // The separator is set explicitly so the check does not depend on the host's locale. Once it
    // is ',', the '.' that passed above is refused, so only the current separator counts.
    fs.DecimalSeparator = ',';
    TFormatSettingsScope scope(fs);
    Edit->SetEditorEnabled(true);
    EXPECT_TRUE(Edit->AcceptsKey(','));
    EXPECT_FALSE(Edit->AcceptsKey('.'));
}

// Worked rows: "19" up by 2 gives 21, clamped to 20. Empty text or "abc" reads MinValue, so 5 plus
// 10 gives "15". "2147483648" does not fit an int, reads MinValue 0 and steps to "1". With Min 10
// and Max 2, "5" steps to 6, which is below Min and becomes "10". Stepping past INT_MAX or INT_MIN
// stays at the limit.
TEST_F(SpinTest, StepTable) {
    struct Row {
        int Min, Max, Inc;
        std::string Text;
        bool Up;
        std::string After;
    } rows[] = {
        {0, 20, 2, "19", true, "20"},
        {0, 20, 2, "20", true, "20"},
        {0, 20, 2, "1", false, "0"},
        {0, 20, 2, "", true, "2"},                   // empty reads MinValue
        {5, 50, 10, "abc", true, "15"},              // so does text that is not a number
        {0, 0, 7, "-3", true, "4"},                  // no bounds
        {0, 0, 1, "2147483647", true, "2147483647"}, // saturates instead of overflowing
        {0, 0, 1, "-2147483648", false, "-2147483648"},
        {0, 0, INT_MAX, "-1", false, "-2147483648"},
        {0, 0, 1, "2147483648", true, "1"}, // out of range text reads MinValue
        {10, 2, 1, "5", true, "10"},        // Min > Max: clamps by the tests' order
        {0, 20, 2, " 7 ", true, "9"},
        {0, 0, 1, "$10", true, "1"}, // only decimal numbers count
    };
    // Bounds and increment are set before the text on purpose, because setting the bounds never
    // rewrites existing text.
    for (const Row& r : rows) {
        Edit->SetMinValue(r.Min);
        Edit->SetMaxValue(r.Max);
        Edit->SetIncrement(r.Inc);
        Edit->SetText(r.Text);
        if (r.Up)
            Edit->StepUp();
        else
            Edit->StepDown();
        // The step writes its result back as text, so the check compares strings, including the
        // saturated limits.
        EXPECT_EQ(Edit->GetText(), r.After) << r.Text;
    }
}

// Non-numeric text reads as MinValue but is left as typed when the focus leaves. A number out of
// range, by contrast, is rewritten on leaving.
TEST_F(SpinTest, NonNumericTextStaysAndReadsMinValue) {
    Edit->SetMinValue(3);
    Edit->SetMaxValue(9);
    // The edit is focused before the text is set, so the next Focus(Other) is a real exit from the
    // edit.
    Focus(Edit);
    Edit->SetText("abc");
    EXPECT_EQ(Edit->GetValue(), 3);
    Focus(Other);
    EXPECT_EQ(Edit->GetText(), "abc");
    // Leaving re-clamps a number out of range.
    Focus(Edit);
    Edit->SetText("50");
    Focus(Other);
    // 50 is above MaxValue 9, so leaving rewrites the text to the bound.
    EXPECT_EQ(Edit->GetText(), "9");
    // Text that is not a number is rewritten only when MinValue itself is out of bounds.
    Edit->SetMinValue(10);
    Edit->SetMaxValue(2);
    Focus(Edit);
    Edit->SetText("xyz");
    Focus(Other);
    // "xyz" reads as MinValue 10, which the Min > Max rule clamps to 2, so the text is rewritten
    // to "2".
    EXPECT_EQ(Edit->GetText(), "2");
}

// The initial bounds are 0 and 0, so 50 is accepted unclamped. Narrowing the bounds afterwards
// leaves "50" alone. Setting 25 clamps to 20, which changes the text and fires OnChange. Stepping
// up at 20 yields the same text, so OnChange stays silent.
TEST_F(SpinTest, SettingBoundsDoesNotReclampAndChangeFiresOnlyOnRealChange) {
    int changes = 0;
    Edit->SetOnChange([&](TObject*) { ++changes; });
    Edit->SetValue(50);
    EXPECT_EQ(changes, 1);
    Edit->SetMinValue(0);
    Edit->SetMaxValue(20);
    EXPECT_EQ(Edit->GetText(), "50");
    Edit->SetValue(25);
    EXPECT_EQ(Edit->GetText(), "20");
    EXPECT_EQ(changes, 2);
    Edit->StepUp(); // stays at the bound: no change
    EXPECT_EQ(changes, 2);
}

// Widths below 15 are widened to 15. The up part takes the top H/2 rows. The down part starts one
// row earlier, so the two parts share a row. For example, H 31 gives up 0..15 and down 14..31; H 2
// gives up 0..1 and down 0..2.
TEST_F(SpinTest, SpinButtonGeometry) {
    struct Row {
        int W, H;
        TRect Bounds, UpR, DownR;
    } rows[] = {
        {10, 31, {0, 0, 15, 31}, {0, 0, 15, 15}, {0, 14, 15, 31}},
        {20, 25, {0, 0, 20, 25}, {0, 0, 20, 12}, {0, 11, 20, 25}},
        {15, 17, {0, 0, 15, 17}, {0, 0, 15, 8}, {0, 7, 15, 17}},
        {0, 2, {0, 0, 15, 2}, {0, 0, 15, 1}, {0, 0, 15, 2}},
    };
    auto* sb = Make<TqelSpinButton>(Form, "SB", TRect(0, 0, 20, 25));
    for (const Row& r : rows) {
        sb->SetBounds(0, 0, r.W, r.H);
        EXPECT_EQ(sb->BoundsRect(), r.Bounds) << r.W << "x" << r.H;
        EXPECT_EQ(sb->UpButton()->BoundsRect(), r.UpR) << r.W << "x" << r.H;
        EXPECT_EQ(sb->DownButton()->BoundsRect(), r.DownR) << r.W << "x" << r.H;
    }
    // A stored size below the minimum is corrected after loading.
    delete sb;
    std::string text = WriteComponent(Form);
    auto pos = text.rfind("end");
    text.insert(pos, "  object SB2: TqelSpinButton\n    Left = 200\n    Top = 10\n    Width = 8\n    Height "
                     "= 31\n  end\n");
    TForm* f2 = NewForm();
    ReadComponentText(text, f2);
    auto* sb2 = dynamic_cast<TqelSpinButton*>(f2->FindComponent("SB2"));
    ASSERT_NE(sb2, nullptr);
    // After loading, the width is raised to 15 and the parts are laid out as in the first 31-high
    // row.
    EXPECT_EQ(sb2->GetWidth(), 15);
    EXPECT_EQ(sb2->DownButton()->BoundsRect(), TRect(0, 14, 15, 31));
}

// Each arrow glyph is 9 by 6 pixels. Rows of black are centred on column 4, with widths 0, 1, 3,
// 5, 7, 0 for the up arrow and the reverse for the down arrow. Every other pixel is olive.
TEST_F(SpinTest, BuiltInArrowGlyphs) {
    struct Row {
        TBitmap* Glyph;
        int Widths[6];
    } rows[] = {
        {Up()->GetGlyph(), {0, 1, 3, 5, 7, 0}},
        {Down()->GetGlyph(), {0, 7, 5, 3, 1, 0}},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(r.Glyph->GetWidth(), 9);
        ASSERT_EQ(r.Glyph->GetHeight(), 6);
        // The bottom row is empty in both glyphs, so the bottom-left pixel is background, and that
        // background colour becomes the transparent colour.
        EXPECT_EQ(r.Glyph->GetTransparentColor(), TColor(0x008080)); // olive, from the bottom-left pixel
        for (int y = 0; y < 6; ++y) {
            int black = 0;
            for (int x = 0; x < 9; ++x) {
                const uint32_t p = r.Glyph->GetCanvas()->GetPixel(x, y) & 0xFFFFFF;
                // A pixel belongs to a row of width w when twice its distance from column 4 is
                // below w. For w = 3 that holds for x = 3, 4 and 5 only.
                const bool inRow = std::abs(x - 4) * 2 < r.Widths[y];
                EXPECT_EQ(p, inRow ? 0x000000u : 0x008080u) << x << "," << y;
                black += p == 0;
            }
            EXPECT_EQ(black, r.Widths[y]) << y;
        }
    }
    EXPECT_EQ(Up()->GetNumGlyphs(), 1);
    // The arrow shows black on the button face.
    EXPECT_TRUE(AnyPixelInRect(Up(), Up()->GetClientRect(), 0x000000));
}

// A press steps nothing by itself. Released after 100 ms, before the first repeat at 400 ms, it
// steps exactly once on release and stops the timer, so a later second passes without steps.
TEST_F(SpinTest, ShortClickStepsOnceOnRelease) {
    Edit->SetText("5");
    MouseDown(Up(), 5, 3);
    EXPECT_EQ(Edit->GetText(), "5");
    AdvanceClock(100);
    ProcessMessages();
    MouseUp(Up(), 5, 3);
    EXPECT_EQ(Edit->GetText(), "6");
    EXPECT_FALSE(Up()->AutoRepeatTimer()->GetEnabled());
    AdvanceClock(1000);
    ProcessMessages();
    EXPECT_EQ(Edit->GetText(), "6");
}

// Holding an arrow steps at 400 ms and then every 100 ms. While the pointer is off the button no
// steps happen, yet the timer stays enabled, so returning resumes stepping. The release on the
// button adds one more step.
TEST_F(SpinTest, HeldArrowRepeatsAt400ThenEvery100AndPausesOffTheButton) {
    Edit->SetText("0");
    std::vector<std::pair<int, std::string>> seen;
    int now = 0;
    // Advances the manual clock by the gap since the previous call, then records the time and the
    // text seen after the messages are processed.
    auto advanceTo = [&](int ms) {
        AdvanceClock(static_cast<uint64_t>(ms - now));
        now = ms;
        ProcessMessages();
        seen.emplace_back(ms, Edit->GetText());
    };
    MouseDown(Down(), 5, 5);
    advanceTo(399);
    advanceTo(400);
    advanceTo(499);
    advanceTo(500);
    advanceTo(600);
    // Off the button: no steps, the timer runs on.
    MouseMoveTo(Down(), 5, 60);
    advanceTo(700);
    advanceTo(900);
    EXPECT_TRUE(Down()->AutoRepeatTimer()->GetEnabled());
    // Back on it: the steps resume.
    MouseMoveTo(Down(), 6, 5);
    advanceTo(1000);
    MouseUp(Down(), 6, 5);
    seen.emplace_back(-1, Edit->GetText());
    const std::vector<std::pair<int, std::string>> want = {
        {399, "0"},  {400, "-1"}, {499, "-1"},  {500, "-2"}, {600, "-3"},
        {700, "-3"}, {900, "-3"}, {1000, "-4"}, {-1, "-5"}, // and once more on release
    };
    EXPECT_EQ(seen, want);
}

TEST_F(SpinTest, ReleaseOffTheButtonDoesNotStep) {
    Edit->SetText("0");
    MouseDown(Up(), 5, 3);
    MouseMoveTo(Up(), 5, 80);
    MouseUp(Up(), 5, 80);
    EXPECT_EQ(Edit->GetText(), "0");
    EXPECT_FALSE(Up()->AutoRepeatTimer()->GetEnabled());
}

// The click handler throws at the first repeat, at 400 ms. The exception goes to Application's
// handler once and the repeat timer is stopped, so 300 ms later there is still only one click.
TEST_F(SpinTest, ARaisingRepeatStopsTheTimerAndReachesTheApplication) {
    int handled = 0;
    Application->SetOnException([&](TObject*, const std::exception&) { ++handled; });
    auto* sb = Make<TqelSpinButton>(Form, "SB", TRect(200, 20, 215, 45));
    int clicks = 0;
    sb->SetOnUpClick([&](TObject*) {
        ++clicks;
        throw std::runtime_error("refused");
    });
    MouseDown(sb->UpButton(), 5, 5);
    AdvanceClock(400);
    ProcessMessages();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(sb->UpButton()->AutoRepeatTimer()->GetEnabled());
    AdvanceClock(300);
    ProcessMessages();
    EXPECT_EQ(clicks, 1);
    // The release happens off the button, so no final click runs the throwing handler again.
    MouseMoveTo(sb->UpButton(), 5, 60);
    MouseUp(sb->UpButton(), 5, 60);
    // Clears the handler, because it captures the local counter by reference.
    Application->SetOnException({});
}

// Handlers receive the spin button itself as sender, not the arrow part. Mouse clicks without
// TabStop leave the up part active. With TabStop and the focus, Space clicks the active part, and
// each arrow key clicks its own part and makes it active. That gives the expected order up, down,
// up, down, down, up.
TEST_F(SpinTest, ClicksComeFromTheSpinButton) {
    auto* sb = Make<TqelSpinButton>(Form, "SB", TRect(200, 20, 215, 45));
    std::vector<std::string> log;
    sb->SetOnUpClick([&](TObject* s) { log.push_back(s == sb ? "up" : "up?"); });
    sb->SetOnDownClick([&](TObject* s) { log.push_back(s == sb ? "down" : "down?"); });
    ClickControl(sb->UpButton(), 4, 4);
    ClickControl(sb->DownButton(), 4, 4);
    // The keys: with the focus on the spin button, Space clicks the active part.
    sb->SetTabStop(true);
    Focus(sb);
    EXPECT_EQ(sb->Perform(WM_GETDLGCODE), DLGC_WANTARROWS);
    PressKey(VK_SPACE);
    PressKey(VK_DOWN);
    PressKey(VK_SPACE);
    PressKey(VK_UP);
    // Presses without TabStop left the up part active; the arrow keys choose the part they click.
    EXPECT_EQ(log, (std::vector<std::string>{"up", "down", "up", "down", "down", "up"}));
    EXPECT_EQ(sb->ActiveButton(), sb->UpButton());
}

// Only the active part of a focused spin button carries tmbFocusFrame. The differing pixels at the
// same relative spot show the frame is actually drawn inside the up part.
TEST_F(SpinTest, FocusFrameFollowsTheFocusAndTheActivePart) {
    auto* sb = Make<TqelSpinButton>(Form, "SB", TRect(200, 20, 230, 60));
    sb->SetTabStop(true);
    ProcessMessages();
    EXPECT_FALSE(sb->UpButton()->GetTimerButtonState().Contains(tmbFocusFrame));
    Focus(sb);
    EXPECT_TRUE(sb->UpButton()->GetTimerButtonState().Contains(tmbFocusFrame));
    // The dotted frame is drawn inside the up part.
    EXPECT_NE(PixelAt(sb->UpButton(), 3, 3), PixelAt(sb->DownButton(), 3, 8));
    PressKey(VK_DOWN);
    EXPECT_FALSE(sb->UpButton()->GetTimerButtonState().Contains(tmbFocusFrame));
    EXPECT_TRUE(sb->DownButton()->GetTimerButtonState().Contains(tmbFocusFrame));
    Focus(Other);
    EXPECT_FALSE(sb->DownButton()->GetTimerButtonState().Contains(tmbFocusFrame));
    // Without TabStop the active part never changes.
    sb->SetTabStop(false);
    // The down part was made active by VK_DOWN. Without TabStop, a click on the up part steps but
    // leaves the down part active.
    ClickControl(sb->UpButton(), 4, 4);
    EXPECT_EQ(sb->ActiveButton(), sb->DownButton());
}

// The empty text reads as MinValue 0, so one click gives "1". The click moves the focus to the
// edit, never to the spin button.
TEST_F(SpinTest, PressingAnArrowFocusesTheEdit) {
    Focus(Other);
    ClickControl(Up(), 4, 3);
    EXPECT_TRUE(Edit->Focused());
    EXPECT_EQ(Edit->GetText(), "1");
    // The spin button itself never takes the focus from its edit.
    EXPECT_FALSE(Edit->SpinButton()->Focused());
}

// With bounds 0..3, five more presses stop at 3 instead of going to 7.
TEST_F(SpinTest, ArrowKeysStep) {
    Edit->SetMinValue(0);
    Edit->SetMaxValue(3);
    Focus(Edit);
    PressKey(VK_UP);
    PressKey(VK_UP);
    EXPECT_EQ(Edit->GetText(), "2");
    PressKey(VK_DOWN);
    EXPECT_EQ(Edit->GetText(), "1");
    for (int i = 0; i < 5; ++i) PressKey(VK_UP);
    EXPECT_EQ(Edit->GetText(), "3");
}

// SelectAll makes the typed text replace the old value. 'a' is dropped with exactly one beep.
// Enter, Ctrl+Enter and a raw line feed change nothing, and the count is only bounded below.
TEST_F(SpinTest, TypingKeepsToTheFilterAndBeepsForRefusedKeys) {
    Focus(Edit);
    Edit->SelectAll();
    int beeps = MessageBeepCount();
    TypeText("1a2-");
    EXPECT_EQ(Edit->GetText(), "12-");
    EXPECT_EQ(MessageBeepCount() - beeps, 1);
    beeps = MessageBeepCount();
    // Enter and Ctrl+Enter (line feed) never break the line.
    PressKey(VK_RETURN);
    PressKey(VK_RETURN, TShiftState{ssCtrl});
    Edit->Perform(WM_CHAR, 10);
    EXPECT_EQ(Edit->GetText(), "12-");
    EXPECT_GE(MessageBeepCount() - beeps, 2);
}

// With the editor disabled, no route changes either the text or the clipboard, so cut does not
// copy either. Typing and backspace beep once each. Copying and stepping by arrow key or arrow
// click still work.
TEST_F(SpinTest, DisabledEditorRefusesEveryEditButTheArrowsWork) {
    Edit->SetText("42");
    Edit->SetEditorEnabled(false);
    Focus(Edit);
    SetClipboardText("777");
    struct Route {
        const char* Name;
        std::function<void()> Do;
    } routes[] = {
        {"digit", [&] { TypeText("5"); }},
        {"backspace", [&] { PressKey(VK_BACK); }},
        {"delete", [&] { PressKey(VK_DELETE); }},
        {"ctrl+x", [&] { PressKey('X', TShiftState{ssCtrl}); }},
        {"ctrl+v", [&] { PressKey('V', TShiftState{ssCtrl}); }},
        {"shift+del", [&] { PressKey(VK_DELETE, TShiftState{ssShift}); }},
        {"shift+ins", [&] { PressKey(VK_INSERT, TShiftState{ssShift}); }},
        {"ctrl+z", [&] { PressKey('Z', TShiftState{ssCtrl}); }},
        {"WM_CUT", [&] { Edit->Perform(WM_CUT); }},
        {"WM_PASTE", [&] { Edit->Perform(WM_PASTE); }},
        {"WM_CLEAR", [&] { Edit->Perform(WM_CLEAR); }},
        {"menu cut", [&] { Edit->CutToClipboard(); }},
        {"menu paste", [&] { Edit->PasteFromClipboard(); }},
    };
    for (const Route& r : routes) {
        // Selecting all before each route gives cut, delete and paste something to act on.
        Edit->SelectAll();
        r.Do();
        EXPECT_EQ(Edit->GetText(), "42") << r.Name;
        EXPECT_EQ(GetClipboardText(), "777") << r.Name;
    }
    int beeps = MessageBeepCount();
    TypeText("9");
    PressKey(VK_BACK);
    EXPECT_EQ(MessageBeepCount() - beeps, 2);
    // Copying changes nothing and stays allowed.
    Edit->SelectAll();
    Edit->CopyToClipboard();
    EXPECT_EQ(GetClipboardText(), "42");
    PressKey(VK_UP);
    EXPECT_EQ(Edit->GetText(), "43");
    ClickControl(Down(), 4, 4);
    EXPECT_EQ(Edit->GetText(), "42");
    // With the editor enabled again, paste works.
    Edit->SetEditorEnabled(true);
    SetClipboardText("15");
    Edit->SelectAll();
    PressKey('V', TShiftState{ssCtrl});
    EXPECT_EQ(Edit->GetText(), "15");
}

// The arrow click, a direct StepDown and the up key each beep once under ReadOnly, three in all,
// and the value stays 8.
TEST_F(SpinTest, ReadOnlyArrowsBeepAndKeepTheValue) {
    Edit->SetText("8");
    Edit->SetReadOnly(true);
    int beeps = MessageBeepCount();
    ClickControl(Up(), 4, 3);
    Edit->StepDown();
    Focus(Edit);
    PressKey(VK_UP);
    EXPECT_EQ(Edit->GetText(), "8");
    EXPECT_EQ(MessageBeepCount() - beeps, 3);
}

// Entering by focus change selects all three characters. Entering by a mouse press on the text
// leaves no selection. AutoSelect false never selects.
TEST_F(SpinTest, EnteringSelectsAllUnlessTheMouseIsDownOnTheEdit) {
    Edit->SetText("123");
    Focus(Other);
    Focus(Edit);
    EXPECT_EQ(Edit->GetSelLength(), 3);
    Focus(Other);
    // A press on the text places the caret instead.
    ClickControl(Edit, 10, 8);
    EXPECT_TRUE(Edit->Focused());
    EXPECT_EQ(Edit->GetSelLength(), 0);
    Focus(Other);
    Edit->SetAutoSelect(false);
    Focus(Edit);
    EXPECT_EQ(Edit->GetSelLength(), 0);
}

// The arrows are 15 wide, sit 3 pixels in from the client's right edge and are 5 pixels shorter
// than the edit. The text's format rectangle ends at or before their left edge, and both follow
// width changes.
TEST_F(SpinTest, LayoutKeepsTheTextClearOfTheArrows) {
    TRect fr = Edit->FormatRect();
    TRect sb = Edit->SpinButton()->BoundsRect();
    EXPECT_EQ(sb.Width(), 15);
    EXPECT_LE(fr.Right, sb.Left);
    EXPECT_EQ(sb.Right, Edit->GetClientWidth() - 3);
    EXPECT_EQ(sb.Height(), Edit->GetHeight() - 5);
    // Width changes move the arrows along.
    Edit->SetWidth(160);
    ProcessMessages();
    EXPECT_EQ(Edit->SpinButton()->BoundsRect().Right, 160 - 3);
    EXPECT_LE(Edit->FormatRect().Right, Edit->SpinButton()->GetLeft());
    // Long text never runs under the arrows: the arrows' pixels stay as they were.
    TControl* up = Edit->SpinButton()->UpButton();
    std::vector<uint32_t> before;
    // The pixels sampled along the middle row of the up part must stay the same after long text is
    // set, proving the text never paints over the arrows.
    for (int x = 0; x < up->GetWidth(); ++x) before.push_back(PixelAt(up, x, up->GetHeight() / 2));
    Edit->SetText("8888888888888888888888888888888");
    ProcessMessages();
    for (int x = 0; x < up->GetWidth(); ++x)
        EXPECT_EQ(PixelAt(up, x, up->GetHeight() / 2), before[size_t(x)]) << x;
    // The text stops short of the arrows: its last column of ink lies left of them.
    int lastInk = -1;
    // Only black ink left of the arrows counts. Requiring it within 8 pixels of them shows the
    // long text runs up to the arrows rather than stopping early.
    for (int x = 0; x < Edit->GetWidth(); ++x)
        for (int y = 3; y < Edit->GetHeight() - 3; ++y)
            if (PixelAt(Edit, x, y) == 0x000000 && x < Edit->SpinButton()->GetLeft()) lastInk = x;
    EXPECT_GT(lastInk, Edit->SpinButton()->GetLeft() - 8);
    // Too low a height grows to the minimum.
    Edit->SetAutoSize(false);
    Edit->SetHeight(5);
    ProcessMessages();
    EXPECT_EQ(Edit->GetHeight(), Edit->MinHeight());
    EXPECT_GT(Edit->MinHeight(), 10);
}

// Both bounds are written even at their default 0, and the inner spin button is not written as a
// child. A round trip keeps the bounds, the value and EditorEnabled.
TEST_F(SpinTest, StreamingWritesBothBoundsAndNoChild) {
    std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("MinValue = 0"), std::string::npos) << text;
    EXPECT_NE(text.find("MaxValue = 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("TqelSpinButton"), std::string::npos) << text;
    Edit->SetMinValue(1);
    Edit->SetMaxValue(30);
    Edit->SetValue(12);
    Edit->SetEditorEnabled(false);
    text = WriteComponent(Form);
    TForm* f2 = NewForm();
    ReadComponentText(text, f2);
    auto* e2 = dynamic_cast<TqelSpinEdit*>(f2->FindComponent("Spin"));
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->GetMinValue(), 1);
    EXPECT_EQ(e2->GetMaxValue(), 30);
    EXPECT_EQ(e2->GetValue(), 12);
    EXPECT_FALSE(e2->GetEditorEnabled());
    // One spin button, made by the constructor.
    int buttons = 0;
    for (int i = 0; i < e2->ControlCount(); ++i)
        buttons += dynamic_cast<TqelSpinButton*>(e2->Controls(i)) != nullptr;
    EXPECT_EQ(buttons, 1);
}

} // namespace
} // namespace qel
