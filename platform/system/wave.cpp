/*
 * Reads RIFF containers and PCM wave audio from a byte span, and writes a minimal wave image.
 * TRiffReader keeps only a view of the bytes: ChunkAt checks one header against a limit, Riff
 * checks the outer chunk, and Children walks the chunks inside a parent. ReadWave uses these to
 * find the first "fmt " and "data" chunks, validates the format and copies whole frames into a
 * TWaveData. Failures throw EInvalidWave through Refuse, and TryReadWave turns that into a
 * boolean.
 */
#include "platform/system/wave.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

// Little-endian reads with no bounds check of their own; every caller has already checked that the
// bytes are present.
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

const FOURCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
const FOURCC kList = MakeFourCC('L', 'I', 'S', 'T');
const FOURCC kWave = MakeFourCC('W', 'A', 'V', 'E');
const FOURCC kFmt = MakeFourCC('f', 'm', 't', ' ');
const FOURCC kData = MakeFourCC('d', 'a', 't', 'a');

// The KSDATAFORMAT_SUBTYPE_PCM identifier after its first two bytes (the format tag).
const uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

[[noreturn]] void Refuse(const std::string& why) {
    throw EInvalidWave("Invalid wave data: " + why);
}

} // namespace

// Up to four characters are used; shorter names are padded with blanks, so "fmt" equals "fmt ".
FOURCC MakeFourCC(std::string_view name) {
    char c[4] = {' ', ' ', ' ', ' '};
    for (size_t i = 0; i < 4 && i < name.size(); ++i) c[i] = name[i];
    return MakeFourCC(c[0], c[1], c[2], c[3]);
}

// Bytes outside printable ASCII show as '?', so error messages stay readable for binary ids.
std::string FourCCText(FOURCC id) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((id >> (8 * i)) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

// The limit is clamped to the data, and the size is compared with limit - DataOffset rather than
// added to the offset, so a size near 2^32 cannot overflow the check. A RIFF or LIST chunk must
// hold at least its 4-byte form type.
std::optional<TRiffChunk> TRiffReader::ChunkAt(size_t offset, size_t limit) const {
    limit = std::min(limit, FBytes.size());
    if (offset > limit || limit - offset < 8) return std::nullopt;
    TRiffChunk c;
    c.Id = Le32(FBytes, offset);
    c.Size = Le32(FBytes, offset + 4);
    c.HeaderOffset = offset;
    c.DataOffset = offset + 8;
    if (c.Size > limit - c.DataOffset) return std::nullopt;
    if (c.Id == kRiff || c.Id == kList) {
        if (c.Size < 4) return std::nullopt;
        c.FormType = Le32(FBytes, c.DataOffset);
    }
    return c;
}

TRiffChunk TRiffReader::Riff(FOURCC formType) const {
    if (FBytes.size() < 12) Refuse("shorter than a RIFF header");
    if (Le32(FBytes, 0) != kRiff) Refuse("no RIFF header");
    auto c = ChunkAt(0, FBytes.size());
    if (!c) Refuse("the RIFF chunk is longer than the data (truncated)");
    // A formType of 0 skips this check; ReadWave checks the form itself to give its own message.
    if (formType && c->FormType != formType) Refuse("the RIFF form is '" + FourCCText(c->FormType) + "'");
    return *c;
}

std::vector<TRiffChunk> TRiffReader::Children(const TRiffChunk& parent) const {
    std::vector<TRiffChunk> out;
    // Children of RIFF and LIST start after the 4-byte form type. For other chunks the walk starts
    // at the data.
    size_t at = parent.DataOffset + ((parent.Id == kRiff || parent.Id == kList) ? 4 : 0);
    size_t end = parent.End();
    while (at < end) {
        if (end - at < 8) Refuse("a chunk header is cut off at offset " + std::to_string(at));
        auto c = ChunkAt(at, end);
        if (!c)
            Refuse("chunk '" + FourCCText(Le32(FBytes, at)) + "' at offset " + std::to_string(at) +
                   " is longer than its parent");
        out.push_back(*c);
        // Chunks start on even offsets: an odd size is followed by a pad byte (which a last chunk
        // may lack).
        at = c->End() + (c->Size & 1);
    }
    return out;
}

uint64_t TWaveData::DurationMs() const {
    if (!Format.SamplesPerSec) return 0;
    uint64_t frames = FrameCount();
    // Rounds up, so a single frame at 44100 Hz gives (1000 + 44099) / 44100 = 1 ms, and 44100
    // frames give exactly 1000.
    return (frames * 1000 + Format.SamplesPerSec - 1) / Format.SamplesPerSec;
}

// An out-of-range frame or channel yields 0 instead of reading outside Samples.
float TWaveData::Sample(size_t frame, unsigned channel) const {
    if (frame >= FrameCount() || channel >= Format.Channels) return 0.0f;
    unsigned bytes = Format.BitsPerSample / 8;
    const uint8_t* p = Samples.data() + frame * Format.BlockAlign + channel * bytes;
    switch (Format.BitsPerSample) {
    // 8-bit samples are unsigned with silence at 128, so 0 maps to -1 and 255 to about 0.99.
    case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16: return static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
    case 24: {
        // The three bytes go into the top of a 32-bit word and are shifted back arithmetically to
        // extend the sign. For example, FF FF FF becomes 0xFFFFFF00, then -1.
        int32_t v =
            static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                 (static_cast<uint32_t>(p[2]) << 24)) >>
            8;
        return static_cast<float>(v / 8388608.0);
    }
    case 32: {
        int32_t v =
            static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
        return static_cast<float>(v / 2147483648.0);
    }
    default: return 0.0f;
    }
}

TWaveData ReadWave(std::span<const uint8_t> bytes) {
    TRiffReader r(bytes);
    TRiffChunk riff = r.Riff();
    if (riff.FormType != kWave) Refuse("the RIFF form is '" + FourCCText(riff.FormType) + "', not 'WAVE'");
    std::optional<TRiffChunk> fmt, data;
    // Only the first "fmt " and the first "data" chunk count; later duplicates are ignored.
    for (const TRiffChunk& c : r.Children(riff)) {
        if (c.Id == kFmt && !fmt) fmt = c;
        if (c.Id == kData && !data) {
            if (!fmt) Refuse("the 'data' chunk comes before the 'fmt ' chunk");
            data = c;
        }
    }
    if (!fmt) Refuse("no 'fmt ' chunk");
    if (!data) Refuse("no 'data' chunk");
    auto f = r.Data(*fmt);
    if (f.size() < 16) Refuse("the 'fmt ' chunk is shorter than 16 bytes");
    uint16_t tag = Le16(f, 0);
    TWaveFormat w;
    w.Channels = Le16(f, 2);
    w.SamplesPerSec = Le32(f, 4);
    w.BlockAlign = Le16(f, 12);
    w.BitsPerSample = Le16(f, 14);
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        // The extensible form needs its full 40-byte description with an extension size of at
        // least 22. Valid bits sit at offset 18 and the sub-format identifier starts at 24 with
        // the PCM tag.
        if (f.size() < 40 || Le16(f, 16) < 22) Refuse("the extensible format description is incomplete");
        uint16_t valid = Le16(f, 18);
        if (valid == 0 || valid > w.BitsPerSample) Refuse("the valid bits do not fit the container");
        if (Le16(f, 24) != WAVE_FORMAT_PCM || std::memcmp(f.data() + 26, kPcmGuidTail, 14) != 0)
            Refuse("the extensible sub-format is not PCM");
    } else if (tag != WAVE_FORMAT_PCM) {
        Refuse("format tag " + std::to_string(tag) + " is not PCM");
    }
    if (w.Channels < 1 || w.Channels > 8) Refuse(std::to_string(w.Channels) + " channels");
    if (w.BitsPerSample != 8 && w.BitsPerSample != 16 && w.BitsPerSample != 24 && w.BitsPerSample != 32)
        Refuse(std::to_string(w.BitsPerSample) + " bits per sample");
    if (w.SamplesPerSec < 1 || w.SamplesPerSec > 768000)
        Refuse(std::to_string(w.SamplesPerSec) + " samples per second");
    // Example: 2 channels of 16 bits need a block align of 4. Because channels and bits are
    // checked first, BlockAlign is never 0 below.
    if (w.BlockAlign != w.Channels * (w.BitsPerSample / 8))
        Refuse("block align " + std::to_string(w.BlockAlign) + " does not match the channels and bits");
    auto d = r.Data(*data);
    TWaveData out;
    out.Format = w;
    // An incomplete last frame is dropped: 10 data bytes at a block align of 4 keep 8.
    size_t usable = d.size() - d.size() % w.BlockAlign;
    out.Samples.assign(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(usable));
    return out;
}

// out is assigned only after ReadWave succeeds, so it is left unchanged on failure. Only
// EInvalidWave is caught; any other exception passes through.
bool TryReadWave(std::span<const uint8_t> bytes, TWaveData& out, std::string* error) {
    try {
        out = ReadWave(bytes);
        return true;
    } catch (const EInvalidWave& e) {
        if (error) *error = e.Message();
        return false;
    }
}

// Writes the format as given, without checking it, and the byte rate is SamplesPerSec times
// BlockAlign.
std::vector<uint8_t> WriteWave(const TWaveFormat& format, std::span<const uint8_t> samples) {
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    size_t pad = samples.size() & 1;
    put32(kRiff);
    // The RIFF size counts "WAVE" (4), the fmt header and body (8+16), the data header (8), the
    // samples and the pad byte.
    put32(static_cast<uint32_t>(4 + 8 + 16 + 8 + samples.size() + pad));
    put32(kWave);
    put32(kFmt);
    put32(16);
    put16(WAVE_FORMAT_PCM);
    put16(format.Channels);
    put32(format.SamplesPerSec);
    put32(format.SamplesPerSec * format.BlockAlign);
    put16(format.BlockAlign);
    put16(format.BitsPerSample);
    put32(kData);
    // The data chunk stores the unpadded sample count; the pad byte after it is only for even
    // alignment.
    put32(static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    if (pad) out.push_back(0);
    return out;
}

} // namespace qel
