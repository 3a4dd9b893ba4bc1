// The engine adapters on real engine databases: key search and ranges, transactions, key text,
// read-only switching, the local database.
#include <gtest/gtest.h>

#include <filesystem>

#include "adapters/bde_adapters.h"
#include "adapters/local_database.h"
#include "platform/core/filer.h"
#include "qel_demo_db_path.h"
#include "tests/platform/engine/engine_fixture.h"

namespace qel {
namespace {

using test::EngineTest;

class EngineAdapterTest : public EngineTest {
protected:
    std::unique_ptr<TqelDatasetAdapter> AdapterFor(TDataSet* ds) {
        return GetDSAdapterFactory().CreateAdapter(ds);
    }
};

TEST_F(EngineAdapterTest, FindKeyFindNearestAndSetRangeWithScalarsAndArrays) {
    auto t = MakeTable();
    t->SetIndexName("ByCityAge");
    t->Open();
    auto a = AdapterFor(t.get());
    EXPECT_EQ(a->GetIndexFieldCount(), 2);
    EXPECT_EQ(a->GetIndexField(0)->GetFieldName(), "City");

    // An array: element i to key field i.
    EXPECT_TRUE(a->FindKey(VarArrayOf({"Paris", 28})));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Eve");
    EXPECT_FALSE(a->FindKey(VarArrayOf({"Paris", 29})));
    // A scalar: the first key field only.
    EXPECT_TRUE(a->FindKey(Variant("Rome")));
    EXPECT_EQ(t->FieldByName("City")->AsString(), "Rome");
    a->FindNearest(VarArrayOf({"Paris", 29}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Zoe");
    a->FindNearest(Variant("M"));
    EXPECT_EQ(t->FieldByName("City")->AsString(), "Paris");

    a->SetRange(Variant("London"), Variant("Paris"));
    EXPECT_EQ(t->RecordCount(), 6);
    a->SetRange(VarArrayOf({"Paris", 25}), VarArrayOf({"Paris", 30}));
    EXPECT_EQ(Column(*t, "Name"), (std::vector<std::string>{"Eve", "Zoe"}));
    a->CancelRange();
    EXPECT_EQ(t->RecordCount(), 10);
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST_F(EngineAdapterTest, SetKeyModelThroughTheAdapter) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    auto a = AdapterFor(t.get());
    a->SetKey();
    EXPECT_EQ(t->State(), dsSetKey);
    a->SetKeyExclusive(true);
    EXPECT_TRUE(a->GetKeyExclusive());
    t->FieldByName("Name")->SetAsString("carol");
    a->GotoNearest();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Charlie");
    a->SetRangeStart();
    t->FieldByName("Name")->SetAsString("b");
    a->SetRangeEnd();
    t->FieldByName("Name")->SetAsString("d");
    a->ApplyRange();
    EXPECT_EQ(Column(*t, "Name"), (std::vector<std::string>{"Bob", "carol", "Charlie", "cindy"}));
    a->EditRangeEnd();
    t->FieldByName("Name")->SetAsString("dz");
    a->ApplyRange();
    EXPECT_EQ(t->RecordCount(), 6);
    TStringList names;
    names.Add("stale");
    a->GetIndexNames(&names);
    EXPECT_EQ(names.IndexOf("ByName") >= 0, true);
    EXPECT_EQ(names.IndexOf("ByCityAge") >= 0, true);
    EXPECT_EQ(names.IndexOf("stale"), -1);
    for (int i = 0; i < names.Count(); ++i) EXPECT_FALSE(names.Get(i).empty());
}

// GetKeyText joins the current key values with ';' and stops before any value that would bring the
// running length to 256 or more. The separator counts toward that length. For 100/100/100, "a…;b…"
// is 201 characters, and ";c…" would make 302, so C is left out. For 127/127, 127 + 1 + 127 = 255,
// and the next ';' would reach 256.
TEST_F(EngineAdapterTest, KeyTextStopsBeforeTheValueThatReaches256Characters) {
    Db->Execute("CREATE TABLE keys (A VARCHAR(400), B VARCHAR(400), C VARCHAR(400))");
    Db->Execute("CREATE INDEX ByABC ON keys (A, B, C)");
    struct Case {
        int A, B, C;
        std::string Expected; // lengths joined as the key text would show them
    };
    const Case cases[] = {
        {100, 100, 100, "100;100"}, // 201 + 100 crosses 256: C is dropped
        {50, 50, 50, "50;50;50"},   // 152 characters
        {300, 1, 1, ""},            // the first value alone is too long: empty
        {256, 1, 1, ""},            // exactly 256 counts as too long
        {255, 1, 1, "255"},         // 255 fits, then 256 + 1 does not
        {127, 127, 1, "127;127"},   // 255 + 1 reaches 256
    };
    // One table object serves every case. It is closed before the DELETE and reopened on the ByABC
    // index afterwards, so the adapter, created fresh each round, sees only the single row just
    // inserted.
    auto t = MakeTable("keys");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        t->Close();
        Db->Execute("DELETE FROM keys");
        TParams p;
        p.CreateParam(ftString, "a", ptInput)->SetAsString(std::string(static_cast<size_t>(c.A), 'a'));
        p.CreateParam(ftString, "b", ptInput)->SetAsString(std::string(static_cast<size_t>(c.B), 'b'));
        p.CreateParam(ftString, "c", ptInput)->SetAsString(std::string(static_cast<size_t>(c.C), 'c'));
        Db->Execute("INSERT INTO keys VALUES (:a, :b, :c)", &p);
        t->SetIndexName("ByABC");
        t->Open();
        auto a = AdapterFor(t.get());
        // The string starts out as "x", so an adapter that appended instead of replacing would
        // fail, and the empty expected results really mean an empty text.
        std::string text = "x";
        a->GetKeyText(text);
        // The text is turned into its piece lengths split at ';', so the cases compare short
        // strings such as "100;100" instead of long literals. An empty text yields an empty
        // lengths string.
        std::string lengths;
        size_t start = 0;
        while (start < text.size()) {
            size_t semi = text.find(';', start);
            if (semi == std::string::npos) semi = text.size();
            if (!lengths.empty()) lengths += ';';
            lengths += std::to_string(semi - start);
            start = semi + 1;
        }
        EXPECT_EQ(lengths, c.Expected);
    }
}

// Only tiDirtyRead allows transactions on this engine. Start additionally needs no open
// transaction, while Commit and Rollback need one.
TEST_F(EngineAdapterTest, TransactionsAreGatedByIsolationAndState) {
    struct Case {
        TTransIsolation Isolation;
        bool InTransaction;
        bool CanUse, CanStart, CanCommit, CanRollback;
    };
    const Case cases[] = {
        {tiDirtyRead, false, true, true, false, false},
        {tiDirtyRead, true, true, false, true, true},
        {tiReadCommitted, false, false, false, false, false},
        {tiReadCommitted, true, false, false, false, false},
        {tiRepeatableRead, false, false, false, false, false},
    };
    auto t = MakeTable();
    t->Open();
    auto a = AdapterFor(t.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Isolation) + (c.InTransaction ? " in" : " out"));
        Db->SetTransIsolation(c.Isolation);
        if (c.InTransaction) Db->StartTransaction();
        EXPECT_EQ(a->CanUseTransactions(), c.CanUse);
        EXPECT_EQ(a->CanStartTransaction(), c.CanStart);
        EXPECT_EQ(a->CanCommit(), c.CanCommit);
        EXPECT_EQ(a->CanRollback(), c.CanRollback);
        // A false Can... means the call does nothing.
        a->StartTransaction();
        bool in = c.InTransaction || c.CanStart;
        EXPECT_EQ(Db->InTransaction(), in);
        a->Commit();
        EXPECT_EQ(Db->InTransaction(), in && !c.CanUse);
        if (Db->InTransaction()) {
            a->Rollback();
            EXPECT_TRUE(Db->InTransaction());
        }
        // Any transaction left open is closed directly on the database, so the next case starts
        // outside one.
        if (Db->InTransaction()) Db->Rollback();
    }
}

// For a query, read-only is mapped onto RequestLive, and it takes effect only when the query is
// opened again.
TEST_F(EngineAdapterTest, QueryAskedForReadOnlyIsReadOnlyAfterReopening) {
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->Add("SELECT * FROM people");
    q.SetRequestLive(true);
    q.Open();
    auto a = AdapterFor(&q);
    // ASSERT rather than EXPECT, because the rest of the test depends on the factory having chosen
    // the query adapter.
    ASSERT_STREQ(a->ClassName(), "TqelQueryAdapter");
    EXPECT_FALSE(a->GetReadOnly());
    q.Close();
    a->SetReadOnly(true);
    EXPECT_FALSE(q.GetRequestLive());
    q.Open();
    EXPECT_TRUE(a->GetReadOnly());
    EXPECT_FALSE(q.CanModify());
}

// For a table, the adapter's ReadOnly and Exclusive read and write the table's own properties.
// They are changed while the table is closed.
TEST_F(EngineAdapterTest, TableReadOnlyAndExclusiveFollowTheTable) {
    auto t = MakeTable();
    auto a = AdapterFor(t.get());
    a->SetReadOnly(true);
    EXPECT_TRUE(t->GetReadOnly());
    t->Open();
    EXPECT_TRUE(a->GetReadOnly());
    EXPECT_TRUE(IsDatasetReadOnly(t.get()));
    EXPECT_FALSE(a->GetExclusive());
    t->Close();
    t->SetExclusive(true);
    EXPECT_TRUE(a->GetExclusive());
}

TEST_F(EngineAdapterTest, UserNameComesFromTheEngine) {
    auto t = MakeTable();
    auto a = AdapterFor(t.get());
    std::string expected;
    ASSERT_EQ(EngineGetUserName(expected), 0);
    // Seeded with "x" to show that GetUserName overwrites the string rather than appending to it.
    std::string name = "x";
    a->GetUserName(name);
    EXPECT_EQ(name, expected);
}

// The demonstration database (a private copy): a real commit and a real rollback.
TEST(DemoDatabase, CommitKeepsAndRollbackDropsARow) {
    // The test works on a private copy so that its commit never changes the shared demo file.
    // overwrite_existing lets a rerun replace an earlier copy.
    std::string file = test::TempDir() + "/demo_copy.db";
    std::filesystem::copy_file(QEL_DEMO_DB_PATH, file, std::filesystem::copy_options::overwrite_existing);
    // Each count opens its own database under a separate alias after the writing block has closed,
    // so it reads only what was actually stored.
    auto count = [&](const std::string& name) {
        TDatabase db(nullptr);
        db.SetDatabaseName("DEMOCHECK");
        db.GetParams()->Add("PATH=" + file);
        db.Open();
        TQuery q(nullptr);
        q.SetDatabaseName("DEMOCHECK");
        q.SQL()->Add("SELECT COUNT(*) AS N FROM customer WHERE Company = :c");
        q.ParamByName("c")->SetAsString(name);
        q.Open();
        return q.Fields()[0]->AsInteger();
    };
    {
        TDatabase db(nullptr);
        db.SetDatabaseName("DEMOCOPY");
        db.GetParams()->Add("PATH=" + file);
        // Dirty-read isolation is set before Open because it is the isolation under which the
        // adapter allows transactions.
        db.SetTransIsolation(tiDirtyRead);
        db.Open();
        TTable t(nullptr);
        t.SetDatabaseName("DEMOCOPY");
        t.SetTableName("CUSTOMER.DB");
        t.Open();
        auto a = GetDSAdapterFactory().CreateAdapter(&t);
        int before = t.RecordCount();
        for (const char* company : {"Rolled Back Ltd", "Committed Inc"}) {
            ASSERT_TRUE(a->CanStartTransaction());
            a->StartTransaction();
            t.Append();
            // The first letter picks a distinct CustNo for each company, so the two appended rows
            // never share a key.
            t.FieldByName("CustNo")->SetAsInteger(std::string(company)[0] == 'R' ? 990001 : 990002);
            t.FieldByName("Company")->SetAsString(company);
            t.Post();
            EXPECT_EQ(t.RecordCount(), before + 1);
            if (std::string(company)[0] == 'R') {
                ASSERT_TRUE(a->CanRollback());
                a->Rollback();
                EXPECT_EQ(t.RecordCount(), before);
            } else {
                ASSERT_TRUE(a->CanCommit());
                a->Commit();
            }
            // After either the rollback or the commit, no transaction may be left open before the
            // next round starts one.
            EXPECT_FALSE(db.InTransaction());
        }
    }
    EXPECT_EQ(count("Rolled Back Ltd"), 0);
    EXPECT_EQ(count("Committed Inc"), 1);
}

// ---- the local database --------------------------------------------------------------------------

class LocalDatabaseTest : public ::testing::Test {
protected:
    // The hook gives the local database a fixed application file, so its Path parameter is
    // predictable. TearDown clears the hook so other tests use the real executable.
    void SetUp() override {
        qelApplicationFileNameHook = [] { return std::string("/opt/qel/bin/qeldemo"); };
    }
    void TearDown() override { qelApplicationFileNameHook = nullptr; }
};

TEST_F(LocalDatabaseTest, ConstructionPointsAtTheApplicationFolder) {
    TqelLocalDatabase db(nullptr);
    EXPECT_TRUE(db.GetLocalPath());
    EXPECT_EQ(db.GetDriverName(), "STANDARD");
    ASSERT_EQ(db.GetParams()->Count(), 1);
    EXPECT_EQ(db.GetParams()->Get(0), "Path=/opt/qel/bin");
    // Once the hook is cleared, the application folder must be the folder of the running
    // executable as /proc/self/exe reports it.
    qelApplicationFileNameHook = nullptr;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(qelApplicationFolder(), exe);
}

// While loading from component text, each line starting exactly with "Path=" becomes the
// application folder. When no such line exists, one is appended after the stored lines.
TEST_F(LocalDatabaseTest, LoadingRewritesStoredPathLines) {
    struct Case {
        const char* Params;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"'Path=C:\\OLD\\PLACE'\n'LANGDRIVER=ascii'", {"Path=/opt/qel/bin", "LANGDRIVER=ascii"}},
        {"'LANGDRIVER=ascii'", {"LANGDRIVER=ascii", "Path=/opt/qel/bin"}},
        // Only lines that begin with "Path=" exactly are rewritten.
        {"'PATH=/x'\n'Path=/y'\n'Path=/z'", {"PATH=/x", "Path=/opt/qel/bin", "Path=/opt/qel/bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Params);
        // This is a minimal component text. Each Params.Strings line is a quoted string inside the
        // parentheses.
        std::string text = std::string("object LocalDb: TqelLocalDatabase\n  DatabaseName = 'QELLOCALTEST'\n"
                                       "  Params.Strings = (\n") +
                           c.Params + ")\nend\n";
        std::unique_ptr<TComponent> c1(ReadComponent(text, nullptr));
        auto* db = dynamic_cast<TqelLocalDatabase*>(c1.get());
        ASSERT_NE(db, nullptr);
        std::vector<std::string> got;
        for (int i = 0; i < db->GetParams()->Count(); ++i) got.push_back(db->GetParams()->Get(i));
        EXPECT_EQ(got, c.Expected);
    }
}

// With LocalPath False in the stored text, the Path line is kept exactly as written.
TEST_F(LocalDatabaseTest, LocalPathOffKeepsTheStoredPath) {
    std::string text =
        "object LocalDb: TqelLocalDatabase\n  DatabaseName = 'QELLOCALTEST2'\n  LocalPath = False\n"
        "  Params.Strings = (\n    'Path=/kept')\nend\n";
    std::unique_ptr<TComponent> c1(ReadComponent(text, nullptr));
    auto* db = dynamic_cast<TqelLocalDatabase*>(c1.get());
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->GetLocalPath());
    ASSERT_EQ(db->GetParams()->Count(), 1);
    EXPECT_EQ(db->GetParams()->Get(0), "Path=/kept");
}

} // namespace
} // namespace qel
