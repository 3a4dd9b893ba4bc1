#pragma once
// Split panes: two ways to share an area between two windows with a divider the user drags.
//
// TqelSplitBar is a thin bar between two sibling windows. It takes over their alignment (WindowA on the
// left or top, the bar beside it, WindowB filling the rest) and moves the boundary by resizing WindowA:
//
//   auto* bar = new TqelSplitBar(form);  bar->SetParent(form);
//   bar->SetWindowA(descriptionPane);  bar->SetWindowB(workArea);   // arranged at once
//   bar->SetPos(200);                                                // WindowA is now 200 wide
//
// TqelBiSplit is a bevelled container that owns two panes and draws the divider itself; the divider can
// keep its percentage when the container is resized:
//
//   auto* split = new TqelBiSplit(form);  split->SetParent(form);  split->SetAlign(alClient);
//   split->SetLayout(bslHorz);  split->SetSplitVScaled(true);  split->SetSplitVPos(113);
//   grid->SetParent(split->Pane(0));  editors->SetParent(split->Pane(1));
//
// While a divider is dragged, an inverted line is drawn over the parent window (with its updates
// locked) in the pattern of SplitMoveStyle; drawing it again at the same place erases it. The windows
// follow the mouse only with qmsImmediate; otherwise the position is applied on release. Arrow keys move
// a divider that can move (Shift: to either end).
#include <memory>
#include <vector>

#include "foundation/edge_panel.h"
#include "foundation/scroll_box.h"

namespace qel {

QEL_ENUM(TqelBiSplitLayout, bslVert, bslHorz)
QEL_ENUM(TqelSplitMoveStyle, qmsBlack, qmsDark, qmsMedium, qmsMediumLight, qmsLight, qmsNoLine, qmsImmediate)

// The private message a split container posts itself to lay out its panes once it is ready.
inline constexpr UINT QM_SPLITREADY = 0x700B;
// The screen cursor slot of the crossing of two dividers (loaded from the cursor resource "QELCRSIZE").
inline constexpr TCursor crQelSplitCross = -23;

// The inverted line of a divider drag, drawn into a device context of the parent window that is taken
// with the parent's updates locked. Drawing twice at the same place restores every pixel.
class TqelSplitDragLine {
public:
    TqelSplitDragLine() = default;
    TqelSplitDragLine(const TqelSplitDragLine&) = delete;
    TqelSplitDragLine& operator=(const TqelSplitDragLine&) = delete;
    ~TqelSplitDragLine() { End(); }

    // Locks the parent's updates and takes its device context, with the pattern of `style`.
    void Begin(HWND parent, TqelSplitMoveStyle style);
    // Erases the line shown and draws one over `rect` (parent client coordinates).
    void Show(const TRect& rect);
    // Erases the line shown, if any.
    void Hide();
    // Erases the line, restores the brush, releases the context and unlocks the parent.
    void End();
    bool Active() const { return FDC != nullptr; }
    bool Visible() const { return FVisible; }

private:
    void Invert(const TRect& rect);
    HWND FParent = nullptr;
    HDC FDC = nullptr;
    HBRUSH FBrush = nullptr;
    HGDIOBJ FOldBrush = nullptr;
    bool FLocked = false;
    bool FVisible = false;
    TRect FRect;
};

// The 8 x 8 checkerboard of black and `color` with which the dark to light move styles draw their
// line; nullptr for the styles without a pattern. The caller deletes the brush.
HBRUSH CreateSplitPatternBrush(TqelSplitMoveStyle style);

// ---- the split bar
// --------------------------------------------------------------------------------------------

class TqelCustomSplitBar : public TqelCustomEdgePanel {
    QEL_CLASS(TqelCustomSplitBar, TqelCustomEdgePanel)
    explicit TqelCustomSplitBar(TComponent* owner);
    ~TqelCustomSplitBar() override;

    // The cursor shown while the bar cannot move (a split cursor otherwise).
    TCursor GetCursor() const { return FSplitCursor; }
    void SetCursor(TCursor value);
    int GetKeyIncrement() const { return FKeyIncrement; }
    void SetKeyIncrement(int value) { FKeyIncrement = std::max(value, 0); }
    TqelBiSplitLayout GetLayout() const { return FLayout; }
    void SetLayout(TqelBiSplitLayout value);
    int GetMax() const { return FMax; }
    void SetMax(int value);
    int GetMin() const { return FMin; }
    void SetMin(int value);
    bool GetMoveImmediate() const { return FMoveStyle == qmsImmediate; }
    void SetMoveImmediate(bool value);
    int GetPercent() const { return FPercent; }
    void SetPercent(int value);
    // The bar's left (bslVert) or top (bslHorz) edge in the parent.
    int GetPos() const;
    void SetPos(int value);
    TqelSplitMoveStyle GetSplitMoveStyle() const { return FMoveStyle; }
    void SetSplitMoveStyle(TqelSplitMoveStyle value) { FMoveStyle = value; }
    int GetThickness() const { return FThickness; }
    void SetThickness(int value);
    TWinControl* GetWindowA() const { return FWindowA; }
    void SetWindowA(TWinControl* value);
    TWinControl* GetWindowB() const { return FWindowB; }
    void SetWindowB(TWinControl* value);

    // Whether the bar can move: enabled, parented, and both windows set (siblings of the bar, distinct).
    bool CanMove() const;
    // The parent's client rectangle less a panel parent's border and bevels.
    TRect LimitRect() const;
    // `p` (parent client coordinates along the layout's axis) within Min, Max and the limit rectangle.
    int ClampPos(int p) const;
    // Moves the boundary to `p` (clamped) and reports the move; nothing when the bar cannot move.
    void ApplyPos(int p);
    // Places WindowA, the bar and WindowB for the layout (not while loading).
    void ArrangeWindows();
    bool Dragging() const { return FDragging; }
    // The inverted line shown during a drag (parent client coordinates; empty when none shows).
    TRect DragLineRect() const;

    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TNotifyEvent, OnSplitMove)

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Paint() override;

private:
    bool Vertical() const { return FLayout == bslVert; }
    bool ValidWindow(TWinControl* w) const;
    int ParentClientSize() const;
    void UpdateCursor();
    void UpdatePercent();
    // The drag point along the axis for a point in the bar's client coordinates.
    int DragPointFor(int x, int y) const;
    void ShowDragLine();
    // Ends a drag; `apply` moves to the last drag point (a release), otherwise the position stays.
    void EndDrag(bool apply);
    void SetWindow(TWinControl*& field, TWinControl* value);

    TCursor FSplitCursor = crDefault;
    int FKeyIncrement = 10;
    TqelBiSplitLayout FLayout = bslVert;
    int FMax = 0;
    int FMin = 0;
    TqelSplitMoveStyle FMoveStyle = qmsBlack;
    int FThickness = 4;
    TWinControl* FWindowA = nullptr;
    TWinControl* FWindowB = nullptr;
    int FPercent = 0;
    bool FDragging = false;
    int FDragPoint = 0;
    TqelSplitDragLine FDragLine;
};

class TqelSplitBar : public TqelCustomSplitBar {
    QEL_CLASS(TqelSplitBar, TqelCustomSplitBar)
    using TqelCustomSplitBar::TqelCustomSplitBar;
};

// ---- the split container
// --------------------------------------------------------------------------------------

class TqelCustomSplit;

// A divider's two lines: first = position - Thickness div 2 - 1, second = position + (Thickness + 1) div 2.
struct TqelSplitBand {
    int First = 0;
    int Second = 0;
    bool Contains(int v) const { return v >= First && v <= Second; }
};

class TqelCustomSplit : public TqelCustomEdgePanel {
    QEL_CLASS(TqelCustomSplit, TqelCustomEdgePanel)
    explicit TqelCustomSplit(TComponent* owner);
    ~TqelCustomSplit() override;

    int PaneCount() const { return static_cast<int>(FPanes.size()); }
    // The pane at `index` (created when missing outside loading); EListError beyond the last.
    TWinControl* Pane(int index);
    int IndexOfPane(const TControl* pane) const;
    // Moves a pane in the list; EListError (with the PaneIndex message) outside the list.
    void MovePane(TControl* pane, int index);

    TCursor GetCursor() const { return FSplitCursor; }
    void SetCursor(TCursor value);
    int GetKeyIncrement() const { return FKeyIncrement; }
    void SetKeyIncrement(int value) { FKeyIncrement = value; }
    bool GetMoveImmediate() const { return FMoveStyle == qmsImmediate; }
    void SetMoveImmediate(bool value);
    TqelSplitMoveStyle GetSplitMoveStyle() const { return FMoveStyle; }
    void SetSplitMoveStyle(TqelSplitMoveStyle value) { FMoveStyle = value; }
    TBevelCut GetSplitBevel() const { return FSplitBevel; }
    void SetSplitBevel(TBevelCut value);
    TColor GetSplitColor() const { return FSplitColor; }
    void SetSplitColor(TColor value);
    int GetThickness() const { return FThickness; }
    void SetThickness(int value);

    int GetSplitHPos() const { return FSplitH; }
    void SetSplitHPos(int value);
    int GetSplitVPos() const { return FSplitV; }
    void SetSplitVPos(int value);
    int GetSplitHPercent() const { return FPercentH; }
    void SetSplitHPercent(int value);
    int GetSplitVPercent() const { return FPercentV; }
    void SetSplitVPercent(int value);
    int GetSplitHMin() const { return FMinH; }
    void SetSplitHMin(int value);
    int GetSplitVMin() const { return FMinV; }
    void SetSplitVMin(int value);
    int GetSplitHMax() const { return FMaxH; }
    void SetSplitHMax(int value);
    int GetSplitVMax() const { return FMaxV; }
    void SetSplitVMax(int value);
    bool GetSplitHLock() const { return FLockH; }
    void SetSplitHLock(bool value) { FLockH = value; }
    bool GetSplitVLock() const { return FLockV; }
    void SetSplitVLock(bool value) { FLockV = value; }
    bool GetSplitHScaled() const { return FScaledH; }
    void SetSplitHScaled(bool value) { FScaledH = value; }
    bool GetSplitVScaled() const { return FScaledV; }
    void SetSplitVScaled(bool value) { FScaledV = value; }

    // Bevel and border setters that also re-apply both divider positions.
    void SetBevelInner(TBevelCut value);
    void SetBevelOuter(TBevelCut value);
    void SetBevelWidth(int value);
    void SetBorderStyle(TBorderStyle value);
    void SetBorderWidth(int value);

    // BorderWidth plus one BevelWidth for each of BevelOuter and BevelInner that is not bvNone.
    int SplitBorder() const { return FBorder; }
    const TqelSplitBand& BandH() const { return FBandH; }
    const TqelSplitBand& BandV() const { return FBandV; }
    bool Ready() const { return FReady; }
    bool Dragging() const { return FDragging; }
    // A divider point within the limits (both coordinates).
    TPoint ClampPoint(TPoint p) const;
    // Applies both coordinates of a divider point (each through its position setter).
    void ApplyPoint(TPoint p);

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void SetChildOrder(TComponent* child, int order) override;
    void ReadState(TReader* reader) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TNotifyEvent, OnSplitMoveH)
    QEL_EVENT(TNotifyEvent, OnSplitMoveV)

protected:
    // The virtual operations, in their fixed order.
    virtual void FreePanes();
    virtual void DrawDragLine(TPoint p);
    virtual void PaintSplit();
    virtual void LayoutPanes(const TRect& rect);
    virtual int PanesRequired() const { return 0; }
    virtual TClass PaneClass() const;
    virtual TCursor CursorAt(TPoint p) const { return crDefault; }
    virtual TPoint DragPointFor(TPoint p) const { return {0, 0}; }
    virtual void PaneScrollH(TObject* pane, int scrollCode, int& pos) {}
    virtual void PaneScrollV(TObject* pane, int scrollCode, int& pos) {}
    virtual void CreatePanes();

    void CreateWnd() override;
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;

    // The client rectangle less the border width.
    TRect SplitRect() const;
    void RecalcBorder();
    void RecalcBands();
    void ReapplyPositions();
    void RelayoutPanes();
    // The pane cursors with the lock rule applied.
    TCursor LockedCursor(TCursor c) const;
    void EndDrag(bool apply);

    std::vector<TWinControl*> FPanes;
    TCursor FSplitCursor = crDefault;
    int FKeyIncrement = 10;
    TqelSplitMoveStyle FMoveStyle = qmsBlack;
    TBevelCut FSplitBevel = bvRaised;
    TColor FSplitColor = clBtnFace;
    int FThickness = 2;
    int FBorder = 0;
    int FSplitH = 50, FSplitV = 50;
    int FPercentH = 0, FPercentV = 0;
    int FMinH = 0, FMinV = 0, FMaxH = 0, FMaxV = 0;
    bool FLockH = false, FLockV = false;
    bool FScaledH = false, FScaledV = false;
    TqelSplitBand FBandH, FBandV;
    bool FReady = true;
    TCursor FPointCursor = crDefault;
    bool FDragging = false;
    TPoint FDragPoint;
    TqelSplitDragLine FDragLine;

private:
    friend class TqelSplitPane;
    friend class TqelScrollingSplitPane;
    void AddPane(TWinControl* pane);
    void RemovePane(TWinControl* pane);
    // The position routine shared by the setters; returns whether the stored position changed.
    bool PlaceH(int value);
    bool PlaceV(int value);
};

class TqelCustomBiSplit : public TqelCustomSplit {
    QEL_CLASS(TqelCustomBiSplit, TqelCustomSplit)
    explicit TqelCustomBiSplit(TComponent* owner);

    TqelBiSplitLayout GetLayout() const { return FLayout; }
    void SetLayout(TqelBiSplitLayout value);
    void Dispatch(TMessage& message) override;

protected:
    void DrawDragLine(TPoint p) override;
    void PaintSplit() override;
    void LayoutPanes(const TRect& rect) override;
    int PanesRequired() const override { return 2; }
    TClass PaneClass() const override;
    TCursor CursorAt(TPoint p) const override;
    TPoint DragPointFor(TPoint p) const override;

    TqelBiSplitLayout FLayout = bslVert;
};

class TqelBiSplit : public TqelCustomBiSplit {
    QEL_CLASS(TqelBiSplit, TqelCustomBiSplit)
    using TqelCustomBiSplit::TqelCustomBiSplit;
};

// A plain pane of a split container.
class TqelSplitPane : public TWinControl {
    QEL_CLASS(TqelSplitPane, TWinControl)
    explicit TqelSplitPane(TComponent* owner);
    ~TqelSplitPane() override;
    int GetPaneIndex() const;
    void SetPaneIndex(int value);
    // Only a split container (or none) can be the parent; anything else is refused silently.
    void SetParent(TWinControl* parent) override;
};

// A pane with scroll bars that reports its scrolling to the container too.
class TqelScrollingSplitPane : public TqelCustomScrollBox {
    QEL_CLASS(TqelScrollingSplitPane, TqelCustomScrollBox)
    explicit TqelScrollingSplitPane(TComponent* owner);
    ~TqelScrollingSplitPane() override;
    int GetPaneIndex() const;
    void SetPaneIndex(int value);
    void SetParent(TWinControl* parent) override;
    void Dispatch(TMessage& message) override;
};

} // namespace qel
