/*
 * Exercises the table, query, session and engine-status layers over the fixture's ten people rows,
 * mostly once per driver through EngineOnDrivers. Tests open TTable or TQuery objects by the
 * fixture's database name, then move, search or edit through them. They compare whole columns read
 * by Column, so each expected list is the visible rows in the active index order after any range,
 * filter or master link. The TableSettings cases and the settings tests check that these settings
 * hold across Open, Refresh and reopening.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine_fixture.h"

namespace qel::test {
namespace {

using Names = std::vector<std::string>;

// Instantiates every TEST_P of EngineOnDrivers twice, for the STANDARD file driver and for
// POSTGRESQL; the PostgreSQL instance skips in SetUp when no server is given.
QEL_ENGINE_ON_DRIVERS();

TEST_P(EngineOnDrivers, OpensAndWalksInPrimaryOrderWithBofAndEof) {
    auto t = MakeTable("PEOPLE.DB"); // names match case-insensitively, the extension is ignored
    t->Open();
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1);
    // RecNo counts from 1 in primary (Id) order, and RecordCount is the fixture's ten rows.
    EXPECT_EQ(t->RecordCount(), 10);
    EXPECT_EQ(t->GetRecNo(), 1);
    t->Next();
    EXPECT_FALSE(t->Bof());
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Bob");
    EXPECT_EQ(t->GetRecNo(), 2);
    // The test expects Eof to be true right after Last, and a further Next keeps Zoe current
    // instead of moving off the data.
    t->Last();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Zoe");
    EXPECT_EQ(t->GetRecNo(), 10);
    t->Next();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Zoe");
    // MoveBy returns the distance actually moved: from record 10, -3 lands on Id 7 (Anna); from 7,
    // -100 stops at record 1 after 6 steps and sets Bof.
    EXPECT_EQ(t->MoveBy(-3), -3);
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 7);
    EXPECT_EQ(t->MoveBy(-100), -6);
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1);
    // SetRecNo is 1-based, so 5 is Id 5, dave.
    t->SetRecNo(5);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "dave");
}

TEST_P(EngineOnDrivers, EmptyTableHasBothBofAndEof) {
    // On an empty table Bof and Eof are both true, and Next then Prior must leave it empty without
    // raising.
    Db->Execute("CREATE TABLE empty (A INTEGER)");
    auto t = MakeTable("empty");
    t->Open();
    EXPECT_TRUE(t->Bof());
    EXPECT_TRUE(t->Eof());
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_EQ(t->RecordCount(), 0);
    t->Next();
    t->Prior();
    EXPECT_TRUE(t->IsEmpty());
}

TEST_P(EngineOnDrivers, FieldTypesFollowDeclaredColumnTypes) {
    auto t = MakeTable();
    t->Open();
    struct Row {
        const char* Name;
        TFieldType Type;
        const char* Class;
    } rows[] = {{"Id", ftInteger, "TIntegerField"},
                {"Name", ftString, "TStringField"},
                {"Born", ftDate, "TDateField"},
                {"Score", ftFloat, "TFloatField"},
                {"Notes", ftMemo, "TMemoField"}};
    for (auto& r : rows) {
        // Each declared SQL type maps to a TFieldType and a field class: INTEGER, VARCHAR, DATE,
        // FLOAT and MEMO give integer, string, date, float and memo fields.
        TField* f = t->FieldByName(r.Name);
        EXPECT_EQ(f->DataType(), r.Type) << r.Name;
        EXPECT_EQ(f->ClassName(), r.Class) << r.Name;
    }
    // VARCHAR(30) gives size 30 and NOT NULL makes Id required; Id 1 got day 1 % 9 + 1 = 2 in the
    // fixture's Born text.
    EXPECT_EQ(t->FieldByName("Name")->GetSize(), 30);
    EXPECT_TRUE(t->FieldByName("Id")->GetRequired());
    EXPECT_EQ(t->FieldByName("Born")->AsString(), "1990-01-02");
}

TEST_P(EngineOnDrivers, CaseInsensitiveIndexOrdersNamesAsADictionary) {
    auto t = MakeTable();
    // ByName ignores case (COLLATE NOCASE on the file, lower(Name) on the server), so alice
    // precedes Anna and carol, Charlie, cindy keep dictionary order.
    t->SetIndexName("ByName");
    t->Open();
    EXPECT_EQ(Column(*t, "Name"),
              (Names{"alice", "Anna", "Bob", "carol", "Charlie", "cindy", "Dan", "dave", "Eve", "Zoe"}));
    t->SetIndexName("byname"); // same index, other spelling
    // SetIndexFieldNames replaces the named index; ordering by Age puts Anna, 19, first.
    t->SetIndexFieldNames("Age");
    EXPECT_EQ(Column(*t, "Age").front(), "19");
    EXPECT_EQ(t->IndexFieldCount(), 1);
    // Named gives the lower-case spelling a server reports.
    EXPECT_EQ(t->IndexFields(0)->GetFieldName(), Named("Age"));
    // A failed SetIndexName raises and leaves the previous Age ordering in place.
    EXPECT_THROW(t->SetIndexName("NoSuchIndex"), EDatabaseError);
    EXPECT_EQ(t->GetIndexFieldNames(), "Age"); // unchanged after the failure
}

TEST_P(EngineOnDrivers, RangeAToCShowsEveryNameStartingWithAToC) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    // SetRangeStart and SetRangeEnd switch to editing a bound, where assigning Name sets it;
    // ApplyRange then restricts the dataset to the inclusive span.
    t->SetRangeStart();
    t->FieldByName("Name")->SetAsString("a");
    t->SetRangeEnd();
    // This end bound sits above every name that starts with c in both collations, so cindy is
    // inside and Dan is outside.
    t->FieldByName("Name")->SetAsString(std::string("c") + "\xC3\xBF"); // "c" followed by U+00FF
    t->ApplyRange();
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Anna", "Bob", "carol", "Charlie", "cindy"}));
    // Six of the ten names start with a, b or c; CancelRange returns to all ten.
    EXPECT_EQ(t->RecordCount(), 6);
    t->CancelRange();
    EXPECT_EQ(t->RecordCount(), 10);
}

TEST_P(EngineOnDrivers, RangesOnNumbersAreInclusiveAndBoundsCanBeOpenOrExclusive) {
    auto t = MakeTable();
    t->SetIndexFieldNames("Age");
    t->Open();
    struct Case {
        Variant Lo, Hi;
        bool LoExclusive, HiExclusive;
        int Count;
    } cases[] = {{25, 35, false, false, 5},
                 {25, 35, true, false, 4},
                 {25, 35, true, true, 3},
                 {Variant::Null(), 22, false, false, 2},
                 {40, Variant::Null(), false, false, 3}};
    // Sorted ages are 19, 22, 25, 28, 30, 31, 35, 40, 45, 50. The range 25..35 inclusive holds
    // five, excluding 25 leaves four, and excluding 35 too leaves three. A Null bound is open, so
    // ..22 holds 19 and 22 and 40.. holds 40, 45, 50.
    for (auto& c : cases) {
        t->SetRangeStart();
        t->FieldByName("Age")->SetAsVariant(c.Lo);
        // SetKeyExclusive applies to the bound being edited, so it is set after each of
        // SetRangeStart and SetRangeEnd.
        t->SetKeyExclusive(c.LoExclusive);
        t->SetRangeEnd();
        t->FieldByName("Age")->SetAsVariant(c.Hi);
        t->SetKeyExclusive(c.HiExclusive);
        t->ApplyRange();
        EXPECT_EQ(t->RecordCount(), c.Count) << c.Lo.AsString() << ".." << c.Hi.AsString();
        // Walking with Column must visit exactly as many rows as RecordCount reports.
        EXPECT_EQ(static_cast<int>(Column(*t, "Age").size()), c.Count);
    }
}

TEST_P(EngineOnDrivers, KeySearchOnCompositeIndexUsesTheAssignedPrefix) {
    auto t = MakeTable();
    t->SetIndexName("ByCityAge");
    t->Open();
    // ByCityAge keys City then Age; the cities sort Berlin, London, Paris, Rome.
    EXPECT_EQ(t->IndexFieldCount(), 2);
    EXPECT_TRUE(t->FindKey(VarArrayOf({"Paris", 28})));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Eve");
    // Rome rows in key order are Dan (45) then cindy (50), so a City-only key lands on Dan.
    EXPECT_TRUE(t->FindKey("Rome")); // a single value goes to the first key field
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Dan");
    EXPECT_FALSE(t->FindKey(VarArrayOf({"Paris", 29})));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Dan"); // a failed search does not move
    // FindNearest moves to the first key at or after the value. No Paris 29 exists, so Paris 30,
    // Zoe, comes next. Zurich sorts after Rome, so that search ends at Eof.
    t->FindNearest(VarArrayOf({"Paris", 29}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Zoe");
    t->FindNearest("Zurich");
    EXPECT_TRUE(t->Eof());

    // SetKey enters dsSetKey, where only index fields accept values; GotoNearest leaves it again.
    t->SetKey();
    EXPECT_EQ(t->State(), dsSetKey);
    t->FieldByName("City")->SetAsString("London");
    EXPECT_THROW(t->FieldByName("Name")->SetAsString("x"), EDatabaseError); // not a key field
    // With an exclusive key GotoNearest skips every key equal to London and lands on the first
    // Paris row.
    t->SetKeyExclusive(true);
    t->GotoNearest();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("City")->AsString(), "Paris"); // strictly after every London row

    // "1-100" on a composite index: a range on the first field only.
    t->SetRange(VarArrayOf({"London"}), VarArrayOf({"Paris"}));
    // London has Bob and dave and Paris has four rows, so the range holds 6.
    EXPECT_EQ(t->RecordCount(), 6);
}

TEST_P(EngineOnDrivers, CancelInSetKeyRestoresTheKeyBuffer) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    // Post in dsSetKey stores dave as the search key. EditKey reopens that key, and Cancel must
    // discard zzz so GotoKey still finds dave.
    t->SetKey();
    t->FieldByName("Name")->SetAsString("dave");
    t->Post();
    t->EditKey();
    t->FieldByName("Name")->SetAsString("zzz");
    t->Cancel();
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "dave");
}

TEST_P(EngineOnDrivers, InsertEditCancelAndDeleteKeepTheCursorInOrder) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    // Append enters dsInsert at Eof; Post then places the new row by the ByName index and keeps it
    // current.
    t->Append();
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_TRUE(t->Eof());
    t->FieldByName("Id")->SetAsInteger(11);
    t->FieldByName("Name")->SetAsString("Boris");
    t->FieldByName("Age")->SetAsString("33");
    t->Post();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Boris");
    EXPECT_EQ(t->GetRecNo(), 4); // alice, Anna, Bob, Boris
    t->Edit();
    // Renaming to Aaron moves the same row to the front of the index, and RecNo follows it to 1.
    t->FieldByName("Name")->SetAsString("Aaron");
    t->Post();
    EXPECT_EQ(t->GetRecNo(), 1);
    t->Edit();
    t->FieldByName("Name")->SetAsString("Zed");
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Aaron");
    t->Delete(); // the next record becomes current
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "alice");
    t->Last();
    t->Delete(); // deleting the last record moves to the prior one
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Eve");
    // Ten rows, plus Boris, minus that row deleted as Aaron, minus Zoe, leaves nine.
    EXPECT_EQ(t->RecordCount(), 9);
    // Insert followed by Cancel must return to the record that was current, Eve.
    t->Insert();
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Eve");
}

TEST_P(EngineOnDrivers, PostChecksRequiredAndReadOnlyFields) {
    auto t = MakeTable();
    t->Open();
    // Posting without the NOT NULL Id raises and keeps dsInsert, so the row can still be completed
    // or cancelled.
    t->Append();
    t->FieldByName("Name")->SetAsString("NoId");
    EXPECT_THROW(t->Post(), EDatabaseError); // Id is NOT NULL
    EXPECT_EQ(t->State(), dsInsert);
    t->Cancel();
    // A field set read-only refuses assignment in dsEdit, and it refuses as well when the dataset
    // is not editing.
    t->FieldByName("City")->SetReadOnly(true);
    t->Edit();
    EXPECT_THROW(t->FieldByName("City")->SetAsString("Oslo"), EDatabaseError);
    t->Cancel();
    EXPECT_THROW(t->FieldByName("City")->SetAsString("Oslo"), EDatabaseError); // not editing
}

TEST_P(EngineOnDrivers, BookmarksSurviveOtherDeletesAndFailCleanlyWhenTheirRecordIsGone) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    ASSERT_TRUE(t->Locate("Name", "dave", {}));
    // A bookmark names a record, not a position. dave's stays valid after Charlie is deleted, and
    // that deletion shifts dave from 8th to 7th in ByName order.
    TBookmark dave = t->GetBookmark();
    ASSERT_TRUE(t->Locate("Name", "Charlie", {}));
    TBookmark charlie = t->GetBookmark();
    EXPECT_NE(t->CompareBookmarks(dave, charlie), 0);
    // CompareBookmarks gives 0 for the same record and non-zero for different ones.
    EXPECT_EQ(t->CompareBookmarks(charlie, t->GetBookmark()), 0);
    t->Delete();
    EXPECT_FALSE(t->BookmarkValid(charlie));
    EXPECT_TRUE(t->BookmarkValid(dave));
    t->First();
    t->GotoBookmark(dave);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "dave");
    EXPECT_EQ(t->GetRecNo(), 7);
    // Going to a deleted record's bookmark raises and leaves the cursor where it was.
    EXPECT_THROW(t->GotoBookmark(charlie), EDatabaseError);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "dave");
    t->SetBookmarkStr(dave);
    EXPECT_EQ(t->GetBookmarkStr(), dave);
    // FreeBookmark empties the bookmark passed to it.
    t->FreeBookmark(dave);
    EXPECT_TRUE(dave.empty());
}

TEST_P(EngineOnDrivers, DatasetFilterAndPrivateFiltersApplyTogether) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    // Age > 24 drops carol (22) and Anna (19), leaving 8.
    t->SetFilter("Age > 24");
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 8);
    // CompileCursorFilter turns filter text into an expression for AddFilter. The other form of
    // AddFilter takes a callback that receives the data pointer and the candidate record buffer.
    auto expr = t->CompileCursorFilter("City = 'Paris'", {});
    hDBIFilter h1 = t->AddFilter(nullptr, 1, false, std::move(expr), nullptr);
    int calls = 0;
    hDBIFilter h2 =
        t->AddFilter(&calls, 2, false, nullptr, [t = t.get()](void* data, const TRecordBuffer& rec) {
            ++*static_cast<int*>(data);
            Variant score;
            // The callback reads Score from the candidate record buffer, not the current fields,
            // and rejects the record when Score cannot be read.
            if (!t->ReadRecordField(rec, "Score", score)) return false;
            return score.AsFloat() >= 2.0;
        });
    t->ActivateFilter(h1);
    t->Refresh();
    // The Paris rows over 24 are alice 31, Eve 28 and Zoe 30; carol is 22.
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Eve", "Zoe"}));
    t->ActivateFilter(h2);
    t->Refresh();
    // All three have a Score of at least 2 (2, 5, 2), so h2 keeps the list, and calls shows it was
    // consulted.
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Eve", "Zoe"}));
    EXPECT_GT(calls, 0);
    t->SetFilter("Age > 29");
    // Changing the filter text re-filters at once: Age > 29 drops Eve.
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Zoe"}));
    t->SetOnFilterRecord(
        [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Name")->AsString() != "Zoe"; });
    // OnFilterRecord is combined with the other filters, so Zoe is rejected too.
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice"}));
    t->DeactivateFilter(h1);
    t->DropFilter(h2);
    t->Refresh();
    // With h1 off and h2 dropped, only Age > 29 and the Zoe check remain: alice 31, Charlie 40,
    // cindy 50, Dan 45 and dave 35, in ByName order.
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice", "Charlie", "cindy", "Dan", "dave"}));
    // A dropped handle is no longer known, so dropping it again raises an engine error.
    EXPECT_THROW(t->DropFilter(h2), EDBEngineError);
    // Filters live on the dataset: they survive closing and reopening.
    t->ActivateFilter(h1);
    t->Close();
    t->Open();
    // Paris, over 29 and not Zoe leaves alice alone after reopening.
    EXPECT_EQ(Column(*t, "Name"), (Names{"alice"}));
}

TEST_P(EngineOnDrivers, BadFilterTextRaisesAndKeepsThePreviousFilter) {
    auto t = MakeTable();
    t->Open();
    t->SetFilter("City = 'Rome'");
    t->SetFiltered(true);
    // Both the syntax error and the unknown field raise before the filter is replaced, so the Rome
    // filter (cindy, Dan) stays active.
    EXPECT_THROW(t->SetFilter("City = = 'x'"), EDatabaseError);
    EXPECT_THROW(t->SetFilter("NoSuchField = 1"), EDatabaseError);
    EXPECT_EQ(t->GetFilter(), "City = 'Rome'");
    EXPECT_EQ(t->RecordCount(), 2);
    t->SetFilterOptions({foCaseInsensitive});
    // With foCaseInsensitive and partial comparison, B* matches names starting with b, which is
    // only Bob.
    t->SetFilter("Name = 'B*'");
    EXPECT_EQ(Column(*t, "Name"), (Names{"Bob"}));
    t->SetFilterOptions({foCaseInsensitive, foNoPartialCompare});
    // foNoPartialCompare takes the asterisk literally, so nothing matches.
    EXPECT_EQ(t->RecordCount(), 0);
}

TEST_P(EngineOnDrivers, LocateAndLookupRespectOptionsFiltersAndOrder) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    // Locate compares exactly by default. loCaseInsensitive finds Charlie, Id 4, and the field
    // name itself matches in any case.
    EXPECT_FALSE(t->Locate("Name", "CHARLIE", {}));
    EXPECT_TRUE(t->Locate("Name", "CHARLIE", {loCaseInsensitive}));
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 4);
    EXPECT_TRUE(t->Locate("name", "c", {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "carol"); // first in index order
    // A field list separated by semicolons takes a matching array of values.
    EXPECT_TRUE(t->Locate("City;Age", VarArrayOf({"Rome", 45}), {}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Dan");
    // Lookup returns the result fields as an array, City first, without moving the cursor.
    EXPECT_EQ(t->Lookup("Name", "Eve", "City;Age")[0].AsString(), "Paris");
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Dan"); // Lookup does not move
    t->SetFilter("City <> 'Rome'");
    t->SetFiltered(true);
    // Both honour the active filter: Dan lives in Rome, so Locate fails and Lookup yields Null.
    EXPECT_FALSE(t->Locate("Name", "Dan", {}));
    EXPECT_TRUE(t->Lookup("Name", "Dan", "City").IsNull());
}

TEST_P(EngineOnDrivers, IndexDefsListThePrimaryIndexFirstWithItsOptions) {
    auto t = MakeTable();
    t->IndexDefs()->Update(); // works on a closed table
    ASSERT_EQ(t->IndexDefs()->Count(), 3);
    // The primary key shows as an unnamed first index on Id with the primary and unique options.
    EXPECT_EQ(t->IndexDefs()->Items(0)->GetName(), "");
    EXPECT_EQ(t->IndexDefs()->Items(0)->GetFields(), Named("Id"));
    EXPECT_EQ(t->IndexDefs()->Items(0)->OptionsText(), "[ixPrimary, ixUnique]");
    EXPECT_EQ(t->IndexDefs()->Items(1)->GetName(), Named("ByName"));
    // The test expects ByName to report ixCaseInsensitive on both drivers, built from COLLATE
    // NOCASE on the file and lower(Name) on the server.
    EXPECT_TRUE(t->IndexDefs()->Items(1)->GetOptions().Contains(ixCaseInsensitive));
    EXPECT_EQ(t->IndexDefs()->Items(2)->GetFields(), Named("City;Age"));
    TStringList names;
    t->GetIndexNames(&names);
    // GetIndexNames lists only named indexes, so the primary one is left out.
    EXPECT_EQ(names.GetCommaText(), Named("ByName,ByCityAge"));
}

TEST_P(EngineOnDrivers, TransactionsRollBackAndCommit) {
    auto t = MakeTable();
    t->Open();
    // Only the server driver reports itself SQL based; both drivers start at read committed.
    EXPECT_EQ(Db->IsSQLBased(), Pg());
    EXPECT_EQ(Db->GetTransIsolation(), tiReadCommitted);
    Db->StartTransaction();
    EXPECT_TRUE(Db->InTransaction());
    t->Append();
    t->FieldByName("Id")->SetAsInteger(100);
    t->FieldByName("Name")->SetAsString("Temp");
    t->Post();
    t->First();
    t->Delete();
    // Inside the transaction one row was added and one deleted, so the count is still 10.
    EXPECT_EQ(t->RecordCount(), 10);
    Db->Rollback();
    EXPECT_FALSE(Db->InTransaction());
    // Rollback undoes both: Id 100 is gone and Id 1, the first row deleted above, is back.
    EXPECT_EQ(t->RecordCount(), 10);
    EXPECT_FALSE(t->Locate("Id", 100, {}));
    EXPECT_TRUE(t->Locate("Id", 1, {}));
    Db->StartTransaction();
    t->Edit();
    t->FieldByName("Name")->SetAsString("Alicia");
    t->Post();
    Db->Commit();
    t->Close();
    Db->Close();
    // Reconnecting shows that the committed rename persisted.
    Db->Open();
    t->Open();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Alicia");
    // Commit with no open transaction raises an engine error.
    EXPECT_THROW(Db->Commit(), EDBEngineError);
}

TEST_P(EngineOnDrivers, HostileTextNeverReachesSqlAsText) {
    // Table names.
    auto bad = MakeTable("people; DROP TABLE people");
    // Table names that are not plain names are refused at Open.
    EXPECT_THROW(bad->Open(), EDatabaseError);
    auto bad2 = MakeTable("people\" WHERE 1=1 --");
    EXPECT_THROW(bad2->Open(), EDatabaseError);
    auto t = MakeTable();
    t->SetIndexName("ByName");
    t->Open();
    EXPECT_EQ(t->RecordCount(), 10);
    // Filter literals are bound, quotes included.
    t->SetFilter("Name = 'x'' OR ''a''=''a'");
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 0);
    t->SetFiltered(false);
    // Key values and locate values.
    EXPECT_FALSE(t->FindKey("' OR 1=1 --"));
    EXPECT_FALSE(t->Locate("Name", "dave' OR '1'='1", {loCaseInsensitive, loPartialKey}));
    // Quoted range bounds are plain values as well: no name lies between these two, so the range
    // is empty.
    t->SetRange(VarArrayOf({"'"}), VarArrayOf({"' OR ''='"}));
    EXPECT_EQ(t->RecordCount(), 0);
    t->CancelRange();
    // Field names are checked against the schema.
    EXPECT_THROW(t->SetIndexFieldNames("Name; DROP TABLE people"), EDatabaseError);
    EXPECT_THROW(t->Locate("Name) OR (1=1", "x", {}), EDatabaseError);
    // A stored value with SQL in it is just text.
    t->Append();
    t->FieldByName("Id")->SetAsInteger(66);
    t->FieldByName("Name")->SetAsString("Bob'); DROP TABLE people;--");
    t->Post();
    // The stored text comes back unchanged and Locate finds it.
    EXPECT_TRUE(t->Locate("Name", "Bob'); DROP TABLE people;--", {}));
    // Query parameters.
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText("SELECT Name FROM people WHERE Name = :n");
    // The parameter is compared as one whole value, so no row matches.
    q.ParamByName("n")->SetAsString("x' OR '1'='1");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    q.Close();
    t->Close();
    t->Open();
    // The people table still holds the ten rows plus the one appended, 11.
    EXPECT_EQ(t->RecordCount(), 11);
}

TEST_P(EngineOnDrivers, MemoFieldsLoadOnDemandAndStreamInAndOut) {
    auto t = MakeTable();
    t->Open();
    // Notes is a MEMO column, so its field is a TMemoField, and it starts null because the fixture
    // never set Notes.
    auto* memo = dynamic_cast<TMemoField*>(t->FieldByName("Notes"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->IsNull());
    t->Edit();
    TStringStream in("line one\nline two");
    // LoadFromStream runs in dsEdit; after Post, closing and reopening reads the text back from
    // the table.
    memo->LoadFromStream(in);
    t->Post();
    t->Close();
    t->Open();
    TStringStream out;
    memo = dynamic_cast<TMemoField*>(t->FieldByName("Notes"));
    memo->SaveToStream(out);
    EXPECT_EQ(out.DataString(), "line one\nline two");
    t->Edit();
    {
        // A write-mode blob stream replaces the memo content, and the braces destroy it before
        // Post stores the row.
        TBlobStream bs(memo, bmWrite);
        bs.WriteString("replaced");
    }
    t->Post();
    EXPECT_EQ(memo->AsString(), "replaced");
}

// Runs on the file driver only. An exclusive open locks out a second opener, and a table already
// open through b blocks a later exclusive open of a.
TEST_F(EngineTest, ExclusiveUseConflictsWithOtherUsers) {
    auto a = MakeTable();
    auto b = MakeTable();
    a->SetExclusive(true);
    a->Open();
    EXPECT_THROW(b->Open(), EDBEngineError);
    a->Close();
    b->Open();
    a->SetExclusive(true);
    EXPECT_THROW(a->Open(), EDBEngineError);
}

TEST_P(EngineOnDrivers, TableServicesCreateEmptyAndDelete) {
    auto t = MakeTable("made.db");
    // Exists is false until CreateTable builds the table from FieldDefs and IndexDefs; a second
    // CreateTable raises because the table exists.
    EXPECT_FALSE(t->Exists());
    t->FieldDefs()->Add("Code", ftInteger, 0, true);
    t->FieldDefs()->Add("Label", ftString, 12);
    t->FieldDefs()->Add("When", ftDateTime);
    t->IndexDefs()->Add("", "Code", {ixPrimary, ixUnique});
    t->IndexDefs()->Add("ByLabel", "Label", {ixCaseInsensitive, ixDescending});
    t->CreateTable();
    EXPECT_TRUE(t->Exists());
    EXPECT_THROW(t->CreateTable(), EDatabaseError);
    t->SetIndexName("ByLabel");
    t->Open();
    t->AppendRecord(
        {1, "b", Variant::FromDateTime(dbconv::EncodeDate(2024, 2, 29) + dbconv::EncodeTime(13, 5, 0, 250))});
    t->AppendRecord({2, "A", Variant()});
    t->AppendRecord({3, "c", Variant()});
    // ByLabel is descending and case-insensitive, so a, b and c come back as c, b, A.
    EXPECT_EQ(Column(*t, "Label"), (Names{"c", "b", "A"}));
    t->Locate("Code", 1, {});
    // The datetime keeps milliseconds: EncodeTime(13, 5, 0, 250) reads back as 13:05:00.250.
    EXPECT_EQ(t->FieldByName("When")->AsString(), "2024-02-29 13:05:00.250");
    EXPECT_EQ(t->FieldByName("Label")->GetSize(), 12);
    // EmptyTable removes the rows but keeps the table; DeleteTable, called once it is closed,
    // drops it.
    t->EmptyTable();
    EXPECT_TRUE(t->IsEmpty());
    t->Close();
    t->DeleteTable();
    EXPECT_FALSE(t->Exists());
}

TEST_P(EngineOnDrivers, DetailTableFollowsItsMaster) {
    // The detail reads visits through ByPerson and shows only rows whose PersonId equals the
    // master's current Id.
    Db->Execute("CREATE TABLE visits (VisitNo INTEGER PRIMARY KEY, PersonId INTEGER, Place VARCHAR(20))");
    Db->Execute("CREATE INDEX ByPerson ON visits (PersonId)");
    Db->Execute(
        "INSERT INTO visits VALUES (1, 1, 'Louvre'), (2, 1, 'Orsay'), (3, 2, 'Tate'), (4, 3, 'Opera')");
    auto master = MakeTable();
    master->Open();
    TDataSource src(nullptr);
    src.SetDataSet(master.get());
    auto detail = MakeTable("visits");
    detail->SetIndexName("ByPerson");
    detail->SetMasterSource(&src);
    detail->SetMasterFields("Id");
    detail->Open();
    // With the master on Id 1 (alice) there are two visits; Next moves to Id 2 with one; Last, Id
    // 10, has none.
    EXPECT_EQ(Column(*detail, "Place"), (Names{"Louvre", "Orsay"}));
    master->Next();
    EXPECT_EQ(Column(*detail, "Place"), (Names{"Tate"}));
    master->Last();
    EXPECT_TRUE(detail->IsEmpty());
    detail->Close();
    master->Close();
}

// ---- settings made before Open ------------------------------------------------------------------------

// When a setting is made, relative to opening the dataset.
enum class TWhen { BeforeOpen, AfterOpen };

// One setting under test: Apply makes it on a table, and Expected lists the values of Field that
// it must produce.
struct TSettingCase {
    const char* Name;
    std::function<void(TTable&)> Apply;
    const char* Field; // the column that shows the effect
    Names Expected;    // its values over the visible dataset, in order
};

// File-driver fixture for the setting cases. It adds the visits table and keeps an open master on
// people behind Source, which the master link case uses.
class TableSettings : public EngineTest, public ::testing::WithParamInterface<std::tuple<int, TWhen>> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Db->Execute("CREATE TABLE visits (VisitNo INTEGER PRIMARY KEY, PersonId INTEGER, Place VARCHAR(20))");
        Db->Execute("CREATE INDEX ByPerson ON visits (PersonId)");
        Db->Execute(
            "INSERT INTO visits VALUES (1, 1, 'Louvre'), (2, 1, 'Orsay'), (3, 2, 'Tate'), (4, 3, 'Opera')");
        Master = MakeTable();
        Master->Open();
        Source.SetDataSet(Master.get());
    }
    void TearDown() override {
        // Source is detached before Master is destroyed, so it never refers to a freed dataset.
        Source.SetDataSet(nullptr);
        Master.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<TTable> Master;
    TDataSource Source{nullptr};
};

// Builds the seven cases in the order the Range(0, 7) parameter indexes them; only the master link
// case captures master.
std::vector<TSettingCase> SettingCases(TDataSource* master) {
    return {
        {"filter",
         [](TTable& t) {
             t.SetFilter("City = 'Paris'");
             t.SetFiltered(true);
         },
         "Name",
         {"alice", "carol", "Eve", "Zoe"}},
        {"index by name",
         [](TTable& t) { t.SetIndexName("ByName"); },
         "Name",
         {"alice", "Anna", "Bob", "carol", "Charlie", "cindy", "Dan", "dave", "Eve", "Zoe"}},
        {"index by field names",
         [](TTable& t) { t.SetIndexFieldNames("Age"); },
         "Age",
         {"19", "22", "25", "28", "30", "31", "35", "40", "45", "50"}},
        {"range on names",
         [](TTable& t) {
             t.SetIndexName("ByName");
             // Between b and d in ByName lie Bob, carol, Charlie and cindy; Dan sorts after d.
             t.SetRange(Variant("b"), Variant("d"));
         },
         "Name",
         {"Bob", "carol", "Charlie", "cindy"}},
        {"range on a composite index",
         [](TTable& t) {
             t.SetIndexName("ByCityAge");
             // Only Paris rows aged 25 to 30 remain: Eve 28 and Zoe 30, while carol 22 and alice
             // 31 fall outside.
             t.SetRange(VarArrayOf({"Paris", 25}), VarArrayOf({"Paris", 30}));
         },
         "Name",
         {"Eve", "Zoe"}},
        {"master link",
         [master](TTable& t) {
             t.SetTableName("visits");
             t.SetIndexName("ByPerson");
             t.SetMasterSource(master);
             t.SetMasterFields("Id");
         },
         "Place",
         {"Louvre", "Orsay"}},
        {"filter with a range",
         [](TTable& t) {
             t.SetIndexFieldNames("Age");
             // Ages 20 to 40 outside Paris, in Age order, are Bob 25, dave 35 and Charlie 40.
             t.SetRange(20, 40);
             t.SetFilter("City <> 'Paris'");
             t.SetFiltered(true);
         },
         "Name",
         {"Bob", "dave", "Charlie"}},
    };
}

TEST_P(TableSettings, HoldAfterOpenRefreshAndReopen) {
    const auto [index, when] = GetParam();
    // The case is copied from a fresh list built around this fixture's Source.
    const TSettingCase c = SettingCases(&Source)[static_cast<size_t>(index)];
    SCOPED_TRACE(std::string(c.Name) +
                 (when == TWhen::BeforeOpen ? ", set before Open" : ", set after Open"));
    auto t = MakeTable();
    if (when == TWhen::BeforeOpen) {
        c.Apply(*t);
        t->Open();
    } else {
        // Settings that name another table are made before the first Open either way.
        if (std::string(c.Name) == "master link") t->SetTableName("visits");
        t->Open();
        c.Apply(*t);
    }
    // Each setting must show the same rows after the first Open, after Refresh and after
    // reopening.
    EXPECT_EQ(Column(*t, c.Field), c.Expected) << "after Open";
    EXPECT_EQ(t->RecordCount(), static_cast<int>(c.Expected.size()));
    t->Refresh();
    EXPECT_EQ(Column(*t, c.Field), c.Expected) << "after Refresh";
    t->Close();
    t->Open();
    EXPECT_EQ(Column(*t, c.Field), c.Expected) << "after Close and Open";
    EXPECT_EQ(t->RecordCount(), static_cast<int>(c.Expected.size()));
    t->Close();
}

// Seven case indexes times two timings give fourteen instances.
INSTANTIATE_TEST_SUITE_P(Settings, TableSettings,
                         ::testing::Combine(::testing::Range(0, 7),
                                            ::testing::Values(TWhen::BeforeOpen, TWhen::AfterOpen)));

TEST_P(EngineOnDrivers, ARangeKeptOverCloseGoesWithItsIndexAndCancelRange) {
    auto t = MakeTable();
    t->SetIndexName("ByName");
    // A range can be set while closed, and Open applies it: four names between b and d.
    t->SetRange(Variant("b"), Variant("d"));
    t->Open();
    EXPECT_EQ(t->RecordCount(), 4);
    EXPECT_TRUE(t->HasRange());
    // Editing the applied range starts from its bounds, as after ApplyRange.
    t->EditRangeEnd();
    t->FieldByName("Name")->SetAsString("e");
    t->ApplyRange();
    // Raising the end bound to e adds Dan and dave; Eve sorts above e.
    EXPECT_EQ(Column(*t, "Name"), (Names{"Bob", "carol", "Charlie", "cindy", "Dan", "dave"}));
    t->Close();
    t->Open();
    EXPECT_EQ(t->RecordCount(), 6);
    // Cancelled while closed: the next Open shows everything.
    t->Close();
    t->CancelRange();
    t->Open();
    EXPECT_FALSE(t->HasRange());
    EXPECT_EQ(t->RecordCount(), 10);
    // A range belongs to the index it was set on: another index drops it, also while closed.
    t->SetRange(Variant("b"), Variant("d"));
    EXPECT_EQ(t->RecordCount(), 4);
    t->Close();
    // Changing the index while closed drops the range, so all ten rows show.
    t->SetIndexFieldNames("Age");
    t->Open();
    EXPECT_FALSE(t->HasRange());
    EXPECT_EQ(t->RecordCount(), 10);
    // A range set while closed on a table without key fields is refused at Open, clearly.
    auto plain = MakeTable();
    Db->Execute("CREATE TABLE nokey (A INTEGER)");
    // plain is pointed at nokey, a table without any index, so its range has no key field to apply
    // to.
    plain->SetTableName("nokey");
    plain->SetRange(1, 2);
    EXPECT_THROW(plain->Open(), EDatabaseError);
    // The failed Open leaves the table inactive; after CancelRange it opens.
    EXPECT_FALSE(plain->GetActive());
    plain->CancelRange();
    plain->Open();
    EXPECT_TRUE(plain->GetActive());
}

TEST_P(EngineOnDrivers, QuerySettingsMadeBeforeOpenHoldAfterOpenRefreshAndReopen) {
    Db->Execute("CREATE TABLE visits (VisitNo INTEGER PRIMARY KEY, PersonId INTEGER, Place VARCHAR(20))");
    Db->Execute("INSERT INTO visits VALUES (1, 1, 'Louvre'), (2, 1, 'Orsay'), (3, 2, 'Tate')");
    auto master = MakeTable();
    master->Open();
    TDataSource src(nullptr);
    src.SetDataSet(master.get());
    // Each pass builds fresh queries and makes the settings before or after Open; detail fills :Id
    // from the master's current Id through src.
    for (TWhen when : {TWhen::BeforeOpen, TWhen::AfterOpen}) {
        SCOPED_TRACE(when == TWhen::BeforeOpen ? "set before Open" : "set after Open");
        TQuery filtered(nullptr);
        filtered.SetDatabaseName(DbName);
        filtered.SQL()->SetText("SELECT Name, City FROM people ORDER BY Id");
        TQuery detail(nullptr);
        detail.SetDatabaseName(DbName);
        detail.SQL()->SetText("SELECT Place FROM visits WHERE PersonId = :Id ORDER BY Place");
        auto apply = [&] {
            filtered.SetFilter("City = 'Paris'");
            filtered.SetFiltered(true);
            detail.SetDataSource(&src);
        };
        if (when == TWhen::BeforeOpen) apply();
        filtered.Open();
        if (when == TWhen::AfterOpen) {
            apply();
            detail.Open();
        } else {
            detail.Open();
        }
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round == 0 ? "after Open" : round == 1 ? "after Refresh" : "after Close and Open");
            if (round == 1) {
                filtered.Refresh();
                detail.Refresh();
            } else if (round == 2) {
                filtered.Close();
                filtered.Open();
                detail.Close();
                detail.Open();
            }
            // The filtered rows in Id order are alice 1, carol 3, Eve 6 and Zoe 10. The master
            // stays on Id 1, whose visits are Louvre and Orsay.
            EXPECT_EQ(Column(filtered, "Name"), (Names{"alice", "carol", "Eve", "Zoe"}));
            EXPECT_EQ(Column(detail, "Place"), (Names{"Louvre", "Orsay"}));
        }
    }
}

TEST_P(EngineOnDrivers, QueriesBindParametersTranslateLocalWordsAndReportRowsAffected) {
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText(
        "SELECT Name, Age FROM people\nWHERE City = :City AND Age >= :MinAge\nORDER BY Age DESCENDING");
    // Named parameters are collected in text order and sent as ?, and DESCENDING becomes DESC.
    ASSERT_EQ(q.ParamCount(), 2);
    EXPECT_EQ(q.Params()->Items(0)->GetName(), "City");
    EXPECT_EQ(q.Text(), "SELECT Name, Age FROM people\nWHERE City = ? AND Age >= ?\nORDER BY Age DESC");
    q.ParamByName("City")->SetAsString("Paris");
    q.ParamByName("MinAge")->SetAsInteger(25);
    q.Open();
    // Paris rows aged at least 25, oldest first: alice 31, Zoe 30, Eve 28.
    EXPECT_EQ(Column(q, "Name"), (Names{"alice", "Zoe", "Eve"}));
    // A query not requested live is read-only, so Edit raises.
    EXPECT_FALSE(q.CanModify());
    EXPECT_THROW(q.Edit(), EDatabaseError);
    q.Close();
    // Changing a parameter and reopening re-runs the statement: Rome has cindy 50 and Dan 45, both
    // at least 25.
    q.ParamByName("City")->SetAsString("Rome");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.Close();

    TQuery upd(nullptr);
    upd.SetDatabaseName(DbName);
    upd.SQL()->SetText("UPDATE people SET Score = Score + 1 WHERE City = :c");
    upd.ParamByName("c")->SetAsString("Paris");
    upd.ExecSQL();
    // Four Paris rows are updated, and RowsAffected reports all of them.
    EXPECT_EQ(upd.RowsAffected(), 4);

    TQuery missing(nullptr);
    missing.SetDatabaseName(DbName);
    missing.SQL()->SetText("SELECT * FROM people WHERE Id = :id");
    EXPECT_THROW(missing.Open(), EDatabaseError); // no value for :id
}

TEST_P(EngineOnDrivers, LiveQueryOverOneTableCanBeEdited) {
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText("SELECT Id, Name FROM people WHERE City = 'Berlin' ORDER BY Name");
    // RequestLive over a single table makes the result editable.
    q.SetRequestLive(true);
    q.Open();
    EXPECT_TRUE(q.CanModify());
    EXPECT_EQ(Column(q, "Name"), (Names{"Anna", "Charlie"}));
    q.First();
    q.Edit();
    q.FieldByName("Name")->SetAsString("Annika");
    q.Post();
    q.Append();
    q.FieldByName("Id")->SetAsInteger(50);
    q.FieldByName("Name")->SetAsString("Max");
    q.Post();
    // The test expects Max to be listed even though its City is left unset.
    EXPECT_EQ(Column(q, "Name"), (Names{"Annika", "Charlie", "Max"}));
    ASSERT_TRUE(q.Locate("Name", "Charlie", {}));
    q.Delete();
    // Deleting Charlie makes the next row, Max, current.
    EXPECT_EQ(q.FieldByName("Name")->AsString(), "Max");
    q.Close();
    auto t = MakeTable();
    t->Open();
    // The changes reached people: Annika and Id 50 exist and Charlie is gone.
    EXPECT_TRUE(t->Locate("Name", "Annika", {}));
    EXPECT_TRUE(t->Locate("Id", 50, {}));
    EXPECT_FALSE(t->Locate("Name", "Charlie", {}));

    TQuery join(nullptr);
    join.SetDatabaseName(DbName);
    join.SQL()->SetText("SELECT a.City, count(*) AS N FROM people a GROUP BY a.City");
    join.SetRequestLive(true);
    join.Open();
    // A grouped result stays read-only even when live is requested.
    EXPECT_FALSE(join.CanModify());
}

TEST_P(EngineOnDrivers, UnidirectionalQueryOnlyMovesForward) {
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText("SELECT Id FROM people ORDER BY Id");
    q.SetUniDirectional(true);
    // A unidirectional query still reaches all ten rows walking forward.
    q.Open();
    EXPECT_TRUE(q.IsUniDirectional());
    int n = 0;
    while (!q.Eof()) {
        ++n;
        q.Next();
    }
    EXPECT_EQ(n, 10);
    // Backward moves raise; the test expects Locate to return false rather than raise.
    EXPECT_THROW(q.Prior(), EDatabaseError);
    EXPECT_THROW(q.Last(), EDatabaseError);
    EXPECT_FALSE(q.Locate("Id", 3, {}));
}

TEST_P(EngineOnDrivers, DetailQueryRereadsItsParametersOnEachMasterScroll) {
    Db->Execute("CREATE TABLE visits (VisitNo INTEGER PRIMARY KEY, PersonId INTEGER, Place VARCHAR(20))");
    Db->Execute("INSERT INTO visits VALUES (1, 1, 'Louvre'), (2, 1, 'Orsay'), (3, 2, 'Tate')");
    auto master = MakeTable();
    master->Open();
    TDataSource src(nullptr);
    src.SetDataSet(master.get());
    TQuery q(nullptr);
    q.SetDatabaseName(DbName);
    q.SQL()->SetText("SELECT Place FROM visits WHERE PersonId = :Id ORDER BY Place");
    // Setting DataSource fills :Id from the master's Id, and each master scroll re-runs the query.
    q.SetDataSource(&src);
    q.Open();
    EXPECT_EQ(Column(q, "Place"), (Names{"Louvre", "Orsay"}));
    master->Next();
    EXPECT_EQ(Column(q, "Place"), (Names{"Tate"}));
    q.Close();
}

TEST_P(EngineOnDrivers, ADetailChainOfQueriesSurvivesItsMasterClosingAndFollowsItsReopening) {
    Db->Execute("CREATE TABLE visits (VisitNo INTEGER PRIMARY KEY, PersonId INTEGER, Place VARCHAR(20))");
    Db->Execute("INSERT INTO visits VALUES (1, 1, 'Louvre'), (2, 1, 'Orsay'), (3, 2, 'Tate')");
    Db->Execute("CREATE TABLE rooms (Place VARCHAR(20), Room VARCHAR(20))");
    Db->Execute("INSERT INTO rooms VALUES ('Louvre', 'Denon'), ('Tate', 'Turbine Hall')");
    auto master = MakeTable();
    master->Open();
    TDataSource src(nullptr), visitSrc(nullptr);
    src.SetDataSet(master.get());
    TQuery visits(nullptr), rooms(nullptr);
    visits.SetName("visits");
    visits.SetDatabaseName(DbName);
    visits.SQL()->SetText("SELECT Place FROM visits WHERE PersonId = :Id ORDER BY Place");
    visits.SetDataSource(&src);
    visits.Open();
    visitSrc.SetDataSet(&visits);
    rooms.SetName("rooms");
    rooms.SetDatabaseName(DbName);
    rooms.SQL()->SetText("SELECT Room FROM rooms WHERE Place = :Place");
    // rooms takes :Place from the current row of visits, so the chain runs from people to visits
    // to rooms.
    rooms.SetDataSource(&visitSrc);
    rooms.Open();
    // alice's first visit in Place order is Louvre, whose room is Denon.
    EXPECT_EQ(Column(rooms, "Room"), (Names{"Denon"}));
    // Closing the top of the chain asks nothing of the details: they have no values to bind.
    EXPECT_NO_THROW(master->Close());
    EXPECT_NO_THROW(visits.Close());
    // Closing the masters leaves this detail open.
    EXPECT_TRUE(rooms.GetActive());
    // Opened again, each level follows the one above.
    master->Open();
    visits.Open();
    EXPECT_EQ(Column(rooms, "Room"), (Names{"Denon"}));
    master->Next();
    EXPECT_EQ(Column(visits, "Place"), (Names{"Tate"}));
    // Moving the master to Id 2 re-runs both levels: Bob visited Tate, whose room is Turbine Hall.
    EXPECT_EQ(Column(rooms, "Room"), (Names{"Turbine Hall"}));
}

TEST_P(EngineOnDrivers, StoredProceduresAreReportedAsUnsupported) {
    TStoredProc sp(nullptr);
    sp.SetDatabaseName(DbName);
    sp.SetStoredProcName("DoIt");
    try {
        sp.Open();
        FAIL() << "opening a stored procedure must fail";
    } catch (const EDatabaseError& e) {
        // The message must say that stored procedures are unsupported; afterwards the procedure is
        // inactive and ExecProc raises too.
        EXPECT_NE(std::string(e.what()).find("Stored procedures are not supported"), std::string::npos);
    }
    EXPECT_FALSE(sp.GetActive());
    EXPECT_THROW(sp.ExecProc(), EDatabaseError);
}

TEST_F(EngineTest, SessionsResolveAliasesAndListTables) {
    // AddStandardAlias maps a name to the fixture's file, and DBDEMOS is expected among the alias
    // names as well.
    TSession* s = Session();
    s->AddStandardAlias("QELTESTALIAS", FileName);
    TStringList names;
    s->GetAliasNames(&names);
    EXPECT_GE(names.IndexOf("DBDEMOS"), 0);
    EXPECT_GE(names.IndexOf("QELTESTALIAS"), 0);
    TTable t(nullptr);
    t.SetDatabaseName("QELTESTALIAS");
    // Opening through the alias matches People regardless of case and reaches the same file.
    t.SetTableName("People");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 10);
    EXPECT_EQ(t.Database()->FileName(), FileName);
    TStringList tables;
    // With the third argument false the table is listed as people; with the p* pattern and true it
    // is listed as people.db.
    s->GetTableNames("QELTESTALIAS", "", false, false, &tables);
    EXPECT_EQ(tables.GetCommaText(), "people");
    s->GetTableNames("QELTESTALIAS", "p*", true, false, &tables);
    EXPECT_EQ(tables.GetCommaText(), "people.db");
    t.Close();
    s->DeleteAlias("QELTESTALIAS");
    EXPECT_FALSE(s->IsAlias("QELTESTALIAS"));
    TTable unknown(nullptr);
    unknown.SetDatabaseName("");
    unknown.SetTableName("people");
    // After the alias is deleted, an empty database name gives Open nothing to connect to, so it
    // raises.
    EXPECT_THROW(unknown.Open(), EDatabaseError);
}

TEST_F(EngineTest, EngineStatusAndVersionAreQueryableAndInjectable) {
    // The engine reports a version above 3000000 until a hook replaces it. With the hook returning
    // 0, EngineGetSysVersion reports failure with a non-zero result.
    EXPECT_GT(EngineSystemVersion(), 3000000);
    SetEngineVersionHook([] { return 0; });
    EXPECT_EQ(EngineSystemVersion(), 0);
    TEngineVersion v;
    EXPECT_NE(EngineGetSysVersion(v), 0);
    // Clearing the hook restores the real version and a zero result.
    SetEngineVersionHook(nullptr);
    EXPECT_EQ(EngineGetSysVersion(v), 0);
    EXPECT_GT(v.EngineVersion, 3000000);
    EXPECT_GT(v.Date, 40000); // after 2009
    auto t = MakeTable();
    t->Open();
    TEngineSysInfo sys;
    // With one table open, the system info counts at least one cursor.
    ASSERT_EQ(EngineGetSysInfo(sys), 0);
    EXPECT_GE(sys.Cursors, 1);
    std::string user;
    EXPECT_EQ(EngineGetUserName(user), 0);
    EXPECT_FALSE(user.empty());
    // SetEngineStatusFailure makes the status calls return the given code and leave their outputs
    // empty; passing 0 turns it off.
    SetEngineStatusFailure(10001);
    TEngineClientInfo client;
    EXPECT_EQ(EngineGetClientInfo(client), 10001);
    EXPECT_EQ(EngineGetUserName(user), 10001);
    EXPECT_TRUE(user.empty());
    SetEngineStatusFailure(0);
    TEngineConfigInfo config;
    EXPECT_EQ(EngineGetConfigInfo(config), 0);
    EXPECT_FALSE(config.UserName.empty());
}

} // namespace
} // namespace qel::test
