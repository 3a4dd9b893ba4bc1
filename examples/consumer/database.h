#pragma once
// The consumer's data part, kept in its own file as an application keeps its data module.
#include <string>

// Prints `message` as the consumer's error and returns the failing exit status.
int Fail(const std::string& message);
// Opens the customer table of the demonstration database (alias DBDEMOS) and prints the database file
// and the number of records; 0 when the table has records.
int ShowDatabase();
