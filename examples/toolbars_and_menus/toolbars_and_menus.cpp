// A dock holding a toolbar of three buttons and a separator, read from a form file; each button writes
// its caption to the memo below.
//   toolbars_and_menus_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include "examples/common/form_example.h"
#include "toolbars/dock.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbar_button.h"

using namespace qel;

int main(int argc, char** argv) {
    return examples::RunFormExample(
        argc, argv, "toolbars_and_menus_example", QEL_EXAMPLE_FORM, [](TForm* form) {
            auto* log = examples::Find<TMemo>(form, "memLog");
            for (const char* name : {"tbCut", "tbCopy", "tbPaste"}) {
                auto* button = examples::Find<TqelToolbarButton>(form, name);
                button->SetOnClick(
                    TNotifyEvent([=](TObject*) { log->GetLines()->Add(button->GetCaption()); }));
            }
        });
}
