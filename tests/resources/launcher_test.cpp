// The program launcher: schedules on a clock of the test's own (time of day, lapses, week and month
// days, dates that do not exist), the timer, events and results, starts through the platform's launch
// hook (argument splitting, missing programs, waiting) and form-file round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "platform/system/process.h"
#include "resources/launcher.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// One millisecond as a fraction of a day, the TDateTime unit, so Base + Offset * kMs is the
// launcher's "now".
constexpr double kMs = 1.0 / 86400000.0;

class LauncherTest : public ControlsTest {
protected:
    // Base is 03:01:35 on 10 January 2024. The launcher's clock and the platform launch hook are
    // both replaced, with the previous ones kept for TearDown. The hook only records each argv and
    // returns -1 while Refuse is set and 0 otherwise, so no real program is started.
    void SetUp() override {
        Base = EncodeDate(2024, 1, 10) + EncodeTime(3, 1, 35, 0);
        FPrevious = TqelLauncher::SetNowFunction([this] { return Base + Offset * kMs; });
        FPreviousHook = SetLaunchHook([this](const TLaunchRequest& r) {
            Launches.push_back(r.Argv);
            return Refuse ? -1 : 0;
        });
        Owner = new TComponent(nullptr);
        Sink.Test = this;
    }
    // Owner goes first, taking every launcher it owns with it, and then the hook and the clock are
    // restored in the reverse order of SetUp.
    void TearDown() override {
        delete Owner;
        SetLaunchHook(FPreviousHook);
        TqelLauncher::SetNowFunction(FPrevious);
    }
    // Each launcher gets a command line and an AfterLaunch handler that appends its result to
    // Results. The tests count launches by watching Results grow.
    TqelLauncher* NewLauncher() {
        auto* l = new TqelLauncher(Owner);
        l->SetCommandLine("tool --run");
        l->SetAfterLaunch(TqelAfterLaunchEvent(&Sink, &TSink::AfterLaunch));
        return l;
    }
    // Event handlers bound as method pointers. Each one forwards to the running test's vectors,
    // and CancelLaunch always cancels.
    struct TSink : TObject {
        LauncherTest* Test = nullptr;
        void AfterLaunch(TObject*, int result) { Test->Results.push_back(result); }
        void CancelLaunch(TObject*, bool& cancel) { cancel = true; }
        void BeforeWait(TObject*, int value) { Test->WaitValues.push_back(value); }
    } Sink;

    TDateTime Base = 0;
    int64_t Offset = 0; // milliseconds after Base
    bool Refuse = false;
    std::vector<std::vector<std::string>> Launches;
    std::vector<int> Results;
    std::vector<int> WaitValues;
    TComponent* Owner = nullptr;

private:
    TqelLauncher::TNowFunction FPrevious;
    TLaunchHook FPreviousHook;
};

struct TScheduleCase {
    const char* Name;
    TqelApplyChecks Checks;
    bool Continuous;
    int64_t TickEvery;             // ms between ticks, the first tick at Base
    int Ticks;                     // number of ticks
    std::vector<int> LaunchAtTick; // index of the ticks that launch
};

// Tick i runs at Base + i * TickEvery + 1 ms. The time 03:01:37.507 is first passed at tick 3
// (03:01:38.001). The lapse of 599500 ms ends at 599500, so tick 10 (600001) launches and restarts
// it from then. The next ends at 1199501, giving tick 20, and then tick 30.
TEST_F(LauncherTest, SchedulesLaunchAtTheTicksTheirConditionsAllow) {
    const TScheduleCase cases[] = {
        // 03:01:35, 36, 37, 38 ...: the time 03:01:37.507 is first reached at the fourth tick.
        {"time once", {lcTime}, false, 1000, 6, {3}},
        {"time continuous", {lcTime}, true, 1000, 6, {3, 4, 5}},
        // A lapse of ten minutes counted from enabling, ticks every minute for 31 minutes.
        {"lapse", {lcTimeLapse}, false, 60000, 32, {10, 20, 30}},
    };
    for (const TScheduleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Offset = 0;
        Results.clear();
        auto* l = NewLauncher();
        l->GetTime()->SetValue(EncodeTime(3, 1, 37, 507));
        // Just under ten minutes, so that no tick meets the lapse's end exactly.
        l->GetTimeLapse()->SetValue(EncodeTime(0, 9, 59, 500));
        l->SetChecks(c.Checks);
        // Any lapse check forces continuous, so the expected enabled state at the end follows the
        // same rule.
        l->SetContinuous(c.Continuous || c.Checks.Contains(lcTimeLapse));
        l->SetEnabled(true); // restarts the lapse from now
        std::vector<int> launched;
        for (int i = 0; i < c.Ticks; ++i) {
            Offset = i * c.TickEvery + 1;
            const size_t before = Results.size();
            // A launcher that is not continuous disables itself after launching, so later ticks
            // are skipped and "time once" launches only at tick 3.
            if (l->GetEnabled()) l->Tick();
            if (Results.size() != before) launched.push_back(i);
        }
        EXPECT_EQ(launched, c.LaunchAtTick);
        EXPECT_EQ(l->GetEnabled(), c.Continuous || c.Checks.Contains(lcTimeLapse));
        delete l;
    }
}

TEST_F(LauncherTest, LapseChecksForceContinuous) {
    auto* l = NewLauncher();
    EXPECT_FALSE(l->GetContinuous());
    l->SetChecks({lcTimeLapse});
    EXPECT_TRUE(l->GetContinuous());
}

struct TDayCase {
    int Year, Month, Day;
    TqelApplyChecks Checks;
    int MonthDay;
    TqelLaunchWeekDay WeekDay;
    bool Holds;
};

// Each case moves Base to noon of its date. Month day 31 holds on the last day of a shorter month
// (30 April, 29 February), and also on 28 February in this leap year. With both week and month
// checks set, both must hold.
TEST_F(LauncherTest, WeekAndMonthDaysFollowTheMonthEndRule) {
    const TDayCase cases[] = {
        {2024, 4, 30, {lcMonthDay}, 31, ldSunday, true},  // April has 30 days
        {2024, 2, 28, {lcMonthDay}, 31, ldSunday, true},  // both February ends of a leap year
        {2024, 2, 29, {lcMonthDay}, 31, ldSunday, true},  //
        {2024, 2, 27, {lcMonthDay}, 31, ldSunday, false}, //
        {2024, 5, 30, {lcMonthDay}, 31, ldSunday, false}, // May has a 31st
        {2024, 5, 31, {lcMonthDay}, 31, ldSunday, true},  //
        {2024, 4, 30, {lcMonthDay}, 30, ldSunday, true},  //
        {2024, 6, 15, {lcMonthDay}, 14, ldSunday, false}, //
        {2024, 6, 16, {lcWeekDay}, 1, ldSunday, true},    // 16 June 2024 was a Sunday
        {2024, 6, 16, {lcWeekDay}, 1, ldMonday, false},   //
        {2024, 6, 17, {lcWeekDay}, 1, ldMonday, true},    //
        {2024, 6, 22, {lcWeekDay}, 1, ldSaturday, true},  //
        {2024, 6, 22, {lcWeekDay, lcMonthDay}, 22, ldSaturday, true},
        {2024, 6, 22, {lcWeekDay, lcMonthDay}, 21, ldSaturday, false},
    };
    auto* l = NewLauncher();
    for (const TDayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day << " " << c.MonthDay);
        Base = EncodeDate(c.Year, c.Month, c.Day) + EncodeTime(12, 0, 0, 0);
        Offset = 0;
        l->SetChecks(c.Checks);
        l->SetMonthDay(c.MonthDay);
        l->SetWeekDay(c.WeekDay);
        EXPECT_EQ(l->ConditionHolds(), c.Holds);
    }
}

// Offset 5000 puts now at 03:01:40, past the 03:01:37 time of day. A date that does not exist gets
// the value 0 and must never hold, even though that value lies far in the past.
TEST_F(LauncherTest, DatesHoldFromTheirTimeOnAndAnInvalidDateNever) {
    struct Case {
        int Year, Month, Day;
        bool Holds;
    } cases[] = {
        {2024, 1, 10, true},  // today: the time of day 03:01:37 is reached (now is 03:01:40)
        {2024, 1, 9, true},   // in the past
        {2024, 1, 11, false}, // tomorrow
        {2024, 2, 31, false}, // no such day: its value 0 (the year 1899) must not count as long past
        {2023, 2, 29, false},
    };
    auto* l = NewLauncher();
    l->SetChecks({lcDate, lcTime});
    l->GetTime()->SetValue(EncodeTime(3, 1, 37, 0));
    Offset = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
        l->GetDate()->SetYear(c.Year);
        l->GetDate()->SetMonth(c.Month);
        l->GetDate()->SetDay(c.Day);
        EXPECT_EQ(l->ConditionHolds(), c.Holds);
    }
    // The last case, 29 February 2023, leaves the date at value 0.
    EXPECT_EQ(l->GetDate()->GetValue(), 0.0); // the last one
}

// 03:00 has already passed at Base, so the first Tick fires. The cancel is reported through
// AfterLaunch as qlrCancelled, the hook is never called, and the launcher disables itself as after
// a real launch.
TEST_F(LauncherTest, CancelGivesMinusTwoAndStillEndsTheSchedule) {
    auto* l = NewLauncher();
    l->SetChecks({lcTime});
    l->GetTime()->SetValue(EncodeTime(3, 0, 0, 0));
    l->SetBeforeLaunch(TqelBeforeLaunchEvent(&Sink, &TSink::CancelLaunch));
    l->Tick();
    EXPECT_EQ(Results, std::vector<int>{qlrCancelled});
    EXPECT_EQ(l->LastResult(), qlrCancelled);
    EXPECT_TRUE(Launches.empty());
    EXPECT_FALSE(l->GetEnabled()); // not continuous: disabled as after a launch

    // The lapse starts at creation (Offset 0) and ends at Base + 60000 ms. The cancelled launch
    // still restarts it from that tick, so the next end is Base + 120000 ms and the launcher stays
    // enabled.
    auto* lapse = NewLauncher();
    lapse->SetChecks({lcTimeLapse});
    lapse->GetTimeLapse()->SetValue(EncodeTime(0, 1, 0, 0));
    lapse->SetBeforeLaunch(TqelBeforeLaunchEvent(&Sink, &TSink::CancelLaunch));
    Offset = 60000;
    lapse->Tick();
    EXPECT_EQ(Results.back(), qlrCancelled);
    EXPECT_NEAR(lapse->NextLapse(), Base + 120000 * kMs, 1e-9); // the lapse restarted anyway
    EXPECT_TRUE(lapse->GetEnabled());
}

// Execute returns false without calling the hook when the command line is empty. With a command
// line it launches but fires neither BeforeLaunch nor AfterLaunch, leaves LastResult at -1 and
// keeps the launcher enabled.
TEST_F(LauncherTest, ExecuteLaunchesWithoutEventsOrSchedule) {
    auto* l = NewLauncher();
    bool beforeCalled = false;
    struct Probe : TObject {
        bool* Flag = nullptr;
        void Before(TObject*, bool&) { *Flag = true; }
    } probe;
    probe.Flag = &beforeCalled;
    l->SetBeforeLaunch(TqelBeforeLaunchEvent(&probe, &Probe::Before));
    l->SetCommandLine("");
    EXPECT_FALSE(l->Execute());
    EXPECT_TRUE(Launches.empty());
    l->SetCommandLine("tool --run");
    EXPECT_TRUE(l->Execute());
    EXPECT_FALSE(beforeCalled);
    EXPECT_TRUE(Results.empty());
    EXPECT_EQ(l->LastResult(), -1);
    EXPECT_TRUE(l->GetEnabled());
}

// The hook receives the line already split into argv. Double quotes group words and are removed,
// and shell characters such as ;, &&, $, backquotes and $( ) pass through as plain argument text.
TEST_F(LauncherTest, CommandLinesAreSplitIntoArgumentsNeverRunByAShell) {
    struct Case {
        const char* CommandLine;
        std::vector<std::string> Argv;
    } cases[] = {
        {"tool --run", {"tool", "--run"}},
        {"\"my tool\" \"a b\" c", {"my tool", "a b", "c"}},
        {"tool ; rm -rf / && echo $HOME", {"tool", ";", "rm", "-rf", "/", "&&", "echo", "$HOME"}},
        {"tool `id` \"$(id)\"", {"tool", "`id`", "$(id)"}},
    };
    auto* l = NewLauncher();
    for (const Case& c : cases) {
        Launches.clear();
        l->SetCommandLine(c.CommandLine);
        EXPECT_TRUE(l->Execute()) << c.CommandLine;
        ASSERT_EQ(Launches.size(), 1u);
        EXPECT_EQ(Launches[0], c.Argv) << c.CommandLine;
    }
}

// Continuous with a time of 00:00, so every Tick launches and sets LastResult. An empty line gives
// qlrNothingToLaunch, a refused start gives qlrFailed with LastError ERROR_FILE_NOT_FOUND, and a
// start gives qlrProcessStarted (above 32) with LastError 0.
TEST_F(LauncherTest, ResultsTellNothingFailureAndSuccessApart) {
    auto* l = NewLauncher();
    l->SetChecks({lcTime});
    l->GetTime()->SetValue(EncodeTime(0, 0, 0, 0));
    l->SetContinuous(true);

    l->SetCommandLine("");
    l->Tick();
    EXPECT_EQ(l->LastResult(), qlrNothingToLaunch);

    l->SetCommandLine("missing-program");
    Refuse = true;
    l->Tick();
    EXPECT_EQ(l->LastResult(), qlrFailed);
    EXPECT_EQ(l->LastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(l->Execute());

    Refuse = false;
    l->Tick();
    EXPECT_GT(l->LastResult(), 32);
    EXPECT_EQ(l->LastResult(), qlrProcessStarted);
    EXPECT_EQ(l->LastError(), 0u);
    EXPECT_EQ(Results, (std::vector<int>{qlrNothingToLaunch, qlrFailed, qlrProcessStarted}));
    EXPECT_EQ(OpenHandleCount(), 0); // thread and process handles closed

    // Both shell launch types with an empty file name count as nothing to launch, and Execute
    // returns false for them.
    l->SetLaunchType(qltShellExecFile);
    l->GetShellParams()->SetFileName("");
    EXPECT_FALSE(l->Execute());
    l->Tick();
    EXPECT_EQ(l->LastResult(), qlrNothingToLaunch);
    l->SetLaunchType(qltShellExecFiles);
    l->Tick();
    EXPECT_EQ(l->LastResult(), qlrNothingToLaunch);
}

// With Wait set, BeforeWait is called once with the started process's id. No handles are left open
// after the wait.
TEST_F(LauncherTest, WaitHandsTheProcessIdToBeforeWait) {
    auto* l = NewLauncher();
    l->SetWait(true);
    l->SetBeforeWait(TqelAfterLaunchEvent(&Sink, &TSink::BeforeWait));
    EXPECT_TRUE(l->Execute());
    ASSERT_EQ(WaitValues.size(), 1u);
    EXPECT_EQ(WaitValues[0], static_cast<int>(l->ProcessId()));
    EXPECT_EQ(OpenHandleCount(), 0);
}

// The empty option set gives mask 0, and each option set maps to a fixed combination of bits.
TEST_F(LauncherTest, ShellMaskFollowsTheOptions) {
    EXPECT_EQ(ShellMaskOf({}), 0u);
    EXPECT_EQ(ShellMaskOf({qsmKeepProcess, qsmAllVerbs}), 0x4Cu);
    EXPECT_EQ(ShellMaskOf({qsmConnectNetDrive, qsmExpandEnvStrings, qsmDDEWait, qsmNoErrorMsg}), 0x780u);
}

// Each step moves the launcher's clock and the harness clock on by one second, then lets the timer
// message run. OnTimer fires on all seven ticks, while the 3-second lapse launches only at 3 s and
// 6 s.
TEST_F(LauncherTest, TheTimerDrivesTheScheduleOnTheManualClock) {
    auto* l = NewLauncher();
    l->SetChecks({lcTimeLapse});
    l->GetTimeLapse()->SetValue(EncodeTime(0, 0, 3, 0));
    l->SetInterval(1000);
    l->SetEnabled(true);
    int ticks = 0;
    struct Probe : TObject {
        int* Count = nullptr;
        void Tick(TObject*) { ++*Count; }
    } probe;
    probe.Count = &ticks;
    l->SetOnTimer(TNotifyEvent(&probe, &Probe::Tick));
    for (int i = 1; i <= 7; ++i) {
        Offset = i * 1000;
        AdvanceClock(1000);
        ProcessMessages();
    }
    EXPECT_EQ(ticks, 7);
    EXPECT_EQ(Results.size(), 2u); // at 3 s and 6 s
}

// Day 1 and Month 1 are checked in the written text, along with the year. On reading, the lapse
// starts from the load time (Offset 42000), so NextLapse is 5 minutes after it and a Tick at that
// same moment does not launch.
TEST_F(LauncherTest, FormFilesKeepEveryDateFieldAndALoadedLapseWaitsFirst) {
    auto* l = new TqelLauncher(Owner);
    l->SetName("Launcher1");
    l->GetDate()->SetDay(1);
    l->GetDate()->SetMonth(1);
    l->GetDate()->SetYear(2030);
    l->SetChecks({lcTimeLapse});
    l->GetTimeLapse()->SetValue(EncodeTime(0, 5, 0, 0));
    const std::string text = WriteComponent(l);
    EXPECT_NE(text.find("Date.Day = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Date.Month = 1\n"), std::string::npos) << text;

    auto* back = new TqelLauncher(Owner);
    Offset = 42000;
    ReadComponentText(text, back, "launcher.qfm");
    EXPECT_EQ(back->GetDate()->GetDay(), 1);
    EXPECT_EQ(back->GetDate()->GetMonth(), 1);
    EXPECT_EQ(back->GetDate()->GetYear(), 2030);
    EXPECT_EQ(back->GetTimeLapse()->GetMin(), 5);
    EXPECT_NEAR(back->NextLapse(), Base + (42000 + 300000) * kMs, 1e-9);
    back->SetAfterLaunch(TqelAfterLaunchEvent(&Sink, &TSink::AfterLaunch));
    back->Tick();
    EXPECT_TRUE(Results.empty()); // not at the first tick
}

} // namespace
} // namespace qel
