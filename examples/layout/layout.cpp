// Two lines with arrowheads between labels, read from a form file; clicking the lower line turns its
// diagonal the other way.
//   layout_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include "examples/common/form_example.h"
#include "layout/line.h"

using namespace qel;

int main(int argc, char** argv) {
    return examples::RunFormExample(argc, argv, "layout_example", QEL_EXAMPLE_FORM, [](TForm* form) {
        auto* line = examples::Find<TqelLine>(form, "qelLine2");
        line->SetOnClick(TNotifyEvent([=](TObject*) {
            line->SetDirection(line->GetDirection() == diToptoBottom ? diBottomtoTop : diToptoBottom);
        }));
    });
}
