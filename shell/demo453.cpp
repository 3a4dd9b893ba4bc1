#include "shell/demo453.h"

#include "platform/controls/forms.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo453, [](auto& c) {
    c.Method("rbAlignmentClick", &TfrmDemo453::rbAlignmentClick);
    c.Method("rbAlignPictureClick", &TfrmDemo453::rbAlignPictureClick);
    c.Method("btnLoadPictureClick", &TfrmDemo453::btnLoadPictureClick);
    c.Method("chkLineRaisedClick", &TfrmDemo453::chkLineRaisedClick);
})

namespace {

// An alignment from a radio button's Tag; anything else is the left alignment.
TAlignment TagAlignment(TObject* sender) {
    const auto* c = dynamic_cast<TComponent*>(sender);
    const int tag = c ? c->GetTag() : 0;
    return tag == taRightJustify ? taRightJustify : tag == taCenter ? taCenter : taLeftJustify;
}

} // namespace

void DrawPictureGroupPicture(int kind, TBitmap* bitmap) {
    constexpr int kSize = 32;
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(kSize, kSize);
    TCanvas* cv = bitmap->GetCanvas();
    cv->GetBrush()->SetStyle(bsSolid);
    cv->GetBrush()->SetColor(clFuchsia);
    cv->FillRect(TRect(0, 0, kSize, kSize));
    cv->GetPen()->SetColor(clBlack);
    switch (kind) {
    case 0:
        // A landscape in a frame: sky, sun, a green hill.
        cv->GetBrush()->SetColor(TColor(0x00F0C080));
        cv->Rectangle(1, 3, 31, 29);
        cv->GetPen()->SetColor(clYellow);
        cv->GetBrush()->SetColor(clYellow);
        cv->Ellipse(20, 6, 27, 13);
        cv->GetPen()->SetColor(clGreen);
        cv->GetBrush()->SetColor(clGreen);
        cv->Ellipse(-6, 16, 24, 40);
        // The hill stops at the frame: the corners stay fuchsia (the group takes the bottom-left pixel's
        // colour for the transparent one).
        cv->GetPen()->SetColor(clFuchsia);
        cv->GetBrush()->SetColor(clFuchsia);
        cv->FillRect(TRect(0, 29, kSize, kSize));
        cv->FillRect(TRect(0, 0, 1, kSize));
        cv->GetPen()->SetColor(clBlack);
        cv->GetBrush()->SetStyle(bsClear);
        cv->Rectangle(1, 3, 31, 29);
        break;
    case 1:
        // A page with lines of text of different lengths.
        cv->GetBrush()->SetColor(clWhite);
        cv->Rectangle(4, 1, 28, 31);
        cv->GetPen()->SetColor(clNavy);
        for (int i = 0; i < 6; ++i) {
            const int y = 5 + 4 * i;
            cv->MoveTo(7, y);
            cv->LineTo(i % 2 ? 20 : 25, y);
        }
        break;
    default:
        // A picture on a page, with its margins marked.
        cv->GetBrush()->SetColor(clSilver);
        cv->Rectangle(1, 1, 31, 31);
        cv->GetBrush()->SetColor(clRed);
        cv->GetPen()->SetColor(clMaroon);
        cv->Rectangle(8, 8, 24, 24);
        cv->GetPen()->SetColor(clWhite);
        cv->MoveTo(12, 16);
        cv->LineTo(20, 16);
        cv->MoveTo(16, 12);
        cv->LineTo(16, 20);
        break;
    }
}

void TfrmDemo453::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelPictureGroup1 = dynamic_cast<TqelPictureGroup*>(FindComponent("qelPictureGroup1"));
    qelPictureGroup2 = dynamic_cast<TqelPictureGroup*>(FindComponent("qelPictureGroup2"));
    qelPictureGroup3 = dynamic_cast<TqelPictureGroup*>(FindComponent("qelPictureGroup3"));
    btnLoadPicture = dynamic_cast<TButton*>(FindComponent("btnLoadPicture"));
    chkLineRaised = dynamic_cast<TCheckBox*>(FindComponent("chkLineRaised"));
    rbAlignLeft = dynamic_cast<TRadioButton*>(FindComponent("rbAlignLeft"));
    rbAlignRight = dynamic_cast<TRadioButton*>(FindComponent("rbAlignRight"));
    rbAlignCenter = dynamic_cast<TRadioButton*>(FindComponent("rbAlignCenter"));
    rbPictureLeft = dynamic_cast<TRadioButton*>(FindComponent("rbPictureLeft"));
    rbPictureRight = dynamic_cast<TRadioButton*>(FindComponent("rbPictureRight"));
    rbPictureCenter = dynamic_cast<TRadioButton*>(FindComponent("rbPictureCenter"));
    dlgOpenPicture = dynamic_cast<TOpenPictureDialog*>(FindComponent("dlgOpenPicture"));
    // The groups' pictures are drawn here rather than stored with the form.
    TqelPictureGroup* groups[] = {qelPictureGroup1, qelPictureGroup2, qelPictureGroup3};
    for (int i = 0; i < 3; ++i) {
        if (!groups[i]) continue;
        TBitmap picture;
        DrawPictureGroupPicture(i, &picture);
        groups[i]->GetPicture()->Assign(&picture);
    }
}

void TfrmDemo453::rbAlignmentClick(TObject* Sender) {
    if (qelPictureGroup1) qelPictureGroup1->SetAlignment(TagAlignment(Sender));
}

void TfrmDemo453::rbAlignPictureClick(TObject* Sender) {
    if (qelPictureGroup1) qelPictureGroup1->SetAlignPicture(TagAlignment(Sender));
}

void TfrmDemo453::btnLoadPictureClick(TObject*) {
    if (!qelPictureGroup1 || !dlgOpenPicture || !dlgOpenPicture->Execute()) return;
    // Read into a picture of its own first: a file that is no readable picture leaves the group's
    // picture as it was and shows the reason.
    TPicture read;
    try {
        read.LoadFromFile(dlgOpenPicture->GetFileName());
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(this, e);
        return;
    }
    qelPictureGroup1->GetPicture()->Assign(&read);
}

void TfrmDemo453::chkLineRaisedClick(TObject*) {
    if (qelPictureGroup1 && chkLineRaised) qelPictureGroup1->SetLineRaised(chkLineRaised->GetChecked());
}

} // namespace qel
