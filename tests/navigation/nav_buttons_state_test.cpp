// Which of the eighteen navigation buttons are enabled, for each dataset state, on real engine tables.
#include <functional>

#include "navigation/nav_toolbar.h"
#include "platform/engine/query.h"
#include "tests/navigation/nav_buttons_fixture.h"

namespace qel {
namespace {

using test::NavButtonsTest;

//                      F P N L J J   D I A D E C P R E   S C R
//                      i r e a F B   e n p u d a o e m   t o o
//                      r e x s w a   l s p p i n s f p   a m l
const char kClosed[] = "000000"
                       "000000000"
                       "000";

struct StateCase {
    const char* Name;
    // Makes and opens the dataset, brings it into the state; returns i
    std::function<TDataSet*()> Setup;
    std::string Expected;
};

TEST_F(NavButtonsTest, EnabledStateTable) {
    Db->Execute("CREATE TABLE nobody (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(30))");
    auto table = [&](const char* name) {
        TTable* tb = NewTable(name);
        Source->SetDataSet(tb);
        return tb;
    };
    auto openAt = [&](int moves) {
        TTable* tb = table("people");
        tb->Open();
        if (moves < 0)
            tb->Last();
        else
            tb->MoveBy(moves);
        return tb;
    };
    auto startTransaction = [&](TTable* tb) {
        // Through the button itself: the transaction state changes without a data event, the
        // button's refresh of the dataset tells every button.
        ClickControl(Start, 5, 5);
        EXPECT_TRUE(Db->InTransaction());
        return tb;
    };
    const StateCase cases[] = {
        {"closed", [&]() { return table("people"); }, kClosed},
        {"empty",
         [&]() {
             TTable* tb = table("nobody");
             tb->Open();
             return tb;
         },
         "000000"
         "011010010"
         "000"},
        {"first", [&]() { return openAt(0); },
         "001110"
         "111110010"
         "000"},
        {"middle", [&]() { return openAt(3); },
         "111111"
         "111110010"
         "000"},
        {"last", [&]() { return openAt(-1); },
         "110001"
         "111110010"
         "000"},
        {"edit at the first record",
         [&]() {
             TTable* tb = openAt(0);
             tb->Edit();
             return tb;
         },
         "001110"
         "111101110"
         "000"},
        {"insert at the first record",
         [&]() {
             TTable* tb = openAt(0);
             tb->Insert();
             return tb;
         },
         "001110"
         "100101110"
         "000"},
        {"set-key in the middle",
         [&]() {
             TTable* tb = table("people");
             tb->SetIndexName("ByName");
             tb->Open();
             tb->MoveBy(3);
             tb->SetKey();
             return tb;
         },
         "111111"
         "111101110"
         "000"},
        {"unidirectional query in the middle",
         [&]() {
             auto* q = new TQuery(Form);
             q->SetDatabaseName(DbName);
             q->SQL()->SetText("SELECT * FROM people");
             q->SetUniDirectional(true);
             Source->SetDataSet(q);
             q->Open();
             q->Next();
             return q;
         },
         "101010"
         "000000000"
         "000"},
        {"read-only table in the middle",
         [&]() {
             TTable* tb = table("people");
             tb->SetReadOnly(true);
             tb->Open();
             tb->MoveBy(3);
             return tb;
         },
         "111111"
         "000000000"
         "000"},
        {"exclusive table in the middle",
         [&]() {
             TTable* tb = table("people");
             tb->SetExclusive(true);
             tb->Open();
             tb->MoveBy(3);
             return tb;
         },
         "111111"
         "111110011"
         "000"},
        {"exclusive table while editing",
         [&]() {
             TTable* tb = table("people");
             tb->SetExclusive(true);
             tb->Open();
             tb->MoveBy(3);
             tb->Edit();
             return tb;
         },
         "111111"
         "111101110"
         "000"},
        {"read-committed, before a transaction",
         [&]() {
             Db->SetTransIsolation(tiReadCommitted);
             return openAt(3);
         },
         "111111"
         "111110010"
         "000"},
        {"read-committed, in a transaction started elsewhere",
         [&]() {
             Db->SetTransIsolation(tiReadCommitted);
             TTable* tb = openAt(3);
             Db->StartTransaction();
             tb->Refresh();
             return tb;
         },
         "111111"
         "111110010"
         "000"},
        {"dirty-read, before a transaction",
         [&]() {
             Db->SetTransIsolation(tiDirtyRead);
             return openAt(3);
         },
         "111111"
         "111110010"
         "100"},
        {"dirty-read, after the start button",
         [&]() {
             Db->SetTransIsolation(tiDirtyRead);
             return startTransaction(openAt(3));
         },
         "111111"
         "111110010"
         "011"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDataSet* ds = c.Setup();
        ProcessMessages();
        EXPECT_EQ(EnabledStates(), c.Expected);
        // The next case starts from nothing: no dataset, no transaction, no exclusive hold.
        Source->SetDataSet(nullptr);
        EXPECT_EQ(EnabledStates(), kClosed);
        if (Db->InTransaction()) Db->Rollback();
        delete ds;
        Db->SetTransIsolation(tiReadCommitted);
    }
}

TEST_F(NavButtonsTest, ButtonsFollowMovesEditsAndClosing) {
    TTable* t = NewTable();
    Source->SetDataSet(t);
    EXPECT_EQ(EnabledStates(), kClosed);
    t->Open();
    EXPECT_EQ(EnabledStates(), "001110111110010000");
    t->Next();
    EXPECT_EQ(EnabledStates(), "111111111110010000");
    t->Last();
    EXPECT_EQ(EnabledStates(), "110001111110010000");
    t->Append();
    EXPECT_EQ(EnabledStates().substr(6, 9), "100101110");
    t->Cancel();
    EXPECT_EQ(EnabledStates().substr(6, 9), "111110010");
    t->Close();
    EXPECT_EQ(EnabledStates(), kClosed);
    // A button taken out of its container is disabled; put back, it takes the container's datase
    t->Open();
    Next->SetParent(Form);
    EXPECT_FALSE(Next->GetEnabled());
    EXPECT_EQ(Next->NavContainer(), nullptr);
    Next->SetParent(Panel);
    EXPECT_EQ(Next->Dataset(), t);
    EXPECT_TRUE(Next->GetEnabled());
    // A freed dataset leaves no button holding i
    delete t;
    for (TqelCustomnpBtn* b : Buttons) {
        EXPECT_EQ(b->Dataset(), nullptr) << b->ClassName();
        EXPECT_EQ(b->Adapter(), nullptr) << b->ClassName();
        EXPECT_FALSE(b->GetEnabled()) << b->ClassName();
    }
}

TEST_F(NavButtonsTest, AnActiveFieldButtonFollowsTheContainersField) {
    auto* b = new TqelnpActiveFieldBtn(Form);
    TTable* t = NewTable();
    Source->SetDataSet(t);
    t->Open();
    Panel->SetActiveField(t->FieldByName("City"));
    EXPECT_FALSE(Panel->GetAutoField());
    b->SetParent(Panel);
    // Placed: it switches the container's AutoField on and takes its dataset and field.
    EXPECT_TRUE(Panel->GetAutoField());
    EXPECT_EQ(b->Dataset(), t);
    EXPECT_EQ(b->GetActiveField(), t->FieldByName("City"));
    Panel->SetActiveField(t->FieldByName("Name"));
    EXPECT_EQ(b->GetActiveField(), t->FieldByName("Name"));
    Panel->SetActiveField(nullptr);
    EXPECT_EQ(b->GetActiveField(), nullptr);
    Panel->SetActiveField(t->FieldByName("Age"));
    // The field freed with its dataset leaves nothing behind.
    delete t;
    EXPECT_EQ(b->GetActiveField(), nullptr);
    EXPECT_EQ(b->Dataset(), nullptr);
    // The same on a navigation toolbar.
    auto* bar = new TqelNavToolbar(Form);
    bar->SetParent(Form);
    EXPECT_FALSE(bar->GetAutoField());
    b->SetParent(bar);
    EXPECT_TRUE(bar->GetAutoField());
    EXPECT_EQ(b->NavContainer(), bar);
}

} // namespace
} // namespace qel
