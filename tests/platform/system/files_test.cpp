// Files, paths, parameters, temporary files and drive kinds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "platform/core/registry.h"
#include "platform/system/drives.h"
#include "system_fixture.h"

namespace qel {
namespace {

using test::TempFolder;

// A folder with a trailing slash still counts as a folder. An empty name, and a path that runs
// through a file, are neither a file nor a folder.
TEST(Files, ExistenceOfFilesAndFolders) {
    TempFolder t;
    t.Write("a.txt", "x");
    struct Case {
        std::string Name;
        bool File, Dir;
    } cases[] = {
        {t.File("a.txt"), true, false},    {t.Path(), false, true}, {t.Path() + "/", false, true},
        {t.File("missing"), false, false}, {"", false, false},      {t.File("a.txt") + "/x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.Name), c.File) << c.Name;
        EXPECT_EQ(DirectoryExists(c.Name), c.Dir) << c.Name;
    }
}

// Creates every missing level and accepts a trailing slash. It returns true when the folder
// already exists, and fails when a file is in the way.
TEST(Files, ForceDirectoriesMakesEveryLevel) {
    TempFolder t;
    std::string deep = t.File("one/two/three");
    EXPECT_TRUE(ForceDirectories(deep + "/"));
    EXPECT_TRUE(DirectoryExists(t.File("one/two")));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep)); // already there
    t.Write("file", "x");
    EXPECT_FALSE(ForceDirectories(t.File("file/sub")));
    EXPECT_NE(GetLastError(), 0u);
    // Cleared so the empty-name check passes only if that call sets the code itself.
    SetLastError(0);
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Path keeps the trailing delimiter, while Dir drops it except at a root, where "/" stays "/". The
// extension comes from the last dot in the name part only, so /a/b.d/c has none. Backslashes,
// drive letters and UNC prefixes are recognised, with \\server\share taken as the drive.
TEST(Files, NameParts) {
    struct Case {
        std::string Name, Path, Dir, File, Ext, Drive;
    } cases[] = {
        {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt", ""},
        {"c.tar.gz", "", "", "c.tar.gz", ".gz", ""},
        {"/a/b.d/c", "/a/b.d/", "/a/b.d", "c", "", ""},
        {"/x", "/", "/", "x", "", ""},
        {"C:\\Win\\qel.exe", "C:\\Win\\", "C:\\Win", "qel.exe", ".exe", "C:"},
        {"C:x.ini", "C:", "C:", "x.ini", ".ini", "C:"},
        {"\\\\server\\share\\f.txt", "\\\\server\\share\\", "\\\\server\\share", "f.txt", ".txt",
         "\\\\server\\share"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.Name), c.Path) << c.Name;
        EXPECT_EQ(ExtractFileDir(c.Name), c.Dir) << c.Name;
        EXPECT_EQ(ExtractFileName(c.Name), c.File) << c.Name;
        EXPECT_EQ(ExtractFileExt(c.Name), c.Ext) << c.Name;
        EXPECT_EQ(ExtractFileDrive(c.Name), c.Drive) << c.Name;
    }
    EXPECT_EQ(ChangeFileExt("/p/qeldemo", ".bmp"), "/p/qeldemo.bmp");
    EXPECT_EQ(ChangeFileExt("/p/a.exe", ".bmp"), "/p/a.bmp");
    // . and .. are resolved and a trailing slash is kept. A relative name is resolved against the
    // current folder.
    EXPECT_EQ(ExpandFileName("/a/./b/../c/"), "/a/c/");
    EXPECT_EQ(ExpandFileName("x/../y"), IncludeTrailingPathDelimiter(GetCurrentDir()) + "y");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
}

TEST(Files, ProgramAndParameters) {
    // ParamStr(0) is the running test program, which exists on disk; ProgramFolder returns its
    // folder with the trailing slash.
    std::string exe = ParamStr(0);
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(ExtractFileName(exe), "tests_platform_system");
    EXPECT_EQ(ProgramFolder(), ExtractFilePath(exe));

    const char* argv[] = {"ignored", "-NS", "two words", ""};
    // argv[0] is ignored, so ParamStr(0) stays the real program. The count leaves it out but
    // includes the empty last argument, and indices out of range give an empty string.
    SetCommandLine(4, argv);
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(0), exe); // still the program
    EXPECT_EQ(ParamStr(1), "-NS");
    EXPECT_EQ(ParamStr(2), "two words");
    EXPECT_EQ(ParamStr(3), "");
    EXPECT_EQ(ParamStr(4), "");
    EXPECT_EQ(ParamStr(-1), "");
    // Brings back the process's own parameters.
    ResetCommandLine();
    // The process's own parameters: the test runner passes none unless filters are given.
    for (int i = 1; i <= ParamCount(); ++i) EXPECT_NE(ParamStr(i), "-NS");
}

// Fifty calls with number 0 must each create a new empty file, named from the first three prefix
// characters with .tmp, and must never repeat a name.
TEST(Files, UniqueTemporaryFiles) {
    TempFolder t;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name;
        uint32_t n = GetTempFileName(t.Path(), "qelx", 0, name);
        ASSERT_NE(n, 0u);
        EXPECT_TRUE(FileExists(name)) << name;
        EXPECT_EQ(FileSize(name), 0);
        EXPECT_EQ(ExtractFilePath(name), t.Path() + "/");
        EXPECT_EQ(ExtractFileName(name).substr(0, 3), "qel"); // three characters of the prefix
        EXPECT_EQ(ExtractFileExt(name), ".tmp");
        EXPECT_TRUE(names.insert(name).second) << "name given twice: " << name;
    }
    std::string name;
    // A nonzero number is returned as given and written in upper-case hex, so 0x1A2B gives
    // 1A2B.tmp; no file is created. A missing folder gives 0 and ERROR_DIRECTORY.
    EXPECT_EQ(GetTempFileName(t.Path(), "", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(name, t.Path() + "/1A2B.tmp");
    EXPECT_FALSE(FileExists(name)); // a given number only names
    EXPECT_EQ(GetTempFileName(t.File("missing"), "", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

    std::string tmp = GetTempPath();
    ASSERT_FALSE(tmp.empty());
    EXPECT_EQ(tmp.back(), '/');
    EXPECT_TRUE(DirectoryExists(tmp));
}

TEST(Files, LastErrorRaisesWithItsMessage) {
    // Deleting a missing file leaves ERROR_FILE_NOT_FOUND. RaiseLastOSError turns that into an
    // EOSError carrying code 2 and its text.
    EXPECT_FALSE(DeleteFile("/nonexistent/qel/file"));
    uint32_t code = GetLastError();
    EXPECT_EQ(code, ERROR_FILE_NOT_FOUND);
    try {
        RaiseLastOSError();
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "System Error.  Code: 2.\nThe system cannot find the file specified.");
    }
}

class Drives : public ::testing::Test {
protected:
    void TearDown() override { SetMountTableSource(""); }
    TempFolder T;
};

// A removable file holding 1 in a block folder marks that device removable, and partition sdd1 is
// matched to its disk sdd. Devices with no such file count as fixed. iso9660 gives a CD-ROM, nfs4
// and cifs give remote, and tmpfs gives a RAM disk.
TEST_F(Drives, KindsFromTheMountTable) {
    for (const char* d : {"cd", "nfs", "usb", "usbpart", "ram", "disk", "cifs", "my disk"})
        ForceDirectories(T.File(d));
    ForceDirectories(T.File("block/sdc"));
    ForceDirectories(T.File("block/sdd"));
    T.Write("block/sdc/removable", "1\n");
    T.Write("block/sdd/removable", "1\n");
    // Mount tables write a space in a path as \040, so the "my disk" entry must be unescaped to be
    // found.
    auto esc = [](std::string s) {
        std::string o;
        for (char c : s) o += c == ' ' ? std::string("\\040") : std::string(1, c);
        return o;
    };
    T.Write("mounts", "/dev/sda1 / ext4 rw 0 0\n"
                      "/dev/sr0 " +
                          T.File("cd") +
                          " iso9660 ro,nosuid 0 0\n"
                          "server:/export " +
                          T.File("nfs") +
                          " nfs4 rw 0 0\n"
                          "/dev/sdc " +
                          T.File("usb") +
                          " vfat rw 0 0\n"
                          "/dev/sdd1 " +
                          T.File("usbpart") +
                          " exfat rw 0 0\n"
                          "tmpfs " +
                          T.File("ram") +
                          " tmpfs rw 0 0\n"
                          "/dev/sdb2 " +
                          T.File("disk") +
                          " xfs rw 0 0\n"
                          "//host/share " +
                          T.File("cifs") +
                          " cifs rw 0 0\n"
                          "/dev/sde1 " +
                          esc(T.File("my disk")) +
                          " ext4 ro 0 0\n"
                          "garbage line\n\n");
    // The malformed line and the blank line at the end must be skipped without losing the entries
    // before them.
    SetMountTableSource(T.File("mounts"), T.File("block"));
    struct Case {
        std::string Path;
        uint32_t Kind;
        std::string Volume;
    } cases[] = {
        {T.File("cd"), DRIVE_CDROM, T.File("cd") + "/"},
        {T.File("nfs"), DRIVE_REMOTE, T.File("nfs") + "/"},
        {T.File("usb"), DRIVE_REMOVABLE, T.File("usb") + "/"},
        {T.File("usbpart"), DRIVE_REMOVABLE, T.File("usbpart") + "/"},
        {T.File("ram"), DRIVE_RAMDISK, T.File("ram") + "/"},
        {T.File("disk"), DRIVE_FIXED, T.File("disk") + "/"},
        {T.File("cifs"), DRIVE_REMOTE, T.File("cifs") + "/"},
        {T.File("my disk"), DRIVE_FIXED, T.File("my disk") + "/"},
        {T.File("mounts"), DRIVE_FIXED, "/"},
        {T.File("nothing/here"), DRIVE_NO_ROOT_DIR, ""},
    };
    // The volume is the holding mount point with a trailing slash. A path under no listed mount
    // except "/" gets "/" and counts as fixed. A missing path gets DRIVE_NO_ROOT_DIR and an empty
    // volume.
    for (const auto& c : cases) {
        EXPECT_EQ(GetDriveType(c.Path), c.Kind) << c.Path;
        EXPECT_EQ(GetVolumePathName(c.Path), c.Volume) << c.Path;
    }
    // A file below a mount point belongs to that mount.
    T.Write("cd/setup.ini", "x");
    EXPECT_EQ(GetDriveType(T.File("cd/setup.ini")), DRIVE_CDROM);
    std::string fs;
    bool ro = false;
    // The file system and read-only flag come from the mount holding the path; the options
    // "ro,nosuid" count as read-only.
    ASSERT_TRUE(GetVolumeInformation(T.File("cd/setup.ini"), &fs, &ro));
    EXPECT_EQ(fs, "iso9660");
    EXPECT_TRUE(ro);
    ASSERT_TRUE(GetVolumeInformation(T.File("disk"), &fs, &ro));
    EXPECT_EQ(fs, "xfs");
    EXPECT_FALSE(ro);
    // A missing path gives no volume information.
    EXPECT_FALSE(GetVolumeInformation(T.File("nothing"), &fs, &ro));
}

// Reads the system's own table: the root must be listed, have a known kind and be its own volume.
TEST_F(Drives, TheRealMountTableAnswersForTheRoot) {
    auto table = ReadMountTable();
    ASSERT_FALSE(table.empty());
    uint32_t kind = GetDriveType("/");
    EXPECT_NE(kind, DRIVE_UNKNOWN);
    EXPECT_NE(kind, DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetVolumePathName("/"), "/");
}

} // namespace
} // namespace qel
