// The data grid on a PostgreSQL server: the demonstration database loaded into the server that
// QEL_PG_CONNINFO names (scripts/with-postgres.sh starts a private one), shown, walked and edited
// through the grid as on the database file. Without a server the cases say they were skipped.
#include "dbfixture.h"
#include "platform/core/strutils.h"
#include "platform/dbcontrols/dbgrids.h"

namespace qel::test {
namespace {

class PgGridTest : public DemoDbTest {
protected:
    bool Pg() const override { return true; }
    TDBGrid* MakeGrid() {
        Grid = Make<TDBGrid>(Form, "Grid", TRect{10, 10, 610, 250});
        Grid->SetDataSource(Source);
        Grid->SetFocus();
        return Grid;
    }
    void SelectColumn(const std::string& field) {
        for (int i = 0; i < Grid->FieldCount(); ++i)
            if (SameText(Grid->Fields(i)->GetFieldName(), field)) {
                Grid->SetSelectedIndex(i);
                return;
            }
        FAIL() << "no column " << field;
    }
    TDBGrid* Grid = nullptr;
};

TEST_F(PgGridTest, KeysWalkTheServerTableAndTheGridFollows) {
    TTable* t = OpenTable("customer");
    ShowForm();
    MakeGrid();
    ProcessMessages();
    EXPECT_EQ(t->RecordCount(), 55);
    const int page = Grid->DataLink()->GetBufferCount();
    ASSERT_GT(page, 3);
    struct Step {
        int Key;
        TShiftState Shift;
        int RecNo; // expected position afterwards
    } steps[] = {{VK_DOWN, {}, 2},  {VK_DOWN, {}, 3},       {VK_UP, {}, 2},        {VK_NEXT, {}, 2 + page},
                 {VK_PRIOR, {}, 2}, {VK_END, {ssCtrl}, 55}, {VK_HOME, {ssCtrl}, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Key);
        PressKey(s.Key, s.Shift);
        EXPECT_EQ(t->GetRecNo(), s.RecNo);
        EXPECT_EQ(Grid->GetRow(), 1 + Grid->DataLink()->GetActiveRecord());
    }
    // The first customer of the file is the first row on the server too.
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), Reopen("customer")->FieldByName("CustNo")->AsInteger());
}

TEST_F(PgGridTest, TypingAndInsertingWriteToTheServer) {
    TTable* t = OpenTable("customer");
    ShowForm();
    MakeGrid();
    ProcessMessages();
    PressKey(VK_DOWN);
    const int64_t cust = t->FieldByName("CustNo")->AsInteger();
    SelectColumn("Company");
    TypeText("Zed Divers");
    EXPECT_EQ(t->State(), dsEdit);
    PressKey(VK_RETURN);
    EXPECT_EQ(t->State(), dsBrowse);
    auto check = Reopen("customer");
    ASSERT_TRUE(check->Locate("CustNo", Variant(cust), {}));
    EXPECT_EQ(check->FieldByName("Company")->AsString(), "Zed Divers");

    PressKey(VK_INSERT);
    EXPECT_EQ(t->State(), dsInsert);
    SelectColumn("CustNo");
    TypeText("9001");
    PressKey(VK_TAB);
    TypeText("Inserted Ltd");
    PressKey(VK_RETURN);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 9001);
    check = Reopen("customer");
    EXPECT_EQ(check->RecordCount(), 56);
    ASSERT_TRUE(check->Locate("CustNo", Variant(9001), {}));
    EXPECT_EQ(check->FieldByName("Company")->AsString(), "Inserted Ltd");
    EXPECT_TRUE(TakeError().empty());
}

} // namespace
} // namespace qel::test
