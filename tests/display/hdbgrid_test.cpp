/*
 * Tests the horizontal data grid, which shows one record per column and one visible field per row,
 * behind a title column of field names and an indicator row above the records. MakeGrid sizes the
 * grid from the width wanted for its record columns. Each test opens a demo table, shows the form
 * and checks column sizing, the field and record layout, the mapping of options to the platform
 * grid, streaming, keys, the scroll bar, mouse handling, and painting down to single pixels. Row
 * counts and stored values are read through a fresh table, so only posted data counts.
 */
#include "display/hdbgrid.h"

#include "platform/controls/stdctrls.h"
#include "platform/core/filer.h"
#include "tests/platform/dbcontrols/dbfixture.h"

namespace qel::test {
namespace {

// Several expectations are written relative to this width, which holds while no option or sizing
// mode changes the title column.
constexpr int kTitle = 100; // the default title width

class HDBGridTest : public DemoDbTest {
protected:
    // A grid whose record area (its width less the border and title column) is `available` pixels.
    TqelHDBGrid* MakeGrid(int available = 5 * 101, int height = 320) {
        // The outer width is the record area plus 4 pixels of border plus the title column: the
        // default 5 * 101 = 505 gives 505 + 4 + 100 = 609, which is room for five record columns
        // of 100 with a one-pixel line each.
        Grid = Make<TqelHDBGrid>(Form, "Grid", {10, 10, 10 + available + 4 + kTitle, 10 + height});
        // Only the horizontal bar, which scrolls through records.
        Grid->SetScrollBars(ssHorizontal);
        Grid->SetDataSource(Source);
        return Grid;
    }
    void Focus(TWinControl* c) {
        c->SetFocus();
        ProcessMessages();
    }
    int CountRows(const std::string& table) {
        auto t = Reopen(table);
        int n = 0;
        for (t->First(); !t->Eof(); t->Next()) ++n;
        return n;
    }
    // The client pixels of the grid (0x00RRGGBB), row by row.
    std::vector<uint32_t> GridPixels() {
        // The list runs row by row, so two lists compare equal only when every pixel matches.
        std::vector<uint32_t> px;
        for (int y = 0; y < Grid->GetClientHeight(); ++y)
            for (int x = 0; x < Grid->GetClientWidth(); ++x) px.push_back(PixelAt(Grid, x, y));
        return px;
    }
    // The columns of a rectangle that hold a pixel of `ink`: first and last (-1 when none) and count.
    struct Ink {
        int Left = -1, Right = -1, Count = 0;
    };
    // Scans every pixel in r, counting those equal to ink and keeping the leftmost and rightmost
    // column found; with no match, Left and Right stay -1.
    Ink InkIn(TRect r, uint32_t ink) {
        Ink k;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (PixelAt(Grid, x, y) == ink) {
                    ++k.Count;
                    if (k.Left < 0 || x < k.Left) k.Left = x;
                    k.Right = std::max(k.Right, x);
                }
        return k;
    }
    TqelHDBGrid* Grid = nullptr;
};

// ---- layout --------------------------------------------------------------------------------------

TEST_F(HDBGridTest, RecordColumnWidthsFollowTheSizingMode) {
    // Each case gives the sizing mode, NumCols, ColWidth, whether column lines are on, the record
    // area, and the expected widths of the first and of the later record columns.
    struct Case {
        TqelHDBGridColSizing Sizing;
        int NumCols, ColWidth;
        bool Lines;
        int Available;
        int First, Others;
    } cases[] = {
        {csNumCols, 3, 100, true, 302, 101, 99},  {csNumCols, 3, 100, false, 302, 102, 100},
        {csNumCols, 1, 100, true, 302, 302, 302}, {csNumCols, 4, 100, true, 401, 100, 99},
        {csBestFit, 1, 100, true, 302, 200, 100}, {csBestFit, 1, 100, true, 150, 150, 150},
        {csBestFit, 1, 60, false, 250, 64, 60},   {csExact, 1, 100, true, 302, 100, 100},
        {csExact, 1, 80, false, 500, 80, 80},
    };
    OpenTable("customer");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.Sizing) << " width " << c.Available
                                        << " lines " << c.Lines);
        MakeGrid(c.Available);
        ShowForm();
        TqelHDBGridOptions o = Grid->GetOptions();
        // Column resizing is taken out because the grid ties it to exact sizing, as the options
        // test shows.
        o.Exclude(hdgColumnResize);
        if (!c.Lines) o.Exclude(hdgColLines);
        Grid->SetOptions(o);
        Grid->SetColSizing(c.Sizing);
        Grid->SetNumCols(c.NumCols);
        Grid->SetColWidth(c.ColWidth);
        ProcessMessages();
        ASSERT_EQ(Grid->GetFixedCols(), 1);
        EXPECT_EQ(Grid->GetColWidths(0), kTitle);
        EXPECT_EQ(Grid->GetColWidths(1), c.First);
        // With one record column there is no column 2 to check.
        if (Grid->GetColCount() > 2) {
            EXPECT_EQ(Grid->GetColWidths(2), c.Others);
        }
        // Each case builds a new grid, so the old one is freed first.
        delete Grid;
        Grid = nullptr;
    }
}

TEST_F(HDBGridTest, FieldSizingTakesTheWidestDisplayWidthAndTitle) {
    TTable* t = OpenTable("customer");
    MakeGrid(600);
    ShowForm();
    Grid->SetColSizing(csField);
    ProcessMessages();
    TCanvas* cv = Grid->Canvas();
    cv->GetFont()->Assign(Grid->GetFont());
    // Widths are measured with the fonts the grid uses: digits in the grid font and labels in the
    // title font.
    int digit = cv->TextWidth("0");
    cv->GetFont()->Assign(Grid->GetTitleFont());
    int widest = 0, title = 0;
    for (TField* f : t->Fields().List()) {
        // Each field asks for its display width times a digit plus 4; the widest field decides the
        // record width, capped at the 600-pixel area, and the widest label plus 4 decides the
        // title column.
        widest = std::max(widest, digit * f->GetDisplayWidth() + 4);
        title = std::max(title, cv->TextWidth(f->GetDisplayLabel()) + 4);
    }
    EXPECT_EQ(Grid->GetColWidths(0), title);
    EXPECT_EQ(Grid->GetColWidths(1), std::min(widest, 600));
    // A dragged border becomes the fields' display width.
    t->FieldByName("Company")->SetDisplayWidth(10);
    ProcessMessages();
    int before = Grid->GetColWidths(1);
    TRect r = Grid->CellRect(1, 0);
    // Drags the first record column's right border three digits to the right, within the indicator
    // row.
    MouseDown(Grid, r.Right, r.Top + 2);
    MouseMoveTo(Grid, r.Right + 3 * digit, r.Top + 2);
    MouseUp(Grid, r.Right + 3 * digit, r.Top + 2);
    ProcessMessages();
    // The new width in whole digits, rounded to the nearest: with before = 100 and digit = 7, (100
    // + 21 - 3 + 3) / 7 = 17; every field gets it, not only Company.
    int chars = (before + 3 * digit - 3 + digit / 2) / digit;
    for (TField* f : t->Fields().List()) EXPECT_EQ(f->GetDisplayWidth(), chars) << f->GetFieldName();
}

TEST_F(HDBGridTest, DraggedBordersBecomeTheColumnOrTitleWidth) {
    OpenTable("customer");
    MakeGrid(600);
    ShowForm();
    // The default sizing is csExact because column resizing is on.
    ASSERT_EQ(Grid->GetColSizing(), csExact);
    struct Case {
        int Col;      // the column whose right border is dragged
        int Distance; // pixels to the right
        int ColWidth, TitleWidth;
    } cases[] = {{1, 30, 130, kTitle}, {2, -40, 90, kTitle}, {0, 25, 90, kTitle + 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Col);
        TRect r = Grid->CellRect(c.Col, 0);
        MouseDown(Grid, r.Right, r.Top + 2);
        MouseMoveTo(Grid, r.Right + c.Distance, r.Top + 2);
        MouseUp(Grid, r.Right + c.Distance, r.Top + 2);
        ProcessMessages();
        EXPECT_EQ(Grid->GetColWidth(), c.ColWidth);
        EXPECT_EQ(Grid->GetTitleWidth(), c.TitleWidth);
        // Every record column takes the new width.
        for (int col = 1; col < Grid->GetColCount(); ++col) EXPECT_EQ(Grid->GetColWidths(col), c.ColWidth);
    }
}

TEST_F(HDBGridTest, ColumnWidthNeverDropsBelowOneAndNarrowGridsKeepIt) {
    OpenTable("customer");
    MakeGrid(300);
    ShowForm();
    // Zero and negative widths are raised to 1.
    for (int w : {0, -5}) {
        Grid->SetColWidth(w);
        EXPECT_EQ(Grid->GetColWidth(), 1);
    }
    // Best fit with the smallest width divides by 2 and fills the record area.
    Grid->SetColSizing(csBestFit);
    ProcessMessages();
    // A 1-pixel width still yields more than one record column in best fit.
    EXPECT_GT(Grid->GetColCount(), 2);
    // A grid narrower than its title column leaves the width alone instead of making it zero or less.
    Grid->SetColWidth(100);
    Grid->SetColSizing(csField);
    // The grid becomes narrower than its title column, leaving no room for a record column.
    Grid->SetWidth(kTitle - 20);
    ProcessMessages();
    EXPECT_EQ(Grid->GetColWidth(), 100);
    Grid->SetColSizing(csNumCols);
    // NumCols is raised to at least 1.
    Grid->SetNumCols(0);
    EXPECT_EQ(Grid->GetNumCols(), 1);
    ProcessMessages();
    EXPECT_EQ(Grid->GetColWidth(), 100);
}

TEST_F(HDBGridTest, RowsAreTheVisibleFieldsAndColumnsTheRecordsThatFit) {
    TTable* t = OpenTable("customer");
    // A hidden field gets no row.
    t->FieldByName("Addr2")->SetVisible(false);
    // The 30 spare pixels are not enough for a sixth column of 101, so five records still fit.
    MakeGrid(5 * 101 + 30);
    Grid->SetColSizing(csExact);
    ShowForm();
    int visible = 0;
    for (TField* f : t->Fields().List()) visible += f->GetVisible() ? 1 : 0;
    EXPECT_EQ(Grid->FieldCount(), visible);
    // One row per visible field, plus the indicator row.
    EXPECT_EQ(Grid->GetRowCount(), visible + 1);
    EXPECT_EQ(Grid->GetFixedRows(), 1);
    for (int i = 0; i < Grid->FieldCount(); ++i) EXPECT_NE(Grid->Fields(i)->GetFieldName(), "Addr2");
    // Five columns of 100 (and their lines) fit: five records are fetched.
    EXPECT_EQ(Grid->DataLink()->GetBufferCount(), 5);
    EXPECT_EQ(Grid->GetColCount(), 6);
    // Row heights come from "W": the grid font plus 2 and the line, the indicator row the title font plus 4.
    TCanvas* cv = Grid->Canvas();
    cv->GetFont()->Assign(Grid->GetFont());
    EXPECT_EQ(Grid->GetDefaultRowHeight(), cv->TextHeight("W") + 3);
    cv->GetFont()->Assign(Grid->GetTitleFont());
    EXPECT_EQ(Grid->GetRowHeights(0), cv->TextHeight("W") + 4);
    // Without titles and indicator no row or column is fixed.
    Grid->SetOptions(Grid->GetOptions() - hdgTitles - hdgIndicator);
    EXPECT_EQ(Grid->GetFixedCols(), 0);
    EXPECT_EQ(Grid->GetFixedRows(), 0);
    EXPECT_EQ(Grid->GetRowCount(), visible);
}

TEST_F(HDBGridTest, TwoRecordsInRoomForFiveShowTwoColumns) {
    TTable* t = OpenTable("customer");
    // The filter leaves two customers.
    t->SetFilter("CustNo < 1110");
    t->SetFiltered(true);
    ASSERT_EQ(t->RecordCount(), 2);
    MakeGrid(5 * 101);
    Grid->SetColSizing(csExact);
    ShowForm();
    // The title column plus one column per record, not five.
    EXPECT_EQ(Grid->GetColCount(), 1 + 2);
    EXPECT_EQ(Grid->DataLink()->RecordCount(), 2);
}

TEST_F(HDBGridTest, FieldMapDoublesAndRefusesTooManyFields) {
    OpenTable("customer");
    MakeGrid();
    ShowForm();
    // A link of the test's own, so the grid's field map stays untouched.
    auto own = std::make_unique<TqelHGridDataLink>();
    own->SetDataSource(Source);
    TqelHGridDataLink* link = own.get();
    EXPECT_EQ(Grid->DataLink()->MappedFieldCount(), Grid->FieldCount());
    // A name with no field behind it is refused and not mapped.
    EXPECT_FALSE(link->AddMapping("NoSuchField"));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(link->AddMapping("Company"));
    // Eight mappings fill the first block; the ninth doubles the capacity to 16 and lands at index
    // 8.
    EXPECT_EQ(link->FieldMapCapacity(), 8);
    ASSERT_TRUE(link->AddMapping("City"));
    EXPECT_EQ(link->FieldMapCapacity(), 16);
    EXPECT_EQ(link->Fields(8)->GetFieldName(), "City");
    while (link->MappedFieldCount() < kHGridMaxMappedFields) link->AddMapping("Company");
    try {
        link->AddMapping("Company");
        FAIL() << "the 16380th field was mapped";
    } catch (const EInvalidGridOperation& e) {
        EXPECT_STREQ(e.what(), "Grid requested to display more than 256 columns");
    }
    EXPECT_EQ(link->MappedFieldCount(), kHGridMaxMappedFields);
}

TEST_F(HDBGridTest, OptionsMapToThePlatformGridAndStoreWithoutWordWrap) {
    OpenTable("customer");
    MakeGrid();
    // A new grid starts with the initial options.
    EXPECT_EQ(Grid->GetOptions(), kHDBGridInitialOptions);
    EXPECT_EQ(Grid->GetColSizing(), csExact); // column resizing made the sizing exact
    struct Case {
        TqelHDBGridOption Option;
        std::vector<TGridOption> Grid;
    } cases[] = {
        {hdgColumnResize, {goColSizing}},
        {hdgRowResize, {goRowSizing, goRowMoving}},
        {hdgColLines, {goFixedVertLine, goVertLine}},
        {hdgRowLines, {goFixedHorzLine, goHorzLine}},
        {hdgTabs, {goTabs}},
        {hdgEditing, {goEditing}},
    };
    for (const Case& c : cases) {
        // Each option is switched on and off from the initial set, and every platform option it
        // maps to must follow.
        Grid->SetOptions(kHDBGridInitialOptions);
        for (TGridOption g : c.Grid) EXPECT_TRUE(static_cast<TCustomGrid*>(Grid)->GetOptions().Contains(g));
        Grid->SetOptions(kHDBGridInitialOptions - c.Option);
        for (TGridOption g : c.Grid) EXPECT_FALSE(static_cast<TCustomGrid*>(Grid)->GetOptions().Contains(g));
    }
    Grid->SetOptions(kHDBGridInitialOptions);
    // csNumCols takes column resizing away.
    Grid->SetColSizing(csNumCols);
    EXPECT_FALSE(Grid->GetOptions().Contains(hdgColumnResize));
    // A form file keeps the options only when they differ from the set without word wrap.
    std::string text = WriteComponent(Form);
    // The set in use includes word wrap and so differs from the stored default, which is why it is
    // written.
    EXPECT_NE(text.find("hdgWordWrap"), std::string::npos) << text;
    // Options equal to the stored default are left out of the form file.
    Grid->SetOptions(kHDBGridStoredDefault);
    text = WriteComponent(Form);
    EXPECT_EQ(text.find("Options"), std::string::npos) << text;
}

TEST_F(HDBGridTest, TitleFontFollowsTheParentUntilSetAndFormFilesRoundTrip) {
    OpenTable("customer");
    MakeGrid();
    ShowForm();
    // Captured before the font change, to show that the rows are laid out again.
    int rowBefore = Grid->GetDefaultRowHeight();
    Form->GetFont()->SetSize(14);
    ProcessMessages();
    EXPECT_TRUE(Grid->GetParentFont());
    // While ParentFont is set, the title font takes the form's font size.
    EXPECT_EQ(Grid->GetTitleFont()->GetSize(), 14);
    EXPECT_GT(Grid->GetDefaultRowHeight(), rowBefore); // relaid out for the larger font
    Grid->GetTitleFont()->SetStyle({fsItalic});
    // Changing the title font clears ParentFont, and later changes to the form's font leave the
    // title font at 14.
    EXPECT_FALSE(Grid->GetParentFont());
    Form->GetFont()->SetSize(8);
    EXPECT_EQ(Grid->GetTitleFont()->GetSize(), 14);
    // Every published property comes back from a form file.
    Grid->SetAlignTitles(taCenter);
    Grid->SetColSizing(csBestFit);
    Grid->SetColWidth(77);
    Grid->SetTitleWidth(90);
    Grid->SetReadOnly(true);
    Grid->SetScrollBars(ssVertical);
    Grid->SetOptions(kHDBGridStoredDefault - hdgTabs);
    // Named so the link can be written into the form file and resolved by name when read.
    Source->SetName("Source");
    std::string text = WriteComponent(Form);
    auto* form2 = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    Track(form2);
    ReadComponentText(text, form2, "grid.qfm");
    auto* copy = dynamic_cast<TqelHDBGrid*>(form2->FindComponent("Grid"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetAlignTitles(), taCenter);
    EXPECT_EQ(copy->GetColSizing(), csBestFit);
    EXPECT_EQ(copy->GetColWidth(), 77);
    EXPECT_EQ(copy->GetTitleWidth(), 90);
    EXPECT_TRUE(copy->GetReadOnly());
    EXPECT_EQ(copy->GetScrollBars(), ssVertical);
    EXPECT_EQ(copy->GetOptions(), kHDBGridStoredDefault - hdgTabs);
    EXPECT_EQ(copy->GetDataSource(), form2->FindComponent("Source"));
    EXPECT_EQ(copy->GetTitleFont()->GetStyle(), TFontStyles{fsItalic});
    // A double click raises OnDblClick once.
    int dbl = 0;
    Grid->SetOnDblClick([&](TObject*) { ++dbl; });
    // A data cell two rows down in the first record column.
    TRect r = Grid->CellRect(1, 2);
    DoubleClickControl(Grid, r.Left + 4, r.Top + 3);
    EXPECT_EQ(dbl, 1);
}

// ---- keys ----------------------------------------------------------------------------------------

TEST_F(HDBGridTest, KeysMoveBetweenRecordsAndFieldRows) {
    TTable* t = OpenTable("customer");
    MakeGrid(5 * 101, 400);
    ShowForm();
    Focus(Grid);
    ASSERT_EQ(Grid->DataLink()->GetBufferCount(), 5);
    // Index of the last field row.
    int last = Grid->FieldCount() - 1;
    int n = t->RecordCount();
    struct Step {
        int Key;
        TShiftState Shift;
        int RecNo; // -1: the last record
        int Row;
    } steps[] = {
        {VK_RIGHT, {}, 2, 0},         {VK_RIGHT, {}, 3, 0},         {VK_LEFT, {}, 2, 0},
        {VK_RIGHT, {ssCtrl}, 5, 0},   {VK_LEFT, {ssCtrl}, 1, 0},    {VK_DOWN, {}, 1, 1},
        {VK_DOWN, {ssCtrl}, 1, last}, {VK_UP, {}, 1, last - 1},     {VK_UP, {ssCtrl}, 1, 0},
        {VK_END, {}, 1, last},        {VK_END, {}, -1, last},       {VK_HOME, {}, -1, 0},
        {VK_HOME, {}, 1, 0},          {VK_END, {ssCtrl}, -1, last}, {VK_HOME, {ssCtrl}, 1, 0},
        {VK_NEXT, {}, 1, last},       {VK_NEXT, {}, 2, last},       {VK_PRIOR, {}, 2, 0},
        {VK_PRIOR, {}, 1, 0},         {VK_NEXT, {ssCtrl}, 5, 0},    {VK_PRIOR, {ssCtrl}, 1, 0},
        {VK_TAB, {}, 1, 1},           {VK_TAB, {ssShift}, 1, 0},    {VK_TAB, {ssShift}, 1, 0},
        {VK_END, {}, 1, last},        {VK_TAB, {}, 2, 0},           {VK_TAB, {ssShift}, 1, last},
    };
    // Steps run in order from the first record and field row 0. Right and Left move one record;
    // with Ctrl, and likewise Ctrl with Page Down or Page Up, they jump to the last or first
    // record in view (five fit). Down and Up move one row, or to the last or first row with Ctrl.
    // End goes to the last row, then to the last record, and Home mirrors this. Page Down goes to
    // the last row, then to the next record. Tab wraps from the last row to the next record's row
    // 0.
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " key " << s.Key);
        PressKey(s.Key, s.Shift);
        // -1 stands for the last record, whose number is the record count.
        EXPECT_EQ(t->GetRecNo(), s.RecNo < 0 ? n : s.RecNo);
        EXPECT_EQ(Grid->FieldRow(), s.Row);
        // The current column is the active record buffer plus one for the title column.
        EXPECT_EQ(Grid->GetCol(), 1 + Grid->DataLink()->GetActiveRecord());
        // No key in the list starts an edit.
        EXPECT_EQ(t->State(), dsBrowse);
    }
}

TEST_F(HDBGridTest, RightOnTheLastRecordAppendsUnlessReadOnlyAndLeftCancels) {
    TTable* t = OpenTable("customer");
    int before = CountRows("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    // Ctrl+End goes to the last record, and Right from there appends.
    PressKey(VK_END, {ssCtrl});
    PressKey(VK_RIGHT);
    EXPECT_EQ(t->State(), dsInsert);
    // The indicator reports 2 while inserting; the editing test sees 1 for edit.
    EXPECT_EQ(Grid->IndicatorIndex(), 2);
    PressKey(VK_RIGHT); // an untouched new record at the end: nothing more
    EXPECT_EQ(t->State(), dsInsert);
    // Left from the untouched new record cancels it: the row count is unchanged and the dataset is
    // back on the last record.
    PressKey(VK_LEFT);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(CountRows("customer"), before);
    EXPECT_EQ(t->GetRecNo(), t->RecordCount());
    // A read-only grid never appends.
    Grid->SetReadOnly(true);
    PressKey(VK_RIGHT);
    EXPECT_EQ(t->State(), dsBrowse);
    // Insert is refused as well.
    PressKey(VK_INSERT);
    EXPECT_EQ(t->State(), dsBrowse);
    // Nor does one without editing.
    Grid->SetReadOnly(false);
    // Without hdgEditing, Right on the last record appends nothing.
    Grid->SetOptions(Grid->GetOptions() - hdgEditing);
    PressKey(VK_RIGHT);
    EXPECT_EQ(t->State(), dsBrowse);
    // Insert inserts.
    Grid->SetOptions(Grid->GetOptions() + hdgEditing);
    PressKey(VK_INSERT);
    EXPECT_EQ(t->State(), dsInsert);
}

TEST_F(HDBGridTest, CtrlDeleteAsksAndDeletesOnlyWhenConfirmed) {
    TTable* t = OpenTable("customer");
    int before = CountRows("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    PressKey(VK_RIGHT);
    std::vector<TDialogRequest> asked;
    int answer = mrCancel;
    // Records every confirmation request and answers it with the current value of answer, without
    // showing a dialog.
    SetDialogHook([&](TDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    struct Step {
        int Answer;
        bool ReadOnly;
        bool Confirm;
        size_t Asked;
        int Rows;
    } steps[] = {
        {mrCancel, false, true, 1, before},
        {mrOk, false, true, 2, before - 1},
        {mrOk, true, true, 2, before - 1},
        {mrCancel, false, false, 2, before - 2},
    };
    // The steps run in order on the current record: Cancel keeps it, OK deletes it, a read-only
    // grid neither asks nor deletes, and with confirmation off the record goes without a question.
    for (const Step& s : steps) {
        answer = s.Answer;
        Grid->SetReadOnly(s.ReadOnly);
        Grid->SetOptions(s.Confirm ? Grid->GetOptions() + hdgConfirmDelete
                                   : Grid->GetOptions() - hdgConfirmDelete);
        PressKey(VK_DELETE, {ssCtrl});
        EXPECT_EQ(asked.size(), s.Asked);
        EXPECT_EQ(CountRows("customer"), s.Rows);
    }
    SetDialogHook({});
    ASSERT_FALSE(asked.empty());
    // The request was a confirmation with OK and Cancel buttons.
    EXPECT_EQ(asked[0].Text, "Delete record?");
    EXPECT_EQ(asked[0].Type, mtConfirmation);
    EXPECT_EQ(asked[0].Buttons, mbOKCancel);
    // Delete without Ctrl does nothing to the dataset.
    PressKey(VK_DELETE);
    EXPECT_EQ(CountRows("customer"), before - 2);
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST_F(HDBGridTest, TypingEditsTheCellEscapeUndoesThenCancels) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    // Selects the Company row so that typed text goes into that field.
    Grid->SetSelectedField(t->FieldByName("Company"));
    ASSERT_EQ(Grid->GetSelectedField(), t->FieldByName("Company"));
    std::string before = t->FieldByName("Company")->AsString();
    // Typing starts an edit and marks the link modified, and the indicator reports 1 for edit.
    TypeText("Zed");
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_TRUE(Grid->DataLink()->GetModified());
    EXPECT_EQ(Grid->IndicatorIndex(), 1);
    // The first Escape undoes the typing but stays in edit; the second cancels the edit.
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(Grid->DataLink()->GetModified());
    EXPECT_EQ(t->State(), dsEdit);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("Company")->AsString(), before);
    // Typed text is written when the record changes.
    int cust = static_cast<int>(t->FieldByName("CustNo")->AsInteger());
    TypeText("Zed Divers");
    // Enter puts the text into the field; the record stays in edit until Right moves to the next
    // record, which posts it.
    PressKey(VK_RETURN);
    EXPECT_FALSE(Grid->DataLink()->GetModified());
    EXPECT_EQ(t->FieldByName("Company")->AsString(), "Zed Divers");
    PressKey(VK_RIGHT);
    EXPECT_EQ(t->State(), dsBrowse);
    auto check = Reopen("customer");
    // Reads the posted value through a fresh table.
    ASSERT_TRUE(check->Locate("CustNo", Variant(cust), {}));
    EXPECT_EQ(check->FieldByName("Company")->AsString(), "Zed Divers");
}

TEST_F(HDBGridTest, RowEnterAndExitFireAroundEveryFieldRowChange) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    std::vector<std::string> log;
    // Logs the field that was selected when each event ran.
    Grid->SetOnRowExit([&](TObject*) { log.push_back("exit " + Grid->GetSelectedField()->GetFieldName()); });
    Grid->SetOnRowEnter(
        [&](TObject*) { log.push_back("enter " + Grid->GetSelectedField()->GetFieldName()); });
    Grid->SelectFieldRow(2);
    Grid->SelectFieldRow(2); // no change, no events
    Grid->SetSelectedField(t->FieldByName("CustNo"));
    Grid->SelectFieldRow(1000); // clamped to the last row
    std::string lastName = Grid->Fields(Grid->FieldCount() - 1)->GetFieldName();
    // Three exit and enter pairs: one for row 2, one for the field set by name, and one for the
    // clamped row; the repeated row 2 adds none.
    std::vector<std::string> expect = {"exit CustNo",  "enter Addr1", "exit Addr1",
                                       "enter CustNo", "exit CustNo", "enter " + lastName};
    EXPECT_EQ(log, expect);
    // A handler that moves the selection itself keeps its move.
    log.clear();
    // Detaches itself, so it runs only once, and moves the selection to row 1 during the exit.
    Grid->SetOnRowExit([&](TObject*) {
        Grid->SetOnRowExit({});
        EXPECT_EQ(Grid->GetSelectedField()->GetFieldName(), lastName);
        Grid->SelectFieldRow(1);
    });
    Grid->SelectFieldRow(0);
    // The row the handler chose wins over row 0; with the logging exit handler gone, only the
    // enter of Company is logged.
    EXPECT_EQ(Grid->FieldRow(), 1);
    EXPECT_EQ(log, std::vector<std::string>{"enter Company"});
}

// ---- scroll bar and mouse ------------------------------------------------------------------------

TEST_F(HDBGridTest, OwnHorizontalBarShowsTheDatasetPositionAndMovesIt) {
    TTable* t = OpenTable("customer");
    MakeGrid(5 * 101);
    ShowForm();
    int n = t->RecordCount();
    // The bar's range is 0 to 4, and the vertical bar stays hidden under ssHorizontal.
    EXPECT_EQ(Grid->GetScrollBarInfo(SB_HORZ).Max, 4);
    EXPECT_TRUE(Grid->GetScrollBarInfo(SB_HORZ).Visible);
    EXPECT_FALSE(Grid->GetScrollBarInfo(SB_VERT).Visible);
    struct Step {
        int Code, Pos;
        int RecNo; // -1 last
        int BarPos;
    } steps[] = {
        {SB_LINERIGHT, 0, 6, 2},     {SB_LINELEFT, 0, 1, 2},       {SB_PAGERIGHT, 0, 6, 2},
        {SB_PAGELEFT, 0, 1, 2},      {SB_BOTTOM, 0, -1, 4},        {SB_TOP, 0, 1, 0},
        {SB_THUMBPOSITION, 3, 6, 2}, {SB_THUMBPOSITION, 4, -1, 4}, {SB_THUMBPOSITION, 1, n - 5, 2},
        {SB_THUMBPOSITION, 0, 1, 0},
    };
    // The steps run in order from the first record. The bar shows 0 on the first record, 4 on the
    // last and 2 anywhere between. A line or a page to the right lands on record 6, just past the
    // five in view, and thumb position 1 lands five records before the last.
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "code " << s.Code << " pos " << s.Pos);
        // WM_HSCROLL carries the code in the low word and the thumb position in the high word.
        Grid->Perform(WM_HSCROLL, MAKEWPARAM(s.Code, s.Pos), 0);
        EXPECT_EQ(t->GetRecNo(), s.RecNo < 0 ? n : s.RecNo);
        EXPECT_EQ(Grid->GetScrollBarInfo(SB_HORZ).Pos, s.BarPos);
        // HorzBarPosition agrees with the platform bar.
        EXPECT_EQ(Grid->HorzBarPosition(), s.BarPos);
    }
    // The vertical bar belongs to the platform grid; ssNone hides both.
    Grid->SetScrollBars(ssNone);
    EXPECT_FALSE(Grid->GetScrollBarInfo(SB_HORZ).Visible);
}

TEST_F(HDBGridTest, ClicksOnIndicatorRowTitleColumnAndCellsMoveRecordsAndRows) {
    TTable* t = OpenTable("customer");
    MakeGrid(5 * 101);
    ShowForm();
    // Resizing is off so that clicks in the fixed cells are not taken as border drags.
    Grid->SetOptions(Grid->GetOptions() - hdgColumnResize - hdgRowResize);
    Focus(Grid);
    // The indicator row of the fourth record column moves the dataset by three records.
    TRect r = Grid->CellRect(4, 0);
    ClickControl(Grid, r.Left + 5, r.Top + 2);
    EXPECT_EQ(t->GetRecNo(), 4);
    // The title of the third field selects its row.
    r = Grid->CellRect(0, 3);
    ClickControl(Grid, r.Left + 5, r.Top + 2);
    // Grid row 3 is field row 2, one below the indicator row.
    EXPECT_EQ(Grid->FieldRow(), 2);
    EXPECT_EQ(t->GetRecNo(), 4);
    // A data cell of another record and row moves both.
    r = Grid->CellRect(2, 5);
    ClickControl(Grid, r.Left + 5, r.Top + 2);
    // Column 2 is the second record in view, and row 5 is field row 4.
    EXPECT_EQ(t->GetRecNo(), 2);
    EXPECT_EQ(Grid->FieldRow(), 4);
    // The current cell's title again opens the editor.
    r = Grid->CellRect(0, 5);
    ClickControl(Grid, r.Left + 5, r.Top + 2);
    ASSERT_NE(Grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(Grid->InplaceEditor()->Visible());
}

TEST_F(HDBGridTest, DraggingPastAnEdgeMovesThroughTheRecords) {
    TTable* t = OpenTable("customer");
    Form->SetBounds(0, 0, 800, 480);
    MakeGrid(5 * 101);
    ShowForm();
    Focus(Grid);
    TRect r = Grid->CellRect(2, 2);
    // Pressing inside a cell of the second record moves there.
    MouseDown(Grid, r.Left + 5, r.Top + 3);
    EXPECT_EQ(t->GetRecNo(), 2);
    // Held beyond the right edge: each tick of the grid's scroll timer goes past the last record in view.
    MouseMoveTo(Grid, Grid->GetClientWidth() + 20, r.Top + 3);
    int before = t->GetRecNo();
    // 120 ticks of 5 ms on the test clock, each followed by message processing.
    for (int i = 0; i < 120; ++i) {
        AdvanceClock(5);
        ProcessMessages();
    }
    int after = t->GetRecNo();
    // More than five records passed, so the grid went beyond the records that were in view.
    EXPECT_GT(after, before + 5);
    // And beyond the left edge back again.
    MouseMoveTo(Grid, 20, r.Top + 3);
    // At x = 20 the pointer is over the title column, left of the record area, and forty ticks
    // move the records back.
    for (int i = 0; i < 40; ++i) {
        AdvanceClock(5);
        ProcessMessages();
    }
    EXPECT_LT(t->GetRecNo(), after);
    MouseUp(Grid, 20, r.Top + 3);
    int stopped = t->GetRecNo();
    // After the button is released, the timer no longer moves the dataset.
    AdvanceClock(500);
    ProcessMessages();
    EXPECT_EQ(t->GetRecNo(), stopped);
}

TEST_F(HDBGridTest, SelectionShowsWithTheFocusOrAlwaysShowSelection) {
    OpenTable("customer");
    MakeGrid();
    // A second grid that takes the focus.
    auto* other = Make<TqelHDBGrid>(Form, "Other", {10, 340, 200, 400});
    ShowForm();
    // Screen pixels are 0x00RRGGBB, colours 0x00BBGGRR.
    uint32_t c = static_cast<uint32_t>(ColorToRGB(clHighlight));
    // Swaps red and blue: 0x00112233 becomes 0x00332211.
    uint32_t hi = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    auto highlighted = [&] {
        ProcessMessages();
        TRect r = Grid->CellRect(Grid->GetCol(), Grid->GetRow());
        // The cell's edge pixels are skipped, and any highlight pixel inside counts.
        return AnyPixelInRect(Grid, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, hi);
    };
    Focus(Grid);
    EXPECT_TRUE(highlighted());
    Focus(other);
    // Without the focus, the selection is not painted.
    EXPECT_FALSE(highlighted());
    Grid->SetOptions(Grid->GetOptions() + hdgAlwaysShowSelection);
    // hdgAlwaysShowSelection paints it without the focus.
    EXPECT_TRUE(highlighted());
}

TEST_F(HDBGridTest, IndicatorRowClicksGoToTheGridWhenColumnsResize) {
    TTable* t = OpenTable("customer");
    MakeGrid(5 * 101);
    ShowForm();
    Focus(Grid);
    ASSERT_TRUE(Grid->GetOptions().Contains(hdgColumnResize));
    TRect r = Grid->CellRect(4, 0);
    // The middle of the fourth column's indicator cell.
    ClickControl(Grid, r.Left + r.Width() / 2, r.Top + 2);
    EXPECT_EQ(t->GetRecNo(), 1); // a click there belongs to column sizing
    Grid->SetOptions(Grid->GetOptions() - hdgColumnResize);
    r = Grid->CellRect(4, 0);
    ClickControl(Grid, r.Left + r.Width() / 2, r.Top + 2);
    // Without resizing, the same click moves to record 4.
    EXPECT_EQ(t->GetRecNo(), 4);
}

TEST_F(HDBGridTest, MovingAFieldRowReordersTheDatasetFields) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    // Before the drag, Addr2 is the fourth field, at index 3.
    ASSERT_EQ(t->Fields().List()[3]->GetFieldName(), "Addr2");
    // Drag the title of row 4 (Addr2) up onto row 2 (Company).
    TRect from = Grid->CellRect(0, 4), to = Grid->CellRect(0, 2);
    // Presses on Addr2's title (grid row 4) and releases just above the middle of Company's title
    // (row 2).
    MouseDown(Grid, from.Left + 10, from.Top + from.Height() / 2);
    MouseMoveTo(Grid, to.Left + 10, to.Top + to.Height() / 2 - 2);
    MouseUp(Grid, to.Left + 10, to.Top + to.Height() / 2 - 2);
    ProcessMessages();
    EXPECT_EQ(t->Fields().List()[1]->GetFieldName(), "Addr2");
    EXPECT_EQ(t->Fields().List()[2]->GetFieldName(), "Company");
    // The grid's rows follow the new field order.
    EXPECT_EQ(Grid->Fields(1)->GetFieldName(), "Addr2");
}

TEST_F(HDBGridTest, LeavingTheGridWritesOrCancelsAndAnErrorKeepsTheFocus) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    auto* other = Make<TEdit>(Form, "Other", {10, 360, 100, 380});
    ShowForm();
    Focus(Grid);
    // An untouched appended record is cancelled on exit.
    PressKey(VK_END, {ssCtrl});
    PressKey(VK_RIGHT);
    ASSERT_EQ(t->State(), dsInsert);
    // Moving the focus away cancels an unchanged new record.
    Focus(other);
    EXPECT_EQ(t->State(), dsBrowse);
    // A value the field refuses brings the focus back and reports the error.
    Focus(Grid);
    PressKey(VK_HOME, {ssCtrl});
    Grid->SetSelectedField(t->FieldByName("CustNo"));
    // Clears any error left from earlier.
    TakeError();
    // A value that the numeric CustNo field refuses.
    TypeText("12-3");
    Focus(other);
    // Leaving reports an error, and the focus stays in the grid or its editor.
    EXPECT_FALSE(TakeError().empty());
    EXPECT_TRUE(Grid->Focused() || Grid->InplaceEditor()->Focused());
    PressKey(VK_ESCAPE);
    // Two Escapes undo and then cancel, as in the typing test.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(t->State(), dsBrowse);
}

// ---- pixels --------------------------------------------------------------------------------------

TEST_F(HDBGridTest, AmpersandIsAPrefixUnlessCentred) {
    TTable* t = OpenTable("customer");
    // Two record columns of 150, plus a line each.
    MakeGrid(2 * 151);
    Grid->SetColSizing(csExact);
    Grid->SetColWidth(150);
    ShowForm();
    TField* f = t->FieldByName("Company");
    std::string text;
    // Every Company cell shows the text set by draw, whatever the record.
    f->SetOnGetText([&](TField*, std::string& s, bool) { s = text; });
    auto draw = [&](const std::string& s, TAlignment a) {
        text = s;
        f->SetAlignment(a);
        Grid->Invalidate();
        ProcessMessages();
        TRect r = Grid->CellRect(2, 2); // the second record (not highlighted), Company
        // Counts black pixels in that cell.
        return InkIn(r, 0x000000);
    };
    Ink plain = draw("AB", taLeftJustify);
    Ink prefix = draw("A&B", taLeftJustify);
    ASSERT_GT(plain.Count, 0);
    // The ampersand underlines B: the same width, more ink.
    EXPECT_EQ(prefix.Left, plain.Left);
    EXPECT_NEAR(prefix.Right, plain.Right, 1);
    EXPECT_GT(prefix.Count, plain.Count);
    // Centred, it shows itself: wider than "AB".
    Ink cplain = draw("AB", taCenter);
    Ink literal = draw("A&B", taCenter);
    // Centred text draws the & itself, so its ink must span more than 2 pixels beyond that of
    // "AB".
    EXPECT_GT(literal.Right - literal.Left, cplain.Right - cplain.Left + 2);
    // The text takes the font colour on the grid's colour.
    Grid->GetFont()->SetColor(clRed);
    ProcessMessages();
    Ink red = draw("AB", taLeftJustify);
    // With a red font no black ink is left, and red pixels are found in the cell.
    EXPECT_EQ(red.Count, 0);
    EXPECT_GT(InkIn(Grid->CellRect(2, 2), 0xFF0000).Count, 0);
}

TEST_F(HDBGridTest, IndicatorShowsTheRecordStateOverTheActiveColumn) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    // Right moves to the second record, so the indicator sits over record column 2.
    PressKey(VK_RIGHT);
    auto inkAt = [&](int col) {
        ProcessMessages();
        return InkIn(Grid->CellRect(col, 0), 0x000000).Count;
    };
    int browse = inkAt(2);
    EXPECT_GT(browse, 0);
    // No marker appears over the first column.
    EXPECT_EQ(inkAt(1), 0);
    EXPECT_EQ(Grid->IndicatorColumn(), 2);
    t->Edit();
    int edit = inkAt(2);
    EXPECT_GT(edit, 0);
    // Edit and insert draw markers whose ink counts differ from browse and from each other.
    EXPECT_NE(edit, browse);
    t->Cancel();
    EXPECT_EQ(inkAt(2), browse);
    t->Insert();
    // The inserted record is at the current column.
    int insert = inkAt(Grid->GetCol());
    EXPECT_GT(insert, 0);
    EXPECT_NE(insert, browse);
    EXPECT_NE(insert, edit);
    t->Cancel();
}

TEST_F(HDBGridTest, FixedCellsGetHighlightLinesOnlyWithBothLineOptions) {
    OpenTable("customer");
    MakeGrid();
    ShowForm();
    // Only the low 24 bits are kept, for comparing with pixels.
    uint32_t hi = static_cast<uint32_t>(ColorToRGB(clBtnHighlight)) & 0xFFFFFF;
    TRect title = Grid->CellRect(0, 3);
    // Highlight lines run down the left edge and along the top of the title cell.
    EXPECT_EQ(PixelAt(Grid, title.Left, title.Top + 3), hi);
    EXPECT_EQ(PixelAt(Grid, title.Left + 30, title.Top), hi);
    Grid->SetOptions(Grid->GetOptions() - hdgRowLines);
    ProcessMessages();
    title = Grid->CellRect(0, 3);
    // Without row lines, the top line is gone.
    EXPECT_NE(PixelAt(Grid, title.Left + 30, title.Top), hi);
}

TEST_F(HDBGridTest, ScrollingByOneRecordPaintsWhatAFullRepaintPaints) {
    struct Case {
        TqelHDBGridColSizing Sizing;
        bool Lines;
    } cases[] = {{csExact, true}, {csExact, false}, {csField, true}, {csField, false}};
    TTable* t = OpenTable("customer");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.Sizing) << " lines " << c.Lines);
        // At 560 pixels with 90-pixel columns, several records fit.
        MakeGrid(560);
        ShowForm();
        Grid->SetColSizing(c.Sizing);
        Grid->SetColWidth(90);
        if (!c.Lines) Grid->SetOptions(Grid->GetOptions() - hdgColLines);
        Focus(Grid);
        t->First();
        ProcessMessages();
        int visible = Grid->DataLink()->GetBufferCount();
        ASSERT_GE(visible, 2);
        // Walks past the records in view so the grid has to scroll, then steps back once, so the
        // last paint is a scroll.
        for (int i = 0; i < visible + 2; ++i) PressKey(VK_RIGHT);
        PressKey(VK_LEFT);
        ProcessMessages();
        std::vector<uint32_t> scrolled = GridPixels();
        Grid->Invalidate();
        ProcessMessages();
        // A full repaint must give the same pixels as the scrolled result.
        EXPECT_TRUE(scrolled == GridPixels());
        delete Grid;
        Grid = nullptr;
    }
}

TEST_F(HDBGridTest, ARecordScrollRepaintsOnlyTheColumnThatComesIn) {
    TTable* t = OpenTable("customer");
    Form->SetBounds(0, 0, 800, 480);
    MakeGrid(5 * 101);
    ShowForm();
    Focus(Grid);
    int drawn = 0;
    // Counts every data cell drawn.
    Grid->SetOnDrawDataCell([&](TObject*, const TRect&, TField*, TGridDrawState) { ++drawn; });
    for (int i = 0; i < 4; ++i) PressKey(VK_RIGHT);
    ASSERT_EQ(Grid->RecordColumn(), 4); // the last record column in view
    ProcessMessages();
    drawn = 0;
    PressKey(VK_RIGHT); // the window moves on by one record
    ProcessMessages();
    EXPECT_EQ(t->GetRecNo(), 6);
    EXPECT_GT(drawn, 0);
    // At most two cells per field are drawn: the incoming column and at most one other.
    EXPECT_LE(drawn, 2 * Grid->FieldCount());
    // A full repaint draws every record column.
    drawn = 0;
    Grid->Invalidate();
    ProcessMessages();
    // A full repaint draws all five record columns.
    EXPECT_EQ(drawn, 5 * Grid->FieldCount());
}

TEST_F(HDBGridTest, BiolifeSnapshot) {
    TTable* t = OpenTable("biolife");
    // Three columns of 160, plus a line each.
    MakeGrid(3 * 161, 300);
    Grid->SetColSizing(csExact);
    Grid->SetColWidth(160);
    ShowForm();
    Focus(Grid);
    PressKey(VK_RIGHT);
    Grid->SetSelectedField(t->FieldByName("Common_Name"));
    ProcessMessages();
    // Three records fit.
    EXPECT_EQ(Grid->DataLink()->GetBufferCount(), 3);
    // The saved image has the second record current and Common_Name selected.
    SaveSnapshot(SnapshotPath("hdbgrid_biolife"));
}

} // namespace
} // namespace qel::test
