/*
 * Exercises the rich edit control through a form harness: its defaults, the built-in popup menu's
 * items and states, the find and replace dialogs, dropped files, templates and file loading, how
 * the RichText property is streamed, drawing into device contexts, and printing. Each test builds
 * a form holding one edit through the fixture, which also captures every MessageDlg text so that
 * "Cannot find" messages can be checked without a modal box. HexOf, Bitmap, RecordingJob and
 * TextForPages serve the streaming, pixel and printing tests. Tests that swap global state
 * (current directory, printer, printer provider, modal-begin hook) put it back before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

#include "platform/controls/clipbrd.h"
#include "platform/controls/commdlg.h"
#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "platform/graphics/gdi.h"
#include "platform/printer/printers.h"
#include "platform/system/drop_files.h"
#include "tests/platform/controls/harness.h"
#include "tests/text/rich_text_files.h"
#include "text/rich_edit.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

using rich_text_files::kRtf;
using rich_text_files::TempDir;

// Fixture shared by every test; Form and Edit stay null until Build runs, so each test calls Build
// before touching them.
struct RichEditTest : ControlsTest {
    TForm* Form = nullptr;
    TqelRichEdit* Edit = nullptr;
    // Texts of MessageDlg requests in arrival order; tests clear it before a step whose messages
    // they count.
    std::vector<std::string> Messages;
    void SetUp() override {
        // MessageDlg requests are recorded and answered with mrOk so nothing blocks; every other
        // request kind gets -1 from the hook.
        SetDialogHook([this](TDialogRequest& r) {
            if (r.Kind == "MessageDlg") {
                Messages.push_back(r.Text);
                return static_cast<int>(mrOk);
            }
            return -1;
        });
    }
    // The edit sits at 10,10 to 310,210 on a 500 by 400 form; text is set only when given, so
    // Build() keeps the control's initial content. Messages are processed after Show and again
    // after SetFocus so the window exists before it takes focus and the focus change is settled
    // before the test reads it.
    void Build(const std::string& text = {}) {
        Form = NewForm();
        Form->SetBounds(0, 0, 500, 400);
        Edit = Make<TqelRichEdit>(Form, "qelRichEdit1", Rect(10, 10, 310, 210));
        if (!text.empty()) Edit->SetText(text);
        Form->Show();
        ProcessMessages();
        Edit->SetFocus();
        ProcessMessages();
    }
    // Sets the start first, then the length, both in characters.
    void Select(int start, int length) {
        Edit->SetSelStart(start);
        Edit->SetSelLength(length);
    }
    // Refreshes the enabled, visible and checked state of the edit's own popup menu; tests call it
    // before reading any item's state.
    void Popup() { Edit->UpdateEditPopupMenu(Edit->EditPopupMenu()); }
    // The paragraphs joined with "|".
    std::string Text() { return Edit->Document().Text("|"); }
    // The fatal assertion returns only from this helper, so a missing item is reported and the
    // test then goes on without clicking.
    void Click(const char* item) {
        TMenuItem* i = Edit->MenuItem(item);
        ASSERT_NE(i, nullptr) << item;
        i->Click();
        ProcessMessages();
    }
};

// ---- defaults, menu ---------------------------------------------------------------------------------------

TEST_F(RichEditTest, DefaultsAreTheStatedBitSums) {
    Build();
    // The two option sets are compared as raw bit values.
    EXPECT_EQ(Edit->GetEditorOptions().Bits(), 97776u);
    EXPECT_EQ(Edit->GetPopupOptions().Bits(), 2096837u);
    // Stored only when they differ.
    EXPECT_EQ(WriteComponent(Edit).find("Options"), std::string::npos);
    EXPECT_TRUE(Edit->GetAcceptDroppedFiles());
    EXPECT_EQ(Edit->GetPrintMargins()->GetUnits(), qpuInches);
    EXPECT_DOUBLE_EQ(Edit->GetPrintMargins()->GetBottom(), 1.0);
    // The control's PopupMenu defaults to its built-in edit menu.
    EXPECT_EQ(Edit->GetPopupMenu(), Edit->EditPopupMenu());
}

TEST_F(RichEditTest, ContextMenuItemsInOrder) {
    Build();
    // The full menu order, including the five separators that split it into six groups.
    const char* names[] = {
        "miEdit",   "miCancel",    "miSep1", "miClear", "miLoadTemplate", "miFileOpen",  "miFileSaveAs",
        "miPrint",  "miPageSetup", "miSep2", "miUndo",  "miCut",          "miCopy",      "miPaste",
        "miDelete", "miSelectAll", "miSep3", "miBold",  "miItalic",       "miUnderline", "miSep4",
        "miFont",   "miBullets",   "miSep5", "miFind",  "miReplace"};
    TMenuItem* items = Edit->EditPopupMenu()->GetItems();
    ASSERT_EQ(items->Count(), 26);
    // Compared index by index so a reordered item fails at its own position.
    for (int i = 0; i < 26; ++i) EXPECT_EQ(items->Items(i)->GetName(), names[i]);
    EXPECT_EQ(Edit->MenuItem("miCut")->GetShortCut(), ShortCut('X', {ssCtrl}));
    EXPECT_EQ(Edit->MenuItem("miDelete")->GetShortCut(), ShortCut(VK_DELETE, {ssCtrl}));
    EXPECT_EQ(Edit->MenuItem("miReplace")->GetShortCut(), ShortCut('R', {ssCtrl}));
    EXPECT_EQ(Edit->MenuItem("miPageSetup")->GetCaption(), "Pa&ge Setup");
}

TEST_F(RichEditTest, MenuMatrixReadOnlyAndOptionSets) {
    Build("Some text to select");
    Select(0, 4);
    // A template name is set so that miLoadTemplate can be enabled.
    Edit->SetFileTemplate("compdesc.rtf");
    // Every option is switched on so that every item is visible while enabled states are checked.
    Edit->SetPopupOptions(TqelREPopupMenuOptions{
        qrpEdit,      qrpCancel, qrpClear,     qrpLoadTemplate, qrpFileOpen, qrpFileSaveAs, qrpPrint,
        qrpPageSetup, qrpUndo,   qrpCut,       qrpCopy,         qrpPaste,    qrpDelete,     qrpSelectAll,
        qrpBold,      qrpItalic, qrpUnderline, qrpFont,         qrpBullets,  qrpFind,       qrpReplace});
    TClipboard* cb = Clipboard();
    // The clipboard holds text so that miPaste has something to be enabled for.
    cb->SetAsText("something to paste");
    // With the control read-only, only these six items are expected to be enabled.
    const std::set<std::string> readOnlyEnabled{"miCopy",  "miSelectAll", "miFileSaveAs",
                                                "miPrint", "miPageSetup", "miFind"};
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        Edit->SetReadOnly(readOnly);
        Popup();
        TMenuItem* items = Edit->EditPopupMenu()->GetItems();
        for (int i = 0; i < items->Count(); ++i) {
            TMenuItem* it = items->Items(i);
            // Separators are recognised by their "-" caption and carry no enabled rule.
            if (it->GetCaption() == "-") continue;
            // When editable, every item except miUndo is expected to be enabled.
            bool expected = readOnly ? readOnlyEnabled.count(it->GetName()) > 0 : it->GetName() != "miUndo";
            EXPECT_EQ(it->GetEnabled(), expected) << it->GetName();
        }
    }
    // Visibility follows the options; separators show when one of their group does.
    struct Case {
        TqelREPopupMenuOptions options;
        std::vector<std::string> visible;
    };
    // Each separator follows its group: {qrpCopy} shows miCopy and miSep3, the separator after the
    // Undo to Select All group; miFind is in the last group, which has no trailing separator, and
    // an empty set shows nothing.
    const Case cases[] = {
        {{qrpCopy}, {"miCopy", "miSep3"}},
        {{qrpCancel, qrpFind}, {"miCancel", "miSep1", "miFind"}},
        {{qrpPrint, qrpBullets}, {"miPrint", "miSep2", "miBullets", "miSep5"}},
        {{qrpItalic}, {"miItalic", "miSep4"}},
        {{}, {}},
    };
    // The visible names are gathered in menu order and compared as a whole list.
    for (const Case& c : cases) {
        Edit->SetPopupOptions(c.options);
        Popup();
        std::vector<std::string> visible;
        TMenuItem* items = Edit->EditPopupMenu()->GetItems();
        for (int i = 0; i < items->Count(); ++i)
            if (items->Items(i)->GetVisible()) visible.push_back(items->Items(i)->GetName());
        EXPECT_EQ(visible, c.visible);
    }
}

TEST_F(RichEditTest, TogglesShowTheirChecksAndMarkModified) {
    Build("abc def");
    Select(0, 3);
    // Cleared first so that the check after the click shows the click set it.
    Edit->SetModified(false);
    Popup();
    EXPECT_FALSE(Edit->MenuItem("miBold")->GetChecked());
    Click("miBold");
    EXPECT_TRUE(Edit->GetModified());
    Popup();
    EXPECT_TRUE(Edit->MenuItem("miBold")->GetChecked());
    EXPECT_FALSE(Edit->MenuItem("miItalic")->GetChecked());
    Click("miUnderline");
    Click("miBullets");
    Popup();
    EXPECT_TRUE(Edit->MenuItem("miUnderline")->GetChecked());
    EXPECT_TRUE(Edit->MenuItem("miBullets")->GetChecked());
    // Only the selection changed: "def" is plain.
    Select(4, 3);
    Popup();
    EXPECT_FALSE(Edit->MenuItem("miBold")->GetChecked());
    EXPECT_FALSE(Edit->MenuItem("miUnderline")->GetChecked());
    // A mixed selection takes the opposite of its first character throughout.
    Select(0, 7);
    Click("miBold");
    // The sixth character comes from "def", which was plain before; finding it still not bold
    // shows the toggle followed the first character, not each character.
    Select(5, 1);
    EXPECT_FALSE(Edit->GetSelAttributes()->GetStyle().Contains(fsBold));
    // The selection lies in the bulleted paragraph, so this click turns bullets off again.
    Click("miBullets");
    Popup();
    EXPECT_FALSE(Edit->MenuItem("miBullets")->GetChecked());
}

TEST_F(RichEditTest, PopupShortcutsOnAReadOnlyControlDoNothing) {
    Build("read only text");
    Edit->SetReadOnly(true);
    Edit->SetModified(false);
    Select(0, 4);
    // Ctrl+Del and Ctrl+R are the shortcuts of miDelete and miReplace.
    PressKey(VK_DELETE, {ssCtrl});
    PressKey('R', {ssCtrl});
    ProcessMessages();
    EXPECT_EQ(Text(), "read only text");
    EXPECT_FALSE(Edit->GetModified());
    // No replace dialog may have been created by the shortcut.
    EXPECT_EQ(Edit->ReplaceDialog(), nullptr);
    // Editable: Ctrl+Del deletes the selection through the menu, which marks modified first.
    Edit->SetReadOnly(false);
    // Selects "read " so that deleting leaves "only text".
    Select(0, 5);
    PressKey(VK_DELETE, {ssCtrl});
    ProcessMessages();
    EXPECT_EQ(Text(), "only text");
    EXPECT_TRUE(Edit->GetModified());
}

TEST_F(RichEditTest, CutPasteAndClearTravelAsMessages) {
    // Records the cut, paste and clear messages that reach the window procedure before passing
    // each one on.
    struct Spy : TqelRichEdit {
        using TqelRichEdit::TqelRichEdit;
        std::vector<uint32_t> Seen;
        void WndProc(TMessage& m) override {
            if (m.Msg == WM_CUT || m.Msg == WM_PASTE || m.Msg == WM_CLEAR) Seen.push_back(m.Msg);
            TqelRichEdit::WndProc(m);
        }
    };
    Build();
    auto* spy = Make<Spy>(Form, "Spy", Rect(10, 220, 200, 300));
    spy->SetText("cut me");
    spy->SetSelStart(0);
    spy->SetSelLength(3);
    // Called before every click so that each item's enabled state matches the current selection
    // and clipboard.
    spy->UpdateEditPopupMenu(nullptr);
    // Cutting the first three characters of "cut me" leaves " me" with the caret at 0.
    spy->MenuItem("miCut")->Click();
    spy->UpdateEditPopupMenu(nullptr);
    // Pasting the cut text at the caret gives "cut me" again.
    spy->MenuItem("miPaste")->Click();
    spy->SetSelStart(0);
    spy->SetSelLength(1);
    spy->UpdateEditPopupMenu(nullptr);
    // Deleting the one selected character leaves "ut me".
    spy->MenuItem("miDelete")->Click();
    EXPECT_EQ(spy->Seen, (std::vector<uint32_t>{WM_CUT, WM_PASTE, WM_CLEAR}));
    EXPECT_EQ(spy->GetText(), "ut me");
}

// ---- search -----------------------------------------------------------------------------------------------

TEST_F(RichEditTest, FindWithMatchCaseWholeWordAndRestart) {
    // Hits are expected at 4 ("cat"), 9 (inside "scattered"), 18 ("Cats") and 28 ("CAT").
    Build("The cat scattered Cats; the CAT sat.");
    struct Step {
        const char* text;
        TFindOptions options;
        // Start of the expected selection, which is always three characters long.
        int selStart; // -1: "Cannot find"
    };
    const Step steps[] = {
        {"cat", {}, 4},
        {"cat", {}, 9},
        {"cat", {}, 18},
        {"cat", {}, 28},
        {"cat", {}, -1},
        {"cat", {}, 4}, // the next find starts again at the beginning
        {"Cat", {frMatchCase}, 18},
        {"Cat", {frMatchCase}, -1},
        {"cat", {frWholeWord}, 4},
        {"cat", {frWholeWord}, 28},
        // The same text with other options goes on from the last hit; after a miss it starts again.
        {"cat", {frWholeWord, frMatchCase}, -1},
        {"cat", {frWholeWord, frMatchCase}, 4},
        {"cat", {frWholeWord, frMatchCase}, -1},
    };
    Edit->ShowFindDialog();
    TFindDialog* dlg = Edit->FindDialog();
    ASSERT_NE(dlg, nullptr);
    // Each step sets the dialog's text and check boxes the way a user would, then presses Find
    // Next.
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.text << " " << s.selStart);
        Messages.clear();
        dlg->FindEdit()->SetText(s.text);
        dlg->MatchCaseCheck()->SetChecked(s.options.Contains(frMatchCase));
        dlg->WholeWordCheck()->SetChecked(s.options.Contains(frWholeWord));
        // The click lands 5 pixels inside the button's top-left corner.
        ClickControl(dlg->FindNextButton(), 5, 5);
        ProcessMessages();
        if (s.selStart < 0) {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages[0], std::string("Cannot find '") + s.text + "'");
            // A miss is also reported through LastSearchFound.
            EXPECT_FALSE(Edit->LastSearchFound());
        } else {
            EXPECT_TRUE(Messages.empty());
            EXPECT_EQ(Edit->GetSelStart(), s.selStart);
            EXPECT_EQ(Edit->GetSelLength(), 3);
            // After a hit, focus is expected to return to the edit.
            EXPECT_TRUE(Edit->Focused());
        }
    }
    // Reused, not made again.
    Edit->ShowFindDialog();
    EXPECT_EQ(Edit->FindDialog(), dlg);
    dlg->CloseDialog();
}

TEST_F(RichEditTest, ReplaceAllEndsAndLeavesTheClipboardAlone) {
    // Replacing "a" by "aa" must not find the inserted text again: "a b a ba" becomes "aa b aa
    // baa" and the replace stops.
    Build("a b a ba");
    Clipboard()->SetAsText("user's clipboard");
    Edit->SetModified(false);
    Edit->ShowReplaceDialog();
    TReplaceDialog* dlg = Edit->ReplaceDialog();
    ASSERT_NE(dlg, nullptr);
    dlg->FindEdit()->SetText("a");
    dlg->ReplaceEdit()->SetText("aa");
    ProcessMessages();
    ClickControl(dlg->ReplaceAllButton(), 5, 5);
    ProcessMessages();
    EXPECT_EQ(Text(), "aa b aa baa");
    EXPECT_TRUE(Edit->GetModified());
    // The replace must not go through the clipboard, so the user's text survives.
    EXPECT_EQ(Clipboard()->GetAsText(), "user's clipboard");
    // A successful Replace All shows no message.
    EXPECT_TRUE(Messages.empty());
    // Replace one by one: the first press finds, the next replaces and finds on.
    Edit->SetText("x1 x2");
    dlg->FindEdit()->SetText("x");
    dlg->ReplaceEdit()->SetText("y");
    ClickControl(dlg->ReplaceButton(), 5, 5);
    EXPECT_EQ(Text(), "x1 x2");
    EXPECT_EQ(Edit->GetSelStart(), 0);
    ClickControl(dlg->ReplaceButton(), 5, 5);
    // The second press replaced the selected "x" at 0 and then found the next "x" at 3.
    EXPECT_EQ(Text(), "y1 x2");
    EXPECT_EQ(Edit->GetSelStart(), 3);
    // Nothing to replace: "Cannot find".
    Messages.clear();
    dlg->FindEdit()->SetText("zz");
    ClickControl(dlg->ReplaceAllButton(), 5, 5);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Cannot find 'zz'");
    // An empty search text cannot be searched for.
    dlg->FindEdit()->SetText("");
    ProcessMessages();
    // Both buttons are expected disabled while the search text is empty.
    EXPECT_FALSE(dlg->ReplaceAllButton()->GetEnabled());
    EXPECT_FALSE(dlg->FindNextButton()->GetEnabled());
    dlg->CloseDialog();
}

TEST_F(RichEditTest, FindScrollsTheHitTowardsTheMiddle) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += (i == 45 ? "needle line\r\n" : "line " + std::to_string(i) + "\r\n");
    Build(text);
    Edit->GetFont()->SetHeight(0); // a zero height must not divide by zero
    Edit->ShowFindDialog();
    TFindDialog* dlg = Edit->FindDialog();
    dlg->FindEdit()->SetText("needle");
    ClickControl(dlg->FindNextButton(), 5, 5);
    ProcessMessages();
    const int line = Edit->LineFromChar(Edit->GetSelStart());
    EXPECT_EQ(line, 45);
    // The hit is expected to be scrolled into view with lines above it still visible, not brought
    // to the top.
    EXPECT_GT(Edit->FirstVisibleLine(), 0);
    EXPECT_LT(Edit->FirstVisibleLine(), line);
    dlg->CloseDialog();
}

// ---- files and drops
// ---------------------------------------------------------------------------------------

TEST_F(RichEditTest, DroppedFilesOpenTheFirstVetoAndMissingChangeNothing) {
    Build("original");
    TempDir dir;
    // kRtf is the shared sample document; once loaded, its paragraphs read "Plain bold and
    // italic.".
    const std::string first = dir.Write("first.rtf", kRtf);
    const std::string second = dir.Write("second.rtf", "{\\rtf1 second}");
    // A long path keeps its full length.
    fs::path deep = dir.Path;
    // Twelve nested directory names of 30 characters each push the path well beyond 300
    // characters.
    for (int i = 0; i < 12; ++i) deep /= std::string(30, char('a' + i));
    fs::create_directories(deep);
    const std::string longName = (deep / "long.rtf").string();
    std::ofstream(longName) << "{\\rtf1 long}";
    ASSERT_GT(longName.size(), 300u);

    std::string vetoed;
    bool veto = false;
    std::string rename;
    // Records the name the control offers, vetoes when asked and can swap in another file name.
    Edit->SetOnFileDropped(TqelFileDroppedEvent([&](TObject*, std::string& name, bool& accept) {
        vetoed = name;
        if (veto) accept = false;
        if (!rename.empty()) name = rename;
    }));
    // Each drop starts from an unmodified control and is aimed at client point 20,20 converted to
    // screen coordinates.
    auto drop = [&](std::vector<std::string> files) {
        Edit->SetModified(false);
        // A failed ASSERT here returns only from the lambda, not from the test.
        ASSERT_TRUE(DropFiles(files, Edit->ClientToScreen({20, 20})));
        ProcessMessages();
        EXPECT_EQ(PendingDropCount(), 0) << "the drop is released";
    };
    veto = true;
    // With the veto on, the handler is expected to see only the first file, and nothing is opened.
    drop({first, second});
    EXPECT_EQ(vetoed, first);
    EXPECT_EQ(Text(), "original");
    EXPECT_FALSE(Edit->GetModified());
    veto = false;
    // A missing file leaves text, Modified and the empty file name untouched.
    drop({(dir.Path / "missing.rtf").string()});
    EXPECT_EQ(Text(), "original");
    EXPECT_FALSE(Edit->GetModified());
    EXPECT_EQ(Edit->GetFileName(), "");
    // Without a veto only the first of the two files is opened; opening from a drop is expected to
    // mark the control modified.
    drop({first, second});
    EXPECT_EQ(Text(), "Plain bold and italic.");
    EXPECT_EQ(Edit->GetFileName(), first);
    EXPECT_TRUE(Edit->GetModified());
    drop({longName});
    EXPECT_EQ(Text(), "long");
    rename = second;
    // The handler renames the dropped file, and the control is expected to open the new name.
    drop({first});
    EXPECT_EQ(Text(), "second");
    EXPECT_EQ(Edit->GetFileName(), second);
    // Not accepting: the window no longer takes drops.
    rename.clear();
    Edit->SetAcceptDroppedFiles(false);
    // DropFiles returns false once the window stops accepting drops.
    EXPECT_FALSE(DropFiles({first}, Edit->ClientToScreen({20, 20})));
    // Registered again when the window is created anew.
    Edit->SetAcceptDroppedFiles(true);
    // Recreating the window shows that accepting drops is set up again for the new handle.
    Edit->RecreateWnd();
    ProcessMessages();
    EXPECT_TRUE(DropFiles({first}, Edit->ClientToScreen({20, 20})));
    ProcessMessages();
    EXPECT_EQ(Text(), "Plain bold and italic.");
}

TEST_F(RichEditTest, TemplateIsRelativeToTheCurrentDirectory) {
    Build("text");
    TempDir dir;
    // Only a relative name is written here; the template is found through the current directory.
    dir.Write("compdesc.rtf", kRtf);
    const std::string saved = GetCurrentDir();
    SetCurrentDir(dir.Path.string());
    Edit->SetFileTemplate("compdesc.rtf");
    Edit->SetFileName("/somewhere/else.rtf");
    Edit->SetModified(false);
    Popup();
    EXPECT_TRUE(Edit->MenuItem("miLoadTemplate")->GetEnabled());
    // Loading the template is expected to clear the file name and mark the control modified.
    EXPECT_TRUE(Edit->LoadTemplate());
    EXPECT_EQ(Text(), "Plain bold and italic.");
    EXPECT_EQ(Edit->GetFileName(), "");
    EXPECT_TRUE(Edit->GetModified());
    Edit->SetFileTemplate("nothere.rtf");
    EXPECT_FALSE(Edit->LoadTemplate());
    SetCurrentDir(saved);
}

TEST_F(RichEditTest, RefusedRtfLeavesTextFileNameAndModified) {
    Build("kept");
    TempDir dir;
    // Five thousand unclosed nested groups, which the control is expected to refuse while reading.
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i) deep += "{";
    const std::string bad = dir.Write("bad.rtf", deep);
    Edit->SetFileName("before.rtf");
    Edit->SetModified(false);
    // A refused file throws EReadError and must leave text, file name and Modified as they were.
    EXPECT_THROW(Edit->OpenFile(bad), EReadError);
    EXPECT_EQ(Text(), "kept");
    EXPECT_EQ(Edit->GetFileName(), "before.rtf");
    EXPECT_FALSE(Edit->GetModified());
    // A missing file is reported by a false return, not by an exception.
    EXPECT_FALSE(Edit->OpenFile((dir.Path / "none.rtf").string()));
    EXPECT_FALSE(Edit->GetModified());
}

TEST_F(RichEditTest, ClearAndCancelEdit) {
    Build("to be cleared");
    TempDir dir;
    const std::string file = dir.Write("saved.rtf", kRtf);
    Edit->SetModified(false);
    Popup();
    Click("miClear");
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(Edit->GetModified());
    Edit->SetFileName(file);
    // Without an OnCancel handler, cancelling reloads the file named by FileName.
    Edit->CancelEdit();
    EXPECT_EQ(Text(), "Plain bold and italic.");
    int cancels = 0;
    Edit->SetOnCancel(TNotifyEvent([&](TObject*) { ++cancels; }));
    Edit->SetText("changed");
    // With a handler set, cancelling is expected to call it once and leave the text alone.
    Edit->CancelEdit();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(Text(), "changed");
}

TEST_F(RichEditTest, PageSetupOkMarksModifiedAndTakesTheMargins) {
    Build("x");
    Edit->GetPrintMargins()->SetUnits(qpuMillimeters);
    Edit->GetPrintMargins()->SetLeft(20);
    for (bool ok : {false, true}) {
        Edit->SetModified(false);
        // Runs when the page setup dialog goes modal: finds the edit box whose text reads 20, the
        // left margin, enters 15 and confirms with Return or cancels with Escape.
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
            auto* form = static_cast<TCustomForm*>(f);
            for (int k = 0; k < form->ComponentCount(); ++k)
                if (auto* e = dynamic_cast<TEdit*>(form->Components(k));
                    e && std::atof(e->GetText().c_str()) == 20)
                    e->SetText("15");
            PressKey(ok ? VK_RETURN : VK_ESCAPE);
        }));
        // The return value reports whether the dialog was confirmed.
        EXPECT_EQ(Edit->ShowPageSetupDialog(), ok);
        Application->SetOnModalBegin(nullptr);
        EXPECT_EQ(Edit->GetModified(), ok);
        // A cancelled dialog leaves the margin at 20 mm; a confirmed one takes the 15 typed in.
        EXPECT_DOUBLE_EQ(Edit->GetPrintMargins()->GetLeft(), ok ? 15.0 : 20.0);
        EXPECT_EQ(Edit->GetPrintMargins()->GetUnits(), qpuMillimeters);
        // Focus is expected back in the edit after the dialog closes.
        EXPECT_TRUE(Edit->Focused());
    }
}

TEST_F(RichEditTest, AssignToCopiesTheSettingsAndTheText) {
    Build();
    // Loads the sample document so that the RTF comparison covers formatting, not just plain text.
    Edit->GetLines()->LoadFromStream(*std::make_unique<TMemoryStream>(kRtf));
    Edit->SetAcceptDroppedFiles(false);
    Edit->SetEditorTitle("Title");
    Edit->SetFileName("f.rtf");
    Edit->SetFileTemplate("t.rtf");
    Edit->SetPopupOptions({qrpCopy});
    Edit->SetEditorOptions({qreStatusBar});
    Edit->GetPrintMargins()->SetTop(2.5);
    Edit->SetReadOnly(true);
    Edit->SetColor(clYellow);
    Edit->SetHint("hint");
    auto* other = Make<TqelRichEdit>(Form, "Other", Rect(10, 220, 200, 300));
    // Every setting made above, and the rich text, is expected on the copy.
    other->Assign(Edit);
    EXPECT_FALSE(other->GetAcceptDroppedFiles());
    EXPECT_EQ(other->GetEditorTitle(), "Title");
    EXPECT_EQ(other->GetFileName(), "f.rtf");
    EXPECT_EQ(other->GetFileTemplate(), "t.rtf");
    EXPECT_EQ(other->GetPopupOptions(), TqelREPopupMenuOptions{qrpCopy});
    EXPECT_EQ(other->GetEditorOptions(), TqelREEditorOptions{qreStatusBar});
    EXPECT_DOUBLE_EQ(other->GetPrintMargins()->GetTop(), 2.5);
    EXPECT_TRUE(other->GetReadOnly());
    EXPECT_EQ(other->GetColor(), clYellow);
    EXPECT_EQ(other->GetHint(), "hint");
    EXPECT_EQ(other->GetRtf(), Edit->GetRtf());
}

// ---- stored text
// --------------------------------------------------------------------------------------------

std::string HexOf(const std::string& text, const std::string& property) {
    // Finds "Property = {" in streamed form text; returns an empty string when the property is
    // absent.
    size_t p = text.find(property + " = {");
    if (p == std::string::npos) return {};
    // The hex block ends at the first closing brace after the property name.
    size_t end = text.find('}', p);
    std::string hex;
    // Skipping the name plus the four characters " = {", only hex digits are kept, so the spaces
    // and line breaks of the block drop out.
    for (size_t i = p + property.size() + 4; i < end; ++i)
        if (std::isxdigit(static_cast<unsigned char>(text[i]))) hex += text[i];
    std::string bytes;
    // Pairs of digits become bytes: "0A 0B" gives two bytes; an odd digit left at the end is
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST_F(RichEditTest, FormRoundTripKeepsTheRichText) {
    Build();
    TMemoryStream ms(kRtf);
    // Loads the sample document, then colours its first five characters red and centres the
    // paragraph so the stream must carry formatting.
    Edit->GetLines()->LoadFromStream(ms);
    Edit->SetSelStart(0);
    Edit->SetSelLength(5);
    Edit->GetSelAttributes()->SetColor(clRed);
    Edit->GetParagraph()->SetAlignment(taCenter);
    const std::string rtf = Edit->GetRtf();
    const std::string text = WriteComponent(Edit);
    const std::string bytes = HexOf(text, "RichText");
    ASSERT_GE(bytes.size(), 4u) << text;
    // The first four bytes form a little-endian count: bytes 10 01 00 00 give 0x110, that is 272.
    const uint32_t count = uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8 | uint8_t(bytes[2]) << 16 |
                           uint32_t(uint8_t(bytes[3])) << 24;
    // The count must equal the number of bytes after it, and the payload must begin with an RTF
    // header.
    EXPECT_EQ(count, bytes.size() - 4);
    EXPECT_EQ(bytes.substr(4, 5), "{\\rtf");
    // The margins are streamed even at their defaults of one inch.
    for (const char* s : {"PrintMargins.Left = 1", "PrintMargins.Bottom = 1"})
        EXPECT_NE(text.find(s), std::string::npos) << s;

    auto* copy = Make<TqelRichEdit>(Form, "Copy", Rect(10, 220, 200, 300));
    // Set beforehand so that the later check shows loading the form cleared it.
    copy->SetModified(true);
    ReadComponentText(text, copy);
    EXPECT_EQ(copy->GetRtf(), rtf);
    EXPECT_FALSE(copy->GetModified()); // Loaded clears it
    copy->SetSelStart(0);
    EXPECT_EQ(copy->GetSelAttributes()->GetColor(), clRed);
    EXPECT_EQ(copy->GetParagraph()->GetAlignment(), taCenter);

    // Plain text is stored as plain text.
    copy->SetPlainText(true);
    const std::string plain = HexOf(WriteComponent(copy), "RichText");
    EXPECT_EQ(plain.substr(4), "Plain bold and italic.\r\n");
    // An empty pane writes nothing.
    auto* empty = Make<TqelRichEdit>(Form, "Empty", Rect(10, 220, 200, 300));
    // A control with no text writes no RichText property at all.
    EXPECT_EQ(WriteComponent(empty).find("RichText"), std::string::npos);
}

TEST_F(RichEditTest, RichTextCountMustFitTheBytes) {
    Build();
    struct Case {
        const char* hex;
        bool ok;
        const char* text;
    };
    // Each row is a hex block for RichText; the two valid rows name the expected text, and a
    // zero-length payload is expected to leave the earlier text in place.
    const Case cases[] = {
        {"05000000416263440A", true, "AbcD|"}, {"00000000", true, ""},   {"FF000000416263", false, nullptr},
        {"FFFFFFFF416263", false, nullptr},    {"0500", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        // A fresh control each time, so one case cannot leave state for the next; it is deleted at
        // the end of the loop.
        auto* target = Make<TqelRichEdit>(Form, "", Rect(10, 220, 200, 300));
        target->SetText("before");
        std::string form =
            std::string("object Target: TqelRichEdit\n  RichText = {\n    ") + c.hex + "}\nend\n";
        if (c.ok) {
            ReadComponentText(form, target);
            // A row with empty expected text stands for "the earlier text is kept".
            EXPECT_EQ(target->Document().Text("|"), std::string(c.text) == "" ? "before" : c.text);
        } else {
            EXPECT_THROW(ReadComponentText(form, target), EReadError);
            // A failed read must leave the earlier text untouched.
            EXPECT_EQ(target->Document().Text("|"), "before");
        }
        delete target;
    }
}

TEST_F(RichEditTest, InheritedFormsWriteRichTextOnlyWhenItDiffers) {
    Build();
    auto* ancestor = Make<TqelRichEdit>(Form, "Ancestor", Rect(10, 220, 200, 300));
    ancestor->SetText("same");
    Edit->SetText("same");
    // With the ancestor given, equal text means nothing is written.
    EXPECT_EQ(WriteComponent(Edit, ancestor).find("RichText"), std::string::npos);
    // Formatting alone differs: kept.
    Edit->SelectAll();
    Edit->GetSelAttributes()->SetStyle({fsBold});
    EXPECT_NE(WriteComponent(Edit, ancestor).find("RichText"), std::string::npos);
}

// ---- drawing and printing
// --------------------------------------------------------------------------------------

struct Bitmap {
    // A memory context holding a screen-compatible bitmap filled with one colour; the destructor
    // puts the original object back before deleting the bitmap and context.
    HDC DC = nullptr;
    HBITMAP Bmp = nullptr;
    HGDIOBJ Old = nullptr;
    int W, H;
    Bitmap(int w, int h, COLORREF fill) : W(w), H(h) {
        DC = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        Bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        Old = SelectObject(DC, Bmp);
        FillSolidRect(DC, TRect{0, 0, w, h}, fill);
    }
    ~Bitmap() {
        SelectObject(DC, Old);
        DeleteObject(Bmp);
        DeleteDC(DC);
    }
    // Rows holding a pixel other than `background`: first and last (or -1).
    std::pair<int, int> InkRows(COLORREF background) {
        // Each row is scanned only up to its first differing pixel, which is enough to know it
        // holds ink.
        int first = -1, last = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (GetPixel(DC, x, y) != background) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return {first, last};
    }
};

TEST_F(RichEditTest, DrawingKeepsTheKeyColourAndAligns) {
    Build("One line of text");
    const COLORREF key = RGB(255, 128, 255);
    // TColor(0xFF80FF) and RGB(255, 128, 255) are the same value, so the control's colour is the
    // key colour.
    Edit->SetColor(TColor(0xFF80FF));
    std::map<TqelRichTextAlign, int> tops;
    for (TqelRichTextAlign align : {qraTop, qraCenter, qraBottom}) {
        Bitmap bmp(200, 100, key);
        // Each alignment draws into a fresh 200 by 100 bitmap already filled with the key colour.
        Edit->DrawRichText(bmp.DC, TRect{0, 0, 200, 100}, align);
        auto [first, last] = bmp.InkRows(key);
        ASSERT_GE(first, 0);
        tops[align] = first;
        int keyPixels = 0, black = 0, other = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                COLORREF c = GetPixel(bmp.DC, x, y);
                if (c == key)
                    ++keyPixels;
                else if (c == 0)
                    ++black;
                else
                    ++other;
            }
        // Black pixels are the text, and all but at most 3000 of the 20000 pixels must still be
        // the key colour.
        EXPECT_GT(black, 20);
        EXPECT_GT(keyPixels, 200 * 100 - 3000);
    }
    // In the 100-pixel-high rectangle, ink starts within 5 rows at the top, between rows 30 and 50
    // when centred and below row 70 at the bottom.
    EXPECT_LT(tops[qraTop], 5);
    EXPECT_GT(tops[qraCenter], 30);
    EXPECT_LT(tops[qraCenter], 50);
    EXPECT_GT(tops[qraBottom], 70);
}

TEST_F(RichEditTest, PrintClientUsesTheControlColourAndTheRectangleStaysPut) {
    Build("Hello there");
    Edit->SetColor(clYellow);
    const TRect before = Edit->GetFormatRect();
    Bitmap bmp(Edit->GetWidth(), Edit->GetHeight(), RGB(0, 255, 0));
    // Drawn three times so that any change to the formatting rectangle per print would build up.
    for (int i = 0; i < 3; ++i) Edit->Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(bmp.DC), 0);
    // Repeated drawing does not shrink the formatting rectangle.
    EXPECT_EQ(Edit->GetFormatRect(), before);
    // Either of two points near the top of the formatting rectangle may land on text, so the test
    // needs only one of them to show the yellow control colour.
    EXPECT_EQ(GetPixel(bmp.DC, before.Left + 60, before.Top + 3) == RGB(255, 255, 0) ||
                  GetPixel(bmp.DC, before.Left + 100, before.Top + 3) == RGB(255, 255, 0),
              true);
    // A resize gives a rectangle one pixel narrower than the window's own.
    Edit->SetWidth(250);
    ProcessMessages();
    const TRect after = Edit->GetFormatRect();
    // The edit was 300 pixels wide; 250 moves the right edge 50 pixels left.
    EXPECT_EQ(after.Right - before.Right, -50);
    Edit->SetFormatRect(nullptr, false);
    EXPECT_EQ(Edit->GetFormatRect().Right, after.Right + 1);
}

TEST_F(RichEditTest, PaintingACopyDrawsIntoTheGivenContext) {
    Build("Copied text");
    Edit->SetColor(clAqua);
    Bitmap bmp(Edit->GetWidth(), Edit->GetHeight(), RGB(0, 255, 0));
    // A grid painting a copy of the control hands its context in wParam.
    TControlState state = Edit->GetControlState();
    // The control state is changed only for this one WM_PAINT and then restored.
    Edit->SetControlState(state + csPaintCopy);
    Edit->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bmp.DC), 0);
    Edit->SetControlState(state);
    const TRect area = Edit->GetFormatRect();
    int black = 0, aqua = 0;
    // Samples a 60 by 14 pixel area at the top-left of the formatting rectangle, where "Copied
    // text" starts.
    for (int y = area.Top; y < area.Top + 14; ++y)
        for (int x = area.Left; x < area.Left + 60; ++x) {
            COLORREF c = GetPixel(bmp.DC, x, y);
            black += c == 0;
            aqua += c == RGB(0, 255, 255);
        }
    EXPECT_GT(black, 10) << "the text";
    EXPECT_GT(aqua, 100) << "the control's colour behind it";
}

// A print job that draws into a white bitmap of the printer's page size and DPI, recording for
// each page the box around its non-white pixels.
struct RecordingJob : TRichPrintJob {
    struct TLog {
        int Pages = 0;
        bool Ended = false;
        std::vector<TRect> InkPerPage;
        std::string Title;
    };
    TLog* Log;
    int W, H;
    Bitmap Page;
    // The page context is made to report the given DPI in both directions, so the control lays out
    // as on the real printer.
    RecordingJob(TLog* log, int w, int h, int dpi) : Log(log), W(w), H(h), Page(w, h, RGB(255, 255, 255)) {
        SetDeviceCaps(Page.DC, LOGPIXELSX, dpi);
        SetDeviceCaps(Page.DC, LOGPIXELSY, dpi);
    }
    void Finish() {
        // Starts inverted, so a page without ink keeps Right at -1.
        TRect ink{W, H, -1, -1};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (GetPixel(Page.DC, x, y) != RGB(255, 255, 255)) {
                    ink.Left = std::min(ink.Left, x);
                    ink.Top = std::min(ink.Top, y);
                    ink.Right = std::max(ink.Right, x + 1);
                    ink.Bottom = std::max(ink.Bottom, y + 1);
                }
        Log->InkPerPage.push_back(ink);
        // Wiping the page lets the next page's box measure only its own ink.
        FillSolidRect(Page.DC, TRect{0, 0, W, H}, RGB(255, 255, 255));
    }
    void SetTitle(const std::string& t) override { Log->Title = t; }
    // BeginDoc counts the first page; NewPage and EndDoc each close the page in progress, so
    // InkPerPage gets one entry per page.
    void BeginDoc() override { Log->Pages = 1; }
    void NewPage() override {
        Finish();
        ++Log->Pages;
    }
    void EndDoc() override {
        Finish();
        Log->Ended = true;
    }
    void Abort() override {}
    HDC Handle() override { return Page.DC; }
    int PageWidth() override { return W; }
    int PageHeight() override { return H; }
};

// Lines of text that the printer lays out on exactly `pages` pages inside the edit's page rectangle.
std::string TextForPages(TqelRichEdit* edit, int pages) {
    // Measures on the program's printer, the same device the print tests use.
    HDC dc = Printer()->GetHandle();
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    const TRect page = edit->GetPrintMargins()->PageRect();
    // Pixels become twips as pixels times 1440 over the DPI: at 72 DPI, 72 pixels are 1440 twips,
    // one inch.
    const TRect twips{page.Left * 1440 / dpiX, page.Top * 1440 / dpiY, page.Right * 1440 / dpiX,
                      page.Bottom * 1440 / dpiY};
    std::string text;
    // Adds one line at a time, up to 2000 lines, until the document fills exactly the requested
    // number of pages.
    for (int lines = 1; lines < 2000; ++lines) {
        text += "Line " + std::to_string(lines) + " of the document\r\n";
        edit->SetText(text);
        int pos = 0, count = 0;
        const int total = edit->Document().Length();
        while (pos < total) {
            TFormatRange fr;
            fr.hdc = fr.hdcTarget = dc;
            fr.rc = fr.rcPage = twips;
            // A range from pos to -1 asks for everything from pos to the end.
            fr.chrg = {pos, -1};
            // With false the range is only measured, not drawn; the result is where the next page
            // starts.
            const int next = edit->FormatRange(&fr, false);
            ++count;
            // A page that makes no progress ends the count, so the loop cannot run forever.
            if (next <= pos) break;
            pos = next;
        }
        // A null range frees the layout data kept from measuring.
        edit->FormatRange(nullptr, false);
        if (count == pages) return text;
        // One line too many jumped past the requested page count, so no text fits exactly.
        if (count > pages) break;
    }
    ADD_FAILURE() << "no text fills " << pages << " pages";
    return text;
}

TEST_F(RichEditTest, PrintsPagesInsideThePageRectangle) {
    // Swaps out the program's printer, keeping the old one so it can be put back at the end.
    std::unique_ptr<TPrinter> saved = SetPrinter(nullptr);
    // At 72 DPI an inch is 72 pixels, which makes the expected page rectangle easy to work out.
    Printer()->SetResolution(72, 72);
    const int w = Printer()->GetPageWidth(), h = Printer()->GetPageHeight();
    RecordingJob::TLog log;
    // The control prints through this provider, so its pages land in the recording job.
    SetRichEditPrinterProvider([&] { return std::make_unique<RecordingJob>(&log, w, h, 72); });
    Build();
    Edit->GetPrintMargins()->SetLeft(1.0);
    Edit->GetPrintMargins()->SetTop(1.5);
    Edit->GetPrintMargins()->SetRight(2.0);
    Edit->GetPrintMargins()->SetBottom(0.5);
    Edit->SetPrintTitle("Three pages");
    TextForPages(Edit, 3);
    Edit->PrintContents();
    SetRichEditPrinterProvider(nullptr);
    const TRect page = Edit->GetPrintMargins()->PageRect();
    // Margins of 1, 1.5, 2 and 0.5 inches give 72, 108, 144 and 36 pixels at 72 DPI.
    EXPECT_EQ(page, (TRect{72, 108, w - 144, h - 36}));
    EXPECT_EQ(log.Title, "Three pages");
    EXPECT_TRUE(log.Ended);
    EXPECT_EQ(log.Pages, 3);
    for (const TRect& ink : log.InkPerPage) {
        // A page whose Right stayed -1 drew nothing.
        ASSERT_GE(ink.Right, 0) << "a page without text";
        EXPECT_GE(ink.Left, page.Left);
        EXPECT_GE(ink.Top, page.Top);
        EXPECT_LE(ink.Right, page.Right);
        EXPECT_LE(ink.Bottom, page.Bottom);
    }
    SetPrinter(std::move(saved));
}

TEST_F(RichEditTest, PrintsAThreePagePdfOnTheProgramsPrinter) {
    std::unique_ptr<TPrinter> saved = SetPrinter(nullptr);
    TempDir dir;
    const std::string pdf = (dir.Path / "three.pdf").string();
    Printer()->SetResolution(72, 72);
    // Printer output goes to this PDF file, which is then read back to count pages.
    Printer()->SetFileName(pdf);
    Build();
    TextForPages(Edit, 3);
    Edit->Print("Three pages");
    std::ifstream in(pdf, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int pages = 0;
    // "/Type /Page" is eleven characters; a match followed by 's' is the page tree node "/Type
    // /Pages", not a page, and is not counted.
    for (size_t p = bytes.find("/Type /Page"); p != std::string::npos; p = bytes.find("/Type /Page", p + 1))
        if (p + 11 < bytes.size() && bytes[p + 11] != 's') ++pages;
    EXPECT_EQ(pages, 3);
    SetPrinter(std::move(saved));
}

} // namespace
} // namespace qel
