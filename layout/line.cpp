/*
 * LineGeometry turns a client rectangle, a direction and an arrow size into the line's two end
 * points and the two base corners of each arrowhead. TqelCustomLine keeps that geometry in
 * FGeometry and recomputes it through UpdateGeometry whenever size, direction, arrows, arrow size
 * or line width change and after loading. When ClipMouse is on, it also keeps a hit region built
 * from the same geometry, and WndProc drops mouse messages that fall outside it. Paint draws the
 * line with the chosen pen style, then each arrowhead with a solid pen. TqelLine registers the
 * published properties.
 */
#include "layout/line.h"

#include <algorithm>
#include <cmath>

#include "platform/controls/publish.h"

namespace qel {

namespace {

// To the nearest integer, exact halves to the even neighbour.
int RoundEven(double v) {
    // std::nearbyint rounds in the current floating-point rounding mode, so the even-neighbour
    // rule holds only while the default round-to-nearest mode is in effect: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(v));
}

bool HasStart(TqelArrows a) {
    return a == arStart || a == arBoth;
}

bool HasEnd(TqelArrows a) {
    return a == arEnd || a == arBoth;
}

} // namespace

// Example for diHorizontal, r = (0,0,100,20), a = 10: S = (0,10), E = (99,10), SA1 = (10,5), SA2 =
// (10,15), EA1 = (90,5), EA2 = (90,15). Right and Bottom are exclusive, hence the -1 on the far
// end.
TqelLineGeometry LineGeometry(const TRect& r, TqelDirection direction, int a) {
    TqelLineGeometry g;
    const int w = r.Width(), h = r.Height();
    // atan2 is defined for every size, a 0 x 0 line included (angle 0).
    const double theta = std::atan2(static_cast<double>(h), static_cast<double>(w));
    // Sin and Cos of the diagonal's angle serve the rotation below and the thickness offsets in
    // BuildHitRegion.
    g.Sin = std::sin(theta);
    g.Cos = std::cos(theta);
    switch (direction) {
    case diHorizontal:
        g.S = {r.Left, r.Top + h / 2};
        g.E = {r.Right - 1, g.S.Y};
        g.SA1 = {r.Left + a, g.S.Y - a / 2};
        g.SA2 = {g.SA1.X, g.SA1.Y + a};
        g.EA1 = {r.Right - a, g.SA1.Y};
        g.EA2 = {g.EA1.X, g.SA2.Y};
        break;
    case diVertical:
        // A vertical line starts at the bottom, so its start arrow sits at the bottom edge.
        g.S = {r.Left + w / 2, r.Bottom - 1};
        g.E = {g.S.X, r.Top};
        g.SA1 = {g.S.X - a / 2, r.Bottom - a};
        g.SA2 = {g.SA1.X + a, g.SA1.Y};
        g.EA1 = {g.SA1.X, r.Top + a};
        g.EA2 = {g.SA2.X, g.EA1.Y};
        break;
    case diToptoBottom:
    case diBottomtoTop: {
        if (direction == diToptoBottom) {
            g.S = {r.Left, r.Top};
            g.E = {r.Right - 1, r.Bottom - 1};
        } else {
            g.S = {r.Left, r.Bottom - 1};
            g.E = {r.Right - 1, r.Top};
        }
        // Placed as for a horizontal line through the centre, then turned about the centre.
        g.SA1 = {r.Left + a, r.Top + (h - a) / 2};
        g.SA2 = {g.SA1.X, g.SA1.Y + a};
        g.EA1 = {r.Right - a, g.SA1.Y};
        g.EA2 = {g.EA1.X, g.SA2.Y};
        // Example for a 100 x 100 rect with a = 10 (45 degrees): SA1 starts at (10,45), lies at dx
        // = -40, dy = -5 from c = (50,50), and turns to (25,18), beside the start point (0,0).
        const TPoint c{r.Left + w / 2, r.Top + h / 2};
        // Negating the sine turns the other way, so the arrowheads follow a line that rises from
        // bottom-left to top-right.
        const double s = direction == diBottomtoTop ? -g.Sin : g.Sin;
        for (TPoint* p : {&g.SA1, &g.SA2, &g.EA1, &g.EA2}) {
            const double dx = p->X - c.X, dy = p->Y - c.Y;
            *p = {c.X + RoundEven(dx * g.Cos - dy * s), c.Y + RoundEven(dx * s + dy * g.Cos)};
        }
        break;
    }
    }
    return g;
}

QEL_IMPLEMENT_CLASS(TqelCustomLine)

TqelCustomLine::TqelCustomLine(TComponent* owner) : TGraphicControl(owner) {
    DoSetBounds(FLeft, FTop, 100, 20);
    // The line has its own colour, not the parent's.
    FParentColor = false;
    FColor = clBlack;
    FCanvas->GetPen()->SetColor(clBlack);
    FCanvas->GetPen()->SetWidth(1);
    UpdateGeometry();
}

TqelCustomLine::~TqelCustomLine() {
    if (FHitRegion) DeleteObject(FHitRegion);
}

void TqelCustomLine::SetArrowStyle(TqelArrowStyle value) {
    if (value == FArrowStyle) return;
    FArrowStyle = value;
    Invalidate();
}

void TqelCustomLine::SetArrows(TqelArrows value) {
    if (value == FArrows) return;
    FArrows = value;
    UpdateGeometry();
}

void TqelCustomLine::SetArrowSize(int value) {
    // Sizes are kept within 2..50, so 60 becomes 50; a value that clamps to the current size
    // changes nothing.
    value = std::clamp(value, 2, 50);
    if (value == FArrowSize) return;
    FArrowSize = value;
    UpdateGeometry();
}

void TqelCustomLine::SetClipMouse(bool value) {
    if (value == FClipMouse) return;
    FClipMouse = value;
    // Switching ClipMouse off keeps the old region, but WndProc checks FClipMouse first, so that
    // region is then ignored.
    if (value) {
        if (FHitRegion) DeleteObject(FHitRegion);
        FHitRegion = BuildHitRegion();
    }
}

void TqelCustomLine::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    FCanvas->GetPen()->SetColor(value);
    Invalidate();
}

void TqelCustomLine::SetDirection(TqelDirection value) {
    if (value == FDirection) return;
    FDirection = value;
    UpdateGeometry();
}

void TqelCustomLine::SetLineStyle(TPenStyle value) {
    if (value == FLineStyle) return;
    FLineStyle = value;
    Invalidate();
}

void TqelCustomLine::SetLineWidth(int value) {
    // Negative widths become 0. The width feeds the hit region's thickness, hence UpdateGeometry
    // below.
    value = std::max(value, 0);
    if (value == FLineWidth) return;
    FLineWidth = value;
    FCanvas->GetPen()->SetWidth(value);
    UpdateGeometry();
}

void TqelCustomLine::SetBounds(int left, int top, int width, int height) {
    // A new size moves the centre and the corners, so the geometry is recomputed after the base
    // class has applied the bounds.
    TGraphicControl::SetBounds(left, top, width, height);
    UpdateGeometry();
}

void TqelCustomLine::Loaded() {
    TGraphicControl::Loaded();
    UpdateGeometry();
}

void TqelCustomLine::UpdateGeometry() {
    FGeometry = LineGeometry(GetClientRect(), FDirection, FArrowSize);
    if (FClipMouse) {
        if (FHitRegion) DeleteObject(FHitRegion);
        FHitRegion = BuildHitRegion();
    }
    Invalidate();
}

// The region is a band 2 * half pixels thick around the line plus each drawn arrow's triangle.
// Example: width 3 gives half = 2, so a horizontal line in a 100 x 20 control hits rows 8 to 11.
// For width 0 the band is empty.
HRGN TqelCustomLine::BuildHitRegion() {
    const int w = FWidth, h = FHeight;
    const int half = (FLineWidth + 1) / 2;
    HRGN rgn = nullptr;
    switch (FDirection) {
    case diHorizontal: rgn = CreateRectRgn(0, h / 2 - half, w, h / 2 + half); break;
    case diVertical: rgn = CreateRectRgn(w / 2 - half, 0, w / 2 + half, h); break;
    case diToptoBottom:
    case diBottomtoTop: {
        // For diagonals, (c, -d) is the half-thickness offset perpendicular to the line, so the
        // four points form a parallelogram along the diagonal.
        const int c = RoundEven(half * FGeometry.Sin), d = RoundEven(half * FGeometry.Cos);
        std::vector<TPoint> pts;
        if (FDirection == diToptoBottom)
            pts = {{c, -d}, {w + c, h - d}, {w - c, h + d}, {-c, d}};
        else
            pts = {{-c, h - d}, {w - c, -d}, {w + c, d}, {c, h + d}};
        rgn = CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), ALTERNATE);
        break;
    }
    }
    // A failed creation leaves an empty region, so the arrow triangles still have a region to be
    // combined into.
    if (!rgn) rgn = CreateRectRgn(0, 0, 0, 0);
    auto join = [&](TPoint a, TPoint b, TPoint c) {
        const TPoint tri[3] = {a, b, c};
        if (HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE)) {
            // Each triangle is OR-ed into rgn and then freed; rgn itself goes to the caller, who
            // frees the one it replaces.
            CombineRgn(rgn, rgn, t, RGN_OR);
            DeleteObject(t);
        }
    };
    if (HasStart(FArrows)) join(FGeometry.S, FGeometry.SA1, FGeometry.SA2);
    if (HasEnd(FArrows)) join(FGeometry.E, FGeometry.EA1, FGeometry.EA2);
    return rgn;
}

void TqelCustomLine::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEMOVE:
        // Beside the line the mouse goes nowhere.
        if (FClipMouse && FHitRegion &&
            !PtInRegion(FHitRegion, LParamX(message.LParam), LParamY(message.LParam)))
            return;
        break;
    default: break;
    }
    TGraphicControl::WndProc(message);
}

void TqelCustomLine::Paint() {
    TCanvas* cv = Canvas();
    TPen* pen = cv->GetPen();
    TBrush* brush = cv->GetBrush();
    pen->SetColor(FColor);
    pen->SetWidth(FLineWidth);
    // A clear brush with a transparent background leaves the gaps of a dashed or dotted pen
    // unpainted.
    brush->SetStyle(bsClear);
    pen->SetStyle(FLineStyle);
    cv->RequiredState(TCanvasState{csHandleValid, csPenValid, csBrushValid});
    SetBkMode(cv->GetHandle(), TRANSPARENT);
    cv->MoveTo(FGeometry.S.X, FGeometry.S.Y);
    cv->LineTo(FGeometry.E.X, FGeometry.E.Y);
    // Arrowheads always use a solid pen and a brush in the line colour, so ahSolid is filled,
    // while ahBox only outlines the closed triangle.
    pen->SetStyle(psSolid);
    brush->SetStyle(bsSolid);
    brush->SetColor(FColor);
    auto arrow = [&](TPoint tip, TPoint a, TPoint b) {
        switch (FArrowStyle) {
        case ahLine: cv->Polyline({a, tip, b}); break;
        case ahBox: cv->Polyline({tip, a, b, tip}); break;
        case ahSolid: cv->Polygon({tip, a, b}); break;
        }
    };
    if (HasStart(FArrows)) arrow(FGeometry.S, FGeometry.SA1, FGeometry.SA2);
    if (HasEnd(FArrows)) arrow(FGeometry.E, FGeometry.EA1, FGeometry.EA2);
}

// TqelLine exposes the custom properties, each with its registered default, alongside the
// inherited ones published by name.
QEL_IMPLEMENT_CLASS(TqelLine, [](auto& c) {
    Publish(c, {"Action", "Anchors"});
    c.Property("ArrowStyle", &TqelCustomLine::GetArrowStyle, &TqelCustomLine::SetArrowStyle).Default(ahSolid);
    c.Property("Arrows", &TqelCustomLine::GetArrows, &TqelCustomLine::SetArrows).Default(arBoth);
    c.Property("ArrowSize", &TqelCustomLine::GetArrowSize, &TqelCustomLine::SetArrowSize).Default(10);
    c.Property("ClipMouse", &TqelCustomLine::GetClipMouse, &TqelCustomLine::SetClipMouse).Default(false);
    c.Property("Color", &TqelCustomLine::GetColor, &TqelCustomLine::SetColor).Default(clBlack);
    Publish(c, {"Constraints"});
    c.Property("Direction", &TqelCustomLine::GetDirection, &TqelCustomLine::SetDirection)
        .Default(diHorizontal);
    Publish(c, {"DragCursor", "Enabled"});
    c.Property("LineStyle", &TqelCustomLine::GetLineStyle, &TqelCustomLine::SetLineStyle).Default(psSolid);
    c.Property("LineWidth", &TqelCustomLine::GetLineWidth, &TqelCustomLine::SetLineWidth).Default(1);
    Publish(c, {"ParentShowHint", "ShowHint", "Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver",
                "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
})

} // namespace qel
