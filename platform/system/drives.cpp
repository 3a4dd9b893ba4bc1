/*
 * Answers drive and volume questions for a path by reading the mount table: ReadMountTable parses
 * and unescapes its lines, and MountOf resolves the path and picks the mount holding it.
 * GetDriveType classifies that mount by file system, then by device name and the removable flag
 * under the block folder. The table file and block folder can be redirected for tests through
 * SetMountTableSource, guarded by gSourceLock.
 */
#include "platform/system/drives.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/files.h"

namespace qel {

namespace {

std::mutex gSourceLock;
std::string gTableFile;
std::string gBlockFolder;

std::string TableFile() {
    std::lock_guard g(gSourceLock);
    // Returns a copy, so the lock covers only the read of the override.
    return gTableFile.empty() ? std::string("/proc/self/mounts") : gTableFile;
}
std::string BlockFolder() {
    std::lock_guard g(gSourceLock);
    return gBlockFolder.empty() ? std::string("/sys/class/block") : gBlockFolder;
}

// The mount table writes blanks, tabs, newlines and backslashes as octal escapes ("\040").
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            // The first digit is limited to 0..3, so the value fits a byte: "\040" gives 4 * 8 =
            // 32, a blank.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string RealPath(std::string_view path) {
    std::string p = path.empty() ? GetCurrentDir() : std::string(path);
    char buf[PATH_MAX];
    // Resolves symlinks and relative parts; a path that does not exist gives "".
    if (!::realpath(p.c_str(), buf)) return {};
    return buf;
}

bool Under(const std::string& path, const std::string& mount) {
    if (mount == "/") return true;
    // The separator check keeps "/home" from holding "/homework"; "/" holds every path.
    return path == mount || (path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 &&
                             path[mount.size()] == '/');
}

// The last mount (later mounts hide earlier ones) whose point holds the path.
bool MountOf(std::string_view path, TMountEntry& found) {
    std::string real = RealPath(path);
    if (real.empty()) return false;
    bool any = false;
    size_t best = 0;
    for (const TMountEntry& m : ReadMountTable()) {
        if (!Under(real, m.MountPoint)) continue;
        // The >= lets a later entry at the same point win over an earlier one; a longer point
        // always beats a shorter one.
        if (!any || m.MountPoint.size() >= best) {
            found = m;
            best = m.MountPoint.size();
            any = true;
        }
    }
    return any;
}

bool OneOf(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

bool ReadFlag(const std::string& file) {
    std::ifstream f(file);
    int v = 0;
    // A missing or unreadable flag file counts as not removable.
    return f && (f >> v) && v != 0;
}

// Whether the block device behind a mount is a removable medium: the device's own flag, or that of
// the disk a partition belongs to ("sdb1" on "sdb", "mmcblk0p1" on "mmcblk0").
bool Removable(const std::string& device) {
    if (device.rfind("/dev/", 0) != 0) return false;
    std::string dev = device;
    // Device links such as /dev/disk/by-label entries are followed to the real node first.
    if (FileExists(dev)) {
        std::string real = RealPath(dev);
        if (!real.empty()) dev = real;
    }
    std::string name = ExtractFileName(dev);
    if (name.empty()) return false;
    std::string folder = BlockFolder();
    if (ReadFlag(folder + "/" + name + "/removable")) return true;
    std::string disk = name;
    while (!disk.empty() && disk.back() >= '0' && disk.back() <= '9') disk.pop_back();
    if (disk.size() > 1 && disk.back() == 'p' && disk[disk.size() - 2] >= '0' && disk[disk.size() - 2] <= '9')
        disk.pop_back();
    // A name with no partition suffix ("sda") has no separate disk to ask, so only its own flag
    // counted.
    return disk != name && !disk.empty() && ReadFlag(folder + "/" + disk + "/removable");
}

} // namespace

void SetMountTableSource(std::string_view fileName, std::string_view blockFolder) {
    std::lock_guard g(gSourceLock);
    gTableFile = fileName;
    gBlockFolder = blockFolder;
}

std::vector<TMountEntry> ReadMountTable() {
    std::vector<TMountEntry> out;
    std::ifstream f(TableFile());
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        TMountEntry m;
        // Lines with fewer than three fields are skipped; the options field may be missing.
        if (!(in >> m.Device >> m.MountPoint >> m.FileSystem)) continue;
        in >> m.Options;
        m.Device = Unescape(m.Device);
        m.MountPoint = Unescape(m.MountPoint);
        if (m.MountPoint.empty() || m.MountPoint[0] != '/') continue;
        // "/mnt/" becomes "/mnt" so Under compares points uniformly; "/" stays.
        if (m.MountPoint.size() > 1 && m.MountPoint.back() == '/') m.MountPoint.pop_back();
        out.push_back(std::move(m));
    }
    return out;
}

uint32_t GetDriveType(std::string_view path) {
    if (RealPath(path).empty()) return DRIVE_NO_ROOT_DIR;
    TMountEntry m;
    if (!MountOf(path, m)) return DRIVE_UNKNOWN;
    const std::string& fs = m.FileSystem;
    // The order matters: a tmpfs or network mount is never reported removable, whatever its
    // device.
    if (OneOf(fs, {"iso9660", "udf", "cd9660"})) return DRIVE_CDROM;
    if (OneOf(fs, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs",
                   "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "lustre", "fuse.glusterfs"}) ||
        m.Device.rfind("//", 0) == 0)
        return DRIVE_REMOTE;
    if (OneOf(fs, {"tmpfs", "ramfs"})) return DRIVE_RAMDISK;
    if (Removable(m.Device)) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

std::string GetVolumePathName(std::string_view path) {
    TMountEntry m;
    if (!MountOf(path, m)) return {};
    return IncludeTrailingPathDelimiter(m.MountPoint);
}

bool GetVolumeInformation(std::string_view path, std::string* fileSystemName, bool* readOnly) {
    TMountEntry m;
    if (!MountOf(path, m)) return false;
    if (fileSystemName) *fileSystemName = m.FileSystem;
    if (readOnly) {
        *readOnly = false;
        std::istringstream opts(m.Options);
        std::string o;
        while (std::getline(opts, o, ','))
            if (o == "ro") *readOnly = true;
    }
    return true;
}

} // namespace qel
