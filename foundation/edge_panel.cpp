/*
 * Panels that draw bevels on a chosen subset of edges and can be transparent, plus a group panel
 * with an etched caption line, a picture and margins around its children. Paint takes the base
 * panel's path only when all edges are on and the panel is opaque. Otherwise PaintFrame draws the
 * fill, outer bevel, border rings and inner bevel and returns the rectangle left inside for the
 * caption or the group's decorations. Transparency drops csOpaque, adds WS_EX_TRANSPARENT at
 * window creation and suppresses background erasure. Each invalidation of a transparent panel also
 * repaints the parent area beneath it.
 */
#include "foundation/edge_panel.h"

#include <algorithm>

#include "foundation/edge_panel_publish.h"
#include "platform/graphics/color.h"
#include "platform/graphics/font.h"

namespace qel {

namespace {
// Caption texts are drawn up to this many characters.
constexpr size_t kMaxCaption = 255;

// Any alignment other than left or right, including an unexpected value, centres the text.
UINT AlignmentFlags(TAlignment a) {
    return a == taLeftJustify ? DT_LEFT : a == taRightJustify ? DT_RIGHT : DT_CENTER;
}
} // namespace

// Draws `width` one-pixel rings and shrinks rect by one on every side per ring, even for edges
// left undrawn, so on return rect is the area inside the bevel: 0,0,100,50 with width 2 becomes
// 2,2,98,48. Right and bottom are pulled in by one first because those edges are exclusive, then
// restored. A lowered cut swaps the two colours.
void DrawBevelEdges(TCanvas* canvas, TRect& rect, TBevelCut cut, int width, TBevelEdges edges) {
    if (cut == bvNone) return;
    TColor topLeft = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    TColor bottomRight = cut == bvLowered ? clBtnHighlight : clBtnShadow;
    TPen* pen = canvas->GetPen();
    pen->SetWidth(1);
    pen->SetStyle(psSolid);
    rect.Right -= 1;
    rect.Bottom -= 1;
    for (int ring = 0; ring < width; ++ring) {
        pen->SetColor(topLeft);
        // Each ring runs from bottom-left up, across the top, down the right side and back along
        // the bottom; a skipped edge is passed with MoveTo so the pen still ends at the next
        // corner.
        canvas->MoveTo(rect.Left, rect.Bottom);
        if (edges.Contains(beLeft))
            canvas->LineTo(rect.Left, rect.Top);
        else
            canvas->MoveTo(rect.Left, rect.Top);
        if (edges.Contains(beTop))
            canvas->LineTo(rect.Right, rect.Top);
        else
            canvas->MoveTo(rect.Right, rect.Top);
        pen->SetColor(bottomRight);
        if (edges.Contains(beRight))
            canvas->LineTo(rect.Right, rect.Bottom);
        else
            canvas->MoveTo(rect.Right, rect.Bottom);
        // Ending at Left - 1 makes the line, which stops one pixel short of its end point, still
        // cover the bottom-left corner.
        if (edges.Contains(beBottom)) canvas->LineTo(rect.Left - 1, rect.Bottom);
        rect = InflateRect(rect, -1, -1);
    }
    rect.Right += 1;
    rect.Bottom += 1;
}

// ---- TqelCustomEdgePanel
// ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomEdgePanel)

TqelCustomEdgePanel::TqelCustomEdgePanel(TComponent* owner) : TCustomPanel(owner) {
    // The caption is not taken from the component's name.
    FControlStyle.Exclude(csSetCaption);
    // With all edges on by default, a new opaque panel takes the base painting path in Paint.
    FBevelEdges = AllBevelEdges;
}

void TqelCustomEdgePanel::SetBevelEdges(TBevelEdges value) {
    if (value == FBevelEdges) return;
    FBevelEdges = value;
    Invalidate();
}

void TqelCustomEdgePanel::SetTransparent(bool value) {
    if (value == FTransparent) return;
    FTransparent = value;
    // Cleared while transparent because the panel then no longer fills its client area (PaintFrame
    // skips FillRect).
    if (value)
        FControlStyle.Exclude(csOpaque);
    else
        FControlStyle.Include(csOpaque);
    // The extended window style changes with the setting.
    if (HandleAllocated()) RecreateWnd();
    if (!IsDestroying()) Invalidate();
}

void TqelCustomEdgePanel::CreateParams(TCreateParams& params) {
    TCustomPanel::CreateParams(params);
    if (FTransparent) params.ExStyle |= WS_EX_TRANSPARENT;
}

void TqelCustomEdgePanel::Invalidate() {
    if (FTransparent && FParent && FParent->HandleAllocated()) {
        // What lies beneath (the parent and any sibling under the panel) repaints first, then the
        // panel and its children over it.
        TRect r = BoundsRect();
        // BoundsRect is in the parent's coordinates, which is what RedrawWindow on the parent's
        // handle expects.
        RedrawWindow(FParent->Handle(), &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        // Children are invalidated explicitly so they draw again over the freshly repainted
        // background.
        for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
    }
    TCustomPanel::Invalidate();
}

void TqelCustomEdgePanel::AlignControls(TControl* control, TRect& rect) {
    TCustomPanel::AlignControls(control, rect);
    // Moving children changes what shows through a transparent panel, so it repaints after every
    // alignment.
    if (FTransparent) Invalidate();
}

void TqelCustomEdgePanel::Dispatch(TMessage& message) {
    // Reporting the erase as done keeps the panel colour from covering whatever lies beneath.
    if (message.Msg == WM_ERASEBKGND && FTransparent) {
        message.Result = 1;
        return;
    }
    TCustomPanel::Dispatch(message);
    // After the base handler has run, a transparent panel repaints so the content under its new
    // position shows through.
    if (message.Msg == WM_MOVE && FTransparent) Invalidate();
}

TRect TqelCustomEdgePanel::PaintFrame() {
    TCanvas* cv = Canvas();
    TRect r = GetClientRect();
    cv->GetBrush()->SetColor(FColor);
    cv->GetBrush()->SetStyle(bsSolid);
    if (!FTransparent) cv->FillRect(r);
    DrawBevelEdges(cv, r, FBevelOuter, FBevelWidth, FBevelEdges);
    // FBorderWidth rings in the panel colour sit between the outer and inner bevel, and they are
    // drawn even when the panel is transparent.
    Frame3D(cv, r, FColor, FColor, FBorderWidth);
    DrawBevelEdges(cv, r, FBevelInner, FBevelWidth, FBevelEdges);
    // The returned rectangle lies inside every bevel and border ring; PaintCaption and the group's
    // Paint draw into it.
    return r;
}

// The caption is centred vertically in a band one text line high: for a rectangle 40 pixels tall
// and a text height of 13, the band starts 13 pixels down. The text is cut to 255 characters and
// drawn without a background.
void TqelCustomEdgePanel::PaintCaption(const TRect& r) {
    std::string caption = GetCaption();
    if (caption.empty()) return;
    if (caption.size() > kMaxCaption) caption.resize(kMaxCaption);
    TCanvas* cv = Canvas();
    cv->GetBrush()->SetStyle(bsClear);
    cv->GetFont()->Assign(FFont.get());
    int h = cv->TextHeight("W");
    TRect band = r;
    band.Top = r.Top + (r.Height() - h) / 2;
    band.Bottom = band.Top + h;
    // This makes sure the assigned font and brush are selected into the device context before its
    // raw handle is used directly.
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
    HDC dc = cv->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorRef(FFont->GetColor()));
    DrawText(dc, caption, &band, DT_EXPANDTABS | DT_VCENTER | AlignmentFlags(FAlignment));
}

void TqelCustomEdgePanel::Paint() {
    // Only full edges on an opaque panel can use the base drawing; partial edges or transparency
    // need PaintFrame.
    if (FBevelEdges == AllBevelEdges && !FTransparent) {
        TCustomPanel::Paint();
        return;
    }
    TRect r = PaintFrame();
    PaintCaption(r);
}

QEL_IMPLEMENT_CLASS(TqelEdgePanel, [](auto& c) { PublishEdgePanel(c); })

// ---- TqelPictureGroup
// ------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelPictureGroup, [](auto& c) {
    c.Property("AlignPicture", &TqelPictureGroup::GetAlignPicture, &TqelPictureGroup::SetAlignPicture)
        .Default(taLeftJustify);
    c.Property("Alignment", &TCustomPanel::GetAlignment, &TCustomPanel::SetAlignment).Default(taLeftJustify);
    c.Property("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter).Default(bvNone);
    c.Property("LineRaised", &TqelPictureGroup::GetLineRaised, &TqelPictureGroup::SetLineRaised)
        .Default(false);
    c.Property("MarginL", &TqelPictureGroup::GetMarginL, &TqelPictureGroup::SetMarginL).Default(60);
    c.Property("MarginT", &TqelPictureGroup::GetMarginT, &TqelPictureGroup::SetMarginT).Default(35);
    c.Property("MarginR", &TqelPictureGroup::GetMarginR, &TqelPictureGroup::SetMarginR).Default(20);
    c.Property("MarginB", &TqelPictureGroup::GetMarginB, &TqelPictureGroup::SetMarginB).Default(10);
    c.Property("Offset", &TqelPictureGroup::GetOffset, &TqelPictureGroup::SetOffset).Default(10);
    c.Object("Picture", &TqelPictureGroup::GetPicture, &TqelPictureGroup::SetPicture);
})

TqelPictureGroup::TqelPictureGroup(TComponent* owner)
    : TqelEdgePanel(owner), FPicture(std::make_unique<TPicture>()) {
    // This re-enables what the base constructor excluded, so this panel's caption is taken from
    // the component's name again.
    FControlStyle.Include(csSetCaption);
    FAlignment = taLeftJustify;
    FBevelOuter = bvNone;
    FPicture->SetOnChange(TNotifyEvent(this, &TqelPictureGroup::PictureChanged));
    DoSetBounds(FLeft, FTop, 300, 150);
}

TqelPictureGroup::~TqelPictureGroup() {
    // The handler is detached before the member picture is destroyed along with the object.
    FPicture->SetOnChange(nullptr);
}

// While loading, Realign is deferred; Loaded realigns once after every property has been read.
void TqelPictureGroup::SetMargin(int& field, int value) {
    if (field == value) return;
    field = value;
    if (!IsLoading()) Realign();
}

void TqelPictureGroup::SetMarginL(int value) {
    SetMargin(FMarginL, value);
}
void TqelPictureGroup::SetMarginT(int value) {
    SetMargin(FMarginT, value);
}
void TqelPictureGroup::SetMarginR(int value) {
    SetMargin(FMarginR, value);
}
void TqelPictureGroup::SetMarginB(int value) {
    SetMargin(FMarginB, value);
}

void TqelPictureGroup::SetAlignPicture(TAlignment value) {
    if (value == FAlignPicture) return;
    FAlignPicture = value;
    switch (value) {
    // These presets overwrite any margins set earlier, including margins read before AlignPicture
    // while loading, and they bypass SetMargin, which is why Realign is called here.
    case taLeftJustify: FMarginL = 60, FMarginT = 35, FMarginR = 20, FMarginB = 10; break;
    case taRightJustify: FMarginL = 20, FMarginT = 35, FMarginR = 60, FMarginB = 10; break;
    case taCenter: FMarginL = 20, FMarginT = 80, FMarginR = 20, FMarginB = 10; break;
    }
    if (!IsLoading()) Realign();
    // A repaint is needed only when there is a picture to move.
    if (FPicture->GetGraphic() && !FPicture->GetGraphic()->Empty()) Invalidate();
}

void TqelPictureGroup::SetLineRaised(bool value) {
    if (value == FLineRaised) return;
    FLineRaised = value;
    Invalidate();
}

void TqelPictureGroup::SetOffset(int value) {
    if (value == FOffset) return;
    FOffset = value;
    Invalidate();
}

void TqelPictureGroup::SetPicture(TPicture* value) {
    FPicture->Assign(value);
}

void TqelPictureGroup::PictureChanged(TObject*) {
    // A non-empty graphic is made transparent so that the group's colour shows around the picture.
    if (TGraphic* g = FPicture->GetGraphic(); g && !g->Empty() && !g->GetTransparent())
        g->SetTransparent(true);
    Invalidate();
}

void TqelPictureGroup::Loaded() {
    TqelEdgePanel::Loaded();
    Realign();
}

// Children are laid out inside the margins: a base rectangle of 0,0,300,150 with the left-picture
// presets gives 60,35,280,140.
void TqelPictureGroup::AdjustClientRect(TRect& rect) {
    TqelEdgePanel::AdjustClientRect(rect);
    rect.Left += FMarginL;
    rect.Top += FMarginT;
    rect.Right -= FMarginR;
    rect.Bottom -= FMarginB;
}

void TqelPictureGroup::Dispatch(TMessage& message) {
    // An Alt+accelerator matching the caption moves focus to the first child; setting Result to 1
    // consumes the key.
    if (message.Msg == CM_DIALOGCHAR && (message.LParam & AltKeyData) &&
        IsAccel(static_cast<uint32_t>(message.WParam), GetCaption()) && CanFocus()) {
        SelectFirst();
        message.Result = 1;
        return;
    }
    TqelEdgePanel::Dispatch(message);
}

// The inset counts the border width plus one bevel width for each bevel that is not bvNone, then
// Offset is added: border 0, a raised outer bevel of width 1 and offset 10 give 11 on each side.
TRect TqelPictureGroup::InnerRect(int& textHeight) {
    // The rectangle inside the bevels and border rings, shrunk by Offset.
    TRect r = GetClientRect();
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone) inset += FBevelWidth;
    if (FBevelInner != bvNone) inset += FBevelWidth;
    r = InflateRect(r, -inset - FOffset, -inset - FOffset);
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(FFont.get());
    textHeight = cv->TextHeight("W");
    return r;
}

// The caption rule lies halfway down the text line, the same y that Paint uses.
int TqelPictureGroup::CaptionLineY() {
    int h = 0;
    TRect r = InnerRect(h);
    return r.Top + h / 2;
}

TPoint TqelPictureGroup::PicturePosition() {
    int h = 0;
    TRect r = InnerRect(h);
    int w = FPicture->GetWidth();
    int x = FAlignPicture == taLeftJustify    ? r.Left
            : FAlignPicture == taRightJustify ? r.Right - w
                                              : (r.Left + r.Right - w) / 2;
    // The picture top lies one text line plus Offset below the inner top, matching band.Bottom +
    // FOffset in Paint.
    return {x, r.Top + h + FOffset};
}

void TqelPictureGroup::Paint() {
    TCanvas* cv = Canvas();
    TRect r = PaintFrame();
    // The rule, the caption and the picture all sit FOffset inside the frame.
    r = InflateRect(r, -FOffset, -FOffset);
    cv->GetFont()->Assign(FFont.get());
    int h = cv->TextHeight("W");
    TRect band{r.Left, r.Top, r.Right, r.Top + h};
    // Two adjacent one-pixel lines form an etched rule; LineRaised swaps their colours so the
    // light line comes first.
    int y = r.Top + h / 2;
    TColor first = FLineRaised ? clBtnHighlight : clBtnShadow;
    TColor second = FLineRaised ? clBtnShadow : clBtnHighlight;
    cv->GetPen()->SetStyle(psSolid);
    cv->GetPen()->SetWidth(1);
    cv->GetPen()->SetColor(first);
    cv->MoveTo(r.Left, y);
    cv->LineTo(r.Right, y);
    cv->GetPen()->SetColor(second);
    cv->MoveTo(r.Left, y + 1);
    cv->LineTo(r.Right, y + 1);

    std::string caption = GetCaption();
    // Two spaces are padded on each side that faces the rule (trailing for left, leading for
    // right, both for centre), so the opaque text box cuts a gap in the line around the caption.
    if (!caption.empty()) {
        if (FAlignment == taLeftJustify)
            caption += "  ";
        else if (FAlignment == taRightJustify)
            caption = "  " + caption;
        else
            caption = "  " + caption + "  ";
        if (caption.size() > kMaxCaption) caption.resize(kMaxCaption);
        cv->GetBrush()->SetStyle(bsSolid);
        cv->GetBrush()->SetColor(FColor);
        cv->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
        HDC dc = cv->GetHandle();
        // Unlike PaintCaption, the text is drawn on an opaque background in the panel colour so
        // that it erases the rule beneath it.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, ColorRef(FColor));
        SetTextColor(dc, ColorRef(FFont->GetColor()));
        DrawText(dc, caption, &band, DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE | AlignmentFlags(FAlignment));
    }
    if (TGraphic* g = FPicture->GetGraphic(); g && !g->Empty()) {
        int w = g->GetWidth();
        // The same horizontal placement as PicturePosition, based on the graphic's width.
        int x = FAlignPicture == taLeftJustify    ? r.Left
                : FAlignPicture == taRightJustify ? r.Right - w
                                                  : (r.Left + r.Right - w) / 2;
        cv->Draw(x, band.Bottom + FOffset, g);
    }
}

} // namespace qel
