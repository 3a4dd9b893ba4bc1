/*
 * Finishes three demonstration forms once their form files have been read: each AfterStreaming
 * lets TfrmSub do its part, then looks up its controls by component name and draws or fills their
 * pictures through the demo_pictures helpers. A field stays null when no component of that name
 * and type exists. Every click or changing handler registered by name in QEL_IMPLEMENT_CLASS first
 * checks the fields it uses and does nothing if one is null, so it has no effect on a form that
 * lacks a control.
 */
#include "shell/button_demos.h"

#include "shell/demo_pictures.h"

namespace qel {

namespace {
// Finds a component owned by owner by its name; null when the name is absent or names a component
// of another type.
template <class T>
T* Find(TComponent* owner, const char* name) {
    return dynamic_cast<T*>(owner->FindComponent(name));
}

// A picture of `size` drawn as demonstration icon `kind`.
void SetIconPicture(TPicture* picture, int size, int kind) {
    TBitmap b;
    DrawDemoIcon(b, size, kind);
    picture->SetBitmap(&b);
}
} // namespace

// ---- TfrmDemo414 -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo414, [](auto& c) { c.Method("qelPicBtn1Click", &TfrmDemo414::qelPicBtn1Click); })

const char* const TfrmDemo414::kStyleCaptions[6] = {
    "All these styles...",   "plus many more picture,",  "text and frame options",
    "are supported in both", "picture speed button and", "focusing picture button controls"};

void TfrmDemo414::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelPicBtn1 = Find<TqelPicBtn>(this, "qelPicBtn1");
    ImageList1 = Find<TImageList>(this, "ImageList1");
    if (ImageList1) FillDemoImageList(ImageList1, 16, kDemoIconKinds);
    // The highlight buttons show one large picture each; the style and popup buttons take theirs from
    // the image list by their ImageIndex.
    const char* highlights[] = {"btnNormal", "btnGray", "btnDarken", "btnFade"};
    // The counter moves on only for buttons that exist: if btnGray is missing, btnDarken gets kind
    // 1 instead of 2.
    int kind = 0;
    for (const char* name : highlights)
        if (auto* b = Find<TqelPicSpeedBtn>(this, name)) SetIconPicture(b->GetPicture(), 32, kind++);
    if (qelPicBtn1) SetIconPicture(qelPicBtn1->GetPicture(), 32, 5);
}

void TfrmDemo414::qelPicBtn1Click(TObject*) {
    if (!qelPicBtn1) return;
    // The Tag holds the caption index and wraps after six, so a Tag of 5 becomes 0 and the first
    // sentence shows again.
    const int tag = (qelPicBtn1->GetTag() + 1) % 6;
    qelPicBtn1->SetTag(tag);
    qelPicBtn1->SetCaption(kStyleCaptions[tag]);
}

// ---- TfrmDemo410 -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo410,
                    [](auto& c) { c.Method("qelButtonBar1Changing", &TfrmDemo410::qelButtonBar1Changing); })

void TfrmDemo410::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelButtonBar1 = Find<TqelButtonBar>(this, "qelButtonBar1");
    qelButtonBar2 = Find<TqelButtonBar>(this, "qelButtonBar2");
    qelButtonBar3 = Find<TqelButtonBar>(this, "qelButtonBar3");
    qelButtonBar4 = Find<TqelButtonBar>(this, "qelButtonBar4");
    qelRotLabel1 = Find<TqelRotLabel>(this, "qelRotLabel1");
    qelRotLabel2 = Find<TqelRotLabel>(this, "qelRotLabel2");
    ImageList1 = Find<TImageList>(this, "ImageList1");
    Image1 = Find<TImage>(this, "Image1");
    if (ImageList1) FillPageImageList(ImageList1);
    // The image is transparent: the key colour around the picture shows the page through.
    if (Image1) SetIconPicture(Image1->GetPicture(), 64, 8);
}

// The page being left gets image 0 and the page about to open gets image 1; AllowChange is never
// touched.
void TfrmDemo410::qelButtonBar1Changing(TObject*, TqelButtonPage* Page, bool&) {
    if (!qelButtonBar1) return;
    // A bar with no active page skips the reset, and a null Page skips the highlight.
    if (TqelButtonPage* current = qelButtonBar1->GetActivePage()) current->SetImageIndex(0);
    if (Page) Page->SetImageIndex(1);
}

// ---- TfrmDemo473 -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo473, [](auto& c) {
    c.Method("ViewClick", &TfrmDemo473::ViewClick);
    c.Method("BackgroundClick", &TfrmDemo473::BackgroundClick);
    c.Method("OptionClick", &TfrmDemo473::OptionClick);
})

void TfrmDemo473::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelButtonList1 = Find<TqelButtonList>(this, "qelButtonList1");
    ImageList1 = Find<TImageList>(this, "ImageList1");
    ImageList2 = Find<TImageList>(this, "ImageList2");
    rdoIconView = Find<TRadioButton>(this, "rdoIconView");
    rdoSmallIconView = Find<TRadioButton>(this, "rdoSmallIconView");
    rdoNoBackground = Find<TRadioButton>(this, "rdoNoBackground");
    rdoGradient = Find<TRadioButton>(this, "rdoGradient");
    rdoTiledPicture = Find<TRadioButton>(this, "rdoTiledPicture");
    chkAllowDragging = Find<TCheckBox>(this, "chkAllowDragging");
    chkInplaceEdit = Find<TCheckBox>(this, "chkInplaceEdit");
    chkKeepSelected = Find<TCheckBox>(this, "chkKeepSelected");
    // Both lists hold the same kinds in the same order at 32 and 16 pixels, so one image index
    // names the same icon in either view.
    if (ImageList1) FillDemoImageList(ImageList1, 32, kDemoIconKinds);
    if (ImageList2) FillDemoImageList(ImageList2, 16, kDemoIconKinds);
    if (qelButtonList1) {
        // The tile of the "Tiled Picture" background: a small two-tone check.
        TBitmap tile(32, 32);
        TCanvas* c = tile.GetCanvas();
        c->GetBrush()->SetColor(TColor(0x00E8D8C8));
        c->FillRect(TRect(0, 0, 32, 32));
        c->GetBrush()->SetColor(TColor(0x00D8C0A8));
        // The top-left and bottom-right quarters take the second tone, so repeated tiles form a
        // checkerboard of 16-pixel squares.
        c->FillRect(TRect(0, 0, 16, 16));
        c->FillRect(TRect(16, 16, 32, 32));
        qelButtonList1->GetBackground()->GetPicture()->SetBitmap(&tile);
    }
    // The controls were read before the list was known: apply what they show now.
    ViewClick(nullptr);
    BackgroundClick(nullptr);
    OptionClick(nullptr);
}

void TfrmDemo473::ViewClick(TObject*) {
    // Only the small-icon button is read: any other state, including both buttons unchecked, gives
    // the icon view.
    if (!qelButtonList1 || !rdoSmallIconView) return;
    qelButtonList1->SetViewStyle(rdoSmallIconView->GetChecked() ? qbvSmallIcon : qbvIcon);
}

void TfrmDemo473::BackgroundClick(TObject*) {
    if (!qelButtonList1 || !rdoGradient || !rdoTiledPicture) return;
    // tbsNone stays when neither the gradient button nor the picture button is checked; if both
    // are checked, the gradient wins.
    TqelTileBackStyle style = tbsNone;
    if (rdoGradient->GetChecked())
        style = tbsGradient;
    else if (rdoTiledPicture->GetChecked())
        style = tbsPicTile;
    qelButtonList1->GetBackground()->SetStyle(style);
}

void TfrmDemo473::OptionClick(TObject*) {
    if (!qelButtonList1 || !chkAllowDragging || !chkInplaceEdit || !chkKeepSelected) return;
    // Starting from the list's current options keeps any option that these boxes do not govern.
    TqelButtonListOptions options = qelButtonList1->GetOptions();
    // Each box sets or clears exactly its own option, so a box's state overrides whatever the list
    // had before.
    auto apply = [&options](TCheckBox* box, TqelButtonListOption option) {
        if (box->GetChecked())
            options.Include(option);
        else
            options.Exclude(option);
    };
    apply(chkAllowDragging, qblAllowDrag);
    apply(chkInplaceEdit, qblInplaceEdit);
    apply(chkKeepSelected, qblKeepSelected);
    qelButtonList1->SetOptions(options);
}

} // namespace qel
