// Drag and drop and docking driven by scripted mouse and keyboard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

const char* StateName(TDragState s) {
    return s == dsDragEnter ? "enter" : s == dsDragLeave ? "leave" : "move";
}

struct DragFixture : ControlsTest {
    TForm* Form = nullptr;
    TPanel* Source = nullptr;
    TPanel* Target = nullptr;
    std::vector<std::string> Log;
    int AcceptBelowX = 1000; // the target accepts drops left of this x
    void SetUp() override {
        ControlsTest::SetUp();
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 300);
        Source = Make<TPanel>(Form, "Source", Bounds(10, 10, 80, 40));
        Target = Make<TPanel>(Form, "Target", Bounds(200, 10, 120, 120));
        Source->SetOnStartDrag(TStartDragEvent([this](TObject*, TObject*&) { Log.push_back("start"); }));
        Source->SetOnEndDrag(TEndDragEvent([this](TObject*, TObject* target, int x, int y) {
            Log.push_back(std::string("end ") +
                          (target == Target ? "Target"
                           : target         ? "?"
                                            : "none") +
                          " " + std::to_string(x) + "," + std::to_string(y));
        }));
        Target->SetOnDragOver(
            TDragOverEvent([this](TObject*, TObject* src, int x, int, TDragState st, bool& accept) {
                Log.push_back(StateName(st));
                accept = src == Source && x < AcceptBelowX;
            }));
        Target->SetOnDragDrop(TDragDropEvent([this](TObject*, TObject* src, int x, int y) {
            Log.push_back(std::string("drop ") + (src == Source ? "Source " : "? ") + std::to_string(x) +
                          "," + std::to_string(y));
        }));
        Form->Show();
        ProcessMessages();
    }
};

// The press only arms a drag, and DragControl is set at once. Moving by (2,3) stays inside the
// drag threshold; moving by (10,0) passes it.
TEST_F(DragFixture, AutomaticDragStartsPastTheThresholdAndDropsOnAnAcceptingTarget) {
    Source->SetDragMode(dmAutomatic);
    int clicks = 0;
    Source->SetOnClick(TNotifyEvent([&](TObject*) { ++clicks; }));
    MouseDown(Source, 20, 20);
    EXPECT_EQ(DragControl(), Source);
    EXPECT_FALSE(DragActive());
    MouseMoveTo(Source, 22, 23); // inside the threshold
    EXPECT_FALSE(DragActive());
    EXPECT_EQ(DragTarget(), nullptr);
    // The source has no OnDragOver handler, so it refuses the drag and the cursor shows crNoDrop.
    MouseMoveTo(Source, 30, 20); // past it: over the source itself, which takes nothing
    EXPECT_TRUE(DragActive());
    EXPECT_EQ(DragTarget(), Source);
    EXPECT_FALSE(DragAccepted());
    EXPECT_EQ(CurrentDragCursor(), crNoDrop);
    // Entering Target fires OnDragOver with the enter state, and the handler accepts because the
    // default AcceptBelowX of 1000 is beyond any x in the 120-wide panel.
    MouseMoveTo(Target, 10, 10);
    EXPECT_EQ(DragTarget(), Target);
    EXPECT_TRUE(DragAccepted());
    EXPECT_EQ(CurrentDragCursor(), crDrag);
    // A second move over the same target is logged as "move". The drop and end events then both
    // report the release point in Target's client coordinates.
    MouseMoveTo(Target, 15, 12);
    MouseUp(Target, 15, 12);
    EXPECT_EQ(DragControl(), nullptr);
    EXPECT_EQ(Log,
              (std::vector<std::string>{"start", "enter", "move", "drop Source 15,12", "end Target 15,12"}));
    // A press that became a drag never produces a click.
    EXPECT_EQ(clicks, 0);
    // The mouse is free again: a click reaches the form's controls as usual.
    Source->SetDragMode(dmManual);
    ClickControl(Source, 20, 20);
    EXPECT_EQ(clicks, 1);
}

// Each case starts a fresh automatic drag from Source and finishes it in its own way. Every case
// must end with no drag control, its expected log and no mouse capture.
TEST_F(DragFixture, RefusedDropsEscapeAndEarlyReleasesEndWithoutATarget) {
    Source->SetDragMode(dmAutomatic);
    struct Case {
        const char* name;
        // Runs after the press and, for all but the threshold case, after a move past the
        // threshold. It reads the fixture through f, so it sees AcceptBelowX as set below.
        std::function<void(DragFixture&)> finish;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"refused at the drop point",
         [](DragFixture& f) {
             // At x=10 the drop is accepted. At x=80 it is refused because AcceptBelowX is 50, so
             // the release logs "leave" and ends with a null target, reported as 0,0.
             f.MouseMoveTo(f.Target, 10, 10);
             f.MouseMoveTo(f.Target, 80, 10);
             EXPECT_FALSE(DragAccepted());
             EXPECT_EQ(CurrentDragCursor(), crNoDrop);
             f.MouseUp(f.Target, 80, 10);
         },
         {"start", "enter", "move", "leave", "end none 0,0"}},
        {"Esc cancels",
         [](DragFixture& f) {
             f.MouseMoveTo(f.Target, 10, 10);
             // Esc ends the drag immediately and sends "leave" to the target. The later MouseUp
             // adds nothing to the log.
             f.PressKey(VK_ESCAPE);
             EXPECT_EQ(DragControl(), nullptr);
             f.MouseUp(f.Target, 10, 10);
         },
         {"start", "enter", "leave", "end none 0,0"}},
        {"released inside the threshold",
         [](DragFixture& f) { f.MouseUp(f.Source, 21, 20); },
         {"start", "end none 0,0"}},
    };
    // This is set after the cases are built but before they run; only the first case depends on
    // it.
    AcceptBelowX = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log.clear();
        // Without this wait, the press could follow the previous case's press closely enough to
        // count as a double click.
        AdvanceClock(GetDoubleClickTime() + 1); // a fresh press, not a double click
        MouseDown(Source, 20, 20);
        // The threshold case must release before any move, so it skips the move past the
        // threshold.
        if (std::string(c.name) != "released inside the threshold") MouseMoveTo(Source, 40, 20);
        c.finish(*this);
        EXPECT_EQ(DragControl(), nullptr);
        EXPECT_EQ(Log, c.log);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

// With dmManual, nothing happens on a press until code calls BeginDrag. BeginDrag(true) starts the
// drag at once, with no threshold to cross.
TEST_F(DragFixture, ManualDragStartsImmediatelyFromMouseDown) {
    Source->SetOnMouseDown(TMouseEvent([this](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b == mbLeft) Source->BeginDrag(true);
    }));
    MouseDown(Source, 20, 20);
    EXPECT_TRUE(DragActive());
    EXPECT_EQ(DragTarget(), Source);
    MouseMoveTo(Target, 5, 6);
    MouseUp(Target, 5, 6);
    // There is no "move" entry because the only move over Target is the one that enters it.
    EXPECT_EQ(Log, (std::vector<std::string>{"start", "enter", "drop Source 5,6", "end Target 5,6"}));
}

// A panel that takes every drag through its CM_DRAG handler instead of OnDragOver.
class TDropZone : public TPanel {
public:
    using TPanel::TPanel;
    std::vector<std::string> Seen;

protected:
    // Watches CM_DRAG messages and records each one in Seen, then lets the panel handle it as
    // usual. Afterwards it sets Result to 1 on enter and move, which accepts the drag even though
    // the panel has no OnDragOver handler.
    void Dispatch(TMessage& m) override {
        if (m.Msg != CM_DRAG) {
            TPanel::Dispatch(m);
            return;
        }
        // For CM_DRAG, LParam carries the drag record, and WParam selects the phase.
        auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
        // Indexed by WParam, so the order must follow the dm drag-message codes.
        const char* names[] = {"enter", "leave", "move", "drop", "cancel", "find"};
        // A "?" suffix marks a message whose record names another control as the target.
        Seen.push_back(std::string(names[m.WParam]) + (rec->Target == this ? "" : "?"));
        // The base handler runs first so that the forced Result is not overwritten.
        TPanel::Dispatch(m);
        if (m.WParam == dmDragEnter || m.WParam == dmDragMove) m.Result = 1;
    }
};

// The zone receives enter, move and drop but no leave on a successful drop. The end event logs "?"
// because the zone is neither fixture panel.
TEST_F(DragFixture, TargetsCanTakeDragsInTheirMessageHandler) {
    auto* zone = new TDropZone(Form);
    zone->SetParent(Form);
    zone->SetBounds(20, 150, 100, 60);
    ProcessMessages();
    Source->SetDragMode(dmAutomatic);
    MouseDown(Source, 20, 20);
    MouseMoveTo(Source, 30, 20);
    MouseMoveTo(zone, 10, 10);
    EXPECT_TRUE(DragAccepted());
    MouseMoveTo(zone, 12, 10);
    MouseUp(zone, 12, 10);
    EXPECT_EQ(zone->Seen, (std::vector<std::string>{"enter", "move", "drop"}));
    EXPECT_EQ(Log, (std::vector<std::string>{"start", "end ? 12,10"}));
}

// Builds a form with a dock site panel, Site, and a dockable panel, Tool. Each dock event is
// logged in order, and the handlers check that the docking control is Tool.
struct DockFixture : ControlsTest {
    TForm* Form = nullptr;
    TPanel* Site = nullptr;
    TPanel* Tool = nullptr;
    std::vector<std::string> Log;
    // Read by OnUnDock: false makes the site refuse to release its client.
    bool AllowUndock = true;
    void SetUp() override {
        ControlsTest::SetUp();
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 300);
        Site = Make<TPanel>(Form, "Site", Bounds(200, 10, 150, 200));
        Site->SetDockSite(true);
        Tool = Make<TPanel>(Form, "Tool", Bounds(10, 10, 80, 40));
        Tool->SetCaption("Tool");
        // dkDock together with dmAutomatic makes a drag of Tool beyond the threshold a docking
        // drag rather than a plain drag.
        Tool->SetDragKind(dkDock);
        Tool->SetDragMode(dmAutomatic);
        Tool->SetOnStartDock(TStartDragEvent([this](TObject*, TObject*&) { Log.push_back("start dock"); }));
        Tool->SetOnEndDock(TEndDragEvent([this](TObject*, TObject* target, int x, int y) {
            Log.push_back(std::string("end dock ") +
                          (target == Site ? "Site"
                           : target       ? "?"
                                          : "none") +
                          " " + std::to_string(x) + "," + std::to_string(y));
        }));
        Site->SetOnDockOver(
            TDockOverEvent([this](TObject*, TDragDockObject* src, int, int, TDragState st, bool& accept) {
                Log.push_back(std::string("dock over ") + StateName(st));
                EXPECT_EQ(src->Control, Tool);
                // The accept flag arrives already true. A site accepts unless its handler clears
                // the flag.
                EXPECT_TRUE(accept); // a dock site accepts unless the handler refuses
            }));
        Site->SetOnDockDrop(TDockDropEvent([this](TObject*, TDragDockObject* src, int x, int y) {
            Log.push_back("dock drop " + std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(src->Control, Tool);
        }));
        Site->SetOnUnDock(
            TUnDockEvent([this](TObject*, TControl* client, TWinControl* newTarget, bool& allow) {
                // A null new target means the client is leaving to float.
                Log.push_back(std::string("undock to ") + (newTarget ? newTarget->GetName() : "floating"));
                EXPECT_EQ(client, Tool);
                allow = AllowUndock;
            }));
        Form->Show();
        ProcessMessages();
    }
};

TEST_F(DockFixture, DraggingDocksIntoASiteAndOutIntoAFloatingHostForm) {
    MouseDown(Tool, 5, 5);
    MouseMoveTo(Tool, 20, 20);
    MouseMoveTo(Site, 30, 30);
    EXPECT_EQ(DragTarget(), Site);
    EXPECT_TRUE(DragAccepted());
    MouseUp(Site, 30, 30);
    EXPECT_EQ(Tool->GetParent(), Site);
    EXPECT_EQ(Tool->GetHostDockSite(), Site);
    ASSERT_EQ(Site->DockClientCount(), 1);
    EXPECT_EQ(Site->DockClients(0), Tool);
    // Placed where it was dropped, keeping the grab point under the cursor.
    EXPECT_EQ(Tool->GetLeft(), 25);
    EXPECT_EQ(Tool->GetTop(), 25);
    EXPECT_EQ(Log, (std::vector<std::string>{"start dock", "dock over enter", "dock drop 30,30",
                                             "end dock Site 30,30"}));
    // Dragged out onto the bare desktop: it floats in a host form of its own.
    Log.clear();
    AdvanceClock(GetDoubleClickTime() + 1);
    MouseDown(Tool, 5, 5);
    // These are screen coordinates. The form spans 100..500 by 100..400, so this point lies
    // outside it.
    Input::MouseMove(700, 520);
    Input::MouseMove(720, 540);
    Input::MouseUp();
    ProcessMessages();
    EXPECT_TRUE(Tool->Floating());
    auto* host = dynamic_cast<TCustomForm*>(Tool->GetParent());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(Tool->GetHostDockSite(), host);
    EXPECT_TRUE(host->GetVisible());
    // The host is placed so the grab point stays under the cursor: 720-5 = 715 and 540-5 = 535.
    // Its client area matches Tool's 80x40.
    EXPECT_EQ(host->GetLeft(), 715);
    EXPECT_EQ(host->GetTop(), 535);
    EXPECT_EQ(host->GetClientWidth(), 80);
    EXPECT_EQ(host->GetClientHeight(), 40);
    EXPECT_EQ(Site->DockClientCount(), 0);
    // Floating asks the old site through OnUnDock. The end event has no target because nothing
    // accepted the drop.
    EXPECT_EQ(Log, (std::vector<std::string>{"start dock", "undock to floating", "end dock none 0,0"}));
    // Docked back by code: the empty floating host goes away after the current message.
    bool hostGone = false;
    host->SetOnDestroy(TNotifyEvent([&](TObject*) { hostGone = true; }));
    EXPECT_TRUE(Tool->ManualDock(Site));
    EXPECT_EQ(Tool->GetParent(), Site);
    EXPECT_FALSE(Tool->Floating());
    // The emptied host is freed only after the current message, so the flag is set only once the
    // queue is processed.
    ProcessMessages();
    EXPECT_TRUE(hostGone);
}

TEST_F(DockFixture, TheSiteCanRefuseToLetAControlGo) {
    ASSERT_TRUE(Tool->ManualDock(Site));
    Log.clear();
    AllowUndock = false;
    // A refused undock leaves Tool docked and makes ManualFloat return false. The site's handler
    // is still consulted and logs the request.
    EXPECT_FALSE(Tool->ManualFloat(Bounds(600, 400, 80, 40)));
    EXPECT_EQ(Tool->GetParent(), Site);
    EXPECT_EQ(Site->DockClientCount(), 1);
    EXPECT_EQ(Log, (std::vector<std::string>{"undock to floating"}));
    AllowUndock = true;
    EXPECT_TRUE(Tool->ManualFloat(Bounds(600, 400, 80, 40)));
    EXPECT_TRUE(Tool->Floating());
    // Freed while docked somewhere: the site forgets it.
    ASSERT_TRUE(Tool->ManualDock(Site));
    // Destroying a docked client takes it off the site's dock client list at once.
    delete Tool;
    EXPECT_EQ(Site->DockClientCount(), 0);
    ProcessMessages();
}

// Freeing a floating host that still holds its client: the form the client was focused in before it
// floated must not keep it as its active control, nor take the activation back into the dying host.
struct FreedHostCase {
    // Also used as the suffix of the instantiated test name.
    const char* Name;
    bool ClientIsForm; // a form of the application rather than a panel of the docking form
};

class FreedFloatingHost : public DockFixture, public ::testing::WithParamInterface<FreedHostCase> {};

TEST_P(FreedFloatingHost, TheFormForgetsTheClientAndTakesTheActivationBack) {
    TWinControl* client = Tool;
    if (GetParam().ClientIsForm) {
        TCustomForm* f = TCustomForm::CreateNew(Application);
        f->SetName("Floater");
        f->SetDragKind(dkDock);
        f->SetBounds(500, 400, 120, 90);
        f->Show();
        client = f;
        // The fixture's site handlers expect the panel.
        Site->SetOnDockDrop(TDockDropEvent());
        Site->SetOnUnDock(TUnDockEvent());
    }
    ASSERT_TRUE(client->ManualDock(Site));
    ProcessMessages();
    client->SetFocus();
    ProcessMessages();
    // Focusing the docked client makes it Form's active control. That focus is what floating must
    // take away.
    ASSERT_EQ(Form->GetActiveControl(), client);
    ASSERT_TRUE(client->ManualFloat(Bounds(600, 400, 80, 40)));
    ProcessMessages();
    auto* host = dynamic_cast<TCustomForm*>(client->GetParent());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(client->Floating());
    // The new floating host takes the activation.
    EXPECT_TRUE(host->Active());
    // The client left the form: neither its active nor its focused control lies inside it.
    EXPECT_NE(Form->GetActiveControl(), client);
    EXPECT_FALSE(client->ContainsControl(Form->FocusedControl()));
    EXPECT_FALSE(client->ContainsControl(Form->GetActiveControl()));
    // The name and owner are read first because deleting the host also frees the client. After
    // that, the freed client is detected by its name no longer being found in its owner.
    const std::string name = client->GetName();
    auto* owner = dynamic_cast<TComponent*>(client->GetOwner());
    ASSERT_NE(owner, nullptr);
    // The host frees its client with it; the form becomes active again with a focus of its own.
    delete host;
    ProcessMessages();
    EXPECT_EQ(owner->FindComponent(name), nullptr);
    // With the host gone, Form becomes active again and puts focus on one of its own controls.
    EXPECT_TRUE(Form->Active());
    EXPECT_EQ(Screen->ActiveForm(), Form);
    EXPECT_NE(Form->FocusedControl(), nullptr);
    EXPECT_TRUE(Form->ContainsControl(Form->FocusedControl()));
    EXPECT_EQ(Site->DockClientCount(), 0);
}

// Runs the case once with a panel client and once with a form client.
INSTANTIATE_TEST_SUITE_P(Table, FreedFloatingHost,
                         ::testing::Values(FreedHostCase{"Panel", false}, FreedHostCase{"Form", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace qel
