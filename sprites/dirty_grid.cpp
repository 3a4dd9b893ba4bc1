/*
 * Keeps one byte per 32-pixel tile of a surface and turns the marked tiles into row runs of pixel
 * rectangles.
 */
#include "sprites/dirty_grid.h"

#include <algorithm>

namespace qel {

void TqelDirtyGrid::Reset(int width, int height) {
    // Negative sizes count as 0. Tile counts round up, so a width of 70 gives (70+31)/32 = 3
    // columns, the last one partly outside the surface. Every mark is cleared.
    FWidth = std::max(0, width);
    FHeight = std::max(0, height);
    FColumns = (FWidth + kTile - 1) / kTile;
    FRows = (FHeight + kTile - 1) / kTile;
    FMarks.assign(static_cast<size_t>(FColumns) * static_cast<size_t>(FRows), 0);
}

bool TqelDirtyGrid::TileRange(const TRect& r, int& c0, int& r0, int& c1, int& r1) const {
    // Clips the rectangle to the grid, then maps the half-open pixel range to inclusive tile
    // indices. Using Right-1 keeps an edge that lies on a tile boundary from reaching the next
    // tile: Right 64 gives c1 = 63/32 = 1.
    const int left = std::max(r.Left, 0), top = std::max(r.Top, 0);
    const int right = std::min(r.Right, FWidth), bottom = std::min(r.Bottom, FHeight);
    if (right <= left || bottom <= top) return false;
    c0 = left / kTile;
    r0 = top / kTile;
    c1 = (right - 1) / kTile;
    r1 = (bottom - 1) / kTile;
    return true;
}

void TqelDirtyGrid::AddRect(const TRect& r, std::vector<int>* added) {
    int c0, r0, c1, r1;
    if (!TileRange(r, c0, r0, c1, r1)) return;
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) {
            const int t = y * FColumns + x;
            // Tiles that are already marked are skipped, so `added` lists each tile only once.
            if (FMarks[static_cast<size_t>(t)]) continue;
            FMarks[static_cast<size_t>(t)] = 1;
            if (added) added->push_back(t);
        }
}

void TqelDirtyGrid::Spans(std::vector<TRect>& out) const {
    for (int y = 0; y < FRows; ++y) {
        int x = 0;
        while (x < FColumns) {
            if (!FMarks[static_cast<size_t>(y * FColumns + x)]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < FColumns && FMarks[static_cast<size_t>(y * FColumns + x)]) ++x;
            // Each run becomes one rectangle, with its right and bottom edges clipped to the pixel
            // size. Runs never overlap.
            out.push_back(
                {start * kTile, y * kTile, std::min(x * kTile, FWidth), std::min((y + 1) * kTile, FHeight)});
        }
    }
}

} // namespace qel
