#pragma once
// A modal folder chooser: a folder list and a volume box, the current path as a label, an edit or a
// combo box with the history, typed paths checked and optionally created, and a history of chosen
// folders. The window is TqelsfDirectoryDialog, created through the form factory so that an
// application can substitute its own descendant.
//
//   TqelDirectoryDialog dlg(form);
//   dlg.SetOptions({qdrCreatePrompt, qdrCreate, qdrUpdateHistory});   // the path box becomes an edit
//   dlg.SetDirectory("/home/me");
//   if (dlg.Execute()) Use(dlg.GetDirectory());
#include <memory>
#include <string>

#include "foundation/base_forms.h"
#include "platform/controls/buttons.h"
#include "platform/controls/dialogs.h"
#include "platform/system/filectrl.h"

namespace qel {

QEL_ENUM(TqelDirButtonStyle, dbsButton, dbsBitBtn)
QEL_ENUM(TqelDirDialogStyle, ddsBtnBottom, ddsBtnRight)
QEL_ENUM(TqelDirEditStyle, desLabel, desEdit, desCombo)
QEL_ENUM(TqelDirLabelStyle, dlsFolder, dlsDirectory)
QEL_ENUM(TqelDirectoryOption, qdrCreate, qdrCreatePrompt, qdrExistPrompt, qdrNoChangeDrive, qdrHideDrive,
         qdrHideNetConnect, qdrNoValidate, qdrPathMustExist, qdrPathNotExist, qdrShowHelp, qdrUpdateHistory)
using TqelDirectoryOptions = Set<TqelDirectoryOption>;

// The dialog's window, built in code: 334 x 261 client, every control at its place, the ones a style
// needs shown by TqelDirectoryDialog before the window shows.
class TqelsfDirectoryDialog : public TqelForm {
    QEL_CLASS(TqelsfDirectoryDialog, TqelForm)
    explicit TqelsfDirectoryDialog(TComponent* owner);

    TLabel* lblDirCaptionFolders = nullptr;
    TLabel* lblDirCaptionDirectories = nullptr;
    TLabel* lblDir = nullptr;
    TEdit* edDir = nullptr;
    TComboBox* cboDir = nullptr;
    TDirectoryListBox* DirectoryListBox1 = nullptr;
    TLabel* lblDrives = nullptr;
    TDriveComboBox* DriveComboBox1 = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
    TButton* btnHelp = nullptr;
    TButton* btnNetwork = nullptr;
    TBitBtn* bbtnOK = nullptr;
    TBitBtn* bbtnCancel = nullptr;
    TBitBtn* bbtnHelp = nullptr;
    TBitBtn* bbtnNetwork = nullptr;
    TLabel* lblChooseFolder = nullptr;
    TLabel* lblChooseDirectory = nullptr;

    TqelDirectoryOptions Options;
    TqelDirButtonStyle ButtonStyle = dbsButton;
    // The chosen folder once OK has closed the dialog.
    std::string Path;

    // What OK does (both OK buttons): read, check, ask, create; closes with mrOk when the path is taken.
    void OkClick(TObject* sender);
    // The path box's text as OK reads it.
    std::string TypedPath() const;
    // The message box of the button style: mtError/mtWarning/mtConfirmation as MessageDlg with glyph
    // buttons, the application's message box with the form's caption otherwise. Returns the answer
    // (7 is No in both).
    int Ask(const std::string& text, TMsgDlgType type);

protected:
    void DirChange(TObject* sender);
    void HelpClick(TObject* sender);
    void NetworkClick(TObject* sender);
};

class TqelDirectoryDialog : public TComponent {
    QEL_CLASS(TqelDirectoryDialog, TComponent)
    explicit TqelDirectoryDialog(TComponent* owner);
    ~TqelDirectoryDialog() override;

    bool Execute();

    bool GetCtl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { FCtl3D = v; }
    TqelDirButtonStyle GetDirButtonStyle() const { return FDirButtonStyle; }
    void SetDirButtonStyle(TqelDirButtonStyle v) { FDirButtonStyle = v; }
    TqelDirDialogStyle GetDirDialogStyle() const { return FDirDialogStyle; }
    void SetDirDialogStyle(TqelDirDialogStyle v) { FDirDialogStyle = v; }
    std::string GetDirectory() const { return FDirectory; }
    void SetDirectory(const std::string& v) { FDirectory = v; }
    TqelDirEditStyle GetDirEditStyle() const { return FDirEditStyle; }
    void SetDirEditStyle(TqelDirEditStyle v);
    TqelDirLabelStyle GetDirLabelStyle() const { return FDirLabelStyle; }
    void SetDirLabelStyle(TqelDirLabelStyle v) { FDirLabelStyle = v; }
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int v) { FHelpContext = v; }
    TStrings* GetHistoryList() const { return FHistoryList.get(); }
    void SetHistoryList(TStrings* v) { FHistoryList->Assign(v); }
    TqelDirectoryOptions GetOptions() const { return FOptions; }
    void SetOptions(TqelDirectoryOptions v);
    std::string GetTitle() const { return FTitle; }
    void SetTitle(const std::string& v) { FTitle = v; }

    // Tests and descendants: runs before the form shows modally (after it is set up).
    TEvent<void(TqelsfDirectoryDialog* Form)> OnFormReady;

    // Applies the settings to a freshly created form (layout, styles, start folder).
    void SetUpForm(TqelsfDirectoryDialog* form);

private:
    bool FCtl3D = true;
    TqelDirButtonStyle FDirButtonStyle = dbsButton;
    TqelDirDialogStyle FDirDialogStyle = ddsBtnBottom;
    std::string FDirectory;
    TqelDirEditStyle FDirEditStyle = desLabel;
    TqelDirLabelStyle FDirLabelStyle = dlsFolder;
    int FHelpContext = 0;
    std::unique_ptr<TStringList> FHistoryList;
    TqelDirectoryOptions FOptions{qdrPathMustExist, qdrUpdateHistory};
    std::string FTitle;
};

// Whether a network was found when the unit started (never here: the network button stays disabled).
bool QelDirNetworkPresent();

} // namespace qel
