// The geometry of the drawn effects: what each family prepares, what one step draws and when it ends.
// All arithmetic is integer arithmetic with division truncating toward zero, in 64 bits so that large
// effect sizes cannot overflow.
#include <algorithm>
#include <cmath>

#include "effects/effect_tables.h"
#include "effects/transition_steps.h"

namespace qel {

namespace {

// Rounds a quotient up, for example CeilDiv(10, 4) = (10 + 3) / 4 = 3. A divisor of zero or less
// gives 0 instead of dividing, so a zero width or size yields zero cells rather than a crash.
constexpr int64_t CeilDiv(int64_t a, int64_t b) {
    return b <= 0 ? 0 : (a + b - 1) / b;
}

// Coordinates are clamped to plus or minus 2^28 before they are narrowed to int, which keeps every
// cast below in range, even for zoom boxes many times the rectangle's size.
constexpr int64_t kPointLimit = int64_t(1) << 28;

// Clamps each coordinate on its own and then narrows it. For example, (2^30, -5) becomes (2^28,
// -5).
TPoint MakePoint(int64_t x, int64_t y) {
    return {static_cast<int>(std::clamp(x, -kPointLimit, kPointLimit)),
            static_cast<int>(std::clamp(y, -kPointLimit, kPointLimit))};
}

// The four straight directions, in the order the catalogue lists them within a family.
enum TDirection { dirDown, dirLeft, dirRight, dirUp };

// Inclusive on both ends. The families below work out a direction as the offset from a family's
// first member, so they depend on each family's members being consecutive in the catalogue.
bool Between(int effect, int first, int last) {
    return effect >= first && effect <= last;
}

// Angle steps of the spiral shapes, in catalogue order from qtfShapeSawtooth.
constexpr double kShapeAngle[8] = {0.15, 3.0, 4.0, 4.7, 0.7, 5.0, 0.3, 6.0};

// Corners of the clock wipes, in quarters of the width and height.
constexpr int kClockXCw[16] = {3, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 1, 2};
constexpr int kClockXAcw[16] = {1, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 3, 2};
// Step k of a clock wipe aims at (x[k] * W / 4, kClockY[k] * H / 4). The clockwise run starts at
// (3, 0), three quarters along the top, and its sixteenth entry (2, 0) returns to the top middle,
// where the sweep began.
constexpr int kClockY[16] = {0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0};

} // namespace

// Advances the shorter side by d and scales the longer side by the aspect ratio, truncating. For
// example, with W = 400, H = 300 and d = 10, sy = 10 and sx = 10 * 400 / 300 = 13. It divides by
// the shorter side, so that side must not be zero.
void TqelTransitionSteps::AspectSteps(int64_t d, int64_t& sx, int64_t& sy) const {
    if (FH < FW) {
        sy = d;
        sx = d * FW / FH;
    } else {
        sx = d;
        sy = d * FH / FW;
    }
}

// Adds d to the extent of the shorter side and recomputes the other extent from it, instead of
// adding a scaled step. The truncation therefore never adds up. For example, with ey = 10, W = 400
// and H = 300, Grow(10) gives ey = 20 and ex = 20 * 400 / 300 = 26, not 13 + 13. A negative d
// shrinks both extents.
void TqelTransitionSteps::Grow(int64_t d, int64_t& ex, int64_t& ey) const {
    if (FH < FW) {
        ey += d;
        ex = ey * FW / FH;
    } else {
        ex += d;
        ey = ex * FH / FW;
    }
}

TPoint TqelTransitionSteps::CurvePoint(int64_t i) const {
    // An index outside the prepared curve, including any index before the curve is built, gives
    // the origin instead of reading past the vector.
    if (i < 0 || i >= static_cast<int64_t>(FState.Curve.size())) return {0, 0};
    return FState.Curve[static_cast<size_t>(i)];
}

// Reveals a one-pixel ring at inset o as four lines, given as (x, y, width, height): top, left,
// bottom, right. For o = 2 these are (2, 2, W-4, 1), (2, 2, 1, H-4), (2, H-3, W-3, 1) and (W-3, 2,
// 1, H-3). The bottom and right lines are one pixel longer, so together they close the corner.
void TqelTransitionSteps::RevealOutline(int64_t o) {
    const int64_t W = FW, H = FH;
    const int64_t top = o == 0 ? W - 1 : W - 2 * o;
    const int64_t left = o == 0 ? H - 1 : H - 2 * o;
    Reveal(o, o, top, 1);
    Reveal(o, o, 1, left);
    Reveal(o, H - 1 - o, top + 1, 1);
    Reveal(W - 1 - o, o, 1, left + 1);
}

// Hands the three corners to the clipped polygon reveal, which reveals the filled triangle.
void TqelTransitionSteps::Triangle(TPoint a, TPoint b, TPoint c) {
    TPoint pts[3] = {a, b, c};
    ClippedReveal(pts, 3);
}

// The effects listed below are the only ones that answer true. Every other value, qtfNone and
// qtfCut included, falls to the default and answers false.
bool TqelTransitionSteps::ManyCopies() const {
    // Families whose steps consist of nothing but copies of the new picture, many of them.
    switch (FEffect) {
    case qtfSkipDiagonalSquares:
    case qtfBlindsHorz:
    case qtfBlindsVert:
    case qtfDissolve:
    case qtfDissolveHorz:
    case qtfDissolveVert:
    case qtfWindIn:
    case qtfWindOut:
    case qtfPourDown:
    case qtfPourLeft:
    case qtfPourRight:
    case qtfPourUp:
    case qtfShapeSawtooth:
    case qtfWipeLeftDown:
    case qtfWipeLeftUp:
    case qtfWipeRightDown:
    case qtfWipeRightUp: return true;
    default: return false;
    }
}

// Only the listed cases answer true, so any effect added to these groups must be added here as
// well.
bool TqelTransitionSteps::ComposesFrames() const {
    // Families that fill the buffer first, and families that cover it with their parts (squash and
    // unsquash centre); a step that would leave part of the buffer as it was is drawn through it.
    switch (FEffect) {
    case qtfSquashCenterHorz:
    case qtfSquashCenterVert:
    case qtfUnSquashCenterHorz:
    case qtfUnSquashCenterVert:
    case qtfQuadUncover:
    case qtfQuadWipeOut:
    case qtfQuadFold:
    case qtfQuadFoldCopy:
    case qtfQuadShrink:
    case qtfQuadShrinkCopy:
    case qtfFoldCenterHorz:
    case qtfFoldCenterVert:
    case qtfUnfoldCenterHorz:
    case qtfUnfoldCenterVert:
    case qtfShrinkLeftDown:
    case qtfShrinkLeftUp:
    case qtfShrinkRightDown:
    case qtfShrinkRightUp:
    case qtfShrinkCenter:
    case qtfUncoverCenterHorzIn:
    case qtfUncoverCenterHorzOut:
    case qtfUncoverCenterVertIn:
    case qtfUncoverCenterVertOut: return true;
    default: return false;
    }
}

void TqelTransitionSteps::DissolveByRows(int64_t k) {
    // A step reveals a square of S x S at (cx + g a, cy + g b) for each of its g cells (cx, cy) and every
    // tile (a, b >= 0). Revealing copies the new picture onto the same place, so only the union of the
    // squares matters, not their order or overlaps: it is revealed here row by row, left to right, which
    // touches each row of both surfaces once instead of once per square.
    const TqelRandPoints& t = *FRand;
    // Step k uses the g cells of the random table that start at index g * k, one run per step.
    const int64_t g = TqelRandPoints::GridSize, W = FW, H = FH;
    // The squares are clipped to the rectangle, so an effect size larger than the picture still
    // gives squares no larger than the picture.
    const int64_t sw = std::min<int64_t>(FS, W), sh = std::min<int64_t>(FS, H); // visible square size
    // Rows of a tile's squares, counted from the tile's top; rows at or beyond H are never visible.
    const int64_t rows = std::min<int64_t>(g - 1 + sh, H);
    // Per tile row: the columns cx of the squares that cover it, in a counting sort by row.
    FCellStart.assign(static_cast<size_t>(rows + 1), 0);
    const size_t first = static_cast<size_t>(g * k);
    for (size_t p = first; p < first + size_t(g); ++p) {
        const int64_t cy = t.CellY[p];
        for (int64_t r = cy; r < std::min(cy + sh, rows); ++r) ++FCellStart[size_t(r) + 1];
    }
    // Prefix sum: FCellStart[rows] becomes the total number of entries across all rows.
    for (size_t r = 0; r < size_t(rows); ++r) FCellStart[r + 1] += FCellStart[r];
    FCellRows.resize(size_t(FCellStart[size_t(rows)]));
    // One write cursor per row, starting at that row's slice, which the second pass below
    // advances.
    FCellFill.assign(FCellStart.begin(), FCellStart.end() - 1);
    for (size_t p = first; p < first + size_t(g); ++p) {
        const int64_t cy = t.CellY[p];
        for (int64_t r = cy; r < std::min(cy + sh, rows); ++r)
            FCellRows[size_t(FCellFill[size_t(r)]++)] = t.CellX[p];
    }
    // The columns are sorted within each row, so that for a fixed tile column the squares arrive
    // left to right. This lets the inner loop below stop at the first square past W and merge with
    // the previous run.
    for (size_t r = 0; r < size_t(rows); ++r)
        std::sort(FCellRows.begin() + FCellStart[r], FCellRows.begin() + FCellStart[r + 1]);

    for (int64_t y = 0; y < H; ++y) {
        // FScratch holds the runs of this row as flat (start, end) pairs, end exclusive.
        FScratch.clear();
        // Tiles whose squares reach row y: b = y / g and the ones above while their squares still reach.
        for (int64_t b = y / g; b >= 0; --b) {
            const int64_t r = y - g * b;
            if (r >= rows) break;
            const int32_t* cx = FCellRows.data() + FCellStart[size_t(r)];
            const int32_t* cxEnd = FCellRows.data() + FCellStart[size_t(r) + 1];
            if (cx == cxEnd) continue;
            // Every tile column a repeats the same sorted cell columns, shifted by g * a.
            for (int64_t a = 0; g * a < W; ++a) {
                for (const int32_t* c = cx; c != cxEnd; ++c) {
                    const int64_t x0 = *c + g * a;
                    // The columns are sorted, so the rest of this tile's squares also start past
                    // the right edge.
                    if (x0 >= W) break;
                    const int64_t x1 = std::min(x0 + sw, W);
                    // Squares touching or overlapping the previous run extend it.
                    if (!FScratch.empty() && x0 >= FScratch[FScratch.size() - 2] && x0 <= FScratch.back()) {
                        // Example: with the run [10, 18), a square at x0 = 18 with sw = 8 extends
                        // the run to [10, 26) instead of starting a new one.
                        FScratch.back() = std::max(FScratch.back(), x1);
                    } else {
                        FScratch.push_back(x0);
                        FScratch.push_back(x1);
                    }
                }
            }
        }
        if (FScratch.empty()) continue;
        for (int64_t& x : FScratch) x += FDX; // rectangle -> destination coordinates
        // The row moves to destination coordinates in the same way as the runs. The run count is
        // half the length of the pair array.
        FReveal->CopyRowRuns(y + FDY, FScratch.data(), static_cast<int>(FScratch.size() / 2), -FDX, -FDY);
    }
}

// ---- preparation ----------------------------------------------------------------------------------------

void TqelTransitionSteps::PrepareFamily() {
    // T is spread over the steps: each interval below is T divided by the number of steps that
    // MoreFamilySteps lets the effect run. For example, pour runs H / S steps, so its interval is
    // T * S / H.
    const int64_t W = FW, H = FH, S = FS, T = FT, HW = FHW, HH = FHH, MIN = FMin;
    TqelEffectState& st = FState;
    const int e = FEffect;

    switch (e) {
    case qtfSkipHorizontal:
    case qtfSkipVertical: {
        // P reveals the strips with even index from the start, and Q reveals the strips with odd
        // index from the far end. With D = 115 and S = 10, n = 11 is odd, so Q starts at 110 and
        // moves down by 20 to 10, while P runs from 0 up to 100.
        const int64_t D = e == qtfSkipHorizontal ? W : H;
        const int64_t n = D / S;
        st.N = D;
        st.P = 0;
        if (D % S == 0)
            st.Q = n % 2 == 1 ? D - 2 * S : D - S;
        else
            st.Q = n % 2 == 1 ? S * n : S * (n - 1);
        // Wider strips than the rectangle leave no whole strip: one step then reveals everything.
        SetInterval(2 * T / std::max<int64_t>(n, 1));
        break;
    }
    case qtfSkipRectangles: {
        // The middle inset i is made odd. For example, MIN = 301 gives 150, which becomes 151. P
        // then outlines the even insets outward in from 0, and Q outlines the odd insets from i
        // back out to the edge. Each cursor moves by 2, so the effect takes about MIN / 4 steps,
        // hence 4 * T / MIN.
        int64_t i = MIN % 2 == 0 ? MIN / 2 + 1 : MIN / 2;
        if (i % 2 == 0) i += 1;
        st.P = 0; // outer inset
        st.Q = i; // inner inset
        st.N = i; // middle
        SetInterval(4 * T / MIN);
        break;
    }
    case qtfSkipDiagonals:
    case qtfSkipDiagonalSquares:
        // Cols and Rows count the S-sized squares, the last one partial. With W = 100, H = 60 and
        // S = 20 they are 5 and 3, so N = 8 steps.
        st.Cols = CeilDiv(W, S);
        st.Rows = CeilDiv(H, S);
        st.N = st.Cols + st.Rows;
        st.K = 0;
        SetInterval(e == qtfSkipDiagonals ? CeilDiv(T, st.N) : T / st.N);
        break;
    // L, R, Tp and B are the edges of the box that is still old. The box closes by SX and SY on
    // each side per step, about MIN / (2 * S) steps in all.
    case qtfBoxIn:
        AspectSteps(S, st.SX, st.SY);
        st.L = st.SX;
        st.R = W - st.SX;
        st.Tp = st.SY;
        st.B = H - st.SY;
        SetInterval(2 * T * S / MIN);
        break;
    case qtfBoxOut:
    case qtfExpandCenter:
        // EX and EY give a box centred by X and Y. The effect ends once the box is wider and
        // taller than the rectangle, which leaves both offsets negative.
        AspectSteps(S, st.EX, st.EY);
        st.X = (W - st.EX) / 2;
        st.Y = (H - st.EY) / 2;
        SetInterval(T * S / MIN);
        break;
    case qtfBlindsHorz:
    case qtfBlindsVert:
        // K is the line offset inside each S-wide band, so the effect runs S steps of T / S each.
        st.K = 0;
        SetInterval(T / S);
        break;
    case qtfDissolve:
    case qtfDissolveHorz:
    case qtfDissolveVert:
        // The shared random tables are fetched once and kept for later effects. Cols and Rows
        // count the grid tiles that each random cell is repeated over.
        if (!FRand) FRand = &TqelRandPoints::Instance();
        st.K = 0;
        st.Cols = CeilDiv(W, TqelRandPoints::GridSize);
        st.Rows = CeilDiv(H, TqelRandPoints::GridSize);
        SetInterval(T / 128);
        break;
    case qtfWindIn:
        AspectSteps(S, st.SX, st.SY);
        // The revealed spiral of SX by SY cells starts one cell left of the rectangle and winds
        // inward.
        st.L = -st.SX;
        st.R = W;
        st.Tp = 0;
        st.B = H;
        SetInterval(T * S / MIN);
        break;
    case qtfWindOut:
        AspectSteps(S, st.SX, st.SY);
        // The spiral starts as a single cell in the middle of the rectangle and winds outward.
        st.L = (W - st.SX) / 2;
        st.R = st.L + st.SX;
        st.Tp = (H - st.SY) / 2;
        st.B = st.Tp + st.SY;
        SetInterval(T * S / MIN);
        break;
    case qtfPourDown:
        // The band poured down starts as the lowest S rows and moves up by S per step until P
        // drops below 0.
        st.P = H - S;
        SetInterval(T * S / H);
        break;
    case qtfPourUp:
        // The band poured up starts at the top and moves down until P reaches H.
        st.P = 0;
        SetInterval(T * S / H);
        break;
    case qtfPourRight:
        st.P = W - S;
        SetInterval(T * S / W);
        break;
    case qtfPourLeft:
        st.P = 0;
        SetInterval(T * S / W);
        break;
    case qtfQuadCover:
    case qtfQuadWipeIn:
    case qtfQuadUnfold:
        // The quarter parts grow from nothing by S along the shorter side until EX reaches the
        // half width.
        CreateWorkBuffer(true);
        AspectSteps(S, st.EX, st.EY);
        SetInterval(2 * T * S / MIN);
        break;
    case qtfQuadUncover:
    case qtfQuadFold:
    case qtfQuadFoldCopy:
        TakeOldPicture();
        CreateWorkBuffer(false);
        if (H < W) {
            // The old quarters start at nearly half the rectangle, less half a step, and shrink by
            // S until EX is no longer positive.
            st.EY = HH - S / 2;
            st.EX = st.EY * W / H;
        } else {
            st.EX = HW - S / 2;
            st.EY = st.EX * H / W;
        }
        SetInterval(2 * T * S / MIN);
        break;
    case qtfQuadWipeOut:
        TakeOldPicture();
        CreateWorkBuffer(false);
        if (H < W) {
            st.EY = (W - S) / 2;
            st.EX = st.EY * W / H;
        } else {
            st.EX = (H - S) / 2;
            st.EY = st.EX * H / W;
        }
        SetInterval(2 * T * S / MIN);
        break;
    case qtfQuadExpand:
        CreateWorkBuffer(true);
        // The extents grow by 2 * S per step, while the offsets OX and OY move each quarter from
        // its own corner, starting MIN / 4 - S along the shorter side.
        AspectSteps(2 * S, st.EX, st.EY);
        if (H < W) {
            st.OY = MIN / 4 - S;
            st.OX = st.OY * W / H;
        } else {
            st.OX = MIN / 4 - S;
            st.OY = st.OX * H / W;
        }
        SetInterval(4 * T * S / MIN);
        break;
    case qtfQuadShrink:
    case qtfQuadShrinkCopy:
        TakeOldPicture();
        CreateWorkBuffer(false);
        if (H < W) {
            // The old quarters start at the half size less one step and shrink by 2 * S per step.
            // OX and OY, one step each, carry them toward the centre of their quarter.
            st.EY = HH - S;
            st.EX = st.EY * W / H;
        } else {
            st.EX = HW - S;
            st.EY = st.EX * H / W;
        }
        AspectSteps(S, st.OX, st.OY);
        SetInterval(4 * T * S / MIN);
        break;
    case qtfShapeSawtooth:
    case qtfShapeStarBurst:
    case qtfShapeBroadStar:
    case qtfShapeParallelogram:
    case qtfShapeLens1:
    case qtfShapeLens2:
    case qtfShapeSpiralClockwise:
    case qtfShapeSpiralAntiClockWise: {
        // The curve is theta * (cos theta, sin theta) with theta stepping by the table's angle.
        // The sawtooth samples 4800 points for 240 steps of 20, the other shapes 100 points for
        // 100 steps.
        const double a = kShapeAngle[e - qtfShapeSawtooth];
        const int count = e == qtfShapeSawtooth ? 4800 : 100;
        std::vector<double> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (int i = 0; i < count; ++i) {
            const double theta = i * a;
            const double x = theta * std::cos(theta), y = theta * std::sin(theta);
            xs[static_cast<size_t>(i)] = x;
            ys[static_cast<size_t>(i)] = y;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // Extent of the curve on each axis from the origin, measured from its farthest point on
        // either side.
        const double extX = std::max(-minX, maxX), extY = std::max(-minY, maxY);
        const double scaleX = extX > 0 ? double(HW) / extX : 0, scaleY = extY > 0 ? double(HH) / extY : 0;
        // The larger of the two scales is used, so the curve reaches both half sizes. For example,
        // extX = 100, extY = 80, HW = 200 and HH = 150 give the scales 2 and 1.875. The scale is
        // 2, and the curve then spans y to 160, past 150. A curve with no extent gets scale 0 and
        // stays at the centre.
        st.Scale = std::max(scaleX, scaleY);
        st.Curve.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Each point is truncated toward zero and then moved to the rectangle's centre.
            // MakePoint clamps points that fall far outside.
            const double px = std::trunc(xs[static_cast<size_t>(i)] * st.Scale);
            const double py = std::trunc(ys[static_cast<size_t>(i)] * st.Scale);
            st.Curve[static_cast<size_t>(i)] =
                MakePoint(static_cast<int64_t>(px) + HW, static_cast<int64_t>(py) + HH);
        }
        st.K = 0;
        // theta is 0 for the first point, so the centre of the fan is the rectangle's centre.
        st.Centre = CurvePoint(0);
        st.Previous = st.Centre;
        SetInterval(e == qtfShapeSawtooth ? T / 240 : T / 100);
        break;
    }
    case qtfFoldDown:
    case qtfFoldLeft:
    case qtfFoldRight:
    case qtfFoldUp:
    case qtfSquashDown:
    case qtfSquashLeft:
    case qtfSquashRight:
    case qtfSquashUp:
    case qtfUnSquashDown:
    case qtfUnSquashLeft:
    case qtfUnSquashRight:
    case qtfUnSquashUp:
    case qtfUnfoldDown:
    case qtfUnfoldLeft:
    case qtfUnfoldRight:
    case qtfUnfoldUp: {
        const bool unfold = Between(e, qtfUnfoldDown, qtfUnfoldUp);
        const int first = unfold                                   ? qtfUnfoldDown
                          : Between(e, qtfFoldDown, qtfFoldUp)     ? qtfFoldDown
                          : Between(e, qtfSquashDown, qtfSquashUp) ? qtfSquashDown
                                                                   : qtfUnSquashDown;
        // dir is the position within the family, in the order Down, Left, Right, Up. It depends on
        // the four members of each family being consecutive.
        const int dir = e - first;
        // Only the unfold family draws the new picture without the old one, so it alone skips
        // taking the old picture.
        if (!unfold) TakeOldPicture();
        // P is the size of the strip that has moved so far: 0 for down and right, and one step
        // already for left and up.
        st.P = dir == dirDown || dir == dirRight ? 0 : S;
        // The step count follows the side the effect moves along: H / S steps vertically and W / S
        // horizontally.
        SetInterval(dir == dirDown || dir == dirUp ? T * S / H : T * S / W);
        break;
    }
    case qtfFoldCenterHorz:
    case qtfFoldCenterVert:
    case qtfSquashCenterHorz:
    case qtfSquashCenterVert: {
        const bool horz = e == qtfFoldCenterHorz || e == qtfSquashCenterHorz;
        TakeOldPicture();
        CreateWorkBuffer(false);
        const int64_t D = horz ? W : H;
        // P and Q start one step in from either edge and move toward each other by S. Each step
        // covers 2 * S of D, so the interval is doubled.
        st.P = S;
        st.Q = D - S;
        SetInterval((T * S / D) * 2);
        break;
    }
    case qtfUnfoldCenterHorz:
    case qtfUnfoldCenterVert:
    case qtfUnSquashCenterHorz:
    case qtfUnSquashCenterVert:
    case qtfUncoverCenterHorzOut:
    case qtfUncoverCenterVertOut: {
        const bool horz =
            e == qtfUnfoldCenterHorz || e == qtfUnSquashCenterHorz || e == qtfUncoverCenterHorzOut;
        TakeOldPicture();
        CreateWorkBuffer(false);
        const int64_t D = horz ? W : H, half = horz ? HW : HH;
        // P and Q start half a step either side of the middle and move apart by S each step, until
        // P is no longer positive.
        st.P = half - S / 2;
        st.Q = S / 2 + half;
        SetInterval((T * S / D) * 2);
        break;
    }
    case qtfShrinkLeftDown:
    case qtfShrinkLeftUp:
    case qtfShrinkRightDown:
    case qtfShrinkRightUp:
        TakeOldPicture();
        CreateWorkBuffer(false);
        AspectSteps(S, st.EX, st.EY);
        SetInterval(T * S / MIN);
        break;
    case qtfShrinkCenter:
        TakeOldPicture();
        CreateWorkBuffer(false);
        AspectSteps(S, st.SX, st.SY);
        st.L = st.SX;
        st.R = W - st.SX;
        st.Tp = st.SY;
        st.B = H - st.SY;
        SetInterval(2 * T * S / MIN);
        break;
    case qtfExpandLeftDown:
    case qtfExpandLeftUp:
    case qtfExpandRightDown:
    case qtfExpandRightUp:
        AspectSteps(S, st.EX, st.EY);
        SetInterval(T * S / MIN);
        break;
    case qtfZoomIn:
        // The start box is five times the size of the rectangle, from -2W to 3W, and it closes by
        // 16 * S along the shorter side. Reaching the rectangle takes about 2 * W / SX steps.
        AspectSteps(16 * S, st.SX, st.SY);
        st.L = -2 * W;
        st.R = 3 * W;
        st.Tp = -2 * H;
        st.B = 3 * H;
        SetInterval(T * st.SX / (2 * W));
        break;
    case qtfZoomOut:
        TakeOldPicture();
        // The old picture shrinks into a box that grows by one step per side, for 64 steps of T /
        // 64.
        AspectSteps(S, st.SX, st.SY);
        st.L = -st.SX;
        st.R = W + st.SX;
        st.Tp = -st.SY;
        st.B = H + st.SY;
        st.K = 0;
        SetInterval(T / 64);
        break;
    case qtfZoomDown:
        // The stretched top edge starts 2H above the rectangle and falls by 8 * S per step, so 2 *
        // H / (8 * S) steps reach the top.
        st.Tp = -2 * H;
        SetInterval(8 * S * T / (2 * H));
        break;
    case qtfZoomLeft:
        // The stretched right edge starts at 3W and moves in by 8 * S until it reaches W.
        st.P = 3 * W;
        SetInterval(8 * S * T / (2 * W));
        break;
    case qtfZoomRight:
        st.L = -2 * W;
        SetInterval(8 * S * T / (2 * W));
        break;
    case qtfZoomUp:
        st.Q = 3 * H;
        SetInterval(8 * S * T / (2 * H));
        break;
    case qtfZoomLeftDown:
        // The diagonal zooms move by SX and SY per step, so their step count comes from the side
        // whose end condition MoreFamilySteps checks.
        AspectSteps(8 * S, st.SX, st.SY);
        st.P = 3 * W;
        st.Tp = -2 * H;
        SetInterval(T * st.SY / (2 * H));
        break;
    case qtfZoomLeftUp:
        AspectSteps(8 * S, st.SX, st.SY);
        st.P = 3 * W;
        st.Q = 3 * H;
        SetInterval(T * st.SY / (2 * H));
        break;
    case qtfZoomRightDown:
        AspectSteps(8 * S, st.SX, st.SY);
        st.L = -2 * W;
        st.Tp = -2 * H;
        SetInterval(T * st.SY / (2 * H));
        break;
    case qtfZoomRightUp:
        AspectSteps(8 * S, st.SX, st.SY);
        st.L = -2 * W;
        st.Q = 3 * H;
        SetInterval(T * st.SX / (2 * W));
        break;
    case qtfPushDown:
    case qtfPushLeft:
    case qtfPushRight:
    case qtfPushUp:
    case qtfCoverDown:
    case qtfCoverLeft:
    case qtfCoverRight:
    case qtfCoverUp:
    case qtfUncoverDown:
    case qtfUncoverLeft:
    case qtfUncoverRight:
    case qtfUncoverUp: {
        const int first = Between(e, qtfPushDown, qtfPushUp)     ? qtfPushDown
                          : Between(e, qtfCoverDown, qtfCoverUp) ? qtfCoverDown
                                                                 : qtfUncoverDown;
        const int dir = e - first;
        // Cover draws only the new picture sliding in. Push and uncover also move the old picture,
        // so they take it first.
        if (first != qtfCoverDown) TakeOldPicture();
        st.P = S;
        SetInterval(dir == dirDown || dir == dirUp ? T * S / H : T * S / W);
        break;
    }
    case qtfCoverLeftDown:
    case qtfCoverLeftUp:
    case qtfCoverRightDown:
    case qtfCoverRightUp:
    case qtfUncoverLeftDown:
    case qtfUncoverLeftUp:
    case qtfUncoverRightDown:
    case qtfUncoverRightUp:
        // This compares by catalogue order: the four uncover corners come after the four cover
        // corners.
        if (e >= qtfUncoverLeftDown) TakeOldPicture();
        AspectSteps(S, st.EX, st.EY);
        SetInterval(T * S / MIN);
        break;
    case qtfCoverCenterHorzIn:
    case qtfCoverCenterVertIn:
    case qtfUncoverCenterHorzIn:
    case qtfUncoverCenterVertIn: {
        const bool horz = e == qtfCoverCenterHorzIn || e == qtfUncoverCenterHorzIn;
        // Only the uncover variants draw through the work buffer, which is filled with the new
        // picture before the old halves are drawn over it.
        if (e == qtfUncoverCenterHorzIn || e == qtfUncoverCenterVertIn) {
            TakeOldPicture();
            CreateWorkBuffer(false);
        }
        st.P = S;
        SetInterval((T * S / (horz ? W : H)) * 2);
        break;
    }
    case qtfCoverCenterHorzOut:
    case qtfCoverCenterVertOut:
    case qtfWipeCenterHorzOut:
    case qtfWipeCenterVertOut: {
        const bool horz = e == qtfCoverCenterHorzOut || e == qtfWipeCenterHorzOut;
        const int64_t half = horz ? HW : HH;
        // P and Q start half a step either side of the middle and move apart by S each step, until
        // P is no longer positive.
        st.P = half - S / 2;
        st.Q = half + S / 2;
        SetInterval((T * S / (horz ? W : H)) * 2);
        break;
    }
    case qtfWipeDown:
        st.P = -S;
        SetInterval(T * S / H);
        break;
    case qtfWipeLeft:
        st.P = 0;
        SetInterval(T * S / W);
        break;
    case qtfWipeRight:
        st.P = -S;
        SetInterval(T * S / W);
        break;
    case qtfWipeUp:
        st.P = 0;
        SetInterval(T * S / H);
        break;
    case qtfWipeLeftDown:
    case qtfWipeLeftUp:
    case qtfWipeRightDown:
    case qtfWipeRightUp:
        switch (e) {
        // The start corner of each diagonal wipe lies at or just outside the rectangle. It moves
        // along an edge by S each step, and N = CeilDiv(W, S) + CeilDiv(H, S) steps cover every
        // diagonal of squares.
        case qtfWipeLeftDown: st.X = W, st.Y = 0; break;
        case qtfWipeLeftUp: st.X = W - S, st.Y = H; break;
        case qtfWipeRightDown: st.X = -S, st.Y = 0; break;
        default: st.X = 0, st.Y = H; break;
        }
        st.N = CeilDiv(W, S) + CeilDiv(H, S);
        st.K = 0;
        SetInterval(T / st.N);
        break;
    case qtfWipeRectLeftDown:
    case qtfWipeRectLeftUp:
    case qtfWipeRectRightDown:
    case qtfWipeRectRightUp:
    case qtfCropLeftDown:
    case qtfCropLeftUp:
    case qtfCropRightDown:
    case qtfCropRightUp:
        AspectSteps(S, st.EX, st.EY);
        SetInterval(T * S / MIN);
        break;
    case qtfWipeCenterHorzIn:
    case qtfWipeCenterVertIn: {
        const bool horz = e == qtfWipeCenterHorzIn;
        const int64_t D = horz ? W : H;
        st.P = S;
        st.Q = D - S;
        SetInterval((T * S / D) * 2);
        break;
    }
    case qtfWipeClockwise:
    case qtfWipeAntiClockwise:
        st.K = 0;
        // The centre is the half size rounded up, and the sweep starts at the top middle. Each of
        // the 16 steps is one triangle toward the next table point.
        st.Centre = MakePoint(CeilDiv(W, 2), CeilDiv(H, 2));
        st.Previous = MakePoint(CeilDiv(W, 2), 0);
        SetInterval(T / 16);
        break;
    case qtfCutThroughBlack:
        st.K = 0;
        SetInterval(T / 2);
        break;
    case qtfFadeThroughBlack:
        // When FDry is set, neither the work buffer nor the four pattern brushes (levels 1 to 4)
        // are made, but the step count and interval stay the same.
        if (!FDry) {
            CreateWorkBuffer(false);
            for (int i = 0; i < 4; ++i) FPatterns[i] = CreateFadePatternBrush(i + 1);
        }
        st.K = 0;
        SetInterval(T / 8);
        break;
    // An interval of 0 means the only frame drawn is the final one.
    default: // qtfNone, qtfCut and anything not drawn: the final frame only
        SetInterval(0);
        break;
    }
}

// ---- continuation ---------------------------------------------------------------------------------------

bool TqelTransitionSteps::MoreFamilySteps() const {
    const int64_t W = FW, H = FH, HW = FHW, HH = FHH;
    const TqelEffectState& st = FState;
    const int e = FEffect;

    switch (e) {
    case qtfSkipHorizontal:
    // The effect continues while either cursor still has a strip: Q still positive, or P not yet
    // past the far edge.
    case qtfSkipVertical: return st.Q > 0 || st.P < st.N;
    case qtfSkipRectangles: return st.P <= st.N;
    case qtfSkipDiagonals:
    case qtfSkipDiagonalSquares: return st.K < st.N;
    case qtfBoxIn:
    // The box is closed once either pair of edges has met or crossed.
    case qtfShrinkCenter: return st.L < st.R && st.Tp < st.B;
    case qtfBoxOut:
    // The box has outgrown the rectangle once both offsets are negative.
    case qtfExpandCenter: return st.X >= 0 || st.Y >= 0;
    case qtfBlindsHorz:
    case qtfBlindsVert:
        // S steps, also when S is larger than the rectangle: the steps past its last line draw nothing
        // but keep the effect's pace. Only when S exceeds the speed, so that the steps take no time
        // (interval 0), do those empty steps end at once: an effect size up to the largest integer
        // would otherwise run billions of steps that neither draw nor wait.
        return st.K < FS && (st.K < (e == qtfBlindsHorz ? H : W) || FInterval > 0);
    case qtfDissolve:
    case qtfDissolveHorz:
    case qtfDissolveVert: return st.K < 128;
    // The inner spiral continues while either side of its ring is still open.
    case qtfWindIn: return st.L < st.R || st.Tp < st.B;
    // The outer spiral continues until its ring lies outside the rectangle on all four sides.
    case qtfWindOut: return -st.SX < st.L || st.R < W || -st.SY < st.Tp || st.B < H;
    case qtfPourDown:
    case qtfPourRight: return st.P >= 0;
    case qtfPourLeft: return st.P < W;
    case qtfPourUp: return st.P < H;
    case qtfQuadCover:
    case qtfQuadWipeIn:
    case qtfQuadUnfold:
    // Growing quarters stop at the half width. The shrinking ones below stop once nothing of them
    // is left.
    case qtfQuadExpand: return st.EX < HW;
    case qtfQuadUncover:
    case qtfQuadWipeOut:
    case qtfQuadFold:
    case qtfQuadFoldCopy:
    case qtfQuadShrink:
    case qtfQuadShrinkCopy: return st.EX > 0;
    // 240 steps of 20 curve points use the 4800 points that were prepared.
    case qtfShapeSawtooth: return st.K < 240;
    case qtfShapeStarBurst:
    case qtfShapeBroadStar:
    case qtfShapeParallelogram:
    case qtfShapeLens1:
    case qtfShapeLens2:
    case qtfShapeSpiralClockwise:
    case qtfShapeSpiralAntiClockWise: return st.K < 100;
    case qtfFoldDown:
    case qtfFoldUp:
    case qtfUnfoldDown:
    case qtfUnfoldUp:
    case qtfSquashDown:
    case qtfSquashUp:
    case qtfUnSquashDown:
    case qtfUnSquashUp:
    case qtfPushDown:
    case qtfPushUp:
    case qtfCoverDown:
    case qtfCoverUp:
    case qtfUncoverDown:
    case qtfUncoverUp: return st.P < H;
    case qtfFoldLeft:
    case qtfFoldRight:
    case qtfUnfoldLeft:
    case qtfUnfoldRight:
    case qtfSquashLeft:
    case qtfSquashRight:
    case qtfUnSquashLeft:
    case qtfUnSquashRight:
    case qtfPushLeft:
    case qtfPushRight:
    case qtfCoverLeft:
    case qtfCoverRight:
    case qtfUncoverLeft:
    case qtfUncoverRight: return st.P < W;
    case qtfFoldCenterHorz:
    case qtfSquashCenterHorz:
    case qtfWipeCenterHorzIn: return st.P < HW;
    case qtfFoldCenterVert:
    case qtfSquashCenterVert:
    case qtfWipeCenterVertIn: return st.P < HH;
    case qtfUnfoldCenterHorz:
    case qtfUnfoldCenterVert:
    case qtfUnSquashCenterHorz:
    case qtfUnSquashCenterVert:
    case qtfCoverCenterHorzOut:
    case qtfCoverCenterVertOut:
    case qtfUncoverCenterHorzOut:
    case qtfUncoverCenterVertOut:
    case qtfWipeCenterHorzOut:
    case qtfWipeCenterVertOut: return st.P > 0;
    case qtfShrinkLeftDown:
    case qtfShrinkLeftUp:
    case qtfShrinkRightDown:
    case qtfShrinkRightUp:
    case qtfExpandLeftDown:
    case qtfExpandLeftUp:
    case qtfExpandRightDown:
    // Corner shrink and expand continue until both extents have reached the sides. The cover,
    // uncover, wipe and crop corners below stop as soon as either extent reaches its side.
    case qtfExpandRightUp: return st.EX < W || st.EY < H;
    // The zoom box has reached the rectangle once either its left or its top edge is no longer
    // negative.
    case qtfZoomIn: return st.L < 0 && st.Tp < 0;
    case qtfZoomOut: return st.K < 64;
    case qtfZoomDown:
    case qtfZoomLeftDown:
    case qtfZoomRightDown: return st.Tp < 0;
    case qtfZoomLeft: return st.P > W;
    case qtfZoomRight:
    case qtfZoomRightUp: return st.L < 0;
    case qtfZoomUp:
    case qtfZoomLeftUp: return st.Q > H;
    case qtfCoverLeftDown:
    case qtfCoverLeftUp:
    case qtfCoverRightDown:
    case qtfCoverRightUp:
    case qtfUncoverLeftDown:
    case qtfUncoverLeftUp:
    case qtfUncoverRightDown:
    case qtfUncoverRightUp:
    case qtfWipeRectLeftDown:
    case qtfWipeRectLeftUp:
    case qtfWipeRectRightDown:
    case qtfWipeRectRightUp:
    case qtfCropLeftDown:
    case qtfCropLeftUp:
    case qtfCropRightDown:
    case qtfCropRightUp: return st.EX < W && st.EY < H;
    case qtfCoverCenterHorzIn:
    case qtfUncoverCenterHorzIn: return st.P < HW;
    case qtfCoverCenterVertIn:
    case qtfUncoverCenterVertIn: return st.P < HH;
    case qtfWipeDown: return st.P < H;
    case qtfWipeLeft:
    case qtfWipeRight: return st.P < W;
    case qtfWipeUp: return st.P < H;
    case qtfWipeLeftDown:
    case qtfWipeLeftUp:
    case qtfWipeRightDown:
    case qtfWipeRightUp: return st.K < st.N;
    case qtfWipeClockwise:
    case qtfWipeAntiClockwise: return st.K < 16;
    case qtfCutThroughBlack: return st.K < 2;
    case qtfFadeThroughBlack: return st.K < 8;
    default: return false;
    }
}

// ---- steps ----------------------------------------------------------------------------------------------

void TqelTransitionSteps::DrawFamilyStep() {
    const int64_t W = FW, H = FH, S = FS, HW = FHW, HH = FHH;
    TqelEffectState& st = FState;
    const int e = FEffect;

    switch (e) {
    case qtfSkipHorizontal:
        // Two strips per step, one from each end. A strip partly past the edge is simply clipped
        // by the reveal.
        Reveal(st.P, 0, S, H);
        Reveal(st.Q, 0, S, H);
        st.P += 2 * S;
        st.Q -= 2 * S;
        break;
    case qtfSkipVertical:
        Reveal(0, st.P, W, S);
        Reveal(0, st.Q, W, S);
        st.P += 2 * S;
        st.Q -= 2 * S;
        break;
    case qtfSkipRectangles: {
        // The cursors advance only while at least one outline was drawn, and MoreFamilySteps ends
        // the effect once P passes the middle.
        bool drawn = false;
        if (st.P <= st.N) {
            RevealOutline(st.P);
            drawn = true;
        }
        if (st.Q >= 0) {
            RevealOutline(st.Q);
            drawn = true;
        }
        if (drawn) {
            st.P += 2;
            st.Q -= 2;
        }
        break;
    }
    case qtfSkipDiagonalSquares: {
        // Odd steps reveal a diagonal i + j = k - 1 from the top-left corner. Even steps reveal a
        // diagonal from the bottom-right corner. For example, with Cols = 5, Rows = 3, N = 8, S =
        // 20 and W = 100, step 4 gives d = 5 and reveals the squares (3, 2) and (4, 1).
        const int64_t k = ++st.K;
        if (k % 2 == 1) {
            // Squares with a negative i lie left of the rectangle and reveal nothing. The loop
            // stops once j reaches the bottom.
            for (int64_t i = k - 1, j = 0; j * S < H; --i, ++j) Reveal(i * S, j * S, S, S);
        } else {
            const int64_t d = st.N + 1 - k - st.N % 2;
            for (int64_t j = st.Rows - 1, i = d - j; i * S < W; ++i, --j) Reveal(i * S, j * S, S, S);
        }
        break;
    }
    case qtfSkipDiagonals: {
        const int64_t k = ++st.K;
        const int64_t cS = st.Cols * S, rS = st.Rows * S, N = st.N;
        // The first step, and on an even N also the second, is a triangle in its corner, because
        // the first diagonal band has only three corners.
        if (k == 1) {
            Triangle(MakePoint(0, 0), MakePoint(S, 0), MakePoint(0, S));
        } else if (k == 2 && N % 2 == 0) {
            Triangle(MakePoint(cS, rS), MakePoint(cS - S, rS), MakePoint(cS, rS - S));
        } else {
            int64_t px[4], py[4];
            if (k % 2 == 1) {
                // The band between the diagonals at distances (k - 1) * S and k * S from the
                // top-left corner.
                px[0] = (k - 1) * S, py[0] = 0;
                px[1] = k * S, py[1] = 0;
                px[2] = 0, py[2] = k * S;
                px[3] = 0, py[3] = (k - 1) * S;
                for (int c = 0; c < 4; ++c) {
                    // A corner past the right edge slides down that edge along its own diagonal,
                    // keeping x + y. For example, with cS = 100, (140, 0) becomes (100, 40). A
                    // corner past the bottom slides along the bottom edge in the same way.
                    if (px[c] > cS) {
                        py[c] = px[c] - cS;
                        px[c] = cS;
                    }
                    if (py[c] > rS) {
                        px[c] = py[c] - rS;
                        py[c] = rS;
                        if (c == 2 && px[c] < S) px[c] = 0;
                    }
                }
            } else {
                // Even steps mirror this from the bottom-right corner, and N % 2 shifts the band
                // so the two sides interleave. Corners past the left or top edge fold back along
                // their diagonal onto that edge.
                px[0] = cS - (k + N % 2 - 2) * S, py[0] = rS;
                px[1] = px[0] - S, py[1] = rS;
                px[2] = cS, py[2] = N % 2 == 1 ? rS - k * S : rS - (k - 1) * S;
                px[3] = cS, py[3] = py[2] + S;
                for (int c = 0; c < 4; ++c) {
                    if (px[c] < 0) {
                        py[c] = rS + px[c];
                        px[c] = 0;
                    }
                    if (py[c] < 0) {
                        px[c] = cS + py[c];
                        py[c] = 0;
                    }
                }
            }
            TPoint pts[4];
            for (int c = 0; c < 4; ++c) pts[c] = MakePoint(px[c], py[c]);
            ClippedReveal(pts, 4);
        }
        break;
    }
    case qtfBoxIn:
        // The four bands outside the shrinking box are revealed, so the new picture closes in from
        // every side.
        Reveal(0, 0, st.L, H);
        Reveal(st.R, 0, W - st.R, H);
        Reveal(0, 0, W, st.Tp);
        Reveal(0, st.B, W, H - st.B);
        st.L += st.SX;
        st.R -= st.SX;
        st.Tp += st.SY;
        st.B -= st.SY;
        break;
    case qtfBoxOut:
    case qtfExpandCenter:
        // Box out reveals the new picture where it lies. Expand centre stretches the whole new
        // picture into the box instead. The box then grows and is centred again.
        if (e == qtfBoxOut)
            Reveal(st.X, st.Y, st.EX, st.EY);
        else
            Stretch(tgtDest, st.X, st.Y, st.EX, st.EY, srcNew);
        Grow(S, st.EX, st.EY);
        st.X = (W - st.EX) / 2;
        st.Y = (H - st.EY) / 2;
        break;
    case qtfBlindsHorz:
        // Line K of every S-wide band, so after S steps every line has been revealed once.
        for (int64_t y = st.K; y < H; y += S) Reveal(0, y, W, 1);
        ++st.K;
        break;
    case qtfBlindsVert:
        // One-pixel columns over the whole height: revealed together, row by row.
        FScratch.clear();
        for (int64_t x = st.K; x < W; x += S) FScratch.push_back(x);
        RevealColumns(FScratch, 1);
        ++st.K;
        break;
    case qtfDissolve: {
        // The row-by-row path gives the same union of squares as the loop below, which reveals
        // each square separately.
        if (RevealsDirect()) {
            DissolveByRows(st.K);
            ++st.K;
            break;
        }
        const TqelRandPoints& t = *FRand;
        const int64_t g = TqelRandPoints::GridSize;
        for (int64_t p = g * st.K; p < g * st.K + g; ++p) {
            const int64_t cx = t.CellX[static_cast<size_t>(p)], cy = t.CellY[static_cast<size_t>(p)];
            for (int64_t b = 0; b < st.Rows; ++b) {
                const int64_t y = cy + g * b;
                if (y >= H) break;
                for (int64_t a = 0; a < st.Cols; ++a) {
                    const int64_t x = cx + g * a;
                    if (x >= W) break;
                    Reveal(x, y, S, S);
                }
            }
        }
        ++st.K;
        break;
    }
    case qtfDissolveHorz: {
        // Each step takes the next row from the shuffled order and reveals it, S rows high, in
        // every 128-row band.
        const int64_t row = FRand->RowOrder[static_cast<size_t>(st.K)];
        for (int64_t b = 0; b < st.Rows; ++b)
            if (row + 128 * b < H) Reveal(0, row + 128 * b, W, S);
        ++st.K;
        break;
    }
    case qtfDissolveVert: {
        // The vertical variant takes its columns from the same shuffled order and repeats them
        // every 128 pixels across.
        const int64_t col = FRand->RowOrder[static_cast<size_t>(st.K)];
        FScratch.clear();
        for (int64_t a = 0; a < st.Cols; ++a)
            if (col + 128 * a < W) FScratch.push_back(col + 128 * a);
        RevealColumns(FScratch, S);
        ++st.K;
        break;
    }
    case qtfWindIn: {
        // One step walks the whole ring of cells: along the top, down the right, back along the
        // bottom, up the left. Each leg pulls its edge in to where the walk ended. A leg that ran
        // no cells leaves its edge as it was.
        const int64_t sx = st.SX, sy = st.SY;
        int64_t last = 0;
        bool any = false;
        for (int64_t x = st.L; x < st.R; x += sx, any = true) Reveal(last = x, st.Tp, sx, sy);
        if (any) st.R = last;
        any = false;
        for (int64_t y = st.Tp; y < st.B; y += sy, any = true) Reveal(st.R, last = y, sx, sy);
        if (any) st.B = last;
        any = false;
        const int64_t oldL = st.L;
        for (int64_t x = st.R; x >= st.L; x -= sx, any = true) Reveal(last = x, st.B, sx, sy);
        // If the bottom leg ended at or left of the old L, L still moves in by one cell, so the
        // ring always shrinks.
        if (any) st.L = last <= oldL ? last + sx : last;
        any = false;
        const int64_t oldT = st.Tp;
        for (int64_t y = st.B; y >= st.Tp; y -= sy, any = true) Reveal(st.L, last = y, sx, sy);
        if (any) st.Tp = last <= oldT ? last + sy : last;
        break;
    }
    case qtfWindOut: {
        // Each step walks one ring around the previous one and then pushes R, B, L and Tp out by a
        // cell, so the next ring lies outside this one.
        const int64_t sx = st.SX, sy = st.SY;
        int64_t x = st.L;
        for (; x < st.R; x += sx) Reveal(x, st.Tp, sx, sy);
        const int64_t endX = x;
        st.R = endX + sx;
        st.L -= sx;
        int64_t y = st.Tp;
        for (; y < st.B; y += sy) Reveal(endX, y, sx, sy);
        const int64_t endY = y;
        st.B = endY + sy;
        for (x = endX; x > st.L; x -= sx) Reveal(x, endY, sx, sy);
        st.L = x;
        for (y = endY; y >= st.Tp; y -= sy) Reveal(st.L, y, sx, sy);
        st.Tp = y;
        break;
    }
    case qtfPourDown:
    case qtfPourRight: {
        const bool down = e == qtfPourDown;
        FScratch.clear();
        // The band at P is copied to every position from P up to the top, S apart. The last
        // position is clamped to 0 so the band sits flush with the top edge. For example, H = 100,
        // S = 30 and P = 70 give 70, 40, 10 and 0.
        for (int64_t q = st.P;; q -= S) {
            if (q < 0) q = 0;
            if (down)
                ShiftedNew(0, q, 0, st.P, W, S);
            else
                FScratch.push_back(q);
            if (q == 0) break;
        }
        // The band poured onto every column position: one pass over the rows.
        if (!down) ShiftedNewColumns(FScratch, 0, S, H, st.P, 0);
        st.P -= S;
        break;
    }
    case qtfPourLeft:
    case qtfPourUp: {
        const bool left = e == qtfPourLeft;
        // last is the lowest start at which a whole band still fits. Once P passes it, band stays
        // at last, so the copied band never reaches past the far edge.
        const int64_t last = (left ? W : H) - S;
        const int64_t band = std::min(st.P, last);
        FScratch.clear();
        // For example, H = 100, S = 30 and P = 0 copy the band to 0, 30, 60 and 70.
        for (int64_t q = band;; q += S) {
            if (q > last) q = last;
            if (left)
                FScratch.push_back(q);
            else
                ShiftedNew(0, q, 0, band, W, S);
            if (q == last) break;
        }
        if (left) ShiftedNewColumns(FScratch, 0, S, H, band, 0);
        st.P += S;
        break;
    }
    case qtfQuadCover:
    case qtfQuadUncover: {
        // The corners show the parts of the source next to its centre, so the picture's middle
        // slides out into the corners. Uncover fills the buffer with the new picture first and
        // shrinks the old parts over it.
        const TSource src = e == qtfQuadCover ? srcNew : srcOld;
        if (e == qtfQuadUncover) FillWork(srcNew);
        Blt(tgtWork, 0, 0, st.EX, st.EY, src, HW - st.EX, HH - st.EY);
        Blt(tgtWork, W - st.EX, 0, st.EX, st.EY, src, HW, HH - st.EY);
        Blt(tgtWork, 0, H - st.EY, st.EX, st.EY, src, HW - st.EX, HH);
        Blt(tgtWork, W - st.EX, H - st.EY, st.EX, st.EY, src, HW, HH);
        Present();
        Grow(e == qtfQuadCover ? S : -S, st.EX, st.EY);
        break;
    }
    case qtfQuadWipeIn:
    case qtfQuadWipeOut: {
        const TSource src = e == qtfQuadWipeIn ? srcNew : srcOld;
        if (e == qtfQuadWipeOut) FillWork(srcNew);
        // Each corner copies the same place from its source, so only the visible size of the
        // corners changes.
        Blt(tgtWork, 0, 0, st.EX, st.EY, src, 0, 0);
        Blt(tgtWork, W - st.EX, 0, st.EX, st.EY, src, W - st.EX, 0);
        Blt(tgtWork, 0, H - st.EY, st.EX, st.EY, src, 0, H - st.EY);
        Blt(tgtWork, W - st.EX, H - st.EY, st.EX, st.EY, src, W - st.EX, H - st.EY);
        Present();
        Grow(e == qtfQuadWipeIn ? S : -S, st.EX, st.EY);
        break;
    }
    case qtfQuadUnfold:
    case qtfQuadFold:
    case qtfQuadFoldCopy: {
        const TSource src = e == qtfQuadUnfold ? srcNew : srcOld;
        // Each quarter of the source is stretched into its corner box. With w = 101 and hw = 50,
        // the right quarters take the 51 columns left over. Fold copy stretches the whole picture
        // into each corner instead.
        const int w = FW, h = FH, hw = FHW, hh = FHH;
        if (e != qtfQuadUnfold) FillWork(srcNew);
        if (e == qtfQuadFoldCopy) {
            Stretch(tgtWork, 0, 0, st.EX, st.EY, src);
            Stretch(tgtWork, W - st.EX, 0, st.EX, st.EY, src);
            Stretch(tgtWork, 0, H - st.EY, st.EX, st.EY, src);
            Stretch(tgtWork, W - st.EX, H - st.EY, st.EX, st.EY, src);
        } else {
            Stretch(tgtWork, 0, 0, st.EX, st.EY, src, 0, 0, hw, hh);
            Stretch(tgtWork, W - st.EX, 0, st.EX, st.EY, src, hw, 0, w - hw, hh);
            Stretch(tgtWork, 0, H - st.EY, st.EX, st.EY, src, 0, hh, hw, h - hh);
            Stretch(tgtWork, W - st.EX, H - st.EY, st.EX, st.EY, src, hw, hh, w - hw, h - hh);
        }
        Present();
        Grow(e == qtfQuadUnfold ? S : -S, st.EX, st.EY);
        break;
    }
    case qtfQuadExpand:
    case qtfQuadShrink:
    case qtfQuadShrinkCopy: {
        const TSource src = e == qtfQuadExpand ? srcNew : srcOld;
        const int w = FW, h = FH, hw = FHW, hh = FHH;
        if (e != qtfQuadExpand) FillWork(srcNew);
        // The quarter origins and sizes, with the right and lower quarters taking what is left
        // after the halves.
        const int qx[4] = {0, hw, 0, hw}, qy[4] = {0, 0, hh, hh};
        const int qw[4] = {hw, w - hw, hw, w - hw}, qh[4] = {hh, hh, h - hh, h - hh};
        for (int q = 0; q < 4; ++q) {
            if (e == qtfQuadShrinkCopy)
                Stretch(tgtWork, qx[q] + st.OX, qy[q] + st.OY, st.EX, st.EY, src);
            else
                Stretch(tgtWork, qx[q] + st.OX, qy[q] + st.OY, st.EX, st.EY, src, qx[q], qy[q], qw[q], qh[q]);
        }
        Present();
        const int64_t d = e == qtfQuadExpand ? S : -S;
        Grow(2 * d, st.EX, st.EY);
        // The offsets move by one size per step along the shorter side, the other follows the aspect.
        if (FH < FW) {
            st.OY -= d;
            st.OX = st.OY * W / H;
        } else {
            st.OX -= d;
            st.OY = st.OX * H / W;
        }
        break;
    }
    case qtfShapeSawtooth:
        // Step K covers points 20K + 1 to 20K + 20 with 20 by 20 squares centred on each point.
        for (int64_t j = 1; j <= 20; ++j) {
            const TPoint p = CurvePoint(20 * st.K + j);
            Reveal(int64_t(p.X) - 10, int64_t(p.Y) - 10, 20, 20);
        }
        ++st.K;
        break;
    case qtfShapeStarBurst:
    case qtfShapeBroadStar:
    case qtfShapeParallelogram:
    case qtfShapeLens1:
    case qtfShapeLens2:
    case qtfShapeSpiralClockwise:
    case qtfShapeSpiralAntiClockWise: {
        // Each step reveals the triangle from the centre to the last point and the next one.
        // Together the triangles fan out along the curve.
        const TPoint p = CurvePoint(++st.K);
        Triangle(st.Centre, st.Previous, p);
        st.Previous = p;
        break;
    }
    case qtfFoldDown:
        // The top P rows show the new picture, and the whole old picture is squeezed into the rows
        // below.
        Reveal(0, 0, W, st.P);
        Stretch(tgtDest, 0, st.P, W, H - st.P, srcOld);
        st.P += S;
        break;
    case qtfFoldLeft:
        Reveal(W - st.P, 0, st.P, H);
        Stretch(tgtDest, 0, 0, W - st.P, H, srcOld);
        st.P += S;
        break;
    case qtfFoldRight:
        Reveal(0, 0, st.P, H);
        Stretch(tgtDest, st.P, 0, W - st.P, H, srcOld);
        st.P += S;
        break;
    case qtfFoldUp:
        Reveal(0, H - st.P, W, st.P);
        Stretch(tgtDest, 0, 0, W, H - st.P, srcOld);
        st.P += S;
        break;
    case qtfFoldCenterHorz:
    case qtfFoldCenterVert:
        FillWork(srcNew);
        if (e == qtfFoldCenterHorz)
            Stretch(tgtWork, st.P, 0, st.Q - st.P, H, srcOld);
        else
            Stretch(tgtWork, 0, st.P, W, st.Q - st.P, srcOld);
        Present();
        st.P += S;
        st.Q -= S;
        break;
    case qtfUnfoldDown:
        // The whole new picture is stretched into the strip, which grows by S per step.
        Stretch(tgtDest, 0, 0, W, st.P, srcNew);
        st.P += S;
        break;
    case qtfUnfoldLeft:
        Stretch(tgtDest, W - st.P, 0, st.P, H, srcNew);
        st.P += S;
        break;
    case qtfUnfoldRight:
        Stretch(tgtDest, 0, 0, st.P, H, srcNew);
        st.P += S;
        break;
    case qtfUnfoldUp:
        Stretch(tgtDest, 0, H - st.P, W, st.P, srcNew);
        st.P += S;
        break;
    case qtfUnfoldCenterHorz:
    case qtfUnfoldCenterVert:
        FillWork(srcOld);
        if (e == qtfUnfoldCenterHorz)
            Stretch(tgtWork, st.P, 0, st.Q - st.P, H, srcNew);
        else
            Stretch(tgtWork, 0, st.P, W, st.Q - st.P, srcNew);
        Present();
        st.P -= S;
        st.Q += S;
        break;
    case qtfSquashDown:
        // The new picture's last P rows slide in at the top, while the old picture is squeezed
        // into the rest.
        ShiftedNew(0, 0, 0, H - st.P, W, st.P);
        Stretch(tgtDest, 0, st.P, W, H - st.P, srcOld);
        st.P += S;
        break;
    case qtfSquashLeft:
        ShiftedNew(W - st.P, 0, 0, 0, st.P, H);
        Stretch(tgtDest, 0, 0, W - st.P, H, srcOld);
        st.P += S;
        break;
    case qtfSquashRight:
        ShiftedNew(0, 0, W - st.P, 0, st.P, H);
        Stretch(tgtDest, st.P, 0, W - st.P, H, srcOld);
        st.P += S;
        break;
    case qtfSquashUp:
        ShiftedNew(0, H - st.P, 0, 0, W, st.P);
        Stretch(tgtDest, 0, 0, W, H - st.P, srcOld);
        st.P += S;
        break;
    case qtfSquashCenterHorz:
        // The new picture's inner columns slide in from both edges, while the old picture is
        // squeezed between P and Q. The step is drawn through the work buffer and then presented.
        ComposeNew(0, 0, HW - st.P, 0, st.P, H);
        ComposeNew(st.Q, 0, HW, 0, W - st.Q, H);
        Stretch(tgtWork, st.P, 0, st.Q - st.P, H, srcOld);
        Present();
        st.P += S;
        st.Q -= S;
        break;
    case qtfSquashCenterVert:
        ComposeNew(0, 0, 0, HH - st.P, W, st.P);
        ComposeNew(0, st.Q, 0, HH, W, H - st.Q);
        Stretch(tgtWork, 0, st.P, W, st.Q - st.P, srcOld);
        Present();
        st.P += S;
        st.Q -= S;
        break;
    case qtfUnSquashDown:
        // The new picture is stretched into the growing strip, and the old picture is pushed out
        // unchanged beside it.
        Stretch(tgtDest, 0, 0, W, st.P, srcNew);
        ShiftedOld(0, st.P, 0, 0, W, H - st.P);
        st.P += S;
        break;
    case qtfUnSquashLeft:
        Stretch(tgtDest, W - st.P, 0, st.P, H, srcNew);
        ShiftedOld(0, 0, st.P, 0, W - st.P, H);
        st.P += S;
        break;
    case qtfUnSquashRight:
        Stretch(tgtDest, 0, 0, st.P, H, srcNew);
        ShiftedOld(st.P, 0, 0, 0, W - st.P, H);
        st.P += S;
        break;
    case qtfUnSquashUp:
        Stretch(tgtDest, 0, H - st.P, W, st.P, srcNew);
        ShiftedOld(0, 0, 0, st.P, W, H - st.P);
        st.P += S;
        break;
    case qtfUnSquashCenterHorz:
        // The old picture's inner columns move outward from the middle, while the new picture is
        // stretched into the gap between P and Q, which widens.
        ComposeOld(0, 0, HW - st.P, 0, st.P, H);
        ComposeOld(st.Q, 0, HW, 0, W - st.Q, H);
        Stretch(tgtWork, st.P, 0, st.Q - st.P, H, srcNew);
        Present();
        st.P -= S;
        st.Q += S;
        break;
    case qtfUnSquashCenterVert:
        ComposeOld(0, 0, 0, HH - st.P, W, st.P);
        ComposeOld(0, st.Q, 0, HH, W, H - st.Q);
        Stretch(tgtWork, 0, st.P, W, st.Q - st.P, srcNew);
        Present();
        st.P -= S;
        st.Q += S;
        break;
    case qtfShrinkLeftDown:
    case qtfShrinkLeftUp:
    case qtfShrinkRightDown:
    case qtfShrinkRightUp: {
        const bool right = e == qtfShrinkRightDown || e == qtfShrinkRightUp;
        const bool down = e == qtfShrinkLeftDown || e == qtfShrinkRightDown;
        // The old picture shrinks toward its corner over the new picture. right and down give the
        // corner it shrinks into.
        FillWork(srcNew);
        Stretch(tgtWork, right ? st.EX : 0, down ? st.EY : 0, W - st.EX, H - st.EY, srcOld);
        Present();
        Grow(S, st.EX, st.EY);
        break;
    }
    case qtfShrinkCenter:
        FillWork(srcNew);
        Stretch(tgtWork, st.L, st.Tp, st.R - st.L, st.B - st.Tp, srcOld);
        Present();
        st.L += st.SX;
        st.R -= st.SX;
        st.Tp += st.SY;
        st.B -= st.SY;
        break;
    case qtfExpandLeftDown:
    case qtfExpandLeftUp:
    case qtfExpandRightDown:
    case qtfExpandRightUp: {
        const bool left = e == qtfExpandLeftDown || e == qtfExpandLeftUp;
        const bool down = e == qtfExpandLeftDown || e == qtfExpandRightDown;
        // The new picture grows out of a corner. The left variants are anchored at the right edge,
        // the up variants at the bottom.
        Stretch(tgtDest, left ? W - st.EX : 0, down ? 0 : H - st.EY, st.EX, st.EY, srcNew);
        Grow(S, st.EX, st.EY);
        break;
    }
    case qtfZoomIn:
        // The new picture is stretched into the closing box. Until the box reaches the rectangle,
        // only its central part is visible.
        Stretch(tgtDest, st.L, st.Tp, st.R - st.L, st.B - st.Tp, srcNew);
        st.L += st.SX;
        st.R -= st.SX;
        st.Tp += st.SY;
        st.B -= st.SY;
        break;
    case qtfZoomOut:
        // The old picture is drawn ever smaller in the middle, which leaves the new picture
        // showing around it.
        Stretch(tgtDest, st.L, st.Tp, st.R - st.L, st.B - st.Tp, srcOld);
        st.L -= st.SX;
        st.R += st.SX;
        st.Tp -= st.SY;
        st.B += st.SY;
        ++st.K;
        break;
    case qtfZoomDown:
        // The new picture is stretched from Tp down to the bottom, so its lower part shows first
        // and its top edge falls into view.
        Stretch(tgtDest, 0, st.Tp, W, H - st.Tp, srcNew);
        st.Tp += 8 * S;
        break;
    case qtfZoomLeft:
        Stretch(tgtDest, 0, 0, st.P, H, srcNew);
        st.P -= 8 * S;
        break;
    case qtfZoomRight:
        Stretch(tgtDest, st.L, 0, W - st.L, H, srcNew);
        st.L += 8 * S;
        break;
    case qtfZoomUp:
        Stretch(tgtDest, 0, 0, W, st.Q, srcNew);
        st.Q -= 8 * S;
        break;
    case qtfZoomLeftDown:
        // The diagonal zooms move one corner of the stretched box toward the rectangle by SX and
        // SY per step.
        Stretch(tgtDest, 0, st.Tp, st.P, H - st.Tp, srcNew);
        st.P -= st.SX;
        st.Tp += st.SY;
        break;
    case qtfZoomLeftUp:
        Stretch(tgtDest, 0, 0, st.P, st.Q, srcNew);
        st.P -= st.SX;
        st.Q -= st.SY;
        break;
    case qtfZoomRightDown:
        Stretch(tgtDest, st.L, st.Tp, W - st.L, H - st.Tp, srcNew);
        st.L += st.SX;
        st.Tp += st.SY;
        break;
    case qtfZoomRightUp:
        Stretch(tgtDest, st.L, 0, W - st.L, st.Q, srcNew);
        st.L += st.SX;
        st.Q -= st.SY;
        break;
    case qtfPushDown:
    case qtfCoverDown:
        // The new picture slides in. Push also moves the old picture out by the same amount, while
        // cover leaves it where it is beneath.
        ShiftedNew(0, 0, 0, H - st.P, W, st.P);
        if (e == qtfPushDown) ShiftedOld(0, st.P, 0, 0, W, H - st.P);
        st.P += S;
        break;
    case qtfPushLeft:
    case qtfCoverLeft:
        ShiftedNew(W - st.P, 0, 0, 0, st.P, H);
        if (e == qtfPushLeft) ShiftedOld(0, 0, st.P, 0, W - st.P, H);
        st.P += S;
        break;
    case qtfPushRight:
    case qtfCoverRight:
        ShiftedNew(0, 0, W - st.P, 0, st.P, H);
        if (e == qtfPushRight) ShiftedOld(st.P, 0, 0, 0, W - st.P, H);
        st.P += S;
        break;
    case qtfPushUp:
    case qtfCoverUp:
        ShiftedNew(0, H - st.P, 0, 0, W, st.P);
        if (e == qtfPushUp) ShiftedOld(0, 0, 0, st.P, W, H - st.P);
        st.P += S;
        break;
    case qtfCoverLeftDown:
        // The top-right EX by EY box shows the new picture's bottom-left corner, so the new
        // picture enters from the top right toward the bottom left.
        ShiftedNew(W - st.EX, 0, 0, H - st.EY, st.EX, st.EY);
        Grow(S, st.EX, st.EY);
        break;
    case qtfCoverLeftUp:
        ShiftedNew(W - st.EX, H - st.EY, 0, 0, st.EX, st.EY);
        Grow(S, st.EX, st.EY);
        break;
    case qtfCoverRightDown:
        ShiftedNew(0, 0, W - st.EX, H - st.EY, st.EX, st.EY);
        Grow(S, st.EX, st.EY);
        break;
    case qtfCoverRightUp:
        ShiftedNew(0, H - st.EY, W - st.EX, 0, st.EX, st.EY);
        Grow(S, st.EX, st.EY);
        break;
    case qtfCoverCenterHorzIn:
        // The new picture's halves slide in from both edges and meet in the middle.
        ShiftedNew(0, 0, HW - st.P, 0, st.P, H);
        ShiftedNew(W - st.P, 0, HW, 0, st.P, H);
        st.P += S;
        break;
    case qtfCoverCenterVertIn:
        ShiftedNew(0, 0, 0, HH - st.P, W, st.P);
        ShiftedNew(0, H - st.P, 0, HH, W, st.P);
        st.P += S;
        break;
    case qtfCoverCenterHorzOut:
        // The new picture's halves move outward from the middle: its left part is drawn from P to
        // HW, and its right part from HW to Q.
        ShiftedNew(st.P, 0, 0, 0, HW - st.P, H);
        ShiftedNew(HW, 0, W - (st.Q - HW), 0, st.Q - HW, H);
        st.P -= S;
        st.Q += S;
        break;
    case qtfCoverCenterVertOut:
        ShiftedNew(0, st.P, 0, 0, W, HH - st.P);
        ShiftedNew(0, HH, 0, H - (st.Q - HH), W, st.Q - HH);
        st.P -= S;
        st.Q += S;
        break;
    case qtfUncoverDown:
        // The new picture is revealed behind the old one as the old picture slides off.
        Reveal(0, 0, W, st.P);
        ShiftedOld(0, st.P, 0, 0, W, H - st.P);
        st.P += S;
        break;
    case qtfUncoverLeft:
        Reveal(W - st.P, 0, st.P, H);
        ShiftedOld(0, 0, st.P, 0, W - st.P, H);
        st.P += S;
        break;
    case qtfUncoverRight:
        Reveal(0, 0, st.P, H);
        ShiftedOld(st.P, 0, 0, 0, W - st.P, H);
        st.P += S;
        break;
    case qtfUncoverUp:
        Reveal(0, H - st.P, W, st.P);
        ShiftedOld(0, 0, 0, st.P, W, H - st.P);
        st.P += S;
        break;
    case qtfUncoverLeftDown:
        // An L-shaped area is revealed, a band across the top and a strip at the right, while the
        // old picture slides down and left.
        Reveal(0, 0, W, st.EY);
        Reveal(W - st.EX, st.EY, st.EX, H - st.EY);
        ShiftedOld(0, st.EY, st.EX, 0, W - st.EX, H - st.EY);
        Grow(S, st.EX, st.EY);
        break;
    case qtfUncoverLeftUp:
        Reveal(0, H - st.EY, W, st.EY);
        Reveal(W - st.EX, 0, st.EX, H - st.EY);
        ShiftedOld(0, 0, st.EX, st.EY, W - st.EX, H - st.EY);
        Grow(S, st.EX, st.EY);
        break;
    case qtfUncoverRightDown:
        Reveal(0, 0, W, st.EY);
        Reveal(0, st.EY, st.EX, H - st.EY);
        ShiftedOld(st.EX, st.EY, 0, 0, W - st.EX, H - st.EY);
        Grow(S, st.EX, st.EY);
        break;
    case qtfUncoverRightUp:
        Reveal(0, H - st.EY, W, st.EY);
        Reveal(0, 0, st.EX, H - st.EY);
        ShiftedOld(st.EX, 0, 0, st.EY, W - st.EX, H - st.EY);
        Grow(S, st.EX, st.EY);
        break;
    case qtfUncoverCenterHorzIn:
        FillWork(srcNew);
        // The old halves slide toward the middle and vanish there, over the new picture in the
        // work buffer.
        ComposeOld(st.P, 0, 0, 0, HW - st.P, H);
        ComposeOld(HW, 0, W - (HW - st.P), 0, HW - st.P, H);
        Present();
        st.P += S;
        break;
    case qtfUncoverCenterVertIn:
        FillWork(srcNew);
        ComposeOld(0, st.P, 0, 0, W, HH - st.P);
        ComposeOld(0, HH, 0, H - (HH - st.P), W, HH - st.P);
        Present();
        st.P += S;
        break;
    case qtfUncoverCenterHorzOut:
        FillWork(srcNew);
        // The old halves slide outward from the middle, over the new picture in the work buffer.
        ComposeOld(0, 0, HW - st.P, 0, st.P, H);
        ComposeOld(st.Q, 0, HW, 0, W - st.Q, H);
        Present();
        st.P -= S;
        st.Q += S;
        break;
    case qtfUncoverCenterVertOut:
        FillWork(srcNew);
        ComposeOld(0, 0, 0, HH - st.P, W, st.P);
        ComposeOld(0, st.Q, 0, HH, W, H - st.Q);
        Present();
        st.P -= S;
        st.Q += S;
        break;
    case qtfWipeDown:
        // One band of S per step, in the direction of the wipe.
        Reveal(0, st.P, W, S);
        st.P += S;
        break;
    case qtfWipeLeft:
        Reveal(W - st.P, 0, S, H);
        st.P += S;
        break;
    case qtfWipeRight:
        Reveal(st.P, 0, S, H);
        st.P += S;
        break;
    case qtfWipeUp:
        Reveal(0, H - st.P, W, S);
        st.P += S;
        break;
    case qtfWipeLeftDown:
    case qtfWipeLeftUp:
    case qtfWipeRightDown:
    case qtfWipeRightUp: {
        switch (e) {
        // The start square moves along the first edge by S per step. Once it has passed that edge,
        // it moves along the second edge.
        case qtfWipeLeftDown:
            if (st.X >= 1)
                st.X -= S;
            else
                st.Y += S;
            break;
        case qtfWipeLeftUp:
            if (st.Y >= 1)
                st.Y -= S;
            else
                st.X -= S;
            break;
        case qtfWipeRightDown:
            if (st.X < W)
                st.X += S;
            else
                st.Y += S;
            break;
        default:
            if (st.Y >= 1)
                st.Y -= S;
            else
                st.X += S;
            break;
        }
        // The walk goes down by S and sideways by S, right for left-down and right-up, left for
        // the other two.
        const int64_t stepX = e == qtfWipeLeftDown || e == qtfWipeRightUp ? S : -S;
        int64_t x = st.X, y = st.Y;
        for (;;) {
            Reveal(x, y, S, S);
            x += stepX;
            y += S;
            // The walk stops once the square is below the rectangle or past the side it is heading
            // for.
            bool outside = y >= H;
            switch (e) {
            case qtfWipeLeftDown: outside = outside || x < 0 || x >= W; break;
            case qtfWipeLeftUp: outside = outside || x < -S; break;
            case qtfWipeRightDown: outside = outside || x < -S || x >= W; break;
            default: outside = outside || y < 0 || x >= W; break;
            }
            if (outside) break;
        }
        ++st.K;
        break;
    }
    case qtfWipeRectLeftDown:
    case qtfWipeRectLeftUp:
    case qtfWipeRectRightDown:
    case qtfWipeRectRightUp: {
        const bool left = e == qtfWipeRectRightDown || e == qtfWipeRectRightUp; // grows from the left corner
        const bool top = e == qtfWipeRectLeftDown || e == qtfWipeRectRightDown;
        Reveal(left ? 0 : W - st.EX, top ? 0 : H - st.EY, st.EX, st.EY);
        // When TerminationRequested() is true the extents stay as they were.
        if (!TerminationRequested()) Grow(S, st.EX, st.EY);
        break;
    }
    case qtfCropLeftDown:
    case qtfCropLeftUp:
    case qtfCropRightDown:
    case qtfCropRightUp: {
        const bool top = e == qtfCropLeftDown || e == qtfCropRightDown;
        const bool right = e == qtfCropLeftDown || e == qtfCropLeftUp;
        // A band along the top or bottom and a strip at one side are revealed together, so the old
        // picture is cropped toward the opposite corner.
        Reveal(0, top ? 0 : H - st.EY, W, st.EY);
        Reveal(right ? W - st.EX : 0, top ? st.EY : 0, st.EX, H - st.EY);
        Grow(S, st.EX, st.EY);
        break;
    }
    case qtfWipeCenterHorzIn:
        // Two bands grow from both edges toward the middle.
        Reveal(0, 0, st.P, H);
        Reveal(st.Q, 0, W - st.Q, H);
        st.P += S;
        st.Q -= S;
        break;
    case qtfWipeCenterVertIn:
        Reveal(0, 0, W, st.P);
        Reveal(0, st.Q, W, H - st.Q);
        st.P += S;
        st.Q -= S;
        break;
    case qtfWipeCenterHorzOut:
        // A single band widens from the middle toward both edges.
        Reveal(st.P, 0, st.Q - st.P, H);
        st.P -= S;
        st.Q += S;
        break;
    case qtfWipeCenterVertOut:
        Reveal(0, st.P, W, st.Q - st.P);
        st.P -= S;
        st.Q += S;
        break;
    case qtfWipeClockwise:
    case qtfWipeAntiClockwise: {
        const int k = static_cast<int>(st.K);
        const int* xs = e == qtfWipeClockwise ? kClockXCw : kClockXAcw;
        // Integer positions, for example W = 101 and x = 3 give 303 / 4 = 75. Each triangle covers
        // the sector between the last aimed point and this one.
        const TPoint p = MakePoint(xs[k] * W / 4, kClockY[k] * H / 4);
        Triangle(st.Centre, st.Previous, p);
        st.Previous = p;
        ++st.K;
        break;
    }
    case qtfCutThroughBlack:
        // Two steps: the rectangle is filled black first, and then the whole new picture is
        // revealed.
        if (st.K == 0)
            BlackFill();
        else
            Reveal(0, 0, W, H);
        ++st.K;
        break;
    case qtfFadeThroughBlack:
        // Steps 0 to 3 darken the old picture at levels 1 to 4. Steps 4 to 7 show the new picture
        // through the work buffer, darkened at 8 - K, that is 4, 3, 2 and 1.
        if (st.K < 4) {
            Darken(tgtDest, static_cast<int>(st.K) + 1);
        } else {
            FillWork(srcNew);
            Darken(tgtWork, static_cast<int>(8 - st.K));
            Present();
        }
        ++st.K;
        break;
    default: break;
    }
}

} // namespace qel
