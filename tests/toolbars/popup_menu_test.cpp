// Custom popup menus: window sizes from the options, placement at the work area's edges, animation
// kinds, steps and frame pacing, keys through the get-message hook, mouse selection and execution, the
// title band's pixels, status text, the system menu's items and the options in form files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/comctrls.h"
#include "platform/controls/menuhandles.h"
#include "platform/core/filer.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/color.h"
#include "platform/windows/messages.h"
#include "platform/windows/winuser.h"
#include "tests/platform/controls/harness.h"
#include "toolbars/menu_sleep.h"
#include "toolbars/popup_menu.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbar_button.h"

namespace qel {
namespace {

// Logs events as "<kind> <caption>", or "null" when the sender is not a TMenuItem. Fill wires
// Click to every item, and some tests wire Command to OnMenuCommand.
struct TLog : TObject {
    std::vector<std::string> Events;
    void Click(TObject* s) { Events.push_back("click " + Name(s)); }
    void Command(TObject* s) { Events.push_back("command " + Name(s)); }
    void Close(TObject* s) { Events.push_back("close " + Name(s)); }
    static std::string Name(TObject* s) {
        auto* item = dynamic_cast<TMenuItem*>(s);
        return item ? item->GetCaption() : std::string("null");
    }
};

// Builds a shown form and a popup menu without animation, plus a sleep hook that records every
// requested sleep and advances the harness clock by it.
class PopupMenuTest : public ControlsTest {
protected:
    void SetUp() override {
        // Each sleep is logged before the clock moves, so the animation test can count the frame
        // sleeps exactly.
        FPreviousSleep = SetMenuSleep([this](int ms) {
            Sleeps.push_back(ms);
            AdvanceClock(static_cast<uint64_t>(ms));
        });
        Form = NewForm();
        Form->SetBounds(100, 100, 500, 300);
        Form->Show();
        ProcessMessages();
        Menu = new TqelPopupMenu(Form);
        // The name is what makes "object Menu" appear in the form text checked by the last test.
        Menu->SetName("Menu");
        // Tests that check animation set a kind of their own.
        Menu->GetOptions()->SetOpenAnimation(qmnNone);
    }
    void TearDown() override {
        // Any leftover menu is closed before the hook that captures this fixture is removed.
        CloseAllMenus(false);
        SetMenuSleep(FPreviousSleep);
    }
    // Items by pattern: a caption per entry, "-" a separator, a leading '!' disabled, a trailing '>'
    // an item with two sub-items.
    std::vector<TMenuItem*> Fill(TMenuItem* parent, const std::vector<std::string>& captions) {
        // For example, "!C" gives a disabled "C", "B>" gives "B" with sub-items "&Sub one" and
        // "Sub &two", and "-" stays a separator; only the top-level items are returned.
        std::vector<TMenuItem*> out;
        for (std::string c : captions) {
            auto* item = new TMenuItem(Form);
            bool disabled = false, sub = false;
            // '!' is stripped before '>' is checked, so "!X>" is a disabled item that has
            // sub-items.
            if (!c.empty() && c[0] == '!') {
                disabled = true;
                c = c.substr(1);
            }
            if (!c.empty() && c.back() == '>') {
                sub = true;
                c.pop_back();
            }
            item->SetCaption(c);
            item->SetEnabled(!disabled);
            item->SetOnClick(TNotifyEvent(&Log, &TLog::Click));
            parent->Add(item);
            // Sub-items come from recursion and get the same click handler.
            if (sub) Fill(item, {"&Sub one", "Sub &two"});
            out.push_back(item);
        }
        return out;
    }
    TqelPopupMenuForm* Root() { return Menu->RootWindow(); }
    // Presses the key, then lets the get-message hook handle it.
    void Key(int vk) {
        PressKey(vk);
        ProcessMessages();
    }

    TForm* Form = nullptr;
    TqelPopupMenu* Menu = nullptr;
    TLog Log;
    std::vector<int> Sleeps;

private:
    TqelMenuSleep FPreviousSleep;
};

// ---- sizes ---------------------------------------------------------------------------------------------

struct TSizeCase {
    const char* Name;
    std::vector<std::string> Items;
    int ItemHeight, SeparatorHeight, Top, Bottom, ItemSpace, MinWidth;
    int Height; // the window height; widths checked by relation
};

TEST_F(PopupMenuTest, WindowHeightFollowsRowsMarginsAndGaps) {
    // Each row is followed by ItemSpace and the last gap is taken off, so "gaps" gives 4 + 1 + 21
    // + 13 + 21 + 1 - 2 = 59.
    const TSizeCase cases[] = {
        // 4 + 1 + 3 * 19 + 1
        {"three rows", {"A", "B", "C"}, 19, 11, 1, 1, 0, 0, 63},
        // 4 + 1 + (19 + 2) + (11 + 2) + (19 + 2) + 1 - 2
        {"gaps", {"A", "-", "C"}, 19, 11, 1, 1, 2, 0, 59},
        // 4 + 5 + 2 * 20 + 7
        {"margins", {"A", "B"}, 20, 11, 5, 7, 0, 0, 56},
        {"empty", {}, 19, 11, 1, 1, 0, 0, 12},
    };
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from an empty item list.
        Menu->GetItems()->Clear();
        Fill(Menu->GetItems(), c.Items);
        TqelMenuOptions* o = Menu->GetOptions();
        o->SetItemHeight(c.ItemHeight);
        o->SetSeparatorHeight(c.SeparatorHeight);
        o->GetMargins()->SetTop(c.Top);
        o->GetMargins()->SetBottom(c.Bottom);
        o->GetMargins()->SetItemSpace(c.ItemSpace);
        // MenuForm gives the window without opening it; SetMenuItem loads the rows, so FullSize
        // can be measured.
        TqelPopupMenuForm* w = Menu->MenuForm();
        w->SetMenuItem(Menu->GetItems());
        EXPECT_EQ(w->FullSize().Y, c.Height);
    }
}

TEST_F(PopupMenuTest, WindowWidthAddsMarginsTitleAndMinimum) {
    // The tab splits the caption from the shortcut column's text.
    Fill(Menu->GetItems(), {"&Open\tCtrl+O", "Close"});
    TqelPopupMenuForm* w = Menu->MenuForm();
    w->SetMenuItem(Menu->GetItems());
    const int base = w->FullSize().X;
    const int content = w->GetContentWidth();
    // The left and right margins default to 25 each, and 10 more is added on top of the content
    // width.
    EXPECT_EQ(base, content + 25 + 25 + 10);
    Menu->GetOptions()->GetMargins()->SetLeft(30);
    Menu->GetOptions()->GetMargins()->SetRight(20);
    // The set margins replace both 25s.
    EXPECT_EQ(w->FullSize().X, content + 30 + 20 + 10);
    Menu->GetOptions()->GetTitle()->SetVisible(true);
    // A visible title band adds 50 to the width.
    EXPECT_EQ(w->FullSize().X, content + 50 + 30 + 20 + 10);
    Menu->GetOptions()->GetTitle()->SetVisible(false);
    Menu->GetOptions()->SetMinWidth(400);
    // MinWidth is used when it is larger than the measured width.
    EXPECT_EQ(w->FullSize().X, 400);
    // The shortcut column widens the window; bold highlight styles measure captions in bold.
    Menu->GetOptions()->SetMinWidth(0);
    const int plain = w->FullSize().X;
    // The rectangle highlight style measures captions in bold, which widens the window.
    Menu->GetOptions()->SetStyle(qhsRectangle);
    EXPECT_GT(w->FullSize().X, plain);
}

// ---- animation -----------------------------------------------------------------------------------------

struct TStepCase {
    // Holds the kind, speed and built window size for one case, with the expected horizontal and
    // vertical steps.
    TqelMenuAnimation Kind;
    bool DoubleSpeed;
    int Width, Height;
    int StepH, StepV;
};

TEST_F(PopupMenuTest, AnimationStepsFollowTheSizeAndSpeed) {
    // Other traces: 120 / 12 = 10, and double speed uses a sixth, 120 / 6 = 20. Heights 12 and 23
    // give a step of 1. HSlide steps by width, 120 / 12 = 10. Unfold's width step of 10 is raised
    // to the vertical 15. Double-speed Unfold gives 300 / 6 = 50 and 60 / 6 = 10. qmnNone has no
    // steps.
    const TStepCase cases[] = {
        {qmnVSlide, false, 100, 240, 0, 15},  // 240 / 12 = 20, less a quarter above 180
        {qmnVSlide, false, 100, 120, 0, 10},  //
        {qmnVSlide, true, 100, 120, 0, 20},   // a sixth
        {qmnVSlide, false, 100, 12, 0, 1},    //
        {qmnVSlide, false, 100, 23, 0, 1},    //
        {qmnHSlide, false, 120, 240, 10, 0},  //
        {qmnUnfold, false, 120, 240, 15, 15}, // the horizontal step never below the vertical one
        {qmnUnfold, true, 300, 60, 50, 10},   //
        {qmnNone, false, 120, 240, 0, 0},
    };
    // One separator row gives the wanted height: 4 + 1 + SeparatorHeight + 1 (command rows follow the
    // font's height).
    for (const TStepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.Kind) << " " << c.Width << "x" << c.Height);
        Menu->GetItems()->Clear();
        Fill(Menu->GetItems(), {"-"});
        TqelMenuOptions* o = Menu->GetOptions();
        // One separator row makes the height 4 + 1 + separator + 1, so the separator height is the
        // wanted height less 6.
        o->SetSeparatorHeight(c.Height - 6);
        // MinWidth sets the wanted width, since a lone separator measures narrower.
        o->SetMinWidth(c.Width);
        o->SetDoubleSpeed(c.DoubleSpeed);
        o->SetOpenAnimation(c.Kind);
        Menu->Popup(200, 150);
        ASSERT_TRUE(Menu->IsOpen());
        // Checks the built size before checking the steps.
        EXPECT_EQ(Root()->FullSize(), (TPoint{c.Width, c.Height}));
        EXPECT_EQ(Root()->StepH(), c.StepH);
        EXPECT_EQ(Root()->StepV(), c.StepV);
        CloseAllMenus(false);
    }
}

// The smart, sys-menu and toolbar kinds give the root a vertical slide and submenus a horizontal
// slide; popup unfolds the root; an explicit kind is used for both.
TEST_F(PopupMenuTest, AnimationKindsResolveForRootAndSubmenus) {
    Fill(Menu->GetItems(), {"A>", "B"});
    struct Case {
        TqelMenuAnimation Open;
        TqelMenuAnimation Root, Sub;
    } cases[] = {
        {qmnSmartt, qmnVSlide, qmnHSlide},  {qmnPopup, qmnUnfold, qmnHSlide},
        {qmnSysMenu, qmnVSlide, qmnHSlide}, {qmnToolbar, qmnVSlide, qmnHSlide},
        {qmnVSlide, qmnVSlide, qmnVSlide},  {qmnNone, qmnNone, qmnNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Open));
        Menu->GetOptions()->SetOpenAnimation(c.Open);
        Menu->Popup(200, 150);
        EXPECT_EQ(Root()->ResolvedOpenAnimation(), c.Root);
        // Selects row 0, "A" with its sub-items, so its submenu can open.
        Root()->SelectRow(0, true);
        ASSERT_TRUE(Root()->OpenSubmenu(true));
        EXPECT_EQ(Root()->ChildWindow()->ResolvedOpenAnimation(), c.Sub);
        CloseAllMenus(false);
    }
    // Random picks only the vertical slide, the horizontal slide and the popup (unfolding).
    Menu->GetOptions()->SetOpenAnimation(qmnRandom);
    // Forty random draws, each of which must be one of the three kinds.
    for (int i = 0; i < 40; ++i) {
        Menu->Popup(200, 150);
        const TqelMenuAnimation a = Root()->ResolvedOpenAnimation();
        EXPECT_TRUE(a == qmnVSlide || a == qmnHSlide || a == qmnUnfold) << static_cast<int>(a);
        CloseAllMenus(false);
    }
}

// SleepAfter(elapsed) returns what is left of the frame's Timeout. An overrun becomes a debt, and
// while any debt remains the frame sleeps 0 and its slack pays the debt down. In the second case,
// 25 ms leaves a 15 ms debt; the next two 2 ms frames give up 8 each, 16 in all, and then sleeps
// of 8 resume.
TEST_F(PopupMenuTest, FramesKeepTheirPaceAndRepayOverruns) {
    struct Case {
        int Timeout;
        std::vector<int> Elapsed, Sleeps;
    } cases[] = {
        {10, {2, 3, 4}, {8, 7, 6}},
        {10, {25, 2, 2, 2, 2}, {0, 0, 0, 8, 8}}, // 15 over: two frames repay it without sleeping
        {10, {10, 11, 9}, {0, 0, 0}},
        {20, {30, 30, 5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TqelFramePacer pacer(c.Timeout);
        std::vector<int> sleeps;
        for (int e : c.Elapsed) sleeps.push_back(pacer.SleepAfter(e));
        EXPECT_EQ(sleeps, c.Sleeps);
    }
}

TEST_F(PopupMenuTest, OpeningAnimatesInFramesOfTheTimeoutAndPlaysTheWindowOpen) {
    Fill(Menu->GetItems(), {"A", "B", "C", "D", "E", "F"});
    Menu->GetOptions()->SetOpenAnimation(qmnVSlide);
    Menu->GetOptions()->SetTimeout(10);
    Menu->Popup(200, 150);
    ASSERT_TRUE(Menu->IsOpen());
    // Height 4 + 1 + 6 * 19 + 1 = 120, step 10: eleven frames below the full height.
    EXPECT_EQ(Root()->FramesShown(), 11);
    // The fake clock makes drawing take no time, so each of the eleven frames sleeps the full 10
    // ms.
    EXPECT_EQ(std::count(Sleeps.begin(), Sleeps.end(), 10), 11);
    EXPECT_EQ(Root()->GetHeight(), 120);
    // Once Popup returns, the animation has ended at the full height.
    EXPECT_FALSE(Root()->Animating());
}

// ---- placement -----------------------------------------------------------------------------------------

TEST_F(PopupMenuTest, MenusMoveInsideTheWorkArea) {
    Fill(Menu->GetItems(), {"First item", "Second item", "Third item>"});
    TqelPopupMenuForm* w = Menu->MenuForm();
    w->SetMenuItem(Menu->GetItems());
    const TPoint size = w->FullSize();
    // The cases use a 1024 by 768 work area. At x 1020 the menu moves left to fit. At y 760 it
    // flips upward so its last row ends at the point (760 - height + 1). A top of 0 becomes 1.
    struct Case {
        TPoint At;
        TPoint Expect;
        bool Upward;
    } cases[] = {
        {{200, 150}, {200, 150}, false},
        {{1020, 150}, {1024 - size.X, 150}, false},  // moved to the right edge
        {{200, 760}, {200, 760 - size.Y + 1}, true}, // opens upward above the point
        {{200, 0}, {200, 1}, false},                 // a top of 0 becomes 1
    };
    for (const Case& c : cases) {
        Menu->Popup(c.At.X, c.At.Y);
        ASSERT_TRUE(Menu->IsOpen());
        EXPECT_EQ((TPoint{Root()->GetLeft(), Root()->GetTop()}), c.Expect) << c.At.X << "," << c.At.Y;
        EXPECT_EQ(Root()->OpensUpward(), c.Upward);
        CloseAllMenus(false);
    }
    // A submenu that would pass the right edge opens left of its parent.
    Menu->Popup(1024 - size.X - 5, 150);
    Root()->SelectRow(2, true);
    ASSERT_TRUE(Root()->OpenSubmenu(true));
    TqelPopupMenuForm* sub = Root()->ChildWindow();
    EXPECT_TRUE(sub->OpensLeftward());
    // The leftward submenu overlaps its parent by 6 px.
    EXPECT_EQ(sub->GetLeft(), Root()->GetLeft() - sub->GetWidth() + 6);
}

TEST_F(PopupMenuTest, AMenuTallerThanTheRoomBelowItsButtonOpensAboveIt) {
    // A bottom dock with a toolbar button, on a form moved low, leaves too little room below for
    // twelve items.
    auto* dock = new TqelDock(Form);
    dock->SetPosition(qdpBottom);
    dock->SetParent(Form);
    auto* bar = new TqelToolbar(Form);
    bar->SetParent(dock);
    auto* button = new TqelToolbarButton(Form);
    button->SetParent(bar);
    Form->SetBounds(100, 500, 500, 260);
    ProcessMessages();
    std::vector<std::string> many(12, "Item");
    Fill(Menu->GetItems(), many);
    // The button's screen point is read with no popup component set, and then the button becomes
    // the component the menu opens from.
    Menu->SetPopupComponent(nullptr);
    const TPoint below = button->ClientToScreen({0, button->GetHeight()});
    Menu->SetPopupComponent(button);
    // The plain toolbar button's modal loop ends as soon as the menu closes: close it from a timer-less
    // posted key.
    PostMessage(Form->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
    Menu->Popup(below.X, below.Y);
    EXPECT_FALSE(Menu->IsOpen());
    const int h = Menu->MenuForm()->FullSize().Y;
    // Precondition: the room below the point is smaller than the menu's height.
    ASSERT_LT(768 - below.Y, h);
    // While it was open it sat above the button: its top at the point less the button's height + 2,
    // less the window height.
    EXPECT_TRUE(Menu->MenuForm()->OpensUpward());
    EXPECT_EQ(Menu->MenuForm()->GetTop(), below.Y - button->GetHeight() - 2 - h + 1);
}

// ---- keyboard ------------------------------------------------------------------------------------------

TEST_F(PopupMenuTest, UpAndDownWrapAndSkipSeparators) {
    // The rows are 0 A, 1 separator, 2 B, 3 disabled C and 4 separator. Down skips separators but
    // stops on the disabled C, and from 3 it wraps to 0; Up from 0 wraps to 3.
    Fill(Menu->GetItems(), {"A", "-", "B", "!C", "-"});
    Menu->Popup(200, 150);
    struct Step {
        int Key;
        int Selected;
    } steps[] = {{VK_DOWN, 0}, {VK_DOWN, 2}, {VK_DOWN, 3}, {VK_DOWN, 0}, {VK_UP, 3}, {VK_UP, 2}, {VK_UP, 0}};
    for (const Step& s : steps) {
        Key(s.Key);
        EXPECT_EQ(Root()->Selected(), s.Selected);
    }
    CloseAllMenus(false);
    // From no selection Up selects the last selectable row.
    Menu->Popup(200, 150);
    Key(VK_UP);
    EXPECT_EQ(Root()->Selected(), 3);
}

TEST_F(PopupMenuTest, RightOpensASubmenuAndEscClosesOnlyIt) {
    Fill(Menu->GetItems(), {"&File>", "&Edit"});
    Menu->Popup(200, 150);
    // Down selects File (row 0), and Right opens its submenu with the first row selected.
    Key(VK_DOWN);
    Key(VK_RIGHT);
    ASSERT_NE(Root()->ChildWindow(), nullptr);
    EXPECT_TRUE(Root()->ChildWindow()->IsOpen());
    EXPECT_EQ(Root()->ChildWindow()->Selected(), 0);
    // DeepestMenuWindow is the innermost open menu window.
    EXPECT_EQ(DeepestMenuWindow(), Root()->ChildWindow());
    // Escape closes only the submenu, and the root stays open.
    Key(VK_ESCAPE);
    EXPECT_TRUE(Menu->IsOpen());
    EXPECT_EQ(DeepestMenuWindow(), Root());
    Key(VK_RIGHT);
    // Left closes a submenu that Right opened.
    Key(VK_LEFT);
    EXPECT_EQ(DeepestMenuWindow(), Root());
    Key(VK_ESCAPE);
    EXPECT_FALSE(Menu->IsOpen());
}

TEST_F(PopupMenuTest, AcceleratorsOpenSubmenusRunItemsOrBeep) {
    auto items = Fill(Menu->GetItems(), {"&File>", "E&xit", "!&Disabled"});
    Menu->Popup(200, 150);
    // F opens File's submenu and logs File's click; T then runs "Sub &two" and closes the whole
    // menu.
    Key('F');
    ASSERT_NE(Root()->ChildWindow(), nullptr);
    EXPECT_EQ(Root()->Selected(), 0);
    EXPECT_EQ(Root()->ChildWindow()->Selected(), 0);
    Key('T'); // "Sub &two"
    EXPECT_FALSE(Menu->IsOpen());
    EXPECT_EQ(Log.Events, std::vector<std::string>({"click &File", "click Sub &two"}));

    Log.Events.clear();
    Menu->Popup(200, 150);
    const int beeps = MessageBeepCount();
    // Q matches no accelerator, so it gives one beep and the menu stays open.
    Key('Q');
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    EXPECT_TRUE(Menu->IsOpen());
    // D matches only a disabled item, so nothing runs and the menu stays open.
    Key('D'); // disabled: nothing
    EXPECT_TRUE(Menu->IsOpen());
    EXPECT_TRUE(Log.Events.empty());
    Key('X');
    EXPECT_FALSE(Menu->IsOpen());
    EXPECT_EQ(Log.Events, std::vector<std::string>({"click E&xit"}));
    (void)items;
}

TEST_F(PopupMenuTest, ASwallowedMessageIsClearedWhole) {
    Fill(Menu->GetItems(), {"A", "B"});
    Menu->Popup(200, 150);
    // A key-down passed straight to MenuHookMessage; true means the hook took it, and every field
    // is zeroed so the target sees WM_NULL, while Down still selects row 0.
    MSG m;
    m.hwnd = Form->GetHandle();
    m.message = WM_KEYDOWN;
    m.wParam = VK_DOWN;
    // Every field gets a non-zero value, so each check shows that field was cleared.
    m.lParam = 0x12345;
    m.time = 77;
    m.pt = {5, 6};
    EXPECT_TRUE(MenuHookMessage(m));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
    EXPECT_EQ(m.time, 0u);
    EXPECT_EQ(m.pt, (TPoint{0, 0}));
    EXPECT_EQ(Root()->Selected(), 0);
    // Key releases go on unchanged.
    MSG up;
    up.hwnd = Form->GetHandle();
    up.message = WM_KEYUP;
    up.wParam = VK_DOWN;
    EXPECT_FALSE(MenuHookMessage(up));
    EXPECT_EQ(up.message, static_cast<UINT>(WM_KEYUP));
}

TEST_F(PopupMenuTest, F1AsksForTheHelpChainAndRemovesOnlyItsOwnKey) {
    auto items = Fill(Menu->GetItems(), {"A", "B>"});
    // The help contexts are A 11, B 0, B's sub-item 0 and the popup menu 99.
    items[1]->SetHelpContext(0);
    items[1]->Items(0)->SetHelpContext(0);
    items[0]->SetHelpContext(11);
    Menu->SetHelpContext(99);
    // Records each context asked for and marks the request handled, so no help system is called.
    struct Probe : TObject {
        std::vector<int> Contexts;
        void Help(uint16_t, intptr_t data, bool& callHelp, bool& result) {
            Contexts.push_back(static_cast<int>(data));
            callHelp = false;
            result = true;
        }
    } probe;
    Application->SetOnHelp(THelpEvent(&probe, &Probe::Help));
    Menu->Popup(200, 150);
    Key(VK_DOWN);
    // F1 on A asks for context 11 and closes the menu.
    Key(VK_F1);
    EXPECT_FALSE(Menu->IsOpen());
    // The submenu row: its own context 0, its parent's 0, the popup menu's 99.
    Menu->Popup(200, 150);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RIGHT);
    // A WM_COMMAND with an unrelated id is queued before F1, and it must still be there after F1
    // is handled.
    PostMessage(Form->GetHandle(), WM_COMMAND, 4242, 0);
    MSG f1;
    f1.hwnd = Form->GetHandle();
    f1.message = WM_KEYDOWN;
    f1.wParam = VK_F1;
    // F1 is passed straight to the hook while the submenu row is selected.
    MenuHookMessage(f1);
    MSG left;
    EXPECT_TRUE(PeekMessage(&left, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE)); // not taken by F1
    EXPECT_EQ(probe.Contexts, std::vector<int>({11, 99}));
    Application->SetOnHelp(nullptr);
}

// ---- mouse ---------------------------------------------------------------------------------------------

TEST_F(PopupMenuTest, AClickInTheItemSpaceGapSelectsNothing) {
    Fill(Menu->GetItems(), {"A", "B", "C"});
    // ItemSpace 2 leaves a two-pixel gap between rows, at a.Bottom and a.Bottom + 1, since
    // RowRect's bottom is exclusive.
    Menu->GetOptions()->GetMargins()->SetItemSpace(2);
    Menu->SetOnMenuCommand(TNotifyEvent(&Log, &TLog::Command));
    Menu->Popup(200, 150);
    const TRect a = Root()->RowRect(0), b = Root()->RowRect(1);
    EXPECT_EQ(b.Top, a.Bottom + 2);
    // On each gap pixel there is no row, and a move, press and release there leaves the menu open
    // with nothing logged.
    for (int y : {a.Bottom, a.Bottom + 1}) {
        EXPECT_EQ(Root()->RowAt(30, y), -1) << y;
        MouseMoveTo(Root(), 30, y);
        MouseDown(Root(), 30, y);
        MouseUp(Root(), 30, y);
        EXPECT_TRUE(Menu->IsOpen());
    }
    EXPECT_TRUE(Log.Events.empty());
    EXPECT_EQ(Root()->RowAt(30, b.Top), 1);
    // The last pixel of A and the first pixel of B map to their own rows.
    EXPECT_EQ(Root()->RowAt(30, a.Bottom - 1), 0);
}

TEST_F(PopupMenuTest, AReleaseFiresOnMenuCommandThenClickOnce) {
    Fill(Menu->GetItems(), {"A", "B"});
    Menu->SetOnMenuCommand(TNotifyEvent(&Log, &TLog::Command));
    Menu->Popup(200, 150);
    const TRect b = Root()->RowRect(1);
    // Hovering selects row 1; press and release run B, firing OnMenuCommand and then the click
    // once each, and the menu closes.
    MouseMoveTo(Root(), 30, b.Top + 4);
    EXPECT_EQ(Root()->Selected(), 1);
    MouseDown(Root(), 30, b.Top + 4);
    MouseUp(Root(), 30, b.Top + 4);
    EXPECT_FALSE(Menu->IsOpen());
    EXPECT_EQ(Log.Events, std::vector<std::string>({"command B", "click B"}));
}

TEST_F(PopupMenuTest, ASelectionChangeRepaintsOnlyTwoRows) {
    std::vector<std::string> rows(10, "Row");
    Fill(Menu->GetItems(), rows);
    Menu->Popup(200, 150);
    // RowPaints counts row paints, and opening the menu paints each of the ten rows once.
    const int afterOpen = Root()->RowPaints();
    EXPECT_EQ(afterOpen, 10);
    // From no selection, selecting row 3 repaints only that row.
    Root()->SelectRow(3, true);
    EXPECT_EQ(Root()->RowPaints(), afterOpen + 1); // nothing was selected before
    // Moving the selection from 3 to 4 repaints both rows.
    Root()->SelectRow(4, true);
    EXPECT_EQ(Root()->RowPaints(), afterOpen + 3);
}

// ---- pixels --------------------------------------------------------------------------------------------

TEST_F(PopupMenuTest, TheTitleBandIsAGradientFromEndAtTheTopToBeginAtTheBottom) {
    std::vector<std::string> rows(10, "Row");
    Fill(Menu->GetItems(), rows);
    TqelMenuTitle* t = Menu->GetOptions()->GetTitle();
    t->SetVisible(true);
    // With empty title text, only the gradient is in the band.
    t->SetText("");
    // TColor is 0x00BBGGRR, while the buffer's pixels read as 0xRRGGBB.
    t->SetColorBegin(TColor(0x0000FF)); // red
    t->SetColorEnd(TColor(0xFF0000));   // blue
    Menu->Popup(200, 150);
    TBitmap* buffer = Root()->Buffer();
    // The top byte of each 32-bit pixel is masked off.
    auto pixel = [&](int x, int y) {
        return static_cast<const uint32_t*>(buffer->ScanLine(y))[x] & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(10, 2), 0x0000FFu); // top strip: ColorEnd (blue)
    // The band is the window height less 4, starting at y 2.
    const int h = Root()->GetHeight() - 4;
    const uint32_t bottom = pixel(10, 2 + h - 1);
    // Strip 235: End + round(235 * (Begin - End) / 236) per channel.
    EXPECT_EQ(bottom, 0xFE0001u);
    // System colours resolve first: clHighlight at both ends gives the solid highlight colour.
    CloseAllMenus(false);
    t->SetColorBegin(clHighlight);
    t->SetColorEnd(clHighlight);
    Menu->Popup(200, 150);
    // Swapping the red and blue bytes of ColorToRGB's result gives the buffer's 0xRRGGBB order.
    const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(clHighlight));
    const uint32_t expect = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    EXPECT_EQ(pixel(10, 20), expect);
}

TEST_F(PopupMenuTest, CheckedItemsShowTheirMarkOnTheCheckerboard) {
    auto items = Fill(Menu->GetItems(), {"Checked", "Plain"});
    items[0]->SetChecked(true);
    Menu->Popup(200, 150);
    TBitmap* buffer = Root()->Buffer();
    const TRect r = Root()->RowRect(0);
    int black = 0;
    // Counts pure-black pixels in the square at the row's left edge, as wide as the row is high,
    // where the check mark is drawn.
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Left + r.Height(); ++x)
            if ((static_cast<const uint32_t*>(buffer->ScanLine(y))[x] & 0xFFFFFF) == 0) ++black;
    EXPECT_GT(black, 10); // the tick
    const TRect p = Root()->RowRect(1);
    black = 0;
    for (int y = p.Top; y < p.Bottom; ++y)
        for (int x = p.Left; x < p.Left + p.Height(); ++x)
            if ((static_cast<const uint32_t*>(buffer->ScanLine(y))[x] & 0xFFFFFF) == 0) ++black;
    // The unchecked row's square has no black pixels.
    EXPECT_EQ(black, 0);
}

TEST_F(PopupMenuTest, DisabledGlyphsAreEmbossed) {
    TBitmap glyph(4, 2);
    // Bottom-left pixel silver (transparent); a dark pixel and a light one on the top row.
    TCanvas* g = glyph.GetCanvas();
    // The glyph is filled with silver, then the dark pixel goes at (1,0) and the light one at
    // (2,0).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) g->SetPixel(x, y, clSilver);
    g->SetPixel(1, 0, TColor(0x101010));
    g->SetPixel(2, 0, TColor(0xF0F0F0));
    TBitmap target(8, 8);
    target.GetCanvas()->GetBrush()->SetColor(clWhite);
    target.GetCanvas()->FillRect({0, 0, 8, 8});
    // Draws the glyph at (2,2) with the flags this test uses for a disabled glyph, so (1,0) lands
    // at (3,2).
    DrawMenuGlyph(target.GetCanvas(), &glyph, 2, 2, true, false);
    auto px = [&](int x, int y) { return target.GetCanvas()->GetPixel(x, y); };
    // The dark pixel appears in shadow at (3,2) and in highlight one pixel right and down, at
    // (4,3).
    EXPECT_EQ(ColorToRGB(px(3, 2)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(ColorToRGB(px(4, 3)), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(px(4, 2), clWhite); // the light pixel is not drawn
    EXPECT_EQ(px(2, 2), clWhite); // nor the transparent ones
}

// ---- status text ---------------------------------------------------------------------------------------

TEST_F(PopupMenuTest, StatusTextReplacesCodesAndStopsAtTheEnd) {
    // The text after '|' is used, "&#13;" and "&#10;" become spaces, outer spaces are trimmed, and
    // an unfinished code at the end ends the text.
    struct Case {
        const char* Hint;
        const char* Text;
    } cases[] = {
        {"Opens a file", "Opens a file"},
        {"  Two&#13;lines  ", "Two lines"},
        {"Short|Long hint", "Long hint"},
        {"ends&#", "ends"},
        {"ends&#1", "ends"},
        {"a&#13;b&#10;c", "a b c"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuStatusText(c.Hint), c.Text) << c.Hint;

    // A status bar in simple-panel mode shows the converted hint of the selected row.
    auto* bar = new TStatusBar(Form);
    bar->SetParent(Form);
    bar->SetSimplePanel(true);
    auto items = Fill(Menu->GetItems(), {"A", "B"});
    items[1]->SetHint("Second&#13;row");
    Menu->SetStatusBar(bar);
    Menu->SetShowHint(true);
    Menu->Popup(200, 150);
    Root()->SelectRow(1, true);
    EXPECT_EQ(bar->GetSimpleText(), "Second row");
    // Firing the row timer by hand with ShowHint on shows the hint window, with the hint split
    // into lines at the code.
    Root()->SubmenuTimer();
    EXPECT_EQ(MenuHintWindow()->Lines(), std::vector<std::string>({"Second", "row"}));
}

// ---- system menu ---------------------------------------------------------------------------------------

TEST_F(PopupMenuTest, ASystemMenuMustBeOwnedByAForm) {
    TComponent loose(nullptr);
    try {
        TqelSystemMenu bad(&loose);
        FAIL() << "no error";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "This component must be owned by a TForm");
    }
}

TEST_F(PopupMenuTest, SystemMenuItemsFollowVisibleItemsAndTheWindowState) {
    // The system menu is owned by the form, and one custom item is added first.
    auto* sys = new TqelSystemMenu(Form);
    auto* own = new TMenuItem(Form);
    own->SetCaption("Custom menu item");
    sys->GetItems()->Add(own);
    // Each row is written with '!' when disabled and '*' when default. Close is the default in
    // every case, and the custom item stays first. Restore is disabled in the normal state; when
    // maximised, Restore is enabled and Move, Size and Maximize are disabled.
    struct Case {
        TqelSysMenuItems Visible;
        TWindowState State;
        std::vector<std::string> Rows; // caption, '!' when disabled, '*' when default
    } cases[] = {
        {{qmiClose}, wsNormal, {"Custom menu item", "*&Close\tAlt+F4"}},
        {{qmiRestore, qmiMove, qmiClose},
         wsNormal,
         {"Custom menu item", "!&Restore", "&Move", "*&Close\tAlt+F4"}},
        {{qmiRestore, qmiMove, qmiSize, qmiMaximize, qmiClose},
         wsMaximized,
         {"Custom menu item", "&Restore", "!&Move", "!&Size", "!Ma&ximize", "*&Close\tAlt+F4"}},
    };
    for (const Case& c : cases) {
        sys->SetVisibleItems(c.Visible);
        // Rebuilds the items from the form's native system menu for the given state, with Log's
        // click on each command; the custom item is kept each time.
        sys->BuildFromNativeMenu(GetSystemMenu(Form->GetHandle(), false), c.State,
                                 TNotifyEvent(&Log, &TLog::Click));
        std::vector<std::string> rows;
        for (int i = 0; i < sys->GetItems()->Count(); ++i) {
            TMenuItem* it = sys->GetItems()->Items(i);
            rows.push_back(std::string(it->GetEnabled() ? "" : "!") + (it->GetDefault() ? "*" : "") +
                           it->GetCaption());
        }
        EXPECT_EQ(rows, c.Rows);
    }
    // The standard commands are named after their glyphs.
    EXPECT_NE(Form->FindComponent("SYSTEMCLOSE"), nullptr);
}

TEST_F(PopupMenuTest, ChoosingASystemCommandPostsItToTheForm) {
    auto* sys = new TqelSystemMenu(Form);
    sys->GetOptions()->SetOpenAnimation(qmnNone);
    // Loaded is called by hand before the visible items are set and the menu is shown.
    sys->Loaded();
    sys->SetVisibleItems({qmiClose, qmiMinimize});
    sys->PopupAt(300, 200, false);
    ASSERT_TRUE(sys->IsOpen());
    TqelPopupMenuForm* w = sys->RootWindow();
    // The close row is found by its SC_CLOSE tag rather than by its position.
    const auto rows = w->Rows();
    int close = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->GetTag() == SC_CLOSE) close = static_cast<int>(i);
    ASSERT_GE(close, 0);
    w->SelectRow(close, true);
    // Running the command posts WM_SYSCOMMAND with SC_CLOSE to the form, so it waits in the queue
    // for PeekMessage.
    w->ExecuteSelected();
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, Form->GetHandle(), WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(SC_CLOSE));
}

// ---- form files ----------------------------------------------------------------------------------------

TEST_F(PopupMenuTest, OptionsAreWrittenOnlyWhenTheyDifferFromTheirDefaults) {
    // With default options, no Colors, title font or background properties are written.
    std::string text = WriteComponent(Menu);
    EXPECT_EQ(text.find("Colors"), std::string::npos) << text;
    EXPECT_EQ(text.find("Title.Font"), std::string::npos) << text;
    EXPECT_EQ(text.find("Background"), std::string::npos) << text;
    Menu->GetOptions()->GetColors()->SetHighlight(clRed);
    Menu->GetOptions()->GetMargins()->SetItemSpace(2);
    Menu->GetOptions()->SetTimeout(10);
    // Changed values are written as dotted paths under Options.
    text = WriteComponent(Menu);
    EXPECT_NE(text.find("Options.Colors.Highlight = clRed"), std::string::npos) << text;
    EXPECT_NE(text.find("Options.Margins.ItemSpace = 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Options.Timeout = 10"), std::string::npos) << text;
    auto* back = new TqelPopupMenu(Form);
    // Reading the text into a new popup menu, under the name "menu.qfm", restores all three
    // values.
    ReadComponentText(text, back, "menu.qfm");
    EXPECT_EQ(back->GetOptions()->GetColors()->GetHighlight(), clRed);
    EXPECT_EQ(back->GetOptions()->GetMargins()->GetItemSpace(), 2);
    EXPECT_EQ(back->GetOptions()->GetTimeout(), 10);
    // back is owned by Form but is freed here, once its checks are done.
    delete back;
    // Menus the library makes for itself are never written.
    EXPECT_NE(WriteComponent(Form).find("object Menu"), std::string::npos);
    // Marking the menu as auto-created leaves it out of the form's written text.
    Menu->SetAutoCreated(true);
    EXPECT_EQ(WriteComponent(Form).find("object Menu"), std::string::npos);
}

} // namespace
} // namespace qel
