#pragma once
// The glyph renderer every picture button paints with: it holds the button's picture (or one entry of
// an image list), cuts it into up to five state images, derives the images the picture does not supply
// (the grey, faded and darkened up looks, the embossed disabled look), keeps the finished images in
// image lists shared by every glyph of the same size, and places glyph and caption on the button face.
//
//   TqelButtonGlyph glyph;
//   glyph.SetPicture(picture);               // a 64x16 strip: four 16x16 slots detected
//   glyph.SetColor(clBtnFace);
//   TRect textBounds;
//   glyph.Draw(canvas, client, textBounds, 0, true, tsNormal, gsHot, 4, -1, qblGlyphLeft, "Open",
//              client);
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/imagelist.h"
#include "platform/graphics/picture.h"

namespace qel {

QEL_ENUM(TqelButtonStyle, qbsAutoDetect, qbsNew, qbsWin31, qbsThin, qbsThinBlack, qbsThinGray,
         qbsThinHighlight, qbsMidHighlight, qbsThickHighlight, qbsFramed, qbsFramedBlack, qbsFramedRaised,
         qbsFramedHighlight, qbsFramedBlackHighlight, qbsRecessed, qbsRecessedBlack, qbsRecessedRaised,
         qbsRecessedHighlight, qbsRecessedBlackHighlight)
QEL_ENUM(TqelButtonLayout, qblGlyphLeft, qblGlyphRight, qblGlyphTop, qblGlyphBottom, qblGlyphCenter,
         qblGlyphTiled)
// How the up image of a button the mouse is not over differs from its hot image.
QEL_ENUM(TqelGlyphHighlight, qghNormal, qghGray, qghFade, qghDarken)
QEL_ENUM(TqelTextStyle, tsNormal, tsRaised, tsLowered)
// Equal-width images side by side in a glyph picture.
using TqelNumGlyphs = int;

// The state a glyph is drawn in; also the picture slot that supplies it when the picture has that many.
enum TqelGlyphState : uint8_t { gsUp = 0, gsDisabled = 1, gsDown = 2, gsExclusive = 3, gsHot = 4 };

// A masked image list of one fixed size whose entries are slots handed out to glyphs: a slot is
// reserved, stored into and released; released slots are reused, lowest first.
class TqelGlyphList : public TImageList {
    QEL_CLASS(TqelGlyphList, TImageList)
    TqelGlyphList(int width, int height);

    // The lowest free slot (appending an empty image when every slot is in use).
    int ReserveSlot();
    // Frees a reserved slot; a slot that is not reserved is left alone.
    void ReleaseSlot(int slot);
    // Stores an image into a reserved slot, opaque.
    void Store(int slot, TBitmap* image);
    // Stores an image into a reserved slot with a mask of the pixels of `maskColor`. A bitmap smaller
    // than the list's image size raises EInvalidOperation "Invalid image size"; a store the image list
    // refuses raises "Unable to Replace Image". Nothing is stored in either case.
    void StoreMasked(int slot, TBitmap* image, TColor maskColor);
    bool IsReserved(int slot) const {
        return slot >= 0 && slot < static_cast<int>(FUsed.size()) && FUsed[static_cast<size_t>(slot)];
    }
    int UsedCount() const { return FUsedCount; }
    // Glyphs that currently hold the list as their image store.
    int HolderCount() const { return FHolders; }

private:
    friend class TGlyphCache;
    std::vector<bool> FUsed;
    int FUsedCount = 0;
    int FHolders = 0;
};

// The process-wide set of glyph lists, at most one per image size. Made by the first glyph that needs
// a list and freed by a glyph that finds it empty, so a glyph never meets a freed cache.
class TGlyphCache : public TObject {
    QEL_CLASS(TGlyphCache, TObject)
    TGlyphCache() = default;
    ~TGlyphCache() override;
    // The list for the size (made when none matches); the caller holds it until ReturnList.
    TqelGlyphList* GetList(int width, int height);
    // Gives a held list back; it is freed when nobody holds it and no slot of it is in use.
    void ReturnList(TqelGlyphList* list);
    bool Empty() const { return FLists.empty(); }
    int ListCount() const { return static_cast<int>(FLists.size()); }

    // The process's cache: Instance() makes it on demand, Current() only looks (nullptr when none).
    static TGlyphCache* Instance();
    static TGlyphCache* Current();
    // Frees the process's cache when it holds no list.
    static void FreeIfEmpty();

private:
    std::vector<std::unique_ptr<TqelGlyphList>> FLists;
};

class TqelButtonGlyph : public TObject {
    QEL_CLASS(TqelButtonGlyph, TObject)
    TqelButtonGlyph();
    ~TqelButtonGlyph() override;
    TqelButtonGlyph(const TqelButtonGlyph&) = delete;
    TqelButtonGlyph& operator=(const TqelButtonGlyph&) = delete;

    TPicture* GetPicture() const { return FPicture.get(); }
    // Releases the state images, copies the picture (TransparentColor returns to its automatic value)
    // and detects the slot count from its shape.
    void SetPicture(TPicture* value);
    TqelNumGlyphs GetNumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(TqelNumGlyphs value);
    TColor GetTransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor value);
    // True once the owner set TransparentColor itself (it is stored in form files only then).
    bool GetTransparentColorSet() const { return FTransparentColorSet; }
    TqelGlyphHighlight GetHighlight() const { return FHighlight; }
    void SetHighlight(TqelGlyphHighlight value);
    // The button's colour: transparent areas of the state images take it. The owner releases the
    // images after changing it (as after a system-colour change) and rebuilds what it shows.
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    // An image list entry used instead of the picture while the index is within the list. The owner
    // keeps the list's free notification; the glyph keeps a change link on it.
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* value);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    // While loading, a new image source does not detect the slot count again: a NumGlyphs read from a
    // form file stays as stored.
    bool GetLoading() const { return FLoading; }
    void SetLoading(bool value) { FLoading = value; }
    // Width and height of the whole picture.
    TPoint GetGlyphSize() const { return FGlyphSize; }
    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent value) { FOnChange = value; }

    // Sets NumGlyphs from the picture's shape: width a multiple of height with a quotient below 6
    // gives the quotient, anything else 1.
    void DetectNumGlyphs();
    // True when an image list entry is used instead of the picture.
    bool UsesImageList() const;
    // Gives every state image back to the shared lists.
    void ReleaseImages();
    // The slot of the state's image in ImageStore(), built on first use; -1 when there is nothing to
    // show (no picture, or an image of zero width or height).
    int BuildStateImage(TqelGlyphState state);
    // Where the state images live (nullptr until the first one is built).
    TqelGlyphList* ImageStore() const { return FImageStore; }
    int StateIndex(TqelGlyphState state) const { return FStateIndexes[state]; }

    // Places glyph and caption in `client`: returns the glyph's top-left corner and sets `textBounds`.
    // `biDiFlags` are DrawText flags (DT_RIGHT swaps the left and right layouts).
    TPoint PlaceGlyphAndCaption(TCanvas* canvas, const TRect& client, TRect& textBounds, UINT biDiFlags,
                                const std::string& caption, TqelButtonLayout layout, int margin, int spacing);
    // Lays out and draws the glyph (tiled over `tileRect` for qblGlyphTiled), then the caption.
    void Draw(TCanvas* canvas, const TRect& client, TRect& textBounds, UINT biDiFlags, bool disabledShadow,
              TqelTextStyle textStyle, TqelGlyphState state, int spacing, int margin, TqelButtonLayout layout,
              const std::string& caption, const TRect& tileRect);

    // The width and height of one state image (0 when there is nothing to show).
    TPoint ImageSize() const;

private:
    void PictureChanged(TObject* sender);
    void ImageListChanged(TObject* sender);
    void Changed();
    // The picture (or image list entry) drawn into one bitmap; false when there is nothing.
    bool MakeStrip(TBitmap& strip);
    void DrawGlyph(TCanvas* canvas, TPoint pos, TqelGlyphState state, TqelButtonLayout layout,
                   const TRect& tileRect);
    void DrawCaptionText(TCanvas* canvas, const std::string& caption, const TRect& textBounds,
                         TqelGlyphState state, UINT biDiFlags, bool disabledShadow, TqelTextStyle textStyle);

    std::unique_ptr<TPicture> FPicture;
    TPoint FGlyphSize;
    TqelGlyphHighlight FHighlight = qghNormal;
    TqelGlyphList* FImageStore = nullptr;
    int FImageIndex = -1;
    TCustomImageList* FImages = nullptr;
    std::unique_ptr<TChangeLink> FImageChangeLink;
    std::array<int, 5> FStateIndexes{-1, -1, -1, -1, -1};
    TColor FColor = clBtnFace;
    TColor FTransparentColor = clFuchsia;
    uint8_t FNumGlyphs = 1;
    bool FTransparentColorSet = false;
    bool FLoading = false;
    TNotifyEvent FOnChange;
};

} // namespace qel
