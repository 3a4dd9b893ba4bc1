/*
 * Ties the colour and font combo boxes to the check list box. After streaming, both combo boxes
 * are set from the list's current checked colour and font name. Later changes in either combo box
 * are copied back to the list, and the button edit's button shows a message.
 */
#include "shell/demo450.h"

#include "platform/controls/dialogs.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo450, [](auto& c) {
    c.Method("qelButtonEdit1ButtonClick", &TfrmDemo450::qelButtonEdit1ButtonClick);
    c.Method("qelColorComboBox1Change", &TfrmDemo450::qelColorComboBox1Change);
    c.Method("qelFontComboBox1Change", &TfrmDemo450::qelFontComboBox1Change);
})

void TfrmDemo450::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelButtonEdit1 = dynamic_cast<TqelButtonEdit*>(FindComponent("qelButtonEdit1"));
    qelDirectoryEdit1 = dynamic_cast<TqelDirectoryEdit*>(FindComponent("qelDirectoryEdit1"));
    qelFileOpenEdit1 = dynamic_cast<TqelFileOpenEdit*>(FindComponent("qelFileOpenEdit1"));
    qelFileSaveEdit1 = dynamic_cast<TqelFileSaveEdit*>(FindComponent("qelFileSaveEdit1"));
    qelColorComboBox1 = dynamic_cast<TqelColorComboBox*>(FindComponent("qelColorComboBox1"));
    qelFontComboBox1 = dynamic_cast<TqelFontComboBox*>(FindComponent("qelFontComboBox1"));
    qelCheckListBox1 = dynamic_cast<TqelCheckListBox*>(FindComponent("qelCheckListBox1"));
    // The combo boxes start at what the list shows.
    if (qelColorComboBox1 && qelCheckListBox1)
        qelColorComboBox1->SetSelectedColor(qelCheckListBox1->GetCheckedColor());
    if (qelFontComboBox1 && qelCheckListBox1) {
        // A font name that the combo box does not list gives -1, so the combo box keeps its own
        // selection.
        int i = qelFontComboBox1->GetItems()->IndexOf(qelCheckListBox1->GetFont()->GetName());
        if (i >= 0) qelFontComboBox1->SetItemIndex(i);
    }
}

void TfrmDemo450::qelButtonEdit1ButtonClick(TObject*) {
    ShowMessage("Edit button clicked");
}

void TfrmDemo450::qelColorComboBox1Change(TObject*) {
    // A change with nothing selected (index -1) is ignored, so the list keeps its colour.
    if (qelCheckListBox1 && qelColorComboBox1 && qelColorComboBox1->GetItemIndex() >= 0)
        qelCheckListBox1->SetCheckedColor(qelColorComboBox1->GetSelectedColor());
}

void TfrmDemo450::qelFontComboBox1Change(TObject*) {
    // The new font name is the combo box's text, and it is read only when an item is selected.
    if (qelCheckListBox1 && qelFontComboBox1 && qelFontComboBox1->GetItemIndex() >= 0)
        qelCheckListBox1->GetFont()->SetName(qelFontComboBox1->GetText());
}

} // namespace qel
