#pragma once
// The program launcher: starts a command line as a process, or hands one file or a list of files to the
// shell, on demand (Execute) or when a schedule becomes true (a date, a time of day, a lapse, a week
// day, a day of the month), checked by a timer; optionally waiting until the started process ends.
//
//   auto* l = new TqelLauncher(form);
//   l->SetCommandLine("report --daily \"out dir/x.txt\"");   // split into arguments, never run by a shell
//   l->SetChecks({lcTime});
//   l->GetTime()->SetValue(EncodeTime(3, 0, 0, 0));         // at 03:00 every day it is running ...
//   l->SetContinuous(true);                                  // ... and again at every tick after it
//   if (!l->Execute()) ShowError(l->LastError());            // or now, without the schedule
//
// Launch results: -3 nothing to launch, -2 cancelled by BeforeLaunch, 0 the start failed (LastError
// keeps the system's code), above 32 success. A command line's process id is kept apart (ProcessId).
#include <functional>
#include <memory>

#include "platform/controls/controls.h"
#include "platform/core/component.h"
#include "platform/core/datetime.h"
#include "platform/core/events.h"
#include "platform/core/strings.h"
#include "platform/core/typeinfo.h"
#include "resources/show_window.h"

namespace qel {

class TTimer;
struct THandleRec;

QEL_ENUM(TLaunchChecks, lcDate, lcTime, lcTimeLapse, lcWeekDay, lcMonthDay)
using TqelApplyChecks = Set<TLaunchChecks>;
QEL_ENUM(TqelLaunchWeekDay, ldSunday, ldMonday, ldTuesday, ldWednesday, ldThursday, ldFriday, ldSaturday)
QEL_ENUM(TqelLaunchType, qltProcessCommandLine, qltShellExecFile, qltShellExecFiles)
QEL_ENUM(TqelShellMaskOption, qsmConnectNetDrive, qsmExpandEnvStrings, qsmDDEWait, qsmNoErrorMsg,
         qsmKeepProcess, qsmAllVerbs)
using TqelShellMaskOptions = Set<TqelShellMaskOption>;

using TqelBeforeLaunchEvent = TEvent<void(TObject* Sender, bool& Cancel)>;
using TqelAfterLaunchEvent = TEvent<void(TObject* Sender, int Result)>;

// The launch results below success.
enum : int { qlrNothingToLaunch = -3, qlrCancelled = -2, qlrFailed = 0 };
// What a successful start of a command line answers (the process id is kept in ProcessId).
inline constexpr int qlrProcessStarted = 42;

// The shell's extended-execute mask of a set of options.
uint32_t ShellMaskOf(TqelShellMaskOptions options);

// A time of day in four fields.
class TqelTimeNum : public TPersistent {
    QEL_CLASS(TqelTimeNum, TPersistent)
    // Holds the current time of day.
    TqelTimeNum();
    int GetHour() const { return FHour; }
    void SetHour(int value);
    int GetMin() const { return FMin; }
    void SetMin(int value);
    int GetSec() const { return FSec; }
    void SetSec(int value);
    int GetMSec() const { return FMSec; }
    void SetMSec(int value);
    // The time encoded from the fields (a fraction of a day).
    TDateTime GetValue() const;
    // Decodes the time-of-day part; OnChange when the value differs.
    void SetValue(TDateTime value);
    TNotifyEvent OnChange;
    void Assign(TPersistent* source) override;

private:
    void SetField(int& field, int value, int high);
    int FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
};

// A date in three fields.
class TqelDateNum : public TPersistent {
    QEL_CLASS(TqelDateNum, TPersistent)
    // Holds today's date.
    TqelDateNum();
    int GetDay() const { return FDay; }
    void SetDay(int value);
    int GetMonth() const { return FMonth; }
    void SetMonth(int value);
    int GetYear() const { return FYear; }
    void SetYear(int value);
    // The date encoded from the fields, 0 when they do not form a date (31 February).
    TDateTime GetValue() const;
    bool IsValid() const;
    void SetValue(TDateTime value);
    TNotifyEvent OnChange;
    void Assign(TPersistent* source) override;

private:
    void SetField(int& field, int value, int low, int high);
    int FDay = 1, FMonth = 1, FYear = 1;
};

class TqelShellExecParams : public TPersistent {
    QEL_CLASS(TqelShellExecParams, TPersistent)
    TqelShellExecParams();
    ~TqelShellExecParams() override;
    const std::string& GetFileName() const { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }
    TStrings* GetFileNames() const { return FFileNames.get(); }
    void SetFileNames(TStrings* value);
    const std::string& GetParameters() const { return FParameters; }
    void SetParameters(const std::string& value) { FParameters = value; }
    const std::string& GetDirectory() const { return FDirectory; }
    void SetDirectory(const std::string& value) { FDirectory = value; }
    const std::string& GetVerb() const { return FVerb; }
    void SetVerb(const std::string& value) { FVerb = value; }
    TqelShellMaskOptions GetOptions() const { return FOptions; }
    void SetOptions(TqelShellMaskOptions value) { FOptions = value; }
    void Assign(TPersistent* source) override;

private:
    std::string FFileName, FParameters, FDirectory, FVerb;
    std::unique_ptr<TStrings> FFileNames;
    TqelShellMaskOptions FOptions{qsmKeepProcess, qsmAllVerbs};
};

class TqelLauncher : public TComponent {
    QEL_CLASS(TqelLauncher, TComponent)
    explicit TqelLauncher(TComponent* owner);
    ~TqelLauncher() override;

    TqelApplyChecks GetChecks() const { return FChecks; }
    // lcTimeLapse also makes the launcher continuous.
    void SetChecks(TqelApplyChecks value);
    const std::string& GetCommandLine() const { return FCommandLine; }
    void SetCommandLine(const std::string& value) { FCommandLine = value; }
    bool GetContinuous() const { return FContinuous; }
    void SetContinuous(bool value) { FContinuous = value; }
    TqelDateNum* GetDate() const { return FDate.get(); }
    void SetDate(TqelDateNum* value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    uint16_t GetInterval() const { return FInterval; }
    void SetInterval(uint16_t value);
    int GetMonthDay() const { return FMonthDay; }
    void SetMonthDay(int value);
    TqelTimeNum* GetTime() const { return FTime.get(); }
    void SetTime(TqelTimeNum* value);
    TqelTimeNum* GetTimeLapse() const { return FTimeLapse.get(); }
    void SetTimeLapse(TqelTimeNum* value);
    bool GetWait() const { return FWait; }
    void SetWait(bool value) { FWait = value; }
    TqelLaunchWeekDay GetWeekDay() const { return FWeekDay; }
    void SetWeekDay(TqelLaunchWeekDay value) { FWeekDay = value; }
    TqelShowWindowStyle GetWindowState() const { return FWindowState; }
    void SetWindowState(TqelShowWindowStyle value) { FWindowState = value; }
    TqelLaunchType GetLaunchType() const { return FLaunchType; }
    void SetLaunchType(TqelLaunchType value) { FLaunchType = value; }
    TqelShellExecParams* GetShellParams() const { return FShellParams.get(); }
    void SetShellParams(TqelShellExecParams* value);

    QEL_EVENT(TqelBeforeLaunchEvent, BeforeLaunch)
    QEL_EVENT(TqelAfterLaunchEvent, AfterLaunch)
    QEL_EVENT(TqelAfterLaunchEvent, BeforeWait)
    QEL_EVENT(TNotifyEvent, OnTimer)

public:
    // Launches now by LaunchType (no BeforeLaunch/AfterLaunch, the schedule untouched); true when the
    // result is above 32.
    bool Execute();
    // The result of the last scheduled launch (-1 before any).
    int LastResult() const { return FLastResult; }
    // The process id of the last process started from the command line (0 otherwise).
    uint32_t ProcessId() const { return FProcessId; }
    // The system error code of the last failed start (0 otherwise).
    uint32_t LastError() const { return FLastError; }
    // The earliest time a lapse allows the next launch (0 when none).
    TDateTime NextLapse() const { return FNextLapse; }
    // Whether the schedule holds now.
    bool ConditionHolds();
    // One tick of the schedule timer: OnTimer, then a scheduled launch when the condition holds.
    void Tick();
    // The schedule's timer (null at design time).
    TTimer* Timer() const { return FTimer; }

    // The local date and time the schedule reads (tests give a clock of their own).
    using TNowFunction = std::function<TDateTime()>;
    static TNowFunction SetNowFunction(TNowFunction now);
    static TDateTime CurrentTime();

protected:
    void Loaded() override;
    // Launches by LaunchType and answers the result.
    int Launch();
    void ScheduledLaunch(TObject* sender);

private:
    int LaunchCommandLine();
    int LaunchShell(const std::string& file);
    void TimerFired(TObject* sender);
    void UpdateTimer();
    void TimeLapseChanged(TObject* sender);
    bool Designing() const;

    TqelApplyChecks FChecks{lcTime};
    std::string FCommandLine;
    bool FContinuous = false;
    std::unique_ptr<TqelDateNum> FDate;
    bool FEnabled = true;
    uint16_t FInterval = 1000;
    int FMonthDay = 1;
    std::unique_ptr<TqelTimeNum> FTime, FTimeLapse;
    bool FWait = false;
    TqelLaunchWeekDay FWeekDay = ldSunday;
    TqelShowWindowStyle FWindowState = qswShowDefault;
    TqelLaunchType FLaunchType = qltProcessCommandLine;
    std::unique_ptr<TqelShellExecParams> FShellParams;
    TTimer* FTimer = nullptr;
    int FLastResult = -1;
    uint32_t FProcessId = 0;
    uint32_t FLastError = 0;
    TDateTime FNextLapse = 0;
};

} // namespace qel
