// A small QEL application: a form read from form text (an edge panel on it, found by class name only,
// so the class must have registered itself at start and been linked whole), shown on the headless desktop,
// then revealed with a transition effect into an off-screen picture whose pixels are checked.
//   consumer [--snapshot FILE]     exit status 0 when the form was shown and revealed as expected
//   consumer --database            opens the customer table of the demonstration database (alias
//                                  DBDEMOS) and prints its file and number of records
#include <qel/effects/transition.h>
#include <qel/platform/controls/forms.h>
#include <qel/platform/core/filer.h>
#include <qel/platform/graphics/bitmap.h>
#include <qel/platform/graphics/images.h>
#include <qel/platform/windows/backend.h>

#include <cstdio>
#include <exception>
#include <string>

#include "database.h"

using namespace qel;

namespace {

constexpr TColor kPanelColor = static_cast<TColor>(0x0000AA00);
constexpr TColor kBackground = static_cast<TColor>(0x00336699);

const char* const kFormText = R"(object ConsumerForm: TForm
  Left = 40
  Top = 30
  BorderStyle = bsNone
  ClientWidth = 200
  ClientHeight = 120
  Caption = 'QEL consumer'
  object Panel1: TqelEdgePanel
    Left = 0
    Top = 0
    Width = 200
    Height = 120
    Align = alClient
    BevelEdges = [beLeft, beBottom]
    Color = 43520
    Caption = 'Found through its package'
  end
end
)";

} // namespace

int Fail(const std::string& message) {
    std::fprintf(stderr, "consumer: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    std::string snapshot;
    bool database = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--snapshot" && i + 1 < argc)
            snapshot = argv[++i];
        else if (std::string(argv[i]) == "--database")
            database = true;
        else
            return Fail(std::string("unknown argument ") + argv[i] +
                        " (usage: consumer [--snapshot FILE] | consumer --database)");
    }
    try {
        if (database) return ShowDatabase();
        if (!StartBackend("headless", 640, 480)) return Fail("cannot start the headless desktop");
        EnsureApplication();
        Application->Initialize();
        // Classes whose code this program never calls: they are there only if the libraries were linked
        // whole, since each registers itself at start.
        for (const char* name : {"TqelEdgePanel", "TqelCustomScrollBox", "TqelFormFactory"})
            if (!GetClass(name))
                return Fail(std::string(name) + " is not registered: QEL was not linked whole");

        auto* form = static_cast<TForm*>(TCustomForm::CreateNew(Application));
        ReadComponentText(kFormText, form, "consumer.qfm");
        // The program never names the panel's class in code: only the registration can have kept it.
        TComponent* panel = form->FindComponent("Panel1");
        if (!panel || panel->ClassName() != "TqelEdgePanel")
            return Fail("the form text did not create Panel1 as a TqelEdgePanel");
        form->Show();
        ProcessPendingMessages();

        // The form's picture is revealed onto an off-screen destination with a wipe.
        TBitmap dest(240, 160);
        dest.GetCanvas()->GetBrush()->SetColor(kBackground);
        dest.GetCanvas()->FillRect(TRect{0, 0, 240, 160});
        TqelTransition transition(form);
        transition.SetEffect(qtfWipeRight);
        transition.SetEffectSpeed(150);
        int ends = 0;
        transition.SetOnEffectEnd([&](TObject*) { ++ends; });
        transition.PlayControl(form, dest.GetCanvas(), 20, 20);
        if (ends != 1) return Fail("the transition did not end once (" + std::to_string(ends) + ")");

        // Inside the form's rectangle (20, 20)-(220, 140): the panel's colour, away from its bevels and
        // caption; around it: the old picture.
        const struct {
            int X, Y;
            TColor Want;
            const char* Where;
        } probes[] = {
            {30, 100, kPanelColor, "inside, lower left"}, {200, 30, kPanelColor, "inside, upper right"},
            {10, 10, kBackground, "above left"},          {230, 150, kBackground, "below right"},
            {19, 60, kBackground, "left of the form"},    {220, 60, kBackground, "right of the form"}};
        if (!snapshot.empty()) SavePng(dest, snapshot);
        for (const auto& p : probes) {
            const TColor got = dest.GetCanvas()->GetPixel(p.X, p.Y);
            if (got != p.Want) {
                char text[160];
                std::snprintf(text, sizeof text, "pixel (%d, %d) %s is %06X, expected %06X", p.X, p.Y,
                              p.Where, static_cast<unsigned>(got), static_cast<unsigned>(p.Want));
                return Fail(text);
            }
        }
        std::printf("consumer: form shown and revealed with a wipe\n");
        delete form;
        return 0;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
