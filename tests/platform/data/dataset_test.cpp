/*
 * Drives an in-memory dataset of six rows (Id, Name, Price) through a data source to a recording
 * data link. It checks which link callbacks and dataset events each operation causes, and in what
 * order. Other tests cover navigation and Bof/Eof, the record window a multi-buffer link sees, and
 * insert, append and post with their events. They also cover post-error handling, bookmarks after
 * deletes, filters, lookup and calculated fields, and field-value access. The fixture rebuilds the
 * dataset for every test, so each one starts closed with the same rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mem_dataset.h"
#include "platform/data/params.h"

namespace qel::test {
namespace {

using Log = std::vector<std::string>;

// A link that writes down every callback it receives.
class TRecordingLink : public TDataLink {
public:
    // Callbacks are appended in arrival order; tests clear the log before the operation they
    // inspect.
    Log Events;

protected:
    void ActiveChanged() override { Events.push_back(Active() ? "ActiveChanged(on)" : "ActiveChanged(off)"); }
    void CheckBrowseMode() override { Events.push_back("CheckBrowseMode"); }
    void DataSetChanged() override { Events.push_back("DataSetChanged"); }
    void DataSetScrolled(int d) override { Events.push_back("DataSetScrolled(" + std::to_string(d) + ")"); }
    void EditingChanged() override {
        Events.push_back(Editing() ? "EditingChanged(on)" : "EditingChanged(off)");
    }
    void LayoutChanged() override { Events.push_back("LayoutChanged"); }
    void RecordChanged(TField* f) override {
        Events.push_back("RecordChanged(" + (f ? f->GetFieldName() : "nil") + ")");
    }
    void UpdateData() override { Events.push_back("UpdateData"); }
    // Dereferences its argument, so this callback depends on the dataset passing a non-null field
    // pointer.
    void FocusControl(TField** f) override { Events.push_back("FocusControl(" + (*f)->GetFieldName() + ")"); }
};

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final true marks Id as required, which is why posting an appended row without an Id
        // fails later on.
        Ds.FieldDefs()->Add("Id", ftInteger, 0, true);
        Ds.FieldDefs()->Add("Name", ftString, 10);
        Ds.FieldDefs()->Add("Price", ftFloat);
        const char* names[] = {"one", "two", "three", "four", "five", "six"};
        // Row i gets Id i+1 and Price (i+1)*1.5, so the prices are 1.5, 3, 4.5, 6, 7.5 and 9,
        // which the filter tests rely on.
        for (int i = 0; i < 6; ++i) Ds.AddRow({i + 1, names[i], (i + 1) * 1.5});
        Src.SetDataSet(&Ds);
        Link.SetDataSource(&Src);
    }
    // Walks from First until Eof, so it leaves the cursor past the last row; callers reposition
    // afterwards.
    std::vector<int> Ids() {
        std::vector<int> out;
        Ds.First();
        while (!Ds.Eof()) {
            out.push_back(static_cast<int>(Ds.FieldByName("Id")->AsInteger()));
            Ds.Next();
        }
        return out;
    }
    TMemDataSet Ds;
    // A data source with no owner; SetUp wires it between Ds and Link.
    TDataSource Src{nullptr};
    TRecordingLink Link;
};

TEST_F(DataSetTest, StatesKeepThePlatformOrder) {
    // Pins the numeric positions of several enumerators, so reordering or inserting enumerators
    // breaks these checks. The last line ties ordinal 4 to its name.
    EXPECT_EQ(static_cast<int>(dsInactive), 0);
    EXPECT_EQ(static_cast<int>(dsSetKey), 4);
    EXPECT_EQ(static_cast<int>(dsCalcFields), 5);
    EXPECT_EQ(static_cast<int>(dsOpening), 12);
    EXPECT_EQ(static_cast<int>(ftDateTime), 11);
    EXPECT_EQ(static_cast<int>(ftAutoInc), 14);
    EXPECT_EQ(static_cast<int>(ftGraphic), 17);
    EXPECT_EQ(static_cast<int>(ftFMTBcd), 37);
    EXPECT_EQ(EnumInfo<TDataSetState>().NameOf(4), "dsSetKey");
}

TEST_F(DataSetTest, LinkEventsFollowEachOperation) {
    struct Step {
        const char* Name;
        std::function<void()> Op;
        Log Expected;
    };
    // The steps share one dataset and run in order, each starting where the previous one left it.
    // The cursor moves to rows 1, 2, 4 and 3, then back to 1. Assign relies on the edit state Edit
    // opened, and Delete acts on whatever record Cancel left current. First is reported as
    // DataSetChanged, not as a scroll count.
    std::vector<Step> steps = {
        {"Open", [&] { Ds.Open(); }, {"ActiveChanged(on)"}},
        {"Next", [&] { Ds.Next(); }, {"CheckBrowseMode", "DataSetScrolled(1)"}},
        {"MoveBy", [&] { Ds.MoveBy(2); }, {"CheckBrowseMode", "DataSetScrolled(2)"}},
        {"Prior", [&] { Ds.Prior(); }, {"CheckBrowseMode", "DataSetScrolled(-1)"}},
        {"First", [&] { Ds.First(); }, {"CheckBrowseMode", "DataSetChanged"}},
        {"Edit", [&] { Ds.Edit(); }, {"CheckBrowseMode", "EditingChanged(on)", "RecordChanged(nil)"}},
        {"Assign", [&] { Ds.FieldByName("Name")->SetAsString("uno"); }, {"RecordChanged(Name)"}},
        {"Post",
         [&] { Ds.Post(); },
         {"UpdateData", "CheckBrowseMode", "EditingChanged(off)", "DataSetChanged"}},
        {"Insert", [&] { Ds.Insert(); }, {"CheckBrowseMode", "EditingChanged(on)", "DataSetChanged"}},
        {"Cancel", [&] { Ds.Cancel(); }, {"CheckBrowseMode", "EditingChanged(off)", "DataSetChanged"}},
        {"Delete", [&] { Ds.Delete(); }, {"CheckBrowseMode", "DataSetChanged"}},
        {"Refresh", [&] { Ds.Refresh(); }, {"CheckBrowseMode", "DataSetChanged"}},
        {"Focus", [&] { Ds.FieldByName("Price")->FocusControl(); }, {"FocusControl(Price)"}},
        {"Layout", [&] { Ds.FieldByName("Price")->SetDisplayWidth(12); }, {"LayoutChanged"}},
        {"Disable", [&] { Src.SetEnabled(false); }, {"ActiveChanged(off)"}},
        {"Enable", [&] { Src.SetEnabled(true); }, {"ActiveChanged(on)"}},
        {"Close", [&] { Ds.Close(); }, {"ActiveChanged(off)"}},
    };
    // Events are cleared before each step, so each comparison sees only that step's callbacks.
    for (auto& s : steps) {
        Link.Events.clear();
        s.Op();
        EXPECT_EQ(Link.Events, s.Expected) << s.Name;
    }
}

TEST_F(DataSetTest, SwitchingDataSourceOrDataSetGivesInactiveThenActive) {
    TMemDataSet other;
    other.FieldDefs()->Add("Id", ftInteger);
    other.AddRow({7});
    Ds.Open();
    other.Open();
    TDataSource src2(nullptr);
    src2.SetDataSet(&other);
    Link.Events.clear();
    Link.SetDataSource(&src2);
    // Changing the link's source reports inactive and then active, even though both datasets are
    // open.
    EXPECT_EQ(Link.Events, (Log{"ActiveChanged(off)", "ActiveChanged(on)"}));
    EXPECT_EQ(Link.DataSet(), &other);
    Link.Events.clear();
    src2.SetDataSet(&Ds);
    EXPECT_EQ(Link.Events, (Log{"ActiveChanged(off)", "ActiveChanged(on)"}));
    EXPECT_EQ(Link.DataSet(), &Ds);
}

TEST_F(DataSetTest, DisableControlsNestsAndToleratesExtraEnables) {
    Ds.Open();
    Link.Events.clear();
    // Disabling nests, so two disables need two enables, and no callback reaches the link in
    // between. The last enable sends a single DataSetChanged in place of the suppressed scroll and
    // edit events.
    Ds.DisableControls();
    Ds.DisableControls();
    Ds.Next();
    Ds.Edit();
    Ds.Cancel();
    EXPECT_TRUE(Ds.ControlsDisabled());
    Ds.EnableControls();
    EXPECT_TRUE(Link.Events.empty());
    Ds.EnableControls();
    EXPECT_FALSE(Ds.ControlsDisabled());
    EXPECT_EQ(Link.Events, (Log{"DataSetChanged"}));
    // Enables beyond the nesting depth are ignored, so the next Next is reported at once and a
    // later disable still needs only one enable.
    Ds.EnableControls(); // one too many: harmless
    Ds.EnableControls();
    Ds.Next();
    EXPECT_EQ(Link.Events.back(), "DataSetScrolled(1)");
    Ds.DisableControls();
    Ds.Close();
    // A Close made while disabled is reported as ActiveChanged(off) once controls are enabled
    // again.
    Ds.EnableControls();
    EXPECT_EQ(Link.Events.back(), "ActiveChanged(off)");
}

TEST_F(DataSetTest, NavigationSetsBofAndEof) {
    Ds.Open();
    EXPECT_TRUE(Ds.Bof());
    EXPECT_EQ(Ds.RecordCount(), 6);
    // MoveBy returns how far it actually moved: from row 1, a request of 10 stops at row 6 after 5
    // steps and sets Eof.
    EXPECT_EQ(Ds.MoveBy(10), 5);
    EXPECT_TRUE(Ds.Eof());
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 6);
    EXPECT_EQ(Ds.GetRecNo(), 6);
    Ds.Prior();
    EXPECT_FALSE(Ds.Eof());
    Ds.First();
    // Prior on the first row only sets Bof and keeps the cursor on Id 1.
    Ds.Prior();
    EXPECT_TRUE(Ds.Bof());
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 1);
}

TEST_F(DataSetTest, LinksWithSeveralBuffersSeeAWindowOfRecords) {
    // Setting the buffer count before Open makes the dataset keep a window of three records for
    // the link.
    Link.SetBufferCount(3);
    Ds.Open();
    EXPECT_EQ(Ds.BufferCount(), 3);
    EXPECT_EQ(Link.RecordCount(), 3);
    EXPECT_EQ(Link.GetActiveRecord(), 0);
    Ds.Next();
    Ds.Next();
    EXPECT_EQ(Link.GetActiveRecord(), 2);
    Link.Events.clear();
    // The cursor was on Id 3 in the last slot. Moving to Id 4 scrolls the window to Ids 2, 3 and 4
    // and keeps the active slot at 2.
    Ds.Next(); // the window scrolls
    EXPECT_EQ(Link.GetActiveRecord(), 2);
    EXPECT_EQ(Link.Events, (Log{"CheckBrowseMode", "DataSetScrolled(1)"}));
    // Reading the other buffered records through ActiveRecord.
    std::vector<int64_t> shown;
    // SetActiveRecord changes which buffered row the fields read from, so the saved slot is put
    // back before any more navigation.
    int save = Link.GetActiveRecord();
    for (int i = 0; i < Link.RecordCount(); ++i) {
        Link.SetActiveRecord(i);
        shown.push_back(Ds.FieldByName("Id")->AsInteger());
    }
    Link.SetActiveRecord(save);
    EXPECT_EQ(shown, (std::vector<int64_t>{2, 3, 4}));
    Ds.Last();
    EXPECT_EQ(Link.RecordCount(), 3);
    EXPECT_EQ(Link.GetActiveRecord(), 2);
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 6);
    Ds.First();
    Ds.Prior();
    EXPECT_TRUE(Link.Bof());
    // Shrinking to one buffer keeps the current record, which is Id 1 after First and Prior.
    Link.SetBufferCount(1);
    EXPECT_EQ(Ds.BufferCount(), 1);
    EXPECT_EQ(Link.RecordCount(), 1);
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 1);
}

TEST_F(DataSetTest, EditingAndEventsOfPostInsertAndAppend) {
    Log events;
    auto log = [&](const char* n) {
        // Builds a handler that records its own name, so the whole event order can be compared as
        // one list.
        return TDataSetNotifyEvent([&events, n](TDataSet*) { events.push_back(n); });
    };
    Ds.SetBeforeInsert(log("BeforeInsert"));
    Ds.SetOnNewRecord(TDataSetNotifyEvent([&events](TDataSet* d) {
        events.push_back("OnNewRecord");
        // Values set in OnNewRecord become the new row's defaults without marking it modified.
        d->FieldByName("Price")->SetAsFloat(9.5);
    }));
    Ds.SetAfterInsert(log("AfterInsert"));
    Ds.SetBeforePost(log("BeforePost"));
    Ds.SetAfterPost(log("AfterPost"));
    Ds.SetBeforeScroll(log("BeforeScroll"));
    Ds.SetAfterScroll(log("AfterScroll"));
    Ds.Open();
    events.clear();
    Ds.Append();
    EXPECT_FALSE(Ds.Modified()); // OnNewRecord values do not count
    EXPECT_TRUE(Ds.Eof());
    Ds.FieldByName("Id")->SetAsInteger(7);
    EXPECT_TRUE(Ds.Modified());
    Ds.Post();
    // Append runs BeforeInsert, OnNewRecord and AfterInsert, and Post adds its pair. No scroll
    // events appear in this sequence.
    EXPECT_EQ(events, (Log{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost"}));
    EXPECT_EQ(Ds.FieldByName("Price")->AsFloat(), 9.5);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    Ds.First();
    Ds.Next();
    // Insert places the new row before the current one, so from Id 2 the order becomes 1, 8, 2 and
    // onward.
    Ds.Insert(); // before record 2
    Ds.FieldByName("Id")->SetAsInteger(8);
    Ds.Post();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 8, 2, 3, 4, 5, 6, 7}));
    Ds.First();
    Ds.Edit();
    Ds.FieldByName("Name")->SetAsString("changed");
    EXPECT_EQ(Ds.FieldByName("Name")->OldValue().AsString(), "one");
    // Moving away from an edited row posts it implicitly and returns to browse state.
    Ds.Next(); // leaving the record posts it
    EXPECT_EQ(Ds.State(), dsBrowse);
    Ds.First();
    EXPECT_EQ(Ds.FieldByName("Name")->AsString(), "changed");
    Ds.Append();
    // The appended row has no Id, and SetUp declared Id required.
    EXPECT_THROW(Ds.Post(), EDatabaseError); // Id is required
    Ds.Cancel();
    // The count is the six original rows plus Ids 7 and 8; the cancelled append adds none.
    EXPECT_EQ(Ds.RecordCount(), 8);
}

TEST_F(DataSetTest, PostErrorsGoThroughTheErrorEvent) {
    Ds.Open();
    int calls = 0;
    Ds.SetOnPostError([&](TDataSet*, EDatabaseError&, TDataAction& action) {
        ++calls;
        action = daRetry;
    });
    Ds.Edit();
    Ds.FieldByName("Name")->SetAsString("x");
    // FailNextPost makes one post fail. The handler answers daRetry, so Post tries again and
    // succeeds, with one handler call in all.
    Ds.FailNextPost = true;
    Ds.Post(); // retried once, then it works
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Ds.State(), dsBrowse);
    Ds.SetOnPostError([&](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; });
    Ds.Edit();
    Ds.FieldByName("Name")->SetAsString("y");
    Ds.FailNextPost = true;
    // With daAbort the failure surfaces as EAbort, and the record stays in edit state with its
    // change pending.
    EXPECT_THROW(Ds.Post(), EAbort);
    EXPECT_EQ(Ds.State(), dsEdit);
    Ds.Cancel();
    Ds.ReadOnlyData = true;
    // ReadOnlyData makes Edit raise EDatabaseError.
    EXPECT_THROW(Ds.Edit(), EDatabaseError);
}

TEST_F(DataSetTest, BookmarksAfterDeletes) {
    Ds.Open();
    // From row 1, MoveBy(3) reaches Id 4.
    Ds.MoveBy(3);
    TBookmark four = Ds.GetBookmark();
    Ds.First();
    TBookmark one = Ds.GetBookmark();
    // Deleting row 1 makes its bookmark invalid and moves the cursor on to Id 2, while the
    // bookmark for Id 4 stays usable.
    Ds.Delete();
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 2);
    EXPECT_FALSE(Ds.BookmarkValid(one));
    EXPECT_TRUE(Ds.BookmarkValid(four));
    Ds.GotoBookmark(four);
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 4);
    EXPECT_THROW(Ds.GotoBookmark(one), EDatabaseError);
    EXPECT_EQ(Ds.CompareBookmarks(four, Ds.GetBookmark()), 0);
    Ds.Last();
    // Deleting the last row leaves the cursor on the new last row, Id 5.
    Ds.Delete();
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 5);
}

TEST_F(DataSetTest, AFilterSetBeforeOpenHoldsAfterOpenRefreshAndReopen) {
    // Set before Open. Price > 3 keeps Ids 3 to 6, because Id 2 has a price of exactly 3.
    Ds.SetFilter("Price > 3");
    Ds.SetFiltered(true);
    Ds.Open();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(Ds.RecordCount(), 4);
    Ds.Refresh();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6}));
    Ds.Close();
    Ds.Open();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6}));
    // A filter that does not compile is reported by Open, which then leaves the dataset closed.
    Ds.Close();
    Ds.SetFilter("NoSuchField > 3");
    // The unknown field name is only found when Open compiles the filter, and Open then leaves the
    // dataset closed.
    EXPECT_THROW(Ds.Open(), EDatabaseError);
    EXPECT_FALSE(Ds.GetActive());
    Ds.SetFiltered(false);
    Ds.Open();
    EXPECT_EQ(Ds.RecordCount(), 6);
}

TEST_F(DataSetTest, FilterTextAndOnFilterRecordCombine) {
    Ds.Open();
    Ds.SetFilter("Price > 3");
    Ds.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6}));
    // A row must pass both the filter text and this event, so Ids 3 to 6 narrow to the even Ids 4
    // and 6. The event runs in dsFilter state.
    Ds.SetOnFilterRecord([](TDataSet* d, bool& accept) {
        EXPECT_EQ(d->State(), dsFilter);
        accept = d->FieldByName("Id")->AsInteger() % 2 == 0;
    });
    EXPECT_EQ(Ids(), (std::vector<int>{4, 6}));
    EXPECT_EQ(Ds.RecordCount(), 2);
    try {
        // A malformed filter raises EFilterError with a positive position and keeps the previous
        // filter text.
        Ds.SetFilter("Price > > 3");
        FAIL() << "a malformed filter must raise";
    } catch (const EFilterError& e) {
        EXPECT_GT(e.Position(), 0);
    }
    EXPECT_EQ(Ds.GetFilter(), "Price > 3");
    Ds.SetFiltered(false);
    EXPECT_EQ(Ds.RecordCount(), 6);
    // Locate moves the cursor on success: case-insensitive FOUR finds Id 4, and the partial key th
    // finds three first. A failed search leaves the cursor where it was.
    EXPECT_TRUE(Ds.Locate("Name", "FOUR", {loCaseInsensitive}));
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 4);
    EXPECT_TRUE(Ds.Locate("Name", "th", {loPartialKey}));
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 3);
    EXPECT_FALSE(Ds.Locate("Name", "seven", {}));
    EXPECT_EQ(Ds.FieldByName("Id")->AsInteger(), 3);
    EXPECT_EQ(Ds.Lookup("Id", 5, "Name").AsString(), "five");
}

TEST_F(DataSetTest, CalculatedAndLookupFields) {
    TMemDataSet codes;
    codes.FieldDefs()->Add("Code", ftInteger);
    codes.FieldDefs()->Add("Label", ftString, 20);
    codes.AddRow({2, "two"});
    codes.AddRow({1, "one"});
    codes.Open();
    Ds.CreateDefaultFields();
    // Created after CreateDefaultFields, so the field list holds the three data fields plus these
    // calculated and lookup fields.
    auto* twice = new TFloatField(&Ds);
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(&Ds);
    auto* parity = new TIntegerField(&Ds);
    parity->SetFieldName("Parity");
    parity->SetFieldKind(fkCalculated);
    parity->SetDataSet(&Ds);
    auto* label = new TStringField(&Ds);
    label->SetFieldName("ParityLabel");
    label->SetFieldKind(fkLookup);
    label->SetLookupDataSet(&codes);
    label->SetKeyFields("Id"); // lookups are resolved before OnCalcFields: keyed by data fields
    label->SetLookupKeyFields("Code");
    label->SetLookupResultField("Label");
    label->SetDataSet(&Ds);
    // Twice is Price * 2 and Parity is 2 - Id % 2, so Id 1 gives Twice 3.0 and Parity 1.
    Ds.SetOnCalcFields([](TDataSet* d) {
        EXPECT_EQ(d->State(), dsCalcFields);
        d->FieldByName("Twice")->SetAsFloat(d->FieldByName("Price")->AsFloat() * 2);
        d->FieldByName("Parity")->SetAsInteger(2 - d->FieldByName("Id")->AsInteger() % 2);
    });
    Ds.Open();
    EXPECT_EQ(Ds.FieldByName("Twice")->AsFloat(), 3.0);
    EXPECT_EQ(Ds.FieldByName("Parity")->AsInteger(), 1);
    EXPECT_EQ(Ds.FieldByName("ParityLabel")->AsString(), "one");
    Ds.Next();
    EXPECT_EQ(Ds.FieldByName("ParityLabel")->AsString(), "two");
    Ds.Next();
    // Id 3 has no matching Code in codes, so the lookup result is null.
    EXPECT_TRUE(Ds.FieldByName("ParityLabel")->IsNull());
    Ds.Prior();
    Ds.Edit();
    Ds.FieldByName("Price")->SetAsFloat(10);
    // Changing Price in edit state reruns OnCalcFields: 10 * 2 = 20.
    EXPECT_EQ(Ds.FieldByName("Twice")->AsFloat(), 20.0); // recalculated on change
    // A calculated field refuses writes outside the calculation event.
    EXPECT_THROW(Ds.FieldByName("Twice")->SetAsFloat(1), EDatabaseError);
    Ds.Cancel();
    // Filters see calculated values. Twice runs 3, 6, 9, 12, 15 and 18, so Twice > 8 keeps Ids 3
    // to 6.
    Ds.SetFilter("Twice > 8");
    Ds.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6}));
    Ds.Close();
}

TEST_F(DataSetTest, FieldValuesAndGetFieldNames) {
    Ds.Open();
    // Semicolon-separated names give a variant array in the order the names are listed.
    Variant v = Ds.GetFieldValues("Id;Name");
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v[0].AsInteger(), 1);
    EXPECT_EQ(v[1].AsString(), "one");
    Ds.Edit();
    Ds.SetFieldValues("Name;Price", VarArrayOf({"uno", 2.25}));
    Ds.Post();
    // A price of 2.25 is stored and shown as the string 2.25.
    EXPECT_EQ(Ds.FieldByName("Price")->AsString(), "2.25");
    TStringList names;
    Ds.GetFieldNames(&names);
    EXPECT_EQ(names.GetCommaText(), "Id,Name,Price");
    EXPECT_THROW(Ds.FieldByName("Missing"), EDatabaseError);
    EXPECT_EQ(Ds.FindField("missing"), nullptr);
    // FieldByName ignores case: name finds Name at index 1.
    EXPECT_EQ(Ds.FieldByName("name")->GetIndex(), 1);
    Ds.Edit();
    Ds.ClearFields();
    EXPECT_TRUE(Ds.FieldByName("Name")->IsNull());
    // Cancel undoes ClearFields and brings back the posted value uno.
    Ds.Cancel();
    EXPECT_EQ(Ds.FieldByName("Name")->AsString(), "uno");
}

TEST_F(DataSetTest, DataSourceEventsAndAutoEdit) {
    int stateChanges = 0, dataChanges = 0;
    Src.SetOnStateChange([&](TObject*) { ++stateChanges; });
    Src.SetOnDataChange([&](TObject*, TField*) { ++dataChanges; });
    Ds.Open();
    EXPECT_EQ(Src.State(), dsBrowse);
    EXPECT_EQ(stateChanges, 1);
    EXPECT_GE(dataChanges, 1);
    // With AutoEdit on, Link.Edit puts the dataset into edit state and returns true.
    EXPECT_TRUE(Link.Edit()); // AutoEdit puts the dataset in edit state
    EXPECT_EQ(Ds.State(), dsEdit);
    Ds.Cancel();
    Src.SetAutoEdit(false);
    EXPECT_FALSE(Link.Edit());
    // Open, Edit and Cancel make three state changes in all. With AutoEdit off, Link.Edit returns
    // false and leaves the state alone.
    EXPECT_EQ(stateChanges, 3);
}

} // namespace
} // namespace qel::test
