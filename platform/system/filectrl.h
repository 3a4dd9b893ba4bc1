#pragma once
// File-system controls: a list box of folders (the path from the root down to the current folder,
// then its sub-folders) and a combo box of the volumes the system has mounted.
//
//   auto* dirs = new TDirectoryListBox(form);
//   auto* drives = new TDriveComboBox(form);
//   drives->SetDirList(dirs);         // choosing a volume shows its root in the list
//   dirs->SetDirLabel(pathLabel);     // the label shows the current folder
//   dirs->SetDirectory("/home/me");   // EInOutError when the folder does not exist
//
// A double click (or Enter) on a folder opens it. Folders are read when the current folder changes;
// names are sorted byte-wise and hidden folders (a leading dot) are listed after the others.
#include <string>
#include <vector>

#include "platform/controls/combobox.h"
#include "platform/controls/listbox.h"
#include "platform/core/exceptions.h"

namespace qel {

// A folder or volume that cannot be shown.
QEL_DECLARE_EXCEPTION(EInOutError, Exception);

class TDriveComboBox;

class TDirectoryListBox : public TCustomListBox {
    QEL_CLASS(TDirectoryListBox, TCustomListBox)
    explicit TDirectoryListBox(TComponent* owner);
    ~TDirectoryListBox() override;

    // The current folder, without a trailing separator except for the root "/".
    std::string GetDirectory() const { return FDirectory; }
    // Raises EInOutError ("Directory not found: <path>") when `dir` is not an existing folder; a
    // relative name is taken from the current folder.
    void SetDirectory(const std::string& dir);
    // The volume (mount point) holding the current folder.
    std::string GetDrive() const;
    TLabel* GetDirLabel() const { return FDirLabel; }
    void SetDirLabel(TLabel* v);
    // The full path of the folder an item stands for.
    std::string GetItemPath(int index) const;
    // Opens the folder of an item (what a double click does).
    void OpenCurrent();
    // Reads the folder again.
    void Reread();
    QEL_EVENT(TNotifyEvent, OnChange)

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void DblClick() override;
    void KeyPress(char& key) override;
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
    virtual void Change();
    void BuildList();
    std::string FDirectory;
    std::vector<std::string> FPaths; // the path of each item
    int FOpenCount = 0;              // items from the root down to the current folder
    TLabel* FDirLabel = nullptr;
};

class TDriveComboBox : public TCustomComboBox {
    QEL_CLASS(TDriveComboBox, TCustomComboBox)
    explicit TDriveComboBox(TComponent* owner);
    ~TDriveComboBox() override;

    // The mount point shown; setting one that is not listed raises EInOutError.
    std::string GetDrive() const;
    void SetDrive(const std::string& v);
    TDirectoryListBox* GetDirList() const { return FDirList; }
    void SetDirList(TDirectoryListBox* v);
    // Reads the mount table again.
    void BuildList();
    // Selects the volume holding `path` (the longest mount point that contains it).
    void SelectVolumeOf(const std::string& path);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Select() override;
    TDirectoryListBox* FDirList = nullptr;
};

} // namespace qel
