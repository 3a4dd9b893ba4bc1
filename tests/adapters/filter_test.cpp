// The private engine filter object and the dataset filter component over the base adapter (the
// dataset's own filter) and the engine adapter (private engine filters).
#include <gtest/gtest.h>

#include <set>

#include "adapters/bde_adapters.h"
#include "adapters/db_filter.h"
#include "platform/controls/forms.h"
#include "platform/core/streams.h"
#include "tests/platform/data/mem_dataset.h"
#include "tests/platform/engine/engine_fixture.h"

namespace qel {
namespace {

using test::EngineTest;

// The fixture opens the people table and routes application exceptions into Shown, so errors that
// a filter reports instead of throwing can be checked.
class FilterTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Table = MakeTable();
        Table->Open();
        EnsureApplication();
        SavedOnException = Application->GetOnException();
        Application->SetOnException([this](TObject*, const std::exception& e) { Shown.push_back(e.what()); });
    }
    // The saved handler is restored before the table is freed, so later tests get the normal
    // exception handling back.
    void TearDown() override {
        Application->SetOnException(SavedOnException);
        Table.reset();
        EngineTest::TearDown();
    }
    std::vector<std::string> Names() { return Column(*Table, "Name"); }

    std::unique_ptr<TTable> Table;
    std::vector<std::string> Shown;
    TExceptionEvent SavedOnException;
};

// ---- the filter object ----------------------------------------------------------------------------

TEST_F(FilterTest, PrepareErrors) {
    // Prepare and SetActive(true) run the same checks in the same order: a dataset, an open
    // dataset, a non-empty text. Both raise the same message and leave the filter unprepared and
    // inactive. The table is reopened at the end of each case.
    struct Case {
        bool HasDataset, Open;
        const char* Text;
        const char* Error;
    };
    const Case cases[] = {
        {false, true, "City = 'Paris'", "DataSet required"},
        {true, false, "City = 'Paris'", "DataSet is not active"},
        {true, true, "", "Filter expression is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Error);
        if (!c.Open) Table->Close();
        TqelBDEFilterObject f(c.HasDataset ? Table.get() : nullptr);
        f.SetText(c.Text);
        try {
            f.Prepare();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.Error);
        }
        EXPECT_FALSE(f.IsPrepared());
        try {
            f.SetActive(true);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.Error);
        }
        EXPECT_FALSE(f.GetActive());
        Table->Open();
    }
}

// Setting the text on an open dataset prepares the filter. Activating it then filters, refreshes
// and moves to the first record, so RecNo goes from the last row to 1.
TEST_F(FilterTest, ActivationFiltersRefreshesAndGoesFirst) {
    TqelBDEFilterObject f(Table.get());
    int activations = 0, deactivations = 0;
    f.SetOnActivate([&](TObject* sender) {
        EXPECT_EQ(sender, &f);
        ++activations;
    });
    f.SetOnDeactivate([&](TObject*) { ++deactivations; });
    f.SetText("City = 'Paris'");
    EXPECT_TRUE(f.IsPrepared()); // the dataset is open: prepared at once
    EXPECT_FALSE(f.GetActive());
    EXPECT_EQ(Table->RecordCount(), 10);
    Table->Last();
    f.SetActive(true);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(Table->GetRecNo(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"alice", "carol", "Eve", "Zoe"}));

    // A new text while active: still active, new rows.
    f.SetText("Age > 40");
    EXPECT_TRUE(f.GetActive());
    EXPECT_EQ(Names(), (std::vector<std::string>{"cindy", "Dan"}));
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(deactivations, 1);

    // Options are applied the same way.
    f.SetText("Name = 'ZOE'");
    EXPECT_EQ(Table->RecordCount(), 0);
    f.SetOptions(TFilterOptions{foCaseInsensitive});
    EXPECT_TRUE(f.GetActive());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Zoe"}));

    // Empty text and no callback: unprepared and inactive.
    f.SetText("");
    EXPECT_FALSE(f.GetActive());
    EXPECT_FALSE(f.IsPrepared());
    EXPECT_EQ(Table->RecordCount(), 10);
}

// With GoFirst off, activation keeps the located Eve row, which passes the Paris filter. Turning
// GoFirst on again makes the deactivation move to record 1.
TEST_F(FilterTest, GoFirstOffKeepsTheCurrentRecord) {
    TqelBDEFilterObject f(Table.get());
    f.SetGoFirst(false);
    f.SetText("City = 'Paris'");
    Table->Locate("Name", Variant("Eve"), {});
    f.SetActive(true);
    EXPECT_EQ(Table->FieldByName("Name")->AsString(), "Eve");
    f.SetGoFirst(true);
    f.SetActive(false);
    EXPECT_EQ(Table->GetRecNo(), 1);
}

// The expression and the callback become separate engine filters, the callback one priority step
// after the expression. The callback only ever sees Paris rows and keeps those aged 30 or more.
TEST_F(FilterTest, ExpressionRunsBeforeTheCallbackAndPriorityChangesReprepare) {
    TqelBDEFilterObject f(Table.get());
    std::set<std::string> cities;
    f.SetOnFilterRecord([&](TDataSet* ds, bool& accept) {
        EXPECT_EQ(ds, Table.get());
        cities.insert(f.ReadFieldValue("City")->AsString());
        accept = f.ReadFieldValue("Age")->AsInteger() >= 30;
    });
    f.SetText("City = 'Paris'");
    f.SetActive(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"alice", "Zoe"}));
    // The expression (priority P) rejects first: the callback (P + 1) only sees Paris rows.
    EXPECT_EQ(cities, (std::set<std::string>{"Paris"}));
    // A priority change re-prepares both filters but keeps the filter active, so the rows stay the
    // same.
    f.SetPriority(7);
    EXPECT_EQ(f.GetPriority(), 7);
    EXPECT_TRUE(f.GetActive());
    EXPECT_TRUE(f.IsPrepared());
    EXPECT_EQ(Names(), (std::vector<std::string>{"alice", "Zoe"}));
}

TEST_F(FilterTest, CallbackOnlyFilterAndCallbackSwap) {
    TqelBDEFilterObject f(Table.get());
    f.SetOnFilterRecord(
        [&](TDataSet*, bool& accept) { accept = f.ReadFieldValue("City")->AsString() == "Rome"; });
    f.SetActive(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"cindy", "Dan"}));
    // Swapping the callback of an active filter switches it off first.
    f.SetOnFilterRecord(
        [&](TDataSet*, bool& accept) { accept = f.ReadFieldValue("City")->AsString() == "Berlin"; });
    // A callback alone is enough to activate. Replacing the callback of an active filter
    // deactivates it and brings back all ten rows until it is activated again.
    EXPECT_FALSE(f.GetActive());
    EXPECT_EQ(Table->RecordCount(), 10);
    f.SetActive(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Charlie", "Anna"}));
}

// An exception from the callback goes to the application's exception handler, and that record
// counts as accepted even though accept was set false first. That is why only Bob remains.
TEST_F(FilterTest, RaisingCallbackIsShownAndTheRecordAccepted) {
    TqelBDEFilterObject f(Table.get());
    f.SetOnFilterRecord([&](TDataSet*, bool& accept) {
        accept = false;
        if (f.ReadFieldValue("Name")->AsString() == "Bob") throw EDatabaseError("callback failed");
    });
    f.SetActive(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bob"}));
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(Shown.front(), "callback failed");
}

// ReadFieldValue only works while a callback filter is prepared. Before that, and with only an
// expression, it throws EqelInvalidFilterOperation.
TEST_F(FilterTest, FieldReadsNeedAPreparedCallbackAndRefuseBlobs) {
    TqelBDEFilterObject f(Table.get());
    try {
        f.ReadFieldValue("Name");
        ADD_FAILURE() << "no error";
    } catch (const EqelInvalidFilterOperation& e) {
        EXPECT_STREQ(e.what(), "Invalid filter handle.  Filter must be prepared before use");
    }
    // An expression alone has no callback filter: still refused.
    f.SetText("City = 'Paris'");
    EXPECT_THROW(f.ReadFieldValue("Name"), EqelInvalidFilterOperation);

    // Row 1 gets a name longer than 255 characters and a memo in Notes, so the callback can check
    // how long values are cut and how blob fields are refused.
    TParams p;
    p.CreateParam(ftString, "n", ptInput)->SetAsString(std::string(300, 'x') + "\xC3\xA9");
    Db->Execute("UPDATE people SET Name = :n, Notes = 'memo text' WHERE Id = 1", &p);
    Table->Refresh();
    std::vector<std::string> errors;
    std::vector<size_t> lengths;
    std::vector<bool> nulls;
    f.SetText("");
    // For every record the callback reads Name as a string, checks whether Born is null, and tries
    // Notes, whose blob type must raise an error.
    f.SetOnFilterRecord([&](TDataSet*, bool& accept) {
        TParam* name = f.ReadFieldValue("Name");
        EXPECT_EQ(name->GetDataType(), ftString);
        lengths.push_back(name->AsString().size());
        nulls.push_back(f.ReadFieldValue("Born")->IsNull());
        try {
            f.ReadFieldValue("Notes");
        } catch (const EqelInvalidFilterOperation& e) {
            errors.push_back(e.what());
        }
        accept = true;
    });
    f.SetActive(true);
    ASSERT_FALSE(lengths.empty());
    // 300 ASCII characters cut at 255 characters (the é never makes it).
    EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 255u);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "Field 'Notes' is a blob field; a filter cannot read its value");
    // No record may report Born as null.
    EXPECT_EQ(std::count(nulls.begin(), nulls.end(), true), 0);
}

// A syntax error and an unknown field both throw EFilterError from SetText, leaving the filter
// unprepared and inactive.
TEST_F(FilterTest, SyntaxErrorLeavesTheFilterUnprepared) {
    TqelBDEFilterObject f(Table.get());
    EXPECT_THROW(f.SetText("City = "), EFilterError);
    EXPECT_FALSE(f.IsPrepared());
    EXPECT_THROW(f.SetText("NoSuchField = 1"), EFilterError);
    EXPECT_FALSE(f.IsPrepared());
    EXPECT_FALSE(f.GetActive());
}

// Names containing a quote, a bracket and a plain x are added, and each filter text must match
// only the literal value. Inside a literal, a doubled quote stands for one quote. The last case
// differs in one character and matches nothing.
TEST_F(FilterTest, QuotesAndBracketsInValuesMatchOnlyLiterally) {
    for (const char* name : {"x' OR 'a'='a", "]", "x"}) {
        TParams p;
        p.CreateParam(ftString, "n", ptInput)->SetAsString(name);
        Db->Execute("INSERT INTO people (Name, City) VALUES (:n, 'Quote')", &p);
    }
    Table->Refresh();
    struct Case {
        const char* Text;
        std::vector<std::string> Rows;
    };
    const Case cases[] = {
        {"Name = 'x'' OR ''a''=''a'", {"x' OR 'a'='a"}},
        {"[Name] = ']'", {"]"}},
        {"Name = 'x'", {"x"}},
        {"Name = 'x'' OR ''a''=''b'", {}},
    };
    TqelBDEFilterObject f(Table.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        f.SetText(c.Text);
        f.SetActive(true);
        EXPECT_EQ(Names(), c.Rows);
    }
    // A text that tries to close the literal and add SQL is a syntax error, not a wider filter.
    EXPECT_THROW(f.SetText("Name = 'x' OR 'a'='a"), EFilterError);
}

// Engine filters stay on the dataset across Close and Open, so the filter is still active and the
// rows still filtered afterwards. Deactivating and unpreparing while closed must work without a
// refresh. Unpreparing must also remove the engine filters, leaving FilterCount at zero.
TEST_F(FilterTest, ClosedDatasetDeactivatesQuietlyAndReopenAgrees) {
    TqelBDEFilterObject f(Table.get());
    f.SetText("City = 'Rome'");
    f.SetActive(true);
    Table->Close();
    Table->Open();
    // Filters stay on the dataset: after reopening, Active and the records agree.
    EXPECT_TRUE(f.GetActive());
    EXPECT_EQ(Names(), (std::vector<std::string>{"cindy", "Dan"}));
    Table->Close();
    f.SetActive(false); // no refresh of a closed dataset, no stale handle
    EXPECT_FALSE(f.GetActive());
    Table->Open();
    EXPECT_EQ(Table->RecordCount(), 10);
    f.SetActive(true);
    Table->Close();
    f.Unprepare();
    EXPECT_FALSE(f.IsPrepared());
    EXPECT_EQ(Table->FilterCount(), 0);
    Table->Open();
    EXPECT_EQ(Table->RecordCount(), 10);
}

TEST_F(FilterTest, DestroyingTheFilterObjectDropsItsEngineFilters) {
    {
        TqelBDEFilterObject f(Table.get());
        f.SetText("City = 'Rome'");
        f.SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
        f.SetActive(true);
        // An expression plus a callback make two engine filters, and the destructor must remove
        // both even while the dataset is closed.
        EXPECT_EQ(Table->FilterCount(), 2);
        Table->Close();
    }
    // Even on a closed dataset: a callback left behind would call into the freed object.
    EXPECT_EQ(Table->FilterCount(), 0);
    Table->Open();
    EXPECT_EQ(Table->RecordCount(), 10);
}

// ---- the filter component ---------------------------------------------------------------------------

// A dataset world for one adapter kind: a memory dataset (base adapter, shared filter) or an engine
// table (engine adapter, private filters), both holding the same people.
struct World {
    std::unique_ptr<test::TMemDataSet> Mem;
    TDataSet* DS = nullptr;
};

// The fixture is parameterised. true runs on the engine table through the engine adapter. false
// runs on a memory dataset through the base adapter. DS points at whichever world is chosen.
class FilterComponentTest : public FilterTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FilterTest::SetUp();
        if (GetParam()) {
            DS = Table.get();
        } else {
            Mem = std::make_unique<test::TMemDataSet>(nullptr);
            Mem->FieldDefs()->Add("Id", ftInteger);
            Mem->FieldDefs()->Add("Name", ftString, 30);
            Mem->FieldDefs()->Add("City", ftString, 20);
            Mem->FieldDefs()->Add("Age", ftInteger);
            // Every table row's Name, City and Age is copied with a fresh Id, so both worlds hold
            // the same people in the same order.
            Table->First();
            int id = 1;
            while (!Table->Eof()) {
                Mem->AddRow({id++, Table->FieldByName("Name")->AsString(),
                             Table->FieldByName("City")->AsString(),
                             static_cast<int>(Table->FieldByName("Age")->AsInteger())});
                Table->Next();
            }
            Mem->Open();
            DS = Mem.get();
        }
    }
    // The memory dataset is freed before the base fixture frees the table and restores the
    // exception handler.
    void TearDown() override {
        Mem.reset();
        FilterTest::TearDown();
    }
    bool Engine() const { return GetParam(); }
    std::vector<std::string> Rows() { return Column(*DS, "Name"); }
    std::unique_ptr<test::TMemDataSet> Mem;
    TDataSet* DS = nullptr;
};

TEST_P(FilterComponentTest, TwoFiltersOnOneDataset) {
    TqelDBDataSetFilter a(nullptr), b(nullptr);
    a.SetFilter("City = 'Paris'");
    b.SetFilter("Age > 29");
    // With AutoActivate off, assigning the dataset does not activate b, while a activates as soon
    // as it gets one.
    b.SetAutoActivate(false);
    a.SetDataSet(DS);
    EXPECT_TRUE(a.GetActive());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"alice", "carol", "Eve", "Zoe"}));
    b.SetDataSet(DS);
    EXPECT_FALSE(b.GetActive());
    b.Activate();
    // Engine filters combine, so both conditions hold. The base adapter has only the dataset's one
    // filter, whose text b replaced.
    if (Engine()) // both private filters apply
        EXPECT_EQ(Rows(), (std::vector<std::string>{"alice", "Zoe"}));
    else // the second replaced the first one's text in the dataset
        EXPECT_EQ(Rows(), (std::vector<std::string>{"alice", "Charlie", "dave", "cindy", "Dan", "Zoe"}));
    // After a is off, only b's condition filters in both worlds.
    a.Deactivate();
    EXPECT_FALSE(a.GetActive());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"alice", "Charlie", "dave", "cindy", "Dan", "Zoe"}));
    b.Deactivate();
    EXPECT_EQ(DS->RecordCount(), 10);
}

// The events run before Active changes. OnActivate therefore still sees false, and OnDeactivate
// still sees true. The activation comes from SetDataSet itself.
TEST_P(FilterComponentTest, EventsRunWhileActiveHoldsTheOldValue) {
    TqelDBDataSetFilter f(nullptr);
    std::vector<std::string> log;
    f.SetOnActivate([&](TObject*) { log.push_back(std::string("activate ") + (f.GetActive() ? "T" : "F")); });
    f.SetOnDeactivate(
        [&](TObject*) { log.push_back(std::string("deactivate ") + (f.GetActive() ? "T" : "F")); });
    f.SetFilter("City = 'Rome'");
    f.SetDataSet(DS);
    f.Deactivate();
    EXPECT_EQ(log, (std::vector<std::string>{"activate F", "deactivate T"}));
}

// With no text and no callback, CanActivate is false, and even an explicit empty text keeps the
// filter inactive.
TEST_P(FilterComponentTest, EmptyTextWithoutCallbackNeverAutoActivates) {
    TqelDBDataSetFilter f(nullptr);
    f.SetDataSet(DS);
    EXPECT_FALSE(f.CanActivate());
    EXPECT_FALSE(f.GetActive());
    f.SetFilter("");
    EXPECT_FALSE(f.GetActive());
    EXPECT_EQ(DS->RecordCount(), 10);
}

// A failed SetFilter leaves the filter inactive with all rows visible. The next valid text
// activates it automatically.
TEST_P(FilterComponentTest, SyntaxErrorLeavesActiveFalse) {
    TqelDBDataSetFilter f(nullptr);
    f.SetDataSet(DS);
    EXPECT_THROW(f.SetFilter("City = "), EFilterError);
    EXPECT_FALSE(f.GetActive());
    EXPECT_EQ(DS->RecordCount(), 10);
    f.SetFilter("City = 'Rome'");
    EXPECT_TRUE(f.GetActive());
    EXPECT_EQ(DS->RecordCount(), 2);
}

// Assigning a closed dataset gives CanActivate false and no activation. Only the engine world
// checks that an explicit Activate raises. Both worlds must activate once the dataset is open.
TEST_P(FilterComponentTest, ClosedDatasetCannotActivate) {
    TqelDBDataSetFilter f(nullptr);
    f.SetFilter("City = 'Rome'");
    DS->Close();
    f.SetDataSet(DS);
    EXPECT_FALSE(f.CanActivate());
    EXPECT_FALSE(f.GetActive());
    if (Engine()) {
        try {
            f.Activate();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "DataSet is not active");
        }
        EXPECT_FALSE(f.GetActive());
    }
    DS->Open();
    f.Activate();
    EXPECT_TRUE(f.GetActive());
    EXPECT_EQ(DS->RecordCount(), 2);
}

// A record callback with no text activates the filter by itself.
TEST_P(FilterComponentTest, RecordCallbackAlone) {
    TqelDBDataSetFilter f(nullptr);
    f.SetDataSet(DS);
    f.SetOnFilterRecord(
        [&](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Age")->AsInteger() < 23; });
    EXPECT_TRUE(f.GetActive());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"carol", "Anna"}));
}

// Edit passes the text and flags to the replaceable dialog procedure. The help button appears only
// for a non-zero help context. "partial" is true when foNoPartialCompare is absent, and "case"
// mirrors foCaseInsensitive. On confirmation the returned text and flags are stored and the filter
// reapplied. On cancel the procedure's changes are ignored.
TEST_P(FilterComponentTest, EditMapsTheDialogFlagsToOptions) {
    TqelDBDataSetFilter f(nullptr);
    f.SetDataSet(DS);
    f.SetHelpContext(0);
    struct Seen {
        std::string Text;
        bool HelpButton = true, Partial = false, Case = true;
        TqelDatasetAdapter* Adapter = nullptr;
    } seen;
    bool confirm = true;
    std::string newText = "Name = 'ZOE'";
    bool newPartial = false, newCase = true;
    // The previous procedure is kept and reinstalled at the end so later tests get the default
    // dialog.
    TqelEditDatasetFilterProc old =
        SetEditDatasetFilterProc([&](TDataSet* ds, TqelDatasetAdapter* adapter, std::string& text, int help,
                                     bool helpButton, bool& partial, bool& caseIns) {
            EXPECT_EQ(ds, DS);
            seen = {text, helpButton, partial, caseIns, adapter};
            if (!confirm) {
                text = "changed";
                return false;
            }
            text = newText;
            partial = newPartial;
            caseIns = newCase;
            return true;
        });
    f.SetFilter("City = 'Rome'");
    EXPECT_TRUE(f.Edit());
    EXPECT_EQ(seen.Text, "City = 'Rome'");
    EXPECT_FALSE(seen.HelpButton);
    EXPECT_TRUE(seen.Partial); // foNoPartialCompare absent
    EXPECT_FALSE(seen.Case);
    EXPECT_EQ(seen.Adapter, f.Adapter());
    EXPECT_EQ(f.GetFilter(), "Name = 'ZOE'");
    EXPECT_TRUE(f.GetFilterOptions().Contains(foCaseInsensitive));
    EXPECT_TRUE(f.GetFilterOptions().Contains(foNoPartialCompare));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Zoe"}));
    // Cancelled: nothing changes.
    confirm = false;
    f.SetHelpContext(12);
    EXPECT_FALSE(f.Edit());
    EXPECT_TRUE(seen.HelpButton);
    EXPECT_EQ(f.GetFilter(), "Name = 'ZOE'");
    EXPECT_EQ(f.GetFilterOptions(), (TFilterOptions{foCaseInsensitive, foNoPartialCompare}));
    SetEditDatasetFilterProc(old);
}

// The name generator turns the bool parameter into the suffixes Base and Engine.
INSTANTIATE_TEST_SUITE_P(Adapters, FilterComponentTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Engine" : "Base";
                         });

// Freeing an active component removes its engine filter without running OnDeactivate.
TEST_F(FilterTest, FreeingTheComponentReportsNothingAndDropsItsFilter) {
    int deactivations = 0;
    {
        TqelDBDataSetFilter f(nullptr);
        f.SetOnDeactivate([&](TObject*) { ++deactivations; });
        f.SetFilter("City = 'Rome'");
        f.SetDataSet(Table.get());
        EXPECT_TRUE(f.GetActive());
        EXPECT_EQ(Table->RecordCount(), 2);
    }
    EXPECT_EQ(deactivations, 0);
    EXPECT_EQ(Table->FilterCount(), 0);
    EXPECT_EQ(Table->RecordCount(), 10);
}

// Once the dataset is freed, the component must forget the dataset and the adapter and report
// itself inactive.
TEST_F(FilterTest, DatasetFreedBeforeTheComponent) {
    TqelDBDataSetFilter f(nullptr);
    f.SetFilter("City = 'Rome'");
    f.SetDataSet(Table.get());
    Table.reset();
    EXPECT_EQ(f.GetDataSet(), nullptr);
    EXPECT_EQ(f.Adapter(), nullptr);
    EXPECT_FALSE(f.GetActive());
}

// SaveToStream and LoadFromStream must round-trip a normal text, a 300-character text, non-ASCII
// text and an empty one. Each damaged stream must raise EStreamError and leave the previous text,
// "kept", in place.
TEST(FilterStream, RoundTripAndDamagedInput) {
    TqelDBDataSetFilter f(nullptr);
    for (const std::string& text :
         {std::string("City = 'Paris'"), std::string(300, 'a'), std::string("Name = 'é'"), std::string()}) {
        f.SetFilter(text);
        TMemoryStream s;
        f.SaveToStream(s);
        f.SetFilter("other");
        s.SetPosition(0);
        f.LoadFromStream(s);
        EXPECT_EQ(f.GetFilter(), text);
    }
    struct Bad {
        std::string Bytes;
    };
    const Bad bad[] = {{""},
                       {"\x01"},
                       {std::string("\x06\x05"
                                    "ab",
                                    4)},
                       {std::string("\x14\xff\xff\xff\x7f"
                                    "x",
                                    6)}};
    for (const Bad& b : bad) {
        TMemoryStream s;
        // The empty case writes nothing, so that stream is read from an empty buffer.
        if (!b.Bytes.empty()) s.WriteBuffer(b.Bytes.data(), static_cast<int64_t>(b.Bytes.size()));
        s.SetPosition(0);
        f.SetFilter("kept");
        EXPECT_THROW(f.LoadFromStream(s), EStreamError);
        EXPECT_EQ(f.GetFilter(), "kept");
    }
}

} // namespace
} // namespace qel
