// qeldemopics: writes the slide-show pictures of the demonstration program.
//   qeldemopics <output folder>
// 101.bmp and 103.bmp are 320 x 215 with 256 colours, 201.bmp and 203.bmp the same scenes at 240 x 180
// with 16 colours.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "scene_painter.h"

// Exits with 2 on a wrong argument count, 1 on a paint or write failure, and 0 once all four files
// are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qeldemopics <output folder>\n");
        return 2;
    }
    struct TPicture {
        const char* Name;
        qeldemopics::TScene Scene;
        int Width, Height, Bits;
    };
    const TPicture pictures[] = {
        {"101.bmp", qeldemopics::TScene::Sunset, 320, 215, 8},
        {"103.bmp", qeldemopics::TScene::Balloons, 320, 215, 8},
        {"201.bmp", qeldemopics::TScene::Sunset, 240, 180, 4},
        {"203.bmp", qeldemopics::TScene::Balloons, 240, 180, 4},
    };
    try {
        for (const TPicture& p : pictures) {
            const auto bytes = qeldemopics::PaintSceneBmp(p.Scene, p.Width, p.Height, p.Bits);
            // The folder is joined with "/" as given. Nothing here creates it, so a missing folder
            // fails at the write check below.
            const std::string path = std::string(argv[1]) + "/" + p.Name;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // Closing before testing makes a failed flush at close count as an error, not only a
            // failed open or write.
            out.close();
            if (!out) {
                std::fprintf(stderr, "qeldemopics: error: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qeldemopics: error: %s\n", e.what());
        return 1;
    }
}
