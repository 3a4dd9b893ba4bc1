#pragma once
// The main window's database components: the session "DemoSession", the database "QELDEMOS" on the
// alias "DBDEMOS", the local database "QELDEMOSLOCAL" in the program's folder and the engine
// adapters' registration component. This unit keeps the dataset layer's headers out of the window
// units (the standard controls and the fields of datasets both name an alignment taLeftJustify).
#include <string>
#include <vector>

namespace qel {

class TComponent;
class TSession;
class TDatabase;
class TqelLocalDatabase;
class TqelBDEAdapterReg;

struct TDemoDatabases {
    TSession* Session1 = nullptr;
    TDatabase* Database1 = nullptr;
    TqelLocalDatabase* qelLocalDatabase1 = nullptr;
    TqelBDEAdapterReg* qelBDEAdapterReg1 = nullptr;
};

// The components of that name owned by `form` (nullptr for a missing one).
TDemoDatabases FindDemoDatabases(TComponent* form);
// Points the session's network-file and private folders at `tempPath`, activates it and connects
// both databases. No failure stops the program (the data pages then show their own errors when used)
// and none stops the later steps: each database gets its own attempt. Returns what failed, one line
// per step ("QELDEMOS: <message>"), empty when everything opened.
std::vector<std::string> OpenDemoDatabases(const TDemoDatabases& dbs, const std::string& tempPath);

} // namespace qel
