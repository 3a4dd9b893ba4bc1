// Automatic forms opened by a navigation toolbar, their registry and their errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapters/dataset_adapter.h"
#include "navigation/nav_notifier.h"
#include "navigation/nav_toolbar.h"
#include "navigation/np_forms.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/data/mem_dataset.h"

namespace qel {

// Stands in for a concrete automatic form: records what the derived constructor saw.
class TTestAutoForm : public TqelnpAutoForm {
    QEL_CLASS(TTestAutoForm, TqelnpAutoForm)
    explicit TTestAutoForm(const TqelnpAutoFormArgs& args) : TqelnpAutoForm(args) { Created(); }
    // Shared by every test in the file. It rises when a test form finishes construction and falls
    // when one is destroyed, so a check that it is back at 0 shows that no test form was left
    // alive. That includes forms that a failed call built and then freed on its own.
    static inline int Alive = 0;
    // The count rises here, after the base class's own after-construction step has returned, not
    // in the constructor.
    void AfterConstruction() override {
        TqelnpAutoForm::AfterConstruction();
        ++Alive;
    }
    ~TTestAutoForm() override { --Alive; }
};
QEL_IMPLEMENT_CLASS(TTestAutoForm)

// An automatic form that fails to show.
class TTestFailingForm : public TTestAutoForm {
    QEL_CLASS(TTestFailingForm, TTestAutoForm)
    using TTestAutoForm::TTestAutoForm;

protected:
    // Showing always throws EInvalidOperation, which is no EqelNavPanelException, so RaisedBy
    // reports it as "other: cannot show".
    void DoShow() override { throw EInvalidOperation("cannot show"); }
};
QEL_IMPLEMENT_CLASS(TTestFailingForm)

// A form class that is no automatic form.
class TTestOtherForm : public TForm {
    // Derives from TForm only; the registry test uses it to check that a replacement must descend
    // from the class it replaces.
    QEL_CLASS(TTestOtherForm, TForm)
    using TForm::TForm;
};
QEL_IMPLEMENT_CLASS(TTestOtherForm)

namespace {

// Each test gets a three-row in-memory dataset behind Src, a shown main form with a navigation
// toolbar on it, and a form factory in which only kinds 0 and 2 resolve to TTestAutoForm.
class NavAutoFormTest : public ControlsTest {
protected:
    void SetUp() override {
        Ds.FieldDefs()->Add("Id", ftInteger, 0, true);
        Ds.FieldDefs()->Add("Name", ftString, 10);
        // Rows get Id 1..3 and names "r1".."r3"; the edit tests rely on record 1 being named "r1"
        // and on a count of 3.
        for (int i = 1; i <= 3; ++i) Ds.AddRow({i, "r" + std::to_string(i)});
        Ds.Open();
        Src.SetDataSet(&Ds);
        Main = NewForm();
        Application->SetMainForm(Main);
        Bar = new TqelNavToolbar(Main);
        Main->Show();
        // Stand-ins in place of the library's own classes for the grid and record kinds.
        for (int kind : {0, 1, 2, 3}) GetnpFormFactory()->UnregisterFormClass(AutoFormClassName(kind));
        // Kinds 1 and 3 are left without a class. One test can then show the error for a missing
        // class, and another can register its own failing form for kind 1.
        for (int kind : {0, 2})
            GetnpFormFactory()->RegisterFormReplacement(AutoFormClassName(kind), TTestAutoForm::StaticClass(),
                                                        TqelnpFormFactory::MakerOf<TTestAutoForm>());
    }
    // The factory is reached through GetnpFormFactory rather than owned by the fixture, so
    // registrations made in SetUp or in a test must be removed before the next test.
    void TearDown() override {
        // Drops the modal hook, whose lambda may hold references to a finished test's locals.
        Application->SetOnModalBegin(nullptr);
        for (int kind : {0, 1, 2, 3}) GetnpFormFactory()->UnregisterFormClass(AutoFormClassName(kind));
        ProcessMessages();
        Application->SetMainForm(nullptr);
    }
    // The next modal run ends at once with `result`, after `during` ran inside it.
    void AnswerModal(int result, std::function<void()> during = nullptr) {
        // `result` and `during` are captured by value, since the hook runs later, inside the modal
        // run, after this call has returned.
        Application->SetOnModalBegin(TNotifyEvent([result, during](TObject* f) {
            // Runs before the result is set, so `during` sees the dataset in the state the form
            // put it in while modal.
            if (during) during();
            // The sender is taken to be the form being run modally; setting its modal result is
            // what ends the run.
            static_cast<TCustomForm*>(f)->SetModalResult(result);
        }));
    }
    // Captions of automatic forms are this display name followed by a state suffix such as " -
    // Edit".
    std::string Base() { return GetDatasetDisplayName(&Ds); }

    test::TMemDataSet Ds;
    TDataSource Src{nullptr};
    TForm* Main = nullptr;
    TqelNavToolbar* Bar = nullptr;
};

// Turns a call into one comparable string: an EqelNavPanelException's own message, any other
// std::exception's message after "other: ", or an empty string when nothing is thrown. For
// example, a failing DoShow yields "other: cannot show".
std::string RaisedBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const EqelNavPanelException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

TEST_F(NavAutoFormTest, UnshowableSourcesAreRefusedWithTheirOwnMessage) {
    test::TMemDataSet closed;
    closed.FieldDefs()->Add("Id", ftInteger, 0, true);
    TDataSource noDataset{nullptr}, onClosed{nullptr};
    onClosed.SetDataSet(&closed);
    struct TCase {
        TDataSource* Source;
        const char* Message;
    };
    // Three ways a source can be unusable: no source, a source with no dataset, and a source whose
    // dataset was never opened. Both toolbar entries and the form's own constructor must refuse
    // each with the same message.
    const TCase cases[] = {
        {nullptr, "datasource nil"}, {&noDataset, "dataset nil"}, {&onClosed, "dataset inactive"}};
    // Taken before the calls, so the check at the end shows that no refused call left a form on
    // screen.
    int forms = Screen->FormCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(RaisedBy([&] { Bar->ShowDataSourceForm(Main, 0, false, false, pfsNormal, 0, c.Source); }),
                  c.Message);
        EXPECT_EQ(RaisedBy([&] {
                      Bar->EditDataSourceRecord(Main, nullptr, nullptr, 0, false, pfsModal, 1, c.Source);
                  }),
                  c.Message);
        TqelnpAutoFormArgs args;
        args.DataSource = c.Source;
        // If construction throws, there is nothing to delete; Alive at the end shows that no
        // half-built form stayed counted.
        EXPECT_EQ(RaisedBy([&] { delete new TTestAutoForm(args); }), c.Message);
    }
    EXPECT_EQ(Screen->FormCount(), forms);
    EXPECT_EQ(TTestAutoForm::Alive, 0);
}

TEST_F(NavAutoFormTest, AKindWithoutARegisteredClassRaisesAndLeavesNoForm) {
    int forms = Screen->FormCount();
    EXPECT_EQ(RaisedBy([&] { Bar->ShowDataSourceForm(Main, 0, false, false, pfsNormal, 3, &Src); }),
              "no automatic form class is registered for TqelnfDataSourceEditSplit");
    // With kind 2's class also gone, the record editor, called here with kind 1, is refused too,
    // and the message names the class it looked for.
    GetnpFormFactory()->UnregisterFormClass(AutoFormClassName(2));
    EXPECT_EQ(
        RaisedBy([&] { Bar->EditDataSourceRecord(Main, nullptr, nullptr, 0, false, pfsModal, 1, &Src); }),
        "no automatic form class is registered for TqelnfDataSourceEditRec");
    // A refused editor leaves no edit or insert open on the dataset.
    EXPECT_EQ(Ds.State(), dsBrowse);
    EXPECT_EQ(Screen->FormCount(), forms);
}

TEST_F(NavAutoFormTest, AFormThatFailsToShowIsFreedAndTheErrorPassedOn) {
    GetnpFormFactory()->RegisterFormReplacement(AutoFormClassName(1), TTestFailingForm::StaticClass(),
                                                TqelnpFormFactory::MakerOf<TTestFailingForm>());
    int forms = Screen->FormCount();
    EXPECT_EQ(RaisedBy([&] { Bar->ShowDataSourceForm(Main, 0, false, false, pfsNormal, 1, &Src); }),
              "other: cannot show");
    // The form was built and counted, then freed when showing failed; the error itself reaches the
    // caller unchanged.
    EXPECT_EQ(TTestAutoForm::Alive, 0);
    EXPECT_EQ(Screen->FormCount(), forms);
    // The toolbar is not switched to the source when showing failed, unlike the successful case in
    // the next test.
    EXPECT_EQ(Bar->GetDataSource(), nullptr);
    // The source's state handler is not left pointing at the freed form.
    Ds.Edit();
    // These state changes only have to return normally; they reach whatever handler the source
    // holds after the failed form was freed.
    Ds.Cancel();
}

TEST_F(NavAutoFormTest, ShowingAFormSwitchesTheToolbarToItsSource) {
    // Kind 7 is not touched by SetUp, yet it still gives a TTestAutoForm; pfsStayOnTop must come
    // out as the form style fsStayOnTop.
    TqelnpAutoForm* f = Bar->ShowDataSourceForm(Main, 0, false, false, pfsStayOnTop, 7, &Src);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->InheritsFrom(TTestAutoForm::StaticClass()));
    EXPECT_TRUE(f->GetVisible());
    EXPECT_EQ(f->GetFormStyle(), fsStayOnTop);
    // Showing a form also does three things: it switches the toolbar to automatic source mode on
    // that form's source, registers the form with the notifier, and makes the toolbar its
    // container.
    EXPECT_TRUE(Bar->GetAutoDataSource());
    EXPECT_EQ(Bar->GetDataSource(), &Src);
    EXPECT_TRUE(GetNavPanelNotifier()->HasForm(f));
    EXPECT_EQ(f->Container(), static_cast<TqelNavContainerIntf*>(Bar));
    delete f;
    EXPECT_EQ(TTestAutoForm::Alive, 0);
}

TEST_F(NavAutoFormTest, TheCaptionFollowsTheDatasetState) {
    TqelnpAutoFormArgs args;
    args.Owner = Main;
    args.DataSource = &Src;
    // Built straight from the maker, without the toolbar.
    auto* f = static_cast<TqelnpAutoForm*>(TqelnpFormFactory::MakerOf<TTestAutoForm>()(args));
    EXPECT_EQ(f->CaptionBase(), Base());
    struct TStep {
        const char* Name;
        std::function<void()> Act;
        std::string Suffix;
    };
    // The steps build on each other: each cancel ends the edit or insert just opened, and "open"
    // reopens what "closed" closed, so their order must stay.
    const TStep steps[] = {
        {"browse", [] {}, " - Browse"},
        {"edit", [&] { Ds.Edit(); }, " - Edit"},
        {"cancel", [&] { Ds.Cancel(); }, " - Browse"},
        {"insert", [&] { Ds.Insert(); }, " - Insert"},
        {"cancel insert", [&] { Ds.Cancel(); }, " - Browse"},
        {"closed", [&] { Ds.Close(); }, " - Inactive"},
        {"open", [&] { Ds.Open(); }, " - Browse"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        s.Act();
        EXPECT_EQ(f->GetCaption(), Base() + s.Suffix);
    }
    delete f;
}

TEST_F(NavAutoFormTest, StateHandlersChainAndComeBackWhateverOrderFormsClose) {
    int own = 0;
    TNotifyEvent original([&](TObject*) { ++own; });
    // Installed before any form is made, so each form must keep calling the handler it found and
    // hand it back when freed.
    Src.SetOnStateChange(original);
    TqelnpAutoFormArgs args;
    args.Owner = Main;
    args.DataSource = &Src;
    auto make = [&] { return TqelnpFormFactory::MakerOf<TTestAutoForm>()(args); };
    // Closed in the order they were opened, then in the reverse order.
    for (bool sameOrder : {true, false}) {
        SCOPED_TRACE(sameOrder);
        own = 0;
        // Made after `first`, so `second` finds `first`'s handler on the source and chains to it.
        TqelnpAutoForm* first = make();
        TqelnpAutoForm* second = make();
        Ds.Edit();
        // One Edit reaches the original handler exactly once, though two forms stand between it
        // and the source.
        EXPECT_EQ(own, 1);
        EXPECT_EQ(first->GetCaption(), Base() + " - Edit");
        EXPECT_EQ(second->GetCaption(), Base() + " - Edit");
        Ds.Cancel();
        // The first pass frees the older form first and the second pass frees the newer one,
        // covering both ends of the chain.
        delete (sameOrder ? first : second);
        Ds.Edit(); // the remaining form still follows, the original still runs
        Ds.Cancel();
        // Each state change adds one: Edit and Cancel before the delete give 2, and the pair after
        // it gives 4.
        EXPECT_EQ(own, 4);
        delete (sameOrder ? second : first);
        Ds.Edit(); // only the original is left, and nothing freed is called
        Ds.Cancel();
        EXPECT_EQ(own, 6);
        // Only after closing in reverse order must the source hold the very original handler
        // again; in the same order, only its calls are checked.
        if (!sameOrder) {
            EXPECT_TRUE(Src.GetOnStateChange() == original);
        }
    }
}

TEST_F(NavAutoFormTest, AFreedSourceLeavesTheFormShowingNoSource) {
    auto* src = new TDataSource(nullptr);
    src->SetDataSet(&Ds);
    TqelnpAutoFormArgs args;
    args.Owner = Main;
    args.DataSource = src;
    TqelnpAutoForm* f = TqelnpFormFactory::MakerOf<TTestAutoForm>()(args);
    // Freed while the form still shows it; the form must drop its pointer and change its caption.
    delete src;
    EXPECT_EQ(f->DataSource(), nullptr);
    EXPECT_EQ(f->GetCaption(), "Nil DataSource");
    delete f;
}

TEST_F(NavAutoFormTest, EditingARecordPostsOnOkAndCancelsOtherwise) {
    struct TCase {
        const char* Name;
        int Kind;
        int Answer;
        bool ReadOnly;
        int Records;    // afterwards
        std::string R1; // name of record 1 afterwards
    };
    // Kind 1 edits the current record, 2 appends, 3 inserts and 0 only views. Traced for "append,
    // OK": the hook sees dsInsert and fills in Id 99 and Name "new". OK then posts it, giving 4
    // records with record 1 still "r1".
    const TCase cases[] = {
        {"edit, OK", 1, mrOk, false, 3, "changed"},      {"edit, Cancel", 1, mrCancel, false, 3, "r1"},
        {"append, OK", 2, mrOk, false, 4, "r1"},         {"append, Cancel", 2, mrCancel, false, 3, "r1"},
        {"insert, Cancel", 3, mrCancel, false, 3, "r1"}, {"view on read-only", 0, mrOk, true, 3, "r1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Record 1 must be current so that an edit changes it.
        Ds.First();
        // Starts at dsInactive, so a hook that never ran fails the check on `during`.
        TDataSetState during = dsInactive;
        AnswerModal(c.Answer, [&] {
            during = Ds.State();
            if (Ds.State() == dsEdit) Ds.FieldByName("Name")->SetAsString("changed");
            if (Ds.State() == dsInsert) {
                Ds.FieldByName("Id")->SetAsInteger(99);
                Ds.FieldByName("Name")->SetAsString("new");
            }
        });
        int seen = -1;
        // The callback receives the modal result and the user data, here the case's kind; for
        // "edit, OK" it stores mrOk + 1.
        int result = Bar->EditDataSourceRecord(
            Main, [&](TqelnpAutoForm*, int r, void* data) { seen = r + *static_cast<int*>(data); },
            const_cast<int*>(&c.Kind), 0, c.ReadOnly, pfsModal, c.Kind, &Src);
        // Lets the released form be freed before Alive is checked.
        ProcessMessages();
        EXPECT_EQ(result, c.Answer);
        EXPECT_EQ(seen, c.Answer + c.Kind);
        EXPECT_EQ(during, c.Kind == 1 ? dsEdit : c.Kind == 0 ? dsBrowse : dsInsert);
        EXPECT_EQ(Ds.State(), dsBrowse);
        EXPECT_EQ(Ds.RecordCount(), c.Records);
        EXPECT_TRUE(Ds.Locate("Id", Variant(1), {}));
        EXPECT_EQ(Ds.FieldByName("Name")->AsString(), c.R1);
        EXPECT_EQ(TTestAutoForm::Alive, 0); // released
        // Undoes what an accepted case changed, the appended row 99 or the renamed record 1, so
        // the next case starts from the same three rows.
        if (Ds.RecordCount() == 4 && Ds.Locate("Id", Variant(99), {})) Ds.Delete();
        if (Ds.Locate("Id", Variant(1), {}) && Ds.FieldByName("Name")->AsString() != "r1") {
            Ds.Edit();
            Ds.FieldByName("Name")->SetAsString("r1");
            Ds.Post();
        }
    }
}

TEST_F(NavAutoFormTest, ChangingARecordOfAReadOnlyViewIsRefused) {
    struct TCase {
        const char* Name;
        bool ReadOnlyFlag;
        bool ReadOnlyData;
        int Kind;
        bool Refused;
    };
    // A read-only view comes either from the flag passed to the call or from the dataset itself.
    // Kinds 1, 2 and 3 are refused either way, while viewing with kind 0 is allowed.
    const TCase cases[] = {
        {"flag, edit", true, false, 1, true},   {"flag, append", true, false, 2, true},
        {"data, insert", false, true, 3, true}, {"flag, view", true, false, 0, false},
        {"data, view", false, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Ds.ReadOnlyData = c.ReadOnlyData;
        // Ends the modal run of the viewing cases; refused cases never reach it.
        AnswerModal(mrCancel);
        std::string msg = RaisedBy([&] {
            Bar->EditDataSourceRecord(Main, nullptr, nullptr, 0, c.ReadOnlyFlag, pfsModal, c.Kind, &Src);
        });
        EXPECT_EQ(msg, c.Refused ? "Invalid action for read only view of dataset" : "");
        EXPECT_EQ(Ds.State(), dsBrowse);
        ProcessMessages();
        EXPECT_EQ(TTestAutoForm::Alive, 0);
    }
    Ds.ReadOnlyData = false;
}

TEST_F(NavAutoFormTest, AnErrorDuringTheRunCancelsThePendingEdit) {
    AnswerModal(mrOk, [&] {
        Ds.FieldByName("Name")->SetAsString("half");
        throw EqelNavPanelEditException("callback failed");
    });
    Ds.First();
    EXPECT_EQ(
        RaisedBy([&] { Bar->EditDataSourceRecord(Main, nullptr, nullptr, 0, false, pfsModal, 1, &Src); }),
        "callback failed");
    EXPECT_EQ(Ds.State(), dsBrowse);
    // The half-made change was cancelled, not posted.
    EXPECT_EQ(Ds.FieldByName("Name")->AsString(), "r1");
    ProcessMessages();
    EXPECT_EQ(TTestAutoForm::Alive, 0);
}

TEST_F(NavAutoFormTest, TheRegistryReplacesOnlyWithDescendants) {
    TqelnpFormFactory* f = GetnpFormFactory();
    int count = f->Count();
    // A lower-case name still finds TTestAutoForm, which only SetUp registered.
    EXPECT_EQ(f->FindFormClass("tqelnfdatasourceeditgrid"), TTestAutoForm::StaticClass());
    try {
        // A class outside TTestAutoForm's descendants is refused with an exception before anything
        // is stored.
        f->RegisterFormReplacement(TTestAutoForm::StaticClass(), TTestOtherForm::StaticClass(),
                                   [](const TqelnpAutoFormArgs&) -> TqelnpAutoForm* { return nullptr; });
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Form Factory error: TTestOtherForm does not inherit from TTestAutoForm");
    }
    // Naming the replaced class by its name instead of its class is refused too.
    EXPECT_THROW(
        f->RegisterFormReplacement(AutoFormClassName(1), TTestOtherForm::StaticClass(),
                                   [](const TqelnpAutoFormArgs&) -> TqelnpAutoForm* { return nullptr; }),
        Exception);
    // Neither refused registration changed the number of entries.
    EXPECT_EQ(f->Count(), count);
    // TTestAutoForm was registered only as a replacement under other names, not under its own
    // class.
    EXPECT_EQ(f->FindFormClass(TTestAutoForm::StaticClass()), nullptr);
    // Registering it under its own class also makes it findable by name through GetClass.
    f->RegisterFormClass<TTestAutoForm>();
    EXPECT_EQ(f->FindFormClass(TTestAutoForm::StaticClass()), TTestAutoForm::StaticClass());
    EXPECT_EQ(GetClass("TTestAutoForm"), TTestAutoForm::StaticClass());
    f->UnregisterFormClass(TTestAutoForm::StaticClass());
    EXPECT_EQ(f->FindFormClass(TTestAutoForm::StaticClass()), nullptr);
    TqelnpAutoFormArgs args;
    args.DataSource = &Src;
    // An unknown class name gives nullptr instead of throwing.
    EXPECT_EQ(f->CreateFormInstance("TNoSuchForm", args), nullptr);
}

TEST_F(NavAutoFormTest, TheCreationCallbackSeesTheFinishedForm) {
    TqelnpAutoForm* seen = nullptr;
    int data = 5;
    int got = 0;
    TqelnpAutoFormArgs args;
    args.Owner = Main;
    args.DataSource = &Src;
    args.UserData = &data;
    args.HelpContext = 42;
    // Runs during creation; the test checks that it received the form the maker returned and the
    // user data pointer.
    args.OnCreated = [&](TqelnpAutoForm* f, void* user) {
        seen = f;
        got = *static_cast<int*>(user);
    };
    TqelnpAutoForm* f = TqelnpFormFactory::MakerOf<TTestAutoForm>()(args);
    EXPECT_EQ(seen, f);
    EXPECT_EQ(got, 5);
    // The help context given in the arguments ends up on the form.
    EXPECT_EQ(f->GetHelpContext(), 42);
    delete f;
}

} // namespace
} // namespace qel
