// List boxes: items behind list box messages, single, simple and extended selection by mouse and
// keyboard, incremental search, scrolling, columns, owner-drawn items and form files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/controls/listbox.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Returns the colour in the 0x00RRGGBB layout that PixelAt reports. ColorToColorRef gives a
// COLORREF with red in the low byte, so red and blue are swapped and green stays: 0x00112233
// becomes 0x00332211.
uint32_t ScreenRGB(TColor c) {
    COLORREF r = ColorToColorRef(c);
    return ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
}

// Collects the index of every selected item, so a whole selection can be compared with one
// EXPECT_EQ; an empty list gives an empty set.
std::set<int> SelectedSet(TCustomListBox* l) {
    std::set<int> s;
    for (int i = 0; i < l->Count(); ++i)
        if (l->GetSelected(i)) s.insert(i);
    return s;
}

// Counts the list box messages that change the items, as a descendant watching them would.
class TWatchedListBox : public TListBox {
public:
    using TListBox::TListBox;
    // Message ids in dispatch order, recorded before the veto below, so a refused delete still
    // shows up here.
    std::vector<uint32_t> Seen;
    // When true, LB_DELETESTRING returns without reaching TListBox::Dispatch and the item stays in
    // the list.
    bool VetoDelete = false;
    void Dispatch(TMessage& m) override {
        if (m.Msg == LB_DELETESTRING || m.Msg == LB_RESETCONTENT || m.Msg == LB_ADDSTRING ||
            m.Msg == LB_INSERTSTRING)
            Seen.push_back(m.Msg);
        if (m.Msg == LB_DELETESTRING && VetoDelete) return;
        TListBox::Dispatch(m);
    }
};

// Fixture holding the form and list box that Build makes, and the number of OnClick events the
// list has raised.
struct ListBoxTest : ControlsTest {
    TForm* Form = nullptr;
    TListBox* List = nullptr;
    int Clicks = 0;
    // Makes a shown form with a list box of count items named Item 0, Item 1 and so on, with
    // OnClick counting into Clicks. ProcessMessages runs what Show queued before a test sends
    // input.
    void Build(int count, TRect bounds = Rect(10, 10, 160, 110)) {
        Form = NewForm();
        Form->SetBounds(50, 50, 400, 300);
        List = Make<TListBox>(Form, "List1", bounds);
        for (int i = 0; i < count; ++i) List->GetItems()->Add("Item " + std::to_string(i));
        List->SetOnClick(TNotifyEvent([this](TObject*) { ++Clicks; }));
        Form->Show();
        ProcessMessages();
    }
    // A client y two pixels below the top of the row's item rectangle, so clicks land inside the
    // row; it follows the current top index because ItemRect does.
    int RowY(int index) { return List->ItemRect(index).Top + 2; }
};

TEST_F(ListBoxTest, ItemsObjectsAndIndexesFollowInsertAndDelete) {
    Form = NewForm();
    auto* l = Make<TWatchedListBox>(Form, "L", Rect(0, 0, 100, 100));
    TObject a, b;
    TStrings* items = l->GetItems();
    items->AddObject("one", &a);
    items->Add("three");
    // Inserting at 1 gives the order one, two, three, and each string keeps the object given with
    // it.
    items->InsertObject(1, "two", &b);
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Strings(1), "two");
    EXPECT_EQ(items->Objects(1), &b);
    EXPECT_EQ(items->Objects(0), &a);
    EXPECT_EQ(items->IndexOf("THREE"), 2);
    l->SetItemIndex(2);
    // Deleting an item above the selection moves the selected index down by one, from 2 to 1.
    items->Delete(0);
    EXPECT_EQ(l->GetItemIndex(), 1) << "the selection follows its item";
    items->Delete(1);
    EXPECT_EQ(l->GetItemIndex(), -1) << "deleting the selected item clears the selection";
    // Every change goes through the list box messages, so descendants can see and veto them.
    l->VetoDelete = true;
    items->Delete(0);
    EXPECT_EQ(items->Count(), 1);
    l->VetoDelete = false;
    items->Clear();
    EXPECT_EQ(items->Count(), 0);
    // Two adds and one insert, then three deletes (the third is the vetoed one) and one reset from
    // Clear.
    std::vector<uint32_t> expected{LB_ADDSTRING,    LB_ADDSTRING,    LB_INSERTSTRING, LB_DELETESTRING,
                                   LB_DELETESTRING, LB_DELETESTRING, LB_RESETCONTENT};
    EXPECT_EQ(l->Seen, expected);
    EXPECT_THROW(items->Strings(5), EListError);
    EXPECT_THROW(items->Delete(-1), EListError);
    EXPECT_THROW(l->GetSelected(3), EListError);
    // Out-of-range selection is no selection, not a crash.
    l->SetItemIndex(7);
    EXPECT_EQ(l->GetItemIndex(), -1);
}

TEST_F(ListBoxTest, SortedListsInsertInOrderAndRefuseInsertAtAnIndex) {
    Form = NewForm();
    auto* l = Make<TListBox>(Form, "L", Rect(0, 0, 100, 100));
    // Added unsorted as pear, Apple, fig, banana; index 2 is fig.
    for (const char* s : {"pear", "Apple", "fig", "banana"}) l->GetItems()->Add(s);
    l->SetItemIndex(2); // fig
    // Sorting ignores case, so Apple comes before banana. The selection moves with fig, which
    // happens to stay at index 2.
    l->SetSorted(true);
    EXPECT_EQ(l->GetItems()->GetCommaText(), "Apple,banana,fig,pear");
    EXPECT_EQ(l->GetItemIndex(), 2) << "fig stays selected";
    // Add on a sorted list returns the position the string was sorted into, pushing fig from 2 to
    // 3.
    EXPECT_EQ(l->GetItems()->Add("cherry"), 2);
    EXPECT_EQ(l->GetItems()->Strings(2), "cherry");
    EXPECT_EQ(l->GetItemIndex(), 3);
    // A sorted list takes no position from the caller, so inserting at an index throws.
    EXPECT_THROW(l->GetItems()->Insert(0, "zzz"), EStringListError);
}

TEST_F(ListBoxTest, MouseSelectionTable) {
    struct Step {
        int item;
        TShiftState shift;
    };
    struct Case {
        const char* name;
        bool multi, extended;
        std::vector<Step> clicks;
        std::set<int> selected;
        int itemIndex;
        int clicks_;
    };
    // Each case lists clicks with the modifiers held, then the expected selection, item index and
    // OnClick count. Clicking the selected item again in single mode raises no second click, and
    // in simple mode each click toggles its item. A Ctrl+click toggles its item and becomes the
    // anchor, so in the last case Shift+click selects from the Ctrl-clicked 4 down to 2 and drops
    // 0.
    const Case cases[] = {
        {"single", false, false, {{1, {}}, {3, {}}}, {3}, 3, 2},
        {"single same item twice", false, false, {{2, {}}, {2, {}}}, {2}, 2, 1},
        {"simple toggles", true, false, {{1, {}}, {3, {}}, {1, {}}}, {3}, 1, 3},
        {"extended plain click", true, true, {{1, {}}, {3, {}}}, {3}, 3, 2},
        {"extended shift range", true, true, {{1, {}}, {4, {ssShift}}}, {1, 2, 3, 4}, 4, 2},
        {"extended ctrl adds", true, true, {{1, {}}, {4, {ssCtrl}}, {1, {ssCtrl}}}, {4}, 1, 3},
        {"extended shift after ctrl", true, true, {{0, {}}, {4, {ssCtrl}}, {2, {ssShift}}}, {2, 3, 4}, 2, 3},
    };
    // Each case gets a fresh form and list from Build, so no selection or anchor carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(6);
        List->SetMultiSelect(c.multi);
        List->SetExtendedSelect(c.extended);
        for (const Step& s : c.clicks) {
            // The modifiers are held with Input::KeyDown around the click rather than sent with
            // PressKey, so they are still down when the list handles the mouse.
            if (s.shift.Contains(ssShift)) Input::KeyDown(VK_SHIFT);
            if (s.shift.Contains(ssCtrl)) Input::KeyDown(VK_CONTROL);
            ClickControl(List, 20, RowY(s.item));
            if (s.shift.Contains(ssShift)) Input::KeyUp(VK_SHIFT);
            if (s.shift.Contains(ssCtrl)) Input::KeyUp(VK_CONTROL);
            ProcessMessages();
        }
        EXPECT_EQ(SelectedSet(List), c.selected);
        EXPECT_EQ(List->GetItemIndex(), c.itemIndex);
        EXPECT_EQ(Clicks, c.clicks_);
        // SelCount is compared only for the multi-select cases.
        if (c.multi) {
            EXPECT_EQ(List->SelCount(), static_cast<int>(c.selected.size()));
        }
        // Tracked forms are freed when the test ends, so a form deleted here is untracked first;
        // Clicks is reset for the next case.
        Untrack(Form);
        delete Form;
        Clicks = 0;
    }
}

TEST_F(ListBoxTest, DraggingExtendsAnExtendedSelectionAndTracksASingleOne) {
    Build(6);
    // With single selection, dragging from row 1 to row 3 moves the item index, and OnClick waits
    // for the button release.
    MouseDown(List, 20, RowY(1));
    MouseMoveTo(List, 20, RowY(3));
    EXPECT_EQ(List->GetItemIndex(), 3);
    EXPECT_EQ(Clicks, 0) << "the click is reported when the button is released";
    MouseUp(List, 20, RowY(3));
    EXPECT_EQ(Clicks, 1);
    // With multi-select the drag goes from 4 up to 1 and back to 3. Only rows 3 and 4, from the
    // pressed row to the last one, stay selected, so rows passed on the way are dropped.
    List->SetMultiSelect(true);
    List->ClearSelection();
    MouseDown(List, 20, RowY(4));
    MouseMoveTo(List, 20, RowY(2));
    MouseMoveTo(List, 20, RowY(1));
    MouseMoveTo(List, 20, RowY(3));
    MouseUp(List, 20, RowY(3));
    EXPECT_EQ(SelectedSet(List), (std::set<int>{3, 4}));
}

TEST_F(ListBoxTest, KeyboardTable) {
    struct Case {
        const char* name;
        bool multi;
        std::vector<std::pair<int, TShiftState>> keys;
        std::set<int> selected;
        int itemIndex;
        int topIndex;
    };
    // 30 items, 6 visible rows.
    const Case cases[] = {
        {"down from none selects the first", false, {{VK_DOWN, {}}}, {0}, 0, 0},
        {"down down up", false, {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_DOWN, {}}, {VK_UP, {}}}, {1}, 1, 0},
        {"end scrolls to the last page", false, {{VK_END, {}}}, {29}, 29, 24},
        {"end then home", false, {{VK_END, {}}, {VK_HOME, {}}}, {0}, 0, 0},
        {"page down moves a page less one", false, {{VK_HOME, {}}, {VK_NEXT, {}}}, {5}, 5, 0},
        {"page down twice scrolls", false, {{VK_HOME, {}}, {VK_NEXT, {}}, {VK_NEXT, {}}}, {10}, 10, 5},
        {"up at the top stays", false, {{VK_HOME, {}}, {VK_UP, {}}}, {0}, 0, 0},
        {"extended shift+down",
         true,
         {{VK_DOWN, {}}, {VK_DOWN, {ssShift}}, {VK_DOWN, {ssShift}}},
         {0, 1, 2},
         2,
         0},
        {"extended ctrl moves focus, ctrl+space adds",
         true,
         {{VK_DOWN, {}}, {VK_DOWN, {ssCtrl}}, {VK_DOWN, {ssCtrl}}, {VK_SPACE, {ssCtrl}}},
         {0, 2},
         2,
         0},
        {"extended plain move drops the range",
         true,
         {{VK_END, {}}, {VK_UP, {ssShift}}, {VK_UP, {}}},
         {27},
         27,
         24},
    };
    // End selects 29 and sets the top to 30 - 6 = 24. Page Down from 0 goes to 5, the last visible
    // row, and a second one goes to 10 with the top at 5. Ctrl+arrows move only the focus and
    // Ctrl+Space selects the focused item, giving {0, 2}. A plain arrow after a Shift range keeps
    // only the new item 27, which is still visible from top 24.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(30);
        List->SetMultiSelect(c.multi);
        // Six whole rows.
        List->SetClientSize(List->GetClientRect().Width(), List->GetItemHeight() * 6);
        ProcessMessages();
        // The expected top indexes assume exactly six rows, so a different count stops the case.
        ASSERT_EQ(List->VisibleRows(), 6);
        List->SetFocus();
        for (auto& [key, shift] : c.keys) PressKey(key, shift);
        EXPECT_EQ(SelectedSet(List), c.selected);
        EXPECT_EQ(List->GetItemIndex(), c.itemIndex);
        EXPECT_EQ(List->GetTopIndex(), c.topIndex);
        Untrack(Form);
        delete Form;
    }
}

TEST_F(ListBoxTest, SimpleMultiSelectSpaceTogglesTheFocusedItem) {
    Build(5);
    List->SetMultiSelect(true);
    List->SetExtendedSelect(false);
    List->SetFocus();
    // The first arrow puts the focus on item 0 and the second on item 1, selecting neither.
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    EXPECT_EQ(List->SelCount(), 0) << "arrows only move the focus";
    // Space toggles the focused item: 1 on here, then 3 on, then 3 off again. Each Space raises
    // OnClick, giving three clicks.
    PressKey(VK_SPACE);
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    PressKey(VK_SPACE);
    EXPECT_EQ(SelectedSet(List), (std::set<int>{1, 3}));
    PressKey(VK_SPACE);
    EXPECT_EQ(SelectedSet(List), (std::set<int>{1}));
    EXPECT_EQ(Clicks, 3);
}

TEST_F(ListBoxTest, IncrementalSearchTable) {
    struct Case {
        const char* name;
        std::vector<std::string> typed; // each entry typed after a pause longer than the search timeout
        int expected;
    };
    const Case cases[] = {
        {"first letter", {"c"}, 2},
        {"prefix", {"ch"}, 3},
        {"longer prefix", {"che"}, 3},
        {"same letter cycles", {"ccc"}, 4},
        {"case-insensitive", {"B"}, 1},
        {"after a pause starts anew", {"ch", "b"}, 1},
        {"no match keeps the selection", {"c", "x"}, 2},
        {"wraps around", {"cc", "a"}, 0},
    };
    // Items apple, banana, carrot, cherry, citron, damson. A repeated letter steps to the next
    // item with that initial (2, 3, 4), and a pause starts a new prefix. A letter matching nothing
    // leaves the selection, and a search from item 3 wraps round to apple at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form = NewForm();
        List = Make<TListBox>(Form, "L", Rect(0, 0, 150, 100));
        for (const char* s : {"apple", "banana", "carrot", "cherry", "citron", "damson"})
            List->GetItems()->Add(s);
        Form->Show();
        List->SetFocus();
        ProcessMessages();
        for (const std::string& t : c.typed) {
            // Two seconds on the manual clock end the previous search, while 100 ms between
            // characters keeps them in one prefix, so the search timeout must lie between the two.
            AdvanceClock(2000);
            for (char ch : t) {
                TypeText(std::string(1, ch));
                AdvanceClock(100);
            }
        }
        EXPECT_EQ(List->GetItemIndex(), c.expected);
        Untrack(Form);
        delete Form;
    }
}

TEST_F(ListBoxTest, ScrollBarWheelAndGeometryOfVisibleRows) {
    Build(100);
    int h = List->GetItemHeight();
    ASSERT_GT(h, 8);
    EXPECT_TRUE(List->GetScrollBarInfo(SB_VERT).Visible);
    // The range maximum is the last index, 99 for 100 items.
    EXPECT_EQ(List->GetScrollBarInfo(SB_VERT).Max, 99);
    // A page moves the top by the visible rows less one, from 0 to rows - 1.
    List->Perform(WM_VSCROLL, SB_PAGEDOWN);
    int rows = List->VisibleRows();
    EXPECT_EQ(List->GetTopIndex(), rows - 1);
    EXPECT_EQ(List->GetScrollBarInfo(SB_VERT).Pos, rows - 1);
    List->Perform(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(List->GetTopIndex(), 100 - rows);
    // A positive wheel delta of 120, one notch, scrolls up three rows.
    List->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
    EXPECT_EQ(List->GetTopIndex(), 100 - rows - 3);
    // From top 10, y = 1 is in item 10 and y = h + 1 in item 11, and item 12 starts two rows down
    // at 2h.
    List->SetTopIndex(10);
    EXPECT_EQ(List->ItemAtPos({5, 1}, true), 10);
    EXPECT_EQ(List->ItemAtPos({5, h + 1}, true), 11);
    TRect r = List->ItemRect(12);
    EXPECT_EQ(r.Top, 2 * h);
    EXPECT_EQ(r.Height(), h);
    EXPECT_EQ(List->ItemRect(9).Top, -h) << "rows above the top have negative positions";
    // At the end the last item is the last whole row; the part row below it holds no item.
    List->SetTopIndex(100);
    // A top index past the end is clamped to 100 - rows.
    EXPECT_EQ(List->GetTopIndex(), 100 - rows);
    EXPECT_EQ(List->ItemAtPos({5, List->ItemRect(99).Top + 1}, true), 99);
    EXPECT_EQ(List->ItemAtPos({5, List->ItemRect(99).Bottom}, true), -1);
    // With no items, ItemAtPos gives -1 with true and 0 with false, and the vertical bar is
    // hidden.
    List->GetItems()->Clear();
    EXPECT_EQ(List->ItemAtPos({5, 5}, true), -1);
    EXPECT_EQ(List->ItemAtPos({5, 5}, false), 0);
    EXPECT_FALSE(List->GetScrollBarInfo(SB_VERT).Visible);
}

TEST_F(ListBoxTest, ColumnsFlowDownThenAcross) {
    Build(20);
    // Two columns in 200 client pixels are 100 wide each. With four rows, items 0-3 fill the first
    // column and 4-7 the second. Item 5 is at column 1, row 1, so left 100 and top h, and the
    // point (150, 2h + 1) is item 6.
    List->SetColumns(2);
    List->SetClientSize(200, List->GetItemHeight() * 4);
    ProcessMessages();
    int h = List->GetItemHeight();
    EXPECT_EQ(List->VisibleRows(), 4);
    EXPECT_EQ(List->ItemRect(5).Left, 100);
    EXPECT_EQ(List->ItemRect(5).Top, h);
    EXPECT_EQ(List->ItemAtPos({150, h * 2 + 1}, true), 6);
    // Twenty items need five columns, more than the two shown, so a horizontal bar appears.
    EXPECT_TRUE(List->GetScrollBarInfo(SB_HORZ).Visible);
    List->SetFocus();
    // Right moves a whole column of four items: 0, 4, 8, 12. Item 12 is in column 3, so the view
    // scrolls until columns 2 and 3 show, with item 8 at the top.
    PressKey(VK_HOME);
    PressKey(VK_RIGHT);
    PressKey(VK_RIGHT);
    PressKey(VK_RIGHT);
    EXPECT_EQ(List->GetItemIndex(), 12);
    EXPECT_EQ(List->GetTopIndex(), 8) << "scrolled one column to the right";
}

TEST_F(ListBoxTest, SelectedRowsAreDrawnInTheHighlightColour) {
    Build(5);
    List->SetItemIndex(2);
    ProcessMessages();
    int y = List->ItemRect(2).Top + 1;
    // The pixel three from the client's right edge is read for the selected row 2 and the
    // unselected row 1.
    EXPECT_EQ(PixelAt(List, List->GetClientRect().Width() - 3, y), ScreenRGB(clHighlight));
    EXPECT_EQ(PixelAt(List, List->GetClientRect().Width() - 3, List->ItemRect(1).Top + 1),
              ScreenRGB(clWindow));
    // Some text pixels in the selected row are in the highlight text colour.
    EXPECT_TRUE(AnyPixelInRect(List, List->ItemRect(2), ScreenRGB(clHighlightText)));
    SaveSnapshot(SnapshotPath("listbox.png"));
}

// Records every owner-draw and measure call.
struct OwnerDrawRecorder {
    // One OnDrawItem call: the item index, its rectangle in client coordinates and the state
    // flags.
    struct Draw {
        int index;
        TRect rect;
        TOwnerDrawState state;
    };
    std::vector<Draw> draws;
    std::vector<int> measures;
    // Installs handlers that record each call. The draw handler paints the row itself with the
    // list's canvas, and the measure handler gives item i a height of 10 + 2i, for example 16 for
    // item 3.
    void Attach(TCustomListBox* l) {
        l->SetOnDrawItem(TDrawItemEvent([this](TWinControl* c, int index, TRect rect, TOwnerDrawState state) {
            draws.push_back({index, rect, state});
            auto* lb = static_cast<TCustomListBox*>(c);
            TCanvas* cv = lb->Canvas();
            cv->FillRect(rect);
            cv->TextOut(rect.Left + 2, rect.Top, lb->GetItems()->Strings(index));
        }));
        l->SetOnMeasureItem(TMeasureItemEvent([this](TWinControl*, int index, int& height) {
            measures.push_back(index);
            height = 10 + index * 2;
        }));
    }
    std::vector<int> DrawnIndexes() const {
        std::vector<int> v;
        for (const Draw& d : draws) v.push_back(d.index);
        return v;
    }
};

TEST_F(ListBoxTest, OwnerDrawFixedDrawsEachVisibleRowOnceAndOnlyChangedRowsAfterwards) {
    Form = NewForm();
    // A second focusable control, so the list can be shown without focus and its first draws carry
    // no state.
    auto* other = Make<TEdit>(Form, "E", Rect(200, 10, 300, 31));
    List = Make<TListBox>(Form, "L", Rect(10, 10, 160, 110));
    OwnerDrawRecorder rec;
    rec.Attach(List);
    List->SetStyle(lbOwnerDrawFixed);
    List->SetItemHeight(20);
    for (int i = 0; i < 10; ++i) List->GetItems()->Add("Row " + std::to_string(i));
    // OnMeasureItem is not called for the owner-draw fixed style.
    EXPECT_TRUE(rec.measures.empty()) << "fixed heights are never measured";
    Form->Show();
    other->SetFocus();
    ProcessMessages();
    // 96 client pixels / 20: four whole rows and a part of the fifth.
    EXPECT_EQ(rec.DrawnIndexes(), (std::vector<int>{0, 1, 2, 3, 4}));
    // Each row is drawn at its index times 20 and is 20 high, with no state flags since nothing is
    // selected or focused.
    for (size_t i = 0; i < rec.draws.size(); ++i) {
        EXPECT_EQ(rec.draws[i].rect.Top, static_cast<int>(i) * 20);
        EXPECT_EQ(rec.draws[i].rect.Height(), 20);
        EXPECT_TRUE(rec.draws[i].state.Empty());
    }
    rec.draws.clear();
    // Selecting item 1 repaints that row only, selected but not focused while the edit holds the
    // focus.
    List->SetItemIndex(1);
    ProcessMessages();
    ASSERT_EQ(rec.DrawnIndexes(), (std::vector<int>{1}));
    EXPECT_TRUE(rec.draws[0].state.Contains(odSelected));
    EXPECT_FALSE(rec.draws[0].state.Contains(odFocused));
    rec.draws.clear();
    List->SetFocus();
    ProcessMessages();
    ASSERT_EQ(rec.DrawnIndexes(), (std::vector<int>{1}));
    EXPECT_TRUE(rec.draws[0].state.Contains(odFocused));
    rec.draws.clear();
    // Moving down repaints the old row without selection, then the new one selected and focused.
    PressKey(VK_DOWN);
    ASSERT_EQ(rec.DrawnIndexes(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(rec.draws[0].state.Contains(odSelected));
    EXPECT_TRUE(rec.draws[1].state.Contains(odSelected));
    EXPECT_TRUE(rec.draws[1].state.Contains(odFocused));
    rec.draws.clear();
    // Disabling repaints rows, each with odDisabled.
    List->SetEnabled(false);
    ProcessMessages();
    ASSERT_FALSE(rec.draws.empty());
    for (auto& d : rec.draws) EXPECT_TRUE(d.state.Contains(odDisabled));
}

TEST_F(ListBoxTest, OwnerDrawVariableMeasuresEachItemOnceAndLaysThemOutByHeight) {
    Form = NewForm();
    List = Make<TListBox>(Form, "L", Rect(10, 10, 160, 110));
    OwnerDrawRecorder rec;
    rec.Attach(List);
    List->SetStyle(lbOwnerDrawVariable);
    for (int i = 0; i < 8; ++i) List->GetItems()->Add("Row " + std::to_string(i));
    // Each item is measured once, when it is added, in index order.
    EXPECT_EQ(rec.measures, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Heights 10, 12, 14, ...: item 3 starts at 10 + 12 + 14.
    EXPECT_EQ(List->ItemRect(3).Top, 36);
    EXPECT_EQ(List->ItemRect(3).Height(), 16);
    EXPECT_EQ(List->ItemAtPos({5, 37}, true), 3);
    EXPECT_EQ(List->ItemAtPos({5, 35}, true), 2);
    rec.measures.clear();
    // Inserting at 0 measures only the new item and gives it 10. The old items keep their heights
    // and move down one index, so the heights become 10, 10, 12, 14, 16, 18, 20, 22, 24.
    List->GetItems()->Insert(0, "new");
    EXPECT_EQ(rec.measures, (std::vector<int>{0})) << "only the new item is measured";
    Form->Show();
    ProcessMessages();
    // 96 pixels: 10 + 10 + 12 + 14 + 16 + 18 = 80, the next (20 high) is partly visible.
    EXPECT_EQ(rec.DrawnIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    List->SetFocus();
    PressKey(VK_END);
    // Nine items after the insert, so End selects index 8.
    EXPECT_EQ(List->GetItemIndex(), 8);
    // The last rows fit exactly from the new top index: 22 + 20 + 18 + 16 = 76 <= 96 < 76 + 14.
    EXPECT_EQ(List->GetTopIndex(), 5);
}

TEST_F(ListBoxTest, FormFileRoundTripKeepsItemsAndProperties) {
    Form = NewForm();
    Form->SetName("ListForm");
    List = Make<TListBox>(Form, "List1", Rect(8, 8, 120, 100));
    // The quoted entry keeps its space inside one item, three items in all.
    List->GetItems()->SetCommaText("one,two,\"three four\"");
    List->SetMultiSelect(true);
    List->SetColumns(2);
    List->SetStyle(lbOwnerDrawFixed);
    List->SetItemHeight(18);
    // Sorted is set after the items, so they are reordered here.
    List->SetSorted(true);
    std::string text = WriteComponent(Form);
    // The item with a space is written in single quotes.
    EXPECT_NE(text.find("ItemHeight = 18"), std::string::npos);
    EXPECT_NE(text.find("'three four'"), std::string::npos);
    // Published order: Columns before ItemHeight before Items before MultiSelect before Sorted and Style.
    size_t c = text.find("    Columns ="), ih = text.find("    ItemHeight ="),
           it = text.find("    Items.Strings"), ms = text.find("    MultiSelect ="),
           so = text.find("    Sorted ="), st = text.find("    Style =");
    // The written text is printed when the order check fails.
    EXPECT_TRUE(c < ih && ih < it && it < ms && ms < so && so < st) << text;
    TForm* copy = NewForm();
    std::string renamed = text;
    ReadComponentText(text, copy);
    auto* l2 = dynamic_cast<TListBox*>(copy->FindComponent("List1"));
    ASSERT_NE(l2, nullptr);
    // The items come back sorted, and the comma text quotes the entry with a space.
    EXPECT_EQ(l2->GetItems()->GetCommaText(), "one,\"three four\",two");
    EXPECT_TRUE(l2->GetMultiSelect());
    EXPECT_EQ(l2->GetColumns(), 2);
    EXPECT_EQ(l2->GetStyle(), lbOwnerDrawFixed);
    EXPECT_EQ(l2->GetItemHeight(), 18);
    EXPECT_TRUE(l2->GetSorted());
    // Writing the read copy gives the same text back, character for character.
    EXPECT_EQ(WriteComponent(copy), text);
}

} // namespace
} // namespace qel
