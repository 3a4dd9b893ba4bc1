// The "Menu Toolbars and Custom Menus" page: the menu toolbar with the page's main menu and options, the
// three popup menus on drop-down buttons (their items check themselves or toggle; pictures and a title
// band), and "MDI Menus...", which starts the companion program only when it lies beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "platform/system/process.h"
#include "shell/demo472.h"
#include "tests/platform/controls/harness.h"
#include "toolbars/menu_sleep.h"

namespace qel {
namespace {

// While the fixture is active, the menus' sleep calls advance the fixture's clock by the requested
// milliseconds. The demo page is created, tracked, sized to 640 by 440 and shown in SetUp.
class MenuDemoTest : public ControlsTest {
protected:
    void SetUp() override {
        FPreviousSleep = SetMenuSleep([this](int ms) { AdvanceClock(static_cast<uint64_t>(ms)); });
        Form = CreateComponent<TfrmDemo472>(nullptr);
        Track(Form);
        Form->SetBounds(0, 0, 640, 440);
        Form->Show();
        ProcessMessages();
    }
    void TearDown() override {
        // Menus are closed while the clock hook is still installed; then the previous sleep hook
        // is restored.
        CloseAllMenus(false);
        SetMenuSleep(FPreviousSleep);
    }
    // Returns null when no component has that name or it is not a TMenuItem.
    TMenuItem* Item(const char* name) { return dynamic_cast<TMenuItem*>(Form->FindComponent(name)); }
    TfrmDemo472* Form = nullptr;

private:
    TqelMenuSleep FPreviousSleep;
};

TEST_F(MenuDemoTest, TheMenuBarShowsTheMainMenuWithThePagesOptions) {
    TqelMenuToolbar* bar = Form->qelMenuToolbar1;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetCaption(), "Menu Bar");
    std::vector<std::string> captions;
    for (TqelMenuToolbarButton* b : bar->MenuButtons()) captions.push_back(b->GetCaption());
    // The four top-level buttons, in menu order, with their accelerator ampersands kept.
    EXPECT_EQ(captions, std::vector<std::string>({"&File", "&Edit", "&Window", "&Help"}));
    TqelMenuOptions* o = bar->GetOptions();
    EXPECT_EQ(o->GetMargins()->GetLeft(), 30);
    EXPECT_EQ(o->GetMargins()->GetRight(), 20);
    EXPECT_EQ(o->GetMargins()->GetItemSpace(), 2);
    EXPECT_EQ(o->GetTimeout(), 10);
    EXPECT_TRUE(o->GetDoubleSpeed());
    EXPECT_TRUE(bar->GetSystemFont());
    EXPECT_GE(o->GetItemHeight(), 20);
    // Alt+E opens the Edit menu with its first row selected.
    AltKey('E');
    // Alt+E must leave an active popup whose root window has row 0 selected.
    TqelPopupMenu* open = ActivePopupMenu();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->RootWindow()->Selected(), 0);
    ProcessMessages();
    SaveSnapshot(SnapshotPath("demo472-edit.png"));
    CloseAllMenus(false);
}

TEST_F(MenuDemoTest, AlignAndRadioItemsCheckThemselvesAndCheckItemsToggle) {
    TMenuItem* center = Item("mnuAlignCenter");
    TMenuItem* left = Item("mnuAlignLeft");
    ASSERT_TRUE(center && left);
    // Align items act as a group: clicking Center checks it and clears Left. The radio items
    // behave the same way.
    center->Click();
    EXPECT_TRUE(center->GetChecked());
    EXPECT_FALSE(left->GetChecked());
    TMenuItem* radio2 = Item("mnuRadio2");
    radio2->Click();
    EXPECT_TRUE(radio2->GetChecked());
    EXPECT_FALSE(Item("mnuRadio1")->GetChecked());
    TMenuItem* check = Item("mnuCheck");
    const bool was = check->GetChecked();
    // Two clicks on the check item bring it back to where it started.
    check->Click();
    EXPECT_NE(check->GetChecked(), was);
    check->Click();
    EXPECT_EQ(check->GetChecked(), was);
}

TEST_F(MenuDemoTest, TheTitleMenuOpensWithItsBandOverTheTiledBackground) {
    TqelPopupMenu* menu = Form->qelPopupMenu3;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetOptions()->GetTitle()->GetText(), "Test Title");
    EXPECT_TRUE(menu->GetOptions()->GetBackTiled());
    EXPECT_FALSE(menu->GetOptions()->GetBackground()->Empty());
    // With no open animation, the menu is open right after Popup and its buffer can be read at
    // once.
    menu->GetOptions()->SetOpenAnimation(qmnNone);
    menu->Popup(200, 150);
    ASSERT_TRUE(menu->IsOpen());
    TqelPopupMenuForm* w = menu->RootWindow();
    EXPECT_GE(w->GetWidth(), 50 + 30);
    ProcessMessages();
    SaveSnapshot(SnapshotPath("demo472-title.png"));
    // The band's top strip is navy (ColorEnd); the tile shows right of the band.
    const uint32_t top = static_cast<const uint32_t*>(w->Buffer()->ScanLine(2))[10] & 0xFFFFFF;
    EXPECT_EQ(top, 0x000080u);
    CloseAllMenus(false);
    TqelPopupMenu* pictures = Form->qelPopupMenu2;
    ASSERT_NE(pictures, nullptr);
    EXPECT_TRUE(Item("mnuPicNew")->HasBitmap());
    EXPECT_EQ(pictures->GetOptions()->GetOpenAnimation(), qmnVSlideUp);
}

TEST_F(MenuDemoTest, MDIMenusStartsTheCompanionOnlyWhenItExists) {
    int launches = 0;
    std::vector<std::string> argv;
    TLaunchHook previous = SetLaunchHook([&](const TLaunchRequest& r) {
        ++launches;
        argv = r.Argv;
        return 0;
    });
    const std::string program = TfrmDemo472::CompanionProgram();
    // The companion must be absent at first, so the first click shows that nothing launches
    // without it.
    ASSERT_FALSE(FileExists(program));
    Form->btnMDIMenusClick(nullptr);
    EXPECT_EQ(launches, 0);
    { std::ofstream(program) << "#!/bin/sh\n"; }
    Form->btnMDIMenusClick(nullptr);
    // The file is removed and the hook restored before the counts are checked, so neither outlives
    // the test; the launch passes only the program path.
    std::filesystem::remove(program);
    SetLaunchHook(previous);
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(argv, std::vector<std::string>({program}));
}

} // namespace
} // namespace qel
