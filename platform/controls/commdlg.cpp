// The common dialogs' base and the open, save and picture dialogs.
#include "platform/controls/commdlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "platform/controls/combobox.h"
#include "platform/controls/listbox.h"
#include "platform/core/files.h"
#include "platform/core/strutils.h"
#include "platform/graphics/font.h"
#include "platform/graphics/picture.h"

namespace qel {

// ---- TCommonDialog ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCommonDialog, [](auto& c) {
    c.Property("Ctl3D", &TCommonDialog::GetCtl3D, &TCommonDialog::SetCtl3D).Default(true);
    c.Property("HelpContext", &TCommonDialog::GetHelpContext, &TCommonDialog::SetHelpContext).Default(0);
    c.Event("OnClose", &TCommonDialog::GetOnClose, &TCommonDialog::SetOnClose);
    c.Event("OnShow", &TCommonDialog::GetOnShow, &TCommonDialog::SetOnShow);
})

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {}

// Only this class's ClearControls runs from here, because a virtual call made inside a base
// destructor reaches the base version; derived dialogs call FreeForm again in their own
// destructors.
TCommonDialog::~TCommonDialog() {
    FreeForm();
}

// Returns nullptr while there is no form or its window has not been created yet, so asking for the
// handle never forces one into existence.
HWND TCommonDialog::Handle() const {
    return FForm && FForm->HandleAllocated() ? FForm->Handle() : nullptr;
}

// FForm is cleared before the delete, so Handle() or AskHook reached while the form is being
// destroyed see no form; ClearControls then drops the control pointers so none outlives the form
// they were placed on.
void TCommonDialog::FreeForm() {
    TForm* f = FForm;
    FForm = nullptr;
    delete f;
    ClearControls();
}

// Any earlier form is freed first, so each call starts from a fresh form; FBaseX and FBaseY set
// here are what DX and DY scale by.
TForm* TCommonDialog::NewDialogForm(const std::string& caption) {
    EnsureApplication();
    FreeForm();
    auto* form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    FForm = form;
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    form->SetPosition(poScreenCenter);
    form->GetFont()->Assign(Screen->GetHintFont());
    form->GetFont()->SetColor(clWindowText);
    form->SetCaption(caption);
    form->SetHelpContext(FHelpContext);
    // Dialog units from the average character of the form's font.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, form->GetFont()->GetHandle());
    TSize sz = GetTextExtent(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // FBaseX is half the average character width, rounded up: a 52-letter extent of 260 pixels
    // gives 260/26 = 10, then (10+1)/2 = 5; both bases are kept at least 1 so DX and DY never
    // collapse to zero.
    FBaseX = std::max(static_cast<int>((sz.cx / 26 + 1) / 2), 1);
    FBaseY = std::max(static_cast<int>(sz.cy), 1);
    return form;
}

// Horizontal dialog units in quarters of FBaseX, rounded: with FBaseX 5, DX(6) = (30+2)/4 = 8
// pixels.
int TCommonDialog::DX(int units) const {
    return (units * FBaseX + 2) / 4;
}
// Vertical dialog units in eighths of FBaseY, rounded: with FBaseY 16, DY(4) = (64+4)/8 = 8
// pixels.
int TCommonDialog::DY(int units) const {
    return (units * FBaseY + 4) / 8;
}

TLabel* TCommonDialog::AddLabel(TWinControl* parent, const std::string& caption, int x, int y,
                                TWinControl* focus, int rowHeight) {
    auto* l = Add<TLabel>(parent);
    l->SetCaption(caption);
    l->SetLeft(x);
    // A nonzero rowHeight centres the label in its row: a row of 20 and a label of 14 put the
    // label at y+3; zero keeps it at y.
    l->SetTop(rowHeight ? y + (rowHeight - l->GetHeight()) / 2 : y);
    l->SetFocusControl(focus);
    return l;
}

TButton* TCommonDialog::AddOkButton(const std::string& caption, TRect bounds, TNotifyEvent onClick) {
    auto* ok = Add<TButton>(FForm, "OkButton");
    ok->SetCaption(caption);
    ok->SetDefault(true);
    ok->SetBoundsRect(bounds);
    // With a handler the button sets no ModalResult, so the form stays open until the handler
    // itself sets one (OkClick does so only after AcceptText succeeds).
    if (onClick)
        ok->SetOnClick(onClick);
    else
        ok->SetModalResult(mrOk);
    return ok;
}

TButton* TCommonDialog::AddCancelButton(TRect bounds) {
    auto* cancel = Add<TButton>(FForm, "CancelButton");
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetBoundsRect(bounds);
    return cancel;
}

TButton* TCommonDialog::AddHelpButton(TRect bounds) {
    auto* help = Add<TButton>(FForm, "HelpButton");
    help->SetCaption("&Help");
    help->SetBoundsRect(bounds);
    // The lambda reads FHelpContext when clicked, so a context changed after the form was built is
    // still the one shown.
    help->SetOnClick(TNotifyEvent([this](TObject*) { Application->HelpContext(FHelpContext); }));
    return help;
}

void TCommonDialog::DoShow() {
    if (FOnShow) FOnShow(this);
}
void TCommonDialog::DoClose() {
    if (FOnClose) FOnClose(this);
}

// Offers the request to the dialog hook before any form is shown; RunModal and Execute treat a
// result of -1 as no answer and run the form themselves.
int TCommonDialog::AskHook(const std::string& kind, std::string* value) {
    TDialogRequest req;
    req.Kind = kind;
    req.Caption = FForm ? FForm->GetCaption() : std::string();
    req.Form = FForm;
    req.Dialog = this;
    req.Value = value;
    return CallDialogHook(req);
}

int TCommonDialog::RunModal(const std::string& kind) {
    int r = AskHook(kind);
    if (r != -1) return r;
    DoShow();
    // The guard makes DoClose run even if ShowModal throws, matching each DoShow with one DoClose.
    struct TCloseGuard {
        TCommonDialog* D;
        ~TCloseGuard() { D->DoClose(); }
    } guard{this};
    return FForm->ShowModal();
}

// ---- filters and masks ---------------------------------------------------------------------------------

std::vector<TFileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits on every '|', keeping empty pieces; the loop runs once past the last bar so "A|"
    // yields "A" and "".
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<TFileFilter> out;
    // An empty filter gives no entries rather than one empty description.
    if (filter.empty()) return out;
    // Pieces pair up as description then masks: "Text|*.txt;*.log|All|*" gives "Text" with two
    // masks and "All" with "*"; a description with no mask part gets "*".
    for (size_t i = 0; i < parts.size(); i += 2) {
        TFileFilter f;
        f.Description = Trim(parts[i]);
        std::string masks = i + 1 < parts.size() ? parts[i + 1] : std::string("*");
        size_t s = 0;
        while (s <= masks.size()) {
            size_t semi = masks.find(';', s);
            if (semi == std::string::npos) semi = masks.size();
            std::string m = Trim(masks.substr(s, semi - s));
            if (!m.empty()) f.Masks.push_back(m);
            s = semi + 1;
        }
        if (f.Masks.empty()) f.Masks.push_back("*");
        // "Text|*.txt|" leaves an empty third piece with nothing after it; it is dropped instead
        // of becoming a nameless "*" entry.
        if (f.Description.empty() && i + 1 >= parts.size()) break; // a trailing '|'
        out.push_back(std::move(f));
    }
    return out;
}

namespace {
// ASCII-only case folding, so letters outside A to Z compare exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
bool Glob(const char* n, const char* m) {
    // Iterative matcher with one backtrack point per '*': linear in practice, never recursive.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        // Each '*' records where the mask resumes and which name position it has covered up to; on
        // a mismatch the star swallows one more name character and matching retries.
        if (*m == '*') {
            star = m++;
            resume = n;
        } else if (*m == '?' || (*m && Lower(*m) == Lower(*n))) {
            ++m;
            ++n;
        } else if (star) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*m == '*') ++m;
    return *m == 0;
}
} // namespace

bool MatchesFileMask(const std::string& name, const std::string& mask) {
    // These two masks match everything, including names without a dot such as "README", which Glob
    // would reject for "*.*".
    if (mask == "*.*" || mask == "*") return true;
    return Glob(name.c_str(), mask.c_str());
}

// ---- TOpenDialog ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TOpenDialog, [](auto& c) {
    c.Property("DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt).Default(std::string());
    c.Property("FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName).Default(std::string());
    c.Property("Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter).Default(std::string());
    // FilterIndex is 1-based, matching the item order of the filter string.
    c.Property("FilterIndex", &TOpenDialog::GetFilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
    c.Property("InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir).Default(std::string());
    // The default hides the read-only check box, which BuildForm only creates when ofHideReadOnly
    // is absent.
    c.Property("Options", &TOpenDialog::GetOptions, &TOpenDialog::SetOptions)
        .Default(TOpenOptions{ofHideReadOnly});
    c.Property("Title", &TOpenDialog::GetTitle, &TOpenDialog::SetTitle).Default(std::string());
    c.Event("OnCanClose", &TOpenDialog::GetOnCanClose, &TOpenDialog::SetOnCanClose);
    c.Event("OnFolderChange", &TOpenDialog::GetOnFolderChange, &TOpenDialog::SetOnFolderChange);
    c.Event("OnSelectionChange", &TOpenDialog::GetOnSelectionChange, &TOpenDialog::SetOnSelectionChange);
    c.Event("OnTypeChange", &TOpenDialog::GetOnTypeChange, &TOpenDialog::SetOnTypeChange);
})
QEL_IMPLEMENT_CLASS(TSaveDialog)

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), FFiles(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() {
    FreeForm();
}

void TOpenDialog::SetDefaultExt(const std::string& v) {
    // Stored without the dot, as typed in the property ("txt").
    FDefaultExt = !v.empty() && v[0] == '.' ? v.substr(1) : v;
}

// A mask typed into the name box overrides the filter until the type combo is changed or Execute
// starts again; an out-of-range FilterIndex is clamped, so 0 selects the first filter and 5 with
// two filters selects the second.
std::vector<std::string> TOpenDialog::CurrentMasks() const {
    if (!FTypedMask.empty()) return {FTypedMask};
    auto filters = ParseFileFilter(FFilter);
    if (filters.empty()) return {"*"};
    int i = std::clamp(FFilterIndex, 1, static_cast<int>(filters.size())) - 1;
    return filters[static_cast<size_t>(i)].Masks;
}

std::string TOpenDialog::DefaultExtension() const {
    if (FDefaultExt.empty()) return {};
    // The filter's own extension when it names one ("*.csv" while DefaultExt is "txt" saves as .csv).
    for (const std::string& m : CurrentMasks()) {
        // Only a plain "*.ext" mask counts: "*.*" has a wildcard after the dot and "*" is too
        // short, so both fall back to DefaultExt.
        if (m.size() > 2 && m[0] == '*' && m[1] == '.' && m.find_first_of("*?", 2) == std::string::npos)
            return m.substr(2);
    }
    return FDefaultExt;
}

bool TOpenDialog::Execute() {
    // Files and any typed mask from a previous run are discarded before the new run.
    FFiles->Clear();
    FTypedMask.clear();
    std::string start = FInitialDir;
    // The start folder is InitialDir if it exists, else the folder of FileName if that exists,
    // else the current directory.
    if (start.empty() || !DirectoryExists(start)) {
        std::string dir = ExtractFilePath(FFileName);
        start = !dir.empty() && DirectoryExists(dir) ? dir : GetCurrentDir();
    }
    FFolder = ExcludeTrailingPathDelimiter(ExpandFileName(start));
    // Excluding the delimiter from the root leaves an empty string, which is mapped back to "/".
    if (FFolder.empty()) FFolder = "/";
    BuildForm();
    std::string typed = ExtractFileName(FFileName);
    // The hook gets the proposed name and may replace it; it is then checked non-interactively, so
    // no message boxes appear.
    int r = AskHook(Kind(), &typed);
    bool ok;
    if (r != -1) {
        // A scripted answer: the name goes through the same checks as a typed one.
        ok = r == mrOk && AcceptText(typed, false);
    } else {
        DoShow();
        ok = FForm->ShowModal() == mrOk;
        DoClose();
    }
    FreeForm();
    // The form is freed before the directory change; FFileName by now holds the accepted full path
    // set by AcceptText.
    if (ok && !FOptions.Contains(ofNoChangeDir)) SetCurrentDir(ExtractFileDir(FFileName));
    return ok;
}

void TOpenDialog::BuildForm() {
    TForm* f = NewDialogForm(FTitle.empty() ? DefaultTitle() : FTitle);
    // All sizes are dialog units converted through DX and DY, so the layout follows the font
    // measured in NewDialogForm.
    int m = DX(6), w = DX(260), gap = DY(4);
    int bw = DX(50), bh = DY(14), lw = DX(50);
    int eh = DY(12) + 2;
    int y = m;
    FFolderCombo = Add<TComboBox>(f, "FolderCombo");
    FFolderCombo->SetStyle(csDropDownList);
    FFolderCombo->SetBounds(m + lw, y, w - lw - bw - DX(4), eh);
    FFolderCombo->SetDropDownCount(12);
    AddLabel(f, "Look &in:", m, y, FFolderCombo, eh);
    auto* up = Add<TButton>(f, "UpButton");
    up->SetCaption("&Up");
    up->SetBounds(m + w - bw, y, bw, eh);
    up->SetOnClick(TNotifyEvent([this](TObject* s) { UpClick(s); }));
    y += eh + gap;
    FFileList = Add<TListBox>(f, "FileList");
    FFileList->SetBounds(m, y, w, DY(110));
    FFileList->SetMultiSelect(FOptions.Contains(ofAllowMultiSelect));
    FFileList->SetExtendedSelect(true);
    FFileList->SetOnClick(TNotifyEvent([this](TObject* s) { ListClick(s); }));
    FFileList->SetOnDblClick(TNotifyEvent([this](TObject* s) { ListDblClick(s); }));
    FFileList->SetOnKeyDown(
        TKeyEvent([this](TObject* s, uint16_t& k, TShiftState sh) { ListKeyDown(s, k, sh); }));
    // A double gap separates the list from the rows below it.
    y += FFileList->GetHeight() + gap * 2;
    int fieldW = w - lw - bw - DX(8);
    FNameEdit = Add<TEdit>(f, "NameEdit");
    FNameEdit->SetBounds(m + lw, y, fieldW, eh);
    AddLabel(f, "File &name:", m, y, FNameEdit, eh);
    FOkButton = AddOkButton(OkCaption(), Bounds(m + w - bw, y, bw, bh),
                            TNotifyEvent([this](TObject* s) { OkClick(s); }));
    y += eh + gap;
    FTypeCombo = Add<TComboBox>(f, "TypeCombo");
    FTypeCombo->SetStyle(csDropDownList);
    FTypeCombo->SetBounds(m + lw, y, fieldW, eh);
    AddLabel(f, IsSave() ? "Save as &type:" : "Files of &type:", m, y, FTypeCombo, eh);
    AddCancelButton(Bounds(m + w - bw, y, bw, bh));
    y += eh + gap;
    if (!FOptions.Contains(ofHideReadOnly)) {
        FReadOnlyCheck = Add<TCheckBox>(f, "ReadOnlyCheck");
        FReadOnlyCheck->SetCaption("Open as &read-only");
        FReadOnlyCheck->SetBounds(m + lw, y, fieldW, eh);
        FReadOnlyCheck->SetChecked(FOptions.Contains(ofReadOnly));
        y += eh + gap;
    } else {
        FReadOnlyCheck = nullptr;
    }
    if (FOptions.Contains(ofShowHelp)) {
        AddHelpButton(Bounds(m + w - bw, y, bw, bh));
        y += bh + gap;
    }
    // FExtraWidth widens the form to the right for a subclass panel; the height drops the trailing
    // gap the last row added.
    f->SetClientSize(m + w + FExtraWidth + m, y + m - gap);
    auto filters = ParseFileFilter(FFilter);
    for (const auto& fl : filters) FTypeCombo->GetItems()->Add(fl.Description);
    if (!filters.empty()) {
        // The clamped index is written back, so FilterIndex reads in range after the dialog
        // closes.
        FFilterIndex = std::clamp(FFilterIndex, 1, static_cast<int>(filters.size()));
        FTypeCombo->SetItemIndex(FFilterIndex - 1);
    } else {
        FTypeCombo->SetEnabled(false);
    }
    // The change handlers are attached only after the initial items and selection are set, so that
    // setup does not reach TypeChange or FolderSelect.
    FTypeCombo->SetOnChange(TNotifyEvent([this](TObject* s) { TypeChange(s); }));
    FFolderCombo->SetOnChange(TNotifyEvent([this](TObject* s) { FolderSelect(s); }));
    FNameEdit->SetText(ExtractFileName(FFileName));
    f->SetActiveControl(FNameEdit);
    // Resizing gives the room to the list: the rows above it stay at the top, the rows below at the
    // bottom, buttons at the right.
    int listBottom = FFileList->GetTop() + FFileList->GetHeight();
    for (int i = 0; i < f->ControlCount(); ++i) {
        TControl* c = f->Controls(i);
        // A control whose top is at or below the list's bottom edge follows the form's bottom when
        // it is resized; the rest follow the top.
        TAnchorKind edge = c->GetTop() >= listBottom ? akBottom : akTop;
        if (c == FFileList)
            c->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
        else if (dynamic_cast<TButton*>(c))
            c->SetAnchors(TAnchors{akRight, edge});
        else if (dynamic_cast<TLabel*>(c))
            c->SetAnchors(TAnchors{akLeft, edge});
        else
            c->SetAnchors(TAnchors{akLeft, akRight, edge});
    }
    // The built size becomes the minimum, so sizing can only enlarge the dialog.
    if (FOptions.Contains(ofEnableSizing)) {
        f->SetBorderStyle(bsSizeable);
        f->GetConstraints()->SetMinWidth(f->GetWidth());
        f->GetConstraints()->SetMinHeight(f->GetHeight());
    }
    FillFolderCombo();
    FillFileList();
}

void TOpenDialog::FillFolderCombo() {
    if (!FFolderCombo) return;
    FFolders.clear();
    std::string p = FFolder;
    while (true) {
        // Walks up from the current folder to the root, collecting each ancestor; the parent == p
        // check stops if the path stops shrinking.
        FFolders.push_back(p.empty() ? "/" : p);
        if (p.empty() || p == "/") break;
        std::string parent = ExcludeTrailingPathDelimiter(ExtractFilePath(p));
        if (parent == p) break;
        p = parent.empty() ? "/" : parent;
    }
    std::reverse(FFolders.begin(), FFolders.end());
    TStrings* items = FFolderCombo->GetItems();
    items->BeginUpdate();
    items->Clear();
    for (size_t i = 0; i < FFolders.size(); ++i) {
        std::string name = FFolders[i] == "/" ? "/" : ExtractFileName(FFolders[i]);
        // Entries are indented two spaces per depth: "/usr/share" lists "/", "  usr" and "
        // share", and the last, the current folder, is selected.
        items->Add(std::string(i * 2, ' ') + name);
    }
    items->EndUpdate();
    FFolderCombo->SetItemIndex(static_cast<int>(FFolders.size()) - 1);
}

void TOpenDialog::FillFileList() {
    if (!FFileList) return;
    namespace fs = std::filesystem;
    std::vector<std::string> dirs, files;
    std::error_code ec;
    auto masks = CurrentMasks();
    bool hidden = FOptions.Contains(ofForceShowHidden);
    // Any iteration error silently ends the listing, leaving whatever was read so far; unreadable
    // entries are skipped instead of failing.
    for (fs::directory_iterator it(fs::path(FFolder), fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Names starting with '.' are hidden unless ofForceShowHidden is set; folders are never
        // filtered by the masks.
        if (!hidden && !name.empty() && name[0] == '.') continue;
        std::error_code sec;
        if (it->is_directory(sec)) {
            dirs.push_back(name);
        } else {
            for (const std::string& m : masks)
                if (MatchesFileMask(name, m)) {
                    files.push_back(name);
                    break;
                }
        }
    }
    // Case-insensitive order, with byte order breaking ties so names differing only in case sort
    // the same way every time.
    auto byName = [](const std::string& a, const std::string& b) {
        int c = CompareText(a, b);
        return c != 0 ? c < 0 : a < b;
    };
    std::sort(dirs.begin(), dirs.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    TStrings* items = FFileList->GetItems();
    items->BeginUpdate();
    items->Clear();
    // Folders first, each with a trailing separator; ".." opens the folder above.
    if (FFolder != "/") items->Add("../");
    for (const std::string& d : dirs) items->Add(d + "/");
    for (const std::string& fn : files) items->Add(fn);
    items->EndUpdate();
    FFileList->SetTopIndex(0);
}

void TOpenDialog::ChangeFolder(const std::string& folder) {
    std::string dir = ExcludeTrailingPathDelimiter(ExpandFileName(folder));
    if (dir.empty()) dir = "/";
    // A folder that does not exist is ignored: nothing changes and OnFolderChange is not raised.
    if (!DirectoryExists(dir)) return;
    FFolder = dir;
    FillFolderCombo();
    FillFileList();
    if (FOnFolderChange) FOnFolderChange(this);
}

void TOpenDialog::UpClick(TObject*) {
    if (FFolder == "/") return;
    std::string parent = ExcludeTrailingPathDelimiter(ExtractFilePath(FFolder));
    ChangeFolder(parent.empty() ? "/" : parent);
    if (FFileList) FFileList->SetFocus();
}

void TOpenDialog::FolderSelect(TObject*) {
    int i = FFolderCombo->GetItemIndex();
    // Selecting the folder already shown does nothing, so no refill or event happens.
    if (i >= 0 && i < static_cast<int>(FFolders.size()) && FFolders[static_cast<size_t>(i)] != FFolder)
        ChangeFolder(FFolders[static_cast<size_t>(i)]);
}

void TOpenDialog::TypeChange(TObject*) {
    // Combo indexes are 0-based, FilterIndex 1-based; a typed mask is dropped so the chosen filter
    // applies.
    FFilterIndex = FTypeCombo->GetItemIndex() + 1;
    FTypedMask.clear();
    FillFileList();
    if (FOnTypeChange) FOnTypeChange(this);
}

void TOpenDialog::ListClick(TObject*) {
    // The name box follows the selected files (folders are opened, not named).
    std::vector<std::string> names;
    TStrings* items = FFileList->GetItems();
    for (int i = 0; i < items->Count(); ++i) {
        bool sel = FFileList->GetMultiSelect() ? FFileList->GetSelected(i) : i == FFileList->GetItemIndex();
        std::string s = items->Get(i);
        if (sel && !s.empty() && s.back() != '/') names.push_back(s);
    }
    // With no file selected the name box keeps its text; several files are shown quoted and
    // space-separated, the form AcceptText splits again.
    if (names.size() == 1) {
        FNameEdit->SetText(names[0]);
    } else if (names.size() > 1) {
        std::string t;
        for (const std::string& n : names) t += (t.empty() ? "\"" : " \"") + n + "\"";
        FNameEdit->SetText(t);
    }
    SelectionChanged();
}

void TOpenDialog::SelectionChanged() {
    if (FOnSelectionChange) FOnSelectionChange(this);
}

void TOpenDialog::ListDblClick(TObject*) {
    int i = FFileList->GetItemIndex();
    if (i < 0) return;
    std::string s = FFileList->GetItems()->Get(i);
    if (!s.empty() && s.back() == '/') {
        // "../" goes to the parent via the path of the current folder; other folder entries are
        // appended to it, trailing '/' included.
        ChangeFolder(s == "../" ? ExtractFilePath(FFolder) : IncludeTrailingPathDelimiter(FFolder) + s);
        return;
    }
    if (AcceptText(s, true)) FForm->SetModalResult(mrOk);
}

void TOpenDialog::ListKeyDown(TObject*, uint16_t& key, TShiftState shift) {
    // Backspace with no modifier goes up one folder; the key is zeroed so the list does not also
    // handle it.
    if (key == VK_BACK && shift.Empty()) {
        UpClick(nullptr);
        key = 0;
    }
}

void TOpenDialog::OkClick(TObject*) {
    std::string text = Trim(FNameEdit->GetText());
    // Enter with an empty name box, or while the list has focus on a row, opens that row if it is
    // a folder; a file row in a focused list falls through to the name box text.
    if (text.empty() || (FFileList->Focused() && FFileList->GetItemIndex() >= 0)) {
        // Enter on a folder of the list opens it.
        int i = FFileList->GetItemIndex();
        if (i >= 0) {
            std::string s = FFileList->GetItems()->Get(i);
            if (!s.empty() && s.back() == '/') {
                ChangeFolder(s == "../" ? ExtractFilePath(FFolder)
                                        : IncludeTrailingPathDelimiter(FFolder) + s);
                return;
            }
        }
        if (text.empty()) return;
    }
    if (AcceptText(text, true)) FForm->SetModalResult(mrOk);
}

void TOpenDialog::ClearControls() {
    FFolderCombo = nullptr;
    FFileList = nullptr;
    FNameEdit = nullptr;
    FTypeCombo = nullptr;
    FOkButton = nullptr;
    FReadOnlyCheck = nullptr;
}

// Always returns false, so callers can return its result directly; the message and refocus happen
// only for interactive checks.
bool TOpenDialog::Refuse(const std::string& msg, bool interactive) {
    if (interactive) {
        MessageDlg(msg, mtWarning, TMsgDlgButtons{mbOK}, 0);
        if (FNameEdit && FForm && FForm->GetVisible()) {
            FNameEdit->SetFocus();
            FNameEdit->SelectAll();
        }
    }
    return false;
}

bool TOpenDialog::AcceptText(const std::string& rawText, bool interactive) {
    std::string text = Trim(rawText);
    if (text.empty()) return false;
    // Several names: "a.txt" "b.txt" (only when the dialog allows several files).
    std::vector<std::string> names;
    // A leading quote means a list of quoted names; text between the pairs is ignored and an
    // unmatched quote refuses the whole text.
    if (text[0] == '"') {
        size_t p = 0;
        while (p < text.size()) {
            size_t q = text.find('"', p);
            if (q == std::string::npos) break;
            size_t e = text.find('"', q + 1);
            if (e == std::string::npos)
                return Refuse(text + "\r\nThe quotation marks do not match.", interactive);
            std::string n = text.substr(q + 1, e - q - 1);
            if (!n.empty()) names.push_back(n);
            p = e + 1;
        }
        if (names.empty()) return false;
        if (names.size() > 1 && !FOptions.Contains(ofAllowMultiSelect))
            return Refuse(text + "\r\nThe file name is not valid.", interactive);
    } else {
        names.push_back(text);
    }
    if (names.size() == 1) {
        const std::string& n = names[0];
        std::string full = n[0] == '/' ? n : IncludeTrailingPathDelimiter(FFolder) + n;
        // A name with a wildcard is taken as a mask, not a file: the list is redrawn with it and
        // the dialog stays open.
        if (n.find_first_of("*?") != std::string::npos) {
            // A mask: list with it, in the folder it names.
            std::string dir = ExtractFilePath(full);
            if (!DirectoryExists(dir)) return Refuse(full + "\r\nThe folder does not exist.", interactive);
            FTypedMask = ExtractFileName(full);
            if (FForm) {
                ChangeFolder(dir);
                FNameEdit->SetText(FTypedMask);
                FNameEdit->SelectAll();
            }
            return false;
        }
        if (DirectoryExists(full)) {
            // A folder name opens that folder only in an interactive run with a form; otherwise it
            // is simply not accepted.
            if (!FForm || !interactive) return false;
            ChangeFolder(full);
            FNameEdit->SetText("");
            return false;
        }
    }
    std::vector<std::string> result;
    for (const std::string& n : names) {
        // Relative names are resolved against the current folder and expanded; a result ending in
        // '/' names a folder and is refused.
        std::string full = ExpandFileName(n[0] == '/' ? n : IncludeTrailingPathDelimiter(FFolder) + n);
        if (full.empty() || full.back() == '/')
            return Refuse(n + "\r\nThe file name is not valid.", interactive);
        // ofNoValidate skips every check below, including adding the default extension.
        if (FOptions.Contains(ofNoValidate)) {
            result.push_back(full);
            continue;
        }
        std::string ext = DefaultExtension();
        // The extension is added only when the name has none and no file of that exact name
        // exists: "report" with DefaultExt "txt" becomes "report.txt" unless "report" already
        // exists.
        if (!ext.empty() && ExtractFileExt(full).empty() && !FileExists(full)) full += "." + ext;
        std::string dir = ExtractFileDir(full);
        if (!dir.empty() && !DirectoryExists(dir))
            return Refuse(full + "\r\nPath does not exist.\r\nCheck the path and try again.", interactive);
        bool exists = FileExists(full);
        if (!exists && DirectoryExists(full)) return Refuse(full + "\r\nThis is a folder.", interactive);
        if (!exists && FOptions.Contains(ofFileMustExist))
            return Refuse(full + "\r\nFile not found.\r\nCheck the file name and try again.", interactive);
        // access with W_OK tests whether the file can be written, refusing one that cannot when
        // ofNoReadOnlyReturn is set.
        if (exists && FOptions.Contains(ofNoReadOnlyReturn) && access(full.c_str(), W_OK) != 0)
            return Refuse(full + "\r\nThe file is read-only.\r\nUse another name.", interactive);
        result.push_back(full);
    }
    // Prompts come last, after every name passed the checks.
    for (const std::string& full : result) {
        bool exists = FileExists(full);
        if (exists && IsSave() && FOptions.Contains(ofOverwritePrompt)) {
            if (MessageDlg(full + " already exists.\r\nDo you want to replace it?", mtWarning,
                           TMsgDlgButtons{mbYes, mbNo}, 0) != mrYes)
                return false;
        } else if (!exists && FOptions.Contains(ofCreatePrompt)) {
            if (MessageDlg(full + "\r\nThis file does not exist.\r\nDo you want to create it?",
                           mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0) != mrYes)
                return false;
        }
    }
    if (FOnCanClose) {
        // The handler sees FileName as the first chosen file; on refusal the previous name is
        // restored, and Files is filled only after it agrees.
        std::string keepName = FFileName;
        FFileName = result[0];
        bool can = true;
        FOnCanClose(this, can);
        if (!can) {
            FFileName = keepName;
            return false;
        }
    }
    FFiles->Clear();
    for (const std::string& r : result) FFiles->Add(r);
    FFileName = result[0];
    FFolder = ExcludeTrailingPathDelimiter(ExtractFilePath(FFileName));
    if (FFolder.empty()) FFolder = "/";
    std::string ext = ExtractFileExt(FFileName);
    // The flag compares with DefaultExt itself, not the filter-derived extension: DefaultExt "txt"
    // and a saved "a.csv" set ofExtensionDifferent.
    if (!FDefaultExt.empty() && CompareText(ext, "." + FDefaultExt) != 0)
        FOptions.Include(ofExtensionDifferent);
    else
        FOptions.Exclude(ofExtensionDifferent);
    // The check box state is copied back into ofReadOnly only when the box was created.
    if (FReadOnlyCheck) {
        if (FReadOnlyCheck->GetChecked())
            FOptions.Include(ofReadOnly);
        else
            FOptions.Exclude(ofReadOnly);
    }
    return true;
}

// ---- TOpenPictureDialog --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TOpenPictureDialog)

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) {
    // The filter lists the picture formats the graphics layer reports.
    FFilter = TPicture::GraphicFilter(nullptr);
}

void TOpenPictureDialog::BuildForm() {
    // Set before the base layout, so the form's client width already includes the preview column.
    FExtraWidth = DX(100);
    TOpenDialog::BuildForm();
    TForm* f = FForm;
    // The preview column starts one margin to the right of the list, using the same units as the
    // base layout.
    int x = DX(6) + DX(260) + DX(6);
    FPreviewPanel = Add<TPanel>(f, "PreviewPanel");
    FPreviewPanel->SetBevelOuter(bvLowered);
    FPreviewPanel->SetCaption("");
    FPreviewPanel->SetBounds(x, FFileList->GetTop(), FExtraWidth - DX(6), FFileList->GetHeight());
    FPreview = Add<TImage>(FPreviewPanel, "Preview");
    FPreview->SetBounds(2, 2, FPreviewPanel->GetWidth() - 4, FPreviewPanel->GetHeight() - 4);
    FPreview->SetStretch(true);
    FPreview->SetProportional(true);
    FPreview->SetCenter(true);
    FPreview->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
    FPreviewPanel->SetAnchors(TAnchors{akTop, akRight, akBottom});
    FPreviewLabel = Add<TLabel>(f, "PreviewLabel");
    FPreviewLabel->SetAutoSize(false);
    FPreviewLabel->SetAlignment(taCenter);
    FPreviewLabel->SetBounds(x, FFolderCombo->GetTop() + 3, FPreviewPanel->GetWidth(), DY(8));
    FPreviewLabel->SetCaption("(None)");
    FPreviewLabel->SetAnchors(TAnchors{akTop, akRight});
}

void TOpenPictureDialog::ClearControls() {
    TOpenDialog::ClearControls();
    FPreview = nullptr;
    FPreviewLabel = nullptr;
    FPreviewPanel = nullptr;
}

void TOpenPictureDialog::SelectionChanged() {
    std::string name;
    // Only the item at ItemIndex is previewed, even in a multi-selection; folder rows give no
    // name.
    int i = FFileList ? FFileList->GetItemIndex() : -1;
    if (i >= 0) {
        std::string s = FFileList->GetItems()->Get(i);
        if (!s.empty() && s.back() != '/') name = IncludeTrailingPathDelimiter(FFolder) + s;
    }
    bool shown = false;
    if (!name.empty() && FileExists(name)) {
        // A load that throws or yields no graphic leaves the preview empty and the caption
        // "(None)".
        try {
            FPreview->GetPicture()->LoadFromFile(name);
            shown = FPreview->GetPicture()->GetGraphic() != nullptr;
        } catch (const std::exception&) {
            // Not a picture the platform reads: no preview.
            shown = false;
        }
    }
    if (shown) {
        FPreviewLabel->SetCaption(std::to_string(FPreview->GetPicture()->GetWidth()) + " x " +
                                  std::to_string(FPreview->GetPicture()->GetHeight()));
    } else {
        FPreview->GetPicture()->SetGraphic(nullptr);
        FPreviewLabel->SetCaption("(None)");
    }
    // The base call raises OnSelectionChange after the preview is updated, so handlers see the new
    // picture.
    TOpenDialog::SelectionChanged();
}

} // namespace qel
