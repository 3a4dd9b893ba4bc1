#pragma once
// Opening documents, web addresses and mail addresses the way the platform's shell does: the command
// registered for the kind of thing (the registry store's HKEY_CLASSES_ROOT "<kind>\shell\<verb>\command"
// keys) is run with the target as one argument. The store starts seeded with xdg-open as the handler of
// web pages (".htm" -> "htmlfile"), "mailto" addresses, folders and every other file ("*"); a user or a
// test replaces a handler by writing its key. Programs are started with posix_spawn and an argument
// vector: a command is split into arguments before the target is put in, so no text of an address or
// a file name can become a second argument or reach a shell.
//
//   if (reinterpret_cast<intptr_t>(qel::ShellExecute(nullptr, "open", "https://example.org", nullptr,
//                                                    nullptr, qel::SW_SHOWNORMAL)) <= 32) ...
//   qel::SHELLEXECUTEINFO sei;
//   sei.fMask = qel::SEE_MASK_NOCLOSEPROCESS;
//   sei.lpFile = "report.txt";
//   if (qel::ShellExecuteEx(&sei) && sei.hProcess) {
//       qel::WaitForSingleObject(sei.hProcess, qel::INFINITE);
//       qel::CloseHandle(sei.hProcess);
//   }
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/process.h"
#include "platform/windows/winuser.h"

namespace qel {

enum : uint32_t {
    SEE_MASK_DEFAULT = 0,
    SEE_MASK_CLASSNAME = 0x1,
    SEE_MASK_INVOKEIDLIST = 0xC,
    SEE_MASK_NOCLOSEPROCESS = 0x40,
    SEE_MASK_CONNECTNETDRV = 0x80,
    SEE_MASK_FLAG_DDEWAIT = 0x100,
    SEE_MASK_DOENVSUBST = 0x200,
    SEE_MASK_FLAG_NO_UI = 0x400,
};

// Results of ShellExecute at or below 32.
enum : intptr_t {
    SE_ERR_OOM = 0, // out of resources
    SE_ERR_FNF = 2,
    SE_ERR_PNF = 3,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_BAD_FORMAT = 11,
    SE_ERR_SHARE = 26,
    SE_ERR_ASSOCINCOMPLETE = 27,
    SE_ERR_NOASSOC = 31,
};
// The value a successful ShellExecute answers.
constexpr intptr_t SE_SUCCESS = 42;

struct SHELLEXECUTEINFO {
    uint32_t cbSize = sizeof(SHELLEXECUTEINFO);
    uint32_t fMask = 0;
    HWND hwnd = nullptr;
    const char* lpVerb = nullptr; // null or "" is "open"
    const char* lpFile = nullptr;
    const char* lpParameters = nullptr; // a command line, split into arguments
    const char* lpDirectory = nullptr;
    int nShow = 1;
    HINSTANCE hInstApp = nullptr;  // out: above 32 on success, else an SE_ERR_ value
    const char* lpClass = nullptr; // with SEE_MASK_CLASSNAME: the kind to use instead of the file's
    HANDLE hProcess = nullptr;     // out, with SEE_MASK_NOCLOSEPROCESS: the started process (or null)
};

// True on success. On failure hInstApp holds the SE_ERR_ value and the last error is set:
// ERROR_FILE_NOT_FOUND for a missing file or program, ERROR_NO_ASSOCIATION when nothing handles the
// kind of target, ERROR_INVALID_PARAMETER for a missing file name.
bool ShellExecuteEx(SHELLEXECUTEINFO* info);
HINSTANCE ShellExecute(HWND hwnd, const char* verb, const char* file, const char* parameters,
                       const char* directory, int showCommand);

// The registered command for a verb of a target ("" when none): a web or mail address by its scheme
// (web schemes through the ".htm" file type), a folder, or a file by its extension, then "*".
std::string FindShellCommand(std::string_view target, std::string_view verb = "open");
// The argument vector a registered command runs with: the command is split into arguments first;
// then "%1" and "%L" inside any argument become the target and "%*" the parameters; without "%1" the
// target is appended as the last argument. Parameters not placed by "%*" follow the command's own.
std::vector<std::string> ExpandShellCommand(std::string_view command, std::string_view target,
                                            std::string_view parameters = {});
// Whether `target` is an address with a scheme ("https:", "mailto:", ...) rather than a file name.
bool IsUrl(std::string_view target);

} // namespace qel
