// The popup editors' file, print, colour and font commands, and the window styles they open in, driven
// through scripted answers to their dialogs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "navigation/field_editors.h"
#include "platform/controls/clipbrd.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/graphics/images.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/picture.h"
#include "platform/printer/printers.h"
#include "tests/navigation/screen_hub.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/data/mem_dataset.h"
#include "tests/text/rich_text_files.h"

namespace qel::test {
namespace {

using rich_text_files::TempDir;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, so
// PdfPages then counts 0.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts page objects in a PDF by scanning for "/Type /Page" (11 characters) and skipping hits
// followed by 's', which are "/Type /Pages" tree nodes. A hit ending exactly at the last byte is
// not counted, and each search resumes one byte after the previous hit.
int PdfPages(const std::string& path) {
    const std::string bytes = ReadAll(path);
    int pages = 0;
    for (size_t p = bytes.find("/Type /Page"); p != std::string::npos; p = bytes.find("/Type /Page", p + 1))
        if (p + 11 < bytes.size() && bytes[p + 11] != 's') ++pages;
    return pages;
}

// One scripted answer to a dialog of a kind: the result, and what to do to the dialog first.
struct TAnswer {
    // Matched against TDialogRequest::Kind by the dialog hook.
    std::string Kind;
    // What the hook returns as the dialog's modal result.
    int Result;
    // Runs on the request before Result is returned, e.g. to read the dialog's settings or fill in
    // a file name; may be empty.
    std::function<void(TDialogRequest&)> Before;
};

// Fixture for the popup editors: a one-row dataset with Id, memo Notes and graphic Pic, a shown
// host form, and a dialog hook that answers every dialog from the Answers queue, so no test ever
// blocks on a real dialog.
class EditorCommandsTest : public ControlsTest {
protected:
    void SetUp() override {
        Data.FieldDefs()->Add("Id", ftInteger, 0, true);
        Data.FieldDefs()->Add("Notes", ftMemo);
        Data.FieldDefs()->Add("Pic", ftGraphic);
        Data.AddRow({1, "first line\nsecond line", ""});
        Data.Open();
        Form = NewForm();
        Form->SetBounds(40, 40, 500, 300);
        Form->Show();
        ProcessMessages();
        // Each request's kind is logged, then the first queued answer of that kind is consumed, so
        // answers of one kind are used in the order they were pushed and each is used once; a
        // dialog with no matching answer is cancelled.
        SetDialogHook([this](TDialogRequest& r) {
            Asked.push_back(r.Kind);
            for (size_t i = 0; i < Answers.size(); ++i)
                if (Answers[i].Kind == r.Kind) {
                    // Copied before erasing so the Before callback stays alive while it runs.
                    TAnswer a = Answers[i];
                    Answers.erase(Answers.begin() + static_cast<long>(i));
                    if (a.Before) a.Before(r);
                    return a.Result;
                }
            return static_cast<int>(mrCancel);
        });
        // Keeps the printer in place before the swap so TearDown can put it back.
        SavedPrinter = SetPrinter(nullptr);
    }
    void TearDown() override {
        // Undoes every global hook a test may have set, including the modal-begin handler from
        // PopupStylesAndTheModalEditor, so later tests start without them.
        SetDialogHook(nullptr);
        SetPrinter(std::move(SavedPrinter));
        Application->SetOnModalBegin(nullptr);
    }
    // Non-modal, writable memo editor with help context 0; the caller deletes it. The cast relies
    // on EditMemoField returning the memo editor form.
    TqelafMemoFieldEdit* OpenMemo() {
        return static_cast<TqelafMemoFieldEdit*>(
            EditMemoField(Form, &Data, Data.FieldByName("Notes"), 0, false, pfsNormal));
    }
    TqelafGraphicFieldEdit* OpenGraphic() {
        return static_cast<TqelafGraphicFieldEdit*>(
            EditGraphicField(Form, &Data, Data.FieldByName("Pic"), 0, false, pfsNormal));
    }
    // A file answer: the dialog takes `path` as typed into its name box.
    static TAnswer File(const std::string& kind, const std::string& path) {
        // Result mrOk; Value is written only when the request carries one.
        return {kind, mrOk, [path](TDialogRequest& r) {
                    if (r.Value) *r.Value = path;
                }};
    }
    void PrintTo(const std::string& pdf) {
        // The file name directs the printed output to `pdf`; the queued OK answers the print
        // dialog, and a caller may set Answers.back().Result to cancel it instead.
        Printer()->SetResolution(72, 72);
        Printer()->SetFileName(pdf);
        Answers.push_back({"PrintDialog", mrOk, nullptr});
    }

    TMemDataSet Data;
    TForm* Form = nullptr;
    // Scripted answers, consumed by the dialog hook.
    std::vector<TAnswer> Answers;
    // Every dialog kind asked, in order, including those cancelled for lack of an answer.
    std::vector<std::string> Asked;
    std::unique_ptr<TPrinter> SavedPrinter;
    TempDir Dir;
};

TEST_F(EditorCommandsTest, MemoOpenLoadsTheFileIntoTheField) {
    auto* f = OpenMemo();
    std::vector<int> commands;
    // Records the number of every command run, whether or not its dialog was accepted.
    f->SetOnCommand(TqelEditorCommandEvent([&](TObject*, int n) { commands.push_back(n); }));
    const std::string path = Dir.Write("notes.txt", "loaded one\nloaded two");
    // The dialog is asked with its title, filter and default extension.
    std::string title, filter, ext;
    bool mustExist = false;
    Answers.push_back({"OpenDialog", mrOk, [&](TDialogRequest& r) {
                           auto* d = static_cast<TOpenDialog*>(r.Dialog);
                           title = d->GetTitle();
                           filter = d->GetFilter();
                           ext = d->GetDefaultExt();
                           mustExist = d->GetOptions().Contains(ofFileMustExist);
                           *r.Value = path;
                       }});
    // The memo is made modified first, so the test shows that a load clears the modified flag and
    // the undo history.
    Data.Edit();
    f->Memo()->SetSelText("typed ");
    ASSERT_TRUE(f->MemoModified());
    ASSERT_TRUE(f->RunCommand(1));
    EXPECT_EQ(title, "Open file ...");
    EXPECT_EQ(filter, "Text files (*.txt)|*.txt|All files (*.*)|*.*");
    EXPECT_EQ(ext, "txt");
    EXPECT_TRUE(mustExist);
    // The load leaves the record in edit; the Post below returns it to browse for the failing
    // attempts.
    EXPECT_EQ(Data.State(), dsEdit);
    EXPECT_EQ(Data.FieldByName("Notes")->AsString(), "loaded one\nloaded two");
    EXPECT_EQ(f->Memo()->GetText(), "loaded one\nloaded two");
    EXPECT_FALSE(f->MemoModified());
    EXPECT_FALSE(f->CommandEnabled(5)); // nothing to undo after a load
    Data.Post();

    // Cancelling the dialog, or naming a file that is not there, leaves the record alone.
    Answers.push_back({"OpenDialog", mrCancel, nullptr});
    ASSERT_TRUE(f->RunCommand(1));
    Answers.push_back(File("OpenDialog", (Dir.Path / "missing.txt").string()));
    ASSERT_TRUE(f->RunCommand(1));
    // Neither the cancelled dialog nor the missing file put the record back into edit.
    EXPECT_EQ(Data.State(), dsBrowse);
    EXPECT_EQ(Data.FieldByName("Notes")->AsString(), "loaded one\nloaded two");
    // Every RunCommand(1) is reported, including the cancelled and the failed one.
    EXPECT_EQ(commands, (std::vector<int>{1, 1, 1}));
    delete f;
}

TEST_F(EditorCommandsTest, MemoSaveAsWritesTheLines) {
    auto* f = OpenMemo();
    Data.Edit();
    // Inserting at position 0 makes the first saved line "new first line".
    f->Memo()->SetSelStart(0);
    f->Memo()->SetSelText("new ");
    ASSERT_TRUE(f->MemoModified());
    const std::string path = (Dir.Path / "saved.txt").string();
    bool overwrite = false;
    std::string title;
    Answers.push_back({"SaveDialog", mrOk, [&](TDialogRequest& r) {
                           auto* d = static_cast<TSaveDialog*>(r.Dialog);
                           overwrite = d->GetOptions().Contains(ofOverwritePrompt);
                           title = d->GetTitle();
                           *r.Value = path;
                       }});
    ASSERT_TRUE(f->RunCommand(3));
    EXPECT_TRUE(overwrite);
    EXPECT_EQ(title, "Save file as ...");
    TStringList saved;
    saved.LoadFromFile(path);
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.Get(0), "new first line");
    EXPECT_EQ(saved.Get(1), "second line");
    EXPECT_FALSE(f->MemoModified());
    EXPECT_FALSE(f->CommandEnabled(5));
    // A cancelled save writes nothing.
    const std::string other = (Dir.Path / "other.txt").string();
    // Before still fills in a name, but mrCancel must keep the command from using it.
    Answers.push_back({"SaveDialog", mrCancel, [&](TDialogRequest& r) { *r.Value = other; }});
    ASSERT_TRUE(f->RunCommand(3));
    EXPECT_FALSE(std::filesystem::exists(other));
    delete f;
}

TEST_F(EditorCommandsTest, MemoPrintsItsLinesPageByPage) {
    // Lines is how many lines the memo gets, Accept whether the print dialog is confirmed,
    // Writable whether the output file can be created.
    struct Row {
        const char* Name;
        int Lines;
        bool Accept;
        bool Writable;
    };
    const Row rows[] = {{"one line", 1, true, true},
                        {"many lines", 400, true, true},
                        {"cancelled", 5, false, true},
                        {"empty memo", 0, true, true},
                        {"unwritable output", 5, true, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        std::string text;
        for (int i = 0; i < r.Lines; ++i) text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
        Data.Edit();
        // Set through the dataset before the editor opens, so the memo loads it.
        Data.FieldByName("Notes")->SetAsString(text);
        Data.Post();
        auto* f = OpenMemo();
        // A folder no file can be made in: the printer fails while the job runs.
        const std::string pdf = r.Writable ? (Dir.Path / (std::string(r.Name) + ".pdf")).string()
                                           : std::string("/proc/qel_editor_print.pdf");
        PrintTo(pdf);
        // Replaces the OK that PrintTo queued.
        if (!r.Accept) Answers.back().Result = mrCancel;
        // Reset so the later check proves the cursor was restored, not merely left unchanged.
        Screen->SetCursor(crDefault);
        if (r.Writable) {
            ASSERT_TRUE(f->RunCommand(4));
        } else {
            // The printer error leaves RunCommand as EPrinter, and the job is no longer marked as
            // printing.
            EXPECT_THROW(f->RunCommand(4), EPrinter);
            EXPECT_FALSE(Printer()->GetPrinting());
        }
        // The hourglass shown while printing is gone again, whatever happened.
        EXPECT_EQ(Screen->GetCursor(), crDefault);
        if (!r.Accept || r.Lines == 0 || !r.Writable) {
            EXPECT_FALSE(std::filesystem::exists(pdf));
        } else {
            // Each page holds as many lines as the memo's font leaves room for on the printer's page.
            TCanvas* c = Printer()->GetCanvas();
            // The memo's font goes onto the printer canvas so that TextHeight measures at the
            // printer's resolution.
            c->GetFont()->Assign(f->Memo()->GetFont());
            // Line pitch is 6/5 of the text height, and one pitch of the page height is kept back.
            // For instance, a text height of 10 gives a pitch of 12; a page height of 780 then
            // gives (780 - 12) / 12 = 64 lines per page, and 400 lines take (400 + 63) / 64 = 7
            // pages. This must match the editor's own layout rule.
            const int pitch = c->TextHeight("Wg") * 6 / 5;
            const int perPage = (Printer()->GetPageHeight() - pitch) / pitch;
            // Guards the division below and makes sure the 400-line row really spans several
            // pages.
            ASSERT_GT(perPage, 10);
            EXPECT_EQ(PdfPages(pdf), (r.Lines + perPage - 1) / perPage);
        }
        delete f;
    }
}

TEST_F(EditorCommandsTest, MemoColourAndFontDialogs) {
    auto* f = OpenMemo();
    f->Memo()->SetColor(clWhite);
    TColor offered = clNone;
    // Cancels first, then accepts; the break ends the loop after the accepted run.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        Answers.push_back({"ColorDialog", ok ? mrOk : mrCancel, [&](TDialogRequest& r) {
                               auto* d = static_cast<TColorDialog*>(r.Dialog);
                               offered = d->GetColor();
                               d->SetColor(clYellow);
                           }});
        ASSERT_TRUE(f->RunCommand(17));
        // Still white on the second run because the cancelled first run left the colour alone.
        EXPECT_EQ(offered, clWhite); // the dialog starts at the memo's colour
        EXPECT_EQ(f->Memo()->GetColor(), ok ? clYellow : clWhite);
        if (ok) break;
    }
    // Taken before the font dialogs so both runs can be compared with the untouched font.
    const std::string before = f->Memo()->GetFont()->GetName();
    const int size = f->Memo()->GetFont()->GetSize();
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        std::string offeredName;
        Answers.push_back({"FontDialog", ok ? mrOk : mrCancel, [&](TDialogRequest& r) {
                               auto* d = static_cast<TFontDialog*>(r.Dialog);
                               offeredName = d->GetFont()->GetName();
                               d->GetFont()->SetSize(size + 6);
                               d->GetFont()->SetStyle({fsBold});
                           }});
        ASSERT_TRUE(f->RunCommand(18));
        // The name is offered unchanged both times: the cancel changed nothing, and the scripted
        // answer only changes size and style.
        EXPECT_EQ(offeredName, before);
        EXPECT_EQ(f->Memo()->GetFont()->GetSize(), ok ? size + 6 : size);
        EXPECT_EQ(f->Memo()->GetFont()->GetStyle().Contains(fsBold), ok);
    }
    // One dialog per RunCommand, in order; the cancelled runs are logged too.
    EXPECT_EQ(Asked, (std::vector<std::string>{"ColorDialog", "ColorDialog", "FontDialog", "FontDialog"}));
    delete f;
}

TEST_F(EditorCommandsTest, GraphicOpenSaveAndPrint) {
    const std::string bmp = (Dir.Path / "fish.bmp").string();
    {
        TBitmap b;
        b.SetSize(40, 30);
        b.GetCanvas()->GetBrush()->SetColor(clRed);
        b.GetCanvas()->FillRect(TRect(0, 0, 40, 30));
        b.SaveToFile(bmp);
    }
    auto* g = OpenGraphic();
    std::vector<int> commands;
    g->SetOnCommand(TqelEditorCommandEvent([&](TObject*, int n) { commands.push_back(n); }));
    std::string filter;
    Answers.push_back({"OpenDialog", mrOk, [&](TDialogRequest& r) {
                           filter = static_cast<TOpenDialog*>(r.Dialog)->GetFilter();
                           *r.Value = bmp;
                       }});
    ASSERT_TRUE(g->RunCommand(1));
    // The open dialog offers every picture kind the editor reads.
    EXPECT_EQ(filter,
              "Bitmaps (*.BMP)|*.bmp|Icons (*.ICO)|*.ico|Metafiles (*.WMF)|*.wmf|All Files (*.*)|*.*");
    // Loading a file puts the record into edit; the test posts it.
    EXPECT_EQ(Data.State(), dsEdit);
    EXPECT_EQ(g->Image()->GetPicture()->GetWidth(), 40);
    EXPECT_EQ(g->Image()->GetPicture()->GetHeight(), 30);
    Data.Post();
    EXPECT_FALSE(Data.FieldByName("Pic")->AsString().empty());

    // Save As offers the filter of the picture's kind and writes a file that reads back alike.
    const std::string out = (Dir.Path / "out.bmp").string();
    std::string saveFilter;
    Answers.push_back({"SaveDialog", mrOk, [&](TDialogRequest& r) {
                           saveFilter = static_cast<TSaveDialog*>(r.Dialog)->GetFilter();
                           *r.Value = out;
                       }});
    ASSERT_TRUE(g->RunCommand(3));
    // With a bitmap loaded, Save As offers only bitmaps and all files.
    EXPECT_EQ(saveFilter, "Bitmaps (*.BMP)|*.bmp|All Files (*.*)|*.*");
    TPicture back;
    back.LoadFromFile(out);
    EXPECT_EQ(back.GetWidth(), 40);
    EXPECT_EQ(back.GetHeight(), 30);

    // Printing: one page.
    const std::string pdf = (Dir.Path / "picture.pdf").string();
    PrintTo(pdf);
    ASSERT_TRUE(g->RunCommand(4));
    EXPECT_EQ(PdfPages(pdf), 1);
    // Open, Save As and Print are reported in the order they were run.
    EXPECT_EQ(commands, (std::vector<int>{1, 3, 4}));
    delete g;
}

TEST_F(EditorCommandsTest, GraphicSaveFilterFollowsThePictureKind) {
    auto* g = OpenGraphic();
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    TIcon icon;
    icon.SetSize(16, 16);
    TMetafile metafile;
    metafile.SetSize(10, 10);
    struct Row {
        TGraphic* Graphic;
        const char* Filter;
    };
    const Row rows[] = {{&bitmap, "Bitmaps (*.BMP)|*.bmp|All Files (*.*)|*.*"},
                        {&icon, "Icons (*.ICO)|*.ico|All Files (*.*)|*.*"},
                        {&metafile, "Metafiles (*.WMF)|*.wmf|All Files (*.*)|*.*"},
                        {nullptr, "All Files (*.*)|*.*"}};
    for (const auto& r : rows) {
        // The picture is set straight on the image, bypassing the dataset; the last row sets no
        // graphic at all.
        g->Image()->GetPicture()->SetGraphic(r.Graphic);
        std::string offered;
        // Cancelled, so only the offered filter is captured and nothing is written.
        Answers.push_back({"SaveDialog", mrCancel, [&](TDialogRequest& q) {
                               offered = static_cast<TSaveDialog*>(q.Dialog)->GetFilter();
                           }});
        ASSERT_TRUE(g->RunCommand(3));
        EXPECT_EQ(offered, r.Filter);
    }
    delete g;
}

TEST_F(EditorCommandsTest, GraphicClipboardCommands) {
    auto* g = OpenGraphic();
    TBitmap b;
    b.SetSize(20, 10);
    Data.Edit();
    {
        TPicture p;
        p.SetGraphic(&b);
        Data.FieldByName("Pic")->Assign(&p);
    }
    Data.Post();
    ASSERT_EQ(g->Image()->GetPicture()->GetWidth(), 20);
    // A 200% zoom before the clipboard round trip shows that paste keeps it: 20×10 is displayed as
    // 40×20.
    g->Zoom(200);
    ASSERT_TRUE(g->RunCommand(6)); // copy
    EXPECT_TRUE(Clipboard()->HasFormat(CF_PICTURE));
    ASSERT_TRUE(g->RunCommand(5)); // cut: the record is edited and the picture emptied
    EXPECT_EQ(Data.State(), dsEdit);
    EXPECT_EQ(g->Image()->GetPicture()->GetWidth(), 0);
    ASSERT_TRUE(g->RunCommand(7)); // paste, zoomed as before
    EXPECT_EQ(g->Image()->GetPicture()->GetWidth(), 20);
    EXPECT_EQ(g->Image()->GetWidth(), 40);
    EXPECT_EQ(g->Image()->GetHeight(), 20);
    // Discards the edit left by the cut and paste.
    Data.Cancel();
    delete g;
}

TEST_F(EditorCommandsTest, PopupStylesAndTheModalEditor) {
    struct Row {
        const char* Name;
        TqelPopupFormStyle Style;
        bool MdiFrame;
        TFormStyle Expected;
    };
    // Without an MDI frame as the main form, an MDI-child request falls back to a normal window.
    const Row rows[] = {
        {"normal", pfsNormal, false, fsNormal},
        {"stay on top", pfsStayOnTop, false, fsStayOnTop},
        {"MDI child without a frame falls back", pfsMDIChild, false, fsNormal},
        {"MDI child of the frame", pfsMDIChild, true, fsMDIChild},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TForm* main = NewForm();
        main->SetBounds(0, 0, 700, 500);
        if (r.MdiFrame) main->SetFormStyle(fsMDIForm);
        Application->SetMainForm(main);
        main->Show();
        ProcessMessages();
        // Both editor openers; the field name is picked by which opener is being run.
        for (auto* open : {&EditMemoField, &EditGraphicField}) {
            TForm* f = open(Form, &Data, Data.FieldByName(open == &EditMemoField ? "Notes" : "Pic"), 0, false,
                            r.Style);
            EXPECT_EQ(f->GetFormStyle(), r.Expected);
            EXPECT_TRUE(f->GetVisible()); // shown without waiting
            auto* editor = static_cast<TqelafFieldEditForm*>(f);
            EXPECT_EQ(editor->OkButton()->GetCaption(), "Close");
            // A non-modal editor's button reads "Close" and carries no modal result, so it shuts
            // the window rather than ending a modal loop.
            EXPECT_EQ(editor->OkButton()->GetModalResult(), mrNone);
            // Its button closes and frees it.
            ClickControl(editor->OkButton(), 5, 5);
            ProcessMessages();
            // A negative FormIndex means the editor is no longer in Screen's form list.
            EXPECT_LT(Screen->FormIndex(f), 0);
        }
        // Restores the fixture form as main before the next row creates its own.
        Application->SetMainForm(Form);
    }
    // Modal: the OK button ends the editor with mrOk; the call returns once it is done.
    int modalSeen = 0;
    std::string caption;
    // Fires once the modal editor starts its loop; clicking OK from inside lets EditMemoField
    // return. The ASSERT here leaves only the lambda.
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
        auto* editor = dynamic_cast<TqelafFieldEditForm*>(sender);
        ASSERT_NE(editor, nullptr);
        ++modalSeen;
        caption = editor->OkButton()->GetCaption();
        EXPECT_EQ(editor->OkButton()->GetModalResult(), mrOk);
        ClickControl(editor->OkButton(), 5, 5);
    }));
    // The modal call returns the form still alive but hidden, with mrOk as its result.
    TForm* modal = EditMemoField(Form, &Data, Data.FieldByName("Notes"), 0, false, pfsModal);
    EXPECT_EQ(modalSeen, 1);
    EXPECT_EQ(caption, "OK");
    EXPECT_EQ(modal->GetModalResult(), mrOk);
    EXPECT_FALSE(modal->GetVisible());
    // Cleared before pumping messages, so no later form triggers this handler.
    Application->SetOnModalBegin(nullptr);
    ProcessMessages();
}

} // namespace
} // namespace qel::test
