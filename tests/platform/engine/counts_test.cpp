// Record counts and record numbers stay right through posts, deletes and changes made elsewhere, and the
// connection settings come from the database's Params.
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace qel {
namespace {

using test::EngineTest;

int64_t CountOf(TDatabase& db, const std::string& where = "1") {
    TQuery q(nullptr);
    q.SetDatabaseName(db.GetDatabaseName());
    q.SQL()->SetText("SELECT count(*) AS N FROM people WHERE " + where);
    q.Open();
    return q.FieldByName("N")->AsInteger();
}

struct TStep {
    const char* Name;
    std::function<void(TTable&, TDatabase&)> Do;
};

TEST_F(EngineTest, TableRecordCountFollowsEveryKindOfChange) {
    Db->Execute("CREATE TABLE log (Msg VARCHAR(20))");
    // Inserting a twin inserts one more row itself; every insert is logged elsewhere.
    Db->Execute("CREATE TRIGGER twins AFTER INSERT ON people WHEN NEW.Name = 'twin' BEGIN "
                "INSERT INTO people (Name, City) VALUES ('twin2', NEW.City); END");
    Db->Execute("CREATE TRIGGER logged AFTER INSERT ON people BEGIN INSERT INTO log VALUES ('x'); END");
    auto t = MakeTable();
    t->Open();
    const std::vector<TStep> steps = {
        {"append",
         [](TTable& t, TDatabase&) {
             t.AppendRecord({Variant(100), Variant("zed"), Variant("Oslo")});
         }},
        {"edit",
         [](TTable& t, TDatabase&) {
             t.First();
             t.Edit();
             t.FieldByName("City")->SetAsString("Lima");
             t.Post();
         }},
        {"delete",
         [](TTable& t, TDatabase&) {
             t.Last();
             t.Delete();
         }},
        {"insert fired a trigger",
         [](TTable& t, TDatabase&) {
             t.AppendRecord({Variant(101), Variant("twin"), Variant("Oslo")});
         }},
        {"changed elsewhere",
         [](TTable&, TDatabase& db) { db.Execute("DELETE FROM people WHERE City = 'Rome'"); }},
        {"empty edit",
         [](TTable& t, TDatabase&) {
             t.First();
             t.Edit();
             t.Post();
         }},
        {"delete of a row gone meanwhile",
         [](TTable& t, TDatabase& db) {
             t.First();
             db.Execute("DELETE FROM people WHERE Id = " + std::to_string(t.FieldByName("Id")->AsInteger()));
             try {
                 t.Delete();
             } catch (const EDatabaseError&) {
             }
         }},
    };
    ASSERT_EQ(t->RecordCount(), CountOf(*Db));
    for (const TStep& s : steps) {
        s.Do(*t, *Db);
        EXPECT_EQ(t->RecordCount(), CountOf(*Db)) << s.Name;
        // Record numbers agree with the position found by walking.
        t->First();
        int n = 0;
        while (!t->Eof()) {
            ++n;
            if (n % 3 == 0) {
                EXPECT_EQ(t->GetRecNo(), n) << s.Name;
            }
            t->Next();
        }
        EXPECT_EQ(n, t->RecordCount()) << s.Name;
    }
    // With a range the count is that of the range.
    t->SetIndexName("ByName");
    t->SetRange(VarArrayOf({"a"}), VarArrayOf({"d"}));
    const int inRange = t->RecordCount();
    t->AppendRecord({Variant(200), Variant("Bea"), Variant("Oslo")});
    t->AppendRecord({Variant(201), Variant("Xavier"), Variant("Oslo")});
    EXPECT_EQ(t->RecordCount(), inRange + 1);
}

TEST_F(EngineTest, QueryRecordCountAndRecNoFollowDeletesInsertsAndFilters) {
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText("SELECT Id, Name, City FROM people ORDER BY Id");
    q.SetRequestLive(true);
    q.Open();
    // Walks the dataset and checks RecordCount and RecNo against what is seen.
    auto check = [&](const char* what) {
        int n = 0;
        q.First();
        while (!q.Eof()) {
            ++n;
            EXPECT_EQ(q.GetRecNo(), n) << what;
            q.Next();
        }
        EXPECT_EQ(q.RecordCount(), n) << what;
        return n;
    };
    EXPECT_EQ(check("opened"), 10);
    ASSERT_TRUE(q.Locate("Name", "carol", {}));
    q.Delete();
    ASSERT_TRUE(q.Locate("Name", "Zoe", {}));
    q.Delete();
    EXPECT_EQ(check("two deleted"), 8);
    ASSERT_TRUE(q.Locate("Name", "Eve", {}));
    EXPECT_EQ(q.GetRecNo(), 5) << "Id 6 after one deletion before it";
    q.Append();
    q.FieldByName("Id")->SetAsInteger(60);
    q.FieldByName("Name")->SetAsString("Max");
    q.Post();
    EXPECT_EQ(check("appended"), 9);
    q.SetFilter("City = 'Paris'");
    q.SetFiltered(true);
    EXPECT_EQ(check("filtered"), 2);
    q.SetFiltered(false);
    q.SetFilter("");
    q.SetOnFilterRecord(
        [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Id")->AsInteger() % 2 == 0; });
    q.SetFiltered(true);
    EXPECT_EQ(check("filtered by a callback"), 5);
    q.SetFiltered(false);
    EXPECT_EQ(check("unfiltered again"), 9);
}

struct TParamCase {
    const char* Name;
    std::vector<std::string> Params;
    bool Opens;
    int64_t Mmap, Cache; // PRAGMA mmap_size and cache_size when it opens
};

TEST_F(EngineTest, ConnectionSettingsComeFromTheParams) {
    const TParamCase cases[] = {
        {"defaults", {}, true, int64_t(256) << 20, -65536},
        {"set", {"MMAP SIZE=4096", "CACHE SIZE=512"}, true, 4096, -512},
        {"mapping off", {"MMAP SIZE=0"}, true, 0, -65536},
        {"blank values keep the defaults", {"MMAP SIZE=", "CACHE SIZE= "}, true, int64_t(256) << 20, -65536},
        {"not a number", {"MMAP SIZE=lots"}, false, 0, 0},
        {"negative", {"CACHE SIZE=-5"}, false, 0, 0},
        {"zero cache", {"CACHE SIZE=0"}, false, 0, 0},
    };
    for (const TParamCase& c : cases) {
        TDatabase db(nullptr);
        db.SetDatabaseName("PARAMSDB");
        db.GetParams()->Add("PATH=" + FileName);
        for (const std::string& p : c.Params) db.GetParams()->Add(p);
        if (!c.Opens) {
            EXPECT_THROW(db.Open(), EDatabaseError) << c.Name;
            EXPECT_FALSE(db.GetConnected()) << c.Name;
            continue;
        }
        ASSERT_NO_THROW(db.Open()) << c.Name;
        TQuery q(nullptr);
        q.SetDatabaseName("PARAMSDB");
        q.SQL()->SetText("PRAGMA cache_size");
        q.Open();
        EXPECT_EQ(q.Fields().Fields(0)->AsInteger(), c.Cache) << c.Name;
        q.Close();
        q.SQL()->SetText("PRAGMA mmap_size");
        q.Open();
        EXPECT_EQ(q.Fields().Fields(0)->AsInteger(), c.Mmap) << c.Name;
        q.Close();
        db.Close();
    }
}

} // namespace
} // namespace qel
