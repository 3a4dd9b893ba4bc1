// Regions against brute-force pixel sets on random shapes.
#include "test_helpers.h"
#include <random>
#include <set>
#include <vector>

namespace qel {
namespace {

// The reference grid covers pixels -8 to 39 on each axis, so it is 48 pixels wide. Random
// rectangles can reach x or y 50, but only this grid is ever compared, and PixelsOfRects clips to
// it.
constexpr int kBox = 48; // reference grid: [-8, 40)
constexpr int kOrg = -8;

using TPixels = std::vector<uint8_t>;

// Samples Contains at every grid pixel in row-major order, at index (y - kOrg) * kBox + (x -
// kOrg). This is the same layout PixelsOfRects uses, so the two vectors can be compared with ==.
TPixels PixelsOf(const TRegion& r) {
    TPixels p(kBox * kBox);
    for (int y = 0; y < kBox; ++y)
        for (int x = 0; x < kBox; ++x) p[size_t(y * kBox + x)] = r.Contains(x + kOrg, y + kOrg) ? 1 : 0;
    return p;
}

// Sets a byte for each pixel of each rectangle, clipped to the grid. Overlaps set the same byte
// again, so the result is the union. A rectangle with Right <= Left or Bottom <= Top leaves its
// loops empty.
TPixels PixelsOfRects(const std::vector<TRect>& rects) {
    TPixels p(kBox * kBox);
    for (const TRect& r : rects)
        for (int y = std::max(r.Top, kOrg); y < std::min(r.Bottom, kOrg + kBox); ++y)
            for (int x = std::max(r.Left, kOrg); x < std::min(r.Right, kOrg + kBox); ++x)
                p[size_t((y - kOrg) * kBox + x - kOrg)] = 1;
    return p;
}

std::vector<TRect> RandomRects(std::mt19937& rng, int count) {
    // Corners fall in -4..36 and sizes in 0..14. A size of 0 yields empty rectangles, which
    // FromRects must drop.
    std::uniform_int_distribution<int> c(-4, 36), s(0, 14);
    std::vector<TRect> out;
    for (int i = 0; i < count; ++i) {
        const int l = c(rng), t = c(rng);
        out.push_back({l, t, l + s(rng), t + s(rng)});
    }
    return out;
}

// Canonical form: sorted bands, spans inside a band disjoint and not touching, equal neighbours merged.
void ExpectCanonical(const TRegion& r) {
    const auto& rects = r.Rects();
    for (size_t i = 0; i < rects.size(); ++i) {
        // A canonical region never stores an empty rectangle.
        ASSERT_FALSE(rects[i].IsEmpty());
        if (i == 0) continue;
        const TRect &a = rects[i - 1], &b = rects[i];
        // Rectangles in one band share Top and Bottom. Right < Left demands at least one free
        // pixel between neighbouring spans.
        if (a.Top == b.Top) {
            ASSERT_EQ(a.Bottom, b.Bottom);
            ASSERT_LT(a.Right, b.Left); // touching spans would have been merged
        } else {
            // A new band starts at or below the previous band's bottom, so bands never overlap. A
            // gap of empty rows between bands is allowed.
            ASSERT_GE(b.Top, a.Bottom);
        }
    }
}

TEST(RasterRegion, CombineMatchesPixelSets) {
    // The fixed seed makes a failing round repeat identically.
    std::mt19937 rng(20240611);
    const int modes[] = {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY};
    for (int round = 0; round < 150; ++round) {
        // Each side gets 1 to 6 rectangles, which may overlap, touch or be empty.
        auto ra = RandomRects(rng, 1 + int(rng() % 6)), rb = RandomRects(rng, 1 + int(rng() % 6));
        const TPixels pa = PixelsOfRects(ra), pb = PixelsOfRects(rb);
        const TRegion A = TRegion::FromRects(ra.data(), ra.size()),
                      B = TRegion::FromRects(rb.data(), rb.size());
        ExpectCanonical(A);
        ASSERT_EQ(PixelsOf(A), pa);
        // hd starts empty and is overwritten by every mode in turn.
        HRGN ha = CreateRegionFromTRegion(A), hb = CreateRegionFromTRegion(B), hd = CreateRectRgn(0, 0, 0, 0);
        for (int mode : modes) {
            const int type = CombineRgn(hd, ha, hb, mode);
            const TRegion D = GetRegion(hd);
            ExpectCanonical(D);
            TPixels want(pa.size());
            for (size_t i = 0; i < want.size(); ++i) {
                const bool a = pa[i], b = pb[i];
                // The pixel truth table for each mode. RGN_COPY takes A alone and ignores B.
                want[i] = mode == RGN_AND    ? a && b
                          : mode == RGN_OR   ? a || b
                          : mode == RGN_XOR  ? a != b
                          : mode == RGN_DIFF ? a && !b
                                             : a;
            }
            ASSERT_EQ(PixelsOf(D), want) << "round " << round << " mode " << mode;
            const int pixels = int(std::count(want.begin(), want.end(), 1));
            // The returned type must agree with the reference: NULLREGION when no grid pixel is
            // set, SIMPLEREGION when the result is one rectangle, otherwise COMPLEXREGION.
            ASSERT_EQ(type, pixels == 0 ? NULLREGION : D.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION);
        }
        DeleteObject(ha);
        DeleteObject(hb);
        DeleteObject(hd);
    }
}

TEST(RasterRegion, SamePixelsGiveEqualRegions) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        auto rects = RandomRects(rng, 8);
        // Builds a by OR-ing one rectangle at a time into itself, so the destination is also the
        // first source.
        HRGN a = CreateRectRgn(0, 0, 0, 0);
        for (const TRect& r : rects) {
            HRGN t = CreateRectRgnIndirect(&r);
            CombineRgn(a, a, t, RGN_OR);
            DeleteObject(t);
        }
        // Reversing the input order must not change the region: the canonical form depends only on
        // the pixels.
        std::reverse(rects.begin(), rects.end());
        HRGN b = CreateRegionFromTRegion(TRegion::FromRects(rects.data(), rects.size()));
        EXPECT_TRUE(EqualRgn(a, b));
        OffsetRgn(b, 1, 0);
        // After a one-pixel shift the regions differ, unless both are empty. Offsetting an empty
        // region leaves it empty, so then EqualRgn still holds.
        EXPECT_EQ(EqualRgn(a, b), GetRegion(a).IsEmpty());
        DeleteObject(a);
        DeleteObject(b);
    }
}

// Rows traced top to bottom as a shape builder does: runs per row (some touching, some rows repeated so
// equal neighbours must merge), as the list of one-row rectangles in that order.
std::vector<TRect> TracedRows(std::mt19937& rng, int top, int bottom) {
    std::vector<TRect> out;
    std::vector<TRect> row;
    for (int y = top; y < bottom; ++y) {
        // The first row always gets a new pattern; after that, about two rows in three do. The
        // rest repeat the row above, producing identical neighbours that must merge vertically.
        if (row.empty() || rng() % 3 != 0) {
            // A new pattern of runs; otherwise the previous row repeats.
            row.clear();
            // Runs start 0 to 3 pixels inside the grid's left edge.
            int x = kOrg + int(rng() % 4);
            while (x < kOrg + kBox - 2) {
                const int w = 1 + int(rng() % 5);
                // A run is kept as rows 0..1 and moved to row y when emitted. Its right end is
                // clipped to the grid edge at 40.
                row.push_back({x, 0, std::min(x + w, kOrg + kBox), 1});
                x += w + int(rng() % 4); // a gap of 0 leaves two runs touching
            }
            // About one new pattern in five is blank, and any repeat of it stays blank.
            if (rng() % 5 == 0) row.clear(); // an empty row
        }
        for (TRect r : row) out.push_back({r.Left, y, r.Right, y + 1});
    }
    return out;
}

TEST(RasterRegion, RowsAddedBelowMatchPixelSets) {
    std::mt19937 rng(991);
    const int modes[] = {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF};
    for (int round = 0; round < 120; ++round) {
        // split lies in -7..38, so the upper batch has at least one row and the lower at least
        // two.
        const int split = kOrg + 1 + int(rng() % (kBox - 2));
        // Batches split at a row boundary, or inside the last rows of the one before (a batch that ends
        // in the middle of a row).
        const int overlap = round % 3;
        // The upper batch runs overlap rows past split. For example, with split 10 and overlap 2,
        // upper covers rows -8..11 and lower 10..39, so rows 10 and 11 hold runs from both
        // batches.
        const std::vector<TRect> upper = TracedRows(rng, kOrg, std::min(split + overlap, kOrg + kBox)),
                                 lower = TracedRows(rng, split, kOrg + kBox);
        const TPixels pu = PixelsOfRects(upper), pl = PixelsOfRects(lower);
        // The traced list and the same rectangles in shuffled order (the general path) agree.
        std::vector<TRect> shuffled = upper;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        const TRegion U = TRegion::FromRects(upper.data(), upper.size());
        ExpectCanonical(U);
        ASSERT_EQ(PixelsOf(U), pu) << "round " << round;
        // The traced list arrives sorted by row and x. Shuffled, it must still give an identical
        // rectangle list, not merely equal pixels.
        ASSERT_TRUE(U == TRegion::FromRects(shuffled.data(), shuffled.size())) << "round " << round;
        const TRegion L = TRegion::FromRects(lower.data(), lower.size());
        ASSERT_EQ(PixelsOf(L), pl);
        // Joined in place in batches, as a shape is gathered.
        HRGN acc = CreateRegionFromTRegion(U), part = CreateRegionFromTRegion(L);
        // acc is both destination and first source, as when a shape is joined in place.
        ASSERT_NE(CombineRgn(acc, acc, part, RGN_OR), ERROR);
        const TRegion joined = GetRegion(acc);
        ExpectCanonical(joined);
        TPixels both(pu.size());
        for (size_t i = 0; i < both.size(); ++i) both[i] = pu[i] | pl[i];
        ASSERT_EQ(PixelsOf(joined), both) << "round " << round;
        std::vector<TRect> all = upper;
        all.insert(all.end(), lower.begin(), lower.end());
        std::shuffle(all.begin(), all.end(), rng);
        // The in-place join must equal building the region from all rectangles at once, in any
        // order.
        ASSERT_TRUE(joined == TRegion::FromRects(all.data(), all.size())) << "round " << round;
        // Every operation, in both orders.
        for (int swapped = 0; swapped < 2; ++swapped) {
            // When swapped, part becomes the first operand and a fresh copy of U the second.
            // Otherwise the copy of U comes first.
            HRGN a = swapped ? part : CreateRegionFromTRegion(U),
                 b = swapped ? CreateRegionFromTRegion(U) : part;
            const TPixels& pa = swapped ? pl : pu;
            const TPixels& pb = swapped ? pu : pl;
            HRGN d = CreateRectRgn(0, 0, 0, 0);
            for (int mode : modes) {
                // d is reused across modes, each call replacing its contents.
                ASSERT_NE(CombineRgn(d, a, b, mode), ERROR);
                const TRegion D = GetRegion(d);
                ExpectCanonical(D);
                TPixels want(pa.size());
                for (size_t i = 0; i < want.size(); ++i) {
                    const bool x = pa[i], y = pb[i];
                    // RGN_COPY is not in this list, so the last branch is RGN_DIFF.
                    want[i] = mode == RGN_AND   ? x && y
                              : mode == RGN_OR  ? x || y
                              : mode == RGN_XOR ? x != y
                                                : x && !y;
                }
                ASSERT_EQ(PixelsOf(D), want)
                    << "round " << round << " mode " << mode << " swapped " << swapped;
            }
            DeleteObject(d);
            // Deletes only the fresh copy of U; part is still needed for the next pass and is
            // released at the end.
            DeleteObject(swapped ? b : a);
        }
        DeleteObject(acc);
        DeleteObject(part);
    }
}

TEST(RasterRegion, BandedListsStillMergeTouchingAndRejectDisorder) {
    struct TCase {
        const char* Name;
        std::vector<TRect> Rects;
        std::vector<TRect> Want;
    };
    // Want lists the exact canonical rectangles. A three-row rectangle under a wider middle row
    // splits into three bands. A zero-width rectangle is dropped, and the equal rows on either
    // side of it then merge into one band.
    const TCase cases[] = {
        {"touching runs merge", {{0, 0, 2, 1}, {2, 0, 5, 1}}, {{0, 0, 5, 1}}},
        {"equal rows merge",
         {{0, 0, 2, 1}, {4, 0, 6, 1}, {0, 1, 2, 2}, {4, 1, 6, 2}},
         {{0, 0, 2, 2}, {4, 0, 6, 2}}},
        {"a gap row keeps bands apart", {{0, 0, 2, 1}, {0, 2, 2, 3}}, {{0, 0, 2, 1}, {0, 2, 2, 3}}},
        {"rows out of order", {{0, 1, 2, 2}, {0, 0, 2, 1}}, {{0, 0, 2, 2}}},
        {"runs out of order", {{4, 0, 6, 1}, {0, 0, 2, 1}}, {{0, 0, 2, 1}, {4, 0, 6, 1}}},
        {"overlapping runs", {{0, 0, 4, 1}, {2, 0, 6, 1}}, {{0, 0, 6, 1}}},
        {"taller rectangle over rows",
         {{0, 0, 2, 3}, {0, 1, 4, 2}},
         {{0, 0, 2, 1}, {0, 1, 4, 2}, {0, 2, 2, 3}}},
        {"empty rectangle ignored", {{0, 0, 2, 1}, {5, 5, 5, 9}, {0, 1, 2, 2}}, {{0, 0, 2, 2}}},
    };
    for (const TCase& c : cases) {
        const TRegion r = TRegion::FromRects(c.Rects.data(), c.Rects.size());
        // Compares the exact rectangle lists, so band splitting and merging are checked, not just
        // coverage.
        EXPECT_EQ(r.Rects(), c.Want) << c.Name;
    }
}

// Pixel-centre reference for polygons, exact in integers: counts edges crossed left of the centre.
bool InsidePolygon(const std::vector<TPoint>& pts, int px, int py, bool winding) {
    // Centre (px + 0.5, py + 0.5) scaled by 2: (2px + 1, 2py + 1).
    const int64_t cx = 2 * px + 1, cy = 2 * py + 1;
    // count serves the even-odd rule; wind sums edge directions for the nonzero rule.
    int count = 0, wind = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        // The modulo closes the polygon with the edge from the last point back to the first.
        TPoint a = pts[i], b = pts[(i + 1) % pts.size()];
        int64_t ax = 2 * a.X, ay = 2 * a.Y, bx = 2 * b.X, by = 2 * b.Y;
        int dir = 1;
        // A horizontal edge has no height, and skipping it keeps by - ay positive for the test
        // below.
        if (ay == by) continue;
        // Orients each edge downward in y. dir keeps the original direction so the winding sum is
        // signed correctly.
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
            dir = -1;
        }
        // cy is odd and every doubled vertex y is even, so a centre never lies exactly on a vertex
        // row. The half-open test therefore never meets a tie.
        if (!(ay <= cy && cy < by)) continue;
        // Crossing x = ax + (cy - ay) * (bx - ax) / (by - ay); counted when crossing <= cx.
        if (ax * (by - ay) + (cy - ay) * (bx - ax) <= cx * (by - ay)) {
            ++count;
            wind += dir;
        }
    }
    // ALTERNATE wants an odd crossing count; WINDING wants a nonzero signed sum.
    return winding ? wind != 0 : (count & 1);
}

TEST(RasterRegion, PolygonsMatchPixelCentreRule) {
    std::mt19937 rng(4242);
    // Vertices stay inside the reference grid, so every covered pixel is checked.
    std::uniform_int_distribution<int> c(-6, 38);
    for (int round = 0; round < 120; ++round) {
        // 3 to 8 random vertices often make self-crossing polygons, where ALTERNATE and WINDING
        // differ.
        const int n = 3 + int(rng() % 6);
        std::vector<TPoint> pts;
        for (int i = 0; i < n; ++i) pts.push_back({c(rng), c(rng)});
        for (int mode : {ALTERNATE, WINDING}) {
            HRGN h = CreatePolygonRgn(pts.data(), n, mode);
            const TRegion r = GetRegion(h);
            ExpectCanonical(r);
            for (int y = kOrg; y < kOrg + kBox; ++y)
                for (int x = kOrg; x < kOrg + kBox; ++x)
                    ASSERT_EQ(r.Contains(x, y), InsidePolygon(pts, x, y, mode == WINDING))
                        << "round " << round << " mode " << mode << " at " << x << "," << y;
            DeleteObject(h);
        }
    }
}

TEST(RasterRegion, AdjacentTrianglesNeitherOverlapNorLeaveGaps) {
    // Fan of triangles around a centre, like clock-wipe reveals.
    const TPoint c{20, 17};
    // The ring walks round the border of (0,0)-(40,35), including extra points on its edges.
    // Consecutive triangles therefore share an edge from the centre.
    const TPoint ring[] = {{0, 0}, {13, 0}, {40, 0}, {40, 9}, {40, 35}, {27, 35}, {0, 35}, {0, 21}};
    TRegion all;
    for (size_t i = 0; i < 8; ++i) {
        TPoint tri[3] = {c, ring[i], ring[(i + 1) % 8]};
        TRegion t = TRegion::FromPolygon(tri, 3, TFillMode::Winding);
        // An empty intersection with the union so far means no pixel belongs to two triangles.
        EXPECT_TRUE(TRegion::Combine(all, t, TRegionOp::And).IsEmpty()) << i;
        all |= t;
    }
    // The union filling the whole box means shared edges leave no gap.
    EXPECT_EQ(all, TRegion(TRect{0, 0, 40, 35}));
}

TEST(RasterRegion, RectangleHelpersAndQueries) {
    // The corners are given reversed and come back normalised as (5,8)-(10,20).
    HRGN r = CreateRectRgn(10, 20, 5, 8); // normalised
    TRect box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_EQ(box, TRect(5, 8, 10, 20));
    EXPECT_TRUE(PtInRegion(r, 5, 8));
    // Right edges are exclusive, so x 10 is outside.
    EXPECT_FALSE(PtInRegion(r, 10, 8));
    // probe shares only pixel (9,19) with the region. miss starts at x 10, the exclusive right
    // edge, so it touches nothing.
    const TRect probe{9, 19, 30, 30}, miss{10, 0, 30, 30};
    EXPECT_TRUE(RectInRegion(r, &probe));
    EXPECT_FALSE(RectInRegion(r, &miss));
    // Moving by (-5,-8) turns (5,8)-(10,20) into (0,0)-(5,12).
    EXPECT_EQ(OffsetRgn(r, -5, -8), SIMPLEREGION);
    GetRgnBox(r, &box);
    EXPECT_EQ(box, TRect(0, 0, 5, 12));
    EXPECT_TRUE(SetRectRgn(r, 0, 0, 0, 0));
    EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
    DeleteObject(r);
    // A deleted handle makes queries and combines return ERROR.
    EXPECT_EQ(GetRgnBox(r, &box), ERROR); // deleted handle
    EXPECT_EQ(CombineRgn(r, r, r, RGN_OR), ERROR);
}

TEST(RasterRegion, EllipseAndRoundRectAreSymmetricAndInside) {
    for (const TRect& rc :
         {TRect{0, 0, 10, 10}, TRect{3, 2, 20, 9}, TRect{0, 0, 1, 1}, TRect{0, 0, 31, 17}}) {
        const TRegion e = TRegion::FromEllipse(rc);
        EXPECT_FALSE(e.IsEmpty());
        EXPECT_EQ(TRegion::Combine(e, TRegion(rc), TRegionOp::Diff), TRegion()); // stays inside the box
        for (int y = rc.Top; y < rc.Bottom; ++y)
            for (int x = rc.Left; x < rc.Right; ++x) {
                // Mirror coordinates within the box. For {3,2,20,9}, x 3 maps to 19 and y 2 maps
                // to 8.
                const int mx = rc.Left + rc.Right - 1 - x, my = rc.Top + rc.Bottom - 1 - y;
                ASSERT_EQ(e.Contains(x, y), e.Contains(mx, y));
                ASSERT_EQ(e.Contains(x, y), e.Contains(x, my));
            }
        // Centre row spans the whole width.
        EXPECT_TRUE(e.Contains(rc.Left, (rc.Top + rc.Bottom) / 2));
        EXPECT_TRUE(e.Contains(rc.Right - 1, (rc.Top + rc.Bottom) / 2));
    }
    const TRegion rr = TRegion::FromRoundRect({0, 0, 20, 10}, 6, 6);
    // With 6x6 rounding, the corner pixels (0,0) and (19,9) are cut away, while edge midpoints
    // remain.
    EXPECT_FALSE(rr.Contains(0, 0));
    EXPECT_FALSE(rr.Contains(19, 9));
    EXPECT_TRUE(rr.Contains(10, 0));
    EXPECT_TRUE(rr.Contains(0, 5));
    // Zero radii give the plain rectangle.
    EXPECT_EQ(TRegion::FromRoundRect({0, 0, 20, 10}, 0, 0), TRegion(TRect{0, 0, 20, 10}));
}

TEST(RasterRegion, FromBitmapAndRegionData) {
    HBITMAP b = CreateCompatibleBitmap(nullptr, 6, 4);
    TDibPtr d = GetBitmapDib(b);
    // The fill value is the same integer as RGB(255,128,255), the key colour passed below.
    d->Fill(0xFF80FF);
    d->SetPixel(1, 1, 0x000000);
    d->SetPixel(2, 1, 0x102030);
    d->SetPixel(4, 3, 0xFFFFFF);
    HRGN r = CreateRegionFromBitmap(b, RGB(255, 128, 255));
    // Only the three pixels painted another colour, black, dark or white, become the region.
    EXPECT_EQ(GetRegion(r).Area(), 3);
    EXPECT_TRUE(PtInRegion(r, 1, 1));
    EXPECT_TRUE(PtInRegion(r, 2, 1));
    EXPECT_TRUE(PtInRegion(r, 4, 3));
    EXPECT_FALSE(PtInRegion(r, 0, 0));
    // Round trip through region data.
    const DWORD size = GetRegionData(r, 0, nullptr);
    std::vector<uint8_t> buf(size);
    ASSERT_EQ(GetRegionData(r, size, reinterpret_cast<RGNDATA*>(buf.data())), size);
    HRGN copy = ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(buf.data()));
    EXPECT_TRUE(EqualRgn(r, copy));
    // Truncated data is refused.
    EXPECT_EQ(ExtCreateRegion(nullptr, size - 1, reinterpret_cast<RGNDATA*>(buf.data())), nullptr);
    DeleteObject(copy);
    DeleteObject(r);
    DeleteObject(b);
}

} // namespace
} // namespace qel
