#pragma once
// Resources embedded into the program at build time (cmake/QelResources.cmake generates code that
// registers them at start) or registered at run time. A resource is found by name or numeric id and
// type, case-insensitively; form files are resources of type "QFM" named after their form class.
//
//   auto bytes = qel::FindResource("QELBM3DCHECK", "BITMAP");   // std::optional<span>
//   qel::TResourceStream s("TFORM1", "QFM");                    // EResNotFound when missing
//
// Resource modules are files of resources a program loads at run time by name (a plug-in's pictures,
// sounds for another language). A module is loaded once and stays loaded; the null module is the
// program itself:
//
//   HMODULE m = qel::LoadResourceModule("sounds.qres");          // null, last error set, on failure
//   if (!m) qel::RaiseLastOSError();
//   auto bytes = qel::FindModuleResource(m, "DING", "WAVE");      // nullopt, last error set
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/streams.h"

namespace qel {

using TResourceBytes = std::span<const uint8_t>;

// The type of form-file resources.
inline constexpr const char* kFormResourceType = "QFM";

// Registers static bytes (not copied; they must outlive the program). A later registration of the same
// name and type replaces the earlier one. Numeric ids are written "#12" as names.
// `fileName` is the file the bytes came from, for error messages (form files).
void RegisterResource(std::string_view name, std::string_view type, const void* data, size_t size,
                      std::string_view fileName = {});
// Registers a copy of `bytes` (tests, plug-ins).
void RegisterResourceCopy(std::string_view name, std::string_view type, std::string_view bytes,
                          std::string_view fileName = {});
void UnregisterResource(std::string_view name, std::string_view type);

std::optional<TResourceBytes> FindResource(std::string_view name, std::string_view type);
std::optional<TResourceBytes> FindResource(int id, std::string_view type);
// The file name given at registration ("" when none).
std::string ResourceFileName(std::string_view name, std::string_view type);
bool ResourceExists(std::string_view name, std::string_view type);
// Names of every resource of `type` (upper-cased), sorted.
std::vector<std::string> ResourceNames(std::string_view type);

// A read-only stream over a resource; EResNotFound ("Resource NAME not found") when missing.
class TResourceStream : public TReadOnlyMemoryStream {
    QEL_CLASS(TResourceStream, TReadOnlyMemoryStream)
    TResourceStream(std::string_view name, std::string_view type);
    TResourceStream(int id, std::string_view type);
};

// ---- resource modules --------------------------------------------------------------------------------

struct TResourceModule;
using HMODULE = TResourceModule*;

// One resource of a module file.
struct TModuleResource {
    std::string Name; // a name, or "#12" for the number 12
    std::string Type;
    std::string Bytes;
};

// Loads a resource module file, or answers the module already loaded from the same file (modules
// stay loaded until the process ends). Null on failure, with the last error set: ERROR_FILE_NOT_FOUND
// (or the system's reason) when the file cannot be read, ERROR_BAD_FORMAT when it is not a resource
// module or is damaged.
HMODULE LoadResourceModule(std::string_view fileName);
// The file a module was loaded from.
std::string ResourceModuleFileName(HMODULE module);
// A resource of a module (the null module: the program's own resources), found case-insensitively.
// The bytes stay valid while the module is loaded. Nullopt when missing, with the last error set to
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
std::optional<TResourceBytes> FindModuleResource(HMODULE module, std::string_view name,
                                                 std::string_view type);
std::optional<TResourceBytes> FindModuleResource(HMODULE module, int id, std::string_view type);
// The bytes of a resource module file holding `resources` (for tools and tests).
std::string MakeResourceModule(const std::vector<TModuleResource>& resources);
// Reads a resource module image; EReadError naming the fault when the bytes are not one.
std::vector<TModuleResource> ParseResourceModule(std::string_view bytes);

} // namespace qel
