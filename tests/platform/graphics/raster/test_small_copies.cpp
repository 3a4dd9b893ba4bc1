// Plain copies (SRCCOPY) of every size and position against a pixel-by-pixel reference: clipped by the
// destination's edges and clip region, by where the source has pixels, and moved by the logical origins.
#include "test_helpers.h"

#include <vector>

namespace qel {
namespace {

using test::TSurface;

// Colours vary with position, so any pixel copied from the wrong place shows. All components stay
// within 0..255 for the 40x30 and 37x23 surfaces.
COLORREF DstColour(int x, int y) {
    return RGB(x * 5, y * 7, 200);
}
COLORREF SrcColour(int x, int y) {
    return RGB(250 - x * 3, 10 + y * 9, x ^ y);
}

enum class TClip { None, Rect, TwoRects };

struct TCopyCase {
    const char* Name;
    int X, Y, W, H, SX, SY;
    TClip Clip;
    int OrgX = 0, OrgY = 0; // destination viewport origin
};

// Mirrors the clip regions selected below in device pixels. The clip is tested at device (x, y),
// so it does not move with the viewport origin.
bool InClip(TClip clip, int x, int y) {
    switch (clip) {
    case TClip::None: return true;
    case TClip::Rect: return x >= 4 && x < 30 && y >= 3 && y < 20;
    case TClip::TwoRects:
        return (x >= 2 && x < 12 && y >= 2 && y < 25) || (x >= 20 && x < 38 && y >= 5 && y < 15);
    }
    return true;
}

TEST(RasterSmallCopies, EveryCopyMatchesThePixelReference) {
    const TCopyCase cases[] = {
        {"8x8 inside", 5, 6, 8, 8, 2, 3, TClip::None},
        {"1x1", 0, 0, 1, 1, 36, 22, TClip::None},
        {"whole rows", 0, 0, 40, 30, 0, 0, TClip::None},
        {"past the right and bottom edges", 35, 26, 8, 8, 0, 0, TClip::None},
        {"negative destination", -3, -5, 8, 8, 4, 4, TClip::None},
        {"source partly missing", 10, 10, 12, 12, 30, 18, TClip::None},
        {"negative source", 10, 10, 8, 8, -4, -2, TClip::None},
        {"source entirely missing", 10, 10, 8, 8, 100, 100, TClip::None},
        {"destination entirely outside", 50, 10, 8, 8, 0, 0, TClip::None},
        {"rectangular clip", 0, 0, 40, 30, 0, 0, TClip::Rect},
        {"8x8 across the clip edge", 26, 16, 8, 8, 1, 1, TClip::Rect},
        {"clip of two rectangles", 0, 0, 40, 30, 0, 0, TClip::TwoRects},
        {"8x8 across two clip rectangles", 8, 6, 16, 8, 3, 3, TClip::TwoRects},
        {"moved origin", 2, 2, 10, 9, 1, 1, TClip::None, 7, 4},
        {"moved origin and clip", 2, 2, 30, 20, 0, 0, TClip::Rect, -3, 5},
    };
    for (const TCopyCase& c : cases) {
        // Fresh surfaces per case, so no earlier copy or clip carries over.
        TSurface dst(40, 30), src(37, 23);
        for (int y = 0; y < dst.H(); ++y)
            for (int x = 0; x < dst.W(); ++x) dst.Put(x, y, DstColour(x, y));
        for (int y = 0; y < src.H(); ++y)
            for (int x = 0; x < src.W(); ++x) src.Put(x, y, SrcColour(x, y));
        if (c.Clip == TClip::Rect) {
            HRGN r = CreateRectRgn(4, 3, 30, 20);
            SelectClipRgn(dst.DC, r);
            // The region handle is deleted right after selection; the clip must still apply, as
            // the pixel check shows.
            DeleteObject(r);
        } else if (c.Clip == TClip::TwoRects) {
            HRGN a = CreateRectRgn(2, 2, 12, 25), b = CreateRectRgn(20, 5, 38, 15);
            CombineRgn(a, a, b, RGN_OR);
            SelectClipRgn(dst.DC, a);
            DeleteObject(a);
            DeleteObject(b);
        }
        SetViewportOrgEx(dst.DC, c.OrgX, c.OrgY, nullptr);
        ASSERT_TRUE(BitBlt(dst.DC, c.X, c.Y, c.W, c.H, src.DC, c.SX, c.SY, SRCCOPY)) << c.Name;
        int wrong = 0;
        for (int y = 0; y < dst.H(); ++y)
            for (int x = 0; x < dst.W(); ++x) {
                // Device pixel (x, y) is logical (x - org); the source pixel is at the same offset.
                const int lx = x - c.OrgX, ly = y - c.OrgY;
                // Example for "moved origin": device (9,6) is logical (2,2), the copy's top-left,
                // so it takes source pixel (1,1).
                const int sx = lx - c.X + c.SX, sy = ly - c.Y + c.SY;
                const bool copied = lx >= c.X && lx < c.X + c.W && ly >= c.Y && ly < c.Y + c.H &&
                                    InClip(c.Clip, x, y) && sx >= 0 && sy >= 0 && sx < src.W() &&
                                    sy < src.H();
                const COLORREF want = copied ? SrcColour(sx, sy) : DstColour(x, y);
                // Every wrong pixel is counted, but only the first three per case are reported, to
                // keep output short.
                if (dst.At(x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << c.Name << ": pixel (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0) << c.Name;
    }
}

TEST(RasterSmallCopies, DeletedDeviceContextsAndTheirBitmapsGoAtOnce) {
    TSurface src(8, 8, RGB(1, 2, 3));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 8, 8);
    HGDIOBJ old = SelectObject(dc, bmp);
    ASSERT_TRUE(BitBlt(dc, 0, 0, 8, 8, src.DC, 0, 0, SRCCOPY)); // the handle is now well known
    // A bitmap selected into a DC refuses deletion.
    EXPECT_FALSE(DeleteObject(bmp)) << "a selected bitmap stays";
    SelectObject(dc, old);
    ASSERT_TRUE(DeleteDC(dc));
    // After DeleteDC the old handle fails as a destination, and on the next line as a source.
    EXPECT_FALSE(BitBlt(dc, 0, 0, 8, 8, src.DC, 0, 0, SRCCOPY)) << "a deleted DC draws nothing";
    EXPECT_FALSE(BitBlt(src.DC, 0, 0, 8, 8, dc, 0, 0, SRCCOPY)) << "nor is it read";
    EXPECT_TRUE(DeleteObject(bmp));
    // A deleted bitmap has no object type left.
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(bmp)), 0);
}

} // namespace
} // namespace qel
