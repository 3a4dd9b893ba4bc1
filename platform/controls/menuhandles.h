#pragma once
// Menu handles: the rows of a menu item's sub-menu as the window system lists them, for code that reads a
// menu row by row (a custom menu window, a toolbar showing a form's menu bar, a window's system menu).
//
//   HMENU h = form->GetMenu()->GetHandle();        // the bar's rows; GetSubMenu(h, 0) the first drop-down
//   for (int i = 0; i < GetMenuItemCount(h); ++i) {
//       char text[80];
//       GetMenuString(h, i, text, sizeof text, MF_BYPOSITION);   // "&Open\tCtrl+O"
//       UINT state = GetMenuState(h, i, MF_BYPOSITION);          // MF_GRAYED, MF_CHECKED, MF_SEPARATOR ...
//   }
//
// Rows are the visible sub-items in order; a separator item ("-") is an MF_SEPARATOR row. A row's id is
// the item's Command, its text the caption followed by a tab and the shortcut's text when it has one. A
// handle lives as long as its item; a handle of an item that is gone (or any other value) is refused:
// counts answer -1, queries 0, false or nullptr. Each item's handle is made on first use and never
// reused for another item.
#include <cstdint>

#include "platform/controls/menus.h"
#include "platform/graphics/gdi.h"

namespace qel {

// Row flags of GetMenuState and the MF_BYPOSITION / MF_BYCOMMAND choice of every query.
enum : UINT {
    MF_BYCOMMAND = 0x0000,
    MF_STRING = 0x0000,
    MF_ENABLED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_BITMAP = 0x0004,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_MENUBARBREAK = 0x0020,
    MF_MENUBREAK = 0x0040,
    MF_HILITE = 0x0080,
    MF_OWNERDRAW = 0x0100,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
    MF_DEFAULT = 0x1000,
};

// MENUITEMINFO: what to read (fMask), the row's type and state.
enum : UINT {
    MIIM_STATE = 0x0001,
    MIIM_ID = 0x0002,
    MIIM_SUBMENU = 0x0004,
    MIIM_CHECKMARKS = 0x0008,
    MIIM_TYPE = 0x0010,
    MIIM_DATA = 0x0020,
    MIIM_STRING = 0x0040,
    MIIM_BITMAP = 0x0080,
    MIIM_FTYPE = 0x0100,
};
enum : UINT {
    MFT_STRING = 0x0000,
    MFT_BITMAP = 0x0004,
    MFT_MENUBARBREAK = 0x0020,
    MFT_MENUBREAK = 0x0040,
    MFT_OWNERDRAW = 0x0100,
    MFT_RADIOCHECK = 0x0200,
    MFT_SEPARATOR = 0x0800,
};
enum : UINT {
    MFS_ENABLED = 0x0000,
    MFS_GRAYED = 0x0003,
    MFS_DISABLED = 0x0003,
    MFS_CHECKED = 0x0008,
    MFS_HILITE = 0x0080,
    MFS_DEFAULT = 0x1000,
};
// GetMenuDefaultItem: a disabled default row counts too.
enum : UINT { GMDI_USEDISABLED = 0x0001, GMDI_GOINTOPOPUPS = 0x0002 };

struct MENUITEMINFO {
    UINT cbSize = sizeof(MENUITEMINFO);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    uintptr_t dwItemData = 0; // the row's TMenuItem
    // MIIM_STRING / MIIM_TYPE: the caller's buffer of cch bytes (text and terminating zero); on return
    // cch is the text's length. Without a buffer only the length is told.
    char* dwTypeData = nullptr;
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};

// The item whose sub-items a handle lists, or nullptr for anything else.
TMenuItem* MenuItemFromHandle(HMENU menu);
// The item of a row (by position or by command, searching sub-menus), or nullptr.
TMenuItem* MenuItemOfRow(HMENU menu, UINT item, UINT flags);

// Number of rows; -1 for a handle that is not a menu.
int GetMenuItemCount(HMENU menu);
// The id of a row; (UINT)-1 for a row that opens a sub-menu and for a position without a row.
UINT GetMenuItemID(HMENU menu, int pos);
// The flags of a row (MF_GRAYED | MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_DEFAULT, MF_MENUBREAK ...);
// a sub-menu row adds MF_POPUP and its row count in the high byte of the low word. (UINT)-1 without
// such a row.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies a row's text (at most maxCount - 1 bytes and a zero) and answers the bytes copied; without a
// buffer, the text's length. 0 without such a row.
int GetMenuString(HMENU menu, UINT item, char* buffer, int maxCount, UINT flags);
// The handle of the sub-menu a row opens, or nullptr.
HMENU GetSubMenu(HMENU menu, int pos);
// The default row's id (or position, with byPosition); (UINT)-1 without one.
UINT GetMenuDefaultItem(HMENU menu, bool byPosition, UINT flags);
// Fills what info->fMask asks for; false without such a row.
bool GetMenuItemInfo(HMENU menu, UINT item, bool byPosition, MENUITEMINFO* info);
// The pictures a row shows for its unchecked and checked state instead of the check mark (null: the
// standard mark). The caller keeps the bitmaps alive while the row shows them.
bool SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked);
// The row's unchecked and checked pictures (both null without any).
void GetMenuItemBitmaps(const TMenuItem* item, HBITMAP* unchecked, HBITMAP* checked);

// The system menu of a form's window, its rows made ready for the window's state; revert puts the
// standard rows back and answers nullptr. nullptr for a window that is not a form's.
HMENU GetSystemMenu(HWND window, bool revert);
// The handle of the menu bar of a form's window, or nullptr.
HMENU GetMenu(HWND window);

// Called when an item goes: its handle and its row pictures are forgotten.
void ReleaseMenuHandle(TMenuItem* item);

} // namespace qel
