// Menu windows with images and item bitmaps, column breaks and owner-drawn items; the system menu of
// forms (its items for each window state, Alt+Space, the caption icon, WM_SYSCOMMAND, replacement).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/sysmenu.h"
#include "platform/core/filer.h"
#include "platform/graphics/imagelist.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

TMenuItem* Item(TComponent* owner, TMenuItem* parent, const std::string& caption) {
    auto* i = new TMenuItem(owner);
    i->SetCaption(caption);
    parent->Add(i);
    return i;
}

// Reads the screen surface at a screen point. The checks compare the result with values such as
// 0xFF0000u for the red images.
uint32_t ScreenPixel(TPoint p) {
    return GetScreenSurface()->GetPixel(p.X, p.Y);
}

// Returns true at the first pixel in r (w's client coordinates, right and bottom excluded) equal
// to rgb.
bool AnyScreenPixel(TControl* w, TRect r, uint32_t rgb) {
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (ScreenPixel(w->ClientToScreen({x, y})) == rgb) return true;
    return false;
}

// Runs `script` inside the modal loop of the next menu that opens (once; the handler stays set until
// the next WhileOpen or the end of the test, so that it is not destroyed while it runs).
void WhileOpen(const std::function<void(TMenuWindow*)>& script) {
    // Keeps the script from running again for any menu opened after the first.
    auto done = std::make_shared<bool>(false);
    Application->SetOnModalBegin(TNotifyEvent([script, done](TObject* w) {
        if (*done) return;
        *done = true;
        script(static_cast<TMenuWindow*>(w));
    }));
}

void SolidBitmap(TBitmap* b, int w, int h, TColor color) {
    b->SetSize(w, h);
    b->GetCanvas()->GetBrush()->SetColor(color);
    b->GetCanvas()->FillRect({0, 0, w, h});
}

TEST(MenuPictures, ImagesAndBitmapsShowInTheCheckColumn) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->Show();
    // A 16x16 list with the red image at index 0 and the lime image at index 1.
    auto* images = new TImageList(form);
    images->SetSize(16, 16);
    TBitmap red, green;
    SolidBitmap(&red, 16, 16, clRed);
    SolidBitmap(&green, 16, 16, clLime);
    images->Add(&red, nullptr);
    images->Add(&green, nullptr);
    auto* menu = new TPopupMenu(form);
    menu->SetImages(images);
    TMenuItem* a = Item(form, menu->GetItems(), "&Red");
    a->SetImageIndex(0);
    TMenuItem* b = Item(form, menu->GetItems(), "&Blue");
    // This item uses its own 12x12 bitmap instead of an image index, drawn without transparency.
    SolidBitmap(b->GetBitmap(), 12, 12, clBlue);
    b->GetBitmap()->SetTransparent(false);
    TMenuItem* c = Item(form, menu->GetItems(), "&Green");
    c->SetImageIndex(1);
    c->SetChecked(true);
    TMenuItem* plain = Item(form, menu->GetItems(), "&Plain");
    // Checked but without a picture, so it should show the ordinary check mark.
    plain->SetChecked(true);
    bool seen = false;
    WhileOpen([&](TMenuWindow* w) {
        seen = true;
        scope.ProcessMessages();
        TRect ra = w->ItemRect(a), rb = w->ItemRect(b), rc = w->ItemRect(c), rp = w->ItemRect(plain);
        // The check column is wide enough for the 16-pixel images.
        EXPECT_GE(ra.Height(), 20);
        // An x of Left+11 at mid-height hits the middle of the check column, where the picture is
        // drawn.
        TPoint ca = w->ClientToScreen({ra.Left + 11, (ra.Top + ra.Bottom) / 2});
        EXPECT_EQ(ScreenPixel(ca), 0xFF0000u);
        TPoint cb = w->ClientToScreen({rb.Left + 11, (rb.Top + rb.Bottom) / 2});
        EXPECT_EQ(ScreenPixel(cb), 0x0000FFu);
        EXPECT_TRUE(AnyScreenPixel(w, {rc.Left, rc.Top, rc.Left + 22, rc.Bottom}, 0x00FF00u));
        // A checked image sits in a sunken square (shadow above it); the unchecked one does not.
        int imageTopC = (rc.Top + rc.Bottom) / 2 - 8;
        EXPECT_EQ(ScreenPixel(w->ClientToScreen({rc.Left + 11, imageTopC - 2})), 0x808080u);
        int imageTopA = (ra.Top + ra.Bottom) / 2 - 8;
        EXPECT_EQ(ScreenPixel(w->ClientToScreen({ra.Left + 11, imageTopA - 2})), 0xC0C0C0u);
        // An item without a picture keeps its check mark.
        EXPECT_TRUE(AnyScreenPixel(w, {rp.Left, rp.Top, rp.Left + 16, rp.Bottom}, 0x000000u));
        // Selecting an item with a picture highlights the text part only.
        scope.PressKey(VK_DOWN);
        EXPECT_EQ(ScreenPixel(w->ClientToScreen({ra.Left + 30, ra.Top + 2})), 0x000080u);
        EXPECT_EQ(ScreenPixel(w->ClientToScreen({ra.Left, ra.Top + 5})), 0xC0C0C0u);
        scope.SaveSnapshot(scope.SnapshotPath("menu_images.png"));
        scope.PressKey(VK_ESCAPE);
    });
    menu->Popup(300, 200);
    EXPECT_TRUE(seen);
}

TEST(MenuBreaks, BreaksStartColumnsAndBarBreaksDrawALine) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->Show();
    auto* menu = new TPopupMenu(form);
    std::vector<TMenuItem*> items;
    // Seven items: the bar break at 3 and the break at 6 make columns 0-2, 3-5 and 6.
    for (int i = 0; i < 7; ++i) items.push_back(Item(form, menu->GetItems(), "Item " + std::to_string(i)));
    items[3]->SetBreak(mbBarBreak);
    items[6]->SetBreak(mbBreak);
    std::vector<std::string> clicks;
    for (TMenuItem* it : items)
        it->SetOnClick(TNotifyEvent([&clicks, it](TObject*) { clicks.push_back(it->GetCaption()); }));
    bool seen = false;
    WhileOpen([&](TMenuWindow* w) {
        seen = true;
        scope.ProcessMessages();
        EXPECT_EQ(w->ColumnCount(), 3);
        const int columns[] = {0, 0, 0, 1, 1, 1, 2};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(w->ColumnOf(items[static_cast<size_t>(i)]), columns[i]) << i;
        // Columns side by side, each starting at the top.
        EXPECT_EQ(w->ItemRect(items[3]).Top, w->ItemRect(items[0]).Top);
        EXPECT_GT(w->ItemRect(items[3]).Left, w->ItemRect(items[0]).Right);
        EXPECT_GT(w->ItemRect(items[6]).Left, w->ItemRect(items[5]).Right);
        // The window's height ends 3 pixels below the third item of the first column, the tallest
        // column.
        EXPECT_EQ(w->GetHeight(), w->ItemRect(items[2]).Bottom + 3);
        // Only the bar break has a line: etched (shadow then highlight).
        ASSERT_EQ(w->BarBreaks().size(), 1u);
        // BarBreaks gives each line's x. The line is read 20 pixels down: shadow at x, highlight
        // at x+1.
        int x = w->BarBreaks()[0];
        EXPECT_EQ(ScreenPixel(w->ClientToScreen({x, 20})), 0x808080u);
        EXPECT_EQ(ScreenPixel(w->ClientToScreen({x + 1, 20})), 0xFFFFFFu);
        scope.SaveSnapshot(scope.SnapshotPath("menu_columns.png"));
        // The mouse picks an item of another column.
        TRect r = w->ItemRect(items[4]);
        // Moving over item 4, in the second column, selects it. Clicking it runs its OnClick and
        // closes the menu.
        scope.MouseMoveTo(w, r.Left + 10, r.Top + 5);
        EXPECT_EQ(w->GetSelected(), 4);
        scope.ClickControl(w, r.Left + 10, r.Top + 5);
    });
    menu->Popup(200, 150);
    EXPECT_TRUE(seen);
    EXPECT_EQ(clicks, std::vector<std::string>{"Item 4"});
}

TEST(MenuOwnerDraw, ItemsGetExactlyTheMeasureAndDrawCallsOfTheirRows) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->Show();
    auto* menu = new TPopupMenu(form);
    menu->SetOwnerDraw(true);
    TMenuItem* big = Item(form, menu->GetItems(), "Big");
    TMenuItem* standard = Item(form, menu->GetItems(), "&Standard");
    TMenuItem* line = Item(form, menu->GetItems(), "-");
    struct Call {
        std::string kind;
        TMenuItem* item;
        TRect rect;
        bool selected;
    };
    std::vector<Call> calls;
    // Checks that a canvas and the standard width come in, records the call, then sets the row to
    // 150x30.
    big->SetOnMeasureItem(TMenuMeasureItemEvent([&](TObject* s, TCanvas* c, int& w, int& h) {
        EXPECT_NE(c, nullptr);
        EXPECT_GT(w, 0); // the standard size comes in
        calls.push_back({"measure", static_cast<TMenuItem*>(s), {0, 0, w, h}, false});
        w = 150;
        h = 30;
    }));
    // Records the rect and the selected flag, then fills fuchsia, or yellow when selected.
    big->SetOnDrawItem(TMenuDrawItemEvent([&](TObject* s, TCanvas* c, const TRect& r, bool selected) {
        calls.push_back({"draw", static_cast<TMenuItem*>(s), r, selected});
        c->GetBrush()->SetColor(selected ? clYellow : clFuchsia);
        c->FillRect(r);
    }));
    // Measures without changing the size and has no draw handler, so the row is drawn in the
    // standard way.
    standard->SetOnMeasureItem(TMenuMeasureItemEvent([&](TObject* s, TCanvas*, int& w, int& h) {
        calls.push_back({"measure", static_cast<TMenuItem*>(s), {0, 0, w, h}, false});
    }));
    bool seen = false;
    WhileOpen([&](TMenuWindow* w) {
        seen = true;
        scope.ProcessMessages();
        // One measure per item with a handler when the window opens, one draw per painted row.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0].kind, "measure");
        EXPECT_EQ(calls[0].item, big);
        EXPECT_EQ(calls[1].kind, "measure");
        EXPECT_EQ(calls[1].item, standard);
        int draws = 0;
        for (size_t i = 2; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].kind, "draw");
            EXPECT_EQ(calls[i].item, big);
            EXPECT_FALSE(calls[i].selected);
            EXPECT_EQ(calls[i].rect, w->ItemRect(big));
            ++draws;
        }
        EXPECT_EQ(draws, 1);
        EXPECT_EQ(w->ItemRect(big).Height(), 30);
        EXPECT_GE(w->ItemRect(big).Width(), 150);
        // Every row in the column takes the widest width, set by big's 150.
        EXPECT_EQ(w->ItemRect(standard).Width(), w->ItemRect(big).Width()); // one column width
        // The separator row keeps a height of 8 in an owner-drawn menu.
        EXPECT_EQ(w->ItemRect(line).Height(), 8);
        TRect rb = w->ItemRect(big);
        EXPECT_EQ(ScreenPixel(w->ClientToScreen({rb.Left + 5, rb.Top + 5})), 0xFF00FFu);
        // The standard item without a draw handler looks standard: its caption in menu text.
        TRect rs = w->ItemRect(standard);
        EXPECT_TRUE(AnyScreenPixel(w, InflateRect(rs, -2, -2), 0x000000u));
        // Selecting the owner-drawn row redraws it selected, once.
        calls.clear();
        scope.PressKey(VK_DOWN);
        scope.ProcessMessages();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].selected);
        EXPECT_EQ(ScreenPixel(w->ClientToScreen({rb.Left + 5, rb.Top + 5})), 0xFFFF00u);
        scope.PressKey(VK_ESCAPE);
    });
    menu->Popup(250, 150);
    EXPECT_TRUE(seen);
}

TEST(MenuHelp, F1OnASelectedItemAsksForItsContext) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->Show();
    auto* menu = new TPopupMenu(form);
    TMenuItem* plain = Item(form, menu->GetItems(), "&Plain");
    TMenuItem* helped = Item(form, menu->GetItems(), "&Helped");
    helped->SetHelpContext(55);
    (void)plain;
    std::vector<intptr_t> asked;
    // Records the context passed in; setting callHelp to false and result to true stops any
    // further help handling.
    Application->SetOnHelp(THelpEvent([&](uint16_t, intptr_t data, bool& callHelp, bool& result) {
        asked.push_back(data);
        callHelp = false;
        result = true;
    }));
    WhileOpen([&](TMenuWindow* w) {
        // The first Down selects Plain, which has no context, so F1 asks nothing. The second
        // selects Helped, and F1 asks for 55 while the menu stays open with row 1 selected.
        scope.PressKey(VK_DOWN);
        scope.PressKey(VK_F1); // no context: nothing asked
        scope.PressKey(VK_DOWN);
        scope.PressKey(VK_F1);
        EXPECT_EQ(OpenMenuWindows().size(), 1u); // still open
        EXPECT_EQ(w->GetSelected(), 1);
        scope.PressKey(VK_ESCAPE);
    });
    menu->Popup(200, 200);
    EXPECT_EQ(asked, std::vector<intptr_t>{55});
    Application->SetOnHelp(nullptr);
}

TEST(SystemMenu, ItemsFollowTheFormsStateAndBorder) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->Show();
    scope.ProcessMessages();
    // The cases run in order on the same form, so state carries over: "dialog" relies on the
    // wsNormal set by "single border".
    struct Case {
        const char* what;
        std::function<void()> setup;
        // enabled state of Restore, Move, Size, Minimize, Maximize, Close
        std::vector<bool> enabled;
        std::vector<bool> visible;
    };
    const std::vector<Case> cases = {
        {"normal sizeable",
         [&] {},
         {false, true, true, true, true, true},
         {true, true, true, true, true, true}},
        {"maximised",
         [&] { form->SetWindowState(wsMaximized); },
         {true, false, false, true, false, true},
         {true, true, true, true, true, true}},
        {"single border",
         [&] {
             form->SetWindowState(wsNormal);
             form->SetBorderStyle(bsSingle);
         },
         {false, true, false, true, true, true},
         {true, true, true, true, true, true}},
        {"dialog",
         [&] { form->SetBorderStyle(bsDialog); },
         {false, true, false, false, false, true},
         {false, true, false, false, false, true}},
    };
    // Same order as the enabled and visible vectors of each case.
    const int commands[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        TSystemMenu* menu = GetSystemMenu(form);
        // Always 7 items, separator included. Rows a dialog lacks are hidden, not removed.
        ASSERT_EQ(menu->GetItems()->Count(), 7);
        for (int i = 0; i < 6; ++i) {
            TMenuItem* it = menu->FindCommand(commands[i]);
            ASSERT_NE(it, nullptr);
            EXPECT_EQ(it->GetEnabled(), c.enabled[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(it->GetVisible(), c.visible[static_cast<size_t>(i)]) << i;
        }
        EXPECT_TRUE(menu->FindCommand(SC_CLOSE)->GetDefault());
        EXPECT_EQ(menu->FindCommand(SC_CLOSE)->GetShortCut(), ShortCut(VK_F4, {ssAlt}));
    }
    // The system menu is not part of the form file.
    EXPECT_EQ(WriteComponent(form).find("TSystemMenu"), std::string::npos);
}

TEST(SystemMenu, OpensFromAltSpaceAndTheIconAndSendsItsCommands) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* edit = scope.Make<TEdit>(form, "Edit1", {10, 10, 100, 31});
    form->Show();
    scope.ProcessMessages();
    // Focus is put on the edit, so a space leaking past Alt+Space would show in its text.
    edit->SetFocus();
    // Alt+Space, then Maximize chosen by its accelerator.
    bool opened = false;
    // Confirms the open menu belongs to a TSystemMenu, then types x, the accelerator of
    // "Ma&ximize".
    WhileOpen([&](TMenuWindow* w) {
        opened = true;
        EXPECT_NE(dynamic_cast<TSystemMenu*>(w->MenuItems()->GetParentMenu()), nullptr);
        scope.ProcessMessages();
        scope.SaveSnapshot(scope.SnapshotPath("system_menu.png"));
        scope.TypeText("x");
    });
    scope.AltKey(' ');
    scope.ProcessMessages();
    EXPECT_TRUE(opened);
    EXPECT_EQ(form->GetWindowState(), wsMaximized);
    EXPECT_EQ(edit->GetText(), "Edit1"); // the space did not reach the edit
    // The caption icon: Restore with the keyboard.
    form->SetWindowState(wsNormal);
    scope.ProcessMessages();
    opened = false;
    TPoint at;
    // Records where the menu window opens, then closes it with Escape, so no command runs and the
    // form stays normal.
    WhileOpen([&](TMenuWindow* w) {
        opened = true;
        at = {w->GetLeft(), w->GetTop()};
        scope.PressKey(VK_ESCAPE);
    });
    // The click lands 6 pixels right of and 8 above SystemMenuPoint; the menu window's top-left is
    // expected at SystemMenuPoint itself.
    TPoint icon = SystemMenuPoint(form);
    TPoint client = form->ScreenToClient({icon.X + 6, icon.Y - 8});
    scope.ClickControl(form, client.X, client.Y);
    scope.ProcessMessages();
    EXPECT_TRUE(opened);
    EXPECT_EQ(at.X, icon.X);
    EXPECT_EQ(at.Y, icon.Y);
    EXPECT_EQ(form->GetWindowState(), wsNormal);
    // A replaced window procedure that handles the requests itself shows its own menu instead.
    int own = 0;
    TWindowProc old = form->GetWindowProc();
    // Swallows SC_KEYMENU system commands (low 4 bits masked off) and non-client clicks on
    // HTSYSMENU, counting each. Every other message goes to the old procedure.
    form->SetWindowProc(TWindowProc([&](TMessage& m) {
        if ((m.Msg == WM_SYSCOMMAND && (m.WParam & 0xFFF0) == SC_KEYMENU) ||
            (m.Msg == WM_NCLBUTTONDOWN && m.WParam == HTSYSMENU)) {
            ++own;
            return;
        }
        old(m);
    }));
    opened = false;
    WhileOpen([&](TMenuWindow*) { opened = true; });
    scope.AltKey(' ');
    scope.ClickControl(form, client.X, client.Y);
    scope.ProcessMessages();
    // Alt+Space and the icon click each reached the replacement once, and no menu opened.
    EXPECT_EQ(own, 2);
    EXPECT_FALSE(opened);
    // The handler is cleared and the old procedure restored while the captured locals still exist.
    Application->SetOnModalBegin(nullptr);
    form->SetWindowProc(old);
}

} // namespace
} // namespace qel
