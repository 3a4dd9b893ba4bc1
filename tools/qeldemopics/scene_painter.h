#pragma once
// Paints the two slide-show scenes of the demonstration program (a sunset over a bay and hot-air
// balloons over hills) at any size and writes them as palette BMP files: 256 colours (a 6 x 6 x 6
// colour cube with ordered dithering) or the 16 standard colours (ordered dithering to the nearest).
//
//   auto bmp = qeldemopics::PaintSceneBmp(qeldemopics::TScene::Balloons, 320, 215, 8);
//   // bmp holds a whole .bmp file: file header, info header, palette, bottom-up rows
#include <cstdint>
#include <vector>

namespace qeldemopics {

enum class TScene { Sunset, Balloons };

// The scene as a complete BMP file of `bitsPerPixel` 8 or 4 (throws std::invalid_argument otherwise,
// or for a size outside 1..4096).
std::vector<std::uint8_t> PaintSceneBmp(TScene scene, int width, int height, int bitsPerPixel);

} // namespace qeldemopics
