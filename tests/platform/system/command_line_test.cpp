// Splitting command lines and composing the argument vectors of registered shell commands.
#include <gtest/gtest.h>

#include "platform/system/shell_execute.h"

namespace qel {
namespace {

using Args = std::vector<std::string>;

// Each case pairs a line with the arguments the splitter must give. Runs of whitespace separate
// arguments, and blank lines give none. Quotes group text and may sit mid-word, so x"y z"w joins
// to xy zw. Backslashes stay literal unless a quote follows: 2n of them give n and a closing or
// opening quote, 2n+1 give n and a literal quote. A doubled quote inside quotes gives one quote,
// and an open quote runs to the end.
TEST(CommandLine, SplitsAsThePlatformsProgramsDo) {
    struct Case {
        std::string Line;
        Args Expected;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" -y", {"C:\\Program Files\\x.exe", "-y"}},
        {"prog \"two words\" x\"y z\"w", {"prog", "two words", "xy zw"}},
        {"prog a\\\\b \\\\\\\"q", {"prog", "a\\\\b", "\\\"q"}},
        {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"unterminated arg", {"prog", "unterminated arg"}},
        {"p\\x\\ q", {"p\\x\\", "q"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineToArgv(c.Line), c.Expected) << c.Line;
}

// Quoting then splitting must give back every value unchanged as a single argument. This includes
// empty values, trailing backslashes that precede the added closing quote, tabs, newlines and
// shell syntax, which comes back as plain text.
TEST(CommandLine, QuotingRoundTrips) {
    for (const std::string a : {"plain", "", "two words", "q\"uote", "trail\\", "tr ail\\", "\\\"",
                                "a\\\\\"b", "tab\there", "new\nline", "$(rm -rf ~);`x`|&"}) {
        Args back = CommandLineToArgv("prog " + QuoteArgument(a));
        ASSERT_EQ(back.size(), 2u) << a;
        EXPECT_EQ(back[1], a);
    }
}

// %1 and %L become the target as one argument whether or not the template quotes it, even when the
// target holds spaces or quotes. %* takes Params split like a command line, and %% gives one
// percent sign. A template with no placeholder gets the target appended, and a quoted program path
// stays one argument.
TEST(CommandLine, RegisteredCommandsKeepTheTargetOneArgument) {
    struct Case {
        std::string Command, Target, Params;
        Args Expected;
    } cases[] = {
        {"xdg-open \"%1\"", "https://e.org/a b", "", {"xdg-open", "https://e.org/a b"}},
        {"xdg-open %1", "https://e.org/a b", "", {"xdg-open", "https://e.org/a b"}},
        {"\"/opt/My Browser/run\" --url=%1 -x",
         "u\" \"v",
         "",
         {"/opt/My Browser/run", "--url=u\" \"v", "-x"}},
        {"mailer", "mailto:a@b.c", "", {"mailer", "mailto:a@b.c"}},
        {"viewer %1 %*", "/f.txt", "-p \"two w\"", {"viewer", "/f.txt", "-p", "two w"}},
        {"viewer %1", "/f.txt", "-p", {"viewer", "/f.txt", "-p"}},
        {"viewer 100%% %L", "/x", "", {"viewer", "100%", "/x"}},
        {"tool", "$(reboot); echo `id`", "", {"tool", "$(reboot); echo `id`"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandShellCommand(c.Command, c.Target, c.Params), c.Expected) << c.Command;
}

// A scheme such as svn+ssh counts as an address. A name starting with a digit, a drive letter such
// as C:, a colon after a slash and an empty string are all taken as file names.
TEST(CommandLine, AddressesAreToldFromFileNames) {
    struct Case {
        const char* Text;
        bool Url;
    } cases[] = {{"https://e.org", true}, {"mailto:a@b.c", true}, {"ftp://x", true},
                 {"svn+ssh://h/r", true}, {"C:\\x.txt", false},   {"/home/x:y", false},
                 {"readme.txt", false},   {"1http://x", false},   {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsUrl(c.Text), c.Url) << c.Text;
}

} // namespace
} // namespace qel
