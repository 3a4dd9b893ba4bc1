// A first QEL program: a form read from its form file, a data-aware grid over the customer table of the
// demonstration database (found through the DBDEMOS alias), and a wipe transition that reveals the
// grid's picture in the image beside it, once at start and again on each click of Reveal.
//   first_program_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include "effects/transition.h"
#include "examples/common/form_example.h"
#include "platform/controls/extctrls.h"
#include "platform/dbcontrols/dbgrids.h"
#include "platform/engine/table.h"

using namespace qel;

int main(int argc, char** argv) {
    TqelTransition wipe;
    wipe.SetEffect(qtfWipeRight);
    wipe.SetEffectSpeed(300);
    int ends = 0;
    wipe.SetOnEffectEnd([&](TObject*) { ++ends; });
    // Paints the grid into a picture and plays the wipe from the image's old picture to it.
    auto reveal = [&](TForm* form) {
        auto* grid = examples::Find<TDBGrid>(form, "grdCustomers");
        auto* image = examples::Find<TImage>(form, "imgReveal");
        TBitmap* picture = image->GetPicture()->GetBitmap();
        picture->SetSize(grid->GetWidth(), grid->GetHeight());
        wipe.PlayControl(grid, picture->GetCanvas(), 0, 0);
        image->Invalidate();
    };
    auto wire = [&](TForm* form) {
        examples::Find<TTable>(form, "tblCustomers")->Open();
        examples::Find<TButton>(form, "btnReveal")->SetOnClick(TNotifyEvent([=](TObject*) { reveal(form); }));
    };
    auto shown = [&](TForm* form, bool) {
        reveal(form);
        if (ends != 1) throw EComponentError("The wipe did not end once");
    };
    return examples::RunFormExample(argc, argv, "first_program_example", QEL_EXAMPLE_FORM, wire, shown);
}
