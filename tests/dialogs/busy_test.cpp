/*
 * Tests for the busy dialog component and the window it shows. They cover the options its setters
 * switch on, reading it back from a stored form, the AVI source's fields clearing each other,
 * exact layouts for a clip on top or on the left with automatic or fixed size, message wrapping,
 * the order of show and activate with clip and sound, and the minimum-time close wait. They also
 * cover cancel, and the component forgetting a window that closes or vanishes. Time comes only
 * from the harness's manual clock: AdvanceClock moves it and ProcessMessages or HandleMessage
 * pumps the queue. Most tests set MinDuration to 0 so that Hide closes without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dialogs/busy.h"
#include "platform/core/clock.h"
#include "platform/core/filer.h"
#include "platform/system/sound.h"
#include "platform/windows/backend.h"
#include "platform/windows/winuser.h"
#include "resources/wave_sound.h"
#include "tests/platform/controls/harness.h"
#include "tests/resources/wave_bytes.h"

namespace qel {
namespace {

// Adds to the controls harness only a helper that lets manual time pass while the test thread
// blocks.
struct BusyTest : ControlsTest {
    // Moves the manual clock from another thread while the GUI thread blocks in a close wait.
    struct ClockMover {
        // The thread starts in the constructor, so the clock begins moving as soon as the object
        // exists. With step 10 and a 1 ms sleep, the manual clock runs about ten times faster than
        // real time.
        ClockMover(ControlsTestScope* scope, uint64_t step)
            : Thread([this, scope, step] {
                  // Done is read atomically on each pass, so the destructor's store ends the loop
                  // within about one sleep.
                  while (!Done) {
                      scope->AdvanceClock(step);
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              }) {}
        // Tests create the mover in an inner block, so the clock has stopped moving before the
        // assertions after that block run.
        ~ClockMover() {
            Done = true;
            // The join waits for the last AdvanceClock, so no call touches the scope after the
            // mover is gone.
            Thread.join();
        }
        // Done must stay declared before Thread. Members are built in declaration order, so the
        // flag is already false when the thread's lambda first reads it.
        std::atomic<bool> Done{false};
        std::thread Thread;
    };
};

// Every visible part of the window keeps the margin of 6 to each edge of the client area.
void ExpectInsideWithMargin(TqelsfBusy* w) {
    const TRect client = w->GetClientRect();
    for (TControl* c : std::initializer_list<TControl*>{w->Animate, w->lblMessage1, w->lblMessage2,
                                                        w->ProgressBar, w->btnCancel}) {
        // Hidden parts are skipped, so a layout that shows only some parts is checked just for
        // those.
        if (!c->GetVisible()) continue;
        SCOPED_TRACE(c->GetName());
        const TRect r = c->BoundsRect();
        EXPECT_GE(r.Left, 6);
        EXPECT_GE(r.Top, 6);
        // On failure the client size is printed, which tells whether the part or the window size
        // is off.
        EXPECT_LE(r.Right, client.Right - 6) << "client width " << client.Width();
        EXPECT_LE(r.Bottom, client.Bottom - 6) << "client height " << client.Height();
    }
}

// Default options are the clip and the caption, and several setters change other properties as a
// side effect.
TEST_F(BusyTest, SetterSideEffects) {
    TqelBusy b(nullptr);
    EXPECT_EQ(b.GetOptions(), (TqelBusyOptions{qbdShowAVI, qbdShowCaption}));
    // A progress position of 0 leaves the bar option off, while any nonzero position turns it on.
    b.SetProgressPos(0);
    EXPECT_FALSE(b.GetOptions().Contains(qbdShowProgress));
    b.SetProgressPos(1);
    EXPECT_TRUE(b.GetOptions().Contains(qbdShowProgress));
    // An empty first message leaves its option off; a nonempty one turns it on.
    b.SetMessage1("");
    EXPECT_FALSE(b.GetOptions().Contains(qbdShowMessage1));
    b.SetMessage1("Working");
    EXPECT_TRUE(b.GetOptions().Contains(qbdShowMessage1));
    b.SetMessage2("More");
    EXPECT_TRUE(b.GetOptions().Contains(qbdShowMessage2));
    // Setting one coordinate switches placement to custom. Choosing screen centre afterwards
    // resets both stored coordinates to 0.
    b.SetDlgLeft(40);
    EXPECT_EQ(b.GetDlgPosition(), qppCustom);
    b.SetDlgTop(50);
    b.SetDlgPosition(qppScreenCenter);
    EXPECT_EQ(b.GetDlgLeft(), 0);
    EXPECT_EQ(b.GetDlgTop(), 0);
    // A width alone keeps automatic sizing; a height turns it off.
    b.SetDlgWidth(300);
    EXPECT_TRUE(b.GetAutoSize());
    b.SetDlgHeight(200);
    EXPECT_FALSE(b.GetAutoSize());
}

// Writes a configured component to form text and reads it back into a new object. Reading must not
// repeat the setters' side effects.
TEST_F(BusyTest, ReadingAFormSetsNoOptionsAndKeepsAutoSize) {
    TqelBusy source(nullptr);
    source.SetName("Busy1");
    source.SetMessage1("Stored text");
    source.SetProgressMax(50);
    source.SetDlgHeight(120);
    // Automatic size is set after the height, because setting the height turns it off.
    source.SetAutoSize(true);
    // Setting the options last replaces the message option that SetMessage1 turned on, so the
    // stored options differ from what the setters alone would give.
    source.SetOptions({qbdShowAVI});
    const std::string text = WriteComponent(&source);
    std::unique_ptr<TComponent> back(ReadComponent(text, nullptr, "busy.qfm"));
    auto* b = dynamic_cast<TqelBusy*>(back.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetMessage1(), "Stored text");
    // If reading the stored message ran SetMessage1's side effect, the first message's option
    // would appear here.
    EXPECT_EQ(b->GetOptions(), TqelBusyOptions{qbdShowAVI});
    EXPECT_EQ(b->GetDlgHeight(), 120);
    // Likewise, reading the stored height must not switch automatic sizing off.
    EXPECT_TRUE(b->GetAutoSize());
    EXPECT_EQ(text.find("Message1Font"), std::string::npos) << text; // the default font is not stored
}

// A file name, a resource name and a common clip each exclude the others: setting one clears the
// rest.
TEST_F(BusyTest, AVISourceCommonClipClearsTheOthers) {
    TqelAVISource s;
    EXPECT_TRUE(s.IsEmpty());
    s.SetFileName("clip.avi");
    s.SetCommonAVI(aviCopyFiles);
    EXPECT_EQ(s.GetFileName(), "");
    EXPECT_FALSE(s.IsEmpty());
    s.SetResourceName("BUSY");
    EXPECT_EQ(s.GetCommonAVI(), aviNone);
    TqelAVISource t;
    s.SetCommonAVI(aviFindFile);
    // Assign copies the common clip choice. Clear then empties every field again.
    t.Assign(&s);
    EXPECT_EQ(t.GetCommonAVI(), aviFindFile);
    t.Clear();
    EXPECT_TRUE(t.IsEmpty());
}

// No caption, so the window has no border style and draws its own bevel. Worked layout: the bar is
// 200 wide from x 6 to 206. Its top is 6 + (25 - 16) / 2 = 10, centring it against the 25-high
// button. The button starts at 206 + 6 = 212, so the width is 6 + 200 + 6 + cancel + 6 = cancel +
// 218. The height is 6 + 25 + 6 = 37.
TEST_F(BusyTest, TopLayoutWithBarAndCancel) {
    TqelBusy b(nullptr);
    b.SetMinDuration(0);
    b.SetOptions({qbdShowProgress, qbdShowCancel});
    b.Show();
    TqelsfBusy* w = b.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetBorderStyle(), bsNone);
    EXPECT_TRUE(w->bvlBorder->GetVisible());
    const int cancel = w->btnCancel->GetWidth();
    EXPECT_EQ(w->ProgressBar->GetWidth(), 200);
    EXPECT_EQ(w->GetWidth(), cancel + 218);
    EXPECT_EQ(w->ProgressBar->BoundsRect(), (TRect{6, 10, 206, 26}));
    EXPECT_EQ(w->btnCancel->BoundsRect(), (TRect{212, 6, 212 + cancel, 31}));
    EXPECT_EQ(w->GetHeight(), 37);
    ExpectInsideWithMargin(w);
    ProcessMessages();
    // The snapshot is saved only after the queue has been pumped, so it shows the painted window.
    SaveSnapshot(SnapshotPath("busy_bar_cancel.png"));
}

// Checks exact rectangles for each combination of clip position, sizing mode and options against
// the system frame metrics.
TEST_F(BusyTest, LayoutsByCoordinates) {
    const int frameX = GetSystemMetrics(SM_CXDLGFRAME), frameY = GetSystemMetrics(SM_CYDLGFRAME);
    const int captionY = GetSystemMetrics(SM_CYCAPTION);
    // An empty rectangle marks a part that the case does not show. Width and height are the
    // window's outer size, frame included.
    struct Case {
        const char* name;
        TqelAVIPosition position;
        bool autoSize;
        TqelBusyOptions options;
        TRect clip, bar, cancel;
        int width, height;
    };
    // The common clip is 272 x 60; the Cancel button 75 x 25; the bar 16 high. With the caption the
    // window has the tool window's frame: the fixed-size windows then have a client area 6 narrower.
    const int fixedClient = 400 - 2 * frameX;
    // Auto top case: width 6 + 272 + 6 = 284 and height 6 + 60 + 6 + 16 + 6 = 94, plus frame and
    // caption. With a Cancel button instead, it is centred under the clip at (272 - 75) / 2 + 6 =
    // 104. On the left, the bar follows the clip at 284 and the button at 484 + 6 = 490. That
    // gives width 571 and height 6 + 60 + 6 = 72.
    const Case cases[] = {
        {"top, clip, bar",
         qvpTop,
         true,
         {qbdShowAVI, qbdShowCaption, qbdShowProgress},
         {6, 6, 278, 66},
         {6, 72, 278, 88},
         {},
         284 + 2 * frameX,
         94 + captionY + 2 * frameY},
        {"top, clip, cancel",
         qvpTop,
         true,
         {qbdShowAVI, qbdShowCancel},
         {6, 6, 278, 66},
         {},
         {(272 - 75) / 2 + 6, 72, (272 - 75) / 2 + 81, 97},
         284,
         103},
        {"left, clip, bar, cancel",
         qvpLeft,
         true,
         {qbdShowAVI, qbdShowProgress, qbdShowCancel},
         {6, 6, 278, 66},
         {284, 10, 484, 26},
         {490, 6, 565, 31},
         571,
         72},
        {"fixed top, bar, cancel",
         qvpTop,
         false,
         {qbdShowAVI, qbdShowProgress, qbdShowCancel},
         {(400 - 272) / 2, 6, (400 - 272) / 2 + 272, 66},
         {6, 76, 313, 92},
         {319, 72, 394, 97},
         400,
         150},
        {"fixed left, bar, cancel",
         qvpLeft,
         false,
         {qbdShowAVI, qbdShowProgress, qbdShowCancel},
         {6, 6, 278, 66},
         {284, 10, 313, 26},
         {319, 6, 394, 31},
         400,
         150},
        {"fixed top, cancel only", qvpTop, false, {qbdShowCancel}, {}, {}, {162, 6, 237, 31}, 400, 150},
        {"left, clip only", qvpLeft, true, {qbdShowAVI}, {6, 6, 278, 66}, {}, {}, 284, 72},
        {"fixed top, caption, clip, bar",
         qvpTop,
         false,
         {qbdShowAVI, qbdShowCaption, qbdShowProgress},
         {(fixedClient - 272) / 2, 6, (fixedClient - 272) / 2 + 272, 66},
         {6, 72, fixedClient - 6, 88},
         {},
         400,
         150},
        {"fixed top, caption, bar, cancel",
         qvpTop,
         false,
         {qbdShowCaption, qbdShowProgress, qbdShowCancel},
         {},
         {6, 10, fixedClient - 87, 26},
         {fixedClient - 81, 6, fixedClient - 6, 31},
         400,
         150},
        {"fixed left, caption, clip, bar",
         qvpLeft,
         false,
         {qbdShowAVI, qbdShowCaption, qbdShowProgress},
         {6, 6, 278, 66},
         {284, 6, fixedClient - 6, 22},
         {},
         400,
         150},
        {"fixed top, caption, cancel only",
         qvpTop,
         false,
         {qbdShowCaption, qbdShowCancel},
         {},
         {},
         {(fixedClient - 75) / 2, 6, (fixedClient - 75) / 2 + 75, 31},
         400,
         150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqelBusy b(nullptr);
        b.SetMinDuration(0);
        // The common clip gives a known 272 x 60 frame with 16 frames, which the expected
        // rectangles rely on.
        b.GetAVISource()->SetCommonAVI(aviCopyFiles);
        b.SetAVIPosition(c.position);
        b.SetOptions(c.options);
        b.SetCaption("Please wait");
        // Fixed size 400 x 150, as in "fixed top, bar, cancel". The clip is centred at (400 - 272)
        // / 2 = 64. Cancel ends at 400 - 6 = 394. The bar fills from 6 to 319 - 6 = 313, with its
        // top at 72 + (25 - 16) / 2 = 76.
        if (!c.autoSize) {
            b.SetDlgWidth(400);
            b.SetDlgHeight(150);
        }
        // CreateDialog builds the window without showing it, so the geometry is checked before
        // Show, then again once the real frame exists.
        b.CreateDialog();
        TqelsfBusy* w = b.Window();
        if (c.options.Contains(qbdShowAVI)) {
            EXPECT_EQ(w->Animate->BoundsRect(), c.clip);
            EXPECT_EQ(w->Animate->FrameCount(), 16);
        }
        if (c.options.Contains(qbdShowProgress)) {
            EXPECT_EQ(w->ProgressBar->BoundsRect(), c.bar);
        }
        if (c.options.Contains(qbdShowCancel)) {
            EXPECT_EQ(w->btnCancel->BoundsRect(), c.cancel);
        }
        EXPECT_EQ(w->GetWidth(), c.width);
        EXPECT_EQ(w->GetHeight(), c.height);
        ExpectInsideWithMargin(w);
        b.Show();
        ProcessMessages();
        ExpectInsideWithMargin(w); // also with the window's real frame
        // The pointer difference gives the case's index, so each case gets its own snapshot file.
        SaveWindowPng(w->Handle(), SnapshotPath(std::string("busy_") + std::to_string(&c - cases) + ".png"));
        b.Hide();
        ProcessMessages();
    }
}

// With every part shown, each layout keeps the parts visible, inside the margin and free of
// overlap.
TEST_F(BusyTest, FourLayoutsWithEveryPartKeepThePartsApartAndInside) {
    struct Case {
        const char* name;
        TqelAVIPosition position;
        bool autoSize;
    };
    const Case cases[] = {
        {"auto_top", qvpTop, true},
        {"auto_left", qvpLeft, true},
        {"fixed_top", qvpTop, false},
        {"fixed_left", qvpLeft, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqelBusy b(nullptr);
        b.SetMinDuration(0);
        b.GetAVISource()->SetCommonAVI(aviFindFile);
        b.SetAVIPosition(c.position);
        b.SetCaption("Searching the archive");
        b.SetMessage1("Looking for the files you asked for.");
        b.SetMessage2("This may take a few minutes on a slow disk; press Cancel to stop the search at once.");
        // A nonzero position turns the bar option on, and the next line adds Cancel to the options
        // the setters built up.
        b.SetProgressPos(30);
        b.SetOptions(b.GetOptions() + qbdShowCancel);
        if (!c.autoSize) {
            b.SetDlgWidth(460);
            b.SetDlgHeight(210);
        }
        b.Show();
        ProcessMessages();
        TqelsfBusy* w = b.Window();
        ASSERT_NE(w, nullptr);
        ExpectInsideWithMargin(w);
        const TControl* parts[] = {w->Animate, w->lblMessage1, w->lblMessage2, w->ProgressBar, w->btnCancel};
        for (const TControl* p : parts) EXPECT_TRUE(p->GetVisible()) << p->GetName();
        // Each pair is checked once, since j starts after i: five parts give ten pairs.
        for (size_t i = 0; i < std::size(parts); ++i)
            for (size_t j = i + 1; j < std::size(parts); ++j) {
                // An empty intersection means the two rectangles share no pixel.
                EXPECT_TRUE(IntersectRect(parts[i]->BoundsRect(), parts[j]->BoundsRect()).IsEmpty())
                    << parts[i]->GetName() << " overlaps " << parts[j]->GetName();
            }
        // The wrapped second message is drawn inside the window.
        EXPECT_TRUE(AnyPixelInRect(w, w->lblMessage2->BoundsRect(), 0x000000));
        SaveWindowPng(w->Handle(), SnapshotPath(std::string("busy_layout_") + c.name + ".png"));
        b.Hide();
        ProcessMessages();
    }
}

// Width 212 with a caption gives a tool window. The text width is 212 - 2 * 6 = 200, and the long
// second message wraps below the first with 6 between them.
TEST_F(BusyTest, MessagesWrapToTheTextWidth) {
    TqelBusy b(nullptr);
    b.SetMinDuration(0);
    b.SetOptions({qbdShowCaption});
    b.SetCaption("Please wait");
    b.SetDlgWidth(212);
    b.SetMessage1("Short");
    b.SetMessage2("A much longer second message that cannot stay on a single line of two hundred pixels");
    b.CreateDialog();
    TqelsfBusy* w = b.Window();
    EXPECT_EQ(w->GetBorderStyle(), bsToolWindow);
    EXPECT_EQ(w->lblMessage1->BoundsRect().TopLeft(), (TPoint{6, 6}));
    EXPECT_EQ(w->lblMessage2->GetWidth(), 200);
    EXPECT_GT(w->lblMessage2->GetHeight(), w->lblMessage1->GetHeight());
    EXPECT_EQ(w->lblMessage2->GetTop(), 6 + w->lblMessage1->GetHeight() + 6);
    // The outer width adds the dialog frame on both sides, while the client stays at the width
    // that was set.
    EXPECT_EQ(w->GetWidth(), 212 + 2 * GetSystemMetrics(SM_CXDLGFRAME));
    EXPECT_EQ(w->GetClientWidth(), 212);
    EXPECT_GT(b.MeasureCaption(), 0);
    ExpectInsideWithMargin(w);
}

// Swaps in a recording sound sink and checks the event order and the sound's start and stop.
TEST_F(BusyTest, ActivationStartsClipAndSoundAndPostsTheActivatedMessage) {
    auto sink = std::make_shared<TRecordingSoundSink>();
    auto old = SetSoundSink(sink);
    TForm* owner = NewForm();
    auto* wave = new TqelWave(owner);
    const std::string bytes = testing_support::MakeWave(44100 * 30);
    wave->GetSound()->SetData(bytes.data(), bytes.size());
    TqelBusy b(owner);
    b.GetAVISource()->SetCommonAVI(aviFindFolder);
    b.SetSound(wave);
    b.SetMinDuration(0);
    std::vector<std::string> order;
    b.SetOnFormShow(TNotifyEvent([&](TObject*) { order.push_back("show"); }));
    b.SetOnFormActivate(TNotifyEvent([&](TObject*) {
        // The activate handler records whether the clip is already playing, which shows it was
        // started before the event.
        order.push_back(b.Window() && b.Window()->Animate->GetActive() ? "activate, playing" : "activate");
    }));
    b.Show();
    ProcessMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"show", "activate, playing"}));
    ASSERT_EQ(sink->Records().size(), 1u);
    // A record that has not stopped yet has StoppedAt 0, so the sound is still playing while the
    // window is up.
    EXPECT_EQ(sink->Records()[0].StoppedAt, 0u);
    b.Hide();
    ProcessMessages();
    // With no minimum time, Hide closes at once and the sound record gets a stop time.
    EXPECT_EQ(b.Window(), nullptr);
    EXPECT_NE(sink->Records()[0].StoppedAt, 0u);
    // Restores the previous sink so later tests do not record into this one.
    SetSoundSink(old);
}

// A 7000 ms minimum time: Hide returns at once, but the window itself stays until the manual clock
// reaches that time.
TEST_F(BusyTest, HideWaitsOutTheMinimumTimeWhileMessagesFlow) {
    TqelBusy b(nullptr);
    b.SetMinDuration(7000);
    TForm* other = NewForm();
    auto* timer = new TTimer(other);
    timer->SetInterval(500);
    int ticks = 0;
    timer->SetOnTimer(TNotifyEvent([&](TObject*) { ++ticks; }));
    b.Show();
    const uint64_t shown = Clock().Milliseconds();
    // The window has already been up 1000 ms, so the close wait only has to cover the rest.
    AdvanceClock(1000);
    ProcessMessages();
    TqelsfBusy* w = b.Window();
    bool gone = false;
    w->SetOnDestroy(TNotifyEvent([&](TObject*) { gone = true; }));
    b.Hide();
    EXPECT_EQ(b.Window(), nullptr); // forgotten at once
    uint64_t closedAt = 0;
    {
        ClockMover mover(this, 10);
        // Pumping one message at a time lets the destroy handler end the loop as soon as the
        // window is freed.
        while (!gone) {
            Application->HandleMessage();
            if (gone && !closedAt) closedAt = Clock().Milliseconds();
        }
    }
    EXPECT_GE(closedAt - shown, 7000u);
    // The mover keeps advancing until the block ends, so the stamp can run past 7000 ms; 400 ms is
    // the allowed overshoot.
    EXPECT_LT(closedAt - shown, 7400u);
    // The wait covers at least 6000 ms on the moved clock, room for twelve ticks at 500 ms; ten
    // leaves slack.
    EXPECT_GE(ticks, 10); // the other window's timer ran during the wait
    // Stops further ticks from reaching the counter the timer's lambda captures by reference.
    timer->SetEnabled(false);
}

// A click on Cancel sets Cancelled, calls OnCancel once with the component as sender, frees the
// window with caFree and forgets it.
TEST_F(BusyTest, CancelSetsCancelledAndHides) {
    TqelBusy b(nullptr);
    b.SetOptions({qbdShowCancel});
    b.SetMinDuration(0);
    int cancels = 0;
    b.SetOnCancel(TNotifyEvent([&](TObject* s) {
        EXPECT_EQ(s, &b);
        ++cancels;
    }));
    TCloseAction seen = caNone;
    b.SetOnFormClose(TCloseEvent([&](TObject*, TCloseAction& a) { seen = a; }));
    b.Show();
    EXPECT_FALSE(b.Cancelled());
    ClickControl(b.Window()->btnCancel, 10, 10);
    ProcessMessages();
    EXPECT_TRUE(b.Cancelled());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(b.Window(), nullptr);
    EXPECT_EQ(seen, caFree);
    b.Show();
    // A new Show starts with Cancelled cleared.
    EXPECT_FALSE(b.Cancelled());
}

// A window closed from outside is forgotten, and the component's setters and steps keep working
// without it.
TEST_F(BusyTest, WindowClosedOtherwiseIsForgotten) {
    TqelBusy b(nullptr);
    b.SetOptions({qbdShowProgress});
    b.SetMinDuration(0);
    b.Show();
    TqelsfBusy* w = b.Window();
    SendMessage(w->Handle(), WM_CLOSE, 0, 0); // as Alt+F4 does
    ProcessMessages();
    EXPECT_EQ(b.Window(), nullptr);
    EXPECT_NO_THROW(b.StepIt());
    b.SetMessage1("still safe");
    b.Hide();
}

// The owner form frees the component and the sound during the 3000 ms wait. The window still
// closes, but it calls no event of the freed component.
TEST_F(BusyTest, ComponentDestroyedDuringTheCloseWaitIsNotCalled) {
    auto sink = std::make_shared<TRecordingSoundSink>();
    auto old = SetSoundSink(sink);
    TForm* owner = NewForm();
    auto* wave = new TqelWave(owner);
    const std::string bytes = testing_support::MakeWave(44100 * 30);
    wave->GetSound()->SetData(bytes.data(), bytes.size());
    auto* b = new TqelBusy(owner);
    b->SetSound(wave);
    b->SetMinDuration(3000);
    int closes = 0;
    b->SetOnFormClose(TCloseEvent([&](TObject*, TCloseAction&) { ++closes; }));
    b->Show();
    ProcessMessages();
    TqelsfBusy* w = b->Window();
    bool gone = false;
    w->SetOnDestroy(TNotifyEvent([&](TObject*) { gone = true; }));
    // While the window waits, a timer destroys the form that owns the busy component and the sound.
    auto* killer = new TTimer(Application);
    killer->SetInterval(1000);
    killer->SetOnTimer(TNotifyEvent([&](TObject*) {
        // Disabled first, so the handler runs only once.
        killer->SetEnabled(false);
        // Untrack keeps the harness from freeing the owner again after this delete.
        Untrack(owner);
        delete owner;
    }));
    b->Hide();
    {
        ClockMover mover(this, 10);
        while (!gone) Application->HandleMessage();
    }
    EXPECT_EQ(closes, 0);
    ASSERT_FALSE(sink->Records().empty());
    // The last sound record has a stop time: the sound was stopped even though its component is
    // gone.
    EXPECT_NE(sink->Records().back().StoppedAt, 0u);
    SetSoundSink(old);
}

// An activation message already queued for a window that is then deleted must not run
// OnFormActivate again.
TEST_F(BusyTest, ActivatedMessageToAVanishedWindowIsDropped) {
    TqelBusy b(nullptr);
    b.SetMinDuration(0);
    int activations = 0;
    b.SetOnFormActivate(TNotifyEvent([&](TObject*) { ++activations; }));
    b.Show(); // Show processes messages: the activation runs
    // Activations from Show are counted first, so only a second run from the posted message would
    // change the count.
    const int first = activations;
    b.CreateDialog();
    HWND h = b.Window()->Handle();
    PostMessage(h, WM_QEL_BUSYACTIVATED, 0, 0);
    // The window is deleted directly, not through the component, and the component still ends up
    // with no window.
    delete b.Window();
    EXPECT_EQ(b.Window(), nullptr);
    ProcessMessages();
    EXPECT_EQ(activations, first);
}

} // namespace
} // namespace qel
