/*
 * Wraps POSIX file, folder and process calls behind the platform's function names, turning each
 * errno into a platform error code kept per thread, so a caller tests a bool or number result and
 * then reads GetLastError or calls RaiseLastOSError. The name helpers split paths on both '/' and
 * '\', and ForceDirectories, ProgramFolder and ExpandFileName build on them and on GetCurrentDir.
 * Command-line parameters are read lazily from /proc/self/cmdline under one lock, unless
 * SetCommandLine has supplied them; ResetCommandLine sends the next read back to the process.
 * GetTempFileName claims a name by creating the file exclusively.
 */
#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/core/exceptions.h"

namespace qel {

// ---- last operating-system error --------------------------------------------------------------------

namespace {
// Each thread has its own last error, so a failure on one thread never shows in another thread's
// GetLastError; it starts at 0, which means success.
thread_local uint32_t tLastError = 0;
} // namespace

uint32_t GetLastError() {
    return tLastError;
}

void SetLastError(uint32_t code) {
    tLastError = code;
}

// Several errno values share one code (EACCES and EPERM both give ERROR_ACCESS_DENIED), and any
// errno not listed also becomes ERROR_INVALID_PARAMETER, so a code cannot always be mapped back to
// a single errno.
uint32_t ErrorFromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_DIRECTORY;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    default: return ERROR_INVALID_PARAMETER;
    }
}

uint32_t SetLastErrorFromErrno(int err) {
    tLastError = ErrorFromErrno(err);
    return tLastError;
}

// Codes without a text of their own fall to the default, so SysErrorMessage(9999) gives "System
// error 9999".
std::string SysErrorMessage(uint32_t code) {
    switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_BAD_FORMAT: return "An attempt was made to load a program with an incorrect format.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_WRITE_PROTECT: return "The media is write protected.";
    case ERROR_NOT_READY: return "The device is not ready.";
    case ERROR_SHARING_VIOLATION:
        return "The process cannot access the file because it is being used by another process.";
    case ERROR_NOT_SUPPORTED: return "The request is not supported.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE: return "The pipe has been ended.";
    case ERROR_CALL_NOT_IMPLEMENTED: return "This function is not supported on this system.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_ENVVAR_NOT_FOUND: return "The system could not find the environment option that was entered.";
    case ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_DIRECTORY: return "The directory name is invalid.";
    case ERROR_NO_ASSOCIATION:
        return "No application is associated with the specified file for this operation.";
    case ERROR_NO_NETWORK: return "The network is not present or not started.";
    case ERROR_CANCELLED: return "The operation was canceled by the user.";
    case ERROR_RESOURCE_DATA_NOT_FOUND: return "The specified image file did not contain a resource section.";
    case ERROR_RESOURCE_TYPE_NOT_FOUND:
        return "The specified resource type cannot be found in the image file.";
    case ERROR_RESOURCE_NAME_NOT_FOUND:
        return "The specified resource name cannot be found in the image file.";
    default: return "System error " + std::to_string(code);
    }
}

void RaiseLastOSError() {
    RaiseLastOSError(GetLastError());
}

void RaiseLastOSError(uint32_t code) {
    // A zero code means no failure was recorded, so there is no system text to add and a fixed
    // message is raised instead.
    if (code == 0) throw EOSError("A call to an OS function failed");
    throw EOSError("System Error.  Code: " + std::to_string(code) + ".\n" + SysErrorMessage(code));
}

// ---- existence and folders ---------------------------------------------------------------------------

namespace {

// Empty names fail without calling stat. On failure the last error is not touched, so FileExists,
// DirectoryExists and FileSize report only their result.
bool StatOf(std::string_view name, struct stat& st) {
    if (name.empty()) return false;
    return ::stat(std::string(name).c_str(), &st) == 0;
}

} // namespace

bool FileExists(std::string_view name) {
    struct stat st;
    return StatOf(name, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view name) {
    struct stat st;
    return StatOf(name, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(std::string_view dir) {
    if (dir.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The 0777 mode is narrowed by the process umask.
    if (::mkdir(std::string(dir).c_str(), 0777) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

bool ForceDirectories(std::string_view dir) {
    // Trailing separators are stripped first because ExtractFileDir of "/a/b/" gives "/a/b" again
    // rather than "/a", and the recursion would not move up.
    std::string path = ExcludeTrailingPathDelimiter(dir);
    if (path.empty()) {
        // "" cannot be made; "/" (all separators) already exists.
        if (!dir.empty()) return true;
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (DirectoryExists(path)) return true;
    // Parents are made first, by recursion up to the root. For "/a/b/" the path is "/a/b" and its
    // parent is "/a". The parent of "/a" is "/", which strips to empty and returns true at the
    // top; "/a" and then "/a/b" are then made in that order.
    std::string parent = ExtractFileDir(path);
    // The parent != path test stops the recursion where ExtractFileDir cannot shorten the name, as
    // with "C:", whose folder is "C:" itself.
    if (!parent.empty() && parent != path && !ForceDirectories(parent)) return false;
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    int err = errno;
    // Another process may have made it meanwhile.
    if (err == EEXIST && DirectoryExists(path)) return true;
    // EEXIST with no folder there means a file holds the name, so it is reported as ENOTDIR, which
    // maps to ERROR_PATH_NOT_FOUND.
    SetLastErrorFromErrno(err == EEXIST ? ENOTDIR : err);
    return false;
}

bool RemoveDir(std::string_view dir) {
    if (::rmdir(std::string(dir).c_str()) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

bool DeleteFile(std::string_view name) {
    // A folder name fails with ERROR_ACCESS_DENIED before any system call, so unlink is never
    // asked to remove a folder.
    if (DirectoryExists(name)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (::unlink(std::string(name).c_str()) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
    // The platform refuses to replace an existing file.
    struct stat st;
    // Any existing entry at the new name, file or folder, stops the call before std::rename, which
    // would otherwise replace a file.
    if (StatOf(newName, st)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (std::rename(std::string(oldName).c_str(), std::string(newName).c_str()) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

int64_t FileSize(std::string_view name) {
    struct stat st;
    // A folder gives -1 just like a missing name, so -1 alone does not tell which case occurred.
    if (!StatOf(name, st) || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::string GetCurrentDir() {
    // getcwd fails with ERANGE while the buffer is too small. The buffer doubles until the name
    // fits, and any other failure returns "" without setting the last error.
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return buf.data();
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
}

bool SetCurrentDir(std::string_view dir) {
    if (::chdir(std::string(dir).c_str()) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

// ---- names ---------------------------------------------------------------------------------------------

bool IsPathDelimiter(char c) {
    return c == '/' || c == '\\';
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    // Only a non-empty path gains PathDelim, and a trailing '\' also counts as a separator, so
    // "C:\x\" comes back unchanged.
    if (!s.empty() && !IsPathDelimiter(s.back())) s += PathDelim;
    return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    while (!s.empty() && IsPathDelimiter(s.back())) s.pop_back();
    return s;
}

namespace {
// Returns the position of the last '/' or '\', or of a ':' at index 1 as in "C:x", and npos when
// there is none. A ':' anywhere else is an ordinary character.
size_t LastDelimiter(std::string_view name) {
    for (size_t i = name.size(); i > 0; --i)
        if (IsPathDelimiter(name[i - 1]) || (name[i - 1] == ':' && i == 2)) return i - 1;
    return std::string_view::npos;
}
} // namespace

std::string ExtractFilePath(std::string_view name) {
    size_t p = LastDelimiter(name);
    // The separator is kept, so "/a/b" gives "/a/" and "C:x" gives "C:".
    return p == std::string_view::npos ? std::string() : std::string(name.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view name) {
    size_t p = LastDelimiter(name);
    if (p == std::string_view::npos) return {};
    // The root keeps its separator: the folder of "/a" is "/".
    if (p == 0) return std::string(name.substr(0, 1));
    // A drive prefix keeps its colon: the folder of "C:x" is "C:".
    if (name[p] == ':') return std::string(name.substr(0, p + 1));
    // Other separators are dropped: "/a/b/c" gives "/a/b", and "a/" gives "a".
    return std::string(name.substr(0, p));
}

std::string ExtractFileName(std::string_view name) {
    size_t p = LastDelimiter(name);
    return std::string(p == std::string_view::npos ? name : name.substr(p + 1));
}

std::string ExtractFileExt(std::string_view name) {
    std::string base = ExtractFileName(name);
    // Only the name part is searched, so a dot in a folder name is never an extension. A name
    // whose only dot comes first, such as ".profile", is all extension.
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot);
}

std::string ChangeFileExt(std::string_view name, std::string_view ext) {
    std::string ext0 = ExtractFileExt(name);
    // The old extension is cut from the end of the whole name and ext is appended: "a.tar.gz" with
    // ".zip" gives "a.tar.zip". A name without an extension simply gains ext.
    std::string s(name.substr(0, name.size() - ext0.size()));
    s.append(ext);
    return s;
}

std::string ExtractFileDrive(std::string_view name) {
    // Only an ASCII letter followed by ':' counts as a drive.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::string(name.substr(0, 2));
    if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') {
        // "\\server\share"
        size_t server = name.find('\\', 2);
        if (server == std::string_view::npos || server == 2) return {};
        size_t share = name.find('\\', server + 1);
        if (share == server + 1) return {};
        return std::string(name.substr(0, share == std::string_view::npos ? name.size() : share));
    }
    return {};
}

std::string ExpandFileName(std::string_view name) {
    if (name.empty()) return {};
    // Only a leading '/' marks an absolute name; anything else, including "C:x", is put under the
    // current folder.
    std::string full = name[0] == '/' ? std::string(name)
                                      : IncludeTrailingPathDelimiter(GetCurrentDir()) + std::string(name);
    std::vector<std::string> parts;
    size_t i = 0;
    // The text is split at every '/' through its end. Empty and "." parts vanish, and ".." drops
    // the part before it, or nothing at the root. With the current folder "/x", the name
    // "a/../b/./c/" becomes "/x/b/c/".
    while (i <= full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    if (out.empty()) out = "/";
    // A trailing separator names a folder and is kept.
    if (full.size() > 1 && full.back() == '/' && out != "/") out += '/';
    return out;
}

// ---- the program and its parameters ---------------------------------------------------------------------

namespace {

// Guards gParams and gParamsSet. gParamsSet tells whether gParams already holds the list, either
// read from the process or given to SetCommandLine.
std::mutex gParamLock;
bool gParamsSet = false;
std::vector<std::string> gParams; // after the program name

// cmdline holds each argument followed by a NUL. The first entry, the program as started, is
// skipped, and an unreadable file gives no parameters. The final NUL ends the loop without adding
// an empty entry, while an empty argument in the middle stays as "".
std::vector<std::string> ProcessParams() {
    std::vector<std::string> out;
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t i = 0;
    bool first = true;
    while (i < all.size()) {
        size_t j = all.find('\0', i);
        if (j == std::string::npos) j = all.size();
        if (!first) out.push_back(all.substr(i, j - i));
        first = false;
        i = j + 1;
    }
    return out;
}

// Fills gParams from the process on first use, after program start or after ResetCommandLine.
// Callers must hold gParamLock, because this reads and writes the shared state without taking the
// lock itself.
const std::vector<std::string>& Params() {
    if (!gParamsSet) {
        gParams = ProcessParams();
        gParamsSet = true;
    }
    return gParams;
}

} // namespace

std::string ProgramFileName() {
    std::vector<char> buf(4096);
    // readlink does not NUL-terminate its result, so exactly n bytes are taken; one byte of the
    // buffer is held back.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string name(buf.data(), static_cast<size_t>(n));
    // A program file removed or replaced while the program runs (a rebuild, an upgrade) is named with
    // this mark; the program's name is still the name it was started as.
    constexpr std::string_view kDeleted = " (deleted)";
    // The mark is stripped only when no file exists under the full name, so a file that is really
    // named with that ending keeps it.
    if (name.size() > kDeleted.size() && name.ends_with(kDeleted) && !FileExists(name))
        name.resize(name.size() - kDeleted.size());
    return name;
}

std::string ProgramFolder() {
    std::string exe = ProgramFileName();
    // With no program name, the current folder stands in, still with a trailing separator.
    if (exe.empty()) return IncludeTrailingPathDelimiter(GetCurrentDir());
    return ExtractFilePath(exe);
}

int ParamCount() {
    std::lock_guard g(gParamLock);
    return static_cast<int>(Params().size());
}

std::string ParamStr(int index) {
    // Index 0 takes no lock because it does not read the parameter list.
    if (index == 0) return ProgramFileName();
    std::lock_guard g(gParamLock);
    const auto& p = Params();
    // Valid indexes are 1 to size and map to p[index - 1], since gParams leaves out the program
    // name.
    if (index < 0 || index > static_cast<int>(p.size())) return {};
    return p[static_cast<size_t>(index - 1)];
}

void SetCommandLine(int argc, const char* const* argv) {
    std::lock_guard g(gParamLock);
    gParams.clear();
    // argv[0] is skipped, and a null argv or a null entry becomes an empty parameter. Setting
    // gParamsSet stops Params from reading the process's own list.
    for (int i = 1; i < argc; ++i) gParams.emplace_back(argv && argv[i] ? argv[i] : "");
    gParamsSet = true;
}

void ResetCommandLine() {
    std::lock_guard g(gParamLock);
    gParams.clear();
    // Clearing gParamsSet makes the next ParamCount or ParamStr read /proc/self/cmdline again.
    gParamsSet = false;
}

// ---- temporary files ------------------------------------------------------------------------------------

std::string GetTempPath() {
    // TMPDIR is used only when it is set, non-empty and an existing folder.
    if (const char* t = std::getenv("TMPDIR"); t && *t && DirectoryExists(t))
        return IncludeTrailingPathDelimiter(t);
    return "/tmp/";
}

uint32_t GetTempFileName(std::string_view path, std::string_view prefix, uint32_t unique,
                         std::string& fileName) {
    // An empty path means the current folder, "./". Only the first three characters of prefix are
    // used.
    std::string dir = IncludeTrailingPathDelimiter(path.empty() ? std::string_view(".") : path);
    std::string pre(prefix.substr(0, 3));
    auto nameOf = [&](uint32_t n) {
        char hex[16];
        // The number is written in uppercase hex without leading zeros: 0x1A2B gives
        // "<dir><pre>1A2B.tmp".
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(n));
        return dir + pre + hex + ".tmp";
    };
    if (unique != 0) {
        // With a caller's number, no file is made and the folder is not checked. The name uses
        // only the low 16 bits, while the whole value is returned: 0x12345 names "...2345.tmp" and
        // returns 0x12345.
        fileName = nameOf(unique & 0xFFFF);
        return unique;
    }
    if (!DirectoryExists(dir)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    // Start from a number that differs between processes and calls, then try every number once.
    static std::atomic<uint32_t> counter{0};
    // The start mixes the process id, scaled by a fixed multiplier, with a per-call counter step,
    // and is kept to 16 bits. The atomic counter gives threads that call at the same time
    // different starting points.
    uint32_t start = (static_cast<uint32_t>(::getpid()) * 2654435761u + counter.fetch_add(7919)) & 0xFFFF;
    for (uint32_t i = 0; i < 0x10000; ++i) {
        uint32_t n = (start + i) & 0xFFFF;
        // 0 is skipped because a zero result means failure.
        if (n == 0) continue;
        std::string name = nameOf(n);
        // O_EXCL makes open fail with EEXIST when the name is taken, so an existing file is never
        // reused. Mode 0600 gives the new empty file to its owner only.
        int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            fileName = name;
            return n;
        }
        // Any error other than a taken name, such as a denied folder, ends the search at once.
        if (errno != EEXIST) {
            SetLastErrorFromErrno(errno);
            return 0;
        }
    }
    // Every one of the 65535 non-zero numbers was already taken.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

} // namespace qel
