// The locate controls on real engine tables: the range edit, the index combo, the bookmark button
// and the bookmark menu.
#include <functional>

#include "navigation/nav_glyphs.h"
#include "platform/engine/query.h"
#include "tests/navigation/locate_fixture.h"

namespace qel {
namespace {

using test::LocateTest;

struct RangeCase {
    const char* Index; // "" = the primary key (Id), "ByName" = names without case
    const char* Separator;
    const char* Text;
    const char* Field;
    const char* Expected; // the visible values, or "raises"
};

TEST_F(LocateTest, RangeEditTable) {
    Table->Open();
    auto* edit = Add<TqelnpRangeEdit>();
    const std::string all = "1,2,3,4,5,6,7,8,9,10";
    const RangeCase cases[] = {
        {"", "-", "1-3", "Id", "1,2,3"},
        {"", "-", "8-", "Id", "8,9,10"},
        {"", "-", "-2", "Id", "1,2"},
        {"", "-", "4", "Id", "4"},
        {"", "-", " 2 -  4 ", "Id", "2,3,4"},
        {"", "-", "", "Id", all.c_str()},
        {"", "--", "1-3", "Id", "raises"},
        {"", "-", "'; DROP", "Id", "raises"},
        {"ByName", "-", "a-c", "Name", "alice,Anna,Bob,carol,Charlie,cindy"},
        {"ByName", "-", "c", "Name", "carol,Charlie,cindy"},
        {"ByName", "-", "d-", "Name", "Dan,dave,Eve,Zoe"},
        {"ByName", "-", "-b", "Name", "alice,Anna,Bob"},
        {"ByName", "-", " b - d ", "Name", "Bob,carol,Charlie,cindy,Dan,dave"},
        {"ByName", "-", "", "Name", "alice,Anna,Bob,carol,Charlie,cindy,Dan,dave,Eve,Zoe"},
        {"ByName", "--", "a-c", "Name", ""},
        {"ByName", "-", "'; DROP", "Name", ""},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.Index) + " [" + c.Text + "] sep " + c.Separator);
        Table->SetIndexName(c.Index);
        ProcessMessages();
        ASSERT_TRUE(edit->GetEnabled());
        edit->SetSeparator(c.Separator);
        edit->SetText(c.Text);
        if (std::string(c.Expected) == "raises") {
            EXPECT_ANY_THROW(edit->ApplyTypedRange());
            // No range is left behind, nor the key entry state.
            EXPECT_EQ(Table->State(), dsBrowse);
            EXPECT_EQ(Values(Table, c.Field), all);
            EXPECT_EQ(Table->RecordCount(), 10);
        } else {
            // Enter applies the range and is swallowed: the text stays as typed.
            edit->SetFocus();
            PressKey(VK_RETURN);
            ProcessMessages();
            EXPECT_EQ(edit->GetText(), c.Text);
            EXPECT_TRUE(Table->Bof()) << "GoToFirst";
            EXPECT_EQ(Values(Table, c.Field), c.Expected);
        }
        Table->CancelRange();
    }
}

TEST_F(LocateTest, RangeEditEnabledByKeyFieldType) {
    Db->Execute("CREATE INDEX ByNotes ON people (Notes)");
    Table->Open();
    auto* edit = Add<TqelnpRangeEdit>();
    EXPECT_TRUE(edit->GetEnabled());
    EXPECT_EQ(edit->KeyFieldType(), ftInteger);
    // An index change made elsewhere is followed, and a memo key cannot take a range.
    Table->SetIndexName("ByNotes");
    ProcessMessages();
    EXPECT_EQ(edit->KeyFieldType(), ftMemo);
    EXPECT_FALSE(edit->GetEnabled());
    Table->SetIndexName("ByName");
    EXPECT_EQ(edit->KeyFieldType(), ftString);
    EXPECT_TRUE(edit->GetEnabled());
    Table->Close();
    EXPECT_FALSE(edit->GetEnabled());
}

TEST_F(LocateTest, RangeEditSplitsTexts) {
    struct Case {
        const char* Text;
        const char* Sep;
        TFieldType Type;
        std::string Low, High;
    };
    const std::string ff = "\xC3\xBF";
    const Case cases[] = {
        {"1-100", "-", ftInteger, "1", "100"},
        {"a-c", "-", ftString, "a", "c" + ff},
        {"c", "-", ftString, "c", "c" + ff},
        {"5", "-", ftInteger, "5", "5"},
        {"a-", "-", ftString, "a", GetFieldTypeMaxText(ftString)},
        {"7 - ", "-", ftInteger, "7", "2147483647"},
        {"-c", "-", ftString, "", "c" + ff},
        {"1-100", "--", ftInteger, "1-100", "1-100"},
        {"1..9", "..", ftInteger, "1", "9"},
        {"x-y", "", ftString, "x-y", "x-y" + ff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string low, high;
        TqelCustomnpRangeEdit::SplitRange(c.Text, c.Sep, c.Type == ftString, c.Type, low, high);
        EXPECT_EQ(low, c.Low);
        EXPECT_EQ(high, c.High);
    }
}

// ---- index combo ------------------------------------------------------------------------------------

TEST_F(LocateTest, IndexComboLoadsItemsWithThePrimaryKeyFirst) {
    Table->Open();
    auto* combo = Add<TqelnpIndexCombo>();
    ASSERT_TRUE(combo->GetEnabled());
    TIndexDefs* defs = Table->IndexDefs();
    ASSERT_EQ(defs->Items(0)->GetName(), "");
    std::vector<std::string> expected = {"<Primary Key>;0"};
    for (int i = 1; i < defs->Count(); ++i)
        expected.push_back(defs->Items(i)->GetName() + ";" + std::to_string(i));
    std::vector<std::string> lines, shown;
    for (int i = 0; i < combo->GetTableIndexItems()->Count(); ++i)
        lines.push_back(combo->GetTableIndexItems()->Get(i));
    for (int i = 0; i < combo->GetItems()->Count(); ++i) shown.push_back(combo->GetItems()->Get(i));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(shown.front(), "<Primary Key>");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ByName"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ByCityAge"), shown.end());
    // Synchronised with the table's present order, which it did not change.
    EXPECT_EQ(combo->GetItemIndex(), 0);
    EXPECT_EQ(Table->GetIndexName(), "");
}

TEST_F(LocateTest, IndexComboItemErrors) {
    struct Case {
        const char* Line;
        const char* Message;
    };
    const Case cases[] = {
        {"NoSemicolon", "';' not found in item 'NoSemicolon'.  Expected format 'ItemText;IndexNumber'"},
        {";3", "ItemText not found in item ';3'.  Expected format 'ItemText;IndexNumber'"},
        {"Name;x", "Index number not found in item 'Name;x'.  Expected format 'ItemText;IndexNumber'"},
        {"Name;", "Index number not found in item 'Name;'.  Expected format 'ItemText;IndexNumber'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        try {
            TqelCustomnpIndexCombo::ParseItem(c.Line);
            ADD_FAILURE() << "no error";
        } catch (const EqelInvalidIndexComboItem& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    std::string text;
    EXPECT_EQ(TqelCustomnpIndexCombo::ParseItem("By name;2", &text), 2);
    EXPECT_EQ(text, "By name");

    Table->Open();
    auto* combo = Add<TqelnpIndexCombo>();
    TStringList items;
    items.Add("Missing;9");
    combo->SetAutoLoadItems(false);
    combo->SetTableIndexItems(&items);
    try {
        combo->SetItemIndex(0);
        ADD_FAILURE() << "no error";
    } catch (const EqelInvalidIndexComboOperation& e) {
        EXPECT_EQ(e.Message(), "Index number '9' not found in DataSet.IndexDefs");
    }
}

TEST_F(LocateTest, IndexComboUserChoiceResyncAndNewDataset) {
    Table->Open();
    auto* combo = Add<TqelnpIndexCombo>();
    int changes = 0;
    combo->SetOnChange(TNotifyEvent([&](TObject*) { ++changes; }));
    const int byName = Table->IndexDefs()->IndexOf("ByName");
    const int byCityAge = Table->IndexDefs()->IndexOf("ByCityAge");
    ASSERT_GT(byName, 0);
    ASSERT_GT(byCityAge, 0);

    // Setting ItemIndex applies the index and moves to the first record, without OnChange.
    Table->Last();
    combo->SetItemIndex(byName);
    EXPECT_EQ(Table->GetIndexName(), "ByName");
    EXPECT_TRUE(Table->Bof());
    EXPECT_EQ(changes, 0);

    // The user picks the next line from the keyboard: applied once, then OnChange.
    combo->SetFocus();
    ProcessMessages();
    const int before = combo->GetItemIndex();
    PressKey(VK_DOWN);
    ProcessMessages();
    ASSERT_EQ(combo->GetItemIndex(), before + 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Table->GetIndexName(), Table->IndexDefs()->Items(before + 1)->GetName());

    // An order changed elsewhere is shown.
    Table->SetIndexName("ByCityAge");
    ProcessMessages();
    EXPECT_EQ(combo->GetItemIndex(), byCityAge);
    EXPECT_EQ(combo->GetText(), "ByCityAge");
    EXPECT_EQ(changes, 1);

    // A newly arrived dataset gets the same position.
    combo->SetItemIndex(byName);
    TTable* other = NewTable();
    other->Open();
    ASSERT_EQ(other->GetIndexName(), "");
    Source->SetDataSet(other);
    ProcessMessages();
    EXPECT_EQ(combo->Dataset(), other);
    EXPECT_EQ(other->GetIndexName(), "ByName");
    EXPECT_EQ(combo->GetItemIndex(), byName);

    // Closed: disabled and nothing selected.
    other->Close();
    EXPECT_FALSE(combo->GetEnabled());
    EXPECT_EQ(combo->GetItemIndex(), -1);
}

TEST_F(LocateTest, IndexComboSortedKeepsLinesAndItemsTogether) {
    Table->Open();
    auto* combo = Add<TqelnpIndexCombo>();
    combo->SetAutoLoadItems(false);
    TStringList items;
    for (const char* s : {"Zed;0", "By name;1", "B;2"}) items.Add(s);
    combo->SetTableIndexItems(&items);
    combo->SetSorted(true);
    std::vector<std::string> shown, lines;
    for (int i = 0; i < 3; ++i) {
        shown.push_back(combo->GetItems()->Get(i));
        lines.push_back(combo->GetTableIndexItems()->Get(i));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"B", "By name", "Zed"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"B;2", "By name;1", "Zed;0"}));
}

// The combo keeps the table its lines came from until that table goes away, also after the panel has
// moved on to another dataset that gives no lines (the table's freeing must still reach it).
TEST_F(LocateTest, IndexComboForgetsItsTableWhenFreedAfterThePanelLeftIt) {
    // A table of another owner (as a page's table is to the main window's toolbars): only its own
    // free notification tells the combo that it goes.
    auto* own = new TTable(nullptr);
    own->SetDatabaseName(DbName);
    own->SetTableName("people");
    own->Open();
    Source->SetDataSet(own);
    auto* combo = Add<TqelnpIndexCombo>();
    ProcessMessages();
    ASSERT_TRUE(combo->GetEnabled());
    ASSERT_GT(combo->GetItems()->Count(), 0);
    // A closed table: nothing to load from it.
    TTable* closed = NewTable();
    auto* other = new TDataSource(Form);
    other->SetDataSet(closed);
    Panel->SetDataSource(other);
    ProcessMessages();
    EXPECT_FALSE(combo->GetEnabled());
    delete own;
    // Opened, the new table gives its own lines.
    closed->Open();
    ProcessMessages();
    EXPECT_TRUE(combo->GetEnabled());
    EXPECT_GT(combo->GetItems()->Count(), 0);
    delete combo;
}

// ---- bookmark menu ----------------------------------------------------------------------------------

// The positions (from 0) of the items that start a new column.
std::vector<int> Breaks(TMenuItem* sub) {
    std::vector<int> out;
    for (int i = 0; i < sub->Count(); ++i)
        if (sub->Items(i)->GetBreak() == mbBarBreak) out.push_back(i);
    return out;
}

TEST_F(LocateTest, BookmarkMenuColumnBreaks) {
    Table->Open();
    auto* menu = Add<TqelnpBookmarkMenu>();
    menu->SetName("bmMenu");
    EXPECT_EQ(menu->Menu()->GetName(), "bmMenuPopup");
    EXPECT_EQ(menu->GotoSubMenu()->GetName(), "miGotoBmkSubMenu");
    EXPECT_EQ(menu->AddItem()->GetCaption(), "Add");
    ASSERT_TRUE(menu->GetEnabled());
    menu->SetBreakAtItem(3);
    for (int i = 0; i < 7; ++i) {
        menu->AddBookmark();
        Table->Next();
    }
    ASSERT_EQ(menu->BookmarkCount(), 7);
    // Columns of 3, 3 and 1 in both submenus.
    EXPECT_EQ(Breaks(menu->GotoSubMenu()), (std::vector<int>{3, 6}));
    EXPECT_EQ(Breaks(menu->RemoveSubMenu()), (std::vector<int>{3, 6}));
    // Labels are the key values of the records.
    EXPECT_EQ(menu->GotoSubMenu()->Items(0)->GetCaption(), "1");
    EXPECT_EQ(menu->GotoSubMenu()->Items(6)->GetCaption(), "7");

    menu->RemoveBookmark(0);
    EXPECT_EQ(menu->BookmarkCount(), 6);
    EXPECT_EQ(Breaks(menu->GotoSubMenu()), (std::vector<int>{3}));
    EXPECT_EQ(menu->GotoSubMenu()->Items(0)->GetCaption(), "2");
    menu->SetBreakAtItem(0);
    EXPECT_TRUE(Breaks(menu->GotoSubMenu()).empty());
    EXPECT_TRUE(Breaks(menu->RemoveSubMenu()).empty());
    menu->SetBreakAtItem(2);
    EXPECT_EQ(Breaks(menu->RemoveSubMenu()), (std::vector<int>{2, 4}));

    menu->SetLabelByIndexVals(false);
    menu->AddBookmark();
    EXPECT_EQ(menu->GotoSubMenu()->Items(6)->GetCaption(), "Bookmark 7");
}

// The popup comes from a real press and release of the mouse through the desktop's input queue: only
// a left release inside the button pops it up, at the button's lower left corner, with its items
// prepared for the current record, and the item chosen in it runs once it has closed.
TEST_F(LocateTest, BookmarkMenuPopsUpOnAMouseReleaseInsideTheButton) {
    Table->Open();
    auto* menu = Add<TqelnpBookmarkMenu>();
    ProcessMessages();
    ASSERT_TRUE(menu->GetEnabled());
    const int w = menu->GetWidth(), h = menu->GetHeight();
    struct Case {
        const char* What;
        int Button;   // 0 left, 1 right
        int UpX, UpY; // where the button is released, in the button's client coordinates
        bool Pops;
        int Key;       // what the user does in the popup (0: nothing)
        int Bookmarks; // afterwards
        bool AddEnabled;
        bool GotoEnabled;
        int Checked;
    };
    const Case cases[] = {
        // No bookmarks: only Add is enabled; Down twice selects it (past the disabled Go To) and
        // Enter runs it.
        {"left release inside, Add chosen", 0, w / 2, h / 2, true, VK_DOWN, 1, true, false, -1},
        // The record now has a bookmark: Add is disabled and that bookmark is checked.
        {"left release inside again, closed", 0, w / 2, h / 2, true, VK_ESCAPE, 1, false, true, 0},
        {"left release outside", 0, w + 20, h + 20, false, 0, 1, false, false, -1},
        {"right release inside", 1, w / 2, h / 2, false, 0, 1, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        int popups = 0;
        TPoint at{-1, -1};
        bool addEnabled = false, gotoEnabled = false;
        int checked = -2;
        auto done = std::make_shared<bool>(false);
        Application->SetOnModalBegin(TNotifyEvent([&, done](TObject* sender) {
            if (*done) return;
            *done = true;
            ++popups;
            auto* window = dynamic_cast<TWinControl*>(sender);
            if (window) at = window->ClientToScreen({0, 0});
            addEnabled = menu->AddItem()->GetEnabled();
            gotoEnabled = menu->GotoSubMenu()->GetEnabled();
            checked = menu->CheckedIndex();
            if (c.Key == VK_DOWN) {
                PressKey(VK_DOWN);
                PressKey(VK_DOWN);
                PressKey(VK_RETURN);
            } else if (c.Key) {
                PressKey(c.Key);
            } else {
                PressKey(VK_ESCAPE);
            }
        }));
        MouseDown(menu, w / 2, h / 2, c.Button);
        MouseUp(menu, c.UpX, c.UpY, c.Button);
        ProcessMessages();
        Application->SetOnModalBegin({});
        EXPECT_EQ(popups, c.Pops ? 1 : 0);
        EXPECT_EQ(menu->BookmarkCount(), c.Bookmarks);
        if (!c.Pops) continue;
        // The menu window's top left is the button's lower left corner (or near it, for a frame).
        const TPoint corner = menu->ClientToScreen({0, h});
        EXPECT_LE(std::abs(at.X - corner.X), 3);
        EXPECT_LE(std::abs(at.Y - corner.Y), 3);
        EXPECT_EQ(addEnabled, c.AddEnabled);
        EXPECT_EQ(gotoEnabled, c.GotoEnabled);
        EXPECT_EQ(checked, c.Checked);
    }
    // A bookmark made through the menu is one of this record.
    Table->Last();
    menu->GotoBookmark(0);
    EXPECT_EQ(Table->FieldByName("Id")->AsInteger(), 1);
}

TEST_F(LocateTest, BookmarkMenuPrepareChecksTheCurrentRecord) {
    Table->Open();
    auto* menu = Add<TqelnpBookmarkMenu>();
    menu->PrepareMenu();
    EXPECT_FALSE(menu->GotoSubMenu()->GetEnabled());
    EXPECT_FALSE(menu->RemoveSubMenu()->GetEnabled());
    EXPECT_FALSE(menu->RemoveAllItem()->GetEnabled());
    EXPECT_TRUE(menu->AddItem()->GetEnabled());

    Table->MoveBy(2); // Id 3
    menu->AddBookmark();
    Table->Next();
    menu->AddBookmark(); // Id 4
    Table->First();
    menu->PrepareMenu();
    EXPECT_TRUE(menu->AddItem()->GetEnabled());
    EXPECT_EQ(menu->CheckedIndex(), -1);

    Table->MoveBy(3); // Id 4: already bookmarked
    menu->PrepareMenu();
    EXPECT_FALSE(menu->AddItem()->GetEnabled());
    EXPECT_EQ(menu->CheckedIndex(), 1);
    EXPECT_TRUE(menu->GotoSubMenu()->Items(1)->GetChecked());
    EXPECT_TRUE(menu->RemoveSubMenu()->Items(1)->GetChecked());

    // Scrolling unchecks; going to a bookmark checks it.
    Table->First();
    ProcessMessages();
    EXPECT_EQ(menu->CheckedIndex(), -1);
    EXPECT_FALSE(menu->GotoSubMenu()->Items(1)->GetChecked());
    menu->GotoBookmark(0);
    EXPECT_EQ(Table->FieldByName("Id")->AsInteger(), 3);

    EXPECT_THROW(
        {
            TStringList three;
            three.Add("a");
            three.Add("b");
            three.Add("c");
            menu->SetMenuStrings(&three);
        },
        Exception);
    TStringList four;
    for (const char* s : {"Jump", "Mark", "Forget", "Forget all"}) four.Add(s);
    menu->SetMenuStrings(&four);
    EXPECT_EQ(menu->RemoveAllItem()->GetCaption(), "Forget all");
}

TEST_F(LocateTest, BookmarkMenuDropsDeletedRecords) {
    Table->Open();
    auto* menu = Add<TqelnpBookmarkMenu>();
    Table->MoveBy(1); // Id 2
    menu->AddBookmark();
    Table->MoveBy(3); // Id 5
    menu->AddBookmark();
    Table->MoveBy(-3);
    ASSERT_EQ(Table->FieldByName("Id")->AsInteger(), 2);
    Table->Delete();
    ProcessMessages();
    ASSERT_EQ(menu->BookmarkCount(), 1);
    EXPECT_EQ(menu->GotoSubMenu()->Count(), 1);
    EXPECT_EQ(menu->GotoSubMenu()->Items(0)->GetCaption(), "5");
    // Another dataset: everything goes.
    TTable* other = NewTable();
    other->Open();
    Source->SetDataSet(other);
    EXPECT_EQ(menu->BookmarkCount(), 0);
    EXPECT_EQ(menu->RemoveSubMenu()->Count(), 0);
}

// ---- bookmark button --------------------------------------------------------------------------------

TEST_F(LocateTest, BookmarkButtonMarksAndReturns) {
    Table->Open();
    auto* bm = Add<TqelnpBookmark>();
    auto* other = Add<TqelnpBookmark>();
    // Two buttons made at once still latch independently.
    EXPECT_NE(bm->GetGroupIndex(), other->GetGroupIndex());
    bm->SetHintDown("down");
    bm->SetHintUp("up");
    EXPECT_EQ(bm->GetHint(), "up");
    Table->MoveBy(3);
    ClickControl(bm, 5, 5);
    EXPECT_TRUE(bm->GetDown());
    EXPECT_TRUE(bm->HasBookmark());
    EXPECT_EQ(bm->GetHint(), "down");
    ClickControl(other, 5, 5);
    EXPECT_TRUE(bm->GetDown()) << "a group of its own";
    Table->Last();
    ClickControl(bm, 5, 5);
    EXPECT_FALSE(bm->GetDown());
    EXPECT_FALSE(bm->HasBookmark());
    EXPECT_EQ(Table->FieldByName("Id")->AsInteger(), 4);
    EXPECT_EQ(bm->GetHint(), "up");
}

TEST_F(LocateTest, BookmarkButtonAcrossDeleteAndDatasetSwitch) {
    Table->Open();
    auto* bm = Add<TqelnpBookmark>();
    Table->MoveBy(2);
    ClickControl(bm, 5, 5);
    ASSERT_TRUE(bm->GetDown());
    Table->Delete(); // the marked record
    Table->Last();
    ClickControl(bm, 5, 5); // no error: the record is gone, the bookmark is freed
    EXPECT_FALSE(bm->GetDown());
    EXPECT_FALSE(bm->HasBookmark());
    EXPECT_TRUE(Table->Eof() || Table->FieldByName("Id")->AsInteger() == 10);

    ClickControl(bm, 5, 5);
    ASSERT_TRUE(bm->GetDown());
    TTable* other = NewTable();
    other->Open();
    Source->SetDataSet(other);
    EXPECT_FALSE(bm->GetDown());
    EXPECT_FALSE(bm->HasBookmark());

    ClickControl(bm, 5, 5);
    ASSERT_TRUE(bm->GetDown());
    delete other;
    EXPECT_FALSE(bm->GetDown());
    EXPECT_FALSE(bm->HasBookmark());
    EXPECT_FALSE(bm->GetEnabled());
}

// ---- query parameters button ---------------------------------------------------------------------------

TEST_F(LocateTest, QueryParamsButtonFollowsParameterisedQueriesOpenOrClosed) {
    Table->Open();
    auto* withParams = new TQuery(Form);
    withParams->SetDatabaseName(DbName);
    withParams->SQL()->SetText("SELECT Name FROM people WHERE Age > :Age");
    withParams->ParamByName("Age")->SetDataType(ftInteger);
    withParams->ParamByName("Age")->SetAsInteger(30);
    auto* noParams = new TQuery(Form);
    noParams->SetDatabaseName(DbName);
    noParams->SQL()->SetText("SELECT Name FROM people");
    auto* paramSource = new TDataSource(Form);
    paramSource->SetDataSet(withParams);
    auto* plainSource = new TDataSource(Form);
    plainSource->SetDataSet(noParams);
    auto* button = Add<TqelnpQueryParams>();
    ASSERT_FALSE(button->GetEnabled()) << "a table has no parameters";

    struct TStep {
        const char* What;
        std::function<void()> Do;
        bool Enabled;
    };
    const TStep steps[] = {
        {"the panel takes the closed query from an open table", [&] { Panel->SetDataSource(paramSource); },
         true},
        {"back to the open table", [&] { Panel->SetDataSource(Source); }, false},
        {"a closed query without parameters", [&] { Panel->SetDataSource(plainSource); }, false},
        {"the closed query after another closed one", [&] { Panel->SetDataSource(paramSource); }, true},
        {"no source", [&] { Panel->SetDataSource(nullptr); }, false},
        {"the closed query after none", [&] { Panel->SetDataSource(paramSource); }, true},
        {"opened", [&] { withParams->Open(); }, true},
        {"closed again", [&] { withParams->Close(); }, true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        ProcessMessages();
        EXPECT_EQ(button->GetEnabled(), step.Enabled);
        EXPECT_EQ(button->Dataset(), Panel->GetDataSource() ? Panel->GetDataSource()->GetDataSet() : nullptr);
    }

    // A button placed on a panel whose query is already closed.
    auto* other = new TqelNavPanel(Form);
    other->SetParent(Form);
    other->SetBounds(0, 40, 300, 30);
    other->SetDataSource(paramSource);
    auto* placed = new TqelnpQueryParams(Form);
    placed->SetParent(other);
    EXPECT_TRUE(placed->GetEnabled());
    EXPECT_EQ(placed->Dataset(), withParams);
}

TEST_F(LocateTest, LocateButtonsShowTheirGlyphs) {
    std::vector<TqelCustomnpBtn*> buttons = {
        Add<TqelnpBookmark>(),     Add<TqelnpBookmarkMenu>(), Add<TqelnpFilterExpression>(),
        Add<TqelnpFilterActive>(), Add<TqelnpRange>(),        Add<TqelnpFindKey>(),
        Add<TqelnpQueryParams>()};
    const std::vector<std::string>& names = NavGlyphNames();
    for (TqelCustomnpBtn* b : buttons) {
        SCOPED_TRACE(b->ClassName());
        EXPECT_NE(std::find(names.begin(), names.end(), b->DefaultGlyphName()), names.end());
        TBitmap* g = b->GetPicture()->GetBitmap();
        EXPECT_EQ(g->GetWidth(), 32);
        EXPECT_EQ(g->GetHeight(), 16);
        EXPECT_EQ(b->GetNumGlyphs(), 2);
        EXPECT_FALSE(b->IsPictureStored());
    }
}

} // namespace
} // namespace qel
