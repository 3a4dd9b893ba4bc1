// The print and printer setup dialogs driven by keys and by the dialog hook, over the program's printer.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/controls/printdlg.h"
#include "platform/core/files.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder and the default printer, and a dialog hook that says Yes
// to every MessageDlg while recording its text. Any other kind of request returns -1, so those
// dialogs run and are answered by the scripted keys and clicks.
struct PrintDlgTest : ControlsTest {
    std::string Dir;
    std::vector<std::string> Messages;
    void SetUp() override {
        ControlsTest::SetUp();
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing a folder.
        Dir = GetTempPath() + "qel_printdlg_" + std::to_string(::getpid());
        // Removing the folder first clears anything left over from an earlier run with the same
        // id.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        SetPrinter(nullptr); // a fresh default printer
        SetDialogHook([this](TDialogRequest& r) {
            if (r.Kind == "MessageDlg") {
                Messages.push_back(r.Text);
                return static_cast<int>(mrYes);
            }
            return -1;
        });
    }
    void TearDown() override {
        // The printer is reset again so copies and the output file do not carry over into the next
        // test.
        SetPrinter(nullptr);
        // The error_code overload keeps a failed cleanup from throwing inside TearDown.
        std::error_code ec;
        fs::remove_all(Dir, ec);
        ControlsTest::TearDown();
    }
    void OnModal(std::function<void(TCustomForm*)> script) {
        Application->SetOnModalBegin(
            TNotifyEvent([script](TObject* f) { script(static_cast<TCustomForm*>(f)); }));
    }
    void SetFocusTo(TWinControl* c) {
        c->SetFocus();
        ProcessMessages();
    }
    // The text is typed over a full selection, as a user would do it, so it replaces the old
    // contents.
    void Replace(TEdit* e, const std::string& text) {
        SetFocusTo(e);
        e->SelectAll();
        TypeText(text);
    }
};

TEST_F(PrintDlgTest, PrintDialogByKeysSetsRangeCopiesAndTheOutputFile) {
    TPrintDialog dlg(nullptr);
    dlg.SetMinPage(1);
    dlg.SetMaxPage(9);
    // Only page numbers are allowed, so the Selection choice is expected to be disabled.
    dlg.SetOptions(TPrintDialogOptions{poPageNums});
    std::vector<std::string> printers;
    bool selectionEnabled = true;
    OnModal([&](TCustomForm* f) {
        for (int i = 0; i < dlg.PrinterCombo()->GetItems()->Count(); ++i)
            printers.push_back(dlg.PrinterCombo()->GetItems()->Get(i));
        selectionEnabled = dlg.SelectionButton()->GetEnabled();
        Replace(dlg.FromEdit(), "2");
        Replace(dlg.ToEdit(), "4");
        Replace(dlg.CopiesEdit(), "3");
        // The file name is typed without an extension; the printer ends up with ".pdf" added, as
        // checked below.
        Replace(dlg.FileEdit(), Dir + "/out");
        SaveWindowPng(f->Handle(), SnapshotPath("printdlg_print.png"));
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    ASSERT_FALSE(printers.empty());
    EXPECT_EQ(printers[0], TPrinter::DefaultPrinterName());
    EXPECT_FALSE(selectionEnabled);
    EXPECT_EQ(dlg.GetPrintRange(), prPageNums);
    EXPECT_EQ(dlg.GetFromPage(), 2);
    EXPECT_EQ(dlg.GetToPage(), 4);
    EXPECT_EQ(dlg.GetCopies(), 3);
    EXPECT_EQ(Printer()->GetCopies(), 3);
    EXPECT_EQ(Printer()->GetFileName(), Dir + "/out.pdf");
    EXPECT_TRUE(Messages.empty());
    // The printer then writes where the dialog said.
    Printer()->BeginDoc();
    Printer()->GetCanvas()->TextOut(100, 100, "Hello");
    Printer()->EndDoc();
    EXPECT_TRUE(FileExists(Dir + "/out.pdf"));
}

// Each case has one bad field. Pressing Enter leaves the dialog up, with a modal result of 0, and
// produces one message. The hook answers that message, Execute then reports false, and the printer
// keeps 1 copy.
TEST_F(PrintDlgTest, PrintDialogRefusesBadInput) {
    struct Case {
        const char* from;
        const char* to;
        const char* copies;
        std::string file;
        const char* message;
    };
    const std::string missing = "/nonexistent-folder-qel/x.pdf";
    const Case cases[] = {
        {"1", "2", "0", "a.pdf", "copies must be between 1 and 999"},
        {"1", "2", "abc", "a.pdf", "copies must be between 1 and 999"},
        {"0", "2", "1", "a.pdf", "within 1 and 9"},
        {"5", "3", "1", "a.pdf", "first page is after the last"},
        {"1", "2", "1", "", "name of the file"},
        {"1", "2", "1", missing, "Path does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TPrintDialog dlg(nullptr);
        dlg.SetMinPage(1);
        dlg.SetMaxPage(9);
        dlg.SetOptions(TPrintDialogOptions{poPageNums});
        dlg.SetPrintRange(prPageNums);
        Messages.clear();
        bool stillUp = false;
        OnModal([&](TCustomForm* f) {
            dlg.FromEdit()->SetText(c.from);
            dlg.ToEdit()->SetText(c.to);
            dlg.CopiesEdit()->SetText(c.copies);
            // Empty and absolute names are used as they are; relative names are placed under the
            // test folder.
            dlg.FileEdit()->SetText(c.file.empty() || c.file[0] == '/' ? c.file : Dir + "/" + c.file);
            PressKey(VK_RETURN);
            stillUp = f->GetModalResult() == 0;
        });
        EXPECT_FALSE(dlg.Execute());
        EXPECT_TRUE(stillUp);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find(c.message), std::string::npos) << Messages[0];
        EXPECT_EQ(Printer()->GetCopies(), 1);
    }
}

// The hook writes the file name into the request and answers OK. The answer passes the same checks
// as typed input, so a missing folder or 1000 copies is refused and leaves the printer untouched.
TEST_F(PrintDlgTest, HookAnswersGoThroughTheSameChecks) {
    struct Case {
        std::string file;
        int copies;
        bool ok;
    };
    const Case cases[] = {
        {Dir + "/scripted.pdf", 2, true},
        {"/nonexistent-folder-qel/x.pdf", 2, false},
        {Dir + "/c.pdf", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The printer is reset for every case so settings from the accepted case cannot leak into
        // the refused ones.
        SetPrinter(nullptr);
        TPrintDialog dlg(nullptr);
        dlg.SetCopies(c.copies);
        std::string kind;
        SetDialogHook([&](TDialogRequest& r) {
            kind = r.Kind;
            *r.Value = c.file;
            return static_cast<int>(mrOk);
        });
        EXPECT_EQ(dlg.Execute(), c.ok);
        EXPECT_EQ(kind, "PrintDialog");
        EXPECT_EQ(Printer()->GetFileName(), c.ok ? c.file : std::string());
        EXPECT_EQ(Printer()->GetCopies(), c.ok ? c.copies : 1);
    }
}

TEST_F(PrintDlgTest, PrinterSetupChoosesPaperAndOrientation) {
    TPrinterSetupDialog dlg(nullptr);
    std::string paperFirst;
    OnModal([&](TCustomForm* f) {
        paperFirst = dlg.PaperCombo()->GetText();
        SetFocusTo(dlg.PaperCombo());
        PressKey(VK_DOWN); // Letter
        ClickControl(dlg.LandscapeButton(), 3, 5);
        SaveWindowPng(f->Handle(), SnapshotPath("printdlg_setup.png"));
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(paperFirst, "A4");
    EXPECT_EQ(Printer()->GetOrientation(), poLandscape);
    EXPECT_EQ(Printer()->GetPaperWidth(), 2159);
    EXPECT_EQ(Printer()->GetPaperHeight(), 2794);
    EXPECT_GT(Printer()->GetPageWidth(), Printer()->GetPageHeight());
    // Cancel leaves the printer alone.
    OnModal([&](TCustomForm*) {
        ClickControl(dlg.PortraitButton(), 3, 5);
        PressKey(VK_ESCAPE);
    });
    // Cancelling after the Portrait click returns false and the printer stays in landscape.
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(Printer()->GetOrientation(), poLandscape);
}

} // namespace
} // namespace qel
