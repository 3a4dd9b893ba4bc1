/*
 * Moves one sprite per animation step, either by velocity plus acceleration within the surface's
 * client rectangle or along a list of points, and handles what happens at an edge or a path end.
 * Move dispatches on MoveBy to MoveVelocity or MovePoints. Both set FAtEdge, which the frame reads
 * and clears through AtEdge and ClearAtEdge. The runtime setters switch MoveBy, but not while the
 * owning sprite loads, so stored values keep their stored mode. The points are streamed as the
 * extra property "PointsValues". TqelRectList collects repaint rectangles and merges overlapping
 * ones.
 */
#include "sprites/sprite_mover.h"

#include "platform/core/filer.h"
#include "sprites/sprite.h"
#include "sprites/sprite_surface.h"

namespace qel {

// ---- point and rectangle lists ---------------------------------------------------------------------

const TPoint& TqelPointList::operator[](int index) const {
    // Out-of-range indices throw EListError naming the index instead of reading past the vector.
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

TPoint& TqelPointList::operator[](int index) {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

void TqelPointList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    FItems.erase(FItems.begin() + index);
}

namespace {
// The test is strict, so rectangles that only touch do not overlap: {0,0,10,10} and {10,0,20,10}
// stay separate.
bool Overlap(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
// The bounding box of both, which may also cover area that neither rectangle covered.
TRect Union(const TRect& a, const TRect& b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}
} // namespace

void TqelRectList::Merge() {
    // A union may overlap rectangles already passed, so the scan for the first overlapping pair
    // starts over after every merge. The union replaces the first of the pair.
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < FItems.size() && !merged; ++i)
            for (size_t j = i + 1; j < FItems.size(); ++j)
                if (Overlap(FItems[i], FItems[j])) {
                    FItems[i] = Union(FItems[i], FItems[j]);
                    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
    }
}

void TqelRectList::TakeFrom(TqelRectList& other) {
    // The moved rectangles are appended as they are, without merging.
    FItems.insert(FItems.end(), other.FItems.begin(), other.FItems.end());
    other.FItems.clear();
}

// ---- mover -------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSpriteMover, [](auto& c) {
    using T = TqelSpriteMover;
    // A value equal to its Default is not written to the form file.
    c.Property("AccelerationX", &T::GetAccelerationX, &T::SetAccelerationX).Default(0);
    c.Property("AccelerationY", &T::GetAccelerationY, &T::SetAccelerationY).Default(0);
    c.Property("MoveAtEdge", &T::GetMoveAtEdge, &T::SetMoveAtEdge).Default(qseHide);
    c.Property("MoveBy", &T::GetMoveBy, &T::SetMoveBy).Default(qsmNone);
    c.Property("PointIndex", &T::GetPointIndex, &T::SetPointIndex).Default(0);
    c.Property("VelocityX", &T::GetVelocityX, &T::SetVelocityX).Default(0);
    c.Property("VelocityY", &T::GetVelocityY, &T::SetVelocityY).Default(0);
})

TqelSpriteMover::TqelSpriteMover(TqelSprite* sprite) : FSprite(sprite) {}

TqelSpriteMover::~TqelSpriteMover() = default;

TPersistent* TqelSpriteMover::GetOwner() const {
    return FSprite;
}

// Without a sprite this is always false, so a template's setters switch MoveBy at once.
bool TqelSpriteMover::Loading() const {
    return FSprite && FSprite->IsLoading();
}

void TqelSpriteMover::Assign(TPersistent* source) {
    if (auto* m = dynamic_cast<TqelSpriteMover*>(source)) {
        // FAtEdge and the owning sprite are not copied. Sources of other types go to the base
        // Assign.
        if (m == this) return;
        FVelocityX = m->FVelocityX;
        FVelocityY = m->FVelocityY;
        FAccelerationX = m->FAccelerationX;
        FAccelerationY = m->FAccelerationY;
        FMoveBy = m->FMoveBy;
        FMoveAtEdge = m->FMoveAtEdge;
        FPoints = m->FPoints;
        FPointIndex = m->FPointIndex;
        return;
    }
    TPersistent::Assign(source);
}

void TqelSpriteMover::SetVelocityX(int value) {
    // Setting the current value again leaves MoveBy alone. Any change outside loading makes the
    // sprite move by velocity.
    if (value == FVelocityX) return;
    FVelocityX = value;
    if (!Loading()) FMoveBy = qsmVelocity;
}

void TqelSpriteMover::SetVelocityY(int value) {
    if (value == FVelocityY) return;
    FVelocityY = value;
    if (!Loading()) FMoveBy = qsmVelocity;
}

void TqelSpriteMover::SetAccelerationX(int value) {
    if (value == FAccelerationX) return;
    FAccelerationX = value;
    if (!Loading()) FMoveBy = qsmVelocity;
}

void TqelSpriteMover::SetAccelerationY(int value) {
    if (value == FAccelerationY) return;
    FAccelerationY = value;
    if (!Loading()) FMoveBy = qsmVelocity;
}

// The index is stored even when out of range or while loading. Only a valid index outside loading
// switches to the points mode and moves the sprite. A reversed walk stays reversed.
void TqelSpriteMover::SetPointIndex(int value) {
    if (value == FPointIndex) return;
    FPointIndex = value;
    if (!FSprite || Loading() || value < 0 || value >= FPoints.Count()) return;
    if (FMoveBy != qsmPoints && FMoveBy != qsmPointsReversed) FMoveBy = qsmPoints;
    FSprite->MoveTo(FPoints[value]);
}

// Uses the checked operator[], so an index outside the path throws. Callers pass indices between 0
// and the last point.
void TqelSpriteMover::GoToPoint(int index) {
    FPointIndex = index;
    if (FSprite) FSprite->MoveTo(FPoints[index]);
}

void TqelSpriteMover::Move() {
    switch (FMoveBy) {
    // With no movement there is no edge to report.
    case qsmNone: FAtEdge = false; break;
    case qsmVelocity: MoveVelocity(); break;
    case qsmPoints: MovePoints(false); break;
    case qsmPointsReversed: MovePoints(true); break;
    }
}

// The step is applied to the sprite's bounds before the edge is judged, and every edge case except
// the wrap sets those bounds unchanged. So a sprite that hides, bounces or stops still lands one
// step past the edge.
void TqelSpriteMover::MoveVelocity() {
    if (!FSprite) return;
    if (FVelocityX != 0 || FVelocityY != 0) {
        TRect r = FSprite->BoundsRect();
        r = {r.Left + FVelocityX, r.Top + FVelocityY, r.Right + FVelocityX, r.Bottom + FVelocityY};
        TqelSpriteSurface* surface = FSprite->Surface();
        const TRect b = surface ? surface->GetClientRect() : TRect{};
        // Inside means the whole moved rectangle fits the client rectangle. Partly crossing any
        // side already counts as an edge.
        const bool inside = r.Left >= b.Left && r.Top >= b.Top && r.Right <= b.Right && r.Bottom <= b.Bottom;
        FAtEdge = !inside;
        if (FAtEdge) {
            switch (FMoveAtEdge) {
            case qseHide: FSprite->SetVisible(false); break;
            case qseBounce:
                if (r.Left < b.Left || r.Right > b.Right) {
                    FVelocityX = -FVelocityX;
                    FAccelerationX = -FAccelerationX;
                }
                if (r.Top < b.Top || r.Bottom > b.Bottom) {
                    FVelocityY = -FVelocityY;
                    FAccelerationY = -FAccelerationY;
                }
                break;
            case qseWrap: {
                // Wrapping waits until the sprite's centre leaves the client area, then shifts it
                // by the full width or height. Example: with b {0,0,200,100}, Left 195 and Right
                // 215 give centre 205, so dx is -200 and the sprite moves to -5..15.
                const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
                int dx = 0, dy = 0;
                if (cx < b.Left)
                    dx = b.Right;
                else if (cx > b.Right)
                    dx = -b.Right;
                if (cy < b.Top)
                    dy = b.Bottom;
                else if (cy > b.Bottom)
                    dy = -b.Bottom;
                r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
                break;
            }
            case qseStop: FMoveBy = qsmNone; break;
            }
        }
        FSprite->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    } else {
        FAtEdge = false;
    }
    // Acceleration is added after every step, also when the velocity was zero, so a resting sprite
    // with acceleration starts moving on the next step.
    FVelocityX += FAccelerationX;
    FVelocityY += FAccelerationY;
}

void TqelSpriteMover::MovePoints(bool reversed) {
    const int count = FPoints.Count();
    // A path of fewer than two points never moves the sprite and leaves FAtEdge as it was.
    if (count < 2) return;
    const int last = count - 1;
    // An index left outside the path (points removed meanwhile) restarts at its near end.
    if (FPointIndex < 0 || FPointIndex > last) FPointIndex = reversed ? last : 0;
    // The end is noticed one step after arriving. With three points walked forwards, index 2 is
    // reached first and only the following step reports the edge.
    FAtEdge = reversed ? FPointIndex == 0 : FPointIndex == last;
    if (!FAtEdge) {
        GoToPoint(reversed ? FPointIndex - 1 : FPointIndex + 1);
        return;
    }
    switch (FMoveAtEdge) {
    case qseHide:
        if (FSprite) FSprite->SetVisible(false);
        break;
    // The direction flips and the walk steps back from the end point. Forwards from the last of
    // three points it goes to index 1, and reversed from index 0 it also goes to 1.
    case qseBounce:
        FMoveBy = reversed ? qsmPoints : qsmPointsReversed;
        GoToPoint(reversed ? 1 : FPointIndex - 1);
        break;
    // Wrap jumps to the opposite end in one step: to the first point going forwards, to the last
    // going reversed.
    case qseWrap: GoToPoint(reversed ? last : 0); break;
    case qseStop: FMoveBy = qsmNone; break;
    }
}

void TqelSpriteMover::ReadPoints(TReader* reader) {
    // The pairs are checked before any is kept: a list with an odd count is refused as a whole.
    std::vector<int> values;
    reader->ReadListBegin();
    while (!reader->EndOfList()) values.push_back(reader->ReadInteger());
    reader->ReadListEnd();
    if (values.size() % 2 != 0)
        throw EReadError("PointsValues holds an odd number of values (" + std::to_string(values.size()) +
                         ")");
    // Each pair is read as x then y and appended after any points already in the list.
    for (size_t i = 0; i < values.size(); i += 2) FPoints.Add({values[i], values[i + 1]});
}

void TqelSpriteMover::WritePoints(TWriter* writer) {
    writer->WriteListBegin();
    for (const TPoint& p : FPoints.Items()) {
        writer->WriteInteger(p.X);
        writer->WriteInteger(p.Y);
    }
    writer->WriteListEnd();
}

void TqelSpriteMover::DefineProperties(TFiler* filer) {
    TPersistent::DefineProperties(filer);
    auto* ancestor = dynamic_cast<TqelSpriteMover*>(filer->Ancestor());
    // With an ancestor, the points are written only when they differ from it. Without one, they
    // are written only when there are any.
    const bool hasData = ancestor ? !(ancestor->FPoints == FPoints) : FPoints.Count() > 0;
    filer->DefineProperty(
        "PointsValues", [this](TReader* r) { ReadPoints(r); }, [this](TWriter* w) { WritePoints(w); },
        hasData);
}

} // namespace qel
