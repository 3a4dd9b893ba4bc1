#pragma once
// Font families of a device, with the kind of each as the system reports it: raster (bitmap faces
// only), device (built into a printer) or TrueType (scalable outlines).
//
//   for (const TFontFamily& f : qel::EnumFontFamilies(screenDC))
//       if (f.FontType & qel::TRUETYPE_FONTTYPE) names.push_back(f.Name);
//
// The screen lists every family the text layer can name (the installed ones and the classic names it
// stands in for); a printer device context lists the scalable ones only, since bitmap faces are not
// printed at printer resolution. The PDF printer has no fonts of its own, so no family is a device font.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/gdi.h"

namespace qel {

enum : uint32_t { RASTER_FONTTYPE = 1, DEVICE_FONTTYPE = 2, TRUETYPE_FONTTYPE = 4 };

struct TFontFamily {
    std::string Name;
    uint32_t FontType = 0;
};

// Sorted by name; a null or unknown device context gives the screen's list.
std::vector<TFontFamily> EnumFontFamilies(HDC dc);

} // namespace qel
