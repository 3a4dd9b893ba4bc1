#pragma once
// The demonstration forms of the layout components: the form tab control (frmDemo530 hosting
// frmDemo531 and frmDemo532 on its tabs) and the shaped forms (frmDemo470 with four shaped samples and
// lines).
#include "layout/form_tab.h"
#include "layout/line.h"
#include "layout/shape_form.h"
#include "platform/controls/extctrls.h"
#include "shell/demo_forms.h"

namespace qel {

class TfrmDemo530 : public TfrmSub {
    QEL_CLASS(TfrmDemo530, TfrmSub)
    using TfrmSub::TfrmSub;
    TqelFormTabControl* qelFormTabControl1 = nullptr;

protected:
    void AfterStreaming() override;
};

// A form hosted on a tab; it shows which instance it is.
class TfrmDemo531 : public TfrmSub {
    QEL_CLASS(TfrmDemo531, TfrmSub)
    using TfrmSub::TfrmSub;
    TLabel* lblInstance = nullptr;

protected:
    void AfterStreaming() override;
    void DoShow() override;
};

class TfrmDemo470 : public TfrmSub {
    QEL_CLASS(TfrmDemo470, TfrmSub)
    using TfrmSub::TfrmSub;
    // Shows shaped sample `n` (1..4) modally; the sample frees itself when closed.
    void ShowSample(int n);
    void btnSampleClick(TObject* sender);
    // The message shown instead of a sample that needs more colours than the screen has.
    static constexpr const char* kLowColorMessage = "Sorry, this sample requires a higher color resolution.";
    // The pictures of the four samples, each beside its button; a click on one shows its sample too.
    TImage* imgSample[4] = {};

protected:
    void AfterStreaming() override;
};

// A borderless window cut to the outline of a drawn picture; a press anywhere drags it, a double
// click or Escape closes it.
class TfrmShapeSample : public TForm {
    QEL_CLASS(TfrmShapeSample, TForm)
    using TForm::TForm;
    TqelShapeForm* qelShapeForm1 = nullptr;
    // Draws sample `n` (1..4) and shapes the window to it.
    void SetSample(int n);
    void ShapeDblClick(TObject* sender);
    void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);

protected:
    void AfterStreaming() override;
};

// The picture of shaped sample `n` (1..4); its bottom-left pixel is the colour left out.
std::unique_ptr<TBitmap> ShapeSamplePicture(int n);
// The same picture at half size (120 x 100) for the page: each 2 x 2 block becomes the average of its
// shape pixels, or the key colour when more than half of the block lies outside the shape.
std::unique_ptr<TBitmap> ShapeSampleThumbnail(int n);

} // namespace qel
