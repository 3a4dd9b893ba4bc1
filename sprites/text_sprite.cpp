/*
 * Renders a sprite's caption once into an off-screen bitmap and, when transparent, a mask made
 * from it, then draws a clipped, optionally scrolled block of that bitmap each frame. Every
 * caption, style, font or layout setter funnels into Rerender, which calls RenderText except while
 * loading or destroying; Loaded then renders once. RenderText measures the text, fills the bitmap,
 * draws the chosen effect, rebuilds the mask and, with AutoSize, resizes the sprite to the bitmap.
 * AnimateBegin, Animate and AnimateEnd move the scroll offsets that Draw adds to the source
 * position.
 */
#include "sprites/text_sprite.h"

#include <algorithm>

#include "effects/effects_image.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"
#include "sprites/shape_sprite.h"
#include "sprites/sprite_draw.h"

namespace qel {

// Builds DrawText flags. Right-to-left mode swaps left and right alignment and leaves centre
// alone, e.g. taLeftJustify with bdRightToLeft gives DT_RIGHT | DT_RTLREADING. Any mode other than
// bdLeftToRight sets RTL reading, but only bdRightToLeft swaps the alignment.
unsigned SpriteTextFlags(TAlignment alignment, bool wordWrap, TBiDiMode bidi) {
    unsigned flags = DT_EXPANDTABS | DT_NOPREFIX;
    if (wordWrap) flags |= DT_WORDBREAK;
    TAlignment a = alignment;
    if (bidi == bdRightToLeft)
        a = a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
    if (a == taRightJustify)
        flags |= DT_RIGHT;
    else if (a == taCenter)
        flags |= DT_CENTER;
    if (bidi != bdLeftToRight) flags |= DT_RTLREADING;
    return flags;
}

QEL_IMPLEMENT_CLASS(TqelTextSprite, [](auto& c) {
    using T = TqelTextSprite;
    c.Property("Alignment", &T::GetAlignment, &T::SetAlignment).Default(taCenter);
    c.Property("AutoSize", &T::GetAutoSize, &T::SetAutoSize).Default(true);
    c.Property("BiDiMode", &T::GetBiDiMode, &T::SetBiDiMode).Default(bdLeftToRight);
    c.Property("Caption", &T::GetCaption, &T::SetCaption);
    c.Object("CaptionStyle", &T::GetCaptionStyle, &T::SetCaptionStyle);
    c.Property("Color", &T::GetColor, &T::SetColor).Default(clBtnFace);
    c.Object("Font", &T::GetFont, &T::SetFont);
    c.Stored(&T::IsFontStored);
    // Width and Height are saved only when IsSizeStored says so.
    c.Property("Height", &TqelSprite::GetHeight, &T::SetHeight).Stored(&T::IsSizeStored);
    c.Property("Layout", &T::GetLayout, &T::SetLayout).Default(tlTop);
    c.Property("Scroll", &T::GetScroll, &T::SetScroll).Default(qtsNone);
    c.Property("ScrollPixelsPerFrame", &T::GetScrollPixelsPerFrame, &T::SetScrollPixelsPerFrame)
        .Default(uint8_t(1));
    c.Property("Transparent", &T::GetTransparent, &T::SetTransparent).Default(true);
    c.Property("Width", &TqelSprite::GetWidth, &T::SetWidth).Stored(&T::IsSizeStored);
    c.Property("WordWrap", &T::GetWordWrap, &T::SetWordWrap).Default(false);
})

TqelTextSprite::TqelTextSprite(TComponent* owner)
    : TqelSprite(owner), FCaptionStyle(std::make_unique<TqelCaptionStyle>()),
      FFont(std::make_unique<TFont>()), FTextImage(std::make_unique<TBitmap>()),
      FTextMask(std::make_unique<TBitmap>()) {
    // Both the style and the font re-render the text on any change.
    FCaptionStyle->SetOnChange(TNotifyEvent(this, &TqelTextSprite::StyleChanged));
    FFont->SetOnChange(TNotifyEvent(this, &TqelTextSprite::StyleChanged));
}

// Detaching the handlers keeps the members' own teardown from calling back into a sprite that is
// being destroyed.
TqelTextSprite::~TqelTextSprite() {
    IncludeState(csDestroying);
    FCaptionStyle->SetOnChange(nullptr);
    FFont->SetOnChange(nullptr);
}

bool TqelTextSprite::IsFontStored() const {
    return !IsPlatformDefaultFont(FFont.get());
}

void TqelTextSprite::StyleChanged(TObject*) {
    Rerender();
}

void TqelTextSprite::Rerender() {
    // While loading, Loaded does the single render once every property is set.
    if (!IsLoading() && !IsDestroying()) RenderText();
}

void TqelTextSprite::SetCaption(std::string value) {
    if (value == FCaption) return;
    FCaption = std::move(value);
    Rerender();
}

void TqelTextSprite::SetCaptionStyle(TqelCaptionStyle* value) {
    FCaptionStyle->Assign(value);
}

void TqelTextSprite::SetFont(TFont* value) {
    FFont->Assign(value);
}

#define QEL_TEXT_SETTER(Name, Type, Field)                                                                   \
    void TqelTextSprite::Set##Name(Type value) {                                                             \
        if (value == Field) return;                                                                          \
        Field = value;                                                                                       \
        Rerender();                                                                                          \
    }
QEL_TEXT_SETTER(Alignment, TAlignment, FAlignment)
QEL_TEXT_SETTER(Layout, TTextLayout, FLayout)
QEL_TEXT_SETTER(WordWrap, bool, FWordWrap)
QEL_TEXT_SETTER(BiDiMode, TBiDiMode, FBiDiMode)
QEL_TEXT_SETTER(Transparent, bool, FTransparent)
#undef QEL_TEXT_SETTER

void TqelTextSprite::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    // An opaque sprite fills its bitmap with this colour, so only an opaque sprite re-renders
    // here.
    if (!FTransparent) Rerender();
}

void TqelTextSprite::SetAutoSize(bool value) {
    FAutoSize = value;
    // Turning AutoSize on re-renders, which resizes to the text; turning it off keeps the current
    // size.
    if (value) Rerender();
}

void TqelTextSprite::SetWidth(int value) {
    if (value != GetWidth()) SetBounds(GetLeft(), GetTop(), value, GetHeight());
}

void TqelTextSprite::SetHeight(int value) {
    if (value != GetHeight()) SetBounds(GetLeft(), GetTop(), GetWidth(), value);
}

void TqelTextSprite::SetBounds(int left, int top, int width, int height) {
    const bool sized = width != GetWidth() || height != GetHeight();
    TqelSprite::SetBounds(left, top, width, height);
    // FAutoSizing stops RenderText's own resize from switching AutoSize off.
    if (IsLoading() || FAutoSizing || !sized) return;
    // A size chosen from outside ends auto-sizing; wrapped text depends on the width, so only
    // wrapped text is re-rendered.
    FAutoSize = false;
    if (FWordWrap) RenderText();
}

void TqelTextSprite::Loaded() {
    TqelSprite::Loaded();
    RenderText();
}

void TqelTextSprite::RenderText() {
    const unsigned flags = SpriteTextFlags(FAlignment, FWordWrap, FBiDiMode);
    const TqelCaptionEffect effect = FCaptionStyle->GetEffect();
    const int margin = FCaptionStyle->GetMargin();
    // Text drawn onto a colour that becomes transparent must not blend into it: the mask would keep
    // the blended fringe.
    TFont font;
    // A copy of the font, so switching off antialiasing never changes the published Font.
    font.Assign(FFont.get());
    if (FTransparent) font.SetQuality(fqNonAntialiased);

    TRect r{0, 0, GetWidth(), GetHeight()};
    if (!FCaption.empty()) {
        // A 1x1 bitmap gives a device context for measuring. With DT_CALCRECT, DrawText resizes r
        // to fit the text and draws nothing, starting from the sprite's current size.
        TBitmap scratch(1, 1);
        TCanvas* sc = scratch.GetCanvas();
        sc->SetFont(&font);
        sc->RequiredState(TCanvasState{csHandleValid, csFontValid});
        DrawText(sc->GetHandle(), FCaption, &r, flags | DT_CALCRECT);
    } else if (FAutoSize) {
        // An empty caption with AutoSize gives an empty bitmap. Without AutoSize the bitmap keeps
        // the sprite's size and is filled with colour only.
        r = {};
    }
    if (effect != ceNormal) {
        // Effects get the margin on all four sides: text measuring 50x12 with margin 2 gives a
        // 54x16 bitmap, with the text drawn at (2,2).
        r.Right += 2 * margin;
        r.Bottom += 2 * margin;
    }
    const int w = std::max(0, r.Right), h = std::max(0, r.Bottom);
    const bool emboss = effect == ceEmbossRaised || effect == ceEmbossLowered;
    FTextImage->SetSize(w, h);
    if (w > 0 && h > 0) {
        TCanvas* c = FTextImage->GetCanvas();
        c->GetBrush()->SetStyle(bsSolid);
        // A transparent emboss fills with the transparent key because its face is drawn in the
        // fill colour, so the face becomes see-through along with the background.
        c->GetBrush()->SetColor(FTransparent && emboss ? kqelTransparentKey : FColor);
        c->FillRect({0, 0, w, h});
        if (!FCaption.empty()) {
            if (effect != ceNormal) {
                r.Left = margin;
                r.Top = margin;
            }
            c->SetFont(&font);
            c->GetBrush()->SetStyle(bsClear);
            const int base = FCaptionStyle->GetOffset();
            // Lowered effects negate the offset, which swaps the sides: with offset 1, ceRaised
            // puts the highlight at (-1,-1) and the shadow at (+1,+1), while ceLowered puts the
            // highlight at (+1,+1) and the shadow at (-1,-1).
            const int o = effect == ceLowered || effect == ceEmbossLowered ? -base : base;
            auto at = [&](int dx, int dy, TColor color) {
                TRect t{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
                c->GetFont()->SetColor(color);
                c->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
                DrawText(c->GetHandle(), FCaption, &t, flags);
            };
            switch (effect) {
            case ceNormal: at(0, 0, FFont->GetColor()); break;
            case ceRaised:
            case ceLowered:
                at(-o, -o, FCaptionStyle->GetColorHighlight());
                at(o, o, FCaptionStyle->GetColorShadow());
                at(0, 0, FFont->GetColor());
                break;
            case ceEmbossRaised:
            case ceEmbossLowered:
                at(-o, -o, FCaptionStyle->GetColorHighlight());
                at(o, o, FCaptionStyle->GetColorShadow());
                at(0, 0, FTransparent ? kqelTransparentKey : FColor);
                break;
            case ceShadowed:
                at(o, o, FCaptionStyle->GetColorShadow());
                at(0, 0, FFont->GetColor());
                break;
            }
            c->GetBrush()->SetStyle(bsSolid);
        }
    }
    // An opaque sprite keeps an empty mask.
    if (FTransparent)
        SpriteMask(FTextImage.get(), FTextMask.get());
    else
        FTextMask->SetSize(0, 0);
    // The resize runs only when the bitmap has content. The flag is cleared on both paths, so a
    // throwing SetBounds cannot leave auto-sizing stuck on.
    if (FAutoSize && !FTextImage->Empty()) {
        FAutoSizing = true;
        try {
            SetBounds(GetLeft(), GetTop(), w, h);
        } catch (...) {
            FAutoSizing = false;
            throw;
        }
        FAutoSizing = false;
    }
    Changed(this);
}

void TqelTextSprite::AnimateBegin() {
    switch (FScroll) {
    // Each scroll starts one full bitmap width or height out of place, so the text enters from the
    // edge it scrolls away from.
    case qtsLeft: FScrollX = -FTextImage->GetWidth(); break;
    case qtsRight: FScrollX = FTextImage->GetWidth(); break;
    case qtsUp: FScrollY = -FTextImage->GetHeight(); break;
    case qtsDown: FScrollY = FTextImage->GetHeight(); break;
    case qtsNone: break;
    }
    TqelSprite::AnimateBegin();
}

void TqelTextSprite::AnimateEnd() {
    FScrollX = 0;
    FScrollY = 0;
    // With the offsets back at zero, the text is redrawn at rest.
    Changed(this);
    TqelSprite::AnimateEnd();
}

void TqelTextSprite::Animate(int frame) {
    // The bounds are recorded before anything moves, and this happens even on frames that
    // FrameAnimated skips.
    FOldBounds = BoundsRect();
    if (!FrameAnimated(frame)) return;
    GetMover()->Move();
    const int step = FScrollPixelsPerFrame;
    const int tw = FTextImage->GetWidth(), th = FTextImage->GetHeight();
    switch (FScroll) {
    case qtsLeft:
        FScrollX += step;
        // The offset runs from -tw to tw and then wraps: with tw 100 and step 1, one pass takes
        // 200 frames.
        if (FScrollX >= tw) FScrollX = -tw;
        break;
    case qtsRight:
        FScrollX -= step;
        if (FScrollX <= -tw) FScrollX = tw;
        break;
    case qtsUp:
        FScrollY += step;
        if (FScrollY >= th) FScrollY = -th;
        break;
    case qtsDown:
        FScrollY -= step;
        if (FScrollY <= -th) FScrollY = th;
        break;
    case qtsNone: break;
    }
    // Scrolling changes the pixels even when the bounds stay the same, so the sprite is always
    // marked dirty.
    SetDirty(true);
    GetOnAnimate()(this, frame);
}

void TqelTextSprite::Draw(TCanvas* canvas) {
    if (FTextImage->Empty()) return;
    const int tw = FTextImage->GetWidth(), th = FTextImage->GetHeight();
    int a = 0, b = 0;
    // Without AutoSize, a and b place the bitmap inside the sprite. A negative value means the
    // bitmap is smaller than the sprite, so it is shifted into the sprite instead.
    if (!FAutoSize) {
        a = FAlignment == taLeftJustify    ? 0
            : FAlignment == taRightJustify ? tw - GetWidth()
                                           : (tw - GetWidth()) / 2;
        b = FLayout == tlTop ? 0 : FLayout == tlCenter ? (th - GetHeight()) / 2 : th - GetHeight();
    }
    a += FScrollX;
    b += FScrollY;
    int x, y, width, height;
    // Example: tw 60, sprite width 100, centred gives a = -20. The block is drawn at left + 20
    // with width 80, and cx then becomes min(80, 60) = 60.
    if (a < 0) {
        width = a + GetWidth();
        x = GetLeft() - a;
        a = 0;
    } else {
        x = GetLeft();
        width = tw - a;
    }
    if (b < 0) {
        height = b + GetHeight();
        y = GetTop() - b;
        b = 0;
    } else {
        y = GetTop();
        height = th - b;
    }
    int cx = std::min(width, tw), cy = std::min(height, th);
    if (!FAutoSize) {
        cx = std::min(cx, GetWidth());
        cy = std::min(cy, GetHeight());
    }
    // The block never reaches past the sprite's right or bottom edge (a scrolled block would).
    cx = std::min(cx, GetLeft() + GetWidth() - x);
    cy = std::min(cy, GetTop() + GetHeight() - y);
    TCanvas* tc = FTextImage->GetCanvas();
    // Both canvases stay locked while their raw handles are used.
    canvas->Lock();
    tc->Lock();
    if (FTransparent) {
        if (cx > 0 && cy > 0)
            DrawMasked(canvas->GetHandle(), x, y, cx, cy, tc->GetHandle(), a, b, FTextMask.get());
    } else {
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(FColor);
        // An opaque sprite paints its whole bounds first, so any area the text block leaves
        // uncovered shows the colour.
        canvas->FillRect(BoundsRect());
        if (cx > 0 && cy > 0) BitBlt(canvas->GetHandle(), x, y, cx, cy, tc->GetHandle(), a, b, SRCCOPY);
    }
    tc->Unlock();
    canvas->Unlock();
}

bool TqelTextSprite::HitTest(TPoint p) const {
    if (!TqelSprite::HitTest(p)) return false;
    // Past the bounds test, the mask is sampled at coordinates relative to the sprite.
    return MaskHit(FTextMask.get(), {p.X - GetLeft(), p.Y - GetTop()});
}

} // namespace qel
