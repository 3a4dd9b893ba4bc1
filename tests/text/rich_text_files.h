#pragma once
// Files for the rich edit tests: a small formatted text, and a temporary folder that goes with its
// files when the test ends.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace qel::rich_text_files {

inline const char* const kRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Plain \\b bold\\b0  and \\i italic\\i0.}";

struct TempDir {
    std::filesystem::path Path;
    TempDir() {
        static int n = 0;
        Path = std::filesystem::temp_directory_path() /
               ("qel_richedit_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        std::filesystem::create_directories(Path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Writes `bytes` as the file `name` in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(Path / name, std::ios::binary) << bytes;
        return (Path / name).string();
    }
};

} // namespace qel::rich_text_files
