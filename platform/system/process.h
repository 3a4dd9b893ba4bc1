#pragma once
// Processes with the platform's names: start a program from a command line in a working folder
// (posix_spawn with an argument vector, never through a shell), wait for it with a time limit (on the
// GUI thread optionally servicing messages and synchronisation meanwhile), read its exit code and
// close its handle once.
//
//   PROCESS_INFORMATION pi;
//   STARTUPINFO si;
//   if (!qel::CreateProcess(nullptr, "tool --fast \"my file.txt\"", "/tmp", &si, &pi))
//       return qel::GetLastError();                          // ERROR_FILE_NOT_FOUND for a missing program
//   if (qel::WaitForSingleObject(pi.hProcess, 5000) == qel::WAIT_TIMEOUT) ...
//   DWORD code = 0;
//   qel::GetExitCodeProcess(pi.hProcess, &code);
//   qel::CloseHandle(pi.hProcess);
//
// Tests can install a launch hook (SetLaunchHook) that sees every start instead of the system.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/files.h"

namespace qel {

using DWORD = uint32_t;
struct THandleRec;
using HANDLE = THandleRec*;

enum : DWORD {
    INFINITE = 0xFFFFFFFF,
    WAIT_OBJECT_0 = 0,
    WAIT_ABANDONED = 0x80,
    WAIT_TIMEOUT = 258,
    WAIT_FAILED = 0xFFFFFFFF,
    STILL_ACTIVE = 259,
};

enum : DWORD { STARTF_USESHOWWINDOW = 1 };

struct STARTUPINFO {
    DWORD cb = sizeof(STARTUPINFO);
    DWORD dwFlags = 0;
    uint16_t wShowWindow = 0;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr; // a handle of its own, to be closed as well
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// Splits a command line as the platform's programs do: blanks separate arguments; double quotes
// group (a doubled quote inside quotes is one quote); backslashes are literal except before a quote,
// where 2n backslashes + quote give n backslashes and a quote toggle, 2n+1 give n backslashes and a
// literal quote. The first argument (the program) takes everything between quotes literally.
std::vector<std::string> CommandLineToArgv(std::string_view commandLine);
// Quotes one argument so that CommandLineToArgv gives it back unchanged.
std::string QuoteArgument(std::string_view argument);

// Starts a program. `applicationName` (may be null) names the program file; otherwise it is the first
// argument of `commandLine`, searched on PATH when it has no folder part. `currentDirectory` null or ""
// keeps the caller's folder. False on failure with the last error set: ERROR_FILE_NOT_FOUND for a
// missing program, ERROR_ACCESS_DENIED when it cannot be run, ERROR_DIRECTORY for a missing working
// folder, ERROR_INVALID_PARAMETER for an empty command line.
bool CreateProcess(const char* applicationName, std::string_view commandLine, const char* currentDirectory,
                   const STARTUPINFO* startup, PROCESS_INFORMATION* info);
// Starts a program from an argument vector (no parsing at all).
bool CreateProcessArgv(const std::vector<std::string>& argv, std::string_view currentDirectory,
                       int showCommand, PROCESS_INFORMATION* info);
// The platform's "run a command line": a value above 31 on success, else 0 (out of resources),
// ERROR_FILE_NOT_FOUND (2), ERROR_PATH_NOT_FOUND (3) or ERROR_BAD_FORMAT (11).
uint32_t WinExec(std::string_view commandLine, int showCommand);

// WAIT_OBJECT_0 when the process has ended, WAIT_TIMEOUT after `milliseconds` of the platform clock
// (INFINITE waits as long as it takes), WAIT_FAILED for an invalid handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// The same wait on the GUI thread while it keeps dispatching its messages and the synchronisation
// requests of worker threads, so windows repaint and timers run. On another thread it is a plain wait.
DWORD WaitForSingleObjectProcessingMessages(HANDLE handle, DWORD milliseconds);
// The exit code of an ended process, STILL_ACTIVE while it runs. A process ended by a signal reports
// 128 + the signal number, as the system's shells do.
bool GetExitCodeProcess(HANDLE handle, DWORD* exitCode);
DWORD GetProcessId(HANDLE handle);
// Asks the process to end (SIGTERM); `exitCode` becomes its exit code once it has ended.
bool TerminateProcess(HANDLE handle, DWORD exitCode);
// Closes a handle once: the second close of the same handle fails with ERROR_INVALID_HANDLE. A process
// whose handles are all closed still runs on and is reaped when it ends.
bool CloseHandle(HANDLE handle);
// Handles open now (tests check that nothing leaks).
int OpenHandleCount();

// ---- tests ------------------------------------------------------------------------------------------
struct TLaunchRequest {
    std::vector<std::string> Argv;
    std::string Directory;
    int ShowCommand = 0;
};
// Returns the exit code the pretended process ends with at once, or -1 to refuse the start (which then
// fails with ERROR_FILE_NOT_FOUND). Nothing is started while a hook is installed.
using TLaunchHook = std::function<int(const TLaunchRequest&)>;
// Installs a hook (empty restores real starts); returns the previous one.
TLaunchHook SetLaunchHook(TLaunchHook hook);

} // namespace qel
