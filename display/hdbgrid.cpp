// The horizontal data grid: records as columns through a multi-record data link, fields as rows, the
// four ways of sizing the record columns, the indicator row, text drawn through one shared monochrome
// bitmap, the grid's own horizontal scroll bar and the keys and clicks that move through the dataset.
#include "display/hdbgrid.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/core/streams.h"

namespace qel {

namespace {

// The horizontal bar has five positions, 0 to kBarMax. HorzBarPosition only reports 0, 2 or 4, and
// thumb positions 1 and 3 page through the records.
constexpr int kBarMax = 4;
// This is the side of each square glyph and of every image in the indicator list.
constexpr int kIndicatorSize = 12;

// ---- indicator images ----------------------------------------------------------------------------

// The three indicator glyphs, black on a white (transparent) ground, registered as bitmap resources
// the first time a grid is made.
std::string IndicatorBitmap(int which) {
    // The glyph is drawn black on a white square, and its bytes come from saving the bitmap to a
    // memory stream.
    TBitmap bmp(kIndicatorSize, kIndicatorSize);
    TCanvas* cv = bmp.GetCanvas();
    cv->GetBrush()->SetColor(clWhite);
    cv->FillRect({0, 0, kIndicatorSize, kIndicatorSize});
    cv->GetPen()->SetColor(clBlack);
    cv->GetBrush()->SetColor(clBlack);
    // Index 0 and 1 pick their own glyph; any other index draws the insert mark.
    switch (which) {
    case 0: // an arrow pointing down at the record column
        cv->Polygon({{2, 3}, {9, 3}, {5, 8}, {6, 8}});
        break;
    case 1: // a pencil: the record is being edited
        for (int i = 0; i < 8; ++i) {
            cv->MoveTo(2 + i, 9 - i);
            cv->LineTo(4 + i, 9 - i);
        }
        cv->MoveTo(1, 10);
        cv->LineTo(3, 10);
        break;
    default: // an insert mark: a star of four strokes
        cv->MoveTo(5, 1);
        cv->LineTo(5, 10);
        cv->MoveTo(1, 5);
        cv->LineTo(10, 5);
        cv->MoveTo(2, 2);
        cv->LineTo(9, 9);
        cv->MoveTo(8, 2);
        cv->LineTo(1, 9);
        break;
    }
    TMemoryStream out;
    bmp.SaveToStream(out);
    return std::string(out.Bytes());
}

// call_once registers the resources once per process, however many grids are made. The order of
// the names gives the image list's indices 0, 1 and 2, which IndicatorIndex returns.
void RegisterIndicatorBitmaps() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* names[] = {"HDBGARROW", "HDBEDIT", "HDBINSERT"};
        for (int i = 0; i < 3; ++i) RegisterGraphicResource("BITMAP", names[i], IndicatorBitmap(i));
    });
}

// ---- the shared monochrome bitmap ----------------------------------------------------------------

// One bitmap serves every horizontal grid: made with the first grid, freed with the last, grown to the
// largest cell drawn. Grids live on the GUI thread only.
struct TSharedMono {
    // The bitmap is null while no grid exists.
    std::unique_ptr<TBitmap> Bitmap;
    // This counts the live grids; AcquireMono and ReleaseMono are paired by the grid's constructor
    // and destructor.
    int Users = 0;
};

TSharedMono& SharedMono() {
    static TSharedMono mono;
    return mono;
}

void AcquireMono() {
    TSharedMono& m = SharedMono();
    // Only the first user creates the bitmap, and it starts with no size. DrawCellText grows it.
    if (m.Users++ == 0) {
        m.Bitmap = std::make_unique<TBitmap>();
        m.Bitmap->SetMonochrome(true);
    }
}

void ReleaseMono() {
    TSharedMono& m = SharedMono();
    if (--m.Users == 0) m.Bitmap.reset();
}

// Both helpers leave the given font on the canvas, so drawing code assigns its own font again
// before it paints.
int TextHeightIn(TCanvas* cv, TFont* font, const char* text) {
    cv->GetFont()->Assign(font);
    return cv->TextHeight(text);
}

int TextWidthIn(TCanvas* cv, TFont* font, const std::string& text) {
    cv->GetFont()->Assign(font);
    return cv->TextWidth(text);
}

} // namespace

// ---- TqelHGridDataLink ---------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelHGridDataLink)

TqelHGridDataLink::TqelHGridDataLink(TqelCustomHDBGrid* grid) : FGrid(grid) {
    SetVisualControl(true);
}

// A name missing from the dataset, or no dataset at all, returns false and maps nothing. The map
// holds field positions, not pointers, and its capacity doubles from 8: the ninth field grows it
// to 16.
bool TqelHGridDataLink::AddMapping(const std::string& fieldName) {
    TDataSet* ds = DataSet();
    TField* f = ds ? ds->FindField(fieldName) : nullptr;
    if (!f) return false;
    // Once the map holds kHGridMaxMappedFields entries, the next field raises instead of being
    // mapped.
    if (FFieldMapSize >= kHGridMaxMappedFields)
        throw EInvalidGridOperation("Grid requested to display more than 256 columns");
    if (FFieldMapSize == static_cast<int>(FFieldMap.size()))
        FFieldMap.resize(FFieldMap.empty() ? 8 : FFieldMap.size() * 2);
    FFieldMap[static_cast<size_t>(FFieldMapSize++)] = f->GetIndex();
    return true;
}

void TqelHGridDataLink::ClearMapping() {
    // Only the count is reset; the capacity is kept for the next layout.
    FFieldMapSize = 0;
}

TField* TqelHGridDataLink::Fields(int index) const {
    // An index outside the map, or an inactive link, gives nullptr.
    if (index < 0 || index >= FFieldMapSize || !Active()) return nullptr;
    TDataSet* ds = DataSet();
    int i = FFieldMap[static_cast<size_t>(index)];
    // The stored position is checked against the dataset's current field count, because it was
    // taken at the last layout.
    if (!ds || i < 0 || i >= ds->FieldCount()) return nullptr;
    return ds->Fields().List()[static_cast<size_t>(i)];
}

void TqelHGridDataLink::ActiveChanged() {
    // The link callbacks below forward to the grid and do nothing without one.
    if (FGrid) FGrid->LinkActive(Active());
}

void TqelHGridDataLink::DataSetChanged() {
    if (FGrid) FGrid->DataChanged();
}

void TqelHGridDataLink::DataSetScrolled(int distance) {
    if (FGrid) FGrid->Scroll(distance);
}

void TqelHGridDataLink::LayoutChanged() {
    if (FGrid) FGrid->LayoutChanged();
}

void TqelHGridDataLink::EditingChanged() {
    // Leaving edit state drops the pending cell change, so a later write finds nothing to write.
    if (!Editing()) FModified = false;
    if (FGrid) FGrid->EditingChanged();
}

void TqelHGridDataLink::RecordChanged(TField* field) {
    // The field being written back from the editor needs no repaint of the editor's text.
    if (field && FInUpdateData) return;
    if (FGrid) FGrid->RecordChanged(field);
}

void TqelHGridDataLink::UpdateData() {
    // Nothing is written unless a cell change is pending.
    if (!FModified || !FGrid) return;
    // The flag stays set exactly while the grid writes, and it is cleared again if the write
    // throws, so RecordChanged stays suppressed for that span only.
    FInUpdateData = true;
    try {
        FGrid->UpdateData();
    } catch (...) {
        FInUpdateData = false;
        throw;
    }
    FInUpdateData = false;
}

// ---- TqelCustomHDBGrid ---------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomHDBGrid)

QEL_IMPLEMENT_CLASS(TqelHDBGrid, [](auto& c) {
    Publish(c, {"Align"});
    c.Property("AlignTitles", &TqelCustomHDBGrid::GetAlignTitles, &TqelCustomHDBGrid::SetAlignTitles)
        .Default(taLeftJustify);
    Publish(c, {"Anchors"});
    c.Property("BorderStyle", &TCustomGrid::GetBorderStyle, &TCustomGrid::SetBorderStyle).Default(bsSingle);
    Publish(c, {"Color"});
    c.Property("ColSizing", &TqelCustomHDBGrid::GetColSizing, &TqelCustomHDBGrid::SetColSizing)
        .Default(csNumCols);
    c.Property("ColWidth", &TqelCustomHDBGrid::GetColWidth, &TqelCustomHDBGrid::SetColWidth).Default(100);
    Publish(c, {"Constraints", "Ctl3D"});
    c.Property("DataSource", &TqelCustomHDBGrid::GetDataSource, &TqelCustomHDBGrid::SetDataSource);
    c.Property("DefaultDrawing", &TCustomGrid::GetDefaultDrawing, &TCustomGrid::SetDefaultDrawing)
        .Default(true);
    Publish(c, {"DragCursor", "DragMode", "Enabled"});
    c.Property("FixedColor", &TCustomGrid::GetFixedColor, &TCustomGrid::SetFixedColor).Default(clBtnFace);
    Publish(c, {"Font"});
    c.Property("NumCols", &TqelCustomHDBGrid::GetNumCols, &TqelCustomHDBGrid::SetNumCols).Default(1);
    c.Property("Options", &TqelCustomHDBGrid::GetOptions, &TqelCustomHDBGrid::SetOptions)
        .Default(kHDBGridStoredDefault);
    Publish(c, {"ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TqelCustomHDBGrid::GetReadOnly, &TqelCustomHDBGrid::SetReadOnly).Default(false);
    c.Property("ScrollBars", &TqelCustomHDBGrid::GetScrollBars, &TqelCustomHDBGrid::SetScrollBars)
        .Default(ssBoth);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Object("TitleFont", &TqelCustomHDBGrid::GetTitleFont, &TqelCustomHDBGrid::SetTitleFont);
    c.Property("TitleWidth", &TqelCustomHDBGrid::GetTitleWidth, &TqelCustomHDBGrid::SetTitleWidth)
        .Default(100);
    Publish(c, {"Visible"});
    c.Event("OnDrawDataCell", &TqelCustomHDBGrid::GetOnDrawDataCell, &TqelCustomHDBGrid::SetOnDrawDataCell);
    c.Event("OnRowEnter", &TqelCustomHDBGrid::GetOnRowEnter, &TqelCustomHDBGrid::SetOnRowEnter);
    c.Event("OnRowExit", &TqelCustomHDBGrid::GetOnRowExit, &TqelCustomHDBGrid::SetOnRowExit);
    PublishWinEvents(c);
})

TqelCustomHDBGrid::TqelCustomHDBGrid(TComponent* owner)
    : TCustomGrid(owner), FDataLink(std::make_unique<TqelHGridDataLink>(this)),
      FTitleFont(std::make_unique<TFont>()), FIndicators(std::make_unique<TImageList>(nullptr)) {
    // The shared bitmap is taken here and given back in the destructor.
    AcquireMono();
    // Registration must come before the resources are loaded by name just below.
    RegisterIndicatorBitmaps();
    FOwnHorzScrollBar = true;
    FIndicators->SetSize(kIndicatorSize, kIndicatorSize);
    for (const char* name : {"HDBGARROW", "HDBEDIT", "HDBINSERT"}) {
        TBitmap bmp;
        bmp.LoadFromResourceName(nullptr, name);
        // White is the mask colour, so each glyph's ground shows the indicator cell's colour.
        FIndicators->AddMasked(&bmp, clWhite);
    }
    FTitleFont->Assign(GetFont());
    // A later title-font change reaches TitleFontChanged.
    FTitleFont->SetOnChange(TNotifyEvent(this, &TqelCustomHDBGrid::TitleFontChanged));
    // The lock keeps the setters below from laying out a grid that is not ready.
    ++FLayoutLock;
    // FOptions is set first, so SetOptions sees no option change and asks for no relayout.
    FOptions = kHDBGridInitialOptions;
    SetOptions(kHDBGridInitialOptions);
    SetScrollBars(ssBoth);
    // The base grid only shows the vertical bar; the horizontal bar is the grid's own, kept by
    // UpdateHorzScrollBar.
    TCustomGrid::SetScrollBars(ssVertical);
    --FLayoutLock;
    DoSetBounds(0, 0, 320, 120);
}

TqelCustomHDBGrid::~TqelCustomHDBGrid() {
    // Marked at once: focus leaving the cell editor while the grid goes away must not write or refocus.
    Destroying();
    // The lock makes every later LayoutChanged return at once.
    ++FLayoutLock; // no layout while going away
    // The handler is removed so that a font change during teardown does not call back into the
    // grid.
    FTitleFont->SetOnChange({});
    // Detaching the link ends the callbacks from the dataset.
    FDataLink->SetDataSource(nullptr);
    ReleaseMono();
}

// ---- properties ----------------------------------------------------------------------------------

void TqelCustomHDBGrid::SetAlignTitles(TAlignment v) {
    if (v == FAlignTitles) return;
    FAlignTitles = v;
    // Only the title column shows titles, so only it is repainted, and only when it exists.
    if (GetFixedCols() > 0) InvalidateCol(0);
}

void TqelCustomHDBGrid::SetColSizing(TqelHDBGridColSizing v) {
    if (v == FColSizing) return;
    FColSizing = v;
    // csNumCols and hdgColumnResize cannot be on together: SetOptions would turn csNumCols into
    // csExact, so here the option goes instead.
    if (v == csNumCols && FOptions.Contains(hdgColumnResize)) {
        TqelHDBGridOptions o = FOptions;
        o.Exclude(hdgColumnResize);
        SetOptions(o);
    }
    LayoutChanged();
}

void TqelCustomHDBGrid::SetColWidth(int v) {
    // A width below 1 would divide by zero in best-fit sizing and give columns no room at all.
    v = std::max(v, 1);
    if (v == FColWidth) return;
    FColWidth = v;
    LayoutChanged();
}

void TqelCustomHDBGrid::SetNumCols(int v) {
    // At least one column, because csNumCols divides the width by this count.
    v = std::max(v, 1);
    if (v == FNumCols) return;
    FNumCols = v;
    LayoutChanged();
}

void TqelCustomHDBGrid::SetTitleWidth(int v) {
    // 0 is the smallest width; a negative one is raised to it.
    v = std::max(v, 0);
    if (v == FTitleWidth) return;
    FTitleWidth = v;
    LayoutChanged();
}

void TqelCustomHDBGrid::SetDataSource(TDataSource* v) {
    if (v == FDataLink->GetDataSource()) return;
    // The free notification moves from the old source to the new one, so Notification only ever
    // watches the source in use.
    if (TDataSource* old = FDataLink->GetDataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(v);
    if (v) v->FreeNotification(this);
    // This runs even for a null source, so the grid lays out empty and hides its editor.
    LinkActive(FDataLink->Active());
}

void TqelCustomHDBGrid::Notification(TComponent* component, TOperation operation) {
    TCustomGrid::Notification(component, operation);
    if (operation == opRemove && FDataLink && component == FDataLink->GetDataSource())
        FDataLink->SetDataSource(nullptr);
}

void TqelCustomHDBGrid::SetOptions(TqelHDBGridOptions v) {
    TqelHDBGridOptions old = FOptions;
    FOptions = v;
    // Resizing columns by hand gives them an exact width.
    if (v.Contains(hdgColumnResize) && FColSizing == csNumCols) FColSizing = csExact;
    // The base option set is built from scratch, so any base option not named here is off.
    TGridOptions g;
    if (v.Contains(hdgColumnResize)) g.Include(goColSizing);
    if (v.Contains(hdgRowResize)) {
        g.Include(goRowSizing);
        g.Include(goRowMoving);
    }
    if (v.Contains(hdgColLines)) {
        g.Include(goFixedVertLine);
        g.Include(goVertLine);
    }
    if (v.Contains(hdgRowLines)) {
        g.Include(goFixedHorzLine);
        g.Include(goHorzLine);
    }
    if (v.Contains(hdgTabs)) g.Include(goTabs);
    if (v.Contains(hdgEditing)) g.Include(goEditing);
    if (v.Contains(hdgAlwaysShowEditor)) g.Include(goAlwaysShowEditor);
    // Any layout set off by the base call is skipped; a single relayout follows below if needed.
    ++FLayoutLock;
    try {
        TCustomGrid::SetOptions(g);
    } catch (...) {
        --FLayoutLock;
        throw;
    }
    --FLayoutLock;
    bool relayout = false;
    // Only a change to one of these options lays the grid out again. The others are read where
    // they are used.
    for (TqelHDBGridOption o : {hdgEditing, hdgAlwaysShowEditor, hdgTitles, hdgIndicator, hdgColumnResize,
                                hdgColLines, hdgRowLines, hdgAlwaysShowSelection, hdgWordWrap})
        if (old.Contains(o) != v.Contains(o)) relayout = true;
    if (relayout) LayoutChanged();
}

void TqelCustomHDBGrid::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    // Turning read-only on hides the editor at once; turning it off shows nothing.
    if (v) HideEditor();
}

void TqelCustomHDBGrid::SetScrollBars(TScrollStyle v) {
    if (v == FScrollStyle) return;
    FScrollStyle = v;
    // The base class gets ssVertical or ssNone only. Example: ssHorizontal hides the base bar and
    // leaves only the grid's own horizontal bar.
    TCustomGrid::SetScrollBars(v == ssVertical || v == ssBoth ? ssVertical : ssNone);
    UpdateHorzScrollBar();
    LayoutChanged();
}

void TqelCustomHDBGrid::TitleFontChanged(TObject*) {
    // A change made by the user makes the grid stop following its parent's font. A copy made from
    // the parent's font, or made while loading, keeps ParentFont as it is.
    if (!FCopyingParentFont && !IsLoading()) SetParentFont(false);
    LayoutChanged();
}

// ---- selected field ------------------------------------------------------------------------------

TField* TqelCustomHDBGrid::GetSelectedField() const {
    // The indicator row gives index -1, and so nullptr.
    return FDataLink->Fields(GetRow() - GetFixedRows());
}

void TqelCustomHDBGrid::SetSelectedField(TField* v) {
    // The search is linear over the mapped fields; a field that is not shown, or nullptr, selects
    // nothing.
    if (!v) return;
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i) == v) {
            SelectFieldRow(i);
            return;
        }
}

void TqelCustomHDBGrid::SelectFieldRow(int fieldRow) {
    // The editor's text is written into the current field before the row changes.
    UpdateText();
    WriteEditor();
    int count = std::max(FieldCount(), 1);
    // Example: with five fields, -3 selects field 0 and 9 selects field 4. With none mapped, row 0
    // is used.
    fieldRow = std::clamp(fieldRow, 0, count - 1);
    int row = fieldRow + GetFixedRows();
    // The same row raises no events.
    if (row == GetRow() || row >= GetRowCount()) return;
    // An OnRowExit handler that selects a row itself moves there without a second exit event.
    if (!FRowChanging) {
        FRowChanging = true;
        int before = GetRow();
        try {
            RowExit();
        } catch (...) {
            FRowChanging = false;
            throw;
        }
        FRowChanging = false;
        // The handler moved the selection itself: its move stands.
        if (GetRow() != before) return;
    }
    if (!FOptions.Contains(hdgAlwaysShowEditor)) HideEditor();
    bool internal = FInternalMove;
    FInternalMove = true;
    try {
        // FInternalMove makes SelectCell let the move through, instead of treating it as a move in
        // the dataset.
        MoveCurrent(GetCol(), row, true, true);
    } catch (...) {
        FInternalMove = internal;
        throw;
    }
    FInternalMove = internal;
    RowEnter();
}

// The handlers run from copies: one may replace itself while it runs.
void TqelCustomHDBGrid::RowEnter() {
    TNotifyEvent e = FOnRowEnter;
    e(this);
}

void TqelCustomHDBGrid::RowExit() {
    TNotifyEvent e = FOnRowExit;
    e(this);
}

// Returns whether the grid or its cell editor holds the focus. At design time the grid takes no
// focus.
bool TqelCustomHDBGrid::AcquireFocus() {
    if (!Focused() && CanFocus() && !IsDesigning()) SetFocus();
    return Focused() || (FInplaceEdit && FInplaceEdit->Focused());
}

// All four must hold: an active link, a grid that is not read-only, a link that is not read-only
// and a dataset that can be modified.
bool TqelCustomHDBGrid::CanModifyData() const {
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    return ds && !FReadOnly && !FDataLink->GetReadOnly() && ds->CanModify();
}

// ---- layout --------------------------------------------------------------------------------------

void TqelCustomHDBGrid::LayoutChanged() {
    // A skipped layout is made up later: CreateWnd and Loaded both call this again.
    if (FLayoutLock || IsLoading() || IsDestroying() || !HandleAllocated()) return;
    ++FLayoutLock;
    try {
        int fixedCols = FOptions.Contains(hdgTitles) ? 1 : 0;
        // At least one column is kept beyond the fixed ones, so setting the fixed count below
        // leaves a record column.
        if (GetColCount() <= fixedCols) SetColCount(fixedCols + 1);
        TCustomGrid::SetFixedCols(fixedCols);
        TCanvas* cv = Canvas();
        // Example: a 13-pixel "W" gives rows 15 pixels high, or 16 with row lines.
        int rowHeight = TextHeightIn(cv, GetFont(), "W") + 2 + (FOptions.Contains(hdgRowLines) ? 1 : 0);
        int fixedRows = FOptions.Contains(hdgIndicator) ? 1 : 0;
        // The field map: every visible field of the dataset, in field order.
        FDataLink->ClearMapping();
        if (FDataLink->Active())
            for (TField* f : FDataLink->DataSet()->Fields().List())
                if (f->GetVisible()) FDataLink->AddMapping(f->GetFieldName());
        // At least one field row is kept, even when no field is mapped.
        int rows = std::max(FDataLink->MappedFieldCount(), 1) + fixedRows;
        // The fixed rows are dropped first when they would use up every row. Example: one fixed
        // row with a new total of one row.
        if (GetFixedRows() >= rows) TCustomGrid::SetFixedRows(0);
        SetRowCount(rows);
        TCustomGrid::SetFixedRows(fixedRows);
        // Heights set by hand are cleared; every row goes back to the default.
        FRows.Clear();
        SetDefaultRowHeight(rowHeight);
        // The indicator row takes the title font's height plus 4.
        if (fixedRows) SetRowHeights(0, TextHeightIn(cv, FTitleFont.get(), "W") + 4);
        SizeColumns();
        UpdateColumns();
        // Best fit depends on the room left by the vertical bar, which the new rows may have shown.
        if (FColSizing == csBestFit) {
            SizeColumns();
            UpdateColumns();
        }
    } catch (...) {
        --FLayoutLock;
        throw;
    }
    --FLayoutLock;
    // These run after the lock is released, so the column, bar and paint reflect the finished
    // layout.
    UpdateActiveColumn();
    UpdateHorzScrollBar();
    Invalidate();
}

void TqelCustomHDBGrid::SizeColumns() {
    // The reentry guard is cleared by Done's destructor on every return, including the early ones
    // and exceptions.
    if (FSizing || !HandleAllocated()) return;
    FSizing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FSizing};
    bool titles = FOptions.Contains(hdgTitles);
    bool lines = FOptions.Contains(hdgColLines);
    int fixed = titles ? 1 : 0;
    const TScrollBarInfo& vbar = GetScrollBarInfo(SB_VERT);
    int available = GetWidth() - 4;
    // The vertical bar's width is taken off only while that bar is shown and can scroll.
    if (vbar.Visible && vbar.Max > 0) available -= GetSystemMetrics(SM_CXVSCROLL);
    if (titles) available -= FTitleWidth;
    // The column width follows a narrower grid, but never down to nothing (it divides below).
    if (available > 0 && available < FColWidth && (FColSizing == csNumCols || FColSizing == csField))
        FColWidth = available;
    if (available <= 0) return;
    FCols.Clear();
    if (titles && FColSizing != csField) FCols.SetExtent(0, FTitleWidth);
    int first = 0, others = 0;
    switch (FColSizing) {
    case csNumCols:
        if (FNumCols == 1)
            first = others = available;
        else {
            // Example with 400 pixels, 3 columns and lines: w is 133, the others get 132 and the
            // first gets 133 + 1 - 1 = 133.
            int w = available / FNumCols;
            if (w <= 0) return;
            others = w - (lines ? 1 : 0);
            first = w + (available - w * FNumCols) - (lines ? 1 : 0);
            if (first <= 0) first = others;
        }
        break;
    case csBestFit: {
        // Example with 400 pixels and a width of 100: n is 3, the others get 100, and the first
        // gets 400 - 2 * 102 = 196.
        int n = available / (FColWidth + 1);
        if (n > 1) {
            others = FColWidth;
            int r = available - (n - 1) * (FColWidth + 2);
            first = r > 0 ? r : FColWidth + 1;
        } else
            first = others = available;
        break;
    }
    case csExact: first = others = FColWidth; break;
    case csField: {
        TCanvas* cv = Canvas();
        int digit = TextWidthIn(cv, GetFont(), "0");
        int w = 0, title = 0;
        for (int i = 0; i < FieldCount(); ++i)
            if (TField* f = Fields(i)) {
                // Example: a 7-pixel digit and a display width of 10 give 74. The widest field
                // sets the width, which is capped at the room available.
                w = std::max(w, digit * f->GetDisplayWidth() + 4);
                if (titles)
                    title = std::max(title, TextWidthIn(cv, FTitleFont.get(), f->GetDisplayLabel()) + 4);
            }
        w = std::min(w, available);
        // A measured label width replaces TitleWidth, which itself stays unchanged.
        if (titles) FCols.SetExtent(0, title > 0 ? title : FTitleWidth);
        if (w == 0) w = FColWidth;
        first = others = w;
        break;
    }
    }
    // This is the common width of the record columns, which RecordColumnWidth reports.
    FRecordWidth = others;
    // The record columns take the default width; the first one its own.
    int title = titles ? FCols.Extent(0) : 0;
    FCols.SetDefault(others);
    if (titles) FCols.SetExtent(0, title);
    FCols.SetExtent(fixed, first);
    ColWidthsChanged();
}

int TqelCustomHDBGrid::RecordColumnWidth() const {
    return FRecordWidth;
}

void TqelCustomHDBGrid::UpdateColumns() {
    int fixed = GetFixedCols();
    if (GetColCount() <= fixed) SetColCount(fixed + 1);
    if (FDataLink->Active() && FDataLink->DataSet() && !FDataLink->DataSet()->IsEmpty()) {
        // As many records as record columns fit: the visible count of a very wide grid is the answer.
        SetColCount(1000);
        // Counting starts at the first record column, so scrolled columns do not shrink the count.
        MoveTopLeft(fixed, GetTopRow());
        int visible = std::max(GetVisibleColCount(), 1);
        // The link buffers one record per visible column.
        FDataLink->SetBufferCount(visible);
        // Fewer records than buffer slots, near the end of a small dataset, give fewer columns. An
        // empty or inactive dataset keeps one blank record column.
        SetColCount(std::max(FDataLink->RecordCount(), 1) + fixed);
    } else
        SetColCount(fixed + 1);
    UpdateActiveColumn();
}

void TqelCustomHDBGrid::UpdateActiveColumn() {
    if (!FDataLink->Active()) return;
    // Example: with the title column, active buffer record 2 is grid column 3.
    int col = GetFixedCols() + FDataLink->GetActiveRecord();
    if (col >= GetColCount() || col == GetCol()) return;
    bool internal = FInternalMove;
    FInternalMove = true;
    try {
        // The move is marked internal, so SelectCell does not scroll the dataset again.
        MoveCurrent(col, GetRow(), true, false);
    } catch (...) {
        FInternalMove = internal;
        throw;
    }
    FInternalMove = internal;
}

// ---- the horizontal scroll bar -------------------------------------------------------------------

int TqelCustomHDBGrid::HorzBarPosition() const {
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    // The bar only reports the start, the end or the middle of the dataset.
    if (!ds || ds->Bof()) return 0;
    if (ds->Eof()) return kBarMax;
    return kBarMax / 2;
}

void TqelCustomHDBGrid::UpdateHorzScrollBar() {
    if (!HandleAllocated()) return;
    TScrollBarInfo info{};
    info.Visible = FScrollStyle == ssHorizontal || FScrollStyle == ssBoth;
    info.Max = kBarMax;
    info.Page = 1;
    info.Pos = HorzBarPosition();
    const TScrollBarInfo& cur = GetScrollBarInfo(SB_HORZ);
    // An unchanged bar is not set again.
    if (cur.Visible == info.Visible && cur.Max == info.Max && cur.Page == info.Page && cur.Pos == info.Pos)
        return;
    SetScrollBarInfo(SB_HORZ, info);
}

void TqelCustomHDBGrid::ScrollHorizontal(int code, int pos) {
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    if (!ds) return;
    int visible = std::max(FDataLink->RecordCount(), 1);
    int active = FDataLink->GetActiveRecord();
    // A pending cell edit is written before the dataset moves.
    UpdateText();
    switch (code) {
    // Example with 5 buffered records and active record 2: a left arrow moves by -3, just before
    // the first shown record, and a right arrow moves by 3, just past the last one.
    case SB_LINELEFT: ds->MoveBy(-(active + 1)); break;
    case SB_LINERIGHT: ds->MoveBy(FDataLink->RecordCount() - active); break;
    case SB_PAGELEFT: ds->MoveBy(-visible); break;
    case SB_PAGERIGHT: ds->MoveBy(visible); break;
    case SB_THUMBPOSITION:
        switch (pos) {
        // Thumb positions 0 and 4 jump to the ends, and 1 and 3 move by a page. Position 2 does
        // nothing.
        case 0: ds->First(); break;
        case 1: ds->MoveBy(-visible); break;
        case 3: ds->MoveBy(visible); break;
        case kBarMax: ds->Last(); break;
        default: break;
        }
        break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    default: break;
    }
    UpdateHorzScrollBar();
}

void TqelCustomHDBGrid::TimedScroll(unsigned direction) {
    // Dragging past the left or right edge moves through the records as the bar's arrows do.
    if (direction & 1) ScrollHorizontal(SB_LINELEFT, 0);
    if (direction & 2) ScrollHorizontal(SB_LINERIGHT, 0);
    if (direction & (4 | 8)) TCustomGrid::TimedScroll(direction & (4 | 8));
}

// ---- link callbacks ------------------------------------------------------------------------------

void TqelCustomHDBGrid::LinkActive(bool active) {
    if (!active) {
        // A link that goes inactive drops any pending cell text and hides the editor.
        FDataLink->SetModified(false);
        HideEditor();
    }
    LayoutChanged();
    UpdateHorzScrollBar();
}

void TqelCustomHDBGrid::DataChanged() {
    if (!HandleAllocated()) return;
    // Columns are only recounted outside a layout, with the lock held, so changes to the column
    // count do not start a layout of their own.
    if (!FLayoutLock) {
        ++FLayoutLock;
        try {
            UpdateColumns();
        } catch (...) {
            --FLayoutLock;
            throw;
        }
        --FLayoutLock;
    }
    UpdateHorzScrollBar();
    Invalidate();
    // The editor reloads from the field unless the user's text is pending.
    if (!FDataLink->GetModified()) InvalidateEditor();
}

int TqelCustomHDBGrid::RowsBottom() const {
    const int ch = GetClientHeight();
    int at = 0;
    // The fixed rows are added first, then the rows from the top one down, stopping once the
    // client height is reached. Example: a 100-pixel client with 16-pixel pitches gives min(112,
    // 100) = 100.
    for (int r = 0; r < GetFixedRows() && at < ch; ++r) at += RowPitch(r);
    for (int r = std::max(GetTopRow(), GetFixedRows()); r < GetRowCount() && at < ch; ++r) at += RowPitch(r);
    return std::min(at, ch);
}

void TqelCustomHDBGrid::InvalidateRecordCol(int col) {
    if (!HandleAllocated()) return;
    // A column with no cell on screen is not invalidated.
    TRect r = CellRect(col, 0);
    if (r.IsEmpty()) return;
    // The rectangle spans the column's cells down through the field rows, including the line after
    // the column.
    TRect u{r.Left, 0, r.Right + GetGridLineWidth(), RowsBottom()};
    InvalidateRect(Handle(), &u, false);
}

void TqelCustomHDBGrid::Scroll(int distance) {
    if (!HandleAllocated()) return;
    int oldCol = GetCol();
    // The old column is repainted so the indicator and selection leave it.
    InvalidateRecordCol(oldCol);
    // Example: five record columns while the link now holds three records.
    if (GetColCount() - GetFixedCols() != std::max(FDataLink->RecordCount(), 1)) {
        // The window holds another number of records (the dataset grew or shrank): lay out the columns.
        DataChanged();
        return;
    }
    UpdateHorzScrollBar();
    UpdateActiveColumn();
    InvalidateRecordCol(GetCol());
    if (distance == 0) return;
    HideEditor();
    int visible = GetColCount() - GetFixedCols();
    // Under csNumCols and csBestFit the first record column has its own width, so the columns do
    // not share one pitch and the whole grid is repainted.
    if (std::abs(distance) > visible || FColSizing == csNumCols || FColSizing == csBestFit) {
        Invalidate();
    } else {
        // Every record column has the same pitch here: its width plus the line after it. The records
        // move sideways by that much per record; what comes into view is painted anew.
        int pitch = ColPitch(GetFixedCols());
        // Only the field rows move: the grid's colour below them stays as it is.
        TRect area = GetClientRect();
        area.Left = FixedWidth();
        area.Top = FixedHeight();
        area.Bottom = RowsBottom();
        // A pending edit is drawn from FEditText in the current cell, so the whole grid is
        // repainted rather than scrolled.
        if (FDataLink->GetModified() || pitch <= 0 || area.IsEmpty())
            Invalidate();
        else {
            // Example: a distance of 2 with a pitch of 101 shifts the field rows 202 pixels left,
            // and SW_INVALIDATE marks the uncovered strip.
            ScrollWindowEx(Handle(), -distance * pitch, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
            // The indicator row does not scroll, and its cells are blank but for the active record's:
            // only the cell that showed the indicator and the one that shows it now change.
            if (GetFixedRows() > 0) {
                if (FIndicatorCol >= 0) InvalidateCell(FIndicatorCol, 0);
                InvalidateCell(GetCol(), 0);
            }
            // Cells beyond the last record column keep the grid's colour (what moved there is
            // painted over; below the field rows nothing moved).
            TRect tail = CellRect(GetColCount() - 1, std::max(GetFixedRows(), 0));
            if (!tail.IsEmpty()) {
                TRect rest{tail.Right, 0, GetClientWidth(), RowsBottom()};
                InvalidateRect(Handle(), &rest, false);
            }
        }
    }
    // The editor was hidden for the scroll and is shown again when it is always wanted.
    if (FOptions.Contains(hdgAlwaysShowEditor)) ShowEditor();
}

void TqelCustomHDBGrid::RecordChanged(TField* field) {
    if (!HandleAllocated()) return;
    InvalidateRecordCol(GetCol());
    // The editor reloads only when no edit is pending and the change touched its field, or every
    // field (nullptr).
    if (!FDataLink->GetModified() && (!field || field == GetSelectedField())) InvalidateEditor();
}

void TqelCustomHDBGrid::EditingChanged() {
    // A change of edit state changes the glyph in the current column's indicator cell.
    if (FOptions.Contains(hdgIndicator) && HandleAllocated()) InvalidateCell(GetCol(), 0);
}

void TqelCustomHDBGrid::UpdateData() {
    TField* f = GetSelectedField();
    FDataLink->SetModified(false);
    // The editor's text goes through the field's text conversion; without a selected field only
    // the flag is cleared.
    if (f) f->SetText(FEditText);
}

void TqelCustomHDBGrid::WriteEditor() {
    if (!FDataLink->GetModified()) return;
    // The link writes back only while a cell change is pending.
    FDataLink->UpdateRecord();
}

// ---- grid operations -----------------------------------------------------------------------------

bool TqelCustomHDBGrid::CanEditAcceptKey(char key) {
    TField* f = GetSelectedField();
    // Each field decides which characters it accepts.
    return FDataLink->Active() && f && f->IsValidChar(key);
}

bool TqelCustomHDBGrid::CanEditModify() {
    FCanEditModify = false;
    if (FReadOnly || !FOptions.Contains(hdgEditing) || !FDataLink->Active() || FDataLink->GetReadOnly())
        return false;
    TField* f = GetSelectedField();
    if (!f || !f->CanModify()) return false;
    // Asking to modify puts the dataset in edit state through the link. Only when that succeeds is
    // the change marked pending.
    FDataLink->Edit();
    FCanEditModify = FDataLink->Editing();
    if (FCanEditModify) FDataLink->SetModified(true);
    return FCanEditModify;
}

bool TqelCustomHDBGrid::CanEditShow() {
    if (FLayoutLock || !FOptions.Contains(hdgEditing) || !FDataLink->Active() || FReadOnly) return false;
    TField* f = GetSelectedField();
    // A blob field gets an editor only if it has an OnSetText handler.
    if (!f || (f->IsBlob() && !f->GetOnSetText())) return false;
    return TCustomGrid::CanEditShow();
}

int TqelCustomHDBGrid::GetEditLimit() {
    TField* f = GetSelectedField();
    // String and fixed-char fields limit the editor to the field's size; any other type returns 0.
    if (f && (f->DataType() == ftString || f->DataType() == ftFixedChar)) return f->GetSize();
    return 0;
}

std::string TqelCustomHDBGrid::GetEditMask(int, int row) {
    TField* f = Fields(row - GetFixedRows());
    return f ? f->GetEditMask() : std::string();
}

std::string TqelCustomHDBGrid::GetEditText(int, int row) {
    // Pending text wins over the field's stored text.
    if (FDataLink->GetModified()) return FEditText;
    TField* f = Fields(row - GetFixedRows());
    return f ? f->GetText() : std::string();
}

void TqelCustomHDBGrid::SetEditText(int col, int row, const std::string& value) {
    // The text is only kept here until UpdateData writes it into the field.
    FEditText = value;
    InvalidateCell(col, row);
}

void TqelCustomHDBGrid::RowMoved(int fromIndex, int toIndex) {
    // The rows are the dataset's fields: moving a row moves its field, and the dataset's layout change
    // lays the grid out again.
    TField* moved = Fields(fromIndex - GetFixedRows());
    TField* target = Fields(toIndex - GetFixedRows());
    if (moved && target && moved != target) moved->SetIndex(target->GetIndex());
}

void TqelCustomHDBGrid::ColWidthsChanged() {
    TCustomGrid::ColWidthsChanged();
    // Only a drag by the user counts: MouseUp sets FUserSizing. Widths set by a layout, which
    // holds the lock, are ignored.
    if (!FUserSizing || FLayoutLock) return;
    FUserSizing = false;
    int fixed = GetFixedCols();
    if (FSizingIndex < fixed) {
        // The title column's border: the title width follows it (field sizing measures the titles).
        if (FColSizing != csField) FTitleWidth = GetColWidths(0);
        LayoutChanged();
        return;
    }
    // The dragged record column gives the width (all record columns share it after the layout).
    int width = GetColWidths(FSizingIndex >= fixed && FSizingIndex < GetColCount() ? FSizingIndex : fixed);
    if (FColSizing == csBestFit || FColSizing == csExact) {
        FColWidth = std::max(width, 1);
        LayoutChanged();
    } else if (FColSizing == csField && FDataLink->Active()) {
        int digit = std::max(TextWidthIn(Canvas(), GetFont(), "0"), 1);
        // Example: an 80-pixel column with a 7-pixel digit gives (80 - 3 + 3) / 7 = 11 characters
        // for every mapped field.
        int chars = std::max((width - 3 + digit / 2) / digit, 1);
        for (int i = 0; i < FieldCount(); ++i)
            if (TField* f = Fields(i)) f->SetDisplayWidth(chars);
        LayoutChanged();
    }
}

bool TqelCustomHDBGrid::SelectCell(int col, int row) {
    // Internal moves and an inactive link pass through to the base grid.
    if (FInternalMove || !FDataLink->Active()) return true;
    TDataSet* ds = FDataLink->DataSet();
    if (row != GetRow()) SelectFieldRow(row - GetFixedRows());
    if (col != GetCol()) {
        // Another column is another record: the dataset moves and the link puts the column in place.
        UpdateText();
        // Example: clicking column 4 from column 2 moves the dataset by 2. The link's scroll then
        // moves the current column.
        ds->MoveBy(col - GetCol());
    }
    // The base grid never moves the cell itself; the row and column follow from the moves above.
    return false;
}

// ---- drawing -------------------------------------------------------------------------------------

int TqelCustomHDBGrid::IndicatorIndex() const {
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    if (!ds) return -1;
    switch (ds->State()) {
    // Browse and every other state show the arrow; a missing dataset shows nothing.
    case dsEdit: return 1;
    case dsInsert: return 2;
    default: return 0;
    }
}

void TqelCustomHDBGrid::DrawCellText(const TRect& rect, const std::string& text, TAlignment alignment,
                                     bool wordWrap) {
    TSharedMono& mono = SharedMono();
    if (!mono.Bitmap || rect.IsEmpty()) return;
    TCanvas* cv = Canvas();
    int w = rect.Width(), h = rect.Height();
    // The shared bitmap only ever grows, to the largest cell any grid has drawn.
    if (mono.Bitmap->GetWidth() < w || mono.Bitmap->GetHeight() < h)
        mono.Bitmap->SetSize(std::max(mono.Bitmap->GetWidth(), w), std::max(mono.Bitmap->GetHeight(), h));
    TCanvas* mc = mono.Bitmap->GetCanvas();
    mc->GetFont()->Assign(cv->GetFont());
    mc->GetFont()->SetColor(clBlack);
    mc->GetBrush()->SetColor(clWhite);
    mc->GetBrush()->SetStyle(bsSolid);
    // The bitmap is cleared to white for the whole cell before the text is drawn in black.
    mc->FillRect({0, 0, w, h});
    UINT flags = 0;
    switch (alignment) {
    case taRightJustify: flags = DT_RIGHT; break;
    // Centred text wraps, expands tabs and shows an ampersand as it is.
    case taCenter: flags = DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX; break;
    default: flags = DT_LEFT; break;
    }
    // Word wrap adds to the alignment flags, so right-aligned text can wrap too.
    if (wordWrap) flags |= DT_WORDBREAK;
    // The text keeps a 2-pixel margin at the top left and 1 pixel at the bottom right.
    TRect tr{2, 2, w - 1, h - 1};
    mc->GetBrush()->SetStyle(bsClear);
    // Handle, font and brush are made current before the raw DrawText call uses the handle.
    mc->RequiredState({csHandleValid, csFontValid, csBrushValid});
    DrawText(mc->GetHandle(), text, &tr, flags);
    mc->GetBrush()->SetStyle(bsSolid);
    // Black becomes the text colour and white the background: the cell keeps the canvas's colours and
    // nothing is drawn outside it.
    HDC dc = cv->GetHandle();
    COLORREF oldText = SetTextColor(dc, ColorToColorRef(cv->GetFont()->GetColor()));
    COLORREF oldBk = SetBkColor(dc, ColorToColorRef(cv->GetBrush()->GetColor()));
    BitBlt(dc, rect.Left, rect.Top, w, h, mc->GetHandle(), 0, 0, SRCCOPY);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
}

void TqelCustomHDBGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    TCanvas* cv = Canvas();
    int dataCol = col - GetFixedCols();
    int fieldRow = row - GetFixedRows();
    bool fixed = dataCol < 0 || fieldRow < 0;
    if (fixed) {
        cv->GetFont()->Assign(FTitleFont.get());
        cv->GetBrush()->SetColor(GetFixedColor());
        cv->FillRect(rect);
        if (dataCol < 0) {
            TField* f = fieldRow >= 0 ? Fields(fieldRow) : nullptr;
            // The title column shows the field's label; the corner cell stays blank.
            if (f) DrawCellText(rect, f->GetDisplayLabel(), FAlignTitles, false);
        } else if (FDataLink->Active() && dataCol == FDataLink->GetActiveRecord()) {
            int index = IndicatorIndex();
            if (index >= 0) {
                int x = rect.Left + (rect.Width() - FIndicators->GetWidth()) / 2;
                int y = rect.Top + (rect.Height() - FIndicators->GetHeight()) / 2;
                FIndicators->Draw(cv, x, y, index, true);
            }
            // Scroll reads this column to repaint the cell that showed the indicator.
            FIndicatorCol = col;
        }
        // With both kinds of line on, every fixed cell gets a highlight on its left and top edges.
        if (FOptions.Contains(hdgColLines) && FOptions.Contains(hdgRowLines)) {
            cv->GetPen()->SetColor(clBtnHighlight);
            cv->GetPen()->SetStyle(psSolid);
            cv->MoveTo(rect.Left, rect.Bottom - 1);
            cv->LineTo(rect.Left, rect.Top);
            cv->LineTo(rect.Right, rect.Top);
        }
        return;
    }
    TField* f = Fields(fieldRow);
    // A column beyond the buffered records, or a row without a field, is painted blank.
    if (!FDataLink->Active() || !f || dataCol >= FDataLink->RecordCount()) {
        cv->GetBrush()->SetColor(GetColor());
        cv->FillRect(rect);
        return;
    }
    int old = FDataLink->GetActiveRecord();
    // The link's active record is switched to this column's record so the field reads its value,
    // and it is put back even when drawing throws.
    FDataLink->SetActiveRecord(dataCol);
    try {
        bool current = col == GetCol() && row == GetRow();
        std::string text = current && FDataLink->GetModified() ? FEditText : f->DisplayText();
        bool highlight =
            state.Contains(gdSelected) && (FOptions.Contains(hdgAlwaysShowSelection) || Focused());
        cv->GetFont()->Assign(GetFont());
        if (highlight) {
            cv->GetBrush()->SetColor(clHighlight);
            cv->GetFont()->SetColor(clHighlightText);
        } else
            cv->GetBrush()->SetColor(GetColor());
        // With DefaultDrawing off, only the canvas colours are prepared and OnDrawDataCell paints
        // the cell.
        if (GetDefaultDrawing()) {
            cv->FillRect(rect);
            DrawCellText(rect, text, f->GetAlignment(), FOptions.Contains(hdgWordWrap));
        }
        DrawDataCell(rect, f, state);
    } catch (...) {
        FDataLink->SetActiveRecord(old);
        throw;
    }
    FDataLink->SetActiveRecord(old);
}

void TqelCustomHDBGrid::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state) {
    FOnDrawDataCell(this, rect, field, state);
}

// ---- keys ----------------------------------------------------------------------------------------

bool TqelCustomHDBGrid::InsertingUntouched() const {
    TDataSet* ds = FDataLink->DataSet();
    // A record counts as untouched while it is being inserted and neither the dataset nor the cell
    // editor has a change.
    return ds && ds->State() == dsInsert && !ds->Modified() && !FDataLink->GetModified();
}

bool TqelCustomHDBGrid::PriorRecord() {
    TDataSet* ds = FDataLink->DataSet();
    UpdateText();
    // An untouched record appended at the end is cancelled instead of moving left. Otherwise the
    // result says whether MoveBy moved, which it does not at the first record.
    if (InsertingUntouched() && ds->Eof()) {
        ds->Cancel();
        return true;
    }
    return ds->MoveBy(-1) != 0;
}

bool TqelCustomHDBGrid::NextRecord() {
    TDataSet* ds = FDataLink->DataSet();
    UpdateText();
    if (InsertingUntouched()) {
        // At the end an untouched new record returns false, so a second record is never appended.
        // Elsewhere it is cancelled.
        if (ds->Eof()) return false;
        ds->Cancel();
        return true;
    }
    bool moved = ds->MoveBy(1) != 0;
    // Past the last record a new one is appended, unless the grid (or the dataset) is read-only.
    if (ds->Eof() && CanModifyData() && FOptions.Contains(hdgEditing)) {
        ds->Append();
        moved = true;
    }
    return moved;
}

void TqelCustomHDBGrid::KeyDown(uint16_t& key, TShiftState shift) {
    // OnKeyDown runs first; a handler that sets the key to 0 stops the grid from handling it.
    FOnKeyDown(this, key, shift);
    if (key == 0 || !FDataLink->Active()) return;
    if (!CanGridAcceptKey(key, shift)) {
        key = 0;
        return;
    }
    TDataSet* ds = FDataLink->DataSet();
    bool ctrl = shift.Contains(ssCtrl);
    int fieldRow = FieldRow();
    int lastField = std::max(FieldCount() - 1, 0);
    // These are offsets from the active record. Example: 5 buffered records with active record 2
    // give -2 and 2.
    int firstVisible = -FDataLink->GetActiveRecord();
    int lastVisible = FDataLink->RecordCount() - 1 - FDataLink->GetActiveRecord();
    auto moveBy = [&](int d) {
        UpdateText();
        if (d != 0) ds->MoveBy(d);
    };
    switch (key) {
    case VK_LEFT:
        if (ctrl)
            moveBy(firstVisible);
        else
            PriorRecord();
        break;
    case VK_RIGHT:
        if (ctrl)
            moveBy(lastVisible);
        else
            NextRecord();
        break;
    case VK_PRIOR:
        if (ctrl)
            moveBy(firstVisible);
        else if (fieldRow == 0)
            PriorRecord();
        else
            SelectFieldRow(fieldRow - GetVisibleRowCount());
        break;
    case VK_NEXT:
        if (ctrl)
            moveBy(lastVisible);
        else if (fieldRow >= lastField)
            NextRecord();
        else
            SelectFieldRow(fieldRow + GetVisibleRowCount());
        break;
    case VK_UP: SelectFieldRow(ctrl ? 0 : fieldRow - 1); break;
    case VK_DOWN: SelectFieldRow(ctrl ? lastField : fieldRow + 1); break;
    case VK_HOME:
        if (ctrl) {
            UpdateText();
            ds->First();
            SelectFieldRow(0);
        } else if (fieldRow == 0) {
            UpdateText();
            ds->First();
        } else
            SelectFieldRow(0);
        break;
    case VK_END:
        if (ctrl) {
            UpdateText();
            ds->Last();
            SelectFieldRow(lastField);
        } else if (fieldRow >= lastField) {
            UpdateText();
            ds->Last();
        } else
            SelectFieldRow(lastField);
        break;
    case VK_TAB:
        if (!FOptions.Contains(hdgTabs) || shift.Contains(ssAlt)) return;
        if (shift.Contains(ssShift)) {
            // At the first field of the first record there is nowhere to wrap to.
            if (fieldRow > 0)
                SelectFieldRow(fieldRow - 1);
            else if (PriorRecord())
                SelectFieldRow(lastField);
        } else {
            if (fieldRow < lastField)
                SelectFieldRow(fieldRow + 1);
            else if (NextRecord())
                SelectFieldRow(0);
        }
        break;
    case VK_DELETE:
        // Only Ctrl+Delete deletes; a plain Delete goes on to the base grid.
        if (!ctrl) return;
        if (!FReadOnly && CanModifyData() && !ds->IsEmpty() &&
            (!FOptions.Contains(hdgConfirmDelete) ||
             MessageDlg("Delete record?", mtConfirmation, mbOKCancel, 0) != mrCancel)) {
            // The pending cell text is dropped before the record goes.
            FDataLink->SetModified(false);
            HideEditor();
            ds->Delete();
        }
        break;
    case VK_INSERT:
        // Only an unmodified Insert inserts.
        if (!shift.Empty()) return;
        if (CanModifyData()) {
            UpdateText();
            ds->Insert();
        }
        break;
    case VK_ESCAPE:
        if (FDataLink->GetModified()) {
            // The cell's change is undone; the record stays in edit state.
            FDataLink->SetModified(false);
            if (FInplaceEdit && FInplaceEdit->Visible()) {
                FInplaceEdit->UpdateContents();
                FInplaceEdit->SelectAll();
            }
            InvalidateCell(GetCol(), GetRow());
        } else if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Cancel();
        if (!FOptions.Contains(hdgAlwaysShowEditor)) HideEditor();
        break;
    case VK_F2:
        if (FOptions.Contains(hdgEditing)) ShowEditor();
        break;
    // Keys not handled here go on to the base grid; handled ones are cleared at the end.
    default: return;
    }
    key = 0;
}

void TqelCustomHDBGrid::KeyPress(char& key) {
    // Enter writes the cell into the field unless the editor is always shown; the base grid then
    // gets the key.
    if (key == '\r' && FDataLink->Active() && !FOptions.Contains(hdgAlwaysShowEditor)) {
        UpdateText();
        WriteEditor();
    }
    TCustomGrid::KeyPress(key);
}

// ---- mouse ---------------------------------------------------------------------------------------

void TqelCustomHDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A press that cannot take the focus does nothing.
    if (!AcquireFocus()) return;
    // The window's double-click message has raised OnDblClick already; the press does nothing more.
    if (button == mbLeft && shift.Contains(ssDouble)) return;
    TGridState sizing = gsNormal;
    int index = -1, pos = 0, ofs = 0;
    CalcSizingState(x, y, sizing, index, pos, ofs);
    TGridCoord cell = MouseCoord(x, y);
    bool indicatorRow = GetFixedRows() > 0 && cell.Y == 0 && cell.X >= GetFixedCols();
    bool titleCol = GetFixedCols() > 0 && cell.X == 0 && cell.Y >= GetFixedRows();
    // A left click on the indicator row picks a record, and one on the title column picks a field.
    // While resizing is on, these clicks go to the base grid so the borders can be dragged, except
    // at design time.
    bool handled = FDataLink->Active() && button == mbLeft && sizing == gsNormal &&
                   ((indicatorRow && (!FOptions.Contains(hdgColumnResize) || IsDesigning())) ||
                    (titleCol && (!FOptions.Contains(hdgRowResize) || IsDesigning())));
    if (!handled) {
        TCustomGrid::MouseDown(button, shift, x, y);
        return;
    }
    int col = indicatorRow ? cell.X : GetCol();
    int row = titleCol ? cell.Y : GetRow();
    // Clicking the current cell opens the editor. A click in another row selects that field, and
    // one in another column moves the dataset by the difference.
    if (col == GetCol() && row == GetRow())
        ShowEditor();
    else if (row != GetRow())
        SelectFieldRow(row - GetFixedRows());
    else {
        UpdateText();
        FDataLink->DataSet()->MoveBy(col - GetCol());
    }
    // Handled presses skip the base grid and raise OnMouseDown here.
    FOnMouseDown(this, button, shift, x, y);
}

void TqelCustomHDBGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The flag is set for the base call only, so widths changed when a column drag ends are
    // treated as set by the user.
    FUserSizing = GetGridState() == gsColSizing;
    try {
        TCustomGrid::MouseUp(button, shift, x, y);
    } catch (...) {
        FUserSizing = false;
        throw;
    }
    FUserSizing = false;
}

// ---- focus, size, window -------------------------------------------------------------------------

void TqelCustomHDBGrid::DoExit() {
    TCustomGrid::DoExit();
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    if (!ds || IsDestroying()) return;
    try {
        // With hdgCancelOnExit an untouched new record is dropped; otherwise any pending cell text
        // is written.
        if (FOptions.Contains(hdgCancelOnExit) && InsertingUntouched())
            ds->Cancel();
        else
            WriteEditor();
    } catch (...) {
        // The value the field refused stays in the grid, which keeps the focus.
        if (CanFocus()) SetFocus();
        throw;
    }
}

void TqelCustomHDBGrid::Resize() {
    TCustomGrid::Resize();
    // A resize caused during a layout does not start another one.
    if (!FLayoutLock) LayoutChanged();
}

void TqelCustomHDBGrid::CreateWnd() {
    TCustomGrid::CreateWnd();
    // Layout needs the window handle, so it first runs once the window exists.
    LayoutChanged();
}

void TqelCustomHDBGrid::Loaded() {
    TCustomGrid::Loaded();
    // The stored width may have been cut by an earlier, narrower layout: apply it again.
    int w = FColWidth;
    // Zeroing the width first makes SetColWidth see a change and apply the stored value.
    FColWidth = 0;
    SetColWidth(w);
    LayoutChanged();
}

void TqelCustomHDBGrid::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_HSCROLL:
        // A zero LParam means the grid's own bar, not a scroll-bar control. The low word gives the
        // scroll code and the high word the thumb position.
        if (m.LParam == 0) {
            if (!Focused() && CanFocus() && !IsDesigning()) SetFocus();
            ScrollHorizontal(m.WParamLo(), m.WParamHi());
        }
        // The message never reaches the base grid, so its columns do not scroll.
        return;
    case WM_GETDLGCODE:
        TCustomGrid::Dispatch(m);
        // Arrow keys are always kept for the grid; Tab is kept only with hdgTabs.
        m.Result |= DLGC_WANTARROWS;
        if (FOptions.Contains(hdgTabs)) m.Result |= DLGC_WANTTAB;
        return;
    case CM_PARENTFONTCHANGED:
        TCustomGrid::Dispatch(m);
        // The flag marks this copy as coming from the parent, so TitleFontChanged keeps ParentFont
        // on.
        if (GetParentFont()) {
            FCopyingParentFont = true;
            try {
                FTitleFont->Assign(GetFont());
            } catch (...) {
                FCopyingParentFont = false;
                throw;
            }
            FCopyingParentFont = false;
        }
        LayoutChanged();
        return;
    case CM_FONTCHANGED:
        TCustomGrid::Dispatch(m);
        LayoutChanged();
        return;
    default: break;
    }
    TCustomGrid::Dispatch(m);
}

} // namespace qel
