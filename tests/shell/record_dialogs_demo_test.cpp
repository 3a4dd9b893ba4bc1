// The record dialogs opened from the main window's "Locate" toolbar, scripted on the headless desktop:
// a key range, a key search, the parameters of a query and a filter built condition by condition
// (printed on the way) on the demonstration database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "adapters/application_folder.h"
#include "navigation/locate_controls.h"
#include "navigation/nav_toolbar.h"
#include "navigation/record_dialogs.h"
#include "platform/dbcontrols/dbgrids.h"
#include "platform/engine/query.h"
#include "platform/engine/table.h"
#include "platform/printer/printers.h"
#include "qel_demo_db_path.h"
#include "shell/main_form.h"
#include "tests/navigation/screen_hub.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/printer/pdf_render.h"
#include "toolbars/dock.h"

namespace qel {
namespace {

// Fixture: the main window with a panel of two grids, one on the CUSTOMER table and one on an
// ORDERS query with a CustNo parameter. Each test focuses a grid, asserts that the Locate toolbar
// has taken that grid's data source, then clicks a toolbar button. The button opens a modal dialog
// inside that click, so the dialog's script must be registered with OnDialog before the click.
class RecordDialogsDemoTest : public ControlsTest {
protected:
    void SetUp() override {
        // The application file name resolves to "qeldemo" in the demonstration data folder.
        qelApplicationFileNameHook = [] { return std::string(QEL_DEMO_DATA_DIR) + "/qeldemo"; };
        Application->CreateForm(Main);
        Main->SetBounds(0, 0, 800, 600);
        Main->Show();
        // The dock holding the toolbars is shown before the tests click the Locate buttons.
        Main->qelDock1->SetVisible(true);
        // Data controls on the main window, where the demonstration pages put theirs.
        Host = new TPanel(Main);
        Host->SetParent(Main);
        Host->SetBounds(0, 100, 780, 380);
        // The panel is raised above the main window's own children that share its area.
        Host->BringToFront();
        Customers = new TTable(Main);
        Customers->SetSessionName("DemoSession");
        Customers->SetDatabaseName("QELDEMOS");
        Customers->SetTableName("CUSTOMER");
        Customers->Open();
        CustomerSource = new TDataSource(Main);
        CustomerSource->SetDataSet(Customers);
        CustomerGrid = Make<TDBGrid>(Host, "CustomerGrid", TRect{0, 0, 380, 380});
        CustomerGrid->SetDataSource(CustomerSource);
        Orders = new TQuery(Main);
        Orders->SetSessionName("DemoSession");
        Orders->SetDatabaseName("QELDEMOS");
        // The query filters on CustNo, so it needs a typed parameter value before it can open.
        Orders->SQL()->SetText("SELECT OrderNo, CustNo FROM ORDERS WHERE CustNo = :CustNo ORDER BY OrderNo");
        Orders->ParamByName("CustNo")->SetDataType(ftInteger);
        // CustNo 0 lets the query open with no rows until a value is given through the parameters
        // dialog.
        Orders->ParamByName("CustNo")->SetAsInteger(0);
        OrderSource = new TDataSource(Main);
        OrderSource->SetDataSet(Orders);
        OrderGrid = Make<TDBGrid>(Host, "OrderGrid", TRect{390, 0, 780, 380});
        OrderGrid->SetDataSource(OrderSource);
        ProcessMessages();
        // The toolbar is looked up by component name and cast. A missing toolbar or one of another
        // class gives null, and SetUp stops there.
        Locate = dynamic_cast<TqelNavToolbar*>(Main->FindComponent("qelNavToolbarLocate"));
        ASSERT_NE(Locate, nullptr);
    }
    void TearDown() override {
        // A dialog hook that never fired is dropped here, so it cannot run during the next test's
        // modal dialogs.
        Application->SetOnModalBegin(nullptr);
        // Main owns the panel, grids, datasets and data sources, so deleting it frees them all.
        delete Main;
        ProcessMessages();
        qelApplicationFileNameHook = nullptr;
    }
    template <class T>
    T* Button(const char* name) {
        // FindComponent plus dynamic_cast gives null for a missing name or a wrong class. The
        // EXPECT names the button, but null is still returned.
        auto* b = dynamic_cast<T*>(Main->FindComponent(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    void Focus(TWinControl* c) {
        // The message pump lets the focus change reach the Locate toolbar before the test reads
        // its data source.
        c->SetFocus();
        ProcessMessages();
    }
    // The next modal dialog runs `script` with its form (which ends it by a click).
    void OnDialog(std::function<void(TCustomForm*)> script) {
        // The script is captured by value because it runs later, from within the button click,
        // after OnDialog has returned.
        Application->SetOnModalBegin(TNotifyEvent([this, script](TObject* f) {
            // The hook clears itself first, so only the next modal dialog runs the script, and any
            // modal opened from inside the script does not.
            Application->SetOnModalBegin(nullptr);
            auto* form = static_cast<TCustomForm*>(f);
            // Each dialog's class name is recorded so tests can check which dialogs opened and in
            // what order.
            Dialogs.push_back(form->ClassName());
            script(form);
        }));
    }
    // Values of one field of a table or query as stored, read on a separate cursor.
    std::vector<std::string> Stored(const std::string& sql, const std::string& field) {
        // This separate, ownerless cursor ignores any range or filter set on the fixture's
        // datasets, which makes it the reference for expected values. It is destroyed on return.
        TQuery q(nullptr);
        q.SetSessionName("DemoSession");
        q.SetDatabaseName("QELDEMOS");
        q.SQL()->SetText(sql);
        q.Open();
        std::vector<std::string> out;
        for (q.First(); !q.Eof(); q.Next()) out.push_back(q.FieldByName(field)->AsString());
        return out;
    }
    // Unlike Stored, this walks the given dataset itself, so its cursor ends at Eof.
    static std::vector<std::string> Values(TDataSet* ds, const std::string& field) {
        std::vector<std::string> out;
        for (ds->First(); !ds->Eof(); ds->Next()) out.push_back(ds->FieldByName(field)->AsString());
        return out;
    }

    TfrmMain* Main = nullptr;
    TPanel* Host = nullptr;
    TTable* Customers = nullptr;
    TDataSource* CustomerSource = nullptr;
    TDBGrid* CustomerGrid = nullptr;
    TQuery* Orders = nullptr;
    TDataSource* OrderSource = nullptr;
    TDBGrid* OrderGrid = nullptr;
    TqelNavToolbar* Locate = nullptr;
    std::vector<std::string> Dialogs;
};

TEST_F(RecordDialogsDemoTest, RangeAndFindKeyFromTheLocateToolbar) {
    Focus(CustomerGrid);
    ASSERT_EQ(Locate->GetDataSource(), CustomerSource);
    auto* range = Button<TqelnpRange>("npRange");
    auto* find = Button<TqelnpFindKey>("npFindKey");
    ASSERT_TRUE(range->GetEnabled());
    ASSERT_TRUE(find->GetEnabled());
    const std::vector<std::string> all = Stored("SELECT CustNo FROM CUSTOMER ORDER BY CustNo", "CustNo");
    ASSERT_GE(all.size(), 10u);
    // The range from the third to the eighth customer number.
    OnDialog([&](TCustomForm* f) {
        auto* d = dynamic_cast<TqelafKeyRange*>(f);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetCaption(), "Set Range on CUSTOMER");
        EXPECT_EQ(d->ColumnTexts(0), (std::vector<std::string>{"CustNo"}));
        // The dialog pre-fills the low and high bounds with the first and last stored key. Column
        // 0 holds the key field names.
        EXPECT_EQ(d->ColumnTexts(1), (std::vector<std::string>{all.front()}));
        EXPECT_EQ(d->ColumnTexts(2), (std::vector<std::string>{all.back()}));
        // Column 1 is the low bound and column 2 the high bound, in row 1 for the only key field.
        // Both bounds are inclusive: all[2]..all[7] gives six customers, hence all.begin() + 2 up
        // to all.begin() + 8.
        d->Grid->SetCells(1, 1, all[2]);
        d->Grid->SetCells(2, 1, all[7]);
        ClickControl(d->btnOK, 5, 5);
    });
    ClickControl(range, 5, 5);
    ProcessMessages();
    EXPECT_EQ(Values(Customers, "CustNo"), std::vector<std::string>(all.begin() + 2, all.begin() + 8));
    EXPECT_EQ(Screen->ActiveControl(), CustomerGrid); // the focus came back
    // A key inside the range, searched exactly.
    OnDialog([&](TCustomForm* f) {
        auto* d = dynamic_cast<TqelafFindKey*>(f);
        ASSERT_NE(d, nullptr);
        // With nearest matching off, the search goes for the exact key only.
        d->chkNearest->SetChecked(false);
        d->Grid->SetCells(1, 1, all[5]);
        ClickControl(d->btnOK, 5, 5);
    });
    ClickControl(find, 5, 5);
    ProcessMessages();
    // all[5] lies within the range just set (all[2]..all[7]), so the exact search can find it.
    EXPECT_EQ(Customers->FieldByName("CustNo")->AsString(), all[5]);
    // "&Clear" drops the range and goes to the first customer.
    OnDialog([&](TCustomForm* f) { ClickControl(dynamic_cast<TqelafKeyRange*>(f)->btnClear, 5, 5); });
    ClickControl(range, 5, 5);
    ProcessMessages();
    // With the range gone, the table's row count matches every stored customer again.
    EXPECT_EQ(Customers->RecordCount(), static_cast<int>(all.size()));
    EXPECT_EQ(Customers->FieldByName("CustNo")->AsString(), all.front());
    EXPECT_EQ(Dialogs, (std::vector<std::string>{"TqelafKeyRange", "TqelafFindKey", "TqelafKeyRange"}));
}

TEST_F(RecordDialogsDemoTest, QueryParametersFromTheLocateToolbar) {
    Orders->Open(); // no customer 0: no rows yet
    Focus(OrderGrid);
    ASSERT_EQ(Locate->GetDataSource(), OrderSource);
    auto* params = Button<TqelnpQueryParams>("npQueryParams");
    ASSERT_TRUE(params->GetEnabled());
    const std::vector<std::string> custs =
        Stored("SELECT DISTINCT CustNo FROM ORDERS ORDER BY CustNo", "CustNo");
    ASSERT_FALSE(custs.empty());
    // A customer from the middle of those having orders, so the query gives rows.
    const std::string cust = custs[custs.size() / 2];
    OnDialog([&](TCustomForm* f) {
        auto* d = dynamic_cast<TqelafQueryParams*>(f);
        ASSERT_NE(d, nullptr);
        // The parameter's column shows its name with its data type, as set in SetUp.
        EXPECT_EQ(d->ColumnTexts(0), (std::vector<std::string>{"CustNo (Integer)"}));
        // The value goes in as text. The result is checked against the same SQL with the number
        // inlined.
        d->Grid->SetCells(1, 1, cust);
        ClickControl(d->btnOK, 5, 5);
    });
    ClickControl(params, 5, 5);
    ProcessMessages();
    ASSERT_TRUE(Orders->GetActive());
    EXPECT_EQ(Values(Orders, "OrderNo"),
              Stored("SELECT OrderNo FROM ORDERS WHERE CustNo = " + cust + " ORDER BY OrderNo", "OrderNo"));
    EXPECT_FALSE(Values(Orders, "OrderNo").empty());
    // Closed, the query keeps its button.
    Orders->Close();
    ProcessMessages();
    EXPECT_TRUE(params->GetEnabled());
}

TEST_F(RecordDialogsDemoTest, ARightClickOnTheFilterButtonBuildsPrintsAndAppliesAFilter) {
    Focus(CustomerGrid);
    auto* filter = Button<TqelnpFilterExpression>("npFilterExpression");
    ASSERT_TRUE(filter->GetEnabled());
    const std::string pdf =
        (std::filesystem::temp_directory_path() / ("qel_recdlg_" + std::to_string(getpid()) + ".pdf"))
            .string();
    // The printer writes to this PDF file, which the dialog's Print button fills.
    Printer()->SetFileName(pdf);
    OnDialog([&](TCustomForm* f) {
        auto* d = dynamic_cast<TqelafDatasetFilter*>(f);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetCaption(), "Edit Filter on CUSTOMER");
        d->cboField->SetItemIndex(d->cboField->GetItems()->IndexOf("Country"));
        // afoEqual with the typed "Ba" yields a trailing wildcard ('Ba*'), which the reference
        // query expresses as LIKE 'Ba%'.
        d->cboOperator->SetItemIndex(afoEqual);
        d->edValue->SetFocus();
        TypeText("Ba");
        ClickControl(d->btnSetExpr, 5, 5);
        EXPECT_EQ(d->memExpr->GetLines()->GetText(), "( [Country] = 'Ba*' ) \r\n");
        ClickControl(d->btnPrint, 5, 5);
        ClickControl(d->btnOK, 5, 5);
    });
    // A right click only edits the expression: the filter is not switched on, as the GetDown check
    // after it shows.
    RightClickControl(filter, 5, 5);
    ProcessMessages();
    EXPECT_EQ(Dialogs, (std::vector<std::string>{"TqelafDatasetFilter"}));
    EXPECT_FALSE(filter->GetDown());
    // The left click switches the stored filter on, leaving only the customers whose Country
    // starts with "Ba".
    ClickControl(filter, 5, 5);
    ProcessMessages();
    EXPECT_TRUE(filter->GetDown());
    const std::vector<std::string> expected =
        Stored("SELECT CustNo FROM CUSTOMER WHERE Country LIKE 'Ba%' ORDER BY CustNo", "CustNo");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Values(Customers, "CustNo"), expected);
    // The printed expression: one page.
    if (testing_pdf::HaveTool("pdfinfo")) {
        const std::string info = testing_pdf::RunCommand("pdfinfo '" + pdf + "' 2>&1");
        EXPECT_EQ(testing_pdf::InfoField(info, "Pages"), "1") << info;
        EXPECT_EQ(testing_pdf::InfoField(info, "Title"), "Edit Filter on CUSTOMER") << info;
    }
    // The PDF is removed whether or not it was inspected.
    std::filesystem::remove(pdf);
}

} // namespace
} // namespace qel
