// TqelButtonGlyph, its shared glyph lists (TqelGlyphList) and their cache (TGlyphCache).
#include "buttons/button_glyph.h"

#include <algorithm>

#include "platform/graphics/font.h"
#include "platform/graphics/images.h"
#include "platform/graphics/memory_surface.h"
#include "platform/graphics/metafile.h"

namespace qel {

// ---- glyph lists ---------------------------------------------------------------------------------------

TqelGlyphList::TqelGlyphList(int width, int height) : TImageList(nullptr) {
    // The list is masked, so its entries draw with transparency.
    SetMasked(true);
    SetSize(width, height);
}

// The first unreserved slot is reused. When all are taken, the index equals FUsed's size, and if
// that reaches Count() an empty bitmap grows the list. With FUsed {true,false} slot 1 is reused;
// with {true,true} and Count 2, slot 2 is added and FUsed becomes three long.
int TqelGlyphList::ReserveSlot() {
    auto it = std::find(FUsed.begin(), FUsed.end(), false);
    int slot = static_cast<int>(it - FUsed.begin());
    if (slot >= Count()) {
        TBitmap empty(GetWidth(), GetHeight());
        Add(&empty, nullptr);
    }
    // FUsed can lag behind Count() after the list grows, so it is padded with false to match
    // before the slot is marked.
    if (FUsed.size() < static_cast<size_t>(Count())) FUsed.resize(static_cast<size_t>(Count()), false);
    FUsed[static_cast<size_t>(slot)] = true;
    ++FUsedCount;
    return slot;
}

void TqelGlyphList::ReleaseSlot(int slot) {
    // Only a slot that IsReserved reports is cleared, so FUsedCount is decremented at most once
    // per reservation.
    if (!IsReserved(slot)) return;
    FUsed[static_cast<size_t>(slot)] = false;
    --FUsedCount;
}

void TqelGlyphList::Store(int slot, TBitmap* image) {
    Replace(slot, image, nullptr);
}

void TqelGlyphList::StoreMasked(int slot, TBitmap* image, TColor maskColor) {
    // The image must be at least the list's entry size, or the store throws before anything is
    // replaced.
    if (!image || image->GetWidth() < GetWidth() || image->GetHeight() < GetHeight())
        throw EInvalidOperation("Invalid image size");
    try {
        ReplaceMasked(slot, image, maskColor);
    } catch (const EInvalidOperation&) {
        throw EInvalidOperation("Unable to Replace Image");
    }
}

QEL_IMPLEMENT_CLASS(TqelGlyphList)

// ---- the cache -----------------------------------------------------------------------------------------

namespace {
// The single cache is created lazily by Instance; Current never creates it and may return null.
std::unique_ptr<TGlyphCache>& CacheSlot() {
    static std::unique_ptr<TGlyphCache> cache;
    return cache;
}
} // namespace

TGlyphCache::~TGlyphCache() = default;

// Lists are shared by size. Each call adds a holder, and each caller must balance it with
// ReturnList.
TqelGlyphList* TGlyphCache::GetList(int width, int height) {
    for (auto& l : FLists)
        if (l->GetWidth() == width && l->GetHeight() == height) {
            ++l->FHolders;
            return l.get();
        }
    FLists.push_back(std::make_unique<TqelGlyphList>(width, height));
    ++FLists.back()->FHolders;
    return FLists.back().get();
}

void TGlyphCache::ReturnList(TqelGlyphList* list) {
    auto it = std::find_if(FLists.begin(), FLists.end(), [list](const auto& l) { return l.get() == list; });
    if (it == FLists.end()) return;
    // The guard keeps the holder count from going below zero when a list is returned more often
    // than it was taken.
    if (list->FHolders > 0) --list->FHolders;
    // A list is freed only when no glyph holds it: a glyph that took a list but has not stored into it
    // yet (or failed to) must not be left with a freed one.
    if (list->FHolders == 0 && list->UsedCount() == 0) FLists.erase(it);
}

TGlyphCache* TGlyphCache::Instance() {
    auto& c = CacheSlot();
    if (!c) c = std::make_unique<TGlyphCache>();
    return c.get();
}

TGlyphCache* TGlyphCache::Current() {
    return CacheSlot().get();
}

// Once the cache reports Empty it is destroyed, and the next Instance builds a new one.
void TGlyphCache::FreeIfEmpty() {
    auto& c = CacheSlot();
    if (c && c->Empty()) c.reset();
}

QEL_IMPLEMENT_CLASS(TGlyphCache)

// ---- the glyph -----------------------------------------------------------------------------------------

TqelButtonGlyph::TqelButtonGlyph() : FPicture(std::make_unique<TPicture>()) {
    // Every change to the picture reaches PictureChanged, and from there Changed.
    FPicture->SetOnChange(TNotifyEvent(this, &TqelButtonGlyph::PictureChanged));
}

// The picture callback and the image-list link are dropped first, so no change notice reaches a
// half-destroyed glyph. Then the slots and the list go back, and the cache is freed if that left
// it empty.
TqelButtonGlyph::~TqelButtonGlyph() {
    FPicture->SetOnChange(nullptr);
    FImageChangeLink.reset();
    ReleaseImages();
    TGlyphCache::FreeIfEmpty();
}

// Dropping the built images makes the next draw rebuild every state from the new source.
void TqelButtonGlyph::Changed() {
    ReleaseImages();
    FGlyphSize = {FPicture->GetWidth(), FPicture->GetHeight()};
    FOnChange(this);
}

void TqelButtonGlyph::PictureChanged(TObject* sender) {
    if (sender == FPicture.get()) {
        auto* bmp = dynamic_cast<TBitmap*>(FPicture->GetGraphic());
        // A new picture resets the key colour to the bitmap's own transparent colour, or to
        // fuchsia, and clears the explicit flag so MakeStrip may take the key from the strip
        // again.
        FTransparentColor = bmp && !bmp->Empty() ? bmp->GetTransparentColor() : clFuchsia;
        FTransparentColorSet = false;
    }
    Changed();
}

void TqelButtonGlyph::ImageListChanged(TObject*) {
    Changed();
}

void TqelButtonGlyph::SetPicture(TPicture* value) {
    ReleaseImages();
    if (value)
        FPicture->Assign(value);
    else
        FPicture->SetGraphic(nullptr);
    // DetectNumGlyphs goes through SetNumGlyphs, which calls Changed, so listeners are notified
    // here as well.
    FGlyphSize = {FPicture->GetWidth(), FPicture->GetHeight()};
    DetectNumGlyphs();
}

bool TqelButtonGlyph::UsesImageList() const {
    return FImages && FImageIndex >= 0 && FImageIndex < FImages->Count();
}

void TqelButtonGlyph::SetNumGlyphs(TqelNumGlyphs value) {
    ReleaseImages();
    // An image-list glyph always has one slot, and any count outside 1 to 5 falls back to 1.
    FNumGlyphs = static_cast<uint8_t>((UsesImageList() || value <= 0 || value > 5) ? 1 : value);
    Changed();
}

void TqelButtonGlyph::DetectNumGlyphs() {
    const int w = FPicture->GetWidth(), h = FPicture->GetHeight();
    // The width must be a whole multiple of the height and give fewer than six slots: 64x16 gives
    // 4, 96x16 gives 6 and so falls back to 1, and 100x16 gives 1.
    if (w > 0 && h > 0 && w % h == 0 && w / h < 6)
        SetNumGlyphs(w / h);
    else
        SetNumGlyphs(1);
}

void TqelButtonGlyph::SetTransparentColor(TColor value) {
    if (value == FTransparentColor) return;
    FTransparentColor = value;
    // An explicit colour is flagged, so MakeStrip no longer replaces it with the colour read from
    // the strip.
    FTransparentColorSet = true;
    ReleaseImages();
    FOnChange(this);
}

void TqelButtonGlyph::SetHighlight(TqelGlyphHighlight value) {
    if (value == FHighlight) return;
    FHighlight = value;
    // Unlike the other setters, this one sends no change notice; only the cached images are
    // dropped.
    ReleaseImages();
}

void TqelButtonGlyph::SetImages(TCustomImageList* value) {
    if (value == FImages) return;
    if (FImages) FImageChangeLink.reset();
    FImages = value;
    if (FImages) {
        FImageChangeLink = std::make_unique<TChangeLink>();
        FImageChangeLink->SetOnChange(TNotifyEvent(this, &TqelButtonGlyph::ImageListChanged));
        FImages->RegisterChanges(FImageChangeLink.get());
    }
    Changed();
    // While loading, slot detection waits; the picture and index may not both be set yet.
    if (!FLoading) DetectNumGlyphs();
}

void TqelButtonGlyph::SetImageIndex(int value) {
    if (value == FImageIndex) return;
    FImageIndex = value;
    Changed();
    if (!FLoading) DetectNumGlyphs();
}

void TqelButtonGlyph::ReleaseImages() {
    // Without a store, there are no slots to release, so only the indexes are cleared.
    if (!FImageStore) {
        FStateIndexes.fill(-1);
        return;
    }
    for (int& i : FStateIndexes) {
        if (i != -1) FImageStore->ReleaseSlot(i);
        i = -1;
    }
    // The store is cleared before it is returned. If the cache no longer exists, the list is
    // simply forgotten.
    TqelGlyphList* store = FImageStore;
    FImageStore = nullptr;
    if (TGlyphCache* cache = TGlyphCache::Current()) cache->ReturnList(store);
}

TPoint TqelButtonGlyph::ImageSize() const {
    // The slot width is the total width divided by the slot count: a 64x16 strip with 4 slots
    // gives 16x16.
    if (UsesImageList()) return {FImages->GetWidth() / FNumGlyphs, FImages->GetHeight()};
    return {FPicture->GetWidth() / FNumGlyphs, FPicture->GetHeight()};
}

// This returns false only for a missing or empty picture; the image-list path always yields a
// strip.
bool TqelButtonGlyph::MakeStrip(TBitmap& strip) {
    bool keyFromStrip = true;
    if (UsesImageList()) {
        strip.SetSize(FImages->GetWidth(), FImages->GetHeight());
        TCanvas* c = strip.GetCanvas();
        // Transparent parts of the entry show the key colour, so they stay transparent in the states.
        c->GetBrush()->SetColor(FTransparentColor);
        c->FillRect(TRect(0, 0, strip.GetWidth(), strip.GetHeight()));
        FImages->DrawEx(c->GetHandle(), FImageIndex, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL);
    } else {
        TGraphic* g = FPicture->GetGraphic();
        if (!g || g->Empty() || g->GetWidth() <= 0 || g->GetHeight() <= 0) return false;
        strip.SetSize(g->GetWidth(), g->GetHeight());
        TCanvas* c = strip.GetCanvas();
        if (auto* bmp = dynamic_cast<TBitmap*>(g)) {
            // A plain copy: the bitmap's own transparency plays no part here.
            BitBlt(c->GetHandle(), 0, 0, bmp->GetWidth(), bmp->GetHeight(), bmp->GetCanvas()->GetHandle(), 0,
                   0, SRCCOPY);
        } else {
            // Icons, metafiles and other formats are drawn over the key colour, so that what they leave
            // uncovered counts as transparent.
            c->GetBrush()->SetColor(FTransparentColor);
            c->FillRect(TRect(0, 0, strip.GetWidth(), strip.GetHeight()));
            c->Draw(0, 0, g);
            keyFromStrip = dynamic_cast<TMetafile*>(g) != nullptr;
        }
    }
    // Unless set explicitly, the key colour is read from the strip's bottom-left pixel. Icons and
    // other formats drawn over the key skip this, since their key is already the fill.
    if (keyFromStrip && !FTransparentColorSet)
        FTransparentColor = ToColor(
            static_cast<int64_t>(PixelToColorRef(strip.GetDib()->GetPixel(0, strip.GetHeight() - 1))));
    return true;
}

namespace {

// A memory DC over a new monochrome bitmap, freed together.
class TMonoMask {
public:
    // A 1-bit bitmap is selected into a memory DC; the destructor selects the old object back
    // before deleting both.
    TMonoMask(int w, int h) {
        DC = CreateCompatibleDC(nullptr);
        Bitmap = CreateBitmap(w, h, 1, 1, nullptr);
        FOld = SelectObject(DC, Bitmap);
    }
    ~TMonoMask() {
        SelectObject(DC, FOld);
        DeleteDC(DC);
        DeleteObject(Bitmap);
    }
    TMonoMask(const TMonoMask&) = delete;
    TMonoMask& operator=(const TMonoMask&) = delete;
    HDC DC = nullptr;
    HBITMAP Bitmap = nullptr;

private:
    HGDIOBJ FOld = nullptr;
};

// Adds to the mask (OR) or makes it (copy): bits set where the source pixel equals `color`.
void MaskOfColor(TMonoMask& mask, HDC src, int w, int h, TColor color, bool add) {
    // In a colour-to-mono blit, source pixels equal to the source's background colour become 1 and
    // all others 0. SRCPAINT ORs that result into the existing mask, and SRCCOPY replaces it.
    COLORREF old = SetBkColor(src, ColorRef(color));
    BitBlt(mask.DC, 0, 0, w, h, src, 0, 0, add ? SRCPAINT : SRCCOPY);
    SetBkColor(src, old);
}

// Paints `color` on the destination pixels whose mask bit equals `selectSet` (1: set bits, 0: clear
// bits), the mask placed at (x, y), leaving every other pixel as it is.
void PaintThroughMask(TCanvas* dst, int x, int y, int w, int h, TMonoMask& mask, TColor color,
                      bool selectSet) {
    dst->GetBrush()->SetColor(color);
    dst->RequiredState({csHandleValid, csBrushValid});
    HDC dc = dst->GetHandle();
    // The mono source expands to the text colour for 0 bits and the background colour for 1 bits; the
    // operation takes the brush where the expanded source is white and the destination elsewhere.
    COLORREF oldText = SetTextColor(dc, selectSet ? RGB(0, 0, 0) : RGB(255, 255, 255));
    COLORREF oldBk = SetBkColor(dc, selectSet ? RGB(255, 255, 255) : RGB(0, 0, 0));
    BitBlt(dc, x, y, w, h, mask.DC, 0, 0, DSPDxax);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
}

} // namespace

int TqelButtonGlyph::BuildStateImage(TqelGlyphState state) {
    // With fewer than three slots there is no down image, so down shares the hot state's cached
    // entry.
    if (state == gsDown && FNumGlyphs < 3) state = gsHot;
    if (FStateIndexes[state] != -1) return FStateIndexes[state];

    TBitmap strip;
    if (!MakeStrip(strip)) return -1;
    // The slot width comes from the strip, for example 10 pixels wide with 4 slots gives 2; a
    // picture narrower than its slot count gives 0.
    const int w = strip.GetWidth() / FNumGlyphs, h = strip.GetHeight();
    // A picture narrower than its slot count has no image to show.
    if (w <= 0 || h <= 0) return -1;
    // A size change means the old list no longer fits, so every built state and the list are
    // released before a list of the new size is taken.
    if (FImageStore && (FImageStore->GetWidth() != w || FImageStore->GetHeight() != h)) ReleaseImages();
    if (!FImageStore) FImageStore = TGlyphCache::Instance()->GetList(w, h);

    // The state's value picks the slot when the picture has that many slots; otherwise slot 0 is
    // used.
    const int sourceSlot = state < FNumGlyphs ? state : 0;
    const TRect dest(0, 0, w, h);
    const TRect source(sourceSlot * w, 0, sourceSlot * w + w, h);
    TBitmap work(w, h);
    TCanvas* wc = work.GetCanvas();
    wc->GetBrush()->SetColor(FColor);
    HDC stripDC = strip.GetCanvas()->GetHandle();
    auto copySlot = [&](TBitmap& to) {
        BitBlt(to.GetCanvas()->GetHandle(), 0, 0, w, h, stripDC, source.Left, 0, SRCCOPY);
    };

    bool masked = false;
    switch (state) {
    case gsUp:
        switch (FHighlight) {
        case qghNormal:
        case qghGray:
            // BrushCopy replaces key-colour pixels with the brush colour FColor set above.
            wc->BrushCopy(dest, &strip, source, FTransparentColor);
            if (FHighlight == qghGray) {
                TDibPtr d = work.GetDib();
                TSurfaceLock lock(d.get());
                for (int y = 0; y < h; ++y) {
                    uint32_t* row = d->Row(y);
                    for (int x = 0; x < w; ++x) {
                        // Bits 16 to 23 of each pixel become the grey level of all three channels.
                        const uint32_t r = (row[x] >> 16) & 255;
                        row[x] = r << 16 | r << 8 | r;
                    }
                }
            }
            break;
        case qghFade:
        case qghDarken: {
            wc->FillRect(dest);
            // Fade and darken start from the hot image, which is built and stored first, so it
            // takes its own slot before this one.
            const int hot = BuildStateImage(gsHot);
            if (hot == -1) return -1;
            if (FHighlight == qghFade) {
                FImageStore->DrawEx(wc->GetHandle(), hot, 0, 0, 0, 0, ColorRef(FColor), CLR_NONE,
                                    ILD_BLEND25);
            } else {
                TBitmap hotImage;
                FImageStore->GetBitmap(hot, &hotImage);
                // SRCAND over the FColor fill darkens the hot image against the background.
                BitBlt(wc->GetHandle(), 0, 0, w, h, hotImage.GetCanvas()->GetHandle(), 0, 0, SRCAND);
            }
            break;
        }
        }
        break;
    case gsDisabled:
        if (FNumGlyphs < 2) {
            // Embossed: everything that is not background (key colour, white or silver) becomes a
            // highlight copy one pixel down and right under a shadow copy in place.
            TBitmap slot(w, h);
            copySlot(slot);
            HDC sdc = slot.GetCanvas()->GetHandle();
            TMonoMask mask(w, h);
            MaskOfColor(mask, sdc, w, h, FTransparentColor, false);
            MaskOfColor(mask, sdc, w, h, clWhite, true);
            MaskOfColor(mask, sdc, w, h, clSilver, true);
            wc->FillRect(dest);
            // The highlight copy is painted first, offset, and the shadow copy in place after it,
            // so the shadow lies on top where the two overlap.
            PaintThroughMask(wc, 1, 1, w, h, mask, clBtnHighlight, false);
            PaintThroughMask(wc, 0, 0, w, h, mask, clBtnShadow, false);
        } else {
            // The picture's own disabled slot, recoloured to the current system colours. Each mask is
            // taken from the untouched slot, so one pass never feeds the next.
            TBitmap slot(w, h);
            copySlot(slot);
            copySlot(work);
            HDC sdc = slot.GetCanvas()->GetHandle();
            const std::pair<TColor, TColor> passes[] = {
                {clWhite, clBtnHighlight}, {clGray, clBtnShadow}, {FTransparentColor, FColor}};
            for (const auto& [from, to] : passes) {
                TMonoMask mask(w, h);
                MaskOfColor(mask, sdc, w, h, from, false);
                PaintThroughMask(wc, 0, 0, w, h, mask, to, true);
            }
        }
        break;
    case gsExclusive:
        // The exclusive state keeps the raw slot pixels and is stored with a mask from the key
        // colour; DrawGlyph then draws it with ILD_TRANSPARENT.
        copySlot(work);
        masked = true;
        break;
    case gsDown:
    case gsHot: wc->BrushCopy(dest, &strip, source, FTransparentColor); break;
    }

    const int slot = FImageStore->ReserveSlot();
    // If storing fails, the slot is released and the state index stays -1, so a later draw tries
    // again.
    try {
        if (masked)
            FImageStore->StoreMasked(slot, &work, FTransparentColor);
        else
            FImageStore->Store(slot, &work);
    } catch (...) {
        FImageStore->ReleaseSlot(slot);
        throw;
    }
    FStateIndexes[state] = slot;
    return slot;
}

TPoint TqelButtonGlyph::PlaceGlyphAndCaption(TCanvas* canvas, const TRect& client, TRect& textBounds,
                                             UINT biDiFlags, const std::string& caption,
                                             TqelButtonLayout layout, int margin, int spacing) {
    // Right-to-left text swaps the left and right layouts; top, bottom, centre and tiled stay as
    // they are.
    if (biDiFlags & DT_RIGHT) {
        if (layout == qblGlyphLeft)
            layout = qblGlyphRight;
        else if (layout == qblGlyphRight)
            layout = qblGlyphLeft;
    }
    const TPoint clientSize{client.Width(), client.Height()};
    const TPoint glyphSize = ImageSize();
    TPoint textSize{0, 0};
    textBounds = TRect(0, 0, 0, 0);
    if (!caption.empty()) {
        TRect r(0, 0, client.Width(), 0);
        canvas->RequiredState({csHandleValid, csFontValid});
        // DT_CALCRECT only measures the text, within a rectangle as wide as the client.
        DrawText(canvas->GetHandle(), caption, &r, DT_CALCRECT | biDiFlags);
        textSize = {r.Width(), r.Height()};
        textBounds = TRect(0, 0, textSize.X, textSize.Y);
    }

    TPoint glyphPos{0, 0}, textPos{0, 0};
    switch (layout) {
    case qblGlyphLeft:
    case qblGlyphRight:
        // The +1 rounds odd leftovers toward the far side: a 16-pixel glyph in a 21-pixel client
        // gets (21-16+1)/2 = 3.
        glyphPos.Y = (clientSize.Y - glyphSize.Y + 1) / 2;
        textPos.Y = (clientSize.Y - textSize.Y + 1) / 2;
        break;
    case qblGlyphTop:
    case qblGlyphBottom:
        glyphPos.X = (clientSize.X - glyphSize.X + 1) / 2;
        textPos.X = (clientSize.X - textSize.X + 1) / 2;
        break;
    case qblGlyphCenter:
    case qblGlyphTiled:
        textPos = {(clientSize.X - textSize.X + 1) / 2, (clientSize.Y - textSize.Y + 1) / 2};
        if (layout == qblGlyphCenter)
            glyphPos = {(clientSize.X - glyphSize.X + 1) / 2, (clientSize.Y - glyphSize.Y + 1) / 2};
        break;
    }

    // Spacing only applies between two things, so it is 0 when there is no text or no glyph.
    if (textSize.X == 0 || glyphSize.X == 0) spacing = 0;
    const bool horizontal = layout == qblGlyphLeft || layout == qblGlyphRight;
    const int clientMain = horizontal ? clientSize.X : clientSize.Y;
    const int glyphMain = horizontal ? glyphSize.X : glyphSize.Y;
    const int textMain = horizontal ? textSize.X : textSize.Y;
    // -1 means automatic. For a client 100 wide, glyph 16 and text 40: both automatic gives three
    // gaps of 14; margin automatic with spacing 4 centres the group at (100-60+1)/2 = 20; spacing
    // automatic with margin 4 gives (100-4-16-40)/2 = 20.
    if (margin == -1 && spacing == -1) {
        margin = (clientMain - glyphMain - textMain) / 3;
        spacing = margin;
    } else if (margin == -1) {
        margin = (clientMain - (glyphMain + spacing + textMain) + 1) / 2;
    } else if (spacing == -1) {
        spacing = ((clientMain - margin - glyphMain) - textMain) / 2;
    }

    switch (layout) {
    case qblGlyphLeft:
        glyphPos.X = margin;
        textPos.X = margin + glyphSize.X + spacing;
        break;
    case qblGlyphRight:
        glyphPos.X = clientSize.X - margin - glyphSize.X;
        // With the glyph on the right, the text goes to its left, measured back from the glyph.
        textPos.X = glyphPos.X - spacing - textSize.X;
        break;
    case qblGlyphTop:
        glyphPos.Y = margin;
        textPos.Y = margin + glyphSize.Y + spacing;
        break;
    case qblGlyphBottom:
        glyphPos.Y = clientSize.Y - margin - glyphSize.Y;
        textPos.Y = glyphPos.Y - spacing - textSize.Y;
        break;
    case qblGlyphCenter:
    case qblGlyphTiled: break;
    }

    glyphPos.X += client.Left;
    glyphPos.Y += client.Top;
    // The text bounds were built at the origin, so they are shifted into the client like the glyph
    // position.
    textBounds = OffsetRect(textBounds, textPos.X + client.Left, textPos.Y + client.Top);
    return glyphPos;
}

void TqelButtonGlyph::DrawGlyph(TCanvas* canvas, TPoint pos, TqelGlyphState state, TqelButtonLayout layout,
                                const TRect& tileRect) {
    const TPoint size = ImageSize();
    if (size.X <= 0 || size.Y <= 0) return;
    const int index = BuildStateImage(state);
    if (index == -1) return;
    HDC dc = canvas->GetHandle();
    if (layout == qblGlyphTiled) {
        // Tiles start at tileRect's top-left corner and step by the glyph size until they pass its
        // right and bottom edges.
        for (int y = tileRect.Top; y < tileRect.Bottom; y += size.Y)
            for (int x = tileRect.Left; x < tileRect.Right; x += size.X)
                FImageStore->DrawEx(dc, index, x, y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
        return;
    }
    if (state == gsExclusive)
        FImageStore->DrawEx(dc, index, pos.X, pos.Y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    else
        FImageStore->DrawEx(dc, index, pos.X, pos.Y, 0, 0, ColorRef(FColor), CLR_NONE, ILD_NORMAL);
}

void TqelButtonGlyph::DrawCaptionText(TCanvas* canvas, const std::string& caption, const TRect& textBounds,
                                      TqelGlyphState state, UINT biDiFlags, bool disabledShadow,
                                      TqelTextStyle textStyle) {
    if (caption.empty()) return;
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->RequiredState({csHandleValid, csFontValid, csBrushValid});
    HDC dc = canvas->GetHandle();
    // Transparent background mode keeps every text pass from painting a box behind the glyph and
    // the other passes.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF fontColor = ColorRef(canvas->GetFont()->GetColor());
    auto text = [&](TRect r, TColor color, UINT flags) {
        SetTextColor(dc, ColorRef(color));
        DrawText(dc, caption, &r, flags);
    };
    constexpr UINT centred = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    if (state == gsDisabled) {
        if (disabledShadow) {
            // Disabled captions with a shadow draw a white copy offset by one pixel under a grey
            // copy. These passes use the bidi flags but not DT_SINGLELINE.
            text(OffsetRect(textBounds, 1, 1), clWhite, biDiFlags | DT_CENTER | DT_VCENTER);
            text(textBounds, clGray, biDiFlags | DT_CENTER | DT_VCENTER);
        } else {
            // With no flags, this pass draws left-aligned and wraps within the bounds.
            text(textBounds, clBtnShadow, 0);
        }
    } else if (textStyle == tsNormal) {
        SetTextColor(dc, fontColor);
        TRect r = textBounds;
        DrawText(dc, caption, &r, centred);
    } else {
        const TColor first = textStyle == tsRaised ? clBtnShadow : clBtnHighlight;
        const TColor second = textStyle == tsRaised ? clBtnHighlight : clBtnShadow;
        // Raised puts the shadow below-right and the highlight above-left, lowered swaps them, and
        // the font colour is drawn last on top.
        text(OffsetRect(textBounds, 1, 1), first, centred);
        text(OffsetRect(textBounds, -1, -1), second, centred);
        text(textBounds, canvas->GetFont()->GetColor(), centred);
    }
    // The text colour is left at the font's colour, not at whatever the DC held before.
    SetTextColor(dc, fontColor);
    SetBkMode(dc, oldMode);
}

void TqelButtonGlyph::Draw(TCanvas* canvas, const TRect& client, TRect& textBounds, UINT biDiFlags,
                           bool disabledShadow, TqelTextStyle textStyle, TqelGlyphState state, int spacing,
                           int margin, TqelButtonLayout layout, const std::string& caption,
                           const TRect& tileRect) {
    if (!canvas) return;
    // Layout is computed first because both the glyph position and the text bounds come from it;
    // the glyph is then drawn before the caption.
    const TPoint glyphPos =
        PlaceGlyphAndCaption(canvas, client, textBounds, biDiFlags, caption, layout, margin, spacing);
    DrawGlyph(canvas, glyphPos, state, layout, tileRect);
    DrawCaptionText(canvas, caption, textBounds, state, biDiFlags, disabledShadow, textStyle);
}

QEL_IMPLEMENT_CLASS(TqelButtonGlyph)

} // namespace qel
