// The "DB Hint Manager" and "DB Help Manager" pages: their switches drive the managers (here without
// the local database, whose tables then simply give no hints and no help).
#include <gtest/gtest.h>

#include "platform/core/filer.h"
#include "platform/engine/table.h"
#include "shell/demo_hints.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

class HintDemoTest : public ControlsTest {
protected:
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
    struct Step {
        TCheckBox* TfrmDemo432::*Box;
        bool Enabled, ReadOnly, Button;
    };
    const Step steps[] = {
        {&TfrmDemo432::chkReadOnly, true, false, true},
        {&TfrmDemo432::chkEnabled, false, false, false},
        {&TfrmDemo432::chkEnabled, true, false, true},
        {&TfrmDemo432::chkReadOnly, true, true, false},
    };
    for (const Step& s : steps) {
        ClickControl(f->*s.Box, 4, 4);
        EXPECT_EQ(f->qelDBHintManager1->GetEnabled(), s.Enabled);
        EXPECT_EQ(f->qelDBHintManager1->GetReadOnly(), s.ReadOnly);
        EXPECT_EQ(f->btnEditHints->GetEnabled(), s.Button);
    }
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
    ClickControl(f->chkReadOnly, 4, 4);
    EXPECT_FALSE(f->qelDBHelpManager1->GetReadOnly());
    ClickControl(f->chkEnabled, 4, 4);
    EXPECT_FALSE(f->qelDBHelpManager1->GetEnabled());
}

} // namespace
} // namespace qel
