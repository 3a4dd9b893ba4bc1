#pragma once
// A tool window of fixed outer length and row thickness for the dock tests.
#include <functional>

#include "platform/core/exceptions.h"
#include "platform/windows/winuser.h"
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

// Runs `fn` once, when a loop of its own (drag, resize, close button) takes the mouse move to `at` (screen)
// from the queue. Queued moves are merged, so `at` is the last point before a press, release or key.
class TMoveHook {
public:
    TMoveHook(TPoint at, std::function<void()> fn) : FAt(at), FFn(std::move(fn)) {
        FHook = SetWindowsHookEx(WH_GETMESSAGE, [this](int code, WPARAM w, LPARAM l) -> LRESULT {
            auto* m = reinterpret_cast<MSG*>(l);
            if (code == HC_ACTION && w == PM_REMOVE && m && m->message == WM_MOUSEMOVE && m->pt == FAt &&
                !FDone) {
                FDone = true;
                FFn();
            }
            return CallNextHookEx(FHook, code, w, l);
        });
    }
    ~TMoveHook() { UnhookWindowsHookEx(FHook); }
    TMoveHook(const TMoveHook&) = delete;
    TMoveHook& operator=(const TMoveHook&) = delete;
    bool Done() const { return FDone; }

private:
    TPoint FAt;
    std::function<void()> FFn;
    bool FDone = false;
    HHOOK FHook = nullptr;
};

} // namespace qel
