/*
 * Implements sprites, the Z-ordered list that holds them and the factory base. A sprite keeps its
 * bounds and a collision rectangle an eighth inside them, and flags itself dirty or as a collision
 * candidate when it changes; it reaches the list only through its FSpriteList pointer. The list
 * iterates its pointer vector between Lock and Unlock: removals requested meanwhile are only
 * flagged, destroyed sprites leave null slots, and the last Unlock carries both out. The frame
 * parts (AnimateFrame, CheckCollisions, DrawSprites, FrameEnd) and the mouse dispatch all go
 * through that vector. The factory forwards its changes to the sprites it owns inside one update
 * of its list.
 */
#include "sprites/sprite.h"

#include <algorithm>

#include "platform/controls/forms.h"
#include "platform/core/filer.h"
#include "sprites/sprite_surface.h"

namespace qel {

// ---- sprite ------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSprite, [](auto& c) {
    using T = TqelSprite;
    // Cursor is written only while the sprite holds its own cursor; otherwise GetCursor follows
    // the surface and nothing is stored.
    c.Property("Cursor", &T::GetCursor, &T::SetCursor).Stored(&T::GetCursorStored);
    c.Property("DropFrames", &T::GetDropFrames, &T::SetDropFrames).Default(0);
    c.Property("Left", &T::GetLeft, &T::SetLeft);
    c.Object("Mover", &T::GetMover, &T::SetMover);
    c.Property("Top", &T::GetTop, &T::SetTop);
    c.Property("Visible", &T::GetVisible, &T::SetVisible).Default(true);
    c.Property("ZOrder", &T::GetZOrder, &T::SetZOrder).Default(0);
    c.Event("OnAnimate", &T::GetOnAnimate, &T::SetOnAnimate);
    c.Event("OnAnimateBegin", &T::GetOnAnimateBegin, &T::SetOnAnimateBegin);
    c.Event("OnAnimateEnd", &T::GetOnAnimateEnd, &T::SetOnAnimateEnd);
    c.Event("OnChange", &T::GetOnChange, &T::SetOnChange);
    c.Event("OnClick", &T::GetOnClick, &T::SetOnClick);
    c.Event("OnDblClick", &T::GetOnDblClick, &T::SetOnDblClick);
    c.Event("OnMouseDown", &T::GetOnMouseDown, &T::SetOnMouseDown);
    c.Event("OnMouseEnter", &T::GetOnMouseEnter, &T::SetOnMouseEnter);
    c.Event("OnMouseLeave", &T::GetOnMouseLeave, &T::SetOnMouseLeave);
    c.Event("OnMouseMove", &T::GetOnMouseMove, &T::SetOnMouseMove);
    c.Event("OnMouseUp", &T::GetOnMouseUp, &T::SetOnMouseUp);
    c.Event("OnMovedToEdge", &T::GetOnMovedToEdge, &T::SetOnMovedToEdge);
})

TqelSprite::TqelSprite(TComponent* owner)
    : TComponent(owner), FMover(std::make_unique<TqelSpriteMover>(this)) {}

// The destroying state is set first so that any Changed the sprite gets while leaving its list
// stops before reaching the list or OnChange.
TqelSprite::~TqelSprite() {
    IncludeState(csDestroying);
    if (FSpriteList) FSpriteList->SpriteDestroyed(this);
    FSpriteList = nullptr;
}

TqelSpriteSurface* TqelSprite::Surface() const {
    return FSpriteList ? FSpriteList->Surface() : nullptr;
}

void TqelSprite::UpdateRects() {
    // Bounds are right/bottom exclusive. Example: 64x32 at (10,20) gives bounds (10,20,74,52);
    // dx=8 and dy=4 give the collision rect (18,24,66,48). Sizes under 8 give a zero inset.
    FBounds = {FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    const int dx = FWidth / 8, dy = FHeight / 8;
    FCollisionRect = {FBounds.Left + dx, FBounds.Top + dy, FBounds.Right - dx, FBounds.Bottom - dy};
}

void TqelSprite::SetLeft(int value) {
    if (value != FLeft) SetBounds(value, FTop, FWidth, FHeight);
}

void TqelSprite::SetTop(int value) {
    if (value != FTop) SetBounds(FLeft, value, FWidth, FHeight);
}

void TqelSprite::SetBounds(int left, int top, int width, int height) {
    // The old area is invalidated before the move so it gets repainted. While animating this is
    // skipped, because AnimateFrame adds FOldBounds and the new bounds to the dirty list itself.
    if (FVisible && !FAnimating) InvalidateSprite();
    FLeft = left;
    FTop = top;
    FWidth = std::max(0, width);
    FHeight = std::max(0, height);
    UpdateRects();
    // Mover or OnAnimate moves skip this; Animate marks the candidate and the dirty flag itself
    // once it sees that the bounds differ.
    if (!FAnimating) {
        MarkCollisionCandidate();
        Changed(this);
    }
}

void TqelSprite::InvalidateSprite() {
    if (FSpriteList) FSpriteList->InvalidateRect(FBounds);
}

void TqelSprite::MarkCollisionCandidate() {
    // Only visible sprites at or in front of the list's collision Z limit become candidates, and
    // only while the list dispatches collisions at all.
    if (FSpriteList && FSpriteList->CollisionsWanted() &&
        FZOrder <= FSpriteList->GetZOrderLimitCollisions() && FVisible)
        FCollisionCandidate = true;
}

void TqelSprite::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    if (!value) {
        if (FSpriteList) {
            // The hover pointer is cleared directly, so the hidden sprite gets no MouseLeave.
            if (FSpriteList->FHoverSprite == this) FSpriteList->FHoverSprite = nullptr;
            FSpriteList->InvalidateRect(FBounds);
        }
    } else {
        MarkCollisionCandidate();
    }
    Changed(this);
}

void TqelSprite::SetZOrder(TqelZOrder value) {
    // Negative values are clamped to 0. The list is only marked unsorted here; the next Sort
    // reorders it.
    if (value < 0) value = 0;
    if (value == FZOrder) return;
    FZOrder = value;
    if (FSpriteList) {
        FSpriteList->FSorted = false;
        MarkCollisionCandidate();
    }
    Changed(this);
}

void TqelSprite::SetMover(TqelSpriteMover* value) {
    FMover->Assign(value);
}

void TqelSprite::SetSpriteList(TqelSpriteList* value) {
    if (value == FSpriteList) return;
    // Leaves the old list at once (during an iteration its slot empties and is skipped).
    if (FSpriteList) FSpriteList->SpriteDestroyed(this);
    // The list clears this pointer only when it finds the sprite, so it is cleared here as well.
    FSpriteList = nullptr;
    if (value) value->Add(this);
}

void TqelSprite::Changed(TObject* sender) {
    // Hidden sprites are not flagged dirty. While loading or destroying, only the flag changes and
    // neither the list nor OnChange is told.
    if (FVisible) FDirty = true;
    if (IsLoading() || IsDestroying()) return;
    if (FSpriteList) FSpriteList->Changed();
    FOnChange(this);
}

bool TqelSprite::MoveInside(const TRect& rect) {
    const bool outside = FBounds.Left < rect.Left || FBounds.Top < rect.Top || FBounds.Right > rect.Right ||
                         FBounds.Bottom > rect.Bottom;
    // The sprite moves only when it sticks out and fits both ways. Example: rect (0,0,100,100) and
    // a 20x20 sprite at (90,-5): its right edge 110 is past 100, so x=80; its top -5 is above 0,
    // so y=0.
    if (!outside || rect.Width() < FWidth || rect.Height() < FHeight) return false;
    int x = FLeft, y = FTop;
    if (FBounds.Left < rect.Left)
        x = rect.Left;
    else if (FBounds.Right > rect.Right)
        x = rect.Right - FWidth;
    if (FBounds.Top < rect.Top)
        y = rect.Top;
    else if (FBounds.Bottom > rect.Bottom)
        y = rect.Bottom - FHeight;
    SetBounds(x, y, FWidth, FHeight);
    return true;
}

bool TqelSprite::MoveInside() {
    TqelSpriteSurface* s = Surface();
    return s && MoveInside(s->GetClientRect());
}

void TqelSprite::Animate(int frame) {
    // FAnimating makes the SetBounds calls of the mover and of OnAnimate skip invalidation, change
    // notification and collision marking. FOldBounds is saved before any move so that AnimateFrame
    // can repaint the old area.
    FAnimating = true;
    FOldBounds = FBounds;
    // Example: with DropFrames 3, only frames 1, 4, 7 and so on pass FrameAnimated.
    if (!FrameAnimated(frame)) return; // the flag is cleared by the list after the sprite's turn
    FMover->Move();
    FOnAnimate(this, frame);
    if (FBounds != FOldBounds) {
        FDirty = true;
        MarkCollisionCandidate();
    }
    FAnimating = false;
}

void TqelSprite::CheckMovedToEdge() {
    if (!FMover->AtEdge()) return;
    // The mover's edge flag is cleared before the event, so OnMovedToEdge fires once for each time
    // the mover reports reaching an edge.
    FMover->ClearAtEdge();
    FOnMovedToEdge(this);
}

void TqelSprite::AnimateBegin() {
    FOnAnimateBegin(this);
}

void TqelSprite::AnimateEnd() {
    FOnAnimateEnd(this);
}

TCursor TqelSprite::GetCursor() const {
    // Without a stored cursor the sprite shows the surface's cursor, or crDefault when it has no
    // surface.
    if (FCursorStored) return FCursor;
    if (TqelSpriteSurface* s = Surface()) return s->GetCursor();
    return crDefault;
}

void TqelSprite::SetCursor(TCursor value) {
    // Any value stores the cursor; the early return happens only when that same cursor is already
    // stored.
    if (value == GetCursor() && FCursorStored) return;
    FCursor = value;
    FCursorStored = true;
}

void TqelSprite::SetCursorStored(bool value) {
    if (value == FCursorStored) return;
    FCursorStored = value;
    if (!value) {
        TqelSpriteSurface* s = Surface();
        // Unstoring makes FCursor follow the surface's cursor again.
        FCursor = s ? s->GetCursor() : crDefault;
    }
}

void TqelSprite::Click() {
    FOnClick(this);
}

void TqelSprite::DblClick() {
    FOnDblClick(this);
}

void TqelSprite::MouseEnter() {
    // Only a sprite with its own cursor changes the surface cursor. The previous one is saved here
    // and restored by MouseLeave.
    if (FCursorStored)
        if (TqelSpriteSurface* s = Surface()) {
            FSavedCursor = s->GetCursor();
            s->SetCursor(FCursor);
        }
    FOnMouseEnter(this);
}

void TqelSprite::MouseLeave() {
    if (FCursorStored)
        if (TqelSpriteSurface* s = Surface()) s->SetCursor(FSavedCursor);
    FOnMouseLeave(this);
}

void TqelSprite::MouseMove(TShiftState shift, int x, int y) {
    // Handlers get coordinates relative to the sprite. Example: the surface point (50,30) over a
    // sprite at (40,20) is reported as (10,10).
    FOnMouseMove(this, shift, x - FLeft, y - FTop);
}

void TqelSprite::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    FOnMouseDown(this, button, shift, x - FLeft, y - FTop);
}

void TqelSprite::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    FOnMouseUp(this, button, shift, x - FLeft, y - FTop);
}

void TqelSprite::ReadState(TReader* reader) {
    // The sprite joins the list that is the reader's parent before its properties are read, so
    // what they set reaches that list.
    if (auto* list = dynamic_cast<TqelSpriteList*>(reader->Parent())) SetSpriteList(list);
    TComponent::ReadState(reader);
}

TComponent* TqelSprite::GetParentComponent() const {
    // Streaming treats the list as the sprite's parent; HasParent is true.
    return FSpriteList;
}

void TqelSprite::SetParentComponent(TComponent* parent) {
    if (auto* list = dynamic_cast<TqelSpriteList*>(parent)) SetSpriteList(list);
}

// ---- sprite list -----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSpriteList, [](auto& c) {
    using T = TqelSpriteList;
    c.Object("Background", &T::GetBackground, &T::SetBackground);
    c.Property("Events", &T::GetEvents, &T::SetEvents).Default(kqelAllSpriteListEvents);
    c.Property("ZOrderLimitCollisions", &T::GetZOrderLimitCollisions, &T::SetZOrderLimitCollisions)
        .Default(kqelMaxZOrder);
    c.Property("ZOrderLimitMouse", &T::GetZOrderLimitMouse, &T::SetZOrderLimitMouse).Default(kqelMaxZOrder);
    c.Event("OnAdd", &T::GetOnAdd, &T::SetOnAdd);
    c.Event("OnAnimateBegin", &T::GetOnAnimateBegin, &T::SetOnAnimateBegin);
    c.Event("OnAnimateEnd", &T::GetOnAnimateEnd, &T::SetOnAnimateEnd);
    c.Event("OnCollision", &T::GetOnCollision, &T::SetOnCollision);
    c.Event("OnFrameBegin", &T::GetOnFrameBegin, &T::SetOnFrameBegin);
    c.Event("OnFrameEnd", &T::GetOnFrameEnd, &T::SetOnFrameEnd);
    c.Event("OnRemove", &T::GetOnRemove, &T::SetOnRemove);
})

TqelSpriteList::TqelSpriteList(TComponent* owner)
    : TComponent(owner), FBackground(std::make_unique<TqelTileBack>()) {
    // A background change makes the surface rebuild its background and the list announce a change.
    FBackground->SetOnChange(TNotifyEvent(this, &TqelSpriteList::BackgroundChanged));
}

TqelSpriteList::~TqelSpriteList() {
    IncludeState(csDestroying);
    // The surface is detached first so it stops showing this list while the sprites go.
    if (FSurface) FSurface->SetSprites(nullptr);
    // Last first; a sprite's destructor leaves the list through SpriteDestroyed.
    while (!FSprites.empty()) {
        TqelSprite* s = FSprites.back();
        // Null slots left by sprites destroyed during an iteration have no sprite to remove them,
        // so they are popped here.
        if (!s) {
            FSprites.pop_back();
            continue;
        }
        // With no iteration running, the sprite's destructor runs DoRemove, which erases it from
        // FSprites, so the loop moves on.
        delete s;
    }
}

void TqelSpriteList::BackgroundChanged(TObject*) {
    if (FSurface) FSurface->UpdateBackground();
    Changed();
}

int TqelSpriteList::IndexOf(const TqelSprite* sprite) const {
    auto it = std::find(FSprites.begin(), FSprites.end(), sprite);
    return it == FSprites.end() ? -1 : static_cast<int>(it - FSprites.begin());
}

void TqelSpriteList::Add(TqelSprite* sprite) {
    // Null and sprites already in the list are ignored.
    if (!sprite || IndexOf(sprite) >= 0) return;
    {
        std::lock_guard g(FMutex);
        FSprites.push_back(sprite);
    }
    sprite->FSpriteList = this;
    sprite->FPendingRemoval = false;
    // The free notification lets Notification catch a sprite that is freed while still in this
    // list.
    FreeNotification(sprite);
    FSorted = false;
    FOnAdd(this, sprite);
    Changed();
}

void TqelSpriteList::Remove(TqelSprite* sprite) {
    if (!sprite || sprite->FSpriteList != this) return;
    // During an iteration the sprite is only flagged; RemovePending removes it when the last
    // Unlock brings the count to 0.
    if (FLockCount > 0) {
        sprite->FPendingRemoval = true;
        FHasPending = true;
        return;
    }
    DoRemove(sprite);
}

void TqelSpriteList::Forget(TqelSprite* sprite) {
    // Forget clears every mouse pointer to the sprite, so later dispatch cannot reach a sprite
    // that has left.
    if (FHoverSprite == sprite) FHoverSprite = nullptr;
    if (FMouseDownSprite == sprite) FMouseDownSprite = nullptr;
    if (FReleasedSprite == sprite) FReleasedSprite = nullptr;
}

void TqelSpriteList::DoRemove(TqelSprite* sprite) {
    {
        std::lock_guard g(FMutex);
        auto it = std::find(FSprites.begin(), FSprites.end(), sprite);
        // A sprite already gone is ignored, so a second removal does nothing.
        if (it == FSprites.end()) return;
        FSprites.erase(it);
    }
    sprite->FSpriteList = nullptr;
    sprite->FPendingRemoval = false;
    RemoveFreeNotification(sprite);
    // Its last area is repainted unless the list itself is being destroyed.
    if (sprite->FVisible && !IsDestroying()) InvalidateRect(sprite->FBounds);
    Forget(sprite);
    FOnRemove(this, sprite);
    if (!IsDestroying()) Changed();
}

void TqelSpriteList::SpriteDestroyed(TqelSprite* sprite) {
    // With no iteration running the sprite is removed at once, as Remove would do.
    if (FLockCount == 0) {
        DoRemove(sprite);
        return;
    }
    // An iteration is running: the slot empties at once and is packed when the iteration ends.
    {
        std::lock_guard g(FMutex);
        auto it = std::find(FSprites.begin(), FSprites.end(), sprite);
        if (it == FSprites.end()) return;
        *it = nullptr;
    }
    sprite->FSpriteList = nullptr;
    // FHasEmptySlots tells RemovePending to pack the null slots.
    FHasEmptySlots = true;
    RemoveFreeNotification(sprite);
    if (sprite->FVisible && !IsDestroying()) InvalidateRect(sprite->FBounds);
    Forget(sprite);
    FOnRemove(this, sprite);
    if (!IsDestroying()) Changed();
}

void TqelSpriteList::RemovePending() {
    // Does nothing during an iteration. Null slots are packed first, then the flagged sprites are
    // collected into a separate vector, because DoRemove erases from FSprites.
    if (FLockCount > 0) return;
    if (FHasEmptySlots) {
        std::lock_guard g(FMutex);
        FSprites.erase(std::remove(FSprites.begin(), FSprites.end(), nullptr), FSprites.end());
        FHasEmptySlots = false;
    }
    if (!FHasPending) return;
    FHasPending = false;
    std::vector<TqelSprite*> pending;
    for (TqelSprite* s : FSprites)
        if (s && s->FPendingRemoval) pending.push_back(s);
    for (TqelSprite* s : pending) DoRemove(s);
}

void TqelSpriteList::Clear() {
    // While the surface is active the sprites are only flagged, and they leave now or at the last
    // Unlock, one DoRemove each with OnRemove.
    if (FSurface && FSurface->GetActive()) {
        for (TqelSprite* s : FSprites)
            if (s) s->FPendingRemoval = true;
        FHasPending = true;
        if (FLockCount == 0) RemovePending();
        return;
    }
    // Otherwise every sprite is detached at once, without OnRemove and without being deleted.
    // BeginUpdate and EndUpdate make this a single change notification, and the whole client area
    // is repainted.
    BeginUpdate();
    RemovePending();
    std::vector<TqelSprite*> all;
    {
        std::lock_guard g(FMutex);
        all.swap(FSprites);
    }
    for (TqelSprite* s : all) {
        if (!s) continue;
        s->FSpriteList = nullptr;
        s->FPendingRemoval = false;
        RemoveFreeNotification(s);
        Forget(s);
    }
    // An empty list counts as sorted.
    FSorted = true;
    if (FSurface) FPendingRects.Add(FSurface->GetClientRect());
    FChanged = true;
    EndUpdate();
}

void TqelSpriteList::Sort() {
    // Sorting is skipped during an iteration because it would move sprites under running index
    // loops. stable_sort keeps the insertion order among sprites of equal Z.
    if (FSorted || FLockCount > 0) return;
    std::lock_guard g(FMutex);
    std::stable_sort(FSprites.begin(), FSprites.end(),
                     [](const TqelSprite* a, const TqelSprite* b) { return a->FZOrder < b->FZOrder; });
    FSorted = true;
}

void TqelSpriteList::Lock() {
    // The recursive mutex lets a handler called inside an iteration lock again. FLockCount counts
    // the nesting.
    FMutex.lock();
    ++FLockCount;
}

void TqelSpriteList::Unlock() {
    // Extra Unlock calls are ignored. The last one carries out the deferred removals.
    if (FLockCount <= 0) return;
    --FLockCount;
    FMutex.unlock();
    if (FLockCount == 0) RemovePending();
}

void TqelSpriteList::EndUpdate() {
    // Nested updates end at 0. A change noted during the update is announced only then.
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && FChanged) Changed();
}

void TqelSpriteList::Changed() {
    if (IsLoading() || IsDestroying()) return;
    // FChanged remembers a change made during an update, so that EndUpdate announces it once. The
    // handler is the one the surface passed to SetSurface.
    FChanged = true;
    if (FUpdateCount > 0) return;
    FChanged = false;
    FChangeHandler(this);
}

void TqelSpriteList::InvalidateRect(const TRect& rect) {
    // An active surface repaints the rectangle in the next frame; otherwise the change handler is
    // asked to redraw.
    if (FSurface && FSurface->GetActive())
        FPendingRects.Add(rect);
    else
        Changed();
}

bool TqelSpriteList::CollisionsWanted() const {
    // A negative Z limit turns collisions off even when the event is set and qseCollisions is in
    // FEvents.
    return FZOrderLimitCollisions >= 0 && FEvents.Contains(qseCollisions) && static_cast<bool>(FOnCollision);
}

void TqelSpriteList::SetSurface(TqelSpriteSurface* surface, TNotifyEvent changeHandler) {
    FSurface = surface;
    FChangeHandler = changeHandler;
}

bool TqelSpriteList::GoingAway() const {
    if (IsDestroying()) return true;
    if (FSurface && FSurface->GoingAway()) return true;
    // When any of these holds, the frame parts return at once.
    return Application && Application->Terminated();
}

// ---- mouse -------------------------------------------------------------------------------------------

TqelSprite* TqelSpriteList::SpriteAt(TPoint p) {
    // A negative limit turns mouse hits off. The sort comes first so that the first hit is the
    // frontmost sprite, and the scan stops at the first sprite beyond the Z limit.
    if (FZOrderLimitMouse < 0) return nullptr;
    Sort();
    Lock();
    TqelSprite* hit = nullptr;
    for (TqelSprite* s : FSprites) {
        if (!s) continue;
        if (s->FZOrder > FZOrderLimitMouse) break;
        if (!s->FVisible || s->FPendingRemoval) continue;
        if (s->HitTest(p)) {
            hit = s;
            break;
        }
    }
    Unlock();
    return hit;
}

void TqelSpriteList::SetHover(TqelSprite* sprite) {
    if (sprite == FHoverSprite) return;
    TqelSprite* old = FHoverSprite;
    // The new hover sprite is set before MouseLeave. If the leave handler changes the hover, the
    // enter below is skipped.
    FHoverSprite = sprite;
    if (old && MouseEnabled(qseEnterLeave)) old->MouseLeave();
    if (sprite && FHoverSprite == sprite && MouseEnabled(qseEnterLeave)) sprite->MouseEnter();
}

void TqelSpriteList::SetMouseInside(bool inside) {
    FMouseInside = inside;
    if (!inside)
        SetHover(nullptr);
    else
        FHoverSprite = nullptr;
}

void TqelSpriteList::MouseMove(TShiftState shift, int x, int y) {
    SetHover(SpriteAt({x, y}));
    // While a button is held the sprite it went down on follows the mouse, as a captured control does.
    TqelSprite* target = FMouseDownSprite ? FMouseDownSprite : FHoverSprite;
    if (target && MouseEnabled(qseMove)) target->MouseMove(shift, x, y);
}

// The pressed sprite is recorded even when up/down events are off, so capture during moves and
// click matching still work.
void TqelSpriteList::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TqelSprite* s = SpriteAt({x, y});
    FMouseDownSprite = s;
    FReleasedSprite = nullptr;
    if (s && MouseEnabled(qseUpDown)) s->MouseDown(button, shift, x, y);
}

void TqelSpriteList::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The release goes to the pressed sprite wherever the mouse now is, and it is kept in
    // FReleasedSprite for Click.
    TqelSprite* s = FMouseDownSprite;
    FMouseDownSprite = nullptr;
    FReleasedSprite = s;
    if (s && MouseEnabled(qseUpDown)) s->MouseUp(button, shift, x, y);
}

void TqelSpriteList::Click(int x, int y) {
    TqelSprite* s = SpriteAt({x, y});
    TqelSprite* pressed = FReleasedSprite;
    FReleasedSprite = nullptr;
    // A click belongs to the sprite that was pressed and released: pressing one and releasing over
    // another clicks neither.
    if (s && s == pressed && MouseEnabled(qseClick)) s->Click();
}

// A double click goes to the sprite under the mouse, with no press matching.
void TqelSpriteList::DblClick(int x, int y) {
    TqelSprite* s = SpriteAt({x, y});
    if (s && MouseEnabled(qseDblClick)) s->DblClick();
}

// ---- frame ---------------------------------------------------------------------------------------------

void TqelSpriteList::AnimateBegin() {
    FOnAnimateBegin(this);
    Lock();
    // The loop runs back to front. The index check guards against handlers changing the vector's
    // size.
    for (size_t i = FSprites.size(); i-- > 0;)
        if (i < FSprites.size())
            if (TqelSprite* s = FSprites[i]) s->AnimateBegin();
    Unlock();
}

void TqelSpriteList::AnimateEnd() {
    Lock();
    for (size_t i = FSprites.size(); i-- > 0;)
        if (i < FSprites.size())
            if (TqelSprite* s = FSprites[i]) s->AnimateEnd();
    Unlock();
    FOnAnimateEnd(this);
}

void TqelSpriteList::AnimateFrame(int frame, TqelRectList& dirty, const TRect& client) {
    // The sort comes before Lock, since Sort does nothing while the list is locked. OnFrameBegin
    // can add areas to `dirty` before the pending rectangles are moved in.
    if (GoingAway()) return;
    Sort();
    Lock();
    FOnFrameBegin(this, FSprites, frame, dirty);
    dirty.TakeFrom(FPendingRects);
    for (size_t i = FSprites.size(); i-- > 0;) {
        if (i >= FSprites.size()) continue;
        TqelSprite* s = FSprites[i];
        if (!s || !s->FVisible) continue;
        s->Animate(frame);
        // Animate may have destroyed the sprite (its slot is then empty).
        if (i >= FSprites.size() || FSprites[i] != s) continue;
        // The flag is cleared here as well, because Animate returns early with it set in skipped
        // frames.
        s->FAnimating = false;
        if (!s->FDirty) continue;
        // Example: a move from (0,0,10,10) to (5,0,15,10) in client (0,0,100,100) adds both
        // rectangles. A sprite now entirely outside the client loses its dirty flag and adds only
        // its old area.
        const TRect oldR = IntersectRect(s->FOldBounds, client);
        const TRect newR = IntersectRect(s->FBounds, client);
        if (!oldR.IsEmpty()) dirty.Add(oldR);
        if (newR.IsEmpty())
            s->FDirty = false;
        else if (newR != oldR)
            dirty.Add(newR);
    }
    // Example: 10 areas and 7000 sprites give 70000 pairs, more than 65536, so the tile method is
    // used.
    if (frame != 1) {
        // Whatever overlaps a repainted area must be drawn again over the restored background.
        // Comparing every area with every sprite is fine for a few; with many, whole tiles are
        // repainted instead (the same pixels, in time linear in the sprites and tiles).
        if (dirty.Count() > 64 ||
            static_cast<int64_t>(dirty.Count()) * static_cast<int64_t>(FSprites.size()) > 65536)
            SpreadByTiles(dirty, client);
        else
            SpreadByRects(dirty, client);
    }
    Unlock();
}

void TqelSpriteList::SpreadByRects(TqelRectList& dirty, const TRect& client) {
    // Count() is read on each pass, so the bounds appended by a newly dirtied sprite are checked
    // too, and the spreading carries on through chains of overlaps. A sprite already dirty is
    // skipped, so each sprite is added at most once.
    for (int r = 0; r < dirty.Count(); ++r) {
        const TRect area = dirty[r];
        for (TqelSprite* s : FSprites) {
            if (!s || !s->FVisible || s->FDirty) continue;
            const TRect b = IntersectRect(s->FBounds, client);
            if (b.IsEmpty() || IntersectRect(b, area).IsEmpty()) continue;
            s->FDirty = true;
            dirty.Add(s->FBounds);
        }
    }
}

void TqelSpriteList::SpreadByTiles(TqelRectList& dirty, const TRect& client) {
    // The grid spans the client. The tile indices AddRect reports into `queue` seed the spreading
    // below.
    FGrid.Reset(client.Right, client.Bottom);
    std::vector<int> queue;
    for (const TRect& r : dirty.Items()) FGrid.AddRect(r, &queue);
    const size_t tiles = static_cast<size_t>(FGrid.Columns()) * static_cast<size_t>(FGrid.Rows());
    if (FTileBuckets.size() != tiles) FTileBuckets.assign(tiles, {});
    for (auto& b : FTileBuckets) b.clear();
    // Each tile bucket lists the visible sprites that are not yet dirty and whose clipped bounds
    // touch that tile.
    for (TqelSprite* s : FSprites) {
        if (!s || !s->FVisible || s->FDirty) continue;
        int c0, r0, c1, r1;
        if (!FGrid.TileRange(IntersectRect(s->FBounds, client), c0, r0, c1, r1)) continue;
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x)
                FTileBuckets[static_cast<size_t>(y * FGrid.Columns() + x)].push_back(s);
    }
    for (size_t q = 0; q < queue.size(); ++q) {
        // Marking tiles appends to the queue only; the buckets stay as they were built.
        for (TqelSprite* s : FTileBuckets[static_cast<size_t>(queue[q])]) {
            if (s->FDirty) continue;
            s->FDirty = true;
            FGrid.AddRect(s->FBounds, &queue);
        }
    }
    // The dirty list is replaced by the spans the grid reports.
    dirty.Clear();
    std::vector<TRect> spans;
    FGrid.Spans(spans);
    for (const TRect& r : spans) dirty.Add(r);
}

void TqelSpriteList::CheckCollisions() {
    if (!CollisionsWanted() || GoingAway()) return;
    Lock();
    // The sprites are in ascending Z order, so the outer loop stops at the first sprite past the
    // limit. The inner loop pairs only sprites of equal Z, stopping at the first larger Z.
    const int limit = FZOrderLimitCollisions;
    for (size_t i = 0; i < FSprites.size(); ++i) {
        TqelSprite* s = FSprites[i];
        if (!s) continue;
        if (s->FZOrder > limit) break;
        if (!s->FCollisionCandidate) continue;
        for (size_t j = 0; j < FSprites.size(); ++j) {
            TqelSprite* o = FSprites[j];
            if (!o || o == s) continue;
            if (o->FZOrder > s->FZOrder) break;
            if (o->FZOrder != s->FZOrder || !o->FVisible || !s->FVisible) continue;
            if (IntersectRect(s->GetCollisionRect(), o->GetCollisionRect()).IsEmpty()) continue;
            FOnCollision(this, s, o);
            // The partner's flag is cleared so the pair is not reported again from its side.
            // Example: candidates A and B overlap; A's pass reports (A,B) and clears B, so B's
            // pass reports nothing. These checks come after the handler because it may destroy
            // either sprite.
            if (j < FSprites.size() && FSprites[j] == o) o->FCollisionCandidate = false;
            if (i >= FSprites.size() || FSprites[i] != s) break;
        }
        if (i < FSprites.size() && FSprites[i] == s) s->FCollisionCandidate = false;
    }
    Unlock();
}

bool TqelSpriteList::DrawSprites(TCanvas* canvas, bool all) {
    if (GoingAway()) return true;
    // A busy canvas makes the call return false without drawing. GoingAway counts as done.
    if (!canvas->TryLock()) return false;
    Lock();
    try {
        // Drawing runs back to front, so sprites in front (smaller Z) are drawn last, over the
        // others.
        for (size_t i = FSprites.size(); i-- > 0;) {
            if (i >= FSprites.size()) continue;
            TqelSprite* s = FSprites[i];
            if (!s || !s->FVisible) continue;
            if (!all && !s->FDirty) continue;
            s->Draw(canvas);
            s->FDirty = false;
        }
    } catch (...) {
        Unlock();
        canvas->Unlock();
        throw;
    }
    Unlock();
    canvas->Unlock();
    return true;
}

void TqelSpriteList::FrameEnd() {
    if (GoingAway()) return;
    Lock();
    // Runs front to back, and each sprite fires its edge event at most once here.
    for (size_t i = 0; i < FSprites.size(); ++i)
        if (TqelSprite* s = FSprites[i]) s->CheckMovedToEdge();
    Unlock();
    FOnFrameEnd(this);
}

// ---- streaming -----------------------------------------------------------------------------------------

void TqelSpriteList::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Pending removals are carried out first so they are not streamed. Only sprites that the root
    // owns are handed to proc.
    RemovePending();
    for (TqelSprite* s : FSprites)
        if (s && s->Owner() == root) proc(s);
}

void TqelSpriteList::Loaded() {
    TComponent::Loaded();
    // Changes are ignored while loading, so one is announced once loading ends.
    Changed();
}

void TqelSpriteList::DefineProperties(TFiler* filer) {
    // Pending removals are carried out before the sprites are written.
    RemovePending();
    TComponent::DefineProperties(filer);
}

void TqelSpriteList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    // A sprite freed while it still points at this list is handled as destroyed. Sprites that
    // already left through their destructor have no list and are skipped.
    if (auto* s = dynamic_cast<TqelSprite*>(component); s && s->FSpriteList == this) SpriteDestroyed(s);
}

// ---- factory -------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSpriteFactory, [](auto&) {})

TqelSpriteFactory::TqelSpriteFactory(TComponent* owner)
    : TComponent(owner), FMover(std::make_unique<TqelSpriteMover>()) {}

TqelSpriteFactory::~TqelSpriteFactory() {
    IncludeState(csDestroying);
    // The list is told to stop notifying the factory before it goes.
    if (FSpriteList) FSpriteList->RemoveFreeNotification(this);
}

void TqelSpriteFactory::SetSpriteList(TqelSpriteList* value) {
    if (value == FSpriteList) return;
    // Free notifications make Notification clear FSpriteList if the list is freed first.
    if (FSpriteList) FSpriteList->RemoveFreeNotification(this);
    FSpriteList = value;
    if (value) value->FreeNotification(this);
}

void TqelSpriteFactory::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && FChanged) Changed();
}

void TqelSpriteFactory::Changed() {
    if (IsLoading() || IsDestroying()) return;
    FChanged = true;
    if (FUpdateCount > 0) return;
    FChanged = false;
    // Wrapping the sprites' Changed calls in one update of the list means the list announces its
    // own change at most once. The catch keeps BeginUpdate and EndUpdate balanced when a sprite
    // throws.
    if (FSpriteList) FSpriteList->BeginUpdate();
    try {
        for (int i = 0; i < ComponentCount(); ++i)
            if (auto* s = dynamic_cast<TqelSprite*>(Components(i))) s->Changed(this);
    } catch (...) {
        if (FSpriteList) FSpriteList->EndUpdate();
        throw;
    }
    if (FSpriteList) FSpriteList->EndUpdate();
    FOnChange(this);
}

void TqelSpriteFactory::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FSpriteList) FSpriteList = nullptr;
}

} // namespace qel
