#pragma once
// A text sprite renders its caption once (with a caption effect) into a text image and can scroll the
// text inside its rectangle frame by frame.
//
//   auto* t = new TqelTextSprite(form);
//   t->SetCaption("Hello sprites");
//   t->GetCaptionStyle()->SetEffect(ceRaised);
//   t->SetScroll(qtsLeft);                 // enters from the right edge, starts over when it left
//   t->SetSpriteList(list);
#include <memory>
#include <string>

#include "foundation/caption_style.h"
#include "platform/controls/stdctrls.h"
#include "platform/graphics/bitmap.h"
#include "sprites/sprite.h"

namespace qel {

QEL_ENUM(TqelTextScrollDirection, qtsNone, qtsLeft, qtsRight, qtsUp, qtsDown)

// DrawText flags of a caption: word break when wrapping, tab expansion, no prefix, the alignment, and
// the right-to-left adjustments of `bidi` (right-to-left mirrors left and right and reads right to left).
unsigned SpriteTextFlags(TAlignment alignment, bool wordWrap, TBiDiMode bidi);

class TqelTextSprite : public TqelSprite {
    QEL_CLASS(TqelTextSprite, TqelSprite)
    explicit TqelTextSprite(TComponent* owner);
    ~TqelTextSprite() override;

    std::string GetCaption() const { return FCaption; }
    void SetCaption(std::string value);
    TqelCaptionStyle* GetCaptionStyle() const { return FCaptionStyle.get(); }
    void SetCaptionStyle(TqelCaptionStyle* value);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* value);
    bool IsFontStored() const;
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TTextLayout GetLayout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    TBiDiMode GetBiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode value);
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TqelTextScrollDirection GetScroll() const { return FScroll; }
    void SetScroll(TqelTextScrollDirection value) { FScroll = value; }
    uint8_t GetScrollPixelsPerFrame() const { return FScrollPixelsPerFrame; }
    void SetScrollPixelsPerFrame(uint8_t value) { FScrollPixelsPerFrame = value; }
    void SetWidth(int value);
    void SetHeight(int value);
    // Stored only when AutoSize is off (otherwise the text gives the size).
    bool IsSizeStored() const { return !FAutoSize; }

    TBitmap* TextImage() const { return FTextImage.get(); }
    TBitmap* TextMask() const { return FTextMask.get(); }
    TPoint ScrollOffset() const { return {FScrollX, FScrollY}; }

    void RenderText();

    void Animate(int frame) override;
    void AnimateBegin() override;
    void AnimateEnd() override;
    void Draw(TCanvas* canvas) override;
    bool HitTest(TPoint p) const override;
    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;

private:
    void StyleChanged(TObject* sender);
    void Rerender();

    std::string FCaption;
    std::unique_ptr<TqelCaptionStyle> FCaptionStyle;
    std::unique_ptr<TFont> FFont;
    TAlignment FAlignment = taCenter;
    TTextLayout FLayout = tlTop;
    bool FWordWrap = false;
    TBiDiMode FBiDiMode = bdLeftToRight;
    bool FAutoSize = true;
    TColor FColor = clBtnFace;
    bool FTransparent = true;
    TqelTextScrollDirection FScroll = qtsNone;
    uint8_t FScrollPixelsPerFrame = 1;
    std::unique_ptr<TBitmap> FTextImage;
    std::unique_ptr<TBitmap> FTextMask;
    int FScrollX = 0, FScrollY = 0;
    bool FAutoSizing = false;
};

} // namespace qel
