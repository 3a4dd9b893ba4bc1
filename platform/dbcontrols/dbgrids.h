#pragma once
// The data grid: one row per record of a data source, one column per field (or per item of its Columns
// collection), a title row and an indicator column that marks the current record and its state.
//
//   auto* grid = new TDBGrid(form);
//   grid->SetParent(form);
//   grid->SetDataSource(source);          // the columns come from the dataset's visible fields
//   grid->SetOptions(grid->GetOptions() - dgConfirmDelete);
//
// The grid holds only the records in view: its data link's BufferCount is the number of rows that fit,
// so opening, scrolling and repainting cost the same for a thousand records as for a million.
//
// Keys: arrows, Page Up/Down and Ctrl+Home/End move through the dataset; Down on the last record appends
// one (and Up on an untouched appended record cancels it); Insert inserts a record; Ctrl+Delete deletes the
// current one (after the "Delete record?" confirmation when dgConfirmDelete is on); F2 or typing opens the
// editor; Enter writes the editor's value and posts the record; Escape undoes the editor's change, and
// without one cancels the edit or insert of the record.
#include <memory>
#include <string>

#include "platform/controls/grids.h"
#include "platform/core/collection.h"
#include "platform/data/dataset.h"

namespace qel {

QEL_ENUM(TDBGridOption, dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines,
         dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit,
         dgMultiSelect)
using TDBGridOptions = Set<TDBGridOption>;
QEL_ENUM(TColumnButtonStyle, cbsAuto, cbsEllipsis, cbsNone)
QEL_ENUM(TDBGridColumnsState, csDefault, csCustomized)

class TCustomDBGrid;
class TColumn;

using TDrawColumnCellEvent =
    TEvent<void(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)>;

// The title of a column: caption (the field's display label unless set), alignment, colour and font.
class TColumnTitle : public TPersistent {
    QEL_CLASS(TColumnTitle, TPersistent)
    explicit TColumnTitle(TColumn* column = nullptr);
    ~TColumnTitle() override;
    std::string GetCaption() const;
    void SetCaption(const std::string& v);
    bool IsCaptionStored() const { return FCaptionSet; }
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* v) { FFont->Assign(v); }
    void Assign(TPersistent* source) override;

private:
    void FontChanged(TObject*);
    TColumn* FColumn;
    std::string FCaption;
    bool FCaptionSet = false;
    TAlignment FAlignment = taLeftJustify;
    TColor FColor = clBtnFace;
    std::unique_ptr<TFont> FFont;
};

// One column of a data grid. Unset properties follow the field (alignment, width, read-only).
class TColumn : public TCollectionItem {
    QEL_CLASS(TColumn, TCollectionItem)
    explicit TColumn(TCollection* collection = nullptr);
    ~TColumn() override;
    TCustomDBGrid* Grid() const;
    // The field shown (nullptr when the dataset is closed or has no such field).
    TField* Field() const;
    void SetField(TField* v);
    const std::string& GetFieldName() const { return FFieldName; }
    void SetFieldName(const std::string& v);
    TColumnTitle* GetTitle() const { return FTitle.get(); }
    void SetTitle(TColumnTitle* v) { FTitle->Assign(v); }
    int GetWidth() const;
    void SetWidth(int v);
    bool IsWidthStored() const { return FWidthSet; }
    TAlignment GetAlignment() const;
    void SetAlignment(TAlignment v);
    bool IsAlignmentStored() const { return FAlignmentSet; }
    bool GetReadOnly() const;
    void SetReadOnly(bool v);
    bool IsReadOnlyStored() const { return FReadOnlySet; }
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* v) { FFont->Assign(v); }
    // Values the cell's editor offers in a drop-down list.
    TStrings* GetPickList() const { return FPickList.get(); }
    void SetPickList(TStrings* v) { FPickList->Assign(v); }
    TColumnButtonStyle GetButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TColumnButtonStyle v);
    int GetDropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(int v) { FDropDownRows = v; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v);
    // The width a column takes when none was set: the field's display width in digits, at least the title.
    int DefaultWidth() const;
    std::string GetDisplayName() const override;
    void Assign(TPersistent* source) override;
    // Whether the cell's editor has a button (an ellipsis or, with a pick list, a drop-down arrow).
    bool HasEditButton() const;

private:
    friend class TColumnTitle;
    friend class TCustomDBGrid;
    void FontChanged(TObject*);
    std::string FFieldName;
    mutable TField* FField = nullptr;
    mutable bool FFieldLooked = false;
    std::unique_ptr<TColumnTitle> FTitle;
    int FWidth = 0;
    bool FWidthSet = false;
    TAlignment FAlignment = taLeftJustify;
    bool FAlignmentSet = false;
    bool FReadOnly = false;
    bool FReadOnlySet = false;
    TColor FColor = clWindow;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TStringList> FPickList;
    TColumnButtonStyle FButtonStyle = cbsAuto;
    int FDropDownRows = 7;
    bool FVisible = true;
};

class TDBGridColumns : public TCollection {
    QEL_CLASS(TDBGridColumns, TCollection)
    explicit TDBGridColumns(TCustomDBGrid* grid = nullptr);
    TCustomDBGrid* Grid() const { return FGrid; }
    // The first column added to columns that follow the fields replaces them: the columns are then the
    // program's own (csCustomized).
    TColumn* Add();
    TColumn* Items(int index) const { return static_cast<TColumn*>(TCollection::Items(index)); }
    // csDefault: the columns follow the dataset's visible fields; csCustomized: they are the user's.
    TDBGridColumnsState GetState() const { return FState; }
    void SetState(TDBGridColumnsState v);
    // Replaces the columns with one per visible field (and makes the state csDefault).
    void RebuildColumns();
    TPersistent* GetOwner() const override;

protected:
    void Update(TCollectionItem* item) override;

private:
    friend class TCustomDBGrid;
    TCustomDBGrid* FGrid;
    TDBGridColumnsState FState = csDefault;
    bool FRebuilding = false;
};

// The grid's data link: its buffer is the grid's window of records.
class TGridDataLink : public TDataLink {
    QEL_CLASS(TGridDataLink, TDataLink)
    explicit TGridDataLink(TCustomDBGrid* grid = nullptr);

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void FocusControl(TField** field) override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    TCustomDBGrid* FGrid;
};

class TCustomDBGrid : public TCustomGrid {
    QEL_CLASS(TCustomDBGrid, TCustomGrid)
    explicit TCustomDBGrid(TComponent* owner);
    ~TCustomDBGrid() override;

    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    TGridDataLink* DataLink() const { return FDataLink.get(); }
    TDBGridColumns* GetColumns() const { return FColumns.get(); }
    void SetColumns(TDBGridColumns* v);
    TDBGridOptions GetOptions() const { return FOptions; }
    void SetOptions(TDBGridOptions v);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    TFont* GetTitleFont() const { return FTitleFont.get(); }
    void SetTitleFont(TFont* v) { FTitleFont->Assign(v); }
    // The column (index into the visible columns) and field of the current cell.
    int GetSelectedIndex() const;
    void SetSelectedIndex(int v);
    TField* GetSelectedField() const;
    void SetSelectedField(TField* v);
    int FieldCount() const { return static_cast<int>(FVisibleColumns.size()); }
    TField* Fields(int index) const;
    // The visible columns in order (what the grid's data columns show).
    TColumn* VisibleColumn(int index) const;
    // Grid coordinates of the data area: the first data column and row.
    int IndicatorOffset() const { return FOptions.Contains(dgIndicator) ? 1 : 0; }
    int TitleOffset() const { return FOptions.Contains(dgTitles) ? 1 : 0; }
    // Draws a data cell the way the grid does (for OnDrawColumnCell handlers that add to it).
    void DefaultDrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state);
    // The record state glyph drawn in the indicator cell of the current row.
    enum TIndicator { indNone, indArrow, indEdit, indInsert };
    TIndicator IndicatorOf(int row) const;
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TDrawColumnCellEvent, OnDrawColumnCell)
    QEL_EVENT(TNotifyEvent, OnColEnter)
    QEL_EVENT(TNotifyEvent, OnColExit)
    QEL_EVENT(TNotifyEvent, OnEditButtonClick)
    QEL_EVENT(TNotifyEvent, OnCellClick)

protected:
    friend class TGridDataLink;
    friend class TDBGridColumns;
    friend class TColumn;
    friend class TDBGridInplaceEdit;
    // ---- the grid's virtual operations ----
    bool CanEditModify() override;
    bool CanEditShow() override;
    TInplaceEdit* CreateEditor() override;
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
    int GetEditLimit() override;
    std::string GetEditMask(int col, int row) override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    void ColWidthsChanged() override;
    bool SelectCell(int col, int row) override;
    void TopLeftChanged() override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    // ---- control overrides ----
    void Notification(TComponent* component, TOperation operation) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DoExit() override;
    void Resize() override;
    void CreateWnd() override;
    void Loaded() override;
    virtual void ColEnter();
    virtual void ColExit();
    virtual void EditButtonClick();
    virtual void DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state);

    // ---- link callbacks ----
    void LinkActive(bool active);
    void DataChanged();
    void Scroll(int distance);
    void RecordChanged(TField* field);
    void EditingChanged();
    void LayoutChanged();
    void UpdateData();
    // ---- helpers ----
    void InternalLayout();
    void UpdateRowCount();
    void UpdateActive();
    void UpdateVertScrollBar();
    void ScrollVertical(int code, int pos);
    void DrawIndicator(TCanvas* canvas, const TRect& rect, TIndicator which);
    void WriteEditor();
    bool AcquireFocus();
    void MoveCol(int col);
    int RawToDataCol(int col) const { return col - IndicatorOffset(); }
    int DataToRawCol(int col) const { return col + IndicatorOffset(); }
    bool CanModifyData() const;

    std::unique_ptr<TGridDataLink> FDataLink;
    std::unique_ptr<TDBGridColumns> FColumns;
    std::vector<TColumn*> FVisibleColumns;
    TDBGridOptions FOptions;
    bool FReadOnly = false;
    std::unique_ptr<TFont> FTitleFont;
    int FLayoutLock = 0;
    bool FLayoutPending = false;
    bool FInternalMove = false; // the grid itself moves the current cell
    bool FEditModified = false; // the editor holds a text not yet written to the field
    std::string FEditText;
    int FLastCol = -1;
    TScrollBarInfo FVertBar{};
};

class TDBGrid : public TCustomDBGrid {
    QEL_CLASS(TDBGrid, TCustomDBGrid)
    using TCustomDBGrid::TCustomDBGrid;
};

} // namespace qel
