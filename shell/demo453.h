#pragma once
// The "Picture Group" page: three picture groups (captioned group boxes with a picture under the
// caption line). The first one is the group being edited: its caption and picture alignment are set by
// the radio buttons of the other two, "Load Picture..." puts a picture file into it and "Line Raised"
// switches the look of its caption line.
#include "foundation/edge_panel.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/stdctrls.h"
#include "shell/demo_forms.h"

namespace qel {

class TfrmDemo453 : public TfrmSub {
    QEL_CLASS(TfrmDemo453, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelPictureGroup* qelPictureGroup1 = nullptr;
    TqelPictureGroup* qelPictureGroup2 = nullptr;
    TqelPictureGroup* qelPictureGroup3 = nullptr;
    TButton* btnLoadPicture = nullptr;
    TCheckBox* chkLineRaised = nullptr;
    TRadioButton* rbAlignLeft = nullptr;
    TRadioButton* rbAlignRight = nullptr;
    TRadioButton* rbAlignCenter = nullptr;
    TRadioButton* rbPictureLeft = nullptr;
    TRadioButton* rbPictureRight = nullptr;
    TRadioButton* rbPictureCenter = nullptr;
    TOpenPictureDialog* dlgOpenPicture = nullptr;

    // The radio buttons carry the alignment they choose in their Tag.
    void rbAlignmentClick(TObject* Sender);
    void rbAlignPictureClick(TObject* Sender);
    void btnLoadPictureClick(TObject* Sender);
    void chkLineRaisedClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

// The pictures of the page's groups, drawn on the clFuchsia that the groups leave out: 0 a landscape,
// 1 lines of text, 2 a framed picture. 32 x 32 pixels.
void DrawPictureGroupPicture(int kind, TBitmap* bitmap);

} // namespace qel
