// Grids: sparse row and column extents, geometry of the cells in view, painting of the visible cells only,
// keyboard and mouse selection, sizing and moving by mouse with inverted-line feedback, scrolling by keys,
// wheel and scroll bars (with thumb tracking), drag scrolling on a timer, and the in-place editor.
#include "platform/controls/grids.h"

#include <algorithm>
#include <cstdlib>

#include "platform/controls/publish.h"
#include "platform/core/filer.h"

namespace qel {

namespace {
// Messages of the EInvalidGridOperation exceptions raised through InvalidOp below; the index
// message is also thrown by the row and column string views of TStringGrid.
const char* const kIndexOutOfRange = "Grid index out of range";
const char* const kFixedColTooBig = "Fixed column count must be less than column count";
const char* const kFixedRowTooBig = "Fixed row count must be less than row count";

// Scroll bars carry positions in 16 bits: longer ranges are scaled onto this many steps.
constexpr int kMaxBarRange = 32767;
// The timer that scrolls while the mouse is held beyond an edge.
constexpr uintptr_t kScrollTimerId = 1;
// Milliseconds between ticks of the drag-scroll timer, as SetTimer takes them; each tick scrolls
// one cell in TimedScroll, so a held drag moves about sixteen cells a second.
constexpr UINT kScrollTimerInterval = 60;
// How close to a grid line a press starts sizing.
constexpr int kSizingMargin = 3;
// Width of the line that shows where a moved row or column will drop.
constexpr int kMoveLineWidth = 3;

// Every range check in this file funnels through here; [[noreturn]] lets a caller use it as a
// guard with no return after it.
[[noreturn]] void InvalidOp(const char* message) {
    throw EInvalidGridOperation(message);
}

// Anchor and current cell may lie in any order: current (3,5) and anchor (1,7) give Left 1, Top 5,
// Right 3, Bottom 7, so callers never need to sort the two corners.
TGridRect NormalRect(TGridCoord a, TGridCoord b) {
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}
} // namespace

// ---- TGridAxis -------------------------------------------------------------------------------------------

void TGridAxis::SetCount(int count) {
    // Custom extents at or beyond the new count are dropped (lower_bound finds the first index not
    // below it), so shrinking and growing again brings those indexes back at the default extent.
    FCount = count;
    if (!FCustom.empty()) FCustom.erase(FCustom.lower_bound(count), FCustom.end());
}

// Entries equal to the new default are erased: the map keeps only extents that differ from the
// default, which is what CustomCount reports when DefineProperties decides whether to write the
// width and height lists.
void TGridAxis::SetDefault(int extent) {
    FDefault = extent;
    for (auto it = FCustom.begin(); it != FCustom.end();)
        it = it->second == extent ? FCustom.erase(it) : std::next(it);
}

// The same rule as SetDefault: setting an index to the default removes its entry rather than
// storing a duplicate of the default.
void TGridAxis::SetExtent(int index, int extent) {
    if (extent == FDefault)
        FCustom.erase(index);
    else
        FCustom[index] = extent;
}

// Mirrors moving one row or column: index `from` lands on `to` and every index between shifts one
// step toward `from`; with no custom entries all extents are the default and nothing changes.
void TGridAxis::Move(int from, int to) {
    if (from == to || FCustom.empty()) return;
    // Only the entries between the two indexes shift.
    int lo = std::min(from, to), hi = std::max(from, to);
    std::map<int, int> moved;
    // Read before the loop below erases the entry of `from`.
    int fromExtent = Extent(from);
    for (auto it = FCustom.lower_bound(lo); it != FCustom.end() && it->first <= hi;) {
        // Moving 2 to 5 shifts the entries of 3, 4 and 5 down to 2, 3 and 4; moving 5 to 2 shifts
        // 2, 3 and 4 up to 3, 4 and 5.
        if (it->first != from) moved[from < to ? it->first - 1 : it->first + 1] = it->second;
        it = FCustom.erase(it);
    }
    // A default extent at `from` needs no entry; the slot at `to` stays absent because the loop
    // erased every key in lo..hi.
    if (fromExtent != FDefault) moved[to] = fromExtent;
    // Inserted only after the erase pass so a shifted key can never collide with an entry the loop
    // has not reached yet.
    FCustom.insert(moved.begin(), moved.end());
}

// ---- TInplaceEdit ----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TInplaceEdit)

TInplaceEdit::TInplaceEdit(TComponent* owner) : TCustomMaskEdit(owner) {
    // When the owner is not a grid FGrid stays null and the key handlers fall back to plain
    // mask-edit behaviour; UpdateEdit sets FGrid itself after CreateEditor in any case.
    FGrid = dynamic_cast<TCustomGrid*>(owner);
    FParentCtl3D = false;
    FCtl3D = false;
    FTabStop = false;
    FBorderStyle = bsNone;
    // The editor starts hidden; Move shows it on its first placement and FShown records that, so
    // Hide can return at once when it was never shown.
    FVisible = false;
    // The editor takes the cell's height, not the one its font would choose.
    FAutoSize = false;
    // The text starts where the cell's own text is drawn.
    FLeftMargin = 2;
}

// Borders are stripped so the editor sits flush inside the cell rectangle it is given, leaving the
// grid's own lines visible around it.
void TInplaceEdit::CreateParams(TCreateParams& params) {
    TCustomMaskEdit::CreateParams(params);
    params.Style &= ~static_cast<DWORD>(WS_BORDER);
    params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}

// `rect` is a cell rectangle from CellRect, in the grid's client coordinates, which fits because
// the grid is the editor's parent.
void TInplaceEdit::Move(const TRect& rect) {
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    if (!FShown) {
        FShown = true;
        SetVisible(true);
    }
    Invalidate();
    // The focus passes to the editor only when the grid holds it, so repositioning the editor
    // while the grid is unfocused (after a scroll with goAlwaysShowEditor) does not pull the focus
    // in.
    if (FGrid && FGrid->Focused() && CanFocus()) SetFocus();
}

void TInplaceEdit::Hide() {
    if (!FShown) return;
    // Read before hiding; when the editor held the focus, the grid takes it back so keyboard
    // navigation continues on the grid.
    bool hadFocus = Focused();
    FShown = false;
    SetVisible(false);
    if (hadFocus && FGrid && FGrid->CanFocus()) FGrid->SetFocus();
}

void TInplaceEdit::UpdateContents() {
    if (!FGrid) return;
    // FLoading marks text set by code: Change then forwards nothing to SetEditText and UpdateText
    // returns early, so loading a cell never writes it back. The catch clears it when a handler
    // such as OnGetEditText throws.
    FLoading = true;
    try {
        // The mask is set before the text so the text is laid out under the cell's mask; the
        // length limit comes from GetEditLimit, 0 in the base grid.
        SetEditMask(FGrid->GetEditMask(FGrid->GetCol(), FGrid->GetRow()));
        SetMaxLength(FGrid->GetEditLimit());
        std::string text = FGrid->GetEditText(FGrid->GetCol(), FGrid->GetRow());
        SetEditText(text);
        // The original is kept as the editor formats it, after the mask applied, so Escape in
        // KeyDown restores exactly what the editor showed on opening.
        FGrid->FEditOriginal = GetEditText();
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    // Modified is cleared after loading so UpdateText sends back only what the user changed;
    // SelectAll makes the first typed key replace the whole text.
    SetModified(false);
    SelectAll();
}

// Puts the caret after the last character with nothing selected; FChars holds one entry per
// character of the text.
void TInplaceEdit::Deselect() {
    int n = static_cast<int>(FChars.size());
    SetSelection(n, n);
}

// Each user edit reaches the grid at once; UpdateText only sends the text again when Modified is
// still set afterwards.
void TInplaceEdit::Change() {
    TCustomMaskEdit::Change();
    if (FLoading || !FGrid) return;
    FGrid->SetEditText(FGrid->GetCol(), FGrid->GetRow(), GetEditText());
}

// The key is zeroed after the grid has handled it so the edit's own handling does not act on it a
// second time.
void TInplaceEdit::SendToGrid(uint16_t& key, TShiftState shift) {
    if (FGrid) FGrid->KeyDown(key, shift);
    key = 0;
}

void TInplaceEdit::KeyDown(uint16_t& key, TShiftState shift) {
    if (!FGrid) {
        TCustomMaskEdit::KeyDown(key, shift);
        return;
    }
    // The editor's OnKeyDown runs before any routing; a handler that zeroes the key stops both the
    // grid and the edit from seeing it.
    FOnKeyDown(this, key, shift);
    if (key == 0) return;
    // Vertical movement, paging, Escape and F2 belong to the grid's KeyDown (cell moves,
    // cancelling, toggling the editor); they never move the caret inside the text.
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE:
    case VK_F2: SendToGrid(key, shift); return;
    case VK_TAB:
        // Tab goes to the grid only with goTabs and without Alt; in both cases the edit's own
        // handling is skipped by returning here.
        if (FGrid->GetOptions().Contains(goTabs) && !shift.Contains(ssAlt)) SendToGrid(key, shift);
        return;
    case VK_HOME:
    case VK_END:
        // Ctrl+Home and Ctrl+End jump to the first or last cell of the grid; plain Home and End
        // stay in the edit and move the caret.
        if (shift.Contains(ssCtrl)) {
            SendToGrid(key, shift);
            return;
        }
        break;
    case VK_DELETE:
        // Delete is eaten when the grid refuses changes to the cell; the base grid's CanEditModify
        // always allows them.
        if (!FGrid->CanEditModify()) {
            key = 0;
            return;
        }
        break;
    case VK_INSERT:
        // Shift+Insert pastes, so it is eaten under the same rule as Delete; plain Insert passes
        // through.
        if (shift.Contains(ssShift) && !FGrid->CanEditModify()) {
            key = 0;
            return;
        }
        break;
    default: break;
    }
    // The grid's OnKeyDown ran above; the edit's own handling follows without calling it again.
    TKeyEvent saved = FOnKeyDown;
    // Cleared for the inherited call so the handler that already ran above is not called a second
    // time; restored on both the normal and the exception path.
    FOnKeyDown = {};
    try {
        TCustomMaskEdit::KeyDown(key, shift);
    } catch (...) {
        FOnKeyDown = saved;
        throw;
    }
    FOnKeyDown = saved;
}

void TInplaceEdit::KeyPress(char& key) {
    if (!FGrid) {
        TCustomMaskEdit::KeyPress(key);
        return;
    }
    // Enter goes to the grid's KeyPress, which closes the editor or, with goAlwaysShowEditor,
    // commits the text and reselects it.
    if (key == '\r') {
        FGrid->KeyPress(key);
        key = 0;
        return;
    }
    // Tab and Escape were dealt with in KeyDown; their characters are dropped so they insert
    // nothing into the text.
    if (key == '\t' || key == 27) {
        key = 0;
        return;
    }
    // The cast makes bytes of 128 and above count as printable where char is signed; code 8 is
    // Backspace.
    bool printable = static_cast<unsigned char>(key) >= 32 || key == 8;
    // Backspace skips the CanEditAcceptKey filter, so a filter rejecting characters never blocks
    // deleting; a refused character beeps and is dropped.
    if (printable && key != 8 && !FGrid->CanEditAcceptKey(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    // Any printable character, Backspace included, is dropped when the grid refuses changes to the
    // cell.
    if (printable && !FGrid->CanEditModify()) {
        key = 0;
        return;
    }
    TCustomMaskEdit::KeyPress(key);
}

// Leaving the editor sends any text not yet passed on through UpdateText before the focus moves
// on.
void TInplaceEdit::DoExit() {
    TCustomMaskEdit::DoExit();
    if (FGrid) FGrid->UpdateText();
}

void TInplaceEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE: {
        // Enter toggles the editor and Escape cancels it: the editor wants them, not the form's buttons.
        m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
        // Tab is wanted only with goTabs; otherwise it stays with the form and moves the focus to
        // the next control.
        if (FGrid && FGrid->GetOptions().Contains(goTabs)) m.Result |= DLGC_WANTTAB;
        return;
    }
    case CN_KEYDOWN:
        // Answering 0 keeps Escape away from the form's dialog-key handling, so it reaches KeyDown
        // above and from there the grid, which restores and closes the editor.
        if (m.WParam == VK_ESCAPE) {
            m.Result = 0;
            return;
        }
        TCustomMaskEdit::Dispatch(m);
        return;
    case WM_PASTE:
    case WM_CUT:
        // Cut and paste change the text, so they are ignored when the grid refuses changes to the
        // cell.
        if (FGrid && !FGrid->CanEditModify()) return;
        TCustomMaskEdit::Dispatch(m);
        return;
    default: TCustomMaskEdit::Dispatch(m); return;
    }
}

// ---- TCustomGrid: construction and properties -------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomGrid)

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
    // csOpaque fits Paint, which covers the whole client itself, including the area beyond the
    // last column and row.
    FControlStyle = {csCaptureMouse, csOpaque, csDoubleClicks, csClickEvents};
    // These values match the Default entries in PublishGrid (64, 24, 5 and the option set), so a
    // grid left at them writes none of them to its form file.
    FCols.SetDefault(64);
    FRows.SetDefault(24);
    FCols.SetCount(5);
    FRows.SetCount(5);
    FOptions = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    FColor = clWindow;
    FParentColor = false;
    FTabStop = true;
    // The starting size of 320 by 120 pixels.
    DoSetBounds(0, 0, 320, 120);
}

TCustomGrid::~TCustomGrid() {
    // Kills the drag-scroll timer while the window handle still exists.
    StopTimer();
    // The editor goes first, while the grid it reports to is still whole.
    if (FInplaceEdit) {
        // FGrid is cleared first so that the editor, while it is destroyed, makes no calls back
        // into the grid; its handlers check FGrid.
        FInplaceEdit->FGrid = nullptr;
        delete FInplaceEdit;
        FInplaceEdit = nullptr;
    }
}

// When the editor is destroyed by other code, the grid forgets it and leaves editor mode;
// UpdateEdit creates a new editor on the next need.
void TCustomGrid::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == opRemove && component == FInplaceEdit) {
        FInplaceEdit = nullptr;
        FEditorMode = false;
    }
}

// A single border shows as a sunken client edge with Ctl3D and as a plain line without;
// SetBorderStyle and CM_CTL3DCHANGED recreate the window so the style takes effect.
void TCustomGrid::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
}

void TCustomGrid::CreateWnd() {
    TCustomControl::CreateWnd();
    // The scroll bars belong to the window, so their ranges are computed again once it exists.
    UpdateScrollRange();
}

// UpdateScrollRange returns at once while csLoading is set, so the streamed counts and extents
// reach the scroll bars here, after loading ends.
void TCustomGrid::Loaded() {
    TCustomControl::Loaded();
    UpdateScrollRange();
    Invalidate();
}

void TCustomGrid::Resize() {
    TCustomControl::Resize();
    UpdateScrollRange();
    // A larger client can show rows from before the last page: pull the top left back.
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    // The cell rectangle may have moved or left the view, so the editor is placed again or hidden.
    if (FEditorMode) UpdateEdit();
    Invalidate();
}

void TCustomGrid::SetColCount(int v) {
    if (v == GetColCount()) return;
    // Counts below one become one; an equal count returns at once without any relayout.
    if (v < 1) v = 1;
    // Fixed columns are cut to keep at least one scrolling column: three fixed columns and a new
    // count of 2 leave one fixed column. The field is set directly, so the exception in
    // SetFixedCols is never raised here.
    if (v <= FFixedCols) FFixedCols = v - 1;
    ChangeSize(v, GetRowCount());
}

void TCustomGrid::SetRowCount(int v) {
    if (v == GetRowCount()) return;
    if (v < 1) v = 1;
    if (v <= FFixedRows) FFixedRows = v - 1;
    ChangeSize(GetColCount(), v);
}

void TCustomGrid::SetFixedCols(int v) {
    if (v == FFixedCols) return;
    // Unlike SetColCount, this setter throws for a negative count or one that leaves no scrolling
    // column, instead of clamping.
    if (v < 0) InvalidOp(kIndexOutOfRange);
    if (v >= GetColCount()) InvalidOp(kFixedColTooBig);
    FFixedCols = v;
    // The current cell leaves the fixed area, the selection collapses to it and the view starts at
    // the first scrolling column.
    FCurrent.X = std::max(FCurrent.X, v);
    FAnchor = FCurrent;
    FTopLeft.X = v;
    HideEdit();
    // Called explicitly because MoveTopLeft returns early when the top-left cell does not change,
    // and the fixed area changes the ranges regardless.
    UpdateScrollRange();
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    ClampInView(FCurrent.X, FCurrent.Y);
    Invalidate();
}

void TCustomGrid::SetFixedRows(int v) {
    if (v == FFixedRows) return;
    // The same checks as SetFixedCols, for rows: negative throws, and so does any count not below
    // the row count.
    if (v < 0) InvalidOp(kIndexOutOfRange);
    if (v >= GetRowCount()) InvalidOp(kFixedRowTooBig);
    FFixedRows = v;
    FCurrent.Y = std::max(FCurrent.Y, v);
    FAnchor = FCurrent;
    FTopLeft.Y = v;
    HideEdit();
    UpdateScrollRange();
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    ClampInView(FCurrent.X, FCurrent.Y);
    Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int v) {
    // Negative widths become 0; SetDefault also drops custom widths equal to the new default.
    if (v < 0) v = 0;
    if (v == FCols.Default()) return;
    FCols.SetDefault(v);
    ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int v) {
    if (v < 0) v = 0;
    if (v == FRows.Default()) return;
    FRows.SetDefault(v);
    RowHeightsChanged();
}

int TCustomGrid::GetColWidths(int index) const {
    // Reading an index outside the grid gives the default width, while the setter below throws for
    // such an index.
    if (index < 0 || index >= GetColCount()) return FCols.Default();
    return FCols.Extent(index);
}

void TCustomGrid::SetColWidths(int index, int v) {
    if (index < 0 || index >= GetColCount()) InvalidOp(kIndexOutOfRange);
    if (v < 0) v = 0;
    // An unchanged width returns before the relayout in ColWidthsChanged.
    if (v == FCols.Extent(index)) return;
    FCols.SetExtent(index, v);
    ColWidthsChanged();
}

int TCustomGrid::GetRowHeights(int index) const {
    // As for columns: reading outside the grid gives the default height.
    if (index < 0 || index >= GetRowCount()) return FRows.Default();
    return FRows.Extent(index);
}

void TCustomGrid::SetRowHeights(int index, int v) {
    if (index < 0 || index >= GetRowCount()) InvalidOp(kIndexOutOfRange);
    if (v < 0) v = 0;
    if (v == FRows.Extent(index)) return;
    FRows.SetExtent(index, v);
    RowHeightsChanged();
}

void TCustomGrid::SetGridLineWidth(int v) {
    v = std::max(v, 0);
    if (v == FGridLineWidth) return;
    // The line width enters every column and row pitch; ColWidthsChanged recomputes both scroll
    // bars and repaints the whole grid.
    FGridLineWidth = v;
    ColWidthsChanged();
}

void TCustomGrid::SetOptions(TGridOptions v) {
    if (v == FOptions) return;
    // Row selection has no single cell to edit (CanEditShow refuses it too), so it removes
    // goAlwaysShowEditor.
    if (v.Contains(goRowSelect)) v.Exclude(goAlwaysShowEditor);
    FOptions = v;
    // Outside editor mode, a newly wanted permanent editor opens now; in editor mode, losing
    // goEditing or gaining goRowSelect closes it.
    if (!FEditorMode) {
        if (v.Contains(goAlwaysShowEditor)) ShowEditor();
    } else if (!v.Contains(goEditing) || v.Contains(goRowSelect))
        HideEditor();
    // Row selection keeps the anchor in the current column so the rectangle spans one column
    // before GetSelection widens it to the row.
    if (v.Contains(goRowSelect)) FAnchor.X = FCurrent.X;
    UpdateScrollRange();
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    Invalidate();
}

void TCustomGrid::SetFixedColor(TColor v) {
    if (v == FFixedColor) return;
    FFixedColor = v;
    Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle v) {
    if (v == FScrollBars) return;
    FScrollBars = v;
    UpdateScrollRange();
    Invalidate();
}

void TCustomGrid::SetBorderStyle(TBorderStyle v) {
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    // The border is part of the window style set in CreateParams, so a live window has to be
    // recreated.
    if (HandleAllocated()) RecreateWnd();
}

void TCustomGrid::SetDefaultDrawing(bool v) {
    if (v == FDefaultDrawing) return;
    FDefaultDrawing = v;
    Invalidate();
}

void TCustomGrid::SetCol(int v) {
    if (v == FCurrent.X) return;
    // Goes through FocusCell, which checks the index and moves the anchor with the cell.
    FocusCell(v, FCurrent.Y, true);
}

void TCustomGrid::SetRow(int v) {
    if (v == FCurrent.Y) return;
    FocusCell(FCurrent.X, v, true);
}

void TCustomGrid::FocusCell(int col, int row, bool moveAnchor) {
    // Only the grid bounds are checked here; a fixed index passes and MoveCurrent clamps it, so
    // setting Col to 0 with one fixed column selects column 1.
    if (col < 0 || col >= GetColCount() || row < 0 || row >= GetRowCount()) InvalidOp(kIndexOutOfRange);
    MoveCurrent(col, row, moveAnchor, true);
}

TGridRect TCustomGrid::GetSelection() const {
    // With goRowSelect and 5 columns, 1 fixed, current (2,4) and anchor (5,1) give Left 1, Top 1,
    // Right 4, Bottom 4: the rows span anchor to current, the columns the whole scrolling width.
    TGridRect r = NormalRect(FCurrent, FAnchor);
    if (FOptions.Contains(goRowSelect)) {
        r.Left = FFixedCols;
        r.Right = GetColCount() - 1;
    }
    return r;
}

void TCustomGrid::SetSelection(const TGridRect& v) {
    TGridRect r = v;
    // Each edge is clamped into the scrolling area; Left 0 with one fixed column becomes 1.
    auto clampCol = [&](int c) { return std::clamp(c, FFixedCols, GetColCount() - 1); };
    auto clampRow = [&](int x) { return std::clamp(x, FFixedRows, GetRowCount() - 1); };
    r.Left = clampCol(r.Left);
    r.Right = clampCol(r.Right);
    r.Top = clampRow(r.Top);
    r.Bottom = clampRow(r.Bottom);
    TGridRect old = GetSelection();
    // The anchor takes the top-left corner and the current cell the bottom-right; unlike
    // MoveCurrent this calls no SelectCell and leaves the editor as it is.
    FAnchor = {r.Left, r.Top};
    FCurrent = {r.Right, r.Bottom};
    // Only a changed selection repaints; the current cell is then scrolled into view.
    if (!(old == GetSelection())) Invalidate();
    ClampInView(FCurrent.X, FCurrent.Y);
}

void TCustomGrid::SetTopRow(int v) {
    // MoveTopLeft clamps the value, so any row may be passed.
    MoveTopLeft(FTopLeft.X, v);
}

void TCustomGrid::SetLeftCol(int v) {
    MoveTopLeft(v, FTopLeft.Y);
}

// ---- geometry ------------------------------------------------------------------------------------------

int TCustomGrid::ColPitch(int col) const {
    // Pitch is extent plus the line after it, when its region's line option is set: width 64, line
    // width 1 and goVertLine give 65; fixed columns use goFixedVertLine instead.
    bool line = col < FFixedCols ? FOptions.Contains(goFixedVertLine) : FOptions.Contains(goVertLine);
    return FCols.Extent(col) + (line ? FGridLineWidth : 0);
}

int TCustomGrid::RowPitch(int row) const {
    bool line = row < FFixedRows ? FOptions.Contains(goFixedHorzLine) : FOptions.Contains(goHorzLine);
    return FRows.Extent(row) + (line ? FGridLineWidth : 0);
}

int TCustomGrid::FixedWidth() const {
    int w = 0;
    // The fixed columns always start at x 0, so their pitches summed give where the scrolling area
    // begins.
    for (int c = 0; c < FFixedCols; ++c) w += ColPitch(c);
    return w;
}

int TCustomGrid::FixedHeight() const {
    int h = 0;
    for (int r = 0; r < FFixedRows; ++r) h += RowPitch(r);
    return h;
}

// The largest left column for which the last column still fits: client 300, fixed width 65 (room
// 235), pitch 65 each, 10 columns: walking back from column 9 sums 65, 130, 195, then 260 exceeds
// 235, so 7.
int TCustomGrid::MaxLeftCol() const {
    int n = GetColCount();
    if (n <= FFixedCols) return FFixedCols;
    int room = GetClientWidth() - FixedWidth();
    // The walk starts with the last column alone, so the result is the last column even when that
    // column is wider than the client.
    int left = n - 1, used = ColPitch(left);
    while (left - 1 >= FFixedCols && used + ColPitch(left - 1) <= room) used += ColPitch(--left);
    return left;
}

int TCustomGrid::MaxTopRow() const {
    int n = GetRowCount();
    if (n <= FFixedRows) return FFixedRows;
    // Room left for scrolling rows below the fixed ones; negative when the fixed rows fill the
    // client, in which case the walk stops at once.
    int room = GetClientHeight() - FixedHeight();
    // Walks back one page from the last row: the cost is the rows of a page, not the row count.
    int top = n - 1, used = RowPitch(top);
    while (top - 1 >= FFixedRows && used + RowPitch(top - 1) <= room) used += RowPitch(--top);
    return top;
}

// Counts the columns from the left column that fit fully; the line after a column is added only
// once it counts. Room 235, extent 64, pitch 65: ends at 64, 129 and 194 fit, 259 does not, giving
// 3.
int TCustomGrid::GetVisibleColCount() const {
    int n = GetColCount();
    // No scrolling columns gives 0; otherwise at least 1 is returned, even when the first column
    // is cut off.
    if (n <= FFixedCols) return 0;
    int room = GetClientWidth() - FixedWidth(), used = 0, count = 0;
    for (int c = FTopLeft.X; c < n; ++c) {
        used += FCols.Extent(c);
        if (used > room) break;
        ++count;
        used += ColPitch(c) - FCols.Extent(c);
    }
    return std::max(count, 1);
}

int TCustomGrid::GetVisibleRowCount() const {
    int n = GetRowCount();
    if (n <= FFixedRows) return 0;
    // The same measure as for columns: a row counts when its extent fits, its line being added
    // after it is counted.
    int room = GetClientHeight() - FixedHeight(), used = 0, count = 0;
    for (int r = FTopLeft.Y; r < n; ++r) {
        used += FRows.Extent(r);
        if (used > room) break;
        ++count;
        used += RowPitch(r) - FRows.Extent(r);
    }
    return std::max(count, 1);
}

TRect TCustomGrid::CellRect(int col, int row) const {
    // An empty rectangle means not in view: outside the grid, left of or above the top-left cell,
    // or starting at or past the client edge.
    if (col < 0 || row < 0 || col >= GetColCount() || row >= GetRowCount()) return {};
    int cw = GetClientWidth(), ch = GetClientHeight();
    auto start = [](int index, int fixed, int first, int limit, int fixedExtent, auto pitch) -> int {
        // Fixed cells are placed from 0 with no limit check, so they always get a rectangle.
        if (index < fixed) {
            int p = 0;
            for (int i = 0; i < index; ++i) p += pitch(i);
            return p;
        }
        if (index < first) return -1;
        int p = fixedExtent;
        for (int i = first; i < index; ++i) {
            p += pitch(i);
            // Stopping at the client edge bounds the work by the cells in view, even for an index
            // far beyond them.
            if (p >= limit) return -1;
        }
        return p < limit ? p : -1;
    };
    // With one fixed column of pitch 65, left column 3 and pitches of 65, column 5 starts at x 65
    // + 65 + 65 = 195.
    int x = start(col, FFixedCols, FTopLeft.X, cw, FixedWidth(), [this](int i) { return ColPitch(i); });
    if (x < 0) return {};
    int y = start(row, FFixedRows, FTopLeft.Y, ch, FixedHeight(), [this](int i) { return RowPitch(i); });
    if (y < 0) return {};
    // The rectangle covers the extent only; the grid line after the cell lies outside it.
    return {x, y, x + FCols.Extent(col), y + FRows.Extent(row)};
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
    auto find = [](int p, int fixed, int first, int count, int limit, auto pitch) -> int {
        // A point on a cell's trailing grid line belongs to that cell, since `at` has already
        // passed the line; -1 means outside the client or past the last cell in view.
        if (p < 0 || p >= limit) return -1;
        int at = 0;
        for (int i = 0; i < fixed; ++i) {
            at += pitch(i);
            if (p < at) return i;
        }
        // The scan stops at the client edge, so a point never maps to a column beyond the view.
        for (int i = first; i < count && at < limit; ++i) {
            at += pitch(i);
            if (p < at) return i;
        }
        return -1;
    };
    TGridCoord c;
    c.X = find(x, FFixedCols, FTopLeft.X, GetColCount(), GetClientWidth(),
               [this](int i) { return ColPitch(i); });
    c.Y = find(y, FFixedRows, FTopLeft.Y, GetRowCount(), GetClientHeight(),
               [this](int i) { return RowPitch(i); });
    // Each axis is found separately: a point may have a valid column and row -1.
    return c;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
    TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

// ---- virtual operations: defaults ----------------------------------------------------------------------

void TCustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos,
                                  int& sizingOfs) {
    // Column edges can be grabbed only inside the fixed rows and row edges only inside the fixed
    // columns, so a grid without fixed rows offers no column sizing.
    state = gsNormal;
    index = -1;
    if (FOptions.Contains(goColSizing) && FFixedRows > 0 && y >= 0 && y < FixedHeight()) {
        int cw = GetClientWidth(), at = 0;
        auto test = [&](int c) {
            // The edge is the end of the extent, before the grid line; the test does not stop at a
            // match, so of two edges within the margin the later one wins.
            int edge = at + FCols.Extent(c);
            at += ColPitch(c);
            if (std::abs(x - edge) <= kSizingMargin) {
                state = gsColSizing;
                index = c;
                sizingPos = edge;
                // Clicking at x 130 over two columns of extent 64 and pitch 65 finds edges 64 and
                // 129; column 1 matches with offset 1, which MouseMove subtracts so the line does
                // not jump when the drag starts.
                sizingOfs = x - edge;
            }
        };
        for (int c = 0; c < FFixedCols && at < cw; ++c) test(c);
        // The extra margin lets an edge lying just past the client's right side still be grabbed.
        for (int c = FTopLeft.X; c < GetColCount() && at < cw + kSizingMargin; ++c) test(c);
        if (state != gsNormal) return;
    }
    if (FOptions.Contains(goRowSizing) && FFixedCols > 0 && x >= 0 && x < FixedWidth()) {
        int ch = GetClientHeight(), at = 0;
        auto test = [&](int r) {
            int edge = at + FRows.Extent(r);
            at += RowPitch(r);
            if (std::abs(y - edge) <= kSizingMargin) {
                state = gsRowSizing;
                index = r;
                sizingPos = edge;
                sizingOfs = y - edge;
            }
        };
        for (int r = 0; r < FFixedRows && at < ch; ++r) test(r);
        // Row edges are found by the same rules, tested only when no column edge was found above.
        for (int r = FTopLeft.Y; r < GetRowCount() && at < ch + kSizingMargin; ++r) test(r);
    }
}

void TCustomGrid::ChangeSize(int newColCount, int newRowCount) {
    int oldCols = GetColCount(), oldRows = GetRowCount();
    // The editor's text is committed before the counts change, since the cell it belongs to may be
    // about to disappear.
    HideEdit();
    FCols.SetCount(newColCount);
    FRows.SetCount(newRowCount);
    auto clampCoord = [&](TGridCoord& p) {
        // The lower bound is capped at the last index so the clamp stays valid even without
        // scrolling columns: one fixed column and a new count of 3 clamp to 1..2.
        p.X = std::clamp(p.X, std::min(FFixedCols, newColCount - 1), newColCount - 1);
        p.Y = std::clamp(p.Y, std::min(FFixedRows, newRowCount - 1), newRowCount - 1);
    };
    clampCoord(FCurrent);
    clampCoord(FAnchor);
    clampCoord(FTopLeft);
    // Runs after the counts change and before scrolling, so TStringGrid drops its cells outside
    // the new size while the grid is still unsettled.
    SizeChanged(oldCols, oldRows);
    UpdateScrollRange();
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    Invalidate();
    // HideEdit leaves FEditorMode set, so an editor that was open reopens on the clamped current
    // cell.
    if (FEditorMode) UpdateEdit();
}

// The base grid accepts every key and change and supplies empty text; descendants override these
// hooks to filter keys, refuse edits or provide cell contents.
bool TCustomGrid::CanEditAcceptKey(char) {
    return true;
}

bool TCustomGrid::CanGridAcceptKey(uint16_t, TShiftState) {
    return true;
}

bool TCustomGrid::CanEditModify() {
    // Records the answer in FCanEditModify and allows the change.
    return FCanEditModify = true;
}

bool TCustomGrid::CanEditShow() {
    // FEditorMode is required, which is why ShowEditor sets it before calling UpdateEdit; fixed
    // cells are never edited.
    if (!FOptions.Contains(goEditing) || FOptions.Contains(goRowSelect) || !FEditorMode) return false;
    if (ComponentState().Contains(csDesigning) || !HandleAllocated()) return false;
    if (FCurrent.X < FFixedCols || FCurrent.Y < FFixedRows) return false;
    // Without goAlwaysShowEditor the editor shows only while the grid or the editor itself holds
    // the focus.
    return FOptions.Contains(goAlwaysShowEditor) || Focused() || (FInplaceEdit && FInplaceEdit->Focused());
}

TInplaceEdit* TCustomGrid::CreateEditor() {
    // Descendants override this to use another editor class; UpdateEdit sets its parent and FGrid
    // afterwards.
    return new TInplaceEdit(this);
}

// The base grid draws nothing beyond the background DrawOneCell fills.
void TCustomGrid::DrawCell(int, int, TRect, TGridDrawState) {}

int TCustomGrid::GetEditLimit() {
    return 0;
}

std::string TCustomGrid::GetEditMask(int, int) {
    return {};
}

std::string TCustomGrid::GetEditText(int, int) {
    return {};
}

void TCustomGrid::SetEditText(int, int, const std::string&) {}

void TCustomGrid::ColumnMoved(int, int) {}

void TCustomGrid::RowMoved(int, int) {}

void TCustomGrid::ColWidthsChanged() {
    // Widths change how many columns fit, so the ranges are recomputed and the left column pulled
    // back if it now lies past MaxLeftCol.
    UpdateScrollRange();
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    if (FEditorMode) UpdateEdit();
    Invalidate();
}

void TCustomGrid::RowHeightsChanged() {
    // The same steps as ColWidthsChanged, for row heights.
    UpdateScrollRange();
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    if (FEditorMode) UpdateEdit();
    Invalidate();
}

bool TCustomGrid::SelectCell(int, int) {
    // Allows every move; TDrawGrid asks OnSelectCell here.
    return true;
}

void TCustomGrid::SizeChanged(int, int) {}

void TCustomGrid::TopLeftChanged() {
    // UpdateEdit moves the editor with its cell, or hides it when the cell scrolled out of view.
    if (FEditorMode) UpdateEdit();
}

// Direction bits come from MouseMove: 1 left, 2 right, 4 up, 8 down, and several may be set at
// once.
void TCustomGrid::TimedScroll(unsigned direction) {
    int col = FCurrent.X, row = FCurrent.Y;
    int left = FTopLeft.X, top = FTopLeft.Y;
    // Scrolling left or up makes the newly shown first column or row the current one.
    if (direction & 1) col = left = std::max(left - 1, FFixedCols);
    if (direction & 2) {
        left = std::min(left + 1, MaxLeftCol());
        // Scrolling right makes the last column in view current: left 3, MaxLeftCol 7 and 4
        // visible columns give left 4 and column 7.
        col = std::min(left + GetVisibleColCount() - 1, GetColCount() - 1);
    }
    if (direction & 4) row = top = std::max(top - 1, FFixedRows);
    if (direction & 8) {
        top = std::min(top + 1, MaxTopRow());
        row = std::min(top + GetVisibleRowCount() - 1, GetRowCount() - 1);
    }
    MoveTopLeft(left, top);
    // Only a selection drag moves the current cell; a column or row move scrolls the view alone.
    // The anchor follows the cell unless range selection is on.
    if (FGridState == gsSelecting) MoveCurrent(col, row, !FOptions.Contains(goRangeSelect), false);
}

bool TCustomGrid::BeginColumnDrag(int&, int&, TPoint) {
    return true;
}

bool TCustomGrid::BeginRowDrag(int&, int&, TPoint) {
    return true;
}

bool TCustomGrid::CheckColumnDrag(int&, int&, TPoint) {
    return true;
}

bool TCustomGrid::CheckRowDrag(int&, int&, TPoint) {
    return true;
}

bool TCustomGrid::EndColumnDrag(int&, int&, TPoint) {
    return true;
}

bool TCustomGrid::EndRowDrag(int&, int&, TPoint) {
    return true;
}

// ---- current cell and scrolling ------------------------------------------------------------------------

void TCustomGrid::MoveCurrent(int col, int row, bool moveAnchor, bool show) {
    // A grid without scrolling cells has no current cell to move.
    if (GetColCount() <= FFixedCols || GetRowCount() <= FFixedRows) return;
    col = std::clamp(col, FFixedCols, GetColCount() - 1);
    row = std::clamp(row, FFixedRows, GetRowCount() - 1);
    // Without goRangeSelect the anchor always follows, so the selection stays a single cell.
    if (!FOptions.Contains(goRangeSelect)) moveAnchor = true;
    TGridCoord target{col, row};
    // The same cell with no range to collapse changes nothing, so SelectCell is not asked; the
    // cell is only scrolled into view on request.
    if (target == FCurrent && (!moveAnchor || FAnchor == FCurrent)) {
        if (show) ClampInView(col, row);
        return;
    }
    // A veto from SelectCell (OnSelectCell in TDrawGrid) stops the whole move, the anchor
    // included.
    if (!(target == FCurrent) && !SelectCell(col, row)) return;
    bool cellChanges = !(target == FCurrent);
    // With the editor always shown it moves along with the cell (reloaded there) instead of closing.
    bool reopen = FEditorMode && FOptions.Contains(goAlwaysShowEditor);
    if (cellChanges) {
        // The text is committed while FCurrent still names the cell the editor belongs to, since
        // UpdateText writes to FCurrent.
        UpdateText();
        if (!reopen) {
            // HideEditor also leaves editor mode; HideEdit only hides an editor shown outside it.
            if (FEditorMode)
                HideEditor();
            else
                HideEdit();
        }
    }
    TGridRect oldSel = GetSelection();
    TGridCoord oldCur = FCurrent;
    FCurrent = target;
    if (moveAnchor) FAnchor = FCurrent;
    if (FOptions.Contains(goRowSelect)) FAnchor.X = FCurrent.X;
    TGridRect newSel = GetSelection();
    // Repaint the cells whose look changed: the old and new selection and the two current cells.
    if (HandleAllocated()) {
        auto invalidateRange = [this](const TGridRect& r) {
            // A one-cell selection is that cell alone, not everything right of and below it.
            if (r.Left == r.Right && r.Top == r.Bottom) {
                InvalidateCell(r.Left, r.Top);
                return;
            }
            // A range is repainted from its first cell in view to the client's bottom-right
            // corner, which is cheaper than the exact area; if that cell is not in view, the whole
            // client is repainted.
            TRect a = CellRect(std::max(r.Left, FTopLeft.X), std::max(r.Top, FTopLeft.Y));
            if (a.IsEmpty()) {
                Invalidate();
                return;
            }
            TRect clientR = GetClientRect();
            TRect u{a.Left, a.Top, clientR.Right, clientR.Bottom};
            InvalidateRect(FHandle, &u, false);
        };
        // An unchanged one-cell selection means only the old and the new current cell look
        // different.
        if (oldSel == newSel && !(oldSel.Left != oldSel.Right || oldSel.Top != oldSel.Bottom)) {
            InvalidateCell(oldCur.X, oldCur.Y);
            InvalidateCell(FCurrent.X, FCurrent.Y);
        } else {
            invalidateRange(oldSel);
            invalidateRange(newSel);
            // The old current cell is added because a focus rectangle may have been drawn there.
            InvalidateCell(oldCur.X, oldCur.Y);
        }
        // Row selection draws its focus rectangle across the row, so both whole rows are
        // repainted.
        if (FOptions.Contains(goRowSelect)) {
            InvalidateRow(oldCur.Y);
            InvalidateRow(FCurrent.Y);
        }
    }
    if (show) ClampInView(col, row);
    // The editor follows the cell when it was open with goAlwaysShowEditor, and also whenever
    // goAlwaysShowEditor and goEditing are both set; ShowEditor still leaves editor mode when
    // CanEditShow refuses.
    if (reopen || (FOptions.Contains(goAlwaysShowEditor) && FOptions.Contains(goEditing))) ShowEditor();
}

void TCustomGrid::MoveAnchor(int col, int row) {
    // Without range selection an anchor move is a cell move.
    if (!FOptions.Contains(goRangeSelect)) {
        MoveCurrent(col, row, true, true);
        return;
    }
    // Only the anchor moves here, clamped into the scrolling cells; the whole grid repaints
    // because the selection area changed.
    FAnchor = {std::clamp(col, FFixedCols, GetColCount() - 1),
               std::clamp(row, FFixedRows, GetRowCount() - 1)};
    Invalidate();
}

void TCustomGrid::ClampInView(int col, int row) {
    // Without a handle the view is still adjusted once the control has a width; before that there
    // is no client to measure.
    if (!HandleAllocated() && GetClientWidth() <= 0) return;
    int left = FTopLeft.X, top = FTopLeft.Y;
    if (col >= FFixedCols) {
        // A column left of the view becomes the left column; a column to the right gets the
        // smallest left column at which it ends inside the client.
        if (col < left)
            left = col;
        else {
            int room = GetClientWidth() - FixedWidth();
            // The column must end inside the client: walk back from it one page.
            int l = col, used = FCols.Extent(col);
            while (l - 1 >= FFixedCols && used + ColPitch(l - 1) <= room) used += ColPitch(--l);
            if (left < l) left = l;
        }
    }
    // Fixed columns and rows leave their axis unchanged, since they are always in view.
    if (row >= FFixedRows) {
        if (row < top)
            top = row;
        else {
            int room = GetClientHeight() - FixedHeight();
            int t = row, used = FRows.Extent(row);
            while (t - 1 >= FFixedRows && used + RowPitch(t - 1) <= room) used += RowPitch(--t);
            if (top < t) top = t;
        }
    }
    MoveTopLeft(left, top);
}

void TCustomGrid::MoveTopLeft(int left, int top) {
    // The max keeps the clamp's upper bound at or above its lower bound, which std::clamp
    // requires.
    left = std::clamp(left, FFixedCols, std::max(MaxLeftCol(), FFixedCols));
    top = std::clamp(top, FFixedRows, std::max(MaxTopRow(), FFixedRows));
    if (GetColCount() <= FFixedCols) left = FFixedCols;
    if (GetRowCount() <= FFixedRows) top = FFixedRows;
    // An unchanged top-left cell returns here without updating the scroll bars, so callers that
    // change ranges call UpdateScrollRange themselves.
    if (left == FTopLeft.X && top == FTopLeft.Y) return;
    FTopLeft = {left, top};
    UpdateScrollRange();
    Invalidate();
    // Runs after the state changed and the repaint was requested; TDrawGrid fires OnTopLeftChanged
    // from it.
    TopLeftChanged();
}

// The scroll bars show the position of the top-left scrolling cell among the positions it can take.
// Ranges longer than a bar can hold (a million rows) are scaled onto kMaxBarRange steps.
int TCustomGrid::ScrollBarMax(int bar) const {
    // The number of steps the top-left cell can take: MaxTopRow 90 with one fixed row gives
    // positions 0 to 89.
    return bar == SB_VERT ? MaxTopRow() - FFixedRows : MaxLeftCol() - FFixedCols;
}

int TCustomGrid::ScrollBarPos(int bar) const {
    // The step the top-left cell is at now, counted from the first scrolling cell.
    return bar == SB_VERT ? FTopLeft.Y - FFixedRows : FTopLeft.X - FFixedCols;
}

void TCustomGrid::UpdateScrollRange() {
    // A call made while one is running returns at once, and so do calls during loading; Loaded
    // catches up afterwards.
    if (FUpdatingScroll || ComponentState().Contains(csLoading)) return;
    ++FUpdatingScroll;
    // Showing one bar narrows the client, which can call for the other: settle in two rounds.
    for (int round = 0; round < 2; ++round) {
        for (int bar : {SB_VERT, SB_HORZ}) {
            // With FOwnHorzScrollBar set, the horizontal bar is left alone here.
            if (bar == SB_HORZ && FOwnHorzScrollBar) continue;
            TScrollBarInfo info = GetScrollBarInfo(bar);
            bool wanted = bar == SB_VERT ? (FScrollBars == ssVertical || FScrollBars == ssBoth)
                                         : (FScrollBars == ssHorizontal || FScrollBars == ssBoth);
            int positions = ScrollBarMax(bar); // 0..positions
            int total = bar == SB_VERT ? GetRowCount() - FFixedRows : GetColCount() - FFixedCols;
            info.Visible = wanted && positions > 0;
            if (total <= kMaxBarRange) {
                // Unscaled, the thumb range equals the positions: 100 scrolling rows with 90
                // positions give Max 99, Page 10, so Max + 1 - Page is 90.
                info.Max = std::max(total - 1, 0);
                info.Page = std::max(info.Max + 1 - positions, 1);
                info.Pos = ScrollBarPos(bar);
            } else {
                info.Max = kMaxBarRange;
                int visible = bar == SB_VERT ? GetVisibleRowCount() : GetVisibleColCount();
                // Scaled: with 1,000,000 rows and 20 visible, Page is 20 × 32768 / 1,000,000 = 0,
                // raised to 1; the 64-bit product keeps pos × range, about 1.6e10 halfway down,
                // from overflowing int.
                info.Page = std::max(static_cast<int>(int64_t{visible} * (kMaxBarRange + 1) / total), 1);
                int range = info.Max + 1 - info.Page;
                info.Pos =
                    positions > 0 ? static_cast<int>(int64_t{ScrollBarPos(bar)} * range / positions) : 0;
            }
            // While the thumb is dragged the bar keeps its own position, so the recomputed
            // rounding does not snap the thumb back under the mouse.
            if (FThumbBar == bar) info.Pos = GetScrollBarInfo(bar).Pos; // the thumb follows the mouse
            SetScrollBarInfo(bar, info);
        }
    }
    --FUpdatingScroll;
}

void TCustomGrid::ScrollFromBar(int bar, int code, int pos) {
    bool vertical = bar == SB_VERT;
    int first = vertical ? FTopLeft.Y : FTopLeft.X;
    int fixed = vertical ? FFixedRows : FFixedCols;
    // A page is the number of fully visible rows or columns, at least 1.
    int page = std::max(vertical ? GetVisibleRowCount() : GetVisibleColCount(), 1);
    int target = first;
    switch (code) {
    case SB_LINEUP: target = first - 1; break;
    case SB_LINEDOWN: target = first + 1; break;
    case SB_PAGEUP: target = first - page; break;
    case SB_PAGEDOWN: target = first + page; break;
    case SB_TOP: target = fixed; break;
    // Targets are not clamped here; MoveTopLeft clamps them, so the row count here lands on
    // MaxTopRow.
    case SB_BOTTOM: target = vertical ? GetRowCount() : GetColCount(); break;
    case SB_THUMBTRACK:
        // Without goThumbTracking a dragged thumb moves only the bar; the view follows on
        // SB_THUMBPOSITION when the thumb is released.
        if (!FOptions.Contains(goThumbTracking)) return;
        [[fallthrough]];
    case SB_THUMBPOSITION: {
        const TScrollBarInfo& info = GetScrollBarInfo(bar);
        int positions = ScrollBarMax(bar);
        int range = std::max(info.Max + 1 - info.Page, 1);
        int total = vertical ? GetRowCount() - FFixedRows : GetColCount() - FFixedCols;
        target = total <= kMaxBarRange
                     ? fixed + pos
                     : fixed + static_cast<int>((int64_t{pos} * positions + range / 2) / range);
        break;
    }
    default: return;
    }
    if (vertical)
        MoveTopLeft(FTopLeft.X, target);
    else
        MoveTopLeft(target, FTopLeft.Y);
}

void TCustomGrid::ThumbTrack(int bar, TPoint screenPt) {
    TRect track, thumb;
    // Nothing happens when the bar has no thumb to measure.
    if (!ScrollBarThumb(bar, track, thumb)) return;
    TRect wr;
    ::qel::GetWindowRect(FHandle, &wr);
    bool vertical = bar == SB_VERT;
    int p = vertical ? screenPt.Y - wr.Top : screenPt.X - wr.Left;
    int trackStart = vertical ? track.Top : track.Left;
    int trackLen = vertical ? track.Height() : track.Width();
    int thumbLen = vertical ? thumb.Height() : thumb.Width();
    int free = std::max(trackLen - thumbLen, 1);
    // The grab offset keeps the thumb under the point where it was taken; the result is clamped to
    // the free travel.
    int at = std::clamp(p - trackStart - FThumbGrab, 0, free);
    TScrollBarInfo info = GetScrollBarInfo(bar);
    int room = std::max(info.Max + 1 - info.Page, 1);
    // Free travel maps onto the bar's positions: a 200-pixel track with a 20-pixel thumb leaves
    // 180; at 90 with room 90, position 45.
    int pos = static_cast<int>(int64_t{at} * room / free);
    if (pos != info.Pos) {
        info.Pos = pos;
        SetScrollBarInfo(bar, info);
        // Sent with LParam 0 so Dispatch treats it as the grid's own bar; goThumbTracking then
        // decides whether the view follows.
        Perform(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
    }
}

// ---- editor ----------------------------------------------------------------------------------------------

void TCustomGrid::SetEditorMode(bool v) {
    if (v)
        ShowEditor();
    else
        HideEditor();
}

void TCustomGrid::ShowEditor() {
    // Set before UpdateEdit because CanEditShow requires it, and cleared again when no visible
    // editor came of it.
    FEditorMode = true;
    UpdateEdit();
    if (!FInplaceEdit || !FInplaceEdit->Visible()) FEditorMode = false;
}

void TCustomGrid::HideEditor() {
    // Leaving editor mode first makes any following UpdateEdit keep the editor hidden.
    FEditorMode = false;
    HideEdit();
}

void TCustomGrid::InvalidateEditor() {
    // Reloads the editor from its cell; TStringGrid calls this when code changes the text of the
    // cell being edited.
    if (FInplaceEdit && FInplaceEdit->Visible()) {
        FInplaceEdit->UpdateContents();
        FInplaceEdit->Invalidate();
    }
}

void TCustomGrid::UpdateEdit() {
    // The editor is hidden when editing is not possible now or when its cell is scrolled out of
    // view.
    if (!CanEditShow()) {
        HideEdit();
        return;
    }
    TRect r = CellRect(FCurrent.X, FCurrent.Y);
    if (r.IsEmpty()) {
        HideEdit();
        return;
    }
    bool fresh = false;
    // The editor is created on first need; its owner is the grid, as CreateEditor passes it.
    if (!FInplaceEdit) {
        FInplaceEdit = CreateEditor();
        FInplaceEdit->FGrid = this;
        FInplaceEdit->SetParent(this);
        fresh = true;
    }
    // Contents are reloaded only for a new or hidden editor or another cell, so moving it after a
    // scroll or resize keeps what the user typed.
    if (fresh || !FInplaceEdit->Visible() || !(FEditCell == FCurrent)) {
        FEditCell = FCurrent;
        FInplaceEdit->UpdateContents();
    }
    // Font and colour follow the grid each time the editor is placed.
    FInplaceEdit->GetFont()->Assign(GetFont());
    FInplaceEdit->SetColor(FColor);
    FInplaceEdit->Move(r);
}

void TCustomGrid::HideEdit() {
    // Hiding commits the text first; FEditorMode is left as it is.
    if (!FInplaceEdit || !FInplaceEdit->Visible()) return;
    UpdateText();
    FInplaceEdit->Hide();
    // The cell is repainted because the grid's own drawing now shows where the editor was.
    InvalidateCell(FCurrent.X, FCurrent.Y);
}

void TCustomGrid::UpdateText() {
    // Typing already reached SetEditText through the editor's change notification; a masked editor can
    // change its text without one (blanking by mask), so the final text is passed once more when it differs.
    if (!FInplaceEdit || !FInplaceEdit->Visible() || FInplaceEdit->FLoading) return;
    // Modified is cleared after each load and commit, so unchanged text is not sent again.
    if (!FInplaceEdit->GetModified()) return;
    SetEditText(FCurrent.X, FCurrent.Y, FInplaceEdit->GetEditText());
    FInplaceEdit->SetModified(false);
}

// ---- invalidation ----------------------------------------------------------------------------------------

void TCustomGrid::InvalidateCell(int col, int row) {
    // The rectangle is widened by the line width so the grid line after the cell is repainted too;
    // cells out of view are skipped.
    if (!HandleAllocated()) return;
    TRect r = CellRect(col, row);
    if (r.IsEmpty()) return;
    r.Right += FGridLineWidth;
    r.Bottom += FGridLineWidth;
    InvalidateRect(FHandle, &r, false);
}

void TCustomGrid::InvalidateCol(int col) {
    if (!HandleAllocated()) return;
    TRect r = CellRect(col, FTopLeft.Y);
    // Row 0 is the fallback for when the top row gives no rectangle; the strip then spans the full
    // client height.
    if (r.IsEmpty()) r = CellRect(col, 0);
    if (r.IsEmpty()) return;
    TRect u{r.Left, 0, r.Right + FGridLineWidth, GetClientHeight()};
    InvalidateRect(FHandle, &u, false);
}

void TCustomGrid::InvalidateRow(int row) {
    if (!HandleAllocated()) return;
    TRect r = CellRect(FTopLeft.X, row);
    // As for columns: column 0 is the fallback when the left column gives no rectangle, and the
    // strip spans the client width.
    if (r.IsEmpty()) r = CellRect(0, row);
    if (r.IsEmpty()) return;
    TRect u{0, r.Top, GetClientWidth(), r.Bottom + FGridLineWidth};
    InvalidateRect(FHandle, &u, false);
}

// ---- moving and deleting ---------------------------------------------------------------------------------

void TCustomGrid::MoveColumn(int fromIndex, int toIndex) {
    int n = GetColCount();
    // Both indexes must lie inside the grid; fixed columns may be moved by code.
    if (fromIndex < 0 || fromIndex >= n || toIndex < 0 || toIndex >= n) InvalidOp(kIndexOutOfRange);
    if (fromIndex == toIndex) return;
    HideEdit();
    // Extents move first, then the current cell and anchor follow their data: moving 1 to 4 takes
    // a current column 3 to 2 and a current column 1 to 4, while column 5 stays put.
    FCols.Move(fromIndex, toIndex);
    auto follow = [&](int& c) {
        if (c == fromIndex)
            c = toIndex;
        else if (fromIndex < toIndex && c > fromIndex && c <= toIndex)
            --c;
        else if (fromIndex > toIndex && c >= toIndex && c < fromIndex)
            ++c;
    };
    follow(FCurrent.X);
    follow(FAnchor.X);
    // ColumnMoved lets TStringGrid move its cells and TDrawGrid fire OnColumnMoved; the left
    // column is not adjusted.
    ColumnMoved(fromIndex, toIndex);
    Invalidate();
    if (FEditorMode) UpdateEdit();
}

void TCustomGrid::MoveRow(int fromIndex, int toIndex) {
    int n = GetRowCount();
    // The row counterpart of MoveColumn, with the same index checks and the same following of
    // current cell and anchor.
    if (fromIndex < 0 || fromIndex >= n || toIndex < 0 || toIndex >= n) InvalidOp(kIndexOutOfRange);
    if (fromIndex == toIndex) return;
    HideEdit();
    FRows.Move(fromIndex, toIndex);
    auto follow = [&](int& r) {
        if (r == fromIndex)
            r = toIndex;
        else if (fromIndex < toIndex && r > fromIndex && r <= toIndex)
            --r;
        else if (fromIndex > toIndex && r >= toIndex && r < fromIndex)
            ++r;
    };
    follow(FCurrent.Y);
    follow(FAnchor.Y);
    RowMoved(fromIndex, toIndex);
    Invalidate();
    if (FEditorMode) UpdateEdit();
}

void TCustomGrid::DeleteColumn(int index) {
    if (index < 0 || index >= GetColCount()) InvalidOp(kIndexOutOfRange);
    // The last scrolling column cannot go: with 2 columns and one fixed, deleting column 1 throws,
    // while deleting the fixed column 0 is allowed and SetColCount lowers the fixed count.
    if (GetColCount() - 1 <= FFixedCols && index >= FFixedCols) InvalidOp(kFixedColTooBig);
    // The column is moved to the end first, so the count reduction drops exactly its extent and,
    // in TStringGrid, its cells.
    MoveColumn(index, GetColCount() - 1);
    SetColCount(GetColCount() - 1);
}

void TCustomGrid::DeleteRow(int index) {
    if (index < 0 || index >= GetRowCount()) InvalidOp(kIndexOutOfRange);
    // As for columns: the last scrolling row cannot be deleted, and the row is moved to the end
    // before the count shrinks.
    if (GetRowCount() - 1 <= FFixedRows && index >= FFixedRows) InvalidOp(kFixedRowTooBig);
    MoveRow(index, GetRowCount() - 1);
    SetRowCount(GetRowCount() - 1);
}

// ---- painting --------------------------------------------------------------------------------------------

void TCustomGrid::DrawOneCell(int col, int row, const TRect& rect, bool focused) {
    TCanvas* canvas = Canvas();
    TGridDrawState state;
    bool fixed = col < FFixedCols || row < FFixedRows;
    bool highlight = false;
    if (fixed)
        state.Include(gdFixed);
    else {
        bool isCurrent = col == FCurrent.X && row == FCurrent.Y;
        if (focused && isCurrent) state.Include(gdFocused);
        if (GetSelection().Contains(col, row)) state.Include(gdSelected);
        // The focused cell of a selected range keeps the normal colour and shows a focus
        // rectangle, unless goDrawFocusSelected or goRowSelect highlight it too.
        highlight = state.Contains(gdSelected) &&
                    (!state.Contains(gdFocused) || FOptions.Contains(goDrawFocusSelected) ||
                     FOptions.Contains(goRowSelect));
    }
    // Font and brush are set for every cell because a DrawCell handler may leave the canvas
    // changed.
    canvas->GetFont()->Assign(GetFont());
    if (fixed)
        canvas->GetBrush()->SetColor(FFixedColor);
    else if (highlight) {
        canvas->GetBrush()->SetColor(clHighlight);
        canvas->GetFont()->SetColor(clHighlightText);
    } else
        canvas->GetBrush()->SetColor(FColor);
    if (FDefaultDrawing) canvas->FillRect(rect);
    // DrawCell runs even without default drawing; TStringGrid draws its text there and TDrawGrid
    // fires OnDrawCell.
    DrawCell(col, row, rect, state);
    // The raised edge on fixed cells appears only when both fixed line options are set.
    if (FDefaultDrawing && fixed && FCtl3D && FOptions.Contains(goFixedVertLine) &&
        FOptions.Contains(goFixedHorzLine)) {
        TRect edge = rect;
        DrawEdge(canvas->GetHandle(), &edge, BDR_RAISEDINNER, BF_RECT);
    }
    // No focus rectangle is drawn while the editor covers the cell, or under row selection, which
    // draws one rectangle across the row at the end of Paint.
    if (FDefaultDrawing && state.Contains(gdFocused) && !FOptions.Contains(goRowSelect) &&
        !(FInplaceEdit && FInplaceEdit->Visible())) {
        canvas->GetBrush()->SetColor(FColor);
        canvas->DrawFocusRect(rect);
    }
}

void TCustomGrid::Paint() {
    HDC dc = Canvas()->GetHandle();
    TRect clip;
    // An empty clip region leaves nothing to paint.
    if (GetClipBox(dc, &clip) == NULLREGION) return;
    int cw = GetClientWidth(), ch = GetClientHeight();
    // The columns and rows in view: the fixed ones, then the scrolling ones from the top left until the
    // client is full. Nothing past the client edge is touched.
    struct TSpan {
        int Index, Pos, Extent, Pitch;
    };
    std::vector<TSpan> cols, rows;
    int at = 0;
    for (int c = 0; c < FFixedCols && at < cw; ++c) {
        cols.push_back({c, at, FCols.Extent(c), ColPitch(c)});
        at += ColPitch(c);
    }
    // The last span may reach past the client edge; `right` then lies beyond it and no filler is
    // painted.
    for (int c = FTopLeft.X; c < GetColCount() && at < cw; ++c) {
        cols.push_back({c, at, FCols.Extent(c), ColPitch(c)});
        at += ColPitch(c);
    }
    int right = at;
    at = 0;
    for (int r = 0; r < FFixedRows && at < ch; ++r) {
        rows.push_back({r, at, FRows.Extent(r), RowPitch(r)});
        at += RowPitch(r);
    }
    for (int r = FTopLeft.Y; r < GetRowCount() && at < ch; ++r) {
        rows.push_back({r, at, FRows.Extent(r), RowPitch(r)});
        at += RowPitch(r);
    }
    int bottom = at;
    bool focused = Focused();
    for (const TSpan& r : rows) {
        // Pitch rather than extent is tested so a row whose grid line alone is invalid is still
        // visited.
        if (r.Pos >= clip.Bottom || r.Pos + r.Pitch <= clip.Top) continue;
        for (const TSpan& c : cols) {
            if (c.Pos >= clip.Right || c.Pos + c.Pitch <= clip.Left) continue;
            TRect cell{c.Pos, r.Pos, c.Pos + c.Extent, r.Pos + r.Extent};
            // The clip box bounds the invalid region; cells outside the region itself (a scrolled-in
            // column beside an invalid row) need no drawing.
            if (!RectVisible(dc, &cell)) continue;
            DrawOneCell(c.Index, r.Index, cell, focused);
        }
    }
    // Grid lines: in the gap after each column and row that has one, black among the fixed cells and
    // silver among the others; a gap without a line of its own region takes the region's colour.
    if (FGridLineWidth > 0) {
        COLORREF fixedLine = ColorToColorRef(clBlack), dataLine = ColorToColorRef(clSilver);
        COLORREF fixedFill = ColorToColorRef(FFixedColor), dataFill = ColorToColorRef(FColor);
        int fw = FixedWidth(), fh = FixedHeight();
        for (const TSpan& r : rows) {
            // A pitch equal to the extent means this row has no line gap to paint.
            if (r.Pitch == r.Extent) continue;
            int y = r.Pos + r.Extent;
            bool fixedRow = r.Index < FFixedRows;
            bool fixedOn = FOptions.Contains(goFixedHorzLine), dataOn = FOptions.Contains(goHorzLine);
            TRect a{0, y, std::min(fw, right), y + FGridLineWidth};
            TRect b{std::min(fw, right), y, right, y + FGridLineWidth};
            FillSolidRect(dc, a, fixedOn ? fixedLine : fixedFill);
            FillSolidRect(dc, b,
                          fixedRow ? (fixedOn ? fixedLine : fixedFill) : (dataOn ? dataLine : dataFill));
        }
        for (const TSpan& c : cols) {
            // The column lines follow the same rules, split at the fixed height.
            if (c.Pitch == c.Extent) continue;
            int x = c.Pos + c.Extent;
            bool fixedCol = c.Index < FFixedCols;
            bool fixedOn = FOptions.Contains(goFixedVertLine), dataOn = FOptions.Contains(goVertLine);
            TRect a{x, 0, x + FGridLineWidth, std::min(fh, bottom)};
            TRect b{x, std::min(fh, bottom), x + FGridLineWidth, bottom};
            FillSolidRect(dc, a, fixedOn ? fixedLine : fixedFill);
            FillSolidRect(dc, b,
                          fixedCol ? (fixedOn ? fixedLine : fixedFill) : (dataOn ? dataLine : dataFill));
        }
    }
    // What lies beyond the last column and row.
    if (right < cw) FillSolidRect(dc, {right, 0, cw, ch}, ColorToColorRef(FColor));
    if (bottom < ch) FillSolidRect(dc, {0, bottom, std::min(right, cw), ch}, ColorToColorRef(FColor));
    // A selected row shows one focus rectangle across its scrolling cells.
    if (focused && FDefaultDrawing && FOptions.Contains(goRowSelect)) {
        // The rectangle runs from the left column to the end of the painted columns in the current
        // row; a row out of view gets none.
        TRect first = CellRect(FTopLeft.X, FCurrent.Y);
        if (!first.IsEmpty()) {
            TRect fr{first.Left, first.Top, std::min(right, cw), first.Bottom};
            Canvas()->GetBrush()->SetColor(FColor);
            Canvas()->DrawFocusRect(fr);
        }
    }
}

// ---- sizing and moving feedback --------------------------------------------------------------------------

void TCustomGrid::DrawSizingLine(int pos) {
    // DSTINVERT inverts the pixels, so drawing twice at the same position restores them; each line
    // shown is erased by drawing it again, which FSizingLineShown tracks.
    if (!HandleAllocated()) return;
    HDC dc = GetDC(FHandle);
    int w = std::max(FGridLineWidth, 1);
    // The orientation comes from FGridState, so callers that already reset it set it back briefly
    // before erasing.
    if (FGridState == gsColSizing)
        PatBlt(dc, pos, 0, w, GetClientHeight(), DSTINVERT);
    else
        PatBlt(dc, 0, pos, GetClientWidth(), w, DSTINVERT);
    ReleaseDC(FHandle, dc);
}

void TCustomGrid::DrawMoveLine(int pos) {
    // A negative position means no line, which MoveDropIndex returns for the origin cell.
    if (!HandleAllocated() || pos < 0) return;
    HDC dc = GetDC(FHandle);
    // The line is centred on the boundary, one pixel each side.
    int half = kMoveLineWidth / 2;
    if (FGridState == gsColMoving)
        PatBlt(dc, pos - half, 0, kMoveLineWidth, GetClientHeight(), DSTINVERT);
    else
        PatBlt(dc, 0, pos - half, GetClientWidth(), kMoveLineWidth, DSTINVERT);
    ReleaseDC(FHandle, dc);
}

// Scans the scrolling cells from the top-left one; it stops at the cell under the pointer or at
// the last that reaches the client edge, so a pointer over the fixed area gives the first cell in
// view.
int TCustomGrid::MoveDropIndex(int x, int y, int& linePos) const {
    bool cols = FGridState == gsColMoving;
    int fixed = cols ? FFixedCols : FFixedRows;
    int count = cols ? GetColCount() : GetRowCount();
    int first = cols ? FTopLeft.X : FTopLeft.Y;
    int limit = cols ? GetClientWidth() : GetClientHeight();
    int p = cols ? x : y;
    int at = cols ? FixedWidth() : FixedHeight();
    int index = first, start = at;
    for (int i = first; i < count; ++i) {
        int pitch = cols ? ColPitch(i) : RowPitch(i);
        index = i;
        start = at;
        if (p < at + pitch || at + pitch >= limit) break;
        at += pitch;
    }
    // The result is always a scrolling index, even for a pointer past the last cell.
    index = std::clamp(index, fixed, count - 1);
    int extent = cols ? FCols.Extent(index) : FRows.Extent(index);
    // The line marks the far edge when dropping after the origin and the near edge when before:
    // moving column 2 onto column 5 starting at 260 with extent 64 puts the line at 324.
    linePos = index > FMoveIndex ? start + extent : start;
    if (index == FMoveIndex) linePos = -1;
    return index;
}

// ---- timer -----------------------------------------------------------------------------------------------

void TCustomGrid::StartTimer() {
    // Starts once and only with a window handle; further calls while it runs change nothing.
    if (FTimerActive || !HandleAllocated()) return;
    SetTimer(FHandle, kScrollTimerId, kScrollTimerInterval, nullptr);
    FTimerActive = true;
}

void TCustomGrid::StopTimer() {
    if (!FTimerActive) return;
    if (FHandle) KillTimer(FHandle, kScrollTimerId);
    FTimerActive = false;
    // Clearing the direction makes a late timer message do nothing in Dispatch.
    FScrollDirection = 0;
}

// ---- keyboard --------------------------------------------------------------------------------------------

void TCustomGrid::KeyDown(uint16_t& key, TShiftState shift) {
    // The inherited call fires OnKeyDown; a zeroed key stops here, and CanGridAcceptKey can veto
    // any key.
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    if (!CanGridAcceptKey(key, shift)) {
        key = 0;
        return;
    }
    if (GetColCount() <= FFixedCols || GetRowCount() <= FFixedRows) return;
    bool ctrl = shift.Contains(ssCtrl);
    // Shift extends the selection only with goRangeSelect; otherwise the anchor follows the cell.
    bool extend = shift.Contains(ssShift) && FOptions.Contains(goRangeSelect);
    bool rowSelect = FOptions.Contains(goRowSelect);
    int col = FCurrent.X, row = FCurrent.Y;
    int left = FTopLeft.X, top = FTopLeft.Y;
    int pageRows = GetVisibleRowCount();
    bool moveCell = true;
    switch (key) {
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_LEFT:
        // Under row selection Left and Right scroll the view by one column instead of moving the
        // cell; MoveTopLeft clamps the right end.
        if (rowSelect) {
            left = std::max(left - 1, FFixedCols);
            moveCell = false;
        } else
            --col;
        break;
    case VK_RIGHT:
        if (rowSelect) {
            left = left + 1;
            moveCell = false;
        } else
            ++col;
        break;
    case VK_PRIOR:
        if (ctrl)
            row = top;
        else {
            // The view and the cell move a page together: top 10, 5 rows visible and current row
            // 12 become top 5 and row 7; MoveTopLeft and MoveCurrent clamp the ends.
            top -= pageRows;
            row -= pageRows;
        }
        break;
    case VK_NEXT:
        if (ctrl)
            row = top + pageRows - 1;
        else {
            top += pageRows;
            row += pageRows;
        }
        break;
    case VK_HOME:
        // Home goes to the first scrolling column, and with Ctrl or row selection also to the
        // first scrolling row.
        if (ctrl || rowSelect) row = FFixedRows;
        col = FFixedCols;
        break;
    case VK_END:
        if (ctrl || rowSelect) row = GetRowCount() - 1;
        col = GetColCount() - 1;
        break;
    case VK_TAB:
        // Without goTabs or with Alt the key is returned unzeroed for the form's focus handling.
        if (!FOptions.Contains(goTabs) || shift.Contains(ssAlt)) return;
        extend = false;
        if (shift.Contains(ssShift)) {
            // Tab wraps across rows: from the last column of row 3 it goes to the first scrolling
            // column of row 4; at the very last cell nothing moves.
            if (col > FFixedCols && !rowSelect)
                --col;
            else if (row > FFixedRows) {
                --row;
                col = GetColCount() - 1;
            }
        } else {
            if (col < GetColCount() - 1 && !rowSelect)
                ++col;
            else if (row < GetRowCount() - 1) {
                ++row;
                col = FFixedCols;
            }
        }
        break;
    case VK_F2:
        // F2 toggles the editor only with goEditing and without row selection; the key is consumed
        // either way.
        if (FOptions.Contains(goEditing) && !rowSelect) SetEditorMode(!FEditorMode);
        key = 0;
        return;
    case VK_ESCAPE:
        if (FEditorMode || (FInplaceEdit && FInplaceEdit->Visible())) {
            // Escape gives the cell back the text it had when the editor opened.
            if (FInplaceEdit && FInplaceEdit->Visible() && FInplaceEdit->GetEditText() != FEditOriginal) {
                // FLoading keeps Change from forwarding the restored text; the cell gets it once
                // through SetEditText.
                FInplaceEdit->FLoading = true;
                FInplaceEdit->SetEditText(FEditOriginal);
                FInplaceEdit->FLoading = false;
                FInplaceEdit->SetModified(false);
                SetEditText(FCurrent.X, FCurrent.Y, FEditOriginal);
                FInplaceEdit->SelectAll();
            }
            // With goAlwaysShowEditor the editor stays open and only its text is restored.
            if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
            key = 0;
        }
        return;
    default: return;
    }
    key = 0;
    // The view moves first; MoveCurrent then clamps the cell and may scroll further to keep it in
    // view.
    if (top != FTopLeft.Y || left != FTopLeft.X) MoveTopLeft(left, top);
    if (moveCell) MoveCurrent(col, row, !extend, true);
}

void TCustomGrid::KeyPress(char& key) {
    TCustomControl::KeyPress(key);
    if (key == 0) return;
    // Key presses open the editor only when editing is on and row selection off.
    if (!FOptions.Contains(goEditing) || FOptions.Contains(goRowSelect)) return;
    // Enter toggles the editor, or with goAlwaysShowEditor commits the text and reselects it.
    if (key == '\r') {
        if (FEditorMode && !FOptions.Contains(goAlwaysShowEditor))
            HideEditor();
        else if (FEditorMode) {
            UpdateText();
            if (FInplaceEdit) FInplaceEdit->SelectAll();
        } else
            ShowEditor();
        key = 0;
        return;
    }
    bool printable = static_cast<unsigned char>(key) >= 32;
    // Only a printable character typed outside the editor opens it.
    if (!printable || FEditorMode) return;
    if (!CanEditAcceptKey(key)) return;
    // Typing over a cell opens the editor with the typed character replacing the cell's text.
    ShowEditor();
    if (FInplaceEdit && FInplaceEdit->Visible()) {
        // The character is passed on as WM_CHAR; UpdateContents selected all text, so the
        // character replaces it.
        FInplaceEdit->Perform(WM_CHAR, static_cast<unsigned char>(key), 0);
        key = 0;
    }
}

// ---- mouse -----------------------------------------------------------------------------------------------

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Focus in the editor counts as focus in the grid, so a click on another cell does not treat
    // the grid as newly focused.
    bool wasFocused = Focused() || (FInplaceEdit && FInplaceEdit->Focused());
    if (!wasFocused && CanFocus()) {
        SetFocus();
        if (!Focused()) return; // the control that had the focus kept it
    }
    // A plain left press starts sizing first, then column or row moving, then selecting; a double
    // click only resets the state.
    if (button == mbLeft && !shift.Contains(ssDouble)) {
        TGridState state = gsNormal;
        int index = -1, pos = 0, ofs = 0;
        CalcSizingState(x, y, state, index, pos, ofs);
        FLastMouse = {x, y};
        if (state != gsNormal) {
            FGridState = state;
            FSizingIndex = index;
            FSizingPos = pos;
            FSizingOfs = ofs;
            HideEdit();
            // The first line is drawn on the grabbed edge itself, so the first move in MouseMove
            // can erase it.
            DrawSizingLine(FSizingPos);
            FSizingLineShown = true;
        } else {
            TGridCoord cell = MouseCoord(x, y);
            bool scrollCol = cell.X >= FFixedCols, scrollRow = cell.Y >= FFixedRows;
            // A column is moved by pressing in a fixed row above a scrolling column with
            // goColMoving; BeginColumnDrag may veto or change origin and destination.
            if (cell.X >= 0 && cell.Y >= 0 && cell.Y < FFixedRows && scrollCol &&
                FOptions.Contains(goColMoving)) {
                FGridState = gsColMoving;
                FMoveIndex = cell.X;
                FMovePos = cell.X;
                FMoveLine = -1;
                int origin = FMoveIndex, dest = FMovePos;
                if (!BeginColumnDrag(origin, dest, {x, y})) FGridState = gsNormal;
                FMoveIndex = origin;
                FMovePos = dest;
            } else if (cell.X >= 0 && cell.Y >= 0 && cell.X < FFixedCols && scrollRow &&
                       FOptions.Contains(goRowMoving)) {
                FGridState = gsRowMoving;
                FMoveIndex = cell.Y;
                FMovePos = cell.Y;
                FMoveLine = -1;
                int origin = FMoveIndex, dest = FMovePos;
                if (!BeginRowDrag(origin, dest, {x, y})) FGridState = gsNormal;
                FMoveIndex = origin;
                FMovePos = dest;
            } else if (scrollCol && scrollRow && cell.X >= 0 && cell.Y >= 0) {
                // Set when an already focused grid is pressed on its current cell; MouseUp then
                // opens the editor, and the flag is checked again after MoveCurrent in case the
                // current cell changed.
                FMouseOnCurrent = wasFocused && cell == FCurrent;
                FGridState = gsSelecting;
                bool extend = shift.Contains(ssShift) && FOptions.Contains(goRangeSelect);
                MoveCurrent(cell.X, cell.Y, !extend, true);
                FMouseOnCurrent = FMouseOnCurrent && cell == FCurrent;
            }
        }
    } else if (button == mbLeft && shift.Contains(ssDouble)) {
        FGridState = gsNormal;
    }
    // The inherited call fires OnMouseDown after the grid state is set.
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
    FLastMouse = {x, y};
    switch (FGridState) {
    case gsSelecting: {
        int cw = GetClientWidth(), ch = GetClientHeight();
        unsigned dir = 0;
        // A pointer over the fixed columns or rows counts as outside, so dragging onto the headers
        // scrolls back.
        if (x < FixedWidth()) dir |= 1;
        if (x >= cw) dir |= 2;
        if (y < FixedHeight()) dir |= 4;
        if (y >= ch) dir |= 8;
        // Leaving the client scrolls on the timer, one cell per tick, for as long as the mouse stays out.
        FScrollDirection = dir;
        if (dir)
            StartTimer();
        else
            StopTimer();
        // The pointer is clamped into the client to pick a cell, so a drag beyond an edge keeps
        // selecting along it.
        TGridCoord cell = MouseCoord(std::clamp(x, 0, cw - 1), std::clamp(y, 0, ch - 1));
        if (cell.X >= FFixedCols && cell.Y >= FFixedRows && !(cell == FCurrent)) {
            FMouseOnCurrent = false;
            MoveCurrent(cell.X, cell.Y, !FOptions.Contains(goRangeSelect), false);
        }
        break;
    }
    case gsColSizing:
    case gsRowSizing: {
        int start;
        // The column's start comes from its cell in the top row, or row 0 when that is not in
        // view.
        TRect cell = FGridState == gsColSizing ? CellRect(FSizingIndex, std::max(FTopLeft.Y, 0))
                                               : CellRect(std::max(FTopLeft.X, 0), FSizingIndex);
        if (cell.IsEmpty())
            cell = FGridState == gsColSizing ? CellRect(FSizingIndex, 0) : CellRect(0, FSizingIndex);
        start = FGridState == gsColSizing ? cell.Left : cell.Top;
        int p = (FGridState == gsColSizing ? x : y) - FSizingOfs;
        // The line stays at least one pixel past the cell start, keeping every new extent at least
        // 1.
        p = std::max(p, start + 1);
        if (p != FSizingPos) {
            // The old line is erased before the new one is drawn, as inverted lines can only be
            // taken off this way.
            if (FSizingLineShown) DrawSizingLine(FSizingPos);
            FSizingPos = p;
            DrawSizingLine(FSizingPos);
            FSizingLineShown = true;
        }
        break;
    }
    case gsColMoving:
    case gsRowMoving: {
        // Beyond the scrolling area the timer scrolls the hidden rows or columns in.
        unsigned dir = 0;
        if (FGridState == gsColMoving) {
            if (x < FixedWidth()) dir |= 1;
            if (x >= GetClientWidth()) dir |= 2;
        } else {
            if (y < FixedHeight()) dir |= 4;
            if (y >= GetClientHeight()) dir |= 8;
        }
        FScrollDirection = dir;
        if (dir)
            StartTimer();
        else
            StopTimer();
        int line;
        int index = MoveDropIndex(x, y, line);
        int origin = FMoveIndex, dest = index;
        // CheckColumnDrag or CheckRowDrag may veto or redirect; a veto hides the line and sets the
        // destination back to the origin, so MouseUp moves nothing.
        bool ok = FGridState == gsColMoving ? CheckColumnDrag(origin, dest, {x, y})
                                            : CheckRowDrag(origin, dest, {x, y});
        if (!ok) line = -1;
        if (line != FMoveLine) {
            if (FMoveLine >= 0) DrawMoveLine(FMoveLine);
            FMoveLine = line;
            if (FMoveLine >= 0) DrawMoveLine(FMoveLine);
        }
        FMovePos = ok ? dest : FMoveIndex;
        break;
    }
    default: break;
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // State is reset and the timer stopped first, so an exception in the handling below still
    // leaves the grid in its normal state.
    TGridState state = FGridState;
    FGridState = gsNormal;
    StopTimer();
    try {
        switch (state) {
        case gsSelecting:
            // The editor opens on a release over the current cell when the press was on the
            // already current cell of a focused grid.
            if (FMouseOnCurrent && button == mbLeft && FOptions.Contains(goEditing) && !FEditorMode &&
                MouseCoord(x, y) == FCurrent)
                ShowEditor();
            else if (FOptions.Contains(goAlwaysShowEditor) || FEditorMode)
                UpdateEdit();
            break;
        case gsColSizing:
        case gsRowSizing: {
            if (FSizingLineShown) {
                // DrawSizingLine picks its orientation from FGridState, so the state is set back
                // just for erasing.
                FGridState = state;
                DrawSizingLine(FSizingPos);
                FGridState = gsNormal;
                FSizingLineShown = false;
            }
            TRect cell = state == gsColSizing ? CellRect(FSizingIndex, std::max(FTopLeft.Y, 0))
                                              : CellRect(std::max(FTopLeft.X, 0), FSizingIndex);
            if (cell.IsEmpty())
                cell = state == gsColSizing ? CellRect(FSizingIndex, 0) : CellRect(0, FSizingIndex);
            if (!cell.IsEmpty()) {
                // The new extent is the line position minus the cell start: cell at 65 and line at
                // 150 give width 85; at least 1 is stored.
                int extent = FSizingPos - (state == gsColSizing ? cell.Left : cell.Top);
                if (state == gsColSizing)
                    SetColWidths(FSizingIndex, std::max(extent, 1));
                else
                    SetRowHeights(FSizingIndex, std::max(extent, 1));
            }
            if (FEditorMode) UpdateEdit();
            break;
        }
        case gsColMoving:
        case gsRowMoving: {
            if (FMoveLine >= 0) {
                FGridState = state;
                DrawMoveLine(FMoveLine);
                FGridState = gsNormal;
                FMoveLine = -1;
            }
            int origin = FMoveIndex, dest = FMovePos;
            // EndColumnDrag or EndRowDrag may veto or change origin and destination before the
            // move is made.
            bool ok =
                state == gsColMoving ? EndColumnDrag(origin, dest, {x, y}) : EndRowDrag(origin, dest, {x, y});
            if (ok && origin != dest) {
                if (state == gsColMoving)
                    MoveColumn(origin, dest);
                else
                    MoveRow(origin, dest);
            }
            break;
        }
        default: break;
        }
    } catch (...) {
        // OnMouseUp fires on both paths before the exception goes on.
        FMouseOnCurrent = false;
        TCustomControl::MouseUp(button, shift, x, y);
        throw;
    }
    FMouseOnCurrent = false;
    TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomGrid::DblClick() {
    TCustomControl::DblClick();
}

void TCustomGrid::DoEnter() {
    TCustomControl::DoEnter();
    // The current cell repaints to show or drop its focus rectangle; row selection repaints the
    // whole row.
    InvalidateCell(FCurrent.X, FCurrent.Y);
    if (FOptions.Contains(goRowSelect)) InvalidateRow(FCurrent.Y);
    if (FOptions.Contains(goAlwaysShowEditor)) ShowEditor();
}

void TCustomGrid::DoExit() {
    TCustomControl::DoExit();
    // Leaving the grid commits the editor's text; the permanent editor stays open.
    UpdateText();
    if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
    InvalidateCell(FCurrent.X, FCurrent.Y);
    if (FOptions.Contains(goRowSelect)) InvalidateRow(FCurrent.Y);
}

// ---- messages --------------------------------------------------------------------------------------------

void TCustomGrid::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE:
        // A row-selecting grid wants only the arrow keys; Tab, characters and all keys are added
        // for goTabs and goEditing.
        m.Result = DLGC_WANTARROWS;
        if (FOptions.Contains(goRowSelect)) return;
        if (FOptions.Contains(goTabs)) m.Result |= DLGC_WANTTAB;
        if (FOptions.Contains(goEditing)) m.Result |= DLGC_WANTCHARS | DLGC_WANTALLKEYS;
        return;
    case CN_KEYDOWN:
        // Escape closes the editor before the form's Cancel button sees it.
        if (m.WParam == VK_ESCAPE && FEditorMode) {
            m.Result = 0;
            return;
        }
        TCustomControl::Dispatch(m);
        return;
    case WM_VSCROLL:
    case WM_HSCROLL:
        // LParam 0 marks the grid's own bars, which includes ThumbTrack's Perform; the grid takes
        // the focus as a click on its bar would.
        if (m.LParam == 0) {
            if (!Focused() && CanFocus() && !ComponentState().Contains(csDesigning)) SetFocus();
            ScrollFromBar(m.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, m.WParamLo(), m.WParamHi());
        }
        return;
    case WM_MOUSEWHEEL: {
        // 120 units per notch, three rows each: a delta of 240 scrolls up 6 rows; a small delta of
        // 40 divides to 0 and still moves one row.
        int delta = static_cast<int16_t>(m.WParamHi());
        int lines = -delta / 120 * 3;
        if (lines == 0) lines = delta > 0 ? -1 : 1;
        MoveTopLeft(FTopLeft.X, FTopLeft.Y + lines);
        m.Result = 1;
        return;
    }
    case WM_TIMER:
        if (m.WParam == kScrollTimerId) {
            // Each tick scrolls for a selection drag; with no drag left the timer is stopped.
            if (FGridState == gsSelecting && FScrollDirection)
                TimedScroll(FScrollDirection);
            else if ((FGridState == gsColMoving || FGridState == gsRowMoving) && FScrollDirection) {
                // The feedback line is taken off before the scroll repaints, then drawn where it now falls.
                if (FMoveLine >= 0) DrawMoveLine(FMoveLine);
                FMoveLine = -1;
                TimedScroll(FScrollDirection);
                // Painting at once before the new line is drawn keeps the later repaint from
                // covering it, which would leave an inverted line that the next erase brings back.
                Update();
                int line;
                int index = MoveDropIndex(FLastMouse.X, FLastMouse.Y, line);
                FMovePos = index;
                FMoveLine = line;
                if (FMoveLine >= 0) DrawMoveLine(FMoveLine);
            } else
                StopTimer();
            return;
        }
        TCustomControl::Dispatch(m);
        return;
    case WM_SETCURSOR:
        // Over a sizable edge, and only while no drag runs, the cursor shows the split shape for
        // the axis being sized.
        if (FGridState == gsNormal) {
            TGridState state = gsNormal;
            int index = -1, pos = 0, ofs = 0;
            TPoint p = ScreenToClient(CursorPosition());
            CalcSizingState(p.X, p.Y, state, index, pos, ofs);
            if (state == gsColSizing || state == gsRowSizing) {
                ::qel::SetCursor(LoadStandardCursor(state == gsColSizing ? crHSplit : crVSplit));
                m.Result = 1;
                return;
            }
        }
        TCustomControl::Dispatch(m);
        return;
    case WM_NCLBUTTONDOWN:
        if (m.WParam == static_cast<WPARAM>(HTVSCROLL) || m.WParam == static_cast<WPARAM>(HTHSCROLL)) {
            int bar = m.WParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ;
            TRect track, thumb, wr;
            ::qel::GetWindowRect(Handle(), &wr);
            TPoint local{LParamX(m.LParam) - wr.Left, LParamY(m.LParam) - wr.Top};
            // A press on the thumb starts a drag tracked by the grid; a press elsewhere on the bar
            // goes to the inherited handling.
            if (ScrollBarThumb(bar, track, thumb) && thumb.Contains(local)) {
                // Dragging the thumb: tracked here, as the bar itself only reports clicks.
                if (!Focused() && CanFocus()) SetFocus();
                FThumbBar = bar;
                // The grab offset is the distance from the thumb's start to the press point, which
                // ThumbTrack subtracts.
                FThumbGrab = bar == SB_VERT ? local.Y - thumb.Top : local.X - thumb.Left;
                ::qel::SetCapture(FHandle);
                m.Result = 0;
                return;
            }
        }
        TCustomControl::Dispatch(m);
        return;
    case WM_MOUSEMOVE:
        // During a thumb drag the captured mouse moves the thumb rather than reaching MouseMove.
        if (FThumbBar >= 0) {
            ThumbTrack(FThumbBar, ClientToScreen({LParamX(m.LParam), LParamY(m.LParam)}));
            return;
        }
        TCustomControl::Dispatch(m);
        return;
    case WM_LBUTTONUP:
        if (FThumbBar >= 0) {
            int bar = FThumbBar;
            ThumbTrack(bar, ClientToScreen({LParamX(m.LParam), LParamY(m.LParam)}));
            // The final position goes out as SB_THUMBPOSITION, which scrolls regardless of
            // goThumbTracking; recomputing afterwards snaps the thumb onto the cell reached.
            int pos = GetScrollBarInfo(bar).Pos;
            FThumbBar = -1;
            ::qel::ReleaseCapture();
            Perform(bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
            Perform(bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL, 0);
            UpdateScrollRange();
            return;
        }
        TCustomControl::Dispatch(m);
        return;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
        // A cancelled mode undoes every drag in progress: capture released, inverted lines erased,
        // state and timer reset.
        if (FThumbBar >= 0) {
            FThumbBar = -1;
            ::qel::ReleaseCapture();
            UpdateScrollRange();
        }
        if (FSizingLineShown) {
            DrawSizingLine(FSizingPos);
            FSizingLineShown = false;
        }
        if (FMoveLine >= 0) {
            DrawMoveLine(FMoveLine);
            FMoveLine = -1;
        }
        FGridState = gsNormal;
        StopTimer();
        TCustomControl::Dispatch(m);
        return;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(m);
        // The editor keeps the grid's font after the inherited handling has applied the change.
        if (FInplaceEdit) FInplaceEdit->GetFont()->Assign(GetFont());
        Invalidate();
        return;
    case CM_COLORCHANGED:
    case CM_ENABLEDCHANGED:
        TCustomControl::Dispatch(m);
        Invalidate();
        return;
    case CM_CTL3DCHANGED:
        TCustomControl::Dispatch(m);
        // The Ctl3D choice changes the border style in CreateParams, so a bordered window is
        // recreated.
        if (FBorderStyle == bsSingle && HandleAllocated()) RecreateWnd();
        return;
    default: TCustomControl::Dispatch(m); return;
    }
}

// ---- form files ------------------------------------------------------------------------------------------

void TCustomGrid::DefineProperties(TFiler* filer) {
    TCustomControl::DefineProperties(filer);
    // Only extents that differ from the default are worth a list: the whole list is written then, one
    // value per column or row, as the platform's form files hold it.
    auto readList = [this](TReader* r, bool cols) {
        r->ReadListBegin();
        int i = 0;
        while (!r->EndOfList()) {
            // Values outside 0 to 1,000,000 stop the reading; entries at or beyond the count in
            // effect when the list is read are read and dropped.
            int64_t v = r->ReadInteger();
            if (v < 0 || v > 1000000) throw EReadError("Invalid property value");
            int count = cols ? GetColCount() : GetRowCount();
            if (i < count) {
                if (cols)
                    FCols.SetExtent(i, static_cast<int>(v));
                else
                    FRows.SetExtent(i, static_cast<int>(v));
            }
            ++i;
        }
        r->ReadListEnd();
    };
    filer->DefineProperty(
        "ColWidths", [readList](TReader* r) { readList(r, true); },
        [this](TWriter* w) {
            w->WriteListBegin();
            for (int i = 0; i < GetColCount(); ++i) w->WriteInteger(FCols.Extent(i));
            w->WriteListEnd();
        },
        FCols.CustomCount() > 0);
    filer->DefineProperty(
        "RowHeights", [readList](TReader* r) { readList(r, false); },
        [this](TWriter* w) {
            w->WriteListBegin();
            for (int i = 0; i < GetRowCount(); ++i) w->WriteInteger(FRows.Extent(i));
            w->WriteListEnd();
        },
        FRows.CustomCount() > 0);
}

// ---- TDrawGrid -------------------------------------------------------------------------------------------

void TDrawGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    // The remaining TDrawGrid hooks forward to their events with the grid as sender.
    FOnDrawCell(this, col, row, rect, state);
}

bool TDrawGrid::SelectCell(int col, int row) {
    // The answer starts as true, so a handler that leaves it alone allows the move.
    bool ok = true;
    FOnSelectCell(this, col, row, ok);
    return ok;
}

std::string TDrawGrid::GetEditMask(int col, int row) {
    // The mask starts empty; OnGetEditMask may fill it.
    std::string s;
    FOnGetEditMask(this, col, row, s);
    return s;
}

std::string TDrawGrid::GetEditText(int col, int row) {
    std::string s;
    FOnGetEditText(this, col, row, s);
    return s;
}

void TDrawGrid::SetEditText(int col, int row, const std::string& value) {
    FOnSetEditText(this, col, row, value);
}

void TDrawGrid::ColumnMoved(int fromIndex, int toIndex) {
    FOnColumnMoved(this, fromIndex, toIndex);
}

void TDrawGrid::RowMoved(int fromIndex, int toIndex) {
    FOnRowMoved(this, fromIndex, toIndex);
}

void TDrawGrid::TopLeftChanged() {
    // The base call comes first, so the editor is already placed again when OnTopLeftChanged runs.
    TCustomGrid::TopLeftChanged();
    FOnTopLeftChanged(this);
}

namespace {
// Shared by TDrawGrid and TStringGrid; the Default values match those the constructor sets, so
// unchanged properties are not written.
template <typename C>
void PublishGrid(TClassBuilder<C>& c) {
    Publish(c, {"Align", "Anchors", "BiDiMode"});
    c.Property("BorderStyle", &TCustomGrid::GetBorderStyle, &TCustomGrid::SetBorderStyle).Default(bsSingle);
    Publish(c, {"Color"});
    c.Property("ColCount", &TCustomGrid::GetColCount, &TCustomGrid::SetColCount).Default(5);
    Publish(c, {"Constraints", "Ctl3D"});
    c.Property("DefaultColWidth", &TCustomGrid::GetDefaultColWidth, &TCustomGrid::SetDefaultColWidth)
        .Default(64);
    c.Property("DefaultRowHeight", &TCustomGrid::GetDefaultRowHeight, &TCustomGrid::SetDefaultRowHeight)
        .Default(24);
    c.Property("DefaultDrawing", &TCustomGrid::GetDefaultDrawing, &TCustomGrid::SetDefaultDrawing)
        .Default(true);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled"});
    c.Property("FixedColor", &TCustomGrid::GetFixedColor, &TCustomGrid::SetFixedColor).Default(clBtnFace);
    c.Property("FixedCols", &TCustomGrid::GetFixedCols, &TCustomGrid::SetFixedCols).Default(1);
    c.Property("RowCount", &TCustomGrid::GetRowCount, &TCustomGrid::SetRowCount).Default(5);
    c.Property("FixedRows", &TCustomGrid::GetFixedRows, &TCustomGrid::SetFixedRows).Default(1);
    Publish(c, {"Font"});
    c.Property("GridLineWidth", &TCustomGrid::GetGridLineWidth, &TCustomGrid::SetGridLineWidth).Default(1);
    c.Property("Options", &TCustomGrid::GetOptions, &TCustomGrid::SetOptions)
        .Default(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect});
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ScrollBars", &TCustomGrid::GetScrollBars, &TCustomGrid::SetScrollBars).Default(ssBoth);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible", "OnClick"});
    c.Event("OnColumnMoved", &TDrawGrid::GetOnColumnMoved, &TDrawGrid::SetOnColumnMoved);
    Publish(c, {"OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver"});
    c.Event("OnDrawCell", &TDrawGrid::GetOnDrawCell, &TDrawGrid::SetOnDrawCell);
    Publish(c, {"OnEndDock", "OnEndDrag", "OnEnter", "OnExit"});
    c.Event("OnGetEditMask", &TDrawGrid::GetOnGetEditMask, &TDrawGrid::SetOnGetEditMask);
    c.Event("OnGetEditText", &TDrawGrid::GetOnGetEditText, &TDrawGrid::SetOnGetEditText);
    Publish(c, {"OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
    c.Event("OnRowMoved", &TDrawGrid::GetOnRowMoved, &TDrawGrid::SetOnRowMoved);
    c.Event("OnSelectCell", &TDrawGrid::GetOnSelectCell, &TDrawGrid::SetOnSelectCell);
    c.Event("OnSetEditText", &TDrawGrid::GetOnSetEditText, &TDrawGrid::SetOnSetEditText);
    Publish(c, {"OnStartDock", "OnStartDrag"});
    c.Event("OnTopLeftChanged", &TCustomGrid::GetOnTopLeftChanged, &TCustomGrid::SetOnTopLeftChanged);
}
} // namespace

QEL_IMPLEMENT_CLASS(TDrawGrid, [](auto& c) { PublishGrid(c); })

// ---- TStringGridStrings ----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TStringGridStrings)

int TStringGridStrings::Count() const {
    if (!FGrid) return 0;
    // A column view lists one cell per row and a row view one per column; the count follows the
    // grid's counts.
    return FIsColumn ? FGrid->GetRowCount() : FGrid->GetColCount();
}

void TStringGridStrings::CheckIndex(int index) const {
    // Indexes are checked against the current count of the line, which shrinks when the grid does.
    if (index < 0 || index >= Count()) throw EInvalidGridOperation(kIndexOutOfRange);
}

std::string TStringGridStrings::Get(int index) const {
    CheckIndex(index);
    return FIsColumn ? FGrid->GetCells(FIndex, index) : FGrid->GetCells(index, FIndex);
}

void TStringGridStrings::Put(int index, const std::string& s) {
    CheckIndex(index);
    if (FIsColumn)
        FGrid->SetCells(FIndex, index, s);
    else
        FGrid->SetCells(index, FIndex, s);
}

TObject* TStringGridStrings::GetObject(int index) const {
    CheckIndex(index);
    return FIsColumn ? FGrid->GetObjects(FIndex, index) : FGrid->GetObjects(index, FIndex);
}

void TStringGridStrings::PutObject(int index, TObject* obj) {
    CheckIndex(index);
    if (FIsColumn)
        FGrid->SetObjects(FIndex, index, obj);
    else
        FGrid->SetObjects(index, FIndex, obj);
}

int TStringGridStrings::Add(const std::string& s) {
    // Add fills the first cell with neither text nor object: with cells 0 and 1 filled it writes
    // cell 2 and returns 2; a full line throws.
    for (int i = 0; i < Count(); ++i)
        if (Get(i).empty() && !GetObject(i)) {
            Put(i, s);
            return i;
        }
    throw EInvalidGridOperation(kIndexOutOfRange);
}

void TStringGridStrings::Insert(int, const std::string&) {
    // A grid line has a fixed length, so inserting and deleting items always throw.
    throw EInvalidGridOperation("Cannot insert into a row or column of a grid");
}

void TStringGridStrings::Delete(int) {
    throw EInvalidGridOperation("Cannot delete from a row or column of a grid");
}

void TStringGridStrings::Clear() {
    // Clears text and object of every cell, keeping the line's length.
    for (int i = 0; i < Count(); ++i) {
        Put(i, {});
        PutObject(i, nullptr);
    }
}

void TStringGridStrings::Assign(TPersistent* source) {
    // A source that is not a string list goes to the inherited Assign.
    auto* src = dynamic_cast<TStrings*>(source);
    if (!src) {
        TStrings::Assign(source);
        return;
    }
    // Fills the cells from the first one; the rest of the line is emptied.
    int n = Count();
    for (int i = 0; i < n; ++i) {
        if (i < src->Count()) {
            Put(i, src->Get(i));
            PutObject(i, src->GetObject(i));
        } else {
            Put(i, {});
            PutObject(i, nullptr);
        }
    }
}

// ---- TStringGrid -----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TStringGrid, [](auto& c) { PublishGrid(c); })

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

TStringGrid::~TStringGrid() = default;

void TStringGrid::CheckCell(int col, int row) const {
    // Any cell of the grid, fixed ones included, may hold text and an object.
    if (col < 0 || row < 0 || col >= GetColCount() || row >= GetRowCount()) InvalidOp(kIndexOutOfRange);
}

// FData is sparse: a map from row to its cells, each line trimmed of trailing empty cells; a
// missing row or a column past the line's end gives nullptr.
const TStringGrid::TCell* TStringGrid::FindCell(int col, int row) const {
    auto it = FData.find(row);
    if (it == FData.end() || col >= static_cast<int>(it->second.size())) return nullptr;
    return &it->second[static_cast<size_t>(col)];
}

// Creates the row and grows its line as needed, so a write to column 9 of an empty row allocates
// ten cells.
TStringGrid::TCell& TStringGrid::CellAt(int col, int row) {
    auto& line = FData[row];
    if (static_cast<int>(line.size()) <= col) line.resize(static_cast<size_t>(col) + 1);
    return line[static_cast<size_t>(col)];
}

// Keeps the rule that no stored line ends with an empty cell and no empty line is stored.
void TStringGrid::DropIfEmpty(int row) {
    auto it = FData.find(row);
    if (it == FData.end()) return;
    auto& line = it->second;
    while (!line.empty() && line.back().Empty()) line.pop_back();
    if (line.empty()) FData.erase(it);
}

std::string TStringGrid::GetCells(int col, int row) const {
    CheckCell(col, row);
    const TCell* c = FindCell(col, row);
    return c ? c->Text : std::string();
}

void TStringGrid::SetCells(int col, int row, const std::string& value) {
    CheckCell(col, row);
    const TCell* c = FindCell(col, row);
    // Writing the same text is a no-op, including empty text into a cell that is not stored.
    if ((c ? c->Text : std::string()) == value) return;
    CellAt(col, row).Text = value;
    if (value.empty()) DropIfEmpty(row);
    InvalidateCell(col, row);
    // Code changing the text of the cell being edited refreshes the editor; it is skipped while
    // the editor loads and when the editor already shows the value, as when typing arrives here
    // through Change.
    if (col == FCurrent.X && row == FCurrent.Y && FInplaceEdit && FInplaceEdit->Visible() &&
        !FInplaceEdit->Loading() && FInplaceEdit->GetEditText() != value)
        InvalidateEditor();
}

TObject* TStringGrid::GetObjects(int col, int row) const {
    CheckCell(col, row);
    const TCell* c = FindCell(col, row);
    return c ? c->Object : nullptr;
}

void TStringGrid::SetObjects(int col, int row, TObject* value) {
    CheckCell(col, row);
    const TCell* c = FindCell(col, row);
    // The object is only referenced here; a null object lets the row be trimmed.
    if ((c ? c->Object : nullptr) == value) return;
    CellAt(col, row).Object = value;
    if (!value) DropIfEmpty(row);
}

TStrings* TStringGrid::Cols(int index) {
    if (index < 0 || index >= GetColCount()) InvalidOp(kIndexOutOfRange);
    // Views are cached per index and created on first use; SizeChanged destroys those past the new
    // count.
    auto& v = FColViews[index];
    if (!v) v = std::make_unique<TStringGridStrings>(this, true, index);
    return v.get();
}

TStrings* TStringGrid::Rows(int index) {
    if (index < 0 || index >= GetRowCount()) InvalidOp(kIndexOutOfRange);
    auto& v = FRowViews[index];
    if (!v) v = std::make_unique<TStringGridStrings>(this, false, index);
    return v.get();
}

void TStringGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    if (FDefaultDrawing) {
        const TCell* c = FindCell(col, row);
        // Text is inset 2 pixels, matching the editor's left margin, and clipped to the cell;
        // OnDrawCell runs after it.
        if (c && !c->Text.empty()) Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, c->Text);
    }
    TDrawGrid::DrawCell(col, row, rect, state);
}

std::string TStringGrid::GetEditText(int col, int row) {
    // The cell's text is the default, which OnGetEditText may replace.
    std::string s = GetCells(col, row);
    FOnGetEditText(this, col, row, s);
    return s;
}

void TStringGrid::SetEditText(int col, int row, const std::string& value) {
    // The cell is updated before OnSetEditText fires, so the handler reads the new text from the
    // grid.
    SetCells(col, row, value);
    TDrawGrid::SetEditText(col, row, value);
}

void TStringGrid::ColumnMoved(int fromIndex, int toIndex) {
    for (auto& [row, line] : FData) {
        int needed = std::max(fromIndex, toIndex) + 1;
        // Each line is padded to cover both indexes: [A,B] moving 0 to 3 becomes [A,B,,], then
        // [B,,] after the erase, and [B,,,A] after the insert.
        if (static_cast<int>(line.size()) < needed) line.resize(static_cast<size_t>(needed));
        TCell moved = std::move(line[static_cast<size_t>(fromIndex)]);
        line.erase(line.begin() + fromIndex);
        line.insert(line.begin() + toIndex, std::move(moved));
        while (!line.empty() && line.back().Empty()) line.pop_back();
    }
    // Lines left with nothing after trimming are dropped, keeping the sparse rule.
    std::erase_if(FData, [](const auto& p) { return p.second.empty(); });
    TDrawGrid::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(int fromIndex, int toIndex) {
    // Only the stored rows between the two indexes change their keys.
    int lo = std::min(fromIndex, toIndex), hi = std::max(fromIndex, toIndex);
    std::map<int, std::vector<TCell>> moved;
    for (auto it = FData.lower_bound(lo); it != FData.end() && it->first <= hi;) {
        // Keys shift as in TGridAxis::Move: moving row 2 to 5 gives rows 3, 4 and 5 the keys 2, 3
        // and 4, and row 2 the key 5.
        int key = it->first == fromIndex ? toIndex : (fromIndex < toIndex ? it->first - 1 : it->first + 1);
        moved[key] = std::move(it->second);
        it = FData.erase(it);
    }
    // The rows are reinserted only after the erase pass, so a new key never collides with a row
    // not yet visited.
    for (auto& [k, v] : moved) FData[k] = std::move(v);
    TDrawGrid::RowMoved(fromIndex, toIndex);
}

void TStringGrid::SizeChanged(int oldColCount, int oldRowCount) {
    // Cells outside the new size are dropped, so growing the grid again shows them empty.
    int cols = GetColCount(), rows = GetRowCount();
    // Rows at or past the new count are erased by key range.
    if (rows < oldRowCount) FData.erase(FData.lower_bound(rows), FData.end());
    if (cols < oldColCount)
        for (auto it = FData.begin(); it != FData.end();) {
            // Lines are cut to the new column count and trimmed, and lines left empty are removed.
            if (static_cast<int>(it->second.size()) > cols) it->second.resize(static_cast<size_t>(cols));
            while (!it->second.empty() && it->second.back().Empty()) it->second.pop_back();
            it = it->second.empty() ? FData.erase(it) : std::next(it);
        }
    // Views for removed columns and rows are destroyed, so pointers taken from Cols or Rows at
    // those indexes no longer refer to anything.
    FColViews.erase(FColViews.lower_bound(cols), FColViews.end());
    FRowViews.erase(FRowViews.lower_bound(rows), FRowViews.end());
    TDrawGrid::SizeChanged(oldColCount, oldRowCount);
}

} // namespace qel
