// "Edit" on a demonstration page's description pane: the editor window opens with every part, and OK
// puts the edited text back into the pane.
#include <gtest/gtest.h>

#include "shell/demo_forms.h"
#include "tests/platform/controls/harness.h"
#include "text/rich_edit_dialog.h"

namespace qel {
namespace {

class RichEditorDemoTest : public ControlsTest {};

TEST_F(RichEditorDemoTest, EditOnTheDescriptionPaneOpensTheFullEditor) {
    auto* f = CreateComponent<TfrmDemo415>(nullptr);
    Track(f);
    f->SetBounds(0, 0, 600, 420);
    f->Show();
    ProcessMessages();
    TqelRichEdit* pane = f->qelRichEdit1;
    ASSERT_NE(pane, nullptr);
    const std::string before = pane->Document().Text("|");
    ASSERT_EQ(before.rfind("Rich Edit", 0), 0u) << before;
    TMenuItem* edit = pane->MenuItem("miEdit");
    ASSERT_NE(edit, nullptr);

    std::vector<std::string> asked;
    SetDialogHook([&](TDialogRequest& r) {
        if (r.Kind != "MessageDlg") return -1;
        asked.push_back(r.Text);
        return static_cast<int>(mrYes);
    });
    bool opened = false;
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* form) {
        auto* d = dynamic_cast<TqelsfRichEditDialog*>(form);
        ASSERT_NE(d, nullptr);
        Application->SetOnModalBegin(nullptr);
        opened = true;
        // Every option: all five toolbars, every File item, the status bar.
        for (TControl* c :
             std::initializer_list<TControl*>{d->tbrFile, d->tbrEdit, d->tbrFind, d->tbrFont, d->tbrFormat,
                                              d->StatusBar, d->btnFileNew, d->btnFileOpen, d->btnFileSave})
            EXPECT_TRUE(c->GetVisible()) << c->GetName();
        for (TMenuItem* i :
             {d->miFileNew, d->miFileOpen, d->miFileLoadTemplate, d->miFileSave, d->miFileSaveAs, d->miSep1,
              d->miFilePrint, d->miFilePageSetup, d->miSep2, d->mnuEdit, d->mnuSearch, d->mnuFormat})
            EXPECT_TRUE(i->GetVisible()) << i->GetName();
        EXPECT_EQ(d->Editor->Document().Text("|"), before);
        d->SetBounds(40, 30, 640, 440);
        ProcessMessages();
        d->Editor->SetFocus();
        d->Editor->SetSelStart(0);
        TypeText("Edited: ");
        ProcessMessages();
        SaveSnapshot(SnapshotPath("rich-editor-demo415.png"));
        d->Close();
    }));
    edit->Click();
    Application->SetOnModalBegin(nullptr);
    SetDialogHook(nullptr);
    EXPECT_TRUE(opened);
    // The modified text with the confirmation asked, answered Yes: the pane takes it back.
    EXPECT_EQ(asked, std::vector<std::string>{"Save changes?"});
    EXPECT_EQ(pane->Document().Text("|"), "Edited: " + before);
}

} // namespace
} // namespace qel
