// The report memo: the strict read-only key and mouse filter, two memos mirroring each other without
// echoing, and printing its lines through the PDF printer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "navigation/ro_memo.h"
#include "platform/core/filer.h"
#include "platform/printer/printers.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/printer/pdf_render.h"

namespace qel {
namespace {

class ROMemoTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(20, 20, 600, 300);
        A = Make<TqelROMemo>(Form, "memA", TRect{0, 0, 250, 200});
        B = Make<TqelROMemo>(Form, "memB", TRect{300, 0, 550, 200});
        for (TqelROMemo* m : {A, B}) {
            std::string text;
            for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
            m->GetLines()->SetText(text);
            m->SetWordWrap(false);
        }
        Form->Show();
        // Pumping messages after Show finishes the pending show work before any test sends
        // messages to the memos.
        ProcessMessages();
    }
    // Index of the first visible line, read from the memo with EM_GETFIRSTVISIBLELINE.
    static int Top(TqelROMemo* m) { return static_cast<int>(m->Perform(EM_GETFIRSTVISIBLELINE)); }
    TForm* Form = nullptr;
    TqelROMemo *A = nullptr, *B = nullptr;
};

TEST_F(ROMemoTest, MutuallySyncedMemosScrollTogetherWithoutALoop) {
    A->SetSyncMemo(B);
    B->SetSyncMemo(A);
    // Naming a memo as its own partner is ignored: the next check shows A's partner is still B.
    A->SetSyncMemo(A); // never itself
    EXPECT_EQ(A->GetSyncMemo(), B);
    A->Perform(EM_LINESCROLL, 0, 10);
    EXPECT_EQ(Top(A), 10);
    EXPECT_EQ(Top(B), 10);
    B->Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(Top(B), 11);
    EXPECT_EQ(Top(A), 11);
    // A and B both stood at 11, so scrolling B up 5 leaves both at 11 - 5 = 6.
    B->Perform(EM_LINESCROLL, 0, -5);
    EXPECT_EQ(Top(A), 6);
    // Neither memo is still flagged as being driven once a mirrored scroll has returned, so a
    // partner's echo does not bounce back.
    EXPECT_FALSE(A->Driven());
    EXPECT_FALSE(B->Driven());

    // Without vertical mirroring only the memo itself scrolls.
    A->SetSyncOptions({qmsCaret});
    A->Perform(EM_LINESCROLL, 0, 20);
    // 6 + 20 = 26 for A, while B stays at 6 because qmsVScroll is no longer in A's options.
    EXPECT_EQ(Top(A), 26);
    EXPECT_EQ(Top(B), 6);

    // The caret keys take the partner's caret along.
    A->SetSyncOptions({qmsCaret, qmsVScroll});
    A->SetFocus();
    // Ctrl+End sends A's caret to the end of the text. With qmsCaret and qmsVScroll set, B's caret
    // and top line must end up the same as A's.
    PressKey(VK_END, {ssCtrl});
    ProcessMessages();
    EXPECT_EQ(B->GetSelStart(), A->GetSelStart());
    EXPECT_EQ(Top(B), Top(A));

    // A freed partner is forgotten.
    delete B;
    B = nullptr;
    EXPECT_EQ(A->GetSyncMemo(), nullptr);
    // A scroll after the partner is gone must not reach the freed memo.
    A->Perform(EM_LINESCROLL, 0, -3);
}

TEST_F(ROMemoTest, ReadOnlyPassesOnlyMovingKeys) {
    A->SetReadOnly(true);
    A->SetFocus();
    ProcessMessages();
    // The caret starts at the very beginning so that the moving keys have room to move.
    A->Perform(EM_SETSEL, 0, 0);
    const std::string before = A->GetLines()->GetText();
    struct Case {
        int Key;
        TShiftState Shift;
        bool Moves; // whether the caret may move
    };
    // Plain and Ctrl caret moves pass. Shift selections, Delete, Backspace, Enter and a printable
    // key are all swallowed.
    const Case cases[] = {
        {VK_DOWN, {}, true},       {VK_NEXT, {}, true},         {VK_END, {ssCtrl}, true},
        {VK_HOME, {ssCtrl}, true}, {VK_DOWN, {ssShift}, false}, {VK_END, {ssShift, ssCtrl}, false},
        {VK_DELETE, {}, false},    {VK_BACK, {}, false},        {VK_RETURN, {}, false},
        {'X', {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        const int start = A->GetSelStart();
        PressKey(c.Key, c.Shift);
        ProcessMessages();
        EXPECT_EQ(A->GetLines()->GetText(), before);
        // This is checked for every case, so even the Shift cases must leave nothing selected.
        EXPECT_EQ(A->GetSelLength(), 0) << "nothing selected";
        // For the moving keys only the text and the empty selection are checked, not where the
        // caret went.
        if (!c.Moves) {
            EXPECT_EQ(A->GetSelStart(), start);
        }
    }
    TypeText("abc");
    EXPECT_EQ(A->GetLines()->GetText(), before);
    // A click only takes the focus: the caret stays.
    B->SetFocus();
    // A is not focused when its caret is put at 3, so the click at (100, 100) has to give the
    // focus without placing the caret.
    A->Perform(EM_SETSEL, 3, 3);
    ClickControl(A, 100, 100);
    EXPECT_TRUE(A->Focused());
    EXPECT_EQ(A->GetSelStart(), 3);
    // The memo answers the non-client hit test with HTNOWHERE.
    EXPECT_EQ(A->Perform(WM_NCHITTEST, 0, 0), HTNOWHERE);
    // Writable again: keys edit.
    A->SetReadOnly(false);
    TypeText("z");
    EXPECT_NE(A->GetLines()->GetText(), before);
}

TEST_F(ROMemoTest, PrintsItsLinesPageByPage) {
    if (!testing_pdf::HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo not installed";
    // The process id in the file name keeps test programs that run at once from writing the same
    // PDF.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qel_romemo_" + std::to_string(getpid()) + ".pdf"))
            .string();
    TPrinter* p = Printer();
    p->SetFileName(file);
    A->SetPrintLines(40);
    // 100 lines at 40 a page is 40 + 40 + 20, which is three pages.
    A->Print(); // 100 lines, 40 a page
    const std::string info = testing_pdf::RunCommand("pdfinfo '" + file + "' 2>&1");
    EXPECT_EQ(testing_pdf::InfoField(info, "Pages"), "3") << info;
    // At 300 dpi sixty 600-dpi lines fit, but 255 do not: pages hold only what fits.
    A->SetPrintLines(255);
    std::string text;
    for (int i = 0; i < 255; ++i) text += "x\n";
    A->GetLines()->SetText(text);
    A->Print();
    const std::string info2 = testing_pdf::RunCommand("pdfinfo '" + file + "' 2>&1");
    // Asking for 255 lines a page still gives at least two pages, because a page holds only the
    // lines that fit.
    EXPECT_GE(std::stoi(testing_pdf::InfoField(info2, "Pages")), 2) << info2;
    std::filesystem::remove(file);
}

TEST_F(ROMemoTest, SyncMemosNameEachOtherInAFormFile) {
    A->SetSyncMemo(B);
    B->SetSyncMemo(A);
    const std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("SyncMemo = memB"), std::string::npos) << text;
    EXPECT_NE(text.find("SyncMemo = memA"), std::string::npos) << text;
    // A fresh empty form reads the written text back. Track hands it to the harness to free.
    auto* copy = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    Track(copy);
    ReadComponentText(text, copy);
    auto* a = dynamic_cast<TqelROMemo*>(copy->FindComponent("memA"));
    auto* b = dynamic_cast<TqelROMemo*>(copy->FindComponent("memB"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetSyncMemo(), b);
    EXPECT_EQ(b->GetSyncMemo(), a);
    TMemo plain(nullptr);
    // Only a TqelROMemo can be a partner: a plain TMemo raises EInvalidOperation.
    EXPECT_THROW(A->SetSyncMemoRef(&plain), EInvalidOperation);
}

} // namespace
} // namespace qel
