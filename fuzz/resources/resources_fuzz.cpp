// Fuzzes what the resource holders take from outside. The first byte picks the path:
//  - wave bytes handed to a wave image: refused with EqelInvalidWaveOperation and the old sound kept,
//    or taken as they are, and then playing them never reads past them;
//  - a "Data" value of a form file (count and bytes): read into a block or refused with a read or wave
//    error, the old content kept;
//  - a resource module image: parsed or refused with EReadError.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/filer.h"
#include "platform/core/resources.h"
#include "platform/system/sound.h"
#include "resources/persistent_memory.h"
#include "resources/wave_sound.h"

using namespace qel;

namespace qel {
class TFuzzHolder : public TComponent {
    QEL_CLASS(TFuzzHolder, TComponent)
    explicit TFuzzHolder(TComponent* owner)
        : TComponent(owner), FBlock(std::make_unique<TqelPersistentMemory>()),
          FSound(std::make_unique<TqelWaveImage>()) {}
    TqelPersistentMemory* GetBlock() const { return FBlock.get(); }
    void SetBlock(TqelPersistentMemory* v) { FBlock->Assign(v); }
    TqelWaveImage* GetSound() const { return FSound.get(); }
    void SetSound(TqelWaveImage* v) { FSound->Assign(v); }

private:
    std::unique_ptr<TqelPersistentMemory> FBlock;
    std::unique_ptr<TqelWaveImage> FSound;
};
QEL_IMPLEMENT_CLASS(TFuzzHolder, [](auto& c) {
    c.Object("Block", &TFuzzHolder::GetBlock, &TFuzzHolder::SetBlock);
    c.Object("Sound", &TFuzzHolder::GetSound, &TFuzzHolder::SetSound);
})
} // namespace qel

namespace {
const std::string kOld = "old content";

bool Same(const TqelPersistentMemory& m, const std::string& s) {
    return m.Size() == s.size() && (s.empty() || std::memcmp(m.Memory(), s.data(), s.size()) == 0);
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sink = [] {
        SetSoundSink(std::make_shared<TRecordingSoundSink>());
        return true;
    }();
    (void)sink;
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 3;
    // A private copy of exactly the bytes, so reading one byte too far is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    switch (mode) {
    case 0: {
        TqelWave wave(nullptr);
        const std::string old = kOld;
        bool taken = false;
        try {
            wave.GetSound()->SetData(bytes.data(), bytes.size());
            taken = true;
        } catch (const EqelInvalidWaveOperation& e) {
            if (e.Message() != "Error reading wave data" &&
                e.Message() != "Wave image is not a valid wave file format")
                std::abort();
        }
        if (taken) {
            if (!Same(*wave.GetSound(), std::string(bytes.begin(), bytes.end()))) std::abort();
            wave.Play();
            wave.Stop();
        } else if (!wave.GetSound()->IsEmpty()) {
            std::abort();
        }
        break;
    }
    case 1: {
        TFuzzHolder h(nullptr);
        h.GetBlock()->SetData(kOld.data(), kOld.size());
        const bool toSound = !bytes.empty() && (bytes[0] & 1);
        const std::string prop = toSound ? "Sound.Data" : "Block.Data";
        const std::string text =
            "object H: TFuzzHolder\n  " + prop + " = {\n    " + Hex(bytes.data(), bytes.size()) + "}\nend\n";
        try {
            ReadComponentText(text, &h, "fuzz.qfm");
            if (!toSound) {
                // Taken: the count was exact and the block holds the bytes after it.
                if (bytes.size() < 4) std::abort();
                uint32_t count;
                std::memcpy(&count, bytes.data(), 4);
                if (count > bytes.size() - 4) std::abort();
                if (!Same(*h.GetBlock(), std::string(bytes.begin() + 4, bytes.begin() + 4 + count)))
                    std::abort();
            }
        } catch (const Exception&) {
            if (!toSound && !Same(*h.GetBlock(), kOld)) std::abort();
        }
        break;
    }
    default: {
        try {
            auto items = ParseResourceModule(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            size_t total = 0;
            for (const auto& r : items) total += r.Name.size() + r.Type.size() + r.Bytes.size();
            if (total > bytes.size()) std::abort();
        } catch (const EReadError&) {
        }
        break;
    }
    }
    return 0;
}
