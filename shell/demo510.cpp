/*
 * Builds the sprite samples page. AfterStreaming looks up every component through Find, which
 * throws EReadError for a missing one, then gives sprites and backgrounds pictures loaded from the
 * program's resources. The button list chooses which sprite list the surface animates, and the
 * animate-begin handlers scatter sprites to random places and speeds. The factory panel's buttons
 * add, clear and recolour factory sprites. The Tag of the factory and of the rich effect sprite
 * records which of its two pictures is current. The star and dog bitmaps live in unique_ptr
 * members for the form's lifetime, and the destructor stops the surface first.
 */
#include "shell/demo510.h"

#include "platform/core/exceptions.h"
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
    c.Method("BallsAnimateBegin", &TfrmDemo510::BallsAnimateBegin);
    c.Method("FactoryAnimateBegin", &TfrmDemo510::FactoryAnimateBegin);
    c.Method("FactoryAnimateEnd", &TfrmDemo510::FactoryAnimateEnd);
    c.Method("DogClick", &TfrmDemo510::DogClick);
})

namespace {

// The resource is looked up by name in the program's own module, signalled by the nullptr
// instance.
std::unique_ptr<TBitmap> ResourceBitmap(const char* name) {
    auto b = std::make_unique<TBitmap>();
    b->LoadFromResourceName(nullptr, name);
    return b;
}

// A component of the form file; a missing or mistyped one is an error of the file.
template <typename T>
T* Find(TComponent* owner, const char* name) {
    auto* c = dynamic_cast<T*>(owner->FindComponent(name));
    if (!c) throw EReadError(std::string("demo510.qfm: component ") + name + " is missing");
    return c;
}

} // namespace

// The null test covers a form whose AfterStreaming threw before the surface was found.
TfrmDemo510::~TfrmDemo510() {
    // The surface stops before the pictures its sprites were given from go away.
    if (qelSpriteSurface1) qelSpriteSurface1->SetActive(false);
}

std::vector<TPoint> TfrmDemo510::DonutPath() {
    std::vector<TPoint> p;
    // The points are counted as 25 along the top, the repeated corner, 14 down the right, 24 along
    // the bottom, the repeated corner and 13 up the left: 25 + 1 + 14 + 24 + 1 + 13 = 78.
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
    // The first missing component throws here, and every pointer after it stays nullptr.
    qelSpriteSurface1 = Find<TqelSpriteSurface>(this, "qelSpriteSurface1");
    qelButtonList1 = Find<TqelButtonList>(this, "qelButtonList1");
    ImageList1 = Find<TImageList>(this, "ImageList1");
    qelSpriteList1 = Find<TqelSpriteList>(this, "qelSpriteList1");
    qelSpriteList2 = Find<TqelSpriteList>(this, "qelSpriteList2");
    qelSpriteList3 = Find<TqelSpriteList>(this, "qelSpriteList3");
    qelSpriteList4 = Find<TqelSpriteList>(this, "qelSpriteList4");
    qelSpriteList5 = Find<TqelSpriteList>(this, "qelSpriteList5");
    qelBitmapSpriteFactory1 = Find<TqelBitmapSpriteFactory>(this, "qelBitmapSpriteFactory1");
    qelRichEffectSprite1 = Find<TqelRichEffectSprite>(this, "qelRichEffectSprite1");
    speFramesPerSec = Find<TqelSpinEdit>(this, "speFramesPerSec");
    chkShowPerformance = Find<TCheckBox>(this, "chkShowPerformance");
    pnlFactory = Find<TPanel>(this, "pnlFactory");
    btnAdd20 = Find<TButton>(this, "btnAdd20");
    btnClear = Find<TButton>(this, "btnClear");
    btnChangeImage = Find<TButton>(this, "btnChangeImage");
    lblCount = Find<TLabel>(this, "lblCount");

    // The button list's large images are drawn by the program.
    FillDemoImageList(ImageList1, 32, 5);

    // The pictures come from the program's resources.
    {
        // The block ends the tile's lifetime once the background has been given it.
        auto tile = ResourceBitmap("DEMO510_BACK_TILE");
        qelSpriteSurface1->GetBackground()->GetPicture()->SetGraphic(tile.get());
    }
    const char* balls[] = {"DEMO510_BALL_B", "DEMO510_BALL_G", "DEMO510_BALL_P", "DEMO510_BALL_R",
                           "DEMO510_BALL_Y"};
    // Sprites 1 to 10 cycle through the five colours by i % 5. For example, qelBitmapSprite1 and
    // qelBitmapSprite6 get DEMO510_BALL_B, and qelBitmapSprite5 and qelBitmapSprite10 get
    // DEMO510_BALL_Y.
    for (int i = 0; i < 10; ++i)
        Find<TqelBitmapSprite>(this, ("qelBitmapSprite" + std::to_string(i + 1)).c_str())
            ->SetBitmap(ResourceBitmap(balls[i % 5]).get());
    {
        auto donut = ResourceBitmap("DEMO510_DONUT");
        // Both glyph sprites are given the same donut bitmap.
        Find<TqelBitmapSprite>(this, "qelGlyphSprite1")->SetBitmap(donut.get());
        Find<TqelBitmapSprite>(this, "qelGlyphSprite2")->SetBitmap(donut.get());
    }
    {
        std::string bytes;
        // The sky is a JPEG stored as raw bytes, not a bitmap resource. It is decoded from a
        // memory stream and stretched over the third list's background.
        if (!FindGraphicResource("RCDATA", "DEMO510_BACK_STARS", bytes))
            throw EResNotFound("Resource DEMO510_BACK_STARS not found");
        TJPEGImage sky;
        TMemoryStream ms(bytes);
        sky.LoadFromStream(ms);
        qelSpriteList3->GetBackground()->GetPicture()->SetGraphic(&sky);
        qelSpriteList3->GetBackground()->SetStyle(tbsPicStretch);
    }
    // These four bitmaps are kept as members because ChangeImageClick and DogClick switch between
    // them long after AfterStreaming returns.
    FStarBlue = ResourceBitmap("DEMO510_STAR_BLUE");
    FStarRed = ResourceBitmap("DEMO510_STAR_RED");
    qelBitmapSpriteFactory1->SetBitmap(FStarBlue.get());
    FDogMedium = ResourceBitmap("DEMO510_DOGGIEMED");
    FDogLarge = ResourceBitmap("DEMO510_DOGGIELARGE");
    // The dogs are drawn on the key colour of their corner pixel: only the dog shows.
    FDogMedium->SetTransparent(true);
    FDogLarge->SetTransparent(true);
    qelRichEffectSprite1->GetPicture()->SetGraphic(FDogMedium.get());
}

void TfrmDemo510::ButtonListSelectItem(TObject*, TqelButtonListItem* item) {
    // The surface is always stopped before its sprite list changes. It restarts only when the
    // selected item links to a sprite list, so a null item or any other link leaves it stopped
    // with no sprites.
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
    // The sprite is placed at a random point within the surface's width and height, then
    // MoveInside is called. Each velocity is lo + Random(hi - lo + 1). For lo = -5 and hi = 4,
    // Random(10) gives 0 to 9, so the velocity is -5 to 4.
    s->MoveTo({Random(qelSpriteSurface1->GetWidth()), Random(qelSpriteSurface1->GetHeight())});
    s->MoveInside();
    s->GetMover()->SetVelocityX(lo + Random(hi - lo + 1));
    s->GetMover()->SetVelocityY(lo + Random(hi - lo + 1));
}

void TfrmDemo510::BallsAnimateBegin(TObject*) {
    // Balls always get velocities of 1 to 5, so they all start moving right and down.
    for (int i = 0; i < qelSpriteList1->Count(); ++i)
        if (TqelSprite* s = qelSpriteList1->Sprites(i)) Scatter(s, 1, 5);
}

void TfrmDemo510::FactoryAnimateBegin(TObject*) {
    pnlFactory->SetVisible(true);
    // Entering the factory sample with an empty list adds a first batch of 20 sprites.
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
    // Only the components from index `before` onward are scattered, so sprites from earlier
    // batches keep their positions and speeds.
    const int before = qelBitmapSpriteFactory1->ComponentCount();
    qelBitmapSpriteFactory1->CreateSprites(20);
    for (int i = before; i < qelBitmapSpriteFactory1->ComponentCount(); ++i)
        if (auto* s = dynamic_cast<TqelSprite*>(qelBitmapSpriteFactory1->Components(i))) Scatter(s, -5, 4);
    ShowCount();
}

void TfrmDemo510::ClearClick(TObject*) {
    // The list is emptied before the factory destroys the sprites it owns.
    qelSpriteList3->Clear();
    qelBitmapSpriteFactory1->DestroyComponents();
    ShowCount();
}

void TfrmDemo510::ChangeImageClick(TObject*) {
    // A Tag of 0 means the blue star is current. A click at Tag 0 sets 1 and selects red, and the
    // next click sets 0 and selects blue again.
    const bool red = qelBitmapSpriteFactory1->GetTag() == 0;
    qelBitmapSpriteFactory1->SetTag(red ? 1 : 0);
    qelBitmapSpriteFactory1->SetBitmap(red ? FStarRed.get() : FStarBlue.get());
}

void TfrmDemo510::DogClick(TObject*) {
    // The same toggle as ChangeImageClick: a Tag of 0 means the medium dog is shown, so the click
    // switches to the large dog and sets Tag to 1.
    const bool large = qelRichEffectSprite1->GetTag() == 0;
    qelRichEffectSprite1->SetTag(large ? 1 : 0);
    qelRichEffectSprite1->GetPicture()->SetGraphic(large ? FDogLarge.get() : FDogMedium.get());
}

} // namespace qel
