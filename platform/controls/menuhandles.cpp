/*
 * Gives TMenuItem trees numeric menu handles and answers platform-style menu queries by reading
 * the items themselves: count, command, state, text, sub-menu, default row, item info and
 * check-mark bitmaps. One process-wide table, guarded by a single mutex, maps handles to items,
 * items to handles, and items to their check-mark pictures. GetHandle assigns a handle on first
 * request and then returns the same one. ReleaseMenuHandle drops both mappings and the pictures,
 * after which that handle resolves to null. Every query first turns the handle into an item, then
 * finds a row among the item's visible children, either by position or by command.
 */
#include "platform/controls/menuhandles.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/controls/sysmenu.h"

namespace qel {

namespace {

struct TRowPictures {
    HBITMAP Unchecked = nullptr;
    HBITMAP Checked = nullptr;
};

// Handles are numbers that are never given out twice, so a stale handle finds nothing.
struct THandleTable {
    std::mutex Lock;
    // Numbers start at 0x1000 and step by 0x10. A released number is never handed out again, and
    // none is 0, which is the null handle.
    uintptr_t Next = 0x1000;
    std::unordered_map<uintptr_t, TMenuItem*> Items;
    std::unordered_map<const TMenuItem*, uintptr_t> Handles;
    std::unordered_map<const TMenuItem*, TRowPictures> Pictures;
};

THandleTable& Table() {
    // Never freed, so the table stays usable while other static objects are destroyed.
    static auto* t = new THandleTable;
    return *t;
}

// Only visible children count as rows, so positions skip hidden items. A null parent gives no
// rows.
std::vector<TMenuItem*> Rows(const TMenuItem* parent) {
    std::vector<TMenuItem*> rows;
    if (!parent) return rows;
    rows.reserve(static_cast<size_t>(parent->Count()));
    for (int i = 0; i < parent->Count(); ++i)
        if (TMenuItem* it = parent->Items(i); it->GetVisible()) rows.push_back(it);
    return rows;
}

bool OpensSubMenu(const TMenuItem* item) {
    return item->Count() > 0;
}

// The row `item` names in `menu`: by position, or by command searching sub-menus depth first.
TMenuItem* FindRow(const TMenuItem* menu, UINT item, UINT flags) {
    if (!menu) return nullptr;
    std::vector<TMenuItem*> rows = Rows(menu);
    // By position, the index runs over visible rows only. For example, if the second child is
    // hidden, position 1 names the third child.
    if (flags & MF_BYPOSITION) return item < rows.size() ? rows[item] : nullptr;
    for (TMenuItem* r : rows) {
        // By command, only plain rows can match. Sub-menu openers are searched depth first, and
        // the first match wins.
        if (!r->IsLine() && !OpensSubMenu(r) && static_cast<UINT>(r->GetCommand()) == item) return r;
        if (OpensSubMenu(r))
            if (TMenuItem* found = FindRow(r, item, flags)) return found;
    }
    return nullptr;
}

std::string RowText(const TMenuItem* item) {
    if (item->IsLine()) return {};
    std::string text = item->GetCaption();
    if (item->GetShortCut()) text += "\t" + ShortCutToText(item->GetShortCut());
    return text;
}

UINT RowType(const TMenuItem* item) {
    if (item->IsLine()) return MFT_SEPARATOR;
    UINT type = MFT_STRING;
    if (item->GetRadioItem()) type |= MFT_RADIOCHECK;
    if (item->GetBreak() == mbBreak) type |= MFT_MENUBREAK;
    if (item->GetBreak() == mbBarBreak) type |= MFT_MENUBARBREAK;
    if (TMenu* m = item->GetParentMenu(); m && m->GetOwnerDraw()) type |= MFT_OWNERDRAW;
    return type;
}

UINT RowState(const TMenuItem* item) {
    UINT state = 0;
    if (!item->GetEnabled()) state |= MFS_GRAYED;
    if (item->GetChecked()) state |= MFS_CHECKED;
    if (item->GetDefault()) state |= MFS_DEFAULT;
    return state;
}

} // namespace

// Assigns a handle on first call and returns it from then on. The const method changes only the
// shared table.
HMENU TMenuItem::GetHandle() const {
    THandleTable& t = Table();
    std::lock_guard g(t.Lock);
    auto it = t.Handles.find(this);
    if (it != t.Handles.end()) return reinterpret_cast<HMENU>(it->second);
    uintptr_t h = t.Next;
    t.Next += 0x10;
    t.Handles[this] = h;
    t.Items[h] = const_cast<TMenuItem*>(this);
    return reinterpret_cast<HMENU>(h);
}

HMENU TMenu::GetHandle() const {
    return FItems->GetHandle();
}

void ReleaseMenuHandle(TMenuItem* item) {
    THandleTable& t = Table();
    std::lock_guard g(t.Lock);
    // Pictures are dropped even when the item never got a handle.
    t.Pictures.erase(item);
    auto it = t.Handles.find(item);
    if (it == t.Handles.end()) return;
    t.Items.erase(it->second);
    t.Handles.erase(it);
}

TMenuItem* MenuItemFromHandle(HMENU menu) {
    THandleTable& t = Table();
    std::lock_guard g(t.Lock);
    auto it = t.Items.find(reinterpret_cast<uintptr_t>(menu));
    return it == t.Items.end() ? nullptr : it->second;
}

TMenuItem* MenuItemOfRow(HMENU menu, UINT item, UINT flags) {
    return FindRow(MenuItemFromHandle(menu), item, flags);
}

int GetMenuItemCount(HMENU menu) {
    TMenuItem* m = MenuItemFromHandle(menu);
    // Returns -1 for a handle that names no item.
    return m ? static_cast<int>(Rows(m).size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
    if (pos < 0) return static_cast<UINT>(-1);
    TMenuItem* row = MenuItemOfRow(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    // Gives -1 for a negative position, a missing row or a sub-menu opener, and 0 for a separator.
    if (!row || OpensSubMenu(row)) return static_cast<UINT>(-1);
    return row->IsLine() ? 0 : static_cast<UINT>(row->GetCommand());
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    TMenuItem* row = MenuItemOfRow(menu, item, flags);
    if (!row) return static_cast<UINT>(-1);
    UINT type = RowType(row);
    // Separator, break and owner-draw type bits are reported alongside the state flags.
    UINT state = RowState(row) | (type & (MFT_SEPARATOR | MFT_MENUBREAK | MFT_MENUBARBREAK | MFT_OWNERDRAW));
    if (OpensSubMenu(row)) {
        auto count = static_cast<UINT>(std::min<size_t>(Rows(row).size(), 0xFF));
        // A sub-menu opener keeps only the low byte of its flags and gets MF_POPUP plus its row
        // count in bits 8–15, capped at 255. For example, 3 rows give 0x300.
        state = (state & 0xFF) | MF_POPUP | (count << 8);
    }
    return state;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int maxCount, UINT flags) {
    TMenuItem* row = MenuItemOfRow(menu, item, flags);
    if (!row) {
        if (buffer && maxCount > 0) buffer[0] = 0;
        return 0;
    }
    std::string text = RowText(row);
    // A null buffer or a non-positive maxCount returns the full length. Otherwise the text is cut
    // to maxCount − 1 characters and terminated: "Open\tCtrl+O" with maxCount 5 gives "Open" and
    // returns 4.
    if (!buffer || maxCount <= 0) return static_cast<int>(text.size());
    size_t n = std::min(text.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU menu, int pos) {
    if (pos < 0) return nullptr;
    TMenuItem* row = MenuItemOfRow(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    return row && OpensSubMenu(row) ? row->GetHandle() : nullptr;
}

UINT GetMenuDefaultItem(HMENU menu, bool byPosition, UINT flags) {
    TMenuItem* m = MenuItemFromHandle(menu);
    if (!m) return static_cast<UINT>(-1);
    std::vector<TMenuItem*> rows = Rows(m);
    for (size_t i = 0; i < rows.size(); ++i) {
        TMenuItem* r = rows[i];
        // The first enabled, non-line default row decides the result. A disabled default without
        // GMDI_USEDISABLED returns -1 instead of searching on. When recursion finds nothing, the
        // row itself is reported.
        if (!r->GetDefault() || r->IsLine()) continue;
        if (!r->GetEnabled() && !(flags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
        if ((flags & GMDI_GOINTOPOPUPS) && OpensSubMenu(r)) {
            UINT inner = GetMenuDefaultItem(r->GetHandle(), byPosition, flags);
            if (inner != static_cast<UINT>(-1)) return inner;
        }
        if (byPosition) return static_cast<UINT>(i);
        return OpensSubMenu(r) ? static_cast<UINT>(-1) : static_cast<UINT>(r->GetCommand());
    }
    return static_cast<UINT>(-1);
}

bool GetMenuItemInfo(HMENU menu, UINT item, bool byPosition, MENUITEMINFO* info) {
    if (!info) return false;
    TMenuItem* row = MenuItemOfRow(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!row) return false;
    // Fills only the fields the mask names. Item data is the TMenuItem pointer, and cch becomes
    // the number of characters copied, or the full length when no buffer is given.
    UINT mask = info->fMask;
    if (mask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = RowType(row);
    if (mask & MIIM_STATE) info->fState = RowState(row);
    if (mask & MIIM_ID) info->wID = row->IsLine() ? 0 : static_cast<UINT>(row->GetCommand());
    if (mask & MIIM_SUBMENU) info->hSubMenu = OpensSubMenu(row) ? row->GetHandle() : nullptr;
    if (mask & MIIM_CHECKMARKS) GetMenuItemBitmaps(row, &info->hbmpUnchecked, &info->hbmpChecked);
    if (mask & MIIM_DATA) info->dwItemData = reinterpret_cast<uintptr_t>(row);
    if (mask & MIIM_BITMAP) info->hbmpItem = nullptr;
    if (mask & (MIIM_STRING | MIIM_TYPE)) {
        std::string text = RowText(row);
        if (info->dwTypeData && info->cch > 0) {
            size_t n = std::min(text.size(), static_cast<size_t>(info->cch - 1));
            std::memcpy(info->dwTypeData, text.data(), n);
            info->dwTypeData[n] = 0;
            info->cch = static_cast<UINT>(n);
        } else {
            info->cch = static_cast<UINT>(text.size());
        }
    }
    return true;
}

bool SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    TMenuItem* row = MenuItemOfRow(menu, item, flags);
    if (!row) return false;
    {
        THandleTable& t = Table();
        std::lock_guard g(t.Lock);
        // Passing two null bitmaps removes the entry.
        if (!unchecked && !checked)
            t.Pictures.erase(row);
        else
            t.Pictures[row] = {unchecked, checked};
    }
    // Menu windows and bars that show the row draw it again.
    if (TMenu* m = row->GetParentMenu()) m->MenuChanged(m, row, false);
    return true;
}

void GetMenuItemBitmaps(const TMenuItem* item, HBITMAP* unchecked, HBITMAP* checked) {
    THandleTable& t = Table();
    std::lock_guard g(t.Lock);
    auto it = t.Pictures.find(item);
    if (unchecked) *unchecked = it == t.Pictures.end() ? nullptr : it->second.Unchecked;
    if (checked) *checked = it == t.Pictures.end() ? nullptr : it->second.Checked;
}

HMENU GetSystemMenu(HWND window, bool revert) {
    auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(window));
    if (!form) return nullptr;
    // A revert asks the form's system menu to be reset and always returns null.
    if (revert) {
        GetSystemMenu(form, true);
        return nullptr;
    }
    TSystemMenu* menu = GetSystemMenu(form);
    return menu ? menu->GetHandle() : nullptr;
}

HMENU GetMenu(HWND window) {
    auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(window));
    // Returns null when the window is not a form or the form has no menu.
    return form && form->GetMenu() ? form->GetMenu()->GetHandle() : nullptr;
}

} // namespace qel
