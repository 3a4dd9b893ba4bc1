/*
 * Opens the customer table of the DBDEMOS alias through a table without an owner, prints the file
 * the session resolves that alias to and the record count, and fails when the count is zero.
 */
#include "database.h"

#include <qel/platform/engine/session.h>
#include <qel/platform/engine/table.h>

#include <cstdio>

using namespace qel;

int ShowDatabase() {
    TTable customers(nullptr);
    customers.SetDatabaseName("DBDEMOS");
    customers.SetTableName("customer");
    customers.Open();
    const int count = customers.RecordCount();
    std::printf("consumer: DBDEMOS is %s; customer has %d records\n",
                Session()->ResolveDatabaseFile("DBDEMOS").c_str(), count);
    return count > 0 ? 0 : Fail("the customer table is empty");
}
