// TqelToolWindow: the client size it keeps, docked and floating.
#include <algorithm>

#include "toolbars/tool_window.h"
#include "toolbars/tool_window_publish.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelToolWindow, [](auto& c) {
    PublishToolWindow(c);
    using W = TqelToolWindow;
    c.Property("ClientAreaHeight", &W::GetClientAreaHeight, &W::SetClientAreaHeight);
    c.Property("ClientAreaWidth", &W::GetClientAreaWidth, &W::SetClientAreaWidth);
    c.Property("MinClientHeight", &W::GetMinClientHeight, &W::SetMinClientHeight).Default(32);
    c.Property("MinClientWidth", &W::GetMinClientWidth, &W::SetMinClientWidth).Default(32);
    c.Property("Resizable", &W::GetResizable, &W::SetResizable).Default(true);
})

TqelToolWindow::TqelToolWindow(TComponent* owner) : TqelCustomToolWindow(owner) {
    // The starting 32x32 size matches the default wanted client size.
    SetBounds(0, 0, 32, 32);
}

int TqelToolWindow::GetClientAreaWidth() const {
    // Without a parent, the outer size stands in for the client size.
    return FParent ? GetClientWidth() : FWidth;
}

int TqelToolWindow::GetClientAreaHeight() const {
    return FParent ? GetClientHeight() : FHeight;
}

// A parented window refits through LayoutContents, which returns the wanted size. An unparented
// one takes the value plus the floating frame as its outer width.
void TqelToolWindow::SetClientAreaWidth(int value) {
    FWantedClientWidth = std::max(0, value);
    if (FParent)
        FitToContents();
    else
        SetBounds(FLeft, FTop, value + FloatingFrame().Left + FloatingFrame().Right, FHeight);
}

void TqelToolWindow::SetClientAreaHeight(int value) {
    FWantedClientHeight = std::max(0, value);
    if (FParent)
        FitToContents();
    else
        SetBounds(FLeft, FTop, FWidth, value + FloatingFrame().Top + FloatingFrame().Bottom);
}

void TqelToolWindow::SetResizable(bool value) {
    if (value == FResizable) return;
    FResizable = value;
    // The frame changes with it: a floating window gets its new border from a new window.
    if (Floating() && HandleAllocated()) {
        RecreateWnd();
        FitToContents();
    }
}

// A row's thickness is the wanted client size across the dock: the width on a vertical dock, the
// height otherwise.
int TqelToolWindow::GetRowThickness(int dockType) {
    return dockType == qdtVertical ? FWantedClientWidth : FWantedClientHeight;
}

TPoint TqelToolWindow::GetMinClientSize() {
    return {FMinClientWidth, FMinClientHeight};
}

TPoint TqelToolWindow::LayoutContents(bool, int, TqelDock*) {
    return {FWantedClientWidth, FWantedClientHeight};
}

// This applies only while parented. The outer size minus the insets becomes the wanted client
// size; for example, 200 wide with 2-pixel insets on each side gives 196.
void TqelToolWindow::BeforeResize(int newWidth, int newHeight) {
    if (!FParent) return;
    const TRect f = NonClientInsets();
    FWantedClientWidth = std::max(0, newWidth - f.Left - f.Right);
    FWantedClientHeight = std::max(0, newHeight - f.Top - f.Bottom);
}

void TqelToolWindow::FloatResizeTrack(int, TRect& tracked, const TRect&) {
    FTracked = tracked;
}

// A cancelled or empty track keeps the old wanted size. Otherwise the tracked outer size minus the
// frame is taken, but not below the minimum client size.
void TqelToolWindow::FloatResizeFinish(bool accept) {
    if (!accept || FTracked.IsEmpty()) return;
    const TRect f = FloatingFrame();
    FWantedClientWidth = std::max(FMinClientWidth, FTracked.Width() - f.Left - f.Right);
    FWantedClientHeight = std::max(FMinClientHeight, FTracked.Height() - f.Top - f.Bottom);
}

} // namespace qel
