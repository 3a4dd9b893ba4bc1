#include "foundation/gradient.h"

#include <cfenv>
#include <cmath>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/graphics/color.h"

namespace qel {

namespace {

// The integer nearest to v, exact halves going to the even neighbour (the floating-point unit's
// default rounding, whatever mode the caller left behind).
int Nearest(double v) {
    const int mode = std::fegetround();
    if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    if (mode != FE_TONEAREST) std::fesetround(mode);
    return static_cast<int>(r);
}

struct TLookup {
    bool Done = false;
    TqelGradientFillProc Proc = nullptr;
};
TLookup& GradientFillLookup() {
    static TLookup lookup;
    return lookup;
}

// Keeps the device context's objects and modes around the band drawing.
class TSavedDC {
public:
    explicit TSavedDC(HDC dc) : FDC(dc), FLevel(SaveDC(dc)) {}
    ~TSavedDC() {
        if (FLevel) RestoreDC(FDC, FLevel);
    }
    TSavedDC(const TSavedDC&) = delete;
    TSavedDC& operator=(const TSavedDC&) = delete;

private:
    HDC FDC;
    int FLevel;
};

} // namespace

TqelGradientFillProc SystemGradientFill() {
    TLookup& l = GradientFillLookup();
    if (!l.Done) {
        // The platform's graphics layer always carries the gradient fill.
        l.Proc = &GradientFill;
        l.Done = true;
    }
    return l.Proc;
}

TqelGradientFillProc SetSystemGradientFill(TqelGradientFillProc proc) {
    TqelGradientFillProc old = SystemGradientFill();
    TLookup& l = GradientFillLookup();
    l.Proc = proc;
    l.Done = true;
    return old;
}

QEL_IMPLEMENT_CLASS(TqelGradient, [](auto& c) {
    c.Property("ColorCount", &TqelGradient::GetColorCount, &TqelGradient::SetColorCount)
        .Default(MaxColorCount);
    c.Property("Direction", &TqelGradient::GetDirection, &TqelGradient::SetDirection).Default(ddVertical);
    c.Property("DrawBuffered", &TqelGradient::GetDrawBuffered, &TqelGradient::SetDrawBuffered).Default(false);
    c.Property("DrawMethod", &TqelGradient::GetDrawMethod, &TqelGradient::SetDrawMethod).Default(qgdDraw);
    c.Property("ColorTo", &TqelGradient::GetColorTo, &TqelGradient::SetColorTo)
        .Default(static_cast<TColor>(0));
    c.Property("ColorFrom", &TqelGradient::GetColorFrom, &TqelGradient::SetColorFrom)
        .Default(static_cast<TColor>(0xFF0000));
})

TqelGradient::TqelGradient() {
    ColorsChanged();
}

TqelGradient::~TqelGradient() = default;

TqelGradient::TRGB TqelGradient::Components(TColor color) {
    // The low three bytes as they are: a system colour constant is not resolved.
    const auto v = static_cast<uint32_t>(color);
    return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
}

void TqelGradient::ColorsChanged() {
    FFrom = Components(FColorFrom);
    FTo = Components(FColorTo);
    FMiddle = {(FFrom.R + FTo.R) >> 1, (FFrom.G + FTo.G) >> 1, (FFrom.B + FTo.B) >> 1};
}

void TqelGradient::Changed() {
    FChanged = true;
    if (FOnChange) FOnChange(this);
}

void TqelGradient::SetColorFrom(TColor value) {
    if (value == FColorFrom) return;
    FColorFrom = value;
    ColorsChanged();
    Changed();
}

void TqelGradient::SetColorTo(TColor value) {
    if (value == FColorTo) return;
    FColorTo = value;
    ColorsChanged();
    Changed();
}

void TqelGradient::SetColorCount(TqelColorCount value) {
    if (value < MinColorCount || value > MaxColorCount)
        throw ERangeError("ColorCount must be between 1 and 236 (" + std::to_string(value) + ")");
    if (value == FColorCount) return;
    FColorCount = value;
    Changed();
}

void TqelGradient::SetDirection(TqelDrawDirection value) {
    if (value == FDirection) return;
    FDirection = value;
    Changed();
}

void TqelGradient::SetDrawBuffered(bool value) {
    if (value == FDrawBuffered) return;
    FDrawBuffered = value;
    if (!value) {
        // The stretched method only exists through the buffer.
        if (FDrawMethod == qgdStretch) FDrawMethod = qgdDraw;
        FBuffer.reset();
        return;
    }
    if (!FBuffer) {
        FBuffer = std::make_unique<TBitmap>();
        FBuffer->SetTransparent(false);
    }
    FChanged = true;
}

void TqelGradient::SetDrawMethod(TqelGradientDrawMethod value) {
    if (value == FDrawMethod) return;
    FDrawMethod = value;
    if (value == qgdStretch) SetDrawBuffered(true);
    if (value == qgdWinAPI) SystemGradientFill();
    FChanged = true;
}

void TqelGradient::Assign(TPersistent* source) {
    if (auto* g = dynamic_cast<TqelGradient*>(source)) {
        FColorCount = g->FColorCount;
        FColorFrom = g->FColorFrom;
        FColorTo = g->FColorTo;
        FDirection = g->FDirection;
        ColorsChanged();
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

COLORREF TqelGradient::BandColor(int i) const {
    const double x = double(i) / FColorCount;
    return RGB(Nearest(x * (FTo.R - FFrom.R) + FFrom.R), Nearest(x * (FTo.G - FFrom.G) + FFrom.G),
               Nearest(x * (FTo.B - FFrom.B) + FFrom.B));
}

TqelGradientDrawMethod TqelGradient::EffectiveMethod() const {
    if (FDrawMethod == qgdWinAPI && !SystemGradientFill()) return qgdDraw;
    return FDrawMethod;
}

void TqelGradient::Draw(TCanvas* canvas, const TRect& rect) {
    if (!canvas) return;
    HDC dc = canvas->GetHandle();
    Draw(dc, rect);
}

void TqelGradient::Draw(HDC dc, const TRect& rect) {
    if (!dc || rect.Width() <= 0 || rect.Height() <= 0) return;
    const TqelGradientDrawMethod method = EffectiveMethod();
    if (!FDrawBuffered || !FBuffer) {
        Render(dc, rect, method);
        return;
    }
    const bool stretch = method == qgdStretch;
    const int bw = stretch ? FColorCount : rect.Width();
    const int bh = stretch ? FColorCount : rect.Height();
    if (FChanged || FBuffer->GetWidth() != bw || FBuffer->GetHeight() != bh) {
        if (FBuffer->GetWidth() != bw || FBuffer->GetHeight() != bh) FBuffer->SetSize(bw, bh);
        Render(FBuffer->GetCanvas()->GetHandle(), TRect{0, 0, bw, bh}, method);
        FChanged = false;
    }
    HDC src = FBuffer->GetCanvas()->GetHandle();
    if (stretch) {
        // Colour on colour: each target pixel takes one buffer pixel, bands stay pure.
        const int old = SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, bw, bh, SRCCOPY);
        SetStretchBltMode(dc, old);
    } else {
        BitBlt(dc, rect.Left, rect.Top, bw, bh, src, 0, 0, SRCCOPY);
    }
}

void TqelGradient::Render(HDC dc, const TRect& rect, TqelGradientDrawMethod method) {
    if (method == qgdWinAPI) {
        if (TqelGradientFillProc fill = SystemGradientFill()) {
            RenderSystem(dc, rect, fill);
            return;
        }
    }
    RenderBands(dc, rect);
}

void TqelGradient::RenderBands(HDC dc, const TRect& rect) {
    TSavedDC saved(dc);
    SelectObject(dc, GetStockObject(NULL_PEN));
    const int left = rect.Left, top = rect.Top, right = rect.Right, bottom = rect.Bottom;
    const int width = rect.Width(), height = rect.Height();
    const int count = FColorCount;
    auto fill = [&](const TRect& r, COLORREF color) {
        if (r.Right <= r.Left || r.Bottom <= r.Top) return;
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    };
    auto polygon = [&](const std::vector<TPoint>& pts, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        HGDIOBJ old = SelectObject(dc, brush);
        Polygon(dc, pts.data(), static_cast<int>(pts.size()));
        SelectObject(dc, old);
        DeleteObject(brush);
    };

    switch (FDirection) {
    case ddVertical: {
        int y = top;
        for (int i = 1; i <= count; ++i) {
            const int ny = top + Nearest(double(i) / count * height);
            fill(TRect{left, y, right, ny}, BandColor(i));
            y = ny;
        }
        return;
    }
    case ddHorizontal: {
        int x = left;
        for (int i = 1; i <= count; ++i) {
            const int nx = left + Nearest(double(i) / count * width);
            fill(TRect{x, top, nx, bottom}, BandColor(i));
            x = nx;
        }
        return;
    }
    case ddLRDiagonal:
    case ddRLDiagonal: {
        // Boundary k runs across the rectangle at 2k / count of the way from the start corner to the
        // opposite one: up to the diagonal through the other two corners it joins the two edges that
        // meet at the start corner, beyond it the two edges that meet at the opposite corner. Band i
        // fills what lies between boundaries i - 1 and i. With an odd count one band straddles that
        // diagonal and takes in both corners on it, so no stripe between the halves stays unpainted
        // and no band reaches outside the rectangle.
        const bool mirror = FDirection == ddRLDiagonal;
        auto mx = [&](int x) { return mirror ? left + right - x : x; };
        struct TBoundary {
            bool FirstHalf;
            TPoint A, B; // first half: A on the top edge, B on the start side; else A on the far side,
                         // B on the bottom edge
        };
        auto boundary = [&](int k) {
            TBoundary b;
            if (2 * k <= count) {
                const double s = double(2 * k) / count;
                b.FirstHalf = true;
                b.A = {mx(left + Nearest(s * width)), top};
                b.B = {mx(left), top + Nearest(s * height)};
            } else {
                const double s = double(2 * k) / count - 1;
                b.FirstHalf = false;
                b.A = {mx(right), top + Nearest(height * s)};
                b.B = {mx(left + Nearest(width * s)), bottom};
            }
            return b;
        };
        TBoundary prev = boundary(0);
        for (int i = 1; i <= count; ++i) {
            const TBoundary next = boundary(i);
            std::vector<TPoint> pts;
            if (prev.FirstHalf && next.FirstHalf) {
                pts = {prev.A, next.A, next.B, prev.B};
            } else if (!prev.FirstHalf && !next.FirstHalf) {
                pts = {prev.A, next.A, next.B, prev.B};
            } else {
                // The band across the middle diagonal.
                pts = {prev.A, {mx(right), top}, next.A, next.B, {mx(left), bottom}, prev.B};
            }
            polygon(pts, BandColor(i));
            prev = next;
        }
        return;
    }
    case ddCenter: {
        // Concentric rectangles toward the centre, each band over the one before. The insets never
        // shrink, so each rectangle lies inside the previous one and only the ring between the two
        // keeps its colour: painting just the rings gives the same pixels without painting the middle
        // of a full frame once per band.
        TRect outer = rect;
        COLORREF outerColor = RGB(FFrom.R, FFrom.G, FFrom.B);
        for (int i = 1; i <= count; ++i) {
            const int dx = Nearest(double(i) / count * width / 2);
            const int dy = Nearest(double(i) / count * height / 2);
            const TRect inner{left + dx, top + dy, right - dx, bottom - dy};
            if (inner.Right <= inner.Left || inner.Bottom <= inner.Top) {
                // An empty band paints nothing: the previous one keeps all of its rectangle.
                fill(outer, outerColor);
                return;
            }
            fill(TRect{outer.Left, outer.Top, outer.Right, inner.Top}, outerColor);
            fill(TRect{outer.Left, inner.Bottom, outer.Right, outer.Bottom}, outerColor);
            fill(TRect{outer.Left, inner.Top, inner.Left, inner.Bottom}, outerColor);
            fill(TRect{inner.Right, inner.Top, outer.Right, inner.Bottom}, outerColor);
            outer = inner;
            outerColor = BandColor(i);
        }
        fill(outer, outerColor);
        return;
    }
    }
}

void TqelGradient::RenderSystem(HDC dc, const TRect& rect, TqelGradientFillProc fill) {
    auto vertex = [](int x, int y, const TRGB& c) {
        TRIVERTEX v;
        v.x = x;
        v.y = y;
        v.Red = static_cast<COLOR16>(c.R << 8);
        v.Green = static_cast<COLOR16>(c.G << 8);
        v.Blue = static_cast<COLOR16>(c.B << 8);
        v.Alpha = 0;
        return v;
    };
    const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    switch (FDirection) {
    case ddVertical:
    case ddHorizontal: {
        const TRIVERTEX v[2] = {vertex(l, t, FFrom), vertex(r, b, FTo)};
        const GRADIENT_RECT mesh{0, 1};
        fill(dc, v, 2, &mesh, 1, FDirection == ddVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
        return;
    }
    case ddLRDiagonal: {
        const TRIVERTEX v[4] = {vertex(l, t, FFrom), vertex(r, t, FMiddle), vertex(l, b, FMiddle),
                                vertex(r, b, FTo)};
        const GRADIENT_TRIANGLE mesh[2] = {{0, 1, 2}, {1, 2, 3}};
        fill(dc, v, 4, mesh, 2, GRADIENT_FILL_TRIANGLE);
        return;
    }
    case ddRLDiagonal: {
        const TRIVERTEX v[4] = {vertex(l, t, FMiddle), vertex(r, t, FFrom), vertex(l, b, FTo),
                                vertex(r, b, FMiddle)};
        const GRADIENT_TRIANGLE mesh[2] = {{0, 1, 3}, {0, 2, 3}};
        fill(dc, v, 4, mesh, 2, GRADIENT_FILL_TRIANGLE);
        return;
    }
    case ddCenter: {
        const TRIVERTEX v[5] = {vertex(l, t, FFrom), vertex(r, t, FFrom), vertex(l, b, FFrom),
                                vertex(r, b, FFrom), vertex((l + r) / 2, (t + b) / 2, FTo)};
        const GRADIENT_TRIANGLE mesh[4] = {{0, 1, 4}, {0, 2, 4}, {2, 3, 4}, {1, 3, 4}};
        fill(dc, v, 5, mesh, 4, GRADIENT_FILL_TRIANGLE);
        return;
    }
    }
}

} // namespace qel
