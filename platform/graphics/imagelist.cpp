// TCustomImageList, TImageList and TChangeLink.
#include "platform/graphics/imagelist.h"

#include <algorithm>
#include <cstring>

#include "platform/core/filer.h"
#include "platform/graphics/images.h"
#include "platform/graphics/memory_surface.h"

namespace qel {

// Unregistering here keeps the sender's link list free of a pointer to a destroyed link;
// UnRegisterChanges also clears FSender.
TChangeLink::~TChangeLink() {
    if (FSender) FSender->UnRegisterChanges(this);
}

// A link whose sender has been cleared (list destroyed or link unregistered) stays silent;
// otherwise the handler receives the list that changed.
void TChangeLink::Change() {
    if (FSender) FOnChange(FSender);
}

QEL_IMPLEMENT_CLASS(TChangeLink)

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

// Clearing each link's sender stops a link destroyed later from calling UnRegisterChanges on this
// destroyed list.
TCustomImageList::~TCustomImageList() {
    for (TChangeLink* link : FLinks) link->SetSender(nullptr);
}

// With allowEnd an index equal to Count() is accepted, for inserting at the end: with 3 images,
// 0..2 pass normally and 0..3 with allowEnd.
void TCustomImageList::CheckIndex(int index, bool allowEnd) const {
    if (index < 0 || index > Count() || (!allowEnd && index == Count()))
        throw EInvalidOperation("Invalid ImageList Index");
}

// Inside BeginUpdate/EndUpdate the change is only recorded, and EndUpdate fires it once.
void TCustomImageList::Change() {
    if (FUpdateCount > 0) {
        FChanged = true;
        return;
    }
    FChanged = false;
    // The loop runs over a copy because a link's handler may register or unregister links, which
    // would invalidate iterators into FLinks. Links are told before the list's own OnChange.
    for (TChangeLink* link : std::vector<TChangeLink*>(FLinks)) link->Change();
    FOnChange(this);
}

void TCustomImageList::BeginUpdate() {
    ++FUpdateCount;
}
void TCustomImageList::EndUpdate() {
    // An unmatched EndUpdate at count 0 does nothing; only the outermost EndUpdate fires, and only
    // when something changed meanwhile.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) Change();
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
    if (!link) return;
    // A link already in the list is not added twice, but its sender is set again either way.
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) FLinks.push_back(link);
    link->SetSender(this);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    // A link not registered here is ignored and keeps its sender.
    auto it = std::find(FLinks.begin(), FLinks.end(), link);
    if (it != FLinks.end()) {
        FLinks.erase(it);
        link->SetSender(nullptr);
    }
}

void TCustomImageList::SetSize(int width, int height) {
    // Both sides must lie in 1..4096, the same range ReadData accepts.
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        throw EInvalidOperation("Invalid image size");
    if (width == FWidth && height == FHeight) return;
    FWidth = width;
    FHeight = height;
    // Entries are stored at exactly FWidth*FHeight pixels, so a new size discards every image;
    // setting the current size keeps them.
    FImages.clear();
    Change();
}

void TCustomImageList::SetBkColor(TColor v) {
    if (v == FBkColor) return;
    FBkColor = v;
    Change();
}
void TCustomImageList::SetBlendColor(TColor v) {
    if (v == FBlendColor) return;
    FBlendColor = v;
    Change();
}
void TCustomImageList::SetDrawingStyle(TDrawingStyle v) {
    if (v == FDrawingStyle) return;
    FDrawingStyle = v;
    Change();
}
void TCustomImageList::SetImageType(TImageType v) {
    if (v == FImageType) return;
    FImageType = v;
    Change();
}
void TCustomImageList::SetMasked(bool v) {
    if (v == FMasked) return;
    FMasked = v;
    Change();
}

// Cuts the bitmap into FWidth-wide tiles left to right, one entry each. Mask 1 means transparent.
// With useColor, pixels equal to the key colour are transparent and zeroed; otherwise the mask
// bitmap's mono bit decides and the colour is kept.
std::vector<TCustomImageList::TEntry> TCustomImageList::Split(TBitmap* image, TBitmap* mask, bool useColor,
                                                              TColor color) const {
    std::vector<TEntry> out;
    if (!image || image->Empty()) return out;
    TImageData img = image->GetImageData();
    TImageData msk;
    if (mask && !mask->Empty()) msk = mask->GetImageData();
    uint32_t key = ColorRefToPixel(ColorRef(color));
    // Partial tiles at the right are dropped unless the image is narrower than one tile: width 40
    // with FWidth 16 gives 2 tiles (columns 32..39 lost); width 10 gives 1 tile.
    int tiles = std::max(1, img.Width / FWidth);
    for (int t = 0; t < tiles; ++t) {
        TEntry e;
        e.Pixels.assign(static_cast<size_t>(FWidth) * FHeight, 0);
        e.Mask.assign(static_cast<size_t>(FWidth) * FHeight, 0);
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x) {
                int sx = t * FWidth + x;
                size_t i = static_cast<size_t>(y) * FWidth + x;
                // Tile cells beyond the source image, such as columns 10..15 of a 10-wide image,
                // become transparent.
                if (sx >= img.Width || y >= img.Height) {
                    e.Mask[i] = 1;
                    continue;
                }
                // Alpha is dropped; entries hold 24-bit colour only.
                uint32_t p = img.At(sx, y) & 0xFFFFFF;
                bool transparent = false;
                if (useColor)
                    transparent = p == key;
                else if (!msk.Empty() && sx < msk.Width && y < msk.Height)
                    transparent = MonoBitOfPixel(msk.At(sx, y));
                e.Mask[i] = transparent ? 1 : 0;
                e.Pixels[i] = transparent && useColor ? 0 : p;
            }
        out.push_back(std::move(e));
    }
    return out;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    // Returns the index of the first new image, or -1 when the bitmap is null or empty and nothing
    // was added.
    auto entries = Split(image, mask, false, clNone);
    if (entries.empty()) return -1;
    int first = Count();
    FImages.insert(FImages.end(), entries.begin(), entries.end());
    Change();
    return first;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
    auto entries = Split(image, nullptr, true, maskColor);
    if (entries.empty()) return -1;
    int first = Count();
    FImages.insert(FImages.end(), entries.begin(), entries.end());
    Change();
    return first;
}

int TCustomImageList::AddImages(TCustomImageList* list) {
    // Entries are copied only between lists of the same size; adding a list to itself is rejected
    // and returns -1. Overlay slots are not copied.
    if (!list || list == this || list->FWidth != FWidth || list->FHeight != FHeight) return -1;
    int first = Count();
    FImages.insert(FImages.end(), list->FImages.begin(), list->FImages.end());
    Change();
    return first;
}

void TCustomImageList::Insert(int index, TBitmap* image, TBitmap* mask) {
    // An index equal to Count() appends. An empty bitmap inserts nothing but still fires Change.
    CheckIndex(index, true);
    auto entries = Split(image, mask, false, clNone);
    FImages.insert(FImages.begin() + index, entries.begin(), entries.end());
    Change();
}

void TCustomImageList::InsertMasked(int index, TBitmap* image, TColor maskColor) {
    CheckIndex(index, true);
    auto entries = Split(image, nullptr, true, maskColor);
    FImages.insert(FImages.begin() + index, entries.begin(), entries.end());
    Change();
}

void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
    // Only an existing index is accepted, and only the first tile of a multi-tile bitmap is used.
    CheckIndex(index);
    auto entries = Split(image, mask, false, clNone);
    if (entries.empty()) throw EInvalidOperation("Unable to Replace Image");
    FImages[index] = entries[0];
    Change();
}

void TCustomImageList::ReplaceMasked(int index, TBitmap* image, TColor maskColor) {
    CheckIndex(index);
    auto entries = Split(image, nullptr, true, maskColor);
    if (entries.empty()) throw EInvalidOperation("Unable to Replace Image");
    FImages[index] = entries[0];
    Change();
}

void TCustomImageList::Delete(int index) {
    // Index -1 clears the whole list.
    if (index == -1) {
        Clear();
        return;
    }
    CheckIndex(index);
    FImages.erase(FImages.begin() + index);
    // Overlay slots follow the shift: slots {2, 5} after deleting image 2 become {-1, 4}.
    for (int& o : FOverlays)
        if (o == index)
            o = -1;
        else if (o > index)
            --o;
    Change();
}

void TCustomImageList::Clear() {
    FImages.clear();
    for (int& o : FOverlays) o = -1;
    Change();
}

// The entry is removed before reinsertion, so newIndex is its position in the final list: moving 0
// to 2 in [A,B,C] gives [B,C,A].
void TCustomImageList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    TEntry e = FImages[curIndex];
    FImages.erase(FImages.begin() + curIndex);
    FImages.insert(FImages.begin() + newIndex, e);
    Change();
}

bool TCustomImageList::Overlay(int imageIndex, TOverlay overlay) {
    // Four overlay slots, 0..3; out-of-range input returns false, and no Change is fired.
    if (overlay < 0 || overlay > 3 || imageIndex < 0 || imageIndex >= Count()) return false;
    FOverlays[overlay] = imageIndex;
    return true;
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
    // Uses the list's stored drawing style and image type.
    Draw(canvas, x, y, index, FDrawingStyle, FImageType, enabled);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle style, TImageType type,
                            bool enabled) {
    if (!canvas || index < 0 || index >= Count()) return;
    const TEntry& e = FImages[index];
    TImageData img;
    img.Width = FWidth;
    img.Height = FHeight;
    img.HasAlpha = true;
    // Every pixel gets an explicit alpha: 0 leaves the canvas untouched, 0xFF000000 paints.
    img.Pixels.resize(e.Pixels.size());
    const TRect dest = Bounds(x, y, FWidth, FHeight);
    const bool masked = FMasked;
    if (!enabled) {
        // Disabled: the dark (ink) pixels as a highlight copy at (+1,+1), then a shadow copy in place.
        auto paint = [&](TColor color, int dx, int dy) {
            uint32_t c = ColorRefToPixel(ColorRef(color));
            for (size_t i = 0; i < e.Pixels.size(); ++i) {
                // Ink means unmasked pixels whose mono bit is clear, that is the dark ones;
                // everything else stays transparent.
                bool ink = !(masked && e.Mask[i]) && !MonoBitOfPixel(e.Pixels[i]);
                img.Pixels[i] = ink ? (0xFF000000u | c) : 0;
            }
            DrawImageData(canvas, OffsetRect(dest, dx, dy), img);
        };
        // The highlight goes down first at (+1,+1) so the shadow drawn in place covers it except
        // along a one-pixel edge.
        paint(clBtnHighlight, 1, 1);
        paint(clBtnShadow, 0, 0);
        return;
    }
    if (type == itMask) {
        for (size_t i = 0; i < e.Pixels.size(); ++i)
            img.Pixels[i] = 0xFF000000u | (e.Mask[i] ? 0xFFFFFFu : 0u);
        DrawImageData(canvas, dest, img);
        return;
    }
    // With no background colour, masked pixels stay fully transparent; with one, dsNormal fills
    // them with it.
    uint32_t bk = FBkColor == clNone ? 0 : 0xFF000000u | ColorRefToPixel(ColorRef(FBkColor));
    TColor blendColor = FBlendColor == clNone ? clHighlight : FBlendColor;
    uint32_t blend = ColorRefToPixel(ColorRef(blendColor));
    // Blend share out of 256: dsFocus mixes in 25% of the blend colour, dsSelected 50%, other
    // styles none.
    int share = style == dsFocus ? 64 : style == dsSelected ? 128 : 0; // of 256
    for (size_t i = 0; i < e.Pixels.size(); ++i) {
        bool transparent = masked && e.Mask[i];
        if (transparent) {
            img.Pixels[i] = (style == dsNormal) ? bk : 0;
            continue;
        }
        uint32_t p = e.Pixels[i];
        if (share) {
            // Rounded per-channel mix: a=200, b=0 at share 128 gives (25600 + 128) >> 8 = 100.
            auto mix = [share](uint32_t a, uint32_t b) { return (a * (256 - share) + b * share + 128) >> 8; };
            p = mix((p >> 16) & 255, (blend >> 16) & 255) << 16 |
                mix((p >> 8) & 255, (blend >> 8) & 255) << 8 | mix(p & 255, blend & 255);
        }
        img.Pixels[i] = 0xFF000000u | p;
    }
    DrawImageData(canvas, dest, img);
}

bool TCustomImageList::DrawEx(HDC dc, int index, int x, int y, int dx, int dy, COLORREF rgbBk, COLORREF rgbFg,
                              UINT style) {
    if (!dc || index < 0 || index >= Count()) return false;
    const TEntry& e = FImages[index];
    // A size of 0, negative or larger than the image means the full image; smaller sizes crop from
    // the top-left corner.
    const int w = (dx <= 0 || dx > FWidth) ? FWidth : dx;
    const int h = (dy <= 0 || dy > FHeight) ? FHeight : dy;
    if (rgbBk == CLR_DEFAULT) rgbBk = FBkColor == clNone ? CLR_NONE : ColorRef(FBkColor);
    // Masked pixels keep the destination when drawn transparent or when there is no background
    // colour; otherwise they are painted with bk.
    const bool keepMasked = (style & ILD_TRANSPARENT) || rgbBk == CLR_NONE;
    // ILD_BLEND50 wins over ILD_BLEND25; with rgbFg CLR_NONE the image mixes with the destination
    // instead of a colour.
    const int share = (style & ILD_BLEND50) ? 2 : (style & ILD_BLEND25) ? 1 : 0; // quarters of rgbFg
    const bool blendBeneath = share && rgbFg == CLR_NONE;
    const uint32_t bk = rgbBk == CLR_NONE ? 0 : ColorRefToPixel(rgbBk & 0xFFFFFF);
    const uint32_t fg = ColorRefToPixel(rgbFg == CLR_DEFAULT ? ColorRef(clHighlight) : (rgbFg & 0xFFFFFF));
    auto isMasked = [&](size_t i) { return FMasked && e.Mask[i] != 0; };

    // What lies beneath is read only when some pixel keeps or mixes with it.
    bool needBeneath = blendBeneath;
    // The destination is copied only when needed; in every other case each work pixel is written
    // below, so whatever the new surface holds is never shown.
    if (!needBeneath && keepMasked && !(style & ILD_MASK))
        for (int yy = 0; yy < h && !needBeneath; ++yy)
            for (int xx = 0; xx < w; ++xx)
                if (isMasked(static_cast<size_t>(yy) * FWidth + xx)) {
                    needBeneath = true;
                    break;
                }
    TMemorySurface work(w, h);
    if (needBeneath) BitBlt(work.DC, 0, 0, w, h, dc, x, y, SRCCOPY);
    {
        TSurfaceLock lock(work.Dib.get());
        // Share 1 gives 3/4 image and 1/4 the other colour, share 2 an even mix: a=200, b=0 at
        // share 1 gives (600 + 2) / 4 = 150.
        auto mix = [share](uint32_t img, uint32_t with) {
            uint32_t r = 0;
            for (int sh = 0; sh <= 16; sh += 8) {
                uint32_t a = (img >> sh) & 255, b = (with >> sh) & 255;
                uint32_t v = share == 1 ? (3 * a + b + 2) / 4 : (a + b + 1) / 2;
                r |= v << sh;
            }
            return r;
        };
        for (int yy = 0; yy < h; ++yy) {
            uint32_t* row = work.Dib->Row(yy);
            for (int xx = 0; xx < w; ++xx) {
                const size_t i = static_cast<size_t>(yy) * FWidth + xx;
                // ILD_MASK output ignores background and blending: white for masked pixels, black
                // for the rest.
                if (style & ILD_MASK) {
                    row[xx] = isMasked(i) ? 0xFFFFFFu : 0u;
                    continue;
                }
                if (isMasked(i)) {
                    // With keepMasked the pixel keeps the destination copied into the work row.
                    if (!keepMasked) row[xx] = bk;
                    continue;
                }
                const uint32_t p = e.Pixels[i] & 0xFFFFFF;
                // The blend partner is either the copied destination pixel in this row or the
                // foreground colour.
                row[xx] = share ? mix(p, blendBeneath ? (row[xx] & 0xFFFFFF) : fg) : p;
            }
        }
    }
    // The finished work surface goes to the destination in one SRCCOPY transfer.
    return BitBlt(dc, x, y, w, h, work.DC, 0, 0, SRCCOPY);
}

void TCustomImageList::DrawOverlay(TCanvas* canvas, int x, int y, int imageIndex, TOverlay overlay,
                                   bool enabled) {
    Draw(canvas, x, y, imageIndex, enabled);
    // The overlay is drawn transparent over the base only when its slot holds an image index.
    if (overlay >= 0 && overlay <= 3 && FOverlays[overlay] >= 0)
        Draw(canvas, x, y, FOverlays[overlay], dsTransparent, itImage, enabled);
}

bool TCustomImageList::GetBitmap(int index, TBitmap* image) {
    if (!image || index < 0 || index >= Count()) return false;
    const TEntry& e = FImages[index];
    TImageData img;
    img.Width = FWidth;
    img.Height = FHeight;
    img.Pixels.resize(e.Pixels.size());
    for (size_t i = 0; i < e.Pixels.size(); ++i)
        img.Pixels[i] = (FMasked && e.Mask[i]) ? 0xFFFFFFu : e.Pixels[i];
    image->SetImageData(img);
    image->SetPixelFormat(pfDevice);
    return true;
}

bool TCustomImageList::GetMask(int index, TBitmap* mask) {
    if (!mask || index < 0 || index >= Count()) return false;
    const TEntry& e = FImages[index];
    TImageData img;
    img.Width = FWidth;
    img.Height = FHeight;
    img.BitsPerPixel = 1;
    img.Pixels.resize(e.Mask.size());
    // White marks transparent pixels, black opaque ones, matching the mask image type in Draw.
    for (size_t i = 0; i < e.Mask.size(); ++i) img.Pixels[i] = e.Mask[i] ? 0xFFFFFFu : 0u;
    mask->SetImageData(img);
    return true;
}

// Stream layout: "IL", version 0x0101, count, capacity, grow, cx, cy (16-bit), background COLORREF,
// flags (16-bit), four overlay indexes (16-bit), then a bitmap of the images four to a row and a
// monochrome bitmap of their masks in the same layout.
void TCustomImageList::WriteData(TStream& stream) {
    std::string h;
    auto put16 = [&](int v) {
        h.push_back(static_cast<char>(v & 255));
        h.push_back(static_cast<char>((v >> 8) & 255));
    };
    h += "IL";
    put16(0x0101);
    // The count is written twice, as count and capacity.
    put16(Count());
    put16(Count());
    put16(FAllocBy);
    put16(FWidth);
    put16(FHeight);
    uint32_t bk = static_cast<uint32_t>(FBkColor == clNone ? CLR_NONE : ColorRef(FBkColor));
    // The background COLORREF is split into two 16-bit halves, low half first, making the header
    // 28 bytes, the size ReadData expects.
    put16(static_cast<int>(bk & 0xFFFF));
    put16(static_cast<int>(bk >> 16));
    put16(FMasked ? 1 : 0);
    for (int o : FOverlays) put16(o);
    stream.WriteBuffer(h.data(), static_cast<int64_t>(h.size()));
    // An empty list writes only the header; ReadData reads bitmaps only when the count is
    // non-zero.
    if (Count() == 0) return;
    // Four images per row: 6 images give 2 rows, and unused cells stay black in the image and
    // white, meaning transparent, in the mask.
    int cols = 4, rows = (Count() + 3) / 4;
    TImageData img, msk;
    img.Width = msk.Width = cols * FWidth;
    img.Height = msk.Height = rows * FHeight;
    img.Pixels.assign(static_cast<size_t>(img.Width) * img.Height, 0);
    msk.Pixels.assign(img.Pixels.size(), 0xFFFFFF);
    for (int i = 0; i < Count(); ++i) {
        int ox = (i % cols) * FWidth, oy = (i / cols) * FHeight;
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x) {
                size_t k = static_cast<size_t>(y) * FWidth + x;
                img.At(ox + x, oy + y) = FImages[i].Pixels[k];
                msk.At(ox + x, oy + y) = FImages[i].Mask[k] ? 0xFFFFFF : 0;
            }
    }
    // The images are saved as 24-bit colour and the masks as 1-bit with a black/white palette.
    std::string a = EncodeBmp(img, 24), b = EncodeBmp(msk, 1, {0x000000, 0xFFFFFF});
    stream.WriteBuffer(a.data(), static_cast<int64_t>(a.size()));
    stream.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

void TCustomImageList::ReadData(TStream& stream) {
    uint8_t h[28];
    if (stream.Read(h, sizeof h) != static_cast<int64_t>(sizeof h) || h[0] != 'I' || h[1] != 'L')
        throw EInvalidGraphic("Image list data is not valid");
    // Fields are read as signed 16-bit, so an overlay slot written as -1 reads back as -1 and a
    // count above 0x7FFF reads negative and is rejected.
    auto g16 = [&](int at) { return static_cast<int>(static_cast<int16_t>(h[at] | (h[at + 1] << 8))); };
    int count = g16(4), cx = g16(10), cy = g16(12);
    if (count < 0 || cx < 1 || cy < 1 || cx > 4096 || cy > 4096)
        throw EInvalidGraphic("Image list data is not valid");
    uint32_t bk = static_cast<uint32_t>(g16(14) & 0xFFFF) | (static_cast<uint32_t>(g16(16) & 0xFFFF) << 16);
    std::vector<TEntry> images;
    if (count > 0) {
        // Reads the 14-byte file header for the total size, checks it fits in the rest of the
        // stream, then rewinds and reads the whole bitmap file into a buffer for DecodeBmp. The
        // stream ends up just past this bitmap, ready for the mask.
        auto readBmp = [&]() {
            uint8_t head[14];
            int64_t start = stream.Position();
            if (stream.Read(head, 14) != 14 || head[0] != 'B' || head[1] != 'M')
                throw EInvalidGraphic("Image list data is not valid");
            uint32_t size =
                head[2] | (head[3] << 8) | (head[4] << 16) | (static_cast<uint32_t>(head[5]) << 24);
            if (size < 26 || size > stream.Size() - start)
                throw EInvalidGraphic("Image list data is not valid");
            std::string data(size, '\0');
            stream.SetPosition(start);
            stream.ReadBuffer(data.data(), size);
            return DecodeBmp(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        };
        TImageData img = readBmp(), msk = readBmp();
        int rows = (count + 3) / 4;
        // Both bitmaps must cover the four-column grid the count implies, or the tile reads below
        // would go out of range.
        if (img.Width < 4 * cx || img.Height < rows * cy || msk.Width < 4 * cx || msk.Height < rows * cy)
            throw EInvalidGraphic("Image list data is not valid");
        for (int i = 0; i < count; ++i) {
            TEntry e;
            int ox = (i % 4) * cx, oy = (i / 4) * cy;
            for (int y = 0; y < cy; ++y)
                for (int x = 0; x < cx; ++x) {
                    e.Pixels.push_back(img.At(ox + x, oy + y) & 0xFFFFFF);
                    e.Mask.push_back(MonoBitOfPixel(msk.At(ox + x, oy + y)) ? 1 : 0);
                }
            images.push_back(std::move(e));
        }
    }
    // Nothing is assigned until both bitmaps decode and pass the checks, so a throw leaves the
    // list as it was.
    FWidth = cx;
    FHeight = cy;
    FImages = std::move(images);
    FBkColor = bk == CLR_NONE ? clNone : ToColor(static_cast<int64_t>(bk & 0xFFFFFF));
    FMasked = (g16(18) & 1) != 0;
    for (int i = 0; i < 4; ++i) {
        int o = g16(20 + 2 * i);
        // Overlay indexes outside the loaded images become -1.
        FOverlays[i] = (o >= 0 && o < count) ? o : -1;
    }
    Change();
}

bool TCustomImageList::SameImages(const TCustomImageList* other) const {
    // A null list counts as equal only to an empty one, and two empty lists match whatever their
    // sizes. Colours and drawing settings are not compared.
    if (!other) return FImages.empty();
    if (other == this) return true;
    if (FImages.empty() && other->FImages.empty()) return true;
    return FWidth == other->FWidth && FHeight == other->FHeight && FImages == other->FImages &&
           std::equal(std::begin(FOverlays), std::end(FOverlays), std::begin(other->FOverlays));
}

void TCustomImageList::DefineProperties(TFiler* filer) {
    inherited::DefineProperties(filer);
    bool hasData;
    // With an ancestor, image data is streamed only when it differs from the ancestor's; without
    // one, only when there are images.
    if (auto* anc = dynamic_cast<TCustomImageList*>(filer->Ancestor()))
        hasData = !SameImages(anc);
    else
        hasData = Count() > 0;
    filer->DefineBinaryProperty(
        "Bitmap", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, hasData);
}

void TCustomImageList::Assign(TPersistent* source) {
    if (auto* l = dynamic_cast<TCustomImageList*>(source)) {
        if (l == this) return;
        FWidth = l->FWidth;
        FHeight = l->FHeight;
        // Images and settings are copied as values; links registered with this list and its
        // OnChange handler stay as they are, and Change fires once.
        FImages = l->FImages;
        std::copy(std::begin(l->FOverlays), std::end(l->FOverlays), FOverlays);
        FBkColor = l->FBkColor;
        FBlendColor = l->FBlendColor;
        FDrawingStyle = l->FDrawingStyle;
        FImageType = l->FImageType;
        FMasked = l->FMasked;
        FAllocBy = l->FAllocBy;
        Change();
        return;
    }
    inherited::Assign(source);
}

// Registers the streamed properties with their defaults, the values a filer can leave out.
QEL_IMPLEMENT_CLASS(TCustomImageList, [](auto& c) {
    c.Property("BlendColor", &TCustomImageList::GetBlendColor, &TCustomImageList::SetBlendColor)
        .Default(clNone);
    c.Property("BkColor", &TCustomImageList::GetBkColor, &TCustomImageList::SetBkColor).Default(clNone);
    c.Property("AllocBy", &TCustomImageList::GetAllocBy, &TCustomImageList::SetAllocBy).Default(4);
    c.Property("DrawingStyle", &TCustomImageList::GetDrawingStyle, &TCustomImageList::SetDrawingStyle)
        .Default(dsNormal);
    c.Property("Height", &TCustomImageList::GetHeight, &TCustomImageList::SetHeight).Default(16);
    c.Property("ImageType", &TCustomImageList::GetImageType, &TCustomImageList::SetImageType)
        .Default(itImage);
    c.Property("Masked", &TCustomImageList::GetMasked, &TCustomImageList::SetMasked).Default(true);
    c.Event("OnChange", &TCustomImageList::GetOnChange, &TCustomImageList::SetOnChange);
    c.Property("ShareImages", &TCustomImageList::GetShareImages, &TCustomImageList::SetShareImages)
        .Default(false);
    c.Property("Width", &TCustomImageList::GetWidth, &TCustomImageList::SetWidth).Default(16);
})

QEL_IMPLEMENT_CLASS(TImageList)

bool ImageList_DrawEx(TCustomImageList* list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF rgbBk,
                      COLORREF rgbFg, UINT style) {
    // A null list draws nothing and returns false.
    return list && list->DrawEx(dc, index, x, y, dx, dy, rgbBk, rgbFg, style);
}

} // namespace qel
