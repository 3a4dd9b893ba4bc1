#pragma once
// The label and link pages: the "Labels" page (a multiline label, the program's version information, a
// mouse label and a web link), the "Distributors" page (pictures that follow the web link of their
// distributor), the web-link page, and the mail-to page whose labelled edits change the mail.
#include "dialogs/version_label.h"
#include "shell/demo_forms.h"
#include "text/attached_labels.h"
#include "text/mouse_labels.h"

namespace qel {

class TfrmDemo451 : public TfrmSub {
    QEL_CLASS(TfrmDemo451, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelMultilineLabel* qelMultilineLabel1 = nullptr;
    TqelVersionLabel* qelVersionLabel1 = nullptr;
    TqelMouseLabel* qelMouseLabel1 = nullptr;
    TqelURLLabel* qelURLLabel1 = nullptr;

protected:
    void AfterStreaming() override;
};

class TfrmDemo462 : public TfrmSub {
    QEL_CLASS(TfrmDemo462, TfrmSub)
    using TfrmSub::TfrmSub;

    // The distributors' pictures and web links: picture i follows link i.
    static constexpr int kDistributors = 3;
    TImage* imgDistributor[kDistributors] = {};
    TqelURLLabel* qelURLLabel[kDistributors] = {};

    // A picture's click: the web link of the distributor in its Tag (1 to 3).
    void imgDistributorClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

class TfrmDemo520 : public TfrmSub {
    QEL_CLASS(TfrmDemo520, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelURLLabel* qelURLLabel1 = nullptr;
    TqelURLLabel* qelURLLabel2 = nullptr;
    TqelURLLabel* qelURLLabel3 = nullptr;

protected:
    void AfterStreaming() override;
};

class TfrmDemo521 : public TfrmSub {
    QEL_CLASS(TfrmDemo521, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelMailToLabel* qelMailToLabel1 = nullptr;
    TqelLEdit* edtAddress = nullptr;
    TqelLEdit* edtSubject = nullptr;
    TqelLEdit* edtCC = nullptr;
    TqelLEdit* edtBCC = nullptr;
    TqelLMemo* memBody = nullptr;
    TButton* btnUpdate = nullptr;

    // "Update qelMailToLabel": the edits' texts into the label's mail.
    void btnUpdateClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

} // namespace qel
