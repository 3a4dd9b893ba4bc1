/*
 * Implements the platform's process calls over posix_spawn. Spawn turns an argument vector into a
 * child, or into an already-ended record while a launch hook is installed, and stores a shared
 * TProc under two fresh handle numbers in a locked table. A detached reaper thread for each real
 * child records its exit under the TProc's lock and wakes waiters. The wait, exit-code, pid and
 * terminate calls look the handle up and read that shared state. CloseHandle only drops a table
 * entry, so the child runs on.
 */
#include "platform/system/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/clock.h"
#include "platform/windows/backend.h"
#include "platform/windows/thread.h"

extern char** environ;

namespace qel {

// ---- command lines ------------------------------------------------------------------------------------

std::vector<std::string> CommandLineToArgv(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0, n = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < n && blank(s[i])) ++i;
    // A line of blanks only gives no arguments, not even a program name.
    if (i >= n) return out;
    // The program name: quotes only group, backslashes are literal.
    {
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(s[i]))) {
            if (s[i] == '"')
                quoted = !quoted;
            else
                arg += s[i];
            ++i;
        }
        out.push_back(std::move(arg));
    }
    for (;;) {
        while (i < n && blank(s[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(s[i]))) {
            // The run of backslashes is counted first because what it means depends on the next
            // character: before a quote, 3 give one backslash and a literal quote, while 2 give
            // one backslash and leave the quote to toggle; elsewhere every backslash is kept.
            if (s[i] == '\\') {
                size_t count = 0;
                while (i < n && s[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && s[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2) {
                        arg += '"';
                        ++i;
                    }
                    // an even count leaves the quote to toggle below
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (s[i] == '"') {
                // Inside quotes a doubled quote is one literal quote and keeps the group open.
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += s[i++];
        }
        out.push_back(std::move(arg));
    }
    return out;
}

std::string QuoteArgument(std::string_view a) {
    // Without blanks or quotes the backslashes are read literally, so the argument is returned
    // unchanged; an empty one still becomes a pair of quotes so it is not lost.
    if (!a.empty() && a.find_first_of(" \t\n\r\"") == std::string_view::npos) return std::string(a);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each held backslash is doubled and one more escapes the quote: for a\"b three
            // backslashes go before the quote, which read back as one backslash and a literal
            // quote.
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

// ---- handles ------------------------------------------------------------------------------------------

namespace {

// Shared by the reaper and every handle of one process. Lock guards Exited, ExitCode, Terminated
// and TerminateCode, and Ended is signalled after Exited is set. Pid stays 0 for a hooked start.
struct TProc {
    std::mutex Lock;
    std::condition_variable Ended;
    pid_t Pid = 0;
    bool Exited = false;
    DWORD ExitCode = STILL_ACTIVE;
    bool Terminated = false;
    DWORD TerminateCode = 0;
};

std::mutex gTableLock;
// Several handles can map to one TProc. The map is never destroyed, so late calls during program
// exit still find it.
std::map<uintptr_t, std::shared_ptr<TProc>>& Table() {
    static auto* t = new std::map<uintptr_t, std::shared_ptr<TProc>>;
    return *t;
}
// Raised by 4 under gTableLock before each use, so the first handle is 0x4004 and none is null.
uintptr_t gNextHandle = 0x4000;
// Read and replaced only under gTableLock.
TLaunchHook gHook;

HANDLE NewHandle(const std::shared_ptr<TProc>& p) {
    std::lock_guard g(gTableLock);
    gNextHandle += 4;
    Table()[gNextHandle] = p;
    return reinterpret_cast<HANDLE>(gNextHandle);
}

// Returns a shared_ptr so the TProc outlives the call even if the handle is closed meanwhile.
std::shared_ptr<TProc> ProcOf(HANDLE h) {
    std::lock_guard g(gTableLock);
    auto it = Table().find(reinterpret_cast<uintptr_t>(h));
    return it == Table().end() ? nullptr : it->second;
}

// Reaps the child when it ends, whether or not anyone still holds a handle, so no zombie is left.
void StartReaper(const std::shared_ptr<TProc>& p) {
    std::thread([p] {
        // Wait without reaping first: while Exited is false the pid stays ours, so TerminateProcess
        // (which checks Exited under the lock) can never signal a reused pid.
        siginfo_t info{};
        int r;
        do {
            r = ::waitid(P_PID, static_cast<id_t>(p->Pid), &info, WEXITED | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        DWORD code = 0;
        // A normal exit reports its status; a death by signal reports 128 plus the signal number,
        // e.g. 143 for SIGTERM (15). If waitid failed, the code stays 0.
        if (r == 0) {
            if (info.si_code == CLD_EXITED)
                code = static_cast<DWORD>(info.si_status);
            else
                code = 128u + static_cast<DWORD>(info.si_status);
        }
        {
            std::lock_guard g(p->Lock);
            p->Exited = true;
            // A TerminateProcess that ran first decides the code, whatever the child reported.
            p->ExitCode = p->Terminated ? p->TerminateCode : code;
        }
        int status = 0;
        // The child is reaped only after Exited is set, which keeps TerminateProcess from
        // signalling a reused pid.
        while (::waitpid(p->Pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Waiters test Exited under the lock, so notifying after it is released loses no wake-up.
        p->Ended.notify_all();
    }).detach();
}

// Both handles point at one TProc, so each must be closed; the thread id repeats the pid. Without
// `info` no handle is made.
bool Fill(const std::shared_ptr<TProc>& p, PROCESS_INFORMATION* info) {
    if (!info) return true;
    info->hProcess = NewHandle(p);
    info->hThread = NewHandle(p);
    info->dwProcessId = static_cast<DWORD>(p->Pid);
    info->dwThreadId = static_cast<DWORD>(p->Pid);
    return true;
}

bool Spawn(const std::vector<std::string>& argv, std::string_view dir, int show, PROCESS_INFORMATION* info) {
    if (info) *info = {};
    if (argv.empty() || argv[0].empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!dir.empty() && !DirectoryExists(dir)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    // Copied under the lock and called outside it, so a hook may itself call SetLaunchHook.
    TLaunchHook hook;
    {
        std::lock_guard g(gTableLock);
        hook = gHook;
    }
    if (hook) {
        int code = hook(TLaunchRequest{argv, std::string(dir), show});
        if (code < 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        // A hooked start gives a record that has already ended with the hook's code, with Pid 0
        // and no reaper.
        auto p = std::make_shared<TProc>();
        p->Exited = true;
        p->ExitCode = static_cast<DWORD>(code);
        return Fill(p, info);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string folder(dir);
    // The change of folder happens only in the child.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no blocked signals and default handlers, whatever this process uses.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int err;
    // A name with a slash is used as a path; otherwise posix_spawnp searches PATH.
    if (argv[0].find('/') != std::string::npos)
        err = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    else
        err = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(err));
        return false;
    }
    auto p = std::make_shared<TProc>();
    p->Pid = pid;
    // The reaper holds the TProc until the child is reaped, even after every handle is closed.
    StartReaper(p);
    return Fill(p, info);
}

} // namespace

TLaunchHook SetLaunchHook(TLaunchHook hook) {
    std::lock_guard g(gTableLock);
    // After the swap the parameter holds the previous hook.
    std::swap(gHook, hook);
    return hook;
}

bool CreateProcess(const char* applicationName, std::string_view commandLine, const char* currentDirectory,
                   const STARTUPINFO* startup, PROCESS_INFORMATION* info) {
    std::vector<std::string> argv = CommandLineToArgv(commandLine);
    // A non-empty applicationName replaces the parsed program name, or is the only argument when
    // the command line is blank.
    if (applicationName && *applicationName) {
        if (argv.empty())
            argv.emplace_back(applicationName);
        else
            argv[0] = applicationName;
    }
    // Without STARTF_USESHOWWINDOW the show command is 10; in this code only a launch hook
    // receives it.
    int show = startup && (startup->dwFlags & STARTF_USESHOWWINDOW) ? startup->wShowWindow : 10;
    return Spawn(argv, currentDirectory ? currentDirectory : "", show, info);
}

bool CreateProcessArgv(const std::vector<std::string>& argv, std::string_view currentDirectory,
                       int showCommand, PROCESS_INFORMATION* info) {
    return Spawn(argv, currentDirectory, showCommand, info);
}

uint32_t WinExec(std::string_view commandLine, int showCommand) {
    PROCESS_INFORMATION pi;
    // A blank command line gives ERROR_INVALID_PARAMETER, reported as ERROR_FILE_NOT_FOUND; any
    // error outside the listed codes gives 0.
    if (!Spawn(CommandLineToArgv(commandLine), {}, showCommand, &pi)) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_BAD_FORMAT) return e;
        if (e == ERROR_INVALID_PARAMETER) return ERROR_FILE_NOT_FOUND;
        return 0;
    }
    // Both handles are closed at once, so WinExec leaves no table entry; the reaper still reaps
    // the child.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 33;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto p = ProcOf(handle);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock g(p->Lock);
    // An ended process answers at once, even for a wait of 0.
    if (p->Exited) return WAIT_OBJECT_0;
    if (milliseconds == INFINITE) {
        p->Ended.wait(g, [&] { return p->Exited; });
        return WAIT_OBJECT_0;
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    return Clock().WaitFor(g, p->Ended, milliseconds, [&] { return p->Exited; }) ? WAIT_OBJECT_0
                                                                                 : WAIT_TIMEOUT;
}

DWORD WaitForSingleObjectProcessingMessages(HANDLE handle, DWORD milliseconds) {
    if (!IsMainThread()) return WaitForSingleObject(handle, milliseconds);
    auto p = ProcOf(handle);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // INFINITE makes the deadline unreachable. A wait of 0 still services messages once before
    // reporting a timeout.
    uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : Clock().Milliseconds() + milliseconds;
    for (;;) {
        {
            std::lock_guard g(p->Lock);
            if (p->Exited) return WAIT_OBJECT_0;
        }
        ProcessPendingMessages();
        CheckSynchronize();
        // Exited is tested again at the deadline, so a process that ended during the last round is
        // not reported as timed out.
        if (Clock().Milliseconds() >= deadline) {
            std::lock_guard g(p->Lock);
            return p->Exited ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        }
        // A short real-time slice between rounds of message servicing: the end of the process wakes it
        // at once; messages and requests are looked at again after it.
        std::unique_lock g(p->Lock);
        p->Ended.wait_for(g, std::chrono::milliseconds(5), [&] { return p->Exited; });
    }
}

bool GetExitCodeProcess(HANDLE handle, DWORD* exitCode) {
    auto p = ProcOf(handle);
    if (!p || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard g(p->Lock);
    *exitCode = p->Exited ? p->ExitCode : STILL_ACTIVE;
    return true;
}

// 0 for an invalid handle, and also for a hooked start, whose Pid is 0.
DWORD GetProcessId(HANDLE handle) {
    auto p = ProcOf(handle);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(p->Pid);
}

bool TerminateProcess(HANDLE handle, DWORD exitCode) {
    auto p = ProcOf(handle);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard g(p->Lock);
    // This also refuses every hooked start, which is created already ended.
    if (p->Exited) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Set before the signal, so the reaper records exitCode instead of the signal's code.
    p->Terminated = true;
    p->TerminateCode = exitCode;
    // The reaper has not reaped it yet (Exited is false under the lock), so the pid is still ours.
    if (::kill(p->Pid, SIGTERM) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool CloseHandle(HANDLE handle) {
    std::lock_guard g(gTableLock);
    // Only the table entry goes; the TProc lives while another handle or the reaper holds it.
    if (Table().erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// A start with PROCESS_INFORMATION adds two entries, one for each handle.
int OpenHandleCount() {
    std::lock_guard g(gTableLock);
    return static_cast<int>(Table().size());
}

} // namespace qel
