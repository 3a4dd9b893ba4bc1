// The engine's contract on every driver: the same cases against a database file and, when a server is
// given in QEL_PG_CONNINFO (scripts/with-postgres.sh starts a private one), against PostgreSQL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/core/streams.h"
#include "platform/core/strutils.h"
#include "platform/engine/database_copy.h"
#include "platform/engine/pg_driver.h"
#include "platform/engine/sqlite_driver.h"

namespace qel::test {
namespace {

using Names = std::vector<std::string>;

class DriverTest : public ::testing::TestWithParam<std::string> {
protected:
    bool Pg() const { return GetParam() == "POSTGRESQL"; }

    void SetUp() override {
        static int counter = 0;
        ++counter;
        DbName = "DRVDB" + std::to_string(counter);
        if (Pg()) {
            if (!EmptyPgSchema()) GTEST_SKIP() << kNoServer;
        } else {
            FileName = TempDir() + "/drivers" + std::to_string(counter) + ".db";
            std::filesystem::remove(FileName);
        }
        Db = OpenDb(DbName);
        CreatePeople();
    }

    void TearDown() override {
        Db.reset();
        if (!FileName.empty()) std::filesystem::remove(FileName);
    }

    // A database component of its own (its own connection) named `name`.
    std::unique_ptr<TDatabase> OpenDb(const std::string& name) {
        auto db = std::make_unique<TDatabase>(nullptr);
        db->SetDatabaseName(name);
        if (Pg()) {
            db->SetDriverName("POSTGRESQL");
            db->GetParams()->Add("CONNECTION STRING=" + PgConnInfo());
        } else {
            db->GetParams()->Add("PATH=" + FileName);
        }
        db->Open();
        return db;
    }

    // The people table, made through the engine itself, and ten people added through a table.
    void CreatePeople() {
        TTable t(nullptr);
        t.SetDatabaseName(DbName);
        t.SetTableName("people");
        t.FieldDefs()->Add("Id", ftInteger, 0, true);
        t.FieldDefs()->Add("Name", ftString, 30, false);
        t.FieldDefs()->Add("City", ftString, 20, false);
        t.FieldDefs()->Add("Age", ftInteger, 0, false);
        t.FieldDefs()->Add("Born", ftDate, 0, false);
        t.FieldDefs()->Add("Score", ftFloat, 0, false);
        t.FieldDefs()->Add("Notes", ftMemo, 0, false);
        t.FieldDefs()->Add("Photo", ftGraphic, 0, false);
        t.IndexDefs()->Add("", "Id", TIndexOptions{ixPrimary, ixUnique});
        t.IndexDefs()->Add("ByName", "Name", TIndexOptions{ixCaseInsensitive});
        t.IndexDefs()->Add("ByCityAge", "City;Age", TIndexOptions{});
        t.CreateTable();
        const char* rows[][4] = {{"alice", "Paris", "31", "2"},   {"Bob", "London", "25", "3.5"},
                                 {"carol", "Paris", "22", "1"},   {"Charlie", "Berlin", "40", "4"},
                                 {"dave", "London", "35", "2.5"}, {"Eve", "Paris", "28", "5"},
                                 {"Anna", "Berlin", "19", "3"},   {"cindy", "Rome", "50", "4.5"},
                                 {"Dan", "Rome", "45", "1.5"},    {"Zoe", "Paris", "30", "2"}};
        t.Open();
        int id = 1;
        for (auto& r : rows) {
            t.Append();
            t.FieldByName("Id")->SetAsInteger(id);
            t.FieldByName("Name")->SetAsString(r[0]);
            t.FieldByName("City")->SetAsString(r[1]);
            t.FieldByName("Age")->SetAsInteger(std::atoi(r[2]));
            t.FieldByName("Born")->SetAsString("1990-01-0" + std::to_string(id % 9 + 1));
            t.FieldByName("Score")->SetAsFloat(std::atof(r[3]));
            t.Post();
            ++id;
        }
        t.Close();
    }

    std::unique_ptr<TTable> MakeTable(const std::string& table = "people", const std::string& db = "") {
        auto t = std::make_unique<TTable>(nullptr);
        t->SetDatabaseName(db.empty() ? DbName : db);
        t->SetTableName(table);
        return t;
    }

    static Names Column(TDataSet& ds, const std::string& field) {
        Names out;
        ds.First();
        while (!ds.Eof()) {
            out.push_back(ds.FieldByName(field)->AsString());
            ds.Next();
        }
        return out;
    }
    static Names ColumnBackwards(TDataSet& ds, const std::string& field) {
        Names out;
        ds.Last();
        while (!ds.Bof()) {
            out.insert(out.begin(), ds.FieldByName(field)->AsString());
            ds.Prior();
        }
        return out;
    }

    std::string FileName, DbName;
    std::unique_ptr<TDatabase> Db;
};

TEST_P(DriverTest, WalksEveryOrderBothWaysWithCountsAndRecordNumbers) {
    struct Case {
        const char* IndexName;
        const char* IndexFields;
        Names Expected;
    } cases[] = {
        {"", "", {"alice", "Bob", "carol", "Charlie", "dave", "Eve", "Anna", "cindy", "Dan", "Zoe"}},
        {"ByName", "", {"alice", "Anna", "Bob", "carol", "Charlie", "cindy", "Dan", "dave", "Eve", "Zoe"}},
        {"ByCityAge", "", {"Anna", "Charlie", "Bob", "dave", "carol", "Eve", "Zoe", "alice", "Dan", "cindy"}},
        {"", "Age", {"Anna", "carol", "Bob", "Eve", "Zoe", "alice", "dave", "Charlie", "Dan", "cindy"}},
    };
    for (auto& c : cases) {
        auto t = MakeTable();
        if (*c.IndexName) t->SetIndexName(c.IndexName);
        if (*c.IndexFields) t->SetIndexFieldNames(c.IndexFields);
        t->Open();
        EXPECT_EQ(Column(*t, "Name"), c.Expected) << c.IndexName << c.IndexFields;
        EXPECT_EQ(ColumnBackwards(*t, "Name"), c.Expected) << c.IndexName << c.IndexFields;
        EXPECT_EQ(t->RecordCount(), 10);
        t->First();
        t->MoveBy(4);
        EXPECT_EQ(t->GetRecNo(), 5);
        EXPECT_EQ(t->FieldByName("Name")->AsString(), c.Expected[4]);
        t->SetRecNo(8);
        EXPECT_EQ(t->FieldByName("Name")->AsString(), c.Expected[7]);
        t->Last();
        EXPECT_EQ(t->GetRecNo(), 10);
    }
}

TEST_P(DriverTest, FieldTypesComeBackAsCreated) {
    auto t = MakeTable();
    t->Open();
    const std::pair<const char*, TFieldType> expected[] = {
        {"Id", ftInteger}, {"Name", ftString}, {"City", ftString}, {"Age", ftInteger},
        {"Born", ftDate},  {"Score", ftFloat}, {"Notes", ftMemo},  {"Photo", ftGraphic}};
    for (auto& [name, type] : expected) EXPECT_EQ(t->FieldByName(name)->DataType(), type) << name;
    EXPECT_EQ(t->FieldByName("Name")->GetSize(), 30);
    t->First();
    EXPECT_DOUBLE_EQ(t->FieldByName("Score")->AsFloat(), 2.0);
    EXPECT_EQ(t->FieldByName("Born")->AsDateTime(), dbconv::EncodeDate(1990, 1, 2));
    TStringList names;
    t->GetIndexNames(&names);
    EXPECT_EQ(names.Count(), 2);
    t->IndexDefs()->Update();
    ASSERT_GE(t->IndexDefs()->Count(), 3);
    EXPECT_TRUE(t->IndexDefs()->Items(0)->GetOptions().Contains(ixPrimary));
    const TIndexDef* byName = t->IndexDefs()->Find("ByName");
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->GetOptions().Contains(ixCaseInsensitive));
}

TEST_P(DriverTest, RangesKeysAndNearestSeekInTheIndexOrder) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    t->SetRange("a", std::string("c") + "\xC3\xBF");
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Anna", "Bob", "carol", "Charlie", "cindy"}));
    EXPECT_EQ(t->RecordCount(), 6);
    t->CancelRange();
    EXPECT_TRUE(t->FindKey("DAVE")); // the index ignores case
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 5);
    t->FindNearest("cz");
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Dan");

    t->SetIndexName("ByCityAge");
    EXPECT_TRUE(t->FindKey(VarArrayOf({"Paris", 28})));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Eve");
    EXPECT_FALSE(t->FindKey(VarArrayOf({"Paris", 29})));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Eve"); // a failed search does not move
    t->FindNearest(VarArrayOf({"Paris", 29}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Zoe");
    t->FindNearest("Zurich");
    EXPECT_TRUE(t->Eof());
    t->SetRange(VarArrayOf({"London"}), VarArrayOf({"Paris"}));
    EXPECT_EQ(t->RecordCount(), 6);
    t->SetRange(VarArrayOf({"Paris", 25}), VarArrayOf({"Paris", 30}));
    EXPECT_EQ(Column(*t, "Name"), (Names{"Eve", "Zoe"}));
}

TEST_P(DriverTest, LocateAndFiltersFindTheSameRecords) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    EXPECT_TRUE(t->Locate("Name", "CHAR", {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Charlie");
    EXPECT_FALSE(t->Locate("Name", "CHAR", {loPartialKey}));
    EXPECT_TRUE(t->Locate("City;Age", VarArrayOf({"Rome", 45}), {}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Dan");
    t->SetFilter("Age > 24 and City = 'Paris'");
    t->SetFiltered(true);
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Eve", "Zoe"}));
    EXPECT_EQ(t->RecordCount(), 3);
    t->SetFilter("Name = 'a*'");
    t->SetFilterOptions(TFilterOptions{foCaseInsensitive});
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Anna"}));
}

// A table with a column of every kind a filter compares, holding nulls, letters outside ASCII in
// both cases, the filter's and SQL's special characters and blanks around text.
void CreateEvents(const std::string& dbName) {
    TTable t(nullptr);
    t.SetDatabaseName(dbName);
    t.SetTableName("events");
    t.FieldDefs()->Add("Id", ftInteger, 0, true);
    t.FieldDefs()->Add("Title", ftString, 40, false);
    t.FieldDefs()->Add("Active", ftBoolean, 0, false);
    t.FieldDefs()->Add("At", ftDateTime, 0, false);
    t.FieldDefs()->Add("Clock", ftTime, 0, false);
    t.FieldDefs()->Add("Day", ftDate, 0, false);
    t.FieldDefs()->Add("Qty", ftInteger, 0, false);
    t.FieldDefs()->Add("Price", ftFloat, 0, false);
    t.IndexDefs()->Add("", "Id", TIndexOptions{ixPrimary, ixUnique});
    t.CreateTable();
    struct Row {
        const char* Title;
        int Active; // -1 = null
        const char *At, *Clock, *Day;
        const char* Qty;
        const char* Price;
    } rows[] = {
        {"Apple", 1, "2024-01-02 10:00:00", "10:00:00", "2024-01-02", "5", "2.5"},
        {"apple pie", 0, "2024-01-02 23:59:59.500", "23:59:59", "2023-12-31", "0", "0"},
        {"\xC3\x84pfel", 1, "2024-03-01", "00:00:00", "2024-03-01", "-3", "1e10"},
        {"\xC3\xA4pfel", -1, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"\xC3\x89"
         "COLE",
         0, "1999-12-31 12:30:15.250", "12:30:15", "1999-12-31", "100", "-0.5"},
        {"\xC3\xA9"
         "cole",
         1, "2024-01-02", "08:15:00", "2024-01-02", "7", "7"},
        {"  padded  ", 1, "2000-02-29 06:00:00", "06:00:00", "2000-02-29", "2", "2"},
        {"50% off_now", 0, "2010-10-10 10:10:10", "10:10:10", "2010-10-10", "50", "0.1"},
        {"back\\slash", 1, "2024-01-01 00:00:01", "00:00:01", "2024-01-01", "9", "9.75"},
        {nullptr, 0, "2024-12-31 23:00:00", "23:00:00", "2024-12-31", "1", "1"},
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", 1, "2024-05-05", "05:05:05", "2024-05-05", "4",
         "4"},
        {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", 0, "2024-05-06", "05:05:06", "2024-05-06", "3",
         "3"},
        {"b", 1, "2024-01-02 10:00:00.001", "10:00:00", "2024-01-02", "-1", "-1"},
        {"B", -1, "2024-01-03", "10:00:01", "2024-01-03", "12", "12.5"},
        {"tab\tend\t", 0, "2024-02-29 12:00:00", "12:00:00", "2024-02-29", "6", "6"},
        {"it's", 1, "2023-06-15 15:45:30", "15:45:30", "2023-06-15", "8", "8"},
    };
    t.Open();
    int id = 1;
    for (auto& r : rows) {
        t.Append();
        t.FieldByName("Id")->SetAsInteger(id++);
        if (r.Title) t.FieldByName("Title")->SetAsString(r.Title);
        if (r.Active >= 0) t.FieldByName("Active")->SetAsBoolean(r.Active == 1);
        if (r.At) t.FieldByName("At")->SetAsString(r.At);
        if (r.Clock) t.FieldByName("Clock")->SetAsString(r.Clock);
        if (r.Day) t.FieldByName("Day")->SetAsString(r.Day);
        if (r.Qty) t.FieldByName("Qty")->SetAsString(r.Qty);
        if (r.Price) t.FieldByName("Price")->SetAsString(r.Price);
        t.Post();
    }
    t.Close();
}

// The filter evaluated by the evaluator alone over the table's field values: what every driver's
// SQL form of the filter has to select.
std::vector<int64_t> EvaluatedIds(TDataSet& ds, const std::string& text, TFilterOptions options) {
    std::vector<TField*> fields;
    auto resolver = [&](std::string_view name) -> std::optional<TFilterFieldInfo> {
        TField* f = ds.FindField(name);
        if (!f) return std::nullopt;
        fields.push_back(f);
        TFilterValueKind kind = TFilterValueKind::String;
        switch (f->DataType()) {
        case ftInteger: kind = TFilterValueKind::Integer; break;
        case ftFloat:
        case ftBCD:
        case ftCurrency: kind = TFilterValueKind::Float; break;
        case ftBoolean: kind = TFilterValueKind::Boolean; break;
        case ftDate:
        case ftTime:
        case ftDateTime: kind = TFilterValueKind::DateTime; break;
        default: break;
        }
        return TFilterFieldInfo{static_cast<int>(fields.size()) - 1, kind};
    };
    auto expr = CompileFilter(text, resolver, options);
    struct Record : TFilterRecord {
        std::vector<TField*>* Fields = nullptr;
        TFilterValue FieldValue(int index) const override {
            TField* f = (*Fields)[static_cast<size_t>(index)];
            if (f->IsNull()) return TFilterValue::Null();
            switch (f->DataType()) {
            case ftInteger: return TFilterValue::Integer(f->AsInteger());
            case ftFloat:
            case ftBCD:
            case ftCurrency: return TFilterValue::Float(f->AsFloat());
            case ftBoolean: return TFilterValue::Boolean(f->AsBoolean());
            case ftDate:
            case ftTime:
            case ftDateTime: return TFilterValue::DateTime(f->AsDateTime());
            default: return TFilterValue::String(f->AsString());
            }
        }
    } rec;
    rec.Fields = &fields;
    std::vector<int64_t> ids;
    ds.First();
    while (!ds.Eof()) {
        if (expr->Evaluate(rec)) ids.push_back(ds.FieldByName("Id")->AsInteger());
        ds.Next();
    }
    return ids;
}

// A table that tells whether its query carries the dataset's filter.
struct TFilterProbe : TTable {
    TFilterProbe() : TTable(nullptr) {}
    using TTable::FilterTextApplied;
};

TEST_P(DriverTest, FiltersSelectWhatTheEvaluatorSelects) {
    CreateEvents(DbName);
    const TFilterOptions ci{foCaseInsensitive};
    const TFilterOptions cs{};
    struct Case {
        std::string Text;
        TFilterOptions Options;
        bool ServerSql;  // the server's SQL carries it (not evaluated per record)
        size_t MinCount; // at least this many records pass (so that the case selects something)
    } cases[] = {
        {"Title = 'apple'", cs, true, 0},
        {"Title = 'apple'", ci, true, 1},
        {"Title = '\xC3\xA4PFEL'", ci, true, 2},
        {"Title = '\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0'", ci, true, 2},
        {"Title < 'b'", cs, true, 5},
        {"Title >= '\xC3\x89'", cs, true, 4},
        {"Title > '\xC3\xA9"
         "cole'",
         ci, true, 2},
        {"Title <= 'B'", ci, true, 6},
        {"Title = 'app*'", cs, true, 1},
        {"Title = 'APP*'", ci, true, 2},
        {"Title <> 'app*'", cs, true, 10},
        {"Title = '\xC3\xA4p*'", ci, true, 2},
        {"Title = 'app*'", TFilterOptions{foNoPartialCompare}, true, 0},
        {"Title like '%pf%'", cs, true, 2},
        {"Title like '_PFEL'", ci, true, 2},
        {"Title like 'back\\sl%'", cs, true, 1},
        {"Title like '50\\% off%'", cs, true, 0},
        {"Title like '50% off\\_%'", cs, true, 0},
        {"Title like '%off_now'", cs, true, 1},
        {"Title not like '%e%'", cs, true, 5},
        {"not (Title like '%e%')", cs, true, 6},
        {"not (Title = 'b')", cs, true, 14},
        {"not (Title = 'b')", ci, true, 13},
        {"Title in ('b', 'Apple', NULL)", cs, true, 2},
        {"Title in ('B', '\xC3\x84PFEL')", ci, true, 4},
        {"Title not in ('b', 'B')", cs, true, 10},
        {"Title not in ('b', NULL)", cs, true, 0},
        {"not (Title in ('b', 'B'))", cs, true, 10},
        {"upper(Title) = '\xC3\x84PFEL'", cs, true, 2},
        {"lower(Title) = '\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0'", cs, true, 2},
        {"upper(Title) = 'STRASSE'", cs, true, 0},
        {"trim(Title) = 'padded'", cs, true, 1},
        {"trimright(Title) = '  padded'", cs, true, 1},
        {"trimleft(Title) = 'padded  '", cs, true, 1},
        {"trim(Title) = 'tab\tend'", cs, true, 1},
        {"substring(Title, 2, 3) = 'ppl'", cs, true, 2},
        {"substring(Title, 3) = 'ple pie'", cs, true, 1},
        {"substring(Title, 2, 0) = ''", cs, true, 15},
        {"Title + '!' = 'b!'", cs, true, 1},
        {"Title = 'it''s'", cs, true, 1},
        {"Title is null", cs, true, 1},
        {"Title = null", cs, true, 0},
        {"Active", cs, true, 8},
        {"not Active", cs, true, 8},
        {"Active = false", cs, true, 6},
        {"Active <> true", cs, true, 6},
        {"Active is null", cs, true, 2},
        {"Qty > 2", cs, true, 9},
        {"Qty + 1 = 6", cs, true, 1},
        {"-Qty = 3", cs, true, 1},
        {"Qty * 2 > 10", cs, true, 6},
        {"Qty - 100 < -95", cs, true, 6},
        {"Qty = 5.0", cs, true, 1},
        {"Qty in (0, 2, 7)", cs, true, 3},
        {"not (Qty > 2)", cs, true, 6},
        {"Qty <> null", cs, true, 0},
        {"Price > 2", cs, true, 9},
        {"Price = 2.5", cs, true, 1},
        {"Price < 0", cs, true, 2},
        {"Price in (2, 7)", cs, true, 2},
        {"Price >= 1e10", cs, true, 1},
        {"not (Price <= 2)", cs, true, 10},
        {"Day = '2024-01-02'", cs, true, 3},
        {"Day >= '2024-01-01' and Day < '2024-02-01'", cs, true, 4},
        {"Day = '2024-01-02 10:00'", cs, true, 0},
        {"Day < '2024-01-02 10:00'", cs, true, 8},
        {"At = '2024-01-02 23:59:59.500'", cs, true, 1},
        {"At = '2024-01-02 10:00:00.001'", cs, true, 1},
        {"At < '2024-01-02'", cs, true, 5},
        {"At > '2024-01-02 10:00'", cs, true, 7},
        {"not (At > '2024-01-02 10:00')", cs, true, 8},
        {"At is not null", cs, true, 15},
        {"Clock = '10:00'", cs, true, 2},
        {"Clock > '08:00'", cs, true, 10},
        {"year(At) = 2024", cs, true, 10},
        {"month(Day) = 12", cs, true, 3},
        {"day(At) = 2", cs, true, 4},
        {"hour(At) = 10", cs, true, 3},
        {"minute(Clock) = 30", cs, true, 1},
        {"second(At) = 59", cs, true, 1},
        {"date(At) = '2024-01-02'", cs, true, 4},
        {"time(At) = '10:00'", cs, true, 1},
        {"Title = 'b' or Qty > 10", cs, true, 3},
        {"(Active or Qty < 0) and not (Title like 'A%')", cs, true, 6},
        // No exact form on the server: evaluated per record, with the same result.
        {"Qty > 2.5", cs, false, 9},
        {"Price * 2 > 3", cs, false, 9},
        {"Price / 2 > 1", cs, false, 9},
        {"Clock < '2024-01-01'", cs, false, 15},
        {"Title like Title", cs, false, 15},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Text);
        auto all = MakeTable("events");
        all->Open();
        const std::vector<int64_t> expected = EvaluatedIds(*all, c.Text, c.Options);
        EXPECT_GE(expected.size(), c.MinCount);
        auto t = std::make_unique<TFilterProbe>();
        t->SetDatabaseName(DbName);
        t->SetTableName("events");
        t->SetFilter(c.Text);
        t->SetFilterOptions(c.Options);
        t->SetFiltered(true);
        t->Open();
        std::vector<int64_t> got;
        for (const auto& id : Column(*t, "Id")) got.push_back(std::stoll(id));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(t->RecordCount(), static_cast<int>(expected.size()));
        if (Pg()) {
            EXPECT_EQ(t->FilterTextApplied(), c.ServerSql);
        }
    }
}

TEST_P(DriverTest, FiltersOnColumnsTheServerComparesOtherwiseStayExact) {
    // Fixed-width text comes back padded and single-precision floats widen differently on a server:
    // filters on them are evaluated per record there; exact decimals compare on the server.
    Db->Execute("CREATE TABLE odd (Id INTEGER NOT NULL PRIMARY KEY, Code CHAR(5), Ratio REAL, "
                "Amount NUMERIC(10,2))");
    Db->Execute("INSERT INTO odd (Id, Code, Ratio, Amount) VALUES (1, 'ab', 0.1, 2.50), (2, 'abc', 0.25, 2), "
                "(3, NULL, NULL, NULL), (4, 'b', 1.5, 10.05)");
    struct Case {
        const char* Text;
        bool ServerSql;
    } cases[] = {
        {"Code = 'ab'", false}, {"Code > 'ab'", false}, {"Ratio = 0.1", false},   {"Ratio < 1", false},
        {"Amount = 2.5", true}, {"Amount > 2", true},   {"Amount = 10.05", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Text);
        auto all = MakeTable("odd");
        all->Open();
        const std::vector<int64_t> expected = EvaluatedIds(*all, c.Text, {});
        auto t = std::make_unique<TFilterProbe>();
        t->SetDatabaseName(DbName);
        t->SetTableName("odd");
        t->SetFilter(c.Text);
        t->SetFiltered(true);
        t->Open();
        std::vector<int64_t> got;
        for (const auto& id : Column(*t, "Id")) got.push_back(std::stoll(id));
        EXPECT_EQ(got, expected);
        if (Pg()) {
            EXPECT_EQ(t->FilterTextApplied(), c.ServerSql);
        }
    }
}

TEST_P(DriverTest, InsertEditDeleteAndBookmarksKeepTheirRows) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    t->Append();
    t->FieldByName("Id")->SetAsInteger(11);
    t->FieldByName("Name")->SetAsString("Bert");
    t->Post();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Bert");
    EXPECT_EQ(t->GetRecNo(), 3);
    EXPECT_EQ(t->RecordCount(), 11);
    TBookmark bert = t->GetBookmark();
    ASSERT_TRUE(t->Locate("Name", "Zoe", {}));
    TBookmark zoe = t->GetBookmark();
    EXPECT_GT(t->CompareBookmarks(bert, zoe), 0); // bookmarks compare by row: 11 after 10
    EXPECT_EQ(t->CompareBookmarks(zoe, t->GetBookmark()), 0);
    t->Edit();
    t->FieldByName("Name")->SetAsString("Aaron");
    t->Post();
    EXPECT_EQ(t->GetRecNo(), 1);
    t->GotoBookmark(bert);
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 11);
    t->Delete();
    EXPECT_FALSE(t->BookmarkValid(bert));
    EXPECT_TRUE(t->BookmarkValid(zoe));
    EXPECT_THROW(t->GotoBookmark(bert), EDatabaseError);
    EXPECT_EQ(t->RecordCount(), 10);
    // A changed primary key moves the row and the cursor goes with it.
    ASSERT_TRUE(t->Locate("Name", "Aaron", {}));
    t->Edit();
    t->FieldByName("Id")->SetAsInteger(99);
    t->Post();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Aaron");
    t->SetIndexName("");
    t->Last();
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 99);
    // A duplicate key is refused and the table keeps its rows.
    t->Append();
    t->FieldByName("Id")->SetAsInteger(1);
    EXPECT_THROW(t->Post(), EDatabaseError);
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), 10);
}

TEST_P(DriverTest, ManyRowsWalkAcrossPagesBothWays) {
    auto t = MakeTable();
    t->Open();
    Db->StartTransaction();
    for (int i = 100; i < 700; ++i) {
        t->Append();
        t->FieldByName("Id")->SetAsInteger(i);
        t->FieldByName("Name")->SetAsString("n" + std::to_string(i % 37));
        t->FieldByName("Age")->SetAsInteger(i % 7);
        t->Post();
    }
    Db->Commit();
    t->SetIndexFieldNames("Age");
    EXPECT_EQ(t->RecordCount(), 610);
    int n = 0, lastAge = -1;
    bool ordered = true;
    for (t->First(); !t->Eof(); t->Next()) {
        ++n;
        ordered = ordered && t->FieldByName("Age")->AsInteger() >= lastAge;
        lastAge = t->FieldByName("Age")->AsInteger();
    }
    EXPECT_EQ(n, 610);
    EXPECT_TRUE(ordered);
    n = 0;
    for (t->Last(); !t->Bof(); t->Prior()) ++n;
    EXPECT_EQ(n, 610);
    t->First();
    t->MoveBy(500);
    EXPECT_EQ(t->GetRecNo(), 501);
    t->MoveBy(-300);
    EXPECT_EQ(t->GetRecNo(), 201);
}

TEST_P(DriverTest, TransactionsAndASecondConnection) {
    auto other = OpenDb(DbName + "B");
    auto mine = MakeTable();
    auto theirs = MakeTable("people", DbName + "B");
    mine->Open();
    theirs->Open();
    Db->StartTransaction();
    EXPECT_TRUE(Db->InTransaction());
    mine->Append();
    mine->FieldByName("Id")->SetAsInteger(200);
    mine->Post();
    Db->Rollback();
    EXPECT_FALSE(mine->Locate("Id", 200, {}));
    theirs->Refresh();
    EXPECT_FALSE(theirs->Locate("Id", 200, {}));

    Db->StartTransaction();
    mine->Append();
    mine->FieldByName("Id")->SetAsInteger(201);
    mine->FieldByName("Name")->SetAsString("Committed");
    mine->Post();
    Db->Commit();
    theirs->Refresh();
    EXPECT_TRUE(theirs->Locate("Id", 201, {}));
    EXPECT_EQ(theirs->FieldByName("Name")->AsString(), "Committed");
    EXPECT_EQ(theirs->RecordCount(), 11);
    EXPECT_THROW(Db->Commit(), EDBEngineError);
    EXPECT_EQ(Db->IsSQLBased(), Pg());
    EXPECT_EQ(Db->ActiveDriver(), GetParam());
}

// A table keeps its index list between index switches; it must still see the indexes made or dropped
// by SQL on its own connection at once, those of another connection after a reopen (on a database file
// at once, since the file's schema version tells), and none that a rollback undid.
TEST_P(DriverTest, IndexListFollowsSchemaChanges) {
    auto indexNames = [](TTable& t) {
        TStringList list;
        t.GetIndexNames(&list);
        std::set<std::string> out;
        for (int i = 0; i < list.Count(); ++i) out.insert(LowerCase(list.Strings(i)));
        return out;
    };
    auto other = OpenDb(DbName + "B");
    auto run = [](const std::string& db, const std::string& sql) {
        TQuery q(nullptr);
        q.SetDatabaseName(db);
        q.SQL()->SetText(sql);
        q.ExecSQL();
    };
    struct Case {
        const char* What;
        std::string Db; // where the SQL runs
        bool Transaction;
        bool RolledBack;
        bool SeenBeforeReopen;
    };
    const std::vector<Case> cases = {
        {"own connection", DbName, false, false, true},
        {"own connection, rolled back", DbName, true, true, true},
        {"own connection, committed", DbName, true, false, true},
        {"another connection", DbName + "B", false, false, !Pg()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string ix = "byage" + std::to_string(++n);
        auto t = MakeTable();
        t->Open();
        t->SetIndexName("ByName");
        t->SetIndexName("ByCityAge");
        ASSERT_EQ(indexNames(*t).count(ix), 0u);
        TDatabase* runner = c.Db == DbName ? Db.get() : other.get();
        if (c.Transaction) runner->StartTransaction();
        run(c.Db, "CREATE INDEX " + ix + " ON people (Age)");
        if (c.Transaction && !c.RolledBack) runner->Commit();
        if (c.Transaction && c.RolledBack) {
            // Seen inside the transaction that made it, gone once it is undone.
            EXPECT_EQ(indexNames(*t).count(ix), 1u);
            runner->Rollback();
            EXPECT_EQ(indexNames(*t).count(ix), 0u);
            EXPECT_THROW(t->SetIndexName(ix), EDatabaseError);
            t->Close();
            t->Open();
            EXPECT_EQ(indexNames(*t).count(ix), 0u);
            continue;
        }
        EXPECT_EQ(indexNames(*t).count(ix), c.SeenBeforeReopen ? 1u : 0u);
        t->Close();
        t->Open();
        ASSERT_EQ(indexNames(*t).count(ix), 1u);
        t->SetIndexName(ix);
        EXPECT_EQ(Column(*t, "Age").front(), "19");
        EXPECT_EQ(Column(*t, "Age").back(), "50");
        // Dropped by SQL on the table's own connection: gone at once, and choosing it fails cleanly.
        t->SetIndexName("ByName");
        run(DbName, "DROP INDEX " + ix);
        EXPECT_EQ(indexNames(*t).count(ix), 0u);
        EXPECT_THROW(t->SetIndexName(ix), EDatabaseError);
        EXPECT_EQ(Column(*t, "Name").front(), "alice");
    }
}

TEST_P(DriverTest, CursorFiltersAndEngineServicesAnswer) {
    auto t = MakeTable();
    t->Open();
    hDBIFilter paris = t->AddFilter(nullptr, 1, false, t->CompileCursorFilter("City = 'Paris'", {}), nullptr);
    std::set<std::string> seen;
    hDBIFilter older = t->AddFilter(nullptr, 2, false, nullptr, [&](void*, const TRecordBuffer& rec) {
        Variant city, age;
        EXPECT_TRUE(t->ReadRecordField(rec, "City", city));
        EXPECT_TRUE(t->ReadRecordField(rec, "Age", age));
        seen.insert(city.AsString());
        return age.AsInteger() >= 30;
    });
    t->ActivateFilter(paris);
    t->ActivateFilter(older);
    t->Refresh();
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Zoe"}));
    EXPECT_EQ(seen, (std::set<std::string>{"Paris"})); // the expression ran before the callback
    t->DeactivateFilter(paris);
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Charlie", "dave", "cindy", "Dan", "Zoe"}));
    t->DropFilter(older);
    t->DropFilter(paris);
    EXPECT_EQ(t->RecordCount(), 10);
    EXPECT_THROW(t->ActivateFilter(paris), EDBEngineError);

    std::string user;
    EXPECT_EQ(EngineGetUserName(user), 0);
    EXPECT_FALSE(user.empty());
    TEngineSysInfo info;
    EXPECT_EQ(EngineGetSysInfo(info), 0);
    EXPECT_EQ(info.Drivers, 2);
    EXPECT_GE(info.Databases, 1);
    EXPECT_GE(info.Cursors, 1);
    TStringList drivers;
    Session()->GetDriverNames(&drivers);
    EXPECT_EQ(drivers.Count(), 2);
    EXPECT_GE(drivers.IndexOf(GetParam()), 0);
}

TEST_P(DriverTest, RepeatableReadKeepsWhatTheTransactionFirstSaw) {
    auto other = OpenDb(DbName + "R");
    Db->SetTransIsolation(tiRepeatableRead);
    Db->StartTransaction();
    auto mine = MakeTable();
    mine->Open();
    EXPECT_EQ(mine->RecordCount(), 10);
    auto theirs = MakeTable("people", DbName + "R");
    theirs->Open();
    theirs->Append();
    theirs->FieldByName("Id")->SetAsInteger(300);
    if (Pg()) {
        // A server transaction reads one snapshot: the other connection's commit stays out of it.
        theirs->Post();
        mine->Refresh();
        EXPECT_FALSE(mine->Locate("Id", 300, {}));
        Db->Commit();
        mine->Refresh();
        EXPECT_TRUE(mine->Locate("Id", 300, {}));
    } else {
        // The transaction holds the database file for writing: the other connection waits, then
        // reports the file busy, and nothing of its post is stored.
        EXPECT_THROW(theirs->Post(), EDBEngineError);
        theirs->Cancel();
        theirs->Close(); // its reading cursor would keep the commit waiting in turn
        Db->Commit();
        mine->Refresh();
        EXPECT_FALSE(mine->Locate("Id", 300, {}));
    }
}

TEST_P(DriverTest, ACommittedPostSurvivesTheClientBeingKilled) {
    const std::string name = DbName + "K";
    ASSERT_TRUE(RunAndKill([&] {
        auto db = OpenDb(name);
        auto t = MakeTable("people", name);
        t->Open();
        t->Append();
        t->FieldByName("Id")->SetAsInteger(500);
        t->FieldByName("Name")->SetAsString("Survivor");
        t->Post(); // autocommit
        db->StartTransaction();
        t->Append();
        t->FieldByName("Id")->SetAsInteger(501);
        t->FieldByName("Name")->SetAsString("Committed");
        t->Post();
        db->Commit();
        db->StartTransaction();
        t->Append();
        t->FieldByName("Id")->SetAsInteger(502);
        t->FieldByName("Name")->SetAsString("Uncommitted");
        t->Post();
        // killed with the transaction open
    }));
    auto t = MakeTable();
    t->Open();
    EXPECT_TRUE(t->Locate("Name", "Survivor", {}));
    EXPECT_TRUE(t->Locate("Name", "Committed", {}));
    EXPECT_FALSE(t->Locate("Name", "Uncommitted", {}));
    EXPECT_EQ(t->RecordCount(), 12);
}

TEST_P(DriverTest, MemosAndPicturesKeepEveryByte) {
    std::string picture("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 3000; ++i) picture += static_cast<char>(i * 7);
    picture += std::string(5, '\0');
    {
        auto t = MakeTable();
        t->Open();
        t->Edit();
        t->FieldByName("Notes")->SetAsString("line one\nline 'two' \\ three");
        t->FieldByName("Photo")->SetAsString(picture);
        t->Post();
    }
    auto t = MakeTable();
    t->Open();
    EXPECT_EQ(t->FieldByName("Notes")->AsString(), "line one\nline 'two' \\ three");
    EXPECT_EQ(t->FieldByName("Photo")->AsString(), picture);
    t->Next();
    EXPECT_TRUE(t->FieldByName("Photo")->IsNull());
}

TEST_P(DriverTest, QueriesBindParametersAndLiveQueriesWrite) {
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText("SELECT Name, Age FROM people WHERE City = :City AND Age >= :MinAge ORDER BY Age DESC");
    q.ParamByName("City")->SetAsString("Paris");
    q.ParamByName("MinAge")->SetAsInteger(25);
    q.Open();
    EXPECT_EQ(Column(q, "Name"), (Names{"alice", "Zoe", "Eve"}));
    EXPECT_EQ(q.RecordCount(), 3);
    q.Close();

    TQuery upd(nullptr);
    upd.SetDatabaseName(DbName);
    upd.SQL()->SetText("UPDATE people SET Score = Score + 1 WHERE City = :c");
    upd.ParamByName("c")->SetAsString("Paris");
    upd.ExecSQL();
    EXPECT_EQ(upd.RowsAffected(), 4);

    TQuery live(nullptr);
    live.SetDatabaseName(DbName);
    live.SQL()->SetText("SELECT Id, Name FROM people WHERE City = 'Berlin' ORDER BY Name");
    live.SetRequestLive(true);
    live.Open();
    EXPECT_TRUE(live.CanModify());
    EXPECT_EQ(Column(live, "Name"), (Names{"Anna", "Charlie"}));
    live.First();
    live.Edit();
    live.FieldByName("Name")->SetAsString("Annika");
    live.Post();
    live.Append();
    live.FieldByName("Id")->SetAsInteger(50);
    live.FieldByName("Name")->SetAsString("Max");
    live.Post();
    ASSERT_TRUE(live.Locate("Name", "Charlie", {}));
    live.Delete();
    live.Close();
    auto t = MakeTable();
    t->Open();
    EXPECT_TRUE(t->Locate("Name", "Annika", {}));
    EXPECT_TRUE(t->Locate("Id", 50, {}));
    EXPECT_FALSE(t->Locate("Name", "Charlie", {}));

    TQuery uni(nullptr);
    uni.SetDatabaseName(DbName);
    uni.SQL()->SetText("SELECT Id FROM people ORDER BY Id");
    uni.SetUniDirectional(true);
    uni.Open();
    int n = 0;
    for (; !uni.Eof(); uni.Next()) ++n;
    EXPECT_EQ(n, 10);
    EXPECT_THROW(uni.Prior(), EDatabaseError);
}

TEST_P(DriverTest, DetailTableAndDetailQueryFollowTheirMaster) {
    TTable visits(nullptr);
    visits.SetDatabaseName(DbName);
    visits.SetTableName("visits");
    visits.FieldDefs()->Add("VisitNo", ftInteger, 0, true);
    visits.FieldDefs()->Add("PersonId", ftInteger, 0, false);
    visits.FieldDefs()->Add("Place", ftString, 20, false);
    visits.IndexDefs()->Add("", "VisitNo", TIndexOptions{ixPrimary});
    visits.IndexDefs()->Add("ByPerson", "PersonId", TIndexOptions{});
    visits.CreateTable();
    TParams p;
    p.CreateParam(ftInteger, "v", ptInput);
    p.CreateParam(ftInteger, "p", ptInput);
    p.CreateParam(ftString, "n", ptInput);
    const std::tuple<int, int, const char*> rows[] = {{1, 1, "Louvre"}, {2, 1, "Orsay"}, {3, 2, "Tate"}};
    for (auto& [v, person, place] : rows) {
        p.ParamByName("v")->SetAsInteger(v);
        p.ParamByName("p")->SetAsInteger(person);
        p.ParamByName("n")->SetAsString(place);
        Db->Execute("INSERT INTO visits (VisitNo, PersonId, Place) VALUES (:v, :p, :n)", &p);
    }
    auto master = MakeTable();
    master->Open();
    TDataSource src(nullptr);
    src.SetDataSet(master.get());
    auto detail = MakeTable("visits");
    detail->SetIndexName("ByPerson");
    detail->SetMasterSource(&src);
    detail->SetMasterFields("Id");
    detail->Open();
    EXPECT_EQ(Column(*detail, "Place"), (Names{"Louvre", "Orsay"}));
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText("SELECT Place FROM visits WHERE PersonId = :Id ORDER BY VisitNo");
    q.SetDataSource(&src);
    q.Open();
    EXPECT_EQ(Column(q, "Place"), (Names{"Louvre", "Orsay"}));
    master->Next();
    EXPECT_EQ(Column(*detail, "Place"), (Names{"Tate"}));
    EXPECT_EQ(Column(q, "Place"), (Names{"Tate"}));
    master->Last();
    EXPECT_TRUE(detail->IsEmpty());
    EXPECT_TRUE(q.IsEmpty());
}

TEST_P(DriverTest, HostileTextIsOnlyEverAValue) {
    const std::string hostile = "x'); DROP TABLE people; --";
    auto bad = MakeTable("people; DROP TABLE people");
    EXPECT_THROW(bad->Open(), EDatabaseError);
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    t->SetFilter("Name = '" + std::string("x'' OR ''a''=''a") + "'");
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 0);
    // Filters that a server's SQL carries: in every form the text is only ever a parameter.
    for (const char* filter :
         {"Name = 'x''); DROP TABLE people; --'", "Name like '%DROP TABLE people%'",
          "upper(Name) = 'X''); DROP TABLE people; --'", "Name in ('a''); DROP TABLE people')"}) {
        SCOPED_TRACE(filter);
        t->SetFilter(filter);
        t->SetFilterOptions({foCaseInsensitive});
        EXPECT_EQ(t->RecordCount(), 0);
        t->SetFilterOptions({});
        EXPECT_EQ(t->RecordCount(), 0);
    }
    t->SetFiltered(false);
    EXPECT_FALSE(t->FindKey(hostile));
    EXPECT_FALSE(t->Locate("Name", hostile, {loCaseInsensitive, loPartialKey}));
    t->SetRange(hostile, hostile + "z");
    EXPECT_EQ(t->RecordCount(), 0);
    t->CancelRange();
    EXPECT_THROW(t->Locate("Name) OR (1=1", "x", {}), EDatabaseError);
    t->Append();
    t->FieldByName("Id")->SetAsInteger(66);
    t->FieldByName("Name")->SetAsString(hostile);
    t->Post();
    EXPECT_TRUE(t->Locate("Name", hostile, {}));
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText("SELECT Name FROM people WHERE Name = :n");
    q.ParamByName("n")->SetAsString(hostile);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    q.Close();
    t->Close();
    t->Open();
    EXPECT_EQ(t->RecordCount(), 11);
    if (Pg()) {
        // The server's log shows every statement: the hostile text only ever appears among the
        // parameters, never in a statement's text.
        const char* logName = std::getenv("QEL_PG_LOG");
        if (!logName) GTEST_SKIP() << "QEL_PG_LOG is not set: the statement log cannot be read";
        std::ifstream log(logName);
        std::string line;
        int asValue = 0;
        while (std::getline(log, line)) {
            if (line.find("DROP TABLE people") == std::string::npos) continue;
            EXPECT_EQ(line.find("statement:"), std::string::npos) << line;
            EXPECT_EQ(line.find("execute"), std::string::npos) << line;
            if (line.find("parameters:") != std::string::npos) ++asValue;
        }
        EXPECT_GT(asValue, 0);
    }
}

TEST_P(DriverTest, ATableWithoutPrimaryKey) {
    Db->Execute("CREATE TABLE notes (Body VARCHAR(40), Pos INTEGER)");
    Db->Execute("INSERT INTO notes (Body, Pos) VALUES ('b', 2), ('a', 1), ('c', 3)");
    auto t = MakeTable("notes");
    t->Open();
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(ColumnBackwards(*t, "Body").size(), 3u);
    t->SetIndexFieldNames("Pos");
    EXPECT_EQ(Column(*t, "Body"), (Names{"a", "b", "c"}));
    ASSERT_TRUE(t->Locate("Body", "b", {}));
    TBookmark b = t->GetBookmark();
    t->First();
    t->GotoBookmark(b);
    EXPECT_EQ(t->FieldByName("Pos")->AsInteger(), 2);
    if (Pg()) {
        // Rows are found again by their position on the server, which moves when a row changes.
        EXPECT_FALSE(t->CanModify());
        EXPECT_NE(t->ReadOnlyReason().find("no primary key"), std::string::npos);
        EXPECT_THROW(t->Edit(), EDatabaseError);
    } else {
        EXPECT_TRUE(t->CanModify());
        EXPECT_EQ(t->ReadOnlyReason(), "");
    }
}

TEST_P(DriverTest, CopiesADatabaseFileTableByTable) {
    const std::string source = TempDir() + "/copy_source_" + GetParam() + ".db";
    std::filesystem::remove(source);
    {
        engine::TSqliteConnection src(source, true, false);
        src.Exec("CREATE TABLE Stock (OrderNo INTEGER NOT NULL, ItemNo INTEGER NOT NULL, Part VARCHAR(20), "
                 "Price MONEY, Sold DATETIME, Paid BOOLEAN, Notes MEMO, Picture GRAPHIC, PRIMARY KEY "
                 "(OrderNo, ItemNo))");
        src.Exec("CREATE INDEX ByPart ON Stock (Part COLLATE NOCASE)");
        src.Exec("CREATE TABLE Tags (TagNo INTEGER PRIMARY KEY AUTOINCREMENT, Tag VARCHAR(10))");
        engine::TSqlStatement ins(src, "INSERT INTO Stock VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 1; i <= 3; ++i) {
            ins.Reset();
            ins.BindInt(1, 7);
            ins.BindInt(2, i);
            ins.BindText(3, i == 2 ? "bolt" : (i == 1 ? "Nut" : "axle"));
            ins.BindFloat(4, 1.25 * i);
            ins.BindText(5, "2024-03-0" + std::to_string(i) + " 10:30:00");
            ins.BindInt(6, i % 2);
            ins.BindText(7, "it's\nnote " + std::to_string(i));
            ins.BindBlob(8, std::string("BM\0\x01\xff", 5) + std::to_string(i));
            ins.Execute();
        }
        src.Exec("INSERT INTO Tags (Tag) VALUES ('red'), ('blue')");
    }
    engine::TSqliteConnection from(source, false, true);
    auto copied = engine::CopyDatabase(from, Db->Connection(), true);
    // The people table of the fixture stays; the two copied tables come with their rows.
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0].second, 3);
    EXPECT_EQ(copied[1].second, 2);
    auto t = MakeTable("stock");
    t->SetIndexName(Pg() ? "bypart" : "ByPart");
    t->Open();
    EXPECT_EQ(Column(*t, "Part"), (Names{"axle", "bolt", "Nut"}));
    EXPECT_EQ(t->FieldByName("Price")->DataType(), ftCurrency);
    EXPECT_EQ(t->FieldByName("Picture")->DataType(), ftGraphic);
    EXPECT_EQ(t->FieldByName("Notes")->DataType(), ftMemo);
    ASSERT_TRUE(t->FindKey("BOLT"));
    EXPECT_DOUBLE_EQ(t->FieldByName("Price")->AsFloat(), 2.5);
    EXPECT_EQ(t->FieldByName("Sold")->AsDateTime(),
              dbconv::EncodeDate(2024, 3, 2) + dbconv::EncodeTime(10, 30, 0, 0));
    EXPECT_FALSE(t->FieldByName("Paid")->AsBoolean());
    EXPECT_EQ(t->FieldByName("Notes")->AsString(), "it's\nnote 2");
    EXPECT_EQ(t->FieldByName("Picture")->AsString(), std::string("BM\0\x01\xff", 5) + "2");
    auto tags = MakeTable("tags");
    tags->Open();
    EXPECT_EQ(tags->FieldByName("TagNo")->DataType(), ftAutoInc);
    tags->Append();
    tags->FieldByName("Tag")->SetAsString("green");
    tags->Post();
    EXPECT_EQ(tags->FieldByName("TagNo")->AsInteger(), 3); // counts on after the copied rows
    EXPECT_THROW(engine::CopyDatabase(from, Db->Connection(), false), EDBEngineError);
    std::filesystem::remove(source);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverTest, ::testing::Values("STANDARD", "POSTGRESQL"),
                         [](const auto& info) { return info.param; });

// ---- connecting ---------------------------------------------------------------------------------------

TEST(PostgresConnect, ServerErrorsRaiseTheEngineErrorWithTheServerMessage) {
    TDatabase db(nullptr);
    db.SetDatabaseName("PGBAD");
    db.SetDriverName("POSTGRESQL");
    db.GetParams()->Add("HOST=127.0.0.1");
    db.GetParams()->Add("PORT=1"); // nothing listens there
    db.GetParams()->Add("PASSWORD=s3cret-value");
    db.GetParams()->Add("CONNECT TIMEOUT=2");
    try {
        db.Open();
        FAIL() << "connected to a closed port";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), engine::ecConnect);
        EXPECT_NE(std::string(e.what()).find("Cannot connect to the database server"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos);
    }
    EXPECT_FALSE(db.GetConnected());
}

TEST(PostgresConnect, PasswordsNeverReachTheAliasesFile) {
    const std::string file = TempDir() + "/aliases_pg.cfg";
    const std::string saved = EngineConfigFile();
    SetEngineConfigFile(file);
    TStringList params;
    params.Add("HOST=db.example");
    params.Add("DATABASE NAME=sales");
    params.Add("USER NAME=clerk");
    params.Add("PASSWORD=it's s3cret");
    Session()->AddAlias("SALESPG", "POSTGRESQL", &params);
    Session()->AddAlias("URLPG", "POSTGRESQL", nullptr);
    TStringList url;
    url.Add("PATH=postgresql://clerk:s3cret@db.example/sales?password=s3cret&sslmode=require");
    Session()->AddAlias("URLPG", "POSTGRESQL", &url);
    EXPECT_EQ(Session()->GetAliasDriverName("SALESPG"), "POSTGRESQL");
    EXPECT_NE(Session()->AliasPath("SALESPG").find("password="), std::string::npos); // kept in memory
    Session()->SaveConfigFile();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("s3cret"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("SALESPG=host=db.example dbname=sales user=clerk;POSTGRESQL"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("URLPG=postgresql://clerk@db.example/sales?sslmode=require;POSTGRESQL"),
              std::string::npos)
        << text.str();
    TStringList shown;
    Session()->GetAliasParams("SALESPG", &shown);
    EXPECT_EQ(shown.GetText().find("s3cret"), std::string::npos);
    Session()->DeleteAlias("SALESPG");
    Session()->DeleteAlias("URLPG");
    SetEngineConfigFile(saved);
    std::filesystem::remove(file);
}

TEST(PostgresConnect, PlaceholdersOutsideQuotesAndCommentsBecomeNumbered) {
    struct Case {
        const char* In;
        const char* Out;
        int Count;
    } cases[] = {
        {"SELECT ? , ?", "SELECT $1 , $2", 2},
        {"SELECT '?' , \"a?\" , ?", "SELECT '?' , \"a?\" , $1", 1},
        {"SELECT 'it''s ?' -- ?\n, ? /* ? */", "SELECT 'it''s ?' -- ?\n, $1 /* ? */", 1},
        {"SELECT 1", "SELECT 1", 0},
    };
    for (auto& c : cases) {
        int n = -1;
        EXPECT_EQ(engine::PgPlaceholders(c.In, n), c.Out);
        EXPECT_EQ(n, c.Count) << c.In;
    }
}

} // namespace
} // namespace qel::test
