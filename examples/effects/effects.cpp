// A transition effect drawn step by step from one picture onto another, without a worker thread. On the
// screen, Play runs every step at the effect's own interval; for the picture the example stops halfway,
// so the picture shows both the old and the new picture and is the same on every run.
//   effects_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include <memory>
#include <string>

#include "effects/transition_effects.h"
#include "effects/transition_steps.h"
#include "examples/common/form_example.h"
#include "platform/controls/extctrls.h"
#include "platform/core/clock.h"

using namespace qel;

namespace {

constexpr int kEffect = qtfBoxIn;

// Fills `canvas` with `colour` and writes `text` on it in `textColour`.
void DrawScene(TCanvas* canvas, int w, int h, TColor colour, TColor textColour, const std::string& text) {
    canvas->GetBrush()->SetColor(colour);
    canvas->GetFont()->SetColor(textColour);
    canvas->FillRect(TRect{0, 0, w, h});
    canvas->TextOut(w / 2 - 20, h / 2 - 8, text);
}

// Plays the effect from the image's picture onto `next`: `stopAfter` steps, or every step when negative,
// waiting the effect's interval between steps when `paced`. Returns the steps drawn.
int Play(TImage* image, TBitmap* next, int stopAfter, bool paced) {
    TBitmap* shown = image->GetPicture()->GetBitmap();
    TqelTransitionSteps steps(kEffect, shown->GetWidth(), shown->GetHeight(), 8, 500);
    steps.Prepare(shown->GetCanvas()->GetHandle(), 0, 0);
    while (steps.HasMoreSteps() && steps.StepsDrawn() != stopAfter) {
        steps.DrawStep(shown->GetCanvas()->GetHandle(), next->GetCanvas()->GetHandle());
        if (!paced) continue;
        image->Invalidate();
        Application->ProcessMessages();
        Clock().Sleep(static_cast<uint64_t>(steps.Interval()));
    }
    if (stopAfter < 0) steps.DrawFinalFrame(shown->GetCanvas()->GetHandle(), next->GetCanvas()->GetHandle());
    image->Invalidate();
    return steps.StepsDrawn();
}

} // namespace

int main(int argc, char** argv) {
    auto before = std::make_unique<TBitmap>(), after = std::make_unique<TBitmap>();
    TImage* image = nullptr;
    auto wire = [&](TForm* form) {
        image = examples::Find<TImage>(form, "imgStage");
        const int w = image->GetWidth(), h = image->GetHeight();
        for (TBitmap* b : {before.get(), after.get()}) b->SetSize(w, h);
        DrawScene(before->GetCanvas(), w, h, clNavy, clWhite, "Before");
        DrawScene(after->GetCanvas(), w, h, clYellow, clBlack, "After");
        image->GetPicture()->GetBitmap()->Assign(before.get());
        auto* label = examples::Find<TLabel>(form, "lblStep");
        examples::Find<TButton>(form, "btnPlay")->SetOnClick(TNotifyEvent([=, &before, &after](TObject*) {
            image->GetPicture()->GetBitmap()->Assign(before.get());
            const int drawn = Play(image, after.get(), -1, true);
            label->SetCaption(EffectDisplayName(kEffect) + ": " + std::to_string(drawn) + " steps");
        }));
    };
    auto shown = [&](TForm* form, bool picture) {
        if (!picture) return;
        // Counts the steps on a copy, then draws half of them on the image.
        TImage scratch(nullptr);
        scratch.SetBounds(0, 0, image->GetWidth(), image->GetHeight());
        scratch.GetPicture()->GetBitmap()->Assign(before.get());
        const int total = Play(&scratch, after.get(), -1, false);
        const int drawn = Play(image, after.get(), total / 2, false);
        examples::Find<TLabel>(form, "lblStep")
            ->SetCaption(EffectDisplayName(kEffect) + ": step " + std::to_string(drawn) + " of " +
                         std::to_string(total));
        // Halfway, the image shows parts of both pictures.
        TBitmap* b = image->GetPicture()->GetBitmap();
        bool old = false, fresh = false;
        for (int y = 0; y < b->GetHeight(); ++y)
            for (int x = 0; x < b->GetWidth(); ++x) {
                old = old || b->GetCanvas()->GetPixel(x, y) == before->GetCanvas()->GetPixel(x, y);
                fresh = fresh || b->GetCanvas()->GetPixel(x, y) == after->GetCanvas()->GetPixel(x, y);
            }
        if (!old || !fresh || total < 2) throw EComponentError("The effect did not stop halfway");
    };
    return examples::RunFormExample(argc, argv, "effects_example", QEL_EXAMPLE_FORM, wire, shown);
}
