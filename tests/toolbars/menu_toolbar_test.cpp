// The menu toolbar: buttons from the main menu, scripted keys (Alt, F10, Alt+letter, arrows, Esc),
// shortcut keys clicking the items above first, mouse clicks and hot tracking, a rebuild from an item's
// own click, MDI merging by group index and the MDI buttons, graying while inactive and side docks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/backend.h"
#include "platform/windows/messages.h"
#include "platform/windows/winuser.h"
#include "tests/platform/controls/harness.h"
#include "toolbars/menu_sleep.h"
#include "toolbars/menu_toolbar.h"

namespace qel {
namespace {

// Records the caption of each clicked menu item, or "?" when the sender is not a TMenuItem. When
// RebuildOnClick is set, it also rebuilds that toolbar from inside the click handler, so tests can
// force a rebuild while the bar is still handling the click.
struct TClickLog : TObject {
    std::vector<std::string> Events;
    // Null by default, so clicks are only logged; the rebuild test sets and clears it around the
    // steps that need a rebuild.
    TqelMenuToolbar* RebuildOnClick = nullptr;
    void Click(TObject* s) {
        auto* item = dynamic_cast<TMenuItem*>(s);
        Events.push_back(item ? item->GetCaption() : "?");
        // The rebuild runs after logging, so the event list already holds the caption when the
        // toolbar replaces its buttons.
        if (RebuildOnClick) RebuildOnClick->RebuildMenu();
    }
};

// Builds a shown form with a top dock, a main menu of File, Edit, Window and Help, and a menu
// toolbar that takes that menu over; every item's click goes to Log.
class MenuToolbarTest : public ControlsTest {
protected:
    void SetUp() override {
        // Routes the menu code's sleeps to the harness clock, so timed waits take no real time and
        // stay deterministic; the previous sleep is kept for TearDown to restore.
        FPreviousSleep = SetMenuSleep([this](int ms) { AdvanceClock(static_cast<uint64_t>(ms)); });
        Form = NewForm();
        Form->SetBounds(100, 100, 600, 400);
        // The dock is made and parented first because the toolbar is parented to it below.
        Dock = new TqelDock(Form);
        Dock->SetParent(Form);
        Menu = new TqelMainMenu(Form);
        File = AddItem(Menu->GetItems(), "&File");
        AddItem(File, "&New");
        AddItem(File, "&Open");
        // A "-" caption makes a separator row in File's submenu.
        AddItem(File, "-");
        AddItem(File, "E&xit");
        Edit = AddItem(Menu->GetItems(), "&Edit");
        Undo = AddItem(Edit, "&Undo");
        // Ctrl+Z on Undo is the shortcut the shortcut tests press; its parent Edit is expected to
        // be clicked first.
        Undo->SetShortCut(ShortCut('Z', {ssCtrl}));
        AddItem(Edit, "Cu&t");
        Window = AddItem(Menu->GetItems(), "&Window");
        AddItem(Window, "&Tile");
        Help = AddItem(Menu->GetItems(), "&Help");
        AddItem(Help, "&About");
        // The menu is attached to the form before SetMainMenu; the first test expects the form's
        // menu to be null afterwards.
        Form->SetMenu(Menu);
        Bar = new TqelMenuToolbar(Form);
        // With no open animation, menus appear at once and position checks see the final window.
        Bar->GetOptions()->SetOpenAnimation(qmnNone);
        Bar->SetParent(Dock);
        Bar->SetMainMenu(Menu);
        Form->Show();
        // Lets the show and layout messages run before any test looks at the buttons.
        ProcessMessages();
    }
    void TearDown() override {
        // Closes any menu a test left open before the old sleep is restored, so no menu code calls
        // the lambda that captures this fixture after the fixture is gone.
        CloseAllMenus(false);
        SetMenuSleep(FPreviousSleep);
    }
    // Each item is owned by the form, gets Log's click handler and is appended as the parent's
    // last child.
    TMenuItem* AddItem(TMenuItem* parent, const std::string& caption) {
        auto* item = new TMenuItem(Form);
        item->SetCaption(caption);
        item->SetOnClick(TNotifyEvent(&Log, &TClickLog::Click));
        parent->Add(item);
        return item;
    }
    // Returns the button captions in bar order, with their '&' markers kept.
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (TqelMenuToolbarButton* b : Bar->MenuButtons()) out.push_back(b->GetCaption());
        return out;
    }
    // Returns the first button whose caption matches exactly, '&' included, or null when none
    // does.
    TqelMenuToolbarButton* Button(const std::string& caption) {
        for (TqelMenuToolbarButton* b : Bar->MenuButtons())
            if (b->GetCaption() == caption) return b;
        return nullptr;
    }
    // The caption of the button whose menu is open ("" when none), with the selected row.
    std::string OpenMenu() {
        // The open popup's popup component is the toolbar button it was opened from.
        TqelPopupMenu* m = ActivePopupMenu();
        if (!m) return "";
        auto* b = dynamic_cast<TqelMenuToolbarButton*>(m->GetPopupComponent());
        std::string s = b ? b->GetCaption() : "?";
        // Appends the selected row, e.g. "&File:0" after Alt+F or "&Edit:-1" after a mouse click.
        if (TqelPopupMenuForm* w = m->RootWindow()) s += ":" + std::to_string(w->Selected());
        return s;
    }
    std::string Hot() {
        TqelMenuToolbarButton* h = Bar->HotButton();
        return h ? h->GetCaption() : "";
    }
    // A bare Alt press and release with no key in between, followed by the queued messages; in the
    // scripts this is what enters and leaves menu mode.
    void Alt() {
        Input::KeyDown(VK_MENU);
        Input::KeyUp(VK_MENU);
        ProcessMessages();
    }

public:
    TForm* Form = nullptr;
    TqelDock* Dock = nullptr;
    TqelMainMenu* Menu = nullptr;
    TqelMenuToolbar* Bar = nullptr;
    // These are the top-level items the tests change or compare against; Undo is Edit's first
    // sub-item.
    TMenuItem *File = nullptr, *Edit = nullptr, *Undo = nullptr, *Window = nullptr, *Help = nullptr;
    TClickLog Log;

protected:
    // Holds the sleep that was in place before SetUp, for TearDown to put back.
    TqelMenuSleep FPreviousSleep;
};

TEST_F(MenuToolbarTest, ButtonsStandForTheVisibleTopLevelItems) {
    EXPECT_EQ(Captions(), std::vector<std::string>({"&File", "&Edit", "&Window", "&Help"}));
    EXPECT_EQ(Form->GetMenu(), nullptr); // only the toolbar shows the menu
    EXPECT_EQ(Bar->GetCaption(), "Menu Bar");
    EXPECT_TRUE(Bar->GetFullSize());
    EXPECT_FALSE(Bar->GetCloseButton());
    // The toolbar's options default to a timeout of 10.
    EXPECT_EQ(Bar->GetOptions()->GetTimeout(), 10);
    // Auto-size in a top dock: text width + 10 wide, text height + 6 high, at the top.
    TqelMenuToolbarButton* file = Button("&File");
    // A 1x1 bitmap's canvas, given the button's font, measures the caption without its '&'.
    TBitmap probe(1, 1);
    probe.GetCanvas()->SetFont(file->GetFont());
    EXPECT_EQ(file->GetWidth(), probe.GetCanvas()->TextWidth("File") + 10);
    EXPECT_EQ(file->GetHeight(), probe.GetCanvas()->TextHeight("File") + 6);
    EXPECT_EQ(file->GetTop(), 0);
    // Hiding an item rebuilds.
    Window->SetVisible(false);
    EXPECT_EQ(Captions(), std::vector<std::string>({"&File", "&Edit", "&Help"}));
    // A changed caption only updates its button.
    const int rebuilds = Bar->Rebuilds();
    Help->SetCaption("&Info");
    EXPECT_EQ(Captions(), std::vector<std::string>({"&File", "&Edit", "&Info"}));
    EXPECT_EQ(Bar->Rebuilds(), rebuilds);
}

// One keyboard script: the steps to run, then the expected hot caption, open menu (in OpenMenu's
// form) and menu mode.
struct TKeyScript {
    const char* Name;
    std::vector<std::string> Steps; // "alt", "f10", "alt+X", or a key name
    std::string Hot, Open;
    bool MenuMode;
};

TEST_F(MenuToolbarTest, KeyboardNavigationFollowsTheScript) {
    // Examples: in "alt left wraps", Alt makes File hot and Left from the first button wraps to
    // Help. "alt+f esc" closes the menu but stays in menu mode with File hot, while "alt+f alt"
    // leaves both. In "alt w", W in menu mode opens Window's menu.
    const TKeyScript scripts[] = {
        {"alt alone", {"alt"}, "&File", "", true},
        {"alt twice", {"alt", "alt"}, "", "", false},
        {"f10", {"f10"}, "&File", "", true},
        {"alt right right", {"alt", "right", "right"}, "&Window", "", true},
        {"alt left wraps", {"alt", "left"}, "&Help", "", true},
        {"alt down opens", {"alt", "down"}, "", "&File:0", false},
        {"alt esc", {"alt", "esc"}, "", "", false},
        {"alt+f", {"alt+F"}, "", "&File:0", false},
        {"alt+e", {"alt+E"}, "", "&Edit:0", false},
        {"alt+f right", {"alt+F", "right"}, "", "&Edit:0", false},
        {"alt+f left wraps", {"alt+F", "left"}, "", "&Help:0", false},
        {"alt+f esc", {"alt+F", "esc"}, "&File", "", true},
        {"alt+f down", {"alt+F", "down"}, "", "&File:1", false},
        {"alt+f alt", {"alt+F", "alt"}, "", "", false},
        {"alt w", {"alt", "W"}, "", "&Window:0", false},
    };
    for (const TKeyScript& s : scripts) {
        SCOPED_TRACE(s.Name);
        for (const std::string& step : s.Steps) {
            // Step names map to keys; "alt+X" presses the character after the prefix, and any
            // unnamed step presses its first character, as with "W".
            if (step == "alt")
                Alt();
            else if (step == "f10")
                PressKey(VK_F10);
            else if (step.rfind("alt+", 0) == 0)
                AltKey(step[4]);
            else if (step == "right")
                PressKey(VK_RIGHT);
            else if (step == "left")
                PressKey(VK_LEFT);
            else if (step == "down")
                PressKey(VK_DOWN);
            else if (step == "esc")
                PressKey(VK_ESCAPE);
            else
                PressKey(step[0]);
            ProcessMessages();
        }
        EXPECT_EQ(Hot(), s.Hot);
        EXPECT_EQ(OpenMenu(), s.Open);
        EXPECT_EQ(Bar->MenuMode(), s.MenuMode);
        // Back to rest.
        CloseAllMenus(false);
        // The reset is called on the class rather than on Bar.
        TqelMenuToolbar::ResetKeyboardState();
    }
}

// After Alt+F the menu is open and the Alt release that follows must not count as a lone Alt, so
// there is no menu mode and no hot button.
TEST_F(MenuToolbarTest, ASecondAltReleaseAfterAltLetterDoesNotEnterMenuMode) {
    AltKey('F');
    EXPECT_EQ(OpenMenu(), "&File:0");
    EXPECT_FALSE(Bar->MenuMode());
    EXPECT_EQ(Hot(), "");
}

TEST_F(MenuToolbarTest, ShortcutsClickTheParentItemFirst) {
    // Ctrl+Z reaches Undo, and the log shows Edit's click ran before Undo's.
    PressKey('Z', {ssCtrl});
    EXPECT_EQ(Log.Events, std::vector<std::string>({"&Edit", "&Undo"}));
    // A disabled ancestor stops the click.
    Log.Events.clear();
    // With Edit disabled, neither Edit nor Undo is clicked.
    Edit->SetEnabled(false);
    PressKey('Z', {ssCtrl});
    EXPECT_TRUE(Log.Events.empty());
}

TEST_F(MenuToolbarTest, ShortcutsSearchAgainAfterTheAncestorsRebuiltTheItemsAndStopThen) {
    // The parent's click frees the shortcut item and makes a new one with the same shortcut.
    struct Rebuilder : TObject {
        MenuToolbarTest* T = nullptr;
        int Clicks = 0;
        std::vector<std::string>* Events = nullptr;
        void EditClick(TObject*) {
            ++Clicks;
            Events->push_back("edit");
            T->Edit->Delete(0);
            auto* fresh = new TMenuItem(T->Form);
            fresh->SetCaption("&Undo again");
            fresh->SetShortCut(ShortCut('Z', {ssCtrl}));
            // The fresh item logs through Log, so its caption is expected to be the last event.
            fresh->SetOnClick(TNotifyEvent(&T->Log, &TClickLog::Click));
            T->Edit->Insert(0, fresh);
        }
    } rebuilder;
    rebuilder.T = this;
    rebuilder.Events = &Log.Events;
    Edit->SetOnClick(TNotifyEvent(&rebuilder, &Rebuilder::EditClick));
    PressKey('Z', {ssCtrl});
    // Clicked ancestors twice at most (the search repeats once), and the new item ran once.
    EXPECT_LE(rebuilder.Clicks, 2);
    EXPECT_EQ(Log.Events.back(), "&Undo again");
}

TEST_F(MenuToolbarTest, ClickingAButtonOpensItsMenuAndClickingAgainClosesIt) {
    TqelMenuToolbarButton* edit = Button("&Edit");
    ClickControl(edit, 5, 5);
    // A mouse click opens Edit's menu with no row selected and also fires the Edit item's own
    // click, as the log shows.
    EXPECT_EQ(OpenMenu(), "&Edit:-1");
    EXPECT_TRUE(edit->MenuDown());
    EXPECT_EQ(Log.Events, std::vector<std::string>({"&Edit"}));
    // The menu sits under the button.
    TqelPopupMenuForm* w = ActivePopupMenu()->RootWindow();
    // The expected top-left of the menu is the button's bottom-left corner in screen coordinates.
    const TPoint under = edit->ClientToScreen({0, edit->GetHeight()});
    EXPECT_EQ((TPoint{w->GetLeft(), w->GetTop()}), under);
    // Moving the clock a second ahead keeps the next click from counting as a double click.
    AdvanceClock(1000); // not a double click
    // A second click on the same button closes its menu.
    ClickControl(edit, 5, 5);
    EXPECT_EQ(OpenMenu(), "");
    EXPECT_FALSE(edit->MenuDown());
}

TEST_F(MenuToolbarTest, ARebuildFromAnItemsOwnClickIsSafe) {
    // Every item click now rebuilds the bar, including Edit's own click fired when its button is
    // pressed.
    Log.RebuildOnClick = Bar;
    TqelMenuToolbarButton* edit = Button("&Edit");
    ClickControl(edit, 5, 5);
    // The clicked button was replaced by a new one; no menu opened from the old one.
    EXPECT_EQ(Captions(), std::vector<std::string>({"&File", "&Edit", "&Window", "&Help"}));
    // The rebuilt bar has a new Edit button; the old pointer is only compared, never used.
    EXPECT_NE(Button("&Edit"), edit);
    Log.RebuildOnClick = nullptr;
    // The hook is cleared first, so this rebuild and File's click below run without an extra
    // rebuild.
    Bar->RebuildMenu(); // the detached button is freed now
    ClickControl(Button("&File"), 5, 5);
    EXPECT_EQ(OpenMenu(), "&File:-1");
    // A menu command that rebuilds the bar while the menu is open.
    Log.RebuildOnClick = Bar;
    TqelPopupMenuForm* w = ActivePopupMenu()->RootWindow();
    // Selecting row 0 (New) and running it rebuilds the bar while the menu is open; the menu is
    // expected to end closed with New logged.
    w->SelectRow(0, true);
    w->ExecuteSelected();
    EXPECT_EQ(OpenMenu(), "");
    EXPECT_EQ(Log.Events.back(), "&New");
}

TEST_F(MenuToolbarTest, HotTrackingSwitchesBetweenOpenMenus) {
    TqelMenuToolbarButton* file = Button("&File");
    TqelMenuToolbarButton* help = Button("&Help");
    ClickControl(file, 5, 5);
    ASSERT_EQ(OpenMenu(), "&File:-1");
    // The first move onto Help only closes File's menu; Help's menu is expected only after a
    // second move.
    MouseMoveTo(help, 4, 4);  // closes the File menu, switch pending
    MouseMoveTo(help, 10, 8); // the next move opens Help's
    EXPECT_EQ(OpenMenu(), "&Help:-1");
}

TEST_F(MenuToolbarTest, GrayWhenInactiveDrawsCaptionsInShadow) {
    TqelMenuToolbarButton* file = Button("&File");
    const TColor normal = file->GetFont()->GetColor();
    // Sending WM_ACTIVATE straight to the form grays the bar, turning captions clBtnShadow;
    // WA_ACTIVE brings back the saved colour.
    SendMessage(Form->GetHandle(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_TRUE(Bar->Grayed());
    EXPECT_EQ(file->GetFont()->GetColor(), clBtnShadow);
    SendMessage(Form->GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(Bar->Grayed());
    EXPECT_EQ(file->GetFont()->GetColor(), normal);
}

TEST_F(MenuToolbarTest, InASideDockCaptionsRunVerticallyAndMenusOpenBeside) {
    // Moves the bar into a left-positioned dock and rebuilds it, so its buttons are made for
    // vertical captions; buttons are then looked up afresh.
    auto* left = new TqelDock(Form);
    left->SetPosition(qdpLeft);
    left->SetParent(Form);
    Bar->SetParent(left);
    Bar->RebuildMenu();
    ProcessMessages();
    TqelMenuToolbarButton* file = Button("&File");
    ASSERT_NE(file, nullptr);
    // Vertical captions make a button taller than it is wide.
    EXPECT_GT(file->GetHeight(), file->GetWidth());
    ClickControl(file, 4, 4);
    TqelPopupMenuForm* w = ActivePopupMenu()->RootWindow();
    // In a side dock the menu opens to the right, with its top-left at the button's top-right in
    // screen coordinates.
    const TPoint beside = file->ClientToScreen({file->GetWidth(), 0});
    EXPECT_EQ((TPoint{w->GetLeft(), w->GetTop()}), beside);
}

TEST_F(MenuToolbarTest, AMenuToolbarMustBeOwnedByAForm) {
    // The owner is a plain component, not a form, so the constructor is expected to throw
    // EComponentError with exactly this message.
    TComponent loose(nullptr);
    try {
        TqelMenuToolbar bad(&loose);
        FAIL() << "no error";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "This component must be owned by a TForm");
    }
}

// ---- MDI -----------------------------------------------------------------------------------------------

class MenuToolbarMDITest : public MenuToolbarTest {
protected:
    void SetUp() override {
        MenuToolbarTest::SetUp();
        // The form is untracked while it becomes the MDI frame and the application's main form,
        // then tracked again.
        Untrack(Form);
        Form->SetFormStyle(fsMDIForm);
        Application->SetMainForm(Form);
        Track(Form);
        // The child is made with no owner and is tracked like the main form.
        Child = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        Track(Child);
        Child->SetFormStyle(fsMDIChild);
        ChildMenu = new TMainMenu(Child);
        auto* doc = new TMenuItem(Child);
        doc->SetCaption("&Document");
        // Group index 1 matches the index given to Edit below, so Document takes Edit's place when
        // the menus merge.
        doc->SetGroupIndex(1);
        ChildMenu->GetItems()->Add(doc);
        auto* sub = new TMenuItem(Child);
        sub->SetCaption("&Print");
        doc->Add(sub);
        Child->SetMenu(ChildMenu);
        // Window and Help share group 5, and File keeps the default group 0.
        Window->SetGroupIndex(5);
        Help->SetGroupIndex(5);
        Edit->SetGroupIndex(1);
        Child->Show();
        ProcessMessages();
        // Makes the bar pick up the shown child's menu and window state.
        Bar->CheckMDIState();
    }
    TForm* Child = nullptr;
    TMainMenu* ChildMenu = nullptr;
};

TEST_F(MenuToolbarMDITest, TheChildMenuReplacesItsGroupAndKeepsTheOthersInOrder) {
    // The merge keeps group order: File (0), Document in Edit's place (1), then Window and Help
    // (5).
    EXPECT_EQ(Captions(), std::vector<std::string>({"&File", "&Document", "&Window", "&Help"}));
}

TEST_F(MenuToolbarMDITest, AMaximisedChildGetsItsButtonsAndRestoringRemovesThem) {
    Child->SetWindowState(wsMaximized);
    ProcessMessages();
    Bar->CheckMDIState();
    auto buttons = Bar->MenuButtons();
    ASSERT_FALSE(buttons.empty());
    // While the child is maximised, the bar's first button is the child's system button.
    EXPECT_TRUE(buttons.front()->IsMDISystemButton());
    int speed = 0;
    int lastRight = 0;
    // The child's window buttons are speed buttons; each is expected to be 16 wide, and there
    // should be three of them.
    for (TControl* c : Bar->OrderedChildren()) {
        if (auto* s = dynamic_cast<TSpeedButton*>(c)) {
            ++speed;
            EXPECT_EQ(s->GetWidth(), 16);
        }
        lastRight = std::max(lastRight, c->GetLeft() + c->GetWidth());
    }
    EXPECT_EQ(speed, 3);
    // In this state the bar has a filler control, whose width is never negative.
    ASSERT_NE(Bar->MDIFiller(), nullptr);
    EXPECT_GE(Bar->MDIFiller()->GetWidth(), 0);
    // Restoring the child should remove every speed button and the system button, so the first
    // button is a menu button again.
    Child->SetWindowState(wsNormal);
    ProcessMessages();
    Bar->CheckMDIState();
    speed = 0;
    for (TControl* c : Bar->OrderedChildren())
        if (dynamic_cast<TSpeedButton*>(c)) ++speed;
    EXPECT_EQ(speed, 0);
    EXPECT_FALSE(Bar->MenuButtons().front()->IsMDISystemButton());
}

} // namespace
} // namespace qel
