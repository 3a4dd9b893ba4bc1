#pragma once
// A form with a sprite surface on the headless desktop, frames driven by the test (no pacing thread).
#include <gtest/gtest.h>

#include <memory>

#include "platform/controls/forms.h"
#include "platform/graphics/gdi.h"
#include "sprites/bitmap_sprites.h"
#include "sprites/shape_sprite.h"
#include "sprites/sprite_surface.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel::testing_support {

// A colour as a 32-bit surface stores it (0x00RRGGBB).
inline uint32_t Rgb(TColor c) {
    const uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// A w x h bitmap filled with `color`, with an optional inner square of `inner`.
inline std::unique_ptr<TBitmap> SolidBitmap(int w, int h, TColor color) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(w, h);
    b->GetCanvas()->GetBrush()->SetColor(color);
    b->GetCanvas()->FillRect(TRect{0, 0, w, h});
    return b;
}

inline uint32_t BitmapPixel(TBitmap* b, int x, int y) {
    return static_cast<const uint32_t*>(b->ScanLine(y))[x] & 0xFFFFFF;
}

class SpriteTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Form = static_cast<TForm*>(TCustomForm::CreateNew(Application));
        Form->SetBounds(20, 20, 360, 300);
        Form->SetColor(clBtnFace);
        Surface = new TqelSpriteSurface(Form);
        Surface->SetParent(Form);
        Surface->SetBounds(0, 0, 200, 200);
        Surface->SetColor(static_cast<TColor>(0x00402010));
        Surface->SetPaced(false);
        List = new TqelSpriteList(Form);
        Surface->SetSprites(List);
        Form->Show();
        Settle();
    }
    void TearDown() override {
        delete Form;
        DesktopTest::TearDown();
    }
    // Starts the animation without thread; frames then run by Frame().
    void Start() {
        Surface->SetActive(true);
        ASSERT_TRUE(Surface->GetActive());
    }
    void Frame(int count = 1) {
        for (int i = 0; i < count; ++i) Surface->RunFrame();
    }
    TqelShapeSprite* Shape(int x, int y, int w, int h, int z = 0) {
        auto* s = new TqelShapeSprite(Form);
        s->SetBounds(x, y, w, h);
        s->SetZOrder(z);
        s->SetSpriteList(List);
        return s;
    }
    TForm* Form = nullptr;
    TqelSpriteSurface* Surface = nullptr;
    TqelSpriteList* List = nullptr;
};

} // namespace qel::testing_support
