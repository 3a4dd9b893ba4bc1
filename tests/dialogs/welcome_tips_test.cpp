/*
 * Tests for the welcome tips component and its dialog. They cover tip rotation from an ini file
 * with the stored NextTip, a read-only ini, and the show-on-startup check box. They also cover
 * #AppTitle# replacement, progress settings and panel layout, buttons and help, and events that
 * take the ini file's place. Further tests cover warnings for missing files, a shared tip file,
 * broken ini files, the owner check, showing on load, modal cancelling and a snapshot. TipsTest
 * makes a per-process temporary directory that TearDown removes, answers each MessageDlg with mrOk
 * while keeping its text in Warnings, and sets the application title to "QEL Demo" so replaced
 * titles can be checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "buttons/aligned_buttons.h"
#include "dialogs/welcome_tips.h"
#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

struct TipsTest : ControlsTest {
    std::vector<std::string> Warnings;
    fs::path Dir;
    void SetUp() override {
        // The process id in the name keeps the directories of concurrent test processes apart.
        Dir = fs::temp_directory_path() / ("qel_tips_" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        // Only MessageDlg requests are answered, and their texts kept; every other kind gets -1.
        SetDialogHook([this](TDialogRequest& r) {
            if (r.Kind == "MessageDlg") {
                Warnings.push_back(r.Text);
                return static_cast<int>(mrOk);
            }
            return -1;
        });
        Application->SetTitle("QEL Demo");
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (Dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The tips shown by the dialog's first tip and `presses` presses of Next.
    static std::vector<std::string> Tips(TqelWelcomeTips& tips, int presses) {
        tips.Show();
        TqelsfTip* d = tips.Dialog();
        std::vector<std::string> seen;
        if (!d) return seen;
        seen.push_back(d->lblTip->GetCaption());
        for (int i = 0; i < presses; ++i) {
            d->btnNext->Click();
            seen.push_back(d->lblTip->GetCaption());
        }
        return seen;
    }
};

const char* const kThreeTips =
    "[TIPS]\r\nShowOnStartup=1\r\nNextTip=3\r\n[TIP TEXT]\r\nTip1=one\r\nTip2=two\r\nTip3=three\r\n";

// NextTip=3 makes the first tip "three". Two Next presses wrap round to "one" and "two", and the
// stored NextTip is 3 again, the tip after "two".
TEST_F(TipsTest, TipsRotateAndNextTipIsStored) {
    TqelWelcomeTips tips(nullptr);
    tips.SetIniFileName(Write("tips.ini", kThreeTips));
    EXPECT_EQ(Tips(tips, 2), (std::vector<std::string>{"three", "one", "two"}));
    TIniFile ini(tips.GetIniFileName());
    EXPECT_EQ(ini.ReadInteger("TIPS", "NextTip", 0), 3);
    EXPECT_TRUE(Warnings.empty());
}

TEST_F(TipsTest, IniReadOnlyStartsAtTipZeroAndWritesNothing) {
    struct Case {
        const char* what;
        const char* ini;
        std::vector<std::string> shown;
    };
    // Read-only, the stored NextTip is ignored and the tips start at Tip0 when it exists, else at
    // Tip1. After the last tip the rotation returns to Tip1, not Tip0, so in the second case
    // "zero" is shown once and "one" repeats.
    const Case cases[] = {
        {"no Tip0", kThreeTips, {"one", "two", "three", "one"}},
        {"with Tip0",
         "[TIPS]\r\nNextTip=2\r\n[TIP TEXT]\r\nTip0=zero\r\nTip1=one\r\n",
         {"zero", "one", "one", "one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TqelWelcomeTips tips(nullptr);
        const std::string path = Write("ro.ini", c.ini);
        tips.SetIniFileName(path);
        tips.IniReadOnly = true;
        EXPECT_EQ(Tips(tips, 3), c.shown);
        // Unticking the check box writes nothing either.
        tips.Dialog()->chkShowNext->SetChecked(false);
        tips.Dialog()->Close();
        ProcessMessages();
        // The file must be unchanged byte for byte.
        EXPECT_EQ(Read(path), c.ini);
    }
}

TEST_F(TipsTest, CheckBoxStoresShowOnStartup) {
    TqelWelcomeTips tips(nullptr);
    const std::string path = Write("tips.ini", kThreeTips);
    tips.SetIniFileName(path);
    EXPECT_TRUE(tips.GetShowDialog());
    tips.Show();
    TqelsfTip* d = tips.Dialog();
    EXPECT_TRUE(d->chkShowNext->GetChecked());
    // The click writes ShowOnStartup to the file at once, before the dialog closes.
    ClickControl(d->chkShowNext, 5, 10);
    EXPECT_FALSE(d->chkShowNext->GetChecked());
    EXPECT_FALSE(TIniFile(path).ReadBool("TIPS", "ShowOnStartup", true));
    d->btnClose->Click();
    ProcessMessages();
    EXPECT_EQ(tips.Dialog(), nullptr);
    EXPECT_EQ(tips.IniFile(), nullptr); // closed with the dialog
    // The false now stored in the file is what GetShowDialog reads.
    EXPECT_FALSE(tips.GetShowDialog());
    int shown = Screen->FormCount();
    // With the setting off, Execute opens no form.
    tips.Execute();
    EXPECT_EQ(Screen->FormCount(), shown);
}

TEST_F(TipsTest, AppTitleReplacedEverywhereButTheTipHeading) {
    TqelWelcomeTips tips(nullptr);
    tips.GetCaptionGreeting()->SetText("Welcome to #AppTitle#\n#AppTitle# again");
    tips.SetCaptionTip("#AppTitle# tip");
    tips.SetShowProgress(true);
    tips.Show();
    TqelsfTip* d = tips.Dialog();
    EXPECT_EQ(d->GetCaption(), "Welcome");
    // Every #AppTitle# is replaced, and the greeting's \n comes out as CRLF.
    EXPECT_EQ(d->lblGreeting->GetCaption(), "Welcome to QEL Demo\r\nQEL Demo again");
    EXPECT_EQ(d->chkShowNext->GetCaption(), "&Show this Welcome Screen the next time you start QEL Demo");
    EXPECT_EQ(d->lblProgress->GetCaption(), "Please wait while QEL Demo loads ...");
    EXPECT_EQ(d->lblDidYouKnow->GetCaption(), "#AppTitle# tip");
    // Changing the progress caption after Show reaches the open dialog at once.
    tips.SetCaptionProgress("Loading #AppTitle#");
    EXPECT_EQ(d->lblProgress->GetCaption(), "Loading QEL Demo");
    // No ini file and no events: no tip, and the setting is false.
    EXPECT_EQ(d->lblTip->GetCaption(), "");
    EXPECT_FALSE(d->chkShowNext->GetChecked());
}

TEST_F(TipsTest, ProgressSettersReachTheDialogAndLayoutFollows) {
    TqelWelcomeTips tips(nullptr);
    tips.SetProgressMin(150);
    tips.SetProgressMax(300);
    tips.SetProgressPos(200);
    tips.Show();
    TqelsfTip* d = tips.Dialog();
    ProcessMessages();
    EXPECT_EQ(d->ProgressBar->GetMin(), 150);
    EXPECT_EQ(d->ProgressBar->GetMax(), 300);
    EXPECT_EQ(d->ProgressBar->GetPosition(), 200);
    EXPECT_FALSE(d->pnlProgress->GetVisible());
    // Panel heights follow their contents with minimums: the top is the greeting's bottom plus 2
    // or 41, whichever is larger, and the bottom is the check box's bottom plus 2 or 40. A
    // greeting ending at 30 gives 41, one ending at 50 gives 52.
    const int top = std::max(d->lblGreeting->GetTop() + d->lblGreeting->GetHeight() + 2, 41);
    const int bottom = std::max(d->chkShowNext->GetTop() + d->chkShowNext->GetHeight() + 2, 40);
    EXPECT_EQ(d->pnlTop->GetHeight(), top);
    EXPECT_EQ(d->pnlBottom->GetHeight(), bottom);
    // The centre panel takes 180 pixels, and showing progress adds 54 more.
    EXPECT_EQ(d->GetClientHeight(), top + 180 + bottom);
    tips.SetShowProgress(true);
    EXPECT_TRUE(d->pnlProgress->GetVisible());
    EXPECT_EQ(d->GetClientHeight(), top + 180 + bottom + 54);
    tips.SetProgressPos(250);
    tips.SetProgressStep(25);
    // StepIt moves by the step set on the component: 250 + 25 = 275.
    d->ProgressBar->StepIt();
    EXPECT_EQ(d->ProgressBar->GetPosition(), 275);
    tips.SetShowProgress(false);
    EXPECT_EQ(d->GetClientHeight(), top + 180 + bottom);
}

TEST_F(TipsTest, PanelsStackGreetingCentreCheckBoxThenProgress) {
    struct Case {
        const char* name;
        const char* greeting;
        bool progress;
    };
    const Case cases[] = {
        {"one line", "Welcome to #AppTitle#", false},
        {"one line, progress", "Welcome to #AppTitle#", true},
        {"two lines, progress", "Welcome to #AppTitle#\nA second line", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqelWelcomeTips tips(nullptr);
        tips.GetCaptionGreeting()->SetText(c.greeting);
        tips.SetShowProgress(c.progress);
        tips.Show();
        ProcessMessages();
        TqelsfTip* d = tips.Dialog();
        ASSERT_NE(d, nullptr);
        std::vector<TPanel*> order{d->pnlTop, d->pnlCenter, d->pnlBottom};
        if (c.progress) order.push_back(d->pnlProgress);
        int y = 0;
        // Each panel must start where the one before ended and span the client width; together
        // they fill the client height.
        for (TPanel* p : order) {
            SCOPED_TRACE(p->GetName());
            EXPECT_EQ(p->GetTop(), y);
            EXPECT_EQ(p->GetWidth(), d->GetClientWidth());
            y += p->GetHeight();
        }
        EXPECT_EQ(y, d->GetClientHeight());
        // The greeting is drawn in full above the information box.
        EXPECT_LE(d->lblGreeting->GetTop() + d->lblGreeting->GetHeight(), d->pnlTop->GetHeight());
        // Black pixels inside the greeting's bounds show that its text is drawn.
        EXPECT_TRUE(AnyPixelInRect(d->pnlTop, d->lblGreeting->BoundsRect(), 0x000000));
        d->Close();
        ProcessMessages();
    }
}

TEST_F(TipsTest, ButtonsAndHelp) {
    TqelWelcomeTips tips(nullptr);
    tips.SetVisibleButtons({qtbHelpContents, qtbHelpWhatsNew});
    tips.SetHelpContents(11);
    tips.SetHelpWhatsNew(22);
    std::vector<intptr_t> help;
    // Records the data passed with each help request.
    Application->SetOnHelp(THelpEvent([&](uint16_t, intptr_t data, bool& call, bool& result) {
        help.push_back(data);
        call = false;
        result = true;
    }));
    tips.Show();
    TqelsfTip* d = tips.Dialog();
    EXPECT_FALSE(d->btnNext->GetVisible());
    EXPECT_FALSE(d->btnClose->GetVisible());
    d->btnHelp->Click();
    d->btnWhatsNew->Click();
    Application->SetOnHelp(nullptr);
    // Help contents sends 11 and what's new sends 22, in click order.
    EXPECT_EQ(help, (std::vector<intptr_t>{11, 22}));
}

TEST_F(TipsTest, EventsReplaceTheIniFile) {
    TqelWelcomeTips tips(nullptr);
    tips.SetIniFileName(Write("tips.ini", kThreeTips));
    std::vector<int> indexes;
    // The event receives an index and supplies the text. Every call here gets index 0, so the
    // file's NextTip=3 plays no part once the event is set.
    tips.SetOnGetTip(TqelGetTipEvent([&](TObject*, int& index, std::string& text) {
        indexes.push_back(index);
        text = "tip " + std::to_string(index);
    }));
    bool stored = true;
    // The event is called with show preset to true, and its answer wins over the file's
    // ShowOnStartup=1.
    tips.SetOnGetShow(TqelShowDialogEvent([&](TObject*, bool& show) {
        EXPECT_TRUE(show); // preset
        show = false;
    }));
    tips.SetOnSetShow(TqelShowDialogEvent([&](TObject*, bool& show) { stored = show; }));
    EXPECT_FALSE(tips.GetShowDialog());
    EXPECT_EQ(Tips(tips, 2), (std::vector<std::string>{"tip 0", "tip 0", "tip 0"}));
    EXPECT_EQ(indexes, (std::vector<int>{0, 0, 0}));
    // Ticking the box reports true through OnSetShow.
    tips.Dialog()->chkShowNext->SetChecked(true);
    EXPECT_TRUE(stored);
}

TEST_F(TipsTest, MissingFilesWarnOncePerShow) {
    struct Case {
        const char* what;
        bool ini, shared;
        std::vector<std::string> warnings;
        std::string firstTip;
    };
    const std::string missing = (Dir / "missing.ini").string();
    const std::string shared = (Dir / "shared.ini").string();
    // Without an ini file only the ini warning appears, even when a shared file exists. With the
    // ini but no shared file, the shared warning appears and the first tip still comes from the
    // ini.
    const Case cases[] = {
        {"no ini file", false, false, {"Ini File \"" + missing + "\" was not found."}, ""},
        {"no shared file", true, false, {"Shared Tip File \"" + shared + "\" was not found."}, "three"},
        {"shared file without ini file", false, true, {"Ini File \"" + missing + "\" was not found."}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Warnings.clear();
        fs::remove(shared);
        TqelWelcomeTips tips(nullptr);
        tips.SetIniFileName(c.ini ? Write("tips.ini", kThreeTips) : missing);
        if (c.shared) Write("shared.ini", "[TIP TEXT]\r\nTip1=shared one\r\n");
        tips.SetSharedTipFileName(shared);
        tips.Show();
        EXPECT_EQ(Warnings, c.warnings);
        ASSERT_NE(tips.Dialog(), nullptr);
        EXPECT_EQ(tips.Dialog()->lblTip->GetCaption(), c.firstTip);
        // Closing the dialog closes both files, also a shared file opened without an ini file.
        tips.Dialog()->Close();
        ProcessMessages();
        EXPECT_EQ(tips.IniFile(), nullptr);
        EXPECT_EQ(tips.SharedTipFile(), nullptr);
        tips.Show();
        // Showing again warns again, so the count doubles.
        EXPECT_EQ(Warnings.size(), 2 * c.warnings.size());
    }
}

TEST_F(TipsTest, SharedTipFileHoldsTheTips) {
    TqelWelcomeTips tips(nullptr);
    const std::string ini = Write("tips.ini", "[TIPS]\r\nNextTip=2\r\n[TIP TEXT]\r\nTip1=local\r\n");
    tips.SetIniFileName(ini);
    tips.SetSharedTipFileName(Write("shared.ini", "[TIP TEXT]\r\nTip1=s1\r\nTip2=s2\r\n"));
    // Tip texts come from the shared file while NextTip is read and written in the local ini:
    // NextTip=2 gives "s2", then wraps to "s1" and "s2", and 3 is stored.
    EXPECT_EQ(Tips(tips, 2), (std::vector<std::string>{"s2", "s1", "s2"}));
    EXPECT_EQ(TIniFile(ini).ReadInteger("TIPS", "NextTip", 0), 3);
}

TEST_F(TipsTest, BrokenIniFilesGiveNoCrash) {
    struct Case {
        const char* what;
        std::string text;
        std::string firstTip;
    };
    // NextTip=-5 finds Tip-5 and the largest int finds its own tip, while a non-number or a gap
    // falls to Tip1. The last string is built with an explicit length of 29 so its leading NUL
    // byte is kept.
    const Case cases[] = {
        {"empty", "", ""},
        {"no tips section", "[TIPS]\r\nNextTip=2\r\n", ""},
        {"no TIPS section", "[TIP TEXT]\r\nTip1=a\r\nTip2=b\r\n", "a"},
        {"odd numbers", "[TIPS]\r\nNextTip=-5\r\n[TIP TEXT]\r\nTip-5=neg\r\nTip1=a\r\n", "neg"},
        {"huge number", "[TIPS]\r\nNextTip=2147483647\r\n[TIP TEXT]\r\nTip2147483647=last\r\n", "last"},
        {"not a number", "[TIPS]\r\nNextTip=abc\r\n[TIP TEXT]\r\nTip1=a\r\n", "a"},
        {"gap", "[TIPS]\r\nNextTip=3\r\n[TIP TEXT]\r\nTip1=a\r\nTip4=d\r\n", "a"},
        {"long line", "[TIPS]\r\nNextTip=1\r\n[TIP TEXT]\r\nTip1=" + std::string(100000, 'x') + "\r\n", ""},
        {"garbage", std::string("\0\xff[[[=]\r\n\x01=\x02\r\n[TIP TEXT\r\nTip1=z", 29), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TqelWelcomeTips tips(nullptr);
        tips.SetIniFileName(Write("broken.ini", c.text));
        EXPECT_NO_THROW(tips.Show());
        ASSERT_NE(tips.Dialog(), nullptr);
        // The long line is checked by length only: all 100000 characters must reach the label.
        if (std::string(c.what) == "long line") {
            EXPECT_EQ(tips.Dialog()->lblTip->GetCaption().size(), 100000u);
        } else {
            EXPECT_EQ(tips.Dialog()->lblTip->GetCaption(), c.firstTip);
        }
        // Next and Close must also work after each broken file.
        tips.Dialog()->btnNext->Click();
        tips.Dialog()->Close();
        ProcessMessages();
    }
}

TEST_F(TipsTest, DialogNeedsAWelcomeTipsOwner) {
    TForm* f = NewForm();
    const int before = f->ComponentCount();
    try {
        // Creating the dialog under an ordinary form throws this message, and the form's component
        // count shows that no dialog was left behind.
        CreateComponent<TqelsfTip>(f);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "This component must be owned by TqelCustomWelcomeTips");
    }
    EXPECT_EQ(f->ComponentCount(), before);
}

TEST_F(TipsTest, LoadedShowsWhenTheIniFileSaysSo) {
    const std::string path = Write("tips.ini", kThreeTips);
    TqelWelcomeTips source(nullptr);
    source.SetName("Tips1");
    source.SetIniFileName(path);
    const std::string text = WriteComponent(&source);
    // Loading the text shows the dialog because the ini says ShowOnStartup=1; the first tip is
    // "three" from NextTip=3.
    std::unique_ptr<TComponent> back(ReadComponent(text, nullptr, "tips.qfm"));
    auto* t = dynamic_cast<TqelWelcomeTips*>(back.get());
    ASSERT_NE(t->Dialog(), nullptr);
    EXPECT_EQ(t->Dialog()->lblTip->GetCaption(), "three");
    back.reset(); // the component goes with its dialog
    // With ShowOnStartup turned off in the file, loading the same text shows nothing.
    TIniFile(path).WriteBool("TIPS", "ShowOnStartup", false);
    std::unique_ptr<TComponent> again(ReadComponent(text, nullptr, "tips.qfm"));
    EXPECT_EQ(dynamic_cast<TqelWelcomeTips*>(again.get())->Dialog(), nullptr);
}

// Every way of cancelling the modal dialog ends it: it is hidden when Show returns and freed with the
// next message round, and the tips component forgets it.
TEST_F(TipsTest, ModalDialogCancelledIsHiddenAndFreed) {
    struct Case {
        const char* name;
        std::function<void(TqelsfTip*)> cancel;
    };
    const Case cases[] = {
        {"Close", [](TqelsfTip* d) { d->Close(); }},
        {"ModalResult", [](TqelsfTip* d) { d->SetModalResult(mrCancel); }},
        {"Close button", [](TqelsfTip* d) { d->btnClose->Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqelWelcomeTips tips(nullptr);
        tips.SetIniFileName(Write("tips.ini", kThreeTips));
        tips.SetShowModal(true);
        TqelsfTip* seen = nullptr;
        bool visibleInside = false;
        // The modal-begin hook is where the test acts. It skips forms other than the tips dialog,
        // records that the dialog is visible, then cancels it the case's way.
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
            seen = dynamic_cast<TqelsfTip*>(f);
            if (!seen) return;
            visibleInside = seen->GetVisible();
            c.cancel(seen);
        }));
        tips.Show();
        Application->SetOnModalBegin(nullptr);
        ASSERT_NE(seen, nullptr);
        EXPECT_TRUE(visibleInside);
        // Show may already have dropped the dialog; if it has not, the dialog must be hidden by
        // now.
        if (tips.Dialog()) {
            EXPECT_FALSE(tips.Dialog()->GetVisible());
        }
        ProcessMessages();
        EXPECT_EQ(tips.Dialog(), nullptr);
        // No tips form may be left among the screen's forms after the message round.
        for (int i = 0; i < Screen->FormCount(); ++i)
            EXPECT_EQ(dynamic_cast<TqelsfTip*>(Screen->Forms(i)), nullptr) << "a tips form is left";
    }
}

TEST_F(TipsTest, Snapshot) {
    TqelWelcomeTips tips(nullptr);
    tips.SetIniFileName(Write("tips.ini", kThreeTips));
    tips.SetShowProgress(true);
    tips.SetProgressPos(40);
    tips.SetVisibleButtons({qtbNextTip, qtbHelpContents, qtbHelpWhatsNew, qtbClose});
    tips.Show();
    ProcessMessages();
    SaveSnapshot(SnapshotPath("welcome_tips.png"));
    ASSERT_NE(tips.Dialog(), nullptr);
    // The tip and its heading are drawn on the info panel, not hidden beneath it.
    auto* d = tips.Dialog();
    // Black pixels inside each label's bounds on its parent show that the tip and its heading are
    // painted.
    for (TControl* c : {static_cast<TControl*>(d->lblTip), static_cast<TControl*>(d->lblDidYouKnow)}) {
        SCOPED_TRACE(c->GetName());
        EXPECT_TRUE(AnyPixelInRect(c->GetParent(), c->BoundsRect(), 0x000000));
    }
}

} // namespace
} // namespace qel
