/*
 * Plays wave sounds through one process-wide sink, replaced or created on demand, and each entry
 * point decodes the bytes before anything plays. sndPlaySound, PlaySound and PlayWave turn a file,
 * memory image or resource into decoded TWaveData. They then go through Start, which applies the
 * flag rules, stops the current sound and hands the new one to the sink. The SDL sink feeds a
 * TSoundMixer from the audio thread's callback. The recording sink plays nothing and instead logs
 * each sound with clock times, so that Playing and synchronous waits follow the clock.
 */
#include "platform/system/sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/resources.h"
#include "platform/windows/backend.h"

namespace qel {

uint64_t SoundChecksum(std::span<const uint8_t> bytes) {
    // Each byte is xored in and the result multiplied by the prime. Equal sample bytes always give
    // equal checksums.
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// ---- mixer ---------------------------------------------------------------------------------------------

uint64_t TSoundMixer::Start(std::shared_ptr<const TWaveData> wave, bool loop) {
    std::lock_guard g(FLock);
    // An id is used up even when nothing plays, so ids never repeat. Waiting on such an id returns
    // at once, because it is never in FVoices.
    uint64_t id = FNextId++;
    if (wave && wave->FrameCount() > 0)
        FVoices.push_back({id, std::move(wave), loop});
    else
        FEnded.notify_all(); // nothing to play: ended at once
    return id;
}

void TSoundMixer::Stop(uint64_t id) {
    std::lock_guard g(FLock);
    // Unknown or already-ended ids are ignored, but waiters are still woken to recheck.
    std::erase_if(FVoices, [&](const TVoice& v) { return v.Id == id; });
    FEnded.notify_all();
}

void TSoundMixer::StopAll() {
    std::lock_guard g(FLock);
    FVoices.clear();
    FEnded.notify_all();
}

bool TSoundMixer::Playing(uint64_t id) const {
    std::lock_guard g(FLock);
    return std::any_of(FVoices.begin(), FVoices.end(), [&](const TVoice& v) { return v.Id == id; });
}

int TSoundMixer::VoiceCount() const {
    std::lock_guard g(FLock);
    return static_cast<int>(FVoices.size());
}

void TSoundMixer::Mix(float* out, size_t frames) {
    // Zeroing happens before the lock is taken, and silence is what plays when there are no
    // voices.
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard g(FLock);
    bool ended = false;
    for (TVoice& v : FVoices) {
        const TWaveData& w = *v.Wave;
        const size_t count = w.FrameCount();
        // Source frames advanced per output frame. For example, a 22050 Hz wave at 44100 gives
        // 0.5, so each source frame is used twice.
        const double step = static_cast<double>(w.Format.SamplesPerSec) / FRate;
        const unsigned right = w.Format.Channels > 1 ? 1 : 0;
        for (size_t i = 0; i < frames; ++i) {
            if (v.Pos >= static_cast<double>(count)) {
                if (!v.Loop) break;
                // A looping voice wraps, and fmod keeps any fractional position, so pitch stays
                // continuous across the loop.
                v.Pos = std::fmod(v.Pos, static_cast<double>(count));
            }
            size_t a = static_cast<size_t>(v.Pos);
            double frac = v.Pos - static_cast<double>(a);
            // Example: Pos 3.5 gives a=3, frac 0.5 and the midpoint of frames 3 and 4. On the last
            // frame, a loop interpolates toward frame 0, while a one-shot uses the same frame
            // again.
            size_t b = a + 1 < count ? a + 1 : (v.Loop ? 0 : a);
            auto at = [&](size_t f, unsigned ch) { return w.Sample(f, ch); };
            float l = at(a, 0), r = at(a, right);
            if (frac > 0) {
                l += static_cast<float>((at(b, 0) - l) * frac);
                r += static_cast<float>((at(b, right) - r) * frac);
            }
            out[2 * i] += l;
            out[2 * i + 1] += r;
            v.Pos += step;
        }
        // The voice is only flagged here. Erasing happens after the loop, because removing
        // elements while iterating the vector would invalidate it.
        if (!v.Loop && v.Pos >= static_cast<double>(count)) ended = true;
    }
    if (ended) {
        std::erase_if(FVoices, [](const TVoice& v) {
            return !v.Loop && v.Pos >= static_cast<double>(v.Wave->FrameCount());
        });
        FEnded.notify_all();
    }
    // Voices are summed before clipping, so two loud sounds saturate rather than wrap.
    for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void TSoundMixer::WaitEnded(uint64_t id) {
    std::unique_lock g(FLock);
    // Returns once no voice has the id, whether it ended in Mix, was stopped, or never started.
    FEnded.wait(g, [&] {
        return std::none_of(FVoices.begin(), FVoices.end(), [&](const TVoice& v) { return v.Id == id; });
    });
}

// ---- recording sink ------------------------------------------------------------------------------------

void TRecordingSoundSink::Play(std::shared_ptr<const TWaveData> wave, bool loop, bool wait) {
    std::unique_lock g(FLock);
    TSoundRecord r;
    // The wave is dereferenced without a check. Start in this file rejects null before any sink is
    // called.
    r.Format = wave->Format;
    r.Frames = wave->FrameCount();
    r.DurationMs = wave->DurationMs();
    r.Loop = loop;
    r.Sync = wait;
    r.StartedAt = Clock().Milliseconds();
    r.Checksum = SoundChecksum(wave->Samples);
    FRecords.push_back(r);
    size_t index = FRecords.size() - 1;
    // Asynchronous and looping plays return at once. Start never passes loop together with wait.
    if (!wait || loop) return;
    // The call lasts as long as the sound, unless something stops it first.
    Clock().WaitUntil(g, FChanged, r.StartedAt + r.DurationMs,
                      [&] { return FRecords[index].StoppedAt != 0; });
}

void TRecordingSoundSink::Stop() {
    {
        std::lock_guard g(FLock);
        if (FRecords.empty()) return;
        TSoundRecord& r = FRecords.back();
        uint64_t now = Clock().Milliseconds();
        // A sound that already ended by itself keeps StoppedAt 0. The time is at least 1 so that a
        // stop at clock 0 still reads as stopped.
        if (r.StoppedAt == 0 && (r.Loop || now < r.StartedAt + r.DurationMs))
            r.StoppedAt = std::max<uint64_t>(now, 1);
    }
    // The notify comes after the lock is released, and wakes a synchronous Play sleeping on this
    // record.
    FChanged.notify_all();
}

bool TRecordingSoundSink::Playing() {
    std::lock_guard g(FLock);
    if (FRecords.empty()) return false;
    const TSoundRecord& r = FRecords.back();
    if (r.StoppedAt != 0) return false;
    // A looping sound plays until stopped. Otherwise, example: started at 1000 with 500 ms
    // duration, it plays while the clock reads below 1500.
    return r.Loop || Clock().Milliseconds() < r.StartedAt + r.DurationMs;
}

std::vector<TSoundRecord> TRecordingSoundSink::Records() const {
    std::lock_guard g(FLock);
    return FRecords;
}

void TRecordingSoundSink::Clear() {
    std::lock_guard g(FLock);
    FRecords.clear();
}

// ---- SDL audio sink ------------------------------------------------------------------------------------

namespace {

class TSdlSoundSink : public TSoundSink {
public:
    ~TSdlSoundSink() override {
        if (FDevice) {
            SDL_CloseAudioDevice(FDevice);
            // The audio subsystem is quit only when Open succeeded. A failed Open already quit it
            // itself.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    bool Open(std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = SDL_GetError();
            return false;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(FMixer.Rate());
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // Buffer size in frames per callback. have is not used afterwards.
        want.samples = 1024;
        want.callback = &TSdlSoundSink::Callback;
        want.userdata = this;
        // SDL converts from this format to whatever the device wants.
        FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!FDevice) {
            if (error) *error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // Devices open paused, so unpausing starts the callback pulling from the mixer.
        SDL_PauseAudioDevice(FDevice, 0);
        return true;
    }
    std::string Name() const override { return "sdl"; }
    void Play(std::shared_ptr<const TWaveData> wave, bool loop, bool wait) override {
        uint64_t id = FMixer.Start(std::move(wave), loop);
        // The wait runs on the caller's thread, until Mix removes the voice or Stop or StopAll
        // drops it.
        if (wait && !loop) FMixer.WaitEnded(id);
    }
    void Stop() override { FMixer.StopAll(); }
    bool Playing() override { return FMixer.VoiceCount() > 0; }

private:
    static void Callback(void* self, Uint8* stream, int len) {
        auto* s = static_cast<TSdlSoundSink*>(self);
        // len is in bytes, with 8 bytes per stereo float frame. For example, 8192 bytes means 1024
        // frames.
        s->FMixer.Mix(reinterpret_cast<float*>(stream), static_cast<size_t>(len) / (2 * sizeof(float)));
    }
    TSoundMixer FMixer{44100};
    SDL_AudioDeviceID FDevice = 0;
};

std::mutex gSinkLock;
std::shared_ptr<TSoundSink> gSink;

std::shared_ptr<const TWaveData> Decode(std::span<const uint8_t> bytes) {
    auto w = std::make_shared<TWaveData>();
    // An image that does not parse gives null, which Start turns into false.
    if (!TryReadWave(bytes, *w)) return nullptr;
    return w;
}

// The size a complete wave image in memory declares in its RIFF header; 0 when it has none. Reads
// only the 8 header bytes before trusting the declared size, which the caller vouches for.
size_t DeclaredImageSize(const uint8_t* p) {
    if (std::memcmp(p, "RIFF", 4) != 0) return 0;
    // Reads the little-endian chunk size. The 8 added covers the "RIFF" tag and the size field
    // itself, so a size field of 36 gives a 44-byte image.
    uint32_t size = static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
                    (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
    return static_cast<size_t>(size) + 8;
}

std::shared_ptr<const TWaveData> FromFile(const char* name) {
    if (!name || !FileExists(name)) return nullptr;
    std::ifstream f(name, std::ios::binary);
    if (!f) return nullptr;
    // The whole file is read into memory and decoded before playing starts.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return Decode(bytes);
}

bool Start(std::shared_ptr<const TWaveData> wave, uint32_t flags) {
    if (!wave) return false;
    bool async = (flags & SND_ASYNC) != 0;
    bool loop = (flags & SND_LOOP) != 0;
    // Looping needs SND_ASYNC, because a synchronous loop would never return.
    if (loop && !async) return false;
    auto sink = GetSoundSink();
    if ((flags & SND_NOSTOP) && sink->Playing()) return false;
    // The previous sound is always stopped first, which keeps to one sound at a time.
    sink->Stop();
    sink->Play(std::move(wave), loop, !async);
    return true;
}

} // namespace

std::shared_ptr<TSoundSink> CreateSdlSoundSink(std::string* error) {
    auto s = std::make_shared<TSdlSoundSink>();
    // A sink whose device failed to open is dropped, and the error text goes to the caller.
    if (!s->Open(error)) return nullptr;
    return s;
}

std::shared_ptr<TSoundSink> SetSoundSink(std::shared_ptr<TSoundSink> sink) {
    std::shared_ptr<TSoundSink> old;
    {
        std::lock_guard g(gSinkLock);
        old = std::move(gSink);
        gSink = std::move(sink);
    }
    // The old sink is stopped outside the lock, because stopping can wait on the sink's own lock
    // and wake its waiters.
    if (old) old->Stop();
    return old;
}

std::shared_ptr<TSoundSink> GetSoundSink() {
    std::lock_guard g(gSinkLock);
    if (!gSink) {
        TBackend* b = GetBackend();
        // SDL audio is tried only under the SDL backend. If it fails, or under any other backend,
        // the recording sink is used.
        if (b && b->Name() == "sdl") gSink = CreateSdlSoundSink();
        if (!gSink) gSink = std::make_shared<TRecordingSoundSink>();
    }
    return gSink;
}

bool sndPlaySound(const void* sound, uint32_t flags) {
    if (!sound) {
        GetSoundSink()->Stop();
        return true;
    }
    if (flags & SND_MEMORY) {
        auto* p = static_cast<const uint8_t*>(sound);
        // The image is bounded by its own header, because a raw pointer carries no size.
        size_t size = DeclaredImageSize(p);
        if (size == 0) return false;
        // A null decode result makes Start return false.
        return Start(Decode({p, size}), flags);
    }
    return Start(FromFile(static_cast<const char*>(sound)), flags);
}

bool PlaySound(const void* sound, void*, uint32_t flags) {
    if (!sound || (flags & SND_PURGE)) {
        GetSoundSink()->Stop();
        return true;
    }
    // SND_RESOURCE contains the SND_MEMORY bit, so it is tested first and by its full value, or
    // resources would be read as memory images.
    if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        auto bytes = FindResource(static_cast<const char*>(sound), "WAVE");
        return bytes && Start(Decode(*bytes), flags);
    }
    if (flags & SND_MEMORY) return sndPlaySound(sound, flags);
    // An alias that is not also marked as a file name has nothing to name, so it fails.
    if ((flags & SND_ALIAS) && !(flags & SND_FILENAME)) return false; // the platform has no system sounds
    return Start(FromFile(static_cast<const char*>(sound)), flags);
}

bool PlayWave(std::span<const uint8_t> bytes, uint32_t flags) {
    // The span bounds decoding, unlike the SND_MEMORY path, which trusts the header.
    return Start(Decode(bytes), flags);
}

bool SoundPlaying() {
    return GetSoundSink()->Playing();
}

} // namespace qel
