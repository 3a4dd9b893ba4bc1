// The folder list box and the volume combo box.
#include "platform/system/filectrl.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/controls/publish.h"
#include "platform/core/files.h"
#include "platform/system/drives.h"

namespace qel {

namespace {
// "/a/b" of "/a/b/" (the root stays "/").
std::string TrimSeparator(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Normalise never leaves a trailing separator except for the root.
    return p;
}
std::string Absolute(const std::string& dir) {
    if (!dir.empty() && dir[0] == '/') return dir;
    std::string cur = GetCurrentDir();
    // Relative folders are taken from the current folder: "docs" in "/home/me" becomes
    // "/home/me/docs".
    return IncludeTrailingPathDelimiter(cur) + dir;
}
// Resolves "." and ".." and doubled separators without touching the disk.
std::string Normalise(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // ".." at the root stays at the root: "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".")
            parts.push_back(part);
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    // "/a/./b//../c" gives "/a/c"; an empty or all-dot path gives "/".
    return out.empty() ? "/" : out;
}
std::vector<std::string> SubFolders(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string full = IncludeTrailingPathDelimiter(dir) + n;
        struct stat st {};
        // stat follows links, so a link to a folder is listed; an unreadable folder yields no
        // names.
        if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        bool ha = !a.empty() && a[0] == '.', hb = !b.empty() && b[0] == '.';
        // Names starting with a dot sort after all others, each group in byte order.
        if (ha != hb) return hb;
        return a < b;
    });
    return names;
}
// Volumes worth choosing: the root and mount points of real or removable file systems.
std::vector<std::string> Volumes() {
    std::vector<std::string> out{"/"};
    static const char* const kPseudo[] = {
        "proc",        "sysfs",   "devpts",   "cgroup",    "cgroup2",  "securityfs", "pstore",
        "debugfs",     "tracefs", "mqueue",   "hugetlbfs", "bpf",      "configfs",   "fusectl",
        "binfmt_misc", "autofs",  "devtmpfs", "nsfs",      "efivarfs", "rpc_pipefs", "overlay"};
    for (const TMountEntry& m : ReadMountTable()) {
        // ReadMountTable has already dropped such entries; the check repeats it.
        if (m.MountPoint.empty() || m.MountPoint[0] != '/') continue;
        if (std::find(std::begin(kPseudo), std::end(kPseudo), m.FileSystem) != std::end(kPseudo)) continue;
        // Any mount point whose text begins with one of these prefixes is left out.
        if (m.MountPoint.rfind("/proc", 0) == 0 || m.MountPoint.rfind("/sys", 0) == 0 ||
            m.MountPoint.rfind("/dev", 0) == 0 || m.MountPoint.rfind("/run", 0) == 0)
            continue;
        std::string p = TrimSeparator(m.MountPoint);
        // A point mounted twice appears once.
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    // The root sorts first, being the shortest text starting with "/".
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

// ---- TDirectoryListBox ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDirectoryListBox, [](auto& c) {
    Publish(c, {"Align", "Anchors", "Color", "Constraints", "Ctl3D", "Enabled", "Font"});
    c.Property("DirLabel", &TDirectoryListBox::GetDirLabel, &TDirectoryListBox::SetDirLabel);
    Publish(c, {"ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint",
                "TabOrder", "TabStop", "Visible"});
    c.Event("OnChange", &TDirectoryListBox::GetOnChange, &TDirectoryListBox::SetOnChange);
    Publish(c, {"OnClick", "OnDblClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                "OnMouseDown", "OnMouseMove", "OnMouseUp"});
})

TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TCustomListBox(owner) {
    // Owner-drawn with fixed rows so DrawItem paints the folder pictures and indentation.
    SetStyle(lbOwnerDrawFixed);
    SetItemHeight(16);
    FTabStop = true;
    // The list always holds an absolute path without a trailing separator.
    FDirectory = TrimSeparator(Normalise(Absolute(GetCurrentDir())));
    BuildList();
}

TDirectoryListBox::~TDirectoryListBox() {
    // Clears the label's free notification so it does not refer to this list box after it is gone.
    SetDirLabel(nullptr);
}

void TDirectoryListBox::SetDirectory(const std::string& dir) {
    // Relative folders are taken from the current folder; "." and ".." resolve before the
    // existence check.
    std::string full = Normalise(Absolute(dir));
    if (!DirectoryExists(full)) throw EInOutError("Directory not found: " + dir);
    // Choosing the current folder again neither rereads the list nor fires OnChange.
    if (full == FDirectory) return;
    FDirectory = full;
    BuildList();
    Change();
}

std::string TDirectoryListBox::GetDrive() const {
    std::string v = GetVolumePathName(FDirectory);
    // GetVolumePathName adds a trailing separator, so "/home/" becomes "/home"; an unknown volume
    // answers "/".
    return v.empty() ? std::string("/") : TrimSeparator(v);
}

void TDirectoryListBox::SetDirLabel(TLabel* v) {
    if (FDirLabel == v) return;
    if (FDirLabel) FDirLabel->RemoveFreeNotification(this);
    FDirLabel = v;
    if (FDirLabel) {
        FDirLabel->FreeNotification(this);
        // The label shows the folder as soon as it is linked.
        FDirLabel->SetCaption(FDirectory);
    }
}

void TDirectoryListBox::Notification(TComponent* component, TOperation operation) {
    TCustomListBox::Notification(component, operation);
    // Forgets a label that is being freed so later captions are not set on it.
    if (operation == opRemove && component == FDirLabel) FDirLabel = nullptr;
}

std::string TDirectoryListBox::GetItemPath(int index) const {
    if (index < 0 || index >= static_cast<int>(FPaths.size())) return {};
    return FPaths[static_cast<size_t>(index)];
}

// For "/home/me" the open part is "/", "/home", "/home/me" (shown as "/", "home", "me"),
// FOpenCount is 3, and the subfolders of "/home/me" follow; for "/" only the root is open.
void TDirectoryListBox::BuildList() {
    FPaths.clear();
    std::vector<std::string> names;
    // The open folders from the root down...
    FPaths.push_back("/");
    names.push_back("/");
    size_t i = 1;
    while (i < FDirectory.size()) {
        size_t j = FDirectory.find('/', i);
        if (j == std::string::npos) j = FDirectory.size();
        FPaths.push_back(FDirectory.substr(0, j));
        names.push_back(FDirectory.substr(i, j - i));
        i = j + 1;
    }
    FOpenCount = static_cast<int>(FPaths.size());
    // ...then the folders inside the current one.
    for (const std::string& n : SubFolders(FDirectory)) {
        FPaths.push_back(IncludeTrailingPathDelimiter(FDirectory) + n);
        names.push_back(n);
    }
    GetItems()->BeginUpdate();
    GetItems()->Clear();
    for (const std::string& n : names) GetItems()->Add(n);
    GetItems()->EndUpdate();
    // Selects the current folder, the last open one: index 2 in the "/home/me" example.
    SetItemIndex(FOpenCount - 1);
    // Keeps the label in step whether the list was rebuilt by a change of folder or by Reread.
    if (FDirLabel) FDirLabel->SetCaption(FDirectory);
}

void TDirectoryListBox::Reread() {
    BuildList();
}

void TDirectoryListBox::OpenCurrent() {
    int i = GetItemIndex();
    if (i < 0) return;
    std::string p = GetItemPath(i);
    // A folder that has gone away since the list was read: read the list again instead.
    if (!DirectoryExists(p)) {
        BuildList();
        return;
    }
    // Selecting an open folder moves up to it; selecting a subfolder moves into it.
    SetDirectory(p);
}

void TDirectoryListBox::DblClick() {
    // The folder opens before the inherited double-click handling runs.
    OpenCurrent();
    TCustomListBox::DblClick();
}

void TDirectoryListBox::KeyPress(char& key) {
    if (key == 13) {
        OpenCurrent();
        // Enter is consumed here, so the inherited key handling never sees it.
        key = 0;
        return;
    }
    TCustomListBox::KeyPress(key);
}

void TDirectoryListBox::Change() {
    // Reached only from SetDirectory when the folder actually changed.
    if (FOnChange) FOnChange(this);
}

void TDirectoryListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    // A user handler replaces the whole drawing, background included.
    if (FOnDrawItem) {
        FOnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* cv = Canvas();
    cv->FillRect(rect);
    if (index < 0 || index >= Count()) return;
    // Open folders are indented by their depth; folders inside the current one one step further.
    int depth = index < FOpenCount ? index : FOpenCount;
    int x = rect.Left + 2 + depth * 6;
    int h = rect.Height();
    // A small folder picture: a tab and a body.
    TColor ink = state.Contains(odSelected) ? clHighlightText : clBtnShadow;
    // Open folders are yellow, the current folder's subfolders button-face coloured.
    TColor fill = index < FOpenCount ? clYellow : clBtnFace;
    TBrush* b = cv->GetBrush();
    TColor old = b->GetColor();
    b->SetColor(ink);
    // A 13 x 9 frame centred vertically, filled 1 pixel inside on the next call.
    cv->FrameRect(TRect(x, rect.Top + h / 2 - 4, x + 13, rect.Top + h / 2 + 5));
    b->SetColor(fill);
    cv->FillRect(TRect(x + 1, rect.Top + h / 2 - 3, x + 12, rect.Top + h / 2 + 4));
    // Restores the brush colour the caller set, which the text background would otherwise use.
    b->SetColor(old);
    // A clear brush keeps TextOut from painting over the row background; the style returns to
    // solid afterwards.
    cv->GetBrush()->SetStyle(bsClear);
    // Text is centred using the height of "Ag", which covers ascenders and descenders.
    cv->TextOut(x + 17, rect.Top + (h - cv->TextHeight("Ag")) / 2, GetItems()->Get(index));
    cv->GetBrush()->SetStyle(bsSolid);
}

// ---- TDriveComboBox
// -----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDriveComboBox, [](auto& c) {
    Publish(c, {"Anchors", "Color", "Constraints", "Ctl3D"});
    c.Property("DirList", &TDriveComboBox::GetDirList, &TDriveComboBox::SetDirList);
    Publish(c, {"Enabled", "Font", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint", "TabOrder", "TabStop", "Visible"});
    c.Event("OnChange", &TCustomComboBox::GetOnChange, &TCustomComboBox::SetOnChange);
    Publish(c, {"OnClick", "OnEnter", "OnExit"});
})

TDriveComboBox::TDriveComboBox(TComponent* owner) : TCustomComboBox(owner) {
    SetStyle(csDropDownList);
    BuildList();
    // Chooses the volume holding the current folder once the list exists.
    SelectVolumeOf(GetCurrentDir());
}

TDriveComboBox::~TDriveComboBox() {
    // Clears the list box's free notification before this combo box goes away.
    SetDirList(nullptr);
}

void TDriveComboBox::BuildList() {
    // The volume chosen before the rebuild is kept when still listed; otherwise the first item,
    // the root, is chosen.
    std::string cur = GetDrive();
    GetItems()->BeginUpdate();
    GetItems()->Clear();
    for (const std::string& v : Volumes()) GetItems()->Add(v);
    GetItems()->EndUpdate();
    int i = GetItems()->IndexOf(cur);
    SetItemIndex(i >= 0 ? i : 0);
}

std::string TDriveComboBox::GetDrive() const {
    int i = GetItemIndex();
    return i >= 0 ? GetItems()->Get(i) : std::string();
}

void TDriveComboBox::SetDrive(const std::string& v) {
    // "/home/" matches the listed "/home".
    std::string p = TrimSeparator(v);
    int i = GetItems()->IndexOf(p);
    if (i < 0) throw EInOutError("Volume not found: " + v);
    // Choosing the selected volume again moves nothing and fires no change.
    if (i == GetItemIndex()) return;
    SetItemIndex(i);
    // The linked list box moves to the volume's root folder.
    if (FDirList) FDirList->SetDirectory(p);
    Change();
}

void TDriveComboBox::SelectVolumeOf(const std::string& path) {
    std::string full = Normalise(Absolute(path));
    int best = -1;
    size_t bestLen = 0;
    for (int i = 0; i < GetItems()->Count(); ++i) {
        std::string v = GetItems()->Get(i);
        // "/home" holds "/home/me" but not "/homework"; with "/" listed, any absolute path finds a
        // match.
        bool holds = v == "/" || full == v || full.rfind(v + "/", 0) == 0;
        // The longest holding volume wins: for "/home/me/x" with "/" and "/home" listed, "/home"
        // is chosen.
        if (holds && v.size() >= bestLen) {
            best = i;
            bestLen = v.size();
        }
    }
    // Selection only: no change is fired and the linked list box is not moved.
    if (best >= 0) SetItemIndex(best);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* v) {
    if (FDirList == v) return;
    if (FDirList) FDirList->RemoveFreeNotification(this);
    FDirList = v;
    if (FDirList) {
        FDirList->FreeNotification(this);
        // The shown volume follows the folder the list box already has.
        SelectVolumeOf(FDirList->GetDirectory());
    }
}

void TDriveComboBox::Notification(TComponent* component, TOperation operation) {
    TCustomComboBox::Notification(component, operation);
    // Forgets a list box that is being freed so Select and SetDrive no longer move it.
    if (operation == opRemove && component == FDirList) FDirList = nullptr;
}

void TDriveComboBox::Select() {
    if (FDirList) {
        std::string d = GetDrive();
        // A volume that cannot be read keeps the list where it was.
        if (!d.empty() && DirectoryExists(d)) FDirList->SetDirectory(d);
    }
    TCustomComboBox::Select();
}

} // namespace qel
