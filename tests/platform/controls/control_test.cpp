// Control properties, notifications, message dispatch, painting and the application object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/controls/dialogs.h"
#include "platform/core/clock.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// A control that records the notifications it receives.
class TProbe : public TCustomControl {
public:
    // The constructor gives the probe a 40x30 size so painting and mouse tests have a non-empty
    // client area at its parent's top-left corner.
    explicit TProbe(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 40, 30); }
    // Holds the names of the recorded CM_ notifications in arrival order. Tests clear it after
    // setup so only the changes under test are compared.
    std::vector<std::string> Seen;
    int Paints = 0;
    // Records first, then always forwards to TCustomControl::Dispatch, so the base handling still
    // runs and the probe behaves like a normal control. Messages not listed pass through
    // unrecorded.
    void Dispatch(TMessage& m) override {
        switch (m.Msg) {
        case CM_MOUSEENTER: Seen.push_back("enter"); break;
        case CM_MOUSELEAVE: Seen.push_back("leave"); break;
        case CM_ENABLEDCHANGED: Seen.push_back("enabled"); break;
        case CM_VISIBLECHANGED: Seen.push_back("visible"); break;
        case CM_FONTCHANGED: Seen.push_back("font"); break;
        case CM_COLORCHANGED: Seen.push_back("colour"); break;
        case CM_TEXTCHANGED: Seen.push_back("text"); break;
        case CM_SHOWINGCHANGED: Seen.push_back("showing"); break;
        case CM_HINTSHOW: Seen.push_back("hintshow"); break;
        default: break;
        }
        TCustomControl::Dispatch(m);
    }

protected:
    // Counts each paint and fills the whole client rect with red. Tests can then check both that a
    // paint happened and that 0xFF0000 pixels reached the screen.
    void Paint() override {
        ++Paints;
        Canvas()->GetBrush()->SetColor(clRed);
        Canvas()->FillRect(ClientRect());
    }
};

// Each test gets a fresh form at 50,50 sized 300x200, created after the base setup. The form is
// passed as owner to the controls the tests create.
struct ControlFixture : ControlsTest {
    TForm* Form = nullptr;
    void SetUp() override {
        ControlsTest::SetUp();
        Form = NewForm();
        Form->SetBounds(50, 50, 300, 200);
    }
};

// Each real state change should give exactly one notification, and a setter given the current
// value should give none. So the repeated SetEnabled and SetText add nothing and five entries are
// expected. Setting a font or colour directly also turns off ParentFont and ParentColor.
TEST_F(ControlFixture, NotificationsOnStateChanges) {
    auto* p = new TProbe(Form);
    p->SetParent(Form);
    // Drops whatever attaching to the parent recorded, so only the changes below are compared.
    p->Seen.clear();
    p->SetEnabled(false);
    p->SetEnabled(false); // no change, no notification
    p->SetColor(clLime);
    p->SetText("abc");
    p->SetText("abc");
    p->GetFont()->SetHeight(-20);
    p->SetVisible(false);
    std::vector<std::string> want{"enabled", "colour", "text", "font", "visible"};
    EXPECT_EQ(p->Seen, want);
    EXPECT_FALSE(p->GetParentFont());
    EXPECT_FALSE(p->GetParentColor());
}

// A child follows its parent's colour, font and ShowHint until it sets its own. Changing the
// label's font height cuts the font link. SetParentFont(true) restores it and takes the parent's
// current font at once.
TEST_F(ControlFixture, ParentFontColourAndHintFollowTheParent) {
    auto* panel = Make<TPanel>(Form, "Panel", Bounds(0, 0, 100, 100));
    auto* label = new TLabel(Form);
    label->SetParent(panel);
    panel->SetParentColor(false);
    panel->SetColor(clAqua);
    EXPECT_EQ(label->GetColor(), clAqua);
    // The font is set on the form but reaches the label through the panel, which still follows the
    // form.
    Form->GetFont()->SetName("Arial");
    EXPECT_EQ(label->GetFont()->GetName(), "Arial");
    label->GetFont()->SetHeight(-20);
    EXPECT_FALSE(label->GetParentFont());
    Form->GetFont()->SetName("Courier New");
    EXPECT_EQ(label->GetFont()->GetName(), "Arial"); // no longer follows
    label->SetParentFont(true);
    EXPECT_EQ(label->GetFont()->GetName(), "Courier New");
    Form->SetShowHint(true);
    EXPECT_TRUE(label->GetShowHint());
    label->SetShowHint(false);
    EXPECT_FALSE(label->GetParentShowHint());
}

// While the caption equals the name, a rename carries over to the caption; once the caption is set
// to something else it stays.
TEST_F(ControlFixture, CaptionFollowsRenamesWhileItEqualsTheName) {
    auto* b = new TButton(Form);
    b->SetName("Button1");
    EXPECT_EQ(b->GetCaption(), "Button1");
    b->SetName("OkButton");
    EXPECT_EQ(b->GetCaption(), "OkButton");
    b->SetCaption("OK");
    b->SetName("Other");
    EXPECT_EQ(b->GetCaption(), "OK");
    auto* p = new TPanel(Form);
    // ControlStyle is a set; subtracting csSetCaption removes the flag, so naming the panel leaves
    // its caption empty.
    p->SetControlStyle(p->GetControlStyle() - csSetCaption);
    p->SetName("Panel9");
    EXPECT_EQ(p->GetCaption(), "");
}

// The hook captures the previous window proc by value and chains to it for every other message, so
// CM_MOUSEENTER still reaches Dispatch. Perform returns m.Result, 42 from the hook. Passing
// nullptr restores the control's own proc, where the user message yields 0 and the counter stays
// at 1.
TEST_F(ControlFixture, WindowProcCanBeSubclassedAndPerformDispatches) {
    auto* p = new TProbe(Form);
    p->SetParent(Form);
    TWindowProc old = p->GetWindowProc();
    int custom = 0;
    p->SetWindowProc(TWindowProc([&, old](TMessage& m) {
        if (m.Msg == WM_USER + 7) {
            ++custom;
            m.Result = 42;
            return;
        }
        old(m);
    }));
    EXPECT_EQ(p->Perform(WM_USER + 7, 0, 0), 42);
    EXPECT_EQ(custom, 1);
    p->Seen.clear();
    p->Perform(CM_MOUSEENTER);
    EXPECT_EQ(p->Seen, std::vector<std::string>{"enter"});
    p->SetWindowProc(nullptr); // back to the control's own
    EXPECT_EQ(p->Perform(WM_USER + 7, 0, 0), 0);
    EXPECT_EQ(custom, 1);
}

// No handle exists until the form is shown; showing creates the form's handle and its child's.
// RecreateWnd yields a new handle but carries the text across. The handle-to-control lookup is
// updated, so the new handle maps to the edit and the old one to nothing.
TEST_F(ControlFixture, HandlesAreLazyAndSurviveRecreation) {
    auto* e = Make<TEdit>(Form, "E", Bounds(10, 10, 100, 21));
    EXPECT_FALSE(e->HandleAllocated());
    EXPECT_FALSE(Form->HandleAllocated());
    Form->Show();
    EXPECT_TRUE(Form->HandleAllocated());
    EXPECT_TRUE(e->HandleAllocated());
    e->SetText("kept");
    HWND before = e->Handle();
    e->RecreateWnd();
    EXPECT_TRUE(e->HandleAllocated());
    EXPECT_NE(e->Handle(), before);
    EXPECT_EQ(e->GetText(), "kept");
    EXPECT_EQ(TWinControl::FindControl(e->Handle()), e);
    EXPECT_EQ(TWinControl::FindControl(before), nullptr);
}

// Showing is true only when the control and every parent up to the form are visible. Hiding the
// panel sends the probe one CM_SHOWINGCHANGED even though its own Visible never changes.
TEST_F(ControlFixture, ShowingFollowsVisibilityUpTheChain) {
    auto* panel = Make<TPanel>(Form, "Panel", Bounds(0, 0, 100, 100));
    auto* p = new TProbe(Form);
    p->SetParent(panel);
    EXPECT_FALSE(p->Showing());
    Form->Show();
    EXPECT_TRUE(p->Showing());
    p->Seen.clear();
    panel->Hide();
    EXPECT_FALSE(p->Showing());
    EXPECT_EQ(p->Seen, std::vector<std::string>{"showing"});
    panel->Show();
    EXPECT_TRUE(p->Showing());
}

// The probe sits at 20,30 and is 40x25, so (0,0) and (39,24) are its corners and must be red. Form
// pixel (19,30) is one column left of it and keeps 0xC0C0C0. A lock count of 0 shows the paint
// released the canvas. Invalidate followed by Update must paint exactly once, synchronously.
TEST_F(ControlFixture, PaintingGoesThroughTheCanvasAndReachesTheScreen) {
    auto* p = new TProbe(Form);
    p->SetParent(Form);
    p->SetBounds(20, 30, 40, 25);
    Form->Show();
    ProcessMessages();
    EXPECT_GE(p->Paints, 1);
    EXPECT_EQ(PixelAt(p, 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelAt(p, 39, 24), 0xFF0000u);
    EXPECT_EQ(PixelAt(Form, 19, 30), 0xC0C0C0u);
    EXPECT_EQ(p->Canvas()->LockCount(), 0);
    int before = p->Paints;
    p->Invalidate();
    p->Update();
    EXPECT_EQ(p->Paints, before + 1);
}

// A label has no window of its own, so it paints onto the form. AutoSize is off and the caption
// empty so the bounds stay 50x20 at 10,10 and no text lands on the tested pixels. Form point
// (60,10) is just past its right edge and (10,30) just below it, so both keep the form's colour.
TEST_F(ControlFixture, GraphicControlsPaintOnTheParentClippedToTheirBounds) {
    auto* l = new TLabel(Form);
    l->SetParent(Form);
    l->SetAutoSize(false);
    l->SetBounds(10, 10, 50, 20);
    l->SetColor(clYellow);
    l->SetCaption("");
    Form->Show();
    ProcessMessages();
    EXPECT_EQ(PixelAt(l, 0, 0), 0xFFFF00u);
    EXPECT_EQ(PixelAt(l, 49, 19), 0xFFFF00u);
    EXPECT_EQ(PixelAt(Form, 60, 10), 0xC0C0C0u);
    EXPECT_EQ(PixelAt(Form, 10, 30), 0xC0C0C0u);
}

// ClientToScreen adds the control's offset to the parent's client origin: the panel at 10,20 maps
// (0,0) to origin plus (10,20). The round trip back must give the same point. The client origin
// lies right of and below the form's outer corner.
TEST_F(ControlFixture, ClientAndScreenCoordinates) {
    auto* panel = Make<TPanel>(Form, "Panel", Bounds(10, 20, 100, 100));
    Form->Show();
    TPoint o = Form->ClientOrigin();
    EXPECT_EQ(panel->ClientToScreen({0, 0}), TPoint(o.X + 10, o.Y + 20));
    EXPECT_EQ(panel->ScreenToClient(panel->ClientToScreen({7, 9})), TPoint(7, 9));
    EXPECT_GT(o.X, Form->GetLeft()); // inside the frame
    EXPECT_GT(o.Y, Form->GetTop());  // below the caption
}

// In the parent's list, graphic controls precede windowed ones whatever the insertion order, so
// the edit added second ends at index 2. BringToFront moves l1 only to the top of the graphic
// group, index 1. SendToBack moves the edit only to the bottom of the windowed group, still index
// 2.
TEST_F(ControlFixture, ZOrderKeepsWindowedControlsAboveGraphicOnes) {
    auto* l1 = new TLabel(Form);
    l1->SetParent(Form);
    auto* e = new TEdit(Form);
    e->SetParent(Form);
    auto* l2 = new TLabel(Form);
    l2->SetParent(Form);
    EXPECT_EQ(Form->IndexOfControl(l1), 0);
    EXPECT_EQ(Form->IndexOfControl(l2), 1);
    EXPECT_EQ(Form->IndexOfControl(e), 2);
    l1->BringToFront();
    EXPECT_EQ(Form->IndexOfControl(l1), 1);
    e->SendToBack();
    EXPECT_EQ(Form->IndexOfControl(e), 2); // still above the graphic controls
}

// Moving from a to b leaves a with "leave" after an earlier "enter" and gives b an "enter".
TEST_F(ControlFixture, MouseEnterLeaveAndCapture) {
    auto* a = new TProbe(Form);
    a->SetParent(Form);
    a->SetBounds(10, 10, 40, 30);
    auto* b = new TProbe(Form);
    b->SetParent(Form);
    b->SetBounds(100, 10, 40, 30);
    Form->Show();
    ProcessMessages();
    MouseMoveTo(a, 5, 5);
    MouseMoveTo(b, 5, 5);
    EXPECT_EQ(a->Seen.back(), "leave");
    EXPECT_NE(std::find(a->Seen.begin(), a->Seen.end(), "enter"), a->Seen.end());
    EXPECT_EQ(b->Seen.back(), "enter");
    // A press captures: moves outside still reach the control.
    int moves = 0;
    // Only moves beyond a's 40-pixel width are counted, so the count proves a move outside the
    // control still arrived.
    a->SetOnMouseMove(TMouseMoveEvent([&](TObject*, TShiftState, int x, int) {
        if (x > 40) ++moves;
    }));
    MouseDown(a, 5, 5);
    EXPECT_TRUE(a->GetMouseCapture());
    // Relative to a at x=10, x=120 is form x=130, inside b's 100..140 span. The move still goes to
    // a because a holds the capture.
    MouseMoveTo(a, 120, 5);
    EXPECT_EQ(moves, 1);
    MouseUp(a, 120, 5);
    EXPECT_FALSE(a->GetMouseCapture());
}

// A click is a mouse-down followed by OnClick. A double-click gives the first click (L,c), then
// OnDblClick, then a second down flagged ssDouble and another click: "L(3,4)cdD(3,4)c". A right
// click logs only its down, with no OnClick.
TEST_F(ControlFixture, ClicksAndDoubleClicks) {
    auto* p = new TProbe(Form);
    p->SetParent(Form);
    std::string log;
    p->SetOnClick(TNotifyEvent([&](TObject*) { log += "c"; }));
    p->SetOnDblClick(TNotifyEvent([&](TObject*) { log += "d"; }));
    p->SetOnMouseDown(TMouseEvent([&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        // L is a plain left press, D a left press carrying ssDouble, R any other button;
        // coordinates are client-relative.
        log += b == mbLeft ? (s.Contains(ssDouble) ? "D" : "L") : "R";
        log += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }));
    Form->Show();
    ProcessMessages();
    ClickControl(p, 3, 4);
    EXPECT_EQ(log, "L(3,4)c");
    log.clear();
    DoubleClickControl(p, 3, 4);
    EXPECT_EQ(log, "L(3,4)cdD(3,4)c");
    log.clear();
    RightClickControl(p, 1, 2);
    EXPECT_EQ(log, "R(1,2)");
}

// The hint splits at '|'. The part after the bar becomes Application's hint and fires OnHint as
// soon as the mouse is over the button. The part before it goes to OnShowHint and the hint window,
// but only after HintPause passes on the manual clock; it hides again after HintHidePause.
TEST_F(ControlFixture, HintsShowAfterThePauseOnTheClock) {
    auto* b = Make<TButton>(Form, "HintButton", Bounds(10, 10, 75, 25));
    b->SetHint("Press me|Presses the button");
    b->SetShowHint(true);
    Form->Show();
    ProcessMessages();
    std::string shown;
    Application->SetOnShowHint(TShowHintEvent([&](std::string& s, bool& canShow, THintInfo& info) {
        shown = s;
        EXPECT_EQ(info.HintControl, b);
    }));
    int hintEvents = 0;
    Application->SetOnHint(TNotifyEvent([&](TObject*) { ++hintEvents; }));
    MouseMoveTo(b, 5, 5);
    EXPECT_EQ(Application->GetHint(), "Presses the button");
    EXPECT_GE(hintEvents, 1);
    // Before the pause elapses, either no hint window exists yet or it is not showing.
    EXPECT_FALSE(Application->HintWindow() && Application->HintWindow()->IsHintShown());
    AdvanceClock(Application->GetHintPause() + 1);
    ProcessMessages();
    EXPECT_EQ(shown, "Press me");
    ASSERT_NE(Application->HintWindow(), nullptr);
    EXPECT_TRUE(Application->HintWindow()->IsHintShown());
    EXPECT_EQ(Application->HintWindow()->GetColor(), clInfoBk);
    AdvanceClock(Application->GetHintHidePause() + 1);
    ProcessMessages();
    EXPECT_FALSE(Application->HintWindow()->IsHintShown());
    // Clearing the handlers keeps their captured locals from being called after the test returns.
    Application->SetOnShowHint(nullptr);
    Application->SetOnHint(nullptr);
}

// A test's own hint and focus handlers go when its scope ends; the handlers found when the scope
// began (a program-wide hub installed before the test) come back instead of being cleared.
TEST(ControlsTestScopeTest, EndingAScopePutsBackTheHandlersFoundAtItsStart) {
    // The two counters tell which handler a firing reached.
    int programWide = 0, testOwn = 0;
    const TNotifyEvent hub([&](TObject*) { ++programWide; });
    const TShowHintEvent hubShow([&](std::string&, bool&, THintInfo&) { ++programWide; });
    const TNotifyEvent mine([&](TObject*) { ++testOwn; });
    const TShowHintEvent mineShow([&](std::string&, bool&, THintInfo&) { ++testOwn; });
    // Each of the four event slots is described by closures, so one loop can check them all alike:
    // install the hub, install the test's own handler, fire what is installed, clear it, and ask
    // whether anything is assigned.
    struct TSlot {
        const char* Name;
        std::function<void()> SetHub, SetMine, Fire, Clear;
        std::function<bool()> IsSet;
    };
    // These are only arguments for firing the show-hint slot; their values are not checked.
    std::string hint = "h";
    bool canShow = true;
    THintInfo info{};
    const TSlot slots[] = {
        {"hint", [&] { Application->SetOnHint(hub); }, [&] { Application->SetOnHint(mine); },
         [&] { Application->GetOnHint()(Application); }, [] { Application->SetOnHint(nullptr); },
         [] { return Application->GetOnHint().Assigned(); }},
        {"show hint", [&] { Application->SetOnShowHint(hubShow); },
         [&] { Application->SetOnShowHint(mineShow); },
         [&] { Application->GetOnShowHint()(hint, canShow, info); },
         [] { Application->SetOnShowHint(nullptr); }, [] { return Application->GetOnShowHint().Assigned(); }},
        {"active control", [&] { Screen->SetOnActiveControlChange(hub); },
         [&] { Screen->SetOnActiveControlChange(mine); }, [&] { Screen->GetOnActiveControlChange()(Screen); },
         [] { Screen->SetOnActiveControlChange(nullptr); },
         [] { return Screen->GetOnActiveControlChange().Assigned(); }},
        {"active form", [&] { Screen->SetOnActiveFormChange(hub); },
         [&] { Screen->SetOnActiveFormChange(mine); }, [&] { Screen->GetOnActiveFormChange()(Screen); },
         [] { Screen->SetOnActiveFormChange(nullptr); },
         [] { return Screen->GetOnActiveFormChange().Assigned(); }},
    };
    // Called before the loop so Application and Screen exist when the closures run.
    EnsureApplication();
    for (const auto& s : slots) {
        SCOPED_TRACE(s.Name);
        programWide = testOwn = 0;
        s.SetHub();
        {
            ControlsTestScope scope;
            s.SetMine();
        }
        // After the scope ends the hub must be back: firing reaches it once and never reaches the
        // test's own handler.
        s.Fire();
        EXPECT_EQ(programWide, 1);
        EXPECT_EQ(testOwn, 0);
        // Nothing there at the start: nothing there at the end.
        s.Clear();
        {
            ControlsTestScope scope;
            s.SetMine();
        }
        // A slot empty at the start of a scope must be empty again afterwards, not left holding
        // the test's handler.
        EXPECT_FALSE(s.IsSet());
    }
}

// The timer fires only as the manual clock advances, never from ProcessMessages alone. At 100 ms,
// 99 ms gives nothing, the hundredth gives one tick and another 100 ms a second. Once disabled,
// 500 ms give none.
TEST_F(ControlFixture, TimerFiresOnTheManualClockOnly) {
    auto* t = new TTimer(Form);
    int ticks = 0;
    t->SetInterval(100);
    t->SetOnTimer(TNotifyEvent([&](TObject*) { ++ticks; }));
    ProcessMessages();
    EXPECT_EQ(ticks, 0);
    AdvanceClock(99);
    ProcessMessages();
    EXPECT_EQ(ticks, 0);
    AdvanceClock(1);
    ProcessMessages();
    EXPECT_EQ(ticks, 1);
    AdvanceClock(100);
    ProcessMessages();
    EXPECT_EQ(ticks, 2);
    t->SetEnabled(false);
    AdvanceClock(500);
    ProcessMessages();
    EXPECT_EQ(ticks, 2);
}

// A throw escaping a click handler does not leave ClickControl; Application's OnException receives
// it with its message. Abort raises a silent exception that reaches no handler, so caught stays
// empty.
TEST_F(ControlFixture, ExceptionsInHandlersReachTheApplication) {
    std::string caught;
    Application->SetOnException(
        TExceptionEvent([&](TObject*, const std::exception& e) { caught = e.what(); }));
    auto* b = Make<TButton>(Form, "Thrower", Bounds(10, 10, 75, 25));
    b->SetOnClick(TNotifyEvent([](TObject*) { throw EInvalidOperation("boom"); }));
    Form->Show();
    ProcessMessages();
    ClickControl(b, 10, 10);
    EXPECT_EQ(caught, "boom");
    caught.clear();
    b->SetOnClick(TNotifyEvent([](TObject*) { Abort(); }));
    ClickControl(b, 10, 10);
    EXPECT_EQ(caught, ""); // silent
    Application->SetOnException(nullptr);
}

// Maximising sets the bounds to the work area at once, with no message pumping. Going back to
// wsNormal restores the earlier 30,40,200,150 rectangle.
TEST_F(ControlFixture, MaximisedBoundsAreReadableAtOnce) {
    Form->SetBounds(30, 40, 200, 150);
    Form->Show();
    Form->SetWindowState(wsMaximized);
    TRect wa = Screen->WorkAreaRect();
    EXPECT_EQ(Form->BoundsRect(), wa);
    Form->SetWindowState(wsNormal);
    EXPECT_EQ(Form->BoundsRect(), Bounds(30, 40, 200, 150));
}

// Centring uses integer division: a 300-wide form on a 1024-wide screen gets left (1024-300)/2 =
// 362.
TEST_F(ControlFixture, ScreenCentredPositionAndScreenMetrics) {
    Form->SetPosition(poScreenCenter);
    Form->Show();
    EXPECT_EQ(Form->GetLeft(), (Screen->Width() - Form->GetWidth()) / 2);
    EXPECT_EQ(Form->GetTop(), (Screen->Height() - Form->GetHeight()) / 2);
    EXPECT_GE(Screen->MonitorCount(), 1);
    EXPECT_EQ(Screen->Monitors(0).BoundsRect, Rect(0, 0, Screen->Width(), Screen->Height()));
    EXPECT_GT(Screen->Fonts()->Count(), 0);
    EXPECT_EQ(Screen->PixelsPerInch(), 96);
    EXPECT_GE(Screen->FormIndex(Form), 0);
}

TEST_F(ControlFixture, PublishedPropertiesInThePlatformsOrder) {
    // Collects property names in the order the class reports them.
    auto names = [](TClass cls) {
        std::vector<std::string> out;
        for (const TPropInfo* p : cls->Properties()) out.push_back(p->Name);
        return out;
    };
    // Returns the index of the name, or v.size() when it is absent. So NE size means present and
    // EQ size means missing.
    auto pos = [](const std::vector<std::string>& v, const char* n) {
        return std::find(v.begin(), v.end(), n) - v.begin();
    };
    // Only relative order of pairs is checked, besides Name coming first, so inserting new
    // properties elsewhere does not break the test.
    auto button = names(TButton::StaticClass());
    ASSERT_EQ(button[0], "Name");
    EXPECT_LT(pos(button, "Left"), pos(button, "Anchors"));
    EXPECT_LT(pos(button, "Cancel"), pos(button, "Caption"));
    EXPECT_LT(pos(button, "Default"), pos(button, "ModalResult"));
    EXPECT_LT(pos(button, "TabStop"), pos(button, "Visible"));
    EXPECT_LT(pos(button, "Visible"), pos(button, "OnClick"));
    auto panel = names(TPanel::StaticClass());
    EXPECT_LT(pos(panel, "BevelInner"), pos(panel, "BevelOuter"));
    EXPECT_LT(pos(panel, "BevelWidth"), pos(panel, "BorderStyle"));
    EXPECT_NE(pos(panel, "Locked"), static_cast<long>(panel.size()));
    EXPECT_NE(pos(panel, "FullRepaint"), static_cast<long>(panel.size()));
    // Graphic controls publish no tab order.
    auto label = names(TLabel::StaticClass());
    EXPECT_EQ(pos(label, "TabOrder"), static_cast<long>(label.size()));
}

// A memo's scroll bar takes its room once and shows from the start: inactive while the text fits,
// then with a range that follows the text and a position that follows the caret.
TEST_F(ControlFixture, MemoScrollBarShowsFromTheStartAndFollowsTheText) {
    // The bar's width is subtracted from the client width once. The bar stays visible even while
    // the text fits.
    auto* memo = new TMemo(Form);
    memo->SetParent(Form);
    memo->SetBounds(10, 10, 120, 80);
    memo->SetScrollBars(ssVertical);
    memo->SetText("short");
    Form->Show();
    ProcessMessages();
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    ASSERT_TRUE(memo->HandleAllocated());
    EXPECT_EQ(memo->GetClientWidth(), 120 - sb);
    // v is read again later without calling GetScrollBarInfo again, so the checks below rely on it
    // tracking the memo's state.
    const TScrollBarInfo& v = memo->GetScrollBarInfo(SB_VERT);
    EXPECT_TRUE(v.Visible);
    // A page larger than the range means everything fits and there is nothing to scroll.
    EXPECT_GT(v.Page, v.Max) << "text fits: nothing to scroll";

    memo->SetFocus();
    // Twenty "line" entries, each ended by Enter, leave 21 lines, the last one empty. The expected
    // Max of 20 matches line indices 0 to 20.
    for (int i = 0; i < 20; ++i) {
        TypeText("line");
        PressKey(VK_RETURN);
    }
    ProcessMessages();
    EXPECT_EQ(memo->GetClientWidth(), 120 - sb) << "the bar's room is taken once";
    EXPECT_LE(v.Page, v.Max);
    EXPECT_EQ(v.Max, 20);
    // The caret ends on the last line, so the view has scrolled and the position equals the first
    // visible line, above 0.
    EXPECT_EQ(v.Pos, memo->Perform(EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_GT(v.Pos, 0);
    // SB_TOP scrolls to the first line, and the bar's position must follow to 0.
    memo->Perform(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(v.Pos, 0);

    // Turning the bars off hides the vertical bar and gives its width back, restoring the full
    // 120.
    memo->SetScrollBars(ssNone);
    ProcessMessages();
    EXPECT_FALSE(memo->GetScrollBarInfo(SB_VERT).Visible);
    EXPECT_EQ(memo->GetClientWidth(), 120);
}

} // namespace
} // namespace qel
