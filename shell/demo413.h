#pragma once
// The "Shape Button" page: a shape button whose faces and outline come from an image list drawn at
// creation, and two check boxes that switch its Popup and Enabled properties.
#include "buttons/aligned_buttons.h"
#include "buttons/shape_button.h"
#include "shell/demo_forms.h"

namespace qel {

class TfrmDemo413 : public TfrmSub {
    QEL_CLASS(TfrmDemo413, TfrmSub)
    using TfrmSub::TfrmSub;

    TImageList* ilShape = nullptr;
    TqelShapeButton* qelShapeButton1 = nullptr;
    TqelCheckBox* chkPopup = nullptr;
    TqelCheckBox* chkEnabled = nullptr;

    void chkPopupClick(TObject* Sender);
    void chkEnabledClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

// Draws the five images of the page's shape button into `list` (its size taken from the list): flat,
// raised, pressed, disabled, and the mask (black where the button reacts).
void DrawShapeButtonImages(TCustomImageList* list);

} // namespace qel
