#pragma once
// TqelToolWindow: a resizable general-purpose tool window whose client area keeps the size it was
// given (docked rows take at least that thickness), for any controls, aligned by the platform.
//
//   auto* w = new TqelToolWindow(form);
//   w->SetCaption("Component Browser");
//   w->SetClientAreaWidth(160);
//   w->SetClientAreaHeight(300);
//   w->SetParent(form);                   // floating above the form
#include "toolbars/dock.h"

namespace qel {

class TqelToolWindow : public TqelCustomToolWindow {
    QEL_CLASS(TqelToolWindow, TqelCustomToolWindow)
    explicit TqelToolWindow(TComponent* owner);

    // The client size when parented, else the outer size; writing sizes the window so that its client
    // area gets the value.
    int GetClientAreaWidth() const;
    void SetClientAreaWidth(int value);
    int GetClientAreaHeight() const;
    void SetClientAreaHeight(int value);
    int GetMinClientWidth() const { return FMinClientWidth; }
    void SetMinClientWidth(int value) { FMinClientWidth = value; }
    int GetMinClientHeight() const { return FMinClientHeight; }
    void SetMinClientHeight(int value) { FMinClientHeight = value; }
    bool GetResizable() const { return FResizable; }
    void SetResizable(bool value);
    bool IsResizable() const override { return FResizable; }

    int GetRowThickness(int dockType) override;
    TPoint GetMinClientSize() override;
    TPoint LayoutContents(bool move, int prevDockType, TqelDock* dock) override;
    void BeforeResize(int newWidth, int newHeight) override;
    void FloatResizeTrack(int sizeHandle, TRect& tracked, const TRect& start) override;
    void FloatResizeFinish(bool accept) override;

protected:
    int FMinClientWidth = 32, FMinClientHeight = 32;
    bool FResizable = true;
    int FWantedClientWidth = 32, FWantedClientHeight = 32;
    TRect FTracked;
};

} // namespace qel
