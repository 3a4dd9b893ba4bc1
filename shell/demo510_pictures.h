#pragma once
// The pictures of the sprite samples, drawn by the program and registered as its "DEMO510_*" resources
// (bitmaps, and the JPEG "DEMO510_BACK_STARS" as an RCDATA resource), so the program carries no picture
// files: balls in five colours, a donut turning through a 10 x 6 grid, two stars, two dogs, a tile and a
// starry sky.
#include <string>

namespace qel {

// Registers every "DEMO510_*" picture once (later calls do nothing).
void RegisterDemo510Pictures();

} // namespace qel
