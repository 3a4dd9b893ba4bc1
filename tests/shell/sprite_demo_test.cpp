// The sprite samples page: each button of its list shows one sample on the surface; the factory sample
// adds sprites twenty at a time. Frames are driven by the test; a picture of every sample is written to
// the snapshot folder for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/core/resources.h"
#include "platform/core/streams.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/images.h"
#include "shell/demo510.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

class SpriteDemoTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Driver = std::make_unique<testing_support::TClockDriver>(**FClock);
        Form = CreateComponent<TfrmDemo510>(Application);
        Form->SetBounds(0, 0, 760, 480);
        Form->Show();
        Settle();
        ASSERT_NE(Form->qelSpriteSurface1, nullptr);
        Form->qelSpriteSurface1->SetPaced(false);
    }
    void TearDown() override {
        delete Form;
        Driver.reset();
        DesktopTest::TearDown();
    }
    void Select(int index) {
        Form->ButtonListSelectItem(Form->qelButtonList1, Form->qelButtonList1->GetItems()->Item(index));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Form->qelSpriteSurface1->RunFrame();
            CheckSynchronize(0);
        }
    }
    // Pixels of the frame buffer that differ from the surface's bare background.
    int SpritePixels() {
        TBitmap* fb = Form->qelSpriteSurface1->FrameBuffer();
        TBitmap* bg = Form->qelSpriteSurface1->BackgroundBitmap();
        int n = 0;
        for (int y = 0; y < fb->GetHeight(); ++y)
            for (int x = 0; x < fb->GetWidth(); ++x)
                n += (static_cast<const uint32_t*>(fb->ScanLine(y))[x] & 0xFFFFFF) !=
                     (static_cast<const uint32_t*>(bg->ScanLine(y))[x] & 0xFFFFFF);
        return n;
    }
    void Snapshot(const std::string& name) {
        const std::filesystem::path dir = std::filesystem::path("snapshots") / "sprites";
        std::filesystem::create_directories(dir);
        TPngImage png;
        png.Assign(Form->qelSpriteSurface1->FrameBuffer());
        png.SaveToFile((dir / (name + ".png")).string());
    }
    std::unique_ptr<testing_support::TClockDriver> Driver;
    TfrmDemo510* Form = nullptr;
};

TEST_F(SpriteDemoTest, TheDonutPathHas78PointsAndItsOppositeCornerIsPoint39) {
    const std::vector<TPoint> path = TfrmDemo510::DonutPath();
    ASSERT_EQ(path.size(), 78u);
    EXPECT_EQ(path[0], (TPoint{50, 50}));
    EXPECT_EQ(path[39], (TPoint{290, 190}));
    EXPECT_EQ(path[24], path[25]); // the top-right corner twice
    EXPECT_EQ(path[63], path[64]); // the bottom-left corner twice
}

TEST_F(SpriteDemoTest, EverySampleShowsOnTheSurface) {
    const char* names[] = {"1-bitmap-sprites", "2-bitmap-with-glyphs", "3-sprite-factory",
                           "4-transition-effect", "5-text-and-shapes"};
    TqelSpriteList* lists[] = {Form->qelSpriteList1, Form->qelSpriteList2, Form->qelSpriteList3,
                               Form->qelSpriteList4, Form->qelSpriteList5};
    EXPECT_EQ(Form->qelSpriteSurface1->GetWidth(), 400);
    EXPECT_EQ(Form->qelSpriteSurface1->GetHeight(), 310);
    EXPECT_EQ(Form->qelSpriteSurface1->GetFrameDuration(), 25);
    for (int i = 0; i < 5; ++i) {
        Select(i);
        EXPECT_EQ(Form->qelSpriteSurface1->GetSprites(), lists[i]);
        EXPECT_TRUE(Form->qelSpriteSurface1->GetActive());
        Frames(25);
        if (i == 3) {
            // The effect runs in its worker on the manual clock: frames go on until it has ended. How
            // many frames that takes depends on how the worker is scheduled, so the guard against a
            // hang is a generous wall-clock deadline rather than a frame count.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (Form->qelRichEffectSprite1->EffectThread() &&
                   std::chrono::steady_clock::now() < deadline) {
                Frames(1);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            EXPECT_EQ(Form->qelRichEffectSprite1->EffectThread(), nullptr);
            Frames(2);
        }
        EXPECT_GT(SpritePixels(), 400) << names[i];
        Snapshot(names[i]);
    }
}

TEST_F(SpriteDemoTest, TheFirstAdd20ShowsForty) {
    Select(2);
    EXPECT_TRUE(Form->pnlFactory->GetVisible());
    EXPECT_EQ(Form->lblCount->GetCaption(), "20");
    Form->btnAdd20->Click();
    EXPECT_EQ(Form->lblCount->GetCaption(), "40");
    EXPECT_EQ(Form->qelSpriteList3->Count(), 40);
    Frames(3);
    Form->btnClear->Click();
    EXPECT_EQ(Form->lblCount->GetCaption(), "0");
    EXPECT_EQ(Form->qelSpriteList3->Count(), 0);
    Select(0);
    EXPECT_FALSE(Form->pnlFactory->GetVisible());
}

TEST_F(SpriteDemoTest, BallsStartInsideTheSurfaceAndDonutsOnTheirPath) {
    Select(0);
    for (int i = 0; i < Form->qelSpriteList1->Count(); ++i) {
        const TRect b = Form->qelSpriteList1->Sprites(i)->BoundsRect();
        EXPECT_GE(b.Left, -5);
        EXPECT_LE(b.Right, 405);
    }
    Select(1);
    // The form file's paths are the rectangle the page describes.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Form->qelSpriteList2->Sprites(i)->GetMover()->GetPoints()->Items(),
                  TfrmDemo510::DonutPath());
    Frames(1);
    EXPECT_EQ(Form->qelSpriteList2->Sprites(0)->GetMover()->GetPointIndex(), 1);
    EXPECT_EQ(Form->qelSpriteList2->Sprites(1)->GetMover()->GetPointIndex(), 40);
}

// The sample pictures are painted by the build and embedded into the program; these are the pixels
// (width, height and an FNV-1a hash of every pixel's RGB) the page has always shown.
TEST_F(SpriteDemoTest, TheSamplePicturesKeepTheirPixels) {
    struct TExpected {
        const char* Type;
        const char* Name;
        int Width, Height;
        uint64_t Hash;
    };
    const TExpected pictures[] = {
        {"BITMAP", "DEMO510_BACK_TILE", 32, 32, 16850507185067352485ull},
        {"BITMAP", "DEMO510_BALL_B", 32, 32, 7232579296225033589ull},
        {"BITMAP", "DEMO510_BALL_G", 32, 32, 2583831764890205997ull},
        {"BITMAP", "DEMO510_BALL_P", 32, 32, 5710928233218042736ull},
        {"BITMAP", "DEMO510_BALL_R", 32, 32, 7768917189210055930ull},
        {"BITMAP", "DEMO510_BALL_Y", 32, 32, 16883168240343906961ull},
        {"BITMAP", "DEMO510_DONUT", 400, 240, 16468084288677161867ull},
        {"BITMAP", "DEMO510_STAR_BLUE", 32, 32, 1674344727503692653ull},
        {"BITMAP", "DEMO510_STAR_RED", 32, 32, 11596708766347565617ull},
        {"BITMAP", "DEMO510_DOGGIEMED", 160, 176, 12367623199537518990ull},
        {"BITMAP", "DEMO510_DOGGIELARGE", 229, 252, 6454156472885470646ull},
        {"RCDATA", "DEMO510_BACK_STARS", 320, 240, 8285933325213425308ull},
    };
    for (const TExpected& e : pictures) {
        SCOPED_TRACE(e.Name);
        // Embedded into the program, not registered while it runs.
        const auto embedded = FindResource(e.Name, e.Type);
        ASSERT_TRUE(embedded.has_value());
        std::string bytes;
        ASSERT_TRUE(FindGraphicResource(e.Type, e.Name, bytes));
        EXPECT_EQ(bytes.size(), embedded->size());
        TBitmap b;
        if (std::string_view(e.Type) == "BITMAP") {
            b.LoadFromResourceName(nullptr, e.Name);
        } else {
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF); // a JPEG stream
            EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
            TJPEGImage jpeg;
            TMemoryStream ms(bytes);
            jpeg.LoadFromStream(ms);
            b.Assign(&jpeg);
        }
        EXPECT_EQ(b.GetWidth(), e.Width);
        EXPECT_EQ(b.GetHeight(), e.Height);
        uint64_t hash = 14695981039346656037ull;
        for (int y = 0; y < b.GetHeight(); ++y)
            for (int x = 0; x < b.GetWidth(); ++x) {
                const uint32_t c = static_cast<uint32_t>(ColorToRGB(b.GetCanvas()->GetPixel(x, y)));
                for (int k = 0; k < 3; ++k) hash = (hash ^ ((c >> (8 * k)) & 0xFF)) * 1099511628211ull;
            }
        EXPECT_EQ(hash, e.Hash) << std::hex << hash;
    }
}

} // namespace
} // namespace qel
