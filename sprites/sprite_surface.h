#pragma once
// The sprite surface: a graphic control that shows a sprite list over a background, and the pacing
// thread that runs its frames.
//
//   auto* surface = new TqelSpriteSurface(form);
//   surface->SetParent(form);
//   surface->SetBounds(10, 10, 400, 300);
//   surface->SetFramesPerSec(40);
//   surface->SetSprites(list);
//   surface->SetActive(true);            // a TqelSpriteThread paces, every frame runs in the GUI thread
//
// A frame restores the background under every area that changed, redraws the sprites there and copies
// only those areas to the screen; the first frame after a start or a resize redraws everything. Tests
// and benchmarks drive frames without the thread:
//
//   surface->SetPaced(false);            // Active then runs no thread
//   surface->SetActive(true);            // runs the animation start
//   surface->RunFrame();                 // one frame, as the thread would run it
#include <memory>
#include <string>

#include "foundation/tile_back.h"
#include "platform/controls/controls.h"
#include "platform/graphics/bitmap.h"
#include "platform/windows/thread.h"
#include "sprites/sprite.h"

namespace qel {

class TqelSpriteSurface;

using TqelFrameDuration = int; // milliseconds, 1 or more
using TqelFrameRate = int;     // frames per second, 0 or more
using TqelSpriteDrawEvent = TEvent<void(TObject* Sender, TCanvas* Canvas, TRect& DirtyRect)>;

// Paces the frames of one surface: every frame runs in the GUI thread through Synchronize, and the
// thread sleeps on the platform clock until the frame's deadline (woken at once by Terminate).
class TqelSpriteThread : public TThread {
    QEL_CLASS(TqelSpriteThread, TThread)
    TqelSpriteThread(TqelSpriteSurface* surface, bool createSuspended);
    ~TqelSpriteThread() override;
    TqelSpriteSurface* Surface() const { return FSurface; }

protected:
    void Execute() override;

private:
    using TStep = void (TqelSpriteSurface::*)();
    void RunStep(TStep step);
    TqelSpriteSurface* FSurface;
    uint64_t FSleepTime = 0; // written in the GUI thread inside Synchronize, read after it returned
};

class TqelSpriteSurface : public TGraphicControl {
    QEL_CLASS(TqelSpriteSurface, TGraphicControl)
    explicit TqelSpriteSurface(TComponent* owner);
    ~TqelSpriteSurface() override;

    bool GetActive() const { return FActive; }
    void SetActive(bool value);
    TqelTileBack* GetBackground() const { return FBackground.get(); }
    void SetBackground(TqelTileBack* value) { FBackground->Assign(value); }
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool GetDrawWhenInactive() const { return FDrawWhenInactive; }
    void SetDrawWhenInactive(bool value);
    TqelFrameDuration GetFrameDuration() const { return FFrameDuration; }
    // Values below 1 are held at 1.
    void SetFrameDuration(TqelFrameDuration value);
    TqelFrameRate GetFramesPerSec() const { return FFramesPerSec; }
    // A positive rate sets the duration 1000 div rate; 0 sets 1001 ms. Negative values are held at 0.
    void SetFramesPerSec(TqelFrameRate value);
    bool IsFrameDurationStored() const { return FDurationStored; }
    bool IsFramesPerSecStored() const { return !FDurationStored && FFramesPerSec != 30; }
    bool GetShowPerformance() const { return FShowPerformance; }
    void SetShowPerformance(bool value) { FShowPerformance = value; }
    TqelSpriteList* GetSprites() const { return FSprites; }
    void SetSprites(TqelSpriteList* value);
    bool GetSuspendOnAppInactive() const { return FSuspendOnAppInactive; }
    void SetSuspendOnAppInactive(bool value) { FSuspendOnAppInactive = value; }
    // Whether Active runs the pacing thread (true) or leaves the frames to the caller's RunFrame.
    bool GetPaced() const { return FPaced; }
    void SetPaced(bool value) { FPaced = value; }

    // ---- the frame, as the thread runs it (GUI thread) ----
    // The animation start: the list's OnAnimateBegin, then every sprite's AnimateBegin.
    void AnimationBegin();
    // One frame (steps begin, movement, collisions, draw, present, end).
    void RunFrame();
    // The animation end: every sprite's AnimateEnd, then the list's OnAnimateEnd.
    void AnimationEnd();
    // The next frame is frame 1 again, which redraws everything.
    void RestartNumbering() { FFrameNumber = 0; }
    int FrameNumber() const { return FFrameNumber; }
    // Milliseconds the thread sleeps after the last frame.
    uint64_t SleepTime() const { return FSleepTime; }
    // The areas presented by the last frame (after merging).
    const TqelRectList& LastDirtyRects() const { return FDirty; }
    // "Avg n Now m fps" once a second of frames has passed.
    const std::string& PerformanceText() const { return FPerfText; }
    TRect PerformanceRect() const { return FPerfRect; }

    TBitmap* FrameBuffer() const { return FFrameBuffer.get(); }
    TBitmap* BackgroundBitmap() const { return FBackBitmap.get(); }
    TqelSpriteThread* Thread() const { return FThread.get(); }
    bool Hovering() const { return FHovering; }
    bool InFrame() const { return FInFrame; }
    bool FirstPaintPending() const { return FFirstPaint; }
    // Whether the surface is going away (iterations skip their work meanwhile).
    bool GoingAway() const;

    // Rebuilds the background and redraws when inactive.
    void Redraw();
    void RebuildBackground();
    // A background changed (the surface's or its list's): rebuilt once the surface has been painted.
    void UpdateBackground();

    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TNotifyEvent, BeforeFrame)
    QEL_EVENT(TNotifyEvent, AfterFrame)
    QEL_EVENT(TqelSpriteDrawEvent, BeforeDraw)
    QEL_EVENT(TqelSpriteDrawEvent, AfterDraw)

protected:
    void Paint() override;
    void Click() override;
    void DblClick() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void DoMouseEnter() override;
    void DoMouseLeave() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TqelSpriteThread;
    bool ParentHasWindow() const;
    void StartThread();
    void StopThread();
    void ReleaseEnded();
    void ThreadTerminated(TObject* sender);
    void ShowBackground();
    void ListChanged(TObject* sender);
    void BackgroundChanged(TObject* sender);
    void AppActivate(TObject* sender);
    void AppDeactivate(TObject* sender);
    void ReapplyBounds() { SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight()); }
    void DrawPerformance(TCanvas* canvas);
    void Present(bool all);
    void EvaluateHover();

    bool FActive = false;
    std::unique_ptr<TqelTileBack> FBackground;
    bool FTransparent = false;
    bool FDrawWhenInactive = false;
    TqelFrameDuration FFrameDuration = 33;
    TqelFrameRate FFramesPerSec = 30;
    bool FDurationStored = false;
    bool FShowPerformance = false;
    TqelSpriteList* FSprites = nullptr;
    bool FSuspendOnAppInactive = true;
    bool FPaced = true;

    std::unique_ptr<TBitmap> FFrameBuffer;
    std::unique_ptr<TBitmap> FBackBitmap;
    std::unique_ptr<TControlCanvas> FScreenCanvas;
    bool FFirstPaint = true;
    bool FRebuilding = false;
    bool FStartOnPaint = false;
    bool FHovering = false;
    bool FWasSuspended = false;
    bool FInFrame = false;
    bool FManualRunning = false;
    TPoint FLastMouse; // where the button last went down or up (clicks are dispatched there)
    bool FDestroyingSurface = false;
    std::unique_ptr<TqelSpriteThread> FThread;
    std::vector<std::unique_ptr<TqelSpriteThread>> FEnded;

    // Frame state.
    int FFrameNumber = 0;
    uint64_t FDeadline = 0;
    uint64_t FSleepTime = 0;
    TqelRectList FDirty;
    int FPerfFrame = 0;
    uint64_t FPerfTime = 0;
    bool FPerfStarted = false;
    int FFramesTotal = 0;
    int FSecondsSampled = 0;
    int FFramesLastSecond = 0;
    std::string FPerfText;
    TRect FPerfRect;
    TRect FPrevPerfRect;
    std::unique_ptr<TFont> FPerfFont;
};

} // namespace qel
