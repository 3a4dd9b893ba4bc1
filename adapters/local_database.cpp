/*
 * Points a database component at the running program's folder: turning LocalPath on sets the
 * standard driver and a single Path parameter, and Loaded rewrites stored Path lines before the
 * base class may connect.
 */
#include "adapters/local_database.h"

#include "platform/core/files.h"

namespace qel {

// Optional source of the program file name; when it is empty, qelApplicationFolder uses
// ProgramFileName().
std::function<std::string()> qelApplicationFileNameHook;

std::string qelApplicationFolder() {
    std::string file = qelApplicationFileNameHook ? qelApplicationFileNameHook() : ProgramFileName();
    // Example: "/opt/app/demo" gives "/opt/app", "/demo" gives "/", and a bare "demo" gives ".";
    // only '/' counts as a separator.
    auto slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

TqelLocalDatabase::TqelLocalDatabase(TComponent* owner) : TDatabase(owner) {
    // FLocalPath starts false, so this call gets past the early return and applies the driver and
    // Path.
    SetLocalPath(true);
}

void TqelLocalDatabase::SetLocalPath(bool Value) {
    if (Value == FLocalPath) return;
    FLocalPath = Value;
    if (FLocalPath) {
        SetDriverName("STANDARD");
        GetParams()->Clear();
        GetParams()->Add("Path=" + qelApplicationFolder());
    }
}

void TqelLocalDatabase::Loaded() {
    if (FLocalPath) {
        // A path stored at design time is replaced by the running program's folder.
        TStrings* params = GetParams();
        std::string line = "Path=" + qelApplicationFolder();
        bool found = false;
        // Every line starting with "Path=" is rewritten, not only the first, and the prefix is
        // compared case-sensitively.
        for (int i = 0; i < params->Count(); ++i) {
            if (params->Get(i).compare(0, 5, "Path=") == 0) {
                params->Put(i, line);
                found = true;
            }
        }
        if (!found) params->Add(line);
    }
    // May connect the database (Connected stored in the form).
    TDatabase::Loaded();
}

QEL_IMPLEMENT_CLASS(TqelLocalDatabase, [](auto& c) {
    c.Property("LocalPath", &TqelLocalDatabase::GetLocalPath, &TqelLocalDatabase::SetLocalPath).Default(true);
})

} // namespace qel
