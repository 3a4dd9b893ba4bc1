/*
 * Implements the caption and border styles. Each setter ignores an unchanged value, recomputes the
 * cached margin when the effect or its size input changes, then calls the single change handler so
 * the owner can repaint or relayout. Assign copies every field from a source of the same type,
 * including the cached margin, and reports one change; any other source goes to the base class.
 */
#include "foundation/caption_style.h"

namespace qel {

// The defaults registered here match the field initialisers in the header; keep the two in step
// when either changes.
QEL_IMPLEMENT_CLASS(TqelCaptionStyle, [](auto& c) {
    c.Property("ColorHighlight", &TqelCaptionStyle::GetColorHighlight, &TqelCaptionStyle::SetColorHighlight)
        .Default(clBtnHighlight);
    c.Property("ColorShadow", &TqelCaptionStyle::GetColorShadow, &TqelCaptionStyle::SetColorShadow)
        .Default(clBtnShadow);
    c.Property("Effect", &TqelCaptionStyle::GetEffect, &TqelCaptionStyle::SetEffect).Default(ceNormal);
    c.Property("Offset", &TqelCaptionStyle::GetOffset, &TqelCaptionStyle::SetOffset).Default(1);
})

QEL_IMPLEMENT_CLASS(TqelBorderStyle, [](auto& c) {
    c.Property("ColorHighlight", &TqelBorderStyle::GetColorHighlight, &TqelBorderStyle::SetColorHighlight)
        .Default(clBtnHighlight);
    c.Property("ColorShadow", &TqelBorderStyle::GetColorShadow, &TqelBorderStyle::SetColorShadow)
        .Default(clBtnShadow);
    c.Property("Effect", &TqelBorderStyle::GetEffect, &TqelBorderStyle::SetEffect).Default(beNone);
    c.Property("Width", &TqelBorderStyle::GetWidth, &TqelBorderStyle::SetWidth).Default(1);
})

// ---- caption style -------------------------------------------------------------------------------------

void TqelCaptionStyle::Changed() {
    if (FOnChange) FOnChange(this);
}

// ceNormal needs no room, ceShadowed needs the offset, and every other effect needs twice the
// offset: an offset of 3 gives 6 for ceEmbossRaised and 3 for ceShadowed.
void TqelCaptionStyle::UpdateMargin() {
    switch (FEffect) {
    case ceNormal: FMargin = 0; break;
    case ceShadowed: FMargin = FOffset; break;
    default: FMargin = 2 * FOffset; break;
    }
}

void TqelCaptionStyle::SetEffect(TqelCaptionEffect value) {
    if (value == FEffect) return;
    FEffect = value;
    // The margin is updated before Changed, so a handler reading GetMargin already sees the new
    // value.
    UpdateMargin();
    Changed();
}

void TqelCaptionStyle::SetColorHighlight(TColor value) {
    if (value == FColorHighlight) return;
    FColorHighlight = value;
    Changed();
}

void TqelCaptionStyle::SetColorShadow(TColor value) {
    if (value == FColorShadow) return;
    FColorShadow = value;
    Changed();
}

void TqelCaptionStyle::SetOffset(int value) {
    if (value == FOffset) return;
    FOffset = value;
    UpdateMargin();
    Changed();
}

// FMargin is copied rather than recomputed, which is consistent because the source keeps it in
// step with its own effect and offset. Changed fires even when every copied value was already
// equal.
void TqelCaptionStyle::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TqelCaptionStyle*>(source)) {
        FEffect = s->FEffect;
        FColorHighlight = s->FColorHighlight;
        FColorShadow = s->FColorShadow;
        FOffset = s->FOffset;
        FMargin = s->FMargin;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

// ---- border style --------------------------------------------------------------------------------------

void TqelBorderStyle::Changed() {
    if (FOnChange) FOnChange(this);
}

// The width is divided as an integer: width 3 gives 7 for either frame and 2 for the line, raised
// and lowered borders; width 1 gives 3 and 1.
void TqelBorderStyle::UpdateMargin() {
    switch (FEffect) {
    case beNone: FMargin = 0; break;
    case beFrameRaised:
    case beFrameLowered: FMargin = 2 * FWidth + 1; break;
    default: FMargin = FWidth / 2 + 1; break;
    }
}

void TqelBorderStyle::SetEffect(TqelBorderEffect value) {
    if (value == FEffect) return;
    FEffect = value;
    UpdateMargin();
    Changed();
}

void TqelBorderStyle::SetColorHighlight(TColor value) {
    if (value == FColorHighlight) return;
    FColorHighlight = value;
    Changed();
}

void TqelBorderStyle::SetColorShadow(TColor value) {
    if (value == FColorShadow) return;
    FColorShadow = value;
    Changed();
}

void TqelBorderStyle::SetWidth(int value) {
    // The clamp runs before the equality test, so setting 0 or -5 while the width is already 1
    // changes nothing and raises no change event.
    if (value < 1) value = 1;
    if (value == FWidth) return;
    FWidth = value;
    UpdateMargin();
    Changed();
}

void TqelBorderStyle::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TqelBorderStyle*>(source)) {
        FEffect = s->FEffect;
        FColorHighlight = s->FColorHighlight;
        FColorShadow = s->FColorShadow;
        FWidth = s->FWidth;
        FMargin = s->FMargin;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

} // namespace qel
