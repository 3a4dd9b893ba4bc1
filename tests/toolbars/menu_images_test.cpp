// Menu images: the pictures the native rows show for the unchecked and checked states (image indexes,
// -1, out of range, a disabled component, a freed menu item or image list), re-applied when a menu
// opens, the menu toolbar's button glyph from the checked-state picture, and form files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/menuhandles.h"
#include "platform/core/filer.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/imagelist.h"
#include "tests/platform/controls/harness.h"
#include "toolbars/menu_images.h"
#include "toolbars/menu_sleep.h"
#include "toolbars/menu_toolbar.h"
#include "toolbars/popup_menu.h"

namespace qel {
namespace {

// The four images of the list, one solid colour each (surface words 0x00RRGGBB).
constexpr uint32_t kImageColors[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
// Marks "no picture". Centre masks pixels to 24 bits, so a real pixel can never equal this value.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Swaps the red and blue bytes, so 0xFF0000 becomes 0x0000FF, the colour value the brush expects.
TColor ToColor(uint32_t rgb) {
    return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// The centre pixel of the bitmap behind a handle; kNone for no handle.
uint32_t Centre(HBITMAP h) {
    // No handle and an empty bitmap both count as no picture.
    if (!h) return kNone;
    TBitmap b;
    b.SetHandle(h);
    if (b.Empty()) return kNone;
    // Reads the middle row and the middle pixel of that row, then drops the top byte. For 16 by 16
    // that is pixel 8 of row 8.
    return static_cast<const uint32_t*>(b.ScanLine(b.GetHeight() / 2))[b.GetWidth() / 2] & 0xFFFFFF;
}

// Null or empty bitmap objects map to kNone as well, so item bitmaps and row handles compare
// alike.
uint32_t Centre(TBitmap* b) {
    return b && !b->Empty() ? Centre(b->GetHandle()) : kNone;
}

class MenuImagesTest : public ControlsTest {
protected:
    void SetUp() override {
        // Menu waits advance the fake clock instead of pausing. TearDown restores the previous
        // sleep function.
        FPreviousSleep = SetMenuSleep([this](int ms) { AdvanceClock(static_cast<uint64_t>(ms)); });
        Form = NewForm();
        Form->SetBounds(100, 100, 500, 300);
        Form->Show();
        ProcessMessages();
        Images = new TImageList(Form);
        Images->SetName("Images");
        Images->SetSize(16, 16);
        // Image indexes 0 to 3 are solid red, green, blue and yellow, so any index past 3 is out
        // of range.
        for (uint32_t rgb : kImageColors) {
            TBitmap b(16, 16);
            b.GetCanvas()->GetBrush()->SetColor(ToColor(rgb));
            b.GetCanvas()->FillRect({0, 0, 16, 16});
            Images->Add(&b, nullptr);
        }
        Menu = new TMainMenu(Form);
        Menu->SetName("MainMenu");
        File = NewItem(Menu->GetItems(), "FileItem", "&File");
        Save = NewItem(File, "SaveItem", "&Save");
        Form->SetMenu(Menu);
        MenuImages = new TqelMenuImages(Form);
        MenuImages->SetName("MenuImages");
        MenuImages->SetImageList(Images);
        // The single link ties the Save item to the image list. The tests change its indexes.
        Link = MenuImages->GetItems()->Add();
        Link->SetMenuItem(Save);
    }
    void TearDown() override {
        // Menus are closed before the sleep function is restored.
        CloseAllMenus(false);
        SetMenuSleep(FPreviousSleep);
    }
    TMenuItem* NewItem(TMenuItem* parent, const std::string& name, const std::string& caption) {
        auto* item = new TMenuItem(Form);
        item->SetName(name);
        item->SetCaption(caption);
        parent->Add(item);
        return item;
    }
    // The colours of the row's unchecked and checked pictures.
    static std::pair<uint32_t, uint32_t> Row(TMenuItem* item) {
        HBITMAP unchecked = nullptr, checked = nullptr;
        GetMenuItemBitmaps(item, &unchecked, &checked);
        return {Centre(unchecked), Centre(checked)};
    }

    TForm* Form = nullptr;
    TImageList* Images = nullptr;
    TMainMenu* Menu = nullptr;
    TMenuItem *File = nullptr, *Save = nullptr;
    TqelMenuImages* MenuImages = nullptr;
    TqelMenuImageItem* Link = nullptr;
    TqelMenuSleep FPreviousSleep;
};

// A checked index of -1, or one out of range, falls back to the unchecked picture. An unchecked
// index of -1, or one out of range, gives no picture. Index 4 is out of range because the list
// holds indexes 0 to 3. A disabled component clears both pictures, and enabling it again restores
// them.
TEST_F(MenuImagesTest, RowsShowTheListImagesForBothStates) {
    const uint32_t red = kImageColors[0], green = kImageColors[1], blue = kImageColors[2];
    struct Case {
        const char* Name;
        bool Enabled;
        int Index, IndexChecked;
        uint32_t Unchecked, Checked;
    } cases[] = {
        {"both images", true, 0, 1, red, green},
        {"checked -1 takes the unchecked image", true, 2, -1, blue, blue},
        {"unchecked -1", true, -1, 1, kNone, green},
        {"unchecked out of range is freed", true, 7, 1, kNone, green},
        {"checked out of range takes the unchecked image", true, 1, 9, green, green},
        {"both out of range", true, 9, 4, kNone, kNone},
        {"back to both", true, 0, 2, red, blue},
        {"negative out of range", true, -5, 0, kNone, red},
        {"disabled component", false, 0, 1, kNone, kNone},
        {"enabled again", true, 0, 1, red, green},
    };
    for (const Case& c : cases) {
        MenuImages->SetEnabled(c.Enabled);
        Link->SetImageIndex(c.Index);
        Link->SetImageIndexChecked(c.IndexChecked);
        EXPECT_EQ(Row(Save), std::make_pair(c.Unchecked, c.Checked)) << c.Name;
        // The item keeps exactly the pictures the row shows.
        EXPECT_EQ(Centre(Link->UncheckedBitmap()), c.Unchecked) << c.Name;
        EXPECT_EQ(Centre(Link->CheckedBitmap()), c.Checked) << c.Name;
    }
}

// Replacing image 0 with grey re-applies it to the row at once.
TEST_F(MenuImagesTest, TheRowFollowsTheImageListAndItsRemoval) {
    Link->SetImageIndex(0);
    ASSERT_EQ(Row(Save).first, kImageColors[0]);
    TBitmap b(16, 16);
    b.GetCanvas()->GetBrush()->SetColor(ToColor(0x808080));
    b.GetCanvas()->FillRect({0, 0, 16, 16});
    Images->Replace(0, &b, nullptr);
    EXPECT_EQ(Row(Save).first, 0x808080u) << "a changed image list re-applies";
    MenuImages->SetImageList(nullptr);
    EXPECT_EQ(Row(Save), std::make_pair(kNone, kNone)) << "no list: the pictures go";
    MenuImages->SetImageList(Images);
    EXPECT_EQ(Row(Save).first, 0x808080u);
    // Deleting the list clears the component's reference to it and both pictures on the row.
    delete Images;
    Images = nullptr;
    EXPECT_EQ(MenuImages->GetImageList(), nullptr);
    EXPECT_EQ(Row(Save), std::make_pair(kNone, kNone)) << "a freed list takes its pictures along";
}

// Freeing a menu item clears it from every entry that names it, along with that entry's pictures.
TEST_F(MenuImagesTest, FreeingTheLinkedItemClearsTheLink) {
    Link->SetImageIndex(1);
    EXPECT_EQ(Link->GetDisplayName(), "SaveItem");
    // A second entry for the same item: both forget it.
    TqelMenuImageItem* again = MenuImages->GetItems()->Add();
    again->SetMenuItem(Save);
    delete Save;
    Save = nullptr;
    EXPECT_EQ(Link->GetMenuItem(), nullptr);
    EXPECT_EQ(again->GetMenuItem(), nullptr);
    EXPECT_EQ(Link->UncheckedBitmap(), nullptr);
    // Later changes and applications touch nothing that went.
    Link->SetImageIndex(2);
    ApplyMenuImages(Form);
    EXPECT_EQ(Link->UncheckedBitmap(), nullptr);
}

// An entry removes only the row pictures it put there itself.
TEST_F(MenuImagesTest, PicturesOthersPutOnTheRowStayWhenTheLinkGoes) {
    Link->SetImageIndex(0);
    // A second entry for the same row without images does not wipe the first one's pictures.
    TqelMenuImageItem* other = MenuImages->GetItems()->Add();
    other->SetMenuItem(Save);
    ApplyMenuImages(Form);
    ASSERT_EQ(Row(Save).first, kImageColors[0]);
    // Unlinking takes this entry's pictures off the row.
    Link->SetMenuItem(nullptr);
    EXPECT_EQ(Row(Save), std::make_pair(kNone, kNone));
    // A foreign picture is left alone by an entry that did not put it there.
    TBitmap foreign(8, 8);
    foreign.GetCanvas()->GetBrush()->SetColor(ToColor(0x123456));
    foreign.GetCanvas()->FillRect({0, 0, 8, 8});
    // Sets a picture directly on File's first row, which is Save, so no entry owns it.
    ASSERT_TRUE(SetMenuItemBitmaps(File->GetHandle(), 0, MF_BYPOSITION, foreign.GetHandle(), nullptr));
    delete MenuImages;
    MenuImages = nullptr;
    EXPECT_EQ(Row(Save).first, 0x123456u);
    // Takes the picture off the row before the local bitmap goes out of scope.
    SetMenuItemBitmaps(File->GetHandle(), 0, MF_BYPOSITION, nullptr, nullptr);
}

// Opening a popup re-applies its owner's images to its items, even after something else took them
// off.
TEST_F(MenuImagesTest, OpeningACustomMenuAppliesTheOwnersImages) {
    auto* popup = new TqelPopupMenu(Form);
    popup->GetOptions()->SetOpenAnimation(qmnNone);
    TMenuItem* item = NewItem(popup->GetItems(), "PopupItem", "&Item");
    TqelMenuImageItem* link = MenuImages->GetItems()->Add();
    link->SetMenuItem(item);
    link->SetImageIndex(3);
    ASSERT_EQ(Row(item).first, kImageColors[3]);
    // Someone takes the pictures off; opening the menu puts them back.
    SetMenuItemBitmaps(popup->GetItems()->GetHandle(), 0, MF_BYPOSITION, nullptr, nullptr);
    ASSERT_EQ(Row(item).first, kNone);
    popup->Popup(200, 200);
    ProcessMessages();
    ASSERT_TRUE(popup->IsOpen());
    // The checked index was never set, so both states fall back to image 3.
    EXPECT_EQ(Row(item), std::make_pair(kImageColors[3], kImageColors[3]));
    CloseAllMenus(false);
}

// A menu toolbar button takes its glyph from the checked-state picture: File's checked index 2
// shows blue. Edit has no link, so it has no glyph.
TEST_F(MenuImagesTest, MenuToolbarButtonsTakeTheCheckedStatePicture) {
    auto* dock = new TqelDock(Form);
    dock->SetParent(Form);
    TMenuItem* edit = NewItem(Menu->GetItems(), "EditItem", "&Edit");
    NewItem(edit, "UndoItem", "&Undo");
    TqelMenuImageItem* link = MenuImages->GetItems()->Add();
    link->SetMenuItem(File);
    link->SetImageIndex(0);
    link->SetImageIndexChecked(2);
    auto* bar = new TqelMenuToolbar(Form);
    bar->GetOptions()->SetOpenAnimation(qmnNone);
    bar->SetParent(dock);
    bar->SetMainMenu(Menu);
    ProcessMessages();
    auto button = [bar](const std::string& caption) -> TqelMenuToolbarButton* {
        for (TqelMenuToolbarButton* b : bar->MenuButtons())
            if (b->GetCaption() == caption) return b;
        return nullptr;
    };
    ASSERT_NE(button("&File"), nullptr);
    ASSERT_NE(button("&Edit"), nullptr);
    EXPECT_EQ(Centre(button("&File")->GetGlyph()), kImageColors[2]);
    EXPECT_EQ(Centre(button("&Edit")->GetGlyph()), kNone);
    // A rebuild applies the images again: a changed index shows on the new button, also after
    // someone took the row's pictures off.
    link->SetImageIndexChecked(1);
    SetMenuItemBitmaps(Menu->GetItems()->GetHandle(), 0, MF_BYPOSITION, nullptr, nullptr);
    ASSERT_EQ(Row(File).second, kNone);
    bar->RebuildMenu();
    ProcessMessages();
    EXPECT_EQ(Centre(button("&File")->GetGlyph()), kImageColors[1]);
}

// Writing the form stores the component, its list reference, its links and any index that differs
// from the default. Reading it into a blank form resolves those names and then applies the
// pictures.
TEST_F(MenuImagesTest, FormFilesKeepTheLinksAndApplyThemAfterLoading) {
    Link->SetImageIndex(1);
    Link->SetImageIndexChecked(3);
    const std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("object MenuImages: TqelMenuImages"), std::string::npos) << text;
    EXPECT_NE(text.find("ImageList = Images"), std::string::npos) << text;
    EXPECT_NE(text.find("MenuItem = SaveItem"), std::string::npos) << text;
    EXPECT_NE(text.find("ImageIndexChecked = 3"), std::string::npos) << text;
    // Enabled keeps its default, so it is not written.
    EXPECT_EQ(text.find("Enabled = "), std::string::npos) << "defaults are not written";
    auto* copy = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    Track(copy);
    ReadComponentText(text, copy, "images.qfm");
    auto* images = dynamic_cast<TqelMenuImages*>(copy->FindComponent("MenuImages"));
    auto* save = dynamic_cast<TMenuItem*>(copy->FindComponent("SaveItem"));
    ASSERT_NE(images, nullptr);
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(images->GetItems()->Count(), 1);
    EXPECT_EQ(images->GetItems()->Items(0)->GetMenuItem(), save);
    EXPECT_EQ(images->GetImageList(), copy->FindComponent("Images"));
    // After loading, the row shows index 1 (green) unchecked and index 3 (yellow) checked.
    EXPECT_EQ(Row(save), std::make_pair(kImageColors[1], kImageColors[3]));
}

// A MenuItem naming a component that does not exist makes reading fail with an exception.
TEST_F(MenuImagesTest, AMalformedReferenceIsAReadError) {
    const std::string text = "object F: TForm\n"
                             "  object MenuImages: TqelMenuImages\n"
                             "    Items = <\n"
                             "      item\n"
                             "        MenuItem = Nowhere\n"
                             "      end>\n"
                             "  end\n"
                             "end\n";
    auto* copy = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    Track(copy);
    EXPECT_THROW(ReadComponentText(text, copy, "bad.qfm"), Exception);
}

} // namespace
} // namespace qel
