#pragma once
// Grids: a rectangle of cells in rows and columns, with fixed (title) rows and columns that stay in place
// while the others scroll, a current cell and a selected range, sizing and moving of rows and columns
// with the mouse, and an in-place editor that opens over the current cell.
//
//   auto* grid = new TStringGrid(form);
//   grid->SetParent(form);
//   grid->SetColCount(4);
//   grid->SetRowCount(100);
//   grid->SetCells(1, 1, "Apples");                 // column 1, row 1
//   grid->SetOptions(grid->GetOptions() + goEditing); // F2, Enter or typing opens the editor
//   grid->SetOnSelectCell([&](TObject*, int c, int r, bool& ok) { ok = r != 3; });
//
// TDrawGrid draws nothing of its own: OnDrawCell paints each cell. Descendants (the data grid) override
// the protected virtual operations: DrawCell, SelectCell, GetEditText/SetEditText, CanEditShow, ...
//
// Geometry is sparse: a row or column keeps its own extent only when it differs from the default, so a
// grid of a million rows costs no memory per row, and painting, hit testing and scrolling walk only the
// cells in view (or, to find the last page, the rows that fit one page from the end).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/maskedit.h"

namespace qel {

QEL_ENUM(TGridOption, goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
         goDrawFocusSelected, goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs,
         goRowSelect, goAlwaysShowEditor, goThumbTracking)
using TGridOptions = Set<TGridOption>;
QEL_ENUM(TGridDrawStateItem, gdSelected, gdFocused, gdFixed)
using TGridDrawState = Set<TGridDrawStateItem>;
QEL_ENUM(TGridState, gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving)

struct TGridCoord {
    int X = 0;
    int Y = 0;
    bool operator==(const TGridCoord&) const = default;
};

// A range of cells, inclusive on all four sides.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TGridRect&) const = default;
    bool Contains(int col, int row) const {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
};

// Errors of grid operations (an index out of range, too many rows or columns).
QEL_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

using TSelectCellEvent = TEvent<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TDrawCellEvent = TEvent<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
using TMovedEvent = TEvent<void(TObject* Sender, int FromIndex, int ToIndex)>;
using TGetEditEvent = TEvent<void(TObject* Sender, int ACol, int ARow, std::string& Value)>;
using TSetEditEvent = TEvent<void(TObject* Sender, int ACol, int ARow, const std::string& Value)>;

class TCustomGrid;

// The extents of the rows (or the columns) of a grid: a count, a default extent, and the few entries
// that differ from it.
class TGridAxis {
public:
    int Count() const { return FCount; }
    void SetCount(int count);
    int Default() const { return FDefault; }
    // Changes the default; entries equal to the new default are dropped.
    void SetDefault(int extent);
    int Extent(int index) const {
        if (FCustom.empty()) return FDefault;
        auto it = FCustom.find(index);
        return it == FCustom.end() ? FDefault : it->second;
    }
    void SetExtent(int index, int extent);
    // Moves entry `from` to `to`, shifting the ones between.
    void Move(int from, int to);
    // Entries that differ from the default (for the form file and for tests of the storage).
    int CustomCount() const { return static_cast<int>(FCustom.size()); }
    void Clear() { FCustom.clear(); }

private:
    int FCount = 0;
    int FDefault = 0;
    std::map<int, int> FCustom;
};

// The editor that opens over the current cell of a grid. The grid creates it the first time it is needed
// and places it over the cell; typing changes the cell through the grid's SetEditText.
class TInplaceEdit : public TCustomMaskEdit {
    QEL_CLASS(TInplaceEdit, TCustomMaskEdit)
    explicit TInplaceEdit(TComponent* owner);
    TCustomGrid* Grid() const { return FGrid; }
    // Shows the editor over `rect` (grid client coordinates) and gives it the focus.
    void Move(const TRect& rect);
    // Hides the editor; the grid keeps the focus when the editor had it.
    void Hide();
    // Reloads text, mask and limit from the grid for its current cell.
    void UpdateContents();
    // Puts the caret at the end with nothing selected (after a typed first character).
    void Deselect();
    bool Visible() const { return FShown; }
    // True while the editor loads its text from the grid (no change reaches the cell then).
    bool Loading() const { return FLoading; }
    void Dispatch(TMessage& message) override;

protected:
    void Change() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;
    void CreateParams(TCreateParams& params) override;
    // Passes a key the grid handles (moves, Escape, F2, Tab) to it.
    void SendToGrid(uint16_t& key, TShiftState shift);

private:
    friend class TCustomGrid;
    TCustomGrid* FGrid = nullptr;
    bool FShown = false;
    bool FLoading = false;
};

class TCustomGrid : public TCustomControl {
    QEL_CLASS(TCustomGrid, TCustomControl)
    explicit TCustomGrid(TComponent* owner);
    ~TCustomGrid() override;

    // ---- size and layout ----
    int GetColCount() const { return FCols.Count(); }
    void SetColCount(int v);
    int GetRowCount() const { return FRows.Count(); }
    void SetRowCount(int v);
    int GetFixedCols() const { return FFixedCols; }
    void SetFixedCols(int v);
    int GetFixedRows() const { return FFixedRows; }
    void SetFixedRows(int v);
    int GetDefaultColWidth() const { return FCols.Default(); }
    void SetDefaultColWidth(int v);
    int GetDefaultRowHeight() const { return FRows.Default(); }
    void SetDefaultRowHeight(int v);
    int GetColWidths(int index) const;
    void SetColWidths(int index, int v);
    int GetRowHeights(int index) const;
    void SetRowHeights(int index, int v);
    int GetGridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int v);
    TGridOptions GetOptions() const { return FOptions; }
    void SetOptions(TGridOptions v);
    TColor GetFixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor v);
    TScrollStyle GetScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle v);
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool GetDefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool v);
    const TGridAxis& ColAxis() const { return FCols; }
    const TGridAxis& RowAxis() const { return FRows; }

    // ---- current cell, selection, scrolling ----
    int GetCol() const { return FCurrent.X; }
    void SetCol(int v);
    int GetRow() const { return FCurrent.Y; }
    void SetRow(int v);
    // Moves the current cell (SelectCell may refuse); the selection collapses onto it.
    void FocusCell(int col, int row, bool moveAnchor = true);
    TGridRect GetSelection() const;
    void SetSelection(const TGridRect& v);
    int GetTopRow() const { return FTopLeft.Y; }
    void SetTopRow(int v);
    int GetLeftCol() const { return FTopLeft.X; }
    void SetLeftCol(int v);
    // Scrolling columns (rows) that fit the client area completely; at least one.
    int GetVisibleColCount() const;
    int GetVisibleRowCount() const;
    TGridState GetGridState() const { return FGridState; }

    // ---- geometry ----
    // The client rectangle of a cell; empty when the cell is not in view.
    TRect CellRect(int col, int row) const;
    // The cell under a client point; (-1, -1) outside the cells.
    TGridCoord MouseCoord(int x, int y) const;
    void MouseToCell(int x, int y, int& col, int& row) const;

    // ---- editor ----
    bool GetEditorMode() const { return FEditorMode; }
    void SetEditorMode(bool v);
    TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
    void ShowEditor();
    void HideEditor();
    // Reloads the editor's text from the cell (after the cell changed under it).
    void InvalidateEditor();

    // ---- repainting parts ----
    void InvalidateCell(int col, int row);
    void InvalidateCol(int col);
    void InvalidateRow(int row);
    void InvalidateGrid() { Invalidate(); }

    // ---- moving and deleting rows and columns (the data behind them follows through the virtuals) ----
    void MoveColumn(int fromIndex, int toIndex);
    void MoveRow(int fromIndex, int toIndex);
    void DeleteColumn(int index);
    void DeleteRow(int index);

    void Dispatch(TMessage& message) override;
    void DefineProperties(TFiler* filer) override;

    QEL_EVENT(TNotifyEvent, OnTopLeftChanged)

protected:
    void Notification(TComponent* component, TOperation operation) override;

public:
protected:
    // ---- virtual operations for descendants, in slot order ----
    // Where a press at (x, y) starts sizing: the state, the row or column sized, the line's position and
    // the offset of the press from it. gsNormal when it starts no sizing.
    virtual void CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs);
    // The column or row count changed (extents of new rows/columns are the defaults).
    virtual void ChangeSize(int newColCount, int newRowCount);
    virtual bool CanEditAcceptKey(char key);
    virtual bool CanGridAcceptKey(uint16_t key, TShiftState shift);
    virtual bool CanEditModify();
    virtual bool CanEditShow();
    virtual TInplaceEdit* CreateEditor();
    virtual void DrawCell(int col, int row, TRect rect, TGridDrawState state);
    virtual int GetEditLimit();
    virtual std::string GetEditMask(int col, int row);
    virtual std::string GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const std::string& value);
    virtual void ColumnMoved(int fromIndex, int toIndex);
    virtual void RowMoved(int fromIndex, int toIndex);
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual bool SelectCell(int col, int row);
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    virtual void TopLeftChanged();
    // One step of scrolling while the mouse is held beyond an edge (the timer's tick); `direction` holds
    // the edges (1 left, 2 right, 4 up, 8 down).
    virtual void TimedScroll(unsigned direction);
    // The start and end of a drag that moves a column or row; false refuses the move.
    virtual bool BeginColumnDrag(int& origin, int& destination, TPoint mousePt);
    virtual bool BeginRowDrag(int& origin, int& destination, TPoint mousePt);
    virtual bool CheckColumnDrag(int& origin, int& destination, TPoint mousePt);
    virtual bool CheckRowDrag(int& origin, int& destination, TPoint mousePt);
    virtual bool EndColumnDrag(int& origin, int& destination, TPoint mousePt);
    virtual bool EndRowDrag(int& origin, int& destination, TPoint mousePt);

    // ---- control overrides ----
    void Paint() override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Resize() override;
    void Loaded() override;
    void DoEnter() override;
    void DoExit() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;

    // ---- helpers for descendants ----
    // Moves the current cell to (col, row): SelectCell first, then the anchor (unless extending a range),
    // scrolling it into view when `show`.
    void MoveCurrent(int col, int row, bool moveAnchor, bool show);
    void MoveAnchor(int col, int row);
    // Scrolls so that the cell is in view.
    void ClampInView(int col, int row);
    void MoveTopLeft(int left, int top);
    void UpdateScrollRange();
    // The extent of a cell plus the grid line after it, when that line is drawn.
    int ColPitch(int col) const;
    int RowPitch(int row) const;
    // Pixel width of the fixed columns / height of the fixed rows (their lines included).
    int FixedWidth() const;
    int FixedHeight() const;
    // Largest LeftCol / TopRow: the last page shows the last column / row.
    int MaxLeftCol() const;
    int MaxTopRow() const;
    // Fills the background of a cell and calls DrawCell, as painting does.
    void DrawOneCell(int col, int row, const TRect& rect, bool focused);
    void HideEdit();
    void UpdateEdit();
    void UpdateText();
    // Grid lines and sizing feedback.
    void DrawSizingLine(int pos);
    void DrawMoveLine(int pos);
    // The line position a move would drop at for the mouse point, and the index it stands for.
    int MoveDropIndex(int x, int y, int& linePos) const;
    void StopTimer();
    void StartTimer();
    void ThumbTrack(int bar, TPoint screenPt);
    int ScrollBarPos(int bar) const;
    int ScrollBarMax(int bar) const;
    void ScrollFromBar(int bar, int code, int pos);

    TGridAxis FCols;
    TGridAxis FRows;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FGridLineWidth = 1;
    TGridOptions FOptions;
    TColor FFixedColor = clBtnFace;
    TScrollStyle FScrollBars = ssBoth;
    TBorderStyle FBorderStyle = bsSingle;
    bool FDefaultDrawing = true;
    TGridCoord FCurrent{1, 1};
    TGridCoord FAnchor{1, 1};
    TGridCoord FTopLeft{1, 1};
    TGridState FGridState = gsNormal;
    // Sizing and moving by mouse.
    int FSizingIndex = -1;
    int FSizingPos = 0;
    int FSizingOfs = 0;
    int FMoveIndex = -1;
    int FMovePos = 0;
    int FMoveLine = -1; // the drawn feedback line (-1: none)
    bool FSizingLineShown = false;
    // Drag scrolling on the timer while selecting beyond the edges.
    bool FTimerActive = false;
    unsigned FScrollDirection = 0;
    TPoint FLastMouse;
    // Thumb tracking of the scroll bars.
    int FThumbBar = -1;
    int FThumbGrab = 0;
    // The in-place editor.
    TInplaceEdit* FInplaceEdit = nullptr;
    bool FEditorMode = false;
    std::string FEditOriginal;    // the cell's text when the editor opened (Escape restores it)
    TGridCoord FEditCell{-1, -1}; // the cell whose text the editor holds
    bool FCanEditModify = false;
    int FUpdatingScroll = 0;
    bool FMouseOnCurrent = false;
    // A descendant that shows its own horizontal bar (with its own meaning) sets this: the grid then
    // leaves SB_HORZ alone and the descendant answers WM_HSCROLL.
    bool FOwnHorzScrollBar = false;

    friend class TInplaceEdit;
};

class TDrawGrid : public TCustomGrid {
    QEL_CLASS(TDrawGrid, TCustomGrid)
    explicit TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}
    QEL_EVENT(TDrawCellEvent, OnDrawCell)
    QEL_EVENT(TSelectCellEvent, OnSelectCell)
    QEL_EVENT(TMovedEvent, OnColumnMoved)
    QEL_EVENT(TMovedEvent, OnRowMoved)
    QEL_EVENT(TGetEditEvent, OnGetEditMask)
    QEL_EVENT(TGetEditEvent, OnGetEditText)
    QEL_EVENT(TSetEditEvent, OnSetEditText)

protected:
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
    bool SelectCell(int col, int row) override;
    std::string GetEditMask(int col, int row) override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void TopLeftChanged() override;
};

class TStringGrid;

// A row or a column of a string grid as a list of strings (Cols[i], Rows[i]).
class TStringGridStrings : public TStrings {
    QEL_CLASS(TStringGridStrings, TStrings)
    TStringGridStrings(TStringGrid* grid = nullptr, bool isColumn = false, int index = 0)
        : FGrid(grid), FIsColumn(isColumn), FIndex(index) {}
    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* obj) override;
    // Fills the first empty cell of the line; an error when it is full.
    int Add(const std::string& s) override;
    // A line of a grid has a fixed length: inserting and deleting raise EInvalidGridOperation.
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    // Empties every cell of the line.
    void Clear() override;
    void Assign(TPersistent* source) override;

private:
    void CheckIndex(int index) const;
    TStringGrid* FGrid;
    bool FIsColumn;
    int FIndex;
};

// A grid that keeps a string and an object for each cell. Only the rows that hold something are stored.
class TStringGrid : public TDrawGrid {
    QEL_CLASS(TStringGrid, TDrawGrid)
    explicit TStringGrid(TComponent* owner);
    ~TStringGrid() override;

    std::string GetCells(int col, int row) const;
    void SetCells(int col, int row, const std::string& value);
    TObject* GetObjects(int col, int row) const;
    void SetObjects(int col, int row, TObject* value);
    // The strings of a column / row (a live view; Assign fills the cells).
    TStrings* Cols(int index);
    TStrings* Rows(int index);
    void SetCols(int index, TStrings* value) { Cols(index)->Assign(value); }
    void SetRows(int index, TStrings* value) { Rows(index)->Assign(value); }
    // Rows that hold at least one string or object (the storage, for tests and tools).
    int StoredRowCount() const { return static_cast<int>(FData.size()); }

protected:
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void SizeChanged(int oldColCount, int oldRowCount) override;

private:
    struct TCell {
        std::string Text;
        TObject* Object = nullptr;
        bool Empty() const { return Text.empty() && !Object; }
    };
    void CheckCell(int col, int row) const;
    const TCell* FindCell(int col, int row) const;
    TCell& CellAt(int col, int row);
    void DropIfEmpty(int row);
    std::map<int, std::vector<TCell>> FData; // row -> cells (sized to the highest column used + 1)
    std::map<int, std::unique_ptr<TStringGridStrings>> FColViews, FRowViews;
};

} // namespace qel
