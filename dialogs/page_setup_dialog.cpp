/*
 * Runs the system page setup call for the program's printer. Execute fills the dialog record from
 * the printer, margins, options and unit, runs it through TaskModalDialog, and on OK reads the
 * margins and printer back. The static DialogHook has no context pointer, so Execute parks the
 * component in GCreatingDialog; on WM_INITDIALOG the hook takes it and subclasses the dialog
 * window onto the object instance, after which WndProc fires OnShow and OnClose.
 */
#include "dialogs/page_setup_dialog.h"

#include "platform/controls/forms.h"

namespace qel {

// Defaults here match the field initialisers, so values equal to them are not written; the margin
// objects are written as nested objects.
QEL_IMPLEMENT_CLASS(TqelPageSetupDialog, [](auto& c) {
    c.Property("Ctl3D", &TqelPageSetupDialog::GetCtl3D, &TqelPageSetupDialog::SetCtl3D).Default(true);
    c.Property("HelpContext", &TqelPageSetupDialog::GetHelpContext, &TqelPageSetupDialog::SetHelpContext)
        .Default(0);
    c.Object("Margins", &TqelPageSetupDialog::GetMargins, &TqelPageSetupDialog::SetMargins);
    c.Object("MinMargins", &TqelPageSetupDialog::GetMinMargins, &TqelPageSetupDialog::SetMinMargins);
    c.Property("Options", &TqelPageSetupDialog::GetOptions, &TqelPageSetupDialog::SetOptions)
        .Default(TqelPageSetupOptions{qpsUseMargins});
    c.Property("Units", &TqelPageSetupDialog::GetUnits, &TqelPageSetupDialog::SetUnits).Default(qpuInches);
    c.Event("OnClose", &TqelPageSetupDialog::GetOnClose, &TqelPageSetupDialog::SetOnClose);
    c.Event("OnShow", &TqelPageSetupDialog::GetOnShow, &TqelPageSetupDialog::SetOnShow);
})

namespace {
// The component whose dialog is being created: the hook procedure has no other way to find it.
TqelPageSetupDialog* GCreatingDialog = nullptr;

struct TFlagOf {
    TqelPageSetupOption Option;
    DWORD Flag;
};
// Flags walks this table, adding the system flag of each option in the set.
constexpr TFlagOf kFlags[] = {
    {qpsDefaultMinMargins, PSD_DEFAULTMINMARGINS},
    {qpsDisableMargins, PSD_DISABLEMARGINS},
    {qpsDisableOrientation, PSD_DISABLEORIENTATION},
    {qpsDisablePagePainting, PSD_DISABLEPAGEPAINTING},
    {qpsDisablePaper, PSD_DISABLEPAPER},
    {qpsDisablePrinter, PSD_DISABLEPRINTER},
    {qpsUseMargins, PSD_MARGINS},
    {qpsUseMinMargins, PSD_MINMARGINS},
    {qpsShowHelp, PSD_SHOWHELP},
    {qpsHideNetworkBtn, PSD_NONETWORKBUTTON},
};
} // namespace

TqelPageSetupDialog::TqelPageSetupDialog(TComponent* owner)
    : TComponent(owner), FMargins(std::make_unique<TqelPrintMargins>()),
      FMinMargins(std::make_unique<TqelPrintMargins>()) {
    // The object instance is a plain window procedure bound to this component, so the subclassed
    // dialog window can reach it.
    FObjectInstance = MakeObjectInstance([this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return ObjectWndProc(wnd, msg, wParam, lParam);
    });
}

TqelPageSetupDialog::~TqelPageSetupDialog() {
    // Clears the pending pointer so a later hook call cannot reach a destroyed component.
    if (GCreatingDialog == this) GCreatingDialog = nullptr;
    if (FObjectInstance) FreeObjectInstance(FObjectInstance);
}

void TqelPageSetupDialog::SetOptions(TqelPageSetupOptions v) {
    // Example: old options {qpsUseMargins}, new {qpsDefaultMinMargins, qpsUseMargins,
    // qpsUseMinMargins}; the old set lacks the default flag, so both given-margin options are
    // dropped. Had the old set held it, only it would be dropped.
    if (v.Contains(qpsDefaultMinMargins) && v.Contains(qpsUseMargins) && v.Contains(qpsUseMinMargins)) {
        if (FOptions.Contains(qpsDefaultMinMargins))
            v.Exclude(qpsDefaultMinMargins);
        else {
            v.Exclude(qpsUseMargins);
            v.Exclude(qpsUseMinMargins);
        }
    }
    FOptions = v;
}

void TqelPageSetupDialog::SetUnits(TqelPrintUnits v) {
    FUnits = v;
    FMargins->SetUnits(v);
    FMinMargins->SetUnits(v);
}

DWORD TqelPageSetupDialog::Flags() const {
    // The hook flag is always set because DialogHook does the subclassing. Example:
    // {qpsUseMargins} in inches gives PSD_ENABLEPAGESETUPHOOK | PSD_MARGINS |
    // PSD_INTHOUSANDTHSOFINCHES.
    DWORD flags = PSD_ENABLEPAGESETUPHOOK;
    for (const TFlagOf& f : kFlags)
        if (FOptions.Contains(f.Option)) flags |= f.Flag;
    flags |= FUnits == qpuInches ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS;
    return flags;
}

void TqelPageSetupDialog::DoShow() {
    if (FOnShow) FOnShow(this);
}

void TqelPageSetupDialog::DoClose() {
    if (FOnClose) FOnClose(this);
}

bool TqelPageSetupDialog::MessageHook(TMessage& message) {
    // Registered once on first use; the dialog sends it to its owner, the application window, for
    // its Help button.
    static const UINT helpMessage = RegisterWindowMessage(HELPMSGSTRING);
    if (message.Msg == helpMessage && FHelpContext != 0) {
        Application->HelpContext(FHelpContext);
        message.Result = 1;
        return true;
    }
    return false;
}

LRESULT TqelPageSetupDialog::ObjectWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    // Exceptions must not unwind through system message dispatch, so they go to the application's
    // handler.
    try {
        WndProc(m);
    } catch (const std::exception& e) {
        Application->HandleException(this, e);
    }
    return m.Result;
}

void TqelPageSetupDialog::WndProc(TMessage& m) {
    auto passOn = [&] {
        if (FHandle && FDefWndProc)
            m.Result = CallWindowProc(FDefWndProc, FHandle, m.Msg, m.WParam, m.LParam);
    };
    switch (m.Msg) {
    case WM_INITDIALOG:
        // Not passed on: the dialog's own procedure is already handling this message when the hook
        // resends it.
        DoShow();
        m.Result = 0;
        return;
    case WM_DESTROY:
        // Passed on first so the dialog finishes its teardown before OnClose runs.
        passOn();
        DoClose();
        return;
    case WM_NCDESTROY:
        passOn();
        // Clearing the handle makes passOn do nothing for any later message.
        FHandle = nullptr;
        return;
    default: passOn(); return;
    }
}

void TqelPageSetupDialog::CentreOnMainMonitor(HWND wnd) {
    TMonitor monitor = Screen->Monitors(0);
    if (TCustomForm* main = Application->MainForm(); main && main->HandleAllocated())
        monitor = Screen->MonitorFromRect(main->BoundsRect());
    TRect r;
    GetWindowRect(wnd, &r);
    // Example: a 1920x1080 monitor at 0,0 and a 600x450 window give left 660 and top 210.
    const int left = monitor.Left() + (monitor.Width() - r.Width()) / 2;
    const int top = monitor.Top() + (monitor.Height() - r.Height()) / 3;
    SetWindowPos(wnd, nullptr, left, top, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOZORDER);
}

uintptr_t TqelPageSetupDialog::DialogHook(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_INITDIALOG) return 0;
    // Taken and cleared at once, so only the first dialog initialised during this Execute is
    // attached.
    TqelPageSetupDialog* self = GCreatingDialog;
    GCreatingDialog = nullptr;
    if (!self) return 0;
    self->CentreOnMainMonitor(wnd);
    // Stored before the resend so WndProc can pass messages on from the first one.
    self->FHandle = wnd;
    self->FDefWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->FObjectInstance)));
    // Resends WM_INITDIALOG through the new procedure so WndProc fires OnShow; its result goes
    // back to the dialog.
    return static_cast<uintptr_t>(SendMessage(wnd, msg, wParam, lParam));
}

bool TqelPageSetupDialog::TaskModalDialog(const std::function<bool(PAGESETUPDLG*)>& dialogFunction,
                                          PAGESETUPDLG& data) {
    HWND active = GetActiveWindow();
    HWND focus = GetFocus();
    // Disables every program window, not only the owner, until restore re-enables them.
    TTaskWindowList windows = DisableTaskWindows(nullptr);
    int hook = Application->HookMainWindow([this](TMessage& m) { return MessageHook(m); });
    auto restore = [&] {
        Application->UnhookMainWindow(hook);
        EnableTaskWindows(windows);
        if (active && IsWindow(active)) SetActiveWindow(active);
        if (focus && IsWindow(focus)) SetFocus(focus);
    };
    bool result;
    // restore runs on both paths, so the hook is removed and windows re-enabled even when the call
    // throws.
    try {
        result = dialogFunction(&data);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

bool TqelPageSetupDialog::Execute() {
    PAGESETUPDLG psd;
    psd.lStructSize = sizeof psd;
    psd.hInstance = nullptr;
    psd.hwndOwner = Application->Handle();
    std::string device, driver, port;
    Printer()->GetPrinter(device, driver, port);
    psd.hDevNames = MakeDevNames(driver, device, port);
    psd.hDevMode = MakeDevMode(Printer()->GetDeviceMode());
    psd.Flags = Flags();
    if (FOptions.Contains(qpsUseMargins)) psd.rtMargin = FMargins->DialogRect();
    if (FOptions.Contains(qpsUseMinMargins)) psd.rtMinMargin = FMinMargins->DialogRect();
    psd.lpfnPageSetupHook = &TqelPageSetupDialog::DialogHook;

    auto freeBlocks = [&] {
        if (psd.hDevNames) GlobalFree(psd.hDevNames);
        if (psd.hDevMode) GlobalFree(psd.hDevMode);
        psd.hDevNames = psd.hDevMode = nullptr;
    };
    // Set just before the call and cleared on every path after, so no later hook sees a stale
    // pointer.
    GCreatingDialog = this;
    bool ok;
    try {
        ok = TaskModalDialog([](PAGESETUPDLG* p) { return PageSetupDlg(p); }, psd);
    } catch (...) {
        GCreatingDialog = nullptr;
        freeBlocks();
        throw;
    }
    GCreatingDialog = nullptr;
    if (ok) {
        // Returned in the unit the flags asked for, which SetUnits keeps equal to the margin
        // objects' unit.
        FMargins->SetDialogRect(psd.rtMargin);
        FMinMargins->SetDialogRect(psd.rtMinMargin);
        // The chosen printer and its settings become the program's.
        TPrinterDeviceMode mode;
        std::string d, dr, p;
        try {
            if (ReadDevNames(psd.hDevNames, dr, d, p)) Printer()->SetPrinter(d, dr, p);
            if (ReadDevMode(psd.hDevMode, mode)) Printer()->SetDeviceMode(mode);
        } catch (...) {
            freeBlocks();
            throw;
        }
    }
    freeBlocks();
    return ok;
}

} // namespace qel
