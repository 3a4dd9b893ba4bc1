#pragma once
// Paints the pictures of the demonstration program's sprite samples: balls in five colours, a donut
// turning through a 10 x 6 grid, a blue and a red star, two dogs on a key colour, a background tile
// (bitmaps) and a starry sky (JPEG).
//
//   for (const auto& p : qelspritepics::PaintSpritePictures()) write p.Bytes to <folder>/<p.FileName>
#include <string>
#include <vector>

namespace qelspritepics {

struct TSpritePicture {
    std::string FileName; // the resource name plus ".bmp", or ".jpg" for the sky
    std::string Bytes;    // a whole .bmp (24 bits per pixel) or JPEG file
};

// Every picture, in the order the resources are listed in shell/CMakeLists.txt.
std::vector<TSpritePicture> PaintSpritePictures();

} // namespace qelspritepics
