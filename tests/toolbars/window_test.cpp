// Tool windows and toolbar controls beyond docking: the floating resize loop with its cursor
// confinement, close-button tracking, the floating visibility rule (minimised, MDI), re-owning when the
// owner window goes, top-most, designer moves, "SavedAtRunTime" form round trips, the buttons'
// Default/Cancel/Alt keys and action link, and the toolbar edit's frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/actions.h"
#include "platform/core/filer.h"
#include "platform/graphics/color.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"
#include "tests/toolbars/toolbar_support.h"
#include "toolbars/tool_window.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbar_button.h"

namespace qel {
namespace {

// Converts a TColor to the screen surface's pixel form, so it can be compared directly with
// ScreenPixel readings.
uint32_t Px(TColor c) {
    return ColorRefToPixel(ColorToRGB(c));
}

// GetWindowRect gives the whole window, frame included, in screen coordinates. The tests add
// window-relative offsets to it to get screen input points.
TRect WindowRectOf(TWinControl* c) {
    TRect r;
    GetWindowRect(c->GetHandle(), &r);
    return r;
}

// Reads the screen as drawn, so frames painted around a control's window can be checked where they
// appear.
uint32_t ScreenPixel(int x, int y) {
    return GetScreenSurface()->GetPixel(x, y);
}

// Fixture with a form Host at 100,100 (400 x 300), a dock Top, and a tool window Tool whose client
// area is 120 x 90. Tool is parented to the form but not to a dock, so it floats in its own
// window.
class FloatingTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetName("Host");
        Form->SetBounds(100, 100, 400, 300);
        Top = new TqelDock(Form);
        Top->SetName("Top");
        Top->SetParent(Form);
        Win = new TqelToolWindow(Form);
        Win->SetName("Tool");
        Win->SetCaption("Tool");
        Win->SetClientAreaWidth(120);
        Win->SetClientAreaHeight(90);
        Win->SetParent(Form);
        Form->Show();
        ProcessMessages();
        // Floating bounds are screen coordinates. 560,300 lies right of the form's 100..500 span,
        // so presses on the tool window do not also touch the form.
        Win->SetBounds(560, 300, Win->GetWidth(), Win->GetHeight());
        ProcessMessages();
    }
    // The window's bounds rectangle, compared before and after each loop to see what the loop
    // changed.
    TRect Bounds() const { return Win->BoundsRect(); }
    // Presses at `inWindow` (window coordinates), moves by `delta` in two steps and releases (or ends
    // otherwise: "escape", "right" press, or nothing when a hook ends the loop).
    void PressMoveEnd(TPoint inWindow, TPoint delta, const std::string& end = "release") {
        // Advancing 1000 ms keeps this press from forming a double click with the previous test's
        // press.
        AdvanceClock(1000); // no double click with the last press
        const TRect wr = WindowRectOf(Win);
        const TPoint p{wr.Left + inWindow.X, wr.Top + inWindow.Y};
        Input::MouseMove(p.X, p.Y);
        Input::MouseDown();
        // Moving in two steps puts the midpoint, delta / 2, in a move message of its own.
        // TMoveHook watches for exactly that point.
        Input::MouseMove(p.X + delta.X / 2, p.Y + delta.Y / 2);
        // A key between moves keeps each move a message of its own.
        Input::KeyDown(VK_SHIFT);
        Input::KeyUp(VK_SHIFT);
        Input::MouseMove(p.X + delta.X, p.Y + delta.Y);
        Input::KeyDown(VK_SHIFT);
        Input::KeyUp(VK_SHIFT);
        // "escape" sends Escape while the left button is still down, and "right" clicks the right
        // button first. Any other value simply releases at the end point.
        if (end == "escape") {
            Input::Key(VK_ESCAPE);
            Input::MouseUp();
        } else if (end == "right") {
            Input::MouseDown(1);
            Input::MouseUp(1);
            Input::MouseUp();
        } else {
            Input::MouseUp();
        }
        ProcessMessages();
    }
    TForm* Form = nullptr;
    TqelDock* Top = nullptr;
    TqelToolWindow* Win = nullptr;
};

// ---- the floating resize loop
// ----------------------------------------------------------------------------------

struct TResizeCase {
    const char* Name;
    // Each axis uses 0, 1 or 2 to pick the first pixel, the midpoint or the last pixel of the
    // window, matching xs and ys in the test.
    int ZoneX, ZoneY; // 0 start, 1 middle, 2 end of the window along each axis
    TPoint Delta;
    int DLeft, DTop, DRight, DBottom; // change of each edge; kMin: at the minimum size
};
// Sentinel far above any delta: the edge ends where the minimum outer size puts it, measured from
// the opposite edge.
constexpr int kMin = 9999;

class FloatResize : public FloatingTest, public ::testing::WithParamInterface<TResizeCase> {};

// Presses a sizing zone, drags by Delta and checks three things. The cursor clip equals the work
// area mid-drag and is restored afterwards. The bounds follow the dragged edges, clamped to a
// 32-pixel client plus frame on each axis.
TEST_P(FloatResize, TheDraggedEdgesFollowTheCursorDownToTheMinimum) {
    const TResizeCase c = GetParam();
    const TRect before = Bounds();
    const TRect frame = Win->FloatingFrame();
    const TPoint minOuter{32 + frame.Left + frame.Right, 32 + frame.Top + frame.Bottom};
    const int xs[] = {0, before.Width() / 2, before.Width() - 1};
    const int ys[] = {0, before.Height() / 2, before.Height() - 1};
    const TPoint at{xs[c.ZoneX], ys[c.ZoneY]};
    // HitTestAt takes window coordinates. Anything other than HTCLIENT at a border point means the
    // press starts the resize loop.
    ASSERT_NE(Win->HitTestAt(at), HTCLIENT) << "a sizing zone";
    TRect clip;
    ASSERT_TRUE(GetClipCursor(&clip));
    const TRect freeClip = clip;
    TRect during{};
    {
        const TRect wr = WindowRectOf(Win);
        // The hook fires on the midpoint move, which the resize loop takes while it runs, and
        // records the clip rectangle active at that moment.
        TMoveHook hook({wr.Left + at.X + c.Delta.X / 2, wr.Top + at.Y + c.Delta.Y / 2},
                       [&] { GetClipCursor(&during); });
        PressMoveEnd(at, c.Delta);
        EXPECT_TRUE(hook.Done());
    }
    const TRect work = Screen->WorkAreaRect();
    EXPECT_EQ(during, work) << "the cursor is confined to the work area while sizing";
    ASSERT_TRUE(GetClipCursor(&clip));
    EXPECT_EQ(clip, freeClip) << "and free again afterwards";
    // Example "rightpastleft": a -300 move of the right edge goes past the left edge. want.Right
    // is set to before.Left + minOuter.X, and the left edge stays put.
    TRect want = before;
    if (c.DLeft == kMin)
        want.Left = before.Right - minOuter.X;
    else
        want.Left += c.DLeft;
    if (c.DTop == kMin)
        want.Top = before.Bottom - minOuter.Y;
    else
        want.Top += c.DTop;
    if (c.DRight == kMin)
        want.Right = before.Left + minOuter.X;
    else
        want.Right += c.DRight;
    if (c.DBottom == kMin)
        want.Bottom = before.Top + minOuter.Y;
    else
        want.Bottom += c.DBottom;
    EXPECT_EQ(Bounds(), want);
    // The client area properties follow the new outer size minus the floating frame on each axis.
    EXPECT_EQ(Win->GetClientAreaWidth(), want.Width() - frame.Left - frame.Right);
    EXPECT_EQ(Win->GetClientAreaHeight(), want.Height() - frame.Top - frame.Bottom);
}

// Each row's Zone selects the edge: "left" presses x 0 at mid height and moves it by -30, so only
// Left changes by -30. The last two rows overshoot and hit kMin.
INSTANTIATE_TEST_SUITE_P(Table, FloatResize,
                         ::testing::Values(TResizeCase{"right", 2, 1, {40, 0}, 0, 0, 40, 0},
                                           TResizeCase{"left", 0, 1, {-30, 0}, -30, 0, 0, 0},
                                           TResizeCase{"bottom", 1, 2, {0, 25}, 0, 0, 0, 25},
                                           TResizeCase{"top", 1, 0, {0, -20}, 0, -20, 0, 0},
                                           TResizeCase{"bottomright", 2, 2, {30, 20}, 0, 0, 30, 20},
                                           TResizeCase{"topleft", 0, 0, {-10, -15}, -10, -15, 0, 0},
                                           TResizeCase{"rightpastleft", 2, 1, {-300, 0}, 0, 0, kMin, 0},
                                           TResizeCase{"toppastbottom", 1, 0, {0, 300}, 0, kMin, 0, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Escape, a right-button press, or a capture released mid-drag each end the loop. In each case the
// bounds are left as they were, the clip is restored and no capture is held.
TEST_F(FloatingTest, ResizingIsCancelledByEscapeAPressOrALostCapture) {
    const TRect before = Bounds();
    TRect freeClip;
    GetClipCursor(&freeClip);
    const TPoint right{before.Width() - 1, before.Height() / 2};
    for (const char* end : {"escape", "right"}) {
        PressMoveEnd(right, {60, 0}, end);
        EXPECT_EQ(Bounds(), before) << end;
        TRect clip;
        GetClipCursor(&clip);
        EXPECT_EQ(clip, freeClip) << end;
        EXPECT_EQ(GetCapture(), nullptr) << end;
    }
    {
        const TRect wr = WindowRectOf(Win);
        // The hook fires at x + 30, the midpoint of the 60-pixel drag, and releases the capture
        // from inside the loop. The loop then ends without applying the later moves.
        TMoveHook hook({wr.Left + right.X + 30, wr.Top + right.Y}, [] { ReleaseCapture(); });
        PressMoveEnd(right, {60, 0});
        EXPECT_TRUE(hook.Done());
    }
    EXPECT_EQ(Bounds(), before) << "a lost capture ends the loop without a change";
    TRect clip;
    GetClipCursor(&clip);
    EXPECT_EQ(clip, freeClip);
    // A window that is not resizable has no sizing zones at all.
    Win->SetResizable(false);
    ProcessMessages();
    EXPECT_EQ(Win->HitTestAt({Win->GetWidth() - 1, Win->GetHeight() / 2}), HTBORDER);
}

// ---- the close button
// ----------------------------------------------------------------------------------------

struct TCloseCase {
    const char* Name;
    bool Docked;
    // Each step moves either onto the close button (1) or to a point away from it (0), with a
    // Shift tap between moves so each move stays its own message.
    std::vector<int> Path; // moves after the press: 1 over the button, 0 away from it
    bool Refuse;           // OnCloseQuery refuses
    // ClosePressed as sampled at each move the loop takes. Closed means OnClose ran and the window
    // ended hidden.
    std::vector<bool> Seen;
    bool Closed;
};

class CloseButton : public FloatingTest, public ::testing::WithParamInterface<TCloseCase> {};

// Press on the close button, follow Path, release. The button shows pressed only while the cursor
// is over it. A release over it asks OnCloseQuery, and the window closes only if the query allows
// it.
TEST_P(CloseButton, ShowsPressedWhileOverItAndClosesOnReleaseOverIt) {
    const TCloseCase c = GetParam();
    if (c.Docked) {
        // A docked window shows a close button only after SetCloseButtonWhenDocked(true), so that
        // comes before docking.
        Win->SetCloseButtonWhenDocked(true);
        Win->SetDockedTo(Top);
        ProcessMessages();
    }
    int queries = 0, closes = 0;
    Win->SetOnCloseQuery([&](TObject*, bool& can) {
        ++queries;
        can = !c.Refuse;
    });
    Win->SetOnClose([&](TObject*) { ++closes; });
    const TRect wr = WindowRectOf(Win);
    // The close button is wherever the window answers HTCLOSE; the test presses its middle.
    TRect button{};
    // Every window pixel is hit-tested, and the bounding box of the HTCLOSE answers becomes the
    // button rectangle. The test then presses the centre of that box.
    for (int y = 0; y < wr.Height(); ++y)
        for (int x = 0; x < wr.Width(); ++x)
            if (Win->HitTestAt({x, y}) == HTCLOSE)
                button = button.IsEmpty()
                             ? TRect{x, y, x + 1, y + 1}
                             : TRect{std::min(button.Left, x), std::min(button.Top, y),
                                     std::max(button.Right, x + 1), std::max(button.Bottom, y + 1)};
    ASSERT_FALSE(button.IsEmpty());
    EXPECT_GE(button.Width(), 6);
    const TPoint over{wr.Left + (button.Left + button.Right) / 2, wr.Top + (button.Top + button.Bottom) / 2};
    ASSERT_EQ(Win->HitTestAt({over.X - wr.Left, over.Y - wr.Top}), HTCLOSE);
    // 60,60 into the window serves as the point off the button.
    const TPoint away{wr.Left + 60, wr.Top + 60};
    std::vector<bool> seen;
    HHOOK hook = nullptr;
    // The hook samples ClosePressed when the loop takes a move, before the loop handles it, so
    // each sample shows the state left by the previous position. Path {0, 1} gives {true, false}:
    // pressed from the press, then released after leaving.
    hook = SetWindowsHookEx(WH_GETMESSAGE, [&](int code, WPARAM w, LPARAM l) -> LRESULT {
        auto* m = reinterpret_cast<MSG*>(l);
        // The pressed look the loop shows when it takes each move, before handling it.
        if (code == HC_ACTION && w == PM_REMOVE && m && m->message == WM_MOUSEMOVE && GetCapture())
            seen.push_back(Win->ClosePressed());
        return CallNextHookEx(hook, code, w, l);
    });
    AdvanceClock(1000);
    Input::MouseMove(over.X, over.Y);
    ProcessMessages();
    Input::MouseDown();
    for (int step : c.Path) {
        const TPoint p = step ? over : away;
        // Moves onto the button are offset one pixel, so they differ from the press point and
        // arrive as real moves.
        Input::MouseMove(p.X + (step ? 1 : 0), p.Y);
        Input::KeyDown(VK_SHIFT);
        Input::KeyUp(VK_SHIFT);
    }
    Input::MouseUp();
    ProcessMessages();
    // The hook captures locals by reference, so it must be removed before they go out of scope.
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(seen, c.Seen);
    EXPECT_FALSE(Win->ClosePressed());
    EXPECT_EQ(GetCapture(), nullptr);
    // OnCloseQuery runs only for a release over the button, so it is counted when the window
    // closes and also when the query refuses.
    EXPECT_EQ(queries, c.Closed || c.Refuse ? 1 : 0);
    EXPECT_EQ(closes, c.Closed ? 1 : 0);
    EXPECT_EQ(Win->GetVisible(), !c.Closed);
}

// docked_leave_and_return ends away from the button, so its samples read true, false, true and the
// window stays open.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseButton,
    ::testing::Values(TCloseCase{"floating_release_over", false, {1}, false, {true}, true},
                      TCloseCase{"floating_leave_release_away", false, {0}, false, {true}, false},
                      TCloseCase{"floating_leave_and_return", false, {0, 1}, false, {true, false}, true},
                      TCloseCase{"floating_query_refuses", false, {1}, true, {true}, false},
                      TCloseCase{"docked_release_over", true, {1}, false, {true}, true},
                      TCloseCase{
                          "docked_leave_and_return", true, {0, 1, 0}, false, {true, false, true}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- floating visibility, owners, top-most
// ----------------------------------------------------------------------------

TEST_F(FloatingTest, AMinimisedFormOrApplicationHidesItsFloatingWindows) {
    // The steps run in order, each building on the state the previous one left. A hidden window
    // stays hidden through minimise and restore, and only SetVisible(true) brings it back.
    struct TStep {
        const char* Name;
        std::function<void()> Do;
        bool Visible;
    };
    const TStep steps[] = {
        {"shown", [] {}, true},
        {"form minimised", [&] { Form->SetWindowState(wsMinimized); }, false},
        {"form restored", [&] { Form->SetWindowState(wsNormal); }, true},
        {"application minimised", [] { Application->Minimize(); }, false},
        {"application restored", [] { Application->Restore(); }, true},
        {"window hidden", [&] { Win->SetVisible(false); }, false},
        {"form minimised while hidden", [&] { Form->SetWindowState(wsMinimized); }, false},
        {"form restored while hidden", [&] { Form->SetWindowState(wsNormal); }, false},
        {"window shown", [&] { Win->SetVisible(true); }, true},
    };
    for (const TStep& s : steps) {
        s.Do();
        ProcessMessages();
        EXPECT_EQ(IsWindowVisible(Win->GetHandle()), s.Visible) << s.Name;
    }
    // On top of all forms: the form's state does not matter.
    Win->SetFloatingMode(qfmOnTopOfAllForms);
    ProcessMessages();
    Form->SetWindowState(wsMinimized);
    ProcessMessages();
    EXPECT_TRUE(IsWindowVisible(Win->GetHandle()));
    Form->SetWindowState(wsNormal);
}

// An MDI child's floating tool window follows both the frame and the child: it hides when the
// frame is minimised or hidden, or when the child is hidden. The frame is made the main form only
// for this test.
TEST_F(FloatingTest, AnMdiChildsWindowsFollowTheFrame) {
    TForm* frame = NewForm();
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(20, 20, 600, 450);
    Application->SetMainForm(frame);
    frame->Show();
    ProcessMessages();
    TForm* child = NewForm();
    child->SetFormStyle(fsMDIChild);
    child->SetBounds(10, 10, 300, 200);
    // The window's owner and parent is the child form, and it is not docked, so it floats
    // (asserted below).
    auto* w = new TqelToolWindow(child);
    w->SetClientAreaWidth(80);
    w->SetClientAreaHeight(60);
    w->SetParent(child);
    child->Show();
    ProcessMessages();
    ASSERT_TRUE(w->Floating());
    ASSERT_EQ(child->MDIFrame(), frame);
    struct TStep {
        const char* Name;
        std::function<void()> Do;
        bool Visible;
    };
    const TStep steps[] = {
        {"shown", [] {}, true},
        {"frame minimised", [&] { frame->SetWindowState(wsMinimized); }, false},
        {"frame restored", [&] { frame->SetWindowState(wsNormal); }, true},
        {"frame hidden", [&] { frame->Hide(); }, false},
        {"frame shown", [&] { frame->Show(); }, true},
        {"child hidden", [&] { child->Hide(); }, false},
        {"child shown", [&] { child->Show(); }, true},
    };
    for (const TStep& s : steps) {
        s.Do();
        ProcessMessages();
        EXPECT_EQ(IsWindowVisible(w->GetHandle()), s.Visible) << s.Name;
    }
    // Clearing the main form keeps later tests from inheriting this MDI frame as the application's
    // main form.
    Application->SetMainForm(nullptr);
}

// GWLP_HWNDPARENT reads a top-level window's owner. When the form's window is recreated, the
// floating window keeps its handle, stays visible, and is given another live window as owner.
TEST_F(FloatingTest, AFloatingWindowSurvivesItsOwnersWindowAndIsReowned) {
    HWND floating = Win->GetHandle();
    HWND formWindow = Form->GetHandle();
    ASSERT_EQ(GetWindowLongPtr(floating, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(formWindow));
    // Changing the border style makes the form a new window; the old one is destroyed.
    Form->SetBorderStyle(bsSingle);
    ProcessMessages();
    ASSERT_NE(Form->GetHandle(), formWindow);
    ASSERT_FALSE(IsWindow(formWindow));
    EXPECT_TRUE(IsWindow(floating)) << "the owned floating window was not destroyed with its owner";
    EXPECT_EQ(Win->GetHandle(), floating);
    const LONG_PTR owner = GetWindowLongPtr(floating, GWLP_HWNDPARENT);
    EXPECT_NE(owner, reinterpret_cast<LONG_PTR>(formWindow));
    EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(owner)));
    EXPECT_TRUE(IsWindowVisible(floating));
}

// Reads the WS_EX_TOPMOST extended style bit of a window.
bool TopMost(HWND h) {
    return (GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// In the default mode, the floating window is top-most exactly while its form is stay-on-top. In
// qfmOnTopOfAllForms it is top-most while enabled, and disabling it drops the style until it is
// enabled again.
TEST_F(FloatingTest, TopMostWhileItsOwnerIs) {
    EXPECT_FALSE(TopMost(Win->GetHandle()));
    Form->SetFormStyle(fsStayOnTop);
    ProcessMessages();
    ASSERT_TRUE(TopMost(Form->GetHandle()));
    EXPECT_TRUE(TopMost(Win->GetHandle())) << "a window of a stay-on-top form stays above it";
    Form->SetFormStyle(fsNormal);
    ProcessMessages();
    EXPECT_FALSE(TopMost(Win->GetHandle()));
    // On top of all forms: top-most while enabled (a modal dialog disables it and goes above it).
    Win->SetFloatingMode(qfmOnTopOfAllForms);
    ProcessMessages();
    EXPECT_TRUE(TopMost(Win->GetHandle()));
    EnableWindow(Win->GetHandle(), false);
    ProcessMessages();
    EXPECT_FALSE(TopMost(Win->GetHandle()));
    EnableWindow(Win->GetHandle(), true);
    ProcessMessages();
    EXPECT_TRUE(TopMost(Win->GetHandle()));
}

// ---- designer moves
// ------------------------------------------------------------------------------------------

TEST_F(FloatingTest, MovingADockedWindowInTheDesignerPicksTheRowFromItsCentre) {
    // A and B are 100-long test windows in rows 0 and 1 of Top. Only A is put in design mode,
    // where SetBounds chooses a row and position. Each move builds on the previous one's rows.
    auto* a = new TTestToolWindow(Form);
    a->SetName("A");
    a->Outer = 100;
    a->SetDockRow(0);
    a->SetDockPos(0);
    a->SetParent(Top);
    auto* b = new TTestToolWindow(Form);
    b->SetName("B");
    b->Outer = 100;
    b->SetDockRow(1);
    b->SetDockPos(0);
    b->SetParent(Top);
    ProcessMessages();
    ASSERT_EQ(Top->RowCount(), 2);
    a->SetDesigning(true);
    struct TMove {
        const char* Name;
        int Left, Top;
        int Row, Pos, Rows, OtherRow;
    };
    // Rows are 26 pixels thick and so is a docked window: its centre is 13 below its top.
    const TMove moves[] = {
        {"along its row", 150, 0, 0, 150, 2, 1},
        // Its old row goes empty and is removed: both share the only row.
        {"into the second row", 200, 30, 0, 200, 1, 0},
        {"below every row", 0, 20, 1, 0, 2, 0},
        {"above every row", 50, -12, 0, 50, 2, 1},
    };
    for (const TMove& m : moves) {
        a->SetBounds(m.Left, m.Top, a->GetWidth(), a->GetHeight());
        EXPECT_EQ(a->GetDockRow(), m.Row) << m.Name;
        EXPECT_EQ(a->GetDockPos(), m.Pos) << m.Name;
        EXPECT_EQ(Top->RowCount(), m.Rows) << m.Name;
        EXPECT_EQ(b->GetDockRow(), m.OtherRow) << m.Name;
        EXPECT_EQ(a->GetLeft(), m.Pos) << m.Name;
        // After each designer move, the window's left edge equals its dock position and its top
        // edge equals its row times 26.
        EXPECT_EQ(a->GetTop(), m.Row * 26) << m.Name;
    }
    // At run time a move is only a move.
    a->SetDesigning(false);
    const int row = a->GetDockRow();
    a->SetBounds(a->GetLeft() + 5, 40, a->GetWidth(), a->GetHeight());
    EXPECT_EQ(a->GetDockRow(), row);
}

// ---- form round trips
// ----------------------------------------------------------------------------------------

TEST_F(FloatingTest, SavedAtRunTimeKeepsScreenPositionsAndDesignTimeOnesAreConverted) {
    // Tool is moved to screen 520,330, and a docked window is added, so the written text holds one
    // floating and one docked tool window.
    Win->SetBounds(520, 330, Win->GetWidth(), Win->GetHeight());
    auto* docked = new TqelToolWindow(Form);
    docked->SetName("Docked");
    docked->SetParent(Top);
    ProcessMessages();
    const std::string text = WriteComponent(Form);
    // Written by the running program: marked so, with the last dock only for the floating window.
    const size_t tool = text.find("object Tool: TqelToolWindow"),
                 dock = text.find("object Docked: TqelToolWindow");
    ASSERT_NE(tool, std::string::npos) << text;
    ASSERT_NE(dock, std::string::npos) << text;
    // Tool's section runs from its object line to Docked's, or to the end when Docked comes first.
    const std::string toolText = text.substr(tool, dock > tool ? dock - tool : std::string::npos);
    EXPECT_NE(toolText.find("SavedAtRunTime = True"), std::string::npos) << toolText;
    // LastDock is searched for only from Docked's object line onward.
    EXPECT_EQ(text.find("LastDock", dock), std::string::npos) << "a docked window stores no last dock";
    // A dock-and-undock round trip is what gives Tool a last dock to write.
    Win->SetDockedTo(Top);
    Win->SetDockedTo(nullptr);
    const std::string again = WriteComponent(Form);
    EXPECT_NE(again.find("LastDock = Top"), std::string::npos) << again;

    struct TCase {
        const char* Name;
        bool RunTime;
        TPoint Want; // position of the floating window as written
    };
    std::string designText = again;
    const size_t mark = designText.find("SavedAtRunTime = True");
    ASSERT_NE(mark, std::string::npos);
    // This erases the SavedAtRunTime line and its newline: it starts just after the preceding
    // newline and removes the line's length plus one. The text then reads as a design-time save.
    designText.erase(designText.rfind('\n', mark) + 1,
                     designText.find('\n', mark) - designText.rfind('\n', mark));
    // Both cases write 520,330. The run-time copy keeps it as a screen position. The design-time
    // copy takes it as form-client coordinates, so it lands at 520,330 plus the copy's client
    // origin.
    for (const TCase& c : {TCase{"run time", true, {520, 330}}, TCase{"design time", false, {520, 330}}}) {
        // The copy has no owner, so it is deleted explicitly. Track and Untrack bracket its life.
        auto* copy = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        Track(copy);
        ReadComponentText(c.RunTime ? again : designText, copy);
        auto* w = dynamic_cast<TqelToolWindow*>(copy->FindComponent("Tool"));
        ASSERT_NE(w, nullptr) << c.Name;
        EXPECT_EQ(w->SavedAtRunTime(), c.RunTime) << c.Name;
        EXPECT_TRUE(w->Floating()) << c.Name;
        // A design-time position is in the form's client coordinates.
        const TPoint origin = copy->ClientOrigin();
        // A client origin past 100 means the design-time conversion visibly moves the window, so a
        // missed conversion would fail.
        EXPECT_GT(origin.X, 100) << c.Name;
        const TPoint want = c.RunTime ? c.Want : c.Want + origin;
        EXPECT_EQ(TPoint(w->GetLeft(), w->GetTop()), want) << c.Name;
        // LastDock is resolved by name to the copy's own Top dock.
        EXPECT_EQ(w->GetLastDock(), copy->FindComponent("Top")) << c.Name;
        Untrack(copy);
        delete copy;
    }
}

// ---- toolbar buttons: keys and the action link
// -------------------------------------------------------------------------

class ButtonKeysTest : public ControlsTest {
protected:
    // A 60-wide "&Print" button docked on Top, plus a focused edit, so keys arrive through the
    // form's usual handling rather than at the button. Clicks counts OnClick.
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 300);
        Top = new TqelDock(Form);
        Top->SetParent(Form);
        Edit = new TEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 100, 120, 22);
        Bar = new TqelToolbar(Form);
        Bar->SetName("Bar");
        Button = new TqelToolbarButton(Form);
        Button->SetCaption("&Print");
        Button->SetWidth(60);
        Button->SetParent(Bar);
        Button->SetOnClick([this](TObject*) { ++Clicks; });
        Bar->SetDockedTo(Top);
        Form->Show();
        Edit->SetFocus();
        ProcessMessages();
    }
    TForm* Form = nullptr;
    TqelDock* Top = nullptr;
    TEdit* Edit = nullptr;
    TqelToolbar* Bar = nullptr;
    TqelToolbarButton* Button = nullptr;
    int Clicks = 0;
};

TEST_F(ButtonKeysTest, EnterAndEscapeClickTheDefaultAndCancelButtons) {
    struct TCase {
        const char* Name;
        bool Default, Cancel;
        int Key;
        TShiftState Shift;
        bool Enabled, Visible;
        int Clicks;
    };
    // Only an unmodified Enter clicks a Default button, and only an unmodified Escape clicks a
    // Cancel button. Ctrl, Shift, disabled or hidden each stop the click.
    const TCase cases[] = {
        {"default by enter", true, false, VK_RETURN, {}, true, true, 1},
        {"cancel by escape", false, true, VK_ESCAPE, {}, true, true, 1},
        {"default ignores escape", true, false, VK_ESCAPE, {}, true, true, 0},
        {"cancel ignores enter", false, true, VK_RETURN, {}, true, true, 0},
        {"ctrl+enter is no default", true, false, VK_RETURN, {ssCtrl}, true, true, 0},
        {"shift+escape is no cancel", false, true, VK_ESCAPE, {ssShift}, true, true, 0},
        {"a disabled default", true, false, VK_RETURN, {}, false, true, 0},
        {"a hidden cancel", false, true, VK_ESCAPE, {}, true, false, 0},
        {"neither", false, false, VK_RETURN, {}, true, true, 0},
    };
    // Each case sets Default, Cancel, Enabled and Visible again, so no case depends on the one
    // before it.
    for (const TCase& c : cases) {
        Button->SetDefault(c.Default);
        Button->SetCancel(c.Cancel);
        Button->SetEnabled(c.Enabled);
        Button->SetVisible(c.Visible);
        Clicks = 0;
        PressKey(c.Key, c.Shift);
        EXPECT_EQ(Clicks, c.Clicks) << c.Name;
    }
}

TEST_F(ButtonKeysTest, AltAndTheAcceleratorClickUnlessOnlyTheGlyphShows) {
    struct TCase {
        const char* Name;
        TqelTBButtonDisplayMode Mode;
        bool Enabled;
        char Letter;
        int Clicks;
    };
    // 'P' in the text-only case shows that the letter's case does not matter. In glyph-only mode
    // the caption is not shown, so Alt+P does nothing.
    const TCase cases[] = {
        {"glyph and text", qdmBoth, true, 'p', 1},  {"text only", qdmTextOnly, true, 'P', 1},
        {"glyph only", qdmGlyphOnly, true, 'p', 0}, {"another letter", qdmBoth, true, 'r', 0},
        {"disabled", qdmBoth, false, 'p', 0},
    };
    for (const TCase& c : cases) {
        Button->SetDisplayMode(c.Mode);
        Button->SetEnabled(c.Enabled);
        Clicks = 0;
        AltKey(c.Letter);
        EXPECT_EQ(Clicks, c.Clicks) << c.Name;
    }
}

// The link copies the caption, Checked (as Down), HelpContext and ImageIndex from the action, and
// keeps them following later changes. The click runs the action's OnExecute.
TEST_F(ButtonKeysTest, TheActionLinkCarriesDownHelpContextAndImageIndex) {
    auto* action = new TAction(Form);
    int executed = 0;
    action->SetCaption("&Save");
    action->SetChecked(true);
    action->SetHelpContext(12);
    action->SetImageIndex(3);
    action->SetOnExecute([&](TObject*) { ++executed; });
    Button->SetGroupIndex(1);
    // Group index 1 with AllowAllUp lets Checked = false raise the button. A lone latched button
    // without AllowAllUp would stay down.
    Button->SetAllowAllUp(true);
    // The button's own OnClick is cleared, so the click at the end can be counted only through the
    // action's OnExecute.
    Button->SetOnClick(TNotifyEvent());
    Button->SetAction(action);
    EXPECT_EQ(Button->GetCaption(), "&Save");
    EXPECT_TRUE(Button->GetDown());
    EXPECT_EQ(Button->GetHelpContext(), 12);
    EXPECT_EQ(Button->GetImageIndex(), 3);
    struct TChange {
        const char* Name;
        std::function<void()> Do;
        bool Down;
        int HelpContext, ImageIndex;
    };
    // The rows run in order. Once the button's ImageIndex is set directly to 9, the action's
    // change to 2 no longer reaches it, while HelpContext still shows the action's 40.
    const TChange changes[] = {
        {"unchecked", [&] { action->SetChecked(false); }, false, 12, 3},
        {"checked", [&] { action->SetChecked(true); }, true, 12, 3},
        {"help context", [&] { action->SetHelpContext(40); }, true, 40, 3},
        {"image", [&] { action->SetImageIndex(7); }, true, 40, 7},
        // A value set on the button itself no longer follows the action.
        {"own image", [&] { Button->SetImageIndex(9); }, true, 40, 9},
        {"image not followed", [&] { action->SetImageIndex(2); }, true, 40, 9},
    };
    for (const TChange& ch : changes) {
        ch.Do();
        EXPECT_EQ(Button->GetDown(), ch.Down) << ch.Name;
        EXPECT_EQ(Button->GetHelpContext(), ch.HelpContext) << ch.Name;
        EXPECT_EQ(Button->GetImageIndex(), ch.ImageIndex) << ch.Name;
    }
    // Linked values are the action's to store.
    const std::string text = WriteComponent(Form);
    EXPECT_EQ(text.find("Down = True"), std::string::npos) << text;
    EXPECT_NE(text.find("ImageIndex = 9"), std::string::npos) << text;
    ClickControl(Button, 5, 5);
    EXPECT_EQ(executed, 1);
}

// ---- the toolbar edit's frames
// -----------------------------------------------------------------------------------

class ToolbarEditTest : public ButtonKeysTest {
protected:
    // Two toolbar edits, A and B, are added to the keys fixture's bar after the Print button. The
    // plain TEdit keeps the focus at first.
    void SetUp() override {
        ButtonKeysTest::SetUp();
        A = new TqelToolbarEdit(Form);
        A->SetParent(Bar);
        B = new TqelToolbarEdit(Form);
        B->SetParent(Bar);
        ProcessMessages();
    }
    // The three rings of an edit's frame: [ring] = {top-left pixel colour, bottom-right pixel colour}.
    std::vector<std::pair<uint32_t, uint32_t>> Rings(TqelToolbarEdit* e) {
        const TRect r = WindowRectOf(e);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (int i = 0; i < 3; ++i)
            out.push_back({ScreenPixel(r.Left + i, r.Top + r.Height() / 2),
                           ScreenPixel(r.Right - 1 - i, r.Top + r.Height() / 2)});
        // The top edge of the second ring tells the hot frame's button-face line from a sunken edge.
        out.push_back({ScreenPixel(r.Left + r.Width() / 2, r.Top + 1),
                       ScreenPixel(r.Left + r.Width() / 2, r.Bottom - 2)});
        return out;
    }
    TqelToolbarEdit *A = nullptr, *B = nullptr;
};

// An edit is flat until it is hot or focused. While one toolbar edit is the active control,
// another under the mouse reports Hot() but is still drawn flat. A disabled edit takes clBtnFace
// as its colour.
TEST_F(ToolbarEditTest, FlatUntilHotOrFocusedAndNeverHotBesideAnActiveOne) {
    Edit->SetFocus();
    ProcessMessages();
    const uint32_t face = Px(clBtnFace), window = Px(clWindow), shadow = Px(clBtnShadow),
                   light = Px(clBtnHighlight);
    using TRings = std::vector<std::pair<uint32_t, uint32_t>>;
    const TRings flat{{face, face}, {face, face}, {window, window}, {face, face}};
    EXPECT_EQ(Rings(A), flat);
    // The edit's height is its font's pixel height plus 6, room for the three 1-pixel rings on
    // each side.
    EXPECT_EQ(A->GetHeight(), std::abs(A->GetFont()->GetHeight()) + 6);
    // Hot under the mouse: sunken outside, the face line top-left inside, the window ring innermost.
    MouseMoveTo(A, 5, 5);
    const TRings hot = Rings(A);
    EXPECT_EQ(hot[0], std::make_pair(shadow, light));
    EXPECT_EQ(hot[1].first, face);
    EXPECT_EQ(hot[2], std::make_pair(window, window));
    EXPECT_EQ(hot[3].first, face);
    EXPECT_NE(hot, flat);
    // Focused: hot without the mouse.
    A->SetFocus();
    MouseMoveTo(Edit, 5, 5);
    EXPECT_EQ(Rings(A), hot);
    // Another toolbar edit does not show hot while this one is the active control.
    MouseMoveTo(B, 5, 5);
    EXPECT_TRUE(B->Hot());
    EXPECT_EQ(Rings(B), flat);
    // Disabled: the button-face colour inside.
    B->SetEnabled(false);
    MouseMoveTo(Edit, 5, 5);
    ProcessMessages();
    EXPECT_EQ(B->GetColor(), clBtnFace);
    EXPECT_EQ(Rings(B)[2], std::make_pair(face, face));
}

} // namespace
} // namespace qel
