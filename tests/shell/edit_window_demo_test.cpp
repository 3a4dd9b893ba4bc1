// The "DB Nav Toolbars" page in the main window: its field edit window on BIOLIFE, driven by the
// navigation docks and by real mouse input on the headless desktop.
#define QEL_TEST_ANIMATION_PUMP
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "adapters/application_folder.h"
#include "navigation/field_editors.h"
#include "navigation/nav_buttons.h"
#include "platform/windows/backend.h"
#include "qel_demo_db_path.h"
#include "shell/demo421.h"
#include "shell/main_form.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"
#include "toolbars/dock.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

class EditWindowDemoTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Driver = std::make_unique<testing_support::TClockDriver>(**FClock);
        qelApplicationFileNameHook = [] { return std::string(QEL_DEMO_DATA_DIR) + "/qeldemo"; };
    }
    void TearDown() override {
        Driver.reset();
        DesktopTest::TearDown();
        qelApplicationFileNameHook = nullptr;
    }
    // The main window showing the page.
    TfrmDemo421* ShowPage() {
        Application->CreateForm(Main);
        Main->Show();
        Settle();
        auto* page = dynamic_cast<TqelPage*>(Main->FindComponent("qelPage21"));
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        Main->ShowDemoPage(page);
        Settle();
        return dynamic_cast<TfrmDemo421*>(page->Form());
    }
    void ClickAt(TControl* c, int x, int y) {
        TPoint p = c->ClientToScreen({x, y});
        Input::Click(p.X, p.Y, 0);
        Settle();
        (*FClock)->Advance(GetDoubleClickTime() + 1);
    }
    void DoubleClickAt(TControl* c, int x, int y) {
        TPoint p = c->ClientToScreen({x, y});
        Input::DoubleClick(p.X, p.Y, 0);
        Settle();
        (*FClock)->Advance(GetDoubleClickTime() + 1);
    }
    TqelDBEditWinEdit* EditOf(TfrmDemo421* f, const std::string& field) {
        return f->qelDBEditWin1->EditOfField(f->tblBiolife->FieldByName(field));
    }
    std::unique_ptr<testing_support::TClockDriver> Driver;
    TfrmMain* Main = nullptr;
};

TEST_F(EditWindowDemoTest, TheDocksDriveTheWindowAndAGraphicOpensItsEditor) {
    TfrmDemo421* f = ShowPage();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->tblBiolife && f->dsBiolife && f->qelDBEditWin1);
    EXPECT_EQ(f->tblBiolife->GetTableName(), "BIOLIFE.DB");
    EXPECT_EQ(f->tblBiolife->GetDatabaseName(), "QELDEMOS");
    ASSERT_TRUE(f->tblBiolife->GetActive());
    EXPECT_TRUE(Main->qelDock1->Showing());
    ASSERT_EQ(f->qelDBEditWin1->FieldCount(), f->tblBiolife->FieldCount());

    // Focus an edit with the mouse: the docks now follow the window's data source.
    TqelDBEditWinEdit* name = EditOf(f, "Common_Name");
    ASSERT_NE(name, nullptr);
    ClickAt(name, 4, name->GetHeight() / 2);
    ASSERT_EQ(f->GetActiveControl(), name);
    auto* next = dynamic_cast<TqelnpNext*>(Main->FindComponent("npNext"));
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->GetEnabled());
    const std::string first = name->GetText();
    EXPECT_EQ(first, f->tblBiolife->FieldByName("Common_Name")->AsString());
    ClickAt(next, next->GetWidth() / 2, next->GetHeight() / 2);
    EXPECT_EQ(f->tblBiolife->GetRecNo(), 2);
    EXPECT_NE(name->GetText(), first);
    EXPECT_EQ(name->GetText(), f->tblBiolife->FieldByName("Common_Name")->AsString());

    // The blob button on the "Edit" toolbar waits for a memo or graphic field.
    auto* blob = dynamic_cast<TqelnpBlobEdit*>(Main->FindComponent("npBlobEdit"));
    ASSERT_NE(blob, nullptr);
    EXPECT_FALSE(blob->GetEnabled());
    TqelDBEditWinEdit* graphic = EditOf(f, "Graphic");
    ASSERT_NE(graphic, nullptr);
    f->qelDBEditWin1->ScrollInView(graphic);
    Settle();
    DoubleClickAt(graphic, 4, graphic->GetHeight() / 2);
    EXPECT_TRUE(blob->GetEnabled());
    auto* editor = dynamic_cast<TqelafGraphicFieldEdit*>(graphic->PopupEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Owner(), graphic);
    EXPECT_TRUE(editor->GetVisible());
    // The fish: a picture of the record's size, painted in more than a handful of colours.
    TGraphic* fish = editor->Image()->GetPicture()->GetGraphic();
    ASSERT_NE(fish, nullptr);
    EXPECT_GT(fish->GetWidth(), 100);
    EXPECT_GT(fish->GetHeight(), 50);
    std::set<uint32_t> colours;
    TControl* img = editor->Image();
    for (int y = 0; y < img->GetHeight(); y += 3)
        for (int x = 0; x < img->GetWidth(); x += 3) colours.insert(PixelAt(img, x, y));
    EXPECT_GT(colours.size(), 20u);
    // A second double click shows the same editor.
    DoubleClickAt(graphic, 4, graphic->GetHeight() / 2);
    EXPECT_EQ(graphic->PopupEditor(), editor);
    delete Main;
    Settle();
}

} // namespace
} // namespace qel
