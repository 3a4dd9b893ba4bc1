#pragma once
// The demonstration forms of the picture buttons, the button bar and the button list. Their controls
// come from their form files; the pictures are drawn when the form has been read (see demo_pictures.h).
#include "buttons/button_bar.h"
#include "buttons/button_list.h"
#include "buttons/pic_button.h"
#include "platform/controls/extctrls.h"
#include "shell/demo_forms.h"
#include "text/labels.h"

namespace qel {

// "Picture Speed Button": the four picture highlights, the seven hot-tracking frame styles, popup
// buttons, and a focusing picture button whose caption walks through six sentences.
class TfrmDemo414 : public TfrmSub {
    QEL_CLASS(TfrmDemo414, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelPicBtn* qelPicBtn1 = nullptr;
    TImageList* ImageList1 = nullptr;

    // The captions the picture button steps through, by its Tag.
    static const char* const kStyleCaptions[6];
    void qelPicBtn1Click(TObject* Sender);

protected:
    void AfterStreaming() override;
};

// Button bars: captions centred or aligned left, page buttons with pictures, pages holding a picture,
// nothing, or another bar.
class TfrmDemo410 : public TfrmSub {
    QEL_CLASS(TfrmDemo410, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelButtonBar* qelButtonBar1 = nullptr;
    TqelButtonBar* qelButtonBar2 = nullptr;
    TqelButtonBar* qelButtonBar3 = nullptr;
    // Its pages hold rotated labels with caption effects.
    TqelButtonBar* qelButtonBar4 = nullptr;
    TqelRotLabel* qelRotLabel1 = nullptr;
    TqelRotLabel* qelRotLabel2 = nullptr;
    TImageList* ImageList1 = nullptr;
    TImage* Image1 = nullptr;

    // The first bar's open page shows an open folder, the closed ones a closed folder.
    void qelButtonBar1Changing(TObject* Sender, TqelButtonPage* Page, bool& AllowChange);

protected:
    void AfterStreaming() override;
};

// "Button List": a list with large and small images, its view, its background and its options set
// from radio buttons and check boxes.
class TfrmDemo473 : public TfrmSub {
    QEL_CLASS(TfrmDemo473, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelButtonList* qelButtonList1 = nullptr;
    TImageList* ImageList1 = nullptr;
    TImageList* ImageList2 = nullptr;
    TRadioButton* rdoIconView = nullptr;
    TRadioButton* rdoSmallIconView = nullptr;
    TRadioButton* rdoNoBackground = nullptr;
    TRadioButton* rdoGradient = nullptr;
    TRadioButton* rdoTiledPicture = nullptr;
    TCheckBox* chkAllowDragging = nullptr;
    TCheckBox* chkInplaceEdit = nullptr;
    TCheckBox* chkKeepSelected = nullptr;

    void ViewClick(TObject* Sender);
    void BackgroundClick(TObject* Sender);
    void OptionClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

} // namespace qel
