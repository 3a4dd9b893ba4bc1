/*
 * Tests AnimateControl's step-by-step SetBounds sequence on a manual clock, then
 * TqelAnimationFrame with its TqelPage children, which create, embed and dispose of hosted forms
 * as the active page changes. TBoundsRecorder logs each placement with its tick. The TPageTestForm
 * family counts live instances and activations and can refuse to close. PageFrameTest builds a
 * borderless host holding one client-aligned frame with three pages, so a window animation runs in
 * four 25 ms steps; tests that need a shown form call ShowHost first. Custom animation pumps
 * advance the clock one tick at a time so a test can watch or interrupt a running animation.
 */
#define QEL_TEST_ANIMATION_PUMP
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/page_frame.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/windows/backend.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {

// A control that records every SetBounds with the tick count at which it happened.
class TBoundsRecorder : public TGraphicControl {
    QEL_CLASS(TBoundsRecorder, TGraphicControl)
    using TGraphicControl::TGraphicControl;
    struct Entry {
        TqelBounds Bounds;
        uint32_t Tick;
    };
    // Entries are appended in call order, so after AnimateControl the last entry is the final
    // placement; the tick is read before the base SetBounds runs.
    std::vector<Entry> Log;
    void SetBounds(int left, int top, int width, int height) override {
        Log.push_back({{left, top, width, height}, GetTickCount()});
        TGraphicControl::SetBounds(left, top, width, height);
    }
};
QEL_IMPLEMENT_CLASS(TBoundsRecorder)

// Hosted forms of the tests, counting how many exist.
class TPageTestForm : public TForm {
    QEL_CLASS(TPageTestForm, TForm)
    explicit TPageTestForm(TComponent* owner) : TForm(owner) { ++Alive; }
    ~TPageTestForm() override { --Alive; }
    static int Alive;
    bool AllowClose = true;
    int Activations = 0, Deactivations = 0;
    // Setting AllowClose to false makes the close query fail, which must leave the old page
    // active; otherwise the base form decides.
    bool CloseQuery() override { return AllowClose && TForm::CloseQuery(); }
    // Counts activation and deactivation messages, then passes every message on so the form still
    // behaves normally.
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_ACTIVATE) ++Activations;
        if (m.Msg == CM_DEACTIVATE) ++Deactivations;
        TForm::Dispatch(m);
    }
};
int TPageTestForm::Alive = 0;
class TPageTestFormB : public TPageTestForm {
    QEL_CLASS(TPageTestFormB, TPageTestForm)
    using TPageTestForm::TPageTestForm;
};
// A hosted form with a field that takes the keyboard.
class TPageFocusForm : public TPageTestForm {
    QEL_CLASS(TPageFocusForm, TPageTestForm)
    explicit TPageFocusForm(TComponent* owner) : TPageTestForm(owner) {
        // Owned and parented by the form, so it goes when the form goes; the focus test expects
        // the keyboard to land in this field after a page change.
        Field = new TEdit(this);
        Field->SetParent(this);
        Field->SetBounds(10, 10, 100, 21);
        Field->SetTabStop(true);
    }
    TEdit* Field = nullptr;
};
// The tests expect FormName "PageTestFormB" to yield a form whose ClassName is "TPageTestFormB",
// so pages find these classes by name without the leading T.
QEL_IMPLEMENT_CLASS(TPageTestForm)
QEL_IMPLEMENT_CLASS(TPageTestFormB)
QEL_IMPLEMENT_CLASS(TPageFocusForm)

namespace {

using testing_support::DesktopTest;

// ---- AnimateControl
// ----------------------------------------------------------------------------------------

struct StyleRow {
    TqelWindowAnimationStyle Style;
    TqelBounds Start; // for final (L=2, T=3, W=100, H=60) and start size (SW=10, SH=6)
};

// Move styles keep the final size and start off to one side, e.g. MoveDown's top -57 is the final
// top 3 less the height 60; Size styles start at the start size, e.g. SizeLeft's left 90 is the
// final width 100 less the start width 10.
const StyleRow kStyles[] = {
    {qwaMoveDown, {2, -57, 100, 60}},        {qwaMoveUp, {2, 60, 100, 60}},
    {qwaMoveRight, {-98, 3, 100, 60}},       {qwaMoveLeft, {100, 3, 100, 60}},
    {qwaMoveRightDown, {-98, -57, 100, 60}}, {qwaMoveRightUp, {-98, 60, 100, 60}},
    {qwaMoveLeftDown, {100, -57, 100, 60}},  {qwaMoveLeftUp, {100, 60, 100, 60}},
    {qwaSizeDown, {2, 3, 100, 6}},           {qwaSizeUp, {2, 54, 100, 6}},
    {qwaSizeRight, {2, 3, 10, 60}},          {qwaSizeLeft, {90, 3, 10, 60}},
    {qwaSizeRightDown, {2, 3, 10, 6}},       {qwaSizeRightUp, {2, 54, 10, 6}},
    {qwaSizeLeftDown, {90, 3, 10, 6}},       {qwaSizeLeftUp, {90, 54, 10, 6}},
};

class AnimateTest : public DesktopTest {};

TEST_F(AnimateTest, EveryStyleRecordsItsSetBoundsSequence) {
    const TqelBounds final{2, 3, 100, 60};
    const TqelBounds start{2, 3, 10, 6};
    for (const StyleRow& row : kStyles) {
        TBoundsRecorder rec(nullptr);
        EXPECT_EQ(AnimationStartBounds(row.Style, start, final), row.Start)
            << EnumInfo<TqelWindowAnimationStyle>().NameOf(row.Style);
        // 100 ms in 3 steps: three interpolated placements plus the exact final one, four entries
        // in all.
        ASSERT_TRUE(AnimateControl(&rec, start, final, row.Style, 100, 3));
        ASSERT_EQ(rec.Log.size(), 4u);
        // Each step adds (final - start) div steps, truncated toward zero; then the final bounds exactly.
        TqelBounds cur = row.Start;
        // For qwaMoveDown the top goes from -57 to 3, 60 / 3 = 20 per step, giving -37, -17 and 3;
        // for qwaSizeRight the width goes from 10 to 100 in steps of 30.
        for (int i = 0; i < 3; ++i) {
            cur.Left += (final.Left - row.Start.Left) / 3;
            cur.Top += (final.Top - row.Start.Top) / 3;
            cur.Width += (final.Width - row.Start.Width) / 3;
            cur.Height += (final.Height - row.Start.Height) / 3;
            EXPECT_EQ(rec.Log[static_cast<size_t>(i)].Bounds, cur) << row.Style << " step " << i;
        }
        EXPECT_EQ(rec.Log.back().Bounds, final);
    }
}

TEST_F(AnimateTest, TruncationTowardZeroForNegativeDistances) {
    TBoundsRecorder rec(nullptr);
    // MoveUp from top 60 to top 3 in 4 steps: -57 div 4 = -14 (not -15).
    AnimateControl(&rec, {2, 3, 10, 6}, {2, 3, 100, 60}, qwaMoveUp, 40, 4);
    ASSERT_EQ(rec.Log.size(), 5u);
    // After one step 60 - 14 = 46; after four 60 - 56 = 4, one short of the target, so the final
    // placement supplies the remainder.
    EXPECT_EQ(rec.Log[0].Bounds.Top, 46);
    EXPECT_EQ(rec.Log[3].Bounds.Top, 4);
    EXPECT_EQ(rec.Log[4].Bounds.Top, 3);
}

struct TimingRow {
    unsigned Steps, Time, StepTime;
};

TEST_F(AnimateTest, StepCountAndTimingOnTheManualClock) {
    // StepTime is Time / Steps truncated: 250 / 20 = 12, 1000 / 3 = 333, 500 / 5 = 100, so the
    // remainder is never waited for and 20 steps take 240 ms, not 250.
    for (TimingRow row : {TimingRow{20, 250, 12}, TimingRow{3, 1000, 333}, TimingRow{5, 500, 100}}) {
        TBoundsRecorder rec(nullptr);
        uint32_t t0 = Now();
        AnimateControl(&rec, {0, 0, 0, 0}, {0, 0, 200, 100}, qwaMoveDown, row.Time, row.Steps);
        ASSERT_EQ(rec.Log.size(), row.Steps + 1);
        // The first placement happens at t0 with no wait; each later one, and the final one, comes
        // one step time after the previous.
        for (unsigned i = 0; i < row.Steps; ++i) EXPECT_EQ(rec.Log[i].Tick, t0 + i * row.StepTime) << i;
        EXPECT_EQ(rec.Log.back().Tick, t0 + row.Steps * row.StepTime);
    }
}

TEST_F(AnimateTest, NoStepsOrNoStylePlacesAtOnce) {
    for (auto [style, steps] : {std::pair{qwaMoveDown, 0u}, std::pair{qwaNone, 20u}}) {
        TBoundsRecorder rec(nullptr);
        uint32_t t0 = Now();
        AnimateControl(&rec, {0, 0, 0, 0}, {5, 6, 70, 80}, style, 250, steps);
        // Zero steps or qwaNone give a single placement at the final bounds with no waiting, so
        // the manual clock does not move.
        ASSERT_EQ(rec.Log.size(), 1u);
        EXPECT_EQ(rec.Log[0].Bounds, (TqelBounds{5, 6, 70, 80}));
        EXPECT_EQ(Now(), t0);
    }
}

TEST_F(AnimateTest, StopsWhenTheControlIsDestroyedDuringAStep) {
    auto* rec = new TBoundsRecorder(nullptr);
    int turns = 0;
    // The pump receives the deadline of the current wait; this one deletes the control on its
    // second turn and then runs the clock up to the deadline one tick at a time.
    SetAnimationPump([&](uint32_t deadline) {
        if (++turns == 2) {
            delete rec;
            rec = nullptr;
        }
        while (deadline > GetTickCount()) (*FClock)->Advance(1);
    });
    // AnimateControl must notice the control is gone, return false and stop waiting, so the pump
    // is never entered a third time.
    EXPECT_FALSE(AnimateControl(rec, {0, 0, 0, 0}, {0, 0, 100, 100}, qwaMoveDown, 100, 5));
    EXPECT_EQ(turns, 2);
}

// ---- frames and pages
// ------------------------------------------------------------------------------------------

class PageFrameTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Alive is static and would carry counts over from earlier tests, so it restarts here.
        TPageTestForm::Alive = 0;
        Host = static_cast<TForm*>(TCustomForm::CreateNew(Application));
        Host->SetBorderStyle(bsNone);
        Host->SetBounds(20, 20, 400, 300);
        Frame = new TqelAnimationFrame(Host);
        Frame->SetParent(Host);
        Frame->SetAlign(alClient);
        // Four steps over 100 ms give 25 ms per step, which the timing checks below rely on.
        Frame->SetAnimationSteps(4);
        Frame->SetAnimationTime(100);
        Frame->SetOnChange([this](TObject*) { ++Changes; });
        for (int i = 0; i < 3; ++i) {
            auto* p = new TqelPage(Host);
            p->SetName("Page" + std::to_string(i));
            // SetPageFrame makes the page one of the frame's pages and parents it to the frame, as
            // the parent check later expects.
            p->SetPageFrame(Frame);
            // P[1] gets the B class so a change to it can be told apart by ClassName.
            p->SetFormName(i == 1 ? "PageTestFormB" : "PageTestForm");
            P.push_back(p);
        }
    }
    void ShowHost() {
        // P[0] gets its form before the host appears; Settle then lets the pending show and paint
        // messages run.
        Frame->SetActivePage(P[0]);
        Host->Show();
        Settle();
    }
    TForm* Host = nullptr;
    TqelAnimationFrame* Frame = nullptr;
    std::vector<TqelPage*> P;
    int Changes = 0;
};

TEST_F(PageFrameTest, ShowingAPageCreatesAndEmbedsItsFormAndDestroysTheOld) {
    ShowHost();
    ASSERT_NE(P[0]->Form(), nullptr);
    EXPECT_EQ(TPageTestForm::Alive, 1);
    EXPECT_EQ(P[0]->Form()->GetParent(), P[0]);
    EXPECT_EQ(dynamic_cast<TCustomForm*>(P[0]->Form())->GetBorderStyle(), bsNone);
    // The embedded form fills its page's client area.
    EXPECT_EQ(P[0]->Form()->BoundsRect(), P[0]->ClientRect());
    int before = Changes;
    uint32_t t0 = Now();
    Frame->SetActivePage(P[1]);
    EXPECT_EQ(Frame->GetActivePage(), P[1]);
    EXPECT_EQ(Changes, before + 1);
    EXPECT_GE(Now() - t0, 100u); // four steps of 25 ms
    // With the default form actions the old page's form is destroyed, so Alive stays at one.
    EXPECT_EQ(P[0]->Form(), nullptr);
    ASSERT_NE(P[1]->Form(), nullptr);
    EXPECT_EQ(P[1]->Form()->ClassName(), "TPageTestFormB");
    EXPECT_EQ(TPageTestForm::Alive, 1);
    // The hidden page also gives up its window handle.
    EXPECT_FALSE(P[0]->HandleAllocated());
    EXPECT_FALSE(P[0]->GetVisible());
    EXPECT_TRUE(P[1]->GetVisible());
    TRect inside = Frame->ClientRect();
    // The active page fills the frame's client rect after the frame's own adjustment, not the raw
    // client rect.
    Frame->AdjustClientRect(inside);
    EXPECT_EQ(P[1]->BoundsRect(), inside);
}

TEST_F(PageFrameTest, TheActivePageOrAForeignPageChangesNothing) {
    ShowHost();
    int changing = 0;
    // Counts OnChanging calls to show that neither call below even asks for permission.
    Frame->SetOnChanging([&](TObject*, TqelPage*, bool&) { ++changing; });
    TScrollingWinControl* form = P[0]->Form();
    uint32_t t0 = Now();
    int before = Changes;
    Frame->SetActivePage(P[0]);
    // A page of a second frame cannot become this frame's active page.
    auto* other = new TqelAnimationFrame(Host);
    other->SetParent(Host);
    auto* foreign = new TqelPage(Host);
    foreign->SetPageFrame(other);
    Frame->SetActivePage(foreign);
    EXPECT_EQ(Frame->GetActivePage(), P[0]);
    EXPECT_EQ(P[0]->Form(), form);
    EXPECT_EQ(Changes, before);
    EXPECT_EQ(changing, 0);
    EXPECT_EQ(Now(), t0);
}

TEST_F(PageFrameTest, VetoesLeaveTheOldPageActive) {
    ShowHost();
    auto* form = dynamic_cast<TPageTestForm*>(P[0]->Form());
    ASSERT_NE(form, nullptr);
    // The old form's close query fails, so the change stops before the new page is shown.
    form->AllowClose = false;
    Frame->SetActivePage(P[1]);
    EXPECT_EQ(Frame->GetActivePage(), P[0]);
    EXPECT_EQ(P[0]->Form(), form);
    form->AllowClose = true;
    // OnChanging receives the page about to become active and refuses it here by name, leaving
    // other pages allowed.
    Frame->SetOnChanging([](TObject*, TqelPage* page, bool& allow) { allow = page->GetName() != "Page1"; });
    Frame->SetActivePage(P[1]);
    EXPECT_EQ(Frame->GetActivePage(), P[0]);
    Frame->SetActivePage(P[2]);
    EXPECT_EQ(Frame->GetActivePage(), P[2]);
    // OnFormChanging vetoes a new form name for the hosted form.
    P[2]->SetOnFormChanging(
        [](TObject*, const std::string& name, bool& allow) { allow = name != "PageTestFormB"; });
    P[2]->SetFormName("PageTestFormB");
    // The refused name is not stored and the hosted form is not replaced.
    EXPECT_EQ(P[2]->GetFormName(), "PageTestForm");
    EXPECT_EQ(P[2]->Form()->ClassName(), "TPageTestForm");
}

TEST_F(PageFrameTest, WithoutDestroyTheFormIsKeptAndItsWindowRecreated) {
    // Without qfaClose and qfaDestroy the page keeps its form, which GetAutoDestroy reports as
    // false.
    P[0]->SetFormActions({qfaCreate, qfaDeactivate, qfaHide});
    EXPECT_FALSE(P[0]->GetAutoDestroy());
    ShowHost();
    auto* form = dynamic_cast<TPageTestForm*>(P[0]->Form());
    ASSERT_NE(form, nullptr);
    Frame->SetActivePage(P[1]);
    EXPECT_EQ(P[0]->Form(), form);
    EXPECT_EQ(form->Deactivations, 1);
    // The kept form loses its window handle while its page is hidden.
    EXPECT_FALSE(form->HandleAllocated());
    // Two alive: P[0]'s kept form and P[1]'s new one.
    EXPECT_EQ(TPageTestForm::Alive, 2);
    Frame->SetActivePage(P[0]);
    EXPECT_EQ(P[0]->Form(), form);
    // Going back recreates the window of the same form object and shows it instead of building a
    // new form.
    EXPECT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(form->Showing());
    EXPECT_EQ(TPageTestForm::Alive, 1); // P[1]'s was destroyed, P[0]'s kept
}

TEST_F(PageFrameTest, ActivateActionActivatesTheForm) {
    // DefaultSubFormActions is expected to include activation, so the form receives at least one
    // CM_ACTIVATE.
    P[1]->SetFormActions(DefaultSubFormActions);
    ShowHost();
    Frame->SetActivePage(P[1]);
    auto* form = dynamic_cast<TPageTestForm*>(P[1]->Form());
    ASSERT_NE(form, nullptr);
    EXPECT_GE(form->Activations, 1);
}

TEST_F(PageFrameTest, FormNameErrors) {
    ShowHost();
    auto* page = new TqelPage(Host);
    page->SetPageFrame(Frame);
    try {
        // A page with an empty FormName cannot build a form; the exception text is checked
        // exactly.
        page->NewForm();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "FormName expected");
    }
    EXPECT_THROW(page->FindExistingForm(), Exception);
    page->SetFormName("NoSuchDemoForm");
    // An unknown class name only surfaces when the page is activated and has to build its form.
    EXPECT_THROW(Frame->SetActivePage(page), EClassNotFound);
}

TEST_F(PageFrameTest, PageIndexMovesAndRejects) {
    EXPECT_EQ(P[2]->GetPageIndex(), 2);
    // Moving P[2] to the front shifts each of the others up by one.
    P[2]->SetPageIndex(0);
    EXPECT_EQ(Frame->Pages(0), P[2]);
    EXPECT_EQ(P[0]->GetPageIndex(), 1);
    try {
        P[0]->SetPageIndex(5);
        FAIL() << "no exception";
    } catch (const EListError& e) {
        // The message names the allowed range, 0 to PageCount - 1.
        EXPECT_EQ(e.Message(), "5 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
    }
    EXPECT_THROW(P[0]->SetPageIndex(-1), EListError);
}

TEST_F(PageFrameTest, RemovingAPageSelectsThePageAtItsIndex) {
    ShowHost();
    Frame->SetActivePage(P[2]);
    delete P[0]; // not the active page: the page now at index 0 becomes active
    EXPECT_EQ(Frame->PageCount(), 2);
    EXPECT_EQ(Frame->GetActivePage(), P[1]);
    delete P[2]; // the last page: the new last one
    EXPECT_EQ(Frame->GetActivePage(), P[1]);
    EXPECT_EQ(Frame->PageCount(), 1);
    delete P[1];
    EXPECT_EQ(Frame->GetActivePage(), nullptr);
    // Deleting a page also disposes of its hosted form, so none is left alive.
    EXPECT_EQ(TPageTestForm::Alive, 0);
}

TEST_F(PageFrameTest, PagesLiveOnlyInFramesAndContentRectFollowsTheEdges) {
    auto* panel = new TPanel(Host);
    panel->SetParent(Host);
    // A page may only sit in a frame; the attempt throws EAbort and leaves the parent as it was.
    EXPECT_THROW(P[0]->SetParent(panel), EAbort);
    EXPECT_EQ(P[0]->GetParent(), Frame);
    Frame->SetAlign(alNone);
    Frame->SetBounds(0, 0, 200, 100);
    Frame->SetBevelWidth(2);
    Frame->SetBorderWidth(1);
    // A bevel of 2 plus a border of 1 inset every edge by 3, so 200 x 100 becomes 3..197 by 3..97.
    EXPECT_EQ(Frame->ContentRect(), (TRect{3, 3, 197, 97}));
    Frame->SetBevelEdges({beTop});
    // With a bevel on the top edge only, only the top is inset, still by 3.
    EXPECT_EQ(Frame->ContentRect(), (TRect{0, 3, 200, 100}));
    Frame->SetBevelOuter(bvNone);
    // Without the outer bevel the top inset drops to 1.
    EXPECT_EQ(Frame->ContentRect(), (TRect{0, 1, 200, 100}));
}

TEST_F(PageFrameTest, MoveUpStartsTheNewPageAtTheContentHeight) {
    // With no bevel the content height is the full 300 of the borderless host.
    Frame->SetBevelOuter(bvNone);
    Frame->SetAnimation(qwaMoveUp);
    ShowHost();
    std::vector<int> tops;
    int turns = 0;
    SetAnimationPump([&](uint32_t deadline) {
        // Records P[1]'s top at the first wait, that is after the first animated placement.
        if (turns++ == 0) tops.push_back(P[1]->GetTop());
        while (deadline > GetTickCount()) (*FClock)->Advance(1);
    });
    Frame->SetActivePage(P[1]);
    ASSERT_EQ(tops.size(), 1u);
    // Start top = content height (300), first step moves by -300 div 4.
    EXPECT_EQ(tops[0], 300 - 75);
    EXPECT_EQ(P[1]->GetTop(), 0);
}

// The shown form takes the keyboard after a page change, whether or not its page activates it, for
// window animations and transitions alike; typed keys reach its field.
TEST_F(PageFrameTest, FocusLandsInTheNewFormAfterAPageChange) {
    struct Row {
        const char* What;
        bool Activate;
        bool Transition;
    };
    const Row rows[] = {
        {"animation, activate", true, false},
        {"animation, no activate", false, false},
        {"transition, activate", true, true},
        {"transition, no activate", false, true},
    };
    testing_support::TClockDriver driver(**FClock);
    // Every page hosts a form with a focusable field.
    for (int i = 0; i < 3; ++i) P[static_cast<size_t>(i)]->SetFormName("PageFocusForm");
    ShowHost();
    Frame->GetTransition()->SetEffect(qtfWipeDown);
    Frame->GetTransition()->SetEffectSpeed(20);
    size_t next = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TqelPage* from = Frame->GetActivePage();
        auto* old = dynamic_cast<TPageFocusForm*>(from->Form());
        ASSERT_NE(old, nullptr);
        // The keyboard is in the old form's field when the change starts.
        old->Field->SetFocus();
        ASSERT_TRUE(old->Field->Focused());
        TqelPage* to = P[next];
        // Cycles the target through P[1], P[2], P[0], P[1]; each row starts from the page the
        // previous row left active.
        next = (next + 1) % 3;
        TqelSubFormActions actions{qfaCreate, qfaDeactivate, qfaHide, qfaClose, qfaDestroy};
        // qfaActivate is added only for the activate rows, so focus must reach the new form even
        // when the page does not activate it.
        if (row.Activate) actions.Include(qfaActivate);
        to->SetFormActions(actions);
        // Chooses between the frame's transition and its four-step window animation for this row.
        Frame->GetTransition()->SetEnabled(row.Transition);
        Frame->SetActivePage(to);
        Settle();
        ASSERT_EQ(Frame->GetActivePage(), to);
        auto* form = dynamic_cast<TPageFocusForm*>(to->Form());
        ASSERT_NE(form, nullptr);
        // The host's active control must lie inside the new form, not in the old form's field.
        EXPECT_TRUE(form->ContainsControl(Host->GetActiveControl()));
        EXPECT_TRUE(form->Field->Focused());
        // Typed keys must reach the new field once the input is processed.
        Input::Text("ok");
        Settle();
        EXPECT_EQ(form->Field->GetText(), "ok");
    }
}

TEST_F(PageFrameTest, ManualDockMakesAPageThatFollowsTheControlAndGoesWithIt) {
    ShowHost();
    // Docking into the frame is only possible while it is a dock site.
    Frame->SetDockSite(true);
    const int count = Frame->PageCount();
    auto* tool = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    tool->SetCaption("Tools");
    tool->SetBounds(500, 400, 120, 80);
    tool->Show();
    // Docking wraps the tool form in a new page owned by the frame, captioned from the form and
    // made active, with the form aligned to fill it.
    ASSERT_TRUE(tool->ManualDock(Frame));
    TqelPage* page = Frame->DockPageOf(tool);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Frame->PageCount(), count + 1);
    EXPECT_EQ(page->Owner(), Frame);
    EXPECT_EQ(page->GetCaption(), "Tools");
    EXPECT_EQ(tool->GetParent(), page);
    EXPECT_EQ(tool->GetHostDockSite(), Frame);
    EXPECT_EQ(tool->GetAlign(), alClient);
    EXPECT_EQ(Frame->GetActivePage(), page);
    Settle();
    // Once pending messages have run, the docked form fills the page's client area.
    EXPECT_EQ(tool->BoundsRect(), page->ClientRect());
    // Docking it again into the same frame makes no second page.
    EXPECT_TRUE(tool->ManualDock(Frame));
    EXPECT_EQ(Frame->PageCount(), count + 1);
    EXPECT_EQ(Frame->DockPageOf(tool), page);
    // The page follows the control's caption (first line) and visibility.
    struct Step {
        const char* What;
        std::function<void()> Do;
        std::string Caption;
        bool PageVisible;
        bool Active;
    };
    // Each step runs its action, then checks the page's caption, its visibility and whether it is
    // the frame's active page; the steps build on one another.
    const Step steps[] = {
        {"caption", [&] { tool->SetCaption("Renamed\r\nsecond line"); }, "Renamed", true, true},
        {"line feed", [&] { tool->SetCaption("Other\nline"); }, "Other", true, true},
        {"away to another page", [&] { Frame->SetActivePage(P[1]); }, "Other", false, false},
        {"shown again",
         [&] {
             tool->Hide();
             tool->Show();
         },
         "Other", true, true},
        // Hidden, the page hides too (it stays the frame's active page, showing nothing).
        {"hidden", [&] { tool->Hide(); }, "Other", false, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.What);
        st.Do();
        EXPECT_EQ(page->GetCaption(), st.Caption);
        EXPECT_EQ(page->GetVisible(), st.PageVisible);
        EXPECT_EQ(Frame->GetActivePage() == page, st.Active);
    }
    tool->Show();
    // Undocking: the control leaves with Align none, and its page is freed once the current
    // message is done.
    ASSERT_TRUE(tool->ManualFloat(Bounds(600, 300, 120, 80)));
    EXPECT_NE(tool->GetParent(), page);
    EXPECT_EQ(tool->GetAlign(), alNone);
    EXPECT_EQ(Frame->DockPageOf(tool), nullptr);
    // Before Settle the page may still be counted; afterwards the count is back to what it was
    // before docking.
    Settle();
    EXPECT_EQ(Frame->PageCount(), count);
    EXPECT_EQ(Frame->IndexOfPage(page), -1);
}

TEST_F(PageFrameTest, DraggingAControlOntoTheFrameDocksItIntoANewPage) {
    ShowHost();
    Frame->SetDockSite(true);
    std::vector<TRect> offered;
    Frame->SetOnDockOver(
        TDockOverEvent([&](TObject*, TDragDockObject* src, int, int, TDragState, bool& accept) {
            offered.push_back(src->DockRect);
            EXPECT_TRUE(accept);
        }));
    auto* other = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    other->SetBorderStyle(bsNone);
    other->SetBounds(600, 100, 200, 200);
    auto* panel = new TPanel(other);
    panel->SetParent(other);
    panel->SetBounds(10, 10, 80, 40);
    panel->SetCaption("Dragged");
    // dkDock with dmAutomatic starts a dock drag from a plain mouse press followed by a move.
    panel->SetDragKind(dkDock);
    panel->SetDragMode(dmAutomatic);
    other->Show();
    Settle();
    const int count = Frame->PageCount();
    TPoint from = panel->ClientToScreen({5, 5});
    TPoint to = Frame->ClientToScreen({150, 100});
    Input::MouseMove(from.X, from.Y);
    Input::MouseDown();
    Settle();
    Input::MouseMove(from.X + 20, from.Y + 20);
    Settle();
    // The move after the press starts the drag with the panel as the dragged control.
    ASSERT_EQ(DragControl(), panel);
    Input::MouseMove(to.X, to.Y);
    Settle();
    // A second move over the frame makes it the drag target and raises OnDockOver.
    Input::MouseMove(to.X + 1, to.Y + 1);
    Settle();
    EXPECT_EQ(DragTarget(), Frame);
    EXPECT_TRUE(DragAccepted());
    ASSERT_FALSE(offered.empty());
    TPoint tl = Frame->ClientToScreen({0, 0});
    // The offered rectangle is the whole frame in screen coordinates.
    EXPECT_EQ(offered.back(), (TRect{tl.X, tl.Y, tl.X + Frame->GetWidth(), tl.Y + Frame->GetHeight()}));
    Input::MouseUp();
    Settle();
    TqelPage* page = Frame->DockPageOf(panel);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Frame->PageCount(), count + 1);
    EXPECT_EQ(Frame->GetActivePage(), page);
    EXPECT_EQ(panel->GetAlign(), alClient);
    // A control already docked in one of the frame's pages is not offered the frame again.
    TRect influence;
    bool canDock = true;
    // The panel already sits in one of the frame's pages, so the frame refuses it; the other form
    // is accepted, with an influence rect that contains the point.
    Frame->GetSiteInfo(panel, influence, to, canDock);
    EXPECT_FALSE(canDock);
    Frame->GetSiteInfo(other, influence, to, canDock);
    EXPECT_TRUE(canDock);
    EXPECT_TRUE(influence.Contains(to));
}

TEST_F(PageFrameTest, TheReleaseMessageFreesThePage) {
    ShowHost();
    const int count = Frame->PageCount();
    TqelPage* page = P[2];
    page->HandleNeeded();
    // The message is posted, not sent, so the page stays until Settle dispatches it.
    PostMessage(page->Handle(), CM_RELEASE, 0, 0);
    EXPECT_EQ(Frame->PageCount(), count);
    Settle();
    EXPECT_EQ(Frame->PageCount(), count - 1);
    EXPECT_EQ(Frame->IndexOfPage(page), -1);
    // The page at its index (here the new last page) becomes active.
    EXPECT_EQ(Frame->GetActivePage(), P[1]);
}

} // namespace
} // namespace qel
