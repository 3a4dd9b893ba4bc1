/*
 * Drives the rich-text editor window and its date-and-time picker, both made through the form
 * factory. Every dialog goes through one hook in the RichEditorTest fixture. Message boxes are
 * recorded and answered from a queue, and common dialogs go to a per-test callback. Build shows
 * the window without a modal loop; tests then drive it with synthetic keys and clicks and read
 * back the status panels, button and menu states, the document text, the clipboard, the ruler
 * markers and screen pixels. CloseTest instead opens the window modally from a pane's EditText and
 * scripts it from the application's modal-begin event.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "foundation/app_events.h"
#include "foundation/form_factory.h"
#include "platform/controls/clipbrd.h"
#include "platform/core/files.h"
#include "platform/core/formatsettings.h"
#include "platform/graphics/dib.h"
#include "platform/printer/printers.h"
#include "platform/windows/clipboard.h"
#include "platform/windows/winuser.h"
#include "tests/platform/controls/harness.h"
#include "tests/text/rich_text_files.h"
#include "text/rich_edit_dialog.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

using rich_text_files::kRtf;
using rich_text_files::TempDir;

// Reads the whole file as raw bytes. If the file cannot be opened, the stream fails and the result
// is an empty string.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The application's hint event as the process-wide hub took it over. The harness clears the
// application's single-slot events after every test; the hub, taking an event over only once, would
// not hear of hints in later tests, so each test puts the hub's dispatcher back.
TNotifyEvent& HubHintDispatcher() {
    // One slot for the whole process. It stays empty until Build or TearDown first copies the
    // hub's dispatcher out of the application.
    static TNotifyEvent e;
    return e;
}

struct RichEditorTest : ControlsTest {
    TqelsfRichEditDialog* Dlg = nullptr;
    std::vector<std::string> Messages;
    std::deque<int> Answers;                    // answers to message dialogs, in order (empty: OK)
    std::function<int(TDialogRequest&)> Common; // answers to the common dialogs

    // The hub's dispatcher goes back into the application before anything can raise a hint. Common
    // dialogs with no Common callback are answered with -1.
    void SetUp() override {
        if (HubHintDispatcher().Assigned()) Application->SetOnHint(HubHintDispatcher());
        SetDialogHook([this](TDialogRequest& r) {
            // Both message kinds share one queue. The text is recorded before the answer, so tests
            // can check what was asked and how often.
            if (r.Kind == "MessageDlg" || r.Kind == "MessageBox") {
                Messages.push_back(r.Text);
                if (Answers.empty()) return static_cast<int>(mrOk);
                int a = Answers.front();
                Answers.pop_front();
                return a;
            }
            return Common ? Common(r) : -1;
        });
    }
    // Captures the dispatcher if no Build did, so the next test can restore it. Also removes the
    // dialog hook and any modal-begin handler a test left behind.
    void TearDown() override {
        if (!HubHintDispatcher().Assigned()) HubHintDispatcher() = Application->GetOnHint();
        SetDialogHook(nullptr);
        Application->SetOnModalBegin(nullptr);
    }
    // The editor window, made through the form factory and shown (not modal).
    void Build(TqelREEditorOptions options = DefaultEditorOptions, const std::string& text = "",
               int width = 620) {
        // The window is created with the application as owner. Its creation is where the hub takes
        // over the application's hint event, so the dispatcher is read just after.
        Dlg = static_cast<TqelsfRichEditDialog*>(
            FormFactory()->CreateForm(TqelsfRichEditDialog::StaticClass(), Application));
        Track(Dlg);
        if (!HubHintDispatcher().Assigned()) HubHintDispatcher() = Application->GetOnHint();
        Dlg->SetClientWidth(width);
        // The options go both to the editor and to ConfigureFromOptions, which shows or hides the
        // menu items, toolbars and status bar. Text is set only when given, so the default ""
        // leaves the editor untouched.
        Dlg->Editor->SetEditorOptions(options);
        if (!text.empty()) Dlg->Editor->SetText(text);
        Dlg->ConfigureFromOptions(options);
        Dlg->Show();
        ProcessMessages();
    }
    // Panel 0 shows the caret's line and column, panel 1 the word "Modified" while the text is
    // changed.
    std::string Panel(int i) { return Dlg->StatusBar->GetPanels()->Items(i)->GetText(); }
    // Paragraphs are joined with '|', so "abc\ndefg" reads back as "abc|defg".
    std::string Text() { return Dlg->Editor->Document().Text("|"); }
    // The start is set before the length, because setting the start collapses any selection.
    // Pumping messages lets the window bring the status and controls up to date.
    void Select(int start, int length) {
        Dlg->Editor->SetSelStart(start);
        Dlg->Editor->SetSelLength(length);
        ProcessMessages();
    }
    // Chooses an item as the user does: the arrow key from its neighbour in the focused box.
    void Choose(TCustomComboBox* combo, int index) {
        // The arrow key must be what changes the index, so the same change events as a user choice
        // fire. The box starts on a neighbour: index - 1 pressed Down, or item 1 pressed Up when
        // the target is 0, which needs at least two items.
        combo->SetItemIndex(index == 0 ? 1 : index - 1);
        combo->SetFocus();
        ProcessMessages();
        PressKey(index == 0 ? VK_UP : VK_DOWN);
        ASSERT_EQ(combo->GetItemIndex(), index);
    }
    // Clicks 5 pixels in from the control's top-left corner and lets the click be handled.
    void Press(TControl* button) {
        ClickControl(button, 5, 5);
        ProcessMessages();
    }
};

// ---- registration, configuration --------------------------------------------------------------------------

TEST_F(RichEditorTest, BothWindowsComeFromTheFormFactory) {
    // Each class is looked up by its registered name, created by the factory and checked by class
    // name. unique_ptr frees the forms again.
    for (const char* name : {"TqelsfRichEditDialog", "TqelsfPasteDateTimeDialog"}) {
        SCOPED_TRACE(name);
        TClass c = GetClass(name);
        ASSERT_NE(c, nullptr);
        std::unique_ptr<TCustomForm> f(FormFactory()->CreateForm(c, Application));
        EXPECT_EQ(f->ClassName(), std::string(name));
    }
    Build();
    EXPECT_EQ(Dlg->GetCaption(), "Edit Rich Text");
    EXPECT_TRUE(Dlg->GetKeyPreview());
    EXPECT_EQ(Dlg->GetPosition(), poDefault);
    EXPECT_EQ(Dlg->GetMenu(), Dlg->MainMenu);
    EXPECT_TRUE(Dlg->Editor->GetWantTabs());
    EXPECT_EQ(Dlg->Editor->GetScrollBars(), ssBoth);
    EXPECT_EQ(Dlg->Ruler->GetHeight(), 26);
    // Three panels: position (120), a centred modified flag (60), and a third of 50.
    ASSERT_EQ(Dlg->StatusBar->GetPanels()->Count(), 3);
    EXPECT_EQ(Dlg->StatusBar->GetPanels()->Items(0)->GetWidth(), 120);
    EXPECT_EQ(Dlg->StatusBar->GetPanels()->Items(1)->GetWidth(), 60);
    EXPECT_EQ(Dlg->StatusBar->GetPanels()->Items(1)->GetAlignment(), taCenter);
    EXPECT_EQ(Dlg->StatusBar->GetPanels()->Items(2)->GetWidth(), 50);
    // Names, captions, shortcuts, hints, groups and tags.
    EXPECT_EQ(Dlg->miFileOpen->GetCaption(), "&Open...");
    EXPECT_EQ(ShortCutToText(Dlg->miFileClose->GetShortCut()), "Ctrl+F4");
    EXPECT_EQ(ShortCutToText(Dlg->miEditDelete->GetShortCut()), "Ctrl+Del");
    EXPECT_EQ(ShortCutToText(Dlg->miSearchAgain->GetShortCut()), "F3");
    EXPECT_EQ(Dlg->btnEditFindNext->GetHint(), "Find Next|Find the next occurence of the search text");
    EXPECT_EQ(Dlg->btnFileClose->GetHint(), "Exit");
    EXPECT_EQ(Dlg->btnFontBold->GetGroupIndex(), 1);
    EXPECT_EQ(Dlg->btnFontItalic->GetGroupIndex(), 2);
    EXPECT_EQ(Dlg->btnFontUnderline->GetGroupIndex(), 3);
    EXPECT_EQ(Dlg->btnParaBullet->GetGroupIndex(), 5);
    EXPECT_EQ(Dlg->btnParaAlignRight->GetTag(), 1);
    EXPECT_EQ(Dlg->btnParaAlignCenter->GetTag(), 2);
    EXPECT_EQ(Dlg->miFormatAlignCenter->GetTag(), 2);
    EXPECT_EQ(Dlg->btnParaAlignJustify->GetTag(), 3);
    EXPECT_EQ(Dlg->miFormatAlignJustify->GetTag(), 3);
    EXPECT_EQ(Dlg->miFormatAlignJustify->GetCaption(), "&Justify");
    EXPECT_EQ(Dlg->btnParaAlignJustify->GetParent(), Dlg->tbrFormat);
    // The four alignment buttons form one group, each with a glyph of its own.
    std::vector<std::string> glyphs;
    // Each 16×16 glyph is turned into a '#'/'.' string of its black pixels. A count of 0 in the
    // earlier glyphs means no two alignment buttons share a picture.
    for (TqelPicSpeedBtn* b :
         {Dlg->btnParaAlignLeft, Dlg->btnParaAlignCenter, Dlg->btnParaAlignRight, Dlg->btnParaAlignJustify}) {
        SCOPED_TRACE(b->GetName());
        EXPECT_EQ(b->GetGroupIndex(), 4);
        TBitmap* bmp = b->GetPicture()->GetBitmap();
        ASSERT_EQ(bmp->GetWidth(), 16);
        std::string pixels;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) pixels += bmp->GetCanvas()->GetPixel(x, y) == clBlack ? '#' : '.';
        EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), pixels), 0);
        glyphs.push_back(pixels);
    }
    // Left alignment is down before anything is chosen.
    EXPECT_TRUE(Dlg->btnParaAlignLeft->GetDown());
    EXPECT_EQ(Dlg->tbrFont->GetCaption(), "Font");
    // The size box lists 16 sizes. The colour box has 17 entries, the last being clWindowText.
    EXPECT_EQ(Dlg->cboFontSize->GetItems()->Count(), 16);
    EXPECT_EQ(Dlg->cboColor->GetItems()->Count(), 17);
    EXPECT_EQ(Dlg->cboColor->ColorCount(), 17);
    EXPECT_EQ(Dlg->cboColor->GetItems()->Strings(16), "clWindowText");
    EXPECT_EQ(Dlg->FindComponent("Editor"), Dlg->Editor);
    EXPECT_EQ(Dlg->RichEditor(), Dlg->Editor);
    EXPECT_FALSE(Dlg->lblTab->GetVisible());
}

// Each row is tried alone: ConfigureFromOptions gets only that option. Every control in every row
// must then be visible exactly when its own row's option is the one set, so no option shows
// another row's controls.
TEST_F(RichEditorTest, OptionVisibilityTable) {
    Build();
    struct Row {
        TqelREEditorOption option;
        std::vector<std::function<bool()>> shown;
    };
    auto* d = Dlg;
    auto v = [](auto* c) { return std::function<bool()>([c] { return c->GetVisible(); }); };
    const Row rows[] = {
        {qreFileNew, {v(d->miFileNew), v(d->btnFileNew)}},
        {qreFileOpen, {v(d->miFileOpen), v(d->btnFileOpen)}},
        {qreFileLoadTemplate, {v(d->miFileLoadTemplate), v(d->btnFileLoadTemplate)}},
        {qreFileSave, {v(d->miFileSave), v(d->miFileSaveAs), v(d->btnFileSave)}},
        {qreFilePrint, {v(d->miFilePrint), v(d->btnFilePrint)}},
        {qreFilePageSetup, {v(d->miFilePageSetup), v(d->btnFilePageSetup)}},
        {qreEditMenu, {v(d->mnuEdit)}},
        {qreSearchMenu, {v(d->mnuSearch)}},
        {qreFormatMenu, {v(d->mnuFormat)}},
        {qreFileToolbar, {v(d->tbrFile)}},
        {qreEditToolbar, {v(d->tbrEdit)}},
        {qreFindToolbar, {v(d->tbrFind)}},
        {qreFontToolbar, {v(d->tbrFont)}},
        {qreFormatToolbar, {v(d->tbrFormat)}},
        {qreStatusBar, {v(d->StatusBar)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.option));
        Dlg->ConfigureFromOptions({r.option});
        for (const Row& other : rows)
            for (const auto& shown : other.shown) EXPECT_EQ(shown(), other.option == r.option);
        // miSep1 with any of the first four, miSep2 with either print option.
        const bool first4 = r.option <= qreFileSave;
        EXPECT_EQ(Dlg->miSep1->GetVisible(), first4);
        EXPECT_EQ(Dlg->miSep2->GetVisible(), r.option == qreFilePrint || r.option == qreFilePageSetup);
    }
    // The default options: Print, Page Setup, the second separator and Close.
    Dlg->ConfigureFromOptions(DefaultEditorOptions);
    std::vector<std::string> fileMenu;
    // Collects the names of the visible File menu items in menu order.
    for (int i = 0; i < Dlg->mnuFile->Count(); ++i)
        if (Dlg->mnuFile->Items(i)->GetVisible()) fileMenu.push_back(Dlg->mnuFile->Items(i)->GetName());
    EXPECT_EQ(fileMenu,
              (std::vector<std::string>{"miFilePrint", "miFilePageSetup", "miSep2", "miFileClose"}));
    EXPECT_FALSE(Dlg->tbrFile->GetVisible());
    EXPECT_TRUE(Dlg->StatusBar->GetVisible());
}

// The summed widths of the visible toolbars must fit in the dock exactly when every visible bar
// sits on row 0.
TEST_F(RichEditorTest, ToolbarsShareARowOnlyWhenTheyFit) {
    struct Case {
        int width;
        TqelREEditorOptions options;
        // Expected rows of File, Edit, Find, Font, Format (-1: hidden).
        std::array<int, 5> rows;
    };
    const TqelREEditorOptions all{qreFileToolbar, qreEditToolbar, qreFindToolbar, qreFontToolbar,
                                  qreFormatToolbar};
    const TqelREEditorOptions files{qreFileNew,  qreFileOpen,  qreFileLoadTemplate,
                                    qreFileSave, qreFilePrint, qreFilePageSetup};
    // Each case builds its own window and deletes it at the end of the iteration, so Dlg always
    // names the current window. At 620 pixels all five bars do not fit, so Font and Format wrap to
    // row 1. At 1200 pixels they fit on one row. With Font hidden, Format fits on row 0 at 620
    // pixels.
    const Case cases[] = {
        {620, all, {0, 0, 0, 1, 1}},
        {500, (all + files) - qreFontToolbar, {0, 0, 0, -1, 1}},
        {1200, all, {0, 0, 0, 0, 0}},
        {620, all - qreFontToolbar, {0, 0, 0, -1, 0}},
        {1200, DefaultEditorOptions, {-1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Build(c.options, "", c.width);
        TqelToolbar* bars[] = {Dlg->tbrFile, Dlg->tbrEdit, Dlg->tbrFind, Dlg->tbrFont, Dlg->tbrFormat};
        int sum = 0;
        for (TqelToolbar* b : bars)
            if (b->GetVisible()) sum += b->GetWidth();
        bool oneRow = true;
        for (int r : c.rows) oneRow = oneRow && r <= 0;
        EXPECT_EQ(sum < Dlg->qelDock1->GetWidth(), oneRow);
        // On row 0 the left edges must rise strictly in the bar order File, Edit, Find, Font,
        // Format.
        int lastPos = -1;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(bars[i]->GetName());
            if (c.rows[static_cast<size_t>(i)] < 0) {
                EXPECT_FALSE(bars[i]->GetVisible());
                continue;
            }
            EXPECT_EQ(bars[i]->GetDockRow(), c.rows[static_cast<size_t>(i)]);
            if (c.rows[static_cast<size_t>(i)] == 0) {
                // One row in the order File, Edit, Find, Font, Format.
                EXPECT_GT(bars[i]->GetLeft(), lastPos);
                lastPos = bars[i]->GetLeft();
            }
        }
        // Format starts its row when Font is hidden.
        if (!Dlg->tbrFont->GetVisible() && c.rows[4] == 1) {
            EXPECT_EQ(Dlg->tbrFormat->GetDockPos(), 0);
        }
        Untrack(Dlg);
        delete Dlg;
    }
}

// ---- status ---------------------------------------------------------------------------------------------

TEST_F(RichEditorTest, StatusFollowsTheSelectionAndTheClipboard) {
    Build(DefaultEditorOptions, "abc\ndefg");
    EXPECT_EQ(Panel(0), "Line:   1   Col:   1");
    EXPECT_EQ(Panel(1), "");
    struct Step {
        int start, length;
        const char* status;
        bool selected;
    };
    const Step steps[] = {{5, 0, "Line:   2   Col:   2", false},
                          {1, 2, "Line:   1   Col:   2", true},
                          {4, 4, "Line:   2   Col:   1", true},
                          {0, 0, "Line:   1   Col:   1", false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.status);
        Select(s.start, s.length);
        EXPECT_EQ(Panel(0), s.status);
        // Cut, Copy and Delete are enabled, as both menu item and button, only while the selection
        // is not empty.
        for (TMenuItem* i : {Dlg->miEditCut, Dlg->miEditCopy, Dlg->miEditDelete})
            EXPECT_EQ(i->GetEnabled(), s.selected);
        for (TControl* b : {Dlg->btnEditCut, Dlg->btnEditCopy, Dlg->btnEditDelete})
            EXPECT_EQ(b->GetEnabled(), s.selected);
    }
    // Undo after a change, and the "Modified" panel.
    EXPECT_FALSE(Dlg->miEditUndo->GetEnabled());
    // Typing one character sets "Modified" and enables Undo in both places. The undo button then
    // restores the original two paragraphs.
    Dlg->Editor->SetFocus();
    TypeText("x");
    EXPECT_EQ(Panel(1), "Modified");
    EXPECT_TRUE(Dlg->miEditUndo->GetEnabled());
    EXPECT_TRUE(Dlg->btnEditUndo->GetEnabled());
    Press(Dlg->btnEditUndo);
    EXPECT_EQ(Text(), "abc|defg");

    // Another window changes the clipboard: Paste follows at once.
    TForm* other = NewForm();
    other->Show();
    ProcessMessages();
    // Another window empties the clipboard, and Paste must already be disabled after one message
    // pump, without any menu being opened. Setting text through the clipboard object enables it
    // again.
    ASSERT_TRUE(OpenClipboard(other->Handle()));
    EmptyClipboard();
    CloseClipboard();
    ProcessMessages();
    EXPECT_FALSE(Dlg->miEditPaste->GetEnabled());
    EXPECT_FALSE(Dlg->btnEditPaste->GetEnabled());
    Clipboard()->SetAsText("from elsewhere");
    ProcessMessages();
    EXPECT_TRUE(Dlg->miEditPaste->GetEnabled());
    EXPECT_TRUE(Dlg->btnEditPaste->GetEnabled());
}

// A non-empty application hint switches the status bar to one simple panel holding the hint. An
// empty hint brings the panels back.
TEST_F(RichEditorTest, ApplicationHintTakesTheWholeBar) {
    Build();
    Application->SetHint("A hint from the hint test");
    EXPECT_TRUE(Dlg->StatusBar->GetSimplePanel());
    EXPECT_EQ(Dlg->StatusBar->GetSimpleText(), "A hint from the hint test");
    Application->SetHint("");
    EXPECT_FALSE(Dlg->StatusBar->GetSimplePanel());
    // Unsubscribed when the window goes.
    const int before = ApplicationEvents()->HintCount();
    Untrack(Dlg);
    delete Dlg;
    EXPECT_EQ(ApplicationEvents()->HintCount(), before - 1);
    Application->SetHint("after");
    Application->SetHint("");
}

TEST_F(RichEditorTest, ClipboardViewerChainIsJoinedPassedOnAndLeft) {
    TForm* first = NewForm();
    first->Show();
    ProcessMessages();
    int firstDraws = 0;
    // A minimal clipboard viewer that follows the chain protocol. It counts each draw message and
    // passes it on. On a chain change it either links past the leaving window, when that window is
    // its next, or passes the message on.
    struct Viewer : TForm {
        int* Draws;
        HWND Next = nullptr;
        Viewer(TComponent* o, int* d) : TForm(o), Draws(d) {}
        void Dispatch(TMessage& m) override {
            if (m.Msg == WM_DRAWCLIPBOARD) {
                ++*Draws;
                if (Next) SendMessage(Next, m.Msg, m.WParam, m.LParam);
                return;
            }
            if (m.Msg == WM_CHANGECBCHAIN) {
                if (reinterpret_cast<HWND>(m.WParam) == Next)
                    Next = reinterpret_cast<HWND>(m.LParam);
                else if (Next)
                    SendMessage(Next, m.Msg, m.WParam, m.LParam);
                return;
            }
            TForm::Dispatch(m);
        }
    };
    auto* viewer = new Viewer(Application, &firstDraws);
    Track(viewer);
    viewer->Show();
    ProcessMessages();
    // The viewer joins the chain first. Build makes the editor window join after it, so the window
    // becomes the head with the viewer as its next.
    viewer->Next = SetClipboardViewer(viewer->Handle());
    Build();
    EXPECT_EQ(GetClipboardViewer(), Dlg->Handle());
    EXPECT_EQ(Dlg->NextClipboardViewer(), viewer->Handle());
    // A change reaches the editor window and, passed on, the viewer after it.
    firstDraws = 0;
    Clipboard()->SetAsText("one");
    ProcessMessages();
    // Exactly one draw arrives: the editor window passed the change on once.
    EXPECT_EQ(firstDraws, 1);
    // The viewer after it leaves: the window remembers the one after that.
    ChangeClipboardChain(viewer->Handle(), viewer->Next);
    EXPECT_EQ(Dlg->NextClipboardViewer(), viewer->Next);
    // The window leaves at destruction; the chain starts with what came after it.
    Untrack(Dlg);
    // Destruction must remove the window from the chain, so the chain's head becomes what followed
    // it.
    delete Dlg;
    EXPECT_EQ(GetClipboardViewer(), viewer->Next);
    (void)first;
}

// ---- formatting through the toolbars and menus ------------------------------------------------------------

TEST_F(RichEditorTest, StyleAlignmentBulletAndIndentCommands) {
    // Selects "one". The attributes object a is reused below after other selections and always
    // reflects the current one.
    Build(DefaultEditorOptions, "one two\nthree");
    Select(0, 3);
    TTextAttributes* a = Dlg->Editor->GetSelAttributes();
    struct StyleCase {
        TqelPicSpeedBtn* button;
        TFontStyle style;
    };
    const StyleCase styles[] = {
        {Dlg->btnFontBold, fsBold}, {Dlg->btnFontItalic, fsItalic}, {Dlg->btnFontUnderline, fsUnderline}};
    // Each style button toggles: the first press sets the style and the down state, the second
    // clears both. Any of them marks the text modified.
    for (const StyleCase& s : styles) {
        SCOPED_TRACE(s.button->GetName());
        Press(s.button);
        EXPECT_TRUE(s.button->GetDown());
        EXPECT_TRUE(a->GetStyle().Contains(s.style));
        Press(s.button);
        EXPECT_FALSE(s.button->GetDown());
        EXPECT_FALSE(a->GetStyle().Contains(s.style));
    }
    EXPECT_EQ(Panel(1), "Modified");
    // Alignment from buttons and menu items: the paragraph, the button and the check follow.
    struct AlignCase {
        TComponent* sender;
        TAlignment align;
        TqelPicSpeedBtn* button;
        TMenuItem* item;
    };
    // Buttons and menu items alternate, so each path must update the paragraph, the grouped button
    // and the menu check together.
    const AlignCase aligns[] = {
        {Dlg->btnParaAlignRight, taRightJustify, Dlg->btnParaAlignRight, Dlg->miFormatAlignRight},
        {Dlg->miFormatAlignCenter, taCenter, Dlg->btnParaAlignCenter, Dlg->miFormatAlignCenter},
        {Dlg->btnParaAlignLeft, taLeftJustify, Dlg->btnParaAlignLeft, Dlg->miFormatAlignLeft},
        {Dlg->miFormatAlignRight, taRightJustify, Dlg->btnParaAlignRight, Dlg->miFormatAlignRight},
        {Dlg->btnParaAlignJustify, taJustify, Dlg->btnParaAlignJustify, Dlg->miFormatAlignJustify},
        {Dlg->miFormatAlignCenter, taCenter, Dlg->btnParaAlignCenter, Dlg->miFormatAlignCenter},
        {Dlg->miFormatAlignJustify, taJustify, Dlg->btnParaAlignJustify, Dlg->miFormatAlignJustify},
    };
    for (const AlignCase& c : aligns) {
        SCOPED_TRACE(c.sender->GetName());
        // Menu items are clicked directly, and buttons through a real mouse click.
        if (auto* item = dynamic_cast<TMenuItem*>(c.sender))
            item->Click();
        else
            Press(static_cast<TControl*>(c.sender));
        EXPECT_EQ(Dlg->Editor->GetParagraph()->GetAlignment(), c.align);
        EXPECT_TRUE(c.button->GetDown());
        EXPECT_TRUE(c.item->GetChecked());
        // One of the group is down at a time.
        int down = 0;
        for (TqelPicSpeedBtn* b : {Dlg->btnParaAlignLeft, Dlg->btnParaAlignCenter, Dlg->btnParaAlignRight,
                                   Dlg->btnParaAlignJustify})
            down += b->GetDown() ? 1 : 0;
        EXPECT_EQ(down, 1);
    }
    // The justified paragraph is written as such.
    TStringStream rtf("");
    Dlg->Editor->GetLines()->SaveToStream(rtf);
    EXPECT_NE(rtf.DataString().find("\\qj"), std::string::npos);
    // The caret's paragraph brings its alignment back into the group and the menu.
    Dlg->Editor->GetParagraph()->SetAlignment(taLeftJustify);
    Select(8, 0);
    Dlg->Editor->GetParagraph()->SetAlignment(taJustify);
    struct CaretCase {
        int pos;
        TqelPicSpeedBtn* button;
        TMenuItem* item;
    };
    const CaretCase carets[] = {{2, Dlg->btnParaAlignLeft, Dlg->miFormatAlignLeft},
                                {10, Dlg->btnParaAlignJustify, Dlg->miFormatAlignJustify},
                                {0, Dlg->btnParaAlignLeft, Dlg->miFormatAlignLeft},
                                {13, Dlg->btnParaAlignJustify, Dlg->miFormatAlignJustify}};
    for (const CaretCase& c : carets) {
        SCOPED_TRACE(c.pos);
        Select(c.pos, 0);
        EXPECT_TRUE(c.button->GetDown());
        EXPECT_TRUE(c.item->GetChecked());
        EXPECT_EQ(Dlg->btnParaAlignJustify->GetDown(), c.button == Dlg->btnParaAlignJustify);
    }
    // Bullet: the menu item toggles the button first; the check follows the button.
    Dlg->miFormatBullet->Click();
    EXPECT_TRUE(Dlg->btnParaBullet->GetDown());
    EXPECT_TRUE(Dlg->miFormatBullet->GetChecked());
    EXPECT_EQ(Dlg->Editor->GetParagraph()->GetNumbering(), nsBullet);
    Press(Dlg->btnParaBullet);
    EXPECT_FALSE(Dlg->miFormatBullet->GetChecked());
    EXPECT_EQ(Dlg->Editor->GetParagraph()->GetNumbering(), nsNone);
    // Indent adds 24 points and moves the marker; unindent never goes below 0.
    TParaAttributes* p = Dlg->Editor->GetParagraph();
    const int steps[][2] = {{1, 24}, {1, 48}, {-1, 24}, {-1, 0}, {-1, 0}};
    for (const auto& s : steps) {
        Press(s[0] > 0 ? Dlg->btnParaIndent : Dlg->btnParaOutdent);
        EXPECT_EQ(p->GetFirstIndent(), s[1]);
        EXPECT_EQ(Dlg->FirstInd->GetLeft(), s[1] * 4 / 3 + 2);
    }
    p->SetFirstIndent(10);
    Dlg->miFormatUnindent->Click();
    EXPECT_EQ(p->GetFirstIndent(), 0);
    // The selection's state comes back into the controls, and nothing writes back while it does.
    Select(8, 5);
    a->SetStyle({fsBold});
    a->SetSize(14);
    a->SetColor(clRed);
    Select(0, 0);
    Select(8, 5);
    EXPECT_TRUE(Dlg->btnFontBold->GetDown());
    EXPECT_EQ(Dlg->cboFontSize->GetText(), "14");
    EXPECT_EQ(Dlg->cboColor->GetSelectedColor(), clRed);
}

// Both combos are driven with the keyboard. The colour applies only to the six selected
// characters.
TEST_F(RichEditorTest, FontNameAndColourCombosFormatTheSelection) {
    Build(DefaultEditorOptions, "colour me");
    Select(0, 6);
    const int red = Dlg->cboColor->GetItems()->IndexOf("clRed");
    ASSERT_GE(red, 0);
    Choose(Dlg->cboColor, red);
    EXPECT_EQ(Dlg->Editor->GetSelAttributes()->GetColor(), clRed);
    ASSERT_GT(Dlg->cboFontName->GetItems()->Count(), 0);
    const std::string name = Dlg->cboFontName->GetItems()->Strings(0);
    Choose(Dlg->cboFontName, 0);
    EXPECT_EQ(Dlg->Editor->GetSelAttributes()->GetName(), name);
    // The rest of the text kept its colour.
    Select(7, 2);
    EXPECT_NE(Dlg->Editor->GetSelAttributes()->GetColor(), clRed);
}

// Only plain digit strings parse. Values above 1638 are clamped to 1638, even a 30-digit string.
// Empty input, zero, signs, a leading space, a decimal point or trailing non-digits are rejected.
// The size is checked only on success.
TEST(RichEditorSizes, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        int size;
    };
    const Case cases[] = {
        {"12", true, 12},     {"8", true, 8},        {"1638", true, 1638},
        {"1639", true, 1638}, {"99999", true, 1638}, {"123456789012345678901234567890", true, 1638},
        {"", false, 0},       {"1(", false, 0},      {"(", false, 0},
        {"0", false, 0},      {"-5", false, 0},      {"+", false, 0},
        {" 12", false, 0},    {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int size = -1;
        EXPECT_EQ(TqelsfRichEditDialog::ParseFontSize(c.text, size), c.ok);
        if (c.ok) {
            EXPECT_EQ(size, c.size);
        }
    }
}

// The cases share one selection and run in order, so a rejected entry leaves the previous size.
// "1(" after 12 keeps 12 and resets the box to "12". "0" after 1638 keeps 1638. "1a2b" loses its
// letters to the key filter and commits as 12. An empty box restores the current size. The
// selection length must stay 5 throughout.
TEST_F(RichEditorTest, SizeBoxCommitsOnLeavingEnterAndListChoice) {
    Build(DefaultEditorOptions, "sized text");
    Select(0, 5);
    TTextAttributes* a = Dlg->Editor->GetSelAttributes();
    const int original = a->GetSize();
    struct Case {
        const char* typed;
        int commit; // 0 leave, 1 Enter
        int size;   // expected size afterwards (0: unchanged)
        const char* box;
    };
    const Case cases[] = {
        {"12", 0, 12, "12"},    {"1(", 0, 12, "12"},   {"20", 1, 20, "20"}, {"99999", 1, 1638, "1638"},
        {"0", 0, 1638, "1638"}, {"1a2b", 1, 12, "12"}, {"", 0, 12, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Dlg->cboFontSize->SetFocus();
        ProcessMessages();
        // The box is cleared, and then each character passes the key filter as it is typed.
        Dlg->cboFontSize->SetText("");
        TypeText(c.typed);
        if (c.commit == 1)
            PressKey(VK_RETURN);
        else
            Dlg->Editor->SetFocus();
        ProcessMessages();
        EXPECT_EQ(a->GetSize(), c.size ? c.size : original);
        EXPECT_EQ(Dlg->cboFontSize->GetText(), c.box);
        EXPECT_EQ(Dlg->Editor->GetSelLength(), 5);
    }
    // A choice from the list applies at once.
    Choose(Dlg->cboFontSize, Dlg->cboFontSize->GetItems()->IndexOf("36"));
    EXPECT_EQ(a->GetSize(), 36);
}

// The handler rejects a key by setting it to 0. Digits, '!', '(', '.' and backspace are kept;
// letters, space, ')' and '-' are dropped.
TEST_F(RichEditorTest, SizeBoxKeyFilter) {
    Build(DefaultEditorOptions, "x");
    struct Case {
        char key;
        bool kept;
    };
    const Case cases[] = {{'5', true},  {'0', true},  {'!', true},  {'(', true},  {'.', true},
                          {'\b', true}, {'a', false}, {' ', false}, {')', false}, {'-', false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        char k = c.key;
        Dlg->FontSizeKeyPress(Dlg->cboFontSize, k);
        EXPECT_EQ(k != 0, c.kept);
    }
}

// ---- the ruler -----------------------------------------------------------------------------------------

TEST_F(RichEditorTest, MarkersFollowTheParagraph) {
    Build(DefaultEditorOptions, "ruled");
    const int w = Dlg->Ruler->GetClientWidth();
    struct Case {
        int first, left, right;
    };
    const Case cases[] = {{0, 0, 0}, {10, 5, 3}, {36, 0, 20}, {1, 1, 1}, {72, 36, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.left << " " << c.right);
        // The indents are set with one character selected. Moving the caret afterwards makes the
        // window read the paragraph back into the markers.
        Select(0, 1);
        TParaAttributes* p = Dlg->Editor->GetParagraph();
        p->SetFirstIndent(c.first);
        p->SetLeftIndent(c.left);
        p->SetRightIndent(c.right);
        Select(0, 0);
        EXPECT_EQ(Dlg->FirstInd->GetLeft(), c.first * 4 / 3 + 2);
        EXPECT_EQ(Dlg->LeftInd->GetLeft(), (c.left + c.first) * 4 / 3 + 2);
        EXPECT_EQ(Dlg->RightInd->GetLeft(), w - (c.right + 6) * 4 / 3 - 6);
        EXPECT_EQ(Dlg->RightLimit(), w - 14);
        EXPECT_EQ(Dlg->RulerLine->GetLeft(), 4);
        EXPECT_EQ(Dlg->RulerLine->GetWidth(), w - 8);
    }
}

struct RulerDragTest : RichEditorTest {
    // Copies the whole screen surface row by row, for comparing pixels.
    std::vector<uint32_t> Screen() {
        TDibPtr s = GetScreenSurface();
        std::vector<uint32_t> px;
        for (int y = 0; y < s->Height(); ++y)
            for (int x = 0; x < s->Width(); ++x) px.push_back(s->GetPixel(x, y));
        return px;
    }
    // Presses the marker at its centre, moves the pointer to ruler x positions, releases at the last.
    void Drag(TqelRulerMarker* m, std::initializer_list<int> rulerXs, std::vector<int>* lefts = nullptr) {
        // The press is at the marker's centre, 4 pixels down. The moves are in ruler coordinates
        // at that same height. The release is at the last x, or at the marker's centre when the
        // list is empty.
        const int y = m->GetTop() + 4;
        MouseDown(m, m->GetWidth() / 2, 4);
        int last = m->GetLeft() + m->GetWidth() / 2;
        for (int x : rulerXs) {
            MouseMoveTo(Dlg->Ruler, x, y);
            // Records the marker's left edge after each move, before the release.
            if (lefts) lefts->push_back(m->GetLeft());
            last = x;
        }
        MouseUp(Dlg->Ruler, last, y);
    }
};

TEST_F(RulerDragTest, ReleasedMarkersSetTheIndents) {
    Build(DefaultEditorOptions, "a paragraph to indent");
    ASSERT_EQ(Dlg->LeftInd->GetWidth() / 2, 5);
    TParaAttributes* p = Dlg->Editor->GetParagraph();
    // Left marker released at 48 (half width 5): trunc(47 * 3/4) = 35 points minus the first indent.
    Drag(Dlg->LeftInd, {30, 53});
    EXPECT_EQ(Dlg->LeftInd->GetLeft(), 48);
    EXPECT_EQ(p->GetLeftIndent(), 35);
    EXPECT_EQ(p->GetFirstIndent(), 0);
    // The first-line marker at 24: first = trunc(23 * 3/4) = 17; the left marker applies again.
    Drag(Dlg->FirstInd, {29});
    EXPECT_EQ(p->GetFirstIndent(), 17);
    EXPECT_EQ(p->GetLeftIndent(), 35 - 17);
    EXPECT_EQ(Dlg->FirstInd->GetLeft(), 17 * 4 / 3 + 2);
    // The left marker at 0 cannot give a negative left indent.
    Drag(Dlg->LeftInd, {2});
    EXPECT_EQ(p->GetLeftIndent(), 0);
    // The right marker at the grid point 24 cells in from the right limit.
    const int w = Dlg->Ruler->GetClientWidth();
    // Aims at a grid point two cells below the last multiple of 24 that fits under the right
    // limit. The release x is target + 5, which puts the marker's left edge on target, given its
    // half width of 5.
    const int target = (Dlg->RightLimit() / 24 - 2) * 24;
    Drag(Dlg->RightInd, {target + 5});
    EXPECT_EQ(p->GetRightIndent(), std::max((w + 5 - target - 2) * 3 / 4 - 12, 0));
    // The right marker pulled past the right edge stays at the limit and gives a right indent of 0 or more.
    Drag(Dlg->RightInd, {w + 40});
    // A marker pulled past the right edge stays at the limit. After the release no drag is active
    // and no inverted line remains.
    EXPECT_GE(p->GetRightIndent(), 0);
    EXPECT_FALSE(Dlg->Dragging());
    EXPECT_EQ(Dlg->InvertedLineX(), -1);
}

// Each move must leave the marker's left edge snapped, never waiting for the release. Examples: 53
// - 5 = 48 stays at 48. 65 - 5 = 60, two and a half cells, goes to the even 48. 89 - 5 = 84 goes
// to 96, and 200 - 5 = 195 to 192. -30 gives 0. A pointer far right stops at the limit.
TEST_F(RulerDragTest, DraggedMarkersSnapToTheGridWithinTheLimits) {
    Build(DefaultEditorOptions, "grid");
    const int limit = Dlg->RightLimit();
    struct Case {
        int pointer; // ruler x
        int left;
    };
    // Left = pointer - 5 rounded to multiples of 24, negative gives 0, at most the right limit.
    // Exact halves go to the even multiple: 17 - 5 = 12 is half of 24, 41 - 5 = 36 one and a half.
    const Case cases[] = {{5, 0},
                          {16, 0},
                          {17, 0},
                          {18, 24},
                          {41, 48},
                          {53, 48},
                          {65, 48},
                          {89, 96},
                          {-30, 0},
                          {200, 192},
                          {limit + 200, limit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        std::vector<int> lefts;
        Drag(Dlg->LeftInd, {c.pointer}, &lefts);
        ASSERT_EQ(lefts.size(), 1u);
        EXPECT_EQ(lefts[0], c.left);
        // Only the clamped case may sit off the grid.
        if (c.left != limit) {
            EXPECT_EQ(lefts[0] % 24, 0);
        }
    }
}

TEST_F(RulerDragTest, InvertedLineLeavesTheScreenAsItWas) {
    // Without the status bar: the markers' hints would switch it to a single panel meanwhile.
    Build(DefaultEditorOptions - qreStatusBar, "Some text under the line\nand more of it");
    ProcessMessages();
    // The baseline screen, taken before the press.
    const std::vector<uint32_t> before = Screen();
    TqelRulerMarker* m = Dlg->LeftInd;
    const int y = m->GetTop() + 4;
    MouseDown(m, 5, 4);
    ProcessMessages();
    // Each move shows exactly one inverted column over the editor.
    TRect er{};
    GetWindowRect(Dlg->Editor->Handle(), &er);
    // The last move brings the marker back to its grid point 0, so the release changes no indent.
    for (int x : {60, 110, 110, 250, 77, 5}) {
        SCOPED_TRACE(x);
        MouseMoveTo(Dlg->Ruler, x, y);
        const std::vector<uint32_t> now = Screen();
        TDibPtr s = GetScreenSurface();
        const int lineX = Dlg->InvertedLineX();
        ASSERT_GE(lineX, 0);
        int differing = 0, outside = 0;
        for (int py = 0; py < s->Height(); ++py)
            for (int px = 0; px < s->Width(); ++px) {
                const size_t i = static_cast<size_t>(py * s->Width() + px);
                // Every changed pixel is either on the inverted column inside the editor, or
                // inside the ruler where the marker moved. Moving to 110 twice checks that a
                // repeated position still shows the line.
                if (now[i] == before[i]) continue;
                // The marker itself moved; only its own strip in the ruler may differ besides the line.
                TPoint rp{px, py};
                ScreenToClient(Dlg->Ruler->Handle(), &rp);
                if (px == lineX && py >= er.Top && py < er.Bottom) {
                    // Inverting flips the 24 RGB bits; the top byte is masked off before
                    // comparing.
                    EXPECT_EQ(now[i], (~before[i]) & 0xFFFFFFu);
                    ++differing;
                } else if (!(rp.X >= 0 && rp.Y >= 0 && rp.X < Dlg->Ruler->GetWidth() &&
                             rp.Y < Dlg->Ruler->GetHeight())) {
                    ++outside;
                }
            }
        EXPECT_EQ(differing, er.Bottom - er.Top);
        EXPECT_EQ(outside, 0);
    }
    // After the release the screen must match the baseline pixel for pixel. box collects the
    // bounds of any difference for the failure message. Since the marker ended on its first grid
    // point, the text stays unmodified.
    MouseUp(Dlg->Ruler, 5, y);
    ProcessMessages();
    EXPECT_EQ(Dlg->InvertedLineX(), -1);
    EXPECT_FALSE(Dlg->Editor->GetModified());
    const std::vector<uint32_t> after = Screen();
    TDibPtr s = GetScreenSurface();
    int diff = 0;
    TRect box{100000, 100000, -1, -1};
    for (int py = 0; py < s->Height(); ++py)
        for (int px = 0; px < s->Width(); ++px) {
            const size_t i = static_cast<size_t>(py * s->Width() + px);
            if (after[i] == before[i]) continue;
            ++diff;
            box = TRect{std::min(box.Left, px), std::min(box.Top, py), std::max(box.Right, px),
                        std::max(box.Bottom, py)};
        }
    EXPECT_EQ(diff, 0) << box.Left << "," << box.Top << " " << box.Right << "," << box.Bottom;
}

// ---- closing ---------------------------------------------------------------------------------------------

struct CloseTest : RichEditorTest {
    TForm* Host = nullptr;
    TqelRichEdit* Pane = nullptr;
    // A host form with a pane holding "original" and the given options, shown and laid out.
    void MakePane(TqelREEditorOptions options) {
        Host = NewForm();
        Host->SetBounds(0, 0, 400, 300);
        Pane = Make<TqelRichEdit>(Host, "qelRichEdit1", Rect(0, 0, 300, 200));
        Pane->SetText("original");
        Pane->SetEditorOptions(options);
        Host->Show();
        ProcessMessages();
    }
    // Runs the pane's editor with `script` once the window is up.
    bool Edit(std::function<void(TqelsfRichEditDialog*)> script) {
        // The handler ignores forms that are not the editor window. Before running the script it
        // clears itself, so message boxes and other nested modal forms do not trigger it again. It
        // is cleared once more after EditText, in case the window never showed.
        Application->SetOnModalBegin(TNotifyEvent([this, script](TObject* f) {
            auto* d = dynamic_cast<TqelsfRichEditDialog*>(f);
            if (!d) return;
            Application->SetOnModalBegin(nullptr);
            script(d);
        }));
        const bool r = Pane->EditText();
        Application->SetOnModalBegin(nullptr);
        return r;
    }
};

// Changed text with confirmation asks "Save changes?". Yes takes the text and No drops it. Cancel
// keeps the window open, and a second question answered No then closes it. Without confirmation, a
// changed text is taken silently. An unchanged text is never taken and never asked about.
TEST_F(CloseTest, CloseMatrix) {
    struct Case {
        bool modified;
        bool confirm;
        int answer; // to "Save changes?" (-1: not asked)
        bool stays; // Cancel keeps the window open
        bool taken; // the pane takes the text back
    };
    const Case cases[] = {
        {true, false, -1, false, true},   {true, true, mrYes, false, true},
        {true, true, mrNo, false, false}, {true, true, mrCancel, true, false},
        {false, false, -1, false, false}, {false, true, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modified << c.confirm << c.answer);
        TqelREEditorOptions options = DefaultEditorOptions;
        if (c.confirm) options.Include(qreConfirmSaveOnClose);
        MakePane(options);
        Messages.clear();
        bool stayed = false;
        const bool result = Edit([&](TqelsfRichEditDialog* d) {
            EXPECT_FALSE(d->Editor->GetModified()); // cleared on show
            if (c.modified) {
                d->Editor->SetFocus();
                d->Editor->SetSelStart(0);
                TypeText("new ");
            }
            // The answer is queued before Close, so the dialog hook has it when the question
            // comes.
            if (c.answer >= 0) Answers.push_back(c.answer);
            if (c.stays) {
                // The question the modal loop asks on closing: Cancel keeps the window up.
                EXPECT_FALSE(d->CloseQuery());
                // With Cancel answered, the window must still be visible with no modal result.
                stayed = d->GetVisible() && d->GetModalResult() == 0;
                // Then close without keeping the text.
                Answers.push_back(mrNo);
            }
            d->Close();
        });
        EXPECT_EQ(stayed, c.stays);
        EXPECT_EQ(result, c.taken);
        EXPECT_EQ(Pane->Document().Text("|"), c.taken ? "new original" : "original");
        const bool asked = c.modified && c.confirm;
        // One question, or two after a Cancel, and only for a changed text with confirmation.
        ASSERT_EQ(Messages.size(), asked ? (c.stays ? 2u : 1u) : 0u);
        if (asked) {
            EXPECT_EQ(Messages[0], "Save changes?");
        }
    }
}

TEST_F(CloseTest, EscapeCancelsOnlyWithTheOption) {
    struct Case {
        bool option;
        bool closes;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.option);
        // The option is first removed and then added back only for the case that tests it,
        // whatever the defaults hold.
        TqelREEditorOptions options = DefaultEditorOptions - qreCancelOnEsc;
        if (c.option) options.Include(qreCancelOnEsc);
        MakePane(options);
        bool open = false;
        const bool result = Edit([&](TqelsfRichEditDialog* d) {
            d->Editor->SetFocus();
            TypeText("typed ");
            PressKey(VK_ESCAPE);
            // With the option, Esc ends the modal loop: the text is dropped and no question is
            // asked, although it was changed.
            open = d->GetModalResult() == 0;
            if (open) {
                // Without the option Esc did nothing: a modified text closes with OK.
                EXPECT_TRUE(d->Editor->GetModified());
                d->Close();
            }
        });
        EXPECT_EQ(open, !c.closes);
        EXPECT_EQ(result, !c.closes);
        EXPECT_EQ(Pane->Document().Text("|"), c.closes ? "original" : "typed original");
        EXPECT_TRUE(Messages.empty());
    }
}

TEST_F(CloseTest, TemplateAndPageSetupComeBackWithOk) {
    TempDir dir;
    MakePane(DefaultEditorOptions + qreFileLoadTemplate + qreFileToolbar);
    // Write returns the full path of the new file inside the temporary folder.
    Pane->SetFileTemplate(dir.Write("template.rtf", kRtf));
    Pane->GetPrintMargins()->SetUnits(qpuMillimeters);
    Pane->GetPrintMargins()->SetLeft(20);
    const bool result = Edit([&](TqelsfRichEditDialog* d) {
        Press(d->btnFileLoadTemplate);
        EXPECT_EQ(d->Editor->Document().Text("|"), "Plain bold and italic.");
        EXPECT_EQ(d->StatusBar->GetPanels()->Items(1)->GetText(), "Modified");
        // The page setup runs nested: its left margin becomes 15.
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
            Application->SetOnModalBegin(nullptr);
            auto* form = static_cast<TCustomForm*>(f);
            for (int k = 0; k < form->ComponentCount(); ++k)
                if (auto* e = dynamic_cast<TEdit*>(form->Components(k));
                    e && std::atof(e->GetText().c_str()) == 20)
                    e->SetText("15");
            PressKey(VK_RETURN);
        }));
        Press(d->btnFilePageSetup);
        Application->SetOnModalBegin(nullptr);
        EXPECT_DOUBLE_EQ(d->Editor->GetPrintMargins()->GetLeft(), 15.0);
        d->Close();
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(Pane->Document().Text("|"), "Plain bold and italic.");
    EXPECT_DOUBLE_EQ(Pane->GetPrintMargins()->GetLeft(), 15.0);
}

// New clears the file name, the text and the modified flag. The window closes unmodified, so
// EditText returns false and the pane keeps "original" rather than an empty text.
TEST_F(CloseTest, NewClearsTextAndModified) {
    MakePane(DefaultEditorOptions + qreFileNew);
    Pane->SetFileName("/tmp/somewhere.rtf");
    const bool result = Edit([&](TqelsfRichEditDialog* d) {
        EXPECT_EQ(d->Editor->GetFileName(), "/tmp/somewhere.rtf");
        d->Editor->SetFocus();
        TypeText("x");
        EXPECT_EQ(d->StatusBar->GetPanels()->Items(1)->GetText(), "Modified");
        d->miFileNew->Click();
        EXPECT_EQ(d->Editor->GetFileName(), "");
        EXPECT_EQ(d->Editor->GetText(), "");
        EXPECT_FALSE(d->Editor->GetModified());
        EXPECT_EQ(d->StatusBar->GetPanels()->Items(1)->GetText(), "");
        d->Close();
    });
    // Not modified after New: the pane keeps its text.
    EXPECT_FALSE(result);
    EXPECT_EQ(Pane->Document().Text("|"), "original");
}

TEST_F(RichEditorTest, EditCommandsThroughButtonsAndItems) {
    Build(DefaultEditorOptions, "alpha beta");
    struct Step {
        const char* name;
        int start, length;
        std::function<void()> act;
        const char* text;
        const char* clipboard;
    };
    auto* d = Dlg;
    // The steps run in sequence on one document. Each row gives the text and the clipboard
    // afterwards. Cut at 6 for 4 removes "beta", and paste at 0 gives "betaalpha ". Delete removes
    // it again without touching the clipboard, and Undo restores it.
    const Step steps[] = {
        {"copy", 0, 5, [&] { Press(d->btnEditCopy); }, "alpha beta", "alpha"},
        {"cut", 6, 4, [&] { d->miEditCut->Click(); }, "alpha ", "beta"},
        {"paste", 0, 0, [&] { Press(d->btnEditPaste); }, "betaalpha ", "beta"},
        {"delete", 0, 4, [&] { d->miEditDelete->Click(); }, "alpha ", "beta"},
        {"undo", 0, 0, [&] { d->miEditUndo->Click(); }, "betaalpha ", "beta"},
        {"select all and cut", 0, 0,
         [&] {
             Press(d->btnEditSelectAll);
             EXPECT_EQ(d->Editor->GetSelLength(), 10);
             Press(d->btnEditCut);
         },
         "", "betaalpha "},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        Select(st.start, st.length);
        st.act();
        ProcessMessages();
        EXPECT_EQ(Text(), st.text);
        EXPECT_EQ(Clipboard()->GetAsText(), st.clipboard);
    }
}

TEST_F(RichEditorTest, FontDialogFormatsTheSelectionAndTheControlsFollow) {
    // Only the font dialog is answered; it returns 20-point italic with OK. The selection takes
    // the font, the controls follow, and focus goes back to the editor.
    Common = [&](TDialogRequest& r) {
        auto* fd = dynamic_cast<TFontDialog*>(r.Dialog);
        if (r.Kind != "FontDialog" || !fd) return -1;
        fd->GetFont()->SetSize(20);
        fd->GetFont()->SetStyle({fsItalic});
        return static_cast<int>(mrOk);
    };
    Build(DefaultEditorOptions, "font dialog");
    Select(0, 4);
    Dlg->miFormatFont->Click();
    ProcessMessages();
    EXPECT_EQ(Dlg->Editor->GetSelAttributes()->GetSize(), 20);
    EXPECT_TRUE(Dlg->Editor->GetSelAttributes()->GetStyle().Contains(fsItalic));
    EXPECT_TRUE(Dlg->btnFontItalic->GetDown());
    EXPECT_FALSE(Dlg->btnFontBold->GetDown());
    EXPECT_EQ(Dlg->cboFontSize->GetText(), "20");
    EXPECT_TRUE(Dlg->Editor->Focused());
    EXPECT_EQ(Panel(1), "Modified");
}

// ---- files, printing, search
// --------------------------------------------------------------------------------

// The file dialogs make the chosen file's folder current; the folder goes when the test ends.
struct CurrentDirGuard {
    // The current folder is captured when the guard is made, and put back when it is destroyed.
    std::string Saved = GetCurrentDir();
    ~CurrentDirGuard() { SetCurrentDir(Saved); }
};

TEST_F(RichEditorTest, OpenSaveAndABadFile) {
    CurrentDirGuard cwd;
    TempDir dir;
    const std::string good = dir.Write("good.rtf", kRtf);
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i) deep += "{";
    // 5000 nested open groups that the reader refuses.
    const std::string bad = dir.Write("bad.rtf", deep);
    const std::string saved = (dir.Path / "saved.rtf").string();
    std::string answer;
    Common = [&](TDialogRequest& r) {
        // r.Value receives the chosen file name; the dialog is answered with OK.
        if ((r.Kind == "OpenDialog" || r.Kind == "SaveDialog") && r.Value) {
            *r.Value = answer;
            return static_cast<int>(mrOk);
        }
        return -1;
    };
    Build(DefaultEditorOptions + qreFileOpen + qreFileSave + qreFileToolbar, "kept");
    std::vector<std::string> errors;
    // Failures of the open command reach the application's exception event, where they are
    // counted.
    Application->SetOnException(
        TExceptionEvent([&](TObject*, const std::exception& e) { errors.push_back(e.what()); }));
    answer = good;
    Press(Dlg->btnFileOpen);
    EXPECT_EQ(Text(), "Plain bold and italic.");
    EXPECT_EQ(Dlg->Editor->GetFileName(), good);
    EXPECT_TRUE(Dlg->Editor->Focused());
    // A file the reader refuses: an error, and the text stays as it was.
    answer = bad;
    Press(Dlg->btnFileOpen);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Text(), "Plain bold and italic.");
    EXPECT_EQ(Dlg->Editor->GetFileName(), good);
    // Save As writes the text; Save writes to the same file again.
    answer = saved;
    Dlg->miFileSaveAs->Click();
    EXPECT_EQ(Dlg->Editor->GetFileName(), saved);
    const std::string first = ReadFile(saved);
    EXPECT_NE(first.find("bold"), std::string::npos);
    Select(0, 5);
    Dlg->Editor->SetSelText("Fancy");
    Press(Dlg->btnFileSave);
    EXPECT_NE(ReadFile(saved).find("Fancy"), std::string::npos);
    Application->SetOnException(nullptr);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(RichEditorTest, PrintsToAFile) {
    // The earlier printer is kept here and put back at the end. Output goes to a PDF file at 72
    // dpi.
    std::unique_ptr<TPrinter> savedPrinter = SetPrinter(nullptr);
    TempDir dir;
    const std::string pdf = (dir.Path / "editor.pdf").string();
    Printer()->SetResolution(72, 72);
    Printer()->SetFileName(pdf);
    int printDialogs = 0;
    Common = [&](TDialogRequest& r) {
        if (r.Kind == "PrintDialog") {
            ++printDialogs;
            return static_cast<int>(mrOk);
        }
        return -1;
    };
    Build(DefaultEditorOptions + qreFileToolbar, "Printed from the editor window");
    Press(Dlg->btnFilePrint);
    EXPECT_EQ(printDialogs, 1);
    const std::string bytes = ReadFile(pdf);
    // The file must begin with the PDF signature and hold at least one page object.
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_NE(bytes.find("/Type /Page"), std::string::npos);
    SetPrinter(std::move(savedPrinter));
}

TEST_F(RichEditorTest, FindReplaceAndSearchAgain) {
    // "cat" occurs at offsets 4, 13 and 25.
    Build(DefaultEditorOptions, "one cat, two cats, three cats");
    Press(Dlg->btnEditFind);
    TFindDialog* find = Dlg->Editor->FindDialog();
    ASSERT_NE(find, nullptr);
    find->FindEdit()->SetText("cat");
    ClickControl(find->FindNextButton(), 5, 5);
    ProcessMessages();
    EXPECT_EQ(Dlg->Editor->GetSelStart(), 4);
    // Search Again (F3 and the Find Next button) goes on from the end of the selection.
    const int hits[] = {13, 25};
    Dlg->miSearchAgain->Click();
    EXPECT_EQ(Dlg->Editor->GetSelStart(), hits[0]);
    Press(Dlg->btnEditFindNext);
    EXPECT_EQ(Dlg->Editor->GetSelStart(), hits[1]);
    EXPECT_EQ(Dlg->Editor->GetSelLength(), 3);
    Messages.clear();
    Dlg->miSearchAgain->Click();
    // Searching past the last hit shows the "Cannot find" message once and moves nothing.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Cannot find 'cat'");
    find->CloseDialog();
    // Replace all through the replace dialog.
    Clipboard()->SetAsText("mine");
    Press(Dlg->btnEditReplace);
    TReplaceDialog* rep = Dlg->Editor->ReplaceDialog();
    ASSERT_NE(rep, nullptr);
    rep->FindEdit()->SetText("cat");
    rep->ReplaceEdit()->SetText("dog");
    ClickControl(rep->ReplaceAllButton(), 5, 5);
    ProcessMessages();
    EXPECT_EQ(Text(), "one dog, two dogs, three dogs");
    EXPECT_EQ(Clipboard()->GetAsText(), "mine");
    rep->CloseDialog();
}

// Before any search text exists, Search Again opens the Find dialog instead of showing a message.
TEST_F(RichEditorTest, SearchAgainWithoutATextShowsTheFindDialog) {
    Build(DefaultEditorOptions, "nothing searched yet");
    EXPECT_EQ(Dlg->Editor->FindDialog(), nullptr);
    Dlg->miSearchAgain->Click();
    ASSERT_NE(Dlg->Editor->FindDialog(), nullptr);
    EXPECT_TRUE(Messages.empty());
    Dlg->Editor->FindDialog()->CloseDialog();
}

// ---- date and time
// ------------------------------------------------------------------------------------------

TEST_F(RichEditorTest, DateTimeListOnAFixedLocale) {
    // Fixed format settings make the list the same on any locale. 29 February 2024, 13:05:09
    // yields, in order: short date, long date, d mmm yyyy, ISO date, short date with long time,
    // short time and long time. The first row starts selected.
    TFormatSettings fs = DefaultFormatSettings();
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongDateFormat = "dddd, d mmmm yyyy";
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    fs.ShortTimeFormat = "hh:nn";
    fs.LongTimeFormat = "hh:nn:ss";
    TFormatSettingsScope scope(fs);
    std::unique_ptr<TCustomForm> f(
        FormFactory()->CreateForm(TqelsfPasteDateTimeDialog::StaticClass(), Application));
    auto* d = static_cast<TqelsfPasteDateTimeDialog*>(f.get());
    EXPECT_EQ(d->GetCaption(), "Date and Time");
    EXPECT_EQ(d->lblFormats->GetCaption(), "&Available formats:");
    d->ListFormats(EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0));
    const std::vector<std::string> expected{"29/02/2024", "Thursday, 29 February 2024", "29 Feb 2024",
                                            "2024-02-29", "29/02/2024 13:05:09",        "13:05",
                                            "13:05:09"};
    ASSERT_EQ(d->lstFormats->GetItems()->Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(d->lstFormats->GetItems()->Strings(i), expected[static_cast<size_t>(i)]);
    EXPECT_EQ(d->lstFormats->GetItemIndex(), 0);
    EXPECT_EQ(d->SelectedText(), expected[0]);
}

TEST_F(RichEditorTest, DateTimeInsertsTheChosenTextAndLeavesTheClipboard) {
    Build(DefaultEditorOptions, "Date: ");
    Clipboard()->SetAsText("the user's clipboard");
    Select(6, 0);
    struct Case {
        const char* how;
        int row;
        bool inserted;
    };
    // The picker is a nested modal form owned by the editor window. A double click or OK inserts
    // the chosen row's text at the caret; Cancel inserts nothing. The clipboard stays as the user
    // left it.
    const Case cases[] = {{"double click", 3, true}, {"cancel", 1, false}, {"ok", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string before = Text();
        std::string chosen;
        TForm* nested = nullptr;
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
            auto* d = dynamic_cast<TqelsfPasteDateTimeDialog*>(f);
            ASSERT_NE(d, nullptr);
            nested = d;
            EXPECT_EQ(d->GetOwner(), Dlg);
            d->lstFormats->SetItemIndex(c.row);
            chosen = d->SelectedText();
            // The double click lands in the middle of the chosen row, computed from the item
            // height.
            const int h = d->lstFormats->GetItemHeight();
            if (std::string(c.how) == "double click")
                DoubleClickControl(d->lstFormats, 10, c.row * h + h / 2);
            else if (std::string(c.how) == "cancel")
                ClickControl(d->btnCancel, 5, 5);
            else
                ClickControl(d->btnOk, 5, 5);
        }));
        Press(Dlg->btnEditDateTime);
        Application->SetOnModalBegin(nullptr);
        ASSERT_NE(nested, nullptr);
        ASSERT_FALSE(chosen.empty());
        if (c.inserted) {
            EXPECT_EQ(Text(), before + chosen);
        } else {
            EXPECT_EQ(Text(), before);
        }
        EXPECT_EQ(Clipboard()->GetAsText(), "the user's clipboard");
        // The caret moves to the end of the text, so the next case appends after the current one.
        Dlg->Editor->SelectAll();
        Select(Dlg->Editor->GetSelLength(), 0);
    }
}

// ---- resizing ---------------------------------------------------------------------------------------------

TEST_F(RichEditorTest, ResizeSetsTheFormattingRectangle) {
    // After each resize the formatting rectangle keeps 6-pixel margins on the left and right and
    // spans the full client height. The right limit follows the ruler's width minus 14.
    Build();
    ProcessMessages();
    EXPECT_FALSE(Dlg->ShowInProgress());
    for (int w : {500, 700}) {
        SCOPED_TRACE(w);
        Dlg->SetClientWidth(w);
        ProcessMessages();
        const TRect r = Dlg->Editor->GetFormatRect();
        EXPECT_EQ(r.Left, 6);
        EXPECT_EQ(r.Top, 0);
        EXPECT_EQ(r.Right, Dlg->Editor->GetClientWidth() - 6);
        EXPECT_EQ(r.Bottom, Dlg->Editor->GetClientHeight());
        EXPECT_EQ(Dlg->RightLimit(), Dlg->Ruler->GetClientWidth() - 14);
    }
}

} // namespace
} // namespace qel
