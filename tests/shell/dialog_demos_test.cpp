#include <gtest/gtest.h>

#include "buttons/aligned_buttons.h"
#include "dialogs/welcome_tips.h"
#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "shell/dialog_demos.h"
#include "shell/main_form.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

struct DialogDemosTest : ControlsTest {
    template <typename T>
    T* Demo() {
        auto* f = CreateComponent<T>(Application);
        f->SetBounds(10, 10, 640, 480);
        f->Show();
        ProcessMessages();
        return f;
    }
};

TEST_F(DialogDemosTest, MessageDialogRemembersTheTickedAnswerUntilReset) {
    auto* f = Demo<TfrmDemo540>();
    ASSERT_NE(f->qelMessageDlg1, nullptr);
    TqelMessageDlg* dlg = f->qelMessageDlg1;
    EXPECT_EQ(dlg->GetCaption(), "Your Caption");
    int shown = 0;
    std::vector<std::string> captions;
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
        auto* form = static_cast<TCustomForm*>(sender);
        ++shown;
        captions.clear();
        for (const char* n : {"Yes", "No", "Cancel"})
            if (auto* b = dynamic_cast<TButton*>(form->FindComponent(n))) captions.push_back(b->GetCaption());
        if (auto* box = dynamic_cast<TqelCheckBox*>(form->FindComponent("CheckBox"))) box->SetChecked(true);
        dynamic_cast<TButton*>(form->FindComponent("No"))->Click();
    }));
    auto* execute = dynamic_cast<TButton*>(f->FindComponent("btnExecute"));
    auto* reset = dynamic_cast<TButton*>(f->FindComponent("btnReset"));
    execute->Click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(captions, (std::vector<std::string>{"Definitely", "Probably", "Not sure"}));
    EXPECT_EQ(dlg->GetCheckBoxResult(), mrNo);
    execute->Click(); // answered without showing
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dlg->ModalResult(), mrNo);
    reset->Click();
    EXPECT_EQ(dlg->GetCheckBoxResult(), 0);
    EXPECT_FALSE(dlg->GetChecked());
    execute->Click();
    EXPECT_EQ(shown, 2);
    Application->SetOnModalBegin(nullptr);
}

TEST_F(DialogDemosTest, FireDrillCountsDown) {
    auto* f = Demo<TfrmDemo541>();
    ASSERT_NE(f->qelProgressDlg1, nullptr);
    std::string first;
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
        auto* form = static_cast<TCustomForm*>(sender);
        EXPECT_EQ(form->GetCaption(), "Fire Drill");
        first = f->qelProgressDlg1->MessageLabel()->GetCaption();
        for (int i = 0; i < 100 && form->GetModalResult() == 0; ++i) {
            AdvanceClock(1000);
            ProcessMessages();
        }
    }));
    dynamic_cast<TButton*>(f->FindComponent("btnExecute"))->Click();
    Application->SetOnModalBegin(nullptr);
    EXPECT_EQ(first, "Please leave the building within 30 seconds.");
    EXPECT_EQ(f->qelProgressDlg1->ModalResult(), mrTimeout);
}

TEST_F(DialogDemosTest, BusyPageStepsTheFirstIndicatorAndChimesWhenItCloses) {
    auto* f = Demo<TfrmDemo471>();
    ASSERT_NE(f->qelBusy1, nullptr);
    ASSERT_NE(f->qelBusy2, nullptr);
    f->qelBusy1->SetMinDuration(0);
    f->qelBusy2->SetMinDuration(0);
    EXPECT_FALSE(f->qelWave1->GetSound()->IsEmpty());
    dynamic_cast<TButton*>(f->FindComponent("btnShow1"))->Click();
    TqelsfBusy* w = f->qelBusy1->Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetCaption(), "Please wait...");
    EXPECT_TRUE(w->Animate->Open());
    for (int i = 0; i < 4; ++i) {
        AdvanceClock(250);
        ProcessMessages();
    }
    EXPECT_EQ(w->ProgressBar->GetPosition(), 20);
    dynamic_cast<TButton*>(f->FindComponent("btnShow2"))->Click();
    ASSERT_NE(f->qelBusy2->Window(), nullptr);
    EXPECT_LT(f->qelBusy2->Window()->Animate->GetLeft(), f->qelBusy2->Window()->lblMessage1->GetLeft());
    dynamic_cast<TButton*>(f->FindComponent("btnHide1"))->Click();
    dynamic_cast<TButton*>(f->FindComponent("btnHide2"))->Click();
    ProcessMessages();
    EXPECT_EQ(f->qelBusy1->Window(), nullptr);
    EXPECT_FALSE(f->Timer1->GetEnabled());
}

TEST_F(DialogDemosTest, TipsButtonShowsTheMainWindowsWelcomeTips) {
    std::vector<std::string> warnings;
    SetDialogHook([&](TDialogRequest& r) {
        if (r.Kind == "MessageDlg") warnings.push_back(r.Text);
        return r.Kind == "MessageDlg" ? static_cast<int>(mrOk) : -1;
    });
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    auto* tips = dynamic_cast<TqelWelcomeTips*>(main->FindComponent("qelWelcomeTips1"));
    ASSERT_NE(tips, nullptr);
    EXPECT_FALSE(tips->GetAutoShow());
    EXPECT_TRUE(tips->GetIniLocal());
    EXPECT_EQ(tips->GetIniFileName(), "tips.ini");
    EXPECT_EQ(tips->Dialog(), nullptr); // not shown at start
    auto* f = Demo<TfrmDemo441>();
    dynamic_cast<TButton*>(f->FindComponent("btnExecuteTips"))->Click();
    ASSERT_NE(tips->Dialog(), nullptr);
    EXPECT_EQ(tips->Dialog()->GetCaption(), "Welcome");
    // Beside the test program there is no tips.ini: the one warning names the file it looked for.
    if (!FileExists(tips->IniPath())) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], "Ini File \"" + tips->IniPath() + "\" was not found.");
    }
    tips->Dialog()->Close();
    ProcessMessages();
    EXPECT_EQ(tips->Dialog(), nullptr);
}

} // namespace
} // namespace qel
