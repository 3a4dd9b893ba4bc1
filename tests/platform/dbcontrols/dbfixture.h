#pragma once
// A private copy of the demonstration database per test (so editing tests never change the shared
// file), opened through a TDatabase, with a headless desktop and a form for the controls. A case may
// run on a PostgreSQL server instead: the copy is then loaded into the server that QEL_PG_CONNINFO
// names (scripts/with-postgres.sh starts a private one) and the database component connects there;
// without a server such a case says it was skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/database.h"
#include "platform/engine/database_copy.h"
#include "platform/engine/pg_driver.h"
#include "platform/engine/sqlite_driver.h"
#include "platform/engine/table.h"
#include "qel_demo_db_path.h"
#include "tests/platform/controls/harness.h"

namespace qel::test {

class DemoDbTest : public ::testing::Test, public ControlsTestScope {
protected:
    // Whether the case runs on the PostgreSQL server rather than on the database file.
    virtual bool Pg() const { return false; }

    void SetUp() override {
        static int counter = 0;
        static const std::string dir = [] {
            std::string t = (std::filesystem::temp_directory_path() / "qel_dbctl_XXXXXX").string();
            char* d = mkdtemp(t.data());
            return std::string(d ? d : "/tmp");
        }();
        ++counter;
        FileName = dir + "/demo" + std::to_string(counter) + ".db";
        std::filesystem::copy_file(QEL_DEMO_DB_PATH, FileName,
                                   std::filesystem::copy_options::overwrite_existing);
        DbName = "DBCTLTEST" + std::to_string(counter);
        Db = std::make_unique<TDatabase>(nullptr);
        Db->SetDatabaseName(DbName);
        Db->GetParams()->Add("PATH=" + FileName);
        Db->Open();
        if (Pg()) {
            const char* conn = std::getenv("QEL_PG_CONNINFO");
            if (!conn || !*conn)
                GTEST_SKIP()
                    << "no PostgreSQL server: QEL_PG_CONNINFO is not set (scripts/with-postgres.sh sets it)";
            LoadIntoServer(conn);
        }
        Form = NewForm();
        Form->SetBounds(20, 20, 640, 480);
        Source = new TDataSource(Form);
        Application->SetOnException(
            [this](TObject*, const std::exception& e) { Errors.push_back(e.what()); });
    }
    void TearDown() override {
        for (auto& t : Tables) t->Close();
        Tables.clear();
        Db.reset();
        std::filesystem::remove(FileName);
    }
    // Loads the private copy into an empty schema of the server and connects the database component there.
    void LoadIntoServer(const std::string& conn) {
        Db.reset();
        {
            engine::TPgConnection admin({{"CONNECTION STRING", conn}}, false);
            admin.Exec("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public");
        }
        {
            engine::TSqliteConnection from(FileName, false, true);
            engine::TPgConnection to({{"CONNECTION STRING", conn}}, false);
            engine::CopyDatabase(from, to, true);
        }
        Db = std::make_unique<TDatabase>(nullptr);
        Db->SetDatabaseName(DbName);
        Db->SetDriverName("POSTGRESQL");
        Db->GetParams()->Add("CONNECTION STRING=" + conn);
        Db->Open();
        ASSERT_TRUE(Db->IsSQLBased());
    }
    // Opens `name` on the test database; `source` (default: Source) shows it.
    TTable* OpenTable(const std::string& name, TDataSource* source = nullptr) {
        auto t = std::make_unique<TTable>(nullptr);
        t->SetDatabaseName(DbName);
        t->SetTableName(name);
        t->Open();
        (source ? source : Source)->SetDataSet(t.get());
        Tables.push_back(std::move(t));
        return Tables.back().get();
    }
    // A second, independent look at a table (what is stored, not what the test's dataset buffers).
    std::unique_ptr<TTable> Reopen(const std::string& name) {
        auto t = std::make_unique<TTable>(nullptr);
        t->SetDatabaseName(DbName);
        t->SetTableName(name);
        t->Open();
        return t;
    }
    void ShowForm() {
        Form->Show();
        ProcessMessages();
    }
    // The last error the application reported (exceptions out of focus changes and message handlers).
    std::string TakeError() {
        std::string e = Errors.empty() ? std::string() : Errors.back();
        Errors.clear();
        return e;
    }
    std::vector<std::string> Errors;

    std::string FileName, DbName;
    std::unique_ptr<TDatabase> Db;
    std::vector<std::unique_ptr<TTable>> Tables;
    TForm* Form = nullptr;
    TDataSource* Source = nullptr;
};

// The same cases on every driver: the database file and, when a server is given, PostgreSQL.
class DemoDbOnDrivers : public DemoDbTest, public ::testing::WithParamInterface<std::string> {
protected:
    bool Pg() const override { return GetParam() == "POSTGRESQL"; }
};

#define QEL_DEMO_DB_ON_DRIVERS(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite, ::testing::Values("STANDARD", "POSTGRESQL"),                    \
                             [](const auto& info) { return info.param; })

} // namespace qel::test
