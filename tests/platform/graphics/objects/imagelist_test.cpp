// Image lists: masked add, draw styles, bitmaps out, change links, streaming.
#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics/imagelist.h"

using namespace qel;

namespace {
// Two 3x2 images side by side: fuchsia background with one red and one green pixel.
std::unique_ptr<TBitmap> StripPtr() {
    // With the list sized 3x2, this 6x2 strip splits into two images. Image 0 has red at (1,0).
    // Image 1 has lime at strip x 4, which is its own (1,1) because 4 - 3 = 1. Fuchsia is the mask
    // key for every other pixel.
    auto b = std::make_unique<TBitmap>(6, 2);
    b->GetCanvas()->GetBrush()->SetColor(clFuchsia);
    b->GetCanvas()->FillRect(TRect(0, 0, 6, 2));
    b->GetCanvas()->SetPixel(1, 0, clRed);
    b->GetCanvas()->SetPixel(4, 1, clLime);
    return b;
}
} // namespace

// The destination is filled blue first, so every pixel the transparent draw leaves alone stays
// blue. Only pixel (1,0) of image 0 is opaque.
TEST(TImageList, MaskedAddAndTransparentDraw) {
    TImageList list(nullptr);
    list.SetSize(3, 2);
    auto stripPtr = StripPtr();
    TBitmap& strip = *stripPtr;
    // AddMasked returns the index of the first image it adds, and the 6-pixel-wide strip yields
    // two images.
    EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 2);
    TBitmap dst(3, 2);
    dst.GetCanvas()->GetBrush()->SetColor(clBlue);
    dst.GetCanvas()->FillRect(TRect(0, 0, 3, 2));
    list.Draw(dst.GetCanvas(), 0, 0, 0, dsTransparent, itImage);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.GetCanvas()->GetPixel(x, y), (x == 1 && y == 0) ? clRed : clBlue) << x << "," << y;
    // Normal style with a background colour fills the masked pixels.
    list.SetBkColor(clYellow);
    // Image 1 is drawn over the previous blue-and-red contents. Its masked pixel (0,0) takes the
    // yellow background colour, while its ink at (1,1) stays lime.
    list.Draw(dst.GetCanvas(), 0, 0, 1, dsNormal, itImage);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(1, 1), clLime);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(0, 0), clYellow);
    // The mask image: black where opaque.
    list.Draw(dst.GetCanvas(), 0, 0, 1, dsNormal, itMask);
    // itMask draws the mask itself rather than the image: opaque pixels come out black and masked
    // ones white.
    EXPECT_EQ(dst.GetCanvas()->GetPixel(1, 1), clBlack);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(0, 0), clWhite);
    // Selected: blended half way with the blend colour.
    list.SetBlendColor(clBlack);
    list.Draw(dst.GetCanvas(), 0, 0, 0, dsSelected, itImage);
    // Red 255 blended half way toward black 0 gives 128, which is 0x80.
    EXPECT_EQ(dst.GetCanvas()->GetPixel(1, 0), ToColor(0x80));
    // Disabled: shadow colour on the ink pixels.
    dst.GetCanvas()->FillRect(TRect(0, 0, 3, 2));
    // The bool overload draws the disabled form when given false. The highlight expected at (2,1)
    // sits one pixel down and right of the ink pixel at (1,0).
    list.Draw(dst.GetCanvas(), 0, 0, 0, false);
    EXPECT_EQ(static_cast<COLORREF>(dst.GetCanvas()->GetPixel(1, 0)), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(static_cast<COLORREF>(dst.GetCanvas()->GetPixel(2, 1)), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST(TImageList, EditingBitmapsAndErrors) {
    TImageList list(nullptr);
    list.SetSize(3, 2);
    auto stripPtr = StripPtr();
    TBitmap& strip = *stripPtr;
    list.AddMasked(&strip, clFuchsia);
    TBitmap out;
    ASSERT_TRUE(list.GetBitmap(1, &out));
    EXPECT_EQ(out.GetWidth(), 3);
    EXPECT_EQ(out.GetCanvas()->GetPixel(1, 1), clLime);
    EXPECT_EQ(out.GetCanvas()->GetPixel(0, 0), clWhite) << "transparent pixels come out white";
    TBitmap mask;
    ASSERT_TRUE(list.GetMask(1, &mask));
    EXPECT_TRUE(mask.GetMonochrome());
    // Moves the lime image from index 1 to index 0, which the following GetBitmap confirms.
    list.Move(1, 0);
    list.GetBitmap(0, &out);
    EXPECT_EQ(out.GetCanvas()->GetPixel(1, 1), clLime);
    // Replace without a mask keeps a fully opaque image.
    list.Replace(0, &out, nullptr);
    TBitmap dst(3, 2);
    dst.GetCanvas()->GetBrush()->SetColor(clBlue);
    dst.GetCanvas()->FillRect(TRect(0, 0, 3, 2));
    list.Draw(dst.GetCanvas(), 0, 0, 0, dsTransparent, itImage);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(0, 0), clWhite);
    // The list holds two images, so index 5 is out of range.
    EXPECT_THROW(list.Delete(5), EInvalidOperation);
    EXPECT_THROW(list.Replace(7, &out, nullptr), EInvalidOperation);
    EXPECT_THROW(list.SetSize(0, 5), EInvalidOperation);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    // Delete(-1) removes every image; here the count drops from 1 to 0.
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 0);
}

TEST(TImageList, ChangeLinksAndUpdates) {
    TImageList list(nullptr);
    list.SetSize(3, 2);
    int notified = 0;
    TObject* sender = nullptr;
    {
        // The link lives only in this inner scope. The AddMasked after the closing brace checks
        // that no further callback arrives once the link is destroyed.
        TChangeLink link;
        link.SetOnChange([&](TObject* s) {
            ++notified;
            sender = s;
        });
        list.RegisterChanges(&link);
        auto stripPtr = StripPtr();
        TBitmap& strip = *stripPtr;
        list.AddMasked(&strip, clFuchsia);
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(sender, &list);
        // Between BeginUpdate and EndUpdate the two changes send no notification. EndUpdate then
        // sends exactly one, so the count goes from 1 to 2, not 3.
        list.BeginUpdate();
        list.AddMasked(&strip, clFuchsia);
        list.Delete(0);
        EXPECT_EQ(notified, 1);
        list.EndUpdate();
        EXPECT_EQ(notified, 2);
    }
    // The link unregistered itself when destroyed.
    auto stripPtr = StripPtr();
    TBitmap& strip = *stripPtr;
    list.AddMasked(&strip, clFuchsia);
    EXPECT_EQ(notified, 2);
}

TEST(TImageList, StreamsItsImagesAndOverlays) {
    TImageList list(nullptr);
    list.SetSize(3, 2);
    auto stripPtr = StripPtr();
    TBitmap& strip = *stripPtr;
    // Three adds of the two-image strip give six images.
    for (int i = 0; i < 3; ++i) list.AddMasked(&strip, clFuchsia);
    list.Overlay(1, 0);
    TMemoryStream ms;
    list.WriteData(ms);
    // The stream must be rewound, or ReadData would start at the end of what was written.
    ms.SetPosition(0);
    TImageList back(nullptr);
    back.ReadData(ms);
    EXPECT_EQ(back.Count(), 6);
    EXPECT_EQ(back.GetWidth(), 3);
    TBitmap a, b;
    for (int i = 0; i < 6; ++i) {
        list.GetBitmap(i, &a);
        back.GetBitmap(i, &b);
        EXPECT_EQ(a.GetImageData().Pixels, b.GetImageData().Pixels) << i;
    }
    TBitmap dst(3, 2);
    // Draws image 0 and then overlay 0, which Overlay(1, 0) assigned to image 1. The lime pixel
    // therefore comes from image 1.
    back.DrawOverlay(dst.GetCanvas(), 0, 0, 0, 0);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(1, 1), clLime) << "overlay image 1 drawn over image 0";
    std::string bad(10, 'x');
    TMemoryStream bs(bad);
    // Ten 'x' bytes are not valid list data. The failed read leaves back with its six images.
    EXPECT_THROW(back.ReadData(bs), EInvalidGraphic);
    EXPECT_EQ(back.Count(), 6);
}

namespace {
// Ink and Masked use the 0xRRGGBB layout of TDib::GetPixel, in which blue is 0x0000FF.
struct TDrawExCase {
    const char* Name;
    COLORREF Bk, Fg;
    UINT Style;
    uint32_t Ink;    // the red pixel (1,0) of image 0
    uint32_t Masked; // a fuchsia (masked) pixel (0,0), drawn over blue (0x0000FF)
};
} // namespace

// DrawEx: background colour or transparency for the masked pixels, blends toward a colour or, with
// CLR_NONE, toward what lies beneath.
TEST(TImageList, DrawExBackgroundAndBlends) {
    // Worked example for blend25 toward white: red ink becomes (3*0 + 255 + 2) / 4 = 64 in green
    // and blue, giving 0xFF4040. Blends change only ink pixels, while masked pixels keep the
    // background colour or what lies beneath.
    const TDrawExCase cases[] = {
        {"normal, background", RGB(255, 255, 0), CLR_NONE, ILD_NORMAL, 0xFF0000, 0xFFFF00},
        {"normal, no background", CLR_NONE, CLR_NONE, ILD_NORMAL, 0xFF0000, 0x0000FF},
        {"transparent wins over background", RGB(255, 255, 0), CLR_NONE, ILD_TRANSPARENT, 0xFF0000, 0x0000FF},
        {"blend25 toward white", RGB(255, 255, 0), RGB(255, 255, 255), ILD_BLEND25, 0xFF4040, 0xFFFF00},
        {"blend50 toward black", CLR_NONE, RGB(0, 0, 0), ILD_BLEND50 | ILD_TRANSPARENT, 0x800000, 0x0000FF},
        // Toward what lies beneath (blue): (3*255+0+2)/4 = 191 red, (3*0+255+2)/4 = 64 blue.
        {"blend25 toward beneath", CLR_NONE, CLR_NONE, ILD_BLEND25, 0xBF0040, 0x0000FF},
        {"blend50 toward beneath", RGB(0, 255, 0), CLR_NONE, ILD_BLEND50, 0x800080, 0x00FF00},
        {"mask", CLR_NONE, CLR_NONE, ILD_MASK, 0x000000, 0xFFFFFF},
    };
    TImageList list(nullptr);
    list.SetSize(3, 2);
    auto strip = StripPtr();
    ASSERT_EQ(list.AddMasked(strip.get(), clFuchsia), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The image is drawn at (1,1), so image (0,0) lands on (1,1) and image (1,0) lands on
        // (2,1). The border around it checks that nothing is drawn outside.
        TBitmap dst(5, 4);
        dst.GetCanvas()->GetBrush()->SetColor(clBlue);
        dst.GetCanvas()->FillRect(TRect(0, 0, 5, 4));
        HDC dc = dst.GetCanvas()->GetHandle();
        // Width and height of 0 draw the whole 3x2 image, as the ink pixel at (2,1) shows.
        ASSERT_TRUE(list.DrawEx(dc, 0, 1, 1, 0, 0, c.Bk, c.Fg, c.Style));
        TDibPtr d = dst.GetDib();
        EXPECT_EQ(d->GetPixel(2, 1), c.Ink);
        EXPECT_EQ(d->GetPixel(1, 1), c.Masked);
        EXPECT_EQ(d->GetPixel(0, 0), 0x0000FFu); // outside the image
        EXPECT_EQ(d->GetPixel(4, 1), 0x0000FFu);
    }
}

TEST(TImageList, DrawExPartAndBadArguments) {
    TImageList list(nullptr);
    list.SetSize(3, 2);
    auto strip = StripPtr();
    ASSERT_EQ(list.AddMasked(strip.get(), clFuchsia), 0);
    list.SetBkColor(clYellow);
    TBitmap dst(4, 3);
    dst.GetCanvas()->GetBrush()->SetColor(clBlue);
    dst.GetCanvas()->FillRect(TRect(0, 0, 4, 3));
    HDC dc = dst.GetCanvas()->GetHandle();
    // Two columns, one row of the image; CLR_DEFAULT takes the list's background colour.
    ASSERT_TRUE(ImageList_DrawEx(&list, 0, dc, 0, 0, 2, 1, CLR_DEFAULT, CLR_NONE, ILD_NORMAL));
    TDibPtr d = dst.GetDib();
    // Yellow comes from CLR_DEFAULT, red is the ink pixel, and (2,0) and (0,1) fall outside the
    // two-column, one-row part.
    EXPECT_EQ(d->GetPixel(0, 0), 0xFFFF00u);
    EXPECT_EQ(d->GetPixel(1, 0), 0xFF0000u);
    EXPECT_EQ(d->GetPixel(2, 0), 0x0000FFu);
    EXPECT_EQ(d->GetPixel(0, 1), 0x0000FFu);
    // Index 2 is past the single image. A negative index, a null DC and a null list are also
    // refused.
    EXPECT_FALSE(list.DrawEx(dc, 2, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL));
    EXPECT_FALSE(list.DrawEx(dc, -1, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL));
    EXPECT_FALSE(list.DrawEx(nullptr, 0, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL));
    EXPECT_FALSE(ImageList_DrawEx(nullptr, 0, dc, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL));
    // An unmasked list draws every pixel, the key colour included.
    list.SetMasked(false);
    ASSERT_TRUE(list.AddMasked(strip.get(), clFuchsia) >= 0);
    // Image 0 was added while masking was on. With masking off, its key-colour pixel (0,0) lands
    // on (0,1) and replaces the blue even under ILD_TRANSPARENT.
    ASSERT_TRUE(list.DrawEx(dc, 0, 0, 1, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT));
    EXPECT_NE(d->GetPixel(0, 1), 0x0000FFu);
}
