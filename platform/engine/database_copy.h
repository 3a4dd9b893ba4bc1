#pragma once
// Copies whole databases between drivers: every table with its columns, primary key, indexes and
// rows. qelmkdb loads the demonstration database into a PostgreSQL server with it.
//
//   engine::TSqliteConnection from("dbdemos.db", false, true);
//   engine::TPgConnection to({{"CONNECTION STRING", "host=localhost dbname=dbdemos"}}, false);
//   for (auto& [table, rows] : engine::CopyDatabase(from, to, true)) report(table, rows);
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/driver.h"

namespace qel::engine {

// Copies every table of `from` into `to` (one transaction per table), named as `to` names what the
// engine creates. A table that exists in `to` is replaced when `replace`, else EDBEngineError. Values
// travel as bound parameters. Returns (table, rows) in the order copied.
std::vector<std::pair<std::string, int64_t>> CopyDatabase(TSqlConnection& from, TSqlConnection& to,
                                                          bool replace);

} // namespace qel::engine
