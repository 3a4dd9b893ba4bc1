#pragma once
// The toolbar: a tool window that lines its children up in one row when docked and wraps them into
// lines when floating (groups end at separators and wrap whole where they can), and the separator.
//
//   auto* bar = new TqelToolbar(form);
//   bar->SetParent(topDock);
//   auto* b = new TqelToolbarButton(form);   // toolbar_button.h
//   b->SetParent(bar);
//   auto* sep = new TqelToolbarSep(form);
//   sep->SetParent(bar);                     // a group ends here; wrapping after it draws a line
#include <vector>

#include "toolbars/dock.h"

namespace qel {

// The two ordering switches of a toolbar kind (GetOrderSwitches).
struct TqelOrderSwitches {
    bool SortOnLoad = true;     // children ordered by position after loading
    bool SortInDesigner = true; // and by position while designing
};

class TqelCustomToolbar : public TqelCustomToolWindow {
    QEL_CLASS(TqelCustomToolbar, TqelCustomToolWindow)
    explicit TqelCustomToolbar(TComponent* owner);
    ~TqelCustomToolbar() override;

    int GetRowThickness(int dockType) override;
    TPoint GetMinClientSize() override { return {0, 0}; }
    TPoint LayoutContents(bool move, int prevDockType, TqelDock* dock) override;

    bool IsDragThroughChild(TControl* child) override;
    TqelWindowSwitches GetWindowSwitches() const override { return {false, false, false}; }
    void PrepareOrdering() override;
    void FloatResizeStart(int sizeHandle) override;
    void FloatResizeTrack(int sizeHandle, TRect& tracked, const TRect& start) override;
    void FloatResizeFinish(bool accept) override;
    virtual TqelOrderSwitches GetOrderSwitches() const { return {}; }
    // The outer sizes a floating toolbar can take, widest first.
    virtual void ListFloatingSizes(std::vector<TPoint>& sizes);

    int GetFloatWrapWidth() const { return FFloatWrapWidth; }
    void SetFloatWrapWidth(int value);
    // The visible children in layout order.
    std::vector<TControl*> OrderedChildren();
    const std::vector<TControl*>& ChildOrder() const { return FChildOrder; }
    // Recorded separator lines of the wrapped floating toolbar: low 16 bits the line's y, bit 16 blank.
    const std::vector<int>& WrapLines() const { return FWrapLines; }

    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    void SortChildrenByPosition();

    int FFloatWrapWidth = 0;
    bool FSortOnLoad = true, FSortInDesigner = true;
    std::vector<TControl*> FChildOrder;
    bool FChildOrderStale = false;
    std::vector<int> FWrapLines;
    struct TResizeState {
        int SizeHandle = 0;
        std::vector<TPoint> Sizes;
        int Current = 0;
        int WrapWidth = 0;
        int Snap = 12;
        bool Active = false;
    } FResizeState;
};

class TqelToolbar : public TqelCustomToolbar {
    QEL_CLASS(TqelToolbar, TqelCustomToolbar)
    using TqelCustomToolbar::TqelCustomToolbar;
};

// A gap between groups of toolbar controls with an etched line (none when Blank).
class TqelToolbarSep : public TGraphicControl {
    QEL_CLASS(TqelToolbarSep, TGraphicControl)
    explicit TqelToolbarSep(TComponent* owner);

    bool GetBlank() const { return FBlank; }
    void SetBlank(bool value);
    int GetSizeHorz() const { return FSizeHorz; }
    void SetSizeHorz(int value);
    int GetSizeVert() const { return FSizeVert; }
    void SetSizeVert(int value);

    void SetParent(TWinControl* parent) override;
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    bool FBlank = false;
    int FSizeHorz = 6, FSizeVert = 6;
};

} // namespace qel
