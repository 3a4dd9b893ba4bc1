// Raster operations against their baselines: memcpy for unscaled copies and for a pattern pass over the
// same bytes, pixman for nearest-neighbour scaling, a vector loop for pattern AND, and plain memcpy of
// the rows for many small copies.
#include "platform/graphics/gdi.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <pixman.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using namespace qel;

// Every full-frame benchmark works on a 1920 x 1080 frame of 32-bit pixels, so one frame is 1920 *
// 1080 * 4 = 8,294,400 bytes, the figure the byte counters below report per iteration.
constexpr int kW = 1920, kH = 1080;

// A memory device context with its own bitmap selected into it, filled with varied pixels so the
// copies below move real data rather than one repeated value.
struct TMemDC {
    TMemDC(int w, int h) {
        DC = CreateCompatibleDC(nullptr);
        Bmp = CreateCompatibleBitmap(nullptr, w, h);
        Old = SelectObject(DC, Bmp);
        // The DIB gives direct access to the bitmap's pixel rows, which the fill loop below writes
        // without going through GDI drawing calls.
        Dib = GetBitmapDib(Bmp);
        // Each pixel gets a multiplicative hash of x and y masked to 24 bits, so neighbouring
        // pixels differ and the top byte of every pixel stays zero.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Dib->Row(y)[x] = uint32_t(x * 2654435761u + y * 40503u) & 0xFFFFFF;
    }
    // The original object is selected back first so the bitmap is no longer selected into the DC
    // when it is deleted; the DC goes last.
    ~TMemDC() {
        SelectObject(DC, Old);
        DeleteObject(Bmp);
        DeleteDC(DC);
    }
    HDC DC;
    HBITMAP Bmp;
    HGDIOBJ Old;
    TDibPtr Dib;
};

// An unscaled full-frame copy between two memory DCs, compared with the flat memcpy below that
// moves the same 8,294,400 bytes.
void BitBlt_SRCCOPY(benchmark::State& state) {
    TMemDC src(kW, kH), dst(kW, kH);
    for (auto _ : state) {
        BitBlt(dst.DC, 0, 0, kW, kH, src.DC, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BitBlt_SRCCOPY)->Unit(benchmark::kMicrosecond);

void Baseline_memcpy_1920x1080(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kW) * kH, 0x123456), dst(size_t(kW) * kH);
    for (auto _ : state) {
        // ClobberMemory after the copy keeps the compiler from dropping the memcpy, since nothing
        // reads the destination.
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(Baseline_memcpy_1920x1080)->Unit(benchmark::kMicrosecond);

void StretchBlt_ColorOnColor_960x540_to_1920x1080(benchmark::State& state) {
    TMemDC src(kW / 2, kH / 2), dst(kW, kH);
    // COLORONCOLOR deletes or repeats pixels without blending, which matches pixman's nearest
    // filter in the baseline; at 2x each source pixel fills a 2 x 2 block of the destination.
    SetStretchBltMode(dst.DC, COLORONCOLOR);
    for (auto _ : state) {
        StretchBlt(dst.DC, 0, 0, kW, kH, src.DC, 0, 0, kW / 2, kH / 2, SRCCOPY);
        benchmark::ClobberMemory();
    }
    // Items are destination pixels, 2,073,600 per iteration, the same count the pixman baseline
    // reports.
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(StretchBlt_ColorOnColor_960x540_to_1920x1080)->Unit(benchmark::kMicrosecond);

void Baseline_pixman_nearest_960x540_to_1920x1080(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kW / 2) * (kH / 2)), dst(size_t(kW) * kH);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW / 2, kH / 2, src.data(), (kW / 2) * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.data(), kW * 4);
    pixman_transform_t t;
    // Pixman's transform maps destination coordinates to source coordinates, so a scale of 0.5
    // enlarges by two: destination pixel (100, 50) samples source pixel (50, 25).
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        // PIXMAN_OP_SRC replaces the destination pixels outright, the pixman counterpart of
        // SRCCOPY.
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(Baseline_pixman_nearest_960x540_to_1920x1080)->Unit(benchmark::kMicrosecond);

void PatBlt_PatternBrush_DPa_1920x1080(benchmark::State& state) {
    TMemDC dst(kW, kH);
    // The 8 x 8 monochrome tile has a 0 bit only where both x and y are odd, so 16 of its 64
    // pixels are 0.
    HBITMAP pb = CreateBitmap(8, 8, 1, 1, nullptr);
    TDibPtr p = GetBitmapDib(pb);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p->MonoRow(y)[x] = (x % 2 == 1 && y % 2 == 1) ? 0 : 1;
    HBRUSH brush = CreatePatternBrush(pb);
    // For a monochrome pattern brush, 0 bits take the text colour and 1 bits the background
    // colour: black where the tile is 0 and white elsewhere, so DPa clears those pixels and leaves
    // the rest as they are.
    SetTextColor(dst.DC, RGB(0, 0, 0));
    SetBkColor(dst.DC, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dst.DC, brush);
    for (auto _ : state) {
        PatBlt(dst.DC, 0, 0, kW, kH, DPa);
        benchmark::ClobberMemory();
    }
    SelectObject(dst.DC, old);
    DeleteObject(brush);
    DeleteObject(pb);
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(PatBlt_PatternBrush_DPa_1920x1080)->Unit(benchmark::kMicrosecond);

// The plain way to AND an 8 x 8 tile into a frame, written with vector instructions: each of the eight
// tile rows is laid out once across the frame width, then every frame row is ANDed four pixels at a time.
void Baseline_vector_pattern_and_1920x1080(benchmark::State& state) {
    // ANDing the same tile again leaves the frame unchanged, so every iteration after the first
    // does the same work on the same data.
    std::vector<uint32_t> dst(size_t(kW) * kH, 0x808080);
    // Eight rows, each as wide as the frame; frame row y uses row y & 7, so frame row 13 uses row
    // 5.
    std::vector<uint32_t> rows(size_t(8) * kW);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < kW; ++x)
            rows[size_t(y) * kW + size_t(x)] = (x % 2 == 1 && y % 2 == 1) ? 0 : 0xFFFFFF;
    for (auto _ : state) {
        for (int y = 0; y < kH; ++y) {
            uint32_t* row = dst.data() + size_t(y) * kW;
            const uint32_t* pr = rows.data() + size_t(y & 7) * kW;
            int x = 0;
#if defined(__SSE2__)
            // Unaligned loads and stores are used because std::vector does not promise 16-byte
            // alignment; 1920 divides by 4, so with SSE2 the scalar tail loop has nothing left to
            // do.
            for (; x + 4 <= kW; x += 4) {
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pr + x));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_and_si128(d, p));
            }
#endif
            // Without SSE2 this scalar loop does the whole row.
            for (; x < kW; ++x) row[x] &= pr[x];
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(Baseline_vector_pattern_and_1920x1080)->Unit(benchmark::kMicrosecond);

// The full-frame copies of squash and fold steps: the whole picture pressed into a slightly smaller area,
// along the rows (rows left out) and along the columns (columns left out), against memcpy of the bytes
// written.
void StretchBlt_Squash_1920x1080_to_1920x1000(benchmark::State& state) {
    // The destination keeps full frame size; only its top 1000 rows are written, and the byte
    // counter reports just those: 1920 * 1000 * 4 = 7,680,000.
    TMemDC src(kW, kH), dst(kW, kH);
    SetStretchBltMode(dst.DC, COLORONCOLOR);
    for (auto _ : state) {
        StretchBlt(dst.DC, 0, 0, kW, 1000, src.DC, 0, 0, kW, kH, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * 1000 * 4);
}
BENCHMARK(StretchBlt_Squash_1920x1080_to_1920x1000)->Unit(benchmark::kMicrosecond);

void StretchBlt_Squash_1920x1080_to_1800x1080(benchmark::State& state) {
    TMemDC src(kW, kH), dst(kW, kH);
    SetStretchBltMode(dst.DC, COLORONCOLOR);
    for (auto _ : state) {
        // Here 120 of the 1920 columns are dropped, and each destination row is 1800 pixels wide.
        StretchBlt(dst.DC, 0, 0, 1800, kH, src.DC, 0, 0, kW, kH, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1800 * kH * 4);
}
BENCHMARK(StretchBlt_Squash_1920x1080_to_1800x1080)->Unit(benchmark::kMicrosecond);

// Copies 1800 pixels from each row while stepping by the full 1920-pixel stride, the same bytes
// the 1800-wide squash writes.
void Baseline_memcpy_rows_1800x1080(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kW) * kH, 0x123456), dst(size_t(kW) * kH);
    for (auto _ : state) {
        for (int y = 0; y < kH; ++y) std::memcpy(&dst[size_t(y) * kW], &src[size_t(y) * kW], 1800 * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1800 * kH * 4);
}
BENCHMARK(Baseline_memcpy_rows_1800x1080)->Unit(benchmark::kMicrosecond);

// Many small copies, like one dissolve step over 1024x768: 6144 reveals of 8x8 pixels.
void BitBlt_6144_small_8x8(benchmark::State& state) {
    TMemDC src(1024, 768), dst(1024, 768);
    for (auto _ : state) {
        for (int i = 0; i < 6144; ++i) {
            // With 37 coprime to 128, each run of 128 values of i covers all 128 eight-pixel
            // columns once; y moves down 16 rows every 128 blocks, so the 48 bands cover every
            // other 8-row strip. For example, i = 130 gives x = 74 * 8 = 592 and y = 16.
            const int x = (i * 37) % 128 * 8 % 1024, y = (i / 128) * 16 % 768;
            BitBlt(dst.DC, x, y, 8, 8, src.DC, x, y, SRCCOPY);
        }
        benchmark::ClobberMemory();
    }
    // Items are 8 x 8 blocks, 6144 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * 6144);
}
BENCHMARK(BitBlt_6144_small_8x8)->Unit(benchmark::kMicrosecond);

void Baseline_memcpy_6144_small_8x8(benchmark::State& state) {
    std::vector<uint32_t> src(1024 * 768, 0x123456), dst(1024 * 768);
    for (auto _ : state) {
        for (int i = 0; i < 6144; ++i) {
            const int x = (i * 37) % 128 * 8 % 1024, y = (i / 128) * 16 % 768;
            for (int r = 0; r < 8; ++r)
                std::memcpy(&dst[size_t(y + r) * 1024 + x], &src[size_t(y + r) * 1024 + x], 8 * 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 6144);
}
BENCHMARK(Baseline_memcpy_6144_small_8x8)->Unit(benchmark::kMicrosecond);

} // namespace
