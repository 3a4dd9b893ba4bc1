// The font engine: face resolution through fontconfig, realised fonts (FreeType faces at a pixel
// size, with rotation and anti-aliasing settings) and their glyph caches.
#include "platform/graphics/font_engine.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/core/files.h"

#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace qel {

namespace {

// Every path that touches the FreeType library or fontconfig takes this lock: ResolveFace,
// GetFontNames, and face creation and release in TFontInstance. Glyph loading runs under each
// instance's own FMutex, not this one.
std::mutex GFtMutex; // FreeType library and fontconfig calls
// Created on first use by Library(), and only while GFtMutex is held.
FT_Library GFtLibrary = nullptr;
// Counts successful bitmap renders across all instances. It is atomic because Glyph increments it
// under per-instance locks, not under a shared one.
std::atomic<int64_t> GGlyphRenders{0};

// The caller must hold GFtMutex. A failed FT_Init_FreeType leaves the handle null, so the next
// call tries again.
FT_Library Library() {
    if (!GFtLibrary && FT_Init_FreeType(&GFtLibrary) != 0) GFtLibrary = nullptr;
    return GFtLibrary;
}

// Lower-cases byte by byte through unsigned char, which keeps bytes above 127 out of tolower's
// negative range. Cache keys and family comparisons go through it, so both are case-insensitive.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Families tried, in order, for a requested face name.
std::vector<std::string> CandidateFamilies(std::string_view faceName, int pitchAndFamily) {
    // Three-family fallback lists for the sans (kind 0 and default), serif (kind 1) and monospaced
    // (kind 2) cases of the switch below.
    static const std::vector<std::string> sans = {"Liberation Sans", "Arimo", "DejaVu Sans"};
    static const std::vector<std::string> serif = {"Liberation Serif", "Tinos", "DejaVu Serif"};
    static const std::vector<std::string> mono = {"Liberation Mono", "Cousine", "DejaVu Sans Mono"};
    // Maps a lower-cased classic name to the kind the switch below uses: 0 sans, 1 serif, 2
    // monospaced, 3 and 4 a single extra family, 5 a symbol family followed by a sans one.
    static const std::map<std::string, int> classic = {
        {"ms sans serif", 0},   {"microsoft sans serif", 0},
        {"ms shell dlg", 0},    {"ms shell dlg 2", 0},
        {"tahoma", 0},          {"system", 0},
        {"small fonts", 0},     {"segoe ui", 0},
        {"arial", 0},           {"helvetica", 0},
        {"arial narrow", 0},    {"ms serif", 1},
        {"times new roman", 1}, {"times", 1},
        {"tms rmn", 1},         {"roman", 1},
        {"courier new", 2},     {"courier", 2},
        {"fixedsys", 2},        {"terminal", 2},
        {"lucida console", 2},  {"consolas", 2},
        {"verdana", 3},         {"georgia", 4},
        {"symbol", 5},          {"wingdings", 5},
        {"webdings", 5},        {"marlett", 5},
        {"comic sans ms", 3},   {"trebuchet ms", 3},
        {"arial black", 0},     {"impact", 0},
    };
    std::vector<std::string> out;
    if (!faceName.empty()) out.emplace_back(faceName);
    auto it = classic.find(Lower(faceName));
    int kind = -1;
    // Names outside the table fall back on the request's pitch and family bits. Fixed pitch is
    // tested before the family nibble, so FIXED_PITCH | FF_SWISS still yields the monospaced list.
    if (it != classic.end())
        kind = it->second;
    else if ((pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
        kind = 2;
    else if ((pitchAndFamily & 0xF0) == FF_ROMAN)
        kind = 1;
    else
        kind = 0;
    switch (kind) {
    case 1: out.insert(out.end(), serif.begin(), serif.end()); break;
    case 2: out.insert(out.end(), mono.begin(), mono.end()); break;
    case 3: out.push_back("DejaVu Sans"); break;
    case 4: out.push_back("DejaVu Serif"); break;
    case 5:
        out.push_back("OpenSymbol");
        out.push_back("DejaVu Sans");
        break;
    default: out.insert(out.end(), sans.begin(), sans.end()); break;
    }
    // The final fallback is always appended, so the list is never empty and may repeat a family; a
    // repeat only costs one more query.
    out.push_back("DejaVu Sans");
    return out;
}

// One fontconfig query; the match is accepted only when it is really the asked family.
bool MatchFamily(const std::string& family, bool bold, bool italic, TResolvedFace& out) {
    // Fontconfig needs config substitution before default substitution, and both before
    // FcFontMatch. Without them the pattern lacks the defaults that matching relies on.
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // FcFontMatch returns the closest font even when it belongs to another family. That is why the
    // family names are checked below.
    FcPattern* m = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!m) return false;
    bool ok = false;
    std::string want = Lower(family);
    FcChar8* fam = nullptr;
    // A font can carry several family names, so every one is compared case-insensitively against
    // the request.
    for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
        if (Lower(reinterpret_cast<const char*>(fam)) == want) ok = true;
    FcChar8* file = nullptr;
    // A match without a file path counts as failure. On failure `out` is left untouched, so
    // ResolveFace sees an empty File until some candidate succeeds.
    if (ok && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
        out.File = reinterpret_cast<const char*>(file);
        int index = 0;
        // FC_INDEX picks the face within a collection file; it stays 0 when the pattern lacks it.
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        out.Index = index;
        out.Family = family;
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(m, FC_SLANT, 0, &slant);
        // The synthetic flags are set only when the style was asked for and the matched face lacks
        // it. Example: bold is requested and the family's closest face is regular, whose weight is
        // below demibold, so Glyph emboldens the outline.
        out.SyntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
        out.SyntheticItalic = italic && slant == FC_SLANT_ROMAN;
    } else {
        ok = false;
    }
    FcPatternDestroy(m);
    return ok;
}

} // namespace

TResolvedFace ResolveFace(std::string_view faceName, int weight, bool italic, int pitchAndFamily) {
    // Any weight from FW_SEMIBOLD up counts as bold; fontconfig only ever sees bold or regular.
    bool bold = weight >= FW_SEMIBOLD;
    // 0xF3 keeps exactly the bits CandidateFamilies reads (the pitch bits and the family nibble).
    // Example: "Arial", weight 700, upright, pitchAndFamily 0x22 gives the key "arial|bn34".
    std::string key = Lower(faceName) + '|' + (bold ? 'b' : 'n') + (italic ? 'i' : 'n') +
                      std::to_string(pitchAndFamily & 0xF3);
    // The cache has no bound and also stores failed resolutions (empty File), so a missing font is
    // not queried again. It is read and written only under GFtMutex.
    static std::map<std::string, TResolvedFace> cache;
    std::lock_guard<std::mutex> lock(GFtMutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // Runs once, under GFtMutex; FcFini is registered to run at process exit.
    static const bool initialised = [] {
        // fontconfig keeps its configuration until FcFini; release it at exit.
        bool ok = FcInit();
        std::atexit([] { FcFini(); });
        return ok;
    }();
    (void)initialised;
    TResolvedFace face;
    // The first candidate family that fontconfig really resolves wins.
    for (const std::string& family : CandidateFamilies(faceName, pitchAndFamily))
        if (MatchFamily(family, bold, italic, face)) break;
    if (face.File.empty()) {
        // Without fontconfig results, try the usual DejaVu location directly.
        const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        if (FileExists(path)) {
            face.File = path;
            face.Family = "DejaVu Sans";
            // A file found this way has not been checked for weight or slant, so any requested
            // style is synthesised.
            face.SyntheticBold = bold;
            face.SyntheticItalic = italic;
        }
    }
    cache.emplace(key, face);
    return face;
}

std::vector<std::string> GetFontNames() {
    std::set<std::string> names = {"Arial",  "Courier New", "MS Sans Serif",   "Small Fonts", "Symbol",
                                   "System", "Tahoma",      "Times New Roman", "Verdana",     "Wingdings"};
    std::lock_guard<std::mutex> lock(GFtMutex);
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    // An empty pattern lists every installed font. Only the first family name of each font is
    // taken.
    FcFontSet* fs = pat && os ? FcFontList(nullptr, pat, os) : nullptr;
    if (fs) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* fam = nullptr;
            if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch)
                names.insert(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(fs);
    }
    if (os) FcObjectSetDestroy(os);
    if (pat) FcPatternDestroy(pat);
    return {names.begin(), names.end()};
}

int64_t GlyphRenderCount() {
    return GGlyphRenders.load();
}

// ---- realised fonts -------------------------------------------------------------------------------

TFontInstance::TFontInstance(const LOGFONT& lf) : FLogFont(lf) {
    TResolvedFace rf = ResolveFace(lf.lfFaceName, lf.lfWeight, lf.lfItalic != 0, lf.lfPitchAndFamily);
    // An instance always carries a family name, even when no face file was resolved.
    FFamily = rf.Family.empty() ? std::string("DejaVu Sans") : rf.Family;
    FSyntheticBold = rf.SyntheticBold;
    FSyntheticItalic = rf.SyntheticItalic;
    switch (lf.lfQuality) {
    case NONANTIALIASED_QUALITY:
    case DRAFT_QUALITY: FAntialias = false; break;
    default: FAntialias = true; break;
    }
    // lfEscapement is in tenths of a degree, reduced to within one turn. Example: 900 gives 90
    // degrees, so FCos is 0 and FSin is 1.
    double angle = (lf.lfEscapement % 3600) / 10.0 * M_PI / 180.0;
    // Rotated fonts get no integer Advance in Glyph; only the 26.6 vector advances are meaningful
    // for them.
    FRotated = (lf.lfEscapement % 3600) != 0;
    FCos = std::cos(angle);
    FSin = std::sin(angle);
    {
        std::lock_guard<std::mutex> lock(GFtMutex);
        FT_Library lib = Library();
        // If the face cannot be opened, FFace stays null. The metrics then use the defaults below,
        // and Glyph produces blank advances.
        if (lib && !rf.File.empty() && FT_New_Face(lib, rf.File.c_str(), rf.Index, &FFace) != 0)
            FFace = nullptr;
    }
    // Vertical metrics in font units: the Windows metrics of the OS/2 table where present.
    double upem = 2048, winAscent = 1901, winDescent = 483, avgWidth = 1038, lineGap = 0, maxWidth = 2000;
    double ulPos = -130, ulThick = 90, strikePos = 530, strikeSize = 90;
    if (FFace) {
        upem = FFace->units_per_EM ? FFace->units_per_EM : 2048;
        winAscent = FFace->ascender;
        // FreeType's descender is negative below the baseline, so it is negated into a positive
        // depth.
        winDescent = -FFace->descender;
        maxWidth = FFace->bbox.xMax - FFace->bbox.xMin;
        ulPos = FFace->underline_position;
        ulThick = FFace->underline_thickness;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2))) {
            // The OS/2 Windows ascent and descent replace the FreeType values only when their sum
            // is nonzero.
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                winAscent = os2->usWinAscent;
                winDescent = os2->usWinDescent;
            }
            if (os2->xAvgCharWidth > 0) avgWidth = os2->xAvgCharWidth;
            strikePos = os2->yStrikeoutPosition;
            strikeSize = os2->yStrikeoutSize;
        }
        if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_HHEA))) {
            // External leading is whatever the hhea line height adds beyond the Windows cell,
            // clamped at 0. Example: hhea values 1854, -434 and 67 give 2355; against a cell of
            // 2288 the gap is 67 units.
            double natural = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
            lineGap = std::max(0.0, natural - (winAscent + winDescent));
        }
    }
    // Guards the division below against a font whose cell sums to zero.
    double cellUnits = std::max(1.0, winAscent + winDescent);
    LONG h = lf.lfHeight;
    if (h == 0) h = 16;
    // A positive height is the whole cell, so the em is scaled to fit it. Example with the
    // defaults and h = 16: FEm = 16 * 2048 / 2384 ≈ 13.74, ascent lround(12.76) = 13, descent 16 -
    // 13 = 3.
    if (h > 0) {
        FEm = h * upem / cellUnits;
        FAscent = static_cast<int>(std::lround(winAscent * FEm / upem));
        FDescent = std::max(0, static_cast<int>(h) - FAscent);
    } else {
        FEm = std::min<double>(-static_cast<double>(h), 4096);
        FAscent = static_cast<int>(std::lround(winAscent * FEm / upem));
        FDescent = static_cast<int>(std::lround(winDescent * FEm / upem));
    }
    FEm = std::clamp(FEm, 1.0, 4096.0);
    double scale = FEm / upem;
    FHeight = FAscent + FDescent;
    // Internal leading is the part of the cell above the em. In the h = 16 example it is 16 -
    // lround(13.74) = 2.
    FInternalLeading = std::max(0, FHeight - static_cast<int>(std::lround(FEm)));
    FExternalLeading = static_cast<int>(std::lround(lineGap * scale));
    FAveCharWidth = std::max(1, static_cast<int>(std::lround(avgWidth * scale)));
    FMaxCharWidth = std::max(FAveCharWidth, static_cast<int>(std::lround(maxWidth * scale)));
    // FreeType gives the underline position as a negative offset below the baseline; it is negated
    // into a distance down. It and every stroke size are at least 1 pixel.
    FUnderlinePos = std::max(1, static_cast<int>(std::lround(-ulPos * scale)));
    FUnderlineThickness = std::max(1, static_cast<int>(std::lround(ulThick * scale)));
    FStrikePos = std::max(1, static_cast<int>(std::lround(strikePos * scale)));
    FStrikeThickness = std::max(1, static_cast<int>(std::lround(strikeSize * scale)));
    FXScale = 1.0;
    // The stretch factor must be computed from the natural average width before that width is
    // overwritten on the next line. Example: a natural average of 7 and lfWidth 14 give FXScale 2,
    // and the reported average becomes 14.
    if (lf.lfWidth > 0) FXScale = std::clamp(static_cast<double>(lf.lfWidth) / FAveCharWidth, 0.05, 20.0);
    if (lf.lfWidth > 0) FAveCharWidth = lf.lfWidth;
    if (FFace) {
        // The size is in 26.6 fixed point at 72 dpi, so one point is one pixel.
        FT_Set_Char_Size(FFace, 0, static_cast<FT_F26Dot6>(std::lround(FEm * 64)), 72, 72);
        // The 16.16 matrix is rotation times a horizontal stretch: glyphs are widened along their
        // own baseline, then turned.
        FT_Matrix m;
        m.xx = static_cast<FT_Fixed>(std::lround(FCos * FXScale * 65536));
        m.xy = static_cast<FT_Fixed>(std::lround(-FSin * 65536));
        m.yx = static_cast<FT_Fixed>(std::lround(FSin * FXScale * 65536));
        m.yy = static_cast<FT_Fixed>(std::lround(FCos * 65536));
        FT_Set_Transform(FFace, &m, nullptr);
        FFixedPitch = FT_IS_FIXED_WIDTH(FFace);
    }
}

TFontInstance::~TFontInstance() {
    if (FFace) {
        std::lock_guard<std::mutex> lock(GFtMutex);
        // Releasing a face touches library-owned state, so it takes the same lock as creation.
        FT_Done_Face(FFace);
    }
}

const TGlyph& TFontInstance::Glyph(char32_t cp) {
    // Caller holds FMutex.
    if (cp < 128 && FAscii[cp]) return *FAscii[cp];
    auto it = FGlyphs.find(cp);
    if (it != FGlyphs.end()) return it->second;
    TGlyph g;
    // Control characters and DEL are cached as empty glyphs with zero advance, whether or not
    // there is a face.
    if (cp >= 0x20 && cp != 0x7F && FFace) {
        // Characters the face lacks map to glyph index 0, which still loads and renders the face's
        // missing-glyph shape.
        FT_UInt index = FT_Get_Char_Index(FFace, cp);
        FT_Int32 flags = FT_LOAD_DEFAULT | (FAntialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
        if (FT_Load_Glyph(FFace, index, flags) == 0) {
            FT_GlyphSlot slot = FFace->glyph;
            // Both syntheses act on the loaded outline, so they must come before FT_Render_Glyph.
            if (FSyntheticItalic) FT_GlyphSlot_Oblique(slot);
            if (FSyntheticBold) FT_GlyphSlot_Embolden(slot);
            // These advances are 26.6 values with the face transform (rotation and stretch)
            // already applied.
            g.AdvanceX = slot->advance.x;
            g.AdvanceY = slot->advance.y;
            // Rounds the 26.6 advance to whole pixels. Example: 455 becomes (455 + 32) >> 6 = 7.
            if (!FRotated) g.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
            // If rendering fails, the glyph keeps its advances but has no coverage, so layout is
            // unaffected.
            if (FT_Render_Glyph(slot, FAntialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
                const FT_Bitmap& bm = slot->bitmap;
                g.Left = slot->bitmap_left;
                g.Top = slot->bitmap_top;
                g.Width = static_cast<int>(bm.width);
                g.Height = static_cast<int>(bm.rows);
                g.Coverage.resize(static_cast<size_t>(g.Width) * g.Height);
                for (int y = 0; y < g.Height; ++y) {
                    // Rows are walked by pitch, not width, because FreeType pads rows. Mono
                    // bitmaps pack pixels most significant bit first. Example: x = 10 reads bit 5
                    // of byte 1 and expands it to 0 or 255.
                    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                    for (int x = 0; x < g.Width; ++x) {
                        uint8_t v;
                        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                            v = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                        else
                            v = row[x];
                        g.Coverage[static_cast<size_t>(y) * g.Width + x] = v;
                    }
                }
                ++GGlyphRenders;
            }
        }
    } else if (cp >= 0x20 && cp != 0x7F) {
        // No face at all: boxes of half the em width so layout still works.
        g.Advance = std::max(1, static_cast<int>(FEm / 2));
        g.AdvanceX = static_cast<FT_Pos>(g.Advance * 64 * FCos);
        g.AdvanceY = static_cast<FT_Pos>(g.Advance * 64 * FSin);
    }
    // The earlier find missed and the caller holds FMutex, so this always inserts.
    auto [pos, inserted] = FGlyphs.emplace(cp, std::move(g));
    (void)inserted;
    if (cp < 128) FAscii[cp] = &pos->second;
    return pos->second;
}

int TFontInstance::AdvanceOf(char32_t cp) {
    // Locks FMutex itself, so it must not be called by code that already holds that std::mutex.
    std::lock_guard<std::mutex> lock(FMutex);
    return Glyph(cp).Advance;
}

std::shared_ptr<TFontInstance> TFontInstance::Get(const LOGFONT& lf) {
    // The key is the raw bytes of every field before lfFaceName plus the lower-cased face name.
    // Face names therefore match case-insensitively, and bytes after the name's terminator are
    // ignored.
    std::string key(reinterpret_cast<const char*>(&lf), offsetof(LOGFONT, lfFaceName));
    key += Lower(lf.lfFaceName);
    // This cache lock is held while the constructor takes GFtMutex, so the lock order is this
    // mutex, then GFtMutex.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<TFontInstance>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto inst = std::make_shared<TFontInstance>(lf);
    // Past 512 entries the whole cache is dropped. Instances held elsewhere survive, but the next
    // request for the same LOGFONT builds a fresh one.
    if (cache.size() > 512) cache.clear(); // realised fonts in use stay alive through their handles
    cache.emplace(key, inst);
    return inst;
}

void TFontInstance::FillMetrics(TEXTMETRIC& tm) const {
    // Zeroing first leaves every field not set below at 0.
    tm = TEXTMETRIC{};
    tm.tmHeight = FHeight;
    tm.tmAscent = FAscent;
    tm.tmDescent = FDescent;
    tm.tmInternalLeading = FInternalLeading;
    tm.tmExternalLeading = FExternalLeading;
    tm.tmAveCharWidth = FAveCharWidth;
    tm.tmMaxCharWidth = FMaxCharWidth;
    // A weight of 0 is reported as FW_NORMAL.
    tm.tmWeight = FLogFont.lfWeight ? FLogFont.lfWeight : FW_NORMAL;
    tm.tmItalic = FLogFont.lfItalic ? 1 : 0;
    tm.tmUnderlined = FLogFont.lfUnderline ? 1 : 0;
    tm.tmStruckOut = FLogFont.lfStrikeOut ? 1 : 0;
    // DEFAULT_CHARSET is reported as ANSI_CHARSET; other charsets pass through.
    tm.tmCharSet = FLogFont.lfCharSet == DEFAULT_CHARSET ? BYTE(ANSI_CHARSET) : FLogFont.lfCharSet;
    // The platform's bit is set for variable-pitch fonts.
    tm.tmPitchAndFamily = static_cast<BYTE>((FFixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                            TMPF_TRUETYPE | (FLogFont.lfPitchAndFamily & 0xF0));
}

} // namespace qel
