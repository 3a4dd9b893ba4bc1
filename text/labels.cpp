/*
 * Implements TqelRotLabel: the published property list, sizing and painting. Style objects report
 * changes to StyleChanged, and caption, font and AutoSize changes arrive through AdjustBounds;
 * both lead to UpdateBounds. UpdateBounds measures the unturned caption, adds the caption and
 * border margins and turns the corners with the cached sine and cosine. It stores FOrigin and
 * FCorners in client coordinates and, with AutoSize, resizes the label. Paint only reads FOrigin
 * and FCorners, so they must be current from UpdateBounds, which is skipped while loading and run
 * once by Loaded.
 */
#include "text/labels.h"

#include <cmath>
#include <numbers>

#include "foundation/graphics_helpers.h"
#include "platform/controls/publish.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelRotLabel, [](auto& c) {
    Publish(c, {"Align", "Anchors"});
    // Always written: a form file keeps the angle even at 0.
    c.Property("Angle", &TqelRotLabel::GetAngle, &TqelRotLabel::SetAngle);
    c.Property("AutoSize", &TControl::GetAutoSize, &TCustomLabel::SetAutoSize).Default(true);
    c.Object("BorderStyle", &TqelRotLabel::GetBorderStyle, &TqelRotLabel::SetBorderStyle);
    Publish(c, {"Caption"});
    c.Object("CaptionStyle", &TqelRotLabel::GetCaptionStyle, &TqelRotLabel::SetCaptionStyle);
    Publish(c, {"Color", "DragCursor", "DragMode", "Enabled", "Font", "ParentColor", "ParentFont",
                "ParentShowHint", "PopupMenu"});
    c.Property("RotateCenter", &TqelRotLabel::GetRotateCenter, &TqelRotLabel::SetRotateCenter).Default(true);
    Publish(c, {"ShowHint"});
    c.Property("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
    Publish(c, {"Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDrag"});
})

TqelRotLabel::TqelRotLabel(TComponent* owner)
    : TCustomLabel(owner), FBorderStyle(std::make_unique<TqelBorderStyle>()),
      FCaptionStyle(std::make_unique<TqelCaptionStyle>()) {
    FShowAccelChar = false;
    SetParentFont(false);
    FFont->SetName("Arial");
    FFont->SetSize(10);
    // Any change to a style, such as its effect or margin, re-runs the sizing, so the label grows
    // or shrinks with it.
    FBorderStyle->SetOnChange(TNotifyEvent(this, &TqelRotLabel::StyleChanged));
    FCaptionStyle->SetOnChange(TNotifyEvent(this, &TqelRotLabel::StyleChanged));
    UpdateBounds();
}

// The unique_ptr members outlive this body, so their change callbacks are cleared before the label
// stops being a valid target.
TqelRotLabel::~TqelRotLabel() {
    FBorderStyle->SetOnChange(nullptr);
    FCaptionStyle->SetOnChange(nullptr);
}

void TqelRotLabel::SetAngle(TqelDegrees value) {
    // The C++ remainder keeps the sign, so -90 gives -90, then 270, while 450 gives 90.
    value %= 360;
    if (value < 0) value += 360;
    if (value == FAngle) return;
    FAngle = value;
    double a = FAngle * std::numbers::pi / 180.0;
    FSin = std::sin(a);
    FCos = std::cos(a);
    UpdateBounds();
}

void TqelRotLabel::SetRotateCenter(bool value) {
    // Only stored; it takes effect at the next UpdateBounds.
    FRotateCenter = value;
}

void TqelRotLabel::StyleChanged(TObject*) {
    UpdateBounds();
}

void TqelRotLabel::AdjustBounds() {
    // Caption, font and AutoSize changes land here.
    UpdateBounds();
}

void TqelRotLabel::Loaded() {
    // The stored position is the one to keep: size once to the text without moving the centre.
    // Not the label's own Loaded: its sizing would move the centre.
    TGraphicControl::Loaded();
    // With RotateCenter off, this forced pass keeps the stored Left and Top and sizes the label to
    // its text once, even when AutoSize is off.
    bool autoSize = FAutoSize, center = FRotateCenter;
    FAutoSize = true;
    FRotateCenter = false;
    UpdateBounds();
    FAutoSize = autoSize;
    FRotateCenter = center;
}

std::string TqelRotLabel::DrawnText() const {
    std::string text = GetCaption();
    // A blank is measured for an empty caption, so the measured height is that of one line.
    if (text.empty()) return " ";
    if (text.size() > 255) text.resize(255);
    return text;
}

void TqelRotLabel::SelectRotatedFont(TCanvas* canvas) {
    canvas->GetFont()->Assign(FFont.get());
    // Orientation is in tenths of a degree: 90 becomes 900.
    canvas->GetFont()->SetOrientation(FAngle * 10);
}

void TqelRotLabel::UpdateBounds() {
    // During loading the style and font values may be incomplete; Loaded does the pass instead.
    if (IsLoading() || ComponentState().Contains(csReading) || IsDestroying()) return;
    // Measured on a private font: the unturned extent of the caption.
    TFont font;
    font.Assign(FFont.get());
    // A zero-size rectangle that DT_CALCRECT widens to the single-line extent of the text.
    TRect r = GetClientRect();
    r.Right = r.Left;
    r.Bottom = r.Top;
    std::string text = DrawnText();
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font.GetHandle());
        DrawText(dc, text, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    r = TRect(0, 0, r.Width(), r.Height());
    if (FCaptionStyle->GetEffect() != ceNormal) {
        int m = FCaptionStyle->GetMargin();
        // The caption margin lies on every side, so the text's top-left stays at (0,0) with
        // negative coordinates around it.
        r = TRect(r.Left - m, r.Top - m, r.Right + m, r.Bottom + m);
    }
    const int bm = FBorderStyle->GetEffect() != beNone ? FBorderStyle->GetMargin() : 0;
    // The border margin, with 2 extra pixels on the left.
    if (FBorderStyle->GetEffect() != beNone)
        r = TRect(r.Left - bm - 2, r.Top - bm, r.Right + bm, r.Bottom + bm);

    FOrigin = TPoint(0, 0);
    std::array<TPoint, 4> corners;
    RectToPoints(r, corners);
    // Turned about (0,0), the text's top-left corner, so FOrigin stays at the reference point.
    RotatePoints(FOrigin, corners, FCos, FSin);
    for (int i = 0; i < 4; ++i) FCorners[i] = corners[i];
    FCorners[4] = FCorners[0];

    TRect b;
    PointsBounds(corners, b);
    // The bounds get bm more at the right and bottom, then everything shifts so they start at
    // (0,0). At 0 degrees with a 40 x 16 text and border margin 2, r is (-4,-2,42,18) and b is
    // (-4,-2,44,20). The origin moves to (4,2) and the label becomes 48 x 22.
    b.Right += bm;
    b.Bottom += bm;
    OffsetPoint(FOrigin, -b.Left, -b.Top);
    OffsetPoints(FCorners, -b.Left, -b.Top);

    if (FAutoSize) {
        int w = b.Right - b.Left, h = b.Bottom - b.Top;
        int x = FLeft, y = FTop;
        if (FRotateCenter) {
            // The centre comes from the old size: Left 10, width 100 and new width 40 give x = 10
            // + 50 - 20 = 40.
            x = FLeft + FWidth / 2 - w / 2;
            y = FTop + FHeight / 2 - h / 2;
        }
        bool old = FAutoSize;
        // If SetBounds leads back into AdjustBounds, the nested UpdateBounds then skips resizing,
        // which stops the recursion.
        FAutoSize = false;
        SetBounds(x, y, w, h);
        FAutoSize = old;
    }
    Invalidate();
}

TPoint TqelRotLabel::EffectOffset(TqelDegrees angle, int o) {
    // The ranges include their upper bound, so at 90 with offset 2 this gives (2,-2), and above
    // 315 it matches the first range.
    if (angle <= 45) return {o, o};
    if (angle <= 135) return {o, -o};
    if (angle <= 225) return {-o, -o};
    if (angle <= 315) return {-o, o};
    return {o, o};
}

std::array<int, 3> TqelRotLabel::FirstBorderLine(TqelDegrees angle) {
    // Indexes into FCorners. These ranges exclude the bound, so at exactly 45 the border uses the
    // second range while EffectOffset still uses the first.
    if (angle < 45 || angle >= 315) return {3, 0, 1};
    if (angle < 135) return {0, 1, 2};
    if (angle < 225) return {1, 2, 3};
    return {2, 3, 0};
}

std::array<int, 3> TqelRotLabel::SecondBorderLine(TqelDegrees angle) {
    if (angle < 45 || angle >= 315) return {1, 2, 3};
    if (angle < 135) return {2, 3, 0};
    if (angle < 225) return {3, 0, 1};
    return {0, 1, 2};
}

void TqelRotLabel::Paint() {
    TCanvas* cv = Canvas();
    // The background is filled first because the border and caption are drawn over it.
    if (!FTransparent) {
        cv->GetBrush()->SetColor(FColor);
        cv->GetBrush()->SetStyle(bsSolid);
        cv->FillRect(GetClientRect());
    }
    DrawBorder(cv);
    DrawCaption(cv);
}

void TqelRotLabel::DrawBorder(TCanvas* cv) {
    const TqelBorderEffect effect = FBorderStyle->GetEffect();
    if (effect == beNone) return;
    const int width = FBorderStyle->GetWidth();
    const TColor light = FBorderStyle->GetColorHighlight(), dark = FBorderStyle->GetColorShadow();
    TPen* pen = cv->GetPen();
    pen->SetStyle(psSolid);
    pen->SetMode(pmCopy);
    pen->SetWidth(width);
    TBrush* brush = cv->GetBrush();
    brush->SetColor(FColor);
    brush->SetStyle(FTransparent ? bsClear : bsSolid);
    // Includes the repeated fifth corner.
    std::vector<TPoint> polygon(FCorners.begin(), FCorners.end());
    auto line = [&](const std::array<int, 3>& idx, TColor color) {
        pen->SetColor(color);
        cv->Polyline({FCorners[idx[0]], FCorners[idx[1]], FCorners[idx[2]]});
    };
    switch (effect) {
    case beLine:
        pen->SetColor(dark);
        cv->Polygon(polygon);
        break;
    case beFrameRaised:
    case beFrameLowered: {
        const bool raised = effect == beFrameRaised;
        // Both frames are outlines; the second copy is moved down and right by the pen width.
        brush->SetStyle(bsClear);
        pen->SetColor(raised ? light : dark);
        cv->Polygon(polygon);
        std::vector<TPoint> moved = polygon;
        OffsetPoints(moved, width, width);
        pen->SetColor(raised ? dark : light);
        cv->Polygon(moved);
        break;
    }
    case beRaised:
    case beLowered: {
        const bool raised = effect == beRaised;
        line(FirstBorderLine(FAngle), raised ? light : dark);
        line(SecondBorderLine(FAngle), raised ? dark : light);
        break;
    }
    case beNone: break;
    }
}

void TqelRotLabel::DrawCaption(TCanvas* cv) {
    const std::string text = GetCaption().size() > 255 ? GetCaption().substr(0, 255) : GetCaption();
    if (text.empty()) return;
    SelectRotatedFont(cv);
    cv->GetBrush()->SetStyle(bsClear);
    const bool enabled = IsEnabledChain();
    const TColor fontColor = enabled ? FFont->GetColor() : clGrayText;
    auto at = [&](TPoint p, TColor color) {
        cv->GetFont()->SetColor(color);
        cv->TextOut(p.X, p.Y, text);
    };
    const TqelCaptionEffect effect = FCaptionStyle->GetEffect();
    if (effect == ceNormal) {
        at(FOrigin, fontColor);
        return;
    }
    const int offset = FCaptionStyle->GetOffset();
    // A lowered effect flips the sign, so the highlight and shadow swap sides.
    const int o = (effect == ceLowered || effect == ceEmbossLowered) ? -offset : offset;
    const TPoint d = EffectOffset(FAngle, o);
    if (effect == ceShadowed) {
        at(FOrigin + d, FCaptionStyle->GetColorShadow());
        at(FOrigin, fontColor);
        return;
    }
    // The highlight goes opposite to d and the shadow along it, and the face is drawn last on top.
    // An embossed face takes the background colour, and a disabled one takes clGrayText while both
    // copies keep their style colours.
    at(TPoint(FOrigin.X - d.X, FOrigin.Y - d.Y), FCaptionStyle->GetColorHighlight());
    at(FOrigin + d, FCaptionStyle->GetColorShadow());
    const bool emboss = effect == ceEmbossRaised || effect == ceEmbossLowered;
    at(FOrigin, !enabled ? clGrayText : emboss ? FColor : FFont->GetColor());
}

} // namespace qel
