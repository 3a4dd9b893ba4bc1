// The system services in one small program: its own version information, a link opened through
// the registered handler, and a sound played.
//   qelsystem [--open ADDRESS] [--backend headless|sdl]
// Without --open the link is not opened: the program prints the handler and the exact arguments it
// would be started with (a recording launch hook stands in for it). With --backend sdl the sound is
// heard through SDL audio; otherwise the recording sink notes it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/system/shell_execute.h"
#include "platform/system/sound.h"
#include "platform/system/version.h"
#include "platform/windows/backend.h"

using namespace qel;

namespace {

void ShowVersion() {
    std::string exe = ParamStr(0);
    uint32_t size = GetFileVersionInfoSize(exe.c_str(), nullptr);
    if (size == 0) {
        std::printf("version information: none\n");
        return;
    }
    std::vector<uint8_t> data(size);
    GetFileVersionInfo(exe.c_str(), 0, size, data.data());
    void* p = nullptr;
    uint32_t len = 0;
    std::string translation = "040904E4";
    if (VerQueryValue(data.data(), "\\VarFileInfo\\Translation", &p, &len) && len >= 4) {
        const auto* w = static_cast<const uint16_t*>(p);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X%04X", w[0], w[1]);
        translation = buf;
    }
    for (const char* key : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                            "ProductName", "ProductVersion"}) {
        std::string block = "\\StringFileInfo\\" + translation + "\\" + key;
        if (VerQueryValue(data.data(), block, &p, &len))
            std::printf("%-16s %s\n", key, static_cast<const char*>(p));
    }
    if (VerQueryValue(data.data(), "\\", &p, &len)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
        std::printf("%-16s 0x%02X\n", "FileFlags", fixed->dwFileFlags);
    }
}

void OpenLink(const std::string& address, bool really) {
    std::printf("handler for %s: %s\n", address.c_str(), FindShellCommand(address).c_str());
    if (!really) {
        SetLaunchHook([](const TLaunchRequest& r) {
            std::printf("would start:");
            for (const auto& a : r.Argv) std::printf(" [%s]", a.c_str());
            std::printf("\n");
            return 0;
        });
    }
    auto result = reinterpret_cast<intptr_t>(
        ShellExecute(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    std::printf("ShellExecute answered %ld%s\n", static_cast<long>(result), result > 32 ? " (success)" : "");
    SetLaunchHook({});
}

void PlayTone() {
    // Half a second of 440 Hz, 16-bit mono at 22050 Hz, fading out.
    const uint32_t rate = 22050;
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < rate / 2; ++i) {
        double t = static_cast<double>(i) / rate;
        auto v = static_cast<int16_t>(std::sin(2 * std::numbers::pi * 440 * t) * 12000 * (1 - 2 * t));
        samples.push_back(static_cast<uint8_t>(v));
        samples.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    std::vector<uint8_t> image = WriteWave({1, rate, 16, 2}, samples);
    auto sink = GetSoundSink();
    bool ok = sndPlaySound(image.data(), SND_SYNC | SND_NODEFAULT | SND_MEMORY);
    std::printf("sound played through the %s sink: %s\n", sink->Name().c_str(), ok ? "yes" : "no");
    if (auto* rec = dynamic_cast<TRecordingSoundSink*>(sink.get()))
        for (const auto& r : rec->Records())
            std::printf("  recorded: %u Hz, %u bits, %u channel(s), %zu frames, %llu ms\n",
                        r.Format.SamplesPerSec, r.Format.BitsPerSample, r.Format.Channels, r.Frames,
                        static_cast<unsigned long long>(r.DurationMs));
}

} // namespace

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    std::string address = "https://example.org/a page?x=1&y=\"two words\"";
    bool really = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) {
            address = argv[++i];
            really = true;
        }
    std::string backend = ChooseBackendName(argc, argv);
    if (!StartBackend(backend, 320, 200)) StartBackend("headless", 320, 200);
    ShowVersion();
    OpenLink(address, really);
    PlayTone();
    SetBackend(nullptr);
    return 0;
}
