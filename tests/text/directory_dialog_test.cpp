// The directory dialog: the options cascade, the edit-style coupling, path checks, the OK flow per
// option, the two layouts and the history.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

#include "foundation/form_factory.h"
#include "platform/core/files.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"
#include "text/dialog_edits.h"
#include "text/directory_dialog.h"
#include "text/directory_path.h"

namespace qel {
namespace {

using Opts = TqelDirectoryOptions;

// Each case primes options and edit style, sets a new option set, and checks what survives and the
// style afterwards. A conflicting flag added by the new set wins over one already present; when
// both arrive at once, the first listed in the case wins. Path-not-exist and create-prompt move a
// label style to edit, and hide-drive brings hide-net with it.
TEST(DirectoryOptions, SetterCascade) {
    struct Case {
        const char* name;
        Opts before;
        TqelDirEditStyle styleBefore;
        Opts set;
        Opts expected;
        TqelDirEditStyle styleAfter;
    } cases[] = {
        {"must exist newly set drops create",
         {},
         desLabel,
         {qdrPathMustExist, qdrCreate},
         {qdrPathMustExist},
         desLabel},
        {"must exist already set: create wins",
         {qdrPathMustExist},
         desEdit,
         {qdrPathMustExist, qdrCreate},
         {qdrCreate},
         desEdit},
        {"path not exist switches label to edit",
         {qdrPathMustExist},
         desLabel,
         {qdrPathNotExist},
         {qdrPathNotExist},
         desEdit},
        {"path not exist drops exist prompt",
         {},
         desCombo,
         {qdrPathNotExist, qdrExistPrompt},
         {qdrExistPrompt},
         desCombo},
        {"exist prompt newly set drops path not exist",
         {qdrPathNotExist},
         desEdit,
         {qdrPathNotExist, qdrExistPrompt},
         {qdrExistPrompt},
         desEdit},
        {"create prompt drops must exist",
         {qdrPathMustExist},
         desLabel,
         {qdrPathMustExist, qdrCreatePrompt},
         {qdrCreatePrompt},
         desEdit},
        {"hide drive adds hide net",
         {},
         desLabel,
         {qdrHideDrive},
         {qdrHideDrive, qdrHideNetConnect},
         desLabel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqelDirectoryDialog d(nullptr);
        // Options are stored under the edit style first, then the case's style is applied.
        d.SetDirEditStyle(desEdit);
        d.SetOptions(c.before);
        d.SetDirEditStyle(c.styleBefore);
        if (c.styleBefore == desLabel) d.SetOptions(c.before); // the label coupling added must-exist
        d.SetOptions(c.set);
        // The bit sets are compared so that a failure prints plain numbers.
        EXPECT_EQ(d.GetOptions().Bits(), c.expected.Bits());
        EXPECT_EQ(d.GetDirEditStyle(), c.styleAfter);
    }
}

// Options holding qdrCreate leave the edit style. Switching back to label replaces create with
// path-must-exist and keeps unrelated flags such as qdrUpdateHistory.
TEST(DirectoryOptions, BackToLabelRequiresExistingPaths) {
    TqelDirectoryDialog d(nullptr);
    d.SetOptions({qdrCreate, qdrUpdateHistory});
    EXPECT_EQ(d.GetDirEditStyle(), desEdit);
    d.SetDirEditStyle(desLabel);
    EXPECT_EQ(d.GetOptions().Bits(), (Opts{qdrPathMustExist, qdrUpdateHistory}).Bits());
}

// Builds the expected text of a message for a path, the same way the dialog builds the texts it
// shows.
std::string Msg(const char* text, const std::string& path) {
    return QelFormatDirMessage(text, path);
}

// Each typed path is resolved against base /home/me. Dot parts step within it, backslashes count
// as separators, and a trailing separator is kept. A doubled separator, any of | : * " ? < >, a
// control character, or a name of 256 characters is rejected. For "../../x", going up twice from
// /home/me reaches /, so it fails.
TEST(DirectoryPath, CheckTable) {
    const std::vector<std::string> vols{"/", "/media/usb"};
    const std::string base = "/home/me";
    // Names of 255 characters pass and names of 256 fail, pinning the limit at both sides.
    std::string long255(255, 'a'), long256(256, 'a');
    struct Case {
        std::string typed;
        bool ok;
        std::string path;  // when ok
        const char* error; // when not
    } cases[] = {
        {".", true, "/home/me", nullptr},
        {"..", true, "/home", nullptr},
        {"./x", true, "/home/me/x", nullptr},
        {"../x", true, "/home/x", nullptr},
        {"../../x", false, "", kQelDirInvalidFilename}, // would step up to the root
        {"x/y", true, "/home/me/x/y", nullptr},
        {"/", true, "/", nullptr},
        {"/tmp/", true, "/tmp/", nullptr},
        {"/tmp//x", false, "", kQelDirInvalidFilename},
        {"/tmp/a|b", false, "", kQelDirInvalidFilename},
        {"/tmp/a:b", false, "", kQelDirInvalidFilename},
        {"/tmp/a*b", false, "", kQelDirInvalidFilename},
        {"/tmp/a\"b", false, "", kQelDirInvalidFilename},
        {"/tmp/a?b", false, "", kQelDirInvalidFilename},
        {"/tmp/a<b>", false, "", kQelDirInvalidFilename},
        {std::string("/tmp/a\x01") + "b", false, "", kQelDirInvalidFilename},
        {"\\tmp\\x/y", true, "/tmp/x/y", nullptr}, // mixed separators
        {"/tmp/" + long255, true, "/tmp/" + long255, nullptr},
        {"/tmp/" + long256, false, "", kQelDirInvalidFilename},
    };
    // Accepted cases compare the resolved path. Rejected ones compare the message, which quotes
    // the typed text rather than a resolved path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TqelDirPathCheck r = QelCheckDirectoryPath(c.typed, base, vols);
        EXPECT_EQ(r.Ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.Path, c.path);
        } else {
            EXPECT_EQ(r.Message, Msg(c.error, c.typed));
        }
    }
    // Stepping up from a folder just below the root fails (the root would be left).
    EXPECT_FALSE(QelCheckDirectoryPath("../x", "/a", vols).Ok);
    // Pins the layout: the path, then the text, then the closing request, separated by CR LF.
    EXPECT_EQ(Msg(kQelDirInvalidFilename, "p"), "p\r\nInvalid Filename.\r\nPlease enter a different path.");
    // A path holding "%s" is shown as it is.
    EXPECT_EQ(Msg(kQelDirExistsWarning, "%s%n"),
              "%s%n\r\nThis path already exists.\r\nPlease enter a different path.");
}

// A scratch folder for the dialog runs.
class DirectoryDialogTest : public ControlsTest {
protected:
    // Scratch folder in the temp directory, named by process id and cleared first so leftovers of
    // an earlier run cannot change results. It holds one subfolder, "exists".
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("qel_dirdlg_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "exists");
        // Every message box the code raises is recorded as "Kind:Text" and answered with the
        // current `answer`, so no window waits for a user.
        SetDialogHook([this](TDialogRequest& r) {
            messages.push_back(r.Kind + ":" + r.Text);
            return answer;
        });
    }
    // Removes the scratch folder and everything created in it.
    void TearDown() override { std::filesystem::remove_all(root); }
    // Runs the dialog; `script` acts on the form once it is modal.
    bool Run(TqelDirectoryDialog& d, const std::function<void(TqelsfDirectoryDialog*)>& script) {
        // Only the directory form is handled. It records the client size, runs the script, then
        // sets mrCancel if the script left ModalResult at 0, so the modal run ends and Execute
        // returns false.
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
            auto* form = dynamic_cast<TqelsfDirectoryDialog*>(f);
            if (!form) return;
            last = {form->GetClientWidth(), form->GetClientHeight()};
            script(form);
            if (form->GetModalResult() == 0) form->SetModalResult(mrCancel);
        }));
        bool r = d.Execute();
        // The handler captures `script` and `d` by reference, so it is cleared before they go out
        // of scope.
        Application->SetOnModalBegin(nullptr);
        return r;
    }
    // Scratch folder made in SetUp and removed in TearDown.
    std::filesystem::path root;
    // Messages recorded by the dialog hook, in the order they were raised.
    std::vector<std::string> messages;
    // The hook's reply to every message; tests set mrYes or mrNo to answer questions.
    int answer = mrOk;
    // Client width and height of the directory form as it went modal, compared by the layout test.
    TPoint last;
};

// For each option set, the path is typed and OK clicked. The Execute result, the single message,
// whether fresh was created and the returned folder are all checked. fresh lies two levels below
// root, so creating it needs its parent too.
TEST_F(DirectoryDialogTest, OkFlowPerOption) {
    std::string exists = (root / "exists").string(), fresh = (root / "new" / "deep").string();
    // A regular file called "file" is made below, so a folder beneath it cannot be created.
    std::string blocked = (root / "file" / "sub").string();
    {
        FILE* f = fopen((root / "file").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    struct Case {
        const char* name;
        Opts options;
        std::string typed;
        int answer;
        bool result;
        std::string message; // the only message shown ("" for none)
        bool created;
    } cases[] = {
        {"existing, must exist", {qdrPathMustExist}, exists, mrOk, true, "", false},
        {"missing, must exist",
         {qdrPathMustExist},
         fresh,
         mrOk,
         false,
         "MessageBox:" + Msg(kQelDirNotExistWarning, fresh),
         false},
        {"existing, not exist",
         {qdrPathNotExist},
         exists,
         mrOk,
         false,
         "MessageBox:" + Msg(kQelDirExistsWarning, exists),
         false},
        {"existing, prompt yes",
         {qdrExistPrompt},
         exists,
         mrYes,
         true,
         "MessageBox:" + Msg(kQelDirExistsQuestion, exists),
         false},
        {"existing, prompt no",
         {qdrExistPrompt},
         exists,
         mrNo,
         false,
         "MessageBox:" + Msg(kQelDirExistsQuestion, exists),
         false},
        {"missing, create prompt no",
         {qdrCreatePrompt, qdrCreate},
         fresh,
         mrNo,
         false,
         "MessageBox:" + Msg(kQelDirNotExistQuestion, fresh),
         false},
        {"missing, create prompt yes",
         {qdrCreatePrompt, qdrCreate},
         fresh,
         mrYes,
         true,
         "MessageBox:" + Msg(kQelDirNotExistQuestion, fresh),
         true},
        {"bad name",
         {qdrCreate},
         root.string() + "/a|b",
         mrOk,
         false,
         "MessageBox:" + Msg(kQelDirInvalidFilename, root.string() + "/a|b"),
         false},
        {"no validation takes it as typed", {qdrNoValidate}, exists + "/", mrOk, true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // fresh is removed before each case, so the created flag reflects this case only.
        std::filesystem::remove_all(root / "new");
        messages.clear();
        // The hook returns this for the question a case raises: mrYes accepts, mrNo refuses.
        answer = c.answer;
        TqelDirectoryDialog d(nullptr);
        // Edit style is set so that edDir is the field that takes the typed path.
        d.SetDirEditStyle(desEdit);
        d.SetOptions(c.options);
        bool r = Run(d, [&](TqelsfDirectoryDialog* f) {
            f->edDir->SetText(c.typed);
            f->btnOK->Click();
        });
        EXPECT_EQ(r, c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        }
        EXPECT_EQ(std::filesystem::is_directory(fresh), c.created);
        // On success the chosen folder must match what was typed, apart from a trailing delimiter.
        // The qdrNoValidate case types "exists/" and may get it back either way.
        if (r) {
            EXPECT_EQ(ExcludeTrailingPathDelimiter(d.GetDirectory()), ExcludeTrailingPathDelimiter(c.typed));
        }
    }
    // A folder that cannot be created is reported with its reason and the dialog stays open.
    messages.clear();
    answer = mrOk;
    TqelDirectoryDialog d(nullptr);
    d.SetOptions({qdrCreate});
    bool stayed = false;
    // The click alone must not close the form. `stayed` reads ModalResult right after it, and Run
    // then cancels, so Execute returns false.
    bool r = Run(d, [&](TqelsfDirectoryDialog* f) {
        f->edDir->SetText(blocked);
        f->btnOK->Click();
        stayed = f->GetModalResult() == 0;
    });
    EXPECT_FALSE(r);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.size(), 1u);
    // A prefix check via rfind at 0: the path and the fixed sentence must lead, and the reason
    // after them is not compared.
    EXPECT_EQ(messages[0].rfind("MessageBox:" + blocked + "\r\nThe path could not be created.\r\n", 0), 0u)
        << messages[0];
}

// With the glyph-button style, bbtnOK replaces btnOK. The missing-folder warning is then recorded
// as a MessageDlg rather than a MessageBox.
TEST_F(DirectoryDialogTest, GlyphButtonsAskThroughMessageDialogs) {
    std::string fresh = (root / "nope").string();
    TqelDirectoryDialog d(nullptr);
    d.SetDirButtonStyle(dbsBitBtn);
    d.SetDirEditStyle(desEdit);
    bool r = Run(d, [&](TqelsfDirectoryDialog* f) {
        EXPECT_TRUE(f->bbtnOK->GetVisible());
        EXPECT_FALSE(f->btnOK->GetVisible());
        f->edDir->SetText(fresh);
        f->bbtnOK->Click();
    });
    EXPECT_FALSE(r);
    EXPECT_EQ(messages, std::vector<std::string>{"MessageDlg:" + Msg(kQelDirNotExistWarning, fresh)});
}

// For each style and option set, the test checks the button positions, which buttons are shown,
// and the client size. With all four buttons at the bottom, lefts go 329 - 77 = 252, then 168, 84
// and 0. With three, the first starts at 84, and a hidden button stays at (4, 228).
TEST_F(DirectoryDialogTest, LayoutCoordinates) {
    struct Case {
        const char* name;
        TqelDirDialogStyle style;
        Opts options;
        TPoint ok, cancel, help, net;
        bool helpShown, netShown;
        TPoint client;
    } cases[] = {
        // Packed from the drive box's right edge (329) leftwards, 77 wide with 7 between.
        {"bottom, defaults",
         ddsBtnBottom,
         {qdrPathMustExist},
         {84, 228},
         {168, 228},
         {4, 228},
         {252, 228},
         false,
         true,
         {334, 261}},
        {"bottom, help, no net",
         ddsBtnBottom,
         {qdrShowHelp, qdrHideNetConnect},
         {84, 228},
         {168, 228},
         {252, 228},
         {4, 228},
         true,
         false,
         {334, 261}},
        {"bottom, help and net",
         ddsBtnBottom,
         {qdrShowHelp},
         {0, 228},
         {84, 228},
         {168, 228},
         {252, 228},
         true,
         true,
         {334, 261}},
        {"right, help and net",
         ddsBtnRight,
         {qdrShowHelp},
         {337, 8},
         {337, 39},
         {337, 74},
         {337, 109},
         true,
         true,
         {418, 223}},
        {"right, net only",
         ddsBtnRight,
         {},
         {337, 8},
         {337, 39},
         {4, 228},
         {337, 74},
         false,
         true,
         {418, 223}},
        {"bottom, hidden drive",
         ddsBtnBottom,
         {qdrHideDrive},
         {168, 180},
         {252, 180},
         {4, 228},
         {4, 228},
         false,
         false,
         {334, 213}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqelDirectoryDialog d(nullptr);
        d.SetDirDialogStyle(c.style);
        d.SetOptions(c.options);
        // Positions are read while the form is modal, after the dialog has laid it out.
        Run(d, [&](TqelsfDirectoryDialog* f) {
            EXPECT_EQ(TPoint(f->btnOK->GetLeft(), f->btnOK->GetTop()), c.ok);
            EXPECT_EQ(TPoint(f->btnCancel->GetLeft(), f->btnCancel->GetTop()), c.cancel);
            EXPECT_EQ(f->btnHelp->GetVisible(), c.helpShown);
            EXPECT_EQ(f->btnNetwork->GetVisible(), c.netShown);
            if (c.helpShown) {
                EXPECT_EQ(TPoint(f->btnHelp->GetLeft(), f->btnHelp->GetTop()), c.help);
            }
            if (c.netShown) {
                EXPECT_EQ(TPoint(f->btnNetwork->GetLeft(), f->btnNetwork->GetTop()), c.net);
                EXPECT_FALSE(f->btnNetwork->GetEnabled()); // no network here
            }
            EXPECT_EQ(f->GetCaption(), "Choose Folder");
            // Two layouts are also saved as PNG files after messages are pumped, so the window is
            // painted when captured.
            if (std::string(c.name) == "bottom, defaults") {
                ProcessMessages();
                SaveWindowPng(f->Handle(), SnapshotPath("dirdialog_bottom.png"));
            }
            if (std::string(c.name) == "right, help and net") {
                ProcessMessages();
                SaveWindowPng(f->Handle(), SnapshotPath("dirdialog_right.png"));
            }
        });
        // `last` was filled by Run's handler as the form went modal.
        EXPECT_EQ(last, c.client);
    }
}

// Directory label style gives the "Choose Directory" caption and the Directories label. Combo edit
// style shows cboDir, filled from the history and opened at Directory, and qdrNoChangeDrive
// disables the drive box.
TEST_F(DirectoryDialogTest, StylesCaptionsAndStartFolder) {
    TqelDirectoryDialog d(nullptr);
    d.SetDirLabelStyle(dlsDirectory);
    d.SetDirEditStyle(desCombo);
    d.GetHistoryList()->SetCommaText("/a,/b");
    d.SetDirectory((root / "exists").string());
    d.SetOptions({qdrNoChangeDrive});
    Run(d, [&](TqelsfDirectoryDialog* f) {
        EXPECT_EQ(f->GetCaption(), "Choose Directory");
        EXPECT_TRUE(f->lblDirCaptionDirectories->GetVisible());
        EXPECT_FALSE(f->lblDirCaptionFolders->GetVisible());
        EXPECT_FALSE(f->lblDir->GetVisible());
        EXPECT_TRUE(f->cboDir->GetVisible());
        EXPECT_EQ(f->cboDir->GetItems()->GetCommaText(), "/a,/b");
        EXPECT_EQ(f->cboDir->GetText(), (root / "exists").string());
        EXPECT_FALSE(f->DriveComboBox1->GetEnabled());
        // Opening the parent in the list puts it into the combo box.
        f->DirectoryListBox1->SetDirectory(root.string());
        EXPECT_EQ(f->cboDir->GetText(), root.string());
    });
    // A title replaces the default caption. The start folder set here does not exist, which the
    // dialog should report once before opening anyway.
    d.SetTitle("Pick one");
    d.SetDirectory((root / "missing").string());
    messages.clear();
    Run(d, [&](TqelsfDirectoryDialog* f) { EXPECT_EQ(f->GetCaption(), "Pick one"); });
    // The start folder that does not exist was reported, and the dialog went on.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing"), std::string::npos);
}

// Under the options the dialog starts with, a chosen folder already in the history moves to the
// front without a copy, so "/x,/y,a,/z" becomes "a,/x,/y,/z". A new folder is put in front,
// growing the list from 4 to 5.
TEST_F(DirectoryDialogTest, HistoryMovesTheChosenFolderToTheTop) {
    std::string a = (root / "exists").string();
    TqelDirectoryDialog d(nullptr);
    d.SetDirEditStyle(desEdit);
    d.GetHistoryList()->SetCommaText("/x,/y," + a + ",/z");
    // `a` is captured by reference, so reassigning it changes the folder that the next call types.
    auto choose = [&] {
        return Run(d, [&](TqelsfDirectoryDialog* f) {
            f->edDir->SetText(a);
            f->btnOK->Click();
        });
    };
    ASSERT_TRUE(choose());
    EXPECT_EQ(d.GetHistoryList()->GetCommaText(), a + ",/x,/y,/z");
    std::filesystem::create_directories(root / "other");
    a = (root / "other").string();
    ASSERT_TRUE(choose());
    EXPECT_EQ(d.GetHistoryList()->Count(), 5);
    EXPECT_EQ(d.GetHistoryList()->Get(0), a);
    // Without qdrUpdateHistory the history stays.
    d.SetOptions({qdrPathMustExist});
    a = (root / "exists").string();
    ASSERT_TRUE(choose());
    EXPECT_EQ(d.GetHistoryList()->Get(0), (root / "other").string());
}

// Reuses the scratch folder and dialog hook for the edit controls that open dialogs.
class DialogEditTest : public DirectoryDialogTest {};

// A new directory edit starts empty, with ClickOnEnterKey on and AutoClick holding just
// qclEnterKey. Enter then runs BeforeExecute, the dialog and AfterExecute, which already sees the
// chosen text. Turning ClickOnEnterKey off empties AutoClick, and Enter then runs nothing and
// keeps the text.
TEST_F(DialogEditTest, EnterRunsTheDialogUnlessClickOnEnterKeyIsOff) {
    TForm* form = NewForm();
    auto* e = Make<TqelDirectoryEdit>(form, "dirEdit", TRect(10, 10, 200, 31));
    EXPECT_EQ(e->GetText(), ""); // the text does not follow the name
    EXPECT_TRUE(e->GetClickOnEnterKey());
    EXPECT_EQ(e->GetAutoClick().Bits(), (TqelAutoClicks{qclEnterKey}).Bits());
    std::vector<std::string> order;
    e->SetBeforeExecute([&](TObject*) { order.push_back("before"); });
    e->SetAfterExecute([&](TObject*) { order.push_back("after:" + e->GetText()); });
    std::string target = (root / "exists").string();
    e->GetDirDialog()->SetDirEditStyle(desEdit);
    form->Show();
    e->SetFocus();
    ProcessMessages();
    // The modal dialog is answered by typing the target and clicking OK. Unlike Run, this handler
    // has no cancel fallback.
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
        if (auto* dlg = dynamic_cast<TqelsfDirectoryDialog*>(f)) {
            order.push_back("dialog");
            dlg->edDir->SetText(target);
            dlg->btnOK->Click();
        }
    }));
    PressKey(VK_RETURN);
    EXPECT_EQ(order, (std::vector<std::string>{"before", "dialog", "after:" + target}));
    order.clear();
    e->SetClickOnEnterKey(false);
    EXPECT_TRUE(e->GetAutoClick().Empty());
    e->SetText("kept");
    PressKey(VK_RETURN);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(e->GetText(), "kept");
    Application->SetOnModalBegin(nullptr);
}

// OnDlgShow set on a file edit must land on the inner dialog's OnShow. The open edit defaults to
// an all-files filter and ofHideReadOnly, and the save edit wraps a TSaveDialog.
TEST_F(DialogEditTest, FileEditEventsLiveOnTheInnerDialog) {
    TForm* form = NewForm();
    auto* e = Make<TqelFileOpenEdit>(form, "openEdit", TRect(10, 10, 200, 31));
    int shows = 0;
    e->SetOnDlgShow([&](TObject*) { ++shows; });
    EXPECT_TRUE(static_cast<bool>(e->GetOpenDialog()->Dialog()->GetOnShow()));
    EXPECT_EQ(e->GetOpenDialog()->GetFilter(), "All Files (*.*)|*.*");
    EXPECT_EQ(e->GetOpenDialog()->GetOptions().Bits(), (TOpenOptions{ofHideReadOnly}).Bits());
    auto* s = Make<TqelFileSaveEdit>(form, "saveEdit", TRect(10, 40, 200, 61));
    EXPECT_NE(dynamic_cast<TSaveDialog*>(s->GetSaveDialog()->Dialog()), nullptr);
    // The dialog's answer becomes the text.
    std::string file = (root / "exists" / "a.txt").string();
    {
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    e->GetOpenDialog()->SetInitialDir((root / "exists").string());
    e->GetOpenDialog()->SetOptions({ofHideReadOnly, ofNoChangeDir});
    // This hook replaces the fixture's, so messages are no longer recorded. An open request is
    // answered with "a.txt" and mrOk, and any other request gets -1.
    SetDialogHook([&](TDialogRequest& r) {
        if (r.Kind == "OpenDialog" && r.Value) {
            *r.Value = "a.txt";
            return static_cast<int>(mrOk);
        }
        return -1;
    });
    // Character 13 (Enter) runs the open dialog. The text becomes the full path, joined onto the
    // initial directory.
    e->Perform(WM_CHAR, 13);
    EXPECT_EQ(e->GetText(), file);
    EXPECT_TRUE(e->GetOpenDialog()->GetResult());
}

} // namespace
} // namespace qel

namespace qel {

// An application's own directory window, put in through the form factory.
class TMyDirectoryForm : public TqelsfDirectoryDialog {
    // The class macros give this form the StaticClass and ClassName that the factory test relies
    // on.
    QEL_CLASS(TMyDirectoryForm, TqelsfDirectoryDialog)
    using TqelsfDirectoryDialog::TqelsfDirectoryDialog;
};
QEL_IMPLEMENT_CLASS(TMyDirectoryForm)

namespace {

// While TMyDirectoryForm is registered for the dialog's form class, Execute shows that subclass.
// Registering the base class again undoes the swap before any check, so a failure cannot leave it
// in place for later tests.
TEST_F(DirectoryDialogTest, FormFactoryGivesTheSubstitutedWindow) {
    FormFactory()->RegisterFormClass(TqelsfDirectoryDialog::StaticClass(), TMyDirectoryForm::StaticClass());
    TqelDirectoryDialog d(nullptr);
    std::string cls;
    Run(d, [&](TqelsfDirectoryDialog* f) { cls = f->ClassName(); });
    FormFactory()->RegisterForm(TqelsfDirectoryDialog::StaticClass());
    EXPECT_EQ(cls, "TMyDirectoryForm");
    Run(d, [&](TqelsfDirectoryDialog* f) { cls = f->ClassName(); });
    EXPECT_EQ(cls, "TqelsfDirectoryDialog");
}

} // namespace
} // namespace qel
