// Private cursor filters whose expressions the table applies in its own query: the records and
// what each callback sees stay as if every filter ran per record in priority order.
#include <gtest/gtest.h>

#include <set>

#include "tests/platform/engine/engine_fixture.h"

namespace qel::test {
namespace {

using Names = std::vector<std::string>;

TEST_P(EngineOnDrivers, PrivateExpressionsBeforeCallbacksNarrowWhatTheCallbacksSee) {
    struct Case {
        const char* Name;
        uint16_t ExprPriority, CallbackPriority;
        bool DatasetCallback; // the dataset's own OnFilterRecord is set as well
        std::set<std::string> CitiesSeen;
    };
    const std::set<std::string> all = {"Paris", "London", "Berlin", "Rome"};
    const Case cases[] = {
        {"expression first", 1, 2, false, {"Paris"}},
        {"callback first", 2, 1, false, all},
        {"same priority, expression added first", 1, 1, false, {"Paris"}},
        {"dataset callback keeps seeing every record", 1, 2, true, {"Paris"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = MakeTable();
        t->Open();
        std::set<std::string> datasetSeen;
        if (c.DatasetCallback) {
            t->SetOnFilterRecord([&](TDataSet* ds, bool& accept) {
                datasetSeen.insert(ds->FieldByName("City")->AsString());
                accept = true;
            });
            t->SetFiltered(true);
        }
        hDBIFilter e = t->AddFilter(nullptr, c.ExprPriority, false,
                                    t->CompileCursorFilter("City = 'Paris'", {}), nullptr);
        std::set<std::string> seen;
        hDBIFilter cb =
            t->AddFilter(nullptr, c.CallbackPriority, false, nullptr, [&](void*, const TRecordBuffer& rec) {
                Variant city, age;
                t->ReadRecordField(rec, "City", city);
                t->ReadRecordField(rec, "Age", age);
                seen.insert(city.AsString());
                return age.AsInteger() >= 30;
            });
        t->ActivateFilter(e);
        t->ActivateFilter(cb);
        t->Refresh();
        EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Zoe"}));
        EXPECT_EQ(seen, c.CitiesSeen);
        if (c.DatasetCallback) {
            EXPECT_EQ(datasetSeen, all);
        }
        // Switching the expression off brings its records back.
        t->DeactivateFilter(e);
        EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Charlie", "dave", "cindy", "Dan", "Zoe"}));
        t->DropFilter(cb);
        EXPECT_EQ(Column(*t, "Name"),
                  (Names{"alice", "Bob", "carol", "Charlie", "dave", "Eve", "Anna", "cindy", "Dan", "Zoe"}));
        t->ActivateFilter(e);
        EXPECT_EQ(t->RecordCount(), 4);
        t->DropFilter(e);
        EXPECT_EQ(t->RecordCount(), 10);
    }
}

TEST_P(EngineOnDrivers, PrivateExpressionsWithoutSqlFormStillApply) {
    // A date comparison has no exact SQL form on the database file (it is evaluated per record there)
    // but has one on a server: either way both private filters apply.
    auto t = MakeTable();
    t->Open();
    hDBIFilter a =
        t->AddFilter(nullptr, 1, false, t->CompileCursorFilter("Born >= '1990-01-05'", {}), nullptr);
    hDBIFilter b = t->AddFilter(nullptr, 2, false, t->CompileCursorFilter("City = 'Paris'", {}), nullptr);
    t->ActivateFilter(a);
    t->ActivateFilter(b);
    std::vector<std::string> got = Column(*t, "Name");
    std::vector<std::string> expected;
    t->DeactivateFilter(a);
    t->DeactivateFilter(b);
    t->First();
    while (!t->Eof()) {
        if (t->FieldByName("City")->AsString() == "Paris" &&
            t->FieldByName("Born")->AsDateTime() >= dbconv::EncodeDate(1990, 1, 5))
            expected.push_back(t->FieldByName("Name")->AsString());
        t->Next();
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(expected.empty());
}

} // namespace
} // namespace qel::test
