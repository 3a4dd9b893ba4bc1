/*
 * Exercises the text sprite by drawing it onto plain surface-coloured bitmaps and counting exact
 * pixel colours. It covers auto-sizing, transparent and opaque drawing, hit testing, scrolling,
 * word wrap after a resize, and the emboss effect. Text builds a yellow 14-point sprite joined to
 * the shared List, and DrawAlone paints one sprite onto a fresh 200x200 bitmap. Most checks are
 * then pixel tallies made with Count. Scrolling and the mixed test advance time through the
 * fixture's Start and Frame. The last test redraws the sorted list by hand and compares that
 * picture with the surface's frame buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprites/sprite_draw.h"
#include "sprites/text_sprite.h"
#include "tests/sprites/sprite_fixture.h"

namespace qel {
namespace {

using testing_support::BitmapPixel;
using testing_support::Rgb;
using testing_support::SolidBitmap;
using testing_support::SpriteTest;

// Background of every test bitmap; no sprite here draws this colour, so any pixel equal to it was
// left untouched.
constexpr TColor kSurface = static_cast<TColor>(0x00402010);

class TextSpriteTest : public SpriteTest {
protected:
    TqelTextSprite* Text(const std::string& caption) {
        auto* t = new TqelTextSprite(Form);
        t->GetFont()->SetColor(clYellow);
        t->GetFont()->SetSize(14);
        t->SetCaption(caption);
        // Joining List is what lets Start, Frame and List->Sort see the sprite.
        t->SetSpriteList(List);
        return t;
    }
    // The sprite drawn alone over the surface colour.
    std::unique_ptr<TBitmap> DrawAlone(TqelSprite* s) {
        // A new bitmap on each call, so nothing drawn for an earlier frame survives into the next
        // picture.
        auto b = SolidBitmap(200, 200, kSurface);
        s->Draw(b->GetCanvas());
        return b;
    }
    // Counts only exact matches, so a blended edge pixel counts as neither colour; the fringe and
    // emboss checks rely on that.
    static int Count(TBitmap* b, uint32_t rgb) {
        int n = 0;
        for (int y = 0; y < b->GetHeight(); ++y)
            for (int x = 0; x < b->GetWidth(); ++x) n += BitmapPixel(b, x, y) == rgb;
        return n;
    }
};

TEST_F(TextSpriteTest, AutoSizedTransparentTextHasNoFringe) {
    TqelTextSprite* t = Text("Sprites");
    // With auto size on, the sprite takes exactly the rendered text image's width and height.
    EXPECT_GT(t->GetWidth(), 20);
    EXPECT_EQ(t->GetWidth(), t->TextImage()->GetWidth());
    EXPECT_EQ(t->GetHeight(), t->TextImage()->GetHeight());
    t->SetLeft(10);
    t->SetTop(10);
    auto b = DrawAlone(t);
    // Only the text colour and the surface show: no blend of the two.
    const int yellow = Count(b.get(), Rgb(clYellow));
    EXPECT_GT(yellow, 20);
    // Yellow plus surface pixels account for all 40000, so transparent text leaves no blended
    // fringe against the background.
    EXPECT_EQ(yellow + Count(b.get(), Rgb(kSurface)), 200 * 200);
    // Hit only on the letters.
    int hits = 0, letters = 0;
    for (int y = 0; y < t->GetHeight(); ++y)
        for (int x = 0; x < t->GetWidth(); ++x) {
            // The sprite sits at 10,10 on the bitmap while x and y walk its own bounds, hence the
            // offset.
            const bool on = BitmapPixel(b.get(), 10 + x, 10 + y) == Rgb(clYellow);
            letters += on;
            hits += t->HitTest({10 + x, 10 + y});
            // HitTest takes surface coordinates and must agree with the drawn letter pixels one
            // for one.
            EXPECT_EQ(t->HitTest({10 + x, 10 + y}), on) << x << "," << y;
        }
    EXPECT_EQ(hits, letters);
}

TEST_F(TextSpriteTest, OpaqueTextFillsItsBounds) {
    TqelTextSprite* t = Text("Hi");
    t->SetTransparent(false);
    t->SetColor(clNavy);
    auto b = DrawAlone(t);
    // The bounds are covered (background and anti-aliased letters), nothing outside is touched.
    EXPECT_EQ(200 * 200 - Count(b.get(), Rgb(kSurface)), t->GetWidth() * t->GetHeight());
    // Navy must fill more than half of the bounds; the rest is letters and their blended edges.
    EXPECT_GT(Count(b.get(), Rgb(clNavy)), t->GetWidth() * t->GetHeight() / 2);
    // A background-only point still hits while the sprite is opaque.
    EXPECT_TRUE(t->HitTest({0, 0}));
}

TEST_F(TextSpriteTest, ScrollLeftStartsEmptyEntersFromTheRightAndRepeats) {
    TqelTextSprite* t = Text("Scrolling");
    t->SetScroll(qtsLeft);
    // The text image width tw sets both the starting offset and the length of a lap.
    const int tw = t->TextImage()->GetWidth();
    ASSERT_GT(tw, 10);
    Start();
    // An offset of -tw puts the whole text just outside the sprite, which is why the next draw
    // shows only surface.
    EXPECT_EQ(t->ScrollOffset().X, -tw);
    EXPECT_EQ(Count(DrawAlone(t).get(), Rgb(kSurface)), 200 * 200); // empty at the start
    std::vector<std::unique_ptr<TBitmap>> firstLap;
    // The lap takes 2*tw frames at the default step of one pixel per frame; with tw = 100 the
    // offset runs from -100 for 200 frames before it starts over.
    for (int f = 1; f <= 2 * tw; ++f) {
        Frame();
        // Keeps the first four frames of the lap so that the same frames of the next lap can be
        // compared with them.
        if (f <= 4) firstLap.push_back(DrawAlone(t));
    }
    EXPECT_EQ(t->ScrollOffset().X, -tw); // 2 x width frames later it starts over
    // The first frames show the text's first columns at the sprite's right edge only.
    int leftmost = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (BitmapPixel(firstLap[3].get(), x, y) != Rgb(kSurface)) leftmost = std::min(leftmost, x);
    // After four frames no painted pixel lies more than four columns left of the right edge, so
    // the text enters from the right.
    EXPECT_GE(leftmost, t->GetLeft() + t->GetWidth() - 4);
    for (int f = 0; f < 4; ++f) {
        Frame();
        auto again = DrawAlone(t);
        int diff = 0;
        // Compares the top 60 rows of each second-lap frame with the kept first-lap frame; any
        // differing pixel means the lap does not repeat exactly.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                diff += BitmapPixel(again.get(), x, y) != BitmapPixel(firstLap[f].get(), x, y);
        EXPECT_EQ(diff, 0) << "frame " << f + 1 << " of the second lap";
    }
    Surface->SetActive(false);
    // Stopping the surface resets the scroll offset to zero.
    EXPECT_EQ(t->ScrollOffset(), (TPoint{0, 0}));
}

TEST_F(TextSpriteTest, ResizingSwitchesAutoSizeOffAndWrapsToTheNewWidth) {
    TqelTextSprite* t = Text("one two three four");
    t->SetWordWrap(true);
    // Single-line height, measured while auto size is still on.
    const int oneLine = t->TextImage()->GetHeight();
    ASSERT_TRUE(t->GetAutoSize());
    // An explicit size switches auto size off and makes the wrap use 50 pixels, so the four words
    // need more than two lines.
    t->SetBounds(0, 0, 50, 120);
    EXPECT_FALSE(t->GetAutoSize());
    EXPECT_GT(t->TextImage()->GetHeight(), 2 * oneLine);
    // The wrapped image fits the new width, and the sprite keeps the width it was given instead of
    // auto-sizing back.
    EXPECT_LE(t->TextImage()->GetWidth(), 50);
    EXPECT_EQ(t->GetWidth(), 50);
}

TEST_F(TextSpriteTest, EmbossedTransparentTextIsHollow) {
    TqelTextSprite* t = Text("O");
    t->GetFont()->SetSize(40);
    // A raised emboss with offset 1 paints highlight and shadow edges; transparent text then
    // leaves the letter body unpainted.
    t->GetCaptionStyle()->SetEffect(ceEmbossRaised);
    t->GetCaptionStyle()->SetOffset(1);
    t->GetCaptionStyle()->SetColorHighlight(clWhite);
    t->GetCaptionStyle()->SetColorShadow(clBlack);
    auto b = DrawAlone(t);
    EXPECT_GT(Count(b.get(), Rgb(clWhite)), 5);
    EXPECT_GT(Count(b.get(), Rgb(clBlack)), 5);
    EXPECT_EQ(Count(b.get(), Rgb(clYellow)), 0); // the letters' insides show the surface
    // Every pixel is highlight, shadow or surface, so neither the yellow face nor any blend
    // appears.
    EXPECT_EQ(Count(b.get(), Rgb(clWhite)) + Count(b.get(), Rgb(clBlack)) + Count(b.get(), Rgb(kSurface)),
              200 * 200);
}

TEST_F(TextSpriteTest, TextSpritesInTheRandomFrameMixStayExact) {
    std::vector<TqelTextSprite*> texts;
    // One sprite per scroll direction, each with its own step of 1 to 5 pixels, velocity and
    // z-order, so scrolling, motion and bouncing run together.
    const TqelTextScrollDirection dirs[] = {qtsLeft, qtsRight, qtsUp, qtsDown, qtsNone};
    for (int i = 0; i < 5; ++i) {
        TqelTextSprite* t = Text("Text " + std::to_string(i));
        t->SetScroll(dirs[i]);
        t->SetScrollPixelsPerFrame(static_cast<uint8_t>(1 + i));
        // Odd indices get 5 extra pixels of width, making those sprites wider than their text.
        t->SetBounds(10 + 30 * i, 15 + 33 * i, t->GetWidth() + 5 * (i % 2), t->GetHeight());
        // Only index 2 is opaque.
        t->SetTransparent(i != 2);
        t->GetMover()->SetVelocityX(i - 2);
        t->GetMover()->SetVelocityY(2 - i);
        t->GetMover()->SetMoveAtEdge(qseBounce);
        // Z-orders 0,1,2,0,1 give both ties and layering.
        t->SetZOrder(i % 3);
        texts.push_back(t);
    }
    // A moving shape sprite joins the mix of texts.
    Shape(50, 50, 60, 40, 1)->GetMover()->SetVelocityX(3);
    Start();
    for (int f = 1; f <= 300; ++f) {
        Frame();
        // Every 60th frame the whole list is redrawn from scratch for comparison.
        if (f % 60 == 0) {
            auto full = SolidBitmap(200, 200, kSurface);
            List->Sort();
            // After sorting, the list is drawn from the last index to the first; the frame buffer
            // must match this full redraw pixel for pixel.
            for (int i = List->Count() - 1; i >= 0; --i)
                if (List->Sprites(i)->GetVisible()) List->Sprites(i)->Draw(full->GetCanvas());
            int diff = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    diff += BitmapPixel(full.get(), x, y) != BitmapPixel(Surface->FrameBuffer(), x, y);
            ASSERT_EQ(diff, 0) << "frame " << f;
        }
    }
}

} // namespace
} // namespace qel
