#pragma once
// Wave file images for the tests.
#include <cstdint>
#include <string>

namespace qel::testing_support {

inline void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void PutU16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// A mono 8-bit PCM wave of `frames` samples of value `level` at 8000 Hz.
inline std::string MakeWave(size_t frames, uint8_t level = 0x90) {
    std::string fmt;
    PutU16(fmt, 1);    // PCM
    PutU16(fmt, 1);    // mono
    PutU32(fmt, 8000); // rate
    PutU32(fmt, 8000); // bytes per second
    PutU16(fmt, 1);    // block align
    PutU16(fmt, 8);    // bits
    std::string body = "WAVE";
    body += "fmt ";
    PutU32(body, static_cast<uint32_t>(fmt.size()));
    body += fmt;
    body += "data";
    PutU32(body, static_cast<uint32_t>(frames));
    body += std::string(frames, static_cast<char>(level));
    if (frames % 2) body.push_back('\0');
    std::string out = "RIFF";
    PutU32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

} // namespace qel::testing_support
