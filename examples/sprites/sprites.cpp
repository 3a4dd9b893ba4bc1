// A sprite surface with two shape sprites from the form file and a bitmap sprite made here, each moved
// by its mover. Run on the screen the surface's thread paces the frames; for the picture the example runs
// forty frames itself, so the picture is the same on every run.
//   sprites_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "examples/common/form_example.h"
#include "sprites/bitmap_sprites.h"
#include "sprites/shape_sprite.h"
#include "sprites/sprite_surface.h"

using namespace qel;

int main(int argc, char** argv) {
    // A yellow ball on a fuchsia key colour: the linked mask leaves the key colour out.
    auto ball = std::make_unique<TBitmap>();
    ball->SetSize(32, 32);
    ball->GetCanvas()->GetBrush()->SetColor(clFuchsia);
    ball->GetCanvas()->FillRect(TRect{0, 0, 32, 32});
    ball->GetCanvas()->GetBrush()->SetColor(clYellow);
    ball->GetCanvas()->Ellipse(0, 0, 32, 32);

    auto wire = [&](TForm* form) {
        auto* list = examples::Find<TqelSpriteList>(form, "lstSprites");
        auto* sprite = new TqelBitmapSprite(form);
        sprite->SetName("bmpBall");
        sprite->SetBitmap(ball.get());
        sprite->SetMaskLinked(true);
        sprite->SetBounds(180, 40, 32, 32);
        sprite->GetMover()->SetVelocityX(2);
        sprite->GetMover()->SetVelocityY(3);
        sprite->GetMover()->SetMoveAtEdge(qseBounce);
        sprite->SetZOrder(2);
        sprite->SetSpriteList(list);
        // A click on a sprite stops it, or sets it going again.
        for (TqelSprite* s : {examples::Find<TqelSprite>(form, "shpBox"),
                              examples::Find<TqelSprite>(form, "shpDisc"), static_cast<TqelSprite*>(sprite)})
            s->SetOnClick(TNotifyEvent([s](TObject*) {
                auto* mover = s->GetMover();
                mover->SetMoveBy(mover->GetMoveBy() == qsmNone ? qsmVelocity : qsmNone);
            }));
    };
    auto shown = [](TForm* form, bool picture) {
        auto* surface = examples::Find<TqelSpriteSurface>(form, "srfSprites");
        surface->SetPaced(!picture);
        surface->SetActive(true);
        if (!picture) return;
        // Every sprite must have moved by the last frame: a picture of sprites standing still fails.
        std::vector<std::pair<TqelSprite*, TPoint>> start;
        for (const char* name : {"shpBox", "shpDisc", "bmpBall"}) {
            auto* s = examples::Find<TqelSprite>(form, name);
            start.emplace_back(s, TPoint(s->GetLeft(), s->GetTop()));
        }
        for (int i = 0; i < 40; ++i) surface->RunFrame();
        for (auto [s, at] : start)
            if (s->GetLeft() == at.X && s->GetTop() == at.Y)
                throw EComponentError("The sprite " + s->GetName() + " did not move");
        examples::Find<TLabel>(form, "lblFrames")
            ->SetCaption("Frames run: " + std::to_string(surface->FrameNumber()));
    };
    return examples::RunFormExample(argc, argv, "sprites_example", QEL_EXAMPLE_FORM, wire, shown);
}
