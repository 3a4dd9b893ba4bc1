/*
 * Exercises TqelTileBack, which paints a rectangle with a gradient or with a picture placed by its
 * style. Placement cases load a 30 x 20 green picture with one red pixel, draw into a white bitmap
 * and measure the box around the non-white pixels, how many there are and how many are red. The
 * red count shows how many unscaled copies were drawn. Further cases check that nothing is drawn
 * without a usable picture, how IsEmpty depends on style and picture, the order of change
 * notifications, and that Assign copies state without sharing the picture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tile_back.h"
#include "platform/graphics/color.h"

namespace qel {
namespace {

// Raw DIB pixel values, compared directly with what GetPixel returns.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreen = 0x00C000;
constexpr uint32_t kRed = 0xFF0000;

std::unique_ptr<TBitmap> White(int w, int h) {
    auto bmp = std::make_unique<TBitmap>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bmp->GetDib()->SetPixel(x, y, kWhite);
    return bmp;
}

// A green pw x ph picture with a red top-left pixel.
void LoadPicture(TPicture* picture, int pw, int ph) {
    TBitmap bmp(pw, ph);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) bmp.GetDib()->SetPixel(x, y, kGreen);
    // Only the top-left pixel is red, so each unscaled copy adds exactly one red pixel. The size
    // guard keeps an empty picture from writing a pixel.
    if (pw > 0 && ph > 0) bmp.GetDib()->SetPixel(0, 0, kRed);
    picture->Assign(&bmp);
}

// Right and Bottom are one past the last painted pixel, so Right - Left is the painted width.
struct Box {
    int Left = 0, Top = 0, Right = 0, Bottom = 0, Painted = 0, Red = 0;
    bool operator==(const Box&) const = default;
};

Box Painted(const TBitmap& bmp) {
    // The bounds start inverted (huge Left and Top, -1 for Right and Bottom), so the first painted
    // pixel sets all four.
    Box b{1 << 20, 1 << 20, -1, -1, 0, 0};
    for (int y = 0; y < bmp.GetHeight(); ++y)
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            const uint32_t p = bmp.GetDib()->GetPixel(x, y);
            if (p == kWhite) continue;
            ++b.Painted;
            b.Red += p == kRed;
            b.Left = std::min(b.Left, x);
            b.Top = std::min(b.Top, y);
            b.Right = std::max(b.Right, x + 1);
            b.Bottom = std::max(b.Bottom, y + 1);
        }
    // When nothing is painted the result is the all-zero Box, which is what the empty-target rows
    // expect.
    if (!b.Painted) return {};
    return b;
}

struct PlacementCase {
    TqelTileBackStyle Style;
    int W, H;     // the target rectangle at (10, 10)
    Box Expected; // painted area on a 200 x 140 bitmap; Painted/Red as counted (-1: not checked)
};

class TilePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(TilePlacement, PictureOf30x20LandsWhereTheStyleSays) {
    const PlacementCase c = GetParam();
    TqelTileBack tile;
    LoadPicture(tile.GetPicture(), 30, 20);
    tile.SetStyle(c.Style);
    auto bmp = White(200, 140);
    tile.Draw(bmp->GetCanvas(), TRect{10, 10, 10 + c.W, 10 + c.H});
    Box got = Painted(*bmp);
    // -1 in the expected Box means "not checked". The sentinel is copied into the measured Box so
    // the equality always holds for that field.
    if (c.Expected.Painted < 0) got.Painted = -1;
    if (c.Expected.Red < 0) got.Red = -1;
    EXPECT_EQ(got.Left, c.Expected.Left);
    EXPECT_EQ(got.Top, c.Expected.Top);
    EXPECT_EQ(got.Right, c.Expected.Right);
    EXPECT_EQ(got.Bottom, c.Expected.Bottom);
    EXPECT_EQ(got.Painted, c.Expected.Painted);
    EXPECT_EQ(got.Red, c.Expected.Red);
}

// Rows are offset by the target origin (10, 10). Centre: (100-30)/2 = 35 and (50-20)/2 = 15,
// giving the box 45..75 by 25..45. Fit and Height with 100 x 50: the height stays 50 and the width
// is 75, ending at 85. Height with 60 x 100: the width is 30*100/20 = 150, overrunning the 60-wide
// target. Width with 90 x 10: the height is 60. Stretch fills exactly 100 x 50. Tile: ceil(100/30)
// = 4 columns and ceil(50/20) = 3 rows cover 120 x 60 with 12 red pixels.
INSTANTIATE_TEST_SUITE_P(
    Table, TilePlacement,
    ::testing::Values(
        // Centred: (100 - 30) div 2, (50 - 20) div 2.
        PlacementCase{tbsPicCenter, 100, 50, {45, 25, 75, 45, 600, 1}},
        // Clip: unscaled at the top-left (the canvas clips, not the rectangle).
        PlacementCase{tbsPicClip, 100, 50, {10, 10, 40, 30, 600, 1}},
        PlacementCase{tbsPicClip, 10, 5, {10, 10, 40, 30, 600, 1}},
        // Fit: ratio 2/3 above 50/100 -> width trunc(50 / (2/3)) = 75; below 100/100 -> height 66.
        PlacementCase{tbsPicFit, 100, 50, {10, 10, 85, 60, 75 * 50, -1}},
        PlacementCase{tbsPicFit, 100, 100, {10, 10, 110, 76, 100 * 66, -1}},
        // Height: width trunc(30 * h / 20).
        PlacementCase{tbsPicHeight, 100, 50, {10, 10, 85, 60, 75 * 50, -1}},
        PlacementCase{tbsPicHeight, 60, 100, {10, 10, 160, 110, 150 * 100, -1}},
        // Width: height trunc(20 / 30 * w).
        PlacementCase{tbsPicWidth, 100, 100, {10, 10, 110, 76, 100 * 66, -1}},
        PlacementCase{tbsPicWidth, 90, 10, {10, 10, 100, 70, 90 * 60, -1}},
        PlacementCase{tbsPicStretch, 100, 50, {10, 10, 110, 60, 5000, -1}},
        // Tile: 4 x 3 copies, the last column and row running past the rectangle.
        PlacementCase{tbsPicTile, 100, 50, {10, 10, 130, 70, 120 * 60, 12}},
        // Empty targets.
        PlacementCase{tbsPicFit, 0, 50, {}}, PlacementCase{tbsPicFit, 100, 0, {}},
        PlacementCase{tbsPicTile, 0, 50, {}}, PlacementCase{tbsPicStretch, 0, 0, {}}));

TEST(TileBack, NoneAndMissingPicturesDrawNothing) {
    // With no picture loaded, every picture style and tbsNone paint nothing.
    for (TqelTileBackStyle style : {tbsNone, tbsPicCenter, tbsPicClip, tbsPicFit, tbsPicHeight, tbsPicStretch,
                                    tbsPicTile, tbsPicWidth}) {
        TqelTileBack tile;
        tile.SetStyle(style);
        auto bmp = White(50, 50);
        tile.Draw(bmp->GetCanvas(), TRect{0, 0, 50, 50});
        EXPECT_EQ(Painted(*bmp).Painted, 0) << style;
    }
}

TEST(TileBack, ZeroSizedPictureDrawsNothingAndCountsAsEmpty) {
    for (auto [pw, ph] : {std::pair{0, 20}, std::pair{30, 0}}) {
        for (TqelTileBackStyle style :
             {tbsPicCenter, tbsPicClip, tbsPicFit, tbsPicHeight, tbsPicStretch, tbsPicTile, tbsPicWidth}) {
            TqelTileBack tile;
            auto g = std::make_unique<TBitmap>();
            g->SetSize(pw, ph);
            tile.GetPicture()->SetGraphic(g.get());
            tile.SetStyle(style);
            // tbsPicCenter is left out of the emptiness check because, as the IsEmpty table shows,
            // it never reports empty.
            if (style != tbsPicCenter) {
                EXPECT_TRUE(tile.IsEmpty()) << style;
            }
            auto bmp = White(50, 50);
            tile.Draw(bmp->GetCanvas(), TRect{0, 0, 50, 50}); // must return (the tile loop must not hang)
            EXPECT_EQ(Painted(*bmp).Painted, 0) << style;
        }
    }
}

TEST(TileBack, GradientStyleDrawsTheGradient) {
    TqelTileBack tile;
    tile.SetStyle(tbsGradient);
    tile.GetGradient()->SetColorCount(2);
    auto bmp = White(10, 10);
    tile.Draw(bmp->GetCanvas(), TRect{0, 0, 10, 10});
    // With two colours, the top-left pixel takes band 1 and the bottom-right pixel takes band 2.
    EXPECT_EQ(bmp->GetDib()->GetPixel(0, 0), ColorRefToPixel(tile.GetGradient()->BandColor(1)));
    EXPECT_EQ(bmp->GetDib()->GetPixel(9, 9), ColorRefToPixel(tile.GetGradient()->BandColor(2)));
}

struct EmptyCase {
    TqelTileBackStyle Style;
    // The expected IsEmpty result for a tile with no graphic, with a graphic of zero size, and
    // with a loaded 4 x 3 picture.
    bool NoGraphic, EmptyGraphic, WithPicture;
};

class TileIsEmpty : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(TileIsEmpty, DependsOnStyleAndPicture) {
    const EmptyCase c = GetParam();
    TqelTileBack none, empty, full;
    auto blank = std::make_unique<TBitmap>();
    empty.GetPicture()->SetGraphic(blank.get());
    ASSERT_NE(empty.GetPicture()->GetGraphic(), nullptr);
    LoadPicture(full.GetPicture(), 4, 3);
    for (TqelTileBack* t : {&none, &empty, &full}) t->SetStyle(c.Style);
    EXPECT_EQ(none.IsEmpty(), c.NoGraphic);
    EXPECT_EQ(empty.IsEmpty(), c.EmptyGraphic);
    EXPECT_EQ(full.IsEmpty(), c.WithPicture);
}

// tbsNone is always empty; tbsGradient and tbsPicCenter never are. Every other picture style is
// empty unless the picture has content.
INSTANTIATE_TEST_SUITE_P(
    Table, TileIsEmpty,
    ::testing::Values(EmptyCase{tbsNone, true, true, true}, EmptyCase{tbsGradient, false, false, false},
                      EmptyCase{tbsPicCenter, false, false, false}, EmptyCase{tbsPicClip, true, true, false},
                      EmptyCase{tbsPicFit, true, true, false}, EmptyCase{tbsPicHeight, true, true, false},
                      EmptyCase{tbsPicStretch, true, true, false}, EmptyCase{tbsPicTile, true, true, false},
                      EmptyCase{tbsPicWidth, true, true, false}));

TEST(TileBack, OneHandlerHearsStyleGradientAndPictureChanges) {
    TqelTileBack tile;
    std::vector<TObject*> senders;
    tile.SetOnChange([&](TObject* s) { senders.push_back(s); });
    tile.SetStyle(tbsGradient);
    // Setting the same style again sends no notice, so the first sender is the tile itself and the
    // second is the gradient.
    tile.SetStyle(tbsGradient); // no change
    tile.GetGradient()->SetColorTo(static_cast<TColor>(RGB(1, 2, 3)));
    // Loading a picture may notify more than once; every notice from here on comes from the
    // picture.
    LoadPicture(tile.GetPicture(), 5, 5);
    ASSERT_GE(senders.size(), 3u);
    EXPECT_EQ(senders[0], &tile);
    EXPECT_EQ(senders[1], tile.GetGradient());
    for (size_t i = 2; i < senders.size(); ++i) EXPECT_EQ(senders[i], tile.GetPicture());
}

TEST(TileBack, AssignTakesStyleQuietlyThenGradientAndPicture) {
    TqelTileBack source, target;
    source.SetStyle(tbsPicTile);
    source.GetGradient()->SetColorFrom(static_cast<TColor>(RGB(9, 8, 7)));
    source.GetGradient()->SetColorCount(17);
    LoadPicture(source.GetPicture(), 6, 4);
    std::vector<TObject*> senders;
    target.SetOnChange([&](TObject* s) { senders.push_back(s); });
    // The style is stored without notice from the target itself. The gradient notifies first and
    // the picture last.
    target.Assign(&source);
    EXPECT_EQ(target.GetStyle(), tbsPicTile);
    EXPECT_EQ(target.GetGradient()->GetColorCount(), 17);
    EXPECT_EQ(static_cast<uint32_t>(target.GetGradient()->GetColorFrom()), RGB(9, 8, 7));
    EXPECT_EQ(target.GetPicture()->GetWidth(), 6);
    ASSERT_FALSE(senders.empty());
    for (TObject* s : senders) EXPECT_NE(s, &target); // the style itself was stored without notice
    EXPECT_EQ(senders.front(), target.GetGradient());
    EXPECT_EQ(senders.back(), target.GetPicture());
    // Owned objects stay separate.
    EXPECT_NE(target.GetPicture()->GetGraphic(), source.GetPicture()->GetGraphic());
}

} // namespace
} // namespace qel
