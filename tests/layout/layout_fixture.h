#pragma once
// A headless desktop with a shown form for the layout tests, and screen read-back helpers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/forms.h"
#include "platform/windows/backend.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel::testing_support {

class LayoutTest : public DesktopTest {
protected:
    // A plain form of the given client size, shown at (40, 30).
    TForm* ShowForm(int clientWidth = 400, int clientHeight = 300) {
        auto* form = new TForm(Application);
        form->SetBounds(40, 30, 100, 100);
        form->SetClientSize(clientWidth, clientHeight);
        form->Show();
        Settle();
        return form;
    }
    // Every screen pixel, row by row.
    std::vector<uint32_t> Screen() {
        TDibPtr s = GetScreenSurface();
        std::vector<uint32_t> px;
        px.reserve(static_cast<size_t>(s->Width()) * static_cast<size_t>(s->Height()));
        for (int y = 0; y < s->Height(); ++y)
            for (int x = 0; x < s->Width(); ++x) px.push_back(s->GetPixel(x, y));
        return px;
    }
    // Repaints every window from scratch, so that whatever was left drawn over them goes.
    void RepaintAll() {
        for (int i = 0; i < ::qel::Screen->FormCount(); ++i) {
            TCustomForm* f = ::qel::Screen->Forms(i);
            if (f->HandleAllocated())
                RedrawWindow(f->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
        }
        Settle();
    }
    // Screen position of a client point of a control.
    TPoint At(TControl* c, int x, int y) { return c->ClientToScreen({x, y}); }
};

} // namespace qel::testing_support
