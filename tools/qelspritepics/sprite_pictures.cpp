/*
 * Paints each sample picture into one reused bitmap, turns it into the bytes of a whole file
 * through a memory stream, and collects name and bytes pairs in a fixed order. PaintSpritePictures
 * calls each painter in turn and keeps the result right after it. Every painter starts with Clear,
 * which resets pixel format, size and background, so nothing from the previous picture stays in
 * the shared bitmap. The sky alone is passed through a JPEG image before saving.
 */
#include "sprite_pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/streams.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/images.h"

namespace qelspritepics {

using namespace qel;

namespace {

// Format and size are set before the fill, so the fill covers every pixel of the new size with one
// colour that the painters draw over.
void Clear(TBitmap& b, int w, int h, TColor color) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.GetCanvas()->GetBrush()->SetColor(color);
    b.GetCanvas()->FillRect({0, 0, w, h});
}

// A shaded ball on the clFuchsia key: light from the top left.
void Ball(TBitmap& b, int r, int g, int bl) {
    Clear(b, 32, 32, clFuchsia);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The centre 15.5 lies between pixels 15 and 16, so the disc of radius 15 is symmetric
            // over pixels 0 to 31; pixels outside keep the key colour.
            const double dx = x - 15.5, dy = y - 15.5;
            if (dx * dx + dy * dy > 15.0 * 15.0) continue;
            const double lx = x - 10.0, ly = y - 10.0;
            // Shade falls with distance from the highlight at (10, 10), down to 0.25; at the
            // highlight the blue ball's 230 gives 230 + 60 = 290, clamped to 255.
            const double shade = std::max(0.25, 1.0 - std::sqrt(lx * lx + ly * ly) / 26.0);
            auto c = [&](int v) { return std::min(255, static_cast<int>(v * shade + 60 * shade * shade)); };
            b.GetCanvas()->SetPixel(x, y, RGBToColor(c(r), c(g), c(bl)));
        }
}

// A donut seen from 60 angles, one per cell of a 10 x 6 grid of 40 x 40 cells.
void Donut(TBitmap& b) {
    Clear(b, 400, 240, clFuchsia);
    for (int cell = 0; cell < 60; ++cell) {
        const int ox = (cell % 10) * 40, oy = (cell / 10) * 40;
        // Cell 0 has cos 1 and squash 1, a round ring; cell 15 has cos about 0 and squash 0.35,
        // the flattest view, since squash shrinks the vertical radius.
        const double a = cell * 2 * std::numbers::pi / 60;
        const double squash = 0.35 + 0.65 * std::fabs(std::cos(a));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const double dx = (x - 19.5) / 18.0, dy = (y - 19.5) / (18.0 * squash);
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d > 1.0 || d < 0.45) continue;
                // Ring is 1 at d = 0.725, the middle of the 0.45 to 1.0 band, and 0 at both edges,
                // so the donut is brightest along its middle.
                const double ring = 1.0 - std::fabs(d - 0.725) / 0.275;
                // Adding cell * 3 shifts the white sprinkles from cell to cell.
                const int sprinkle = ((x * 7 + y * 13 + cell * 3) % 23 == 0) ? 1 : 0;
                const TColor c =
                    sprinkle ? clWhite
                             : RGBToColor(static_cast<int>(120 + 100 * ring),
                                          static_cast<int>(60 + 40 * ring), static_cast<int>(30 + 20 * ring));
                b.GetCanvas()->SetPixel(ox + x, oy + y, c);
            }
    }
}

void Star(TBitmap& b, TColor color) {
    Clear(b, 32, 32, clFuchsia);
    std::vector<TPoint> pts;
    for (int i = 0; i < 10; ++i) {
        // Ten points, 36 degrees apart from the top, alternate the outer radius 15 and the inner
        // radius 6.5.
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 ? 6.5 : 15.0;
        pts.push_back({static_cast<int>(16 + r * std::cos(a)), static_cast<int>(16 + r * std::sin(a))});
    }
    b.GetCanvas()->GetBrush()->SetColor(color);
    b.GetCanvas()->GetPen()->SetColor(clWhite);
    b.GetCanvas()->Polygon(pts);
}

// A friendly dog's head on the clFuchsia key, `scale` times 100 x 110 pixels.
void Dog(TBitmap& b, double scale, TColor fur) {
    // Drawing uses 100 x 110 units scaled by S; scale 1.6 gives a 160 x 176 bitmap.
    const int w = static_cast<int>(100 * scale), h = static_cast<int>(110 * scale);
    Clear(b, w, h, clFuchsia);
    TCanvas* c = b.GetCanvas();
    auto S = [&](double v) { return static_cast<int>(v * scale); };
    c->GetPen()->SetColor(clBlack);
    c->GetBrush()->SetColor(RGBToColor(90, 60, 40));
    c->Ellipse(S(2), S(10), S(30), S(70)); // ears
    c->Ellipse(S(70), S(10), S(98), S(70));
    c->GetBrush()->SetColor(fur);
    c->Ellipse(S(15), S(5), S(85), S(90)); // head
    c->GetBrush()->SetColor(RGBToColor(240, 225, 200));
    c->Ellipse(S(30), S(50), S(70), S(100)); // muzzle
    c->GetBrush()->SetColor(clBlack);
    c->Ellipse(S(33), S(30), S(43), S(42)); // eyes
    c->Ellipse(S(57), S(30), S(67), S(42));
    c->Ellipse(S(42), S(55), S(58), S(67)); // nose
    c->GetBrush()->SetColor(RGBToColor(230, 90, 110));
    c->Ellipse(S(44), S(80), S(56), S(98)); // tongue
}

void Tile(TBitmap& b) {
    Clear(b, 32, 32, RGBToColor(200, 214, 236));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((x + y) % 16 == 0 || (x - y + 32) % 16 == 0)
                b.GetCanvas()->SetPixel(x, y, RGBToColor(170, 190, 222));
}

void Sky(TBitmap& b) {
    Clear(b, 320, 240, RGBToColor(8, 12, 40));
    // A fixed seed with a linear congruential step places the stars the same on every run.
    unsigned seed = 510;
    for (int i = 0; i < 260; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % 320);
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>((seed >> 8) % 240);
        const int v = 150 + static_cast<int>((seed >> 20) % 105);
        b.GetCanvas()->SetPixel(x, y, RGBToColor(v, v, 255));
    }
}

std::string BitmapBytes(TBitmap& b) {
    TMemoryStream ms;
    b.SaveToStream(ms);
    // Saving leaves the position after the data, so it goes back to 0 for ReadRest to return the
    // whole file.
    ms.SetPosition(0);
    return ReadRest(ms);
}

} // namespace

std::vector<TSpritePicture> PaintSpritePictures() {
    std::vector<TSpritePicture> out;
    TBitmap b;
    // keep captures b by reference, so it saves whatever b holds when it is called.
    auto keep = [&](const char* name) { out.push_back({std::string(name) + ".bmp", BitmapBytes(b)}); };
    Tile(b);
    keep("DEMO510_BACK_TILE");
    const struct {
        const char* Name;
        int R, G, B;
    } balls[] = {{"DEMO510_BALL_B", 40, 80, 230},
                 {"DEMO510_BALL_G", 40, 190, 60},
                 {"DEMO510_BALL_P", 170, 60, 200},
                 {"DEMO510_BALL_R", 220, 40, 40},
                 {"DEMO510_BALL_Y", 230, 210, 30}};
    for (const auto& ball : balls) {
        Ball(b, ball.R, ball.G, ball.B);
        keep(ball.Name);
    }
    Donut(b);
    keep("DEMO510_DONUT");
    Star(b, RGBToColor(60, 110, 250));
    keep("DEMO510_STAR_BLUE");
    Star(b, RGBToColor(240, 50, 40));
    keep("DEMO510_STAR_RED");
    Dog(b, 1.6, RGBToColor(200, 150, 90));
    keep("DEMO510_DOGGIEMED");
    Dog(b, 2.3, RGBToColor(150, 110, 70));
    keep("DEMO510_DOGGIELARGE");
    Sky(b);
    TJPEGImage jpeg;
    jpeg.Assign(&b);
    TMemoryStream ms;
    jpeg.SaveToStream(ms);
    ms.SetPosition(0);
    out.push_back({"DEMO510_BACK_STARS.jpg", ReadRest(ms)});
    return out;
}

} // namespace qelspritepics
