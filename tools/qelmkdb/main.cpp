// qelmkdb: builds the demonstration database.
//   qelmkdb <data folder> <output file>
//   qelmkdb <data folder> --postgres "<connection string>"
// The second form builds the database file in a temporary folder and loads every table of it into
// the PostgreSQL database the connection string names (tables there of the same names are replaced).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "dbgen.h"
#include "platform/engine/database_copy.h"
#include "platform/engine/pg_driver.h"
#include "platform/engine/sqlite_driver.h"

int main(int argc, char** argv) {
    const bool postgres = argc == 4 && std::string(argv[2]) == "--postgres";
    if (argc != 3 && !postgres) {
        std::fprintf(stderr,
                     "usage: qelmkdb <data folder> <output file>\n"
                     "       qelmkdb <data folder> --postgres \"host=... port=... dbname=... user=...\"\n");
        return 2;
    }
    try {
        if (!postgres) {
            const auto summary = qelmkdb::GenerateDemoDatabase(argv[1], argv[2]);
            for (const auto& [table, rows] : summary.RowCounts)
                std::printf("  %-10s %6lld rows\n", table.c_str(), rows);
            return 0;
        }
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("qelmkdb-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string file = (dir / "dbdemos.db").string();
        try {
            qelmkdb::GenerateDemoDatabase(argv[1], file);
            qel::engine::TSqliteConnection from(file, false, true);
            qel::engine::TPgConnection to({{"CONNECTION STRING", argv[3]}}, false);
            std::printf("loading into %s\n", to.Target().c_str());
            for (const auto& [table, rows] : qel::engine::CopyDatabase(from, to, true))
                std::printf("  %-10s %6lld rows\n", table.c_str(), static_cast<long long>(rows));
        } catch (...) {
            fs::remove_all(dir);
            throw;
        }
        fs::remove_all(dir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelmkdb: error: %s\n", e.what());
        return 1;
    }
}
