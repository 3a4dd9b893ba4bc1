/*
 * Tests the effect sprite and its rich-text variant. The sprite composes colour, caption and
 * picture into an image and reveals it through a transition that plays on a worker thread. Effect
 * builds a teal sprite on the shared List and counts each OnEffectEnd call in Ends. FramesUntil
 * steps frames and services the GUI thread's synchronisation, while a clock driver lets the
 * worker's timed steps fall due on the manual clock. The checks cover when end reports arrive,
 * what the surface shows afterwards, stopping mid-effect, update brackets, hit testing and index
 * clamping, and a randomised mix compared against full redraws.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "sprites/effect_sprites.h"
#include "sprites/text_sprite.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/sprites/sprite_fixture.h"

namespace qel {
namespace {

using testing_support::BitmapPixel;
using testing_support::Rgb;
using testing_support::SolidBitmap;
using testing_support::SpriteTest;

// Background of every bitmap here; a frame-buffer pixel of this colour was never painted by a
// sprite.
constexpr TColor kSurface = static_cast<TColor>(0x00402010);

class EffectSpriteTest : public SpriteTest {
protected:
    TqelEffectSprite* Effect(int x, int y, int w, int h) {
        auto* e = new TqelEffectSprite(Form);
        e->SetBounds(x, y, w, h);
        e->SetColor(clTeal);
        e->SetSpriteList(List);
        // Each end report increments Ends; the tests compare it with the number of reveals they
        // expect.
        e->SetOnEffectEnd(TNotifyEvent([this](TObject*) { ++Ends; }));
        return e;
    }
    // Runs frames, with the worker's steps falling due in manual-clock time, until `pred` holds.
    bool FramesUntil(const std::function<bool()>& pred) {
        testing_support::TClockDriver driver(**FClock);
        // The 30-second real-time bound only ends a hung run; returning false then makes the
        // caller's ASSERT fail.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            Frame();
            // Runs, without blocking, any calls the worker has queued for the main thread.
            CheckSynchronize(0);
            // A short real sleep gives the worker time to run between frames.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    int Ends = 0;
};

TEST_F(EffectSpriteTest, NoEffectReportsTheEndAtTheEndOfTheNextFrame) {
    TqelEffectSprite* e = Effect(10, 10, 60, 40);
    e->SetCaption("A");
    Start();
    Frame();
    EXPECT_EQ(Ends, 1); // the start of the animation reveals the composition
    // With no effect set, a caption change does not report at once; the report arrives at the end
    // of the next frame.
    e->SetCaption("B");
    EXPECT_EQ(Ends, 1);
    Frame();
    EXPECT_EQ(Ends, 2);
    // A frame with nothing new to reveal reports nothing more.
    Frame();
    EXPECT_EQ(Ends, 2);
    // A point inside the sprite shows its teal background on the surface.
    EXPECT_EQ(BitmapPixel(Surface->FrameBuffer(), 12, 12), Rgb(clTeal));
}

TEST_F(EffectSpriteTest, TransparentAndEmptyDrawsNothingAndPlaysNothing) {
    TqelEffectSprite* e = Effect(10, 10, 60, 40);
    e->SetEffect(qtfWipeRight);
    e->SetTransparent(true);
    // With no caption or picture and a transparent background, the sprite counts as empty and has
    // nothing to reveal.
    EXPECT_TRUE(e->IsEmpty());
    Start();
    Frame(3);
    // Even with a wipe set, no worker thread is made and no end is reported.
    EXPECT_EQ(e->EffectThread(), nullptr);
    EXPECT_EQ(Ends, 0);
    EXPECT_EQ(BitmapPixel(Surface->FrameBuffer(), 12, 12), Rgb(kSurface));
}

TEST_F(EffectSpriteTest, AfterTheEffectTheSpriteShowsTheComposition) {
    TqelEffectSprite* e = Effect(20, 30, 64, 48);
    e->SetEffect(qtfWipeRight);
    e->SetEffectSpeed(60);
    e->SetEffectSize(4);
    auto pic = SolidBitmap(32, 24, clRed);
    // The picture is smaller than the sprite, so its default centred placement can be checked
    // below.
    e->GetPicture()->SetGraphic(pic.get());
    Start();
    Frame();
    // The first frame starts the effect on a worker thread.
    ASSERT_NE(e->EffectThread(), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Ends == 1; }));
    // Two more frames pass before the finished thread is expected to be gone.
    Frame(2);
    EXPECT_EQ(e->EffectThread(), nullptr);
    int diff = 0;
    // Compares the sprite's whole 64x48 area on the frame buffer with ComposedImage, pixel for
    // pixel.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            diff +=
                BitmapPixel(Surface->FrameBuffer(), 20 + x, 30 + y) != BitmapPixel(e->ComposedImage(), x, y);
    EXPECT_EQ(diff, 0);
    // A 32x24 picture centred in 64x48 spans x 16..47 and y 12..35, so sprite pixel 32,24 (buffer
    // 52,54) is red, while sprite pixel 1,1 (buffer 21,31) stays teal.
    EXPECT_EQ(BitmapPixel(Surface->FrameBuffer(), 20 + 32, 30 + 24), Rgb(clRed)); // centred picture
    EXPECT_EQ(BitmapPixel(Surface->FrameBuffer(), 21, 31), Rgb(clTeal));
}

TEST_F(EffectSpriteTest, StoppingAPlayingEffectEndsItOnceAndTheFrameGoesOn) {
    TqelEffectSprite* e = Effect(20, 30, 64, 48);
    e->SetEffect(qtfWipeRight);
    // At this speed the effect is still running after two frames, which the next assert relies on.
    e->SetEffectSpeed(2000);
    e->SetCaption("Stop");
    Start();
    Frame(2);
    ASSERT_NE(e->EffectThread(), nullptr);
    // Stopping from inside the animate handler, that is during a frame, ends the effect in that
    // frame and reports the end exactly once.
    e->SetOnAnimate(TqelSpriteAnimateEvent([&](TqelSprite*, int) { e->StopEffect(); }));
    Frame();
    EXPECT_EQ(Ends, 1);
    EXPECT_EQ(e->EffectThread(), nullptr);
    // With the handler removed, a further frame must not report a second end.
    e->SetOnAnimate(nullptr);
    Frame();
    EXPECT_EQ(Ends, 1);
}

TEST_F(EffectSpriteTest, UpdateBracketComposesOnce) {
    TqelEffectSprite* e = Effect(0, 0, 50, 50);
    int changes = 0;
    e->SetOnChange(TNotifyEvent([&](TObject*) { ++changes; }));
    // Changes are held until EndUpdate, which composes once and fires OnChange once.
    e->BeginUpdate();
    e->SetCaption("x");
    e->SetColor(clRed);
    e->SetPictureSize(qpsStretch);
    e->GetPicture()->SetGraphic(SolidBitmap(8, 8, clBlue).get());
    EXPECT_EQ(changes, 0);
    e->EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(BitmapPixel(e->ComposedImage(), 3, 3), Rgb(clBlue)); // stretched over the sprite
    // The far corner of the 50x50 sprite is blue too, so the stretched 8x8 picture covers all of
    // it.
    EXPECT_EQ(BitmapPixel(e->ComposedImage(), 46, 46), Rgb(clBlue));
}

TEST_F(EffectSpriteTest, TransparentSpriteHitsOnlyWhatItShows) {
    TqelEffectSprite* e = Effect(10, 10, 40, 40);
    e->SetTransparent(true);
    e->SetPictureSize(qpsCenter);
    e->GetPicture()->SetGraphic(SolidBitmap(10, 10, clRed).get());
    EXPECT_EQ(BitmapPixel(e->ComposedImage(), 20, 20), Rgb(clRed)); // a solid picture keeps its pixels
    // The 10x10 picture is centred at sprite 15..24, which is surface 25..34, so 30,30 hits it
    // while 12,12 falls on the see-through background.
    EXPECT_TRUE(e->HitTest({30, 30}));
    EXPECT_FALSE(e->HitTest({12, 12}));
    e->SetTransparent(false);
    // Once opaque, the background makes the whole rectangle hit.
    EXPECT_TRUE(e->HitTest({12, 12}));
}

TEST_F(EffectSpriteTest, SelectionIndexBelowMinusOneIsMinusOne) {
    TqelEffectSprite* e = Effect(0, 0, 10, 10);
    // Any index below -1 is stored as -1; a non-negative value is kept as given.
    e->SetEffectSelIndex(-7);
    EXPECT_EQ(e->GetEffectSelIndex(), -1);
    e->SetEffectSelIndex(5);
    EXPECT_EQ(e->GetEffectSelIndex(), 5);
}

TEST_F(EffectSpriteTest, RichTextIsComposedIntoTheImage) {
    auto* r = new TqelRichEffectSprite(Form);
    r->SetBounds(0, 0, 120, 60);
    r->SetColor(clWhite);
    r->SetSpriteList(List);
    // A one-word RTF caption in 20-point Arial (\fs counts half-points).
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 Woof}";
    r->GetRichText()->SetData(rtf.data(), rtf.size());
    EXPECT_TRUE(r->HasCaption());
    int dark = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) dark += BitmapPixel(r->ComposedImage(), x, y) == 0;
    EXPECT_GT(dark, 20);
    // Clearing the rich text leaves the sprite with no caption.
    r->SetRichText(nullptr);
    EXPECT_FALSE(r->HasCaption());
}

TEST_F(EffectSpriteTest, EveryKindTogetherStaysExactOverRandomFrames) {
    std::vector<TqelSprite*> all;
    // Four effect sprites alternate between opaque and transparent, each with a caption, picture,
    // velocity and z-order. A scrolling text and a bouncing ellipse join them.
    for (int i = 0; i < 4; ++i) {
        TqelEffectSprite* e = Effect(10 + 40 * i, 20 + 30 * i, 50, 30);
        e->SetCaption("E" + std::to_string(i));
        e->SetTransparent(i % 2 == 1);
        e->GetPicture()->SetGraphic(SolidBitmap(20, 10, RGBToColor(60 * i, 200, 90)).get());
        e->GetMover()->SetVelocityX(3 - i);
        e->GetMover()->SetVelocityY(i - 1);
        e->GetMover()->SetMoveAtEdge(qseBounce);
        e->SetZOrder(i % 2);
        all.push_back(e);
    }
    auto* t = new TqelTextSprite(Form);
    t->SetCaption("Scroll");
    t->SetScroll(qtsUp);
    t->SetSpriteList(List);
    t->GetMover()->SetVelocityX(2);
    t->GetMover()->SetMoveAtEdge(qseWrap);
    auto* s = Shape(60, 60, 50, 30, 1);
    s->SetShape(qstEllipse);
    s->GetMover()->SetVelocityY(4);
    s->GetMover()->SetMoveAtEdge(qseBounce);
    Start();
    for (int f = 1; f <= 240; ++f) {
        // Every 17th frame recaptions one sprite and every 23rd toggles one's visibility, so
        // compositions change while frames run.
        if (f % 17 == 0) dynamic_cast<TqelEffectSprite*>(all[f % 4])->SetCaption("F" + std::to_string(f));
        if (f % 23 == 0) all[f % 4]->SetVisible(!all[f % 4]->GetVisible());
        Frame();
        // Every 40th frame the sorted list is redrawn from the last index to the first onto a
        // fresh bitmap, and the result must equal the frame buffer.
        if (f % 40 == 0) {
            auto full = SolidBitmap(200, 200, kSurface);
            List->Sort();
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
