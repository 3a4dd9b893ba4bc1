// Finding and replacing across records with scripted answers to the questions.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "navigation/find_replace.h"
#include "navigation/nav_panel.h"
#include "platform/controls/dialogs.h"
#include "tests/navigation/screen_hub.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/data/mem_dataset.h"

namespace qel::test {
namespace {

class TProbeFind : public TqelnpFindReplace {
public:
    using TqelnpFindReplace::ClickAction;
    using TqelnpFindReplace::TqelnpFindReplace;
};

constexpr const char* kLast = "Last record reached.  Continue searching from first record?";
constexpr const char* kFirst = "First record reached.  Continue searching from last record?";

class FindReplaceTest : public ControlsTest {
protected:
    void SetUp() override {
        Data.FieldDefs()->Add("Id", ftInteger, 0, true);
        Data.FieldDefs()->Add("Name", ftString, 20);
        Data.FieldDefs()->Add("City", ftString, 20);
        Data.FieldDefs()->Add("Age", ftInteger);
        Data.FieldDefs()->Add("Notes", ftMemo);
        const char* rows[][4] = {{"alpha", "Paris", "31", "x"},
                                 {"Bob", "London", "25", "paris notes"},
                                 {"carol", "Paris", "22", "y"},
                                 {"Paris", "Berlin", "40", "z"},
                                 {"dave", "Rome", "35", "w"}};
        int id = 0;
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
        Form->Show();
        ProcessMessages();
        SetDialogHook([this](TDialogRequest& r) {
            Messages.push_back(r.Text);
            if (r.Type != mtConfirmation) return static_cast<int>(mrOk);
            if (Answers.empty()) return static_cast<int>(mrNo);
            int a = Answers.front();
            Answers.pop_front();
            return a;
        });
    }
    void TearDown() override { SetDialogHook(nullptr); }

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
        Find->SetOnFind(TqelnpFieldEvent([&](TObject*, TField* f) { reported = f->GetFieldName(); }));
        for (const auto& s : r.Steps) {
            reported.clear();
            EXPECT_EQ(Find->FindNext(), s.Found);
            EXPECT_EQ(Id(), s.Id);
            EXPECT_EQ(reported, s.Field);
        }
        EXPECT_EQ(Messages, r.Messages);
        EXPECT_FALSE(Data.ControlsDisabled());
    }
}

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
        EXPECT_EQ(Data.State(), dsBrowse);
    }
}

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

    Start(1, "City", "Madrid", {nfrDown});
    Answers.assign(3, mrYes);
    EXPECT_EQ(Find->ReplaceAll(), 0);
    EXPECT_EQ(Messages, (std::vector<std::string>{kLast, "'Madrid' not found in current field."}));
}

TEST_F(FindReplaceTest, OptionsAndRefusals) {
    EXPECT_EQ(Find->GetOptionsFind(), (TqelnpFindOptions{nfrDown, nfrShowProgress, nfrFocusField}));
    Find->SetOptionsReplace({nfrReplaceFindNext});
    EXPECT_EQ(Find->GetOptionsReplace(), (TqelnpReplaceOptions{nfrReplacePost, nfrReplaceFindNext}));
    EXPECT_FALSE(Find->FindTextChanged());
    Find->SetFindText("x");
    EXPECT_TRUE(Find->FindTextChanged());
    Start(1, "City", "paris", {nfrDown});
    EXPECT_TRUE(Find->GetEnabled());
    Find->Perform(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(Data.FieldByName("Notes")));
    EXPECT_FALSE(Find->GetEnabled());
    Find->Perform(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(Data.FieldByName("City")));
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
    Data.FieldByName("City")->SetReadOnly(true);
    EXPECT_THROW(Find->ClickAction(), EqelNavPanelEditException);
    Find->SetOptionsFind({nfrDown, nfrAllFields});
    Find->ClickAction(); // all fields: another field may be modified
    ASSERT_NE(Find->Dialog(), nullptr);
    EXPECT_TRUE(Find->Dialog()->ReplaceMode());
    EXPECT_EQ(Find->Dialog()->GetCaption(), "Replace");
    Data.FieldByName("City")->SetReadOnly(false);
}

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
    EXPECT_EQ(Find->Dialog(), nullptr);
    Src.SetDataSet(&Data);
    ProcessMessages();
}

} // namespace
} // namespace qel::test
