// Finding and replacing across records with scripted answers to the questions.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "display/hdbgrid.h"
#include "navigation/find_replace.h"
#include "navigation/nav_panel.h"
#include "platform/controls/dialogs.h"
#include "platform/dbcontrols/dbctrls.h"
#include "platform/dbcontrols/dbgrids.h"
#include "tests/navigation/screen_hub.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/data/mem_dataset.h"

namespace qel::test {
namespace {

// Exposes the protected ClickAction so the tests can run the button's click directly. It opens the
// find or replace dialog, or refuses, depending on the action and the dataset. The constructors
// are inherited unchanged.
class TProbeFind : public TqelnpFindReplace {
public:
    using TqelnpFindReplace::ClickAction;
    using TqelnpFindReplace::TqelnpFindReplace;
};

// These are the exact confirmation texts the dialog hook records when a search runs off either end
// of the dataset. The tables compare Messages against them word for word, so rewording the
// questions in the button breaks these checks.
constexpr const char* kLast = "Last record reached.  Continue searching from first record?";
constexpr const char* kFirst = "First record reached.  Continue searching from last record?";

// Fixture: five records in a memory dataset, a nav panel holding one find/replace button, and a
// dialog hook that logs every message and answers confirmations from the scripted Answers queue.
class FindReplaceTest : public ControlsTest {
protected:
    void SetUp() override {
        Data.FieldDefs()->Add("Id", ftInteger, 0, true);
        Data.FieldDefs()->Add("Name", ftString, 20);
        Data.FieldDefs()->Add("City", ftString, 20);
        Data.FieldDefs()->Add("Age", ftInteger);
        Data.FieldDefs()->Add("Notes", ftMemo);
        // City is "Paris" only on Ids 1 and 3, Name is "Paris" on Id 4, and "paris" appears
        // elsewhere only in Id 2's memo. Searches for "paris" therefore tell current-field,
        // all-fields and memo handling apart.
        const char* rows[][4] = {{"alpha", "Paris", "31", "x"},
                                 {"Bob", "London", "25", "paris notes"},
                                 {"carol", "Paris", "22", "y"},
                                 {"Paris", "Berlin", "40", "z"},
                                 {"dave", "Rome", "35", "w"}};
        int id = 0;
        // Ids are pre-incremented, so the rows get 1 to 5 in order. The age text is turned into an
        // integer for the Age field.
        for (auto& r : rows) Data.AddRow({++id, r[0], r[1], std::atoi(r[2]), r[3]});
        Data.Open();
        Src.SetDataSet(&Data);
        Form = NewForm();
        Form->SetBounds(40, 40, 500, 300);
        Panel = new TqelNavPanel(Form);
        Panel->SetParent(Form);
        Panel->SetHeight(30);
        Panel->SetDataSource(&Src);
        Find = new TProbeFind(Form);
        Find->SetParent(Panel);
        // The navigation notifier follows the focus on the forms it knows, while there is a main form.
        Application->SetMainForm(Form);
        GetNavPanelNotifier()->AddForm(Form);
        Form->Show();
        ProcessMessages();
        // Every dialog's text goes into Messages. Non-confirmations are acknowledged with mrOk. A
        // confirmation takes the front scripted answer, or mrNo when none is left. A row with no
        // answers therefore stops at the first "continue searching?" question.
        SetDialogHook([this](TDialogRequest& r) {
            Messages.push_back(r.Text);
            if (r.Type != mtConfirmation) return static_cast<int>(mrOk);
            if (Answers.empty()) return static_cast<int>(mrNo);
            int a = Answers.front();
            Answers.pop_front();
            return a;
        });
    }
    // The hook lambda captures this fixture, so it is removed before the fixture goes away. The
    // form is also taken out of the notifier and the main-form slot it was given in SetUp.
    void TearDown() override {
        SetDialogHook(nullptr);
        GetNavPanelNotifier()->RemoveForm(Form);
        Application->SetMainForm(nullptr);
    }

    // Puts the dataset on the record with this Id. It then tells the button which field is active
    // through NPM_ACTIVEFIELDCHANGED, passing the field pointer as the message parameter. The text
    // is emptied before it is set, so the assignment is a change even when the text equals the
    // previous one. The logs are reset, so each row sees only its own questions and answers.
    void Start(int id, const char* field, const std::string& text, TqelnpFindOptions options) {
        Data.Locate("Id", id, {});
        Find->Perform(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(Data.FieldByName(field)));
        Find->SetFindText("");
        Find->SetFindText(text);
        Find->SetOptionsFind(options);
        Messages.clear();
        Answers.clear();
    }
    int Id() { return Data.FieldByName("Id")->AsInteger(); }

    TMemDataSet Data;
    TDataSource Src{nullptr};
    TForm* Form = nullptr;
    TqelNavPanel* Panel = nullptr;
    TProbeFind* Find = nullptr;
    std::vector<std::string> Messages;
    std::deque<int> Answers;
};

// Each row places the button and then calls FindNext once per step. After each call it checks the
// result, the current Id and the field OnFind reported. Last of all it checks the questions and
// messages shown. Example ("up asks at the first record"): from Id 1 upward, "paris" first matches
// Id 1 itself. The next call is at the first record, so it asks kFirst; Yes wraps to the last
// record and moves up to Id 3.
TEST_F(FindReplaceTest, FindNextTable) {
    struct Step {
        bool Found;
        int Id;
        const char* Field; // reported by OnFind ("" when none)
    };
    struct Row {
        const char* Name;
        int StartId;
        const char* Field;
        const char* Text;
        TqelnpFindOptions Options;
        std::vector<int> Answers;
        std::vector<Step> Steps;
        std::vector<std::string> Messages;
    };
    // A failed search that wrapped with Yes and came back to its start adds a not-found message.
    // It names the current field unless nfrAllFields is set. A search ended by No adds nothing
    // after the question ("no ends silently").
    const Row rows[] = {
        {"down wraps with yes",
         1,
         "City",
         "paris",
         {nfrDown},
         {mrYes},
         {{true, 1, "City"}, {true, 3, "City"}, {true, 1, "City"}},
         {kLast}},
        {"up asks at the first record",
         1,
         "City",
         "paris",
         {},
         {mrYes},
         {{true, 1, "City"}, {true, 3, "City"}},
         {kFirst}},
        {"no ends silently", 1, "City", "rome", {}, {mrNo}, {{false, 1, ""}}, {kFirst}},
        {"match case",
         1,
         "City",
         "paris",
         {nfrDown, nfrMatchCase},
         {mrYes},
         {{false, 1, ""}},
         {kLast, "'paris' not found in current field."}},
        {"whole field in all fields",
         1,
         "City",
         "Pari",
         {nfrDown, nfrWholeField, nfrAllFields},
         {mrYes},
         {{false, 1, ""}},
         {kLast, "'Pari' not found."}},
        {"all fields finds later fields first",
         3,
         "Name",
         "paris",
         {nfrDown, nfrAllFields},
         {},
         {{true, 3, "City"}, {true, 4, "Name"}},
         {}},
        {"memo never matches",
         1,
         "Name",
         "notes",
         {nfrDown, nfrAllFields},
         {mrYes},
         {{false, 1, ""}},
         {kLast, "'notes' not found."}},
        {"integer field", 1, "Age", "40", {nfrDown}, {}, {{true, 4, "Age"}}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Start(r.StartId, r.Field, r.Text, r.Options);
        Answers.assign(r.Answers.begin(), r.Answers.end());
        std::string reported;
        // `reported` is cleared before every step, so a step that finds nothing must leave it
        // empty. This shows that OnFind fires only on a match.
        Find->SetOnFind(TqelnpFieldEvent([&](TObject*, TField* f) { reported = f->GetFieldName(); }));
        for (const auto& s : r.Steps) {
            reported.clear();
            EXPECT_EQ(Find->FindNext(), s.Found);
            EXPECT_EQ(Id(), s.Id);
            EXPECT_EQ(reported, s.Field);
        }
        EXPECT_EQ(Messages, r.Messages);
        // Scrolling controls must be re-enabled on every path, including after questions and after
        // failed searches.
        EXPECT_FALSE(Data.ControlsDisabled());
    }
}

// With nfrReplacePost alone, Replace changes the first occurrence of the text in the current
// field, posts and stays on that record. Example ("moves to the next match"): at Id 2 the City
// "London" has no "rom". The replace therefore first moves down to Id 5, and "Rome" becomes
// "ROMe".
TEST_F(FindReplaceTest, ReplaceTable) {
    struct Row {
        const char* Name;
        int StartId;
        const char* Text;
        const char* Replacement;
        TqelnpFindOptions Options;
        int ExpectedId;
        const char* Expected; // City of ExpectedId after the replace
    };
    const Row rows[] = {
        {"first occurrence only", 1, "a", "A", {nfrDown}, 1, "PAris"},
        {"whole field verbatim", 2, "london", "Lyon", {nfrDown, nfrWholeField}, 2, "Lyon"},
        {"moves to the next match", 2, "rom", "ROM", {nfrDown}, 5, "ROMe"},
    };
    Find->SetOptionsReplace({nfrReplacePost});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Start(r.StartId, "City", r.Text, r.Options);
        Find->SetReplaceText(r.Replacement);
        EXPECT_TRUE(Find->Replace());
        EXPECT_EQ(Id(), r.ExpectedId);
        EXPECT_EQ(Data.FieldByName("City")->AsString(), r.Expected);
        // The replaced value has been posted, not left pending in an edit.
        EXPECT_EQ(Data.State(), dsBrowse);
    }
}

// With nfrReplaceFindNext, Replace posts and then searches on for the next occurrence. From Id 1
// it lands on Id 3. The second part replaces Id 3, the last match. The search runs past Ids 4 and
// 5, asks kLast, and stops on No. The wrap back to the already replaced Id 1 is never reached, yet
// Replace still returns true.
TEST_F(FindReplaceTest, ReplaceWithFindNextPostsAndMovesToTheNextOccurrence) {
    Find->SetOptionsReplace({nfrReplaceFindNext});
    Start(1, "City", "paris", {nfrDown});
    Find->SetReplaceText("Paris-Nord");
    EXPECT_TRUE(Find->Replace());
    EXPECT_EQ(Id(), 3); // the next record with the text, not the one just replaced
    EXPECT_EQ(Data.State(), dsBrowse);
    Data.Locate("Id", 1, {});
    EXPECT_EQ(Data.FieldByName("City")->AsString(), "Paris-Nord");
    // Replacing the last occurrence: the search runs to the end and stops where the user says No.
    Start(3, "City", "paris", {nfrDown});
    Answers.assign(1, mrNo);
    EXPECT_TRUE(Find->Replace());
    EXPECT_EQ(Messages, (std::vector<std::string>{kLast}));
    Data.Locate("Id", 3, {});
    EXPECT_EQ(Data.FieldByName("City")->AsString(), "Paris-Nord");
    EXPECT_FALSE(Data.ControlsDisabled());
}

// ReplaceAll counts its replacements and fires OnReplace once for each. Here "Paris-Nord" still
// contains "paris", so answering Yes to every wrap would loop forever if the run did not end at
// its starting record. Two records change, Ids 1 and 3.
TEST_F(FindReplaceTest, ReplaceAllCountsAndStopsAtItsStart) {
    Start(1, "City", "paris", {nfrDown});
    Find->SetReplaceText("Paris-Nord");
    // Always answer Yes: the replacement contains the text, yet each record is replaced once.
    Answers.assign(10, mrYes);
    int replaced = 0;
    Find->SetOnReplace(TqelnpFieldEvent([&](TObject*, TField*) { ++replaced; }));
    EXPECT_EQ(Find->ReplaceAll(), 2);
    EXPECT_EQ(replaced, 2);
    std::vector<std::string> cities;
    for (Data.First(); !Data.Eof(); Data.Next()) cities.push_back(Data.FieldByName("City")->AsString());
    EXPECT_EQ(cities, (std::vector<std::string>{"Paris-Nord", "London", "Paris-Nord", "Berlin", "Rome"}));
    EXPECT_FALSE(Data.ControlsDisabled());

    // With no match the wrap question is still asked once, followed by the not-found message, and
    // the count is 0.
    Start(1, "City", "Madrid", {nfrDown});
    Answers.assign(3, mrYes);
    EXPECT_EQ(Find->ReplaceAll(), 0);
    EXPECT_EQ(Messages, (std::vector<std::string>{kLast, "'Madrid' not found in current field."}));
}

// Checks the default find options and that the replace options still include nfrReplacePost
// alongside nfrReplaceFindNext. FindTextChanged is false on a fresh button and true after a text
// is set.
TEST_F(FindReplaceTest, OptionsAndRefusals) {
    EXPECT_EQ(Find->GetOptionsFind(), (TqelnpFindOptions{nfrDown, nfrShowProgress, nfrFocusField}));
    Find->SetOptionsReplace({nfrReplaceFindNext});
    EXPECT_EQ(Find->GetOptionsReplace(), (TqelnpReplaceOptions{nfrReplacePost, nfrReplaceFindNext}));
    EXPECT_FALSE(Find->FindTextChanged());
    Find->SetFindText("x");
    EXPECT_TRUE(Find->FindTextChanged());
    Start(1, "City", "paris", {nfrDown});
    EXPECT_TRUE(Find->GetEnabled());
    // A memo active field disables the button, which matches FindNextTable, where memo contents
    // never match.
    Find->Perform(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(Data.FieldByName("Notes")));
    EXPECT_FALSE(Find->GetEnabled());
    Find->Perform(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(Data.FieldByName("City")));
    // Replace on a read-only dataset raises an edit exception with this exact text before any
    // dialog is created.
    Find->SetAction(nfaReplace);
    Data.ReadOnlyData = true;
    try {
        Find->ClickAction();
        ADD_FAILURE() << "no exception";
    } catch (const EqelNavPanelEditException& e) {
        EXPECT_STREQ(e.what(), "Cannot replace records in read only DataSet");
    }
    EXPECT_EQ(Find->Dialog(), nullptr);
    Data.ReadOnlyData = false;
    // A read-only current field also blocks replace. With nfrAllFields the refusal is lifted,
    // because another field of the record may be the one replaced.
    Data.FieldByName("City")->SetReadOnly(true);
    EXPECT_THROW(Find->ClickAction(), EqelNavPanelEditException);
    Find->SetOptionsFind({nfrDown, nfrAllFields});
    Find->ClickAction(); // all fields: another field may be modified
    ASSERT_NE(Find->Dialog(), nullptr);
    EXPECT_TRUE(Find->Dialog()->ReplaceMode());
    EXPECT_EQ(Find->Dialog()->GetCaption(), "Replace");
    Data.FieldByName("City")->SetReadOnly(false);
}

// Each find option is mirrored by a control of the dialog. nfrDisableWholeField disables the
// whole-field box, and nfrHideAllFields hides the all-fields box. nfrDown selects direction item
// 1, and nfrShowHelp shows the help button.
TEST_F(FindReplaceTest, DialogFollowsTheButton) {
    Start(1, "City", "paris", {nfrDown, nfrMatchCase, nfrDisableWholeField, nfrHideAllFields, nfrShowHelp});
    Find->SetOptionsReplace({});
    Find->ClickAction();
    ProcessMessages();
    TqelsfDBFindReplace* d = Find->Dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetCaption(), "Find");
    EXPECT_EQ(d->GetClientWidth(), 351);
    EXPECT_EQ(d->edtFind->GetText(), "paris");
    EXPECT_TRUE(d->btnFindNext->GetEnabled());
    EXPECT_TRUE(d->chkMatchCase->GetChecked());
    EXPECT_FALSE(d->chkMatchWholeField->GetEnabled());
    EXPECT_FALSE(d->chkSearchAllFields->GetVisible());
    EXPECT_EQ(d->rgDirection->GetItemIndex(), 1);
    EXPECT_TRUE(d->btnHelp->GetVisible());
    EXPECT_FALSE(d->btnReplace->GetVisible()); // nfrShowReplace is off
    EXPECT_FALSE(d->btnReplaceAll->GetVisible());
    // The dialog's controls write through to the button.
    d->edtFind->SetText("");
    EXPECT_FALSE(d->btnFindNext->GetEnabled());
    d->edtFind->SetText("rome");
    EXPECT_EQ(Find->GetFindText(), "rome");
    d->chkMatchCase->SetChecked(false);
    d->rgDirection->SetItemIndex(0);
    // Unchecking match case and choosing direction item 0 clear both options on the button, so
    // their intersection with these two is empty.
    EXPECT_TRUE((Find->GetOptionsFind() * TqelnpFindOptions{nfrMatchCase, nfrDown}).Empty());
    // A second click shows the same dialog; a new dataset closes it.
    Find->ClickAction();
    EXPECT_EQ(Find->Dialog(), d);
    TMemDataSet other;
    other.FieldDefs()->Add("Id", ftInteger, 0, true);
    other.AddRow({1});
    other.Open();
    Src.SetDataSet(&other);
    ProcessMessages();
    // Switching the data source to another dataset closes the dialog. The original dataset is put
    // back afterwards so the rest of the fixture still works on Data.
    EXPECT_EQ(Find->Dialog(), nullptr);
    Src.SetDataSet(&Data);
    ProcessMessages();
}

// The grid, the horizontal grid and the edit share the same bounds, and each row shows only its
// own control. Clicking that control makes it the notifier's active control, which the button
// follows. Example (edit, "AR"): from Bob at Id 2 the search reaches "carol" at Id 3. There the
// edit selects the text from position 1 for 2 characters.
TEST_F(FindReplaceTest, FoundFieldIsFocusedInGridsAndEdits) {
    auto* grid = Make<TDBGrid>(Form, "Grid", {10, 40, 480, 250});
    grid->SetDataSource(&Src);
    auto* hgrid = Make<TqelHDBGrid>(Form, "HGrid", {10, 40, 480, 250});
    hgrid->SetDataSource(&Src);
    auto* edit = Make<TDBEdit>(Form, "NameEdit", {10, 40, 200, 62});
    edit->SetDataSource(&Src);
    edit->SetDataField("Name");
    struct Row {
        const char* Name;
        TWinControl* Control;
        TqelnpFindOptions Options;
        const char* Text;
        int Id;
        const char* Field;
        int SelStart, SelLength; // in the edit (-1: a grid)
    };
    const Row rows[] = {
        {"data grid, all fields", grid, {nfrDown, nfrAllFields, nfrFocusField}, "berlin", 4, "City", -1, -1},
        {"data grid, upwards", grid, {nfrAllFields, nfrFocusField}, "31", 1, "Age", -1, -1},
        {"horizontal grid, all fields",
         hgrid,
         {nfrDown, nfrAllFields, nfrFocusField},
         "rome",
         5,
         "City",
         -1,
         -1},
        {"edit, text found ignoring case", edit, {nfrDown, nfrFocusField}, "AR", 3, "Name", 1, 2},
        {"edit, text found with match case",
         edit,
         {nfrDown, nfrMatchCase, nfrFocusField},
         "ar",
         3,
         "Name",
         1,
         2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        for (TWinControl* c : {static_cast<TWinControl*>(grid), static_cast<TWinControl*>(hgrid),
                               static_cast<TWinControl*>(edit)})
            c->SetVisible(c == r.Control);
        Data.Locate("Id", 2, {});
        // The edit is clicked inside its own short height. The grids are clicked lower, at y = 30.
        ClickControl(r.Control, 8, r.Control == edit ? 8 : 30);
        ProcessMessages();
        ASSERT_EQ(GetNavPanelNotifier()->ActiveControl(), r.Control);
        // The search starts on the field the user is in (a grid's first column).
        TField* start = r.Control == edit ? Data.FieldByName("Name") : Data.FieldByName("Id");
        if (auto* g = dynamic_cast<TDBGrid*>(r.Control)) g->SetSelectedField(start);
        if (auto* g = dynamic_cast<TqelHDBGrid*>(r.Control)) g->SetSelectedField(start);
        ProcessMessages();
        ASSERT_EQ(Find->GetActiveField(), start);
        Find->SetFindText("");
        Find->SetFindText(r.Text);
        Find->SetOptionsFind(r.Options);
        // Two Yes answers are queued in case a search reaches the end of the dataset before its
        // match.
        Answers.assign(2, mrYes);
        // Searched from the open dialog, as the user does: the dialog is the active form meanwhile.
        Find->ClickAction();
        ASSERT_NE(Find->Dialog(), nullptr);
        ClickControl(Find->Dialog()->btnFindNext, 5, 5);
        ProcessMessages();
        EXPECT_EQ(Id(), r.Id);
        TWinControl* focused = Screen->ActiveControl();
        // A grid edits through an in-place editor, so when that editor holds the focus the grid is
        // its parent.
        if (auto* inplace = dynamic_cast<TInplaceEdit*>(focused)) focused = inplace->GetParent();
        EXPECT_EQ(focused, r.Control);
        if (auto* g = dynamic_cast<TDBGrid*>(r.Control)) {
            EXPECT_EQ(g->GetSelectedField(), Data.FieldByName(r.Field));
            // The grid shows the found record as its current row (all five fit, below the titles).
            EXPECT_EQ(g->GetRow(), r.Id);
        } else if (auto* h = dynamic_cast<TqelHDBGrid*>(r.Control)) {
            EXPECT_EQ(h->GetSelectedField(), Data.FieldByName(r.Field));
        } else {
            EXPECT_EQ(edit->GetText(), Data.FieldByName(r.Field)->AsString());
            EXPECT_EQ(edit->GetSelStart(), r.SelStart);
            EXPECT_EQ(edit->GetSelLength(), r.SelLength);
        }
        EXPECT_FALSE(Data.ControlsDisabled());
        // The dialog is closed between rows, so the next click opens it for the newly visible
        // control.
        Find->CloseDialog();
        ProcessMessages();
    }
}

// The dialog opens at the button's lower-left corner. Near the bottom edge it is placed above the
// button instead. Near the right edge its right side lines up with the button's left side. The
// form is moved so the button sits where each case needs it.
TEST_F(FindReplaceTest, DialogFlipsAtTheScreenEdges) {
    struct Row {
        const char* Name;
        bool Bottom, Right; // the button near that edge
    };
    const Row rows[] = {{"room below and right", false, false},
                        {"bottom edge: above the button", true, false},
                        {"right edge: moved left", false, true},
                        {"bottom right corner: both", true, true}};
    const int sw = Screen->Width(), sh = Screen->Height();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Form->SetBounds(r.Right ? sw - 120 : 40, r.Bottom ? sh - 80 : 40, 500, 300);
        ProcessMessages();
        Find->ClickAction();
        TqelsfDBFindReplace* d = Find->Dialog();
        ASSERT_NE(d, nullptr);
        const TPoint corner = Find->ClientToScreen(TPoint{0, Find->GetHeight()});
        // These asserts check that the row's placement really pushes the unflipped dialog past
        // that screen edge, so each case tests what its name says.
        ASSERT_EQ(corner.Y + d->GetHeight() > sh, r.Bottom);
        ASSERT_EQ(corner.X + d->GetWidth() > sw, r.Right);
        EXPECT_EQ(d->GetTop(), r.Bottom ? corner.Y - Find->GetHeight() - d->GetHeight() : corner.Y);
        EXPECT_EQ(d->GetLeft(), r.Right ? corner.X - d->GetWidth() : corner.X);
        // Flipped, the dialog is wholly on the screen and clear of the button.
        EXPECT_LE(d->GetTop() + d->GetHeight(), sh);
        EXPECT_LE(d->GetLeft() + d->GetWidth(), sw);
        const TPoint buttonTop = Find->ClientToScreen(TPoint{0, 0});
        EXPECT_TRUE(d->GetTop() >= corner.Y || d->GetTop() + d->GetHeight() <= buttonTop.Y);
        Find->CloseDialog();
        ProcessMessages();
    }
}

// The search moves from Id 1 to Ids 2, 3, 4 and 5. The after-scroll handler logs the progress
// label on each move and advances the test clock 20 ms. After the first move the label repeats the
// same count, so it is not rewritten on every record. When the match is found, the full count 4 is
// written.
TEST_F(FindReplaceTest, ProgressLabelIsThrottledByTheClock) {
    Start(1, "Name", "dave", {nfrDown, nfrShowProgress});
    Find->ClickAction();
    TqelsfDBFindReplace* d = Find->Dialog();
    ASSERT_NE(d, nullptr);
    // Each record takes 20 ms: the label may change at most every 50 ms.
    std::vector<std::string> seen;
    Data.SetAfterScroll(TDataSetNotifyEvent([&](TDataSet*) {
        seen.push_back(d->lblSearching->GetCaption() + (d->lblSearching->GetVisible() ? "" : " (hidden)"));
        AdvanceClock(20);
    }));
    std::string atFind;
    Find->SetOnFind(TqelnpFieldEvent([&](TObject*, TField*) { atFind = d->lblSearching->GetCaption(); }));
    EXPECT_TRUE(Find->FindNext());
    Data.SetAfterScroll(nullptr);
    EXPECT_EQ(Id(), 5);
    ASSERT_GE(seen.size(), 4u);
    // Only the first four moves belong to the search itself. Any later entries come from returning
    // to the bookmark, so they are cut off.
    seen.resize(4); // the moves of the search itself (going back to the bookmark adds one)
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Searching: ", "Searching: 1", "Searching: 1", "Searching: 1"}));
    // The count reached is shown when the search ends, found or not.
    EXPECT_EQ(atFind, "Searching: 4");
    EXPECT_EQ(Find->SearchCount(), 4);
    EXPECT_FALSE(d->lblSearching->GetVisible());

    // A question at the last record shows the count reached, though the clock stood still.
    Start(3, "Name", "zzz", {nfrDown, nfrShowProgress});
    std::string atQuestion;
    // This hook answers No to everything and no longer logs into Messages. It only captures the
    // label as it stands when the question appears.
    SetDialogHook([&](TDialogRequest& r) {
        if (r.Type == mtConfirmation) atQuestion = d->lblSearching->GetCaption();
        return static_cast<int>(mrNo);
    });
    EXPECT_FALSE(Find->FindNext());
    EXPECT_EQ(atQuestion, "Searching: 2");
    EXPECT_FALSE(d->lblSearching->GetVisible());
}

} // namespace
} // namespace qel::test
