// The button bar on the headless desktop: layout, the page-switch animation on the manual clock,
// page insertion, removal, moves and hiding, keys, renaming and streaming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buttons/button_bar.h"
#include "platform/core/exceptions.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// A borderless bar of 200 by 220 gets three pages captioned Page&0 to Page&2; the & marks the Alt
// accelerator digit used by the key test.
class ButtonBarTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 360);
        Bar = Make<TqelButtonBar>(Form, "Bar", TRect(10, 10, 210, 230));
        Bar->SetBorderStyle(bsNone);
        for (int i = 0; i < 3; ++i) AddPage("Page&" + std::to_string(i));
        Form->Show();
        ProcessMessages();
        // Each animation step is recorded, then the clock moves to its deadline.
        SetBarStepWait([this](uint32_t deadline) {
            Deadlines.push_back(deadline);
            std::vector<int> tops;
            for (int i = 0; i < Bar->PageCount(); ++i) tops.push_back(Bar->Buttons(i)->GetTop());
            StepTops.push_back(tops);
            if (OnStep) OnStep();
            // The clock only moves forward; since the difference is unsigned, a deadline already
            // passed must not be subtracted.
            if (deadline > GetTickCount()) AdvanceClock(deadline - GetTickCount());
        });
    }
    // Cleared so a later bar never calls into this fixture's lambda.
    void TearDown() override { SetBarStepWait(nullptr); }
    // The form owns each page, and parenting it to the bar adds it there; names P0, P1 and so on
    // follow creation order.
    TqelButtonPage* AddPage(const std::string& caption) {
        auto* p = new TqelButtonPage(Form);
        p->SetName("P" + std::to_string(Pages.size()));
        p->SetCaption(caption);
        p->SetParent(Bar);
        Pages.push_back(p);
        return p;
    }
    std::vector<int> Tops() {
        std::vector<int> t;
        for (int i = 0; i < Bar->PageCount(); ++i) t.push_back(Bar->Buttons(i)->GetTop());
        return t;
    }
    TForm* Form = nullptr;
    TqelButtonBar* Bar = nullptr;
    std::vector<TqelButtonPage*> Pages;
    std::vector<uint32_t> Deadlines;
    std::vector<std::vector<int>> StepTops;
    std::function<void()> OnStep;
};

TEST_F(ButtonBarTest, FirstPageOpensAndButtonsStackAroundTheOpenPage) {
    ASSERT_EQ(Bar->GetActivePage(), Pages[0]);
    const TRect inner = Bar->InnerRect();
    ASSERT_EQ(inner, TRect(0, 0, 200, 220));
    // Page 0 open: its button on top, the others at the bottom.
    EXPECT_EQ(Tops(), (std::vector<int>{0, 220 - 42, 220 - 21}));
    EXPECT_EQ(Pages[0]->BoundsRect(), TRect(0, 21, 200, 220 - 42));
    EXPECT_TRUE(Pages[0]->GetVisible());
    EXPECT_FALSE(Pages[1]->GetVisible());
    // Distinct from any other group, shared by all three buttons.
    EXPECT_NE(Bar->Buttons(0)->GetGroupIndex(), 0);
    EXPECT_EQ(Bar->Buttons(0)->GetGroupIndex(), Bar->Buttons(2)->GetGroupIndex());
    EXPECT_EQ(Bar->Buttons(0)->GetCursor(), crHandPoint);
    EXPECT_EQ(Bar->Buttons(0)->GetStyle(), qbsMidHighlight);
}

TEST_F(ButtonBarTest, SwitchAnimatesOnTheTickClockWithTheRemainderOnTheLastStep) {
    // Opening the last page stacks all three buttons at the top (0, 21, 42), and the page fills 63
    // to 220.
    Bar->SetActivePage(Pages[2]);
    EXPECT_EQ(Tops(), (std::vector<int>{0, 21, 42}));
    EXPECT_EQ(Pages[2]->BoundsRect(), TRect(0, 63, 200, 220));
    // H = 220 - 63 = 157 over 8 steps: 19 each, the last 19 + 5; 128 / 8 = 16 ms apart.
    ASSERT_EQ(Deadlines.size(), 8u);
    // Each deadline comes 128 / 8 = 16 ms after the last.
    for (size_t k = 1; k < Deadlines.size(); ++k) EXPECT_EQ(Deadlines[k] - Deadlines[k - 1], 16u);
    std::vector<int> button1;
    for (auto& t : StepTops) button1.push_back(t[1]);
    // Button 1 travels 178 - 21 = 157: seven steps of 157 / 8 = 19, then a last one of 19 + 157 %
    // 8 = 24, ending at 21.
    EXPECT_EQ(button1, (std::vector<int>{178 - 19, 178 - 38, 178 - 57, 178 - 76, 178 - 95, 178 - 114,
                                         178 - 133, 178 - 157}));

    // Back to page 0: buttons 1 and 2 slide down to the bottom.
    Deadlines.clear();
    StepTops.clear();
    // In reverse, button 2 starts at 42, is at 61 after the first step and at 199 after the
    // eighth.
    Bar->SetActivePage(Pages[0]);
    ASSERT_EQ(StepTops.size(), 8u);
    EXPECT_EQ(StepTops[0][2], 42 + 19);
    EXPECT_EQ(StepTops[7][2], 199);
    EXPECT_EQ(Tops(), (std::vector<int>{0, 178, 199}));
}

TEST_F(ButtonBarTest, StepsAndAnimationOptions) {
    // Zero is raised to one step, and with animation on that single step still waits once.
    Bar->SetAnimationSteps(0);
    EXPECT_EQ(Bar->GetAnimationSteps(), 1);
    Bar->SetActivePage(Pages[1]);
    EXPECT_EQ(Deadlines.size(), 1u);
    Deadlines.clear();
    Bar->SetAnimationSteps(4);
    // Without animation the switch is a single move, so the hook is never called.
    Bar->SetOptions(Bar->GetOptions() - qbbAnimate);
    Bar->SetActivePage(Pages[2]);
    EXPECT_TRUE(Deadlines.empty()); // one step, no waiting
    EXPECT_EQ(Tops(), (std::vector<int>{0, 21, 42}));
    // A bar too low for its buttons switches without any animation.
    Bar->SetOptions(Bar->GetOptions() + qbbAnimate);
    // Sixty pixels cannot hold three 21-pixel buttons (63), so the switch happens at once even
    // with animation on.
    Bar->SetHeight(60);
    ProcessMessages();
    Bar->SetActivePage(Pages[0]);
    EXPECT_TRUE(Deadlines.empty());
    EXPECT_EQ(Bar->GetActivePage(), Pages[0]);
}

TEST_F(ButtonBarTest, ChangingCanRefuseAndChangeReportsOnlyRealSwitches) {
    int changes = 0;
    TqelButtonPage* asked = nullptr;
    Bar->SetOnChange([&](TObject*) { ++changes; });
    // The handler sees the page asked for and refuses only page 2; a refused switch keeps the page
    // and fires no OnChange.
    Bar->SetOnChanging([&](TObject*, TqelButtonPage* p, bool& allow) {
        asked = p;
        allow = p != Pages[2];
    });
    Bar->SetActivePage(Pages[2]);
    EXPECT_EQ(asked, Pages[2]);
    EXPECT_EQ(Bar->GetActivePage(), Pages[0]);
    EXPECT_EQ(changes, 0);
    Bar->SetActivePage(Pages[1]);
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    EXPECT_EQ(changes, 1);
    // A page of another bar is ignored.
    auto* other = Make<TqelButtonBar>(Form, "Other", TRect(220, 10, 380, 200));
    auto* foreign = new TqelButtonPage(Form);
    foreign->SetParent(other);
    // A page parented to another bar is ignored here.
    Bar->SetActivePage(foreign);
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    // Re-entrant writes during the animation are ignored.
    OnStep = [&] { Bar->SetActivePage(Pages[0]); };
    // Cleared so page 2 is no longer refused.
    Bar->SetOnChanging({});
    Bar->SetActivePage(Pages[2]);
    EXPECT_EQ(Bar->GetActivePage(), Pages[2]);
}

TEST_F(ButtonBarTest, HidingButtonsMovesToAnotherPageOrNone) {
    // Hiding the open page's button opens the next visible page. Hiding every button leaves no
    // page open, and showing one again opens it.
    Pages[0]->SetButtonVisible(false);
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    EXPECT_FALSE(Bar->Buttons(0)->GetVisible());
    Pages[2]->SetButtonVisible(false);
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    Pages[1]->SetButtonVisible(false);
    EXPECT_EQ(Bar->GetActivePage(), nullptr);
    Pages[2]->SetButtonVisible(true);
    EXPECT_EQ(Bar->GetActivePage(), Pages[2]);
}

TEST_F(ButtonBarTest, RemovingPagesOpensANeighbour) {
    Bar->SetActivePage(Pages[2]);
    // Deleting the open last page opens its neighbour, page 1.
    delete Pages[2];
    Pages.pop_back();
    EXPECT_EQ(Bar->PageCount(), 2);
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    Bar->SetActivePage(Pages[0]);
    // Unparenting removes the page from the bar and clears its Bar(). The vector still holds it at
    // index 0, so Pages[1] is the former page 1.
    Pages[0]->SetParent(nullptr);
    EXPECT_EQ(Bar->PageCount(), 1);
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    EXPECT_EQ(Pages[0]->Bar(), nullptr);
    // A parent that is not a bar is refused and the page stays where it is.
    Pages[1]->SetParent(Form);
    EXPECT_EQ(Pages[1]->GetParent(), Bar);
}

TEST_F(ButtonBarTest, RemovingPagesOrTheBarDuringTheAnimationEndsItSafely) {
    // The size guard makes a step delete the first page only once, mid-animation; the switch must
    // still end with a page open.
    OnStep = [&] {
        if (Pages.size() == 3) {
            delete Pages[0];
            Pages.erase(Pages.begin());
        }
    };
    Bar->SetActivePage(Pages[1]);
    EXPECT_EQ(Bar->PageCount(), 2);
    ASSERT_NE(Bar->GetActivePage(), nullptr);
    // Here the bar itself is deleted inside a step, so the animation must stop without touching
    // it, and the fixture's pointer is cleared afterwards.
    OnStep = [&] { delete Bar; };
    Bar->SetActivePage(Bar->GetActivePage() == Pages[0] ? Pages[1] : Pages[0]);
    Bar = nullptr;
    OnStep = nullptr;
    // After pending messages are pumped, the form no longer finds a component named Bar.
    ProcessMessages();
    EXPECT_EQ(Form->FindComponent("Bar"), nullptr);
}

TEST_F(ButtonBarTest, PageIndexMovesPagesAndBadValuesRaise) {
    // Moving P2 to index 0 shifts P0 to 1, and the buttons are reordered with the pages.
    Pages[2]->SetPageIndex(0);
    EXPECT_EQ(Bar->Pages(0), Pages[2]);
    EXPECT_EQ(Bar->Buttons(0)->Page(), Pages[2]);
    EXPECT_EQ(Pages[0]->GetPageIndex(), 1);
    try {
        // Valid indexes run from 0 to PageCount - 1; a bad value raises EListError and leaves the
        // index unchanged.
        Pages[0]->SetPageIndex(3);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "3 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
    }
    EXPECT_EQ(Pages[0]->GetPageIndex(), 1);
    try {
        // A negative height raises and keeps the default of 21; a valid height is applied to the
        // buttons.
        Bar->SetButtonHeight(-1);
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "TqelButtonBar property out of range");
    }
    EXPECT_EQ(Bar->GetButtonHeight(), 21);
    Bar->SetButtonHeight(30);
    EXPECT_EQ(Bar->Buttons(1)->GetHeight(), 30);
}

TEST_F(ButtonBarTest, ButtonDownOptionLatchesTheOpenPagesButton) {
    // Without qbbButtonDown a click opens the page, but no button stays down.
    ClickControl(Bar->Buttons(1), 20, 5);
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Bar->Buttons(i)->GetDown());
    // Turning the option on latches the open page's button at once. Clicking it again keeps it
    // down, and opening another page moves the latch.
    Bar->SetOptions(Bar->GetOptions() + qbbButtonDown);
    EXPECT_TRUE(Bar->Buttons(1)->GetDown());
    ClickControl(Bar->Buttons(1), 20, 5);
    EXPECT_TRUE(Bar->Buttons(1)->GetDown());
    ClickControl(Bar->Buttons(2), 20, 5);
    EXPECT_TRUE(Bar->Buttons(2)->GetDown());
    EXPECT_FALSE(Bar->Buttons(1)->GetDown());
}

TEST_F(ButtonBarTest, HotTrackingOpensPagesOnHover) {
    // With the default options, hovering a button opens its page.
    MouseMoveTo(Bar->Buttons(2), 30, 5);
    EXPECT_EQ(Bar->GetActivePage(), Pages[2]);
    // An option set of only these three turns hover opening off, but a click still opens a page.
    Bar->SetOptions(TqelButtonBarOptions{qbbAnimate, qbbDragTrack, qbbInPlaceEdit});
    MouseMoveTo(Bar->Buttons(0), 30, 5);
    EXPECT_EQ(Bar->GetActivePage(), Pages[2]);
    ClickControl(Bar->Buttons(0), 30, 5);
    EXPECT_EQ(Bar->GetActivePage(), Pages[0]);
}

TEST_F(ButtonBarTest, CtrlTabAndAltAcceleratorTurnPages) {
    auto* edit = Make<TEdit>(Pages[0], "E0", TRect(5, 5, 100, 25));
    Make<TEdit>(Pages[1], "E1", TRect(5, 5, 100, 25));
    ProcessMessages();
    // Focus is put in an edit on page 0 before the keys are sent.
    edit->SetFocus();
    ProcessMessages();
    PressKey(VK_TAB, TShiftState{ssCtrl});
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    // Ctrl+Shift+Tab goes back and wraps from page 0 to page 2.
    PressKey(VK_TAB, TShiftState{ssCtrl, ssShift});
    EXPECT_EQ(Bar->GetActivePage(), Pages[0]);
    PressKey(VK_TAB, TShiftState{ssCtrl, ssShift});
    EXPECT_EQ(Bar->GetActivePage(), Pages[2]);
    // Alt+1 matches the & accelerator in Page&1.
    AltKey('1');
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
    // A hidden button's accelerator is ignored, so Alt+0 leaves page 1 open.
    Pages[0]->SetButtonVisible(false);
    AltKey('0');
    EXPECT_EQ(Bar->GetActivePage(), Pages[1]);
}

TEST_F(ButtonBarTest, RightClickRenamesInPlace) {
    // The handler gets the edited text by reference and appends "!", so the stored caption is the
    // typed text plus "!".
    Pages[1]->SetOnRename([](TObject*, std::string& text) { text += "!"; });
    // Opened first: hovering its button would open it and slide the button away from the click.
    Bar->SetActivePage(Pages[1]);
    TPoint p = Bar->Buttons(1)->ClientToScreen({30, 5});
    // A right click on button 1 starts the in-place edit; End then x appends to "Page&1", and
    // Enter commits.
    Input::Click(p.X, p.Y, 1);
    Input::Key(VK_END);
    Input::Text("x");
    Input::Key(VK_RETURN);
    ProcessMessages();
    EXPECT_EQ(Pages[1]->GetCaption(), "Page&1x!");
    EXPECT_EQ(Bar->Buttons(1)->GetCaption(), "Page&1x!");
    EXPECT_FALSE(Bar->Editing());
    // The manual clock moves one second before the next click.
    AdvanceClock(1000);
    Input::Click(p.X, p.Y, 1);
    Input::Text("zzz");
    // Escape cancels the edit, so the typed "zzz" is dropped and the caption stays.
    Input::Key(VK_ESCAPE);
    ProcessMessages();
    EXPECT_EQ(Pages[1]->GetCaption(), "Page&1x!");
}

TEST_F(ButtonBarTest, PagesStreamInPageOrderWithTheOpenPage) {
    // After the move the page order is P2, P0, P1, and the stream must follow that order and name
    // the open page.
    Pages[2]->SetPageIndex(0);
    Bar->SetActivePage(Pages[1]);
    const std::string text = WriteComponent(Form);
    const size_t a = text.find("object P2"), b = text.find("object P0"), c = text.find("object P1");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(text.find("ActivePage = P1"), std::string::npos);
    // The bar's buttons are not written; the loaded bar has buttons for its pages all the same.
    EXPECT_EQ(text.find("TqelBarBtn"), std::string::npos);

    // A new empty form created with CreateNew receives the streamed text.
    TForm* copy = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    Track(copy);
    ReadComponentText(text, copy);
    auto* bar = static_cast<TqelButtonBar*>(copy->FindComponent("Bar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->PageCount(), 3);
    EXPECT_EQ(bar->Pages(0)->GetName(), "P2");
    EXPECT_EQ(bar->Pages(2)->GetName(), "P1");
    ASSERT_NE(bar->GetActivePage(), nullptr);
    EXPECT_EQ(bar->GetActivePage()->GetName(), "P1");
    // The first button of the loaded bar takes its caption from P2.
    EXPECT_EQ(bar->Buttons(0)->GetCaption(), "Page&2");
}

} // namespace
} // namespace qel
