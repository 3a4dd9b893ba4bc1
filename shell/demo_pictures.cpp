/*
 * Draws the demonstration's pictures in code: icons from a table of colours per kind, folder
 * images for button bars, and the splash card. Every picture is painted on a clFuchsia background,
 * which the image lists mask out through AddMasked and which the splash sets as the transparent
 * colour. DrawDemoIcon is the shared piece: FillDemoImageList adds one icon per kind, and
 * DrawSplashPicture paints six of them onto its card.
 */
#include "shell/demo_pictures.h"

#include <vector>

namespace qel {

namespace {
// Colours for one icon kind: the first three are for full colour, and the Low ones are for a
// 16-colour screen.
struct TIconInk {
    TColor Face, Edge, Detail;
    TColor LowFace, LowEdge, LowDetail;
};

// Indexed by kind after it is reduced modulo kDemoIconKinds, so the table holds exactly
// kDemoIconKinds rows.
const TIconInk kInks[kDemoIconKinds] = {
    {TColor(0x00D08040), TColor(0x00703010), TColor(0x00FFFFFF), clBlue, clNavy, clWhite},    // blue
    {TColor(0x0040B040), TColor(0x00106010), TColor(0x00E0FFE0), clGreen, clBlack, clWhite},  // green
    {TColor(0x003050E0), TColor(0x00102090), TColor(0x00FFFFFF), clRed, clMaroon, clWhite},   // red
    {TColor(0x0030C0F0), TColor(0x00107090), TColor(0x00402000), clYellow, clOlive, clBlack}, // amber
    {TColor(0x00B050A0), TColor(0x00602060), TColor(0x00FFFFFF), clPurple, clBlack, clWhite}, // violet
    {TColor(0x00C0C040), TColor(0x00707010), TColor(0x00FFFFFF), clTeal, clNavy, clWhite},    // teal
    {TColor(0x00808080), TColor(0x00404040), TColor(0x00FFFFFF), clGray, clBlack, clWhite},   // grey
    {TColor(0x004080F0), TColor(0x00104090), TColor(0x00FFFFFF), clRed, clMaroon, clYellow},  // orange
    {TColor(0x00F0A0A0), TColor(0x00A05050), TColor(0x00400000), clAqua, clTeal, clNavy},     // sky
    {TColor(0x0060A0C0), TColor(0x00305070), TColor(0x00FFFFFF), clOlive, clBlack, clWhite},  // tan
    {TColor(0x00A0F0A0), TColor(0x0040A040), TColor(0x00004000), clLime, clGreen, clBlack},   // mint
    {TColor(0x00F040F0), TColor(0x00800080), TColor(0x00FFFFFF), clFuchsia, clPurple,
     clWhite}, // pink (never the key)
};

// Scales a coordinate given on a 32-pixel grid.
int At(int v, int size) {
    // Multiplies before dividing so small sizes keep precision. Example: v 29 at size 16 gives 29
    // * 16 / 32 = 14.
    return v * size / 32;
}
} // namespace

void DrawDemoIcon(TBitmap& bitmap, int size, int kind, bool lowColor) {
    // Reduces any integer, negatives included, into 0 to 11. Example: kind -1 gives ((-1 % 12) +
    // 12) % 12 = 11, and kind 13 gives 1.
    kind = ((kind % kDemoIconKinds) + kDemoIconKinds) % kDemoIconKinds;
    const TIconInk& ink = kInks[kind];
    TColor face = lowColor ? ink.LowFace : ink.Face;
    const TColor edge = lowColor ? ink.LowEdge : ink.Edge;
    const TColor detail = lowColor ? ink.LowDetail : ink.Detail;
    // The key colour must stay the background only: a face in the key colour is nudged off it.
    if (face == clFuchsia) face = TColor(0x00F040F0);
    bitmap.SetSize(size, size);
    TCanvas* c = bitmap.GetCanvas();
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(clFuchsia);
    // The whole square starts in the key colour, so everything outside the shape becomes
    // transparent once masked.
    c->FillRect(TRect(0, 0, size, size));
    c->GetPen()->SetColor(edge);
    c->GetPen()->SetWidth(1);
    c->GetBrush()->SetColor(face);
    auto p = [size](int x, int y) { return TPoint(At(x, size), At(y, size)); };
    // Six shapes repeat over the twelve kinds: kinds 0 and 6 are a circle, 1 and 7 a square, 2 and
    // 8 a triangle, 3 and 9 a rounded rectangle, 4 and 10 a diamond, and 5 and 11 a ten-point
    // star.
    switch (kind % 6) {
    case 0: c->Ellipse(At(3, size), At(3, size), At(29, size), At(29, size)); break;
    case 1: c->Rectangle(At(4, size), At(4, size), At(28, size), At(28, size)); break;
    case 2: c->Polygon({p(16, 2), p(30, 28), p(2, 28)}); break;
    case 3:
        c->RoundRect(At(2, size), At(6, size), At(30, size), At(26, size), At(10, size), At(10, size));
        break;
    case 4: c->Polygon({p(16, 2), p(30, 16), p(16, 30), p(2, 16)}); break;
    default:
        c->Polygon({p(16, 2), p(20, 12), p(30, 12), p(22, 19), p(25, 30), p(16, 23), p(7, 30), p(10, 19),
                    p(2, 12), p(12, 12)});
        break;
    }
    // A detail that differs between the two halves of the kinds, so that icons of one shape differ too.
    c->GetBrush()->SetColor(detail);
    c->GetPen()->SetColor(detail);
    // Kinds 0 to 5 get a round dot and kinds 6 to 11 a short bar, so kinds 0 and 6 differ although
    // both are circles.
    if (kind < 6)
        c->Ellipse(At(12, size), At(12, size), At(20, size), At(20, size));
    else
        c->Rectangle(At(12, size), At(14, size), At(20, size), At(18, size));
}

void FillDemoImageList(TCustomImageList* list, int size, int count) {
    list->Clear();
    list->SetSize(size, size);
    for (int i = 0; i < count; ++i) {
        // A fresh bitmap for each icon; DrawDemoIcon sets its size.
        TBitmap b;
        DrawDemoIcon(b, size, i);
        list->AddMasked(&b, clFuchsia);
    }
}

void FillPageImageList(TCustomImageList* list) {
    list->Clear();
    list->SetSize(16, 16);
    // Two passes give index 0 the closed folder and index 1 the open one, in that order.
    for (int open = 0; open < 2; ++open) {
        TBitmap b(16, 16);
        TCanvas* c = b.GetCanvas();
        c->GetBrush()->SetColor(clFuchsia);
        c->FillRect(TRect(0, 0, 16, 16));
        c->GetPen()->SetColor(clOlive);
        c->GetBrush()->SetColor(clYellow);
        if (open) {
            c->Polygon(
                {TPoint(1, 3), TPoint(6, 3), TPoint(7, 5), TPoint(13, 5), TPoint(13, 7), TPoint(1, 7)});
            // The open folder's front flap is drawn after the back and in another colour, so it
            // covers the back's lower part.
            c->GetBrush()->SetColor(TColor(0x0080FFFF));
            c->Polygon({TPoint(3, 7), TPoint(15, 7), TPoint(13, 13), TPoint(1, 13)});
        } else {
            c->Polygon(
                {TPoint(1, 3), TPoint(6, 3), TPoint(7, 5), TPoint(14, 5), TPoint(14, 13), TPoint(1, 13)});
        }
        list->AddMasked(&b, clFuchsia);
    }
}

void DrawSplashPicture(TBitmap& bitmap, bool lowColor) {
    constexpr int kWidth = 400, kHeight = 240;
    bitmap.SetSize(kWidth, kHeight);
    TCanvas* c = bitmap.GetCanvas();
    // Black around the rounded card: the shaped splash window leaves it out.
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(clBlack);
    c->FillRect(TRect(0, 0, kWidth, kHeight));
    const TColor card = lowColor ? clNavy : TColor(0x00804020);
    const TColor band = lowColor ? clBlue : TColor(0x00C08040);
    c->GetPen()->SetColor(clWhite);
    c->GetPen()->SetWidth(3);
    c->GetBrush()->SetColor(card);
    // A 3-pixel white border inset by 2 pixels keeps the pen inside the 400 x 240 picture; the 60
    // by 60 corner ellipses give the rounded outline.
    c->RoundRect(2, 2, kWidth - 2, kHeight - 2, 60, 60);
    c->GetPen()->SetWidth(1);
    c->GetPen()->SetColor(band);
    c->GetBrush()->SetColor(band);
    c->Rectangle(24, 150, kWidth - 24, 158);
    // A row of the demonstration's icons above the band.
    TBitmap icon;
    // One bitmap is reused, and each call resizes and repaints it. Six icons at 54-pixel steps
    // from x 48 span x 48 to 350, since the last starts at 318 and is 32 wide.
    for (int i = 0; i < 6; ++i) {
        DrawDemoIcon(icon, 32, i, lowColor);
        icon.SetTransparentColor(clFuchsia);
        icon.SetTransparent(true);
        c->Draw(48 + i * 54, 102, &icon);
    }
    // bsClear makes the text draw without filling a background over the card.
    c->GetBrush()->SetStyle(bsClear);
    c->GetFont()->SetName("Arial");
    c->GetFont()->SetColor(clWhite);
    c->GetFont()->SetSize(36);
    c->GetFont()->SetStyle({fsBold});
    const std::string title = "QEL";
    // Centred horizontally: x = (400 - text width) / 2, with the width measured in the current
    // font.
    c->TextOut((kWidth - c->TextWidth(title)) / 2, 28, title);
    c->GetFont()->SetSize(11);
    c->GetFont()->SetStyle({});
    const std::string line = "Visual and data-aware components";
    c->TextOut((kWidth - c->TextWidth(line)) / 2, 176, line);
}

} // namespace qel
