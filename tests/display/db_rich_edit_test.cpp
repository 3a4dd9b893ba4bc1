/*
 * Tests the data-aware rich edit against the "riched" and "customer" tables of the demo database.
 * Each test builds the edit through MakeEdit, along with a plain edit that can take the focus
 * away, shows the form, then drives it with focus changes, keys and clicks. It compares what is
 * shown with what is stored, and reads stored values back through a fresh table from Reopen, so
 * only posted text counts. Rich text is compared by its plain text. The checks cover deferred
 * loading, the editing state of the dataset, writing on scroll or exit, SaveFile and stored text
 * that cannot be parsed.
 */
#include "display/db_rich_edit.h"

#include <filesystem>

#include "platform/controls/richtext_rtf.h"
#include "platform/core/filer.h"
#include "tests/platform/dbcontrols/dbfixture.h"

namespace qel::test {
namespace {

class DBRichEditTest : public DemoDbTest {
protected:
    // Each call overwrites Edit and Other, so a caller that makes a second pair must free the
    // first, as the loop in AutoDisplayOffShowsTheLabelUntilLoaded does.
    TqelDBRichEdit* MakeEdit(const std::string& field, bool autoDisplay = true) {
        Edit = Make<TqelDBRichEdit>(Form, "Rich", {10, 10, 400, 200});
        Other = Make<TEdit>(Form, "Other", {10, 220, 200, 241});
        Edit->SetAutoDisplay(autoDisplay);
        Edit->SetDataSource(Source);
        Edit->SetDataField(field);
        return Edit;
    }
    // The plain text of a stored rich text.
    static std::string PlainOf(const std::string& rtf) { return ReadRtf(rtf).Text(); }
    // What the control currently shows, as plain text.
    std::string Shown() const { return Edit->Document().Text(); }
    // RICHTEXT of the n-th row as stored.
    std::string StoredRich(int row) {
        // Reads through a separate table, so only posted values are seen; row 0 is the first
        // record.
        auto t = Reopen("riched");
        t->First();
        for (int i = 0; i < row; ++i) t->Next();
        return t->FieldByName("RICHTEXT")->AsString();
    }
    TqelDBRichEdit* Edit = nullptr;
    TEdit* Other = nullptr;
};

TEST_F(DBRichEditTest, AutoDisplayOffShowsTheLabelUntilLoaded) {
    enum Way { ByEnter, ByDoubleClick };
    for (Way way : {ByEnter, ByDoubleClick}) {
        auto* t = OpenTable("riched");
        MakeEdit("RICHTEXT", false);
        ShowForm();
        EXPECT_EQ(Shown(), "(RICHTEXT)");
        EXPECT_FALSE(Edit->TextLoaded());
        // The qualified call reads the base rich edit's own read-only state, which stays on while
        // the record is only browsed.
        EXPECT_TRUE(Edit->TCustomRichEdit::GetReadOnly());
        Edit->SetFocus();
        ProcessMessages();
        // Typing into text that is not loaded changes nothing and starts no edit.
        TypeText("x");
        EXPECT_EQ(Shown(), "(RICHTEXT)");
        EXPECT_EQ(t->State(), dsBrowse);
        // Either way of asking loads the field, and loading alone leaves the dataset browsing.
        if (way == ByEnter)
            PressKey(VK_RETURN);
        else
            DoubleClickControl(Edit, 20, 20);
        EXPECT_TRUE(Edit->TextLoaded()) << way;
        EXPECT_EQ(Shown(), PlainOf(t->FieldByName("RICHTEXT")->AsString())) << way;
        EXPECT_EQ(t->State(), dsBrowse);
        // The next record shows the label again.
        t->Next();
        EXPECT_EQ(Shown(), "(RICHTEXT)");
        // Each pass frees both controls and detaches the dataset, so the next pass starts from a
        // fresh table and a fresh edit.
        delete Edit;
        delete Other;
        Source->SetDataSet(nullptr);
    }
}

TEST_F(DBRichEditTest, TypingEditsAndEscapeRestores) {
    auto* t = OpenTable("riched");
    MakeEdit("RICHTEXT");
    ShowForm();
    // With auto display on, the text is loaded as soon as the form shows.
    const std::string original = Shown();
    EXPECT_EQ(original, PlainOf(StoredRich(0)));
    EXPECT_TRUE(Edit->TCustomRichEdit::GetReadOnly());
    Edit->SetFocus();
    ProcessMessages();
    Edit->SetSelection(0, 0);
    TypeText("Q");
    EXPECT_EQ(t->State(), dsEdit);
    // Once typing starts an edit, the base control becomes writable.
    EXPECT_FALSE(Edit->TCustomRichEdit::GetReadOnly());
    EXPECT_EQ(Shown(), "Q" + original);
    // Escape brings back the loaded text.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(Shown(), original);
    // Delete and cut start the edit as well.
    t->Cancel();
    Edit->SelectAll();
    PressKey(VK_DELETE);
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_EQ(Shown(), "");
    t->Cancel();
    EXPECT_EQ(Shown(), original);
    // The link answers the data-link query.
    EXPECT_EQ(Edit->Perform(CM_GETDATALINK), reinterpret_cast<intptr_t>(Edit->DataLink()));
}

TEST_F(DBRichEditTest, ScrollingPostsTheRichText) {
    auto* t = OpenTable("riched");
    MakeEdit("RICHTEXT");
    ShowForm();
    Edit->SetFocus();
    ProcessMessages();
    Edit->SetSelection(0, 0);
    TypeText("Edited ");
    // Moving to the next record posts the first record's typed text and leaves the dataset
    // browsing.
    t->Next();
    EXPECT_EQ(t->State(), dsBrowse);
    std::string stored = StoredRich(0);
    // rfind(x, 0) == 0 is a prefix test: the field is stored as rich text, and its plain text
    // starts with the typed words.
    EXPECT_EQ(stored.rfind("{\\rtf", 0), 0u) << stored;
    EXPECT_EQ(PlainOf(stored).rfind("Edited ", 0), 0u) << PlainOf(stored);
    // Leaving the control writes too.
    Edit->SetSelection(0, 0);
    TypeText("Left ");
    // The focus change writes the text into the field; the explicit Post then stores row 1, the
    // record that is current after Next.
    Other->SetFocus();
    ProcessMessages();
    t->Post();
    EXPECT_EQ(PlainOf(StoredRich(1)).rfind("Left ", 0), 0u);
}

TEST_F(DBRichEditTest, AStringFieldIsPlainText) {
    auto* t = OpenTable("customer");
    MakeEdit("Company");
    ShowForm();
    const std::string company = t->FieldByName("Company")->AsString();
    // A string field is shown as it is, with no rich-text parsing, and counts as loaded.
    EXPECT_EQ(Shown(), company);
    EXPECT_TRUE(Edit->TextLoaded());
    Edit->SetFocus();
    ProcessMessages();
    Edit->SelectAll();
    TypeText("Plain Co");
    EXPECT_EQ(t->State(), dsEdit);
    Other->SetFocus();
    ProcessMessages();
    // Leaving the control puts the plain text into the field before it is posted.
    EXPECT_EQ(t->FieldByName("Company")->AsString(), "Plain Co");
    t->Post();
    EXPECT_EQ(Reopen("customer")->FieldByName("Company")->AsString(), "Plain Co");
}

TEST_F(DBRichEditTest, SaveWritesTheFieldAndNoFile) {
    auto* t = OpenTable("riched");
    MakeEdit("RICHTEXT");
    // A file name that must never come into existence.
    std::string file = FileName + ".never.rtf";
    Edit->SetFileName(file);
    ShowForm();
    Edit->SetFocus();
    ProcessMessages();
    Edit->SetSelection(0, 0);
    TypeText("Saved ");
    // SaveFile succeeds by writing into the field and putting the dataset in edit, not by writing
    // the file.
    EXPECT_TRUE(Edit->SaveFile());
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_EQ(PlainOf(t->FieldByName("RICHTEXT")->AsString()).rfind("Saved ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The text never goes into the form file.
    std::string text = WriteComponent(Edit);
    // The streamed component names its data field but carries no rich-text property.
    EXPECT_EQ(text.find("RichText"), std::string::npos) << text;
    EXPECT_NE(text.find("DataField = 'RICHTEXT'"), std::string::npos) << text;
}

TEST_F(DBRichEditTest, ReadOnlyLinkTakesNoTyping) {
    auto* t = OpenTable("riched");
    MakeEdit("RICHTEXT");
    // Read-only set on the control itself blocks both typing and Delete.
    Edit->SetReadOnly(true);
    ShowForm();
    const std::string original = Shown();
    Edit->SetFocus();
    ProcessMessages();
    TypeText("zz");
    PressKey(VK_DELETE);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(Shown(), original);
}

TEST_F(DBRichEditTest, TextThatCannotBeLoadedIsNeverWrittenBack) {
    // Gives the first row RtfMaxGroupDepth + 5 opening braces, deeper than the reader accepts.
    Db->Execute("UPDATE riched SET RICHTEXT = '{\\rtf1 " + std::string(RtfMaxGroupDepth + 5, '{') +
                "x' WHERE rowid = (SELECT min(rowid) FROM riched)");
    const std::string damaged = StoredRich(0);
    auto* t = OpenTable("riched");
    MakeEdit("RICHTEXT");
    ShowForm();
    // The reader's error is shown in place of the text, and the field counts as not loaded.
    EXPECT_EQ(Shown(), "(RTF groups are nested too deeply)");
    EXPECT_FALSE(Edit->TextLoaded());
    Edit->SetFocus();
    ProcessMessages();
    TypeText("abc");
    EXPECT_EQ(t->State(), dsBrowse);
    // Even a record edited by someone else does not take the message.
    t->Edit();
    EXPECT_TRUE(Edit->TCustomRichEdit::GetReadOnly());
    Edit->SaveFile();
    t->Post();
    // Neither SaveFile nor Post puts the shown message into the field, so the damaged value is
    // stored unchanged.
    EXPECT_EQ(StoredRich(0), damaged);
}

} // namespace
} // namespace qel::test
