/*
 * Declares the panel, bevel, image, scroll box and speed button controls, plus two free drawing
 * helpers that take all their inputs as parameters. Each control keeps its display settings in
 * protected F-fields whose defaults are set in the class, and exposes them through Get/Set pairs;
 * the inline setters only store the value. TImage and TSpeedButton each own one graphic object
 * through a unique_ptr and take new content through that object's Assign rather than swapping the
 * pointer, and each declares a handler for changes to it. TSpeedButton keeps its pressed state,
 * group index and drag flag next to the glyph settings that DrawButtonGlyph receives as arguments.
 */
#pragma once
// Panels, images, scroll boxes, bevels and the speed button.
#include <memory>

#include "platform/controls/stdctrls.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"

namespace qel {

// TBevelCut serves both the inner and the outer bevel of a panel, so each of the two can be cut
// independently.
QEL_ENUM(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace)
QEL_ENUM(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer)
QEL_ENUM(TBevelStyle, bsLowered, bsRaised)

// Draws `width` rings around `rect` (top-left edges in topColor, bottom-right in bottomColor) and
// shrinks `rect` by them.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

// A new panel has a single raised outer bevel one pixel wide, no inner bevel, no border and
// centred alignment.
class TCustomPanel : public TCustomControl {
    QEL_CLASS(TCustomPanel, TCustomControl)
    explicit TCustomPanel(TComponent* owner);
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TBevelCut GetBevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut v);
    TBevelCut GetBevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut v);
    int GetBevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int v);
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool GetLocked() const { return FLocked; }
    // Stores the flag only; unlike the out-of-line setters, nothing else is touched here.
    void SetLocked(bool v) { FLocked = v; }
    bool GetFullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool v) { FFullRepaint = v; }
    void AdjustClientRect(TRect& rect) override;
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    TBorderStyle FBorderStyle = bsNone;
    bool FLocked = false;
    bool FFullRepaint = true;
};

// Adds only the inherited constructor, so it behaves exactly as TCustomPanel does.
class TPanel : public TCustomPanel {
    QEL_CLASS(TPanel, TCustomPanel)
    using TCustomPanel::TCustomPanel;
};

// A new bevel is a lowered box.
class TBevel : public TGraphicControl {
    QEL_CLASS(TBevel, TGraphicControl)
    explicit TBevel(TComponent* owner);
    TBevelShape GetShape() const { return FShape; }
    void SetShape(TBevelShape v);
    TBevelStyle GetStyle() const { return FStyle; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

class TImage : public TGraphicControl {
    QEL_CLASS(TImage, TGraphicControl)
    explicit TImage(TComponent* owner);
    ~TImage() override;
    TPicture* GetPicture() const { return FPicture.get(); }
    // Passes v to Assign on the owned picture, so FPicture keeps pointing at the same object and
    // the caller keeps ownership of v.
    void SetPicture(TPicture* v) { FPicture->Assign(v); }
    bool GetStretch() const { return FStretch; }
    void SetStretch(bool v);
    bool GetCenter() const { return FCenter; }
    void SetCenter(bool v);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool v);
    bool GetProportional() const { return FProportional; }
    void SetProportional(bool v);
    bool GetIncrementalDisplay() const { return FIncrementalDisplay; }
    void SetIncrementalDisplay(bool v) { FIncrementalDisplay = v; }
    // The rectangle the picture is drawn into.
    TRect DestRect() const;
    bool CanAutoSize(int& newWidth, int& newHeight) override;

protected:
    void Paint() override;
    void PictureChanged(TObject* sender);
    // Owned by the image and destroyed with it; a pointer from GetPicture is valid only while the
    // image lives.
    std::unique_ptr<TPicture> FPicture;
    bool FStretch = false;
    bool FCenter = false;
    bool FTransparent = false;
    bool FProportional = false;
    bool FIncrementalDisplay = false;
};

class TScrollBox : public TScrollingWinControl {
    QEL_CLASS(TScrollBox, TScrollingWinControl)
    explicit TScrollBox(TComponent* owner);
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    TBorderStyle FBorderStyle = bsSingle;
};

// ---- speed button
// ------------------------------------------------------------------------------------------

QEL_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)
QEL_ENUM(TButtonState, bsUp, bsDisabled, bsDown, bsExclusive)

// Lays out a glyph (a strip of NumGlyphs images: up, disabled, down, exclusive; the bottom-left pixel
// is transparent) and a caption inside `area` as speed and bitmap buttons do: centred together, or
// with Margin pixels between the glyph and its edge, Spacing pixels between glyph and caption. Draws
// the glyph image for `state` (a one-image glyph is embossed when disabled) and returns the rectangle
// the caption goes into.
TRect DrawButtonGlyph(HDC dc, TFont* font, TBitmap* glyph, int numGlyphs, const std::string& caption,
                      TButtonLayout layout, int margin, int spacing, TRect area, TButtonState state);

// A new speed button is up, transparent and in group 0, with a one-image glyph on the left,
// Spacing 4 and Margin -1.
class TSpeedButton : public TGraphicControl {
    QEL_CLASS(TSpeedButton, TGraphicControl)
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;
    bool GetAllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool v);
    int GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v);
    bool GetDown() const { return FDown; }
    void SetDown(bool v);
    bool GetFlat() const { return FFlat; }
    void SetFlat(bool v);
    TBitmap* GetGlyph() const { return FGlyph.get(); }
    // As with TImage::SetPicture, the owned bitmap receives v through Assign and the pointer in
    // FGlyph never changes.
    void SetGlyph(TBitmap* v) { FGlyph->Assign(v); }
    int GetNumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int v);
    TButtonLayout GetLayout() const { return FLayout; }
    void SetLayout(TButtonLayout v);
    int GetMargin() const { return FMargin; }
    void SetMargin(int v);
    int GetSpacing() const { return FSpacing; }
    void SetSpacing(int v);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool v);
    TButtonState State() const { return FState; }
    bool MouseInControl() const { return FMouseInControl; }
    void Click() override;
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void UpdateExclusive();
    void GlyphChanged(TObject* sender);
    // Takes an area and a state as DrawButtonGlyph does, but hands the caption rectangle back
    // through textRect instead of returning it.
    void DrawGlyph(HDC dc, TRect area, TButtonState state, TRect& textRect);
    // Holds a strip of NumGlyphs images in the up, disabled, down and exclusive order that
    // DrawButtonGlyph expects.
    std::unique_ptr<TBitmap> FGlyph;
    int FGroupIndex = 0;
    bool FDown = false;
    bool FAllowAllUp = false;
    bool FFlat = false;
    int FNumGlyphs = 1;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FTransparent = true;
    TButtonState FState = bsUp;
    bool FDragging = false;
};

} // namespace qel
