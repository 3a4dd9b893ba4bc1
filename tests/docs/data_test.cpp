// The data code the guide's data page shows, over a copy of the demonstration database: the dataset
// adapter, a dataset filter component and a navigation panel with a Next button.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "adapters/bde_adapters.h"
#include "adapters/dataset_adapter.h"
#include "adapters/db_filter.h"
#include "navigation/nav_buttons.h"
#include "navigation/nav_panel.h"
#include "platform/engine/session.h"
#include "platform/engine/table.h"
#include "qel_demo_db_path.h"
#include "tests/platform/controls/harness.h"

using namespace qel;

namespace {

class GuideData : public ::testing::Test {
protected:
    void SetUp() override {
        File =
            (std::filesystem::temp_directory_path() /
             ("qel_guide_data_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".db"))
                .string();
        std::filesystem::copy_file(QEL_DEMO_DB_PATH, File, std::filesystem::copy_options::overwrite_existing);
        Session()->AddStandardAlias("GUIDEDEMOS", File);
        Customers = std::make_unique<TTable>(nullptr);
        Customers->SetName("Customers");
        Customers->SetDatabaseName("GUIDEDEMOS");
        Customers->SetTableName("customer");
        Customers->Open();
    }
    void TearDown() override {
        Customers.reset();
        Session()->DeleteAlias("GUIDEDEMOS");
        std::error_code ignored;
        std::filesystem::remove(File, ignored);
    }
    int Count() {
        int n = 0;
        for (Customers->First(); !Customers->Eof(); Customers->Next()) ++n;
        return n;
    }

    std::string File;
    std::unique_ptr<TTable> Customers;
};

TEST_F(GuideData, TheAdapterReachesKeySearchTransactionsAndInformation) {
    TTable* table = Customers.get();
    // A local database takes transactions only at the dirty-read isolation: at the default one
    // (read committed) the adapter says it cannot start one, and the code below starts none.
    for (const bool dirtyRead : {false, true}) {
        SCOPED_TRACE(dirtyRead ? "dirty read" : "default isolation");
        // (The session keeps the alias's database between tests: both levels are set here.)
        table->Database()->SetTransIsolation(dirtyRead ? tiDirtyRead : tiReadCommitted);
        std::unique_ptr<TqelDatasetAdapter> a = GetDSAdapterFactory().CreateAdapter(table);
        if (a->CanFindKey()) a->FindKey(VarArrayOf({1231}));
        if (a->CanStartTransaction()) a->StartTransaction();
        TStringList info;
        a->GetDatasetInfo(&info); // "Dataset:" / "  Name = Customers" ...

        EXPECT_NE(dynamic_cast<TqelTableAdapter*>(a.get()), nullptr);
        EXPECT_EQ(table->FieldByName("CustNo")->AsInteger(), 1231);
        EXPECT_EQ(a->CanCommit(), dirtyRead);
        EXPECT_NE(info.GetText().find("Name = Customers"), std::string::npos) << info.GetText();
        a->Rollback();
        EXPECT_FALSE(a->CanCommit());
        table->First();
    }
}

TEST_F(GuideData, AFilterComponentNarrowsTheTableUntilDeactivated) {
    TTable* table = Customers.get();
    const int all = Count();
    {
        TqelDBDataSetFilter f(nullptr);
        f.SetFilter("[City] = 'Monterey'");
        f.SetDataSet(table); // AutoActivate: the filter is on as soon as it can be
        EXPECT_TRUE(f.GetActive());
        EXPECT_EQ(Count(), 2);
        for (table->First(); !table->Eof(); table->Next())
            EXPECT_EQ(table->FieldByName("City")->AsString(), "Monterey");
        f.Deactivate();
        EXPECT_EQ(Count(), all);
    }
    EXPECT_GT(all, 2);
}

TEST_F(GuideData, ANextButtonInANavigationPanelFollowsThePanelsDataset) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* customers = new TDataSource(form);
    customers->SetDataSet(Customers.get());

    auto* nav = new TqelNavPanel(form);
    nav->SetParent(form);
    auto* next = new TqelnpNext(form);
    next->SetParent(nav); // takes nav's dataset; enabled while not at the end
    nav->SetDataSource(customers);

    form->Show();
    scope.ProcessMessages();
    Customers->First();
    scope.ProcessMessages();
    EXPECT_TRUE(next->GetEnabled());
    const int first = Customers->FieldByName("CustNo")->AsInteger();
    scope.ClickControl(next, 5, 5);
    EXPECT_NE(Customers->FieldByName("CustNo")->AsInteger(), first);
    Customers->Last();
    scope.ProcessMessages();
    EXPECT_FALSE(next->GetEnabled());
}

} // namespace
