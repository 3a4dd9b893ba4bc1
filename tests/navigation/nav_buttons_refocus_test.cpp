// After acting, navigation buttons give the focus back to the data control the user was working in,
// even when the focus went into the navigation container meanwhile.
#include <functional>

#include "navigation/nav_notifier.h"
#include "platform/dbcontrols/dbctrls.h"
#include "tests/navigation/nav_buttons_fixture.h"
#include "tests/navigation/screen_hub.h"

namespace qel {
namespace {

// Adds a data edit bound to the Name field and a plain edit placed inside the navigation panel;
// clicking the panel edit takes the focus into the container while the notifier still remembers
// the data edit.
class NavRefocusTest : public test::NavButtonsTest {
protected:
    // Runs from the base SetUp before Form->Show, so the form is already the main, tracked form
    // when the first focus change happens.
    void BeforeShow() override {
        // The notifier follows the focus on the main form, once it is tracked.
        Application->SetMainForm(Form);
        GetNavPanelNotifier()->AddForm(Form);
    }
    void SetUp() override {
        NavButtonsTest::SetUp();
        // Dirty-read isolation is what enables the transaction start button, which the last case
        // clicks.
        Db->SetTransIsolation(tiDirtyRead);
        Table = NewTable();
        Source->SetDataSet(Table);
        Table->Open();
        DataEdit = Make<TDBEdit>(Form, "DataEdit", {10, 60, 150, 82});
        DataEdit->SetDataSource(Source);
        DataEdit->SetDataField("Name");
        PanelEdit = new TEdit(Form);
        PanelEdit->SetBounds(480, 2, 60, 20);
        PanelEdit->SetParent(Panel);
        ProcessMessages();
    }
    void TearDown() override {
        // Undone here, before the base tears down and deletes the form.
        Application->SetMainForm(nullptr);
        NavButtonsTest::TearDown();
    }
    void ClickIn(TControl* c) {
        ClickControl(c, c->GetWidth() / 2, c->GetHeight() / 2);
        ProcessMessages();
    }
    static TWinControl* FocusOwner() { return Screen->ActiveControl(); }

    TTable* Table = nullptr;
    TDBEdit* DataEdit = nullptr;
    TEdit* PanelEdit = nullptr;
};

TEST_F(NavRefocusTest, ButtonsGiveTheFocusBackToTheDataControl) {
    struct Case {
        const char* Name;
        std::function<TqelCustomnpBtn*()> Button;
    };
    // Without confirmation the Delete case acts straight away.
    Delete->SetConfirm(false);
    const Case cases[] = {
        {"moving, on release", [&] { return Next; }},
        {"record editing, after the operation", [&] { return Edit; }},
        {"cancel, after the operation", [&] { return Cancel; }},
        {"delete, after the operation", [&] { return Delete; }},
        {"transaction, on release", [&] { return Start; }},
    };
    // The order of cases matters: Edit leaves the table in edit state, which is what enables
    // Cancel; Cancel returns it to browsing, where Delete is enabled again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClickIn(DataEdit);
        ASSERT_EQ(FocusOwner(), DataEdit);
        ASSERT_EQ(GetNavPanelNotifier()->ActiveControl(), DataEdit);
        // Into the container: the notifier keeps remembering the data control.
        ClickIn(PanelEdit);
        ASSERT_EQ(FocusOwner(), PanelEdit);
        EXPECT_EQ(GetNavPanelNotifier()->ActiveControl(), DataEdit);
        TqelCustomnpBtn* b = c.Button();
        ASSERT_TRUE(b->GetEnabled());
        ClickIn(b);
        EXPECT_EQ(FocusOwner(), DataEdit);
    }
}

TEST_F(NavRefocusTest, ACancelledClickStillRefocusesOnReleaseButActsOnNothing) {
    ClickIn(DataEdit);
    ClickIn(PanelEdit);
    // Cancelling in BeforeClick keeps the table on its first record, yet the release still hands
    // the focus back to the data edit.
    Next->SetBeforeClick([](TObject*, bool& cancel) { cancel = true; });
    ClickIn(Next);
    EXPECT_EQ(Table->GetRecNo(), 1);
    EXPECT_EQ(FocusOwner(), DataEdit);
}

} // namespace
} // namespace qel
