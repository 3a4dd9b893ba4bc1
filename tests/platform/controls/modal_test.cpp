// Modal forms, closing, release, message dialogs and input boxes with scripted answers.
#include <gtest/gtest.h>

#include "platform/controls/dialogs.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

struct ModalFixture : ControlsTest {
    TForm* Dialog = nullptr;
    TButton* Ok = nullptr;
    TButton* Cancel = nullptr;
    TEdit* Edit = nullptr;
    void SetUp() override {
        ControlsTest::SetUp();
        Dialog = NewForm();
        Dialog->SetName("Dialog");
        Dialog->SetBorderStyle(bsDialog);
        Dialog->SetClientSize(240, 100);
        Dialog->SetPosition(poScreenCenter);
        Edit = Make<TEdit>(Dialog, "Edit", Bounds(10, 10, 150, 21));
        Ok = Make<TButton>(Dialog, "Ok", Bounds(70, 60, 75, 25));
        Ok->SetCaption("OK");
        Ok->SetModalResult(mrOk);
        Ok->SetDefault(true);
        Cancel = Make<TButton>(Dialog, "Cancel", Bounds(155, 60, 75, 25));
        Cancel->SetCaption("Cancel");
        Cancel->SetModalResult(mrCancel);
        Cancel->SetCancel(true);
    }
    // Runs ShowModal with `script` executed once the dialog is up.
    int RunModal(std::function<void()> script) {
        Application->SetOnModalBegin(TNotifyEvent([script](TObject*) { script(); }));
        int r = Dialog->ShowModal();
        Application->SetOnModalBegin(nullptr);
        return r;
    }
};

// Each case runs a fresh modal loop on the same dialog, so the OK case runs twice to show that the
// form can be shown modally again once an earlier loop has ended. Close with no button pressed
// ends the loop with mrCancel.
TEST_F(ModalFixture, ScriptedClicksEndTheModalLoopWithTheButtonsResult) {
    struct Case {
        const char* name;
        std::function<void(ModalFixture&)> act;
        int result;
    };
    const Case cases[] = {
        {"click OK", [](ModalFixture& f) { f.ClickControl(f.Ok, 20, 10); }, mrOk},
        {"click Cancel", [](ModalFixture& f) { f.ClickControl(f.Cancel, 20, 10); }, mrCancel},
        {"click OK again", [](ModalFixture& f) { f.ClickControl(f.Ok, 20, 10); }, mrOk},
        {"close box", [](ModalFixture& f) { f.Dialog->Close(); }, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is captured by reference, which holds because RunModal returns before the loop
        // moves on to the next case.
        int r = RunModal([&] { c.act(*this); });
        EXPECT_EQ(r, c.result);
        // The dialog must be hidden again after each loop, or the next ShowModal would meet an
        // already visible form, which ShowModalOfAVisibleFormIsRefused shows is refused.
        EXPECT_FALSE(Dialog->GetVisible());
        EXPECT_EQ(Application->ModalLevel(), 0);
    }
    // Every loop ended by the script, none because input could not arrive.
    EXPECT_EQ(Application->AbandonedModalLoops(), 0);
}

// The first query vetoes the OK click unless `allow` is set; every later query allows. So the OK
// click is refused, the Cancel click posted from inside the veto closes the dialog, the result is
// mrCancel, and the handler has been asked exactly twice.
TEST_F(ModalFixture, CloseQueryCanVetoClosing) {
    int asked = 0;
    bool allow = false;
    bool visibleAtVeto = false;
    Dialog->SetOnCloseQuery(TCloseQueryEvent([&](TObject*, bool& canClose) {
        ++asked;
        // For example: first call asked=1 and allow=false gives false; second call asked=2 gives
        // true.
        canClose = allow || asked > 1;
        if (asked == 1) {
            // Vetoed: the dialog stays up and the next scripted click answers it.
            visibleAtVeto = Dialog->GetVisible();
            // Input::Click takes screen coordinates, so the point 20,10 inside Cancel is converted
            // first. The click is queued and only reaches Cancel after this handler has returned
            // with the veto.
            TPoint p = Cancel->ClientToScreen({20, 10});
            Input::Click(p.X, p.Y);
        }
    }));
    int r = RunModal([&] { ClickControl(Ok, 20, 10); });
    EXPECT_EQ(r, mrCancel);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(visibleAtVeto);
    // Modeless Close honours the veto too.
    allow = false;
    asked = 5;
    // The new handler ignores `asked` and answers with `allow` alone, so the earlier counting no
    // longer plays a part.
    Dialog->SetOnCloseQuery(TCloseQueryEvent([&](TObject*, bool& canClose) { canClose = allow; }));
    Dialog->Show();
    Dialog->Close();
    EXPECT_TRUE(Dialog->GetVisible());
    allow = true;
    Dialog->Close();
    EXPECT_FALSE(Dialog->GetVisible());
}

// caNone keeps the form up, caMinimize minimizes it and caHide hides it. OnHide fires only when
// the form really hides, so three closes log a single "hide".
TEST_F(ModalFixture, CloseActions) {
    std::vector<std::string> log;
    TCloseAction next = caHide;
    Dialog->SetOnClose(TCloseEvent([&](TObject*, TCloseAction& a) {
        log.push_back("close");
        a = next;
    }));
    Dialog->SetOnHide(TNotifyEvent([&](TObject*) { log.push_back("hide"); }));
    Dialog->Show();
    next = caNone;
    Dialog->Close();
    EXPECT_TRUE(Dialog->GetVisible());
    next = caMinimize;
    Dialog->Close();
    EXPECT_EQ(Dialog->GetWindowState(), wsMinimized);
    // The window state is restored so the caHide case starts from a normal window rather than a
    // minimized one.
    Dialog->SetWindowState(wsNormal);
    next = caHide;
    Dialog->Close();
    EXPECT_FALSE(Dialog->GetVisible());
    EXPECT_EQ(log, (std::vector<std::string>{"close", "close", "close", "hide"}));
    // caFree: the form goes once the current message is done, never inside its own handler.
    bool destroyed = false;
    Dialog->SetOnDestroy(TNotifyEvent([&](TObject*) { destroyed = true; }));
    Dialog->Show();
    next = caFree;
    // Dialog is untracked before it gets freed, as in every test here that frees the form.
    Untrack(Dialog);
    Dialog->Close();
    // Close only schedules the free, so the form still exists until the pending message is pumped
    // below.
    EXPECT_FALSE(destroyed);
    ProcessMessages();
    EXPECT_TRUE(destroyed);
    // A FormIndex of -1 shows that the destroyed form has also left the screen's list of forms.
    EXPECT_EQ(Screen->FormIndex(Dialog), -1);
}

TEST_F(ModalFixture, ReleaseFreesTheFormOnlyAfterItsOwnHandlerReturned) {
    // The button's click handler releases its own form, then keeps working with it, even running a
    // nested message loop: the form must outlive the handler and go right after it.
    bool destroyed = false;
    bool aliveAfterNestedLoop = false;
    std::string captionAfterRelease;
    Dialog->SetOnDestroy(TNotifyEvent([&](TObject*) { destroyed = true; }));
    // With no modal result, clicking OK ends nothing by itself, so the release in the handler is
    // the only thing that disposes of the form.
    Ok->SetModalResult(mrNone);
    Ok->SetOnClick(TNotifyEvent([&](TObject*) {
        Dialog->Release();
        // The nested loop pumps messages while the handler is still on the stack. The release must
        // survive it, which `aliveAfterNestedLoop` records.
        Application->ProcessMessages();
        aliveAfterNestedLoop = !destroyed;
        // Ok is a child of Dialog, so reading its caption after the release checks that the
        // children are still alive too.
        captionAfterRelease = Ok->GetCaption();
        Dialog->SetCaption("still here");
    }));
    Untrack(Dialog);
    Dialog->Show();
    // Messages are pumped so the form is actually on screen before the click is aimed at it.
    ProcessMessages();
    ClickControl(Ok, 20, 10);
    EXPECT_TRUE(aliveAfterNestedLoop);
    EXPECT_EQ(captionAfterRelease, "OK");
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Screen->FormIndex(Dialog), -1);
}

TEST_F(ModalFixture, PostedReleaseMessageFreesTheFormAfterThatMessage) {
    bool destroyed = false;
    Dialog->SetOnDestroy(TNotifyEvent([&](TObject*) { destroyed = true; }));
    Untrack(Dialog);
    Dialog->Show();
    // Posting CM_RELEASE by hand has the same outcome that Release is expected to have: the form
    // is destroyed only when the message is pumped.
    PostMessage(Dialog->Handle(), CM_RELEASE, 0, 0);
    EXPECT_FALSE(destroyed);
    ProcessMessages();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Screen->FormIndex(Dialog), -1);
}

TEST_F(ModalFixture, ShowModalOfAVisibleFormIsRefused) {
    Dialog->Show();
    EXPECT_THROW(Dialog->ShowModal(), EInvalidOperation);
}

TEST_F(ModalFixture, OtherFormsTakeNoInputWhileModal) {
    auto* main = NewForm();
    main->SetName("MainF");
    auto* b = Make<TButton>(main, "MainButton", Bounds(10, 10, 75, 25));
    int clicks = 0;
    b->SetOnClick(TNotifyEvent([&](TObject*) { ++clicks; }));
    main->SetBounds(0, 0, 200, 120);
    main->Show();
    Dialog->SetLeft(400);
    // SetUp chose poScreenCenter. Switching to poDesigned keeps the dialog at left 400, clear of
    // the main form at 0,0 with size 200x120, so clicks aimed at the main button cannot land on
    // the dialog.
    Dialog->SetPosition(poDesigned);
    RunModal([&] {
        ClickControl(b, 20, 10);
        // While the modal loop runs, the click on the main form's button is not delivered.
        EXPECT_EQ(clicks, 0);
        ClickControl(Ok, 20, 10);
    });
    // Once the loop has ended, the same click reaches the main button.
    ClickControl(b, 20, 10);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ModalFixture, ADialogNobodyCanAnswerIsCancelledWhateverWasQueuedLast) {
    // Whatever number of messages is waiting when the dialog comes up, the loop handles them and then
    // finds that nothing can arrive any more: it ends with Cancel instead of waiting for good.
    const UINT kNote = WM_APP + 7;
    int notes = 0;
    // The window procedure is wrapped to count the private notes. Every message is still passed on
    // to the previous procedure, so the form behaves as before.
    Dialog->SetWindowProc(TWindowProc([&, old = Dialog->GetWindowProc()](TMessage& m) {
        if (m.Msg == kNote) ++notes;
        old(m);
    }));
    // The window handle is created first because the notes are posted to it before ShowModal runs.
    Dialog->HandleNeeded();
    const int before = Application->AbandonedModalLoops();
    // Five loops, for zero up to four queued notes, each have no script to answer them. That is
    // why the abandoned count grows by exactly five.
    for (int queued : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(queued);
        notes = 0;
        for (int i = 0; i < queued; ++i) PostMessage(Dialog->GetHandle(), kNote, 0, 0);
        // No OnModalBegin script is set here, so nothing can answer. The queued notes are handled
        // first, then the loop gives up with mrCancel.
        EXPECT_EQ(Dialog->ShowModal(), mrCancel);
        EXPECT_EQ(notes, queued);
    }
    EXPECT_EQ(Application->AbandonedModalLoops() - before, 5);
}

TEST_F(ModalFixture, TerminatingEndsModalLoopsWithCancel) {
    // Terminate is called from inside the modal loop, and the loop ends with Cancel instead of
    // running on.
    int r = RunModal([&] { Application->Terminate(); });
    EXPECT_EQ(r, mrCancel);
}

TEST(MessageDialogs, CaptionsButtonsAndResults) {
    ControlsTestScope scope;
    EXPECT_STREQ(MsgDlgCaption(mtWarning), "Warning");
    EXPECT_STREQ(MsgDlgCaption(mtError), "Error");
    EXPECT_STREQ(MsgDlgCaption(mtInformation), "Information");
    EXPECT_STREQ(MsgDlgCaption(mtConfirmation), "Confirm");
    struct B {
        TMsgDlgBtn b;
        const char* caption;
        int result;
    };
    // mbHelp is the only button that has no modal result; it maps to 0.
    const B table[] = {{mbYes, "&Yes", mrYes},
                       {mbNo, "&No", mrNo},
                       {mbOK, "OK", mrOk},
                       {mbCancel, "Cancel", mrCancel},
                       {mbAbort, "&Abort", mrAbort},
                       {mbRetry, "&Retry", mrRetry},
                       {mbIgnore, "&Ignore", mrIgnore},
                       {mbAll, "&All", mrAll},
                       {mbNoToAll, "N&o to All", mrNoToAll},
                       {mbYesToAll, "Yes to &All", mrYesToAll},
                       {mbHelp, "&Help", 0}};
    for (const B& b : table) {
        EXPECT_STREQ(MsgDlgButtonCaption(b.b), b.caption);
        EXPECT_EQ(MsgDlgButtonResult(b.b), b.result);
    }
    // The buttons are laid out from left to right in the order given. The first one is the default
    // and Cancel is the cancel button, each named by its caption.
    std::unique_ptr<TForm> f(CreateMessageDialog("Delete it?", mtConfirmation, {mbYes, mbNo, mbCancel}));
    EXPECT_EQ(f->GetCaption(), "Confirm");
    auto* yes = dynamic_cast<TButton*>(f->FindComponent("Yes"));
    auto* no = dynamic_cast<TButton*>(f->FindComponent("No"));
    auto* cancel = dynamic_cast<TButton*>(f->FindComponent("Cancel"));
    ASSERT_TRUE(yes && no && cancel);
    EXPECT_LT(yes->GetLeft(), no->GetLeft());
    EXPECT_LT(no->GetLeft(), cancel->GetLeft());
    EXPECT_TRUE(yes->GetDefault());
    EXPECT_TRUE(cancel->GetCancel());
    EXPECT_EQ(dynamic_cast<TLabel*>(f->FindComponent("Message"))->GetCaption(), "Delete it?");
}

TEST(MessageDialogs, HookAnswersWithoutShowingOrByClicking) {
    ControlsTestScope scope;
    std::vector<std::string> seen;
    // The hook answers confirmations with mrNo without showing anything. For every other type it
    // returns -1, so the dialog really runs and the click script below ends it.
    auto old = SetDialogHook([&](TDialogRequest& r) {
        seen.push_back(r.Kind + ":" + r.Caption + ":" + r.Text);
        return r.Type == mtConfirmation ? mrNo : -1;
    });
    EXPECT_EQ(MessageDlg("Save changes?", mtConfirmation, {mbYes, mbNo}, 0), mrNo);
    // Not answered by the hook: the dialog runs, and a scripted click on "Retry" ends it.
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* form) {
        // OnModalBegin passes the dialog form as its sender, so the Retry button is looked up
        // among that form's components.
        auto* retry = dynamic_cast<TControl*>(static_cast<TComponent*>(form)->FindComponent("Retry"));
        ASSERT_NE(retry, nullptr);
        scope.ClickControl(retry, 10, 10);
    }));
    EXPECT_EQ(MessageDlg("Disk not ready", mtError, mbAbortRetryIgnore, 0), mrRetry);
    Application->SetOnModalBegin(nullptr);
    // The hook also saw the request it left unanswered, so there are two entries, and the captions
    // come from the message types.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "MessageDlg:Confirm:Save changes?");
    EXPECT_EQ(seen[1], "MessageDlg:Error:Disk not ready");
    SetDialogHook(old);
}

TEST(MessageDialogs, KeyboardAnswersTheFirstDialogShown) {
    struct Case {
        const char* name;
        std::function<void(ControlsTestScope&)> keys;
        int result;
    };
    // Yes is the default button and Cancel the cancel button. Tab moves the focus from Yes to No.
    // The last case queues Esc with Input::Key before anything is pumped, and the dialog still
    // receives it.
    const Case cases[] = {
        {"Enter: the default button", [](ControlsTestScope& s) { s.PressKey(VK_RETURN); }, mrYes},
        {"Esc: the cancel button", [](ControlsTestScope& s) { s.PressKey(VK_ESCAPE); }, mrCancel},
        {"Alt accelerator", [](ControlsTestScope& s) { s.AltKey('n'); }, mrNo},
        {"Tab, then Enter on the focused button",
         [](ControlsTestScope& s) {
             s.PressKey(VK_TAB);
             s.PressKey(VK_RETURN);
         },
         mrNo},
        {"queued before the dialog is up", [](ControlsTestScope&) { Input::Key(VK_ESCAPE); }, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each dialog is a new form: every run is its first ShowModal.
        ControlsTestScope scope;
        Application->SetOnModalBegin(TNotifyEvent([&](TObject*) { c.keys(scope); }));
        EXPECT_EQ(MessageDlg("Save changes?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0), c.result);
        Application->SetOnModalBegin(nullptr);
        EXPECT_EQ(Application->AbandonedModalLoops(), 0);
    }
}

// Enter accepts the typed text and returns true. Esc returns false and leaves `v` as it was.
TEST(MessageDialogs, InputQueryKeepsTheValueOnCancel) {
    ControlsTestScope scope;
    Application->SetOnModalBegin(TNotifyEvent([&](TObject*) {
        scope.TypeText("Blue");
        scope.PressKey(VK_RETURN);
    }));
    std::string v = "Red";
    EXPECT_TRUE(InputQuery("Colour", "Favourite colour:", v));
    EXPECT_EQ(v, "Blue");
    Application->SetOnModalBegin(TNotifyEvent([&](TObject*) {
        scope.TypeText("Green");
        scope.PressKey(VK_ESCAPE);
    }));
    EXPECT_FALSE(InputQuery("Colour", "Favourite colour:", v));
    EXPECT_EQ(v, "Blue");
    // The Green-and-Esc script is still set when InputBox runs, so InputBox is cancelled and
    // returns its default, "Grey".
    EXPECT_EQ(InputBox("Colour", "Favourite colour:", "Grey"), "Grey");
    Application->SetOnModalBegin(nullptr);
}

TEST(MessageDialogs, UsableBeforeInitialize) {
    ControlsTestScope scope;
    ASSERT_NE(Application, nullptr);
    auto old = SetDialogHook([](TDialogRequest& r) {
        // Even when the hook answers, the request carries a built form.
        EXPECT_NE(r.Form, nullptr);
        return mrOk;
    });
    EXPECT_EQ(MessageDlg("Sorry, this sample requires a higher color resolution.", mtWarning, {mbOK}, 0),
              mrOk);
    // ShowMessage goes through the same hook as MessageDlg, which answers it without showing
    // anything.
    ShowMessage("Edit button clicked");
    SetDialogHook(old);
}

} // namespace
} // namespace qel
