// Menu windows: a full paint of a 25-row window with a title band and a tiled background into its
// off-screen bitmap, beside one SRCCOPY of that bitmap (what showing it costs at the least); and a
// selection change, which repaints only the two rows involved. A full paint should stay within a
// quarter of the 10 ms frame of the menu toolbar's animations.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/common/headless_desktop.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/gdi.h"
#include "toolbars/menu_sleep.h"
#include "toolbars/popup_menu.h"

using namespace qel;

namespace {

struct MenuFixture {
    TForm* Form = nullptr;
    TqelPopupMenu* Menu = nullptr;
    TqelPopupMenuForm* Window = nullptr;
    MenuFixture() {
        bench::EnsureHeadlessDesktop();
        SetMenuSleep([](int) {});
        Form = bench::NewForm(100, 100, 400, 300);
        Form->Show();
        Menu = new TqelPopupMenu(Form);
        for (int i = 0; i < 25; ++i) {
            auto* item = new TMenuItem(Form);
            item->SetCaption(i % 6 == 5
                                 ? std::string("-")
                                 : "Menu row &" + std::to_string(i) + "\tCtrl+F" + std::to_string(i % 9 + 1));
            item->SetChecked(i % 4 == 1);
            Menu->GetItems()->Add(item);
        }
        TqelMenuOptions* o = Menu->GetOptions();
        o->SetOpenAnimation(qmnNone);
        o->GetTitle()->SetText("Test Title");
        o->GetTitle()->SetVisible(true);
        TBitmap tile(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                tile.GetCanvas()->SetPixel(x, y, ((x + y) % 8) ? TColor(0xF4ECE4) : TColor(0xE0D0C0));
        o->SetBackground(&tile);
        o->SetBackTiled(true);
        Menu->Popup(120, 40);
        Window = Menu->RootWindow();
        bench::Settle(Form);
    }
    ~MenuFixture() {
        CloseAllMenus(false);
        delete Form;
        SetMenuSleep(nullptr);
    }
};

void BM_MenuFullPaint(benchmark::State& state) {
    MenuFixture fx;
    for (auto _ : state) fx.Window->PaintBuffer(true);
    state.counters["rows"] = fx.Window->RowCount();
    state.counters["pixels"] = fx.Window->Buffer()->GetWidth() * fx.Window->Buffer()->GetHeight();
}
BENCHMARK(BM_MenuFullPaint)->Unit(benchmark::kMicrosecond);

// The baseline: one copy of the finished picture, as large as the window.
void BM_MenuBufferCopy(benchmark::State& state) {
    MenuFixture fx;
    TBitmap* buffer = fx.Window->Buffer();
    TBitmap target(buffer->GetWidth(), buffer->GetHeight());
    HDC src = buffer->GetCanvas()->GetHandle(), dst = target.GetCanvas()->GetHandle();
    for (auto _ : state) BitBlt(dst, 0, 0, buffer->GetWidth(), buffer->GetHeight(), src, 0, 0, SRCCOPY);
}
BENCHMARK(BM_MenuBufferCopy)->Unit(benchmark::kMicrosecond);

void BM_MenuSelectionChange(benchmark::State& state) {
    MenuFixture fx;
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % fx.Window->RowCount();
        if (row % 6 == 5) row = (row + 1) % fx.Window->RowCount();
        fx.Window->SelectRow(row, true);
    }
}
BENCHMARK(BM_MenuSelectionChange)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
