#pragma once
// The sprite samples page: a sprite surface and a button list that swaps the surface's sprite list
// between five samples (bouncing balls, donuts on a path, a sprite factory, a rich effect sprite and
// text and shape sprites), a frame-rate box, a performance display and the factory's own buttons.
#include <memory>

#include "buttons/button_list.h"
#include "buttons/spin.h"
#include "platform/controls/extctrls.h"
#include "platform/graphics/imagelist.h"
#include "shell/demo_forms.h"
#include "sprites/bitmap_sprites.h"
#include "sprites/effect_sprites.h"
#include "sprites/shape_sprite.h"
#include "sprites/sprite_surface.h"
#include "sprites/text_sprite.h"

namespace qel {

class TfrmDemo510 : public TfrmSub {
    QEL_CLASS(TfrmDemo510, TfrmSub)
    using TfrmSub::TfrmSub;
    ~TfrmDemo510() override;

    TqelSpriteSurface* qelSpriteSurface1 = nullptr;
    TqelButtonList* qelButtonList1 = nullptr;
    TImageList* ImageList1 = nullptr;
    TqelSpriteList* qelSpriteList1 = nullptr; // bouncing balls
    TqelSpriteList* qelSpriteList2 = nullptr; // donuts on a path
    TqelSpriteList* qelSpriteList3 = nullptr; // the factory's sprites
    TqelSpriteList* qelSpriteList4 = nullptr; // the rich effect sprite
    TqelSpriteList* qelSpriteList5 = nullptr; // text and shape
    TqelBitmapSpriteFactory* qelBitmapSpriteFactory1 = nullptr;
    TqelRichEffectSprite* qelRichEffectSprite1 = nullptr;
    TqelSpinEdit* speFramesPerSec = nullptr;
    TCheckBox* chkShowPerformance = nullptr;
    TPanel* pnlFactory = nullptr;
    TButton* btnAdd20 = nullptr;
    TButton* btnClear = nullptr;
    TButton* btnChangeImage = nullptr;
    TLabel* lblCount = nullptr;

    // The donut path: x from 50 to 290 and y from 50 to 190 in steps of 10, clockwise from (50, 50),
    // the top-right and bottom-left corners given twice (78 points).
    static std::vector<TPoint> DonutPath();

    void ButtonListSelectItem(TObject* Sender, TqelButtonListItem* Item);
    void FramesPerSecChange(TObject* Sender);
    void ShowPerformanceClick(TObject* Sender);
    void BallsAnimateBegin(TObject* Sender);
    void FactoryAnimateBegin(TObject* Sender);
    void FactoryAnimateEnd(TObject* Sender);
    void Add20Click(TObject* Sender);
    void ClearClick(TObject* Sender);
    void ChangeImageClick(TObject* Sender);
    void DogClick(TObject* Sender);

protected:
    void AfterStreaming() override;

private:
    // Places a sprite at random inside the surface with random velocities in [lo, hi].
    void Scatter(TqelSprite* sprite, int lo, int hi);
    void ShowCount();
    std::unique_ptr<TBitmap> FStarBlue, FStarRed, FDogMedium, FDogLarge;
};

} // namespace qel
