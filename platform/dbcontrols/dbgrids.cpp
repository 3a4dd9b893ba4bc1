// The data grid: a window of records through a multi-record data link, columns from fields or from the
// Columns collection, the indicator column, editing through the grid's in-place editor, and the keys that
// move through, insert, delete, post and cancel records.
#include "platform/dbcontrols/dbgrids.h"

#include <algorithm>

#include "platform/controls/dialogs.h"
#include "platform/controls/listbox.h"
#include "platform/controls/publish.h"

namespace qel {

namespace {
// Width of the indicator column (column 0); InternalLayout sets it whenever the indicator column
// is present.
constexpr int kIndicatorWidth = 11;
// Width used for a column that has no grid or no resolved field, and for the single empty data
// column laid out when no field is visible.
constexpr int kDefaultColumnWidth = 64;
// The vertical bar of a dataset whose position is not known cheaply: top, middle, bottom.
constexpr int kBarPositions = 4;

// Returns the pixel width of "0" in the grid's font, measured on the grid's canvas. Without a
// window handle or canvas, or when the measurement is not positive, it falls back to 7. Measuring
// leaves the canvas font set to the grid font.
int DigitWidth(TCustomDBGrid* grid) {
    if (grid->HandleAllocated()) {
        if (TCanvas* cv = grid->Canvas()) {
            cv->GetFont()->Assign(grid->GetFont());
            int w = cv->TextWidth("0");
            if (w > 0) return w;
        }
    }
    return 7;
}

// Measures text in the title font on the grid's canvas. Without a handle it estimates 7 pixels per
// byte of the string, so "Name" gives 28.
int TitleTextWidth(TCustomDBGrid* grid, const std::string& text) {
    if (grid->HandleAllocated()) {
        if (TCanvas* cv = grid->Canvas()) {
            cv->GetFont()->Assign(grid->GetTitleFont());
            return cv->TextWidth(text);
        }
    }
    return static_cast<int>(text.size()) * 7;
}
} // namespace

// ---- TColumnTitle --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TColumnTitle, [](auto& c) {
    // Registers the streamed properties. Caption is written only when IsCaptionStored allows it,
    // so a caption taken from the field is not saved as a fixed string.
    c.Property("Alignment", &TColumnTitle::GetAlignment, &TColumnTitle::SetAlignment).Default(taLeftJustify);
    c.Property("Caption", &TColumnTitle::GetCaption, &TColumnTitle::SetCaption)
        .Stored(&TColumnTitle::IsCaptionStored);
    c.Property("Color", &TColumnTitle::GetColor, &TColumnTitle::SetColor).Default(clBtnFace);
    c.Object("Font", &TColumnTitle::GetFont, &TColumnTitle::SetFont);
})

TColumnTitle::TColumnTitle(TColumn* column) : FColumn(column), FFont(std::make_unique<TFont>()) {
    // Routes title font changes to FontChanged, which reports the column as changed so the grid
    // lays out and repaints.
    FFont->SetOnChange(TNotifyEvent(this, &TColumnTitle::FontChanged));
}

// Detaches the font's change handler before the font is freed, so a change during teardown cannot
// call back into this title.
TColumnTitle::~TColumnTitle() {
    FFont->SetOnChange({});
}

// An explicitly set caption wins, even an empty one. Otherwise the caption follows the resolved
// field's DisplayName, then the bare FieldName when the field cannot be resolved, and is empty
// without a column.
std::string TColumnTitle::GetCaption() const {
    if (FCaptionSet) return FCaption;
    if (FColumn) {
        if (TField* f = FColumn->Field()) return f->DisplayName();
        return FColumn->GetFieldName();
    }
    return {};
}

// Marks the caption as set, so from now on it no longer follows the field.
void TColumnTitle::SetCaption(const std::string& v) {
    FCaption = v;
    FCaptionSet = true;
    if (FColumn) FColumn->Changed(false);
}

void TColumnTitle::SetAlignment(TAlignment v) {
    FAlignment = v;
    if (FColumn) FColumn->Changed(false);
}

void TColumnTitle::SetColor(TColor v) {
    FColor = v;
    if (FColumn) FColumn->Changed(false);
}

void TColumnTitle::FontChanged(TObject*) {
    if (FColumn) FColumn->Changed(false);
}

// Copies the "set" flag along with the caption, so a caption that follows its field keeps
// following the field of this column. A source that is not a title goes to the base Assign.
void TColumnTitle::Assign(TPersistent* source) {
    if (auto* t = dynamic_cast<TColumnTitle*>(source)) {
        FCaption = t->FCaption;
        FCaptionSet = t->FCaptionSet;
        FAlignment = t->FAlignment;
        FColor = t->FColor;
        FFont->Assign(t->FFont.get());
        if (FColumn) FColumn->Changed(false);
        return;
    }
    TPersistent::Assign(source);
}

// ---- TColumn -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TColumn, [](auto& c) {
    // Alignment, ReadOnly and Width are streamed only when their Is...Stored predicates allow it.
    // Values inherited from the field are therefore not frozen into the stream.
    c.Property("Alignment", &TColumn::GetAlignment, &TColumn::SetAlignment)
        .Stored(&TColumn::IsAlignmentStored);
    c.Property("ButtonStyle", &TColumn::GetButtonStyle, &TColumn::SetButtonStyle).Default(cbsAuto);
    c.Property("Color", &TColumn::GetColor, &TColumn::SetColor).Default(clWindow);
    c.Property("DropDownRows", &TColumn::GetDropDownRows, &TColumn::SetDropDownRows).Default(7);
    c.Property("FieldName", &TColumn::GetFieldName, &TColumn::SetFieldName);
    c.Object("Font", &TColumn::GetFont, &TColumn::SetFont);
    c.Object("PickList", &TColumn::GetPickList, &TColumn::SetPickList);
    c.Property("ReadOnly", &TColumn::GetReadOnly, &TColumn::SetReadOnly).Stored(&TColumn::IsReadOnlyStored);
    c.Object("Title", &TColumn::GetTitle, &TColumn::SetTitle);
    c.Property("Visible", &TColumn::GetVisible, &TColumn::SetVisible).Default(true);
    c.Property("Width", &TColumn::GetWidth, &TColumn::SetWidth).Stored(&TColumn::IsWidthStored);
})

TColumn::TColumn(TCollection* collection)
    : TCollectionItem(collection), FTitle(std::make_unique<TColumnTitle>(this)),
      FFont(std::make_unique<TFont>()), FPickList(std::make_unique<TStringList>()) {
    // Font changes report the column as changed, like the title font does.
    FFont->SetOnChange(TNotifyEvent(this, &TColumn::FontChanged));
    // A column created inside a grid's column collection starts from the grid's font, title font
    // and color. A column in any other collection keeps the defaults.
    if (TCustomDBGrid* g = Grid()) {
        FFont->Assign(g->GetFont());
        FTitle->GetFont()->Assign(g->GetTitleFont());
        FColor = g->GetColor();
    }
}

// Detaches the font's change handler before the font goes away.
TColumn::~TColumn() {
    FFont->SetOnChange({});
}

// Null when the column's collection is not a TDBGridColumns, and then every field-derived value
// falls back to its default.
TCustomDBGrid* TColumn::Grid() const {
    auto* cols = dynamic_cast<TDBGridColumns*>(Collection());
    return cols ? cols->Grid() : nullptr;
}

// The lookup is lazy and cached. FFieldLooked is set before searching, so a failed lookup stays
// null without searching again until SetFieldName, Assign or InternalLayout clears the flag. The
// result is null with no grid, an empty name, an inactive link, no dataset, or no field by that
// name.
TField* TColumn::Field() const {
    if (!FFieldLooked) {
        FFieldLooked = true;
        FField = nullptr;
        TCustomDBGrid* g = Grid();
        if (g && !FFieldName.empty() && g->DataLink()->Active())
            if (TDataSet* ds = g->DataLink()->DataSet()) FField = ds->FindField(FFieldName);
    }
    return FField;
}

// Takes the name from the field and marks the pointer as already looked up. With null the name is
// cleared and the lookup is left pending; with an empty name that lookup gives null.
void TColumn::SetField(TField* v) {
    FFieldName = v ? v->GetFieldName() : std::string();
    FField = v;
    FFieldLooked = v != nullptr;
    Changed(false);
}

// Clears the cached field, so the next Field() call searches the dataset for the new name.
void TColumn::SetFieldName(const std::string& v) {
    FFieldName = v;
    FFieldLooked = false;
    Changed(false);
}

// Without an explicit width, the width is recomputed from the field and title on every call.
int TColumn::GetWidth() const {
    return FWidthSet ? FWidth : DefaultWidth();
}

// Negative widths are stored as 0, for example -5 becomes 0. Once set, the width no longer follows
// the field.
void TColumn::SetWidth(int v) {
    FWidth = std::max(v, 0);
    FWidthSet = true;
    Changed(false);
}

// The wider of the field's text and the title, each with 4 pixels of padding. With a display width
// of 10 and a digit width of 7, the field gives 74; the title "Name" measured without a handle
// gives 28+4=32, so the result is 74.
int TColumn::DefaultWidth() const {
    TCustomDBGrid* g = Grid();
    TField* f = Field();
    if (!g || !f) return kDefaultColumnWidth;
    int w = f->GetDisplayWidth() * DigitWidth(g) + 4;
    int t = TitleTextWidth(g, FTitle->GetCaption()) + 4;
    return std::max(w, t);
}

// An explicit alignment wins, then the field's alignment, then left-justified when there is no
// field.
TAlignment TColumn::GetAlignment() const {
    if (FAlignmentSet) return FAlignment;
    if (TField* f = Field()) return f->GetAlignment();
    return taLeftJustify;
}

void TColumn::SetAlignment(TAlignment v) {
    FAlignment = v;
    FAlignmentSet = true;
    Changed(false);
}

// An explicit ReadOnly wins; otherwise it follows the field, and a column without a field is not
// read-only.
bool TColumn::GetReadOnly() const {
    if (FReadOnlySet) return FReadOnly;
    if (TField* f = Field()) return f->GetReadOnly();
    return false;
}

void TColumn::SetReadOnly(bool v) {
    FReadOnly = v;
    FReadOnlySet = true;
    Changed(false);
}

void TColumn::SetColor(TColor v) {
    FColor = v;
    Changed(false);
}

void TColumn::SetButtonStyle(TColumnButtonStyle v) {
    FButtonStyle = v;
    Changed(false);
}

// Visibility changes which columns appear, so it reports the change with true rather than false.
void TColumn::SetVisible(bool v) {
    FVisible = v;
    Changed(true);
}

void TColumn::FontChanged(TObject*) {
    Changed(false);
}

// Ellipsis always shows the button. Auto shows it only when the pick list has entries. Other
// styles never show it.
bool TColumn::HasEditButton() const {
    return FButtonStyle == cbsEllipsis || (FButtonStyle == cbsAuto && FPickList->Count() > 0);
}

std::string TColumn::GetDisplayName() const {
    return FFieldName.empty() ? TCollectionItem::GetDisplayName() : FFieldName;
}

// Copies raw values together with their "set" flags, so values that follow the field keep doing
// so. The field is resolved again later against this column's own grid, because FFieldLooked is
// cleared.
void TColumn::Assign(TPersistent* source) {
    if (auto* c = dynamic_cast<TColumn*>(source)) {
        FFieldName = c->FFieldName;
        FFieldLooked = false;
        FTitle->Assign(c->FTitle.get());
        FWidth = c->FWidth;
        FWidthSet = c->FWidthSet;
        FAlignment = c->FAlignment;
        FAlignmentSet = c->FAlignmentSet;
        FReadOnly = c->FReadOnly;
        FReadOnlySet = c->FReadOnlySet;
        FColor = c->FColor;
        FFont->Assign(c->FFont.get());
        FPickList->Assign(c->FPickList.get());
        FButtonStyle = c->FButtonStyle;
        FDropDownRows = c->FDropDownRows;
        FVisible = c->FVisible;
        Changed(true);
        return;
    }
    TCollectionItem::Assign(source);
}

// ---- TDBGridColumns ------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDBGridColumns)

TDBGridColumns::TDBGridColumns(TCustomDBGrid* grid) : TCollection(TColumn::StaticClass()), FGrid(grid) {}

// The first Add on default (auto-built) columns first clears them and makes the collection
// customized. For example, a grid showing 5 field columns drops all 5 and keeps only the new one.
// Adds made while FRebuilding is true, from RebuildColumns and InternalLayout, skip this step.
TColumn* TDBGridColumns::Add() {
    if (FState == csDefault && !FRebuilding) {
        FRebuilding = true;
        try {
            Clear();
        } catch (...) {
            FRebuilding = false;
            throw;
        }
        FRebuilding = false;
        FState = csCustomized;
    }
    return static_cast<TColumn*>(TCollection::Add());
}

// Reports the grid as the owner of the collection.
TPersistent* TDBGridColumns::GetOwner() const {
    return FGrid;
}

// Switching to default rebuilds the columns from the fields, and RebuildColumns sets the state
// itself. Switching to customized only marks the state and keeps the current columns.
void TDBGridColumns::SetState(TDBGridColumnsState v) {
    if (v == FState) return;
    if (v == csDefault)
        RebuildColumns();
    else
        FState = csCustomized;
}

// Replaces the columns with one column per visible field of the active dataset, in field order.
// FRebuilding stays true throughout, so neither Add nor Update treats the new columns as user
// changes. A throw still clears FRebuilding before it propagates.
void TDBGridColumns::RebuildColumns() {
    FRebuilding = true;
    try {
        BeginUpdate();
        Clear();
        if (FGrid && FGrid->DataLink()->Active())
            if (TDataSet* ds = FGrid->DataLink()->DataSet())
                for (TField* f : ds->Fields().List())
                    if (f->GetVisible()) Add()->SetField(f);
        EndUpdate();
    } catch (...) {
        FRebuilding = false;
        throw;
    }
    FState = csDefault;
    FRebuilding = false;
    if (FGrid) FGrid->InternalLayout();
}

// Ignored while rebuilding or without a grid. The state stays default while layout is locked,
// during loading, or when the collection is empty. Every accepted change relays the grid out.
void TDBGridColumns::Update(TCollectionItem*) {
    if (FRebuilding || !FGrid) return;
    // A change made by the program (not a rebuild) makes the columns the user's own.
    if (!FGrid->FLayoutLock && !FGrid->IsLoading() && Count() > 0) FState = csCustomized;
    FGrid->InternalLayout();
}

// ---- TGridDataLink -------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TGridDataLink)

TGridDataLink::TGridDataLink(TCustomDBGrid* grid) : FGrid(grid) {
    // Marks the link as belonging to a visual control.
    SetVisualControl(true);
}

// Each link callback forwards to the grid; a link without a grid ignores it.
void TGridDataLink::ActiveChanged() {
    if (FGrid) FGrid->LinkActive(Active());
}

void TGridDataLink::DataSetChanged() {
    if (FGrid) FGrid->DataChanged();
}

void TGridDataLink::DataSetScrolled(int distance) {
    if (FGrid) FGrid->Scroll(distance);
}

// Looks for the field among the visible columns. If the grid can take focus, it selects that
// column and sets *field to null to signal that the request was handled. Otherwise the pointer is
// left alone. Only the first matching column is tried.
void TGridDataLink::FocusControl(TField** field) {
    if (!FGrid || !field || !*field) return;
    for (int i = 0; i < FGrid->FieldCount(); ++i)
        if (FGrid->Fields(i) == *field) {
            if (FGrid->AcquireFocus()) {
                FGrid->SetSelectedIndex(i);
                *field = nullptr;
            }
            return;
        }
}

void TGridDataLink::EditingChanged() {
    if (FGrid) FGrid->EditingChanged();
}

void TGridDataLink::LayoutChanged() {
    if (FGrid) FGrid->LayoutChanged();
}

void TGridDataLink::RecordChanged(TField* field) {
    if (FGrid) FGrid->RecordChanged(field);
}

void TGridDataLink::UpdateData() {
    if (FGrid) FGrid->UpdateData();
}

// ---- TCustomDBGrid -------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomDBGrid)

QEL_IMPLEMENT_CLASS(TDBGrid, [](auto& c) {
    // Publish exposes inherited properties by name; the explicit entries below add getters,
    // setters and defaults.
    Publish(c, {"Align", "Anchors", "BiDiMode"});
    c.Property("BorderStyle", &TCustomGrid::GetBorderStyle, &TCustomGrid::SetBorderStyle).Default(bsSingle);
    Publish(c, {"Color"});
    c.Object("Columns", &TCustomDBGrid::GetColumns, &TCustomDBGrid::SetColumns);
    Publish(c, {"Constraints", "Ctl3D"});
    c.Property("DataSource", &TCustomDBGrid::GetDataSource, &TCustomDBGrid::SetDataSource);
    c.Property("DefaultDrawing", &TCustomGrid::GetDefaultDrawing, &TCustomGrid::SetDefaultDrawing)
        .Default(true);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled"});
    c.Property("FixedColor", &TCustomGrid::GetFixedColor, &TCustomGrid::SetFixedColor).Default(clBtnFace);
    Publish(c, {"Font"});
    // This default equals the set the constructor assigns, so an unchanged Options value matches
    // its declared default.
    c.Property("Options", &TCustomDBGrid::GetOptions, &TCustomDBGrid::SetOptions)
        .Default(TDBGridOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines,
                                dgTabs, dgConfirmDelete, dgCancelOnExit});
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TCustomDBGrid::GetReadOnly, &TCustomDBGrid::SetReadOnly).Default(false);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Object("TitleFont", &TCustomDBGrid::GetTitleFont, &TCustomDBGrid::SetTitleFont);
    Publish(c, {"Visible"});
    c.Event("OnCellClick", &TCustomDBGrid::GetOnCellClick, &TCustomDBGrid::SetOnCellClick);
    c.Event("OnColEnter", &TCustomDBGrid::GetOnColEnter, &TCustomDBGrid::SetOnColEnter);
    c.Event("OnColExit", &TCustomDBGrid::GetOnColExit, &TCustomDBGrid::SetOnColExit);
    c.Event("OnDrawColumnCell", &TCustomDBGrid::GetOnDrawColumnCell, &TCustomDBGrid::SetOnDrawColumnCell);
    c.Event("OnEditButtonClick", &TCustomDBGrid::GetOnEditButtonClick, &TCustomDBGrid::SetOnEditButtonClick);
    PublishWinEvents(c);
})

TCustomDBGrid::TCustomDBGrid(TComponent* owner)
    : TCustomGrid(owner), FDataLink(std::make_unique<TGridDataLink>(this)),
      FColumns(std::make_unique<TDBGridColumns>(this)), FTitleFont(std::make_unique<TFont>()) {
    // The vertical bar shows the dataset's position, not the grid's rows: the grid sets it itself.
    FScrollBars = ssHorizontal;
    // The default row height is also the row pitch UpdateRowCount uses to count how many records
    // fit.
    FRows.SetDefault(18);
    FOptions = {dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
    FTitleFont->Assign(GetFont());
    // Translates the initial options into grid options and lays the grid out once.
    SetOptions(FOptions);
    DoSetBounds(0, 0, 320, 120);
    // With no data source yet, this gives one empty data column and one data row.
    InternalLayout();
}

TCustomDBGrid::~TCustomDBGrid() {
    // Marked at once: focus moving off the cell editor while the grid goes away must not treat it as whole.
    Destroying();
    ++FLayoutLock; // no layout while going away
    // Detaching can call back through the link. The lock and the destroying mark make
    // InternalLayout only record a pending layout.
    FDataLink->SetDataSource(nullptr);
    // Columns are freed after the link is detached; InternalLayout checks for missing columns.
    FColumns.reset();
}

// Setting the same source does nothing. The free notification moves from the old source to the new
// one, then LinkActive hides the editor if the link became inactive and relays out.
void TCustomDBGrid::SetDataSource(TDataSource* v) {
    if (v == FDataLink->GetDataSource()) return;
    if (TDataSource* old = FDataLink->GetDataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(v);
    if (v) v->FreeNotification(this);
    LinkActive(FDataLink->Active());
}

// When the linked data source is freed, the link drops it so the grid never keeps a pointer to a
// destroyed source.
void TCustomDBGrid::Notification(TComponent* component, TOperation operation) {
    TCustomGrid::Notification(component, operation);
    if (operation == opRemove && FDataLink && component == FDataLink->GetDataSource())
        FDataLink->SetDataSource(nullptr);
}

// Copies the given collection's columns into the grid's own collection rather than taking
// ownership of it.
void TCustomDBGrid::SetColumns(TDBGridColumns* v) {
    FColumns->Assign(v);
}

// Row selection rules out editing, so dgEditing and dgAlwaysShowEditor are removed from the stored
// options too. The remaining options map onto grid options; dgConfirmDelete and dgCancelOnExit are
// read directly by KeyDown and DoExit.
void TCustomDBGrid::SetOptions(TDBGridOptions v) {
    if (v.Contains(dgRowSelect)) {
        v.Exclude(dgEditing);
        v.Exclude(dgAlwaysShowEditor);
    }
    FOptions = v;
    TGridOptions g;
    if (v.Contains(dgColLines)) {
        g.Include(goFixedVertLine);
        g.Include(goVertLine);
    }
    if (v.Contains(dgRowLines)) {
        g.Include(goFixedHorzLine);
        g.Include(goHorzLine);
    }
    if (v.Contains(dgColumnResize)) {
        g.Include(goColSizing);
        g.Include(goColMoving);
    }
    if (v.Contains(dgTabs)) g.Include(goTabs);
    if (v.Contains(dgRowSelect)) g.Include(goRowSelect);
    if (v.Contains(dgEditing)) g.Include(goEditing);
    if (v.Contains(dgAlwaysShowEditor)) g.Include(goAlwaysShowEditor);
    if (v.Contains(dgAlwaysShowSelection)) g.Include(goDrawFocusSelected);
    // Layouts triggered by the base SetOptions only mark a pending layout; the single
    // InternalLayout after the unlock does the work.
    ++FLayoutLock;
    try {
        TCustomGrid::SetOptions(g);
    } catch (...) {
        --FLayoutLock;
        throw;
    }
    --FLayoutLock;
    InternalLayout();
}

// Turning read-only on hides an open editor. Turning it off does not show one.
void TCustomDBGrid::SetReadOnly(bool v) {
    FReadOnly = v;
    if (v) HideEditor();
}

// Out-of-range indices, including -1, give null.
TColumn* TCustomDBGrid::VisibleColumn(int index) const {
    if (index < 0 || index >= static_cast<int>(FVisibleColumns.size())) return nullptr;
    return FVisibleColumns[static_cast<size_t>(index)];
}

// Null for an out-of-range index or a column whose field does not resolve.
TField* TCustomDBGrid::Fields(int index) const {
    TColumn* c = VisibleColumn(index);
    return c ? c->Field() : nullptr;
}

int TCustomDBGrid::GetSelectedIndex() const {
    return RawToDataCol(GetCol());
}

// Indices outside the visible columns are ignored. Otherwise MoveCol fires the column exit and
// enter events.
void TCustomDBGrid::SetSelectedIndex(int v) {
    if (v < 0 || v >= FieldCount()) return;
    MoveCol(DataToRawCol(v));
}

TField* TCustomDBGrid::GetSelectedField() const {
    return Fields(GetSelectedIndex());
}

// Selects the first visible column showing the field; a field not shown leaves the selection
// alone.
void TCustomDBGrid::SetSelectedField(TField* v) {
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i) == v) {
            SetSelectedIndex(i);
            return;
        }
}

// Focus is not taken at design time. The result also counts focus held by the in-place editor,
// which is where focus sits while a cell is edited.
bool TCustomDBGrid::AcquireFocus() {
    if (!Focused() && CanFocus() && !IsDesigning()) SetFocus();
    return Focused() || (FInplaceEdit && FInplaceEdit->Focused());
}

// Every condition must hold: an active link, neither the grid nor the link read-only, a dataset
// present, and a dataset that allows changes.
bool TCustomDBGrid::CanModifyData() const {
    TDataSet* ds = FDataLink->DataSet();
    return FDataLink->Active() && !FReadOnly && !FDataLink->GetReadOnly() && ds && ds->CanModify();
}

// ---- layout --------------------------------------------------------------------------------------

void TCustomDBGrid::InternalLayout() {
    // Skipped while locked, without columns, while loading or while being destroyed.
    // FLayoutPending records the skipped layout, and Loaded and CreateWnd call InternalLayout
    // again.
    if (FLayoutLock || !FColumns || IsLoading() || IsDestroying()) {
        FLayoutPending = true;
        return;
    }
    FLayoutPending = false;
    // The lock turns nested InternalLayout calls into no-ops. Setters below and column Update
    // notifications would otherwise recurse.
    ++FLayoutLock;
    try {
        if (FColumns->GetState() == csDefault) {
            // The columns follow the dataset's visible fields; they are rebuilt when those change.
            FColumns->FRebuilding = true;
            FColumns->BeginUpdate();
            FColumns->Clear();
            if (FDataLink->Active())
                for (TField* f : FDataLink->DataSet()->Fields().List())
                    if (f->GetVisible()) FColumns->Add()->SetField(f);
            FColumns->EndUpdate();
            FColumns->FRebuilding = false;
        }
        // Drops every cached field pointer, so each column resolves its field again against the
        // dataset's current fields.
        for (int i = 0; i < FColumns->Count(); ++i) {
            TColumn* c = FColumns->Items(i);
            c->FFieldLooked = false;
        }
        // FVisibleColumns maps data column indices to columns; Fields, VisibleColumn and drawing
        // all index into it.
        FVisibleColumns.clear();
        for (int i = 0; i < FColumns->Count(); ++i)
            if (FColumns->Items(i)->GetVisible()) FVisibleColumns.push_back(FColumns->Items(i));
        int ind = IndicatorOffset();
        // At least one data column is kept even with no visible field. With the indicator shown
        // and no fields this gives 2 columns.
        int cols = ind + std::max(1, FieldCount());
        // The fixed columns must stay fewer than the columns. Dropping them to 0 first lets
        // SetColCount shrink below the current fixed count.
        if (GetFixedCols() >= cols) TCustomGrid::SetFixedCols(0);
        SetColCount(cols);
        TCustomGrid::SetFixedCols(ind);
        if (ind) SetColWidths(0, kIndicatorWidth);
        for (int i = 0; i < FieldCount(); ++i)
            SetColWidths(ind + i, FVisibleColumns[static_cast<size_t>(i)]->GetWidth());
        if (FieldCount() == 0) SetColWidths(ind, kDefaultColumnWidth);
        UpdateRowCount();
        // Keeps the current column out of the indicator column.
        if (GetCol() < ind) MoveCol(ind);
        // FLastCol is the baseline that MoveCol, KeyDown and MouseDown compare against before
        // firing ColEnter.
        FLastCol = GetCol();
    } catch (...) {
        FColumns->FRebuilding = false;
        --FLayoutLock;
        throw;
    }
    --FLayoutLock;
    // These run after the unlock, because they can move the current row and must not meet a locked
    // layout.
    UpdateActive();
    UpdateVertScrollBar();
    Invalidate();
}

// Sizes the link's buffer to the rows that fit and makes the grid's row count the title rows plus
// the buffered records. An inactive link gives one data row.
void TCustomDBGrid::UpdateRowCount() {
    int title = TitleOffset();
    int rows = 1;
    if (FDataLink->Active()) {
        // The link buffers exactly the rows that fit the client (at least one).
        int pitch = FRows.Default() + (FOptions.Contains(dgRowLines) ? GetGridLineWidth() : 0);
        int fixed = title ? GetRowHeights(0) + (FOptions.Contains(dgRowLines) ? GetGridLineWidth() : 0) : 0;
        int fit = std::max(1, (GetClientHeight() - fixed) / std::max(pitch, 1));
        FDataLink->SetBufferCount(fit);
        // An empty dataset still gets one data row.
        rows = std::max(1, FDataLink->RecordCount());
    }
    ++FLayoutLock;
    try {
        // Fixed rows are lowered before the row count changes, for the same reason as the fixed
        // columns in InternalLayout.
        if (GetFixedRows() >= title + rows) TCustomGrid::SetFixedRows(0);
        if (GetRowCount() != title + rows) SetRowCount(title + rows);
        if (GetFixedRows() != title) TCustomGrid::SetFixedRows(title);
    } catch (...) {
        --FLayoutLock;
        throw;
    }
    --FLayoutLock;
}

// Puts the grid's current row on the link's active record: title rows plus the active record's
// index in the buffer. FInternalMove makes SelectCell accept the move without moving the dataset
// again. The previous value is restored, so nested internal moves stay marked.
void TCustomDBGrid::UpdateActive() {
    if (!FDataLink->Active()) return;
    int row = TitleOffset() + FDataLink->GetActiveRecord();
    if (row == GetRow() || row >= GetRowCount()) return;
    bool internal = FInternalMove;
    FInternalMove = true;
    try {
        MoveCurrent(GetCol(), row, true, false);
    } catch (...) {
        FInternalMove = internal;
        throw;
    }
    FInternalMove = internal;
}

// Without a handle nothing is done. With an inactive link the bar info stays zero-initialised.
void TCustomDBGrid::UpdateVertScrollBar() {
    if (!HandleAllocated()) return;
    TScrollBarInfo info{};
    TDataSet* ds = FDataLink->DataSet();
    if (FDataLink->Active() && ds) {
        // Top, middle or bottom: a dataset of a million records is not counted to place a thumb.
        info.Visible = true;
        info.Max = kBarPositions;
        info.Page = 1;
        // Position 0 for an empty dataset or at Bof, kBarPositions at Eof, and kBarPositions/2 (2)
        // anywhere else.
        bool empty = ds->IsEmpty();
        if (empty || ds->Bof())
            info.Pos = 0;
        else if (ds->Eof())
            info.Pos = kBarPositions;
        else
            info.Pos = kBarPositions / 2;
    }
    const TScrollBarInfo& cur = GetScrollBarInfo(SB_VERT);
    // An unchanged bar is not set again, because this runs after every scroll, resize and column
    // change.
    if (cur.Visible == info.Visible && cur.Max == info.Max && cur.Page == info.Page && cur.Pos == info.Pos)
        return;
    SetScrollBarInfo(SB_VERT, info);
}

// Only the thumb's end positions jump, to First or Last. A thumb released in between leaves the
// dataset where it is, and message codes not listed here are ignored. Page moves use the visible
// row count, at least 1.
void TCustomDBGrid::ScrollVertical(int code, int pos) {
    TDataSet* ds = FDataLink->DataSet();
    if (!ds) return;
    int page = std::max(GetVisibleRowCount(), 1);
    switch (code) {
    case SB_LINEUP: ds->Prior(); break;
    case SB_LINEDOWN: ds->Next(); break;
    case SB_PAGEUP: ds->MoveBy(-page); break;
    case SB_PAGEDOWN: ds->MoveBy(page); break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    case SB_THUMBPOSITION:
        if (pos <= 0)
            ds->First();
        else if (pos >= kBarPositions)
            ds->Last();
        break;
    default: break;
    }
    UpdateVertScrollBar();
}

// ---- link callbacks ------------------------------------------------------------------------------

void TCustomDBGrid::LinkActive(bool active) {
    // When the link goes inactive, unwritten edit text is dropped and the editor hidden before the
    // layout removes the rows.
    if (!active) {
        FEditModified = false;
        HideEditor();
    }
    InternalLayout();
}

// Returns early only when there is neither a handle nor an active link. The editor is reloaded
// from the field only when no typed text is pending, so a data refresh does not overwrite the
// user's typing.
void TCustomDBGrid::DataChanged() {
    if (!HandleAllocated() && !FDataLink->Active()) return;
    UpdateRowCount();
    UpdateActive();
    UpdateVertScrollBar();
    Invalidate();
    if (!FEditModified) InvalidateEditor();
}

// oldRow is taken before UpdateActive moves the current row. It lets a move inside the window
// repaint only the two affected rows.
void TCustomDBGrid::Scroll(int distance) {
    int oldRow = GetRow();
    UpdateRowCount();
    UpdateActive();
    UpdateVertScrollBar();
    if (distance != 0)
        Invalidate();
    else {
        // Only the active record moved inside the window: its old and new rows change their look.
        InvalidateRow(oldRow);
        InvalidateRow(GetRow());
    }
    // After a scroll the editor shows the new record, so any edit text not yet written is dropped
    // and the editor reloads.
    FEditModified = false;
    InvalidateEditor();
}

// A null field means the whole record changed. The editor reloads only when its own field changed
// and no typed text is pending.
void TCustomDBGrid::RecordChanged(TField* field) {
    if (!HandleAllocated()) return;
    InvalidateRow(GetRow());
    if (!FEditModified && (!field || field == GetSelectedField())) InvalidateEditor();
}

void TCustomDBGrid::EditingChanged() {
    // Leaving edit or insert state discards the pending edit flag. Only the indicator cell of the
    // current row is repainted to show the new state.
    if (!FDataLink->Editing()) FEditModified = false;
    if (IndicatorOffset() && GetRow() >= TitleOffset()) InvalidateCell(0, GetRow());
}

void TCustomDBGrid::LayoutChanged() {
    InternalLayout();
}

// Called by the link when the dataset needs the control's data, so the pending cell text reaches
// its field.
void TCustomDBGrid::UpdateData() {
    WriteEditor();
}

// The flag is cleared before SetText, so a nested WriteEditor reached while SetText runs finds
// nothing to write. With no selected field the text is simply dropped.
void TCustomDBGrid::WriteEditor() {
    if (!FEditModified) return;
    TField* f = GetSelectedField();
    FEditModified = false;
    if (f) f->SetText(FEditText);
}

// ---- grid operations -----------------------------------------------------------------------------

bool TCustomDBGrid::CanEditShow() {
    // No editor while layout is locked, without dgEditing, with an inactive link, or when the link
    // or grid is read-only.
    if (FLayoutLock || !FOptions.Contains(dgEditing) || !FDataLink->Active() || FDataLink->GetReadOnly() ||
        FReadOnly)
        return false;
    TField* f = GetSelectedField();
    // A blob field gets an editor only when it has an OnSetText handler; no field means no editor.
    if (!f || (f->IsBlob() && !f->GetOnSetText())) return false;
    return TCustomGrid::CanEditShow();
}

// Puts the dataset into edit state through the link. Success means the link actually reached
// editing, which FCanEditModify also records. A read-only column or field, or no field, refuses
// before Edit is tried.
bool TCustomDBGrid::CanEditModify() {
    FCanEditModify = false;
    if (!CanModifyData()) return false;
    TColumn* c = VisibleColumn(GetSelectedIndex());
    TField* f = c ? c->Field() : nullptr;
    if (!c || c->GetReadOnly() || !f || !f->CanModify()) return false;
    FDataLink->Edit();
    FCanEditModify = FDataLink->Editing();
    return FCanEditModify;
}

// Strings and fixed-length strings are limited to the field size; every other type returns 0.
int TCustomDBGrid::GetEditLimit() {
    TField* f = GetSelectedField();
    if (f && (f->DataType() == ftString || f->DataType() == ftFixedChar)) return f->GetSize();
    return 0;
}

std::string TCustomDBGrid::GetEditMask(int col, int) {
    TField* f = Fields(RawToDataCol(col));
    return f ? f->GetEditMask() : std::string();
}

// Typed but unwritten text wins, so an editor shown again keeps what the user typed.
std::string TCustomDBGrid::GetEditText(int col, int) {
    if (FEditModified) return FEditText;
    TField* f = Fields(RawToDataCol(col));
    return f ? f->GetText() : std::string();
}

// Only stores the text; WriteEditor hands it to the field later. The cell is repainted because
// DefaultDrawColumnCell shows pending text in the focused cell.
void TCustomDBGrid::SetEditText(int, int, const std::string& value) {
    FEditText = value;
    FEditModified = true;
    InvalidateCell(GetCol(), GetRow());
}

// Layout sets widths under the lock, so only user sizing reaches the copy. Widths are written to
// the columns' fields directly, bypassing SetWidth, which would relay the grid out. Example: a
// computed width of 74 dragged to 90 becomes an explicit 90; columns whose width did not change
// keep following their field.
void TCustomDBGrid::ColWidthsChanged() {
    if (!FLayoutLock) {
        // Widths sized with the mouse stay with their columns.
        ++FLayoutLock;
        for (int i = 0; i < FieldCount(); ++i) {
            TColumn* c = FVisibleColumns[static_cast<size_t>(i)];
            int w = GetColWidths(DataToRawCol(i));
            if (w != c->GetWidth()) {
                c->FWidth = w;
                c->FWidthSet = true;
            }
        }
        --FLayoutLock;
    }
    TCustomGrid::ColWidthsChanged();
    UpdateVertScrollBar();
}

// Null columns, such as moves from or to the indicator column, are ignored.
void TCustomDBGrid::ColumnMoved(int fromIndex, int toIndex) {
    TColumn* moved = VisibleColumn(RawToDataCol(fromIndex));
    TColumn* target = VisibleColumn(RawToDataCol(toIndex));
    if (!moved || !target) return;
    if (FColumns->GetState() == csDefault && moved->Field() && target->Field())
        // Columns built from the fields move their fields: the dataset's layout change rebuilds them.
        moved->Field()->SetIndex(target->Field()->GetIndex());
    else {
        // The lock makes the column's own change notification only mark a pending layout; one
        // InternalLayout follows.
        ++FLayoutLock;
        moved->SetIndex(target->GetIndex());
        --FLayoutLock;
        InternalLayout();
    }
}

void TCustomDBGrid::TopLeftChanged() {
    TCustomGrid::TopLeftChanged();
    UpdateVertScrollBar();
}

// Internal moves and an inactive link are accepted as they are.
bool TCustomDBGrid::SelectCell(int col, int row) {
    if (FInternalMove) return true;
    if (!FDataLink->Active()) return true;
    if (row != GetRow()) {
        // Another row is another record: move the dataset; the link puts the grid's row in place.
        TDataSet* ds = FDataLink->DataSet();
        // Moving the dataset by the row difference changes the record, for example from grid row 3
        // to row 5 calls MoveBy(2). Returning false stops the base grid from moving; the link's
        // scroll callback places the row. The requested column is applied afterwards.
        UpdateText();
        int target = col;
        ds->MoveBy(row - GetRow());
        if (target != GetCol()) MoveCol(target);
        return false;
    }
    // Within the same row, a column change first writes the pending text to the old field and
    // raises OnColExit.
    if (col != GetCol()) {
        UpdateText();
        WriteEditor();
        ColExit();
    }
    return true;
}

void TCustomDBGrid::MoveCol(int col) {
    // The column is clamped into the data columns. With the indicator shown and only 2 columns,
    // any request becomes column 1.
    col = std::clamp(col, IndicatorOffset(), std::max(GetColCount() - 1, IndicatorOffset()));
    if (col == GetCol()) return;
    bool internal = FInternalMove;
    // Only a move from outside writes the pending text and raises OnColExit; internal moves have
    // already done so or must not.
    if (!internal) {
        UpdateText();
        WriteEditor();
        ColExit();
    }
    FInternalMove = true;
    try {
        MoveCurrent(col, GetRow(), true, true);
    } catch (...) {
        FInternalMove = internal;
        throw;
    }
    FInternalMove = internal;
    // OnColEnter fires only when the column actually differs from the last one recorded.
    if (FLastCol != GetCol()) {
        FLastCol = GetCol();
        ColEnter();
    }
}

void TCustomDBGrid::ColEnter() {
    FOnColEnter(this);
}

void TCustomDBGrid::ColExit() {
    FOnColExit(this);
}

void TCustomDBGrid::EditButtonClick() {
    FOnEditButtonClick(this);
}

// ---- drawing -------------------------------------------------------------------------------------

TCustomDBGrid::TIndicator TCustomDBGrid::IndicatorOf(int row) const {
    // Only the row of the link's active record gets an indicator.
    if (!FDataLink->Active() || row - TitleOffset() != FDataLink->GetActiveRecord()) return indNone;
    TDataSet* ds = FDataLink->DataSet();
    // An empty dataset shows the asterisk while inserting and nothing otherwise.
    if (!ds || ds->IsEmpty()) {
        if (ds && ds->State() == dsInsert) return indInsert;
        return indNone;
    }
    switch (ds->State()) {
    case dsEdit: return indEdit;
    case dsInsert: return indInsert;
    default: return indArrow;
    }
}

// Draws the shape in black around the cell's center; indNone draws nothing.
void TCustomDBGrid::DrawIndicator(TCanvas* cv, const TRect& rect, TIndicator which) {
    if (which == indNone) return;
    int cx = (rect.Left + rect.Right) / 2, cy = (rect.Top + rect.Bottom) / 2;
    cv->GetPen()->SetColor(clBlack);
    cv->GetPen()->SetStyle(psSolid);
    cv->GetBrush()->SetColor(clBlack);
    cv->GetBrush()->SetStyle(bsSolid);
    switch (which) {
    case indArrow:
        // A triangle pointing right.
        cv->Polygon({{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}});
        break;
    case indEdit:
        // An I-beam: the record is being edited.
        cv->MoveTo(cx - 2, cy - 5);
        cv->LineTo(cx + 3, cy - 5);
        cv->MoveTo(cx, cy - 5);
        cv->LineTo(cx, cy + 6);
        cv->MoveTo(cx - 2, cy + 5);
        cv->LineTo(cx + 3, cy + 5);
        break;
    case indInsert:
        // An asterisk: a new record.
        cv->MoveTo(cx, cy - 4);
        cv->LineTo(cx, cy + 5);
        cv->MoveTo(cx - 4, cy);
        cv->LineTo(cx + 5, cy);
        cv->MoveTo(cx - 3, cy - 3);
        cv->LineTo(cx + 4, cy + 4);
        cv->MoveTo(cx + 3, cy - 3);
        cv->LineTo(cx - 4, cy + 4);
        break;
    default: break;
    }
}

namespace {
// Left and right alignment keep 2 pixels of padding. For a cell from 0 to 64 and text 20 pixels
// wide, right alignment starts at 42 and centering at 22. The clear brush draws the text over the
// filled background, and the solid brush is restored afterwards.
void DrawAlignedText(TCanvas* cv, const TRect& rect, const std::string& text, TAlignment alignment) {
    int tw = cv->TextWidth(text);
    int x = rect.Left + 2;
    if (alignment == taRightJustify)
        x = rect.Right - 2 - tw;
    else if (alignment == taCenter)
        x = rect.Left + (rect.Width() - tw) / 2;
    cv->GetBrush()->SetStyle(bsClear);
    cv->TextRect(rect, x, rect.Top + 2, text);
    cv->GetBrush()->SetStyle(bsSolid);
}
} // namespace

// A highlighted (selected) cell keeps the highlight brush and font set before this call. Otherwise
// the column's own color fills the cell when it differs from the grid color, and the column font
// is used.
void TCustomDBGrid::DefaultDrawColumnCell(const TRect& rect, int, TColumn* column, TGridDrawState state) {
    TCanvas* cv = Canvas();
    TField* f = column ? column->Field() : nullptr;
    bool highlighted = cv->GetBrush()->GetColor() == clHighlight;
    if (column && !highlighted && !state.Contains(gdFixed) && column->GetColor() != GetColor()) {
        cv->GetBrush()->SetColor(column->GetColor());
        cv->FillRect(rect);
    }
    if (column && !highlighted) cv->GetFont()->Assign(column->GetFont());
    std::string text;
    // The focused cell shows typed but unwritten text instead of the field's display text.
    if (f) text = (FEditModified && state.Contains(gdFocused)) ? FEditText : f->DisplayText();
    DrawAlignedText(cv, rect, text, column ? column->GetAlignment() : taLeftJustify);
}

void TCustomDBGrid::DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state) {
    FOnDrawColumnCell(this, rect, dataCol, column, state);
}

// The indicator column draws only the indicator and title rows use the column title settings. Data
// rows are drawn from their own buffered record.
void TCustomDBGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    TCanvas* cv = Canvas();
    int title = TitleOffset(), ind = IndicatorOffset();
    if (ind && col == 0) {
        if (row >= title) DrawIndicator(cv, rect, IndicatorOf(row));
        return;
    }
    int dataCol = col - ind;
    TColumn* column = VisibleColumn(dataCol);
    if (row < title) {
        if (!column) return;
        cv->GetFont()->Assign(column->GetTitle()->GetFont());
        if (column->GetTitle()->GetColor() != GetFixedColor()) {
            cv->GetBrush()->SetColor(column->GetTitle()->GetColor());
            cv->FillRect(rect);
        }
        DrawAlignedText(cv, rect, column->GetTitle()->GetCaption(), column->GetTitle()->GetAlignment());
        return;
    }
    if (!FDataLink->Active()) return;
    int record = row - title;
    // Rows past the buffered records are left blank, except while inserting.
    if (record >= FDataLink->RecordCount() && !(FDataLink->DataSet()->State() == dsInsert)) return;
    int old = FDataLink->GetActiveRecord();
    // The link's active record is switched to the drawn row, so the field reads that row's values;
    // it is restored afterwards even on a throw. For example, with one title row, grid row 3 reads
    // buffered record 2.
    FDataLink->SetActiveRecord(record);
    try {
        // OnDrawColumnCell runs after the default drawing, or alone when DefaultDrawing is off.
        if (GetDefaultDrawing()) DefaultDrawColumnCell(rect, dataCol, column, state);
        DrawColumnCell(rect, dataCol, column, state);
    } catch (...) {
        FDataLink->SetActiveRecord(old);
        throw;
    }
    FDataLink->SetActiveRecord(old);
}

// ---- keys and mouse ------------------------------------------------------------------------------

void TCustomDBGrid::KeyDown(uint16_t& key, TShiftState shift) {
    // OnKeyDown runs first, and a handler that sets the key to 0 stops all further handling.
    FOnKeyDown(this, key, shift);
    if (key == 0) return;
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    bool ctrl = shift.Contains(ssCtrl);
    bool handled = true;
    if (ds) {
        switch (key) {
        case VK_UP:
            UpdateText();
            // Up on a new record that nothing has changed cancels it instead of moving, so the
            // empty record disappears.
            if (ds->State() == dsInsert && !ds->Modified() && !FEditModified)
                ds->Cancel(); // an untouched new record goes away
            else
                ds->Prior();
            break;
        case VK_DOWN:
            UpdateText();
            // Down on an untouched new record does nothing when it is the appended last record;
            // otherwise it cancels it.
            if (ds->State() == dsInsert && !ds->Modified() && !FEditModified) {
                if (ds->Eof()) break; // already on the untouched appended record
                ds->Cancel();
            } else {
                ds->Next();
                // Past the last record: a new one is appended.
                if (ds->Eof() && CanModifyData() && FOptions.Contains(dgEditing)) ds->Append();
            }
            break;
        case VK_PRIOR:
            UpdateText();
            // Page keys move the dataset by the visible row count, at least 1, rather than moving
            // grid rows.
            ds->MoveBy(-std::max(GetVisibleRowCount(), 1));
            break;
        case VK_NEXT:
            UpdateText();
            ds->MoveBy(std::max(GetVisibleRowCount(), 1));
            break;
        case VK_HOME:
            // Home and End without Ctrl go to the base grid, which moves between columns.
            if (!ctrl) {
                handled = false;
                break;
            }
            UpdateText();
            ds->First();
            break;
        case VK_END:
            if (!ctrl) {
                handled = false;
                break;
            }
            UpdateText();
            ds->Last();
            break;
        case VK_INSERT:
            // Insert works only with no modifier keys and only when the data can be changed;
            // otherwise the base grid gets the key.
            if (shift.Empty() && CanModifyData() && FOptions.Contains(dgEditing)) {
                UpdateText();
                ds->Insert();
            } else
                handled = false;
            break;
        case VK_DELETE:
            // Only Ctrl+Delete deletes a record; plain Delete goes to the base grid and the
            // in-place editor.
            if (!ctrl) {
                handled = false;
                break;
            }
            // The confirmation is asked only with dgConfirmDelete. A refused or impossible delete
            // still consumes the key.
            if (CanModifyData() && !ds->IsEmpty() &&
                (!FOptions.Contains(dgConfirmDelete) ||
                 MessageDlg("Delete record?", mtConfirmation, mbOKCancel, 0) == mrOk)) {
                FEditModified = false;
                HideEditor();
                ds->Delete();
            }
            break;
        case VK_ESCAPE:
            // The first Escape, while the editor's text differs from FEditOriginal, only undoes
            // the typing. A further Escape hides the editor unless it is always shown, and cancels
            // an edited or inserted record.
            if (FInplaceEdit && FInplaceEdit->Visible() && FInplaceEdit->GetEditText() != FEditOriginal) {
                // First Escape: the editor's change is undone.
                uint16_t k = key;
                // OnKeyDown already ran at the top, so it is detached while the base grid handles
                // Escape, and the handler does not see the key twice.
                TKeyEvent saved = FOnKeyDown;
                FOnKeyDown = {};
                TCustomGrid::KeyDown(k, shift);
                FOnKeyDown = saved;
                FEditModified = false;
            } else {
                FEditModified = false;
                if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
                if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
            }
            break;
        default: handled = false; break;
        }
    } else
        handled = false;
    // Keys used for record movement or editing are consumed here and never reach the base grid.
    if (handled) {
        key = 0;
        return;
    }
    // The grid's own keys (columns, Tab, F2); OnKeyDown already ran.
    TKeyEvent saved = FOnKeyDown;
    // The handler is restored even if the base grid throws.
    FOnKeyDown = {};
    try {
        TCustomGrid::KeyDown(key, shift);
    } catch (...) {
        FOnKeyDown = saved;
        throw;
    }
    FOnKeyDown = saved;
    // The base grid may have moved to another column, for example on Tab, so OnColEnter is raised
    // here.
    if (FLastCol != GetCol()) {
        FLastCol = GetCol();
        ColEnter();
    }
}

void TCustomDBGrid::KeyPress(char& key) {
    // Enter goes to TWinControl::KeyPress, skipping the base grid's own Enter handling; an
    // OnKeyPress handler can still consume it.
    if (key == '\r' && FDataLink->Active()) {
        TWinControl::KeyPress(key);
        if (key == 0) return;
        TDataSet* ds = FDataLink->DataSet();
        bool editorShown = FInplaceEdit && FInplaceEdit->Visible();
        // When a cell or record is being edited, Enter writes the cell and posts. Otherwise it
        // opens the editor when editing is allowed. Enter is consumed in both cases.
        if (editorShown || FEditModified || ds->State() == dsEdit || ds->State() == dsInsert) {
            // Enter writes the cell and posts the record.
            UpdateText();
            WriteEditor();
            if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Post();
            if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
            InvalidateEditor();
        } else if (FOptions.Contains(dgEditing))
            ShowEditor();
        key = 0;
        return;
    }
    TCustomGrid::KeyPress(key);
}

void TCustomDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The clicked cell is taken before the base grid handles the click, because the base grid may
    // move the current cell.
    TGridCoord cell = MouseCoord(x, y);
    TCustomGrid::MouseDown(button, shift, x, y);
    if (FLastCol != GetCol()) {
        FLastCol = GetCol();
        ColEnter();
    }
    // Only left clicks on data cells count; clicks on titles or the indicator raise neither event.
    if (button == mbLeft && cell.X >= IndicatorOffset() && cell.Y >= TitleOffset()) {
        // The editor's button: an ellipsis column calls OnEditButtonClick.
        TColumn* c = VisibleColumn(RawToDataCol(cell.X));
        TRect r = CellRect(cell.X, cell.Y);
        // The button area is the rightmost 16 pixels of the current cell in an ellipsis column.
        // For a cell ending at x=200, clicks from 184 on call OnEditButtonClick.
        if (c && c->GetButtonStyle() == cbsEllipsis && cell.X == GetCol() && cell.Y == GetRow() &&
            x >= r.Right - 16)
            EditButtonClick();
        FOnCellClick(this);
    }
}

// Leaving the grid with dgCancelOnExit drops an untouched new record; otherwise the pending cell
// text is written.
void TCustomDBGrid::DoExit() {
    TCustomGrid::DoExit();
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    if (!ds) return;
    try {
        if (FOptions.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() && !FEditModified)
            ds->Cancel();
        else
            WriteEditor();
    } catch (...) {
        // The value the field refused stays in the grid, which keeps the focus.
        if (CanFocus()) SetFocus();
        throw;
    }
}

void TCustomDBGrid::Resize() {
    TCustomGrid::Resize();
    // The number of buffered records depends on the client height, so it is recomputed unless
    // layout is locked.
    if (!FLayoutLock) {
        UpdateRowCount();
        UpdateActive();
    }
    UpdateVertScrollBar();
}

void TCustomDBGrid::CreateWnd() {
    TCustomGrid::CreateWnd();
    // Column widths from text widths need a canvas.
    InternalLayout();
}

// Layout skipped while loading runs now that the streamed properties are in place.
void TCustomDBGrid::Loaded() {
    TCustomGrid::Loaded();
    InternalLayout();
}

// ---- the cell editor with a pick list --------------------------------------------------------------

// The grid's editor: for a column with a pick list, Alt+Down or F4 drops a list of its values under the
// cell; Up and Down move in it, Enter or a click takes the value, Escape closes it.
class TDBGridInplaceEdit : public TInplaceEdit {
    QEL_CLASS(TDBGridInplaceEdit, TInplaceEdit)
    explicit TDBGridInplaceEdit(TComponent* owner) : TInplaceEdit(owner) {}
    // False until the list is first created by DropDown.
    bool ListVisible() const { return FList && FList->GetVisible(); }
    void DropDown();
    void CloseUp(bool accept);

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    // Takes the clicked value and returns focus to the editor; the list took focus when it was
    // clicked.
    void ListClick(TObject*) {
        CloseUp(true);
        if (CanFocus()) SetFocus();
    }
    // Set when Enter closes the list; the next KeyPress of '\r' is then eaten so the grid does not
    // post the record.
    bool FSwallowReturn = false;
    TCustomDBGrid* DBGrid() const { return static_cast<TCustomDBGrid*>(Grid()); }
    // Created on the first drop-down with the grid as owner and parent, so the grid frees it;
    // later drop-downs reuse it.
    TListBox* FList = nullptr;
};

QEL_IMPLEMENT_CLASS(TDBGridInplaceEdit)

void TDBGridInplaceEdit::DropDown() {
    TCustomDBGrid* g = DBGrid();
    TColumn* c = g ? g->VisibleColumn(g->GetSelectedIndex()) : nullptr;
    // Nothing happens without a selected column, with an empty pick list, or when the list is
    // already shown.
    if (!c || c->GetPickList()->Count() == 0 || ListVisible()) return;
    if (!FList) {
        FList = new TListBox(g);
        FList->SetVisible(false);
        FList->SetParent(g);
        FList->SetTabStop(false);
        FList->SetOnClick(TNotifyEvent(this, &TDBGridInplaceEdit::ListClick));
    }
    FList->GetItems()->Assign(c->GetPickList());
    // The list shows DropDownRows rows, but never more than it has items and never fewer than 1.
    // With 7 rows and 3 items, 3 rows are shown and the height is 3 item heights plus 4.
    int rows = std::clamp(c->GetDropDownRows(), 1, std::max(FList->GetItems()->Count(), 1));
    int h = rows * FList->GetItemHeight() + 4;
    TRect r = BoundsRect();
    int top = r.Bottom;
    // The list opens above the cell only when it does not fit below and does fit above.
    if (top + h > g->GetClientHeight() && r.Top - h >= 0)
        top = r.Top - h; // above the cell when no room below
    // The list is at least 60 pixels wide even for a narrow cell.
    FList->SetBounds(r.Left, top, std::max(r.Width(), 60), h);
    // The editor's current text is preselected when it is one of the list's values.
    FList->SetItemIndex(FList->GetItems()->IndexOf(GetText()));
    FList->SetVisible(true);
    FList->BringToFront();
}

// The list is hidden first in every case. The value is taken only when accepted, with an item
// selected and a grid present.
void TDBGridInplaceEdit::CloseUp(bool accept) {
    if (!ListVisible()) return;
    int index = FList->GetItemIndex();
    FList->SetVisible(false);
    TCustomDBGrid* g = DBGrid();
    if (!accept || index < 0 || !g) return;
    std::string value = FList->GetItems()->Strings(index);
    // An unchanged value does nothing. CanEditModify must put the dataset into edit state before
    // the text is changed and marked modified.
    if (value == GetText() || !g->CanEditModify()) return;
    SetText(value);
    SetModified(true);
    SelectAll();
}

void TDBGridInplaceEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // Alt+Down or a plain F4 toggles the list; closing this way takes the selected value.
    if ((key == VK_DOWN && shift.Contains(ssAlt)) || (key == VK_F4 && shift.Empty())) {
        if (ListVisible())
            CloseUp(true);
        else
            DropDown();
        key = 0;
        return;
    }
    if (ListVisible()) {
        int n = FList->GetItems()->Count();
        int i = FList->GetItemIndex();
        switch (key) {
        // Up and Down stay within the list. With nothing selected (index -1), both select the
        // first item.
        case VK_UP: FList->SetItemIndex(std::max(i - 1, 0)); break;
        case VK_DOWN: FList->SetItemIndex(std::min(i + 1, n - 1)); break;
        case VK_RETURN:
            // Enter takes the value; its character does not reach the grid (which would post).
            CloseUp(true);
            FSwallowReturn = true;
            break;
        case VK_ESCAPE: CloseUp(false); break;
        // Other keys go to the editor while the list stays open.
        default: TInplaceEdit::KeyDown(key, shift); return;
        }
        key = 0;
        return;
    }
    TInplaceEdit::KeyDown(key, shift);
}

void TDBGridInplaceEdit::KeyPress(char& key) {
    if (key == '\r' && FSwallowReturn) {
        FSwallowReturn = false;
        key = 0;
        return;
    }
    // Any other character clears the flag, so a stale flag cannot eat a later Enter.
    FSwallowReturn = false;
    TInplaceEdit::KeyPress(key);
}

void TDBGridInplaceEdit::DoExit() {
    // A click into the list moves the focus there: the list stays until the click is taken.
    TCustomForm* form = GetParentForm(this);
    // The list is closed without taking a value unless focus went to the list itself.
    if (!(form && FList && form->GetActiveControl() == FList)) CloseUp(false);
    TInplaceEdit::DoExit();
}

// The grid's editor is always the pick-list editor; columns without a pick list just never drop it
// down.
TInplaceEdit* TCustomDBGrid::CreateEditor() {
    return new TDBGridInplaceEdit(this);
}

void TCustomDBGrid::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_VSCROLL:
        // An lParam of 0 means the grid's own scroll bar rather than a scroll bar control. The
        // grid takes focus first, then the dataset moves instead of the grid's rows.
        if (m.LParam == 0 && FDataLink->Active()) {
            if (!Focused() && CanFocus() && !IsDesigning()) SetFocus();
            ScrollVertical(m.WParamLo(), m.WParamHi());
            return;
        }
        break;
    case WM_MOUSEWHEEL:
        if (FDataLink->Active()) {
            // The wheel delta in the high word is signed, 120 per notch, and each notch moves 3
            // records, forward movement meaning down. Delta +120 gives -3 and -240 gives +6. A
            // partial delta such as +40 still moves 1 record.
            int delta = static_cast<int16_t>(m.WParamHi());
            int lines = -delta / 120 * 3;
            if (lines == 0) lines = delta > 0 ? -1 : 1;
            // Pending typing is handed on before the record changes.
            UpdateText();
            FDataLink->DataSet()->MoveBy(lines);
            m.Result = 1;
            return;
        }
        break;
    default: break;
    }
    TCustomGrid::Dispatch(m);
    // After the base grid handles these messages, the vertical bar is refreshed to the dataset's
    // position.
    switch (m.Msg) {
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
    case CM_CANCELMODE:
    case WM_SIZE:
    case WM_HSCROLL: UpdateVertScrollBar(); break;
    default: break;
    }
}

} // namespace qel
