/*
 * Stores, draws and streams sprites that show one cell of a picture grid through a mask, and a
 * factory that makes sprites sharing its own bitmap and mask. A standalone sprite owns its bitmap
 * and mask. A shared sprite points at the factory's objects, and its Bitmap and Mask setters do
 * nothing. A change to an owned bitmap reaches BitmapChanged through the bitmap's OnChange, which
 * resizes the sprite to one cell, rebuilds a linked mask and announces the change. Pixels are
 * streamed as binary properties through DefineSpriteBitmaps, and are written only when they differ
 * from an ancestor's, or are non-empty when there is no ancestor.
 */
#include "sprites/bitmap_sprites.h"

#include "platform/core/filer.h"
#include "sprites/sprite_draw.h"

namespace qel {

namespace {
// Gives the bitmap's whole stream form as a byte string, used only to compare two pictures; a null
// bitmap and an empty one both compare as having no bytes.
std::string BitmapBytes(TBitmap* b) {
    if (!b || b->Empty()) return {};
    TMemoryStream ms;
    b->WriteData(ms);
    ms.SetPosition(0);
    return ReadRest(ms);
}

void DefineOne(TFiler* filer, const char* name, TBitmap* bitmap, TBitmap* ancestor) {
    // With an ancestor, data is written only when the two pictures' bytes differ, so an inherited,
    // unchanged picture writes nothing. Without an ancestor, any non-empty bitmap is written.
    const bool hasData = ancestor ? BitmapBytes(ancestor) != BitmapBytes(bitmap) : !bitmap->Empty();
    filer->DefineBinaryProperty(
        name,
        [bitmap](TStream& s) {
            // Read into a scratch bitmap first: a broken picture raises and leaves the sprite's as it was.
            TBitmap tmp;
            tmp.ReadData(s);
            bitmap->Assign(&tmp);
        },
        [bitmap](TStream& s) { bitmap->WriteData(s); }, hasData);
}
} // namespace

void DefineSpriteBitmaps(TFiler* filer, TBitmap* bitmap, TBitmap* mask, bool maskStored,
                         TBitmap* ancestorBitmap, TBitmap* ancestorMask) {
    DefineOne(filer, "BitmapData", bitmap, ancestorBitmap);
    // A linked mask is rebuilt from the bitmap whenever the bitmap changes, so only an unlinked
    // mask needs its pixels stored.
    if (maskStored) DefineOne(filer, "MaskData", mask, ancestorMask);
}

// Cells are numbered from 1, row by row. Index 1, any lower index, and a grid with fewer than one
// column all give the top-left corner.
TPoint SpriteCellOrigin(int glyphIndex, int glyphsX, int cellW, int cellH) {
    if (glyphIndex <= 1 || glyphsX < 1) return {0, 0};
    int column, row;
    const int c = glyphIndex % glyphsX;
    row = glyphIndex / glyphsX;
    // A remainder of 0 means the last column of row index/glyphsX; any other remainder puts the
    // cell in the next row. With glyphsX 4: index 5 gives c 1, row 2, column 1, so the origin is
    // (0, cellH); index 4 gives c 0, row 1, column 4, so the origin is (3*cellW, 0).
    if (c != 0) {
        ++row;
        column = c;
    } else {
        column = glyphsX;
    }
    return {cellW * (column - 1), cellH * (row - 1)};
}

namespace {
// Throws before the caller changes any field, so a rejected value leaves the grid as it was.
void CheckGlyphValue(const char* name, int value) {
    if (value < 1)
        throw ERangeError(std::string(name) + " must be 1 or more (" + std::to_string(value) + ")");
}
} // namespace

// ---- bitmap sprite
// -----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomBitmapSprite, [](auto&) {})

TqelCustomBitmapSprite::TqelCustomBitmapSprite(TComponent* owner)
    : TqelSprite(owner), FOwnBitmap(std::make_unique<TBitmap>()), FOwnMask(std::make_unique<TBitmap>()) {
    // The working pointers refer to the owned bitmaps. Only the bitmap, not the mask, is hooked to
    // report its changes.
    FBitmap = FOwnBitmap.get();
    FMask = FOwnMask.get();
    FBitmap->SetOnChange(TNotifyEvent(this, &TqelCustomBitmapSprite::BitmapChanged));
}

// No owned bitmaps are made and no OnChange is hooked. FShared blocks SetBitmap, SetMask, mask
// rebuilding and pixel streaming for this sprite.
TqelCustomBitmapSprite::TqelCustomBitmapSprite(TqelBitmapSpriteFactory* factory, TBitmap* bitmap,
                                               TBitmap* mask)
    : TqelSprite(factory), FBitmap(bitmap), FMask(mask), FShared(true) {}

TqelCustomBitmapSprite::~TqelCustomBitmapSprite() {
    // Marking the sprite as destroying makes SetBitmap ignore late calls. Clearing the owned
    // bitmap's OnChange keeps its destruction, which happens after this body, from calling back
    // into this sprite.
    IncludeState(csDestroying);
    if (FOwnBitmap) FOwnBitmap->SetOnChange(nullptr);
}

void TqelCustomBitmapSprite::SetBitmap(TBitmap* value) {
    if (IsDestroying() || FShared || value == FBitmap) return;
    // The notification is switched off while copying, so nothing the copy reports reaches
    // BitmapChanged partway through. It is restored on both paths; a failed copy rethrows without
    // calling BitmapChanged.
    FBitmap->SetOnChange(nullptr);
    try {
        FBitmap->Assign(value);
    } catch (...) {
        FBitmap->SetOnChange(TNotifyEvent(this, &TqelCustomBitmapSprite::BitmapChanged));
        throw;
    }
    FBitmap->SetOnChange(TNotifyEvent(this, &TqelCustomBitmapSprite::BitmapChanged));
    BitmapChanged(this);
}

void TqelCustomBitmapSprite::SetMask(TBitmap* value) {
    if (FShared || value == FMask) return;
    FMask->Assign(value);
    // A mask assigned by hand is unlinked, so a later bitmap change will not overwrite it with a
    // rebuilt mask.
    FMaskLinked = false;
    BitmapChanged(this);
}

void TqelCustomBitmapSprite::SetMaskLinked(bool value) {
    if (value == FMaskLinked) return;
    FMaskLinked = value;
    // Turning the link on rebuilds the mask at once through BitmapChanged.
    BitmapChanged(this);
}

void TqelCustomBitmapSprite::ApplySize() {
    // One cell's size is the bitmap's size divided by the grid, using integer division. For
    // example, 130x64 with GlyphsX 4 and GlyphsY 2 gives 32x32 cells, and the two spare pixel
    // columns are never shown. An empty bitmap gives 0x0.
    const int w = FBitmap->Empty() ? 0 : FBitmap->GetWidth() / FGlyphsX;
    const int h = FBitmap->Empty() ? 0 : FBitmap->GetHeight() / FGlyphsY;
    if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
}

void TqelCustomBitmapSprite::BitmapChanged(TObject*) {
    ApplySize();
    // A shared sprite never rebuilds the mask, because the mask belongs to the factory.
    if (FMaskLinked && !FShared) SpriteMask(FBitmap, FMask);
    TqelSprite::Changed(this);
}

void TqelCustomBitmapSprite::SetGlyphIndex(TqelSpriteGlyphIndex value) {
    CheckGlyphValue("GlyphIndex", value);
    // An index past the cell count is ignored without an error. The count is a 64-bit product, so
    // large grids do not overflow int.
    if (value == FGlyphIndex || value > CellCount()) return;
    FGlyphIndex = value;
    Changed(this);
}

void TqelCustomBitmapSprite::SetGlyphsX(TqelSpriteGlyphIndex value) {
    CheckGlyphValue("GlyphsX", value);
    if (value == FGlyphsX) return;
    FGlyphsX = value;
    // When the smaller grid no longer reaches the current index, the index goes back to 1 before
    // the cell size is recomputed.
    if (CellCount() < FGlyphIndex) FGlyphIndex = 1;
    ApplySize();
    Changed(this);
}

void TqelCustomBitmapSprite::SetGlyphsY(TqelSpriteGlyphIndex value) {
    CheckGlyphValue("GlyphsY", value);
    if (value == FGlyphsY) return;
    FGlyphsY = value;
    if (CellCount() < FGlyphIndex) FGlyphIndex = 1;
    ApplySize();
    Changed(this);
}

void TqelCustomBitmapSprite::Animate(int frame) {
    if (FrameAnimated(frame) && FAnimateGlyphs && CellCount() > 1) {
        // Steps through cells 1..CellCount and wraps to 1; for example, with 8 cells, 8 is
        // followed by 1. A single-cell grid never steps.
        FGlyphIndex = FGlyphIndex >= CellCount() ? 1 : FGlyphIndex + 1;
        SetDirty(true);
    }
    TqelSprite::Animate(frame);
}

void TqelCustomBitmapSprite::Draw(TCanvas* canvas) {
    if (FBitmap->Empty() || GetWidth() <= 0 || GetHeight() <= 0) return;
    // Only the current cell is drawn: the source origin is that cell's corner in the bitmap, and
    // the sprite's size is one cell.
    const TPoint cell = CellOrigin();
    TCanvas* bc = FBitmap->GetCanvas();
    // The bitmap's canvas stays locked for the whole masked copy and is unlocked on both the
    // normal and the error path.
    bc->Lock();
    try {
        DrawMasked(canvas->GetHandle(), GetLeft(), GetTop(), GetWidth(), GetHeight(), bc->GetHandle(), cell.X,
                   cell.Y, FMask);
    } catch (...) {
        bc->Unlock();
        throw;
    }
    bc->Unlock();
}

bool TqelCustomBitmapSprite::HitTest(TPoint p) const {
    if (!TqelSprite::HitTest(p)) return false;
    // The mask is tested at the point taken relative to the sprite's top-left corner.
    return MaskHit(FMask, {p.X - GetLeft(), p.Y - GetTop()});
}

void TqelCustomBitmapSprite::DefineProperties(TFiler* filer) {
    TqelSprite::DefineProperties(filer);
    // Shared sprites stream no pixels, because their pictures are the factory's.
    if (FShared) return;
    // The ancestor's pictures are compared only when the ancestor is a bitmap sprite; otherwise
    // every non-empty picture is written.
    auto* anc = dynamic_cast<TqelCustomBitmapSprite*>(filer->Ancestor());
    DefineSpriteBitmaps(filer, FBitmap, FMask, !FMaskLinked, anc ? anc->FBitmap : nullptr,
                        anc ? anc->FMask : nullptr);
}

QEL_IMPLEMENT_CLASS(TqelBitmapSprite, [](auto& c) {
    using T = TqelCustomBitmapSprite;
    c.Property("AnimateGlyphs", &T::GetAnimateGlyphs, &T::SetAnimateGlyphs).Default(false);
    c.Object("Bitmap", &T::GetBitmap, &T::SetBitmap);
    // The grid before the index and the mask before its link, so that a form reads back what it wrote.
    c.Property("GlyphsX", &T::GetGlyphsX, &T::SetGlyphsX).Default(1);
    c.Property("GlyphsY", &T::GetGlyphsY, &T::SetGlyphsY).Default(1);
    c.Property("GlyphIndex", &T::GetGlyphIndex, &T::SetGlyphIndex).Default(1);
    c.Object("Mask", &T::GetMask, &T::SetMask);
    // Attached to Mask, so the mask is written only while it is unlinked.
    c.Stored(&T::IsMaskStored);
    c.Property("MaskLinked", &T::GetMaskLinked, &T::SetMaskLinked).Default(false);
})

// ---- shared bitmap sprite ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSharedBitmapSprite, [](auto& c) {
    using T = TqelCustomBitmapSprite;
    // No Bitmap, Mask or MaskLinked is published, because a shared sprite's pictures come from its
    // factory.
    c.Property("AnimateGlyphs", &T::GetAnimateGlyphs, &T::SetAnimateGlyphs).Default(false);
    c.Property("GlyphsX", &T::GetGlyphsX, &T::SetGlyphsX).Default(1);
    c.Property("GlyphsY", &T::GetGlyphsY, &T::SetGlyphsY).Default(1);
    c.Property("GlyphIndex", &T::GetGlyphIndex, &T::SetGlyphIndex).Default(1);
})

TqelSharedBitmapSprite::TqelSharedBitmapSprite(TComponent* owner) : TqelCustomBitmapSprite(owner) {}

void TqelSharedBitmapSprite::Changed(TObject* sender) {
    // A change sent by the owner (the factory, for a shared sprite) re-runs BitmapChanged, which
    // resizes the sprite to the factory's current cells. BitmapChanged ends in the qualified base
    // Changed, so it does not come back through this override.
    if (sender && sender == Owner() && Shared()) {
        BitmapChanged(this);
        return;
    }
    TqelCustomBitmapSprite::Changed(sender);
}

// ---- factory -------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelBitmapSpriteFactory, [](auto& c) {
    using T = TqelBitmapSpriteFactory;
    c.Property("AnimateGlyphs", &T::GetAnimateGlyphs, &T::SetAnimateGlyphs).Default(false);
    c.Object("Bitmap", &T::GetBitmap, &T::SetBitmap);
    c.Property("GlyphsX", &T::GetGlyphsX, &T::SetGlyphsX).Default(1);
    c.Property("GlyphsY", &T::GetGlyphsY, &T::SetGlyphsY).Default(1);
    c.Property("GlyphIndex", &T::GetGlyphIndex, &T::SetGlyphIndex).Default(1);
    c.Object("Mask", &T::GetMask, &T::SetMask);
    c.Stored(&T::IsMaskStored);
    c.Property("MaskLinked", &T::GetMaskLinked, &T::SetMaskLinked).Default(false);
    c.Object("Mover", &T::GetMover, &T::SetMover);
    c.Property("SpriteLeft", &T::GetSpriteLeft, &T::SetSpriteLeft).Default(0);
    c.Property("SpriteList", &T::GetSpriteListRef, &T::SetSpriteListRef);
    c.Property("SpriteTop", &T::GetSpriteTop, &T::SetSpriteTop).Default(0);
    c.Event("OnChange", &T::GetOnChange, &T::SetOnChange);
})

TqelBitmapSpriteFactory::TqelBitmapSpriteFactory(TComponent* owner)
    : TqelSpriteFactory(owner), FBitmap(std::make_unique<TBitmap>()), FMask(std::make_unique<TBitmap>()) {
    // Changes to the factory's bitmap drive ComputeCells, the rebuild of a linked mask, and the
    // factory's Changed.
    FBitmap->SetOnChange(TNotifyEvent(this, &TqelBitmapSpriteFactory::BitmapChanged));
}

TqelBitmapSpriteFactory::~TqelBitmapSpriteFactory() {
    // The destroying state and the cleared notification come before the sprites are destroyed, so
    // no bitmap change reaches BitmapChanged during teardown.
    IncludeState(csDestroying);
    FBitmap->SetOnChange(nullptr);
    // The sprites use the bitmap and mask objects themselves: they go before those do.
    DestroyComponents();
}

void TqelBitmapSpriteFactory::ComputeCells() {
    // Uses the same integer division as the sprite's ApplySize; an empty bitmap gives 0x0 cells,
    // which CreateSprite gives to new sprites.
    FCellWidth = FBitmap->Empty() ? 0 : FBitmap->GetWidth() / FGlyphsX;
    FCellHeight = FBitmap->Empty() ? 0 : FBitmap->GetHeight() / FGlyphsY;
}

void TqelBitmapSpriteFactory::BitmapChanged(TObject*) {
    ComputeCells();
    if (FMaskLinked) SpriteMask(FBitmap.get(), FMask.get());
    Changed();
}

void TqelBitmapSpriteFactory::SetMask(TBitmap* value) {
    if (value == FMask.get()) return;
    FMask->Assign(value);
    // A hand-set mask is unlinked, so later bitmap changes keep it.
    FMaskLinked = false;
}

void TqelBitmapSpriteFactory::SetMaskLinked(bool value) {
    FMaskLinked = value;
    // A newly linked mask is rebuilt at once; unlinking keeps the current mask pixels.
    if (value) SpriteMask(FBitmap.get(), FMask.get());
}

void TqelBitmapSpriteFactory::SetGlyphIndex(TqelSpriteGlyphIndex value) {
    CheckGlyphValue("GlyphIndex", value);
    // Same rule as the sprite's GlyphIndex: out-of-grid values are ignored, and the product is
    // computed in 64 bits.
    if (value == FGlyphIndex || value > static_cast<int64_t>(FGlyphsX) * FGlyphsY) return;
    FGlyphIndex = value;
}

void TqelBitmapSpriteFactory::SetGlyphsX(TqelSpriteGlyphIndex value) {
    CheckGlyphValue("GlyphsX", value);
    if (value == FGlyphsX) return;
    FGlyphsX = value;
    // When the grid shrinks below the current index, the index goes back to 1.
    if (static_cast<int64_t>(FGlyphsX) * FGlyphsY < FGlyphIndex) FGlyphIndex = 1;
    ComputeCells();
}

void TqelBitmapSpriteFactory::SetGlyphsY(TqelSpriteGlyphIndex value) {
    CheckGlyphValue("GlyphsY", value);
    if (value == FGlyphsY) return;
    FGlyphsY = value;
    if (static_cast<int64_t>(FGlyphsX) * FGlyphsY < FGlyphIndex) FGlyphIndex = 1;
    ComputeCells();
}

TqelSprite* TqelBitmapSpriteFactory::CreateSprite() {
    // The new sprite shares the factory's bitmap and mask objects, and the factory is its owner,
    // so DestroyComponents removes it.
    auto* s = new TqelSharedBitmapSprite(this, FBitmap.get(), FMask.get());
    try {
        s->SetAnimateGlyphs(FAnimateGlyphs);
        // Grid sizes are set before the index, so the index is checked against the final grid.
        s->SetGlyphsX(FGlyphsX);
        s->SetGlyphsY(FGlyphsY);
        s->SetGlyphIndex(FGlyphIndex);
        s->SetMover(GetMover());
        // The sprite starts at the factory's SpriteLeft and SpriteTop, sized to one factory cell.
        s->SetBounds(FSpriteLeft, FSpriteTop, FCellWidth, FCellHeight);
        if (GetSpriteList()) s->SetSpriteList(GetSpriteList());
    } catch (...) {
        // If any setter throws, the half-built sprite is deleted and the error passes on.
        delete s;
        throw;
    }
    return s;
}

void TqelBitmapSpriteFactory::DefineProperties(TFiler* filer) {
    TqelSpriteFactory::DefineProperties(filer);
    auto* anc = dynamic_cast<TqelBitmapSpriteFactory*>(filer->Ancestor());
    DefineSpriteBitmaps(filer, FBitmap.get(), FMask.get(), !FMaskLinked, anc ? anc->FBitmap.get() : nullptr,
                        anc ? anc->FMask.get() : nullptr);
}

// A uint8_t count caps each call at 255 sprites. Without a list, no sprites are made.
void TqelBitmapSpriteFactory::CreateSprites(uint8_t count) {
    TqelSpriteList* list = GetSpriteList();
    if (!list) return;
    // The update bracket makes the list report once for the whole batch. EndUpdate also runs when
    // a sprite fails, and the sprites made before the failure remain.
    list->BeginUpdate();
    try {
        for (int i = 0; i < count; ++i) CreateSprite();
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
}

} // namespace qel
