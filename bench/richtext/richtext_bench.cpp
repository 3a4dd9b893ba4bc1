// The rich text control on a generated 1 MB RTF document (thousands of paragraphs, several runs each):
// loading the file, laying it out, typing one character in the middle and repainting, paging down and
// saving. Baselines in the same run: reading the file's bytes, loading the same characters as plain text
// into a string list, and drawing the visible lines' texts with TextOut into the same window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/headless_desktop.h"
#include "platform/controls/richedit.h"
#include "platform/controls/richtext_rtf.h"
#include "platform/core/streams.h"
#include "platform/core/strings.h"

using namespace qel;

namespace {

constexpr int kWidth = 600, kHeight = 400;

// About 1 MB of RTF: a font and a colour table, paragraphs of six runs in several formats, some centred,
// some bulleted, with escapes.
std::string GenerateRtf() {
    std::string s =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f2\\fmodern\\fprq1 Courier New;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue160;}\r\n";
    const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon",
                           "zeta",  "eta",  "theta", "iota",  "kappa"};
    int i = 0;
    while (s.size() < 1000000) {
        s += "\\pard";
        // Paragraph i is centred when i % 7 == 3 (3, 10, 17, ...) and bulleted when i % 11 == 5
        // (5, 16, 27, ...); paragraph 38 is both, since 38 % 7 == 3 and 38 % 11 == 5.
        if (i % 7 == 3) s += "\\qc";
        if (i % 11 == 5) s += "{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li720";
        s += "\\plain\\f0\\fs20 Paragraph " + std::to_string(i) + ": ";
        // The six runs cycle through bold, italic in colour 1, and font 1 at size 24 in colour 2.
        // Each run ends with \plain back to font 0 at size 20, so formats never pile up from one
        // run to the next.
        for (int r = 0; r < 6; ++r) {
            switch (r % 3) {
            case 0: s += "\\b "; break;
            case 1: s += "\\i\\cf1 "; break;
            default: s += "\\f1\\fs24\\cf2 "; break;
            }
            for (int w = 0; w < 3; ++w) {
                // The word index is (i + r * 3 + w) % 10. Paragraph 0's eighteen words therefore
                // follow the list in order, wrapping after ten, and each later paragraph starts
                // one word further on; paragraph 1 starts at "beta".
                s += words[(i + r * 3 + w) % 10];
                s += ' ';
            }
            s += "caf\\'e9 ";
            s += "\\plain\\f0\\fs20 and ";
        }
        s += "end.\\par\r\n";
        ++i;
    }
    s += "}";
    return s;
}

struct Files {
    // Members initialise in declaration order, so Rtf is generated before the constructor body
    // writes it to disk and parses it.
    std::string Rtf = GenerateRtf();
    std::string RtfPath, TextPath;
    std::string PlainText;
    Files() {
        auto dir = std::filesystem::temp_directory_path();
        RtfPath = (dir / "qel_bench_richtext.rtf").string();
        TextPath = (dir / "qel_bench_richtext.txt").string();
        // Binary mode writes the \r\n line ends byte for byte, so the file's size equals
        // Rtf.size(), which the byte counters below use.
        std::ofstream(RtfPath, std::ios::binary) << Rtf;
        // The same characters as plain text.
        TRichDocument doc = ReadRtf(Rtf);
        // The parsed document's text is joined with \r\n, so the plain-text baseline loads the
        // same characters as the rich control, split into lines the same way.
        PlainText = doc.Text("\r\n");
        std::ofstream(TextPath, std::ios::binary) << PlainText;
    }
};

Files& TheFiles() {
    // This is a function-local static: the string and both temporary files are built once, on
    // first use by any benchmark, and then shared by all of them.
    static Files files;
    return files;
}

using bench::Settle;

struct Fixture {
    TForm* Form;
    TRichEdit* Edit;
    // Passing false leaves the control empty so that BM_RichText_LoadFile times only its own
    // loads; the default loads the RTF file before the first Settle.
    explicit Fixture(bool load = true) {
        Form = bench::NewForm(20, 20, kWidth, kHeight);
        Edit = new TRichEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 10, kWidth, kHeight);
        Edit->SetScrollBars(ssVertical);
        Form->Show();
        if (load) Edit->GetLines()->LoadFromFile(TheFiles().RtfPath);
        Settle(Edit);
    }
    // Edit is owned by Form and is not deleted on its own.
    ~Fixture() { delete Form; }
    // The caret in the middle of the text, scrolled into view.
    void CaretToMiddle() {
        // The caret goes to half the document's length, e.g. 500,000 for a 1,000,000-character
        // text; Settle then lets the control scroll it into view.
        Edit->SetSelStart(Edit->Document().Length() / 2);
        Settle(Edit);
    }
};

// ---- the rich text control ---------------------------------------------------------------------------

void BM_RichText_LoadFile(benchmark::State& state) {
    Fixture f(false);
    for (auto _ : state) {
        f.Edit->GetLines()->LoadFromFile(TheFiles().RtfPath);
        benchmark::DoNotOptimize(f.Edit->Document().ParagraphCount());
    }
    // The counter counts RTF bytes per iteration, so its rate compares directly with
    // BM_Baseline_ReadFileBytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheFiles().Rtf.size()));
    state.counters["paragraphs"] = f.Edit->Document().ParagraphCount();
    state.counters["lines"] = f.Edit->LineCount();
}
BENCHMARK(BM_RichText_LoadFile)->Unit(benchmark::kMillisecond);

void BM_RichText_LayOutAll(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // The line count is read after each Reset so that the layout's result is used and cannot
        // be dropped.
        f.Edit->Layout().Reset();
        benchmark::DoNotOptimize(f.Edit->Layout().LineCount());
    }
}
BENCHMARK(BM_RichText_LayOutAll)->Unit(benchmark::kMillisecond);

void BM_RichText_TypeInMiddleAndRepaint(benchmark::State& state) {
    Fixture f;
    f.CaretToMiddle();
    // ParagraphsLaidOut is a running total. Its growth over the loop divided by the iteration
    // count gives paragraphs laid out per key; e.g. 300 over 100 keys gives 3.
    int64_t before = f.Edit->Layout().ParagraphsLaidOut();
    for (auto _ : state) {
        // Each iteration inserts one more 'x' at the caret, so the document grows by one character
        // per iteration.
        f.Edit->Perform(WM_CHAR, 'x');
        Settle(f.Edit);
    }
    state.counters["paragraphs_laid_out_per_key"] =
        static_cast<double>(f.Edit->Layout().ParagraphsLaidOut() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_RichText_TypeInMiddleAndRepaint)->Unit(benchmark::kMicrosecond);

void BM_RichText_Repaint(benchmark::State& state) {
    Fixture f;
    f.CaretToMiddle();
    for (auto _ : state) {
        f.Edit->Invalidate();
        Settle(f.Edit);
    }
}
BENCHMARK(BM_RichText_Repaint)->Unit(benchmark::kMicrosecond);

void BM_RichText_PageDown(benchmark::State& state) {
    Fixture f;
    f.Edit->SetSelStart(0);
    Settle(f.Edit);
    const int lines = f.Edit->LineCount();
    for (auto _ : state) {
        // When fewer than 40 lines remain below the first visible line, the view is rewound to the
        // top outside timing, so no timed step is a page down that can no longer move. With 20,000
        // lines, the rewind happens once FirstVisibleLine reaches 19,960.
        if (f.Edit->FirstVisibleLine() + 40 >= lines) {
            state.PauseTiming();
            f.Edit->SetSelStart(0);
            Settle(f.Edit);
            state.ResumeTiming();
        }
        f.Edit->Perform(WM_KEYDOWN, VK_NEXT);
        Settle(f.Edit);
    }
}
BENCHMARK(BM_RichText_PageDown)->Unit(benchmark::kMicrosecond);

void BM_RichText_Save(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // A fresh stream is made each iteration so every save starts from an empty buffer.
        TMemoryStream out;
        f.Edit->GetLines()->SaveToStream(out);
        benchmark::DoNotOptimize(out.Size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheFiles().Rtf.size()));
}
BENCHMARK(BM_RichText_Save)->Unit(benchmark::kMillisecond);

// ---- baselines -----------------------------------------------------------------------------------------

void BM_Baseline_ReadFileBytes(benchmark::State& state) {
    const std::string& path = TheFiles().RtfPath;
    for (auto _ : state) {
        TFileStream in(path, fmOpenRead);
        // The buffer is sized from the stream's length and filled by a single ReadBuffer call.
        std::string bytes(static_cast<size_t>(in.Size()), '\0');
        in.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheFiles().Rtf.size()));
}
BENCHMARK(BM_Baseline_ReadFileBytes)->Unit(benchmark::kMillisecond);

void BM_Baseline_PlainTextLoad(benchmark::State& state) {
    const std::string& path = TheFiles().TextPath;
    // One list is reused across iterations; each load replaces its lines, and the final Count
    // feeds the lines counter.
    TStringList list;
    for (auto _ : state) {
        list.LoadFromFile(path);
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["lines"] = list.Count();
}
BENCHMARK(BM_Baseline_PlainTextLoad)->Unit(benchmark::kMillisecond);

void BM_Baseline_WriteBytes(benchmark::State& state) {
    const std::string& rtf = TheFiles().Rtf;
    for (auto _ : state) {
        TMemoryStream out;
        // One plain copy of the RTF bytes into memory is the floor under BM_RichText_Save.
        out.WriteBuffer(rtf.data(), static_cast<int64_t>(rtf.size()));
        benchmark::DoNotOptimize(out.Size());
    }
}
BENCHMARK(BM_Baseline_WriteBytes)->Unit(benchmark::kMillisecond);

// The texts of the lines the control shows, drawn with TextOut into the same window in the default font.
void BM_Baseline_TextOutVisibleLines(benchmark::State& state) {
    Fixture f;
    f.CaretToMiddle();
    TRichEdit* e = f.Edit;
    TRect area = e->GetFormatRect();
    std::vector<std::string> texts;
    std::vector<int> ys;
    // Lines are placed relative to the first visible line's top. The walk stops at the first line
    // whose offset reaches the format rectangle's height, and texts and positions are gathered
    // before timing so that the loop only draws.
    int top = e->Layout().LineTop(e->FirstVisibleLine());
    for (int l = e->FirstVisibleLine(); l < e->LineCount(); ++l) {
        int y = e->Layout().LineTop(l) - top;
        if (y >= area.Height()) break;
        texts.push_back(e->Document().TextRange(e->LineIndex(l), e->Layout().Line(l).Length));
        ys.push_back(area.Top + y);
    }
    HWND wnd = e->Handle();
    auto font = std::make_unique<TFont>();
    font->SetName("Arial");
    // In RTF, \fs20 means 20 half-points, so Arial at 10 matches the document's plain font 0.
    font->SetSize(10);
    TRect client = e->GetClientRect();
    for (auto _ : state) {
        // The DC is taken and released in each iteration, with the old font reselected before the
        // release.
        HDC dc = GetDC(wnd);
        HGDIOBJ old = SelectObject(dc, font->GetHandle());
        // The whole client area is filled with the window colour first, so each pass redraws onto
        // a cleared background, as a repaint would.
        FillSolidRect(dc, client, ColorToColorRef(clWindow));
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; i < texts.size(); ++i) TextOut(dc, area.Left, ys[i], texts[i]);
        SelectObject(dc, old);
        ReleaseDC(wnd, dc);
    }
    state.counters["lines"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_Baseline_TextOutVisibleLines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
