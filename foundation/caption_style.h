#pragma once
// Persistent descriptions of a caption effect (light and dark copies of the text around it) and of a
// border drawn round text, shared by the labels, the text sprites and the effects image. The owner
// installs one change handler and reads the margin the effect needs around the text:
//
//   FCaptionStyle->SetOnChange(TNotifyEvent(this, &TMyLabel::StyleChanged));
//   rect.Inflate(FCaptionStyle->GetMargin(), FCaptionStyle->GetMargin());
#include "platform/core/events.h"
#include "platform/graphics/graphics.h"

namespace qel {

QEL_ENUM(TqelCaptionEffect, ceNormal, ceRaised, ceLowered, ceEmbossRaised, ceEmbossLowered, ceShadowed)
QEL_ENUM(TqelBorderEffect, beNone, beLine, beRaised, beLowered, beFrameRaised, beFrameLowered)

class TqelCaptionStyle : public TPersistent {
    QEL_CLASS(TqelCaptionStyle, TPersistent)
    TqelCaptionStyle() = default;

    TqelCaptionEffect GetEffect() const { return FEffect; }
    void SetEffect(TqelCaptionEffect value);
    TColor GetColorHighlight() const { return FColorHighlight; }
    void SetColorHighlight(TColor value);
    TColor GetColorShadow() const { return FColorShadow; }
    void SetColorShadow(TColor value);
    // Displacement of the copies in pixels.
    int GetOffset() const { return FOffset; }
    void SetOffset(int value);

    // Room the effect needs on every side of the text: 0 plain, twice the offset for the raised,
    // lowered and embossed looks, the offset for a shadow.
    int GetMargin() const { return FMargin; }

    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent handler) { FOnChange = handler; }

    void Assign(TPersistent* source) override;

private:
    void UpdateMargin();
    void Changed();

    TqelCaptionEffect FEffect = ceNormal;
    TColor FColorHighlight = clBtnHighlight;
    TColor FColorShadow = clBtnShadow;
    int FOffset = 1;
    int FMargin = 0;
    TNotifyEvent FOnChange;
};

class TqelBorderStyle : public TPersistent {
    QEL_CLASS(TqelBorderStyle, TPersistent)
    TqelBorderStyle() = default;

    TqelBorderEffect GetEffect() const { return FEffect; }
    void SetEffect(TqelBorderEffect value);
    TColor GetColorHighlight() const { return FColorHighlight; }
    void SetColorHighlight(TColor value);
    TColor GetColorShadow() const { return FColorShadow; }
    void SetColorShadow(TColor value);
    // Pen width, 1 and up (smaller values are taken as 1).
    int GetWidth() const { return FWidth; }
    void SetWidth(int value);

    // Room the border needs on every side: 0 without border, width div 2 + 1 for the line, raised and
    // lowered borders, 2 * width + 1 for the two frames.
    int GetMargin() const { return FMargin; }

    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent handler) { FOnChange = handler; }

    void Assign(TPersistent* source) override;

private:
    void UpdateMargin();
    void Changed();

    TqelBorderEffect FEffect = beNone;
    TColor FColorHighlight = clBtnHighlight;
    TColor FColorShadow = clBtnShadow;
    int FWidth = 1;
    int FMargin = 0;
    TNotifyEvent FOnChange;
};

} // namespace qel
