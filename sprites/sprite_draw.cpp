/*
 * Builds sprite masks from a bitmap's transparent colour and draws through them. SpriteMask turns
 * a bitmap into a mask. DrawMasked copies a block from one device context to another through such
 * a mask, or plainly without one. DrawBitmapMasked joins the two for a bitmap drawn onto a canvas,
 * building a fresh mask on every masked call. MaskPixelOpaque and MaskHit read single mask pixels
 * for hit tests.
 */
#include "sprites/sprite_draw.h"

#include <algorithm>

#include "platform/graphics/gdi.h"

namespace qel {

void SpriteMask(TBitmap* bitmap, TBitmap* mask) {
    // Passing the same bitmap as both arguments leaves it untouched, and an empty source empties
    // the mask so that no older mask survives.
    if (!bitmap || !mask || bitmap == mask) return;
    if (bitmap->Empty()) {
        mask->SetSize(0, 0);
        return;
    }
    const TColor key = bitmap->GetTransparentColor();
    mask->Assign(bitmap);
    mask->Mask(key);
}

void DrawMasked(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, TBitmap* mask) {
    if (width <= 0 || height <= 0) return;
    if (!mask || mask->Empty()) {
        BitBlt(dst, x, y, width, height, src, sx, sy, SRCCOPY);
        return;
    }
    // The mask covers the source: clip the block to it rather than fail (a mask assigned by hand may
    // be smaller than the picture).
    width = std::min(width, mask->GetWidth() - sx);
    height = std::min(height, mask->GetHeight() - sy);
    // A negative source offset is refused as a whole rather than clipped, so such a call draws
    // nothing.
    if (width <= 0 || height <= 0 || sx < 0 || sy < 0) return;
    // Mask bit 1 (white) keeps the destination, bit 0 (black) copies the source: one transfer.
    MaskBlt(dst, x, y, width, height, src, sx, sy, mask->GetHandle(), sx, sy, MAKEROP4(0x00AA0029, SRCCOPY));
}

void DrawBitmapMasked(TCanvas* canvas, int x, int y, bool masked, int sx, int sy, TBitmap* bitmap, int width,
                      int height) {
    if (!canvas || !bitmap || bitmap->Empty()) return;
    TCanvas* bc = bitmap->GetCanvas();
    // The target canvas is locked before the bitmap's canvas and unlocked after it, on the normal
    // path and when a step throws.
    canvas->Lock();
    bc->Lock();
    try {
        if (!masked) {
            BitBlt(canvas->GetHandle(), x, y, width, height, bc->GetHandle(), sx, sy, SRCCOPY);
        } else {
            TBitmap mask;
            SpriteMask(bitmap, &mask);
            DrawMasked(canvas->GetHandle(), x, y, width, height, bc->GetHandle(), sx, sy, &mask);
        }
    } catch (...) {
        bc->Unlock();
        canvas->Unlock();
        throw;
    }
    bc->Unlock();
    canvas->Unlock();
}

bool MaskPixelOpaque(TBitmap* mask, int x, int y) {
    if (!mask || mask->Empty() || x < 0 || y < 0 || x >= mask->GetWidth() || y >= mask->GetHeight())
        return false;
    if (mask->GetMonochrome()) return static_cast<const uint8_t*>(mask->ScanLine(y))[x] == 0;
    // A pixel counts as opaque when its low 24 bits are zero, whatever its top byte holds.
    return (static_cast<const uint32_t*>(mask->ScanLine(y))[x] & 0xFFFFFF) == 0;
}

bool MaskHit(TBitmap* mask, TPoint offset) {
    if (!mask || mask->Empty()) return true;
    return MaskPixelOpaque(mask, offset.X, offset.Y);
}

} // namespace qel
