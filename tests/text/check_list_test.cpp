// The check list box: toggling rules, the veto, states kept by text, colours, glyph pixels, styles,
// validation; the synchronised partner and printing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/core/filer.h"
#include "platform/printer/printers.h"
#include "tests/platform/controls/harness.h"
#include "text/check_list.h"
#include "text/list_glyphs.h"

namespace qel {
namespace {

// Each test starts with a shown list of five items, "zero" to "four".
class CheckListTest : public ControlsTest {
protected:
    void SetUp() override {
        form = NewForm();
        list = Make<TqelCheckListBox>(form, "list", TRect(10, 10, 210, 150));
        list->GetItems()->SetCommaText("zero,one,two,three,four");
        form->Show();
        ProcessMessages();
    }
    // The centre of an item's text (or of its glyph).
    TPoint ItemPoint(int i, bool glyph = false) {
        TRect r = list->ItemRect(i);
        if (glyph) {
            TRect g = list->GlyphRectOf(r);
            return {(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
        }
        // The text point is 20 pixels in from the right edge, away from the glyph, which sits at
        // the left by default.
        return {r.Right - 20, (r.Top + r.Bottom) / 2};
    }
    // Each click first moves the clock on so that two clicks are never taken as a double click.
    // With Shift, the down and up messages are sent directly with MK_SHIFT in their key flags.
    void Click(int i, TShiftState shift = {}, bool glyph = false) {
        AdvanceClock(1000);
        TPoint p = ItemPoint(i, glyph);
        if (shift.Contains(ssShift)) {
            list->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, PointToLParam(p.X, p.Y));
            list->Perform(WM_LBUTTONUP, MK_SHIFT, PointToLParam(p.X, p.Y));
        } else {
            ClickControl(list, p.X, p.Y);
        }
    }
    // One character per item; for example, only item 3 checked gives "00010".
    std::string Checked() {
        std::string s;
        for (int i = 0; i < list->Count(); ++i) s += list->GetChecked(i) ? '1' : '0';
        return s;
    }
    TForm* form = nullptr;
    TqelCheckListBox* list = nullptr;
};

// Multi-select toggles each click: 1 on, 3 on, 1 off gives "00010". Single mode acts as radio
// buttons, and a second click on the checked item keeps it checked. An extended shift range
// toggles items 1 to 3, so item 1 turns off and items 2 and 3 turn on. With chShiftRange but no
// Shift, each click toggles one item.
TEST_F(CheckListTest, ToggleTable) {
    struct Case {
        const char* name;
        TqelCheckOptions options;
        std::vector<std::pair<int, bool>> clicks; // item, with Shift
        std::string expected;
    } cases[] = {
        {"multi: clicks toggle", {chClick, chMultiSelect}, {{1, false}, {3, false}, {1, false}}, "00010"},
        {"single: radio", {chClick}, {{1, false}, {3, false}}, "00010"},
        {"single: same item stays", {chClick}, {{2, false}, {2, false}}, "00100"},
        {"double click option: single clicks do nothing", {chDblClick, chMultiSelect}, {{1, false}}, "00000"},
        {"extended: a shift range toggles", {chClick, chExtendedSelect}, {{1, false}, {3, true}}, "00110"},
        {"shift range option without shift: one item",
         {chClick, chExtendedSelect, chShiftRange},
         {{1, false}, {3, false}},
         "01010"},
        {"shift range option with shift",
         {chClick, chExtendedSelect, chShiftRange},
         {{1, false}, {3, true}},
         "00110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options are reset to a fixed set first because the setter's result depends on the
        // previous options (see OptionsSetter), so every case starts from the same state.
        list->SetOptions({chSpaceKey});
        list->SetOptions(c.options);
        // Checks and selection left by the previous case are cleared so they cannot leak into this
        // one.
        list->ClearStates();
        list->ClearSelection();
        for (auto [item, shift] : c.clicks) Click(item, shift ? TShiftState{ssShift} : TShiftState{});
        EXPECT_EQ(Checked(), c.expected);
    }
}

// chExtendedSelect also turns on chMultiSelect and the MultiSelect property. After the shift
// range, only the clicked item 3 stays selected.
TEST_F(CheckListTest, ExtendedRangeDeselectsAllButTheClickedItem) {
    list->SetOptions({chClick, chExtendedSelect});
    EXPECT_TRUE(list->GetOptions().Contains(chMultiSelect));
    EXPECT_TRUE(list->GetMultiSelect());
    Click(1);
    Click(3, {ssShift});
    EXPECT_EQ(Checked(), "00110"); // item 1 toggled on by its own click, then off with the range
    EXPECT_FALSE(list->GetSelected(1));
    EXPECT_FALSE(list->GetSelected(2));
    EXPECT_TRUE(list->GetSelected(3));
}

// With chClickGlyph only glyph clicks toggle. A disabled item ignores clicks, but SetChecked still
// changes it.
TEST_F(CheckListTest, GlyphClicksAndDisabledItems) {
    list->SetOptions({chClickGlyph, chMultiSelect});
    Click(1);
    EXPECT_EQ(Checked(), "00000"); // on the text: nothing
    Click(1, {}, true);
    EXPECT_EQ(Checked(), "01000");
    list->SetDisabled(2, true);
    Click(2, {}, true);
    EXPECT_EQ(Checked(), "01000");
    list->SetChecked(2, true); // code may still check it
    EXPECT_EQ(Checked(), "01100");
}

// Space toggles the current item in multi mode and makes it the only checked item in single mode.
// With no current item, the first item is checked, and without chSpaceKey nothing happens.
TEST_F(CheckListTest, SpaceKeyToggles) {
    struct Case {
        const char* name;
        TqelCheckOptions options;
        int current;
        std::string before, expected;
    } cases[] = {
        {"multi toggles the current item", {chSpaceKey, chMultiSelect}, 2, "00000", "00100"},
        {"multi toggles it off again", {chSpaceKey, chMultiSelect}, 2, "00100", "00000"},
        {"single makes it the only one", {chSpaceKey}, 3, "01000", "00010"},
        {"no current item: the first", {chSpaceKey, chMultiSelect}, -1, "00000", "10000"},
        {"without the option nothing", {chMultiSelect}, 2, "00000", "00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetOptions(c.options);
        list->ClearStates();
        for (int i = 0; i < 5; ++i)
            if (c.before[static_cast<size_t>(i)] == '1') list->SetChecked(i, true);
        // An index of -1 leaves the list with no current item.
        list->SetItemIndex(c.current);
        list->SetFocus();
        ProcessMessages();
        PressKey(VK_SPACE);
        EXPECT_EQ(Checked(), c.expected);
    }
}

// The handler gets the index and the proposed value by reference. Flipping the value for index 2
// vetoes every change there. Each recorded pair is the value proposed before the handler changed
// it.
TEST_F(CheckListTest, OnCheckVetoAndEqualTexts) {
    list->SetOptions({chClick, chMultiSelect});
    std::vector<std::pair<int, bool>> calls;
    list->SetOnCheck([&](TObject*, int index, bool& value) {
        calls.push_back({index, value});
        if (index == 2) value = !value;
    });
    Click(2);
    Click(2);
    EXPECT_EQ(Checked(), "00000");
    Click(1);
    EXPECT_EQ(Checked(), "01000");
    // Item 2 proposes true twice because the first change was vetoed and the item stayed
    // unchecked.
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{2, true}, {2, true}, {1, true}}));
    list->SetOnCheck(nullptr);

    // States are kept by text, so checking item 0 "same" also shows item 2 as checked, and
    // unchecking item 2 clears both.
    list->GetItems()->SetCommaText("same,other,same");
    list->SetChecked(0, true);
    EXPECT_EQ(Checked(), "101");
    list->SetChecked(2, false);
    EXPECT_EQ(Checked(), "000");
    // Deleting one of two equal texts keeps the other's state.
    list->SetChecked(0, true);
    // After the first "same" is deleted, the list is "other,same" and the remaining "same" keeps
    // its check. Deleting it leaves no checked text.
    list->GetItems()->Delete(0);
    EXPECT_EQ(Checked(), "01");
    list->GetItems()->Delete(1);
    EXPECT_EQ(list->GetCheckedItems()->Count(), 0);
}

// When two conflicting options are set together, the one newly added wins: Click over DblClick,
// ClickGlyph over Click. ExtendedSelect brings in MultiSelect.
TEST_F(CheckListTest, OptionsSetter) {
    struct Case {
        TqelCheckOptions before, set, expected;
    } cases[] = {
        {{chDblClick}, {chClick, chDblClick}, {chClick}},
        {{chClick}, {chClick, chClickGlyph}, {chClickGlyph}},
        {{chClick}, {chClick, chExtendedSelect}, {chClick, chExtendedSelect, chMultiSelect}},
        {{chClick, chMultiSelect}, {chClick}, {chClick}},
    };
    for (const Case& c : cases) {
        list->SetOptions(c.before);
        list->SetOptions(c.set);
        EXPECT_EQ(list->GetOptions().Bits(), c.expected.Bits()) << c.set.Bits();
    }
    // Leaving multi-check with several checked keeps the current item's check only.
    list->SetOptions({chClick, chMultiSelect});
    list->SetChecked(1, true);
    list->SetChecked(3, true);
    list->SetDisabled(4, true);
    list->SetItemIndex(3);
    // Leaving multi-check with items 1 and 3 checked keeps only current item 3. Disabled states
    // are cleared as well, so item 4 is enabled again.
    list->SetOptions({chClick});
    EXPECT_EQ(Checked(), "00010");
    EXPECT_FALSE(list->GetDisabled(4));
}

// An unknown text makes SetCheckedItems throw EListError and leaves the earlier state untouched;
// the same applies to disabled items. Valid texts check their items whatever the list order. In
// one-of-many mode only the first listed text, "three", is checked.
TEST_F(CheckListTest, CheckedItemsValidation) {
    TStringList bad;
    bad.SetCommaText("one,nope");
    list->SetChecked(0, true);
    try {
        list->SetCheckedItems(&bad);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "Value does not exist in Items");
    }
    EXPECT_EQ(Checked(), "10000"); // unchanged
    EXPECT_THROW(list->SetDisabledItems(&bad), EListError);
    EXPECT_EQ(list->GetDisabledItems()->Count(), 0);
    TStringList good;
    good.SetCommaText("three,one");
    list->SetCheckedItems(&good);
    EXPECT_EQ(Checked(), "01010");
    list->SetOptions({chClick});
    list->ClearStates();
    list->SetCheckedItems(&good); // one-of-many keeps the first only
    EXPECT_EQ(Checked(), "00010");
}

TEST_F(CheckListTest, CheckedColourAndHighlight) {
    list->SetCheckedColorChange(false);
    list->SetCheckedColor(clRed);
    list->SetChecked(1, true);
    list->SetChecked(2, true);
    list->SetItemIndex(2);
    ProcessMessages();
    // Counts pixels of one exact colour inside an item's text rectangle.
    auto count = [&](int i, uint32_t rgb) {
        TRect r = list->TextRectOf(list->ItemRect(i));
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) n += PixelAt(list, x, y) == rgb;
        return n;
    };
    uint32_t red = ColorRefToPixel(ColorRef(clRed));
    uint32_t hiText = ColorRefToPixel(ColorRef(clHighlightText));
    EXPECT_GT(count(1, red), 5); // checked, not selected: red text
    EXPECT_EQ(count(2, red), 0); // selected: highlight text instead
    EXPECT_GT(count(2, hiText), 5);
    EXPECT_EQ(count(0, red), 0); // unchecked
    // With CheckedColorChange the font colour wins.
    list->SetCheckedColorChange(true);
    EXPECT_EQ(list->GetCheckedColor(), list->GetFont()->GetColor());
    list->GetFont()->SetColor(clBlue);
    EXPECT_EQ(list->GetCheckedColor(), clBlue);
}

TEST_F(CheckListTest, GlyphPreparationReplacesGroundAndMark) {
    // A 4 x 2 glyph: grey, magenta and a third colour in each cell.
    TBitmap g(4, 2);
    // Pixels are written straight into scan lines as 32-bit values.
    auto set = [&](int x, int y, uint32_t p) { static_cast<uint32_t*>(g.ScanLine(y))[x] = p; };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) set(x, y, 0x808080);
    set(0, 0, 0xFF00FF);
    set(1, 1, 0x123456);
    list->SetColor(clYellow);
    list->SetGlyphForeColor(clGreen);
    // The 4 x 2 glyph splits into two 2 x 2 cells. The cache is twice as tall: the top rows draw
    // the magenta mark in the fore colour, and the lower rows draw it in clGrayText. Grey ground
    // becomes the list colour, and the third colour is copied unchanged (from (1, 1) to (1, 3)).
    list->SetGlyph(&g);
    EXPECT_EQ(list->GetGlyphStyle(), csCustom);
    EXPECT_EQ(list->CellSize().cx, 2);
    EXPECT_EQ(list->CellSize().cy, 2);
    TBitmap* cache = list->GlyphCache();
    ASSERT_EQ(cache->GetWidth(), 4);
    ASSERT_EQ(cache->GetHeight(), 4);
    // The top byte is masked off so only the RGB value is compared.
    auto px = [&](int x, int y) { return static_cast<uint32_t*>(cache->ScanLine(y))[x] & 0xFFFFFF; };
    uint32_t yellow = ColorRefToPixel(ColorRef(clYellow)), green = ColorRefToPixel(ColorRef(clGreen));
    uint32_t grey = ColorRefToPixel(ColorRef(clGrayText));
    EXPECT_EQ(px(0, 0), green);
    EXPECT_EQ(px(0, 2), grey);
    EXPECT_EQ(px(1, 0), yellow);
    EXPECT_EQ(px(1, 3), 0x123456u);
    EXPECT_EQ(px(3, 1), yellow);
    // Changing the colour prepares again and keeps the style.
    list->SetColor(clWhite);
    // Changing the list colour prepares the cache again, so the ground becomes white at once.
    EXPECT_EQ(px(1, 0), 0xFFFFFFu);
    EXPECT_EQ(list->GetGlyphStyle(), csCustom);
    // A built-in style afterwards loads its bitmap and keeps the style.
    list->SetGlyphStyle(csCrossFlat);
    EXPECT_EQ(list->GetGlyphStyle(), csCrossFlat);
    // The built-in bitmap is 26 x 13, which makes two 13-pixel cells.
    EXPECT_EQ(list->GetGlyph()->GetWidth(), 26);
    EXPECT_EQ(list->GetGlyph()->GetHeight(), 13);
    // Odd and empty glyphs do not break anything.
    TBitmap odd(5, 3), empty;
    list->SetGlyph(&odd);
    // A 5-wide glyph gives a cell width of 5 / 2 = 2. An empty glyph gives 0, and drawing
    // afterwards must still work.
    EXPECT_EQ(list->CellSize().cx, 2);
    list->SetGlyph(&empty);
    EXPECT_EQ(list->CellSize().cx, 0);
    ProcessMessages();
}

TEST_F(CheckListTest, BuiltInGlyphResources) {
    // Each of the 16 style values except csCustom is checked. Its resource must be two square
    // cells of side n: 11 for csTickFlatWindows and 13 for the rest. Magenta marks must appear
    // only in the left (checked) cell, with more than 8 pixels of them.
    for (int s = 0; s < 16; ++s) {
        auto style = static_cast<TqelCheckStyle>(s);
        if (style == csCustom) continue;
        SCOPED_TRACE(QelCheckStyleResource(style));
        TBitmap b;
        b.LoadFromResourceName(nullptr, QelCheckStyleResource(style));
        int n = style == csTickFlatWindows ? 11 : 13;
        ASSERT_EQ(b.GetWidth(), 2 * n);
        ASSERT_EQ(b.GetHeight(), n);
        int marksChecked = 0, marksUnchecked = 0, ground = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < 2 * n; ++x) {
                uint32_t p = static_cast<uint32_t*>(b.ScanLine(y))[x] & 0xFFFFFF;
                if (p == 0xFF00FF) (x < n ? marksChecked : marksUnchecked)++;
                ground += p == 0x808080;
            }
        EXPECT_GT(marksChecked, 8);
        EXPECT_EQ(marksUnchecked, 0);
        if (style == csTickTransparent || style == csCrossTransparent) {
            // Transparent styles must have more than n*n grey ground pixels, which is more than
            // half of the two cells.
            EXPECT_GT(ground, n * n);
        }
    }
    // Drawn on screen: the checked glyph shows the fore colour, the disabled one clGrayText.
    list->SetGlyphStyle(csTickTransparent);
    list->SetGlyphForeColor(clRed);
    list->SetChecked(0, true);
    list->SetChecked(1, true);
    list->SetDisabled(1, true);
    ProcessMessages();
    // Item 0 is checked and enabled, so it draws red. Item 1 is checked but disabled, so it draws
    // clGrayText and no red.
    TRect g0 = list->GlyphRectOf(list->ItemRect(0)), g1 = list->GlyphRectOf(list->ItemRect(1));
    EXPECT_TRUE(AnyPixelInRect(list, g0, ColorRefToPixel(ColorRef(clRed))));
    EXPECT_FALSE(AnyPixelInRect(list, g1, ColorRefToPixel(ColorRef(clRed))));
    EXPECT_TRUE(AnyPixelInRect(list, g1, ColorRefToPixel(ColorRef(clGrayText))));
}

TEST_F(CheckListTest, GeometryAndWordWrap) {
    list->SetGlyphSpace(3);
    TRect item{0, 0, 200, 20};
    // With glyph space 3 on a 200 x 20 item, the glyph is 13 pixels square and centred vertically
    // at (20 - 13) / 2 = 3. The text starts 3 after the glyph's right edge: 19 + 3 = 22.
    EXPECT_EQ(list->TextRectOf(item), TRect(13 + 9, 0, 200, 20));
    EXPECT_EQ(list->GlyphRectOf(item), TRect(6, 3, 19, 16));
    list->SetGlyphAlignH(gahRight);
    list->SetGlyphAlignV(gavBottom);
    EXPECT_EQ(list->TextRectOf(item), TRect(0, 0, 178, 20));
    // Aligned right and bottom, the glyph spans 181 to 194 and 7 to 20. The text ends 3 before the
    // glyph, at 178.
    EXPECT_EQ(list->GlyphRectOf(item), TRect(181, 7, 194, 20));
    list->SetGlyphAlignV(gavTop);
    EXPECT_EQ(list->GlyphRectOf(item).Top, 0);
    // Wrapped items grow with their text.
    list->SetWordWrap(true);
    // Word wrap switches to variable-height owner draw, so the long item grows to more than two
    // rows. Setting two columns forces fixed height again.
    EXPECT_EQ(list->GetStyle(), lbOwnerDrawVariable);
    list->GetItems()->SetText("short\nA much longer item that has to wrap over several lines of this list\n");
    ProcessMessages();
    EXPECT_GT(list->ItemRect(1).Height(), 2 * list->ItemRect(0).Height());
    list->SetColumnsProp(2);
    EXPECT_EQ(list->GetStyle(), lbOwnerDrawFixed);
}

// The check state and the item index survive recreating the window. Clearing the items also clears
// the checked texts.
TEST_F(CheckListTest, StatesAndItemIndexSurviveRecreation) {
    list->SetChecked(3, true);
    list->SetItemIndex(2);
    list->RecreateWnd();
    ProcessMessages();
    EXPECT_EQ(list->GetItemIndex(), 2);
    EXPECT_EQ(Checked(), "00010");
    list->GetItems()->Clear();
    EXPECT_EQ(list->GetCheckedItems()->Count(), 0);
}

TEST_F(CheckListTest, SyncPartnerFollows) {
    auto* partner = Make<TqelCheckListBox>(form, "partner", TRect(220, 10, 380, 80));
    for (auto* l : {list, partner}) {
        l->GetItems()->Clear();
        for (int i = 0; i < 40; ++i) l->GetItems()->Add("item " + std::to_string(i));
    }
    // A list cannot be its own partner, so the call leaves no partner.
    list->SetSyncControl(list);
    EXPECT_EQ(list->GetSyncControl(), nullptr); // never itself
    list->SetSyncControl(partner);
    partner->SetSyncControl(list);
    list->SetTopIndex(10);
    EXPECT_EQ(partner->GetTopIndex(), 10);
    partner->SetTopIndex(5);
    EXPECT_EQ(list->GetTopIndex(), 5);
    // A line scroll of the list moves the partner with it.
    list->Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(list->GetTopIndex(), 6);
    EXPECT_EQ(partner->GetTopIndex(), 6);
    list->SetItemIndex(7);
    EXPECT_EQ(partner->GetItemIndex(), 7);
    // A click copies the item index.
    ProcessMessages();
    ClickControl(list, 20, list->ItemRect(8).Top + 3);
    EXPECT_EQ(list->GetItemIndex(), 8);
    EXPECT_EQ(partner->GetItemIndex(), 8);
    // Without the option the top index stays.
    list->SetSyncOptions({lsClick});
    list->SetTopIndex(12);
    EXPECT_NE(partner->GetTopIndex(), 12);
    // Deleting the partner clears the list's reference to it, so the final SetTopIndex has nothing
    // to follow.
    delete partner;
    EXPECT_EQ(list->GetSyncControl(), nullptr);
    list->SetTopIndex(3); // no partner left to follow
}

int PdfPages(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    int n = 0;
    for (size_t at = s.find("/Type /Page"); at != std::string::npos; at = s.find("/Type /Page", at + 1))
        n += at + 11 < s.size() && s[at + 11] != 's';
    return n;
}

TEST_F(CheckListTest, PrintScreenPrintsPagesOfPrintLines) {
    // The directory name includes the process id so separate runs do not share files.
    std::string dir = std::filesystem::temp_directory_path() / ("qel_print_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    list->GetItems()->Clear();
    for (int i = 0; i < 7; ++i) list->GetItems()->Add("line " + std::to_string(i));
    struct Case {
        int lines;
        int pages;
    } cases[] = {{3, 3}, {7, 1}, {60, 1}, {0, 7}, {1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string file = dir + "/p" + std::to_string(c.lines) + ".pdf";
        Printer()->SetFileName(file);
        list->SetPrintLines(static_cast<uint8_t>(c.lines));
        list->SetFocus();
        ProcessMessages();
        PressKey(VK_SNAPSHOT);
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(PdfPages(file), c.pages);
    }
    // Printing off: the key does nothing.
    list->SetPrinting(false);
    Printer()->SetFileName(dir + "/none.pdf");
    PressKey(VK_SNAPSHOT);
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.pdf"));
    // A failing job gives the cursor back and leaves no open document.
    Printer()->SetFileName(dir + "/missing/folder/x.pdf");
    Screen->SetCursor(crDefault);
    EXPECT_ANY_THROW(list->PrintItems());
    EXPECT_FALSE(Printer()->GetPrinting());
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qel

namespace qel {
namespace {

// This fixture adds nothing; each test builds its own form.
class CheckListLoadTest : public ControlsTest {};

// The checked and disabled texts appear before the items in the stream, so they are only matched
// once loading ends. The first checked item, index 1, becomes the current one.
TEST_F(CheckListLoadTest, StatesAreCheckedAgainstItemsOnceLoaded) {
    TForm* form = NewForm();
    // The states come before the items in this file: they are checked when loading ends.
    auto* list = static_cast<TqelCheckListBox*>(ReadComponent(R"(object lst: TqelCheckListBox
  Left = 0
  Top = 0
  Width = 120
  Height = 80
  CheckedItems.Strings = (
    'b'
    'c')
  DisabledItems.Strings = (
    'a')
  Items.Strings = (
    'a'
    'b'
    'c')
end
)",
                                                              form));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->GetChecked(0));
    EXPECT_TRUE(list->GetChecked(1));
    EXPECT_TRUE(list->GetChecked(2));
    EXPECT_TRUE(list->GetDisabled(0));
    EXPECT_EQ(list->GetItemIndex(), 1); // the first checked item is the current one
    // An unknown text is refused with the list error, whatever the order.
    try {
        ReadComponent(R"(object lst2: TqelCheckListBox
  CheckedItems.Strings = (
    'zzz')
  Items.Strings = (
    'a')
end
)",
                      form);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The test requires only that the message contains the list error text.
        EXPECT_NE(std::string(e.Message()).find("Value does not exist in Items"), std::string::npos)
            << e.Message();
    }
}

TEST_F(CheckListLoadTest, FocusRectangleGoesRoundTheText) {
    TForm* form = NewForm();
    auto* list = Make<TqelCheckListBox>(form, "list", TRect(10, 10, 210, 150));
    list->GetItems()->SetCommaText("zero,one");
    // With ShowSelectedItem off, the current item gets no highlight colour. The dotted frame runs
    // only along the text, not over the glyph area.
    list->SetShowSelectedItem(false);
    form->Show();
    list->SetFocus();
    list->SetItemIndex(1);
    ProcessMessages();
    TRect item = list->ItemRect(1);
    TRect text = list->TextRectOf(item);
    // Not selected-looking, and the dotted frame starts at the text, not at the glyph.
    uint32_t hi = ColorRefToPixel(ColorRef(clHighlight));
    EXPECT_FALSE(AnyPixelInRect(list, text, hi));
    uint32_t bg = ColorRefToPixel(ColorRef(clWindow));
    auto dotsOnTop = [&](int from, int to) {
        int n = 0;
        // Counts pixels on the item's top row that differ from the window background.
        for (int x = from; x < to; ++x) n += PixelAt(list, x, item.Top) != bg;
        return n;
    };
    EXPECT_TRUE(list->Focused());
    EXPECT_GT(dotsOnTop(text.Left, text.Right), 10);
    EXPECT_EQ(dotsOnTop(item.Left, text.Left), 0);
    list->SetShowFocusRect(false);
    ProcessMessages();
    // With ShowFocusRect off, no frame pixels are left on the text's top row.
    EXPECT_EQ(dotsOnTop(text.Left, text.Right), 0);
}

} // namespace
} // namespace qel
