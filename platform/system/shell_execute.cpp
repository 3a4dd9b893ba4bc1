/*
 * Runs the command registered in the registry store for a target's kind, the way the platform's
 * shell opens things. FindShellCommand picks the "<kind>\shell\<verb>\command" value by URL
 * scheme, folder, file extension or the "*" fallback, and ExpandShellCommand turns it into an
 * argument vector with the target and parameters placed in it. ShellExecuteEx resolves the file
 * against the working directory. It then either runs an executable or bare program name directly,
 * or goes through that lookup, and starts the process with CreateProcessArgv. The handlers are
 * seeded once at static initialisation, and FindShellCommand reads kSeeded so the seed is kept.
 */
#include "platform/system/shell_execute.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/core/registry.h"
#include "platform/core/strutils.h"

namespace qel {

namespace {

// The store starts with xdg-open as the handler of everything the shell opens.
const bool kSeeded = [] {
    const char* open = "xdg-open \"%1\"";
    RegisterRegistrySeed(HKEY_CLASSES_ROOT, ".htm", "", "htmlfile");
    RegisterRegistrySeed(HKEY_CLASSES_ROOT, ".html", "", "htmlfile");
    RegisterRegistrySeed(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", "", open);
    RegisterRegistrySeed(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", "", open);
    RegisterRegistrySeed(HKEY_CLASSES_ROOT, "Folder\\shell\\open\\command", "", open);
    RegisterRegistrySeed(HKEY_CLASSES_ROOT, "*\\shell\\open\\command", "", open);
    return true;
}();

// Reads the unnamed default value of a HKEY_CLASSES_ROOT key. A missing key and a non-string value
// both give "", which every caller treats as "no handler".
std::string ReadDefault(const std::string& key) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly(key)) return {};
    try {
        return reg.ReadString("");
    } catch (const Exception&) {
        return {}; // a value of another type counts as none
    }
}

// An empty kind gives "" without touching the store. This happens when ReadDefault found no class
// for an extension.
std::string CommandOf(const std::string& kind, std::string_view verb) {
    if (kind.empty()) return {};
    return ReadDefault(kind + "\\shell\\" + std::string(verb) + "\\command");
}

// Lowercases the scheme so "HTTPS:x" and "https:x" find the same key. A non-URL target gives "".
std::string Scheme(std::string_view target) {
    size_t colon = target.find(':');
    return IsUrl(target) ? LowerCase(target.substr(0, colon)) : std::string();
}

// %NAME% replaced by the environment's value (unknown names stay as written).
std::string ExpandEnvironment(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t a = s.find('%', i);
        if (a == std::string_view::npos) break;
        size_t b = s.find('%', a + 1);
        if (b == std::string_view::npos) break;
        out.append(s.substr(i, a - i));
        std::string name(s.substr(a + 1, b - a - 1));
        const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
        if (v)
            out += v;
        else
            out.append(s.substr(a, b - a + 1));
        i = b + 1;
    }
    out.append(s.substr(i));
    return out;
}

// Maps a last-error code to the SE_ERR_ value stored in hInstApp. Codes not listed fall to
// SE_ERR_OOM, which is 0, the "out of resources" result.
intptr_t SeErrorOf(uint32_t error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_BAD_FORMAT: return SE_ERR_BAD_FORMAT;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    case ERROR_INVALID_PARAMETER: return SE_ERR_FNF;
    default: return SE_ERR_OOM;
    }
}

// Parameters are a command line without a program name.
std::vector<std::string> SplitParameters(std::string_view parameters) {
    // Blank or whitespace-only parameters give no arguments at all rather than one empty argument.
    if (parameters.find_first_not_of(" \t") == std::string_view::npos) return {};
    // Prepends a placeholder program name so the splitter sees a whole command line, then drops
    // that first element.
    std::vector<std::string> p = CommandLineToArgv("x " + std::string(parameters));
    p.erase(p.begin());
    return p;
}

void AppendParameters(std::vector<std::string>& argv, std::string_view parameters) {
    std::vector<std::string> p = SplitParameters(parameters);
    argv.insert(argv.end(), p.begin(), p.end());
}

HINSTANCE AsInstance(intptr_t v) {
    return reinterpret_cast<HINSTANCE>(v);
}

} // namespace

bool IsUrl(std::string_view t) {
    size_t colon = t.find(':');
    // One letter before the colon is a drive ("C:\x"), not a scheme.
    if (colon == std::string_view::npos || colon < 2) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(t[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = t[i];
        // After the first letter, only letters, digits, '+', '-' and '.' may come before the
        // colon, so "1ab:" and "a b:" are file names.
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string FindShellCommand(std::string_view target, std::string_view verb) {
    (void)kSeeded;
    // An empty verb means "open".
    std::string v = verb.empty() ? std::string("open") : std::string(verb);
    if (IsUrl(target)) {
        std::string scheme = Scheme(target);
        std::string cmd = CommandOf(scheme, v);
        // Web schemes without their own key use the command of the class that ".htm" maps to. In
        // the seed that is "htmlfile", so https opens with xdg-open.
        if (cmd.empty() && (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file"))
            cmd = CommandOf(ReadDefault(".htm"), v);
        return cmd;
    }
    // "Directory" is tried before "Folder", so a handler written under "Directory" overrides the
    // seeded "Folder" one.
    if (DirectoryExists(target)) {
        for (const char* kind : {"Directory", "Folder"})
            if (std::string cmd = CommandOf(kind, v); !cmd.empty()) return cmd;
        return {};
    }
    // Lowercased so that "PAGE.HTM" finds the same class as "page.htm".
    std::string ext = LowerCase(ExtractFileExt(target));
    if (!ext.empty()) {
        std::string kind = ReadDefault(ext);
        if (std::string cmd = CommandOf(kind, v); !cmd.empty()) return cmd;
    }
    // Files with no extension, an unknown one, or a class lacking this verb all fall back to "*".
    return CommandOf("*", v);
}

std::vector<std::string> ExpandShellCommand(std::string_view command, std::string_view target,
                                            std::string_view parameters) {
    std::vector<std::string> out;
    std::vector<std::string> params = SplitParameters(parameters);
    bool placedTarget = false, placedParams = false;
    // Placeholders are replaced after splitting, so a target containing spaces or quotes stays one
    // argument. Example: "viewer %1 %*" with target "a b" and parameters "-x -y" gives viewer, "a
    // b", -x, -y.
    for (const std::string& token : CommandLineToArgv(command)) {
        if (token == "%*") {
            out.insert(out.end(), params.begin(), params.end());
            placedParams = true;
            continue;
        }
        std::string arg;
        for (size_t i = 0; i < token.size(); ++i) {
            if (token[i] == '%' && i + 1 < token.size()) {
                char c = token[i + 1];
                // "%1", "%L" and "%l" all insert the target, even in the middle of a token such as
                // "--file=%1".
                if (c == '1' || c == 'L' || c == 'l') {
                    arg.append(target);
                    placedTarget = true;
                    ++i;
                    continue;
                }
                // "%%" gives a literal '%'. Any other '%' pair is copied as is.
                if (c == '%') {
                    arg += '%';
                    ++i;
                    continue;
                }
            }
            arg += token[i];
        }
        out.push_back(std::move(arg));
    }
    // A command with no target placeholder still receives the target, after its own arguments.
    if (!placedTarget) out.emplace_back(target);
    if (!placedParams) out.insert(out.end(), params.begin(), params.end());
    return out;
}

bool ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Cleared first so a failed call never leaves a stale process handle for the caller.
    info->hProcess = nullptr;
    auto fail = [&](uint32_t error) {
        SetLastError(error);
        info->hInstApp = AsInstance(SeErrorOf(error));
        return false;
    };
    if (!info->lpFile || !*info->lpFile) return fail(ERROR_INVALID_PARAMETER);
    bool envSubst = (info->fMask & SEE_MASK_DOENVSUBST) != 0;
    std::string file = envSubst ? ExpandEnvironment(info->lpFile) : std::string(info->lpFile);
    std::string dir =
        info->lpDirectory ? (envSubst ? ExpandEnvironment(info->lpDirectory) : info->lpDirectory) : "";
    // The verb is lowercased, so "Open" takes the direct-run and PATH branches below just as
    // "open" does.
    std::string verb = info->lpVerb && *info->lpVerb ? LowerCase(info->lpVerb) : std::string("open");
    std::string params = info->lpParameters ? info->lpParameters : "";
    // A given but missing working directory fails before any lookup, with ERROR_DIRECTORY mapped
    // to SE_ERR_PNF.
    if (!dir.empty() && !DirectoryExists(dir)) return fail(ERROR_DIRECTORY);

    std::vector<std::string> argv;
    if (IsUrl(file)) {
        std::string cmd;
        // With SEE_MASK_CLASSNAME and a class, the caller's class replaces the scheme lookup
        // entirely, with no ".htm" fallback.
        if ((info->fMask & SEE_MASK_CLASSNAME) && info->lpClass)
            cmd = CommandOf(info->lpClass, verb);
        else
            cmd = FindShellCommand(file, verb);
        if (cmd.empty()) return fail(ERROR_NO_ASSOCIATION);
        argv = ExpandShellCommand(cmd, file, params);
    } else {
        std::string path = file;
        // Only relative paths are joined to the working directory.
        if (path[0] != '/' && !dir.empty()) path = IncludeTrailingPathDelimiter(dir) + path;
        if (!FileExists(path) && !DirectoryExists(path)) {
            // A bare program name is looked up on PATH, as the shell does.
            bool bare = file.find('/') == std::string::npos;
            // Only a bare name opened with "open" is passed on. "bin/tool" or "edit" of a missing
            // file fails with ERROR_FILE_NOT_FOUND.
            if (!bare || verb != "open") return fail(ERROR_FILE_NOT_FOUND);
            argv.push_back(file);
            AppendParameters(argv, params);
        } else if (verb == "open" && FileExists(path) && ::access(path.c_str(), X_OK) == 0 &&
                   !((info->fMask & SEE_MASK_CLASSNAME) && info->lpClass)) {
            // A program runs itself with the parameters.
            argv.push_back(path);
            AppendParameters(argv, params);
        } else {
            // The association gets the absolute path, because the handler may run with a different
            // working directory.
            std::string target = ExpandFileName(path);
            std::string cmd = (info->fMask & SEE_MASK_CLASSNAME) && info->lpClass
                                  ? CommandOf(info->lpClass, verb)
                                  : FindShellCommand(target, verb);
            if (cmd.empty()) return fail(ERROR_NO_ASSOCIATION);
            argv = ExpandShellCommand(cmd, target, params);
        }
    }
    PROCESS_INFORMATION pi;
    // The last error from the spawn is kept and mapped into hInstApp.
    if (!CreateProcessArgv(argv, dir, info->nShow, &pi)) return fail(GetLastError());
    // The thread handle is never handed out, so it is closed at once.
    CloseHandle(pi.hThread);
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = pi.hProcess;
    else
        CloseHandle(pi.hProcess);
    // 42 is above 32, the value callers test for success.
    info->hInstApp = AsInstance(SE_SUCCESS);
    return true;
}

HINSTANCE ShellExecute(HWND hwnd, const char* verb, const char* file, const char* parameters,
                       const char* directory, int showCommand) {
    // Default member initialisers leave fMask at 0, so this call never uses a class override and
    // never returns a process handle.
    SHELLEXECUTEINFO sei;
    sei.hwnd = hwnd;
    sei.lpVerb = verb;
    sei.lpFile = file;
    sei.lpParameters = parameters;
    sei.lpDirectory = directory;
    sei.nShow = showCommand;
    ShellExecuteEx(&sei);
    return sei.hInstApp;
}

} // namespace qel
