#pragma once
// Bitmap sprites show one cell of a picture grid through a mask; a factory makes shared bitmap sprites
// in numbers from one picture and one mask.
//
//   auto* ball = new TqelBitmapSprite(form);
//   ball->GetBitmap()->LoadFromFile("balls.bmp");   // 4 x 2 cells of 32 x 32
//   ball->SetGlyphsX(4); ball->SetGlyphsY(2);
//   ball->SetMaskLinked(true);                        // the mask follows the bitmap's key colour
//   ball->SetAnimateGlyphs(true);                     // cells 1..8, then 1 again
//   ball->SetSpriteList(list);
//
//   factory->SetSpriteList(list);
//   factory->CreateSprites(20);                       // 20 sprites, one change notification of the list
#include <memory>

#include "platform/graphics/bitmap.h"
#include "sprites/sprite.h"

namespace qel {

// Defines "BitmapData" and "MaskData" (the latter only when `maskStored`) for a sprite or factory's
// pictures, in the bitmap's own stream format; an ancestor with the same pixels writes nothing.
void DefineSpriteBitmaps(TFiler* filer, TBitmap* bitmap, TBitmap* mask, bool maskStored,
                         TBitmap* ancestorBitmap, TBitmap* ancestorMask);

class TqelBitmapSpriteFactory;

using TqelSpriteGlyphIndex = int; // 1 or more

// The top-left corner of cell `glyphIndex` (counted row by row from 1) of a grid with `glyphsX` cells per
// row, for cells of cellW x cellH.
TPoint SpriteCellOrigin(int glyphIndex, int glyphsX, int cellW, int cellH);

class TqelCustomBitmapSprite : public TqelSprite {
    QEL_CLASS(TqelCustomBitmapSprite, TqelSprite)
    explicit TqelCustomBitmapSprite(TComponent* owner);
    // A shared sprite owned by `factory`, using the factory's bitmap and mask objects themselves.
    TqelCustomBitmapSprite(TqelBitmapSpriteFactory* factory, TBitmap* bitmap, TBitmap* mask);
    ~TqelCustomBitmapSprite() override;

    TBitmap* GetBitmap() const { return FBitmap; }
    void SetBitmap(TBitmap* value);
    TBitmap* GetMask() const { return FMask; }
    void SetMask(TBitmap* value);
    bool GetMaskLinked() const { return FMaskLinked; }
    void SetMaskLinked(bool value);
    bool IsMaskStored() const { return !FMaskLinked; }
    TqelSpriteGlyphIndex GetGlyphsX() const { return FGlyphsX; }
    // Values below 1 raise ERangeError and change nothing.
    void SetGlyphsX(TqelSpriteGlyphIndex value);
    TqelSpriteGlyphIndex GetGlyphsY() const { return FGlyphsY; }
    void SetGlyphsY(TqelSpriteGlyphIndex value);
    TqelSpriteGlyphIndex GetGlyphIndex() const { return FGlyphIndex; }
    // Ignored beyond the grid; values below 1 raise ERangeError.
    void SetGlyphIndex(TqelSpriteGlyphIndex value);
    bool GetAnimateGlyphs() const { return FAnimateGlyphs; }
    void SetAnimateGlyphs(bool value) { FAnimateGlyphs = value; }
    bool Shared() const { return FShared; }
    int64_t CellCount() const { return static_cast<int64_t>(FGlyphsX) * FGlyphsY; }
    TPoint CellOrigin() const { return SpriteCellOrigin(FGlyphIndex, FGlyphsX, GetWidth(), GetHeight()); }

    void Animate(int frame) override;
    void Draw(TCanvas* canvas) override;
    bool HitTest(TPoint p) const override;
    // The pictures themselves ("BitmapData", and "MaskData" unless linked): the platform's bitmap
    // property writes no pixels of its own.
    void DefineProperties(TFiler* filer) override;

protected:
    // Re-applies the size, rebuilds a linked mask and announces the change.
    void BitmapChanged(TObject* sender);
    void ApplySize();

private:
    TBitmap* FBitmap;
    TBitmap* FMask;
    std::unique_ptr<TBitmap> FOwnBitmap, FOwnMask;
    bool FMaskLinked = false;
    TqelSpriteGlyphIndex FGlyphsX = 1, FGlyphsY = 1, FGlyphIndex = 1;
    bool FAnimateGlyphs = false;
    bool FShared = false;
};

class TqelBitmapSprite : public TqelCustomBitmapSprite {
    QEL_CLASS(TqelBitmapSprite, TqelCustomBitmapSprite)
    explicit TqelBitmapSprite(TComponent* owner) : TqelCustomBitmapSprite(owner) {}
};

class TqelSharedBitmapSprite : public TqelCustomBitmapSprite {
    QEL_CLASS(TqelSharedBitmapSprite, TqelCustomBitmapSprite)
    // Made by a factory (shared); constructed otherwise it keeps a bitmap of its own.
    explicit TqelSharedBitmapSprite(TComponent* owner);
    TqelSharedBitmapSprite(TqelBitmapSpriteFactory* factory, TBitmap* bitmap, TBitmap* mask)
        : TqelCustomBitmapSprite(factory, bitmap, mask) {}
    // The factory's change re-reads the shared bitmap.
    void Changed(TObject* sender) override;
};

class TqelBitmapSpriteFactory : public TqelSpriteFactory {
    QEL_CLASS(TqelBitmapSpriteFactory, TqelSpriteFactory)
    explicit TqelBitmapSpriteFactory(TComponent* owner);
    ~TqelBitmapSpriteFactory() override;

    TBitmap* GetBitmap() const { return FBitmap.get(); }
    void SetBitmap(TBitmap* value) { FBitmap->Assign(value); }
    TBitmap* GetMask() const { return FMask.get(); }
    void SetMask(TBitmap* value);
    bool GetMaskLinked() const { return FMaskLinked; }
    void SetMaskLinked(bool value);
    bool IsMaskStored() const { return !FMaskLinked; }
    TqelSpriteGlyphIndex GetGlyphsX() const { return FGlyphsX; }
    void SetGlyphsX(TqelSpriteGlyphIndex value);
    TqelSpriteGlyphIndex GetGlyphsY() const { return FGlyphsY; }
    void SetGlyphsY(TqelSpriteGlyphIndex value);
    TqelSpriteGlyphIndex GetGlyphIndex() const { return FGlyphIndex; }
    void SetGlyphIndex(TqelSpriteGlyphIndex value);
    bool GetAnimateGlyphs() const { return FAnimateGlyphs; }
    void SetAnimateGlyphs(bool value) { FAnimateGlyphs = value; }
    int GetSpriteLeft() const { return FSpriteLeft; }
    void SetSpriteLeft(int value) { FSpriteLeft = value; }
    int GetSpriteTop() const { return FSpriteTop; }
    void SetSpriteTop(int value) { FSpriteTop = value; }
    int CellWidth() const { return FCellWidth; }
    int CellHeight() const { return FCellHeight; }
    // Published through the base's reference.
    TqelSpriteList* GetSpriteListRef() const { return GetSpriteList(); }
    void SetSpriteListRef(TqelSpriteList* value) { SetSpriteList(value); }

    TqelSprite* CreateSprite() override;
    void DefineProperties(TFiler* filer) override;
    // `count` sprites in one update of the list (nothing without a list).
    void CreateSprites(uint8_t count);

private:
    void BitmapChanged(TObject* sender);
    void ComputeCells();

    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TBitmap> FMask;
    bool FMaskLinked = false;
    TqelSpriteGlyphIndex FGlyphsX = 1, FGlyphsY = 1, FGlyphIndex = 1;
    bool FAnimateGlyphs = false;
    int FSpriteLeft = 0, FSpriteTop = 0;
    int FCellWidth = 0, FCellHeight = 0;
};

} // namespace qel
