// DrawButtonFrame and the shared checkered brushes (TqelBrushPattern).
#include "buttons/button_frame.h"

#include <algorithm>
#include <vector>

namespace qel {

namespace {

// The frame primitives: each draws a one-pixel ring (or line) on the face rectangle and shrinks it on
// the sides it drew, so successive primitives nest inward.
class TFramePainter {
public:
    // The painter keeps a reference to the caller's rectangle, so every primitive shrinks the
    // caller's faceRect directly. The rectangle must outlive the painter.
    TFramePainter(HDC dc, TRect& face) : FDC(dc), FFace(face) {}

    // BF_ADJUST makes DrawEdge shrink the rectangle by the width of what it drew, which is what
    // makes the next primitive nest inside this one.
    void Edge(UINT edge, UINT flags) { DrawEdge(FDC, &FFace, edge, flags | BF_ADJUST); }
    void RI() { Edge(BDR_RAISEDINNER, BF_RECT); }
    void RO() { Edge(BDR_RAISEDOUTER, BF_RECT | BF_SOFT); }
    void SO() { Edge(BDR_SUNKENOUTER, BF_RECT); }
    void SOs() { Edge(BDR_SUNKENOUTER, BF_RECT | BF_SOFT); }
    void BK() { Edge(BDR_RAISEDOUTER, BF_RECT | BF_MONO | BF_FLAT); }
    // Light grey top and left, shadow bottom and right (GD: exchanged); the top-right and bottom-left
    // corners take the bottom/right colour, as edges do.
    void GU() { Ring(RGB(222, 222, 222), ColorRef(clBtnShadow)); }
    void GD() { Ring(ColorRef(clBtnShadow), RGB(222, 222, 222)); }
    // A shadow line under the face, starting one pixel left of it.
    void UL() {
        // The line runs from one pixel left of the face to its right edge on the bottom row; only
        // the bottom side shrinks, by one pixel.
        FillSolidRect(FDC, {FFace.Left - 1, FFace.Bottom - 1, FFace.Right, FFace.Bottom},
                      ColorRef(clBtnShadow));
        --FFace.Bottom;
    }
    void Gap() { FFace = InflateRect(FFace, -1, -1); }

private:
    // Top and left are drawn first and bottom and right after, so the bottom/right colour wins the
    // two mixed corners. For a face (0,0,10,10), the ring covers the outer pixels and the face
    // becomes (1,1,9,9); an empty face is still shrunk.
    void Ring(COLORREF lt, COLORREF rb) {
        const TRect r = FFace;
        if (!r.IsEmpty()) {
            FillSolidRect(FDC, {r.Left, r.Top, r.Right, r.Top + 1}, lt);
            FillSolidRect(FDC, {r.Left, r.Top, r.Left + 1, r.Bottom}, lt);
            FillSolidRect(FDC, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, rb);
            FillSolidRect(FDC, {r.Right - 1, r.Top, r.Right, r.Bottom}, rb);
        }
        FFace = InflateRect(FFace, -1, -1);
    }
    HDC FDC;
    TRect& FFace;
};

// Down wins over hot, and hot wins over up.
enum TFaceLook { flUp, flHot, flDown };

// The styles that are a fixed sequence of primitives per look.
void DrawStyleRings(TFramePainter& p, TqelButtonStyle style, TFaceLook look) {
    const bool down = look == flDown, hot = look == flHot;
    switch (style) {
    case qbsThin: down ? p.SO() : p.RI(); break;
    case qbsThinBlack: down ? p.SOs() : p.RO(); break;
    case qbsThinGray: down ? p.GD() : p.GU(); break;
    case qbsThinHighlight: down ? p.SOs() : hot ? p.RO() : p.RI(); break;
    case qbsMidHighlight:
        if (down) {
            p.SOs();
            p.GD();
        } else if (hot) {
            p.RO();
            p.GU();
        } else {
            p.RI();
        }
        break;
    case qbsThickHighlight:
        if (down) {
            p.SOs();
            p.GD();
        } else if (hot) {
            p.UL();
            p.RO();
            p.GU();
        } else {
            p.RI();
            p.UL();
        }
        break;
    case qbsFramed:
    case qbsRecessed:
    case qbsFramedHighlight:
    case qbsRecessedHighlight:
        // The framed and recessed families share one shape: an outer sunken ring always, then a
        // second sunken ring when down. Otherwise the recessed styles leave a one-pixel gap, a
        // raised ring follows, and the highlight variants add a grey ring only while hot.
        p.SO();
        if (down) {
            p.SO();
            break;
        }
        if (style == qbsRecessed || style == qbsRecessedHighlight) p.Gap();
        p.RI();
        if (hot && (style == qbsFramedHighlight || style == qbsRecessedHighlight)) p.GU();
        break;
    case qbsFramedBlack:
    case qbsRecessedBlack:
    case qbsFramedBlackHighlight:
    case qbsRecessedBlackHighlight:
        p.SOs();
        if (down) {
            p.SOs();
            break;
        }
        if (style == qbsRecessedBlack || style == qbsRecessedBlackHighlight) p.Gap();
        p.RO();
        if (hot && (style == qbsFramedBlackHighlight || style == qbsRecessedBlackHighlight)) p.GU();
        break;
    case qbsFramedRaised:
    case qbsRecessedRaised:
        if (down) {
            p.SO();
            p.SO();
            break;
        }
        // The raised styles have no outer sunken frame when down: two sunken rings replace the
        // whole look.
        p.SOs();
        if (style == qbsRecessedRaised) p.Gap();
        p.RO();
        p.GU();
        break;
    default: break;
    }
}

} // namespace

void DrawButtonFrame(TCanvas* canvas, const TRect& client, TqelButtonStyle style, TRect& faceRect,
                     TBitmap* pattern, TColor color, int fillMode, bool focused, bool down, bool corners,
                     bool hot, bool popup) {
    // faceRect is set before any early return, so with no canvas or a popup without a frame the
    // caller still gets the whole client rectangle as the face.
    faceRect = client;
    if (!canvas) return;
    HDC dc = canvas->GetHandle();
    if (fillMode != bfmNone) {
        TBrush* brush = canvas->GetBrush();
        if (fillMode == bfmPattern && pattern && !pattern->Empty()) {
            // The pattern starts at the button's corner, so its phase does not depend on where the
            // button sits.
            TPoint org = client.TopLeft();
            // SetBrushOrgEx takes device coordinates, so the logical corner is converted first;
            // otherwise a mapped or offset DC would shift the checker phase.
            LPtoDP(dc, &org, 1);
            TPoint oldOrg;
            SetBrushOrgEx(dc, org.X, org.Y, &oldOrg);
            brush->SetBitmap(pattern);
            canvas->FillRect(client);
            // The bitmap is detached and the old origin put back, so later fills on the same
            // canvas use neither the pattern nor the shifted phase.
            brush->SetBitmap(nullptr);
            SetBrushOrgEx(dc, oldOrg.X, oldOrg.Y, nullptr);
        } else {
            brush->SetStyle(bsSolid);
            brush->SetColor(color);
            canvas->FillRect(client);
        }
    }
    // A popup button at rest gets only the fill, with no frame, and its face stays the full
    // client.
    if (popup && !down && !hot && !focused) return;

    TFramePainter p(dc, faceRect);
    const TFaceLook look = down ? flDown : hot ? flHot : flUp;
    if (style == qbsAutoDetect) style = NewStyleControls ? qbsNew : qbsWin31;
    if (style == qbsNew) {
        if (!down) {
            // When focused, a black ring goes outermost and the raised rings nest inside it.
            if (focused) p.BK();
            p.RO();
            p.Edge(BDR_RAISEDINNER, BF_BOTTOMRIGHT | BF_SOFT);
        } else if (focused) {
            p.BK();
            p.Edge(BDR_RAISEDOUTER, BF_RECT | BF_FLAT);
        } else {
            p.Edge(EDGE_SUNKEN, BF_RECT | BF_SOFT);
        }
    } else if (style == qbsWin31) {
        p.BK();
        // The four corner pixels, already covered by the black ring, are repainted in the fill
        // colour, which rounds the corners.
        if (corners) {
            const COLORREF c = ColorRef(color);
            SetPixelV(dc, client.Left, client.Top, c);
            SetPixelV(dc, client.Right - 1, client.Top, c);
            SetPixelV(dc, client.Left, client.Bottom - 1, c);
            SetPixelV(dc, client.Right - 1, client.Bottom - 1, c);
        }
        if (focused) p.BK();
        if (!down) {
            p.RI();
            p.RI();
        } else {
            p.Edge(BDR_SUNKENINNER, BF_TOPLEFT | BF_SOFT);
        }
    } else {
        DrawStyleRings(p, style, look);
    }
}

// ---- checkered brushes ---------------------------------------------------------------------------------

namespace {
// A function-local static list owns every live pattern; callers hold raw pointers into it.
std::vector<std::unique_ptr<TqelBrushPattern>>& Patterns() {
    static std::vector<std::unique_ptr<TqelBrushPattern>> list;
    return list;
}
} // namespace

TqelBrushPattern::TqelBrushPattern(TColor color)
    : FBitmap(std::make_unique<TBitmap>(8, 8)), FColor(color), FFace(ColorRef(color)),
      FHighlight(ColorRef(clBtnHighlight)) {
    TDibPtr d = FBitmap->GetDib();
    TSurfaceLock lock(d.get());
    // A pixel takes the highlight colour when x and y have the same parity: (0,0) and (1,1) are
    // highlight, (1,0) and (0,1) are the face colour.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) d->Row(y)[x] = ColorRefToPixel(((x & 1) == (y & 1)) ? FHighlight : FFace);
}

TqelBrushPattern* GetBrushPattern(TColor color) {
    // Keyed by the colours the pattern is made of, so that after a system-colour change (the face colour
    // itself may be a system colour) new requesters get a fresh pattern.
    const COLORREF face = ColorRef(color), highlight = ColorRef(clBtnHighlight);
    auto& list = Patterns();
    // A match needs the requested colour and both recorded COLORREFs to equal the current ones. A
    // pattern built under other system colours stays in the list for its holders but is skipped
    // here.
    for (auto& p : list)
        if (p->FColor == color && p->FFace == face && p->FHighlight == highlight) {
            ++p->FRefCount;
            return p.get();
        }
    list.push_back(std::make_unique<TqelBrushPattern>(color));
    // A new pattern starts with exactly the caller's reference.
    list.back()->FRefCount = 1;
    return list.back().get();
}

void ReleaseBrushPattern(TqelBrushPattern* pattern) {
    if (!pattern) return;
    auto& list = Patterns();
    auto it = std::find_if(list.begin(), list.end(), [pattern](const auto& p) { return p.get() == pattern; });
    // A pointer not in the list, for instance one already freed, is ignored.
    if (it == list.end()) return;
    // Erasing destroys the pattern through its unique_ptr, so any pointer the caller still keeps
    // is left dangling.
    if (--pattern->FRefCount <= 0) list.erase(it);
}

int BrushPatternCount() {
    return static_cast<int>(Patterns().size());
}

QEL_IMPLEMENT_CLASS(TqelBrushPattern)

} // namespace qel
