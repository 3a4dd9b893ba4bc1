/*
 * Renders two procedural scenes pixel by pixel and packs them into an uncompressed palette BMP
 * held in memory. PaintSceneBmp checks its arguments, builds the palette and writes the file and
 * info headers. It then walks the rows bottom-up, turns each pixel centre into a TPoint2 and asks
 * SunsetAt or BalloonsAt for a colour with channels in 0..1. Each colour is quantised with a 4x4
 * Bayer threshold: into a 6x6x6 cube for 8 bits, or to the nearest of 16 standard colours, two
 * pixels per byte, for 4 bits. The scene functions paint in layers, and each later test overwrites
 * the colour set by earlier ones.
 */
#include "scene_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace qeldemopics {

namespace {

struct TRgb {
    double R = 0, G = 0, B = 0;
};

// Bits 23..16, 15..8 and 7..0 become red, green and blue, each scaled to 0..1.
TRgb Hex(unsigned c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
}
// Clamping t means fractions that run past an edge give the end colour instead of extrapolating.
TRgb Mix(const TRgb& a, const TRgb& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}
double SmoothStep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
double Sq(double v) {
    return v * v;
}

// Both scenes are described in "height units": y runs from 0 (top) to 1 (bottom) and x from 0 to the
// aspect ratio, so that circles stay round at any size. `u` is x as a fraction of the width.
struct TPoint2 {
    // X and Y are in height units; U equals X / Aspect.
    double X, Y, U, Aspect;
};

// ---- the sunset over a bay ---------------------------------------------------------------------

TRgb SunsetAt(const TPoint2& p) {
    constexpr double horizon = 0.60;
    const double sunX = 0.64 * p.Aspect, sunY = 0.50, sunR = 0.085;
    // The distance is measured in height units, so the glow and the disc stay round on wide
    // pictures.
    const double sunD = std::sqrt(Sq(p.X - sunX) + Sq(p.Y - sunY));
    TRgb c;
    if (p.Y < horizon) {
        // Sky: night blue at the top through violet to orange at the horizon, a glow round the sun.
        const double t = p.Y / horizon;
        // The sky gradient splits at 55 % of the way to the horizon; y 0.165 gives t 0.275,
        // half-way along the first segment.
        c = t < 0.55 ? Mix(Hex(0x1B1F5C), Hex(0x8A3F7A), t / 0.55)
                     : Mix(Hex(0x8A3F7A), Hex(0xFF9A3C), (t - 0.55) / 0.45);
        // The glow weight is 0.75 at the sun's edge and falls smoothly to 0 at 3.2 radii, a
        // distance of 0.272.
        c = Mix(c, Hex(0xFFD27A), 0.75 * (1 - SmoothStep(sunR, sunR * 3.2, sunD)));
        if (sunD < sunR) c = Mix(Hex(0xFFF4B0), Hex(0xFFE070), sunD / sunR);
        // Two thin clouds across the sun.
        for (double cy : {0.47, 0.53}) {
            const double band = std::abs(p.Y - cy - 0.01 * std::sin(p.X * 9));
            // This is just a mask for U between 0.40 and 0.84.
            const double len = std::abs(p.U - 0.62) < 0.22 ? 1.0 : 0.0;
            if (band < 0.006 && len > 0) c = Mix(c, Hex(0x7A2E5A), 0.85);
        }
        // Birds: small v shapes.
        const double birds[][2] = {{0.22, 0.20}, {0.28, 0.16}, {0.33, 0.23}};
        for (const auto& b : birds) {
            const double bx = b[0] * p.Aspect, by = b[1];
            const double dx = std::abs(p.X - bx);
            // The wing line y = by + 0.012 - dx/2 is lowest at the centre and rises outward,
            // giving a V that is 0.009 thick.
            if (dx < 0.025 && std::abs(p.Y - (by + 0.012 - dx * 0.5)) < 0.0045) c = Hex(0x1A1030);
        }
    } else {
        // Water: the sky's colours darkened, with the sun's path in broken golden streaks.
        const double t = (p.Y - horizon) / (1 - horizon);
        // The exponent 0.7 makes the water darken fastest just below the horizon.
        c = Mix(Hex(0xB8584A), Hex(0x141A48), std::pow(t, 0.7));
        // The golden path widens from 0.05 at the horizon to 0.27 at the bottom edge.
        const double width = 0.05 + 0.22 * t;
        const double streak = std::sin(p.Y * 260 + std::sin(p.X * 23) * 2.0);
        if (std::abs(p.X - sunX) < width * (0.7 + 0.3 * std::sin(p.Y * 57)) && streak > 0.35)
            c = Mix(c, Hex(0xFFD36B), 0.9 - 0.5 * t);
    }
    // Hills on the left and a headland on the right, in silhouette.
    const double hill = 0.17 * std::exp(-Sq((p.U - 0.12) / 0.16)) +
                        0.09 * std::exp(-Sq((p.U - 0.36) / 0.10)) + 0.05 * std::exp(-Sq((p.U - 0.95) / 0.08));
    // The silhouettes are tested after the sky and water, so they cover both. They reach 0.02
    // below the horizon near U 0.15.
    if (p.Y > horizon - hill && p.Y < horizon + 0.02 * std::exp(-Sq((p.U - 0.15) / 0.2)))
        c = Mix(Hex(0x2A1436), Hex(0x3C1D44), (p.Y - (horizon - hill)) / 0.2);
    // A lighthouse on the headland.
    const double lhX = 0.95 * p.Aspect;
    // The tower widens by 0.05 per unit downward from y 0.49 to 0.555. Its stripes are 0.016 tall
    // and alternate with the parity of the stripe number.
    if (std::abs(p.X - lhX) < 0.008 + (p.Y - 0.49) * 0.05 && p.Y > 0.49 && p.Y < horizon - 0.045)
        c = (static_cast<int>((p.Y - 0.49) / 0.016) % 2) ? Hex(0xE8E0D0) : Hex(0xB02020);
    if (std::abs(p.X - lhX) < 0.012 && p.Y > 0.47 && p.Y <= 0.49) c = Hex(0xFFF2A0);
    // A sailing boat on the water.
    const double boatX = 0.30 * p.Aspect, boatY = 0.71;
    // The hull is 0.07 half-wide at the deck and narrows by 1.2 per unit downward, to 0.04 at its
    // keel 0.025 lower.
    const double hullHalf = 0.07 - (p.Y - boatY) * 1.2;
    if (p.Y >= boatY && p.Y < boatY + 0.025 && std::abs(p.X - boatX) < hullHalf) c = Hex(0x20102A);
    // The mainsail is a triangle right of the mast, widening 0.40 per unit down from its apex 0.19
    // above the deck.
    if (p.Y < boatY && p.Y > boatY - 0.19 && p.X > boatX + 0.004 &&
        p.X - boatX < (p.Y - (boatY - 0.19)) * 0.40)
        c = Hex(0xF2E6D8);
    if (p.Y < boatY && p.Y > boatY - 0.14 && p.X < boatX - 0.004 &&
        boatX - p.X < (p.Y - (boatY - 0.14)) * 0.35)
        c = Hex(0xD8C8B8);
    // The mast is drawn last so it stays over both sails.
    if (std::abs(p.X - boatX) < 0.003 && p.Y > boatY - 0.20 && p.Y < boatY) c = Hex(0x20102A);
    return c;
}

// ---- hot-air balloons over hills ---------------------------------------------------------------

// A balloon: an envelope with vertical panels of alternating colours, ropes and a basket.
bool BalloonAt(const TPoint2& p, double cx, double cy, double r, const TRgb& a, const TRgb& b, TRgb& out) {
    // Offsets are in balloon radii, so one shape serves every balloon size.
    const double dx = (p.X - cx) / r, dy = (p.Y - cy) / r;
    // The envelope: a circle that narrows into a cone below its centre.
    double halfWidth = 0;
    // Above the centre the envelope is a unit circle. Below it the shape tapers: at dy 0.5 the
    // half-width is 0.929 - 0.275 = 0.654, and by dy 1.35 it has reached 0.
    if (dy >= -1 && dy <= 0)
        halfWidth = std::sqrt(1 - dy * dy);
    else if (dy > 0 && dy <= 1.35)
        halfWidth = std::max(0.0, std::sqrt(std::max(0.0, 1 - dy * dy * 0.55)) - dy * 0.55);
    if (halfWidth > 0 && std::abs(dx) <= halfWidth) {
        const double across = dx / halfWidth; // -1 .. 1
        // asin spreads across evenly by angle, then /pi + 0.5 maps it to 0..1 and *7 to panels
        // 0..7. Panels therefore look narrower toward the sides, as on a sphere.
        const int panel =
            static_cast<int>(std::floor((std::asin(std::clamp(across, -1.0, 1.0)) / 3.14159265 + 0.5) * 7));
        TRgb c = panel % 2 ? a : b;
        // Light from the upper left.
        const double shade = 0.65 + 0.35 * (1 - SmoothStep(-0.8, 1.0, dx * 0.7 + dy * 0.5));
        out = {c.R * shade, c.G * shade, c.B * shade};
        if (std::abs(dy - 0.15) < 0.05) out = Mix(out, Hex(0xFFFFFF), 0.55);
        return true;
    }
    // Ropes and basket.
    const double basketTop = 1.62, basketBottom = 1.85;
    if (dy > 0.95 && dy < basketTop) {
        // The ropes sit at |dx| = spread, which shrinks from 0.34 at dy 0.95 to about 0.193 at the
        // basket top, just inside the basket's 0.2 half-width.
        const double spread = 0.34 - (dy - 0.95) * 0.22;
        if (std::abs(std::abs(dx) - spread) < 0.035) {
            out = Hex(0x4A3020);
            return true;
        }
    }
    if (dy >= basketTop && dy <= basketBottom && std::abs(dx) < 0.2) {
        // Rows 1/40 radius tall, with every third one dark, give the basket its weave.
        out = (static_cast<int>((dy - basketTop) * 40) % 3 == 0) ? Hex(0x6A4020) : Hex(0x9A6A38);
        return true;
    }
    // False leaves the caller's colour as it was.
    return false;
}

TRgb BalloonsAt(const TPoint2& p) {
    // Sky and clouds.
    TRgb c = Mix(Hex(0x3F7FE0), Hex(0xCFE6FF), SmoothStep(0.0, 0.68, p.Y));
    const double clouds[][3] = {{0.12, 0.16, 0.055}, {0.19, 0.13, 0.07},  {0.26, 0.17, 0.05},
                                {0.70, 0.42, 0.05},  {0.76, 0.39, 0.065}, {0.83, 0.43, 0.045}};
    for (const auto& cl : clouds) {
        const double d = Sq((p.X - cl[0] * p.Aspect) / 1.6) + Sq(p.Y - cl[1]);
        // Clouds are ellipses 1.6 times wider than tall, shaded from white at the top to blue-grey
        // at the bottom.
        if (d < Sq(cl[2])) c = Mix(Hex(0xFFFFFF), Hex(0xE4ECF8), (p.Y - cl[1] + cl[2]) / (2 * cl[2]));
    }
    // Three rows of hills, further ones paler, with fields on the nearest.
    const double back = 0.60 + 0.045 * std::sin(p.U * 7.0 + 1.0) + 0.02 * std::sin(p.U * 17.0);
    const double middle = 0.70 + 0.05 * std::sin(p.U * 5.0 + 2.4);
    const double front = 0.83 + 0.06 * std::sin(p.U * 3.2 + 0.3);
    // Each nearer row has a larger base line and is tested later, so it overwrites the one behind.
    if (p.Y > back) c = Mix(Hex(0x86B87A), Hex(0x6FA465), (p.Y - back) / 0.15);
    if (p.Y > middle) c = Mix(Hex(0x4E9A3C), Hex(0x3E8430), (p.Y - middle) / 0.2);
    if (p.Y > front) {
        // Adding depth to U slants the field strips. The double modulo keeps the index in 0..3
        // even if field is negative.
        const int field = static_cast<int>(std::floor(p.U * 6 + (p.Y - front) * 9));
        const TRgb fields[] = {Hex(0x2F7A26), Hex(0xB7A83A), Hex(0x3D8A2C), Hex(0x8CAF3A)};
        c = fields[((field % 4) + 4) % 4];
        // The +100 keeps fmod's argument positive. A fractional part under 0.04 draws the dark
        // hedge line between fields.
        if (std::abs(std::fmod(p.U * 6 + (p.Y - front) * 9 + 100, 1.0)) < 0.04) c = Hex(0x24561C);
    }
    // A tree on the middle hill.
    const double treeX = 0.58 * p.Aspect;
    if (std::abs(p.X - treeX) < 0.007 && p.Y > middle - 0.06 && p.Y < middle + 0.01) c = Hex(0x4A2E18);
    // The crown is a circle of radius 0.04 whose centre lies 0.08 above the hill line, drawn after
    // the trunk so it covers the trunk's top.
    if (Sq(p.X - treeX) + Sq(p.Y - (middle - 0.08)) < Sq(0.04)) c = Hex(0x1F5A1A);
    // The balloons, the far one first.
    TRgb b;
    // Balloons are drawn from far to near, so the big red one covers the others where they
    // overlap.
    if (BalloonAt(p, 0.82 * p.Aspect, 0.20, 0.055, Hex(0x2EA043), Hex(0xF4F4F0), b)) c = b;
    if (BalloonAt(p, 0.36 * p.Aspect, 0.34, 0.15, Hex(0xE03024), Hex(0xFFD400), b)) c = b;
    if (BalloonAt(p, 0.62 * p.Aspect, 0.46, 0.075, Hex(0x2050D0), Hex(0xF08C20), b)) c = b;
    return c;
}

// ---- palettes and dithering -------------------------------------------------------------------

constexpr double kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

double Threshold(int x, int y) {
    // Values run from 1/32 to 31/32: (0,0) gives 0.03125 and (1,0) gives 8.5/16 = 0.53125.
    return (kBayer4[y & 3][x & 3] + 0.5) / 16.0; // 0 .. 1
}

// The 16 standard colours in the order of the standard 4-bit palette.
constexpr std::array<unsigned, 16> kStandard16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                  0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                  0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

std::vector<unsigned> Palette(int bits) {
    std::vector<unsigned> pal;
    // Four bits returns the 16 colours at once and leaves pal unused.
    if (bits == 4) return {kStandard16.begin(), kStandard16.end()};
    // Cube levels step by 51 from 0 to 255, and the order r*36 + g*6 + b matches CubeIndex.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                pal.push_back(static_cast<unsigned>((r * 51) << 16 | (g * 51) << 8 | (b * 51)));
    // The rest are greys between the cube's levels.
    for (int i = 0; pal.size() < 256; ++i) {
        // After the 216 cube entries, i runs 0..39, giving 40 greys from 8 to 242 in steps of 6.
        // CubeIndex never selects them.
        const unsigned v = static_cast<unsigned>(8 + i * 6);
        pal.push_back(v << 16 | v << 8 | v);
    }
    return pal;
}

int CubeIndex(const TRgb& c, double t) {
    auto level = [t](double v) {
        // Adding the threshold before truncation dithers the colour. For v 0.5, v*5 is 2.5, so
        // pixels with t below 0.5 get level 2 and the rest get level 3, alternating in the Bayer
        // pattern.
        return std::clamp(static_cast<int>(std::clamp(v, 0.0, 1.0) * 5 + t), 0, 5);
    };
    return level(c.R) * 36 + level(c.G) * 6 + level(c.B);
}

int NearestStandard(const TRgb& c, double t) {
    // Ordered noise of a quarter of the range, then the nearest of the 16 colours.
    const double n = (t - 0.5) * 0.45;
    const TRgb d{c.R + n, c.G + n, c.B + n};
    int best = 0;
    double bestDist = 1e9;
    for (int i = 0; i < 16; ++i) {
        const TRgb p = Hex(kStandard16[static_cast<size_t>(i)]);
        // Differences are weighted by luminance. The strict < keeps the lower index on a tie.
        const double dist = Sq(d.R - p.R) * 0.30 + Sq(d.G - p.G) * 0.59 + Sq(d.B - p.B) * 0.11;
        if (dist < bestDist) {
            bestDist = dist;
            best = i;
        }
    }
    return best;
}

// BMP fields are little-endian: low byte first.
void Put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& v, unsigned x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

} // namespace

std::vector<std::uint8_t> PaintSceneBmp(TScene scene, int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 8 && bitsPerPixel != 4) throw std::invalid_argument("bits per pixel must be 8 or 4");
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        throw std::invalid_argument("picture size out of range");
    const std::vector<unsigned> pal = Palette(bitsPerPixel);
    // Each row is padded to a multiple of 4 bytes: 240 pixels at 4 bits make 960 bits, which is
    // 120 bytes, and 3 pixels at 8 bits make 24 bits, padded to 4 bytes.
    const unsigned stride = static_cast<unsigned>(((width * bitsPerPixel + 31) / 32) * 4);
    // The pixels start at 14 + 40 + 1024 = 1078 for 256 colours, or 14 + 40 + 64 = 118 for 16.
    const unsigned offBits = 14 + 40 + static_cast<unsigned>(pal.size()) * 4;
    const unsigned imageSize = stride * static_cast<unsigned>(height);

    std::vector<std::uint8_t> out;
    out.reserve(offBits + imageSize);
    out.push_back('B');
    out.push_back('M');
    // The file size comes first, then a zero reserved field, the pixel offset and the 40-byte info
    // header size.
    Put32(out, offBits + imageSize);
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, 40);
    Put32(out, static_cast<unsigned>(width));
    // A positive height marks the rows as stored bottom-up, which is why the loop below starts at
    // height - 1.
    Put32(out, static_cast<unsigned>(height));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bitsPerPixel));
    Put32(out, 0); // no compression
    Put32(out, imageSize);
    Put32(out, 3780); // 96 dots per inch
    Put32(out, 3780);
    Put32(out, static_cast<unsigned>(pal.size()));
    Put32(out, 0);
    // Each palette entry is stored as blue, green, red and a zero byte.
    for (unsigned c : pal) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
        out.push_back(0);
    }
    const double aspect = static_cast<double>(width) / height;
    std::vector<std::uint8_t> row(stride);
    for (int y = height - 1; y >= 0; --y) {
        // The row is cleared each time because the 4-bit path ORs nibbles into it, and the padding
        // bytes must stay zero.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            // The sample is taken at the pixel centre. X and Y are both divided by the height,
            // keeping the scenes' height-unit geometry.
            const TPoint2 p{(x + 0.5) / height, (y + 0.5) / height, (x + 0.5) / width, aspect};
            const TRgb c = scene == TScene::Sunset ? SunsetAt(p) : BalloonsAt(p);
            const double t = Threshold(x, y);
            if (bitsPerPixel == 8) {
                row[static_cast<size_t>(x)] = static_cast<std::uint8_t>(CubeIndex(c, t));
            } else {
                const int i = NearestStandard(c, t);
                // An even x goes into the high nibble and an odd x into the low one.
                row[static_cast<size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 ? i : i << 4);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace qeldemopics
