#pragma once
// The desktop's clipboard: one set of formats, each holding a global memory block owned by the
// clipboard, opened by one thread at a time. Changes are announced to the clipboard viewer chain
// (WM_DRAWCLIPBOARD, WM_CHANGECBCHAIN) and to format listeners (WM_CLIPBOARDUPDATE). When the
// backend shows the desktop in a real window (SDL), text also goes to and comes from the desktop
// system's own clipboard; headless, the clipboard lives in the process.
//
//   if (OpenClipboard(hwnd)) {
//       EmptyClipboard();
//       HGLOBAL h = GlobalAllocBytes(bytes);
//       if (!SetClipboardData(CF_WAVE, h)) GlobalFree(h);
//       CloseClipboard(); // viewers and listeners hear of the change now
//   }
//
// Text formats hold zero-terminated UTF-8. A picture is kept as a packed device-independent bitmap
// (CF_DIB); CF_BITMAP is reported and served from the same block.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/globalmem.h"
#include "platform/windows/winuser.h"

namespace qel {

// Standard formats.
enum : UINT {
    CF_TEXT = 1,
    CF_BITMAP = 2,
    CF_METAFILEPICT = 3,
    CF_SYLK = 4,
    CF_DIF = 5,
    CF_TIFF = 6,
    CF_OEMTEXT = 7,
    CF_DIB = 8,
    CF_PALETTE = 9,
    CF_PENDATA = 10,
    CF_RIFF = 11,
    CF_WAVE = 12,
    CF_UNICODETEXT = 13,
    CF_ENHMETAFILE = 14,
    CF_HDROP = 15,
    CF_LOCALE = 16,
    CF_DIBV5 = 17,
    CF_OWNERDISPLAY = 0x0080,
    CF_DSPTEXT = 0x0081,
    CF_DSPBITMAP = 0x0082,
    CF_DSPMETAFILEPICT = 0x0083,
    CF_DSPENHMETAFILE = 0x008E,
    CF_PRIVATEFIRST = 0x0200,
    CF_PRIVATELAST = 0x02FF,
    CF_GDIOBJFIRST = 0x0300,
    CF_GDIOBJLAST = 0x03FF,
};
// Registered formats are numbered from here up to 0xFFFF.
constexpr UINT CF_REGISTEREDFIRST = 0xC000;

// Opens the clipboard for the calling thread (`newOwner` may be null). False while another thread
// has it open. Opening again from the same thread succeeds (one CloseClipboard closes).
bool OpenClipboard(HWND newOwner);
// Closes it; when its content changed while open, the viewer chain and the listeners are told and
// the text is handed to the desktop system's clipboard. False when this thread had not opened it.
bool CloseClipboard();
// Frees every format (the previous owner gets WM_DESTROYCLIPBOARD) and makes the opener the owner.
bool EmptyClipboard();
// Stores a block for a format; the clipboard owns it from then on (an older block of the format is
// freed). Null, with the block still the caller's, when the clipboard is not open by this thread,
// the format is 0 or the handle is not a live block.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
// The block of a format (owned by the clipboard: valid until the content changes); null when the
// clipboard is not open by this thread or the format is absent.
HGLOBAL GetClipboardData(UINT format);
bool IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// The format after `format` in the order they were set (0 starts, 0 ends).
UINT EnumClipboardFormats(UINT format);
// The number of a named format: the same name (case-insensitive) always gives the same number;
// 0 for an empty name or when the numbers run out.
UINT RegisterClipboardFormat(std::string_view name);
// The registered name of a format; empty for standard or unknown formats.
std::string GetClipboardFormatName(UINT format);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
// Goes up by one with every change of the content.
DWORD GetClipboardSequenceNumber();

// The viewer chain: the new first viewer gets WM_DRAWCLIPBOARD at once and after each change, and
// passes it on to the viewer this call returns. ChangeClipboardChain sends WM_CHANGECBCHAIN
// (wParam = the window leaving, lParam = the one after it) down the chain.
HWND SetClipboardViewer(HWND newViewer);
bool ChangeClipboardChain(HWND remove, HWND newNext);
HWND GetClipboardViewer();
// Format listeners get WM_CLIPBOARDUPDATE (posted) after each change.
bool AddClipboardFormatListener(HWND hwnd);
bool RemoveClipboardFormatListener(HWND hwnd);

// Takes in text that the desktop system's clipboard got from another program (the backend calls
// this on the GUI thread when the system says its clipboard changed). Does nothing headless.
void SyncDesktopClipboard();

} // namespace qel
