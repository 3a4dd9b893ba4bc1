/*
 * Tests an AVI reader and the TAnimate control that plays clips. Clips built by WriteAviClip8,
 * uncompressed or RLE8, are read back pixel by pixel, and ReadAviClip yields palette colours
 * rather than indexes. A hand-appended RLE frame must change the frame before it, and damaged
 * inputs must raise EInvalidOperation with a "Cannot open AVI: " prefix. The built-in common clips
 * must load. TAnimate steps its frames on the harness clock, with transparency, a repeat count, a
 * broken file and a common clip.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/controls/animate.h"
#include "platform/controls/forms.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Four frames of 5 x 3 pixels: frame i has colour i + 1 in column i + 1, the rest background (index 0).
std::vector<std::vector<uint8_t>> SmallFrames() {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> f(15, 0);
        // Pixel (x, y) of a 5-wide frame sits at y * 5 + x. In frame 2, for example, offsets 3, 8
        // and 13 hold index 3.
        for (int y = 0; y < 3; ++y) f[static_cast<size_t>(y) * 5 + i + 1] = static_cast<uint8_t>(i + 1);
        frames.push_back(f);
    }
    return frames;
}
// Index 0 is the background colour, and index i + 1 is the colour of frame i.
const std::vector<uint32_t> kPalette = {0x00FF00, 0xFF0000, 0x0000FF, 0x123456, 0xABCDEF};

TEST(AviClip, WrittenClipsReadBack) {
    for (bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "RLE8" : "uncompressed");
        const std::string bytes = WriteAviClip8(5, 3, 50000, kPalette, SmallFrames(), rle);
        const TAviClip clip = ReadAviClip(bytes);
        EXPECT_EQ(clip.Width, 5);
        EXPECT_EQ(clip.Height, 3);
        EXPECT_EQ(clip.MicroSecPerFrame, 50000u);
        ASSERT_EQ(clip.Frames.size(), 4u);
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ(clip.Frames[static_cast<size_t>(i)][static_cast<size_t>(y) * 5 + x],
                              x == i + 1 ? kPalette[static_cast<size_t>(i) + 1] : kPalette[0]);
    }
}

TEST(AviClip, RleMovesAndLiteralsChangeThePreviousFrame) {
    // A hand-made clip: a full first frame, then a frame that moves right by 2 and writes a literal run.
    std::string clip = WriteAviClip8(5, 3, 1000, kPalette, {std::vector<uint8_t>(15, 1)}, true);
    const std::string second("\x00\x02\x02\x00\x00\x03\x03\x04\x03\x00\x00\x01", 12);
    // Append a frame chunk to the movi list and fix the list and RIFF sizes.
    const size_t movi = clip.find("movi");
    ASSERT_NE(movi, std::string::npos);
    std::string chunk = "00dc";
    // The chunk id is followed by the data length as four little-endian bytes.
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<char>((second.size() >> (8 * i)) & 0xFF));
    chunk += second;
    // Reads the little-endian size at sizeAt, adds the new chunk's length and writes it back. This
    // is applied to the RIFF size at offset 4 and to the movi list size just before "movi",
    // because the chunk is appended at the very end of the file.
    auto addTo = [&](size_t sizeAt) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(clip[sizeAt + static_cast<size_t>(i)]);
        v += static_cast<uint32_t>(chunk.size());
        for (int i = 0; i < 4; ++i)
            clip[sizeAt + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    addTo(4);
    addTo(movi - 4);
    clip += chunk;
    const TAviClip c = ReadAviClip(clip);
    ASSERT_EQ(c.Frames.size(), 2u);
    // Bottom row (y 2): x 2..4 become 3, 4, 3; the rest stays colour 1.
    const auto& f = c.Frames[1];
    EXPECT_EQ(f[10], kPalette[1]);
    EXPECT_EQ(f[11], kPalette[1]);
    EXPECT_EQ(f[12], kPalette[3]);
    EXPECT_EQ(f[13], kPalette[4]);
    EXPECT_EQ(f[14], kPalette[3]);
    // Offset 0 is in the top row, which the second frame leaves as it was.
    EXPECT_EQ(f[0], kPalette[1]);
}

TEST(AviClip, DamagedClipsRaise) {
    const std::string good = WriteAviClip8(5, 3, 1000, kPalette, SmallFrames(), true);
    const std::string raw = WriteAviClip8(5, 3, 1000, kPalette, SmallFrames(), false);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 12)},
        {"chunk longer than its parent",
         [&] {
             std::string b = good;
             const size_t at = b.find("hdrl") - 4;
             // at + 3 is the most significant byte of the little-endian size in front of "hdrl",
             // so the list claims far more bytes than its parent holds.
             b[at + 3] = '\x7f';
             return b;
         }()},
        {"short uncompressed frame", raw.substr(0, raw.size() - 3)},
    };
    // A literal run that runs past its chunk: the first frame's first pair becomes (0, 200).
    {
        std::string b = good;
        // Skipping 8 bytes (the chunk id and its size) reaches the first data byte of the first
        // frame.
        const size_t at = b.find("00dc") + 8;
        b[at] = '\0';
        b[at + 1] = static_cast<char>(200);
        cases.push_back({"literal past the data", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadAviClip(c.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidOperation& e) {
            // rfind with a start position of 0 matches only at the beginning, which makes this a
            // prefix check.
            EXPECT_EQ(std::string(e.what()).rfind("Cannot open AVI: ", 0), 0u) << e.what();
        }
    }
}

TEST(AviClip, CommonClips) {
    // Every common clip from 1 up to aviDeleteFile is loaded. aviNone is checked on its own at the
    // end.
    for (int i = 1; i <= static_cast<int>(aviDeleteFile); ++i) {
        SCOPED_TRACE(i);
        const TAviClip clip = ReadAviClip(CommonAviClip(static_cast<TCommonAVI>(i)));
        EXPECT_EQ(clip.Width, 272);
        EXPECT_EQ(clip.Height, 60);
        EXPECT_EQ(clip.Frames.size(), 16u);
        EXPECT_NE(clip.Frames[0], clip.Frames[5]); // it moves
    }
    EXPECT_TRUE(CommonAviClip(aviNone).empty());
}

struct AnimateTest : ControlsTest {};

TEST_F(AnimateTest, PlaysFramesOnTheClockAndKeysOutTheBackground) {
    const auto path =
        std::filesystem::temp_directory_path() / ("qel_clip_" + std::to_string(::getpid()) + ".avi");
    // 100000 microseconds is 100 ms per frame, which each AdvanceClock(100) steps through.
    std::ofstream(path, std::ios::binary) << WriteAviClip8(5, 3, 100000, kPalette, SmallFrames(), true);
    TForm* f = NewForm();
    f->SetColor(clWhite);
    f->Show();
    auto* a = Make<TAnimate>(f, "Animate1", {10, 10, 50, 50});
    int starts = 0, stops = 0;
    a->SetOnStart(TNotifyEvent([&](TObject*) { ++starts; }));
    a->SetOnStop(TNotifyEvent([&](TObject*) { ++stops; }));
    a->SetCenter(false);
    a->SetFileName(path.string());
    EXPECT_EQ(a->FrameCount(), 4);
    EXPECT_EQ(a->GetWidth(), 5); // sized to the clip
    a->SetActive(true);
    EXPECT_EQ(starts, 1);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        ProcessMessages();
        frames.push_back(a->CurrentFrame());
        // Frame n has its colour in column n; the background shows the control's (the form's) colour.
        const int x = a->CurrentFrame();
        // With frame 2 showing, for example, column 2 is kPalette[2] and column 3 is the form's
        // white, because the background is keyed out.
        EXPECT_EQ(PixelAt(a, x, 1), kPalette[static_cast<size_t>(x)]);
        EXPECT_EQ(PixelAt(a, (x + 1) % 5, 1), 0xFFFFFFu);
        AdvanceClock(100);
    }
    // Frames are numbered from 1 and wrap from 4 back to 1.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 1}));
    a->SetTransparent(false);
    ProcessMessages();
    // With transparency off, column 0 shows the clip's own background, palette index 0, instead of
    // the form's white.
    EXPECT_EQ(PixelAt(a, 0, 1), kPalette[0]);
    a->Stop();
    EXPECT_EQ(stops, 1);
    // Two repetitions of frames 2..3 end by themselves.
    a->Play(2, 3, 2);
    for (int i = 0; i < 6; ++i) {
        AdvanceClock(100);
        ProcessMessages();
    }
    EXPECT_FALSE(a->GetActive());
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(a->CurrentFrame(), 3);
    std::filesystem::remove(path);
    // A broken file is the platform's error, and the control stays without a clip.
    const auto broken = path.string() + ".broken.avi";
    std::ofstream(broken, std::ios::binary) << std::string("RIFF\x04\0\0\0AVI ", 12);
    EXPECT_THROW(a->SetFileName(broken), EInvalidOperation);
    // The failed load leaves no clip, so the control cannot be opened.
    EXPECT_FALSE(a->Open());
    std::filesystem::remove(broken);
    a->SetCommonAVI(aviFindFile);
    EXPECT_EQ(a->FrameCount(), 16);
    // Choosing a common clip loads its 16 frames and clears the file name.
    EXPECT_TRUE(a->GetFileName().empty());
}

} // namespace
} // namespace qel
