#pragma once
// Shaped forms: TqelShapeForm cuts its owner form's window to the outline of a picture. Every pixel whose
// colour lies within Tolerance of the picture's transparent colour (its bottom-left pixel) is left out of
// the window region; the picture is painted in the rest. The form can be dragged by any point
// (DragAnywhere) or by one control (DragControl).
//
//   auto* shape = new TqelShapeForm(form);          // the owner must be a form
//   shape->SetParent(form);
//   shape->GetPicture()->LoadFromFile("round.bmp");  // the form's client area takes the picture's size
//   shape->SetDragAnywhere(true);
//   // Shaping starts once the owner form has been loaded (streamed forms do this by themselves):
//   shape->Loaded();
//
// BitmapToRegion is the routine behind it: a window region from a bitmap, read row by row from a
// 32-bit section and built in batches of rectangles.
#include <memory>

#include "platform/controls/forms.h"
#include "platform/graphics/picture.h"

namespace qel {

// The region of `bitmap`'s pixels that are not transparent, moved by `offset`. A pixel is transparent
// when each of its red, green and blue values lies within [T - D, T + D] (clamped to 0..255) of that
// channel, T being the bitmap's transparent colour and D `tolerance`. Null when the bitmap is empty or
// no device context or section can be made for it.
HRGN BitmapToRegion(TBitmap* bitmap, TColor tolerance, TPoint offset = {0, 0});
// The number of rectangles gathered before they are joined to the region.
inline constexpr int kRegionBatch = 2000;

class TqelShapeForm : public TGraphicControl {
    QEL_CLASS(TqelShapeForm, TGraphicControl)
    // EComponentError unless `owner` is a form.
    explicit TqelShapeForm(TComponent* owner);
    ~TqelShapeForm() override;

    bool GetDragAnywhere() const { return FDragAnywhere; }
    void SetDragAnywhere(bool value) { FDragAnywhere = value; }
    // A press inside this control drags the form; setting one clears DragAnywhere.
    TControl* GetDragControl() const { return FDragControl; }
    void SetDragControl(TControl* value);
    TPicture* GetPicture() const { return FPicture.get(); }
    void SetPicture(TPicture* value) { FPicture->Assign(value); }
    TColor GetTolerance() const { return FTolerance; }
    void SetTolerance(TColor value);
    // The copy of the picture that is painted and shaped.
    TBitmap* Bitmap() const { return FBitmap.get(); }
    // Whether the owner form's messages pass through this control.
    bool Hooked() const { return FHooked; }

    // WM_NCHITTEST of the owner form: HTCAPTION where a press drags the form.
    virtual bool HandleFormMessage(TMessage& message);
    // Sets the form's window region to the picture's outline (shaped) or back to the rectangle.
    virtual void ApplyShape(bool shaped);

    void Assign(TPersistent* source) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;
    HPALETTE GetPalette();

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void PictureChanged(TObject* sender);
    void FormWindowProc(TMessage& message);
    void Unhook();

    TForm* FOwnerForm = nullptr;
    std::unique_ptr<TPicture> FPicture;
    std::unique_ptr<TBitmap> FBitmap;
    bool FDragAnywhere = false;
    TControl* FDragControl = nullptr;
    TColor FTolerance = TColor(0x101010);
    bool FHooked = false;
    TWindowProc FOldWindowProc;
    bool FPainting = false;
};

} // namespace qel
