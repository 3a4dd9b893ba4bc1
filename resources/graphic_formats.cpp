/*
 * Keeps a process-wide registry that maps file extensions and class names to graphic classes, and
 * names a picture format from the signature in its bytes. The registry is a vector searched from
 * its end, so a later Add shadows an earlier entry without removing it. Detection reads a fixed
 * 52-byte prefix, may step over an 8-byte database picture header, and tests signatures in a fixed
 * order where the first match wins.
 */
#include "resources/graphic_formats.h"

#include <cstring>
#include <memory>

#include "platform/core/exceptions.h"
#include "platform/core/strutils.h"
#include "platform/graphics/images.h"
#include "platform/graphics/metafile.h"

namespace qel {

namespace {
// Strips at most one leading dot, then lower-cases: ".BMP" gives "bmp" and "..bmp" gives ".bmp".
std::string Normalise(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    return LowerCase(extension);
}

// Both readers build little-endian values byte by byte, so the host's byte order and alignment
// don't matter; the caller must supply 2 or 4 readable bytes.
uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t DWord(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Only the first two words are tested; the other 4 header bytes are ignored.
bool IsPictureHeader(const uint8_t* p) {
    return Word(p) == 1 && Word(p + 2) == 0x100;
}
} // namespace

QEL_IMPLEMENT_CLASS(TqelFileFormatsList)

TqelFileFormatsList::TqelFileFormatsList() {
    Add("wmf", "Metafiles", TMetafile::StaticClass(), 0);
    Add("emf", "Enhanced Metafiles", TMetafile::StaticClass(), 0);
    Add("ico", "Icons", TIcon::StaticClass(), 0);
    Add("bmp", "Bitmaps", TBitmap::StaticClass(), 0);
}

const TqelFileFormat& TqelFileFormatsList::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

void TqelFileFormatsList::Add(std::string_view extension, std::string_view description,
                              TGraphicClass graphicClass, int tag) {
    FItems.push_back({Normalise(extension), std::string(description), graphicClass, tag});
}

TGraphicClass TqelFileFormatsList::FindByExtension(std::string_view extension) const {
    const std::string ext = Normalise(extension);
    // Walking backwards makes the newest registration win.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (it->Extension == ext) return it->GraphicClass;
    return nullptr;
}

TGraphicClass TqelFileFormatsList::FindByClassName(std::string_view className) const {
    // Entries registered with a null class are skipped rather than dereferenced.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (it->GraphicClass && it->GraphicClass->Name == className) return it->GraphicClass;
    return nullptr;
}

TqelFileFormatsList* GraphicFormats() {
    // A function-local static is built once on the first call and lives until exit; the pointer is
    // mutable so callers can Add.
    static const std::unique_ptr<TqelFileFormatsList> list = std::make_unique<TqelFileFormatsList>();
    return list.get();
}

TGraphicClass GraphicClassOfExtension(std::string_view extension) {
    return GraphicFormats()->FindByExtension(extension);
}

std::string DetectGraphicFormat(std::string_view bytes) {
    if (bytes.size() < 52) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // 52 bytes always hold the 8-byte header and the 44 bytes after it.
    if (IsPictureHeader(p)) p += 8;
    static constexpr uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The first matching test wins; the icon test comes last because it is the loosest, checking
    // only that the second word is below 2.
    if (Word(p) == 0x4D42) return "bmp";
    if (Word(p) == 0xD8FF) return "jpg";
    if (std::memcmp(p, "GIF", 3) == 0) return "gif";
    if (std::memcmp(p, kPng, 8) == 0) return "png";
    if (DWord(p + 40) == 0x464D4520) return "emf";
    if (DWord(p) == 0x9AC6CDD7) return "wmf";
    if (Word(p + 2) < 2) return "ico";
    return {};
}

std::string DetectGraphicFormat(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t head[52];
    const int64_t got = stream.Read(head, sizeof head);
    // The position is restored before the length check, so a short stream is also left where it
    // was.
    stream.Seek(start, soBeginning);
    if (got < static_cast<int64_t>(sizeof head)) return {};
    return DetectGraphicFormat(std::string_view(reinterpret_cast<const char*>(head), sizeof head));
}

void SkipPictureHeader(TStream& stream) {
    const int64_t start = stream.Position();
    if (stream.Size() - start < 8) return;
    uint8_t head[8];
    stream.ReadBuffer(head, 8);
    // A prefix that is not a header is given back, so the caller reads those bytes again.
    if (!IsPictureHeader(head)) stream.Seek(start, soBeginning);
}

} // namespace qel
