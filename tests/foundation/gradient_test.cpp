/*
 * Checks TqelGradient's band colours, where the bands fall for each direction, the buffered,
 * stretched and system-fill drawing methods, and which setters notify. Bitmaps start filled with a
 * marker colour so unpainted pixels stand out, and most placement tests take their expected
 * colours from BandColor, so they check where bands go apart from the colour arithmetic. The band
 * colour table checks the rounding itself, and the draw method tests compare one method against
 * another.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/gradient.h"
#include "platform/core/exceptions.h"
#include "platform/graphics/color.h"

namespace qel {
namespace {

constexpr uint32_t kMarker = 0x00FE01FD; // a colour no band of these tests produces

// A w x h bitmap filled with the marker colour.
std::unique_ptr<TBitmap> Target(int w, int h) {
    auto bmp = std::make_unique<TBitmap>(w, h);
    TDibPtr dib = bmp->GetDib();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dib->SetPixel(x, y, kMarker);
    return bmp;
}

// Reads a pixel through the bitmap's DIB, giving the same 0xRRGGBB form the marker and the
// expected values use.
uint32_t Px(const TBitmap& bmp, int x, int y) {
    return bmp.GetDib()->GetPixel(x, y);
}

// The colour of band i as a pixel; bands are numbered from 1 to the colour count.
uint32_t Band(const TqelGradient& g, int i) {
    return ColorRefToPixel(g.BandColor(i));
}

TColor Rgb(int r, int g, int b) {
    return static_cast<TColor>(RGB(r, g, b));
}

// ---- band colours ------------------------------------------------------------------------------------

struct BandColorCase {
    TColor From, To;
    int Count, Band;
    int R, G, B;
};

class GradientBandColor : public ::testing::TestWithParam<BandColorCase> {};

// Each channel goes from the start to the end colour in Count steps, and band i is rounded to
// nearest, halves to even.
TEST_P(GradientBandColor, ChannelsAreNearestWithHalvesToEven) {
    const BandColorCase c = GetParam();
    TqelGradient g;
    g.SetColorFrom(c.From);
    g.SetColorTo(c.To);
    g.SetColorCount(c.Count);
    EXPECT_EQ(g.BandColor(c.Band), RGB(c.R, c.G, c.B));
}

// For the default blue to black in 236 bands, band i has blue 255 * (236 - i) / 236: band 12 gives
// 242.03, so 242, and band 118 gives 127.5, which goes to the even 128. In the system colour rows
// the lowest byte is red, so 0x10 is red 16, and halfway to black in two bands gives 8.
INSTANTIATE_TEST_SUITE_P(
    Table, GradientBandColor,
    ::testing::Values(
        // From blue to RGB(10, 0, 0) in 4 bands: 2.5 -> 2, 7.5 -> 8, 191.25 -> 191, 127.5 -> 128.
        BandColorCase{Rgb(0, 0, 255), Rgb(10, 0, 0), 4, 1, 2, 0, 191},
        BandColorCase{Rgb(0, 0, 255), Rgb(10, 0, 0), 4, 2, 5, 0, 128},
        BandColorCase{Rgb(0, 0, 255), Rgb(10, 0, 0), 4, 3, 8, 0, 64},
        BandColorCase{Rgb(0, 0, 255), Rgb(10, 0, 0), 4, 4, 10, 0, 0},
        // The default blue to black in 236 bands.
        BandColorCase{Rgb(0, 0, 255), Rgb(0, 0, 0), 236, 1, 0, 0, 254},
        BandColorCase{Rgb(0, 0, 255), Rgb(0, 0, 0), 236, 12, 0, 0, 242},
        BandColorCase{Rgb(0, 0, 255), Rgb(0, 0, 0), 236, 118, 0, 0, 128},
        BandColorCase{Rgb(0, 0, 255), Rgb(0, 0, 0), 236, 236, 0, 0, 0},
        // One band is the end colour; green rising.
        BandColorCase{Rgb(1, 2, 3), Rgb(201, 102, 53), 1, 1, 201, 102, 53},
        BandColorCase{Rgb(0, 0, 0), Rgb(0, 255, 0), 2, 1, 0, 128, 0},
        // A system colour constant is taken by its low three bytes, not resolved.
        BandColorCase{static_cast<TColor>(0x8000000F), Rgb(0, 0, 0), 1, 1, 0, 0, 0},
        BandColorCase{static_cast<TColor>(0x80000010), Rgb(0, 0, 0), 2, 1, 8, 0, 0}));

TEST(Gradient, DefaultsAreBlueToBlackIn236VerticalBands) {
    TqelGradient g;
    EXPECT_EQ(g.GetColorCount(), 236);
    EXPECT_EQ(g.GetDirection(), ddVertical);
    EXPECT_FALSE(g.GetDrawBuffered());
    EXPECT_EQ(g.GetDrawMethod(), qgdDraw);
    // In this TColor layout 0xFF0000 holds the blue byte, so the default start colour is pure
    // blue.
    EXPECT_EQ(static_cast<uint32_t>(g.GetColorFrom()), 0xFF0000u);
    EXPECT_EQ(static_cast<uint32_t>(g.GetColorTo()), 0u);
    EXPECT_EQ(g.Buffer(), nullptr);
}

// Valid counts are 1 to 236; an out-of-range value throws ERangeError and keeps the previous count
// of 7.
TEST(Gradient, ColorCountOutsideItsRangeIsRefused) {
    TqelGradient g;
    g.SetColorCount(7);
    for (int bad : {0, -1, 237, 1000}) EXPECT_THROW(g.SetColorCount(bad), ERangeError) << bad;
    EXPECT_EQ(g.GetColorCount(), 7);
}

// ---- rows and columns --------------------------------------------------------------------------------

struct RowsCase {
    TqelDrawDirection Direction;
    int Count, Size;
    std::vector<int> BandOfLine; // band painted on each row (vertical) or column (horizontal)
};

class GradientRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(GradientRows, EachLineTakesTheFirstBandThatReachesIt) {
    const RowsCase c = GetParam();
    TqelGradient g;
    g.SetColorFrom(Rgb(0, 0, 255));
    g.SetColorTo(Rgb(0, 0, 0));
    g.SetColorCount(c.Count);
    g.SetDirection(c.Direction);
    const bool vertical = c.Direction == ddVertical;
    // Lines run along the gradient; each is seven pixels across, and every one of those pixels
    // must match.
    const int w = vertical ? 7 : c.Size, h = vertical ? c.Size : 7;
    auto bmp = Target(w, h);
    g.Draw(bmp->GetCanvas(), TRect{0, 0, w, h});
    for (int k = 0; k < c.Size; ++k)
        for (int across = 0; across < 7; ++across) {
            const uint32_t p = vertical ? Px(*bmp, across, k) : Px(*bmp, k, across);
            ASSERT_EQ(p, Band(g, c.BandOfLine[k])) << "line " << k << " across " << across;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GradientRows,
    ::testing::Values(
        // 236 bands over 10 rows: rows are painted once, by bands 12, 36, ...; the last row is band 225.
        RowsCase{ddVertical, 236, 10, {12, 36, 60, 83, 107, 130, 154, 177, 201, 225}},
        // Band ends at nearest(2.5) = 2, 5, nearest(7.5) = 8, 10.
        RowsCase{ddVertical, 4, 10, {1, 1, 2, 2, 2, 3, 3, 3, 4, 4}},
        RowsCase{ddHorizontal, 4, 10, {1, 1, 2, 2, 2, 3, 3, 3, 4, 4}},
        RowsCase{ddHorizontal, 3, 5, {1, 1, 2, 3, 3}}, RowsCase{ddVertical, 1, 3, {1, 1, 1}}));

// ---- centre ----------------------------------------------------------------------------------------

TEST(Gradient, CentreDrawsConcentricRectanglesOverTheStartColour) {
    TqelGradient g;
    g.SetColorFrom(Rgb(255, 0, 0));
    g.SetColorTo(Rgb(0, 0, 255));
    g.SetColorCount(5);
    g.SetDirection(ddCenter);
    auto bmp = Target(100, 50);
    g.Draw(bmp->GetCanvas(), TRect{0, 0, 100, 50});
    // Band i is inset by (10 i, 5 i); band 5's inset (50, 25) leaves nothing, so band 4 is innermost.
    const uint32_t from = 0xFF0000;
    struct Probe {
        int X, Y;
        uint32_t Expected;
    };
    // Band 1 starts at inset (10, 5), so (9, 25) still shows the start colour; band 4 spans x 40
    // to 59, so (60, 25) is back in band 3.
    const Probe probes[] = {{0, 0, from},         {9, 25, from},        {50, 4, from},
                            {99, 49, from},       {10, 5, Band(g, 1)},  {89, 44, Band(g, 1)},
                            {19, 25, Band(g, 1)}, {20, 10, Band(g, 2)}, {30, 15, Band(g, 3)},
                            {40, 20, Band(g, 4)}, {59, 29, Band(g, 4)}, {50, 25, Band(g, 4)},
                            {60, 25, Band(g, 3)}, {69, 34, Band(g, 3)}};
    for (const Probe& p : probes) EXPECT_EQ(Px(*bmp, p.X, p.Y), p.Expected) << p.X << "," << p.Y;
    // Band 5 never shows, since its inset leaves an empty rectangle.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_NE(Px(*bmp, x, y), Band(g, 5)) << x << "," << y;
}

// ---- diagonals ---------------------------------------------------------------------------------------

struct DiagonalCase {
    TqelDrawDirection Direction;
    int Count;
    int X, Y, Band; // a pixel well inside a band (none when Band is 0)
};

class GradientDiagonal : public ::testing::TestWithParam<DiagonalCase> {};

// Every pixel inside the target rectangle must hold one of the band colours, and every pixel
// outside it must keep the marker.
TEST_P(GradientDiagonal, BandsCoverTheRectangleAndNothingOutside) {
    const DiagonalCase c = GetParam();
    TqelGradient g;
    g.SetColorFrom(Rgb(200, 10, 0));
    g.SetColorTo(Rgb(0, 10, 200));
    g.SetColorCount(c.Count);
    g.SetDirection(c.Direction);
    // The gradient goes into (20, 10)-(120, 110) of a larger bitmap.
    auto bmp = Target(140, 130);
    g.Draw(bmp->GetCanvas(), TRect{20, 10, 120, 110});
    std::set<uint32_t> bands;
    for (int i = 1; i <= c.Count; ++i) bands.insert(Band(g, i));
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 140; ++x) {
            const bool inside = x >= 20 && x < 120 && y >= 10 && y < 110;
            const uint32_t p = Px(*bmp, x, y);
            if (inside)
                ASSERT_TRUE(bands.count(p)) << "unpainted or foreign pixel at " << x << "," << y;
            else
                ASSERT_EQ(p, kMarker) << "painted outside at " << x << "," << y;
        }
    // A Band of 0 means the case only checks coverage, as for the large and odd counts below.
    if (c.Band) {
        EXPECT_EQ(Px(*bmp, 20 + c.X, 10 + c.Y), Band(g, c.Band));
    }
}

// Probe points are offsets from the rectangle's top-left corner (20, 10).
INSTANTIATE_TEST_SUITE_P(
    Table, GradientDiagonal,
    ::testing::Values(
        // Two bands: the diagonal through the other two corners splits them.
        DiagonalCase{ddLRDiagonal, 2, 10, 10, 1}, DiagonalCase{ddLRDiagonal, 2, 90, 90, 2},
        DiagonalCase{ddRLDiagonal, 2, 90, 10, 1}, DiagonalCase{ddRLDiagonal, 2, 10, 90, 2},
        // Four bands: boundaries at sums 0.5, 1, 1.5 of the way.
        DiagonalCase{ddLRDiagonal, 4, 30, 30, 2}, DiagonalCase{ddLRDiagonal, 4, 60, 60, 3},
        DiagonalCase{ddRLDiagonal, 4, 70, 30, 2}, DiagonalCase{ddRLDiagonal, 4, 40, 60, 3},
        // Odd counts: one band straddles the middle diagonal and nothing stays unpainted.
        DiagonalCase{ddLRDiagonal, 1, 10, 10, 1}, DiagonalCase{ddLRDiagonal, 1, 90, 90, 1},
        DiagonalCase{ddRLDiagonal, 1, 90, 10, 1}, DiagonalCase{ddRLDiagonal, 1, 10, 90, 1},
        DiagonalCase{ddLRDiagonal, 3, 5, 5, 1}, DiagonalCase{ddLRDiagonal, 3, 50, 45, 2},
        DiagonalCase{ddLRDiagonal, 3, 95, 95, 3}, DiagonalCase{ddLRDiagonal, 5, 45, 45, 3},
        DiagonalCase{ddLRDiagonal, 5, 5, 5, 1}, DiagonalCase{ddLRDiagonal, 5, 95, 95, 5},
        DiagonalCase{ddRLDiagonal, 5, 54, 45, 3}, DiagonalCase{ddRLDiagonal, 5, 95, 5, 1},
        DiagonalCase{ddRLDiagonal, 7, 50, 50, 4}, DiagonalCase{ddLRDiagonal, 235, 0, 0, 0},
        DiagonalCase{ddRLDiagonal, 235, 0, 0, 0}, DiagonalCase{ddLRDiagonal, 236, 0, 0, 0},
        DiagonalCase{ddRLDiagonal, 9, 0, 0, 0}, DiagonalCase{ddLRDiagonal, 11, 0, 0, 0}));

// ---- buffered drawing --------------------------------------------------------------------------------

struct MethodCase {
    TqelDrawDirection Direction;
    TqelGradientDrawMethod Method;
};

class GradientBuffered : public ::testing::TestWithParam<MethodCase> {};

// For each direction, drawing through the buffer gives exactly the same pixels as drawing
// directly, with both the band and the system-fill methods.
TEST_P(GradientBuffered, BufferedDrawingEqualsDirectDrawing) {
    const MethodCase c = GetParam();
    auto make = [&] {
        auto g = std::make_unique<TqelGradient>();
        g->SetColorFrom(Rgb(250, 120, 3));
        g->SetColorTo(Rgb(5, 60, 240));
        g->SetColorCount(37);
        g->SetDirection(c.Direction);
        g->SetDrawMethod(c.Method);
        return g;
    };
    auto direct = make();
    auto buffered = make();
    buffered->SetDrawBuffered(true);
    // An 80 x 60 rectangle offset into a 90 x 70 bitmap: the buffer takes the rectangle's size and
    // the copy must land at the offset.
    const TRect r{3, 4, 83, 64};
    auto a = Target(90, 70);
    auto b = Target(90, 70);
    direct->Draw(a->GetCanvas(), r);
    buffered->Draw(b->GetCanvas(), r);
    ASSERT_NE(buffered->Buffer(), nullptr);
    EXPECT_EQ(buffered->Buffer()->GetWidth(), 80);
    EXPECT_EQ(buffered->Buffer()->GetHeight(), 60);
    int diff = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) diff += Px(*a, x, y) != Px(*b, x, y);
    EXPECT_EQ(diff, 0);
    // The corners are the first and the last band (or the system fill's end colours).
    EXPECT_NE(Px(*b, 3, 4), kMarker);
    // (2, 4) lies just left of the rectangle and (83, 63) just past its right edge, so both must
    // keep the marker.
    EXPECT_EQ(Px(*b, 2, 4), kMarker);
    EXPECT_EQ(Px(*b, 83, 63), kMarker);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GradientBuffered,
    ::testing::Values(MethodCase{ddVertical, qgdDraw}, MethodCase{ddHorizontal, qgdDraw},
                      MethodCase{ddLRDiagonal, qgdDraw}, MethodCase{ddRLDiagonal, qgdDraw},
                      MethodCase{ddCenter, qgdDraw}, MethodCase{ddVertical, qgdWinAPI},
                      MethodCase{ddHorizontal, qgdWinAPI}, MethodCase{ddLRDiagonal, qgdWinAPI},
                      MethodCase{ddRLDiagonal, qgdWinAPI}, MethodCase{ddCenter, qgdWinAPI}));

// A buffered gradient renders once and then only copies its buffer until a colour change or a new
// size forces another render.
TEST(Gradient, BufferedRepaintCopiesTheBufferUntilSomethingChanges) {
    TqelGradient g;
    g.SetColorCount(4);
    g.SetDrawBuffered(true);
    EXPECT_TRUE(g.NeedsRender());
    auto bmp = Target(20, 20);
    g.Draw(bmp->GetCanvas(), TRect{0, 0, 20, 20});
    EXPECT_FALSE(g.NeedsRender());
    // A mark in the buffer shows on the next repaint: nothing was rendered again.
    g.Buffer()->GetDib()->SetPixel(5, 5, 0x123456);
    g.Draw(bmp->GetCanvas(), TRect{0, 0, 20, 20});
    EXPECT_EQ(Px(*bmp, 5, 5), 0x123456u);
    // A colour change renders again.
    g.SetColorTo(Rgb(0, 255, 0));
    EXPECT_TRUE(g.NeedsRender());
    g.Draw(bmp->GetCanvas(), TRect{0, 0, 20, 20});
    // Four bands over 20 rows end at rows 5, 10, 15 and 20, so row 5 is the first row of band 2.
    EXPECT_EQ(Px(*bmp, 5, 5), Band(g, 2));
    // So does a new size.
    g.Buffer()->GetDib()->SetPixel(5, 5, 0x123456);
    // Height 19 is a new size, so the buffer is rebuilt and the mark is painted over.
    g.Draw(bmp->GetCanvas(), TRect{0, 0, 20, 19});
    EXPECT_EQ(g.Buffer()->GetHeight(), 19);
    EXPECT_EQ(Px(*bmp, 5, 5), Band(g, 2));
}

// Choosing the stretch method turns buffering on; the gradient is rendered into a ColorCount x
// ColorCount buffer and scaled to each target.
TEST(Gradient, StretchRendersColorCountSquaredOnceAndStretchesIt) {
    TqelGradient g;
    g.SetColorFrom(Rgb(0, 0, 0));
    g.SetColorTo(Rgb(0, 200, 0));
    g.SetColorCount(8);
    g.SetDrawMethod(qgdStretch);
    EXPECT_TRUE(g.GetDrawBuffered());
    auto bmp = Target(160, 40);
    g.Draw(bmp->GetCanvas(), TRect{0, 0, 160, 40});
    ASSERT_NE(g.Buffer(), nullptr);
    EXPECT_EQ(g.Buffer()->GetWidth(), 8);
    EXPECT_EQ(g.Buffer()->GetHeight(), 8);
    // Nearest neighbour: every row is one pure band, 5 rows per band, in order.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; x += 13) ASSERT_EQ(Px(*bmp, x, y), Band(g, y / 5 + 1)) << x << "," << y;
    // Another size does not render again.
    g.Buffer()->GetDib()->SetPixel(0, 0, 0x123456);
    // At 80 x 16 each buffer pixel covers 10 x 2 target pixels, so the mark at buffer (0, 0) also
    // shows at (9, 1).
    g.Draw(bmp->GetCanvas(), TRect{0, 0, 80, 16});
    EXPECT_EQ(Px(*bmp, 0, 0), 0x123456u);
    EXPECT_EQ(Px(*bmp, 9, 1), 0x123456u);
}

TEST(Gradient, SystemFillRunsFromTheStartToTheEndColour) {
    TqelGradient g;
    g.SetColorFrom(Rgb(255, 0, 0));
    g.SetColorTo(Rgb(0, 0, 255));
    g.SetDrawMethod(qgdWinAPI);
    // The system method is in effect only while a system gradient fill is installed.
    ASSERT_EQ(g.EffectiveMethod(), qgdWinAPI);
    struct Probe {
        TqelDrawDirection Direction;
        int X, Y;
        uint32_t Expected;
    };
    // The middle colour of red and blue is (127, 0, 127).
    const Probe probes[] = {{ddVertical, 50, 0, 0xFF0000},   {ddHorizontal, 0, 50, 0xFF0000},
                            {ddLRDiagonal, 0, 0, 0xFF0000},  {ddRLDiagonal, 99, 0, 0xFF0000},
                            {ddCenter, 0, 0, 0xFF0000},      {ddCenter, 99, 99, 0xFF0000},
                            {ddCenter, 99, 0, 0xFF0000},     {ddCenter, 0, 99, 0xFF0000},
                            {ddLRDiagonal, 99, 0, 0x7F007F}, {ddRLDiagonal, 0, 0, 0x7F007F}};
    for (const Probe& p : probes) {
        g.SetDirection(p.Direction);
        auto bmp = Target(100, 100);
        g.Draw(bmp->GetCanvas(), TRect{0, 0, 100, 100});
        const uint32_t got = Px(*bmp, p.X, p.Y);
        // Vertex colours land on the corner pixels to within the interpolation of half a pixel.
        for (int shift : {16, 8, 0}) {
            // Compares red, green and blue separately, allowing 4 per channel.
            const int a = int((got >> shift) & 255), e = int((p.Expected >> shift) & 255);
            EXPECT_LE(std::abs(a - e), 4) << "direction " << p.Direction << " at " << p.X << "," << p.Y;
        }
    }
    // Bottom of the vertical fill is close to the end colour.
    g.SetDirection(ddVertical);
    auto bmp = Target(100, 100);
    g.Draw(bmp->GetCanvas(), TRect{0, 0, 100, 100});
    // Pixels are 0xRRGGBB, so the low byte is blue and the value shifted right by 16 is red.
    EXPECT_GE(int(Px(*bmp, 50, 99) & 255), 245);
    EXPECT_LE(int(Px(*bmp, 50, 99) >> 16), 10);
}

TEST(Gradient, WithoutASystemFillTheSystemMethodDrawsBands) {
    TqelGradient sys, bands;
    for (TqelGradient* g : {&sys, &bands}) {
        g->SetColorCount(9);
        g->SetDirection(ddLRDiagonal);
    }
    sys.SetDrawMethod(qgdWinAPI);
    // SetSystemGradientFill returns the previous fill, which is put back before any assertion so a
    // failure cannot leave later tests without it.
    const TqelGradientFillProc saved = SetSystemGradientFill(nullptr);
    // With no system fill installed the system method falls back to band drawing, which must match
    // a band-drawn gradient pixel for pixel.
    EXPECT_EQ(sys.EffectiveMethod(), qgdDraw);
    auto a = Target(50, 40);
    auto b = Target(50, 40);
    sys.Draw(a->GetCanvas(), TRect{0, 0, 50, 40});
    bands.Draw(b->GetCanvas(), TRect{0, 0, 50, 40});
    SetSystemGradientFill(saved);
    EXPECT_EQ(sys.EffectiveMethod(), qgdWinAPI);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(Px(*a, x, y), Px(*b, x, y)) << x << "," << y;
}

// A zero width (5 to 5) and a negative height (5 to 2) draw nothing with every method, buffered or
// not.
TEST(Gradient, EmptyRectangleDrawsNothing) {
    for (TqelGradientDrawMethod m : {qgdDraw, qgdStretch, qgdWinAPI})
        for (bool buffered : {false, true}) {
            TqelGradient g;
            g.SetDrawMethod(m);
            // Stretch always buffers, so its buffered flag is left alone.
            if (m != qgdStretch) g.SetDrawBuffered(buffered);
            auto bmp = Target(10, 10);
            g.Draw(bmp->GetCanvas(), TRect{5, 5, 5, 9});
            g.Draw(bmp->GetCanvas(), TRect{5, 5, 9, 2});
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) ASSERT_EQ(Px(*bmp, x, y), kMarker);
        }
}

// The overload for a raw device context puts the previously selected pen and brush back after
// drawing.
TEST(Gradient, DrawsOnARawDeviceContextAndKeepsItsState) {
    TqelGradient g;
    g.SetColorCount(2);
    auto bmp = Target(10, 10);
    HDC dc = bmp->GetCanvas()->GetHandle();
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    g.Draw(dc, TRect{0, 0, 10, 10});
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    // Two vertical bands over 10 rows: the top row is band 1 and the bottom row band 2.
    EXPECT_EQ(Px(*bmp, 0, 0), Band(g, 1));
    EXPECT_EQ(Px(*bmp, 0, 9), Band(g, 2));
}

// ---- setters -----------------------------------------------------------------------------------------

TEST(Gradient, SettersNotifyOnlyRealChangesOfTheLook) {
    TqelGradient g;
    int changes = 0;
    g.SetOnChange([&](TObject* sender) {
        EXPECT_EQ(sender, &g);
        ++changes;
    });
    struct Step {
        std::string Name;
        std::function<void()> Apply;
        int Fires;
    };
    const std::vector<Step> steps = {
        {"ColorFrom", [&] { g.SetColorFrom(Rgb(1, 2, 3)); }, 1},
        {"same ColorFrom", [&] { g.SetColorFrom(Rgb(1, 2, 3)); }, 0},
        {"ColorTo", [&] { g.SetColorTo(Rgb(4, 5, 6)); }, 1},
        {"ColorCount", [&] { g.SetColorCount(12); }, 1},
        {"same ColorCount", [&] { g.SetColorCount(12); }, 0},
        {"Direction", [&] { g.SetDirection(ddCenter); }, 1},
        {"DrawBuffered", [&] { g.SetDrawBuffered(true); }, 0},
        {"DrawMethod", [&] { g.SetDrawMethod(qgdWinAPI); }, 0},
    };
    for (const Step& s : steps) {
        const int before = changes;
        s.Apply();
        EXPECT_EQ(changes - before, s.Fires) << s.Name;
    }
}

// Stretch requires the buffer: choosing it creates an opaque buffer, and turning buffering off
// switches the method back to qgdDraw and drops the buffer. The system-fill method survives
// buffering being switched on and off.
TEST(Gradient, StretchNeedsTheBufferBothWays) {
    TqelGradient g;
    g.SetDrawMethod(qgdStretch);
    EXPECT_TRUE(g.GetDrawBuffered());
    EXPECT_NE(g.Buffer(), nullptr);
    EXPECT_FALSE(g.Buffer()->GetTransparent());
    g.SetDrawBuffered(false);
    EXPECT_EQ(g.GetDrawMethod(), qgdDraw);
    EXPECT_EQ(g.Buffer(), nullptr);
    // Other methods keep their choice.
    g.SetDrawMethod(qgdWinAPI);
    g.SetDrawBuffered(true);
    g.SetDrawBuffered(false);
    EXPECT_EQ(g.GetDrawMethod(), qgdWinAPI);
}

// Assign copies colours, count and direction and notifies the target once, but leaves the target's
// draw method as it was.
TEST(Gradient, AssignCopiesTheLookAndNotifiesOnlyTheTarget) {
    TqelGradient source, target;
    source.SetColorFrom(Rgb(10, 20, 30));
    source.SetColorTo(Rgb(200, 100, 50));
    source.SetColorCount(3);
    source.SetDirection(ddHorizontal);
    source.SetDrawMethod(qgdStretch);
    int sourceChanges = 0, targetChanges = 0;
    source.SetOnChange([&](TObject*) { ++sourceChanges; });
    target.SetOnChange([&](TObject*) { ++targetChanges; });
    target.SetDrawBuffered(true);
    auto bmp = Target(30, 5);
    target.Draw(bmp->GetCanvas(), TRect{0, 0, 30, 5});
    target.Assign(&source);
    EXPECT_EQ(targetChanges, 1);
    EXPECT_EQ(sourceChanges, 0);
    EXPECT_EQ(target.GetColorCount(), 3);
    EXPECT_EQ(target.GetDirection(), ddHorizontal);
    EXPECT_EQ(target.GetDrawMethod(), qgdDraw); // how it draws is its own
    // The buffered target shows the source's colours at once.
    target.Draw(bmp->GetCanvas(), TRect{0, 0, 30, 5});
    // Three horizontal bands over 30 columns make column 0 band 1: red 10 + 190 / 3 = 73.3 gives
    // 73, green 20 + 80 / 3 = 46.7 gives 47, blue 30 + 20 / 3 = 36.7 gives 37. The buffer filled
    // before Assign is rendered again.
    EXPECT_EQ(Px(*bmp, 0, 0), ColorRefToPixel(RGB(73, 47, 37)));
    EXPECT_EQ(Px(*bmp, 29, 4), ColorRefToPixel(RGB(200, 100, 50)));
}

} // namespace
} // namespace qel
