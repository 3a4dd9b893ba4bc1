// The "Edit Controls" page: its form streams every edit, combo and list, the button edit reports its
// click, and the combo boxes dress the check list.
#include <gtest/gtest.h>

#include "platform/core/filer.h"
#include "shell/demo450.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

class EditDemoTest : public ControlsTest {};

TEST_F(EditDemoTest, EditControlsPage) {
    auto* f = CreateComponent<TfrmDemo450>(nullptr);
    Track(f);
    f->SetBounds(0, 0, 600, 420);
    f->Show();
    ProcessMessages();
    ASSERT_TRUE(f->qelButtonEdit1 && f->qelDirectoryEdit1 && f->qelFileOpenEdit1 && f->qelFileSaveEdit1 &&
                f->qelColorComboBox1 && f->qelFontComboBox1 && f->qelCheckListBox1);
    EXPECT_EQ(f->qelDirectoryEdit1->GetDirDialog()->GetDirEditStyle(), desCombo);
    EXPECT_EQ(f->qelFileOpenEdit1->GetOpenDialog()->GetTitle(), "Open a file");
    EXPECT_EQ(f->qelFileSaveEdit1->GetSaveDialog()->GetTitle(), "Save a file");
    EXPECT_TRUE(f->qelColorComboBox1->GetShowText());
    EXPECT_EQ(f->qelFontComboBox1->GetFontOptions().Bits(), (TqelFontOptions{qfsScreen, qfsTrueType}).Bits());
    TqelCheckListBox* list = f->qelCheckListBox1;
    ASSERT_EQ(list->Count(), 6);
    EXPECT_TRUE(list->GetChecked(0));
    EXPECT_TRUE(list->GetChecked(2));
    EXPECT_TRUE(list->GetDisabled(5));
    EXPECT_EQ(list->GetItemIndex(), 0); // the first checked item is the current one
    EXPECT_EQ(f->qelColorComboBox1->GetSelectedColor(), clRed);

    std::vector<std::string> shown;
    SetDialogHook([&](TDialogRequest& r) {
        shown.push_back(r.Text);
        return static_cast<int>(mrOk);
    });
    TqelButtonEdit* e = f->qelButtonEdit1;
    TRect b = e->ButtonRect();
    ClickControl(e, (b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
    EXPECT_EQ(shown, std::vector<std::string>{"Edit button clicked"});
    PressKey(VK_RETURN); // AutoClick has the Enter key
    EXPECT_EQ(shown.size(), 2u);

    f->qelColorComboBox1->SetItemIndex(f->qelColorComboBox1->GetItems()->IndexOf("clBlue"));
    f->qelColorComboBox1->GetOnChange()(f->qelColorComboBox1);
    EXPECT_EQ(list->GetCheckedColor(), clBlue);
    ProcessMessages();
    SaveSnapshot(SnapshotPath("demo450.png"));
}

} // namespace
} // namespace qel
