#pragma once
// The page setup call with its structure, as a program drives the system's page setup dialog: flags
// choose what the user may change, margins travel as rectangles (thousandths of an inch or hundredths
// of a millimetre), a hook procedure sees the dialog's initialisation, and the chosen printer comes
// back as device-names and device-mode blocks that the caller hands to the printer.
//
//   PAGESETUPDLG psd{};
//   psd.lStructSize = sizeof(psd);
//   psd.Flags = PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES;
//   psd.rtMargin = {1000, 1000, 1000, 1000};           // an inch on every side
//   if (PageSetupDlg(&psd)) { ... psd.rtMargin ...; TakeDevNames(psd.hDevNames, psd.hDevMode); }
//   GlobalFree(psd.hDevNames); GlobalFree(psd.hDevMode);
//
// The device-names block holds four 16-bit offsets (driver, device, output, default flag) and then
// the three names as zero-terminated strings; the device-mode block holds a TPrinterDeviceMode.
// Also here: disabling the windows of a task around a modal call, and the registered message a common
// dialog sends its owner when the user asks for help.
#include <string>
#include <vector>

#include "platform/core/globalmem.h"
#include "platform/printer/printers.h"
#include "platform/windows/winuser.h"

namespace qel {

enum : DWORD {
    PSD_DEFAULTMINMARGINS = 0x0,
    PSD_MINMARGINS = 0x1,
    PSD_MARGINS = 0x2,
    PSD_INTHOUSANDTHSOFINCHES = 0x4,
    PSD_INHUNDREDTHSOFMILLIMETERS = 0x8,
    PSD_DISABLEMARGINS = 0x10,
    PSD_DISABLEPRINTER = 0x20,
    PSD_DISABLEORIENTATION = 0x100,
    PSD_DISABLEPAPER = 0x200,
    PSD_SHOWHELP = 0x800,
    PSD_ENABLEPAGESETUPHOOK = 0x2000,
    PSD_DISABLEPAGEPAINTING = 0x80000,
    PSD_NONETWORKBUTTON = 0x200000,
};

// Answers non-zero when it handled the message. It sees WM_INITDIALOG with lParam = the structure.
using LPPAGESETUPHOOK = uintptr_t (*)(HWND, UINT, WPARAM, LPARAM);

struct PAGESETUPDLG {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;  // in: the settings to show (copied); out: the chosen ones
    HGLOBAL hDevNames = nullptr; // in: the printer to show; out: the chosen one
    DWORD Flags = 0;
    TPoint ptPaperSize{}; // out: the paper in the units
    TRect rtMinMargin{};
    TRect rtMargin{};
    HINSTANCE hInstance = nullptr;
    LPARAM lCustData = 0;
    LPPAGESETUPHOOK lpfnPageSetupHook = nullptr;
};

struct DEVNAMES {
    uint16_t wDriverOffset = 0;
    uint16_t wDeviceOffset = 0;
    uint16_t wOutputOffset = 0;
    uint16_t wDefault = 0;
};

// Runs the dialog modally. False when cancelled, and for a missing structure or one of the wrong
// size (CommDlgExtendedError then tells CDERR_STRUCTSIZE). On OK the margins (and the paper size)
// come back in the units the flags name (thousandths of an inch without one), and hDevNames and
// hDevMode hold the chosen printer: blocks given in are updated, missing ones are made (the caller
// frees both). A cancel leaves the structure as it was.
bool PageSetupDlg(PAGESETUPDLG* psd);
enum : DWORD { CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002 };
DWORD CommDlgExtendedError();

// A device-names block for the three names (movable, zero-filled); null when out of memory.
HGLOBAL MakeDevNames(const std::string& driver, const std::string& device, const std::string& port);
// Reads a device-names block; false for an invalid or malformed one (offsets outside the block,
// names without their terminator).
bool ReadDevNames(HGLOBAL block, std::string& driver, std::string& device, std::string& port);
// A device-mode block holding `mode`; reading one back (false when it is not a device-mode block).
HGLOBAL MakeDevMode(const TPrinterDeviceMode& mode);
bool ReadDevMode(HGLOBAL block, TPrinterDeviceMode& mode);

// The name of the message a common dialog sends its owner when the user presses Help
// (RegisterWindowMessage(HELPMSGSTRING)); wParam is the dialog's window.
inline constexpr const char* HELPMSGSTRING = "commdlg_help";

// The top-level windows of the program that are visible and enabled, except `active`, disabled for a
// modal run; EnableTaskWindows enables those that still exist again.
using TTaskWindowList = std::vector<HWND>;
TTaskWindowList DisableTaskWindows(HWND active);
void EnableTaskWindows(const TTaskWindowList& list);

} // namespace qel
