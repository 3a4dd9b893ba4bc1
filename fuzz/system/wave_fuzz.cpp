// Fuzzes the wave reader: any bytes either read as PCM wave data whose samples lie inside the image
// or raise EInvalidWave; walking the same bytes chunk by chunk with the multimedia file functions
// never reads past them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/system/mmio.h"
#include "platform/system/wave.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A private copy of exactly `size` bytes, so reading one byte too far is caught.
    std::vector<uint8_t> bytes(data, data + size);
    TWaveData wave;
    if (TryReadWave(bytes, wave)) {
        if (wave.Samples.size() > size || wave.Format.BlockAlign == 0) std::abort();
        for (size_t f = 0; f < wave.FrameCount(); f += 1 + wave.FrameCount() / 8)
            for (unsigned c = 0; c < wave.Format.Channels; ++c) {
                float v = wave.Sample(f, c);
                if (!(v >= -1.0f && v < 1.0f)) std::abort();
            }
    }
    MMIOINFO info;
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char*>(bytes.data());
    info.cchBuffer = static_cast<int32_t>(bytes.size());
    HMMIO h = mmioOpen(nullptr, &info, MMIO_READ);
    if (!h) return 0;
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        if (static_cast<size_t>(riff.dwDataOffset) + riff.cksize > size) std::abort();
        MMCKINFO ck;
        char buf[64];
        for (int n = 0; n < 64 && mmioDescend(h, &ck, &riff, 0) == MMSYSERR_NOERROR; ++n) {
            if (static_cast<size_t>(ck.dwDataOffset) + ck.cksize > size) std::abort();
            if (mmioRead(h, buf, sizeof buf) < 0) std::abort();
            mmioAscend(h, &ck, 0);
        }
    }
    mmioClose(h, 0);
    return 0;
}
