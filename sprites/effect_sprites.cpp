/*
 * Composes a sprite's picture and caption into a keyed bitmap, then plays a transition from the
 * previous image to the new one on a worker thread; caption and rich-text variants build on this.
 * Compose fills FComposed with the key colour or the background colour, draws the picture and then
 * the caption, builds the mask and starts the effect. Calls made between BeginUpdate and EndUpdate
 * only set FComposeRequested or FStartRequested, which run once at the outermost EndUpdate.
 * StartEffect gives the worker FComposed as its source and FEffectBuffer as its destination,
 * suspended; Animate resumes it on animated frames, and Draw shows the buffer while holding its
 * lock.
 */
#include "sprites/effect_sprites.h"

#include <algorithm>

#include "platform/controls/forms.h"
#include "platform/core/filer.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/metafile.h"
#include "sprites/shape_sprite.h"
#include "sprites/sprite_draw.h"
#include "sprites/sprite_surface.h"
#include "sprites/text_sprite.h"
#include "text/rich_edit.h"

namespace qel {

namespace {
// A bitmap whose key colour is fixed: pixels of any other colour stay opaque in its mask.
std::unique_ptr<TBitmap> KeyedBitmap() {
    auto b = std::make_unique<TBitmap>();
    b->SetTransparentColor(kqelTransparentKey);
    b->SetTransparentMode(tmFixed);
    return b;
}

void Fill(TBitmap* b, TColor color) {
    // Empty bitmaps are left alone; otherwise the whole area is painted with the colour.
    if (b->Empty()) return;
    TCanvas* c = b->GetCanvas();
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(color);
    c->FillRect({0, 0, b->GetWidth(), b->GetHeight()});
}
} // namespace

// ---- effect sprite base --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomEffectSprite, [](auto&) {})

TqelCustomEffectSprite::TqelCustomEffectSprite(TComponent* owner)
    : TqelSprite(owner), FPicture(std::make_unique<TPicture>()), FImageLink(std::make_unique<TChangeLink>()),
      FComposed(KeyedBitmap()), FComposedMask(std::make_unique<TBitmap>()),
      FPictureBitmap(std::make_unique<TBitmap>()) {
    // Picture changes recompose the sprite. Image-list changes reapply the current index.
    FPicture->SetOnChange(TNotifyEvent(this, &TqelCustomEffectSprite::PictureChanged));
    FImageLink->SetOnChange(TNotifyEvent(this, &TqelCustomEffectSprite::ImagesChanged));
}

TqelCustomEffectSprite::~TqelCustomEffectSprite() {
    // Nothing composes any more; the running effect stops and every worker is released.
    ++FUpdateCount;
    FPicture->SetOnChange(nullptr);
    // Makes GoingAway true, so CancelQuery tells a running worker to cancel.
    FDestroyingSprite = true;
    IncludeState(csDestroying);
    StopEffect();
    // Workers that already ended may still be finishing, so each one is waited for before its
    // object is released.
    for (auto& t : FEnded) t->WaitFor();
    FEnded.clear();
    if (FImageList) {
        // Unregisters from the image list, so the list no longer calls back into this sprite.
        FImageList->UnRegisterChanges(FImageLink.get());
        FImageList->RemoveFreeNotification(this);
    }
}

bool TqelCustomEffectSprite::GoingAway() const {
    // An application that is terminating also counts as going away.
    return FDestroyingSprite || IsDestroying() || (Application && Application->Terminated());
}

void TqelCustomEffectSprite::EndUpdate() {
    // Only the outermost EndUpdate acts, and calls beyond the matching count are ignored. A
    // pending compose wins over a pending start, because Compose ends by starting the effect
    // itself.
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount > 0) return;
    if (FComposeRequested)
        Compose();
    else if (FStartRequested)
        StartEffect();
}

void TqelCustomEffectSprite::PictureChanged(TObject*) {
    Compose();
}

void TqelCustomEffectSprite::SetWidth(int value) {
    // Changes only the one dimension, through SetBounds, so the composed image follows the new
    // size.
    if (value != GetWidth()) SetBounds(GetLeft(), GetTop(), value, GetHeight());
}

void TqelCustomEffectSprite::SetHeight(int value) {
    if (value != GetHeight()) SetBounds(GetLeft(), GetTop(), GetWidth(), value);
}

void TqelCustomEffectSprite::SetBounds(int left, int top, int width, int height) {
    TqelSprite::SetBounds(left, top, width, height);
    // Compose calls SetBounds for auto size; while composing, FComposing keeps this from stopping
    // the effect or recomposing re-entrantly.
    if (FComposed->GetWidth() != GetWidth() || FComposed->GetHeight() != GetHeight()) {
        // The running effect reads the composed image: it stops before the image changes size.
        if (!FComposing) StopEffect();
        // A new image starts as nothing (all key colour), not as the white of fresh pixels: the first
        // effect reveals the composition from there.
        FComposed->SetSize(GetWidth(), GetHeight());
        Fill(FComposed.get(), kqelTransparentKey);
        if (!FComposing) Compose();
    }
}

void TqelCustomEffectSprite::SetVisible(bool value) {
    TqelSprite::SetVisible(value);
    // Showing the sprite starts its effect; hiding it stops the effect.
    if (value)
        StartEffect();
    else
        StopEffect();
}

void TqelCustomEffectSprite::SetPicture(TPicture* value) {
    if (GoingAway()) return;
    // Any PictureChanged the copy causes only flags a compose, which then runs once at EndUpdate.
    // EndUpdate also runs when the copy throws.
    BeginUpdate();
    try {
        FPicture->Assign(value);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqelCustomEffectSprite::SetImageList(TCustomImageList* value) {
    if (value == FImageList) return;
    // The sprite leaves the old list and joins the new one, with free notification, so
    // Notification clears the pointer if the list is destroyed. The index is then reapplied to the
    // new list, except while loading (Loaded does it) or while going away.
    if (FImageList) {
        FImageList->UnRegisterChanges(FImageLink.get());
        FImageList->RemoveFreeNotification(this);
    }
    FImageList = value;
    if (value) {
        value->RegisterChanges(FImageLink.get());
        value->FreeNotification(this);
    }
    if (!IsLoading() && !GoingAway()) SetImageIndex(FImageIndex);
}

void TqelCustomEffectSprite::ImagesChanged(TObject*) {
    if (!GoingAway()) SetImageIndex(FImageIndex);
}

void TqelCustomEffectSprite::SetImageIndex(int value) {
    // The index is always stored. With no list, a negative index or an index past the end, the
    // picture is cleared, except while loading, where Loaded reapplies the index.
    FImageIndex = value;
    if (IsLoading() || !FImageList || value < 0 || value >= FImageList->Count()) {
        if (!IsLoading()) FPicture->SetGraphic(nullptr);
        return;
    }
    BeginUpdate();
    try {
        TBitmap* b = FPicture->GetBitmap();
        // The picture bitmap's Transparent flag is saved and restored around the copy from the
        // list. The compose is requested and runs once at EndUpdate.
        const bool transparent = b->GetTransparent();
        FImageList->GetBitmap(value, b);
        b->SetTransparent(transparent);
        FComposeRequested = true;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqelCustomEffectSprite::Notification(TComponent* component, TOperation operation) {
    TqelSprite::Notification(component, operation);
    if (operation == opRemove && component == FImageList) {
        // When the list goes away, the pointer is dropped and, unless the sprite is going away,
        // the picture is cleared.
        FImageList = nullptr;
        if (!GoingAway()) FPicture->SetGraphic(nullptr);
    }
}

void TqelCustomEffectSprite::SetPictureSize(TqelPictureSize value) {
    if (value == FPictureSize) return;
    FPictureSize = value;
    Compose();
}

void TqelCustomEffectSprite::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    // The colour is the background only when the sprite is opaque, so a transparent sprite does
    // not recompose for it.
    if (!IsLoading() && !FTransparent) Compose();
}

void TqelCustomEffectSprite::SetTransparent(bool value) {
    if (value == FTransparent) return;
    FTransparent = value;
    // Turning transparency off sets FTransparencyOff, so Draw keeps using the mask until the next
    // effect ends; EffectEnd clears it.
    FTransparencyOff = !value;
    Compose();
}

void TqelCustomEffectSprite::SetShowPicture(bool value) {
    if (value == FShowPicture) return;
    FShowPicture = value;
    Compose();
}

void TqelCustomEffectSprite::SetShowText(bool value) {
    if (value == FShowText) return;
    FShowText = value;
    // Text visibility matters only when there is a caption to show.
    if (HasCaption()) Compose();
}

bool TqelCustomEffectSprite::IsEmpty() const {
    TGraphic* g = FPicture->GetGraphic();
    // The sprite is empty only when it is transparent and has no caption and no picture; an opaque
    // sprite still shows its background colour.
    return !HasCaption() && (!g || g->Empty()) && FTransparent;
}

void TqelCustomEffectSprite::Clear() {
    FPicture->SetGraphic(nullptr);
}

// ---- composing
// ---------------------------------------------------------------------------------------------

void TqelCustomEffectSprite::Compose() {
    if (FUpdateCount > 0) {
        FComposeRequested = true;
        return;
    }
    // FComposing blocks re-entry, for example from the SetBounds call below.
    if (FComposing || IsLoading() || GoingAway()) return;
    FComposing = true;
    try {
        StopEffect();
        const int w = GetWidth(), h = GetHeight();
        if (FEffect != qtfNone) {
            // The next effect starts from the picture shown so far.
            if (!FEffectBuffer) {
                FEffectBuffer = KeyedBitmap();
                FEffectMask = std::make_unique<TBitmap>();
            }
            // The buffer takes the old image's size and contents, so the transition starts from
            // what was shown. StartEffect resizes the buffer if the sprite's size differs.
            FEffectBuffer->SetSize(FComposed->GetWidth(), FComposed->GetHeight());
            if (!FComposed->Empty())
                BitBlt(FEffectBuffer->GetCanvas()->GetHandle(), 0, 0, FComposed->GetWidth(),
                       FComposed->GetHeight(), FComposed->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
        }
        TGraphic* g = FPicture->GetGraphic();
        const bool hasPicture = g && !g->Empty();
        const int pw = hasPicture ? g->GetWidth() : 0, ph = hasPicture ? g->GetHeight() : 0;
        // Only qpsCenterBestFit is resolved against the picture and sprite sizes; every other mode
        // is used as given.
        FResolved =
            FPictureSize == qpsCenterBestFit ? ResolvePictureSize(FPictureSize, pw, ph, w, h) : FPictureSize;
        // Auto size, or a design-time sprite with no size, takes the picture's size, unless the
        // sprite is already that wide and at least that tall.
        if ((FPictureSize == qpsAutoSize || (IsDesigning() && w == 0 && h == 0)) && hasPicture &&
            !(w == pw && h >= ph))
            SetBounds(GetLeft(), GetTop(), pw, ph);
        // Marks the new composition as still needing its effect; StartEffect clears the flag when
        // it starts one.
        FEffectPending = true;
        if (FComposed->GetWidth() != GetWidth() || FComposed->GetHeight() != GetHeight())
            FComposed->SetSize(GetWidth(), GetHeight());
        Fill(FComposed.get(), FTransparent ? kqelTransparentKey : FColor);
        TRect rect{0, 0, GetWidth(), GetHeight()};
        // Without a picture, or with no width, the caption gets the whole sprite.
        if (hasPicture && GetWidth() > 0) rect = PicturePlacement(FResolved, pw, ph, GetWidth(), GetHeight());
        if (!FComposed->Empty()) {
            if (FShowPicture && hasPicture) DrawPicture(rect);
            if (FShowText && HasCaption()) DrawCaption(rect);
        }
        // This mask is what Draw uses when no worker runs, and what HitTest uses when the sprite
        // is transparent.
        SpriteMask(FComposed.get(), FComposedMask.get());
        StartEffect();
        Changed(this);
    } catch (...) {
        // The flags are cleared on both paths, so a failed compose is not retried at EndUpdate and
        // later composes are not blocked.
        FComposeRequested = false;
        FComposing = false;
        throw;
    }
    FComposeRequested = false;
    FComposing = false;
}

void TqelCustomEffectSprite::DrawPicture(const TRect& rect) {
    TGraphic* g = FPicture->GetGraphic();
    if (!g || g->Empty()) return;
    FPictureBitmap->SetTransparent(false);
    FPictureBitmap->SetSize(0, 0);
    FPictureBitmap->SetSize(g->GetWidth(), g->GetHeight());
    // Graphics other than bitmaps, metafiles and icons take the sprite's Transparent flag before
    // they are drawn.
    if (!dynamic_cast<TBitmap*>(g) && !dynamic_cast<TMetafile*>(g) && !dynamic_cast<TIcon*>(g))
        g->SetTransparent(FTransparent);
    // Pixels the graphic does not cover keep the key colour, so the mask drops them.
    Fill(FPictureBitmap.get(), kqelTransparentKey);
    FPictureBitmap->GetCanvas()->Draw(0, 0, g);
    // The key is fixed rather than the corner pixel: a picture that fills its whole bitmap would
    // otherwise lose every pixel of its corner's colour.
    FPictureBitmap->SetTransparentColor(kqelTransparentKey);
    FPictureBitmap->SetTransparentMode(tmFixed);
    FPictureBitmap->SetTransparent(FTransparent);
    TCanvas* c = FComposed->GetCanvas();
    // Best fit and stretch scale the picture into the rectangle; other modes draw it at the
    // rectangle's corner, unscaled.
    if (FResolved == qpsBestFit || FResolved == qpsStretch)
        c->StretchDraw(rect, FPictureBitmap.get());
    else
        c->Draw(rect.Left, rect.Top, FPictureBitmap.get());
    // The composed image is keyed the same way, with transparency following the sprite.
    FComposed->SetTransparentColor(kqelTransparentKey);
    FComposed->SetTransparentMode(tmFixed);
    FComposed->SetTransparent(FTransparent);
}

// ---- effects
// -----------------------------------------------------------------------------------------------

void TqelCustomEffectSprite::StartEffect() {
    if (FUpdateCount > 0) {
        FStartRequested = true;
        return;
    }
    TqelSpriteSurface* surface = Surface();
    // An effect starts once per composition (FEffectPending), only when no worker is running, on
    // an active surface, while visible and not empty, and only at run time.
    if (FThread || !surface || !surface->GetActive() || !FEffectPending || !GetVisible() || IsEmpty() ||
        IsDesigning() || GoingAway())
        return;
    // Finished workers are released before a new one is made.
    ReleaseEnded();
    if (FEffect == qtfNone) {
        // Reported at the end of the frame (CheckMovedToEdge).
        FEndPending = true;
        return;
    }
    FEffectPending = false;
    if (!FEffectBuffer) {
        FEffectBuffer = KeyedBitmap();
        FEffectMask = std::make_unique<TBitmap>();
    }
    // A buffer of a different size is resized and filled with the key colour, so the effect
    // reveals the image from nothing.
    if (FEffectBuffer->GetWidth() != GetWidth() || FEffectBuffer->GetHeight() != GetHeight()) {
        FEffectBuffer->SetSize(GetWidth(), GetHeight());
        Fill(FEffectBuffer.get(), kqelTransparentKey);
    }
    TqelEffectParams p;
    p.Effect = FEffect;
    // The worker gets the sprite's own selection list and index by address, not copies of them.
    p.Selection = &FEffectSelection;
    p.SelectionIndex = &FEffectSelIndex;
    p.Source = FComposed->GetCanvas();
    p.Dest = FEffectBuffer->GetCanvas();
    p.W = GetWidth();
    p.H = GetHeight();
    p.Size = FEffectSize;
    p.Speed = FEffectSpeed;
    p.Pause = FEffectPause;
    // CancelQuery is asked whether to cancel, and EffectDone reports the end.
    p.OnCancel = TqelCancelEvent(this, &TqelCustomEffectSprite::CancelQuery);
    p.OnEnd = TNotifyEvent(this, &TqelCustomEffectSprite::EffectDone);
    // The worker starts suspended, so Animate's Resume on each animated frame sets its pace.
    p.StartSuspended = true;
    FThread = StartTransition(p);
    FStartRequested = false;
    // Nothing to play (an empty rectangle): the end is reported as for no effect.
    if (!FThread) FEndPending = true;
}

void TqelCustomEffectSprite::StopEffect() {
    // FStopping keeps Animate from resuming a worker that is being cancelled. Pending start and
    // end reports are dropped.
    FStopping = true;
    FStartRequested = false;
    FEndPending = false;
    if (FThread) {
        // The running worker is cancelled and its object released. EffectDone then reports the
        // end; with FThread already empty, nothing goes into FEnded.
        CancelTransition(FThread);
        FThread.reset();
        EffectDone(nullptr);
    }
    FStopping = false;
}

void TqelCustomEffectSprite::EffectDone(TObject*) {
    // The end notification runs while the worker is still finishing: its object is released later.
    if (FThread) FEnded.push_back(std::move(FThread));
    EffectEnd();
}

void TqelCustomEffectSprite::ReleaseEnded() {
    // Only workers that report Finished are released; the rest wait for a later call or for the
    // destructor.
    std::erase_if(FEnded, [](const std::unique_ptr<TqelTransitionThread>& t) { return t->Finished(); });
}

void TqelCustomEffectSprite::EffectEnd() {
    // Marks the sprite dirty to show the final image and ends the masked drawing that followed a
    // transparency change. OnEffectEnd is called only when the sprite is not going away.
    SetDirty(true);
    FTransparencyOff = false;
    FEndPending = false;
    if (!GoingAway()) FOnEffectEnd(this);
}

void TqelCustomEffectSprite::CancelQuery(TObject*, bool& cancel) {
    TqelSpriteSurface* surface = Surface();
    // The worker is cancelled when the sprite is going away, when there is no active surface, or
    // when the sprite is hidden. OnEffectStep sees this answer and may change it.
    cancel = GoingAway() || !surface || !surface->GetActive() || !GetVisible();
    FOnEffectStep(this, cancel);
}

// ---- frame
// ---------------------------------------------------------------------------------------------------

void TqelCustomEffectSprite::Animate(int frame) {
    TqelSprite::Animate(frame);
    if (!FrameAnimated(frame)) return;
    // Resumes the worker and marks the sprite dirty so the buffer is redrawn, except while
    // StopEffect is cancelling.
    if (FThread && !FStopping) {
        FThread->Resume();
        SetDirty(true);
    }
}

void TqelCustomEffectSprite::CheckMovedToEdge() {
    TqelSprite::CheckMovedToEdge();
    // With no effect, or nothing to play, the end is reported here, at the end of the frame.
    if (FEndPending) EffectEnd();
}

void TqelCustomEffectSprite::AnimateBegin() {
    TqelSprite::AnimateBegin();
    TqelSpriteSurface* surface = Surface();
    // On the first draw, or when the surface does not draw while inactive, the effect is requested
    // again as animation begins.
    if (FFirstDraw || !surface || !surface->GetDrawWhenInactive()) {
        FEffectPending = true;
        StartEffect();
    }
}

void TqelCustomEffectSprite::AnimateEnd() {
    StopEffect();
    TqelSprite::AnimateEnd();
}

bool TqelCustomEffectSprite::HitTest(TPoint p) const {
    if (!TqelSprite::HitTest(p)) return false;
    // An opaque sprite is hit anywhere inside its bounds.
    if (!FTransparent) return true;
    return MaskHit(FComposedMask.get(), {p.X - GetLeft(), p.Y - GetTop()});
}

void TqelCustomEffectSprite::Draw(TCanvas* canvas) {
    if (IsEmpty() || GoingAway()) return;
    const int w = GetWidth(), h = GetHeight();
    // With no worker, the composed image is drawn through its mask, and both canvases stay locked
    // while it is copied.
    if (!FThread) {
        if (FComposed->Empty()) return;
        TCanvas* cc = FComposed->GetCanvas();
        canvas->Lock();
        cc->Lock();
        DrawMasked(canvas->GetHandle(), GetLeft(), GetTop(), w, h, cc->GetHandle(), 0, 0,
                   FComposedMask.get());
        cc->Unlock();
        canvas->Unlock();
        FFirstDraw = false;
        return;
    }
    TCanvas* ec = FEffectBuffer->GetCanvas();
    if (!ec->TryLock()) return; // the worker is drawing a step: drawn again in the next frame
    canvas->Lock();
    // The buffer's key pixels change with every step, so its mask is rebuilt on each draw while
    // transparent, on the first draw, or just after transparency was switched off. Otherwise the
    // buffer is copied opaque.
    if (FTransparent || FFirstDraw || FTransparencyOff) {
        SpriteMask(FEffectBuffer.get(), FEffectMask.get());
        DrawMasked(canvas->GetHandle(), GetLeft(), GetTop(), w, h, ec->GetHandle(), 0, 0, FEffectMask.get());
    } else {
        BitBlt(canvas->GetHandle(), GetLeft(), GetTop(), w, h, ec->GetHandle(), 0, 0, SRCCOPY);
    }
    canvas->Unlock();
    ec->Unlock();
    FFirstDraw = false;
}

void TqelCustomEffectSprite::Loaded() {
    TqelSprite::Loaded();
    // After loading, the sprite composes once, then applies the image-list index, which
    // SetImageIndex skipped while loading.
    Compose();
    if (FImageList) SetImageIndex(FImageIndex);
}

void TqelCustomEffectSprite::ReadSelections(TReader* reader) {
    // The whole list is read into a local first and only then replaces the selection, so a failed
    // read leaves the old selection.
    TqelEffectSelection list;
    reader->ReadListBegin();
    while (!reader->EndOfList()) list.push_back(reader->ReadInteger());
    reader->ReadListEnd();
    FEffectSelection = std::move(list);
}

void TqelCustomEffectSprite::WriteSelections(TWriter* writer) {
    writer->WriteListBegin();
    for (int v : FEffectSelection) writer->WriteInteger(v);
    writer->WriteListEnd();
}

void TqelCustomEffectSprite::DefineProperties(TFiler* filer) {
    TqelSprite::DefineProperties(filer);
    // Written only when the selection list is not empty.
    filer->DefineProperty(
        "EffectSelections", [this](TReader* r) { ReadSelections(r); },
        [this](TWriter* w) { WriteSelections(w); }, !FEffectSelection.empty());
}

// ---- effect sprite with a caption
// ---------------------------------------------------------------------------

namespace {
// Publishes the properties of both effect sprite classes. Width and Height pair the sprite's
// getters with this class's setters, so a size change resizes the composed image.
template <typename C>
void PublishEffectSprite(C& c) {
    using T = TqelCustomEffectSprite;
    c.Property("Color", &T::GetColor, &T::SetColor).Default(clBtnFace);
    c.Property("Effect", &T::GetEffect, &T::SetEffect).Default(qtfNone);
    c.Property("EffectPause", &T::GetEffectPause, &T::SetEffectPause).Default(uint16_t(0));
    c.Property("EffectSelIndex", &T::GetEffectSelIndex, &T::SetEffectSelIndex).Default(-1);
    c.Property("EffectSize", &T::GetEffectSize, &T::SetEffectSize).Default(8);
    c.Property("EffectSpeed", &T::GetEffectSpeed, &T::SetEffectSpeed).Default(uint16_t(500));
    c.Property("Height", &TqelSprite::GetHeight, &T::SetHeight).Default(0);
    c.Property("ImageIndex", &T::GetImageIndex, &T::SetImageIndex).Default(-1);
    c.Property("ImageList", &T::GetImageList, &T::SetImageList);
    c.Object("Picture", &T::GetPicture, &T::SetPicture);
    c.Property("PictureSize", &T::GetPictureSize, &T::SetPictureSize).Default(qpsCenterBestFit);
    c.Property("ShowPicture", &T::GetShowPicture, &T::SetShowPicture).Default(true);
    c.Property("ShowText", &T::GetShowText, &T::SetShowText).Default(true);
    c.Property("Transparent", &T::GetTransparent, &T::SetTransparent).Default(false);
    c.Property("Width", &TqelSprite::GetWidth, &T::SetWidth).Default(0);
    c.Event("OnAnimateNext", &T::GetOnAnimateNext, &T::SetOnAnimateNext);
    c.Event("OnEffectEnd", &T::GetOnEffectEnd, &T::SetOnEffectEnd);
    c.Event("OnEffectStep", &T::GetOnEffectStep, &T::SetOnEffectStep);
    using E = TqelEffectSprite;
    c.Property("Alignment", &E::GetAlignment, &E::SetAlignment).Default(taCenter);
    c.Property("BiDiMode", &E::GetBiDiMode, &E::SetBiDiMode).Default(bdLeftToRight);
    c.Property("Caption", &E::GetCaption, &E::SetCaption);
    c.Object("CaptionStyle", &E::GetCaptionStyle, &E::SetCaptionStyle);
    c.Object("Font", &E::GetFont, &E::SetFont);
    // The font is stored only when it differs from the platform default.
    c.Stored(&E::IsFontStored);
    c.Property("Layout", &E::GetLayout, &E::SetLayout).Default(tlCenter);
    c.Property("WordWrap", &E::GetWordWrap, &E::SetWordWrap).Default(true);
}
} // namespace

QEL_IMPLEMENT_CLASS(TqelEffectSprite, [](auto& c) { PublishEffectSprite(c); })

TqelEffectSprite::TqelEffectSprite(TComponent* owner)
    : TqelCustomEffectSprite(owner), FCaptionStyle(std::make_unique<TqelCaptionStyle>()),
      FFont(std::make_unique<TFont>()) {
    FCaptionStyle->SetOnChange(TNotifyEvent(this, &TqelEffectSprite::StyleChanged));
    FFont->SetOnChange(TNotifyEvent(this, &TqelEffectSprite::StyleChanged));
}

TqelEffectSprite::~TqelEffectSprite() {
    // The callbacks are cleared before the style and font members are destroyed.
    FCaptionStyle->SetOnChange(nullptr);
    FFont->SetOnChange(nullptr);
}

bool TqelEffectSprite::IsFontStored() const {
    return !IsPlatformDefaultFont(FFont.get());
}

void TqelEffectSprite::CaptionChanged() {
    // Recomposes only when text is shown and the caption is not empty. SetCaption composes
    // regardless, so clearing the caption removes it from the image.
    if (GetShowText() && !FCaption.empty()) Compose();
}

void TqelEffectSprite::SetCaption(std::string value) {
    if (value == FCaption) return;
    FCaption = std::move(value);
    Compose();
}

void TqelEffectSprite::SetCaptionStyle(TqelCaptionStyle* value) {
    FCaptionStyle->Assign(value);
    CaptionChanged();
}

void TqelEffectSprite::SetFont(TFont* value) {
    FFont->Assign(value);
    CaptionChanged();
}

// Each generated setter ignores an unchanged value; otherwise it stores the value and goes through
// CaptionChanged.
#define QEL_CAPTION_SETTER(Name, Type, Field)                                                                \
    void TqelEffectSprite::Set##Name(Type value) {                                                           \
        if (value == Field) return;                                                                          \
        Field = value;                                                                                       \
        CaptionChanged();                                                                                    \
    }
QEL_CAPTION_SETTER(Alignment, TAlignment, FAlignment)
QEL_CAPTION_SETTER(Layout, TTextLayout, FLayout)
QEL_CAPTION_SETTER(WordWrap, bool, FWordWrap)
QEL_CAPTION_SETTER(BiDiMode, TBiDiMode, FBiDiMode)
#undef QEL_CAPTION_SETTER

void TqelEffectSprite::Clear() {
    // Clearing the picture and the caption inside one update composes once. FComposeRequested
    // makes sure it composes even if nothing else asked for it.
    BeginUpdate();
    TqelCustomEffectSprite::Clear();
    FCaption.clear();
    FComposeRequested = true;
    EndUpdate();
}

void TqelEffectSprite::DrawCaptionText(TCanvas* canvas, TRect& rect, unsigned flags) {
    // The canvas handle, font and brush are made valid before the raw DrawText call uses the
    // handle.
    canvas->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
    DrawText(canvas->GetHandle(), FCaption, &rect, flags);
}

void TqelEffectSprite::DrawCaption(const TRect& rect) {
    TCanvas* c = ComposedImage()->GetCanvas();
    TFont font;
    // A copy of the font, so changing its quality leaves the sprite's Font untouched.
    font.Assign(FFont.get());
    // Letters over the key colour must not blend into it, or the mask keeps a fringe.
    if (GetTransparent()) font.SetQuality(fqNonAntialiased);
    c->SetFont(&font);
    c->GetBrush()->SetStyle(bsClear);
    const unsigned flags = SpriteTextFlags(FAlignment, FWordWrap, FBiDiMode);
    const TqelCaptionEffect effect = FCaptionStyle->GetEffect();
    const int o = FCaptionStyle->GetOffset();
    TRect r = rect;
    // Raised, lowered and embossed styles keep two offsets clear on each side, and shadowed keeps
    // one, so the effect stays inside the rectangle. For example, offset 1 on 0,0,100,40 gives
    // 2,2,98,38 for raised.
    if (effect == ceRaised || effect == ceLowered || effect == ceEmbossRaised || effect == ceEmbossLowered)
        r = InflateRect(r, -2 * o, -2 * o);
    else if (effect == ceShadowed)
        r = InflateRect(r, -o, -o);
    // For centre and bottom layouts, the text is measured with DT_CALCRECT and moved down by all
    // of the free height or half of it. For example, a rectangle 40 high with text 16 high leaves
    // 24 free, so centred text gets Top += 12.
    if (FLayout != tlTop) {
        TRect calc = r;
        DrawCaptionText(c, calc, flags | DT_CALCRECT);
        const int free = r.Bottom - calc.Bottom;
        r.Top += FLayout == tlBottom ? free : free / 2;
    }
    DrawEffectCaption(c, r, FCaption, flags, *FCaptionStyle, font.GetColor(), true);
    // The brush goes back to solid for the fills that follow.
    c->GetBrush()->SetStyle(bsSolid);
}

// ---- rich text
// ---------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelRichText, [](auto&) {})

TqelRichText::TqelRichText() = default;

TqelRichEdit* TqelRichText::Editor() {
    // Made on first use: a block that stays empty never needs one.
    if (!FEditor) {
        FEditor = std::make_unique<TqelRichEdit>(nullptr);
        FEditor->SetVisible(false);
        FEditor->SetColor(kqelTransparentKey);
    }
    return FEditor.get();
}

TqelRichText::~TqelRichText() = default;

void TqelRichText::Changed() {
    // The bytes go into the hidden editor first (as one load: bytes it cannot read leave it as it was).
    if (IsEmpty()) {
        // Empty content clears an editor that already exists but never creates one.
        if (FEditor) FEditor->GetLines()->Clear();
    } else {
        TMemoryStream ms(std::string_view(reinterpret_cast<const char*>(Memory()), Size()));
        Editor()->GetLines()->LoadFromStream(ms);
    }
    // The base change notification comes only after the editor holds the new bytes.
    TqelPersistentMemory::Changed();
}

void TqelRichText::Draw(TCanvas* canvas, const TRect& rect, TTextLayout layout) {
    const int w = rect.Width(), h = rect.Height();
    if (w <= 0 || h <= 0 || IsEmpty()) return;
    // Draws into a key-filled scratch bitmap of the rectangle's size, then copies it onto the
    // canvas through a mask, so the key-coloured background stays transparent.
    TBitmap b(w, h);
    Fill(&b, kqelTransparentKey);
    // Top and centre layouts map to the matching alignment; any other layout means bottom.
    const TqelRichTextAlign align = layout == tlTop ? qraTop : layout == tlCenter ? qraCenter : qraBottom;
    Editor()->DrawRichText(b.GetCanvas()->GetHandle(), {0, 0, w, h}, align);
    DrawBitmapMasked(canvas, rect.Left, rect.Top, true, 0, 0, &b, w, h);
}

QEL_IMPLEMENT_CLASS(TqelRichEffectSprite, [](auto& c) {
    PublishEffectSprite(c);
    c.Object("RichText", &TqelRichEffectSprite::GetRichText, &TqelRichEffectSprite::SetRichText);
})

TqelRichEffectSprite::TqelRichEffectSprite(TComponent* owner)
    : TqelEffectSprite(owner), FRichText(std::make_unique<TqelRichText>()) {
    FRichText->SetOnChange(TNotifyEvent(this, &TqelRichEffectSprite::RichTextChanged));
}

TqelRichEffectSprite::~TqelRichEffectSprite() {
    FRichText->SetOnChange(nullptr);
}

void TqelRichEffectSprite::SetRichText(TqelRichText* value) {
    if (value == FRichText.get()) return;
    // A null value clears the rich text.
    if (!value)
        FRichText->Clear();
    else
        FRichText->Assign(value);
}

void TqelRichEffectSprite::Clear() {
    // Same pattern as the base Clear: one compose for the whole clear, forced by
    // FComposeRequested.
    BeginUpdate();
    TqelEffectSprite::Clear();
    FRichText->Clear();
    FComposeRequested = true;
    EndUpdate();
}

bool TqelRichEffectSprite::HasCaption() const {
    // Rich text counts as a caption, so ShowText and IsEmpty take it into account.
    return TqelEffectSprite::HasCaption() || !FRichText->IsEmpty();
}

void TqelRichEffectSprite::DrawCaption(const TRect& rect) {
    TqelEffectSprite::DrawCaption(rect);
    // The rich text is drawn over the plain caption, in the same rectangle and with the same
    // layout.
    if (!FRichText->IsEmpty()) FRichText->Draw(ComposedImage()->GetCanvas(), rect, GetLayout());
}

} // namespace qel
