#pragma once
// Reading RIFF files by chunk and PCM wave data from them. Every length is checked against the bytes
// that are really there: a chunk may not reach past its parent or the end of the data, so malformed
// or truncated waves are refused with EInvalidWave (naming the fault), never read past their end.
//
//   qel::TWaveData w = qel::ReadWave(bytes);          // EInvalidWave when unusable
//   w.Format.Channels, w.Format.SamplesPerSec, w.Format.BitsPerSample, w.FrameCount()
//   qel::TRiffReader r(bytes);                        // walking chunks directly
//   if (auto riff = r.FindRiff(qel::MakeFourCC("WAVE"))) for (auto ck : r.Children(*riff)) ...
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.h"

namespace qel {

QEL_DECLARE_EXCEPTION(EInvalidWave, Exception);

using FOURCC = uint32_t;
constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<uint8_t>(a)) |
           (static_cast<FOURCC>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<uint8_t>(d)) << 24);
}
// "WAVE", "fmt " (shorter names are padded with blanks).
FOURCC MakeFourCC(std::string_view name);
std::string FourCCText(FOURCC id);

// One chunk: its id, the form type of a "RIFF" or "LIST" chunk, and where its data lies.
struct TRiffChunk {
    FOURCC Id = 0;
    FOURCC FormType = 0; // RIFF and LIST chunks only
    uint32_t Size = 0;   // data size as stored (form type included for RIFF/LIST)
    size_t HeaderOffset = 0;
    size_t DataOffset = 0; // first byte after the 8-byte header
    size_t End() const { return DataOffset + Size; }
};

class TRiffReader {
public:
    explicit TRiffReader(std::span<const uint8_t> bytes) : FBytes(bytes) {}
    // The chunk whose header starts at `offset` and whose data ends within `limit`; nothing when the
    // header or data would reach past it.
    std::optional<TRiffChunk> ChunkAt(size_t offset, size_t limit) const;
    // The outer "RIFF" chunk when its form type is `formType` (0 takes any); raises EInvalidWave when
    // the bytes do not start with a complete RIFF chunk.
    TRiffChunk Riff(FOURCC formType = 0) const;
    // The chunks inside a RIFF or LIST chunk, in order; raises EInvalidWave for a chunk that does not
    // fit in its parent.
    std::vector<TRiffChunk> Children(const TRiffChunk& parent) const;
    std::span<const uint8_t> Data(const TRiffChunk& chunk) const {
        return FBytes.subspan(chunk.DataOffset, chunk.Size);
    }
    std::span<const uint8_t> Bytes() const { return FBytes; }

private:
    std::span<const uint8_t> FBytes;
};

enum : uint16_t { WAVE_FORMAT_PCM = 1, WAVE_FORMAT_EXTENSIBLE = 0xFFFE };

struct TWaveFormat {
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint16_t BitsPerSample = 0; // 8 (unsigned), 16, 24 or 32 (signed)
    uint16_t BlockAlign = 0;    // bytes per frame
    bool operator==(const TWaveFormat&) const = default;
};

// PCM wave data: the format and the sample bytes (copied out of the file image).
struct TWaveData {
    TWaveFormat Format;
    std::vector<uint8_t> Samples;
    size_t FrameCount() const { return Format.BlockAlign ? Samples.size() / Format.BlockAlign : 0; }
    // Playing time in milliseconds (rounded up).
    uint64_t DurationMs() const;
    // One sample as a value in [-1, 1).
    float Sample(size_t frame, unsigned channel) const;
};

// Reads a complete RIFF WAVE image: a "fmt " chunk describing PCM (plain or extensible) with 1 to 8
// channels of 8, 16, 24 or 32 bits at 1 Hz to 768 kHz, then a "data" chunk. An incomplete last frame
// is dropped. Anything else raises EInvalidWave.
TWaveData ReadWave(std::span<const uint8_t> bytes);
// The same, answering false (with the reason) instead of raising.
bool TryReadWave(std::span<const uint8_t> bytes, TWaveData& out, std::string* error = nullptr);
// A RIFF WAVE image of PCM data (tests, tools).
std::vector<uint8_t> WriteWave(const TWaveFormat& format, std::span<const uint8_t> samples);

} // namespace qel
