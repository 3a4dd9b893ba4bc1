#pragma once
// The "DB Rich Edit", "DB Hint Manager" and "DB Help Manager" pages: hints and help texts of the
// demonstration kept in the local database's tables "Hint.DB" and "Help.DB", switched and edited while the
// program runs.
#include "display/db_rich_edit.h"
#include "display/hint_help.h"
#include "shell/demo_forms.h"

namespace qel {

class TTable;

// The "DB Rich Edit" page: the rich text of the local table "riched.db" edited in a data-aware rich
// edit, with the navigation toolbars of the main window following it.
class TfrmDemo431 : public TfrmSub {
    QEL_CLASS(TfrmDemo431, TfrmSub)
    using TfrmSub::TfrmSub;

    TTable* tblRichEd = nullptr;
    TDataSource* dsRichEd = nullptr;
    TqelDBRichEdit* qelDBRichEdit1 = nullptr;

protected:
    void AfterStreaming() override;
    void DoShow() override;
    TWinControl* FStartControl = nullptr;
};

class TfrmDemo432 : public TfrmSub {
    QEL_CLASS(TfrmDemo432, TfrmSub)
    using TfrmSub::TfrmSub;

    TTable* tblHint = nullptr;
    TqelDBHintManager* qelDBHintManager1 = nullptr;
    TButton* btnEditHints = nullptr;
    TCheckBox* chkEnabled = nullptr;
    TCheckBox* chkReadOnly = nullptr;
    TRadioGroup* rgpShowHint = nullptr;

    void btnEditHintsClick(TObject* Sender);
    void chkEnabledClick(TObject* Sender);
    void chkReadOnlyClick(TObject* Sender);
    void rgpShowHintClick(TObject* Sender);

protected:
    void AfterStreaming() override;
    // "Edit Hints" is there only while the manager is enabled and writable.
    void UpdateButtons();
};

class TfrmDemo433 : public TfrmSub {
    QEL_CLASS(TfrmDemo433, TfrmSub)
    using TfrmSub::TfrmSub;

    TTable* tblHelp = nullptr;
    TqelDBHelpManager* qelDBHelpManager1 = nullptr;
    TLabel* lblPressF1 = nullptr;
    TCheckBox* chkEnabled = nullptr;
    TCheckBox* chkReadOnly = nullptr;

    void chkEnabledClick(TObject* Sender);
    void chkReadOnlyClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

} // namespace qel
