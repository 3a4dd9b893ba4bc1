#pragma once
// A private copy of the demonstration database per test (so editing tests never change the shared
// file), opened through a TDatabase, with a headless desktop and a form for the controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/database.h"
#include "platform/engine/table.h"
#include "qel_demo_db_path.h"
#include "tests/platform/controls/harness.h"

namespace qel::test {

class DemoDbTest : public ::testing::Test, public ControlsTestScope {
protected:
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

} // namespace qel::test
