#pragma once
// Which graphic class reads which files, and what kind of picture a block of bytes holds.
//
// The process-wide format list maps file extensions (and class names) to the platform's graphic
// classes; later registrations win, so a program can put its own class in front of a built-in one:
//
//   GraphicFormats()->Add("bmp", "Bitmaps", TMyBitmap::StaticClass(), 0);
//   TGraphicClass c = GraphicClassOfExtension(".BMP");       // TMyBitmap
//
// DetectGraphicFormat names the format of picture bytes from their signature, looking past the 8-byte
// header a database stores in front of pictures in binary fields:
//
//   std::string ext = DetectGraphicFormat(stream);           // "bmp", "jpg", "gif", "png", "emf", ...
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/streams.h"
#include "platform/graphics/bitmap.h"

namespace qel {

struct TqelFileFormat {
    std::string Extension; // lower case, without the dot
    std::string Description;
    TGraphicClass GraphicClass = nullptr;
    int Tag = 0;
};

class TqelFileFormatsList : public TObject {
    QEL_CLASS(TqelFileFormatsList, TObject)
    // The built-in formats: metafiles, enhanced metafiles, icons and bitmaps.
    TqelFileFormatsList();

    int Count() const { return static_cast<int>(FItems.size()); }
    const TqelFileFormat& Items(int index) const;
    // Appends a format; the extension is stored lower-cased and without a leading dot.
    void Add(std::string_view extension, std::string_view description, TGraphicClass graphicClass, int tag);
    // The class of the latest registration of the extension (case-insensitive, a leading dot allowed);
    // null when none.
    TGraphicClass FindByExtension(std::string_view extension) const;
    // The latest registered class of that exact class name; null when none.
    TGraphicClass FindByClassName(std::string_view className) const;

private:
    std::vector<TqelFileFormat> FItems;
};

// The process-wide list, made on first use.
TqelFileFormatsList* GraphicFormats();
TGraphicClass GraphicClassOfExtension(std::string_view extension);

// The extension of the picture format of the stream's bytes from its position on ("bmp", "jpg",
// "gif", "png", "emf", "wmf", "ico"), or "" when it is none of them or shorter than 52 bytes. The
// stream's position is left where it was.
std::string DetectGraphicFormat(TStream& stream);
std::string DetectGraphicFormat(std::string_view bytes);
// Skips a database picture header (the 16-bit words 1 and 0x100 and 4 more bytes) at the stream's
// position; anything else is left unread.
void SkipPictureHeader(TStream& stream);

} // namespace qel
