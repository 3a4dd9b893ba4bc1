// Focus following: scripted clicks and keys on the headless desktop move the focus between data controls
// on tracked and untracked forms; the navigation containers that follow the focus must show the right
// data source and field, and nothing the notifier remembers may outlive what it points to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/hdbgrid.h"
#include "foundation/base_forms.h"
#include "navigation/nav_notifier.h"
#include "navigation/nav_panel.h"
#include "navigation/nav_toolbar.h"
#include "platform/controls/grids.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/filer.h"
#include "platform/dbcontrols/dbctrls.h"
#include "platform/dbcontrols/dbgrids.h"
#include "tests/navigation/screen_hub.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/data/mem_dataset.h"
#include "toolbars/dock.h"

namespace qel {

// A radio group that publishes a data source, as a data-aware one does; its buttons stand for it.
class TTestDataRadioGroup : public TCustomRadioGroup {
    // Stores a data source and a field name with no data link of its own; they are registered
    // below under the names DataField and DataSource, and the toolbar test expects that focusing
    // one of the group's buttons makes the toolbar show SrcB and the Title field, remembering the
    // group itself.
    QEL_CLASS(TTestDataRadioGroup, TCustomRadioGroup)
    explicit TTestDataRadioGroup(TComponent* owner) : TCustomRadioGroup(owner) {}
    TDataSource* GetDataSource() const { return FSource; }
    void SetDataSource(TDataSource* v) { FSource = v; }
    std::string GetDataField() const { return FField; }
    void SetDataField(std::string v) { FField = std::move(v); }

private:
    // Not owned; the test points it at the fixture's SrcB.
    TDataSource* FSource = nullptr;
    std::string FField;
};

QEL_IMPLEMENT_CLASS(TTestDataRadioGroup, [](auto& c) {
    c.Property("DataField", &TTestDataRadioGroup::GetDataField, &TTestDataRadioGroup::SetDataField);
    c.Property("DataSource", &TTestDataRadioGroup::GetDataSource, &TTestDataRadioGroup::SetDataSource);
})

namespace {

// Records what its container tells it about the active state and field.
class TProbe : public TGraphicControl {
public:
    // Sits inside a navigation container so that it receives what the container sends to its
    // children.
    explicit TProbe(TComponent* owner) : TGraphicControl(owner) {}
    // One entry per message received: the message id, then WParam for an active-state change or
    // LParam for an active-field change.
    std::vector<std::pair<uint32_t, intptr_t>> Log;
    // Records the entry before passing the message on, so the base class still handles it as
    // usual.
    void Dispatch(TMessage& m) override {
        if (m.Msg == NPM_ACTIVECHANGED || m.Msg == NPM_ACTIVEFIELDCHANGED)
            Log.push_back({m.Msg, m.Msg == NPM_ACTIVECHANGED ? static_cast<intptr_t>(m.WParam) : m.LParam});
        TGraphicControl::Dispatch(m);
    }
};

// Two in-memory datasets, A with three Name rows and B with four Title rows, behind two sources; a
// docked toolbar that follows the focus, holding a probe and an edit; and on the main form data
// edits, a grid, a plain button and a data radio group.
class NavFocusTest : public ControlsTest {
protected:
    void SetUp() override {
        Fill(A, "Name", {"ant", "bee", "cat"});
        Fill(B, "Title", {"one", "two", "three", "four"});
        SrcA.SetDataSet(&A);
        SrcB.SetDataSet(&B);
        Form = NewForm();
        Form->SetBounds(50, 50, 600, 420);
        // The notifier follows the focus only while a main form is set;
        // NothingIsFollowedWithoutAMainForm shows focus changes being ignored without one.
        Application->SetMainForm(Form);
        Dock = new TqelDock(Form);
        Dock->SetParent(Form);
        Bar = new TqelNavToolbar(Form);
        Bar->SetName("Bar");
        Bar->SetParent(Dock);
        // The probe is a child of the toolbar, so its log shows what the toolbar tells its
        // buttons.
        Probe = new TProbe(Form);
        Probe->SetBounds(0, 0, 20, 20);
        Probe->SetParent(Bar);
        // A focusable control inside the container: focusing it must not change the toolbar's
        // source.
        BarEdit = new TEdit(Form);
        BarEdit->SetBounds(0, 0, 60, 20);
        BarEdit->SetParent(Bar);
        // Both switches are turned on after the children are placed.
        Bar->SetAutoDataSource(true);
        Bar->SetAutoField(true);

        EditA = Make<TDBEdit>(Form, "EditA", {10, 60, 150, 82});
        EditA->SetDataSource(&SrcA);
        EditA->SetDataField("Name");
        // Same source as EditA but the field is written "name"; the toolbar test expects the
        // source SrcA with no active field for it.
        EditCase = Make<TDBEdit>(Form, "EditCase", {10, 90, 150, 112});
        EditCase->SetDataSource(&SrcA);
        EditCase->SetDataField("name");
        GridB = Make<TDBGrid>(Form, "GridB", {200, 60, 560, 200});
        GridB->SetDataSource(&SrcB);
        // A control with no data source, used to move the focus away between steps.
        Plain = Make<TButton>(Form, "Plain", {10, 130, 100, 155});
        Group = Make<TTestDataRadioGroup>(Form, "Group", {10, 220, 180, 320});
        // Two items, so Buttons(1) exists for the radio-group step.
        Group->GetItems()->Add("first");
        Group->GetItems()->Add("second");
        Group->SetDataSource(&SrcB);
        Group->SetDataField("Title");
        Form->Show();
        ProcessMessages();
    }
    // Cleared before the base teardown removes the form.
    void TearDown() override {
        Application->SetMainForm(nullptr);
        ControlsTest::TearDown();
    }
    // Adds a required integer Id and a 10-character string column, then one row per value with ids
    // counting from 1; "ant", "bee", "cat" become rows (1, ant), (2, bee), (3, cat).
    static void Fill(test::TMemDataSet& ds, const char* name, std::vector<std::string> values) {
        ds.FieldDefs()->Add("Id", ftInteger, 0, true);
        ds.FieldDefs()->Add(name, ftString, 10);
        int id = 0;
        for (auto& v : values) ds.AddRow({++id, v});
        ds.Open();
    }
    // Clicks the middle of a control, as the user gives it the focus.
    void ClickIn(TControl* c) {
        // Clicks at the control's centre, then lets the messages of the click run.
        ClickControl(c, c->GetWidth() / 2, c->GetHeight() / 2);
        ProcessMessages();
    }
    TqelNavPanelNotifier* N() { return GetNavPanelNotifier(); }
    // The control holding the focus, a grid's cell editor counting as its grid.
    static TWinControl* FocusOwner() {
        // A grid can hand the focus to its cell editor; mapping the editor to its parent lets the
        // steps compare against the grid.
        TWinControl* c = Screen->ActiveControl();
        if (auto* ed = dynamic_cast<TInplaceEdit*>(c)) return ed->GetParent();
        return c;
    }

    test::TMemDataSet A, B;
    TDataSource SrcA{nullptr}, SrcB{nullptr};
    TForm* Form = nullptr;
    TqelDock* Dock = nullptr;
    TqelNavToolbar* Bar = nullptr;
    TProbe* Probe = nullptr;
    TEdit* BarEdit = nullptr;
    TDBEdit* EditA = nullptr;
    TDBEdit* EditCase = nullptr;
    TDBGrid* GridB = nullptr;
    TButton* Plain = nullptr;
    TTestDataRadioGroup* Group = nullptr;
};

// Each step acts, then checks where the focus ended, what source and field the toolbar shows, and
// what the notifier remembers; the steps run in order and each builds on the one before.
TEST_F(NavFocusTest, TheToolbarFollowsTheFocusedDataControl) {
    struct TStep {
        const char* Name;
        std::function<void()> Act;
        TWinControl* Focused; // the control the user ends on
        TDataSource* Source;  // what the toolbar shows afterwards
        std::function<TField*()> Field;
        TWinControl* Remembered; // the notifier's ActiveControl
    };
    // The toolbar-edit step expects B because the step before focused the grid on B.
    const TStep steps[] = {
        {"edit on table A", [&] { ClickIn(EditA); }, EditA, &SrcA, [&] { return A.FieldByName("Name"); },
         EditA},
        {"grid on table B", [&] { ClickIn(GridB); }, GridB, &SrcB, [&] { return GridB->GetSelectedField(); },
         GridB},
        {"edit inside the toolbar keeps B", [&] { ClickIn(BarEdit); }, BarEdit, &SrcB,
         [&] { return GridB->GetSelectedField(); }, GridB},
        {"data field in other letter case", [&] { ClickIn(EditCase); }, EditCase, &SrcA,
         [&]() -> TField* { return nullptr; }, EditCase},
        {"plain button", [&] { ClickIn(Plain); }, Plain, nullptr, [&]() -> TField* { return nullptr; },
         Plain},
        {"radio group button", [&] { ClickIn(Group->Buttons(1)); }, Group->Buttons(1), &SrcB,
         [&] { return B.FieldByName("Title"); }, Group},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        s.Act();
        ASSERT_EQ(FocusOwner(), s.Focused);
        EXPECT_EQ(Bar->GetDataSource(), s.Source);
        // Field is called only after the act, because the grid's selected field may change when
        // the grid takes the focus.
        EXPECT_EQ(Bar->GetActiveField(), s.Field());
        EXPECT_EQ(N()->ActiveControl(), s.Remembered);
        // Every step stays on the main form, so the active form never changes.
        EXPECT_EQ(N()->ActiveForm(), Form);
    }
}

// Moving from a data control to a plain one must first tell the buttons there is no dataset.
TEST_F(NavFocusTest, APlainControlTellsTheButtonsThereIsNoDataset) {
    ClickIn(EditA);
    Probe->Log.clear();
    ClickIn(Plain);
    ASSERT_FALSE(Probe->Log.empty());
    // The first message after the click is an active-state change with WParam 0.
    EXPECT_EQ(Probe->Log.front(), (std::pair<uint32_t, intptr_t>{NPM_ACTIVECHANGED, 0}));
    EXPECT_EQ(Bar->GetDataSource(), nullptr);
}

// Undocks the toolbar; clicking its edit must neither change the source nor make the notifier
// forget the grid.
TEST_F(NavFocusTest, AClickOnAFloatingToolbarKeepsTheSource) {
    ClickIn(GridB);
    Bar->SetDockedTo(nullptr);
    ProcessMessages();
    ASSERT_TRUE(Bar->Floating());
    ClickIn(BarEdit);
    EXPECT_EQ(Screen->ActiveControl(), BarEdit);
    EXPECT_EQ(Bar->GetDataSource(), &SrcB);
    EXPECT_EQ(N()->ActiveControl(), GridB);
    // The buttons give the focus back to the grid.
    EXPECT_TRUE(N()->RefocusActiveControl());
    EXPECT_EQ(FocusOwner(), GridB);
}

TEST_F(NavFocusTest, RefocusReturnsToTheDataControlAndNeverRaises) {
    ClickIn(EditA);
    ClickIn(BarEdit);
    EXPECT_EQ(N()->ActiveControl(), EditA);
    EXPECT_TRUE(N()->RefocusActiveControl());
    EXPECT_EQ(Screen->ActiveControl(), EditA);
    // A control that cannot take the focus: false, no exception, the focus stays.
    ClickIn(BarEdit);
    ASSERT_EQ(Screen->ActiveControl(), BarEdit);
    // A hidden control cannot take the focus, so refocusing reports false and leaves the focus
    // where it was.
    EditA->SetVisible(false);
    EXPECT_FALSE(N()->RefocusActiveControl());
    EXPECT_EQ(Screen->ActiveControl(), BarEdit);
}

// While a grid has the focus, the notifier hooks its field-change event (OnColEnter for the data
// grid, OnRowEnter for the horizontal grid) and must still call the grid's own handler; leaving
// the grid restores that handler.
TEST_F(NavFocusTest, AGridFieldChangeUpdatesTheFieldAndStillRunsTheGridsHandler) {
    // The platform's grid moves between fields by columns, the horizontal grid by rows.
    auto* hgrid = Make<TqelHDBGrid>(Form, "HGridB", {200, 210, 560, 400});
    hgrid->SetDataSource(&SrcB);
    ProcessMessages();
    struct TKind {
        const char* Name;
        TWinControl* Grid;
        std::function<void(TNotifyEvent)> SetOwn;
        std::function<TNotifyEvent()> GetOwn;
        std::function<void(TField*)> Select;
        std::function<TField*()> Selected;
    };
    const TKind kinds[] = {
        {"data grid", GridB, [&](TNotifyEvent e) { GridB->SetOnColEnter(e); },
         [&] { return GridB->GetOnColEnter(); }, [&](TField* f) { GridB->SetSelectedField(f); },
         [&] { return GridB->GetSelectedField(); }},
        {"horizontal grid", hgrid, [&](TNotifyEvent e) { hgrid->SetOnRowEnter(e); },
         [&] { return hgrid->GetOnRowEnter(); }, [&](TField* f) { hgrid->SetSelectedField(f); },
         [&] { return hgrid->GetSelectedField(); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Name);
        int calls = 0;
        TObject* seen = nullptr;
        // The grid's own handler: counts its calls and records the sender.
        TNotifyEvent own([&](TObject* sender) {
            ++calls;
            seen = sender;
        });
        k.SetOwn(own);
        // Id is selected before the grid gets the focus, so the first check sees the field taken
        // on entry, and later selections go through the hook.
        k.Select(B.FieldByName("Id"));
        // Focusing Plain first makes entering the grid a real focus change in every iteration.
        ClickIn(Plain);
        ClickIn(k.Grid);
        ASSERT_EQ(FocusOwner(), k.Grid) << Screen->ActiveControl()->ClassName();
        EXPECT_EQ(N()->HookedGrid(), k.Grid) << Screen->ActiveControl()->ClassName();
        EXPECT_EQ(Bar->GetActiveField(), k.Selected());
        int before = calls;
        k.Select(B.FieldByName("Title"));
        // One field change must run the grid's own handler exactly once, with the grid as sender.
        EXPECT_EQ(calls, before + 1);
        EXPECT_EQ(seen, k.Grid);
        EXPECT_EQ(Bar->GetActiveField(), B.FieldByName("Title"));
        k.Select(B.FieldByName("Id"));
        EXPECT_EQ(Bar->GetActiveField(), B.FieldByName("Id"));
        // Leaving the grid puts its own handler back.
        ClickIn(EditA);
        EXPECT_EQ(N()->HookedGrid(), nullptr);
        // Compares the handler methods, which shows the grid's own handler is back in place of the
        // hook.
        EXPECT_TRUE(k.GetOwn().Method() == own.Method());
        // The handler captures calls and seen by reference, and both end with this iteration, so
        // it is removed before they go.
        k.SetOwn(nullptr);
    }
}

// A panel with AutoField but a fixed source takes the focused control's field only when that
// control shows the panel's own dataset; its source never changes.
TEST_F(NavFocusTest, AutoFieldWithoutAutoDataSourceTakesOnlyFieldsOfItsOwnDataset) {
    auto* side = new TqelNavPanel(Form);
    side->SetParent(Form);
    side->SetAutoField(true);
    struct TCase {
        const char* Name;
        TDataSource* Source; // the panel's fixed source
        TWinControl* Focus;
        std::function<TField*()> Expected;
    };
    const TCase cases[] = {
        {"own dataset", &SrcA, EditA, [&] { return A.FieldByName("Name"); }},
        {"other dataset", &SrcA, GridB, [&]() -> TField* { return nullptr; }},
        {"no source", nullptr, EditA, [&]() -> TField* { return nullptr; }},
        {"grid of own dataset", &SrcB, GridB, [&] { return GridB->GetSelectedField(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        side->SetDataSource(c.Source);
        // Each case starts with no field and from a plain control, so the field seen comes from
        // this case's focus change alone.
        side->SetActiveField(nullptr);
        ClickIn(Plain);
        ClickIn(c.Focus);
        EXPECT_EQ(side->GetActiveField(), c.Expected());
        EXPECT_EQ(side->GetDataSource(), c.Source);
    }
}

// Focusing a control on a form that was never added changes the notifier's active form, but
// neither the toolbar's source nor the remembered control, which stay with the grid on B.
TEST_F(NavFocusTest, AnUntrackedFormNeverChangesTheContainers) {
    ClickIn(GridB);
    TForm* other = NewForm();
    other->SetBounds(650, 50, 300, 200);
    auto* edit = Make<TDBEdit>(other, "OtherEdit", {10, 10, 150, 32});
    edit->SetDataSource(&SrcA);
    edit->SetDataField("Name");
    other->Show();
    ProcessMessages();
    ClickIn(edit);
    ASSERT_EQ(Screen->ActiveControl(), edit);
    EXPECT_EQ(N()->ActiveForm(), other);
    EXPECT_EQ(Bar->GetDataSource(), &SrcB);
    EXPECT_EQ(N()->ActiveControl(), GridB);
}

// The page form is never added with AddForm, yet focusing its edit still moves the main form's
// toolbar to SrcA and the Name field.
TEST_F(NavFocusTest, ANavigationFormIsTrackedWithoutAContainer) {
    auto* page = CreateComponent<TqelnpForm>(nullptr);
    Track(page);
    page->SetBounds(650, 50, 300, 200);
    auto* edit = Make<TDBEdit>(page, "PageEdit", {10, 10, 150, 32});
    edit->SetDataSource(&SrcA);
    edit->SetDataField("Name");
    page->Show();
    ProcessMessages();
    ClickIn(edit);
    ASSERT_EQ(Screen->ActiveControl(), edit);
    EXPECT_EQ(Bar->GetDataSource(), &SrcA);
    EXPECT_EQ(Bar->GetActiveField(), A.FieldByName("Name"));
}

// Deleting the page must clear everything the notifier held from it: the hooked grid, the active
// source, field, control and form, and the page's panel.
TEST_F(NavFocusTest, AFreedPageLeavesNothingDangling) {
    // A page form with its own toolbar, a grid that gets hooked and its own data source.
    auto* page = CreateComponent<TqelnpForm>(nullptr);
    page->SetBounds(650, 50, 320, 260);
    auto* pageDs = new test::TMemDataSet(page);
    Fill(*pageDs, "Title", {"x", "y"});
    auto* pageSrc = new TDataSource(page);
    pageSrc->SetDataSet(pageDs);
    auto* grid = Make<TDBGrid>(page, "PageGrid", {10, 10, 300, 150});
    grid->SetDataSource(pageSrc);
    auto* pageBar = new TqelNavPanel(page);
    pageBar->SetParent(page);
    pageBar->SetAutoDataSource(true);
    page->Show();
    ProcessMessages();
    ClickIn(grid);
    ASSERT_EQ(N()->ActiveControl(), grid);
    ASSERT_EQ(N()->HookedGrid(), grid);
    ASSERT_EQ(N()->ActiveDataSource(), pageSrc);
    EXPECT_EQ(Bar->GetDataSource(), pageSrc);
    // The page's own panel joined the auto-source list when AutoDataSource was set.
    EXPECT_TRUE(N()->HasAutoDataSource(pageBar));
    delete page;
    ProcessMessages();
    EXPECT_EQ(N()->HookedGrid(), nullptr);
    EXPECT_EQ(N()->ActiveDataSource(), nullptr);
    EXPECT_EQ(N()->ActiveField(), nullptr);
    // Only checks that the freed grid is no longer remembered, not what is remembered instead.
    EXPECT_NE(N()->ActiveControl(), static_cast<TWinControl*>(grid));
    EXPECT_NE(N()->ActiveForm(), static_cast<TCustomForm*>(page));
    // The toolbar was told there is no source once the page's source went away.
    EXPECT_EQ(Bar->GetDataSource(), nullptr);
    // Focus changes afterwards reach only the living containers.
    ClickIn(EditA);
    EXPECT_EQ(Bar->GetDataSource(), &SrcA);
    EXPECT_EQ(N()->ActiveControl(), EditA);
}

// RemoveForm drops the form and takes its containers off both the auto-source and auto-field
// lists, while other containers stay listed.
TEST_F(NavFocusTest, RemovingAFormDropsItsContainersFromBothLists) {
    auto* page = CreateComponent<TqelnpForm>(nullptr);
    Track(page);
    auto* p1 = new TqelNavPanel(page);
    p1->SetParent(page);
    p1->SetAutoDataSource(true);
    p1->SetAutoField(true);
    ASSERT_TRUE(N()->HasAutoDataSource(p1));
    ASSERT_TRUE(N()->HasAutoField(p1));
    ASSERT_TRUE(N()->HasForm(page));
    ClickIn(EditA);
    EXPECT_EQ(p1->GetDataSource(), &SrcA);
    N()->RemoveForm(page);
    EXPECT_FALSE(N()->HasForm(page));
    EXPECT_FALSE(N()->HasAutoDataSource(p1));
    EXPECT_FALSE(N()->HasAutoField(p1));
    EXPECT_TRUE(N()->HasAutoDataSource(Bar));
    // The rest were told there is no source; the removed panel hears nothing more.
    EXPECT_EQ(Bar->GetDataSource(), nullptr);
    ClickIn(GridB);
    EXPECT_EQ(Bar->GetDataSource(), &SrcB);
    EXPECT_EQ(p1->GetDataSource(), &SrcA);
}

// Adding twice and removing once leaves the toolbar off the list, so the list keeps no duplicates.
TEST_F(NavFocusTest, ListsAreIdempotentAndFollowTheSwitches) {
    N()->AddAutoDataSource(Bar);
    N()->AddAutoDataSource(Bar);
    N()->RemoveAutoDataSource(Bar);
    EXPECT_FALSE(N()->HasAutoDataSource(Bar));
    // Switching AutoDataSource off and on puts the toolbar back on the list.
    Bar->SetAutoDataSource(false);
    Bar->SetAutoDataSource(true);
    EXPECT_TRUE(N()->HasAutoDataSource(Bar));
    Bar->SetAutoField(false);
    EXPECT_FALSE(N()->HasAutoField(Bar));
    // Off the list, a container keeps its source whatever gets the focus.
    Bar->SetAutoDataSource(false);
    Bar->SetDataSource(&SrcA);
    ClickIn(GridB);
    EXPECT_EQ(Bar->GetDataSource(), &SrcA);
}

// A toolbar adds its owner form to the notifier only while RegisterForm is on.
TEST_F(NavFocusTest, TheToolbarRegistersItsFormOnlyWhenAsked) {
    auto* other = NewForm();
    auto* bar = new TqelNavToolbar(other);
    EXPECT_FALSE(N()->HasForm(other));
    bar->SetRegisterForm(false);
    bar->SetAutoDataSource(true);
    EXPECT_FALSE(N()->HasForm(other));
    bar->SetRegisterForm(true);
    EXPECT_TRUE(N()->HasForm(other));
    bar->SetRegisterForm(false);
    EXPECT_FALSE(N()->HasForm(other));
    // Switching RegisterForm off again also leaves the toolbar off the auto-source list, although
    // AutoDataSource was set.
    EXPECT_FALSE(N()->HasAutoDataSource(bar));
}

// Closing the dataset first clears the active field (LParam 0), then reports that there is no
// active dataset (WParam 0).
TEST_F(NavFocusTest, ADatasetThatClosesTakesTheActiveFieldAlong) {
    ClickIn(EditA);
    ASSERT_EQ(Bar->GetActiveField(), A.FieldByName("Name"));
    Probe->Log.clear();
    A.Close();
    EXPECT_EQ(Bar->GetActiveField(), nullptr);
    ASSERT_GE(Probe->Log.size(), 2u);
    EXPECT_EQ(Probe->Log[0], (std::pair<uint32_t, intptr_t>{NPM_ACTIVEFIELDCHANGED, 0}));
    EXPECT_EQ(Probe->Log[1], (std::pair<uint32_t, intptr_t>{NPM_ACTIVECHANGED, 0}));
    // Reopened so A is left as SetUp made it.
    A.Open();
}

// With no main form, focus changes are ignored entirely; once it is set again they are followed.
TEST_F(NavFocusTest, NothingIsFollowedWithoutAMainForm) {
    ClickIn(EditA);
    ASSERT_EQ(Bar->GetDataSource(), &SrcA);
    Application->SetMainForm(nullptr);
    ClickIn(GridB);
    EXPECT_EQ(Bar->GetDataSource(), &SrcA);
    EXPECT_EQ(N()->ActiveControl(), EditA);
    Application->SetMainForm(Form);
    ClickIn(EditCase);
    EXPECT_EQ(N()->ActiveControl(), EditCase);
}

// Both callbacks append to order; since the other form is never added, its controls are never
// taken, so every control entry reads EditA.
TEST_F(NavFocusTest, ChainedCallbacksRunAfterTheNotifierFormFirst) {
    std::vector<std::string> order;
    N()->SetOnActiveFormChange(TNotifyEvent([&](TObject*) {
        order.push_back("form " + (N()->ActiveForm() ? N()->ActiveForm()->GetName() : std::string("-")));
    }));
    N()->SetOnActiveControlChange(TNotifyEvent([&](TObject*) {
        order.push_back("control " +
                        (N()->ActiveControl() ? N()->ActiveControl()->GetName() : std::string("-")));
    }));
    TForm* other = NewForm();
    other->SetName("Other");
    other->SetBounds(650, 50, 300, 200);
    auto* edit = Make<TEdit>(other, "OtherEdit", {10, 10, 150, 32});
    ClickIn(EditA);
    other->Show();
    ProcessMessages();
    ClickIn(edit);
    // The callbacks capture order by reference, so they are cleared before it goes out of scope.
    N()->SetOnActiveFormChange(nullptr);
    N()->SetOnActiveControlChange(nullptr);
    // The form change comes before the control change it brings; the untracked form's controls are not
    // taken, but the callbacks still hear of every change.
    EXPECT_EQ(order,
              (std::vector<std::string>{"control EditA", "form Other", "control EditA", "control EditA"}));
}

// At design time the notifier lists nothing, and a fixed source and AutoDataSource cancel each
// other; at run time both can hold at once.
TEST_F(NavFocusTest, DesignTimeChoicesExcludeEachOther) {
    auto* src = new TDataSource(Form);
    src->SetDataSet(&A);
    auto* bar = new TqelNavToolbar(Form);
    bar->SetDesigning(true, false);
    bar->SetAutoDataSource(true);
    EXPECT_FALSE(N()->HasAutoDataSource(bar));
    bar->SetDataSource(src);
    EXPECT_FALSE(bar->GetAutoDataSource());
    bar->SetAutoDataSource(true);
    EXPECT_EQ(bar->GetDataSource(), nullptr);
    bar->SetAutoField(true);
    EXPECT_FALSE(N()->HasAutoField(bar));
    // At run time a source and following the focus go together.
    bar->SetDesigning(false, false);
    bar->SetAutoDataSource(false);
    bar->SetAutoDataSource(true);
    bar->SetDataSource(src);
    EXPECT_TRUE(bar->GetAutoDataSource());
    EXPECT_TRUE(N()->HasAutoDataSource(bar));
}

// NavContainerOwnerForm looks at the owner and the owner's owner only: far sits two components
// away from any form, so it gets none.
TEST_F(NavFocusTest, TheOwnerFormIsTheOwnerOrItsOwner) {
    auto* direct = new TqelNavPanel(Form);
    auto* holder = new TComponent(Form);
    auto* indirect = new TqelNavPanel(holder);
    auto* outer = new TComponent(nullptr);
    auto* inner = new TComponent(outer);
    auto* far = new TqelNavPanel(inner);
    auto* loose = new TqelNavPanel(nullptr);
    struct TCase {
        const char* Name;
        TComponent* Container;
        TCustomForm* Expected;
    };
    const TCase cases[] = {{"owned by the form", direct, Form},
                           {"owned by a component of the form", indirect, Form},
                           {"two owners from any form", far, nullptr},
                           {"no owner", loose, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NavContainerOwnerForm(c.Container), c.Expected);
    }
    // Only a container with an owner form registers one.
    far->SetAutoDataSource(true);
    loose->SetAutoDataSource(true);
    EXPECT_TRUE(N()->HasAutoDataSource(far));
    delete loose;
    // outer owns inner, which owns far, so deleting outer frees far, and the list must drop it.
    delete outer;
    EXPECT_FALSE(N()->HasAutoDataSource(far));
}

// Written with a fixed source, the form text holds the source reference; once the panel follows
// the focus the reference is left out, and a form read from that text has a panel that follows the
// focus and is registered.
TEST_F(NavFocusTest, APanelReadFromAFormFileFollowsTheFocus) {
    auto* src = new TDataSource(Form);
    src->SetName("SrcP");
    src->SetDataSet(&A);
    auto* panel = new TqelNavPanel(Form);
    panel->SetName("Panel");
    panel->SetParent(Form);
    panel->SetDataSource(src);
    std::string fixed = WriteComponent(Form);
    EXPECT_NE(fixed.find("DataSource = SrcP"), std::string::npos) << fixed;
    panel->SetAutoDataSource(true);
    panel->SetAutoField(true);
    std::string following = WriteComponent(Form);
    EXPECT_EQ(following.find("DataSource = SrcP"), std::string::npos) << following;
    auto* copy = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    Track(copy);
    ReadComponentText(following, copy);
    auto* read = dynamic_cast<TqelNavPanel*>(copy->FindComponent("Panel"));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->GetAutoDataSource());
    EXPECT_TRUE(read->GetAutoField());
    // The read panel has its bevel on the bottom edge only.
    EXPECT_EQ(read->GetBevelEdges(), TBevelEdges{beBottom});
    EXPECT_TRUE(N()->HasAutoField(read));
    EXPECT_TRUE(N()->HasForm(copy));
}

// DataSource is written only while the toolbar has a fixed source; while following the focus, the
// two switches are written instead.
TEST_F(NavFocusTest, DataSourceIsStoredOnlyWhileNotFollowingTheFocus) {
    auto* src = new TDataSource(Form);
    src->SetName("SrcX");
    src->SetDataSet(&A);
    Bar->SetAutoDataSource(false);
    Bar->SetAutoField(false);
    Bar->SetDataSource(src);
    std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("DataSource = SrcX"), std::string::npos) << text;
    // AutoDataSource is not written while it is off.
    EXPECT_EQ(text.find("AutoDataSource"), std::string::npos) << text;
    Bar->SetAutoDataSource(true);
    Bar->SetAutoField(true);
    // At run time the source can be set alongside AutoDataSource, yet it must not be written.
    Bar->SetDataSource(src);
    text = WriteComponent(Form);
    EXPECT_EQ(text.find("DataSource = SrcX"), std::string::npos) << text;
    EXPECT_NE(text.find("AutoDataSource = True"), std::string::npos) << text;
    EXPECT_NE(text.find("AutoField = True"), std::string::npos) << text;
    // Read back, the toolbar follows the focus again.
    Bar->SetName("");
    auto* copy = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    Track(copy);
    ReadComponentText(text, copy);
    auto* bar2 = dynamic_cast<TqelNavToolbar*>(copy->FindComponent("Bar"));
    ASSERT_NE(bar2, nullptr);
    EXPECT_TRUE(bar2->GetAutoDataSource());
    EXPECT_TRUE(N()->HasAutoDataSource(bar2));
    EXPECT_TRUE(N()->HasForm(copy));
}

} // namespace
} // namespace qel
