// qeleffects: pictures of the transition effects.
//
//   qeleffects [--sheet DIR] [--frames DIR] [--size WxH] [--effect-size S] [--speed MS] [--effects LIST]
//
// --sheet writes one PNG per effect into DIR, named by the effect's display name: the old picture,
// the frames after 25, 50 and 75 % of the effect's steps, and the final frame, side by side.
// --frames writes every frame of every effect: DIR/<display name>/0000.png is the old picture,
// 0001.png ... the picture after each step, and final.png the final frame.
// --effect-size is the effect size S (granularity in pixels, 1 or more; 8 by default) and --speed the
// effect speed in milliseconds (0 to 65535; 500 by default), which sets the interval printed per
// effect. LIST is a comma separated list of ordinals, ranges ("36-41") or display names; all 137
// effects by default.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/transition_engine.h"
#include "effects/transition_steps.h"
#include "platform/graphics/codecs.h"
#include "platform/graphics/memory_surface.h"

using namespace qel;

namespace {

using TSurface = TMemorySurface;

uint32_t Rgb(int r, int g, int b) {
    return (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255);
}

// The old picture: a blue sky with a yellow sun, green hills and a white arrow pointing right.
uint32_t OldPicture(int x, int y, int w, int h) {
    const double fx = double(x) / w, fy = double(y) / h;
    const double sun = std::hypot(fx - 0.25, (fy - 0.3) * h / w);
    if (sun < 0.12) return Rgb(255, 220, 40);
    const double hill = 0.75 + 0.08 * std::sin(fx * 9.0);
    if (fy > hill) return Rgb(40, 150 + int(60 * fy), 50);
    // Arrow: shaft and head on the right half.
    const bool shaft = fx > 0.45 && fx < 0.72 && fy > 0.42 && fy < 0.56;
    const bool head = fx >= 0.72 && fx < 0.9 && std::abs(fy - 0.49) < (0.9 - fx) * 1.1;
    if (shaft || head) return Rgb(255, 255, 255);
    return Rgb(40 + int(80 * fy), 90 + int(100 * fy), 230);
}

// The new picture: an orange and purple checkerboard with a dark diagonal cross and a frame.
uint32_t NewPicture(int x, int y, int w, int h) {
    if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) return Rgb(20, 20, 20);
    const double fx = double(x) / w, fy = double(y) / h;
    if (std::abs(fx - fy) < 0.05 || std::abs(fx + fy - 1) < 0.05) return Rgb(30, 30, 60);
    const int cell = std::max(4, std::min(w, h) / 8);
    const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
    return dark ? Rgb(240, 130, 20) : Rgb(150, 60, 190);
}

bool ParseSize(const std::string& s, int& w, int& h) {
    return std::sscanf(s.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 4096 && h <= 4096;
}

bool ParseEffects(const std::string& list, std::vector<int>& out) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (item.empty()) continue;
        int a, b;
        char tail;
        if (std::sscanf(item.c_str(), "%d-%d%c", &a, &b, &tail) == 2) {
            if (a < 0 || b >= qelEffectCount || a > b) return false;
            for (int e = a; e <= b; ++e) out.push_back(e);
        } else if (std::sscanf(item.c_str(), "%d%c", &a, &tail) == 1) {
            if (!IsTransitionEffect(a)) return false;
            out.push_back(a);
        } else {
            int e = EffectByDisplayName(item);
            if (e < 0) {
                for (int i = 0; i < qelEffectCount; ++i)
                    if (EffectIdentifier(i) == item) e = i;
            }
            if (e < 0) return false;
            out.push_back(e);
        }
    }
    return true;
}

// A whole number within [lo, hi], nothing else.
bool ParseNumber(const std::string& s, long long lo, long long hi, int& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool WritePng(const std::string& path, const TImageData& image) {
    std::ofstream out(path, std::ios::binary);
    const std::string png = EncodePng(image);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (!out) std::fprintf(stderr, "qeleffects: cannot write '%s'\n", path.c_str());
    return static_cast<bool>(out);
}

bool MakeDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) std::fprintf(stderr, "qeleffects: cannot create '%s': %s\n", dir.c_str(), ec.message().c_str());
    return !ec;
}

// More frames than this for one effect are not written (an effect size of 1 on a large picture).
constexpr int kMaxFrames = 5000;

int Usage() {
    std::fprintf(
        stderr,
        "usage: qeleffects [--sheet DIR] [--frames DIR] [--size WxH] [--effect-size S] [--speed MS]\n"
        "                  [--effects LIST]\n"
        "  --sheet DIR        one contact sheet per effect (old, 25, 50, 75 %%, final)\n"
        "  --frames DIR       every frame: DIR/<effect>/0000.png (old), 0001.png.. (steps), final.png\n"
        "  --size WxH         picture size (240x160)\n"
        "  --effect-size S    effect size in pixels, 1 or more (8)\n"
        "  --speed MS         effect speed in milliseconds, 0 to 65535 (500)\n"
        "  LIST: comma separated ordinals, ranges (36-41) or display names\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string dir, framesDir;
    int w = 240, h = 160, effectSize = 8, speed = 500;
    std::vector<int> effects;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sheet" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a == "--frames" && i + 1 < argc) {
            framesDir = argv[++i];
        } else if (a == "--size" && i + 1 < argc) {
            if (!ParseSize(argv[++i], w, h)) {
                std::fprintf(stderr, "qeleffects: bad size '%s'\n", argv[i]);
                return 2;
            }
        } else if (a == "--effect-size" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 1, INT_MAX, effectSize)) {
                std::fprintf(stderr, "qeleffects: bad effect size '%s' (1 or more)\n", argv[i]);
                return 2;
            }
        } else if (a == "--speed" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 0, 65535, speed)) {
                std::fprintf(stderr, "qeleffects: bad speed '%s' (0 to 65535 ms)\n", argv[i]);
                return 2;
            }
        } else if (a == "--effects" && i + 1 < argc) {
            if (!ParseEffects(argv[++i], effects)) {
                std::fprintf(stderr, "qeleffects: bad effect list '%s'\n", argv[i]);
                return 2;
            }
        } else {
            return Usage();
        }
    }
    if (dir.empty() && framesDir.empty()) return Usage();
    if (effects.empty())
        for (int e = 0; e < qelEffectCount; ++e) effects.push_back(e);
    if (!dir.empty() && !MakeDirectory(dir)) return 1;
    if (!framesDir.empty() && !MakeDirectory(framesDir)) return 1;

    constexpr int kPanels = 5, kGap = 6;
    const int sheetW = kPanels * w + (kPanels + 1) * kGap, sheetH = h + 2 * kGap;
    TSurface source(w, h), dest(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            source.Dib->Row(y)[x] = NewPicture(x, y, w, h);
        }
    const TqelEffectSelection selection = {qtfPourDown, qtfWipeClockwise, qtfDissolve};
    int index = -1;
    for (int requested : effects) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) dest.Dib->Row(y)[x] = OldPicture(x, y, w, h);
        const int effect = ResolveEffect(requested, &selection, &index);
        const int total = TqelTransitionSteps::CountSteps(effect, w, h, effectSize, speed);
        TImageData sheet;
        sheet.Width = sheetW;
        sheet.Height = sheetH;
        sheet.Pixels.assign(size_t(sheetW) * size_t(sheetH), 0xFF808080u);
        auto paste = [&](int panel) {
            const int ox = kGap + panel * (w + kGap);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) sheet.At(ox + x, kGap + y) = 0xFF000000u | dest.Dib->Row(y)[x];
        };
        // One frame as a picture of its own.
        std::string effectFrames;
        int framesWritten = 0;
        auto frame = [&](const std::string& name) {
            if (effectFrames.empty() || framesWritten > kMaxFrames) return true;
            if (framesWritten++ == kMaxFrames) {
                std::fprintf(stderr, "qeleffects: %s: only the first %d frames are written\n",
                             EffectDisplayName(requested).c_str(), kMaxFrames);
                return true;
            }
            TImageData image;
            image.Width = w;
            image.Height = h;
            image.Pixels.resize(size_t(w) * size_t(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) image.At(x, y) = 0xFF000000u | dest.Dib->Row(y)[x];
            return WritePng((std::filesystem::path(effectFrames) / (name + ".png")).string(), image);
        };
        if (!framesDir.empty()) {
            effectFrames = (std::filesystem::path(framesDir) / EffectDisplayName(requested)).string();
            if (!MakeDirectory(effectFrames)) return 1;
        }
        char number[16];
        if (!frame("0000")) return 1;
        paste(0);
        TqelTransitionSteps steps(effect, w, h, effectSize, speed);
        steps.Prepare(dest.DC, 0, 0);
        auto step = [&] {
            steps.DrawStep(dest.DC, source.DC);
            std::snprintf(number, sizeof number, "%04d", steps.StepsDrawn());
            return frame(number);
        };
        for (int panel = 1; panel <= 3; ++panel) {
            const int target = static_cast<int>((int64_t(total) * panel * 25 + 50) / 100);
            while (steps.StepsDrawn() < target && steps.HasMoreSteps())
                if (!step()) return 1;
            paste(panel);
        }
        while (steps.HasMoreSteps())
            if (!step()) return 1;
        steps.DrawFinalFrame(dest.DC, source.DC);
        if (!frame("final")) return 1;
        paste(4);
        std::string where = effectFrames;
        if (!dir.empty()) {
            const std::string path =
                (std::filesystem::path(dir) / (EffectDisplayName(requested) + ".png")).string();
            if (!WritePng(path, sheet)) return 1;
            where = path + (effectFrames.empty() ? "" : ", " + effectFrames);
        }
        std::printf("%3d %-32s %4d steps, %4d ms apart -> %s\n", requested,
                    EffectDisplayName(requested).c_str(), total, steps.Interval(), where.c_str());
    }
    return 0;
}
