/*
 * Runs the data-aware controls on a form against demo tables, once for each parameter set
 * registered at the end. The tests drive the controls with focus changes, keys, clicks and the
 * clipboard. Edits, labels, memos, check boxes and combo boxes are checked for showing the current
 * record and for starting edit state when typed in. They must also write the field when focus
 * leaves, refuse keys where the record cannot be edited, and keep focus on mask, validation and
 * required-field errors. The image tests cover loading, placement and pixels, broken data, and
 * cut, copy and paste, with stored values read back through a reopened table.
 */
#include "platform/dbcontrols/dbctrls.h"

#include "dbfixture.h"
#include "platform/controls/clipbrd.h"
#include "platform/graphics/picture.h"

namespace qel::test {
namespace {

// A colour as the screen holds it (0x00RRGGBB).
uint32_t Rgb(TColor c) {
    // Swaps the lowest and third bytes, so 0x00112233 becomes 0x00332211. This turns ColorToRGB's
    // byte order into the screen's, for comparison with PixelAt.
    uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Shows what a data-aware label would draw.
class ProbeText : public TDBText {
public:
    using TDBText::TDBText;
    // Exposes the protected GetLabelText, so tests can see the label's text without reading
    // pixels.
    std::string Shown() const { return GetLabelText(); }
};

class DBControlsTest : public DemoDbOnDrivers {
protected:
    // Places an edit 22 pixels high at the given top and binds it to the fixture's Source and the
    // named field.
    TDBEdit* MakeEdit(const std::string& field, int top, const std::string& name) {
        auto* e = Make<TDBEdit>(Form, name, {10, top, 250, top + 22});
        e->SetDataSource(Source);
        e->SetDataField(field);
        return e;
    }
    // A plain edit to move the focus to.
    TEdit* Other() {
        // Created on first use and reused, so every test moves focus to the same control.
        if (!FOther) FOther = Make<TEdit>(Form, "Other", {300, 10, 400, 32});
        return FOther;
    }
    void Focus(TWinControl* c) {
        c->SetFocus();
        // Processing messages lets both controls' enter and exit handling run before the test
        // checks anything.
        ProcessMessages();
    }
    void ReplaceText(const std::string& text) {
        // Home followed by Shift+End selects the whole line, so the typed text replaces it.
        PressKey(VK_HOME);
        PressKey(VK_END, {ssShift});
        TypeText(text);
    }
    TEdit* FOther = nullptr;
};

TEST_P(DBControlsTest, EditAndTextShowTheCurrentRecordAndFollowScrolling) {
    // Each check compares with the field on the current record, so every Next must update both
    // controls.
    TTable* t = OpenTable("customer");
    TDBEdit* edit = MakeEdit("Company", 10, "CompanyEdit");
    auto* label = Make<ProbeText>(Form, "CityText", {10, 40, 200, 60});
    label->SetDataSource(Source);
    label->SetDataField("City");
    ShowForm();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edit->GetText(), t->FieldByName("Company")->AsString());
        EXPECT_EQ(label->Shown(), t->FieldByName("City")->DisplayText());
        EXPECT_FALSE(edit->GetText().empty());
        t->Next();
    }
    // A field that does not exist shows nothing; the field can be switched at any time.
    edit->SetDataField("NoSuchField");
    // An unknown field name leaves the control unbound and raises nothing.
    EXPECT_EQ(edit->Field(), nullptr);
    EXPECT_EQ(edit->GetText(), "");
    edit->SetDataField("Phone");
    EXPECT_EQ(edit->GetText(), t->FieldByName("Phone")->AsString());
    // Closing the dataset empties the controls.
    t->Close();
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_EQ(label->Shown(), "");
}

TEST_P(DBControlsTest, TypingEditsTheRecordAndLeavingWritesTheField) {
    TTable* t = OpenTable("customer");
    std::string key = t->FieldByName("CustNo")->AsString();
    TDBEdit* edit = MakeEdit("Company", 10, "CompanyEdit");
    ShowForm();
    Focus(edit);
    EXPECT_EQ(t->State(), dsBrowse);
    // The first keystroke switches the dataset to dsEdit through AutoEdit.
    ReplaceText("Zed Divers");
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_EQ(edit->GetText(), "Zed Divers");
    EXPECT_TRUE(edit->DataLink()->Modified());
    // Leaving the control writes its text into the field. Post then stores it, and the reopened
    // table finds the row by its key.
    Focus(Other());
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(t->FieldByName("Company")->AsString(), "Zed Divers");
    t->Post();
    auto check = Reopen("customer");
    ASSERT_TRUE(check->Locate("CustNo", Variant(std::stoi(key)), {}));
    EXPECT_EQ(check->FieldByName("Company")->AsString(), "Zed Divers");
}

TEST_P(DBControlsTest, PassingThroughAnEditLeavesTheRecordAlone) {
    TTable* t = OpenTable("customer");
    std::string before = t->FieldByName("Company")->AsString();
    TDBEdit* edit = MakeEdit("Company", 10, "CompanyEdit");
    ShowForm();
    Focus(edit);
    EXPECT_FALSE(edit->DataLink()->Modified());
    // Entering and leaving without typing must neither start editing nor report an error.
    Focus(Other());
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(Screen->ActiveControl(), Other());
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("Company")->AsString(), before);
}

TEST_P(DBControlsTest, KeysAreRefusedWhereTheRecordCannotBeEdited) {
    // Four separate ways to make the record uneditable. Each iteration opens the table afresh and
    // tears everything down at its end.
    enum How { LinkReadOnly, FieldReadOnly, NoAutoEdit, TableReadOnly };
    for (How how : {LinkReadOnly, FieldReadOnly, NoAutoEdit, TableReadOnly}) {
        SCOPED_TRACE(static_cast<int>(how));
        TTable* t = OpenTable("customer");
        if (how == TableReadOnly) {
            t->Close();
            t->SetReadOnly(true);
            t->Open();
        }
        // The name carries the case number, so each iteration's control gets its own name.
        TDBEdit* edit = MakeEdit("Company", 10, "Edit" + std::to_string(how));
        if (how == LinkReadOnly) edit->SetReadOnly(true);
        if (how == FieldReadOnly) t->FieldByName("Company")->SetReadOnly(true);
        Source->SetAutoEdit(how != NoAutoEdit);
        ShowForm();
        Focus(edit);
        std::string before = edit->GetText();
        TypeText("XY");
        // Backspace and Delete are tried as well, so no editing key gets through.
        PressKey(VK_BACK);
        PressKey(VK_DELETE);
        EXPECT_EQ(edit->GetText(), before);
        EXPECT_EQ(t->State(), dsBrowse);
        // Where only AutoEdit is off, editing started in code lets the keys through.
        if (how == NoAutoEdit) {
            // An explicit Edit makes the record editable, and the same keys then change the text.
            t->Edit();
            PressKey(VK_END);
            TypeText("!");
            EXPECT_EQ(edit->GetText(), before + "!");
            t->Cancel();
        }
        Focus(Other());
        // Teardown: the source is detached and AutoEdit restored, so the next iteration starts
        // from the defaults.
        delete edit;
        Source->SetDataSet(nullptr);
        Source->SetAutoEdit(true);
        t->Close();
    }
}

TEST_P(DBControlsTest, EscapeGivesBackTheFieldValue) {
    TTable* t = OpenTable("customer");
    TDBEdit* edit = MakeEdit("Company", 10, "CompanyEdit");
    ShowForm();
    Focus(edit);
    std::string before = edit->GetText();
    ReplaceText("Something else");
    EXPECT_EQ(edit->GetText(), "Something else");
    // Escape puts the field's value back into the control and clears the link's modified flag, so
    // leaving writes nothing.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(edit->GetText(), before);
    EXPECT_FALSE(edit->DataLink()->Modified());
    Focus(Other());
    EXPECT_EQ(t->FieldByName("Company")->AsString(), before);
}

TEST_P(DBControlsTest, AnIncompleteMaskKeepsTheFocusWithTheMaskError) {
    TTable* t = OpenTable("customer");
    // The mask is set on the field, and the control takes it over, as the next lines check.
    t->FieldByName("Phone")->SetEditMask("000-000-0000;1;_");
    TDBEdit* edit = MakeEdit("Phone", 10, "PhoneEdit");
    ShowForm();
    EXPECT_EQ(edit->GetEditMask(), "000-000-0000;1;_");
    EXPECT_EQ(edit->GetEditText(), t->FieldByName("Phone")->AsString());
    Focus(edit);
    PressKey(VK_HOME);
    PressKey(VK_END, {ssShift});
    PressKey(VK_DELETE);
    TypeText("12");
    // Only two digits were typed and the other positions are still blanks, so the value is
    // incomplete.
    EXPECT_EQ(edit->GetEditText(), "12_-___-____");
    Focus(Other());
    // Leaving with an incomplete mask reports the invalid-input error and keeps focus in the edit.
    EXPECT_NE(TakeError().find("Invalid input value"), std::string::npos);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(t->State(), dsEdit);
    // The table stays in edit state, and the field does not receive the partial 12.
    std::string stored = t->FieldByName("Phone")->AsString();
    EXPECT_NE(stored.substr(0, 2), "12");
    // Completing the value lets the focus go and writes it.
    PressKey(VK_HOME);
    // Typing ten digits from Home fills every position. The stored value then includes the literal
    // dashes.
    TypeText("5551234567");
    Focus(Other());
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Other()->Focused());
    EXPECT_EQ(t->FieldByName("Phone")->AsString(), "555-123-4567");
}

TEST_P(DBControlsTest, AValueTheFieldRefusesKeepsTheFocusWithTheFieldsError) {
    TTable* t = OpenTable("customer");
    // When OnValidate raises, the refused value stays in the control.
    t->FieldByName("Company")->SetOnValidate([](TField* f) {
        if (f->AsString() == "Nobody") throw EDatabaseError("Company may not be Nobody");
    });
    TDBEdit* edit = MakeEdit("Company", 10, "CompanyEdit");
    ShowForm();
    Focus(edit);
    ReplaceText("Nobody");
    Focus(Other());
    EXPECT_EQ(TakeError(), "Company may not be Nobody");
    EXPECT_TRUE(edit->Focused());
    // After the error the whole text is selected, so the next typing replaces it.
    EXPECT_EQ(edit->GetSelLength(), static_cast<int>(edit->GetText().size())); // all selected for retyping
    ReplaceText("Somebody");
    Focus(Other());
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(t->FieldByName("Company")->AsString(), "Somebody");
}

TEST_P(DBControlsTest, PostingWithoutARequiredValueFocusesTheControlOfThatField) {
    TTable* t = OpenTable("customer");
    // City is made required for this test only.
    t->FieldByName("City")->SetRequired(true);
    TDBEdit* company = MakeEdit("Company", 10, "CompanyEdit");
    TDBEdit* city = MakeEdit("City", 40, "CityEdit");
    ShowForm();
    Focus(company);
    t->Edit();
    t->FieldByName("City")->Clear();
    EXPECT_EQ(city->GetText(), "");
    // Post raises for the empty City and moves focus to the edit bound to City.
    EXPECT_THROW(t->Post(), EDatabaseError);
    EXPECT_TRUE(city->Focused());
    EXPECT_EQ(t->State(), dsEdit);
    // A field can ask for its control directly too.
    t->FieldByName("Company")->FocusControl();
    ProcessMessages();
    EXPECT_TRUE(company->Focused());
    t->Cancel();
}

TEST_P(DBControlsTest, MemoShowsEditsAndWritesItsBlob) {
    TTable* t = OpenTable("BIOLIFE");
    auto* memo = Make<TDBMemo>(Form, "NotesMemo", {10, 10, 300, 150});
    memo->SetDataSource(Source);
    memo->SetDataField("Notes");
    ShowForm();
    std::string notes = t->FieldByName("Notes")->AsString();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(memo->GetText(), notes);
    t->Next();
    EXPECT_EQ(memo->GetText(), t->FieldByName("Notes")->AsString());
    int species = static_cast<int>(t->FieldByName("Species No")->AsInteger());
    Focus(memo);
    // Ctrl+End moves the caret to the end of the text, so the words are appended.
    PressKey(VK_END, {ssCtrl});
    TypeText(" Seen twice.");
    EXPECT_EQ(t->State(), dsEdit);
    t->Post(); // posting writes what the memo holds
    auto check = Reopen("BIOLIFE");
    ASSERT_TRUE(check->Locate("Species No", Variant(species), {}));
    std::string stored = check->FieldByName("Notes")->AsString();
    // The appended text is 12 characters long, so the stored notes must be at least that long and
    // end with it.
    ASSERT_GE(stored.size(), 12u);
    EXPECT_EQ(stored.substr(stored.size() - 12), " Seen twice.");
}

TEST_P(DBControlsTest, MemoWithoutAutoDisplayLoadsOnEnterAndRefusesKeysUntilThen) {
    TTable* t = OpenTable("BIOLIFE");
    auto* memo = Make<TDBMemo>(Form, "NotesMemo", {10, 10, 300, 150});
    memo->SetAutoDisplay(false);
    memo->SetDataSource(Source);
    memo->SetDataField("Notes");
    ShowForm();
    EXPECT_FALSE(memo->MemoLoaded());
    EXPECT_EQ(memo->GetText(), "");
    Focus(memo);
    // Until the memo is loaded, typing changes neither the dataset state nor the notes.
    TypeText("x");
    EXPECT_EQ(t->State(), dsBrowse); // an unloaded memo must not overwrite the notes
    // Enter loads the memo and is used up by loading, so it types no line break and starts no
    // edit.
    PressKey(VK_RETURN);
    EXPECT_TRUE(memo->MemoLoaded());
    EXPECT_EQ(memo->GetText(), t->FieldByName("Notes")->AsString());
    EXPECT_EQ(t->State(), dsBrowse); // the Enter that loads types nothing
    // Once loaded it edits like any memo and stays loaded while the record is edited.
    TypeText("!");
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_TRUE(memo->MemoLoaded());
    // After loading, the typed character comes first in the text.
    EXPECT_EQ(memo->GetText().substr(0, 1), "!");
    t->Cancel();
    t->Next();
    // Moving to another record unloads the memo again.
    EXPECT_FALSE(memo->MemoLoaded());
}

TEST_P(DBControlsTest, CheckBoxFollowsBooleanAndTextFields) {
    TTable* t = OpenTable("vendors");
    auto* box = Make<TDBCheckBox>(Form, "PreferredBox", {10, 10, 200, 30});
    box->SetCaption("Preferred");
    box->SetDataSource(Source);
    box->SetDataField("Preferred");
    ShowForm();
    // Boolean field: checked follows the value.
    for (int i = 0; i < 4; ++i, t->Next())
        EXPECT_EQ(box->GetChecked(), t->FieldByName("Preferred")->AsBoolean()) << i;
    // The loop left the cursor four vendors on; First returns to the first one.
    t->First();
    bool before = t->FieldByName("Preferred")->AsBoolean();
    int vendor = static_cast<int>(t->FieldByName("VendorNo")->AsInteger());
    // Clicking inside the box toggles it, starts edit state and writes the inverted value.
    ClickControl(box, 5, 10);
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_EQ(box->GetChecked(), !before);
    t->Post();
    auto check = Reopen("vendors");
    ASSERT_TRUE(check->Locate("VendorNo", Variant(vendor), {}));
    EXPECT_EQ(check->FieldByName("Preferred")->AsBoolean(), !before);

    // Text field with lists of values.
    box->SetValueChecked("Yes;Y");
    // Each list holds alternatives separated by semicolons. Matching ignores case and surrounding
    // spaces, and any other value, or null, shows as grayed.
    box->SetValueUnchecked("No;N");
    box->SetDataField("State");
    struct Case {
        const char* Value; // nullptr: null
        TCheckBoxState State;
    } cases[] = {{"Y", cbChecked},      {"yes", cbChecked},  {"N", cbUnchecked},
                 {" no ", cbUnchecked}, {"maybe", cbGrayed}, {nullptr, cbGrayed}};
    t->Edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "null");
        if (c.Value)
            t->FieldByName("State")->SetAsString(c.Value);
        else
            t->FieldByName("State")->Clear();
        EXPECT_EQ(box->GetState(), c.State);
    }
    t->FieldByName("State")->SetAsString("N");
    ClickControl(box, 5, 10);
    Focus(Other());
    // Checking writes the first value of the checked list, Yes, not Y.
    EXPECT_EQ(t->FieldByName("State")->AsString(), "Yes"); // the first of the checked values
    t->Cancel();
    // A read-only dataset keeps the box as it is.
    t->Close();
    t->SetReadOnly(true);
    t->Open();
    TCheckBoxState s = box->GetState();
    // On a read-only table the click changes neither the box nor the dataset state.
    ClickControl(box, 5, 10);
    EXPECT_EQ(box->GetState(), s);
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST_P(DBControlsTest, ComboBoxShowsAndWritesTheFieldsText) {
    TTable* t = OpenTable("customer");
    auto* combo = Make<TDBComboBox>(Form, "CountryCombo", {10, 10, 200, 30});
    combo->SetStyle(csDropDownList);
    for (const char* c : {"Bahamas", "Fiji", "US"}) combo->GetItems()->Add(c);
    combo->SetDataSource(Source);
    combo->SetDataField("Country");
    ShowForm();
    std::string country = t->FieldByName("Country")->AsString();
    // A drop-down list can only show one of its items, so a country that is not in the list shows
    // as empty.
    EXPECT_EQ(combo->GetText(), combo->GetItems()->IndexOf(country) >= 0 ? country : "");
    Focus(combo);
    // The down arrow picks another item and starts editing, and leaving writes the chosen text.
    PressKey(VK_DOWN);
    EXPECT_EQ(t->State(), dsEdit);
    std::string chosen = combo->GetText();
    EXPECT_NE(chosen, country);
    Focus(Other());
    EXPECT_EQ(t->FieldByName("Country")->AsString(), chosen);
    t->Post();

    // A drop-down combo box with an edit part: typing edits the record.
    combo->SetStyle(csDropDown);
    t->Next();
    Focus(combo);
    PressKey(VK_HOME);
    PressKey(VK_END, {ssShift});
    TypeText("Atlantis");
    EXPECT_EQ(t->State(), dsEdit);
    Focus(Other());
    EXPECT_EQ(t->FieldByName("Country")->AsString(), "Atlantis");
    t->Cancel();
    // Cancel puts the field's value back into the combo box.
    EXPECT_EQ(combo->GetText(), t->FieldByName("Country")->AsString());
}

// ---- pictures --------------------------------------------------------------------------------------

class DBImageTest : public DBControlsTest {
protected:
    // The default 324 by 204 bounds leave a 320 by 200 area inside the border, the size of the
    // demo pictures.
    TDBImage* MakeImage(TRect bounds = {10, 10, 10 + 324, 10 + 204}) {
        auto* img = Make<TDBImage>(Form, "FishImage", bounds);
        img->SetDataSource(Source);
        img->SetDataField("Graphic");
        return img;
    }
};

TEST_P(DBImageTest, ShowsTheFishPicturesOfTheSpecies) {
    TTable* t = OpenTable("BIOLIFE");
    Form->SetBounds(20, 20, 700, 500);
    TDBImage* img = MakeImage();
    ShowForm();
    // No Enter is needed here, because the picture is loaded once the form shows.
    ASSERT_TRUE(img->PictureLoaded());
    EXPECT_FALSE(img->PictureBroken());
    // The demo pictures load as TBitmap.
    ASSERT_NE(dynamic_cast<TBitmap*>(img->GetPicture()->GetGraphic()), nullptr);
    EXPECT_EQ(img->GetPicture()->GetWidth(), 320);
    EXPECT_EQ(img->GetPicture()->GetHeight(), 200);
    // The screen shows the picture's pixels where DestRect puts it (centred inside the border).
    TRect d = img->DestRect();
    // The area inside the border starts at 2,2, and the 320 by 200 picture fills it exactly.
    EXPECT_EQ(d, (TRect{2, 2, 322, 202}));
    auto* bmp = static_cast<TBitmap*>(img->GetPicture()->GetGraphic());
    int same = 0, probes = 0;
    // Probes a grid of points: y takes 6 values (10 to 195 in steps of 37) and x takes 8 (10 to
    // 297 in steps of 41), so all 48 must match.
    for (int y = 10; y < 200; y += 37)
        for (int x = 10; x < 320; x += 41) {
            ++probes;
            if (PixelAt(img, d.Left + x, d.Top + y) == Rgb(bmp->GetCanvas()->GetPixel(x, y))) ++same;
        }
    EXPECT_EQ(same, probes);
    SaveSnapshot(SnapshotPath("dbimage_biolife.png"));
    // Each species has its own picture.
    std::string first = t->FieldByName("Graphic")->AsString();
    t->Next();
    // The field bytes differ between records, and the control reloads for the new one.
    EXPECT_NE(t->FieldByName("Graphic")->AsString(), first);
    EXPECT_TRUE(img->PictureLoaded());
    EXPECT_EQ(img->GetPicture()->GetWidth(), 320);
}

TEST_P(DBImageTest, StretchAndCenterPlaceThePicture) {
    OpenTable("BIOLIFE");
    // A 404 by 304 control leaves a 400 by 300 area starting at 2,2.
    TDBImage* img = MakeImage({10, 10, 10 + 404, 10 + 304});
    ShowForm();
    struct Case {
        bool Stretch, Center;
        TRect Dest;
    } cases[] = {{false, true, {42, 52, 362, 252}},
                 {false, false, {2, 2, 322, 202}},
                 {true, true, {2, 2, 402, 302}},
                 {true, false, {2, 2, 402, 302}}};
    // Centred, the 320 by 200 picture sits at 2 + (400 - 320) / 2 = 42 and 2 + (300 - 200) / 2 =
    // 52. Uncentred it stays at 2,2, and stretched it fills the whole area whatever Center says.
    for (const Case& c : cases) {
        img->SetStretch(c.Stretch);
        img->SetCenter(c.Center);
        EXPECT_EQ(img->DestRect(), c.Dest) << c.Stretch << c.Center;
    }
    // No border: the whole client.
    img->SetBorderStyle(bsNone);
    // Without the border, the whole 404 by 304 control is used.
    EXPECT_EQ(img->DestRect(), (TRect{0, 0, 404, 304}));
}

TEST_P(DBImageTest, ABrokenPictureShowsEmptyWithoutAnError) {
    // Record 1: bytes that are no picture; record 2: a bitmap cut short.
    {
        // Damages the first two records through a separate table that is released at the end of
        // this block, before the control's own table is opened.
        auto probe = Reopen("BIOLIFE");
        probe->First();
        const std::string good = probe->FieldByName("Graphic")->AsString();
        probe->Edit();
        probe->FieldByName("Graphic")->SetAsString("this is not a picture");
        probe->Post();
        probe->Next();
        probe->Edit();
        // The first 200 bytes of a good picture make a bitmap cut short.
        probe->FieldByName("Graphic")->SetAsString(good.substr(0, 200));
        probe->Post();
    }

    TTable* t = OpenTable("BIOLIFE");
    TDBImage* img = MakeImage();
    ShowForm();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(img->PictureLoaded());
        // Broken data still counts as loaded: it leaves the picture empty and raises nothing, so
        // only the background is painted.
        EXPECT_TRUE(img->PictureBroken());
        EXPECT_EQ(img->GetPicture()->GetGraphic(), nullptr);
        // The control paints its background only.
        EXPECT_EQ(PixelAt(img, 160, 100), Rgb(clWindow));
        t->Next();
    }
    // After two Next calls the cursor is on the third record, which was not altered.
    EXPECT_FALSE(img->PictureBroken()); // the third species is fine
    EXPECT_EQ(img->GetPicture()->GetWidth(), 320);
    EXPECT_TRUE(Errors.empty());
}

TEST_P(DBImageTest, AssignedPicturesAreStoredWithTheRecord) {
    TTable* t = OpenTable("BIOLIFE");
    TDBImage* img = MakeImage();
    ShowForm();
    int species = static_cast<int>(t->FieldByName("Species No")->AsInteger());
    t->Edit();
    TBitmap bmp;
    bmp.SetSize(12, 8);
    bmp.GetCanvas()->GetBrush()->SetColor(clLime);
    bmp.GetCanvas()->FillRect({0, 0, 12, 8});
    // Setting the control's picture marks the link modified. Post stores it, and reading it back
    // gives the 12 by 8 lime bitmap.
    img->GetPicture()->SetBitmap(&bmp);
    EXPECT_TRUE(img->DataLink()->Modified());
    t->Post();
    auto check = Reopen("BIOLIFE");
    ASSERT_TRUE(check->Locate("Species No", Variant(species), {}));
    TPicture stored;
    stored.Assign(check->FieldByName("Graphic"));
    EXPECT_EQ(stored.GetWidth(), 12);
    EXPECT_EQ(stored.GetHeight(), 8);
    EXPECT_EQ(static_cast<TBitmap*>(stored.GetGraphic())->GetCanvas()->GetPixel(5, 5), clLime);
}

TEST_P(DBImageTest, WithoutAutoDisplayThePictureWaitsForEnter) {
    OpenTable("BIOLIFE");
    auto* img = Make<TDBImage>(Form, "FishImage", {10, 10, 334, 214});
    img->SetAutoDisplay(false);
    img->SetDataSource(Source);
    img->SetDataField("Graphic");
    ShowForm();
    EXPECT_FALSE(img->PictureLoaded());
    EXPECT_EQ(img->GetPicture()->GetGraphic(), nullptr);
    // The field's name is drawn instead (dark text pixels in the middle).
    EXPECT_TRUE(AnyPixelInRect(img, {100, 90, 220, 120}, Rgb(clWindowText)));
    Focus(img);
    PressKey(VK_RETURN);
    EXPECT_TRUE(img->PictureLoaded());
    EXPECT_EQ(img->GetPicture()->GetWidth(), 320);
}

// ---- pictures through the clipboard -----------------------------------------------------------------

// A small bitmap of one colour on the clipboard.
void PutBitmap(TColor color, int w = 12, int h = 8) {
    TBitmap bmp;
    bmp.SetSize(w, h);
    bmp.GetCanvas()->GetBrush()->SetColor(color);
    bmp.GetCanvas()->FillRect({0, 0, w, h});
    // Assigning the bitmap replaces whatever the clipboard held.
    Clipboard()->Assign(&bmp);
}

// The clipboard's picture size, or 0 x 0 when it holds none.
TPoint ClipboardPictureSize() {
    // Returns 0 x 0 when there is no picture format, so an empty clipboard or one holding text
    // compares as empty.
    if (!Clipboard()->HasFormat(CF_PICTURE)) return {0, 0};
    TPicture p;
    p.Assign(Clipboard());
    return {p.GetWidth(), p.GetHeight()};
}

TEST_P(DBImageTest, CutCopyAndPasteByKeys) {
    struct TCase {
        const char* Name;
        int Key;
        TShiftState Shift;
        TDataSetState State; // after the key
        int Width;           // of the control's picture after the key (0: empty)
        TPoint Clip;         // the clipboard's picture after the key
    };
    // Copies leave the record and the control unchanged and put the 320 by 200 picture on the
    // clipboard. Cuts copy it too, but they empty the control and start editing. Pastes put the 12
    // by 8 bitmap from PutBitmap into the control.
    const TCase cases[] = {
        {"Ctrl+C copies", 'C', {ssCtrl}, dsBrowse, 320, {320, 200}},
        {"Ctrl+Insert copies", VK_INSERT, {ssCtrl}, dsBrowse, 320, {320, 200}},
        {"Ctrl+X cuts", 'X', {ssCtrl}, dsEdit, 0, {320, 200}},
        {"Shift+Delete cuts", VK_DELETE, {ssShift}, dsEdit, 0, {320, 200}},
        {"Ctrl+V pastes", 'V', {ssCtrl}, dsEdit, 12, {12, 8}},
        {"Shift+Insert pastes", VK_INSERT, {ssShift}, dsEdit, 12, {12, 8}},
    };
    TTable* t = OpenTable("BIOLIFE");
    TDBImage* img = MakeImage();
    ShowForm();
    int record = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A record of its own for each case: a cut record keeps no picture.
        t->First();
        // record counts from 0 to 5, so each case works on a different row, and an earlier cut
        // cannot leave a later case without a picture.
        t->MoveBy(record++);
        const int species = static_cast<int>(t->FieldByName("Species No")->AsInteger());
        // A fresh 12 by 8 lime bitmap goes on before every key. Paste cases thus have a known
        // picture, and copy cases visibly replace it.
        PutBitmap(clLime);
        Focus(img);
        PressKey(c.Key, c.Shift);
        EXPECT_TRUE(Errors.empty()) << TakeError();
        EXPECT_EQ(t->State(), c.State);
        EXPECT_EQ(img->GetPicture()->GetWidth(), c.Width);
        EXPECT_EQ(ClipboardPictureSize(), c.Clip);
        // Copy cases leave nothing new to store.
        if (c.State != dsEdit) continue;
        EXPECT_TRUE(img->DataLink()->Modified());
        t->Post();
        // What the record now stores.
        auto check = Reopen("BIOLIFE");
        ASSERT_TRUE(check->Locate("Species No", Variant(species), {}));
        TField* stored = check->FieldByName("Graphic");
        if (c.Width == 0) {
            // A cut picture may be stored either as null or as an empty value.
            EXPECT_TRUE(stored->IsNull() || stored->AsString().empty());
        } else {
            TPicture p;
            p.Assign(stored);
            EXPECT_EQ(p.GetWidth(), c.Width);
            EXPECT_EQ(static_cast<TBitmap*>(p.GetGraphic())->GetCanvas()->GetPixel(3, 3), clLime);
        }
    }
}

TEST_P(DBImageTest, CutAndPasteAreRefusedWhereTheRecordCannotBeEdited) {
    enum How { LinkReadOnly, FieldReadOnly, NoAutoEdit, TableReadOnly };
    for (How how : {LinkReadOnly, FieldReadOnly, NoAutoEdit, TableReadOnly}) {
        SCOPED_TRACE(static_cast<int>(how));
        TTable* t = OpenTable("BIOLIFE");
        if (how == TableReadOnly) {
            t->Close();
            t->SetReadOnly(true);
            t->Open();
        }
        TDBImage* img = MakeImage();
        if (how == LinkReadOnly) img->SetReadOnly(true);
        if (how == FieldReadOnly) t->FieldByName("Graphic")->SetReadOnly(true);
        Source->SetAutoEdit(how != NoAutoEdit);
        ShowForm();
        Focus(img);
        // A 7 by 5 picture, a size the control's picture never has, so the clipboard shows whether
        // a cut overwrote it.
        PutBitmap(clRed, 7, 5);
        // A refused cut copies nothing and a refused paste changes nothing.
        PressKey('X', TShiftState{ssCtrl});
        EXPECT_EQ(ClipboardPictureSize(), (TPoint{7, 5}));
        PressKey('V', TShiftState{ssCtrl});
        // Calling the methods directly must be refused just as the keys are.
        img->PasteFromClipboard();
        img->CutToClipboard();
        // The control still shows the 320 by 200 picture, the table stays in browse state, and
        // nothing is marked modified.
        EXPECT_EQ(img->GetPicture()->GetWidth(), 320);
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_FALSE(img->DataLink()->Modified());
        EXPECT_TRUE(Errors.empty()) << TakeError();
        // Copying is reading: it still works.
        img->CopyToClipboard();
        EXPECT_EQ(ClipboardPictureSize(), (TPoint{320, 200}));
        Focus(Other());
        delete img;
        Source->SetDataSet(nullptr);
        Source->SetAutoEdit(true);
        t->Close();
    }
}

TEST_P(DBImageTest, ABrokenClipboardPictureIsRefusedWithItsError) {
    TTable* t = OpenTable("BIOLIFE");
    TDBImage* img = MakeImage();
    ShowForm();
    const std::string before = t->FieldByName("Graphic")->AsString();
    struct TCase {
        const char* Name;
        std::string Bytes;
        UINT Format;
    };
    // Each case writes raw bytes straight into one clipboard format, so a paste has to parse them
    // and fail.
    const TCase cases[] = {
        {"picture bytes that are no picture", "not a picture at all", CF_PICTURE},
        {"a picture naming an unknown class", std::string("\x08TNoSuchGraphic", 15) + "xxxx", CF_PICTURE},
        {"a bitmap cut short", std::string("\x28\0\0\0\x10\0\0\0", 8), CF_DIB},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Clipboard()->Clear();
        Clipboard()->SetBuffer(c.Format, c.Bytes.data(), c.Bytes.size());
        // A direct paste raises EInvalidGraphic and leaves the record, the picture and the
        // modified flag as they were.
        EXPECT_THROW(img->PasteFromClipboard(), EInvalidGraphic);
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(img->GetPicture()->GetWidth(), 320);
        EXPECT_FALSE(img->DataLink()->Modified());
        // OpenCount 0 shows the clipboard was closed again even though the paste failed.
        EXPECT_EQ(Clipboard()->OpenCount(), 0);
        // By key, the program reports the error.
        Focus(img);
        // A paste by key raises nothing to the caller. The error lands in the fixture's error list
        // instead, where TakeError reads it.
        PressKey('V', TShiftState{ssCtrl});
        EXPECT_FALSE(TakeError().empty());
        EXPECT_EQ(t->State(), dsBrowse);
    }
    // None of the failed pastes changed the stored picture.
    EXPECT_EQ(t->FieldByName("Graphic")->AsString(), before);
    // An empty clipboard pastes nothing and raises nothing.
    Clipboard()->Clear();
    // With nothing on the clipboard, paste does nothing and raises nothing.
    EXPECT_NO_THROW(img->PasteFromClipboard());
    EXPECT_EQ(t->State(), dsBrowse);
}

// TEST_P tests only run once they are instantiated, and these lines do that for both suites.
QEL_DEMO_DB_ON_DRIVERS(DBControlsTest);
QEL_DEMO_DB_ON_DRIVERS(DBImageTest);

} // namespace
} // namespace qel::test
