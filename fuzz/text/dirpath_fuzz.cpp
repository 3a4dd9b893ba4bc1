// Fuzzes the directory path check: any typed text and base either fail with one of the two messages
// or give an absolute path whose names are all acceptable, and checking that path again keeps it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/directory_path.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    // The first line is the base folder (made absolute), the rest the typed text.
    size_t nl = in.find('\n');
    // The base is the process's current folder: an existing, acceptable absolute path.
    std::string base = "/";
    if (nl != std::string::npos)
        for (char c : in.substr(0, nl))
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/') base += c;
    std::string typed = nl == std::string::npos ? in : in.substr(nl + 1);
    TqelDirPathCheck r = QelCheckDirectoryPath(typed, base, {"/"});
    if (!r.Ok) {
        if (r.Message != QelFormatDirMessage(kQelDirInvalidFilename, typed) &&
            r.Message != QelFormatDirMessage(kQelDirDriveNotExist, typed))
            std::abort();
        return 0;
    }
    if (r.Path.empty() || r.Path[0] != '/') std::abort();
    for (char c : r.Path)
        if (static_cast<unsigned char>(c) < 32 || c == '\\' || c == '|' || c == '*' || c == '?') std::abort();
    TqelDirPathCheck again = QelCheckDirectoryPath(r.Path, "/", {"/"});
    if (!again.Ok || again.Path != r.Path) std::abort();
    return 0;
}
