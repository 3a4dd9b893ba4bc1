/*
 * A graphic control that runs sprite animation. A pacing thread uses Synchronize to run
 * AnimationBegin, then RunFrame for each frame, then AnimationEnd, and sleeps between frames for
 * whatever the frame left of its duration. Each frame lets the sprite list move sprites and
 * collect dirty rectangles, check collisions, restore those areas from the background bitmap into
 * a frame buffer, draw the sprites, and copy only the changed areas to the screen. The background
 * bitmap is rebuilt from the colour or the parent's image plus a tiled background when bounds or
 * colour change, and Paint copies the frame buffer. Threads stopped from inside a frame wait in
 * FEnded until they finish.
 */
#include "sprites/sprite_surface.h"

#include <algorithm>

#include "foundation/app_events.h"
#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/core/clock.h"
#include "platform/graphics/gdi.h"
#include "platform/windows/messages.h"

namespace qel {

// ---- pacing thread ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSpriteThread, [](auto&) {})

TqelSpriteThread::TqelSpriteThread(TqelSpriteSurface* surface, bool createSuspended)
    : TThread(true), FSurface(surface) {
    if (!createSuspended) Start();
}

TqelSpriteThread::~TqelSpriteThread() {
    // Waits for Execute to return before the members it uses are destroyed.
    TerminateAndWait();
}

void TqelSpriteThread::RunStep(TStep step) {
    // In the GUI thread: a handler's exception is the application's to show, the pacing goes on.
    try {
        (FSurface->*step)();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(FSurface, e);
    }
    FSleepTime = FSurface->SleepTime();
}

void TqelSpriteThread::Execute() {
    // Every frame and the start and the end run in the GUI thread; this thread only keeps time.
    Synchronize(TThreadMethod([this] { RunStep(&TqelSpriteSurface::AnimationBegin); }));
    while (!Terminated()) {
        Synchronize(TThreadMethod([this] { RunStep(&TqelSpriteSurface::RunFrame); }));
        // A stop requested during a frame skips the sleep. AnimationEnd still runs once after the
        // loop.
        if (!Terminated()) SleepFor(FSleepTime);
    }
    Synchronize(TThreadMethod([this] { RunStep(&TqelSpriteSurface::AnimationEnd); }));
}

// ---- surface -------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSpriteSurface, [](auto& c) {
    using T = TqelSpriteSurface;
    c.Property("Active", &T::GetActive, &T::SetActive).Default(false);
    Publish(c, {"Align", "Anchors"});
    c.Object("Background", &T::GetBackground, &T::SetBackground);
    Publish(c, {"Color", "Constraints", "DragCursor", "DragKind", "DragMode"});
    c.Property("DrawWhenInactive", &T::GetDrawWhenInactive, &T::SetDrawWhenInactive).Default(false);
    Publish(c, {"Enabled"});
    // Exactly one of the two is written; the duration first, so that a rate read after it wins
    // only when it was the one stored.
    c.Property("FrameDuration", &T::GetFrameDuration, &T::SetFrameDuration).Stored(&T::IsFrameDurationStored);
    c.Property("FramesPerSec", &T::GetFramesPerSec, &T::SetFramesPerSec).Stored(&T::IsFramesPerSecStored);
    // The default true matches the constructor's SetParentColor(true).
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(true);
    Publish(c, {"ParentShowHint", "PopupMenu", "ShowHint"});
    c.Property("ShowPerformance", &T::GetShowPerformance, &T::SetShowPerformance).Default(false);
    c.Property("Sprites", &T::GetSprites, &T::SetSprites);
    c.Property("SuspendOnAppInactive", &T::GetSuspendOnAppInactive, &T::SetSuspendOnAppInactive)
        .Default(true);
    c.Property("Transparent", &T::GetTransparent, &T::SetTransparent).Default(false);
    Publish(c, {"Visible"});
    c.Event("AfterDraw", &T::GetAfterDraw, &T::SetAfterDraw);
    c.Event("AfterFrame", &T::GetAfterFrame, &T::SetAfterFrame);
    c.Event("BeforeDraw", &T::GetBeforeDraw, &T::SetBeforeDraw);
    c.Event("BeforeFrame", &T::GetBeforeFrame, &T::SetBeforeFrame);
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnMouseDown", "OnMouseEnter", "OnMouseLeave", "OnMouseMove", "OnMouseUp",
                "OnStartDock", "OnStartDrag"});
})

TqelSpriteSurface::TqelSpriteSurface(TComponent* owner)
    : TGraphicControl(owner), FBackground(std::make_unique<TqelTileBack>()),
      FFrameBuffer(std::make_unique<TBitmap>()), FBackBitmap(std::make_unique<TBitmap>()),
      FScreenCanvas(std::make_unique<TControlCanvas>()), FPerfFont(std::make_unique<TFont>()) {
    // The control fills its whole area itself, so the parent need not paint beneath it.
    SetControlStyle(GetControlStyle() + csOpaque);
    SetColor(clWindow);
    SetParentColor(true);
    SetBounds(GetLeft(), GetTop(), 200, 200);
    FScreenCanvas->SetControl(this);
    FBackground->SetOnChange(TNotifyEvent(this, &TqelSpriteSurface::BackgroundChanged));
    FPerfFont->SetName("Arial");
    FPerfFont->SetSize(14);
    FPerfFont->SetColor(clBlue);
    // Both handlers are removed again in the destructor.
    ApplicationEvents()->AddOnActivate(TNotifyEvent(this, &TqelSpriteSurface::AppActivate));
    ApplicationEvents()->AddOnDeactivate(TNotifyEvent(this, &TqelSpriteSurface::AppDeactivate));
}

TqelSpriteSurface::~TqelSpriteSurface() {
    // Going away: the thread stops (its last frames see GoingAway and do nothing), the list is
    // detached and the hub forgets the surface.
    FDestroyingSurface = true;
    IncludeState(csDestroying);
    StopThread();
    ReleaseEnded();
    for (auto& t : FEnded) {
        t->Terminate();
        while (t->Suspended()) t->Resume();
        t->WaitFor();
    }
    FEnded.clear();
    if (FSprites) {
        FSprites->SetSurface(nullptr, nullptr);
        FSprites->RemoveFreeNotification(this);
        FSprites = nullptr;
    }
    ApplicationEvents()->RemoveOnActivate(TNotifyEvent(this, &TqelSpriteSurface::AppActivate));
    ApplicationEvents()->RemoveOnDeactivate(TNotifyEvent(this, &TqelSpriteSurface::AppDeactivate));
    FScreenCanvas->FreeHandle();
}

bool TqelSpriteSurface::GoingAway() const {
    // Also true once the application has terminated, so no frame work or redraw starts while it
    // shuts down.
    return FDestroyingSurface || IsDestroying() || (Application && Application->Terminated());
}

bool TqelSpriteSurface::ParentHasWindow() const {
    return GetParent() && GetParent()->HandleAllocated();
}

// ---- properties ---------------------------------------------------------------------------------------

void TqelSpriteSurface::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    // While loading or designing, the flag is only stored. Loaded or the first Paint start the
    // thread later.
    if (IsLoading() || IsDesigning()) return;
    if (value)
        StartThread();
    else
        StopThread();
}

void TqelSpriteSurface::SetFrameDuration(TqelFrameDuration value) {
    // A duration of 0 would divide by zero below and spin the thread without sleeping.
    value = std::max(1, value);
    FFrameDuration = value;
    // Integer division: 40 ms gives 25 fps, and 3 ms gives 333 fps.
    FFramesPerSec = 1000 / value;
    FDurationStored = true;
}

void TqelSpriteSurface::SetFramesPerSec(TqelFrameRate value) {
    value = std::max(0, value);
    FFramesPerSec = value;
    if (value > 0) {
        // Example: 30 fps gives 33 ms, which reads back as 30 fps. Rates above 1000 are held at 1
        // ms.
        FFrameDuration = std::max(1, 1000 / value);
        FDurationStored = false;
    } else {
        // A rate of 0 stores a duration of 1001 ms, which reads back as 0 fps, so the duration is
        // the value written.
        FFrameDuration = 1001;
        FDurationStored = true;
    }
}

void TqelSpriteSurface::SetTransparent(bool value) {
    if (value == FTransparent) return;
    FTransparent = value;
    if (!FFirstPaint && !IsLoading()) ReapplyBounds();
}

void TqelSpriteSurface::SetDrawWhenInactive(bool value) {
    if (value == FDrawWhenInactive) return;
    FDrawWhenInactive = value;
    if (!IsDesigning()) Redraw();
}

void TqelSpriteSurface::BackgroundChanged(TObject*) {
    UpdateBackground();
}

void TqelSpriteSurface::UpdateBackground() {
    if (!FFirstPaint && !IsLoading() && !GoingAway()) ReapplyBounds();
}

void TqelSpriteSurface::SetSprites(TqelSpriteList* value) {
    if (value == FSprites) return;
    if (FSprites) {
        // The old list is detached and the thread stopped before the new list is attached and the
        // thread restarted.
        FSprites->SetSurface(nullptr, nullptr);
        FSprites->RemoveFreeNotification(this);
    }
    StopThread();
    // A list shown by another surface leaves it first: a list belongs to at most one surface.
    if (value && value->Surface() && value->Surface() != this) value->Surface()->SetSprites(nullptr);
    FSprites = value;
    if (value) {
        value->SetSurface(this, TNotifyEvent(this, &TqelSpriteSurface::ListChanged));
        value->FreeNotification(this);
    }
    StartThread();
    if (GoingAway()) return;
    ReapplyBounds();
    if (!FActive || IsDesigning()) Redraw();
}

void TqelSpriteSurface::ListChanged(TObject*) {
    if (!FActive || IsDesigning()) Redraw();
}

void TqelSpriteSurface::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // A list being destroyed elsewhere is only forgotten. It is not detached through SetSurface.
    if (operation == opRemove && component == FSprites) {
        StopThread();
        FSprites = nullptr;
        if (!GoingAway()) Redraw();
    }
}

// ---- thread -------------------------------------------------------------------------------------------

void TqelSpriteSurface::StartThread() {
    // Starts nothing unless the surface is active, has a list, is visible, has a parent with a
    // window, is not designing and is not going away.
    if (!FActive || FThread || !FSprites || !GetVisible() || !ParentHasWindow() || IsDesigning() ||
        GoingAway())
        return;
    ReleaseEnded();
    // A thread stopped from inside a frame is still finishing; its end starts the next one.
    for (auto& t : FEnded)
        if (!t->Finished()) return;
    FFrameNumber = 0;
    // Without pacing no thread is made: the animation begins at once and FManualRunning marks it
    // as running.
    if (!FPaced) {
        FThread.reset();
        AnimationBegin();
        FManualRunning = true;
        return;
    }
    // While the application is inactive the thread is created suspended. AppActivate resumes it.
    const bool suspended = FSuspendOnAppInactive && Application && !Application->Active();
    FWasSuspended = false;
    FThread = std::make_unique<TqelSpriteThread>(this, suspended);
    FThread->SetOnTerminate(TNotifyEvent(this, &TqelSpriteSurface::ThreadTerminated));
}

void TqelSpriteSurface::StopThread() {
    // Three cases: a run without a thread ends directly, a thread is terminated and waited for or
    // parked, and otherwise there is nothing to stop.
    if (FManualRunning) {
        FManualRunning = false;
        AnimationEnd();
    } else if (FThread) {
        std::unique_ptr<TqelSpriteThread> t = std::move(FThread);
        t->Terminate();
        while (t->Suspended()) t->Resume();
        if (FInFrame) {
            // Stopped from inside a frame: the thread is blocked until this frame returns, so it
            // cannot be waited for here. It ends after the frame; ThreadTerminated completes the stop.
            FEnded.push_back(std::move(t));
            return;
        }
        t->WaitFor();
        t.reset();
    } else {
        return;
    }
    // Unless sprites should stay visible, the frame buffer goes back to the bare background once
    // stopped.
    if (!FDrawWhenInactive && !GoingAway()) ShowBackground();
}

void TqelSpriteSurface::ThreadTerminated(TObject*) {
    if (GoingAway()) return;
    // Once the old thread has ended, a surface switched off gets its background shown, and a
    // surface switched on again gets its new thread.
    if (!FActive) {
        if (!FDrawWhenInactive) ShowBackground();
    } else if (!FThread) {
        // Switched off and on again within one frame: the new thread starts once the old one ended.
        // The old thread object is still running its own end here, so it is released later.
        FFrameNumber = 0;
        const bool suspended = FSuspendOnAppInactive && Application && !Application->Active();
        FWasSuspended = false;
        FThread = std::make_unique<TqelSpriteThread>(this, suspended);
        FThread->SetOnTerminate(TNotifyEvent(this, &TqelSpriteSurface::ThreadTerminated));
    }
}

void TqelSpriteSurface::ReleaseEnded() {
    // Skipped during a frame, because an entry may be the very thread whose Synchronize is running
    // that frame.
    if (FInFrame) return;
    std::erase_if(FEnded, [](const std::unique_ptr<TqelSpriteThread>& t) { return !t || t->Finished(); });
}

void TqelSpriteSurface::AppActivate(TObject*) {
    // Resumes only a thread this surface suspended. FWasSuspended is true when the thread was
    // already suspended before the application went inactive.
    if (FThread && FSuspendOnAppInactive && !FWasSuspended && FThread->Suspended()) FThread->Resume();
    FWasSuspended = false;
}

void TqelSpriteSurface::AppDeactivate(TObject*) {
    if (!FSuspendOnAppInactive || !FActive || !FThread) return;
    // Remembers whether the thread was already suspended, so that AppActivate does not resume a
    // thread suspended for another reason.
    FWasSuspended = FThread->Suspended();
    if (!FWasSuspended) FThread->Suspend();
}

// ---- frame ----------------------------------------------------------------------------------------------

void TqelSpriteSurface::AnimationBegin() {
    FFrameNumber = 0;
    FPerfStarted = false;
    FFramesTotal = 0;
    FSecondsSampled = 0;
    if (FSprites && !GoingAway()) FSprites->AnimateBegin();
}

void TqelSpriteSurface::AnimationEnd() {
    if (FSprites && !GoingAway()) FSprites->AnimateEnd();
}

namespace {
// Resets the in-frame flag on every return and on exceptions, since RunFrame leaves early at many
// points.
struct TFrameGuard {
    bool& Flag;
    explicit TFrameGuard(bool& f) : Flag(f) { Flag = true; }
    ~TFrameGuard() { Flag = false; }
};
} // namespace

void TqelSpriteSurface::RunFrame() {
    if (FInFrame) return; // a handler that pumps messages must not nest frames
    TFrameGuard guard(FInFrame);
    TqelSpriteThread* thread = FThread.get();
    // A handler may stop the surface, replace the thread or destroy the control. Every later stage
    // checks this and abandons the frame.
    auto stopped = [&] { return (thread && thread->Terminated()) || FThread.get() != thread || GoingAway(); };

    // 1. Begin.
    uint64_t now = Clock().Milliseconds();
    // The deadline counts from the frame's start, so the sleep at the end covers only the time the
    // frame left over.
    FDeadline = now + static_cast<uint64_t>(FFrameDuration);
    if (!FPerfStarted) {
        FPerfStarted = true;
        FPerfTime = now;
        FPerfFrame = FFramesTotal;
    }
    // Frame numbers start at 1 after a restart, and frame 1 redraws the whole client area.
    const int n = ++FFrameNumber;
    ++FFramesTotal;
    FBeforeFrame(this);
    if (stopped() || !FSprites) return;

    // 2. Movement.
    const TRect client = GetClientRect();
    FDirty.Clear();
    // The old position of the performance text is repainted. When the text is off, its current
    // area is cleared too.
    FDirty.Add(FPrevPerfRect);
    FPrevPerfRect = {};
    if (!FShowPerformance) {
        FDirty.Add(FPerfRect);
        FPerfRect = {};
    }
    // The list moves the sprites and adds the areas they left and entered to FDirty.
    FSprites->AnimateFrame(n, FDirty, client);
    if (stopped() || !FSprites) return;

    // 3. Collisions.
    FSprites->CheckCollisions();
    if (stopped() || !FSprites) return;

    // 4. Draw.
    const bool all = n == 1;
    if (ParentHasWindow()) {
        if (FFrameBuffer->GetWidth() != client.Width() || FFrameBuffer->GetHeight() != client.Height())
            FFrameBuffer->SetSize(client.Width(), client.Height());
        TCanvas* fb = FFrameBuffer->GetCanvas();
        TCanvas* bg = FBackBitmap->GetCanvas();
        fb->Lock();
        bg->Lock();
        if (all) {
            // Frame 1 restores the whole frame buffer from the background. Later frames restore
            // only the dirty areas.
            BitBlt(fb->GetHandle(), 0, 0, client.Width(), client.Height(), bg->GetHandle(), 0, 0, SRCCOPY);
        } else {
            for (const TRect& r : FDirty.Items())
                BitBlt(fb->GetHandle(), r.Left, r.Top, r.Width(), r.Height(), bg->GetHandle(), r.Left, r.Top,
                       SRCCOPY);
        }
        bg->Unlock();
        fb->Unlock();
        if (FBeforeDraw) {
            TRect r = client;
            // The handler gets the client rectangle and may narrow it. Whatever it leaves is
            // repainted, and an empty rectangle adds nothing.
            FBeforeDraw(this, fb, r);
            FDirty.Add(r);
        }
        if (stopped() || !FSprites) return;
        FSprites->DrawSprites(fb, all);
        if (FShowPerformance && !FPerfText.empty()) {
            DrawPerformance(fb);
            FDirty.Add(FPerfRect);
        }
        if (FAfterDraw) {
            TRect r = client;
            FAfterDraw(this, fb, r);
            FDirty.Add(r);
        }
        if (stopped()) return;

        // 5. Present.
        // Frame 1 presents everything: its areas need no merging.
        if (!all) FDirty.Merge();
        // Present copies only the dirty rectangles to the screen unless this is frame 1.
        Present(all);
    }
    if (stopped() || !FSprites) return;

    // 6. End.
    FSprites->FrameEnd();
    FAfterFrame(this);
    now = Clock().Milliseconds();
    // Example: with a duration of 40 and a frame that began at 1000 and ends at 1015, the deadline
    // is 1040 and the thread sleeps 25 ms. An overrun sleeps 0.
    FSleepTime = FDeadline > now ? FDeadline - now : 0;
    // Once per second of deadlines the frames counted since the last sample give "Now", and all
    // frames divided by the sampled seconds give "Avg". The next window starts at this deadline.
    if (FDeadline >= FPerfTime + 1000) {
        FFramesLastSecond = FFramesTotal - FPerfFrame;
        FPerfFrame = FFramesTotal;
        FPerfTime = FDeadline;
        ++FSecondsSampled;
        FPerfText = "Avg " + std::to_string(FFramesTotal / FSecondsSampled) + " Now " +
                    std::to_string(FFramesLastSecond) + " fps";
        if (FShowPerformance) {
            TCanvas* fb = FFrameBuffer->GetCanvas();
            fb->GetFont()->Assign(FPerfFont.get());
            const TSize size = fb->TextExtent(FPerfText);
            FPrevPerfRect = FPerfRect;
            // The text sits 4 px from the left and bottom edges, with 10 px added to its width.
            FPerfRect.Left = 4;
            FPerfRect.Right = size.cx + 14;
            FPerfRect.Bottom = GetHeight() - 4;
            FPerfRect.Top = FPerfRect.Bottom - size.cy;
        }
    }
}

void TqelSpriteSurface::DrawPerformance(TCanvas* canvas) {
    // The rectangle stays empty until the first one-second sample has measured the text.
    if (FPerfRect.IsEmpty()) return;
    canvas->Lock();
    canvas->GetFont()->Assign(FPerfFont.get());
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->TextOut(FPerfRect.Left, FPerfRect.Top, FPerfText);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->Unlock();
}

void TqelSpriteSurface::Present(bool all) {
    TCanvas* screen = FScreenCanvas.get();
    TCanvas* fb = FFrameBuffer->GetCanvas();
    // FScreenCanvas is the control's own canvas, so frames reach the screen directly, outside
    // Paint.
    screen->Lock();
    fb->Lock();
    HDC dst = screen->GetHandle();
    HDC src = fb->GetHandle();
    if (all)
        BitBlt(dst, 0, 0, GetWidth(), GetHeight(), src, 0, 0, SRCCOPY);
    else
        for (const TRect& r : FDirty.Items())
            BitBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, r.Left, r.Top, SRCCOPY);
    fb->Unlock();
    screen->Unlock();
}

// ---- background, bounds and painting --------------------------------------------------------------------

void TqelSpriteSurface::RebuildBackground() {
    const int w = std::max(0, GetWidth()), h = std::max(0, GetHeight());
    TCanvas* canvas = FBackBitmap->GetCanvas();
    canvas->Lock();
    // Paint returns at once while this is set, so the parent's PaintTo below does not copy this
    // surface's frame buffer into its own background.
    FRebuilding = true;
    try {
        FBackBitmap->SetSize(w, h);
        bool painted = false;
        if (FTransparent && ParentHasWindow() && w > 0 && h > 0) {
            TWinControl* parent = GetParent();
            // PaintTo places the parent's whole window, frame included: shift by the frame so that the
            // surface's top-left client point lands at (0, 0).
            TRect window;
            GetWindowRect(parent->Handle(), &window);
            const TPoint origin = parent->ClientOrigin();
            // Example: with a frame 8 px wide and the surface at Left 20, the parent is drawn at x
            // = -28.
            parent->PaintTo(canvas->GetHandle(), -GetLeft() - (origin.X - window.Left),
                            -GetTop() - (origin.Y - window.Top));
            painted = true;
        }
        if (!painted) {
            canvas->GetBrush()->SetStyle(bsSolid);
            canvas->GetBrush()->SetColor(GetColor());
            canvas->FillRect({0, 0, w, h});
        }
        // The list's background is drawn in preference to the surface's own, and only one of them
        // is drawn.
        if (FSprites && !FSprites->GetBackground()->IsEmpty())
            FSprites->GetBackground()->Draw(canvas, {0, 0, w, h});
        else if (!FBackground->IsEmpty())
            FBackground->Draw(canvas, {0, 0, w, h});
    } catch (...) {
        FRebuilding = false;
        canvas->Unlock();
        throw;
    }
    FRebuilding = false;
    canvas->Unlock();
}

void TqelSpriteSurface::ShowBackground() {
    const int w = GetWidth(), h = GetHeight();
    if (FFrameBuffer->GetWidth() != w || FFrameBuffer->GetHeight() != h) FFrameBuffer->SetSize(w, h);
    TCanvas* fb = FFrameBuffer->GetCanvas();
    TCanvas* bg = FBackBitmap->GetCanvas();
    fb->Lock();
    bg->Lock();
    BitBlt(fb->GetHandle(), 0, 0, w, h, bg->GetHandle(), 0, 0, SRCCOPY);
    bg->Unlock();
    fb->Unlock();
    // Invalidate makes Paint copy the refreshed frame buffer to the screen.
    Invalidate();
}

void TqelSpriteSurface::Redraw() {
    if (FFirstPaint || IsLoading() || GoingAway()) return;
    // When designing, or when inactive but set to draw, the background and every sprite are drawn
    // in sorted order. An inactive surface otherwise shows only the background. An active one is
    // left to its frames.
    if (IsDesigning() || (!FActive && GetVisible() && FDrawWhenInactive)) {
        ShowBackground();
        if (FSprites) {
            FSprites->Sort();
            FSprites->DrawSprites(FFrameBuffer->GetCanvas(), true);
        }
    } else if (!FActive) {
        ShowBackground();
    }
}

void TqelSpriteSurface::SetBounds(int left, int top, int width, int height) {
    TGraphicControl::SetBounds(left, top, width, height);
    if (FFrameBuffer && (FFrameBuffer->GetWidth() != GetWidth() || FFrameBuffer->GetHeight() != GetHeight()))
        FFrameBuffer->SetSize(GetWidth(), GetHeight());
    if (FFirstPaint || !FBackBitmap) return;
    RebuildBackground();
    // An active surface is not redrawn here. Restarting the numbering makes the next frame redraw
    // everything.
    if (IsDesigning() || !FActive)
        Redraw();
    else
        RestartNumbering();
}

void TqelSpriteSurface::Loaded() {
    TGraphicControl::Loaded();
    // An opaque surface is set up right after loading. A transparent one leaves its first setup to
    // Paint.
    if (!FTransparent && FFirstPaint) {
        FFirstPaint = false;
        ReapplyBounds();
        if (FActive) {
            // Remembered so that Paint tries again if StartThread's conditions, such as a parent
            // window, are not met yet.
            FStartOnPaint = true;
            StartThread();
        }
    }
}

void TqelSpriteSurface::Paint() {
    if (FRebuilding) return;
    if (FFirstPaint) {
        FFirstPaint = false;
        ReapplyBounds();
        if (FActive) StartThread();
    } else if (FStartOnPaint) {
        FStartOnPaint = false;
        StartThread();
    }
    TCanvas* c = Canvas();
    c->Lock();
    FFrameBuffer->GetCanvas()->Lock();
    BitBlt(c->GetHandle(), 0, 0, GetWidth(), GetHeight(), FFrameBuffer->GetCanvas()->GetHandle(), 0, 0,
           SRCCOPY);
    FFrameBuffer->GetCanvas()->Unlock();
    // At design time a dashed frame marks the control's extent.
    if (IsDesigning()) {
        c->GetPen()->SetStyle(psDash);
        c->GetPen()->SetColor(clBlack);
        c->GetBrush()->SetStyle(bsClear);
        c->Rectangle(0, 0, GetWidth(), GetHeight());
    }
    c->Unlock();
}

void TqelSpriteSurface::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_VISIBLECHANGED:
        TGraphicControl::Dispatch(m);
        if (IsDesigning()) return;
        if (GetVisible()) {
            if (FActive)
                StartThread();
            else
                Redraw();
        } else {
            StopThread();
        }
        return;
    case CM_COLORCHANGED:
        TGraphicControl::Dispatch(m);
        // A transparent surface's background follows the parent, so its own colour does not change
        // it.
        if (FTransparent || IsLoading() || FFirstPaint) return;
        RebuildBackground();
        if (!FActive || IsDesigning()) {
            Redraw();
        } else {
            // The frame buffer shows the bare background now: the next frame redraws every sprite.
            ShowBackground();
            RestartNumbering();
        }
        return;
    case CM_PARENTCOLORCHANGED:
        TGraphicControl::Dispatch(m);
        // A transparent surface copies the parent's image, so that image is taken again after the
        // parent's colour changes.
        if (FTransparent && !FFirstPaint && !IsLoading()) ReapplyBounds();
        return;
    case CM_ENABLEDCHANGED:
        TGraphicControl::Dispatch(m);
        EvaluateHover();
        return;
    default: TGraphicControl::Dispatch(m);
    }
}

// ---- mouse
// -------------------------------------------------------------------------------------------------

void TqelSpriteSurface::Click() {
    TGraphicControl::Click();
    // The click follows the release at the same point: its position is the release's.
    if (FSprites) FSprites->Click(FLastMouse.X, FLastMouse.Y);
}

void TqelSpriteSurface::DblClick() {
    TGraphicControl::DblClick();
    if (FSprites) FSprites->DblClick(FLastMouse.X, FLastMouse.Y);
}

void TqelSpriteSurface::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    FLastMouse = {x, y};
    TGraphicControl::MouseDown(button, shift, x, y);
    if (FSprites) FSprites->MouseDown(button, shift, x, y);
}

void TqelSpriteSurface::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    FLastMouse = {x, y};
    TGraphicControl::MouseUp(button, shift, x, y);
    if (FSprites) FSprites->MouseUp(button, shift, x, y);
    EvaluateHover();
}

void TqelSpriteSurface::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    // Movement picks up an entry that no enter message reported.
    if (!FHovering) EvaluateHover();
    if (FSprites) FSprites->MouseMove(shift, x, y);
}

void TqelSpriteSurface::EvaluateHover() {
    if (GoingAway()) return;
    // Counts as over only when the cursor is inside the client area and the control is showing.
    const bool over = GetClientRect().Contains(ScreenToClient(CursorPosition())) && Showing();
    if (over && !FHovering)
        Perform(CM_MOUSEENTER, 0, reinterpret_cast<intptr_t>(this));
    else if (!over && FHovering)
        Perform(CM_MOUSELEAVE, 0, reinterpret_cast<intptr_t>(this));
}

void TqelSpriteSurface::DoMouseEnter() {
    // A disabled surface does not start hovering, and its sprites are not told.
    if (FHovering || !GetEnabled()) return;
    FHovering = true;
    if (FSprites) FSprites->SetMouseInside(true);
    TGraphicControl::DoMouseEnter();
}

void TqelSpriteSurface::DoMouseLeave() {
    if (!FHovering) return;
    // The flag always clears, but the sprites and the base handler hear of the leave only while
    // the surface is enabled.
    FHovering = false;
    if (GetEnabled()) {
        if (FSprites) FSprites->SetMouseInside(false);
        TGraphicControl::DoMouseLeave();
    }
}

} // namespace qel
