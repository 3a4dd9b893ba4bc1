#include "text/directory_path.h"

#include <cstring>

namespace qel {

const char* const kQelDirInvalidFilename = "%s%sInvalid Filename.%sPlease enter a different path.";
const char* const kQelDirDriveNotExist = "%s%sDrive does not exist.%sPlease choose a different drive.";
const char* const kQelDirExistsWarning = "%s%sThis path already exists.%sPlease enter a different path.";
const char* const kQelDirExistsQuestion =
    "%s%sThis path already exists.%sAre you sure you want to use this path?";
const char* const kQelDirNotExistWarning = "%s%sThis path does not exist.%sPlease enter a different path.";
const char* const kQelDirNotExistQuestion =
    "%s%sThis path does not exist.%sAre you sure you want to create this path?";

std::string QelFormatDirMessage(const char* text, const std::string& path) {
    // Only the three %s of the fixed texts are replaced: the path itself is never read as a format.
    const char* args[] = {nullptr, "\r\n", "\r\n"};
    std::string out;
    int n = 0;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && n < 3) {
            out += n == 0 ? path : std::string(args[n]);
            ++n;
            ++p;
        } else
            out += *p;
    }
    return out;
}

namespace {
bool Forbidden(unsigned char c) {
    return c < 32 || c == 127 || std::strchr("\"*/:<>?\\|", static_cast<char>(c)) != nullptr;
}
// The base without its last name; false when that would leave the root (or it is the root already).
bool StepUp(std::string& base) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.size() <= 1) return false;
    size_t s = base.rfind('/');
    if (s == std::string::npos || s == 0) return false; // would become the root
    base.resize(s);
    return true;
}
} // namespace

TqelDirPathCheck QelCheckDirectoryPath(const std::string& typed, const std::string& base,
                                       const std::vector<std::string>& volumes) {
    TqelDirPathCheck r;
    auto fail = [&](const char* text) {
        r.Ok = false;
        r.Path.clear();
        r.Message = QelFormatDirMessage(text, typed);
        return r;
    };
    std::string path = typed;
    for (char& c : path)
        if (c == '\\') c = '/';
    std::string b = base.empty() ? std::string("/") : base;
    for (char& c : b)
        if (c == '\\') c = '/';
    bool relative = false;
    if (path == "." || path == "..") path += '/';
    if (path.rfind("./", 0) == 0) {
        path.erase(0, 2);
        relative = true;
    }
    while (path.rfind("../", 0) == 0 || path == "..") {
        path.erase(0, std::min<size_t>(3, path.size()));
        relative = true;
        if (!StepUp(b)) return fail(kQelDirInvalidFilename);
    }
    if (path.empty() || path[0] != '/') relative = true;
    std::string full = path;
    if (relative) {
        if (path.empty())
            full = b;
        else if (!b.empty() && b.back() == '/')
            full = b + path;
        else
            full = b + "/" + path;
    }
    // The path must start at the root of a known volume.
    bool known = false;
    for (const std::string& v : volumes)
        if (!v.empty() && !full.empty() && v[0] == full[0]) known = true;
    if (full.empty() || full[0] != '/' || (!known && full[0] != b[0])) return fail(kQelDirDriveNotExist);
    // The names after the root: 1 to 255 bytes each, no forbidden characters; the root alone and one
    // trailing separator are fine.
    std::string rest = full.substr(1);
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (!rest.empty()) {
        size_t i = 0;
        while (true) {
            size_t j = rest.find('/', i);
            size_t end = j == std::string::npos ? rest.size() : j;
            size_t len = end - i;
            if (len < 1 || len > 255) return fail(kQelDirInvalidFilename);
            for (size_t k = i; k < end; ++k)
                if (Forbidden(static_cast<unsigned char>(rest[k]))) return fail(kQelDirInvalidFilename);
            if (j == std::string::npos) break;
            i = j + 1;
        }
    }
    r.Ok = true;
    r.Path = full;
    return r;
}

} // namespace qel
