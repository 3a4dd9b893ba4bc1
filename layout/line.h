#pragma once
// Lines: TqelLine draws a straight line across its bounds (horizontal, vertical or either diagonal)
// with optional arrowheads at either end, and can let the mouse reach it only on the drawn line.
//
//   auto* line = new TqelLine(form);  line->SetParent(form);
//   line->SetBounds(20, 40, 200, 20);
//   line->SetDirection(diToptoBottom);    // arrowheads turn with the diagonal
//   line->SetArrows(arEnd);
//   line->SetClipMouse(true);             // clicks beside the line go nowhere
#include "platform/controls/controls.h"

namespace qel {

QEL_ENUM(TqelArrowStyle, ahLine, ahBox, ahSolid)
QEL_ENUM(TqelArrows, arNone, arStart, arEnd, arBoth)
QEL_ENUM(TqelDirection, diHorizontal, diVertical, diToptoBottom, diBottomtoTop)

// Where the line and its arrowheads lie (client coordinates).
struct TqelLineGeometry {
    TPoint S, E;     // start and end of the line
    TPoint SA1, SA2; // base points of the start arrowhead
    TPoint EA1, EA2; // base points of the end arrowhead
    double Sin = 0, Cos = 1;
};

// The geometry of a line of `direction` across `rect` with arrowheads `arrowSize` long and wide.
TqelLineGeometry LineGeometry(const TRect& rect, TqelDirection direction, int arrowSize);

class TqelCustomLine : public TGraphicControl {
    QEL_CLASS(TqelCustomLine, TGraphicControl)
    explicit TqelCustomLine(TComponent* owner);
    ~TqelCustomLine() override;

    TqelArrowStyle GetArrowStyle() const { return FArrowStyle; }
    void SetArrowStyle(TqelArrowStyle value);
    TqelArrows GetArrows() const { return FArrows; }
    void SetArrows(TqelArrows value);
    int GetArrowSize() const { return FArrowSize; }
    // 2..50.
    void SetArrowSize(int value);
    bool GetClipMouse() const { return FClipMouse; }
    void SetClipMouse(bool value);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    TqelDirection GetDirection() const { return FDirection; }
    void SetDirection(TqelDirection value);
    TPenStyle GetLineStyle() const { return FLineStyle; }
    void SetLineStyle(TPenStyle value);
    int GetLineWidth() const { return FLineWidth; }
    void SetLineWidth(int value);

    const TqelLineGeometry& Geometry() const { return FGeometry; }
    // The region that takes the mouse with ClipMouse (null until built).
    HRGN HitRegion() const { return FHitRegion; }

    // A new region of the line and its arrowheads (the caller owns it).
    virtual HRGN BuildHitRegion();
    virtual void UpdateGeometry();

    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;
    void WndProc(TMessage& message) override;

protected:
    void Paint() override;

private:
    TqelArrowStyle FArrowStyle = ahSolid;
    TqelArrows FArrows = arBoth;
    int FArrowSize = 10;
    bool FClipMouse = false;
    TqelDirection FDirection = diHorizontal;
    TPenStyle FLineStyle = psSolid;
    int FLineWidth = 1;
    TqelLineGeometry FGeometry;
    HRGN FHitRegion = nullptr;
};

class TqelLine : public TqelCustomLine {
    QEL_CLASS(TqelLine, TqelCustomLine)
    using TqelCustomLine::TqelCustomLine;
};

} // namespace qel
