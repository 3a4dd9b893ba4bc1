/*
 * Builds the benchmark table once per process as an SQLite file in the temporary folder and opens
 * it through the engine. DbFile fills the file from NameOf, kCities and fixed integer formulas, so
 * every run gets the same rows. TBigTable calls DbFile on construction, so the first TBigTable of
 * a run pays for the build.
 */
#pragma once
// The generated 1,000,000-row table the engine benchmarks run on (Id, Name with a case-insensitive
// index "ByName", City, Amount, Code), created once in the temporary folder and reused.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/database.h"
#include "platform/engine/table.h"

namespace qel::bench {

inline constexpr int kRows = 1000000;
inline const char* const kCities[] = {"Paris",  "London", "Berlin", "Rome",
                                      "Madrid", "Oslo",   "Vienna", "Prague"};

// Builds a name from the base-12 digits of a hash of n, then appends n % 97; for n = 1, x =
// 2654448106 gives the digits 10, 4, 11, 6, so the name is "quruBoTo1".
inline std::string NameOf(uint32_t n) {
    // Deterministic pseudo-random names, mixed case, about 8 letters.
    static const char* syll[] = {"ka", "Lo", "mi", "Ne", "ru", "sa", "To", "vi", "ZE", "qu", "Bo", "de"};
    std::string s;
    // The product wraps modulo 2^32 because x is uint32_t.
    uint32_t x = n * 2654435761u + 12345u;
    for (int i = 0; i < 4; ++i) {
        s += syll[x % 12];
        x /= 12;
    }
    return s + std::to_string(n % 97);
}

inline std::string DbFile() {
    // The lambda runs once per process; an existing file is reused as it stands.
    static std::string file = [] {
        std::string f = (std::filesystem::temp_directory_path() / "qel_bench_data_v1.db").string();
        if (std::filesystem::exists(f)) return f;
        std::string tmp = f + ".tmp";
        std::filesystem::remove(tmp);
        sqlite3* db = nullptr;
        sqlite3_open(tmp.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE big (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(30), City VARCHAR(20), "
                     "Amount FLOAT, Code INTEGER); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr);
        for (int i = 1; i <= kRows; ++i) {
            sqlite3_bind_int(st, 1, i);
            std::string n = NameOf(static_cast<uint32_t>(i));
            // The text is copied because n is destroyed at the end of each pass; the city literals
            // on the next line live for the whole program, so they are bound static.
            sqlite3_bind_text(st, 2, n.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, kCities[i % 8], -1, SQLITE_STATIC);
            // The product is computed in 64 bits because i * 7919 passes the int range; for i = 1,
            // Amount is 7919 / 100 = 79.19.
            sqlite3_bind_double(st, 4, static_cast<double>(int64_t{i} * 7919 % 100000) / 100.0);
            sqlite3_bind_int64(st, 5, int64_t{i} * 31 % 10007);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The index is built after the bulk insert is committed.
        sqlite3_exec(db, "COMMIT; CREATE INDEX ByName ON big (Name COLLATE NOCASE);", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
        std::filesystem::rename(tmp, f);
        return f;
    }();
    return file;
}

// The generated table opened through the engine under the database name `dbName`, ordered by
// ByName.
struct TBigTable {
    std::unique_ptr<TDatabase> Db;
    std::unique_ptr<TTable> T;
    explicit TBigTable(const std::string& dbName) {
        Db = std::make_unique<TDatabase>(nullptr);
        Db->SetDatabaseName(dbName);
        Db->GetParams()->Add("PATH=" + DbFile());
        Db->Open();
        T = std::make_unique<TTable>(nullptr);
        T->SetDatabaseName(dbName);
        T->SetTableName("big");
        T->SetIndexName("ByName");
        T->Open();
    }
};

} // namespace qel::bench
