/*
 * Tests for the splash component and its animation settings. They cover the animation flag words,
 * the rules that keep effect and directions consistent, and form-file round trips. They also cover
 * the splash window's size, place, style and click handling, timed closing, picture choice by
 * screen depth and a local bitmap, command-line suppression of automatic showings, the exit splash
 * shown during destruction, a blend animation measured on the screen surface, and a snapshot.
 * SplashTest resets the command line around each test; its TearDown also calls
 * SetWindowAnimation(-1), clears the frame hook and sets a 32-bit screen depth. Several tests move
 * a simulated clock, some from a helper thread while a destructor blocks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dialogs/splash.h"
#include "layout/shape_form.h"
#include "platform/core/clock.h"
#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "platform/graphics/bitmap.h"
#include "platform/windows/animate_window.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// A picture of one colour with a white bottom-left pixel (the transparent colour when shaped) and a white
// bottom row.
void FillPicture(TPicture* p, int w, int h, TColor colour) {
    // The whole w by h area gets the colour first and only then the last row, y = h - 1, is
    // painted over in white; for 101 by 61, rows 0 to 59 keep the colour and row 60 is white.
    TBitmap bmp;
    bmp.SetSize(w, h);
    bmp.GetCanvas()->GetBrush()->SetColor(colour);
    bmp.GetCanvas()->FillRect({0, 0, w, h});
    bmp.GetCanvas()->GetBrush()->SetColor(clWhite);
    bmp.GetCanvas()->FillRect({0, h - 1, w, h});
    p->Assign(&bmp);
}

struct SplashTest : ControlsTest {
    void SetUp() override { ResetCommandLine(); }
    void TearDown() override {
        ResetCommandLine();
        SetWindowAnimation(-1);
        SetAnimateWindowFrameHook(nullptr);
        SetScreenDepth(32);
    }
    // Prepends "prog" as the program name, so the given strings are exactly the parameters after
    // it; args is taken by value, so the insert leaves the caller's vector alone. For example
    // {"/NS"} becomes a count of 2 with "prog", "/NS".
    static void SetArgs(std::vector<const char*> args) {
        args.insert(args.begin(), "prog");
        SetCommandLine(static_cast<int>(args.size()), args.data());
    }
};

TEST(AnimateWin, FlagTable) {
    struct Case {
        TqelAnimEffect effect;
        TqelAnimDirection horz, vert;
        DWORD show;
    };
    // The words are consistent with each effect and direction adding its own bits: the two slides
    // differ by 0x2, and a roll with a positive horizontal direction alone gives 0x1.
    const Case cases[] = {
        {qweNone, qwdNone, qwdNone, 0},
        {qweRoll, qwdPositive, qwdNone, 0x1},
        {qweRoll, qwdNegative, qwdPositive, 0x6},
        {qweSlide, qwdNone, qwdNegative, 0x40008},
        {qweSlide, qwdNegative, qwdNegative, 0x4000A},
        {qweBlend, qwdNone, qwdNone, 0x80000},
        {qweCenter, qwdPositive, qwdPositive, 0x15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.effect));
        TqelAnimateWin a;
        a.SetHorz(c.horz);
        a.SetVert(c.vert);
        a.SetEffect(c.effect);
        // Setting the effect last may add a direction to a roll or slide that had none; the cases have one.
        EXPECT_EQ(a.Flags(false), c.show);
        // The hiding word is expected to be the showing word plus exactly 0x10000 in every case,
        // so the none case gives 0x10000.
        EXPECT_EQ(a.Flags(true), c.show + 0x10000);
    }
}

TEST(AnimateWin, EffectAndDirectionsKeepEachOtherConsistent) {
    TqelAnimateWin a;
    int changes = 0;
    a.SetOnChange(TNotifyEvent([&](TObject*) { ++changes; }));
    // A roll with no direction gets a positive horizontal one, and the whole step fires the change
    // event once, not once per property.
    a.SetEffect(qweRoll);
    EXPECT_EQ(a.GetHorz(), qwdPositive);
    EXPECT_EQ(changes, 1);
    // Taking away the only direction of a roll drops the effect back to none, again with a single
    // notification.
    a.SetHorz(qwdNone);
    EXPECT_EQ(a.GetEffect(), qweNone);
    EXPECT_EQ(changes, 2);
    a.SetVert(qwdNegative);
    a.SetEffect(qweSlide);
    EXPECT_EQ(a.GetHorz(), qwdNone); // a direction exists already
    a.SetVert(qwdNone);
    EXPECT_EQ(a.GetEffect(), qweNone);
    a.SetEffect(qweBlend);
    a.SetHorz(qwdPositive);
    a.SetHorz(qwdNone);
    EXPECT_EQ(a.GetEffect(), qweBlend); // only rolls and slides need a direction
    a.SetDuration(200);                 // unchanged: no notification
    const int before = changes;
    a.SetDuration(300);
    EXPECT_EQ(changes, before + 1);
    // Assign carries the duration and the effect across to a fresh object.
    TqelAnimateWin b;
    b.Assign(&a);
    EXPECT_EQ(b.GetDuration(), 300);
    EXPECT_EQ(b.GetEffect(), qweBlend);
}

TEST_F(SplashTest, ShapeFormAndAnimationRules) {
    TqelSplash s(nullptr);
    s.GetAnimateShow()->SetEffect(qweSlide);
    s.GetAnimateHide()->SetEffect(qweCenter);
    // Turning the shape on forces both animations to blend, whatever they were before (a slide and
    // a centre here).
    s.SetShapeForm(true);
    EXPECT_EQ(s.GetAnimateShow()->GetEffect(), qweBlend);
    EXPECT_EQ(s.GetAnimateHide()->GetEffect(), qweBlend);
    // Choosing any other effect after that turns the shape off instead of refusing the effect.
    s.GetAnimateShow()->SetEffect(qweCenter);
    EXPECT_FALSE(s.GetShapeForm());
    s.GetAnimateShow()->SetEffect(qweBlend);
    s.SetShapeForm(true);
    // None on the hide animation is accepted alongside the shaped form, so the shape stays on.
    s.GetAnimateHide()->SetEffect(qweNone);
    EXPECT_TRUE(s.GetShapeForm());
}

TEST_F(SplashTest, AVerticalSlideReloadsAsSaved) {
    TqelSplash s(nullptr);
    s.SetName("Splash1");
    s.SetAutoShow(false);
    s.GetAnimateShow()->SetVert(qwdNegative);
    s.GetAnimateShow()->SetEffect(qweSlide);
    s.GetAnimateHide()->SetHorz(qwdNegative);
    s.GetAnimateHide()->SetEffect(qweRoll);
    const std::string text = WriteComponent(&s);
    std::unique_ptr<TComponent> back(ReadComponent(text, nullptr, "splash.qfm"));
    auto* b = dynamic_cast<TqelSplash*>(back.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetAnimateShow()->GetEffect(), qweSlide);
    // Whatever order the reader sets properties in, the vertical slide must come back without a
    // horizontal direction added to it.
    EXPECT_EQ(b->GetAnimateShow()->GetHorz(), qwdNone);
    EXPECT_EQ(b->GetAnimateShow()->GetVert(), qwdNegative);
    EXPECT_EQ(b->GetAnimateHide()->GetEffect(), qweRoll);
    EXPECT_EQ(b->GetAnimateHide()->GetHorz(), qwdNegative);
    // AutoShow false is read back too, so reading the text opens no window.
    EXPECT_FALSE(b->GetAutoShow());
    EXPECT_EQ(b->Window(), nullptr);
}

TEST_F(SplashTest, ShowWithoutPictureRaises) {
    TqelSplash s(nullptr);
    // Show with no picture is expected to throw with exactly this message and to leave no window
    // behind.
    try {
        s.Show();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Picture required");
    }
    EXPECT_EQ(s.Window(), nullptr);
}

TEST_F(SplashTest, WindowSizePositionStyleAndClicks) {
    struct Case {
        int bevel;
        bool shaped;
    };
    // The shaped case uses a bevel of 0; the other two differ only in bevel width.
    for (Case c : {Case{5, false}, Case{0, true}, Case{12, false}}) {
        SCOPED_TRACE(c.bevel);
        TqelSplash s(nullptr);
        FillPicture(s.GetPicture(), 101, 61, clRed);
        s.SetBevelWidth(static_cast<uint16_t>(c.bevel));
        s.SetShapeForm(c.shaped);
        s.SetDuration(0);
        s.Show();
        TqelsfSplash* w = s.Window();
        ASSERT_NE(w, nullptr);
        ProcessMessages();
        // Worked case: bevel 5 gives a 111 by 71 window at ((1024 - 111) / 2, (768 - 71) / 2) =
        // (456, 348) in integer division. The expected bounds therefore assume a 1024 by 768
        // screen.
        const int width = 101 + 2 * c.bevel, height = 61 + 2 * c.bevel;
        EXPECT_EQ(w->BoundsRect(), (TRect{(1024 - width) / 2, (768 - height) / 2, (1024 - width) / 2 + width,
                                          (768 - height) / 2 + height}));
        // The window manager keeps top-level windows clipped against each other; the rest is the form's.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLong(w->Handle(), GWL_STYLE)) & ~(WS_VISIBLE | WS_CLIPSIBLINGS),
                  DWORD(WS_POPUP));
        EXPECT_TRUE(GetClassLongPtr(w->Handle(), GCL_STYLE) & CS_SAVEBITS);
        // A shaped window shows the shape control and hides the panel; an unshaped one does the
        // reverse.
        EXPECT_EQ(w->qelShapeForm1->GetVisible(), c.shaped);
        EXPECT_EQ(w->pnlSplash->GetVisible(), !c.shaped);
        // The picture is on screen inside the bevel.
        EXPECT_EQ(PixelAt(w, c.bevel + 50, c.bevel + 30), 0xFF0000u);
        // The hit test takes screen coordinates, hence ClientToScreen; HTCAPTION at the centre
        // lets a caption-less popup be dragged by its picture.
        const TPoint centre = w->ClientToScreen({width / 2, height / 2});
        EXPECT_EQ(SendMessage(w->Handle(), WM_NCHITTEST, 0, MAKELPARAM(centre.X, centre.Y)), HTCAPTION);
        // A press on the picture closes it without moving it.
        ClickControl(w, width / 2, height / 2);
        ProcessMessages();
        EXPECT_EQ(s.Window(), nullptr);
    }
}

TEST_F(SplashTest, WithoutHideOnClickAPressNeitherClosesNorDrags) {
    TqelSplash s(nullptr);
    FillPicture(s.GetPicture(), 80, 40, clBlue);
    s.SetHideOnClick(false);
    s.SetDuration(0);
    s.Show();
    TqelsfSplash* w = s.Window();
    const TRect before = w->BoundsRect();
    // Press, move and release come separately, so a drag of (50, 20) would show in BoundsRect if
    // the window followed the mouse.
    MouseDown(w, 10, 10);
    MouseMoveTo(w, 60, 30);
    MouseUp(w, 60, 30);
    ProcessMessages();
    ASSERT_EQ(s.Window(), w);
    EXPECT_EQ(w->BoundsRect(), before);
    // With clicks ignored, Hide is the way out; the window is gone after the next message round.
    s.Hide();
    ProcessMessages();
    EXPECT_EQ(s.Window(), nullptr);
}

TEST_F(SplashTest, DurationClosesOnTheClockAndZeroStays) {
    struct Case {
        uint16_t duration;
        bool modal;
        int closesAfter; // ms; 0 = stays
    };
    // Times are in ms. Duration 0 keeps a non-modal splash open, while a modal splash with
    // duration 0 is expected to close at 5000, and a modal duration of 1200 closes at 1200.
    const Case cases[] = {{3000, false, 3000}, {0, false, 0}, {0, true, 5000}, {1200, true, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << (c.modal ? " modal" : ""));
        TqelSplash s(nullptr);
        FillPicture(s.GetPicture(), 40, 40, clGreen);
        s.SetDuration(c.duration);
        s.SetShowModal(c.modal);
        int shown = 0, hidden = 0, openAt = -1;
        s.SetOnShow(TNotifyEvent([&](TObject*) { ++shown; }));
        s.SetOnHide(TNotifyEvent([&](TObject*) { ++hidden; }));
        int elapsed = 0;
        // Moves the clock 100 ms at a time, up to 8000 ms, until the window is gone or has a modal
        // result. openAt gets the elapsed time of that moment, or -1 when the window was still
        // open at the bound. Closing is only checked every 100 ms, so the durations are multiples
        // of 100 to keep the expected times exact.
        auto run = [&] {
            for (; elapsed < 8000 && s.Window() && s.Window()->GetModalResult() == 0; elapsed += 100) {
                AdvanceClock(100);
                ProcessMessages();
            }
            openAt = s.Window() && s.Window()->GetModalResult() == 0 ? -1 : elapsed;
        };
        // A modal Show returns only once the splash has ended, so the clock loop runs from the
        // modal-begin hook inside it. The hook is cleared straight afterwards so it cannot fire in
        // later cases.
        if (c.modal) {
            Application->SetOnModalBegin(TNotifyEvent([&](TObject*) { run(); }));
            s.Show();
            Application->SetOnModalBegin(nullptr);
        } else {
            s.Show();
            run();
        }
        EXPECT_EQ(shown, 1);
        if (c.closesAfter) {
            EXPECT_EQ(openAt, c.closesAfter);
            EXPECT_EQ(hidden, 1);
        } else {
            EXPECT_EQ(openAt, -1);
            EXPECT_EQ(hidden, 0);
            // A splash that stays open on the clock still closes on a click, and fires OnHide
            // once.
            ClickControl(s.Window(), 5, 5);
            ProcessMessages();
            EXPECT_EQ(s.Window(), nullptr);
            EXPECT_EQ(hidden, 1);
        }
    }
}

TEST_F(SplashTest, LowColourDisplayChoosesTheVGAPicture) {
    struct Case {
        int depth;
        bool withPicture, withVGA;
        TColor shown;
    };
    // At 8 bits or fewer the VGA picture wins when set; at 32 bits the normal picture wins. The
    // VGA picture is also used when it is the only one, at any depth.
    const Case cases[] = {
        {8, true, true, clBlue},   {8, true, false, clRed},  {32, true, true, clRed},
        {32, false, true, clBlue}, {4, false, true, clBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bpp");
        SetScreenDepth(c.depth);
        TqelSplash s(nullptr);
        if (c.withPicture) FillPicture(s.GetPicture(), 30, 30, clRed);
        if (c.withVGA) FillPicture(s.GetPictureVGA(), 30, 30, clBlue);
        s.SetDuration(0);
        s.Show();
        // The colour is read from the bitmap the window's image holds, not from the screen.
        TBitmap* shown = s.Window()->imgSplash->GetPicture()->GetBitmap();
        EXPECT_EQ(shown->GetCanvas()->GetPixel(10, 10), c.shown);
        s.Hide();
        ProcessMessages();
    }
    SetScreenDepth(32);
}

TEST_F(SplashTest, LocalBitmapReplacesThePictureAndABrokenOneFallsBack) {
    // The local file is the program's path with a .bmp extension. The test refuses to start if one
    // is already there, since that file would change the outcome and the loop would delete it.
    const std::string local = ChangeFileExt(ProgramFileName(), ".bmp");
    ASSERT_FALSE(FileExists(local)) << "a left-over " << local;
    struct Case {
        const char* what;
        bool allow;
        bool broken;
        TColor shown;
    };
    const Case cases[] = {
        {"local picture", true, false, clLime},
        {"not allowed", false, false, clRed},
        {"broken local picture", true, true, clRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.broken) {
            // Starts with the "BM" bitmap signature but has no bitmap after it, so loading must
            // fail. Show must then fall back to the component's own picture without throwing.
            std::ofstream(local, std::ios::binary) << "BM this is not a bitmap";
        } else {
            TPicture p;
            FillPicture(&p, 20, 20, clLime);
            p.SaveToFile(local);
        }
        TqelSplash s(nullptr);
        FillPicture(s.GetPicture(), 30, 30, clRed);
        s.SetAllowLocalBmp(c.allow);
        s.SetDuration(0);
        EXPECT_NO_THROW(s.Show());
        ASSERT_NE(s.Window(), nullptr);
        EXPECT_EQ(s.Window()->imgSplash->GetPicture()->GetBitmap()->GetCanvas()->GetPixel(5, 5), c.shown);
        s.Hide();
        ProcessMessages();
        // Removed after each case so the next case writes its own and no file is left for other
        // tests.
        std::filesystem::remove(local);
    }
}

TEST_F(SplashTest, CommandLineSuppressesTheAutomaticShowingsOnly) {
    struct Case {
        std::vector<const char*> args;
        bool suppressed;
    };
    // "NS" after a / or - in any argument suppresses, in any letter case. "-ns2", with extra
    // characters, and "ns", without a switch sign, do not.
    const Case cases[] = {
        {{}, false}, {{"/NS"}, true}, {{"x", "-nS"}, true}, {{"-ns2"}, false}, {{"ns"}, false},
    };
    TqelSplash source(nullptr);
    source.SetName("Splash1");
    FillPicture(source.GetPicture(), 30, 30, clRed);
    source.SetDuration(0);
    const std::string text = WriteComponent(&source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.back());
        SetArgs(c.args);
        EXPECT_EQ(SplashSuppressedByCommandLine(), c.suppressed);
        // Read from a form file: AutoShow shows it while the splash is still being read.
        std::unique_ptr<TComponent> back(ReadComponent(text, nullptr, "splash.qfm"));
        auto* s = dynamic_cast<TqelSplash*>(back.get());
        EXPECT_EQ(s->Window() != nullptr, !c.suppressed);
        s->Hide();
        ProcessMessages();
        // An explicit Show always works.
        s->Show();
        EXPECT_NE(s->Window(), nullptr);
        s->Hide();
        ProcessMessages();
        // The exit showing: suppressed, or shown until its timer ends it (Duration 0 never shows).
        s->SetDuration(500);
        s->SetAutoShowOnDestroy(true);
        int shown = 0;
        s->SetOnShow(TNotifyEvent([&](TObject*) { ++shown; }));
        std::atomic<bool> done{false};
        // Destruction blocks until the exit splash's timer ends it, so the simulated clock must
        // move from a second thread while back.reset() runs here.
        std::thread clock([&] {
            while (!done) {
                AdvanceClock(100);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Destroying the read component is what triggers the exit showing.
        back.reset();
        done = true;
        clock.join();
        EXPECT_EQ(shown, c.suppressed ? 0 : 1);
    }
}

TEST_F(SplashTest, ExitSplashShowsDuringDestructionAndEnds) {
    struct Case {
        const char* what;
        bool picture;
        uint16_t duration;
        bool shows;
    };
    // The exit showing needs both a picture and a nonzero duration; without either, destruction
    // shows nothing and fires neither event.
    const Case cases[] = {
        {"shown", true, 3000, true},
        {"no picture: skipped", false, 3000, false},
        {"duration 0: skipped", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* s = new TqelSplash(nullptr);
        if (c.picture) FillPicture(s->GetPicture(), 30, 30, clRed);
        s->SetDuration(c.duration);
        s->SetAutoShowOnDestroy(true);
        int shown = 0, hidden = 0;
        s->SetOnShow(TNotifyEvent([&](TObject*) { ++shown; }));
        s->SetOnHide(TNotifyEvent([&](TObject*) { ++hidden; }));
        // The destructor blocks on the message queue until the close timer: move the clock from aside.
        std::atomic<bool> done{false};
        std::thread clock([&] {
            while (!done) {
                AdvanceClock(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_NO_THROW(delete s);
        done = true;
        clock.join();
        EXPECT_EQ(shown, c.shows ? 1 : 0);
        EXPECT_EQ(hidden, c.shows ? 1 : 0);
        // Deleting the splash must also leave no error on record.
        EXPECT_EQ(Application->LastShownError(), "");
    }
}

TEST_F(SplashTest, ExitSplashWaitIsBoundedWhenTheWindowNeverCloses) {
    auto* s = new TqelSplash(nullptr);
    FillPicture(s->GetPicture(), 30, 30, clRed);
    s->SetDuration(1000);
    s->SetAutoShowOnDestroy(true);
    // The window's timer is switched off as it shows: only the wait's own bound can end the wait.
    s->SetOnShow(TNotifyEvent([&](TObject*) { s->Window()->tmrClose->SetInterval(0); }));
    // The start comes from the simulated clock, which only the helper thread moves, so waited
    // counts simulated milliseconds.
    const uint64_t start = Clock().Milliseconds();
    std::atomic<bool> done{false};
    // Steps of 100 ms every real millisecond. The upper bound of 6000 leaves room for the steps
    // the thread takes between the wait ending and done being set.
    std::thread clock([&] {
        while (!done) {
            AdvanceClock(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    delete s;
    const uint64_t waited = Clock().Milliseconds() - start;
    done = true;
    clock.join();
    // Duration 1000 + two animations of 200 + a margin of 1000.
    EXPECT_GE(waited, 2400u);
    // Ended by the bound, not by anything much later (the clock moves on from another thread meanwhile).
    EXPECT_LT(waited, 6000u);
}

TEST_F(SplashTest, BlendAtHalfTimeShowsAMix) {
    SetWindowAnimation(1);
    // A black full-screen form behind the splash, so a blended pixel can be told apart from both
    // the start and the end colour.
    TForm* back = NewForm();
    back->SetBounds(0, 0, 1024, 768);
    back->SetColor(clBlack);
    back->SetBorderStyle(bsNone);
    back->Show();
    ProcessMessages();
    TqelSplash s(nullptr);
    FillPicture(s.GetPicture(), 100, 100, clWhite);
    s.SetBevelWidth(0);
    s.SetDuration(0);
    s.GetAnimateShow()->SetEffect(qweBlend);
    s.GetAnimateShow()->SetDuration(400);
    uint32_t mid = 0;
    int frames = 0;
    // Called once per animation frame with the elapsed time; each call moves the clock 100 ms. A
    // 400 ms blend therefore gives frames at 0, 100, 200 and 300, four in all, and the one at 200
    // is half way. The screen centre (512, 384) lies inside the 100 by 100 splash centred on
    // screen.
    SetAnimateWindowFrameHook([&](HWND, DWORD elapsed, DWORD) {
        ++frames;
        if (elapsed == 200) mid = GetScreenSurface()->GetPixel(512, 384);
        AdvanceClock(100);
    });
    s.Show();
    EXPECT_EQ(frames, 4);
    // Half way between black and white is expected as 0x7F in each channel.
    EXPECT_EQ(mid & 0xFFFFFF, 0x7F7F7Fu);
    ProcessMessages();
    EXPECT_EQ(GetScreenSurface()->GetPixel(512, 384) & 0xFFFFFF, 0xFFFFFFu);
    frames = 0;
    s.GetAnimateHide()->SetEffect(qweBlend); // its default 200 ms: frames at 0 and 100 ms, then the last
    s.Hide();
    ProcessMessages();
    EXPECT_EQ(frames, 2);
    // Once the hide blend ends, the black form shows again at the centre.
    EXPECT_EQ(GetScreenSurface()->GetPixel(512, 384) & 0xFFFFFF, 0u);
}

TEST_F(SplashTest, Snapshot) {
    TqelSplash s(nullptr);
    FillPicture(s.GetPicture(), 200, 120, TColor(0x8040C0));
    s.SetDuration(0);
    s.Show();
    ProcessMessages();
    // The picture is saved under the snapshot name; the test itself only checks that the window is
    // still open afterwards.
    SaveSnapshot(SnapshotPath("splash.png"));
    EXPECT_NE(s.Window(), nullptr);
}

} // namespace
} // namespace qel
