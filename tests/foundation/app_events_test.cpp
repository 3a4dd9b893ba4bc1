/*
 * Tests the two event hubs that take over the Application and Screen event slots and pass one
 * platform event on to a list of subscribers. Each test builds hubs in the fixture and subscribes
 * TSubscriber delegates that write their names to a shared log. It then raises the event through
 * the platform object's slot or its real trigger and compares the log with the expected calling
 * order. The notify tests run once per row of kNotifyCases, so one body checks all five notify
 * events of both hubs; help and show-hint have their own tests because their handlers take extra
 * arguments. Destroying a hub is part of what is tested: it must put back the handler that was in
 * the slot before the takeover.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/app_events.h"
#include "platform/controls/stdctrls.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;
using TLog = std::vector<std::string>;

// A subscriber with identity: its delegates compare equal for the same object and member.
struct TSubscriber {
    TSubscriber(TLog* log, std::string name) : Log(log), Name(std::move(name)) {}
    TLog* Log;
    std::string Name;
    bool HelpResult = false;
    std::function<void()> Extra; // runs inside the handler (changes to the hub while it dispatches)
    void Notify(TObject*) {
        Log->push_back(Name);
        if (Extra) Extra();
    }
    // Logs the command, the data and whether callHelp arrived true, then clears callHelp and
    // returns HelpResult through result; the expected logs show later subscribers reading nocall,
    // so the hub passes the same flag along the chain.
    void Help(uint16_t command, intptr_t data, bool& callHelp, bool& result) {
        Log->push_back(Name + ":" + std::to_string(command) + "/" + std::to_string(data) + "/" +
                       (callHelp ? "call" : "nocall"));
        callHelp = false;
        result = HelpResult;
    }
    // Appends its name to the hint and adds 1 to HideTimeout, and only B turns canShow off, so a
    // chain of calls leaves a visible trace of how the shared arguments were passed from one
    // handler to the next.
    void ShowHint(std::string& hint, bool& canShow, THintInfo& info) {
        Log->push_back(Name + ":" + hint + (canShow ? "/show" : "/hide"));
        hint += "+" + Name;
        info.HideTimeout += 1;
        if (Name == "B") canShow = false;
    }
    TNotifyEvent N() { return TNotifyEvent(this, &TSubscriber::Notify); }
    THelpEvent H() { return THelpEvent(this, &TSubscriber::Help); }
    TShowHintEvent S() { return TShowHintEvent(this, &TSubscriber::ShowHint); }
};

// One notify-style event of either hub: how to subscribe, unsubscribe, raise it through the platform
// object, and read or write the platform object's own slot.
struct TNotifyCase {
    const char* Name;
    // Picks which pair of member pointers Add and Remove use: true means the Scr pair, and the App
    // pair is null in that row; false means the reverse.
    bool Screen;
    void (TqelApplicationEvents::*AppAdd)(const TNotifyEvent&);
    void (TqelApplicationEvents::*AppRemove)(const TNotifyEvent&);
    void (TqelScreenEvents::*ScrAdd)(const TNotifyEvent&);
    void (TqelScreenEvents::*ScrRemove)(const TNotifyEvent&);
    // Read and write the platform object's slot directly, past the hub, so tests can plant an
    // earlier handler, clear the slot or assign over the hub.
    TNotifyEvent (*Get)();
    void (*Set)(const TNotifyEvent&);
};

const TNotifyCase kNotifyCases[] = {
    {"activate", false, &TqelApplicationEvents::AddOnActivate, &TqelApplicationEvents::RemoveOnActivate,
     nullptr, nullptr, [] { return Application->GetOnActivate(); },
     [](const TNotifyEvent& e) { Application->SetOnActivate(e); }},
    {"deactivate", false, &TqelApplicationEvents::AddOnDeactivate, &TqelApplicationEvents::RemoveOnDeactivate,
     nullptr, nullptr, [] { return Application->GetOnDeactivate(); },
     [](const TNotifyEvent& e) { Application->SetOnDeactivate(e); }},
    {"hint", false, &TqelApplicationEvents::AddOnHint, &TqelApplicationEvents::RemoveOnHint, nullptr, nullptr,
     [] { return Application->GetOnHint(); }, [](const TNotifyEvent& e) { Application->SetOnHint(e); }},
    {"active control", true, nullptr, nullptr, &TqelScreenEvents::AddOnActiveControlChange,
     &TqelScreenEvents::RemoveOnActiveControlChange, [] { return Screen->GetOnActiveControlChange(); },
     [](const TNotifyEvent& e) { Screen->SetOnActiveControlChange(e); }},
    {"active form", true, nullptr, nullptr, &TqelScreenEvents::AddOnActiveFormChange,
     &TqelScreenEvents::RemoveOnActiveFormChange, [] { return Screen->GetOnActiveFormChange(); },
     [](const TNotifyEvent& e) { Screen->SetOnActiveFormChange(e); }},
};

class AppEventsTest : public DesktopTest {
protected:
    // Slots are emptied before the hubs exist, so no handler left by another test is taken as the
    // one in place before a takeover.
    void SetUp() override {
        DesktopTest::SetUp();
        ClearSlots();
        AppHub = std::make_unique<TqelApplicationEvents>(Application);
        ScrHub = std::make_unique<TqelScreenEvents>(Screen);
    }
    void TearDown() override {
        // Hubs go first so each puts back what it took over, and only then are the slots cleared.
        AppHub.reset();
        ScrHub.reset();
        ClearSlots();
        DesktopTest::TearDown();
    }
    // Fresh hubs over empty slots, for the next row of a table.
    void SetUpHubs() {
        // Same order as TearDown; A.Extra is dropped so a hook set by an earlier row does not run
        // in the next one.
        AppHub.reset();
        ScrHub.reset();
        ClearSlots();
        AppHub = std::make_unique<TqelApplicationEvents>(Application);
        ScrHub = std::make_unique<TqelScreenEvents>(Screen);
        A.Extra = nullptr;
        Log.clear();
    }
    static void ClearSlots() {
        for (const auto& c : kNotifyCases) c.Set(nullptr);
        Application->SetOnHelp(nullptr);
        Application->SetOnShowHint(nullptr);
    }
    void Add(const TNotifyCase& c, const TNotifyEvent& e) {
        if (c.Screen)
            (ScrHub.get()->*c.ScrAdd)(e);
        else
            (AppHub.get()->*c.AppAdd)(e);
    }
    void Remove(const TNotifyCase& c, const TNotifyEvent& e) {
        if (c.Screen)
            (ScrHub.get()->*c.ScrRemove)(e);
        else
            (AppHub.get()->*c.AppRemove)(e);
    }
    // Raises the event the way the platform does.
    static void Fire(const TNotifyCase& c) {
        // Reads whatever delegate the slot holds now, the hub's dispatcher or a plain handler, and
        // calls it with Screen or Application as sender.
        TNotifyEvent slot = c.Get();
        slot(c.Screen ? static_cast<TObject*>(Screen) : static_cast<TObject*>(Application));
    }
    TLog Log;
    TSubscriber A{&Log, "A"}, B{&Log, "B"}, C{&Log, "C"};
    std::unique_ptr<TqelApplicationEvents> AppHub;
    std::unique_ptr<TqelScreenEvents> ScrHub;
};

TEST_F(AppEventsTest, TakeoverKeepsTheOldHandlerFirstAndDestructionPutsItBack) {
    for (const auto& c : kNotifyCases) {
        SCOPED_TRACE(c.Name);
        SetUpHubs();
        TSubscriber old{&Log, "old"};
        // The handler is planted after the hub was built and still runs first, so the hub takes
        // the slot at its first subscription, not at construction.
        c.Set(old.N());
        Add(c, A.N());
        Add(c, B.N());
        EXPECT_FALSE(c.Get() == old.N()) << "the hub's dispatcher is in the slot";
        Log.clear();
        Fire(c);
        EXPECT_EQ(Log, (TLog{"old", "A", "B"}));
        // Removing every subscriber leaves the dispatcher in place and calls nobody.
        Remove(c, old.N());
        Remove(c, A.N());
        Remove(c, B.N());
        Log.clear();
        Fire(c);
        // Empty because the old handler, removed above like any subscriber, is no longer called
        // either.
        EXPECT_TRUE(Log.empty());
        AppHub.reset();
        ScrHub.reset();
        // Destruction still restores the old handler to the slot, even though it was removed from
        // dispatch.
        EXPECT_TRUE(c.Get() == old.N());
        Log.clear();
        Fire(c);
        EXPECT_EQ(Log, (TLog{"old"}));
        // old is local to this iteration, so its delegate is cleared before the object goes out of
        // scope.
        c.Set(nullptr);
    }
}

TEST_F(AppEventsTest, RemovalTakesTheLastMatchOnlyAndIgnoresUnknownHandlers) {
    struct TStep {
        const char* Name;
        std::vector<std::pair<char, char>> Ops; // '+' or '-' with the subscriber letter
        TLog Expected;
    };
    // Each row replays Ops on fresh hubs and lists who one dispatch then calls. In the last-A row,
    // A B A minus A leaves A B, so the later of two equal entries is removed. A removal before any
    // subscription finds no takeover and changes nothing.
    const TStep steps[] = {
        {"nothing subscribed", {}, {}},
        {"A twice, removed once", {{'+', 'A'}, {'+', 'A'}, {'-', 'A'}}, {"A"}},
        {"A twice, removed twice", {{'+', 'A'}, {'+', 'A'}, {'-', 'A'}, {'-', 'A'}}, {}},
        {"the last A goes", {{'+', 'A'}, {'+', 'B'}, {'+', 'A'}, {'-', 'A'}}, {"A", "B"}},
        {"unknown removal", {{'+', 'A'}, {'+', 'B'}, {'-', 'C'}}, {"A", "B"}},
        {"removal before takeover", {{'-', 'A'}, {'+', 'B'}}, {"B"}},
        {"order of subscription", {{'+', 'C'}, {'+', 'A'}, {'+', 'B'}}, {"C", "A", "B"}},
    };
    for (const auto& c : kNotifyCases) {
        for (const auto& s : steps) {
            SCOPED_TRACE(std::string(c.Name) + ": " + s.Name);
            SetUpHubs();
            for (auto [op, who] : s.Ops) {
                TSubscriber& sub = who == 'A' ? A : who == 'B' ? B : C;
                if (op == '+')
                    Add(c, sub.N());
                else
                    Remove(c, sub.N());
            }
            Log.clear();
            Fire(c);
            EXPECT_EQ(Log, s.Expected);
        }
    }
}

TEST_F(AppEventsTest, HelpStopsAtTheFirstSubscriberThatHandlesIt) {
    struct TRow {
        const char* Name;
        bool A, B;
        bool Result;
        TLog Expected;
    };
    // A clears callHelp, so only the first subscriber logs call. A true result ends the chain and
    // becomes HelpCommand's return value; if all return false, every subscriber runs and the
    // result is false.
    const TRow rows[] = {
        {"nobody handles", false, false, false, {"A:3/77/call", "B:3/77/nocall", "C:3/77/nocall"}},
        {"B handles, C never sees it", false, true, true, {"A:3/77/call", "B:3/77/nocall"}},
        {"A handles first", true, true, true, {"A:3/77/call"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        SetUpHubs();
        A.HelpResult = r.A;
        B.HelpResult = r.B;
        C.HelpResult = false;
        AppHub->AddOnHelp(A.H());
        AppHub->AddOnHelp(B.H());
        AppHub->AddOnHelp(C.H());
        Log.clear();
        EXPECT_EQ(Application->HelpCommand(3, 77), r.Result);
        EXPECT_EQ(Log, r.Expected);
    }
    // A help handler assigned before the takeover is asked first, and comes back afterwards.
    SetUpHubs();
    TSubscriber old{&Log, "old"};
    old.HelpResult = true;
    Application->SetOnHelp(old.H());
    AppHub->AddOnHelp(A.H());
    Log.clear();
    // old returns true, so the chain stops before A, which never appears in the log.
    EXPECT_TRUE(Application->HelpCommand(1, 2));
    EXPECT_EQ(Log, (TLog{"old:1/2/call"}));
    AppHub.reset();
    EXPECT_TRUE(Application->GetOnHelp() == old.H());
}

TEST_F(AppEventsTest, ShowHintSubscribersShareTheirArguments) {
    TSubscriber old{&Log, "old"};
    Application->SetOnShowHint(old.S());
    AppHub->AddOnShowHint(A.S());
    AppHub->AddOnShowHint(B.S());
    AppHub->AddOnShowHint(C.S());
    std::string hint = "h";
    bool canShow = true;
    THintInfo info;
    info.HideTimeout = 10;
    // Calls the slot directly; the earlier handler runs first, then subscribers in order, each
    // seeing the hint as extended by the one before.
    Application->GetOnShowHint()(hint, canShow, info);
    // HideTimeout starts at 10 and each of the four handlers adds 1, giving 14; canShow goes false
    // inside B, so only C logs hide.
    EXPECT_EQ(Log, (TLog{"old:h/show", "A:h+old/show", "B:h+old+A/show", "C:h+old+A+B/hide"}));
    EXPECT_EQ(hint, "h+old+A+B+C");
    EXPECT_FALSE(canShow);
    EXPECT_EQ(info.HideTimeout, 14);
    AppHub.reset();
    EXPECT_TRUE(Application->GetOnShowHint() == old.S());
}

TEST_F(AppEventsTest, DispatchRunsOverTheSubscribersPresentWhenItStarts) {
    for (const auto& c : kNotifyCases) {
        SCOPED_TRACE(c.Name);
        SetUpHubs();
        // A removes B (still to come) and adds C: B is skipped, C waits for the next dispatch.
        A.Extra = [&] {
            Remove(c, B.N());
            Add(c, C.N());
        };
        Add(c, A.N());
        Add(c, B.N());
        Log.clear();
        Fire(c);
        EXPECT_EQ(Log, (TLog{"A"}));
        A.Extra = nullptr;
        Log.clear();
        // The second dispatch sees the list as A left it: A, then C.
        Fire(c);
        EXPECT_EQ(Log, (TLog{"A", "C"}));
        // A subscriber removing itself and everything after it ends the dispatch cleanly.
        A.Extra = [&] {
            Remove(c, A.N());
            Remove(c, C.N());
        };
        Log.clear();
        Fire(c);
        EXPECT_EQ(Log, (TLog{"A"}));
        A.Extra = nullptr;
        Log.clear();
        Fire(c);
        EXPECT_TRUE(Log.empty());
    }
}

TEST_F(AppEventsTest, AHandlerAssignedOverTheHubIsLeftInPlace) {
    TSubscriber later{&Log, "later"};
    AppHub->AddOnActivate(A.N());
    // Assigning straight to the slot while the hub holds it replaces the dispatcher, and
    // destruction then leaves that handler instead of restoring an earlier one.
    Application->SetOnActivate(later.N());
    AppHub.reset();
    EXPECT_TRUE(Application->GetOnActivate() == later.N());
    // Without a handler before the takeover, the slot is empty again afterwards.
    AppHub = std::make_unique<TqelApplicationEvents>(Application);
    // The slot still holds later here; clearing it before the first subscription means the hub
    // takes over an empty slot.
    Application->SetOnActivate(nullptr);
    AppHub->AddOnActivate(A.N());
    EXPECT_TRUE(Application->GetOnActivate().Assigned());
    AppHub.reset();
    EXPECT_FALSE(Application->GetOnActivate().Assigned());
}

TEST_F(AppEventsTest, ASubscriptionAfterTheSlotWasClearedPutsTheDispatcherBack) {
    for (const auto& c : kNotifyCases) {
        SCOPED_TRACE(c.Name);
        SetUpHubs();
        Add(c, A.N());
        // Clears the slot behind the hub while A stays subscribed.
        c.Set(nullptr);
        EXPECT_FALSE(c.Get().Assigned());
        // The next subscriber brings the dispatcher back, and every subscriber is called again.
        Add(c, B.N());
        ASSERT_TRUE(c.Get().Assigned());
        Fire(c);
        EXPECT_EQ(Log, (TLog{"A", "B"}));
        // A handler someone assigned over the hub is not taken away by a later subscription.
        TSubscriber later{&Log, "later"};
        c.Set(later.N());
        Add(c, C.N());
        EXPECT_TRUE(c.Get() == later.N());
        // later dies with this iteration, so its delegate is cleared first.
        c.Set(nullptr);
    }
}

TEST_F(AppEventsTest, ThePlatformRaisesTheEventsThroughTheHub) {
    TSubscriber act{&Log, "activate"}, deact{&Log, "deactivate"}, hint{&Log, "hint"};
    TSubscriber form{&Log, "form"}, control{&Log, "control"};
    AppHub->AddOnActivate(act.N());
    AppHub->AddOnDeactivate(deact.N());
    AppHub->AddOnHint(hint.N());
    ScrHub->AddOnActiveFormChange(form.N());
    ScrHub->AddOnActiveControlChange(control.N());

    // Activating first puts the application in a known state before the log is cleared, so only
    // the deactivate, activate and hint that follow are recorded.
    Application->SetActive(true);
    Log.clear();
    Application->SetActive(false);
    Application->SetActive(true);
    Application->SetHint("new hint");
    EXPECT_EQ(Log, (TLog{"deactivate", "activate", "hint"}));

    auto* f = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    f->SetBounds(50, 50, 300, 200);
    auto* e1 = new TEdit(f);
    e1->SetParent(f);
    e1->SetBounds(10, 10, 100, 21);
    auto* e2 = new TEdit(f);
    e2->SetParent(f);
    e2->SetBounds(10, 40, 100, 21);
    f->Show();
    Settle();
    // Focusing e1 and settling first means the later move to e2 stays inside the already active
    // form, so only the control change is logged.
    e1->SetFocus();
    Settle();
    Log.clear();
    e2->SetFocus();
    Settle();
    EXPECT_EQ(Log, (TLog{"control"}));
    EXPECT_EQ(Screen->ActiveControl(), e2);
    Log.clear();
    delete f;
    Settle();
    // Deleting the form may raise more than one event; only the first is checked, and the
    // assertion keeps front() off an empty log.
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.front(), "form");
}

TEST_F(AppEventsTest, TheProcessWideHubsAreMadeOnceOverTheGlobalObjects) {
    // Repeated calls return the same hub, bound to the global Application and Screen.
    TqelApplicationEvents* a = ApplicationEvents();
    TqelScreenEvents* s = ScreenEvents();
    EXPECT_EQ(a, ApplicationEvents());
    EXPECT_EQ(s, ScreenEvents());
    EXPECT_EQ(a->Target(), Application);
    EXPECT_EQ(s->Target(), Screen);
    a->AddOnHint(A.N());
    Log.clear();
    Application->SetHint("x1");
    Application->SetHint("x2");
    EXPECT_EQ(Log, (TLog{"A", "A"}));
    // The fixture never resets this hub, so A, a fixture member, is unsubscribed before the test
    // ends.
    a->RemoveOnHint(A.N());
    Log.clear();
    Application->SetHint("x3");
    EXPECT_TRUE(Log.empty());
}

} // namespace
} // namespace qel
