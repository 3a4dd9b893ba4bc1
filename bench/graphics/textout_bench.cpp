// 10,000 short TextOut calls (served from the glyph cache) against the same glyphs put on the surface
// the cheapest way: every glyph of the text pre-rendered once into its own small bitmap (a cache of as
// many glyphs as the text has distinct characters), then one SRCCOPY blit per glyph drawn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"

using namespace qel;

namespace {

constexpr const char* kText = "Item 42";

void SetupCanvas(TBitmap& bmp) {
    TCanvas* c = bmp.GetCanvas();
    c->GetFont()->SetName("DejaVu Sans");
    c->GetFont()->SetHeight(-11);
    c->GetBrush()->SetStyle(bsClear);
}

void BM_TextOut10000(benchmark::State& state) {
    TBitmap bmp(640, 480);
    SetupCanvas(bmp);
    TCanvas* c = bmp.GetCanvas();
    c->TextOut(0, 0, kText); // warm the glyph cache
    HDC dc = c->GetHandle();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) TextOut(dc, (i * 37) % 600, (i * 13) % 460, kText);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TextOut10000)->Unit(benchmark::kMillisecond);

void BM_BlitGlyphsBaseline10000(benchmark::State& state) {
    TBitmap bmp(640, 480);
    SetupCanvas(bmp);
    const std::string text = kText;
    const int height = bmp.GetCanvas()->TextHeight(text);
    // The glyph cache: one bitmap per distinct character, rendered once.
    struct TGlyph {
        std::unique_ptr<TBitmap> Bmp;
        int Width = 0;
    };
    std::map<char, TGlyph> cache;
    for (char ch : text) {
        if (cache.count(ch)) continue;
        TGlyph g;
        g.Width = bmp.GetCanvas()->TextWidth(std::string(1, ch));
        g.Bmp = std::make_unique<TBitmap>(std::max(1, g.Width), height);
        SetupCanvas(*g.Bmp);
        g.Bmp->GetCanvas()->TextOut(0, 0, std::string(1, ch));
        cache.emplace(ch, std::move(g));
    }
    // The text as a list of cached glyphs, looked up once.
    std::vector<std::pair<HDC, int>> glyphs;
    for (char ch : text) glyphs.emplace_back(cache[ch].Bmp->GetCanvas()->GetHandle(), cache[ch].Width);
    HDC dst = bmp.GetCanvas()->GetHandle();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            int x = (i * 37) % 600;
            const int y = (i * 13) % 460;
            for (const auto& [src, w] : glyphs) {
                BitBlt(dst, x, y, w, height, src, 0, 0, SRCCOPY);
                x += w;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BlitGlyphsBaseline10000)->Unit(benchmark::kMillisecond);

} // namespace
