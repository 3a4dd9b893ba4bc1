/*
 * Tests that drive the dialog demo pages and the main window's splash and welcome-tips components
 * through their buttons, then check the result. Modal dialogs are handled by a handler installed
 * with Application's OnModalBegin. The handler runs while the modal form is up, inspects or
 * snapshots it, then ends the modal loop so the button click returns. Time moves only through
 * AdvanceClock followed by ProcessMessages. SetDialogHook answers message boxes so nothing waits
 * on a user. The last test walks every page and window, checks that nothing is clipped and saves
 * PNG snapshots.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "buttons/aligned_buttons.h"
#include "dialogs/splash.h"
#include "dialogs/welcome_tips.h"
#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "platform/windows/backend.h"
#include "qel_demo_db_path.h"
#include "shell/dialog_demos.h"
#include "shell/main_form.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Fixture whose Demo creates a page with Application as owner, gives it a 640 x 480 frame, shows
// it and pumps messages so its layout is done before any check.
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

// Every visible control lies inside its parent's client area, and every push button's caption fits on
// the button; checked through the whole tree below the given control.
void ExpectNothingClipped(TWinControl* parent) {
    const TRect client = parent->GetClientRect();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        // A hidden control is skipped along with everything below it, because the recursion
        // further down is never reached for it.
        if (!c->GetVisible()) continue;
        SCOPED_TRACE(parent->GetName() + "." + c->GetName());
        const TRect r = c->BoundsRect();
        EXPECT_TRUE(r.Left >= client.Left && r.Top >= client.Top && r.Right <= client.Right &&
                    r.Bottom <= client.Bottom)
            << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ") in "
            << client.Width() << " x " << client.Height();
        // The caption is measured without its hotkey marker, on a scratch bitmap's canvas carrying
        // the button's font, and needs an 8 pixel margin. For example, text 52 pixels wide passes
        // only on a button at least 60 wide.
        if (auto* b = dynamic_cast<TButton*>(c)) {
            TBitmap measure;
            measure.GetCanvas()->GetFont()->Assign(b->GetFont());
            EXPECT_LE(measure.GetCanvas()->TextWidth(StripHotkey(b->GetCaption())) + 8, b->GetWidth())
                << b->GetCaption();
        }
        // Each windowed child is checked against its own client rectangle, so the whole tree is
        // covered level by level.
        if (auto* w = dynamic_cast<TWinControl*>(c)) ExpectNothingClipped(w);
    }
}

// The number of distinct colours in a window's picture: a blank or single-coloured window has one or two.
size_t ColoursIn(TWinControl* w) {
    TDibPtr picture = CaptureWindow(w->Handle());
    std::set<uint32_t> colours;
    // A failed capture gives 0, which fails any later check that expects a picture.
    if (!picture) return 0;
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x) colours.insert(picture->GetPixel(x, y) & 0xFFFFFF);
    return colours.size();
}

TEST_F(DialogDemosTest, MessageDialogRemembersTheTickedAnswerUntilReset) {
    auto* f = Demo<TfrmDemo540>();
    ASSERT_NE(f->qelMessageDlg1, nullptr);
    TqelMessageDlg* dlg = f->qelMessageDlg1;
    EXPECT_EQ(dlg->GetCaption(), "Your Caption");
    int shown = 0;
    std::vector<std::string> captions;
    // The handler records the three button captions, ticks the check box and clicks No. That click
    // ends the modal loop, so execute->Click() returns with the answer stored.
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
        auto* form = static_cast<TCustomForm*>(sender);
        ++shown;
        captions.clear();
        // These are component names; the test then expects the captions the dialog shows instead
        // ("Definitely", "Probably", "Not sure").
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
    // Reset clears both the stored answer and the tick, so the next Execute shows the dialog again
    // and shown reaches 2.
    reset->Click();
    EXPECT_EQ(dlg->GetCheckBoxResult(), 0);
    EXPECT_FALSE(dlg->GetChecked());
    execute->Click();
    EXPECT_EQ(shown, 2);
    // The handler captures this test's locals by reference, so it is removed before they go out of
    // scope.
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
        // Each pass moves the clock one second until the dialog sets a modal result. The 100-pass
        // cap keeps the loop finite if it never does.
        for (int i = 0; i < 100 && form->GetModalResult() == 0; ++i) {
            AdvanceClock(1000);
            ProcessMessages();
        }
    }));
    dynamic_cast<TButton*>(f->FindComponent("btnExecute"))->Click();
    Application->SetOnModalBegin(nullptr);
    // The message is read before the first tick, so it still shows the full 30 seconds.
    EXPECT_EQ(first, "Please leave the building within 30 seconds.");
    EXPECT_EQ(f->qelProgressDlg1->ModalResult(), mrTimeout);
}

TEST_F(DialogDemosTest, BusyPageStepsTheFirstIndicatorAndChimesWhenItCloses) {
    auto* f = Demo<TfrmDemo471>();
    ASSERT_NE(f->qelBusy1, nullptr);
    ASSERT_NE(f->qelBusy2, nullptr);
    // With both minimum durations at zero, the Hide buttons followed by one message pass leave
    // Window() null without moving the clock.
    f->qelBusy1->SetMinDuration(0);
    f->qelBusy2->SetMinDuration(0);
    EXPECT_FALSE(f->qelWave1->GetSound()->IsEmpty());
    dynamic_cast<TButton*>(f->FindComponent("btnShow1"))->Click();
    TqelsfBusy* w = f->qelBusy1->Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetCaption(), "Please wait...");
    EXPECT_TRUE(w->Animate->Open());
    // Four steps of 250 ms give 1000 ms of clock, after which the first indicator's bar must stand
    // at 20.
    for (int i = 0; i < 4; ++i) {
        AdvanceClock(250);
        ProcessMessages();
    }
    EXPECT_EQ(w->ProgressBar->GetPosition(), 20);
    dynamic_cast<TButton*>(f->FindComponent("btnShow2"))->Click();
    ASSERT_NE(f->qelBusy2->Window(), nullptr);
    // In the second busy window the animation sits to the left of the message label.
    EXPECT_LT(f->qelBusy2->Window()->Animate->GetLeft(), f->qelBusy2->Window()->lblMessage1->GetLeft());
    dynamic_cast<TButton*>(f->FindComponent("btnHide1"))->Click();
    dynamic_cast<TButton*>(f->FindComponent("btnHide2"))->Click();
    ProcessMessages();
    EXPECT_EQ(f->qelBusy1->Window(), nullptr);
    EXPECT_FALSE(f->Timer1->GetEnabled());
}

TEST_F(DialogDemosTest, TipsButtonShowsTheMainWindowsWelcomeTips) {
    std::vector<std::string> warnings;
    // Every MessageDlg text is collected and answered with mrOk; any other kind of request gets
    // -1.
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
    // Shown modally from the page and cancelled: the dialog goes away and the page takes input again.
    tips->SetShowModal(true);
    // Two ways of ending the modal tips form. Each is run from the OnModalBegin handler, so the
    // click on btnExecuteTips returns once the form has been cancelled.
    struct Cancel {
        const char* name;
        void (*cancel)(TqelsfTip*);
    };
    const Cancel cancels[] = {
        {"Close", [](TqelsfTip* d) { d->Close(); }},
        {"ModalResult", [](TqelsfTip* d) { d->SetModalResult(mrCancel); }},
    };
    for (const Cancel& c : cancels) {
        SCOPED_TRACE(c.name);
        TqelsfTip* shown = nullptr;
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
            shown = dynamic_cast<TqelsfTip*>(sender);
            if (shown) c.cancel(shown);
        }));
        dynamic_cast<TButton*>(f->FindComponent("btnExecuteTips"))->Click();
        Application->SetOnModalBegin(nullptr);
        ASSERT_NE(shown, nullptr);
        ProcessMessages();
        EXPECT_EQ(tips->Dialog(), nullptr);
        // No form on Screen may still be a tips form after cancelling.
        for (int i = 0; i < Screen->FormCount(); ++i)
            EXPECT_EQ(dynamic_cast<TqelsfTip*>(Screen->Forms(i)), nullptr) << "the tips form is left";
        // A modal form disables the other windows while it is up; the page must be enabled again
        // afterwards.
        EXPECT_TRUE(IsWindowEnabled(f->Handle()));
    }
}

TEST_F(DialogDemosTest, MainWindowSplashesCarryTheirSettingsAndTheDrawnPicture) {
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    struct Case {
        TqelSplash* splash;
        uint16_t duration;
        bool shaped, localBmp;
        TqelAnimEffect showEffect;
        uint16_t showMs;
        TqelAnimEffect hideEffect;
        uint16_t hideMs;
    };
    // Per-splash expected settings: the start splash is shaped and blends in and out over 500 ms
    // each. The exit splash uses a local bitmap, opens from the centre and blends out over 1000
    // ms.
    const Case cases[] = {
        {main->qelSplash1, 2000, true, false, qweBlend, 500, qweBlend, 500},
        {main->qelSplashOnExit, 3000, false, true, qweCenter, 500, qweBlend, 1000},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.splash, nullptr);
        SCOPED_TRACE(c.splash->GetName());
        EXPECT_EQ(c.splash->GetDuration(), c.duration);
        EXPECT_EQ(c.splash->GetShapeForm(), c.shaped);
        EXPECT_EQ(c.splash->GetAllowLocalBmp(), c.localBmp);
        EXPECT_EQ(c.splash->GetBevelWidth(), 0);
        EXPECT_EQ(c.splash->GetAnimateShow()->GetEffect(), c.showEffect);
        EXPECT_EQ(c.splash->GetAnimateShow()->GetDuration(), c.showMs);
        EXPECT_EQ(c.splash->GetAnimateHide()->GetEffect(), c.hideEffect);
        EXPECT_EQ(c.splash->GetAnimateHide()->GetDuration(), c.hideMs);
        EXPECT_EQ(c.splash->GetPicture()->GetWidth(), 400);
        EXPECT_EQ(c.splash->GetPicture()->GetHeight(), 240);
        EXPECT_EQ(c.splash->GetPictureVGA()->GetWidth(), 400);
        // Created outside the program's run, neither shows by itself.
        EXPECT_FALSE(c.splash->GetAutoShowOnDestroy());
        EXPECT_EQ(c.splash->Window(), nullptr);
    }
    // Only the exit splash is switched to show when the main window is destroyed; the start splash
    // stays off.
    main->ShowSplashOnExit();
    EXPECT_TRUE(main->qelSplashOnExit->GetAutoShowOnDestroy());
    EXPECT_FALSE(main->qelSplash1->GetAutoShowOnDestroy());
    // Nothing moves this test's clock while the window is destroyed at the end.
    main->qelSplashOnExit->SetAutoShowOnDestroy(false);
}

TEST_F(DialogDemosTest, ShowSplashButtonShowsTheShapedStartSplashUntilItsTimeEnds) {
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    auto* f = Demo<TfrmDemo440>();
    dynamic_cast<TButton*>(f->FindComponent("btnShowSplash"))->Click();
    TqelsfSplash* w = main->qelSplash1->Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetWidth(), 400);
    EXPECT_EQ(w->GetHeight(), 240);
    // Centred on the screen: on a 1024 pixel wide screen the left edge is (1024 - 400) / 2 = 312.
    EXPECT_EQ(w->GetLeft(), (Screen->Width() - 400) / 2);
    EXPECT_EQ(w->GetTop(), (Screen->Height() - 240) / 2);
    // The window takes the card's outline: the black corner is cut away, the middle is not.
    TPoint corner = w->ClientToScreen(TPoint(1, 1)), middle = w->ClientToScreen(TPoint(200, 120));
    // The window region follows the picture's outline, so a point near the corner hits some other
    // window.
    EXPECT_NE(WindowFromPoint(corner), w->GetHandle());
    EXPECT_EQ(WindowFromPoint(middle), w->GetHandle());
    // At most 40 steps of 100 ms, 4 seconds of clock, are allowed for the splash to time out and
    // close. The loop stops as soon as Window() is null.
    for (int i = 0; i < 40 && main->qelSplash1->Window(); ++i) {
        AdvanceClock(100);
        ProcessMessages();
    }
    EXPECT_EQ(main->qelSplash1->Window(), nullptr);
}

TEST_F(DialogDemosTest, ExitSplashShowsOnlyWhenTheProgramLetsIt) {
    // The exit splash must show and hide exactly once when ShowSplashOnExit was called, and not at
    // all when the window is just deleted.
    for (bool program : {false, true}) {
        SCOPED_TRACE(program ? "program ending" : "window destroyed by a caller");
        TfrmMain* main = nullptr;
        Application->CreateForm(main);
        if (program) main->ShowSplashOnExit();
        int shown = 0, hidden = 0;
        main->qelSplashOnExit->SetOnShow(TNotifyEvent([&](TObject*) { ++shown; }));
        main->qelSplashOnExit->SetOnHide(TNotifyEvent([&](TObject*) { ++hidden; }));
        // The exit wait blocks on the message queue until the close timer: move the clock from aside.
        std::atomic<bool> done{false};
        // Deleting main blocks this thread, so a second thread advances the clock 50 ms at a time
        // until the delete returns.
        std::thread clock([&] {
            while (!done) {
                AdvanceClock(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        delete main;
        // The clock thread is stopped and joined before the counters are read.
        done = true;
        clock.join();
        EXPECT_EQ(shown, program ? 1 : 0);
        EXPECT_EQ(hidden, program ? 1 : 0);
    }
}

TEST_F(DialogDemosTest, SnapshotsOfEveryDialogPageAndWindow) {
    // Every message box is answered OK so none of the pages blocks while being built or shown.
    SetDialogHook([&](TDialogRequest& r) { return r.Kind == "MessageDlg" ? static_cast<int>(mrOk) : -1; });
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    // Messages are pumped first so pending layout and painting are done before the clipping check
    // and the PNG capture.
    auto snap = [&](TWinControl* w, const std::string& name) {
        ProcessMessages();
        SCOPED_TRACE(name);
        ExpectNothingClipped(w);
        SaveWindowPng(w->Handle(), SnapshotPath("dialogs_" + name + ".png"));
    };
    // The pages.
    auto* p440 = Demo<TfrmDemo440>();
    snap(p440, "page440");
    auto* p441 = Demo<TfrmDemo441>();
    snap(p441, "page441");
    auto* p471 = Demo<TfrmDemo471>();
    snap(p471, "page471");
    auto* p540 = Demo<TfrmDemo540>();
    snap(p540, "page540");
    auto* p541 = Demo<TfrmDemo541>();
    snap(p541, "page541");
    // Both splashes show their drawn picture, not an empty window.
    for (TqelSplash* splash : {main->qelSplash1, main->qelSplashOnExit}) {
        // With no show effect the window appears fully drawn at once, not part-way through an
        // animation.
        splash->GetAnimateShow()->SetEffect(qweNone);
        splash->Show();
        ASSERT_NE(splash->Window(), nullptr);
        snap(splash->Window(), splash->GetName());
        // More than 8 distinct colours means the drawn picture is there, not a blank or flat
        // window.
        EXPECT_GT(ColoursIn(splash->Window()), 8u) << splash->GetName();
        splash->GetAnimateHide()->SetEffect(qweNone);
        splash->Hide();
        ProcessMessages();
    }
    // The welcome tips from its page, as the program shows them: its title and the tips it ships.
    Application->SetTitle("Welcome to QEL");
    auto* tips = dynamic_cast<TqelWelcomeTips*>(main->FindComponent("qelWelcomeTips1"));
    ASSERT_NE(tips, nullptr);
    // Points the component at the demo data folder's tips.ini instead of a file beside the test
    // program, so the dialog has a tip to show.
    tips->SetIniLocal(false);
    tips->SetIniFileName(QEL_DEMO_DATA_DIR "/tips.ini");
    tips->IniReadOnly = true;
    dynamic_cast<TButton*>(p441->FindComponent("btnExecuteTips"))->Click();
    ASSERT_NE(tips->Dialog(), nullptr);
    EXPECT_NE(tips->Dialog()->lblTip->GetCaption(), "");
    snap(tips->Dialog(), "tips");
    tips->Dialog()->Close();
    ProcessMessages();
    // The two busy windows, the first with its progress stepped.
    p471->qelBusy1->SetMinDuration(0);
    p471->qelBusy2->SetMinDuration(0);
    dynamic_cast<TButton*>(p471->FindComponent("btnShow1"))->Click();
    // Six steps of 250 ms advance the first busy window's progress before its snapshot.
    for (int i = 0; i < 6; ++i) {
        AdvanceClock(250);
        ProcessMessages();
    }
    ASSERT_NE(p471->qelBusy1->Window(), nullptr);
    snap(p471->qelBusy1->Window(), "busy1");
    dynamic_cast<TButton*>(p471->FindComponent("btnShow2"))->Click();
    ASSERT_NE(p471->qelBusy2->Window(), nullptr);
    snap(p471->qelBusy2->Window(), "busy2");
    dynamic_cast<TButton*>(p471->FindComponent("btnHide1"))->Click();
    dynamic_cast<TButton*>(p471->FindComponent("btnHide2"))->Click();
    ProcessMessages();
    // The message dialog with its check box, and the progress dialog part-way through its count-down.
    bool seen = false;
    // The message dialog is snapshotted while modal, then cancelled so the Execute click returns.
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
        auto* form = static_cast<TCustomForm*>(sender);
        seen = true;
        snap(form, "message540");
        form->SetModalResult(mrCancel);
    }));
    dynamic_cast<TButton*>(p540->FindComponent("btnExecute"))->Click();
    EXPECT_TRUE(seen);
    seen = false;
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
        auto* form = static_cast<TCustomForm*>(sender);
        seen = true;
        // Three one-second steps move the count-down part of the way before the snapshot. Starting
        // from 30 this leaves 30 - 3 = 27, which is checked after the dialog closes.
        for (int i = 0; i < 3; ++i) {
            AdvanceClock(1000);
            ProcessMessages();
        }
        snap(form, "progress541");
        form->SetModalResult(mrOk);
    }));
    dynamic_cast<TButton*>(p541->FindComponent("btnExecute"))->Click();
    // Cleared before the checks so no later modal form runs this handler.
    Application->SetOnModalBegin(nullptr);
    EXPECT_TRUE(seen);
    EXPECT_EQ(p541->qelProgressDlg1->Count(), 27);
}

} // namespace
} // namespace qel
