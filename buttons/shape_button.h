#pragma once
// A windowless button whose whole look comes from an image list: one image each for the flat, raised
// (pointer over), pressed and disabled looks, and a mask image whose non-white pixels are the only part
// of the rectangle that reacts to the mouse. Elsewhere clicks and hovering reach what lies beneath.
//
//   auto* b = new TqelShapeButton(form);
//   b->SetParent(form);
//   b->SetImageList(faces);          // faces: flat, raised, pressed, disabled, mask
//   b->SetIndexFlat(0);
//   b->SetIndexUp(1);
//   b->SetIndexDown(2);
//   b->SetIndexDisabled(3);
//   b->SetIndexMouseMask(4);         // without it the up image's transparent colour outlines the button
//   b->SetCaption("&Go");
#include <memory>

#include "platform/controls/controls.h"
#include "platform/graphics/imagelist.h"
#include "resources/wave_sound.h"

namespace qel {

QEL_ENUM(TqelShapeState, ssUp, ssDisabled, ssDown)

class TqelCustomShapeButton : public TGraphicControl {
    QEL_CLASS(TqelCustomShapeButton, TGraphicControl)
    explicit TqelCustomShapeButton(TComponent* owner);
    ~TqelCustomShapeButton() override;

    TCustomImageList* GetImageList() const { return FImageList; }
    void SetImageList(TCustomImageList* value);
    int GetIndexUp() const { return FIndexUp; }
    void SetIndexUp(int value);
    int GetIndexFlat() const { return FIndexFlat; }
    void SetIndexFlat(int value);
    int GetIndexDown() const { return FIndexDown; }
    void SetIndexDown(int value);
    int GetIndexDisabled() const { return FIndexDisabled; }
    void SetIndexDisabled(int value);
    int GetIndexMouseMask() const { return FIndexMouseMask; }
    void SetIndexMouseMask(int value);
    bool GetPopup() const { return FPopup; }
    void SetPopup(bool value);
    // Whether size and font follow form scaling (fixed size while False).
    bool GetScaled() const { return FScaled; }
    void SetScaled(bool value);
    int GetOffsetUpX() const { return FOffsetUpX; }
    void SetOffsetUpX(int value) { SetOffset(FOffsetUpX, value); }
    int GetOffsetUpY() const { return FOffsetUpY; }
    void SetOffsetUpY(int value) { SetOffset(FOffsetUpY, value); }
    int GetOffsetDownX() const { return FOffsetDownX; }
    void SetOffsetDownX(int value) { SetOffset(FOffsetDownX, value); }
    int GetOffsetDownY() const { return FOffsetDownY; }
    void SetOffsetDownY(int value) { SetOffset(FOffsetDownY, value); }
    TqelCustomWaveList* GetSoundList() const { return FSoundList; }
    void SetSoundList(TqelCustomWaveList* value);
    int GetSoundOver() const { return FSoundOver; }
    void SetSoundOver(int value) { FSoundOver = value; }
    int GetSoundDown() const { return FSoundDown; }
    void SetSoundDown(int value) { FSoundDown = value; }

    TqelShapeState ShapeState() const { return FShapeState; }
    bool PointerOver() const { return FPointerOver; }
    bool LeftDown() const { return FLeftDown; }
    int ImageCount() const { return FImageCount; }
    // The reactive area: black pixels react (empty when nothing can).
    TBitmap* MouseMask() const { return FMouseMask.get(); }
    // Whether a point in client coordinates lies on the reactive area.
    bool Inside(int x, int y) const;
    // The image drawn for the current state and pointer, or -1 when no valid image applies.
    int FaceIndex() const;
    // Where the face and caption go for the current state and pointer.
    TRect FaceRect() const;

    // From another shape button: its look, images, offsets, handlers and size (not its position, its
    // scaling, sounds, action or popup menu).
    void Assign(TPersistent* source) override;
    void Dispatch(TMessage& message) override;
    void ChangeScale(int m, int d) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void DoMouseEnter() override;
    void DoMouseLeave() override;
    void ImageListChange(TObject* sender);
    void RebuildMask();
    bool ValidIndex(int index) const { return index >= 0 && index < FImageCount; }
    bool CursorInside() const;
    void SetState(TqelShapeState state);
    void SetOffset(int& field, int value);
    void PlaySound(int index);

    TCustomImageList* FImageList = nullptr;
    std::unique_ptr<TChangeLink> FChangeLink;
    std::unique_ptr<TBitmap> FMouseMask;
    TqelCustomWaveList* FSoundList = nullptr;
    int FIndexUp = -1;
    int FIndexFlat = -1;
    int FIndexDown = -1;
    int FIndexDisabled = -1;
    int FIndexMouseMask = -1;
    int FOffsetUpX = -1;
    int FOffsetUpY = -1;
    int FOffsetDownX = 1;
    int FOffsetDownY = 1;
    int FSoundOver = -1;
    int FSoundDown = -1;
    int FImageCount = 0;
    TqelShapeState FShapeState = ssUp;
    bool FPopup = true;
    bool FScaled = false;
    bool FPointerOver = false;
    bool FLeftDown = false;
};

class TqelShapeButton : public TqelCustomShapeButton {
    QEL_CLASS(TqelShapeButton, TqelCustomShapeButton)
    using TqelCustomShapeButton::TqelCustomShapeButton;
};

} // namespace qel
