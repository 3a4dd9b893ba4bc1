#include "shell/demo_databases.h"

#include "adapters/bde_adapters.h"
#include "adapters/local_database.h"
#include "platform/engine/session.h"

namespace qel {

TDemoDatabases FindDemoDatabases(TComponent* form) {
    TDemoDatabases d;
    if (!form) return d;
    d.Session1 = dynamic_cast<TSession*>(form->FindComponent("Session1"));
    d.Database1 = dynamic_cast<TDatabase*>(form->FindComponent("Database1"));
    d.qelLocalDatabase1 = dynamic_cast<TqelLocalDatabase*>(form->FindComponent("qelLocalDatabase1"));
    d.qelBDEAdapterReg1 = dynamic_cast<TqelBDEAdapterReg*>(form->FindComponent("qelBDEAdapterReg1"));
    return d;
}

void OpenDemoDatabases(const TDemoDatabases& dbs, const std::string& tempPath) {
    try {
        if (dbs.Session1) {
            dbs.Session1->SetNetFileDir(tempPath);
            dbs.Session1->SetPrivateDir(tempPath);
            dbs.Session1->SetActive(true);
        }
        if (dbs.Database1) dbs.Database1->Open();
        if (dbs.qelLocalDatabase1) dbs.qelLocalDatabase1->Open();
    } catch (...) {
        // Swallowed on purpose: the program runs without its databases.
    }
}

} // namespace qel
