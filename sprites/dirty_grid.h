#pragma once
// A grid of square tiles over the surface that records which tiles must be repainted. With many
// sprites moving, repainting whole tiles keeps the frame linear: spreading the dirt to the sprites that
// overlap it visits each tile and each sprite a bounded number of times, where comparing every dirty
// rectangle with every sprite (and merging rectangles pairwise) grows with their product.
//
//   grid.Reset(640, 480);
//   grid.AddRect(oldBounds);              // true when a tile was newly marked
//   grid.Spans(out);                      // the marked tiles as non-overlapping row runs
#include <cstdint>
#include <vector>

#include "platform/graphics/types.h"

namespace qel {

class TqelDirtyGrid {
public:
    static constexpr int kTile = 32;

    void Reset(int width, int height);
    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    // The tile range a rectangle covers (clipped to the grid); false when it covers none.
    bool TileRange(const TRect& r, int& c0, int& r0, int& c1, int& r1) const;
    // Marks the tiles under `r`; newly marked tiles are appended to `added` when given.
    void AddRect(const TRect& r, std::vector<int>* added = nullptr);
    bool Marked(int tile) const { return FMarks[static_cast<size_t>(tile)] != 0; }
    // Horizontal runs of marked tiles, clipped to the grid's pixel size.
    void Spans(std::vector<TRect>& out) const;

private:
    int FWidth = 0, FHeight = 0, FColumns = 0, FRows = 0;
    std::vector<uint8_t> FMarks;
};

} // namespace qel
