/*
 * Provides the helpers the system tests share. TempFolder makes a uniquely named folder with
 * mkdtemp and, when destroyed, removes it with everything in it. MakeScript uses Write to put a
 * shell script into that folder and marks it executable. MakeRecorder uses MakeScript to build a
 * script whose arguments ReadRecord later splits apart at NUL bytes. Anything made this way lasts
 * only as long as its TempFolder.
 */
#include "system_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qel::test {

TempFolder::TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "qel_system_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // path.
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    FPath = buf.data();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(File(name), std::ios::binary);
    f << bytes;
}

std::string MakeScript(const TempFolder& folder, const std::string& name, const std::string& body) {
    std::string path = folder.File(name);
    folder.Write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string MakeRecorder(const TempFolder& folder, const std::string& name) {
    return MakeScript(folder, name,
                      "out=\"$1\"\nshift\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out\"");
}

std::vector<std::string> ReadRecord(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t i = 0;
    while (i < all.size()) {
        size_t j = all.find('\0', i);
        if (j == std::string::npos) j = all.size();
        out.push_back(all.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

} // namespace qel::test
