#include "shell/demo421.h"

#include "platform/engine/session.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo421)

void TfrmDemo421::AfterStreaming() {
    TfrmSub::AfterStreaming();
    tblBiolife = dynamic_cast<TTable*>(FindComponent("tblBiolife"));
    dsBiolife = dynamic_cast<TDataSource*>(FindComponent("dsBiolife"));
    qelDBEditWin1 = dynamic_cast<TqelDBEditWin*>(FindComponent("qelDBEditWin1"));
    // The table opens with the page when the main window's demonstration database exists; without it
    // (a page made on its own) the window stays empty rather than making a database up.
    TSession* session = Sessions().FindSession(tblBiolife ? tblBiolife->GetSessionName() : std::string());
    if (tblBiolife && session && session->FindDatabase(tblBiolife->GetDatabaseName())) {
        try {
            tblBiolife->Open();
        } catch (const std::exception& e) {
            if (lblBrowser) lblBrowser->SetCaption(e.what());
        }
    }
}

} // namespace qel
