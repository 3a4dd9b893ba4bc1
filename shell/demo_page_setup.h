#pragma once
// The page setup demonstration: a page setup dialog component and a button that executes it.
#include "dialogs/page_setup_dialog.h"
#include "shell/demo_forms.h"

namespace qel {

class TfrmDemo442 : public TfrmSub {
    QEL_CLASS(TfrmDemo442, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelPageSetupDialog* qelPageSetupDialog1 = nullptr;
    TButton* btnExecute = nullptr;

    void btnExecuteClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

} // namespace qel
