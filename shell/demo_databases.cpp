/*
 * Gathers the main window's database components by name and opens each one in its own guarded
 * attempt. Each failure is returned as a text line rather than thrown.
 */
#include "shell/demo_databases.h"

#include <exception>
#include <functional>

#include "adapters/bde_adapters.h"
#include "adapters/local_database.h"
#include "platform/engine/session.h"

namespace qel {

TDemoDatabases FindDemoDatabases(TComponent* form) {
    TDemoDatabases d;
    // A null form yields a struct whose pointers are all nullptr.
    if (!form) return d;
    d.Session1 = dynamic_cast<TSession*>(form->FindComponent("Session1"));
    d.Database1 = dynamic_cast<TDatabase*>(form->FindComponent("Database1"));
    d.qelLocalDatabase1 = dynamic_cast<TqelLocalDatabase*>(form->FindComponent("qelLocalDatabase1"));
    d.qelBDEAdapterReg1 = dynamic_cast<TqelBDEAdapterReg*>(form->FindComponent("qelBDEAdapterReg1"));
    return d;
}

std::vector<std::string> OpenDemoDatabases(const TDemoDatabases& dbs, const std::string& tempPath) {
    std::vector<std::string> failures;
    // Each step is tried on its own, so a database that cannot be reached does not keep the other
    // one closed.
    auto attempt = [&failures](const std::string& what, const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            // Each line is the step's name, a colon and the message. The catch-all below also
            // records exceptions that do not derive from std::exception.
            failures.push_back(what + ": " + e.what());
        } catch (...) {
            failures.push_back(what + ": unknown error");
        }
    };
    // The session's folders are set before it is activated. Any missing component is skipped
    // without adding a line.
    if (dbs.Session1)
        attempt(dbs.Session1->GetSessionName(), [&] {
            dbs.Session1->SetNetFileDir(tempPath);
            dbs.Session1->SetPrivateDir(tempPath);
            dbs.Session1->SetActive(true);
        });
    if (dbs.Database1) attempt(dbs.Database1->GetDatabaseName(), [&] { dbs.Database1->Open(); });
    if (dbs.qelLocalDatabase1)
        attempt(dbs.qelLocalDatabase1->GetDatabaseName(), [&] { dbs.qelLocalDatabase1->Open(); });
    return failures;
}

} // namespace qel
