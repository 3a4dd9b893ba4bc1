#pragma once
// Sprites, the list that holds them in Z order, and the factory base that makes sprites in numbers.
//
// A sprite is data: a position, a size set by its kind, a Z order (smaller is in front), a mover and a
// visibility. The list keeps the sprites sorted, collects the areas that must be repainted, dispatches
// mouse events and collisions and runs the sprites' part of every frame. A surface
// (sprites/sprite_surface.h) shows one list at a time:
//
//   auto* list = new TqelSpriteList(form);
//   auto* ball = new TqelBitmapSprite(form);          // a kind that draws (sprites/bitmap_sprites.h)
//   ball->SetSpriteList(list);
//   ball->GetMover()->SetVelocityX(3);
//   surface->SetSprites(list);
//   surface->SetActive(true);
//
// Everything here runs in the GUI thread; the list's lock only keeps iterations consistent while
// handlers add, remove or destroy sprites: removals requested during an iteration are carried out when
// it ends, and a sprite destroyed during one leaves an empty slot that iterations skip.
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/tile_back.h"
#include "platform/controls/controls.h"
#include "sprites/dirty_grid.h"
#include "sprites/sprite_mover.h"

namespace qel {

class TqelSprite;
class TqelSpriteList;
class TqelSpriteSurface;

QEL_ENUM(TqelSpriteListEvent, qseClick, qseDblClick, qseUpDown, qseEnterLeave, qseMove, qseInvisible,
         qseCollisions)
using TqelSpriteListEvents = Set<TqelSpriteListEvent>;
constexpr TqelSpriteListEvents kqelAllSpriteListEvents{qseClick, qseDblClick,  qseUpDown,    qseEnterLeave,
                                                       qseMove,  qseInvisible, qseCollisions};

using TqelZOrder = int;
constexpr int kqelMaxZOrder = 0x7FFFFFFF;

using TqelSpriteAnimateEvent = TEvent<void(TqelSprite* Sprite, int Frame)>;
using TqelSpriteEvent = TEvent<void(TObject* Sender, TqelSprite* Sprite)>;
using TqelSpriteListAnimateEvent = TEvent<void(TObject* Sender, const std::vector<TqelSprite*>& Sprites,
                                               int Frame, TqelRectList& DirtyRects)>;
using TqelSpriteCollisionEvent = TEvent<void(TObject* Sender, TqelSprite* Sprite1, TqelSprite* Sprite2)>;

class TqelSprite : public TComponent {
    QEL_CLASS(TqelSprite, TComponent)
    explicit TqelSprite(TComponent* owner);
    ~TqelSprite() override;

    int GetLeft() const { return FLeft; }
    void SetLeft(int value);
    int GetTop() const { return FTop; }
    void SetTop(int value);
    int GetWidth() const { return FWidth; }
    int GetHeight() const { return FHeight; }
    const TRect& BoundsRect() const { return FBounds; }
    bool GetVisible() const { return FVisible; }
    TqelZOrder GetZOrder() const { return FZOrder; }
    // Negative values are held at 0.
    int GetDropFrames() const { return FDropFrames; }
    void SetDropFrames(int value) { FDropFrames = value < 0 ? 0 : value; }
    TqelSpriteMover* GetMover() const { return FMover.get(); }
    TqelSpriteList* GetSpriteList() const { return FSpriteList; }
    // The surface of the sprite's list (nullptr without one).
    TqelSpriteSurface* Surface() const;
    TCursor GetCursor() const;
    void SetCursor(TCursor value);
    bool GetCursorStored() const { return FCursorStored; }
    void SetCursorStored(bool value);
    bool Dirty() const { return FDirty; }
    bool CollisionCandidate() const { return FCollisionCandidate; }
    bool PendingRemoval() const { return FPendingRemoval; }
    bool Animating() const { return FAnimating; }

    // Moves the sprite inside `rect` when it sticks out and fits; true when it moved.
    bool MoveInside(const TRect& rect);
    // The same within the surface's client area (false without surface).
    bool MoveInside();
    void MoveTo(TPoint topLeft) { SetBounds(topLeft.X, topLeft.Y, FWidth, FHeight); }
    void MoveToRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    // True when the sprite animates in frame `frame` (DropFrames 0 animates in every frame).
    bool FrameAnimated(int frame) const { return FDropFrames <= 0 || frame % FDropFrames == 1; }

    // Virtual operations, in slot order.
    virtual void Animate(int frame);
    virtual void CheckMovedToEdge();
    virtual void AnimateBegin();
    virtual void AnimateEnd();
    virtual void InvalidateSprite();
    virtual void Draw(TCanvas* canvas) {}
    virtual void SetZOrder(TqelZOrder value);
    virtual TRect GetCollisionRect() const { return FCollisionRect; }
    virtual void SetMover(TqelSpriteMover* value);
    virtual void SetSpriteList(TqelSpriteList* value);
    virtual void SetVisible(bool value);
    virtual void SetDirty(bool value) { FDirty = value; }
    virtual bool HitTest(TPoint p) const { return FBounds.Contains(p); }
    virtual bool Intersects(const TRect& r) const { return !IntersectRect(FBounds, r).IsEmpty(); }
    virtual void SetBounds(int left, int top, int width, int height);

    // Dynamic operations (the list dispatches the mouse; coordinates are the surface's).
    virtual void Click();
    virtual void DblClick();
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Changed(TObject* sender);

    void ReadState(TReader* reader) override;
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

    QEL_EVENT(TqelSpriteAnimateEvent, OnAnimate)
    QEL_EVENT(TNotifyEvent, OnAnimateBegin)
    QEL_EVENT(TNotifyEvent, OnAnimateEnd)
    QEL_EVENT(TNotifyEvent, OnChange)
    QEL_EVENT(TNotifyEvent, OnClick)
    QEL_EVENT(TNotifyEvent, OnDblClick)
    QEL_EVENT(TMouseEvent, OnMouseDown)
    QEL_EVENT(TMouseEvent, OnMouseUp)
    QEL_EVENT(TMouseMoveEvent, OnMouseMove)
    QEL_EVENT(TNotifyEvent, OnMouseEnter)
    QEL_EVENT(TNotifyEvent, OnMouseLeave)
    QEL_EVENT(TNotifyEvent, OnMovedToEdge)

protected:
    friend class TqelSpriteList;
    friend class TqelSpriteMover;
    // Marks the sprite for the next collision check when collisions are dispatched and it takes part.
    void MarkCollisionCandidate();
    // Runs the mover step, with the animating flag of a mover-driven move set by Animate.
    void SetAnimating(bool value) { FAnimating = value; }
    // Shared by Animate overrides: the bounds before the step (handed back to the list).
    TRect FOldBounds;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;

private:
    void UpdateRects();

    TRect FBounds;
    TRect FCollisionRect;
    bool FDirty = false;
    bool FVisible = true;
    TqelZOrder FZOrder = 0;
    int FDropFrames = 0;
    std::unique_ptr<TqelSpriteMover> FMover;
    TqelSpriteList* FSpriteList = nullptr;
    TCursor FCursor = crDefault;
    bool FCursorStored = false;
    TCursor FSavedCursor = crDefault;
    bool FCollisionCandidate = false;
    bool FPendingRemoval = false;
    bool FAnimating = false;
};

class TqelSpriteList : public TComponent {
    QEL_CLASS(TqelSpriteList, TComponent)
    explicit TqelSpriteList(TComponent* owner);
    ~TqelSpriteList() override;

    // Sprites in Z order once sorted; empty slots (nullptr) appear only during an iteration.
    int Count() const { return static_cast<int>(FSprites.size()); }
    TqelSprite* Sprites(int index) const { return FSprites[static_cast<size_t>(index)]; }
    const std::vector<TqelSprite*>& SpriteVector() const { return FSprites; }
    int IndexOf(const TqelSprite* sprite) const;
    void Add(TqelSprite* sprite);
    void Remove(TqelSprite* sprite);
    void Clear();
    // Removals requested during an iteration, carried out now (when no iteration runs).
    void RemovePending();
    void Sort();
    bool Sorted() const { return FSorted; }

    // Re-entrant lock over the sprites, held across each iteration.
    void Lock();
    void Unlock();
    int LockCount() const { return FLockCount; }

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    virtual void Changed();
    // Repaints `rect` in the next frame (while the surface is active), otherwise announces a change.
    void InvalidateRect(const TRect& rect);
    TqelRectList& PendingDirtyRects() { return FPendingRects; }

    TqelTileBack* GetBackground() const { return FBackground.get(); }
    void SetBackground(TqelTileBack* value) { FBackground->Assign(value); }
    TqelSpriteListEvents GetEvents() const { return FEvents; }
    void SetEvents(TqelSpriteListEvents value) { FEvents = value; }
    int GetZOrderLimitCollisions() const { return FZOrderLimitCollisions; }
    void SetZOrderLimitCollisions(int value) { FZOrderLimitCollisions = value; }
    int GetZOrderLimitMouse() const { return FZOrderLimitMouse; }
    void SetZOrderLimitMouse(int value) { FZOrderLimitMouse = value; }
    // Collisions are dispatched: the event is set, wanted and its Z limit is not negative.
    bool CollisionsWanted() const;

    TqelSpriteSurface* Surface() const { return FSurface; }
    // Set by the surface that shows the list.
    void SetSurface(TqelSpriteSurface* surface, TNotifyEvent changeHandler);
    TqelSprite* HoverSprite() const { return FHoverSprite; }
    TqelSprite* MouseDownSprite() const { return FMouseDownSprite; }
    bool MouseInside() const { return FMouseInside; }

    // The frontmost sprite (smallest Z) at `p` that takes part in mouse events, or nullptr.
    TqelSprite* SpriteAt(TPoint p);

    // Mouse dispatch from the surface (surface client coordinates).
    void SetMouseInside(bool inside);
    void MouseMove(TShiftState shift, int x, int y);
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void Click(int x, int y);
    void DblClick(int x, int y);

    // The parts of a frame the surface runs (see TqelSpriteSurface::RunFrame).
    void AnimateBegin();
    void AnimateEnd();
    // Animates every visible sprite and collects the dirty areas (clipped to `client`) in `dirty`.
    void AnimateFrame(int frame, TqelRectList& dirty, const TRect& client);
    void CheckCollisions();
    // Draws every visible sprite (`all`) or the dirty ones, back to front; false when the canvas was busy.
    bool DrawSprites(TCanvas* canvas, bool all);
    void FrameEnd();
    // Whether iterations are skipped (list or surface going away, or the application terminating).
    bool GoingAway() const;

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void Loaded() override;
    void DefineProperties(TFiler* filer) override;

    QEL_EVENT(TqelSpriteEvent, OnAdd)
    QEL_EVENT(TqelSpriteEvent, OnRemove)
    QEL_EVENT(TqelSpriteListAnimateEvent, OnFrameBegin)
    QEL_EVENT(TNotifyEvent, OnFrameEnd)
    QEL_EVENT(TNotifyEvent, OnAnimateBegin)
    QEL_EVENT(TNotifyEvent, OnAnimateEnd)
    QEL_EVENT(TqelSpriteCollisionEvent, OnCollision)

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TqelSprite;
    // A sprite being destroyed: removed now, or its slot emptied during an iteration.
    void SpriteDestroyed(TqelSprite* sprite);
    void DoRemove(TqelSprite* sprite);
    void Forget(TqelSprite* sprite);
    bool MouseEnabled(TqelSpriteListEvent e) const { return FEvents.Contains(e); }
    void BackgroundChanged(TObject* sender);
    void SetHover(TqelSprite* sprite);
    void SpreadByRects(TqelRectList& dirty, const TRect& client);
    void SpreadByTiles(TqelRectList& dirty, const TRect& client);

    std::vector<TqelSprite*> FSprites;
    std::recursive_mutex FMutex;
    int FLockCount = 0;
    bool FSorted = true;
    bool FHasPending = false;
    bool FHasEmptySlots = false;
    TqelRectList FPendingRects;
    TqelDirtyGrid FGrid;
    std::vector<std::vector<TqelSprite*>> FTileBuckets;
    TqelSpriteSurface* FSurface = nullptr;
    TNotifyEvent FChangeHandler;
    int FUpdateCount = 0;
    bool FChanged = false;
    TqelSprite* FHoverSprite = nullptr;
    TqelSprite* FMouseDownSprite = nullptr;
    TqelSprite* FReleasedSprite = nullptr; // the mouse-down sprite of the last release, for its click
    bool FMouseInside = false;
    std::unique_ptr<TqelTileBack> FBackground;
    TqelSpriteListEvents FEvents = kqelAllSpriteListEvents;
    int FZOrderLimitCollisions = kqelMaxZOrder;
    int FZOrderLimitMouse = kqelMaxZOrder;
};

// Makes sprites of one kind from a template (the kinds implement CreateSprite).
class TqelSpriteFactory : public TComponent {
    QEL_CLASS(TqelSpriteFactory, TComponent)
    explicit TqelSpriteFactory(TComponent* owner);
    ~TqelSpriteFactory() override;

    TqelSpriteMover* GetMover() const { return FMover.get(); }
    void SetMover(TqelSpriteMover* value) { FMover->Assign(value); }
    TqelSpriteList* GetSpriteList() const { return FSpriteList; }
    bool FactoryChanged() const { return FChanged; }
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    virtual void SetSpriteList(TqelSpriteList* value);
    virtual TqelSprite* CreateSprite() = 0;
    // Tells every sprite the factory owns (with the factory as sender), then OnChange.
    virtual void Changed();

    QEL_EVENT(TNotifyEvent, OnChange)

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TqelSpriteMover> FMover;
    TqelSpriteList* FSpriteList = nullptr;
    bool FChanged = false;
    int FUpdateCount = 0;
};

} // namespace qel
