#pragma once
// Effect sprites compose a picture and a caption (and, for the rich kind, a block of rich text) into a
// composed image, and reveal every new composition with a transition effect played by the effect
// engine's worker into the sprite's private effect buffer.
//
//   auto* s = new TqelEffectSprite(form);
//   s->SetBounds(10, 10, 120, 90);
//   s->SetEffect(qtfWipeClockwise);
//   s->GetPicture()->LoadFromFile("dog.jpg");   // composes; the effect starts with the next frame
//   s->SetCaption("Rex");
//   s->SetSpriteList(list);
//
// The worker is created suspended and resumed in every animated frame; the frame draws the effect
// buffer only when it can try-lock its canvas. A compose stops a running effect first. Workers that
// ended are released later (never from inside their own end notification).
#include <memory>
#include <string>
#include <vector>

#include "effects/effects_image.h"
#include "effects/transition_engine.h"
#include "foundation/caption_style.h"
#include "platform/controls/stdctrls.h"
#include "platform/graphics/imagelist.h"
#include "platform/graphics/picture.h"
#include "resources/persistent_memory.h"
#include "sprites/sprite.h"

namespace qel {

class TqelRichEdit;

class TqelCustomEffectSprite : public TqelSprite {
    QEL_CLASS(TqelCustomEffectSprite, TqelSprite)
    explicit TqelCustomEffectSprite(TComponent* owner);
    ~TqelCustomEffectSprite() override;

    void SetWidth(int value);
    void SetHeight(int value);
    TPicture* GetPicture() const { return FPicture.get(); }
    void SetPicture(TPicture* value);
    TCustomImageList* GetImageList() const { return FImageList; }
    void SetImageList(TCustomImageList* value);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    TqelPictureSize GetPictureSize() const { return FPictureSize; }
    void SetPictureSize(TqelPictureSize value);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TqelTransitionEffect GetEffect() const { return FEffect; }
    void SetEffect(TqelTransitionEffect value) { FEffect = value; }
    const TqelEffectSelection& GetEffectSelection() const { return FEffectSelection; }
    void SetEffectSelection(const TqelEffectSelection& value) { FEffectSelection = value; }
    int GetEffectSelIndex() const { return FEffectSelIndex; }
    // Values below -1 are held at -1.
    void SetEffectSelIndex(int value) { FEffectSelIndex = value < -1 ? -1 : value; }
    TqelEffectSize GetEffectSize() const { return FEffectSize; }
    void SetEffectSize(TqelEffectSize value) { FEffectSize = value; }
    uint16_t GetEffectSpeed() const { return FEffectSpeed; }
    void SetEffectSpeed(uint16_t value) { FEffectSpeed = value; }
    uint16_t GetEffectPause() const { return FEffectPause; }
    void SetEffectPause(uint16_t value) { FEffectPause = value; }
    bool GetShowPicture() const { return FShowPicture; }
    void SetShowPicture(bool value);
    bool GetShowText() const { return FShowText; }
    void SetShowText(bool value);

    // Update bracket: composing and starting are only requested inside.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    TBitmap* ComposedImage() const { return FComposed.get(); }
    TBitmap* ComposedMask() const { return FComposedMask.get(); }
    TBitmap* EffectBuffer() const { return FEffectBuffer.get(); }
    TqelTransitionThread* EffectThread() const { return FThread.get(); }
    bool EffectPending() const { return FEffectPending; }
    int EndedThreads() const { return static_cast<int>(FEnded.size()); }
    TqelPictureSize ResolvedPictureSize() const { return FResolved; }

    // Virtual operations, in slot order.
    virtual void DrawPicture(const TRect& rect);
    virtual void DrawCaption(const TRect& rect) {}
    virtual void StartEffect();
    virtual void StopEffect();
    virtual void EffectDone(TObject* sender);
    virtual void Compose();
    virtual void Clear();
    virtual void EffectEnd();
    virtual bool HasCaption() const { return false; }
    virtual bool IsEmpty() const;

    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool value) override;
    void Animate(int frame) override;
    void CheckMovedToEdge() override;
    void AnimateBegin() override;
    void AnimateEnd() override;
    bool HitTest(TPoint p) const override;
    void Draw(TCanvas* canvas) override;
    void Loaded() override;
    void DefineProperties(TFiler* filer) override;

    QEL_EVENT(TqelCancelEvent, OnEffectStep)
    QEL_EVENT(TNotifyEvent, OnEffectEnd)
    QEL_EVENT(TqelCancelEvent, OnAnimateNext)

protected:
    void Notification(TComponent* component, TOperation operation) override;
    bool GoingAway() const;
    void PictureChanged(TObject* sender);
    void ImagesChanged(TObject* sender);
    void CancelQuery(TObject* sender, bool& cancel);
    void ReleaseEnded();
    // Set by the descendants' caption setters.
    bool FComposeRequested = false;

private:
    void ReadSelections(TReader* reader);
    void WriteSelections(TWriter* writer);

    std::unique_ptr<TPicture> FPicture;
    TCustomImageList* FImageList = nullptr;
    std::unique_ptr<TChangeLink> FImageLink;
    int FImageIndex = -1;
    TqelPictureSize FPictureSize = qpsCenterBestFit;
    TqelPictureSize FResolved = qpsCenterBestFit;
    TColor FColor = clBtnFace;
    bool FTransparent = false;
    TqelTransitionEffect FEffect = qtfNone;
    TqelEffectSelection FEffectSelection;
    int FEffectSelIndex = -1;
    TqelEffectSize FEffectSize = 8;
    uint16_t FEffectSpeed = 500;
    uint16_t FEffectPause = 0;
    bool FShowPicture = true;
    bool FShowText = true;
    std::unique_ptr<TBitmap> FComposed, FComposedMask, FPictureBitmap, FEffectBuffer, FEffectMask;
    std::unique_ptr<TqelTransitionThread> FThread;
    std::vector<std::unique_ptr<TqelTransitionThread>> FEnded;
    bool FFirstDraw = true;
    bool FComposing = false;
    bool FEffectPending = false;
    bool FStopping = false;
    bool FEndPending = false;
    bool FTransparencyOff = false;
    bool FStartRequested = false;
    bool FDestroyingSprite = false;
    int FUpdateCount = 0;
};

class TqelEffectSprite : public TqelCustomEffectSprite {
    QEL_CLASS(TqelEffectSprite, TqelCustomEffectSprite)
    explicit TqelEffectSprite(TComponent* owner);
    ~TqelEffectSprite() override;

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

    void Clear() override;
    bool HasCaption() const override { return !FCaption.empty(); }
    void DrawCaption(const TRect& rect) override;
    virtual void DrawCaptionText(TCanvas* canvas, TRect& rect, unsigned flags);
    virtual void CaptionChanged();

private:
    void StyleChanged(TObject*) { CaptionChanged(); }

    std::string FCaption;
    std::unique_ptr<TqelCaptionStyle> FCaptionStyle;
    std::unique_ptr<TFont> FFont;
    TAlignment FAlignment = taCenter;
    TTextLayout FLayout = tlCenter;
    bool FWordWrap = true;
    TBiDiMode FBiDiMode = bdLeftToRight;
};

// A block of rich text (RTF bytes) with a hidden rich edit that renders it.
class TqelRichText : public TqelPersistentMemory {
    QEL_CLASS(TqelRichText, TqelPersistentMemory)
    TqelRichText();
    ~TqelRichText() override;
    // Renders the whole text into `rect` of `canvas`, aligned by `layout`, over a key-coloured bitmap
    // drawn masked (so only the text shows).
    void Draw(TCanvas* canvas, const TRect& rect, TTextLayout layout);
    // The hidden rich edit that renders the text (made on first use).
    TqelRichEdit* Editor();

protected:
    void Changed() override;

private:
    std::unique_ptr<TqelRichEdit> FEditor;
};

class TqelRichEffectSprite : public TqelEffectSprite {
    QEL_CLASS(TqelRichEffectSprite, TqelEffectSprite)
    explicit TqelRichEffectSprite(TComponent* owner);
    ~TqelRichEffectSprite() override;

    TqelRichText* GetRichText() const { return FRichText.get(); }
    // Nil clears the block; another block is copied.
    void SetRichText(TqelRichText* value);

    void Clear() override;
    bool HasCaption() const override;
    void DrawCaption(const TRect& rect) override;

private:
    void RichTextChanged(TObject*) { Compose(); }
    std::unique_ptr<TqelRichText> FRichText;
};

} // namespace qel
