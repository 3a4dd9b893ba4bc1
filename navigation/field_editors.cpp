// The memo and graphic popup editors and the blob-edit navigation button.
#include "navigation/field_editors.h"

#include <algorithm>
#include <cctype>

#include "adapters/dataset_adapter.h"
#include "foundation/form_factory.h"
#include "navigation/nav_notifier.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/controls/hourglass.h"
#include "platform/controls/printdlg.h"
#include "platform/core/datetime.h"
#include "platform/core/formatsettings.h"
#include "platform/core/utf8.h"
#include "platform/graphics/picture.h"
#include "platform/printer/printers.h"

namespace qel {

namespace {

// Runs once during static initialisation and registers both editor classes with the form factory,
// so that OpenEditor can create them by class. The stored value only records that the lambda ran.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelafMemoFieldEdit::StaticClass());
    FormFactory()->RegisterForm(TqelafGraphicFieldEdit::StaticClass());
    return true;
}();

// kButtonSize is both the side of each square toolbar command button and the distance one scroll
// step moves. kScrollButtonWidth is the width of each "<" and ">" button, and it is also where the
// strip starts.
constexpr int kButtonSize = 25, kScrollButtonWidth = 13;
// The dialog filters are pipe-separated "description|pattern" pairs.
constexpr const char* kTextFilter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
constexpr const char* kPictureFilter =
    "Bitmaps (*.BMP)|*.bmp|Icons (*.ICO)|*.ico|Metafiles (*.WMF)|*.wmf|All Files (*.*)|*.*";
// Percentages offered in the graphic editor's Size submenu. Only the 100 entry gets an accelerator
// caption, "&100%".
const int kZoomPercents[] = {25, 50, 75, 100, 150, 200, 300, 400};

// Goes through unsigned char because passing a negative char to toupper is undefined. In the
// default C locale only a-z change, so UTF-8 bytes of 0x80 and above pass through and byte offsets
// stay the same as in the original text.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Byte offset of code point `index` in UTF-8 `s`, and the reverse.
size_t ByteOffset(const std::string& s, int index) {
    // Each step skips one lead byte and then any continuation bytes (10xxxxxx). Example: in "aé
    // b", where é is the two bytes C3 A9, index 2 moves i from 0 to 1 for 'a', then to 2 and past
    // A9 to 3, the start of the space. An index past the end stops at s.size().
    size_t i = 0;
    for (int n = 0; i < s.size() && n < index; ++n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}
// Counts the code points in the first `offset` bytes. This is the inverse of ByteOffset for any
// offset on a code-point boundary.
int CharIndex(const std::string& s, size_t offset) {
    return Utf8Length(std::string_view(s).substr(0, offset));
}

} // namespace

// ---- the common editor form ---------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelafFieldEditForm)

TqelafFieldEditForm::TqelafFieldEditForm(TComponent* owner) : TqelApplicationForm(owner) {
    (void)GRegistered;
    SetPosition(poScreenCenter);
    SetClientWidth(460);
    SetClientHeight(320);
    // Owned by the form. Each editor's BindField points its data control at this source and gives
    // it the dataset.
    FDataSource = new TDataSource(this);
    FDataSource->SetName("DataSource1");

    pnlBottom = new TPanel(this);
    pnlBottom->SetName("pnlBottom");
    pnlBottom->SetParent(this);
    pnlBottom->SetAlign(alBottom);
    pnlBottom->SetHeight(37);
    pnlBottom->SetCaption("");
    btnOK = new TButton(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(pnlBottom);
    btnOK->SetCaption("Close");
    btnOK->SetBounds(0, 6, 75, 25);
    btnOK->SetOnClick(TNotifyEvent([this](TObject*) {
        // Shown modally, the button's own modal result (OK) ends the editor; closing here would turn
        // it into a cancel.
        if (!FormState().Contains(fsModal)) Close();
    }));
    btnHelp = new TButton(this);
    btnHelp->SetName("btnHelp");
    btnHelp->SetParent(pnlBottom);
    btnHelp->SetCaption("Help");
    btnHelp->SetBounds(0, 6, 75, 25);
    btnHelp->SetVisible(false);
    btnHelp->SetOnClick(TNotifyEvent([this](TObject*) {
        // Shows the form's own help context. Nothing happens when no Application object exists.
        if (Application) Application->HelpContext(GetHelpContext());
    }));
    pnlBottom->SetOnResize(TNotifyEvent([this](TObject*) {
        // OK and Help stay right-aligned, 5 pixels apart.
        int right = pnlBottom->GetClientWidth() - 5;
        btnHelp->SetLeft(right - btnHelp->GetWidth());
        // When Help is hidden, OK takes the rightmost slot. Example: client width 460 gives right
        // 455 and Help left 380. OK then sits at 300 beside Help, or at 380 when Help is hidden.
        btnOK->SetLeft((btnHelp->GetVisible() ? btnHelp->GetLeft() - 5 : right) - btnOK->GetWidth());
    }));

    pnlToolbar = new TPanel(this);
    pnlToolbar->SetName("pnlToolbar");
    pnlToolbar->SetParent(this);
    pnlToolbar->SetAlign(alTop);
    // Leaves 2 pixels above and below the 25-pixel buttons, matching the strip and scroll buttons
    // placed at top 2.
    pnlToolbar->SetHeight(kButtonSize + 4);
    pnlToolbar->SetCaption("");
    pnlToolbar->SetOnResize(TNotifyEvent([this](TObject*) { LayoutToolbar(); }));
    pnlStrip = new TPanel(this);
    pnlStrip->SetName("pnlStrip");
    pnlStrip->SetParent(pnlToolbar);
    pnlStrip->SetBevelOuter(bvNone);
    pnlStrip->SetCaption("");
    // Starts with no width. BuildCommands widens it once the command buttons exist, and DoShow and
    // LayoutToolbar place it horizontally.
    pnlStrip->SetBounds(0, 2, 0, kButtonSize);
    // Any resize of the strip passes -FScrollPos, which brings the scroll position back to 0 and
    // lays the buttons out from their first slot.
    pnlStrip->SetOnResize(TNotifyEvent([this](TObject*) { ScrollStrip(-FScrollPos); }));
    btnScrollLeft = new TSpeedButton(this);
    btnScrollLeft->SetName("btnScrollLeft");
    btnScrollLeft->SetParent(pnlToolbar);
    btnScrollLeft->SetCaption("<");
    btnScrollLeft->SetBounds(0, 2, kScrollButtonWidth, kButtonSize);
    // Each click moves the strip contents by exactly one button width.
    btnScrollLeft->SetOnClick(TNotifyEvent([this](TObject*) { ScrollStrip(-1); }));
    btnScrollRight = new TSpeedButton(this);
    btnScrollRight->SetName("btnScrollRight");
    btnScrollRight->SetParent(pnlToolbar);
    btnScrollRight->SetCaption(">");
    btnScrollRight->SetBounds(0, 2, kScrollButtonWidth, kButtonSize);
    btnScrollRight->SetOnClick(TNotifyEvent([this](TObject*) { ScrollStrip(1); }));

    // Holds one item for each command, mirroring the toolbar buttons, so every command is also
    // reachable by right-click and by its shortcut.
    FMenu = new TPopupMenu(this);
    FMenu->SetName("PopupMenu1");
    SetPopupMenu(FMenu);
}

// The children go after this object's own part: their handlers, which reach back into it, are
// removed first.
TqelafFieldEditForm::~TqelafFieldEditForm() {
    pnlBottom->SetOnResize(nullptr);
    pnlToolbar->SetOnResize(nullptr);
    pnlStrip->SetOnResize(nullptr);
}

// Fills FCommands, FItems and FButtons in step, so index i refers to the same command in all
// three. CommandItem, CommandButton and SetEditorReadOnly rely on this. Buttons are laid left to
// right at 25-pixel steps. Both click paths call RunCommand with the command's Number, not its
// index.
void TqelafFieldEditForm::BuildCommands(const std::vector<TqelEditorCommand>& commands) {
    FCommands = commands;
    int x = 0;
    for (const auto& c : FCommands) {
        auto* item = new TMenuItem(this);
        item->SetCaption(c.Caption);
        item->SetShortCut(c.ShortCut);
        item->SetHint(c.Hint);
        int number = c.Number;
        // Captures the command number by value so each handler keeps its own id after the loop
        // variable moves on.
        item->SetOnClick(TNotifyEvent([this, number](TObject*) { RunCommand(number); }));
        FMenu->GetItems()->Add(item);
        FItems.push_back(item);
        auto* b = new TSpeedButton(this);
        b->SetParent(pnlStrip);
        b->SetBounds(x, 0, kButtonSize, kButtonSize);
        b->SetHint(c.Hint);
        b->SetShowHint(true);
        b->SetOnClick(TNotifyEvent([this, number](TObject*) { RunCommand(number); }));
        FButtons.push_back(b);
        x += kButtonSize;
    }
    // The strip is given the width StripFullWidth reports now that all buttons are in place.
    pnlStrip->SetWidth(StripFullWidth());
}

// Linear search by command Number. A number absent from the table gives null, so callers that
// dereference the result, such as the constructors, must pass numbers present in their table.
TMenuItem* TqelafFieldEditForm::CommandItem(int number) const {
    for (size_t i = 0; i < FCommands.size(); ++i)
        if (FCommands[i].Number == number) return FItems[i];
    return nullptr;
}
TSpeedButton* TqelafFieldEditForm::CommandButton(int number) const {
    for (size_t i = 0; i < FCommands.size(); ++i)
        if (FCommands[i].Number == number) return FButtons[i];
    return nullptr;
}
// A command that does not exist counts as disabled.
bool TqelafFieldEditForm::CommandEnabled(int number) const {
    auto* item = CommandItem(number);
    return item && item->GetEnabled();
}

// The menu item's enabled state gates both the menu and the toolbar path, so read-only or
// unavailable commands are refused here with false. ExecuteCommand finishes before FOnCommand
// fires, so a listener sees the command's effect.
bool TqelafFieldEditForm::RunCommand(int number) {
    if (!CommandEnabled(number)) return false;
    ExecuteCommand(number);
    if (FOnCommand) FOnCommand(this, number);
    return true;
}

// Only commands flagged Modifies are disabled. Turning read-only off enables every command again,
// Undo included; the memo editor then corrects Undo through UpdateUndo.
void TqelafFieldEditForm::SetEditorReadOnly(bool value) {
    FReadOnly = value;
    for (size_t i = 0; i < FCommands.size(); ++i) {
        bool enabled = !(value && FCommands[i].Modifies);
        FItems[i]->SetEnabled(enabled);
        FButtons[i]->SetEnabled(enabled);
    }
}

// Has two modes, depending on whether the toolbar is narrower than StripThreshold. In narrow mode,
// the right scroll button is pinned at the right edge, the strip shrinks to the width minus one
// button, and the scroll buttons enable by position. Example: width 200 gives the right button
// left 187 and the strip width 175. In wide mode, the strip shows everything and the scroll
// buttons are disabled.
void TqelafFieldEditForm::LayoutToolbar() {
    const int width = pnlToolbar->GetClientWidth(), full = StripFullWidth();
    pnlStrip->SetLeft(kScrollButtonWidth - FScrollPos * kButtonSize);
    if (width < StripThreshold()) {
        btnScrollRight->SetLeft(width - kScrollButtonWidth);
        pnlStrip->SetWidth(std::max(0, width - kButtonSize));
    } else {
        // In wide mode the right scroll button sits 12 pixels past the end of the full strip.
        btnScrollRight->SetLeft(full + 12);
        pnlStrip->SetWidth(full);
        btnScrollLeft->SetEnabled(false);
        btnScrollRight->SetEnabled(false);
        return;
    }
    btnScrollLeft->SetEnabled(FScrollPos != 0);
    // Stays enabled while the visible strip is narrower than what lies past the scrolled-off
    // buttons. Example: full 425 and scroll position 5 leave 300. A 175-wide strip is narrower
    // than that, so scrolling right remains possible.
    btnScrollRight->SetEnabled(pnlStrip->GetWidth() < full - FScrollPos * kButtonSize);
}

void TqelafFieldEditForm::ScrollStrip(int delta) {
    // Only the lower bound is clamped. Scrolling further right is stopped by btnScrollRight being
    // disabled.
    FScrollPos = std::max(0, FScrollPos + delta);
    // The buttons move inside the strip; the strip keeps its place between the scroll buttons.
    for (size_t i = 0; i < FButtons.size(); ++i)
        FButtons[i]->SetLeft(static_cast<int>(i) * kButtonSize - FScrollPos * kButtonSize);
    // In wide mode the scroll buttons keep the disabled state LayoutToolbar gave them.
    const int width = pnlToolbar->GetClientWidth();
    if (width < StripThreshold()) {
        btnScrollLeft->SetEnabled(FScrollPos != 0);
        btnScrollRight->SetEnabled(pnlStrip->GetWidth() < StripFullWidth() - FScrollPos * kButtonSize);
    }
}

void TqelafFieldEditForm::DoShow() {
    inherited::DoShow();
    // Puts the strip back just right of the left scroll button before the layout applies the
    // scroll offset.
    pnlStrip->SetLeft(kScrollButtonWidth);
    LayoutToolbar();
}

void TqelafFieldEditForm::Resize() {
    inherited::Resize();
}

void TqelafFieldEditForm::DoClose(TCloseAction& action) {
    inherited::DoClose(action);
    // Every editor frees itself when closed. Any pointer kept to one must therefore be cleared
    // through free notification, as RememberEditor does.
    action = caFree;
}

// Returns the first form among owner's components whose class is cls or derives from it, or null
// for a null owner. The blob button uses it to show an editor already open instead of opening a
// second one.
TForm* FindOwnedEditor(TComponent* owner, TClass cls) {
    if (!owner) return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (auto* f = dynamic_cast<TForm*>(owner->Components(i)); f && f->InheritsFrom(cls)) return f;
    return nullptr;
}

// ---- the memo editor ----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelafMemoFieldEdit)

const std::vector<TqelEditorCommand>& TqelafMemoFieldEdit::Commands() {
    // Each entry is Number, Caption, ShortCut, Hint and the Modifies flag that SetEditorReadOnly
    // reads. Numbers are ids matched in ExecuteCommand, not positions; there is no command 2.
    static const std::vector<TqelEditorCommand> commands = {
        {1, "File &Open...", ShortCut('O', {ssCtrl}), "Open FIle", true},
        {3, "File Save &As...", 0, "Save File As", false},
        {4, "File Pr&int...", ShortCut('P', {ssCtrl}), "Print", false},
        {5, "Edit &Undo", ShortCut('Z', {ssCtrl}), "Undo", true},
        {6, "Edit Cu&t", ShortCut('X', {ssCtrl}), "Cut", true},
        {7, "Edit &Copy", ShortCut('C', {ssCtrl}), "Copy", false},
        {8, "Edit &Paste", ShortCut('V', {ssCtrl}), "Paste", true},
        {9, "Edit &Delete", ShortCut(VK_DELETE, {}), "Delete", true},
        {10, "Edit Select A&ll", ShortCut('A', {ssCtrl}), "Select All", false},
        {11, "Edit Time/Dat&e", ShortCut(VK_F5, {}), "Time/Date", true},
        {12, "Edit &WordWrap", 0, "WordWrap Off", false},
        {13, "Edit Ta&bs", 0, "Tabs On", true},
        {14, "Search &Find...", ShortCut('F', {ssCtrl}), "Find", false},
        {15, "Search Find Ne&xt", ShortCut(VK_F3, {}), "Find Next", false},
        {16, "Search &Replace...", ShortCut('R', {ssCtrl}), "Replace", true},
        {17, "Options Color...", 0, "Color", false},
        {18, "Options Font...", 0, "Font", false},
    };
    // A function-local static, built on the first call and shared by every memo editor.
    return commands;
}

TqelafMemoFieldEdit::TqelafMemoFieldEdit(TComponent* owner) : TqelafFieldEditForm(owner) {
    SetCaption("Edit");
    FMemo = new TDBMemo(this);
    FMemo->SetName("DBMemo1");
    FMemo->SetParent(this);
    FMemo->SetAlign(alClient);
    FMemo->SetScrollBars(ssVertical);
    // Starts wrapped with only a vertical scroll bar, matching the WordWrap item checked below.
    // Tabs start off, matching the "Tabs On" hint in the table.
    FMemo->SetWordWrap(true);
    FMemo->SetWantTabs(false);
    FMemo->SetDataSource(FDataSource);
    FMemo->SetOnChange(TNotifyEvent(this, &TqelafMemoFieldEdit::MemoChange));
    FOpenDialog = new TOpenDialog(this);
    FOpenDialog->SetTitle("Open file ...");
    FOpenDialog->SetFilter(kTextFilter);
    FOpenDialog->SetDefaultExt("txt");
    FOpenDialog->SetOptions(FOpenDialog->GetOptions() + ofFileMustExist);
    FSaveDialog = new TSaveDialog(this);
    FSaveDialog->SetTitle("Save file as ...");
    FSaveDialog->SetFilter(kTextFilter);
    FSaveDialog->SetDefaultExt("txt");
    FSaveDialog->SetOptions(FSaveDialog->GetOptions() + ofOverwritePrompt);
    FFindDialog = new TFindDialog(this);
    // Up/down and whole-word are hidden because SearchMemo only searches forward for a plain
    // substring.
    FFindDialog->SetOptions(TFindOptions{frHideUpDown, frHideWholeWord});
    FFindDialog->SetOnFind(TNotifyEvent(this, &TqelafMemoFieldEdit::FindDialogFind));
    FReplaceDialog = new TReplaceDialog(this);
    FReplaceDialog->SetOptions(TFindOptions{frHideUpDown, frHideWholeWord});
    // The replace dialog's Find button shares the find handler, so it moves the selection to the
    // next match.
    FReplaceDialog->SetOnFind(TNotifyEvent(this, &TqelafMemoFieldEdit::FindDialogFind));
    FReplaceDialog->SetOnReplace(TNotifyEvent(this, &TqelafMemoFieldEdit::ReplaceDialogReplace));
    BuildCommands(Commands());
    // WordWrap is checked because the memo starts wrapped. Undo is disabled until MemoChange finds
    // something to undo.
    CommandItem(12)->SetChecked(true);
    CommandItem(5)->SetEnabled(false);
    CommandButton(5)->SetEnabled(false);
}

TqelafMemoFieldEdit::~TqelafMemoFieldEdit() {
    // MemoChange calls UpdateUndo, which touches command items, so the change handler is removed
    // first.
    FMemo->SetOnChange(nullptr);
    pnlToolbar->SetOnResize(nullptr);
    pnlStrip->SetOnResize(nullptr);
}

// The memo reads and writes the field through the shared data source.
void TqelafMemoFieldEdit::BindField(TDataSet* dataset, const std::string& fieldName) {
    FDataSource->SetDataSet(dataset);
    FMemo->SetDataField(fieldName);
}

void TqelafMemoFieldEdit::SetEditorReadOnly(bool value) {
    inherited::SetEditorReadOnly(value);
    // The memo itself becomes read-only too. Undo is then recomputed because the base call has
    // just enabled it again.
    FMemo->SetReadOnly(value);
    UpdateUndo();
}

// Returns false when the editor is read-only or there is no active dataset; callers then skip
// their change. A dataset already editing or inserting is left as it is, so a pending insert is
// not turned into an edit.
bool TqelafMemoFieldEdit::BeginMemoEdit() {
    if (FReadOnly) return false;
    TDataSet* ds = FDataSource->GetDataSet();
    if (!ds || !ds->GetActive()) return false;
    if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
    return true;
}

void TqelafMemoFieldEdit::UpdateUndo() {
    // Undo is available only when the editor is writable and the memo has something to undo.
    const bool undo = !FReadOnly && FMemo->CanUndo();
    CommandItem(5)->SetEnabled(undo);
    CommandButton(5)->SetEnabled(undo);
}

// Fires on every text change, including changes the editor makes itself. Each one marks the text
// modified and refreshes Undo.
void TqelafMemoFieldEdit::MemoChange(TObject*) {
    FModified = true;
    UpdateUndo();
    if (FOnMemoChange) FOnMemoChange(this);
}

// `start` is a code-point index. Without matchCase, both the text and the pattern are compared
// uppercased. The byte offset of a match is turned back into code-point units for the selection.
// Example: in "aé b", searching "b" from 0 finds byte 4 and selects from 3 with length 1. Empty
// text never matches.
bool TqelafMemoFieldEdit::SearchMemo(const std::string& text, int start, bool matchCase) {
    if (text.empty()) return false;
    std::string all = FMemo->GetText(), what = text;
    if (!matchCase) {
        all = Upper(all);
        what = Upper(what);
    }
    size_t from = ByteOffset(all, std::max(0, start));
    size_t at = all.find(what, from);
    if (at == std::string::npos) return false;
    FMemo->SetSelStart(CharIndex(all, at));
    FMemo->SetSelLength(CharIndex(what, what.size()));
    return true;
}

bool TqelafMemoFieldEdit::FindText(const std::string& text, bool matchCase) {
    // New text clears the current match, so the search restarts from the top. The same text after
    // a match continues from the end of the selection.
    if (text != FSearchText) FMatched = false;
    FMatchCase = matchCase;
    int start = 0;
    if (FMatched)
        start = FMemo->GetSelStart() + FMemo->GetSelLength();
    else
        FSearchText = text;
    FMatched = SearchMemo(FSearchText, start, FMatchCase);
    // Only this dialog-driven search reports a miss to the user. CentreSelection runs either way.
    if (!FMatched) MessageDlg("Cannot find \"" + FSearchText + "\"", mtInformation, {mbOK}, 0);
    CentreSelection();
    return FMatched;
}

bool TqelafMemoFieldEdit::FindAgain() {
    // Continues after the current selection with the last text and case setting, without showing a
    // message. With no search text yet it returns false.
    FMatched = SearchMemo(FSearchText, FMemo->GetSelStart() + FMemo->GetSelLength(), FMatchCase);
    if (FMatched) CentreSelection();
    return FMatched;
}

bool TqelafMemoFieldEdit::ReplaceText(const std::string& text, const std::string& replacement,
                                      bool matchCase) {
    // With new text or no current match, the first match from the caret is found and then replaced
    // in the same call. Otherwise the current selection is replaced as it stands.
    if (text != FSearchText || !FMatched) {
        // No current match: find the text first.
        FSearchText = text;
        FMatchCase = matchCase;
        FMatched = SearchMemo(FSearchText, FMemo->GetSelStart(), FMatchCase);
        if (!FMatched) return false;
    }
    if (!BeginMemoEdit()) return false;
    // The replacement goes straight into the selection: the clipboard keeps what the user put there.
    FMemo->SetSelText(replacement);
    // After SetSelText the caret sits after the inserted text. The next match is searched from
    // there, selected and kept as FMatched for the next call.
    FMatched = SearchMemo(FSearchText, FMemo->GetSelStart(), FMatchCase);
    CentreSelection();
    return true;
}

int TqelafMemoFieldEdit::ReplaceAllText(const std::string& text, const std::string& replacement,
                                        bool matchCase) {
    // Returns 0 for empty text or when the record cannot be edited.
    if (text.empty() || !BeginMemoEdit()) return 0;
    FSearchText = text;
    FMatchCase = matchCase;
    int count = 0;
    int start = 0;
    // Each search restarts at the caret after the last replacement, so a replacement containing
    // the search text is never matched again. Example: "aa" with "a" replaced by "ba" becomes
    // "baa" with the caret at 2, then "baba", and the count is 2.
    while (SearchMemo(FSearchText, start, FMatchCase)) {
        FMemo->SetSelText(replacement);
        start = FMemo->GetSelStart();
        ++count;
    }
    FMatched = false;
    // The undo history is cleared after the bulk change, and the match is forgotten.
    FMemo->ClearUndo();
    UpdateUndo();
    return count;
}

void TqelafMemoFieldEdit::CentreSelection() {
    if (FMemo->GetSelStart() == 0) return;
    const int fontHeight = std::max(1, std::abs(FMemo->GetFont()->GetHeight()));
    const int visible = FMemo->GetHeight() / fontHeight;
    const int line = static_cast<int>(FMemo->Perform(EM_LINEFROMCHAR, FMemo->GetSelStart(), 0));
    const int first = static_cast<int>(FMemo->Perform(EM_GETFIRSTVISIBLELINE, 0, 0));
    const int wanted = line - (visible + 1) / 2;
    FMemo->Perform(EM_LINESCROLL, 0, wanted - first);
}

// Handles the Find button of both dialogs. Focus goes back to the memo so the selection shows.
void TqelafMemoFieldEdit::FindDialogFind(TObject* sender) {
    auto* dlg = static_cast<TFindDialog*>(sender);
    FindText(dlg->GetFindText(), dlg->GetOptions().Contains(frMatchCase));
    FMemo->SetFocus();
}

void TqelafMemoFieldEdit::ReplaceDialogReplace(TObject* sender) {
    auto* dlg = static_cast<TReplaceDialog*>(sender);
    bool matchCase = dlg->GetOptions().Contains(frMatchCase);
    // The replace dialog's Replace All option chooses the whole-text path. Otherwise one match is
    // replaced.
    if (dlg->GetOptions().Contains(frReplaceAll))
        ReplaceAllText(dlg->GetFindText(), dlg->GetReplaceText(), matchCase);
    else
        ReplaceText(dlg->GetFindText(), dlg->GetReplaceText(), matchCase);
    FMemo->SetFocus();
}

void TqelafMemoFieldEdit::ExecuteCommand(int number) {
    switch (number) {
    case 1:
        // Loads the file into the field only when the memo's field is a blob field. The loaded
        // text becomes the new baseline, so undo and the modified flag are reset.
        if (FOpenDialog->Execute()) {
            FDataSource->GetDataSet()->Edit();
            if (auto* blob = dynamic_cast<TBlobField*>(FMemo->Field()))
                blob->LoadFromFile(FOpenDialog->GetFileName());
            FMemo->ClearUndo();
            UpdateUndo();
            FModified = false;
        }
        break;
    case 3:
        if (FSaveDialog->Execute()) {
            // Saves the memo's lines, not the field's stored value, and then treats the saved text
            // as the baseline.
            FMemo->GetLines()->SaveToFile(FSaveDialog->GetFileName());
            FMemo->ClearUndo();
            UpdateUndo();
            FModified = false;
        }
        break;
    case 4: {
        TPrintDialog dialog(nullptr);
        // Nothing is printed when the dialog is cancelled or the memo is empty.
        if (!dialog.Execute() || FMemo->GetLines()->Count() == 0) break;
        THourGlass busy;
        TPrinter* printer = Printer();
        printer->BeginDoc();
        try {
            // The pitch follows the font on the printer, and a page holds as many lines as fit.
            TCanvas* canvas = printer->GetCanvas();
            canvas->GetFont()->Assign(FMemo->GetFont());
            // The line pitch is 6/5 of the text height. Example: text height 50 gives pitch 60.
            // With page height 3300 that is (3300-60)/60 = 54 lines per page before NewPage.
            const int pitch = std::max(1, canvas->TextHeight("Wg") * 6 / 5);
            const int perPage = std::max(1, (printer->GetPageHeight() - pitch) / pitch);
            for (int i = 0, n = 0; i < FMemo->GetLines()->Count(); ++i, ++n) {
                if (n == perPage) {
                    printer->NewPage();
                    n = 0;
                }
                printer->GetCanvas()->TextOut(20, pitch * n, FMemo->GetLines()->Get(i));
            }
            printer->EndDoc();
        } catch (...) {
            printer->Abort();
            throw;
        }
        break;
    }
    case 5:
        FMemo->Undo();
        // Clearing right after Undo stops a second Undo from reversing the first. Undo stays
        // disabled until the next change.
        FMemo->ClearUndo();
        CommandItem(5)->SetEnabled(false);
        CommandButton(5)->SetEnabled(false);
        break;
    case 6:
        // Cut, paste and delete run only after BeginMemoEdit succeeds. Copy and Select All change
        // nothing, so they need no edit mode.
        if (BeginMemoEdit()) FMemo->CutToClipboard();
        break;
    case 7: FMemo->CopyToClipboard(); break;
    case 8:
        if (BeginMemoEdit()) FMemo->PasteFromClipboard();
        break;
    case 9:
        if (BeginMemoEdit()) FMemo->ClearSelection();
        break;
    case 10: FMemo->SelectAll(); break;
    case 11: {
        // Written into the selection directly, leaving the clipboard alone.
        if (!BeginMemoEdit()) break;
        const TDateTime now = Now();
        // Time first, then date, each in the platform's short format and separated by a space.
        FMemo->SetSelText(FormatDateTime(FormatSettings().ShortTimeFormat, now) + " " +
                          FormatDateTime(FormatSettings().ShortDateFormat, now));
        break;
    }
    case 12: {
        // With wrapping off, a horizontal scroll bar is added. The hint names what the next click
        // will do.
        const bool wrap = !FMemo->GetWordWrap();
        FMemo->SetWordWrap(wrap);
        FMemo->SetScrollBars(wrap ? ssVertical : ssBoth);
        CommandItem(12)->SetChecked(wrap);
        CommandButton(12)->SetHint(wrap ? "WordWrap Off" : "WordWrap On");
        break;
    }
    case 13: {
        // The hint names what the next click will do.
        const bool tabs = !FMemo->GetWantTabs();
        FMemo->SetWantTabs(tabs);
        CommandItem(13)->SetChecked(tabs);
        CommandButton(13)->SetHint(tabs ? "Tabs Off" : "Tabs On");
        break;
    }
    case 14:
        // The selected text fills the search box. The search itself runs in FindDialogFind.
        FFindDialog->SetFindText(FMemo->GetSelText());
        FFindDialog->Execute();
        break;
    case 15: FindAgain(); break;
    case 16:
        FReplaceDialog->SetFindText(FMemo->GetSelText());
        FReplaceDialog->Execute();
        break;
    // Color and Font change the memo only when their dialog is confirmed.
    case 17: {
        TColorDialog dialog(nullptr);
        dialog.SetColor(FMemo->GetColor());
        if (dialog.Execute()) FMemo->SetColor(dialog.GetColor());
        break;
    }
    case 18: {
        TFontDialog dialog(nullptr);
        dialog.GetFont()->Assign(FMemo->GetFont());
        if (dialog.Execute()) FMemo->GetFont()->Assign(dialog.GetFont());
        break;
    }
    default: break;
    }
}

// ---- the graphic editor -------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelafGraphicFieldEdit)

const std::vector<TqelEditorCommand>& TqelafGraphicFieldEdit::Commands() {
    // Same entry layout as the memo table. Entry 10 also gets the zoom submenu built in the
    // constructor.
    static const std::vector<TqelEditorCommand> commands = {
        {1, "File &Open...", ShortCut('O', {ssCtrl}), "Open File", true},
        {3, "File Save &As...", 0, "Save File", false},
        {4, "File Pr&int...", ShortCut('P', {ssCtrl}), "Print", false},
        {5, "Edit Cu&t", 0, "Cut", true},
        {6, "Edit &Copy", 0, "Copy", false},
        {7, "Edit &Paste", 0, "Paste", true},
        {8, "View &Larger", 0, "View Larger", false},
        {9, "View S&maller", 0, "View Smaller", false},
        {10, "View &Size", 0, "Size", false},
        {11, "View St&retch", 0, "Stretch", false},
    };
    return commands;
}

TqelafGraphicFieldEdit::TqelafGraphicFieldEdit(TComponent* owner) : TqelafFieldEditForm(owner) {
    SetCaption("Edit");
    // The image sits in its own panel so it can be centred there when it is not stretched.
    pnlImage = new TPanel(this);
    pnlImage->SetName("pnlImage");
    pnlImage->SetParent(this);
    pnlImage->SetAlign(alClient);
    pnlImage->SetCaption("");
    pnlImage->SetOnResize(TNotifyEvent(this, &TqelafGraphicFieldEdit::PanelResize));
    FImage = new TDBImage(this);
    FImage->SetName("DBImage1");
    FImage->SetParent(pnlImage);
    FImage->SetAlign(alClient);
    // Starts stretched. DoShow's Zoom(100) then switches to actual size.
    FImage->SetStretch(true);
    FImage->SetDataSource(FDataSource);
    FOpenDialog = new TOpenDialog(this);
    FOpenDialog->SetTitle("Open file ...");
    FOpenDialog->SetFilter(kPictureFilter);
    FOpenDialog->SetOptions(FOpenDialog->GetOptions() + ofFileMustExist);
    FSaveDialog = new TSaveDialog(this);
    FSaveDialog->SetTitle("Save file as ...");
    FSaveDialog->SetOptions(FSaveDialog->GetOptions() + ofOverwritePrompt);
    BuildCommands(Commands());
    // The size submenu.
    TMenuItem* size = CommandItem(10);
    for (int percent : kZoomPercents) {
        auto* item = new TMenuItem(this);
        item->SetCaption(percent == 100 ? "&100%" : std::to_string(percent) + "%");
        // Submenu items call Zoom directly and report to FOnCommand as command 10, without going
        // through RunCommand.
        item->SetOnClick(TNotifyEvent([this, percent](TObject*) {
            Zoom(percent);
            if (FOnCommand) FOnCommand(this, 10);
        }));
        size->Add(item);
    }
}

TqelafGraphicFieldEdit::~TqelafGraphicFieldEdit() {
    // The resize handlers reach into the form, so they are detached first.
    pnlImage->SetOnResize(nullptr);
    pnlToolbar->SetOnResize(nullptr);
    pnlStrip->SetOnResize(nullptr);
}

void TqelafGraphicFieldEdit::BindField(TDataSet* dataset, const std::string& fieldName) {
    FDataSource->SetDataSet(dataset);
    FImage->SetDataField(fieldName);
}

// Clamps the percent to 1..MaxZoom and leaves fill mode. It then sizes the image to the picture's
// size at that zoom, computed in 64 bits, and centres it in the panel. Example: a 400x300 picture
// at 150% in a 460x250 panel becomes 600x450 at (-69, -99), overhanging the panel evenly.
void TqelafGraphicFieldEdit::Zoom(int percent) {
    FZoom = std::clamp(percent, 1, MaxZoom);
    FFilling = false;
    FImage->SetAlign(alNone);
    const int64_t w = int64_t{FImage->GetPicture()->GetWidth()} * FZoom / 100;
    const int64_t h = int64_t{FImage->GetPicture()->GetHeight()} * FZoom / 100;
    const int pw = pnlImage->GetClientWidth(), ph = pnlImage->GetClientHeight();
    FImage->SetBounds(static_cast<int>((pw - w + 1) / 2), static_cast<int>((ph - h + 1) / 2),
                      static_cast<int>(w), static_cast<int>(h));
}

// Grows or shrinks the displayed image by 20% around its centre. Example: 100x80 grows to 120x96
// and moves left by 9; shrinking gives 83 wide.
void TqelafGraphicFieldEdit::Scale(bool larger) {
    FFilling = false;
    FImage->SetAlign(alNone);
    const int ow = FImage->GetWidth(), oh = FImage->GetHeight();
    const int64_t limitW = std::max<int64_t>(1, int64_t{FImage->GetPicture()->GetWidth()} * MaxZoom / 100);
    const int64_t limitH = std::max<int64_t>(1, int64_t{FImage->GetPicture()->GetHeight()} * MaxZoom / 100);
    int64_t nw = larger ? int64_t{ow} * 120 / 100 : int64_t{ow} * 100 / 120;
    int64_t nh = larger ? int64_t{oh} * 120 / 100 : int64_t{oh} * 100 / 120;
    // Kept within the zoom range so repeated clicks cannot overflow or vanish.
    nw = std::clamp<int64_t>(nw, 1, std::max<int64_t>(limitW, ow));
    nh = std::clamp<int64_t>(nh, 1, std::max<int64_t>(limitH, oh));
    FImage->SetBounds(FImage->GetLeft() + static_cast<int>((ow - nw + 1) / 2),
                      FImage->GetTop() + static_cast<int>((oh - nh + 1) / 2), static_cast<int>(nw),
                      static_cast<int>(nh));
}

void TqelafGraphicFieldEdit::StretchImage() {
    // In fill mode the image covers the whole panel and PanelResize stops recentring it.
    FFilling = true;
    FImage->SetAlign(alClient);
}

void TqelafGraphicFieldEdit::PanelResize(TObject*) {
    // Recentres a zoomed or scaled image when the panel changes size; a filling image needs
    // nothing.
    if (FFilling || FImage->GetAlign() == alClient) return;
    const int pw = pnlImage->GetClientWidth(), ph = pnlImage->GetClientHeight();
    FImage->SetLeft((pw - FImage->GetWidth() + 1) / 2);
    FImage->SetTop((ph - FImage->GetHeight() + 1) / 2);
}

void TqelafGraphicFieldEdit::DoShow() {
    inherited::DoShow();
    // Each showing starts at 100%, the picture's actual size.
    Zoom(100);
}

void TqelafGraphicFieldEdit::LoadPictureFile(const std::string& fileName) {
    // Read first: a file the codecs reject raises here, before the record is touched.
    TPicture picture;
    picture.LoadFromFile(fileName);
    TDataSet* ds = FDataSource->GetDataSet();
    // Without a dataset or a bound field, the file is read but nothing is stored.
    if (!ds || !FImage->Field()) return;
    ds->Edit();
    FImage->Field()->Assign(&picture);
    // Zoom is re-applied so the new picture's own dimensions show at the current zoom, which also
    // leaves stretch mode.
    Zoom(FZoom);
}

// The save filter follows the type of the current graphic. An unknown or missing graphic offers
// only "All Files".
std::string TqelafGraphicFieldEdit::SaveFilter() const {
    TGraphic* g = FImage->GetPicture()->GetGraphic();
    if (dynamic_cast<TBitmap*>(g)) return "Bitmaps (*.BMP)|*.bmp|All Files (*.*)|*.*";
    if (dynamic_cast<TIcon*>(g)) return "Icons (*.ICO)|*.ico|All Files (*.*)|*.*";
    if (dynamic_cast<TMetafile*>(g)) return "Metafiles (*.WMF)|*.wmf|All Files (*.*)|*.*";
    return "All Files (*.*)|*.*";
}

void TqelafGraphicFieldEdit::ExecuteCommand(int number) {
    switch (number) {
    case 1:
        if (FOpenDialog->Execute()) LoadPictureFile(FOpenDialog->GetFileName());
        break;
    case 3:
        // The filter is set just before each save, so it follows the picture as it is at that
        // moment.
        FSaveDialog->SetFilter(SaveFilter());
        if (FSaveDialog->Execute()) FImage->GetPicture()->SaveToFile(FSaveDialog->GetFileName());
        break;
    case 4: {
        TPrintDialog dialog(nullptr);
        if (!dialog.Execute()) break;
        TPrinter* printer = Printer();
        printer->BeginDoc();
        try {
            // The screen is taken as 96 dpi, and the displayed size is scaled by printer dpi / 96.
            // Example: 300x200 on a 600 dpi printer prints at 1875x1250. Without a graphic the job
            // is still begun and ended.
            const int screenDpi = 96, printerDpi = printer->GetCanvas()->GetFont()->GetPixelsPerInch();
            TRect r(0, 0, FImage->GetWidth() * printerDpi / screenDpi,
                    FImage->GetHeight() * printerDpi / screenDpi);
            if (FImage->GetPicture()->GetGraphic())
                printer->GetCanvas()->StretchDraw(r, FImage->GetPicture()->GetGraphic());
            printer->EndDoc();
        } catch (...) {
            printer->Abort();
            throw;
        }
        break;
    }
    case 5: FImage->CutToClipboard(); break;
    case 6: FImage->CopyToClipboard(); break;
    case 7:
        FImage->PasteFromClipboard();
        // A pasted picture is shown at the current zoom unless the image is in fill mode.
        if (!FFilling) Zoom(FZoom);
        break;
    case 8: Scale(true); break;
    case 9: Scale(false); break;
    // The Size toolbar button re-applies the current zoom. The submenu items pick a new one.
    case 10: Zoom(FZoom); break;
    case 11: StretchImage(); break;
    default: break;
    }
}

// ---- opening the editors ------------------------------------------------------------------------------

namespace {

TForm* OpenEditor(TClass cls, TComponent* owner, TDataSet* dataset, TField* field, int helpContext,
                  bool readOnly, TqelPopupFormStyle style) {
    // A missing dataset or field, or a factory result that is not a field editor, raises
    // EqelNavPanelException before anything is shown.
    if (!dataset || !field) throw EqelNavPanelException("No field to edit");
    auto* form = dynamic_cast<TqelafFieldEditForm*>(FormFactory()->CreateForm(cls, owner));
    if (!form) throw EqelNavPanelException("Form Factory error: wrong editor class");
    // The Help button appears only for a nonzero help context.
    if (helpContext != 0) {
        form->SetHelpContext(helpContext);
        form->HelpButton()->SetVisible(true);
    }
    form->BindField(dataset, field->GetFieldName());
    // The editor is read-only when asked to be or when the field refuses changes. The caption
    // prefix says which.
    const bool ro = readOnly || !field->CanModify();
    form->SetEditorReadOnly(ro);
    form->SetCaption((ro ? "View " : "Edit ") + field->GetDisplayLabel());
    switch (style) {
    case pfsMDIChild:
        // MDI child style applies only when the application's main form is an MDI form. Otherwise
        // the editor keeps the normal style.
        if (Application && Application->MainForm() && Application->MainForm()->GetFormStyle() == fsMDIForm)
            form->SetFormStyle(fsMDIChild);
        break;
    case pfsStayOnTop: form->SetFormStyle(fsStayOnTop); break;
    default: break;
    }
    if (style == pfsModal) {
        // In modal style the close button becomes OK with an mrOk result. Its click handler then
        // leaves closing to the modal loop.
        form->OkButton()->SetCaption("OK");
        form->OkButton()->SetModalResult(mrOk);
        form->ShowModal();
    } else {
        form->Show();
    }
    return form;
}

} // namespace

// Opens the memo editor through OpenEditor, with the same rules and exceptions.
TForm* EditMemoField(TComponent* owner, TDataSet* dataset, TField* field, int helpContext, bool readOnly,
                     TqelPopupFormStyle style) {
    return OpenEditor(TqelafMemoFieldEdit::StaticClass(), owner, dataset, field, helpContext, readOnly,
                      style);
}

// Opens the graphic editor through OpenEditor, with the same rules and exceptions.
TForm* EditGraphicField(TComponent* owner, TDataSet* dataset, TField* field, int helpContext, bool readOnly,
                        TqelPopupFormStyle style) {
    return OpenEditor(TqelafGraphicFieldEdit::StaticClass(), owner, dataset, field, helpContext, readOnly,
                      style);
}

// The data-display controls (the field edit window) open these editors through their installed openers.
[[maybe_unused]] const bool kFieldEditorsInstalled =
    (SetFieldEditorProcs(&EditMemoField, &EditGraphicField), true);

// ---- TqelnpBlobEdit -----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpBlobEdit, [](auto& c) {
    // AutoEdit defaults to memo and graphic only. Plain blob and typed-binary fields enable the
    // button only after efBlob is added.
    c.Property("AutoEdit", &TqelnpBlobEdit::GetAutoEdit, &TqelnpBlobEdit::SetAutoEdit)
        .Default(TqelEditFieldOptions{efMemo, efGraphic});
    c.Property("EditBlobAs", &TqelnpBlobEdit::GetEditBlobAs, &TqelnpBlobEdit::SetEditBlobAs)
        .Default(ebCustom);
    c.Property("HelpContext", &TqelnpBlobEdit::GetHelpContext, &TqelnpBlobEdit::SetHelpContext).Default(0);
    c.Property("PopupFormStyle", &TqelnpBlobEdit::GetPopupFormStyle, &TqelnpBlobEdit::SetPopupFormStyle)
        .Default(pfsNormal);
    c.Property("ReadOnly", &TqelnpBlobEdit::GetReadOnly, &TqelnpBlobEdit::SetReadOnly).Default(false);
    c.Event("OnCheckEnabled", &TqelnpBlobEdit::GetOnCheckEnabled, &TqelnpBlobEdit::SetOnCheckEnabled);
    c.Event("OnCustomBlobEdit", &TqelnpBlobEdit::GetOnCustomBlobEdit, &TqelnpBlobEdit::SetOnCustomBlobEdit);
})

TqelnpBlobEdit::TqelnpBlobEdit(TComponent* owner) : TqelnpActiveFieldBtn(owner) {
    LoadDefaultGlyph();
    SetHint("Edit Memo/Graphic|Edit the current (Memo), (Graphic) or (Blob) field");
}

TqelnpBlobEdit::~TqelnpBlobEdit() {
    // Removes the free notification from an editor that is still open, so it cannot notify the
    // button after it is gone.
    Destroying();
    RememberEditor(nullptr);
}

void TqelnpBlobEdit::SetAutoEdit(TqelEditFieldOptions value) {
    FAutoEdit = value;
    Reevaluate();
}

void TqelnpBlobEdit::UpdateState() {
    // Enabled only with an active dataset and an active field that belongs to that dataset, whose
    // type AutoEdit allows. Blob and typed-binary both need efBlob, and every other type is
    // disabled.
    bool enable = DatasetActive() && FActiveField && FActiveField->GetDataSet() == FDataset;
    if (enable) {
        switch (FActiveField->DataType()) {
        case ftMemo: enable = FAutoEdit.Contains(efMemo); break;
        case ftGraphic: enable = FAutoEdit.Contains(efGraphic); break;
        case ftBlob:
        case ftTypedBinary: enable = FAutoEdit.Contains(efBlob); break;
        default: enable = false; break;
        }
    }
    // OnCheckEnabled gets the field and the computed value just before SetEnabled applies it.
    if (FOnCheckEnabled) FOnCheckEnabled(this, FActiveField, enable);
    SetEnabled(enable);
}

void TqelnpBlobEdit::NavMessage(TMessage& m) {
    if (m.Msg == NPM_ACTIVECHANGED) {
        // Whatever the link says, the button re-decides from the dataset it now serves.
        SetDataset(reinterpret_cast<TDataSet*>(m.LParam));
        FLinkActive = m.WParam != 0;
        UpdateState();
        return;
    }
    inherited::NavMessage(m);
}

void TqelnpBlobEdit::ClickAction() {
    // With no active field the click does nothing. Memo and graphic fields go to their editors
    // only when AutoEdit has their kind. Everything else, including a memo or graphic field whose
    // kind is not enabled, goes through EditBlob.
    if (!FActiveField) return;
    if (FActiveField->InheritsFrom(TMemoField::StaticClass()) && FAutoEdit.Contains(efMemo))
        EditMemo();
    else if (FActiveField->InheritsFrom(TGraphicField::StaticClass()) && FAutoEdit.Contains(efGraphic))
        EditGraphic();
    else
        EditBlob();
}

void TqelnpBlobEdit::EditBlob() {
    // EditBlobAs decides how other fields are edited. ebCustom hands the field to
    // OnCustomBlobEdit.
    switch (FEditBlobAs) {
    case ebCustom: EditCustom(); break;
    case ebMemo: EditMemo(); break;
    case ebGraphic: EditGraphic(); break;
    }
}

TComponent* TqelnpBlobEdit::EditorOwner() const {
    // A button used without a focused data control still owns its editor through its form, so the
    // editor never outlives everything that could free it.
    if (TWinControl* active = GetNavPanelNotifier()->ActiveControl()) return active;
    // After a focused data control, the button's parent form is tried, and then its owner.
    if (TCustomForm* form = GetParentForm(const_cast<TqelnpBlobEdit*>(this))) return form;
    return dynamic_cast<TComponent*>(GetOwner());
}

void TqelnpBlobEdit::RememberEditor(TForm* form) {
    // Keeps at most one free-notification registration. Passing the current form again does
    // nothing.
    if (form == FEditor) return;
    if (FEditor) FEditor->RemoveFreeNotification(this);
    FEditor = form;
    if (FEditor) FEditor->FreeNotification(this);
}

void TqelnpBlobEdit::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    // Editors free themselves on close, so the pointer is cleared here and never dangles.
    if (operation == opRemove && component == FEditor) FEditor = nullptr;
}

void TqelnpBlobEdit::EditMemo() {
    TComponent* owner = EditorOwner();
    // An editor already owned by the same owner is shown and brought to front instead of opening a
    // second one.
    if (TForm* open = FindOwnedEditor(owner, TqelafMemoFieldEdit::StaticClass())) {
        open->Show();
        open->BringToFront();
        RememberEditor(open);
        return;
    }
    // Otherwise a new memo editor is opened and remembered.
    RememberEditor(EditMemoField(owner, FDataset, FActiveField, FHelpContext, FReadOnly, FPopupFormStyle));
}

void TqelnpBlobEdit::EditGraphic() {
    TComponent* owner = EditorOwner();
    if (TForm* open = FindOwnedEditor(owner, TqelafGraphicFieldEdit::StaticClass())) {
        open->Show();
        open->BringToFront();
        RememberEditor(open);
        return;
    }
    // Otherwise a new graphic editor is opened and remembered.
    RememberEditor(EditGraphicField(owner, FDataset, FActiveField, FHelpContext, FReadOnly, FPopupFormStyle));
}

void TqelnpBlobEdit::EditCustom() {
    // Nothing happens without a handler. The handler gets the focused data control, the dataset,
    // the field, the style, read-only and help context, and a form variable that starts null.
    if (!FOnCustomBlobEdit) return;
    TForm* form = nullptr;
    FOnCustomBlobEdit(this, GetNavPanelNotifier()->ActiveControl(), FDataset, FActiveField, FPopupFormStyle,
                      FReadOnly, FHelpContext, form);
}

} // namespace qel
