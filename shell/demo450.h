#pragma once
// The "Edit Controls" page: a button edit that reports its click, the folder, open and save edits, the
// colour and font combo boxes and a check list box that the two combo boxes dress.
#include "shell/demo_forms.h"
#include "text/button_edit.h"
#include "text/check_list.h"
#include "text/combos.h"
#include "text/dialog_edits.h"

namespace qel {

class TfrmDemo450 : public TfrmSub {
    QEL_CLASS(TfrmDemo450, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelButtonEdit* qelButtonEdit1 = nullptr;
    TqelDirectoryEdit* qelDirectoryEdit1 = nullptr;
    TqelFileOpenEdit* qelFileOpenEdit1 = nullptr;
    TqelFileSaveEdit* qelFileSaveEdit1 = nullptr;
    TqelColorComboBox* qelColorComboBox1 = nullptr;
    TqelFontComboBox* qelFontComboBox1 = nullptr;
    TqelCheckListBox* qelCheckListBox1 = nullptr;

    void qelButtonEdit1ButtonClick(TObject* Sender);
    void qelColorComboBox1Change(TObject* Sender);
    void qelFontComboBox1Change(TObject* Sender);

protected:
    void AfterStreaming() override;
};

} // namespace qel
