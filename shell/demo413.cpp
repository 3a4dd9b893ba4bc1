#include "shell/demo413.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo413, [](auto& c) {
    c.Method("chkPopupClick", &TfrmDemo413::chkPopupClick);
    c.Method("chkEnabledClick", &TfrmDemo413::chkEnabledClick);
})

namespace {

// A rounded slab: a ring of `outer` around an inner face, lit from the top left (or the bottom right
// when `pressed`), on the fuchsia that the list masks out.
void DrawSlab(TBitmap& b, int w, int h, TColor face, TColor light, TColor dark, bool pressed, bool flat) {
    TCanvas* cv = b.GetCanvas();
    cv->GetBrush()->SetColor(clFuchsia);
    cv->FillRect(TRect(0, 0, w, h));
    cv->GetPen()->SetColor(clBlack);
    if (flat) {
        cv->GetBrush()->SetColor(face);
        cv->Ellipse(0, 0, w, h);
        return;
    }
    cv->GetBrush()->SetColor(pressed ? light : dark);
    cv->Ellipse(0, 0, w, h);
    cv->GetPen()->SetColor(pressed ? dark : light);
    cv->GetBrush()->SetColor(pressed ? dark : light);
    cv->Ellipse(1, 1, w - 4, h - 4);
    cv->GetPen()->SetColor(face);
    cv->GetBrush()->SetColor(face);
    cv->Ellipse(4, 4, w - 4, h - 4);
}

} // namespace

void DrawShapeButtonImages(TCustomImageList* list) {
    const int w = list->GetWidth(), h = list->GetHeight();
    list->Clear();
    struct Face {
        TColor Face, Light, Dark;
        bool Pressed, Flat;
    } faces[] = {
        {TColor(0x00B48246), clWhite, clNavy, false, true},              // flat: steel blue, outlined
        {TColor(0x00E6C88C), clWhite, TColor(0x00603010), false, false}, // raised: lighter, lit
        {TColor(0x00A06020), clWhite, TColor(0x00401000), true, false},  // pressed: darker, lit below
        {clSilver, clWhite, clGray, false, false},                       // disabled (blended toward gray)
    };
    for (const Face& f : faces) {
        TBitmap b(w, h);
        DrawSlab(b, w, h, f.Face, f.Light, f.Dark, f.Pressed, f.Flat);
        list->AddMasked(&b, clFuchsia);
    }
    TBitmap mask(w, h);
    mask.GetCanvas()->GetBrush()->SetColor(clWhite);
    mask.GetCanvas()->FillRect(TRect(0, 0, w, h));
    mask.GetCanvas()->GetBrush()->SetColor(clBlack);
    mask.GetCanvas()->GetPen()->SetColor(clBlack);
    mask.GetCanvas()->Ellipse(0, 0, w, h);
    list->Add(&mask, nullptr);
}

void TfrmDemo413::AfterStreaming() {
    TfrmSub::AfterStreaming();
    // Painted off the screen first: the button's faces and caption never flicker over each other.
    SetDoubleBuffered(true);
    ilShape = dynamic_cast<TImageList*>(FindComponent("ilShape"));
    qelShapeButton1 = dynamic_cast<TqelShapeButton*>(FindComponent("qelShapeButton1"));
    chkPopup = dynamic_cast<TqelCheckBox*>(FindComponent("chkPopup"));
    chkEnabled = dynamic_cast<TqelCheckBox*>(FindComponent("chkEnabled"));
    // The faces are drawn here rather than stored: the list change reaches the button, which takes its
    // reactive outline from the mask image.
    if (ilShape) DrawShapeButtonImages(ilShape);
}

void TfrmDemo413::chkPopupClick(TObject*) {
    if (qelShapeButton1 && chkPopup) qelShapeButton1->SetPopup(chkPopup->GetChecked());
}

void TfrmDemo413::chkEnabledClick(TObject*) {
    if (qelShapeButton1 && chkEnabled) qelShapeButton1->SetEnabled(chkEnabled->GetChecked());
}

} // namespace qel
