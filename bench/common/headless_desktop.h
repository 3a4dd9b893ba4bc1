#pragma once
// What the benchmarks that paint real controls share: one headless desktop of 1024x768 for the whole
// run, top-level forms to put the controls on, and a settle step that delivers pending messages and
// paints what is invalid, so each timed step starts from a quiet screen.
#include "platform/controls/forms.h"
#include "platform/windows/backend.h"

namespace qel::bench {

inline void EnsureHeadlessDesktop() {
    static const bool ready = [] {
        EnsureApplication();
        ResetDesktop();
        if (!GetBackend() || GetBackend()->Name() != "headless") StartBackend("headless", 1024, 768);
        SetScreenSize(1024, 768);
        return true;
    }();
    (void)ready;
}

// A form at (left, top) whose client area holds width x height with room for the frame.
inline TForm* NewForm(int left, int top, int width, int height) {
    EnsureHeadlessDesktop();
    auto* f = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    f->SetBounds(left, top, width + 40, height + 60);
    return f;
}

inline void Settle(TWinControl* c) {
    Application->ProcessMessages();
    UpdateWindow(c->Handle());
}

} // namespace qel::bench
