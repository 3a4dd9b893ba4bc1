/*
 * Carries out the page setup call on top of the control layer's TPageSetupDialog. PageSetupDlg
 * checks the structure and starts from the printer's current device mode and names, which the
 * caller's blocks replace when given. It turns the flags and measurements into dialog properties,
 * runs the dialog modally, and writes the margins, the paper size and fresh device-mode and
 * device-names blocks back. ToTenthsMM and FromTenthsMM convert paper sizes between the caller's
 * units and the device mode's tenths of a millimetre. A TPageSetupRun lives for one call: when the
 * form shows, it wires the Help button and calls the hook. Failures set a per-thread code that
 * CommDlgExtendedError reads back.
 */
#include "platform/controls/pagesetupdlg.h"

#include <cmath>
#include <cstring>

#include "platform/controls/commdlg.h"
#include "platform/controls/forms.h"

namespace qel {

namespace {

// Per thread, so dialogs run on different threads each keep their own last error; PageSetupDlg
// clears it on entry.
thread_local DWORD GExtendedError = 0;

// Paper sizes travel in tenths of a millimetre in the device mode.
int ToTenthsMM(int v, TPageMeasureUnits units) {
    // Thousandths of an inch times 0.254 give tenths of a millimetre (1000 becomes 254), and
    // hundredths of a millimetre divided by ten give tenths (2970 from 29700); lround rounds to
    // the nearest value.
    double r = units == pmInches ? v * 254.0 / 1000.0 : v / 10.0;
    return static_cast<int>(std::lround(r));
}
int FromTenthsMM(int v, TPageMeasureUnits units) {
    // The inverse of ToTenthsMM: A4's width of 2100 tenths becomes 2100 * 1000 / 254 = 8267.7,
    // rounded to 8268 thousandths of an inch, or 21000 hundredths of a millimetre.
    double r = units == pmInches ? v * 1000.0 / 254.0 : v * 10.0;
    return static_cast<int>(std::lround(r));
}

// Runs the platform's page setup form for one call: shows the hook the initialisation of the window
// and turns the Help button into the help message to the owner.
class TPageSetupRun : public TObject {
public:
    // Holds the caller's structure and the dialog by pointer only; both must outlive the Execute
    // call during which Shown runs.
    TPageSetupRun(PAGESETUPDLG* psd, TPageSetupDialog* dlg) : FPsd(psd), FDlg(dlg) {}
    void Shown(TObject*) {
        TForm* form = FDlg->Form();
        if (!form) return;
        HWND wnd = form->Handle();
        if (FPsd->Flags & PSD_SHOWHELP) {
            if (auto* help = dynamic_cast<TButton*>(form->FindComponent("HelpButton"))) {
                HWND owner = FPsd->hwndOwner;
                // The click handler captures the owner and dialog window by value, so it does not
                // depend on this run object once the handler is installed.
                help->SetOnClick(TNotifyEvent([owner, wnd](TObject*) {
                    // The owner may be null or already destroyed, and then the click does nothing;
                    // otherwise the owner gets the registered help message with the dialog's
                    // window in WPARAM.
                    if (owner && IsWindow(owner))
                        SendMessage(owner, RegisterWindowMessage(HELPMSGSTRING),
                                    reinterpret_cast<WPARAM>(wnd), 0);
                }));
            }
        }
        if ((FPsd->Flags & PSD_ENABLEPAGESETUPHOOK) && FPsd->lpfnPageSetupHook) {
            // The hook places the window itself.
            form->SetPosition(poDesigned);
            // The hook sees the caller's own structure as LPARAM, as with WM_INITDIALOG, and its
            // return value is ignored.
            FPsd->lpfnPageSetupHook(wnd, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(FPsd));
        }
    }

private:
    PAGESETUPDLG* FPsd;
    TPageSetupDialog* FDlg;
};

} // namespace

DWORD CommDlgExtendedError() {
    return GExtendedError;
}

HGLOBAL MakeDevNames(const std::string& driver, const std::string& device, const std::string& port) {
    // The header, the three names and a terminator for each; GHND zero-fills the block, so the
    // terminators and wDefault are zero without being written. With an 8-character driver, a
    // 4-character device and a 5-character port: 8 + 17 + 3 = 28 bytes, and the offsets are 8, 17
    // and 22.
    size_t bytes = sizeof(DEVNAMES) + driver.size() + device.size() + port.size() + 3;
    // The offsets are 16-bit, so a block that offsets could not fully address is refused.
    if (bytes > 0xFFFF) return nullptr;
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    if (!h) return nullptr;
    auto* p = static_cast<char*>(GlobalLock(h));
    DEVNAMES names;
    names.wDriverOffset = sizeof(DEVNAMES);
    names.wDeviceOffset = static_cast<uint16_t>(names.wDriverOffset + driver.size() + 1);
    names.wOutputOffset = static_cast<uint16_t>(names.wDeviceOffset + device.size() + 1);
    std::memcpy(p, &names, sizeof names);
    std::memcpy(p + names.wDriverOffset, driver.data(), driver.size());
    std::memcpy(p + names.wDeviceOffset, device.data(), device.size());
    std::memcpy(p + names.wOutputOffset, port.data(), port.size());
    GlobalUnlock(h);
    return h;
}

bool ReadDevNames(HGLOBAL block, std::string& driver, std::string& device, std::string& port) {
    size_t size = GlobalSize(block);
    if (size < sizeof(DEVNAMES)) return false;
    const auto* p = static_cast<const char*>(GlobalLock(block));
    if (!p) return false;
    DEVNAMES names;
    std::memcpy(&names, p, sizeof names);
    auto take = [&](uint16_t offset, std::string& out) {
        // An offset must point past the header and inside the block. memchr is bounded by the
        // block's end, so a name without a terminator fails instead of reading beyond it.
        if (offset < sizeof(DEVNAMES) || offset >= size) return false;
        const void* end = std::memchr(p + offset, 0, size - offset);
        if (!end) return false;
        out.assign(p + offset, static_cast<const char*>(end));
        return true;
    };
    // Reads the names in order and stops at the first bad one, so on failure the earlier
    // out-strings may already hold new values.
    bool ok = take(names.wDriverOffset, driver) && take(names.wDeviceOffset, device) &&
              take(names.wOutputOffset, port);
    GlobalUnlock(block);
    return ok;
}

HGLOBAL MakeDevMode(const TPrinterDeviceMode& mode) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TPrinterDeviceMode));
    if (!h) return nullptr;
    std::memcpy(GlobalLock(h), &mode, sizeof mode);
    GlobalUnlock(h);
    return h;
}

bool ReadDevMode(HGLOBAL block, TPrinterDeviceMode& mode) {
    // Only a block of exactly TPrinterDeviceMode's size is taken as a device mode; anything else
    // counts as malformed.
    if (GlobalSize(block) != sizeof(TPrinterDeviceMode)) return false;
    const void* p = GlobalLock(block);
    if (!p) return false;
    std::memcpy(&mode, p, sizeof mode);
    GlobalUnlock(block);
    return true;
}

bool PageSetupDlg(PAGESETUPDLG* psd) {
    GExtendedError = 0;
    if (!psd || psd->lStructSize != sizeof(PAGESETUPDLG)) {
        GExtendedError = CDERR_STRUCTSIZE;
        return false;
    }
    const DWORD flags = psd->Flags;
    // Without the hundredths-of-millimetre bit, every measurement is thousandths of an inch.
    const TPageMeasureUnits units = (flags & PSD_INHUNDREDTHSOFMILLIMETERS) ? pmMillimeters : pmInches;

    TPrinterDeviceMode mode = Printer()->GetDeviceMode();
    // The printer's current mode is the starting point, and a given block replaces it entirely. A
    // block that cannot be read fails the call before any dialog appears.
    if (psd->hDevMode && !ReadDevMode(psd->hDevMode, mode)) {
        GExtendedError = CDERR_INITIALIZATION;
        return false;
    }
    std::string device, driver, port;
    Printer()->GetPrinter(device, driver, port);
    if (psd->hDevNames && !ReadDevNames(psd->hDevNames, driver, device, port)) {
        GExtendedError = CDERR_INITIALIZATION;
        return false;
    }

    TPageSetupDialog dlg(nullptr);
    dlg.SetUnits(units);
    TPageSetupDialogOptions options;
    if (flags & PSD_MINMARGINS) options.Include(psoMinMargins);
    if (flags & PSD_MARGINS) options.Include(psoMargins);
    // With neither margin flag, the dialog falls back to its own default minimum margins.
    if (!(flags & (PSD_MINMARGINS | PSD_MARGINS))) options.Include(psoDefaultMinMargins);
    if (flags & PSD_DISABLEMARGINS) options.Include(psoDisableMargins);
    if (flags & PSD_DISABLEPRINTER) options.Include(psoDisablePrinter);
    if (flags & PSD_DISABLEORIENTATION) options.Include(psoDisableOrientation);
    if (flags & PSD_DISABLEPAPER) options.Include(psoDisablePaper);
    if (flags & PSD_SHOWHELP) options.Include(psoShowHelp);
    if (flags & PSD_DISABLEPAGEPAINTING) options.Include(psoDisablePagePainting);
    if (flags & PSD_NONETWORKBUTTON) options.Include(psoNoNetworkButton);
    dlg.SetOptions(options);
    dlg.SetLandscape(mode.Orientation == poLandscape);
    // The device mode keeps portrait dimensions and a separate orientation, so the dialog gets the
    // page as it lies. For landscape A4 in inches, 2100 x 2970 tenths become 8268 x 11693, swapped
    // to width 11693 and height 8268.
    int w = FromTenthsMM(mode.PaperWidth, units), h = FromTenthsMM(mode.PaperHeight, units);
    if (mode.Orientation == poLandscape) std::swap(w, h);
    dlg.SetPageWidth(w);
    dlg.SetPageHeight(h);
    if (flags & PSD_MARGINS) {
        dlg.SetMarginLeft(psd->rtMargin.Left);
        dlg.SetMarginTop(psd->rtMargin.Top);
        dlg.SetMarginRight(psd->rtMargin.Right);
        dlg.SetMarginBottom(psd->rtMargin.Bottom);
    }
    if (flags & PSD_MINMARGINS) {
        dlg.SetMinMarginLeft(psd->rtMinMargin.Left);
        dlg.SetMinMarginTop(psd->rtMinMargin.Top);
        dlg.SetMinMarginRight(psd->rtMinMargin.Right);
        dlg.SetMinMarginBottom(psd->rtMinMargin.Bottom);
    }
    TPageSetupRun run(psd, &dlg);
    // The run object lives on this stack frame, which lasts through Execute, the only time the
    // OnShow event can fire.
    dlg.SetOnShow(TNotifyEvent(&run, &TPageSetupRun::Shown));
    // A cancel returns here, before anything in the structure has been touched.
    if (!dlg.Execute()) return false;

    psd->rtMargin = {dlg.GetMarginLeft(), dlg.GetMarginTop(), dlg.GetMarginRight(), dlg.GetMarginBottom()};
    psd->ptPaperSize = {dlg.GetPageWidth(), dlg.GetPageHeight()};
    mode.Orientation = dlg.GetLandscape() ? poLandscape : poPortrait;
    int pw = ToTenthsMM(dlg.GetPageWidth(), units), ph = ToTenthsMM(dlg.GetPageHeight(), units);
    // Back to portrait order for the device mode: 11693 x 8268 turns into 2970 x 2100 tenths,
    // swapped to 2100 x 2970.
    if (pw > ph) std::swap(pw, ph);
    mode.PaperWidth = pw;
    mode.PaperHeight = ph;
    // The results go into fresh blocks first, so a failure leaves the caller's blocks as they were.
    HGLOBAL newMode = MakeDevMode(mode);
    HGLOBAL newNames = MakeDevNames(driver, device, port);
    if (!newMode || !newNames) {
        if (newMode) GlobalFree(newMode);
        if (newNames) GlobalFree(newNames);
        GExtendedError = CDERR_INITIALIZATION;
        return false;
    }
    // The caller's old blocks are freed only once both replacements exist.
    if (psd->hDevMode) GlobalFree(psd->hDevMode);
    if (psd->hDevNames) GlobalFree(psd->hDevNames);
    psd->hDevMode = newMode;
    psd->hDevNames = newNames;
    return true;
}

TTaskWindowList DisableTaskWindows(HWND active) {
    TTaskWindowList list;
    // Only the current thread's windows are visited; returning true keeps the enumeration going.
    EnumThreadWindows(GetCurrentThreadId(), [&](HWND w) {
        if (w != active && IsWindowVisible(w) && IsWindowEnabled(w)) {
            EnableWindow(w, false);
            // Only windows that this call disabled are recorded, so EnableTaskWindows never
            // enables a window that was already disabled beforehand.
            list.push_back(w);
        }
        return true;
    });
    return list;
}

void EnableTaskWindows(const TTaskWindowList& list) {
    // Windows destroyed during the modal run are skipped.
    for (HWND w : list)
        if (IsWindow(w)) EnableWindow(w, true);
}

} // namespace qel
