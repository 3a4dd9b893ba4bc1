/*
 * Tests the wave resource and the wave list against a recording sound sink and a manual clock, so
 * each play becomes a record of frames, flags, checksum and stop time instead of reaching a
 * device. The WaveTest fixture swaps both in for every test and puts the previous sink back
 * afterwards. WaveListTest adds a per-process temporary folder of wave files. The wave tests cover
 * how bad images are refused while the old one is kept, how play options become flags, and how
 * playback ends when a wave's bytes change or the wave is destroyed. The list tests cover playing
 * entries by index, the errors LoadSound raises, and when a file is read again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/filer.h"
#include "platform/system/sound.h"
#include "resources/wave_sound.h"
#include "tests/resources/wave_bytes.h"

namespace qel {
namespace {

using testing_support::MakeWave;

class WaveTest : public ::testing::Test {
protected:
    // Installs the manual clock before any sound can play and keeps the sink that was active, so
    // TearDown can restore it.
    void SetUp() override {
        FClock = std::make_unique<TManualClockScope>();
        FSink = std::make_shared<TRecordingSoundSink>();
        FOldSink = SetSoundSink(FSink);
    }
    void TearDown() override {
        // Stops anything still playing, such as a loop, while the recording sink and the manual
        // clock are still in place, so no playback outlives the test into the restored sink.
        sndPlaySound(nullptr, SND_SYNC);
        SetSoundSink(FOldSink);
        // The clock scope goes last, undoing SetUp in reverse order.
        FClock.reset();
    }
    // Returned by value, so a vector already taken does not change with later plays.
    std::vector<TSoundRecord> Records() const { return FSink->Records(); }
    std::unique_ptr<TManualClockScope> FClock;
    std::shared_ptr<TRecordingSoundSink> FSink;
    std::shared_ptr<TSoundSink> FOldSink;
};

// Copies a sound's image into a string so it can be compared byte for byte with a MakeWave result.
std::string Bytes(const TqelPersistentMemory& m) {
    return std::string(reinterpret_cast<const char*>(m.Memory()), m.Size());
}

// A plain test without the fixture, since it only reads flags and never plays. A new wave starts
// on poAsync, and PlayFlags follows each SetPlayOption.
TEST(WaveFlags, EachOptionHasItsSystemFlags) {
    EXPECT_EQ(PlayFlagsOf(poAsync), 7u);
    EXPECT_EQ(PlayFlagsOf(poSync), 6u);
    EXPECT_EQ(PlayFlagsOf(poLoop), 15u);
    TqelWave w(nullptr);
    EXPECT_EQ(w.GetPlayOption(), poAsync);
    EXPECT_EQ(w.PlayFlags(), 7u);
    w.SetPlayOption(poLoop);
    EXPECT_EQ(w.PlayFlags(), 15u);
    w.SetPlayOption(poSync);
    EXPECT_EQ(w.PlayFlags(), 6u);
}

struct BadWaveCase {
    std::string Name;
    std::string Bytes;
    std::string Message;
};

// The good image is MakeWave(10): an 8-byte RIFF header, then a 46-byte body made of 4 bytes of
// form type, 24 of fmt chunk and 18 of data chunk with its 10 samples. Every case must be refused
// with the same message.
std::vector<BadWaveCase> BadWaves() {
    const std::string good = MakeWave(10);
    std::string notWave = good;
    // Offsets 8 to 11 hold the form type, so the RIFF header stays well formed but names a
    // different form.
    notWave.replace(8, 4, "AVI ");
    std::string overlong = good;
    // The RIFF size sits little-endian at offsets 4 to 7 as 46, 0, 0, 0. Setting its two low bytes
    // makes it 65535, far more than the 46 bytes that follow.
    overlong[4] = '\xFF';
    overlong[5] = '\xFF';
    return {
        {"text", "Hello, this is plain text on the clipboard", "Wave image is not a valid wave file format"},
        {"another RIFF form", notWave, "Wave image is not a valid wave file format"},
        {"RIFF size past the end", overlong, "Wave image is not a valid wave file format"},
        {"truncated header", good.substr(0, 6), "Wave image is not a valid wave file format"},
    };
}

// Loads a good 40-frame image first, then feeds each bad one. A refused image must leave the old
// bytes untouched, so every Play still sounds 40 frames and each case adds exactly one record.
TEST_F(WaveTest, BadBytesAreRefusedAndKeepTheOldSound) {
    TqelWave w(nullptr);
    const std::string good = MakeWave(40);
    w.GetSound()->SetData(good.data(), good.size());
    for (const BadWaveCase& c : BadWaves()) {
        SCOPED_TRACE(c.Name);
        try {
            // If SetData does not throw, the failure is recorded and the loop still goes on to
            // check the bytes and play.
            w.GetSound()->SetData(c.Bytes.data(), c.Bytes.size());
            ADD_FAILURE() << "no error";
        } catch (const EqelInvalidWaveOperation& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(Bytes(*w.GetSound()), good);
        // Still playable: the old sound is in place.
        EXPECT_TRUE(w.Play());
    }
    ASSERT_EQ(Records().size(), BadWaves().size());
    for (const TSoundRecord& r : Records()) EXPECT_EQ(r.Frames, 40u);
}

// Reads the sound through the form reader. The exception text must carry both the wave message and
// the property path Sound.Data, so a bad form file says which property failed.
TEST_F(WaveTest, BadBytesInAFormFileAreAClearError) {
    TqelWave w(nullptr);
    w.SetName("Bell");
    const std::string good = MakeWave(4);
    w.GetSound()->SetData(good.data(), good.size());
    // Count 5, then "hello".
    const std::string text = "object Bell: TqelWave\n  Sound.Data = {\n    0500000068656C6C6F}\nend\n";
    try {
        ReadComponentText(text, &w, "bell.qfm");
        FAIL() << "no error";
    } catch (const EqelInvalidWaveOperation& e) {
        EXPECT_NE(std::string(e.what()).find("Wave image is not a valid wave file format"),
                  std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Sound.Data"), std::string::npos) << e.what();
    }
    // The failed read leaves the 4-frame image in place, and that image then writes out and reads
    // back into a fresh wave unchanged.
    EXPECT_EQ(Bytes(*w.GetSound()), good);
    // A good one round-trips.
    const std::string written = WriteComponent(&w);
    TqelWave back(nullptr);
    ReadComponentText(written, &back, "bell.qfm");
    EXPECT_EQ(Bytes(*back.GetSound()), good);
}

// An empty sound refuses to play under any option, records nothing and leaves nothing playing.
TEST_F(WaveTest, NoSoundNoPlay) {
    TqelWave w(nullptr);
    EXPECT_FALSE(w.Play());
    w.SetPlayOption(poLoop);
    EXPECT_FALSE(w.Play());
    EXPECT_TRUE(Records().empty());
    EXPECT_FALSE(SoundPlaying());
}

// Plays the same 800-frame image once per option. The sink is cleared first, so the single record
// belongs to that option.
TEST_F(WaveTest, PlaysWithTheOptionsFlags) {
    TqelWave w(nullptr);
    const std::string bytes = MakeWave(800); // 100 ms
    w.GetSound()->SetData(bytes.data(), bytes.size());
    struct Case {
        TqelPlayOption Option;
        bool Loop, Sync;
    };
    for (Case c : {Case{poAsync, false, false}, Case{poLoop, true, false}, Case{poSync, false, true}}) {
        FSink->Clear();
        w.SetPlayOption(c.Option);
        // A synchronous play sleeps for the sound's length on the manual clock: time moves on once
        // it sleeps.
        std::thread mover;
        // Without this thread a synchronous Play would sleep forever on the manual clock. The
        // thread waits until Play is asleep, then advances 200 ms, past the sound's 100 ms, which
        // lets Play return.
        if (c.Sync)
            mover = std::thread([this] {
                while ((*FClock)->Sleepers() == 0) std::this_thread::yield();
                (*FClock)->Advance(200);
            });
        EXPECT_TRUE(w.Play());
        // Joined before the records are read, so the thread has finished moving the clock.
        if (mover.joinable()) mover.join();
        auto r = Records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Loop, c.Loop);
        EXPECT_EQ(r[0].Sync, c.Sync);
        EXPECT_EQ(r[0].Frames, 800u);
        // Stops the sound so a loop from this case does not run into the next.
        w.Stop();
    }
}

// Each case starts a one-second sound (8000 frames at 8000 Hz), lets 10 ms pass so it is mid-play,
// then changes, clears or destroys the wave. Playback must have stopped by then, leaving exactly
// one record with a stop time.
TEST_F(WaveTest, PlaybackStopsBeforeItsBytesChangeOrGo) {
    const std::string first = MakeWave(8000, 0x10), second = MakeWave(8000, 0x20);
    struct Case {
        std::string Name;
        TqelPlayOption Option;
        // Takes the unique_ptr by reference so a case can destroy the wave through reset.
        std::function<void(std::unique_ptr<TqelWave>&)> Act;
    };
    const std::vector<Case> cases = {
        {"new bytes while looping", poLoop,
         [&](auto& w) { w->GetSound()->SetData(second.data(), second.size()); }},
        {"new bytes while playing", poAsync,
         [&](auto& w) { w->GetSound()->SetData(second.data(), second.size()); }},
        {"cleared while looping", poLoop, [](auto& w) { w->GetSound()->Clear(); }},
        {"freed while looping", poLoop, [](auto& w) { w.reset(); }},
        {"freed while playing", poAsync, [](auto& w) { w.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FSink->Clear();
        auto w = std::make_unique<TqelWave>(nullptr);
        w->GetSound()->SetData(first.data(), first.size());
        w->SetPlayOption(c.Option);
        ASSERT_TRUE(w->Play());
        (*FClock)->Advance(10);
        ASSERT_TRUE(SoundPlaying());
        c.Act(w);
        EXPECT_FALSE(SoundPlaying());
        auto r = Records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NE(r[0].StoppedAt, 0u);
        // Stops anything left over before the next case; the sink itself is cleared at the top of
        // the loop.
        sndPlaySound(nullptr, SND_SYNC);
    }
}

// Gives the second wave the very bytes the first is looping. Stopping must therefore follow the
// wave that plays, not which bytes happen to match.
TEST_F(WaveTest, ChangingOneWaveDoesNotSilenceAnother) {
    const std::string a = MakeWave(8000, 0x10), b = MakeWave(8000, 0x20);
    TqelWave one(nullptr), two(nullptr);
    one.GetSound()->SetData(a.data(), a.size());
    two.GetSound()->SetData(b.data(), b.size());
    one.SetPlayOption(poLoop);
    ASSERT_TRUE(one.Play());
    two.GetSound()->SetData(a.data(), a.size());
    EXPECT_TRUE(SoundPlaying());
}

// SetSound copies the bytes into the receiving wave's own memory, so the images compare equal but
// sit at different addresses. Passing nullptr empties the sound, after which Play answers false.
TEST_F(WaveTest, AssignCopiesValidatedBytes) {
    TqelWave a(nullptr), b(nullptr);
    const std::string bytes = MakeWave(12);
    a.GetSound()->SetData(bytes.data(), bytes.size());
    b.SetSound(a.GetSound());
    EXPECT_EQ(Bytes(*b.GetSound()), bytes);
    EXPECT_NE(b.GetSound()->Memory(), a.GetSound()->Memory());
    EXPECT_TRUE(b.Play());
    b.SetSound(nullptr);
    EXPECT_TRUE(b.GetSound()->IsEmpty());
    EXPECT_FALSE(b.Play());
}

} // namespace
} // namespace qel

namespace qel {
namespace {

// A sound list naming wave files in a folder of its own.
class WaveListTest : public WaveTest {
protected:
    // Each process gets its own folder from its id, so parallel test runs do not share files.
    void SetUp() override {
        WaveTest::SetUp();
        Dir = std::filesystem::temp_directory_path() / ("qel_wave_list_" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    // The list goes first so any sound it plays stops before its files are removed and before the
    // base TearDown restores the old sink.
    void TearDown() override {
        List.reset();
        std::filesystem::remove_all(Dir);
        WaveTest::TearDown();
    }
    // The stream is a temporary that closes at the end of its statement, so the whole file is on
    // disk when the path is returned.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (Dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path Dir;
    // Created with the fixture, before SetUp runs. A test may reset it early; TearDown's reset
    // then does nothing.
    std::unique_ptr<TqelWaveList> List = std::make_unique<TqelWaveList>(nullptr);
};

// Plays the three files out of order, returning to the third, and checks each record's frame count
// and a checksum of its samples.
TEST_F(WaveListTest, EachEntryPlaysItsOwnFile) {
    const std::string waves[] = {MakeWave(80, 0x10), MakeWave(120, 0x20), MakeWave(40, 0x30)};
    for (int i = 0; i < 3; ++i) List->GetItems()->Add(Write("s" + std::to_string(i) + ".wav", waves[i]));
    EXPECT_EQ(List->GetIndex(), -1);
    const int order[] = {2, 0, 1, 2};
    for (int i : order) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(List->PlayIndex(i));
        EXPECT_EQ(List->GetIndex(), i);
        ASSERT_FALSE(Records().empty());
        const TSoundRecord r = Records().back();
        const size_t frames[] = {80, 120, 40};
        // The samples start 44 bytes in: 12 for the RIFF header, 24 for the fmt chunk and 8 for
        // the data chunk header. The even frame counts add no pad byte.
        EXPECT_EQ(r.Frames, frames[i]);
        // The samples are the file's own (they follow the 44 bytes of the header).
        EXPECT_EQ(r.Checksum,
                  SoundChecksum({reinterpret_cast<const uint8_t*>(waves[i].data()) + 44, frames[i]}));
    }
    // One record for each of the four PlayIndex calls.
    EXPECT_EQ(Records().size(), 4u);
}

// Entry 0 is good, 1 holds text, 2 names a missing file, 3 is empty, and -1 and 4 lie outside the
// list. PlayIndex answers false for each unplayable case without throwing and records only the
// good one. LoadSound then raises the error that explains each.
TEST_F(WaveListTest, EntriesThatCannotPlayAnswerFalseAndLoadSoundTellsWhy) {
    List->GetItems()->Add(Write("good.wav", MakeWave(50)));
    List->GetItems()->Add(Write("text.wav", "this is no wave file"));
    List->GetItems()->Add((Dir / "missing.wav").string());
    List->GetItems()->Add(Write("empty.wav", ""));
    struct Row {
        int Index;
        bool Plays;
    };
    for (const Row& r :
         {Row{-1, false}, Row{0, true}, Row{1, false}, Row{2, false}, Row{3, false}, Row{4, false}}) {
        SCOPED_TRACE(r.Index);
        const size_t before = Records().size();
        EXPECT_EQ(List->PlayIndex(r.Index), r.Plays);
        EXPECT_EQ(Records().size(), before + (r.Plays ? 1 : 0));
    }
    // The index stays on the last sound that played.
    EXPECT_EQ(List->GetIndex(), 0);
    // Text and an empty file are both refused as wave data, a missing file fails to open, and an
    // index outside the list is a list error.
    EXPECT_THROW(List->LoadSound(1), EqelInvalidWaveOperation);
    EXPECT_THROW(List->LoadSound(2), EFOpenError);
    EXPECT_THROW(List->LoadSound(3), EqelInvalidWaveOperation);
    EXPECT_THROW(List->LoadSound(4), EListError);
    EXPECT_THROW(List->LoadSound(-1), EListError);
}

// PlayIndex keeps the sound it read. Rewriting the file alone still plays 60 frames, and reading
// an entry is not a change. Clearing and re-adding the entry makes the next play read the 90-frame
// file.
TEST_F(WaveListTest, ChangedEntriesAreReadAgain) {
    const std::string path = Write("s.wav", MakeWave(60));
    List->GetItems()->Add(path);
    ASSERT_TRUE(List->PlayIndex(0));
    EXPECT_EQ(Records().back().Frames, 60u);
    // The kept sound plays until the entries change; then the file is read again.
    Write("s.wav", MakeWave(90));
    ASSERT_TRUE(List->PlayIndex(0));
    EXPECT_EQ(Records().back().Frames, 60u);
    List->GetItems()->Strings(0); // reading changes nothing
    List->GetItems()->Clear();
    List->GetItems()->Add(path);
    ASSERT_TRUE(List->PlayIndex(0));
    EXPECT_EQ(Records().back().Frames, 90u);
}

// Destroying the list while its sound loops must stop playback.
TEST_F(WaveListTest, ALoopingSoundStopsWhenTheListGoes) {
    List->GetItems()->Add(Write("loop.wav", MakeWave(100)));
    List->SetPlayOption(poLoop);
    ASSERT_TRUE(List->PlayIndex(0));
    EXPECT_TRUE(SoundPlaying());
    List.reset();
    EXPECT_FALSE(SoundPlaying());
}

} // namespace
} // namespace qel
