#pragma once
// The bitmap resources of the check list box and the font combo box, drawn when the program starts:
// the check glyphs "QELBMSCHECK" ... "QELBMFCHECKWIN" (two cells side by side, checked then
// unchecked; grey 808080 is the ground and magenta FF00FF the mark, which the list box recolours) and
// the font marks "QEL_FONT_TRUETYPE" and "QEL_FONT_PRINTER" (13 x 13 on a fuchsia ground).
//
//   TBitmap b;  b.LoadFromResourceName(nullptr, "QELBMSCROSS");   // 26 x 13
#include <string>

namespace qel {

// Registers the resources (once; later calls do nothing). Runs at program start by itself.
void QelRegisterListGlyphs();

// The BMP file bytes of a 24-bit picture given pixel by pixel (0x00RRGGBB), top row first.
std::string QelEncodeBmp24(int width, int height, const unsigned* pixels);

} // namespace qel
