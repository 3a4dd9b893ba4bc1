// Raster-operation kernels: one row loop per ternary operation, specialised at compile time so that every
// one of the 256 operations runs as a tight, vectorisable loop.
#include "platform/graphics/gdi_private.h"
#include <cstring>
#include <utility>

namespace qel::gdi {

namespace {

// Evaluates ternary raster operation R on 32 bits at once. Each bit of R is one row of a truth
// table whose index is (p ? 4 : 0) | (s ? 2 : 0) | (d ? 1 : 0). So 0xF0 sets indices 4 to 7 and
// yields p, and 0xCC sets 2, 3, 6 and 7 and yields s.
template <int R>
inline uint32_t Eval(uint32_t p, uint32_t s, uint32_t d) {
    // Common codes get a direct expression. For example, 0xE2 takes p where s is set and d
    // elsewhere, which sets table bits 6, 7, 1 and 5. Every other code falls to the generic sum
    // below.
    if constexpr (R == 0x00)
        return 0;
    else if constexpr (R == 0xFF)
        return ~0u;
    else if constexpr (R == 0xCC)
        return s;
    else if constexpr (R == 0xF0)
        return p;
    else if constexpr (R == 0xAA)
        return d;
    else if constexpr (R == 0x55)
        return ~d;
    else if constexpr (R == 0x33)
        return ~s;
    else if constexpr (R == 0x0F)
        return ~p;
    else if constexpr (R == 0xEE)
        return s | d;
    else if constexpr (R == 0x88)
        return s & d;
    else if constexpr (R == 0x66)
        return s ^ d;
    else if constexpr (R == 0x44)
        return s & ~d;
    else if constexpr (R == 0x22)
        return ~s & d;
    else if constexpr (R == 0x11)
        return ~(s | d);
    else if constexpr (R == 0xBB)
        return ~s | d;
    else if constexpr (R == 0xDD)
        return s | ~d;
    else if constexpr (R == 0x99)
        return ~(s ^ d);
    else if constexpr (R == 0x77)
        return ~(s & d);
    else if constexpr (R == 0xC0)
        return p & s;
    else if constexpr (R == 0x5A)
        return p ^ d;
    else if constexpr (R == 0xA0)
        return p & d;
    else if constexpr (R == 0xFA)
        return p | d;
    else if constexpr (R == 0x0A)
        return ~p & d;
    else if constexpr (R == 0xA5)
        return ~(p ^ d);
    else if constexpr (R == 0x3C)
        return p ^ s;
    else if constexpr (R == 0xE2)
        return d ^ (s & (p ^ d));
    else if constexpr (R == 0xB8)
        return p ^ (s & (d ^ p));
    else if constexpr (R == 0xFB)
        return p | ~s | d;
    else if constexpr (R == 0x96)
        return p ^ s ^ d;
    else if constexpr (R == 0x69)
        return ~(p ^ s ^ d);
    else if constexpr (R == 0xCA)
        return d ^ (p & (s ^ d));
    else if constexpr (R == 0xAC)
        return s ^ (p & (d ^ s));
    else if constexpr (R == 0x6A)
        return d ^ (p & s);
    else if constexpr (R == 0x8A)
        return d & (~p | s);
    else {
        // Generic case: OR in the minterm of each set bit. For example, 0x5A sets bits 1, 3, 4 and
        // 6, and those four minterms reduce to p ^ d.
        uint32_t r = 0;
        if constexpr (R & 0x01) r |= ~p & ~s & ~d;
        if constexpr (R & 0x02) r |= ~p & ~s & d;
        if constexpr (R & 0x04) r |= ~p & s & ~d;
        if constexpr (R & 0x08) r |= ~p & s & d;
        if constexpr (R & 0x10) r |= p & ~s & ~d;
        if constexpr (R & 0x20) r |= p & ~s & d;
        if constexpr (R & 0x40) r |= p & s & ~d;
        if constexpr (R & 0x80) r |= p & s & d;
        return r;
    }
}

// The three rows never overlap (callers pass their own pattern and source buffers), which lets the
// compiler turn each kernel into a vector loop.
template <int R>
void RowKernel(uint32_t* __restrict d, const uint32_t* __restrict s, const uint32_t* __restrict p, int n) {
    // Pattern and source are read only when R depends on them, so callers may pass nullptr for a
    // row the operation ignores.
    constexpr bool usesP = RopUsesPat(R), usesS = RopUsesSrc(R);
    for (int i = 0; i < n; ++i) {
        const uint32_t P = usesP ? p[i] : 0u;
        const uint32_t S = usesS ? s[i] : 0u;
        // The top byte is cleared, so operations such as ~d cannot leave bits above the 0x00RRGGBB
        // colour.
        d[i] = Eval<R>(P, S, d[i]) & 0xFFFFFFu;
    }
}

template <size_t... I>
constexpr std::array<TRowFn, 256> MakeTable(std::index_sequence<I...>) {
    return {&RowKernel<static_cast<int>(I)>...};
}

// Built at compile time, with one instantiation per code. Any BYTE value is a valid index.
constexpr std::array<TRowFn, 256> kKernels = MakeTable(std::make_index_sequence<256>{});

// Floor modulo in [0, m) for m > 0. For example, Mod(-3, 8) = 5. The 64-bit argument keeps y -
// OrgY from overflowing.
inline int Mod(int64_t a, int m) {
    int r = static_cast<int>(a % m);
    return r < 0 ? r + m : r;
}

// Per-thread scratch rows, grown to the widest span seen and reused. RopSpan uses tPatBuf and
// tDstBuf at the same time, and PatRectRaw uses tTmpBuf, so the three are kept apart.
thread_local std::vector<uint32_t> tPatBuf, tDstBuf, tTmpBuf;
thread_local std::vector<uint8_t> tMaskBuf;

// Never shrinks. A pointer from an earlier call is invalid once the same vector grows.
uint32_t* Buffer(std::vector<uint32_t>& v, int n) {
    if (v.size() < size_t(n)) v.resize(size_t(n));
    return v.data();
}

// Mask bytes (1 = draw) of a pattern with a transparent background for row y, columns [x, x + n).
void PatternMaskRow(const TPattern& pat, int x, int y, int n, uint8_t* out) {
    // Mask rows are W bytes each. The phase is taken relative to the pattern origin, so with OrgX
    // = 2 and W = 8, column 0 starts at tile column 6.
    const int ty = Mod(int64_t(y) - pat.OrgY, pat.H);
    const uint8_t* row = pat.Mask.data() + size_t(ty) * pat.W;
    int tx = Mod(int64_t(x) - pat.OrgX, pat.W);
    for (int i = 0; i < n; ++i) {
        out[i] = row[tx];
        if (++tx == pat.W) tx = 0;
    }
}

} // namespace

// Each of the 256 codes has an entry, so no range check is needed.
TRowFn RopRow(BYTE rop3) {
    return kKernels[rop3];
}

void PatternRow(const TPattern& pat, int x, int y, int n, uint32_t* out) {
    if (n <= 0) return;
    // Solid patterns and empty tiles both draw the plain colour.
    if (pat.Solid || pat.W <= 0 || pat.H <= 0) {
        std::fill_n(out, n, pat.Color);
        return;
    }
    const int ty = Mod(int64_t(y) - pat.OrgY, pat.H);
    const uint32_t* row = pat.Tile.data() + size_t(ty) * pat.W;
    const int tx = Mod(int64_t(x) - pat.OrgX, pat.W);
    // First a whole period starting at the phase, then doubling copies.
    const int first = std::min(n, pat.W);
    // The modulo keeps the phase when the span starts mid-tile.
    for (int i = 0; i < first; ++i) out[i] = row[(tx + i) % pat.W];
    int filled = first;
    // Each pass copies the filled prefix after itself. With W = 3 and n = 10, the filled count
    // goes 3, 6, 10. Because chunk never exceeds filled, source and target never overlap. If n <=
    // W, the loop does not run.
    while (filled < n) {
        const int chunk = std::min(filled, n - filled);
        // Copy keeps the phase because `filled` is a multiple of the tile width.
        std::memcpy(out + filled, out, size_t(chunk) * 4);
        filled += chunk;
    }
}

// Applies rop3 to n pixels starting at (x, y). s is the source row, already converted to words.
// Pixels whose writeMask byte is zero keep their value.
void RopSpan(TDib& dst, int x, int y, int n, const uint32_t* s, const TPattern* pat, BYTE rop3,
             const uint8_t* writeMask) {
    if (n <= 0) return;
    const bool usesP = RopUsesPat(rop3);
    const uint32_t* p = nullptr;
    // A masked pattern draws only where both its own mask and the caller's writeMask allow. The
    // combined mask lives in tMaskBuf.
    if (usesP && pat) {
        uint32_t* pb = Buffer(tPatBuf, n);
        PatternRow(*pat, x, y, n, pb);
        p = pb;
        if (!pat->Mask.empty()) {
            if (tMaskBuf.size() < size_t(n)) tMaskBuf.resize(size_t(n));
            PatternMaskRow(*pat, x, y, n, tMaskBuf.data());
            if (writeMask)
                for (int i = 0; i < n; ++i) tMaskBuf[size_t(i)] &= writeMask[i] ? 1 : 0;
            writeMask = tMaskBuf.data();
        }
    } else if (usesP) {
        uint32_t* pb = Buffer(tPatBuf, n);
        std::fill_n(pb, n, 0u);
        p = pb;
    }
    if (!dst.IsMono()) {
        uint32_t* d = dst.Row(y) + x;
        if (!writeMask) {
            // Plain source copy. memmove also tolerates a source that overlaps the destination
            // row.
            if (rop3 == 0xCC) {
                std::memmove(d, s, size_t(n) * 4);
                return;
            }
            kKernels[rop3](d, s, p, n);
            return;
        }
        // With a mask, the result is computed in a copy of the row, and only the selected pixels
        // are copied back.
        uint32_t* t = Buffer(tDstBuf, n);
        std::memcpy(t, d, size_t(n) * 4);
        kKernels[rop3](t, s, p, n);
        for (int i = 0; i < n; ++i)
            if (writeMask[i]) d[i] = t[i];
        return;
    }
    // Monochrome rows hold one byte per pixel. Each byte is widened to an all-ones or all-zero
    // word, and bit 0 of the result is written back. For example, with d = 1 and code 0x55 the
    // result is 0.
    uint8_t* d = dst.MonoRow(y) + x;
    uint32_t* t = Buffer(tDstBuf, n);
    for (int i = 0; i < n; ++i) t[i] = d[i] ? 0xFFFFFFFFu : 0u;
    kKernels[rop3](t, s, p, n);
    for (int i = 0; i < n; ++i)
        if (!writeMask || writeMask[i]) d[i] = static_cast<uint8_t>(t[i] & 1);
}

void PatRectRaw(TDib& dst, const TRect& r, const TPattern& pat, BYTE rop3) {
    const int n = r.Width();
    if (n <= 0 || r.Height() <= 0) return;
    const bool usesP = RopUsesPat(rop3), usesD = RopUsesDst(rop3);
    // On a colour surface, if the result depends on neither destination nor a varying pattern, one
    // kernel call on a single word gives the value for the whole rectangle. A masked pattern is
    // excluded because it leaves some pixels untouched.
    if (!dst.IsMono() && !usesD && (!usesP || (pat.Solid && pat.Mask.empty()))) {
        // Constant result: plain fill.
        uint32_t v = 0;
        const uint32_t none = 0;
        kKernels[rop3](&v, nullptr, usesP ? &pat.Color : &none, 1);
        for (int y = r.Top; y < r.Bottom; ++y) std::fill_n(dst.Row(y) + r.Left, n, v);
        return;
    }
    // Pattern rows repeat every H lines. If the H precomputed rows fit in 1 << 20 words, each row
    // is built once.
    if (!dst.IsMono() && usesP && pat.Mask.empty() && !pat.Solid && pat.H > 0 &&
        size_t(pat.H) * n <= (1u << 20)) {
        // Tiled pattern: build each distinct pattern row once.
        std::vector<uint32_t> rows(size_t(pat.H) * n);
        for (int i = 0; i < pat.H; ++i) PatternRow(pat, r.Left, r.Top + i, n, rows.data() + size_t(i) * n);
        const TRowFn fn = kKernels[rop3];
        // i follows (y - r.Top) mod H, matching the row built for r.Top + i.
        for (int y = r.Top, i = 0; y < r.Bottom; ++y, i = (i + 1 == pat.H ? 0 : i + 1))
            fn(dst.Row(y) + r.Left, nullptr, rows.data() + size_t(i) * n, n);
        return;
    }
    if (!dst.IsMono() && usesP && pat.Solid && pat.Mask.empty()) {
        uint32_t* pb = Buffer(tTmpBuf, n);
        std::fill_n(pb, n, pat.Color);
        const TRowFn fn = kKernels[rop3];
        for (int y = r.Top; y < r.Bottom; ++y) fn(dst.Row(y) + r.Left, nullptr, pb, n);
        return;
    }
    // Remaining cases are drawn row by row through RopSpan: monochrome targets, masked patterns
    // and oversized tiles.
    for (int y = r.Top; y < r.Bottom; ++y) RopSpan(dst, r.Left, y, n, nullptr, &pat, rop3);
}

void PatRectClipped(TDib& dst, const TRegion& clip, const TRect& rect, const TPattern& pat, BYTE rop3) {
    // Draws the pieces of clip that ForEachRectIn yields for rect.
    clip.ForEachRectIn(rect, [&](const TRect& c) { PatRectRaw(dst, c, pat, rop3); });
}

void PatRegion(TDib& dst, const TRegion& clip, const TRegion& shape, const TPattern& pat, BYTE rop3) {
    if (shape.IsEmpty() || clip.IsEmpty()) return;
    // Draws nothing when either region is empty. Otherwise only the overlap of shape and clip is
    // filled.
    TRegion r = TRegion::Combine(shape, clip, TRegionOp::And);
    for (const TRect& c : r.Rects()) PatRectRaw(dst, c, pat, rop3);
}

void PatPixels(TDib& dst, const TRegion& clip, const std::vector<TPoint>& pts, const TPattern& pat,
               BYTE rop3) {
    // Points outside clip are skipped. A repeated point is drawn again, so an XOR code such as
    // 0x5A undoes itself there.
    for (const TPoint& pt : pts) {
        if (!clip.Contains(pt)) continue;
        RopSpan(dst, pt.X, pt.Y, 1, nullptr, &pat, rop3);
    }
}

// Converts source row srcY into kernel words. Columns come through srcMapX when it is given,
// otherwise contiguously from sx.
void SourceWords(const TBltSource& src, const uint32_t* srcMapX, int srcY, int sx, int n, bool dstMono,
                 const TBltColors& colors, uint32_t* out) {
    const TDib& s = *src.Dib;
    if (!s.IsMono()) {
        const uint32_t* row = s.Row(srcY);
        if (!dstMono) {
            if (srcMapX)
                for (int i = 0; i < n; ++i) out[i] = row[srcMapX[i]];
            else
                std::memcpy(out, row + sx, size_t(n) * 4);
            return;
        }
        // Colour to monochrome: a pixel equal to the source background becomes all ones, and any
        // other pixel becomes zero.
        const uint32_t bk = src.BkPixel & 0xFFFFFF;
        for (int i = 0; i < n; ++i) {
            const uint32_t px = row[srcMapX ? srcMapX[i] : uint32_t(sx + i)] & 0xFFFFFF;
            out[i] = px == bk ? 0xFFFFFFFFu : 0u;
        }
        return;
    }
    const uint8_t* row = s.MonoRow(srcY);
    // A monochrome source becomes all ones or zero for a monochrome target. For a colour target,
    // its 1 and 0 map to colors.BkPixel and colors.TextPixel.
    const uint32_t one = dstMono ? 0xFFFFFFFFu : colors.BkPixel, zero = dstMono ? 0u : colors.TextPixel;
    for (int i = 0; i < n; ++i) out[i] = row[srcMapX ? srcMapX[i] : uint32_t(sx + i)] ? one : zero;
}

} // namespace qel::gdi
