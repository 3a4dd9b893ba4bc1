// Sounds played from other threads: synchronous plays that last as long as the sound on the clock,
// stops from another thread, and the mixer pulled by an audio thread while voices start and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/clock.h"
#include "platform/system/sound.h"

namespace qel {
namespace {

// Builds a mono 16-bit wave image of the given number of frames at the given rate, with sample
// bytes taken from the frame index. For example, 2000 frames at 8000 Hz last 250 ms.
std::vector<uint8_t> Tone(uint32_t rate, size_t frames) {
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<uint8_t>(i));
        samples.push_back(static_cast<uint8_t>(i >> 3));
    }
    return WriteWave({1, rate, 16, 2}, samples);
}

// Spins until some thread sleeps on the manual clock, so the test's Advance cannot come before
// that wait has begun.
void WaitForSleeper(TManualClock& clock) {
    while (clock.Sleepers() == 0) std::this_thread::yield();
}

class SyncSounds : public ::testing::Test {
protected:
    void SetUp() override { Previous = SetSoundSink(Sink); }
    void TearDown() override { SetSoundSink(Previous); }
    std::shared_ptr<TRecordingSoundSink> Sink = std::make_shared<TRecordingSoundSink>();
    std::shared_ptr<TSoundSink> Previous;
    // The clock starts at 1000, which is why the first play records StartedAt 1000.
    TManualClockScope Clock{1000};
};

TEST_F(SyncSounds, ASynchronousPlayLastsAsLongAsTheSound) {
    auto image = Tone(8000, 2000); // 250 ms
    std::atomic<bool> done{false};
    std::thread player([&] {
        EXPECT_TRUE(sndPlaySound(image.data(), SND_SYNC | SND_MEMORY | SND_NODEFAULT));
        done = true;
    });
    WaitForSleeper(*Clock);
    // 249 of the 250 ms plus a 20 ms real pause give an early end time to show.
    Clock->Advance(249);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    Clock->Advance(1);
    player.join();
    EXPECT_TRUE(done.load());
    auto r = Sink->Records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].Sync);
    EXPECT_EQ(r[0].StartedAt, 1000u);
    EXPECT_EQ(r[0].StoppedAt, 0u);
}

TEST_F(SyncSounds, AStopFromAnotherThreadEndsTheWait) {
    auto image = Tone(8000, 80000); // ten seconds
    std::thread player([&] { sndPlaySound(image.data(), SND_SYNC | SND_MEMORY); });
    WaitForSleeper(*Clock);
    Clock->Advance(30);
    // Stopping 30 ms in, from the main thread, is recorded as StoppedAt 1030.
    EXPECT_TRUE(sndPlaySound(nullptr, SND_SYNC));
    player.join();
    auto r = Sink->Records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].StoppedAt, 1030u);
    EXPECT_FALSE(SoundPlaying());
}

TEST(MixerThreads, AnAudioThreadPullsWhileVoicesComeAndGo) {
    TSoundMixer mixer(8000);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> pulled{0};
    std::thread audio([&] {
        float buf[2 * 64];
        while (!stop) {
            mixer.Mix(buf, 64);
            pulled += 64;
            std::this_thread::yield();
        }
    });
    auto wave = std::make_shared<TWaveData>(ReadWave(Tone(8000, 400)));
    for (int i = 0; i < 20; ++i) {
        uint64_t loop = mixer.Start(wave, true);
        uint64_t once = mixer.Start(wave, false);
        // Each round starts a looping voice and a one-shot voice on the same data. The audio
        // thread must pull the one-shot's 400 frames before WaitEnded returns.
        mixer.WaitEnded(once); // ends after its 400 frames were pulled
        EXPECT_TRUE(mixer.Playing(loop));
        mixer.Stop(loop);
        EXPECT_FALSE(mixer.Playing(loop));
    }
    stop = true;
    audio.join();
    // Twenty rounds pull at least 400 frames each, and no voice is left after the last Stop.
    EXPECT_GE(pulled.load(), 20 * 400);
    EXPECT_EQ(mixer.VoiceCount(), 0);
}

} // namespace
} // namespace qel
