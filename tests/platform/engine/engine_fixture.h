#pragma once
// A temporary database file with a small people table, for the engine tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/strutils.h"
#include "platform/engine/database.h"
#include "platform/engine/pg_driver.h"
#include "platform/engine/query.h"
#include "platform/engine/table.h"

namespace qel::test {

inline std::string TempDir() {
    static std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "qel_engine_XXXXXX").string();
        char* d = mkdtemp(t.data());
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// Runs `body` in a child process that kills itself with SIGKILL right after it; returns whether the
// child died that way.
template <typename F>
bool RunAndKill(F body) {
    pid_t pid = fork();
    if (pid == 0) {
        try {
            body();
        } catch (...) {
            _exit(3);
        }
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The PostgreSQL server the driver cases run against (scripts/with-postgres.sh starts a private one).
inline std::string PgConnInfo() {
    const char* e = std::getenv("QEL_PG_CONNINFO");
    return e ? e : "";
}

inline const char* const kNoServer =
    "no PostgreSQL server: QEL_PG_CONNINFO is not set (scripts/with-postgres.sh sets it)";

// Empties the server's schema, so that a case starts from nothing; false without a server.
inline bool EmptyPgSchema() {
    if (PgConnInfo().empty()) return false;
    engine::TPgConnection admin({{"CONNECTION STRING", PgConnInfo()}}, false);
    admin.Exec("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public");
    return true;
}

class EngineTest : public ::testing::Test {
protected:
    // The driver the case runs on: the database file, unless a driver-parameterised case says so.
    virtual bool Pg() const { return false; }

    void SetUp() override {
        static int counter = 0;
        ++counter;
        DbName = "TESTDB" + std::to_string(counter);
        Db = std::make_unique<TDatabase>(nullptr);
        Db->SetDatabaseName(DbName);
        if (Pg()) {
            if (!EmptyPgSchema()) GTEST_SKIP() << kNoServer;
            Db->SetDriverName("POSTGRESQL");
            Db->GetParams()->Add("CONNECTION STRING=" + PgConnInfo());
        } else {
            FileName = TempDir() + "/test" + std::to_string(counter) + ".db";
            std::filesystem::remove(FileName);
            Db->GetParams()->Add("PATH=" + FileName);
        }
        Db->Open();
        Db->Execute(
            "CREATE TABLE people (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(30), City VARCHAR(20), "
            "Age INTEGER, Born DATE, Score FLOAT, Notes MEMO)");
        Db->Execute(Pg() ? "CREATE INDEX ByName ON people (lower(Name))"
                         : "CREATE INDEX ByName ON people (Name COLLATE NOCASE)");
        Db->Execute("CREATE INDEX ByCityAge ON people (City, Age)");
        const char* rows[][4] = {{"alice", "Paris", "31", "2"},   {"Bob", "London", "25", "3.5"},
                                 {"carol", "Paris", "22", "1"},   {"Charlie", "Berlin", "40", "4"},
                                 {"dave", "London", "35", "2.5"}, {"Eve", "Paris", "28", "5"},
                                 {"Anna", "Berlin", "19", "3"},   {"cindy", "Rome", "50", "4.5"},
                                 {"Dan", "Rome", "45", "1.5"},    {"Zoe", "Paris", "30", "2"}};
        int id = 1;
        for (auto& r : rows) {
            TParams p;
            p.CreateParam(ftInteger, "id", ptInput)->SetAsInteger(id);
            p.CreateParam(ftString, "n", ptInput)->SetAsString(r[0]);
            p.CreateParam(ftString, "c", ptInput)->SetAsString(r[1]);
            p.CreateParam(ftInteger, "a", ptInput)->SetAsInteger(std::atoi(r[2]));
            p.CreateParam(ftFloat, "s", ptInput)->SetAsFloat(std::atof(r[3]));
            Db->Execute(
                "INSERT INTO people (Id, Name, City, Age, Born, Score) VALUES (:id, :n, :c, :a, '1990-01-0" +
                    std::to_string(id % 9 + 1) + "', :s)",
                &p);
            ++id;
        }
    }
    void TearDown() override {
        Db.reset();
        if (!FileName.empty()) std::filesystem::remove(FileName);
    }

    std::unique_ptr<TTable> MakeTable(const std::string& table = "people") {
        auto t = std::make_unique<TTable>(nullptr);
        t->SetDatabaseName(DbName);
        t->SetTableName(table);
        return t;
    }

    // A name as the database gives it back: a server folds the unquoted names of its SQL to lower case.
    std::string Named(const std::string& name) const { return Pg() ? LowerCase(name) : name; }

    // The values of one field over the whole visible dataset, from First to Eof.
    static std::vector<std::string> Column(TDataSet& ds, const std::string& field) {
        std::vector<std::string> out;
        ds.First();
        while (!ds.Eof()) {
            out.push_back(ds.FieldByName(field)->AsString());
            ds.Next();
        }
        return out;
    }

    std::string FileName, DbName;
    std::unique_ptr<TDatabase> Db;
};

// The same cases on every driver: the database file and, when a server is given, PostgreSQL. A server
// folds unquoted names to lower case, so names read back from it are compared without case.
class EngineOnDrivers : public EngineTest, public ::testing::WithParamInterface<std::string> {
protected:
    bool Pg() const override { return GetParam() == "POSTGRESQL"; }
};

#define QEL_ENGINE_ON_DRIVERS()                                                                              \
    INSTANTIATE_TEST_SUITE_P(Drivers, EngineOnDrivers, ::testing::Values("STANDARD", "POSTGRESQL"),          \
                             [](const auto& info) { return info.param; })

} // namespace qel::test
