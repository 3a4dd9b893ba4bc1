// The "DB Hint Manager" and "DB Help Manager" pages: their switches drive the managers (here without
// the local database, whose tables then simply give no hints and no help).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "platform/core/filer.h"
#include "platform/engine/database.h"
#include "platform/engine/session.h"
#include "platform/engine/table.h"
#include "qel_demo_db_path.h"
#include "shell/demo_hints.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Fixture for the pages without the local database; HintDemoDbTest below adds the session, the
// database and a private copy of the demonstration file.
class HintDemoTest : public ControlsTest {
protected:
    // Creates the page with no owner and registers it with Track. It sizes the page to the 600 by
    // 446 bounds used throughout, shows it, and runs ProcessMessages so that handlers set off by
    // showing have run before the test checks focus or table state.
    template <class T>
    T* ShowPage() {
        auto* f = CreateComponent<T>(nullptr);
        Track(f);
        f->SetBounds(0, 0, 600, 446);
        f->Show();
        ProcessMessages();
        return f;
    }
};

TEST_F(HintDemoTest, RichEditPageBindsTheFieldAndFocusesThePaneWithoutTheTable) {
    auto* f = ShowPage<TfrmDemo431>();
    ASSERT_TRUE(f->qelDBRichEdit1 && f->tblRichEd);
    EXPECT_EQ(f->qelDBRichEdit1->GetDataField(), "RICHTEXT");
    EXPECT_EQ(f->qelDBRichEdit1->GetDataSource(), f->dsRichEd);
    EXPECT_EQ(f->tblRichEd->GetTableName(), "riched.db");
    EXPECT_NE(f->qelDBRichEdit1->GetFileTemplate().find("compdesc.rtf"), std::string::npos);
    // No local database here: the table stays closed and the description pane has the focus.
    EXPECT_FALSE(f->tblRichEd->GetActive());
    // The table could not open, so the focus lands on the plain description pane and not on the
    // data-bound editor; with the database, the bound editor takes it instead.
    EXPECT_EQ(f->GetActiveControl(), f->qelRichEdit1);
}

TEST_F(HintDemoTest, HintPageSwitchesDriveTheManager) {
    auto* f = ShowPage<TfrmDemo432>();
    ASSERT_TRUE(f->qelDBHintManager1 && f->btnEditHints && f->chkEnabled && f->chkReadOnly && f->rgpShowHint);
    EXPECT_EQ(f->qelDBHintManager1->GetHintTable(), f->tblHint);
    EXPECT_EQ(f->tblHint->GetTableName(), "Hint.DB");
    EXPECT_EQ(f->rgpShowHint->GetCaption(), "Show Hint:");
    EXPECT_EQ(f->qelDBHintManager1->GetShowHint(), qshLong);
    // Read-only at first: no editing.
    EXPECT_FALSE(f->btnEditHints->GetEnabled());
    // Each step clicks one check box, picked by member pointer so that one loop serves both boxes.
    // It then states the manager's Enabled and ReadOnly and the edit button's enabled state that
    // should follow.
    struct Step {
        TCheckBox* TfrmDemo432::*Box;
        bool Enabled, ReadOnly, Button;
    };
    // The steps depend on the state the previous one left, starting from read-only. Clearing
    // read-only enables the button. Disabling the manager disables the button again even though
    // ReadOnly stays false. Re-enabling restores it, and setting read-only turns it off once more.
    const Step steps[] = {
        {&TfrmDemo432::chkReadOnly, true, false, true},
        {&TfrmDemo432::chkEnabled, false, false, false},
        {&TfrmDemo432::chkEnabled, true, false, true},
        {&TfrmDemo432::chkReadOnly, true, true, false},
    };
    for (const Step& s : steps) {
        // The click lands at (4, 4), inside the box, so it toggles the box as a user's click
        // would.
        ClickControl(f->*s.Box, 4, 4);
        EXPECT_EQ(f->qelDBHintManager1->GetEnabled(), s.Enabled);
        EXPECT_EQ(f->qelDBHintManager1->GetReadOnly(), s.ReadOnly);
        EXPECT_EQ(f->btnEditHints->GetEnabled(), s.Button);
    }
    // The handler is called directly after ItemIndex is set; index 1 is expected to select
    // qshShort.
    f->rgpShowHint->SetItemIndex(1);
    f->rgpShowHintClick(f->rgpShowHint);
    EXPECT_EQ(f->qelDBHintManager1->GetShowHint(), qshShort);
}

TEST_F(HintDemoTest, HelpPageSwitchesDriveTheManager) {
    auto* f = ShowPage<TfrmDemo433>();
    ASSERT_TRUE(f->qelDBHelpManager1 && f->lblPressF1 && f->chkEnabled && f->chkReadOnly);
    EXPECT_EQ(f->lblPressF1->GetCaption(), "Press F1 to display help");
    EXPECT_EQ(f->tblHelp->GetTableName(), "Help.DB");
    EXPECT_TRUE(f->qelDBHelpManager1->GetReadOnly());
    // One click on each box flips the matching manager property away from its starting value.
    ClickControl(f->chkReadOnly, 4, 4);
    EXPECT_FALSE(f->qelDBHelpManager1->GetReadOnly());
    ClickControl(f->chkEnabled, 4, 4);
    EXPECT_FALSE(f->qelDBHelpManager1->GetEnabled());
}

// The same pages on the program's session and local database (a private copy of the demonstration
// database, which holds the local tables too).
class HintDemoDbTest : public HintDemoTest {
protected:
    // Each test copies the demonstration database afresh over the same file, so changes one test
    // makes never reach the next. The session is opened before the database that names it.
    void SetUp() override {
        // A folder of this process's own: test runs of other checkouts may copy the same file at once.
        static const std::string dir = [] {
            std::string t = (std::filesystem::temp_directory_path() / "qel_hint_demo_XXXXXX").string();
            char* d = mkdtemp(t.data());
            return std::string(d ? d : "/tmp");
        }();
        FileName = dir + "/demo.db";
        std::filesystem::copy_file(QEL_DEMO_DB_PATH, FileName,
                                   std::filesystem::copy_options::overwrite_existing);
        Session = std::make_unique<TSession>(nullptr);
        Session->SetSessionName("DemoSession");
        Session->SetActive(true);
        Db = std::make_unique<TDatabase>(nullptr);
        Db->SetSessionName("DemoSession");
        Db->SetDatabaseName("QELDEMOSLOCAL");
        // PATH points the local database at the private copy rather than at the file under
        // QEL_DEMO_DB_PATH.
        Db->GetParams()->Add("PATH=" + FileName);
        Db->Open();
    }
    // Pages are deleted before the database and session their tables use; the copied file goes
    // last.
    void TearDown() override {
        for (TCustomForm* f : Pages) delete f;
        Pages.clear();
        Db.reset();
        Session.reset();
        std::filesystem::remove(FileName);
    }
    // Like ShowPage, but the page is kept in Pages so that TearDown can delete it while the
    // database is still open.
    template <class T>
    T* Page() {
        auto* f = CreateComponent<T>(nullptr);
        Pages.push_back(f);
        f->SetBounds(0, 0, 600, 446);
        f->Show();
        ProcessMessages();
        return f;
    }
    std::string FileName;
    std::unique_ptr<TSession> Session;
    std::unique_ptr<TDatabase> Db;
    std::vector<TCustomForm*> Pages;
};

TEST_F(HintDemoDbTest, RichEditPageWithItsTableLoadsTheRecordAndTakesTheFocus) {
    auto* f = Page<TfrmDemo431>();
    ASSERT_TRUE(f->tblRichEd->GetActive());
    EXPECT_EQ(f->GetActiveControl(), f->qelDBRichEdit1);
    EXPECT_TRUE(f->qelDBRichEdit1->TextLoaded());
    const std::string first = f->qelDBRichEdit1->GetLines()->GetText();
    EXPECT_FALSE(first.empty());
    // The field holds RTF source; finding no "{\rtf" in the visible lines shows the text was
    // rendered and not shown as plain text.
    EXPECT_EQ(first.find("{\\rtf"), std::string::npos) << "shown as rich text, not as its source";
    // The next record brings its own text.
    f->tblRichEd->Next();
    EXPECT_TRUE(f->qelDBRichEdit1->TextLoaded());
    EXPECT_NE(f->qelDBRichEdit1->GetLines()->GetText(), first);
}

TEST_F(HintDemoDbTest, HelpPageShowsItsOwnHelpText) {
    auto* f = Page<TfrmDemo433>();
    f->chkEnabled->SetFocus();
    ProcessMessages();
    bool callHelp = true, result = false;
    // With focus on the Enabled box, the manager answers the request itself: it sets result and
    // clears callHelp.
    f->qelDBHelpManager1->AppHelp(HELP_CONTEXT, 0, callHelp, result);
    EXPECT_TRUE(result);
    EXPECT_FALSE(callHelp);
    ASSERT_NE(f->qelDBHelpManager1->Viewer(), nullptr);
    EXPECT_TRUE(f->qelDBHelpManager1->Viewer()->GetVisible());
    const std::string text = f->qelDBHelpManager1->Viewer()->rchHelp->GetLines()->GetText();
    EXPECT_GT(text.size(), 20u);
    EXPECT_EQ(text.find("{\\rtf"), std::string::npos) << "shown as rich text, not as its source";
    // Read-only: the viewer offers no saving.
    EXPECT_TRUE(f->qelDBHelpManager1->GetReadOnly());
}

// Walks every row of Hint.DB and keeps those whose FORMCLASS is one of the two shown pages. For
// each, it checks that the named control exists and that the hint manager returns its LONGHINT.
TEST_F(HintDemoDbTest, EveryStoredHintOfAPageNamesOneOfItsControlsAndShows) {
    auto* hints = Page<TfrmDemo432>();
    auto* help = Page<TfrmDemo433>();
    TTable t(nullptr);
    t.SetSessionName("DemoSession");
    t.SetDatabaseName("QELDEMOSLOCAL");
    t.SetTableName("Hint.DB");
    t.Open();
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        const std::string cls = t.FieldByName("FORMCLASS")->AsString();
        TCustomForm* page = cls == "TfrmDemo432"   ? static_cast<TCustomForm*>(hints)
                            : cls == "TfrmDemo433" ? static_cast<TCustomForm*>(help)
                                                   : nullptr;
        // Rows for any other form class are skipped and not counted.
        if (!page) continue;
        ++rows;
        const std::string name = t.FieldByName("CONTROLNAME")->AsString();
        auto* control = dynamic_cast<TControl*>(page->FindComponent(name));
        ASSERT_NE(control, nullptr) << cls << "." << name;
        // The long hint is what the hint page shows for it.
        THintInfo info;
        info.HintControl = control;
        std::string text;
        bool canShow = true;
        // The hint page's manager is asked even for the help page's controls; the test expects it
        // to find the hint from the control in info alone.
        hints->qelDBHintManager1->AppShowHint(text, canShow, info);
        EXPECT_TRUE(canShow) << name;
        EXPECT_EQ(text, t.FieldByName("LONGHINT")->AsString()) << cls << "." << name;
    }
    // At least eight matching rows must exist, so an empty or mismatched table cannot pass with no
    // checks made.
    EXPECT_GE(rows, 8);
}

} // namespace
} // namespace qel
