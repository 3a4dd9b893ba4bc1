// Placing glyph and caption: the six layouts with fixed and automatic (-1) margin and spacing, the
// right-to-left swap, captions without pictures; tiled glyphs and the caption looks.
#include <functional>
#include <set>

#include "glyph_support.h"

using namespace qel;
using namespace qel::testing_support;

namespace {

// Client (10,5)-(110,45): 100 x 40. Glyph 16 x 16 (when there is a picture).
struct TLayoutCase {
    // The label that SCOPED_TRACE prints when an expectation in this case fails.
    const char* Name;
    TqelButtonLayout Layout;
    // A value of -1 asks PlaceGlyphAndCaption to work the margin or spacing out itself; any other
    // value is used as given.
    int Margin, Spacing;
    // The same DrawText flags go to the measurement and to the placement; the DT_RIGHT cases show
    // that right-to-left flags swap the left and right layouts.
    UINT Flags;
    // When false, no picture is set and the glyph position is not checked; only the text rectangle
    // is.
    bool Picture;
    const char* Caption;
    // Expected glyph top-left and text top-left from the measured text size (tw, th).
    std::function<TPoint(int tw, int th)> Glyph, Text;
};

} // namespace

// In the first case the free width 100 - 16 - tw is split into three equal gaps. With tw = 30 that
// gives 54 / 3 = 18, so the glyph is at x 28 and the text at 10 + 36 + 16 = 62. The glyph y of 5 +
// 12 centres 16 in 40.
TEST_F(GlyphTest, PlacesGlyphAndCaption) {
    // Each expectation is written relative to the client rectangle (10,5)-(110,45). The text y
    // formula (40 - th + 1) / 2 rounds an odd remainder up, so a 15-pixel-high caption starts 13
    // below the top.
    const TLayoutCase cases[] = {
        {"left, both automatic: equal thirds", qblGlyphLeft, -1, -1, 0, true, "Open",
         [](int tw, int) { return TPoint(10 + (100 - 16 - tw) / 3, 5 + 12); },
         [](int tw, int th) { return TPoint(10 + 2 * ((100 - 16 - tw) / 3) + 16, 5 + (40 - th + 1) / 2); }},
        {"right, fixed", qblGlyphRight, 4, 2, 0, true, "Open", [](int, int) { return TPoint(90, 17); },
         [](int tw, int th) { return TPoint(90 - 2 - tw, 5 + (40 - th + 1) / 2); }},
        {"left under right-to-left flags acts as right", qblGlyphLeft, 4, 2, DT_RIGHT, true, "Open",
         [](int, int) { return TPoint(90, 17); },
         [](int tw, int th) { return TPoint(90 - 2 - tw, 5 + (40 - th + 1) / 2); }},
        {"right under right-to-left flags acts as left", qblGlyphRight, 4, 2, DT_RIGHT, true, "Open",
         [](int, int) { return TPoint(14, 17); },
         [](int, int th) { return TPoint(14 + 16 + 2, 5 + (40 - th + 1) / 2); }},
        {"top, automatic margin", qblGlyphTop, -1, 4, 0, true, "Open",
         [](int, int th) { return TPoint(52, 5 + (40 - (16 + 4 + th) + 1) / 2); },
         [](int tw, int th) {
             // For the top layout the text starts 20 below the glyph top (glyph height 16 plus
             // spacing 4). Its x is centred with the odd remainder rounded up: tw = 31 gives (69 +
             // 1) / 2 = 35, so x is 45.
             return TPoint(10 + (100 - tw + 1) / 2, 5 + (40 - (16 + 4 + th) + 1) / 2 + 20);
         }},
        {"bottom, automatic spacing", qblGlyphBottom, 3, -1, 0, true, "Open",
         [](int, int) { return TPoint(52, 26); },
         [](int tw, int th) { return TPoint(10 + (100 - tw + 1) / 2, 26 - ((40 - 3 - 16) - th) / 2 - th); }},
        {"center", qblGlyphCenter, 4, 4, 0, true, "Open", [](int, int) { return TPoint(52, 17); },
         [](int tw, int th) { return TPoint(10 + (100 - tw + 1) / 2, 5 + (40 - th + 1) / 2); }},
        {"tiled", qblGlyphTiled, -1, -1, 0, true, "Open", [](int, int) { return TPoint(10, 5); },
         [](int tw, int th) { return TPoint(10 + (100 - tw + 1) / 2, 5 + (40 - th + 1) / 2); }},
        {"no caption: spacing 0, glyph centred by the margin", qblGlyphLeft, -1, 4, 0, true, "",
         [](int, int) { return TPoint(10 + 42, 17); }, [](int, int) { return TPoint(10 + 42 + 16, 5 + 20); }},
        {"caption without picture: spacing 0", qblGlyphLeft, -1, 4, 0, false, "Open",
         [](int tw, int) { return TPoint(10 + (100 - tw + 1) / 2, 5 + 20); },
         [](int tw, int th) { return TPoint(10 + (100 - tw + 1) / 2, 5 + (40 - th + 1) / 2); }},
        {"automatic spacing on the left", qblGlyphLeft, 2, -1, 0, true, "Open",
         [](int, int) { return TPoint(12, 17); },
         [](int tw, int th) { return TPoint(12 + 16 + ((100 - 2 - 16) - tw) / 2, 5 + (40 - th + 1) / 2); }},
    };
    // One picture is shared by every case that has one; the expected positions assume it draws as
    // a 16 x 16 glyph.
    auto pic = SlotPicture(1, 16, 16, {clRed});
    // The surface is larger than the client rectangle, so no case places anything off the bitmap.
    TBitmap surface(120, 50);
    TCanvas* canvas = surface.GetCanvas();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqelButtonGlyph g;
        if (c.Picture) g.SetPicture(pic.get());
        // For an empty caption tw and th stay 0, so the expected text rectangle collapses to a
        // point at the computed text origin.
        int tw = 0, th = 0;
        if (*c.Caption) {
            // The measuring rectangle is 100 wide, the client width, so long captions would be
            // measured the way they are laid out.
            TRect m(0, 0, 100, 0);
            // The handle and font must be valid before the raw handle is passed to DrawText;
            // otherwise the measurement might not use the canvas font.
            canvas->RequiredState({csHandleValid, csFontValid});
            DrawText(canvas->GetHandle(), c.Caption, &m, DT_CALCRECT | c.Flags);
            tw = m.Width();
            th = m.Height();
            // Zero sizes would make the text expectations trivially true for any placement, so a
            // failed measurement stops the case here.
            ASSERT_GT(tw, 0);
            ASSERT_GT(th, 0);
        }
        TRect tb;
        // The returned point is the glyph's top-left, and tb receives the caption rectangle.
        const TPoint glyph = g.PlaceGlyphAndCaption(canvas, TRect(10, 5, 110, 45), tb, c.Flags, c.Caption,
                                                    c.Layout, c.Margin, c.Spacing);
        if (c.Picture) {
            EXPECT_EQ(glyph, c.Glyph(tw, th));
        }
        const TPoint text = c.Text(tw, th);
        // The caption rectangle must be exactly the measured size, placed at the expected origin.
        EXPECT_EQ(tb, TRect(text.X, text.Y, text.X + tw, text.Y + th));
    }
}

TEST_F(GlyphTest, TiledGlyphCoversTheTileRectangle) {
    const TColor K = clFuchsia, R = clRed, B = clBlack;
    // The 4 x 4 picture is red at (0,0) and black at (3,0), with everything else in fuchsia, so
    // each tile shows up as a red dot with a black dot three pixels to its right.
    auto pic = PixelPicture({{R, K, K, B}, {K, K, K, K}, {K, K, K, K}, {K, K, K, K}});
    TqelButtonGlyph g;
    g.SetPicture(pic.get());
    // The bitmap is filled with lime first, so any pixel no tile covers reads 0x00FF00.
    TBitmap b(14, 14);
    b.GetCanvas()->GetBrush()->SetColor(clLime);
    b.GetCanvas()->FillRect(TRect(0, 0, 14, 14));
    TRect tb;
    // The caption is empty and the layout is tiled; the last rectangle is the area to tile,
    // (1,1)-(10,9).
    g.Draw(b.GetCanvas(), TRect(0, 0, 14, 14), tb, 0, true, tsNormal, gsUp, 0, 0, qblGlyphTiled, "",
           TRect(1, 1, 10, 9));
    // Tiles start at 1, 5, 9 across and 1, 5 down; the last ones are not shortened.
    for (int x : {1, 5, 9})
        for (int y : {1, 5}) {
            // The red pixel marks each tile origin; the black pixel three to the right checks that
            // the tile is drawn whole.
            EXPECT_EQ(At(b, x, y), 0xFF0000u) << x << "," << y;
            EXPECT_EQ(At(b, x + 3, y), 0u) << x << "," << y;
        }
    // Row 9 is the bottom edge of the tile area, so no third row of tiles starts there and lime
    // shows through.
    EXPECT_EQ(At(b, 1, 9), 0x00FF00u);
    EXPECT_EQ(At(b, 0, 0), 0x00FF00u);
    // The tile starting at x 9 is not clipped at the right edge 10; its black pixel lands at x 12.
    EXPECT_EQ(At(b, 12, 1), 0u);
}

namespace {
struct TCaptionCase {
    const char* Name;
    // The face state passed to Draw; gsDisabled selects the disabled caption looks.
    TqelGlyphState State;
    // Chooses between the two disabled looks: with a shadow, white and gray; without one, a single
    // copy in the shadow colour.
    bool Shadow;
    TqelTextStyle Style;
    std::set<uint32_t> Colours; // the colours the caption is drawn in (besides the background)
};
} // namespace

// Each case draws "HWH" on black and collects every non-black pixel, so the set of colours in a
// look must match exactly: no missing colour and no extra one.
TEST_F(GlyphTest, CaptionLooks) {
    // The pixel value expected for a caption drawn in the font colour that is set on the canvas
    // below.
    const uint32_t fontColour = 0x102030;
    // The disabled cases expect no font colour at all, so the disabled looks replace the font
    // colour rather than adding to it.
    const TCaptionCase cases[] = {
        {"normal", gsUp, true, tsNormal, {fontColour}},
        {"raised", gsHot, true, tsRaised, {fontColour, Px(kShadow), Px(kHighlight)}},
        {"lowered", gsDown, true, tsLowered, {fontColour, Px(kShadow), Px(kHighlight)}},
        {"disabled with shadow", gsDisabled, true, tsRaised, {0xFFFFFF, 0x808080}},
        {"disabled without shadow", gsDisabled, false, tsNormal, {Px(kShadow)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap b(80, 30);
        TCanvas* canvas = b.GetCanvas();
        // Black is the background that the pixel scan skips, so every expected caption colour must
        // be non-zero.
        canvas->GetBrush()->SetColor(clBlack);
        canvas->FillRect(TRect(0, 0, 80, 30));
        canvas->GetFont()->SetColor(ToColor(0x302010));
        // Without antialiasing, edge pixels are not blended, so only the exact colours of each
        // look can appear.
        canvas->GetFont()->SetQuality(fqNonAntialiased);
        canvas->GetFont()->SetStyle({fsBold});
        TqelButtonGlyph g;
        TRect tb;
        // The margin is 4 and the spacing -1 (automatic), with no picture and an empty tile
        // rectangle.
        g.Draw(canvas, TRect(0, 0, 80, 30), tb, 0, c.Shadow, c.Style, c.State, 4, -1, qblGlyphLeft, "HWH",
               TRect(0, 0, 0, 0));
        std::set<uint32_t> seen;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                if (uint32_t p = At(b, x, y); p != 0) seen.insert(p);
        EXPECT_EQ(seen, c.Colours);
        // Draw may change the font colour to draw shadows or the disabled look, but it must
        // restore it before returning.
        EXPECT_EQ(canvas->GetFont()->GetColor(), ToColor(0x302010));
        // A non-empty caption rectangle shows that the caption was actually placed, not only
        // painted.
        EXPECT_FALSE(tb.IsEmpty());
    }
}
