/*
 * Tests three pieces of the layout code. BitmapToRegion turns a bitmap into a region that leaves
 * out pixels near a key colour, checked one pixel at a time with MakeBitmap and ExpectRegion.
 * TqelShapeForm cuts its owning form to the shape of its picture and makes the form answer
 * hit-tests as a caption over drag areas. TqelLine has its arrow geometry checked against a table,
 * and its painting and click clipping are read back from the screen. The fixtures build real
 * windows and call Settle before any pixel or hit-test is read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "layout/line.h"
#include "layout/shape_form.h"
#include "platform/controls/extctrls.h"
#include "platform/graphics/color.h"
#include "tests/layout/layout_fixture.h"

namespace qel {
namespace {

using testing_support::LayoutTest;

// A bitmap whose pixel (x, y) is `colour(x, y)` (0x00RRGGBB).
std::unique_ptr<TBitmap> MakeBitmap(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    // Every test places its key colour at the bottom-left pixel and expects that colour removed,
    // so the tests rely on the tmAuto mode set below making that pixel the key.
    auto bmp = std::make_unique<TBitmap>(w, h);
    TDibPtr dib = bmp->GetDib();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dib->SetPixel(x, y, colour(x, y));
    bmp->SetTransparentMode(tmAuto);
    return bmp;
}

// Checks every pixel's membership against `inside(x, y)`.
void ExpectRegion(HRGN rgn, int w, int h, const std::function<bool(int, int)>& inside) {
    // ASSERT in a void helper returns only from the helper. The ASSERT in the loop stops at the
    // first wrong pixel, so a bad region gives one failure and not thousands.
    ASSERT_NE(rgn, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(PtInRegion(rgn, x, y), inside(x, y)) << x << "," << y;
}

// Pixels where (x + y) % 3 == 0 are pure white and are removed. Pixels where it is 1 are 0xFFFFFE
// and must stay, because tolerance 0 matches only the exact key. Pixel (0, 7) would fall in the
// 0xFFFFFE group, since 7 % 3 == 1, so it is forced to white to make it the key.
TEST(BitmapToRegion, WhiteKeyAtToleranceZeroRemovesExactlyTheWhitePixels) {
    // Bottom-left is white; a near-white pixel stays.
    auto bmp = MakeBitmap(16, 8, [](int x, int y) -> uint32_t {
        if (y == 7 && x == 0) return 0xFFFFFF;
        if ((x + y) % 3 == 0) return 0xFFFFFF;
        if ((x + y) % 3 == 1) return 0xFFFFFE;
        return 0x102030;
    });
    HRGN rgn = BitmapToRegion(bmp.get(), TColor(0));
    ExpectRegion(rgn, 16, 8, [](int x, int y) { return !((y == 7 && x == 0) || (x + y) % 3 == 0); });
    DeleteObject(rgn);
}

struct ToleranceCase {
    uint32_t Key, Pixel;
    // Tolerance is a TColor whose low byte is the red allowance, while Key and Pixel are
    // 0x00RRGGBB. The last two table rows show this: TColor(0x000020) lets red differ by 0x20 but
    // not green.
    TColor Tolerance;
    bool Transparent;
};

class RegionTolerance : public ::testing::TestWithParam<ToleranceCase> {};

// The 4x2 bitmap has the key at (0, 1) and c.Pixel everywhere else, so probe (2, 0) shows whether
// c.Pixel fell inside the tolerance range around the key.
TEST_P(RegionTolerance, EachChannelLiesWithinTheInclusiveRange) {
    const ToleranceCase c = GetParam();
    auto bmp = MakeBitmap(4, 2, [&](int x, int y) { return y == 1 && x == 0 ? c.Key : c.Pixel; });
    HRGN rgn = BitmapToRegion(bmp.get(), c.Tolerance);
    ASSERT_NE(rgn, nullptr);
    EXPECT_EQ(PtInRegion(rgn, 2, 0), !c.Transparent);
    EXPECT_FALSE(PtInRegion(rgn, 0, 1)); // the key itself
    DeleteObject(rgn);
}

// Grey 808080 with tolerance 101010 removes channels 112..144 (hex 70..90).
INSTANTIATE_TEST_SUITE_P(Table, RegionTolerance,
                         ::testing::Values(ToleranceCase{0x808080, 0x707070, TColor(0x101010), true},
                                           ToleranceCase{0x808080, 0x909090, TColor(0x101010), true},
                                           ToleranceCase{0x808080, 0x6F8080, TColor(0x101010), false},
                                           ToleranceCase{0x808080, 0x808091, TColor(0x101010), false},
                                           ToleranceCase{0x808080, 0x809180, TColor(0x101010), false},
                                           ToleranceCase{0x808080, 0x7A8A75, TColor(0x101010), true},
                                           // Near black the range is 0..T+D, not 0..2D.
                                           ToleranceCase{0x050505, 0x151515, TColor(0x101010), true},
                                           ToleranceCase{0x050505, 0x161616, TColor(0x101010), false},
                                           // Near white the range is T-D..255.
                                           ToleranceCase{0xFAFAFA, 0xEAEAEA, TColor(0x101010), true},
                                           ToleranceCase{0xFAFAFA, 0xE9FAFA, TColor(0x101010), false},
                                           // Per channel: only red may differ by up to 0x20.
                                           ToleranceCase{0x808080, 0xA08080, TColor(0x000020), true},
                                           ToleranceCase{0x808080, 0x80A080, TColor(0x000020), false}));

// The key here is magenta, because x = 0 is even and the bottom-left pixel is therefore 0xFF00FF.
// Every odd column must still be present after the runs are merged into one region.
TEST(BitmapToRegion, ManyRunsAreJoinedAcrossBatches) {
    // Every other pixel opaque: 100 runs a row, 10000 runs in all (five batches).
    auto bmp =
        MakeBitmap(200, 100, [](int x, int y) -> uint32_t { return (x % 2 == 1) ? 0x2040C0 : 0xFF00FF; });
    HRGN rgn = BitmapToRegion(bmp.get(), TColor(0));
    ExpectRegion(rgn, 200, 100, [](int x, int) { return x % 2 == 1; });
    DeleteObject(rgn);
}

// The bottom-left pixel (0, 19) has 0 + 19 >= 15, so it is white and becomes the key. If rows were
// flipped, the triangle would appear in the bottom-left corner instead.
TEST(BitmapToRegion, RowsAreNotMirrored) {
    // Opaque triangle in the top-left corner; the key colour below and right of it.
    auto bmp = MakeBitmap(30, 20, [](int x, int y) -> uint32_t { return x + y < 15 ? 0x000080 : 0xFFFFFF; });
    HRGN rgn = BitmapToRegion(bmp.get(), TColor(0));
    ExpectRegion(rgn, 30, 20, [](int x, int y) { return x + y < 15; });
    DeleteObject(rgn);
}

// The offset shifts every point. Opaque (0, 0) lands at (10, 5), and the key pixel (0, 3) would
// land at (10, 8), where it must be absent.
TEST(BitmapToRegion, OffsetMovesTheRegionAndEmptyBitmapsGiveNone) {
    auto bmp =
        MakeBitmap(4, 4, [](int x, int y) -> uint32_t { return y == 3 && x == 0 ? 0xFFFFFF : 0x000000; });
    HRGN rgn = BitmapToRegion(bmp.get(), TColor(0), {10, 5});
    ASSERT_NE(rgn, nullptr);
    EXPECT_TRUE(PtInRegion(rgn, 10, 5));
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    EXPECT_FALSE(PtInRegion(rgn, 10, 8)); // the key pixel, moved
    DeleteObject(rgn);
    TBitmap empty;
    // Both an empty bitmap and a null pointer return no region at all, not an empty one.
    EXPECT_EQ(BitmapToRegion(&empty, TColor(0)), nullptr);
    EXPECT_EQ(BitmapToRegion(nullptr, TColor(0)), nullptr);
}

// ---- the shape form
// -------------------------------------------------------------------------------------------

class ShapeFormTest : public LayoutTest {
protected:
    // The borderless form starts at 120x90. The 100x100 picture set below should resize it to a
    // 100x100 client, which the next test checks.
    void SetUp() override {
        LayoutTest::SetUp();
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(100, 80, 120, 90);
        Shape = new TqelShapeForm(Form);
        Shape->SetParent(Form);
        // A disc of radius 40 on a white key.
        auto bmp = MakeBitmap(100, 100, [](int x, int y) -> uint32_t {
            int dx = x - 50, dy = y - 50;
            // The disc test is dx*dx + dy*dy < 1600. The corner (0, 99) gives 2500 + 2401, which
            // is outside, so the bottom-left key is white.
            return dx * dx + dy * dy < 40 * 40 ? 0x3060A0 : 0xFFFFFF;
        });
        Shape->GetPicture()->SetBitmap(bmp.get());
        Form->Show();
        Settle();
    }
    // Turns a control's client point into screen coordinates and sends WM_NCHITTEST to the form
    // itself, so the answer is whatever the shape form's hook makes the form return.
    intptr_t HitTest(TControl* c, int x, int y) {
        TPoint p = c->ClientToScreen({x, y});
        return SendMessage(Form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y));
    }
    TForm* Form = nullptr;
    TqelShapeForm* Shape = nullptr;
};

// The panel is owned by the form, yet the shape form still refuses it, so the check is on the
// direct owner's type.
TEST_F(ShapeFormTest, OwnerMustBeAForm) {
    auto* panel = new TPanel(Form);
    try {
        new TqelShapeForm(panel);
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(std::string(e.what()), "This component must be owned by a TForm");
    }
}

// GetWindowRgn returns ERROR while the window has no region, which is how "no shape yet" and
// "rectangle restored" are detected.
TEST_F(ShapeFormTest, TheFormTakesThePicturesSizeAndShapeOnceLoaded) {
    EXPECT_EQ(Form->GetClientWidth(), 100);
    EXPECT_EQ(Form->GetClientHeight(), 100);
    EXPECT_EQ(Shape->GetAlign(), alClient);
    EXPECT_FALSE(Shape->Hooked());
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(Form->Handle(), probe), ERROR) << "inert until loaded";
    Shape->Loaded();
    EXPECT_TRUE(Shape->Hooked());
    ASSERT_NE(GetWindowRgn(Form->Handle(), probe), ERROR);
    EXPECT_TRUE(PtInRegion(probe, 50, 50));
    // The corner (2, 2) gives 48*48*2 = 4608, which is above 1600 and so outside the disc.
    EXPECT_FALSE(PtInRegion(probe, 2, 2));
    // The screen shows the desktop outside the disc and the picture inside it.
    Settle();
    EXPECT_EQ(PixelAt(Form, 50, 50), 0x3060A0u);
    // Disabling restores the rectangle; enabling shapes again.
    Shape->SetEnabled(false);
    EXPECT_EQ(GetWindowRgn(Form->Handle(), probe), ERROR);
    Shape->SetEnabled(true);
    EXPECT_NE(GetWindowRgn(Form->Handle(), probe), ERROR);
    DeleteObject(probe);
}

// Without DragAnywhere the centre is ordinary client area. With it, the form reports HTCAPTION,
// which lets the system move the window.
TEST_F(ShapeFormTest, DragAnywhereAndDragControlAnswerCaption) {
    Shape->Loaded();
    EXPECT_EQ(HitTest(Form, 50, 50), HTCLIENT);
    Shape->SetDragAnywhere(true);
    EXPECT_EQ(HitTest(Form, 50, 50), HTCAPTION);
    // A control nested in a panel is tested in the panel's coordinates.
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(30, 30, 50, 50);
    auto* grip = new TPanel(Form);
    grip->SetParent(panel);
    grip->SetBounds(5, 5, 10, 10);
    Shape->SetDragControl(grip);
    EXPECT_FALSE(Shape->GetDragAnywhere());
    EXPECT_EQ(HitTest(grip, 2, 2), HTCAPTION);
    // The grip's client point (2, 2) is form point (37, 37), since 30 + 5 + 2 = 37. Form point
    // (10, 10) would lie inside the grip only if its bounds (5, 5, 10, 10) were read in form
    // coordinates.
    EXPECT_NE(HitTest(Form, 10, 10), HTCAPTION); // where the grip would be in form coordinates
    // The hook survives a new window for the form.
    Form->RecreateWnd();
    Settle();
    EXPECT_EQ(HitTest(grip, 2, 2), HTCAPTION);
    delete grip;
    // Destroying the grip clears DragControl, so the area where the grip was inside the panel,
    // around (7, 7), stops answering HTCAPTION.
    EXPECT_EQ(Shape->GetDragControl(), nullptr);
    EXPECT_NE(HitTest(panel, 7, 7), HTCAPTION);
}

TEST_F(ShapeFormTest, PressingTheDragAreaMovesTheForm) {
    Shape->Loaded();
    Shape->SetDragAnywhere(true);
    const TPoint start = Form->ClientToScreen({50, 50});
    const int left = Form->GetLeft();
    Input::Drag(start, {start.X + 30, start.Y + 10});
    Settle();
    // Only the horizontal part of the drag is checked: the form's left edge moves by the same 30
    // pixels as the mouse.
    EXPECT_EQ(Form->GetLeft(), left + 30);
}

TEST_F(ShapeFormTest, AssignCopiesDragToleranceAndPicture) {
    auto* other = new TForm(Application);
    auto* copy = new TqelShapeForm(other);
    Shape->SetDragAnywhere(true);
    Shape->SetTolerance(TColor(0x202020));
    copy->Assign(Shape);
    EXPECT_TRUE(copy->GetDragAnywhere());
    EXPECT_EQ(copy->GetTolerance(), TColor(0x202020));
    EXPECT_EQ(copy->GetPicture()->GetWidth(), 100);
    // The copy's picture also resizes its own owner form to the 100-pixel width, not just the
    // picture object.
    EXPECT_EQ(other->GetClientWidth(), 100);
}

// ---- the line
// -------------------------------------------------------------------------------------------------

struct GeometryCase {
    int W, H;
    TqelDirection Direction;
    // S and E are where the line starts and ends. SA1/SA2 and EA1/EA2 are the pairs of points
    // expected for the start and end arrowheads.
    TPoint S, E, SA1, SA2, EA1, EA2;
};

class LineGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(LineGeometryTable, PointsMatch) {
    const GeometryCase c = GetParam();
    // The rectangle is the control's size at the origin, and 10 is the arrow size. In the
    // horizontal row the line runs along y = H / 2 = 10 from x = 0 to W - 1 = 99.
    TqelLineGeometry g = LineGeometry({0, 0, c.W, c.H}, c.Direction, 10);
    EXPECT_EQ(g.S, c.S);
    EXPECT_EQ(g.E, c.E);
    EXPECT_EQ(g.SA1, c.SA1);
    EXPECT_EQ(g.SA2, c.SA2);
    EXPECT_EQ(g.EA1, c.EA1);
    EXPECT_EQ(g.EA2, c.EA2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineGeometryTable,
    ::testing::Values(
        GeometryCase{100, 20, diHorizontal, {0, 10}, {99, 10}, {10, 5}, {10, 15}, {90, 5}, {90, 15}},
        GeometryCase{20, 100, diVertical, {10, 99}, {10, 0}, {5, 90}, {15, 90}, {5, 10}, {15, 10}},
        // 45 degrees.
        GeometryCase{100, 100, diToptoBottom, {0, 0}, {99, 99}, {25, 18}, {18, 25}, {82, 75}, {75, 82}},
        // arctan 0.1.
        GeometryCase{200, 20, diToptoBottom, {0, 0}, {199, 19}, {11, -4}, {10, 6}, {190, 14}, {189, 24}},
        GeometryCase{200, 20, diBottomtoTop, {0, 19}, {199, 0}, {10, 14}, {11, 24}, {189, -4}, {190, 6}}));

// A zero-sized rectangle must still produce a defined angle of zero. The 0x30 case is straight up,
// so the sine reaches 1 and is compared within a tolerance.
TEST(LineGeometry, AnEmptyLineHasAngleZero) {
    TqelLineGeometry g = LineGeometry({0, 0, 0, 0}, diToptoBottom, 10);
    EXPECT_EQ(g.Sin, 0.0);
    EXPECT_EQ(g.Cos, 1.0);
    g = LineGeometry({0, 0, 0, 30}, diBottomtoTop, 10);
    EXPECT_NEAR(g.Sin, 1.0, 1e-12);
}

class LineTest : public LayoutTest {
protected:
    // The grey form colour E0E0E0 is what shows wherever the line control paints nothing. The line
    // is 100x20 at (50, 50) and counts its clicks.
    void SetUp() override {
        LayoutTest::SetUp();
        Form = ShowForm(300, 200);
        Form->SetColor(TColor(0xE0E0E0));
        Line = new TqelLine(Form);
        Line->SetParent(Form);
        Line->SetBounds(50, 50, 100, 20);
        Line->SetOnClick(TNotifyEvent([this](TObject*) { ++Clicks; }));
        Settle();
    }
    TForm* Form = nullptr;
    TqelLine* Line = nullptr;
    int Clicks = 0;
};

TEST_F(LineTest, PaintsTheLineAndArrowsOnAClearBackground) {
    // Row 10 is the middle of the 20-pixel-high control, where the horizontal line lies.
    EXPECT_EQ(PixelAt(Line, 50, 10), 0x000000u);
    EXPECT_EQ(PixelAt(Line, 50, 5), 0xE0E0E0u); // background shows through
    EXPECT_EQ(PixelAt(Line, 5, 9), 0x000000u);  // inside the solid start arrowhead
    Line->SetArrowStyle(ahLine);
    Settle();
    EXPECT_EQ(PixelAt(Line, 7, 8), 0xE0E0E0u); // an open V is not filled
    // TColor 0x0000FF appears on screen as 0xFF0000, because TColor keeps red in its low byte.
    Line->SetColor(TColor(0x0000FF));
    Line->SetLineStyle(psDash);
    Settle();
    int red = 0, grey = 0;
    // Across 60 columns of the middle row, each pixel is counted as either red or not red.
    for (int x = 20; x < 80; ++x) (PixelAt(Line, x, 10) == 0xFF0000u ? red : grey)++;
    EXPECT_GT(red, 10);
    EXPECT_GT(grey, 5) << "dashes leave gaps";
}

struct HitCase {
    TqelDirection Direction;
    int W, H, X, Y;
    bool Clicked;
};

class LineHits : public LineTest, public ::testing::WithParamInterface<HitCase> {};

// Each case resizes and turns the line, clicks one client point, and expects exactly one click or
// none, depending on whether ClipMouse counts that point as on the line.
TEST_P(LineHits, ClipMouseLetsOnlyTheLineBeClicked) {
    const HitCase c = GetParam();
    Line->SetBounds(50, 50, c.W, c.H);
    Line->SetDirection(c.Direction);
    Line->SetClipMouse(true);
    Settle();
    TPoint p = Line->ClientToScreen({c.X, c.Y});
    Input::Click(p.X, p.Y);
    Settle();
    EXPECT_EQ(Clicks, c.Clicked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineHits,
    ::testing::Values(HitCase{diHorizontal, 100, 20, 50, 10, true},
                      HitCase{diHorizontal, 100, 20, 50, 7, false}, // 3 px above the middle
                      HitCase{diHorizontal, 100, 20, 5, 8, true},   // on the arrowhead
                      HitCase{diVertical, 20, 100, 10, 50, true}, HitCase{diVertical, 20, 100, 14, 50, false},
                      HitCase{diToptoBottom, 100, 100, 50, 50, true},
                      HitCase{diToptoBottom, 100, 100, 50, 70, false},
                      HitCase{diBottomtoTop, 100, 100, 50, 49, true},
                      HitCase{diBottomtoTop, 100, 100, 30, 30, false}));

// Point (50, 2) is 8 rows above the line. It still counts as a click because, without ClipMouse,
// the whole rectangle takes the mouse.
TEST_F(LineTest, WithoutClipMouseTheWholeBoundsTakeClicks) {
    TPoint p = Line->ClientToScreen({50, 2});
    Input::Click(p.X, p.Y);
    Settle();
    EXPECT_EQ(Clicks, 1);
}

} // namespace
} // namespace qel
