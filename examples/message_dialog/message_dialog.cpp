// A message dialog with its own button captions and a "don't show again" check box, set up in a form
// file; the button shows it and the label reports the answer.
//   message_dialog_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include "dialogs/message_dialog.h"
#include "examples/common/form_example.h"

using namespace qel;

int main(int argc, char** argv) {
    return examples::RunFormExample(argc, argv, "message_dialog_example", QEL_EXAMPLE_FORM, [](TForm* form) {
        auto* dialog = examples::Find<TqelMessageDlg>(form, "qelMessageDlg1");
        auto* answer = examples::Find<TLabel>(form, "lblAnswer");
        examples::Find<TButton>(form, "btnAsk")->SetOnClick(TNotifyEvent([=](TObject*) {
            switch (dialog->Execute()) {
            case mrYes: answer->SetCaption("Definitely."); break;
            case mrNo: answer->SetCaption("Probably."); break;
            default: answer->SetCaption("Not sure."); break;
            }
        }));
    });
}
