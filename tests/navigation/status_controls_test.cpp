// The record-count and state labels on a navigation panel over the engine's people table.
#include "tests/navigation/locate_fixture.h"

namespace qel {
namespace {

using test::LocateTest;

// A table whose record count cannot be read.
class UncountableTable : public TTable {
public:
    using TTable::TTable;

protected:
    int GetRecordCount() const override { throw EDatabaseError("count failed"); }
};

TEST_F(LocateTest, RecordCountCaptions) {
    auto* count = Add<TqelnpRecordCount>();
    EXPECT_EQ(count->GetWidth(), 125);
    EXPECT_FALSE(count->GetShowAccelChar());
    EXPECT_FALSE(count->GetAutoSize());
    // Closed at placement: disabled.
    EXPECT_FALSE(count->GetEnabled());
    EXPECT_EQ(count->GetCaption(), "Disabled");
    Table->Open();
    EXPECT_TRUE(count->GetEnabled());
    EXPECT_EQ(count->GetCaption(), "Record 1 of 10");
    Table->MoveBy(2);
    EXPECT_EQ(count->GetCaption(), "Record 3 of 10");
    Table->Last();
    EXPECT_EQ(count->GetCaption(), "Record 10 of 10");
    // Appending at the end: the new record's number while the insert is pending.
    Table->Append();
    EXPECT_EQ(count->GetCaption(), "Record 11 of 10");
    Table->Cancel();
    EXPECT_EQ(count->GetCaption(), "Record 10 of 10");
    // A mask without "#N" shows only the number; only the first "#R" is filled.
    count->SetMask("#R/#R");
    EXPECT_EQ(count->GetCaption(), "10/#R");
    count->SetMask("Record #R of #N");
    Table->Close();
    EXPECT_EQ(count->GetCaption(), "Disabled");
    count->SetDisabledCaption("Closed");
    EXPECT_EQ(count->GetCaption(), "Closed");
    // No dataset at all.
    Source->SetDataSet(nullptr);
    EXPECT_EQ(count->GetCaption(), "Closed");
    EXPECT_EQ(count->ShownRecNo(), 0);
    EXPECT_EQ(count->ShownRecordCount(), 0);
}

TEST_F(LocateTest, RecordCountOfAnEmptyTableThatCloses) {
    Db->Execute("CREATE TABLE nobody (Id INTEGER NOT NULL PRIMARY KEY)");
    auto* count = new TqelnpRecordCount(Form);
    EXPECT_EQ(count->ShownRecNo(), 5);
    EXPECT_EQ(count->ShownRecordCount(), 0);
    count->SetParent(Panel);
    TTable* empty = NewTable("nobody");
    Source->SetDataSet(empty);
    empty->Open();
    EXPECT_EQ(count->GetCaption(), "Record 0 of 0");
    // The numbers stay 0 and 0: the caption must still change.
    empty->Close();
    EXPECT_EQ(count->GetCaption(), "Disabled");
}

TEST_F(LocateTest, RecordCountThatCannotBeRead) {
    auto* t = new UncountableTable(Form);
    t->SetDatabaseName(DbName);
    t->SetTableName("people");
    auto* count = Add<TqelnpRecordCount>();
    Source->SetDataSet(t);
    t->Open();
    EXPECT_EQ(count->ShownRecordCount(), -1);
    EXPECT_EQ(count->GetCaption().substr(count->GetCaption().size() - 6), " of -1");
}

TEST_F(LocateTest, StateCaptions) {
    auto* state = Add<TqelnpState>();
    // A closed dataset: named and inactive.
    EXPECT_TRUE(state->GetEnabled());
    EXPECT_EQ(state->GetCaption(), "people Inactive");
    Table->Open();
    EXPECT_EQ(state->GetCaption(), "people Browse");
    state->SetMask("#S #D");
    EXPECT_EQ(state->GetCaption(), "Browse people");
    Table->Edit();
    EXPECT_EQ(state->GetCaption(), "Edit people");
    Table->Cancel();
    Table->Insert();
    EXPECT_EQ(state->GetCaption(), "Insert people");
    Table->Cancel();
    Table->SetKey();
    EXPECT_EQ(state->GetCaption(), "Set Key people");
    Table->Cancel();
    TStringList names;
    for (const char* s : {"off", "looking"}) names.Add(s);
    state->SetStates(&names);
    EXPECT_EQ(state->GetCaption(), "looking people");
    Table->Edit();
    EXPECT_EQ(state->GetCaption(), "Edit people") << "built-in names past the list";
    Table->Cancel();

    // The filter state has no name by default: inside a filter callback the state part is empty.
    EXPECT_ANY_THROW(state->SetStates(nullptr));
    TStringList defaults;
    for (const char* s : {"Inactive", "Browse", "Edit", "Insert", "Set Key", "Calculating Fields"})
        defaults.Add(s);
    state->SetStates(&defaults);
    std::string during;
    Table->SetOnFilterRecord(TFilterRecordEvent([&](TDataSet*, bool& accept) {
        state->Refresh();
        during = state->GetCaption();
        accept = true;
    }));
    Table->SetFiltered(true);
    EXPECT_EQ(during, " people");

    Source->SetDataSet(nullptr);
    EXPECT_FALSE(state->GetEnabled());
    EXPECT_EQ(state->GetCaption(), "Disabled");
}

TEST_F(LocateTest, StatusLabelsForgetAFreedDataset) {
    Table->Open();
    auto* count = Add<TqelnpRecordCount>();
    auto* state = Add<TqelnpState>();
    delete Table;
    Table = nullptr;
    EXPECT_EQ(count->Dataset(), nullptr);
    EXPECT_EQ(state->Dataset(), nullptr);
    EXPECT_EQ(state->Adapter(), nullptr);
    EXPECT_EQ(count->GetCaption(), "Disabled");
    EXPECT_EQ(state->GetCaption(), "Disabled");
}

} // namespace
} // namespace qel
