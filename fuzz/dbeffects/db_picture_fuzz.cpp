// Feeds arbitrary field bytes to the data-aware image's picture loader: it must show a picture, show
// none, or raise EInvalidGraphic with the picture unchanged, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dbeffects/db_effects_image.h"
#include "platform/core/streams.h"
#include "platform/graphics/picture.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetMaxImagePixels(4 * 1024 * 1024);
    TPicture picture;
    TMemoryStream ms(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        LoadDatabasePicture(&picture, ms);
    } catch (const EInvalidGraphic&) {
        if (picture.GetGraphic()) std::abort(); // a failed load must leave the picture as it was
    }
    return 0;
}
