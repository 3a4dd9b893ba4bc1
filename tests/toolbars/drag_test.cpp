// Scripted drags of tool windows on the headless desktop: docking at each edge, new rows at seams,
// floating, Ctrl, refusal, a window that may not float, Escape, a lost capture, and the screen after.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"
#include "tests/toolbars/toolbar_support.h"

namespace qel {
namespace {

class DragTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 300);
        for (TqelDockPosition p : {qdpTop, qdpBottom, qdpLeft, qdpRight}) {
            auto* d = new TqelDock(Form);
            d->SetName(std::string("Dock") + "TBLR"[p]);
            d->SetPosition(p);
            d->SetParent(Form);
            Docks[p] = d;
        }
        Win = new TTestToolWindow(Form);
        Win->SetName("Win");
        Win->SetCaption("Tools");
        Win->Outer = 100;
        Win->Thickness = 22;
        Win->SetDockPos(0);
        Win->SetParent(Docks[qdpTop]);
        Form->Show();
        ProcessMessages();
    }
    // Press on the window's drag handle, move through `path` (screen points), then release (or press
    // Escape instead when `escape`).
    void Drag(TPoint grabInWindow, const std::vector<TPoint>& path, bool escape = false, bool ctrl = false) {
        AdvanceClock(1000); // a press right after the last one would be a double click
        TRect wr;
        GetWindowRect(Win->GetHandle(), &wr);
        Input::MouseMove(wr.Left + grabInWindow.X, wr.Top + grabInWindow.Y);
        if (ctrl) Input::KeyDown(VK_CONTROL);
        Input::MouseDown();
        for (TPoint p : path) Input::MouseMove(p.X, p.Y);
        // A key between the last move and the release keeps that move a message of its own.
        Input::KeyDown(VK_SHIFT);
        Input::KeyUp(VK_SHIFT);
        if (escape)
            Input::Key(VK_ESCAPE);
        else
            Input::MouseUp();
        if (ctrl) Input::KeyUp(VK_CONTROL);
        ProcessMessages();
    }
    TRect ScreenRectOf(TControl* c) {
        const TPoint o = c->GetParent() ? c->GetParent()->ClientOrigin() : TPoint{0, 0};
        return {o.X + c->GetLeft(), o.Y + c->GetTop(), o.X + c->GetLeft() + c->GetWidth(),
                o.Y + c->GetTop() + c->GetHeight()};
    }
    std::vector<uint32_t> Screen(TRect r) {
        std::vector<uint32_t> px;
        HDC dc = GetDC(nullptr);
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) px.push_back(GetPixel(dc, x, y));
        ReleaseDC(nullptr, dc);
        return px;
    }
    TForm* Form = nullptr;
    TqelDock* Docks[4] = {};
    TTestToolWindow* Win = nullptr;
};

TEST_F(DragTest, DropsAtEachEdge) {
    struct TCase {
        const char* Name;
        TqelDockPosition Target;
        int Width, Height; // of the target dock afterwards
    };
    for (const TCase& c : {TCase{"bottom", qdpBottom, -1, 26}, TCase{"left", qdpLeft, 26, -1},
                           TCase{"right", qdpRight, 26, -1}, TCase{"top", qdpTop, -1, 26}}) {
        SCOPED_TRACE(c.Name);
        const TRect client{Form->ClientOrigin(),
                           Form->ClientOrigin() + TPoint{Form->GetClientWidth(), Form->GetClientHeight()}};
        TPoint to;
        switch (c.Target) {
        // An empty dock takes a window whose grab point comes within a pixel or two of its edge.
        case qdpTop: to = {client.Left + 60, client.Top}; break;
        case qdpBottom: to = {client.Left + 60, client.Bottom - 1}; break;
        case qdpLeft: to = {client.Left, client.Top + 120}; break;
        case qdpRight: to = {client.Right - 1, client.Top + 120}; break;
        }
        Drag({4, 5}, {{to.X - 20, to.Y}, to});
        EXPECT_EQ(Win->GetDockedTo(), Docks[c.Target]);
        if (c.Width >= 0) {
            EXPECT_EQ(Docks[c.Target]->GetWidth(), c.Width);
        }
        if (c.Height >= 0) {
            EXPECT_EQ(Docks[c.Target]->GetHeight(), c.Height);
        }
        for (TqelDock* d : Docks) {
            if (d == Docks[c.Target]) continue;
            EXPECT_EQ(d->DockType() == qdtHorizontal ? d->GetHeight() : d->GetWidth(), 0) << d->GetName();
        }
    }
}

TEST_F(DragTest, FloatsAwayFromDocksAndBack) {
    std::vector<std::string> mouseUps;
    Win->SetOnMouseUp([&](TObject*, TMouseButton, TShiftState, int x, int y) {
        mouseUps.push_back(std::to_string(x) + "," + std::to_string(y));
    });
    Drag({4, 5}, {{400, 500}, {600, 550}});
    ASSERT_TRUE(Win->Floating());
    EXPECT_EQ(Win->GetDockedTo(), nullptr);
    EXPECT_EQ(Docks[qdpTop]->GetHeight(), 0);
    // The grab point, scaled to the floating size, stays under the cursor.
    const TPoint floatSize = Win->OuterSizeFor(nullptr);
    EXPECT_EQ(Win->GetLeft(), 600 - MulDiv(floatSize.X - 1, 4, 99));
    EXPECT_EQ(Win->GetTop(), 550 - MulDiv(floatSize.Y - 1, 5, 25));
    EXPECT_TRUE(IsWindowVisible(Win->GetHandle()));
    EXPECT_EQ(mouseUps, std::vector<std::string>{"-1,-1"});
    // A double click on the caption docks it into its last dock again.
    TRect wr;
    GetWindowRect(Win->GetHandle(), &wr);
    Input::DoubleClick(wr.Left + 30, wr.Top + 10);
    ProcessMessages();
    EXPECT_EQ(Win->GetDockedTo(), Docks[qdpTop]);
}

TEST_F(DragTest, SeamOpensNewRowAndCtrlNeverDocks) {
    auto* second = new TTestToolWindow(Form);
    second->Outer = 100;
    second->SetDockRow(1);
    second->SetParent(Docks[qdpTop]);
    ProcessMessages();
    ASSERT_EQ(Docks[qdpTop]->RowCount(), 2);
    // Drop the first window at the seam below both rows: a new last row.
    const TPoint o = Docks[qdpTop]->ClientOrigin();
    Drag({4, 13}, {{o.X + 200, o.Y + 40}, {o.X + 200, o.Y + 52}});
    EXPECT_EQ(Win->GetDockedTo(), Docks[qdpTop]);
    EXPECT_EQ(Docks[qdpTop]->RowCount(), 2) << "its old row went empty and was removed";
    EXPECT_EQ(Win->GetDockRow(), 1);
    EXPECT_EQ(second->GetDockRow(), 0);
    // With Ctrl held over the dock the window floats.
    Drag({4, 5}, {{o.X + 50, o.Y + 30}, {o.X + 60, o.Y + 30}}, false, true);
    EXPECT_TRUE(Win->Floating());
}

TEST_F(DragTest, RefusedDockAndWindowThatCannotFloat) {
    Docks[qdpLeft]->SetOnRequestDock([](TObject*, TqelCustomToolWindow*, bool& accept) { accept = false; });
    const TPoint c = Form->ClientOrigin();
    Drag({4, 5}, {{c.X, c.Y + 100}, {c.X, c.Y + 120}});
    EXPECT_TRUE(Win->Floating()) << "the left dock refused it, so it floats there";
    Win->SetDockedTo(Docks[qdpTop]);
    Win->SetDockMode(qdmCannotFloat);
    const TRect before = ScreenRectOf(Win);
    Drag({4, 5}, {{700, 600}, {720, 620}});
    EXPECT_EQ(Win->GetDockedTo(), Docks[qdpTop]);
    EXPECT_EQ(ScreenRectOf(Win), before);
    // The no-entry cursor shows while nothing may take it.
    HCURSOR seen = nullptr;
    {
        TMoveHook hook({730, 630}, [&] { seen = GetCursor(); });
        Drag({4, 5}, {{700, 600}, {720, 620}, {730, 630}});
        EXPECT_TRUE(hook.Done());
    }
    EXPECT_EQ(seen, LoadCursor(nullptr, IDC_NO));
}

TEST_F(DragTest, EscapeAndLostCaptureCancelAndRestoreTheScreen) {
    const TRect area{0, 0, 1024, 768};
    const std::vector<uint32_t> before = Screen(area);
    std::vector<uint32_t> during;
    {
        TMoveHook hook({510, 510}, [&] { during = Screen(area); });
        Drag({4, 5}, {{400, 500}, {500, 500}, {510, 510}}, true);
        EXPECT_TRUE(hook.Done());
    }
    EXPECT_EQ(Win->GetDockedTo(), Docks[qdpTop]);
    EXPECT_NE(during, before) << "an outline was on the screen during the drag";
    EXPECT_EQ(Screen(area), before) << "and nothing of it is left";
    EXPECT_EQ(GetCapture(), nullptr);
    {
        TMoveHook hook({510, 510}, [] { ReleaseCapture(); });
        Drag({4, 5}, {{400, 500}, {500, 500}, {510, 510}});
        EXPECT_TRUE(hook.Done());
    }
    EXPECT_EQ(Win->GetDockedTo(), Docks[qdpTop]) << "a lost capture ends the drag without a drop";
    EXPECT_EQ(Screen(area), before);
}

TEST_F(DragTest, HideWhenInactive) {
    Win->SetDockedTo(nullptr);
    ProcessMessages();
    ASSERT_TRUE(IsWindowVisible(Win->GetHandle()));
    SetApplicationForeground(false);
    ProcessMessages();
    EXPECT_FALSE(IsWindowVisible(Win->GetHandle()));
    SetApplicationForeground(true);
    ProcessMessages();
    EXPECT_TRUE(IsWindowVisible(Win->GetHandle()));
    Win->SetHideWhenInactive(false);
    SetApplicationForeground(false);
    ProcessMessages();
    EXPECT_TRUE(IsWindowVisible(Win->GetHandle()));
    EXPECT_TRUE(Win->CaptionInactive());
    SetApplicationForeground(true);
    ProcessMessages();
    // A hidden form takes its floating windows with it.
    Form->Hide();
    ProcessMessages();
    EXPECT_FALSE(IsWindowVisible(Win->GetHandle()));
    Form->Show();
    ProcessMessages();
    EXPECT_TRUE(IsWindowVisible(Win->GetHandle()));
}

} // namespace
} // namespace qel
