// TGraphic, TBitmap, TBitmapCanvas and the graphic resource table.
#include "platform/graphics/bitmap.h"

#include "platform/core/resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace qel {

// Reads everything from the current position to the end of the stream; a short read shrinks the
// string to the bytes actually read, and a negative count gives an empty string. For example, size
// 100 at position 90 asks for 10 bytes.
std::string ReadRest(TStream& stream) {
    int64_t size = stream.Size() - stream.Position();
    if (size <= 0) return {};
    std::string s(static_cast<size_t>(size), '\0');
    int64_t got = stream.Read(s.data(), size);
    s.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    return s;
}

// ---- TGraphic -----------------------------------------------------------------------------------------

void TGraphic::SetTransparent(bool v) {
    // Only a real change marks the graphic modified and fires the change event.
    if (v == FTransparent) return;
    FTransparent = v;
    Changed(this);
}

// Setting true goes through Changed, so the change event fires as well; setting false only clears
// the flag and notifies nobody.
void TGraphic::SetModified(bool v) {
    if (v)
        Changed(this);
    else
        FModified = false;
}

void TGraphic::Changed(TObject*) {
    FModified = true;
    FOnChange(this);
}

// The file is opened for reading without denying other openers access.
void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream fs(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(fs);
}

// Encodes into memory first, so an exception from SaveToStream leaves any existing file alone;
// fmCreate would otherwise already have truncated it.
void TGraphic::SaveToFile(const std::string& fileName) {
    TMemoryStream ms;
    SaveToStream(ms);
    TFileStream fs(fileName, fmCreate);
    // Rewinds so the copy starts at the first encoded byte rather than at the end where
    // SaveToStream left the position.
    ms.SetPosition(0);
    fs.CopyFrom(ms, 0);
}

QEL_IMPLEMENT_CLASS(TGraphic)

// ---- TBitmapCanvas ------------------------------------------------------------------------------------

TBitmapCanvas::TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
TBitmapCanvas::~TBitmapCanvas() {
    FreeContext();
}

// The canvas is detached from the DC first, and the DC's original bitmap is selected back before
// DeleteDC so our bitmap is no longer selected anywhere. Both fields are cleared so a later
// CreateHandle starts afresh.
void TBitmapCanvas::FreeContext() {
    if (!FDC) return;
    SetHandle(nullptr);
    if (FOldBitmap) SelectObject(FDC, FOldBitmap);
    DeleteDC(FDC);
    FDC = nullptr;
    FOldBitmap = nullptr;
}

// Creates a memory DC compatible with the screen. If creation fails, the canvas stays without a
// handle. FOldBitmap keeps the DC's own original bitmap, which is later restored by FreeContext or
// Reselect.
void TBitmapCanvas::CreateHandle() {
    if (FDC) return;
    FDC = CreateCompatibleDC(nullptr);
    if (!FDC) return;
    if (HBITMAP bmp = FBitmap->GetHandle()) FOldBitmap = SelectObject(FDC, bmp);
    SetHandle(FDC);
}

// Called by NewSurface after the surface has changed. GetHandle builds the new HBITMAP from the
// new DIB. The object returned by the swap is kept only if nothing is recorded yet, because once
// our bitmap is selected the returned object is our previous bitmap, not the DC's original. With
// no surface, the original is selected back so the old handle can be deleted.
void TBitmapCanvas::Reselect() {
    if (!FDC) return;
    HBITMAP bmp = FBitmap->GetHandle();
    if (bmp) {
        HGDIOBJ old = SelectObject(FDC, bmp);
        if (!FOldBitmap) FOldBitmap = old;
    } else if (FOldBitmap) {
        SelectObject(FDC, FOldBitmap);
        FOldBitmap = nullptr;
    }
}

void TBitmapCanvas::Changing() {
    inherited::Changing();
}
// Drawing through the canvas marks the owning bitmap modified and fires its change event.
void TBitmapCanvas::Changed() {
    inherited::Changed();
    FBitmap->Changed(FBitmap);
}

QEL_IMPLEMENT_CLASS(TBitmapCanvas)

// ---- TBitmap ------------------------------------------------------------------------------------------

TBitmap::TBitmap() = default;
// Negative sizes are clamped by SetSize; a zero side leaves the bitmap empty.
TBitmap::TBitmap(int width, int height) {
    SetSize(width, height);
}

// The canvas goes first: its FreeContext deselects FHandle from the memory DC before DeleteObject
// releases it.
TBitmap::~TBitmap() {
    FCanvas.reset();
    if (FHandle) DeleteObject(FHandle);
}

void TBitmap::Changed(TObject* sender) {
    inherited::Changed(sender);
}

// Every replacement of the pixel surface passes through here. The handle is dropped so GetHandle
// rebuilds it lazily from the new DIB, and the canvas reselects before the old handle is deleted,
// since a bitmap still selected into a DC cannot be freed. A null DIB leaves the bitmap empty.
void TBitmap::NewSurface(TDibPtr dib) {
    HBITMAP old = FHandle;
    FHandle = nullptr;
    FDib = std::move(dib);
    if (FCanvas) FCanvas->Reselect();
    if (old) DeleteObject(old);
}

// Returns null while the bitmap has no DIB; otherwise the HBITMAP is made on first request and
// reused until NewSurface drops it.
HBITMAP TBitmap::GetHandle() {
    if (!FHandle && FDib) FHandle = CreateBitmapFromDib(FDib);
    return FHandle;
}

// Builds a fresh DIB by copying rows from the DIB read out of `handle`; `handle` is never stored
// as FHandle. Mono rows hold one byte per pixel and colour rows four, so a width of 10 copies 10
// or 40 bytes per row.
void TBitmap::SetHandle(HBITMAP handle) {
    TDibPtr src = GetBitmapDib(handle);
    // An unreadable or zero-sized source empties the bitmap but still fires the change event.
    if (!src || src->Width() <= 0 || src->Height() <= 0) {
        NewSurface(nullptr);
        Changed(this);
        return;
    }
    auto dib = std::make_shared<TDib>(src->Width(), src->Height(), src->Format());
    {
        TSurfaceLock lock(src.get());
        for (int y = 0; y < src->Height(); ++y)
            std::memcpy(src->IsMono() ? static_cast<void*>(dib->MonoRow(y)) : static_cast<void*>(dib->Row(y)),
                        src->IsMono() ? static_cast<const void*>(src->MonoRow(y))
                                      : static_cast<const void*>(src->Row(y)),
                        src->IsMono() ? static_cast<size_t>(src->Width())
                                      : static_cast<size_t>(src->Width()) * 4);
    }
    // Any earlier pixel format is discarded: the result is pf1bit for a mono source and pfDevice
    // otherwise.
    FPixelFormat = dib->IsMono() ? pf1bit : pfDevice;
    NewSurface(dib);
    Changed(this);
}

// The canvas is created on first use and owned by the bitmap.
TCanvas* TBitmap::GetCanvas() {
    if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
    return FCanvas.get();
}

// Negative sizes clamp to 0, and an unchanged size returns with no change event. The area check
// runs in 64 bits so w*h cannot overflow int.
void TBitmap::SetSize(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == GetWidth() && h == GetHeight()) return;
    if (w == 0 || h == 0) {
        NewSurface(nullptr);
        Changed(this);
        return;
    }
    if (static_cast<int64_t>(w) * h > MaxImageSide * MaxImageSide)
        throw EOutOfResources("Out of system resources");
    // Keeps the current monochrome state, or for an empty bitmap the one implied by FPixelFormat.
    // The new colour surface starts white and the old pixels are copied into the overlapping
    // top-left area: growing 4×3 to 6×5 copies three rows of 4 pixels (16 bytes each) and leaves
    // the rest white.
    bool mono = FDib ? FDib->IsMono() : FPixelFormat == pf1bit;
    auto dib = std::make_shared<TDib>(w, h, mono ? TDibFormat::Mono1 : TDibFormat::Color32);
    dib->Fill(0xFFFFFF);
    if (FDib) {
        TSurfaceLock lock(FDib.get());
        int cw = std::min(w, FDib->Width()), ch = std::min(h, FDib->Height());
        for (int y = 0; y < ch; ++y) {
            if (mono)
                std::memcpy(dib->MonoRow(y), FDib->MonoRow(y), static_cast<size_t>(cw));
            else
                std::memcpy(dib->Row(y), FDib->Row(y), static_cast<size_t>(cw) * 4);
        }
    }
    NewSurface(dib);
    Changed(this);
}

// Handles three cases: another TBitmap is deep-copied along with its format, transparency and
// palette; a null source empties the bitmap; any other TGraphic is converted through its image
// data or by drawing it. Self-assignment does nothing.
void TBitmap::Assign(TPersistent* source) {
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        if (b == this) return;
        TDibPtr copy;
        if (b->FDib) {
            copy = std::make_shared<TDib>(b->FDib->Width(), b->FDib->Height(), b->FDib->Format());
            TSurfaceLock lock(b->FDib.get());
            for (int y = 0; y < copy->Height(); ++y) {
                if (copy->IsMono())
                    std::memcpy(copy->MonoRow(y), b->FDib->MonoRow(y), static_cast<size_t>(copy->Width()));
                else
                    std::memcpy(copy->Row(y), b->FDib->Row(y), static_cast<size_t>(copy->Width()) * 4);
            }
        }
        FPixelFormat = b->FPixelFormat;
        FTransparentColor = b->FTransparentColor;
        FTransparentMode = b->FTransparentMode;
        FTransparent = b->FTransparent;
        FPalette = b->FPalette;
        NewSurface(copy);
        Changed(this);
        return;
    }
    if (!source) {
        NewSurface(nullptr);
        Changed(this);
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        TImageData img = g->GetImageData();
        if (!img.Empty()) {
            // The mix formula rounds to nearest: for c=0 and a=128 it gives (0+255*127+127)/255 =
            // 127. a=255 keeps c and a=0 gives 255 (white). The rebuilt pixel leaves the top byte
            // zero.
            if (img.HasAlpha) {
                // Composite over white, as drawing onto a fresh bitmap would.
                for (auto& p : img.Pixels) {
                    uint32_t a = p >> 24;
                    auto mix = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                    p = mix((p >> 16) & 255) << 16 | mix((p >> 8) & 255) << 8 | mix(p & 255);
                }
                img.HasAlpha = false;
            }
            SetImageData(img);
        } else if (!g->Empty()) {
            NewSurface(nullptr);
            SetSize(g->GetWidth(), g->GetHeight());
            g->Draw(GetCanvas(), TRect(0, 0, g->GetWidth(), g->GetHeight()));
        } else {
            NewSurface(nullptr);
        }
        // Set directly rather than through SetTransparent, so a single change event covers the
        // whole assignment.
        FTransparent = g->GetTransparent();
        Changed(this);
        return;
    }
    inherited::Assign(source);
}

// Reduces the colours of a colour surface in place; empty or mono bitmaps are left unchanged. For
// pf8bit the count stops once it exceeds 256, and a picture with at most 256 distinct colours is
// left exact. Otherwise each distinct colour is mapped once to its nearest standard-palette entry
// and cached in memo.
void TBitmap::Quantize(TPixelFormat pf) {
    if (!FDib || FDib->IsMono()) return;
    TSurfaceLock lock(FDib.get());
    int w = FDib->Width(), h = FDib->Height();
    switch (pf) {
    case pf4bit:
    case pf8bit: {
        const std::vector<uint32_t>* pal = &StandardPalette(pf == pf4bit ? 4 : 8);
        if (pf == pf8bit) {
            // Exact when the picture has at most 256 colours.
            std::set<uint32_t> colors;
            for (int y = 0; y < h && colors.size() <= 256; ++y)
                for (int x = 0; x < w && colors.size() <= 256; ++x) colors.insert(FDib->Row(y)[x] & 0xFFFFFF);
            if (colors.size() <= 256) return;
        }
        std::map<uint32_t, uint32_t> memo;
        for (int y = 0; y < h; ++y) {
            uint32_t* row = FDib->Row(y);
            for (int x = 0; x < w; ++x) {
                uint32_t c = row[x] & 0xFFFFFF;
                auto it = memo.find(c);
                if (it == memo.end()) it = memo.emplace(c, (*pal)[NearestPaletteIndex(*pal, c)]).first;
                row[x] = it->second;
            }
        }
        break;
    }
    // Each channel is cut to 5 bits (6 for green in pf16bit) and widened back by repeating its top
    // bits in the low bits, so 255 stays 255. For red 200: 200>>3 gives 25, and (25<<3)|(25>>2) =
    // 200|6 = 206.
    case pf15bit:
    case pf16bit: {
        bool six = pf == pf16bit;
        for (int y = 0; y < h; ++y) {
            uint32_t* row = FDib->Row(y);
            for (int x = 0; x < w; ++x) {
                uint32_t c = row[x];
                uint32_t r = (c >> 19) & 31, g = six ? (c >> 10) & 63 : (c >> 11) & 31, b = (c >> 3) & 31;
                r = (r << 3) | (r >> 2);
                g = six ? (g << 2) | (g >> 4) : (g << 3) | (g >> 2);
                b = (b << 3) | (b >> 2);
                row[x] = r << 16 | g << 8 | b;
            }
        }
        break;
    }
    // Other formats leave the pixels untouched.
    default: break;
    }
}

// pf1bit converts to mono. Leaving mono sets FPixelFormat before SetMonochrome(false), so its
// fallback to pfDevice does not replace the requested format. That path fires a change event of
// its own before the final one. Quantize ignores formats other than 4, 8, 15 and 16 bits.
void TBitmap::SetPixelFormat(TPixelFormat pf) {
    if (pf == FPixelFormat) return;
    if (pf == pf1bit) {
        FPixelFormat = pf;
        SetMonochrome(true);
        Changed(this);
        return;
    }
    if (FDib && FDib->IsMono()) {
        FPixelFormat = pf;
        SetMonochrome(false);
    }
    FPixelFormat = pf;
    Quantize(pf);
    Changed(this);
}

// An empty bitmap only records the format. Going to mono uses MonoBitOfPixel for each pixel. Going
// back to colour turns a set bit into white and a clear bit into black.
void TBitmap::SetMonochrome(bool v) {
    if (!FDib) {
        if (v)
            FPixelFormat = pf1bit;
        else if (FPixelFormat == pf1bit)
            FPixelFormat = pfDevice;
        return;
    }
    if (v == FDib->IsMono()) return;
    int w = FDib->Width(), h = FDib->Height();
    auto dib = std::make_shared<TDib>(w, h, v ? TDibFormat::Mono1 : TDibFormat::Color32);
    {
        TSurfaceLock lock(FDib.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (v)
                    dib->MonoRow(y)[x] = MonoBitOfPixel(FDib->Row(y)[x]) ? 1 : 0;
                else
                    dib->Row(y)[x] = FDib->MonoRow(y)[x] ? 0xFFFFFF : 0;
            }
    }
    if (v)
        FPixelFormat = pf1bit;
    else if (FPixelFormat == pf1bit)
        FPixelFormat = pfDevice;
    NewSurface(dib);
    Changed(this);
}

// A fixed mode with a real colour returns that colour. Otherwise, including fixed mode holding
// clDefault, the bottom-left pixel (x 0, last row) is used, and an empty bitmap gives clDefault.
TColor TBitmap::GetTransparentColor() const {
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
    if (!FDib) return clDefault;
    uint32_t p = FDib->GetPixel(0, FDib->Height() - 1);
    return ToColor(static_cast<int64_t>(PixelToColorRef(p)));
}

// clDefault means auto mode and any other colour means fixed mode. The call is a no-op only when
// both the colour and that implied mode already match.
void TBitmap::SetTransparentColor(TColor c) {
    if (c == FTransparentColor && FTransparentMode == (c == clDefault ? tmAuto : tmFixed)) return;
    FTransparentColor = c;
    FTransparentMode = c == clDefault ? tmAuto : tmFixed;
    Changed(this);
}

// Switching to fixed freezes the colour auto mode currently yields, read before the mode changes.
// Switching to auto discards the stored colour.
void TBitmap::SetTransparentMode(TTransparentMode m) {
    if (m == FTransparentMode) return;
    if (m == tmAuto) {
        FTransparentColor = clDefault;
        FTransparentMode = tmAuto;
    } else {
        FTransparentColor = GetTransparentColor();
        FTransparentMode = tmFixed;
    }
    Changed(this);
}

// The change event fires before the pointer is handed out, since callers write through it. Mono
// rows hold one byte per pixel and colour rows one uint32_t per pixel.
void* TBitmap::ScanLine(int y) {
    if (!FDib || y < 0 || y >= FDib->Height()) throw EInvalidGraphic("Scan line index out of range");
    Changed(this);
    return FDib->IsMono() ? static_cast<void*>(FDib->MonoRow(y)) : static_cast<void*>(FDib->Row(y));
}

// Replaces the image with a 1-bit mask: 1 where the pixel equals `color` exactly, with mono pixels
// read as white or black and the top byte ignored.
void TBitmap::Mask(TColor color) {
    if (!FDib) return;
    int w = FDib->Width(), h = FDib->Height();
    auto dib = std::make_shared<TDib>(w, h, TDibFormat::Mono1);
    uint32_t key = ColorRefToPixel(ColorRef(color));
    {
        TSurfaceLock lock(FDib.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p =
                    FDib->IsMono() ? (FDib->MonoRow(y)[x] ? 0xFFFFFFu : 0u) : (FDib->Row(y)[x] & 0xFFFFFF);
                dib->MonoRow(y)[x] = p == key ? 1 : 0;
            }
    }
    FPixelFormat = pf1bit;
    NewSurface(dib);
    Changed(this);
}

// Flattens the surface row-major into 24-bit values with the top byte cleared, and carries the
// depth SaveBits would write plus the stored palette.
TImageData TBitmap::GetImageData() const {
    TImageData img;
    if (!FDib) return img;
    img.Width = FDib->Width();
    img.Height = FDib->Height();
    img.Pixels.resize(static_cast<size_t>(img.Width) * img.Height);
    TSurfaceLock lock(FDib.get());
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x)
            img.Pixels[static_cast<size_t>(y) * img.Width + x] =
                FDib->IsMono() ? (FDib->MonoRow(y)[x] ? 0xFFFFFFu : 0u) : (FDib->Row(y)[x] & 0xFFFFFF);
    img.BitsPerPixel = SaveBits();
    img.Palette = FPalette;
    return img;
}

namespace {

// Fewer than two entries counts as black and white. Otherwise only the first two entries are
// checked, ignoring the top byte, and they must be black and white in either order.
bool IsBlackAndWhitePalette(const std::vector<uint32_t>& palette) {
    if (palette.size() < 2) return true;
    const uint32_t a = palette[0] & 0xFFFFFF, b = palette[1] & 0xFFFFFF;
    return (a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0);
}

} // namespace

void TBitmap::SetImageData(const TImageData& image) {
    if (image.Empty()) {
        NewSurface(nullptr);
        Changed(this);
        return;
    }
    // A 1-bit image is a monochrome bitmap (masks, pattern brushes: black and white by the platform's
    // rules) only when its palette is black and white; other two-colour images keep their colours.
    bool mono = image.BitsPerPixel == 1 && IsBlackAndWhitePalette(image.Palette);
    auto dib =
        std::make_shared<TDib>(image.Width, image.Height, mono ? TDibFormat::Mono1 : TDibFormat::Color32);
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            uint32_t p = image.At(x, y) & 0xFFFFFF;
            if (mono)
                dib->MonoRow(y)[x] = MonoBitOfPixel(p) ? 1 : 0;
            else
                dib->Row(y)[x] = p;
        }
    // A 16-bit image always becomes pf16bit, never pf15bit; unlisted depths fall back to pfDevice.
    switch (image.BitsPerPixel) {
    case 1: FPixelFormat = pf1bit; break;
    case 4: FPixelFormat = pf4bit; break;
    case 8: FPixelFormat = pf8bit; break;
    case 16: FPixelFormat = pf16bit; break;
    case 24: FPixelFormat = pf24bit; break;
    case 32: FPixelFormat = pf32bit; break;
    default: FPixelFormat = pfDevice; break;
    }
    FPalette = image.Palette;
    NewSurface(dib);
    Changed(this);
}

// pf15bit and pf16bit both save as 16 bits. pf24bit, pfDevice and the rest save as 24, or as 1
// when the surface is mono.
int TBitmap::SaveBits() const {
    switch (FPixelFormat) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return FDib && FDib->IsMono() ? 1 : 24;
    }
}

// After checking the 14-byte file header for "BM", the stream is rewound to the start and
// everything left is read for the decoder.
void TBitmap::LoadFromStream(TStream& stream) {
    int64_t start = stream.Position();
    uint8_t head[14];
    int64_t got = stream.Read(head, 14);
    if (got != 14 || head[0] != 'B' || head[1] != 'M') throw EInvalidGraphic("Bitmap image is not valid");
    // The file-size field is zero or wrong in many valid files: the decoder is given everything up to
    // the end of the stream and takes what the headers say the image needs.
    const int64_t remaining = std::max<int64_t>(stream.Size() - start, 0);
    std::string data(static_cast<size_t>(remaining), '\0');
    stream.SetPosition(start);
    int64_t n = stream.Read(data.data(), remaining);
    data.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
    size_t used = 0;
    // The decoder reports in `used` how many bytes the image actually took.
    TImageData img = DecodeBmp(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &used);
    // The stream is left after the image: after the size the file declares when that covers the
    // image and lies within the stream, else right after the bits the image needed.
    const uint32_t declared =
        head[2] | (head[3] << 8) | (head[4] << 16) | (static_cast<uint32_t>(head[5]) << 24);
    stream.SetPosition(start +
                       static_cast<int64_t>(declared >= used && declared <= data.size() ? declared : used));
    SetImageData(img);
}

// An empty bitmap writes nothing. A 1-bit save from a colour surface keeps a two-entry palette; a
// mono surface always saves black and white. Depths up to 8 use the stored palette, and deeper
// images get none.
void TBitmap::SaveToStream(TStream& stream) {
    if (!FDib) return;
    TImageData img = GetImageData();
    std::vector<uint32_t> pal;
    if (SaveBits() == 1)
        pal = !FDib->IsMono() && FPalette.size() == 2 ? FPalette : std::vector<uint32_t>{0x000000, 0xFFFFFF};
    else if (SaveBits() <= 8)
        pal = FPalette;
    std::string bmp = EncodeBmp(img, SaveBits(), pal);
    stream.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
}

// Reads the layout WriteData writes: a 4-byte little-endian length, then that many BMP bytes.
// Length 0 empties the bitmap. A length beyond what remains throws before anything is allocated,
// and decoding runs on a memory copy so it cannot read past the block.
void TBitmap::ReadData(TStream& stream) {
    uint8_t sz[4];
    stream.ReadBuffer(sz, 4);
    uint32_t size = sz[0] | (sz[1] << 8) | (sz[2] << 16) | (static_cast<uint32_t>(sz[3]) << 24);
    if (size == 0) {
        NewSurface(nullptr);
        Changed(this);
        return;
    }
    if (size > stream.Size() - stream.Position()) throw EInvalidGraphic("Bitmap image is not valid");
    std::string data(size, '\0');
    stream.ReadBuffer(data.data(), size);
    TMemoryStream ms(data);
    LoadFromStream(ms);
}

// An empty bitmap writes only a zero length, which ReadData reads back as empty.
void TBitmap::WriteData(TStream& stream) {
    TMemoryStream ms;
    SaveToStream(ms);
    uint32_t size = static_cast<uint32_t>(ms.Size());
    uint8_t sz[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                     static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    stream.WriteBuffer(sz, 4);
    if (size) stream.WriteBuffer(ms.Memory(), size);
}

// `instance` is ignored. Data beginning with "BM" is decoded as a full BMP file, and anything else
// as a headerless DIB.
void TBitmap::LoadFromResourceName(void*, std::string_view name) {
    std::string data;
    if (!FindGraphicResource("BITMAP", name, data))
        throw EResNotFound("Resource " + std::string(name) + " not found");
    auto* p = reinterpret_cast<const uint8_t*>(data.data());
    TImageData img = (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') ? DecodeBmp(p, data.size())
                                                                            : DecodeDib(p, data.size());
    SetImageData(img);
}

// Numeric IDs become names of the form "#<id>", e.g. 101 becomes "#101".
void TBitmap::LoadFromResourceID(void* instance, int id) {
    LoadFromResourceName(instance, "#" + std::to_string(id));
}

// Nothing is drawn for an empty bitmap or a null canvas. Transparent colour bitmaps are keyed out
// with TransparentBlt, while mono bitmaps always draw opaque.
void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
    if (!FDib || !canvas) return;
    HDC dst = canvas->GetHandle();
    HDC src = GetCanvas()->GetHandle();
    int w = FDib->Width(), h = FDib->Height();
    if (GetTransparent() && !FDib->IsMono()) {
        TransparentBlt(dst, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, w, h,
                       ColorRef(GetTransparentColor()));
        return;
    }
    COLORREF oldText = 0, oldBk = 0;
    // GDI colours mono source bits with the destination's text and background colours, so black
    // and white are set here and restored afterwards.
    if (FDib->IsMono()) {
        oldText = SetTextColor(dst, 0x000000);
        oldBk = SetBkColor(dst, 0xFFFFFF);
    }
    // COLORONCOLOR drops rows and columns when shrinking instead of blending them; the previous
    // mode is restored after the blit.
    int oldMode = SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, w, h,
               static_cast<DWORD>(canvas->GetCopyMode()));
    SetStretchBltMode(dst, oldMode);
    if (FDib->IsMono()) {
        SetTextColor(dst, oldText);
        SetBkColor(dst, oldBk);
    }
}

// Exposes Transparent as a property whose default is false.
QEL_IMPLEMENT_CLASS(TBitmap, [](auto& c) {
    c.Property("Transparent", &TBitmap::GetTransparent, &TBitmap::SetTransparent).Default(false);
})

// ---- resources ------------------------------------------------------------------------------------

namespace {
// Guards both the lookup callback and the registered table.
std::mutex GResMutex;
TResourceLookup GResLookup;
// A function-local static, so the table exists on first use whatever the static initialisation
// order.
std::map<std::string, std::string>& ResTable() {
    static std::map<std::string, std::string> table;
    return table;
}
// Upper-cases "TYPE/NAME" so lookups ignore case: ("bitmap", "Logo") becomes "BITMAP/LOGO".
std::string ResKey(std::string_view type, std::string_view name) {
    std::string k(type);
    k += '/';
    k += name;
    for (auto& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}
} // namespace

void SetGraphicResourceLookup(TResourceLookup lookup) {
    std::lock_guard<std::mutex> lock(GResMutex);
    GResLookup = std::move(lookup);
}

// Registering the same type and name again replaces the earlier data.
void RegisterGraphicResource(std::string_view type, std::string_view name, std::string data) {
    std::lock_guard<std::mutex> lock(GResMutex);
    ResTable()[ResKey(type, name)] = std::move(data);
}

void UnregisterGraphicResource(std::string_view type, std::string_view name) {
    std::lock_guard<std::mutex> lock(GResMutex);
    ResTable().erase(ResKey(type, name));
}

// Searches the registered table first, then the installed lookup, then the embedded resources. The
// callback is copied under the lock and called after it is released, so it may itself register
// resources without deadlocking on the non-recursive mutex.
bool FindGraphicResource(std::string_view type, std::string_view name, std::string& data) {
    TResourceLookup lookup;
    {
        std::lock_guard<std::mutex> lock(GResMutex);
        lookup = GResLookup;
        auto it = ResTable().find(ResKey(type, name));
        if (it != ResTable().end()) {
            data = it->second;
            return true;
        }
    }
    if (lookup && lookup(type, name, data)) return true;
    // Then the resources embedded into the program at build time.
    if (auto bytes = FindResource(name, type)) {
        data.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return true;
    }
    return false;
}

} // namespace qel
