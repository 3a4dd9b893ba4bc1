// The common dialogs driven by keys and mouse in their forms, and answered by the dialog hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/controls/commdlg.h"
#include "platform/core/files.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/printer/printers.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// A scratch folder with a few files and a sub-folder.
struct TScratch {
    std::string Dir;
    TScratch() {
        // The process id keeps concurrent runs apart, and remove_all clears whatever an earlier
        // run left behind.
        Dir = GetTempPath() + "qel_commdlg_" + std::to_string(::getpid());
        fs::remove_all(Dir);
        fs::create_directories(Dir + "/sub");
        fs::create_directories(Dir + "/Docs");
        // .hidden.txt starts with a dot. Listings made without ofForceShowHidden leave it out even
        // though it matches *.txt.
        for (const char* n : {"a.txt", "b.txt", "c.log", "sub/inner.txt", ".hidden.txt"}) Write(n, "x");
    }
    ~TScratch() {
        // The error_code overload does not throw, so a failed cleanup cannot escape the
        // destructor.
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    void Write(const std::string& name, const std::string& data) const {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before any dialog lists it.
        std::ofstream(Dir + "/" + name, std::ios::binary) << data;
    }
    // Joins with '/', so tests write Scratch / "a.txt" for the full paths the dialogs report.
    std::string operator/(const std::string& name) const { return Dir + "/" + name; }
};

// Copies the strings into a vector so a whole listing compares in one EXPECT_EQ.
std::vector<std::string> Items(TStrings* s) {
    std::vector<std::string> v;
    for (int i = 0; i < s->Count(); ++i) v.push_back(s->Get(i));
    return v;
}

struct CommDlgTest : ControlsTest {
    TScratch Scratch;
    // Text of each message dialog the hook answered, in order, so tests can count prompts and
    // search their wording.
    std::vector<std::string> Messages; // message dialogs the hook answered
    // Returned for every message dialog; tests set it before Execute to answer overwrite prompts.
    int MessageAnswer = mrOk;
    // Message dialogs are answered by `MessageAnswer`; common dialogs run their forms.
    void SetUp() override {
        ControlsTest::SetUp();
        SetPrinter(nullptr); // a fresh default printer: the page setup dialog starts from it and changes it
        // Tests that need other answers replace this hook with SetDialogHook inside the test.
        SetDialogHook([this](TDialogRequest& r) {
            if (r.Kind == "MessageDlg") {
                Messages.push_back(r.Text);
                return MessageAnswer;
            }
            // Every request other than a message dialog gets -1.
            return -1;
        });
    }
    void TearDown() override {
        SetPrinter(nullptr);
        ControlsTest::TearDown();
    }
    // Runs `script` once the dialog's modal form is up.
    void OnModal(std::function<void(TCustomForm*)> script) {
        // Each call replaces the previous handler, so the latest script runs for the next modal
        // dialog and receives the form being shown.
        Application->SetOnModalBegin(
            TNotifyEvent([script](TObject* f) { script(static_cast<TCustomForm*>(f)); }));
    }
    void SetFocusTo(TWinControl* c) {
        c->SetFocus();
        // Processing messages lets the focus change land before the next key is pressed.
        ProcessMessages();
    }
    void Snapshot(TCustomForm* f, const std::string& name) {
        ProcessMessages();
        // Pending painting is processed first, so the PNG shows the form as it currently is.
        SaveWindowPng(f->Handle(), SnapshotPath(name));
    }
};

// ---- filters ---------------------------------------------------------------------------------------------

TEST(FileFilter, ParsesPairsAndMasks) {
    struct Case {
        const char* filter;
        std::vector<std::pair<std::string, std::vector<std::string>>> expected;
    };
    // Description and mask alternate between '|'. Masks split on ';' with spaces trimmed; a
    // missing or empty mask becomes "*". An empty filter gives no entries, and a trailing '|' adds
    // none.
    const Case cases[] = {
        {"Text files (*.txt)|*.txt|All files (*.*)|*.*",
         {{"Text files (*.txt)", {"*.txt"}}, {"All files (*.*)", {"*.*"}}}},
        {"Pictures|*.bmp; *.png;*.jpg", {{"Pictures", {"*.bmp", "*.png", "*.jpg"}}}},
        {"Lonely", {{"Lonely", {"*"}}}},
        {"Empty mask||Next|*.n", {{"Empty mask", {"*"}}, {"Next", {"*.n"}}}},
        {"", {}},
        {"Trailing|*.t|", {{"Trailing", {"*.t"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        auto got = ParseFileFilter(c.filter);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Description, c.expected[i].first);
            EXPECT_EQ(got[i].Masks, c.expected[i].second);
        }
    }
}

TEST(FileFilter, MasksMatchCaseInsensitively) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // '*' matches across dots, so *.* takes README; '?' stands for exactly one character. An empty
    // mask matches nothing. The run of a's ending in b must fail against a mask ending in c
    // despite its many stars.
    const Case cases[] = {
        {"a.txt", "*.txt", true},
        {"A.TXT", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"README", "*.*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"report1.doc", "rep*1.*", true},
        {"x", "", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*c", false},
        {"photo.JPEG", "*.jp*g", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match);
    }
}

// ---- open and save -----------------------------------------------------------------------------------

TEST_F(CommDlgTest, OpenDialogListsTheFolderThroughTheFilterAndTakesATypedName) {
    TOpenDialog dlg(nullptr);
    dlg.SetInitialDir(Scratch.Dir);
    dlg.SetFilter("Text files (*.txt)|*.txt|All files (*.*)|*.*");
    // The two options are added to whatever the dialog already has, not put in their place.
    dlg.SetOptions(dlg.GetOptions() + ofFileMustExist + ofNoChangeDir);
    std::vector<std::string> shown, allShown;
    std::string caption;
    int typeChanges = 0;
    dlg.SetOnTypeChange(TNotifyEvent([&](TObject*) { ++typeChanges; }));
    OnModal([&](TCustomForm* f) {
        caption = f->GetCaption();
        // The first filter lists the parent and the folders first, then only the visible *.txt
        // files.
        shown = Items(dlg.FileList()->GetItems());
        // The second filter by keys: focus the type box, Down.
        SetFocusTo(dlg.TypeCombo());
        // Down in the type box selects the second filter, relists with c.log and fires
        // OnTypeChange once. FilterIndex counts from 1, so it then reads 2.
        PressKey(VK_DOWN);
        allShown = Items(dlg.FileList()->GetItems());
        Snapshot(f, "commdlg_open.png");
        SetFocusTo(dlg.NameEdit());
        // The typed name is relative to the listed folder and comes back as a full path in both
        // FileName and Files.
        TypeText("b.txt");
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(caption, "Open");
    EXPECT_EQ(shown, (std::vector<std::string>{"../", "Docs/", "sub/", "a.txt", "b.txt"}));
    EXPECT_EQ(allShown, (std::vector<std::string>{"../", "Docs/", "sub/", "a.txt", "b.txt", "c.log"}));
    EXPECT_EQ(typeChanges, 1);
    EXPECT_EQ(dlg.GetFilterIndex(), 2);
    EXPECT_EQ(dlg.GetFileName(), Scratch / "b.txt");
    ASSERT_EQ(dlg.GetFiles()->Count(), 1);
    EXPECT_EQ(dlg.GetFiles()->Get(0), Scratch / "b.txt");
    EXPECT_TRUE(Messages.empty());
    // The dialog's form exists only while Execute runs.
    EXPECT_EQ(dlg.Form(), nullptr);
}

TEST_F(CommDlgTest, ShowCloseReadOnlyAndTheCurrentFolder) {
    TOpenDialog dlg(nullptr);
    dlg.SetFileName(Scratch / "a.txt"); // no InitialDir: the folder of FileName
    dlg.SetOptions(TOpenOptions{});     // the read-only box shows, and the current folder follows
    std::vector<std::string> log;
    dlg.SetOnShow(TNotifyEvent([&](TObject*) { log.push_back("show"); }));
    dlg.SetOnClose(TNotifyEvent([&](TObject*) { log.push_back("close"); }));
    std::string typedFirst;
    OnModal([&](TCustomForm* f) {
        // Runs after OnShow and before OnClose, with the form already visible.
        log.push_back(f->GetVisible() ? "up" : "hidden");
        // The name edit starts with FileName's name, without its folder.
        typedFirst = dlg.NameEdit()->GetText();
        TCheckBox* ro = static_cast<TCheckBox*>(f->FindComponent("ReadOnlyCheck"));
        ASSERT_NE(ro, nullptr);
        SetFocusTo(ro);
        PressKey(VK_SPACE);
        SetFocusTo(dlg.NameEdit());
        PressKey(VK_RETURN);
    });
    std::string before = GetCurrentDir();
    ASSERT_TRUE(dlg.Execute());
    std::string after = GetCurrentDir();
    // The old current folder is restored before any check, so a failing assertion leaves the
    // process where it was.
    SetCurrentDir(before);
    EXPECT_EQ(log, (std::vector<std::string>{"show", "up", "close"}));
    EXPECT_EQ(typedFirst, "a.txt");
    EXPECT_TRUE(dlg.GetOptions().Contains(ofReadOnly));
    // Without ofNoChangeDir, accepting makes the chosen file's folder current.
    EXPECT_EQ(after, Scratch.Dir);
    EXPECT_EQ(dlg.GetFileName(), Scratch / "a.txt");
}

TEST_F(CommDlgTest, FileMustExistRefusesAMissingFileAndKeepsTheDialogOpen) {
    TOpenDialog dlg(nullptr);
    dlg.SetInitialDir(Scratch.Dir);
    dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofFileMustExist, ofNoChangeDir});
    bool stillUp = false;
    std::string nameAfterRefusal;
    OnModal([&](TCustomForm* f) {
        TypeText("missing.txt");
        PressKey(VK_RETURN);
        // The refusal leaves the form up with the typed text in place; the fixture hook answered
        // its message.
        stillUp = f->GetVisible();
        nameAfterRefusal = dlg.NameEdit()->GetText();
        // Escape cancels, so Execute returns false and FileName stays empty.
        PressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_TRUE(stillUp);
    EXPECT_EQ(nameAfterRefusal, "missing.txt");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("File not found"), std::string::npos);
    EXPECT_NE(Messages[0].find(Scratch / "missing.txt"), std::string::npos);
    EXPECT_EQ(dlg.GetFileName(), "");
    // Without the option the same name is accepted.
    dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir});
    OnModal([&](TCustomForm*) {
        TypeText("missing.txt");
        PressKey(VK_RETURN);
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.GetFileName(), Scratch / "missing.txt");
}

TEST_F(CommDlgTest, SaveDialogAddsTheDefaultExtensionAndAsksBeforeReplacing) {
    // Rows: typed text, answer to the overwrite prompt, whether Execute succeeds, FileName
    // afterwards, and prompt count.
    struct Case {
        const char* typed;
        int answer; // to the overwrite prompt
        bool accepted;
        const char* file; // FileName afterwards
        size_t prompts;
    };
    const Case cases[] = {
        {"a", mrNo, false, "", 1},          // a.txt exists: No keeps the dialog open (then Escape)
        {"a", mrYes, true, "a.txt", 1},     // Yes replaces
        {"new", mrYes, true, "new.txt", 0}, // a new file needs no question
        {"c.log", mrNo, false, "", 1},      // an extension typed stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TSaveDialog dlg(nullptr);
        dlg.SetInitialDir(Scratch.Dir);
        // DefaultExt is given without a dot and is added only when the typed name has none: "a"
        // becomes a.txt, while c.log stays as typed.
        dlg.SetDefaultExt("txt");
        dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofOverwritePrompt, ofNoChangeDir});
        Messages.clear();
        MessageAnswer = c.answer;
        std::string okCaption;
        OnModal([&](TCustomForm* f) {
            okCaption = dlg.OkButton()->GetCaption();
            TypeText(c.typed);
            PressKey(VK_RETURN);
            // A ModalResult of 0 after Return means the prompt was answered No and the form is
            // still up; Escape then closes it.
            if (f->GetModalResult() == 0) PressKey(VK_ESCAPE);
        });
        EXPECT_EQ(dlg.Execute(), c.accepted);
        EXPECT_EQ(okCaption, "&Save");
        EXPECT_EQ(Messages.size(), c.prompts);
        if (c.prompts) {
            EXPECT_NE(Messages[0].find("already exists"), std::string::npos);
        }
        EXPECT_EQ(dlg.GetFileName(), c.accepted ? Scratch / c.file : std::string());
    }
}

TEST_F(CommDlgTest, MultiSelectByMouseAndByQuotedNames) {
    TOpenDialog dlg(nullptr);
    dlg.SetInitialDir(Scratch.Dir);
    dlg.SetFilter("Text files (*.txt)|*.txt|All files (*.*)|*.*");
    // FilterIndex 2 is All files, so c.log is listed too.
    dlg.SetFilterIndex(2);
    dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofAllowMultiSelect, ofFileMustExist, ofNoChangeDir});
    std::string typedByList;
    int selectionChanges = 0;
    dlg.SetOnSelectionChange(TNotifyEvent([&](TObject*) { ++selectionChanges; }));
    OnModal([&](TCustomForm*) {
        TListBox* list = dlg.FileList();
        // a.txt, then Ctrl+click c.log.
        int a = list->GetItems()->IndexOf("a.txt"), c = list->GetItems()->IndexOf("c.log");
        TRect ra = list->ItemRect(a), rc = list->ItemRect(c);
        ClickControl(list, ra.Left + 5, ra.Top + 2);
        // Control is held through the second click, so c.log is added to the selection instead of
        // replacing a.txt.
        Input::KeyDown(VK_CONTROL);
        ClickControl(list, rc.Left + 5, rc.Top + 2);
        Input::KeyUp(VK_CONTROL);
        ProcessMessages();
        typedByList = dlg.NameEdit()->GetText();
        SetFocusTo(dlg.NameEdit());
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    // The list writes the selected names into the edit, each quoted and separated by a space.
    EXPECT_EQ(typedByList, "\"a.txt\" \"c.log\"");
    EXPECT_GE(selectionChanges, 2);
    EXPECT_EQ(Items(dlg.GetFiles()), (std::vector<std::string>{Scratch / "a.txt", Scratch / "c.log"}));
    // FileName is the first entry of Files.
    EXPECT_EQ(dlg.GetFileName(), Scratch / "a.txt");
    // Typed quoted names, one of them missing: refused as a whole.
    OnModal([&](TCustomForm*) {
        // The edit may still hold the earlier answer, so it is cleared and the typed names become
        // its only text.
        dlg.NameEdit()->SetText("");
        TypeText("\"b.txt\" \"nothere.txt\"");
        PressKey(VK_RETURN);
    });
    Messages.clear();
    EXPECT_FALSE(dlg.Execute());
    ASSERT_EQ(Messages.size(), 1u);
    // One missing name refuses the whole answer, and the message names that file.
    EXPECT_NE(Messages[0].find("nothere.txt"), std::string::npos);
    // Several names where only one is allowed.
    dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir});
    OnModal([&](TCustomForm*) {
        TypeText("\"a.txt\" \"b.txt\"");
        PressKey(VK_RETURN);
    });
    EXPECT_FALSE(dlg.Execute());
}

TEST_F(CommDlgTest, FoldersOpenByNameByDoubleClickAndGoUpWithBackspace) {
    TOpenDialog dlg(nullptr);
    dlg.SetInitialDir(Scratch.Dir);
    dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir});
    std::vector<std::string> inSub, afterUp, inDocs;
    std::string folderInSub, comboText;
    int folderChanges = 0;
    dlg.SetOnFolderChange(TNotifyEvent([&](TObject*) { ++folderChanges; }));
    OnModal([&](TCustomForm*) {
        // A folder's name with Return opens that folder instead of ending the dialog.
        TypeText("sub");
        PressKey(VK_RETURN);
        inSub = Items(dlg.FileList()->GetItems());
        folderInSub = dlg.CurrentFolder();
        comboText = dlg.FolderCombo()->GetText();
        SetFocusTo(dlg.FileList());
        // Backspace in the list goes up to the parent folder.
        PressKey(VK_BACK);
        afterUp = Items(dlg.FileList()->GetItems());
        int d = dlg.FileList()->GetItems()->IndexOf("Docs/");
        TRect r = dlg.FileList()->ItemRect(d);
        // Double-clicking Docs/ opens it; Docs holds nothing, so only ../ is listed.
        DoubleClickControl(dlg.FileList(), r.Left + 5, r.Top + 2);
        inDocs = Items(dlg.FileList()->GetItems());
        // The wildcard typed lists with it; then a name in the sub-folder by a relative path.
        SetFocusTo(dlg.NameEdit());
        dlg.NameEdit()->SetText("../sub/inner.txt");
        // The relative path is resolved from Docs and reported normalised, as
        // Scratch/sub/inner.txt.
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(inSub, (std::vector<std::string>{"../", "inner.txt"}));
    EXPECT_EQ(folderInSub, Scratch / "sub");
    EXPECT_NE(comboText.find("sub"), std::string::npos);
    EXPECT_EQ(afterUp, (std::vector<std::string>{"../", "Docs/", "sub/", "a.txt", "b.txt", "c.log"}));
    EXPECT_EQ(inDocs, (std::vector<std::string>{"../"}));
    // Three folder changes: into sub, up, and into Docs. Accepting a file in another folder adds
    // none.
    EXPECT_EQ(folderChanges, 3);
    EXPECT_EQ(dlg.GetFileName(), Scratch / "sub/inner.txt");
}

TEST_F(CommDlgTest, ASizableDialogGivesTheRoomToTheList) {
    struct Case {
        bool picture;
        bool sizing;
    };
    // Rows: a picture dialog with sizing, a plain one with sizing, and a plain one without.
    for (Case c : {Case{false, true}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.picture) + std::to_string(c.sizing));
        std::unique_ptr<TOpenDialog> dlg(c.picture ? new TOpenPictureDialog(nullptr)
                                                   : new TOpenDialog(nullptr));
        dlg->SetInitialDir(Scratch.Dir);
        dlg->SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir} +
                        (c.sizing ? TOpenOptions{ofEnableSizing} : TOpenOptions{}));
        int listGrowth = 0, okMove = 0, editTopMove = 0, previewMove = 0;
        TBorderStyle border = bsNone;
        OnModal([&](TCustomForm* f) {
            border = f->GetBorderStyle();
            TRect list = dlg->FileList()->BoundsRect(), ok = dlg->OkButton()->BoundsRect(),
                  edit = dlg->NameEdit()->BoundsRect();
            int previewLeft =
                c.picture ? static_cast<TOpenPictureDialog*>(dlg.get())->Preview()->GetParent()->GetLeft()
                          : 0;
            // Widens the form by 100 and heightens it by 60, then lets the layout follow.
            f->SetBounds(f->GetLeft(), f->GetTop(), f->GetWidth() + 100, f->GetHeight() + 60);
            ProcessMessages();
            listGrowth =
                dlg->FileList()->GetWidth() - list.Width() + dlg->FileList()->GetHeight() - list.Height();
            // The OK button moves right by 100 and down by 60, again 160 in all.
            okMove = dlg->OkButton()->GetLeft() - ok.Left + dlg->OkButton()->GetTop() - ok.Top;
            // The name edit moves down only, by the full 60.
            editTopMove = dlg->NameEdit()->GetTop() - edit.Top;
            if (c.picture)
                previewMove = static_cast<TOpenPictureDialog*>(dlg.get())->Preview()->GetParent()->GetLeft() -
                              previewLeft;
        });
        // The script never accepts, so Execute returns false.
        EXPECT_FALSE(dlg->Execute());
        // Only the border depends on ofEnableSizing; the row without it still expects the same
        // growth after SetBounds.
        EXPECT_EQ(border, c.sizing ? bsSizeable : bsDialog);
        EXPECT_EQ(listGrowth, 160);
        EXPECT_EQ(okMove, 160);
        EXPECT_EQ(editTopMove, 60);
        EXPECT_EQ(previewMove, c.picture ? 100 : 0);
    }
}

TEST_F(CommDlgTest, TypedMaskFiltersTheListing) {
    TOpenDialog dlg(nullptr);
    dlg.SetInitialDir(Scratch.Dir);
    dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofForceShowHidden});
    std::vector<std::string> listed;
    OnModal([&](TCustomForm*) {
        // A typed mask with Return relists instead of accepting. Folder entries stay, and the
        // hidden file is absent because it does not match *.log.
        TypeText("*.log");
        PressKey(VK_RETURN);
        listed = Items(dlg.FileList()->GetItems());
        PressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(listed, (std::vector<std::string>{"../", "Docs/", "sub/", "c.log"}));
}

TEST_F(CommDlgTest, HookAnswersGoThroughTheSameChecks) {
    struct Case {
        const char* name;
        int answer;
        TOpenOptions options;
        bool save;
        bool result;
        const char* file;
    };
    // Rows: the name the hook answers with, its modal answer, options, save or open, the expected
    // result, and the file.
    const Case cases[] = {
        {"c.log", mrOk, {ofFileMustExist}, false, true, "c.log"},
        {"nope.txt", mrOk, {ofFileMustExist}, false, false, ""},
        {"nope", mrOk, {}, true, true, "nope.txt"},
        {"a.txt", mrCancel, {}, false, false, ""},
        {"sub", mrOk, {}, false, false, ""},                       // a folder is not a file
        {"\"a.txt", mrOk, {ofAllowMultiSelect}, false, false, ""}, // an unmatched quotation mark
        {"\"a.txt\" \"b.txt\"", mrOk, {ofAllowMultiSelect}, false, true, "a.txt"},
        {"*.txt", mrOk, {}, false, false, ""}, // a mask names no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TOpenDialog> dlg(c.save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
        dlg->SetInitialDir(Scratch.Dir);
        // DefaultExt given with a dot still yields nope.txt, with one dot.
        dlg->SetDefaultExt(".txt");
        dlg->SetOptions(c.options + ofNoChangeDir);
        std::string kind;
        TComponent* asking = nullptr;
        // Replaces the fixture hook for this row. Message dialogs get mrOk, and the dialog's own
        // request gets c.name written through r.Value and c.answer returned.
        SetDialogHook([&](TDialogRequest& r) {
            if (r.Kind == "MessageDlg") return static_cast<int>(mrOk);
            kind = r.Kind;
            asking = r.Dialog;
            // The dialog's form is built even though the hook answers for it.
            EXPECT_NE(r.Form, nullptr);
            *r.Value = c.name;
            return c.answer;
        });
        EXPECT_EQ(dlg->Execute(), c.result);
        EXPECT_EQ(kind, c.save ? "SaveDialog" : "OpenDialog");
        EXPECT_EQ(asking, dlg.get());
        // Any refused or cancelled answer leaves FileName empty.
        EXPECT_EQ(dlg->GetFileName(), c.result ? Scratch / c.file : std::string());
    }
}

TEST_F(CommDlgTest, PictureDialogPreviewsGoodPicturesAndNothingForBadOnes) {
    TBitmap bmp;
    bmp.SetSize(40, 20);
    bmp.GetCanvas()->GetBrush()->SetColor(clRed);
    bmp.GetCanvas()->FillRect({0, 0, 40, 20});
    bmp.SaveToFile(Scratch / "red.bmp");
    // bad.bmp starts with "BM" but holds no bitmap, and empty.png has no bytes; both must give no
    // picture.
    Scratch.Write("bad.bmp", "BM this is not a bitmap at all");
    Scratch.Write("empty.png", "");
    TOpenPictureDialog dlg(nullptr);
    dlg.SetInitialDir(Scratch.Dir);
    dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir});
    struct Seen {
        bool hasGraphic;
        std::string label;
    };
    std::vector<Seen> seen;
    bool redOnScreen = false;
    OnModal([&](TCustomForm* f) {
        // red.bmp is clicked again last, so the preview must come back after the two failures.
        for (const char* name : {"red.bmp", "bad.bmp", "empty.png", "red.bmp"}) {
            int i = dlg.FileList()->GetItems()->IndexOf(name);
            ASSERT_GE(i, 0) << name;
            TRect r = dlg.FileList()->ItemRect(i);
            ClickControl(dlg.FileList(), r.Left + 5, r.Top + 2);
            seen.push_back(
                {dlg.Preview()->GetPicture()->GetGraphic() != nullptr, dlg.PreviewLabel()->GetCaption()});
        }
        ProcessMessages();
        // 0xFF0000 is clRed, so the preview actually painted the red bitmap.
        redOnScreen = AnyPixelInRect(dlg.Preview(), dlg.Preview()->GetClientRect(), 0xFF0000);
        Snapshot(f, "commdlg_picture.png");
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].hasGraphic);
    // The label gives the picture's width x height in pixels.
    EXPECT_EQ(seen[0].label, "40 x 20");
    EXPECT_FALSE(seen[1].hasGraphic);
    EXPECT_EQ(seen[1].label, "(None)");
    EXPECT_FALSE(seen[2].hasGraphic);
    EXPECT_TRUE(seen[3].hasGraphic);
    EXPECT_TRUE(redOnScreen);
    EXPECT_EQ(dlg.GetFileName(), Scratch / "red.bmp");
    // The picture dialog's filter includes *.bmp without the test setting one.
    EXPECT_NE(dlg.GetFilter().find("*.bmp"), std::string::npos);
}

// ---- font ------------------------------------------------------------------------------------------------

TEST_F(CommDlgTest, FontDialogPicksFaceStyleSizeAndEffectsByKeys) {
    TStrings* fonts = Screen->Fonts();
    ASSERT_GT(fonts->Count(), 1);
    // Uses Courier New if it is installed, else the second font; that one exists because more than
    // one font was asserted.
    std::string face = fonts->IndexOf("Courier New") >= 0 ? "Courier New" : fonts->Get(1);
    TFontDialog dlg(nullptr);
    dlg.GetFont()->SetName("Arial");
    dlg.GetFont()->SetSize(10);
    std::string sampleFace;
    int sampleSize = 0;
    size_t faceCount = 0;
    OnModal([&](TCustomForm* f) {
        faceCount = static_cast<size_t>(dlg.FaceList()->GetItems()->Count());
        // Selecting all first makes the typed face replace the current one.
        dlg.FaceEdit()->SelectAll();
        TypeText(face);
        SetFocusTo(dlg.StyleEdit());
        dlg.StyleEdit()->SelectAll();
        TypeText("Bold Italic");
        SetFocusTo(dlg.SizeEdit());
        dlg.SizeEdit()->SelectAll();
        TypeText("14");
        SetFocusTo(dlg.UnderlineCheck());
        PressKey(VK_SPACE);
        SetFocusTo(dlg.ColorCombo());
        PressKey(VK_HOME);
        PressKey(VK_DOWN); // Maroon
        sampleFace = dlg.Sample()->GetFont()->GetName();
        sampleSize = dlg.Sample()->GetFont()->GetSize();
        Snapshot(f, "commdlg_font.png");
        SetFocusTo(dlg.SizeEdit());
        // Return in the size edit accepts the whole dialog.
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    // The face list holds every screen font.
    EXPECT_EQ(faceCount, static_cast<size_t>(fonts->Count()));
    EXPECT_EQ(sampleFace, face);
    EXPECT_EQ(sampleSize, 14);
    EXPECT_EQ(dlg.GetFont()->GetName(), face);
    EXPECT_EQ(dlg.GetFont()->GetSize(), 14);
    // The typed style and the Underline box combine into one style set.
    EXPECT_EQ(dlg.GetFont()->GetStyle(), (TFontStyles{fsBold, fsItalic, fsUnderline}));
    EXPECT_EQ(dlg.GetFont()->GetColor(), clMaroon);
}

TEST_F(CommDlgTest, FontDialogRefusesUnknownFacesAndBadSizes) {
    struct Case {
        const char* face;
        const char* size;
        bool limit;
        const char* message;
    };
    // Rows: face, size, whether fdLimitSize with 8..24 applies, and a fragment of the expected
    // message. Without the limit, 0 falls outside 1..1638.
    const Case cases[] = {
        {"No Such Font Anywhere", "10", false, "There is no font with that name"},
        {"Arial", "abc", false, "Size must be a number"},
        {"Arial", "0", false, "between 1 and 1638"},
        {"Arial", "30", true, "between 8 and 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TFontDialog dlg(nullptr);
        dlg.GetFont()->SetName("Arial");
        dlg.GetFont()->SetSize(12);
        if (c.limit) {
            dlg.SetOptions(dlg.GetOptions() + fdLimitSize);
            dlg.SetMinFontSize(8);
            dlg.SetMaxFontSize(24);
        }
        Messages.clear();
        bool stillUp = false;
        OnModal([&](TCustomForm* f) {
            dlg.FaceEdit()->SetText(c.face);
            dlg.SizeEdit()->SetText(c.size);
            PressKey(VK_RETURN);
            // A refused answer keeps the form up.
            stillUp = f->GetVisible();
        });
        EXPECT_FALSE(dlg.Execute());
        EXPECT_TRUE(stillUp);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find(c.message), std::string::npos) << Messages[0];
        EXPECT_EQ(dlg.GetFont()->GetSize(), 12); // unchanged by a cancelled dialog
    }
}

TEST_F(CommDlgTest, FontDialogFixedPitchOnlyListsMonospacedFaces) {
    TFontDialog dlg(nullptr);
    dlg.SetOptions(dlg.GetOptions() + fdFixedPitchOnly);
    std::vector<std::string> faces;
    // The script only reads the face list and never accepts.
    OnModal([&](TCustomForm*) { faces = Items(dlg.FaceList()->GetItems()); });
    EXPECT_FALSE(dlg.Execute());
    ASSERT_FALSE(faces.empty());
    EXPECT_LT(faces.size(), static_cast<size_t>(Screen->Fonts()->Count()));
    // Courier New must be among the fixed-pitch faces, and Arial must not.
    EXPECT_NE(std::find(faces.begin(), faces.end(), "Courier New"), faces.end());
    EXPECT_EQ(std::find(faces.begin(), faces.end(), "Arial"), faces.end());
}

TEST_F(CommDlgTest, FontDialogHookAnswer) {
    TFontDialog dlg(nullptr);
    std::string kind;
    SetDialogHook([&](TDialogRequest& r) {
        kind = r.Kind;
        // The hook reaches the dialog through r.Dialog and sets its font directly; with mrOk,
        // Execute keeps that font.
        static_cast<TFontDialog*>(r.Dialog)->GetFont()->SetSize(20);
        return static_cast<int>(mrOk);
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(kind, "FontDialog");
    EXPECT_EQ(dlg.GetFont()->GetSize(), 20);
}

// ---- colour ----------------------------------------------------------------------------------------------

TEST_F(CommDlgTest, ColorDialogChoosesByArrowKeysAndDefinesCustomColors) {
    TColorDialog dlg(nullptr);
    // The starting colour is basic cell 9, and the grid opens with that cell selected.
    dlg.SetColor(TColorDialog::BasicColors()[9]);
    // Custom colours are stored as Name=hex strings. ColorB is the second slot, read back as
    // CustomGrid()->Colors[1].
    dlg.GetCustomColors()->Add("ColorB=00FF00");
    int startCell = -1;
    TColor customB = clNone;
    OnModal([&](TCustomForm* f) {
        startCell = dlg.BasicGrid()->GetItemIndex();
        customB = dlg.CustomGrid()->Colors[1];
        SetFocusTo(dlg.BasicGrid());
        // Down from cell 9 lands on 17, so the grid's rows are 8 cells wide.
        PressKey(VK_DOWN);  // 17
        PressKey(VK_RIGHT); // 18
        // The Define button brings up the red, green and blue edits.
        ClickControl(dlg.DefineButton(), 5, 5);
        dlg.RedEdit()->SetText("10");
        dlg.GreenEdit()->SetText("20");
        SetFocusTo(dlg.BlueEdit());
        dlg.BlueEdit()->SelectAll();
        TypeText("30");
        // Add puts RGB(10, 20, 30) into the first custom slot, ColorA.
        ClickControl(dlg.AddCustomButton(), 5, 5);
        Snapshot(f, "commdlg_color.png");
        // Back to the basic cell chosen by keys, then OK.
        SetFocusTo(dlg.BasicGrid());
        // Left then Right returns to cell 18 now that the grid has focus again, so 18 is current
        // when Return accepts.
        PressKey(VK_LEFT);
        PressKey(VK_RIGHT);
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(startCell, 9);
    EXPECT_EQ(customB, static_cast<TColor>(0x00FF00));
    EXPECT_EQ(dlg.GetColor(), TColorDialog::BasicColors()[18]);
    EXPECT_EQ(dlg.GetCustomColors()->Values("ColorA"), "1E140A"); // RGB(10, 20, 30) as BGR hex
    EXPECT_EQ(dlg.GetCustomColors()->Values("ColorB"), "00FF00");
    // A slot that was never set reads FFFFFF, as ColorP shows.
    EXPECT_EQ(dlg.GetCustomColors()->Values("ColorP"), "FFFFFF");
}

TEST_F(CommDlgTest, ColorDialogCancelKeepsColor) {
    TColorDialog dlg(nullptr);
    dlg.SetColor(clRed);
    OnModal([&](TCustomForm*) {
        SetFocusTo(dlg.BasicGrid());
        PressKey(VK_RIGHT);
        // Moving the selection and then pressing Escape keeps the starting colour.
        PressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(dlg.GetColor(), clRed);
}

// ---- find and replace ------------------------------------------------------------------------------------

TEST_F(CommDlgTest, FindDialogStaysOpenWhileOnFindRuns) {
    TFindDialog dlg(nullptr);
    dlg.SetOptions(TFindOptions{frDown});
    struct Call {
        std::string text;
        TFindOptions options;
        bool visible;
    };
    std::vector<Call> calls;
    int closes = 0;
    dlg.SetOnFind(TNotifyEvent([&](TObject*) {
        // Records the text, the options and whether the form is visible at each OnFind call.
        calls.push_back({dlg.GetFindText(), dlg.GetOptions(), dlg.Form() && dlg.Form()->GetVisible()});
    }));
    dlg.SetOnClose(TNotifyEvent([&](TObject*) { ++closes; }));
    ASSERT_TRUE(dlg.Execute()); // returns at once, the dialog up
    ProcessMessages();
    ASSERT_NE(dlg.Form(), nullptr);
    EXPECT_TRUE(dlg.Form()->GetVisible());
    EXPECT_FALSE(dlg.FindNextButton()->GetEnabled()); // nothing to find yet
    TypeText("needle");
    EXPECT_TRUE(dlg.FindNextButton()->GetEnabled());
    // Return in the find edit fires OnFind with frFindNext added to frDown.
    PressKey(VK_RETURN);
    SetFocusTo(dlg.MatchCaseCheck());
    PressKey(VK_SPACE);
    // The Up button clears frDown, so the second call carries only frFindNext and frMatchCase.
    ClickControl(dlg.UpButton(), 3, 5);
    ClickControl(dlg.FindNextButton(), 5, 5);
    Snapshot(dlg.Form(), "commdlg_find.png");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "needle");
    EXPECT_EQ(calls[0].options, (TFindOptions{frDown, frFindNext}));
    EXPECT_TRUE(calls[0].visible);
    EXPECT_EQ(calls[1].options, (TFindOptions{frFindNext, frMatchCase}));
    EXPECT_TRUE(dlg.Form()->GetVisible());
    EXPECT_EQ(closes, 0);
    PressKey(VK_ESCAPE);
    // Escape hides the form but keeps it, and OnClose fires once.
    EXPECT_FALSE(dlg.Form()->GetVisible());
    EXPECT_EQ(closes, 1);
    // Shown again with the text kept; Execute while it is up brings the same form forward with the
    // program's text; CloseDialog from the program.
    ASSERT_TRUE(dlg.Execute());
    ProcessMessages();
    // The text from the last showing is kept.
    EXPECT_EQ(dlg.FindEdit()->GetText(), "needle");
    TForm* form = dlg.Form();
    dlg.SetFindText("pin");
    ASSERT_TRUE(dlg.Execute());
    // Execute on a visible dialog reuses the same form and shows the text the program set.
    EXPECT_EQ(dlg.Form(), form);
    EXPECT_EQ(dlg.FindEdit()->GetText(), "pin");
    // CloseDialog hides the form and fires OnClose, just as Escape does.
    dlg.CloseDialog();
    EXPECT_FALSE(dlg.Form()->GetVisible());
    EXPECT_EQ(closes, 2);
}

TEST_F(CommDlgTest, ReplaceDialogReportsReplaceAndReplaceAll) {
    TReplaceDialog dlg(nullptr);
    dlg.SetFindText("old");
    dlg.SetReplaceText("new");
    std::vector<std::pair<std::string, TFindOptions>> log;
    dlg.SetOnFind(TNotifyEvent([&](TObject*) {
        log.push_back({"find " + dlg.GetFindText(), dlg.GetOptions()});
    }));
    dlg.SetOnReplace(TNotifyEvent([&](TObject*) {
        log.push_back({"replace " + dlg.GetFindText() + ">" + dlg.GetReplaceText(), dlg.GetOptions()});
        // A handler may close the dialog; the click that called it must survive that.
        if (dlg.GetOptions().Contains(frReplaceAll)) dlg.CloseDialog();
    }));
    ASSERT_TRUE(dlg.Execute());
    ProcessMessages();
    SetFocusTo(dlg.ReplaceEdit());
    dlg.ReplaceEdit()->SelectAll();
    TypeText("fresh");
    // Each click sets its own action flag and drops the previous one: Find Next gives frFindNext,
    // Replace frReplace, Replace All frReplaceAll. frDown stays throughout.
    ClickControl(dlg.FindNextButton(), 5, 5);
    ClickControl(dlg.ReplaceButton(), 5, 5);
    SetFocusTo(dlg.WholeWordCheck());
    PressKey(VK_SPACE);
    Snapshot(dlg.Form(), "commdlg_replace.png");
    ClickControl(dlg.ReplaceAllButton(), 5, 5);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].first, "find old");
    EXPECT_EQ(log[0].second, (TFindOptions{frDown, frFindNext}));
    // The replace text reads the typed "fresh", while the find text is still "old".
    EXPECT_EQ(log[1].first, "replace old>fresh");
    EXPECT_EQ(log[1].second, (TFindOptions{frDown, frReplace}));
    EXPECT_EQ(log[2].second, (TFindOptions{frDown, frReplaceAll, frWholeWord}));
    // The OnReplace handler closed the form during Replace All.
    EXPECT_FALSE(dlg.Form()->GetVisible());
    // Empty text: no button works.
    ASSERT_TRUE(dlg.Execute());
    ProcessMessages();
    // An empty find text disables all three action buttons.
    dlg.FindEdit()->SetText("");
    EXPECT_FALSE(dlg.ReplaceButton()->GetEnabled());
    EXPECT_FALSE(dlg.ReplaceAllButton()->GetEnabled());
    EXPECT_FALSE(dlg.FindNextButton()->GetEnabled());
    dlg.CloseDialog();
}

TEST_F(CommDlgTest, FindDialogHookCanCancelOrPressFindNext) {
    TFindDialog dlg(nullptr);
    int finds = 0;
    dlg.SetOnFind(TNotifyEvent([&](TObject*) { ++finds; }));
    SetDialogHook([](TDialogRequest& r) {
        EXPECT_EQ(r.Kind, "FindDialog");
        // A Cancel answer makes Execute return false and never calls OnFind.
        return static_cast<int>(mrCancel);
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(finds, 0);
    // The hook's value becomes FindText, and mrOk runs OnFind once with frFindNext, as a Find Next
    // click would.
    SetDialogHook([](TDialogRequest& r) {
        *r.Value = "scripted";
        return static_cast<int>(mrOk);
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(dlg.GetFindText(), "scripted");
    EXPECT_TRUE(dlg.GetOptions().Contains(frFindNext));
    dlg.CloseDialog();
}

// ---- page setup ------------------------------------------------------------------------------------------

TEST_F(CommDlgTest, PageSetupMarginsInTheUsersUnits) {
    // Typed margins are in the case's units. The expected values use hundredths of a millimetre or
    // thousandths of an inch. Paper is given in tenths of a millimetre, page width in the dialog's
    // units, and printer margins in hundredths of a millimetre.
    struct Case {
        TPageMeasureUnits units;
        const char* left;
        const char* top;
        int expectLeft, expectTop; // hundredths of a mm or thousandths of an inch
        const char* boxCaption;
        int paperWidth, paperHeight; // the printer's, in tenths of a millimetre
        int pageWidth;
        int printerLeft, printerTop; // the margins the printer gets, in hundredths of a millimetre
    };
    // Millimetre row: "12,5" with a comma reads as 12.5 mm → 1250. Inch row: paper 2159 tenths =
    // 215.9 mm = 8.5 in → 8500. 0.75 in = 19.05 mm → 1905, and 1.5 in = 38.1 mm → 3810.
    const Case cases[] = {
        {pmMillimeters, "20", "12,5", 2000, 1250, "Margins (millimeters)", 2100, 2970, 21000, 2000, 1250},
        {pmInches, "0.75", "1.5", 750, 1500, "Margins (inches)", 2159, 2794, 8500, 1905, 3810},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxCaption);
        // A fresh printer for each row, with its paper set before the dialog is built, since the
        // dialog opens on the printer's paper.
        SetPrinter(nullptr);
        Printer()->SetPaperSize(c.paperWidth, c.paperHeight);
        // Static default units for dialogs made afterwards; reset to pmDefault at the end so later
        // tests start from the default.
        TPageSetupDialog::SetDefaultUnits(c.units);
        TPageSetupDialog dlg(nullptr);
        std::string caption, shownRight;
        OnModal([&](TCustomForm* f) {
            caption = dlg.MarginsBox()->GetCaption();
            shownRight = dlg.MarginEdit(2)->GetText();
            SetFocusTo(dlg.MarginEdit(0));
            dlg.MarginEdit(0)->SelectAll();
            TypeText(c.left);
            SetFocusTo(dlg.MarginEdit(1));
            dlg.MarginEdit(1)->SelectAll();
            TypeText(c.top);
            if (c.units == pmMillimeters) Snapshot(f, "commdlg_pagesetup.png");
            PressKey(VK_RETURN);
        });
        ASSERT_TRUE(dlg.Execute());
        EXPECT_EQ(caption, c.boxCaption);
        // The untouched right margin shows as 25.0 mm or 1.00 in.
        EXPECT_EQ(shownRight, c.units == pmInches ? "1.00" : "25.0");
        EXPECT_EQ(dlg.GetMarginLeft(), c.expectLeft);
        EXPECT_EQ(dlg.GetMarginTop(), c.expectTop);
        EXPECT_EQ(dlg.GetPageWidth(), c.pageWidth);
        EXPECT_EQ(Printer()->GetMargins().Left, c.printerLeft);
        EXPECT_EQ(Printer()->GetMargins().Top, c.printerTop);
    }
    TPageSetupDialog::SetDefaultUnits(pmDefault);
}

TEST_F(CommDlgTest, PageSetupRefusesBadMarginsAndTurnsThePaper) {
    TPageSetupDialog::SetDefaultUnits(pmMillimeters);
    struct Case {
        const char* left;
        const char* right;
        bool landscape;
        const char* message; // nullptr: accepted
    };
    // Rows: left and right margins in mm, whether Landscape is clicked, and the message expected,
    // with nullptr for accepted. "-5" is refused just like "abc". 150 + 100 = 250 mm overlaps on
    // A4's 210 mm portrait width but fits the 297 mm landscape width.
    const Case cases[] = {
        {"abc", "10", false, "Enter a number"},
        {"150", "100", false, "overlap"},
        {"150", "100", true, nullptr}, // fits across a landscape A4
        {"-5", "10", false, "Enter a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + "/" + c.right);
        SetPrinter(nullptr);
        TPageSetupDialog dlg(nullptr);
        dlg.SetUnits(pmMillimeters);
        Messages.clear();
        OnModal([&](TCustomForm*) {
            dlg.MarginEdit(0)->SetText(c.left);
            dlg.MarginEdit(2)->SetText(c.right);
            if (c.landscape) ClickControl(dlg.LandscapeButton(), 3, 5);
            PressKey(VK_RETURN);
        });
        bool ok = dlg.Execute();
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_NE(Messages[0].find(c.message), std::string::npos) << Messages[0];
            // 2500 is the untouched 25 mm left margin.
            EXPECT_EQ(dlg.GetMarginLeft(), 2500); // unchanged
            EXPECT_EQ(Printer()->GetMargins(), TRect{}) << "a refused answer leaves the printer alone";
        } else {
            EXPECT_TRUE(dlg.GetLandscape());
            EXPECT_EQ(dlg.GetPageWidth(), 29700);
            EXPECT_EQ(dlg.GetMarginLeft(), 15000);
            EXPECT_EQ(Printer()->GetOrientation(), poLandscape);
            // Left 150 mm and right 100 mm, with top and bottom left at 25 mm, all in hundredths
            // of a millimetre.
            EXPECT_EQ(Printer()->GetMargins(), (TRect{15000, 2500, 10000, 2500}));
        }
    }
    // Units converted when they change.
    TPageSetupDialog dlg(nullptr);
    dlg.SetUnits(pmMillimeters);
    dlg.SetMarginLeft(2540);
    dlg.SetUnits(pmInches);
    // 2540 hundredths of a millimetre is 25.4 mm, which is 1 in = 1000 thousandths.
    EXPECT_EQ(dlg.GetMarginLeft(), 1000);
    TPageSetupDialog::SetDefaultUnits(pmDefault);
}

// The dialog opens on the printer's paper, orientation and margins, and OK hands the choices back.
TEST_F(CommDlgTest, PageSetupHandsItsChoicesToThePrinter) {
    TPageSetupDialog::SetDefaultUnits(pmMillimeters);
    // The margins are in hundredths of a millimetre, so the edits show them as "10.0" to "40.0".
    Printer()->SetPaperSize(2970, 4200); // A3
    Printer()->SetOrientation(poLandscape);
    Printer()->SetMargins(TRect{1000, 2000, 3000, 4000});
    TPageSetupDialog dlg(nullptr);
    std::string paper, shown[4];
    bool landscapeShown = false;
    OnModal([&](TCustomForm*) {
        paper = dlg.PaperCombo()->GetText();
        landscapeShown = dlg.LandscapeButton()->GetChecked();
        for (int i = 0; i < 4; ++i) shown[i] = dlg.MarginEdit(i)->GetText();
        // Letter, portrait, a left margin of 12 mm, by keys and mouse.
        SetFocusTo(dlg.PaperCombo());
        // Home then Down selects the second paper entry, which must be Letter, 2159 × 2794 tenths
        // of a millimetre.
        PressKey(VK_HOME);
        PressKey(VK_DOWN);
        ClickControl(dlg.PortraitButton(), 3, 5);
        SetFocusTo(dlg.MarginEdit(0));
        dlg.MarginEdit(0)->SelectAll();
        TypeText("12");
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(paper, "A3");
    EXPECT_TRUE(landscapeShown);
    EXPECT_EQ(shown[0], "10.0");
    EXPECT_EQ(shown[3], "40.0");
    TPrinter* p = Printer();
    EXPECT_EQ(p->GetPaperWidth(), 2159);
    EXPECT_EQ(p->GetPaperHeight(), 2794);
    EXPECT_EQ(p->GetOrientation(), poPortrait);
    // Only the left margin changed: 12 mm = 1200.
    EXPECT_EQ(p->GetMargins(), (TRect{1200, 2000, 3000, 4000}));

    // Cancel changes nothing, in the dialog or the printer.
    OnModal([&](TCustomForm*) {
        ClickControl(dlg.LandscapeButton(), 3, 5);
        PressKey(VK_ESCAPE);
    });
    // Cancel discards the Landscape click, both in the dialog and on the printer.
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(p->GetOrientation(), poPortrait);
    EXPECT_FALSE(dlg.GetLandscape());

    // A scripted OK hands over what the program set; values the printer refuses raise its error and
    // leave the printer and the dialog as they were.
    struct TCase {
        const char* Name;
        int Width, Height; // hundredths of a millimetre
        bool Landscape;
        bool Printing;
        const char* Error; // null: handed over
    };
    const TCase cases[] = {
        {"A5 turned", 14800, 21000, true, false, nullptr},
        {"paper two metres wide", 200000, 300000, false, false, "Paper size"},
        {"printer busy printing", 21000, 29700, false, true, "Printing in progress"},
    };
    const std::string file = GetTempPath() + "qel_pagesetup_" + std::to_string(::getpid()) + ".pdf";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetPrinter(nullptr);
        Printer()->SetMargins(TRect{500, 500, 500, 500});
        const TPrinterDeviceMode before = Printer()->GetDeviceMode();
        TPageSetupDialog d(nullptr);
        d.SetUnits(pmMillimeters);
        d.SetLandscape(c.Landscape);
        // The dialog's page sizes follow its orientation, so a landscape row swaps the upright
        // paper's width and height.
        d.SetPageWidth(c.Landscape ? c.Height : c.Width);
        d.SetPageHeight(c.Landscape ? c.Width : c.Height);
        d.SetOptions(TPageSetupDialogOptions{psoMargins});
        d.SetMarginLeft(1500);
        d.SetMarginTop(1000);
        d.SetMarginRight(1000);
        d.SetMarginBottom(1000);
        if (c.Printing) {
            // BeginDoc to a file leaves the printer in the middle of a job, so handing the
            // settings over must fail; Abort ends the job afterwards.
            Printer()->SetFileName(file);
            Printer()->BeginDoc();
        }
        SetDialogHook([](TDialogRequest& r) {
            // Only the page setup request gets OK; any other request is cancelled.
            return static_cast<int>(r.Kind == "PageSetupDialog" ? mrOk : mrCancel);
        });
        if (!c.Error) {
            EXPECT_TRUE(d.Execute());
            // Hundredths to tenths of a millimetre: for example, 14800 / 10 = 1480.
            EXPECT_EQ(Printer()->GetPaperWidth(), c.Width / 10);
            EXPECT_EQ(Printer()->GetPaperHeight(), c.Height / 10);
            EXPECT_EQ(Printer()->GetOrientation(), c.Landscape ? poLandscape : poPortrait);
            EXPECT_EQ(Printer()->GetMargins(), (TRect{1500, 1000, 1000, 1000}));
            continue;
        }
        try {
            d.Execute();
            ADD_FAILURE() << "no error";
        } catch (const EPrinter& e) {
            // rfind at position 0 checks that the message begins with c.Error.
            EXPECT_EQ(std::string(e.what()).rfind(c.Error, 0), 0u) << e.what();
        }
        const TPrinterDeviceMode after = Printer()->GetDeviceMode();
        EXPECT_EQ(after.PaperWidth, before.PaperWidth);
        EXPECT_EQ(after.PaperHeight, before.PaperHeight);
        EXPECT_EQ(after.Orientation, before.Orientation);
        // Paper, orientation and margins must match what they were before Execute.
        EXPECT_EQ(Printer()->GetMargins(), (TRect{500, 500, 500, 500}));
        EXPECT_EQ(d.GetPageWidth(), c.Width) << "the dialog keeps what it had";
        if (c.Printing) Printer()->Abort();
    }
    TPageSetupDialog::SetDefaultUnits(pmDefault);
}

} // namespace
} // namespace qel
