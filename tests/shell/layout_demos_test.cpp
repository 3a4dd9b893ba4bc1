#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(form->qelSplitBar1->GetWidth(), 4);
    EXPECT_EQ(form->qelSplitBar1->GetWindowA(), form->qelRichEdit1);
    EXPECT_EQ(form->qelSplitBar1->GetWindowB(), form->qelEdgePanel1);
    EXPECT_EQ(form->qelRichEdit1->GetWidth(), 200);
    EXPECT_EQ(form->qelEdgePanel1->GetLeft(), 204);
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
    ASSERT_EQ(tabs->GetForms()->Count(), 3);
    EXPECT_EQ(tabs->GetTabs()->Get(2), "Third (copy of First)");
    EXPECT_EQ(tabs->GetTransition()->GetEffect(), qtfQuadUncover);
    EXPECT_TRUE(tabs->GetTransition()->GetEnabled());
    EXPECT_EQ(tabs->GetFormIndex(), 0);
    auto* first = dynamic_cast<TfrmDemo531*>(tabs->GetForms()->Items(0)->Form());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Showing());
    tabs->GetTransition()->SetEnabled(false);
    tabs->SetFormIndex(2);
    Settle();
    auto* third = dynamic_cast<TfrmDemo531*>(tabs->GetForms()->Items(2)->Form());
    ASSERT_NE(third, nullptr);
    EXPECT_NE(first, third);
    EXPECT_NE(first->GetName(), third->GetName());
    EXPECT_NE(first->lblInstance->GetCaption(), third->lblInstance->GetCaption());
    EXPECT_NE(third->lblInstance->GetCaption().find(third->GetName()), std::string::npos);
    // The first instance was only hidden and comes back as it was.
    EXPECT_FALSE(first->GetVisible());
    tabs->SetFormIndex(0);
    EXPECT_EQ(tabs->GetForms()->Items(0)->Form(), first);
    EXPECT_TRUE(first->Showing());
}

class ShapeSampleTest : public DesktopTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShapeSampleTest, EachSampleIsCutToItsPicture) {
    auto* sample = CreateComponent<TfrmShapeSample>(Application);
    sample->SetSample(GetParam());
    sample->Show();
    Settle();
    EXPECT_EQ(sample->GetClientWidth(), 240);
    EXPECT_EQ(sample->GetClientHeight(), 200);
    ASSERT_TRUE(sample->qelShapeForm1->Hooked());
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(sample->Handle(), rgn), ERROR);
    EXPECT_FALSE(PtInRegion(rgn, 0, 199)); // the key corner
    EXPECT_FALSE(PtInRegion(rgn, 2, 2));
    TRect box;
    GetRgnBox(rgn, &box);
    EXPECT_GT(box.Width(), 100);
    DeleteObject(rgn);
    // A press anywhere on the picture drags the window.
    TPoint p = sample->ClientToScreen({box.Left + box.Width() / 2, box.Top + box.Height() / 2});
    EXPECT_EQ(SendMessage(sample->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y)), HTCAPTION);
    if (const char* dir = std::getenv("QEL_SHAPE_SAMPLE_PNG"))
        SaveScreenPng(std::string(dir) + "/sample" + std::to_string(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Samples, ShapeSampleTest, ::testing::Values(1, 2, 3, 4));

} // namespace
} // namespace qel
