// MDI: a frame with three children in its client window; cascading, tiling, the window menu, activation
// by mouse and menu, closing the active child, maximised children's buttons on the frame's bar,
// minimised children along the bottom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/forms.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Builds a frame form with a File menu, a Window menu and three MDI children, each holding one
// edit. Children and Edits are indexed in creation order, so index 2 is the child shown last,
// which the tests expect to be active.
struct TMDIFixture {
    // Forms come from this scope, so the fixture must not outlive it.
    ControlsTestScope& Scope;
    TForm* Frame = nullptr;
    TMainMenu* Menu = nullptr;
    TMenuItem* Window = nullptr;
    std::vector<TForm*> Children;
    std::vector<TEdit*> Edits;

    // The frame's style is set and it becomes the main form before any child is shown. An
    // fsMDIChild shown with no main form throws, as the first test checks.
    explicit TMDIFixture(ControlsTestScope& scope) : Scope(scope) {
        Frame = scope.NewForm();
        Frame->SetCaption("Frame");
        Frame->SetBounds(20, 20, 640, 480);
        Frame->SetFormStyle(fsMDIForm);
        Menu = new TMainMenu(Frame);
        auto* file = new TMenuItem(Frame);
        file->SetCaption("&File");
        Menu->GetItems()->Add(file);
        // This item is handed to SetWindowMenu. The frame then lists its children after the item's
        // own Cascade row, behind a "-" separator, as the WindowRows checks show.
        Window = new TMenuItem(Frame);
        Window->SetCaption("&Window");
        Menu->GetItems()->Add(Window);
        auto* cascade = new TMenuItem(Frame);
        cascade->SetCaption("&Cascade");
        Window->Add(cascade);
        Frame->SetMenu(Menu);
        Frame->SetWindowMenu(Window);
        Application->SetMainForm(Frame);
        Frame->Show();
        for (int i = 0; i < 3; ++i) {
            TForm* c = scope.NewForm();
            c->SetFormStyle(fsMDIChild);
            c->SetCaption("Child " + std::to_string(i + 1));
            c->SetBounds(0, 0, 260, 180);
            // caFree makes Close free the child. Tests that close a child therefore untrack it
            // from the scope first.
            c->SetOnClose(TCloseEvent([](TObject*, TCloseAction& action) { action = caFree; }));
            Edits.push_back(scope.Make<TEdit>(c, "Edit", {8, 8, 120, 29}));
            c->Show();
            Children.push_back(c);
        }
        // Lets activation and focus from the three Show calls settle before any test reads them.
        scope.ProcessMessages();
    }
    // Returns each Window menu row's caption, with " *" appended to the checked row, which is the
    // active child's. After setup, for example, the last row reads "&3 Child 3 *".
    std::vector<std::string> WindowRows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < Window->Count(); ++i)
            rows.push_back(Window->Items(i)->GetCaption() + (Window->Items(i)->GetChecked() ? " *" : ""));
        return rows;
    }
};

TEST(MDI, ChildrenLiveInTheFramesClientWindowWithTheirOwnFrames) {
    ControlsTestScope scope;
    TMDIFixture f(scope);
    ASSERT_NE(f.Frame->ClientHandle(), nullptr);
    ASSERT_EQ(f.Frame->MDIChildCount(), 3);
    EXPECT_EQ(f.Frame->ActiveMDIChild(), f.Children[2]);
    // MDIChildren counts from the active child. The child shown last is therefore both index 0 and
    // ActiveMDIChild.
    EXPECT_EQ(f.Frame->MDIChildren(0), f.Children[2]);
    EXPECT_EQ(Screen->ActiveForm(), f.Children[2]);
    EXPECT_EQ(Screen->ActiveControl(), f.Edits[2]);
    for (TForm* c : f.Children) {
        // The parent window is the frame's client window, not the frame itself.
        EXPECT_EQ(GetParent(c->Handle()), f.Frame->ClientHandle());
        EXPECT_EQ(c->MDIFrame(), f.Frame);
        // A frame of its own: the client area is inset from the window.
        EXPECT_LT(c->GetClientHeight(), c->GetHeight() - 10);
    }
    // The client window fills the frame's client area.
    TRect cr;
    GetClientRect(f.Frame->ClientHandle(), &cr);
    // A tolerance of 4 pixels allows for any edge the client window draws.
    EXPECT_NEAR(cr.Width(), f.Frame->GetClientWidth(), 4);
    EXPECT_NEAR(cr.Height(), f.Frame->GetClientHeight(), 4);
    // No frame: no child.
    Application->SetMainForm(nullptr);
    TForm* orphan = scope.NewForm();
    orphan->SetFormStyle(fsMDIChild);
    EXPECT_THROW(orphan->Show(), EInvalidOperation);
    Application->SetMainForm(f.Frame);
}

TEST(MDI, CascadeAndTileShareTheClientArea) {
    ControlsTestScope scope;
    TMDIFixture f(scope);
    TRect area;
    // Measured once, before Cascade and Tile; the tile checks compare against this area.
    GetClientRect(f.Frame->ClientHandle(), &area);
    f.Frame->Cascade();
    scope.ProcessMessages();
    scope.SaveSnapshot(scope.SnapshotPath("mdi_cascade.png"));
    // The active child ends on top at the furthest step; all the same size.
    std::vector<TForm*> order = {f.Children[0], f.Children[1], f.Children[2]};
    // Cascade steps each child right and down from the one before by one equal amount, starting at
    // the client area's left edge. The active Children[2] is placed furthest.
    int step = f.Children[2]->GetLeft() - f.Children[1]->GetLeft();
    EXPECT_GT(step, 10);
    EXPECT_EQ(f.Children[1]->GetLeft() - f.Children[0]->GetLeft(), step);
    EXPECT_EQ(f.Children[1]->GetTop() - f.Children[0]->GetTop(), step);
    EXPECT_EQ(f.Children[0]->GetLeft(), 0);
    for (TForm* c : order) {
        EXPECT_EQ(c->GetWidth(), f.Children[0]->GetWidth());
        EXPECT_EQ(c->GetHeight(), f.Children[0]->GetHeight());
    }
    EXPECT_EQ(f.Frame->ActiveMDIChild(), f.Children[2]);
    // The top child's caption is what the screen shows at the overlap.
    TPoint overlap = f.Children[2]->ClientToScreen({10, 10});
    EXPECT_EQ(TWinControl::FindControl(WindowFromPoint(overlap))
                  ? GetParentForm(TWinControl::FindControl(WindowFromPoint(overlap)))
                  : nullptr,
              f.Children[2]);

    struct Case {
        TTileMode mode;
        const char* name;
    };
    // Horizontal tiling gives full-width strips; vertical tiling gives full-height columns.
    for (const Case& c : {Case{tbHorizontal, "horizontal"}, Case{tbVertical, "vertical"}}) {
        SCOPED_TRACE(c.name);
        f.Frame->SetTileMode(c.mode);
        f.Frame->Tile();
        scope.ProcessMessages();
        int total = 0;
        // Pairs are tested for overlap with right and bottom edges excluded. Given no overlap, a
        // summed area equal to the client area means the three tiles cover it without gaps.
        for (size_t i = 0; i < 3; ++i) {
            TRect a = f.Children[i]->BoundsRect();
            total += a.Width() * a.Height();
            for (size_t j = i + 1; j < 3; ++j) {
                TRect b = f.Children[j]->BoundsRect();
                bool overlap = a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
                EXPECT_FALSE(overlap) << i << " " << j;
            }
            if (c.mode == tbHorizontal) {
                EXPECT_EQ(a.Width(), area.Width());
            } else {
                EXPECT_EQ(a.Height(), area.Height());
            }
        }
        EXPECT_EQ(total, area.Width() * area.Height());
    }
    scope.SaveSnapshot(scope.SnapshotPath("mdi_tile.png"));
}

TEST(MDI, TheWindowMenuListsTheChildrenAndActivatesThem) {
    ControlsTestScope scope;
    TMDIFixture f(scope);
    // Rows are the menu's own Cascade row, the "-" separator, then one "&n caption" row per child,
    // numbered in creation order.
    EXPECT_EQ(f.WindowRows(),
              (std::vector<std::string>{"&Cascade", "-", "&1 Child 1", "&2 Child 2", "&3 Child 3 *"}));
    // Position 2 is the first child's row, after Cascade and the separator. Clicking it activates
    // Children[0] and moves focus to that child's edit.
    f.Window->Items(2)->Click();
    scope.ProcessMessages();
    EXPECT_EQ(f.Frame->ActiveMDIChild(), f.Children[0]);
    EXPECT_EQ(Screen->ActiveControl(), f.Edits[0]);
    EXPECT_EQ(f.WindowRows(),
              (std::vector<std::string>{"&Cascade", "-", "&1 Child 1 *", "&2 Child 2", "&3 Child 3"}));
    // A click into another child activates it.
    f.Frame->Tile();
    scope.ProcessMessages();
    scope.ClickControl(f.Children[1], 150, 100);
    EXPECT_EQ(f.Frame->ActiveMDIChild(), f.Children[1]);
    EXPECT_EQ(Screen->ActiveForm(), f.Children[1]);
    // Captions follow renamed children.
    f.Children[1]->SetCaption("Renamed");
    f.Frame->Next();
    EXPECT_EQ(f.Frame->ActiveMDIChild(), f.Children[0]);
    EXPECT_EQ(f.WindowRows()[3], "&2 Renamed");
}

TEST(MDI, ClosingTheActiveChildActivatesTheNext) {
    ControlsTestScope scope;
    TMDIFixture f(scope);
    f.Frame->ActivateMDIChild(f.Children[1]);
    // Activating 2 and then 3 leaves child 2 directly below the active child. Closing child 3 must
    // then activate child 2, not child 1.
    f.Frame->ActivateMDIChild(f.Children[2]); // z-order: 3, 2, 1
    TForm* closing = f.Children[2];
    // Close frees the form through caFree, so the form leaves the scope's tracking first.
    scope.Untrack(closing);
    closing->Close();
    scope.ProcessMessages();
    ASSERT_EQ(f.Frame->MDIChildCount(), 2);
    EXPECT_EQ(f.Frame->ActiveMDIChild(), f.Children[1]);
    EXPECT_EQ(Screen->ActiveForm(), f.Children[1]);
    EXPECT_EQ(Screen->ActiveControl(), f.Edits[1]);
    // Only two children remain, numbered 1 and 2; the checked row follows the newly active child.
    EXPECT_EQ(f.WindowRows(), (std::vector<std::string>{"&Cascade", "-", "&1 Child 1", "&2 Child 2 *"}));
    // Closing the rest leaves the frame active with an empty list.
    for (TForm* c : {f.Children[1], f.Children[0]}) {
        scope.Untrack(c);
        c->Close();
        scope.ProcessMessages();
    }
    // With no children left, the separator disappears as well, leaving only Cascade, and the frame
    // itself becomes the active form.
    EXPECT_EQ(f.Frame->MDIChildCount(), 0);
    EXPECT_EQ(f.Frame->ActiveMDIChild(), nullptr);
    EXPECT_EQ(Screen->ActiveForm(), f.Frame);
    EXPECT_EQ(f.WindowRows(), std::vector<std::string>{"&Cascade"});
}

TEST(MDI, MaximisedChildrenPutTheirButtonsOnTheFramesBar) {
    ControlsTestScope scope;
    TMDIFixture f(scope);
    TForm* child = f.Children[2];
    // Buttons are asked for by index: 0 is minimise, 1 is restore, 2 is close, as named below.
    // Before any child is maximised there is no close button.
    EXPECT_TRUE(MDIBarButtonRect(f.Frame, 2).IsEmpty());
    child->SetWindowState(wsMaximized);
    scope.ProcessMessages();
    TRect area;
    GetClientRect(f.Frame->ClientHandle(), &area);
    // The child's client area covers the frame's client window; its caption is out of sight.
    TPoint origin = child->ClientToScreen({0, 0});
    TPoint areaOrigin{0, 0};
    ClientToScreen(f.Frame->ClientHandle(), &areaOrigin);
    EXPECT_EQ(origin.X, areaOrigin.X);
    EXPECT_EQ(origin.Y, areaOrigin.Y);
    EXPECT_EQ(child->GetClientWidth(), area.Width());
    TRect close = MDIBarButtonRect(f.Frame, 2), restore = MDIBarButtonRect(f.Frame, 1),
          minimise = MDIBarButtonRect(f.Frame, 0);
    ASSERT_FALSE(close.IsEmpty());
    // The buttons run left to right: minimise, restore, close. Restore and close are apart;
    // minimise may touch restore.
    EXPECT_LT(restore.Right, close.Left);
    EXPECT_LE(minimise.Right, restore.Left);
    // The close button's top-left corner lies inside the frame's menu bar.
    EXPECT_TRUE(MenuBarRect(f.Frame).Contains({close.Left, close.Top}));
    scope.SaveSnapshot(scope.SnapshotPath("mdi_maximised.png"));
    // Activating another child keeps the maximised look.
    f.Frame->ActivateMDIChild(f.Children[0]);
    EXPECT_EQ(f.Children[0]->GetWindowState(), wsMaximized);
    EXPECT_EQ(child->GetWindowState(), wsNormal);
    // The restore button on the bar restores the active child.
    TPoint at =
        f.Frame->ScreenToClient({(restore.Left + restore.Right) / 2, (restore.Top + restore.Bottom) / 2});
    scope.ClickControl(f.Frame, at.X, at.Y);
    EXPECT_EQ(f.Children[0]->GetWindowState(), wsNormal);
    EXPECT_TRUE(MDIBarButtonRect(f.Frame, 1).IsEmpty());
    // Minimised children line up along the bottom; the next child takes over.
    f.Children[0]->SetWindowState(wsMinimized);
    f.Children[1]->SetWindowState(wsMinimized);
    scope.ProcessMessages();
    // The client window's height is the reference because child positions are relative to the
    // client window.
    EXPECT_EQ(f.Children[0]->GetTop() + f.Children[0]->GetHeight(), area.Height());
    EXPECT_EQ(f.Children[1]->GetTop(), f.Children[0]->GetTop());
    EXPECT_EQ(f.Children[1]->GetLeft(), f.Children[0]->GetLeft() + f.Children[0]->GetWidth());
    EXPECT_EQ(f.Frame->ActiveMDIChild(), f.Children[2]);
}

} // namespace
} // namespace qel
