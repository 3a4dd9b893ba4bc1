// The horizontal data grid over a table of the demonstration database, read from a form file: each
// record is a column and each field a row. The label names the field of the selected row.
//   data_display_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include "display/hdbgrid.h"
#include "examples/common/form_example.h"
#include "platform/engine/table.h"

using namespace qel;

int main(int argc, char** argv) {
    return examples::RunFormExample(argc, argv, "data_display_example", QEL_EXAMPLE_FORM, [](TForm* form) {
        auto* grid = examples::Find<TqelHDBGrid>(form, "grdFish");
        auto* label = examples::Find<TLabel>(form, "lblField");
        grid->SetOnRowEnter(TNotifyEvent([=](TObject*) {
            if (TField* f = grid->GetSelectedField()) label->SetCaption("Field: " + f->GetFieldName());
        }));
        examples::Find<TTable>(form, "tblFish")->Open();
    });
}
