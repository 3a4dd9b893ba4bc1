#pragma once
// The background description a control owns: nothing, a gradient, or a picture placed in one of seven
// ways. The owner installs one change handler and draws the tile only when it is not empty:
//
//   FTile = std::make_unique<TqelTileBack>();
//   FTile->SetOnChange(TNotifyEvent(this, &TMyList::TileChanged));   // style, gradient or picture
//   ...
//   if (!FTile->IsEmpty()) FTile->Draw(Canvas(), GetClientRect());
#include <memory>

#include "foundation/gradient.h"
#include "platform/graphics/picture.h"

namespace qel {

QEL_ENUM(TqelTileBackStyle, tbsNone, tbsGradient, tbsPicCenter, tbsPicClip, tbsPicFit, tbsPicHeight,
         tbsPicStretch, tbsPicTile, tbsPicWidth)

class TqelTileBack : public TPersistent {
    QEL_CLASS(TqelTileBack, TPersistent)
    TqelTileBack();
    ~TqelTileBack() override;
    TqelTileBack(const TqelTileBack&) = delete;
    TqelTileBack& operator=(const TqelTileBack&) = delete;

    TqelGradient* GetGradient() const { return FGradient.get(); }
    // Assigns into the owned gradient.
    void SetGradient(TqelGradient* value);
    TPicture* GetPicture() const { return FPicture.get(); }
    // Assigns into the owned picture.
    void SetPicture(TPicture* value);
    TqelTileBackStyle GetStyle() const { return FStyle; }
    void SetStyle(TqelTileBackStyle value);

    TNotifyEvent GetOnChange() const { return FOnChange; }
    // The same handler hears changes of the style, the gradient and the picture.
    void SetOnChange(TNotifyEvent handler);

    // From another tile background: the style as it is (without notification), then the gradient and
    // the picture through their setters.
    void Assign(TPersistent* source) override;

    // True for tbsNone, and for the picture styles other than tbsPicCenter while the picture has no
    // graphic, an empty one or one without area.
    bool IsEmpty() const;
    void Draw(TCanvas* canvas, const TRect& rect);

private:
    bool HasPicture() const;
    void DrawPicture(TCanvas* canvas, const TRect& rect);

    std::unique_ptr<TqelGradient> FGradient;
    std::unique_ptr<TPicture> FPicture;
    TqelTileBackStyle FStyle = tbsNone;
    TNotifyEvent FOnChange;
};

} // namespace qel
