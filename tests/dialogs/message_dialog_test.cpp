/*
 * Tests for the message dialog component and its countdown variant. Each Execute builds a modal
 * form, runs it and frees it. OnModal installs a script through the application's modal-begin
 * hook; the script inspects the live form and ends it by setting ModalResult or pressing a key.
 * The tests cover button captions, default and cancel buttons and widths, the form's lifetime,
 * icon and caption by type, dialog units, check box layout and remembered answer, placement, and
 * the countdown with the manual clock. Dimensions are compared against the component's Metrics().
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "buttons/aligned_buttons.h"
#include "dialogs/message_dialog.h"
#include "platform/controls/forms.h"
#include "platform/core/format.h"
#include "platform/graphics/bitmap.h"
#include "platform/windows/winuser.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

struct MessageDlgTest : ControlsTest {
    // Runs `script` on the dialog form once it is up; the script ends the dialog.
    void OnModal(std::function<void(TCustomForm*)> script) {
        Application->SetOnModalBegin(
            TNotifyEvent([script](TObject* f) { script(static_cast<TCustomForm*>(f)); }));
    }
    // Gives nullptr when no component has that name or it is not a button.
    static TButton* Button(TCustomForm* f, const char* name) {
        return dynamic_cast<TButton*>(f->FindComponent(name));
    }
    // Buttons come back in the form's control order, which the caption checks compare as left to
    // right.
    static std::vector<TButton*> Buttons(TCustomForm* f) {
        std::vector<TButton*> list;
        for (int i = 0; i < f->ControlCount(); ++i)
            if (auto* b = dynamic_cast<TButton*>(f->Controls(i))) list.push_back(b);
        return list;
    }
};

// Newline-separated captions go to the shown buttons in order. An empty or missing line keeps the
// standard caption.
TEST_F(MessageDlgTest, CustomCaptionsWithDefaultAndCancelFallBacks) {
    struct Case {
        TMsgDlgButtons buttons;
        const char* captions;
        std::vector<std::string> expected; // captions, left to right
        const char* defaultName;           // nullptr: none
        const char* cancelName;
    };
    // The default and cancel choices depend on the button set. Abort with Ignore has neither,
    // Retry with No defaults to Retry and cancels with No, and a lone OK is both. The expected
    // lists also show a fixed button order, so No comes before Retry.
    const Case cases[] = {
        {{mbYes, mbNo, mbCancel},
         "Definitely\nProbably\nNot sure",
         {"Definitely", "Probably", "Not sure"},
         "Yes",
         "Cancel"},
        {{mbYes, mbNo, mbCancel}, "Definitely", {"Definitely", "&No", "Cancel"}, "Yes", "Cancel"},
        {{mbYes, mbNo, mbCancel}, "\nMaybe", {"&Yes", "Maybe", "Cancel"}, "Yes", "Cancel"},
        {{mbAbort, mbIgnore}, "", {"&Abort", "&Ignore"}, nullptr, nullptr},
        {{mbRetry, mbNo}, "", {"&No", "&Retry"}, "Retry", "No"},
        {{mbOK}, "", {"OK"}, "OK", "OK"},
        {{mbYes, mbOK, mbHelp}, "", {"&Yes", "OK", "&Help"}, "OK", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions);
        TqelMessageDlg dlg(nullptr);
        dlg.SetButtons(c.buttons);
        dlg.GetButtonCaptions()->SetText(c.captions);
        dlg.GetMessage()->SetText("Save the changes?");
        std::vector<std::string> captions;
        // "-" stands for no button found with that role.
        std::string def = "-", cancel = "-";
        std::vector<int> widths;
        OnModal([&](TCustomForm* f) {
            for (TButton* b : Buttons(f)) {
                captions.push_back(b->GetCaption());
                widths.push_back(b->GetWidth());
                if (b->GetDefault()) def = b->GetName();
                if (b->GetCancel()) cancel = b->GetName();
            }
            f->SetModalResult(mrOk);
        });
        EXPECT_EQ(dlg.Execute(), mrOk);
        EXPECT_EQ(captions, c.expected);
        EXPECT_EQ(def, c.defaultName ? c.defaultName : "-");
        EXPECT_EQ(cancel, c.cancelName ? c.cancelName : "-");
        // Every button gets the one width from the metrics, whatever its caption.
        for (int w : widths) EXPECT_EQ(w, dlg.Metrics().ButtonWidth);
    }
}

// Enter picks the default button (Yes) and Escape the cancel button. The result is also kept after
// the form is gone.
TEST_F(MessageDlgTest, EnterAndEscapeChooseTheDefaultAndCancelButtons) {
    struct Case {
        int key;
        int result;
    };
    for (Case c : {Case{VK_RETURN, mrYes}, Case{VK_ESCAPE, mrCancel}}) {
        TqelMessageDlg dlg(nullptr);
        dlg.SetButtons({mbYes, mbNo, mbCancel});
        dlg.GetButtonCaptions()->SetText("Definitely\nProbably\nNot sure");
        OnModal([&](TCustomForm*) { PressKey(c.key); });
        EXPECT_EQ(dlg.Execute(), c.result);
        EXPECT_EQ(dlg.ModalResult(), c.result);
    }
}

// Both buttons share one width, and a longer custom caption widens them together.
TEST_F(MessageDlgTest, ALongerCaptionWidensEveryButtonAlike) {
    TqelMessageDlg dlg(nullptr);
    dlg.SetButtons({mbYes, mbNo});
    int standard = 0, widened = 0;
    OnModal([&](TCustomForm* f) {
        std::vector<TButton*> list = Buttons(f);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->GetWidth(), list[1]->GetWidth());
        (standard ? widened : standard) = list[0]->GetWidth();
        // The group is centred under the text.
        const int group = list[1]->GetLeft() + list[1]->GetWidth() - list[0]->GetLeft();
        // A tolerance of 0 makes this an exact check: left = (client width - group width) / 2.
        EXPECT_NEAR(list[0]->GetLeft(), (f->GetClientWidth() - group) / 2, 0);
        f->SetModalResult(mrNo);
    });
    dlg.Execute();
    EXPECT_GT(dlg.CachedButtonWidth(mbYes), 0);
    // Changing the captions clears the width measured for Yes.
    dlg.GetButtonCaptions()->SetText("Yes, and remember this choice for every file in the folder");
    // A caption change forgets the measured widths.
    EXPECT_EQ(dlg.CachedButtonWidth(mbYes), 0);
    dlg.Execute();
    EXPECT_GT(widened, standard);
}

// Form() and MessageLabel() are valid only while the form is up; after Execute both are gone and
// the screen's form count is back where it was.
TEST_F(MessageDlgTest, EachExecuteBuildsAFreshFormAndFreesIt) {
    TqelMessageDlg dlg(nullptr);
    std::vector<TCustomForm*> forms;
    OnModal([&](TCustomForm* f) {
        forms.push_back(f);
        EXPECT_EQ(dlg.Form(), f);
        EXPECT_EQ(dlg.MessageLabel(), f->FindComponent("Message"));
        f->SetModalResult(mrCancel);
    });
    const int before = Screen->FormCount();
    dlg.Execute();
    EXPECT_EQ(dlg.Form(), nullptr);
    EXPECT_EQ(Screen->FormCount(), before);
    dlg.Execute();
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(dlg.Form(), nullptr);
    EXPECT_EQ(Screen->FormCount(), before);
}

// The caption and icon follow the type; the custom type uses the application title and shows no
// image.
TEST_F(MessageDlgTest, IconTextAndCaptionByType) {
    struct Case {
        TMsgDlgType type;
        const char* caption;
        bool icon;
    };
    Application->SetTitle("Demo Program");
    const Case cases[] = {{mtWarning, "Warning", true},
                          {mtError, "Error", true},
                          {mtInformation, "Information", true},
                          {mtConfirmation, "Confirm", true},
                          {mtCustom, "Demo Program", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TqelMessageDlg dlg(nullptr);
        dlg.SetDlgType(c.type);
        dlg.GetMessage()->SetText("First line\nSecond line\n");
        OnModal([&](TCustomForm* f) {
            EXPECT_EQ(f->GetCaption(), c.caption);
            auto* image = dynamic_cast<TImage*>(f->FindComponent("Image"));
            EXPECT_EQ(image != nullptr, c.icon);
            auto* label = dynamic_cast<TLabel*>(f->FindComponent("Message"));
            ASSERT_NE(label, nullptr);
            // The trailing newline is dropped and each remaining \n becomes \r\n.
            EXPECT_EQ(label->GetCaption(), "First line\r\nSecond line");
            const auto& m = dlg.Metrics();
            if (image) {
                EXPECT_EQ(image->BoundsRect(),
                          (TRect{m.HorzMargin, m.VertMargin, m.HorzMargin + 32, m.VertMargin + 32}));
                // Text starts after the 32-pixel icon plus the horizontal spacing; without an
                // icon, at the margin.
                EXPECT_EQ(label->GetLeft(), 32 + m.HorzMargin + m.HorzSpacing);
                // The icon's pixels are on screen beside the text.
                EXPECT_TRUE(AnyPixelInRect(f, image->BoundsRect(), 0x000000));
            } else {
                EXPECT_EQ(label->GetLeft(), m.HorzMargin);
            }
            EXPECT_EQ(label->GetTop(), m.VertMargin);
            // The client area fits the wider of text and button group, plus margins, and stacks
            // text, spacing and buttons in height.
            EXPECT_EQ(f->GetClientWidth(), std::max(m.TextWidth, m.ButtonGroupWidth) + 2 * m.HorzMargin);
            EXPECT_EQ(f->GetClientHeight(), m.TextHeight + m.ButtonHeight + m.VertSpacing + 2 * m.VertMargin);
            f->SetModalResult(mrOk);
        });
        dlg.Execute();
    }
    // An explicit caption replaces the caption that the type gives.
    TqelMessageDlg custom(nullptr);
    custom.SetCaption("Own caption");
    OnModal([&](TCustomForm* f) {
        EXPECT_EQ(f->GetCaption(), "Own caption");
        f->SetModalResult(mrOk);
    });
    custom.Execute();
}

// Margins, spacing and button sizes are measured from the dialog font and follow it.
TEST_F(MessageDlgTest, DialogUnitsFollowTheFont) {
    // A larger font gives larger margins and buttons in proportion to its average character.
    TqelMessageDlg small(nullptr), large(nullptr);
    large.GetFont()->SetHeight(-24);
    for (TqelMessageDlg* d : {&small, &large}) {
        OnModal([](TCustomForm* f) { f->SetModalResult(mrOk); });
        d->Execute();
    }
    const auto &s = small.Metrics(), &l = large.Metrics();
    EXPECT_GT(l.HorzMargin, s.HorzMargin);
    EXPECT_GT(l.ButtonHeight, s.ButtonHeight);
    for (const auto* m : {&s, &l}) {
        // Margin 8/4 and spacing 10/4 of the same average width; width 50/4.
        EXPECT_NEAR(m->HorzSpacing * 8.0 / 10.0, m->HorzMargin, 1.0);
        EXPECT_NEAR(m->ButtonSpacing * 2.0, m->HorzMargin, 1.0);
        EXPECT_GE(m->ButtonWidth, m->HorzMargin * 50 / 8 - 1);
    }
}

// The check box lines up under the message, and the text area takes the wider of the two. One case
// has a wider box, the other a wider message.
TEST_F(MessageDlgTest, CheckBoxWidthNegotiation) {
    struct Case {
        const char* message;
        const char* check;
    };
    const Case cases[] = {
        {"Short", "Do not show this message again when the program starts"},
        {"A much longer message that certainly is wider than the check box caption beside it", "Again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TqelMessageDlg dlg(nullptr);
        dlg.SetDlgType(mtCustom);
        dlg.GetMessage()->SetText(c.message);
        dlg.SetCheckBoxVisible(true);
        dlg.SetCheckBoxCaption(c.check);
        OnModal([&](TCustomForm* f) {
            auto* box = dynamic_cast<TqelCheckBox*>(f->FindComponent("CheckBox"));
            auto* label = dynamic_cast<TLabel*>(f->FindComponent("Message"));
            ASSERT_NE(box, nullptr);
            const auto& m = dlg.Metrics();
            EXPECT_EQ(box->GetLeft(), label->GetLeft());
            // The box sits one vertical spacing below the text area.
            EXPECT_EQ(box->GetTop(), m.TextHeight + m.VertMargin + m.VertSpacing);
            // The text area is as wide as the wider of the two; the box never beyond it.
            EXPECT_EQ(m.TextWidth, std::max(label->GetWidth(), box->GetWidth()));
            EXPECT_LE(box->GetWidth(), m.TextWidth);
            // The buttons sit on the row below the check box.
            for (TButton* b : Buttons(f))
                EXPECT_EQ(b->GetTop(), box->GetTop() + box->GetHeight() + m.VertSpacing);
            // The form grows by the box's height plus one more spacing.
            EXPECT_EQ(f->GetClientHeight(), m.TextHeight + m.ButtonHeight + m.VertSpacing + 2 * m.VertMargin +
                                                box->GetHeight() + m.VertSpacing);
            f->SetModalResult(mrOk);
        });
        dlg.Execute();
    }
}

// Checks when the remembered answer applies, and that OnChecked fires only when a click changes
// the box.
TEST_F(MessageDlgTest, CheckBoxResultShortCutAndOnCheckedOnlyOnAChange) {
    TqelMessageDlg dlg(nullptr);
    dlg.SetCheckBoxCaption("Don't ask again");
    int shown = 0, checkedEvents = 0;
    OnModal([&](TCustomForm* f) {
        ++shown;
        // The click happens only when the form has a box named CheckBox.
        if (auto* box = dynamic_cast<TqelCheckBox*>(f->FindComponent("CheckBox"))) ClickControl(box, 5, 5);
        f->SetModalResult(mrOk);
    });
    dlg.SetOnChecked(TNotifyEvent([&](TObject* s) {
        ++checkedEvents;
        EXPECT_EQ(s, &dlg);
        // The usual use: remember the answer while the box is ticked (the result is known by then).
        dlg.SetCheckBoxResult(dlg.GetChecked() ? dlg.ModalResult() : 0);
    }));
    // Hidden check box: the remembered answer does not apply.
    dlg.SetCheckBoxResult(mrYes);
    EXPECT_EQ(dlg.Execute(), mrOk);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(checkedEvents, 0);
    dlg.SetCheckBoxResult(0);
    dlg.SetCheckBoxVisible(true);
    // The click ticks the box. The handler then stores mrOk, since the result is already known
    // when OnChecked runs.
    EXPECT_EQ(dlg.Execute(), mrOk); // the click ticks the box
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(dlg.GetChecked());
    EXPECT_EQ(checkedEvents, 1);
    EXPECT_EQ(dlg.GetCheckBoxResult(), mrOk);
    // Now answered without showing anything.
    EXPECT_EQ(dlg.Execute(), mrOk);
    EXPECT_EQ(shown, 2);
    // Reset: shown again; no click leaves the state, so no event.
    dlg.SetCheckBoxResult(0);
    OnModal([&](TCustomForm* f) {
        ++shown;
        f->SetModalResult(mrCancel);
    });
    EXPECT_EQ(dlg.Execute(), mrCancel);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(checkedEvents, 1);
}

// Setting one coordinate makes placement custom while the other stays at -1. Going back to screen
// centre resets both to -1.
TEST_F(MessageDlgTest, PositionSettersAndPlacement) {
    TqelMessageDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetDlgPosition(), qppScreenCenter);
    dlg.SetDlgTop(40);
    EXPECT_EQ(dlg.GetDlgPosition(), qppCustom);
    EXPECT_EQ(dlg.GetDlgLeft(), -1);
    dlg.SetDlgLeft(30);
    TRect bounds;
    OnModal([&](TCustomForm* f) {
        bounds = f->BoundsRect();
        f->SetModalResult(mrOk);
    });
    dlg.Execute();
    EXPECT_EQ(bounds.TopLeft(), (TPoint{30, 40}));
    dlg.SetDlgPosition(qppScreenCenter);
    EXPECT_EQ(dlg.GetDlgLeft(), -1);
    EXPECT_EQ(dlg.GetDlgTop(), -1);
    dlg.Execute();
    // The expected centre assumes the harness screen is 1024 x 768.
    EXPECT_EQ(bounds.Left, (1024 - bounds.Width()) / 2);
    EXPECT_EQ(bounds.Top, (768 - bounds.Height()) / 2);
    // Main-form centre; the active-form centre falls back to it.
    TForm* main = NewForm();
    // SetBounds takes left, top, width and height. The dialog is expected at 101 + (601 - its
    // width) / 2 across and 51 + (401 - its height) / 2 down.
    main->SetBounds(101, 51, 601, 401);
    Application->SetMainForm(main);
    for (TqelPopupPosition p : {qppMainFormCenter, qppActiveFormCenter}) {
        dlg.SetDlgPosition(p);
        dlg.Execute();
        EXPECT_EQ(bounds.Left, 101 + (601 - bounds.Width()) / 2);
        EXPECT_EQ(bounds.Top, 51 + (401 - bounds.Height()) / 2);
    }
    // Clears the main form so later tests do not centre on it.
    Application->SetMainForm(nullptr);
}

// ---- progress dialog ------------------------------------------------------------------------------------

struct ProgressRun {
    std::vector<int> counts;
    std::vector<std::string> texts;
    int timeouts = 0;
};

// The count starts at Max for a negative step and at Min otherwise, and ends on the first tick
// that reaches or passes the other end. For 10..20 step -3 it goes 20, 17, 14, 11, 8, which is
// four ticks. For 150..300 step 50 it goes 200, 250, 300.
TEST_F(MessageDlgTest, ProgressDialogCountsToTheEnd) {
    struct Case {
        int min, max, step;
        int ticks;      // ticks until the dialog ends
        int firstCount; // count shown before the first tick
        int lastCount;
    };
    const Case cases[] = {
        {0, 60, -1, 60, 60, 0},
        {0, 5, 1, 5, 0, 5},
        {10, 20, -3, 4, 20, 8},
        {150, 300, 50, 3, 150, 300}, // Min and Max in either order on the bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " step " << c.step);
        TqelProgressDlg dlg(nullptr);
        dlg.SetMin(c.min);
        dlg.SetMax(c.max);
        dlg.SetStep(c.step);
        dlg.GetMessage()->SetText("Closing in %d seconds");
        ProgressRun run;
        dlg.SetOnTimer(TNotifyEvent([&](TObject*) { run.counts.push_back(dlg.Count()); }));
        dlg.SetOnTimeout(TNotifyEvent([&](TObject*) { ++run.timeouts; }));
        int first = -1;
        int barPos = -1;
        OnModal([&](TCustomForm* f) {
            first = dlg.Count();
            EXPECT_EQ(dlg.MessageLabel()->GetCaption(), "Closing in " + std::to_string(first) + " seconds");
            ASSERT_NE(dlg.ProgressBar(), nullptr);
            EXPECT_EQ(dlg.ProgressBar()->GetMin(), c.min);
            EXPECT_EQ(dlg.ProgressBar()->GetMax(), c.max);
            // One tick per 1000 ms. The loop ends when the timeout sets the result; 200 passes
            // bound it if it never does.
            for (int i = 0; i < 200 && f->GetModalResult() == 0; ++i) {
                AdvanceClock(1000);
                ProcessMessages();
                barPos = dlg.ProgressBar() ? dlg.ProgressBar()->GetPosition() : barPos;
            }
        });
        EXPECT_EQ(dlg.Execute(), mrTimeout);
        EXPECT_EQ(first, c.firstCount);
        ASSERT_EQ(static_cast<int>(run.counts.size()), c.ticks);
        EXPECT_EQ(run.counts.back(), c.lastCount);
        EXPECT_EQ(run.counts.front(), c.firstCount + c.step);
        EXPECT_EQ(run.timeouts, 1);
        EXPECT_EQ(dlg.ModalResult(), mrTimeout);
        // After the end, the dialog returns mrTimeout, fires OnTimeout once and frees its timer.
        EXPECT_EQ(dlg.Timer(), nullptr);
    }
}

// With the defaults the count starts at 60 and steps down, and the first tick comes at exactly
// 1000 ms.
TEST_F(MessageDlgTest, ProgressDialogAnsweredBeforeTheEndHasNoTimeout) {
    TqelProgressDlg dlg(nullptr);
    int timeouts = 0, ticks = 0;
    dlg.SetOnTimeout(TNotifyEvent([&](TObject*) { ++timeouts; }));
    dlg.SetOnTimer(TNotifyEvent([&](TObject*) { ++ticks; }));
    OnModal([&](TCustomForm* f) {
        AdvanceClock(999);
        ProcessMessages();
        EXPECT_EQ(ticks, 0);
        AdvanceClock(1);
        ProcessMessages();
        EXPECT_EQ(ticks, 1);
        EXPECT_EQ(dlg.Count(), 59);
        PressKey(VK_ESCAPE);
        EXPECT_NE(f->GetModalResult(), 0);
    });
    EXPECT_EQ(dlg.Execute(), mrCancel);
    EXPECT_EQ(timeouts, 0);
    // The timer stops with the dialog: time passing afterwards runs nothing.
    AdvanceClock(5000);
    ProcessMessages();
    EXPECT_EQ(ticks, 1);
}

// A visible bar is created between the margins, and the buttons move below it. A hidden bar is not
// created at all.
TEST_F(MessageDlgTest, ProgressBarGrowsTheFormAndMovesTheButtons) {
    int withBar = 0, without = 0, buttonTop = 0, barBottom = 0;
    for (bool visible : {true, false}) {
        TqelProgressDlg dlg(nullptr);
        dlg.SetProgressBarVisible(visible);
        OnModal([&](TCustomForm* f) {
            (visible ? withBar : without) = f->GetHeight();
            if (visible) {
                TProgressBar* bar = dlg.ProgressBar();
                ASSERT_NE(bar, nullptr);
                EXPECT_EQ(bar->GetName(), "ProgressBar");
                EXPECT_EQ(bar->GetLeft(), dlg.Metrics().HorzMargin);
                EXPECT_EQ(bar->GetWidth(), f->GetClientWidth() - 2 * dlg.Metrics().HorzMargin);
                barBottom = bar->GetTop() + bar->GetHeight();
                buttonTop = Button(f, "OK")->GetTop();
            } else {
                EXPECT_EQ(f->FindComponent("ProgressBar"), nullptr);
            }
            f->SetModalResult(mrOk);
        });
        dlg.Execute();
        if (visible) {
            EXPECT_EQ(buttonTop, barBottom + dlg.Metrics().VertSpacing);
        }
    }
    EXPECT_GT(withBar, without);
}

// Only a message with a single %d is formatted. Any other percent code leaves the text as it
// stands, with no error shown.
TEST_F(MessageDlgTest, MessageWithOtherPercentCodesShowsItsRawText) {
    struct Case {
        const char* message;
        const char* shown; // at count 60
    };
    const Case cases[] = {
        {"%d seconds left", "60 seconds left"},
        {"100% done", "100% done"},
        {"%s left", "%s left"},
        {"%d of %d", "%d of %d"},
        {"50%% of %d", "50% of 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TqelProgressDlg dlg(nullptr);
        dlg.GetMessage()->SetText(c.message);
        std::string first, afterTick;
        OnModal([&](TCustomForm* f) {
            first = dlg.MessageLabel()->GetCaption();
            AdvanceClock(1000);
            ProcessMessages();
            afterTick = dlg.MessageLabel()->GetCaption();
            f->SetModalResult(mrOk);
        });
        EXPECT_NO_THROW(dlg.Execute());
        EXPECT_EQ(first, c.shown);
        EXPECT_EQ(dlg.Count(), 59);
        // An empty last error means the failed formatting was handled without showing an error.
        EXPECT_EQ(Application->LastShownError(), "");
        (void)afterTick;
    }
}

// Assign copies every setting, the custom placement and the event handlers; the copied handler
// still reaches a's counter.
TEST_F(MessageDlgTest, AssignCopiesSettingsAndEvents) {
    TqelProgressDlg a(nullptr), b(nullptr);
    a.SetButtons({mbAbort});
    a.GetButtonCaptions()->SetText("Stop");
    a.SetCaption("C");
    a.SetCheckBoxVisible(true);
    a.SetChecked(true);
    a.SetCheckBoxResult(mrAbort);
    a.SetDlgLeft(5);
    a.SetDlgType(mtError);
    a.SetMax(9);
    a.SetStep(2);
    a.SetTimerInterval(50);
    int fired = 0;
    a.SetOnTimeout(TNotifyEvent([&](TObject*) { ++fired; }));
    b.Assign(&a);
    EXPECT_EQ(b.GetButtons(), TMsgDlgButtons{mbAbort});
    EXPECT_EQ(b.GetButtonCaptions()->Get(0), "Stop");
    EXPECT_EQ(b.GetCaption(), "C");
    EXPECT_TRUE(b.GetChecked());
    EXPECT_EQ(b.GetCheckBoxResult(), mrAbort);
    EXPECT_EQ(b.GetDlgPosition(), qppCustom);
    EXPECT_EQ(b.GetDlgLeft(), 5);
    EXPECT_EQ(b.GetDlgType(), mtError);
    EXPECT_EQ(b.GetMax(), 9);
    EXPECT_EQ(b.GetStep(), 2);
    EXPECT_EQ(b.GetTimerInterval(), 50u);
    b.GetOnTimeout()(&b);
    EXPECT_EQ(fired, 1);
}

TEST_F(MessageDlgTest, ProgressMessageFitsEveryCountItShows) {
    struct Case {
        const char* message;
        int min, max, step;
    };
    const Case cases[] = {
        {"Please leave the building within %d seconds.", 0, 100000, -1},
        {"Counting up: %d", -250000, 0, 1},
        {"%d", 0, 1000000, -1},
        {"100% done in a moment", 0, 99999, -1}, // shown as it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TqelProgressDlg dlg(nullptr);
        dlg.GetMessage()->SetText(c.message);
        dlg.SetMin(c.min);
        dlg.SetMax(c.max);
        dlg.SetStep(c.step);
        bool seen = false;
        OnModal([&](TCustomForm* f) {
            seen = true;
            TLabel* label = dlg.MessageLabel();
            ASSERT_NE(label, nullptr);
            TBitmap measure;
            measure.GetCanvas()->GetFont()->Assign(label->GetFont());
            const int line = measure.GetCanvas()->TextHeight("Xg");
            // Whichever end of the range the count stands at, the text stays on the label's one line.
            for (int count : {c.min, c.max}) {
                std::string shown;
                try {
                    // The text shown is worked out as the dialog does: formatted with the count,
                    // or the raw text when formatting fails.
                    shown = Format(c.message, {count});
                } catch (const EConvertError&) {
                    shown = c.message;
                }
                TRect r{0, 0, label->GetWidth(), 0};
                // DT_CALCRECT with word break measures at the label's width. More than one line's
                // height would mean the text wraps.
                DrawText(measure.GetCanvas()->GetHandle(), shown, &r,
                         DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
                EXPECT_LE(r.Height(), label->GetHeight()) << shown;
                EXPECT_EQ(r.Height(), line) << shown;
            }
            f->SetModalResult(mrOk);
        });
        dlg.Execute();
        EXPECT_TRUE(seen);
    }
    // Removes the hook so no script from this file runs in later tests.
    Application->SetOnModalBegin(nullptr);
}

TEST_F(MessageDlgTest, Snapshots) {
    TqelMessageDlg dlg(nullptr);
    dlg.SetButtons({mbYes, mbNo, mbCancel});
    dlg.GetButtonCaptions()->SetText("Definitely\nProbably\nNot sure");
    dlg.GetMessage()->SetText("Do you like the message dialog?");
    dlg.SetCheckBoxVisible(true);
    dlg.SetCheckBoxCaption("Don't ask me again");
    dlg.SetDlgType(mtConfirmation);
    OnModal([&](TCustomForm* f) {
        ProcessMessages();
        SaveSnapshot(SnapshotPath("message_dialog.png"));
        f->SetModalResult(mrOk);
    });
    dlg.Execute();
    TqelProgressDlg progress(nullptr);
    progress.SetCaption("Fire Drill");
    progress.GetMessage()->SetText("Leave the building in %d seconds.");
    progress.SetDlgType(mtInformation);
    OnModal([&](TCustomForm* f) {
        for (int i = 0; i < 3; ++i) {
            AdvanceClock(1000);
            ProcessMessages();
        }
        SaveSnapshot(SnapshotPath("progress_dialog.png"));
        f->SetModalResult(mrOk);
    });
    progress.Execute();
    // Three ticks from 60 leave the count at 57.
    EXPECT_EQ(progress.Count(), 57);
}

} // namespace
} // namespace qel
