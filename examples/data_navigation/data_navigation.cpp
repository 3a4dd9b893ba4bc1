// A table of the demonstration database in a grid, moved through by a navigation toolbar, all read from
// a form file; the label under the grid follows the current record. The database is found through the
// DBDEMOS alias (the QEL_DBDEMOS environment variable names the file, else the one the build made).
//   data_navigation_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include "examples/common/form_example.h"
#include "navigation/nav_buttons.h"
#include "navigation/nav_toolbar.h"
#include "platform/dbcontrols/dbgrids.h"
#include "platform/engine/table.h"

using namespace qel;

int main(int argc, char** argv) {
    return examples::RunFormExample(argc, argv, "data_navigation_example", QEL_EXAMPLE_FORM, [](TForm* form) {
        auto* table = examples::Find<TTable>(form, "tblCustomers");
        auto* source = examples::Find<TDataSource>(form, "dsCustomers");
        auto* label = examples::Find<TLabel>(form, "lblRecord");
        source->SetOnDataChange(TDataChangeEvent([=](TObject*, TField*) {
            label->SetCaption("Record " + std::to_string(table->GetRecNo()) + " of " +
                              std::to_string(table->RecordCount()) + ": " +
                              table->FieldByName("Company")->AsString());
        }));
        table->Open();
    });
}
