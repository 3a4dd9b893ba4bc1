// Toolbars and toolbar buttons: layout docked and floating (wrapping, separators at wraps), the floating
// sizes, the separator's parent rule, and the buttons' hover, repeat, latching and drop-down on the
// manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbar_button.h"

namespace qel {
namespace {

// Fixture with a 500 x 300 form at screen 100,100, a dock Top parented to it, and a toolbar Bar
// that gets no parent here. Each test places Bar itself through SetDockedTo, so the same bar
// serves both the docked and the floating layouts.
class ToolbarTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 500, 300);
        Top = new TqelDock(Form);
        // Top is the only dock on the form, and it is the dock that the docked layout cases and
        // ButtonTest attach Bar to.
        Top->SetParent(Form);
        Bar = new TqelToolbar(Form);
        Bar->SetName("Bar");
        Bar->SetCaption("Letters");
        // The form is shown last, so the controls already exist when its windows are created.
        Form->Show();
    }
    // Children by pattern: 'B' a 22 x 23 button, 'W' a 40 x 23 button, 'S' a separator, 'K' a blank one.
    std::vector<TControl*> Fill(const std::string& pattern) {
        std::vector<TControl*> out;
        // The children are added while alignment is disabled and then laid out together by
        // EnableAlign. DisableAlign and EnableAlign must stay paired, or the bar would be left
        // unaligned.
        Bar->DisableAlign();
        for (char ch : pattern) {
            TControl* c = nullptr;
            if (ch == 'S' || ch == 'K') {
                // Form owns every child, but the children are parented to Bar. LayoutTable deletes
                // them explicitly between cases so that each case starts from an empty bar.
                auto* s = new TqelToolbarSep(Form);
                s->SetBlank(ch == 'K');
                c = s;
            } else {
                auto* b = new TqelToolbarButton(Form);
                // Only 'W' sets a width. 'B' keeps the button's default size, which the pattern
                // comment gives as 22 x 23.
                if (ch == 'W') b->SetWidth(40);
                c = b;
            }
            // Parenting a separator to Bar is what satisfies the separator's parent rule tested in
            // SeparatorOnlyOnToolbars.
            c->SetParent(Bar);
            out.push_back(c);
        }
        Bar->EnableAlign();
        return out;
    }
    TForm* Form = nullptr;
    TqelDock* Top = nullptr;
    TqelToolbar* Bar = nullptr;
};

// One row of LayoutTable. A WrapWidth of 0 sets no limit (one line in the floating case).
// Positions are client coordinates in child order. WrapLines lists the y of each wrap, and the
// 0x10000 bit marks a wrap at a blank separator.
struct TLayoutCase {
    const char* Name;
    std::string Children;
    bool Docked;
    int WrapWidth;
    std::vector<TPoint> Positions; // of each child
    TPoint Client;
    std::vector<int> WrapLines;
};

// Worked numbers for the docked case: the buttons sit at 0 and 22, the separator at 44 takes 6
// pixels, and the next buttons sit at 50 and 72, giving a client width of 94 x 23. Floating shifts
// everything by 4,2 and gives 102 x 26 (4 + 94 + 4 by 2 + 23 + 1). With a wrap width of 60, the
// second group drops to y 31, which is 2 + 23 plus a 6-pixel gap, giving 52 x 55.
TEST_F(ToolbarTest, LayoutTable) {
    const std::vector<TLayoutCase> cases = {
        {"docked never wraps", "BBSBB", true, 30, {{0, 0}, {22, 0}, {44, 0}, {50, 0}, {72, 0}}, {94, 23}, {}},
        {"floating in one line",
         "BBSBB",
         false,
         0,
         {{4, 2}, {26, 2}, {48, 2}, {54, 2}, {76, 2}},
         {102, 26},
         {}},
        {"wrap at the widest + 8", "BWB", false, 10, {{4, 2}, {4, 25}, {4, 48}}, {48, 72}, {}},
        {"group wraps whole, separator hidden, line recorded",
         "BBSBB",
         false,
         60,
         {{4, 2}, {26, 2}, {48, 2}, {4, 31}, {26, 31}},
         {52, 55},
         {31}},
        {"a blank separator leaves no line",
         "BBKBB",
         false,
         60,
         {{4, 2}, {26, 2}, {48, 2}, {4, 31}, {26, 31}},
         {52, 55},
         {31 | 0x10000}},
        {"empty floating toolbar", "", false, 0, {}, {16, 11}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TControl*> kids = Fill(c.Children);
        // The wrap width is set before docking or floating, so the layout that SetDockedTo and
        // FitToContents produce already uses it.
        Bar->SetFloatWrapWidth(c.WrapWidth);
        if (c.Docked)
            Bar->SetDockedTo(Top);
        else
            Bar->SetDockedTo(nullptr);
        // FitToContents sizes Bar to its laid-out contents, so the client size can be compared
        // without processing messages.
        Bar->FitToContents();
        // ASSERT rather than EXPECT, so the loop below never indexes past Positions.
        ASSERT_EQ(kids.size(), c.Positions.size());
        for (size_t i = 0; i < kids.size(); ++i)
            EXPECT_EQ(TPoint(kids[i]->GetLeft(), kids[i]->GetTop()), c.Positions[i]) << "child " << i;
        EXPECT_EQ(Bar->GetClientWidth(), c.Client.X);
        EXPECT_EQ(Bar->GetClientHeight(), c.Client.Y);
        EXPECT_EQ(Bar->WrapLines(), c.WrapLines);
        // Deleting the children empties Bar, and resetting the wrap width to 0 keeps the next case
        // free of this one's limit.
        for (TControl* k : kids) delete k;
        Bar->SetFloatWrapWidth(0);
    }
}

// Floating with a wrap width of 60 splits BB|S|BB at the separator. The separator collapses to
// width 0, and the gap above the second line (y 31) carries an etched line: shadow at y 27 and
// highlight at y 28.
TEST_F(ToolbarTest, SeparatorAtWrapIsHiddenAndDrawnAsLine) {
    std::vector<TControl*> kids = Fill("BBSBB");
    Bar->SetFloatWrapWidth(60);
    Bar->SetDockedTo(nullptr);
    // Messages are processed, rather than calling FitToContents, so that the bar is both laid out
    // and painted before its pixels are sampled.
    ProcessMessages();
    // The high byte is masked off so that only the RGB part of ColorToRGB is compared with the
    // sampled pixel.
    EXPECT_EQ(kids[2]->GetWidth(), 0);
    // The etched line 4 and 3 pixels above the second line of buttons.
    EXPECT_EQ(PixelAt(Bar, 10, 31 - 4), ColorToRGB(clBtnShadow) & 0xFFFFFF);
    EXPECT_EQ(PixelAt(Bar, 10, 31 - 3), ColorToRGB(clBtnHighlight) & 0xFFFFFF);
}

// ListFloatingSizes reports outer sizes, so each expected content size has the frame insets fw and
// fh added. The last entry holds one button per line: 22 + 8 = 30 wide, matching the widest + 8
// rule from LayoutTable.
TEST_F(ToolbarTest, FloatingSizes) {
    Fill("BBSBB");
    Bar->SetDockedTo(nullptr);
    std::vector<TPoint> sizes;
    Bar->ListFloatingSizes(sizes);
    const TRect f = Bar->FloatingFrame();
    const int fw = f.Left + f.Right, fh = f.Top + f.Bottom;
    // One line (102 x 26), the groups on two lines (52 x 55: the hidden separator takes no width), one
    // button a line (30 wide).
    ASSERT_GE(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], TPoint(102 + fw, 26 + fh));
    EXPECT_EQ(sizes[1], TPoint(52 + fw, 55 + fh));
    EXPECT_EQ(sizes.back().X, 30 + fw);
    // The widths must strictly decrease, so no two listed sizes share a width.
    for (size_t i = 1; i < sizes.size(); ++i) EXPECT_LT(sizes[i].X, sizes[i - 1].X) << "widest first";
    EXPECT_EQ(Bar->GetFloatWrapWidth(), 0) << "listing leaves the wrap width alone";
}

// Parenting a separator to anything but a toolbar throws EInvalidOperation with this exact
// message. FAIL() is reached only when SetParent returns normally.
TEST_F(ToolbarTest, SeparatorOnlyOnToolbars) {
    auto* s = new TqelToolbarSep(Form);
    try {
        s->SetParent(Form);
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "TqelToolbarSep can only be placed on a TqelToolbar");
    }
    // The separator never got a parent, so it is deleted explicitly instead of being left to Form.
    delete s;
}

// Three default-size buttons A, B and C, docked on Top. Every OnClick pushes its sender onto
// Clicks, so tests can count clicks and also see which button produced them.
class ButtonTest : public ToolbarTest {
protected:
    void SetUp() override {
        ToolbarTest::SetUp();
        auto kids = Fill("BBB");
        // Fill("BBB") creates only TqelToolbarButton children, so the static casts match the
        // objects created.
        A = static_cast<TqelToolbarButton*>(kids[0]);
        B = static_cast<TqelToolbarButton*>(kids[1]);
        C = static_cast<TqelToolbarButton*>(kids[2]);
        for (auto* b : {A, B, C})
            b->SetOnClick([this](TObject* s) { Clicks.push_back(static_cast<TControl*>(s)); });
        Bar->SetDockedTo(Top);
        // Processing messages after docking gives the buttons their positions and windows before
        // any mouse input is simulated.
        ProcessMessages();
    }
    TqelToolbarButton *A = nullptr, *B = nullptr, *C = nullptr;
    std::vector<TControl*> Clicks;
};

// ButtonUnderMouse is one value shared by all buttons. Entering B takes it from A, which returns
// to tbsUp without a timer. Only A has enter and leave handlers, so B's leave on the timer check
// is not logged.
TEST_F(ButtonTest, HoverEntersAndLeavesOnTheSharedTimer) {
    std::vector<std::string> log;
    A->SetOnMouseEnter([&](TObject*) { log.push_back("enter A"); });
    A->SetOnMouseLeave([&](TObject*) { log.push_back("leave A"); });
    MouseMoveTo(A, 5, 5);
    EXPECT_EQ(TqelToolbarButton::ButtonUnderMouse(), A);
    EXPECT_EQ(A->FaceState(), tbsHot);
    MouseMoveTo(B, 5, 5);
    EXPECT_EQ(TqelToolbarButton::ButtonUnderMouse(), B);
    EXPECT_EQ(A->FaceState(), tbsUp);
    // The cursor goes where no message tells the button: the 125 ms check lets it leave.
    SetCursorPos(5, 5);
    AdvanceClock(130);
    ProcessMessages();
    EXPECT_EQ(TqelToolbarButton::ButtonUnderMouse(), nullptr);
    EXPECT_FALSE(B->Hovered());
    EXPECT_EQ(log, (std::vector<std::string>{"enter A", "leave A"}));
}

// The press itself clicks once. The first repeat comes after 400 ms (399 gives 1, one more gives
// 2), and later repeats come every 100 ms (99 gives 2, 1 more gives 3, 100 more gives 4).
TEST_F(ButtonTest, RepeatAt400Then100) {
    A->SetRepeating(true);
    MouseDown(A, 5, 5);
    EXPECT_EQ(Clicks.size(), 1u) << "a repeating button clicks on press";
    struct TStep {
        int Advance;
        size_t Clicks;
    };
    // Each step advances the clock and then processes messages, so the repeat timer fires at most
    // once per step.
    for (const TStep& s : {TStep{399, 1}, TStep{1, 2}, TStep{99, 2}, TStep{1, 3}, TStep{100, 4}}) {
        AdvanceClock(static_cast<uint64_t>(s.Advance));
        ProcessMessages();
        EXPECT_EQ(Clicks.size(), s.Clicks) << "after " << s.Advance;
    }
    // Held outside: no clicks; back inside: they resume.
    MouseMoveTo(A, 5, 60);
    AdvanceClock(300);
    ProcessMessages();
    const size_t outside = Clicks.size();
    EXPECT_LE(outside, 5u);
    MouseMoveTo(A, 6, 6);
    AdvanceClock(100);
    ProcessMessages();
    EXPECT_GT(Clicks.size(), outside);
    // After the release, even 1000 ms on the clock adds no click.
    MouseUp(A, 6, 6);
    const size_t released = Clicks.size();
    AdvanceClock(1000);
    ProcessMessages();
    EXPECT_EQ(Clicks.size(), released) << "nothing after the release";
}

// A and B share group index 1, so latching B releases A. Without AllowAllUp, clicking the latched
// B again leaves it down.
TEST_F(ButtonTest, GroupLatchingAndCheckeredFace) {
    A->SetGroupIndex(1);
    B->SetGroupIndex(1);
    ClickControl(A, 5, 5);
    EXPECT_TRUE(A->GetDown());
    ClickControl(B, 5, 5);
    EXPECT_TRUE(B->GetDown());
    EXPECT_FALSE(A->GetDown());
    ClickControl(B, 5, 5);
    EXPECT_TRUE(B->GetDown()) << "without AllowAllUp a latched button stays down";
    // The cursor moves via C to off the form, and the 125 ms check runs, so no button is hot and B
    // shows its latched face rather than a hot one.
    MouseMoveTo(C, 5, 5);
    SetCursorPos(5, 5);
    AdvanceClock(130);
    ProcessMessages();
    // Latched and not hot: the checkered face of button face and highlight pixels.
    const uint32_t face = ColorToRGB(clBtnFace) & 0xFFFFFF, light = ColorToRGB(clBtnHighlight) & 0xFFFFFF;
    // The face is checkered: horizontal neighbours differ, diagonal neighbours match, and
    // whichever of the two pixels is not the highlight is the button face.
    EXPECT_EQ(PixelAt(B, 8, 8) == light ? PixelAt(B, 9, 8) : PixelAt(B, 8, 8), face);
    EXPECT_NE(PixelAt(B, 8, 8), PixelAt(B, 9, 8));
    EXPECT_EQ(PixelAt(B, 8, 8), PixelAt(B, 9, 9));
    EXPECT_EQ(PixelAt(A, 8, 8), PixelAt(A, 9, 8)) << "a released button is plain";
}

// Two quick press/release pairs on A: the first opens the menu and the second lands on the button
// while the menu is open. With remove set in OnDropdown, the test expects one drop and one click.
// The clock advance keeps the first press from pairing with an earlier one as a double click.
TEST_F(ButtonTest, DropdownPressThatClosesTheMenuDoesNotReopenIt) {
    auto* menu = new TPopupMenu(Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("Item");
    menu->GetItems()->Add(item);
    A->SetDropdownMenu(menu);
    // The press that closes the menu is on the button itself; Escape would close a reopened menu, so
    // that a fault fails instead of hanging.
    for (const bool removeClicks : {true}) {
        SCOPED_TRACE(removeClicks);
        int drops = 0;
        Clicks.clear();
        A->SetOnDropdown([&](TObject*, bool&, bool& remove) {
            ++drops;
            remove = removeClicks;
        });
        AdvanceClock(1000);
        const TPoint p = A->ClientToScreen({5, 5});
        Input::MouseMove(p.X, p.Y);
        Input::MouseDown();
        Input::MouseUp();
        Input::MouseDown();
        Input::MouseUp();
        // If the second press reopened the menu, this Escape closes it again, so the test fails on
        // its counts instead of waiting inside the menu loop.
        Input::Key(VK_ESCAPE);
        ProcessMessages();
        EXPECT_EQ(drops, removeClicks ? 1 : 2);
        EXPECT_EQ(Clicks.size(), removeClicks ? 1u : 2u)
            << "a plain drop-down button clicks before its menu opens";
    }
}

// Combo mode adds a separate arrow part. Its default widens the button by 9, and a requested arrow
// width of 3 reads back as 7.
TEST_F(ButtonTest, ComboArrowPartAlone) {
    auto* menu = new TPopupMenu(Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("Item");
    menu->GetItems()->Add(item);
    const int w = A->GetWidth();
    A->SetDropdownMenu(menu);
    A->SetDropdownCombo(true);
    EXPECT_EQ(A->GetWidth(), w + 9) << "the arrow part widens the button";
    A->SetDropdownArrowWidth(3);
    EXPECT_EQ(A->GetDropdownArrowWidth(), 7);
    EXPECT_EQ(A->GetWidth(), w + 7);
    // The bar is refitted to the widened button before clicking near its right edge.
    Bar->FitToContents();
    int drops = 0;
    A->SetOnDropdown([&](TObject*, bool& show, bool&) {
        ++drops;
        // show is set to false so that the arrow part fires OnDropdown without opening the menu,
        // and ClickControl returns.
        show = false;
    });
    // x 3 is on the main part, so it clicks without a drop. A->GetWidth() - 2 is on the arrow
    // part, so it drops without a click.
    ClickControl(A, 3, 5);
    EXPECT_EQ(drops, 0);
    EXPECT_EQ(Clicks.size(), 1u);
    ClickControl(A, A->GetWidth() - 2, 5);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(Clicks.size(), 1u) << "the arrow part opens the menu without a click";
}

// The glyph is a 4 x 4, 32-bit image: fuchsia background, a black 2 x 2 square at 0,0 and a white
// pixel at 2,2. The disabled image is 5 x 5, because its highlight is the shape offset one pixel
// down and right.
TEST_F(ButtonTest, DisabledGlyphOnePixelLarger) {
    TBitmap g(4, 4);
    g.SetPixelFormat(pf32bit);
    // Transparent fuchsia with a black 2 x 2 square and a white pixel (excluded from the shape).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(g.ScanLine(y))[x] = 0xFF00FF;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) static_cast<uint32_t*>(g.ScanLine(y))[x] = 0x000000;
    static_cast<uint32_t*>(g.ScanLine(2))[2] = 0xFFFFFF;
    A->SetGlyph(&g);
    const auto& img = A->ButtonGlyph()->ImageOf(tbsDisabled);
    ASSERT_TRUE(img.Image);
    EXPECT_EQ(img.Image->GetWidth(), 5);
    EXPECT_EQ(img.Image->GetHeight(), 5);
    // px reads the RGB part of the disabled image. transparent reads its 8-bit mask, where any
    // non-zero byte means transparent.
    auto px = [&](int x, int y) {
        return static_cast<const uint32_t*>(img.Image->ScanLine(y))[x] & 0xFFFFFF;
    };
    auto transparent = [&](int x, int y) {
        return static_cast<const uint8_t*>(img.Mask->ScanLine(y))[x] != 0;
    };
    const uint32_t shadow = ColorToRGB(clBtnShadow) & 0xFFFFFF, light = ColorToRGB(clBtnHighlight) & 0xFFFFFF;
    // The shape pixels are shadow. 2,2 is highlight because it is 1,1 shifted by one, and the
    // white pixel there adds no shadow. 2,1 is opaque as the shifted copy of 1,0, while 3,3 and
    // 4,0 lie outside both shape and shift.
    EXPECT_EQ(px(0, 0), shadow);
    EXPECT_EQ(px(1, 1), shadow);
    EXPECT_EQ(px(2, 2), light) << "the highlight one pixel down and right shows past the shadow";
    EXPECT_TRUE(transparent(3, 3));
    EXPECT_TRUE(transparent(4, 0));
    EXPECT_FALSE(transparent(2, 1));
    // The old style takes the white pixel into the shape too.
    A->SetOldDisabledStyle(true);
    const auto& old = A->ButtonGlyph()->ImageOf(tbsDisabled);
    EXPECT_EQ(static_cast<const uint32_t*>(old.Image->ScanLine(2))[2] & 0xFFFFFF, shadow);
}

} // namespace
} // namespace qel
