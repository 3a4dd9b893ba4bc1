/*
 * Composes a control's look into an off-screen frame and hands that frame to a transition worker,
 * which reveals it on the control's canvas. The frame is built from a solid fill or captured
 * parent pixels, then the placed picture, then a caption drawn with a raised, lowered, shadowed or
 * embossed look. Compose is the central step: setters, change notifications, resizing and messages
 * call it, and it stops any running effect, redraws the frame and starts the pending effect. The
 * flags FFirstPaint, FComposing, FLoadingResource, FHoldEffect, FPaintingCopy and FCapturing block
 * re-entry and decide what Paint shows. Workers that have ended are parked in FEnded and waited
 * for later, and TqelEffectsImage adds a picture taken by index from an image list.
 */
#include "effects/effects_image.h"

#include "effects/effects_image_publish.h"

#include <algorithm>
#include <cmath>

#include "foundation/app_events.h"
#include "foundation/graphics_helpers.h"
#include "platform/controls/clipbrd.h"
#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/core/filer.h"
#include "platform/graphics/imagelist.h"
#include "platform/graphics/images.h"
#include "platform/graphics/metafile.h"
#include "platform/windows/clipboard.h"

namespace qel {

// ---- placement
// -------------------------------------------------------------------------------------------------

TqelPictureSize ResolvePictureSize(TqelPictureSize mode, int pictureW, int pictureH, int controlW,
                                   int controlH) {
    // Only the combined mode is resolved: it becomes best fit when the picture is larger than the
    // control in either direction, and centre otherwise; e.g. a 300x100 picture in a 200x200
    // control gives qpsBestFit.
    if (mode != qpsCenterBestFit) return mode;
    return (pictureW > controlW || pictureH > controlH) ? qpsBestFit : qpsCenter;
}

// Any zero or negative size, and every mode other than centre and best fit, yields the whole
// control rect.
TRect PicturePlacement(TqelPictureSize mode, int pictureW, int pictureH, int controlW, int controlH) {
    TRect r{0, 0, controlW, controlH};
    if (pictureW <= 0 || pictureH <= 0 || controlW <= 0 || controlH <= 0) return r;
    switch (mode) {
    case qpsCenter: {
        // A picture larger than the control gets a negative offset and is cropped evenly; e.g.
        // width 300 in 200 gives left -50.
        const int left = (controlW - pictureW) / 2, top = (controlH - pictureH) / 2;
        return TRect{left, top, left + pictureW, top + pictureH};
    }
    case qpsBestFit: {
        const double ratio = static_cast<double>(pictureH) / pictureW;
        // A picture relatively taller than the control fits the height; e.g. 100x200 (ratio 2) in
        // 200x100 (ratio 0.5): w = 50, left = 75, rect {75,0,125,100}.
        if (ratio > static_cast<double>(controlH) / controlW) {
            const int w = static_cast<int>(std::trunc(controlH / ratio));
            const int left = (controlW - w) / 2;
            return TRect{left, 0, left + w, controlH};
        }
        // Otherwise it fits the width, also scaling small pictures up; e.g. 200x100 (ratio 0.5) in
        // 100x100: h = 50, top = 25, rect {0,25,100,75}.
        const int h = static_cast<int>(std::trunc(ratio * controlW));
        const int top = (controlH - h) / 2;
        return TRect{0, top, controlW, top + h};
    }
    default: return r;
    }
}

// ---- caption renderer
// ------------------------------------------------------------------------------------------

void DrawEffectCaption(TCanvas* canvas, const TRect& rect, const std::string& text, unsigned flags,
                       const TqelCaptionStyle& style, TColor fontColor, bool enabled) {
    TFont* font = canvas->GetFont();
    canvas->GetBrush()->SetStyle(bsClear);
    // Each pass draws the whole text once, shifted by dx/dy in one colour, straight through GDI
    // with a transparent background so that passes overlay; RequiredState makes sure the handle
    // exists and the font is selected first.
    auto at = [&](int dx, int dy, TColor color) {
        TRect r = OffsetRect(rect, dx, dy);
        canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
        HDC dc = canvas->GetHandle();
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorToColorRef(color));
        DrawText(dc, text, &r, flags);
    };
    const TqelCaptionEffect effect = style.GetEffect();
    // Disabled text ignores the style: a highlight pass at (1,1) sits under a shadow pass at
    // (0,0), giving the etched look.
    if (!enabled) {
        at(1, 1, clBtnHighlight);
        at(0, 0, clBtnShadow);
        font->SetColor(fontColor);
        return;
    }
    if (effect == ceNormal) {
        at(0, 0, fontColor);
        return;
    }
    const int offset = style.GetOffset();
    if (effect == ceShadowed) {
        at(offset, offset, style.GetColorShadow());
        at(0, 0, fontColor);
        return;
    }
    const bool emboss = effect == ceEmbossRaised || effect == ceEmbossLowered;
    // Raised puts the highlight up-left and the shadow down-right, while lowered swaps them by
    // negating the offset; with offset 2, raised draws the highlight at (-2,-2) and the shadow at
    // (2,2).
    const int o = (effect == ceLowered || effect == ceEmbossLowered) ? -offset : offset;
    // The embossed looks keep what was under the letters: a copy of the canvas before the text, and a
    // mask of the letters in black on white drawn without anti-aliasing (grey mask pixels would mix
    // colours in the bitwise restore).
    TRect area = rect;
    // Growing by |o|+1 on each side makes the saved copy cover both offset passes.
    area = InflateRect(area, std::abs(o) + 1, std::abs(o) + 1);
    TBitmap before, mask;
    if (emboss) {
        before.SetPixelFormat(pf32bit);
        before.SetSize(area.Width(), area.Height());
        BitBlt(before.GetCanvas()->GetHandle(), 0, 0, area.Width(), area.Height(), canvas->GetHandle(),
               area.Left, area.Top, SRCCOPY);
    }
    // For plain raised and lowered the face in the font colour goes on top; embossed looks draw no
    // face.
    at(-o, -o, style.GetColorHighlight());
    at(o, o, style.GetColorShadow());
    if (!emboss) {
        at(0, 0, fontColor);
        return;
    }
    // The three blits put the old pixels back inside the letters: D xor B, then AND with the mask,
    // then xor B. Where the mask is white, D comes back; where it is black, the result is 0 xor B
    // = B. Only the highlight and shadow edges stay.
    mask.SetPixelFormat(pf32bit);
    mask.SetSize(area.Width(), area.Height());
    TCanvas* mc = mask.GetCanvas();
    mc->GetBrush()->SetColor(clWhite);
    mc->FillRect(TRect{0, 0, area.Width(), area.Height()});
    mc->GetFont()->Assign(font);
    mc->GetFont()->SetQuality(fqNonAntialiased);
    mc->GetFont()->SetColor(clBlack);
    mc->GetBrush()->SetStyle(bsClear);
    // Moves the text rect into mask coordinates, whose origin is area's top-left.
    TRect mr = OffsetRect(rect, -area.Left, -area.Top);
    mc->RequiredState(TCanvasState{csHandleValid, csFontValid});
    SetBkMode(mc->GetHandle(), TRANSPARENT);
    SetTextColor(mc->GetHandle(), ColorToColorRef(clBlack));
    DrawText(mc->GetHandle(), text, &mr, flags);
    HDC dc = canvas->GetHandle();
    BitBlt(dc, area.Left, area.Top, area.Width(), area.Height(), before.GetCanvas()->GetHandle(), 0, 0,
           SRCINVERT);
    BitBlt(dc, area.Left, area.Top, area.Width(), area.Height(), mc->GetHandle(), 0, 0, SRCAND);
    BitBlt(dc, area.Left, area.Top, area.Width(), area.Height(), before.GetCanvas()->GetHandle(), 0, 0,
           SRCINVERT);
    font->SetColor(fontColor);
}

// ---- TqelCustomEffectsImage
// ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomEffectsImage, [](auto&) {})

TqelCustomEffectsImage::TqelCustomEffectsImage(TComponent* owner)
    : TGraphicControl(owner), FPicture(std::make_unique<TPicture>()),
      FCaptionStyle(std::make_unique<TqelCaptionStyle>()), FFrame(std::make_unique<TBitmap>()),
      FPictureBitmap(std::make_unique<TBitmap>()), FBackground(std::make_unique<TBitmap>()),
      FDestCanvas(std::make_unique<TControlCanvas>()) {
    // csOpaque because the frame covers the whole area; csSetCaption is removed so the caption
    // starts out empty. All three bitmaps use the screen pixel format.
    FControlStyle.Include(csOpaque);
    FControlStyle.Exclude(csSetCaption);
    const TPixelFormat pf = ScreenPixelFormat();
    FFrame->SetPixelFormat(pf);
    FPictureBitmap->SetPixelFormat(pf);
    FBackground->SetPixelFormat(pf);
    // FDestCanvas draws on this control and is the canvas the transition worker paints into.
    FDestCanvas->SetControl(this);
    FPicture->SetOnChange(TNotifyEvent(this, &TqelCustomEffectsImage::PictureChanged));
    FCaptionStyle->SetOnChange(TNotifyEvent(this, &TqelCustomEffectsImage::StyleChanged));
    SetColor(clWindow);
    SetParentColor(true);
    DoSetBounds(GetLeft(), GetTop(), 100, 100);
    // Activation hooks let the effect pause while the application is inactive; the destructor
    // removes both.
    ApplicationEvents()->AddOnActivate(TNotifyEvent(this, &TqelCustomEffectsImage::AppActivate));
    ApplicationEvents()->AddOnDeactivate(TNotifyEvent(this, &TqelCustomEffectsImage::AppDeactivate));
}

TqelCustomEffectsImage::~TqelCustomEffectsImage() {
    // Set first so GoingAway holds during StopEffect: EffectEnd then skips both the invalidate and
    // OnEffectEnd, and Compose returns at once.
    FDestroying = true;
    StopEffect();
    ReleaseEnded();
    // Unhooks the owned objects' notifications so their teardown cannot call back into Compose.
    FPicture->SetOnChange(nullptr);
    FCaptionStyle->SetOnChange(nullptr);
    ApplicationEvents()->RemoveOnActivate(TNotifyEvent(this, &TqelCustomEffectsImage::AppActivate));
    ApplicationEvents()->RemoveOnDeactivate(TNotifyEvent(this, &TqelCustomEffectsImage::AppDeactivate));
}

bool TqelCustomEffectsImage::GoingAway() const {
    return FDestroying || ComponentState().Contains(csDestroying);
}

bool TqelCustomEffectsImage::IsEmpty() const {
    // True only with no caption and no non-empty graphic; an empty control plays no effect.
    return !HasCaption() && (!FPicture->GetGraphic() || FPicture->GetGraphic()->Empty());
}

void TqelCustomEffectsImage::SetPictureSize(TqelPictureSize value) {
    // Composes even when the value is unchanged.
    FPictureSize = value;
    Compose();
}

void TqelCustomEffectsImage::SetAlignment(TAlignment value) {
    if (value == FAlignment) return;
    FAlignment = value;
    if (HasCaption()) Compose();
}

void TqelCustomEffectsImage::SetLayout(TTextLayout value) {
    if (value == FLayout) return;
    FLayout = value;
    if (HasCaption()) Compose();
}

void TqelCustomEffectsImage::SetWordWrap(bool value) {
    if (value == FWordWrap) return;
    FWordWrap = value;
    if (HasCaption()) Compose();
}

void TqelCustomEffectsImage::SetShowAccelChar(bool value) {
    if (value == FShowAccelChar) return;
    FShowAccelChar = value;
    if (HasCaption()) Compose();
}

void TqelCustomEffectsImage::SetCaptionStyle(TqelCaptionStyle* value) {
    FCaptionStyle->Assign(value);
    // Hooks the handler again after the copy so that later edits to the owned style keep
    // recomposing.
    FCaptionStyle->SetOnChange(TNotifyEvent(this, &TqelCustomEffectsImage::StyleChanged));
    Compose();
}

void TqelCustomEffectsImage::StyleChanged(TObject*) {
    Compose();
}

void TqelCustomEffectsImage::PictureChanged(TObject*) {
    Compose();
}

void TqelCustomEffectsImage::SetTransparent(bool value) {
    if (value == FTransparent) return;
    FTransparent = value;
    if (TGraphic* g = FPicture->GetGraphic()) {
        // Metafiles and icons are left alone; other graphics follow the control's transparency.
        if (!dynamic_cast<TMetafile*>(g) && !dynamic_cast<TIcon*>(g)) g->SetTransparent(value);
    }
    // While loading only the value is stored; Loaded composes once.
    if (ComponentState().Contains(csLoading)) return;
    // Turning transparency on goes through SetBounds with the same bounds, which captures the
    // parent's pixels and composes; turning it off just recomposes over a solid fill.
    if (FTransparent)
        SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
    else
        Compose();
}

void TqelCustomEffectsImage::Clear() {
    if (!CanModify()) return;
    FPicture->SetGraphic(nullptr);
    SetCaption("");
    PictureEdited();
}

void TqelCustomEffectsImage::LoadFromResourceName(const std::string& name) {
    if (!CanModify()) return;
    // Blocks Compose through both picture changes so a single Compose runs at the end. On failure
    // the flag is cleared and the emptied picture is composed before the exception goes on.
    FLoadingResource = true;
    try {
        FPicture->SetGraphic(nullptr);
        FPicture->GetBitmap()->LoadFromResourceName(nullptr, name);
    } catch (...) {
        FLoadingResource = false;
        Compose();
        throw;
    }
    FLoadingResource = false;
    PictureEdited();
    Compose();
}

void TqelCustomEffectsImage::LoadFromResourceID(int id) {
    // The numeric ID becomes a name such as "#12".
    LoadFromResourceName("#" + std::to_string(id));
}

void TqelCustomEffectsImage::CutToClipboard() {
    // Copies before emptying, so the clipboard holds the picture that was removed.
    if (!FPicture->GetGraphic() || !CanModify()) return;
    CopyToClipboard();
    FPicture->SetGraphic(nullptr);
    PictureEdited();
}

void TqelCustomEffectsImage::CopyToClipboard() {
    if (FPicture->GetGraphic()) Clipboard()->Assign(FPicture.get());
}

void TqelCustomEffectsImage::PasteFromClipboard() {
    if (!CanModify()) return;
    TClipboard* clip = Clipboard();
    // Read into a scratch picture first: a broken clipboard picture raises and leaves ours as it was.
    TPicture read;
    // Formats are tried in order: picture, then bitmap, then either metafile form. With none of
    // them the picture is left unchanged.
    if (clip->HasFormat(CF_PICTURE)) {
        read.Assign(clip);
    } else if (clip->HasFormat(CF_BITMAP)) {
        read.GetBitmap()->Assign(clip);
    } else if (clip->HasFormat(CF_METAFILEPICT) || clip->HasFormat(CF_ENHMETAFILE)) {
        read.GetMetafile()->Assign(clip);
    } else {
        return;
    }
    FPicture->Assign(&read);
    PictureEdited();
}

// Cancels the worker and runs EffectDone directly, which parks it; ReleaseEnded then waits for it.
// FThread has already been moved out, so a later end call from the same worker adds nothing to
// FEnded.
void TqelCustomEffectsImage::StopEffect() {
    if (FThread) {
        CancelTransition(FThread);
        FSuspended = false;
        EffectDone(nullptr);
    }
    ReleaseEnded();
}

void TqelCustomEffectsImage::ReleaseEnded() {
    // Each of these has left its end notification; WaitFor returns once the worker has returned.
    for (auto& t : FEnded) {
        if (t->Started() && !t->Finished()) t->WaitFor();
    }
    // Drops every parked worker only after waiting for any still running.
    FEnded.clear();
}

void TqelCustomEffectsImage::EffectDone(TObject*) {
    // Runs inside the worker's end notification: the worker still waits for this call to return,
    // so it is kept for release later instead of being freed here.
    if (FThread) FEnded.push_back(std::move(FThread));
    // Suspension ends with the effect, so AppActivate will not resume a parked worker.
    FSuspended = false;
    EffectEnd();
}

void TqelCustomEffectsImage::EffectEnd() {
    // Releases the destination canvas's device context held for the effect.
    if (FDestCanvas->GetControl()) FDestCanvas->FreeHandle();
    // Damage that arrived while the effect owned the area was not painted: paint it now.
    if (FPaintSkipped && !GoingAway()) {
        FPaintSkipped = false;
        Invalidate();
    }
    // No OnEffectEnd while destroying or after the application has terminated.
    if (GoingAway() || (Application && Application->Terminated())) return;
    TNotifyEvent handler = FOnEffectEnd;
    handler(this);
}

// Stops the effect first; while a worker runs, Paint would skip the invalidated area.
void TqelCustomEffectsImage::Refresh() {
    StopEffect();
    Invalidate();
}

void TqelCustomEffectsImage::CancelQuery(TObject*, bool& cancel) {
    // Asked by the worker between steps: termination, destruction, disabled or hidden cancels, and
    // the OnEffectStep handler may change the decision either way.
    cancel = (Application && Application->Terminated()) || GoingAway() || !GetEnabled() || !GetVisible();
    TqelCancelEvent handler = FOnEffectStep;
    handler(this, cancel);
}

void TqelCustomEffectsImage::AppDeactivate(TObject*) {
    // Suspends only a running, not yet suspended worker when the option is on; AppActivate resumes
    // only what was suspended here.
    if (FSuspendOnAppInactive && FThread && !FSuspended) {
        FThread->Suspend();
        FSuspended = true;
    }
}

void TqelCustomEffectsImage::AppActivate(TObject*) {
    if (FSuspended && FThread) FThread->Resume();
    FSuspended = false;
}

void TqelCustomEffectsImage::Compose() {
    // Skipped before the first paint (FirstPaint composes), when re-entered, during a resource
    // load or teardown, while streaming (Loaded composes) and after termination.
    if (FFirstPaint || FComposing || FLoadingResource || GoingAway()) return;
    if (ComponentState().Contains(csLoading)) return;
    if (Application && Application->Terminated()) return;
    FComposing = true;
    try {
        // Stops the worker before the frame it reads is redrawn.
        StopEffect();
        TGraphic* g = FPicture->GetGraphic();
        const bool hasPicture = g && !g->Empty();
        const int pw = hasPicture ? g->GetWidth() : 0, ph = hasPicture ? g->GetHeight() : 0;
        FResolvedSize = ResolvePictureSize(FPictureSize, pw, ph, GetWidth(), GetHeight());
        // Auto-size fits the control to the picture unless the width matches and the height is at
        // least the picture's: 64x48 in 64x60 stays, while 64x48 in 100x48 becomes 64x48.
        // FComposing is set, so SetBounds resizes the frame without composing again.
        if (FResolvedSize == qpsAutoSize && hasPicture && !(GetWidth() == pw && GetHeight() >= ph))
            SetBounds(GetLeft(), GetTop(), pw, ph);
        if (FFrame->GetWidth() != GetWidth() || FFrame->GetHeight() != GetHeight())
            FFrame->SetSize(GetWidth(), GetHeight());
        // Marks the new frame for reveal; StartPendingEffect clears it when a worker starts.
        FEffectPending = true;
        TCanvas* canvas = FFrame->GetCanvas();
        DrawBackground(canvas);
        // Auto-size and stretch fall to the whole control rect; DrawPicture then stretches or
        // draws at its top-left.
        FPictureRect = PicturePlacement(FResolvedSize, pw, ph, GetWidth(), GetHeight());
        if (hasPicture && GetWidth() > 0 && GetHeight() > 0) DrawPicture(canvas, FPictureRect);
        if (HasCaption()) DrawCaption(canvas);
        // At design time a dashed outline shows the control's bounds on the frame.
        if (ComponentState().Contains(csDesigning)) {
            canvas->GetPen()->SetStyle(psDash);
            canvas->GetBrush()->SetStyle(bsClear);
            canvas->Rectangle(0, 0, GetWidth(), GetHeight());
            canvas->GetPen()->SetStyle(psSolid);
        }
    } catch (...) {
        FComposing = false;
        throw;
    }
    FComposing = false;
    // Started only after FComposing is cleared. At design time no effect runs, so the frame is
    // shown by invalidating.
    StartPendingEffect();
    if (ComponentState().Contains(csDesigning)) Invalidate();
}

void TqelCustomEffectsImage::DrawBackground(TCanvas* canvas) {
    if (FTransparent) {
        // FBackground holds the parent's pixels from CaptureBackground.
        canvas->Draw(0, 0, FBackground.get());
    } else {
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(GetColor());
        canvas->FillRect(TRect{0, 0, GetWidth(), GetHeight()});
    }
}

void TqelCustomEffectsImage::DrawPicture(TCanvas* canvas, const TRect& rect) {
    TGraphic* g = FPicture->GetGraphic();
    // Renders the graphic at its natural size over either the transparent key or the control
    // colour. The fixed key then makes any area the graphic left unpainted see-through when
    // transparent.
    FPictureBitmap->SetTransparent(false);
    FPictureBitmap->SetSize(g->GetWidth(), g->GetHeight());
    TCanvas* pc = FPictureBitmap->GetCanvas();
    pc->GetBrush()->SetStyle(bsSolid);
    pc->GetBrush()->SetColor(FTransparent ? kqelTransparentKey : GetColor());
    pc->FillRect(TRect{0, 0, g->GetWidth(), g->GetHeight()});
    if (!dynamic_cast<TMetafile*>(g) && !dynamic_cast<TIcon*>(g)) g->SetTransparent(FTransparent);
    pc->Draw(0, 0, g);
    // The key is fixed: an opaque picture whose corner pixel recurs elsewhere keeps all its pixels.
    FPictureBitmap->SetTransparentColor(kqelTransparentKey);
    FPictureBitmap->SetTransparentMode(tmFixed);
    FPictureBitmap->SetTransparent(FTransparent);
    // Best fit and stretch scale into the placement rect; the other modes draw unscaled at its
    // top-left.
    if (FResolvedSize == qpsBestFit || FResolvedSize == qpsStretch)
        canvas->StretchDraw(rect, FPictureBitmap.get());
    else
        canvas->Draw(rect.Left, rect.Top, FPictureBitmap.get());
}

void TqelCustomEffectsImage::DrawCaption(TCanvas* canvas) {
    canvas->GetFont()->Assign(GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    // Flags come from the word wrap, alignment, accelerator and bidi settings.
    unsigned flags = DT_EXPANDTABS;
    if (FWordWrap) flags |= DT_WORDBREAK;
    flags |= FAlignment == taLeftJustify ? DT_LEFT : FAlignment == taRightJustify ? DT_RIGHT : DT_CENTER;
    if (!FShowAccelChar) flags |= DT_NOPREFIX;
    flags = DrawTextBiDiModeFlags(flags);
    TRect r{0, 0, GetWidth(), GetHeight()};
    const TqelCaptionEffect effect = FCaptionStyle->GetEffect();
    const int o = FCaptionStyle->GetOffset();
    // Shrinks the text rect so that the offset passes stay inside the control: 2*offset per side
    // for raised, lowered and embossed looks, offset for shadowed. E.g. offset 2 on 100x50 gives
    // {4,4,96,46} when raised.
    if (effect == ceRaised || effect == ceLowered || effect == ceEmbossRaised || effect == ceEmbossLowered)
        r = InflateRect(r, -2 * o, -2 * o);
    else if (effect == ceShadowed)
        r = InflateRect(r, -o, -o);
    if (FLayout != tlTop) {
        std::string text = GetCaption();
        // An empty caption or a lone "&" is measured as one space, so the layout still gets one
        // line's height.
        if (text.empty() || (FShowAccelChar && text == "&")) text = " ";
        TRect calc = r;
        canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
        DrawText(canvas->GetHandle(), text, &calc, flags | DT_CALCRECT);
        // Example: a rect 46 high and text 16 high leave 30; bottom adds 30 to Top, centre adds
        // 15.
        const int free = r.Height() - calc.Height();
        if (FLayout == tlBottom)
            r.Top += free;
        else
            r.Top += free / 2;
    }
    DrawCaptionText(canvas, r, flags);
}

void TqelCustomEffectsImage::DrawCaptionText(TCanvas* canvas, TRect& rect, unsigned flags) {
    DrawEffectCaption(canvas, rect, GetCaption(), flags, *FCaptionStyle, GetFont()->GetColor(), GetEnabled());
}

void TqelCustomEffectsImage::StartPendingEffect() {
    // Needs a pending frame, no worker, no hold, a non-empty, visible, parented control with a
    // parent window and run time.
    if (FHoldEffect || !FEffectPending || FThread || IsEmpty() || FFirstPaint || !GetVisible() ||
        !GetParent() || !GetParent()->HandleAllocated() || ComponentState().Contains(csDesigning))
        return;
    // Waits for parked workers before starting another.
    ReleaseEnded();
    FEffectPending = false;
    FDestCanvas->FreeHandle();
    TqelEffectParams p;
    p.Effect = FEffect;
    // The worker gets the addresses of the list and of FEffectSelIndex, so any index it writes
    // stays on the control for the next effect.
    p.Selection = &FEffectSelection;
    // An index left outside the selection (set by hand or kept from a form file) starts again at the
    // first entry.
    if (FEffectSelIndex < -1 || FEffectSelIndex >= static_cast<int>(FEffectSelection.size()))
        FEffectSelIndex = -1;
    p.SelectionIndex = &FEffectSelIndex;
    p.Pause = FEffectPause;
    p.Speed = FEffectSpeed;
    // A size of 0 or less becomes 1.
    p.Size = std::max(FEffectSize, 1);
    // Source and destination are aligned at the control's origin and cover its full size.
    p.DX = 0;
    p.DY = 0;
    p.W = GetWidth();
    p.H = GetHeight();
    p.Dest = FDestCanvas.get();
    p.Source = FFrame->GetCanvas();
    p.OnCancel = TqelCancelEvent(this, &TqelCustomEffectsImage::CancelQuery);
    p.OnEnd = TNotifyEvent(this, &TqelCustomEffectsImage::EffectDone);
    FThread = StartTransition(p);
    if (!FThread) {
        // Nothing to play (an empty area): show the composition as it is.
        FDestCanvas->FreeHandle();
        Invalidate();
    }
}

void TqelCustomEffectsImage::Paint() {
    // Nothing is painted before the first paint or while the parent is being captured into
    // FBackground.
    if (FFirstPaint || FCapturing) return;
    if (FThread) {
        // The effect owns the control's area on the screen; a copy into memory shows the composition.
        if (!FPaintingCopy) {
            // The skipped area is repainted by EffectEnd.
            FPaintSkipped = true;
            return;
        }
        // The worker reads the frame between its steps: take the frame's canvas as a step does.
        TCanvas* frame = FFrame->GetCanvas();
        frame->Lock();
        try {
            Canvas()->Draw(0, 0, FFrame.get());
        } catch (...) {
            frame->Unlock();
            throw;
        }
        frame->Unlock();
        return;
    }
    Canvas()->Draw(0, 0, FFrame.get());
}

void TqelCustomEffectsImage::PaintCopy(TMessage& m) {
    // A paint into a memory context is a picture of the control that someone else takes: a page
    // change paints its new page into a bitmap and reveals that with its own effect. The picture shows
    // the composition. When it is the first paint, the composition is revealed by whoever took the
    // copy, not by the image's first effect: that effect would play in an area nobody sees yet, and
    // the copy would hold no picture.
    if (FFirstPaint) {
        // FHoldEffect keeps Compose from starting the effect during this first composition.
        FHoldEffect = true;
        try {
            FirstPaint();
        } catch (...) {
            FHoldEffect = false;
            throw;
        }
        FHoldEffect = false;
        // Clears the pending reveal so that a later screen paint does not start the first effect
        // after the copy has shown the frame.
        FEffectPending = false;
    }
    // Makes Paint draw the frame even while a worker runs.
    FPaintingCopy = true;
    try {
        TGraphicControl::Dispatch(m);
    } catch (...) {
        FPaintingCopy = false;
        throw;
    }
    FPaintingCopy = false;
}

void TqelCustomEffectsImage::FirstPaint() {
    // Cleared first so SetBounds and Compose stop returning early; SetBounds with the current
    // bounds sizes the frame, captures the background when transparent and composes.
    FFirstPaint = false;
    SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
    if (FFrame->GetWidth() != GetWidth() || FFrame->GetHeight() != GetHeight()) Compose();
}

void TqelCustomEffectsImage::CaptureBackground() {
    TWinControl* parent = GetParent();
    FBackground->SetSize(GetWidth(), GetHeight());
    // The bitmap is sized even when nothing can be captured, so its size always matches the
    // control.
    if (!parent || !parent->HandleAllocated() || GetWidth() <= 0 || GetHeight() <= 0) return;
    // FCapturing makes this control's own paint skip, so PaintTo does not copy the control into
    // its own background.
    FCapturing = true;
    FBackground->GetCanvas()->Lock();
    try {
        // PaintTo places the parent's window (frame included); shift by the frame so that the
        // control's top-left client point lands at (0, 0).
        TRect window;
        GetWindowRect(parent->Handle(), &window);
        // E.g. a control at (10,20) on a parent with its window at (100,50) and client origin
        // (108,80): the frame offsets are 8 and 30, so PaintTo draws at (-18,-50).
        const TPoint client = parent->ClientOrigin();
        parent->PaintTo(FBackground->GetCanvas()->GetHandle(), -GetLeft() - (client.X - window.Left),
                        -GetTop() - (client.Y - window.Top));
    } catch (...) {
        FBackground->GetCanvas()->Unlock();
        FCapturing = false;
        throw;
    }
    FBackground->GetCanvas()->Unlock();
    FCapturing = false;
}

void TqelCustomEffectsImage::SetBounds(int left, int top, int width, int height) {
    const bool sizing = width != GetWidth() || height != GetHeight();
    // The running effect reads the frame: stop it before the frame changes.
    if (sizing && !FFirstPaint && FThread) StopEffect();
    TGraphicControl::SetBounds(left, top, width, height);
    if (FFirstPaint) return;
    const bool sized = FFrame->GetWidth() != GetWidth() || FFrame->GetHeight() != GetHeight();
    if (sized) {
        if (FThread) StopEffect();
        FFrame->SetSize(GetWidth(), GetHeight());
    }
    // A transparent control recaptures on every SetBounds, a move included, since the pixels
    // beneath it change; it then composes.
    if (FTransparent) CaptureBackground();
    if (!FComposing && (sized || FTransparent)) Compose();
}

void TqelCustomEffectsImage::SetParent(TWinControl* parent) {
    // Stops the effect so that no transition runs while the control changes parent.
    StopEffect();
    TGraphicControl::SetParent(parent);
}

void TqelCustomEffectsImage::Loaded() {
    TGraphicControl::Loaded();
    // Composes once after streaming, because Compose skips while loading.
    Compose();
}

void TqelCustomEffectsImage::ReadSelections(TReader* reader) {
    // Reads into a local list, so a failing read leaves FEffectSelection as it was.
    TqelEffectSelection list;
    reader->ReadListBegin();
    while (!reader->EndOfList()) list.push_back(reader->ReadInteger());
    reader->ReadListEnd();
    FEffectSelection = std::move(list);
}

void TqelCustomEffectsImage::WriteSelections(TWriter* writer) {
    writer->WriteListBegin();
    for (int v : FEffectSelection) writer->WriteInteger(v);
    writer->WriteListEnd();
}

void TqelCustomEffectsImage::DefineProperties(TFiler* filer) {
    TGraphicControl::DefineProperties(filer);
    // Below an ancestor the list is written whenever it differs, an emptied one as "()".
    auto* ancestor = dynamic_cast<TqelCustomEffectsImage*>(filer->Ancestor());
    const bool hasData =
        ancestor ? ancestor->FEffectSelection != FEffectSelection : !FEffectSelection.empty();
    filer->DefineProperty(
        "EffectSelections", [this](TReader* r) { ReadSelections(r); },
        [this](TWriter* w) { WriteSelections(w); }, hasData);
}

void TqelCustomEffectsImage::Dispatch(TMessage& m) {
    // Taken before dispatch, so a handler that changes the state does not affect the checks below.
    const bool loading = ComponentState().Contains(csLoading);
    switch (m.Msg) {
    case WM_PAINT:
        if (FCapturing) return;
        // A memory context in WParam means a copy of the control is being taken.
        if (m.WParam && IsMemoryDC(reinterpret_cast<HDC>(m.WParam))) {
            PaintCopy(m);
            return;
        }
        // First screen paint: design time or an empty control paints plainly; otherwise the effect
        // reveals the frame, with a plain paint if no worker started.
        if (FFirstPaint) {
            FirstPaint();
            if (ComponentState().Contains(csDesigning) || IsEmpty()) {
                FEffectPending = false;
                TGraphicControl::Dispatch(m);
            } else {
                StartPendingEffect();
                if (!FThread) TGraphicControl::Dispatch(m);
            }
            return;
        }
        TGraphicControl::Dispatch(m);
        return;
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    // The caption is part of the frame, so any text change recomposes.
    case CM_TEXTCHANGED: Compose(); return;
    case CM_FONTCHANGED:
    case CM_BIDIMODECHANGED:
        TGraphicControl::Dispatch(m);
        if (HasCaption()) Compose();
        return;
    case CM_ENABLEDCHANGED:
        // Enabled decides between the styled and the etched caption.
        TGraphicControl::Dispatch(m);
        Compose();
        if (!GetEnabled()) Repaint();
        return;
    case CM_VISIBLECHANGED:
        // Showing starts any pending reveal; hiding stops the worker.
        TGraphicControl::Dispatch(m);
        if (GetVisible())
            StartPendingEffect();
        else
            StopEffect();
        return;
    case CM_COLORCHANGED:
        TGraphicControl::Dispatch(m);
        // Colour matters only for the opaque fill and the picture backdrop; a transparent control
        // shows the parent instead.
        if (!FTransparent && !loading) Compose();
        return;
    case CM_PARENTCOLORCHANGED:
        TGraphicControl::Dispatch(m);
        // A transparent control recaptures the parent's new colour through SetBounds.
        if (FTransparent && !loading && !FFirstPaint) SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
        return;
    case CM_DIALOGCHAR:
        // With Alt held, an accelerator matching the caption clicks the control and marks the
        // message handled.
        if (FShowAccelChar && GetEnabled() && (GetKeyState(VK_MENU) < 0) &&
            IsAccel(static_cast<uint32_t>(m.WParam), GetCaption())) {
            Click();
            m.Result = 1;
            return;
        }
        TGraphicControl::Dispatch(m);
        return;
    default: TGraphicControl::Dispatch(m); return;
    }
}

// ---- TqelEffectsImage
// ------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelEffectsImage, [](auto& c) {
    PublishEffectsImage(c, false);
    // ImageIndex defaults to -1, which means no picture.
    c.Property("ImageIndex", &TqelEffectsImage::GetImageIndex, &TqelEffectsImage::SetImageIndex).Default(-1);
    c.Property("ImageList", &TqelEffectsImage::GetImageList, &TqelEffectsImage::SetImageList);
})

TqelEffectsImage::TqelEffectsImage(TComponent* owner) : TqelCustomEffectsImage(owner) {}

TqelEffectsImage::~TqelEffectsImage() {
    StopEffect();
    // Drops the free notification so the list no longer refers to this control.
    if (FImageList) FImageList->RemoveFreeNotification(this);
}

void TqelEffectsImage::SetImageList(TCustomImageList* value) {
    if (value == FImageList) return;
    // Moves the free-notification registration from the old list to the new one.
    if (FImageList) FImageList->RemoveFreeNotification(this);
    FImageList = value;
    if (FImageList) FImageList->FreeNotification(this);
    // Re-applies the index unless streaming; Loaded does it then.
    if (!ComponentState().Contains(csLoading)) SetImageIndex(FImageIndex);
}

void TqelEffectsImage::SetImageIndex(int value) {
    FImageIndex = value;
    // No list, loading, or an index outside 0..Count-1 empties the picture; e.g. with 5 images,
    // index 5 clears it.
    if (ComponentState().Contains(csLoading) || !FImageList || value < 0 || value >= FImageList->Count()) {
        GetPicture()->SetGraphic(nullptr);
        return;
    }
    // FComposing blocks Compose while the bitmap is refilled; the bitmap's own transparency flag
    // is kept across the copy, and one Compose follows.
    FComposing = true;
    try {
        TBitmap* b = GetPicture()->GetBitmap();
        const bool transparent = b->GetTransparent();
        FImageList->GetBitmap(value, b);
        b->SetTransparent(transparent);
    } catch (...) {
        FComposing = false;
        throw;
    }
    FComposing = false;
    Compose();
}

void TqelEffectsImage::Loaded() {
    TqelCustomEffectsImage::Loaded();
    if (FImageList) SetImageIndex(FImageIndex);
}

void TqelEffectsImage::Notification(TComponent* component, TOperation operation) {
    TqelCustomEffectsImage::Notification(component, operation);
    // A freed list only clears the reference; the picture it supplied stays.
    if (operation == opRemove && component == FImageList) FImageList = nullptr;
}

} // namespace qel
