#pragma once
// The horizontal data grid: a data grid turned on its side. Each record of the dataset is a column and
// each visible field a row; a fixed column on the left holds the field titles and a fixed row on top the
// record indicator (an arrow on the current record, a pencil while it is edited, an insert mark while it
// is inserted).
//
//   auto* grid = new TqelHDBGrid(form);
//   grid->SetParent(form);
//   grid->SetDataSource(biolife);          // one row per visible field
//   grid->SetColSizing(csExact);           // record columns of ColWidth pixels, as many as fit
//   grid->SetColWidth(120);
//   grid->SetOnRowEnter([&](TObject*) { status->SetCaption(grid->GetSelectedField()->GetFieldName()); });
//
// The grid fetches only the records it shows: its data link's BufferCount is the number of record
// columns in view, so a table of a million records costs the same as one of ten.
//
// Keys: Left/Right move between records (Right past the last one appends, Left on an untouched appended
// record cancels it), Up/Down between fields; Ctrl+Left/Right go to the first/last record in view,
// Ctrl+Up/Down to the first/last field; Home/End go to the first/last field, then to the first/last
// record; Insert inserts, Ctrl+Delete deletes (after "Delete record?" with hdgConfirmDelete); F2 opens
// the editor, Escape undoes the cell and then cancels the record.
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/grids.h"
#include "platform/data/dataset.h"
#include "platform/graphics/imagelist.h"

namespace qel {

QEL_ENUM(TqelHDBGridColSizing, csNumCols, csBestFit, csExact, csField)
QEL_ENUM(TqelHDBGridOption, hdgEditing, hdgAlwaysShowEditor, hdgTitles, hdgIndicator, hdgColumnResize,
         hdgRowResize, hdgColLines, hdgRowLines, hdgTabs, hdgAlwaysShowSelection, hdgConfirmDelete,
         hdgCancelOnExit, hdgWordWrap)
using TqelHDBGridOptions = Set<TqelHDBGridOption>;

// Everything but hdgAlwaysShowEditor and hdgAlwaysShowSelection: what a new grid starts with.
inline const TqelHDBGridOptions kHDBGridInitialOptions{
    hdgEditing,  hdgTitles, hdgIndicator,     hdgColumnResize, hdgRowResize, hdgColLines,
    hdgRowLines, hdgTabs,   hdgConfirmDelete, hdgCancelOnExit, hdgWordWrap};
// The default stored in form files: the initial options without hdgWordWrap, so a grid that keeps
// word wrapping writes its options.
inline const TqelHDBGridOptions kHDBGridStoredDefault{
    hdgEditing,  hdgTitles,   hdgIndicator, hdgColumnResize,  hdgRowResize,
    hdgColLines, hdgRowLines, hdgTabs,      hdgConfirmDelete, hdgCancelOnExit};

// The most fields a grid maps to rows.
constexpr int kHGridMaxMappedFields = 16379;

using TDrawDataCellEvent =
    TEvent<void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;

class TqelCustomHDBGrid;

// The grid's data link: its buffer is the grid's window of records, and its field map lists the
// dataset's fields shown as rows.
class TqelHGridDataLink : public TDataLink {
    QEL_CLASS(TqelHGridDataLink, TDataLink)
    explicit TqelHGridDataLink(TqelCustomHDBGrid* grid = nullptr);
    TqelCustomHDBGrid* Grid() const { return FGrid; }

    // Adds the field `fieldName` of the dataset as the next row; false when there is no such field.
    // More than kHGridMaxMappedFields raise EInvalidGridOperation.
    bool AddMapping(const std::string& fieldName);
    void ClearMapping();
    int MappedFieldCount() const { return FFieldMapSize; }
    // The capacity of the field map (8 at first, doubled each time it is full).
    int FieldMapCapacity() const { return static_cast<int>(FFieldMap.size()); }
    // The field of row `index` among the field rows (null outside them or without a dataset).
    TField* Fields(int index) const;
    // True from the user's first change of a cell until it is written back or undone.
    bool GetModified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    bool InUpdateData() const { return FInUpdateData; }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    TqelCustomHDBGrid* FGrid;
    std::vector<int> FFieldMap;
    int FFieldMapSize = 0;
    bool FModified = false;
    bool FInUpdateData = false;
};

class TqelCustomHDBGrid : public TCustomGrid {
    QEL_CLASS(TqelCustomHDBGrid, TCustomGrid)
    explicit TqelCustomHDBGrid(TComponent* owner);
    ~TqelCustomHDBGrid() override;

    TAlignment GetAlignTitles() const { return FAlignTitles; }
    void SetAlignTitles(TAlignment v);
    TqelHDBGridColSizing GetColSizing() const { return FColSizing; }
    void SetColSizing(TqelHDBGridColSizing v);
    int GetColWidth() const { return FColWidth; }
    void SetColWidth(int v);
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    int GetNumCols() const { return FNumCols; }
    void SetNumCols(int v);
    TqelHDBGridOptions GetOptions() const { return FOptions; }
    void SetOptions(TqelHDBGridOptions v);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    // ssVertical/ssBoth give the platform grid its vertical bar; ssHorizontal/ssBoth show the grid's own
    // horizontal bar, which moves through the dataset.
    TScrollStyle GetScrollBars() const { return FScrollStyle; }
    void SetScrollBars(TScrollStyle v);
    TFont* GetTitleFont() const { return FTitleFont.get(); }
    void SetTitleFont(TFont* v) { FTitleFont->Assign(v); }
    int GetTitleWidth() const { return FTitleWidth; }
    void SetTitleWidth(int v);

    // The field of the current row (null when there is none); setting it selects the row showing it.
    TField* GetSelectedField() const;
    void SetSelectedField(TField* v);
    // Selects field row `fieldRow` (0 = first field): writes a pending cell edit first, then fires
    // OnRowExit and OnRowEnter around the move.
    void SelectFieldRow(int fieldRow);
    // The current field row (0-based) and record column (0-based, in the link's window).
    int FieldRow() const { return GetRow() - GetFixedRows(); }
    int RecordColumn() const { return GetCol() - GetFixedCols(); }
    TqelHGridDataLink* DataLink() const { return FDataLink.get(); }
    int FieldCount() const { return FDataLink->MappedFieldCount(); }
    TField* Fields(int index) const { return FDataLink->Fields(index); }
    // The indicator image shown over the active record: 0 arrow, 1 edit, 2 insert.
    int IndicatorIndex() const;
    TCustomImageList* IndicatorImages() const { return FIndicators.get(); }
    // The column where the indicator was drawn last (-1: none yet).
    int IndicatorColumn() const { return FIndicatorCol; }
    // The position of the grid's own horizontal bar (0 at the start, 4 at the end, else 2).
    int HorzBarPosition() const;
    // Lays the grid out again (fields, heights, widths, records).
    void LayoutChanged();
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TNotifyEvent, OnRowEnter)
    QEL_EVENT(TNotifyEvent, OnRowExit)
    QEL_EVENT(TDrawDataCellEvent, OnDrawDataCell)

protected:
    friend class TqelHGridDataLink;
    // ---- grid operations ----
    bool CanEditAcceptKey(char key) override;
    bool CanEditModify() override;
    bool CanEditShow() override;
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
    int GetEditLimit() override;
    std::string GetEditMask(int col, int row) override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void ColWidthsChanged() override;
    bool SelectCell(int col, int row) override;
    void TimedScroll(unsigned direction) override;
    // ---- control overrides ----
    void Notification(TComponent* component, TOperation operation) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DoExit() override;
    void Resize() override;
    void CreateWnd() override;
    void Loaded() override;
    virtual void RowEnter();
    virtual void RowExit();
    virtual void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state);

    // ---- link callbacks ----
    void LinkActive(bool active);
    void DataChanged();
    void Scroll(int distance);
    void RecordChanged(TField* field);
    void EditingChanged();
    void UpdateData();

    // ---- helpers ----
    void SizeColumns();
    void UpdateColumns();
    void UpdateActiveColumn();
    void UpdateHorzScrollBar();
    void ScrollHorizontal(int code, int pos);
    // Move to the prior / next record as the arrow keys do; false when the dataset did not move.
    bool PriorRecord();
    bool NextRecord();
    bool InsertingUntouched() const;
    // Writes the editor's text into the current field when the user changed it.
    void WriteEditor();
    bool AcquireFocus();
    bool CanModifyData() const;
    void DrawCellText(const TRect& rect, const std::string& text, TAlignment alignment, bool wordWrap);
    void TitleFontChanged(TObject*);
    // The bottom of the last field row in view (with its line), at most the client height: nothing
    // below it changes when records move.
    int RowsBottom() const;
    // A record column down to RowsBottom, which is all of it that a record change repaints.
    void InvalidateRecordCol(int col);
    // The widths the last sizing gave: the title column, the first record column and the others.
    int RecordColumnWidth() const;

    std::unique_ptr<TqelHGridDataLink> FDataLink;
    TqelHDBGridOptions FOptions;
    TAlignment FAlignTitles = taLeftJustify;
    TqelHDBGridColSizing FColSizing = csNumCols;
    int FColWidth = 100;
    int FNumCols = 1;
    bool FReadOnly = false;
    TScrollStyle FScrollStyle = ssBoth;
    int FTitleWidth = 100;
    std::unique_ptr<TFont> FTitleFont;
    std::unique_ptr<TImageList> FIndicators;
    std::string FEditText;
    int FIndicatorCol = -1;
    int FLayoutLock = 0;        // inside LayoutChanged
    bool FSizing = false;       // inside SizeColumns
    bool FRowChanging = false;  // inside SelectFieldRow
    bool FInternalMove = false; // the grid itself moves its current cell
    bool FCopyingParentFont = false;
    bool FUserSizing = false; // a border dragged with the mouse
    int FRecordWidth = 0;     // width of the record columns after the first one
};

class TqelHDBGrid : public TqelCustomHDBGrid {
    QEL_CLASS(TqelHDBGrid, TqelCustomHDBGrid)
    using TqelCustomHDBGrid::TqelCustomHDBGrid;
};

} // namespace qel
