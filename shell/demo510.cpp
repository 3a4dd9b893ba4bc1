#include "shell/demo510.h"

#include "platform/core/random.h"
#include "platform/core/streams.h"
#include "platform/graphics/images.h"
#include "shell/demo_pictures.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo510, [](auto& c) {
    c.Method("ButtonListSelectItem", &TfrmDemo510::ButtonListSelectItem);
    c.Method("FramesPerSecChange", &TfrmDemo510::FramesPerSecChange);
    c.Method("ShowPerformanceClick", &TfrmDemo510::ShowPerformanceClick);
    c.Method("Add20Click", &TfrmDemo510::Add20Click);
    c.Method("ClearClick", &TfrmDemo510::ClearClick);
    c.Method("ChangeImageClick", &TfrmDemo510::ChangeImageClick);
})

namespace {

std::unique_ptr<TBitmap> ResourceBitmap(const char* name) {
    auto b = std::make_unique<TBitmap>();
    b->LoadFromResourceName(nullptr, name);
    return b;
}

template <typename T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, TRect bounds) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBoundsRect(bounds);
    return c;
}

} // namespace

TfrmDemo510::~TfrmDemo510() {
    // The surface stops before the pictures its sprites were given from go away.
    if (qelSpriteSurface1) qelSpriteSurface1->SetActive(false);
}

std::vector<TPoint> TfrmDemo510::DonutPath() {
    std::vector<TPoint> p;
    for (int x = 50; x <= 290; x += 10) p.push_back({x, 50});
    p.push_back({290, 50});
    for (int y = 60; y <= 190; y += 10) p.push_back({290, y});
    for (int x = 280; x >= 50; x -= 10) p.push_back({x, 190});
    p.push_back({50, 190});
    for (int y = 180; y >= 60; y -= 10) p.push_back({50, y});
    return p;
}

void TfrmDemo510::AfterStreaming() {
    TfrmSub::AfterStreaming();
    TWinControl* area = qelEdgePanel1 ? static_cast<TWinControl*>(qelEdgePanel1) : this;
    // The samples fill the area below the title, where the browser path would stand.
    if (lblBrowser) lblBrowser->SetVisible(false);

    ImageList1 = new TImageList(this);
    ImageList1->SetName("ImageList1");
    FillDemoImageList(ImageList1, 32, 5);

    qelSpriteSurface1 = Make<TqelSpriteSurface>(this, area, "qelSpriteSurface1", {150, 48, 550, 358});
    qelSpriteSurface1->GetBackground()->GetGradient()->SetColorFrom(static_cast<TColor>(16744576));
    qelSpriteSurface1->GetBackground()->GetGradient()->SetColorTo(static_cast<TColor>(15786689));
    qelSpriteSurface1->GetBackground()->SetStyle(tbsGradient);
    qelSpriteSurface1->SetFramesPerSec(40);
    {
        auto tile = ResourceBitmap("DEMO510_BACK_TILE");
        qelSpriteSurface1->GetBackground()->GetPicture()->SetGraphic(tile.get());
    }

    // 1. Ten bouncing balls, two of each colour.
    qelSpriteList1 = new TqelSpriteList(this);
    qelSpriteList1->SetName("qelSpriteList1");
    qelSpriteList1->SetOnAnimateBegin(TNotifyEvent(this, &TfrmDemo510::BallsAnimateBegin));
    const char* balls[] = {"DEMO510_BALL_B", "DEMO510_BALL_G", "DEMO510_BALL_P", "DEMO510_BALL_R",
                           "DEMO510_BALL_Y"};
    for (int i = 0; i < 10; ++i) {
        auto* s = new TqelBitmapSprite(this);
        s->SetName("qelBitmapSprite" + std::to_string(i + 1));
        s->SetBitmap(ResourceBitmap(balls[i % 5]).get());
        s->SetMaskLinked(true);
        s->GetMover()->SetMoveAtEdge(qseBounce);
        s->GetMover()->SetVelocityX(1 + i % 5);
        s->SetSpriteList(qelSpriteList1);
    }

    // 2. Two donuts turning along the rectangular path, one starting at the opposite corner.
    qelSpriteList2 = new TqelSpriteList(this);
    qelSpriteList2->SetName("qelSpriteList2");
    const std::vector<TPoint> path = DonutPath();
    for (int i = 0; i < 2; ++i) {
        auto* s = new TqelBitmapSprite(this);
        s->SetName("qelGlyphSprite" + std::to_string(i + 1));
        s->SetBitmap(ResourceBitmap("DEMO510_DONUT").get());
        s->SetGlyphsX(10);
        s->SetGlyphsY(6);
        s->SetAnimateGlyphs(true);
        s->SetMaskLinked(true);
        for (TPoint p : path) s->GetMover()->GetPoints()->Add(p);
        s->GetMover()->SetMoveAtEdge(qseWrap);
        s->GetMover()->SetMoveBy(qsmPoints);
        s->GetMover()->SetPointIndex(i == 0 ? 1 : 39);
        if (i == 0) s->GetMover()->SetPointIndex(0);
        s->SetSpriteList(qelSpriteList2);
    }

    // 3. The factory of stars over a starry sky.
    qelSpriteList3 = new TqelSpriteList(this);
    qelSpriteList3->SetName("qelSpriteList3");
    qelSpriteList3->SetOnAnimateBegin(TNotifyEvent(this, &TfrmDemo510::FactoryAnimateBegin));
    qelSpriteList3->SetOnAnimateEnd(TNotifyEvent(this, &TfrmDemo510::FactoryAnimateEnd));
    if (std::string bytes; FindGraphicResource("RCDATA", "DEMO510_BACK_STARS", bytes)) {
        TJPEGImage sky;
        TMemoryStream ms(bytes);
        sky.LoadFromStream(ms);
        qelSpriteList3->GetBackground()->GetPicture()->SetGraphic(&sky);
        qelSpriteList3->GetBackground()->SetStyle(tbsPicStretch);
    }
    FStarBlue = ResourceBitmap("DEMO510_STAR_BLUE");
    FStarRed = ResourceBitmap("DEMO510_STAR_RED");
    qelBitmapSpriteFactory1 = new TqelBitmapSpriteFactory(this);
    qelBitmapSpriteFactory1->SetName("qelBitmapSpriteFactory1");
    qelBitmapSpriteFactory1->SetMaskLinked(true);
    qelBitmapSpriteFactory1->SetBitmap(FStarBlue.get());
    qelBitmapSpriteFactory1->GetMover()->SetMoveAtEdge(qseBounce);
    qelBitmapSpriteFactory1->GetMover()->SetMoveBy(qsmVelocity);
    qelBitmapSpriteFactory1->SetSpriteList(qelSpriteList3);

    // 4. A transparent rich effect sprite showing a dog; a click swaps the dog.
    qelSpriteList4 = new TqelSpriteList(this);
    qelSpriteList4->SetName("qelSpriteList4");
    FDogMedium = ResourceBitmap("DEMO510_DOGGIEMED");
    FDogLarge = ResourceBitmap("DEMO510_DOGGIELARGE");
    // The dogs are drawn on the key colour of their corner pixel: only the dog shows.
    FDogMedium->SetTransparent(true);
    FDogLarge->SetTransparent(true);
    qelRichEffectSprite1 = new TqelRichEffectSprite(this);
    qelRichEffectSprite1->SetName("qelRichEffectSprite1");
    qelRichEffectSprite1->BeginUpdate();
    qelRichEffectSprite1->SetTransparent(true);
    qelRichEffectSprite1->SetPictureSize(qpsCenter);
    qelRichEffectSprite1->SetBounds(90, 20, 240, 263);
    qelRichEffectSprite1->SetEffect(qtfSelectionSequence);
    qelRichEffectSprite1->SetEffectSelection({7, 6, 128, 129, 19});
    qelRichEffectSprite1->SetEffectSelIndex(0);
    qelRichEffectSprite1->GetPicture()->SetGraphic(FDogMedium.get());
    qelRichEffectSprite1->EndUpdate();
    qelRichEffectSprite1->SetOnClick(TNotifyEvent(this, &TfrmDemo510::DogClick));
    qelRichEffectSprite1->SetSpriteList(qelSpriteList4);

    // 5. Scrolling text and a bouncing shape.
    qelSpriteList5 = new TqelSpriteList(this);
    qelSpriteList5->SetName("qelSpriteList5");
    auto* text = new TqelTextSprite(this);
    text->SetName("qelTextSprite1");
    text->GetFont()->SetName("Arial");
    text->GetFont()->SetHeight(-16);
    text->GetFont()->SetColor(clBlue);
    text->GetFont()->SetStyle(TFontStyles{fsBold});
    text->GetCaptionStyle()->SetEffect(ceRaised);
    text->SetCaption("Text Sprite Scrolling");
    text->SetScroll(qtsLeft);
    text->SetScrollPixelsPerFrame(2);
    text->SetBounds(100, 130, text->GetWidth(), text->GetHeight());
    text->SetSpriteList(qelSpriteList5);
    auto* shape = new TqelShapeSprite(this);
    shape->SetName("qelShapeSprite1");
    shape->SetShape(qstEllipse);
    shape->SetBounds(20, 20, 150, 50);
    shape->GetBrush()->SetColor(clRed);
    shape->GetPen()->SetColor(clYellow);
    shape->GetFont()->SetName("Arial");
    shape->GetFont()->SetColor(clBlue);
    shape->GetFont()->SetStyle(TFontStyles{fsBold});
    shape->SetCaption("Shape Sprite");
    shape->SetZOrder(1);
    shape->GetMover()->SetVelocityX(2);
    shape->GetMover()->SetVelocityY(2);
    shape->GetMover()->SetMoveAtEdge(qseBounce);
    shape->SetSpriteList(qelSpriteList5);

    qelButtonList1 = Make<TqelButtonList>(this, area, "qelButtonList1", {16, 48, 140, 358});
    qelButtonList1->GetBackground()->GetGradient()->SetColorFrom(static_cast<TColor>(16744576));
    qelButtonList1->GetBackground()->GetGradient()->SetColorTo(static_cast<TColor>(15786689));
    qelButtonList1->GetBackground()->SetStyle(tbsGradient);
    qelButtonList1->SetLargeImages(ImageList1);
    const char* captions[] = {"Bitmap Sprites", "Bitmap with Glyphs", "Sprite Factory",
                              "Transition Effect Sprites", "Text and Shapes"};
    TqelSpriteList* lists[] = {qelSpriteList1, qelSpriteList2, qelSpriteList3, qelSpriteList4,
                               qelSpriteList5};
    for (int i = 0; i < 5; ++i) {
        TqelButtonListItem* item = qelButtonList1->GetItems()->AddItem();
        item->SetCaption(captions[i]);
        item->SetImageIndex(i);
        item->SetLink(lists[i]);
    }
    qelButtonList1->SetOnSelectItem(TqelButtonListItemNotifyEvent(this, &TfrmDemo510::ButtonListSelectItem));

    auto* lbl = Make<TLabel>(this, area, "lblFramesPerSec", {16, 372, 110, 388});
    lbl->SetCaption("Frames Per Sec:");
    speFramesPerSec = Make<TqelSpinEdit>(this, area, "speFramesPerSec", {112, 368, 172, 389});
    speFramesPerSec->SetMinValue(1);
    speFramesPerSec->SetMaxValue(1000);
    speFramesPerSec->SetIncrement(10);
    speFramesPerSec->SetValue(40);
    speFramesPerSec->SetOnChange(TNotifyEvent(this, &TfrmDemo510::FramesPerSecChange));
    chkShowPerformance = Make<TCheckBox>(this, area, "chkShowPerformance", {190, 370, 330, 387});
    chkShowPerformance->SetCaption("Show Performance");
    chkShowPerformance->SetOnClick(TNotifyEvent(this, &TfrmDemo510::ShowPerformanceClick));

    pnlFactory = Make<TPanel>(this, area, "pnlFactory", {150, 396, 550, 430});
    pnlFactory->SetVisible(false);
    btnAdd20 = Make<TButton>(this, pnlFactory, "btnAdd20", {4, 4, 104, 29});
    btnAdd20->SetCaption("Add 20 Sprites");
    btnAdd20->SetOnClick(TNotifyEvent(this, &TfrmDemo510::Add20Click));
    btnClear = Make<TButton>(this, pnlFactory, "btnClear", {110, 4, 180, 29});
    btnClear->SetCaption("Clear");
    btnClear->SetOnClick(TNotifyEvent(this, &TfrmDemo510::ClearClick));
    btnChangeImage = Make<TButton>(this, pnlFactory, "btnChangeImage", {186, 4, 286, 29});
    btnChangeImage->SetCaption("Change Image");
    btnChangeImage->SetOnClick(TNotifyEvent(this, &TfrmDemo510::ChangeImageClick));
    lblCount = Make<TLabel>(this, pnlFactory, "lblCount", {300, 9, 390, 25});
    lblCount->SetCaption("0");
}

void TfrmDemo510::ButtonListSelectItem(TObject*, TqelButtonListItem* item) {
    qelSpriteSurface1->SetActive(false);
    if (auto* list = dynamic_cast<TqelSpriteList*>(item ? item->GetLink() : nullptr)) {
        qelSpriteSurface1->SetSprites(list);
        qelSpriteSurface1->SetActive(true);
    } else {
        qelSpriteSurface1->SetSprites(nullptr);
    }
}

void TfrmDemo510::FramesPerSecChange(TObject*) {
    qelSpriteSurface1->SetFramesPerSec(speFramesPerSec->GetValue());
}

void TfrmDemo510::ShowPerformanceClick(TObject*) {
    qelSpriteSurface1->SetShowPerformance(chkShowPerformance->GetChecked());
}

void TfrmDemo510::Scatter(TqelSprite* s, int lo, int hi) {
    s->MoveTo({Random(qelSpriteSurface1->GetWidth()), Random(qelSpriteSurface1->GetHeight())});
    s->MoveInside();
    s->GetMover()->SetVelocityX(lo + Random(hi - lo + 1));
    s->GetMover()->SetVelocityY(lo + Random(hi - lo + 1));
}

void TfrmDemo510::BallsAnimateBegin(TObject*) {
    for (int i = 0; i < qelSpriteList1->Count(); ++i)
        if (TqelSprite* s = qelSpriteList1->Sprites(i)) Scatter(s, 1, 5);
}

void TfrmDemo510::FactoryAnimateBegin(TObject*) {
    pnlFactory->SetVisible(true);
    if (qelSpriteList3->Count() == 0) Add20Click(nullptr);
    ShowCount();
}

void TfrmDemo510::FactoryAnimateEnd(TObject*) {
    if (pnlFactory) pnlFactory->SetVisible(false);
}

void TfrmDemo510::ShowCount() {
    lblCount->SetCaption(std::to_string(qelSpriteList3->Count()));
}

void TfrmDemo510::Add20Click(TObject*) {
    const int before = qelBitmapSpriteFactory1->ComponentCount();
    qelBitmapSpriteFactory1->CreateSprites(20);
    for (int i = before; i < qelBitmapSpriteFactory1->ComponentCount(); ++i)
        if (auto* s = dynamic_cast<TqelSprite*>(qelBitmapSpriteFactory1->Components(i))) Scatter(s, -5, 4);
    ShowCount();
}

void TfrmDemo510::ClearClick(TObject*) {
    qelSpriteList3->Clear();
    qelBitmapSpriteFactory1->DestroyComponents();
    ShowCount();
}

void TfrmDemo510::ChangeImageClick(TObject*) {
    const bool red = qelBitmapSpriteFactory1->GetTag() == 0;
    qelBitmapSpriteFactory1->SetTag(red ? 1 : 0);
    qelBitmapSpriteFactory1->SetBitmap(red ? FStarRed.get() : FStarBlue.get());
}

void TfrmDemo510::DogClick(TObject*) {
    const bool large = qelRichEffectSprite1->GetTag() == 0;
    qelRichEffectSprite1->SetTag(large ? 1 : 0);
    qelRichEffectSprite1->GetPicture()->SetGraphic(large ? FDogLarge.get() : FDogMedium.get());
}

} // namespace qel
