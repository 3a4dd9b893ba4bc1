// Menu handles: rows of menus and of a form's system menu read through the handle functions, row
// pictures set and read back, and handles that are not (or no longer) menus refused.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/menuhandles.h"
#include "platform/controls/sysmenu.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Creates an item owned by owner and appends it to parent. A command of 0 skips SetCommand,
// leaving the item's own default.
TMenuItem* Item(TComponent* owner, TMenuItem* parent, const std::string& caption, int command = 0) {
    auto* i = new TMenuItem(owner);
    i->SetCaption(caption);
    if (command) i->SetCommand(command);
    parent->Add(i);
    return i;
}

// Reads a row's text into a 64-byte buffer. The returned count must equal the text's length, so
// the terminating zero is not counted.
std::string RowString(HMENU h, UINT item, UINT flags) {
    char buf[64];
    int n = GetMenuString(h, item, buf, sizeof buf, flags);
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
    return buf;
}

// The all-ones UINT the handle functions return for "no id" and "no such row", as the checks below
// show.
constexpr UINT kNone = static_cast<UINT>(-1);

class MenuHandles : public ::testing::Test {
protected:
    // File's items are built so each row of the expected table shows a different case: shortcut,
    // separator, disabled, checked, hidden, sub-menu, default with bar break, and radio item.
    // Hidden (105) gives no row, so Recent lands at position 4.
    void SetUp() override {
        Form = Scope.NewForm();
        Menu = new TMainMenu(Form);
        File = Item(Form, Menu->GetItems(), "&File", 100);
        // The shortcut appears after a tab in the row text, "&Open\tCtrl+O".
        Item(Form, File, "&Open", 101)->SetShortCut(ShortCut('O', {ssCtrl}));
        Item(Form, File, "-", 102);
        Item(Form, File, "&Print", 103)->SetEnabled(false);
        Item(Form, File, "&Wrap", 104)->SetChecked(true);
        Item(Form, File, "Hidden", 105)->SetVisible(false);
        Recent = Item(Form, File, "&Recent", 106);
        Item(Form, Recent, "one.txt", 107);
        // A default inside Recent, found only when GetMenuDefaultItem goes into sub-menus.
        Item(Form, Recent, "two.txt", 108)->SetDefault(true);
        TMenuItem* exit = Item(Form, File, "E&xit", 109);
        exit->SetDefault(true);
        exit->SetBreak(mbBarBreak);
        Item(Form, File, "&Fast", 110)->SetRadioItem(true);
        Item(Form, Menu->GetItems(), "&Help", 111);
        Form->SetMenu(Menu);
        Form->Show();
        Scope.ProcessMessages();
    }
    ControlsTestScope Scope;
    TForm* Form = nullptr;
    TMainMenu* Menu = nullptr;
    TMenuItem* File = nullptr;
    TMenuItem* Recent = nullptr;
};

TEST_F(MenuHandles, RowsAreTheVisibleItemsWithTheirIdsTextsAndStates) {
    HMENU bar = Menu->GetHandle();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenu(Form->Handle()), bar);
    EXPECT_EQ(MenuItemFromHandle(bar), Menu->GetItems());
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(file, File->GetHandle());
    // A row that opens a sub-menu reports kNone, even though File was given command 100.
    EXPECT_EQ(GetMenuItemID(bar, 0), kNone) << "a row that opens a sub-menu has no id";
    EXPECT_EQ(GetMenuItemID(bar, 1), 111u);
    EXPECT_EQ(GetSubMenu(bar, 1), nullptr);

    struct Row {
        UINT id;
        const char* text;
        UINT state;
    };
    // Expected File rows by position. Recent's state is MF_POPUP plus its sub-menu's row count, 2,
    // shifted left by 8 bits. The radio item's state is 0; its kind shows only in fType.
    const Row rows[] = {
        {101, "&Open\tCtrl+O", 0},
        {0, "", MF_SEPARATOR},
        {103, "&Print", MF_GRAYED | MF_DISABLED},
        {104, "&Wrap", MF_CHECKED},
        {kNone, "&Recent", MF_POPUP | (2u << 8)},
        {109, "E&xit", MF_DEFAULT | MF_MENUBARBREAK},
        {110, "&Fast", 0},
    };
    ASSERT_EQ(GetMenuItemCount(file), static_cast<int>(std::size(rows))) << "the hidden item is no row";
    for (UINT i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetMenuItemID(file, static_cast<int>(i)), rows[i].id);
        EXPECT_EQ(RowString(file, i, MF_BYPOSITION), rows[i].text);
        EXPECT_EQ(GetMenuState(file, i, MF_BYPOSITION), rows[i].state);
        // The separator (id 0) and the popup row (kNone) cannot be looked up by command, so only
        // the other rows are checked both ways.
        if (rows[i].id != kNone && rows[i].id != 0) {
            EXPECT_EQ(GetMenuState(file, rows[i].id, MF_BYCOMMAND), rows[i].state);
            EXPECT_EQ(RowString(file, rows[i].id, MF_BYCOMMAND), rows[i].text);
        }
    }
    // By command the search goes into sub-menus, from the bar too.
    EXPECT_EQ(RowString(bar, 108, MF_BYCOMMAND), "two.txt");
    EXPECT_EQ(MenuItemOfRow(bar, 104, MF_BYCOMMAND), File->Find("Wrap"));
    // Item 105 exists but has no row while invisible, so a by-command lookup fails.
    EXPECT_EQ(GetMenuState(bar, 105, MF_BYCOMMAND), kNone) << "invisible items are not reported";
    // Default rows: by id and by position, into sub-menus on request; a disabled default needs the flag.
    EXPECT_EQ(GetMenuDefaultItem(file, false, 0), 109u);
    // Passing true asks for a position instead of an id: Exit is row 5, because the hidden item
    // takes no row.
    EXPECT_EQ(GetMenuDefaultItem(file, true, 0), 5u);
    Recent->SetDefault(true);
    File->Find("Exit")->SetDefault(false);
    // Exit's default flag is cleared, leaving Recent as File's only default. Without
    // GMDI_GOINTOPOPUPS a popup default gives kNone; with it, the search descends to Recent's own
    // default, 108.
    EXPECT_EQ(GetMenuDefaultItem(file, false, 0), kNone) << "the default row opens a sub-menu";
    EXPECT_EQ(GetMenuDefaultItem(file, false, GMDI_GOINTOPOPUPS), 108u);
    Recent->SetDefault(false);
    File->Find("Print")->SetDefault(true);
    // Print is disabled, so its default flag is honoured only under GMDI_USEDISABLED.
    EXPECT_EQ(GetMenuDefaultItem(file, false, 0), kNone);
    EXPECT_EQ(GetMenuDefaultItem(file, false, GMDI_USEDISABLED), 103u);
    // Changes show at once: a row made visible, a caption changed.
    File->Find("Hidden")->SetVisible(true);
    // The row count grows from 7 to 8. Hidden takes position 4 between Wrap and Recent, following
    // the item order.
    EXPECT_EQ(GetMenuItemCount(file), 8);
    EXPECT_EQ(RowString(file, 4, MF_BYPOSITION), "Hidden");
}

TEST_F(MenuHandles, ItemInfoFillsWhatTheMaskAsksForAndKeepsToTheBuffer) {
    HMENU file = File->GetHandle();
    MENUITEMINFO info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_DATA;
    // Position 4 is Recent. wID still gives its command 106, unlike GetMenuItemID, and dwItemData
    // holds the TMenuItem pointer itself.
    ASSERT_TRUE(GetMenuItemInfo(file, 4, true, &info));
    EXPECT_EQ(info.wID, 106u);
    EXPECT_EQ(info.hSubMenu, Recent->GetHandle());
    EXPECT_EQ(info.fType, MFT_STRING);
    EXPECT_EQ(info.dwItemData, reinterpret_cast<uintptr_t>(Recent));
    info = {};
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    // false selects by command: 110 is Fast, whose radio kind shows as MFT_RADIOCHECK while its
    // state is just enabled.
    ASSERT_TRUE(GetMenuItemInfo(file, 110, false, &info));
    EXPECT_EQ(info.fType, MFT_RADIOCHECK);
    EXPECT_EQ(info.fState, MFS_ENABLED);
    // Reuses info with the same mask; position 1 is the separator.
    ASSERT_TRUE(GetMenuItemInfo(file, 1, true, &info));
    EXPECT_EQ(info.fType, MFT_SEPARATOR);
    // The text: its length without a buffer, cut to the buffer with a terminating zero.
    info = {};
    info.fMask = MIIM_STRING;
    ASSERT_TRUE(GetMenuItemInfo(file, 101, false, &info));
    EXPECT_EQ(info.cch, std::string("&Open\tCtrl+O").size());
    // A 5-byte buffer takes 4 characters plus the zero, and cch then holds the 4 characters
    // copied.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    info.dwTypeData = small;
    info.cch = sizeof small;
    ASSERT_TRUE(GetMenuItemInfo(file, 101, false, &info));
    EXPECT_EQ(std::string(small), "&Ope");
    EXPECT_EQ(info.cch, 4u);
    // A 1-byte buffer fits only the zero, so 0 characters are returned and the byte is cleared.
    char one[1] = {'x'};
    EXPECT_EQ(GetMenuString(file, 101, one, 1, MF_BYCOMMAND), 0);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(GetMenuString(file, 101, nullptr, 0, MF_BYCOMMAND), 12);
    // Owner-drawn menus mark their rows.
    Menu->SetOwnerDraw(true);
    info.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfo(file, 0, true, &info));
    EXPECT_EQ(info.fType, MFT_OWNERDRAW);
    EXPECT_EQ(GetMenuState(file, 0, MF_BYPOSITION), MF_OWNERDRAW);
}

TEST_F(MenuHandles, WhatIsNotAMenuIsRefused) {
    HMENU file = File->GetHandle();
    HMENU recent = Recent->GetHandle();
    char buf[8] = "x";
    MENUITEMINFO info;
    info.fMask = MIIM_ID;
    // Null, the integer 1 and a form pointer; none is a menu handle. Each function returns its
    // failure value: -1, kNone, 0 with the buffer's first byte cleared, null or false.
    const HMENU bad[] = {nullptr, reinterpret_cast<HMENU>(uintptr_t{1}), reinterpret_cast<HMENU>(Form)};
    for (HMENU h : bad) {
        EXPECT_EQ(GetMenuItemCount(h), -1);
        EXPECT_EQ(GetMenuItemID(h, 0), kNone);
        EXPECT_EQ(GetMenuState(h, 0, MF_BYPOSITION), kNone);
        EXPECT_EQ(GetMenuString(h, 0, buf, sizeof buf, MF_BYPOSITION), 0);
        EXPECT_EQ(buf[0], 0);
        EXPECT_EQ(GetSubMenu(h, 0), nullptr);
        EXPECT_EQ(GetMenuDefaultItem(h, false, 0), kNone);
        EXPECT_FALSE(GetMenuItemInfo(h, 0, true, &info));
        EXPECT_FALSE(SetMenuItemBitmaps(h, 0, MF_BYPOSITION, nullptr, nullptr));
    }
    // Positions and commands without a row.
    const int positions[] = {-1, 7, 1000};
    for (int p : positions) {
        EXPECT_EQ(GetMenuItemID(file, p), kNone) << p;
        EXPECT_EQ(GetSubMenu(file, p), nullptr) << p;
    }
    EXPECT_EQ(GetMenuState(file, 7, MF_BYPOSITION), kNone);
    EXPECT_EQ(GetMenuState(file, 999, MF_BYCOMMAND), kNone);
    EXPECT_FALSE(GetMenuItemInfo(file, 999, false, &info));
    EXPECT_FALSE(GetMenuItemInfo(file, 0, true, nullptr));
    // A handle dies with its item and is never given to another one.
    delete Recent;
    EXPECT_EQ(MenuItemFromHandle(recent), nullptr);
    EXPECT_EQ(GetMenuItemCount(recent), -1);
    EXPECT_EQ(GetMenuItemCount(file), 6);
    // An item with a child gets a sub-menu handle. That handle differs from the dead one and is
    // the same on every call.
    auto* again = Item(Form, File, "Again", 120);
    Item(Form, again, "inner", 121);
    EXPECT_NE(again->GetHandle(), recent);
    EXPECT_EQ(again->GetHandle(), again->GetHandle());
}

TEST_F(MenuHandles, RowPicturesAreKeptPerRowAndReadBack) {
    TBitmap off, on;
    off.SetSize(12, 12);
    on.SetSize(12, 12);
    HMENU file = File->GetHandle();
    // Set by command 104 and read back by position 3, so both ways of addressing reach Wrap's row.
    ASSERT_TRUE(SetMenuItemBitmaps(file, 104, MF_BYCOMMAND, off.GetHandle(), on.GetHandle()));
    MENUITEMINFO info;
    info.fMask = MIIM_CHECKMARKS;
    ASSERT_TRUE(GetMenuItemInfo(file, 3, true, &info));
    EXPECT_EQ(info.hbmpUnchecked, off.GetHandle());
    EXPECT_EQ(info.hbmpChecked, on.GetHandle());
    ASSERT_TRUE(GetMenuItemInfo(file, 0, true, &info));
    EXPECT_EQ(info.hbmpUnchecked, nullptr) << "another row has none";
    EXPECT_EQ(info.hbmpChecked, nullptr);
    // Only the unchecked picture; then none.
    ASSERT_TRUE(SetMenuItemBitmaps(file, 3, MF_BYPOSITION, off.GetHandle(), nullptr));
    HBITMAP u = nullptr, c = nullptr;
    GetMenuItemBitmaps(File->Find("Wrap"), &u, &c);
    EXPECT_EQ(u, off.GetHandle());
    EXPECT_EQ(c, nullptr);
    ASSERT_TRUE(SetMenuItemBitmaps(file, 3, MF_BYPOSITION, nullptr, nullptr));
    GetMenuItemBitmaps(File->Find("Wrap"), &u, &c);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(c, nullptr);
}

TEST_F(MenuHandles, TheSystemMenuOfAWindowListsItsCommandsForTheWindowsState) {
    HMENU sys = GetSystemMenu(Form->Handle(), false);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys, GetSystemMenu(Form)->GetHandle());
    struct Row {
        UINT id;
        const char* text;
        UINT state;
    };
    // A normal sizeable form: Restore is greyed because the form is not maximised, and Close is
    // the default row with Alt+F4.
    const Row normal[] = {
        {SC_RESTORE, "&Restore", MF_GRAYED | MF_DISABLED},
        {SC_MOVE, "&Move", 0},
        {SC_SIZE, "&Size", 0},
        {SC_MINIMIZE, "Mi&nimize", 0},
        {SC_MAXIMIZE, "Ma&ximize", 0},
        {0, "", MF_SEPARATOR},
        {SC_CLOSE, "&Close\tAlt+F4", MF_DEFAULT},
    };
    ASSERT_EQ(GetMenuItemCount(sys), 7);
    for (UINT i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetMenuItemID(sys, static_cast<int>(i)), normal[i].id);
        EXPECT_EQ(RowString(sys, i, MF_BYPOSITION), normal[i].text);
        EXPECT_EQ(GetMenuState(sys, i, MF_BYPOSITION), normal[i].state);
    }
    EXPECT_EQ(GetMenuDefaultItem(sys, false, 0), static_cast<UINT>(SC_CLOSE));
    // Maximised: restore on, move, size and maximise off. Asked again, the rows follow the state.
    Form->SetWindowState(wsMaximized);
    sys = GetSystemMenu(Form->Handle(), false);
    // Maximised: Restore is enabled while Move and Maximize are greyed. The menu is fetched again
    // after the state change.
    EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND), 0u);
    EXPECT_EQ(GetMenuState(sys, SC_MOVE, MF_BYCOMMAND), MF_GRAYED | MF_DISABLED);
    EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND), MF_GRAYED | MF_DISABLED);
    // A dialog's window has no minimise, maximise, restore or size rows.
    Form->SetWindowState(wsNormal);
    Form->SetBorderStyle(bsDialog);
    sys = GetSystemMenu(Form->Handle(), false);
    // A dialog keeps three rows: Move, the separator and Close.
    ASSERT_EQ(GetMenuItemCount(sys), 3);
    EXPECT_EQ(GetMenuItemID(sys, 0), static_cast<UINT>(SC_MOVE));
    EXPECT_EQ(GetMenuItemID(sys, 2), static_cast<UINT>(SC_CLOSE));
    // A changed system menu goes back to the standard rows on revert.
    Item(GetSystemMenu(Form), GetSystemMenu(Form)->GetItems(), "&About", 0x10);
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(Form->Handle(), false)), 4);
    EXPECT_EQ(GetSystemMenu(Form->Handle(), true), nullptr);
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(Form->Handle(), false)), 3);
    EXPECT_EQ(GetMenuItemCount(sys), -1) << "the replaced menu's handle is gone";
    // Windows that are no forms have none.
    EXPECT_EQ(GetSystemMenu(static_cast<HWND>(nullptr), false), nullptr);
    EXPECT_EQ(GetMenu(static_cast<HWND>(nullptr)), nullptr);
}

// A row's pictures replace its check mark in the menu window: the checked one while checked.
TEST(MenuRowPictures, MenuWindowsDrawThePictureOfTheRowsState) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->Show();
    auto* menu = new TPopupMenu(form);
    TMenuItem* off = Item(form, menu->GetItems(), "&Off", 201);
    TMenuItem* on = Item(form, menu->GetItems(), "&On", 202);
    on->SetChecked(true);
    TBitmap red, blue;
    // Red and blue 10x10 solid bitmaps. Both rows get red as the unchecked picture and blue as the
    // checked one.
    for (auto [b, c] : {std::pair{&red, clRed}, std::pair{&blue, clBlue}}) {
        b->SetSize(10, 10);
        b->GetCanvas()->GetBrush()->SetColor(c);
        b->GetCanvas()->FillRect({0, 0, 10, 10});
    }
    for (UINT pos = 0; pos < 2; ++pos)
        ASSERT_TRUE(
            SetMenuItemBitmaps(menu->GetHandle(), pos, MF_BYPOSITION, red.GetHandle(), blue.GetHandle()));
    // Counts pixels equal to rgb in the first 16 columns of a row. A fully drawn 10x10 picture
    // gives exactly 100.
    auto count = [](TMenuWindow* w, TRect r, uint32_t rgb) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Left + 16; ++x) {
                TPoint p = w->ClientToScreen({x, y});
                n += GetScreenSurface()->GetPixel(p.X, p.Y) == rgb;
            }
        return n;
    };
    bool seen = false;
    // Shared flag so the handler acts once, even if another modal loop begins later.
    auto done = std::make_shared<bool>(false);
    // Runs when the popup's modal loop starts, so the pixels are read while the menu window is on
    // screen. Escape then closes the menu so Popup returns.
    Application->SetOnModalBegin(TNotifyEvent([&, done](TObject* sender) {
        if (*done) return;
        *done = true;
        seen = true;
        auto* w = static_cast<TMenuWindow*>(sender);
        scope.ProcessMessages();
        // Off is unchecked, so it shows only red; On is checked, so it shows only blue.
        EXPECT_EQ(count(w, w->ItemRect(off), 0xFF0000u), 100);
        EXPECT_EQ(count(w, w->ItemRect(off), 0x0000FFu), 0);
        EXPECT_EQ(count(w, w->ItemRect(on), 0x0000FFu), 100);
        EXPECT_EQ(count(w, w->ItemRect(on), 0xFF0000u), 0);
        scope.PressKey(VK_ESCAPE);
    }));
    menu->Popup(300, 200);
    EXPECT_TRUE(seen);
    // Clears the handler and removes both rows' pictures before red and blue are destroyed at the
    // end of the test.
    Application->SetOnModalBegin({});
    ASSERT_TRUE(SetMenuItemBitmaps(menu->GetHandle(), 0, MF_BYPOSITION, nullptr, nullptr));
    ASSERT_TRUE(SetMenuItemBitmaps(menu->GetHandle(), 1, MF_BYPOSITION, nullptr, nullptr));
}

} // namespace
} // namespace qel
