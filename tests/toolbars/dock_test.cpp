// Docks and tool windows on the headless desktop: row arrangement, rows from positions, frames and hit
// tests, reparenting events, scripted drags and the floating visibility rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"
#include "tests/toolbars/toolbar_support.h"

namespace qel {
namespace {

// Fixture: a 400 by 300 form at (100, 100) with one top dock named Top. Each test adds tool
// windows to it through AddWindow. A top dock spans the form's client width, so SetClientWidth is
// how the tests set the dock's length.
class DockTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 300);
        // A dock length of 150 is what WriteBackStoresClippedPositions relies on: there a window
        // asked for at 120 cannot keep that place.
        Form->SetClientWidth(150);
        Top = new TqelDock(Form);
        Top->SetName("Top");
        Top->SetParent(Form);
        Form->Show();
        // Lets the messages queued by Show run before any test body acts on the form.
        ProcessMessages();
    }
    // Sets every layout property before SetParent, so the window enters the dock with its row and
    // position already chosen. Outer and Thickness are the window's length along the row and its
    // depth across it. With no dock given, the window goes to Top.
    TTestToolWindow* AddWindow(const std::string& name, int length, int thickness, int row, int pos,
                               bool fullSize = false, bool visible = true, TqelDock* dock = nullptr) {
        auto* w = new TTestToolWindow(Form);
        w->SetName(name);
        w->Outer = length;
        w->Thickness = thickness;
        w->SetDockRow(row);
        w->SetDockPos(pos);
        w->SetFullSize(fullSize);
        w->SetVisible(visible);
        // Parenting comes last because placing a window in a dock arranges that dock at once.
        // FullSizeWindowTakesTheWholeLength reads the geometry straight after AddWindow.
        w->SetParent(dock ? dock : Top);
        return w;
    }
    TForm* Form = nullptr;
    TqelDock* Top = nullptr;
};

// One window of an arrange case. Length, Thickness, Row and Pos go to AddWindow unchanged.
struct TWinSpec {
    int Length, Thickness, Row, Pos;
    bool FullSize = false;
    bool Visible = true;
};
// Where a visible window must end up: its left, its top and its row index after arranging.
struct TWinExpect {
    int Left, Top, Row;
};
// DockThickness is the dock's height once the case's windows are arranged. Expected runs in step
// with Windows.
struct TArrangeCase {
    const char* Name;
    int DockLength;
    TqelDockBoundLines Lines;
    bool OneRow;
    std::vector<TWinSpec> Windows;
    std::vector<TWinExpect> Expected;
    int DockThickness;
};

TEST_F(DockTest, ArrangeRowsTable) {
    // Worked examples from the cases below. In "pushed back", the dock is 150 long; a 100-long
    // window asked for at 120 would end at 220, so it is pushed back to 50, which overlaps the
    // first window, and it lands right after it at 100. A row of thickness 22 is 26 thick, and a
    // row of 30 is 34. Thickness 3 is first raised to 8, giving 12. Top and bottom bound lines add
    // 1 each. Left and right lines take 2 from a 152 length, which leaves the first case's 150.
    const std::vector<TArrangeCase> cases = {
        {"pushed back, then past the first",
         150,
         {},
         false,
         {{100, 22, 0, 0}, {100, 22, 0, 120}},
         {{0, 0, 0}, {100, 0, 0}},
         26},
        {"fits as placed",
         300,
         {},
         false,
         {{100, 22, 0, 0}, {100, 22, 0, 150}},
         {{0, 0, 0}, {150, 0, 0}},
         26},
        {"overlap resolved to the right",
         300,
         {},
         false,
         {{100, 22, 0, 50}, {100, 22, 0, 60}},
         {{50, 0, 0}, {150, 0, 0}},
         26},
        {"empty rows removed",
         300,
         {},
         false,
         {{100, 22, 0, 0}, {100, 30, 3, 0}},
         {{0, 0, 0}, {0, 26, 1}},
         26 + 34},
        {"thickness at least 8", 300, {}, false, {{50, 3, 0, 0}}, {{0, 0, 0}}, 12},
        {"bound lines top and bottom add 2",
         300,
         {qblTop, qblBottom},
         false,
         {{100, 22, 0, 0}},
         {{0, 0, 0}},
         28},
        {"left and right lines shorten the rows",
         152,
         {qblLeft, qblRight},
         false,
         {{100, 22, 0, 0}, {100, 22, 0, 120}},
         {{0, 0, 0}, {100, 0, 0}},
         26},
        {"one row only", 400, {}, true, {{100, 22, 0, 0}, {100, 22, 1, 0}}, {{0, 0, 0}, {100, 0, 0}}, 26},
        {"full size splits its row",
         300,
         {},
         false,
         {{100, 22, 0, 0}, {50, 22, 0, 150, true}},
         {{0, 26, 1}, {0, 0, 0}},
         52},
        {"hidden window takes no room",
         300,
         {},
         false,
         {{100, 22, 0, 0}, {100, 22, 0, 0, false, false}},
         {{0, 0, 0}, {0, 0, 0}},
         26},
    };
    // Every case reuses the fixture's Top dock, so the end of each iteration empties it and resets
    // its options.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The form's client width sets the dock's length.
        Form->SetClientWidth(c.DockLength);
        Top->SetBoundLines(c.Lines);
        Top->SetLimitToOneRow(c.OneRow);
        std::vector<TTestToolWindow*> windows;
        // With arranging suspended, all the windows are placed first and arranged together in one
        // pass at ResumeArrange, rather than each against only the windows added before it.
        Top->SuspendArrange();
        for (size_t i = 0; i < c.Windows.size(); ++i) {
            const auto& s = c.Windows[i];
            windows.push_back(AddWindow("W" + std::to_string(i), s.Length, s.Thickness, s.Row, s.Pos,
                                        s.FullSize, s.Visible));
        }
        Top->ResumeArrange();
        for (size_t i = 0; i < windows.size(); ++i) {
            // A hidden window has no place to check, so its expected entry is a placeholder.
            if (!c.Windows[i].Visible) continue;
            EXPECT_EQ(windows[i]->GetLeft(), c.Expected[i].Left) << "window " << i;
            EXPECT_EQ(windows[i]->GetTop(), c.Expected[i].Top) << "window " << i;
            EXPECT_EQ(windows[i]->GetDockRow(), c.Expected[i].Row) << "window " << i;
        }
        EXPECT_EQ(Top->GetHeight(), c.DockThickness);
        for (auto* w : windows) delete w;
        // An emptied dock is exactly as high as its horizontal bound lines. Each Contains counts 0
        // or 1, so this is 0, 1 or 2.
        EXPECT_EQ(Top->GetHeight(), c.Lines.Contains(qblTop) + c.Lines.Contains(qblBottom));
        Top->SetBoundLines({});
        Top->SetLimitToOneRow(false);
    }
}

// A full-size window ignores its asked position of 40: it starts at 0, spans the dock's whole 300,
// and its stored DockPos is reset to 0.
TEST_F(DockTest, FullSizeWindowTakesTheWholeLength) {
    Form->SetClientWidth(300);
    auto* w = AddWindow("W", 100, 22, 0, 40, true);
    EXPECT_EQ(w->GetLeft(), 0);
    EXPECT_EQ(w->GetWidth(), 300);
    EXPECT_EQ(w->GetDockPos(), 0);
}

// An empty dock's thickness in each mode: 0 normally, 1 with FixAlign, and 9 while designing. Both
// flags are reset after each case so the next one starts plain.
TEST_F(DockTest, EmptyDockThickness) {
    struct TCase {
        bool FixAlign, Designing;
        int Thickness;
    };
    for (const TCase& c : {TCase{false, false, 0}, TCase{true, false, 1}, TCase{false, true, 9}}) {
        Top->SetFixAlign(c.FixAlign);
        Top->SetDesigning(c.Designing);
        Top->ArrangeRows();
        EXPECT_EQ(Top->GetHeight(), c.Thickness) << c.FixAlign << c.Designing;
        Top->SetDesigning(false);
        Top->SetFixAlign(false);
    }
}

// Same layout as the first arrange case: B is drawn at 100 but keeps its asked 120 until
// ArrangeRows(true) writes the clipped position back.
TEST_F(DockTest, WriteBackStoresClippedPositions) {
    auto* a = AddWindow("A", 100, 22, 0, 0);
    auto* b = AddWindow("B", 100, 22, 0, 120);
    EXPECT_EQ(b->GetDockPos(), 120) << "positions are kept without write-back";
    Top->ArrangeRows(true);
    EXPECT_EQ(a->GetDockPos(), 0);
    EXPECT_EQ(b->GetDockPos(), 100);
}

// Rows run from 0 to 26 and from 26 to 46, since thickness 16 gives a 20-thick row. A position
// within 5 pixels before a row edge, or within 4 pixels after it, is a seam: 21 to 30 gives (1,
// true), while 31 to 40 is inside row 1 and gives false. Anything past the last seam reports row
// 2, one past the last row.
TEST_F(DockTest, RowFromPositionTable) {
    Form->SetClientWidth(400);
    AddWindow("A", 100, 22, 0, 0); // row 0: 0..26
    AddWindow("B", 100, 16, 1, 0); // row 1: 26..46
    // The seam positions below depend on exactly these two rows being present.
    ASSERT_EQ(Top->RowCount(), 2);
    struct TCase {
        int Pos;
        TqelRowHit Hit;
    };
    for (const TCase& c :
         {TCase{-3, {0, true}}, TCase{0, {0, true}}, TCase{4, {0, true}}, TCase{5, {0, false}},
          TCase{20, {0, false}}, TCase{21, {1, true}}, TCase{30, {1, true}}, TCase{31, {1, false}},
          TCase{40, {1, false}}, TCase{41, {2, true}}, TCase{50, {2, true}}, TCase{500, {2, true}}}) {
        EXPECT_EQ(Top->RowFromPos(c.Pos), c.Hit) << "position " << c.Pos;
    }
}

// For a top dock the drag handle widens the left side: 8 for single, 11 for double, 2 for none. A
// close button makes that side 16. A vertical dock moves the same widening to the top side. A dock
// that disallows dragging leaves only the 2-pixel frame, even with a double handle.
TEST_F(DockTest, FrameSizesTable) {
    struct TCase {
        TqelDragHandle Handle;
        bool CloseDocked, AllowDrag;
        TqelDockPosition Position;
        TRect Frame;
    };
    const std::vector<TCase> cases = {
        {qdhSingle, false, true, qdpTop, {8, 2, 2, 2}},  {qdhDouble, false, true, qdpTop, {11, 2, 2, 2}},
        {qdhNone, false, true, qdpTop, {2, 2, 2, 2}},    {qdhSingle, true, true, qdpTop, {16, 2, 2, 2}},
        {qdhDouble, true, true, qdpLeft, {2, 16, 2, 2}}, {qdhSingle, false, true, qdpRight, {2, 8, 2, 2}},
        {qdhDouble, false, false, qdpTop, {2, 2, 2, 2}},
    };
    // The window is never placed in any of these docks; DockedFrame only measures it against the
    // dock it is given. A fresh dock per case carries that case's position and drag setting.
    auto* w = new TTestToolWindow(Form);
    for (const auto& c : cases) {
        auto* d = new TqelDock(Form);
        d->SetPosition(c.Position);
        d->SetAllowDrag(c.AllowDrag);
        d->SetParent(Form);
        w->SetDragHandle(c.Handle);
        w->SetCloseButtonWhenDocked(c.CloseDocked);
        EXPECT_EQ(w->DockedFrame(d), c.Frame) << c.Handle << c.CloseDocked << c.AllowDrag << c.Position;
        delete d;
    }
    struct TFloatCase {
        bool Resizable, Caption;
        TRect Frame;
    };
    // Floating frames: a resizable border is 4 pixels and a fixed one 3; a caption adds 15 to the
    // top side, giving 19 or 18.
    for (const TFloatCase& c : {TFloatCase{true, true, {4, 19, 4, 4}}, TFloatCase{false, true, {3, 18, 3, 3}},
                                TFloatCase{true, false, {4, 4, 4, 4}}}) {
        w->Resizable = c.Resizable;
        w->SetShowCaption(c.Caption);
        EXPECT_EQ(w->FloatingFrame(), c.Frame) << c.Resizable << c.Caption;
    }
    delete w;
}

TEST_F(DockTest, FloatingHitTestTable) {
    Form->SetClientWidth(300);
    auto* w = AddWindow("W", 100, 60, 0, 0);
    // Undocking with no target floats the window.
    w->SetDockedTo(nullptr);
    ProcessMessages();
    ASSERT_TRUE(w->Floating());
    // Outer 100 x (60 + 4 + 19) with a 4-pixel sizing border and a 15-pixel caption; the corners reach
    // 15 + 4 - 1 = 18 pixels along each side.
    const int W = w->GetWidth(), H = w->GetHeight();
    // Floating height is the thickness 60 plus the resizable captioned frame: 19 at the top and 4
    // at the bottom.
    ASSERT_EQ(H, 60 + 19 + 4);
    struct TCase {
        TPoint P;
        int Hit;
    };
    // The caption row is client, so a press there drags. Sizing sides are 4 pixels wide, so W - 2
    // is the right edge and W - 5 is client. Corner zones end at 17 along a side: y 17 is
    // top-left, y 18 is left. H - 19 is left, H - 18 is bottom-left.
    const std::vector<TCase> cases = {
        {{50, 30}, HTCLIENT},
        {{50, 8}, HTCLIENT},
        {{W - 6, 8}, HTCLOSE},
        {{1, 30}, HTLEFT},
        {{W - 2, 30}, HTRIGHT},
        {{W - 5, 30}, HTCLIENT},
        {{50, 1}, HTTOP},
        {{50, H - 1}, HTBOTTOM},
        {{1, 5}, HTTOPLEFT},
        {{1, 17}, HTTOPLEFT},
        {{1, 18}, HTLEFT},
        {{1, H - 19}, HTLEFT},
        {{1, H - 18}, HTBOTTOMLEFT},
        {{5, 1}, HTTOPLEFT},
        {{W - 1, H - 1}, HTBOTTOMRIGHT},
        {{W - 10, 1}, HTTOPRIGHT},
        {{1, H - 10}, HTBOTTOMLEFT},
    };
    for (const auto& c : cases) EXPECT_EQ(w->HitTestAt(c.P), c.Hit) << c.P.X << "," << c.P.Y;
    // Through the window manager: the caption is client (a press there drags).
    TRect wr;
    GetWindowRect(w->GetHandle(), &wr);
    // WM_NCHITTEST takes screen coordinates, so the points are offset by the window rectangle. The
    // answers must match HitTestAt's for the same points.
    EXPECT_EQ(SendMessage(w->GetHandle(), WM_NCHITTEST, 0, PointToLParam(wr.Left + 50, wr.Top + 8)),
              HTCLIENT);
    EXPECT_EQ(SendMessage(w->GetHandle(), WM_NCHITTEST, 0, PointToLParam(wr.Left + 1, wr.Top + 30)), HTLEFT);
    // Without corner sizing (toolbars) only the sides size.
    w->CornerSizing(false);
    EXPECT_EQ(w->HitTestAt({1, 5}), HTLEFT);
    // A docked window is client everywhere but its close button.
    w->SetCloseButtonWhenDocked(true);
    // Docks it into Top again with a close button, whose hit zone includes (5, 4).
    w->SetDockedTo(Top);
    EXPECT_EQ(w->HitTestAt({1, 10}), HTCLIENT);
    EXPECT_EQ(w->HitTestAt({5, 4}), HTCLOSE);
}

// Moving a docked window to another dock fires its events in a fixed order. The extended changing
// event receives the target dock, or null when floating.
TEST_F(DockTest, ReparentEventsInOrder) {
    auto* left = new TqelDock(Form);
    left->SetPosition(qdpLeft);
    left->SetParent(Form);
    auto* w = AddWindow("W", 100, 22, 0, 0);
    std::vector<std::string> log;
    w->SetOnDockChanging([&](TObject*) { log.push_back("changing"); });
    w->SetOnDockChangingEx([&](TObject*, TqelDock* d) {
        log.push_back(std::string("changingEx ") + (d ? d->GetName() : "null"));
    });
    w->SetOnRecreating([&](TObject*) { log.push_back("recreating"); });
    w->SetOnDockChangingHidden([&](TObject*, TqelDock*) { log.push_back("hidden"); });
    w->SetOnRecreated([&](TObject*) { log.push_back("recreated"); });
    w->SetOnDockChanged([&](TObject*) { log.push_back("changed"); });
    // Named before the move so the changingEx entry can show "Left".
    left->SetName("Left");
    w->SetDockedTo(left);
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "changingEx Left", "recreating", "hidden",
                                             "recreated", "changed"}));
    EXPECT_EQ(w->GetDockedTo(), left);
    EXPECT_EQ(w->GetLastDock(), left);
    // Top is left empty, so it shrinks to nothing.
    EXPECT_EQ(Top->GetHeight(), 0);
    EXPECT_EQ(left->GetWidth(), 26) << "a vertical dock is as wide as the row";
    log.clear();
    w->SetDockedTo(nullptr);
    // Only the first two entries are checked when floating: the changing events and their null
    // target.
    EXPECT_EQ(log.front(), "changing");
    EXPECT_EQ(log[1], "changingEx null");
    EXPECT_TRUE(w->Floating());
    EXPECT_EQ(left->GetWidth(), 0);
    EXPECT_EQ(w->GetLastDock(), left) << "the last dock is remembered while floating";
}

// Refused placements throw EInvalidOperation and leave things as they were. A tool window accepts
// only a dock or the form itself as parent. A dock cannot go inside a tool window. A dock holding
// controls cannot change position. A window with no parent cannot float.
TEST_F(DockTest, InvalidParentsAndPositionChange) {
    auto* w = AddWindow("W", 100, 22, 0, 0);
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    try {
        w->SetParent(panel);
        FAIL() << "a panel is no place for a tool window";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "A tool window can only be placed on a TqelDock or directly on the form");
    }
    // The refused move leaves the window in Top.
    EXPECT_EQ(w->GetDockedTo(), Top);
    auto* inner = new TqelDock(Form);
    try {
        inner->SetParent(w);
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(),
                     "A TqelDock control cannot be placed inside a tool window or another TqelDock");
    }
    try {
        Top->SetPosition(qdpLeft);
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Cannot change position of a TqelDock if it already contains controls");
    }
    // The refused position change leaves Top where it was.
    EXPECT_EQ(Top->GetPosition(), qdpTop);
    auto* orphan = new TTestToolWindow(nullptr);
    orphan->SetName("Orphan");
    try {
        orphan->SetDockedTo(nullptr);
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Control 'Orphan' has no parent window");
    }
    delete orphan;
    delete inner;
}

// FailNextParentChange makes the next reparenting throw partway through the move.
TEST_F(DockTest, FailedReparentReleasesEveryLock) {
    auto* left = new TqelDock(Form);
    left->SetPosition(qdpLeft);
    left->SetParent(Form);
    auto* w = AddWindow("W", 100, 22, 0, 0);
    auto* other = AddWindow("O", 60, 22, 0, 200);
    w->FailNextParentChange = true;
    EXPECT_THROW(w->SetDockedTo(left), EInvalidOperation);
    // After the throw the window stays in Top.
    EXPECT_EQ(w->GetDockedTo(), Top);
    // Both docks still arrange: a change in either shows at once.
    other->SetDockedTo(left);
    EXPECT_EQ(left->GetWidth(), 26);
    // The new length of 80 shows as the window's width once it is arranged in Top.
    other->Outer = 80;
    other->SetDockedTo(Top);
    EXPECT_EQ(left->GetWidth(), 0);
    EXPECT_EQ(other->GetWidth(), 80);
}

// Hiding and showing a docked window count as removing and inserting it. Floating it counts as a
// removal, so the log alternates +W and -W.
TEST_F(DockTest, InsertRemoveEvents) {
    std::vector<std::string> log;
    Top->SetOnInsertRemoveBar([&](TObject*, bool inserting, TqelCustomToolWindow* bar) {
        log.push_back((inserting ? "+" : "-") + bar->GetName());
    });
    auto* w = AddWindow("W", 100, 22, 0, 0);
    w->SetVisible(false);
    w->SetVisible(true);
    w->SetDockedTo(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"+W", "-W", "+W", "-W"}));
}

} // namespace
} // namespace qel
