#include "shell/demo_forms.h"

#include "platform/core/files.h"
#include "shell/demo_data.h"
#include "shell/main_form.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmSub)

void TfrmSub::AfterStreaming() {
    TForm::AfterStreaming();
    qelRichEdit1 = dynamic_cast<TqelRichEdit*>(FindComponent("qelRichEdit1"));
    qelEdgePanel1 = dynamic_cast<TqelEdgePanel*>(FindComponent("qelEdgePanel1"));
    lblTitle = dynamic_cast<TLabel*>(FindComponent("lblTitle"));
    lblBrowser = dynamic_cast<TLabel*>(FindComponent("lblBrowser"));
    qelSplitBar1 = dynamic_cast<TqelSplitBar*>(FindComponent("qelSplitBar1"));
    // The template ships with the program; a copy in the current directory is taken first.
    if (qelRichEdit1 && !qelRichEdit1->GetFileTemplate().empty() &&
        !FileExists(qelRichEdit1->GetFileTemplate())) {
        std::string shipped = DemoDataFile(qelRichEdit1->GetFileTemplate());
        if (FileExists(shipped)) qelRichEdit1->SetFileTemplate(shipped);
    }
}

void TfrmSub::DoShow() {
    // On a low-colour screen the description pane takes the plain hint colour.
    if (auto* main = dynamic_cast<TfrmMain*>(Application ? Application->MainForm() : nullptr);
        main && main->LowColor() && qelRichEdit1)
        qelRichEdit1->SetColor(clInfoBk);
    TForm::DoShow();
}

// Each demonstration form class registers itself at program start, so a page finds it by name.
QEL_IMPLEMENT_CLASS(TfrmDemo411)
QEL_IMPLEMENT_CLASS(TfrmDemo415)
QEL_IMPLEMENT_CLASS(TfrmDemo452)
QEL_IMPLEMENT_CLASS(TfrmDemo460)
QEL_IMPLEMENT_CLASS(TfrmDemo461)
QEL_IMPLEMENT_CLASS(TfrmDemo511)
QEL_IMPLEMENT_CLASS(TfrmDemo532)

} // namespace qel
