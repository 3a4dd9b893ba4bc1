// The "Effects Image" page (slide show, full-screen show), the effect chooser and the chooser's button
// on the "DB Effects Image" page, driven with mouse and keyboard input on the headless desktop. The
// effects play in worker threads on the manual clock: the tests move the clock on one millisecond at a
// time and let the worker catch up at each, so every position of a show is reproducible.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "effects/transition_effects.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"
#include "platform/windows/thread.h"
#include "shell/demo412.h"
#include "shell/demo434.h"
#include "shell/image_effect_chooser.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

std::unique_ptr<TBitmap> ResourcePicture(int id) {
    auto b = std::make_unique<TBitmap>();
    b->LoadFromResourceID(nullptr, id);
    return b;
}

// Whether `picture` holds the same pixels as the resource bitmap `id` (sampled on a grid).
bool ShowsResource(TPicture* picture, int id) {
    TBitmap* shown = picture->GetBitmap();
    auto expected = ResourcePicture(id);
    if (shown->GetWidth() != expected->GetWidth() || shown->GetHeight() != expected->GetHeight())
        return false;
    for (int y = 0; y < expected->GetHeight(); y += 7)
        for (int x = 0; x < expected->GetWidth(); x += 5)
            if (shown->GetCanvas()->GetPixel(x, y) != expected->GetCanvas()->GetPixel(x, y)) return false;
    return true;
}

// A pixel of a bitmap as the screen stores it (0x00RRGGBB).
uint32_t ScreenRgb(TBitmap* b, int x, int y) {
    const uint32_t v = static_cast<uint32_t>(b->GetCanvas()->GetPixel(x, y));
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Which slide-show picture the image holds (0 for none of them).
int PictureId(TqelCustomEffectsImage* img) {
    for (int id : {kSlidePicture1, kSlidePicture2, kSlidePicture16Color1, kSlidePicture16Color2})
        if (ShowsResource(img->GetPicture(), id)) return id;
    return 0;
}

class EffectsPagesTest : public DesktopTest {
public:
    void TearDown() override {
        SetScreenDepth(32);
        Application->SetOnModalBegin(nullptr);
        DesktopTest::TearDown();
    }
    template <class T>
    T* ShowForm() {
        T* f = CreateComponent<T>(Application);
        f->SetBounds(0, 0, 600, 446);
        f->Show();
        Settle();
        return f;
    }
    // A left click at client coordinates of a control, as the user makes it.
    void ClickAt(TControl* c, int x, int y) {
        TPoint p = c->ClientToScreen({x, y});
        Input::Click(p.X, p.Y, 0);
        Settle();
        // The next click is a click of its own, not the second of a double click.
        (*FClock)->Advance(GetDoubleClickTime() + 1);
    }
    void PressKey(int vk) {
        Input::Key(vk);
        Settle();
    }
    // Waits (in real time, bounded) until the worker of `img` sleeps on the clock or has ended,
    // servicing its calls into the GUI thread.
    void CatchUp(TqelCustomEffectsImage* img) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            CheckSynchronize(0);
            Application->ProcessMessages();
            if (!img->Playing() || (*FClock)->Sleepers() > 0) return;
            std::this_thread::yield();
        }
        FAIL() << "the effect worker neither slept nor ended";
    }
    // Moves the clock on by `ms`, a millisecond at a time, letting the show follow.
    void Play(TqelCustomEffectsImage* img, int ms) {
        CatchUp(img);
        for (int i = 0; i < ms; ++i) {
            (*FClock)->Advance(1);
            CatchUp(img);
        }
    }
    // Plays until `done` holds (at most `limit` milliseconds of clock).
    bool PlayUntil(TqelCustomEffectsImage* img, const std::function<bool()>& done, int limit = 20000) {
        CatchUp(img);
        for (int i = 0; i < limit && !done(); ++i) {
            (*FClock)->Advance(1);
            CatchUp(img);
        }
        return done();
    }
    // Runs `script` once the next modal form is up.
    void OnNextModal(std::function<void(TCustomForm*)> script) {
        Application->SetOnModalBegin(TNotifyEvent([this, script](TObject* f) {
            Application->SetOnModalBegin(nullptr);
            script(dynamic_cast<TCustomForm*>(f));
        }));
    }
    // The show of a fresh page, started by its timer.
    TfrmDemo412* StartedShow(bool sequence = false) {
        auto* f = ShowForm<TfrmDemo412>();
        f->chkSequence->SetChecked(sequence);
        (*FClock)->Advance(1500);
        Settle();
        EXPECT_TRUE(f->Running());
        return f;
    }
};

// ---- the pictures the build paints ----------------------------------------------------------------

TEST_F(EffectsPagesTest, TheBuildPaintsTheFourSlidePicturesWithTheirSizesAndColours) {
    struct Case {
        int Id, Width, Height;
        TPixelFormat Format;
        size_t MinColours, MaxColours;
    };
    const Case cases[] = {
        {kSlidePicture1, 320, 215, pf8bit, 32, 256},
        {kSlidePicture2, 320, 215, pf8bit, 32, 256},
        {kSlidePicture16Color1, 240, 180, pf4bit, 8, 16},
        {kSlidePicture16Color2, 240, 180, pf4bit, 8, 16},
    };
    std::vector<std::set<TColor>> colours;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        auto b = ResourcePicture(c.Id);
        EXPECT_EQ(b->GetWidth(), c.Width);
        EXPECT_EQ(b->GetHeight(), c.Height);
        EXPECT_EQ(b->GetPixelFormat(), c.Format);
        std::set<TColor> seen;
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) seen.insert(b->GetCanvas()->GetPixel(x, y));
        EXPECT_LE(seen.size(), c.MaxColours);
        // A picture, not a flat fill.
        EXPECT_GE(seen.size(), c.MinColours);
        colours.push_back(seen);
    }
    // The two pictures of each pair differ.
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_NE(colours[2], colours[3]);
}

// ---- the slide show -------------------------------------------------------------------------------

TEST_F(EffectsPagesTest, CreationShowsTheSecondPictureOfTheScreensDepthAndWaitsForTheTimer) {
    struct Case {
        int Depth;
        int Picture;
        bool LowColor;
    };
    for (const Case& c : {Case{32, kSlidePicture2, false}, Case{8, kSlidePicture16Color2, true},
                          Case{4, kSlidePicture16Color2, true}, Case{16, kSlidePicture2, false}}) {
        SCOPED_TRACE(c.Depth);
        SetScreenDepth(c.Depth);
        auto* f = ShowForm<TfrmDemo412>();
        TqelEffectsImage* img = f->qelEffectsImage1;
        EXPECT_EQ(PictureId(img), c.Picture);
        EXPECT_EQ(f->chk16Color->GetChecked(), c.LowColor);
        EXPECT_EQ(img->GetEffectPause(), 1000);
        EXPECT_EQ(img->GetEffectSpeed(), 700);
        EXPECT_EQ(img->GetEffect(), qtfNone);
        ASSERT_EQ(img->GetEffectSelection().size(), 135u);
        EXPECT_EQ(img->GetEffectSelection().front(), 134);
        EXPECT_EQ(img->GetEffectSelection().back(), 0);
        EXPECT_EQ(f->speEffectPause->GetValue(), 1000);
        EXPECT_EQ(f->memEffectNames->GetLines()->Count(), qelEffectCount);
        EXPECT_FALSE(f->memEffectNames->GetVisible());
        // Nothing runs before the timer; at 1500 ms the show starts with the next picture.
        (*FClock)->Advance(1499);
        Settle();
        EXPECT_FALSE(f->Running());
        (*FClock)->Advance(1);
        Settle();
        EXPECT_TRUE(f->Running());
        EXPECT_EQ(img->GetEffect(), qtfSelectionSequence);
        EXPECT_EQ(PictureId(img), c.LowColor ? kSlidePicture16Color1 : kSlidePicture1);
        delete f;
        Settle();
    }
}

TEST_F(EffectsPagesTest, SequenceEffectsStartAtSkipHorizontalAfterTheLastAndAlternateThePictures) {
    auto* f = StartedShow(true);
    TqelEffectsImage* img = f->qelEffectsImage1;
    // The timer set the selection sequence (136); the next in sequence is the first effect.
    EXPECT_EQ(img->GetEffect(), qtfSkipHorizontal);
    EXPECT_EQ(f->lblEffectName->GetCaption(), "Effect: Skip Horizontal");
    EXPECT_EQ(PictureId(img), kSlidePicture1);
    ASSERT_TRUE(img->Playing());
    EXPECT_EQ(img->PlayingThread()->Effect(), qtfSkipHorizontal);
    struct Step {
        TqelTransitionEffect Effect;
        const char* Label;
        int Picture;
    };
    const Step steps[] = {
        {qtfSkipVertical, "Effect: Skip Vertical", kSlidePicture2},
        {qtfSkipRectangles, "Effect: Skip Rectangles", kSlidePicture1},
        {qtfSkipDiagonals, "Effect: Skip Diagonals", kSlidePicture2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Label);
        ASSERT_TRUE(PlayUntil(img, [&] { return img->GetEffect() == s.Effect; }));
        EXPECT_EQ(f->lblEffectName->GetCaption(), s.Label);
        EXPECT_EQ(PictureId(img), s.Picture);
    }
    // The end of the catalogue wraps round to its start.
    EXPECT_EQ(NextSequenceEffect(qtfSelectionSequence), qtfSkipHorizontal);
    EXPECT_EQ(NextSequenceEffect(qtfWipeAntiClockwise), qtfNone);
    EXPECT_EQ(NextSequenceEffect(static_cast<TqelTransitionEffect>(-5)), qtfSkipHorizontal);
}

TEST_F(EffectsPagesTest, PauseMidEffectLetsItFinishAndStartsNoOtherUntilReleased) {
    auto* f = StartedShow();
    TqelEffectsImage* img = f->qelEffectsImage1;
    Play(img, 100);
    ASSERT_TRUE(img->Playing());
    const int shown = PictureId(img);
    ClickAt(f->btnPause, 10, 10);
    EXPECT_TRUE(f->btnPause->GetDown());
    EXPECT_FALSE(f->Running());
    // The effect in progress ends (its pause included) and nothing follows it.
    EXPECT_TRUE(PlayUntil(img, [&] { return !img->Playing(); }));
    Play(img, 5000);
    EXPECT_FALSE(img->Playing());
    EXPECT_EQ(PictureId(img), shown);
    EXPECT_FALSE(img->EffectPending());
    // Releasing "Pause" takes a step at once.
    ClickAt(f->btnPause, 10, 10);
    EXPECT_FALSE(f->btnPause->GetDown());
    EXPECT_TRUE(f->Running());
    EXPECT_TRUE(img->Playing());
    EXPECT_NE(PictureId(img), shown);
}

TEST_F(EffectsPagesTest, ARestartDuringAnEffectTakesOneStepNotTwo) {
    // Pause and release while the effect still plays: the new picture cuts the effect short, and that
    // effect's end must not take a second step (which would show the same picture again).
    auto* f = StartedShow(true);
    TqelEffectsImage* img = f->qelEffectsImage1;
    Play(img, 50);
    ASSERT_TRUE(img->Playing());
    ASSERT_EQ(img->GetEffect(), qtfSkipHorizontal);
    ClickAt(f->btnPause, 10, 10);
    ClickAt(f->btnPause, 10, 10);
    ASSERT_TRUE(f->Running());
    EXPECT_EQ(img->GetEffect(), qtfSkipVertical);
    EXPECT_EQ(f->lblEffectName->GetCaption(), "Effect: Skip Vertical");
    EXPECT_EQ(PictureId(img), kSlidePicture2);
    ASSERT_TRUE(img->Playing());
    EXPECT_EQ(img->PlayingThread()->Effect(), qtfSkipVertical);
}

TEST_F(EffectsPagesTest, SpinEditsAndTheColourBoxSetTheShow) {
    auto* f = StartedShow();
    TqelEffectsImage* img = f->qelEffectsImage1;
    struct Case {
        TqelSpinEdit* Edit;
        int Value;
        std::function<int()> Read;
        int Expected;
    };
    const Case cases[] = {
        {f->speEffectSpeed, 1200, [&] { return static_cast<int>(img->GetEffectSpeed()); }, 1200},
        {f->speEffectSize, 24, [&] { return static_cast<int>(img->GetEffectSize()); }, 24},
        {f->speEffectPause, 300, [&] { return static_cast<int>(img->GetEffectPause()); }, 300},
        {f->speEffectPause, 0, [&] { return static_cast<int>(img->GetEffectPause()); }, 0},
        // Out of the spin edit's range: clamped by the edit.
        {f->speEffectSize, 500, [&] { return static_cast<int>(img->GetEffectSize()); }, 128},
    };
    for (const Case& c : cases) {
        c.Edit->SetValue(c.Value);
        EXPECT_EQ(c.Read(), c.Expected) << c.Edit->GetName() << " " << c.Value;
    }
    // Typed text that is no number reads as the edit's minimum, which the size raises to 1.
    f->speEffectSize->SetText("abc");
    EXPECT_EQ(img->GetEffectSize(), 1);
    // The colour box changes the pictures that follow.
    ClickAt(f->chk16Color, 5, 8);
    ASSERT_TRUE(f->LowColorPictures());
    ASSERT_TRUE(PlayUntil(img, [&] {
        const int id = PictureId(img);
        return id == kSlidePicture16Color1 || id == kSlidePicture16Color2;
    }));
}

TEST_F(EffectsPagesTest, HidingOrDestroyingThePageStopsTheShow) {
    auto* f = StartedShow();
    TqelEffectsImage* img = f->qelEffectsImage1;
    f->Hide();
    EXPECT_FALSE(f->Running());
    PlayUntil(img, [&] { return !img->Playing(); });
    EXPECT_FALSE(img->Playing());
    f->Show();
    Settle();
    EXPECT_FALSE(f->Running());
    // Destroying the page in the middle of an effect stops the worker with it.
    f->StartShow(true);
    ASSERT_TRUE(img->Playing());
    delete f;
    Settle();
    EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(EffectsPagesTest, SlideShowFramesForReview) {
    // Pictures of the show half way through a few effects, for a person to look at: set
    // QEL_SNAPSHOT_DIR to keep them. The checks make sure each frame is a mix of the two pictures.
    auto* f = StartedShow();
    TqelEffectsImage* img = f->qelEffectsImage1;
    f->speEffectPause->SetValue(0);
    struct Case {
        TqelTransitionEffect Effect;
        bool KeepsOld; // parts of the old picture are still there, unchanged
        bool ShowsNew; // parts of the new picture are there at their own size
    };
    // Effects whose steps are spaced in time (a dissolve of this size draws all its steps at once).
    const Case cases[] = {
        {qtfBoxOut, true, true},         {qtfBlindsHorz, true, true},         {qtfPourDown, false, true},
        {qtfShapeStarBurst, true, true}, {qtfZoomIn, false, false},           {qtfCoverLeftDown, true, true},
        {qtfWipeClockwise, true, true},  {qtfFadeThroughBlack, false, false},
    };
    const char* dir = std::getenv("QEL_SNAPSHOT_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(EffectIdentifier(c.Effect));
        img->SetEffect(c.Effect);
        // The next effect starts when the current one ends.
        ASSERT_TRUE(
            PlayUntil(img, [&] { return img->Playing() && img->PlayingThread()->Effect() == c.Effect; }));
        ASSERT_GT(img->PlayingThread()->Interval(), 0);
        const int to = PictureId(img);
        const int from = to == kSlidePicture1 ? kSlidePicture2 : kSlidePicture1;
        const int steps =
            TqelTransitionSteps::CountSteps(c.Effect, 320, 215, img->GetEffectSize(), img->GetEffectSpeed());
        // The worker draws each step holding the composed frame's canvas (its source): holding it
        // here keeps the screen still while it is read. The clock moves on until half of the steps
        // are drawn; counting drawn steps rather than milliseconds keeps a worker that the scheduler
        // let fall behind the clock from giving a frame of an earlier step.
        TCanvas* source = img->Frame()->GetCanvas();
        TqelTransitionThread* worker = img->PlayingThread();
        CatchUp(img);
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            source->Lock();
            if (worker->StepsDrawn() >= steps / 2) break;
            source->Unlock();
            ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the effect stopped drawing steps";
            (*FClock)->Advance(1);
            CatchUp(img);
        }
        const bool midEffect = img->Playing() && img->PlayingThread() == worker && PictureId(img) == to;
        if (!midEffect) source->Unlock();
        ASSERT_TRUE(midEffect);
        auto newPic = ResourcePicture(to);
        auto oldPic = ResourcePicture(from);
        int fromNew = 0, fromOld = 0, changed = 0, unfinished = 0;
        for (int y = 0; y < 215; y += 3)
            for (int x = 0; x < 320; x += 3) {
                const uint32_t p = PixelAt(img, x, y);
                const uint32_t n = ScreenRgb(newPic.get(), x, y);
                const uint32_t o = ScreenRgb(oldPic.get(), x, y);
                if (p != o) ++changed;
                if (p != n) ++unfinished;
                if (n == o) continue;
                if (p == n) ++fromNew;
                if (p == o) ++fromOld;
            }
        // Every effect has changed the screen by half time, and none has finished.
        EXPECT_GT(changed, 200);
        EXPECT_GT(unfinished, 200);
        if (c.KeepsOld) {
            EXPECT_GT(fromOld, 50);
        }
        if (c.ShowsNew) {
            EXPECT_GT(fromNew, 50);
        }
        if (dir && *dir) SaveScreenPng(std::string(dir) + "/slide_" + EffectIdentifier(c.Effect) + ".png");
        source->Unlock();
    }
}

// ---- the full-screen show --------------------------------------------------------------------------

TEST_F(EffectsPagesTest, FullScreenShowRunsMaximisedAndAKeyOrAPressClosesAndFreesIt) {
    struct Case {
        const char* Name;
        bool LowColor;
        std::function<void(EffectsPagesTest&, TfrmDemo412a*)> End;
    };
    const Case cases[] = {
        {"key", false, [](EffectsPagesTest& t, TfrmDemo412a*) { t.PressKey('A'); }},
        {"press", true, [](EffectsPagesTest& t, TfrmDemo412a* s) { t.ClickAt(s->imgScreen, 100, 100); }},
        {"escape", false, [](EffectsPagesTest& t, TfrmDemo412a*) { t.PressKey(VK_ESCAPE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* f = ShowForm<TfrmDemo412>();
        if (f->chk16Color->GetChecked() != c.LowColor) ClickAt(f->chk16Color, 5, 8);
        ClickAt(f->btnFullScreen, 10, 10);
        TfrmDemo412a* screen = nullptr;
        for (int i = 0; i < f->ComponentCount(); ++i)
            if (auto* s = dynamic_cast<TfrmDemo412a*>(f->Components(i))) screen = s;
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->GetBorderStyle(), bsNone);
        EXPECT_EQ(screen->GetWindowState(), wsMaximized);
        EXPECT_TRUE(screen->GetKeyPreview());
        TqelEffectsImage* img = screen->imgScreen;
        // Maximised: the picture fills the screen's work area.
        EXPECT_EQ(screen->GetClientWidth(), Screen->WorkAreaRect().Width());
        EXPECT_EQ(screen->GetClientHeight(), Screen->WorkAreaRect().Height());
        EXPECT_EQ(img->GetWidth(), screen->GetClientWidth());
        EXPECT_EQ(img->GetHeight(), screen->GetClientHeight());
        EXPECT_EQ(img->GetPictureSize(), qpsStretch);
        EXPECT_EQ(img->GetEffectSize(), 32);
        EXPECT_EQ(img->GetEffectSelection(), (TqelEffectSelection{5, 6, 29, 114, 113, 108, 111, 128, 8}));
        // Activation started the show once the pending messages were handled.
        Settle();
        ASSERT_TRUE(screen->Running());
        const int first = PictureId(img);
        EXPECT_EQ(first, c.LowColor ? kSlidePicture16Color1 : kSlidePicture1);
        // The selection plays in order after the stored index 0; each effect's end loads the other
        // picture.
        ASSERT_TRUE(PlayUntil(img, [&] { return img->Playing(); }));
        EXPECT_EQ(img->PlayingThread()->Effect(), qtfBoxOut);
        ASSERT_TRUE(PlayUntil(img, [&] { return PictureId(img) != first; }));
        ASSERT_TRUE(img->Playing());
        EXPECT_EQ(img->PlayingThread()->Effect(), qtfShapeStarBurst);
        const int formsBefore = Screen->FormCount();
        c.End(*this, screen);
        Settle();
        EXPECT_EQ(Screen->FormCount(), formsBefore - 1);
        for (int i = 0; i < f->ComponentCount(); ++i)
            EXPECT_EQ(dynamic_cast<TfrmDemo412a*>(f->Components(i)), nullptr);
        delete f;
        Settle();
    }
}

// ---- the effect chooser ------------------------------------------------------------------------------

TEST_F(EffectsPagesTest, ChooserTreeGroupsTheEffectsInOrdinalOrder) {
    auto* chooser = CreateComponent<TqeldemofImageEffectChooser>(Application);
    EXPECT_EQ(chooser->GetCaption(), "QEL Image Effect Chooser");
    EXPECT_EQ(chooser->GetPosition(), poScreenCenter);
    TTreeNodes* nodes = chooser->trvEffects->GetItems();
    std::vector<std::string> roots;
    for (int i = 0; i < nodes->RootCount(); ++i) roots.push_back(nodes->Root(i)->GetText());
    EXPECT_EQ(roots,
              (std::vector<std::string>{"Pattern", "Special Effects", "Resize", "Move", "Wipe", "Other"}));
    int ordinal = 0;
    for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNext()) {
        if (n->GetHasChildren()) {
            EXPECT_EQ(n->GetImageIndex(), 0);
            continue;
        }
        EXPECT_EQ(n->Level(), 2) << n->GetText();
        EXPECT_EQ(n->GetText(), EffectIdentifier(ordinal).substr(3));
        EXPECT_EQ(n->GetImageIndex(), 1);
        EXPECT_EQ(n->GetSelectedIndex(), 2);
        EXPECT_EQ(chooser->LeafOf(ordinal), n);
        ++ordinal;
    }
    EXPECT_EQ(ordinal, qelEffectCount);
    // A few subgroups with their ranges.
    struct Sub {
        const char* Group;
        const char* Name;
        int First, Last;
    };
    for (const Sub& s : {Sub{"Pattern", "Box", 5, 6}, Sub{"Resize", "Zoom", 70, 79},
                         Sub{"Wipe", "Clock", 128, 129}, Sub{"Other", "Selection", 134, 136}}) {
        TTreeNode* leaf = chooser->LeafOf(s.First);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->GetParent()->GetText(), s.Name);
        EXPECT_EQ(leaf->GetParent()->GetParent()->GetText(), s.Group);
        EXPECT_EQ(chooser->LeafOf(s.Last)->GetParent(), leaf->GetParent());
        EXPECT_EQ(leaf->GetParent()->Count(), s.Last - s.First + 1);
    }
    EXPECT_EQ(chooser->trvEffects->GetReadOnly(), true);
    EXPECT_EQ(chooser->qelEffectsImage1->GetEffectSpeed(), 500);
    EXPECT_EQ(chooser->pgcChooser->GetActivePage(), chooser->tabPreview);
    EXPECT_TRUE(ShowsResource(chooser->qelEffectsImage1->GetPicture(), kSlidePicture1));
    delete chooser;
}

TEST_F(EffectsPagesTest, NoImageIsNoChoice) {
    EXPECT_FALSE(ChooseImageEffect(nullptr));
    EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(EffectsPagesTest, ChooserLoadsTheImageAndCancelChangesNothing) {
    auto* form = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    auto* img = new TqelEffectsImage(form);
    img->SetEffect(qtfWipeClockwise);
    img->SetEffectSpeed(1300);
    img->SetEffectSize(17);
    img->SetEffectSelection({9, 300, 128});
    bool checked = false;
    OnNextModal([&](TCustomForm* f) {
        auto* chooser = dynamic_cast<TqeldemofImageEffectChooser*>(f);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->speSpeed->GetValue(), 1300);
        EXPECT_EQ(chooser->speSize->GetValue(), 17);
        EXPECT_EQ(chooser->qelEffectsImage1->GetEffect(), qtfWipeClockwise);
        // The clock wipe uses no size.
        EXPECT_FALSE(chooser->speSize->GetEnabled());
        std::vector<std::string> lines;
        for (int i = 0; i < chooser->lstSelection->GetItems()->Count(); ++i)
            lines.push_back(chooser->lstSelection->GetItems()->Get(i));
        // An entry that names no effect keeps its number.
        EXPECT_EQ(lines, (std::vector<std::string>{"Dissolve", "300", "WipeClockwise"}));
        EXPECT_EQ(chooser->trvEffects->GetSelected(), chooser->LeafOf(qtfWipeClockwise));
        // Changes, then Cancel.
        chooser->DeleteAll();
        chooser->speSpeed->SetValue(100);
        checked = true;
        ClickAt(chooser->btnCancel, 10, 10);
    });
    EXPECT_FALSE(ChooseImageEffect(img));
    EXPECT_TRUE(checked);
    EXPECT_EQ(img->GetEffect(), qtfWipeClockwise);
    EXPECT_EQ(img->GetEffectSpeed(), 1300);
    EXPECT_EQ(img->GetEffectSize(), 17);
    EXPECT_EQ(img->GetEffectSelection(), (TqelEffectSelection{9, 300, 128}));
    // The chooser is gone.
    EXPECT_EQ(Screen->FormCount(), 1);
    delete form;
}

TEST_F(EffectsPagesTest, AddToSelectionDeleteAndOkCopyBack) {
    auto* form = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    auto* img = new TqelEffectsImage(form);
    img->SetEffect(qtfCut);
    img->SetEffectSelection({9});
    OnNextModal([&](TCustomForm* f) {
        auto* chooser = dynamic_cast<TqeldemofImageEffectChooser*>(f);
        ASSERT_NE(chooser, nullptr);
        TTreeView* tree = chooser->trvEffects;
        // "Add to Selection" on the group "Wipe" appends its 22 effects in tree order.
        TTreeNode* wipe = tree->GetItems()->Root(4);
        ASSERT_EQ(wipe->GetText(), "Wipe");
        tree->SetSelected(wipe);
        chooser->mnuAddToSelection->Click();
        TqelEffectSelection expected{9};
        for (int e = 108; e <= 129; ++e) expected.push_back(e);
        EXPECT_EQ(chooser->qelEffectsImage1->GetEffectSelection(), expected);
        ASSERT_EQ(chooser->lstSelection->GetItems()->Count(), 23);
        EXPECT_EQ(chooser->lstSelection->GetItems()->Get(1), "WipeDown");
        EXPECT_EQ(chooser->lstSelection->GetItems()->Get(22), "WipeAntiClockwise");
        // On a leaf: that one effect.
        tree->SetSelected(chooser->LeafOf(qtfShapeStarBurst));
        chooser->mnuAddToSelection->Click();
        expected.push_back(qtfShapeStarBurst);
        EXPECT_EQ(chooser->lstSelection->GetItems()->Get(23), "ShapeStarBurst");
        // "Delete" (the Delete key in the list) removes the current line and its entry; the line
        // above becomes current.
        chooser->pgcChooser->SetActivePage(chooser->tabSelection);
        Settle();
        chooser->lstSelection->SetItemIndex(2);
        chooser->lstSelection->SetFocus();
        PressKey(VK_DELETE);
        expected.erase(expected.begin() + 2);
        EXPECT_EQ(chooser->qelEffectsImage1->GetEffectSelection(), expected);
        EXPECT_EQ(chooser->lstSelection->GetItems()->Count(), 23);
        EXPECT_EQ(chooser->lstSelection->GetItemIndex(), 1);
        EXPECT_EQ(chooser->lstSelection->GetItems()->Get(2), "WipeRight");
        // The first line deleted leaves the new first line current.
        chooser->lstSelection->SetItemIndex(0);
        chooser->mnuDelete->Click();
        expected.erase(expected.begin());
        EXPECT_EQ(chooser->lstSelection->GetItemIndex(), 0);
        EXPECT_EQ(chooser->qelEffectsImage1->GetEffectSelection(), expected);
        // "Delete" is offered only with a current line; no popup at all for an empty list.
        chooser->lstSelection->SetItemIndex(-1);
        chooser->pmSelectionPopup(chooser->pmSelection);
        EXPECT_FALSE(chooser->mnuDelete->GetEnabled());
        chooser->lstSelection->SetItemIndex(3);
        chooser->pmSelectionPopup(chooser->pmSelection);
        EXPECT_TRUE(chooser->mnuDelete->GetEnabled());
        bool handled = false;
        chooser->lstSelectionContextPopup(chooser->lstSelection, {1, 1}, handled);
        EXPECT_FALSE(handled);
        // A click on a leaf picks the effect for the preview, which plays it on the other picture.
        chooser->pgcChooser->SetActivePage(chooser->tabSpeed);
        chooser->speSpeed->SetValue(2000);
        TTreeNode* blinds = chooser->LeafOf(qtfBlindsVert);
        blinds->MakeVisible();
        Settle();
        const TRect r = blinds->DisplayRect(true);
        ClickAt(tree, r.Left + 4, r.Top + r.Height() / 2);
        EXPECT_EQ(chooser->qelEffectsImage1->GetEffect(), qtfBlindsVert);
        EXPECT_TRUE(chooser->speSize->GetEnabled());
        EXPECT_TRUE(ShowsResource(chooser->qelEffectsImage1->GetPicture(), kSlidePicture2));
        // A click on a group's text folds it.
        TTreeNode* pattern = tree->GetItems()->Root(0);
        pattern->MakeVisible();
        Settle();
        const bool wasExpanded = pattern->GetExpanded();
        const TRect g = pattern->DisplayRect(true);
        ClickAt(tree, g.Left + 4, g.Top + g.Height() / 2);
        EXPECT_NE(pattern->GetExpanded(), wasExpanded);
        chooser->speSize->SetValue(40);
        chooser->DeleteAll();
        chooser->lstSelectionContextPopup(chooser->lstSelection, {1, 1}, handled);
        EXPECT_TRUE(handled);
        tree->SetSelected(chooser->LeafOf(qtfPourUp));
        chooser->mnuAddToSelection->Click();
        ClickAt(chooser->btnOK, 10, 10);
    });
    EXPECT_TRUE(ChooseImageEffect(img));
    EXPECT_EQ(img->GetEffect(), qtfBlindsVert);
    EXPECT_EQ(img->GetEffectSpeed(), 2000);
    EXPECT_EQ(img->GetEffectSize(), 40);
    EXPECT_EQ(img->GetEffectSelection(), (TqelEffectSelection{qtfPourUp}));
    delete form;
}

TEST_F(EffectsPagesTest, EffectsEditorOnTheSlideShowStopsChoosesAndStartsAgain) {
    auto* f = StartedShow(true);
    TqelEffectsImage* img = f->qelEffectsImage1;
    bool wasRunning = true;
    OnNextModal([&](TCustomForm* m) {
        auto* chooser = dynamic_cast<TqeldemofImageEffectChooser*>(m);
        ASSERT_NE(chooser, nullptr);
        wasRunning = f->Running();
        chooser->trvEffects->SetSelected(chooser->LeafOf(qtfPourLeft));
        chooser->qelEffectsImage1->SetEffect(qtfPourLeft);
        chooser->speSpeed->SetValue(900);
        chooser->speSize->SetValue(5);
        ClickAt(chooser->btnOK, 10, 10);
    });
    ClickAt(f->btnEffectsEditor, 10, 10);
    EXPECT_FALSE(wasRunning);
    EXPECT_FALSE(f->chkSequence->GetChecked());
    EXPECT_EQ(f->lblEffectName->GetCaption(), "Effect: Pour Left");
    EXPECT_EQ(f->speEffectSpeed->GetValue(), 900);
    EXPECT_EQ(f->speEffectSize->GetValue(), 5);
    EXPECT_EQ(img->GetEffectSpeed(), 900);
    EXPECT_TRUE(f->Running());
    ASSERT_TRUE(img->Playing());
    EXPECT_EQ(img->PlayingThread()->Effect(), qtfPourLeft);
    // Cancel starts the show again without changes.
    OnNextModal([&](TCustomForm* m) {
        wasRunning = f->Running();
        ClickAt(dynamic_cast<TqeldemofImageEffectChooser*>(m)->btnCancel, 10, 10);
    });
    ClickAt(f->btnEffectsEditor, 10, 10);
    EXPECT_FALSE(wasRunning);
    EXPECT_TRUE(f->Running());
    EXPECT_EQ(img->GetEffect(), qtfPourLeft);
}

TEST_F(EffectsPagesTest, EffectsEditorOnTheDataPageKeepsTheChosenEffect) {
    auto* f = ShowForm<TfrmDemo434>();
    ASSERT_NE(f->btnEffectsEditor, nullptr);
    EXPECT_EQ(f->btnEffectsEditor->GetCaption(), "Effects Editor...");
    TqelDBEffectsImage* img = f->qelDBEffectsImage1;
    f->chkSequence->SetChecked(true);
    OnNextModal([&](TCustomForm* m) {
        auto* chooser = dynamic_cast<TqeldemofImageEffectChooser*>(m);
        ASSERT_NE(chooser, nullptr);
        chooser->qelEffectsImage1->SetEffect(qtfShapeStarBurst);
        chooser->speSpeed->SetValue(1100);
        ClickAt(chooser->btnOK, 10, 10);
    });
    ClickAt(f->btnEffectsEditor, 10, 10);
    EXPECT_FALSE(f->chkSequence->GetChecked());
    // The page's own spelling of entry 29.
    EXPECT_EQ(f->lblEffectName->GetCaption(), "Effect: Shape StarBust");
    EXPECT_EQ(f->speEffectSpeed->GetValue(), 1100);
    EXPECT_EQ(img->GetEffectSpeed(), 1100);
    // The next scroll keeps the chosen effect instead of the page's first dissolve.
    f->tblBiolifeBeforeScroll(nullptr);
    EXPECT_EQ(img->GetEffect(), qtfShapeStarBurst);
}

} // namespace
} // namespace qel
