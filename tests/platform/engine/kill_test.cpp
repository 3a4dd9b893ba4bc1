/*
 * Checks that the database file keeps committed rows when the process writing them is killed. A
 * forked child opens the fixture's file under its own database name. It posts one row in
 * autocommit, one inside a committed transaction and a third inside a transaction it leaves open,
 * then dies by SIGKILL. The parent reopens the file and expects only the first two rows.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace qel::test {
namespace {

TEST_F(EngineTest, CommittedPostsSurviveTheProcessBeingKilled) {
    // The fixture's connection is closed first, so the child works on the file through its own
    // connection.
    Db->Close();
    std::string file = FileName;
    ASSERT_TRUE(RunAndKill([&] {
        TDatabase db(nullptr);
        db.SetDatabaseName("KILLDB1");
        db.GetParams()->Add("PATH=" + file);
        TTable t(nullptr);
        t.SetDatabaseName("KILLDB1");
        t.SetTableName("people");
        t.Open();
        t.Append();
        t.FieldByName("Id")->SetAsInteger(500);
        t.FieldByName("Name")->SetAsString("Survivor");
        t.Post(); // autocommit
        db.StartTransaction();
        t.Append();
        t.FieldByName("Id")->SetAsInteger(501);
        t.FieldByName("Name")->SetAsString("Committed");
        t.Post();
        db.Commit();
        db.StartTransaction();
        t.Append();
        t.FieldByName("Id")->SetAsInteger(502);
        t.FieldByName("Name")->SetAsString("Uncommitted");
        t.Post();
        // killed with the transaction open
    }));
    Db->Open();
    auto t = MakeTable();
    t->Open();
    EXPECT_TRUE(t->Locate("Name", "Survivor", {}));
    EXPECT_TRUE(t->Locate("Name", "Committed", {}));
    EXPECT_FALSE(t->Locate("Name", "Uncommitted", {}));
    // The ten fixture rows plus Survivor and Committed make 12.
    EXPECT_EQ(t->RecordCount(), 12);
}

} // namespace
} // namespace qel::test
