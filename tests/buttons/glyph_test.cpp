// The glyph: slot-count detection, which slot each state shows, the derived up, disabled and exclusive
// images pixel by pixel, the shared lists and their cache, and the change rules.
#include "glyph_support.h"

using namespace qel;
using namespace qel::testing_support;

namespace {

const std::vector<TColor> kInks = {clRed, clLime, clBlue, clYellow, clTeal};

struct TDetectCase {
    int Width, Height, NumGlyphs;
};

} // namespace

TEST_F(GlyphTest, DetectsTheSlotCountFromThePictureShape) {
    const TDetectCase cases[] = {{16, 16, 1}, {32, 16, 2}, {48, 16, 3}, {64, 16, 4}, {80, 16, 5},
                                 {96, 16, 1}, {17, 16, 1}, {16, 32, 1}, {40, 8, 5},  {48, 8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height);
        TqelButtonGlyph g;
        g.SetNumGlyphs(3);
        TBitmap b(c.Width, c.Height);
        TPicture p;
        p.SetBitmap(&b);
        g.SetPicture(&p);
        EXPECT_EQ(g.GetNumGlyphs(), c.NumGlyphs);
        EXPECT_EQ(g.GetGlyphSize(), TPoint(c.Width, c.Height));
        EXPECT_EQ(g.ImageSize(), TPoint(c.Width / c.NumGlyphs, c.Height));
    }
    // An empty picture counts one slot.
    TqelButtonGlyph g;
    g.SetNumGlyphs(4);
    TPicture empty;
    g.SetPicture(&empty);
    EXPECT_EQ(g.GetNumGlyphs(), 1);
}

namespace {
struct TSlotCase {
    int Slots;
    TqelGlyphState State;
    int SourceSlot; // whose ink the image shows
    bool SharesHot; // stored as the hot image
};
} // namespace

TEST_F(GlyphTest, EachStateShowsItsSlotOrTheFirst) {
    const TSlotCase cases[] = {
        {1, gsUp, 0, false},        {1, gsHot, 0, false},  {1, gsDown, 0, true},
        {1, gsExclusive, 0, false}, {2, gsDown, 0, true},  {3, gsDown, 2, false},
        {3, gsHot, 0, false},       {4, gsUp, 0, false},   {4, gsDown, 2, false},
        {4, gsExclusive, 3, false}, {4, gsHot, 0, false},  {5, gsHot, 4, false},
        {5, gsExclusive, 3, false}, {5, gsDown, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Slots << " slots, state " << int(c.State));
        TqelButtonGlyph g;
        g.SetColor(clWhite);
        auto pic = SlotPicture(c.Slots, 8, 8, kInks);
        g.SetPicture(pic.get());
        ASSERT_EQ(g.GetNumGlyphs(), c.Slots);
        auto b = DrawState(g, c.State);
        EXPECT_EQ(At(*b, 2, 2), Px(kInks[static_cast<size_t>(c.SourceSlot)]));
        EXPECT_EQ(At(*b, 3, 3), Px(kInks[static_cast<size_t>(c.SourceSlot)]));
        // Outside the ink: the button colour, except for the exclusive image drawn through its mask.
        EXPECT_EQ(At(*b, 0, 7), c.State == gsExclusive ? Px(clBlue) : Px(clWhite));
        if (c.SharesHot) {
            EXPECT_EQ(g.StateIndex(gsDown), -1);
            EXPECT_NE(g.StateIndex(gsHot), -1);
            EXPECT_EQ(g.BuildStateImage(gsDown), g.StateIndex(gsHot));
        } else {
            EXPECT_EQ(g.StateIndex(c.State), g.BuildStateImage(c.State));
        }
    }
}

namespace {
struct THighlightCase {
    const char* Name;
    TqelGlyphHighlight Highlight;
    TColor Face;
    uint32_t Ink, Back; // the up image's ink pixel and background pixel
};
} // namespace

// Ink RGB(40, 160, 240) on the key colour.
TEST_F(GlyphTest, UpImagesByHighlight) {
    const TColor ink = RGBToColor(40, 160, 240);
    const THighlightCase cases[] = {
        {"normal", qghNormal, RGBToColor(200, 100, 50), 0x28A0F0, 0xC86432},
        // Grey from the red component, the background included.
        {"gray", qghGray, RGBToColor(200, 100, 50), 0x282828, 0xC8C8C8},
        // A quarter of the face mixed in: (3*40+200+2)/4 = 80, (3*160+100+2)/4 = 145, (3*240+50+2)/4 = 193.
        {"fade", qghFade, RGBToColor(200, 100, 50), 0x5091C1, 0xC86432},
        // AND per component: 40&200 = 8, 160&100 = 32, 240&50 = 48.
        {"darken", qghDarken, RGBToColor(200, 100, 50), 0x082030, 0xC86432},
        {"darken, white face", qghDarken, clWhite, 0x28A0F0, 0xFFFFFF},
        {"darken, black face", qghDarken, clBlack, 0x000000, 0x000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqelButtonGlyph g;
        g.SetColor(c.Face);
        g.SetHighlight(c.Highlight);
        auto pic = SlotPicture(1, 8, 8, {ink});
        g.SetPicture(pic.get());
        auto up = DrawState(g, gsUp);
        EXPECT_EQ(At(*up, 2, 2), c.Ink);
        EXPECT_EQ(At(*up, 0, 0), c.Back);
        // The hot image is the picture on the face, whatever the highlight.
        auto hot = DrawState(g, gsHot);
        EXPECT_EQ(At(*hot, 2, 2), 0x28A0F0u);
        EXPECT_EQ(At(*hot, 0, 0), Px(c.Face));
        EXPECT_NE(g.StateIndex(gsUp), g.StateIndex(gsHot));
    }
}

// Embossed disabled image of a one-slot picture: everything but key, white and silver is ink; the ink
// shows as a highlight copy at (+1,+1) under a shadow copy in place, on the button colour.
TEST_F(GlyphTest, EmbossedDisabledImage) {
    const TColor K = clFuchsia, W = clWhite, S = clSilver, B = clBlack, R = clRed;
    auto pic = PixelPicture({
        {K, K, K, K, K, K},
        {K, W, K, K, K, K},
        {K, K, B, R, K, K},
        {K, K, K, K, S, K},
        {K, K, K, K, K, K},
        {K, K, K, K, K, K},
    });
    const TColor face = RGBToColor(90, 100, 110);
    TqelButtonGlyph g;
    g.SetColor(face);
    g.SetPicture(pic.get());
    auto b = DrawState(g, gsDisabled);
    const uint32_t F = Px(face), H = Px(kHighlight), D = Px(kShadow);
    const uint32_t expected[6][6] = {
        {F, F, F, F, F, F}, {F, F, F, F, F, F}, {F, F, D, D, F, F},
        {F, F, F, H, H, F}, {F, F, F, F, F, F}, {F, F, F, F, F, F},
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(At(*b, x, y), expected[y][x]) << x << "," << y;
}

// A picture with its own disabled slot: white becomes the highlight colour, grey the shadow colour, the
// key colour the button colour; other colours stay.
TEST_F(GlyphTest, DisabledSlotRecoloured) {
    const TColor K = clFuchsia, W = clWhite, G = clGray, R = clRed, B = clBlack;
    auto pic = PixelPicture({
        {K, K, K, K, K, K, K, K},
        {K, B, K, K, W, G, R, K},
        {K, K, K, K, G, W, K, K},
        {K, K, K, K, K, K, K, K},
    });
    const TColor face = RGBToColor(90, 100, 110);
    TqelButtonGlyph g;
    g.SetColor(face);
    g.SetPicture(pic.get());
    ASSERT_EQ(g.GetNumGlyphs(), 2);
    auto b = DrawState(g, gsDisabled);
    const uint32_t F = Px(face), H = Px(kHighlight), D = Px(kShadow);
    const uint32_t expected[4][4] = {{F, F, F, F}, {H, D, 0xFF0000, F}, {D, H, F, F}, {F, F, F, F}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*b, x, y), expected[y][x]) << x << "," << y;
}

TEST_F(GlyphTest, ExclusiveImageIsMaskedAndOthersOpaque) {
    TqelButtonGlyph g;
    g.SetColor(clWhite);
    auto pic = SlotPicture(4, 8, 8, kInks);
    g.SetPicture(pic.get());
    auto ex = DrawState(g, gsExclusive, clOlive);
    EXPECT_EQ(At(*ex, 2, 2), Px(clYellow));
    EXPECT_EQ(At(*ex, 0, 0), Px(clOlive));
    EXPECT_EQ(At(*ex, 7, 7), Px(clOlive));
    auto up = DrawState(g, gsUp, clOlive);
    EXPECT_EQ(At(*up, 0, 0), Px(clWhite));
    // The exclusive image keeps a mask in the shared list; the others are stored fully opaque.
    TBitmap mask;
    ASSERT_TRUE(g.ImageStore()->GetMask(g.StateIndex(gsExclusive), &mask));
    EXPECT_EQ(mask.GetDib()->GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(mask.GetDib()->GetPixel(2, 2), 0u);
    ASSERT_TRUE(g.ImageStore()->GetMask(g.StateIndex(gsUp), &mask));
    EXPECT_EQ(mask.GetDib()->GetPixel(0, 0), 0u);
}

TEST_F(GlyphTest, GlyphListSlotsAndErrors) {
    TqelGlyphList list(4, 4);
    EXPECT_EQ(list.ReserveSlot(), 0);
    EXPECT_EQ(list.ReserveSlot(), 1);
    EXPECT_EQ(list.ReserveSlot(), 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.UsedCount(), 3);
    list.ReleaseSlot(1);
    list.ReleaseSlot(1); // not reserved any more: nothing changes
    list.ReleaseSlot(7);
    EXPECT_EQ(list.UsedCount(), 2);
    EXPECT_EQ(list.ReserveSlot(), 1); // the lowest free slot is reused
    EXPECT_EQ(list.Count(), 3);

    TBitmap small(3, 4);
    try {
        list.StoreMasked(0, &small, clFuchsia);
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Invalid image size");
    }
    TBitmap fits(4, 4);
    try {
        list.StoreMasked(9, &fits, clFuchsia);
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Unable to Replace Image");
    }
    // A masked store notifies the list's change links.
    int changes = 0;
    TChangeLink link;
    link.SetOnChange([&](TObject*) { ++changes; });
    list.RegisterChanges(&link);
    list.StoreMasked(0, &fits, clFuchsia);
    EXPECT_EQ(changes, 1);
    list.UnRegisterChanges(&link);
}

TEST_F(GlyphTest, CacheSharesListsPerSizeAndLivesWhileNeeded) {
    ASSERT_EQ(TGlyphCache::Current(), nullptr);
    auto p16 = SlotPicture(1, 16, 16, kInks);
    auto p8 = SlotPicture(1, 8, 8, kInks);
    {
        auto a = std::make_unique<TqelButtonGlyph>();
        auto b = std::make_unique<TqelButtonGlyph>();
        auto c = std::make_unique<TqelButtonGlyph>();
        a->SetPicture(p16.get());
        b->SetPicture(p16.get());
        c->SetPicture(p8.get());
        // Nothing built yet: no cache.
        EXPECT_EQ(TGlyphCache::Current(), nullptr);
        a->BuildStateImage(gsUp);
        b->BuildStateImage(gsUp);
        b->BuildStateImage(gsDisabled);
        ASSERT_NE(TGlyphCache::Current(), nullptr);
        EXPECT_EQ(TGlyphCache::Current()->ListCount(), 1);
        EXPECT_EQ(a->ImageStore(), b->ImageStore());
        EXPECT_EQ(a->ImageStore()->UsedCount(), 3);
        c->BuildStateImage(gsUp);
        EXPECT_EQ(TGlyphCache::Current()->ListCount(), 2);
        // A glyph destroyed while another still holds images leaves the cache alone.
        c.reset();
        ASSERT_NE(TGlyphCache::Current(), nullptr);
        EXPECT_EQ(TGlyphCache::Current()->ListCount(), 1);
        a->ReleaseImages();
        b->ReleaseImages();
        EXPECT_EQ(TGlyphCache::Current()->ListCount(), 0);
        // A glyph destroyed while the cache is empty frees it; the others make it again when they
        // need it.
        a.reset();
        EXPECT_EQ(TGlyphCache::Current(), nullptr);
        auto img = DrawState(*b, gsUp);
        EXPECT_EQ(At(*img, 2, 2), Px(clRed));
        ASSERT_NE(TGlyphCache::Current(), nullptr);
    }
    EXPECT_EQ(TGlyphCache::Current(), nullptr);
}

TEST_F(GlyphTest, NothingToShow) {
    TqelButtonGlyph g;
    EXPECT_EQ(g.BuildStateImage(gsUp), -1);
    // A picture narrower than its slot count: images of zero width are never built.
    TBitmap narrow(3, 16);
    TPicture p;
    p.SetBitmap(&narrow);
    g.SetPicture(&p);
    g.SetNumGlyphs(5);
    ASSERT_EQ(g.GetNumGlyphs(), 5);
    for (TqelGlyphState s : {gsUp, gsDisabled, gsDown, gsExclusive, gsHot})
        EXPECT_EQ(g.BuildStateImage(s), -1);
    EXPECT_EQ(g.ImageStore(), nullptr);
    // Out of range counts mean one slot.
    g.SetNumGlyphs(0);
    EXPECT_EQ(g.GetNumGlyphs(), 1);
    g.SetNumGlyphs(9);
    EXPECT_EQ(g.GetNumGlyphs(), 1);
}

TEST_F(GlyphTest, ChangesReleaseImagesAndNotify) {
    TqelButtonGlyph g;
    int changes = 0;
    g.SetOnChange([&](TObject*) { ++changes; });
    auto pic = SlotPicture(2, 8, 8, kInks);
    g.SetPicture(pic.get());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(g.GetTransparentColor(), clFuchsia);
    EXPECT_FALSE(g.GetTransparentColorSet());
    g.BuildStateImage(gsUp);
    ASSERT_NE(g.StateIndex(gsUp), -1);

    changes = 0;
    g.SetTransparentColor(clFuchsia); // unchanged: nothing
    EXPECT_EQ(changes, 0);
    EXPECT_NE(g.StateIndex(gsUp), -1);
    g.SetTransparentColor(clRed);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(g.GetTransparentColorSet());
    EXPECT_EQ(g.StateIndex(gsUp), -1);
    // With red as the key the ink of slot 0 takes the button colour.
    g.SetColor(clWhite);
    auto up = DrawState(g, gsUp);
    EXPECT_EQ(At(*up, 2, 2), Px(clWhite));
    EXPECT_EQ(At(*up, 0, 0), Px(clFuchsia));

    g.BuildStateImage(gsUp);
    g.SetHighlight(qghGray);
    EXPECT_EQ(g.StateIndex(gsUp), -1);

    // A new picture returns the key colour to its automatic value: the bitmap's bottom-left pixel.
    auto other = SlotPicture(1, 8, 8, kInks, clAqua);
    g.SetPicture(other.get());
    EXPECT_FALSE(g.GetTransparentColorSet());
    EXPECT_EQ(g.GetTransparentColor(), clAqua);
    EXPECT_EQ(g.GetNumGlyphs(), 1);
}

TEST_F(GlyphTest, ImageListEntryInsteadOfThePicture) {
    TImageList images(nullptr);
    images.SetSize(8, 8);
    auto strip = SlotPicture(2, 8, 8, {clRed, clLime});
    images.AddMasked(strip->GetBitmap(), clFuchsia);
    TqelButtonGlyph g;
    g.SetColor(clWhite);
    auto pic = SlotPicture(4, 8, 8, kInks);
    g.SetPicture(pic.get());
    ASSERT_EQ(g.GetNumGlyphs(), 4);
    g.SetImages(&images);
    EXPECT_EQ(g.GetNumGlyphs(), 4); // index -1: the picture is still used
    g.SetImageIndex(1);
    EXPECT_TRUE(g.UsesImageList());
    EXPECT_EQ(g.GetNumGlyphs(), 1);
    g.SetNumGlyphs(3);
    EXPECT_EQ(g.GetNumGlyphs(), 1);
    auto b = DrawState(g, gsUp);
    EXPECT_EQ(At(*b, 2, 2), Px(clLime));
    EXPECT_EQ(At(*b, 0, 0), Px(clWhite)); // the entry's transparent pixels
    // An index outside the list: the picture again.
    g.SetImageIndex(5);
    EXPECT_FALSE(g.UsesImageList());
    b = DrawState(g, gsUp);
    EXPECT_EQ(At(*b, 2, 2), Px(clRed));
    // A change of the list releases the images.
    g.SetImageIndex(0);
    g.BuildStateImage(gsUp);
    ASSERT_NE(g.StateIndex(gsUp), -1);
    images.Delete(1);
    EXPECT_EQ(g.StateIndex(gsUp), -1);
    g.SetImages(nullptr);
    EXPECT_FALSE(g.UsesImageList());
}

// A NumGlyphs read from a form file survives an image source resolved after it.
TEST_F(GlyphTest, StoredNumGlyphsSurvivesLoading) {
    TImageList images(nullptr);
    auto pic = SlotPicture(4, 8, 8, kInks);
    TqelButtonGlyph g;
    g.SetLoading(true);
    g.SetPicture(pic.get());
    EXPECT_EQ(g.GetNumGlyphs(), 4);
    g.SetNumGlyphs(2);
    g.SetImages(&images);
    EXPECT_EQ(g.GetNumGlyphs(), 2);
    g.SetLoading(false);
    g.SetImages(nullptr);
    EXPECT_EQ(g.GetNumGlyphs(), 4);
}

// An icon is drawn over the key colour: what it leaves transparent takes the button colour, and the key
// colour stays the fixed one (not the strip's corner).
TEST_F(GlyphTest, IconPicture) {
    TImageData img;
    img.Width = img.Height = 8;
    img.HasAlpha = true;
    img.Pixels.assign(64, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) img.At(x, y) = 0xFF00FF00u;
    img.At(0, 7) = 0xFF0000FFu; // an opaque bottom-left pixel: not the key colour
    TIcon icon;
    icon.SetImageData(img);
    TPicture p;
    p.SetIcon(&icon);
    TqelButtonGlyph g;
    g.SetColor(clWhite);
    g.SetPicture(&p);
    ASSERT_EQ(g.GetNumGlyphs(), 1);
    auto up = DrawState(g, gsUp);
    EXPECT_EQ(g.GetTransparentColor(), clFuchsia);
    EXPECT_EQ(At(*up, 3, 3), 0x00FF00u);
    EXPECT_EQ(At(*up, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(At(*up, 0, 7), 0x0000FFu);
}

// A list stays alive while any glyph holds it, even with no slot in use.
TEST_F(GlyphTest, CacheKeepsAHeldListWithoutSlots) {
    TGlyphCache cache;
    TqelGlyphList* a = cache.GetList(8, 8);
    EXPECT_EQ(cache.GetList(8, 8), a);
    EXPECT_EQ(a->HolderCount(), 2);
    cache.ReturnList(a);
    ASSERT_EQ(cache.ListCount(), 1);
    const int slot = a->ReserveSlot();
    cache.ReturnList(a); // no holder left, but a slot in use
    EXPECT_EQ(cache.ListCount(), 1);
    a->ReleaseSlot(slot);
    EXPECT_EQ(cache.GetList(8, 8), a);
    cache.ReturnList(a);
    EXPECT_EQ(cache.ListCount(), 0);
    EXPECT_TRUE(cache.Empty());
}
