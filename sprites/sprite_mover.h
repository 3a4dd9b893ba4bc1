#pragma once
// How a sprite moves from frame to frame: by a velocity (with acceleration) that stops, hides, bounces
// or wraps at the surface's edge, or along a list of points walked forwards, backwards, round and round
// or back and forth.
//
//   sprite->GetMover()->SetVelocityX(5);                 // switches MoveBy to qsmVelocity
//   sprite->GetMover()->SetMoveAtEdge(qseBounce);
//   path->GetPoints()->Add({10, 10}); path->GetPoints()->Add({40, 10});
//   path->SetPointIndex(0);                             // switches MoveBy to qsmPoints and moves there
//
// The points are stored in form files as the extra property "PointsValues", a flat list x1, y1, x2, y2...
#include <vector>

#include "platform/core/component.h"
#include "platform/graphics/types.h"

namespace qel {

class TqelSprite;

QEL_ENUM(TqelSpriteMove, qsmNone, qsmVelocity, qsmPoints, qsmPointsReversed)
QEL_ENUM(TqelSpriteEdgeMove, qseHide, qseBounce, qseWrap, qseStop)

// Points of a path (top-left corners), copied in.
class TqelPointList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const TPoint& operator[](int index) const;
    TPoint& operator[](int index);
    int Add(TPoint p) {
        FItems.push_back(p);
        return Count() - 1;
    }
    void Delete(int index);
    void Clear() { FItems.clear(); }
    const std::vector<TPoint>& Items() const { return FItems; }
    bool operator==(const TqelPointList&) const = default;

private:
    std::vector<TPoint> FItems;
};

// Rectangles to repaint. Empty rectangles are never added.
class TqelRectList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const TRect& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
    // The index of the new entry, or -1 for an empty rectangle.
    int Add(const TRect& r) {
        if (r.IsEmpty()) return -1;
        FItems.push_back(r);
        return Count() - 1;
    }
    void Clear() { FItems.clear(); }
    // Replaces the first overlapping pair by its union until no two rectangles overlap.
    void Merge();
    // Moves every rectangle of `other` to the end of this list.
    void TakeFrom(TqelRectList& other);
    const std::vector<TRect>& Items() const { return FItems; }

private:
    std::vector<TRect> FItems;
};

class TqelSpriteMover : public TPersistent {
    QEL_CLASS(TqelSpriteMover, TPersistent)
    // A mover of `sprite` (nullptr for a factory's template).
    explicit TqelSpriteMover(TqelSprite* sprite = nullptr);
    ~TqelSpriteMover() override;
    TqelSpriteMover(const TqelSpriteMover&) = delete;
    TqelSpriteMover& operator=(const TqelSpriteMover&) = delete;

    // Copies every setting and the points (without moving the sprite).
    void Assign(TPersistent* source) override;
    void DefineProperties(TFiler* filer) override;
    TPersistent* GetOwner() const override;

    int GetVelocityX() const { return FVelocityX; }
    void SetVelocityX(int value);
    int GetVelocityY() const { return FVelocityY; }
    void SetVelocityY(int value);
    int GetAccelerationX() const { return FAccelerationX; }
    void SetAccelerationX(int value);
    int GetAccelerationY() const { return FAccelerationY; }
    void SetAccelerationY(int value);
    TqelSpriteMove GetMoveBy() const { return FMoveBy; }
    void SetMoveBy(TqelSpriteMove value) { FMoveBy = value; }
    TqelSpriteEdgeMove GetMoveAtEdge() const { return FMoveAtEdge; }
    void SetMoveAtEdge(TqelSpriteEdgeMove value) { FMoveAtEdge = value; }
    TqelPointList* GetPoints() { return &FPoints; }
    const TqelPointList* GetPoints() const { return &FPoints; }
    int GetPointIndex() const { return FPointIndex; }
    void SetPointIndex(int value);

    // Set by a step that reached the edge or the end of the path; the frame reports it once.
    bool AtEdge() const { return FAtEdge; }
    void ClearAtEdge() { FAtEdge = false; }
    TqelSprite* Sprite() const { return FSprite; }

    // One step (the sprite's Animate calls it).
    void Move();

private:
    bool Loading() const;
    void MoveVelocity();
    void MovePoints(bool reversed);
    void GoToPoint(int index);
    void ReadPoints(TReader* reader);
    void WritePoints(TWriter* writer);

    TqelSprite* FSprite;
    int FVelocityX = 0, FVelocityY = 0, FAccelerationX = 0, FAccelerationY = 0;
    TqelSpriteMove FMoveBy = qsmNone;
    TqelSpriteEdgeMove FMoveAtEdge = qseHide;
    TqelPointList FPoints;
    int FPointIndex = 0;
    bool FAtEdge = false;
};

} // namespace qel
