// What the main window does with the system around it when it is created: the temporary folder it
// gives the database session, the databases it opens (and the files it must not leave behind), and
// the welcome tips' ini file on read-only media.
#define QEL_TEST_ANIMATION_PUMP
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "adapters/application_folder.h"
#include "adapters/local_database.h"
#include "dialogs/welcome_tips.h"
#include "platform/engine/database.h"
#include "platform/engine/session.h"
#include "platform/system/drives.h"
#include "qel_demo_db_path.h"
#include "shell/component_browser.h"
#include "shell/engine_check.h"
#include "shell/main_form.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/temp_folder.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using testing_support::DesktopTest;
using testing_support::TTempFolder;

// Sets an environment variable for the scope and puts the previous value back.
class TEnvScope {
public:
    TEnvScope(const char* name, std::optional<std::string> value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~TEnvScope() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    TEnvScope(const TEnvScope&) = delete;
    TEnvScope& operator=(const TEnvScope&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

class MainWindowStartup : public testing_support::ShellDesktopTest {
protected:
    void SetUp() override {
        ShellDesktopTest::SetUp();
        BDEMissing = false;
    }
    void TearDown() override {
        ShellDesktopTest::TearDown();
        SetMountTableSource("");
    }
    void DestroyMain(TfrmMain* form) {
        delete form;
        Settle();
    }
};

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The databases open independently of each other, a folder without a database is reported rather
// than given an empty file, and the window starts either way.
TEST_F(MainWindowStartup, DatabasesOpenOneByOneAndLeaveNoFileBehind) {
    struct Case {
        const char* Name;
        bool ProgramFolderEmpty; // the program's folder holds no database
        bool AliasFolderEmpty;   // the alias "DBDEMOS" names a folder that holds no database
        bool DemosConnected, LocalConnected;
        std::vector<std::string> FailurePrefixes;
    };
    const std::vector<Case> cases = {
        {"both databases in place", false, false, true, true, {}},
        {"no database beside the program",
         true,
         false,
         true,
         false,
         {"QELDEMOSLOCAL: No database in folder"}},
        {"the alias leads nowhere", false, true, false, true, {"QELDEMOS: No database in folder"}},
        {"neither",
         true,
         true,
         false,
         false,
         {"QELDEMOS: No database in folder", "QELDEMOSLOCAL: No database in folder"}},
    };
    const std::string demos = DefaultSession()->AliasPath("DBDEMOS");
    ASSERT_FALSE(demos.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder programFolder, aliasFolder;
        ASSERT_FALSE(programFolder.Path().empty());
        ASSERT_FALSE(aliasFolder.Path().empty());
        SetProgramFolder(c.ProgramFolderEmpty ? programFolder.Path() : std::string(QEL_DEMO_DATA_DIR));
        if (c.AliasFolderEmpty) DefaultSession()->AddStandardAlias("DBDEMOS", aliasFolder.Path(), "STANDARD");

        TfrmMain* form = CreateMain();
        ASSERT_NE(form->Database1, nullptr);
        ASSERT_NE(form->qelLocalDatabase1, nullptr);
        EXPECT_EQ(form->Database1->GetConnected(), c.DemosConnected);
        EXPECT_EQ(form->qelLocalDatabase1->GetConnected(), c.LocalConnected);
        const std::vector<std::string>& failures = form->DatabaseFailures();
        ASSERT_EQ(failures.size(), c.FailurePrefixes.size()) << ::testing::PrintToString(failures);
        for (size_t i = 0; i < failures.size(); ++i)
            EXPECT_TRUE(StartsWith(failures[i], c.FailurePrefixes[i])) << failures[i];
        // The window is usable: the browser is there and the overview shows.
        ASSERT_NE(form->ComponentBrowser(), nullptr);
        EXPECT_EQ(form->qelAnimationFrame1->GetActivePage(), form->FindDemoPage("qelPage61"));
        DestroyMain(form);
        DefaultSession()->AddStandardAlias("DBDEMOS", demos, "STANDARD");

        // Opening the databases left nothing behind in either folder.
        EXPECT_EQ(programFolder.Entries(), std::vector<std::string>{});
        EXPECT_EQ(aliasFolder.Entries(), std::vector<std::string>{});
    }
}

// The session's folders are the platform's temporary folder: $TMPDIR when it names a folder, else
// /tmp; never empty, always ending in a separator.
TEST_F(MainWindowStartup, TemporaryFolderOfTheSession) {
    TTempFolder tmp;
    ASSERT_FALSE(tmp.Path().empty());
    const std::string file = tmp.Path() + "/plain-file";
    std::ofstream(file) << "x";
    struct Case {
        const char* Name;
        std::optional<std::string> TmpDir;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {"unset", std::nullopt, "/tmp/"},
        {"empty", std::string(), "/tmp/"},
        {"a folder", tmp.Path(), tmp.Path() + "/"},
        {"a folder with a separator", tmp.Path() + "/", tmp.Path() + "/"},
        {"a missing folder", tmp.Path() + "/missing", "/tmp/"},
        {"a file", file, "/tmp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEnvScope env("TMPDIR", c.TmpDir);
        TfrmMain* form = CreateMain();
        EXPECT_EQ(form->TempPath(), c.Expected);
        ASSERT_NE(form->Session1, nullptr);
        EXPECT_EQ(form->Session1->GetPrivateDir(), c.Expected);
        EXPECT_EQ(form->Session1->GetNetFileDir(), c.Expected);
        EXPECT_TRUE(form->Database1->GetConnected());
        DestroyMain(form);
    }
}

// Tips are neither written nor their stored position read when the program lies on a CD-ROM or on
// any volume mounted read-only.
TEST_F(MainWindowStartup, WelcomeTipsReadOnlyOnReadOnlyMedia) {
    TTempFolder tmp;
    ASSERT_FALSE(tmp.Path().empty());
    const std::string table = tmp.Path() + "/mounts";
    const std::string blocks = tmp.Path() + "/block";
    fs::create_directories(blocks);
    struct Case {
        const char* Mount; // the one line of the mount table, holding every path
        bool ReadOnly;
    };
    const std::vector<Case> cases = {
        {"/dev/sda1 / ext4 rw,relatime 0 0", false},
        {"/dev/sr0 / iso9660 ro,nosuid 0 0", true},
        {"/dev/sr0 / udf rw 0 0", true},
        {"/dev/loop3 / squashfs ro,relatime 0 0", true},
        {"/dev/sda1 / ext4 ro 0 0", true},
        {"server:/export / nfs4 rw,vers=4.2 0 0", false},
        {"tmpfs / tmpfs rw 0 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mount);
        std::ofstream(table) << c.Mount << "\n";
        SetMountTableSource(table, blocks);
        TfrmMain* form = CreateMain();
        ASSERT_NE(form->qelWelcomeTips1, nullptr);
        EXPECT_EQ(form->qelWelcomeTips1, form->FindComponent("qelWelcomeTips1"));
        EXPECT_EQ(form->qelWelcomeTips1->IniReadOnly, c.ReadOnly);
        DestroyMain(form);
    }
}

// The tips ship beside the program in the build tree and in "<prefix>/share/qel" once installed with
// the program in "<prefix>/bin": the window reads them from wherever they are, the copy beside the
// program first.
TEST_F(MainWindowStartup, WelcomeTipsFoundBesideOrInTheInstalledDataFolder) {
    struct Case {
        const char* Name;
        bool Beside;              // bin/tips.ini exists
        bool Installed;           // share/qel/tips.ini exists
        const char* ExpectedFile; // relative to the prefix; "" when no tips are found
        const char* ExpectedTip;
    };
    const Case cases[] = {
        {"installed", false, true, "share/qel/tips.ini", "Installed tip"},
        {"beside and installed", true, true, "bin/tips.ini", "Beside tip"},
        {"beside only", true, false, "bin/tips.ini", "Beside tip"},
        {"nowhere", false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder prefix;
        ASSERT_FALSE(prefix.Path().empty());
        fs::create_directories(prefix.Path() + "/bin");
        fs::create_directories(prefix.Path() + "/share/qel");
        auto writeTips = [](const std::string& file, const char* tip) {
            std::ofstream(file) << "[TIPS]\nShowOnStartup=1\nNextTip=1\n\n[TIP TEXT]\nTip1=" << tip << "\n";
        };
        if (c.Beside) writeTips(prefix.Path() + "/bin/tips.ini", "Beside tip");
        if (c.Installed) writeTips(prefix.Path() + "/share/qel/tips.ini", "Installed tip");
        SetProgramFolder(prefix.Path() + "/bin");
        std::vector<std::string> warnings;
        struct TRestoreHook {
            TDialogHook Previous;
            ~TRestoreHook() { SetDialogHook(Previous); }
        } restore{SetDialogHook([&](TDialogRequest& r) {
            if (r.Kind == "MessageDlg") warnings.push_back(r.Text);
            return r.Kind == "MessageDlg" ? static_cast<int>(mrOk) : -1;
        })};
        TfrmMain* form = CreateMain();
        ASSERT_NE(form->qelWelcomeTips1, nullptr);
        TqelWelcomeTips* tips = form->qelWelcomeTips1;
        tips->OpenIniFiles();
        std::string tip;
        tips->GetTip(tip);
        if (*c.ExpectedFile) {
            std::error_code ec;
            EXPECT_TRUE(fs::equivalent(tips->IniPath(), prefix.Path() + "/" + c.ExpectedFile, ec))
                << tips->IniPath();
            EXPECT_EQ(tip, c.ExpectedTip);
            EXPECT_EQ(warnings, std::vector<std::string>{});
        } else {
            // Found nowhere: the tips keep their stored name beside the program.
            EXPECT_TRUE(tips->GetIniLocal());
            EXPECT_EQ(tips->GetIniFileName(), "tips.ini");
        }
        tips->CloseIniFiles();
        DestroyMain(form);
    }
}

} // namespace
} // namespace qel
