// The directory dialog: its window, the settings cascade, the set-up of the layouts and the OK flow.
#include "text/directory_dialog.h"

#include <cerrno>

#include "foundation/form_factory.h"
#include "platform/controls/dialogs.h"
#include "platform/core/files.h"
#include "platform/system/network.h"
#include "text/directory_path.h"

namespace qel {

namespace {
// Recorded when the unit starts, as the platform reports it.
bool DetectNetwork() {
    // The enumeration is opened only to see whether the call succeeds; a return of 0 counts as a
    // network, and any handle returned is closed at once.
    HANDLE_ENUM e = nullptr;
    bool present = WNetOpenEnum(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, nullptr, &e) == 0;
    if (e) WNetCloseEnum(e);
    return present;
}
// The probe runs once while this unit's globals are initialised, so connections made later while
// the program runs do not change what QelDirNetworkPresent reports.
const bool GNetworkPresent = DetectNetwork();
// Registering the form class lets Execute create the form through the factory by class; the
// constructor touches GRegistered only to keep this registration referenced.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelsfDirectoryDialog::StaticClass());
    return true;
}();

// Size of every button and the top of the default button row; each button starts at x 4 on this
// row and SetUpForm moves the visible ones.
constexpr int kButtonW = 77, kButtonH = 27, kButtonY = 228;
} // namespace

bool QelDirNetworkPresent() {
    return GNetworkPresent;
}

// ---- the window
// ---------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelsfDirectoryDialog)

TqelsfDirectoryDialog::TqelsfDirectoryDialog(TComponent* owner) : TqelForm(owner) {
    (void)GRegistered;
    // Every control of every layout is built here; SetUpForm later shows one of the two button
    // sets and one of the label, the edit or the combo.
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(334);
    SetClientHeight(261);
    auto label = [&](const char* name, const std::string& caption, int x, int y, bool visible) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(this);
        l->SetLeft(x);
        l->SetTop(y);
        l->SetCaption(caption);
        l->SetVisible(visible);
        return l;
    };
    // All eight buttons, the plain set and the bitmap set, start hidden at the same place;
    // SetUpForm picks a set by DirButtonStyle and makes only that one visible.
    auto button = [&](auto* b, const char* name, const std::string& caption) {
        b->SetName(name);
        b->SetParent(this);
        b->SetBounds(4, kButtonY, kButtonW, kButtonH);
        b->SetCaption(caption);
        b->SetVisible(false);
        return b;
    };
    lblDirCaptionFolders = label("lblDirCaptionFolders", "&Folders:", 4, 8, true);
    lblDirCaptionDirectories = label("lblDirCaptionDirectories", "&Directories:", 4, 8, false);
    // lblDir is tied to the directory list below and shows its current folder; auto-size is off so
    // a long path keeps the fixed width.
    lblDir = label("lblDir", "", 4, 28, true);
    lblDir->SetAutoSize(false);
    lblDir->SetWidth(325);
    edDir = new TEdit(this);
    edDir->SetName("edDir");
    edDir->SetParent(this);
    // The edit and the combo sit exactly where lblDir is; only one of the three is visible at a
    // time.
    edDir->SetBounds(4, 28, 325, 21);
    edDir->SetText("");
    edDir->SetVisible(false);
    cboDir = new TComboBox(this);
    cboDir->SetName("cboDir");
    cboDir->SetParent(this);
    cboDir->SetBounds(4, 28, 325, 21);
    cboDir->SetVisible(false);
    DirectoryListBox1 = new TDirectoryListBox(this);
    DirectoryListBox1->SetName("DirectoryListBox1");
    DirectoryListBox1->SetParent(this);
    DirectoryListBox1->SetBounds(4, 52, 325, 117);
    DirectoryListBox1->SetDirLabel(lblDir);
    DirectoryListBox1->SetOnChange(TNotifyEvent(this, &TqelsfDirectoryDialog::DirChange));
    lblDirCaptionFolders->SetFocusControl(DirectoryListBox1);
    lblDirCaptionDirectories->SetFocusControl(DirectoryListBox1);
    lblDrives = label("lblDrives", "Dri&ves:", 4, 180, true);
    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->SetName("DriveComboBox1");
    DriveComboBox1->SetParent(this);
    DriveComboBox1->SetBounds(4, 198, 325, 21);
    // Linking the volume box to the list makes a change of volume move the list to that volume.
    DriveComboBox1->SetDirList(DirectoryListBox1);
    lblDrives->SetFocusControl(DriveComboBox1);
    btnOK = button(new TButton(this), "btnOK", "OK");
    // Neither OK button is given a modal result that closes the form; OkClick sets mrOk only after
    // the path passes its checks.
    btnOK->SetDefault(true);
    btnOK->SetOnClick(TNotifyEvent(this, &TqelsfDirectoryDialog::OkClick));
    btnCancel = button(new TButton(this), "btnCancel", "Cancel");
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnHelp = button(new TButton(this), "btnHelp", "&Help");
    btnHelp->SetOnClick(TNotifyEvent(this, &TqelsfDirectoryDialog::HelpClick));
    btnNetwork = button(new TButton(this), "btnNetwork", "&Network...");
    btnNetwork->SetOnClick(TNotifyEvent(this, &TqelsfDirectoryDialog::NetworkClick));
    bbtnOK = button(new TBitBtn(this), "bbtnOK", "OK");
    bbtnOK->SetKind(bkOK);
    // The modal result is set to mrNone after the kind, so closing is left to OkClick as for the
    // plain OK button.
    bbtnOK->SetModalResult(mrNone);
    bbtnOK->SetOnClick(TNotifyEvent(this, &TqelsfDirectoryDialog::OkClick));
    bbtnCancel = button(new TBitBtn(this), "bbtnCancel", "Cancel");
    bbtnCancel->SetKind(bkCancel);
    bbtnHelp = button(new TBitBtn(this), "bbtnHelp", "&Help");
    bbtnHelp->SetKind(bkHelp);
    bbtnHelp->SetOnClick(TNotifyEvent(this, &TqelsfDirectoryDialog::HelpClick));
    bbtnNetwork = button(new TBitBtn(this), "bbtnNetwork", "&Network...");
    bbtnNetwork->SetOnClick(TNotifyEvent(this, &TqelsfDirectoryDialog::NetworkClick));
    // The two title labels stay hidden and only carry caption text; SetUpForm copies one of them
    // into the window caption when no title is given.
    lblChooseFolder = label("lblChooseFolder", "Choose Folder", 100, 8, false);
    lblChooseDirectory = label("lblChooseDirectory", "Choose Directory", 200, 8, false);
    SetCaption(lblChooseFolder->GetCaption());
}

// Only the visible edit or combo is written, so the hidden one keeps its text; the volume box
// follows the list's folder.
void TqelsfDirectoryDialog::DirChange(TObject*) {
    std::string d = DirectoryListBox1->GetDirectory();
    if (edDir->GetVisible()) edDir->SetText(d);
    if (cboDir->GetVisible()) cboDir->SetText(d);
    DriveComboBox1->SelectVolumeOf(d);
}

// The help context is the one SetUpForm copied from the component.
void TqelsfDirectoryDialog::HelpClick(TObject*) {
    if (Application) Application->HelpContext(GetHelpContext());
}

void TqelsfDirectoryDialog::NetworkClick(TObject*) {
    // When the window has no handle yet, the connection dialog gets no parent window.
    WNetConnectionDialog(HandleAllocated() ? Handle() : nullptr, RESOURCETYPE_DISK);
}

// With the label showing, the path is the list's current folder; otherwise it is whatever the user
// typed, which may name a folder that does not exist yet.
std::string TqelsfDirectoryDialog::TypedPath() const {
    if (lblDir->GetVisible()) return DirectoryListBox1->GetDirectory();
    if (edDir->GetVisible()) return edDir->GetText();
    return cboDir->GetText();
}

// With bitmap buttons the message goes through MessageDlg, with Yes and No for a confirmation and
// OK otherwise; with plain buttons it goes through a message box titled with the form's caption.
int TqelsfDirectoryDialog::Ask(const std::string& text, TMsgDlgType type) {
    if (ButtonStyle == dbsBitBtn) {
        TMsgDlgButtons buttons = type == mtConfirmation ? TMsgDlgButtons{mbYes, mbNo} : TMsgDlgButtons{mbOK};
        return MessageDlg(text, type, buttons, 0);
    }
    // Errors and warnings get only an icon flag, so the box shows the default single OK button;
    // questions add Yes and No.
    unsigned flags = type == mtError     ? MB_ICONERROR
                     : type == mtWarning ? MB_ICONWARNING
                                         : MB_ICONQUESTION | MB_YESNO;
    return Application ? Application->MessageBox(text, GetCaption(), flags)
                       : ShowMessageBox(text, GetCaption(), flags);
}

// An empty path does nothing. Unless qdrNoValidate is set, QelCheckDirectoryPath checks the path
// against the current folder and the volume names listed in the box; a failing check shows its
// message and keeps the dialog open.
void TqelsfDirectoryDialog::OkClick(TObject*) {
    std::string path = TypedPath();
    if (path.empty()) return;
    if (!Options.Contains(qdrNoValidate)) {
        TqelDirPathCheck check = QelCheckDirectoryPath(path, GetCurrentDir(), [&] {
            std::vector<std::string> v;
            for (int i = 0; i < DriveComboBox1->GetItems()->Count(); ++i)
                v.push_back(DriveComboBox1->GetItems()->Get(i));
            return v;
        }());
        if (!check.Ok) {
            Ask(check.Message, mtError);
            return;
        }
        // The checked path replaces the typed one, so the existence test below and the stored Path
        // use that form.
        path = check.Path;
    }
    // An existing folder is refused under qdrPathNotExist, or must be confirmed under
    // qdrExistPrompt; answering No keeps the dialog open.
    if (DirectoryExists(path)) {
        if (Options.Contains(qdrPathNotExist)) {
            Ask(QelFormatDirMessage(kQelDirExistsWarning, path), mtWarning);
            return;
        }
        if (Options.Contains(qdrExistPrompt) &&
            Ask(QelFormatDirMessage(kQelDirExistsQuestion, path), mtConfirmation) == mrNo)
            return;
    } else {
        // Example for a missing folder with {qdrCreatePrompt, qdrCreate}: the user is asked, No
        // keeps the dialog open, Yes creates the folder with ForceDirectories and closes. Without
        // qdrCreate a missing folder is accepted without being made.
        if (Options.Contains(qdrPathMustExist)) {
            Ask(QelFormatDirMessage(kQelDirNotExistWarning, path), mtWarning);
            return;
        }
        if (Options.Contains(qdrCreatePrompt) &&
            Ask(QelFormatDirMessage(kQelDirNotExistQuestion, path), mtConfirmation) == mrNo)
            return;
        if (Options.Contains(qdrCreate) && !ForceDirectories(path)) {
            // A folder that could not be made is not a chosen folder: say why and stay open.
            uint32_t code = GetLastError();
            Ask(path + "\r\nThe path could not be created.\r\n" + SysErrorMessage(code), mtError);
            return;
        }
    }
    // Execute reads Path after ShowModal returns mrOk; every refusal above returns before this
    // point.
    Path = path;
    SetModalResult(mrOk);
}

// ---- the component ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDirectoryDialog, [](auto& c) {
    c.Property("Ctl3D", &TqelDirectoryDialog::GetCtl3D, &TqelDirectoryDialog::SetCtl3D).Default(true);
    c.Property("DirButtonStyle", &TqelDirectoryDialog::GetDirButtonStyle,
               &TqelDirectoryDialog::SetDirButtonStyle)
        .Default(dbsButton);
    c.Property("DirDialogStyle", &TqelDirectoryDialog::GetDirDialogStyle,
               &TqelDirectoryDialog::SetDirDialogStyle)
        .Default(ddsBtnBottom);
    c.Property("Directory", &TqelDirectoryDialog::GetDirectory, &TqelDirectoryDialog::SetDirectory);
    c.Property("DirEditStyle", &TqelDirectoryDialog::GetDirEditStyle, &TqelDirectoryDialog::SetDirEditStyle)
        .Default(desLabel);
    c.Property("DirLabelStyle", &TqelDirectoryDialog::GetDirLabelStyle,
               &TqelDirectoryDialog::SetDirLabelStyle)
        .Default(dlsFolder);
    c.Property("HelpContext", &TqelDirectoryDialog::GetHelpContext, &TqelDirectoryDialog::SetHelpContext)
        .Default(0);
    c.Object("HistoryList", &TqelDirectoryDialog::GetHistoryList, &TqelDirectoryDialog::SetHistoryList);
    c.Property("Options", &TqelDirectoryDialog::GetOptions, &TqelDirectoryDialog::SetOptions)
        .Default(TqelDirectoryOptions{qdrPathMustExist, qdrUpdateHistory});
    c.Property("Title", &TqelDirectoryDialog::GetTitle, &TqelDirectoryDialog::SetTitle);
})

TqelDirectoryDialog::TqelDirectoryDialog(TComponent* owner)
    : TComponent(owner), FHistoryList(std::make_unique<TStringList>()) {}

TqelDirectoryDialog::~TqelDirectoryDialog() = default;

// Conflicting flags are settled against the previous set, and a newly added flag wins. Example:
// old {qdrPathMustExist}, new {qdrPathMustExist, qdrCreate}: qdrPathMustExist is not new, so it is
// dropped, giving {qdrCreate}, and a desLabel edit style becomes desEdit. From old {qdrCreate} to
// {qdrCreate, qdrPathMustExist}, qdrPathMustExist is new, so qdrCreate is dropped instead.
void TqelDirectoryDialog::SetOptions(TqelDirectoryOptions v) {
    // An unchanged set returns at once, which also ends the call SetDirEditStyle makes when
    // qdrPathMustExist was already present.
    if (v == FOptions) return;
    TqelDirectoryOptions old = FOptions;
    auto added = [&](TqelDirectoryOption o) { return v.Contains(o) && !old.Contains(o); };
    // A prompt on existing paths cannot go with refusing them.
    if (added(qdrExistPrompt) && v.Contains(qdrPathNotExist)) v.Exclude(qdrPathNotExist);
    if (added(qdrPathMustExist)) {
        v.Exclude(qdrCreate);
        v.Exclude(qdrCreatePrompt);
        v.Exclude(qdrPathNotExist);
    } else if (v.Contains(qdrCreate) || v.Contains(qdrCreatePrompt) || v.Contains(qdrPathNotExist)) {
        v.Exclude(qdrPathMustExist);
        if (v.Contains(qdrPathNotExist)) v.Exclude(qdrExistPrompt);
        // A new path must be typed somewhere.
        if (FDirEditStyle == desLabel) FDirEditStyle = desEdit;
    }
    // Hiding the volume box always hides the network button too.
    if (v.Contains(qdrHideDrive)) v.Include(qdrHideNetConnect);
    FOptions = v;
}

// Choosing desLabel adds qdrPathMustExist through SetOptions; when that flag is new there,
// qdrCreate, qdrCreatePrompt and qdrPathNotExist are removed.
void TqelDirectoryDialog::SetDirEditStyle(TqelDirEditStyle v) {
    if (v == FDirEditStyle) return;
    FDirEditStyle = v;
    // A label cannot name a new path.
    if (v == desLabel) {
        TqelDirectoryOptions o = FOptions;
        o.Include(qdrPathMustExist);
        SetOptions(o);
    }
}

// Copies the component's settings onto a fresh form before it is shown. The place helper moves the
// plain and bitmap button of a pair together, so whichever set is visible lands in the same spot.
void TqelDirectoryDialog::SetUpForm(TqelsfDirectoryDialog* f) {
    f->Options = FOptions;
    f->ButtonStyle = FDirButtonStyle;
    bool bit = FDirButtonStyle == dbsBitBtn;
    TControl* okB = bit ? static_cast<TControl*>(f->bbtnOK) : f->btnOK;
    TControl* cancelB = bit ? static_cast<TControl*>(f->bbtnCancel) : f->btnCancel;
    TControl* helpB = bit ? static_cast<TControl*>(f->bbtnHelp) : f->btnHelp;
    TControl* netB = bit ? static_cast<TControl*>(f->bbtnNetwork) : f->btnNetwork;
    bool showHelp = FOptions.Contains(qdrShowHelp);
    bool showNet = !FOptions.Contains(qdrHideNetConnect);
    auto place = [&](TButton* plain, TBitBtn* glyph, int x, int y) {
        plain->SetLeft(x);
        plain->SetTop(y);
        glyph->SetLeft(x);
        glyph->SetTop(y);
    };
    // Buttons stack in a column right of the list, starting at the caption label's top. With the
    // constructor's bounds: x = 325 + 12 = 337; OK at y 8, Cancel at 39, Help at 74 and Network at
    // 109 when Help shows, else at 74; the client becomes 337 + 77 + 4 = 418 wide and 198 + 21 + 4
    // = 223 high.
    if (FDirDialogStyle == ddsBtnRight) {
        f->SetClientWidth(f->GetClientWidth() + f->btnOK->GetWidth() + 4);
        int x = f->DirectoryListBox1->GetWidth() + 12;
        int y = f->lblDirCaptionFolders->GetTop();
        int h = f->btnOK->GetHeight();
        place(f->btnOK, f->bbtnOK, x, y);
        y += h + 4;
        place(f->btnCancel, f->bbtnCancel, x, y);
        y += h + 8;
        if (showHelp) {
            place(f->btnHelp, f->bbtnHelp, x, y);
            helpB->SetVisible(true);
            y += h + 8;
        }
        if (showNet) {
            place(f->btnNetwork, f->bbtnNetwork, x, y);
            netB->SetVisible(true);
            netB->SetEnabled(QelDirNetworkPresent());
        }
        f->SetClientWidth(f->btnOK->GetLeft() + f->btnOK->GetWidth() + 4);
        f->SetClientHeight(f->DriveComboBox1->GetTop() + f->DriveComboBox1->GetHeight() + 4);
    } else {
        // Buttons fill the row right to left from the volume box's right edge with 7-pixel gaps:
        // network, help, cancel, OK. Example with w 77 and right edge 329: only OK and Cancel
        // shown puts Cancel at 252 and OK at 168; with all four, Network 252, Help 168, Cancel 84,
        // OK 0.
        int w = f->btnOK->GetWidth();
        int y = f->btnOK->GetTop();
        // Without the volume box the button row moves up to where its label was.
        if (FOptions.Contains(qdrHideDrive)) y = f->lblDrives->GetTop();
        int x = f->DriveComboBox1->GetLeft() + f->DriveComboBox1->GetWidth() - w;
        if (showNet) {
            place(f->btnNetwork, f->bbtnNetwork, x, y);
            netB->SetVisible(true);
            netB->SetEnabled(QelDirNetworkPresent());
            x -= w + 7;
        }
        if (showHelp) {
            place(f->btnHelp, f->bbtnHelp, x, y);
            helpB->SetVisible(true);
            x -= w + 7;
        }
        place(f->btnCancel, f->bbtnCancel, x, y);
        place(f->btnOK, f->bbtnOK, x - w - 7, y);
    }
    okB->SetVisible(true);
    cancelB->SetVisible(true);
    // The start folder is set before the edit or combo is filled, so they show it; the combo's
    // list is the history, latest first.
    if (!FDirectory.empty()) {
        try {
            f->DirectoryListBox1->SetDirectory(FDirectory);
        } catch (const Exception& e) {
            // A start folder that cannot be shown is reported and the dialog goes on without it.
            f->Ask(e.Message(), mtError);
        }
    }
    if (FDirEditStyle == desEdit) {
        f->lblDir->SetVisible(false);
        f->edDir->SetVisible(true);
        f->edDir->SetText(f->DirectoryListBox1->GetDirectory());
    } else if (FDirEditStyle == desCombo) {
        f->lblDir->SetVisible(false);
        f->cboDir->SetVisible(true);
        f->cboDir->GetItems()->Assign(FHistoryList.get());
        f->cboDir->SetText(f->DirectoryListBox1->GetDirectory());
    }
    bool dirs = FDirLabelStyle == dlsDirectory;
    f->lblDirCaptionDirectories->SetVisible(dirs);
    f->lblDirCaptionFolders->SetVisible(!dirs);
    f->SetCaption(!FTitle.empty() ? FTitle
                  : dirs          ? f->lblChooseDirectory->GetCaption()
                                  : f->lblChooseFolder->GetCaption());
    // Locking the volume also disables the network button when it is visible.
    if (FOptions.Contains(qdrNoChangeDrive)) {
        f->lblDrives->SetEnabled(false);
        f->DriveComboBox1->SetEnabled(false);
        if (netB->GetVisible()) netB->SetEnabled(false);
    }
    if (FOptions.Contains(qdrHideDrive)) {
        f->lblDrives->SetVisible(false);
        f->DriveComboBox1->SetVisible(false);
        // Example with the constructor's bounds: lblDrives top 180; in the bottom layout the
        // height becomes 180 + 27 + 6 = 213, enough for the row moved up to 180.
        int h = f->lblDrives->GetTop();
        // The bottom row was moved up to the label's place: keep it inside the window.
        if (FDirDialogStyle == ddsBtnBottom) h += f->btnOK->GetHeight() + 6;
        f->SetClientHeight(h);
    }
    f->SetCtl3D(FCtl3D);
    f->SetHelpContext(FHelpContext);
}

bool TqelDirectoryDialog::Execute() {
    // The form is owned by holder and freed when Execute returns, whether by result or by
    // exception.
    std::unique_ptr<TCustomForm> holder(
        FormFactory()->CreateForm(TqelsfDirectoryDialog::StaticClass(), this));
    auto* f = dynamic_cast<TqelsfDirectoryDialog*>(holder.get());
    // A factory that returns another class makes Execute throw; the holder still frees the form.
    if (!f) throw EInvalidOperation("The directory dialog's form is not a TqelsfDirectoryDialog");
    SetUpForm(f);
    // OnFormReady runs after SetUpForm and before the form shows, so a handler sees the final
    // layout and may change it.
    if (OnFormReady) OnFormReady(f);
    if (f->ShowModal() != mrOk) return false;
    FDirectory = f->Path;
    // A new folder goes to the front of the history, one already listed is moved there, and one
    // already first stays put, so this code never adds a duplicate entry.
    if (FOptions.Contains(qdrUpdateHistory)) {
        int i = FHistoryList->IndexOf(FDirectory);
        if (i < 0)
            FHistoryList->Insert(0, FDirectory);
        else if (i > 0)
            FHistoryList->Move(i, 0);
    }
    return true;
}

} // namespace qel
