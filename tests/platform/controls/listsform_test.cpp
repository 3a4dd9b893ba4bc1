// One form file with a list box, combo boxes, a tree view and a masked edit: read, written back unchanged,
// and shown.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/combobox.h"
#include "platform/controls/listbox.h"
#include "platform/controls/maskedit.h"
#include "platform/controls/treeview.h"
#include "platform/core/filer.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Uses ControlsTestScope directly in a plain test, and the forms it makes are freed when scope is
// destroyed at the end.
TEST(ListsForm, EveryListControlStreamsInAndOutOfOneFormFile) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->SetName("ListsForm");
    auto* list = scope.Make<TListBox>(form, "ListBox1", Rect(8, 8, 128, 108));
    list->GetItems()->SetCommaText("alpha,beta,gamma");
    list->SetMultiSelect(true);
    auto* combo = scope.Make<TComboBox>(form, "ComboBox1", Rect(140, 8, 260, 29));
    combo->SetStyle(csDropDownList);
    combo->GetItems()->SetCommaText("one,two,three");
    combo->SetItemIndex(1);
    auto* owner = scope.Make<TComboBox>(form, "ComboBox2", Rect(140, 40, 260, 61));
    owner->SetStyle(csOwnerDrawFixed);
    owner->SetItemHeight(20);
    auto* tree = scope.Make<TTreeView>(form, "TreeView1", Rect(8, 120, 208, 260));
    TTreeNode* root = tree->GetItems()->Add(nullptr, "Root");
    tree->GetItems()->AddChild(root, "Child");
    tree->SetReadOnly(true);
    auto* mask = scope.Make<TMaskEdit>(form, "MaskEdit1", Rect(220, 120, 340, 141));
    mask->SetEditMask("00:00;1;_");
    mask->SetText("12:34");
    std::string text = WriteComponent(form);
    TForm* copy = scope.NewForm();
    // The file name given here is what read errors report, as the end of the test checks.
    ReadComponentText(text, copy, "lists.qfm");
    // Writing the copy back must give the same text, so the properties of every control survived
    // the round trip.
    EXPECT_EQ(WriteComponent(copy), text);
    auto* combo2 = dynamic_cast<TComboBox*>(copy->FindComponent("ComboBox1"));
    auto* owner2 = dynamic_cast<TComboBox*>(copy->FindComponent("ComboBox2"));
    auto* tree2 = dynamic_cast<TTreeView*>(copy->FindComponent("TreeView1"));
    auto* mask2 = dynamic_cast<TMaskEdit*>(copy->FindComponent("MaskEdit1"));
    ASSERT_TRUE(combo2 && owner2 && tree2 && mask2);
    EXPECT_EQ(combo2->GetText(), "two");
    // The owner-drawn combo's height follows its ItemHeight of 20, giving 28 rather than the 21
    // pixels of its bounds.
    EXPECT_EQ(owner2->GetHeight(), 28);
    EXPECT_EQ(tree2->GetItems()->Count(), 2);
    EXPECT_EQ(mask2->GetEditText(), "12:34");
    copy->Show();
    scope.ProcessMessages();
    // Showing the copy creates the tree view's window handle.
    EXPECT_TRUE(tree2->HandleAllocated());
    // A damaged item list is reported with the file and line, not a crash.
    std::string bad = text;
    size_t at = bad.find("ItemIndex = 1");
    ASSERT_NE(at, std::string::npos);
    // Thirteen characters is the length of ItemIndex = 1, and a quoted string now stands where an
    // integer is read.
    bad.replace(at, 13, "ItemIndex = 'x'");
    TForm* broken = scope.NewForm();
    try {
        ReadComponentText(bad, broken, "lists.qfm");
        // Reached only when reading did not throw.
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("lists.qfm"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace qel
