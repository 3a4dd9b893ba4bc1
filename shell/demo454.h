#pragma once
// The "More Win32 Controls..." page: a check box, a radio button, a button and two push buttons whose
// captions align and wrap, with editors for the chosen control's alignment, caption and word wrap.
#include "buttons/aligned_buttons.h"
#include "shell/demo_forms.h"

namespace qel {

class TfrmDemo454 : public TfrmSub {
    QEL_CLASS(TfrmDemo454, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelCheckBox* qelCheckBox1 = nullptr;
    TqelRadioButton* qelRadioButton1 = nullptr;
    TqelButton* qelButton1 = nullptr;
    TqelPushButton* qelPushButton1 = nullptr;
    TqelPushButton* qelPushButton2 = nullptr;
    TRadioGroup* rgControl = nullptr;
    TRadioGroup* rgAlignment = nullptr;
    TRadioGroup* rgAlignHorz = nullptr;
    TRadioGroup* rgAlignVert = nullptr;
    TEdit* edCaption = nullptr;
    TqelCheckBox* chkWordWrap = nullptr;

    // Loads the chosen control's values into the editors.
    void rgControlClick(TObject* Sender);
    // Each editor writes its value to the chosen control.
    void rgAlignmentClick(TObject* Sender);
    void rgAlignHorzClick(TObject* Sender);
    void rgAlignVertClick(TObject* Sender);
    void edCaptionChange(TObject* Sender);
    void chkWordWrapClick(TObject* Sender);

protected:
    void AfterStreaming() override;
    void DoCreate() override;

private:
    // The controls an alignment goes to: the chosen one, or both push buttons.
    template <typename F>
    void ForChosen(bool bothPushButtons, F f);
    // Set while the editors are loaded, so that their events write nothing back.
    bool FLoading = false;
};

} // namespace qel
