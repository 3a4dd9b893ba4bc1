#pragma once
// Pictures and surfaces for the glyph and frame tests, and a fixture with distinct system colours so that
// every colour a test expects can come from one place only.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "buttons/button_frame.h"
#include "buttons/button_glyph.h"
#include "platform/graphics/memory_surface.h"

namespace qel::testing_support {

inline uint32_t Px(COLORREF c) {
    return ColorRefToPixel(c & 0xFFFFFF);
}
inline uint32_t Px(TColor c) {
    return ColorRefToPixel(ColorRef(c));
}

// Colours the fixture gives the system palette.
constexpr COLORREF kHighlight = RGB(250, 245, 240), kShadow = RGB(100, 101, 102), kDkShadow = RGB(30, 31, 32),
                   kLight = RGB(200, 210, 220), kFrame = RGB(12, 0, 0), kWindow = RGB(255, 255, 255);

class GlyphTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int idx[] = {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,   COLOR_3DDKSHADOW,
                           COLOR_3DLIGHT,      COLOR_WINDOWFRAME, COLOR_WINDOW};
        const COLORREF val[] = {kHighlight, kShadow, kDkShadow, kLight, kFrame, kWindow};
        ASSERT_TRUE(SetSysColors(6, idx, val));
    }
    void TearDown() override { ResetSysColors(); }
};

// A picture of `slots` w x h slots: each slot is `key` with a 2x2 square of its own colour at (2,2) (the
// colours of `inks`, slot by slot).
inline std::unique_ptr<TPicture> SlotPicture(int slots, int w, int h, const std::vector<TColor>& inks,
                                             TColor key = clFuchsia) {
    TBitmap b(slots * w, h);
    TCanvas* c = b.GetCanvas();
    c->GetBrush()->SetColor(key);
    c->FillRect(TRect(0, 0, slots * w, h));
    for (int s = 0; s < slots && s < static_cast<int>(inks.size()); ++s) {
        c->GetBrush()->SetColor(inks[static_cast<size_t>(s)]);
        c->FillRect(TRect(s * w + 2, 2, s * w + 4, 4));
    }
    auto p = std::make_unique<TPicture>();
    p->SetBitmap(&b);
    return p;
}

// A picture from rows of colours (one TColor per pixel).
inline std::unique_ptr<TPicture> PixelPicture(const std::vector<std::vector<TColor>>& rows) {
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    TBitmap b(w, h);
    TDibPtr d = b.GetDib();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d->SetPixel(x, y, Px(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
    auto p = std::make_unique<TPicture>();
    p->SetBitmap(&b);
    return p;
}

// Draws the glyph alone (no caption, centred in a client of exactly its image size) at (0,0) of a
// bitmap filled with `under`, and returns the bitmap.
inline std::unique_ptr<TBitmap> DrawState(TqelButtonGlyph& g, TqelGlyphState state, TColor under = clBlue) {
    const TPoint size = g.ImageSize();
    auto b = std::make_unique<TBitmap>(std::max(1, size.X), std::max(1, size.Y));
    b->GetCanvas()->GetBrush()->SetColor(under);
    b->GetCanvas()->FillRect(TRect(0, 0, b->GetWidth(), b->GetHeight()));
    TRect tb;
    g.Draw(b->GetCanvas(), TRect(0, 0, size.X, size.Y), tb, 0, true, tsNormal, state, 0, 0, qblGlyphCenter,
           "", TRect(0, 0, 0, 0));
    return b;
}

inline uint32_t At(TBitmap& b, int x, int y) {
    return b.GetDib()->GetPixel(x, y);
}

} // namespace qel::testing_support
