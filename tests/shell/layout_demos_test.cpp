/*
 * Tests for the layout demonstration forms, built on the desktop fixture with Application as
 * owner. Each form is shown and then settled before anything on screen is read. The split-bar test
 * checks geometry alone. The tab-form test switches between hosted forms with the transition off.
 * The shape tests run once per sample number and read the window region and hit-testing. The last
 * test compares each thumbnail, pixel by pixel, against the full-size sample picture, then clicks
 * one and catches the modal sample through the application's modal-begin event.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/extctrls.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"
#include "shell/layout_demos.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

class LayoutDemosTest : public DesktopTest {};

TEST_F(LayoutDemosTest, EveryDemonstrationFormHasTheSplitBarBetweenItsPanes) {
    auto* form = CreateComponent<TfrmDemo470>(Application);
    ASSERT_NE(form->qelSplitBar1, nullptr);
    // The bar's 4 pixels lie between the panes: the edit is 200 wide, and the panel starts at 200
    // + 4 = 204.
    EXPECT_EQ(form->qelSplitBar1->GetWidth(), 4);
    EXPECT_EQ(form->qelSplitBar1->GetWindowA(), form->qelRichEdit1);
    EXPECT_EQ(form->qelSplitBar1->GetWindowB(), form->qelEdgePanel1);
    EXPECT_EQ(form->qelRichEdit1->GetWidth(), 200);
    EXPECT_EQ(form->qelEdgePanel1->GetLeft(), 204);
    // Moving the bar to 150 narrows the edit to 150 and pulls the panel's left edge to 150 + 4 =
    // 154, so the gap stays the bar's width.
    form->qelSplitBar1->SetPos(150);
    EXPECT_EQ(form->qelRichEdit1->GetWidth(), 150);
    EXPECT_EQ(form->qelEdgePanel1->GetLeft(), 154);
}

TEST_F(LayoutDemosTest, TheTabFormShowsTwoInstancesOfTheSameFormWithDistinctNames) {
    auto* form = CreateComponent<TfrmDemo530>(Application);
    form->SetBounds(10, 10, 640, 480);
    form->Show();
    Settle();
    TqelFormTabControl* tabs = form->qelFormTabControl1;
    ASSERT_NE(tabs, nullptr);
    // Three hosted forms; the tab at index 2 names the second instance of the first form.
    ASSERT_EQ(tabs->GetForms()->Count(), 3);
    EXPECT_EQ(tabs->GetTabs()->Get(2), "Third (copy of First)");
    EXPECT_EQ(tabs->GetTransition()->GetEffect(), qtfQuadUncover);
    EXPECT_TRUE(tabs->GetTransition()->GetEnabled());
    EXPECT_EQ(tabs->GetFormIndex(), 0);
    auto* first = dynamic_cast<TfrmDemo531*>(tabs->GetForms()->Items(0)->Form());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Showing());
    // The effect is turned off before switching, so the change to index 2 can be checked without
    // the transition running in between.
    tabs->GetTransition()->SetEnabled(false);
    tabs->SetFormIndex(2);
    Settle();
    auto* third = dynamic_cast<TfrmDemo531*>(tabs->GetForms()->Items(2)->Form());
    ASSERT_NE(third, nullptr);
    EXPECT_NE(first, third);
    EXPECT_NE(first->GetName(), third->GetName());
    EXPECT_NE(first->lblInstance->GetCaption(), third->lblInstance->GetCaption());
    // Each instance's label carries its own component name, so two instances of one form class can
    // be told apart by caption.
    EXPECT_NE(third->lblInstance->GetCaption().find(third->GetName()), std::string::npos);
    // The first instance was only hidden and comes back as it was.
    EXPECT_FALSE(first->GetVisible());
    tabs->SetFormIndex(0);
    EXPECT_EQ(tabs->GetForms()->Items(0)->Form(), first);
    EXPECT_TRUE(first->Showing());
}

// Parameterised by sample number; the instantiation below runs samples 1 to 4.
class ShapeSampleTest : public DesktopTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShapeSampleTest, EachSampleIsCutToItsPicture) {
    auto* sample = CreateComponent<TfrmShapeSample>(Application);
    sample->SetSample(GetParam());
    sample->Show();
    Settle();
    EXPECT_EQ(sample->GetClientWidth(), 240);
    EXPECT_EQ(sample->GetClientHeight(), 200);
    ASSERT_TRUE(sample->qelShapeForm1->Hooked());
    // Starts as an empty region that GetWindowRgn fills with the window's region; it is deleted
    // once the bounding box is read.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(sample->Handle(), rgn), ERROR);
    // (0, 199) is the bottom-left pixel of the 240 by 200 client, the pixel the page test also
    // reads as the key colour, so it must fall outside the region.
    EXPECT_FALSE(PtInRegion(rgn, 0, 199)); // the key corner
    EXPECT_FALSE(PtInRegion(rgn, 2, 2));
    TRect box;
    GetRgnBox(rgn, &box);
    EXPECT_GT(box.Width(), 100);
    DeleteObject(rgn);
    // A press anywhere on the picture drags the window.
    TPoint p = sample->ClientToScreen({box.Left + box.Width() / 2, box.Top + box.Height() / 2});
    // The centre of the region's bounding box is converted to screen coordinates, because
    // WM_NCHITTEST takes screen coordinates in its lParam.
    EXPECT_EQ(SendMessage(sample->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y)), HTCAPTION);
    // Only when the variable is set is a screen image saved, one file per sample number.
    if (const char* dir = std::getenv("QEL_SHAPE_SAMPLE_PNG"))
        SaveScreenPng(std::string(dir) + "/sample" + std::to_string(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Samples, ShapeSampleTest, ::testing::Values(1, 2, 3, 4));

// The page shows a picture of each sample beside its button: the sample's shape in its colours, the
// page showing through where the window is cut away; a click on the picture shows that sample.
TEST_F(LayoutDemosTest, ShapedFormsPageShowsAPictureOfEachSampleBesideItsButton) {
    auto* form = CreateComponent<TfrmDemo470>(Application);
    form->SetBounds(10, 10, 600, 432);
    form->Show();
    Settle();
    // The page colour is sampled 3 pixels in from the panel's right edge, at height 60.
    const uint32_t page = PixelAt(form->qelEdgePanel1, form->qelEdgePanel1->GetWidth() - 3, 60);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        TImage* image = form->imgSample[n - 1];
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->Showing());
        EXPECT_EQ(image->GetPicture()->GetWidth(), 120);
        EXPECT_EQ(image->GetPicture()->GetHeight(), 100);
        auto* button = dynamic_cast<TButton*>(form->FindComponent("btnSample" + std::to_string(n)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetCaption(), "Sample " + std::to_string(n));
        // The button stands under its picture, inside the page.
        EXPECT_GE(button->GetTop(), image->BoundsRect().Bottom);
        EXPECT_LT(button->GetTop() - image->BoundsRect().Bottom, 12);
        EXPECT_LE(button->BoundsRect().Bottom, form->qelEdgePanel1->GetClientHeight());
        // The picture matches the sample at half size: inside the shape the sample's colours, outside
        // it the page.
        std::unique_ptr<TBitmap> full = ShapeSamplePicture(n);
        TDibPtr dib = full->GetDib();
        // The key is the full picture's bottom-left pixel, masked to RGB, so alpha bits don't
        // affect the comparisons.
        const uint32_t key = dib->GetPixel(0, full->GetHeight() - 1) & 0xFFFFFF;
        int inside = 0, outside = 0, wrong = 0;
        // Every third thumbnail pixel is sampled: 34 rows by 40 columns, 1360 samples. The 120 by
        // 100 thumbnail is half of 240 by 200, so pixel (x, y) covers the full picture's 2 by 2
        // block at (2x, 2y); d % 2 and d / 2 step through its four pixels.
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 120; x += 3) {
                int keys = 0;
                for (int d = 0; d < 4; ++d)
                    keys += (dib->GetPixel(2 * x + d % 2, 2 * y + d / 2) & 0xFFFFFF) == key;
                // Blocks with one to three key pixels straddle the outline and could scale to
                // either colour, so they are not judged.
                if (keys != 0 && keys != 4) continue; // the shape's edge
                const uint32_t a = keys == 4 ? key : 0;
                const uint32_t shown = PixelAt(image, x, y) & 0xFFFFFF;
                // A block that is all key colour must show the page through the cut. A block with
                // no key pixel must show neither the page nor the key.
                if (a == key) {
                    ++outside;
                    wrong += shown != page;
                } else {
                    ++inside;
                    wrong += shown == page || shown == key;
                }
            }
        // Out of the 1360 samples, the minimums ensure that both the shape and the cut-away area
        // were actually sampled.
        EXPECT_GT(inside, 100);
        EXPECT_GT(outside, 50);
        EXPECT_EQ(wrong, 0);
    }
    // A click on the third picture shows the third sample modally; closing it frees it.
    std::string shown;
    // The handler is saved and swapped for one that records the sample's caption and sets mrOk,
    // which ends the modal loop; the saved handler is put back once the click has settled.
    const TNotifyEvent saved = Application->GetOnModalBegin();
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
        auto* sample = dynamic_cast<TfrmShapeSample*>(sender);
        if (!sample) return;
        shown = sample->GetCaption();
        sample->SetModalResult(mrOk);
    }));
    TImage* third = form->imgSample[2];
    // (60, 50) is the centre of the 120 by 100 picture.
    const TPoint p = third->ClientToScreen({60, 50});
    Input::Click(p.X, p.Y, 0);
    Settle();
    Application->SetOnModalBegin(saved);
    EXPECT_EQ(shown, "Sample 3");
    // After the modal sample closes, no form on the screen may be a shape sample, so the closed
    // window was freed.
    for (int i = 0; i < Screen->FormCount(); ++i)
        EXPECT_EQ(dynamic_cast<TfrmShapeSample*>(Screen->Forms(i)), nullptr);
}

} // namespace
} // namespace qel
