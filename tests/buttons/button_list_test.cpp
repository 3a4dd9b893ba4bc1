// The button list on the headless desktop: layout, drop indexes, selection, keys, scrolling on the
// manual clock, moves and copies between lists, deletion and the selection group across bar pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buttons/button_list.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Fixture in which each test starts with a shown form holding List, a 100 x 150 list of three
// items with hidden captions; the helpers add more lists, read captions in order, find icon
// centres and drive mouse drags.
class ButtonListTest : public ControlsTest {
protected:
    // Messages are processed after Show so that the form and List are laid out before a test reads
    // rectangles or sends input.
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 360);
        List = MakeList("List", TRect(10, 10, 110, 160), 3);
        Form->Show();
        ProcessMessages();
    }
    // The list is placed on `parent` when one is given and on Form otherwise. Hiding captions
    // leaves only the icon cells in the layout the tests compute. Captions are the name plus the
    // index, so three items of "List" are List0, List1 and List2; zero items gives an empty list.
    TqelButtonList* MakeList(const std::string& name, TRect r, int items, TWinControl* parent = nullptr) {
        auto* l = Make<TqelButtonList>(parent ? parent : Form, name, r);
        l->SetOptions(l->GetOptions() + qblHideCaptions);
        for (int i = 0; i < items; ++i) {
            auto* it = l->GetItems()->AddItem();
            it->SetCaption(name + std::to_string(i));
        }
        return l;
    }
    std::vector<std::string> Captions(TqelButtonList* l) {
        std::vector<std::string> c;
        for (int i = 0; i < l->GetItems()->Count(); ++i) c.push_back(l->GetItems()->Item(i)->GetCaption());
        return c;
    }
    // Integer midpoint of the icon rectangle: item 1 of the default layout spans (27,56)-(63,92),
    // so its centre is (45,74).
    TPoint IconCentre(TqelButtonList* l, int i) {
        TRect r = l->GetItems()->Item(i)->IconRect();
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // A left-button drag from an item of `from` to a point of `to`, optionally with Ctrl held.
    void DragItem(TqelButtonList* from, int index, TqelButtonList* to, int x, int y, bool ctrl = false) {
        // The press and a 12-pixel move happen on the source before Ctrl goes down. The release
        // lands at y + 1, one pixel below the point asked for, after a move to that same point.
        // Ctrl is let go only after the release.
        TPoint c = IconCentre(from, index);
        MouseMoveTo(from, c.X, c.Y);
        MouseDown(from, c.X, c.Y);
        MouseMoveTo(from, c.X, c.Y + 12);
        if (ctrl) Input::KeyDown(VK_CONTROL);
        MouseMoveTo(to, x, y);
        MouseMoveTo(to, x, y + 1);
        MouseUp(to, x, y + 1);
        if (ctrl) Input::KeyUp(VK_CONTROL);
        ProcessMessages();
    }
    TForm* Form = nullptr;
    TqelButtonList* List = nullptr;
};

TEST_F(ButtonListTest, IconLayoutWithoutImagesAndCaptions) {
    // S = 5, cells 36 x 36 centred in the inner width 90: left 27; icon tops every 36 + 2S.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List->GetItems()->Item(i)->IconRect(), TRect(27, 10 + 46 * i, 63, 46 + 46 * i)) << i;
    EXPECT_FALSE(List->CanScrollUp());
    EXPECT_FALSE(List->CanScrollDown()); // last bottom 138 <= 150 - 5
    // A fourth icon would span 148..184, past the limit of 145, so the list can now scroll down.
    List->GetItems()->AddItem();
    EXPECT_TRUE(List->CanScrollDown());
    // Small icons: cell left S + 1, each item 2S below the previous bottom.
    List->SetViewStyle(qbvSmallIcon);
    // Small cells are 20 x 20, so item 1 starts at 30 + 2S = 40.
    EXPECT_EQ(List->GetItems()->Item(0)->IconRect(), TRect(6, 10, 26, 30));
    EXPECT_EQ(List->GetItems()->Item(1)->IconRect(), TRect(6, 40, 26, 60));
}

// Captions are turned back on here, and each caption is slotted between its icon and the 2S gap
// before the next icon.
TEST_F(ButtonListTest, CaptionsFollowTheirIconsInIconView) {
    List->SetOptions(List->GetOptions() - qblHideCaptions);
    const TRect icon0 = List->GetItems()->Item(0)->IconRect(),
                cap0 = List->GetItems()->Item(0)->CaptionRect();
    EXPECT_EQ(cap0.Top, icon0.Bottom);
    EXPECT_GT(cap0.Bottom, cap0.Top);
    EXPECT_EQ(List->GetItems()->Item(1)->IconRect().Top, cap0.Bottom + 10);
}

TEST_F(ButtonListTest, DropIndexTable) {
    struct Row {
        int Y, Index, Line;
    };
    // Icons at 10..46, 56..92, 102..138; height 150.
    for (Row r : {Row{4, -1, -1}, Row{8, 0, 5}, Row{30, -1, -1}, Row{50, 1, 51}, Row{100, 2, 97},
                  Row{140, 3, 143}, Row{146, -1, -1}}) {
        // The line is only checked when a gap was hit.
        int line = -1;
        EXPECT_EQ(List->DropIndexAt(r.Y, line), r.Index) << r.Y;
        if (r.Index >= 0) {
            EXPECT_EQ(line, r.Line) << r.Y;
        }
    }
    // An empty list takes any inner point as the front, with the line at S.
    auto* empty = MakeList("Empty", TRect(120, 10, 220, 160), 0);
    int line = -1;
    EXPECT_EQ(empty->DropIndexAt(80, line), 0);
    EXPECT_EQ(line, 5);
    // Scrolled down by two items, the gap above the first shown item is the front of the list.
    for (int i = 0; i < 4; ++i) List->GetItems()->AddItem();
    List->SetTopIndex(2);
    EXPECT_EQ(List->DropIndexAt(8, line), 0);
}

TEST_F(ButtonListTest, HoverSelectAndClickEvents) {
    std::vector<std::string> ev;
    List->SetOnActivateItem(
        [&](TObject*, TqelButtonListItem* it) { ev.push_back("hot " + it->GetCaption()); });
    List->SetOnSelectItem(
        [&](TObject*, TqelButtonListItem* it) { ev.push_back("select " + it->GetCaption()); });
    List->SetOnClickItem(
        [&](TObject*, TqelButtonListItem* it) { ev.push_back("click " + it->GetCaption()); });
    TPoint c = IconCentre(List, 1);
    MouseMoveTo(List, c.X, c.Y);
    EXPECT_EQ(List->ActiveIndex(), 1);
    // The move makes the item hot, the press selects it and the release clicks it, in that order.
    ClickControl(List, c.X, c.Y);
    // Without qblKeepSelected the release clears the selection and reports the item it was on.
    EXPECT_EQ(ev, (std::vector<std::string>{"hot List1", "select List1", "click List1"}));
    EXPECT_EQ(List->GetSelectedIndex(), -1);
    // Disabled items never become hot or selected.
    List->GetItems()->Item(2)->SetEnabled(false);
    // Selecting a disabled item from code is refused as well, so the index stays -1.
    List->SetSelectedIndex(2);
    EXPECT_EQ(List->GetSelectedIndex(), -1);
    TPoint d = IconCentre(List, 2);
    MouseMoveTo(List, d.X, d.Y);
    EXPECT_EQ(List->ActiveIndex(), -1);
}

// Enter does nothing until an item is hot. The arrows skip disabled item 1 and wrap at both ends,
// and Space clicks the hot item.
TEST_F(ButtonListTest, KeysWrapSkipDisabledAndNeedAHotItem) {
    List->SetFocus();
    ProcessMessages();
    int clicks = 0;
    List->SetOnClickItem([&](TObject*, TqelButtonListItem*) { ++clicks; });
    PressKey(VK_RETURN);
    EXPECT_EQ(clicks, 0);
    List->GetItems()->Item(1)->SetEnabled(false);
    // With no hot item, Down starts at the first enabled item.
    PressKey(VK_DOWN);
    EXPECT_EQ(List->ActiveIndex(), 0);
    PressKey(VK_DOWN);
    EXPECT_EQ(List->ActiveIndex(), 2);
    PressKey(VK_DOWN);
    EXPECT_EQ(List->ActiveIndex(), 0);
    PressKey(VK_UP);
    EXPECT_EQ(List->ActiveIndex(), 2);
    PressKey(VK_SPACE);
    EXPECT_EQ(clicks, 1);
    // With every item disabled the arrows find nothing and stop.
    for (int i = 0; i < 3; ++i) List->GetItems()->Item(i)->SetEnabled(false);
    // Disabling the hot item clears the hot index.
    EXPECT_EQ(List->ActiveIndex(), -1);
    PressKey(VK_DOWN);
    EXPECT_EQ(List->ActiveIndex(), -1);
}

// The two options exclude each other: adding one removes the other.
TEST_F(ButtonListTest, OptionsAccelCharsAgainstHideAccelChars) {
    List->SetOptions(List->GetOptions() + qblAccelChars);
    List->SetOptions(List->GetOptions() + qblHideAccelChars);
    EXPECT_TRUE(List->GetOptions().Contains(qblHideAccelChars));
    EXPECT_FALSE(List->GetOptions().Contains(qblAccelChars));
    List->SetOptions(List->GetOptions() + qblAccelChars);
    EXPECT_TRUE(List->GetOptions().Contains(qblAccelChars));
    EXPECT_FALSE(List->GetOptions().Contains(qblHideAccelChars));
}

TEST_F(ButtonListTest, ArrowsRepeatOnTheManualClockAndMakeVisibleStopsAtTheItem) {
    for (int i = 0; i < 7; ++i) List->GetItems()->AddItem()->SetCaption("More" + std::to_string(i));
    ASSERT_TRUE(List->CanScrollDown());
    TRect down = List->DownRect();
    // Pressing on the down arrow scrolls one item at once and starts the repeat timer.
    MouseDown(List, down.Left + 2, down.Top + 2);
    EXPECT_EQ(List->TopIndex(), 1);
    // Repeats come every 200 ms of the manual clock from the press: nothing at 199, one step at
    // 200 and another at 400.
    AdvanceClock(199);
    ProcessMessages();
    EXPECT_EQ(List->TopIndex(), 1);
    AdvanceClock(1);
    ProcessMessages();
    EXPECT_EQ(List->TopIndex(), 2);
    AdvanceClock(200);
    ProcessMessages();
    EXPECT_EQ(List->TopIndex(), 3);
    // Releasing the button stops the timer, so a later 400 ms adds no steps.
    MouseUp(List, down.Left + 2, down.Top + 2);
    AdvanceClock(400);
    ProcessMessages();
    EXPECT_EQ(List->TopIndex(), 3);
    EXPECT_FALSE(List->ScrollTimer()->GetEnabled());
    // Up to an item above the top: exactly to it, never past it.
    List->MakeVisible(1, false);
    // From top index 3, MakeVisible goes exactly to item 1.
    EXPECT_EQ(List->TopIndex(), 1);
    List->MakeVisible(9, false);
    // For an item below the view, it scrolls only until the item's bottom is within 150 - S.
    EXPECT_LT(List->GetItems()->Item(9)->IconRect().Bottom, 150 - 5 + 1);
    EXPECT_LE(List->TopIndex(), 9);
}

// Five items and a height of 250 give gaps inside the view below every icon.
TEST_F(ButtonListTest, DragWithinTheListMovesIntoTheGap) {
    for (int i = 3; i < 5; ++i) List->GetItems()->AddItem()->SetCaption("List" + std::to_string(i));
    List->SetHeight(250);
    ProcessMessages();
    // Item 1 into the gap after item 3 (drop index 4) lands at index 3.
    const int gapY = List->GetItems()->Item(4)->IconRect().Top - 3;
    // The drop at gapY + 1 lies in the gap before item 4, so the drop index is 4. Removing item 1
    // first shifts that gap to index 3.
    DragItem(List, 1, List, 45, gapY);
    EXPECT_EQ(Captions(List), (std::vector<std::string>{"List0", "List2", "List3", "List1", "List4"}));
    // After the drop, no drop line is left showing.
    EXPECT_EQ(List->DropLineY(), -1);
    // Without qblAcceptItems nothing moves.
    List->SetOptions(List->GetOptions() - qblAcceptItems);
    DragItem(List, 0, List, 45, gapY);
    EXPECT_EQ(Captions(List), (std::vector<std::string>{"List0", "List2", "List3", "List1", "List4"}));
}

// Other has one icon at 10..46. A drop at y 53 is past its last bottom, so the dragged item is
// appended.
TEST_F(ButtonListTest, MoveAndCopyBetweenListsWithRefusal) {
    auto* other = MakeList("Other", TRect(150, 10, 250, 160), 1);
    ProcessMessages();
    DragItem(List, 0, other, 45, 52);
    EXPECT_EQ(Captions(List), (std::vector<std::string>{"List1", "List2"}));
    EXPECT_EQ(Captions(other), (std::vector<std::string>{"Other0", "List0"}));
    // Either side may refuse.
    bool sourceAccepts = false;
    List->SetOnMoveItem([&](TObject*, TqelButtonListItem*, TqelCustomButtonList*, TqelCustomButtonList*, int,
                            int, bool& accept) { accept = sourceAccepts; });
    // The drop at y 9 is the front gap, but the source's handler refuses, so neither list changes.
    DragItem(List, 0, other, 45, 8);
    EXPECT_EQ(Captions(List).size(), 2u);
    EXPECT_EQ(Captions(other).size(), 2u);
    // Ctrl copies when the source allows it.
    List->SetOptions(List->GetOptions() + qblAllowDragCopy);
    std::string copied;
    other->SetAfterCopyItem([&](TObject*, TqelButtonListItem* it) { copied = it->GetCaption(); });
    // The move handler still sets accept to false, yet with Ctrl held and qblAllowDragCopy set, a
    // copy of List2 goes to Other's front. The source keeps its item, and the target's
    // AfterCopyItem receives the new item.
    DragItem(List, 1, other, 45, 8, true);
    EXPECT_EQ(Captions(List), (std::vector<std::string>{"List1", "List2"}));
    EXPECT_EQ(Captions(other), (std::vector<std::string>{"List2", "Other0", "List0"}));
    EXPECT_EQ(copied, "List2");
}

// qblKeepSelected keeps the selection after clicks so that its index can be followed through
// deletions. The dialog hook answers the confirmation with `answer`.
TEST_F(ButtonListTest, DeleteIsConfirmedAndIndexesShift) {
    List->SetOptions(List->GetOptions() + qblAllowDelete + qblConfirmDelete + qblKeepSelected);
    List->SetSelectedIndex(2);
    std::string asked;
    int answer = mrNo;
    SetDialogHook([&](TDialogRequest& r) {
        asked = r.Text;
        return answer;
    });
    List->SetFocus();
    // Delete acts on the hot item, not the selected one.
    List->SetActiveIndex(0);
    PressKey(VK_DELETE);
    EXPECT_EQ(asked, "Are you sure you want to delete 'List0'?");
    EXPECT_EQ(List->GetItems()->Count(), 3);
    answer = mrYes;
    PressKey(VK_DELETE);
    EXPECT_EQ(Captions(List), (std::vector<std::string>{"List1", "List2"}));
    // Removing item 0 moves the selection from 2 to 1, so it still points at List2. Deleting the
    // selected item then clears it.
    EXPECT_EQ(List->GetSelectedIndex(), 1); // still List2
    List->SetActiveIndex(1);
    PressKey(VK_DELETE);
    EXPECT_EQ(List->GetSelectedIndex(), -1);
    SetDialogHook(nullptr);
}

// Each page holds a list that fills it and belongs to group 1.
TEST_F(ButtonListTest, GroupSpansTheBarsPages) {
    auto* bar = Make<TqelButtonBar>(Form, "Bar", TRect(150, 10, 350, 300));
    std::vector<TqelButtonList*> lists;
    for (int p = 0; p < 2; ++p) {
        auto* page = new TqelButtonPage(Form);
        page->SetCaption("P" + std::to_string(p));
        page->SetParent(bar);
        auto* l = MakeList("L" + std::to_string(p), TRect(0, 0, 50, 50), 2, page);
        EXPECT_EQ(l->GetAlign(), alClient);
        l->SetOptions(l->GetOptions() + qblKeepSelected);
        l->SetGroupIndex(1);
        lists.push_back(l);
    }
    // Selecting in the second page's list clears the selection in the first page's list, because
    // both are in the same group on the bar.
    lists[0]->SetSelectedIndex(1);
    lists[1]->SetSelectedIndex(0);
    EXPECT_EQ(lists[0]->GetSelectedIndex(), -1);
    EXPECT_EQ(lists[1]->GetSelectedIndex(), 0);
    // Another group is left alone.
    List->SetOptions(List->GetOptions() + qblKeepSelected);
    // List also has group index 1 but sits on the form, not on the bar. Its selection leaves the
    // bar's lists as they are.
    List->SetGroupIndex(1);
    List->SetSelectedIndex(0);
    EXPECT_EQ(lists[1]->GetSelectedIndex(), 0);
}

// Deleting the linked component sets the item's link back to null.
TEST_F(ButtonListTest, LinksAreClearedWhenTheirComponentGoes) {
    auto* target = new TComponent(Form);
    List->GetItems()->Item(0)->SetLink(target);
    delete target;
    EXPECT_EQ(List->GetItems()->Item(0)->GetLink(), nullptr);
}

} // namespace
} // namespace qel

namespace qel {
namespace {

// A page of buttons, a bar and lists drawn on the headless screen, saved for review by eye.
TEST_F(ButtonListTest, SnapshotOfBarListsAndButtons) {
    // List is hidden so that it does not cover the bar in the picture.
    List->SetVisible(false);
    auto* bar = Make<TqelButtonBar>(Form, "Bar", TRect(10, 10, 170, 330));
    auto* icons = new TImageList(Form);
    icons->SetWidth(32);
    icons->SetHeight(32);
    // Each 32 x 32 icon is a coloured circle on fuchsia, added with fuchsia as the mask colour.
    // Image index i therefore shows the i-th ink.
    const TColor inks[] = {clRed, clGreen, clBlue, clOlive};
    for (TColor ink : inks) {
        TBitmap b(32, 32);
        b.GetCanvas()->GetBrush()->SetColor(clFuchsia);
        b.GetCanvas()->FillRect(TRect(0, 0, 32, 32));
        b.GetCanvas()->GetBrush()->SetColor(ink);
        b.GetCanvas()->Ellipse(4, 4, 28, 28);
        icons->AddMasked(&b, clFuchsia);
    }
    TqelButtonList* first = nullptr;
    for (const char* name : {"Standard", "Additional", "Data Access"}) {
        auto* page = new TqelButtonPage(Form);
        page->SetCaption(name);
        page->SetParent(bar);
        auto* l = new TqelButtonList(Form);
        l->SetParent(page);
        l->SetLargeImages(icons);
        l->GetBackground()->SetStyle(tbsGradient);
        for (int i = 0; i < 4; ++i) {
            auto* it = l->GetItems()->AddItem();
            it->SetCaption(std::string(name) + " " + std::to_string(i + 1));
            it->SetImageIndex(i);
        }
        if (!first) first = l;
    }
    auto* speed = Make<TqelPicSpeedBtn>(Form, "Speed", TRect(190, 20, 290, 45));
    speed->SetCaption("Popup");
    auto* latched = Make<TqelPicSpeedBtn>(Form, "Latched", TRect(190, 55, 290, 80));
    latched->SetCaption("Latched");
    latched->SetPopup(false);
    latched->SetGroupIndex(1);
    latched->SetDown(true);
    auto* pic = Make<TqelPicBtn>(Form, "Pic", TRect(190, 90, 290, 120));
    pic->SetCaption("Push");
    ProcessMessages();
    // These lists are not built by MakeList, so captions show. first is the list on the first
    // page, the open one.
    TPoint c = IconCentre(first, 1);
    MouseMoveTo(first, c.X, c.Y);
    MouseMoveTo(speed, 10, 10);
    ProcessMessages();
    EXPECT_TRUE(speed->Hovered());
    // The list's hot item stays 1 after the mouse moves on to the speed button.
    EXPECT_EQ(first->ActiveIndex(), 1);
    // The open page's list paints its icons: the second icon's green shows at its centre.
    EXPECT_EQ(PixelAt(first, c.X, c.Y), ColorRefToPixel(ColorRef(clGreen)));
    // Captions are drawn transparently in the list's font colour over the background.
    const TRect cap = first->GetItems()->Item(0)->CaptionRect();
    // The check looks for white caption pixels and for the absence of any black pixel.
    EXPECT_TRUE(AnyPixelInRect(first, cap, ColorRefToPixel(ColorRef(clWhite))));
    EXPECT_FALSE(AnyPixelInRect(first, cap, 0));
    SaveSnapshot(SnapshotPath("buttons_bar_list.png"));
}

} // namespace
} // namespace qel
