// Mail addresses and the opening of links: escaping, composition, the cut of the registered command
// and the argument vectors that reach the launcher (injected), with hostile input kept in one argument.
#include <gtest/gtest.h>

#include "platform/core/registry.h"
#include "platform/system/process.h"
#include "text/links.h"

namespace qel {
namespace {

// The table pins the escape rule byte by byte. Letters and digits pass unchanged. Every other byte
// becomes a percent sign and two upper-case hex digits. So a space is %20, the two UTF-8 bytes of
// é are %C3%A9 each, and the percent sign itself is %25. An empty input gives an empty output.
TEST(MailTest, EscapingKeepsOnlyLettersAndDigits) {
    struct Case {
        std::string In, Out;
    } cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"a b", "a%20b"},
        {"x@y.z", "x%40y%2Ez"},
        {"\r\n", "%0D%0A"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"&?=%", "%26%3F%3D%25"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MailEscape(c.In), c.Out) << c.In;
}

// Each field is added only when it is not empty, in the fixed order cc, bcc, subject, body. The
// first field follows a question mark and the rest follow an ampersand. The address is escaped in
// the path as well, so a@b becomes a%40b. Each body line is followed by an escaped CR LF, so
// {"x","y"} gives x%0D%0Ay%0D%0A. CR, LF and the colon in a subject stay escaped, so they cannot
// split the URL into extra fields.
TEST(MailTest, CompositionTable) {
    struct Case {
        std::string Address, CC, BCC, Subject;
        std::vector<std::string> Body;
        std::string Want;
    } cases[] = {
        {"a@b", "", "", "", {}, "mailto:a%40b"},
        {"a@b", "", "", "a b", {}, "mailto:a%40b?subject=a%20b"},
        {"a@b", "c@d", "", "", {}, "mailto:a%40b?cc=c%40d"},
        {"a@b", "", "e", "", {}, "mailto:a%40b?bcc=e"},
        {"a@b", "", "", "", {"x", "y"}, "mailto:a%40b?body=x%0D%0Ay%0D%0A"},
        {"a@b", "c", "d", "s", {"l"}, "mailto:a%40b?cc=c&bcc=d&subject=s&body=l%0D%0A"},
        {"", "", "", "\xC3\xBC", {}, "mailto:?subject=%C3%BC"},
        // A subject trying to add a header of its own stays escaped.
        {"a", "", "", "x\r\nBcc: evil", {}, "mailto:a?subject=x%0D%0ABcc%3A%20evil"},
    };
    for (const Case& c : cases) {
        TqelMail m;
        m.SetAddress(c.Address);
        m.SetCC(c.CC);
        m.SetBCC(c.BCC);
        m.SetSubject(c.Subject);
        for (const auto& line : c.Body) m.GetBody()->Add(line);
        EXPECT_EQ(m.MailTo(), c.Want);
    }
}

// Receives the mail object's change event and counts the calls, so the test can see how many
// changes really notified.
struct Counter : TObject {
    int Count = 0;
    void Changed(TObject*) { ++Count; }
};

// The test makes four changes but expects three notifications. Setting the address "a" a second
// time must not notify, while adding a body line through the body list does. Assign must then copy
// every field, body lines included, so both objects compose the same mailto string.
TEST(MailTest, ChangesNotifyAndAssignCopies) {
    Counter counter;
    TqelMail m;
    m.SetOnChange(TNotifyEvent(&counter, &Counter::Changed));
    m.SetAddress("a");
    m.SetAddress("a");
    m.SetSubject("s");
    m.GetBody()->Add("line");
    EXPECT_EQ(counter.Count, 3);
    TqelMail copy;
    copy.Assign(&m);
    EXPECT_EQ(copy.MailTo(), m.MailTo());
}

// Expected cuts of a registered open command: a quoted program path keeps its spaces. Everything
// from %1 onward is replaced by the one URL argument, so "--tail" after it is dropped. A command
// without %1 gets the URL appended. A quote left open runs to the end of the string. A command
// that is empty, only blanks, or only %1 has no program, so no vector comes back.
TEST(OpenCommandTest, CutAndArgumentVectors) {
    struct Case {
        std::string Command;
        std::vector<std::string> Want;
    } cases[] = {
        {"\"/opt/web browser/run\" -nohome \"%1\"", {"/opt/web browser/run", "-nohome", "U"}},
        {"/usr/bin/browser %1 --tail", {"/usr/bin/browser", "U"}},
        {"/usr/bin/browser", {"/usr/bin/browser", "U"}},
        {"/usr/bin/browser \"%1", {"/usr/bin/browser", "U"}},
        {"\"/usr/bin/unbalanced -x", {"/usr/bin/unbalanced -x", "U"}},
        {"", {}},
        {"   ", {}},
        {"%1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenCommandArguments(c.Command, "U"), c.Want) << c.Command;
}

// The fixture's launch hook records each request and returns 0, so no program is started. TearDown
// puts the earlier hook back and deletes every key the tests can write under HKEY_CLASSES_ROOT.
class LinkLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPrevious = SetLaunchHook([this](const TLaunchRequest& r) {
            FRequests.push_back(r);
            return 0;
        });
    }
    void TearDown() override {
        SetLaunchHook(FPrevious);
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        reg.DeleteKey(".htm");
        reg.DeleteKey("qelhtmlfile");
        reg.DeleteKey("mailto");
    }
    // Creates the key if needed and writes its unnamed default value. The ASSERT inside this void
    // helper only leaves the helper, not the test.
    static void SetDefault(const std::string& key, const std::string& value) {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString("", value);
    }
    std::vector<TLaunchRequest> FRequests;
    TLaunchHook FPrevious;
};

// The URL carries quotes, a semicolon, an ampersand, a tilde and spaces. It must reach the
// launcher as exactly one argv element, neither split nor re-quoted. qswShowNormal arrives as
// ShowCommand 1.
TEST_F(LinkLaunchTest, HostileUrlStaysOneArgument) {
    SetDefault(".htm", "qelhtmlfile");
    SetDefault("qelhtmlfile\\shell\\open\\command", "\"/usr/bin/browser\" \"%1\"");
    const std::string url = "http://x/\"; rm -rf ~ & echo 'a b'";
    EXPECT_TRUE(OpenURL(url, qswShowNormal));
    ASSERT_EQ(FRequests.size(), 1u);
    EXPECT_EQ(FRequests[0].Argv, (std::vector<std::string>{"/usr/bin/browser", url}));
    EXPECT_EQ(FRequests[0].ShowCommand, 1);
}

// OpenURL follows .htm to a type name, then to that type's shell\open\command. It fails when
// either link is missing, and mail fails without a mailto command. In none of these cases may a
// launch request be made.
TEST_F(LinkLaunchTest, NothingRegisteredDoesNothing) {
    EXPECT_FALSE(OpenURL("http://x", qswShowMaximized));
    SetDefault(".htm", "qelhtmlfile");
    EXPECT_FALSE(OpenURL("http://x", qswShowMaximized)) << "a type without an open command";
    TqelMail m;
    m.SetAddress("a@b");
    EXPECT_FALSE(OpenMail(m, qswShowMaximized));
    EXPECT_TRUE(FRequests.empty());
}

// The unquoted %1 is replaced by the whole composed mailto string as a single argument, even
// though the subject holds a semicolon, an ampersand and spaces. qswShowMaximized arrives as
// ShowCommand 3.
TEST_F(LinkLaunchTest, MailGoesToTheMailProgramAsOneArgument) {
    SetDefault("mailto\\shell\\open\\command", "/usr/bin/mailer -compose %1");
    TqelMail m;
    m.SetAddress("a@b");
    m.SetSubject("hi there; & more");
    EXPECT_TRUE(OpenMail(m, qswShowMaximized));
    ASSERT_EQ(FRequests.size(), 1u);
    EXPECT_EQ(FRequests[0].Argv, (std::vector<std::string>{"/usr/bin/mailer", "-compose", m.MailTo()}));
    EXPECT_EQ(FRequests[0].ShowCommand, 3);
}

} // namespace
} // namespace qel
