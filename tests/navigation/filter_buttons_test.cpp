// The two filter buttons: the expression for the active field's value per field type, filtering on
// it, and both buttons keeping in step with their dataset.
#include "adapters/bde_adapters.h"
#include "platform/core/filer.h"
#include "tests/navigation/locate_fixture.h"
#include "tests/platform/data/mem_dataset.h"

namespace qel {
namespace {

class FilterButtonsTest : public test::LocateTest {
protected:
    void SetUp() override {
        LocateTest::SetUp();
        Db->Execute("CREATE TABLE fish (\"Species No\" INTEGER NOT NULL PRIMARY KEY, Common VARCHAR(30), "
                    "Active BOOLEAN, Length FLOAT, Caught DATE)");
        Db->Execute("INSERT INTO fish VALUES (1, 'O''Brien', 1, 2.5, '2020-01-02')");
        Db->Execute("INSERT INTO fish VALUES (2, 'Smith', 0, 3.25, '2021-05-06')");
        Db->Execute("INSERT INTO fish VALUES (3, NULL, 0, 2.5, NULL)");
        Db->Execute("INSERT INTO fish VALUES (4, 'O''Brien', 1, NULL, '2020-01-02')");
        Db->Execute("INSERT INTO fish VALUES (5, 'x'' OR ''a''=''a', 1, 7, '2022-03-04')");
        Fish = NewTable("fish");
        Source->SetDataSet(Fish);
        Fish->Open();
    }
    void GoToId(int id) {
        Fish->First();
        while (!Fish->Eof() && Fish->FieldByName("Species No")->AsInteger() != id) Fish->Next();
        ASSERT_FALSE(Fish->Eof());
    }
    TTable* Fish = nullptr;
};

struct ExprCase {
    int Record;
    const char* Field;
    const char* Bracketed; // name style 1 (the engine's)
    const char* Plain;     // name style 0
    const char* Rows;      // "Species No" of the records the filter keeps
};

TEST_F(FilterButtonsTest, ValueExpressionPerFieldType) {
    const ExprCase cases[] = {
        {1, "Common", "[Common] = 'O''Brien'", "Common = 'O''Brien'", "1,4"},
        {5, "Common", "[Common] = 'x'' OR ''a''=''a'", "Common = 'x'' OR ''a''=''a'", "5"},
        {3, "Common", "[Common] = NULL", "Common = NULL", "3"},
        {1, "Active", "[Active]", "Active", "1,4,5"},
        {2, "Active", "NOT [Active]", "NOT Active", "2,3"},
        {2, "Species No", "[Species No] = 2", "[Species No] = 2", "2"},
        {1, "Length", "[Length] = 2.5", "Length = 2.5", "1,3"},
        {2, "Length", "[Length] = 3.25", "Length = 3.25", "2"},
        {4, "Length", "[Length] = NULL", "Length = NULL", "4"},
    };
    auto* button = Add<TqelnpFilterActive>();
    int noFilter = 0;
    button->SetOnNoFilter(TNotifyEvent([&](TObject*) { ++noFilter; }));
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Record) + " " + c.Field);
        GoToId(c.Record);
        TField* f = Fish->FieldByName(c.Field);
        EXPECT_EQ(BuildFieldValueFilter(f, 1), c.Bracketed);
        EXPECT_EQ(BuildFieldValueFilter(f, 0), c.Plain);
        // Through the button on the active field: down filters, up shows everything again.
        Panel->SetActiveField(f);
        ProcessMessages();
        ASSERT_TRUE(button->GetEnabled());
        ClickControl(button, 5, 5);
        EXPECT_TRUE(button->GetDown());
        EXPECT_EQ(Values(Fish, "Species No"), c.Rows);
        ClickControl(button, 5, 5);
        EXPECT_FALSE(button->GetDown());
        EXPECT_EQ(Values(Fish, "Species No"), "1,2,3,4,5");
    }
    EXPECT_EQ(noFilter, 0);
}

TEST_F(FilterButtonsTest, DateValueFiltersTheSameDay) {
    auto* button = Add<TqelnpFilterActive>();
    GoToId(1);
    Panel->SetActiveField(Fish->FieldByName("Caught"));
    ClickControl(button, 5, 5);
    EXPECT_TRUE(button->GetDown());
    EXPECT_EQ(Values(Fish, "Species No"), "1,4");
}

TEST_F(FilterButtonsTest, FilterActiveNeverRaises) {
    auto* button = Add<TqelnpFilterActive>();
    button->SetHintDown("Remove Filter");
    button->SetHintUp("Add Filter");
    int noFilter = 0;
    button->SetOnNoFilter(TNotifyEvent([&](TObject*) { ++noFilter; }));
    // No active field: disabled, and a forced click gives OnNoFilter instead of an error.
    EXPECT_FALSE(button->GetEnabled());
    button->SetDown(true);
    EXPECT_NO_THROW(button->Click());
    EXPECT_FALSE(button->GetDown());
    EXPECT_EQ(noFilter, 1);
    EXPECT_EQ(button->GetHint(), "Add Filter");
    // A field of another dataset does not count.
    Table->Open();
    Panel->SetActiveField(Table->FieldByName("Name"));
    EXPECT_FALSE(button->GetEnabled());
    Panel->SetActiveField(Fish->FieldByName("Common"));
    EXPECT_TRUE(button->GetEnabled());
    ClickControl(button, 5, 5);
    EXPECT_EQ(button->GetHint(), "Remove Filter");
}

TEST_F(FilterButtonsTest, FilterButtonsLetGoWhenTheDatasetChanges) {
    auto* active = Add<TqelnpFilterActive>();
    auto* expr = Add<TqelnpFilterExpression>();
    expr->SetFilter("[Length] > 3");
    ProcessMessages();
    ASSERT_TRUE(expr->GetEnabled());
    ClickControl(expr, 5, 5);
    ASSERT_TRUE(expr->GetDown());
    EXPECT_EQ(Values(Fish, "Species No"), "2,5");
    GoToId(2);
    Panel->SetActiveField(Fish->FieldByName("Active"));
    ClickControl(active, 5, 5);
    ASSERT_TRUE(active->GetDown());
    // Both private filters apply together.
    EXPECT_EQ(Values(Fish, "Species No"), "2");

    // Another dataset: both come up, their filters go off and the expression is forgotten.
    Table->Open();
    Source->SetDataSet(Table);
    ProcessMessages();
    EXPECT_FALSE(active->GetDown());
    EXPECT_FALSE(expr->GetDown());
    EXPECT_EQ(expr->GetFilter(), "");
    EXPECT_EQ(Values(Fish, "Species No"), "1,2,3,4,5");
    EXPECT_EQ(expr->FilterComponent()->GetDataSet(), Table);
}

TEST_F(FilterButtonsTest, FilterExpressionEvents) {
    auto* expr = Add<TqelnpFilterExpression>();
    std::vector<std::string> log;
    expr->SetOnActivate(TNotifyEvent([&](TObject*) { log.push_back("on"); }));
    expr->SetOnDeactivate(TNotifyEvent([&](TObject*) { log.push_back("off"); }));
    expr->SetHintDown("Remove Filter|Turn off this filter");
    expr->SetHintUp("Apply Filter");
    // Without a text and without a builder the click cannot filter: the button goes back up.
    ASSERT_TRUE(expr->GetEnabled());
    ClickControl(expr, 5, 5);
    EXPECT_FALSE(expr->GetDown());
    EXPECT_TRUE(log.empty());

    // A filter that does not compile leaves the button up and says why.
    EXPECT_ANY_THROW(expr->SetFilter("[Nope] = 1"));
    EXPECT_EQ(expr->GetFilter(), "[Nope] = 1");
    expr->SetDown(true);
    EXPECT_ANY_THROW(expr->Click());
    EXPECT_FALSE(expr->GetDown());

    expr->SetFilter("[Species No] < 3");
    ClickControl(expr, 5, 5);
    EXPECT_TRUE(expr->GetDown());
    EXPECT_EQ(expr->GetHint(), "Remove Filter|Turn off this filter");
    ClickControl(expr, 5, 5);
    EXPECT_FALSE(expr->GetDown());
    EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));

    // Vetoed by OnCheckEnabled.
    expr->SetOnCheckEnabled(
        TqelCheckEnabledEvent([](TObject*, TDataSet*, bool& enabled) { enabled = false; }));
    Fish->Refresh();
    ProcessMessages();
    EXPECT_FALSE(expr->GetEnabled());
}

TEST_F(FilterButtonsTest, DestroyingAnActiveFilterButton) {
    auto* expr = Add<TqelnpFilterExpression>();
    bool called = false;
    expr->SetOnDeactivate(TNotifyEvent([&](TObject*) { called = true; }));
    expr->SetFilter("[Species No] = 1");
    ClickControl(expr, 5, 5);
    ASSERT_TRUE(expr->GetDown());
    delete expr;
    EXPECT_FALSE(called);
    EXPECT_EQ(Values(Fish, "Species No"), "1,2,3,4,5");
}

TEST_F(FilterButtonsTest, DialogButtonsOpenTheInstalledDialogs) {
    auto* range = Add<TqelnpRange>();
    auto* find = Add<TqelnpFindKey>();
    range->SetDlgHelpButton(true);
    range->SetDlgHelpContext(12);
    ProcessMessages();
    EXPECT_TRUE(range->GetEnabled());
    EXPECT_TRUE(find->GetEnabled());
    // Without a dialog the button says so.
    auto previous = SetRangeDialogProc(nullptr);
    EXPECT_THROW(range->Click(), EqelNavPanelException);
    // The installed dialog gets the button as owner, the dataset, its adapter and the help settings.
    std::vector<std::string> calls;
    SetRangeDialogProc([&](TComponent* owner, TDataSet* ds, TqelDatasetAdapter* a, int ctx, bool help) {
        calls.push_back((owner == range ? "range " : "other ") + std::string(ds == Fish ? "fish " : "? ") +
                        (a ? "adapter " : "none ") + std::to_string(ctx) + (help ? " help" : " nohelp"));
        return static_cast<int>(mrCancel);
    });
    range->Click();
    EXPECT_EQ(calls, (std::vector<std::string>{"range fish adapter 12 help"}));
    SetRangeDialogProc(previous);
    Fish->Edit();
    EXPECT_FALSE(range->GetEnabled());
    EXPECT_FALSE(find->GetEnabled());
    Fish->Cancel();
}

TEST_F(FilterButtonsTest, FilterAndActiveFromAFormFileApplyOnceTheLinkIsActive) {
    Fish->SetName("Fish");
    Source->SetName("Src");
    Panel->SetName("Panel");
    auto* expr = Add<TqelnpFilterExpression>();
    expr->SetName("Flt");
    expr->SetFilter("[Species No] < 3");
    ClickControl(expr, 5, 5);
    ASSERT_TRUE(expr->GetActive());
    const std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("Filter = '[Species No] < 3'"), std::string::npos) << text;
    EXPECT_NE(text.find("Active = True"), std::string::npos) << text;

    auto* copy = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    Track(copy);
    ReadComponentText(text, copy);
    auto* fish = dynamic_cast<TTable*>(copy->FindComponent("Fish"));
    auto* read = dynamic_cast<TqelnpFilterExpression*>(copy->FindComponent("Flt"));
    ASSERT_NE(fish, nullptr);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(fish->GetActive());
    // The stored text survived the dataset arriving, and the filter is on.
    EXPECT_EQ(read->GetFilter(), "[Species No] < 3");
    EXPECT_TRUE(read->GetActive());
    EXPECT_TRUE(read->GetDown());
    EXPECT_EQ(Values(fish, "Species No"), "1,2");
}

// A dataset without an engine has one filter that everybody shares: when another control puts its
// own text there, a filter button that is down no longer filters and must come up, leaving the other
// control's filter in force.
class SharedFilterTest : public test::LocateTest {
protected:
    void SetUp() override {
        LocateTest::SetUp();
        Mem.FieldDefs()->Add("Id", ftInteger);
        Mem.FieldDefs()->Add("Name", ftString, 20);
        Mem.FieldDefs()->Add("City", ftString, 20);
        Mem.FieldDefs()->Add("Age", ftInteger);
        Mem.AddRow({1, std::string("alice"), std::string("Paris"), 30});
        Mem.AddRow({2, std::string("bob"), std::string("London"), 25});
        Mem.AddRow({3, std::string("carol"), std::string("Paris"), 41});
        Mem.AddRow({4, std::string("dave"), std::string("Rome"), 22});
        Mem.AddRow({5, std::string("eve"), std::string("Paris"), 19});
        Mem.Open();
        Source->SetDataSet(&Mem);
        ProcessMessages();
    }
    void TearDown() override {
        Source->SetDataSet(nullptr);
        LocateTest::TearDown();
    }
    // Puts the button down on its own filter; returns that filter's text.
    std::string PutDown(TqelCustomnpBtn* button, bool expression) {
        if (expression) {
            static_cast<TqelnpFilterExpression*>(button)->SetFilter("Age > 29");
        } else {
            Mem.First(); // alice, of Paris
            Panel->SetActiveField(Mem.FieldByName("City"));
        }
        ProcessMessages();
        ClickControl(button, 5, 5);
        return expression ? static_cast<TqelnpFilterExpression*>(button)->GetFilter()
                          : static_cast<TqelnpFilterActive*>(button)->FilterComponent()->GetFilter();
    }
    TqelDBDataSetFilter* OwnFilter(TqelCustomnpBtn* button, bool expression) {
        return expression ? static_cast<TqelnpFilterExpression*>(button)->FilterComponent()
                          : static_cast<TqelnpFilterActive*>(button)->FilterComponent();
    }
    test::TMemDataSet Mem;
};

TEST_F(SharedFilterTest, ButtonsComeUpWhenAnotherControlReplacesTheFilter) {
    struct Case {
        const char* What;
        bool Expression; // the filter expression button, else the filter-active button
        int Replacement; // 0: another filter component, 1: the dataset's own Filter property
        const char* OwnRows;
        // Down again over the other filter: the expression is the same, the active field's value is
        // the one of the record the other filter left current (bob, of London).
        const char* AgainFilter;
        const char* AgainRows;
    };
    const Case cases[] = {
        {"expression, replaced by another filter", true, 0, "1,3", "Age > 29", "1,3"},
        {"expression, replaced through the dataset", true, 1, "1,3", "Age > 29", "1,3"},
        {"active field, replaced by another filter", false, 0, "1,3,5", "City = 'London'", "2"},
        {"active field, replaced through the dataset", false, 1, "1,3,5", "City = 'London'", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TqelCustomnpBtn* button = c.Expression ? static_cast<TqelCustomnpBtn*>(Add<TqelnpFilterExpression>())
                                               : static_cast<TqelCustomnpBtn*>(Add<TqelnpFilterActive>());
        ASSERT_TRUE(OwnFilter(button, c.Expression)->Adapter() == nullptr ||
                    OwnFilter(button, c.Expression)->Adapter()->SharesDatasetFilter());
        const std::string own = PutDown(button, c.Expression);
        ASSERT_TRUE(button->GetDown());
        ASSERT_EQ(Mem.GetFilter(), own);
        ASSERT_TRUE(Mem.GetFiltered());
        EXPECT_EQ(Values(&Mem, "Id"), c.OwnRows);

        // A change of the data that leaves the filter alone keeps the button down.
        Mem.First();
        Mem.Edit();
        Mem.FieldByName("Name")->SetAsString("Alice");
        Mem.Post();
        ProcessMessages();
        EXPECT_TRUE(button->GetDown());
        EXPECT_EQ(Mem.GetFilter(), own);

        // Another control puts its own text in the shared filter.
        std::unique_ptr<TqelDBDataSetFilter> other;
        if (c.Replacement == 0) {
            other = std::make_unique<TqelDBDataSetFilter>(nullptr);
            other->SetFilter("Age < 30");
            other->SetDataSet(&Mem);
            ASSERT_TRUE(other->GetActive());
        } else {
            Mem.SetFilter("Age < 30");
        }
        ProcessMessages();
        EXPECT_FALSE(button->GetDown());
        EXPECT_FALSE(OwnFilter(button, c.Expression)->GetActive());
        // The other control's filter stays in force: coming up did not switch it off.
        EXPECT_EQ(Mem.GetFilter(), "Age < 30");
        EXPECT_TRUE(Mem.GetFiltered());
        EXPECT_EQ(Values(&Mem, "Id"), "2,4,5");

        // Down again, the button's own filter replaces the other one.
        Mem.First();
        ClickControl(button, 5, 5);
        EXPECT_TRUE(button->GetDown());
        EXPECT_EQ(Mem.GetFilter(), c.AgainFilter);
        EXPECT_EQ(OwnFilter(button, c.Expression)->GetFilter(), c.AgainFilter);
        EXPECT_EQ(Values(&Mem, "Id"), c.AgainRows);
        ClickControl(button, 5, 5);
        EXPECT_FALSE(button->GetDown());
        EXPECT_FALSE(Mem.GetFiltered());
        EXPECT_EQ(Values(&Mem, "Id"), "1,2,3,4,5");

        other.reset();
        Mem.SetFilter("");
        Mem.SetFiltered(false);
        Mem.First();
        Mem.Edit();
        Mem.FieldByName("Name")->SetAsString("alice");
        Mem.Post();
        delete button;
        Panel->SetActiveField(nullptr);
        ProcessMessages();
    }
}

} // namespace
} // namespace qel
