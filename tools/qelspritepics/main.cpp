// qelspritepics: writes the pictures of the sprite samples of the demonstration program.
//   qelspritepics <output folder>
// One .bmp per bitmap resource ("DEMO510_BALL_B.bmp", ...) and "DEMO510_BACK_STARS.jpg".
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "sprite_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qelspritepics <output folder>\n");
        return 2;
    }
    try {
        for (const qelspritepics::TSpritePicture& p : qelspritepics::PaintSpritePictures()) {
            const std::string path = std::string(argv[1]) + "/" + p.FileName;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(p.Bytes.data(), static_cast<std::streamsize>(p.Bytes.size()));
            out.close();
            if (!out) {
                std::fprintf(stderr, "qelspritepics: error: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelspritepics: error: %s\n", e.what());
        return 1;
    }
}
