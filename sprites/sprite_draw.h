#pragma once
// Masked drawing shared by every sprite kind. A mask is a monochrome bitmap of the picture's size:
// black (0) pixels are opaque, white (1) pixels let the destination show through.
//
//   SpriteMask(bitmap, mask);                                   // white where bitmap has its key colour
//   DrawMasked(frame->GetHandle(), x, y, w, h, bitmapDC, 0, 0, mask);
#include "platform/graphics/bitmap.h"

namespace qel {

// Makes `mask` a monochrome copy of `bitmap`: white where the bitmap has its transparent colour
// (tmAuto: its bottom-left pixel), black elsewhere. An empty bitmap gives an empty mask.
void SpriteMask(TBitmap* bitmap, TBitmap* mask);

// Copies a width x height block of `src` at (sx, sy) to (x, y) of `dst`, keeping the destination
// wherever the mask, read at the same source position, is white. Without a mask, or with an empty one,
// a plain copy. Only the part the mask covers is drawn when the mask is smaller than the block.
void DrawMasked(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, TBitmap* mask);

// Draws a block of `bitmap` onto `canvas` at (x, y), masked by the bitmap's transparent colour when
// `masked`, with both canvases locked meanwhile.
void DrawBitmapMasked(TCanvas* canvas, int x, int y, bool masked, int sx, int sy, TBitmap* bitmap, int width,
                      int height);

// True when the mask pixel at (x, y) is black (opaque). Outside the mask: false.
bool MaskPixelOpaque(TBitmap* mask, int x, int y);

// The hit test of masked sprites: a hit when the mask is empty, or when `offset` (the point relative to
// the sprite's top-left) lies inside the mask and the mask pixel there is black.
bool MaskHit(TBitmap* mask, TPoint offset);

} // namespace qel
