// Combo boxes: selection in code without notifications, keyboard selection without dropping, the
// drop-down list opened, tracked and closed by a choice, an outside click or Escape, the edit part,
// owner-drawn items and form files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/combobox.h"
#include "platform/core/filer.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// COLORREF keeps red in the low byte (0x00BBGGRR). This turns it into 0xRRGGBB, the order PixelAt
// returns. For example, 0x00336699 becomes 0x996633. The colour passes through ColorToColorRef
// first.
uint32_t ScreenRGB(TColor c) {
    COLORREF r = ColorToColorRef(c);
    return ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
}

// A fixture holding one form with a combo box and a button. Log records each combo event as a
// string in firing order. OtherClicks counts clicks that reach Other.
struct ComboTest : ControlsTest {
    TForm* Form = nullptr;
    TComboBox* Combo = nullptr;
    TButton* Other = nullptr;
    std::vector<std::string> Log;
    int OtherClicks = 0;
    // Each call overwrites Form and Combo. A table test must Untrack and delete the previous form
    // before calling Build again. The items are named "Item 0", "Item 1" and so on.
    void Build(TComboBoxStyle style, int count = 20) {
        Form = NewForm();
        Form->SetBounds(50, 50, 400, 300);
        Combo = Make<TComboBox>(Form, "Combo1", Rect(10, 10, 160, 31));
        Combo->SetStyle(style);
        for (int i = 0; i < count; ++i) Combo->GetItems()->Add("Item " + std::to_string(i));
        Other = Make<TButton>(Form, "Other", Rect(250, 200, 325, 225));
        Other->SetOnClick(TNotifyEvent([this](TObject*) { ++OtherClicks; }));
        // The change entry records the text as it is when the event fires, so the tests check both
        // the order and the text.
        Combo->SetOnChange(TNotifyEvent([this](TObject*) { Log.push_back("change " + Combo->GetText()); }));
        Combo->SetOnClick(TNotifyEvent([this](TObject*) { Log.push_back("click"); }));
        Combo->SetOnSelect(TNotifyEvent(
            [this](TObject*) { Log.push_back("select " + std::to_string(Combo->GetItemIndex())); }));
        Combo->SetOnDropDown(TNotifyEvent([this](TObject*) { Log.push_back("dropdown"); }));
        Combo->SetOnCloseUp(TNotifyEvent([this](TObject*) { Log.push_back("closeup"); }));
        Form->Show();
        ProcessMessages();
    }
    bool ListShown() {
        TComboListBox* l = Combo->ListBox();
        // HandleAllocated is checked first, so asking whether the list is shown does not create
        // its window.
        return l->HandleAllocated() && IsWindowVisible(l->Handle());
    }
    void ClickButton() {
        TRect b = Combo->ButtonRect();
        // Clicks the centre of the drop-down button.
        ClickControl(Combo, b.Left + b.Width() / 2, b.Top + b.Height() / 2);
    }
};

TEST_F(ComboTest, SelectionInCodeFiresNothingAndSetsTheText) {
    Build(csDropDownList, 5);
    Combo->SetItemIndex(3);
    EXPECT_EQ(Combo->GetText(), "Item 3");
    // A matching text, even in another case, picks the item. In list style, an unknown text clears
    // both the index and the text.
    Combo->SetText("item 1");
    EXPECT_EQ(Combo->GetItemIndex(), 1) << "the text picks the item, ignoring case";
    Combo->SetText("not an item");
    EXPECT_EQ(Combo->GetItemIndex(), -1);
    EXPECT_EQ(Combo->GetText(), "");
    Combo->SetItemIndex(99);
    EXPECT_EQ(Combo->GetItemIndex(), -1);
    // None of the selections made in code fired an event.
    EXPECT_TRUE(Log.empty());
    Combo->SetItemIndex(2);
    // Deleting an item before the selection shifts the index from 2 to 1. Deleting the selected
    // item clears the selection.
    Combo->GetItems()->Delete(0);
    EXPECT_EQ(Combo->GetItemIndex(), 1) << "the selection follows its item";
    Combo->GetItems()->Delete(1);
    EXPECT_EQ(Combo->GetItemIndex(), -1);
    EXPECT_EQ(Combo->GetText(), "");
}

TEST_F(ComboTest, KeysSelectWithoutDroppingTable) {
    struct Case {
        const char* name;
        TComboBoxStyle style;
        std::vector<std::pair<int, TShiftState>> keys;
        int itemIndex;
        std::vector<std::string> log;
    };
    // Each key that moves the selection fires change, then click, then select. Up on item 0 adds
    // nothing, and neither does Down on the last item.
    const Case cases[] = {
        {"down from none", csDropDownList, {{VK_DOWN, {}}}, 0, {"change Item 0", "click", "select 0"}},
        {"down down up",
         csDropDownList,
         {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_UP, {}}},
         0,
         {"change Item 0", "click", "select 0", "change Item 1", "click", "select 1", "change Item 0",
          "click", "select 0"}},
        {"end", csDropDownList, {{VK_END, {}}}, 19, {"change Item 19", "click", "select 19"}},
        {"up at the top does nothing",
         csDropDownList,
         {{VK_HOME, {}}, {VK_UP, {}}},
         0,
         {"change Item 0", "click", "select 0"}},
        {"edit style arrows",
         csDropDown,
         {{VK_DOWN, {}}, {VK_DOWN, {}}},
         1,
         {"change Item 0", "click", "select 0", "change Item 1", "click", "select 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.style);
        Combo->SetFocus();
        ProcessMessages();
        // The log is cleared after focusing, so only the key events are compared.
        Log.clear();
        for (auto& [k, s] : c.keys) PressKey(k, s);
        EXPECT_EQ(Combo->GetItemIndex(), c.itemIndex);
        EXPECT_FALSE(Combo->GetDroppedDown());
        EXPECT_FALSE(ListShown());
        EXPECT_EQ(Log, c.log);
        // The form is removed from the harness's tracking before it is deleted.
        Untrack(Form);
        delete Form;
        Log.clear();
    }
}

TEST_F(ComboTest, DropDownTracksTheMouseAndAClickChooses) {
    Build(csDropDownList);
    Combo->SetItemIndex(1);
    ClickControl(Combo, 20, 10);
    ASSERT_TRUE(Combo->GetDroppedDown());
    ASSERT_TRUE(ListShown());
    EXPECT_EQ(Log, (std::vector<std::string>{"dropdown"}));
    TComboListBox* list = Combo->ListBox();
    // The open list takes the mouse capture, so even a click outside it goes to the list.
    EXPECT_EQ(GetCapture(), list->Handle());
    // Under the combo box, as wide, eight rows high.
    TRect dropped = Combo->DroppedRect();
    TPoint origin = Combo->ClientToScreen({0, 0});
    EXPECT_EQ(dropped.Left, origin.X);
    EXPECT_EQ(dropped.Top, origin.Y + Combo->GetHeight());
    EXPECT_EQ(dropped.Width(), Combo->GetWidth());
    EXPECT_EQ(list->VisibleRows(), 8);
    // The list's highlight starts on the combo box's current item.
    EXPECT_EQ(list->GetItemIndex(), 1);
    ProcessMessages();
    // The open list shows its rows, the chosen one highlighted.
    EXPECT_EQ(PixelAt(list, list->GetClientRect().Width() - 3, list->ItemRect(1).Top + 1),
              ScreenRGB(clHighlight));
    EXPECT_EQ(PixelAt(list, list->GetClientRect().Width() - 3, list->ItemRect(2).Top + 1),
              ScreenRGB(clWindow));
    SaveSnapshot(SnapshotPath("combobox_dropped.png"));
    // Hovering highlights, the combo box keeps its item until the click.
    int h = list->GetItemHeight();
    // Row n starts at n*h, so y = 4*h+2 falls in row 4. With h = 16, that is y 66, inside 64..79.
    MouseMoveTo(list, 10, 4 * h + 2);
    EXPECT_EQ(list->GetItemIndex(), 4);
    EXPECT_EQ(Combo->GetItemIndex(), 1);
    MouseMoveTo(list, 10, 5 * h + 2);
    EXPECT_EQ(list->GetItemIndex(), 5);
    ClickControl(list, 10, 5 * h + 2);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(Combo->GetItemIndex(), 5);
    EXPECT_EQ(Combo->GetText(), "Item 5");
    EXPECT_EQ(GetCapture(), nullptr);
    // Choosing by click fires dropdown, then change, click, select, and closeup last.
    EXPECT_EQ(Log, (std::vector<std::string>{"dropdown", "change Item 5", "click", "select 5", "closeup"}));
    EXPECT_TRUE(Combo->Focused());
}

TEST_F(ComboTest, PressDragAndReleaseOnAnItemChooses) {
    Build(csDropDownList);
    ClickControl(Combo, 20, 10);
    Log.clear();
    ClickButton(); // a second press on the button closes the list
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Log, (std::vector<std::string>{"closeup"}));
    Log.clear();
    TRect b = Combo->ButtonRect();
    // A press on the button drops the list at once, without waiting for the release.
    MouseDown(Combo, b.Left + 2, b.Top + 2);
    ASSERT_TRUE(Combo->GetDroppedDown());
    TComboListBox* list = Combo->ListBox();
    int h = list->GetItemHeight();
    MouseMoveTo(list, 10, 2 * h + 3);
    // Releasing over row 2 after the drag chooses it, with no separate click.
    MouseUp(list, 10, 2 * h + 3);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetItemIndex(), 2);
    // Pressing and releasing on the button leaves the list open.
    MouseDown(Combo, b.Left + 2, b.Top + 2);
    MouseUp(Combo, b.Left + 2, b.Top + 2);
    EXPECT_TRUE(Combo->GetDroppedDown());
}

TEST_F(ComboTest, CloseWithoutChoiceTable) {
    // The ways tested to close the list without choosing an item.
    enum How { OutsideClick, Escape, ClickOnFace, FocusElsewhere, CaptureTaken };
    struct Case {
        const char* name;
        How how;
        bool otherClicked;
    };
    const Case cases[] = {
        {"click outside", OutsideClick, false},
        {"escape", Escape, false},
        {"click on the combo box", ClickOnFace, false},
        {"focus moves away", FocusElsewhere, false},
        {"someone takes the capture", CaptureTaken, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(csDropDownList);
        Combo->SetItemIndex(3);
        Combo->SetFocus();
        // Alt+Down drops the list.
        PressKey(VK_DOWN, {ssAlt});
        ASSERT_TRUE(Combo->GetDroppedDown());
        // The arrows move the highlight only.
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        // The highlight moved from 3 to 5, while the combo box still holds 3.
        EXPECT_EQ(Combo->ListBox()->GetItemIndex(), 5);
        EXPECT_EQ(Combo->GetItemIndex(), 3);
        switch (c.how) {
        case OutsideClick: ClickControl(Other, 10, 10); break;
        case Escape: PressKey(VK_ESCAPE); break;
        case ClickOnFace: ClickControl(Combo, 20, 10); break;
        case FocusElsewhere: Other->SetFocus(); break;
        case CaptureTaken:
            // Other takes the capture from the list and then releases it. Losing the capture
            // closes the list.
            SetCapture(Other->Handle());
            ReleaseCapture();
            break;
        }
        ProcessMessages();
        EXPECT_FALSE(Combo->GetDroppedDown());
        EXPECT_FALSE(ListShown());
        EXPECT_EQ(Combo->GetItemIndex(), 3);
        // The highlight is reset to the combo box's item, so the moves made while open are thrown
        // away.
        EXPECT_EQ(Combo->ListBox()->GetItemIndex(), 3);
        EXPECT_EQ(Log, (std::vector<std::string>{"dropdown", "closeup"}));
        // What the list covered is painted again.
        EXPECT_EQ(PixelAt(Form, 60, Combo->GetTop() + Combo->GetHeight() + 30), ScreenRGB(Form->GetColor()));
        EXPECT_EQ(OtherClicks, c.otherClicked ? 1 : 0) << "the click that closes the list is used up";
        // The list gives up the mouse capture when it closes.
        EXPECT_NE(GetCapture(), Combo->ListBox()->Handle());
        Untrack(Form);
        delete Form;
        Log.clear();
        OtherClicks = 0;
    }
}

TEST_F(ComboTest, KeyboardOpensMovesAndChooses) {
    Build(csDropDownList);
    Combo->SetFocus();
    // F4 drops the list.
    PressKey(VK_F4);
    ASSERT_TRUE(Combo->GetDroppedDown());
    PressKey(VK_DOWN);
    PressKey(VK_NEXT);
    // Down and PageDown move only the highlight, reaching item 7. Enter then makes it the
    // selection, with the full event sequence.
    EXPECT_EQ(Combo->ListBox()->GetItemIndex(), 7);
    EXPECT_GE(Combo->ListBox()->GetTopIndex(), 0);
    PressKey(VK_RETURN);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetItemIndex(), 7);
    EXPECT_EQ(Log, (std::vector<std::string>{"dropdown", "change Item 7", "click", "select 7", "closeup"}));
    // Typing a letter picks the next item that starts with it.
    Combo->GetItems()->Add("Zebra");
    // In list style, typing a letter selects the next item starting with it.
    TypeText("z");
    EXPECT_EQ(Combo->GetText(), "Zebra");
}

TEST_F(ComboTest, ListOpensAboveWhenItWouldLeaveTheScreen) {
    Build(csDropDownList);
    // The form is moved low on the screen so the list cannot fit below the combo box.
    Form->SetBounds(50, 768 - 80, 400, 80);
    ProcessMessages();
    Combo->SetDroppedDown(true);
    ASSERT_TRUE(Combo->GetDroppedDown());
    TPoint origin = Combo->ClientToScreen({0, 0});
    // The list's bottom edge touches the combo box's top edge.
    EXPECT_EQ(Combo->DroppedRect().Bottom, origin.Y);
    Combo->SetDroppedDown(false);
    EXPECT_FALSE(ListShown());
}

TEST_F(ComboTest, OnDropDownMayFillTheListAndDropDownCountLimitsIt) {
    Build(csDropDownList, 0);
    Combo->SetDropDownCount(4);
    // The handler runs before the list is sized, so the rows it adds count. DropDownCount then
    // caps the six items at four visible rows.
    Combo->SetOnDropDown(TNotifyEvent([this](TObject*) {
        if (Combo->GetItems()->Count() == 0)
            for (const char* s : {"a", "b", "c", "d", "e", "f"}) Combo->GetItems()->Add(s);
    }));
    Combo->SetDroppedDown(true);
    EXPECT_EQ(Combo->ListBox()->VisibleRows(), 4);
    // For example, an item height of 16 gives 4*16+2 = 66.
    EXPECT_EQ(Combo->DroppedRect().Height(), 4 * Combo->GetItemHeight() + 2);
}

TEST_F(ComboTest, EditStyleTypingCharCaseAndMaxLength) {
    Build(csDropDown, 3);
    Combo->SetCharCase(ecUpperCase);
    Combo->SetMaxLength(6);
    Combo->SetFocus();
    ProcessMessages();
    // The text is upper-cased, and MaxLength 6 drops the trailing x. The result, "ITEM 1", matches
    // item 1 ignoring case.
    TypeText("item 1x");
    EXPECT_EQ(Combo->GetText(), "ITEM 1");
    EXPECT_EQ(Combo->GetItemIndex(), 1) << "the text names an item";
    EXPECT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "change ITEM 1");
    Combo->SetText("free text");
    EXPECT_EQ(Combo->GetItemIndex(), -1);
    // The button drops the list; the edit keeps the focus.
    ClickButton();
    EXPECT_TRUE(Combo->GetDroppedDown());
    EXPECT_TRUE(Combo->Focused());
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(Combo->GetDroppedDown());
}

TEST_F(ComboTest, SimpleStyleShowsItsListAndClicksChoose) {
    // In simple style the list is a child of the combo box and is always shown. There is no
    // button, and SetDroppedDown(true) has no effect.
    Build(csSimple, 6);
    Combo->SetBounds(10, 10, 150, 120);
    ProcessMessages();
    TComboListBox* list = Combo->ListBox();
    EXPECT_EQ(list->GetParent(), Combo);
    EXPECT_TRUE(list->Showing());
    EXPECT_TRUE(Combo->ButtonRect().IsEmpty());
    ClickControl(list, 10, list->ItemRect(2).Top + 2);
    EXPECT_EQ(Combo->GetItemIndex(), 2);
    EXPECT_EQ(Combo->GetText(), "Item 2");
    EXPECT_EQ(Log, (std::vector<std::string>{"change Item 2", "click", "select 2"}));
    Combo->SetDroppedDown(true);
    EXPECT_FALSE(Combo->GetDroppedDown());
}

TEST_F(ComboTest, OwnerDrawnComboBoxesGetTheDrawAndMeasureCalls) {
    Build(csOwnerDrawFixed, 0);
    struct Draw {
        int index;
        TOwnerDrawState state;
    };
    std::vector<Draw> draws;
    std::vector<int> measures;
    Combo->SetOnDrawItem(TDrawItemEvent([&](TWinControl*, int index, TRect rect, TOwnerDrawState state) {
        draws.push_back({index, state});
        Combo->Canvas()->FillRect(rect);
    }));
    Combo->SetOnMeasureItem(TMeasureItemEvent([&](TWinControl*, int index, int& height) {
        measures.push_back(index);
        // Heights are used only with variable-height styles: item i measures 14+i.
        height = 14 + index;
    }));
    Combo->SetItemHeight(18);
    for (int i = 0; i < 12; ++i) Combo->GetItems()->Add("Row " + std::to_string(i));
    EXPECT_TRUE(measures.empty()) << "fixed heights are never measured";
    Combo->SetItemIndex(2);
    draws.clear();
    Combo->Repaint();
    ProcessMessages();
    // A repaint of the closed combo box draws only the edit part, once, for the selected item.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].index, 2);
    EXPECT_TRUE(draws[0].state.Contains(odComboBoxEdit));
    // The combo box is 8 pixels taller than the item height.
    EXPECT_EQ(Combo->GetHeight(), 18 + 8);
    draws.clear();
    Combo->SetDroppedDown(true);
    ProcessMessages();
    std::vector<int> listed;
    for (const Draw& d : draws)
        if (!d.state.Contains(odComboBoxEdit)) listed.push_back(d.index);
    // Dropping the list draws the eight visible rows, 0 through 7.
    EXPECT_EQ(listed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (const Draw& d : draws)
        if (d.index == 2 && !d.state.Contains(odComboBoxEdit)) {
            EXPECT_TRUE(d.state.Contains(odSelected));
        }
    Combo->SetDroppedDown(false);
    Combo->SetStyle(csOwnerDrawVariable);
    // Switching to variable heights measures all 12 items. After that, an added item is the only
    // one measured.
    EXPECT_EQ(measures.size(), 12u) << "switching to variable heights measures every item once";
    measures.clear();
    Combo->GetItems()->Add("Row 12");
    EXPECT_EQ(measures, (std::vector<int>{12}));
    // Row 3 starts below rows 0..2, whose heights are 14, 15 and 16, so its top is 45.
    EXPECT_EQ(Combo->ListBox()->ItemRect(3).Top, 14 + 15 + 16);
}

TEST_F(ComboTest, FormFileRoundTripAppliesItemIndexAfterTheItems) {
    Build(csDropDownList, 4);
    Form->SetName("ComboForm");
    Combo->SetItemIndex(2);
    Combo->SetDropDownCount(5);
    // The checks below find where each property is written in the form text.
    std::string text = WriteComponent(Form);
    size_t style = text.find("Style = csDropDownList"), index = text.find("ItemIndex = 2"),
           items = text.find("Items.Strings");
    ASSERT_NE(style, std::string::npos) << text;
    ASSERT_NE(index, std::string::npos) << text;
    ASSERT_NE(items, std::string::npos) << text;
    EXPECT_LT(style, index);
    EXPECT_LT(index, items) << "Items are written last, ItemIndex waits for them when read";
    TForm* copy = NewForm();
    ReadComponentText(text, copy);
    auto* c2 = dynamic_cast<TComboBox*>(copy->FindComponent("Combo1"));
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->GetItemIndex(), 2);
    EXPECT_EQ(c2->GetText(), "Item 2");
    EXPECT_EQ(c2->GetDropDownCount(), 5);
    // Writing the copy that was read back gives the same text.
    EXPECT_EQ(WriteComponent(copy), text);
}

} // namespace
} // namespace qel
