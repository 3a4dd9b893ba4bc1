/*
 * Tests TqelSplitBar and TqelBiSplit. TqelSplitBar sits between two sibling windows, takes over
 * their alignment, and moves the boundary between them through Pos, Percent, arrow keys or mouse
 * drags in several move styles. TqelBiSplit is a container holding two TqelSplitPane children and
 * a divider with bevels, limits, scaling and locks. The drag tests take whole-screen snapshots
 * before, during and after a drag, showing that the XOR line is drawn exactly and leaves nothing
 * behind. Streaming to and from form text is also checked, and so is the crossing cursor's screen
 * slot, in a separate process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "layout/split.h"
#include "platform/controls/extctrls.h"
#include "platform/core/filer.h"
#include "platform/graphics/color.h"
#include "platform/system/cursors.h"
#include "tests/layout/layout_fixture.h"

namespace qel {
namespace {

using testing_support::LayoutTest;

// Turns a TColor, including system colours such as clBtnHighlight, into the value the screen
// read-back returns, so that expectations can be compared directly with PixelAt.
uint32_t Px(TColor c) {
    return ColorRefToPixel(ColorToColorRef(c));
}

// ---- the split bar
// --------------------------------------------------------------------------------------------

class SplitBarTest : public LayoutTest {
protected:
    // A and B fill a 400x300 client on either side of the bar, and Moves counts OnSplitMove
    // events.
    void SetUp() override {
        LayoutTest::SetUp();
        Form = ShowForm(400, 300);
        A = new TPanel(Form);
        A->SetParent(Form);
        A->SetColor(TColor(0x0000C0));
        B = new TPanel(Form);
        B->SetParent(Form);
        B->SetColor(TColor(0x00C000));
        Bar = new TqelSplitBar(Form);
        Bar->SetParent(Form);
        Bar->SetWindowA(A);
        Bar->SetWindowB(B);
        Bar->SetOnSplitMove(TNotifyEvent([this](TObject*) { ++Moves; }));
        Settle();
    }
    TForm* Form = nullptr;
    TPanel* A = nullptr;
    TPanel* B = nullptr;
    TqelSplitBar* Bar = nullptr;
    int Moves = 0;
};

TEST_F(SplitBarTest, TakesOverTheAlignmentOfBothWindows) {
    EXPECT_EQ(A->GetAlign(), alLeft);
    EXPECT_EQ(Bar->GetAlign(), alLeft);
    EXPECT_EQ(B->GetAlign(), alClient);
    // A default position of 200 is half the 400-pixel client width. B starts at 204 because the
    // bar's default thickness is 4.
    EXPECT_EQ(A->GetWidth(), 200);
    EXPECT_EQ(Bar->GetPos(), 200);
    EXPECT_EQ(Bar->GetWidth(), 4);
    EXPECT_EQ(B->GetLeft(), 204);
    EXPECT_EQ(Bar->GetCursor(), crDefault);
    // The bar's own GetCursor reports the cursor property, which is still crDefault. The control
    // cursor actually in use, read through TControl, is the split cursor for the current axis.
    EXPECT_EQ(Bar->TControl::GetCursor(), crHSplit);
    Bar->SetLayout(bslHorz);
    EXPECT_EQ(A->GetAlign(), alTop);
    // In the horizontal layout the default is half the client height: 300 / 2 = 150.
    EXPECT_EQ(A->GetHeight(), 150);
    EXPECT_EQ(Bar->GetPos(), 150);
    EXPECT_EQ(Bar->TControl::GetCursor(), crVSplit);
}

struct BarClampCase {
    int Min, Max, Request, Expected;
};

class SplitBarClamp : public SplitBarTest, public ::testing::WithParamInterface<BarClampCase> {};

// After the clamp, A's width equals the position and B starts right after the 4-pixel bar. For the
// 1000 request, the largest position is 400 - 4 - 1 = 395. A Max of 0 means there is no maximum.
TEST_P(SplitBarClamp, PositionStaysWithinMinMaxAndTheParent) {
    const BarClampCase c = GetParam();
    Bar->SetMin(c.Min);
    Bar->SetMax(c.Max);
    Bar->SetPos(c.Request);
    EXPECT_EQ(Bar->GetPos(), c.Expected);
    EXPECT_EQ(A->GetWidth(), c.Expected);
    EXPECT_EQ(B->GetLeft(), c.Expected + 4);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitBarClamp,
                         ::testing::Values(BarClampCase{0, 0, 1000, 395}, // stops one pixel before its width
                                           BarClampCase{0, 0, -20, 0}, BarClampCase{50, 0, 10, 50},
                                           BarClampCase{0, 120, 300, 120}, BarClampCase{30, 120, 90, 90},
                                           BarClampCase{0, 390, 398, 390}));

struct MinMaxCase {
    int Min, Max;       // set in this order
    int NewMin, NewMax; // set afterwards (-1: not set)
    int ExpectMin, ExpectMax;
};

class SplitBarLimits : public SplitBarTest, public ::testing::WithParamInterface<MinMaxCase> {};

// The first four values are set in order. The check below then confirms that the position was
// pulled inside whatever limits resulted.
TEST_P(SplitBarLimits, MinAndMaxAdjustEachOther) {
    const MinMaxCase c = GetParam();
    Bar->SetMin(c.Min);
    Bar->SetMax(c.Max);
    if (c.NewMin >= 0) Bar->SetMin(c.NewMin);
    if (c.NewMax >= 0) Bar->SetMax(c.NewMax);
    EXPECT_EQ(Bar->GetMin(), c.ExpectMin);
    EXPECT_EQ(Bar->GetMax(), c.ExpectMax);
    EXPECT_GE(Bar->GetPos(), Bar->GetMin());
    // A Max of 0 means there is no upper limit, so the upper bound is checked only when a maximum
    // exists.
    if (Bar->GetMax() != 0) {
        EXPECT_LE(Bar->GetPos(), Bar->GetMax());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitBarLimits,
    ::testing::Values(MinMaxCase{10, 5, -1, -1, 10, 14},    // Max >= Thickness + Min
                      MinMaxCase{0, 100, 150, -1, 96, 100}, // Min above Max: Max - Thickness
                      MinMaxCase{0, 100, -1, 0, 0, 0},      // 0 removes the maximum
                      MinMaxCase{0, 2, 10, -1, 0, 4},       // Max - Thickness below 0 becomes 0
                      MinMaxCase{250, 0, -1, -1, 250, 0},   // moves up to Min
                      MinMaxCase{0, 150, -1, -1, 0, 150})); // moves back to Max

TEST_F(SplitBarTest, PercentFollowsThePositionAndSetsIt) {
    // 25 percent of the 400-pixel width is 100.
    Bar->SetPercent(25);
    EXPECT_EQ(Bar->GetPos(), 100);
    EXPECT_EQ(Bar->GetPercent(), 25);
    Bar->SetPos(395);
    // 395 reads as 100 percent even though 395 * 100 / 400 is 98.75, because 395 is the largest
    // position the bar can take.
    EXPECT_EQ(Bar->GetPercent(), 100);
    Bar->SetPos(394);
    EXPECT_EQ(Bar->GetPercent(), 98); // 98.5 rounds to even
}

// Thickness is held to the range 1..10. The width follows it, and SetBounds cannot widen the bar
// past it.
TEST_F(SplitBarTest, ThicknessStaysBetweenOneAndTen) {
    Bar->SetThickness(0);
    EXPECT_EQ(Bar->GetThickness(), 1);
    EXPECT_EQ(Bar->GetWidth(), 1);
    Bar->SetThickness(25);
    EXPECT_EQ(Bar->GetThickness(), 10);
    EXPECT_EQ(Bar->GetWidth(), 10);
    Bar->SetBounds(Bar->GetLeft(), Bar->GetTop(), 40, Bar->GetHeight());
    EXPECT_EQ(Bar->GetWidth(), 10);
}

struct KeyCase {
    uint16_t Key;
    bool Shift;
    int Expected;
};

class SplitBarKeys : public SplitBarTest, public ::testing::WithParamInterface<KeyCase> {};

// Moves is reset after focusing so that only the key's own event is counted. Each arrow press
// fires exactly one OnSplitMove.
TEST_P(SplitBarKeys, ArrowsMoveTheBar) {
    const KeyCase c = GetParam();
    Bar->SetPos(200);
    Bar->SetFocus();
    Settle();
    Moves = 0;
    Input::Key(c.Key, c.Shift);
    Settle();
    EXPECT_EQ(Bar->GetPos(), c.Expected);
    EXPECT_EQ(Moves, 1);
}

// Plain arrows step 10 pixels from 200. With Shift the bar jumps to the limit: 0 on the left, or
// 395 on the right.
INSTANTIATE_TEST_SUITE_P(Table, SplitBarKeys,
                         ::testing::Values(KeyCase{VK_LEFT, false, 190}, KeyCase{VK_RIGHT, false, 210},
                                           KeyCase{VK_LEFT, true, 0},
                                           KeyCase{VK_RIGHT, true, 395})); // far right limit

TEST_F(SplitBarTest, ClaimsOnlyTheArrowsOfItsAxisWhileMovable) {
    // WM_GETDLGCODE is sent with the key as wParam. A bar in the default side-by-side layout
    // claims left and right but not up. Once it cannot move, it claims neither.
    EXPECT_EQ(Bar->Perform(WM_GETDLGCODE, VK_LEFT), DLGC_WANTARROWS);
    EXPECT_EQ(Bar->Perform(WM_GETDLGCODE, VK_UP), 0);
    Bar->SetWindowB(nullptr);
    EXPECT_EQ(Bar->Perform(WM_GETDLGCODE, VK_LEFT), 0);
}

TEST_F(SplitBarTest, WithOnlyWindowAItNeitherMovesNorClaims) {
    Bar->SetPos(200);
    Bar->SetWindowB(nullptr);
    EXPECT_FALSE(Bar->CanMove());
    EXPECT_EQ(Bar->GetAlign(), alNone);
    EXPECT_EQ(Bar->TControl::GetCursor(), crDefault);
    Bar->SetCursor(crHandPoint);
    EXPECT_EQ(Bar->TControl::GetCursor(), crHandPoint);
    const int left = Bar->GetLeft();
    Bar->SetFocus();
    Settle();
    Input::Key(VK_RIGHT);
    // Both the key press and the 59-pixel drag must leave the bar and A where they were, and fire
    // no event.
    Input::Drag(At(Bar, 1, 50), At(Bar, 60, 50));
    Settle();
    EXPECT_EQ(Bar->GetLeft(), left);
    EXPECT_EQ(A->GetWidth(), 200);
    EXPECT_EQ(Moves, 0);
}

TEST_F(SplitBarTest, AWindowThatIsNoSiblingOrTheSameTwiceCountsAsMissing) {
    auto* other = new TForm(Application);
    auto* stranger = new TPanel(other);
    stranger->SetParent(other);
    // A panel on another form is no sibling of the bar, so the bar cannot move and gives up its
    // alignment.
    Bar->SetWindowB(stranger);
    EXPECT_FALSE(Bar->CanMove());
    EXPECT_EQ(Bar->GetAlign(), alNone);
    Bar->SetWindowB(A);
    EXPECT_FALSE(Bar->CanMove());
    Bar->SetWindowB(B);
    EXPECT_TRUE(Bar->CanMove());
}

// A bar with no parent still turns its thickness into its width, but it leaves A alone whatever
// position or percent is requested.
TEST_F(SplitBarTest, ABarWithoutParentDoesNothing) {
    auto* loose = new TqelSplitBar(Form);
    loose->SetWindowA(A);
    loose->SetWindowB(B);
    loose->SetPercent(50);
    loose->SetThickness(6);
    loose->SetPos(30);
    EXPECT_FALSE(loose->CanMove());
    EXPECT_EQ(loose->GetWidth(), 6);
    EXPECT_EQ(A->GetWidth(), 200);
}

TEST_F(SplitBarTest, RemovingAWindowClearsTheReference) {
    delete B;
    B = nullptr;
    EXPECT_EQ(Bar->GetWindowB(), nullptr);
    EXPECT_EQ(Bar->GetAlign(), alNone);
    EXPECT_FALSE(Bar->CanMove());
}

// The pixel a move style's pattern XORs into the screen at (x, y).
uint32_t PatternAt(TqelSplitMoveStyle style, int x, int y) {
    uint32_t light = style == qmsDark          ? 0xFFFFFF
                     : style == qmsMedium      ? 0xC0C0C0
                     : style == qmsMediumLight ? 0x808080
                                               : 0x404040;
    if (style == qmsBlack) return 0xFFFFFF;
    return ((x + y) & 1) ? light : 0;
}

class SplitBarDrag : public SplitBarTest, public ::testing::WithParamInterface<TqelSplitMoveStyle> {};

// The mouse is pressed at bar point (1, 100), which is form x 201, and moved 60 to the right. The
// new position is the mouse's client x, 201 + 60 = 261, not the bar's left edge plus 60.
TEST_P(SplitBarDrag, LineIsDrawnAndErasedAndOnlyTheWindowsMove) {
    const TqelSplitMoveStyle style = GetParam();
    Bar->SetSplitMoveStyle(style);
    Bar->SetPos(200);
    // The repaint puts the screen in a settled state, so the snapshot can be compared pixel for
    // pixel later.
    RepaintAll();
    const std::vector<uint32_t> before = Screen();
    const TPoint origin = Form->ClientToScreen({0, 0});
    Input::MouseMove(At(Bar, 1, 100).X, At(Bar, 1, 100).Y);
    Input::MouseDown();
    Settle();
    Input::MouseMove(At(Bar, 1, 100).X + 60, At(Bar, 1, 100).Y);
    Settle();
    ASSERT_TRUE(Bar->Dragging());
    TDibPtr s = GetScreenSurface();
    const int sw = s->Width();
    if (style == qmsImmediate) {
        EXPECT_EQ(A->GetWidth(), 261);
        EXPECT_EQ(Bar->DragLineRect(), TRect());
    } else {
        EXPECT_EQ(A->GetWidth(), 200) << "the windows wait for the release";
        if (style == qmsNoLine) {
            EXPECT_EQ(Bar->DragLineRect(), TRect());
            EXPECT_EQ(Screen(), before);
        } else {
            // The line is as wide as the thickness, 4, and as tall as the client, 300, starting at
            // the new position 261.
            ASSERT_EQ(Bar->DragLineRect(), (TRect{261, 0, 265, 300}));
            // Every pixel of the line is the old pixel XOR the pattern; the old line place is back.
            for (int y = 0; y < 300; y += 7)
                for (int x = 261; x < 265; ++x) {
                    const int sx = origin.X + x, sy = origin.Y + y;
                    // Screen() stores rows one after another, so the pixel at (sx, sy) is at index
                    // sy * width + sx.
                    const uint32_t old = before[static_cast<size_t>(sy) * sw + sx];
                    ASSERT_EQ(s->GetPixel(sx, sy), old ^ PatternAt(style, x, y)) << x << "," << y;
                }
            for (int y = 0; y < 300; y += 13) {
                // Column 201 lies inside the bar's old place (200..203). With the windows still
                // waiting for the release, it must show the same pixels as before the drag.
                const int sx = origin.X + 201, sy = origin.Y + y;
                EXPECT_EQ(s->GetPixel(sx, sy), before[static_cast<size_t>(sy) * sw + sx]);
            }
        }
    }
    Input::MouseUp();
    Settle();
    EXPECT_FALSE(Bar->Dragging());
    EXPECT_EQ(A->GetWidth(), 261);
    EXPECT_EQ(Bar->GetPos(), 261);
    EXPECT_GE(Moves, 1);
    // Nothing of the line is left: a full repaint changes no pixel.
    const std::vector<uint32_t> after = Screen();
    // If any XOR pixel had been left behind, the repaint would overwrite it and the two snapshots
    // would differ.
    RepaintAll();
    EXPECT_EQ(Screen(), after);
    // Outside the form nothing changed at all.
    for (int y = 0; y < s->Height(); y += 5) {
        // Column 420 is 20 pixels past the right edge of the 400-wide client, so it lies outside
        // the form.
        const int x = origin.X + 420;
        EXPECT_EQ(s->GetPixel(x, y), before[static_cast<size_t>(y) * sw + x]);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, SplitBarDrag,
                         ::testing::Values(qmsBlack, qmsDark, qmsMedium, qmsMediumLight, qmsLight, qmsNoLine,
                                           qmsImmediate));

// The mouse is released only after capture has been lost, and that release must not apply the
// 40-pixel move.
TEST_F(SplitBarTest, LostCaptureErasesTheLineUnlocksAndKeepsThePosition) {
    Bar->SetPos(200);
    RepaintAll();
    const std::vector<uint32_t> before = Screen();
    Input::MouseMove(At(Bar, 1, 100).X, At(Bar, 1, 100).Y);
    Input::MouseDown();
    Settle();
    Input::MouseMove(At(Bar, 1, 100).X + 40, At(Bar, 1, 100).Y);
    Settle();
    ASSERT_TRUE(Bar->Dragging());
    ASSERT_NE(Screen(), before);
    ReleaseCapture();
    Settle();
    EXPECT_FALSE(Bar->Dragging());
    EXPECT_EQ(Bar->GetPos(), 200);
    EXPECT_EQ(Screen(), before);
    // The parent paints again: a colour change shows.
    A->SetColor(TColor(0x804020));
    Settle();
    EXPECT_EQ(PixelAt(A, 50, 50), Px(TColor(0x804020)));
    Input::MouseUp();
    Settle();
    EXPECT_EQ(Bar->GetPos(), 200);
}

// ---- the split container
// --------------------------------------------------------------------------------------

class BiSplitTest : public LayoutTest {
protected:
    // A 200x100 container at (10, 10). The H and V counters record each divider's move events
    // separately.
    void SetUp() override {
        LayoutTest::SetUp();
        Form = ShowForm(400, 300);
        Split = new TqelBiSplit(Form);
        Split->SetParent(Form);
        Split->SetBounds(10, 10, 200, 100);
        Split->SetOnSplitMoveH(TNotifyEvent([this](TObject*) { ++MovesH; }));
        Split->SetOnSplitMoveV(TNotifyEvent([this](TObject*) { ++MovesV; }));
        Settle();
    }
    TForm* Form = nullptr;
    TqelBiSplit* Split = nullptr;
    int MovesH = 0, MovesV = 0;
};

TEST_F(BiSplitTest, CreatesTwoPanesAndLaysThemOut) {
    ASSERT_EQ(Split->PaneCount(), 2);
    EXPECT_TRUE(Split->Ready());
    TWinControl* a = Split->Pane(0);
    TWinControl* b = Split->Pane(1);
    EXPECT_EQ(a->ClassName(), "TqelSplitPane");
    // Border 1 (raised outer bevel); lines at 48 and 51.
    EXPECT_EQ(a->BoundsRect(), (TRect{1, 1, 48, 99}));
    EXPECT_EQ(b->BoundsRect(), (TRect{52, 1, 199, 99}));
    Split->SetLayout(bslHorz);
    EXPECT_EQ(a->BoundsRect(), (TRect{1, 1, 199, 48}));
    EXPECT_EQ(b->BoundsRect(), (TRect{1, 52, 199, 99}));
}

struct LineCase {
    int Thickness, Pos, First, Second;
};

class BiSplitLines : public BiSplitTest, public ::testing::WithParamInterface<LineCase> {};

// The table fits First = Pos - Thickness / 2 - 1 and Second = First + Thickness + 1. For example,
// thickness 4 at 50 gives 50 - 2 - 1 = 47 and 47 + 5 = 52. The raised bevel puts the highlight on
// First and the shadow on Second, with the split colour in between.
TEST_P(BiSplitLines, DividerLinesAreDrawnAtTheBand) {
    const LineCase c = GetParam();
    Split->SetColor(TColor(0x606060));
    Split->SetSplitColor(TColor(0x00FFFF));
    Split->SetThickness(c.Thickness);
    Split->SetSplitHPos(c.Pos);
    Settle();
    EXPECT_EQ(Split->BandH().First, c.First);
    EXPECT_EQ(Split->BandH().Second, c.Second);
    // Panes cover the rest; check a row in the divider area.
    const int y = 50;
    EXPECT_EQ(PixelAt(Split, c.First, y), Px(clBtnHighlight));
    EXPECT_EQ(PixelAt(Split, c.Second, y), Px(clBtnShadow));
    for (int x = c.First + 1; x < c.Second; ++x) EXPECT_EQ(PixelAt(Split, x, y), Px(TColor(0x00FFFF))) << x;
    Split->SetSplitBevel(bvLowered);
    Settle();
    EXPECT_EQ(PixelAt(Split, c.First, y), Px(clBtnShadow));
    EXPECT_EQ(PixelAt(Split, c.Second, y), Px(clBtnHighlight));
    Split->SetSplitBevel(bvNone);
    Settle();
    EXPECT_EQ(PixelAt(Split, c.First, y), Px(TColor(0x606060)));
}

INSTANTIATE_TEST_SUITE_P(Table, BiSplitLines,
                         ::testing::Values(LineCase{2, 50, 48, 51}, LineCase{3, 50, 48, 52},
                                           LineCase{4, 50, 47, 52}, LineCase{1, 80, 79, 81}));

struct ContainerClampCase {
    TBorderStyle Border;
    int Thickness, MinH, MaxH, Request, Expected;
};

class BiSplitClamp : public BiSplitTest, public ::testing::WithParamInterface<ContainerClampCase> {};

// With bsNone and thickness 5, e = 2 + 1 + 1 + 1 = 5, so a request of 199 in the 200-wide
// container stops at 200 - 5 = 195.
TEST_P(BiSplitClamp, DividerPositionKeepsTheBorderAllowance) {
    const ContainerClampCase c = GetParam();
    Split->SetBorderStyle(c.Border);
    Split->SetThickness(c.Thickness);
    Split->SetSplitHMin(c.MinH);
    Split->SetSplitHMax(c.MaxH);
    Split->SetSplitHPos(c.Request);
    EXPECT_EQ(Split->GetSplitHPos(), c.Expected);
}

// e = Thickness div 2 + border (1) + 1, +2 with a single border, +1 for an odd Thickness.
INSTANTIATE_TEST_SUITE_P(Table, BiSplitClamp,
                         ::testing::Values(ContainerClampCase{bsNone, 2, 0, 0, 0, 3},
                                           ContainerClampCase{bsNone, 2, 0, 0, 500, 197},
                                           ContainerClampCase{bsSingle, 2, 0, 0, 0, 5},
                                           ContainerClampCase{bsSingle, 3, 0, 0, 0, 6},
                                           ContainerClampCase{bsNone, 2, 40, 0, 10, 40},
                                           ContainerClampCase{bsNone, 2, 0, 120, 150, 120},
                                           ContainerClampCase{bsNone, 5, 0, 0, 199, 195}));

TEST_F(BiSplitTest, PercentHundredPlacesTheDividerAtTheLargestPosition) {
    // 100 percent gives the largest position, 197, which is 200 - 3. 25 percent gives 200 * 25 /
    // 100 = 50.
    Split->SetSplitHPercent(100);
    EXPECT_EQ(Split->GetSplitHPos(), 197);
    Split->SetSplitHPercent(25);
    EXPECT_EQ(Split->GetSplitHPos(), 50);
    EXPECT_EQ(Split->GetSplitHPercent(), 25);
}

// A minimum above the maximum, or beyond the 200-pixel width, leaves the minimum unchanged. A
// valid minimum of 60 also pushes the position up from 50. A maximum below the minimum is likewise
// ignored.
TEST_F(BiSplitTest, MinimumContradictingTheMaximumIsIgnored) {
    Split->SetSplitHMax(80);
    Split->SetSplitHMin(90);
    EXPECT_EQ(Split->GetSplitHMin(), 0);
    Split->SetSplitHMin(250); // beyond the width
    EXPECT_EQ(Split->GetSplitHMin(), 0);
    Split->SetSplitHMin(60);
    EXPECT_EQ(Split->GetSplitHMin(), 60);
    EXPECT_EQ(Split->GetSplitHPos(), 60);
    Split->SetSplitHMax(30); // below the minimum: ignored
    EXPECT_EQ(Split->GetSplitHMax(), 80);
}

TEST_F(BiSplitTest, ScaledDividerKeepsItsPercentageWhenResized) {
    Split->SetLayout(bslHorz);
    Split->SetBounds(10, 10, 200, 227);
    Split->SetSplitVScaled(true);
    // 113 / 227 is 49.8 percent, which reads as 50. After the height grows to 280, a scaled
    // divider moves to 280 * 50 / 100 = 140.
    Split->SetSplitVPos(113);
    EXPECT_EQ(Split->GetSplitVPercent(), 50);
    Split->SetHeight(280);
    EXPECT_EQ(Split->GetSplitVPos(), 140);
    EXPECT_EQ(Split->Pane(1)->GetTop(), Split->BandV().Second + 1);
    // Not scaled: the position stays.
    Split->SetSplitVScaled(false);
    Split->SetHeight(200);
    EXPECT_EQ(Split->GetSplitVPos(), 140);
}

TEST_F(BiSplitTest, PaneIndexMovesAndRefusesIndexesOutsideTheList) {
    auto* a = dynamic_cast<TqelSplitPane*>(Split->Pane(0));
    auto* b = dynamic_cast<TqelSplitPane*>(Split->Pane(1));
    ASSERT_TRUE(a && b);
    // Moving b to index 0 swaps the panes. b takes a's old first-slot bounds and a becomes index
    // 1.
    b->SetPaneIndex(0);
    EXPECT_EQ(Split->Pane(0), b);
    EXPECT_EQ(a->GetPaneIndex(), 1);
    EXPECT_EQ(b->BoundsRect(), (TRect{1, 1, 48, 99}));
    // Both one past the end and a negative index raise EListError, and neither changes the list.
    for (int bad : {2, -1}) {
        try {
            a->SetPaneIndex(bad);
            FAIL() << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::to_string(bad) +
                          " is an invalid PaneIndex value.  PaneIndex must be between 0 and 1");
        }
    }
}

TEST_F(BiSplitTest, APaneRefusesAParentThatIsNoSplit) {
    auto* a = dynamic_cast<TqelSplitPane*>(Split->Pane(0));
    // Refusing a parent leaves the old one in place: the container for an existing pane, and none
    // for a new pane.
    EXPECT_THROW(a->SetParent(Form), EAbort);
    EXPECT_EQ(a->GetParent(), Split);
    auto* loose = new TqelSplitPane(Form);
    EXPECT_THROW(loose->SetParent(Form), EAbort);
    EXPECT_EQ(loose->GetParent(), nullptr);
}

TEST_F(BiSplitTest, CursorsFollowTheDividerAndTheLocks) {
    // x = 49 lies between the bevel lines at 48 and 51, so it is on the divider.
    const TPoint on = Split->ClientToScreen({49, 50});
    Input::MouseMove(on.X, on.Y);
    Settle();
    EXPECT_EQ(Split->TControl::GetCursor(), crHSplit);
    Split->SetSplitHLock(true);
    Input::MouseMove(on.X + 1, on.Y);
    Settle();
    EXPECT_EQ(Split->TControl::GetCursor(), crDefault);
    // A locked divider does not drag.
    Input::Drag(on, {on.X + 50, on.Y});
    Settle();
    EXPECT_EQ(Split->GetSplitHPos(), 50);
}

// The crossing cursor is put into its screen slot when the first split is made and taken out again when
// the program ends. Checked in a process of its own: the check runs from an exit handler registered
// before the slot was filled, so it runs after the slot's own clean-up and before the screen goes.
HCURSOR GCrossing = nullptr;

// Exits with 0 only when the screen still exists, the cursor was loaded, and the slot no longer
// holds that cursor. _Exit ends the process at once, so no later clean-up can change the exit
// code.
void CheckCrossingSlotEmptied() {
    const bool emptied =
        ::qel::Screen && GCrossing && ::qel::Screen->GetCursors(crQelSplitCross) != GCrossing;
    std::_Exit(emptied ? 0 : 3);
}

// The threadsafe style runs the block in a freshly started child process. Codes 4, 5 and 6 each
// mark which setup step failed, while std::exit(0) hands the final verdict to the exit handler.
TEST(SplitCursorSlot, FilledByTheFirstSplitAndEmptiedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(CheckCrossingSlotEmptied);
            GCrossing = LoadCursorFromResource("QELCRSIZE");
            if (!GCrossing) std::_Exit(4);
            if (::qel::Screen->GetCursors(crQelSplitCross) == GCrossing) std::_Exit(5); // not filled yet
            delete new TqelBiSplit(nullptr);
            if (::qel::Screen->GetCursors(crQelSplitCross) != GCrossing) std::_Exit(6); // not filled
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

class BiSplitDrag : public BiSplitTest, public ::testing::WithParamInterface<TqelSplitMoveStyle> {};

// The mouse is pressed at x 49 and moved 50 pixels, giving 99. Only qmsImmediate moves the divider
// before the release.
TEST_P(BiSplitDrag, DragMovesTheDividerAndLeavesNoLine) {
    Split->SetSplitMoveStyle(GetParam());
    RepaintAll();
    const TPoint on = Split->ClientToScreen({49, 50});
    Input::MouseMove(on.X, on.Y);
    Input::MouseDown();
    Settle();
    Input::MouseMove(on.X + 50, on.Y);
    Settle();
    ASSERT_TRUE(Split->Dragging());
    EXPECT_EQ(Split->GetSplitHPos(), GetParam() == qmsImmediate ? 99 : 50);
    Input::MouseUp();
    Settle();
    EXPECT_FALSE(Split->Dragging());
    EXPECT_EQ(Split->GetSplitHPos(), 99);
    EXPECT_GE(MovesH, 1);
    // The first line is at 99 - 2 / 2 - 1 = 97. Taking away the 1-pixel border leaves pane 0 with
    // a width of 96.
    EXPECT_EQ(Split->Pane(0)->GetWidth(), 99 - 2 / 2 - 1 - 1); // first line less the border
    const std::vector<uint32_t> after = Screen();
    RepaintAll();
    EXPECT_EQ(Screen(), after);
}

INSTANTIATE_TEST_SUITE_P(Styles, BiSplitDrag,
                         ::testing::Values(qmsBlack, qmsMedium, qmsNoLine, qmsImmediate));

TEST_F(BiSplitTest, LostCaptureDuringADragLeavesTheScreenAsItWas) {
    RepaintAll();
    const std::vector<uint32_t> before = Screen();
    const TPoint on = Split->ClientToScreen({49, 50});
    Input::MouseMove(on.X, on.Y);
    Input::MouseDown();
    Settle();
    Input::MouseMove(on.X + 30, on.Y);
    Settle();
    // This confirms a drag line was actually drawn, so the later equality really shows it was
    // erased.
    ASSERT_NE(Screen(), before);
    ReleaseCapture();
    Settle();
    EXPECT_FALSE(Split->Dragging());
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(Split->GetSplitHPos(), 50);
}

struct SplitKeyCase {
    TqelBiSplitLayout Layout;
    uint16_t Key;
    bool Shift;
    int H, V;
};

class BiSplitKeys : public BiSplitTest, public ::testing::WithParamInterface<SplitKeyCase> {};

TEST_P(BiSplitKeys, KeysMoveTheDivider) {
    const SplitKeyCase c = GetParam();
    Split->SetLayout(c.Layout);
    // TabStop lets the container take focus, so the key press reaches it.
    Split->SetTabStop(true);
    Split->SetFocus();
    Settle();
    Input::Key(c.Key, c.Shift);
    Settle();
    EXPECT_EQ(Split->GetSplitHPos(), c.H);
    EXPECT_EQ(Split->GetSplitVPos(), c.V);
}

// Plain arrows step by 10. Shift jumps to the limits: 3 and 197 across, and 100 - 3 = 97 down.
INSTANTIATE_TEST_SUITE_P(Table, BiSplitKeys,
                         ::testing::Values(SplitKeyCase{bslVert, VK_RIGHT, false, 60, 50},
                                           SplitKeyCase{bslVert, VK_LEFT, true, 3, 50},
                                           SplitKeyCase{bslVert, VK_RIGHT, true, 197, 50},
                                           SplitKeyCase{bslHorz, VK_DOWN, false, 50, 60},
                                           SplitKeyCase{bslHorz, VK_DOWN, true, 50, 97}));

TEST_F(BiSplitTest, FormFileKeepsThePanesUnnamedInsideTheContainer) {
    Split->SetName("Split1");
    Split->SetSplitHPos(70);
    Split->Pane(0)->SetName("");
    // A pane with an empty name is written as an anonymous "object TqelSplitPane". PaneIndex is
    // never written, so the panes' order in the text must carry it.
    const std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("object Split1: TqelBiSplit"), std::string::npos) << text;
    EXPECT_NE(text.find("SplitHPos = 70"), std::string::npos) << text;
    EXPECT_NE(text.find("object TqelSplitPane"), std::string::npos) << text;
    EXPECT_EQ(text.find("PaneIndex"), std::string::npos) << text;
}

TEST_F(BiSplitTest, AContainerReadFromAFormFileLaysOutItsStreamedPanesOnceReady) {
    Form->SetName("SplitHost");
    Split->SetName("Split1");
    Split->SetLayout(bslHorz);
    Split->SetSplitVPos(70);
    Split->SetThickness(4);
    const std::string text = WriteComponent(Form);
    // CreateNew builds an empty form that reads no resource of its own, so everything in the copy
    // comes from the streamed text.
    auto* copy = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    ReadComponentText(text, copy);
    auto* split = dynamic_cast<TqelBiSplit*>(copy->FindComponent("Split1"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->PaneCount(), 2) << "the streamed panes, not new ones";
    EXPECT_EQ(split->GetSplitVPos(), 70);
    EXPECT_EQ(split->GetThickness(), 4);
    copy->Show();
    Settle();
    EXPECT_TRUE(split->Ready());
    // V position 70 with thickness 4 puts the first line at 70 - 2 - 1 = 67 and the second at 67 +
    // 5 = 72. So pane 0 ends at 67 and pane 1 starts at 73.
    EXPECT_EQ(split->Pane(0)->BoundsRect(), (TRect{1, 1, 199, 67 - 1 + 1}));
    EXPECT_EQ(split->Pane(1)->GetTop(), 73);
}

} // namespace
} // namespace qel
