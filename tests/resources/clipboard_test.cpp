#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/controls/clipbrd.h"
#include "platform/core/globalmem.h"
#include "resources/wave_sound.h"
#include "tests/resources/wave_bytes.h"

namespace qel {
namespace {

std::string Bytes(const TqelPersistentMemory& m) {
    return std::string(reinterpret_cast<const char*>(m.Memory()), m.Size());
}

// Whether another thread could open the clipboard now (it is not left open by this one).
bool ClipboardFree() {
    bool opened = false;
    std::thread t([&] {
        opened = OpenClipboard(nullptr);
        if (opened) CloseClipboard();
    });
    t.join();
    return opened;
}

TEST(WaveClipboard, CopyPutsTheBytesUnderCfWave) {
    const std::string bytes = testing_support::MakeWave(30);
    TqelWaveImage image;
    image.SetData(bytes.data(), bytes.size());
    image.CopyToClipboard();
    EXPECT_TRUE(Clipboard()->HasFormat(CF_WAVE));
    EXPECT_EQ(Clipboard()->GetBuffer(CF_WAVE), bytes);
    // An empty image leaves the clipboard as it is.
    Clipboard()->SetAsText("text stays");
    TqelWaveImage empty;
    empty.CopyToClipboard();
    EXPECT_FALSE(Clipboard()->HasFormat(CF_WAVE));
    EXPECT_EQ(Clipboard()->GetAsText(), "text stays");
    EXPECT_TRUE(ClipboardFree());
}

TEST(WaveClipboard, PasteTakesAWaveAndRefusesText) {
    const std::string good = testing_support::MakeWave(20), other = testing_support::MakeWave(24, 0x33);
    TqelWaveImage image;
    image.SetData(good.data(), good.size());
    // Nothing under CF_WAVE: nothing changes.
    Clipboard()->SetAsText("just text");
    image.PasteFromClipboard();
    EXPECT_EQ(Bytes(image), good);
    // Text bytes under CF_WAVE are refused; the sound, the clipboard and its block are as they were.
    const std::string text = "Hello, these are text bytes, not a wave";
    Clipboard()->SetBuffer(CF_WAVE, text.data(), text.size());
    try {
        image.PasteFromClipboard();
        FAIL() << "no error";
    } catch (const EqelInvalidWaveOperation& e) {
        EXPECT_EQ(e.Message(), "Wave image is not a valid wave file format");
    }
    EXPECT_EQ(Bytes(image), good);
    EXPECT_EQ(Clipboard()->OpenCount(), 0);
    EXPECT_TRUE(ClipboardFree());
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL h = GetClipboardData(CF_WAVE);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_FALSE(GlobalUnlock(h)); // the paste left no lock behind
    CloseClipboard();
    // A wave is taken.
    Clipboard()->SetBuffer(CF_WAVE, other.data(), other.size());
    image.PasteFromClipboard();
    EXPECT_EQ(Bytes(image), other);
    EXPECT_TRUE(ClipboardFree());
}

} // namespace
} // namespace qel
