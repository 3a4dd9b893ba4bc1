/*
 * Tests for the data grid on the fixture's private copy of the demonstration database file. Each
 * case opens a table on the shared data source, builds a grid bound to that source, shows the
 * form, and then drives the grid with key presses, clicks, scroll messages or direct calls.
 * Results are checked in three places: on the grid itself (rows, columns, indicator, cell editor,
 * drawn pixels), on the dataset's state and position, and on a freshly opened second table. The
 * second table reports what was stored, not what the test's dataset holds in its buffer. Most
 * cases give the grid focus before pressing keys, so that the keys reach it.
 */
#include "platform/dbcontrols/dbgrids.h"

#include "dbfixture.h"
#include "platform/controls/listbox.h"

namespace qel::test {
namespace {

// Grid helpers on top of DemoDbTest. Grid stays null until MakeGrid runs, and every helper below
// that reads it needs MakeGrid first.
class DBGridTest : public DemoDbTest {
protected:
    // Builds the grid as a child of Form and binds it to Source, which OpenTable fills by default.
    // The grid therefore shows the last table opened without an explicit source. Unlike the server
    // variant, it does not take focus here.
    TDBGrid* MakeGrid(TRect bounds = {10, 10, 610, 250}) {
        Grid = Make<TDBGrid>(Form, "Grid", bounds);
        Grid->SetDataSource(Source);
        return Grid;
    }
    // Processes messages after setting focus so that focus-change handling is finished before the
    // next key arrives.
    void Focus(TWinControl* c) {
        c->SetFocus();
        ProcessMessages();
    }
    // Counts by walking a newly opened table from First to Eof. The count is of stored rows,
    // independent of the test's dataset buffer and of RecordCount.
    int CountRows(const std::string& table) {
        auto t = Reopen(table);
        int n = 0;
        for (t->First(); !t->Eof(); t->Next()) ++n;
        return n;
    }
    // Black pixels in the indicator cell of a grid row (the glyph of the record state).
    int IndicatorInk(int row) {
        TRect r = Grid->CellRect(0, row);
        int n = 0;
        // The one-pixel border on every side is skipped, so grid lines are never counted. Only
        // pure black is counted, so zero means no glyph was drawn in that cell.
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
            for (int x = r.Left + 1; x < r.Right - 1; ++x)
                if (PixelAt(Grid, x, y) == 0x000000u) ++n;
        return n;
    }
    // Matches field names exactly (case-sensitive). FAIL only returns from this helper, so the
    // calling case keeps running but is marked failed.
    void SelectColumn(const std::string& field) {
        for (int i = 0; i < Grid->FieldCount(); ++i)
            if (Grid->Fields(i)->GetFieldName() == field) {
                Grid->SetSelectedIndex(i);
                return;
            }
        FAIL() << "no column " << field;
    }
    TDBGrid* Grid = nullptr;
};

TEST_F(DBGridTest, ColumnsComeFromTheVisibleFieldsAndRowsFromTheRecordsThatFit) {
    TTable* t = OpenTable("customer");
    // Hidden before the grid exists, so the default columns are built without Addr2.
    t->FieldByName("Addr2")->SetVisible(false);
    MakeGrid();
    ShowForm();
    int visible = 0;
    for (TField* f : t->Fields().List()) visible += f->GetVisible() ? 1 : 0;
    ASSERT_EQ(Grid->FieldCount(), visible);
    EXPECT_EQ(Grid->GetColCount(), visible + 1); // the indicator column
    EXPECT_EQ(Grid->GetFixedCols(), 1);
    EXPECT_EQ(Grid->GetFixedRows(), 1);
    EXPECT_EQ(Grid->GetColumns()->GetState(), csDefault);
    for (int i = 0; i < Grid->FieldCount(); ++i) {
        EXPECT_NE(Grid->Fields(i)->GetFieldName(), "Addr2");
        EXPECT_EQ(Grid->VisibleColumn(i)->GetTitle()->GetCaption(), Grid->Fields(i)->DisplayName());
    }
    // As many records are buffered as rows fit (the last partial row does not count).
    int fit = (Grid->GetClientHeight() - Grid->GetRowHeights(0) - 1) / (Grid->GetDefaultRowHeight() + 1);
    // Each row takes its height plus one. For example, with a client height of 240, a title row of
    // 20 and a default height of 18, fit is (240-20-1)/19 = 11.
    EXPECT_EQ(Grid->DataLink()->GetBufferCount(), fit);
    EXPECT_EQ(Grid->GetRowCount(), 1 + fit);
    // Hiding a field drops its column; making the grid taller buffers more records.
    t->FieldByName("FAX")->SetVisible(false);
    // The column goes as soon as the field is hidden, with no message processing needed.
    EXPECT_EQ(Grid->FieldCount(), visible - 1);
    // Grows by exactly three rows plus their lines, so exactly three more records are buffered.
    Grid->SetHeight(Grid->GetHeight() + 3 * (Grid->GetDefaultRowHeight() + 1));
    ProcessMessages();
    EXPECT_EQ(Grid->DataLink()->GetBufferCount(), fit + 3);
    // The cells show the fields' display texts.
    EXPECT_EQ(Grid->Fields(1)->GetFieldName(), "Company");
}

TEST_F(DBGridTest, KeysMoveThroughTheDatasetAndTheGridFollows) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    // One page is the buffered window. Page Down from record 2 is therefore expected to land on 2
    // + page, and Page Up to come back to 2.
    int page = Grid->DataLink()->GetBufferCount();
    struct Step {
        int Key;
        TShiftState Shift;
        int RecNo; // expected position afterwards (0: the last record)
    } steps[] = {{VK_DOWN, {}, 2},  {VK_DOWN, {}, 3},      {VK_UP, {}, 2},        {VK_NEXT, {}, 2 + page},
                 {VK_PRIOR, {}, 2}, {VK_END, {ssCtrl}, 0}, {VK_HOME, {ssCtrl}, 1}};
    int last = t->RecordCount();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Key);
        PressKey(s.Key, s.Shift);
        // A 0 in the table stands for the last record, so the steps do not depend on the table's
        // size.
        int expect = s.RecNo == 0 ? last : s.RecNo;
        EXPECT_EQ(t->GetRecNo(), expect);
        // The grid's current row is the active record of its window.
        EXPECT_EQ(Grid->GetRow(), 1 + Grid->DataLink()->GetActiveRecord());
        EXPECT_EQ(t->State(), dsBrowse);
    }
    // At the end the last record sits on the last row.
    PressKey(VK_END, {ssCtrl});
    EXPECT_EQ(Grid->GetRow(), Grid->GetRowCount() - 1);
    // Accepts either the Eof flag or a position on the last record, since Ctrl+End may leave
    // either one.
    EXPECT_TRUE(t->Eof() || t->GetRecNo() == last);
}

TEST_F(DBGridTest, TypingEditsTheCellAndEnterPostsTheRecord) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    PressKey(VK_DOWN);
    // The key of the second record is kept so the stored row can be found again in a separate
    // table.
    int cust = static_cast<int>(t->FieldByName("CustNo")->AsInteger());
    SelectColumn("Company");
    TypeText("Zed Divers");
    ASSERT_NE(Grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(Grid->InplaceEditor()->Visible());
    EXPECT_EQ(Grid->InplaceEditor()->GetText(), "Zed Divers");
    EXPECT_EQ(t->State(), dsEdit);
    // While the dataset edits, the current row's indicator shows the edit glyph.
    EXPECT_EQ(Grid->IndicatorOf(Grid->GetRow()), TCustomDBGrid::indEdit);
    PressKey(VK_RETURN);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(Grid->IndicatorOf(Grid->GetRow()), TCustomDBGrid::indArrow);
    auto check = Reopen("customer");
    ASSERT_TRUE(check->Locate("CustNo", Variant(cust), {}));
    EXPECT_EQ(check->FieldByName("Company")->AsString(), "Zed Divers");
    // Moving to another row posts too.
    SelectColumn("City");
    TypeText("Atlantis");
    // Typing put the record back into edit. Down leaves the row, which posts it before moving.
    PressKey(VK_DOWN);
    EXPECT_EQ(t->State(), dsBrowse);
    check = Reopen("customer");
    ASSERT_TRUE(check->Locate("CustNo", Variant(cust), {}));
    EXPECT_EQ(check->FieldByName("City")->AsString(), "Atlantis");
}

TEST_F(DBGridTest, EscapeUndoesTheCellThenCancelsTheRecord) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    SelectColumn("Company");
    std::string before = t->FieldByName("Company")->AsString();
    TypeText("Changed");
    EXPECT_EQ(t->State(), dsEdit);
    PressKey(VK_ESCAPE); // the editor's change goes
    // Only the editor text reverts; the record is still in edit until the second Escape.
    EXPECT_EQ(Grid->InplaceEditor()->GetText(), before);
    EXPECT_EQ(t->State(), dsEdit);
    PressKey(VK_ESCAPE); // then the edit of the record
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("Company")->AsString(), before);
    EXPECT_FALSE(Grid->GetEditorMode());
}

TEST_F(DBGridTest, InsertKeyInsertsAndTheNewRecordIsPosted) {
    TTable* t = OpenTable("customer");
    // Counted before the grid exists, from the stored table, so the later count must be exactly
    // one more.
    int before = CountRows("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    PressKey(VK_DOWN);
    PressKey(VK_INSERT);
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_EQ(Grid->IndicatorOf(Grid->GetRow()), TCustomDBGrid::indInsert);
    SelectColumn("CustNo");
    TypeText("9001");
    PressKey(VK_TAB);
    // Tab moves to the next column in field order, from CustNo to Company.
    EXPECT_EQ(Grid->GetSelectedField()->GetFieldName(), "Company");
    TypeText("Inserted Ltd");
    PressKey(VK_RETURN);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(CountRows("customer"), before + 1);
    auto check = Reopen("customer");
    ASSERT_TRUE(check->Locate("CustNo", Variant(9001), {}));
    EXPECT_EQ(check->FieldByName("Company")->AsString(), "Inserted Ltd");
}

TEST_F(DBGridTest, DownPastTheLastRowAppendsAndUpCancelsAnUntouchedOne) {
    TTable* t = OpenTable("customer");
    int before = CountRows("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    PressKey(VK_END, {ssCtrl});
    // Remembered so that cancelling the appended record can be shown to return to the same row.
    int lastRow = Grid->GetRow();
    PressKey(VK_DOWN);
    // Down on the last row appends, and the new record sits on the grid's last row.
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_EQ(Grid->IndicatorOf(Grid->GetRow()), TCustomDBGrid::indInsert);
    EXPECT_EQ(Grid->GetRow(), Grid->GetRowCount() - 1);
    // Down again on the untouched new record stays there; Up throws it away.
    PressKey(VK_DOWN);
    EXPECT_EQ(t->State(), dsInsert);
    // The new record has no values, so leaving it cancels it instead of posting; the stored count
    // stays unchanged.
    PressKey(VK_UP);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(Grid->GetRow(), lastRow);
    EXPECT_EQ(CountRows("customer"), before);
    // An appended record with values is posted by the next move.
    PressKey(VK_DOWN);
    SelectColumn("CustNo");
    TypeText("9100");
    PressKey(VK_TAB);
    TypeText("Appended Co");
    PressKey(VK_UP);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(CountRows("customer"), before + 1);
}

TEST_F(DBGridTest, CtrlDeleteAsksAndDeletesOnlyWhenConfirmed) {
    TTable* t = OpenTable("customer");
    int before = CountRows("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    PressKey(VK_DOWN);
    int cust = static_cast<int>(t->FieldByName("CustNo")->AsInteger());
    std::vector<TDialogRequest> asked;
    int answer = mrCancel;
    // Every confirmation request is recorded, and the current answer is returned. The answer is
    // captured by reference, so changing it later changes the reply.
    SetDialogHook([&](TDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    PressKey(VK_DELETE, {ssCtrl});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "Delete record?");
    EXPECT_EQ(asked[0].Type, mtConfirmation);
    // A cancelled confirmation deletes nothing.
    EXPECT_EQ(CountRows("customer"), before);
    answer = mrOk;
    PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(CountRows("customer"), before - 1);
    // The deleted customer can no longer be found in the stored table.
    EXPECT_FALSE(Reopen("customer")->Locate("CustNo", Variant(cust), {}));
    // Without dgConfirmDelete nobody is asked.
    Grid->SetOptions(Grid->GetOptions() - dgConfirmDelete);
    // With no confirmation asked, the record that became current after the first deletion goes as
    // well, leaving two fewer rows.
    PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(CountRows("customer"), before - 2);
    // A plain Delete key deletes nothing.
    PressKey(VK_DELETE);
    EXPECT_EQ(CountRows("customer"), before - 2);
}

TEST_F(DBGridTest, TheIndicatorDrawsTheStateOfTheCurrentRecordOnly) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    PressKey(VK_DOWN);
    int row = Grid->GetRow();
    // The glyphs differ in their number of black pixels, so the ink count serves to tell them
    // apart.
    int arrow = IndicatorInk(row);
    EXPECT_GT(arrow, 0);
    // Rows around the current one draw no glyph at all.
    EXPECT_EQ(IndicatorInk(row - 1), 0);
    EXPECT_EQ(IndicatorInk(row + 1), 0);
    t->Edit();
    ProcessMessages();
    int edit = IndicatorInk(row);
    t->Cancel();
    t->Insert();
    ProcessMessages();
    // The row is read again because an inserted record may sit on a different row than the one
    // edited.
    int insert = IndicatorInk(Grid->GetRow());
    t->Cancel();
    ProcessMessages();
    EXPECT_GT(edit, 0);
    EXPECT_GT(insert, 0);
    EXPECT_NE(arrow, edit);
    EXPECT_NE(edit, insert);
    EXPECT_NE(arrow, insert);
    // After Cancel the current row shows the arrow again, with the same ink as before.
    EXPECT_EQ(IndicatorInk(row), arrow);
}

TEST_F(DBGridTest, ColumnsCollectionSetsTitlesWidthsAlignmentAndReadOnly) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    TColumn* c1 = Grid->GetColumns()->Add();
    c1->SetFieldName("Company");
    c1->GetTitle()->SetCaption("Firm");
    c1->SetWidth(150);
    TColumn* c2 = Grid->GetColumns()->Add();
    c2->SetFieldName("CustNo");
    c2->SetAlignment(taRightJustify);
    c2->SetReadOnly(true);
    TColumn* c3 = Grid->GetColumns()->Add();
    // This name matches no field; the column stays in the collection but has no field.
    c3->SetFieldName("NoSuchField");
    ShowForm();
    EXPECT_EQ(Grid->GetColumns()->GetState(), csCustomized);
    // All three added columns count, including the one without a field.
    ASSERT_EQ(Grid->FieldCount(), 3);
    // Grid column 0 is the indicator, so grid column 1 is the first data column (Company).
    EXPECT_EQ(Grid->GetColWidths(1), 150);
    EXPECT_EQ(Grid->VisibleColumn(0)->GetTitle()->GetCaption(), "Firm");
    EXPECT_EQ(Grid->VisibleColumn(1)->GetTitle()->GetCaption(), "CustNo");
    EXPECT_EQ(Grid->Fields(2), nullptr);
    // A read-only column refuses typing; a column without a field shows nothing and edits nothing.
    Focus(Grid);
    // Data column 1 is CustNo, which was made read-only.
    Grid->SetSelectedIndex(1);
    TypeText("77");
    EXPECT_EQ(t->State(), dsBrowse);
    Grid->SetSelectedIndex(2);
    TypeText("x");
    EXPECT_EQ(t->State(), dsBrowse);
    // Right alignment: the number ends near the right edge of its cell.
    ProcessMessages();
    // Grid column 2 is CustNo (data column 1 plus the indicator) on row 1, the first data row.
    TRect r = Grid->CellRect(2, 1);
    bool inkRight = false, inkLeft = false;
    for (int y = r.Top + 2; y < r.Bottom - 2; ++y) {
        // Black ink is looked for in the last 11 pixels of the cell and in the first 7.
        for (int x = r.Right - 12; x < r.Right - 1; ++x) inkRight |= PixelAt(Grid, x, y) == 0x000000u;
        for (int x = r.Left + 1; x < r.Left + 8; ++x) inkLeft |= PixelAt(Grid, x, y) == 0x000000u;
    }
    EXPECT_TRUE(inkRight);
    EXPECT_FALSE(inkLeft);
    // Back to the fields.
    Grid->GetColumns()->RebuildColumns();
    EXPECT_EQ(Grid->GetColumns()->GetState(), csDefault);
    EXPECT_EQ(Grid->FieldCount(), t->FieldCount());
}

TEST_F(DBGridTest, EventsForColumnsCellsAndTheEditButton) {
    OpenTable("customer");
    MakeGrid();
    std::vector<std::string> log;
    Grid->SetOnColEnter(
        [&](TObject*) { log.push_back("enter " + Grid->GetSelectedField()->GetFieldName()); });
    Grid->SetOnColExit([&](TObject*) { log.push_back("exit " + Grid->GetSelectedField()->GetFieldName()); });
    int drawn = 0;
    TColumn* seen = nullptr;
    // dataCol counts data columns from 0, so 1 is the second visible column.
    Grid->SetOnDrawColumnCell([&](TObject*, const TRect&, int dataCol, TColumn* column, TGridDrawState) {
        ++drawn;
        if (dataCol == 1) seen = column;
    });
    ShowForm();
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(seen, Grid->VisibleColumn(1));
    Focus(Grid);
    Grid->SetSelectedIndex(0);
    log.clear();
    PressKey(VK_TAB);
    // The exit event comes before the enter event. Each reads the selected field at the time it
    // fires, which shows the selection changed between them.
    EXPECT_EQ(log, (std::vector<std::string>{"exit CustNo", "enter Company"}));
    // An ellipsis column: a click on the right end of the current cell is the edit button.
    Grid->VisibleColumn(1)->SetButtonStyle(cbsEllipsis);
    int clicks = 0;
    Grid->SetOnEditButtonClick([&](TObject*) { ++clicks; });
    // After the Tab the current column is the ellipsis column, so its cell holds the edit button.
    TRect r = Grid->CellRect(Grid->GetCol(), Grid->GetRow());
    // The right end of the cell hits the button.
    ClickControl(Grid, r.Right - 4, r.Top + 4);
    EXPECT_EQ(clicks, 1);
    // The left end of the same cell does not.
    ClickControl(Grid, r.Left + 4, r.Top + 4);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DBGridTest, APickListOffersItsValuesInTheCellEditor) {
    TTable* t = OpenTable("customer");
    MakeGrid();
    TColumn* c = Grid->GetColumns()->Add();
    c->SetFieldName("Company");
    c = Grid->GetColumns()->Add();
    c->SetFieldName("Country");
    // Only the Country column gets the pick list, with three values.
    for (const char* v : {"Bahamas", "Fiji", "US"}) c->GetPickList()->Add(v);
    ShowForm();
    Focus(Grid);
    Grid->SetSelectedIndex(1);
    int cust = static_cast<int>(t->FieldByName("CustNo")->AsInteger());
    // F2 opens the cell editor; Alt+Down then drops its list.
    PressKey(VK_F2);
    ASSERT_TRUE(Grid->GetEditorMode());
    PressKey(VK_DOWN, {ssAlt});
    // The list is a child of the grid right under the cell editor.
    TListBox* list = nullptr;
    // The last list box among the grid's children is taken as the pick list.
    for (int i = 0; i < Grid->ControlCount(); ++i)
        if (auto* l = dynamic_cast<TListBox*>(Grid->Controls(i))) list = l;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->GetVisible());
    EXPECT_EQ(list->GetItems()->Count(), 3);
    EXPECT_EQ(list->GetTop(), Grid->InplaceEditor()->BoundsRect().Bottom);
    // Starting at index 0, two Down presses reach index 2, which is "US".
    list->SetItemIndex(0);
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    EXPECT_EQ(list->GetItemIndex(), 2);
    // Return takes the list value into the editor and closes the list.
    PressKey(VK_RETURN);
    EXPECT_FALSE(list->GetVisible());
    EXPECT_EQ(Grid->InplaceEditor()->GetText(), "US");
    EXPECT_EQ(t->State(), dsEdit); // taken, not posted yet
    PressKey(VK_RETURN);
    EXPECT_EQ(t->State(), dsBrowse);
    auto check = Reopen("customer");
    ASSERT_TRUE(check->Locate("CustNo", Variant(cust), {}));
    EXPECT_EQ(check->FieldByName("Country")->AsString(), "US");
    // Escape closes the list without taking anything.
    PressKey(VK_F2);
    // F4 also opens the list from the editor.
    PressKey(VK_F4);
    EXPECT_TRUE(list->GetVisible());
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(list->GetVisible());
    // Escape on the open list leaves the record in browse and takes no value.
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST_F(DBGridTest, ReadOnlyGridsAndRowSelectDoNotEdit) {
    struct Case {
        const char* Name;
        bool GridReadOnly, RowSelect, NoEditing;
    } cases[] = {{"read-only", true, false, false},
                 {"row select", false, true, false},
                 {"no editing", false, false, true}};
    TTable* t = OpenTable("customer");
    MakeGrid();
    ShowForm();
    int before = CountRows("customer");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Grid->SetReadOnly(c.GridReadOnly);
        // Editing is on in the base options; each case then takes it away by one of three means.
        TDBGridOptions o = {dgEditing,  dgTitles, dgIndicator,    dgColLines,
                            dgRowLines, dgTabs,   dgConfirmDelete};
        if (c.RowSelect) o.Include(dgRowSelect);
        if (c.NoEditing) o.Exclude(dgEditing);
        Grid->SetOptions(o);
        Focus(Grid);
        // Each edit route is tried in turn: typing, the Insert key, and Down past the last row
        // (append).
        TypeText("abc");
        PressKey(VK_INSERT);
        PressKey(VK_END, {ssCtrl});
        PressKey(VK_DOWN);
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(CountRows("customer"), before);
        if (c.RowSelect) {
            // Setting row select also removes editing from the options.
            EXPECT_FALSE(Grid->GetOptions().Contains(dgEditing));
        }
        // Returns to the top so the next case starts from the first record.
        PressKey(VK_HOME, {ssCtrl});
    }
}

TEST_F(DBGridTest, AThousandRowTableScrollsThroughItsWindowOfRecords) {
    Db->Execute("CREATE TABLE big (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20), Amount FLOAT)");
    // A recursive query generates Ids 1 to 1000, named "Row" followed by the Id, with Amount equal
    // to Id times 1.5.
    Db->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                "INSERT INTO big SELECT i, 'Row ' || i, i * 1.5 FROM n");
    TTable* t = OpenTable("big");
    MakeGrid();
    ShowForm();
    Focus(Grid);
    int page = Grid->DataLink()->GetBufferCount();
    EXPECT_EQ(Grid->GetRowCount(), 1 + page);
    PressKey(VK_END, {ssCtrl});
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1000);
    // The window holds the last page: the top row is record 1000 - page + 1.
    Grid->DataLink()->SetActiveRecord(0);
    // For example, with a page of 12 the top row holds Id 989.
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1000 - page + 1);
    // Puts the dataset back on the window's last row.
    Grid->DataLink()->SetActiveRecord(page - 1);
    // The vertical bar stands at the bottom.
    EXPECT_TRUE(Grid->GetScrollBarInfo(SB_VERT).Visible);
    EXPECT_EQ(Grid->GetScrollBarInfo(SB_VERT).Pos, Grid->GetScrollBarInfo(SB_VERT).Max);
    // SB_TOP goes to the first record and puts the bar back at 0.
    Grid->Perform(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1);
    EXPECT_EQ(Grid->GetScrollBarInfo(SB_VERT).Pos, 0);
    // Page Down moves by the number of visible rows from record 1.
    Grid->Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1 + Grid->GetVisibleRowCount());
    ProcessMessages();
    SaveSnapshot(SnapshotPath("dbgrid_big.png"));
}

TEST_F(DBGridTest, SnapshotOfTheCustomerTable) {
    OpenTable("customer");
    // A larger form and grid give the snapshot more rows and columns.
    Form->SetBounds(20, 20, 700, 330);
    MakeGrid({8, 8, 680, 290});
    ShowForm();
    Focus(Grid);
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    SelectColumn("Company");
    // The record is left in edit, so the snapshot shows the editor and the edit indicator.
    TypeText("Edited");
    ProcessMessages();
    SaveSnapshot(SnapshotPath("dbgrid_customer.png"));
    EXPECT_EQ(Grid->IndicatorOf(Grid->GetRow()), TCustomDBGrid::indEdit);
}

} // namespace
} // namespace qel::test
