/*
 * Tests the effects image: where a picture is placed in the client area, how caption effects are
 * drawn, when transition effects start, restart, pause and end on worker threads, clipboard and
 * image-list handling, and form-file writing and reading. The fixture creates a form, wraps the
 * desktop fixture's manual clock in a clock driver, and builds images with the known background
 * kBack. WaitIdle services worker calls through CheckSynchronize until the effect stops. Checks
 * read either the composed frame or the screen through PixelAt; screen values are 0x00RRGGBB, so
 * they are compared through Rgb.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/effects_image.h"
#include "platform/controls/forms.h"
#include "platform/core/filer.h"
#include "platform/graphics/imagelist.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;
using testing_support::TClockDriver;

// A colour as the screen stores it (0x00RRGGBB).
uint32_t Rgb(TColor c) {
    // Swaps the lowest and third bytes of the colour value. For example, kPic 0x000000C0 becomes
    // 0x00C00000, and kBack 0x00204060 becomes 0x00604020.
    const uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// kBack is the image's own colour, set by NewImage, and kPic is the solid picture colour; pixel
// checks compare against both exactly.
constexpr TColor kBack = static_cast<TColor>(0x00204060);
constexpr TColor kPic = static_cast<TColor>(0x000000C0);

// Returns a w x h 32-bit bitmap filled with one colour, owned by the caller.
std::unique_ptr<TBitmap> Solid(int w, int h, TColor color) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(w, h);
    b->GetCanvas()->GetBrush()->SetColor(color);
    b->GetCanvas()->FillRect(TRect{0, 0, w, h});
    return b;
}

class EffectsImageTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Driver = std::make_unique<TClockDriver>(**FClock);
        Form = static_cast<TForm*>(TCustomForm::CreateNew(Application));
        Form->SetBounds(50, 50, 320, 240);
        Form->SetColor(clBtnFace);
    }
    void TearDown() override {
        // Deleting the form first destroys the images it owns while the driver still exists.
        delete Form;
        Driver.reset();
        DesktopTest::TearDown();
    }
    TqelEffectsImage* NewImage(int w = 100, int h = 100) {
        auto* img = new TqelEffectsImage(Form);
        img->SetParent(Form);
        img->SetBounds(10, 10, w, h);
        img->SetColor(kBack);
        img->SetEffectSpeed(40);
        return img;
    }
    // Services the workers' calls until no effect plays (bounded).
    void WaitIdle(TqelCustomEffectsImage* img) {
        for (int i = 0; i < 200000 && img->Playing(); ++i) CheckSynchronize(1);
        ASSERT_FALSE(img->Playing());
    }
    std::unique_ptr<TClockDriver> Driver;
    TForm* Form = nullptr;
};

// ---- placement ------------------------------------------------------------------------------------

TEST(EffectsImagePlacement, Table) {
    struct Row {
        TqelPictureSize Mode;
        int PW, PH, CW, CH;
        TqelPictureSize Resolved;
        TRect Expected;
    };
    // First row: a 200 x 100 picture is larger than the 100 x 100 client, so CenterBestFit
    // resolves to BestFit, and halving gives 100 x 50, centred from top 25 to 75. A picture no
    // larger than the client resolves to Center. A 100 x 300 picture scales to 33 x 100 with left
    // (100 - 33) / 2 = 33. A zero picture or client size gives the whole client rect.
    const Row rows[] = {
        {qpsCenterBestFit, 200, 100, 100, 100, qpsBestFit, {0, 25, 100, 75}},
        {qpsCenterBestFit, 50, 50, 100, 100, qpsCenter, {25, 25, 75, 75}},
        {qpsCenterBestFit, 100, 300, 100, 100, qpsBestFit, {33, 0, 66, 100}},
        {qpsCenterBestFit, 100, 100, 100, 100, qpsCenter, {0, 0, 100, 100}},
        {qpsBestFit, 50, 25, 100, 100, qpsBestFit, {0, 25, 100, 75}},
        {qpsStretch, 10, 30, 100, 80, qpsStretch, {0, 0, 100, 80}},
        {qpsNone, 10, 30, 100, 80, qpsNone, {0, 0, 100, 80}},
        {qpsCenter, 0, 0, 100, 80, qpsCenter, {0, 0, 100, 80}},
        {qpsBestFit, 30, 10, 0, 80, qpsBestFit, {0, 0, 0, 80}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.PW << "x" << r.PH << " in " << r.CW << "x" << r.CH);
        const TqelPictureSize resolved = ResolvePictureSize(r.Mode, r.PW, r.PH, r.CW, r.CH);
        EXPECT_EQ(resolved, r.Resolved);
        // Placement takes the resolved mode, not the requested one, so each row checks the pair as
        // the control uses it.
        EXPECT_EQ(PicturePlacement(resolved, r.PW, r.PH, r.CW, r.CH), r.Expected);
    }
}

TEST_F(EffectsImageTest, ComposedFrameHoldsThePictureWhereItIsPlaced) {
    struct Row {
        int PW, PH;
        TRect Inside;
    };
    // The rows repeat the BestFit and Center cases of the placement table for a 100 x 100 image.
    const Row rows[] = {{200, 100, {0, 25, 100, 75}}, {50, 50, {25, 25, 75, 75}}};
    for (const Row& r : rows) {
        TqelEffectsImage* img = NewImage();
        Form->Show();
        Settle();
        // Drains the effect started by showing the form, so the measured effect is the one from
        // the picture change.
        WaitIdle(img);
        img->GetPicture()->SetBitmap(Solid(r.PW, r.PH, kPic).get());
        WaitIdle(img);
        TCanvas* c = img->Frame()->GetCanvas();
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 100; x += 3) {
                const bool in =
                    x >= r.Inside.Left && x < r.Inside.Right && y >= r.Inside.Top && y < r.Inside.Bottom;
                // Samples every third pixel: inside the placed rect there must be only kPic, and
                // outside it only the image colour.
                ASSERT_EQ(c->GetPixel(x, y), in ? kPic : kBack) << x << "," << y;
            }
        // What the effect revealed on the screen is the frame.
        Settle();
        EXPECT_EQ(PixelAt(img, r.Inside.Left + 1, r.Inside.Top + 1), Rgb(kPic));
        // Both rows leave a band above the picture, so the top-left pixel (0,0) is the image
        // colour.
        EXPECT_EQ(PixelAt(img, 0, r.Inside.Top > 0 ? 0 : 99), Rgb(kBack));
        delete img;
    }
}

TEST_F(EffectsImageTest, OpaquePictureKeepsPixelsOfTheKeyColourItsCornerHas) {
    // The corner colour recurs inside the picture: an "automatic" key would punch holes there.
    auto b = Solid(40, 40, kPic);
    b->GetCanvas()->SetPixel(0, 39, clLime);
    b->GetCanvas()->SetPixel(20, 20, clLime);
    TqelEffectsImage* img = NewImage();
    Form->Show();
    Settle();
    img->GetPicture()->SetBitmap(b.get());
    WaitIdle(img);
    // Centred in the 100 x 100 image, the 40 x 40 picture sits at offset 30. So frame (50,50) is
    // picture (20,20), which is lime, and frame (35,35) is picture (5,5).
    EXPECT_EQ(img->Frame()->GetCanvas()->GetPixel(30 + 20, 30 + 20), clLime);
    EXPECT_EQ(img->Frame()->GetCanvas()->GetPixel(30 + 5, 30 + 5), kPic);
}

// ---- captions ------------------------------------------------------------------------------------

TEST_F(EffectsImageTest, CaptionEffectsLeaveTheirColours) {
    struct Row {
        TqelCaptionEffect Effect;
        bool Highlight, Shadow, FontColour;
    };
    // The columns say which colours each effect leaves: highlight, shadow and the font's own. The
    // two emboss effects draw no pixels in the font colour.
    const Row rows[] = {
        {ceNormal, false, false, true},      {ceRaised, true, true, true},
        {ceLowered, true, true, true},       {ceShadowed, false, true, true},
        {ceEmbossRaised, true, true, false}, {ceEmbossLowered, true, true, false},
    };
    // Three distinct colours, so each counted pixel belongs to exactly one role.
    const TColor hi = static_cast<TColor>(0x0000FF00), sh = static_cast<TColor>(0x00FF0000),
                 fc = static_cast<TColor>(0x000000FF);
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.Effect));
        TqelEffectsImage* img = NewImage(160, 80);
        img->GetFont()->SetSize(28);
        img->GetFont()->SetColor(fc);
        // Non-antialiased text keeps edge pixels exactly at the set colours, so counting exact
        // matches works.
        img->GetFont()->SetQuality(fqNonAntialiased);
        img->GetCaptionStyle()->SetColorHighlight(hi);
        img->GetCaptionStyle()->SetColorShadow(sh);
        img->GetCaptionStyle()->SetOffset(2);
        img->GetCaptionStyle()->SetEffect(r.Effect);
        img->SetCaption("HWM");
        Form->Show();
        Settle();
        WaitIdle(img);
        int nHi = 0, nSh = 0, nFc = 0, nBack = 0;
        TCanvas* c = img->Frame()->GetCanvas();
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 160; ++x) {
                const TColor p = c->GetPixel(x, y);
                nHi += p == hi;
                nSh += p == sh;
                nFc += p == fc;
                nBack += p == kBack;
            }
        EXPECT_EQ(nHi > 0, r.Highlight);
        EXPECT_EQ(nSh > 0, r.Shadow);
        EXPECT_EQ(nFc > 0, r.FontColour);
        // The caption covers less than half of the 160 x 80 = 12800 pixels, so most pixels stay
        // background.
        EXPECT_GT(nBack, 160 * 80 / 2);
        delete img;
    }
}

TEST_F(EffectsImageTest, EmbossRestoresTheInsideOfTheLettersOverAPicture) {
    // A striped picture under the caption: inside the letters the stripes must come back exactly.
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(160, 80);
    // The stripes are three columns wide: column x is yellow when x / 3 is odd, otherwise teal.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x) b->GetCanvas()->SetPixel(x, y, (x / 3) % 2 ? clYellow : clTeal);
    // plain holds the same picture with no caption and is the per-pixel reference.
    TqelEffectsImage* plain = NewImage(160, 80);
    plain->GetPicture()->SetBitmap(b.get());
    TqelEffectsImage* img = NewImage(160, 80);
    img->GetPicture()->SetBitmap(b.get());
    img->GetFont()->SetSize(36);
    img->GetFont()->SetStyle(TFontStyles{fsBold});
    // Red letters would show if the text were drawn in place; crisp copies keep the check exact.
    img->GetFont()->SetColor(clRed);
    img->GetFont()->SetQuality(fqNonAntialiased);
    img->GetCaptionStyle()->SetColorHighlight(clWhite);
    img->GetCaptionStyle()->SetColorShadow(clBlack);
    img->GetCaptionStyle()->SetEffect(ceEmbossLowered);
    img->SetCaption("IIII");
    Form->Show();
    Settle();
    WaitIdle(img);
    WaitIdle(plain);
    // Every pixel is either the picture's own or one of the two effect colours; no mixed colours.
    int restored = 0, changed = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x) {
            const TColor p = img->Frame()->GetCanvas()->GetPixel(x, y);
            const TColor q = plain->Frame()->GetCanvas()->GetPixel(x, y);
            // A pixel that matches the reference counts as restored; any other pixel must be one
            // of the two effect colours.
            if (p == q)
                ++restored;
            else {
                ++changed;
                ASSERT_TRUE(p == clWhite || p == clBlack) << x << "," << y << " " << std::hex << p;
            }
        }
    // The emboss must change a visible number of pixels, yet most pixels, including the letter
    // interiors, still match the reference.
    EXPECT_GT(changed, 50);
    EXPECT_GT(restored, changed);
}

// ---- effects and threads -------------------------------------------------------------------------

TEST_F(EffectsImageTest, NoEffectBeforeTheFirstPaint) {
    TqelEffectsImage* img = NewImage();
    img->SetEffect(qtfWipeClockwise);
    img->GetPicture()->SetBitmap(Solid(50, 50, kPic).get());
    img->SetCaption("x");
    EXPECT_TRUE(img->FirstPaintPending());
    EXPECT_FALSE(img->Playing());
    Form->Show();
    Settle();
    EXPECT_FALSE(img->FirstPaintPending());
    // Changes made before the form is shown only compose. After the first paint, the effect either
    // is still playing or has already ended with one ended thread.
    EXPECT_TRUE(img->Playing() || img->EndedThreads() == 1);
    WaitIdle(img);
}

// A picture of the form taken into memory (as a page change takes one of its new page) shows what the
// image shows: before the first paint it composes and plays no effect of its own (nobody sees the
// image yet); during an effect it shows the composition the effect is revealing.
TEST_F(EffectsImageTest, APictureOfTheFormTakenInMemoryShowsTheComposition) {
    struct Row {
        const char* Name;
        bool Shown;
    };
    for (const Row& r : {Row{"before the first paint", false}, Row{"during an effect", true}}) {
        SCOPED_TRACE(r.Name);
        TqelEffectsImage* img = NewImage();
        img->SetEffect(qtfWipeClockwise);
        // A speed of 60000 keeps the wipe running through the checks on the manual clock.
        img->SetEffectSpeed(60000);
        if (r.Shown) {
            Form->Show();
            Settle();
            WaitIdle(img);
        } else {
            // A window that is not on the screen, as the new page of a page change is.
            Form->HandleNeeded();
        }
        img->GetPicture()->SetBitmap(Solid(50, 50, kPic).get());
        EXPECT_EQ(img->Playing(), r.Shown);
        // The copy starts lime, so any part of the image that PaintTo leaves unpainted fails the
        // colour checks.
        TBitmap copy(320, 240);
        copy.GetCanvas()->GetBrush()->SetColor(clLime);
        copy.GetCanvas()->FillRect(TRect{0, 0, 320, 240});
        Form->PaintTo(copy.GetCanvas()->GetHandle(), 0, 0);
        const TPoint origin = Form->ClientOrigin();
        TRect window;
        GetWindowRect(Form->Handle(), &window);
        // The image's client position in the copy (the copy starts at the window's corner).
        const int x0 = origin.X - window.Left + 10, y0 = origin.Y - window.Top + 10;
        // Point (50,50) lies in the 50 x 50 picture centred at 25..75, while (5,5) and (94,60) lie
        // outside it. Even mid-wipe, the copy must show the full composition.
        EXPECT_EQ(copy.GetCanvas()->GetPixel(x0 + 50, y0 + 50), kPic);
        EXPECT_EQ(copy.GetCanvas()->GetPixel(x0 + 5, y0 + 5), kBack);
        EXPECT_EQ(copy.GetCanvas()->GetPixel(x0 + 94, y0 + 60), kBack);
        EXPECT_FALSE(img->FirstPaintPending());
        EXPECT_EQ(img->Playing(), r.Shown);
        if (!r.Shown) {
            // The composition counts as revealed: showing the form paints it without an effect.
            EXPECT_FALSE(img->EffectPending());
            Form->Show();
            Settle();
            EXPECT_FALSE(img->Playing());
            EXPECT_EQ(img->EndedThreads(), 0);
            EXPECT_EQ(PixelAt(img, 50, 50), Rgb(kPic));
        }
        // Ends any effect that is still running before the image is deleted.
        img->StopEffect();
        delete img;
        Form->Hide();
    }
}

TEST_F(EffectsImageTest, TwoCaptionChangesInOneEffectRestartOnceAndShowTheLast) {
    TqelEffectsImage* img = NewImage(160, 60);
    img->SetEffect(qtfWipeClockwise);
    // Speed 2000 keeps the first effect playing when the second caption arrives.
    img->SetEffectSpeed(2000);
    int ends = 0;
    img->SetOnEffectEnd([&](TObject*) { ++ends; });
    Form->Show();
    Settle();
    img->SetCaption("first");
    ASSERT_TRUE(img->Playing());
    EXPECT_EQ(ends, 0);
    img->SetCaption("second");
    // The first effect was stopped (its end notification ran) and a new one plays.
    EXPECT_EQ(ends, 1);
    ASSERT_TRUE(img->Playing());
    WaitIdle(img);
    // The first was stopped from outside (an end notification of its own), the second ended.
    EXPECT_EQ(ends, 2);
    // The screen shows the final composition.
    Settle();
    // Every second pixel on screen must equal the frame's pixel converted to 0x00RRGGBB.
    for (int y = 0; y < 60; y += 2)
        for (int x = 0; x < 160; x += 2)
            ASSERT_EQ(PixelAt(img, x, y), Rgb(img->Frame()->GetCanvas()->GetPixel(x, y)));
}

TEST_F(EffectsImageTest, SlideShowOfTwentyPicturesEndsEachEffectAndKeepsNoThread) {
    TqelEffectsImage* img = NewImage(64, 48);
    img->SetEffect(qtfSelectionSequence);
    // The selection entries are used in turn; the list has four entries, so the index cycles
    // through 0..3.
    img->SetEffectSelection({qtfWipeClockwise, qtfPourDown, 300, qtfCoverDown});
    img->SetEffectSelIndex(17); // out of range: restarts at the first entry
    img->SetEffectSize(0);      // raised to 1: an effect still plays and ends
    int shown = 0;
    const TColor colours[] = {clRed, clBlue, clGreen, clYellow};
    // Each end handler loads the next of the four colours until 20 pictures have been shown, and
    // it checks that at most one ended thread lingers at every end.
    img->SetOnEffectEnd([&](TObject*) {
        EXPECT_LE(img->EndedThreads(), 1);
        if (++shown < 20) img->GetPicture()->SetBitmap(Solid(64, 48, colours[shown % 4]).get());
    });
    img->GetPicture()->SetBitmap(Solid(64, 48, colours[0]).get());
    Form->Show();
    Settle();
    // Each picture's effect ends on the manual clock driver; the loop services calls until the
    // twentieth end.
    for (int i = 0; i < 200000 && shown < 20; ++i) CheckSynchronize(1);
    WaitIdle(img);
    EXPECT_EQ(shown, 20);
    EXPECT_LE(img->EndedThreads(), 1);
    // The twentieth effect took slot 19 counted from the restart, which wraps to 19 % 4 = 3.
    EXPECT_EQ(img->GetEffectSelIndex(), 19 % 4);
    img->StopEffect();
    // Stopping leaves no ended thread behind.
    EXPECT_EQ(img->EndedThreads(), 0);
}

TEST_F(EffectsImageTest, DeactivationPausesTheEffectAndActivationResumes) {
    TqelEffectsImage* img = NewImage(100, 100);
    img->SetEffect(qtfWipeClockwise);
    img->SetEffectSpeed(2000);
    Form->Show();
    Settle();
    img->GetPicture()->SetBitmap(Solid(100, 100, kPic).get());
    ASSERT_TRUE(img->Playing());
    // Calling the application's deactivate handler directly suspends the playing worker.
    Application->GetOnDeactivate()(Application);
    ASSERT_TRUE(img->PlayingThread()->Suspended());
    for (int i = 0; i < 50; ++i) CheckSynchronize(1);
    // Records the steps drawn so far. Advancing the clock by 5000 while the worker is suspended
    // may let only the step already under way finish.
    const int before = img->PlayingThread()->StepsDrawn();
    (*FClock)->Advance(5000);
    for (int i = 0; i < 50; ++i) CheckSynchronize(1);
    EXPECT_LE(img->PlayingThread()->StepsDrawn(), before + 1);
    EXPECT_TRUE(img->Playing());
    // Reactivation resumes the worker, which then runs to its end.
    Application->GetOnActivate()(Application);
    WaitIdle(img);
    EXPECT_TRUE(img->EndedThreads() <= 1);
}

TEST_F(EffectsImageTest, ResizingDuringAnEffectStopsItFirstAndComposesTheNewSize) {
    TqelEffectsImage* img = NewImage(100, 100);
    img->SetEffect(qtfWipeClockwise);
    img->SetEffectSpeed(3000);
    Form->Show();
    Settle();
    img->GetPicture()->SetBitmap(Solid(200, 100, kPic).get());
    ASSERT_TRUE(img->Playing());
    int ends = 0;
    img->SetOnEffectEnd([&](TObject*) { ++ends; });
    // Resizing stops the running effect, which gives one end notification, and composes the new
    // 200 x 50 size at once. The 200 x 100 picture scales to 100 x 50 and centres at left (200 -
    // 100) / 2 = 50.
    img->SetBounds(10, 10, 200, 50);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(img->Playing());
    EXPECT_EQ(img->Frame()->GetWidth(), 200);
    EXPECT_EQ(img->Frame()->GetHeight(), 50);
    EXPECT_EQ(img->PictureRect(), (TRect{50, 0, 150, 50}));
    WaitIdle(img);
}

TEST_F(EffectsImageTest, EmptyImagePlaysNothingAndPaintsTheBackground) {
    TqelEffectsImage* img = NewImage(60, 40);
    img->SetEffect(qtfWipeClockwise);
    Form->Show();
    Settle();
    // With no picture and no caption there is nothing to reveal, so no effect thread starts.
    EXPECT_FALSE(img->Playing());
    EXPECT_EQ(img->EndedThreads(), 0);
    EXPECT_EQ(PixelAt(img, 30, 20), Rgb(kBack));
}

TEST_F(EffectsImageTest, TransparentImageShowsTheParentBehindItWithoutShift) {
    Form->Show();
    Settle();
    TqelEffectsImage* img = NewImage(40, 40);
    // The form turns navy after the image exists, and the transparent frame must show that current
    // colour.
    Form->SetColor(clNavy);
    img->SetTransparent(true);
    auto b = Solid(20, 20, kqelTransparentKey);
    // The 20 x 20 picture is all transparent key except one red pixel. Centred at offset 10 in the
    // 40 x 40 image, picture (10,10) lands on frame (20,20). Key-coloured frame (15,15) and the
    // corners outside the picture show navy; these exact positions rule out any shift.
    b->GetCanvas()->SetPixel(10, 10, clRed);
    img->GetPicture()->SetBitmap(b.get());
    Settle();
    WaitIdle(img);
    TCanvas* c = img->Frame()->GetCanvas();
    EXPECT_EQ(c->GetPixel(0, 0), clNavy);
    EXPECT_EQ(c->GetPixel(39, 39), clNavy);
    EXPECT_EQ(c->GetPixel(20, 20), clRed);
    EXPECT_EQ(c->GetPixel(15, 15), clNavy);
}

// ---- read-only, clipboard and image list ----------------------------------------------------------

TEST_F(EffectsImageTest, ClipboardThroughMessagesAndReadOnly) {
    TqelEffectsImage* img = NewImage();
    Form->Show();
    Settle();
    img->GetPicture()->SetBitmap(Solid(30, 20, kPic).get());
    // Puts the 30 x 20 picture on the clipboard, then clears the picture so that a later paste is
    // visible.
    img->Perform(WM_COPY);
    img->GetPicture()->SetGraphic(nullptr);
    img->SetReadOnly(true);
    // Read-only blocks paste and cut and leaves the picture as it was; with read-only off, paste
    // and cut replace or remove it.
    img->Perform(WM_PASTE);
    EXPECT_EQ(img->GetPicture()->GetGraphic(), nullptr);
    img->SetReadOnly(false);
    img->Perform(WM_PASTE);
    ASSERT_NE(img->GetPicture()->GetGraphic(), nullptr);
    EXPECT_EQ(img->GetPicture()->GetWidth(), 30);
    img->SetReadOnly(true);
    img->Perform(WM_CUT);
    EXPECT_NE(img->GetPicture()->GetGraphic(), nullptr);
    img->SetReadOnly(false);
    img->Perform(WM_CUT);
    EXPECT_EQ(img->GetPicture()->GetGraphic(), nullptr);
    WaitIdle(img);
}

TEST_F(EffectsImageTest, ImageIndexOutsideTheListClearsThePicture) {
    auto* list = new TImageList(Form);
    list->SetWidth(16);
    list->SetHeight(16);
    list->Add(Solid(16, 16, clRed).get(), nullptr);
    TqelEffectsImage* img = NewImage();
    img->SetImageList(list);
    img->SetImageIndex(0);
    // Index 0 copies the 16 x 16 entry into the picture. Index 5 lies outside the one-entry list
    // and clears the picture.
    EXPECT_EQ(img->GetPicture()->GetWidth(), 16);
    img->SetImageIndex(5);
    EXPECT_EQ(img->GetPicture()->GetGraphic(), nullptr);
    img->SetImageIndex(0);
    // Deleting the list leaves the image holding no pointer to it.
    delete list;
    EXPECT_EQ(img->GetImageList(), nullptr);
}

// ---- form files ------------------------------------------------------------------------------------

TEST_F(EffectsImageTest, FormFileKeepsSelectionIndexAndAlwaysWritesReadOnly) {
    TqelEffectsImage* img = NewImage();
    img->SetName("Img");
    // Three selection entries with index 2 must survive a write followed by a read.
    img->SetEffectSelection({128, 84, 85});
    img->SetEffectSelIndex(2);
    const std::string text = WriteComponent(img);
    EXPECT_NE(text.find("ReadOnly = False"), std::string::npos) << text;
    EXPECT_NE(text.find("EffectSelections"), std::string::npos) << text;
    // The class must be registered before ReadComponent can build an object from the class name in
    // the text.
    RegisterClass(TqelEffectsImage::StaticClass());
    std::unique_ptr<TComponent> read(ReadComponent(text, nullptr, "img.qfm"));
    auto* back = dynamic_cast<TqelEffectsImage*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetEffectSelection(), (TqelEffectSelection{128, 84, 85}));
    EXPECT_EQ(back->GetEffectSelIndex(), 2);
    // An empty selection writes nothing without an ancestor.
    img->SetEffectSelection({});
    EXPECT_EQ(WriteComponent(img).find("EffectSelections"), std::string::npos);
}

} // namespace
} // namespace qel

namespace qel {
namespace {

TEST(EffectsImageForm, DescendantThatEmptiesTheSelectionWritesAnEmptyList) {
    RegisterClass(TqelEffectsImage::StaticClass());
    const std::string ancestorText = "object Img: TqelEffectsImage\n"
                                     "  EffectSelIndex = 1\n"
                                     "  EffectSelections = (128 84)\n"
                                     "end\n";
    std::unique_ptr<TComponent> ancestor(ReadComponent(ancestorText, nullptr, "anc.qfm"));
    // The descendant is read from the same text as the ancestor. It starts out differing in
    // nothing, so writing it against the ancestor leaves the selection out.
    std::unique_ptr<TComponent> descendant(ReadComponent(ancestorText, nullptr, "anc.qfm"));
    auto* d = dynamic_cast<TqelEffectsImage*>(descendant.get());
    ASSERT_NE(d, nullptr);
    // The index is kept as read although the selection comes after it in the file.
    EXPECT_EQ(d->GetEffectSelIndex(), 1);
    EXPECT_EQ(WriteComponent(d, ancestor.get()).find("EffectSelections"), std::string::npos);
    d->SetEffectSelection({});
    // Against an ancestor holding (128 84), an empty selection is a difference and must be written
    // explicitly as ().
    const std::string diff = WriteComponent(d, ancestor.get());
    EXPECT_NE(diff.find("EffectSelections = ()"), std::string::npos) << diff;
    std::unique_ptr<TComponent> loaded(ReadComponent(ancestorText, nullptr, "anc.qfm"));
    auto* l = dynamic_cast<TqelEffectsImage*>(loaded.get());
    // Reading the diff onto a fresh copy of the ancestor empties its selection, so the written ()
    // round-trips.
    ReadComponentText(diff, l, "desc.qfm");
    EXPECT_TRUE(l->GetEffectSelection().empty());
}

} // namespace
} // namespace qel
