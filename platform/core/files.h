#pragma once
// Files, folders and paths with the platform's names, in one place for every layer: existence tests,
// creating folder chains, the program's file and folder, its command-line parameters, the temporary
// folder and unique temporary files, and the last operating-system error of the calling thread.
//
//   if (!qel::DirectoryExists(dir) && !qel::ForceDirectories(dir)) qel::RaiseLastOSError();
//   std::string tmp;
//   if (qel::GetTempFileName(qel::GetTempPath(), "", 0, tmp)) { ... write it ... qel::DeleteFile(tmp); }
//   for (int i = 1; i <= qel::ParamCount(); ++i) Use(qel::ParamStr(i));
//
// Paths are the system's own ('/' separated); the extraction helpers also accept '\' as a separator
// so that names written in the platform's style split the same way.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// ---- last operating-system error --------------------------------------------------------------------
// The platform's error codes (the subset the platform reports).
enum : uint32_t {
    ERROR_SUCCESS = 0,
    NO_ERROR = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_BAD_FORMAT = 11,
    ERROR_INVALID_DATA = 13,
    ERROR_NOT_READY = 21,
    ERROR_WRITE_PROTECT = 19,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_ENVVAR_NOT_FOUND = 203,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_DIRECTORY = 267,
    ERROR_RESOURCE_DATA_NOT_FOUND = 1812,
    ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
    ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
    ERROR_NO_ASSOCIATION = 1155,
    ERROR_NO_NETWORK = 1222,
    ERROR_CANCELLED = 1223,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_CALL_NOT_IMPLEMENTED = 120,
};
uint32_t GetLastError();
void SetLastError(uint32_t code);
// The platform's code for a C library errno value.
uint32_t ErrorFromErrno(int err);
// Stores the code of `err` as the last error and returns it.
uint32_t SetLastErrorFromErrno(int err);
// "The system cannot find the file specified." and the like; "System error NNN" for other codes.
std::string SysErrorMessage(uint32_t code);
// Raises EOSError "System Error.  Code: N.\n<message>" for the last error ("A call to an OS function
// failed" when it is 0).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(uint32_t code);

// ---- existence and folders ---------------------------------------------------------------------------
// A file that exists and is not a folder (symbolic links are followed).
bool FileExists(std::string_view name);
bool DirectoryExists(std::string_view name);
// Creates the folder and every missing folder above it; true when it exists afterwards. An empty
// name or a path through an existing file fails (false, with the last error set).
bool ForceDirectories(std::string_view dir);
bool CreateDir(std::string_view dir);
bool RemoveDir(std::string_view dir);
bool DeleteFile(std::string_view name);
bool RenameFile(std::string_view oldName, std::string_view newName);
// Size in bytes, -1 when the file does not exist.
int64_t FileSize(std::string_view name);
std::string GetCurrentDir();
bool SetCurrentDir(std::string_view dir);

// ---- names ---------------------------------------------------------------------------------------------
constexpr char PathDelim = '/';
bool IsPathDelimiter(char c);
// "dir/" for "dir" (unchanged when it already ends with a separator; "" stays "").
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// "/a/b/" of "/a/b/c.txt"; "" without a separator.
std::string ExtractFilePath(std::string_view name);
std::string ExtractFileDir(std::string_view name);
// "c.txt" of "/a/b/c.txt".
std::string ExtractFileName(std::string_view name);
// ".txt" of "/a/b/c.txt"; "" when the name part has no dot.
std::string ExtractFileExt(std::string_view name);
std::string ChangeFileExt(std::string_view name, std::string_view ext);
// The drive part of a name: "C:" of "C:\x", "\\server\share" of a network name; "" for the system's
// own paths, which have no drives.
std::string ExtractFileDrive(std::string_view name);
// An absolute name without "." and ".." parts; a relative name is taken from the current folder.
std::string ExpandFileName(std::string_view name);

// ---- the program and its parameters ---------------------------------------------------------------------
// The full name of the running program's file ("" when the system does not tell).
std::string ProgramFileName();
// The program's folder with a trailing separator.
std::string ProgramFolder();
// Parameters after the program name: the ones given to SetCommandLine, else the process's own.
int ParamCount();
// ParamStr(0) is the program's file name; an index outside 0..ParamCount() gives "".
std::string ParamStr(int index);
// Replaces the parameters (program start, tests): argv[0] is ignored, ParamStr(0) stays the program.
void SetCommandLine(int argc, const char* const* argv);
// Goes back to the process's own parameters.
void ResetCommandLine();

// ---- temporary files ------------------------------------------------------------------------------------
// The temporary folder with a trailing separator: $TMPDIR when it names a folder, else /tmp.
std::string GetTempPath();
// With `unique` 0: creates a new empty file "<path>/<prefix up to 3 characters><hex number>.tmp" that
// did not exist before and returns its number (0 on failure, with the last error set). With a
// non-zero `unique` only the name is made (nothing is created) and `unique` is returned.
uint32_t GetTempFileName(std::string_view path, std::string_view prefix, uint32_t unique,
                         std::string& fileName);

} // namespace qel
