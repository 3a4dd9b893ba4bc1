// Reading wave files by chunk, the table of malformed waves, and the recorded playback of valid ones.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/resources.h"
#include "platform/system/mmio.h"
#include "platform/system/sound.h"
#include "system_fixture.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends v little-endian, lowest byte first: 0x12345678 becomes 78 56 34 12.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutId(Bytes& b, const char* id) {
    b.insert(b.end(), id, id + 4);
}
// Lays out a RIFF chunk: a four-byte id, the 32-bit size of data, the data, and a zero pad byte
// after odd-sized data. The size never counts the pad, and pad = false builds a chunk without it.
Bytes Chunk(const char* id, const Bytes& data, bool pad = true) {
    Bytes b;
    PutId(b, id);
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (pad && (data.size() & 1)) b.push_back(0);
    return b;
}
// Builds the 16-byte fmt body. Block align defaults to channels times bytes per sample, e.g. 2 ×
// 16 / 8 = 4, and the byte rate is rate × align. A blockAlign of 0 or more overrides the default,
// which the malformed cases use.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
    Bytes f;
    uint16_t align =
        blockAlign >= 0 ? static_cast<uint16_t>(blockAlign) : static_cast<uint16_t>(channels * (bits / 8));
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    return f;
}
// Wraps form and chunks in a RIFF header whose size counts the form id and all chunks. sizeDelta
// shifts that size, e.g. -1 states one byte less than the chunks take.
Bytes Riff(const char* form, const std::vector<Bytes>& chunks, int sizeDelta = 0) {
    Bytes body;
    PutId(body, form);
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + sizeDelta));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
// Builds an fmt body with tag 0xFFFE, followed by the extension size cb, the valid bits, a channel
// mask of 3, and a sub-format. The sub-format starts with 1 for PCM or 3 otherwise and ends in the
// fixed 14 bytes. A cb below 22 claims an extension shorter than what is written.
Bytes Extensible(uint16_t channels, uint32_t rate, uint16_t bits, bool pcm = true, uint16_t cb = 22) {
    Bytes f = Fmt(0xFFFE, channels, rate, bits);
    Put16(f, cb);
    Put16(f, bits); // valid bits
    Put32(f, 3);    // channel mask
    Put16(f, pcm ? 1 : 3);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.insert(f.end(), tail, tail + 14);
    return f;
}
// Samples that differ per frame and channel, as bytes of the given width.
Bytes Ramp(size_t frames, unsigned channels, unsigned bits) {
    Bytes b;
    for (size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned k = 0; k < bits / 8; ++k)
                b.push_back(static_cast<uint8_t>(i * 7 + c * 31 + k * 3 + 1));
    return b;
}

// Round-trips 4 widths × 3 channel counts × 4 rates, 48 formats with 101 frames each, through
// WriteWave and ReadWave.
TEST(Waves, EveryPcmFormatReads) {
    for (uint16_t bits : {8, 16, 24, 32})
        for (uint16_t channels : {1, 2, 6})
            for (uint32_t rate : {8000u, 22050u, 44100u, 96000u}) {
                TWaveFormat f{channels, rate, bits, static_cast<uint16_t>(channels * bits / 8)};
                Bytes samples = Ramp(101, channels, bits);
                TWaveData w = ReadWave(WriteWave(f, samples));
                EXPECT_EQ(w.Format, f);
                EXPECT_EQ(w.Samples, samples);
                EXPECT_EQ(w.FrameCount(), 101u);
                // Duration rounds up: 101 frames at 8000 Hz is 12.625 ms, and (101000 + 7999) /
                // 8000 gives 13.
                EXPECT_EQ(w.DurationMs(), (101u * 1000 + rate - 1) / rate);
            }
}

// 8-bit samples are unsigned around 0x80, and wider ones are signed little-endian; each is scaled
// by its full range. So 0xC0 gives (192 − 128) / 128 = 0.5, and 16-bit 0xFFFF, which is −1, gives
// −1 / 32768.
TEST(Waves, SampleValuesOfEachWidth) {
    struct Case {
        uint16_t Bits;
        Bytes Sample;
        float Value;
    } cases[] = {
        {8, {0x00}, -1.0f},
        {8, {0x80}, 0.0f},
        {8, {0xC0}, 0.5f},
        {16, {0x00, 0x80}, -1.0f},
        {16, {0x00, 0x40}, 0.5f},
        {16, {0xFF, 0xFF}, -1.0f / 32768},
        {24, {0x00, 0x00, 0x80}, -1.0f},
        {24, {0x00, 0x00, 0xC0}, -0.5f},
        {32, {0x00, 0x00, 0x00, 0x40}, 0.5f},
        {32, {0x00, 0x00, 0x00, 0x80}, -1.0f},
    };
    for (const auto& c : cases) {
        TWaveData w = ReadWave(WriteWave({1, 8000, c.Bits, static_cast<uint16_t>(c.Bits / 8)}, c.Sample));
        EXPECT_FLOAT_EQ(w.Sample(0, 0), c.Value) << c.Bits;
        // Frame 1 is past the single frame, so Sample gives 0 instead of failing.
        EXPECT_EQ(w.Sample(1, 0), 0.0f); // past the end
    }
}

TEST(Waves, OtherChunksPaddingAndPartialFrames) {
    Bytes data = {1, 2, 3, 4, 5}; // two 16-bit mono frames and a stray byte
    // The LIST and fact chunks are skipped. The LIST body has five bytes, so Chunk pads it, and
    // the reader must step over the pad to find fmt.
    Bytes image = Riff("WAVE", {Chunk("LIST", {'I', 'N', 'F', 'O', 'a'}), Chunk("fmt ", Fmt(1, 1, 8000, 16)),
                                Chunk("fact", {4, 0, 0, 0}), Chunk("data", data)});
    TWaveData w = ReadWave(image);
    EXPECT_EQ(w.FrameCount(), 2u);
    // The odd fifth byte is not a full frame and is dropped from Samples.
    EXPECT_EQ(w.Samples, (Bytes{1, 2, 3, 4}));
    // A last odd chunk without its pad byte still reads.
    Bytes nopad = Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {9, 8, 7}, false)});
    EXPECT_EQ(ReadWave(nopad).Samples, (Bytes{9, 8, 7}));
    // Extensible PCM.
    EXPECT_EQ(ReadWave(Riff("WAVE", {Chunk("fmt ", Extensible(2, 48000, 24)), Chunk("data", Ramp(3, 2, 24))}))
                  .FrameCount(),
              3u);
}

TEST(Waves, MalformedWavesAreRefused) {
    // good has a 12-byte RIFF header, an fmt chunk of 8 + 16 bytes, and then the data chunk, whose
    // size field sits at offset 40. Offset 4 holds the RIFF size.
    Bytes good = Riff("WAVE", {Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", Ramp(10, 2, 16))});
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    Bytes hugeChunk = good;
    std::memset(hugeChunk.data() + 40, 0xFF, 4); // data size 0xFFFFFFFF
    Bytes hugeRiff = good;
    std::memset(hugeRiff.data() + 4, 0xFF, 4);
    struct Case {
        const char* Name;
        Bytes Image;
        const char* Why;
    } cases[] = {
        {"empty", {}, "shorter than a RIFF header"},
        {"eleven bytes", cut(11), "shorter than a RIFF header"},
        {"not RIFF",
         [&] {
             Bytes b = good;
             b[3] = 'X';
             return b;
         }(),
         "no RIFF header"},
        {"cut in the header of fmt", cut(16), "longer than the data"},
        {"cut in the samples", cut(good.size() - 3), "longer than the data"},
        {"RIFF size past the end", hugeRiff, "longer than the data"},
        {"data size past the end", hugeChunk, "longer than its parent"},
        {"RIFF size below its chunks",
         Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {1, 2})}, -1),
         "longer than its parent"},
        {"trailing half header",
         Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {1, 2}), {'j', 'u', 'n', 'k'}}),
         "header is cut off"},
        {"another form", Riff("AVI ", {Chunk("fmt ", Fmt(1, 1, 8000, 8))}), "not 'WAVE'"},
        {"no fmt", Riff("WAVE", {Chunk("data", {1, 2})}), "before the 'fmt '"},
        {"no data", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8000, 8))}), "no 'data' chunk"},
        {"no chunks", Riff("WAVE", {}), "no 'fmt ' chunk"},
        {"short fmt",
         Riff("WAVE",
              {Chunk("fmt ", {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0}), Chunk("data", {1})}),
         "shorter than 16 bytes"},
        {"float samples", Riff("WAVE", {Chunk("fmt ", Fmt(3, 1, 8000, 32)), Chunk("data", Bytes(8))}),
         "not PCM"},
        {"ADPCM", Riff("WAVE", {Chunk("fmt ", Fmt(2, 1, 8000, 4, 256)), Chunk("data", Bytes(8))}), "not PCM"},
        {"no channels", Riff("WAVE", {Chunk("fmt ", Fmt(1, 0, 8000, 16, 2)), Chunk("data", Bytes(8))}),
         "0 channels"},
        {"nine channels", Riff("WAVE", {Chunk("fmt ", Fmt(1, 9, 8000, 8)), Chunk("data", Bytes(18))}),
         "9 channels"},
        {"12 bits", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8000, 12, 2)), Chunk("data", Bytes(8))}),
         "12 bits"},
        {"no rate", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 0, 16)), Chunk("data", Bytes(8))}),
         "0 samples per second"},
        {"block align", Riff("WAVE", {Chunk("fmt ", Fmt(1, 2, 8000, 16, 3)), Chunk("data", Bytes(12))}),
         "block align"},
        {"extensible float",
         Riff("WAVE", {Chunk("fmt ", Extensible(2, 8000, 16, false)), Chunk("data", Bytes(8))}), "not PCM"},
        {"extensible short",
         Riff("WAVE", {Chunk("fmt ", Extensible(2, 8000, 16, true, 4)), Chunk("data", Bytes(8))}),
         "incomplete"},
    };
    // Records every play, so the end of the test can check that no rejected image reached the
    // sink.
    auto sink = std::make_shared<TRecordingSoundSink>();
    auto previous = SetSoundSink(sink);
    for (const auto& c : cases) {
        try {
            // Acceptance counts as a failure; a rejection must carry the case's reason in its
            // message.
            ReadWave(c.Image);
            ADD_FAILURE() << c.Name << " was accepted";
        } catch (const EInvalidWave& e) {
            EXPECT_NE(e.Message().find(c.Why), std::string::npos) << c.Name << ": " << e.Message();
        }
        // PlayWave receives the whole vector and must return false for each image without playing
        // anything.
        EXPECT_FALSE(PlayWave(c.Image, SND_ASYNC | SND_NODEFAULT)) << c.Name;
        // sndPlaySound with SND_MEMORY gets only a pointer. So it is tried only on images whose
        // RIFF size field, read as a little-endian value below 65536, covers exactly the bytes
        // present; e.g. an image of 8 + 44 bytes must state 44.
        if (c.Image.size() >= 8 && c.Image.size() == 8 + size_t(c.Image[4] | c.Image[5] << 8) &&
            c.Image[6] == 0 && c.Image[7] == 0) {
            EXPECT_FALSE(sndPlaySound(c.Image.data(), SND_ASYNC | SND_NODEFAULT | SND_MEMORY)) << c.Name;
        }
    }
    EXPECT_TRUE(sink->Records().empty()); // nothing played, not even a default sound
    SetSoundSink(previous);
}

TEST(Waves, MultimediaFileFunctionsWalkTheChunks) {
    // The LIST chunk before fmt makes the FINDCHUNK search skip a chunk.
    Bytes image = Riff("WAVE", {Chunk("LIST", {'I', 'N', 'F', 'O'}), Chunk("fmt ", Fmt(1, 1, 8000, 16)),
                                Chunk("data", {1, 2, 3, 4})});
    MMIOINFO info;
    // FOURCC_MEM reads from pchBuffer, cchBuffer bytes long, instead of from a file.
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char*>(image.data());
    info.cchBuffer = static_cast<int32_t>(image.size());
    HMMIO h = mmioOpen(nullptr, &info, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    // A RIFF chunk's size does not include its own 8-byte header.
    EXPECT_EQ(riff.cksize, image.size() - 8);
    MMCKINFO fmt;
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(fmt.cksize, 16u);
    char buf[32];
    EXPECT_EQ(mmioRead(h, buf, 16), 16);
    EXPECT_EQ(buf[0], 1);
    // Ascending moves past the rest of fmt, so the next FINDCHUNK search starts after it.
    EXPECT_EQ(mmioAscend(h, &fmt, 0), MMSYSERR_NOERROR);
    MMCKINFO data;
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioRead(h, buf, 32), 4); // never past the end
    MMCKINFO none;
    none.ckid = mmioFOURCC('n', 'o', 'n', 'e');
    // A search that finds no matching chunk inside riff reports MMIOERR_CHUNKNOTFOUND.
    EXPECT_EQ(mmioDescend(h, &none, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    // A closed handle is invalid, so closing it again reports MMSYSERR_INVALHANDLE.
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_INVALHANDLE);

    // Text bytes and a truncated RIFF have no WAVE form to descend into.
    for (Bytes bad : {Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
                      Bytes(image.begin(), image.end() - 1)}) {
        info.pchBuffer = reinterpret_cast<char*>(bad.data());
        info.cchBuffer = static_cast<int32_t>(bad.size());
        HMMIO b = mmioOpen(nullptr, &info, MMIO_READ);
        ASSERT_NE(b, nullptr);
        MMCKINFO r;
        r.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        EXPECT_EQ(mmioDescend(b, &r, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
        mmioClose(b, 0);
    }
    MMIOINFO missing;
    // Opening a missing file returns null and leaves the reason in wErrorRet.
    EXPECT_EQ(mmioOpen("/nonexistent/qel.wav", &missing, MMIO_READ), nullptr);
    EXPECT_EQ(missing.wErrorRet, MMIOERR_FILENOTFOUND);
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override { Previous = SetSoundSink(Sink); }
    void TearDown() override { SetSoundSink(Previous); }
    std::shared_ptr<TRecordingSoundSink> Sink = std::make_shared<TRecordingSoundSink>();
    std::shared_ptr<TSoundSink> Previous;
    // The clock starts at 5000, the base of the StartedAt and StoppedAt values below.
    TManualClockScope Clock{5000};
};

TEST_F(Playback, EachPcmFormatIsRecordedWithItsTime) {
    struct Case {
        uint16_t Bits, Channels;
        uint32_t Rate;
        size_t Frames;
        uint64_t Ms;
    } cases[] = {
        {8, 1, 8000, 800, 100},    {8, 2, 11025, 11025, 1000}, {16, 1, 22050, 2205, 100},
        {16, 2, 44100, 4410, 100}, {24, 2, 48000, 480, 10},    {32, 1, 96000, 96001, 1001},
    };
    // Durations round up to whole milliseconds: 800 frames at 8000 Hz is 100 ms, and 96001 frames
    // at 96000 Hz is 1000.01 ms, recorded as 1001.
    uint32_t flags = SND_ASYNC | SND_NODEFAULT | SND_MEMORY;
    for (const auto& c : cases) {
        TWaveFormat f{c.Channels, c.Rate, c.Bits, static_cast<uint16_t>(c.Channels * c.Bits / 8)};
        Bytes samples = Ramp(c.Frames, c.Channels, c.Bits);
        Bytes image = WriteWave(f, samples);
        uint64_t start = Clock->Milliseconds();
        ASSERT_TRUE(sndPlaySound(image.data(), flags)) << c.Bits << "/" << c.Channels;
        std::fill(image.begin(), image.end(), 0); // the caller may reuse its bytes at once
        // Each play adds one record. Its Checksum must equal SoundChecksum of the original
        // samples, even though the image was just zeroed.
        auto r = Sink->Records().back();
        EXPECT_EQ(r.Format, f);
        EXPECT_EQ(r.Frames, c.Frames);
        EXPECT_EQ(r.DurationMs, c.Ms);
        EXPECT_EQ(r.StartedAt, start);
        EXPECT_FALSE(r.Loop);
        EXPECT_FALSE(r.Sync);
        EXPECT_EQ(r.Checksum, SoundChecksum(samples));
        // One millisecond before the end the sound still plays. At the end it has stopped by
        // itself, leaving StoppedAt 0.
        Clock->Advance(c.Ms - 1);
        EXPECT_TRUE(SoundPlaying());
        Clock->Advance(1);
        EXPECT_FALSE(SoundPlaying());
        EXPECT_EQ(Sink->Records().back().StoppedAt, 0u); // ended by itself
    }
    EXPECT_EQ(Sink->Records().size(), std::size(cases));
}

TEST_F(Playback, LoopStopReplaceAndNoStop) {
    Bytes a = WriteWave({1, 8000, 8, 1}, Ramp(800, 1, 8));       // 100 ms
    Bytes b = WriteWave({1, 8000, 16, 2}, Ramp(1600, 1, 16));    // 200 ms
    EXPECT_FALSE(sndPlaySound(a.data(), SND_MEMORY | SND_LOOP)); // looping needs asynchronous play
    ASSERT_TRUE(sndPlaySound(a.data(), SND_MEMORY | SND_ASYNC | SND_LOOP | SND_NODEFAULT));
    Clock->Advance(1000);
    EXPECT_TRUE(SoundPlaying()); // still looping
    // SND_NOSTOP refuses to interrupt the looping sound, and the record count of 2 below shows it
    // was not recorded.
    EXPECT_FALSE(sndPlaySound(b.data(), SND_MEMORY | SND_ASYNC | SND_NOSTOP));
    ASSERT_TRUE(sndPlaySound(b.data(), SND_MEMORY | SND_ASYNC)); // replaces the loop
    auto rec = Sink->Records();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_TRUE(rec[0].Loop);
    // The loop began at 5000 and ran 1000 ms, so the replacing play stops it at 6000 and starts at
    // 6000.
    EXPECT_EQ(rec[0].StoppedAt, 6000u);
    EXPECT_EQ(rec[1].StartedAt, 6000u);
    Clock->Advance(50);
    EXPECT_TRUE(sndPlaySound(nullptr, SND_SYNC)); // stops whatever plays
    EXPECT_FALSE(SoundPlaying());
    // 50 ms later, the stop is recorded at 6050.
    EXPECT_EQ(Sink->Records()[1].StoppedAt, 6050u);
    EXPECT_TRUE(sndPlaySound(nullptr, SND_SYNC)); // stopping nothing is fine
}

TEST_F(Playback, FilesResourcesAndNoDefaultSound) {
    test::TempFolder t;
    Bytes image = WriteWave({2, 22050, 16, 4}, Ramp(2205, 2, 16));
    t.Write("ding.wav", std::string(image.begin(), image.end()));
    t.Write("text.wav", "not a wave at all");
    // The same image reaches the sink three ways: sndPlaySound with a file name, PlaySound with
    // SND_FILENAME, and PlaySound of a registered resource. Each records 2205 frames.
    EXPECT_TRUE(sndPlaySound(t.File("ding.wav").c_str(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_TRUE(PlaySound(t.File("ding.wav").c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    RegisterResourceCopy("QELTESTDING", "WAVE", std::string(image.begin(), image.end()));
    EXPECT_TRUE(PlaySound("QELTESTDING", nullptr, SND_RESOURCE | SND_ASYNC));
    ASSERT_EQ(Sink->Records().size(), 3u);
    for (const auto& r : Sink->Records()) EXPECT_EQ(r.Frames, 2205u);
    // Nothing plays for what cannot be read, with or without SND_NODEFAULT.
    for (uint32_t nodefault : {0u, static_cast<uint32_t>(SND_NODEFAULT)}) {
        EXPECT_FALSE(sndPlaySound(t.File("missing.wav").c_str(), SND_ASYNC | nodefault));
        EXPECT_FALSE(sndPlaySound(t.Path().c_str(), SND_ASYNC | nodefault)); // a folder
        EXPECT_FALSE(sndPlaySound(t.File("text.wav").c_str(), SND_ASYNC | nodefault));
        // An unregistered resource name and an alias fail too. The record count stays 3, so
        // nothing played for either.
        EXPECT_FALSE(PlaySound("QELNOSUCHSOUND", nullptr, SND_RESOURCE | SND_ASYNC | nodefault));
        EXPECT_FALSE(PlaySound("SystemAsterisk", nullptr, SND_ALIAS | SND_ASYNC | nodefault));
        const char text[] = "hello, this is not RIFF";
        EXPECT_FALSE(sndPlaySound(text, SND_MEMORY | SND_ASYNC | nodefault));
    }
    EXPECT_EQ(Sink->Records().size(), 3u);
    // Unregistered so the resource name does not outlast the test.
    UnregisterResource("QELTESTDING", "WAVE");
}

TEST(Mixer, ConvertsResamplesAndAdds) {
    TSoundMixer m(8000);
    // The mono 16-bit samples 0x2000 and 0xE000 are 8192 / 32768 = 0.25 and −0.25. The stereo
    // 8-bit frames (0xC0, 0x40) and (0x80, 0x80) are (0.5, −0.5) and silence.
    auto mono =
        std::make_shared<TWaveData>(ReadWave(WriteWave({1, 8000, 16, 2}, Bytes{0x00, 0x20, 0x00, 0xE0})));
    auto stereo =
        std::make_shared<TWaveData>(ReadWave(WriteWave({2, 4000, 8, 2}, Bytes{0xC0, 0x40, 0x80, 0x80})));
    uint64_t a = m.Start(mono, false);
    uint64_t b = m.Start(stereo, false);
    EXPECT_EQ(m.VoiceCount(), 2);
    float out[8];
    // Mix fills interleaved left and right floats, so 4 frames use all 8 slots.
    m.Mix(out, 4);
    // frame 0: mono 0.25 both sides + stereo (0.5, -0.5)
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(out[1], -0.25f);
    // frame 1: mono -0.25 + stereo halfway to its second frame (0.25, -0.25)
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], -0.5f);
    // frames 2, 3: the mono voice ended; the stereo one plays its second frame (silence)
    EXPECT_FLOAT_EQ(out[4], 0.0f);
    EXPECT_FALSE(m.Playing(a));
    EXPECT_FALSE(m.Playing(b));
    EXPECT_EQ(m.VoiceCount(), 0);
    // Loud voices clip instead of wrapping.
    auto loud = std::make_shared<TWaveData>(ReadWave(WriteWave({1, 8000, 16, 2}, Bytes{0xFF, 0x7F})));
    m.Start(loud, true);
    m.Start(loud, true);
    m.Mix(out, 2);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    EXPECT_EQ(m.VoiceCount(), 2); // looping voices stay
    m.StopAll();
    EXPECT_EQ(m.VoiceCount(), 0);
}

} // namespace
} // namespace qel
