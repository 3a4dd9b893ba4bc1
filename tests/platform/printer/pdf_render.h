#pragma once
// Reading printed PDF files back in tests: poppler's command-line tools (pdfinfo, pdftoppm -gray)
// and the greyscale pictures pdftoppm writes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qel::testing_pdf {

inline bool HaveTool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

inline std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// A binary greyscale picture (P5) as pdftoppm -gray writes it.
struct TGrey {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
    uint8_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
    // Dark pixels inside a rectangle.
    int Dark(int l, int t, int r, int b) const {
        int n = 0;
        for (int y = std::max(t, 0); y < std::min(b, Height); ++y)
            for (int x = std::max(l, 0); x < std::min(r, Width); ++x) n += At(x, y) < 128;
        return n;
    }
};

inline bool ReadPgm(const std::string& file, TGrey& g) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> g.Width >> g.Height >> maxval) || magic != "P5" || maxval != 255) return false;
    in.get();
    g.Pixels.resize(static_cast<size_t>(g.Width) * g.Height);
    in.read(reinterpret_cast<char*>(g.Pixels.data()), static_cast<std::streamsize>(g.Pixels.size()));
    return static_cast<size_t>(in.gcount()) == g.Pixels.size();
}

// A "Field: value" line of pdfinfo's output.
inline std::string InfoField(const std::string& info, const std::string& field) {
    std::istringstream in(info);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) {
            std::string v = line.substr(field.size() + 1);
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    return {};
}

} // namespace qel::testing_pdf
