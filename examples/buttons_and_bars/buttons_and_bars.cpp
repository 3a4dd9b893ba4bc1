// Spin edit, check box and push button read from a form file; the label follows the spin edit and the
// push button reports what would be printed.
//   buttons_and_bars_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include "buttons/aligned_buttons.h"
#include "buttons/spin.h"
#include "examples/common/form_example.h"

using namespace qel;

int main(int argc, char** argv) {
    return examples::RunFormExample(
        argc, argv, "buttons_and_bars_example", QEL_EXAMPLE_FORM, [](TForm* form) {
            auto* count = examples::Find<TqelSpinEdit>(form, "speCount");
            auto* collate = examples::Find<TqelCheckBox>(form, "chkCollate");
            auto* label = examples::Find<TLabel>(form, "lblCount");
            auto* print = examples::Find<TqelPushButton>(form, "btnPrint");
            count->SetOnChange(TNotifyEvent(
                [=](TObject*) { label->SetCaption("Copies: " + std::to_string(count->GetValue())); }));
            print->SetOnClick(TNotifyEvent([=](TObject*) {
                label->SetCaption(std::to_string(count->GetValue()) +
                                  (collate->GetChecked() ? " collated copies" : " copies"));
            }));
        });
}
