/*
 * Exercises TqelFormTabControl, a tab control whose items each name a form class. Selecting an
 * item creates that form, borderless and filling the tab area; leaving it destroys, hides or
 * deactivates the form as the item's actions say. The fixture builds a 400 x 300 host with three
 * named items, and tests select tabs by SetFormIndex or by clicks. They check which instances
 * exist through a live counter, what shows, and that the Changing and Frozen flags end false after
 * successes, failures and transitions. Docking cases drag or ManualDock free forms in as extra
 * tabs and float them back out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "layout/form_tab.h"
#include "platform/controls/extctrls.h"
#include "platform/windows/backend.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/layout/layout_fixture.h"

namespace qel {

// Hosted forms of the tests, counting how many exist.
class TTabTestForm : public TForm {
    // The class macros register the form so an item can name it. "TabTestFormB" yields a form
    // whose ClassName is "TTabTestFormB".
    QEL_CLASS(TTabTestForm, TForm)
    explicit TTabTestForm(TComponent* owner) : TForm(owner) { ++Alive; }
    ~TTabTestForm() override { --Alive; }
    // Alive counts live instances of both test classes; SetUp resets it to zero.
    static int Alive;
    // When false, every instance refuses CloseQuery, which lets a case block leaving a tab.
    static bool AllowClose;
    int Activations = 0, Deactivations = 0;
    bool CloseQuery() override { return AllowClose && TForm::CloseQuery(); }
    // The activation messages are counted and then still passed to the base handling.
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_ACTIVATE) ++Activations;
        if (m.Msg == CM_DEACTIVATE) ++Deactivations;
        TForm::Dispatch(m);
    }
};
int TTabTestForm::Alive = 0;
bool TTabTestForm::AllowClose = true;
class TTabTestFormB : public TTabTestForm {
    QEL_CLASS(TTabTestFormB, TTabTestForm)
    using TTabTestForm::TTabTestForm;
};
QEL_IMPLEMENT_CLASS(TTabTestForm)
QEL_IMPLEMENT_CLASS(TTabTestFormB)

namespace {

using testing_support::LayoutTest;
using testing_support::TClockDriver;

class FormTabTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        TTabTestForm::Alive = 0;
        TTabTestForm::AllowClose = true;
        Host = ShowForm(400, 300);
        Tabs = new TqelFormTabControl(Host);
        Tabs->SetParent(Host);
        Tabs->SetAlign(alClient);
        for (const char* caption : {"First", "Second", "Third"}) {
            TqelFormTabItem* item = Tabs->GetForms()->Add();
            item->SetCaption(caption);
            // The first and third items name the same class, so one class can host two instances
            // at once.
            item->SetFormName(std::string(caption) == "Second" ? "TabTestFormB" : "TabTestForm");
        }
        // Pending messages are processed, so layout is done before each case starts.
        Settle();
    }
    void TearDown() override {
        // The clock driver is released before the base teardown runs.
        Driver.reset();
        TTabTestForm::AllowClose = true;
        LayoutTest::TearDown();
    }
    TqelFormTabItem* Item(int i) { return Tabs->GetForms()->Items(i); }
    // Null when the item has no form or its form is not a test form.
    TTabTestForm* FormOf(int i) { return dynamic_cast<TTabTestForm*>(Item(i)->Form()); }
    // Clicks the tab of index `i` as a user would.
    void ClickTab(int i) {
        TRect r = Tabs->TabRect(i);
        // The centre of the tab is turned into screen coordinates, since Input clicks at screen
        // positions.
        TPoint p = Tabs->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
        Input::Click(p.X, p.Y);
        Settle();
    }
    // Only the transition cases drive the clock; others run with no driver.
    void StartClock() { Driver = std::make_unique<TClockDriver>(**FClock); }
    TForm* Host = nullptr;
    TqelFormTabControl* Tabs = nullptr;
    std::unique_ptr<TClockDriver> Driver;
};

TEST_F(FormTabTest, TabsFollowTheItemsAndAFormShowsInTheTabArea) {
    ASSERT_EQ(Tabs->GetTabs()->Count(), 3);
    EXPECT_EQ(Tabs->GetTabs()->Get(1), "Second");
    // Forms are made lazily: until a tab is selected, nothing is selected and no instance exists.
    EXPECT_EQ(Tabs->GetFormIndex(), -1);
    EXPECT_EQ(TTabTestForm::Alive, 0);
    Tabs->SetFormIndex(0);
    Settle();
    TTabTestForm* f = FormOf(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetParent(), Tabs);
    EXPECT_EQ(f->GetBorderStyle(), bsNone);
    EXPECT_TRUE(f->Showing());
    EXPECT_EQ(f->BoundsRect(), Tabs->DisplayRect());
    EXPECT_EQ(f->GetAlign(), alClient);
    EXPECT_EQ(Tabs->GetTabIndex(), 0);
    EXPECT_GE(f->Activations, 1);
    EXPECT_FALSE(Tabs->Changing());
    EXPECT_FALSE(Tabs->Frozen());
}

TEST_F(FormTabTest, TwoItemsOfOneFormClassHostTwoInstances) {
    // With qfaHide in the actions, leaving the first tab keeps its form, so both instances of the
    // shared class live.
    Item(0)->SetFormActions({qfaCreate, qfaActivate, qfaDeactivate, qfaHide});
    Item(2)->SetFormActions({qfaCreate, qfaActivate, qfaDeactivate, qfaHide});
    Tabs->SetFormIndex(0);
    Tabs->SetFormIndex(2);
    Settle();
    ASSERT_NE(FormOf(0), nullptr);
    ASSERT_NE(FormOf(2), nullptr);
    EXPECT_NE(FormOf(0), FormOf(2));
    EXPECT_EQ(TTabTestForm::Alive, 2);
    EXPECT_FALSE(FormOf(0)->Showing());
    EXPECT_TRUE(FormOf(2)->Showing());
}

struct ActionCase {
    TqelSubFormActions Actions;
    // Kept tells whether the previous form outlives the switch; Visible tells whether it stays
    // visible when kept.
    bool Kept, Visible;
};

class FormTabActions : public FormTabTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(FormTabActions, ThePreviousFormGoesAsItsActionsSay) {
    const ActionCase c = GetParam();
    Item(0)->SetFormActions(c.Actions);
    Tabs->SetFormIndex(0);
    TTabTestForm* first = FormOf(0);
    ASSERT_NE(first, nullptr);
    // The count taken before the switch shows whether leaving sent a deactivation, which only
    // qfaDeactivate should cause.
    const int deactivations = first->Deactivations;
    ClickTab(1);
    EXPECT_EQ(Tabs->GetFormIndex(), 1);
    EXPECT_NE(FormOf(1), nullptr);
    // Default actions destroy the form on leaving, so only the new tab's form is alive.
    if (!c.Kept) {
        EXPECT_EQ(Item(0)->Form(), nullptr);
        EXPECT_EQ(TTabTestForm::Alive, 1);
        return;
    }
    ASSERT_EQ(Item(0)->Form(), first);
    EXPECT_EQ(first->GetVisible(), c.Visible);
    EXPECT_EQ(first->Deactivations > deactivations, c.Actions.Contains(qfaDeactivate));
    // Back on the first tab the same instance shows again.
    ClickTab(0);
    EXPECT_EQ(FormOf(0), first);
    EXPECT_TRUE(first->Showing());
}

// Default actions destroy the form. The other three keep it: the first two hide it, and the last,
// which has no qfaHide, leaves it visible.
INSTANTIATE_TEST_SUITE_P(Table, FormTabActions,
                         ::testing::Values(ActionCase{DefaultSubFormActions, false, false},
                                           ActionCase{
                                               {qfaCreate, qfaActivate, qfaDeactivate, qfaHide}, true, false},
                                           ActionCase{{qfaCreate, qfaHide, qfaClose}, true, false},
                                           ActionCase{{qfaCreate, qfaActivate}, true, true}));

// A form that refuses CloseQuery pins the selection. The click and SetFormIndex both leave index
// 0, and the target item's form is never created.
TEST_F(FormTabTest, ARefusedCloseQueryKeepsTheTab) {
    Tabs->SetFormIndex(0);
    TTabTestForm::AllowClose = false;
    ClickTab(1);
    EXPECT_EQ(Tabs->GetFormIndex(), 0);
    EXPECT_EQ(Tabs->GetTabIndex(), 0);
    EXPECT_NE(FormOf(0), nullptr);
    EXPECT_EQ(Item(1)->Form(), nullptr);
    Tabs->SetFormIndex(2);
    EXPECT_EQ(Tabs->GetFormIndex(), 0);
    TTabTestForm::AllowClose = true;
    ClickTab(1);
    EXPECT_EQ(Tabs->GetFormIndex(), 1);
}

TEST_F(FormTabTest, FormChangingMayRefuseANewFormName) {
    Tabs->SetFormIndex(0);
    TTabTestForm* f = FormOf(0);
    bool allow = false;
    std::string asked;
    // The handler receives the proposed class name and vetoes by leaving the flag false. A veto
    // keeps the old name and instance. Allowing it replaces the form with the new class, shown
    // straight away.
    Item(0)->SetOnFormChanging(TqelFormChangingEvent([&](TObject*, const std::string& name, bool& a) {
        asked = name;
        a = allow;
    }));
    Item(0)->SetFormName("TabTestFormB");
    EXPECT_EQ(asked, "TabTestFormB");
    EXPECT_EQ(Item(0)->GetFormName(), "TabTestForm");
    EXPECT_EQ(FormOf(0), f);
    allow = true;
    Item(0)->SetFormName("TabTestFormB");
    ASSERT_NE(FormOf(0), nullptr);
    EXPECT_EQ(FormOf(0)->ClassName(), "TTabTestFormB");
    EXPECT_TRUE(FormOf(0)->Showing());
}

TEST_F(FormTabTest, RemovingTheSelectedLastItemSelectsTheFirst) {
    Tabs->SetFormIndex(2);
    ASSERT_NE(FormOf(2), nullptr);
    // Deleting the item directly removes its tab too. With no item after the removed last one, the
    // selection goes to index 0, whose form is created and shown, while the removed item's form is
    // gone.
    delete Item(2);
    Settle();
    EXPECT_EQ(Tabs->GetForms()->Count(), 2);
    EXPECT_EQ(Tabs->GetTabs()->Count(), 2);
    EXPECT_EQ(Tabs->GetFormIndex(), 0);
    EXPECT_EQ(Tabs->GetTabIndex(), 0);
    ASSERT_NE(FormOf(0), nullptr);
    EXPECT_TRUE(FormOf(0)->Showing());
    EXPECT_EQ(TTabTestForm::Alive, 1);
}

TEST_F(FormTabTest, RemovingAnItemBeforeTheSelectedOneKeepsTheSelection) {
    Tabs->SetFormIndex(1);
    TTabTestForm* shown = FormOf(1);
    // Removing an item before the selection shifts the index down by one but keeps the same form
    // instance.
    delete Item(0);
    Settle();
    EXPECT_EQ(Tabs->GetFormIndex(), 0);
    EXPECT_EQ(FormOf(0), shown);
    EXPECT_EQ(Tabs->GetTabIndex(), 0);
    // Removing the only remaining selected item leaves nothing selected.
    delete Item(1);
    delete Item(0);
    Settle();
    EXPECT_EQ(Tabs->GetFormIndex(), -1);
    EXPECT_EQ(TTabTestForm::Alive, 0);
}

TEST_F(FormTabTest, NextAndPriorIndexesWrap) {
    // Indexes wrap at both ends; with no items, NextIndex returns -1.
    EXPECT_EQ(Tabs->NextIndex(0), 1);
    EXPECT_EQ(Tabs->NextIndex(2), 0);
    EXPECT_EQ(Tabs->PriorIndex(0), 2);
    Tabs->GetForms()->Clear();
    EXPECT_EQ(Tabs->NextIndex(0), -1);
}

TEST_F(FormTabTest, AFormThatCannotBeMadeRaisesAndTheControlStillChanges) {
    Tabs->SetFormIndex(0);
    // An empty name throws Exception "FormName expected", and an unknown class throws
    // EClassNotFound. In both cases the change flags are cleared and the control can still select
    // a tab afterwards.
    Item(1)->SetFormName("");
    try {
        Tabs->SetFormIndex(1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "FormName expected");
    }
    EXPECT_FALSE(Tabs->Changing());
    EXPECT_FALSE(Tabs->Frozen());
    Item(2)->SetFormName("NoSuchTabForm");
    EXPECT_THROW(Tabs->SetFormIndex(2), EClassNotFound);
    EXPECT_FALSE(Tabs->Changing());
    Tabs->SetFormIndex(0);
    EXPECT_EQ(Tabs->GetFormIndex(), 0);
    ASSERT_NE(FormOf(0), nullptr);
    EXPECT_TRUE(FormOf(0)->Showing());
}

TEST_F(FormTabTest, AChangeWhoseEffectCannotStartStillFinishes) {
    Tabs->GetTransition()->SetEffect(qtfQuadUncover);
    // An effect size of 0 makes the engine start nothing. The change must still complete without
    // waiting for an effect end.
    Tabs->GetTransition()->SetEffectSize(0); // the engine starts nothing
    Tabs->GetTransition()->SetEnabled(true);
    Tabs->SetFormIndex(0);
    ClickTab(1);
    EXPECT_EQ(Tabs->GetFormIndex(), 1);
    EXPECT_FALSE(Tabs->Changing());
    EXPECT_FALSE(Tabs->Frozen());
    ClickTab(2);
    EXPECT_EQ(Tabs->GetFormIndex(), 2);
    ASSERT_NE(FormOf(2), nullptr);
    EXPECT_TRUE(FormOf(2)->Showing());
}

TEST_F(FormTabTest, AnItemsOwnTransitionPlaysOnlyForItsTab) {
    StartClock();
    int controlEnds = 0, itemEnds = 0;
    Tabs->GetTransition()->SetEffect(qtfQuadUncover);
    Tabs->GetTransition()->SetEffectSpeed(40);
    // The control's own transition is off while item 1's is on. Only moving onto tab 1 plays an
    // effect, and moving away does not.
    Tabs->GetTransition()->SetEnabled(false);
    Tabs->GetTransition()->SetOnEffectEnd(TNotifyEvent([&](TObject*) { ++controlEnds; }));
    TqelTransition* own = Item(1)->GetTransition();
    own->SetOnEffectEnd(TNotifyEvent([&](TObject*) { ++itemEnds; }));
    own->SetEffect(qtfQuadUncover);
    own->SetEffectSpeed(40);
    own->SetEnabled(true);
    EXPECT_FALSE(Item(1)->GetParentTransition()) << "changing the item's transition unparents it";
    Tabs->SetFormIndex(0);
    Settle();
    ClickTab(2);
    EXPECT_EQ(Tabs->GetFormIndex(), 2);
    ClickTab(1);
    EXPECT_EQ(Tabs->GetFormIndex(), 1);
    ClickTab(0);
    EXPECT_EQ(Tabs->GetFormIndex(), 0);
    // Only the second tab's own effect played, once; the control's never did.
    EXPECT_EQ(itemEnds, 1);
    EXPECT_EQ(controlEnds, 0);
    EXPECT_FALSE(Tabs->Changing());
    EXPECT_TRUE(FormOf(0)->Showing());
}

TEST_F(FormTabTest, TheControlsTransitionFinishesTheChangeThroughItsEnd) {
    StartClock();
    Tabs->GetTransition()->SetEffect(qtfQuadUncover);
    Tabs->GetTransition()->SetEffectSpeed(40);
    // Here the control's transition is enabled, so each change ends through the effect's end,
    // driven by the clock.
    Tabs->GetTransition()->SetEnabled(true);
    Tabs->SetFormIndex(0);
    Settle();
    ClickTab(1);
    EXPECT_EQ(Tabs->GetFormIndex(), 1);
    EXPECT_FALSE(Tabs->Changing());
    EXPECT_FALSE(Tabs->Frozen());
    ASSERT_NE(FormOf(1), nullptr);
    EXPECT_EQ(FormOf(1)->BoundsRect(), Tabs->DisplayRect());
    // The screen shows the new form where the tab area is.
    Settle();
    const TRect dr = Tabs->DisplayRect();
    // The pixel at the same offset in the tab area and in the new form match, so what is painted
    // is the form, not a leftover effect frame.
    EXPECT_EQ(PixelAt(Tabs, dr.Left + 20, dr.Top + 20), PixelAt(FormOf(1), 20, 20));
}

// ---- docking forms into the control
// ---------------------------------------------------------------------------

class FormTabDocking : public FormTabTest {
protected:
    void SetUp() override {
        // Every docking case starts with the control as a dock site and the first named tab
        // selected.
        FormTabTest::SetUp();
        Tabs->SetDockSite(true);
        Tabs->SetFormIndex(0);
        Settle();
    }
    // A free form of the application that docks by dragging.
    TTabTestForm* FreeForm(const std::string& caption) {
        // The form is owned by the application, not the host, so docking and undocking never make
        // it the control's to destroy.
        auto* f = new TTabTestForm(Application);
        f->SetCaption(caption);
        f->SetDragKind(dkDock);
        // A width of 220 is what a double-clicked tab floats back to.
        f->SetBounds(600, 400, 220, 160);
        f->Show();
        Settle();
        return f;
    }
    TTabTestForm* Dock(const std::string& caption) {
        TTabTestForm* f = FreeForm(caption);
        EXPECT_TRUE(f->ManualDock(Tabs));
        Settle();
        return f;
    }
    TPoint TabCentre(int i) {
        const TRect r = Tabs->TabRect(i);
        return Tabs->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    }
};

TEST_F(FormTabDocking, ADockedFormBecomesASelectedTabKeepingItsLook) {
    TTabTestForm* f = Dock("Docked one");
    ASSERT_EQ(Tabs->GetForms()->Count(), 4);
    TqelFormTabItem* item = Item(3);
    EXPECT_EQ(item->Form(), f);
    EXPECT_TRUE(item->Docked());
    EXPECT_EQ(item->GetCaption(), "Docked one");
    EXPECT_EQ(Tabs->GetTabs()->Get(3), "Docked one");
    // A docked item gets activate, deactivate and hide, but no create, because the form already
    // exists.
    EXPECT_EQ(item->GetFormActions(), (TqelSubFormActions{qfaActivate, qfaDeactivate, qfaHide}));
    EXPECT_EQ(Tabs->GetFormIndex(), 3);
    EXPECT_EQ(Tabs->GetTabIndex(), 3);
    EXPECT_EQ(f->GetParent(), Tabs);
    EXPECT_EQ(f->GetHostDockSite(), Tabs);
    EXPECT_EQ(f->GetAlign(), alClient);
    EXPECT_EQ(f->GetBorderStyle(), bsSizeable) << "a docked form keeps its own look";
    EXPECT_TRUE(f->Showing());
    EXPECT_EQ(f->BoundsRect(), Tabs->DisplayRect());
    // The first tab's form went as its actions say (destroyed).
    EXPECT_EQ(Item(0)->Form(), nullptr);
    // The caption of the form names its tab.
    f->SetCaption("Renamed");
    Settle();
    EXPECT_EQ(item->GetCaption(), "Renamed");
    EXPECT_EQ(Tabs->GetTabs()->Get(3), "Renamed");
    // Going to another tab only hides the docked form; coming back shows the same one.
    ClickTab(1);
    EXPECT_EQ(Tabs->GetFormIndex(), 1);
    EXPECT_EQ(Item(3)->Form(), f);
    EXPECT_FALSE(f->GetVisible());
    ClickTab(3);
    EXPECT_TRUE(f->Showing());
}

TEST_F(FormTabDocking, OnlyFormsNotHostedYetMayDock) {
    struct TCase {
        const char* Name;
        TControl* Client;
        bool CanDock;
    };
    TTabTestForm* freeForm = FreeForm("Free");
    auto* panel = new TPanel(Host);
    panel->SetBounds(0, 0, 50, 50);
    const TCase cases[] = {
        {"a free form", freeForm, true},
        {"a form shown in a tab", FormOf(0), false},
        {"a control that is no form", panel, false},
    };
    const TPoint mid = Tabs->ClientToScreen({100, 100});
    for (const TCase& c : cases) {
        TRect influence;
        bool canDock = true;
        // canDock is preset true, so a false result can only come from the control.
        Tabs->GetSiteInfo(c.Client, influence, mid, canDock);
        EXPECT_EQ(canDock, c.CanDock) << c.Name;
        TDragDockObject obj(c.Client);
        bool accept = false;
        Tabs->DockOver(&obj, 100, 100, dsDragMove, accept);
        EXPECT_EQ(accept, c.CanDock) << c.Name;
        if (accept) {
            TRect wr;
            GetWindowRect(Tabs->Handle(), &wr);
            // The dock rectangle the control proposes is its whole window rectangle in screen
            // coordinates.
            EXPECT_EQ(obj.DockRect, wr) << "the form lands on the whole control";
        }
    }
    // Docking something that is no form is refused with an error and changes nothing.
    EXPECT_THROW(panel->ManualDock(Tabs), EInvalidOperation);
    EXPECT_EQ(Tabs->GetForms()->Count(), 3);
    EXPECT_EQ(panel->GetHostDockSite(), nullptr);
    // A site that is no dock site refuses every form.
    Tabs->SetDockSite(false);
    TDragDockObject obj(freeForm);
    bool accept = true;
    Tabs->DockOver(&obj, 100, 100, dsDragMove, accept);
    EXPECT_FALSE(accept);
}

struct UndockCase {
    const char* Name;
    int Docked;        // forms docked after the three named tabs
    int Selected;      // the tab selected before undocking
    int Undocked;      // the tab whose form floats away
    int WantSelected;  // the selection afterwards
    int WantShownForm; // the tab whose form shows afterwards, as it was numbered before
};

class FormTabUndock : public FormTabDocking, public ::testing::WithParamInterface<UndockCase> {};

TEST_P(FormTabUndock, TheTabGoesAndTheFollowingOneIsSelected) {
    const UndockCase c = GetParam();
    std::vector<TTabTestForm*> docked;
    for (int i = 0; i < c.Docked; ++i) docked.push_back(Dock("Docked " + std::to_string(i)));
    Tabs->SetFormIndex(c.Selected);
    Settle();
    ASSERT_EQ(Tabs->GetFormIndex(), c.Selected);
    TTabTestForm* leaving = FormOf(c.Undocked);
    ASSERT_TRUE(Item(c.Undocked)->Docked());
    // Named tabs are 0..2, so a shown-form index of 3 or more picks from the docked forms in the
    // order they docked.
    TScrollingWinControl* wantShown = c.WantShownForm >= 3 ? docked[size_t(c.WantShownForm - 3)] : nullptr;
    // The watch shows whether floating destroyed the form; it must stay alive.
    TqelDestroyWatch watch(leaving);
    const TPoint tl = leaving->ClientToScreen({0, 0});
    // The form floats at its current screen position with a 200 x 150 size.
    ASSERT_TRUE(leaving->ManualFloat(TRect{tl.X, tl.Y, tl.X + 200, tl.Y + 150}));
    Settle();
    EXPECT_EQ(Tabs->GetForms()->Count(), 3 + c.Docked - 1);
    EXPECT_EQ(Tabs->GetTabs()->Count(), 3 + c.Docked - 1);
    EXPECT_EQ(Tabs->ItemOf(leaving), nullptr);
    EXPECT_EQ(Tabs->GetFormIndex(), c.WantSelected);
    EXPECT_EQ(Tabs->GetTabIndex(), c.WantSelected);
    // The form lives on where the platform put it: floating, not aligned.
    ASSERT_TRUE(watch.Alive());
    EXPECT_TRUE(leaving->Floating());
    EXPECT_NE(leaving->GetParent(), Tabs);
    EXPECT_EQ(leaving->GetAlign(), alNone);
    EXPECT_TRUE(leaving->Showing());
    if (c.WantSelected < 0) return;
    TScrollingWinControl* shown = Item(c.WantSelected)->Form();
    ASSERT_NE(shown, nullptr);
    if (wantShown) {
        EXPECT_EQ(shown, wantShown);
    }
    EXPECT_TRUE(shown->Showing());
}

// Selected last: tab 3 floats with nothing after it, so selection wraps to 0. Selected middle: tab
// 3 floats and old tab 4 moves into index 3 and shows. Before the selection: tab 4 was selected
// and shifts to 3 with the same form. After the selection: tab 1 stays.
INSTANTIATE_TEST_SUITE_P(Table, FormTabUndock,
                         ::testing::Values(UndockCase{"selected last", 1, 3, 3, 0, 0},
                                           UndockCase{"selected middle", 2, 3, 3, 3, 4},
                                           UndockCase{"not selected, before the selection", 2, 4, 3, 3, 4},
                                           UndockCase{"not selected, after the selection", 1, 1, 3, 1, 1}),
                         [](const auto& info) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // every other character becomes '_'.
                             std::string n = info.param.Name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(FormTabDocking, TheOnlyTabUndockedLeavesNothingSelected) {
    // With every named item cleared, the docked form is the only tab; floating it leaves the list
    // empty and nothing selected.
    Tabs->GetForms()->Clear();
    Settle();
    TTabTestForm* f = Dock("Alone");
    ASSERT_EQ(Tabs->GetFormIndex(), 0);
    ASSERT_TRUE(f->ManualFloat(TRect{500, 300, 700, 450}));
    Settle();
    EXPECT_EQ(Tabs->GetForms()->Count(), 0);
    EXPECT_EQ(Tabs->GetFormIndex(), -1);
    EXPECT_TRUE(f->Showing());
}

TEST_F(FormTabDocking, DraggingADockedFormsTabFloatsTheForm) {
    TTabTestForm* f = Dock("Dragged");
    const TPoint from = TabCentre(3);
    // Dragging a docked form's tab out of the control floats that form. The same drag on a named
    // form's tab only selects it.
    Input::Drag(from, {from.X + 300, from.Y + 300}, 8);
    Settle();
    EXPECT_EQ(Tabs->ItemOf(f), nullptr);
    EXPECT_EQ(Tabs->GetForms()->Count(), 3);
    EXPECT_TRUE(f->Floating());
    EXPECT_TRUE(f->Showing());
    // A press on a named form's tab only selects it.
    const TPoint second = TabCentre(1);
    Input::Drag(second, {second.X + 300, second.Y + 300}, 8);
    Settle();
    EXPECT_EQ(Tabs->GetFormIndex(), 1);
    ASSERT_NE(FormOf(1), nullptr);
    EXPECT_EQ(FormOf(1)->GetParent(), Tabs);
}

TEST_F(FormTabDocking, DoubleClickingADockedFormsTabFloatsIt) {
    TTabTestForm* f = Dock("Twice");
    const TPoint at = TabCentre(3);
    Input::DoubleClick(at.X, at.Y);
    Settle();
    EXPECT_EQ(Tabs->ItemOf(f), nullptr);
    EXPECT_TRUE(f->Floating());
    EXPECT_EQ(f->GetWidth(), 220) << "floating at the size it had before docking";
    // The button style has no dragging out of tabs.
    TTabTestForm* g = Dock("Buttons");
    // In button style, double-clicking a docked form's tab no longer floats it.
    Tabs->SetStyle(tsButtons);
    Settle();
    const TPoint b = TabCentre(Tabs->GetForms()->Count() - 1);
    Input::DoubleClick(b.X, b.Y);
    Settle();
    EXPECT_NE(Tabs->ItemOf(g), nullptr);
}

TEST_F(FormTabDocking, AFormDraggedOntoTheControlDocks) {
    TTabTestForm* f = FreeForm("Dropped");
    // BeginDrag(true) starts the drag at once. Two moves over the control let it take part in the
    // drag, and the release docks the form and selects its new tab.
    f->BeginDrag(true);
    const TPoint over = Tabs->ClientToScreen({150, 150});
    Input::MouseMove(over.X - 10, over.Y - 10);
    Input::MouseMove(over.X, over.Y);
    Settle();
    Input::MouseUp();
    Settle();
    TqelFormTabItem* item = Tabs->ItemOf(f);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Docked());
    EXPECT_EQ(Tabs->GetFormIndex(), item->GetIndex());
    EXPECT_EQ(f->GetParent(), Tabs);
    EXPECT_TRUE(f->Showing());
}

TEST_F(FormTabDocking, RemovingADockedItemFloatsItsFormAndDestroyingTheControlKeepsIt) {
    TTabTestForm* f = Dock("Kept");
    // Deleting a docked item floats its form instead of destroying it. Deleting the whole control
    // leaves the docked form alive, floating and shown.
    delete Item(3);
    Settle();
    EXPECT_EQ(Tabs->ItemOf(f), nullptr);
    EXPECT_TRUE(f->Floating());
    TTabTestForm* g = Dock("Survivor");
    delete Tabs;
    Tabs = nullptr;
    Settle();
    // The docked form was not the control's to destroy.
    EXPECT_TRUE(g->Floating());
    EXPECT_TRUE(g->Showing());
}

} // namespace
} // namespace qel
