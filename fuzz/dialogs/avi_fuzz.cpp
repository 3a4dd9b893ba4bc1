// Feeds arbitrary bytes to the AVI clip reader. It either raises EInvalidOperation or gives frames of the
// clip's size. Any crash, sanitizer report or other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/controls/avi_clip.h"
#include "platform/core/exceptions.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const TAviClip clip = ReadAviClip(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& frame : clip.Frames)
            if (frame.size() != static_cast<size_t>(clip.Width) * clip.Height) __builtin_trap();
    } catch (const EInvalidOperation&) {
    }
    return 0;
}
