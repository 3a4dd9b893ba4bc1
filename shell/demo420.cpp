/*
 * Looks up the tool window and the check box by name after streaming. Each click of the box copies
 * its check state to the window's FullSize.
 */
#include "shell/demo420.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo420,
                    [](auto& c) { c.Method("chkFullSizeClick", &TfrmDemo420::chkFullSizeClick); })

void TfrmDemo420::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelToolWindow1 = dynamic_cast<TqelToolWindow*>(FindComponent("qelToolWindow1"));
    chkFullSize = dynamic_cast<TCheckBox*>(FindComponent("chkFullSize"));
}

void TfrmDemo420::chkFullSizeClick(TObject*) {
    if (qelToolWindow1 && chkFullSize) qelToolWindow1->SetFullSize(chkFullSize->GetChecked());
}

} // namespace qel
