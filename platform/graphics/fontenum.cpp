// Font family enumeration over fontconfig.
#include "platform/graphics/fontenum.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>

#include "platform/core/strutils.h"
#include "platform/graphics/font.h"

namespace qel {

std::vector<TFontFamily> EnumFontFamilies(HDC dc) {
    bool printer = dc && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
    // Which installed families have outlines: a family with only bitmap faces is a raster font.
    std::map<std::string, bool> scalable; // lower-cased name -> has a scalable face
    if (FcInit()) {
        FcPattern* pat = FcPatternCreate();
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
        FcFontSet* fs = pat && os ? FcFontList(nullptr, pat, os) : nullptr;
        if (fs) {
            for (int i = 0; i < fs->nfont; ++i) {
                FcChar8* fam = nullptr;
                FcBool sc = FcFalse;
                FcPatternGetBool(fs->fonts[i], FC_SCALABLE, 0, &sc);
                for (int k = 0; FcPatternGetString(fs->fonts[i], FC_FAMILY, k, &fam) == FcResultMatch; ++k) {
                    bool& s = scalable[LowerCase(reinterpret_cast<const char*>(fam))];
                    s = s || sc == FcTrue;
                }
            }
            FcFontSetDestroy(fs);
        }
        if (os) FcObjectSetDestroy(os);
        if (pat) FcPatternDestroy(pat);
    }
    std::vector<TFontFamily> out;
    for (const std::string& name : GetFontNames()) {
        auto it = scalable.find(LowerCase(name));
        // Names the system does not have are drawn with a scalable stand-in.
        bool outline = it == scalable.end() || it->second;
        if (printer && !outline) continue;
        out.push_back({name, outline ? uint32_t(TRUETYPE_FONTTYPE) : uint32_t(RASTER_FONTTYPE)});
    }
    std::sort(out.begin(), out.end(),
              [](const TFontFamily& a, const TFontFamily& b) { return a.Name < b.Name; });
    return out;
}

} // namespace qel
