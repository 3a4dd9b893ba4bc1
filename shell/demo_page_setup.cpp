/*
 * Finds the page setup dialog and its button in the streamed form after TfrmSub's own lookup; a
 * click runs the dialog only when the form file supplied it.
 */
#include "shell/demo_page_setup.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo442, [](auto& c) { c.Method("btnExecuteClick", &TfrmDemo442::btnExecuteClick); })

void TfrmDemo442::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelPageSetupDialog1 = dynamic_cast<TqelPageSetupDialog*>(FindComponent("qelPageSetupDialog1"));
    btnExecute = dynamic_cast<TButton*>(FindComponent("btnExecute"));
}

void TfrmDemo442::btnExecuteClick(TObject*) {
    if (qelPageSetupDialog1) qelPageSetupDialog1->Execute();
}

} // namespace qel
