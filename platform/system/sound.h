#pragma once
// Wave sounds with the platform's calls: one sound of the process plays at a time, from a file, from
// memory or from a resource, synchronously (the call returns when it has played) or asynchronously,
// once or looping, until it ends, another sound replaces it or it is stopped. There is no default
// sound: a sound that cannot be played plays nothing and the call answers false.
//
//   qel::sndPlaySound(bytes, qel::SND_ASYNC | qel::SND_NODEFAULT | qel::SND_MEMORY);   // starts it
//   qel::sndPlaySound(nullptr, qel::SND_SYNC);                                         // stops it
//
// The bytes are decoded when the call is made, so a caller may change or free them while the sound
// plays on. Where the sound goes is a sink: the recording sink (the default, and what headless runs use)
// notes every sound with the clock's time and plays it in silence, for tests; SDL audio plays it when
// the program runs in an SDL window. The mixer turns PCM of any supported format into the device's
// float stereo and adds the voices that play together.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/system/wave.h"

namespace qel {

enum : uint32_t {
    SND_SYNC = 0x0000,
    SND_ASYNC = 0x0001,
    SND_NODEFAULT = 0x0002,
    SND_MEMORY = 0x0004,
    SND_LOOP = 0x0008,
    SND_NOSTOP = 0x0010,
    SND_FILENAME = 0x00020000,
    SND_RESOURCE = 0x00040004,
    SND_PURGE = 0x0040,
    SND_ALIAS = 0x00010000,
};

// `sound` is a file name, or with SND_MEMORY a pointer to a complete RIFF WAVE image; null stops the
// sound playing now. SND_LOOP needs SND_ASYNC. SND_NOSTOP answers false while a sound plays. False
// when the sound cannot be read or played.
bool sndPlaySound(const void* sound, uint32_t flags);
// `sound` names a file (SND_FILENAME), a wave image in memory (SND_MEMORY) or a resource of type "WAVE"
// (SND_RESOURCE); null (or SND_PURGE) stops. Without a kind flag it is a file name.
bool PlaySound(const void* sound, void* module, uint32_t flags);
// Plays a wave image of known size (no reading past `bytes`).
bool PlayWave(std::span<const uint8_t> bytes, uint32_t flags);
// Whether a sound of the process plays now.
bool SoundPlaying();

// ---- mixer ---------------------------------------------------------------------------------------------
// Voices mixed into interleaved float stereo at a fixed rate. Thread-safe: the audio thread pulls with
// Mix while other threads start and stop voices.
class TSoundMixer {
public:
    explicit TSoundMixer(uint32_t rate = 44100) : FRate(rate) {}
    uint32_t Rate() const { return FRate; }
    // Adds a voice; returns its id.
    uint64_t Start(std::shared_ptr<const TWaveData> wave, bool loop);
    void Stop(uint64_t id);
    void StopAll();
    bool Playing(uint64_t id) const;
    int VoiceCount() const;
    // Fills `frames` stereo frames (2 floats each): the sum of every voice, clipped to [-1, 1]; mono
    // sources go to both sides, the first two channels of wider ones to left and right. Voices that
    // end are removed and waiters woken.
    void Mix(float* out, size_t frames);
    // Waits until the voice has ended (it may never, when looping: use Stop).
    void WaitEnded(uint64_t id);

private:
    struct TVoice {
        uint64_t Id;
        std::shared_ptr<const TWaveData> Wave;
        bool Loop;
        double Pos = 0; // source frames
    };
    uint32_t FRate;
    mutable std::mutex FLock;
    std::condition_variable FEnded;
    std::vector<TVoice> FVoices;
    uint64_t FNextId = 1;
};

// ---- sinks ---------------------------------------------------------------------------------------------
class TSoundSink {
public:
    virtual ~TSoundSink() = default;
    virtual std::string Name() const = 0;
    // Starts a sound (the previous one is already stopped); with `wait` it returns when it has played.
    virtual void Play(std::shared_ptr<const TWaveData> wave, bool loop, bool wait) = 0;
    virtual void Stop() = 0;
    virtual bool Playing() = 0;
};

// What the recording sink noted: one entry per sound played.
struct TSoundRecord {
    TWaveFormat Format;
    size_t Frames = 0;
    uint64_t DurationMs = 0;
    bool Loop = false;
    bool Sync = false;
    uint64_t StartedAt = 0; // clock milliseconds
    uint64_t StoppedAt = 0; // when stopped or replaced; 0 while it plays or after it ended by itself
    uint64_t Checksum = 0;  // of the sample bytes, to tell sounds apart
};

// The recording sink: nothing is heard. A sound plays from its start for its duration by the clock
// (looping until stopped); a synchronous play sleeps that long on the clock.
class TRecordingSoundSink : public TSoundSink {
public:
    std::string Name() const override { return "recording"; }
    void Play(std::shared_ptr<const TWaveData> wave, bool loop, bool wait) override;
    void Stop() override;
    bool Playing() override;
    std::vector<TSoundRecord> Records() const;
    void Clear();

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TSoundRecord> FRecords;
};

// Installs a sink (null: the default, chosen by the backend at the next play); returns the previous.
std::shared_ptr<TSoundSink> SetSoundSink(std::shared_ptr<TSoundSink> sink);
// The sink in use (created on first use: SDL audio when the SDL backend runs and a device opens,
// else a recording sink).
std::shared_ptr<TSoundSink> GetSoundSink();
// An SDL audio sink, or null when no audio device can be opened.
std::shared_ptr<TSoundSink> CreateSdlSoundSink(std::string* error = nullptr);
// A checksum of sample bytes (the one TSoundRecord carries).
uint64_t SoundChecksum(std::span<const uint8_t> bytes);

} // namespace qel
