/*
 * Tests a hint manager and a help manager that read their text from a demo database. Hints come
 * from a Hint table keyed by form class and control name, and help RTF comes from a Help table
 * keyed by form class. The fixture empties both tables, seeds four hint rows and five buttons, and
 * creates closed TTable objects that each test hands to a manager built by MakeHints or MakeHelp.
 * Hints are driven by HintOver, which asks the application to activate a hint, while the manager's
 * OnShowHint handler records what it received in Shown. Help is driven by F1, which calls AppHelp
 * directly, or by a real F1 key press.
 */
#include "display/hint_help.h"

#include <filesystem>
#include <fstream>
#include <tuple>

#include "foundation/app_events.h"
#include "platform/controls/richtext_rtf.h"
#include "platform/engine/table.h"
#include "tests/platform/dbcontrols/dbfixture.h"

namespace qel::test {
namespace {

// Help RTF with a font table and a font-size control word; the viewer is expected to show only its
// plain text, "Help for the form.", followed by CRLF.
const char* kHelpRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Help for the form.}";

// The test harness clears the application's events after every test, which takes the program-wide
// application hub off them. Its dispatchers are noted once and put back before each test.
void KeepApplicationHubInstalled() {
    // The static initialiser runs once per process. Each event gets an empty handler added and
    // removed before the application's current OnHint, OnShowHint and OnHelp are read, so the
    // tuple holds whatever the hub left installed after its first registration.
    static const auto saved = [] {
        TqelApplicationEvents* hub = ApplicationEvents();
        TNotifyEvent none;
        hub->AddOnHint(none);
        hub->RemoveOnHint(none);
        hub->AddOnShowHint(TShowHintEvent());
        hub->RemoveOnShowHint(TShowHintEvent());
        hub->AddOnHelp(THelpEvent());
        hub->RemoveOnHelp(THelpEvent());
        return std::make_tuple(Application->GetOnHint(), Application->GetOnShowHint(),
                               Application->GetOnHelp());
    }();
    // This runs before every test because the harness clears these dispatchers after each one;
    // without it, managers created later would never be called.
    Application->SetOnHint(std::get<0>(saved));
    Application->SetOnShowHint(std::get<1>(saved));
    Application->SetOnHelp(std::get<2>(saved));
}

// Holds the last values handed to the manager's OnShowHint handler. Calls counts the handler
// calls, so a test can tell "not called" from "called with CanShow false". HintOver resets it.
struct ShownHint {
    std::string Text;
    bool CanShow = false;
    TControl* Control = nullptr;
    int Calls = 0;
};

class HintHelpTest : public DemoDbTest {
protected:
    // The base SetUp must come first because Db, Form and DbName come from it. The seeded rows
    // cover both parts, short only, NULL short with long, and both empty. btnNone has no row. The
    // design hints on btnNone and btnEmpty are the fallbacks the tests expect to survive.
    void SetUp() override {
        DemoDbTest::SetUp();
        KeepApplicationHubInstalled();
        Db->Execute("DELETE FROM Hint");
        Db->Execute("DELETE FROM Help");
        Db->Execute("INSERT INTO Hint VALUES ('TForm', 'btnBoth', 'Short B', 'Long B')");
        Db->Execute("INSERT INTO Hint VALUES ('TForm', 'btnShortOnly', 'Only short', '')");
        Db->Execute("INSERT INTO Hint VALUES ('TForm', 'btnLongOnly', NULL, 'Only long')");
        Db->Execute("INSERT INTO Hint VALUES ('TForm', 'btnEmpty', '', '')");
        BtnBoth = Make<TButton>(Form, "btnBoth", {10, 10, 90, 35});
        BtnShortOnly = Make<TButton>(Form, "btnShortOnly", {10, 40, 90, 65});
        BtnLongOnly = Make<TButton>(Form, "btnLongOnly", {10, 70, 90, 95});
        BtnEmpty = Make<TButton>(Form, "btnEmpty", {10, 100, 90, 125});
        BtnNone = Make<TButton>(Form, "btnNone", {10, 130, 90, 155});
        BtnNone->SetHint("Design|Design long");
        BtnEmpty->SetHint("Kept|Kept long");
        HintTable = new TTable(Form);
        HintTable->SetDatabaseName(DbName);
        HintTable->SetTableName("Hint");
        HelpTable = new TTable(Form);
        HelpTable->SetDatabaseName(DbName);
        HelpTable->SetTableName("Help");
    }
    // The null checks cover a SetUp that failed before the tables were created. Both tables are
    // closed before the base TearDown runs.
    void TearDown() override {
        if (HintTable) HintTable->Close();
        if (HelpTable) HelpTable->Close();
        DemoDbTest::TearDown();
    }
    // The new manager is owned by Form. A test that builds several managers deletes the previous
    // one itself, so that only one manager is subscribed to the application.
    TqelDBHintManager* MakeHints(TqelShowHint show) {
        Hints = new TqelDBHintManager(Form);
        Hints->SetHintTable(HintTable);
        Hints->SetShowHint(show);
        Hints->SetOnShowHint([this](std::string& s, bool& canShow, THintInfo& info) {
            Shown.Text = s;
            Shown.CanShow = canShow;
            Shown.Control = info.HintControl;
            ++Shown.Calls;
        });
        return Hints;
    }
    // Asks the application for the hint of the control under its (5, 5), as the hint timer does.
    void HintOver(TControl* c) {
        // Shown is cleared and any pending hint is cancelled, so each call counts exactly one
        // fresh activation. The client point (5, 5) is converted to screen coordinates because
        // ActivateHint expects a screen point.
        Shown = {};
        Application->CancelHint();
        TPoint p = c->ClientToScreen({5, 5});
        Application->ActivateHint(p);
    }
    // Row of the hint table as stored (short, long), or {"<none>", ""}.
    std::pair<std::string, std::string> StoredHint(const std::string& control) {
        auto t = Reopen("Hint");
        if (!t->Locate("FORMCLASS;CONTROLNAME", VarArrayOf({Variant("TForm"), Variant(control)}), {}))
            return {"<none>", ""};
        return {t->FieldByName("SHORTHINT")->AsString(), t->FieldByName("LONGHINT")->AsString()};
    }
    TqelDBHelpManager* MakeHelp() {
        Help = new TqelDBHelpManager(Form);
        Help->SetHelpTable(HelpTable);
        return Help;
    }
    // F1 as the application passes it on: the result says whether a handler took it.
    bool F1(bool& callHelp) {
        // callHelp starts true on each call, as the application would pass it. A handler that
        // takes the request is expected to clear it and set the result.
        callHelp = true;
        bool result = false;
        Help->AppHelp(HELP_CONTEXT, 0, callHelp, result);
        return result;
    }

    TButton *BtnBoth = nullptr, *BtnShortOnly = nullptr, *BtnLongOnly = nullptr, *BtnEmpty = nullptr,
            *BtnNone = nullptr;
    TTable* HintTable = nullptr;
    TTable* HelpTable = nullptr;
    TqelDBHintManager* Hints = nullptr;
    TqelDBHelpManager* Help = nullptr;
    ShownHint Shown;
};

// Fresh-manager defaults are enabled, read-only, keyed on the first parent form, and qshNone. The
// hint colour and pauses write through to Application, and reads of them come back from
// Application.
TEST_F(HintHelpTest, DefaultsAndApplicationSettingsReadThrough) {
    auto* m = new TqelDBHintManager(Form);
    EXPECT_TRUE(m->GetEnabled());
    EXPECT_TRUE(m->GetReadOnly());
    EXPECT_TRUE(m->GetKeyFirstParentForm());
    EXPECT_EQ(m->GetShowHint(), qshNone);
    EXPECT_EQ(Application->GetHintPause(), 500);
    EXPECT_EQ(Application->GetHintHidePause(), 3000);
    m->SetHintColor(clYellow);
    m->SetHintShortPause(77);
    EXPECT_EQ(Application->GetHintColor(), clYellow);
    EXPECT_EQ(Application->GetHintShortPause(), 77);
    Application->SetHintPause(321);
    EXPECT_EQ(m->GetHintPause(), 321);
    // The table stays closed while nothing is shown; the subscription goes with the manager.
    int before = ApplicationEvents()->ShowHintCount();
    m->SetHintTable(HintTable);
    // Assigning the table does not open it. Only a ShowHint other than qshNone opens it, and it
    // opens read-only.
    EXPECT_FALSE(HintTable->GetActive());
    m->SetShowHint(qshShort);
    EXPECT_TRUE(HintTable->GetActive());
    EXPECT_TRUE(HintTable->GetReadOnly());
    delete m;
    EXPECT_EQ(ApplicationEvents()->ShowHintCount(), before - 1);
    // Taking the table away disables the manager.
    MakeHints(qshShort);
    Hints->SetHintTable(nullptr);
    EXPECT_FALSE(Hints->GetEnabled());
}

TEST_F(HintHelpTest, ShowHintRewritesTheControlsHintAndShowsThePart) {
    ShowForm();
    struct Row {
        TqelShowHint Show;
        TButton* Button;
        std::string Text;
        std::string ControlHint;
        bool CanShow;
    };
    // Each row gives the ShowHint mode, the button, the expected shown text, the control's hint
    // afterwards, and CanShow. For example, for btnBoth in qshLong, the control's hint becomes
    // "Short B|Long B" and "Long B" is shown. When a row stores only one part, both the control
    // hint and the shown text use that part alone.
    const std::vector<Row> rows = {
        {qshLong, BtnBoth, "Long B", "Short B|Long B", true},
        {qshShort, BtnBoth, "Short B", "Short B|Long B", true},
        {qshShort, BtnShortOnly, "Only short", "Only short", true},
        {qshLong, BtnLongOnly, "Only long", "Only long", true},
        // A row with two empty hints keeps the design hint, and so does a control without a row.
        {qshShort, BtnEmpty, "Kept", "Kept|Kept long", true},
        {qshLong, BtnNone, "Design long", "Design|Design long", true},
        {qshShort, BtnNone, "Design", "Design|Design long", true},
        // Nothing shown at all with qshNone.
        {qshNone, BtnBoth, "", "", false},
    };
    for (const Row& r : rows) {
        MakeHints(r.Show);
        // BtnBoth's hint is cleared on every iteration so a rewrite from an earlier row cannot
        // leak into a later one. The empty expectation in the qshNone row therefore proves that no
        // rewrite happened.
        BtnBoth->SetHint("");
        HintOver(r.Button);
        // The handler is called exactly once even in qshNone; in that mode it only receives
        // CanShow false.
        EXPECT_EQ(Shown.Calls, 1);
        EXPECT_EQ(Shown.Control, r.Button) << r.Button->GetName();
        EXPECT_EQ(Shown.CanShow, r.CanShow) << r.Button->GetName() << " " << int(r.Show);
        if (r.CanShow) {
            EXPECT_EQ(Shown.Text, r.Text) << r.Button->GetName() << " " << int(r.Show);
        }
        EXPECT_EQ(r.Button->GetHint(), r.ControlHint) << r.Button->GetName();
        // What the application shows is the manager's text.
        if (r.CanShow) {
            ASSERT_NE(Application->HintWindow(), nullptr);
            EXPECT_EQ(Application->HintWindow()->GetCaption(), r.Text);
        }
        // The window is hidden and the manager deleted so the next row's manager is the only
        // subscriber.
        Application->HideHint();
        delete Hints;
        Hints = nullptr;
    }
}

// A disabled manager's handler is never called. A closed table makes the handler run with CanShow
// false. In both cases the control's own hint "Own" is left as it was.
TEST_F(HintHelpTest, DisabledOrUnsearchableManagerLeavesOrBlocksHints) {
    ShowForm();
    BtnBoth->SetShowHint(true);
    BtnBoth->SetHint("Own");
    MakeHints(qshShort);
    Hints->SetEnabled(false);
    HintOver(BtnBoth);
    // A disabled manager is not told and changes nothing.
    EXPECT_EQ(Shown.Calls, 0);
    EXPECT_EQ(BtnBoth->GetHint(), "Own");
    // A table that cannot be searched reads as no hints at all.
    Hints->SetEnabled(true);
    HintTable->Close();
    HintOver(BtnBoth);
    EXPECT_EQ(Shown.Calls, 1);
    EXPECT_FALSE(Shown.CanShow);
    EXPECT_EQ(BtnBoth->GetHint(), "Own");
}

TEST_F(HintHelpTest, OnGetKeyRewritesTheKey) {
    ShowForm();
    MakeHints(qshLong);
    std::vector<std::string> seen;
    // The handler receives the form class and control name by reference, once per lookup. Renaming
    // btnNone to btnBoth makes btnNone show btnBoth's row, and that row's text is then written
    // into btnNone's hint.
    Hints->SetOnGetKey([&](TObject*, TControl* c, std::string& formClass, std::string& name) {
        seen.push_back(formClass + "." + name);
        if (name == "btnNone") name = "btnBoth";
    });
    HintOver(BtnNone);
    EXPECT_EQ(seen, (std::vector<std::string>{"TForm.btnNone"}));
    EXPECT_EQ(Shown.Text, "Long B");
    EXPECT_EQ(BtnNone->GetHint(), "Short B|Long B");
}

TEST_F(HintHelpTest, EditModeShowsNoWindowAndTheEditorFollows) {
    ShowForm();
    MakeHints(qshNone);
    // EditHints makes the manager and table writable and lifts qshNone to qshShort. It shows a
    // stay-on-top editor flush with the screen's right edge, and Save stays disabled until a
    // control is picked.
    Hints->EditHints();
    EXPECT_FALSE(Hints->GetReadOnly());
    EXPECT_EQ(Hints->GetShowHint(), qshShort);
    EXPECT_FALSE(HintTable->GetReadOnly());
    TqelsfHintEditor* ed = Hints->Editor();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->GetVisible());
    EXPECT_EQ(ed->GetFormStyle(), fsStayOnTop);
    EXPECT_EQ(ed->GetCaption(), "Edit Hint");
    EXPECT_FALSE(ed->btnSave->GetEnabled());
    EXPECT_EQ(ed->GetLeft() + ed->GetWidth(), Screen->Width());
    // In edit mode hints are suppressed: CanShow is false and no hint window shows. The editor
    // loads the hovered control's row and puts the control's name in its caption.
    HintOver(BtnBoth);
    EXPECT_EQ(Shown.Calls, 1);
    EXPECT_FALSE(Shown.CanShow);
    EXPECT_TRUE(Application->HintWindow() == nullptr || !Application->HintWindow()->IsHintShown());
    EXPECT_EQ(ed->GetCaption(), "Edit Hint - btnBoth");
    EXPECT_EQ(ed->edtShort->GetText(), "Short B");
    EXPECT_EQ(ed->memLong->GetText(), "Long B");
    EXPECT_TRUE(ed->btnDelete->GetEnabled());
    // With tracking on the editor goes where the hint would have been.
    TPoint p = BtnBoth->ClientToScreen({5, 5});
    // With tracking on, the editor moves to the hint point, 20 pixels lower. With tracking off, it
    // keeps the position set by hand.
    EXPECT_EQ(ed->GetLeft(), p.X);
    EXPECT_EQ(ed->GetTop(), p.Y + 20);
    ed->chkTrack->SetChecked(false);
    ed->SetLeft(600);
    HintOver(BtnShortOnly);
    EXPECT_EQ(ed->GetLeft(), 600);
    EXPECT_EQ(ed->edtShort->GetText(), "Only short");
    // When only the short hint is stored, the long box shows the short text too.
    EXPECT_EQ(ed->memLong->GetText(), "Only short");
    // Closing hides the editor and leaves edit mode; hints show again.
    ed->Close();
    ProcessMessages();
    EXPECT_EQ(Hints->Editor(), ed);
    EXPECT_FALSE(ed->GetVisible());
    EXPECT_FALSE(Hints->Editing());
    HintOver(BtnBoth);
    EXPECT_TRUE(Shown.CanShow);
    // Read-only again frees it.
    Hints->SetReadOnly(true);
    EXPECT_EQ(Hints->Editor(), nullptr);
    EXPECT_TRUE(HintTable->GetReadOnly());
}

TEST_F(HintHelpTest, EditorSavesAndDeletesRows) {
    ShowForm();
    MakeHints(qshShort);
    Hints->EditHints();
    TqelsfHintEditor* ed = Hints->Editor();
    struct Row {
        std::string Short, Long;
        std::string ControlHint;
        std::pair<std::string, std::string> Stored;
    };
    // Each row gives the box contents, the control's hint afterwards, and the stored pair. Leading
    // space is trimmed from the short box and trailing space from the long box. For example, "
    // padded " and " text  " store "padded " and " text", which join into "padded | text". An
    // empty short part still keeps the bar, as in "|only long".
    const std::vector<Row> rows = {
        {"New short", "New long", "New short|New long", {"New short", "New long"}},
        {"  padded ", " text  ", "padded | text", {"padded ", " text"}},
        {"", "only long", "|only long", {"", "only long"}},
        // Both boxes empty: the saved text is empty and so are both stored hints.
        {"", "", "", {"", ""}},
    };
    for (const Row& r : rows) {
        HintOver(BtnNone);
        ed->edtShort->SetText(r.Short);
        ed->memLong->SetText(r.Long);
        ClickControl(ed->btnSave, 5, 5);
        EXPECT_EQ(BtnNone->GetHint(), r.ControlHint) << r.Short << "/" << r.Long;
        EXPECT_EQ(StoredHint("btnNone"), r.Stored) << r.Short << "/" << r.Long;
        // The editor is detached from btnNone before the next row hovers it again.
        ed->SetControl(nullptr);
    }
    // The saves raised no error, and the busy cursor was restored afterwards.
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    // Updating an existing row, then deleting it.
    HintOver(BtnBoth);
    ed->edtShort->SetText("Changed");
    ClickControl(ed->btnSave, 5, 5);
    EXPECT_EQ(StoredHint("btnBoth"), (std::pair<std::string, std::string>{"Changed", "Long B"}));
    ClickControl(ed->btnDelete, 5, 5);
    EXPECT_EQ(StoredHint("btnBoth"), (std::pair<std::string, std::string>{"<none>", ""}));
    EXPECT_EQ(BtnBoth->GetHint(), "");
    EXPECT_EQ(ed->edtShort->GetText(), "");
}

TEST_F(HintHelpTest, AFailedSaveIsReportedAndLeavesTheTableUsable) {
    ShowForm();
    MakeHints(qshShort);
    Hints->EditHints();
    TqelsfHintEditor* ed = Hints->Editor();
    // A table that refuses the record.
    HintTable->SetBeforePost([](TDataSet*) { throw EDatabaseError("Refused by the table"); });
    HintOver(BtnNone);
    ed->edtShort->SetText("x");
    ClickControl(ed->btnSave, 5, 5);
    EXPECT_EQ(TakeError(), "Refused by the table");
    EXPECT_EQ(HintTable->State(), dsBrowse);
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    EXPECT_EQ(StoredHint("btnNone"), (std::pair<std::string, std::string>{"<none>", ""}));
    // Lookups work again at once.
    HintTable->SetBeforePost({});
    HintOver(BtnLongOnly);
    EXPECT_EQ(ed->memLong->GetText(), "Only long");
    // Saving without a table to write to says so.
    HintTable->Close();
    ed->SetControl(nullptr);
    HintOver(BtnBoth);
    ed->SetControl(BtnBoth);
    ClickControl(ed->btnSave, 5, 5);
    EXPECT_NE(TakeError(), "");
}

TEST_F(HintHelpTest, EditorAndViewerNeedTheirManagerAsOwner) {
    // Both forms refuse any owner other than their manager, and throw the quoted messages.
    try {
        new TqelsfHintEditor(Form);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Hint Manager expected as owner");
    }
    try {
        new TqelsfHelpViewer(Form);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Help Manager expected as owner");
    }
}

TEST_F(HintHelpTest, HelpCases) {
    // Help rows exist for the form class and for a topic keyed "Main".
    Db->Execute(std::string("INSERT INTO Help VALUES ('TForm', '") + kHelpRtf + "')");
    Db->Execute("INSERT INTO Help VALUES ('Main', '{\\rtf1 Main topic}')");
    auto* other = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    Track(other);
    other->SetCaption("Other");
    auto* otherEdit = Make<TEdit>(other, "edtOther", {5, 5, 100, 26});
    Form->SetCaption("The form");
    auto* edit = Make<TEdit>(Form, "edtMain", {100, 10, 200, 31});
    ShowForm();
    MakeHelp();
    // Unlike the hint table, the help table is opened, read-only, as soon as it is assigned.
    EXPECT_TRUE(HelpTable->GetActive());
    EXPECT_TRUE(HelpTable->GetReadOnly());
    bool callHelp = true;
    // Text found for the focused control's form.
    edit->SetFocus();
    ProcessMessages();
    // F1 is handled, and callHelp is cleared so the platform's help does not also run. The
    // viewer's caption uses the form's caption. A read-only viewer offers Copy but not Paste and
    // hides Save.
    EXPECT_TRUE(F1(callHelp));
    EXPECT_FALSE(callHelp);
    TqelsfHelpViewer* v = Help->Viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->GetVisible());
    EXPECT_EQ(v->GetCaption(), "Help - The form");
    EXPECT_EQ(v->rchHelp->GetLines()->GetText(), "Help for the form.\r\n");
    EXPECT_TRUE(v->rchHelp->GetReadOnly());
    EXPECT_FALSE(v->btnSave->GetVisible());
    EXPECT_TRUE(v->rchHelp->GetPopupOptions().Contains(qrpCopy));
    EXPECT_FALSE(v->rchHelp->GetPopupOptions().Contains(qrpPaste));
    // No text for the form (its key rewritten to one without a row): the default topic, titled by its key.
    other->Show();
    otherEdit->SetFocus();
    ProcessMessages();
    std::vector<std::string> keys;
    // The key handler sees "TForm" once. Rewriting it to a key with no row makes the manager fall
    // back to the default topic, and the viewer's title then uses that topic's key.
    Help->SetOnGetKey([&](TObject*, std::string& key) {
        keys.push_back(key);
        key = "NoSuchForm";
    });
    Help->SetDefaultTopic("Main");
    EXPECT_TRUE(F1(callHelp));
    EXPECT_EQ(v->GetCaption(), "Help - Main");
    EXPECT_EQ(keys, (std::vector<std::string>{"TForm"}));
    EXPECT_EQ(v->rchHelp->GetLines()->GetText(), "Main topic\r\n");
    // Neither: the platform's help takes over.
    Help->SetDefaultTopic("Missing");
    // With no row for the key and none for the default topic, the request is not handled and
    // callHelp stays true.
    EXPECT_FALSE(F1(callHelp));
    EXPECT_TRUE(callHelp);
    // Disabled: not handled, flag untouched.
    Help->SetEnabled(false);
    callHelp = false;
    bool result = true;
    Help->AppHelp(HELP_CONTEXT, 0, callHelp, result);
    EXPECT_FALSE(result);
    EXPECT_FALSE(callHelp);
    EXPECT_EQ(Help->Viewer(), nullptr);
}

TEST_F(HintHelpTest, F1ReachesTheManagerThroughTheApplication) {
    Db->Execute(std::string("INSERT INTO Help VALUES ('TForm', '") + kHelpRtf + "')");
    auto* edit = Make<TEdit>(Form, "edtMain", {100, 10, 200, 31});
    // A nonzero help context is set on the form before the F1 key is pressed through the
    // application.
    Form->SetHelpContext(1);
    ShowForm();
    MakeHelp();
    edit->SetFocus();
    ProcessMessages();
    PressKey(VK_F1);
    ProcessMessages();
    ASSERT_NE(Help->Viewer(), nullptr);
    EXPECT_TRUE(Help->Viewer()->GetVisible());
    EXPECT_EQ(Help->Viewer()->rchHelp->GetLines()->GetText(), "Help for the form.\r\n");
}

TEST_F(HintHelpTest, EditableHelpStartsFromTheTemplateAndSaves) {
    // The template file sits next to the test database and is removed at the end.
    std::string tpl = FileName + ".template.rtf";
    std::ofstream(tpl) << "{\\rtf1 Template text}";
    auto* edit = Make<TEdit>(Form, "edtMain", {100, 10, 200, 31});
    Form->SetCaption("The form");
    ShowForm();
    MakeHelp();
    Help->SetTemplate(tpl);
    Help->SetReadOnly(false);
    EXPECT_FALSE(HelpTable->GetReadOnly());
    edit->SetFocus();
    ProcessMessages();
    bool callHelp = true;
    EXPECT_TRUE(F1(callHelp));
    TqelsfHelpViewer* v = Help->Viewer();
    ASSERT_NE(v, nullptr);
    // Writable help with no stored row starts from the template. The caption starts with "Edit
    // Help", the text is editable, Save and Delete are shown, and Paste is allowed but Cancel is
    // not.
    EXPECT_EQ(v->GetCaption(), "Edit Help - The form");
    EXPECT_EQ(v->rchHelp->GetLines()->GetText(), "Template text\r\n");
    EXPECT_FALSE(v->rchHelp->GetReadOnly());
    EXPECT_TRUE(v->btnSave->GetVisible());
    EXPECT_TRUE(v->btnDelete->GetVisible());
    EXPECT_EQ(v->rchHelp->GetFileTemplate(), tpl);
    EXPECT_TRUE(v->rchHelp->GetPopupOptions().Contains(qrpPaste));
    EXPECT_FALSE(v->rchHelp->GetPopupOptions().Contains(qrpCancel));
    v->rchHelp->GetLines()->SetText("Written help");
    ClickControl(v->btnSave, 5, 5);
    EXPECT_EQ(TakeError(), "");
    {
        auto t = Reopen("Help");
        ASSERT_TRUE(t->Locate("FORMCLASS", Variant("TForm"), {}));
        // The stored text is RTF, so the check looks for the written words inside it rather than
        // comparing the whole value.
        EXPECT_NE(t->FieldByName("HELPTEXT")->AsString().find("Written help"), std::string::npos);
    }
    // Delete removes the row and clears the text.
    ClickControl(v->btnDelete, 5, 5);
    EXPECT_EQ(v->rchHelp->GetLines()->GetText(), "");
    EXPECT_FALSE(Reopen("Help")->Locate("FORMCLASS", Variant("TForm"), {}));
    // Closing hides the viewer and tells the events.
    int closes = 0;
    // The close handler must run once with caHide; the viewer object remains but is hidden.
    Help->SetOnCloseForm([&](TObject*, TCloseAction& a) {
        ++closes;
        EXPECT_EQ(a, caHide);
    });
    ClickControl(v->btnClose, 5, 5);
    ProcessMessages();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Help->Viewer(), v);
    EXPECT_FALSE(v->GetVisible());
    std::filesystem::remove(tpl);
}

TEST_F(HintHelpTest, DamagedHelpTextIsNotShownAsHelp) {
    // Groups nested deeper than the reader accepts.
    Db->Execute("INSERT INTO Help VALUES ('TForm', '{\\rtf1 " + std::string(RtfMaxGroupDepth + 5, '{') +
                "x')");
    auto* edit = Make<TEdit>(Form, "edtMain", {100, 10, 200, 31});
    ShowForm();
    MakeHelp();
    edit->SetFocus();
    ProcessMessages();
    bool callHelp = true;
    EXPECT_TRUE(F1(callHelp));
    ASSERT_NE(Help->Viewer(), nullptr);
    std::string shown = Help->Viewer()->rchHelp->GetLines()->GetText();
    EXPECT_EQ(shown, "(RTF groups are nested too deeply)\r\n");
}

} // namespace
} // namespace qel::test
