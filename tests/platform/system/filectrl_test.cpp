// The folder list box and the volume combo box over a private folder tree and mount table.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/controls/forms.h"
#include "platform/core/files.h"
#include "platform/system/drives.h"
#include "platform/system/filectrl.h"
#include "platform/windows/backend.h"
#include "tests/platform/system/system_fixture.h"

namespace qel {
namespace {

class FileCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ResetDesktop();
        if (!GetBackend() || GetBackend()->Name() != "headless") StartBackend("headless", 800, 600);
        Form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        for (const char* d : {"tree/b", "tree/a/inner", "tree/.hidden", "media/usb"})
            std::filesystem::create_directories(T.File(d));
        T.Write("tree/file.txt", "not a folder");
    }
    void TearDown() override {
        delete Form;
        SetMountTableSource("");
        ResetDesktop();
    }
    test::TempFolder T;
    TForm* Form = nullptr;
};

TEST_F(FileCtrlTest, ListShowsThePathThenTheSubFolders) {
    auto* dirs = new TDirectoryListBox(Form);
    dirs->SetParent(Form);
    auto* label = new TLabel(Form);
    dirs->SetDirLabel(label);
    int changes = 0;
    dirs->SetOnChange([&](TObject*) { ++changes; });
    std::string tree = T.File("tree");
    dirs->SetDirectory(tree + "/");
    EXPECT_EQ(dirs->GetDirectory(), tree);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(label->GetCaption(), tree);
    // "/", each folder down to "tree", then "a", "b" and the hidden one last; never the file.
    int n = dirs->Count();
    ASSERT_GE(n, 4);
    EXPECT_EQ(dirs->GetItems()->Get(0), "/");
    EXPECT_EQ(dirs->GetItems()->Get(n - 3), "a");
    EXPECT_EQ(dirs->GetItems()->Get(n - 2), "b");
    EXPECT_EQ(dirs->GetItems()->Get(n - 1), ".hidden");
    EXPECT_EQ(dirs->GetItems()->Get(n - 4), "tree");
    EXPECT_EQ(dirs->GetItemIndex(), n - 4);
    EXPECT_EQ(dirs->GetItemPath(n - 3), tree + "/a");
    // Opening an item goes into it; ".." style names are resolved.
    dirs->SetItemIndex(n - 3);
    dirs->OpenCurrent();
    EXPECT_EQ(dirs->GetDirectory(), tree + "/a");
    dirs->SetDirectory(tree + "/a/inner/../..");
    EXPECT_EQ(dirs->GetDirectory(), tree);
    // A bad folder raises and changes nothing.
    for (const std::string& bad : {T.File("nope"), T.File("tree/file.txt")}) {
        try {
            dirs->SetDirectory(bad);
            FAIL() << bad;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "Directory not found: " + bad);
        }
        EXPECT_EQ(dirs->GetDirectory(), tree);
    }
    // A folder removed since the list was read is not opened: the list is read again.
    std::filesystem::remove_all(T.File("tree/b"));
    dirs->SetItemIndex(dirs->GetItems()->IndexOf("b"));
    dirs->OpenCurrent();
    EXPECT_EQ(dirs->GetDirectory(), tree);
    EXPECT_LT(dirs->GetItems()->IndexOf("b"), 0);
    delete label;
    dirs->SetDirectory("/"); // the label has gone: nothing to update
    EXPECT_EQ(dirs->Count(), dirs->GetItems()->Count());
    EXPECT_EQ(dirs->GetItems()->Get(0), "/");
}

TEST_F(FileCtrlTest, VolumesComeFromTheMountTable) {
    T.Write("mounts", "/dev/sda1 / ext4 rw 0 0\n"
                      "proc /proc proc rw 0 0\n"
                      "sysfs /sys sysfs rw 0 0\n"
                      "/dev/sdb1 " +
                          T.File("media/usb") + " vfat rw 0 0\n");
    SetMountTableSource(T.File("mounts"), T.File("block"));
    auto* drives = new TDriveComboBox(Form);
    drives->SetParent(Form);
    ASSERT_EQ(drives->GetItems()->Count(), 2);
    EXPECT_EQ(drives->GetItems()->Get(0), "/");
    EXPECT_EQ(drives->GetItems()->Get(1), T.File("media/usb"));
    auto* dirs = new TDirectoryListBox(Form);
    dirs->SetParent(Form);
    dirs->SetDirectory(T.File("tree"));
    drives->SetDirList(dirs);
    EXPECT_EQ(drives->GetDrive(), "/");
    drives->SetDrive(T.File("media/usb"));
    EXPECT_EQ(dirs->GetDirectory(), T.File("media/usb"));
    drives->SelectVolumeOf(T.File("tree"));
    EXPECT_EQ(drives->GetDrive(), "/");
    EXPECT_THROW(drives->SetDrive("/nowhere"), EInOutError);
    delete dirs;
    EXPECT_EQ(drives->GetDirList(), nullptr);
}

} // namespace
} // namespace qel
