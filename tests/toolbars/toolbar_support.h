#pragma once
// A tool window of fixed outer length and row thickness for the dock tests.
#include "platform/core/exceptions.h"
#include "toolbars/dock.h"

namespace qel {

class TTestToolWindow : public TqelCustomToolWindow {
    QEL_CLASS(TTestToolWindow, TqelCustomToolWindow)
    using TqelCustomToolWindow::TqelCustomToolWindow;

    int Outer = 100;    // outer length along a row (and outer width when floating)
    int Thickness = 22; // client thickness across a row
    bool Resizable = true;
    bool FailNextParentChange = false;

    int GetRowThickness(int) override { return Thickness; }
    TPoint GetMinClientSize() override { return {10, 10}; }
    TPoint LayoutContents(bool, int, TqelDock* dock) override {
        const TRect f = dock ? DockedFrame(dock) : FloatingFrame();
        if (dock && dock->DockType() == qdtVertical) return {Thickness, Outer - f.Top - f.Bottom};
        return {Outer - f.Left - f.Right, Thickness};
    }
    bool IsResizable() const override { return Resizable; }
    void CornerSizing(bool v) { FCornerSizing = v; }

protected:
    void ValidateContainer(TComponent* container) override {
        if (FailNextParentChange) {
            FailNextParentChange = false;
            throw EInvalidOperation("refused");
        }
        inherited::ValidateContainer(container);
    }
};

} // namespace qel
