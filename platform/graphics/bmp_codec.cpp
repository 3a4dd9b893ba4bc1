// BMP/DIB reading (1, 4, 8, 16, 24, 32 bits; RLE4/RLE8; core, info, V4 and V5 headers; bottom-up
// and top-down) and writing (BITMAPINFOHEADER, bottom-up), plus the size caps shared by all codecs.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "platform/graphics/codecs.h"

namespace qel {

namespace {

// Process-wide pixel cap shared by every decoder through CheckImageSize; it starts at 16384 *
// 16384 = 268,435,456 and is atomic so one thread can lower it while others decode.
std::atomic<int64_t> GMaxPixels{MaxImageSide * MaxImageSide};

[[noreturn]] void Bad(const char* what = "Bitmap image is not valid") {
    throw EInvalidGraphic(what);
}

// Little-endian reads independent of host byte order; callers must already have checked that the
// bytes lie inside the buffer.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Reinterprets the same bits as signed, so a DIB height stored as 0xFFFFFF80 reads as -128, the
// top-down marker.
int32_t S32(const uint8_t* p) {
    return static_cast<int32_t>(U32(p));
}

// Appends low byte first; Put32 writes the low half then the high half, so both produce the
// little-endian layout BMP fields use.
void Put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 255));
    s.push_back(static_cast<char>((v >> 8) & 255));
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Channel extraction with an arbitrary bit mask, scaled to 0..255.
struct TMaskChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;
    // Shift is the position of the lowest set bit and Bits the length of the run of set bits
    // starting there, e.g. mask 0x03E0 gives Shift 5 and Bits 5.
    explicit TMaskChannel(uint32_t mask = 0) : Mask(mask) {
        if (!mask) return;
        while (!((mask >> Shift) & 1)) ++Shift;
        while (Shift + Bits < 32 && ((mask >> (Shift + Bits)) & 1)) ++Bits;
    }
    // The channel scaled to 8 bits, to the nearest value (channels narrower and wider than 8 bits alike).
    uint32_t Get(uint32_t v) const {
        if (!Mask) return 0;
        const uint64_t c = (v & Mask) >> Shift;
        if (Bits == 8) return static_cast<uint32_t>(c);
        const uint64_t max = (uint64_t(1) << Bits) - 1;
        // Rounds c * 255 / max to nearest: a 5-bit value of 16 gives (16*255 + 15) / 31 = 132, and
        // 31 gives 255, so full scale always maps to 255.
        return static_cast<uint32_t>((c * 255 + max / 2) / max);
    }
};

} // namespace

int64_t MaxImagePixels() {
    return GMaxPixels.load();
}
// A non-positive value restores the default and larger values are clamped to it, so the cap can
// only be lowered.
void SetMaxImagePixels(int64_t pixels) {
    GMaxPixels.store(pixels > 0 ? std::min(pixels, MaxImageSide * MaxImageSide)
                                : MaxImageSide * MaxImageSide);
}

void CheckImageSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) throw EInvalidGraphic("Invalid image size");
    // The product is reached only after both sides passed the 16384 check, so it stays below 2^28
    // and cannot overflow.
    if (width > MaxImageSide || height > MaxImageSide || width * height > MaxImagePixels())
        throw EInvalidGraphic("Image is too large");
}

// Up to 1 bit gives the 2-entry palette, 2 to 4 bits the 16 VGA colours, anything wider the
// 256-entry halftone; the statics are built once, on first call.
const std::vector<uint32_t>& StandardPalette(int bits) {
    static const std::vector<uint32_t> mono = {0x000000, 0xFFFFFF};
    static const std::vector<uint32_t> vga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                              0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    static const std::vector<uint32_t> halftone = [] {
        std::vector<uint32_t> p(vga);
        // 6x6x6 colour cube, then greys to fill 256 entries.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) p.push_back((r * 51u) << 16 | (g * 51u) << 8 | (b * 51u));
        // The 16 VGA colours plus the 216-entry cube leave 24 greys, from 8 up to 8 + 23*10 = 238.
        for (int i = 0; p.size() < 256; ++i) {
            uint32_t v = static_cast<uint32_t>(8 + i * 10) & 255;
            p.push_back(v << 16 | v << 8 | v);
        }
        return p;
    }();
    if (bits <= 1) return mono;
    if (bits <= 4) return vga;
    return halftone;
}

// Linear scan; ties keep the lower index because the test is strict, an exact match ends the
// search early, and an empty palette yields 0.
int NearestPaletteIndex(const std::vector<uint32_t>& palette, uint32_t rgb) {
    int best = 0;
    long bestD = -1;
    int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    for (size_t i = 0; i < palette.size(); ++i) {
        uint32_t p = palette[i];
        long dr = r - static_cast<int>((p >> 16) & 255), dg = g - static_cast<int>((p >> 8) & 255),
             db = b - static_cast<int>(p & 255);
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
            if (d == 0) break;
        }
    }
    return best;
}

TImageData DecodeDib(const uint8_t* data, size_t size, size_t pixelOffset, size_t* used) {
    if (!data || size < 12) Bad();
    uint32_t hdrSize = U32(data);
    int64_t width, height;
    int bits, compression = 0;
    uint32_t clrUsed = 0;
    // A 12-byte header is the core format, with 16-bit width, height and bit count and 3-byte
    // palette entries; every other header must be at least 40 bytes and fit in the buffer, which
    // keeps the mask reads at offsets 40 to 55 inside it.
    bool core = hdrSize == 12;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (core) {
        width = U16(data + 4);
        height = static_cast<int16_t>(U16(data + 6));
        bits = U16(data + 10);
    } else {
        if (hdrSize < 40 || hdrSize > size) Bad();
        width = S32(data + 4);
        height = S32(data + 8);
        bits = U16(data + 14);
        compression = static_cast<int>(U32(data + 16));
        clrUsed = U32(data + 32);
        // V4 and V5 headers carry their colour masks inside the header itself; a 40-byte header
        // gets them from the words that follow it below.
        if (hdrSize >= 52) {
            masks[0] = U32(data + 40);
            masks[1] = U32(data + 44);
            masks[2] = U32(data + 48);
        }
        if (hdrSize >= 56) masks[3] = U32(data + 52);
    }
    bool topDown = height < 0;
    // height is 64-bit, so negating even the most negative 32-bit value is defined.
    if (topDown) height = -height;
    // Checked before anything is allocated; this also rejects zero and negative widths.
    CheckImageSize(width, height);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Bad();
    size_t pos = hdrSize;
    // Masks follow a plain info header when the compression says bit fields.
    if ((compression == 3 || compression == 6) && hdrSize == 40) {
        // Compression 3 is followed by three masks (red, green, blue) and compression 6 by four,
        // the fourth being alpha.
        int n = compression == 6 ? 4 : 3;
        if (pos + 4u * n > size) Bad();
        for (int i = 0; i < n; ++i) masks[i] = U32(data + pos + 4 * i);
        pos += 4u * n;
    }
    // RLE8 (1) is allowed only at 8 bits and RLE4 (2) only at 4 bits, neither top-down; bit fields
    // need 16 or 32 bits; any other compression value is refused.
    switch (compression) {
    case 0: break;
    case 1:
        if (bits != 8 || topDown) Bad();
        break;
    case 2:
        if (bits != 4 || topDown) Bad();
        break;
    case 3:
    case 6:
        if (bits != 16 && bits != 32) Bad();
        break;
    default: Bad("Unsupported bitmap compression");
    }

    TImageData img;
    img.Width = static_cast<int>(width);
    img.Height = static_cast<int>(height);
    img.BitsPerPixel = bits;
    if (bits <= 8) {
        uint32_t maxColors = 1u << bits;
        // clrUsed of 0 means the full 2^bits entries; more than 1024 is refused outright.
        uint32_t n = clrUsed == 0 ? maxColors : clrUsed;
        if (n > 1024) Bad();
        size_t entry = core ? 3 : 4;
        if (pos + entry * n > size) {
            // Some writers declare more entries than they store; accept what is there.
            n = static_cast<uint32_t>((size - std::min(size, pos)) / entry);
            if (n == 0) Bad();
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = data + pos + entry * i;
            // Entries past 2^bits are consumed (pos still advances over them) but not kept.
            if (i < maxColors) img.Palette.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
        pos += entry * n;
        while (img.Palette.size() < maxColors) img.Palette.push_back(0);
    }
    // An explicit offset overrides the position after the palette, so any gap before the bits is
    // skipped.
    if (pixelOffset) pos = pixelOffset;
    if (pos > size) Bad();
    const uint8_t* bitsData = data + pos;
    size_t avail = size - pos;

    // Prefilling with palette entry 0 (or 0 for direct colour) gives pixels that RLE skips over a
    // defined colour.
    img.Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                      bits <= 8 ? img.Palette[0] : 0u);
    // Maps a stored row to the top-down output row: with height 10, a bottom-up file's row 0 lands
    // in row 9.
    auto rowOf = [&](int64_t srcRow) { return topDown ? srcRow : height - 1 - srcRow; };

    // Codes come in byte pairs: count > 0 repeats an index, 0,0 ends the line, 0,1 ends the
    // bitmap, 0,2 moves by a delta, and 0,n copies n literal indices.
    if (compression == 1 || compression == 2) {
        // Run-length encoded; writes outside the image are dropped, the rest stays colour 0.
        int64_t x = 0, y = 0;
        size_t i = 0;
        // The index is masked to 2^bits - 1, and x advances even when the pixel falls outside the
        // image, so later pixels keep their positions.
        auto put = [&](int idx) {
            if (x >= 0 && x < width && y >= 0 && y < height)
                img.Pixels[static_cast<size_t>(rowOf(y) * width + x)] = img.Palette[idx & ((1 << bits) - 1)];
            ++x;
        };
        while (true) {
            // A stream that runs out before an end-of-bitmap code or before passing the last row
            // is rejected rather than left partial.
            if (i + 2 > avail) Bad("Bitmap image is truncated");
            uint8_t a = bitsData[i], b = bitsData[i + 1];
            i += 2;
            if (a > 0) {
                for (int k = 0; k < a; ++k) {
                    if (bits == 8)
                        put(b);
                    else
                        put((k & 1) ? (b & 15) : (b >> 4));
                }
            } else if (b == 0) {
                x = 0;
                ++y;
            } else if (b == 1) {
                break;
            } else if (b == 2) {
                if (i + 2 > avail) Bad("Bitmap image is truncated");
                x += bitsData[i];
                y += bitsData[i + 1];
                i += 2;
            } else {
                // RLE4 packs two indices per byte, so a literal run of 5 uses 3 bytes; runs are
                // then padded to an even offset, e.g. 3 RLE8 bytes are followed by one pad byte.
                size_t nbytes = bits == 8 ? b : (b + 1u) / 2;
                if (i + nbytes > avail) Bad("Bitmap image is truncated");
                for (int k = 0; k < b; ++k) {
                    if (bits == 8)
                        put(bitsData[i + k]);
                    else {
                        uint8_t v = bitsData[i + k / 2];
                        put((k & 1) ? (v & 15) : (v >> 4));
                    }
                }
                i += nbytes;
                if (i & 1) ++i;
            }
            // Also ends the loop when an end-of-line or delta moves past the last row.
            if (y >= height) break;
        }
        if (used) *used = pos + i;
        return img;
    }

    // Rows are padded to 4 bytes: width 10 at 24 bits is 240 bits, so (240 + 31) / 32 * 4 = 32
    // bytes, of which 30 hold pixels.
    uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    if (stride * static_cast<uint64_t>(height) > avail) {
        // Tolerate a missing pad after the last row, nothing more.
        uint64_t lastRow = (static_cast<uint64_t>(width) * bits + 7) / 8;
        if (stride * static_cast<uint64_t>(height - 1) + lastRow > avail) Bad("Bitmap image is truncated");
    }
    TMaskChannel r, g, b, a;
    bool alphaSeen = false;
    // Uncompressed 16-bit data is 5-5-5 and uncompressed 32-bit data is 8-8-8, with the top byte
    // ignored because the alpha mask is 0.
    if (bits == 16) {
        if (compression == 0) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
    } else if (bits == 32 && compression == 0) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0;
    }
    if (bits == 16 || bits == 32) {
        r = TMaskChannel(masks[0]);
        g = TMaskChannel(masks[1]);
        b = TMaskChannel(masks[2]);
        a = TMaskChannel(masks[3]);
    }
    for (int64_t sy = 0; sy < height; ++sy) {
        const uint8_t* row = bitsData + stride * static_cast<uint64_t>(sy);
        uint32_t* out = img.Pixels.data() + rowOf(sy) * width;
        for (int64_t x = 0; x < width; ++x) {
            uint32_t v;
            switch (bits) {
            // At 1 and 4 bits the leftmost pixel is in the most significant bits; 24-bit pixels
            // are stored blue, green, red.
            case 1: v = img.Palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: v = img.Palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
            case 8: v = img.Palette[row[x]]; break;
            case 24: v = uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3]; break;
            case 16: {
                uint32_t p = U16(row + x * 2);
                v = r.Get(p) << 16 | g.Get(p) << 8 | b.Get(p);
                // HasAlpha ends up true whenever an alpha mask is in effect, whatever the alpha
                // values themselves are.
                if (a.Mask) {
                    v |= a.Get(p) << 24;
                    alphaSeen = true;
                }
                break;
            }
            default: {
                uint32_t p = U32(row + x * 4);
                v = r.Get(p) << 16 | g.Get(p) << 8 | b.Get(p);
                if (a.Mask) {
                    v |= a.Get(p) << 24;
                    alphaSeen = true;
                }
                break;
            }
            }
            out[x] = v;
        }
    }
    img.HasAlpha = alphaSeen;
    if (used)
        *used = pos + static_cast<size_t>(std::min<uint64_t>(stride * static_cast<uint64_t>(height), avail));
    return img;
}

TImageData DecodeBmp(const uint8_t* data, size_t size, size_t* used) {
    // Needs the 14-byte file header plus at least a core header; the bits offset is counted from
    // the file start, so it is rebased by 14 for DecodeDib, and 0 means the bits follow the
    // palette.
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') Bad();
    uint32_t off = U32(data + 10);
    if (off != 0 && (off < 14 + 12 || off > size)) Bad();
    TImageData img = DecodeDib(data + 14, size - 14, off ? off - 14 : 0, used);
    // Rebases the consumed count to the start of the file.
    if (used) *used += 14;
    return img;
}

// Always writes a 40-byte header with no compression and a positive height, so rows go bottom-up;
// an unsupported depth falls back to 24 bits.
std::string EncodeBmp(const TImageData& image, int bits, const std::vector<uint32_t>& palette) {
    if (image.Empty() || image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height)
        throw EInvalidGraphic("Invalid image size");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) bits = 24;
    std::vector<uint32_t> pal;
    std::map<uint32_t, int> exact;
    if (bits <= 8) {
        size_t maxColors = size_t(1) << bits;
        if (!palette.empty()) {
            // A caller palette longer than 2^bits is cut to its first 2^bits entries; a shorter
            // one is used as is.
            pal.assign(palette.begin(), palette.begin() + std::min(palette.size(), maxColors));
        } else {
            bool fits = true;
            // Collects distinct RGB values with alpha dropped, stopping as soon as one more than
            // 2^bits would be needed.
            for (uint32_t p : image.Pixels) {
                uint32_t c = p & 0xFFFFFF;
                if (exact.count(c)) continue;
                if (exact.size() == maxColors) {
                    fits = false;
                    break;
                }
                exact[c] = 0;
            }
            if (fits) {
                // Keep black and white first for monochrome so 0 = black, 1 = white where possible.
                for (auto& [c, idx] : exact) {
                    (void)idx;
                    pal.push_back(c);
                }
                if (bits == 1 && pal.size() == 2 && pal[0] == 0xFFFFFF) std::swap(pal[0], pal[1]);
                // A single non-black colour at 1 bit gets black inserted before it, e.g. an
                // all-red image writes the palette {0x000000, 0xFF0000} and index 1 for every
                // pixel.
                if (bits == 1 && pal.size() == 1 && pal[0] != 0) pal.insert(pal.begin(), 0);
            } else {
                pal = StandardPalette(bits);
            }
        }
        if (pal.empty()) pal.push_back(0);
        exact.clear();
        // The map now goes from colour to palette index; on duplicate palette colours emplace
        // keeps the first index.
        for (size_t i = 0; i < pal.size(); ++i) exact.emplace(pal[i] & 0xFFFFFF, static_cast<int>(i));
    }
    // Colours not in the palette are mapped once to the nearest entry and cached, so each distinct
    // colour is searched only once.
    auto indexOf = [&](uint32_t p) {
        auto it = exact.find(p & 0xFFFFFF);
        if (it != exact.end()) return it->second;
        int i = NearestPaletteIndex(pal, p & 0xFFFFFF);
        exact.emplace(p & 0xFFFFFF, i);
        return i;
    };
    uint64_t stride = ((static_cast<uint64_t>(image.Width) * bits + 31) / 32) * 4;
    uint64_t imageSize = stride * image.Height;
    uint32_t palBytes = static_cast<uint32_t>(pal.size() * 4);
    std::string s;
    s.reserve(54 + palBytes + imageSize);
    s += "BM";
    // File size, two reserved words, then the offset of the bits (54 + palette bytes), followed by
    // the 40-byte header: planes, depth, compression 0, image size, resolution, colours used and
    // important.
    Put32(s, static_cast<uint32_t>(14 + 40 + palBytes + imageSize));
    Put32(s, 0);
    Put32(s, 14 + 40 + palBytes);
    Put32(s, 40);
    Put32(s, static_cast<uint32_t>(image.Width));
    Put32(s, static_cast<uint32_t>(image.Height));
    Put16(s, 1);
    Put16(s, static_cast<unsigned>(bits));
    Put32(s, 0);
    Put32(s, static_cast<uint32_t>(imageSize));
    Put32(s, 3780); // 96 dpi in pixels per metre
    Put32(s, 3780);
    Put32(s, bits <= 8 ? static_cast<uint32_t>(pal.size()) : 0);
    Put32(s, 0);
    // Each 0x00RRGGBB written little-endian gives the blue, green, red, 0 order of a palette
    // entry.
    for (uint32_t c : pal) Put32(s, c & 0xFFFFFF);
    std::string row(stride, '\0');
    for (int y = image.Height - 1; y >= 0; --y) {
        // The buffer is cleared per row so padding and unset index bits are written as zero.
        std::fill(row.begin(), row.end(), '\0');
        for (int x = 0; x < image.Width; ++x) {
            uint32_t p = image.At(x, y);
            switch (bits) {
            case 1:
                // At 1 bit the palette has at most two entries, so any non-zero index sets the
                // bit.
                if (indexOf(p)) row[x >> 3] = static_cast<char>(row[x >> 3] | (0x80 >> (x & 7)));
                break;
            case 4: row[x >> 1] = static_cast<char>(row[x >> 1] | (indexOf(p) << ((x & 1) ? 0 : 4))); break;
            case 8: row[x] = static_cast<char>(indexOf(p)); break;
            case 16: {
                // Keeps the top 5 bits of each channel in the 5-5-5 layout the decoder assumes:
                // 0xFF8040 gives 31, 16 and 8, packed as 0x7E08.
                unsigned v = (((p >> 19) & 31) << 10) | (((p >> 11) & 31) << 5) | ((p >> 3) & 31);
                row[x * 2] = static_cast<char>(v & 255);
                row[x * 2 + 1] = static_cast<char>(v >> 8);
                break;
            }
            case 24:
                row[x * 3] = static_cast<char>(p & 255);
                row[x * 3 + 1] = static_cast<char>((p >> 8) & 255);
                row[x * 3 + 2] = static_cast<char>((p >> 16) & 255);
                break;
            default:
                row[x * 4] = static_cast<char>(p & 255);
                row[x * 4 + 1] = static_cast<char>((p >> 8) & 255);
                row[x * 4 + 2] = static_cast<char>((p >> 16) & 255);
                // The fourth byte holds alpha only when the image has it; with compression 0 the
                // decoder above ignores this byte anyway.
                row[x * 4 + 3] = static_cast<char>(image.HasAlpha ? (p >> 24) & 255 : 0);
                break;
            }
        }
        s += row;
    }
    return s;
}

// Magic numbers are tested in order; the ICO test, a zero word, a type of 1 or 2 and a non-zero
// count, is the loosest, so it comes last.
TImageFormat DetectImageFormat(const uint8_t* d, size_t n) {
    if (!d) return TImageFormat::Unknown;
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return TImageFormat::Png;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return TImageFormat::Jpeg;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return TImageFormat::Gif;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return TImageFormat::Bmp;
    // EMF is recognised by a first record of type 1 together with the signature word at offset 40.
    if (n >= 44 && U32(d) == 1 && U32(d + 40) == 0x464D4520) return TImageFormat::Emf;
    if (n >= 4 && U32(d) == 0x9AC6CDD7u) return TImageFormat::Wmf;
    if (n >= 6 && U16(d) == 0 && (U16(d + 2) == 1 || U16(d + 2) == 2) && U16(d + 4) > 0)
        return TImageFormat::Ico;
    return TImageFormat::Unknown;
}

} // namespace qel
