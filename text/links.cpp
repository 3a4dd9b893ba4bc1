/*
 * Turns a mail's address, copies, subject and body into a percent-escaped "mailto:" address, and
 * starts the program registered under HKEY_CLASSES_ROOT for web pages or for "mailto". TqelMail
 * calls its OnChange handler after each real change, body edits included. Opening runs
 * ClassesRootDefault to find the command, CutOpenCommand and OpenCommandArguments to build an
 * argument vector ending in the target, and RunOpenCommand to start the process without waiting
 * for it.
 */
#include "text/links.h"

#include "platform/core/registry.h"
#include "platform/system/process.h"

namespace qel {

// Body goes through Object, not Property, and its setter copies the given list's lines into the
// owned list rather than replacing it.
QEL_IMPLEMENT_CLASS(TqelMail, [](auto& c) {
    c.Property("Address", &TqelMail::GetAddress, &TqelMail::SetAddress);
    c.Property("BCC", &TqelMail::GetBCC, &TqelMail::SetBCC);
    c.Object("Body", &TqelMail::GetBody, &TqelMail::SetBody);
    c.Property("CC", &TqelMail::GetCC, &TqelMail::SetCC);
    c.Property("Subject", &TqelMail::GetSubject, &TqelMail::SetSubject);
})

std::string MailEscape(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Cast to unsigned so bytes from 0x80 up index kHex correctly: byte 0xC3 gives "%C3", and
        // '@' (0x40) gives "%40".
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

TqelMail::TqelMail() : FBody(std::make_unique<TStringList>()) {
    FBody->OnChange = TNotifyEvent(this, &TqelMail::BodyChanged);
}

TqelMail::~TqelMail() {
    // Unhooked here because the owned list is destroyed only after this body runs, so it cannot
    // call back into this mail.
    FBody->OnChange = nullptr;
}

void TqelMail::Changed() {
    if (FOnChange) FOnChange(this);
}

void TqelMail::BodyChanged(TObject*) {
    Changed();
}

void TqelMail::SetAddress(const std::string& value) {
    // An equal value changes nothing and fires no OnChange; the other three setters work the same
    // way.
    if (value == FAddress) return;
    FAddress = value;
    Changed();
}

void TqelMail::SetCC(const std::string& value) {
    if (value == FCC) return;
    FCC = value;
    Changed();
}

void TqelMail::SetBCC(const std::string& value) {
    if (value == FBCC) return;
    FBCC = value;
    Changed();
}

void TqelMail::SetSubject(const std::string& value) {
    if (value == FSubject) return;
    FSubject = value;
    Changed();
}

void TqelMail::Assign(TPersistent* source) {
    if (auto* m = dynamic_cast<TqelMail*>(source)) {
        // Fields are copied directly and the body's handler is taken off during its copy, so a
        // full copy fires OnChange once, at the end, instead of once per part.
        FAddress = m->FAddress;
        FCC = m->FCC;
        FBCC = m->FBCC;
        FSubject = m->FSubject;
        FBody->OnChange = nullptr;
        FBody->Assign(m->FBody.get());
        FBody->OnChange = TNotifyEvent(this, &TqelMail::BodyChanged);
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

std::string TqelMail::MailTo() const {
    std::string params;
    auto add = [&](const char* name, const std::string& value) {
        // Each parameter starts with '&'; the first one is dropped when the query is joined, so
        // subject "a b" alone gives "?subject=a%20b".
        params += '&';
        params += name;
        params += MailEscape(value);
    };
    if (!FCC.empty()) add("cc=", FCC);
    if (!FBCC.empty()) add("bcc=", FBCC);
    if (!FSubject.empty()) add("subject=", FSubject);
    if (FBody->Count() > 0) {
        std::string body;
        // Every line ends in CR LF, which escapes to "%0D%0A", so lines "x" and "y" become
        // "x%0D%0Ay%0D%0A".
        for (int i = 0; i < FBody->Count(); ++i) body += FBody->Get(i) + "\r\n";
        add("body=", body);
    }
    std::string out = "mailto:" + MailEscape(FAddress);
    if (!params.empty()) out += "?" + params.substr(1);
    return out;
}

std::string CutOpenCommand(std::string_view command) {
    // The quoted form is searched first so its opening quote is cut too: a command ending in -url
    // "%1" keeps everything before that quote.
    size_t at = command.find("\"%1\"");
    if (at == std::string_view::npos) at = command.find("%1");
    return std::string(at == std::string_view::npos ? command : command.substr(0, at));
}

std::vector<std::string> OpenCommandArguments(std::string_view command, std::string_view target) {
    std::vector<std::string> argv = CommandLineToArgv(CutOpenCommand(command));
    if (argv.empty() || argv[0].empty()) return {};
    // A quote left open before the placeholder ("... \"%1" cut short) gives empty arguments; they
    // carry nothing for the program.
    std::erase_if(argv, [](const std::string& a) { return a.empty(); });
    argv.emplace_back(target);
    return argv;
}

std::string ClassesRootDefault(std::string_view key) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly(key)) return {};
    std::string value = reg.ReadString("");
    // The type name is read into a fixed buffer of 512 bytes.
    if (value.size() > 511) value.resize(511);
    return value;
}

bool RunOpenCommand(std::string_view command, std::string_view target, TqelShowWindowStyle show) {
    std::vector<std::string> argv = OpenCommandArguments(command, target);
    if (argv.empty()) return false;
    PROCESS_INFORMATION pi;
    if (!CreateProcessArgv(argv, {}, ShowWindowCommand(show), &pi)) return false;
    // Both handles are closed at once: the call neither waits for the program nor keeps track of
    // it.
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    return true;
}

bool OpenURL(std::string_view url, TqelShowWindowStyle show) {
    // Two lookups: the default value of ".htm" names a file type, and the default value of that
    // type's "\shell\open\command" key is the command.
    const std::string type = ClassesRootDefault(".htm");
    if (type.empty()) return false;
    const std::string command = ClassesRootDefault(type + "\\shell\\open\\command");
    if (command.empty()) return false;
    return RunOpenCommand(command, url, show);
}

bool OpenMail(const TqelMail& mail, TqelShowWindowStyle show) {
    const std::string command = ClassesRootDefault("mailto\\shell\\open\\command");
    if (command.empty()) return false;
    return RunOpenCommand(command, mail.MailTo(), show);
}

} // namespace qel
