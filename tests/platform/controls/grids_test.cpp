// Grids: geometry of cells, sparse extents, keyboard and mouse selection, range selection, sizing and moving
// rows and columns with the mouse, scrolling by keys, wheel, bars and thumb, drag scrolling on the timer,
// the in-place editor, the string grid's storage and form files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/grids.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// COLORREF keeps red in the low byte and blue in the third, so the two are swapped to get the
// 0xRRGGBB form that PixelAt results are compared with; for example red 0x12, green 0x34 and blue
// 0x56 give 0x563412 from the COLORREF and 0x123456 from this function.
uint32_t ScreenRGB(TColor c) {
    COLORREF r = ColorToColorRef(c);
    return ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
}

// A draw grid that counts the cells it paints and records the calls descendants override.
class TProbeGrid : public TDrawGrid {
public:
    using TDrawGrid::TDrawGrid;
    // Counts DrawCell calls since the test last set it to zero, so one repaint can be checked
    // against a bound.
    int Drawn = 0;
    // The highest row index painted since the last reset; -1 means no cell was drawn.
    int MaxDrawnRow = -1;
    // Log of editor callbacks as "get col,row" and "set col,row=value", in call order.
    std::vector<std::string> Calls;
    // The single text that GetEditText returns for every cell and that SetEditText overwrites, so
    // it acts as the storage for all cells.
    std::string EditValue = "text";
    std::string Mask;
    int Limit = 0;
    // Combined with the base check in CanEditShow; setting it to false refuses the editor even
    // with goEditing on.
    bool AllowEdit = true;

protected:
    // Counts and records the row first, then delegates so the cell is still painted normally.
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override {
        ++Drawn;
        MaxDrawnRow = std::max(MaxDrawnRow, row);
        TDrawGrid::DrawCell(col, row, rect, state);
    }
    std::string GetEditText(int col, int row) override {
        Calls.push_back("get " + std::to_string(col) + "," + std::to_string(row));
        return EditValue;
    }
    void SetEditText(int col, int row, const std::string& value) override {
        Calls.push_back("set " + std::to_string(col) + "," + std::to_string(row) + "=" + value);
        EditValue = value;
    }
    std::string GetEditMask(int, int) override { return Mask; }
    int GetEditLimit() override { return Limit; }
    // Both this flag and the base class must agree before the editor may open.
    bool CanEditShow() override { return AllowEdit && TDrawGrid::CanEditShow(); }
};

// Fixture that puts a string grid on a shown form; TopLeftChanges counts OnTopLeftChanged calls
// made after Build.
struct GridTest : ControlsTest {
    TForm* Form = nullptr;
    TStringGrid* Grid = nullptr;
    int TopLeftChanges = 0;
    // Options in extra are added to the grid's defaults, not put in their place, so callers only
    // name what they add.
    void Build(int cols, int rows, TGridOptions extra = {}, TRect bounds = Rect(10, 10, 330, 250)) {
        Form = NewForm();
        Form->SetBounds(40, 40, 480, 360);
        Grid = Make<TStringGrid>(Form, "Grid1", bounds);
        Grid->SetColCount(cols);
        Grid->SetRowCount(rows);
        Grid->SetOptions(Grid->GetOptions() + extra);
        // Each cell gets "col:row", for example (2,3) holds "2:3"; only the first 50 rows are
        // filled, so grids with many rows keep rows 50 and up empty.
        for (int r = 0; r < rows && r < 50; ++r)
            for (int c = 0; c < cols; ++c) Grid->SetCells(c, r, std::to_string(c) + ":" + std::to_string(r));
        // The handler is set after the filling loop, so the counter only sees changes from showing
        // the form onwards.
        Grid->SetOnTopLeftChanged(TNotifyEvent([this](TObject*) { ++TopLeftChanges; }));
        Form->Show();
        Grid->SetFocus();
        // Showing, focusing and pumping messages give the grid a window and a first paint before
        // any test step.
        ProcessMessages();
    }
    // The centre of a cell in client coordinates.
    TPoint Centre(int col, int row) {
        // Built from CellRect, so a cell out of view, whose rect is empty, gives a point near the
        // client origin instead of the cell.
        TRect r = Grid->CellRect(col, row);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // Only ssShift is honoured: the key is really held down around the click so the grid sees it
    // in the mouse message's state.
    void Click(int col, int row, TShiftState shift = {}) {
        TPoint p = Centre(col, row);
        if (shift.Contains(ssShift)) Input::KeyDown(VK_SHIFT);
        ClickControl(Grid, p.X, p.Y);
        if (shift.Contains(ssShift)) {
            Input::KeyUp(VK_SHIFT);
            // The release is handled before the next step; ClickControl has already moved the
            // clock past the double-click time.
            ProcessMessages();
        }
    }
};

// ---- geometry --------------------------------------------------------------------------------------------

TEST_F(GridTest, CellRectAndMouseCoordFollowExtentsAndLines) {
    Build(6, 10);
    // Column 2 becomes 100 wide and row 3 becomes 40 high; the cases below depend on these two
    // sizes.
    Grid->SetColWidths(2, 100);
    Grid->SetRowHeights(3, 40);
    struct Case {
        int Col, Row;
        TRect Expected;
    };
    // Default 64 x 24 cells with a 1-pixel line after each.
    const Case cases[] = {
        {0, 0, {0, 0, 64, 24}},      {1, 0, {65, 0, 129, 24}},    {2, 1, {130, 25, 230, 49}},
        {3, 3, {231, 75, 295, 115}}, {1, 4, {65, 116, 129, 140}}, {5, 1, {}}, // beyond the client: empty
    };
    // Traced: column 2 starts at 64+1+64+1 = 130 and ends at 230; row 3 starts at 3*25 = 75 and
    // ends at 115; column 5 would start at 361, past the client width, so its rect is empty.
    for (const Case& c : cases) {
        EXPECT_EQ(Grid->CellRect(c.Col, c.Row), c.Expected) << c.Col << "," << c.Row;
        if (!c.Expected.IsEmpty()) {
            // The probe sits just inside the right edge and below the top, so a hit there must not
            // fall on the neighbouring cell or on the line.
            TGridCoord hit = Grid->MouseCoord(c.Expected.Right - 1, c.Expected.Top + 1);
            EXPECT_EQ(hit, (TGridCoord{c.Col, c.Row})) << c.Col << "," << c.Row;
        }
    }
    // Without lines the cells touch.
    Grid->SetOptions({});
    // SetOptions({}) clears every option, grid lines included, so each step is 64 and 24 pixels,
    // not 65 and 25.
    EXPECT_EQ(Grid->CellRect(1, 1), (TRect{64, 24, 128, 48}));
    int col = 0, row = 0;
    // x = -5 lies left of the client area, which gives column -1.
    Grid->MouseToCell(-5, 10, col, row);
    EXPECT_EQ(col, -1);
}

TEST_F(GridTest, VisibleCountsAndScrollingShowOnlyWholeCells) {
    // Ten columns and thirty rows do not fit, so both scroll bars appear and take space from the
    // client area.
    Build(10, 30);
    // 316 x 146 client minus bars: 64+1 fixed, then whole 65-pixel columns.
    int cw = Grid->GetClientWidth(), ch = Grid->GetClientHeight();
    // Only whole cells count: for example a 299-pixel client width gives (299-65)/65 = 3 visible
    // columns after the fixed one.
    EXPECT_EQ(Grid->GetVisibleColCount(), (cw - 65) / 65);
    EXPECT_EQ(Grid->GetVisibleRowCount(), (ch - 25) / 25);
    // A top row past the end is clamped so the last page ends on row 29.
    Grid->SetTopRow(1000);
    EXPECT_EQ(Grid->GetTopRow() + Grid->GetVisibleRowCount(), 30) << "the last page ends on the last row";
    // A negative top row is clamped to 1, the first row after the fixed one.
    Grid->SetTopRow(-3);
    EXPECT_EQ(Grid->GetTopRow(), 1);
}

// ---- sparse storage and painting ------------------------------------------------------------------------

TEST_F(GridTest, MillionRowsCostNothingPerRowAndPaintOnlyWhatIsInView) {
    Form = NewForm();
    // A probe grid is used so the test can count the cells that one repaint draws.
    auto* g = Make<TProbeGrid>(Form, "Big", Rect(10, 10, 330, 210));
    g->SetRowCount(1000000);
    Form->Show();
    g->SetFocus();
    ProcessMessages();
    // Only heights that differ from the default are stored, so a million default rows store
    // nothing.
    EXPECT_EQ(g->RowAxis().CustomCount(), 0);
    g->SetRowHeights(500000, 40);
    EXPECT_EQ(g->RowAxis().CustomCount(), 1);
    g->SetRowHeights(500000, g->GetDefaultRowHeight());
    EXPECT_EQ(g->RowAxis().CustomCount(), 0) << "back to the default drops the entry";

    // Upper bound for one repaint: every column of the whole visible rows plus two more rows for
    // the fixed row and a partly shown one.
    int perPage = (g->GetVisibleRowCount() + 2) * g->GetColCount();
    g->Drawn = 0;
    g->Invalidate();
    ProcessMessages();
    EXPECT_GT(g->Drawn, 0);
    EXPECT_LE(g->Drawn, perPage);

    // Ctrl+End jumps to the last row and scrolls it to the bottom of the view.
    PressKey(VK_END, {ssCtrl});
    EXPECT_EQ(g->GetRow(), 999999);
    EXPECT_EQ(g->GetTopRow() + g->GetVisibleRowCount() - 1, 999999);
    g->Drawn = 0;
    g->MaxDrawnRow = -1;
    g->Invalidate();
    ProcessMessages();
    EXPECT_LE(g->Drawn, perPage);
    // The repaint after the jump still stays within one page and reaches the last row.
    EXPECT_EQ(g->MaxDrawnRow, 999999);
    // The bar's range is scaled into 16 bits and the thumb stands at the end.
    const TScrollBarInfo& bar = g->GetScrollBarInfo(SB_VERT);
    EXPECT_TRUE(bar.Visible);
    // The range must fit a signed 16-bit bar, so a million rows are mapped onto at most 32767
    // positions.
    EXPECT_LE(bar.Max, 32767);
    // Max+1-Page is the highest thumb position, which means the thumb stands at the end.
    EXPECT_EQ(bar.Pos, bar.Max + 1 - bar.Page);
    // Page Up moves the current row back by one page of whole visible rows.
    PressKey(VK_PRIOR);
    EXPECT_EQ(g->GetRow(), 999999 - g->GetVisibleRowCount());
}

// ---- keyboard --------------------------------------------------------------------------------------------

TEST_F(GridTest, KeyboardMovesTheCurrentCellAndExtendsRanges) {
    // One key press per case, starting from a fresh 8 x 40 grid with column 0 and row 0 fixed;
    // Cell is the expected current cell and Selection is given as left, top, right, bottom.
    struct Case {
        const char* Name;
        TGridOptions Extra;
        TGridCoord Start;
        int Key;
        TShiftState Shift;
        TGridCoord Cell;
        TGridRect Selection;
    };
    // Range selection must be on by default, since the shift cases extend without adding it; the
    // anchor stays at Start and the far corner follows the key, as in (2,2) to (2,3) for
    // Shift+Down.
    const Case cases[] = {
        {"down", {}, {2, 2}, VK_DOWN, {}, {2, 3}, {2, 3, 2, 3}},
        {"up at top stays", {}, {2, 1}, VK_UP, {}, {2, 1}, {2, 1, 2, 1}},
        {"left stops at fixed", {}, {1, 2}, VK_LEFT, {}, {1, 2}, {1, 2, 1, 2}},
        {"right", {}, {1, 2}, VK_RIGHT, {}, {2, 2}, {2, 2, 2, 2}},
        {"home", {}, {4, 5}, VK_HOME, {}, {1, 5}, {1, 5, 1, 5}},
        {"end", {}, {2, 5}, VK_END, {}, {7, 5}, {7, 5, 7, 5}},
        {"ctrl+home", {}, {4, 5}, VK_HOME, {ssCtrl}, {1, 1}, {1, 1, 1, 1}},
        {"ctrl+end", {}, {2, 3}, VK_END, {ssCtrl}, {7, 39}, {7, 39, 7, 39}},
        {"shift+down extends", {}, {2, 2}, VK_DOWN, {ssShift}, {2, 3}, {2, 2, 2, 3}},
        {"shift+right extends", {}, {2, 2}, VK_RIGHT, {ssShift}, {3, 2}, {2, 2, 3, 2}},
        {"shift without range select moves",
         TGridOptions{},
         {2, 2},
         VK_DOWN,
         {ssShift},
         {2, 3},
         {2, 3, 2, 3}},
        {"tab without goTabs leaves the cell", {}, {2, 2}, VK_TAB, {}, {2, 2}, {2, 2, 2, 2}},
        {"tab", {goTabs}, {2, 2}, VK_TAB, {}, {3, 2}, {3, 2, 3, 2}},
        {"tab wraps", {goTabs}, {7, 2}, VK_TAB, {}, {1, 3}, {1, 3, 1, 3}},
        {"shift+tab wraps back", {goTabs}, {1, 3}, VK_TAB, {ssShift}, {7, 2}, {7, 2, 7, 2}},
        {"row select spans the row", {goRowSelect}, {2, 2}, VK_DOWN, {}, {2, 3}, {1, 3, 7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Build(8, 40, c.Extra);
        // Extra can only add options, so this one case takes goRangeSelect out by name after
        // building.
        if (std::string(c.Name) == "shift without range select moves")
            Grid->SetOptions(Grid->GetOptions() - goRangeSelect);
        // FocusCell sets both the current cell and a one-cell selection before the key is pressed.
        Grid->FocusCell(c.Start.X, c.Start.Y);
        PressKey(c.Key, c.Shift);
        EXPECT_EQ(Grid->GetCol(), c.Cell.X);
        EXPECT_EQ(Grid->GetRow(), c.Cell.Y);
        EXPECT_EQ(Grid->GetSelection(), c.Selection);
        // Each case frees its form and drops it from the scope's list, so the scope does not
        // delete it a second time at the end.
        delete Form;
        Untrack(Form);
    }
}

TEST_F(GridTest, PageKeysScrollByAPageAndTheTopLeftEventFires) {
    // Rows 1 to 99 scroll; the page size is read once and used for every step below.
    Build(8, 100);
    int page = Grid->GetVisibleRowCount();
    PressKey(VK_NEXT);
    // From row 1, Page Down moves both the current row and the top row down by one page, for
    // example 1+5 = 6 when five rows fit.
    EXPECT_EQ(Grid->GetRow(), 1 + page);
    EXPECT_EQ(Grid->GetTopRow(), 1 + page);
    EXPECT_GE(TopLeftChanges, 1);
    // Ctrl+Page Down moves to the last whole row of the current page without scrolling.
    PressKey(VK_NEXT, {ssCtrl});
    EXPECT_EQ(Grid->GetRow(), Grid->GetTopRow() + page - 1);
    PressKey(VK_PRIOR);
    PressKey(VK_PRIOR);
    // Two pages back from the second page would pass row 1, so the top row is clamped there.
    EXPECT_EQ(Grid->GetTopRow(), 1);
    // Moving past the right edge brings the column into view.
    PressKey(VK_END);
    // End moves to the last column and scrolls it in as the last whole visible column.
    EXPECT_EQ(Grid->GetCol(), 7);
    EXPECT_EQ(Grid->GetLeftCol() + Grid->GetVisibleColCount() - 1, 7);
}

TEST_F(GridTest, SelectCellCanRefuseAMove) {
    Build(6, 10);
    // The handler refuses any move into column 3, whatever the row.
    Grid->SetOnSelectCell(TSelectCellEvent([](TObject*, int col, int, bool& ok) { ok = col != 3; }));
    Grid->FocusCell(2, 2);
    // Right from column 2 targets column 3, which is refused, so the current cell stays put.
    PressKey(VK_RIGHT);
    EXPECT_EQ(Grid->GetCol(), 2);
    // Column 4 is allowed, so the click moves there.
    Click(4, 2);
    EXPECT_EQ(Grid->GetCol(), 4);
    // A refused click changes neither the column nor the row.
    Click(3, 4);
    EXPECT_EQ(Grid->GetCol(), 4);
    EXPECT_EQ(Grid->GetRow(), 2);
}

// ---- mouse selection --------------------------------------------------------------------------------------

TEST_F(GridTest, MouseSelectsCellsAndRanges) {
    Build(6, 10);
    // A plain click both moves the current cell and collapses the selection to it.
    Click(2, 3);
    EXPECT_EQ(Grid->GetSelection(), (TGridRect{2, 3, 2, 3}));
    // Shift+click keeps the earlier anchor at (2,3) and moves the current cell to (3,5), spanning
    // the rectangle between them.
    Click(3, 5, {ssShift});
    EXPECT_EQ(Grid->GetSelection(), (TGridRect{2, 3, 3, 5}));
    EXPECT_EQ(Grid->GetCol(), 3);
    // The clicked cell was already fully in view, so the grid did not scroll.
    EXPECT_EQ(Grid->GetLeftCol(), 1);
    // Dragging from one cell to another selects the rectangle between them.
    TPoint a = Centre(1, 1), b = Centre(3, 2);
    // A press, move and release, with no clock advance in between, are one drag, not separate
    // clicks.
    MouseDown(Grid, a.X, a.Y);
    MouseMoveTo(Grid, b.X, b.Y);
    MouseUp(Grid, b.X, b.Y);
    EXPECT_EQ(Grid->GetSelection(), (TGridRect{1, 1, 3, 2}));
    // Selected cells are painted in the highlight colour, the current one is not.
    TPoint in = Centre(2, 1);
    // The sample is 20 pixels right of the centre, still inside the 64-pixel cell, so the cell
    // text does not cover it.
    EXPECT_EQ(PixelAt(Grid, in.X + 20, in.Y), ScreenRGB(clHighlight));
    TPoint cur = Centre(3, 2);
    // Cell (3,2) lies in the selection but is the current cell, so it is not painted in the
    // highlight colour.
    EXPECT_NE(PixelAt(Grid, cur.X + 20, cur.Y), ScreenRGB(clHighlight));
    // Without range select a drag only moves the current cell.
    Grid->SetOptions(Grid->GetOptions() - goRangeSelect);
    // The release above did not advance the clock, so without this the press would pair with the
    // earlier one into a double click.
    AdvanceClock(GetDoubleClickTime() + 1); // not a double click on the first press
    MouseDown(Grid, a.X, a.Y);
    MouseMoveTo(Grid, b.X, b.Y);
    MouseUp(Grid, b.X, b.Y);
    // Without range select the selection follows the current cell to the cell under the release.
    EXPECT_EQ(Grid->GetSelection(), (TGridRect{3, 2, 3, 2}));
    // A click on a cell that is only partly in view scrolls it in.
    Click(4, 2);
    // Column 4 is only partly shown; the click scrolls just far enough for it to become the last
    // whole column.
    EXPECT_EQ(Grid->GetLeftCol(), 2);
    EXPECT_EQ(Grid->GetLeftCol() + Grid->GetVisibleColCount() - 1, 4);
}

TEST_F(GridTest, DraggingPastTheBottomScrollsOnTheTimer) {
    // Sixty rows so there is room to scroll down from the first page.
    Build(6, 60);
    TPoint a = Centre(2, 2);
    MouseDown(Grid, a.X, a.Y);
    // The pointer goes 15 pixels below the client area while the button is still held, which
    // starts the drag scroll.
    MouseMoveTo(Grid, a.X, Grid->GetClientHeight() + 15);
    int top = Grid->GetTopRow();
    // Five clock advances of 60 ms each with a message pump give five one-row scrolls, as the next
    // check expects.
    for (int i = 0; i < 5; ++i) {
        AdvanceClock(60);
        ProcessMessages();
    }
    EXPECT_EQ(Grid->GetTopRow(), top + 5);
    // The anchor stays at row 2 while the selection's bottom follows the last whole visible row.
    EXPECT_EQ(Grid->GetSelection().Top, 2);
    EXPECT_EQ(Grid->GetSelection().Bottom, Grid->GetTopRow() + Grid->GetVisibleRowCount() - 1);
    MouseUp(Grid, a.X, Grid->GetClientHeight() + 15);
    int after = Grid->GetTopRow();
    AdvanceClock(600);
    ProcessMessages();
    // After the release, even 600 ms of clock time must not move the view.
    EXPECT_EQ(Grid->GetTopRow(), after) << "releasing the button stops the timer";
    // Up to the very first row: the scroll stops at the edge.
    MouseDown(Grid, a.X, Centre(2, Grid->GetTopRow()).Y);
    // Pressing on a visible row and dragging to y = 5, inside the fixed row, scrolls upward.
    MouseMoveTo(Grid, a.X, 5);
    // 80 ticks are far more than are needed to reach the top, so the test checks that the scroll
    // stops at row 1 instead of going further.
    for (int i = 0; i < 80; ++i) {
        AdvanceClock(60);
        ProcessMessages();
    }
    EXPECT_EQ(Grid->GetTopRow(), 1);
    MouseUp(Grid, a.X, 5);
}

// ---- sizing and moving
// -------------------------------------------------------------------------------------

TEST_F(GridTest, ColumnsAndRowsSizeByMouseWithAnInvertedLine) {
    // Index is the column or row whose far edge is dragged, Delta the move in pixels, and Expected
    // the resulting width or height.
    struct Case {
        const char* Name;
        bool Column;
        int Index;
        int Delta;
        int Expected;
    };
    // Traced from the defaults: 64+30 = 94, 64-40 = 24, 24+16 = 40 and 24-10 = 14; a width that
    // would go below zero is held at 1.
    const Case cases[] = {
        {"widen column 1", true, 1, 30, 94},
        {"narrow column 2", true, 2, -40, 24},
        {"narrow past zero keeps one pixel", true, 1, -200, 1},
        {"taller row 2", false, 2, 16, 40},
        {"shorter row 1", false, 1, -10, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Build(6, 10, {goColSizing, goRowSizing});
        // The edge is grabbed in the fixed row for a column and in the fixed column for a row.
        TRect cell = Grid->CellRect(c.Column ? c.Index : 0, c.Column ? 0 : c.Index);
        // CellRect's right and bottom are exclusive, so cell.Right and cell.Bottom are the
        // one-pixel grid line after the cell, which is where sizing starts.
        int x = c.Column ? cell.Right : cell.Left + 10;
        int y = c.Column ? cell.Top + 10 : cell.Bottom;
        int nx = c.Column ? x + c.Delta : x, ny = c.Column ? y : y + c.Delta;
        MouseDown(Grid, x, y);
        EXPECT_EQ(Grid->GetGridState(), c.Column ? gsColSizing : gsRowSizing);
        MouseMoveTo(Grid, nx, ny);
        // Only widening is checked, so that the new edge lies over cells that are still drawn.
        if (c.Delta > 0) {
            // The feedback line is drawn inverted across the grid at the new edge.
            int lx = c.Column ? nx : 5, ly = c.Column ? Grid->GetClientHeight() - 3 : ny;
            uint32_t under = PixelAt(Grid, lx, ly);
            // An inverted line is white XORed with the background under it, which may be a data
            // cell, a fixed cell or a grid line.
            EXPECT_TRUE(under == (0xFFFFFF ^ ScreenRGB(clWindow)) ||
                        under == (0xFFFFFF ^ ScreenRGB(clBtnFace)) ||
                        under == (0xFFFFFF ^ ScreenRGB(clSilver)))
                << std::hex << under;
        }
        MouseUp(Grid, nx, ny);
        // The size is applied on release, and the grid goes back to its normal state.
        EXPECT_EQ(c.Column ? Grid->GetColWidths(c.Index) : Grid->GetRowHeights(c.Index), c.Expected);
        EXPECT_EQ(Grid->GetGridState(), gsNormal);
        delete Form;
        Untrack(Form);
    }
    // Without the option a press on the edge selects instead.
    Build(6, 10);
    TRect cell = Grid->CellRect(1, 0);
    // The same spot that would start sizing is only a selecting press without goColSizing.
    MouseDown(Grid, cell.Right, cell.Top + 5);
    EXPECT_EQ(Grid->GetGridState(), gsNormal);
    MouseUp(Grid, cell.Right, cell.Top + 5);
    // Column 1 keeps the default 64.
    EXPECT_EQ(Grid->GetColWidths(1), 64);
}

TEST_F(GridTest, ColumnsAndRowsMoveByDraggingTheirTitles) {
    struct Case {
        const char* Name;
        bool Column;
        int From, To;
    };
    const Case cases[] = {
        {"column right", true, 1, 3},
        {"column left", true, 3, 1},
        {"row down", false, 1, 4},
        {"row up", false, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Moving needs both options; the title cell in the fixed row or column is what gets
        // dragged.
        Build(6, 10, {goColMoving, goRowMoving});
        std::vector<int> moved;
        // One recorder serves both events, so the check also proves that only the expected kind
        // fired, and fired exactly once.
        auto record = TMovedEvent([&](TObject*, int f, int t) {
            moved.push_back(f);
            moved.push_back(t);
        });
        Grid->SetOnColumnMoved(record);
        Grid->SetOnRowMoved(record);
        // Text is taken from row 2 for a column and from column 2 for a row, away from the fixed
        // cells.
        std::string fromText = c.Column ? Grid->GetCells(c.From, 2) : Grid->GetCells(2, c.From);
        TPoint a = c.Column ? Centre(c.From, 0) : Centre(0, c.From);
        TPoint b = c.Column ? Centre(c.To, 0) : Centre(0, c.To);
        MouseDown(Grid, a.X, a.Y);
        EXPECT_EQ(Grid->GetGridState(), c.Column ? gsColMoving : gsRowMoving);
        MouseMoveTo(Grid, b.X, b.Y);
        MouseUp(Grid, b.X, b.Y);
        EXPECT_EQ(moved, (std::vector<int>{c.From, c.To}));
        // The cell contents travel with the moved column or row.
        EXPECT_EQ(c.Column ? Grid->GetCells(c.To, 2) : Grid->GetCells(2, c.To), fromText);
        delete Form;
        Untrack(Form);
    }
}

TEST_F(GridTest, MovingAColumnPastTheEdgeScrollsOnTheTimer) {
    // Fourteen columns so there is room to scroll right while dragging.
    Build(14, 6, {goColMoving});
    std::string moved = Grid->GetCells(1, 1);
    TPoint a = Centre(1, 0);
    MouseDown(Grid, a.X, a.Y);
    int outside = Grid->GetClientWidth() + 10;
    // Holding the title past the right edge of the client scrolls the columns on the timer.
    MouseMoveTo(Grid, outside, a.Y);
    for (int i = 0; i < 4; ++i) {
        AdvanceClock(60);
        ProcessMessages();
    }
    // Four ticks take the left column from 1 to 5.
    EXPECT_EQ(Grid->GetLeftCol(), 5);
    MouseUp(Grid, outside, a.Y);
    // This is the column just past the last whole one, which sits under the right edge and is only
    // partly shown.
    int last = Grid->GetLeftCol() + Grid->GetVisibleColCount();
    // Dropped on the column under the right edge, after those scrolled in.
    EXPECT_EQ(Grid->GetCells(last, 1), moved);
    // Columns after the moved one shift left by one, so column 1 now holds what was column 2.
    EXPECT_EQ(Grid->GetCells(1, 1), "2:1");
}

TEST_F(GridTest, MovedRowsKeepTheirHeights) {
    Build(4, 12);
    Grid->SetRowHeights(2, 40);
    Grid->SetRowHeights(5, 10);
    // Rows 3 to 6 shift up by one: row 6 takes row 2's height of 40, row 5's height of 10 ends up
    // at row 4, and row 2 gets row 3's default 24.
    Grid->MoveRow(2, 6);
    EXPECT_EQ(Grid->GetRowHeights(6), 40);
    EXPECT_EQ(Grid->GetRowHeights(4), 10);
    EXPECT_EQ(Grid->GetRowHeights(2), 24);
    EXPECT_EQ(Grid->GetCells(1, 6), "1:2");
    // Deleting row 6 removes its 40-pixel entry, which leaves only the 10-pixel row as a custom
    // height.
    Grid->DeleteRow(6);
    EXPECT_EQ(Grid->GetRowCount(), 11);
    EXPECT_EQ(Grid->RowAxis().CustomCount(), 1);
    // A target past the row count is refused with an exception instead of being clamped.
    EXPECT_THROW(Grid->MoveRow(0, 50), EInvalidGridOperation);
}

// ---- scrolling
// -----------------------------------------------------------------------------------------------

TEST_F(GridTest, WheelAndScrollBarClicksScroll) {
    Build(12, 100);
    TPoint p = Centre(2, 2);
    // The wheel goes to the window under the pointer, so the pointer is put over the grid first.
    Input::MouseMove(Grid->ClientToScreen(p).X, Grid->ClientToScreen(p).Y);
    // One notch toward the user, -120, scrolls down three rows: top row 1 becomes 4.
    Input::Wheel(-120);
    ProcessMessages();
    EXPECT_EQ(Grid->GetTopRow(), 4);
    // Two notches up would go six rows up to -2, which is clamped to row 1.
    Input::Wheel(240);
    ProcessMessages();
    EXPECT_EQ(Grid->GetTopRow(), 1);
    // A click on the down arrow of the vertical bar, then in the track below the thumb.
    int cw = Grid->GetClientWidth(), ch = Grid->GetClientHeight();
    // Client coordinates beyond the client width reach into the vertical bar; half the bar width
    // gives its middle.
    int sb = GetSystemMetrics(SM_CXVSCROLL);
    // ch-3 is in the down arrow at the foot of the bar, which scrolls one row.
    ClickControl(Grid, cw + sb / 2, ch - 3);
    EXPECT_EQ(Grid->GetTopRow(), 2);
    // Just above the arrow lies the track below the thumb, and a click there scrolls by one page.
    ClickControl(Grid, cw + sb / 2, ch - sb - 4);
    EXPECT_EQ(Grid->GetTopRow(), 2 + Grid->GetVisibleRowCount());
    // The bar moves the view only, so row 1 stays current even though it is now out of view.
    EXPECT_EQ(Grid->GetRow(), 1) << "scrolling leaves the current cell where it is";
    // The horizontal bar's right arrow.
    ClickControl(Grid, cw - 3, ch + sb / 2);
    // The right arrow of the horizontal bar, just left of the client's right edge, scrolls one
    // column.
    EXPECT_EQ(Grid->GetLeftCol(), 2);
}

TEST_F(GridTest, ThumbDragScrollsLiveOnlyWithThumbTracking) {
    for (bool tracking : {false, true}) {
        SCOPED_TRACE(tracking ? "tracking" : "not tracking");
        // 200 rows so that half the track amounts to far more than 50 rows.
        Build(6, 200, tracking ? TGridOptions{goThumbTracking} : TGridOptions{});
        TRect track, thumb;
        // Track and thumb come in window coordinates, which is why the window rect's origin is
        // added below.
        ASSERT_TRUE(Grid->ScrollBarThumb(SB_VERT, track, thumb));
        TRect wr;
        GetWindowRect(Grid->Handle(), &wr);
        TPoint grab{wr.Left + (thumb.Left + thumb.Right) / 2, wr.Top + thumb.Top + 2};
        Input::MouseMove(grab.X, grab.Y);
        // Raw input is used because the thumb lies outside the client area that the helpers
        // address.
        Input::MouseDown(0);
        ProcessMessages();
        Input::MouseMove(grab.X, grab.Y + track.Height() / 2);
        ProcessMessages();
        int during = Grid->GetTopRow();
        // With tracking the view follows the thumb while the button is down; without it the top
        // row stays at 50 or less until release.
        EXPECT_EQ(during > 50, tracking) << during;
        Input::MouseMove(grab.X, wr.Top + track.Bottom + 40); // past the end of the track
        Input::MouseUp(0);
        ProcessMessages();
        // A release past the end of the track puts the view on the last page in both modes.
        EXPECT_EQ(Grid->GetTopRow() + Grid->GetVisibleRowCount(), 200);
        delete Form;
        Untrack(Form);
    }
}

// ---- in-place editor
// ----------------------------------------------------------------------------------------

TEST_F(GridTest, EditorOpensAcceptsAndCancels) {
    Build(5, 8, {goEditing});
    Grid->FocusCell(2, 3);
    // The editor does not exist until it is first needed.
    EXPECT_EQ(Grid->InplaceEditor(), nullptr) << "created on demand";
    struct Step {
        const char* Name;
        int Key;
        const char* Typed;
        bool EditorAfter;
        const char* CellAfter;
    };
    // The steps run in order on cell (2,3), and each expects the editor state and the cell text
    // after it.
    const Step steps[] = {
        {"F2 opens", VK_F2, nullptr, true, "2:3"},
        {"typing replaces the selected text", 0, "abc", true, "abc"},
        {"Escape restores and closes", VK_ESCAPE, nullptr, false, "2:3"},
        {"Enter opens", VK_RETURN, nullptr, true, "2:3"},
        {"typing", 0, "xy", true, "xy"},
        {"Enter accepts and closes", VK_RETURN, nullptr, false, "xy"},
        {"F2 opens again", VK_F2, nullptr, true, "xy"},
        {"F2 closes", VK_F2, nullptr, false, "xy"},
        {"typing on the grid opens the editor with that character", 0, "q", true, "q"},
        {"down moves and closes", VK_DOWN, nullptr, false, "q"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Name);
        // Typed text goes through the editor and reaches the cell while editing is still going on,
        // as the "abc" and "xy" steps show.
        if (s.Typed)
            TypeText(s.Typed);
        else
            PressKey(s.Key);
        EXPECT_EQ(Grid->GetEditorMode(), s.EditorAfter);
        EXPECT_EQ(Grid->GetCells(2, 3), s.CellAfter);
        if (s.EditorAfter) {
            ASSERT_NE(Grid->InplaceEditor(), nullptr);
            EXPECT_TRUE(Grid->InplaceEditor()->Visible());
            EXPECT_TRUE(Grid->InplaceEditor()->Focused());
            // The open editor covers exactly the current cell.
            EXPECT_EQ(Grid->InplaceEditor()->BoundsRect(), Grid->CellRect(2, 3));
        } else if (Grid->InplaceEditor()) {
            // A closed editor is hidden, not destroyed, and focus returns to the grid.
            EXPECT_FALSE(Grid->InplaceEditor()->Visible());
            EXPECT_TRUE(Grid->Focused());
        }
    }
    // The last step's Down moved from row 3 to row 4.
    EXPECT_EQ(Grid->GetRow(), 4);
}

TEST_F(GridTest, EditorAsksTheGridForTextMaskLimitAndPermission) {
    Form = NewForm();
    auto* g = Make<TProbeGrid>(Form, "Probe", Rect(10, 10, 330, 160));
    g->SetOptions(g->GetOptions() + goEditing);
    Form->Show();
    g->SetFocus();
    ProcessMessages();
    g->FocusCell(1, 1);
    // The refusal happens before anything else, so no editor opens.
    g->AllowEdit = false;
    PressKey(VK_F2);
    EXPECT_FALSE(g->GetEditorMode()) << "CanEditShow refused";
    g->AllowEdit = true;
    // The letter typed below must be refused by this mask while the digits are taken.
    g->Mask = "000;0;_";
    g->EditValue = "12";
    g->Limit = 3;
    PressKey(VK_F2);
    ASSERT_TRUE(g->GetEditorMode());
    // The first callback made when the editor opens reads the cell's text.
    EXPECT_EQ(g->Calls.front(), "get 1,1");
    EXPECT_EQ(g->InplaceEditor()->GetEditMask(), "000;0;_");
    // The edit limit becomes the editor's maximum length.
    EXPECT_EQ(g->InplaceEditor()->GetMaxLength(), 3);
    g->Calls.clear();
    // With "12" loaded, typing 7, a and 8 keeps 7 and 8, and the grid stores "78_".
    TypeText("7a8");
    // The mask refuses the letter; each accepted character reaches the cell.
    ASSERT_FALSE(g->Calls.empty());
    EXPECT_EQ(g->Calls.back(), "set 1,1=78_");
    // The cell changed under the editor: InvalidateEditor reloads it.
    g->EditValue = "555";
    // Reloads the editor from GetEditText, so the new "555" appears.
    g->InvalidateEditor();
    EXPECT_EQ(g->InplaceEditor()->GetEditText(), "555");
}

TEST_F(GridTest, AlwaysShowEditorFollowsTheCurrentCell) {
    Build(5, 8, {goEditing, goAlwaysShowEditor});
    // With the editor always shown it is open from the start, on the first non-fixed cell (1,1).
    ASSERT_TRUE(Grid->GetEditorMode());
    EXPECT_EQ(Grid->InplaceEditor()->GetText(), "1:1");
    PressKey(VK_DOWN);
    EXPECT_TRUE(Grid->GetEditorMode());
    // Moving the current cell carries the editor along with the new cell's text and bounds.
    EXPECT_EQ(Grid->InplaceEditor()->GetText(), "1:2");
    EXPECT_EQ(Grid->InplaceEditor()->BoundsRect(), Grid->CellRect(1, 2));
    TypeText("z");
    // Escape undoes "z" and restores "1:2", but the editor stays open.
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(Grid->GetEditorMode()) << "Escape only undoes with the editor always shown";
    EXPECT_EQ(Grid->GetCells(1, 2), "1:2");
}

// ---- string grid storage
// -------------------------------------------------------------------------------------

TEST_F(GridTest, StringGridStoresOnlyRowsWithContent) {
    Form = NewForm();
    auto* g = Make<TStringGrid>(Form, "Strings", Rect(10, 10, 330, 160));
    g->SetColCount(4);
    // The row count alone allocates no storage for rows.
    g->SetRowCount(1000000);
    EXPECT_EQ(g->StoredRowCount(), 0);
    // One row holding text and another holding an object count as two stored rows.
    g->SetCells(3, 999999, "last");
    // The grid keeps the address of this local object; it is cleared again below, before the
    // object goes out of scope.
    TObject marker;
    g->SetObjects(1, 500, &marker);
    EXPECT_EQ(g->StoredRowCount(), 2);
    EXPECT_EQ(g->GetCells(3, 999999), "last");
    EXPECT_EQ(g->GetObjects(1, 500), &marker);
    EXPECT_EQ(g->Cols(3)->Get(999999), "last");
    EXPECT_EQ(g->Rows(500)->Objects(1), &marker);
    // An empty string and a null object release the row again, which brings the count back to
    // zero.
    g->SetCells(3, 999999, "");
    g->SetObjects(1, 500, nullptr);
    EXPECT_EQ(g->StoredRowCount(), 0);
    // Rows and Cols as string lists.
    TStringList list{"a", "b", "c"};
    // Assign writes the list across the row from column 0; column 3 gets nothing from the three
    // items.
    g->Rows(2)->Assign(&list);
    EXPECT_EQ(g->GetCells(0, 2), "a");
    EXPECT_EQ(g->GetCells(2, 2), "c");
    EXPECT_EQ(g->GetCells(3, 2), "");
    // Add fills the next free column and returns its index, 3.
    EXPECT_EQ(g->Rows(2)->Add("d"), 3);
    EXPECT_EQ(g->GetCells(3, 2), "d");
    // A fifth item would need a fifth column, which the row does not have, so Add throws.
    EXPECT_THROW(g->Rows(2)->Add("e"), EInvalidGridOperation);
    EXPECT_THROW(g->Rows(2)->Insert(0, "x"), EInvalidGridOperation);
    // Column 9 does not exist, so asking for its list throws.
    EXPECT_THROW(g->Cols(9), EInvalidGridOperation);
    // Indices equal to the count or below zero are out of range.
    EXPECT_THROW(g->GetCells(4, 0), EInvalidGridOperation);
    EXPECT_THROW(g->SetCells(0, -1, "x"), EInvalidGridOperation);
    // Shrinking drops what falls outside.
    g->SetColCount(2);
    // Shrinking to 2 columns dropped columns 2 and 3, so growing back gives empty cells there
    // while column 1 keeps "b".
    g->SetColCount(4);
    EXPECT_EQ(g->GetCells(2, 2), "");
    EXPECT_EQ(g->GetCells(1, 2), "b");
}

TEST_F(GridTest, FixedCountsAreCheckedAgainstTheSize) {
    Build(3, 3);
    // There must be at least one non-fixed column, so 3 fixed of 3 columns is refused.
    EXPECT_THROW(Grid->SetFixedCols(3), EInvalidGridOperation);
    EXPECT_THROW(Grid->SetFixedRows(-1), EInvalidGridOperation);
    // Cutting to one row lowers the fixed row count to 0 so that it stays below the row count.
    Grid->SetRowCount(1);
    EXPECT_EQ(Grid->GetFixedRows(), 0);
    // The row count cannot go below 1.
    Grid->SetRowCount(0);
    EXPECT_EQ(Grid->GetRowCount(), 1);
    // Widths can only be set for columns that exist, and column 7 of 3 does not.
    EXPECT_THROW(Grid->SetColWidths(7, 10), EInvalidGridOperation);
}

// ---- form files
// ------------------------------------------------------------------------------------------------

TEST_F(GridTest, FormFileRoundTripKeepsPropertiesAndExtents) {
    Form = NewForm();
    Form->SetName("GridForm");
    auto* g = Make<TStringGrid>(Form, "Grid1", Rect(8, 8, 200, 120));
    g->SetColCount(3);
    g->SetRowCount(7);
    g->SetFixedCols(0);
    g->SetOptions(g->GetOptions() + goEditing + goTabs);
    g->SetColWidths(1, 90);
    // All rows follow the new default of 18, so none differs from it.
    g->SetDefaultRowHeight(18);
    std::string text = WriteComponent(Form);
    // Column 1 differs from the default width, so the width list is written.
    EXPECT_NE(text.find("ColWidths"), std::string::npos) << text;
    EXPECT_EQ(text.find("RowHeights"), std::string::npos) << "no row differs from the default";
    TForm* copy = NewForm();
    ReadComponentText(text, copy);
    auto* g2 = dynamic_cast<TStringGrid*>(copy->FindComponent("Grid1"));
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(g2->GetColCount(), 3);
    EXPECT_EQ(g2->GetRowCount(), 7);
    EXPECT_EQ(g2->GetFixedCols(), 0);
    EXPECT_EQ(g2->GetColWidths(1), 90);
    EXPECT_EQ(g2->GetDefaultRowHeight(), 18);
    EXPECT_TRUE(g2->GetOptions().Contains(goTabs));
    // Writing the copy gives the same text as the first write, so reading loses nothing that
    // writing keeps.
    EXPECT_EQ(WriteComponent(copy), text);
}

TEST_F(GridTest, MalformedExtentsInAFormFileRaiseAReadError) {
    // The width list holds a negative value.
    std::string text = "object GridForm: TForm\n"
                       "  object Grid1: TDrawGrid\n"
                       "    ColCount = 3\n"
                       "    ColWidths = (\n      64\n      -5\n      64)\n"
                       "  end\n"
                       "end\n";
    TForm* f = NewForm();
    // Reading such a list throws EReadError.
    EXPECT_THROW(ReadComponentText(text, f), EReadError);
}

// ---- pictures
// -----------------------------------------------------------------------------------------------

TEST_F(GridTest, SnapshotShowsFixedCellsLinesSelectionAndEditor) {
    Build(6, 20, {goEditing, goColSizing});
    Grid->SetColWidths(2, 90);
    Grid->FocusCell(2, 2);
    // Shift+Down then Shift+Right extend the selection from (2,2) to (3,3).
    PressKey(VK_DOWN, {ssShift});
    PressKey(VK_RIGHT, {ssShift});
    ProcessMessages();
    // Fixed cells in button face, lines between the data cells in silver.
    EXPECT_EQ(PixelAt(Grid, 50, 12), ScreenRGB(clBtnFace));
    // Column 1 spans x 65 to 128, so x = 129 is the grid line after it; y = 40 lies in row 1.
    EXPECT_EQ(PixelAt(Grid, 129, 40), ScreenRGB(clSilver));
    // Cell (1,1) is outside the selection, so it shows the plain window colour.
    EXPECT_EQ(PixelAt(Grid, 100, 40), ScreenRGB(clWindow));
    // The snapshot records the selection picture before the editor is opened.
    SaveSnapshot(SnapshotPath("grid_selection.png"));
    // Moves the current cell and opens the editor on (1,4) for a second snapshot.
    Grid->FocusCell(1, 4);
    PressKey(VK_F2);
    TypeText("edited");
    SaveSnapshot(SnapshotPath("grid_editor.png"));
    EXPECT_TRUE(Grid->GetEditorMode());
}

} // namespace
} // namespace qel
