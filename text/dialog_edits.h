/*
 * Declares button edits that run a dialog and copy the chosen name into their text, together with
 * the persistent wrappers that own those dialogs. A button click goes through
 * TqelCustomDialogEdit::ButtonClick, which fires BeforeExecute, calls the subclass's RunDialog,
 * sets the text only on success and then fires AfterExecute. Each edit creates one wrapper in its
 * constructor and keeps it for its whole life; writing the dialog property copies settings into
 * that wrapper with Assign instead of replacing it. The open and save edits share one wrapper
 * pointer whose real type is fixed by the constructor, and the OnDlg events are stored on the
 * wrapper's inner TOpenDialog.
 */
#pragma once
// Button edits that run a dialog from their button and put the chosen name into the text: a file to
// open, a file to save, a folder. The dialogs are owned wrappers whose properties pass through to the
// dialog inside; Enter clicks the button unless ClickOnEnterKey is off.
//
//   auto* e = new TqelFileOpenEdit(form);
//   e->GetOpenDialog()->SetFilter("Text files (*.txt)|*.txt");
//   e->SetOnDlgShow([](TObject*) { ... });          // stored on the inner TOpenDialog
//   e->SetAfterExecute([&](TObject*) { Load(e->GetText()); });
#include <memory>

#include "platform/controls/commdlg.h"
#include "text/button_edit.h"
#include "text/directory_dialog.h"

namespace qel {

// A platform file dialog inside a persistent, with its settings as pass-through properties.
class TqelOpenDialogWrapper : public TPersistent {
    QEL_CLASS(TqelOpenDialogWrapper, TPersistent)
    TqelOpenDialogWrapper();
    ~TqelOpenDialogWrapper() override;
    void Assign(TPersistent* source) override;
    // The pointer is owned by the wrapper and stays valid for as long as the wrapper does.
    TOpenDialog* Dialog() const { return FDialog.get(); }
    // Runs the dialog; remembers and returns the result.
    bool Execute();
    bool GetResult() const { return FResult; }

    // Every getter and setter below reads or writes the inner dialog, so the wrapper holds no copy
    // of these settings and a change made on Dialog() shows up here too.
    bool GetCtl3D() const { return FDialog->GetCtl3D(); }
    void SetCtl3D(bool v) { FDialog->SetCtl3D(v); }
    std::string GetDefaultExt() const { return FDialog->GetDefaultExt(); }
    void SetDefaultExt(const std::string& v) { FDialog->SetDefaultExt(v); }
    std::string GetFileName() const { return FDialog->GetFileName(); }
    void SetFileName(const std::string& v) { FDialog->SetFileName(v); }
    std::string GetFilter() const { return FDialog->GetFilter(); }
    void SetFilter(const std::string& v) { FDialog->SetFilter(v); }
    int GetFilterIndex() const { return FDialog->GetFilterIndex(); }
    void SetFilterIndex(int v) { FDialog->SetFilterIndex(v); }
    int GetHelpContext() const { return FDialog->GetHelpContext(); }
    void SetHelpContext(int v) { FDialog->SetHelpContext(v); }
    std::string GetInitialDir() const { return FDialog->GetInitialDir(); }
    void SetInitialDir(const std::string& v) { FDialog->SetInitialDir(v); }
    TOpenOptions GetOptions() const { return FDialog->GetOptions(); }
    void SetOptions(TOpenOptions v) { FDialog->SetOptions(v); }
    // Tag here is the inner dialog's own Tag, unlike TqelDirDialogWrapper, which keeps Tag in a
    // field of its own.
    int GetTag() const { return FDialog->GetTag(); }
    void SetTag(int v) { FDialog->SetTag(v); }
    std::string GetTitle() const { return FDialog->GetTitle(); }
    void SetTitle(const std::string& v) { FDialog->SetTitle(v); }

protected:
    // Lets a subclass supply the dialog type. The pointer must not be null, because the
    // constructor writes the filter into it at once.
    explicit TqelOpenDialogWrapper(std::unique_ptr<TOpenDialog> dialog);
    std::unique_ptr<TOpenDialog> FDialog;
    bool FResult = false;
};

class TqelSaveDialogWrapper : public TqelOpenDialogWrapper {
    QEL_CLASS(TqelSaveDialogWrapper, TqelOpenDialogWrapper)
    TqelSaveDialogWrapper();
    // The static_cast holds because the only constructor of this class hands a TSaveDialog to the
    // base.
    TSaveDialog* SaveDialog() const { return static_cast<TSaveDialog*>(FDialog.get()); }
};

// The directory dialog inside a persistent: every property passes through, plus Tag.
class TqelDirDialogWrapper : public TPersistent {
    QEL_CLASS(TqelDirDialogWrapper, TPersistent)
    TqelDirDialogWrapper();
    ~TqelDirDialogWrapper() override;
    void Assign(TPersistent* source) override;
    TqelDirectoryDialog* Dialog() const { return FDialog.get(); }
    bool Execute();
    bool GetResult() const { return FResult; }
    // Tag lives in this wrapper and not in the dialog, which is why Assign copies FTag separately
    // from the pass-through settings.
    int GetTag() const { return FTag; }
    void SetTag(int v) { FTag = v; }

// Generates a Get/Set pair that forwards to the inner directory dialog; it is undefined right
// after the list so the name does not leak into other code.
#define QEL_DIR_PASS(Type, Name)                                                                             \
    Type Get##Name() const {                                                                                 \
        return FDialog->Get##Name();                                                                         \
    }                                                                                                        \
    void Set##Name(Type v) {                                                                                 \
        FDialog->Set##Name(v);                                                                               \
    }
    QEL_DIR_PASS(bool, Ctl3D)
    QEL_DIR_PASS(TqelDirButtonStyle, DirButtonStyle)
    QEL_DIR_PASS(TqelDirDialogStyle, DirDialogStyle)
    QEL_DIR_PASS(std::string, Directory)
    QEL_DIR_PASS(TqelDirEditStyle, DirEditStyle)
    QEL_DIR_PASS(TqelDirLabelStyle, DirLabelStyle)
    QEL_DIR_PASS(int, HelpContext)
    QEL_DIR_PASS(TStrings*, HistoryList)
    QEL_DIR_PASS(TqelDirectoryOptions, Options)
    QEL_DIR_PASS(std::string, Title)
#undef QEL_DIR_PASS

private:
    std::unique_ptr<TqelDirectoryDialog> FDialog;
    bool FResult = false;
    int FTag = 0;
};

// What the three dialog edits share: ClickOnEnterKey, BeforeExecute and AfterExecute around the run.
class TqelCustomDialogEdit : public TqelCustomButtonEdit {
    QEL_CLASS(TqelCustomDialogEdit, TqelCustomButtonEdit)
    explicit TqelCustomDialogEdit(TComponent* owner);
    // Reads qclEnterKey; writing sets AutoClick to exactly [qclEnterKey] or to nothing.
    bool GetClickOnEnterKey() const { return FAutoClick.Contains(qclEnterKey); }
    // Writing replaces the whole AutoClick set, so any other auto-click kind in it is dropped
    // whether v is true or false.
    void SetClickOnEnterKey(bool v) { FAutoClick = v ? TqelAutoClicks{qclEnterKey} : TqelAutoClicks{}; }
    QEL_EVENT(TNotifyEvent, BeforeExecute)
    QEL_EVENT(TNotifyEvent, AfterExecute)

protected:
    // Drives the dialog run through the pure RunDialog, so subclasses only decide how the dialog
    // runs and where the name comes from.
    void ButtonClick() override;
    // Runs the dialog; true with the chosen name in `name`.
    virtual bool RunDialog(std::string& name) = 0;
};

class TqelFileOpenEdit : public TqelCustomDialogEdit {
    QEL_CLASS(TqelFileOpenEdit, TqelCustomDialogEdit)
    explicit TqelFileOpenEdit(TComponent* owner);
    ~TqelFileOpenEdit() override;
    TqelOpenDialogWrapper* GetOpenDialog() const { return FWrapper.get(); }
    // The owned wrapper is never replaced: settings are copied with Assign, so pointers taken from
    // GetOpenDialog stay valid. A source that is not a TqelOpenDialogWrapper falls through to
    // TPersistent::Assign.
    void SetOpenDialog(TqelOpenDialogWrapper* v) { FWrapper->Assign(v); }

// The events are read from and written to the wrapper's inner TOpenDialog; the macro stays defined
// through TqelFileSaveEdit and is undefined after it.
#define QEL_DLG_EVENT(Name, Inner)                                                                           \
    TNotifyEvent GetOnDlg##Name() const {                                                                    \
        return FWrapper->Dialog()->Get##Inner();                                                             \
    }                                                                                                        \
    void SetOnDlg##Name(TNotifyEvent e) {                                                                    \
        FWrapper->Dialog()->Set##Inner(e);                                                                   \
    }
    QEL_DLG_EVENT(Close, OnClose)
    QEL_DLG_EVENT(Show, OnShow)
    QEL_DLG_EVENT(FolderChange, OnFolderChange)
    QEL_DLG_EVENT(SelectionChange, OnSelectionChange)
    QEL_DLG_EVENT(TypeChange, OnTypeChange)

protected:
    // Lets TqelFileSaveEdit install a save wrapper in the same FWrapper slot, so RunDialog and the
    // OnDlg events work unchanged.
    TqelFileOpenEdit(TComponent* owner, std::unique_ptr<TqelOpenDialogWrapper> wrapper);
    bool RunDialog(std::string& name) override;
    std::unique_ptr<TqelOpenDialogWrapper> FWrapper;
};

class TqelFileSaveEdit : public TqelFileOpenEdit {
    QEL_CLASS(TqelFileSaveEdit, TqelFileOpenEdit)
    explicit TqelFileSaveEdit(TComponent* owner);
    TqelSaveDialogWrapper* GetSaveDialog() const {
        // The static_cast holds because the TqelFileSaveEdit constructor always installs a
        // TqelSaveDialogWrapper.
        return static_cast<TqelSaveDialogWrapper*>(FWrapper.get());
    }
    // Uses the open wrapper's Assign, which accepts any TqelOpenDialogWrapper source, a save
    // wrapper included.
    void SetSaveDialog(TqelSaveDialogWrapper* v) { FWrapper->Assign(v); }
};
#undef QEL_DLG_EVENT

class TqelDirectoryEdit : public TqelCustomDialogEdit {
    QEL_CLASS(TqelDirectoryEdit, TqelCustomDialogEdit)
    explicit TqelDirectoryEdit(TComponent* owner);
    ~TqelDirectoryEdit() override;
    TqelDirDialogWrapper* GetDirDialog() const { return FWrapper.get(); }
    // As with the file edits, the wrapper stays in place and only its settings are copied in.
    void SetDirDialog(TqelDirDialogWrapper* v) { FWrapper->Assign(v); }

protected:
    bool RunDialog(std::string& name) override;
    std::unique_ptr<TqelDirDialogWrapper> FWrapper;
};

} // namespace qel
