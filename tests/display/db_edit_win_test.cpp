/*
 * Tests a data-aware window that builds one label and one edit for each visible field of its data
 * source, and lays out, colours and keeps these pairs in step with the dataset. It covers layout,
 * read-only looks, typing and writing back, focus, painting, popup field editors, streaming and
 * the field-map limit. Each test follows the same order: open a demo table, make the window on the
 * fixture's form, set the data source, then show the form. Only after that are the controls built
 * and placed. The fixture keeps the window in Win so its helpers can find an edit by field name.
 */
#include "display/db_edit_win.h"

#include <cstdlib>

#include "platform/core/filer.h"
#include "platform/graphics/bitmap.h"
#include "tests/platform/dbcontrols/dbfixture.h"

namespace qel::test {
namespace {

class DBEditWinTest : public DemoDbTest {
protected:
    // The default bounds put a 620 x 460 window at (10, 10). Tests that make several windows
    // delete Win and null it before calling this again.
    TqelDBEditWin* MakeWindow(TRect bounds = {10, 10, 630, 470}) {
        Win = Make<TqelDBEditWin>(Form, "EditWin", bounds);
        return Win;
    }
    // The customer table with its last field hidden: twelve fields on show.
    TTable* OpenCustomer12() {
        TTable* t = OpenTable("customer");
        t->FieldByName("LastInvoiceDate")->SetVisible(false);
        return t;
    }
    // The field is looked up on the dataset behind Source, so a name the dataset lacks fails here
    // first. A field with no edit in the window, such as a hidden one, gives nullptr.
    TqelDBEditWinEdit* EditOf(const std::string& field) {
        return Win->EditOfField(Source->GetDataSet()->FieldByName(field));
    }
    // ProcessMessages lets the messages from the focus change run, including the old edit's exit
    // handling, before the test checks the result.
    void Focus(TWinControl* c) {
        c->SetFocus();
        ProcessMessages();
    }
    TqelDBEditWin* Win = nullptr;
};

// ---- building and layout ---------------------------------------------------------------------------

TEST_F(DBEditWinTest, OneLabelAndEditPerVisibleFieldCaptionedByDisplayName) {
    // Only the twelve visible customer fields get pairs. Addr1 is the third of them, so its label
    // is Labels(2) and shows the display label set here.
    TTable* t = OpenCustomer12();
    t->FieldByName("Addr1")->SetDisplayLabel("Street");
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    ASSERT_EQ(Win->FieldCount(), 12);
    // Twelve fields overflow a map capacity of 8, so the map doubles once to 16.
    EXPECT_EQ(Win->DataLink()->FieldMapCapacity(), 16); // 8, doubled once
    EXPECT_EQ(Win->Labels(2)->GetCaption(), "Street");
    EXPECT_EQ(Win->Labels(0)->GetCaption(), "CustNo");
    // Each label points at its own edit, so a click or accelerator on the label reaches that edit.
    EXPECT_EQ(Win->Labels(0)->GetFocusControl(), Win->Edits(0));
    EXPECT_EQ(EditOf("LastInvoiceDate"), nullptr);
    EXPECT_EQ(EditOf("Company")->GetText(), t->FieldByName("Company")->DisplayText());

    // Captions given by the program, line by line (missing lines leave the label empty).
    Win->GetLabelCaptions()->Add("Number");
    // Only two caption lines are given for twelve labels, so the labels from the third on have no
    // line of their own.
    Win->GetLabelCaptions()->Add("Firm");
    EXPECT_EQ(Win->Labels(0)->GetCaption(), "CustNo"); // AutoCaption still on
    Win->SetAutoCaption(false);
    EXPECT_EQ(Win->Labels(0)->GetCaption(), "Number");
    EXPECT_EQ(Win->Labels(1)->GetCaption(), "Firm");
    // Label 2 has no caption line, so with AutoCaption off it is empty instead of showing
    // "Street".
    EXPECT_EQ(Win->Labels(2)->GetCaption(), "");

    // A field list change rebuilds; closing empties the window.
    t->FieldByName("Phone")->SetVisible(false);
    // The count is read only after pending messages have run, which gives the rebuild triggered by
    // hiding Phone its turn.
    ProcessMessages();
    EXPECT_EQ(Win->FieldCount(), 11);
    t->Close();
    // A closed dataset has no fields, so the window keeps neither pairs nor child controls.
    EXPECT_EQ(Win->FieldCount(), 0);
    EXPECT_EQ(Win->ControlCount(), 0);
}

// Each case is traced from the margins of 20. Vertical with labels on the left puts the label at x
// 20 and y 22 (20 + 2), and the edit at x 145 (20 + 120 + 5) and y 20. With labels on top both
// start at x 20, and the edit drops to y 46 (20 + 24 + 2).
TEST_F(DBEditWinTest, PairsArePlacedForEachLayout) {
    OpenCustomer12();
    struct Case {
        TqelLayoutEdit Edit;
        TqelLayoutLabel Label;
        int MaxWidth;
        int PerRow;        // pairs per row
        int Pitch;         // horizontal distance between pairs of a row
        int LabelX, EditX; // first pair
        int LabelY, EditY; // first row
        bool TopLabels;    // row step: edit + label + gaps (true) or the taller of both + gap
    } cases[] = {
        // Label 120 x 24 and edit 150 wide; margins 20, offsets 10/10, label offsets 5/2.
        {leVert, laLeft, 500, 1, 0, 20, 145, 22, 20, false},
        {leVert, laTop, 500, 1, 0, 20, 20, 20, 46, true},
        // Across with labels on top: a pair is 150 wide, three fit into 500 (20 + 3 x 160 - 10).
        {leHorz, laTop, 500, 3, 160, 20, 20, 20, 46, true},
        // Across with labels on the left: a pair is 275 wide, two fit into 600 but not into 500.
        {leHorz, laLeft, 600, 2, 285, 20, 145, 22, 20, false},
        {leHorz, laLeft, 500, 1, 0, 20, 145, 22, 20, false},
    };
    // A fresh window is made for each case so that no layout left over from the previous case can
    // carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edit " << static_cast<int>(c.Edit) << " label "
                                        << static_cast<int>(c.Label) << " max " << c.MaxWidth);
        MakeWindow();
        Win->SetEditWidth(150); // also switches EditAutoSize off
        ASSERT_FALSE(Win->GetEditAutoSize());
        Win->SetLayoutEdit(c.Edit);
        Win->SetLayoutLabel(c.Label);
        Win->SetMaxWidth(c.MaxWidth);
        Win->SetDataSource(Source);
        ShowForm();
        ASSERT_EQ(Win->FieldCount(), 12);
        // The edit height comes from its font, so the row step is computed from the live height
        // rather than from a fixed number.
        const int h = Win->Edits(0)->GetHeight();
        ASSERT_GT(h, 0);
        // With labels on top a row holds the label, the 2-pixel offset, the edit and a 10-pixel
        // gap. With labels on the left only the taller of edit and label (24 + 2) counts.
        const int step = c.TopLabels ? h + 24 + 2 + 10 : std::max(h, 24 + 2) + 10;
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            // For example, with three pairs per row pair 7 lands in row 2, column 1, so its label
            // starts at x 20 + 160 = 180.
            const int row = i / c.PerRow, col = i % c.PerRow;
            TLabel* l = Win->Labels(i);
            TqelDBEditWinEdit* e = Win->Edits(i);
            EXPECT_EQ(l->GetLeft(), c.LabelX + col * c.Pitch);
            EXPECT_EQ(e->GetLeft(), c.EditX + col * c.Pitch);
            EXPECT_EQ(l->GetTop(), c.LabelY + row * step);
            EXPECT_EQ(e->GetTop(), c.EditY + row * step);
            EXPECT_EQ(l->GetWidth(), 120);
            EXPECT_EQ(l->GetHeight(), 24);
            EXPECT_EQ(e->GetWidth(), 150);
        }
        // The last pair ends the scroll range, the top margin below it.
        TLabel* l = Win->Labels(11);
        TqelDBEditWinEdit* e = Win->Edits(11);
        // The vertical range ends at the bottom of whichever control of the last pair is lower,
        // plus the 20-pixel margin.
        EXPECT_EQ(Win->GetVertScrollBar()->GetRange(),
                  std::max(l->GetTop() + l->GetHeight(), e->GetTop() + e->GetHeight()) + 20);
        // Deleting the window and clearing Win lets the next case, and the fixture's teardown,
        // start without a window.
        delete Win;
        Win = nullptr;
    }
}

// With auto size on, an edit's width is a quarter of the edit font's height, plus the field's
// display width in "O" widths, plus 6. For example, font height -16 and an "O" of 7 pixels give 4
// + 10 × 7 + 6 = 80 for a display width of 10.
TEST_F(DBEditWinTest, EditWidthsFollowTheFieldsDisplayWidths) {
    TTable* t = OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    TBitmap bmp;
    // Measuring "O" on a bitmap canvas that uses the edit font gives the same character width the
    // window should use.
    bmp.GetCanvas()->GetFont()->Assign(Win->GetEditFont());
    const int o = bmp.GetCanvas()->TextWidth("O");
    ASSERT_GT(o, 0);
    EXPECT_EQ(Win->CharWidth(), o);
    const int quarter = std::abs(Win->GetEditFont()->GetHeight()) / 4;
    for (const char* name : {"CustNo", "Company", "Zip", "TaxRate"}) {
        SCOPED_TRACE(name);
        TField* f = t->FieldByName(name);
        ASSERT_GT(f->GetDisplayWidth(), 0);
        EXPECT_EQ(EditOf(name)->GetWidth(), quarter + f->GetDisplayWidth() * o + 6);
    }
    // Without auto size every edit is EditWidth wide.
    Win->SetEditAutoSize(false);
    // 200 is the window's EditWidth as made, since this test never sets it.
    EXPECT_EQ(EditOf("City")->GetWidth(), 200);
    EXPECT_EQ(EditOf("Company")->GetWidth(), 200);
    Win->SetEditAutoSize(true);
    // A larger edit font widens every edit (and is the window's own from then on).
    Win->GetEditFont()->SetSize(Win->GetEditFont()->GetSize() * 2);
    // Changing the edit font through its getter turns EditParentFont off.
    EXPECT_FALSE(Win->GetEditParentFont());
    EXPECT_GT(EditOf("Company")->GetWidth(), quarter + t->FieldByName("Company")->GetDisplayWidth() * o + 6);
}

// The defaults are margins of 20. Setting the left margin to 35 moves every control right by 15,
// and setting the top to 8 moves every control up by 12.
TEST_F(DBEditWinTest, MarginsShiftEveryControl) {
    OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    const int l0 = Win->Labels(5)->GetLeft(), t0 = Win->Labels(5)->GetTop();
    const int el = Win->Edits(5)->GetLeft(), et = Win->Edits(5)->GetTop();
    Win->SetMarginLeft(35);
    Win->SetMarginTop(8);
    EXPECT_EQ(Win->Labels(5)->GetLeft(), l0 + 15);
    EXPECT_EQ(Win->Edits(5)->GetLeft(), el + 15);
    EXPECT_EQ(Win->Labels(5)->GetTop(), t0 - 12);
    EXPECT_EQ(Win->Edits(5)->GetTop(), et - 12);
}

// ---- read-only looks ---------------------------------------------------------------------------

TEST_F(DBEditWinTest, NonEditableFieldsLookAsFieldReadOnlySays) {
    // Each row lists options and window state, then what the read-only CustNo edit should show.
    // WindowColour means the edit takes the window's clInfoBk instead of the yellow EditColor.
    // Reading the rows, rofEditReadOnly makes the edit read-only, rofEditDisabled disables it,
    // rofEditColor gives the window colour and rofLabelDisabled disables the label.
    struct Case {
        TqelReadOnlyFieldOptions Options;
        bool WindowReadOnly;
        bool EditReadOnly, EditEnabled, WindowColour, LabelEnabled;
    } cases[] = {
        {{rofEditReadOnly, rofEditDisabled, rofEditColor}, true, true, false, true, true},
        {{rofEditReadOnly, rofEditDisabled, rofEditColor, rofLabelDisabled}, true, true, false, true, false},
        {{rofEditReadOnly, rofEditColor}, true, true, true, true, true},
        {{}, true, false, true, false, true},
        {{rofEditDisabled}, true, false, false, false, true},
        // A read-only field in a writable window looks the same way.
        {{rofEditReadOnly, rofEditDisabled, rofEditColor}, false, true, false, true, true},
    };
    TTable* t = OpenCustomer12();
    // CustNo is the field that cannot change. Company, checked further down, stays changeable.
    t->FieldByName("CustNo")->SetReadOnly(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << c.Options.Bits() << " ro " << c.WindowReadOnly);
        MakeWindow();
        // Two distinct colours make it clear which of them an edit ended up with.
        Win->SetColor(clInfoBk);
        Win->SetEditColor(clYellow);
        Win->SetReadOnly(c.WindowReadOnly);
        Win->SetFieldReadOnly(c.Options);
        Win->SetDataSource(Source);
        ShowForm();
        TqelDBEditWinEdit* e = EditOf("CustNo");
        EXPECT_EQ(e->GetReadOnly(), c.EditReadOnly);
        EXPECT_EQ(e->GetEnabled(), c.EditEnabled);
        EXPECT_EQ(e->GetColor(), c.WindowColour ? clInfoBk : clYellow);
        EXPECT_EQ(Win->Labels(0)->GetEnabled(), c.LabelEnabled);
        // A field that can change shows normally unless the window is read-only.
        TqelDBEditWinEdit* company = EditOf("Company");
        // The options reach a changeable field only when the whole window is read-only. Otherwise
        // Company stays enabled and yellow.
        EXPECT_EQ(company->GetEnabled(), c.WindowReadOnly ? c.EditEnabled : true);
        EXPECT_EQ(company->GetColor(), c.WindowReadOnly && c.WindowColour ? clInfoBk : clYellow);
        delete Win;
        Win = nullptr;
    }
}

// With AutoEdit off on the source, edits are disabled while browsing. They become enabled and
// writable only while the dataset is in edit state, and Cancel disables them again.
TEST_F(DBEditWinTest, WithoutAutoEditFieldsBecomeEditableOnlyInEditState) {
    TTable* t = OpenCustomer12();
    Source->SetAutoEdit(false);
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    EXPECT_FALSE(EditOf("Company")->GetEnabled());
    t->Edit();
    EXPECT_TRUE(EditOf("Company")->GetEnabled());
    EXPECT_FALSE(EditOf("Company")->GetReadOnly());
    t->Cancel();
    EXPECT_FALSE(EditOf("Company")->GetEnabled());
}

// ---- editing -----------------------------------------------------------------------------------

TEST_F(DBEditWinTest, TypingEditsTheRecordAndLeavingWritesBack) {
    // Typing moves the dataset into edit state and marks the data link modified, but the field
    // keeps its old value. The value is written only when the focus leaves the edit. Reopening the
    // table checks that Post stored it.
    TTable* t = OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    const std::string before = t->FieldByName("Company")->AsString();
    Focus(EditOf("Company"));
    PressKey(VK_END);
    TypeText("Z");
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_TRUE(Win->DataLink()->GetModified());
    EXPECT_EQ(t->FieldByName("Company")->AsString(), before); // not yet written
    Focus(EditOf("City"));
    EXPECT_EQ(t->FieldByName("Company")->AsString(), before + "Z");
    t->Post();
    auto stored = Reopen("customer");
    EXPECT_EQ(stored->FieldByName("Company")->AsString(), before + "Z");
}

// Post takes the text of the edit that still has the focus into the field, and the link is no
// longer modified afterwards.
TEST_F(DBEditWinTest, PostingWritesTheFocusedEdit) {
    TTable* t = OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    Focus(EditOf("City"));
    PressKey(VK_END);
    TypeText("ville");
    const std::string shown = EditOf("City")->GetText();
    t->Post();
    EXPECT_EQ(t->FieldByName("City")->AsString(), shown);
    EXPECT_FALSE(Win->DataLink()->GetModified());
}

// The letter is refused at the keystroke, so neither the text nor the dataset state changes.
TEST_F(DBEditWinTest, LettersAreRefusedByANumberField) {
    TTable* t = OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    Focus(EditOf("TaxRate"));
    const std::string before = EditOf("TaxRate")->GetText();
    PressKey(VK_END);
    TypeText("q");
    EXPECT_EQ(EditOf("TaxRate")->GetText(), before);
    EXPECT_EQ(t->State(), dsBrowse);
}

// Leaving an edit that holds text the field cannot take reports an error and keeps the focus on
// that edit. All 4 characters of "1..5" are selected again and the field keeps its old value.
TEST_F(DBEditWinTest, AnInvalidValueKeepsTheFocusSelectedAndReportsTheError) {
    TTable* t = OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    const double before = t->FieldByName("TaxRate")->AsFloat();
    TqelDBEditWinEdit* e = EditOf("TaxRate");
    Focus(e);
    e->SelectAll();
    TypeText("1..5");
    EXPECT_EQ(e->GetText(), "1..5");
    Focus(EditOf("City"));
    const std::string err = TakeError();
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(Form->GetActiveControl(), e);
    EXPECT_EQ(e->GetSelStart(), 0);
    EXPECT_EQ(e->GetSelLength(), 4);
    EXPECT_EQ(t->FieldByName("TaxRate")->AsFloat(), before);
    // Posting with the bad text raises too and the record stays in edit state.
    EXPECT_ANY_THROW(t->Post());
    EXPECT_EQ(t->State(), dsEdit);
}

TEST_F(DBEditWinTest, EscapeUndoesTheEditThenCancelsTheRecord) {
    TTable* t = OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    TqelDBEditWinEdit* e = EditOf("Company");
    const std::string before = e->GetText();
    Focus(e);
    PressKey(VK_END);
    TypeText("Q");
    ASSERT_EQ(t->State(), dsEdit);
    // The first Escape restores the field's text and selects all of it, which is why the selection
    // length equals the old text's length. The second Escape cancels the record.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(e->GetText(), before);
    EXPECT_EQ(e->GetSelLength(), static_cast<int>(before.size()));
    EXPECT_EQ(t->State(), dsEdit); // the first Escape undoes the edit only
    PressKey(VK_ESCAPE);
    EXPECT_EQ(t->State(), dsBrowse);

    // An untouched inserted record goes with one Escape.
    const int count = t->RecordCount();
    // An inserted record with nothing typed is cancelled by a single Escape, leaving the record
    // count as it was.
    t->Insert();
    Focus(EditOf("City"));
    PressKey(VK_ESCAPE);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->RecordCount(), count);
}

TEST_F(DBEditWinTest, EditsFollowTheRecord) {
    TTable* t = OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    // Moving to another record refreshes every edit from the new record's fields.
    t->Next();
    EXPECT_EQ(EditOf("Company")->GetText(), t->FieldByName("Company")->DisplayText());
    // A change made by the program shows in its edit.
    t->Edit();
    t->FieldByName("City")->SetAsString("Elsewhere");
    EXPECT_EQ(EditOf("City")->GetText(), "Elsewhere");
    // A change made by the program refreshes the text but does not count as a change typed into
    // the edit.
    EXPECT_FALSE(EditOf("City")->IsEditModified());
    t->Cancel();
    EXPECT_EQ(EditOf("City")->GetText(), t->FieldByName("City")->DisplayText());
}

// ---- focus ---------------------------------------------------------------------------------------

TEST_F(DBEditWinTest, TheWindowPassesTheFocusToItsFirstEditAndFieldsAskForTheirs) {
    TTable* t = OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    // Giving the window the focus hands it to the first edit, because the window does not keep the
    // focus itself.
    Win->SetFocus();
    ProcessMessages();
    EXPECT_EQ(Form->GetActiveControl(), Win->Edits(0));
    t->FieldByName("Zip")->FocusControl();
    ProcessMessages();
    EXPECT_EQ(Form->GetActiveControl(), EditOf("Zip"));
    // The window already contains the focused edit, so focusing the window leaves the focus where
    // it is.
    Win->SetFocus(); // an edit of its own keeps the focus
    EXPECT_EQ(Form->GetActiveControl(), EditOf("Zip"));
    // A click on a label focuses its edit.
    ClickControl(Win->Labels(4), 3, 3);
    ProcessMessages();
    EXPECT_EQ(Form->GetActiveControl(), Win->Edits(4));
}

TEST_F(DBEditWinTest, EditsPublishTheWindowsSourceAndTheirFieldReadOnly) {
    OpenCustomer12();
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    TqelDBEditWinEdit* e = EditOf("City");
    // The edits expose DataSource and DataField as published properties, and the values read
    // through them are the window's source and the edit's own field.
    const TPropInfo* src = e->ClassType()->FindProperty("DataSource");
    const TPropInfo* fld = e->ClassType()->FindProperty("DataField");
    ASSERT_NE(src, nullptr);
    ASSERT_NE(fld, nullptr);
    EXPECT_EQ(std::get<TObject*>(src->Get(e)), Source);
    EXPECT_EQ(std::get<std::string>(fld->Get(e)), "City");
    // Setting DataField through the property leaves the field as "City", and the property is not
    // streamed.
    fld->Set(e, TValue(std::string("Company")));
    EXPECT_EQ(e->GetDataField(), "City");
    EXPECT_FALSE(fld->IsStored(e));
    // The source going away empties the window.
    delete Source;
    Source = nullptr;
    EXPECT_EQ(Win->GetDataSource(), nullptr);
    EXPECT_EQ(Win->FieldCount(), 0);
}

// ---- painting ------------------------------------------------------------------------------------

TEST_F(DBEditWinTest, ARightAlignedFieldShowsRightAlignedUntilFocused) {
    TTable* t = OpenCustomer12();
    MakeWindow();
    // White window and edit colours make any dark pixel a pixel of text.
    Win->SetColor(clWhite);
    Win->SetEditColor(clWhite);
    Win->SetDataSource(Source);
    ShowForm();
    TqelDBEditWinEdit* e = EditOf("TaxRate");
    ASSERT_EQ(t->FieldByName("TaxRate")->GetAlignment(), taRightJustify);
    ASSERT_FALSE(e->GetText().empty());
    // The wider edit leaves clear room between left-aligned and right-aligned text.
    e->SetWidth(200);
    ProcessMessages();
    // The scan skips 3 pixels at each border and goes column by column. A column counts as inked
    // when any of its pixels has all three low colour bytes below 0x80. The result is the first
    // and last inked columns, or -1 when nothing is inked.
    auto inkColumns = [&] {
        int first = -1, last = -1;
        for (int x = 3; x < e->GetClientWidth() - 3; ++x)
            for (int y = 3; y < e->GetClientHeight() - 3; ++y)
                if (const uint32_t px = PixelAt(e, x, y);
                    (px & 0xFF) < 0x80 && ((px >> 8) & 0xFF) < 0x80 && ((px >> 16) & 0xFF) < 0x80) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return std::pair(first, last);
    };
    auto [first, last] = inkColumns();
    ASSERT_GE(first, 0);
    // Unfocused, the right-aligned text starts past the middle of the edit and ends within the
    // text margin plus the scan borders of the right edge.
    EXPECT_GT(first, e->GetClientWidth() / 2);
    EXPECT_GE(last, e->GetClientWidth() - 3 - e->TextMargin() - 3);
    Focus(e);
    auto [ffirst, flast] = inkColumns();
    ASSERT_GE(ffirst, 0);
    // Once focused, the text is drawn from the left.
    EXPECT_LT(ffirst, e->GetClientWidth() / 4);
    (void)flast;
}

// ---- popup editors -------------------------------------------------------------------------------

struct EditorCalls {
    // Counters for each kind of editor opened, and the forms made, each owned by the edit passed
    // in as owner.
    static inline int Memo = 0, Graphic = 0;
    static inline std::vector<TForm*> Made;
    static TForm* Open(TComponent* owner) {
        auto* f = new TForm(owner);
        Made.push_back(f);
        return f;
    }
    static TForm* OpenMemo(TComponent* owner, TDataSet*, TField*, int, bool, TqelPopupFormStyle) {
        ++Memo;
        return Open(owner);
    }
    static TForm* OpenGraphic(TComponent* owner, TDataSet*, TField*, int, bool, TqelPopupFormStyle) {
        ++Graphic;
        return Open(owner);
    }
};

TEST_F(DBEditWinTest, DoubleClickOpensTheFieldsEditorOnceAndShowsItAgain) {
    // The stub hooks stand in for the memo and graphic editors, so the test can count how often
    // each is asked for.
    SetFieldEditorProcs(&EditorCalls::OpenMemo, &EditorCalls::OpenGraphic);
    EditorCalls::Memo = EditorCalls::Graphic = 0;
    OpenTable("BIOLIFE");
    MakeWindow();
    Win->SetDataSource(Source);
    std::vector<std::string> dbl;
    // The handler checks that the window is the sender and that the index and name refer to the
    // same field.
    Win->SetOnEditDblClick([&](int index, const std::string& name, TObject* sender) {
        EXPECT_EQ(sender, Win);
        EXPECT_EQ(Win->Fields(index)->GetFieldName(), name);
        dbl.push_back(name);
    });
    ShowForm();
    TqelDBEditWinEdit* notes = EditOf("Notes");
    DoubleClickControl(notes, 5, 5);
    ProcessMessages();
    EXPECT_EQ(EditorCalls::Memo, 1);
    ASSERT_NE(notes->PopupEditor(), nullptr);
    // The popup editor is owned by the edit that opened it, not by the window.
    EXPECT_EQ(notes->PopupEditor()->Owner(), notes);
    TForm* first = notes->PopupEditor();
    // A second double click shows the existing editor again instead of calling the hook, but the
    // event still fires.
    DoubleClickControl(notes, 5, 5);
    ProcessMessages();
    EXPECT_EQ(EditorCalls::Memo, 1);
    EXPECT_EQ(notes->PopupEditor(), first);
    EXPECT_EQ(dbl, (std::vector<std::string>{"Notes", "Notes"}));
    // The editor going away is forgotten; the next double click opens a new one.
    delete first;
    // Deleting the editor clears the edit's reference to it, so the next double click calls the
    // hook again.
    EXPECT_EQ(notes->PopupEditor(), nullptr);
    DoubleClickControl(notes, 5, 5);
    ProcessMessages();
    EXPECT_EQ(EditorCalls::Memo, 2);

    DoubleClickControl(EditOf("Graphic"), 5, 5);
    ProcessMessages();
    EXPECT_EQ(EditorCalls::Graphic, 1);
    // Without efGraphic the graphic field opens nothing.
    delete EditOf("Graphic")->PopupEditor();
    // Without efGraphic in PopupAutoEdit, the graphic field no longer opens an editor on double
    // click.
    Win->SetPopupAutoEdit({efMemo});
    DoubleClickControl(EditOf("Graphic"), 5, 5);
    ProcessMessages();
    EXPECT_EQ(EditorCalls::Graphic, 1);
    // Scalar fields open nothing.
    DoubleClickControl(EditOf("Category"), 5, 5);
    ProcessMessages();
    // Category has no editor kind, so the total stays at the two memo calls plus one graphic call.
    EXPECT_EQ(EditorCalls::Memo + EditorCalls::Graphic, 3);
    // The editor hooks are set back to none.
    SetFieldEditorProcs(nullptr, nullptr);
}

TEST_F(DBEditWinTest, WithoutInstalledEditorsADoubleClickReportsAnError) {
    SetFieldEditorProcs(nullptr, nullptr);
    OpenTable("BIOLIFE");
    MakeWindow();
    Win->SetDataSource(Source);
    ShowForm();
    // With no memo hook installed, the double click reports this message and leaves the edit
    // without an editor.
    DoubleClickControl(EditOf("Notes"), 5, 5);
    ProcessMessages();
    EXPECT_EQ(TakeError(), "No memo field editor is installed");
    EXPECT_EQ(EditOf("Notes")->PopupEditor(), nullptr);
}

// ---- streaming and limits -------------------------------------------------------------------------

TEST_F(DBEditWinTest, LoadingDoesNotRunThePropertyCascades) {
    // Written by hand in the order a writer uses: the cascading properties come after the ones they
    // would switch off.
    const char* text = R"(object EditWin2: TqelDBEditWin
  Left = 0
  Top = 0
  Width = 300
  Height = 200
  EditColor = clAqua
  EditWidth = 150
  LabelHeight = 30
  LabelWidth = 90
  LayoutLabel = laTop
  LabelAlignment = taRightJustify
end
)";
    // Loading sets the values without their setters' side effects. EditWidth leaves EditAutoSize
    // on, and LayoutLabel = laTop keeps the stored right alignment. After loading, the same
    // setters do cascade again: laTop resets the alignment to left, and a new EditWidth turns auto
    // size off.
    OpenCustomer12();
    auto* w = dynamic_cast<TqelDBEditWin*>(ReadComponent(text, Form));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->GetEditAutoSize());
    EXPECT_FALSE(w->GetLabelAutoSize());
    EXPECT_EQ(w->GetEditColor(), clAqua);
    EXPECT_FALSE(w->GetEditParentColor()); // the stored colour is only there when this is off
    EXPECT_EQ(w->GetLabelAlignment(), taRightJustify);
    EXPECT_EQ(w->GetEditWidth(), 150);
    EXPECT_EQ(w->GetLabelHeight(), 30);
    // Written back, the same values come out (EditAutoSize stays at its default and is not stored).
    const std::string out = WriteComponent(w);
    // Properties still at their defaults, such as EditAutoSize and the unchanged edit font, are
    // left out of the written text.
    EXPECT_EQ(out.find("EditAutoSize"), std::string::npos);
    EXPECT_NE(out.find("EditWidth = 150"), std::string::npos);
    EXPECT_NE(out.find("EditColor = clAqua"), std::string::npos);
    EXPECT_EQ(out.find("EditFont"), std::string::npos);
    // After loading the same setters cascade.
    w->SetLayoutLabel(laLeft);
    w->SetLayoutLabel(laTop);
    EXPECT_EQ(w->GetLabelAlignment(), taLeftJustify);
    w->SetEditWidth(120);
    EXPECT_FALSE(w->GetEditAutoSize());
}

// kEditWinMaxFields mappings fit. One more raises "Too many columns" and leaves the mapped count
// unchanged.
TEST_F(DBEditWinTest, TheFieldMapHasALimit) {
    TqelDBEditWinDataLink link;
    for (int i = 0; i < kEditWinMaxFields; ++i) link.AddMapping(i);
    EXPECT_EQ(link.MappedFieldCount(), kEditWinMaxFields);
    try {
        link.AddMapping(0);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Too many columns");
    }
    EXPECT_EQ(link.MappedFieldCount(), kEditWinMaxFields);
}

} // namespace
} // namespace qel::test
