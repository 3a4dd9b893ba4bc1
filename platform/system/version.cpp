/*
 * Reads, writes and serves a program's version information as a text resource and as a flat binary
 * block. For the running program, InfoOf takes the resource text from the program's own resources.
 * For any other file, it maps the file and searches for a resource text inside it.
 * ParseVersionResource turns that text into a TVersionInfo, Serialise lays it out as a
 * little-endian block, and VerQueryValue later answers paths by walking that block.
 * GetFileVersionInfoSize and GetFileVersionInfo each read the file and serialise it again, so the
 * size a caller allocates matches the copy only while the file stays the same.
 */
#include "platform/system/version.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/core/files.h"
#include "platform/core/resources.h"
#include "platform/core/strutils.h"

namespace qel {

namespace {

constexpr std::string_view kHead = "QELVERSIONINFO 1";
constexpr std::string_view kTail = "END QELVERSIONINFO";
constexpr uint32_t kBlockMagic = 0x31495651; // "QVI1"

const std::pair<const char*, uint32_t> kFlagNames[] = {
    {"Debug", VS_FF_DEBUG},
    {"PreRelease", VS_FF_PRERELEASE},
    {"Patched", VS_FF_PATCHED},
    {"PrivateBuild", VS_FF_PRIVATEBUILD},
    {"InfoInferred", VS_FF_INFOINFERRED},
    {"SpecialBuild", VS_FF_SPECIALBUILD},
};

// Accepts one to four dot-separated decimal parts of up to 5 digits, each at most 65535; missing
// parts stay 0. Example: "1.2.3" gives ms = 1<<16|2 = 0x00010002 and ls = 3<<16|0 = 0x00030000. An
// empty part, as in "1..2" or a trailing dot, fails.
bool ParseVersion(std::string_view s, uint32_t& ms, uint32_t& ls) {
    uint32_t parts[4] = {0, 0, 0, 0};
    int n = 0;
    size_t i = 0;
    std::string t = Trim(s);
    if (t.empty()) return false;
    // The bound is <= so that the text after the last dot is read as a part; i then steps past the
    // end and ends the loop.
    while (i <= t.size()) {
        size_t j = t.find('.', i);
        if (j == std::string::npos) j = t.size();
        std::string part = t.substr(i, j - i);
        if (part.empty() || part.size() > 5 || n >= 4) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
        unsigned long v = std::strtoul(part.c_str(), nullptr, 10);
        if (v > 0xFFFF) return false;
        parts[n++] = static_cast<uint32_t>(v);
        i = j + 1;
    }
    ms = parts[0] << 16 | parts[1];
    ls = parts[2] << 16 | parts[3];
    return true;
}

// Exactly one to four hex digits in either case, so the result always fits 16 bits without a range
// check.
bool ParseHex16(std::string_view s, uint16_t& v) {
    if (s.empty() || s.size() > 4) return false;
    uint32_t r = 0;
    for (char c : s) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) return false;
        r = r * 16 + static_cast<uint32_t>(d);
    }
    v = static_cast<uint16_t>(r);
    return true;
}

// Upper-case and zero-padded to four digits, e.g. 0x409 gives "0409", the form that block names in
// VerQueryValue paths are compared against.
std::string Hex4(uint16_t v) {
    static const char* digits = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 0xF];
    return s;
}

// ---- the copied block -----------------------------------------------------------------------------------

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Strings are kept 4-byte aligned so the fixed information and the translations can be handed out
// as pointers into the block.
void PutString(std::vector<uint8_t>& b, const std::string& s) {
    Put32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    while (b.size() % 4) b.push_back(0);
}

// Block layout: magic, total size, the fixed structure as raw bytes, a translation count with one
// word per pair, then a string count with each key and value stored as a length, bytes, NUL and
// padding. The fixed structure is thirteen 32-bit fields, so everything after it stays 4-aligned.
std::vector<uint8_t> Serialise(const TVersionInfo& info) {
    std::vector<uint8_t> b;
    Put32(b, kBlockMagic);
    Put32(b, 0); // total size, below
    const auto* fixed = reinterpret_cast<const uint8_t*>(&info.Fixed);
    b.insert(b.end(), fixed, fixed + sizeof(VS_FIXEDFILEINFO));
    Put32(b, static_cast<uint32_t>(info.Translations.size()));
    for (auto [lang, cp] : info.Translations)
        Put32(b, static_cast<uint32_t>(lang) | (static_cast<uint32_t>(cp) << 16));
    Put32(b, static_cast<uint32_t>(info.Strings.size()));
    for (const auto& [k, v] : info.Strings) {
        PutString(b, k);
        PutString(b, v);
    }
    uint32_t size = static_cast<uint32_t>(b.size());
    // The size is known only once the whole block is built; it is written over the placeholder at
    // offset 4.
    std::memcpy(b.data() + 4, &size, 4);
    return b;
}

std::optional<TVersionInfo> FromText(std::string_view text) {
    TVersionInfo info;
    if (!ParseVersionResource(text, info)) return std::nullopt;
    return info;
}

bool HasString(const TVersionInfo& info, std::string_view key) {
    for (const auto& kv : info.Strings)
        if (SameText(kv.first, key)) return true;
    return false;
}

std::string RealName(const char* name) {
    char buf[PATH_MAX];
    return ::realpath(name, buf) ? std::string(buf) : std::string();
}

// The version information of a file: the program's own resource for the running program, else the
// first well-formed resource text found in the file's bytes.
std::optional<TVersionInfo> InfoOf(const char* fileName) {
    // A null or empty name is answered as "no information", and the file is never touched.
    if (!fileName || !*fileName) return std::nullopt;
    std::string real = RealName(fileName);
    if (real.empty()) return std::nullopt;
    // Both sides are resolved with realpath, so a relative path or a symbolic link to the running
    // program still reads the embedded resource.
    if (real == RealName(ProgramFileName().c_str())) {
        auto bytes = FindResource("#1", "VERSION");
        if (!bytes) return std::nullopt;
        return FromText({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    }
    // Programs are large: the file is mapped, not read.
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return std::nullopt;
    }
    size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return std::nullopt;
    // Unmaps on every return below, including the early return from inside the search loop.
    struct TUnmap {
        void* P;
        size_t N;
        ~TUnmap() { ::munmap(P, N); }
    } unmap{map, size};
    std::string_view all(static_cast<const char*>(map), size);
    // Each occurrence of the head is tried in turn, and the search resumes one byte later. A match
    // inside the file's data that fails to parse does not hide a real block further on.
    for (size_t at = all.find(kHead); at != std::string_view::npos; at = all.find(kHead, at + 1)) {
        // With no tail after this head, none exists after any later head either, so the search
        // stops.
        size_t end = all.find(kTail, at);
        if (end == std::string_view::npos) break;
        // The build always writes InternalName and OriginalFilename; a block without them is some other
        // text that happens to look alike.
        auto info = FromText(all.substr(at, end + kTail.size() - at));
        if (info && HasString(*info, "InternalName") && HasString(*info, "OriginalFilename")) return info;
    }
    return std::nullopt;
}

} // namespace

// Needs the first line to be exactly the head and the last non-blank line to be exactly the tail,
// with no trimming. Lines in between are "key=value"; blank ones are skipped. Keys match
// case-insensitively. Values of ordinary strings keep their spaces. FileVersion and ProductVersion
// are both parsed into the fixed part and kept as strings.
bool ParseVersionResource(std::string_view text, TVersionInfo& info) {
    info = {};
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string_view::npos) j = text.size();
        std::string line(text.substr(i, j - i));
        // Strips a carriage return, so text with CRLF line ends parses the same as text with LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        i = j + 1;
    }
    while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
    if (lines.size() < 2 || lines.front() != kHead || lines.back() != kTail) return false;
    bool translation = false;
    for (size_t k = 1; k + 1 < lines.size(); ++k) {
        const std::string& line = lines[k];
        if (Trim(line).empty()) continue;
        size_t eq = line.find('=');
        // A line without '=' or with an empty key makes the whole text fail, not just that line.
        if (eq == std::string::npos || eq == 0) return false;
        std::string key = Trim(line.substr(0, eq));
        std::string value = line.substr(eq + 1);
        if (SameText(key, "FileFlags")) {
            uint32_t flags = 0;
            size_t p = 0;
            // Names are comma-separated and trimmed, and empty entries are skipped. For example,
            // "Debug, ,PreRelease" gives 0x03. An unknown name fails the parse. A later FileFlags
            // line replaces the earlier flags.
            while (p <= value.size()) {
                size_t q = value.find(',', p);
                if (q == std::string::npos) q = value.size();
                std::string name = Trim(value.substr(p, q - p));
                if (!name.empty()) {
                    bool known = false;
                    for (auto [n, bit] : kFlagNames)
                        if (SameText(name, n)) {
                            flags |= bit;
                            known = true;
                        }
                    if (!known) return false;
                }
                p = q + 1;
            }
            info.Fixed.dwFileFlags = flags;
        } else if (SameText(key, "Translation")) {
            std::string v = Trim(value);
            size_t sp = v.find(' ');
            uint16_t lang, cp;
            // Needs two hex words separated by a space, e.g. "0409 04E4". Each Translation line
            // adds one pair.
            if (sp == std::string::npos || !ParseHex16(v.substr(0, sp), lang) ||
                !ParseHex16(Trim(v.substr(sp + 1)), cp))
                return false;
            info.Translations.emplace_back(lang, cp);
            translation = true;
        } else {
            if (SameText(key, "FileVersion") &&
                !ParseVersion(value, info.Fixed.dwFileVersionMS, info.Fixed.dwFileVersionLS))
                return false;
            if (SameText(key, "ProductVersion") &&
                !ParseVersion(value, info.Fixed.dwProductVersionMS, info.Fixed.dwProductVersionLS))
                return false;
            info.Strings.emplace_back(key, value);
        }
    }
    // Applied only when no Translation line was given, so VerQueryValue always has a first
    // translation for string lookups.
    if (!translation) info.Translations.emplace_back(0x0409, 0x04E4);
    return true;
}

// Writes translations first, then the flags in kFlagNames order, then the strings in stored order.
// A default translation added by the parser is therefore written out explicitly.
std::string FormatVersionResource(const TVersionInfo& info) {
    std::string s(kHead);
    s += '\n';
    for (auto [lang, cp] : info.Translations) s += "Translation=" + Hex4(lang) + " " + Hex4(cp) + "\n";
    std::string flags;
    for (auto [n, bit] : kFlagNames)
        if (info.Fixed.dwFileFlags & bit) flags += (flags.empty() ? "" : ",") + std::string(n);
    if (!flags.empty()) s += "FileFlags=" + flags + "\n";
    for (const auto& [k, v] : info.Strings) s += k + "=" + v + "\n";
    s += kTail;
    s += '\n';
    return s;
}

uint32_t GetFileVersionInfoSize(const char* fileName, uint32_t* handle) {
    // Cleared before any other work, so it is 0 on failure too.
    if (handle) *handle = 0;
    auto info = InfoOf(fileName);
    if (!info) {
        // A file that exists but yields no version information is reported differently from a
        // missing file. Either way the answer is 0.
        SetLastError(FileExists(fileName ? fileName : "") ? ERROR_RESOURCE_TYPE_NOT_FOUND
                                                          : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return static_cast<uint32_t>(Serialise(*info).size());
}

// The handle argument is not read. The file is read and serialised again here, so size must be at
// least what that new block needs.
bool GetFileVersionInfo(const char* fileName, uint32_t, uint32_t size, void* data) {
    auto info = InfoOf(fileName);
    if (!info || !data) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    std::vector<uint8_t> b = Serialise(*info);
    if (size < b.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(data, b.data(), b.size());
    return true;
}

bool VerQueryValue(const void* data, std::string_view subBlock, void** value, uint32_t* length) {
    if (!data || !value || !length) return false;
    auto* base = static_cast<const uint8_t*>(const_cast<void*>(data));
    // All later bounds come from the total stored at offset 4, not from the size the caller
    // allocated.
    if (Get32(base) != kBlockMagic) return false;
    const uint32_t total = Get32(base + 4);
    size_t at = 8;
    // at is the read position; need(n) is true when n more bytes from at stay within the stored
    // total.
    auto need = [&](size_t n) { return at + n <= total; };
    if (!need(sizeof(VS_FIXEDFILEINFO))) return false;
    const uint8_t* fixed = base + at;
    at += sizeof(VS_FIXEDFILEINFO);
    if (!need(4)) return false;
    uint32_t nt = Get32(base + at);
    at += 4;
    // Divides instead of multiplying, so a huge count cannot wrap around 4*nt and pass the check.
    if (nt > (total - at) / 4) return false;
    const uint8_t* trans = base + at;
    at += 4u * nt;

    // Forward slashes count as backslashes, and trailing backslashes are dropped, so "/" and
    // "\\\\" both name the root.
    std::string path(subBlock);
    for (char& c : path)
        if (c == '/') c = '\\';
    while (path.size() > 1 && path.back() == '\\') path.pop_back();
    if (path.empty() || path == "\\") {
        *value = const_cast<uint8_t*>(fixed);
        *length = sizeof(VS_FIXEDFILEINFO);
        return true;
    }
    if (SameText(path, "\\VarFileInfo\\Translation")) {
        if (nt == 0) return false;
        *value = const_cast<uint8_t*>(trans);
        *length = 4u * nt;
        return true;
    }
    const std::string prefix = "\\StringFileInfo\\";
    // The shortest accepted path is the prefix, 8 hex digits, a backslash and one key character,
    // hence the size must exceed the prefix length by more than 9.
    if (path.size() <= prefix.size() + 9 || !SameText(path.substr(0, prefix.size()), prefix)) return false;
    std::string rest = path.substr(prefix.size());
    size_t slash = rest.find('\\');
    if (slash != 8 || nt == 0) return false;
    // The strings belong to the first translation.
    std::string block = Hex4(static_cast<uint16_t>(trans[0] | trans[1] << 8)) +
                        Hex4(static_cast<uint16_t>(trans[2] | trans[3] << 8));
    if (!SameText(rest.substr(0, 8), block)) return false;
    std::string key = rest.substr(9);
    if (!need(4)) return false;
    uint32_t ns = Get32(base + at);
    at += 4;
    // Reads one stored string and moves at past its NUL and padding. It fails when the length or
    // the string with its NUL would reach past the total.
    auto readString = [&](const uint8_t*& text, uint32_t& len) {
        if (!need(4)) return false;
        len = Get32(base + at);
        at += 4;
        if (len > total - at - 1 || !need(static_cast<size_t>(len) + 1)) return false;
        text = base + at;
        at += len + 1;
        while (at % 4) ++at;
        return true;
    };
    for (uint32_t k = 0; k < ns; ++k) {
        const uint8_t *kt, *vt;
        uint32_t kl, vl;
        if (!readString(kt, kl) || !readString(vt, vl)) return false;
        // Keys match case-insensitively and the first match wins. The length returned counts the
        // NUL, so "1.0" answers 4.
        if (SameText(std::string_view(reinterpret_cast<const char*>(kt), kl), key)) {
            *value = const_cast<uint8_t*>(vt);
            *length = vl + 1;
            return true;
        }
    }
    return false;
}

} // namespace qel
