// Starting programs, waiting for them with time limits, exit codes and handles; opening addresses and
// files through the registered handlers (a recording handler: nothing opens on the desktop).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/registry.h"
#include "platform/system/shell_execute.h"
#include "platform/windows/thread.h"
#include "system_fixture.h"

namespace qel {
namespace {

using test::TempFolder;
using Args = std::vector<std::string>;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Starts commandLine, in folder dir when one is given, and waits with no limit. It returns the
// exit code and closes both returned handles, so callers that count handles find none left over.
DWORD RunToEnd(const std::string& commandLine, const char* dir = nullptr) {
    PROCESS_INFORMATION pi;
    STARTUPINFO si;
    EXPECT_TRUE(CreateProcess(nullptr, commandLine, dir, &si, &pi))
        << commandLine << " error " << GetLastError();
    // A failed start leaves hProcess null, so the helper returns 0xDEAD, a code that no case
    // expects.
    if (!pi.hProcess) return 0xDEAD;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0xDEAD;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    return code;
}

TEST(Processes, ExitCodes) {
    struct Case {
        std::string Line;
        DWORD Code;
    } cases[] = {
        {"true", 0},
        {"false", 1},
        {"sh -c \"exit 7\"", 7},
        {"sh -c \"exit 255\"", 255},
        {"/bin/sh -c \"kill -9 $$\"", 128 + 9},
        {"sh -c \"test \\\"$0\\\" = 'a b'\" \"a b\"", 0}, // a quoted argument arrives whole
    };
    // Counting handles around the loop shows that RunToEnd leaves none open. The kill case ends by
    // signal 9 and so reports 128 + 9 = 137.
    int handles = OpenHandleCount();
    for (const auto& c : cases) EXPECT_EQ(RunToEnd(c.Line), c.Code) << c.Line;
    EXPECT_EQ(OpenHandleCount(), handles);
}

TEST(Processes, WorkingFolder) {
    TempFolder t;
    // pwd runs in the folder given as dir, so here.txt is written there and holds that path
    // followed by a newline.
    EXPECT_EQ(RunToEnd("sh -c \"pwd > here.txt\"", t.Path().c_str()), 0u);
    EXPECT_EQ(ReadFile(t.File("here.txt")), t.Path() + "\n");
}

TEST(Processes, FailuresAreReportedNotRaised) {
    TempFolder t;
    // A file without execute permission, started as a program, must give ERROR_ACCESS_DENIED
    // rather than not-found.
    t.Write("data.txt", "not a program");
    struct Case {
        std::string Line;
        const char* Dir;
        uint32_t Error;
    } cases[] = {
        {"qel-no-such-program-4711 --x", nullptr, ERROR_FILE_NOT_FOUND},
        {"/nonexistent/qel/prog", nullptr, ERROR_FILE_NOT_FOUND},
        {"", nullptr, ERROR_INVALID_PARAMETER},
        {"   ", nullptr, ERROR_INVALID_PARAMETER},
        {"true", "/nonexistent/qel/dir", ERROR_DIRECTORY},
        {t.File("data.txt"), nullptr, ERROR_ACCESS_DENIED},
    };
    int handles = OpenHandleCount();
    for (const auto& c : cases) {
        PROCESS_INFORMATION pi;
        SetLastError(0);
        EXPECT_FALSE(CreateProcess(nullptr, c.Line, c.Dir, nullptr, &pi)) << c.Line;
        EXPECT_EQ(GetLastError(), c.Error) << c.Line;
        EXPECT_EQ(pi.hProcess, nullptr);
    }
    EXPECT_EQ(OpenHandleCount(), handles);
    // WinExec returns the error code itself on failure and a value above 31 when the program
    // started.
    EXPECT_EQ(WinExec("qel-no-such-program-4711", SW_SHOW), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_GT(WinExec("true", SW_SHOW), 31u);
}

TEST(Processes, AProgramOutlivesTheWait) {
    // With the manual clock, time limits count only the milliseconds the test advances, so sleep
    // 60 never ends on its own during the test.
    TManualClockScope clock;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcess(nullptr, "sleep 60", nullptr, nullptr, &pi));
    EXPECT_GT(GetProcessId(pi.hProcess), 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForSingleObject(pi.hProcess, 500); });
    while (clock->Sleepers() == 0) std::this_thread::yield();
    // Advancing 499 of the 500 ms and then pausing 20 real ms gives an early return time to show
    // before the last millisecond is added.
    clock->Advance(499);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), 0xDEADu); // still waiting one millisecond before the limit
    clock->Advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

    // The code passed to TerminateProcess, 9, becomes the code GetExitCodeProcess reports once the
    // wait sees the end.
    ASSERT_TRUE(TerminateProcess(pi.hProcess, 9));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1)); // already ended
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
}

TEST(Processes, HandlesCloseOnce) {
    PROCESS_INFORMATION pi;
    int handles = OpenHandleCount();
    ASSERT_TRUE(CreateProcess(nullptr, "true", nullptr, nullptr, &pi));
    EXPECT_EQ(OpenHandleCount(), handles + 2);
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0); // the thread handle was separate
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    SetLastError(0);
    // Once closed, a handle is invalid: closing it again fails with ERROR_INVALID_HANDLE, waiting
    // on it gives WAIT_FAILED, and its exit code cannot be read.
    EXPECT_FALSE(CloseHandle(pi.hProcess));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
    DWORD code;
    EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(OpenHandleCount(), handles);
}

TEST(Processes, ClosingBeforeTheEndLeavesNoZombie) {
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcess(nullptr, "sleep 0.05", nullptr, nullptr, &pi));
    DWORD pid = GetProcessId(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The child is reaped once it ends although nobody holds a handle.
    bool gone = false;
    // Polls up to 500 times at 10 ms, about five seconds in all. The child counts as gone once its
    // /proc entry can no longer be opened.
    for (int i = 0; i < 500 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gone = !std::ifstream("/proc/" + std::to_string(pid) + "/stat");
    }
    EXPECT_TRUE(gone);
}

TEST(Processes, TheGuiThreadKeepsServicingWhileItWaits) {
    TempFolder t;
    // The process ends only once the flag file exists, and only a synchronised method of a worker
    // writes it: the wait returns only if the GUI thread serviced that request while waiting.
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcess(nullptr, "sh -c \"while [ ! -f flag ]; do sleep 0.01; done\"", t.Path().c_str(),
                              nullptr, &pi));
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        TThread::Synchronize(nullptr, [&] {
            std::ofstream(t.File("flag")) << "x";
            ran = true;
        });
    });
    EXPECT_EQ(WaitForSingleObjectProcessingMessages(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    // The worker is joined only after the wait, since its Synchronize call is carried out by the
    // waiting thread.
    worker.join();
    EXPECT_TRUE(ran.load());
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// ---- links and documents ------------------------------------------------------------------------------

class Links : public ::testing::Test {
protected:
    // Keeps the association store in a folder inside the test's temporary folder, so each test
    // starts from a fresh store. Handlers write their arguments to argv.bin.
    void SetUp() override {
        SetRegistryFolder(T.File("registry"));
        Recorder = test::MakeRecorder(T);
        Out = T.File("argv.bin");
    }
    // Undoes the two global settings, the store folder and the launch hook, so that neither
    // reaches later tests.
    void TearDown() override {
        SetRegistryFolder("");
        SetLaunchHook({});
    }
    // Writes value as the unnamed default value of key under HKEY_CLASSES_ROOT, creating the key
    // if needed. A failed ASSERT here returns only from this helper, not from the calling test.
    void SetCommand(const std::string& key, const std::string& value) {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString("", value);
    }
    // Opens `target` and returns the arguments the handler was started with.
    Args Open(const std::string& target, const char* verb = nullptr, const char* params = nullptr,
              bool* ok = nullptr) {
        // The old record is removed first, so a handler that did not run gives no arguments
        // instead of those of an earlier call.
        std::remove(Out.c_str());
        SHELLEXECUTEINFO sei;
        // SEE_MASK_NOCLOSEPROCESS makes ShellExecuteEx hand back hProcess. The helper waits on it
        // so the record is complete before it is read.
        sei.fMask = SEE_MASK_NOCLOSEPROCESS;
        sei.lpVerb = verb;
        sei.lpFile = target.c_str();
        sei.lpParameters = params;
        bool r = ShellExecuteEx(&sei);
        if (ok) *ok = r;
        // A failure comes back as one marker holding hInstApp as a number, e.g. "<failed 31>" for
        // no association or "<failed 2>" for a missing file. Tests can then compare failures the
        // same way as argument lists.
        if (!r) return {"<failed " + std::to_string(reinterpret_cast<intptr_t>(sei.hInstApp)) + ">"};
        EXPECT_GT(reinterpret_cast<intptr_t>(sei.hInstApp), 32);
        EXPECT_NE(sei.hProcess, nullptr);
        EXPECT_EQ(WaitForSingleObject(sei.hProcess, INFINITE), WAIT_OBJECT_0);
        CloseHandle(sei.hProcess);
        return test::ReadRecord(Out);
    }
    TempFolder T;
    std::string Recorder, Out;
};

TEST_F(Links, AddressesReachTheRegisteredHandlerAsOneArgument) {
    // .htm points to the qeltest.page class, whose open command quotes %1. The mailto command
    // leaves %1 bare and puts --compose before it.
    SetCommand(".htm", "qeltest.page");
    SetCommand("qeltest.page\\shell\\open\\command",
               QuoteArgument(Recorder) + " " + QuoteArgument(Out) + " \"%1\"");
    SetCommand("mailto\\shell\\open\\command",
               QuoteArgument(Recorder) + " " + QuoteArgument(Out) + " --compose %1");
    struct Case {
        std::string Target;
        Args Expected;
    } cases[] = {
        {"http://www.example.org/", {"http://www.example.org/"}},
        {"https://example.org/a b/c?d=1&e=2#f", {"https://example.org/a b/c?d=1&e=2#f"}},
        {"HTTPS://EXAMPLE.ORG", {"HTTPS://EXAMPLE.ORG"}},
        {"https://x.org/\" --evil \"y", {"https://x.org/\" --evil \"y"}},
        {"https://x.org/$(touch pwned);`id`|cat>x", {"https://x.org/$(touch pwned);`id`|cat>x"}},
        {"https://x.org/\\\"\\\\\"", {"https://x.org/\\\"\\\\\""}},
        {"https://x.org/line\nbreak", {"https://x.org/line\nbreak"}},
        {"mailto:info@example.org", {"--compose", "mailto:info@example.org"}},
        {"mailto:a%20b@x.org?subject=a%20b&body=x%0D%0A",
         {"--compose", "mailto:a%20b@x.org?subject=a%20b&body=x%0D%0A"}},
        {"mailto:\"x y\"@e.org; rm -rf ~", {"--compose", "mailto:\"x y\"@e.org; rm -rf ~"}},
    };
    // Each target must reach the recorder as one argument holding exactly the text given, whether
    // %1 was quoted or not. Quotes, spaces, backslashes, newlines and shell syntax must all arrive
    // literally.
    for (const auto& c : cases) EXPECT_EQ(Open(c.Target), c.Expected) << c.Target;
    // No pwned file in either the temporary folder or the working folder shows that the command
    // substitution in a target was never run.
    EXPECT_FALSE(std::ifstream(T.File("pwned")));
    EXPECT_FALSE(std::ifstream("pwned"));
}

TEST_F(Links, AnUnregisteredSchemeIsNoAssociation) {
    bool ok = true;
    EXPECT_EQ(Open("qelunknown:thing", nullptr, nullptr, &ok), Args{"<failed 31>"});
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
}

TEST_F(Links, TheStoreStartsWithXdgOpen) {
    // A fresh store answers the seeded handler; the launch hook stands in for the desktop.
    EXPECT_EQ(FindShellCommand("https://example.org"), "xdg-open \"%1\"");
    EXPECT_EQ(FindShellCommand("mailto:x@y.z"), "xdg-open \"%1\"");
    EXPECT_EQ(FindShellCommand(Recorder + ".unknownext"), "xdg-open \"%1\"");
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKeyReadOnly(".htm"));
    EXPECT_EQ(reg.ReadString(""), "htmlfile"); // what a label reads itself
    std::vector<TLaunchRequest> seen;
    // Collects each launch request so its argument vector and show command can be checked.
    SetLaunchHook([&](const TLaunchRequest& r) {
        seen.push_back(r);
        return 0;
    });
    EXPECT_GT(reinterpret_cast<intptr_t>(
                  ShellExecute(nullptr, "open", "https://e.org/a b", nullptr, nullptr, SW_SHOWMAXIMIZED)),
              32);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Argv, (Args{"xdg-open", "https://e.org/a b"}));
    EXPECT_EQ(seen[0].ShowCommand, SW_SHOWMAXIMIZED);
    // A handler the user removed stays removed: the seed is written only into a new store.
    TRegistry w;
    w.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(w.DeleteKey("mailto"));
    // Once the key is deleted, nothing answers for mailto. ShellExecute then fails without calling
    // the hook, which still holds only one request.
    EXPECT_EQ(FindShellCommand("mailto:x@y.z"), "");
    EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecute(nullptr, nullptr, "mailto:x@y.z", nullptr, nullptr, 1)),
              32);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Links, FilesOpenWithTheirHandler) {
    SetCommand(".qeldoc", "qeltest.doc");
    SetCommand("qeltest.doc\\shell\\open\\command",
               QuoteArgument(Recorder) + " " + QuoteArgument(Out) + " view %1");
    SetCommand("qeltest.doc\\shell\\print\\command",
               QuoteArgument(Recorder) + " " + QuoteArgument(Out) + " print \"%1\" %*");
    T.Write("my report.qeldoc", "x");
    T.Write("other.unknownkind", "x");
    std::string doc = T.File("my report.qeldoc");
    EXPECT_EQ(Open(doc), (Args{"view", doc}));
    // %* expands to lpParameters split like a command line: --copies and 2 become separate
    // arguments, while the quoted tray 1 stays one.
    EXPECT_EQ(Open(doc, "print", "--copies 2 \"tray 1\""), (Args{"print", doc, "--copies", "2", "tray 1"}));
    // Relative to the given folder.
    {
        std::remove(Out.c_str());
        SHELLEXECUTEINFO sei;
        sei.fMask = SEE_MASK_NOCLOSEPROCESS;
        sei.lpFile = "my report.qeldoc";
        // The bare file name is resolved against lpDirectory, so the handler receives the full
        // path, the same as doc.
        sei.lpDirectory = T.Path().c_str();
        ASSERT_TRUE(ShellExecuteEx(&sei));
        WaitForSingleObject(sei.hProcess, INFINITE);
        CloseHandle(sei.hProcess);
        EXPECT_EQ(test::ReadRecord(Out), (Args{"view", doc}));
    }
    // Other files go to the "*" handler; without it they have no association.
    SetCommand("*\\shell\\open\\command", QuoteArgument(Recorder) + " " + QuoteArgument(Out) + " any");
    EXPECT_EQ(Open(T.File("other.unknownkind")), (Args{"any", T.File("other.unknownkind")}));
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    reg.DeleteKey("*");
    // The failure codes are 31 when nothing handles the file, 2 when the file does not exist, and
    // 31 again for a verb the class lacks.
    EXPECT_EQ(Open(T.File("other.unknownkind")), Args{"<failed 31>"});
    EXPECT_EQ(Open(T.File("missing.qeldoc")), Args{"<failed 2>"});
    EXPECT_EQ(Open(doc, "edit"), Args{"<failed 31>"}); // no such verb registered
}

TEST_F(Links, ProgramsRunThemselvesWithTheirParameters) {
    // The script records its own arguments and exits with 3, so both the split parameters and the
    // exit code can be checked.
    std::string prog = test::MakeScript(T, "prog", "printf '%s\\0' \"$@\" > \"" + Out + "\"\nexit 3");
    SHELLEXECUTEINFO sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS;
    sei.lpFile = prog.c_str();
    sei.lpParameters = "-a \"b c\"";
    ASSERT_TRUE(ShellExecuteEx(&sei));
    ASSERT_NE(sei.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(sei.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(sei.hProcess, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(sei.hProcess);
    EXPECT_EQ(test::ReadRecord(Out), (Args{"-a", "b c"}));
    // Without SEE_MASK_NOCLOSEPROCESS no handle is handed out (and none leaks).
    int handles = OpenHandleCount();
    SHELLEXECUTEINFO quiet;
    quiet.lpFile = prog.c_str();
    ASSERT_TRUE(ShellExecuteEx(&quiet));
    EXPECT_EQ(quiet.hProcess, nullptr);
    EXPECT_EQ(OpenHandleCount(), handles);
    // A missing program is a result, not an exception.
    SHELLEXECUTEINFO missing;
    missing.lpFile = "qel-no-such-program-4711";
    EXPECT_FALSE(ShellExecuteEx(&missing));
    // For a program that cannot be found, hInstApp carries SE_ERR_FNF.
    EXPECT_EQ(reinterpret_cast<intptr_t>(missing.hInstApp), SE_ERR_FNF);
    SHELLEXECUTEINFO empty;
    // A structure with no file and a null structure pointer both give false.
    EXPECT_FALSE(ShellExecuteEx(&empty));
    EXPECT_FALSE(ShellExecuteEx(nullptr));
}

} // namespace
} // namespace qel
