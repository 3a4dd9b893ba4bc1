#pragma once
// Web and mail links: the "mailto:" address of a mail (each part percent-escaped), and the opening of
// a web address or a mail through the shell's registered open command. The registered command is cut
// before its "%1" placeholder, split into an argument vector and the address appended as one more
// argument, so that quotes, blanks, ';' or '&' in an address never reach a shell:
//
//   TqelMail mail;
//   mail.SetAddress("someone@example.org");
//   mail.SetSubject("a b");
//   mail.MailTo();                    // "mailto:someone%40example%2Eorg?subject=a%20b"
//   OpenURL("https://example.org", qswShowMaximized);
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/strings.h"
#include "resources/show_window.h"

namespace qel {

// ASCII letters and digits stay; every other byte (UTF-8 included) becomes "%" and two upper-case
// hexadecimal digits.
std::string MailEscape(std::string_view text);

class TqelMail : public TPersistent {
    QEL_CLASS(TqelMail, TPersistent)
    TqelMail();
    ~TqelMail() override;
    TqelMail(const TqelMail&) = delete;
    TqelMail& operator=(const TqelMail&) = delete;

    const std::string& GetAddress() const { return FAddress; }
    void SetAddress(const std::string& value);
    const std::string& GetCC() const { return FCC; }
    void SetCC(const std::string& value);
    const std::string& GetBCC() const { return FBCC; }
    void SetBCC(const std::string& value);
    const std::string& GetSubject() const { return FSubject; }
    void SetSubject(const std::string& value);
    TStrings* GetBody() const { return FBody.get(); }
    void SetBody(TStrings* value) { FBody->Assign(value); }

    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent handler) { FOnChange = handler; }

    void Assign(TPersistent* source) override;

    // "mailto:" + the escaped address, then "?" and the escaped cc, bcc, subject and body parameters
    // that are not empty, joined by "&". The body's lines are joined by CR LF, the last one included.
    std::string MailTo() const;

private:
    void Changed();
    void BodyChanged(TObject* sender);

    std::string FAddress, FCC, FBCC, FSubject;
    std::unique_ptr<TStringList> FBody;
    TNotifyEvent FOnChange;
};

// The registered command up to its first "\"%1\"" or, failing that, its first "%1" (the whole command
// when it has neither).
std::string CutOpenCommand(std::string_view command);
// The argument vector that opens `target`: the cut command split as the platform splits command lines,
// with `target` appended as one argument. Empty when the command holds no program.
std::vector<std::string> OpenCommandArguments(std::string_view command, std::string_view target);
// The default value of a key under HKEY_CLASSES_ROOT ("" when missing).
std::string ClassesRootDefault(std::string_view key);
// Runs the registered command of `command` with `target`; true when the program started.
bool RunOpenCommand(std::string_view command, std::string_view target, TqelShowWindowStyle show);
// The default browser with a web address: the ".htm" type's "\shell\open\command". False (and nothing
// runs) when no browser is registered.
bool OpenURL(std::string_view url, TqelShowWindowStyle show);
// The mail program with the mail's "mailto:" address ("mailto\shell\open\command").
bool OpenMail(const TqelMail& mail, TqelShowWindowStyle show);

} // namespace qel
