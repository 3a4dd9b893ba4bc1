// Block transfers: BitBlt, PatBlt, StretchBlt, MaskBlt, TransparentBlt, pixel access and DIB transfers.
#include "platform/core/exceptions.h"
#include "platform/graphics/gdi_private.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qel {
namespace gdi {

namespace {

// Bound of ±2^30 for destination coordinates in the pattern-only path of Blt. Values clamped to it
// still fit in an int after the conversion there.
constexpr int64_t kCoordLimit = int64_t(1) << 30;

// Keeps v within [-2^30, 2^30], so that 64-bit sums such as X + W can be narrowed to int without
// wrapping.
int64_t ClampCoord(int64_t v) {
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

// Describes one transfer for Blt. The public entry points fill these fields and Blt reads them.
// The defaults describe an unmasked, unkeyed copy with Rop3 0xCC, the plain copy that the fast
// path in Blt tests for.
struct TBltParams {
    // Destination in surface coordinates; negative extents mirror (covering (X + W, X]).
    int64_t X = 0, Y = 0, W = 0, H = 0;
    const TDib* Src = nullptr; // null: pattern/destination only
    // Source background colour, carried into TBltSource next to the source surface. The entry
    // points set it from the source DC's background colour.
    uint32_t SrcBk = 0xFFFFFF;
    // Source origin (DC offset already added) and signed source extents. A negative SW or SH walks
    // the source backwards from SX or SY.
    int64_t SX = 0, SY = 0, SW = 0, SH = 0;
    // Raster operation for unmasked pixels, and for pixels whose mask bit is set.
    BYTE Rop3 = 0xCC;
    // When HasKey is set, destination pixels whose raw source value (low 24 bits) equals Key are
    // left unwritten. It also turns off the averaging stretch modes.
    bool HasKey = false;
    uint32_t Key = 0;
    const TDib* Mask = nullptr; // mono; pixel (MX + i, MY + j) for destination offset (i, j)
    int64_t MX = 0, MY = 0;
    // Raster operation used where the mask bit is 0 or the mask pixel lies outside the mask
    // bitmap. It is only read when Mask is set.
    BYTE BackRop3 = 0xAA;
    // Read only when the source is shrunk on some axis. COLORONCOLOR always takes the single
    // nearest source pixel.
    int StretchMode = COLORONCOLOR;
};

// Maps destination index i in [0, dn) to the source index in [0, sn) (nearest, pixel centres).
inline int64_t MapIndex(int64_t i, int64_t dn, int64_t sn) {
    // Nearest source index from the centre of destination pixel i. Since 2i+1 < 2dn, the result
    // stays below sn. Enlarging dn=4, sn=2 gives 0,0,1,1. Shrinking dn=2, sn=5 gives 5/4=1 and
    // 15/4=3.
    return ((2 * i + 1) * sn) / (2 * dn);
}

// Mapping of one axis of a transfer. A negative DN mirrors the destination and a negative SN
// mirrors the source. Blt and AlphaBlend build one TAxis for x and one for y.
struct TAxis {
    int64_t D0, DN; // destination start and signed extent
    // Source start and signed source extent, in the same sense as D0 and DN.
    int64_t S0, SN;
    // Set when DN == SN, signs included. The destination step then equals the source step and
    // MapIndex is skipped.
    bool Identity;
    // Source coordinate for destination coordinate v (which must lie inside the covered range).
    int64_t Source(int64_t v) const {
        const int64_t dn = DN < 0 ? -DN : DN, sn = SN < 0 ? -SN : SN;
        // i counts pixels away from D0 in the direction of DN, so D0 itself is index 0. With D0=10
        // and DN=-3, v=10 gives i=0 and v=8 gives i=2.
        const int64_t i = DN > 0 ? v - D0 : D0 - v;
        const int64_t j = Identity ? i : MapIndex(i, dn, sn);
        // A negative SN counts source pixels downwards from S0.
        return SN > 0 ? S0 + j : S0 - j;
    }
    // Range of source indexes [a, b) that fall onto destination coordinate v (for averaging modes).
    void SourceBlock(int64_t v, int64_t& a, int64_t& b) const {
        const int64_t dn = DN < 0 ? -DN : DN, sn = SN < 0 ? -SN : SN;
        const int64_t i = DN > 0 ? v - D0 : D0 - v;
        // The source block is [floor(i*sn/dn), floor((i+1)*sn/dn)). With sn=5 and dn=2, i=0 gives
        // [0,2) and i=1 gives [2,5).
        int64_t j0 = (i * sn) / dn, j1 = ((i + 1) * sn) / dn;
        // When enlarging, a block can come out empty. Forcing at least one pixel keeps every
        // destination pixel fed.
        if (j1 <= j0) j1 = j0 + 1;
        if (SN > 0) {
            a = S0 + j0;
            b = S0 + j1;
        } else {
            // Offsets j0..j1-1 below S0 become the half-open range [S0-j1+1, S0-j0+1). With S0=9,
            // j0=0 and j1=2 this gives [8,10).
            a = S0 - j1 + 1;
            b = S0 - j0 + 1;
        }
    }
    // Covered range [Lo, Hi). A mirrored extent covers (D0+DN, D0]. With D0=10 and DN=-3, Lo=8 and
    // Hi=11.
    int64_t Lo() const { return DN > 0 ? D0 : D0 + DN + 1; }
    int64_t Hi() const { return DN > 0 ? D0 + DN : D0 + 1; } // exclusive
};

// Visible destination range [lo, hi) on one axis whose sources lie inside [0, limit).
bool VisibleRange(const TAxis& a, int64_t clipLo, int64_t clipHi, int64_t limit, int64_t& lo, int64_t& hi) {
    // First narrows to the clip bounds. A later step removes the ends whose source pixels do not
    // exist.
    lo = std::max(a.Lo(), clipLo);
    hi = std::min(a.Hi(), clipHi);
    if (hi <= lo) return false;
    // Unscaled and unmirrored: source = S0 + (v - D0). So source >= 0 means v >= D0 - S0, and
    // source < limit means v < D0 - S0 + limit.
    if (a.Identity && a.DN > 0 && a.SN > 0) {
        // Unscaled: source = destination + (S0 - D0).
        lo = std::max(lo, a.D0 - a.S0);
        hi = std::min(hi, a.D0 - a.S0 + limit);
        return hi > lo;
    }
    // The mapping is monotonic: trim both ends while their source is outside.
    auto inside = [&](int64_t v) {
        const int64_t s = a.Source(v);
        return s >= 0 && s < limit;
    };
    // Binary searches over a monotonic predicate split into "before", "inside", "after" segments.
    const bool increasing = (a.DN > 0) == (a.SN > 0);
    auto below = [&](int64_t v) { return a.Source(v) < 0; };
    auto above = [&](int64_t v) { return a.Source(v) >= limit; };
    // Find first v in [lo, hi) that is not in the leading outside segment.
    auto firstNot = [&](auto pred) {
        int64_t l = lo, h = hi;
        while (l < h) {
            const int64_t m = l + (h - l) / 2;
            if (pred(m))
                l = m + 1;
            else
                h = m;
        }
        return l;
    };
    // Increasing case. The sources below 0 form the leading segment. The search below finds the
    // first v from lo on whose source reaches limit, and that v becomes the exclusive end.
    if (increasing) {
        lo = firstNot(below);
        const int64_t l0 = lo;
        int64_t l = l0, h = hi;
        while (l < h) {
            const int64_t m = l + (h - l) / 2;
            if (!above(m))
                l = m + 1;
            else
                h = m;
        }
        hi = l;
    } else {
        // Decreasing case. The sources fall as v grows, so the leading segment is the one at or
        // above limit and the trailing one is below 0.
        lo = firstNot(above);
        int64_t l = lo, h = hi;
        while (l < h) {
            const int64_t m = l + (h - l) / 2;
            if (!below(m))
                l = m + 1;
            else
                h = m;
        }
        hi = l;
    }
    if (hi <= lo) return false;
    // Both ends must map inside. The mapping is monotonic, so every v between them then maps
    // inside too.
    return inside(lo) && inside(hi - 1);
}

// Per-thread scratch rows, reused across calls so that no buffer is allocated per row. Grow only
// enlarges them. Each thread has its own copies.
thread_local std::vector<uint32_t> tRowBuf, tRawBuf;
thread_local std::vector<uint8_t> tWriteMask, tWriteMask2;

template <typename T>
T* Grow(std::vector<T>& v, size_t n) {
    // Never shrinks. The pointer it returns stays valid until the next Grow on the same vector.
    // The two write masks are separate vectors because the mask path uses both at once.
    if (v.size() < n) v.resize(n);
    return v.data();
}

// A run of a scaled row: `Len` destination pixels from `Dst` on take consecutive source pixels from `Src`
// (Fill false) or repeat source pixel `Src` (Fill true).
struct TRun {
    // Dst is an offset within the destination span. Src is a column in the source row actually
    // read, which is the snapshot row for same-surface copies.
    int Dst, Src, Len;
    bool Fill;
    bool Block = false; // copied as one fixed block of kRunBlock pixels (see MarkBlockRuns)
};

// Copy runs of a slight shrink are about 8 to 16 pixels long. Copying each as one fixed 64-byte block
// costs a few vector moves and no length branches; the pixels a block writes past its run's end belong
// to the runs after it, which are applied later and write them again.
constexpr int kRunBlock = 16;

// Splits a column map (destination index -> source column) into runs. Stops early and returns false
// once the runs would be too many to pay off: shorter than 8 pixels on average, a gather is faster
// (a copy of 8 or more pixels costs less than gathering them, and a copy that leaves out one column in
// every 10 to 16 makes runs of that length).
bool BuildRuns(const uint32_t* map, int n, std::vector<TRun>& runs) {
    runs.clear();
    // Allows about one run per 8 pixels. For n=100 the limit is 13, and a 14th run ends the build.
    const size_t limit = size_t(n) / 8 + 1;
    int i = 0;
    while (i < n) {
        int j = i + 1;
        bool fill = false;
        // Equal neighbours start a fill run that extends while the value repeats. Otherwise a copy
        // run extends while columns rise by one. The map 0,0,0,1,2,3,3 gives fill {0,0,3}, copy
        // {3,1,3} and copy {6,3,1}.
        if (j < n && map[j] == map[i]) {
            fill = true;
            while (j < n && map[j] == map[i]) ++j;
        } else {
            while (j < n && map[j] == map[j - 1] + 1) ++j;
        }
        runs.push_back({i, int(map[i]), j - i, fill, false});
        // Stops as soon as the count passes the limit. A strong shrink therefore builds at most
        // limit+1 runs before the caller falls back to gathering.
        if (runs.size() > limit) return false;
        i = j;
    }
    return true;
}

// Marks the copy runs that may be copied as a whole block: not longer than a block, and the block lies
// inside the destination span of n pixels and inside the source row of srcWidth pixels. Runs cover the
// span in increasing order, so whatever a block writes past its run is covered by a later run.
void MarkBlockRuns(std::vector<TRun>& runs, int n, int64_t srcWidth) {
    // A block always writes kRunBlock pixels from Dst and reads as many from Src. Dst + kRunBlock
    // <= n keeps the writes inside the span, and the Src test keeps the reads inside the source
    // row. Fill runs never use blocks.
    for (TRun& r : runs)
        r.Block = !r.Fill && r.Len <= kRunBlock && r.Dst + kRunBlock <= n && r.Src >= 0 &&
                  int64_t(r.Src) + kRunBlock <= srcWidth;
}

// Runs must be applied in the order BuildRuns produced them. A block run relies on the later runs
// to overwrite the pixels it writes past its own end. __restrict holds because same-surface copies
// read from a snapshot.
inline void ApplyRuns(uint32_t* __restrict d, const uint32_t* __restrict srow,
                      const std::vector<TRun>& runs) {
    for (const TRun& r : runs) {
        if (r.Block)
            std::memcpy(d + r.Dst, srow + r.Src, kRunBlock * 4);
        else if (r.Fill)
            std::fill_n(d + r.Dst, r.Len, srow[r.Src]);
        else
            CopyPixelRow(d + r.Dst, srow + r.Src, r.Len);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Enables the run-time AVX2 branch in GatherPixels.
#define QEL_GATHER_AVX2 1
// GatherPixels with the gather instruction of AVX2, eight pixels at a time (indexes stay below 2^31: rows
// are at most 2^30 pixels wide).
__attribute__((target("avx2"))) void GatherPixelsAvx2(uint32_t* __restrict d, const uint32_t* __restrict s,
                                                      const uint32_t* __restrict map, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(s), idx, 4));
    }
    for (; i < n; ++i) d[i] = s[map[i]];
}
// The CPU feature test runs once. The function-local static is initialised on first use and cached
// for every later call.
bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

// d[i] = s[map[i]] for a row of a scaled copy (the rows never overlap).
inline void GatherPixels(uint32_t* __restrict d, const uint32_t* __restrict s, const uint32_t* __restrict map,
                         int n) {
#if defined(QEL_GATHER_AVX2)
    // Rows shorter than 16 pixels stay on the scalar loop. AVX2 is checked at run time because
    // only GatherPixelsAvx2 is compiled for that instruction set.
    if (n >= 16 && HasAvx2()) {
        GatherPixelsAvx2(d, s, map, n);
        return;
    }
#endif
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // All four loads are issued before the stores, so the lookups can overlap.
        const uint32_t a = s[map[i]], b = s[map[i + 1]], c = s[map[i + 2]], e = s[map[i + 3]];
        d[i] = a;
        d[i + 1] = b;
        d[i + 2] = c;
        d[i + 3] = e;
    }
    for (; i < n; ++i) d[i] = s[map[i]];
}

#if defined(__SSE2__)
// GatherPixels writing past the caches, for large scaled copies whose rows are each written once: the
// destination is not read in before being overwritten. Callers finish with a store fence.
inline void GatherPixelsStreaming(uint32_t* __restrict d, const uint32_t* __restrict s,
                                  const uint32_t* __restrict map, int n) {
    int i = 0;
    // _mm_stream_si128 needs a 16-byte aligned address, so single pixels are written until d + i
    // is aligned. The leftover tail is written singly too.
    for (; i < n && (reinterpret_cast<uintptr_t>(d + i) & 15) != 0; ++i) d[i] = s[map[i]];
    for (; i + 4 <= n; i += 4) {
        const __m128i v =
            _mm_setr_epi32(int(s[map[i]]), int(s[map[i + 1]]), int(s[map[i + 2]]), int(s[map[i + 3]]));
        // Non-temporal store. These stores are weakly ordered, so Blt issues _mm_sfence after the
        // last row.
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), v);
    }
    for (; i < n; ++i) d[i] = s[map[i]];
}
#endif

// Pixel value of a source pixel for colour-key comparisons.
inline uint32_t RawPixel(const TDib& s, int x, int y) {
    // Mono pixels become 0 or 0xFFFFFF, and colour pixels keep only their low 24 bits. As a result
    // the top byte never takes part in a key comparison.
    return s.IsMono() ? (s.MonoRow(y)[x] ? 0xFFFFFFu : 0u) : (s.Row(y)[x] & 0xFFFFFFu);
}

// Combined source value of a block (shrinking in the averaging/AND/OR modes), in destination words.
uint32_t BlockWord(const TBltSource& src, int mode, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
                   bool dstMono, const TBltColors& colors) {
    // Clips the block to the source bounds. A block entirely outside leaves acc at its starting
    // value.
    const TDib& s = *src.Dib;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, s.Width());
    y1 = std::min<int64_t>(y1, s.Height());
    // BLACKONWHITE ANDs the words starting from all ones, and WHITEONBLACK ORs them starting from
    // zero. Every other mode sums the channels, and acc keeps the block's last word.
    uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0u;
    uint64_t sr = 0, sg = 0, sb = 0, count = 0;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            uint32_t w;
            uint32_t xi = static_cast<uint32_t>(x);
            SourceWords(src, &xi, static_cast<int>(y), 0, 1, dstMono, colors, &w);
            if (mode == BLACKONWHITE)
                acc &= w;
            else if (mode == WHITEONBLACK)
                acc |= w;
            else {
                sr += (w >> 16) & 255;
                sg += (w >> 8) & 255;
                sb += w & 255;
                ++count;
                acc = w;
            }
        }
    // HALFTONE takes the rounded mean of each channel. For example, channel values 255 and 0 give
    // (255+1)/2 = 128. A mono destination becomes all ones when the mean channel value is at least
    // 128 (r+g+b sum >= 384).
    if (mode == HALFTONE && count > 0 && !dstMono)
        acc = uint32_t(((sr + count / 2) / count) << 16 | ((sg + count / 2) / count) << 8 |
                       ((sb + count / 2) / count));
    else if (mode == HALFTONE && count > 0)
        acc = (sr + sg + sb) / count >= 3 * 128 ? 0xFFFFFFFFu : 0u;
    return acc;
}

// The one transfer routine behind every blit.
bool Blt(TDCObj& d, const TBltParams& bp) {
    // A DC without a surface fails. A zero extent then succeeds without touching any pixel.
    TDib* dst = d.Surface();
    if (!dst) return false;
    if (bp.W == 0 || bp.H == 0) return true;
    // A masked transfer also needs whatever its background operation reads.
    const bool usesSrc = RopUsesSrc(bp.Rop3) || (bp.Mask && RopUsesSrc(bp.BackRop3));
    const bool usesPat = RopUsesPat(bp.Rop3) || (bp.Mask && RopUsesPat(bp.BackRop3));
    // A source that is needed but missing, or has a zero extent, fails.
    if (usesSrc && (!bp.Src || bp.SW == 0 || bp.SH == 0)) return false;

    // The source is locked only when it is read.
    TSurfaceLock lock(dst, usesSrc ? bp.Src : nullptr);
    TPattern pat;
    if (usesPat) {
        // The brush is realised once for the whole call, and every span shares it.
        pat = RealizeBrush(d, nullptr);
        if (pat.Null) return true; // a null brush paints nothing
    }
    const TRegion& clip = d.Clip();
    if (clip.IsEmpty()) return true;

    // Text and background colours, passed to SourceWords and BlockWord when converting source
    // pixels into destination words.
    TBltColors colors{ColorRefToPixel(d.S.TextColor), ColorRefToPixel(d.S.BkColor)};
    const bool dstMono = dst->IsMono();

    // Without a source or a mask, the transfer is a pattern fill of the normalised rectangle.
    // Mirroring makes no difference there, and the clamp keeps the int conversion in range. A
    // masked pattern transfer takes the per-row path below.
    if (!usesSrc) {
        const TRect r{
            int(ClampCoord(std::min(bp.X, bp.X + bp.W))), int(ClampCoord(std::min(bp.Y, bp.Y + bp.H))),
            int(ClampCoord(std::max(bp.X, bp.X + bp.W))), int(ClampCoord(std::max(bp.Y, bp.Y + bp.H)))};
        if (!bp.Mask) {
            PatRectClipped(*dst, clip, r, pat, bp.Rop3);
            return true;
        }
    }

    // Without a source, the source extent copies the destination extent, so Identity holds. Source
    // coordinates are then never read.
    TAxis ax{bp.X, bp.W, usesSrc ? bp.SX : 0, usesSrc ? bp.SW : bp.W, false};
    TAxis ay{bp.Y, bp.H, usesSrc ? bp.SY : 0, usesSrc ? bp.SH : bp.H, false};
    ax.Identity = ax.DN == ax.SN;
    ay.Identity = ay.DN == ay.SN;
    // INT32_MAX stands for an unbounded axis when no source is read.
    const int64_t srcW = usesSrc ? bp.Src->Width() : INT32_MAX, srcH = usesSrc ? bp.Src->Height() : INT32_MAX;
    // A shrink is judged on magnitudes, so a mirrored axis of equal size is not a shrink.
    const bool shrinkX = std::llabs(ax.SN) > std::llabs(ax.DN),
               shrinkY = std::llabs(ay.SN) > std::llabs(ay.DN);
    // The averaging and AND/OR modes apply only when some axis shrinks. Keyed transfers keep
    // single pixels so that the key compares real source values.
    const bool combine = usesSrc && bp.StretchMode != COLORONCOLOR && (shrinkX || shrinkY) && !bp.HasKey;

    // Same-surface transfers read from a snapshot of the source area so overlapping copies are exact.
    std::unique_ptr<TDib> snapshot;
    TBltSource src{bp.Src, bp.SrcBk};
    int64_t srcShiftX = 0, srcShiftY = 0;
    if (usesSrc && bp.Src == dst) {
        const TRect all = dst->BoundsRect();
        // Source is monotonic, so the sources of the two ends of each axis bound every source
        // pixel read. The +1 makes the upper ends exclusive.
        const int64_t sx0 = std::min(ax.Source(ax.Lo()), ax.Source(ax.Hi() - 1));
        const int64_t sx1 = std::max(ax.Source(ax.Lo()), ax.Source(ax.Hi() - 1)) + 1;
        const int64_t sy0 = std::min(ay.Source(ay.Lo()), ay.Source(ay.Hi() - 1));
        const int64_t sy1 = std::max(ay.Source(ay.Lo()), ay.Source(ay.Hi() - 1)) + 1;
        // The snapshot covers only the part of that range inside the surface. An empty result
        // means no source pixel exists.
        TRect sr{int(std::max<int64_t>(sx0, 0)), int(std::max<int64_t>(sy0, 0)),
                 int(std::min<int64_t>(sx1, all.Right)), int(std::min<int64_t>(sy1, all.Bottom))};
        if (sr.IsEmpty()) return true;
        snapshot = std::make_unique<TDib>(sr.Width(), sr.Height(), dst->Format());
        // Rows are copied as raw bytes through MonoRow, at 1 byte per mono pixel or 4 per colour
        // pixel.
        const size_t bpp = dst->IsMono() ? 1 : 4;
        for (int y = 0; y < sr.Height(); ++y)
            std::memcpy(snapshot->MonoRow(y), dst->MonoRow(sr.Top + y) + size_t(sr.Left) * bpp,
                        size_t(sr.Width()) * bpp);
        src.Dib = snapshot.get();
        // Every later source index subtracts these shifts to address the snapshot instead of the
        // surface.
        srcShiftX = sr.Left;
        srcShiftY = sr.Top;
    }
    const int64_t limitX = usesSrc ? srcW : INT32_MAX, limitY = usesSrc ? srcH : INT32_MAX;
    // Mask pixels beyond these sizes read as 0 (see the mask loop).
    const int64_t maskW = bp.Mask ? bp.Mask->Width() : 0, maskH = bp.Mask ? bp.Mask->Height() : 0;

    // VisibleRange works on the clip's bounding box. ForEachRectIn then restricts drawing to the
    // clip's actual rectangles.
    const TRect bound = clip.Bounds();
    int64_t vx0, vx1, vy0, vy1;
    if (usesSrc) {
        if (!VisibleRange(ax, bound.Left, bound.Right, limitX, vx0, vx1)) return true;
        if (!VisibleRange(ay, bound.Top, bound.Bottom, limitY, vy0, vy1)) return true;
    } else {
        vx0 = std::max<int64_t>(ax.Lo(), bound.Left);
        vx1 = std::min<int64_t>(ax.Hi(), bound.Right);
        vy0 = std::max<int64_t>(ay.Lo(), bound.Top);
        vy1 = std::min<int64_t>(ay.Hi(), bound.Bottom);
        if (vx1 <= vx0 || vy1 <= vy0) return true;
    }
    const TRect visible{int(vx0), int(vy0), int(vx1), int(vy1)};

    // Plain colour copy with no raster mixing, mask, key or averaging, between colour surfaces.
    // Only these transfers take the row-copy paths.
    const bool fastCopy =
        usesSrc && bp.Rop3 == 0xCC && !bp.Mask && !bp.HasKey && !combine && !dstMono && !src.Dib->IsMono();
    std::vector<uint32_t> xmap;
    std::vector<TRun> xruns;
    clip.ForEachRectIn(visible, [&](const TRect& c) {
        const int n = c.Width();
        const uint32_t* mapPtr = nullptr;
        int contiguousSx = 0;
        if (usesSrc) {
            // An unscaled, unmirrored x axis reads consecutive source columns, so only the start
            // column is needed. Any other axis gets a per-column map for this rectangle.
            if (ax.Identity && ax.DN > 0) {
                contiguousSx = int(ax.Source(c.Left) - srcShiftX);
            } else {
                xmap.resize(size_t(n));
                // Map values are snapshot-relative. VisibleRange has already kept them within [0,
                // source width), so the uint32_t cast never wraps.
                for (int i = 0; i < n; ++i) xmap[size_t(i)] = uint32_t(ax.Source(c.Left + i) - srcShiftX);
                mapPtr = xmap.data();
            }
        }
        if (fastCopy) {
            // Plain colour copy: rows go straight from the source (or the previous identical row) into place.
            const ptrdiff_t rowBytes = ptrdiff_t(n) * 4;
            // Both strides equal to the span's bytes means each surface's rows follow each other
            // without gaps. The whole rectangle is then one contiguous block in both surfaces.
            if (!mapPtr && ay.Identity && ay.DN > 0 && dst->Stride() == rowBytes &&
                src.Dib->Stride() == rowBytes && contiguousSx == 0) {
                // Whole rows of equally laid out surfaces: one block copy (lets memcpy use streaming stores).
                std::memcpy(dst->Row(c.Top), src.Dib->Row(int(ay.Source(c.Top) - srcShiftY)),
                            size_t(rowBytes) * size_t(c.Height()));
                return;
            }
            // A scaled row is mostly made of runs: consecutive source pixels (a slight shrink or a plain
            // stretch) and repeated ones (an enlargement). Rows are then copied and filled run by run;
            // maps with many short runs (strong shrinks) keep the per-pixel gather.
            const bool useRuns = mapPtr && BuildRuns(mapPtr, n, xruns);
            if (useRuns) MarkBlockRuns(xruns, n, src.Dib->Width());
            // Large gathers whose rows all differ bypass the caches (no row is read back here).
            const bool streaming = mapPtr && !useRuns && std::llabs(ay.SN) >= std::llabs(ay.DN) &&
                                   int64_t(n) * c.Height() >= (int64_t(1) << 18);
            const uint32_t* prev = nullptr;
            int64_t lastRow = INT64_MIN;
            for (int y = c.Top; y < c.Bottom; ++y) {
                const int64_t sy = ay.Source(y);
                uint32_t* d = dst->Row(y) + c.Left;
                // Consecutive destination rows that map to the same source row reuse the row just
                // written. With SH=2 and DH=4, rows 0 and 1 share source row 0.
                if (sy == lastRow && prev) {
                    CopyPixelRow(d, prev, n);
                } else {
                    const uint32_t* srow = src.Dib->Row(int(sy - srcShiftY));
                    if (!mapPtr)
                        CopyPixelRow(d, srow + contiguousSx, n);
                    else if (useRuns)
                        ApplyRuns(d, srow, xruns);
#if defined(__SSE2__)
                    else if (streaming)
                        GatherPixelsStreaming(d, srow, mapPtr, n);
#endif
                    else
                        GatherPixels(d, srow, mapPtr, n);
                }
                prev = d;
                lastRow = sy;
            }
#if defined(__SSE2__)
            // Makes the non-temporal stores ordered before any later stores.
            if (streaming) _mm_sfence();
#endif
            return;
        }
        // The scratch rows hold the converted source words, the raw pixels for key comparison and
        // the per-pixel write mask. Each is grown to at least the span width.
        uint32_t* words = Grow(tRowBuf, size_t(n));
        uint32_t* raw = bp.HasKey ? Grow(tRawBuf, size_t(n)) : nullptr;
        uint8_t* wm = (bp.HasKey || bp.Mask) ? Grow(tWriteMask, size_t(n)) : nullptr;
        // Consecutive rows on the same source row keep the words (and raw pixels) already built.
        // This cache is reset for each clip rectangle.
        int64_t lastSy = INT64_MIN;
        for (int y = c.Top; y < c.Bottom; ++y) {
            const uint32_t* s = nullptr;
            if (usesSrc) {
                const int64_t sy = ay.Source(y);
                // Each destination pixel averages or combines its own source block. An axis that
                // is not shrunk uses the single nearest source pixel instead. Block bounds are
                // shifted into snapshot coordinates.
                if (combine) {
                    int64_t b0, b1;
                    ay.SourceBlock(y, b0, b1);
                    for (int i = 0; i < n; ++i) {
                        int64_t a0, a1;
                        ax.SourceBlock(c.Left + i, a0, a1);
                        if (!shrinkX) a1 = (a0 = ax.Source(c.Left + i)) + 1;
                        int64_t r0 = b0, r1 = b1;
                        if (!shrinkY) r1 = (r0 = sy) + 1;
                        words[i] = BlockWord(src, bp.StretchMode, a0 - srcShiftX, a1 - srcShiftX,
                                             r0 - srcShiftY, r1 - srcShiftY, dstMono, colors);
                    }
                } else if (sy != lastSy) {
                    SourceWords(src, mapPtr, int(sy - srcShiftY), contiguousSx, n, dstMono, colors, words);
                    if (raw) {
                        for (int i = 0; i < n; ++i) {
                            const int sx = mapPtr ? int(mapPtr[i]) : contiguousSx + i;
                            raw[i] = RawPixel(*src.Dib, sx, int(sy - srcShiftY));
                        }
                    }
                    lastSy = sy;
                }
                s = words;
            }
            // Pixels equal to the key get mask 0. raw is rebuilt together with words, so repeated
            // rows still compare the right pixels.
            if (bp.HasKey)
                for (int i = 0; i < n; ++i) wm[i] = raw[i] != bp.Key ? 1 : 0;
            if (bp.Mask) {
                // The mask offset follows the direction of the extent, so a mirrored destination
                // reads the mask mirrored. With D0=10, DN=-3 and y=9, my = MY+1.
                const int64_t my = bp.MY + (ay.DN > 0 ? y - ay.D0 : ay.D0 - y);
                for (int i = 0; i < n; ++i) {
                    const int64_t mx = bp.MX + (ax.DN > 0 ? c.Left + i - ax.D0 : ax.D0 - c.Left - i);
                    const bool bit =
                        mx >= 0 && my >= 0 && mx < maskW && my < maskH && bp.Mask->MonoRow(int(my))[mx] != 0;
                    wm[i] = bit ? 1 : 0;
                }
                // The background mask is the exact complement of the foreground mask. Each pixel
                // is therefore written by exactly one of the two RopSpan passes.
                uint8_t* back = Grow(tWriteMask2, size_t(n));
                for (int i = 0; i < n; ++i) back[i] = wm[i] ? 0 : 1;
                RopSpan(*dst, c.Left, y, n, s, &pat, bp.Rop3, wm);
                RopSpan(*dst, c.Left, y, n, s, &pat, bp.BackRop3, back);
                continue;
            }
            // The pattern is passed only when the operation reads it. s stays null when no source
            // is read.
            RopSpan(*dst, c.Left, y, n, s, usesPat ? &pat : nullptr, bp.Rop3, wm);
        }
    });
    return true;
}

// A plain copy between two different colour surfaces whose destination clip is one rectangle, in surface
// coordinates: the common case of BitBlt(SRCCOPY), done without the set-up of the general routine (same
// pixels). False when the copy needs the general routine.
bool DirectCopy(TDCObj& d, TDCObj& s, int64_t x, int64_t y, int64_t w, int64_t h, int64_t sx, int64_t sy) {
    // Same-surface copies (which may overlap) and mono surfaces on either side are left to Blt.
    TDib* dst = d.Surface();
    const TDib* src = s.Surface();
    if (!dst || !src || dst == src || dst->IsMono() || src->IsMono()) return false;
    const TRegion& clip = d.Clip();
    // A clip of several rectangles returns false so that the caller runs Blt. An empty clip is
    // finished work.
    if (clip.Rects().size() > 1) return false;
    if (clip.IsEmpty()) return true;
    const TRect& cr = clip.Rects().front();
    // Destination columns and rows inside the clip whose source pixels exist.
    const int64_t x0 = std::max({x, int64_t(cr.Left), x - sx});
    const int64_t x1 = std::min({x + w, int64_t(cr.Right), x - sx + src->Width()});
    const int64_t y0 = std::max({y, int64_t(cr.Top), y - sy});
    const int64_t y1 = std::min({y + h, int64_t(cr.Bottom), y - sy + src->Height()});
    if (x1 <= x0 || y1 <= y0) return true;
    const int n = int(x1 - x0);
    // srcX and srcY are non-negative, because x0 >= x - sx and y0 >= y - sy.
    const int srcX = int(x0 - x + sx), srcY = int(y0 - y + sy);
    TSurfaceLock lock(dst, src);
    const ptrdiff_t rowBytes = ptrdiff_t(n) * 4;
    // When both strides equal the span's bytes, the rows lie back to back in both surfaces, and
    // all of them go in one memcpy.
    if (dst->Stride() == rowBytes && src->Stride() == rowBytes) {
        // Whole rows of equally laid out surfaces: one block copy (lets memcpy use streaming stores).
        std::memcpy(dst->Row(int(y0)), src->Row(srcY), size_t(rowBytes) * size_t(y1 - y0));
        return true;
    }
    for (int64_t row = y0; row < y1; ++row)
        CopyPixelRow(dst->Row(int(row)) + x0, src->Row(int(row - y0) + srcY) + srcX, n);
    return true;
}

// Looks up the source DC and stores it in keep. The caller holds keep until Blt returns. Source
// coordinates get the DC offset, and the extents are copied with their signs. Returns false when
// the DC or its surface is missing.
bool FillParamsSource(TBltParams& bp, HDC src, int sx, int sy, int sw, int sh,
                      std::shared_ptr<TDCObj>& keep) {
    keep = GetDC(src);
    if (!keep) return false;
    bp.Src = keep->Surface();
    if (!bp.Src) return false;
    bp.SrcBk = ColorRefToPixel(keep->S.BkColor);
    bp.SX = int64_t(sx) + keep->OffX();
    bp.SY = int64_t(sy) + keep->OffY();
    bp.SW = sw;
    bp.SH = sh;
    return true;
}

} // namespace
} // namespace gdi

using namespace gdi;

// A negative or zero extent succeeds without drawing here, whereas StretchBlt mirrors on negative
// extents. The source DC is looked up only when the operation reads it. Plain copies first try
// DirectCopy and fall back to Blt when it returns false.
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    TDCObj* d = GetKeptDC(dst);
    if (!d) return false;
    if (w <= 0 || h <= 0) return true;
    TBltParams bp;
    bp.Rop3 = Rop3Index(rop);
    bp.X = int64_t(x) + d->OffX();
    bp.Y = int64_t(y) + d->OffY();
    bp.W = w;
    bp.H = h;
    if (RopUsesSrc(bp.Rop3)) {
        TDCObj* s = GetKeptDC(src);
        if (!s || !(bp.Src = s->Surface())) return false;
        bp.SrcBk = ColorRefToPixel(s->S.BkColor);
        bp.SX = int64_t(sx) + s->OffX();
        bp.SY = int64_t(sy) + s->OffY();
        bp.SW = w;
        bp.SH = h;
        if (bp.Rop3 == 0xCC && DirectCopy(*d, *s, bp.X, bp.Y, w, h, bp.SX, bp.SY)) return true;
    }
    return Blt(*d, bp);
}

// Operations that read a source fail. An empty or negative rectangle succeeds without drawing.
bool PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop) {
    TDCObj* d = GetKeptDC(dc);
    if (!d) return false;
    const BYTE r = Rop3Index(rop);
    if (RopUsesSrc(r)) return false;
    if (w <= 0 || h <= 0) return true;
    TBltParams bp;
    bp.Rop3 = r;
    bp.X = int64_t(x) + d->OffX();
    bp.Y = int64_t(y) + d->OffY();
    bp.W = w;
    bp.H = h;
    return Blt(*d, bp);
}

// For operations that read no source, a negative extent is normalised to its top-left corner. For
// example, x=10 with w=-4 gives X=6 and W=4, covering columns 6 to 9. Source operations keep the
// signs for Blt to mirror.
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    auto d = GetDC(dst);
    if (!d) return false;
    TBltParams bp;
    bp.Rop3 = Rop3Index(rop);
    if (w == 0 || h == 0) return true;
    if (!RopUsesSrc(bp.Rop3)) {
        const int64_t l = std::min<int64_t>(x, int64_t(x) + w), t = std::min<int64_t>(y, int64_t(y) + h);
        bp.X = l + d->OffX();
        bp.Y = t + d->OffY();
        bp.W = std::llabs(int64_t(w));
        bp.H = std::llabs(int64_t(h));
        return Blt(*d, bp);
    }
    // A zero source extent succeeds with nothing drawn. The stretch mode comes from the
    // destination DC.
    if (sw == 0 || sh == 0) return true;
    bp.X = int64_t(x) + d->OffX();
    bp.Y = int64_t(y) + d->OffY();
    bp.W = w;
    bp.H = h;
    bp.StretchMode = d->S.StretchMode;
    std::shared_ptr<TDCObj> s;
    if (!FillParamsSource(bp, src, sx, sy, sw, sh, s)) return false;
    return Blt(*d, bp);
}

bool MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask, int mx, int my,
             DWORD rop4) {
    auto d = GetDC(dst);
    if (!d) return false;
    // The top byte of rop4 is the background operation used where mask bits are 0.
    const BYTE fore = Rop3Index(rop4), back = static_cast<BYTE>((rop4 >> 24) & 0xFF);
    // Without a mask, the call becomes a BitBlt with the low 24 bits of rop4.
    if (!mask) return BitBlt(dst, x, y, w, h, src, sx, sy, rop4 & 0x00FFFFFF);
    TDibPtr m = GetBitmapDib(mask);
    if (!m || !m->IsMono()) return false;
    if (w <= 0 || h <= 0) return true;
    // The mask must cover the whole w by h area starting at (mx, my), or the call fails. Blt's
    // out-of-mask handling therefore never applies here.
    if (mx < 0 || my < 0 || int64_t(mx) + w > m->Width() || int64_t(my) + h > m->Height()) return false;
    TBltParams bp;
    bp.Rop3 = fore;
    bp.BackRop3 = back;
    bp.Mask = m.get();
    bp.MX = mx;
    bp.MY = my;
    bp.X = int64_t(x) + d->OffX();
    bp.Y = int64_t(y) + d->OffY();
    bp.W = w;
    bp.H = h;
    std::shared_ptr<TDCObj> s;
    if ((RopUsesSrc(fore) || RopUsesSrc(back)) && !FillParamsSource(bp, src, sx, sy, w, h, s)) return false;
    // The mask stays locked for the whole transfer, because Blt reads it per row.
    TSurfaceLock maskLock(m.get());
    return Blt(*d, bp);
}

bool TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    UINT transparent) {
    auto d = GetDC(dst);
    if (!d) return false;
    // Any zero extent succeeds and any negative extent fails. Source and destination sizes are
    // independent, so keyed transfers can scale. Only the low 24 bits of the colour form the key.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return w == 0 || h == 0 || sw == 0 || sh == 0 ? true : false;
    TBltParams bp;
    bp.Rop3 = 0xCC;
    bp.X = int64_t(x) + d->OffX();
    bp.Y = int64_t(y) + d->OffY();
    bp.W = w;
    bp.H = h;
    bp.HasKey = true;
    bp.Key = ColorRefToPixel(transparent & 0xFFFFFF);
    std::shared_ptr<TDCObj> s;
    if (!FillParamsSource(bp, src, sx, sy, sw, sh, s)) return false;
    return Blt(*d, bp);
}

// Blends one surface onto another. Only AC_SRC_OVER is accepted, and any non-positive extent
// fails. Pixels are mapped by nearest source pixel through TAxis, with no averaging.
bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
    auto d = GetDC(dst);
    if (!d || blend.BlendOp != AC_SRC_OVER) return false;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    auto s = GetDC(src);
    if (!s) return false;
    TDib* out = d->Surface();
    const TDib* in = s->Surface();
    if (!out || !in) return false;
    TAxis ax{int64_t(x) + d->OffX(), w, int64_t(sx) + s->OffX(), sw, w == sw};
    TAxis ay{int64_t(y) + d->OffY(), h, int64_t(sy) + s->OffY(), sh, h == sh};
    TSurfaceLock lock(out, in);
    const TRegion& clip = d->Clip();
    const TRect bound = clip.Bounds();
    int64_t x0, x1, y0, y1;
    // VisibleRange with the clip's bounding box also covers an empty clip: the range comes out
    // empty and the call succeeds.
    if (!VisibleRange(ax, bound.Left, bound.Right, in->Width(), x0, x1) ||
        !VisibleRange(ay, bound.Top, bound.Bottom, in->Height(), y0, y1))
        return true;
    // Same-surface blending reads a snapshot.
    std::unique_ptr<TDib> copy;
    // The snapshot copies the whole surface, so every source index stays unchanged.
    if (in == out) {
        copy = std::make_unique<TDib>(in->Width(), in->Height(), in->Format());
        const size_t bpp = in->IsMono() ? 1 : 4;
        for (int r = 0; r < in->Height(); ++r)
            std::memcpy(copy->MonoRow(r), in->MonoRow(r), size_t(in->Width()) * bpp);
        in = copy.get();
    }
    // ca is the constant alpha. With AC_SRC_ALPHA the source's top byte is used as per-pixel
    // alpha.
    const unsigned ca = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    const TBltColors colors{ColorRefToPixel(d->S.TextColor), ColorRefToPixel(d->S.BkColor)};
    clip.ForEachRectIn({int(x0), int(y0), int(x1), int(y1)}, [&](const TRect& c) {
        for (int yy = c.Top; yy < c.Bottom; ++yy) {
            const int srow = int(ay.Source(yy));
            for (int xx = c.Left; xx < c.Right; ++xx) {
                const int scol = int(ax.Source(xx));
                // A set mono bit reads as the background pixel, and a clear bit as the text pixel.
                uint32_t sp = in->IsMono() ? (in->MonoRow(srow)[scol] ? colors.BkPixel : colors.TextPixel)
                                           : in->Row(srow)[scol];
                const unsigned sa = perPixel && !in->IsMono() ? (sp >> 24) & 255 : 255;
                // The effective alpha scales the pixel alpha by the constant. With sa=128 and
                // ca=255, a=128.
                const unsigned a = sa * ca / 255; // effective source alpha
                auto ch = [&](int shift) {
                    const unsigned sc = (sp >> shift) & 255;
                    // Premultiplied source with per-pixel alpha; plain source otherwise.
                    const unsigned srcPart = perPixel ? (sc * ca + 127) / 255 : (sc * a + 127) / 255;
                    return srcPart;
                };
                // A mono destination is overwritten only when the effective alpha is at least 128.
                // It then takes the mono bit of the source colour.
                if (out->IsMono()) {
                    if (a >= 128) out->MonoRow(yy)[xx] = MonoBitOfPixel(sp & 0xFFFFFF) ? 1 : 0;
                    continue;
                }
                uint32_t& dp = out->Row(yy)[xx];
                uint32_t res = 0;
                // Each channel is srcPart + dc*(255-a)/255, capped at 255. For example, a plain
                // source with ca=128, channel 255 and destination 0 gives a=128, srcPart=128 and a
                // result of 128. The top byte of the result is left 0.
                for (int shift : {16, 8, 0}) {
                    const unsigned dc = (dp >> shift) & 255;
                    const unsigned v = std::min(255u, ch(shift) + (dc * (255 - a) + 127) / 255);
                    res |= v << shift;
                }
                dp = res;
            }
        }
    });
    return true;
}

// ---- pixels -------------------------------------------------------------------------------------------

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    // Offsets are added in 64 bits. A position outside the int range or outside the clip returns
    // CLR_INVALID.
    auto d = GetDC(dc);
    if (!d) return CLR_INVALID;
    TDib* s = d->Surface();
    if (!s) return CLR_INVALID;
    const int64_t X = int64_t(x) + d->OffX(), Y = int64_t(y) + d->OffY();
    TSurfaceLock lock(s);
    if (X < INT32_MIN || X > INT32_MAX || Y < INT32_MIN || Y > INT32_MAX ||
        !d->Clip().Contains(int(X), int(Y)))
        return CLR_INVALID;
    s->SetPixel(int(X), int(Y), ColorRefToPixel(color & 0xFFFFFF));
    // The pixel is read back after writing, so the result is the colour actually stored after
    // conversion to the surface's format.
    return PixelToColorRef(s->GetPixel(int(X), int(Y)));
}

bool SetPixelV(HDC dc, int x, int y, COLORREF color) {
    // True exactly when SetPixel returned a colour.
    return SetPixel(dc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    auto d = GetDC(dc);
    if (!d) return CLR_INVALID;
    TDib* s = d->Surface();
    if (!s) return CLR_INVALID;
    // The clip limits reads as well as writes. A point outside it returns CLR_INVALID.
    const int64_t X = int64_t(x) + d->OffX(), Y = int64_t(y) + d->OffY();
    TSurfaceLock lock(s);
    if (X < INT32_MIN || X > INT32_MAX || Y < INT32_MIN || Y > INT32_MAX ||
        !d->Clip().Contains(int(X), int(Y)))
        return CLR_INVALID;
    return PixelToColorRef(s->GetPixel(int(X), int(Y)));
}

// ---- DIB transfers --------------------------------------------------------------------------------------

namespace {

// Standard palettes for <= 8 bpp output.
std::vector<RGBQUAD> DefaultPalette(int bits) {
    // Entries are stored blue, green, red, reserved, in RGBQUAD order.
    std::vector<RGBQUAD> pal;
    auto add = [&](int r, int g, int b) { pal.push_back({BYTE(b), BYTE(g), BYTE(r), 0}); };
    // 1 bit gives black then white. 4 bits gives the fixed 16-colour table.
    if (bits == 1) {
        add(0, 0, 0);
        add(255, 255, 255);
    } else if (bits == 4) {
        static const int vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (auto& c : vga) add(c[0], c[1], c[2]);
    } else {
        // 8 bits gives a 6×6×6 cube with levels 0, 51, …, 255 (216 entries), then 40 greys
        // i*255/39 from 0 to 255, for 256 entries in all.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) add(r * 51, g * 51, b * 51);
        for (int i = 0; i < 40; ++i) add(i * 255 / 39, i * 255 / 39, i * 255 / 39);
    }
    return pal;
}

// Picks the entry at the least squared RGB distance. Ties keep the earlier index. The largest
// distance, 3*255^2, fits in an int.
int NearestIndex(const std::vector<RGBQUAD>& pal, uint32_t px) {
    const int r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
    int best = 0, bestD = INT32_MAX;
    for (size_t i = 0; i < pal.size(); ++i) {
        const int dr = r - pal[i].rgbRed, dg = g - pal[i].rgbGreen, db = b - pal[i].rgbBlue;
        const int dd = dr * dr + dg * dg + db * db;
        if (dd < bestD) {
            bestD = dd;
            best = int(i);
        }
    }
    return best;
}

bool ValidDibHeader(const BITMAPINFOHEADER& h) {
    // Accepts a positive width and a non-zero height, where a negative height means top-down.
    // INT32_MIN is rejected because std::abs cannot negate it.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    if (h.biCompression != BI_RGB) return false;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32: break;
    default: return false;
    }
    // Only uncompressed data at 1, 4, 8, 24 or 32 bits is accepted, and at most 2^24 pixels on
    // each side.
    return h.biWidth <= (1 << 24) && std::abs(h.biHeight) <= (1 << 24);
}

int PaletteSize(const BITMAPINFOHEADER& h) {
    if (h.biBitCount > 8) return 0;
    // A biClrUsed between 1 and full-1 sets the count, and any other value means the full table.
    // For 8 bits, biClrUsed=16 gives 16, while 0 or 300 gives 256.
    const int full = 1 << h.biBitCount;
    return h.biClrUsed > 0 && h.biClrUsed < DWORD(full) ? int(h.biClrUsed) : full;
}

// Decodes scan lines [start, start + lines) of a packed DIB into a top-down 32-bit surface of the DIB's full
// size; returns the surface rows that were filled as [rowTop, rowBottom).
std::unique_ptr<TDib> DecodeDib(const BITMAPINFO& info, const void* bits, UINT start, UINT lines, int& rowTop,
                                int& rowBottom) {
    const auto& h = info.bmiHeader;
    // The surface always has the DIB's full size, but only the decoded rows get pixels.
    const int w = h.biWidth, H = std::abs(h.biHeight);
    const bool bottomUp = h.biHeight > 0;
    auto dib = std::make_unique<TDib>(w, H);
    const int rowBytes = DibRowBytes(w, h.biBitCount);
    const auto* src = static_cast<const uint8_t*>(bits);
    const RGBQUAD* pal = info.bmiColors;
    const int palSize = PaletteSize(h);
    // The row range starts inverted (H, 0), so decoding no line leaves rowBottom <= rowTop.
    rowTop = H;
    rowBottom = 0;
    for (UINT k = 0; k < lines; ++k) {
        const int64_t scan = int64_t(start) + k;
        if (scan >= H) break;
        // Scan lines count from the bottom in a bottom-up DIB. With H=10, scan 0 is surface row 9.
        const int row = bottomUp ? int(H - 1 - scan) : int(scan);
        rowTop = std::min(rowTop, row);
        rowBottom = std::max(rowBottom, row + 1);
        // Row k of bits holds scan start+k, so bits begins at scan line start.
        const uint8_t* s = src + size_t(k) * size_t(rowBytes);
        uint32_t* out = dib->Row(row);
        for (int x = 0; x < w; ++x) {
            uint32_t px = 0;
            switch (h.biBitCount) {
            case 32:
                // Bytes are blue, green, red. The fourth byte of a 32-bit pixel is not read, so
                // the top byte stays 0.
                px = uint32_t(s[x * 4]) | uint32_t(s[x * 4 + 1]) << 8 | uint32_t(s[x * 4 + 2]) << 16;
                break;
            case 24:
                px = uint32_t(s[x * 3]) | uint32_t(s[x * 3 + 1]) << 8 | uint32_t(s[x * 3 + 2]) << 16;
                break;
            default: {
                const int bpp = h.biBitCount;
                const int bit = x * bpp;
                // Indexes are packed from the most significant bit. At 4 bits, x=1 has bit=4 and
                // shift 8-4-4=0, which is the low nibble. An index beyond the palette leaves the
                // pixel black.
                const int idx = (s[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
                if (idx < palSize)
                    px = uint32_t(pal[idx].rgbBlue) | uint32_t(pal[idx].rgbGreen) << 8 |
                         uint32_t(pal[idx].rgbRed) << 16;
            }
            }
            out[x] = px;
        }
    }
    return dib;
}

} // namespace

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
    TDibPtr dib = GetBitmapDib(bitmap);
    if (!dib || !info) return 0;
    auto& h = info->bmiHeader;
    // With no buffer, only the header is filled in and 1 is returned. A non-zero bit count from
    // the caller is kept and used for biSizeImage.
    if (!bits) {
        h.biWidth = dib->Width();
        h.biHeight = dib->Height();
        h.biPlanes = 1;
        if (h.biBitCount == 0) h.biBitCount = WORD(dib->BitsPerPixel());
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(DibRowBytes(dib->Width(), h.biBitCount) * dib->Height());
        return 1;
    }
    if (h.biWidth != dib->Width() || std::abs(h.biHeight) != dib->Height()) {
        if (h.biWidth <= 0) return 0;
    }
    if (!ValidDibHeader(h)) return 0;
    // Columns beyond the bitmap's width stay zero because of the memset below.
    const int w = std::min<int>(h.biWidth, dib->Width()), H = dib->Height();
    const bool bottomUp = h.biHeight > 0;
    const int rowBytes = DibRowBytes(h.biWidth, h.biBitCount);
    std::vector<RGBQUAD> pal;
    // Indexed output always uses the default palette, written into the caller's bmiColors (2, 16
    // or 256 entries). biClrUsed=0 then means the full table.
    if (h.biBitCount <= 8) {
        pal = DefaultPalette(h.biBitCount);
        std::memcpy(info->bmiColors, pal.data(), pal.size() * sizeof(RGBQUAD));
        h.biClrUsed = 0;
    }
    auto* out = static_cast<uint8_t*>(bits);
    TSurfaceLock lock(dib.get());
    int copied = 0;
    for (UINT k = 0; k < lines; ++k) {
        const int64_t scan = int64_t(start) + k;
        if (scan >= H) break;
        const int row = bottomUp ? int(H - 1 - scan) : int(scan);
        // Buffer row k holds scan line start+k, and row selection follows the height's sign as in
        // DecodeDib.
        uint8_t* o = out + size_t(k) * size_t(rowBytes);
        // The row is zeroed first because indexed pixels are ORed into their bytes.
        std::memset(o, 0, size_t(rowBytes));
        for (int x = 0; x < w; ++x) {
            const uint32_t px = dib->GetPixel(x, row);
            switch (h.biBitCount) {
            case 32:
                o[x * 4] = BYTE(px);
                o[x * 4 + 1] = BYTE(px >> 8);
                o[x * 4 + 2] = BYTE(px >> 16);
                break;
            case 24:
                o[x * 3] = BYTE(px);
                o[x * 3 + 1] = BYTE(px >> 8);
                o[x * 3 + 2] = BYTE(px >> 16);
                break;
            default: {
                const int bpp = h.biBitCount;
                const int idx = NearestIndex(pal, px);
                const int bit = x * bpp;
                o[bit / 8] |= BYTE(idx << (8 - bpp - bit % 8));
            }
            }
        }
        ++copied;
    }
    // Returns the number of scan lines written. Copying stops at the bitmap's height.
    return copied;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
    TDibPtr dib = GetBitmapDib(bitmap);
    if (!dib || !info || !bits || !ValidDibHeader(info->bmiHeader)) return 0;
    int top, bottom;
    std::unique_ptr<TDib> src;
    // An Exception thrown while decoding returns 0, and the bitmap is left untouched.
    try {
        src = DecodeDib(*info, bits, start, lines, top, bottom);
    } catch (const Exception&) {
        return 0;
    }
    TSurfaceLock lock(dib.get());
    int rows = 0;
    // Only the decoded rows are copied. SetPixel converts each one into the bitmap's own format.
    for (int y = top; y < bottom && y < dib->Height(); ++y, ++rows)
        for (int x = 0; x < std::min(src->Width(), dib->Width()); ++x) dib->SetPixel(x, y, src->Row(y)[x]);
    return rows;
}

int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT, DWORD rop) {
    auto d = GetDC(dc);
    if (!d || !info || !bits || !ValidDibHeader(info->bmiHeader)) return 0;
    const auto& hd = info->bmiHeader;
    int top, bottom;
    std::unique_ptr<TDib> src;
    try {
        // The whole DIB is decoded, since the source rectangle may reach any scan line.
        src = DecodeDib(*info, bits, 0, UINT(std::abs(hd.biHeight)), top, bottom);
    } catch (const Exception&) {
        return 0;
    }
    // Bottom-up DIBs measure the source y from their bottom edge.
    const int H = std::abs(hd.biHeight);
    // For a bottom-up DIB, sy counts from the bottom edge. With H=100, sy=10 and sh=20, the top
    // source row is 70, covering rows 70 to 89.
    const int64_t srcTop = hd.biHeight > 0 ? int64_t(H) - sy - sh : sy;
    TBltParams bp;
    bp.Rop3 = Rop3Index(rop);
    bp.X = int64_t(x) + d->OffX();
    bp.Y = int64_t(y) + d->OffY();
    bp.W = w;
    bp.H = h;
    bp.Src = src.get();
    bp.SX = sx;
    bp.SY = srcTop;
    bp.SW = sw;
    bp.SH = sh;
    // A negative source height starts at the last row of the same area and walks upwards. For a
    // bottom-up DIB with H=100 and sy=10, it starts at row 89.
    if (sh < 0) bp.SY = hd.biHeight > 0 ? int64_t(H) - sy - 1 : sy;
    bp.StretchMode = d->S.StretchMode;
    // Returns the absolute destination height when Blt succeeds, and 0 otherwise or for a zero
    // extent.
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return 0;
    return Blt(*d, bp) ? std::abs(h) : 0;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT) {
    auto d = GetDC(dc);
    if (!d || !info || !bits || !ValidDibHeader(info->bmiHeader)) return 0;
    // Unsigned sizes must fit in an int, because they become signed extents.
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return 0;
    const auto& hd = info->bmiHeader;
    int top, bottom;
    std::unique_ptr<TDib> src;
    try {
        src = DecodeDib(*info, bits, startScan, lines, top, bottom);
    } catch (const Exception&) {
        return 0;
    }
    if (bottom <= top) return 0;
    const int H = std::abs(hd.biHeight);
    // For a bottom-up DIB, sy counts from the bottom edge, as in StretchDIBits.
    const int64_t srcTop = hd.biHeight > 0 ? int64_t(H) - sy - int64_t(h) : sy;
    // Only the decoded scan lines exist as source.
    auto part = std::make_unique<TDib>(src->Width(), bottom - top);
    // DecodeDib produces 32-bit rows, so the decoded band is copied at 4 bytes per pixel.
    for (int r = top; r < bottom; ++r) std::memcpy(part->Row(r - top), src->Row(r), size_t(src->Width()) * 4);
    TBltParams bp;
    bp.Rop3 = 0xCC;
    bp.X = int64_t(x) + d->OffX();
    bp.Y = int64_t(y) + d->OffY();
    bp.W = w;
    bp.H = h;
    bp.Src = part.get();
    bp.SX = sx;
    // The band starts at surface row top, so the source y is shifted by top. Rows outside the band
    // fall outside the source and VisibleRange trims them.
    bp.SY = srcTop - top;
    bp.SW = w;
    bp.SH = h;
    Blt(*d, bp);
    // Returns the number of scan lines decoded.
    return bottom - top;
}

} // namespace qel
