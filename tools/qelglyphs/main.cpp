// qelglyphs: a picture of the button glyph renderer for a reviewer.
//
//   qelglyphs --sheet FILE [--zoom N]
//
// --sheet writes one PNG: a row per button style (the nineteen frame styles), a column per highlight
// look and state (up, hot, down, disabled and latched, each with the normal, grey, faded and darkened up
// look), and below them the six layouts of glyph and caption in a wider button, plus the caption looks.
// --zoom N enlarges the picture N times (1 to 8), pixel for pixel.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buttons/button_frame.h"
#include "buttons/button_glyph.h"
#include "platform/graphics/images.h"

using namespace qel;

namespace {

constexpr int kCell = 50, kGap = 4, kLabel = 170, kHeader = 34;

// A 16 x 16 glyph on the key colour: a page with a black outline, a white sheet with a silver folded
// corner, navy lines and a red seal, so that every derived look has something to show (the white and
// silver parts count as background in the embossed look).
std::unique_ptr<TPicture> SamplePicture() {
    TBitmap b(16, 16);
    TCanvas* c = b.GetCanvas();
    auto box = [&](int l, int t, int r, int bm, TColor col) {
        c->GetBrush()->SetColor(col);
        c->FillRect(TRect(l, t, r, bm));
    };
    box(0, 0, 16, 16, clFuchsia);
    box(2, 1, 14, 15, clBlack);  // outline
    box(3, 2, 13, 14, clWhite);  // sheet
    box(10, 2, 13, 5, clSilver); // folded corner
    box(14, 2, 15, 16, clGray);  // shadow
    box(3, 15, 15, 16, clGray);
    for (int y = 5; y <= 11; y += 2) box(5, y, y == 11 ? 8 : 11, y + 1, clNavy);
    box(9, 10, 12, 13, clRed); // seal
    auto p = std::make_unique<TPicture>();
    p->SetBitmap(&b);
    return p;
}

void Label(TCanvas* c, int x, int y, const std::string& text) {
    c->GetBrush()->SetStyle(bsClear);
    c->TextOut(x, y, text);
}

struct TStateColumn {
    const char* Name;
    TqelGlyphState State;
    bool Hot, Down, Latched;
};

const TStateColumn kStates[] = {
    {"up", gsUp, false, false, false},           {"hot", gsHot, true, false, false},
    {"down", gsDown, false, true, false},        {"disabled", gsDisabled, false, false, false},
    {"latched", gsExclusive, false, true, true},
};

void DrawButton(TCanvas* c, TqelButtonGlyph& g, const TRect& r, TqelButtonStyle style, const TStateColumn& s,
                TqelButtonLayout layout, const std::string& caption, TqelTextStyle textStyle,
                TqelBrushPattern* pattern) {
    // The button clips what it draws, as a control does (tiled glyphs run over its edge otherwise).
    HDC dc = c->GetHandle();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    TRect face;
    DrawButtonFrame(c, r, style, face, pattern->GetBitmap(), clBtnFace, s.Latched ? bfmPattern : bfmSolid,
                    false, s.Down, false, s.Hot, false);
    TRect tb;
    TRect client = face;
    if (s.Down) client = OffsetRect(client, 1, 1);
    g.Draw(c, client, tb, 0, true, textStyle, s.State, 4, -1, layout, caption, face);
    // Frames go on top again, so a tiled glyph or a wide caption never covers them.
    DrawButtonFrame(c, r, style, face, nullptr, clBtnFace, bfmNone, false, s.Down, false, s.Hot, false);
    RestoreDC(dc, saved);
}

int WriteSheet(const std::string& file, int zoom) {
    const int columns = 4 * 5;
    const int styles = EnumInfo<TqelButtonStyle>().Count();
    const int layoutTop = kHeader + styles * (kCell + kGap) + 16;
    const int width = kLabel + columns * (kCell + kGap) + kGap;
    const int height = layoutTop + 2 * (60 + kGap) + 40;
    TBitmap sheet(width, height);
    TCanvas* c = sheet.GetCanvas();
    c->GetBrush()->SetColor(RGBToColor(236, 236, 236));
    c->FillRect(TRect(0, 0, width, height));
    c->GetFont()->SetColor(clBlack);

    auto picture = SamplePicture();
    TqelBrushPattern* pattern = GetBrushPattern(clBtnFace);
    static const char* highlights[] = {"normal", "gray", "fade", "darken"};
    for (int h = 0; h < 4; ++h) {
        const int x0 = kLabel + h * 5 * (kCell + kGap);
        Label(c, x0, 2, std::string("highlight ") + highlights[h]);
        for (int s = 0; s < 5; ++s) Label(c, x0 + s * (kCell + kGap), 17, kStates[s].Name);
    }
    for (int st = 0; st < styles; ++st) {
        const int y = kHeader + st * (kCell + kGap);
        Label(c, 4, y + kCell / 2 - 7, EnumInfo<TqelButtonStyle>().NameOf(st));
        for (int h = 0; h < 4; ++h) {
            TqelButtonGlyph g;
            g.SetPicture(picture.get());
            g.SetHighlight(static_cast<TqelGlyphHighlight>(h));
            for (int s = 0; s < 5; ++s) {
                const int x = kLabel + (h * 5 + s) * (kCell + kGap);
                DrawButton(c, g, Bounds(x, y, kCell, kCell), static_cast<TqelButtonStyle>(st), kStates[s],
                           qblGlyphCenter, "", tsNormal, pattern);
            }
        }
    }

    static const char* layouts[] = {"left", "right", "top", "bottom", "center", "tiled"};
    Label(c, 4, layoutTop - 14, "layouts (margin and spacing -1), qbsMidHighlight, hot");
    TqelButtonGlyph g;
    g.SetPicture(picture.get());
    for (int l = 0; l < 6; ++l) {
        const int x = kLabel + l * (130 + kGap);
        DrawButton(c, g, Bounds(x, layoutTop, 130, 60), qbsMidHighlight, kStates[1],
                   static_cast<TqelButtonLayout>(l), layouts[l], tsNormal, pattern);
    }
    const int looksTop = layoutTop + 60 + kGap + 14;
    Label(c, 4, looksTop - 14, "captions: normal, raised, lowered, disabled; up look gray");
    static const TqelTextStyle textStyles[] = {tsNormal, tsRaised, tsLowered, tsNormal};
    static const char* textNames[] = {"Normal", "Raised", "Lowered", "Disabled"};
    g.SetHighlight(qghGray);
    for (int t = 0; t < 4; ++t) {
        const int x = kLabel + t * (130 + kGap);
        DrawButton(c, g, Bounds(x, looksTop, 130, 60), qbsThin, kStates[t == 3 ? 3 : 0], qblGlyphLeft,
                   textNames[t], textStyles[t], pattern);
    }
    ReleaseBrushPattern(pattern);
    if (zoom > 1) {
        TBitmap big(width * zoom, height * zoom);
        StretchBlt(big.GetCanvas()->GetHandle(), 0, 0, width * zoom, height * zoom, c->GetHandle(), 0, 0,
                   width, height, SRCCOPY);
        sheet.Assign(&big);
    }
    try {
        SavePng(sheet, file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelglyphs: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %d x %d\n", file.c_str(), sheet.GetWidth(), sheet.GetHeight());
    return 0;
}

void Usage() {
    std::fprintf(stderr, "usage: qelglyphs --sheet FILE [--zoom N]\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    int zoom = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sheet" && i + 1 < argc && argv[i + 1][0]) {
            file = argv[++i];
        } else if (a == "--zoom" && i + 1 < argc) {
            char* end = nullptr;
            const long z = std::strtol(argv[++i], &end, 10);
            if (!end || *end || z < 1 || z > 8) {
                std::fprintf(stderr, "qelglyphs: --zoom takes 1 to 8\n");
                return 2;
            }
            zoom = static_cast<int>(z);
        } else {
            Usage();
            return 2;
        }
    }
    if (file.empty()) {
        Usage();
        return 2;
    }
    return WriteSheet(file, zoom);
}
