// The file and folder edits and the dialog wrappers they own.
#include "text/dialog_edits.h"

namespace qel {

// ---- wrappers --------------------------------------------------------------------------------------------

namespace {
// Registers the streamed properties shared by the open and save wrappers; every getter and setter
// passes through to the wrapped TOpenDialog, so a value read from a stream lands directly in the
// inner dialog.
template <typename C>
void PublishFileDialog(TClassBuilder<C>& c) {
    using W = TqelOpenDialogWrapper;
    c.Property("Ctl3D", &W::GetCtl3D, &W::SetCtl3D).Default(true);
    c.Property("DefaultExt", &W::GetDefaultExt, &W::SetDefaultExt);
    c.Property("FileName", &W::GetFileName, &W::SetFileName);
    // This default is the same string the wrapper constructor writes into the dialog, so a wrapper
    // still at its constructed filter matches the default.
    c.Property("Filter", &W::GetFilter, &W::SetFilter).Default(std::string("All Files (*.*)|*.*"));
    c.Property("FilterIndex", &W::GetFilterIndex, &W::SetFilterIndex).Default(1);
    c.Property("HelpContext", &W::GetHelpContext, &W::SetHelpContext).Default(0);
    c.Property("InitialDir", &W::GetInitialDir, &W::SetInitialDir);
    c.Property("Options", &W::GetOptions, &W::SetOptions).Default(TOpenOptions{ofHideReadOnly});
    c.Property("Tag", &W::GetTag, &W::SetTag).Default(0);
    c.Property("Title", &W::GetTitle, &W::SetTitle);
}
} // namespace

// Only the open wrapper publishes properties here; the save wrapper registers no list of its own.
QEL_IMPLEMENT_CLASS(TqelOpenDialogWrapper, [](auto& c) { PublishFileDialog(c); })
QEL_IMPLEMENT_CLASS(TqelSaveDialogWrapper)

TqelOpenDialogWrapper::TqelOpenDialogWrapper()
    : TqelOpenDialogWrapper(std::make_unique<TOpenDialog>(nullptr)) {}

// Takes ownership of whatever dialog it is given, a TSaveDialog included, and sets the filter at
// once so a fresh dialog starts at the published default.
TqelOpenDialogWrapper::TqelOpenDialogWrapper(std::unique_ptr<TOpenDialog> dialog)
    : FDialog(std::move(dialog)) {
    FDialog->SetFilter("All Files (*.*)|*.*");
}

TqelOpenDialogWrapper::~TqelOpenDialogWrapper() = default;

// Copies each published setting through the pass-through setters, so the values end up in this
// wrapper's own dialog while the source keeps its own. The last result and the inner dialog's
// event handlers are not copied. Any other source goes to TPersistent::Assign.
void TqelOpenDialogWrapper::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TqelOpenDialogWrapper*>(source)) {
        SetCtl3D(s->GetCtl3D());
        SetDefaultExt(s->GetDefaultExt());
        SetFileName(s->GetFileName());
        SetFilter(s->GetFilter());
        SetFilterIndex(s->GetFilterIndex());
        SetHelpContext(s->GetHelpContext());
        SetInitialDir(s->GetInitialDir());
        SetOptions(s->GetOptions());
        SetTag(s->GetTag());
        SetTitle(s->GetTitle());
        return;
    }
    TPersistent::Assign(source);
}

// FResult keeps the last outcome for GetResult; it stays false until the first run.
bool TqelOpenDialogWrapper::Execute() {
    FResult = FDialog->Execute();
    return FResult;
}

// Handing a TSaveDialog to the protected base constructor makes every inherited pass-through and
// Execute work on a save dialog.
TqelSaveDialogWrapper::TqelSaveDialogWrapper()
    : TqelOpenDialogWrapper(std::make_unique<TSaveDialog>(nullptr)) {}

QEL_IMPLEMENT_CLASS(TqelDirDialogWrapper, [](auto& c) {
    using W = TqelDirDialogWrapper;
    c.Property("Ctl3D", &W::GetCtl3D, &W::SetCtl3D).Default(true);
    c.Property("DirButtonStyle", &W::GetDirButtonStyle, &W::SetDirButtonStyle).Default(dbsButton);
    c.Property("DirDialogStyle", &W::GetDirDialogStyle, &W::SetDirDialogStyle).Default(ddsBtnBottom);
    c.Property("Directory", &W::GetDirectory, &W::SetDirectory);
    c.Property("DirEditStyle", &W::GetDirEditStyle, &W::SetDirEditStyle).Default(desLabel);
    c.Property("DirLabelStyle", &W::GetDirLabelStyle, &W::SetDirLabelStyle).Default(dlsFolder);
    c.Property("HelpContext", &W::GetHelpContext, &W::SetHelpContext).Default(0);
    c.Object("HistoryList", &W::GetHistoryList, &W::SetHistoryList);
    c.Property("Options", &W::GetOptions, &W::SetOptions)
        .Default(TqelDirectoryOptions{qdrPathMustExist, qdrUpdateHistory});
    c.Property("Tag", &W::GetTag, &W::SetTag).Default(0);
    c.Property("Title", &W::GetTitle, &W::SetTitle);
})

TqelDirDialogWrapper::TqelDirDialogWrapper() : FDialog(std::make_unique<TqelDirectoryDialog>(nullptr)) {}

TqelDirDialogWrapper::~TqelDirDialogWrapper() = default;

// Copies the source's settings into this wrapper's own directory dialog, then the Tag held in the
// wrapper itself; the source's dialog is read through its Dialog() accessor. Other sources go to
// TPersistent::Assign.
void TqelDirDialogWrapper::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TqelDirDialogWrapper*>(source)) {
        TqelDirectoryDialog* d = FDialog.get();
        TqelDirectoryDialog* o = s->Dialog();
        d->SetCtl3D(o->GetCtl3D());
        d->SetDirButtonStyle(o->GetDirButtonStyle());
        d->SetDirDialogStyle(o->GetDirDialogStyle());
        d->SetDirectory(o->GetDirectory());
        d->SetDirEditStyle(o->GetDirEditStyle());
        d->SetDirLabelStyle(o->GetDirLabelStyle());
        d->SetHelpContext(o->GetHelpContext());
        d->SetHistoryList(o->GetHistoryList());
        d->SetOptions(o->GetOptions());
        d->SetTitle(o->GetTitle());
        FTag = s->FTag;
        return;
    }
    TPersistent::Assign(source);
}

// As with the file wrapper, the result is kept for GetResult and starts out false.
bool TqelDirDialogWrapper::Execute() {
    FResult = FDialog->Execute();
    return FResult;
}

// ---- edits -----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomDialogEdit)

TqelCustomDialogEdit::TqelCustomDialogEdit(TComponent* owner) : TqelCustomButtonEdit(owner) {
    // The text does not follow the name.
    FControlStyle.Exclude(csSetCaption);
    // Enter clicks the button by default, matching the ClickOnEnterKey default of true published
    // below.
    FAutoClick = {qclEnterKey};
}

// BeforeExecute runs before the dialog and AfterExecute after it, whether or not a name was
// chosen; the text changes only when RunDialog reports a choice, so a cancelled dialog leaves it
// as it was.
void TqelCustomDialogEdit::ButtonClick() {
    if (FBeforeExecute) FBeforeExecute(this);
    std::string name;
    if (RunDialog(name)) SetText(name);
    if (FAfterExecute) FAfterExecute(this);
}

namespace {
// The head and tail helpers fix the published order: the button properties and ClickOnEnterKey,
// then the edit's dialog object, then the execute events.
template <typename C>
void PublishDialogEditHead(TClassBuilder<C>& c) {
    PublishButtonEditButton(c);
    c.Property("ClickOnEnterKey", &TqelCustomDialogEdit::GetClickOnEnterKey,
               &TqelCustomDialogEdit::SetClickOnEnterKey)
        .Default(true);
}
template <typename C>
void PublishDialogEditTail(TClassBuilder<C>& c) {
    c.Event("AfterExecute", &TqelCustomDialogEdit::GetAfterExecute, &TqelCustomDialogEdit::SetAfterExecute);
    c.Event("BeforeExecute", &TqelCustomDialogEdit::GetBeforeExecute,
            &TqelCustomDialogEdit::SetBeforeExecute);
}
// These five events forward to the handlers of the wrapper's inner TOpenDialog; nothing is stored
// on the edit itself.
template <typename C>
void PublishDlgEvents(TClassBuilder<C>& c) {
    using E = TqelFileOpenEdit;
    c.Event("OnDlgClose", &E::GetOnDlgClose, &E::SetOnDlgClose);
    c.Event("OnDlgShow", &E::GetOnDlgShow, &E::SetOnDlgShow);
    c.Event("OnDlgFolderChange", &E::GetOnDlgFolderChange, &E::SetOnDlgFolderChange);
    c.Event("OnDlgSelectionChange", &E::GetOnDlgSelectionChange, &E::SetOnDlgSelectionChange);
    c.Event("OnDlgTypeChange", &E::GetOnDlgTypeChange, &E::SetOnDlgTypeChange);
}
} // namespace

QEL_IMPLEMENT_CLASS(TqelFileOpenEdit, [](auto& c) {
    PublishDialogEditHead(c);
    c.Object("OpenDialog", &TqelFileOpenEdit::GetOpenDialog, &TqelFileOpenEdit::SetOpenDialog);
    PublishDialogEditTail(c);
    PublishDlgEvents(c);
})

TqelFileOpenEdit::TqelFileOpenEdit(TComponent* owner)
    : TqelFileOpenEdit(owner, std::make_unique<TqelOpenDialogWrapper>()) {}

TqelFileOpenEdit::TqelFileOpenEdit(TComponent* owner, std::unique_ptr<TqelOpenDialogWrapper> wrapper)
    : TqelCustomDialogEdit(owner), FWrapper(std::move(wrapper)) {}

TqelFileOpenEdit::~TqelFileOpenEdit() = default;

bool TqelFileOpenEdit::RunDialog(std::string& name) {
    // On cancel `name` is left untouched and false is returned, so ButtonClick keeps the current
    // text.
    if (!FWrapper->Execute()) return false;
    name = FWrapper->GetFileName();
    return true;
}

QEL_IMPLEMENT_CLASS(TqelFileSaveEdit, [](auto& c) {
    // The save edit streams its dialog as SaveDialog; the inherited OpenDialog entry names the same object.
    c.Object("SaveDialog", &TqelFileSaveEdit::GetSaveDialog, &TqelFileSaveEdit::SetSaveDialog);
})

TqelFileSaveEdit::TqelFileSaveEdit(TComponent* owner)
    : TqelFileOpenEdit(owner, std::make_unique<TqelSaveDialogWrapper>()) {}

// The directory edit publishes no OnDlg events, since its dialog is a TqelDirectoryDialog and not
// a TOpenDialog.
QEL_IMPLEMENT_CLASS(TqelDirectoryEdit, [](auto& c) {
    PublishDialogEditHead(c);
    c.Object("DirDialog", &TqelDirectoryEdit::GetDirDialog, &TqelDirectoryEdit::SetDirDialog);
    PublishDialogEditTail(c);
})

TqelDirectoryEdit::TqelDirectoryEdit(TComponent* owner)
    : TqelCustomDialogEdit(owner), FWrapper(std::make_unique<TqelDirDialogWrapper>()) {}

TqelDirectoryEdit::~TqelDirectoryEdit() = default;

bool TqelDirectoryEdit::RunDialog(std::string& name) {
    if (!FWrapper->Execute()) return false;
    // The folder comes from the dialog's Directory, which TqelDirectoryDialog::Execute sets from
    // the path the form accepted.
    name = FWrapper->Dialog()->GetDirectory();
    return true;
}

} // namespace qel
