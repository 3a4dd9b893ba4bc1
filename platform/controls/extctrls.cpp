/*
 * Implements a panel, a bevel, an image, a scroll box and a speed button as controls, plus the
 * `Frame3D` and `DrawButtonGlyph` drawing helpers. Each class registers its published properties
 * with defaults through `QEL_IMPLEMENT_CLASS`, and its setters store a value, ignore repeats and
 * then repaint, realign or recreate the window. Paint methods pass one rectangle through
 * successive `Frame3D` calls, so each frame draws inside the one before it. Speed buttons sharing
 * a non-zero `GroupIndex` coordinate through a `CM_BUTTONPRESSED` message sent via their parent,
 * so that at most one stays down.
 */
#include "platform/controls/extctrls.h"

#include <algorithm>

#include "platform/controls/publish.h"
#include "platform/graphics/font.h"

namespace qel {

// Draws `width` one-pixel rings, each lit with `topColor` at top-left and `bottomColor` at
// bottom-right, and shrinks `rect` by one pixel per ring. On return `rect` is the inner area, so
// callers can chain frames. Example: {0,0,10,10} with width 1 draws the ring and returns
// {1,1,9,9}. A width of zero or less draws nothing and leaves `rect` unchanged.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
    // Each ring: the top-left edges from the bottom-left corner up and across, then the bottom-right
    // edges from the top-right corner down and back; lines exclude their end points.
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(psSolid);
    // Polyline coordinates are inclusive pixel positions, so the right and bottom edges move in by
    // one while drawing. They are restored after the loop.
    rect.Bottom -= 1;
    rect.Right -= 1;
    while (width > 0) {
        --width;
        canvas->GetPen()->SetColor(topColor);
        canvas->Polyline({{rect.Left, rect.Bottom}, {rect.Left, rect.Top}, {rect.Right, rect.Top}});
        canvas->GetPen()->SetColor(bottomColor);
        // The end point sits at Left-1 because the last point of a polyline is not drawn, so the
        // bottom line still covers the Left column.
        canvas->Polyline({{rect.Right, rect.Top}, {rect.Right, rect.Bottom}, {rect.Left - 1, rect.Bottom}});
        rect = InflateRect(rect, -1, -1);
    }
    rect.Bottom += 1;
    rect.Right += 1;
}

// ---- TCustomPanel
// -----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomPanel)
QEL_IMPLEMENT_CLASS(TPanel, [](auto& c) {
    Publish(c, {"Align"});
    // Each default given here must match the value the constructor or the field initialiser
    // leaves, or stored forms would omit a value that differs.
    c.Property("Alignment", &TCustomPanel::GetAlignment, &TCustomPanel::SetAlignment).Default(taCenter);
    Publish(c, {"Anchors", "AutoSize"});
    c.Property("BevelInner", &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    c.Property("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
    c.Property("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    Publish(c, {"BiDiMode", "BorderWidth"});
    c.Property("BorderStyle", &TCustomPanel::GetBorderStyle, &TCustomPanel::SetBorderStyle).Default(bsNone);
    Publish(c, {"Caption", "Color", "Constraints", "Ctl3D", "UseDockManager", "DockSite", "DragCursor",
                "DragKind", "DragMode", "Enabled"});
    c.Property("FullRepaint", &TCustomPanel::GetFullRepaint, &TCustomPanel::SetFullRepaint).Default(true);
    Publish(c, {"Font"});
    c.Property("Locked", &TCustomPanel::GetLocked, &TCustomPanel::SetLocked).Default(false);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint", "TabOrder", "TabStop", "Visible"});
    Publish(c, {"OnCanResize", "OnClick", "OnConstrainedResize", "OnContextPopup", "OnDblClick", "OnDragDrop",
                "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove",
                "OnMouseUp", "OnResize", "OnStartDock", "OnStartDrag"});
})

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    // Panels accept child controls and are opaque, so the background behind them is not painted
    // first.
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                     csOpaque,          csDoubleClicks, csReplicatable};
    DoSetBounds(0, 0, 185, 41);
    FColor = clBtnFace;
    FParentColor = false;
}

void TCustomPanel::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
    if (v == FBevelInner) return;
    FBevelInner = v;
    // A bevel change alters the client area given by `AdjustClientRect`, so aligned children are
    // laid out again before the repaint.
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
    if (v == FBevelOuter) return;
    FBevelOuter = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int v) {
    // Widths below 1 are raised to 1, so a visible bevel always takes at least one pixel.
    v = std::max(v, 1);
    if (v == FBevelWidth) return;
    FBevelWidth = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
    // Any style past `bsSingle` collapses to `bsSingle`.
    if (v > bsSingle) v = bsSingle;
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    // The border is chosen through window styles in `CreateParams`, which apply only when a window
    // is created, so the window is rebuilt.
    RecreateWnd();
    Realign();
}

void TCustomPanel::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
    // Without `FullRepaint` the horizontal and vertical redraw class styles are removed, so a
    // resize does not invalidate the whole panel.
    if (!FFullRepaint) params.WindowClassStyle &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomPanel::AdjustClientRect(TRect& rect) {
    TCustomControl::AdjustClientRect(rect);
    int bevel = 0;
    // Each bevel that is not `bvNone` takes `FBevelWidth` from every side. For example, both
    // bevels at width 2 shrink the rect by 4 on each side, the amount `Paint` draws for them.
    if (FBevelOuter != bvNone) bevel += FBevelWidth;
    if (FBevelInner != bvNone) bevel += FBevelWidth;
    rect = InflateRect(rect, -bevel, -bevel);
}

void TCustomPanel::Paint() {
    TCanvas* cv = Canvas();
    TRect r = GetClientRect();
    // A lowered cut swaps the shades, putting shadow at top-left and highlight at bottom-right.
    // Raised and any other cut use the opposite order.
    auto colors = [](TBevelCut cut, TColor& top, TColor& bottom) {
        top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
        bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
    };
    TColor top, bottom;
    if (FBevelOuter != bvNone) {
        colors(FBevelOuter, top, bottom);
        // `r` shrinks with each call, so the outer bevel, the border in the panel colour and the
        // inner bevel nest in that order. The remaining interior is filled below.
        Frame3D(cv, r, top, bottom, FBevelWidth);
    }
    Frame3D(cv, r, FColor, FColor, FBorderWidth);
    if (FBevelInner != bvNone) {
        colors(FBevelInner, top, bottom);
        Frame3D(cv, r, top, bottom, FBevelWidth);
    }
    cv->GetBrush()->SetColor(FColor);
    cv->GetBrush()->SetStyle(bsSolid);
    cv->FillRect(r);
    std::string caption = GetCaption();
    // With no caption the filled background is the whole painting.
    if (caption.empty()) return;
    cv->GetBrush()->SetStyle(bsClear);
    cv->GetFont()->Assign(FFont.get());
    int fh = cv->TextHeight("W");
    TRect band = r;
    // Centres a band one text line tall on the interior. Example: Top 2, Bottom 39 and a font
    // height of 13 give the band 14..27.
    band.Top = (r.Bottom + r.Top - fh) / 2;
    band.Bottom = band.Top + fh;
    unsigned align = FAlignment == taLeftJustify    ? DT_LEFT
                     : FAlignment == taRightJustify ? DT_RIGHT
                                                    : DT_CENTER;
    // The canvas font and brush are realised into the handle before raw GDI calls use the handle
    // directly.
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
    HDC dc = cv->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    // A disabled caption is drawn twice: first in highlight, offset by one pixel, then in shadow
    // at the true place by the call after this block. This gives an engraved look.
    if (!IsEnabledChain()) {
        TRect o = OffsetRect(band, 1, 1);
        SetTextColor(dc, ColorToColorRef(clBtnHighlight));
        DrawText(dc, caption, &o, DT_EXPANDTABS | DT_VCENTER | align);
        SetTextColor(dc, ColorToColorRef(clBtnShadow));
    } else {
        SetTextColor(dc, ColorToColorRef(FFont->GetColor()));
    }
    DrawText(dc, caption, &band, DT_EXPANDTABS | DT_VCENTER | align);
}

void TCustomPanel::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_CTL3DCHANGED:
        // The base handler runs first, so the new caption or 3D setting is in place before the
        // repaint.
        TCustomControl::Dispatch(m);
        Invalidate();
        return;
    case CM_DIALOGCHAR: TCustomControl::Dispatch(m); return;
    default: TCustomControl::Dispatch(m); return;
    }
}

// ---- TBevel
// ---------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TBevel, [](auto& c) {
    Publish(c, {"Align", "Anchors", "Constraints", "ParentShowHint"});
    c.Property("Shape", &TBevel::GetShape, &TBevel::SetShape).Default(bsBox);
    Publish(c, {"ShowHint"});
    c.Property("Style", &TBevel::GetStyle, &TBevel::SetStyle).Default(bsLowered);
    Publish(c, {"Visible"});
})

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    FControlStyle.Include(csReplicatable);
    DoSetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v) {
    if (v == FShape) return;
    FShape = v;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
    if (v == FStyle) return;
    FStyle = v;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas* cv = Canvas();
    TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
    TRect r = GetClientRect();
    auto line = [&](TColor c, int x1, int y1, int x2, int y2) {
        cv->GetPen()->SetColor(c);
        cv->MoveTo(x1, y1);
        cv->LineTo(x2, y2);
    };
    int w = r.Width(), h = r.Height();
    switch (FShape) {
    case bsBox: {
        TRect b = r;
        // A box is a single ring: first colour at top-left, second at bottom-right, so `bsLowered`
        // looks sunken.
        Frame3D(cv, b, c1, c2, 1);
        break;
    }
    case bsFrame: {
        // A frame is two full rectangles, one pixel apart. The second-colour one is drawn first at
        // (1,1), then the first-colour one at (0,0) overlaps it, giving an etched outline.
        TRect a{0, 0, w - 1, h - 1};
        TRect b{1, 1, w, h};
        TRect t = b;
        Frame3D(cv, t, c2, c2, 1);
        t = a;
        Frame3D(cv, t, c1, c1, 1);
        break;
    }
    case bsTopLine:
        // Each line shape is two adjacent one-pixel lines, first colour then second, along the
        // named edge.
        line(c1, 0, 0, w, 0);
        line(c2, 0, 1, w, 1);
        break;
    case bsBottomLine:
        line(c1, 0, h - 2, w, h - 2);
        line(c2, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(c1, 0, 0, 0, h);
        line(c2, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(c1, w - 2, 0, w - 2, h);
        line(c2, w - 1, 0, w - 1, h);
        break;
    // A spacer only takes up layout space and draws nothing.
    case bsSpacer: break;
    }
}

// ---- TImage
// ---------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TImage, [](auto& c) {
    Publish(c, {"Align", "Anchors", "AutoSize"});
    c.Property("Center", &TImage::GetCenter, &TImage::SetCenter).Default(false);
    Publish(c, {"Constraints", "DragCursor", "DragKind", "DragMode", "Enabled"});
    c.Property("IncrementalDisplay", &TImage::GetIncrementalDisplay, &TImage::SetIncrementalDisplay)
        .Default(false);
    Publish(c, {"ParentShowHint"});
    c.Object("Picture", &TImage::GetPicture, &TImage::SetPicture);
    Publish(c, {"PopupMenu"});
    c.Property("Proportional", &TImage::GetProportional, &TImage::SetProportional).Default(false);
    Publish(c, {"ShowHint"});
    c.Property("Stretch", &TImage::GetStretch, &TImage::SetStretch).Default(false);
    c.Property("Transparent", &TImage::GetTransparent, &TImage::SetTransparent).Default(false);
    Publish(c, {"Visible"});
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TImage::TImage(TComponent* owner) : TGraphicControl(owner), FPicture(std::make_unique<TPicture>()) {
    FControlStyle.Include(csReplicatable);
    // The image repaints and resizes whenever the picture's content changes, through this handler.
    FPicture->SetOnChange(TNotifyEvent(this, &TImage::PictureChanged));
    DoSetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    // The picture is a member and is destroyed after this body runs. Clearing the handler keeps
    // change notifications from reaching a partly destroyed image.
    FPicture->SetOnChange(nullptr);
}

void TImage::SetStretch(bool v) {
    if (v == FStretch) return;
    FStretch = v;
    // Every layout or transparency setter goes through `PictureChanged`, so the bitmap flag, the
    // auto-size and the repaint stay in one place.
    PictureChanged(this);
}

void TImage::SetCenter(bool v) {
    if (v == FCenter) return;
    FCenter = v;
    PictureChanged(this);
}

void TImage::SetTransparent(bool v) {
    if (v == FTransparent) return;
    FTransparent = v;
    PictureChanged(this);
}

void TImage::SetProportional(bool v) {
    if (v == FProportional) return;
    FProportional = v;
    PictureChanged(this);
}

TRect TImage::DestRect() const {
    int w = FPicture->GetWidth(), h = FPicture->GetHeight();
    int cw = GetClientWidth(), ch = GetClientHeight();
    // Scaling applies when `Stretch` is set, or when `Proportional` is set and the picture is
    // larger than the client. A smaller picture under `Proportional` alone keeps its natural size.
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        if (FProportional && w > 0 && h > 0) {
            // Fit inside the client keeping the aspect ratio.
            double xy = static_cast<double>(w) / h;
            // The client is wider than the picture's ratio, so height is the limit. Example:
            // 200x100 in a 100x100 client gives ratio 2.0 against 1.0, so width becomes 100 and
            // height 50.
            if (static_cast<double>(cw) / ch > xy) {
                h = ch;
                w = static_cast<int>(ch * xy);
            } else {
                w = cw;
                h = static_cast<int>(cw / xy);
            }
        } else {
            // Plain stretch, or a picture with a zero dimension, fills the whole client regardless
            // of aspect.
            w = cw;
            h = ch;
        }
    }
    TRect r{0, 0, w, h};
    // Centring splits the spare room evenly. In the 100x50 example it shifts the picture down by
    // 25.
    if (FCenter) r = OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
    return r;
}

bool TImage::CanAutoSize(int& newWidth, int& newHeight) {
    // Returning false for an empty picture leaves the size unchanged, so an image is not shrunk to
    // nothing.
    if (FPicture->GetWidth() <= 0 || FPicture->GetHeight() <= 0) return false;
    // Only the dimensions not fixed by alignment follow the picture. For example, `alTop` keeps
    // the width and takes only the picture height.
    if (FAlign == alNone || FAlign == alLeft || FAlign == alRight) newWidth = FPicture->GetWidth();
    if (FAlign == alNone || FAlign == alTop || FAlign == alBottom) newHeight = FPicture->GetHeight();
    return true;
}

void TImage::PictureChanged(TObject*) {
    if (TGraphic* g = FPicture->GetGraphic()) {
        if (auto* b = dynamic_cast<TBitmap*>(g)) {
            // The image's `Transparent` setting is pushed onto a non-empty bitmap graphic, and
            // only when the two differ.
            if (!b->Empty() && b->GetTransparent() != FTransparent) b->SetTransparent(FTransparent);
        }
    }
    // Auto-size is applied only for a picture with real dimensions, matching the check in
    // `CanAutoSize`.
    if (FAutoSize && FPicture->GetWidth() > 0 && FPicture->GetHeight() > 0) AdjustSize();
    Invalidate();
}

void TImage::Paint() {
    TGraphic* g = FPicture->GetGraphic();
    // At design time a dashed outline keeps an empty image visible and selectable.
    if (IsDesigning()) {
        Canvas()->GetPen()->SetStyle(psDash);
        Canvas()->GetBrush()->SetStyle(bsClear);
        Canvas()->Rectangle(GetClientRect());
    }
    // The graphic is drawn into `DestRect`, so stretch, proportion and centring all come from that
    // one calculation.
    if (g && !g->Empty()) Canvas()->StretchDraw(DestRect(), g);
}

// ---- TScrollBox
// --------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TScrollBox, [](auto& c) {
    Publish(c, {"Align", "Anchors"});
    c.Property("AutoScroll", &TScrollingWinControl::GetAutoScroll, &TScrollingWinControl::SetAutoScroll)
        .Default(true);
    Publish(c, {"AutoSize", "BiDiMode"});
    c.Property("BorderStyle", &TScrollBox::GetBorderStyle, &TScrollBox::SetBorderStyle).Default(bsSingle);
    Publish(c, {"Constraints", "DockSite", "DragCursor", "DragKind", "DragMode", "Enabled", "Color", "Ctl3D",
                "Font"});
    c.Object("HorzScrollBar", &TScrollingWinControl::GetHorzScrollBar,
             &TScrollingWinControl::SetHorzScrollBar);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint", "TabOrder", "TabStop"});
    c.Object("VertScrollBar", &TScrollingWinControl::GetVertScrollBar,
             &TScrollingWinControl::SetVertScrollBar);
    Publish(c, {"Visible"});
    Publish(c, {"OnCanResize", "OnClick", "OnConstrainedResize", "OnContextPopup", "OnDblClick", "OnDragDrop",
                "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove",
                "OnMouseUp", "OnResize", "OnStartDock", "OnStartDrag"});
})

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
    // The scroll box is not opaque and does not set the caption style, unlike the panel.
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    FControlStyle.Exclude(csSetCaption);
    DoSetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
    if (v > bsSingle) v = bsSingle;
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    RecreateWnd();
    Realign();
}

void TScrollBox::CreateParams(TCreateParams& params) {
    TScrollingWinControl::CreateParams(params);
    // Clipping children keeps the box's own painting out of scrolled child controls.
    params.Style |= WS_CLIPCHILDREN;
    if (FBorderStyle == bsSingle) {
        // A sunken client edge with Ctl3D, a flat one-pixel border without.
        if (FCtl3D)
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
}

void TScrollBox::Dispatch(TMessage& m) {
    // Ctl3D chooses between a client edge and a plain border at window creation, so with a border
    // the window is rebuilt. Without a border, nothing depends on Ctl3D.
    if (m.Msg == CM_CTL3DCHANGED && FBorderStyle == bsSingle) {
        TScrollingWinControl::Dispatch(m);
        RecreateWnd();
        Realign();
        return;
    }
    TScrollingWinControl::Dispatch(m);
}

// ---- TSpeedButton
// ----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TSpeedButton, [](auto& c) {
    Publish(c, {"Action", "Align"});
    c.Property("AllowAllUp", &TSpeedButton::GetAllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
    Publish(c, {"Anchors", "BiDiMode", "Constraints"});
    c.Property("GroupIndex", &TSpeedButton::GetGroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
    c.Property("Down", &TSpeedButton::GetDown, &TSpeedButton::SetDown).Default(false);
    Publish(c, {"Caption", "Enabled"});
    c.Property("Flat", &TSpeedButton::GetFlat, &TSpeedButton::SetFlat).Default(false);
    Publish(c, {"Font"});
    c.Object("Glyph", &TSpeedButton::GetGlyph, &TSpeedButton::SetGlyph);
    c.Property("Layout", &TSpeedButton::GetLayout, &TSpeedButton::SetLayout).Default(blGlyphLeft);
    c.Property("Margin", &TSpeedButton::GetMargin, &TSpeedButton::SetMargin).Default(-1);
    c.Property("NumGlyphs", &TSpeedButton::GetNumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
    Publish(c, {"ParentFont", "ParentShowHint", "ParentBiDiMode", "PopupMenu", "ShowHint"});
    c.Property("Spacing", &TSpeedButton::GetSpacing, &TSpeedButton::SetSpacing).Default(4);
    c.Property("Transparent", &TSpeedButton::GetTransparent, &TSpeedButton::SetTransparent).Default(true);
    Publish(c, {"Visible"});
    Publish(c, {"OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
})

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), FGlyph(std::make_unique<TBitmap>()) {
    DoSetBounds(0, 0, 23, 22);
    FControlStyle = {csCaptureMouse, csDoubleClicks};
    FGlyph->SetOnChange(TNotifyEvent(this, &TSpeedButton::GlyphChanged));
}

TSpeedButton::~TSpeedButton() {
    FGlyph->SetOnChange(nullptr);
}

void TSpeedButton::GlyphChanged(TObject*) {
    // A glyph strip holds up to four images side by side.
    int w = FGlyph->GetWidth(), h = FGlyph->GetHeight();
    if (w > 0 && h > 0 && w % h == 0) {
        // Frames are assumed square: a strip 64x16 gives 4 glyphs and 48x16 gives 3. An 80x16
        // strip, giving 5, or a 20x16 strip that does not divide evenly leaves `FNumGlyphs`
        // unchanged.
        int n = w / h;
        if (n >= 1 && n <= 4) FNumGlyphs = n;
    }
    Invalidate();
}

void TSpeedButton::SetAllowAllUp(bool v) {
    if (v == FAllowAllUp) return;
    FAllowAllUp = v;
    // The broadcast carries this button to its group. Receivers copy its `FAllowAllUp`, so the
    // setting spreads across the group.
    UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int v) {
    if (v == FGroupIndex) return;
    FGroupIndex = v;
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool v) {
    // A button outside any group can never latch down.
    if (FGroupIndex == 0) v = false;
    if (v == FDown) return;
    if (FDown && !FAllowAllUp && !IsLoading()) return; // one of the group stays down
    FDown = v;
    if (v) {
        if (FState == bsUp) Invalidate();
        // A down button shows the latched `bsExclusive` face. It repaints only if it was showing
        // the up face.
        FState = bsExclusive;
    } else {
        FState = bsUp;
        Repaint();
    }
    // Only going down is announced, so group members that are down release themselves in their
    // `CM_BUTTONPRESSED` handling.
    if (v) UpdateExclusive();
}

void TSpeedButton::SetFlat(bool v) {
    if (v == FFlat) return;
    FFlat = v;
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int v) {
    v = std::clamp(v, 1, 4);
    if (v == FNumGlyphs) return;
    FNumGlyphs = v;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout v) {
    if (v == FLayout) return;
    FLayout = v;
    Invalidate();
}

void TSpeedButton::SetMargin(int v) {
    if (v == FMargin || v < -1) return;
    FMargin = v;
    Invalidate();
}

void TSpeedButton::SetSpacing(int v) {
    if (v == FSpacing) return;
    FSpacing = v;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool v) {
    if (v == FTransparent) return;
    FTransparent = v;
    if (v)
        FControlStyle.Exclude(csOpaque);
    else
        FControlStyle.Include(csOpaque);
    Invalidate();
}

void TSpeedButton::UpdateExclusive() {
    // Group 0 means no group, and without a parent there are no siblings to tell.
    if (FGroupIndex == 0 || !FParent) return;
    // The message carries the group index in WParam and the sender pointer in LParam. These are
    // the values the receiving `Dispatch` compares against.
    TMessage m{CM_BUTTONPRESSED, static_cast<uintptr_t>(FGroupIndex), reinterpret_cast<intptr_t>(this), 0};
    FParent->Broadcast(m);
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button == mbLeft && IsEnabledChain()) {
        // A button already latched down keeps its exclusive face while pressed. `FDragging` still
        // records the press, so release is handled.
        if (!FDown) {
            FState = bsDown;
            Invalidate();
        }
        FDragging = true;
    }
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!FDragging) return;
    // Inside includes the bottom edge, as the classic control has it.
    bool inside = x >= 0 && x < GetClientWidth() && y >= 0 && y <= GetClientHeight();
    // While the mouse is held, an up button shows pressed only when the pointer is inside and up
    // when it leaves. A latched button stays exclusive.
    TButtonState s = FDown ? bsExclusive : bsUp;
    if (inside) s = FDown ? bsExclusive : bsDown;
    if (s != FState) {
        FState = s;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!FDragging || button != mbLeft) return;
    FDragging = false;
    bool inside = x >= 0 && x < GetClientWidth() && y >= 0 && y <= GetClientHeight();
    // Ungrouped buttons always spring back up. Grouped buttons toggle only when released inside,
    // and `SetDown` may refuse to release the last down button.
    if (FGroupIndex == 0) {
        FState = bsUp;
        Invalidate();
    } else if (inside) {
        SetDown(!FDown);
        // `SetDown` already marks the button exclusive, and the immediate repaint shows the
        // latched face without waiting for invalidation.
        if (FDown) Repaint();
    } else {
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    }
    // The click fires only on a release inside the button, in every mode.
    if (inside) Click();
}

void TSpeedButton::Click() {
    TGraphicControl::Click();
}

void TSpeedButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_BUTTONPRESSED: {
        auto* sender = reinterpret_cast<TObject*>(m.LParam);
        auto* other = dynamic_cast<TSpeedButton*>(sender);
        // Only other buttons in the same group react. A button announcing itself is ignored.
        if (other && other != this && static_cast<int>(m.WParam) == FGroupIndex) {
            // Release is done on the fields directly rather than through `SetDown`, which would
            // refuse when `AllowAllUp` is false.
            if (other->FDown && FDown) {
                FDown = false;
                FState = bsUp;
                Invalidate();
            }
            FAllowAllUp = other->FAllowAllUp;
        }
        return;
    }
    case CM_DIALOGCHAR:
        // An accelerator character in the caption clicks the button when it and its parent are
        // shown and enabled. A Result of 1 marks the character as handled.
        if (IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && IsEnabledChain() && GetVisible() &&
            FParent && FParent->Showing()) {
            Click();
            m.Result = 1;
        }
        return;
    case CM_ENABLEDCHANGED:
        if (!FEnabled)
            FState = bsDisabled;
        else
            FState = FDown ? bsExclusive : bsUp;
        Invalidate();
        return;
    case CM_MOUSEENTER:
        TGraphicControl::Dispatch(m);
        // A flat button's edge depends on whether the mouse is over it, so entering or leaving
        // needs a repaint.
        if (FFlat && IsEnabledChain()) Invalidate();
        return;
    case CM_MOUSELEAVE:
        TGraphicControl::Dispatch(m);
        if (FFlat && IsEnabledChain()) Invalidate();
        return;
    default: TGraphicControl::Dispatch(m); return;
    }
}

TRect DrawButtonGlyph(HDC dc, TFont* font, TBitmap* glyph, int numGlyphs, const std::string& caption,
                      TButtonLayout layout, int margin, int spacing, TRect area, TButtonState state) {
    // The frame count is clamped to 1..4 again here, so each frame's width is the strip width
    // divided by the count.
    numGlyphs = std::clamp(numGlyphs, 1, 4);
    int gw = 0, gh = 0;
    bool hasGlyph = glyph && !glyph->Empty();
    if (hasGlyph) {
        gw = glyph->GetWidth() / numGlyphs;
        gh = glyph->GetHeight();
    }
    TSize ts{0, 0};
    if (!caption.empty()) {
        TRect calc{0, 0, area.Width(), 0};
        HGDIOBJ old = SelectObject(dc, font->GetHandle());
        // `DT_CALCRECT` only measures the single-line caption into `calc` with the font selected,
        // and the old font is put back at once.
        DrawText(dc, caption, &calc, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        ts = {calc.Width(), calc.Height()};
    }
    // Layout: glyph and caption centred together unless Margin fixes the glyph's distance to the edge.
    bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    // Spacing counts only when both a glyph and a caption are present. Negative spacing is treated
    // as 0.
    int space = (hasGlyph && !caption.empty()) ? std::max(spacing, 0) : 0;
    int total = horizontal ? gw + space + ts.cx : gh + space + ts.cy;
    int avail = horizontal ? area.Width() : area.Height();
    // Example: a 60-pixel area, a 16-pixel glyph, spacing 4 and a 30-pixel caption give a total of
    // 50, so the edge is 5. The glyph goes at Left+5 and the text at Left+25. A Margin of 0 or
    // more replaces this centred edge.
    int edge = margin >= 0 ? margin : (avail - total) / 2;
    TPoint gp, tp;
    // On the axis across the layout, the glyph and the text are each centred on their own.
    int cx = area.Left + (area.Width() - gw) / 2, cy = area.Top + (area.Height() - gh) / 2;
    int tx = area.Left + (area.Width() - ts.cx) / 2, ty = area.Top + (area.Height() - ts.cy) / 2;
    switch (layout) {
    case blGlyphLeft:
        gp = {area.Left + edge, cy};
        tp = {gp.X + gw + space, ty};
        break;
    case blGlyphRight:
        gp = {area.Right - edge - gw, cy};
        tp = {gp.X - space - ts.cx, ty};
        break;
    case blGlyphTop:
        gp = {cx, area.Top + edge};
        tp = {tx, gp.Y + gh + space};
        break;
    case blGlyphBottom:
        gp = {cx, area.Bottom - edge - gh};
        tp = {tx, gp.Y - space - ts.cy};
        break;
    }
    if (hasGlyph) {
        // Glyph strip order: up, disabled, down, exclusive.
        int index = 0;
        switch (state) {
        // A missing frame falls back toward frame 0. For example, exclusive with three frames uses
        // frame 2, the down image.
        case bsDisabled: index = numGlyphs > 1 ? 1 : 0; break;
        case bsDown: index = numGlyphs > 2 ? 2 : 0; break;
        case bsExclusive: index = numGlyphs > 3 ? 3 : (numGlyphs > 2 ? 2 : 0); break;
        default: break;
        }
        TBitmap* g = glyph;
        HDC src = g->GetCanvas()->GetHandle();
        COLORREF key = ColorToColorRef(g->GetTransparentColor());
        if (state == bsDisabled && numGlyphs < 2) {
            // The disabled look of a one-state glyph: its non-key pixels embossed in highlight and shadow.
            for (int pass = 0; pass < 2; ++pass) {
                COLORREF col = ColorToColorRef(pass == 0 ? clBtnHighlight : clBtnShadow);
                // The highlight pass is offset by one pixel and the shadow pass sits on top at the
                // true place, giving an embossed silhouette.
                int off = pass == 0 ? 1 : 0;
                for (int y = 0; y < gh; ++y)
                    for (int x = 0; x < gw; ++x) {
                        COLORREF p = GetPixel(src, index * gw + x, y);
                        if (p == key) continue;
                        // Luma uses the 30/59/11 weights. White (255,255,255) gives 255 and is
                        // skipped as too light, while pure red gives 76 and is drawn.
                        int lum = (GetRValue(p) * 30 + GetGValue(p) * 59 + GetBValue(p) * 11) / 100;
                        if (lum > 192) continue;
                        SetPixelV(dc, gp.X + x + off, gp.Y + y + off, col);
                    }
            }
        } else {
            // Copies just the chosen frame, leaving out pixels in the bitmap's transparent colour.
            TransparentBlt(dc, gp.X, gp.Y, gw, gh, src, index * gw, 0, gw, gh, key);
        }
    }
    // The returned rect is where the caption belongs, so `Paint` draws text next to the glyph.
    return {tp.X, tp.Y, tp.X + ts.cx, tp.Y + ts.cy};
}

void TSpeedButton::DrawGlyph(HDC dc, TRect area, TButtonState state, TRect& textRect) {
    textRect = DrawButtonGlyph(dc, FFont.get(), FGlyph.get(), FNumGlyphs, GetCaption(), FLayout, FMargin,
                               FSpacing, area, state);
}

void TSpeedButton::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect r = GetClientRect();
    TButtonState state = IsEnabledChain() ? FState : bsDisabled;
    if (!IsEnabledChain())
        state = bsDisabled;
    else if (state == bsDisabled)
        state = FDown ? bsExclusive : bsUp;
    bool pushed = state == bsDown || state == bsExclusive;
    if (!FFlat) {
        // A normal button draws a system push-button frame, then insets by 1 when pushed or by 2
        // when up, so the content sits inside the border.
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0u));
        r = InflateRect(r, -1, -1);
        if (!pushed) r = InflateRect(r, -1, -1);
    } else {
        // A transparent flat button paints no face unless pressed, so the parent shows through.
        if (!FTransparent || pushed) {
            HBRUSH b = CreateSolidBrush(ColorToColorRef(clBtnFace));
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
        // A flat button shows an edge only when pressed, sunken, or when hovered and enabled,
        // raised.
        if (pushed || (FMouseInControl && state != bsDisabled)) {
            TRect e = r;
            DrawEdge(dc, &e, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
        r = InflateRect(r, -1, -1);
    }
    // Hovering over a flat latched button drops the checker, so the hover look wins.
    if (state == bsExclusive && !(FFlat && FMouseInControl)) {
        // The latched face: a checkered pattern of face and highlight.
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (((x + y) & 1) == 0) SetPixelV(dc, x, y, ColorToColorRef(clBtnHighlight));
    }
    TRect area = r;
    // Pressed content shifts one pixel down and right, so the glyph and text appear pushed in.
    if (pushed) area = OffsetRect(area, 1, 1);
    TRect textRect;
    DrawGlyph(dc, area, state, textRect);
    std::string caption = GetCaption();
    if (!caption.empty()) {
        cv->GetFont()->Assign(FFont.get());
        cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
        SetBkMode(dc, TRANSPARENT);
        // Disabled text uses the same engraved two-pass drawing as the panel caption.
        if (state == bsDisabled) {
            TRect o = OffsetRect(textRect, 1, 1);
            SetTextColor(dc, ColorToColorRef(clBtnHighlight));
            DrawText(dc, caption, &o, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SetTextColor(dc, ColorToColorRef(clBtnShadow));
        } else
            SetTextColor(dc, ColorToColorRef(FFont->GetColor()));
        DrawText(dc, caption, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

} // namespace qel
