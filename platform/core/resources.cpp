/*
 * Keeps a process-wide table of named resources, keyed by upper-cased type and name. Programs fill
 * it through RegisterResource or RegisterResourceCopy and read it through FindResource or a
 * TResourceStream over the found bytes. MakeResourceModule packs resources into the module file
 * format, and ParseResourceModule checks and decodes it. LoadResourceModule parses a file once,
 * keeps it in a table for the rest of the process, and hands out a pointer to it as the module
 * handle. FindModuleResource looks names up in such a module, or in the process table for a null
 * handle, and reports misses through SetLastError.
 */
#include "platform/core/resources.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/core/exceptions.h"
#include "platform/core/files.h"

#include "platform/core/strutils.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TResourceStream)

namespace {
// A registered resource: Data and Size describe the bytes. Copy owns them when the resource was
// registered by copy, and is null when Data points into the caller's memory.
struct Entry {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    std::shared_ptr<std::string> Copy;
    std::string FileName;
};
struct Table {
    std::mutex Lock;
    std::map<std::pair<std::string, std::string>, Entry> Items; // (TYPE, NAME) upper-cased
};
Table& Resources() {
    static Table* t = new Table; // lives until exit, so static registrations may run in any order
    return *t;
}
// The pair is (type, name), in that order despite the argument order, so ResourceNames can match
// on first.
std::pair<std::string, std::string> Key(std::string_view name, std::string_view type) {
    return {UpperCase(type), UpperCase(name)};
}
// Numeric ids become names such as "#5" for id 5, so FindResource(5, type) looks up the name "#5".
std::string IdName(int id) {
    // Appended rather than concatenated: GCC 12 warns falsely (-Wrestrict) on "#" + to_string().
    std::string name = "#";
    name += std::to_string(id);
    return name;
}
} // namespace

void RegisterResource(std::string_view name, std::string_view type, const void* data, size_t size,
                      std::string_view fileName) {
    auto& t = Resources();
    std::lock_guard g(t.Lock);
    // Registering the same name and type again, in any case, replaces the earlier entry. Only the
    // pointer is kept, so the bytes must stay alive while they are registered.
    t.Items[Key(name, type)] = Entry{static_cast<const uint8_t*>(data), size, nullptr, std::string(fileName)};
}

void RegisterResourceCopy(std::string_view name, std::string_view type, std::string_view bytes,
                          std::string_view fileName) {
    // The copy is made before taking the lock, and the entry's shared pointer keeps the bytes
    // alive for as long as the entry is in the table.
    auto copy = std::make_shared<std::string>(bytes);
    auto& t = Resources();
    std::lock_guard g(t.Lock);
    t.Items[Key(name, type)] =
        Entry{reinterpret_cast<const uint8_t*>(copy->data()), copy->size(), copy, std::string(fileName)};
}

std::string ResourceFileName(std::string_view name, std::string_view type) {
    auto& t = Resources();
    std::lock_guard g(t.Lock);
    auto it = t.Items.find(Key(name, type));
    return it == t.Items.end() ? std::string() : it->second.FileName;
}

void UnregisterResource(std::string_view name, std::string_view type) {
    auto& t = Resources();
    std::lock_guard g(t.Lock);
    t.Items.erase(Key(name, type));
}

std::optional<TResourceBytes> FindResource(std::string_view name, std::string_view type) {
    auto& t = Resources();
    std::lock_guard g(t.Lock);
    auto it = t.Items.find(Key(name, type));
    if (it == t.Items.end()) return std::nullopt;
    // The result points at the registered bytes rather than copying them.
    return TResourceBytes(it->second.Data, it->second.Size);
}

std::optional<TResourceBytes> FindResource(int id, std::string_view type) {
    return FindResource(IdName(id), type);
}

bool ResourceExists(std::string_view name, std::string_view type) {
    return FindResource(name, type).has_value();
}

std::vector<std::string> ResourceNames(std::string_view type) {
    auto& t = Resources();
    std::lock_guard g(t.Lock);
    std::vector<std::string> out;
    std::string ty = UpperCase(type);
    for (auto& [k, v] : t.Items)
        if (k.first == ty) out.push_back(k.second);
    return out;
}

namespace {
TResourceBytes MustFind(std::string_view name, std::string_view type) {
    auto r = FindResource(name, type);
    if (!r) throw EResNotFound("Resource " + std::string(name) + " not found");
    return *r;
}
} // namespace

TResourceStream::TResourceStream(std::string_view name, std::string_view type)
    : TReadOnlyMemoryStream(nullptr, 0) {
    // The base stream starts empty and is pointed at the found bytes afterwards; a missing
    // resource throws EResNotFound from MustFind.
    TResourceBytes b = MustFind(name, type);
    SetPointer(b.data(), static_cast<int64_t>(b.size()));
}

TResourceStream::TResourceStream(int id, std::string_view type) : TReadOnlyMemoryStream(nullptr, 0) {
    TResourceBytes b = MustFind(IdName(id), type);
    SetPointer(b.data(), static_cast<int64_t>(b.size()));
}

// ---- resource modules ------------------------------------------------------------------------------------

// A module file: the magic "QELRSRC1", a 32-bit little-endian count, then for each resource its type,
// its name and its bytes, each a 32-bit little-endian length followed by that many bytes.
namespace {
constexpr std::string_view kModuleMagic = "QELRSRC1";

// Writes the low 32 bits of v least significant byte first: 258 becomes 02 01 00 00.
void PutU32(std::string& out, size_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
} // namespace

struct TResourceModule {
    std::string FileName;
    std::map<std::pair<std::string, std::string>, std::string> Items; // (TYPE, NAME) upper-cased
};

namespace {
struct ModuleTable {
    std::mutex Lock;
    std::map<std::string, std::unique_ptr<TResourceModule>> Modules; // by expanded file name
};
ModuleTable& Modules() {
    static ModuleTable* t = new ModuleTable; // modules stay loaded until the process ends
    return *t;
}
} // namespace

std::string MakeResourceModule(const std::vector<TModuleResource>& resources) {
    // Example: one resource of type "T", name "N" and bytes "ab" gives 28 bytes: the 8-byte magic,
    // a count of 1, then 4+1, 4+1 and 4+2 bytes.
    std::string out(kModuleMagic);
    PutU32(out, resources.size());
    for (const TModuleResource& r : resources)
        for (const std::string* part : {&r.Type, &r.Name, &r.Bytes}) {
            PutU32(out, part->size());
            out += *part;
        }
    return out;
}

std::vector<TModuleResource> ParseResourceModule(std::string_view bytes) {
    if (bytes.substr(0, kModuleMagic.size()) != kModuleMagic) throw EReadError("Not a resource module");
    size_t pos = kModuleMagic.size();
    // Every length is checked against the bytes that are really there before anything is taken.
    auto u32 = [&]() -> uint32_t {
        // pos only advances after a check, so it never passes the end and the subtraction cannot
        // wrap. Fewer than 4 bytes left means the length itself is cut off.
        if (bytes.size() - pos < 4) throw EReadError("Resource module is truncated");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(bytes[pos + i])) << (8 * i);
        pos += 4;
        return v;
    };
    auto part = [&]() {
        const uint32_t n = u32();
        if (bytes.size() - pos < n) throw EReadError("Resource module is truncated");
        std::string s(bytes.substr(pos, n));
        pos += n;
        return s;
    };
    const uint32_t count = u32();
    // Each resource takes at least its three lengths.
    if (count > (bytes.size() - pos) / 12) throw EReadError("Resource module is truncated");
    std::vector<TModuleResource> out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        TModuleResource r;
        r.Type = part();
        r.Name = part();
        r.Bytes = part();
        if (r.Type.empty() || r.Name.empty())
            throw EReadError("Resource module has a resource without a name");
        out.push_back(std::move(r));
    }
    // Trailing bytes are refused as well, so a module parses only when its count matches its
    // contents exactly.
    if (pos != bytes.size()) throw EReadError("Resource module has bytes after its last resource");
    return out;
}

HMODULE LoadResourceModule(std::string_view fileName) {
    if (fileName.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = ExpandFileName(fileName);
    auto& t = Modules();
    std::lock_guard g(t.Lock);
    // A file already loaded under the same expanded path gives back the same handle without
    // reading the file again.
    if (auto it = t.Modules.find(path); it != t.Modules.end()) return it->second.get();
    if (DirectoryExists(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetLastErrorFromErrno(errno ? errno : ENOENT);
        return nullptr;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        SetLastErrorFromErrno(errno ? errno : EIO);
        return nullptr;
    }
    auto module = std::make_unique<TResourceModule>();
    module->FileName = path;
    try {
        // A format error leaves nothing in the table and is reported as ERROR_BAD_FORMAT; only a
        // fully parsed module is stored.
        for (TModuleResource& r : ParseResourceModule(ss.str()))
            module->Items[Key(r.Name, r.Type)] = std::move(r.Bytes);
    } catch (const EReadError&) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    // The handle is the module's own address, taken before the unique pointer moves into the table
    // that holds it from then on.
    HMODULE h = module.get();
    t.Modules[path] = std::move(module);
    return h;
}

std::string ResourceModuleFileName(HMODULE module) {
    return module ? module->FileName : ProgramFileName();
}

std::optional<TResourceBytes> FindModuleResource(HMODULE module, std::string_view name,
                                                 std::string_view type) {
    if (!module) {
        if (auto r = FindResource(name, type)) return r;
        // A miss is reported as type-not-found or name-not-found depending on whether any resource
        // of that type is registered.
        SetLastError(ResourceNames(type).empty() ? ERROR_RESOURCE_TYPE_NOT_FOUND
                                                 : ERROR_RESOURCE_NAME_NOT_FOUND);
        return std::nullopt;
    }
    // The module's table never changes once loaded: no lock is needed to read it.
    auto it = module->Items.find(Key(name, type));
    if (it != module->Items.end())
        return TResourceBytes(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size());
    const std::string ty = UpperCase(type);
    bool typeKnown = false;
    // The same distinction applies to a module: the type counts as known when any of the module's
    // entries has it.
    for (const auto& [k, v] : module->Items) typeKnown = typeKnown || k.first == ty;
    SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
}

std::optional<TResourceBytes> FindModuleResource(HMODULE module, int id, std::string_view type) {
    return FindModuleResource(module, IdName(id), type);
}

} // namespace qel
