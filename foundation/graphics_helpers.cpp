/*
 * Holds small geometry and painting helpers: moving, bounding and rotating points with half-even
 * rounding, three frame painters, screen colour-depth queries and loading bitmap resources by
 * name. The frame painters share DrawRings, which paints one-pixel rings, each inset by one from
 * the last. They use colorA for the left and top sides and colorB for the right and bottom. They
 * leave the caller's rect shrunk to the area inside the frame and the pen one pixel wide in
 * colorB.
 */
#include "foundation/graphics_helpers.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/gdi.h"
#include "platform/windows/winuser.h"

namespace qel {

void OffsetPoint(TPoint& point, int dx, int dy) {
    point.X += dx;
    point.Y += dy;
}

void OffsetPoints(std::span<TPoint> points, int dx, int dy) {
    for (TPoint& p : points) OffsetPoint(p, dx, dy);
}

void RectToPoints(const TRect& rect, std::span<TPoint, 4> points) {
    points[0] = {rect.Left, rect.Top};
    points[1] = {rect.Right, rect.Top};
    points[2] = {rect.Right, rect.Bottom};
    points[3] = {rect.Left, rect.Bottom};
}

// Right and Bottom come out as the largest coordinates, not one past them. For example, (3,5) and
// (1,9) give (1,5,3,9).
void PointsBounds(std::span<const TPoint> points, TRect& rect) {
    if (points.empty()) {
        rect = TRect();
        return;
    }
    rect = TRect(points[0].X, points[0].Y, points[0].X, points[0].Y);
    for (const TPoint& p : points.subspan(1)) {
        rect.Left = std::min(rect.Left, p.X);
        rect.Top = std::min(rect.Top, p.Y);
        rect.Right = std::max(rect.Right, p.X);
        rect.Bottom = std::max(rect.Bottom, p.Y);
    }
}

// Ties go to the even neighbour because fmod of the floor decides. 2.5 gives 2 and 3.5 gives 4.
// For -2.5 the floor is -3 and fmod is -1, so the result is -2.
int RoundHalfEven(long double value) {
    long double lower = std::floor(value);
    long double diff = value - lower;
    long double result = lower;
    if (diff > 0.5L)
        result = lower + 1;
    else if (diff == 0.5L)
        result = std::fmod(lower, 2.0L) == 0 ? lower : lower + 1;
    return static_cast<int>(result);
}

// Y is subtracted because screen y grows downward, so a positive sine turns the point
// counterclockwise as seen. For example, cosine 0 and sine 1 move (10,0) about (0,0) to (0,-10).
void RotatePoint(TPoint origin, TPoint& point, double cosine, double sine) {
    long double dx = static_cast<long double>(point.X) - origin.X;
    long double dy = static_cast<long double>(point.Y) - origin.Y;
    long double c = cosine, s = sine;
    point.X = origin.X + RoundHalfEven(dx * c + dy * s);
    point.Y = origin.Y - RoundHalfEven(dx * s - dy * c);
}

void RotatePoints(TPoint origin, std::span<TPoint> points, double cosine, double sine) {
    for (TPoint& p : points)
        if (p != origin) RotatePoint(origin, p, cosine, sine);
}

namespace {

// The procedure the three frames share: width-1 pen, right and bottom made inclusive, one ring per
// step on a rectangle shrunk by one each time, right and bottom made exclusive again at the end.
template <class Ring>
void DrawRings(TCanvas* canvas, TRect& rect, int width, Ring&& ring) {
    // Example: rect (0,0,10,10) with width 2 paints rings at (0,0,9,9) and (1,1,8,8). The caller's
    // rect ends as (2,2,8,8).
    canvas->GetPen()->SetWidth(1);
    rect.Right -= 1;
    rect.Bottom -= 1;
    for (int i = 0; i < width; ++i) {
        ring(rect);
        rect.Left += 1;
        rect.Top += 1;
        rect.Right -= 1;
        rect.Bottom -= 1;
    }
    rect.Right += 1;
    rect.Bottom += 1;
}

} // namespace

// The left and top lines and the two left corner arcs use colorA. The right and bottom lines and
// the two right arcs use colorB. With radius 0 only the straight lines are drawn.
void DrawRoundFrame(TCanvas* canvas, TRect& rect, TColor colorA, TColor colorB, int width, int radius) {
    const int r = radius;
    DrawRings(canvas, rect, width, [&](const TRect& q) {
        const int L = q.Left, T = q.Top, R = q.Right, B = q.Bottom;
        canvas->GetPen()->SetColor(colorA);
        canvas->MoveTo(L, B - r);
        canvas->LineTo(L, T + r - 1);
        canvas->MoveTo(L + r, T);
        canvas->LineTo(R - r, T);
        if (r != 0) {
            canvas->Arc(L, B - 2 * r, L + 2 * r + 1, B, L, B - r, L + r, B);
            canvas->Arc(L, T, L + 2 * r, T + 2 * r, L + r, T, L, T + r);
        }
        canvas->GetPen()->SetColor(colorB);
        canvas->MoveTo(R, T + r);
        canvas->LineTo(R, B - r);
        canvas->MoveTo(R - r, B);
        canvas->LineTo(L + r, B);
        if (r != 0) {
            canvas->Arc(R - 2 * r, B - 2 * r, R + 1, B + 1, R - r, B, R, B - r);
            canvas->Arc(R - 2 * r - 1, T, R + 1, T + 2 * r, R, T + r, R - r, T);
        }
    });
    canvas->GetPen()->SetColor(colorB);
}

void DrawEllipseFrame(TCanvas* canvas, TRect& rect, TColor colorA, TColor colorB, int width) {
    DrawRings(canvas, rect, width, [&](const TRect& q) {
        const int L = q.Left, T = q.Top, R = q.Right, B = q.Bottom;
        canvas->GetPen()->SetColor(colorA);
        // Arc runs counterclockwise from its start point to its end point. This arc therefore
        // paints the upper-left half from the top-right corner to the bottom-left one, and the
        // next arc paints the lower-right half.
        canvas->Arc(L, T, R + 1, B + 1, R, T, L, B + 1);
        canvas->GetPen()->SetColor(colorB);
        canvas->Arc(L, T, R + 1, B + 1, L, B, R, T - 1);
    });
    canvas->GetPen()->SetColor(colorB);
}

// A side whose bit is clear in edges only moves the pen, so the path still reaches the next corner
// and the later sides start in the right place.
void DrawEdgesFrame(TCanvas* canvas, TRect& rect, TColor colorA, TColor colorB, int width, int edges) {
    auto to = [&](bool draw, int x, int y) {
        if (draw)
            canvas->LineTo(x, y);
        else
            canvas->MoveTo(x, y);
    };
    DrawRings(canvas, rect, width, [&](const TRect& q) {
        const int L = q.Left, T = q.Top, R = q.Right, B = q.Bottom;
        canvas->GetPen()->SetColor(colorA);
        canvas->MoveTo(L, B);
        to(edges & kFrameLeft, L, T);
        to(edges & kFrameTop, R, T);
        canvas->GetPen()->SetColor(colorB);
        // The bottom line ends one short of the left column, so that it covers it (end points are
        // not drawn).
        to(edges & kFrameRight, R, B);
        to(edges & kFrameBottom, L - 1, B);
    });
    canvas->GetPen()->SetColor(colorB);
}

int ScreenBitsPerPixel() {
    HDC dc = GetDC(nullptr);
    int bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    return bits;
}

// Each call takes the screen's device context again, so a depth change between calls is seen.
// Eight bits or fewer count as low colour.
bool IsLowColorScreen() {
    return ScreenBitsPerPixel() < 9;
}

bool IsHighColorScreen() {
    return ScreenBitsPerPixel() > 8;
}

// Depths not listed, such as 2 or 48, map to pfDevice.
TPixelFormat PixelFormatOfDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfDevice;
    }
}

TPixelFormat ScreenPixelFormat() {
    return PixelFormatOfDepth(ScreenBitsPerPixel());
}

// Keeps only ASCII letters, turned to upper case, and underscores. Digits and every other
// character are dropped, so "my-Icon2" becomes "MYICON".
std::string NormalizeResourceName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        if ((ch >= 'A' && ch <= 'Z') || ch == '_')
            out += ch;
        else if (ch >= 'a' && ch <= 'z')
            out += static_cast<char>(ch - 'a' + 'A');
    }
    return out;
}

HBITMAP LoadResourceBitmap(std::string_view name) {
    std::string key = NormalizeResourceName(name);
    std::string data;
    // A name that normalises to nothing, or has no BITMAP resource, returns null before any bitmap
    // is loaded.
    if (key.empty() || !FindGraphicResource("BITMAP", key, data)) return nullptr;
    try {
        TBitmap bitmap;
        bitmap.LoadFromResourceName(nullptr, key);
        TDibPtr dib = bitmap.GetDib();
        if (!dib) return nullptr;
        return CreateBitmapFromDib(dib);
    } catch (const Exception&) {
        // Bytes that do not read as a bitmap count as a missing resource: callers use their other
        // images.
        return nullptr;
    }
}

} // namespace qel
