#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data/db_errors.h"
#include "platform/engine/database.h"
#include "platform/engine/driver.h"
#include "tests/temp_folder.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using testing_support::TTempFolder;

// Writes a database file with one table "marker" holding `label`.
void MakeDatabase(const std::string& file, const std::string& label) {
    fs::create_directories(fs::path(file).parent_path());
    TDatabase db(nullptr);
    db.SetDatabaseName("MAKER");
    db.GetParams()->Add("PATH=" + file);
    db.Open();
    db.Execute("CREATE TABLE marker (Label VARCHAR(20))");
    db.Execute("INSERT INTO marker (Label) VALUES ('" + label + "')");
    db.Close();
}

std::string MarkerOf(TDatabase& db) {
    engine::TSqlStatement st(db.Connection(), "SELECT Label FROM marker");
    return st.Step() ? std::string(st.ColumnText(0)) : std::string();
}

// A database whose path names a folder uses the database file that lies in it, and never makes one.
TEST(FolderDatabase, OpensTheFileInTheFolderAndNeverCreatesOne) {
    struct Case {
        const char* Name;
        std::vector<std::string> Files; // database files made in the folder first, each marked with its name
        const char* Expected;           // the marker seen after connecting, nullptr: the connection fails
    };
    const std::vector<Case> cases = {
        {"empty folder", {}, nullptr},
        {"unrelated file only", {}, nullptr},
        {"local database", {"local.db"}, "local.db"},
        {"demonstration database", {"dbdemos.db"}, "dbdemos.db"},
        {"demonstration database in data", {"data/dbdemos.db"}, "data/dbdemos.db"},
        {"both: the demonstration one first", {"local.db", "dbdemos.db"}, "dbdemos.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        ASSERT_FALSE(folder.Path().empty());
        if (std::string(c.Name) == "unrelated file only") std::ofstream(folder.Path() + "/notes.txt") << "x";
        for (const std::string& f : c.Files) MakeDatabase(folder.Path() + "/" + f, f);
        const std::vector<std::string> before = folder.Entries();

        TDatabase db(nullptr);
        db.SetDatabaseName("FOLDERDB");
        db.SetDriverName("STANDARD");
        db.GetParams()->Add("Path=" + folder.Path());
        if (c.Expected) {
            ASSERT_NO_THROW(db.Open());
            EXPECT_EQ(MarkerOf(db), c.Expected);
            db.Close();
        } else {
            try {
                db.Open();
                ADD_FAILURE() << "connected to a folder without a database";
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), engine::ecNotFound);
                EXPECT_NE(std::string(e.what()).find(folder.Path()), std::string::npos) << e.what();
            }
            EXPECT_FALSE(db.GetConnected());
        }
        // Nothing new lies in the folder (SQLite's journal files are gone once the database closed).
        EXPECT_EQ(folder.Entries(), before);
    }
}

// A path that names a file (not a folder) still creates the database there, as before.
TEST(FolderDatabase, AFileNameStillCreatesItsDatabase) {
    TTempFolder folder;
    const std::string file = folder.Path() + "/new.db";
    TDatabase db(nullptr);
    db.SetDatabaseName("NEWFILEDB");
    db.GetParams()->Add("PATH=" + file);
    ASSERT_NO_THROW(db.Open());
    db.Close();
    EXPECT_TRUE(fs::exists(file));
}

} // namespace
} // namespace qel::test
