/*
 * Builds, queries and combines pixel regions held in FRects as a banded list. Bands run top to
 * bottom, and the rectangles of one band share Top and Bottom and run left to right without
 * overlap. Every constructor produces a span list per row or slab and passes it to
 * TRegionBuilder::AddBand in increasing y order, then calls Take. AddBand folds a band into the
 * previous one when it directly continues it with identical spans, which keeps the list compact.
 * Queries binary-search on Bottom. Combine answers trivial and row-disjoint inputs directly, trims
 * rows that need no work for Or, and otherwise sweeps the merged band edges, combining each slab's
 * spans with CombineSpans.
 */
#include "platform/graphics/region.h"
#include "platform/graphics/dib.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {

using TSpans = std::vector<std::pair<int, int>>;

// ---- builder ---------------------------------------------------------------------------------------

void TRegionBuilder::AddBand(int top, int bottom, const TSpans& spans) {
    // Empty bands are dropped without touching FHasLast, so a later band can still merge with the
    // previous one, but only if its top equals that band's bottom.
    if (bottom <= top || spans.empty()) return;
    auto& rects = FRegion.FRects;
    if (FHasLast) {
        // The last band always occupies rects from FLastBandStart to the end, so n is its
        // rectangle count.
        const size_t n = rects.size() - FLastBandStart;
        const TRect& first = rects[FLastBandStart];
        // Merging needs vertical contact and equal span lists. Example: a band [0,10)x[0,2)
        // followed by AddBand(2, 3, {{0,10}}) becomes a single rectangle [0,10)x[0,3).
        if (first.Bottom == top && n == spans.size()) {
            bool same = true;
            for (size_t i = 0; i < n && same; ++i)
                same = rects[FLastBandStart + i].Left == spans[i].first &&
                       rects[FLastBandStart + i].Right == spans[i].second;
            if (same) {
                for (size_t i = FLastBandStart; i < rects.size(); ++i) rects[i].Bottom = bottom;
                return;
            }
        }
    }
    // Callers must add bands with increasing tops and sorted, non-overlapping spans; nothing here
    // checks that.
    FLastBandStart = rects.size();
    FHasLast = true;
    for (const auto& s : spans) rects.push_back({s.first, top, s.second, bottom});
}

// Moves the region out and resets the merge state, so the builder can be reused without folding
// new bands into a region it already handed out.
TRegion TRegionBuilder::Take() {
    TRegion r = std::move(FRegion);
    FRegion = TRegion();
    FHasLast = false;
    FLastBandStart = 0;
    return r;
}

namespace {

// Sorts and merges overlapping or touching spans in place.
void NormaliseSpans(TSpans& spans) {
    // Pairs sort by start, then by end, so one forward pass is enough to merge.
    std::sort(spans.begin(), spans.end());
    size_t out = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        // Empty or inverted spans are discarded.
        if (spans[i].second <= spans[i].first) continue;
        // Touching spans merge as well as overlapping ones. Example: [0,5),[3,4),[5,8) gives [0,5)
        // after the second span and [0,8) after the third.
        if (out > 0 && spans[i].first <= spans[out - 1].second)
            spans[out - 1].second = std::max(spans[out - 1].second, spans[i].second);
        else
            spans[out++] = spans[i];
    }
    spans.resize(out);
}

// A band's row range plus the index range [Begin, End) of its rectangles in the source vector.
struct TBand {
    int Top, Bottom;
    size_t Begin, End;
};

// Groups consecutive rectangles with equal Top; this depends on the input already being banded.
std::vector<TBand> BandsOf(const std::vector<TRect>& rects) {
    std::vector<TBand> bands;
    for (size_t i = 0; i < rects.size();) {
        size_t j = i;
        while (j < rects.size() && rects[j].Top == rects[i].Top) ++j;
        bands.push_back({rects[i].Top, rects[i].Bottom, i, j});
        i = j;
    }
    return bands;
}

// Truth table for one point: a and b tell whether the point lies in each operand. Copy keeps a.
bool OpResult(TRegionOp op, bool a, bool b) {
    switch (op) {
    case TRegionOp::And: return a && b;
    case TRegionOp::Or: return a || b;
    case TRegionOp::Xor: return a != b;
    case TRegionOp::Diff: return a && !b;
    case TRegionOp::Copy: return a;
    }
    return false;
}

// Each span contributes two boundaries, Left and then Right, and inA or inB flips at each. A null
// band acts as an empty span list.
void CombineSpans(const std::vector<TRect>& ra, const TBand* ba, const std::vector<TRect>& rb,
                  const TBand* bb, TRegionOp op, TSpans& out) {
    out.clear();
    size_t ia = ba ? ba->Begin : 0, ea = ba ? ba->End : 0;
    size_t ib = bb ? bb->Begin : 0, eb = bb ? bb->End : 0;
    // Sweep the x boundaries of both span lists.
    int x = std::numeric_limits<int>::min();
    bool inA = false, inB = false;
    while (true) {
        int nextA = ia < ea ? (inA ? ra[ia].Right : ra[ia].Left) : std::numeric_limits<int>::max();
        int nextB = ib < eb ? (inB ? rb[ib].Right : rb[ib].Left) : std::numeric_limits<int>::max();
        int next = std::min(nextA, nextB);
        if (next == std::numeric_limits<int>::max()) break;
        // The min guard skips the first step, before any boundary has been passed. A piece is
        // output only while the operation holds between x and next.
        if (next > x && OpResult(op, inA, inB) && x != std::numeric_limits<int>::min()) {
            // Joins pieces that meet. Example with Or, A=[0,5) and B=[5,9): [0,5) is pushed, then
            // at x=5 A closes and B opens, so the piece is extended to [0,9).
            if (!out.empty() && out.back().second == x)
                out.back().second = next;
            else
                out.push_back({x, next});
        }
        x = next;
        // Both lists may share a boundary, so each is checked separately at the same x.
        if (nextA == next) {
            if (inA) ++ia;
            inA = !inA;
        }
        if (nextB == next) {
            if (inB) ++ib;
            inB = !inB;
        }
    }
}

} // namespace

// ---- construction ------------------------------------------------------------------------------------

void TRegion::SetRect(const TRect& r) {
    FRects.clear();
    // An empty rectangle gives an empty region instead of a zero-area entry.
    if (!r.IsEmpty()) FRects.push_back(r);
}

namespace {

// Whether the list is already banded: rows in top-to-bottom order, each row's rectangles sharing top
// and bottom and running left to right without overlap (touching ones are allowed and get merged).
bool IsBandedList(const TRect* rects, size_t count) {
    const TRect* prev = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const TRect& r = rects[i];
        if (r.IsEmpty()) return false;
        if (prev) {
            // A rectangle either continues the previous band to its right, or starts at or below
            // that band's bottom. Rows that move upward, or bottoms that differ within a row, fail
            // the check.
            const bool sameBand = r.Top == prev->Top && r.Bottom == prev->Bottom && r.Left >= prev->Right;
            if (!sameBand && r.Top < prev->Bottom) return false;
        }
        prev = &r;
    }
    return true;
}

} // namespace

TRegion TRegion::FromRects(const TRect* rects, size_t count) {
    if (rects && count > 0 && IsBandedList(rects, count)) {
        // The common case of a shape traced row by row: no sorting or sweeping needed.
        TRegionBuilder builder;
        TSpans spans;
        for (size_t i = 0; i < count;) {
            size_t j = i;
            spans.clear();
            // IsBandedList already guarantees that equal tops mean equal bottoms, so grouping by
            // Top is enough.
            while (j < count && rects[j].Top == rects[i].Top) {
                // Already in order: only touching spans need joining.
                if (!spans.empty() && rects[j].Left <= spans.back().second)
                    spans.back().second = std::max(spans.back().second, rects[j].Right);
                else
                    spans.push_back({rects[j].Left, rects[j].Right});
                ++j;
            }
            // AddBand may also fold this band into the previous one.
            builder.AddBand(rects[i].Top, rects[i].Bottom, spans);
            i = j;
        }
        return builder.Take();
    }
    // General path: empty rectangles are dropped first, so they add no edges.
    std::vector<TRect> list;
    if (rects)
        for (size_t i = 0; i < count; ++i)
            if (!rects[i].IsEmpty()) list.push_back(rects[i]);
    if (list.empty()) return {};
    // Sorting by Top lets `next` admit rectangles in order as y0 advances.
    std::sort(list.begin(), list.end(), [](const TRect& a, const TRect& b) { return a.Top < b.Top; });
    // The distinct top and bottom edges split the plane into slabs, and within each slab the
    // covering set is constant. Example: [0,0,10,4] and [5,2,15,6] give ys 0,2,4,6 and the spans
    // [0,10), [0,15), [5,15).
    std::vector<int> ys;
    ys.reserve(list.size() * 2);
    for (const auto& r : list) {
        ys.push_back(r.Top);
        ys.push_back(r.Bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    TRegionBuilder builder;
    std::vector<const TRect*> active;
    size_t next = 0;
    TSpans spans;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const int y0 = ys[k], y1 = ys[k + 1];
        // Rectangles that ended at or above this slab are removed before new ones are admitted.
        std::erase_if(active, [y0](const TRect* r) { return r->Bottom <= y0; });
        while (next < list.size() && list[next].Top <= y0) active.push_back(&list[next++]);
        spans.clear();
        for (const TRect* r : active) spans.push_back({r->Left, r->Right});
        NormaliseSpans(spans);
        builder.AddBand(y0, y1, spans);
    }
    return builder.Take();
}

namespace {

// Floor division for a positive denominator.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    // Example: FloorDiv(-3, 2) = -((3+1)/2) = -2, which is floor(-1.5). Plain division would give
    // -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t CeilDiv(int64_t a, int64_t b) {
    // Example: CeilDiv(3, 2) = -FloorDiv(-3, 2) = 2.
    return -FloorDiv(-a, b);
}

struct TCrossing {
    int64_t X; // first pixel whose centre is at or right of the edge
    // +1 for an edge that runs downward in the input order, -1 for one that runs upward. This is
    // used by the winding rule.
    int Dir;
};

} // namespace

// Points are in units of 1/scale pixel and are read consecutively, counts[p] at a time. Scale must
// be even and at least 2, so that half is an exact whole-unit offset to a pixel centre.
TRegion TRegion::FromPolyPolygonScaled(const TPoint* points, const int* counts, int polygons, TFillMode mode,
                                       int scale) {
    if (!points || !counts || polygons <= 0 || scale < 2 || scale % 2 != 0) return {};
    struct TEdge {
        int64_t X0, Y0, X1, Y1;
        int Dir;
    };
    const int64_t S = scale, half = scale / 2;
    std::vector<TEdge> edges;
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
    size_t offset = 0;
    for (int p = 0; p < polygons; ++p) {
        const int n = counts[p];
        if (n < 0) return {};
        // Polygons with fewer than two points add no edges, but offset still skips their points.
        for (int i = 0; i < n && n >= 2; ++i) {
            TPoint a = points[offset + i], b = points[offset + (i + 1) % n];
            // Every vertex is visited once as `a`, so the vertical extent covers all points.
            minY = std::min<int64_t>(minY, a.Y);
            maxY = std::max<int64_t>(maxY, a.Y);
            // Horizontal edges are skipped: under the half-open rule they never contain a row
            // centre.
            if (a.Y == b.Y) continue;
            // Each edge is stored with Y0 < Y1, which keeps dy positive in the division below.
            if (a.Y < b.Y)
                edges.push_back({a.X, a.Y, b.X, b.Y, 1});
            else
                edges.push_back({b.X, b.Y, a.X, a.Y, -1});
        }
        offset += static_cast<size_t>(n);
    }
    if (edges.empty()) return {};
    std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.Y0 < b.Y0; });
    TRegionBuilder builder;
    std::vector<TCrossing> xs;
    TSpans spans;
    std::vector<const TEdge*> active;
    size_t next = 0;
    // Rows whose centres might fall inside [minY, maxY]; rows at the ends with no covering edge
    // just produce no span.
    const int64_t firstRow = FloorDiv(minY - half, S), lastRow = CeilDiv(maxY - half, S);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        const int64_t yc = y * S + half; // row centre in scaled units
        // An edge covers the row when Y0 <= yc < Y1.
        std::erase_if(active, [yc](const TEdge* e) { return e->Y1 <= yc; });
        while (next < edges.size() && edges[next].Y0 <= yc) {
            // An edge that ends at or above this centre is passed over for good, since later
            // centres are lower.
            if (edges[next].Y1 > yc) active.push_back(&edges[next]);
            ++next;
        }
        if (active.empty()) {
            // With no active edge, the loop stops once all edges are used; otherwise it skips the
            // gap between separate polygons.
            if (next >= edges.size()) break;
            continue;
        }
        xs.clear();
        for (const TEdge* e : active) {
            // First pixel whose centre is at or right of the edge: ceil((x - half) / S).
            const int64_t dy = e->Y1 - e->Y0, dx = e->X1 - e->X0;
            // num/(S*dy) is (edge x at yc - half)/S. Example with scale 2 and a vertical edge at
            // x=6: num = 5*dy, ceil(2.5) = 3, and pixel 3 has its centre at 7, right of the edge.
            const int64_t num = (e->X0 - half) * dy + (yc - e->Y0) * dx;
            xs.push_back({CeilDiv(num, S * dy), e->Dir});
        }
        // The order among equal X values is unspecified. It does not matter here, because
        // zero-width gaps add no span and the winding total after the ties is the same.
        std::sort(xs.begin(), xs.end(), [](const TCrossing& a, const TCrossing& b) { return a.X < b.X; });
        spans.clear();
        // Even-odd rule: crossings are paired left to right.
        if (mode == TFillMode::Alternate) {
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                if (xs[i + 1].X > xs[i].X)
                    spans.push_back({static_cast<int>(xs[i].X), static_cast<int>(xs[i + 1].X)});
        } else {
            // Nonzero rule: the gap after crossing i is filled when the running sum of directions
            // is not zero.
            int winding = 0;
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                winding += xs[i].Dir;
                if (winding != 0 && xs[i + 1].X > xs[i].X)
                    spans.push_back({static_cast<int>(xs[i].X), static_cast<int>(xs[i + 1].X)});
            }
        }
        // The winding rule can emit adjacent pieces such as [2,5),[5,9). These must become [2,9)
        // before AddBand compares the spans with the previous row.
        NormaliseSpans(spans);
        // One band per row; identical consecutive rows fold together, so an axis-aligned rectangle
        // ends up as a single entry.
        builder.AddBand(static_cast<int>(y), static_cast<int>(y + 1), spans);
    }
    return builder.Take();
}

TRegion TRegion::FromPolyPolygon(const TPoint* points, const int* counts, int polygons, TFillMode mode) {
    if (!points || !counts || polygons <= 0) return {};
    size_t total = 0;
    for (int p = 0; p < polygons; ++p) {
        // All counts are checked before any point is read, so total is exactly the number of
        // points consumed.
        if (counts[p] < 0) return {};
        total += static_cast<size_t>(counts[p]);
    }
    // Doubling puts pixel centres on odd values, so FromPolyPolygonScaled can use scale 2 with
    // half = 1.
    std::vector<TPoint> doubled(total);
    // Coordinates are limited to +-2^27 so the doubled values and the edge arithmetic stay in range.
    constexpr int kLimit = 1 << 27;
    for (size_t i = 0; i < total; ++i)
        doubled[i] = {std::clamp(points[i].X, -kLimit, kLimit) * 2,
                      std::clamp(points[i].Y, -kLimit, kLimit) * 2};
    return FromPolyPolygonScaled(doubled.data(), counts, polygons, mode, 2);
}

TRegion TRegion::FromPolygon(const TPoint* points, int count, TFillMode mode) {
    // The single count is passed as a one-element counts array.
    return FromPolyPolygon(points, &count, 1, mode);
}

namespace {

// Horizontal pixel span [a, b) of the ellipse inscribed in r on row y (pixel centres inside).
bool EllipseSpan(const TRect& r, int y, int& a, int& b) {
    // Example: for r = {0,0,4,4} and y=0, dy = -0.75, hw ≈ 1.323, a = ceil(0.177) = 1 and b =
    // floor(2.823)+1 = 3, giving [1,3).
    const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
    const double cx = r.Left + rx, cy = r.Top + ry;
    const double dy = (y + 0.5 - cy) / ry;
    const double q = 1.0 - dy * dy;
    // The row centre lies above or below the ellipse.
    if (q < 0) return false;
    const double hw = rx * std::sqrt(q);
    a = static_cast<int>(std::ceil(cx - hw - 0.5));
    b = static_cast<int>(std::floor(cx + hw - 0.5)) + 1;
    return b > a;
}

} // namespace

TRegion TRegion::FromEllipse(const TRect& r) {
    if (r.IsEmpty()) return {};
    TRegionBuilder builder;
    // A single span is reused for every row.
    TSpans spans(1);
    for (int y = r.Top; y < r.Bottom; ++y) {
        int a, b;
        if (!EllipseSpan(r, y, a, b)) continue;
        spans[0] = {a, b};
        builder.AddBand(y, y + 1, spans);
    }
    return builder.Take();
}

TRegion TRegion::FromRoundRect(const TRect& r, int ellipseW, int ellipseH) {
    if (r.IsEmpty()) return {};
    // Negative corner sizes are taken by magnitude and capped at the rectangle size.
    const int ew = std::min(std::abs(ellipseW), r.Width());
    const int eh = std::min(std::abs(ellipseH), r.Height());
    // Corners one pixel or smaller leave the plain rectangle.
    if (ew <= 1 || eh <= 1) return TRegion(r);
    TRegionBuilder builder;
    TSpans spans(1);
    // Only the top and bottom eh/2 rows use the corner ellipse; rows between them are full width.
    const int topRows = eh / 2;
    for (int y = r.Top; y < r.Bottom; ++y) {
        int a = r.Left, b = r.Right;
        int ey = -1;
        // ey indexes a row of an ew x eh ellipse. Example: with eh=6 and r.Bottom=20, row 19 maps
        // to ey=5.
        if (y < r.Top + topRows)
            ey = y - r.Top;
        else if (y >= r.Bottom - topRows)
            ey = eh - (r.Bottom - y);
        if (ey >= 0) {
            int ea, eb;
            // The ellipse is placed at the origin, so ea is the left inset; the same inset is
            // mirrored on the right edge.
            if (!EllipseSpan(TRect{0, 0, ew, eh}, ey, ea, eb)) continue;
            a = r.Left + ea;
            b = r.Right - ea;
            // The row is skipped when the two insets cross.
            if (b <= a) continue;
        }
        spans[0] = {a, b};
        builder.AddBand(y, y + 1, spans);
    }
    return builder.Take();
}

// Every pixel whose colour differs from the key becomes part of the region, shifted by dx and dy.
// Each row is scanned into runs of non-key pixels.
TRegion TRegion::FromDibExcludingColor(const TDib& dib, uint32_t keyRgb, int dx, int dy) {
    TRegionBuilder builder;
    TSpans spans;
    // The top byte is ignored for both the key and the pixels.
    keyRgb &= 0xFFFFFF;
    for (int y = 0; y < dib.Height(); ++y) {
        spans.clear();
        const int w = dib.Width();
        if (dib.IsMono()) {
            // In mono images, any nonzero key matches pixel value 1 and a zero key matches 0.
            const uint8_t key = keyRgb ? 1 : 0;
            const uint8_t* row = dib.MonoRow(y);
            for (int x = 0; x < w;) {
                while (x < w && row[x] == key) ++x;
                int s = x;
                while (x < w && row[x] != key) ++x;
                if (x > s) spans.push_back({s + dx, x + dx});
            }
        } else {
            const uint32_t* row = dib.Row(y);
            for (int x = 0; x < w;) {
                while (x < w && (row[x] & 0xFFFFFF) == keyRgb) ++x;
                int s = x;
                while (x < w && (row[x] & 0xFFFFFF) != keyRgb) ++x;
                if (x > s) spans.push_back({s + dx, x + dx});
            }
        }
        // Rows made only of key pixels produce no spans, and AddBand drops them.
        builder.AddBand(y + dy, y + dy + 1, spans);
    }
    return builder.Take();
}

// ---- queries ------------------------------------------------------------------------------------------

TRect TRegion::Bounds() const {
    // In banded order the top comes from the first rectangle and the bottom from the last; left
    // and right need a full scan.
    if (FRects.empty()) return {};
    TRect b = FRects.front();
    b.Bottom = FRects.back().Bottom;
    for (const auto& r : FRects) {
        b.Left = std::min(b.Left, r.Left);
        b.Right = std::max(b.Right, r.Right);
    }
    return b;
}

size_t TRegion::FirstBandAtOrBelow(int y) const {
    // Bottom never decreases along the list, so partition_point can find the first rectangle whose
    // Bottom is below y. It returns size() when there is none.
    return static_cast<size_t>(
        std::partition_point(FRects.begin(), FRects.end(), [y](const TRect& r) { return r.Bottom <= y; }) -
        FRects.begin());
}

bool TRegion::Contains(int x, int y) const {
    for (size_t i = FirstBandAtOrBelow(y); i < FRects.size(); ++i) {
        const TRect& r = FRects[i];
        // A first rectangle that starts below y means y falls between bands. Within the covering
        // band the next band's Top is at least this Bottom, so the walk stops there too.
        if (r.Top > y) return false;
        // Rectangles are ordered by Left, so x lies in a gap between spans.
        if (x < r.Left) return false;
        if (x < r.Right) return true;
    }
    return false;
}

bool TRegion::Intersects(const TRect& rect) const {
    bool any = false;
    ForEachRectIn(rect, [&](const TRect&) { any = true; });
    return any;
}

int64_t TRegion::Area() const {
    int64_t a = 0;
    // Each product is widened to 64 bits, so large regions cannot overflow the sum.
    for (const auto& r : FRects) a += int64_t(r.Width()) * r.Height();
    return a;
}

void TRegion::Offset(int dx, int dy) {
    for (auto& r : FRects) r = OffsetRect(r, dx, dy);
}

TRegion& TRegion::IntersectRect(const TRect& r) {
    if (FRects.empty()) return *this;
    // When the region is a single rectangle, its intersection is one rectangle, and SetRect drops
    // an empty result.
    if (IsRect()) {
        SetRect(qel::IntersectRect(FRects[0], r));
        return *this;
    }
    return *this = Combine(*this, TRegion(r), TRegionOp::And);
}

namespace {

// Appends canonical bands [begin, end), which start at or below the last band of `out`, joining a first
// band that continues the last one with the same spans.
void AppendBands(std::vector<TRect>& out, const TRect* begin, const TRect* end) {
    if (begin == end) return;
    if (!out.empty() && out.back().Bottom == begin->Top) {
        // Walks back to the first rectangle of out's last band.
        size_t last = out.size() - 1;
        while (last > 0 && out[last - 1].Top == out.back().Top) --last;
        const TRect* firstEnd = begin;
        while (firstEnd != end && firstEnd->Top == begin->Top) ++firstEnd;
        // The seam is joined only when both bands have the same count and the same spans; their
        // bottoms are then extended and the duplicate band is skipped.
        bool same = out.size() - last == static_cast<size_t>(firstEnd - begin);
        for (size_t i = 0; same && i < out.size() - last; ++i)
            same = out[last + i].Left == begin[i].Left && out[last + i].Right == begin[i].Right;
        if (same) {
            for (size_t i = last; i < out.size(); ++i) out[i].Bottom = begin->Bottom;
            begin = firstEnd;
        }
    }
    out.insert(out.end(), begin, end);
}

} // namespace

TRegion TRegion::Combine(const TRegion& a, const TRegion& b, TRegionOp op) {
    if (op == TRegionOp::Copy) return a;
    // Quick answers for the common trivial cases.
    if (a.IsEmpty()) return (op == TRegionOp::Or || op == TRegionOp::Xor) ? b : TRegion();
    // With b empty, And gives nothing; Or, Xor and Diff give a.
    if (b.IsEmpty()) return op == TRegionOp::And ? TRegion() : a;
    if (op == TRegionOp::And && a.IsRect() && b.IsRect())
        return TRegion(qel::IntersectRect(a.FRects[0], b.FRects[0]));
    // Regions that share no row: nothing to intersect, and a union is one stacked on the other.
    const bool aAbove = b.FRects.front().Top >= a.FRects.back().Bottom;
    if (aAbove || a.FRects.front().Top >= b.FRects.back().Bottom) {
        if (op == TRegionOp::And) return TRegion();
        if (op == TRegionOp::Diff) return a;
        const TRegion& first = aAbove ? a : b;
        const TRegion& second = aAbove ? b : a;
        TRegion r;
        r.FRects.reserve(a.FRects.size() + b.FRects.size());
        r.FRects = first.FRects;
        // AppendBands merges the seam bands when they touch and match.
        AppendBands(r.FRects, second.FRects.data(), second.FRects.data() + second.FRects.size());
        return r;
    }
    if (op == TRegionOp::Or) {
        // Only the rows both regions reach need combining: the bands of the one starting higher that end
        // above the other's first row are taken as they are, and so are the bands of the one reaching
        // lower that start below the other's last row. Adding rows at the bottom of a large region
        // costs what the new rows cost (plus one copy).
        const TRegion& upper = a.FRects.front().Top <= b.FRects.front().Top ? a : b;
        const TRegion& lower = &upper == &a ? b : a;
        // keep counts upper's rectangles that end at or above lower's first row. Example: if a has
        // bands [0,10) and [10,20) and b starts at 15, the first band is kept and the rest is
        // combined with b.
        const size_t keep = upper.FirstBandAtOrBelow(lower.FRects.front().Top);
        if (keep > 0) {
            TRegion tail;
            tail.FRects.assign(upper.FRects.begin() + static_cast<ptrdiff_t>(keep), upper.FRects.end());
            // The tail's first rectangle reaches below lower's top, so the recursive call finds
            // keep = 0 and does not recurse here again.
            const TRegion joined = Combine(tail, lower, op);
            TRegion r;
            r.FRects.reserve(keep + joined.FRects.size());
            r.FRects.assign(upper.FRects.begin(), upper.FRects.begin() + static_cast<ptrdiff_t>(keep));
            AppendBands(r.FRects, joined.FRects.data(), joined.FRects.data() + joined.FRects.size());
            return r;
        }
        const TRegion& longer = a.FRects.back().Bottom >= b.FRects.back().Bottom ? a : b;
        const TRegion& shorter = &longer == &a ? b : a;
        const int edge = shorter.FRects.back().Bottom;
        // below is the first rectangle of longer that starts at or below shorter's last row;
        // everything from there on is appended unchanged.
        const auto below = std::partition_point(longer.FRects.begin(), longer.FRects.end(),
                                                [edge](const TRect& r) { return r.Top < edge; });
        if (below != longer.FRects.end() && below != longer.FRects.begin()) {
            TRegion head;
            head.FRects.assign(longer.FRects.begin(), below);
            TRegion r = Combine(head, shorter, op);
            AppendBands(r.FRects, &*below, longer.FRects.data() + longer.FRects.size());
            return r;
        }
    }
    // General sweep: each slab between distinct band edges is covered by at most one band from
    // each operand.
    const std::vector<TBand> bandsA = BandsOf(a.FRects), bandsB = BandsOf(b.FRects);
    std::vector<int> ys;
    ys.reserve((bandsA.size() + bandsB.size()) * 2);
    for (const auto& bd : bandsA) {
        ys.push_back(bd.Top);
        ys.push_back(bd.Bottom);
    }
    for (const auto& bd : bandsB) {
        ys.push_back(bd.Top);
        ys.push_back(bd.Bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    TRegionBuilder builder;
    TSpans spans;
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const int y0 = ys[k], y1 = ys[k + 1];
        while (ia < bandsA.size() && bandsA[ia].Bottom <= y0) ++ia;
        while (ib < bandsB.size() && bandsB[ib].Bottom <= y0) ++ib;
        // A null pointer means that operand has no band in this slab.
        const TBand* ba = ia < bandsA.size() && bandsA[ia].Top <= y0 ? &bandsA[ia] : nullptr;
        const TBand* bb = ib < bandsB.size() && bandsB[ib].Top <= y0 ? &bandsB[ib] : nullptr;
        // A slab in a gap of both operands yields nothing. The next band's top then differs from
        // the last bottom, so AddBand cannot merge across the gap.
        if (!ba && !bb) continue;
        CombineSpans(a.FRects, ba, b.FRects, bb, op, spans);
        builder.AddBand(y0, y1, spans);
    }
    return builder.Take();
}

} // namespace qel
