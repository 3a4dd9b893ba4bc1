// The record dialogs: the condition builder, the filter forms, the key range, find-key and query
// parameter dialogs and their openers, on in-memory data and on engine tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "adapters/db_filter.h"
#include "foundation/form_factory.h"
#include "navigation/locate_controls.h"
#include "navigation/record_dialogs.h"
#include "platform/controls/dialogs.h"
#include "platform/printer/printers.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/data/mem_dataset.h"
#include "tests/platform/engine/engine_fixture.h"
#include "tests/platform/printer/pdf_render.h"

namespace qel {
namespace {

// The base adapter with the filter conventions of the engine adapter: bracketed names, partial "*".
class TEngineStyleAdapter : public TqelDatasetAdapter {
public:
    using TqelDatasetAdapter::TqelDatasetAdapter;
    // Both style hooks return 1, so conditions built with this adapter are expected to bracket
    // field names and append "*" to text when partial compare is on.
    int FilterFieldNameStyle() override { return 1; }
    int FilterPartialStyle() override { return 1; }
};

// Answers every message dialog and remembers the last one.
struct TWarnings {
    // The hook is installed for the object's lifetime and the previous one is restored by the
    // destructor, so a TWarnings scopes the interception. Only "MessageDlg" requests are recorded
    // and answered mrOk; other kinds return -1.
    TWarnings() {
        Previous = SetDialogHook([this](TDialogRequest& r) {
            if (r.Kind != "MessageDlg") return -1;
            Texts.push_back(r.Text);
            return static_cast<int>(mrOk);
        });
    }
    ~TWarnings() { SetDialogHook(Previous); }
    std::vector<std::string> Texts;
    TDialogHook Previous;
};

// The form is created through the form factory from T's class, so a class registered in T's place
// would be created instead. If the result is not a T, the failure is recorded but null is still
// returned. Without an owner, Application owns the form.
template <class T>
T* NewDialog(TComponent* owner = nullptr) {
    auto* f = dynamic_cast<T*>(FormFactory()->CreateForm(T::StaticClass(), owner ? owner : Application));
    EXPECT_NE(f, nullptr);
    return f;
}

// Seven fields of different types are defined, including a memo the builder must leave out.
class ConditionTest : public ControlsTest {
protected:
    void SetUp() override {
        Ds.FieldDefs()->Add("NAME", ftString, 30);
        Ds.FieldDefs()->Add("AGE", ftInteger);
        Ds.FieldDefs()->Add("SCORE", ftFloat);
        Ds.FieldDefs()->Add("BORN", ftDate);
        Ds.FieldDefs()->Add("ACTIVE", ftBoolean);
        Ds.FieldDefs()->Add("NOTES", ftMemo);
        Ds.FieldDefs()->Add("CITY", ftString, 20);
        Ds.Open();
        // Two fields shown under one label: the list position decides which one a condition names.
        Ds.FieldByName("CITY")->SetDisplayLabel("NAME");
    }
    // The form is deleted, then pending messages are pumped before the next test starts.
    void TearDown() override {
        delete Form;
        Form = nullptr;
        ProcessMessages();
    }
    // Deletes any previous dialog, so each call starts on a fresh form. The adapter is set before
    // FillFields and the partial flag before Show; the returned form is also kept in Form.
    TqelafDatasetFilter* Open(TqelDatasetAdapter* adapter, bool partial = true) {
        delete Form;
        Form = NewDialog<TqelafDatasetFilter>();
        Form->SetAdapter(adapter);
        Form->FillFields(&Ds);
        Form->chkPartialCompare->SetChecked(partial);
        Form->Show();
        ProcessMessages();
        return Form;
    }
    // An index of -1 leaves the combo with no selection, which the refused cases use.
    void Choose(int field, int op, const std::string& value) {
        Form->cboField->SetItemIndex(field);
        Form->cboOperator->SetItemIndex(op);
        Form->edValue->SetText(value);
    }

    test::TMemDataSet Ds;
    TqelDatasetAdapter Base{&Ds};
    TEngineStyleAdapter Engine{&Ds};
    TqelafDatasetFilter* Form = nullptr;
};

// The fields offered, in field order: NAME, AGE, SCORE, BORN, ACTIVE, NAME (CITY). No memo.
enum { fName, fAge, fScore, fBorn, fActive, fCity };

// Six entries appear because the memo is excluded. Item fCity reads "NAME" but FieldAt maps it
// back to CITY. There are ten operators, and index 7 is "Less Than or Equal To".
TEST_F(ConditionTest, OffersTheFilterableFieldsByDisplayLabel) {
    Open(&Base);
    ASSERT_EQ(Form->cboField->GetItems()->Count(), 6);
    EXPECT_EQ(Form->cboField->GetItems()->Get(fAge), "AGE");
    EXPECT_EQ(Form->cboField->GetItems()->Get(fCity), "NAME");
    EXPECT_EQ(Form->FieldAt(fCity), Ds.FieldByName("CITY"));
    EXPECT_EQ(Form->cboOperator->GetItems()->Count(), 10);
    EXPECT_EQ(Form->cboOperator->GetItems()->Get(7), "Less Than or Equal To");
}

// A worked example: engine style with partial on turns "Smi" into "( [NAME] = 'Smi*' ) ", while
// the base style gives "( NAME = 'Smi' ) " even with partial on. Values are trimmed, quotes are
// doubled, and a value already holding "*" gets no extra one. Blank tests use NULL and ignore the
// value, and boolean tests have no comparison. Every condition ends in a space.
TEST_F(ConditionTest, ConditionTable) {
    struct TCase {
        bool EngineStyle;
        bool Partial;
        int Field;
        int Op;
        const char* Value;
        const char* Expected;
    };
    const TCase cases[] = {
        {true, true, fName, afoEqual, "Smi", "( [NAME] = 'Smi*' ) "},
        {false, true, fName, afoEqual, "Smi", "( NAME = 'Smi' ) "},
        {true, false, fName, afoEqual, "Smi", "( [NAME] = 'Smi' ) "},
        {true, true, fName, afoEqual, "Sm*th", "( [NAME] = 'Sm*th' ) "},
        {true, true, fName, afoNotEqual, "  Smi  ", "( [NAME] <> 'Smi' ) "},
        {true, true, fName, afoEqual, "O'Brien", "( [NAME] = 'O''Brien*' ) "},
        {false, true, fName, afoLess, "x' OR 'a'='a", "( NAME < 'x'' OR ''a''=''a' ) "},
        {true, true, fName, afoIsBlank, "", "( [NAME] = NULL ) "},
        {false, true, fName, afoIsNotBlank, "ignored", "( NAME <> NULL ) "},
        {true, true, fActive, afoIsTrue, "", "( [ACTIVE] ) "},
        {false, true, fActive, afoIsNotTrue, "", "( NOT ACTIVE ) "},
        // Partial matching is for text: numbers keep every digit.
        {true, true, fAge, afoEqual, "123", "( [AGE] = 123 ) "},
        {false, true, fAge, afoLessEqual, " 40 ", "( AGE <= 40 ) "},
        {true, true, fScore, afoGreater, "2.5", "( [SCORE] > 2.5 ) "},
        {false, true, fScore, afoGreaterEqual, "-1e3", "( SCORE >= -1e3 ) "},
        {true, true, fBorn, afoEqual, "1990-01-02", "( [BORN] = '1990-01-02' ) "},
        {false, true, fBorn, afoLess, "1/2/1990", "( BORN < '1/2/1990' ) "},
        // The second "NAME" of the list is the city.
        {true, true, fCity, afoEqual, "Paris", "( [CITY] = 'Paris*' ) "},
    };
    // Each case opens its own dialog, and the TWarnings lives only for that iteration, so no
    // warning carries over.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Expected));
        Open(c.EngineStyle ? static_cast<TqelDatasetAdapter*>(&Engine) : &Base, c.Partial);
        Choose(c.Field, c.Op, c.Value);
        std::string condition;
        TWarnings warnings;
        ASSERT_TRUE(Form->BuildCondition(condition));
        EXPECT_EQ(condition, c.Expected);
        EXPECT_TRUE(warnings.Texts.empty());
    }
}

// A refusal returns false, leaves the output string untouched, raises exactly one warning and
// focuses the control to correct. A true/not-true test on a non-boolean field points back at the
// field list.
TEST_F(ConditionTest, RefusedConditionsWarnAndFocusTheControlToCorrect) {
    struct TCase {
        int Field;
        int Op;
        const char* Value;
        const char* Warning;
        const char* Focus;
    };
    const TCase cases[] = {
        {-1, afoEqual, "x", "Field required for Condition.", "cboField"},
        {fName, -1, "x", "Operator required for Condition.", "cboOperator"},
        {fName, afoIsTrue, "", "Operator cannot be used on this field.", "cboField"},
        {fAge, afoIsNotTrue, "", "Operator cannot be used on this field.", "cboField"},
        {fName, afoEqual, "", "Value required for Condition.", "edValue"},
        {fScore, afoLess, "", "Value required for Condition.", "edValue"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Warning);
        Open(&Engine);
        // The expression is preset so the And and Set checks below can show it survives. GetText
        // reports it with a trailing "\r\n".
        Form->memExpr->GetLines()->SetText("( [AGE] = 1 ) ");
        // Focus starts on OK, so the focus check proves the refusal moved it.
        Form->btnOK->SetFocus();
        Choose(c.Field, c.Op, c.Value);
        TWarnings warnings;
        std::string condition = "unchanged";
        EXPECT_FALSE(Form->BuildCondition(condition));
        EXPECT_EQ(condition, "unchanged");
        ASSERT_EQ(warnings.Texts.size(), 1u);
        EXPECT_EQ(warnings.Texts[0], c.Warning);
        ASSERT_NE(Form->FocusedControl(), nullptr);
        EXPECT_EQ(Form->FocusedControl()->GetName(), c.Focus);
        // No button adds a refused condition.
        Form->AndCondition();
        Form->SetExpression();
        EXPECT_EQ(Form->memExpr->GetLines()->GetText(), "( [AGE] = 1 ) \r\n");
    }
}

// Values that fail to convert to the field's type raise EConvertError out of BuildCondition and
// leave focus on the value box. An all-blank "   " for an integer passes the value-required check,
// which only refuses "", and then fails conversion.
TEST_F(ConditionTest, ValuesThatDoNotConvertRaiseTheConversionErrorAndFocusTheValue) {
    struct TCase {
        int Field;
        const char* Value;
    };
    const TCase cases[] = {{fAge, "12x"}, {fScore, "1,5,"}, {fBorn, "yesterday"}, {fAge, "   "}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        Open(&Base);
        Form->btnOK->SetFocus();
        Choose(c.Field, afoEqual, c.Value);
        std::string condition;
        EXPECT_THROW(Form->BuildCondition(condition), EConvertError);
        EXPECT_EQ(Form->FocusedControl(), Form->edValue);
    }
}

// The operator combo is driven by keys: HOME picks index 0, which takes no value, so the value box
// and its label are disabled. END picks index 9 and re-enables them.
TEST_F(ConditionTest, OperatorsWithoutValueDisableTheValueBox) {
    Open(&Base);
    Form->cboOperator->SetFocus();
    PressKey(VK_HOME); // "Field Is Blank"
    EXPECT_EQ(Form->cboOperator->GetItemIndex(), 0);
    EXPECT_FALSE(Form->edValue->GetEnabled());
    EXPECT_FALSE(Form->lblValue->GetEnabled());
    PressKey(VK_END); // "Greater Than or Equal To"
    EXPECT_EQ(Form->cboOperator->GetItemIndex(), 9);
    EXPECT_TRUE(Form->edValue->GetEnabled());
    EXPECT_TRUE(Form->lblValue->GetEnabled());
}

// And and Or append their keyword to the memo's last line and put the new condition on a line of
// its own. Starting with Age > 30, adding Name = Bob and City <> Rome gives three lines ending
// "AND ", "OR " and nothing. Partial is off here, so no "*" is added. SetExpression replaces
// everything, and ClearExpression leaves zero lines.
TEST_F(ConditionTest, AndOrAppendToTheLastLine) {
    Open(&Engine, false);
    Choose(fAge, afoGreater, "30");
    Form->OrCondition(); // empty: acts as Set Expression
    EXPECT_EQ(Form->memExpr->GetLines()->GetText(), "( [AGE] > 30 ) \r\n");
    Choose(fName, afoEqual, "Bob");
    Form->AndCondition();
    Choose(fCity, afoNotEqual, "Rome");
    Form->OrCondition();
    EXPECT_EQ(Form->memExpr->GetLines()->GetText(),
              "( [AGE] > 30 ) AND \r\n( [NAME] = 'Bob' ) OR \r\n( [CITY] <> 'Rome' ) \r\n");
    Choose(fAge, afoEqual, "1");
    Form->SetExpression();
    EXPECT_EQ(Form->memExpr->GetLines()->GetText(), "( [AGE] = 1 ) \r\n");
    Form->ClearExpression();
    EXPECT_EQ(Form->memExpr->GetLines()->Count(), 0);
}

// Values that look like expression syntax stay values: the built expression compiles and matches the
// one record holding exactly that text, on the platform's own filter and on an engine table alike.
class HostileValueTest : public test::EngineTest, public ControlsTestScope {};

// Each value is stored through a bound parameter, so the table holds it exactly. The in-memory set
// adds "x" and "a", which an injected OR would also match. Each value is then filtered on both
// datasets, and exactly one record equal to it must come back.
TEST_F(HostileValueTest, HostileValuesMatchLiterally) {
    const std::vector<std::string> hostile = {
        "x' OR 'a'='a", "]", "O'Brien", "a'); DROP TABLE people; --", "' OR 1=1 OR NAME='", "*"};
    for (const std::string& v : hostile) {
        TParams p;
        p.CreateParam(ftString, "n", ptInput)->SetAsString(v);
        Db->Execute(
            "INSERT INTO people (Id, Name, City, Age) VALUES (100 + (SELECT COUNT(*) FROM people), :n, "
            "'X', 1)",
            &p);
    }
    // The table is opened after the inserts, so it sees the added rows.
    auto table = MakeTable();
    table->Open();
    std::unique_ptr<TqelDatasetAdapter> adapter = GetDSAdapterFactory().CreateAdapter(table.get());
    test::TMemDataSet mem;
    mem.FieldDefs()->Add("Name", ftString, 40);
    for (const std::string& v : hostile) mem.AddRow({v});
    mem.AddRow({"x"});
    mem.AddRow({"a"});
    mem.Open();
    TqelDatasetAdapter memAdapter(&mem);
    for (const std::string& v : hostile) {
        SCOPED_TRACE(v);
        for (bool engine : {true, false}) {
            TDataSet* ds = engine ? static_cast<TDataSet*>(table.get()) : &mem;
            // The unique_ptr frees each dialog at the end of its iteration.
            std::unique_ptr<TqelafDatasetFilter> form(NewDialog<TqelafDatasetFilter>());
            form->SetAdapter(engine ? adapter.get() : &memAdapter);
            form->FillFields(ds);
            form->chkPartialCompare->SetChecked(false);
            int nameIndex = form->cboField->GetItems()->IndexOf("Name");
            ASSERT_GE(nameIndex, 0);
            form->cboField->SetItemIndex(nameIndex);
            form->cboOperator->SetItemIndex(afoEqual);
            form->edValue->SetText(v);
            std::string condition;
            ASSERT_TRUE(form->BuildCondition(condition));
            // Partial matching is off in both the builder and the filter options, so the "*" value
            // must match only the record holding "*".
            ds->SetFilterOptions({foNoPartialCompare});
            ds->SetFilter(condition);
            ds->SetFiltered(true);
            std::vector<std::string> names = test::EngineTest::Column(*ds, "Name");
            // Filtering is switched off before the checks, so the next pass starts from the full
            // dataset.
            ds->SetFiltered(false);
            ASSERT_EQ(names.size(), 1u) << condition;
            EXPECT_EQ(names[0], v);
        }
    }
    // The table is whole.
    EXPECT_EQ(table->RecordCount(), 10 + static_cast<int>(hostile.size()));
}

// ---- openers -----------------------------------------------------------------------------------------

class RecordDialogTest : public test::EngineTest, public ControlsTestScope {
protected:
    // Every test here works on the fixture's open table and its adapter from the adapter factory.
    void SetUp() override {
        test::EngineTest::SetUp();
        Table = MakeTable();
        Table->Open();
        Adapter = GetDSAdapterFactory().CreateAdapter(Table.get());
    }
    // The modal hook is cleared first, so a pending Answer cannot fire during teardown. The
    // adapter goes before the table it was made for.
    void TearDown() override {
        Application->SetOnModalBegin(nullptr);
        Adapter.reset();
        Table.reset();
        ProcessMessages();
        test::EngineTest::TearDown();
    }
    // The next modal dialog runs `during` with its form, then ends with `result`.
    void Answer(int result, std::function<void(TCustomForm*)> during = nullptr) {
        // The handler stays installed for every later modal dialog until it is replaced or cleared
        // in TearDown. A dialog opened from within `during` therefore runs the same handler.
        // Setting the modal result is what ends the dialog's modal loop.
        Application->SetOnModalBegin(TNotifyEvent([this, result, during](TObject* f) {
            auto* form = static_cast<TCustomForm*>(f);
            Seen = form;
            if (during) during(form);
            form->SetModalResult(result);
        }));
    }
    std::unique_ptr<TTable> Table;
    std::unique_ptr<TqelDatasetAdapter> Adapter;
    TCustomForm* Seen = nullptr;
};

// Returns the bare message for the expected exception class, the class name plus message for any
// other Exception, or "(nothing)" when no exception is thrown. A throw that is not an Exception
// propagates.
std::string Raised(const std::function<void()>& f, const char* expectedClass) {
    try {
        f();
    } catch (const Exception& e) {
        std::string cls = e.ClassName();
        return cls == expectedClass ? std::string(e.what()) : cls + ": " + e.what();
    }
    return "(nothing)";
}

// Every invalid call must raise before any dialog exists, so Seen stays null and the screen's form
// count is unchanged. A base adapter on a memory set counts as no table, and a table given to the
// parameter dialog counts as no query.
TEST_F(RecordDialogTest, OpenersRefuseBeforeAnyFormExists) {
    auto closed = MakeTable();
    std::unique_ptr<TqelDatasetAdapter> closedAdapter = GetDSAdapterFactory().CreateAdapter(closed.get());
    test::TMemDataSet mem; // the base adapter: no ranges, keys or parameters
    mem.FieldDefs()->Add("Id", ftInteger);
    mem.Open();
    TqelDatasetAdapter base(&mem);
    test::TMemDataSet noFields;
    noFields.Open();
    TqelDatasetAdapter noFieldsAdapter(&noFields);
    test::TMemDataSet memo;
    memo.FieldDefs()->Add("Notes", ftMemo);
    memo.Open();
    TqelDatasetAdapter memoAdapter(&memo);
    TQuery noParams(nullptr);
    noParams.SetDatabaseName(DbName);
    noParams.SQL()->SetText("SELECT * FROM people");
    std::unique_ptr<TqelDatasetAdapter> noParamsAdapter = GetDSAdapterFactory().CreateAdapter(&noParams);
    Table->SetIndexName("ByName");
    auto noIndex = MakeTable();
    noIndex->SetIndexFieldNames("");
    std::string filter;
    bool partial = true, ci = true;
    // Captures the dataset and adapter by value, and filter and the two flags by reference, so the
    // final check sees any change the calls made.
    auto edit = [&](TDataSet* d, TqelDatasetAdapter* a) {
        return [&, d, a] { EditDatasetFilter(d, a, filter, 0, false, partial, ci); };
    };
    struct TCase {
        std::function<void()> Call;
        const char* Class;
        const char* Message;
    };
    const TCase cases[] = {
        {edit(nullptr, Adapter.get()), "EqelInvalidFilterOperation",
         "Cannot edit filter. DataSet unavailable"},
        {edit(Table.get(), nullptr), "EqelInvalidFilterOperation", "Cannot edit filter. DataSet unavailable"},
        {edit(closed.get(), closedAdapter.get()), "EqelInvalidFilterOperation",
         "Cannot edit filter. DataSet inactive"},
        {edit(&noFields, &noFieldsAdapter), "EqelInvalidFilterOperation",
         "Cannot edit filter. DataSet has no fields"},
        {edit(&memo, &memoAdapter), "EqelInvalidFilterOperation",
         "Cannot edit filter. DataSet has no fields that can be filtered"},
        {[&] { ShowKeyRangeDialog(nullptr, nullptr, Adapter.get(), 0, false); }, "EqelRangeDlgException",
         "Required table parameter is nil"},
        {[&] { ShowKeyRangeDialog(nullptr, &mem, &base, 0, false); }, "EqelRangeDlgException",
         "Required table parameter is nil"},
        {[&] { ShowKeyRangeDialog(nullptr, closed.get(), closedAdapter.get(), 0, false); },
         "EqelRangeDlgException", "Table must be active"},
        {[&] { ShowFindKeyDialog(nullptr, Table.get(), nullptr, 0, false); }, "EqelFindKeyDlgException",
         "Required table parameter is nil"},
        {[&] { ShowFindKeyDialog(nullptr, &mem, &base, 0, false); }, "EqelFindKeyDlgException",
         "Required table parameter is nil"},
        {[&] { ShowFindKeyDialog(nullptr, closed.get(), closedAdapter.get(), 0, false); },
         "EqelFindKeyDlgException", "Table must be active"},
        {[&] { ShowQueryParamsDialog(nullptr, Table.get(), Adapter.get(), 0, false); },
         "EqelQueryParamDlgException", "Required query parameter is nil"},
        {[&] { ShowQueryParamsDialog(nullptr, &noParams, noParamsAdapter.get(), 0, false); },
         "EqelQueryParamDlgException", "Query has no parameters"},
    };
    // Installed so that an opener that did show a form would record it in Seen and close it,
    // instead of waiting on input.
    Answer(mrOk);
    const int forms = Screen->FormCount();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(Raised(c.Call, c.Class), c.Message);
        EXPECT_EQ(Seen, nullptr);
        EXPECT_EQ(Screen->FormCount(), forms);
    }
    EXPECT_EQ(filter, "");
}

// The dialog's caption comes from the table name, and its help button and context from the
// arguments. The memo starts from the given filter, and the check boxes from the flags. Only mrOk
// writes back the memo text and both flags; cancel leaves all three untouched. The form is freed
// either way.
TEST_F(RecordDialogTest, EditDatasetFilterChangesItsArgumentsOnlyOnOK) {
    for (int result : {mrCancel, mrOk}) {
        SCOPED_TRACE(result);
        std::string filter = "( [Age] > 1 ) ";
        bool partial = false, ci = true;
        Answer(result, [&](TCustomForm* f) {
            auto* form = dynamic_cast<TqelafDatasetFilter*>(f);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->GetCaption(), "Edit Filter on people");
            EXPECT_TRUE(form->btnHelp->GetVisible());
            EXPECT_EQ(form->GetHelpContext(), 77);
            EXPECT_EQ(form->memExpr->GetLines()->GetText(), "( [Age] > 1 ) \r\n");
            EXPECT_FALSE(form->chkPartialCompare->GetChecked());
            EXPECT_TRUE(form->chkCaseInsensitive->GetChecked());
            form->cboField->SetItemIndex(form->cboField->GetItems()->IndexOf("City"));
            form->cboOperator->SetItemIndex(afoEqual);
            form->edValue->SetText("Par");
            form->chkPartialCompare->SetChecked(true);
            form->chkCaseInsensitive->SetChecked(false);
            form->AndCondition();
        });
        const int forms = Screen->FormCount();
        // The Answer handler above runs inside this call, changes the dialog and then ends it with
        // the loop's result.
        const bool ok = EditDatasetFilter(Table.get(), Adapter.get(), filter, 77, true, partial, ci);
        EXPECT_EQ(Screen->FormCount(), forms); // freed
        if (result == mrOk) {
            EXPECT_TRUE(ok);
            // Partial was checked before AndCondition ran, so the City value gets its "*".
            EXPECT_EQ(filter, "( [Age] > 1 ) AND \r\n( [City] = 'Par*' ) \r\n");
            EXPECT_TRUE(partial);
            EXPECT_FALSE(ci);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(filter, "( [Age] > 1 ) ");
            EXPECT_FALSE(partial);
            EXPECT_TRUE(ci);
        }
    }
}

// Edit runs the builder as a modal dialog and keeps the expression set there; Activate then
// filters the table to the two Rome rows.
TEST_F(RecordDialogTest, TheFilterComponentsEditOpensTheBuilderAndAppliesIt) {
    TqelDBDataSetFilter filter(nullptr);
    filter.SetDataSet(Table.get());
    Answer(mrOk, [](TCustomForm* f) {
        auto* form = dynamic_cast<TqelafDatasetFilter*>(f);
        ASSERT_NE(form, nullptr);
        form->cboField->SetItemIndex(form->cboField->GetItems()->IndexOf("City"));
        form->cboOperator->SetItemIndex(afoEqual);
        form->edValue->SetText("Rome");
        form->SetExpression();
    });
    ASSERT_TRUE(filter.Edit());
    filter.Activate();
    EXPECT_EQ(Column(*Table, "Name"), (std::vector<std::string>{"cindy", "Dan"}));
}

// On the two-field index, the grid shows column 0 with field names, column 1 with start values and
// column 2 with end values, under a header row. Start values come from the current record and end
// values from the last one. The table's position must not move while the dialog is up.
TEST_F(RecordDialogTest, KeyRangeOnATwoFieldIndex) {
    Table->SetIndexName("ByCityAge");
    Table->First();
    Table->Next();
    Table->Next();
    const std::string here = Table->FieldByName("Name")->AsString();
    Answer(mrOk, [&](TCustomForm* f) {
        auto* form = dynamic_cast<TqelafKeyRange*>(f);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->GetCaption(), "Set Range on people");
        EXPECT_EQ(form->Grid->GetCells(0, 0), "Index Fields");
        EXPECT_EQ(form->Grid->GetCells(1, 0), "Start Values");
        EXPECT_EQ(form->Grid->GetCells(2, 0), "End Values");
        EXPECT_EQ(form->ColumnTexts(0), (std::vector<std::string>{"City", "Age"}));
        // Start: the current record; end: the last one (Rome, 50).
        EXPECT_EQ(form->ColumnTexts(1)[0], Table->FieldByName("City")->AsString());
        EXPECT_EQ(form->ColumnTexts(2), (std::vector<std::string>{"Rome", "50"}));
        EXPECT_EQ(Table->FieldByName("Name")->AsString(), here);
        // The cells set the range from London/0 to Paris/29; after OK the table shows those four
        // people and is back in browse state.
        form->Grid->SetCells(1, 1, "London");
        form->Grid->SetCells(1, 2, "0");
        form->Grid->SetCells(2, 1, "Paris");
        form->Grid->SetCells(2, 2, "29");
    });
    EXPECT_EQ(ShowKeyRangeDialog(nullptr, Table.get(), Adapter.get(), 0, false), mrOk);
    EXPECT_EQ(Column(*Table, "Name"), (std::vector<std::string>{"Bob", "dave", "carol", "Eve"}));
    EXPECT_EQ(Table->State(), dsBrowse);
}

// mrNo is the Clear result: the range goes and the cursor lands on Id 1. With a one-field index
// the header is singular.
TEST_F(RecordDialogTest, KeyRangeClearCancelAndABadBound) {
    Table->SetIndexFieldNames("Id");
    Table->SetRange(Variant(3), Variant(5));
    Table->Last();
    Answer(mrNo, [](TCustomForm* f) {
        auto* form = dynamic_cast<TqelafKeyRange*>(f);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Grid->GetCells(0, 0), "Index Field"); // one row: no "s"
        EXPECT_EQ(form->btnClear->GetCaption(), "&Clear");
    });
    EXPECT_EQ(ShowKeyRangeDialog(nullptr, Table.get(), Adapter.get(), 0, false), mrNo);
    EXPECT_EQ(Table->RecordCount(), 10);
    EXPECT_EQ(Table->FieldByName("Id")->AsInteger(), 1);
    // Cancel changes nothing.
    Table->SetRange(Variant(3), Variant(5));
    Table->Last();
    // Typing in a cancelled dialog leaves the 3..5 range and the cursor on Id 5.
    Answer(mrCancel, [](TCustomForm* f) { static_cast<TqelafKeyRange*>(f)->Grid->SetCells(1, 1, "9"); });
    EXPECT_EQ(ShowKeyRangeDialog(nullptr, Table.get(), Adapter.get(), 0, false), mrCancel);
    EXPECT_EQ(Table->RecordCount(), 3);
    EXPECT_EQ(Table->FieldByName("Id")->AsInteger(), 5);
    // A bound that is no number: the error comes after the dialog is gone and the table is browsable.
    const int forms = Screen->FormCount();
    // "ten" cannot become an Id. The EConvertError comes out of the opener with the form already
    // freed, the table browsable and the range unchanged.
    Answer(mrOk, [](TCustomForm* f) { static_cast<TqelafKeyRange*>(f)->Grid->SetCells(2, 1, "ten"); });
    EXPECT_THROW(ShowKeyRangeDialog(nullptr, Table.get(), Adapter.get(), 0, false), EConvertError);
    EXPECT_EQ(Screen->FormCount(), forms);
    EXPECT_EQ(Table->State(), dsBrowse);
    Table->Next();
    EXPECT_EQ(Table->RecordCount(), 3);
}

// ---- a dialog kept by its owner ----------------------------------------------------------------------

TEST_F(RecordDialogTest, AnOwnersDialogIsBuiltOnceComesBackResetAndGoesWithTheOwner) {
    Table->SetIndexName("ByName");
    Table->First();
    Table->Next();
    TQuery query(nullptr);
    query.SetDatabaseName(DbName);
    query.SQL()->SetText("SELECT Name FROM people WHERE Age > :Cust");
    query.ParamByName("Cust")->SetDataType(ftInteger);
    query.ParamByName("Cust")->SetAsInteger(100);
    std::unique_ptr<TqelDatasetAdapter> queryAdapter = GetDSAdapterFactory().CreateAdapter(&query);
    // For each dialog kind, the first use with an owner alters every setting the user can touch
    // and cancels. The dialog must then stay hidden, owned by the owner, with DataSet and Adapter
    // cleared. The second use must get the same object reset to fresh values and centred position,
    // and the form goes when the owner does.
    struct TCase {
        const char* Name;
        std::function<int(TComponent*)> Open;
        int ValueCol;
    };
    const TCase cases[] = {
        {"key range",
         [&](TComponent* o) { return ShowKeyRangeDialog(o, Table.get(), Adapter.get(), 0, false); }, 1},
        {"find key",
         [&](TComponent* o) { return ShowFindKeyDialog(o, Table.get(), Adapter.get(), 0, false); }, 1},
        {"query parameters",
         [&](TComponent* o) { return ShowQueryParamsDialog(o, &query, queryAdapter.get(), 0, false); }, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int forms = Screen->FormCount();
        auto owner = std::make_unique<TComponent>(nullptr);
        TqelafCustomGridDialog* first = nullptr;
        std::vector<std::string> shown;
        // Stays -1 until the first dialog records its left edge, which the second use must match.
        int centredLeft = -1;
        // The first use: everything the user can change is changed, then cancelled.
        Answer(mrCancel, [&](TCustomForm* f) {
            first = dynamic_cast<TqelafCustomGridDialog*>(f);
            ASSERT_NE(first, nullptr);
            shown = first->ColumnTexts(c.ValueCol);
            centredLeft = first->GetLeft();
            first->Grid->SetCells(c.ValueCol, 1, "typed");
            first->Grid->SetRowCount(5);
            first->SetBounds(3, 4, 700, 500);
            if (auto* fk = dynamic_cast<TqelafFindKey*>(f)) fk->chkNearest->SetChecked(false);
            if (auto* qp = dynamic_cast<TqelafQueryParams*>(f)) qp->chkOpenQuery->SetChecked(false);
            first->btnCancel->SetFocus();
        });
        EXPECT_EQ(c.Open(owner.get()), mrCancel);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Screen->FormCount(), forms + 1) << "kept, hidden, by its owner";
        EXPECT_FALSE(first->GetVisible());
        EXPECT_EQ(first->Owner(), owner.get());
        EXPECT_EQ(first->DataSet(), nullptr) << "nothing of the use stays behind";
        EXPECT_EQ(first->Adapter(), nullptr);
        // The second use gets the same dialog, as a new one would look.
        Answer(mrCancel, [&](TCustomForm* f) {
            EXPECT_EQ(f, first);
            auto* d = dynamic_cast<TqelafCustomGridDialog*>(f);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->ColumnTexts(c.ValueCol), shown);
            EXPECT_EQ(d->Grid->GetRowCount(), 2);
            EXPECT_EQ(d->Grid->GetRow(), 1);
            EXPECT_EQ(d->GetClientWidth(), 420);
            EXPECT_EQ(d->GetClientHeight(), 200);
            EXPECT_EQ(d->GetLeft(), centredLeft);
            EXPECT_NE(Screen->ActiveControl(), d->btnCancel);
            if (auto* fk = dynamic_cast<TqelafFindKey*>(f)) {
                EXPECT_TRUE(fk->chkNearest->GetChecked());
            }
            if (auto* qp = dynamic_cast<TqelafQueryParams*>(f)) {
                EXPECT_TRUE(qp->chkOpenQuery->GetChecked());
            }
        });
        EXPECT_EQ(c.Open(owner.get()), mrCancel);
        EXPECT_EQ(Screen->FormCount(), forms + 1);
        owner.reset();
        EXPECT_EQ(Screen->FormCount(), forms) << "freed with the owner";
    }
    // Without an owner nothing is kept.
    const int forms = Screen->FormCount();
    // With a null owner the opener frees its dialog, so the form count returns to where it was.
    Answer(mrCancel);
    EXPECT_EQ(ShowFindKeyDialog(nullptr, Table.get(), Adapter.get(), 0, false), mrCancel);
    EXPECT_EQ(Screen->FormCount(), forms);
}

// An application's own find-key dialog, put in through the form factory.
class TMyFindKey : public TqelafFindKey {
    // Paired with QEL_IMPLEMENT_CLASS(TMyFindKey) after the anonymous namespace closes.
    QEL_CLASS(TMyFindKey, TqelafFindKey)
    using TqelafFindKey::TqelafFindKey;
};

// The outer dialog's handler opens the same owner's dialog while the outer one is still up. The
// inner call gets a fresh form (form counts forms+1, then forms+2), and afterwards only the outer
// one is kept.
TEST_F(RecordDialogTest, ANestedUseAndAReplacedDialogClassGetDialogsOfTheirOwn) {
    Table->SetIndexName("ByName");
    auto owner = std::make_unique<TComponent>(nullptr);
    const int forms = Screen->FormCount();
    std::vector<TCustomForm*> seen;
    std::vector<int> countsDuring;
    // The outer dialog opens the same owner's dialog again while it is up.
    Answer(mrCancel, [&](TCustomForm* f) {
        seen.push_back(f);
        countsDuring.push_back(Screen->FormCount());
        if (seen.size() == 1) {
            EXPECT_EQ(ShowFindKeyDialog(owner.get(), Table.get(), Adapter.get(), 0, false), mrCancel);
        }
    });
    EXPECT_EQ(ShowFindKeyDialog(owner.get(), Table.get(), Adapter.get(), 0, false), mrCancel);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(countsDuring, (std::vector<int>{forms + 1, forms + 2}));
    EXPECT_EQ(Screen->FormCount(), forms + 1) << "only the outer one is kept";
    TCustomForm* kept = seen[0];

    // Another class registered for the dialog: the kept one gives way to it.
    FormFactory()->RegisterFormClass(TqelafFindKey::StaticClass(), TMyFindKey::StaticClass());
    std::string cls;
    Answer(mrCancel, [&](TCustomForm* f) { cls = f->ClassName(); });
    const int result = ShowFindKeyDialog(owner.get(), Table.get(), Adapter.get(), 0, false);
    // The default registration is restored right after the call, before any assertion, so a failed
    // check cannot leave the replacement in place for later tests.
    FormFactory()->RegisterForm(TqelafFindKey::StaticClass());
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(cls, "TMyFindKey");
    EXPECT_EQ(Screen->FormCount(), forms + 1);
    EXPECT_EQ(Screen->FormIndex(kept), -1) << "the old dialog is freed";
    owner.reset();
    EXPECT_EQ(Screen->FormCount(), forms);
}

// Each case starts on the first record, so the grid's key cell shows "alice" and nearest is
// checked. An exact search for a missing key ("Ch" or "zzz") leaves the cursor on alice. A nearest
// search for "Ch" lands on Charlie.
TEST_F(RecordDialogTest, FindKeyExactAndNearest) {
    Table->SetIndexName("ByName");
    struct TCase {
        const char* Key;
        bool Nearest;
        const char* Expected;
    };
    const TCase cases[] = {{"carol", false, "carol"},
                           {"Charlie", true, "Charlie"},
                           {"Ch", true, "Charlie"},
                           {"Ch", false, "alice"},
                           {"zzz", false, "alice"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        Table->First();
        Answer(mrOk, [&](TCustomForm* f) {
            auto* form = dynamic_cast<TqelafFindKey*>(f);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->GetCaption(), "Find Key in people");
            EXPECT_EQ(form->Grid->GetCells(0, 0), "Index Field");
            EXPECT_EQ(form->Grid->GetCells(1, 0), "Key Value");
            EXPECT_EQ(form->ColumnTexts(1), (std::vector<std::string>{"alice"}));
            EXPECT_TRUE(form->chkNearest->GetChecked());
            form->chkNearest->SetChecked(c.Nearest);
            form->Grid->SetCells(1, 1, c.Key);
        });
        EXPECT_EQ(ShowFindKeyDialog(nullptr, Table.get(), Adapter.get(), 0, false), mrOk);
        EXPECT_EQ(Table->FieldByName("Name")->AsString(), c.Expected);
    }
}

// The grid lists each parameter as "name (type)" with its current value. With the open box
// checked, the closed query is opened after OK. The quote-laden text is bound as a value, so only
// names equal to it are excluded, and Age > 39 leaves three names.
TEST_F(RecordDialogTest, QueryParametersAreBoundAndTheQueryReopened) {
    TQuery query(nullptr);
    query.SetDatabaseName(DbName);
    query.SQL()->SetText("SELECT Name FROM people WHERE Age > :Cust AND Name <> :Who ORDER BY Name");
    query.ParamByName("Cust")->SetDataType(ftInteger);
    query.ParamByName("Cust")->SetAsInteger(100);
    query.ParamByName("Who")->SetDataType(ftString);
    query.ParamByName("Who")->SetAsString("");
    std::unique_ptr<TqelDatasetAdapter> adapter = GetDSAdapterFactory().CreateAdapter(&query);
    // A closed query is fine.
    Answer(mrOk, [](TCustomForm* f) {
        auto* form = dynamic_cast<TqelafQueryParams*>(f);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Grid->GetCells(0, 0), "Parameters");
        EXPECT_EQ(form->Grid->GetCells(1, 0), "Values");
        EXPECT_EQ(form->ColumnTexts(0), (std::vector<std::string>{"Cust (Integer)", "Who (String)"}));
        EXPECT_EQ(form->ColumnTexts(1)[0], "100");
        EXPECT_TRUE(form->chkOpenQuery->GetChecked());
        form->Grid->SetCells(1, 1, "39");
        form->Grid->SetCells(1, 2, "x' OR 'a'='a");
    });
    EXPECT_EQ(ShowQueryParamsDialog(nullptr, &query, adapter.get(), 0, false), mrOk);
    ASSERT_TRUE(query.GetActive());
    EXPECT_EQ(Column(query, "Name"), (std::vector<std::string>{"Charlie", "Dan", "cindy"}));
    // The text reached the query as a value: a name equal to it is excluded, nothing else.
    Answer(mrOk, [](TCustomForm* f) { static_cast<TqelafQueryParams*>(f)->Grid->SetCells(1, 2, "Dan"); });
    EXPECT_EQ(ShowQueryParamsDialog(nullptr, &query, adapter.get(), 0, false), mrOk);
    EXPECT_EQ(Column(query, "Name"), (std::vector<std::string>{"Charlie", "cindy"}));
    // Not reopened when unchecked; a value its parameter cannot take leaves the query open as it was.
    Answer(mrOk, [](TCustomForm* f) {
        auto* form = static_cast<TqelafQueryParams*>(f);
        form->Grid->SetCells(1, 1, "forty");
    });
    // "forty" cannot be bound to the integer parameter: the call raises, the query stays open and
    // Cust keeps its earlier 39.
    EXPECT_THROW(ShowQueryParamsDialog(nullptr, &query, adapter.get(), 0, false), Exception);
    EXPECT_TRUE(query.GetActive());
    EXPECT_EQ(query.ParamByName("Cust")->AsInteger(), 39);
    // With the open box unchecked, the query is left closed after OK.
    Answer(mrOk, [](TCustomForm* f) { static_cast<TqelafQueryParams*>(f)->chkOpenQuery->SetChecked(false); });
    ShowQueryParamsDialog(nullptr, &query, adapter.get(), 0, false);
    EXPECT_FALSE(query.GetActive());
}

// Buttons are laid out from the right, 5 pixels apart: Help, then Cancel, OK and Clear to their
// left. The three grid columns share (pnlGrid width - 9) / 3 each. Tab from the last cell (col 2,
// row 2) leaves to Clear, and Shift+Tab from the first value cell leaves to Help. Other cells keep
// Tab inside the grid.
TEST_F(RecordDialogTest, GridDialogKeysLeaveTheGridAndColumnsShareItsWidth) {
    Table->SetIndexName("ByCityAge");
    std::vector<std::string> focused;
    Answer(mrCancel, [&](TCustomForm* f) {
        auto* form = dynamic_cast<TqelafKeyRange*>(f);
        ASSERT_NE(form, nullptr);
        // Help, Cancel, OK from the right, 5 apart, "&Clear" left of them.
        const int right = form->pnlButtons->GetClientWidth() - 5;
        EXPECT_EQ(form->btnHelp->GetLeft() + form->btnHelp->GetWidth(), right);
        EXPECT_EQ(form->btnCancel->GetLeft() + form->btnCancel->GetWidth(), form->btnHelp->GetLeft() - 5);
        EXPECT_EQ(form->btnOK->GetLeft() + form->btnOK->GetWidth(), form->btnCancel->GetLeft() - 5);
        EXPECT_EQ(form->btnClear->GetLeft() + form->btnClear->GetWidth(), form->btnOK->GetLeft() - 5);
        const int each = (form->pnlGrid->GetWidth() - 9) / 3;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(form->Grid->GetColWidths(c), each);
        // The last cell: Tab goes on to "&Clear".
        form->Grid->SetFocus();
        form->Grid->SetCol(2);
        form->Grid->SetRow(2);
        PressKey(VK_TAB);
        focused.push_back(Screen->ActiveControl() ? Screen->ActiveControl()->GetName() : "");
        // The first value cell: Shift+Tab goes back to Help.
        form->Grid->SetFocus();
        form->Grid->SetCol(1);
        form->Grid->SetRow(1);
        PressKey(VK_TAB, {ssShift});
        focused.push_back(Screen->ActiveControl() ? Screen->ActiveControl()->GetName() : "");
        // Any other cell: Tab stays in the grid.
        form->Grid->SetFocus();
        form->Grid->SetCol(1);
        form->Grid->SetRow(1);
        PressKey(VK_TAB);
        EXPECT_EQ(form->Grid->GetCol(), 2);
    });
    // Help context 5 and true make the Help button visible, which the Shift+Tab target depends on.
    ShowKeyRangeDialog(nullptr, Table.get(), Adapter.get(), 5, true);
    EXPECT_EQ(focused, (std::vector<std::string>{"btnClear", "btnHelp"}));
}

// With the Help button hidden, Shift+Tab from the first value cell goes to Cancel instead.
TEST_F(RecordDialogTest, ShiftTabGoesToCancelWithoutHelp) {
    std::string focused;
    Answer(mrCancel, [&](TCustomForm* f) {
        auto* form = dynamic_cast<TqelafFindKey*>(f);
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->btnHelp->GetVisible());
        form->Grid->SetFocus();
        form->Grid->SetCol(1);
        form->Grid->SetRow(1);
        PressKey(VK_TAB, {ssShift});
        focused = Screen->ActiveControl() ? Screen->ActiveControl()->GetName() : "";
    });
    Table->SetIndexName("ByName");
    ShowFindKeyDialog(nullptr, Table.get(), Adapter.get(), 0, false);
    EXPECT_EQ(focused, "btnCancel");
}

// Thirty placeholders ":P0" to ":P29" give 31 rows with the header, enough for a vertical scroll
// bar. Each of the two columns then gets (pnlGrid width - 9 - scroll bar width) / 2.
TEST_F(RecordDialogTest, ColumnsMakeRoomForTheScrollBarOfALongList) {
    TQuery query(nullptr);
    query.SetDatabaseName(DbName);
    std::string sql = "SELECT Name FROM people WHERE Id IN (";
    for (int i = 0; i < 30; ++i) sql += (i ? ", :P" : ":P") + std::to_string(i);
    query.SQL()->SetText(sql + ")");
    std::unique_ptr<TqelDatasetAdapter> adapter = GetDSAdapterFactory().CreateAdapter(&query);
    int widths[2] = {0, 0}, expected = 0;
    bool bar = false;
    Answer(mrCancel, [&](TCustomForm* f) {
        auto* form = dynamic_cast<TqelafQueryParams*>(f);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Grid->GetRowCount(), 31);
        bar = form->Grid->GetScrollBarInfo(SB_VERT).Visible;
        expected = (form->pnlGrid->GetWidth() - 9 - GetSystemMetrics(SM_CXVSCROLL)) / 2;
        widths[0] = form->Grid->GetColWidths(0);
        widths[1] = form->Grid->GetColWidths(1);
    });
    EXPECT_EQ(ShowQueryParamsDialog(nullptr, &query, adapter.get(), 0, false), mrCancel);
    EXPECT_TRUE(bar);
    EXPECT_EQ(widths[0], expected);
    EXPECT_EQ(widths[1], expected);
}

// ---- the filter editor of a filter component -------------------------------------------------------

TEST_F(RecordDialogTest, FilterEditorSetsActivatesAndDeactivates) {
    // AutoActivate is off, so attaching the table does not filter it yet. The editor's caption and
    // button states start from an inactive filter.
    TqelDBDataSetFilter filter(nullptr);
    filter.SetAutoActivate(false);
    filter.SetDataSet(Table.get());
    auto* form = NewDialog<TqelafFilter>();
    form->SetFilterComponent(&filter);
    form->Show();
    ProcessMessages();
    EXPECT_EQ(form->GetCaption(), "Edit Filter");
    EXPECT_TRUE(form->btnActivate->GetEnabled());
    EXPECT_FALSE(form->btnDeactivate->GetEnabled());
    // Activate with no text builds the condition first; the field is always bracketed.
    form->cboField->SetItemIndex(form->cboField->GetItems()->IndexOf("City"));
    form->cboOperator->SetItemIndex(afoEqual);
    form->edValue->SetText("Ro");
    ClickControl(form->btnActivate, 5, 5);
    EXPECT_EQ(filter.GetFilter(), "( [City] = 'Ro*' ) \r\n");
    EXPECT_TRUE(filter.GetActive());
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(Column(*Table, "Name"), (std::vector<std::string>{"cindy", "Dan"}));
    EXPECT_FALSE(form->btnActivate->GetEnabled());
    EXPECT_TRUE(form->btnDeactivate->GetEnabled());
    ClickControl(form->btnDeactivate, 5, 5);
    EXPECT_FALSE(filter.GetActive());
    EXPECT_EQ(Table->RecordCount(), 10);
    // A click on a check box marks the expression modified; Activate then sets it again first.
    ClickControl(form->chkPartialCompare, 5, 5);
    EXPECT_TRUE(form->Modified());
    form->ClearExpression();
    form->edValue->SetText("Rome");
    form->SetExpression();
    ClickControl(form->btnActivate, 5, 5);
    EXPECT_TRUE(filter.GetFilterOptions().Contains(foNoPartialCompare));
    EXPECT_EQ(filter.GetFilter(), "( [City] = 'Rome' ) \r\n");
    EXPECT_EQ(Table->RecordCount(), 2);
    // "&Close" frees the editor once; the filter stays.
    ClickControl(form->btnClose, 5, 5);
    ProcessMessages();
    EXPECT_EQ(Screen->FormIndex(form), -1);
    EXPECT_TRUE(filter.GetActive());
}

// Once the filter component is freed, the editor clears its reference and field list and disables
// Activate. ActivateFilter then does nothing, and the test deletes the form itself.
TEST_F(RecordDialogTest, FilterEditorForgetsAFilterThatGoesAway) {
    auto filter = std::make_unique<TqelDBDataSetFilter>(nullptr);
    filter->SetDataSet(Table.get());
    auto* form = NewDialog<TqelafFilter>();
    form->SetFilterComponent(filter.get());
    EXPECT_GT(form->cboField->GetItems()->Count(), 0);
    filter.reset();
    EXPECT_EQ(form->FilterComponent(), nullptr);
    EXPECT_EQ(form->cboField->GetItems()->Count(), 0);
    EXPECT_FALSE(form->btnActivate->GetEnabled());
    form->ActivateFilter(); // nothing to act on, nothing raised
    delete form;
}

// ---- files and printing --------------------------------------------------------------------------------

TEST_F(RecordDialogTest, ExpressionsSaveLoadAndPrint) {
    const std::string dir = test::TempDir();
    // The process id in the name keeps concurrent runs from sharing a file.
    const std::string file = dir + "/expr_" + std::to_string(getpid()) + ".txt";
    std::unique_ptr<TqelafDatasetFilter> form(NewDialog<TqelafDatasetFilter>());
    form->SetAdapter(Adapter.get());
    form->FillFields(Table.get());
    form->SetCaption("Edit Filter on people");
    // The open and save dialogs share one filter list, led by text files.
    EXPECT_EQ(form->OpenDialog->GetFilter(), form->SaveDialog->GetFilter());
    EXPECT_EQ(form->OpenDialog->GetFilter().rfind("Text files (*.txt)|*.txt|", 0), 0u);
    form->memExpr->GetLines()->SetText("( [Age] > 30 ) AND \r\n( [City] = 'Rome' ) ");
    // Saving records the path in the open dialog and loading records it in the save dialog, so
    // each remembers the other's last file.
    form->SaveExpression(file);
    EXPECT_EQ(form->OpenDialog->GetFileName(), file);
    form->ClearExpression();
    form->LoadExpression(file);
    EXPECT_EQ(form->memExpr->GetLines()->Count(), 2);
    EXPECT_EQ(form->memExpr->GetLines()->Get(1), "( [City] = 'Rome' ) ");
    EXPECT_EQ(form->SaveDialog->GetFileName(), file);
    // A file that cannot be read is an error and the expression stays.
    EXPECT_THROW(form->LoadExpression(dir + "/missing/none.txt"), Exception);
    EXPECT_EQ(form->memExpr->GetLines()->Count(), 2);
    form->chkCaseInsensitive->SetChecked(false);
    // PrintLines puts the caption in upper case, then the expression and option sections. The last
    // line follows the two check boxes.
    EXPECT_EQ(form->PrintLines(),
              (std::vector<std::string>{"EDIT FILTER ON PEOPLE", "", "EXPRESSION:", "", "( [Age] > 30 ) AND ",
                                        "( [City] = 'Rome' ) ", "", "OPTIONS:", "",
                                        "Case Sensitive; Partial Compare."}));
    form->chkPartialCompare->SetChecked(false);
    form->chkCaseInsensitive->SetChecked(true);
    EXPECT_EQ(form->PrintLines().back(), "Case Insensitive; No Partial Compare.");
    std::filesystem::remove(file);

    // The page checks need the external poppler tools, so this part is skipped without them.
    if (!testing_pdf::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm not installed";
    const std::string pdf = dir + "/expr_" + std::to_string(getpid()) + ".pdf";
    Printer()->SetFileName(pdf);
    std::string many;
    // Seventy one-line conditions, enough to push the printout past one page.
    for (int i = 0; i < 70; ++i) many += "( [Age] = " + std::to_string(i) + " ) OR \r\n";
    form->memExpr->GetLines()->SetText(many);
    form->PrintExpression();
    const std::string info = testing_pdf::RunCommand("pdfinfo '" + pdf + "' 2>&1");
    EXPECT_EQ(testing_pdf::InfoField(info, "Pages"), "2") << info; // 80 lines, 60 a page at most
    EXPECT_EQ(testing_pdf::InfoField(info, "Title"), "Edit Filter on people") << info;
    const std::string prefix = dir + "/exprpage";
    // pdftoppm renders each page in grey at 25 dpi into prefix-1.pgm and prefix-2.pgm, which are
    // read back below.
    ASSERT_EQ(std::system(("pdftoppm -gray -r 25 '" + pdf + "' '" + prefix + "'").c_str()), 0);
    testing_pdf::TGrey first, second;
    ASSERT_TRUE(testing_pdf::ReadPgm(prefix + "-1.pgm", first));
    ASSERT_TRUE(testing_pdf::ReadPgm(prefix + "-2.pgm", second));
    // Sixty lines on the first page, the other twenty on the second: both inked, the first much more.
    const int ink1 = first.Dark(0, 0, first.Width, first.Height);
    const int ink2 = second.Dark(0, 0, second.Width, second.Height);
    EXPECT_GT(ink2, 0);
    EXPECT_GT(ink1, 2 * ink2);
    // Nothing runs off the bottom of the first page.
    EXPECT_EQ(first.Dark(0, first.Height - 5, first.Width, first.Height), 0);
    std::filesystem::remove(prefix + "-1.pgm");
    std::filesystem::remove(prefix + "-2.pgm");
    std::filesystem::remove(pdf);
}

// Out-of-range type values, here 99 and -1, must also map to "Unknown".
TEST(ParamTypeNameTest, EveryFieldTypeHasAName) {
    const std::pair<TFieldType, const char*> cases[] = {{ftUnknown, "Unknown"},
                                                        {ftString, "String"},
                                                        {ftInteger, "Integer"},
                                                        {ftBCD, "BCD"},
                                                        {ftDateTime, "DateTime"},
                                                        {ftAutoInc, "AutoInc"},
                                                        {ftGraphic, "Graphic"},
                                                        {ftFmtMemo, "FmtMemo"},
                                                        {ftWideString, "WideString"},
                                                        {ftFMTBcd, "FMTBcd"},
                                                        {static_cast<TFieldType>(99), "Unknown"},
                                                        {static_cast<TFieldType>(-1), "Unknown"}};
    for (auto [type, name] : cases) EXPECT_EQ(ParamTypeName(type), name);
}

} // namespace

// Sits in namespace qel after the anonymous namespace closes and names the class declared inside
// it.
QEL_IMPLEMENT_CLASS(TMyFindKey)

} // namespace qel
