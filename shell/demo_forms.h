#pragma once
// The base of the demonstration forms, TfrmSub (a description pane beside the demonstration area),
// and the demonstration forms hosted by the pages of the main window. Each form reads its form file
// (its caption, description and demonstration controls) over TfrmSub's.
#include "foundation/edge_panel.h"
#include "layout/split.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "text/rich_edit.h"

namespace qel {

class TfrmSub : public TForm {
    QEL_CLASS(TfrmSub, TForm)
    using TForm::TForm;

    TqelRichEdit* qelRichEdit1 = nullptr;
    TqelEdgePanel* qelEdgePanel1 = nullptr;
    TLabel* lblTitle = nullptr;
    TLabel* lblBrowser = nullptr;
    TqelSplitBar* qelSplitBar1 = nullptr;

protected:
    void AfterStreaming() override;
    void DoShow() override;
};

#define QEL_DEMO_FORM(N)                                                                                     \
    class TfrmDemo##N : public TfrmSub {                                                                     \
        QEL_CLASS(TfrmDemo##N, TfrmSub)                                                                      \
        using TfrmSub::TfrmSub;                                                                              \
    };

QEL_DEMO_FORM(411)
QEL_DEMO_FORM(415)
QEL_DEMO_FORM(452)
QEL_DEMO_FORM(460)
QEL_DEMO_FORM(461)
QEL_DEMO_FORM(511)
QEL_DEMO_FORM(532)

#undef QEL_DEMO_FORM

} // namespace qel
