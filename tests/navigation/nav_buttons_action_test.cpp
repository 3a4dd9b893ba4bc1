// What the navigation buttons do when clicked: scripted confirmations, duplicating a record with dates,
// memo and picture, transactions on the demonstration database, glyphs and form files.
#include <cmath>
#include <filesystem>
#include <memory>

#include "navigation/nav_glyphs.h"
#include "platform/controls/dialogs.h"
#include "platform/core/filer.h"
#include "platform/core/formatsettings.h"
#include "platform/core/streams.h"
#include "platform/data/db_errors.h"
#include "platform/data/variant.h"
#include "platform/engine/query.h"
#include "platform/graphics/bitmap.h"
#include "qel_demo_db_path.h"
#include "tests/navigation/nav_buttons_fixture.h"

namespace qel {
namespace {

using test::NavButtonsTest;

// Counts through a separate query on the same database, so the number is what the database holds,
// not what a dataset has buffered. `table` is pasted into the SQL as is, which lets callers append
// a WHERE clause.
int RowCount(TDatabase& db, const std::string& table) {
    TQuery q(nullptr);
    q.SetDatabaseName(db.GetDatabaseName());
    q.SQL()->SetText("SELECT COUNT(*) AS N FROM " + table);
    q.Open();
    return static_cast<int>(q.FieldByName("N")->AsInteger());
}

struct Asked {
    std::string Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
};

class NavActionTest : public NavButtonsTest {
protected:
    // Answers every message dialog with `answer`, remembering what was asked.
    void Answer(int answer) {
        // Replaces any earlier hook, so a later call changes the answer. Requests other than
        // message dialogs are not handled here and get -1. Each message dialog is recorded and
        // answered with `answer`.
        SetDialogHook([this, answer](TDialogRequest& r) {
            if (r.Kind != "MessageDlg") return -1;
            Questions.push_back({r.Text, r.Type, r.Buttons});
            return answer;
        });
    }
    std::vector<Asked> Questions;
};

TEST_F(NavActionTest, ScriptedConfirmations) {
    struct Case {
        const char* Name;
        bool EmptyButton; // else the delete button
        bool Confirm;
        int Answer;
        bool Asks;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        std::string Text;
        int RowsAfter; // of 10
    };
    const TMsgDlgButtons yesNo{mbYes, mbNo};
    const std::string emptyText = "This will delete all records from p2. Are you sure you want to continue?";
    // Traced: "delete, OK" asks "Delete record?" and removes one of 10 rows, and "empty, Yes"
    // removes all of them. An unconfirmed button acts without asking, and any answer other than OK
    // or Yes leaves the rows as they were.
    const Case cases[] = {
        {"delete, Cancel", false, true, mrCancel, true, mtConfirmation, mbOKCancel, "Delete record?", 10},
        {"delete, OK", false, true, mrOk, true, mtConfirmation, mbOKCancel, "Delete record?", 9},
        {"delete, unconfirmed", false, false, mrCancel, false, mtCustom, {}, "", 9},
        {"empty, No", true, true, mrNo, true, mtWarning, yesNo, emptyText, 10},
        {"empty, Cancel", true, true, mrCancel, true, mtWarning, yesNo, emptyText, 10},
        {"empty, Yes", true, true, mrYes, true, mtWarning, yesNo, emptyText, 0},
        {"empty, unconfirmed", true, false, mrNo, false, mtCustom, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // p2 is rebuilt from people for each case, so every case starts from 10 rows.
        Db->Execute("DROP TABLE IF EXISTS p2");
        Db->Execute("CREATE TABLE p2 AS SELECT * FROM people");
        TTable* t = NewTable("p2");
        t->SetExclusive(true);
        Source->SetDataSet(t);
        t->Open();
        ASSERT_EQ(RowCount(*Db, "p2"), 10);
        // The delete button unless the case is about emptying; only the button under test gets its
        // Confirm set.
        TqelCustomnpBtn* b = Delete;
        if (c.EmptyButton) {
            Empty->SetConfirm(c.Confirm);
            b = Empty;
        } else {
            Delete->SetConfirm(c.Confirm);
        }
        Questions.clear();
        Answer(c.Answer);
        ASSERT_TRUE(b->GetEnabled());
        ClickControl(b, 5, 5);
        // Exactly one question when confirming, none otherwise.
        ASSERT_EQ(Questions.size(), c.Asks ? 1u : 0u);
        if (c.Asks) {
            EXPECT_EQ(Questions[0].Text, c.Text);
            EXPECT_EQ(Questions[0].Type, c.Type);
            EXPECT_EQ(Questions[0].Buttons, c.Buttons);
        }
        // Checked both in the database and in the dataset, so the dataset must show the change
        // too.
        EXPECT_EQ(RowCount(*Db, "p2"), c.RowsAfter);
        EXPECT_EQ(t->RecordCount(), c.RowsAfter);
        // The source is detached before the table is freed, so it never refers to a freed dataset.
        Source->SetDataSet(nullptr);
        delete t;
    }
}

TEST_F(NavActionTest, TheTableNameReplacesTheFirstPlaceholderInAnyCase) {
    TTable* t = NewTable();
    t->SetExclusive(true);
    Source->SetDataSet(t);
    t->Open();
    const struct {
        const char* Msg;
        // The first "%t" or "%T" becomes the table name and any later one stays. "%%t" gives
        // "%people" because the match starts at the second percent sign, and a lone "%" is left
        // alone.
        const char* Shown;
    } cases[] = {
        {"Empty %t?", "Empty people?"},
        {"Empty %T?", "Empty people?"},
        {"%T and %t", "people and %t"},
        {"no placeholder", "no placeholder"},
        {"100%", "100%"},
        {"%%t", "%people"},
    };
    for (const auto& c : cases) {
        Empty->SetConfirmMsg(c.Msg);
        EXPECT_EQ(Empty->ConfirmText(), c.Shown) << c.Msg;
    }
    // What the question shows is that text.
    Empty->SetConfirmMsg("Really empty %T?");
    // Answering No still shows the question text but deletes nothing.
    Answer(mrNo);
    ClickControl(Empty, 5, 5);
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text, "Really empty people?");
    EXPECT_EQ(t->RecordCount(), 10);
}

TEST_F(NavActionTest, TransactionQuestionsAndAnswers) {
    Db->SetTransIsolation(tiDirtyRead);
    TTable* t = NewTable();
    Source->SetDataSet(t);
    t->Open();
    Answer(mrCancel);
    // Starting a transaction asks nothing, even though the hook would answer Cancel.
    ClickControl(Start, 5, 5);
    EXPECT_TRUE(Db->InTransaction());
    EXPECT_TRUE(Questions.empty()); // starting never asks
    // Without confirmation, the deletion happens at once, inside the transaction.
    Delete->SetConfirm(false);
    ClickControl(Delete, 5, 5);
    EXPECT_EQ(t->RecordCount(), 9);
    // Rollback asks by default; Cancel keeps the transaction and the deletion.
    ClickControl(Rollback, 5, 5);
    // Rollback asks this by default; the answer is Cancel, so the transaction and the deletion
    // both remain.
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text, "Undo all changes in this transaction?");
    EXPECT_EQ(Questions[0].Type, mtConfirmation);
    EXPECT_EQ(Questions[0].Buttons, mbOKCancel);
    EXPECT_TRUE(Db->InTransaction());
    EXPECT_EQ(t->RecordCount(), 9);
    // Commit does not ask by default; with Confirm it asks, and Cancel keeps the transaction.
    Commit->SetConfirm(true);
    // Commit asks only with Confirm set; the Cancel answer still in place keeps the transaction
    // open.
    ClickControl(Commit, 5, 5);
    ASSERT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Questions[1].Text, "Commit all changes in this transaction?");
    EXPECT_EQ(Questions[1].Buttons, mbOKCancel);
    EXPECT_TRUE(Db->InTransaction());
    // OK rolls back and the dataset shows the row again; the buttons follow.
    Answer(mrOk);
    // The hook now answers OK, so the rollback goes through and the dataset shows ten rows again.
    ClickControl(Rollback, 5, 5);
    EXPECT_FALSE(Db->InTransaction());
    EXPECT_EQ(t->RecordCount(), 10);
    // Outside a transaction, of these three buttons only Start is enabled.
    EXPECT_TRUE(Start->GetEnabled());
    EXPECT_FALSE(Commit->GetEnabled());
    EXPECT_FALSE(Rollback->GetEnabled());
    // A committed deletion stays.
    ClickControl(Start, 5, 5);
    // Delete's confirmation is still off; Commit's is turned off too, and the committed deletion
    // stays in the database.
    ClickControl(Delete, 5, 5);
    Commit->SetConfirm(false);
    ClickControl(Commit, 5, 5);
    EXPECT_FALSE(Db->InTransaction());
    EXPECT_EQ(RowCount(*Db, "people"), 9);
}

TEST_F(NavActionTest, RollbackDropsAPendingEditInsteadOfPostingIt) {
    Db->SetTransIsolation(tiDirtyRead);
    TTable* t = NewTable();
    Source->SetDataSet(t);
    t->Open();
    ClickControl(Start, 5, 5);
    // An edit is left pending inside the transaction.
    t->Edit();
    t->FieldByName("Name")->SetAsString("changed");
    Rollback->SetConfirm(false);
    ClickControl(Rollback, 5, 5);
    // Rolling back cancels the pending edit, so the changed name never reaches the database.
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(RowCount(*Db, "people WHERE Name = 'changed'"), 0);
}

TEST(NavDemoDatabase, ARollbackThroughTheButtonsOnTheDemonstrationDatabase) {
    ControlsTestScope scope;
    const std::string file = test::TempDir() + "/nav_demo_copy.db";
    // Works on a copy in the temporary directory, so the demonstration database file itself is
    // never changed.
    std::filesystem::copy_file(QEL_DEMO_DB_PATH, file, std::filesystem::copy_options::overwrite_existing);
    {
        // Declared inside the block, so the database is gone before the copy is removed at the
        // end.
        TDatabase db(nullptr);
        db.SetDatabaseName("NAVDEMO");
        // The copy is reached through PATH under the alias that the table below also names.
        db.GetParams()->Add("PATH=" + file);
        db.SetTransIsolation(tiDirtyRead);
        db.Open();
        TForm* form = scope.NewForm();
        auto* panel = new TqelNavPanel(form);
        panel->SetParent(form);
        auto* source = new TDataSource(form);
        panel->SetDataSource(source);
        auto* start = new TqelnpSQLStartTrans(form);
        auto* del = new TqelnpDelete(form);
        auto* rollback = new TqelnpSQLRollback(form);
        int left = 0;
        // The three buttons are laid 30 pixels apart inside the panel.
        for (TControl* b : std::initializer_list<TControl*>{start, del, rollback}) {
            b->SetLeft(left);
            left += 30;
            b->SetParent(panel);
        }
        auto* t = new TTable(form);
        t->SetDatabaseName("NAVDEMO");
        t->SetTableName("customer");
        source->SetDataSet(t);
        form->Show();
        t->Open();
        scope.ProcessMessages();
        // Taken from the database before any deletion, together with the first company, to check
        // later that the first record came back.
        const int before = RowCount(db, "customer");
        const std::string firstCompany = t->FieldByName("Company")->AsString();
        ASSERT_GT(before, 3);
        scope.ClickControl(start, 5, 5);
        ASSERT_TRUE(db.InTransaction());
        del->SetConfirm(false);
        // Three deletions without questions inside the transaction.
        for (int i = 0; i < 3; ++i) scope.ClickControl(del, 5, 5);
        EXPECT_EQ(RowCount(db, "customer"), before - 3);
        // The rollback's question is answered OK.
        SetDialogHook([](TDialogRequest& r) { return r.Kind == "MessageDlg" ? mrOk : -1; });
        scope.ClickControl(rollback, 5, 5);
        EXPECT_FALSE(db.InTransaction());
        EXPECT_EQ(RowCount(db, "customer"), before);
        EXPECT_EQ(t->RecordCount(), before);
        t->First();
        EXPECT_EQ(t->FieldByName("Company")->AsString(), firstCompany);
        // Removed from the scope's tracking because it is freed here by hand.
        scope.Untrack(form);
        delete form;
    }
    std::filesystem::remove(file);
}

TEST_F(NavActionTest, DuplicateCopiesValuesMemoPictureAndBytes) {
    // One column for each kind of value the duplicate has to carry: date, date-time, float, memo,
    // picture and bytes, plus a text column that will be made read-only.
    Db->Execute("CREATE TABLE dup (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(20), Born DATE, "
                "Stamp DATETIME, Score FLOAT, Notes MEMO, Pic GRAPHIC, Raw VARBYTES(8), Code VARCHAR(5))");
    // Under a two-digit-year format a date copied as text would change century; a float copied as
    // text would lose its last digits.
    TFormatSettings fs = FormatSettings();
    fs.ShortDateFormat = "d/M/yy";
    // The scope applies these settings until it ends with the test.
    TFormatSettingsScope scope(fs);
    TTable* t = NewTable("dup");
    Source->SetDataSet(t);
    t->Open();
    // 0.1 + 0.2 is not exactly 0.3 in binary, so the exact comparison later shows the value was
    // copied as a number.
    const double score = 0.1 + 0.2;
    // A date alone, and a date with 0.75 of a day added.
    const TDateTime born = dbconv::EncodeDate(1931, 5, 17), stamp = dbconv::EncodeDate(1899, 12, 30) + 0.75;
    // Two lines with bytes outside the ASCII range, to show that the memo is copied whole.
    const std::string notes = "first line\nsecond line \xC3\xA9";
    TBitmap bmp(3, 2);
    // One pixel is set so that the picture is not uniform.
    static_cast<uint32_t*>(bmp.ScanLine(0))[1] = 0x123456;
    TMemoryStream picture;
    bmp.SaveToStream(picture);
    // A zero byte in the middle means a copy made through a C string would lose the rest.
    const std::string raw("\x01\x00\xFF", 3);
    t->Append();
    t->FieldByName("Name")->SetAsString("Ann");
    t->FieldByName("Born")->SetAsDateTime(born);
    t->FieldByName("Stamp")->SetAsDateTime(stamp);
    t->FieldByName("Score")->SetAsFloat(score);
    t->FieldByName("Notes")->SetAsString(notes);
    picture.SetPosition(0);
    static_cast<TBlobField*>(t->FieldByName("Pic"))->LoadFromStream(picture);
    static_cast<TBinaryField*>(t->FieldByName("Raw"))->SetAsBytes(raw);
    t->FieldByName("Code")->SetAsString("K1");
    t->Post();
    // Kept to check that the copy gets a new Id, not this one.
    const int64_t firstId = t->FieldByName("Id")->AsInteger();
    // A read-only field is the dataset's: it is not copied.
    t->FieldByName("Code")->SetReadOnly(true);
    // Lets the buttons update before Duplicate is checked.
    ProcessMessages();
    ASSERT_TRUE(Duplicate->GetEnabled());
    ClickControl(Duplicate, 5, 5);
    // Left inserting for the user to post.
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_TRUE(Post->GetEnabled());
    // While inserting, Duplicate and Insert are not both enabled.
    EXPECT_FALSE(Duplicate->GetEnabled() && Insert->GetEnabled());
    ClickControl(Post, 5, 5);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->RecordCount(), 2);
    // Id is an autoincrement column, and the copy gets its own value.
    EXPECT_NE(t->FieldByName("Id")->AsInteger(), firstId);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Ann");
    EXPECT_EQ(t->FieldByName("Born")->AsDateTime(), born);
    EXPECT_EQ(t->FieldByName("Stamp")->AsDateTime(), stamp);
    EXPECT_EQ(t->FieldByName("Score")->AsFloat(), score);
    EXPECT_EQ(t->FieldByName("Notes")->AsString(), notes);
    TMemoryStream copied;
    static_cast<TBlobField*>(t->FieldByName("Pic"))->SaveToStream(copied);
    // The stored picture bytes must be identical, not just an equal image.
    EXPECT_EQ(copied.Bytes(), picture.Bytes());
    EXPECT_EQ(static_cast<TBinaryField*>(t->FieldByName("Raw"))->AsBytes(), raw);
    EXPECT_TRUE(t->FieldByName("Code")->IsNull());
}

TEST_F(NavActionTest, DuplicateOfNullsGivesNulls) {
    Db->Execute("CREATE TABLE dup2 (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(20), Notes MEMO, "
                "Raw VARBYTES(8))");
    Db->Execute("INSERT INTO dup2 (Name) VALUES (NULL)");
    TTable* t = NewTable("dup2");
    Source->SetDataSet(t);
    t->Open();
    // Called as a static function on the table, without a button; the Post that follows stores the
    // copy it leaves.
    TqelnpDuplicateRec::DuplicateRecord(t);
    t->Post();
    // Name and Raw stay null in the copy, so both rows match IS NULL.
    EXPECT_EQ(RowCount(*Db, "dup2 WHERE Name IS NULL AND Raw IS NULL"), 2);
}

TEST_F(NavActionTest, ADuplicateThatFailsHalfWayReachesTheApplicationAndLeaksNothing) {
    Db->Execute("CREATE TABLE dup3 (Id INTEGER PRIMARY KEY AUTOINCREMENT, Notes MEMO, Name VARCHAR(20), "
                "Pic GRAPHIC)");
    Db->Execute("INSERT INTO dup3 (Notes, Name, Pic) VALUES ('memo text', 'Ann', X'0102030405')");
    TTable* t = NewTable("dup3");
    Source->SetDataSet(t);
    t->Open();
    // The copy of the name is refused after the memo was copied and before the picture is.
    t->FieldByName("Name")->SetOnValidate([&](TField*) {
        // Refuses only in insert state, so only the copy's assignment fails; the row inserted by
        // SQL above is unaffected.
        if (t->State() == dsInsert) throw EDatabaseError("name refused");
    });
    int errors = 0;
    std::string message;
    // The click's error does not come back to the test; it reaches this application handler, which
    // counts it.
    Application->SetOnException([&](TObject*, const std::exception& e) {
        ++errors;
        message = e.what();
    });
    ClickControl(Duplicate, 5, 5);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(message, "name refused");
    // The new record stays for the user to fix or cancel; the saved values (streams) are all freed,
    // which the leak checker of the test build verifies.
    EXPECT_EQ(t->State(), dsInsert);
    // The memo copied before the failure stays in the new record.
    EXPECT_EQ(t->FieldByName("Notes")->AsString(), "memo text");
    ClickControl(Cancel, 5, 5);
    // After Cancel, the table still has only its one row.
    EXPECT_EQ(RowCount(*Db, "dup3"), 1);
}

TEST_F(NavActionTest, EditButtonsActAndRefocusPointsDoNotDisturbThem) {
    TTable* t = NewTable();
    Source->SetDataSet(t);
    t->Open();
    ClickControl(Edit, 5, 5);
    EXPECT_EQ(t->State(), dsEdit);
    t->FieldByName("Name")->SetAsString("Zed");
    ClickControl(Cancel, 5, 5);
    EXPECT_EQ(t->State(), dsBrowse);
    // "alice" is the first row's name; Cancel brought it back.
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "alice");
    ClickControl(Insert, 5, 5);
    EXPECT_EQ(t->State(), dsInsert);
    t->FieldByName("Id")->SetAsInteger(99);
    t->FieldByName("Name")->SetAsString("Ivy");
    ClickControl(Post, 5, 5);
    // Insert and Post added row 99 to the 10 people.
    EXPECT_EQ(RowCount(*Db, "people"), 11);
    ClickControl(Append, 5, 5);
    EXPECT_EQ(t->State(), dsInsert);
    ClickControl(Cancel, 5, 5);
    ClickControl(Last, 5, 5);
    EXPECT_TRUE(t->Eof());
    ClickControl(First, 5, 5);
    EXPECT_TRUE(t->Bof());
    // Changed behind the dataset's back; only Refresh shows it.
    Db->Execute("UPDATE people SET Name = 'outside' WHERE Id = 1");
    ClickControl(Refresh, 5, 5);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "outside");
    // An error of the dataset reaches the application; the buttons stay as the data says.
    int errors = 0;
    Application->SetOnException([&](TObject*, const std::exception&) { ++errors; });
    ClickControl(Insert, 5, 5);
    // Id 99 was posted above, so this Post fails.
    t->FieldByName("Id")->SetAsInteger(99); // taken
    ClickControl(Post, 5, 5);
    EXPECT_EQ(errors, 1);
    // The failed post leaves the insert open and Cancel enabled.
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_TRUE(Cancel->GetEnabled());
    ClickControl(Cancel, 5, 5);
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST_F(NavActionTest, GlyphsAreTwoImagesAndShowTheDisabledOneWhenDisabled) {
    QelRegisterNavGlyphs();
    // The eighteen buttons first, then the locate and status buttons' glyphs, blob edit and find/replace.
    ASSERT_EQ(NavGlyphNames().size(), 28u);
    // Buttons and glyph names share their order, so each button's default glyph is the name at its
    // index.
    for (size_t i = 0; i < Buttons.size(); ++i) {
        TqelCustomnpBtn* b = Buttons[i];
        SCOPED_TRACE(b->ClassName());
        EXPECT_EQ(b->DefaultGlyphName(), NavGlyphNames()[i]);
        EXPECT_EQ(std::string(b->DefaultGlyphName()).rfind("DBN_", 0), 0u);
        // Each default glyph is a 32 by 16 bitmap holding two 16 by 16 images side by side, with
        // GetNumGlyphs giving 2.
        TBitmap* g = b->GetPicture()->GetBitmap();
        EXPECT_EQ(g->GetWidth(), 32);
        EXPECT_EQ(g->GetHeight(), 16);
        EXPECT_EQ(b->GetNumGlyphs(), 2);
        EXPECT_EQ(static_cast<uint32_t*>(g->ScanLine(15))[0], 0xFF00FFu);
        int marks = 0;
        // The right half may use only three colours and must hold more than 8 pixels of 0x808080.
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x) {
                const uint32_t p = static_cast<uint32_t*>(g->ScanLine(y))[x];
                EXPECT_TRUE(p == 0xFF00FFu || p == 0x808080u || p == 0xFFFFFFu) << x << "," << y;
                marks += p == 0x808080u;
            }
        EXPECT_GT(marks, 8);
        EXPECT_EQ(b->GetWidth(), 25);
        EXPECT_EQ(b->GetHeight(), 25);
        // A default glyph counts as not stored.
        EXPECT_FALSE(b->IsPictureStored());
    }
    // Disabled (no dataset): grey marks, no black; enabled: black marks.
    ProcessMessages();
    // With no dataset, the button is disabled and drawn without any 0x000000 pixel; once a dataset
    // is open, it is drawn with more than 20 of them.
    EXPECT_EQ(CountPixels(Next, 0x000000), 0u);
    EXPECT_GT(CountPixels(Next, 0x808080), 20u);
    TTable* t = NewTable();
    Source->SetDataSet(t);
    t->Open();
    ProcessMessages();
    EXPECT_GT(CountPixels(Next, 0x000000), 20u);
    // A picture of the user's own is stored; the default is not.
    TBitmap own(16, 16);
    // A picture the user sets is stored.
    Next->GetPicture()->SetGraphic(&own);
    EXPECT_TRUE(Next->IsPictureStored());
}

TEST_F(NavActionTest, FormFilesKeepTheButtonsProperties) {
    // Names are given so that FindComponent can find each button in the form read back.
    Prev->SetName("Prev1");
    Prev->SetRepeatInitialpause(100);
    Prev->SetRepeatpause(70);
    Prev->SetAccelerate(false);
    JumpFwd->SetName("JumpFwd1");
    JumpFwd->SetMoveBy(25);
    Empty->SetName("Empty1");
    Empty->SetConfirmMsg("Gone: %t");
    Commit->SetName("Commit1");
    Commit->SetConfirm(true);
    Rollback->SetName("Rollback1");
    Rollback->SetConfirm(false);
    Duplicate->SetName("Dup1");
    Duplicate->SetInsert(true);
    Next->SetName("Next1");
    Panel->SetName("Panel1");
    Form->SetName("NavForm");
    // The form is written to text, which is then read into a fresh form.
    const std::string text = WriteComponent(Form);
    // The default glyphs are not written out.
    EXPECT_EQ(text.find("Picture.Data"), std::string::npos) << text;
    EXPECT_NE(text.find("RepeatInitialpause = 100"), std::string::npos) << text;
    // Prev's changed pause is written, but the default 200 that Next keeps is not; Next still
    // reads back with 200.
    EXPECT_EQ(text.find("RepeatInitialpause = 200"), std::string::npos);
    TForm* copy = NewForm();
    ReadComponentText(text, copy);
    auto* prev = dynamic_cast<TqelnpPrev*>(copy->FindComponent("Prev1"));
    ASSERT_NE(prev, nullptr);
    EXPECT_EQ(prev->GetRepeatInitialpause(), 100);
    EXPECT_EQ(prev->GetRepeatpause(), 70);
    EXPECT_FALSE(prev->GetAccelerate());
    auto* next = dynamic_cast<TqelnpNext*>(copy->FindComponent("Next1"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetRepeatInitialpause(), 200);
    // Next's default glyph comes back by itself, 32 pixels wide.
    EXPECT_EQ(next->GetPicture()->GetBitmap()->GetWidth(), 32);
    EXPECT_EQ(dynamic_cast<TqelnpJumpFwd*>(copy->FindComponent("JumpFwd1"))->GetMoveBy(), 25);
    EXPECT_EQ(dynamic_cast<TqelnpEmptyTable*>(copy->FindComponent("Empty1"))->GetConfirmMsg(), "Gone: %t");
    EXPECT_TRUE(dynamic_cast<TqelnpSQLCommit*>(copy->FindComponent("Commit1"))->GetConfirm());
    EXPECT_FALSE(dynamic_cast<TqelnpSQLRollback*>(copy->FindComponent("Rollback1"))->GetConfirm());
    EXPECT_TRUE(dynamic_cast<TqelnpDuplicateRec*>(copy->FindComponent("Dup1"))->GetInsert());
    // The buttons are read back inside the panel, which keeps the name Panel1.
    EXPECT_EQ(prev->GetParent()->GetName(), "Panel1");
}

} // namespace
} // namespace qel
