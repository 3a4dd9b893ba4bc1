/*
 * Stores registry keys and values as ini-style files, one per root key, in the folder
 * RegistryFolder returns. A key path is an ini section name, and each value is an entry whose name
 * carries its type as an "s:" or "i:" prefix. A TRegistry loads the root's file into FStore when a
 * key is opened, and every write saves the whole file at once, while KeyExists and DeleteKey read
 * the file afresh. Seeds registered at start are written only when a root's file is first needed
 * and does not exist yet. gFolderLock guards both the folder override and the seed list.
 */
#include "platform/core/registry.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/core/format.h"
#include "platform/core/inifiles.h"
#include "platform/core/strutils.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TRegistry)

namespace {
// Guards gFolder and the seed list; std::mutex is not recursive, so code holding it must not call
// RegistryFolder.
std::mutex gFolderLock;
std::string gFolder;

// Maps each supported root to its file name and throws for any other value; SetRootKey and
// RegisterRegistrySeed call it only to validate a root.
std::string RootFileName(HKEY key) {
    switch (key) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT.reg";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER.reg";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE.reg";
    case HKEY_USERS: return "HKEY_USERS.reg";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG.reg";
    default: throw ERegistryException("Invalid registry root key");
    }
}

// Normalises "a\\b\\" to "a\b" (no leading, trailing or doubled separators).
std::string Normalise(std::string_view path) {
    // Example: "\\a//b\\" gives "a\b". The leading separator is dropped because out is empty, the
    // second "/" because out already ends in one, and the trailing one by the loop below.
    std::string out;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!out.empty() && out.back() != '\\') out += '\\';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// True when path is key or lies below it, compared without regard to case. "Software\QEL" is under
// "Software" but "SoftwareX" is not, because the character after the prefix must be a separator.
// Every path is under the empty root key.
bool IsUnder(std::string_view path, std::string_view key) {
    if (key.empty()) return true;
    return SameText(path, key) || (path.size() > key.size() && path[key.size()] == '\\' &&
                                   SameText(path.substr(0, key.size()), key));
}

// Value names are stored as "s:Name" (string) or "i:Name" (integer); the default value is "@".
// The ini section of a key path; the root's own values live in "[\\]".
std::string SectionOf(const std::string& path) {
    return path.empty() ? std::string("\\") : path;
}

// Builds the entry name for a value: ('s', "") gives "s:@" and ('i', "Runs") gives "i:Runs".
std::string Stored(char type, std::string_view name) {
    std::string s(1, type);
    s += ':';
    if (name.empty())
        s += '@';
    else
        s.append(name);
    return s;
}
struct TSeed {
    HKEY Root;
    std::string Key, Name, Value;
};
std::vector<TSeed>& Seeds() {
    static auto* v = new std::vector<TSeed>;
    return *v;
}

std::string RootFile(HKEY key) {
    return (std::filesystem::path(RegistryFolder()) / RootFileName(key)).string();
}

// Writes the seeds of a root whose file does not exist yet. A folder that cannot be written leaves
// the store empty; reading it then answers as for a missing key.
void SeedIfNew(HKEY root) {
    // The matching seeds are copied while holding the lock and used after it is released, because
    // RootFile calls RegistryFolder, which takes the same lock.
    std::vector<TSeed> seeds;
    {
        std::lock_guard g(gFolderLock);
        for (const auto& s : Seeds())
            if (s.Root == root) seeds.push_back(s);
    }
    if (seeds.empty()) return;
    std::string file = RootFile(root);
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return;
    TMemIniFile store(file);
    // Seed values are quoted the same way WriteString quotes them, so ReadString strips the quotes
    // again.
    for (const auto& s : seeds) store.WriteString(Normalise(s.Key), Stored('s', s.Name), '"' + s.Value + '"');
    std::filesystem::create_directories(RegistryFolder(), ec);
    if (ec) return;
    try {
        store.UpdateFile();
    } catch (const Exception&) {
    }
}

} // namespace

void RegisterRegistrySeed(HKEY root, std::string_view key, std::string_view name, std::string_view value) {
    RootFileName(root); // validates
    std::lock_guard g(gFolderLock);
    Seeds().push_back({root, std::string(key), std::string(name), std::string(value)});
}

void SetRegistryFolder(const std::string& folder) {
    std::lock_guard g(gFolderLock);
    gFolder = folder;
}

std::string RegistryFolder() {
    std::lock_guard g(gFolderLock);
    if (!gFolder.empty()) return gFolder;
    // Without an override the folder comes from XDG_CONFIG_HOME, then HOME, then /tmp/qel; an
    // empty variable counts as unset.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/qel";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/qel";
    return "/tmp/qel";
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY key) {
    RootFileName(key); // validates
    CloseKey();
    FRootKey = key;
}

void TRegistry::Load() {
    SeedIfNew(FRootKey);
    std::filesystem::path dir(RegistryFolder());
    FStore = std::make_unique<TMemIniFile>((dir / RootFileName(FRootKey)).string());
}

void TRegistry::Save() {
    std::error_code ec;
    std::filesystem::create_directories(RegistryFolder(), ec);
    if (ec) throw ERegistryException("Failed to set data: cannot create \"" + RegistryFolder() + "\"");
    FStore->UpdateFile();
}

std::string TRegistry::Resolve(std::string_view key) const {
    // A leading separator makes the key absolute. Otherwise it is appended to the current path, so
    // "QEL\Demo" under "Software" resolves to "Software\QEL\Demo", and "" resolves to the current
    // path itself.
    if (!key.empty() && (key[0] == '\\' || key[0] == '/')) return Normalise(key);
    std::string rel = Normalise(key);
    if (FCurrentPath.empty()) return rel;
    return rel.empty() ? FCurrentPath : FCurrentPath + "\\" + rel;
}

bool TRegistry::KeyExists(std::string_view key) const {
    std::string path = Resolve(key);
    if (path.empty()) return true;
    SeedIfNew(FRootKey);
    // Reads the file afresh rather than FStore, so it answers even when no key is open. A key
    // exists when any section lies at or under its path.
    TMemIniFile store((std::filesystem::path(RegistryFolder()) / RootFileName(FRootKey)).string());
    TStringList sections;
    store.ReadSections(&sections);
    for (int i = 0; i < sections.Count(); ++i)
        if (IsUnder(sections[i], path)) return true;
    return false;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    std::string path = Resolve(key);
    Load();
    // The path is already resolved, so it is passed back with a leading separator; this keeps
    // KeyExists from prefixing the current path a second time.
    bool exists = path.empty() || KeyExists("\\" + path);
    if (!exists) {
        if (!canCreate) return false;
        // An empty section marks the key.
        FStore->WriteString(path, "k:@", "");
        FStore->DeleteKey(path, "k:@");
        Save();
    }
    FCurrentPath = path;
    FOpen = true;
    return true;
}

bool TRegistry::CreateKey(std::string_view key) {
    // OpenKey moves the current key and reloads the store. The previous path and open state are
    // put back afterwards, and an open store is reloaded so that it sees the section just saved.
    std::string save = FCurrentPath;
    bool open = FOpen;
    bool ok = OpenKey(key, true);
    FCurrentPath = save;
    FOpen = open;
    if (open) Load();
    return ok;
}

void TRegistry::CloseKey() {
    FCurrentPath.clear();
    FOpen = false;
    FStore.reset();
}

bool TRegistry::DeleteKey(std::string_view key) {
    std::string path = Resolve(key);
    // The root cannot be deleted. Otherwise every section at or under the path is erased, sub-keys
    // included, and FStore is reloaded only when one was loaded, so the deleted sections stop
    // showing.
    if (path.empty()) return false;
    TMemIniFile store((std::filesystem::path(RegistryFolder()) / RootFileName(FRootKey)).string());
    TStringList sections;
    store.ReadSections(&sections);
    bool found = false;
    for (int i = 0; i < sections.Count(); ++i)
        if (IsUnder(sections[i], path)) {
            store.EraseSection(sections[i]);
            found = true;
        }
    if (found) {
        std::error_code ec;
        std::filesystem::create_directories(RegistryFolder(), ec);
        store.UpdateFile();
        if (FStore) Load();
    }
    return found;
}

void TRegistry::RequireOpen() const {
    if (!FOpen || !FStore) throw ERegistryException("No registry key is open");
}

TRegDataType TRegistry::GetDataType(std::string_view name) const {
    RequireOpen();
    // The string form is checked first. WriteString and WriteInteger each delete the other form,
    // so a value written through them has a single type.
    if (FStore->ValueExists(SectionOf(FCurrentPath), Stored('s', name))) return rdString;
    if (FStore->ValueExists(SectionOf(FCurrentPath), Stored('i', name))) return rdInteger;
    return rdUnknown;
}

bool TRegistry::ValueExists(std::string_view name) const {
    return GetDataType(name) != rdUnknown;
}

bool TRegistry::DeleteValue(std::string_view name) {
    if (!ValueExists(name)) return false;
    FStore->DeleteKey(SectionOf(FCurrentPath), Stored('s', name));
    FStore->DeleteKey(SectionOf(FCurrentPath), Stored('i', name));
    Save();
    return true;
}

std::string TRegistry::ReadString(std::string_view name) const {
    TRegDataType t = GetDataType(name);
    if (t == rdUnknown) return {};
    if (t != rdString) throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
    std::string v = FStore->ReadString(SectionOf(FCurrentPath), Stored('s', name), "");
    // Strips the single pair of quotes that WriteString adds, so blanks at the value's edges
    // survive the ini file.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
    RequireOpen();
    // A line break would split the ini entry, so such values are refused before anything is
    // changed.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
    FStore->DeleteKey(SectionOf(FCurrentPath), Stored('i', name));
    // Values keep their blanks: they are stored quoted.
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted.append(value);
    quoted += '"';
    FStore->WriteString(SectionOf(FCurrentPath), Stored('s', name), quoted);
    Save();
}

int TRegistry::ReadInteger(std::string_view name) const {
    if (GetDataType(name) != rdInteger)
        throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
    int v;
    // A stored integer that does not parse raises the same exception as a missing value.
    if (!TryStrToInt(FStore->ReadString(SectionOf(FCurrentPath), Stored('i', name), ""), v))
        throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
    return v;
}

void TRegistry::WriteInteger(std::string_view name, int value) {
    RequireOpen();
    FStore->DeleteKey(SectionOf(FCurrentPath), Stored('s', name));
    FStore->WriteInteger(SectionOf(FCurrentPath), Stored('i', name), value);
    Save();
}

void TRegistry::GetKeyNames(TStrings* strings) const {
    RequireOpen();
    strings->BeginUpdate();
    strings->Clear();
    TStringList sections;
    FStore->ReadSections(&sections);
    for (int i = 0; i < sections.Count(); ++i) {
        std::string s = Normalise(sections[i]);
        // Skips sections outside the current key and the key's own section. The first path part
        // after the current path names a child, which is listed once however many sections lie
        // below it.
        if (!IsUnder(s, FCurrentPath) || SameText(s, FCurrentPath)) continue;
        // Example: under "Software", the sections "Software\QEL\Demo" and "Software\QEL" both give
        // the child "QEL"; the +1 skips the separator after the prefix.
        std::string rest = FCurrentPath.empty() ? s : s.substr(FCurrentPath.size() + 1);
        std::string child = rest.substr(0, rest.find('\\'));
        if (strings->IndexOf(child) < 0) strings->Add(child);
    }
    strings->EndUpdate();
}

void TRegistry::GetValueNames(TStrings* strings) const {
    RequireOpen();
    TStringList keys;
    FStore->ReadSection(SectionOf(FCurrentPath), &keys);
    strings->BeginUpdate();
    strings->Clear();
    for (int i = 0; i < keys.Count(); ++i) {
        std::string k = keys[i];
        // Only "s:" and "i:" entries are values, and anything else in the section is skipped. The
        // stored "@" of the default value is listed as the empty name.
        if (k.size() < 2 || k[1] != ':' || (k[0] != 's' && k[0] != 'i')) continue;
        std::string n = k.substr(2);
        strings->Add(n == "@" ? std::string() : n);
    }
    strings->EndUpdate();
}

} // namespace qel
