#pragma once
// The "DB Nav Toolbars" page: a field edit window on the BIOLIFE table. The main window's navigation
// docks follow whichever of its edits has the focus.
#include "display/db_edit_win.h"
#include "platform/engine/table.h"
#include "shell/demo_forms.h"

namespace qel {

class TfrmDemo421 : public TfrmSub {
    QEL_CLASS(TfrmDemo421, TfrmSub)
    using TfrmSub::TfrmSub;

    TTable* tblBiolife = nullptr;
    TDataSource* dsBiolife = nullptr;
    TqelDBEditWin* qelDBEditWin1 = nullptr;

protected:
    void AfterStreaming() override;
};

} // namespace qel
