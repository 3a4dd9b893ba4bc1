/*
 * Binds the streamed controls of four link demonstration pages to their fields after streaming,
 * looking each one up by name through a small typed lookup. The distributor page draws its three
 * pictures at load time and passes a picture's click on to the web link with the same number. The
 * mail-to page copies the label's mail into its edits once streamed, and its update button copies
 * the edits back field by field, skipping any edit that was not found.
 */
#include "shell/link_demos.h"

#include "shell/demo_pictures.h"

namespace qel {

namespace {
template <class T>
T* Find(TComponent* owner, const std::string& name) {
    // Yields nullptr when no component has that name or when the component is of another type.
    return dynamic_cast<T*>(owner->FindComponent(name));
}
} // namespace

// ---- TfrmDemo451 -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo451)

void TfrmDemo451::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelMultilineLabel1 = Find<TqelMultilineLabel>(this, "qelMultilineLabel1");
    qelVersionLabel1 = Find<TqelVersionLabel>(this, "qelVersionLabel1");
    qelMouseLabel1 = Find<TqelMouseLabel>(this, "qelMouseLabel1");
    qelURLLabel1 = Find<TqelURLLabel>(this, "qelURLLabel1");
}

// ---- TfrmDemo462 -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo462,
                    [](auto& c) { c.Method("imgDistributorClick", &TfrmDemo462::imgDistributorClick); })

void TfrmDemo462::AfterStreaming() {
    TfrmSub::AfterStreaming();
    // Slot i takes the components numbered i + 1, so imgDistributor2 and qelURLLabel2 share slot
    // 1.
    for (int i = 0; i < kDistributors; ++i) {
        const std::string n = std::to_string(i + 1);
        imgDistributor[i] = Find<TImage>(this, "imgDistributor" + n);
        qelURLLabel[i] = Find<TqelURLLabel>(this, "qelURLLabel" + n);
        // The pictures are drawn here: the program carries no picture files.
        if (imgDistributor[i]) {
            // A fresh bitmap for each picture, drawn at 48 with a different third argument, 6 + i,
            // for each distributor.
            TBitmap b;
            DrawDemoIcon(b, 48, 6 + i);
            imgDistributor[i]->GetPicture()->SetBitmap(&b);
        }
    }
}

void TfrmDemo462::imgDistributorClick(TObject* Sender) {
    auto* image = dynamic_cast<TImage*>(Sender);
    if (!image) return;
    // Example: Tag 2 gives index 1 and clicks qelURLLabel2; Tag 0, a tag above 3 or a missing
    // label does nothing.
    const int i = image->GetTag() - 1;
    if (i >= 0 && i < kDistributors && qelURLLabel[i]) qelURLLabel[i]->Click();
}

// ---- TfrmDemo520 -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo520)

void TfrmDemo520::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelURLLabel1 = Find<TqelURLLabel>(this, "qelURLLabel1");
    qelURLLabel2 = Find<TqelURLLabel>(this, "qelURLLabel2");
    qelURLLabel3 = Find<TqelURLLabel>(this, "qelURLLabel3");
}

// ---- TfrmDemo521 -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo521, [](auto& c) { c.Method("btnUpdateClick", &TfrmDemo521::btnUpdateClick); })

void TfrmDemo521::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelMailToLabel1 = Find<TqelMailToLabel>(this, "qelMailToLabel1");
    edtAddress = Find<TqelLEdit>(this, "edtAddress");
    edtSubject = Find<TqelLEdit>(this, "edtSubject");
    edtCC = Find<TqelLEdit>(this, "edtCC");
    edtBCC = Find<TqelLEdit>(this, "edtBCC");
    memBody = Find<TqelLMemo>(this, "memBody");
    btnUpdate = Find<TButton>(this, "btnUpdate");
    // Without the mail-to label the edits keep their streamed texts.
    if (!qelMailToLabel1) return;
    // The edits start with the mail the label holds.
    const TqelMail* mail = qelMailToLabel1->GetMail();
    if (edtAddress) edtAddress->SetText(mail->GetAddress());
    if (edtSubject) edtSubject->SetText(mail->GetSubject());
    if (edtCC) edtCC->SetText(mail->GetCC());
    if (edtBCC) edtBCC->SetText(mail->GetBCC());
    if (memBody) memBody->GetLines()->Assign(mail->GetBody());
}

void TfrmDemo521::btnUpdateClick(TObject*) {
    // Only fields whose edits were found are written; the others keep the mail's current values.
    if (!qelMailToLabel1) return;
    TqelMail* mail = qelMailToLabel1->GetMail();
    if (edtAddress) mail->SetAddress(edtAddress->GetText());
    if (edtSubject) mail->SetSubject(edtSubject->GetText());
    if (edtCC) mail->SetCC(edtCC->GetText());
    if (edtBCC) mail->SetBCC(edtBCC->GetText());
    if (memBody) mail->SetBody(memBody->GetLines());
}

} // namespace qel
