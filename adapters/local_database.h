#pragma once
// TqelLocalDatabase: a database component that points itself at the program's own folder, so a
// path stored in a form file is always replaced by the folder the running program lives in.
//
//   object qelLocalDatabase1: TqelLocalDatabase
//     DatabaseName = 'QELDEMOSLOCAL'
//     Params.Strings = ('Path=C:\OLD\PLACE')     // rewritten to "Path=<program folder>" on load
//   end
#include <string>

#include "adapters/application_folder.h"
#include "platform/engine/database.h"

namespace qel {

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
