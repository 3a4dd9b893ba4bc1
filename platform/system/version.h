#pragma once
// File version information with the platform's calls: the fixed version (file and product version
// numbers, flags) and the string table (company, description, file version, internal name, copyright,
// product name and version, comments) of a program. The build puts it into a program as a resource
// (qel_add_version_info in cmake/QelVersion.cmake, from the project version and a small settings
// file); the running program reads its own, and the same calls read it from another program's file.
// A file without version information answers a size of 0 ("none"), which is not an error.
//
//   std::string exe = qel::ParamStr(0);
//   uint32_t size = qel::GetFileVersionInfoSize(exe.c_str(), nullptr);
//   std::vector<uint8_t> data(size);
//   if (size && qel::GetFileVersionInfo(exe.c_str(), 0, size, data.data())) {
//       void* p; uint32_t len;
//       if (qel::VerQueryValue(data.data(), "\\StringFileInfo\\040904E4\\FileVersion", &p, &len))
//           std::string version(static_cast<const char*>(p), len - 1);
//   }
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

enum : uint32_t {
    VS_FF_DEBUG = 0x01,
    VS_FF_PRERELEASE = 0x02,
    VS_FF_PATCHED = 0x04,
    VS_FF_PRIVATEBUILD = 0x08,
    VS_FF_INFOINFERRED = 0x10,
    VS_FF_SPECIALBUILD = 0x20,
    VS_FFI_SIGNATURE = 0xFEEF04BD,
    VS_FFI_STRUCVERSION = 0x00010000,
    VS_FFI_FILEFLAGSMASK = 0x3F,
    VOS__WINDOWS32 = 0x4,
    VFT_APP = 0x1,
};

struct VS_FIXEDFILEINFO {
    uint32_t dwSignature = VS_FFI_SIGNATURE;
    uint32_t dwStrucVersion = VS_FFI_STRUCVERSION;
    uint32_t dwFileVersionMS = 0; // major << 16 | minor
    uint32_t dwFileVersionLS = 0; // release << 16 | build
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = VOS__WINDOWS32;
    uint32_t dwFileType = VFT_APP;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};

// The size of the version information of a file (the running program's own for its file name), 0
// when it has none or the file cannot be read. `handle` (may be null) is set to 0.
uint32_t GetFileVersionInfoSize(const char* fileName, uint32_t* handle);
// Copies the version information into `data` (`size` bytes, as GetFileVersionInfoSize answered).
bool GetFileVersionInfo(const char* fileName, uint32_t handle, uint32_t size, void* data);
// Looks up a value in the copied information: "\" gives the VS_FIXEDFILEINFO, "\VarFileInfo\Translation"
// the (language, code page) word pairs, "\StringFileInfo\<language><code page>\<key>" a NUL-terminated
// string (its length counts the NUL). Keys and block names match case-insensitively. False when absent.
bool VerQueryValue(const void* data, std::string_view subBlock, void** value, uint32_t* length);

// ---- the resource ---------------------------------------------------------------------------------------
// The resource text the build embeds (name "#1", type "VERSION"): a first line "QELVERSIONINFO 1", then
// "Key=Value" lines - "FileVersion" and "ProductVersion" as dotted numbers fill the fixed version,
// "FileFlags" names flags (Debug, PreRelease, Patched, PrivateBuild, InfoInferred, SpecialBuild, joined
// by commas), "Translation" is "LLLL CCCC" in hex (default "0409 04E4"), every other key is a string -
// and a last line "END QELVERSIONINFO".
struct TVersionInfo {
    VS_FIXEDFILEINFO Fixed;
    std::vector<std::pair<uint16_t, uint16_t>> Translations;
    std::vector<std::pair<std::string, std::string>> Strings; // in the resource's order
};
// Parses a resource text; false for anything malformed.
bool ParseVersionResource(std::string_view text, TVersionInfo& info);
std::string FormatVersionResource(const TVersionInfo& info);

} // namespace qel
