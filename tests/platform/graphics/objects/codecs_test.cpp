// Codecs and graphic classes: BMP round trips, PNG/JPEG/GIF decoding, malformed input, pictures.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/graphics/picture.h"

using namespace qel;

namespace {

// Pattern builds a deterministic row-major test picture, top row first, with the alpha byte left
// at zero. The `colors` argument picks the scheme so the image fits a target bit depth. At 16 or
// fewer it takes table entries by (x*3+y*5)%colors, so at most `colors` distinct values appear. Up
// to 256 it makes grey levels, e.g. x=1, y=1, colors=200 gives 20*0x010101 = 0x141414. Above that
// it mixes x, y and x*y into all three channels.
TImageData Pattern(int w, int h, int colors) {
    static const uint32_t pal[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080,
                                   0xFFFF00, 0x00FFFF, 0x123456, 0x654321, 0xABCDEF, 0x0F0F0F,
                                   0xF0F0F0, 0x800000, 0x008000, 0x000080};
    TImageData img;
    img.Width = w;
    img.Height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p;
            if (colors <= 16)
                p = pal[(x * 3 + y * 5) % colors];
            else if (colors <= 256)
                p = static_cast<uint32_t>(((x * 7 + y * 13) % colors) * 0x010101);
            else
                p = static_cast<uint32_t>((x * 37) & 255) << 16 | static_cast<uint32_t>((y * 59) & 255) << 8 |
                    static_cast<uint32_t>((x * y) & 255);
            img.Pixels.push_back(p);
        }
    return img;
}

// The returned pointer aliases the string's buffer, so it is valid only while that string lives
// unchanged.
const uint8_t* U(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Encodes the GIF into memory: the write callback appends each block to the std::string passed as
// UserData. Return codes from giflib are not checked here.
std::string GifBytes(bool transparent) {
    // A 4x3 GIF: index 0 red, 1 green, 2 blue; index 2 transparent when asked.
    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* b, int n) {
            static_cast<std::string*>(g->UserData)
                ->append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
            // Returning n reports every byte as written, so giflib does not treat the write as
            // failed.
            return n;
        },
        &err);
    // The map has four entries, a power-of-two count as GifMakeMapObject expects; the fourth entry
    // is never used by the pixel rows below.
    GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    // Passing true asks for the GIF89 version, which the graphics control extension written below
    // belongs to.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 4, 3, 2, 0, map);
    if (transparent) {
        // The block is zero-initialised, so only the transparent index differs from zero in the
        // extension that is written.
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = 2;
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    }
    // No local colour map is passed, so the decoder must fall back to the global map given in the
    // screen descriptor.
    EGifPutImageDesc(gif, 0, 0, 4, 3, false, nullptr);
    // With index 2 transparent, pixels (2,0), (0,2) and (1,2) come out transparent; the GIF test
    // checks the first two.
    GifPixelType rows[3][4] = {{0, 1, 2, 0}, {1, 1, 1, 1}, {2, 2, 0, 0}};
    for (auto& row : rows) EGifPutLine(gif, row, 4);
    // Closing writes the rest of the stream through the callback, so `out` is complete only after
    // this call.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

} // namespace

// Widths 1, 7 and 33 make rows that need different padding to the 4-byte row boundary: at 1 bit,
// width 33 is 5 bytes padded to 8; at 4 bits, width 7 is 4 bytes with no padding; at 24 bits,
// width 7 is 21 bytes padded to 24. Each colour count keeps the pattern inside what that depth can
// store, so the round trip must be exact.
TEST(BmpCodec, RoundTripEveryBitDepth) {
    struct Case {
        int Bits;
        int Colors;
    } cases[] = {{1, 2}, {4, 16}, {8, 200}, {24, 100000}, {32, 100000}};
    for (auto c : cases) {
        for (int w : {1, 7, 33}) {
            TImageData img = Pattern(w, 5, c.Colors);
            std::string bmp = EncodeBmp(img, c.Bits);
            TImageData back = DecodeBmp(U(bmp), bmp.size());
            ASSERT_EQ(back.Width, w);
            ASSERT_EQ(back.Height, 5);
            EXPECT_EQ(back.BitsPerPixel, c.Bits);
            EXPECT_EQ(back.Pixels, img.Pixels) << c.Bits << " bits, width " << w;
        }
    }
    // 16 bits keep 5 bits per channel.
    TImageData img = Pattern(9, 4, 100000);
    // Sixteen bits keep only the top 5 bits of each channel, so the expected image is quantised
    // first and the round trip must then be exact. The test expects the decoder to widen 5 bits
    // with (c*255+15)/31: 31 gives 7920/31 = 255, and 16 gives 4095/31 = 132.
    for (auto& p : img.Pixels) {
        uint32_t r = (p >> 19) & 31, g = (p >> 11) & 31, b = (p >> 3) & 31;
        auto up = [](uint32_t c) { return (c * 255 + 15) / 31; };
        p = up(r) << 16 | up(g) << 8 | up(b);
    }
    std::string bmp = EncodeBmp(img, 16);
    EXPECT_EQ(DecodeBmp(U(bmp), bmp.size()).Pixels, img.Pixels);
}

// The header fields are written at their BMP offsets: file size at 2, pixel offset at 10, header
// size at 14, width at 18, height at 22, planes at 26 and bit count at 28. A height of -2 makes
// the first stored row y=0. Each row is 2*3 = 6 bytes of blue, green, red padded to 8, so the
// bytes 0,0,255 decode to 0xFF0000 at (0,0).
TEST(BmpCodec, TopDownV5AndRle) {
    // A 2x2 top-down 24-bit bitmap with a V5 header (124 bytes).
    std::string d(14 + 124 + 16, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    d[0] = 'B', d[1] = 'M';
    put32(2, static_cast<uint32_t>(d.size()));
    put32(10, 14 + 124);
    put32(14, 124);
    put32(18, 2);
    put32(22, static_cast<uint32_t>(-2));
    d[26] = 1;
    d[28] = 24;
    const uint8_t px[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    std::memcpy(&d[138], px, 16);
    TImageData img = DecodeBmp(U(d), d.size());
    EXPECT_EQ(img.At(0, 0), 0xFF0000u);
    EXPECT_EQ(img.At(1, 0), 0x00FF00u);
    EXPECT_EQ(img.At(0, 1), 0x0000FFu);
    EXPECT_EQ(img.At(1, 1), 0xFFFFFFu);

    // RLE8: 4x2, bottom row "run of 4 x index 1", then end of line, top row absolute [2,1,1,2], end.
    std::string r(14 + 40 + 12, '\0');
    auto p32 = [&](size_t at, uint32_t v) { std::memcpy(&r[at], &v, 4); };
    r[0] = 'B', r[1] = 'M';
    p32(14, 40);
    p32(18, 4);
    p32(22, 2);
    r[26] = 1;
    r[28] = 8;
    p32(30, 1);
    p32(46, 3);
    const uint8_t pal[12] = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    std::memcpy(&r[54], pal, 12);
    p32(10, static_cast<uint32_t>(r.size()));
    const uint8_t rle[] = {4, 1, 0, 0, 0, 4, 2, 1, 1, 2, 0, 1};
    r.append(reinterpret_cast<const char*>(rle), sizeof rle);
    TImageData rl = DecodeBmp(U(r), r.size());
    EXPECT_EQ(rl.At(0, 1), 0xFF0000u);
    EXPECT_EQ(rl.At(3, 1), 0xFF0000u);
    EXPECT_EQ(rl.At(0, 0), 0x0000FFu);
    EXPECT_EQ(rl.At(1, 0), 0xFF0000u);
}

// The bitmap's own pixels are read only after SetPixelFormat, so any conversion to the new format
// is already in `a`. The reloaded copy must then match it exactly and keep the format.
TEST(BmpCodec, TBitmapSavesAtItsPixelFormat) {
    for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
        TBitmap bmp(10, 6);
        bmp.GetCanvas()->GetBrush()->SetColor(clRed);
        bmp.GetCanvas()->FillRect(TRect(0, 0, 5, 3));
        bmp.SetPixelFormat(pf);
        TMemoryStream ms;
        bmp.SaveToStream(ms);
        ms.SetPosition(0);
        TBitmap back;
        back.LoadFromStream(ms);
        EXPECT_EQ(back.GetPixelFormat(), pf);
        EXPECT_EQ(back.GetWidth(), 10);
        TImageData a = bmp.GetImageData(), b = back.GetImageData();
        EXPECT_EQ(a.Pixels, b.Pixels) << "format " << pf;
    }
}

// The first pass is opaque and must round-trip exactly. The second pass gives every third pixel
// alpha 0. Colour is compared only where alpha is nonzero, so the codec is free to change the
// colour of fully transparent pixels.
TEST(PngCodec, RoundTripWithAndWithoutAlpha) {
    TImageData img = Pattern(13, 7, 100000);
    std::string png = EncodePng(img);
    TImageData back = DecodePng(U(png), png.size());
    EXPECT_FALSE(back.HasAlpha);
    EXPECT_EQ(back.Pixels, img.Pixels);
    img.HasAlpha = true;
    for (size_t i = 0; i < img.Pixels.size(); ++i) img.Pixels[i] |= (i % 3 == 0) ? 0u : 0xFF000000u;
    png = EncodePng(img);
    back = DecodePng(U(png), png.size());
    EXPECT_TRUE(back.HasAlpha);
    for (size_t i = 0; i < img.Pixels.size(); ++i) {
        EXPECT_EQ(back.Pixels[i] >> 24, img.Pixels[i] >> 24);
        if (img.Pixels[i] >> 24) {
            EXPECT_EQ(back.Pixels[i], img.Pixels[i]);
        }
    }
}

// Red runs 0..252 across x, green stays 0x40 and blue runs 0..248 down y. JPEG is lossy, so the
// check is the largest per-channel difference, at most 12 at quality 95.
TEST(JpegCodec, DecodeScaleAndGrayscale) {
    TImageData img;
    img.Width = 64;
    img.Height = 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            img.Pixels.push_back(static_cast<uint32_t>(x * 4) << 16 | 0x4000 | (y * 8));
    std::string jpg = EncodeJpeg(img, 95, false);
    TImageData back = DecodeJpeg(U(jpg), jpg.size());
    ASSERT_EQ(back.Width, 64);
    ASSERT_EQ(back.Height, 32);
    int worst = 0;
    for (size_t i = 0; i < img.Pixels.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            worst = std::max(worst, std::abs(static_cast<int>((img.Pixels[i] >> s) & 255) -
                                             static_cast<int>((back.Pixels[i] >> s) & 255)));
    EXPECT_LE(worst, 12);
    TJpegDecodeOptions half;
    // A scale denominator of 2 halves each side at decode: 64x32 becomes 32x16.
    half.ScaleDenom = 2;
    TImageData small = DecodeJpeg(U(jpg), jpg.size(), half);
    EXPECT_EQ(small.Width, 32);
    EXPECT_EQ(small.Height, 16);
    TJPEGImage j;
    TMemoryStream ms(jpg);
    j.LoadFromStream(ms);
    j.SetGrayscale(true);
    TImageData grey = j.GetImageData();
    for (uint32_t p : grey.Pixels)
        EXPECT_TRUE(((p >> 16) & 255) == (p & 255) && ((p >> 8) & 255) == (p & 255));
    // A quarter scale takes the 64-pixel width to 16.
    j.SetScale(jsQuarter);
    EXPECT_EQ(j.GetWidth(), 16);
}

// When the GIF has a transparent index, opaque pixels come back with alpha 0xFF in the top byte.
// Without one, HasAlpha is false and the top byte stays zero, as in 0x0000FF for (2,0).
TEST(GifCodec, FirstFrameWithTransparency) {
    std::string gif = GifBytes(true);
    TImageData img = DecodeGif(U(gif), gif.size());
    ASSERT_EQ(img.Width, 4);
    ASSERT_EQ(img.Height, 3);
    EXPECT_TRUE(img.HasAlpha);
    EXPECT_EQ(img.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(img.At(1, 0), 0xFF00FF00u);
    EXPECT_EQ(img.At(2, 0) >> 24, 0u) << "transparent index";
    EXPECT_EQ(img.At(0, 2) >> 24, 0u);
    std::string opaque = GifBytes(false);
    TImageData o = DecodeGif(U(opaque), opaque.size());
    EXPECT_FALSE(o.HasAlpha);
    EXPECT_EQ(o.At(2, 0), 0x0000FFu);

    // Drawn onto a white canvas, transparent pixels keep the background.
    TGIFImage g;
    TMemoryStream ms(gif);
    g.LoadFromStream(ms);
    TBitmap bmp(4, 3);
    // The target is never filled, so the white expected at the transparent pixel (2,0) is the new
    // bitmap's own content showing through.
    bmp.GetCanvas()->Draw(0, 0, &g);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(0, 0), clRed);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(2, 0), clWhite);
}

// Every fifth pixel has alpha 0 in both sizes. BestIconImage returns the index of the entry that
// fits the requested size. images[1] is compared exactly, so the colour bits of transparent pixels
// are kept as well.
TEST(IcoCodec, RoundTripAndBestSize) {
    TImageData a = Pattern(16, 16, 100000), b = Pattern(32, 32, 100000);
    for (auto* img : {&a, &b}) {
        img->HasAlpha = true;
        for (size_t i = 0; i < img->Pixels.size(); ++i) img->Pixels[i] |= (i % 5 == 0) ? 0u : 0xFF000000u;
    }
    std::string ico = EncodeIco({a, b});
    auto images = DecodeIco(U(ico), ico.size());
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(BestIconImage(images, 32, 32), 1);
    EXPECT_EQ(BestIconImage(images, 16, 16), 0);
    EXPECT_EQ(images[1].Image.Pixels, b.Pixels);
    TIcon icon;
    TMemoryStream ms(ico);
    icon.LoadFromStream(ms);
    EXPECT_EQ(icon.GetWidth(), 32);
    TBitmap bmp(32, 32);
    bmp.GetCanvas()->GetBrush()->SetColor(clBlue);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 32, 32));
    // Pixel (0,0) is index 0, which is transparent, so the blue fill must stay. Pixel (1,0) is
    // opaque, so it must show the icon's colour once the alpha byte is stripped and the value
    // converted with PixelToColorRef.
    bmp.GetCanvas()->Draw(0, 0, &icon);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(0, 0), clBlue) << "masked pixel";
    EXPECT_EQ(static_cast<uint32_t>(bmp.GetCanvas()->GetPixel(1, 0)), PixelToColorRef(b.At(1, 0) & 0xFFFFFF));
}

TEST(Decoders, MalformedInputRaisesInvalidGraphic) {
    std::string bmp = EncodeBmp(Pattern(8, 8, 16), 4);
    std::string png = EncodePng(Pattern(8, 8, 100000));
    std::string jpg = EncodeJpeg(Pattern(16, 16, 100000), 80, false);
    std::string gif = GifBytes(true);
    std::string ico = EncodeIco({Pattern(16, 16, 100000)});
    // patch32 works on its own copy of the string, so each case changes only one field and nests
    // to change two.
    auto patch32 = [](std::string s, size_t at, uint32_t v) {
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    struct Case {
        const char* Name;
        std::string Data;
    } cases[] = {
        {"empty", ""},
        {"garbage", "not a picture at all"},
        {"bmp truncated", bmp.substr(0, bmp.size() - 20)},
        {"bmp header only", bmp.substr(0, 20)},
        {"bmp huge width", patch32(bmp, 18, 100000)},
        {"bmp zero height", patch32(bmp, 22, 0)},
        {"bmp absurd size", patch32(patch32(bmp, 18, 16384), 22, 16384)},
        {"bmp bad bit count", patch32(bmp, 28, 7)},
        {"bmp bad header size", patch32(bmp, 14, 9999)},
        {"bmp offset past end", patch32(bmp, 10, 1u << 30)},
        {"png truncated", png.substr(0, png.size() / 2)},
        {"png bad crc",
         [&] {
             // Byte 30 lies in the CRC of the first chunk: the 8-byte signature, 4-byte length,
             // 4-byte type and 13 data bytes end at 28, so the CRC takes bytes 29..32.
             std::string s = png;
             s[30] ^= 0x55;
             return s;
         }()},
        {"jpeg truncated", jpg.substr(0, jpg.size() / 2)},
        {"jpeg header only", jpg.substr(0, 4)},
        {"gif truncated", gif.substr(0, gif.size() - 8)},
        {"gif no image", gif.substr(0, 13)},
        {"ico bad offset", patch32(ico, 18, 1u << 30)},
        {"ico truncated", ico.substr(0, 30)},
        {"emf header only",
         [] {
             // The record type is set to 1 and the size at 4 to 88, with the same four bytes at 40
             // that the metafile test writes there. Nothing follows this header, so the stream
             // holds no further records.
             std::string s(88, '\0');
             s[0] = 1;
             s[4] = 88;
             std::memcpy(&s[40], "\x20\x45\x4D\x46", 4);
             return s;
         }()},
    };
    for (const Case& c : cases) {
        TPicture pic;
        TMemoryStream ms(c.Data);
        // TPicture must pick a class from the content and pass on EInvalidGraphic for every case,
        // including empty and unrecognised data.
        EXPECT_THROW(pic.LoadFromStream(ms), EInvalidGraphic) << c.Name;
    }
    EXPECT_THROW(DecodeBmp(U(cases[4].Data), cases[4].Data.size()), EInvalidGraphic);
    EXPECT_THROW(DecodePng(U(cases[10].Data), cases[10].Data.size()), EInvalidGraphic);
    EXPECT_THROW(DecodeJpeg(U(cases[12].Data), cases[12].Data.size()), EInvalidGraphic);
    EXPECT_THROW(DecodeGif(U(cases[14].Data), cases[14].Data.size()), EInvalidGraphic);
    EXPECT_THROW(DecodeIco(U(cases[16].Data), cases[16].Data.size()), EInvalidGraphic);
}

// The automatic key is the bottom-left pixel, here fuchsia from the fill. Drawn at (1,1), source
// (1,0) lands at (2,1) as red and source (2,1) lands at (3,2) as lime. Every other pixel keeps the
// blue background.
TEST(TBitmap, TransparentDrawUsesTheBottomLeftKey) {
    TBitmap src(4, 3);
    TCanvas* c = src.GetCanvas();
    c->GetBrush()->SetColor(clFuchsia);
    c->FillRect(TRect(0, 0, 4, 3));
    c->SetPixel(1, 0, clRed);
    c->SetPixel(2, 1, clLime);
    EXPECT_EQ(src.GetTransparentColor(), clFuchsia);
    EXPECT_EQ(src.GetTransparentMode(), tmAuto);
    src.SetTransparent(true);
    TBitmap dst(6, 5);
    dst.GetCanvas()->GetBrush()->SetColor(clBlue);
    dst.GetCanvas()->FillRect(TRect(0, 0, 6, 5));
    dst.GetCanvas()->Draw(1, 1, &src);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            TColor want = clBlue;
            if (x == 2 && y == 1) want = clRed;
            if (x == 3 && y == 2) want = clLime;
            EXPECT_EQ(dst.GetCanvas()->GetPixel(x, y), want) << x << "," << y;
        }
    // A fixed colour overrides the automatic key.
    src.SetTransparentColor(clRed);
    EXPECT_EQ(src.GetTransparentMode(), tmFixed);
    // The brush is still blue from the earlier fill, so this resets the whole target to blue.
    dst.GetCanvas()->FillRect(TRect(0, 0, 6, 5));
    dst.GetCanvas()->Draw(0, 0, &src);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(1, 0), clBlue);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(0, 0), clFuchsia);
    // Opaque draw copies everything.
    src.SetTransparent(false);
    dst.GetCanvas()->Draw(0, 0, &src);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(1, 0), clRed);
}

// Only pixels exactly equal to the key take the destination brush colour. A colour close to the
// key and plain black are copied unchanged.
TEST(TBitmap, BrushCopyReplacesExactlyTheKey) {
    TBitmap src(3, 1);
    src.GetCanvas()->SetPixel(0, 0, clFuchsia);
    src.GetCanvas()->SetPixel(1, 0, ToColor(0xFE00FF));
    src.GetCanvas()->SetPixel(2, 0, clBlack);
    TBitmap dst(3, 1);
    dst.GetCanvas()->GetBrush()->SetColor(clSilver);
    dst.GetCanvas()->BrushCopy(TRect(0, 0, 3, 1), &src, TRect(0, 0, 3, 1), clFuchsia);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(0, 0), clSilver);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(1, 0), ToColor(0xFE00FF));
    EXPECT_EQ(dst.GetCanvas()->GetPixel(2, 0), clBlack);
}

// A two-colour picture: left half the first colour, right half the second.
TImageData TwoColours(int w, int h, uint32_t left, uint32_t right) {
    TImageData img;
    img.Width = w;
    img.Height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.Pixels.push_back(x < w / 2 ? left : right);
    return img;
}

// The third EncodeBmp argument is the palette. GetMonochrome is expected true only when the
// palette is black and white, in either order. Offset 28 holds the bit count.
TEST(TBitmap, OneBitPicturesKeepTheirPaletteColours) {
    const struct {
        uint32_t A, B;
        bool Monochrome;
    } cases[] = {{0xFF0000, 0x00FF00, false}, // red and green
                 {0x000080, 0xFFFF00, false}, // navy and yellow
                 {0x000000, 0xFFFFFF, true},  // black and white: a monochrome bitmap
                 {0xFFFFFF, 0x000000, true}}; // the same, palette the other way round
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.A) + "/" + std::to_string(c.B));
        const std::string file = EncodeBmp(TwoColours(8, 3, c.A, c.B), 1, {c.A, c.B});
        ASSERT_EQ(file[28], 1); // written at one bit per pixel
        TMemoryStream ms;
        ms.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
        ms.SetPosition(0);
        TBitmap bmp;
        bmp.LoadFromStream(ms);
        EXPECT_EQ(bmp.GetPixelFormat(), pf1bit);
        EXPECT_EQ(bmp.GetMonochrome(), c.Monochrome);
        // Drawn onto a colour surface, the picture shows its own two colours.
        TBitmap target(8, 3);
        target.GetCanvas()->Draw(0, 0, &bmp);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(static_cast<uint32_t>(target.GetCanvas()->GetPixel(0, y)), PixelToColorRef(c.A));
            EXPECT_EQ(static_cast<uint32_t>(target.GetCanvas()->GetPixel(7, y)), PixelToColorRef(c.B));
        }
        // Saved again, it stays a one-bit picture with the same colours.
        TMemoryStream out;
        bmp.SaveToStream(out);
        // The stream's memory is copied into a string so the header byte at 28 and the pixels can
        // be checked again.
        const std::string again(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
        EXPECT_EQ(again[28], 1);
        TImageData back = DecodeBmp(U(again), again.size());
        EXPECT_EQ(back.At(0, 0), c.A);
        EXPECT_EQ(back.At(7, 2), c.B);
    }
}

TEST(TPicture, AOneBitFileWithATwoColourPaletteDrawsItsColours) {
    // mkstemp creates a unique file. The .bmp name built from it is what lets LoadFromFile pick
    // the class by extension, and both files are removed afterwards.
    char path[] = "/tmp/qel_pic1_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string name = std::string(path) + ".bmp";
    const std::string file = EncodeBmp(TwoColours(6, 4, 0x0000FF, 0xFF8000), 1, {0x0000FF, 0xFF8000});
    {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    TPicture pic;
    // The file is fully loaded before it is removed on the next line.
    pic.LoadFromFile(name);
    std::remove(name.c_str());
    std::remove(path);
    ASSERT_TRUE(pic.GetGraphic());
    TBitmap target(6, 4);
    target.GetCanvas()->Draw(0, 0, pic.GetGraphic());
    EXPECT_EQ(static_cast<uint32_t>(target.GetCanvas()->GetPixel(1, 1)), PixelToColorRef(0x0000FF));
    EXPECT_EQ(static_cast<uint32_t>(target.GetCanvas()->GetPixel(4, 2)), PixelToColorRef(0xFF8000));
}

TEST(TBitmap, MonochromeMasksKeepTheirRules) {
    // A mask made from a colour picture and a 1-bit black-and-white bitmap stay monochrome: drawn
    // onto colour, their bits take the canvas's text and background colours.
    TBitmap mask(4, 1);
    mask.SetMonochrome(true);
    EXPECT_TRUE(mask.GetMonochrome());
    mask.GetCanvas()->SetPixel(0, 0, clBlack);
    mask.GetCanvas()->SetPixel(1, 0, clWhite);
    // Red is neither black nor white, so the test asks only that the stored bit reads back as one
    // of those two.
    mask.GetCanvas()->SetPixel(2, 0, clRed); // not black or white: a bit by the colour rule
    EXPECT_EQ(mask.GetCanvas()->GetPixel(0, 0), clBlack);
    EXPECT_EQ(mask.GetCanvas()->GetPixel(1, 0), clWhite);
    EXPECT_TRUE(mask.GetCanvas()->GetPixel(2, 0) == clBlack || mask.GetCanvas()->GetPixel(2, 0) == clWhite);
    TMemoryStream ms;
    mask.SaveToStream(ms);
    ms.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(ms);
    EXPECT_TRUE(back.GetMonochrome());
    EXPECT_EQ(back.GetCanvas()->GetPixel(0, 0), clBlack);
    EXPECT_EQ(back.GetCanvas()->GetPixel(1, 0), clWhite);
}

// Each case writes a different file-size field at offset 2, and the picture starts at offset 2 of
// the stream. The loader must size the picture from its headers and rows, not from that field. For
// 5x3 at 4 bits, a row is 20 bits = 3 bytes padded to 4, so there are 12 bytes of pixels.
TEST(TBitmap, LoadFromStreamTrustsTheDataNotTheFileSizeField) {
    const std::string good = EncodeBmp(Pattern(5, 3, 16), 4);
    const std::string tail = "NEXT";
    auto withSize = [&](uint32_t size) {
        std::string d = good;
        std::memcpy(&d[2], &size, 4);
        return d + tail; // something else follows the picture in the stream
    };
    const uint32_t real = static_cast<uint32_t>(good.size());
    const struct {
        const char* What;
        uint32_t Size;
    } cases[] = {{"correct", real},
                 {"zero", 0},
                 {"too small", 40},
                 {"one short", real - 1},
                 {"beyond the stream", real + 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string d = withSize(c.Size);
        TMemoryStream ms;
        ms.WriteBuffer("ab", 2); // the picture starts inside the stream
        ms.WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
        ms.SetPosition(2);
        TBitmap bmp;
        ASSERT_NO_THROW(bmp.LoadFromStream(ms));
        EXPECT_EQ(bmp.GetWidth(), 5);
        EXPECT_EQ(bmp.GetHeight(), 3);
        EXPECT_EQ(bmp.GetImageData().Pixels, Pattern(5, 3, 16).Pixels);
        // The stream stands right after the picture.
        char next[4] = {};
        EXPECT_EQ(ms.Read(next, 4), 4);
        EXPECT_EQ(std::string(next, 4), tail);
    }
    // Data that ends inside the picture is still refused.
    TMemoryStream cut;
    // Cutting 6 bytes removes part of the last pixel row, so the data itself is short and loading
    // must fail.
    cut.WriteBuffer(good.data(), static_cast<int64_t>(good.size()) - 6);
    cut.SetPosition(0);
    TBitmap bmp;
    EXPECT_THROW(bmp.LoadFromStream(cut), EInvalidGraphic);
}

// The expected values are c*255/1023 rounded to nearest: 3 gives 0.75 and so 1, 2 gives 0.498 and
// so 0, 7 gives 1.74 and so 2, 1021 gives 254.5 and so 255, and 515 gives 128.4 and so 128.
TEST(BmpCodec, WideColourChannelsRoundToEightBits) {
    // 32 bits per pixel with bit fields of 10 bits per channel (red 20..29, green 10..19, blue 0..9).
    const struct {
        uint32_t Channel, Expected;
    } cases[] = {{0, 0},      {3, 1},     {7, 2},     {512, 128}, {1021, 255},
                 {1023, 255}, {514, 128}, {515, 128}, {2, 0}};
    std::string d(14 + 40 + 12, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    const int n = static_cast<int>(std::size(cases));
    d[0] = 'B', d[1] = 'M';
    put32(10, 14 + 40 + 12);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(n));
    put32(22, 1);
    d[26] = 1;
    d[28] = 32;
    // Compression 3 means the three 32-bit masks at 54, 58 and 62 follow the 40-byte header, so
    // the pixels start at 66. A row of 9 pixels is 36 bytes, already a multiple of 4.
    put32(30, 3); // bit fields
    put32(54, 0x3FF00000);
    put32(58, 0x000FFC00);
    put32(62, 0x000003FF);
    for (const auto& c : cases) {
        const uint32_t v = c.Channel << 20 | c.Channel << 10 | c.Channel;
        d.append(reinterpret_cast<const char*>(&v), 4);
    }
    put32(2, static_cast<uint32_t>(d.size()));
    TImageData img = DecodeBmp(U(d), d.size());
    for (int i = 0; i < n; ++i) {
        const uint32_t e = cases[i].Expected;
        EXPECT_EQ(img.At(i, 0), e << 16 | e << 8 | e) << "channel value " << cases[i].Channel;
    }
}

// Assign makes an independent copy, so drawing on `copy` must leave `bmp` white. Mask(clRed) turns
// the bitmap monochrome with red pixels white and all others black.
TEST(TBitmap, MaskMonochromeAssignAndResize) {
    TBitmap bmp(4, 2);
    bmp.GetCanvas()->SetPixel(0, 0, clRed);
    TBitmap copy;
    copy.Assign(&bmp);
    copy.GetCanvas()->SetPixel(1, 1, clBlue);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(1, 1), clWhite) << "assign copies";
    bmp.Mask(clRed);
    EXPECT_TRUE(bmp.GetMonochrome());
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(0, 0), clWhite);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(1, 0), clBlack);
    // Growing keeps the old pixels at their positions and fills the new area with white.
    copy.SetSize(6, 3);
    EXPECT_EQ(copy.GetCanvas()->GetPixel(0, 0), clRed);
    EXPECT_EQ(copy.GetCanvas()->GetPixel(5, 2), clWhite);
    // Rows run 0..2 after the resize, so row 3 is out of range. The row pointer holds 32-bit
    // 0xRRGGBB pixels, so writing 0x00FF00 reads back as lime.
    EXPECT_THROW(copy.ScanLine(3), EInvalidGraphic);
    static_cast<uint32_t*>(copy.ScanLine(2))[5] = 0x00FF00;
    EXPECT_EQ(copy.GetCanvas()->GetPixel(5, 2), clLime);
}

TEST(TPicture, FilesByExtensionAndFormData) {
    char path[] = "/tmp/qel_pic_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string base = path;
    TBitmap bmp(5, 4);
    bmp.GetCanvas()->SetPixel(2, 2, clRed);
    bmp.SaveToFile(base + ".bmp");
    TPicture pic;
    int changes = 0;
    // The handler checks that the sender is the picture itself and counts calls, so the load must
    // fire it at least once.
    pic.SetOnChange([&](TObject* s) {
        EXPECT_EQ(s, &pic);
        ++changes;
    });
    pic.LoadFromFile(base + ".bmp");
    ASSERT_TRUE(pic.GetGraphic());
    EXPECT_EQ(pic.GetGraphic()->ClassName(), "TBitmap");
    EXPECT_EQ(pic.GetWidth(), 5);
    EXPECT_GT(changes, 0);
    // Content saved under an unregistered extension is still recognised by its signature.
    std::rename((base + ".bmp").c_str(), (base + ".dat").c_str());
    pic.LoadFromFile(base + ".dat");
    EXPECT_EQ(pic.GetHeight(), 4);
    std::remove((base + ".dat").c_str());
    {
        FILE* f = std::fopen((base + ".xyz").c_str(), "wb");
        std::fputs("nothing", f);
        std::fclose(f);
    }
    try {
        pic.LoadFromFile(base + ".xyz");
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
    }
    std::remove((base + ".xyz").c_str());
    std::remove(path);

    TMemoryStream data;
    // WriteData and ReadData must round-trip the class and its pixels, so the red pixel at (2,2)
    // survives.
    pic.WriteData(data);
    data.SetPosition(0);
    TPicture back;
    back.ReadData(data);
    ASSERT_TRUE(back.GetGraphic());
    EXPECT_EQ(back.GetBitmap()->GetCanvas()->GetPixel(2, 2), clRed);
    // The typed accessor replaces another class.
    EXPECT_TRUE(back.GetIcon()->Empty());

    std::string filter = TPicture::GraphicFilter(nullptr);
    EXPECT_EQ(filter.rfind("All (", 0), 0u);
    EXPECT_NE(filter.find("Bitmaps (*.bmp)|*.bmp"), std::string::npos);
    // Extensions are matched without regard to case and with or without the leading dot.
    EXPECT_EQ(TPicture::ClassForExtension(".JPG"), TJPEGImage::StaticClass());
    // Registration is process-wide, so GIF is registered again at the end for any later test.
    TPicture::UnregisterGraphicClass(TGIFImage::StaticClass());
    EXPECT_EQ(TPicture::ClassForExtension("gif"), nullptr);
    TPicture::RegisterFileFormat("gif", "GIF Image", TGIFImage::StaticClass());
    EXPECT_EQ(TPicture::ClassForExtension("gif"), TGIFImage::StaticClass());
}

TEST(TMetafile, EnhancedRecordsPlayOntoACanvas) {
    // Header (bounds 0,0..19,19) + CREATEBRUSHINDIRECT(1, solid red) + SELECTOBJECT(1) + RECTANGLE + EOF.
    std::string s;
    auto put = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    put(1), put(88);
    put(0), put(0), put(19), put(19);   // bounds
    put(0), put(0), put(529), put(529); // frame in 0.01 mm (20 px)
    put(0x464D4520), put(0x10000), put(0), put(5), put(0), put(0), put(0), put(0);
    put(1024), put(768), put(320), put(240); // reference device
    put(39), put(24), put(1), put(0), put(0x0000FF), put(0);
    put(37), put(12), put(1);
    // The rectangle runs from 5,5 to 15,15, so (10,10) is filled red, (5,5) lies on the outline,
    // and (2,2) is outside it.
    put(43), put(24), put(5), put(5), put(15), put(15);
    put(14), put(20), put(0), put(16), put(20);
    TMetafile m;
    TMemoryStream ms(s);
    m.LoadFromStream(ms);
    EXPECT_EQ(m.GetWidth(), 20);
    EXPECT_TRUE(m.GetEnhanced());
    TBitmap bmp(20, 20);
    bmp.GetCanvas()->Draw(0, 0, &m);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(10, 10), clRed);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(5, 5), clBlack) << "outline with the stock black pen";
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(2, 2), clWhite);
    // An unknown record refuses the file and keeps the old picture.
    std::string bad = s;
    uint32_t odd = 121;
    // Offset 88 is the type of the first record after the header. The failed load must leave the
    // earlier content, so the record count stays 3.
    std::memcpy(&bad[88], &odd, 4);
    TMemoryStream bs(bad);
    EXPECT_THROW(m.LoadFromStream(bs), EInvalidGraphic);
    EXPECT_EQ(m.RecordCount(), 3);
}

TEST(Snapshots, SavePngWritesAReadableFile) {
    TBitmap bmp(3, 2);
    bmp.GetCanvas()->SetPixel(1, 1, clBlue);
    // TempDir is the test framework's scratch directory. The pixel read back is 0x0000FF, blue in
    // the 0xRRGGBB order that the image data uses.
    std::string path = testing::TempDir() + "/qel_snapshot.png";
    SavePng(bmp, path);
    TPngImage png;
    png.LoadFromFile(path);
    EXPECT_EQ(png.GetImageData().At(1, 1), 0x0000FFu);
    std::remove(path.c_str());
}
