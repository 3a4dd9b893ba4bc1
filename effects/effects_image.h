#pragma once
// The effects image: a graphic control that composes its background, a picture and a caption into an
// off-screen frame and reveals every new composition with a transition effect played asynchronously
// in the control's own area.
//
//   auto* img = new TqelEffectsImage(form);
//   img->SetParent(form);
//   img->SetEffect(qtfWipeClockwise);
//   img->SetOnEffectEnd(TNotifyEvent(this, &TMyForm::NextSlide)); // change the picture there
//   img->GetPicture()->LoadFromFile("slide1.bmp");
//
// The first paint composes and plays the first effect; each later change composes at once and plays
// a new effect, cutting a running one short. The worker draws into the control's device context and
// Paint stays idle while it runs. A paint into a memory
// context (a picture of the control taken by a page change) always shows the composition, and as the
// first paint it plays no effect. The finished worker of an effect is released by the image once it
// has ended (at the next effect, stop or destruction), never from inside its own end notification.
#include <memory>
#include <string>
#include <vector>

#include "effects/transition.h"
#include "effects/transition_engine.h"
#include "foundation/caption_style.h"
#include "platform/controls/controls.h"
#include "platform/controls/stdctrls.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"

namespace qel {

class TCustomImageList;

QEL_ENUM(TqelPictureSize, qpsNone, qpsAutoSize, qpsCenter, qpsCenterBestFit, qpsBestFit, qpsStretch)

// The fixed colour that stands for "no picture here" in the image's picture bitmap.
constexpr TColor kqelTransparentKey = static_cast<TColor>(0x00FF80FF);

// Where a picture of `pictureW` x `pictureH` goes in a control of `controlW` x `controlH` for a placement
// mode (qpsCenterBestFit must be resolved first). An empty picture or control gives the client rectangle.
TRect PicturePlacement(TqelPictureSize mode, int pictureW, int pictureH, int controlW, int controlH);
// qpsCenterBestFit becomes qpsBestFit for a picture wider or taller than the control, else qpsCenter.
TqelPictureSize ResolvePictureSize(TqelPictureSize mode, int pictureW, int pictureH, int controlW,
                                   int controlH);

// Draws `text` into `rect` of `canvas` (font already selected) with a caption effect: the light and
// dark copies, then the text in `fontColor`; the embossed looks instead restore what the canvas showed
// before inside the letters. A disabled caption is drawn engraved in the button colours. `flags` are
// DrawText flags. Shared by every control that draws captions with effects over pictures.
void DrawEffectCaption(TCanvas* canvas, const TRect& rect, const std::string& text, unsigned flags,
                       const TqelCaptionStyle& style, TColor fontColor, bool enabled);

class TqelCustomEffectsImage : public TGraphicControl {
    QEL_CLASS(TqelCustomEffectsImage, TGraphicControl)
    explicit TqelCustomEffectsImage(TComponent* owner);
    ~TqelCustomEffectsImage() override;

    TPicture* GetPicture() const { return FPicture.get(); }
    void SetPicture(TPicture* value) { FPicture->Assign(value); }
    TqelPictureSize GetPictureSize() const { return FPictureSize; }
    void SetPictureSize(TqelPictureSize value);
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TTextLayout GetLayout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool GetShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);
    TqelCaptionStyle* GetCaptionStyle() const { return FCaptionStyle.get(); }
    void SetCaptionStyle(TqelCaptionStyle* value);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);

    TqelTransitionEffect GetEffect() const { return FEffect; }
    void SetEffect(TqelTransitionEffect value) { FEffect = value; }
    const TqelEffectSelection& GetEffectSelection() const { return FEffectSelection; }
    void SetEffectSelection(const TqelEffectSelection& value) { FEffectSelection = value; }
    // Kept as given (also while reading a form file, before the selection is read); an index outside
    // the selection restarts at its first entry when an effect is played.
    int GetEffectSelIndex() const { return FEffectSelIndex; }
    void SetEffectSelIndex(int value) { FEffectSelIndex = value; }
    TqelEffectSize GetEffectSize() const { return FEffectSize; }
    void SetEffectSize(TqelEffectSize value) { FEffectSize = value; }
    uint16_t GetEffectSpeed() const { return FEffectSpeed; }
    void SetEffectSpeed(uint16_t value) { FEffectSpeed = value; }
    uint16_t GetEffectPause() const { return FEffectPause; }
    void SetEffectPause(uint16_t value) { FEffectPause = value; }
    bool GetReadOnly() const { return DoGetReadOnly(); }
    void SetReadOnly(bool value) { DoSetReadOnly(value); }
    bool GetSuspendOnAppInactive() const { return FSuspendOnAppInactive; }
    void SetSuspendOnAppInactive(bool value) { FSuspendOnAppInactive = value; }

    // Loads a bitmap resource by name or number (only when the image can be modified).
    void LoadFromResourceName(const std::string& name);
    void LoadFromResourceID(int id);

    // Cut, copy and paste of the picture through the clipboard (also the WM_CUT, WM_COPY and WM_PASTE
    // messages). A paste of a picture that cannot be read raises EInvalidGraphic and keeps the picture.
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();

    // Whether an effect is playing, its worker, and how many ended workers wait for their release.
    bool Playing() const { return FThread != nullptr; }
    TqelTransitionThread* PlayingThread() const { return FThread.get(); }
    int EndedThreads() const { return static_cast<int>(FEnded.size()); }
    // Whether a new composition waits to be revealed, and whether the first paint is still to come.
    bool EffectPending() const { return FEffectPending; }
    bool FirstPaintPending() const { return FFirstPaint; }
    // The composed frame (the picture shown and the source of every effect).
    TBitmap* Frame() const { return FFrame.get(); }
    // The placement mode the last composition resolved to and where it put the picture.
    TqelPictureSize ResolvedPictureSize() const { return FResolvedSize; }
    TRect PictureRect() const { return FPictureRect; }

    // Virtual operations, in slot order.
    virtual void Compose();
    virtual void DrawBackground(TCanvas* canvas);
    virtual void DrawPicture(TCanvas* canvas, const TRect& rect);
    virtual void DrawCaption(TCanvas* canvas);
    virtual void DrawCaptionText(TCanvas* canvas, TRect& rect, unsigned flags);
    virtual bool DoGetReadOnly() const { return FReadOnly; }
    virtual void DoSetReadOnly(bool value) { FReadOnly = value; }
    virtual bool CanModify() { return !GetReadOnly(); }
    virtual void Clear();
    virtual void EffectEnd();
    virtual void Refresh();
    virtual bool HasCaption() const { return !GetCaption().empty(); }
    virtual bool IsEmpty() const;
    virtual void StopEffect();
    virtual void EffectDone(TObject* sender);

    void DefineProperties(TFiler* filer) override;
    void Loaded() override;
    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TNotifyEvent, OnEffectEnd)
    QEL_EVENT(TqelCancelEvent, OnEffectStep)
    QEL_EVENT(TqelCancelEvent, OnAnimateNext)

protected:
    // Called after the picture was changed through the image itself (paste, cut, resource load,
    // clear), not for changes made by the program through Picture.
    virtual void PictureEdited() {}
    void Paint() override;
    void PictureChanged(TObject* sender);
    void StyleChanged(TObject* sender);
    void AppActivate(TObject* sender);
    void AppDeactivate(TObject* sender);
    void CancelQuery(TObject* sender, bool& cancel);
    // Starts the effect a composition left pending when everything allows it.
    void StartPendingEffect();
    // Frees workers that have ended.
    void ReleaseEnded();
    bool GoingAway() const;
    // Paints the parent behind the control into the background bitmap.
    void CaptureBackground();
    void FirstPaint();
    // Paints the control into a memory context (a copy of it taken by someone else).
    void PaintCopy(TMessage& message);

    // Set while composing (also by owners that change the picture without composing each time).
    bool FComposing = false;

private:
    void ReadSelections(TReader* reader);
    void WriteSelections(TWriter* writer);

    std::unique_ptr<TPicture> FPicture;
    std::unique_ptr<TqelCaptionStyle> FCaptionStyle;
    std::unique_ptr<TBitmap> FFrame;
    std::unique_ptr<TBitmap> FPictureBitmap;
    std::unique_ptr<TBitmap> FBackground;
    std::unique_ptr<TControlCanvas> FDestCanvas;
    std::unique_ptr<TqelTransitionThread> FThread;
    std::vector<std::unique_ptr<TqelTransitionThread>> FEnded;
    TqelPictureSize FPictureSize = qpsCenterBestFit;
    TqelPictureSize FResolvedSize = qpsCenterBestFit;
    TRect FPictureRect;
    TAlignment FAlignment = taCenter;
    TTextLayout FLayout = tlCenter;
    bool FWordWrap = true;
    bool FShowAccelChar = true;
    bool FTransparent = false;
    TqelTransitionEffect FEffect = qtfNone;
    TqelEffectSelection FEffectSelection;
    int FEffectSelIndex = -1;
    TqelEffectSize FEffectSize = 8;
    uint16_t FEffectSpeed = 500;
    uint16_t FEffectPause = 0;
    bool FReadOnly = false;
    bool FSuspendOnAppInactive = true;
    bool FFirstPaint = true;
    bool FEffectPending = false;
    bool FCapturing = false;
    bool FLoadingResource = false;
    bool FDestroying = false;
    bool FPaintSkipped = false;
    bool FSuspended = false;
    // Set while a composition must not start its effect, and while painting a copy of the control.
    bool FHoldEffect = false;
    bool FPaintingCopy = false;
};

class TqelEffectsImage : public TqelCustomEffectsImage {
    QEL_CLASS(TqelEffectsImage, TqelCustomEffectsImage)
    explicit TqelEffectsImage(TComponent* owner);
    ~TqelEffectsImage() override;

    TCustomImageList* GetImageList() const { return FImageList; }
    void SetImageList(TCustomImageList* value);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);

    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCustomImageList* FImageList = nullptr;
    int FImageIndex = -1;
};

} // namespace qel
