// Reads form files that describe a sprite list and its sprites into a list, then writes the list back.
// A crash, a sanitizer report, an exception of another kind than the platform's, or a refused file that
// leaves sprites behind is a finding. Seed inputs: seeds/*.qfm.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/controls/forms.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"
#include "sprites/bitmap_sprites.h"
#include "sprites/effect_sprites.h"
#include "sprites/shape_sprite.h"
#include "sprites/text_sprite.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        EnsureApplication();
        StartBackend("headless", 640, 480);
        RegisterClasses({TqelSpriteList::StaticClass(), TqelBitmapSprite::StaticClass(),
                         TqelShapeSprite::StaticClass(), TqelTextSprite::StaticClass(),
                         TqelEffectSprite::StaticClass(), TqelBitmapSpriteFactory::StaticClass()});
        return true;
    }();
    (void)started;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TqelSpriteList list(nullptr);
    try {
        ReadComponentText(text, &list, "fuzz.qfm");
    } catch (const Exception&) {
        // Nothing half-built: a refused file leaves no sprite in the list or among its components.
        if (list.Count() != 0 || list.ComponentCount() != 0) __builtin_trap();
        return 0;
    }
    try {
        WriteComponent(&list);
    } catch (const EWriteError&) {
    }
    return 0;
}
