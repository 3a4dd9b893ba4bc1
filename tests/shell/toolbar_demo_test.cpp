// The "Floating Toolbars" page: its form streams the docks, toolbars and tool windows into place, the
// "Full Size" check box sets the first tool window's FullSize, and a toolbar floats and docks again.
#include <gtest/gtest.h>

#include "platform/core/filer.h"
#include "platform/graphics/bitmap.h"
#include "shell/demo420.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

class ToolbarDemoTest : public ControlsTest {};

TEST_F(ToolbarDemoTest, FloatingToolbarsPage) {
    auto* f = CreateComponent<TfrmDemo420>(nullptr);
    Track(f);
    f->SetBounds(0, 0, 600, 420);
    f->Show();
    ProcessMessages();
    auto* dock1 = dynamic_cast<TqelDock*>(f->FindComponent("qelDock1"));
    auto* dock2 = dynamic_cast<TqelDock*>(f->FindComponent("qelDock2"));
    auto* dock3 = dynamic_cast<TqelDock*>(f->FindComponent("qelDock3"));
    auto* bar1 = dynamic_cast<TqelToolbar*>(f->FindComponent("qelToolbar1"));
    auto* bar2 = dynamic_cast<TqelToolbar*>(f->FindComponent("qelToolbar2"));
    auto* bar3 = dynamic_cast<TqelToolbar*>(f->FindComponent("qelToolbar3"));
    ASSERT_TRUE(dock1 && dock2 && dock3 && bar1 && bar2 && bar3 && f->qelToolWindow1 && f->chkFullSize);
    EXPECT_EQ(bar1->GetDockedTo(), dock1);
    EXPECT_EQ(bar2->GetDockedTo(), dock1);
    EXPECT_EQ(bar3->GetDockedTo(), dock3);
    EXPECT_EQ(f->qelToolWindow1->GetDockedTo(), dock2);
    // The second tool window holds a line, docked at the right.
    auto* dock4 = dynamic_cast<TqelDock*>(f->FindComponent("qelDock4"));
    auto* window2 = dynamic_cast<TqelToolWindow*>(f->FindComponent("qelToolWindow2"));
    auto* line = dynamic_cast<TqelLine*>(f->FindComponent("qelLine1"));
    ASSERT_TRUE(dock4 && window2 && line);
    EXPECT_EQ(window2->GetDockedTo(), dock4);
    EXPECT_EQ(line->GetParent(), window2);
    EXPECT_EQ(line->GetDirection(), diVertical);
    // One row of lettered buttons: A B | C D, 22 pixels each, a 6-pixel separator between the groups.
    auto* c = dynamic_cast<TControl*>(f->FindComponent("tbC"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetLeft(), 50);
    EXPECT_EQ(dock1->GetHeight(), 23 + 4) << "the row is as thick as its tallest control";
    EXPECT_EQ(bar2->GetLeft(), 130);
    // The vertical toolbar stacks its buttons.
    auto* j = dynamic_cast<TControl*>(f->FindComponent("tbJ"));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->GetTop(), 52);
    const int before = f->qelToolWindow1->GetWidth();
    f->chkFullSize->SetChecked(true);
    EXPECT_TRUE(f->qelToolWindow1->GetFullSize());
    EXPECT_GT(f->qelToolWindow1->GetWidth(), before);
    EXPECT_EQ(f->qelToolWindow1->GetWidth(), dock2->GetClientWidth());
    ProcessMessages();
    SaveSnapshot(SnapshotPath("demo420.png"));
    bar1->SetDockedTo(nullptr);
    ProcessMessages();
    EXPECT_TRUE(bar1->Floating());
    SaveSnapshot(SnapshotPath("demo420-floating.png"));
    bar1->SetDockedTo(dock1);
    EXPECT_EQ(bar1->GetDockedTo(), dock1);
}

// The page is captured for the tour and the page transitions through PaintTo: the dock area printed
// that way is pixel for pixel what the screen shows, the docks below and beside the vertical toolbar
// included.
TEST_F(ToolbarDemoTest, DockAreaPrintsAsShown) {
    auto* f = CreateComponent<TfrmDemo420>(nullptr);
    Track(f);
    f->SetBounds(0, 0, 600, 420);
    f->Show();
    ProcessMessages();
    auto* area = dynamic_cast<TWinControl*>(f->FindComponent("pnlDockArea"));
    ASSERT_TRUE(area && area->HandleAllocated());
    TBitmap bmp(area->GetWidth(), area->GetHeight());
    area->PaintTo(bmp.GetCanvas()->GetHandle(), 0, 0);
    HDC printed = bmp.GetCanvas()->GetHandle();
    TRect r;
    GetWindowRect(area->Handle(), &r);
    HDC screen = GetDC(nullptr);
    int differing = 0;
    TPoint first{-1, -1};
    for (int y = 0; y < area->GetHeight(); ++y)
        for (int x = 0; x < area->GetWidth(); ++x)
            if (GetPixel(screen, r.Left + x, r.Top + y) != GetPixel(printed, x, y) && !differing++)
                first = {x, y};
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(differing, 0) << "first differing pixel at " << first.X << "," << first.Y;
}

} // namespace
} // namespace qel
