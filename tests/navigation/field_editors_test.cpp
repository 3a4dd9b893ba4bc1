// The blob-edit button and the memo and graphic popup editors, on an in-memory dataset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "navigation/field_editors.h"
#include "navigation/nav_panel.h"
#include "platform/controls/clipbrd.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/stdctrls.h"
#include "platform/dbcontrols/dbctrls.h"
#include "tests/navigation/screen_hub.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/data/mem_dataset.h"

namespace qel::test {
namespace {

// Fixture: a two-row dataset with one field of each kind, a nav panel that follows the focused
// data control, a blob-edit button on it and a DB memo bound to Notes. The form is registered with
// the nav-panel notifier and made the main form; TearDown undoes both.
class FieldEditorsTest : public ControlsTest {
protected:
    void SetUp() override {
        Data.FieldDefs()->Add("Id", ftInteger, 0, true);
        Data.FieldDefs()->Add("Name", ftString, 20);
        Data.FieldDefs()->Add("Notes", ftMemo);
        Data.FieldDefs()->Add("Pic", ftGraphic);
        Data.FieldDefs()->Add("Raw", ftBlob);
        Data.FieldDefs()->Add("Rich", ftFmtMemo);
        Data.FieldDefs()->Add("Typed", ftTypedBinary);
        Data.AddRow({1, "alpha", "first line\nsecond line with alpha", "", "", "", ""});
        Data.AddRow({2, "beta", "beta notes", "", "", "", ""});
        Data.Open();
        Src.SetDataSet(&Data);
        Form = NewForm();
        Form->SetBounds(40, 40, 500, 300);
        GetNavPanelNotifier()->AddForm(Form);
        Application->SetMainForm(Form);
        Panel = new TqelNavPanel(Form);
        Panel->SetParent(Form);
        Panel->SetHeight(30);
        Panel->SetDataSource(&Src);
        Panel->SetAutoDataSource(true);
        Button = new TqelnpBlobEdit(Form);
        Button->SetParent(Panel);
        MemoCtl = Make<TDBMemo>(Form, "MemoCtl", {10, 60, 200, 160});
        MemoCtl->SetDataSource(&Src);
        MemoCtl->SetDataField("Notes");
        Form->Show();
        ProcessMessages();
    }
    void TearDown() override {
        SetDialogHook(nullptr);
        GetNavPanelNotifier()->RemoveForm(Form);
        Application->SetMainForm(nullptr);
    }

    void SetActiveField(TField* f) {
        // Sends the panel's active-field message straight to the button, with the field pointer as
        // the last argument, without moving focus.
        Button->Perform(NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(f));
    }
    void ClickButton() {
        ClickControl(Button, 5, 5);
        ProcessMessages();
    }

    TMemDataSet Data;
    TDataSource Src{nullptr};
    TForm* Form = nullptr;
    TqelNavPanel* Panel = nullptr;
    TqelnpBlobEdit* Button = nullptr;
    TDBMemo* MemoCtl = nullptr;
};

TEST_F(FieldEditorsTest, EnabledByFieldTypeAndAutoEdit) {
    struct Row {
        const char* Field;
        TqelEditFieldOptions AutoEdit;
        bool Enabled;
    };
    // Memo fields need efMemo, graphics efGraphic, and Raw and Typed need efBlob. Rich, Name and
    // Id stay disabled even with every bit set.
    const TqelEditFieldOptions all{efMemo, efGraphic, efBlob};
    const Row rows[] = {
        {"Notes", {efMemo, efGraphic}, true},
        {"Notes", {efGraphic}, false},
        {"Pic", {efMemo, efGraphic}, true},
        {"Pic", {efMemo}, false},
        {"Raw", {efMemo, efGraphic}, false},
        {"Raw", all, true},
        {"Typed", all, true},
        {"Typed", {efMemo}, false},
        {"Rich", all, false},
        {"Name", all, false},
        {"Id", all, false},
    };
    for (const auto& r : rows) {
        // The trace shows the option bits, since the field name alone repeats across rows.
        SCOPED_TRACE(std::string(r.Field) + " autoedit bits " + std::to_string(r.AutoEdit.Bits()));
        Button->SetAutoEdit(r.AutoEdit);
        SetActiveField(Data.FieldByName(r.Field));
        EXPECT_EQ(Button->GetEnabled(), r.Enabled);
    }
    // The program overrules the computed state.
    Button->SetAutoEdit({efMemo, efGraphic});
    // The handler receives the computed state in `enable` and may flip it either way: Notes is
    // disabled despite efMemo, and Rich is enabled despite being refused above.
    Button->SetOnCheckEnabled(TqelFieldCheckEnabledEvent([](TObject*, TField* f, bool& enable) {
        if (f && f->GetFieldName() == "Notes") enable = false;
        if (f && f->GetFieldName() == "Rich") enable = true;
    }));
    SetActiveField(Data.FieldByName("Notes"));
    EXPECT_FALSE(Button->GetEnabled());
    SetActiveField(Data.FieldByName("Rich"));
    EXPECT_TRUE(Button->GetEnabled());
    // A field of another dataset or no field disables.
    Button->SetOnCheckEnabled(nullptr);
    SetActiveField(nullptr);
    EXPECT_FALSE(Button->GetEnabled());
    // The closed dataset must still leave the button disabled.
    Data.Close();
    SetActiveField(nullptr);
    EXPECT_FALSE(Button->GetEnabled());
}

TEST_F(FieldEditorsTest, SecondClickShowsTheSameEditorAndReferencesAreCleared) {
    // Clicking the DB memo makes Notes the active field through the panel.
    ClickControl(MemoCtl, 20, 20);
    ProcessMessages();
    ASSERT_EQ(Button->GetActiveField(), Data.FieldByName("Notes"));
    ASSERT_TRUE(Button->GetEnabled());
    ClickButton();
    auto* editor = dynamic_cast<TqelafMemoFieldEdit*>(Button->Editor());
    ASSERT_NE(editor, nullptr);
    // The editor is owned by the focused data control, and its caption is "Edit " plus the field
    // name.
    EXPECT_EQ(editor->GetOwner(), MemoCtl);
    EXPECT_EQ(editor->GetCaption(), "Edit Notes");
    EXPECT_EQ(editor->Memo()->GetText(), "first line\nsecond line with alpha");
    int editors = 0;
    // Exactly one memo editor among the control's components.
    for (int i = 0; i < MemoCtl->ComponentCount(); ++i)
        editors += dynamic_cast<TqelafMemoFieldEdit*>(MemoCtl->Components(i)) != nullptr;
    EXPECT_EQ(editors, 1);
    // Hidden rather than closed, so the next click must show this same editor again instead of
    // creating a second one.
    editor->Hide();
    MemoCtl->SetFocus();
    ProcessMessages();
    ClickButton();
    EXPECT_EQ(Button->Editor(), editor);
    EXPECT_TRUE(editor->GetVisible());
    editors = 0;
    for (int i = 0; i < MemoCtl->ComponentCount(); ++i)
        editors += dynamic_cast<TqelafMemoFieldEdit*>(MemoCtl->Components(i)) != nullptr;
    EXPECT_EQ(editors, 1);
    // Closing frees the editor; the button forgets it.
    editor->Close();
    ProcessMessages();
    EXPECT_EQ(Button->Editor(), nullptr);
}

TEST_F(FieldEditorsTest, BlobDispatchByEditBlobAs) {
    Button->SetAutoEdit({efMemo, efGraphic, efBlob});
    SetActiveField(Data.FieldByName("Raw"));
    ASSERT_TRUE(Button->GetEnabled());
    int customCalls = 0;
    // With the default EditBlobAs, a blob field goes to OnCustomBlobEdit; the handler returns no
    // form, so the button keeps no editor.
    Button->SetOnCustomBlobEdit(
        TqelCustomFieldEditEvent([&](TObject* sender, TComponent*, TDataSet* ds, TField* f,
                                     TqelPopupFormStyle, bool, int, TForm*& form) {
            ++customCalls;
            EXPECT_EQ(sender, Button);
            EXPECT_EQ(ds, &Data);
            EXPECT_EQ(f, Data.FieldByName("Raw"));
            form = nullptr;
        }));
    Button->EditBlob();
    EXPECT_EQ(customCalls, 1);
    EXPECT_EQ(Button->Editor(), nullptr);
    // ebMemo and ebGraphic open the built-in editors and bypass the custom handler, which stays at
    // one call.
    Button->SetEditBlobAs(ebMemo);
    Button->EditBlob();
    EXPECT_NE(dynamic_cast<TqelafMemoFieldEdit*>(Button->Editor()), nullptr);
    Button->SetEditBlobAs(ebGraphic);
    Button->EditBlob();
    EXPECT_NE(dynamic_cast<TqelafGraphicFieldEdit*>(Button->Editor()), nullptr);
    // With nothing focused the editors belong to the button's form, never to nothing.
    EXPECT_NE(Button->Editor()->GetOwner(), nullptr);
    EXPECT_EQ(customCalls, 1);
}

TEST_F(FieldEditorsTest, ReadOnlyDisablesTheModifyingCommands) {
    struct Row {
        bool ReadOnlyFlag;
        bool DataReadOnly;
        const char* Caption;
        bool Modifying;
    };
    // Either the read-only argument or a read-only dataset switches the caption to "View" and
    // disables the modifying commands.
    const Row rows[] = {{false, false, "Edit Notes", true},
                        {true, false, "View Notes", false},
                        {false, true, "View Notes", false}};
    for (const auto& r : rows) {
        Data.ReadOnlyData = r.DataReadOnly;
        auto* f = static_cast<TqelafMemoFieldEdit*>(
            EditMemoField(Form, &Data, Data.FieldByName("Notes"), 0, r.ReadOnlyFlag, pfsNormal));
        EXPECT_EQ(f->GetCaption(), r.Caption);
        // The first list follows the read-only state; the second stays enabled either way.
        for (int n : {1, 6, 8, 9, 11, 13, 16}) EXPECT_EQ(f->CommandEnabled(n), r.Modifying) << n;
        for (int n : {3, 4, 7, 10, 12, 14, 15, 17, 18}) EXPECT_TRUE(f->CommandEnabled(n)) << n;
        EXPECT_EQ(f->CommandButton(6)->GetEnabled(), r.Modifying);
        // Hidden with help context 0, shown below with context 77.
        EXPECT_FALSE(f->HelpButton()->GetVisible());
        delete f;
    }
    Data.ReadOnlyData = false;
    auto* g = static_cast<TqelafGraphicFieldEdit*>(
        EditGraphicField(Form, &Data, Data.FieldByName("Pic"), 77, true, pfsNormal));
    EXPECT_EQ(g->GetCaption(), "View Pic");
    EXPECT_TRUE(g->HelpButton()->GetVisible());
    EXPECT_EQ(g->GetHelpContext(), 77);
    // For the graphic editor, open, cut and paste are the commands that read-only disables.
    for (int n : {1, 5, 7}) EXPECT_FALSE(g->CommandEnabled(n)) << n;
    for (int n : {3, 4, 6, 8, 9, 10, 11}) EXPECT_TRUE(g->CommandEnabled(n)) << n;
    delete g;
}

TEST_F(FieldEditorsTest, MemoCommandsAreScripted) {
    auto* f = static_cast<TqelafMemoFieldEdit*>(
        EditMemoField(Form, &Data, Data.FieldByName("Notes"), 0, false, pfsNormal));
    std::vector<int> seen;
    f->SetOnCommand(TqelEditorCommandEvent([&](TObject*, int n) { seen.push_back(n); }));
    // Menu captions, shortcuts and hints.
    EXPECT_EQ(f->CommandItem(11)->GetCaption(), "Edit Time/Dat&e");
    // Command 11 is Edit Time/Date, bound to F5 with no modifier keys.
    EXPECT_EQ(f->CommandItem(11)->GetShortCut(), ShortCut(VK_F5, {}));
    EXPECT_EQ(f->CommandButton(1)->GetHint(), "Open FIle");
    // Word wrap toggles menu check, hint and scroll bars.
    EXPECT_TRUE(f->CommandItem(12)->GetChecked());
    ASSERT_TRUE(f->RunCommand(12));
    EXPECT_FALSE(f->Memo()->GetWordWrap());
    EXPECT_EQ(f->Memo()->GetScrollBars(), ssBoth);
    EXPECT_FALSE(f->CommandItem(12)->GetChecked());
    EXPECT_EQ(f->CommandButton(12)->GetHint(), "WordWrap On");
    ASSERT_TRUE(f->RunCommand(13));
    EXPECT_TRUE(f->Memo()->GetWantTabs());
    EXPECT_EQ(f->CommandButton(13)->GetHint(), "Tabs Off");
    // Time/date goes into the text; the clipboard keeps what the user had there.
    Clipboard()->SetAsText("keep me");
    f->Memo()->SetSelStart(0);
    f->Memo()->SetSelLength(0);
    ASSERT_TRUE(f->RunCommand(11));
    EXPECT_EQ(Clipboard()->GetAsText(), "keep me");
    EXPECT_NE(f->Memo()->GetText(), "first line\nsecond line with alpha");
    EXPECT_TRUE(f->MemoModified());
    // Undo reflects the memo's own state: enabled after the insert, disabled once undone.
    EXPECT_TRUE(f->CommandEnabled(5)); // undo follows the memo
    ASSERT_TRUE(f->RunCommand(5));
    EXPECT_EQ(f->Memo()->GetText(), "first line\nsecond line with alpha");
    EXPECT_FALSE(f->CommandEnabled(5));
    // Only commands run through RunCommand are reported, in run order.
    EXPECT_EQ(seen, (std::vector<int>{12, 13, 11, 5}));
    delete f;
}

TEST_F(FieldEditorsTest, MemoSearchAndReplace) {
    auto* f = static_cast<TqelafMemoFieldEdit*>(
        EditMemoField(Form, &Data, Data.FieldByName("Notes"), 0, false, pfsNormal));
    std::vector<std::string> messages;
    // Every dialog is answered OK and its text recorded, so the not-found message can be checked.
    SetDialogHook([&](TDialogRequest& r) {
        messages.push_back(r.Text);
        return mrOk;
    });
    Data.Edit();
    // Set through the field while editing; the memo follows, as the assert checks.
    Data.FieldByName("Notes")->SetAsString("Alpha one alpha two ALPHA");
    ASSERT_EQ(f->Memo()->GetText(), "Alpha one alpha two ALPHA");
    // With false, matching ignores case, so "alpha" finds "Alpha" at 0; the repeat searches from
    // the end of that match and finds 10. "ALPHA" with true matches case and, being a new text,
    // searches from the start, matching only at 20.
    EXPECT_TRUE(f->FindText("alpha", false));
    EXPECT_EQ(f->Memo()->GetSelStart(), 0);
    EXPECT_TRUE(f->FindText("alpha", false)); // same text: from the end of the match
    EXPECT_EQ(f->Memo()->GetSelStart(), 10);
    EXPECT_TRUE(f->FindText("ALPHA", true)); // a changed text starts from the beginning
    EXPECT_EQ(f->Memo()->GetSelStart(), 20);
    // A miss returns false and shows one message naming the text.
    EXPECT_FALSE(f->FindText("gamma", false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot find \"gamma\"");
    Clipboard()->SetAsText("clip");
    // All three spellings are replaced when case is ignored, and the clipboard is left as it was.
    EXPECT_EQ(f->ReplaceAllText("alpha", "b", false), 3);
    EXPECT_EQ(f->Memo()->GetText(), "b one b two b");
    EXPECT_EQ(Clipboard()->GetAsText(), "clip");
    // A replacement that contains the search text is not replaced again.
    Data.FieldByName("Notes")->SetAsString("aa a");
    // "aa a" has three "a"s. The search continues after each inserted "aa", so none is replaced
    // again, giving "aaaa aa".
    EXPECT_EQ(f->ReplaceAllText("a", "aa", true), 3);
    EXPECT_EQ(f->Memo()->GetText(), "aaaa aa");
    delete f;
}

TEST_F(FieldEditorsTest, GraphicZoomIsClampedAndARejectedFileLeavesTheField) {
    auto* g = static_cast<TqelafGraphicFieldEdit*>(
        EditGraphicField(Form, &Data, Data.FieldByName("Pic"), 0, false, pfsNormal));
    // Zoom is clamped to 1..MaxZoom; zero and negative values both become 1.
    g->Zoom(0);
    EXPECT_EQ(g->ZoomPercent(), 1);
    g->Zoom(1000000);
    EXPECT_EQ(g->ZoomPercent(), TqelafGraphicFieldEdit::MaxZoom);
    g->Zoom(-5);
    EXPECT_EQ(g->ZoomPercent(), 1);
    g->StretchImage();
    EXPECT_EQ(g->Image()->GetAlign(), alClient);
    // With no picture in the field, the save filter offers only all files.
    EXPECT_EQ(g->SaveFilter(), "All Files (*.*)|*.*");
    const std::string bad = (std::filesystem::temp_directory_path() / "qel_not_a_picture.bmp").string();
    {
        std::ofstream out(bad, std::ios::binary);
        out << "this is no picture at all";
    }
    Data.First();
    const std::string before = Data.FieldByName("Pic")->AsString();
    // A file that is no picture throws, does not start an edit, and leaves the field's content
    // unchanged.
    EXPECT_ANY_THROW(g->LoadPictureFile(bad));
    EXPECT_EQ(Data.State(), dsBrowse);
    EXPECT_EQ(Data.FieldByName("Pic")->AsString(), before);
    std::filesystem::remove(bad);
    delete g;
}

TEST_F(FieldEditorsTest, ToolbarStripFollowsThePanelWidth) {
    struct Row {
        int Width;
        bool Narrow;
    };
    auto* f = static_cast<TqelafMemoFieldEdit*>(
        EditMemoField(Form, &Data, Data.FieldByName("Notes"), 0, false, pfsNormal));
    // The strip is 425 wide. Client widths of 452 and more fit it whole; 451 and less make it
    // scroll.
    for (const Row& r : {Row{600, false}, Row{452, false}, Row{451, true}, Row{300, true}}) {
        SCOPED_TRACE(r.Width);
        f->SetClientWidth(r.Width);
        f->LayoutToolbar();
        const int w = f->ToolbarPanel()->GetClientWidth();
        if (r.Narrow) {
            // When narrow, the right scroll button sits 13 in from the right edge, and the strip
            // takes the width less 25. For instance, a panel client width of 300 gives a 275-wide
            // strip. The right button is then enabled because 275 < 425, and after one scroll step
            // it stays enabled because 275 < 400.
            EXPECT_EQ(f->ScrollRightButton()->GetLeft(), w - 13);
            EXPECT_EQ(f->Strip()->GetWidth(), w - 25);
            EXPECT_EQ(f->ScrollRightButton()->GetEnabled(), w - 25 < 425);
            EXPECT_FALSE(f->ScrollLeftButton()->GetEnabled());
            f->ScrollStrip(1);
            EXPECT_TRUE(f->ScrollLeftButton()->GetEnabled());
            EXPECT_EQ(f->ScrollRightButton()->GetEnabled(), w - 25 < 400);
            // Scrolling back to the start disables the left button again.
            f->ScrollStrip(-1);
            EXPECT_FALSE(f->ScrollLeftButton()->GetEnabled());
        } else {
            // When wide, the strip keeps its full 425 width with the right button at 437, and
            // neither scroll button is enabled.
            EXPECT_EQ(f->ScrollRightButton()->GetLeft(), 437);
            EXPECT_EQ(f->Strip()->GetWidth(), 425);
            EXPECT_FALSE(f->ScrollRightButton()->GetEnabled());
            EXPECT_FALSE(f->ScrollLeftButton()->GetEnabled());
        }
    }
    delete f;
}

} // namespace
} // namespace qel::test
