#pragma once
// Free painting helpers shared by the library: point arithmetic and rotation for rotated text,
// three-dimensional frames drawn ring by ring, queries of the screen's colour depth and bitmap
// resources looked up by a normalised name.
//
//   TRect r = ClientRect();
//   DrawRoundFrame(canvas, r, clBtnHighlight, clBtnShadow, 2, 4);   // raised; r is now the inside
//   TPoint p{10, 0};
//   RotatePoint({0, 0}, p, std::cos(a), std::sin(a));                // anticlockwise on screen
#include <span>
#include <string>
#include <string_view>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/graphics.h"

namespace qel {

void OffsetPoint(TPoint& point, int dx, int dy);
void OffsetPoints(std::span<TPoint> points, int dx, int dy);
// (left, top), (right, top), (right, bottom), (left, bottom).
void RectToPoints(const TRect& rect, std::span<TPoint, 4> points);
// Minima and maxima of the coordinates; right and bottom are coordinates of points (inclusive).
// An empty array gives an empty rectangle at (0, 0).
void PointsBounds(std::span<const TPoint> points, TRect& rect);

// Rounds to the nearest integer, exact halves to the even neighbour, in extended precision.
int RoundHalfEven(long double value);

// Rotates `point` about `origin` by the angle whose cosine and sine are given; positive angles turn
// anticlockwise as seen on a screen whose y axis points down.
void RotatePoint(TPoint origin, TPoint& point, double cosine, double sine);
// Every point rotated; points equal to the origin are left alone.
void RotatePoints(TPoint origin, std::span<TPoint> points, double cosine, double sine);

// Edge mask bits of DrawEdgesFrame.
inline constexpr int kFrameLeft = 1;
inline constexpr int kFrameTop = 2;
inline constexpr int kFrameRight = 4;
inline constexpr int kFrameBottom = 8;
inline constexpr int kFrameAll = 15;

// Three-dimensional frames of `width` one-pixel rings: colour A on the top-left, B on the bottom-right
// (a raised look passes the light colour as A). `rect` comes back shrunk by `width` on every side,
// the pen is left at colour B and width 1. A radius of 0 gives square corners.
void DrawRoundFrame(TCanvas* canvas, TRect& rect, TColor colorA, TColor colorB, int width, int radius);
void DrawEllipseFrame(TCanvas* canvas, TRect& rect, TColor colorA, TColor colorB, int width);
// Only the edges in `edges` (kFrameLeft | kFrameTop | ...) are drawn; every ring still shrinks the
// rectangle on all four sides.
void DrawEdgesFrame(TCanvas* canvas, TRect& rect, TColor colorA, TColor colorB, int width, int edges);

// The screen's bits per pixel (settable for tests through SetScreenDepth).
int ScreenBitsPerPixel();
// 8 bits per pixel or fewer.
bool IsLowColorScreen();
bool IsHighColorScreen();
// The pixel format of the screen depth; an unusual depth gives pfDevice.
TPixelFormat ScreenPixelFormat();
TPixelFormat PixelFormatOfDepth(int bitsPerPixel);

// The name a bitmap resource is looked up by: 'A'..'Z' and '_' kept, 'a'..'z' upper-cased, every
// other character (digits, blanks, punctuation, bytes above 127) removed.
std::string NormalizeResourceName(std::string_view name);
// A new bitmap handle (the caller deletes it with DeleteObject), or null when the program has no
// bitmap resource of the normalised name or its bytes do not read as a bitmap.
HBITMAP LoadResourceBitmap(std::string_view name);

} // namespace qel
