/*
 * Reads and writes AVI clips made of RIFF chunks, and draws the common animation clips as 8-bit
 * RLE8 clips. ReadAviClip splits the file with Chunks and takes the video format from the first
 * "strl" list whose "strh" is "vids". It then has CollectFrames decode each frame chunk of stream
 * "00", applying it to a copy of the previous frame. WriteAviClip8 builds the same chunk tree in
 * reverse from Chunk, List and EncodeRle8, and CommonAviClip paints palette-indexed frames and
 * passes them to WriteAviClip8.
 */
#include "platform/controls/avi_clip.h"

#include <algorithm>
#include <cstring>

#include "platform/core/exceptions.h"

namespace qel {

namespace {

// The frame side limit accepts a height in the range -4096 to 4096, with the sign giving row
// order.
constexpr int kMaxSide = 4096;
// 64 << 20 is 67,108,864 pixels across the whole clip, so at most four 4096 x 4096 frames fit.
constexpr uint64_t kMaxPixels = 64ull << 20; // all frames together

[[noreturn]] void Bad(const char* why) {
    throw EInvalidOperation(std::string("Cannot open AVI: ") + why);
}

// Reads little-endian from the highest byte down: bytes 10 00 00 00 give 16. The caller must
// ensure at + 4 <= b.size().
uint32_t U32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}
uint16_t U16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

struct TChunk {
    std::string_view Id;
    std::string_view Data;
    std::string_view ListType; // for "LIST" and "RIFF"
};

// The chunks inside `body`, each checked against it.
std::vector<TChunk> Chunks(std::string_view body) {
    std::vector<TChunk> out;
    size_t at = 0;
    // Trailing bytes shorter than a chunk header are ignored.
    while (at + 8 <= body.size()) {
        TChunk c;
        c.Id = body.substr(at, 4);
        const uint32_t size = U32(body, at + 4);
        // Written as a subtraction so it cannot overflow: the loop condition already guarantees at
        // + 8 <= body.size().
        if (size > body.size() - at - 8) Bad("a chunk is longer than the data around it");
        c.Data = body.substr(at + 8, size);
        // For lists the first four data bytes are the list type, so Data is left holding only the
        // nested chunks.
        if (c.Id == "LIST" || c.Id == "RIFF") {
            if (size < 4) Bad("a list without a type");
            c.ListType = c.Data.substr(0, 4);
            c.Data = c.Data.substr(4);
        }
        out.push_back(c);
        // Odd-sized chunks are followed by one pad byte: a size of 5 advances 8 + 5 + 1 = 14
        // bytes.
        at += 8 + size + (size & 1);
    }
    return out;
}

struct TFormat {
    int Width = 0, Height = 0, Bits = 0;
    uint32_t Compression = 0;
    bool BottomUp = true;
    std::vector<uint32_t> Palette;
};

TFormat ReadFormat(std::string_view strf) {
    // 40 bytes is the bitmap info header whose fields are read below at offsets 4 to 35.
    if (strf.size() < 40) Bad("the stream format is too short");
    const uint32_t headerSize = U32(strf, 0);
    // The palette starts at headerSize, so it must lie within strf.
    if (headerSize < 40 || headerSize > strf.size()) Bad("the bitmap header size is wrong");
    TFormat f;
    const int32_t w = static_cast<int32_t>(U32(strf, 4)), h = static_cast<int32_t>(U32(strf, 8));
    f.Bits = U16(strf, 14);
    f.Compression = U32(strf, 16);
    if (w <= 0 || w > kMaxSide || h == 0 || h < -kMaxSide || h > kMaxSide) Bad("the frame size is wrong");
    f.Width = w;
    // A negative height marks top-down rows. Height is stored unsigned and the direction is kept
    // in BottomUp.
    f.Height = h < 0 ? -h : h;
    f.BottomUp = h > 0;
    if (f.Bits == 8) {
        if (f.Compression != 0 && f.Compression != 1) Bad("only uncompressed and RLE8 frames are supported");
        // The used-colour count is at offset 32. Zero or more than 256 means a full table, which
        // is then cut to the entries actually present after the header.
        uint32_t colours = U32(strf, 32);
        if (colours == 0 || colours > 256) colours = 256;
        const size_t available = (strf.size() - headerSize) / 4;
        colours = static_cast<uint32_t>(std::min<size_t>(colours, available));
        // The table always has 256 entries, so any byte index is in range; colours missing from
        // the file stay black.
        f.Palette.resize(256, 0);
        for (uint32_t i = 0; i < colours; ++i) {
            const size_t at = headerSize + i * 4;
            // Each entry is stored blue, green, red, reserved, and becomes 0x00RRGGBB.
            f.Palette[i] = (static_cast<uint32_t>(static_cast<uint8_t>(strf[at + 2])) << 16) |
                           (static_cast<uint32_t>(static_cast<uint8_t>(strf[at + 1])) << 8) |
                           static_cast<uint8_t>(strf[at]);
        }
    } else if ((f.Bits == 24 || f.Bits == 32) && f.Compression == 0) {
    } else {
        Bad("only 8-bit, 24-bit and 32-bit frames are supported");
    }
    return f;
}

void DecodeUncompressed(const TFormat& f, std::string_view data, std::vector<uint32_t>& frame) {
    // Each row is padded to a multiple of 4 bytes. At width 10, 24 bits give (240 + 31) / 32 * 4 =
    // 32 bytes and 8 bits give 12.
    const size_t stride = (static_cast<size_t>(f.Width) * f.Bits + 31) / 32 * 4;
    if (data.size() < stride * static_cast<size_t>(f.Height)) Bad("a frame is shorter than its size");
    for (int y = 0; y < f.Height; ++y) {
        // Output rows run top first, so for a bottom-up frame output row y comes from stored row
        // Height - 1 - y.
        const size_t row = static_cast<size_t>(f.BottomUp ? f.Height - 1 - y : y) * stride;
        uint32_t* out = frame.data() + static_cast<size_t>(y) * f.Width;
        for (int x = 0; x < f.Width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + row;
            if (f.Bits == 8)
                out[x] = f.Palette[p[x]];
            else {
                const uint8_t* px = p + static_cast<size_t>(x) * (f.Bits / 8);
                out[x] = (static_cast<uint32_t>(px[2]) << 16) | (static_cast<uint32_t>(px[1]) << 8) | px[0];
            }
        }
    }
}

// RLE8 changes the previous frame: runs, literal runs, line ends, moves and the end of the picture.
void DecodeRle8(const TFormat& f, std::string_view data, std::vector<uint32_t>& frame) {
    // The frame buffer starts as a copy of the previous frame, so every pixel the codes skip keeps
    // its old value.
    int x = 0, y = 0; // y counts from the bottom row
    size_t at = 0;
    auto put = [&](uint8_t index) {
        // A pixel outside the frame is dropped, but x still advances so later pixels stay aligned.
        if (x < f.Width && y < f.Height) {
            const int row = f.BottomUp ? f.Height - 1 - y : y;
            frame[static_cast<size_t>(row) * f.Width + x] = f.Palette[index];
        }
        ++x;
    };
    while (at + 2 <= data.size()) {
        const uint8_t count = static_cast<uint8_t>(data[at]), value = static_cast<uint8_t>(data[at + 1]);
        at += 2;
        // A count above zero repeats the next byte. A zero count makes the second byte an escape:
        // 0 ends a line, 1 ends the picture, 2 moves, and 3 or more starts a literal run.
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (at + 2 > data.size()) Bad("a move runs past the frame's data");
            x += static_cast<uint8_t>(data[at]);
            y += static_cast<uint8_t>(data[at + 1]);
            at += 2;
        } else {
            if (at + value > data.size()) Bad("a literal run goes past the frame's data");
            for (int i = 0; i < value; ++i) put(static_cast<uint8_t>(data[at + static_cast<size_t>(i)]));
            // Literal runs are padded to an even length: 3 bytes advance at by 4.
            at += value + (value & 1);
        }
        // Data that runs out without an end-of-picture code simply ends the frame.
        if (y > f.Height) return; // past the picture: the rest cannot show
    }
}

// Nested lists such as record groups are walked recursively. pixels accumulates across the whole
// clip for the size limit.
void CollectFrames(std::string_view movi, const TFormat& f, TAviClip& clip, uint64_t& pixels) {
    for (const TChunk& c : Chunks(movi)) {
        if (c.Id == "LIST") {
            CollectFrames(c.Data, f, clip, pixels);
            continue;
        }
        // Video frames of the first stream: "00db" (uncompressed) and "00dc" (compressed).
        if (c.Id.substr(0, 2) != "00" || (c.Id.substr(2) != "db" && c.Id.substr(2) != "dc")) continue;
        // Dropped frames count toward the limit too, since each still adds a full frame to the
        // clip.
        pixels += static_cast<uint64_t>(f.Width) * f.Height;
        if (pixels > kMaxPixels) Bad("the clip is too large");
        // The first frame starts all zero (black). Each later frame starts from a copy of the one
        // before it.
        std::vector<uint32_t> frame = clip.Frames.empty()
                                          ? std::vector<uint32_t>(static_cast<size_t>(f.Width) * f.Height, 0)
                                          : clip.Frames.back();
        if (c.Data.empty()) {
            // A dropped frame repeats the previous one.
        } else if (f.Compression == 1) {
            DecodeRle8(f, c.Data, frame);
        } else {
            DecodeUncompressed(f, c.Data, frame);
        }
        clip.Frames.push_back(std::move(frame));
    }
}

} // namespace

TAviClip ReadAviClip(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "AVI ")
        Bad("not an AVI file");
    // top[0] is the outer RIFF chunk, and its Data already excludes the "AVI " form type.
    const std::vector<TChunk> top = Chunks(bytes);
    if (top.empty()) Bad("not an AVI file");
    TAviClip clip;
    TFormat format;
    bool haveFormat = false;
    std::string_view movi;
    for (const TChunk& c : Chunks(top[0].Data)) {
        if (c.Id == "LIST" && c.ListType == "hdrl") {
            for (const TChunk& h : Chunks(c.Data)) {
                if (h.Id == "avih") {
                    if (h.Data.size() < 40) Bad("the main header is too short");
                    // Only the frame period is taken from the main header; its size fields are not
                    // used.
                    clip.MicroSecPerFrame = U32(h.Data, 0);
                } else if (h.Id == "LIST" && h.ListType == "strl" && !haveFormat) {
                    bool video = false;
                    for (const TChunk& s : Chunks(h.Data)) {
                        if (s.Id == "strh") {
                            if (s.Data.size() < 8) Bad("the stream header is too short");
                            // A "strf" counts only when it follows a "vids" stream header in the
                            // same list.
                            video = s.Data.substr(0, 4) == "vids";
                        } else if (s.Id == "strf" && video) {
                            format = ReadFormat(s.Data);
                            haveFormat = true;
                        }
                    }
                }
            }
        } else if (c.Id == "LIST" && c.ListType == "movi") {
            // With no "movi" list, movi stays empty and the frame check below reports no frames.
            movi = c.Data;
        }
    }
    if (!haveFormat) Bad("there is no video stream");
    clip.Width = format.Width;
    clip.Height = format.Height;
    uint64_t pixels = 0;
    CollectFrames(movi, format, clip, pixels);
    if (clip.Frames.empty()) Bad("the clip has no frames");
    return clip;
}

namespace {
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
std::string Chunk(std::string_view id, std::string_view data) {
    std::string s(id);
    Put32(s, static_cast<uint32_t>(data.size()));
    s += data;
    if (data.size() & 1) s.push_back('\0');
    return s;
}
std::string List(std::string_view type, std::string_view body) {
    return Chunk("LIST", std::string(type) + std::string(body));
}
// Writes bottom row first using only plain runs of up to 255, each row ending with 0,0 and the
// picture with 0,1. The row 5 5 5 7 becomes 3,5 1,7 0,0. Every pixel is coded, so frames never
// rely on the previous one.
std::string EncodeRle8(int width, int height, const std::vector<uint8_t>& top) {
    std::string out;
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = top.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width;) {
            int run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
            out.push_back(static_cast<char>(run));
            out.push_back(static_cast<char>(row[x]));
            x += run;
        }
        out.push_back('\0');
        out.push_back('\0');
    }
    out.push_back('\0');
    out.push_back('\1');
    return out;
}
} // namespace

std::string WriteAviClip8(int width, int height, uint32_t microSecPerFrame,
                          const std::vector<uint32_t>& palette,
                          const std::vector<std::vector<uint8_t>>& frames, bool rle8) {
    // Fourteen 32-bit fields in main-header order: frame period, three zeros, total frames,
    // initial frames 0, one stream, buffer size 0, width, height, and four reserved zeros.
    std::string avih;
    Put32(avih, microSecPerFrame);
    for (int i = 0; i < 3; ++i) Put32(avih, 0);
    Put32(avih, static_cast<uint32_t>(frames.size()));
    Put32(avih, 0);
    Put32(avih, 1);
    Put32(avih, 0);
    Put32(avih, static_cast<uint32_t>(width));
    Put32(avih, static_cast<uint32_t>(height));
    for (int i = 0; i < 4; ++i) Put32(avih, 0);
    // The stream type is "vids", the handler names the codec, and the rest is zero-filled to 56
    // bytes.
    std::string strh = "vids";
    strh += rle8 ? "mrle" : "DIB ";
    while (strh.size() < 56) strh.push_back('\0');
    std::string strf;
    // A 40-byte bitmap header with a positive height, so frames are stored bottom-up. After it
    // come planes 1, 8 bits, compression 1 for RLE8, three zero fields, 256 colours used and 0
    // important.
    Put32(strf, 40);
    Put32(strf, static_cast<uint32_t>(width));
    Put32(strf, static_cast<uint32_t>(height));
    Put16(strf, 1);
    Put16(strf, 8);
    Put32(strf, rle8 ? 1 : 0);
    for (int i = 0; i < 3; ++i) Put32(strf, 0);
    Put32(strf, 256);
    Put32(strf, 0);
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : 0;
        // Blue, green, red, 0 in memory: the little-endian value of 0x00RRGGBB.
        Put32(strf, c & 0xFFFFFF);
    }
    std::string movi;
    // Rows are padded to 4 bytes: width 10 gives 12, and width 272 needs no padding.
    const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    for (const auto& f : frames) {
        if (rle8) {
            movi += Chunk("00dc", EncodeRle8(width, height, f));
        } else {
            std::string bits(stride * static_cast<size_t>(height), '\0');
            // Top-first input rows are copied in reverse so row 0 lands last, as bottom-up storage
            // requires.
            for (int y = 0; y < height; ++y)
                std::memcpy(bits.data() + static_cast<size_t>(height - 1 - y) * stride,
                            f.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width));
            movi += Chunk("00db", bits);
        }
    }
    // Nests avih and one strl of strh and strf inside hdrl, then wraps hdrl and movi in the RIFF
    // "AVI " chunk.
    const std::string hdrl =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
    return Chunk("RIFF", "AVI " + hdrl + List("movi", movi));
}

// Each clip has 16 frames of 272 x 60 palette indices, at 66666 microseconds per frame (about 15
// per second), written as RLE8.
std::string CommonAviClip(TCommonAVI clip) {
    if (clip == aviNone) return {};
    static constexpr int W = 272, H = 60, N = 16;
    // Palette: 0 background (teal key), 1 black, 2 white, 3 yellow folder, 4 grey, 5 blue, 6 green, 7 red.
    const std::vector<uint32_t> palette = {0x008080, 0x000000, 0xFFFFFF, 0xE0C040,
                                           0x808080, 0x2040C0, 0x20A040, 0xC02020};
    // Fills the half-open rectangle [l, r) x [t, b) with index c, clipped to the frame.
    auto rect = [](std::vector<uint8_t>& f, int l, int t, int r, int b, uint8_t c) {
        for (int y = std::max(t, 0); y < std::min(b, H); ++y)
            for (int x = std::max(l, 0); x < std::min(r, W); ++x) f[static_cast<size_t>(y) * W + x] = c;
    };
    // Draws a 1-pixel black (index 1) border with c filling the inside.
    auto framed = [&](std::vector<uint8_t>& f, int l, int t, int r, int b, uint8_t c) {
        rect(f, l, t, r, b, 1);
        rect(f, l + 1, t + 1, r - 1, b - 1, c);
    };
    // The source on the left, the target on the right and something travelling between them.
    uint8_t source = 3, target = 3, moving = 2;
    bool magnifier = false;
    // Each case only changes the colours of the three shapes or chooses the magnifier scene;
    // unlisted values keep the copy-folder defaults.
    switch (clip) {
    case aviFindFolder: magnifier = true; break;
    case aviFindFile:
        magnifier = true;
        target = 2;
        break;
    case aviFindComputer:
        magnifier = true;
        target = 4;
        break;
    case aviCopyFiles: break;
    case aviCopyFile: moving = 5; break;
    case aviRecycleFile: target = 6; break;
    case aviEmptyRecycle:
        source = 6;
        target = 7;
        moving = 4;
        break;
    case aviDeleteFile: target = 7; break;
    default: break;
    }
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < N; ++i) {
        std::vector<uint8_t> f(static_cast<size_t>(W) * H, 0);
        if (magnifier) {
            framed(f, 110, 14, 162, 50, target);
            // The lens moves 12 pixels a frame, from x 40 to 220, passing over the target; its
            // handle trails below and to the right.
            const int x = 40 + i * 12;
            framed(f, x, 10, x + 24, 34, 2);
            rect(f, x + 20, 32, x + 28, 40, 1);
        } else {
            framed(f, 20, 14, 72, 50, source);
            framed(f, 200, 14, 252, 50, target);
            // The item moves 8 pixels a frame, from x 70 to 190. It rises 2 pixels a frame to y 6
            // at frames 7 and 8, then falls back to 20.
            const int x = 70 + i * 8, y = 20 - (i < N / 2 ? i : N - 1 - i) * 2;
            framed(f, x, y, x + 18, y + 22, moving);
        }
        frames.push_back(std::move(f));
    }
    return WriteAviClip8(W, H, 66666, palette, frames, true);
}

} // namespace qel
