/*
 * Exercises the geometry and drawing helpers: half-even rounding, rotating points about an origin,
 * shifting points, turning a rectangle into corners and back into bounds, two-colour frames,
 * screen-depth classes and loading bitmaps by resource name. Frame cases paint onto a
 * background-filled bitmap and compare a one-character-per-pixel map of it, so each pixel is
 * checked. Screen depth and the resource registry are shared global state, so those cases put back
 * what they change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/graphics_helpers.h"
#include "platform/graphics/color.h"
#include "platform/graphics/gdi.h"
#include "platform/windows/winuser.h"

namespace qel {
namespace {

// ---- rotation ------------------------------------------------------------------------------------------

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
    // Halves go to the even neighbour for either sign (2.5 gives 2, -1.5 gives -2); anything off a
    // half rounds to the nearest integer (0.51 gives 1).
    struct Case {
        long double In;
        int Out;
    } cases[] = {{0.5L, 0},  {1.5L, 2},  {2.5L, 2},    {-0.5L, 0}, {-1.5L, -2}, {-2.5L, -2},
                 {0.49L, 0}, {0.51L, 1}, {-0.51L, -1}, {3.0L, 3},  {-7.2L, -7}};
    // The input goes into the failure message as a double, so a failing row can be identified.
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.In), c.Out) << static_cast<double>(c.In);
}

// One rotation: the angle in degrees, the centre of rotation, and the point before and after, in
// whole pixels after rounding.
struct RotateCase {
    double Degrees;
    TPoint Origin, In, Out;
};

TEST(RotatePointTest, Table) {
    const RotateCase cases[] = {
        {0, {5, 5}, {8, 6}, {8, 6}},
        {0, {0, 0}, {-4, 9}, {-4, 9}},
        // Anticlockwise on screen: one pixel right moves one pixel up.
        {90, {0, 0}, {1, 0}, {0, -1}},
        {90, {10, 10}, {10, 13}, {13, 10}},
        {180, {5, 5}, {8, 6}, {2, 4}},
        {270, {0, 0}, {1, 0}, {0, 1}},
        // 45 degrees: (1, 0) -> (0.7071, -0.7071) rounds to (1, -1); (2, 0) -> (1.41, -1.41).
        {45, {0, 0}, {1, 0}, {1, -1}},
        {45, {0, 0}, {2, 0}, {1, -1}},
        {45, {0, 0}, {10, 0}, {7, -7}},
        {45, {0, 0}, {0, 10}, {7, 7}},
    };
    for (const RotateCase& c : cases) {
        // RotatePoint takes the cosine and sine rather than the angle. Example: 180 degrees about
        // (5, 5) turns the offset (3, 1) of (8, 6) into (-3, -1), giving (2, 4).
        double a = c.Degrees * std::numbers::pi / 180.0;
        TPoint p = c.In;
        // The point is changed in place, so each case starts from a copy.
        RotatePoint(c.Origin, p, std::cos(a), std::sin(a));
        EXPECT_EQ(p, c.Out) << c.Degrees << " deg (" << c.In.X << "," << c.In.Y << ")";
    }
}

TEST(RotatePointTest, ExactHalvesRoundToEven) {
    // cos 60 = 0.5 exactly representable in these inputs: pass the values themselves.
    struct Case {
        // C and S are used directly as cosine and sine, so the products land exactly on .5 and the
        // half-even rule shows. For example, C = 0.5 with (5, 0) gives x' = 2.5, which rounds to
        // 2, not 3.
        double C, S;
        TPoint In, Out;
    } cases[] = {
        {0.5, 0.0, {1, 0}, {0, 0}},  // x' = round(0.5) = 0
        {0.5, 0.0, {3, 0}, {2, 0}},  // round(1.5) = 2
        {0.5, 0.0, {5, 0}, {2, 0}},  // round(2.5) = 2
        {0.0, 0.5, {1, 0}, {0, 0}},  // y' = -round(0.5) = 0
        {0.0, 0.5, {3, 0}, {0, -2}}, // y' = -round(1.5) = -2
        {0.0, 0.5, {0, 5}, {2, 0}},  // x' = round(2.5) = 2
    };
    for (const auto& c : cases) {
        TPoint p = c.In;
        RotatePoint({0, 0}, p, c.C, c.S);
        EXPECT_EQ(p, c.Out) << c.In.X << "," << c.In.Y;
    }
}

TEST(RotatePointsTest, OriginItselfIsLeftAloneAndOthersTurn) {
    std::vector<TPoint> pts{{3, 3}, {4, 3}, {3, 5}};
    // A cosine of 0 and a sine of 1 make a quarter turn. (4, 3) is offset (1, 0) from the origin
    // and becomes (0, -1), giving (3, 2). (3, 5) is offset (0, 2) and becomes (2, 0), giving (5,
    // 3). The origin itself stays put.
    RotatePoints({3, 3}, pts, 0.0, 1.0);
    EXPECT_EQ(pts[0], TPoint(3, 3));
    EXPECT_EQ(pts[1], TPoint(3, 2));
    EXPECT_EQ(pts[2], TPoint(5, 3));
}

TEST(PointArithmeticTest, OffsetsRectToPointsAndBounds) {
    TPoint p{1, 2};
    OffsetPoint(p, 3, -4);
    EXPECT_EQ(p, TPoint(4, -2));
    std::vector<TPoint> pts{{0, 0}, {5, 6}};
    OffsetPoints(pts, -1, 1);
    EXPECT_EQ(pts[0], TPoint(-1, 1));
    EXPECT_EQ(pts[1], TPoint(4, 7));

    TPoint corners[4];
    // Corners come out clockwise from the top-left (left-top, right-top, right-bottom,
    // left-bottom), taking Right and Bottom as given and not minus one.
    RectToPoints(TRect(1, 2, 30, 40), corners);
    EXPECT_EQ(corners[0], TPoint(1, 2));
    EXPECT_EQ(corners[1], TPoint(30, 2));
    EXPECT_EQ(corners[2], TPoint(30, 40));
    EXPECT_EQ(corners[3], TPoint(1, 40));

    TRect r;
    TPoint one[1] = {{7, -3}};
    // Bounds are the inclusive minimum and maximum of the points, so a single point gives a
    // rectangle of zero size on that point. For the four points below this gives -2..8 across and
    // -5..9 down.
    PointsBounds(one, r);
    EXPECT_EQ(r, TRect(7, -3, 7, -3));
    std::vector<TPoint> many{{4, 9}, {-2, 3}, {8, -5}, {0, 0}};
    PointsBounds(many, r);
    EXPECT_EQ(r, TRect(-2, -5, 8, 9));
}

// ---- frames --------------------------------------------------------------------------------------------

constexpr TColor kA = static_cast<TColor>(0x0000FF); // red
constexpr TColor kB = static_cast<TColor>(0xFF0000); // blue
// The background every frame case starts from; it maps to '.'.
constexpr TColor kBack = static_cast<TColor>(0xFFFFFF);

// A map of the w x h bitmap: 'A', 'B' or '.' per pixel, one string per row.
std::vector<std::string> Map(TBitmap& bmp) {
    std::vector<std::string> rows;
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            TColor c = bmp.GetCanvas()->GetPixel(x, y);
            // Any colour other than the three known ones maps to '?', so a stray colour makes the
            // comparison fail.
            row += c == kA ? 'A' : c == kB ? 'B' : c == kBack ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

std::unique_ptr<TBitmap> Blank(int w, int h) {
    auto bmp = std::make_unique<TBitmap>(w, h);
    // The whole bitmap is filled through the brush, so an untouched map is all '.'.
    bmp->GetCanvas()->GetBrush()->SetColor(kBack);
    bmp->GetCanvas()->FillRect(TRect(0, 0, w, h));
    return bmp;
}

TEST(DrawRoundFrameTest, SquareCornersPixelForPixel) {
    auto bmp = Blank(10, 10);
    TRect r(0, 0, 10, 10);
    // The pen starts at width 3, yet the map shows one-pixel lines and the pen ends at kB and
    // width 1. DrawRoundFrame therefore sets the pen itself and leaves it on the second colour.
    bmp->GetCanvas()->GetPen()->SetWidth(3);
    // The arguments are: top-left colour A, bottom-right colour B, one ring, no corner rounding.
    // The rectangle shrinks by the frame width on each side, so (0,0,10,10) becomes (1,1,9,9).
    DrawRoundFrame(bmp->GetCanvas(), r, kA, kB, 1, 0);
    EXPECT_EQ(r, TRect(1, 1, 9, 9));
    // The top row and left column are A; the right column and bottom row are B. The top-right and
    // bottom-left corner pixels go to B.
    const std::vector<std::string> want = {
        "AAAAAAAAAB", "A........B", "A........B", "A........B", "A........B",
        "A........B", "A........B", "A........B", "A........B", "ABBBBBBBBB",
    };
    EXPECT_EQ(Map(*bmp), want);
    EXPECT_EQ(bmp->GetCanvas()->GetPen()->GetColor(), kB);
    EXPECT_EQ(bmp->GetCanvas()->GetPen()->GetWidth(), 1);
}

TEST(DrawRoundFrameTest, TwoRingsShrinkByTwoAndRoundedCornersFollowTheColours) {
    auto bmp = Blank(20, 20);
    TRect r(0, 0, 20, 20);
    DrawRoundFrame(bmp->GetCanvas(), r, kA, kB, 2, 0);
    EXPECT_EQ(r, TRect(2, 2, 18, 18));
    auto m = Map(*bmp);
    // The map is indexed [y][x]. Each ring shrinks the rectangle by one, so the first pixel inside
    // two rings, (2, 2), stays background.
    EXPECT_EQ(m[1][1], 'A');
    EXPECT_EQ(m[18][18], 'B');
    EXPECT_EQ(m[2][2], '.');

    auto round = Blank(20, 20);
    TRect rr(0, 0, 20, 20);
    // With a corner radius of 4, the corner pixel stays background while the middles of the edges
    // still take A on the top and left and B on the right and bottom.
    DrawRoundFrame(round->GetCanvas(), rr, kA, kB, 1, 4);
    EXPECT_EQ(rr, TRect(1, 1, 19, 19));
    auto rm = Map(*round);
    EXPECT_EQ(rm[0][0], '.') << "a rounded corner leaves the corner pixel";
    EXPECT_EQ(rm[10][0], 'A');
    EXPECT_EQ(rm[0][10], 'A');
    EXPECT_EQ(rm[10][19], 'B');
    EXPECT_EQ(rm[19][10], 'B');
}

TEST(DrawEllipseFrameTest, UpperLeftHalfInAAndLowerRightInB) {
    auto bmp = Blank(21, 21);
    TRect r(0, 0, 21, 21);
    // Two rings shrink 21 x 21 by two on each side, to (2,2,19,19). The ellipse leaves both the
    // bitmap corner and the centre untouched.
    DrawEllipseFrame(bmp->GetCanvas(), r, kA, kB, 2);
    EXPECT_EQ(r, TRect(2, 2, 19, 19));
    auto m = Map(*bmp);
    EXPECT_EQ(m[10][0], 'A');  // left
    EXPECT_EQ(m[0][10], 'A');  // top
    EXPECT_EQ(m[10][20], 'B'); // right
    EXPECT_EQ(m[20][10], 'B'); // bottom
    EXPECT_EQ(m[0][0], '.');
    EXPECT_EQ(m[10][10], '.');
}

struct EdgesCase {
    int Mask;
    std::vector<std::string> Want;
};

// The maps show which bit means which edge: 1 is left, 2 top, 4 right, 8 bottom, and 15 is all
// four. Every mask, even 0, still shrinks the rectangle by the width. The inner ring of each edge
// is one pixel shorter at both ends than the outer, which gives the mitred look.
TEST(DrawEdgesFrameTest, MasksDrawOnlyTheirEdgesButAlwaysShrink) {
    const EdgesCase cases[] = {
        {15, {"AAAAAB", "AAAABB", "AA..BB", "AA..BB", "ABBBBB", "BBBBBB"}},
        {1, {"......", "A.....", "AA....", "AA....", "AA....", "A....."}},
        {2, {"AAAAA.", ".AAA..", "......", "......", "......", "......"}},
        {4, {".....B", "....BB", "....BB", "....BB", ".....B", "......"}},
        {8, {"......", "......", "......", "......", ".BBBB.", "BBBBBB"}},
        {2 + 8, {"AAAAA.", ".AAA..", "......", "......", ".BBBB.", "BBBBBB"}},
        {0, {"......", "......", "......", "......", "......", "......"}},
    };
    for (const EdgesCase& c : cases) {
        auto bmp = Blank(6, 6);
        TRect r(0, 0, 6, 6);
        DrawEdgesFrame(bmp->GetCanvas(), r, kA, kB, 2, c.Mask);
        EXPECT_EQ(r, TRect(2, 2, 4, 4)) << "mask " << c.Mask;
        EXPECT_EQ(Map(*bmp), c.Want) << "mask " << c.Mask;
    }
}

// ---- screen depth --------------------------------------------------------------------------------------

TEST(ScreenDepthTest, FormatsAndColourClasses) {
    struct Case {
        int Bits;
        TPixelFormat Format;
        bool Low;
    } cases[] = {{1, pf1bit, true},    {4, pf4bit, true},    {8, pf8bit, true},   {15, pf15bit, false},
                 {16, pf16bit, false}, {24, pf24bit, false}, {32, pf32bit, false}};
    for (const Case& c : cases) {
        // SetScreenDepth sets global state that the three queries read; the depth is set back to
        // 32 afterwards.
        SetScreenDepth(c.Bits);
        EXPECT_EQ(ScreenBitsPerPixel(), c.Bits);
        EXPECT_EQ(ScreenPixelFormat(), c.Format) << c.Bits;
        EXPECT_EQ(IsLowColorScreen(), c.Low) << c.Bits;
        EXPECT_EQ(IsHighColorScreen(), !c.Low) << c.Bits;
    }
    SetScreenDepth(32);
    // Depths with no format of their own, such as 12 and 0, map to pfDevice.
    EXPECT_EQ(PixelFormatOfDepth(12), pfDevice);
    EXPECT_EQ(PixelFormatOfDepth(0), pfDevice);
}

// ---- resource bitmaps ----------------------------------------------------------------------------------

TEST(ResourceBitmapTest, NameNormalisation) {
    struct Case {
        std::string In, Out;
    } cases[] = {
        {"QelBm_Check 1!", "QELBM_CHECK"}, {"abc", "ABC"}, {"A&B-C.D", "ABCD"},
        {"caf\xC3\xA9_x", "CAF_X"},        {"123 !?", ""}, {"__", "__"},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalizeResourceName(c.In), c.Out) << c.In;
}

TEST(ResourceBitmapTest, LoadsByTheNormalisedNameAndMissingGivesNull) {
    TBitmap src(3, 2);
    src.GetCanvas()->SetPixel(2, 1, kA);
    TMemoryStream ms;
    // Saving the bitmap to a memory stream gives bitmap-file bytes, which are registered as a
    // BITMAP under the already-normalised name.
    src.SaveToStream(ms);
    RegisterGraphicResource("BITMAP", "QELBM_HELPER",
                            std::string(reinterpret_cast<const char*>(ms.Memory()), ms.Size()));
    // The lookup normalises the name it is given, so "QelBm_Helper 7!" finds "QELBM_HELPER".
    HBITMAP h = LoadResourceBitmap("QelBm_Helper 7!");
    ASSERT_NE(h, nullptr);
    TDibPtr dib = GetBitmapDib(h);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Width(), 3);
    EXPECT_EQ(dib->Height(), 2);
    // The DIB stores device pixels, so the expected colour is converted with ColorRefToPixel
    // before comparing.
    EXPECT_EQ(dib->GetPixel(2, 1), ColorRefToPixel(kA));
    // The caller owns the returned handle and frees it.
    DeleteObject(h);

    EXPECT_EQ(LoadResourceBitmap("QelBm_Nothing"), nullptr);
    // "42 !" normalises to an empty name and finds nothing. Registered bytes that are not a bitmap
    // also give null rather than an exception.
    EXPECT_EQ(LoadResourceBitmap("42 !"), nullptr);
    RegisterGraphicResource("BITMAP", "QELBM_BROKEN", "not a bitmap at all");
    EXPECT_EQ(LoadResourceBitmap("qelbm_broken"), nullptr);
    // Both entries are removed so the global registry is back as it was for later cases.
    UnregisterGraphicResource("BITMAP", "QELBM_HELPER");
    UnregisterGraphicResource("BITMAP", "QELBM_BROKEN");
}

} // namespace
} // namespace qel
