#pragma once
// A shape sprite: a bevelled rectangle, rounded rectangle or ellipse (or their square and circle forms)
// with a caption inside.
//
//   auto* s = new TqelShapeSprite(form);
//   s->SetShape(qstRoundRect);
//   s->SetBevelOuter(bvRaised); s->SetBevelWidth(2);
//   s->SetCaption("Hello");
//   s->SetSpriteList(list);
#include <memory>
#include <string>

#include "platform/controls/extctrls.h"
#include "sprites/sprite.h"

namespace qel {

QEL_ENUM(TqelShapeType, qstRectangle, qstSquare, qstRoundRect, qstRoundSquare, qstEllipse, qstCircle)
QEL_ENUM(TqelVerticalAlign, vaTop, vaCenter, vaBottom)

using TqelCornerWidth = int; // 0 or more

// The platform's default font: "MS Sans Serif", height -11, window text, default character set, no style.
bool IsPlatformDefaultFont(const TFont* font);

// Where the caption goes inside the frame rectangle `frame` of a shape with corner radius `r`: inset by
// 1, then by round(r (1 - 1/sqrt 2)) for round shapes or by the ellipse's inscribed-rectangle margins
// (halves rounded to even).
TRect ShapeTextRect(TqelShapeType shape, TRect frame, int r);

class TqelShapeSprite : public TqelSprite {
    QEL_CLASS(TqelShapeSprite, TqelSprite)
    explicit TqelShapeSprite(TComponent* owner);
    ~TqelShapeSprite() override;

    void SetWidth(int value);
    void SetHeight(int value);
    TqelShapeType GetShape() const { return FShape; }
    void SetShape(TqelShapeType value);
    TPen* GetPen() const { return FPen.get(); }
    void SetPen(TPen* value) { FPen->Assign(value); }
    TBrush* GetBrush() const { return FBrush.get(); }
    void SetBrush(TBrush* value) { FBrush->Assign(value); }
    TqelCornerWidth GetCornerWidth() const { return FCornerWidth; }
    // Held at most half the width and half the height (and not below 0).
    void SetCornerWidth(TqelCornerWidth value);
    TBevelCut GetBevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut GetBevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    int GetBevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int GetBorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    TColor GetColorHighlight() const { return FColorHighlight; }
    void SetColorHighlight(TColor value);
    TColor GetColorShadow() const { return FColorShadow; }
    void SetColorShadow(TColor value);
    std::string GetCaption() const { return FCaption; }
    void SetCaption(std::string value);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* value) { FFont->Assign(value); }
    bool IsFontStored() const { return !IsPlatformDefaultFont(FFont.get()); }
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TqelVerticalAlign GetAlignVertical() const { return FAlignVertical; }
    void SetAlignVertical(TqelVerticalAlign value);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);

    void SetBounds(int left, int top, int width, int height) override;
    void Draw(TCanvas* canvas) override;

private:
    void ToolChanged(TObject* sender);
    void DrawRings(TCanvas* canvas, TRect& r, TColor a, TColor b, int width, int radius);

    TqelShapeType FShape = qstRectangle;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TFont> FFont;
    TqelCornerWidth FCornerWidth = 20;
    TBevelCut FBevelOuter = bvNone, FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TColor FColorHighlight = clBtnHighlight, FColorShadow = clBtnShadow;
    std::string FCaption;
    TAlignment FAlignment = taCenter;
    TqelVerticalAlign FAlignVertical = vaCenter;
    bool FWordWrap = false;
};

} // namespace qel
