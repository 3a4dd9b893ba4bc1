#pragma once
// Drive kinds and volumes from the system's mount table: the mount that holds a path tells whether it
// lives on a fixed disk, a removable medium, a CD-ROM, a network share or in memory.
//
//   if (qel::GetDriveType(qel::ProgramFolder()) == qel::DRIVE_CDROM) readOnly = true;
//   std::string root = qel::GetVolumePathName("/home/me/file.txt");   // "/home/" when /home is a mount
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

enum : uint32_t {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1, // the path does not exist
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

struct TMountEntry {
    std::string Device;     // "/dev/sda1", "server:/export", "tmpfs"
    std::string MountPoint; // "/home"
    std::string FileSystem; // "ext4", "iso9660", "nfs4"
    std::string Options;    // "rw,relatime"
};

// The kind of the drive holding `path` (any file or folder on it; "" is the current folder).
uint32_t GetDriveType(std::string_view path);
// The mount point holding `path`, with a trailing separator; "" when the path does not exist.
std::string GetVolumePathName(std::string_view path);
// The file-system name ("ext4", "iso9660") and whether the volume is mounted read-only, for the volume
// holding `path`; false when the path does not exist.
bool GetVolumeInformation(std::string_view path, std::string* fileSystemName, bool* readOnly);
// The mount table as the system reports it, in mount order.
std::vector<TMountEntry> ReadMountTable();

// Tests: read the mount table from `fileName` (the /proc/mounts format) and removable-medium flags from
// `<blockFolder>/<device>/removable`; "" restores the system's own (/proc/self/mounts, /sys/class/block).
void SetMountTableSource(std::string_view fileName, std::string_view blockFolder = {});

} // namespace qel
