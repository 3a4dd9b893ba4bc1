/*
 * Draws one of six shapes with the sprite's pen and brush, optionally adds outer bevel, border and
 * inner bevel rings inside the outline, then writes the caption into a text rectangle inset to fit
 * that shape. Each setter clamps its value, returns early when nothing changes and otherwise calls
 * Changed. Edits made directly to the owned pen, brush or font reach Changed through ToolChanged.
 * SetBounds re-applies the corner width so it stays within the new size. The setters for vertical
 * alignment and word wrap adjust each other so that a centred caption is always single-line.
 */
#include "sprites/shape_sprite.h"

#include <algorithm>
#include <cmath>

#include "foundation/graphics_helpers.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"

namespace qel {

// Checks for a fixed face name, a height of -11, clWindowText, no style and the charset of a
// freshly built TFont; all five must match.
bool IsPlatformDefaultFont(const TFont* font) {
    TFont def;
    return font->GetName() == "MS Sans Serif" && font->GetHeight() == -11 &&
           font->GetColor() == clWindowText && font->GetCharset() == def.GetCharset() &&
           font->GetStyle().Empty();
}

namespace {
bool RoundShape(TqelShapeType s) {
    return s == qstRoundRect || s == qstRoundSquare;
}
bool EllipseShape(TqelShapeType s) {
    return s == qstEllipse || s == qstCircle;
}
int RoundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

TRect ShapeTextRect(TqelShapeType shape, TRect r, int radius) {
    // The 1-pixel inset is applied first, so the shape-specific insets below are measured from the
    // shrunk rectangle.
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    if (RoundShape(shape)) {
        // Moves in to where the 45° diagonal meets the corner arc: radius 20 gives 20 × 0.2929 ≈
        // 5.86, rounded to 6 on each side.
        const int t = RoundEven(radius * (1.0 - 1.0 / std::sqrt(2.0)));
        r = {r.Left + t, r.Top + t, r.Right - t, r.Bottom - t};
    } else if (EllipseShape(shape)) {
        // The largest rectangle inside an ellipse, with its corners on the 45° lines, has
        // half-sides hw/√2 and hh/√2. For width 100, hw = 50 and 50/√2 ≈ 35.36 rounds to 35, so dx
        // = 15.
        const int hw = r.Width() / 2, hh = r.Height() / 2;
        const int dx = hw - RoundEven(hw / std::sqrt(2.0));
        const int dy = hh - RoundEven(hh / std::sqrt(2.0));
        r = {r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy};
    }
    return r;
}

// These defaults (185 × 41, corner 20, and so on) are the values that streaming treats as default;
// IsFontStored decides separately whether the font is written.
QEL_IMPLEMENT_CLASS(TqelShapeSprite, [](auto& c) {
    using T = TqelShapeSprite;
    c.Property("Alignment", &T::GetAlignment, &T::SetAlignment).Default(taCenter);
    c.Property("AlignVertical", &T::GetAlignVertical, &T::SetAlignVertical).Default(vaCenter);
    c.Property("BevelInner", &T::GetBevelInner, &T::SetBevelInner).Default(bvNone);
    c.Property("BevelOuter", &T::GetBevelOuter, &T::SetBevelOuter).Default(bvNone);
    c.Property("BevelWidth", &T::GetBevelWidth, &T::SetBevelWidth).Default(1);
    c.Property("BorderWidth", &T::GetBorderWidth, &T::SetBorderWidth).Default(0);
    c.Object("Brush", &T::GetBrush, &T::SetBrush);
    c.Property("Caption", &T::GetCaption, &T::SetCaption);
    c.Property("ColorHighlight", &T::GetColorHighlight, &T::SetColorHighlight).Default(clBtnHighlight);
    c.Property("ColorShadow", &T::GetColorShadow, &T::SetColorShadow).Default(clBtnShadow);
    c.Property("CornerWidth", &T::GetCornerWidth, &T::SetCornerWidth).Default(20);
    c.Object("Font", &T::GetFont, &T::SetFont);
    c.Stored(&T::IsFontStored);
    c.Property("Height", &TqelSprite::GetHeight, &T::SetHeight).Default(41);
    c.Object("Pen", &T::GetPen, &T::SetPen);
    c.Property("Shape", &T::GetShape, &T::SetShape).Default(qstRectangle);
    c.Property("Width", &TqelSprite::GetWidth, &T::SetWidth).Default(185);
    c.Property("WordWrap", &T::GetWordWrap, &T::SetWordWrap).Default(false);
})

TqelShapeSprite::TqelShapeSprite(TComponent* owner)
    : TqelSprite(owner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()),
      FFont(std::make_unique<TFont>()) {
    FBrush->SetColor(clBtnFace);
    // A change made directly to the pen, brush or font, such as FBrush->SetColor, triggers a
    // redraw through ToolChanged.
    FPen->SetOnChange(TNotifyEvent(this, &TqelShapeSprite::ToolChanged));
    FBrush->SetOnChange(TNotifyEvent(this, &TqelShapeSprite::ToolChanged));
    FFont->SetOnChange(TNotifyEvent(this, &TqelShapeSprite::ToolChanged));
    FLeft = 0;
    FTop = 0;
    // Calls the base SetBounds, so the corner-width clamp in this class's override does not run
    // during construction.
    TqelSprite::SetBounds(0, 0, 185, 41);
}

TqelShapeSprite::~TqelShapeSprite() {
    IncludeState(csDestroying);
    // The pen, brush and font outlive this body, so their handlers are cleared to keep a late
    // change notification from reaching this sprite.
    FPen->SetOnChange(nullptr);
    FBrush->SetOnChange(nullptr);
    FFont->SetOnChange(nullptr);
}

void TqelShapeSprite::ToolChanged(TObject*) {
    Changed(this);
}

void TqelShapeSprite::SetWidth(int value) {
    if (value != GetWidth()) SetBounds(GetLeft(), GetTop(), value, GetHeight());
}

void TqelShapeSprite::SetHeight(int value) {
    if (value != GetHeight()) SetBounds(GetLeft(), GetTop(), GetWidth(), value);
}

void TqelShapeSprite::SetBounds(int left, int top, int width, int height) {
    TqelSprite::SetBounds(left, top, width, height);
    // Re-clamps the current corner width to the new size: after a resize to 185 × 30, a corner of
    // 20 becomes 15.
    SetCornerWidth(FCornerWidth);
}

void TqelShapeSprite::SetCornerWidth(TqelCornerWidth value) {
    // Clamps to the range 0..min(height/2, width/2); at 185 × 41 a request for 30 becomes 20. If
    // the size is negative, the result is held at 0.
    value = std::max(0, std::min({value, GetHeight() / 2, GetWidth() / 2}));
    if (value == FCornerWidth) return;
    FCornerWidth = value;
    Changed(this);
}

// Generates setters that ignore an unchanged value and otherwise store it and notify.
#define QEL_SHAPE_SETTER(Name, Type, Field)                                                                  \
    void TqelShapeSprite::Set##Name(Type value) {                                                            \
        if (value == Field) return;                                                                          \
        Field = value;                                                                                       \
        Changed(this);                                                                                       \
    }
QEL_SHAPE_SETTER(Shape, TqelShapeType, FShape)
QEL_SHAPE_SETTER(BevelOuter, TBevelCut, FBevelOuter)
QEL_SHAPE_SETTER(BevelInner, TBevelCut, FBevelInner)
QEL_SHAPE_SETTER(ColorHighlight, TColor, FColorHighlight)
QEL_SHAPE_SETTER(ColorShadow, TColor, FColorShadow)
QEL_SHAPE_SETTER(Alignment, TAlignment, FAlignment)
#undef QEL_SHAPE_SETTER

void TqelShapeSprite::SetBevelWidth(int value) {
    // Negative widths are held at 0, and DrawRings draws nothing for 0.
    value = std::max(0, value);
    if (value == FBevelWidth) return;
    FBevelWidth = value;
    Changed(this);
}

void TqelShapeSprite::SetBorderWidth(int value) {
    value = std::max(0, value);
    if (value == FBorderWidth) return;
    FBorderWidth = value;
    Changed(this);
}

void TqelShapeSprite::SetCaption(std::string value) {
    if (value == FCaption) return;
    FCaption = std::move(value);
    Changed(this);
}

void TqelShapeSprite::SetAlignVertical(TqelVerticalAlign value) {
    if (value == FAlignVertical) return;
    FAlignVertical = value;
    // The unwrapped branch of Draw adds DT_VCENTER only alongside DT_SINGLELINE, so centring turns
    // wrapping off.
    if (value == vaCenter) FWordWrap = false;
    Changed(this);
}

void TqelShapeSprite::SetWordWrap(bool value) {
    if (value == FWordWrap) return;
    FWordWrap = value;
    // Turning wrapping on moves a centred caption to the top, because the wrapped branch of Draw
    // has no centring case.
    if (value && FAlignVertical == vaCenter) FAlignVertical = vaTop;
    Changed(this);
}

// Ellipse shapes get an elliptical frame; every other shape gets a rounded frame, with radius 0
// for the sharp-cornered ones.
void TqelShapeSprite::DrawRings(TCanvas* canvas, TRect& r, TColor a, TColor b, int width, int radius) {
    if (width <= 0) return;
    if (EllipseShape(FShape))
        DrawEllipseFrame(canvas, r, a, b, width);
    else
        DrawRoundFrame(canvas, r, a, b, width, RoundShape(FShape) ? radius : 0);
}

void TqelShapeSprite::Draw(TCanvas* canvas) {
    canvas->SetPen(FPen.get());
    canvas->SetBrush(FBrush.get());
    // The outline is centred on the geometry, so the figure is shifted in by p/2 and shrunk by
    // p-1. With p = 3, the offset is 1 and a width of 185 becomes 183.
    const int p = FPen->GetWidth();
    int left = GetLeft() + p / 2, top = GetTop() + p / 2;
    int w = GetWidth() - p + 1, h = GetHeight() - p + 1;
    const int m = std::min(w, h);
    // RoundRect takes corner diameters, hence 2*r below; r never exceeds half the shorter side.
    const int r = std::min(m / 2, FCornerWidth);
    // Square shapes use the shorter side and are centred in the bounds. At 185 × 41 with p = 1, m
    // = 41 and left moves right by 72.
    if (FShape == qstSquare || FShape == qstRoundSquare || FShape == qstCircle) {
        left += (w - m) / 2;
        top += (h - m) / 2;
        w = h = m;
    }
    switch (FShape) {
    case qstRectangle:
    case qstSquare: canvas->Rectangle(left, top, left + w, top + h); break;
    case qstRoundRect:
    case qstRoundSquare: canvas->RoundRect(left, top, left + w, top + h, 2 * r, 2 * r); break;
    case qstEllipse:
    case qstCircle: canvas->Ellipse(left, top, left + w, top + h); break;
    }
    // The rings start just inside the pen outline, and the same frame is passed to every DrawRings
    // call below.
    TRect frame{left + p, top + p, left + w - p - 1, top + h - p - 1};
    // Ring drawing needs copy mode and a solid line, whatever the user's pen mode and style are.
    canvas->GetPen()->SetMode(pmCopy);
    canvas->GetPen()->SetStyle(psSolid);
    if (FBevelOuter != bvNone) {
        const bool lowered = FBevelOuter == bvLowered;
        DrawRings(canvas, frame, lowered ? FColorShadow : FColorHighlight,
                  lowered ? FColorHighlight : FColorShadow, FBevelWidth, r);
    }
    // The border ring is drawn in the brush colour between the outer and inner bevels.
    if (FBorderWidth > 0) DrawRings(canvas, frame, FBrush->GetColor(), FBrush->GetColor(), FBorderWidth, r);
    if (FBevelInner != bvNone) {
        const bool lowered = FBevelInner == bvLowered;
        DrawRings(canvas, frame, lowered ? FColorShadow : FColorHighlight,
                  lowered ? FColorHighlight : FColorShadow, FBevelWidth, r);
    }
    if (FCaption.empty()) return;
    // The rings may have turned the frame inside out on a tiny shape: nothing to write into then.
    const TRect textRect = ShapeTextRect(FShape, frame, r);
    if (textRect.IsEmpty()) return;
    canvas->SetPen(FPen.get());
    canvas->SetBrush(FBrush.get());
    canvas->SetFont(FFont.get());
    canvas->GetBrush()->SetStyle(bsClear);
    UINT flags = DT_EXPANDTABS;
    if (FAlignment == taRightJustify)
        flags |= DT_RIGHT;
    else if (FAlignment == taCenter)
        flags |= DT_CENTER;
    // Makes sure the handle, font and brush are realised before DrawText uses the raw device
    // context.
    canvas->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
    HDC dc = canvas->GetHandle();
    if (FWordWrap) {
        TRect t = textRect;
        // DT_CALCRECT only measures: it sizes t from its top-left corner, and the text is then
        // placed by hand.
        DrawText(dc, FCaption, &t, flags | DT_WORDBREAK | DT_CALCRECT);
        // Keeps the measured width from extending past the text area when a word cannot be broken.
        t.Right = std::min(t.Right, textRect.Right);
        if (FAlignVertical == vaTop) {
            t.Top += 1;
            t.Bottom += 1;
        } else if (FAlignVertical == vaBottom) {
            const int hgt = t.Height();
            t.Bottom = textRect.Bottom;
            t.Top = t.Bottom - hgt;
        }
        // Tall text is pinned to the top edge and then clipped at the bottom on the next line.
        if (t.Top < textRect.Top) {
            const int hgt = t.Height();
            t.Top = textRect.Top;
            t.Bottom = t.Top + hgt;
        }
        t.Bottom = std::min(t.Bottom, textRect.Bottom);
        const int free = textRect.Width() - t.Width();
        if (free > 0) {
            // Centres or right-aligns the measured block within the free width. For example, 40
            // free pixels with centring shift it by 20.
            const int shift = FAlignment == taRightJustify ? free : FAlignment == taCenter ? free / 2 : 0;
            t.Left += shift;
            t.Right += shift;
        }
        DrawText(dc, FCaption, &t, flags | DT_WORDBREAK);
    } else {
        TRect t = textRect;
        // Vertical placement in a single line comes straight from DrawText; vaTop adds no flag.
        const UINT v = FAlignVertical == vaCenter   ? UINT(DT_VCENTER)
                       : FAlignVertical == vaBottom ? UINT(DT_BOTTOM)
                                                    : 0u;
        DrawText(dc, FCaption, &t, flags | DT_SINGLELINE | v);
    }
    // Restores a solid brush after the clear-background text drawing.
    canvas->GetBrush()->SetStyle(bsSolid);
}

} // namespace qel
