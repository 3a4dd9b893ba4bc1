#pragma once
// TqelLocalDatabase: a database component that points itself at the program's own folder, so a
// path stored in a form file is always replaced by the folder the running program lives in.
//
//   object qelLocalDatabase1: TqelLocalDatabase
//     DatabaseName = 'QELDEMOSLOCAL'
//     Params.Strings = ('Path=C:\OLD\PLACE')     // rewritten to "Path=<program folder>" on load
//   end
#include <functional>
#include <string>

#include "platform/engine/database.h"

namespace qel {

// Supplies the application file name instead of the executable's own (unassigned: the executable).
extern std::function<std::string()> qelApplicationFileNameHook;
// The folder of the application file, without a trailing separator.
std::string qelApplicationFolder();

class TqelLocalDatabase : public TDatabase {
    QEL_CLASS(TqelLocalDatabase, TDatabase)
    explicit TqelLocalDatabase(TComponent* owner);

    bool GetLocalPath() const { return FLocalPath; }
    // Becoming true: driver "STANDARD" and the one parameter "Path=<application folder>".
    void SetLocalPath(bool Value);

    void Loaded() override;

private:
    bool FLocalPath = false;
};

} // namespace qel
