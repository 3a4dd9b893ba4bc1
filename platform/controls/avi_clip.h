#pragma once
// AVI clips for the animation control: a reader for silent clips of uncompressed (8, 24 or 32 bits) or
// RLE8-compressed frames, a writer of 8-bit clips, and the nine common clips the platform draws itself.
// The reader checks every chunk against its parent and every decoded pixel against the frame, so a damaged
// clip raises EInvalidOperation ("Cannot open AVI: ...") and never reads past its data.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/typeinfo.h"

namespace qel {

QEL_ENUM(TCommonAVI, aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile,
         aviRecycleFile, aviEmptyRecycle, aviDeleteFile)

// A decoded clip: frames of 0x00RRGGBB pixels, top row first.
struct TAviClip {
    int Width = 0;
    int Height = 0;
    uint32_t MicroSecPerFrame = 0;
    std::vector<std::vector<uint32_t>> Frames;
};
TAviClip ReadAviClip(std::string_view bytes);
// An 8-bit AVI file of the given frames (palette indices, top row first), RLE8-compressed or not.
std::string WriteAviClip8(int width, int height, uint32_t microSecPerFrame,
                          const std::vector<uint32_t>& palette,
                          const std::vector<std::vector<uint8_t>>& frames, bool rle8);
// The AVI bytes of a common clip (empty for aviNone), 272 x 60 pixels, drawn by the platform.
std::string CommonAviClip(TCommonAVI clip);

} // namespace qel
