/*
 * Provides a component that launches a command line or shell-opens one or more files when its
 * timer finds the configured conditions met. TqelTimeNum and TqelDateNum hold clamped time and
 * date fields and report changes through OnChange; the launcher owns one of each for its target, a
 * second time object for the repeat lapse, and a TqelShellExecParams for shell launches. Each tick
 * flows through TimerFired, ConditionHolds and ScheduledLaunch to Launch, which dispatches to
 * LaunchCommandLine or LaunchShell. FNextLapse is the shared state that lapse checks compare
 * against, and every current time is taken from one process-wide replaceable clock.
 */
#include "resources/launcher.h"

#include <algorithm>
#include <cmath>

#include "platform/controls/forms.h"
#include "platform/core/files.h"
#include "platform/system/process.h"
#include "platform/system/shell_execute.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelTimeNum, [](auto& c) {
    c.Property("Hour", &TqelTimeNum::GetHour, &TqelTimeNum::SetHour);
    c.Property("Min", &TqelTimeNum::GetMin, &TqelTimeNum::SetMin);
    c.Property("Sec", &TqelTimeNum::GetSec, &TqelTimeNum::SetSec);
    c.Property("MSec", &TqelTimeNum::GetMSec, &TqelTimeNum::SetMSec);
})

// The date fields are always written: a default of 1 would let a first of the month (or January, or
// year 1) read back as the date the component was created on.
QEL_IMPLEMENT_CLASS(TqelDateNum, [](auto& c) {
    c.Property("Day", &TqelDateNum::GetDay, &TqelDateNum::SetDay);
    c.Property("Month", &TqelDateNum::GetMonth, &TqelDateNum::SetMonth);
    c.Property("Year", &TqelDateNum::GetYear, &TqelDateNum::SetYear);
})

QEL_IMPLEMENT_CLASS(TqelShellExecParams, [](auto& c) {
    c.Property("FileName", &TqelShellExecParams::GetFileName, &TqelShellExecParams::SetFileName);
    c.Object("FileNames", &TqelShellExecParams::GetFileNames, &TqelShellExecParams::SetFileNames);
    c.Property("Parameters", &TqelShellExecParams::GetParameters, &TqelShellExecParams::SetParameters);
    c.Property("Directory", &TqelShellExecParams::GetDirectory, &TqelShellExecParams::SetDirectory);
    c.Property("Verb", &TqelShellExecParams::GetVerb, &TqelShellExecParams::SetVerb);
    // When Options matches this default it is not written, so a stream that omits it gets
    // keep-process and all-verbs back.
    c.Property("Options", &TqelShellExecParams::GetOptions, &TqelShellExecParams::SetOptions)
        .Default(TqelShellMaskOptions{qsmKeepProcess, qsmAllVerbs});
})

QEL_IMPLEMENT_CLASS(TqelLauncher, [](auto& c) {
    c.Property("Checks", &TqelLauncher::GetChecks, &TqelLauncher::SetChecks).Default(TqelApplyChecks{lcTime});
    c.Property("CommandLine", &TqelLauncher::GetCommandLine, &TqelLauncher::SetCommandLine);
    c.Property("Continuous", &TqelLauncher::GetContinuous, &TqelLauncher::SetContinuous).Default(false);
    c.Object("Date", &TqelLauncher::GetDate, &TqelLauncher::SetDate);
    c.Property("Enabled", &TqelLauncher::GetEnabled, &TqelLauncher::SetEnabled).Default(true);
    c.Property("Interval", &TqelLauncher::GetInterval, &TqelLauncher::SetInterval).Default(uint16_t{1000});
    c.Property("MonthDay", &TqelLauncher::GetMonthDay, &TqelLauncher::SetMonthDay).Default(1);
    c.Object("Time", &TqelLauncher::GetTime, &TqelLauncher::SetTime);
    c.Object("TimeLapse", &TqelLauncher::GetTimeLapse, &TqelLauncher::SetTimeLapse);
    c.Property("Wait", &TqelLauncher::GetWait, &TqelLauncher::SetWait).Default(false);
    c.Property("WeekDay", &TqelLauncher::GetWeekDay, &TqelLauncher::SetWeekDay).Default(ldSunday);
    c.Property("WindowState", &TqelLauncher::GetWindowState, &TqelLauncher::SetWindowState)
        .Default(qswShowDefault);
    c.Property("LaunchType", &TqelLauncher::GetLaunchType, &TqelLauncher::SetLaunchType)
        .Default(qltProcessCommandLine);
    c.Object("ShellParams", &TqelLauncher::GetShellParams, &TqelLauncher::SetShellParams);
    c.Event("BeforeLaunch", &TqelLauncher::GetBeforeLaunch, &TqelLauncher::SetBeforeLaunch);
    c.Event("AfterLaunch", &TqelLauncher::GetAfterLaunch, &TqelLauncher::SetAfterLaunch);
    c.Event("BeforeWait", &TqelLauncher::GetBeforeWait, &TqelLauncher::SetBeforeWait);
    c.Event("OnTimer", &TqelLauncher::GetOnTimer, &TqelLauncher::SetOnTimer);
})

namespace {

// The function-local static starts empty; CurrentTime falls back to Now() whenever it is empty.
TqelLauncher::TNowFunction& NowFunction() {
    static TqelLauncher::TNowFunction now;
    return now;
}

int Clamp(int value, int low, int high) {
    return std::clamp(value, low, high);
}

} // namespace

// Bit i of the result comes from bits[i] for option ordinal i, so the enum must list its options
// in the same order as the array, with qsmAllVerbs as the last ordinal, or the loop would index
// past it.
uint32_t ShellMaskOf(TqelShellMaskOptions options) {
    static constexpr uint32_t bits[] = {SEE_MASK_CONNECTNETDRV,  SEE_MASK_DOENVSUBST,
                                        SEE_MASK_FLAG_DDEWAIT,   SEE_MASK_FLAG_NO_UI,
                                        SEE_MASK_NOCLOSEPROCESS, SEE_MASK_INVOKEIDLIST};
    uint32_t mask = 0;
    for (int i = 0; i <= static_cast<int>(qsmAllVerbs); ++i)
        if (options.Contains(static_cast<TqelShellMaskOption>(i))) mask |= bits[i];
    return mask;
}

// ---- TqelTimeNum ------------------------------------------------------------------------------------

TqelTimeNum::TqelTimeNum() {
    // Takes the current time from the replaceable clock, so a clock installed with SetNowFunction
    // also fixes the starting fields.
    DecodeTime(TqelLauncher::CurrentTime(), FHour, FMin, FSec, FMSec);
}

// Out-of-range values are clamped, not rejected: SetHour(25) stores 23, and if the hour was
// already 23 no OnChange fires.
void TqelTimeNum::SetField(int& field, int value, int high) {
    value = Clamp(value, 0, high);
    if (value == field) return;
    field = value;
    if (OnChange) OnChange(this);
}

void TqelTimeNum::SetHour(int value) {
    SetField(FHour, value, 23);
}
void TqelTimeNum::SetMin(int value) {
    SetField(FMin, value, 59);
}
void TqelTimeNum::SetSec(int value) {
    SetField(FSec, value, 59);
}
void TqelTimeNum::SetMSec(int value) {
    SetField(FMSec, value, 999);
}

TDateTime TqelTimeNum::GetValue() const {
    return EncodeTime(FHour, FMin, FSec, FMSec);
}

// Only the time-of-day part of value is kept; all four fields change together and OnChange fires
// at most once.
void TqelTimeNum::SetValue(TDateTime value) {
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(value, h, m, s, ms);
    if (h == FHour && m == FMin && s == FSec && ms == FMSec) return;
    FHour = h;
    FMin = m;
    FSec = s;
    FMSec = ms;
    if (OnChange) OnChange(this);
}

void TqelTimeNum::Assign(TPersistent* source) {
    if (auto* t = dynamic_cast<TqelTimeNum*>(source)) {
        // Going through SetValue means a copy fires OnChange once, and only when something
        // changed.
        SetValue(t->GetValue());
        return;
    }
    TPersistent::Assign(source);
}

// ---- TqelDateNum ------------------------------------------------------------------------------------

TqelDateNum::TqelDateNum() {
    DecodeDate(TqelLauncher::CurrentTime(), FYear, FMonth, FDay);
}

// Each field is clamped on its own, so 31 with month 2 can be stored; IsValid and GetValue catch
// such dates.
void TqelDateNum::SetField(int& field, int value, int low, int high) {
    value = Clamp(value, low, high);
    if (value == field) return;
    field = value;
    if (OnChange) OnChange(this);
}

void TqelDateNum::SetDay(int value) {
    SetField(FDay, value, 1, 31);
}
void TqelDateNum::SetMonth(int value) {
    SetField(FMonth, value, 1, 12);
}
void TqelDateNum::SetYear(int value) {
    SetField(FYear, value, 1, 9999);
}

bool TqelDateNum::IsValid() const {
    TDateTime d = 0;
    return TryEncodeDate(FYear, FMonth, FDay, d);
}

TDateTime TqelDateNum::GetValue() const {
    TDateTime d = 0;
    // An impossible date yields 0 rather than throwing.
    return TryEncodeDate(FYear, FMonth, FDay, d) ? d : 0;
}

void TqelDateNum::SetValue(TDateTime value) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    if (y == FYear && m == FMonth && d == FDay) return;
    FYear = y;
    FMonth = m;
    FDay = d;
    if (OnChange) OnChange(this);
}

void TqelDateNum::Assign(TPersistent* source) {
    if (auto* t = dynamic_cast<TqelDateNum*>(source)) {
        // Field by field: an invalid date (value 0) is copied as it stands.
        if (t->FYear == FYear && t->FMonth == FMonth && t->FDay == FDay) return;
        FYear = t->FYear;
        FMonth = t->FMonth;
        FDay = t->FDay;
        if (OnChange) OnChange(this);
        return;
    }
    TPersistent::Assign(source);
}

// ---- TqelShellExecParams ----------------------------------------------------------------------------

TqelShellExecParams::TqelShellExecParams() : FFileNames(std::make_unique<TStringList>()) {}
TqelShellExecParams::~TqelShellExecParams() = default;

// Copies the strings into the owned list; the caller keeps ownership of value.
void TqelShellExecParams::SetFileNames(TStrings* value) {
    FFileNames->Assign(value);
}

void TqelShellExecParams::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TqelShellExecParams*>(source)) {
        FFileName = p->FFileName;
        FFileNames->Assign(p->FFileNames.get());
        FParameters = p->FParameters;
        FDirectory = p->FDirectory;
        FVerb = p->FVerb;
        FOptions = p->FOptions;
        return;
    }
    TPersistent::Assign(source);
}

// ---- TqelLauncher -----------------------------------------------------------------------------------

TqelLauncher::TNowFunction TqelLauncher::SetNowFunction(TNowFunction now) {
    // The previous clock is returned so a caller can put it back; installing an empty function
    // returns to Now(). The clock is shared by every launcher and by the time and date
    // constructors.
    TNowFunction previous = std::move(NowFunction());
    NowFunction() = std::move(now);
    return previous;
}

TDateTime TqelLauncher::CurrentTime() {
    const TNowFunction& f = NowFunction();
    return f ? f() : Now();
}

TqelLauncher::TqelLauncher(TComponent* owner)
    : TComponent(owner), FDate(std::make_unique<TqelDateNum>()), FTime(std::make_unique<TqelTimeNum>()),
      FTimeLapse(std::make_unique<TqelTimeNum>()), FShellParams(std::make_unique<TqelShellExecParams>()) {
    // The lapse object starts at the current time like any TqelTimeNum, so it is reset to zero
    // before OnChange is wired, which keeps this reset from rearming the lapse.
    FTimeLapse->SetValue(0);
    FTimeLapse->OnChange = TNotifyEvent(this, &TqelLauncher::TimeLapseChanged);
    if (!Designing()) {
        // The timer exists only outside design mode, has no owner and is deleted in the
        // destructor; everything else checks FTimer for null.
        FTimer = new TTimer(nullptr);
        FTimer->SetInterval(FInterval);
        FTimer->SetOnTimer(TNotifyEvent(this, &TqelLauncher::TimerFired));
        FTimer->SetEnabled(FEnabled);
    }
}

TqelLauncher::~TqelLauncher() {
    delete FTimer;
}

bool TqelLauncher::Designing() const {
    return ComponentState().Contains(csDesigning) ||
           (dynamic_cast<TComponent*>(GetOwner()) && static_cast<TComponent*>(GetOwner())->IsDesigning());
}

void TqelLauncher::SetChecks(TqelApplyChecks value) {
    FChecks = value;
    // A lapse check forces continuous mode, since a launcher that stops after one launch could
    // never repeat; removing the lapse check later leaves FContinuous set.
    if (value.Contains(lcTimeLapse)) FContinuous = true;
}

void TqelLauncher::SetDate(TqelDateNum* value) {
    FDate->Assign(value);
}

void TqelLauncher::SetTime(TqelTimeNum* value) {
    FTime->Assign(value);
}

void TqelLauncher::SetTimeLapse(TqelTimeNum* value) {
    FTimeLapse->Assign(value);
}

void TqelLauncher::TimeLapseChanged(TObject*) {
    // Editing the lapse restarts the countdown from now; while loading, Loaded arms it instead.
    if (FChecks.Contains(lcTimeLapse) && FEnabled && !Designing() && !IsLoading())
        FNextLapse = CurrentTime() + FTimeLapse->GetValue();
}

void TqelLauncher::SetShellParams(TqelShellExecParams* value) {
    FShellParams->Assign(value);
}

void TqelLauncher::SetEnabled(bool value) {
    // The flag is stored even at design time so it streams, but the timer and lapse are touched
    // only at run time.
    FEnabled = value;
    if (Designing()) return;
    UpdateTimer();
    if (value && FChecks.Contains(lcTimeLapse))
        FNextLapse = CurrentTime() + FTimeLapse->GetValue();
    else
        FNextLapse = 0;
}

void TqelLauncher::SetInterval(uint16_t value) {
    if (value == FInterval) return;
    FInterval = value;
    if (FTimer) FTimer->SetInterval(value);
}

void TqelLauncher::SetMonthDay(int value) {
    FMonthDay = Clamp(value, 1, 31);
}

void TqelLauncher::UpdateTimer() {
    if (FTimer) FTimer->SetEnabled(FEnabled);
}

void TqelLauncher::Loaded() {
    TComponent::Loaded();
    // A launcher read from a form file with a lapse never passed through the Enabled setter when it
    // kept the default: without this it would launch at the first tick instead of after one lapse.
    if (!Designing() && FEnabled && FChecks.Contains(lcTimeLapse))
        FNextLapse = CurrentTime() + FTimeLapse->GetValue();
}

// Builds a target t from now and the checks. lcDate swaps in the date part keeping now's time of
// day; lcTime swaps in the time of day. With only lcTime set at 08:30, the check fails at 08:00
// and holds from 08:30 on for the rest of that day, so a continuous launcher fires on every later
// tick. The lapse test compares t, not now, against FNextLapse.
bool TqelLauncher::ConditionHolds() {
    const TDateTime now = CurrentTime();
    TDateTime t = now;
    if (FChecks.Contains(lcDate)) {
        // A date that does not exist (31 February) never comes.
        if (!FDate->IsValid()) return false;
        t = (t - std::floor(t)) + FDate->GetValue();
    }
    if (FChecks.Contains(lcTime)) t = std::floor(t) + FTime->GetValue();
    bool ok = true;
    if (FChecks.Contains(lcTimeLapse)) ok = t >= FNextLapse;
    if (FChecks.Contains(lcDate) || FChecks.Contains(lcTime)) ok = ok && now >= t;
    // DayOfWeek minus one is compared with the ordinal of FWeekDay.
    if (FChecks.Contains(lcWeekDay)) ok = ok && DayOfWeek(now) - 1 == static_cast<int>(FWeekDay);
    if (FChecks.Contains(lcMonthDay)) {
        int y = 0, m = 0, d = 0;
        DecodeDate(now, y, m, d);
        // A month day of 31 also matches day 30 of April, June, September and November, and day 28
        // or 29 of February.
        const bool shortMonthEnd = (m == 4 || m == 6 || m == 9 || m == 11) && d == 30;
        const bool februaryEnd = m == 2 && (d == 28 || d == 29);
        ok = ok && (d == FMonthDay || (FMonthDay == 31 && (shortMonthEnd || februaryEnd)));
    }
    return ok;
}

void TqelLauncher::TimerFired(TObject* sender) {
    // OnTimer is raised on every tick before the conditions are tested.
    FOnTimer(sender);
    if (ConditionHolds()) ScheduledLaunch(sender);
}

void TqelLauncher::Tick() {
    // Lets a caller drive one tick by hand; without a timer the launcher itself is passed as
    // sender.
    TimerFired(FTimer ? static_cast<TObject*>(FTimer) : this);
}

void TqelLauncher::ScheduledLaunch(TObject* sender) {
    const bool wasEnabled = FEnabled;
    // The timer is stopped first, so a launch that waits for its process does not get more ticks
    // meanwhile.
    if (FTimer) FTimer->SetEnabled(false);
    bool cancel = false;
    FBeforeLaunch(sender, cancel);
    FLastResult = cancel ? qlrCancelled : Launch();
    // The next lapse is measured from the end of the launch, so any time spent waiting is not
    // counted toward the lapse.
    if (FChecks.Contains(lcTimeLapse)) FNextLapse = CurrentTime() + FTimeLapse->GetValue();
    if (FContinuous) {
        if (FTimer) FTimer->SetEnabled(wasEnabled);
    } else {
        // A one-shot launcher only clears the flag; the timer stays stopped from above, and
        // SetEnabled(true) is needed to start it again.
        FEnabled = false;
    }
    FAfterLaunch(sender, FLastResult);
}

bool TqelLauncher::Execute() {
    // Bypasses the conditions and the BeforeLaunch and AfterLaunch events; true only when the
    // result exceeds 32.
    return Launch() > 32;
}

int TqelLauncher::Launch() {
    switch (FLaunchType) {
    case qltProcessCommandLine: return LaunchCommandLine();
    case qltShellExecFile:
        if (FShellParams->GetFileName().empty()) return qlrNothingToLaunch;
        return LaunchShell(FShellParams->GetFileName());
    case qltShellExecFiles: {
        TStrings* names = FShellParams->GetFileNames();
        if (names->Count() == 0) return qlrNothingToLaunch;
        int result = qlrFailed;
        // Files are opened in list order, stopping at the first failure; the result is that of the
        // last attempt.
        for (int i = 0; i < names->Count(); ++i) {
            result = LaunchShell(names->Get(i));
            if (result == qlrFailed) break;
        }
        return result;
    }
    }
    return qlrNothingToLaunch;
}

int TqelLauncher::LaunchCommandLine() {
    if (FCommandLine.empty()) return qlrNothingToLaunch;
    FLastError = 0;
    FProcessId = 0;
    STARTUPINFO si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<uint16_t>(ShowWindowCommand(FWindowState));
    PROCESS_INFORMATION pi;
    // The command line is split into an argument vector by the platform's rule; no shell sees it.
    if (!CreateProcess(nullptr, FCommandLine, nullptr, &si, &pi)) {
        FLastError = GetLastError();
        return qlrFailed;
    }
    // The thread handle is closed at once; only the process handle is kept, for the wait.
    CloseHandle(pi.hThread);
    FProcessId = pi.dwProcessId;
    if (FWait) {
        FBeforeWait(this, static_cast<int>(FProcessId));
        // The wait blocks the calling thread until the process ends; when called from a timer
        // tick, that is the thread the timer runs on.
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    CloseHandle(pi.hProcess);
    return qlrProcessStarted;
}

int TqelLauncher::LaunchShell(const std::string& file) {
    FLastError = 0;
    SHELLEXECUTEINFO sei;
    sei.fMask = ShellMaskOf(FShellParams->GetOptions()) |
                (FWait ? static_cast<uint32_t>(SEE_MASK_NOCLOSEPROCESS) : 0u);
    sei.hwnd = Application ? Application->Handle() : nullptr;
    sei.lpVerb = FShellParams->GetVerb().c_str();
    sei.lpFile = file.c_str();
    sei.lpParameters = FShellParams->GetParameters().c_str();
    sei.lpDirectory = FShellParams->GetDirectory().c_str();
    sei.nShow = ShowWindowCommand(FWindowState);
    if (!ShellExecuteEx(&sei)) {
        FLastError = GetLastError();
        if (sei.hProcess) CloseHandle(sei.hProcess);
        return qlrFailed;
    }
    const int result = static_cast<int>(reinterpret_cast<intptr_t>(sei.hInstApp));
    if (FWait) {
        // BeforeWait receives the shell's instance result here, not a process id as in
        // LaunchCommandLine.
        FBeforeWait(this, result);
        // The shell may hand back no process handle; then the launch does not wait.
        if (sei.hProcess) WaitForSingleObject(sei.hProcess, INFINITE);
    }
    // Nobody is handed the process: its handle is closed whether or not it was waited for.
    if (sei.hProcess) CloseHandle(sei.hProcess);
    return result;
}

} // namespace qel
