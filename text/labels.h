#pragma once
// Graphic labels with caption effects. TqelRotLabel draws its caption turned by any whole angle
// (anticlockwise about the text's top-left corner), with light and dark copies for a raised, lowered,
// embossed or shadowed look and a border that turns with the text; with AutoSize it takes the size of
// the turned text and, with RotateCenter, keeps its centre where it was:
//
//   auto* l = new TqelRotLabel(form);
//   l->SetParent(form);
//   l->SetCaption("REVEALED !");
//   l->GetCaptionStyle()->SetEffect(ceEmbossLowered);
//   l->SetAngle(90);
#include <array>
#include <memory>

#include "foundation/caption_style.h"
#include "platform/controls/stdctrls.h"

namespace qel {

// Whole degrees, 0 to 359.
using TqelDegrees = int;

class TqelRotLabel : public TCustomLabel {
    QEL_CLASS(TqelRotLabel, TCustomLabel)
    explicit TqelRotLabel(TComponent* owner);
    ~TqelRotLabel() override;

    TqelDegrees GetAngle() const { return FAngle; }
    // Any whole number is taken modulo 360 into 0..359.
    void SetAngle(TqelDegrees value);
    TqelBorderStyle* GetBorderStyle() const { return FBorderStyle.get(); }
    void SetBorderStyle(TqelBorderStyle* value) { FBorderStyle->Assign(value); }
    TqelCaptionStyle* GetCaptionStyle() const { return FCaptionStyle.get(); }
    void SetCaptionStyle(TqelCaptionStyle* value) { FCaptionStyle->Assign(value); }
    bool GetRotateCenter() const { return FRotateCenter; }
    void SetRotateCenter(bool value);

    // Where the caption's top-left reference point lies and the corners of the turned text
    // rectangle (the fifth repeats the first), in client coordinates.
    TPoint TextOrigin() const { return FOrigin; }
    const std::array<TPoint, 5>& Corners() const { return FCorners; }

    // The offset of the effect copies for an angle and a signed offset.
    static TPoint EffectOffset(TqelDegrees angle, int offset);
    // The corner indexes of the two polylines of a raised or lowered border: the first covers the
    // edges facing the top-left of the screen.
    static std::array<int, 3> FirstBorderLine(TqelDegrees angle);
    static std::array<int, 3> SecondBorderLine(TqelDegrees angle);

protected:
    void Paint() override;
    void AdjustBounds() override;
    void Loaded() override;

private:
    void StyleChanged(TObject* sender);
    // Measures the turned caption, places the corners and, with AutoSize, resizes the label.
    void UpdateBounds();
    void SelectRotatedFont(TCanvas* canvas);
    std::string DrawnText() const;
    void DrawBorder(TCanvas* canvas);
    void DrawCaption(TCanvas* canvas);

    TqelDegrees FAngle = 0;
    bool FRotateCenter = true;
    std::unique_ptr<TqelBorderStyle> FBorderStyle;
    std::unique_ptr<TqelCaptionStyle> FCaptionStyle;
    double FSin = 0.0;
    double FCos = 1.0;
    TPoint FOrigin;
    std::array<TPoint, 5> FCorners{};
};

} // namespace qel
