/*
 * Drives a data-aware navigator of fourteen buttons over the demonstration database, using a
 * fixture that supplies a form, a data source, a manual clock and mouse and key helpers. Each test
 * builds the navigator with MakeNav and then checks one area: the defaults and glyphs, what a form
 * file holds, how the width is shared, which buttons are enabled in each dataset state, and the
 * before and after events around a click. Further tests cover delete confirmation, timed repeating
 * of held buttons, the bookmark toggle, hint overrides and keyboard focus. Tests that loop over
 * cases delete the navigator and build it again, so Nav names the current one.
 */
#include "display/super_nav.h"

#include "platform/core/filer.h"
#include "tests/platform/dbcontrols/dbfixture.h"

namespace qel::test {
namespace {

// The six moving buttons in enum order. A navigator showing only these shares its width six ways,
// for example 288 / 6 = 48 pixels each.
const TSuperNavBtns kMoving{snbFirst, snbMoveBack, snbPrior, snbNext, snbMoveFwd, snbLast};

class SuperNavTest : public DemoDbTest {
protected:
    // Creates the navigator owned by and parented to the fixture form at (10, 10), bound to the
    // fixture's data source. It stores the navigator in Nav, so Click and EnabledStates act on the
    // latest one built.
    TqelDBSuperNav* MakeNav() {
        Nav = new TqelDBSuperNav(Form);
        Nav->SetName("Nav");
        Nav->SetParent(Form);
        Nav->SetLeft(10);
        Nav->SetTop(10);
        Nav->SetDataSource(Source);
        return Nav;
    }
    // Runs the manual clock on a millisecond at a time, so every timer message comes on time.
    void RunFor(int ms) {
        for (int i = 0; i < ms; ++i) {
            AdvanceClock(1);
            Application->ProcessMessages();
        }
    }
    // Point (5, 5) lies inside every button here, since the narrowest share in these tests is 20
    // pixels.
    void Click(TSuperNavBtn b) { ClickControl(Nav->Button(b), 5, 5); }
    // Reads the Enabled flag of each button in enum order, so the result compares directly with
    // the fourteen-entry tables in the state test.
    std::vector<bool> EnabledStates() {
        std::vector<bool> v;
        for (int i = 0; i < kSuperNavButtonCount; ++i)
            v.push_back(Nav->Button(static_cast<TSuperNavBtn>(i))->GetEnabled());
        return v;
    }
    TqelDBSuperNav* Nav = nullptr;
};

TEST_F(SuperNavTest, ConstructionDefaults) {
    MakeNav();
    EXPECT_EQ(Nav->GetVisibleButtons(), kAllSuperNavButtons);
    EXPECT_TRUE(Nav->GetConfirmDelete());
    EXPECT_EQ(Nav->GetNavSpeed(), nsMedium);
    EXPECT_EQ(Nav->GetMoveBy(), 50);
    EXPECT_EQ(Nav->GetGlyphColor(), gcColored);
    // 353 x 25 shared by fourteen buttons: 25 each, the width snapped to 350.
    EXPECT_EQ(Nav->GetWidth(), 350);
    EXPECT_EQ(Nav->GetHeight(), 25);
    const char* hints[] = {"First record", "Move back",     "Prior record", "Next record",   "Move forward",
                           "Last record",  "Append record", "Bookmark",     "Insert record", "Delete record",
                           "Edit record",  "Post edit",     "Cancel edit",  "Refresh data"};
    for (int i = 0; i < kSuperNavButtonCount; ++i) {
        TqelSuperNavButton* b = Nav->Button(static_cast<TSuperNavBtn>(i));
        EXPECT_EQ(b->GetHint(), hints[i]);
        // Only indices 1 to 4 repeat while held (MoveBack, Prior, Next, MoveFwd); First and Last
        // do not.
        EXPECT_EQ(b->Repeats(), i >= 1 && i <= 4) << i;
        EXPECT_EQ(b->InitialDelay(), 200u);
        EXPECT_EQ(b->RepeatInterval(), 50u);
        // A glyph strip holds 12-pixel frames side by side: two frames for an ordinary button and
        // four for the bookmark, giving 24 or 48 pixels.
        EXPECT_EQ(b->GetNumGlyphs(), i == snbBookmark ? 4 : 2);
        EXPECT_EQ(b->GetGlyph()->GetWidth(), (i == snbBookmark ? 4 : 2) * 12);
        EXPECT_EQ(b->GetGlyph()->GetPixelFormat(), pf4bit);
        // The bottom-left pixel is the ground the button makes transparent; the picture has ink.
        TCanvas* g = b->GetGlyph()->GetCanvas();
        // Row 11 is the bottom row of the first 12 by 12 frame.
        EXPECT_EQ(ColorToRGB(g->GetPixel(0, 11)), ColorToRGB(clFuchsia)) << i;
        int ink = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                ink += ColorToRGB(g->GetPixel(x, y)) != ColorToRGB(clFuchsia) ? 1 : 0;
        // More than 8 pixels off the fuchsia ground shows that a picture was drawn into the frame.
        EXPECT_GT(ink, 8) << i;
    }
    OpenTable("biolife");
    ShowForm();
    SaveSnapshot(SnapshotPath("super_nav_colored"));
    // Switching to black glyphs rebuilds every glyph as a 1-bit bitmap instead of a 4-bit one.
    Nav->SetGlyphColor(gcBlack);
    EXPECT_EQ(Nav->Button(snbNext)->GetGlyph()->GetPixelFormat(), pf1bit);
    ProcessMessages();
    SaveSnapshot(SnapshotPath("super_nav_black"));
    // The buttons are the navigator's own: a form file holds none of them.
    std::string text = WriteComponent(Form);
    EXPECT_EQ(text.find("TqelSuperNavButton"), std::string::npos) << text;
}

TEST_F(SuperNavTest, FormFilesKeepTheSettingsAndNoButtons) {
    OpenTable("biolife");
    Source->SetName("Source");
    MakeNav();
    // Each setting below is changed from its default, so the round trip through the text shows
    // that it was written and read.
    Nav->SetVisibleButtons(kMoving);
    Nav->SetMoveBy(10);
    Nav->SetNavSpeed(nsFast);
    Nav->SetConfirmDelete(false);
    Nav->SetGlyphColor(gcBlack);
    Nav->SetFlat(true);
    Nav->GetHints()->Add("Start");
    Nav->SetWidth(288);
    // Written on its own or with its form, the navigator holds no buttons.
    EXPECT_EQ(WriteComponent(Nav).find("TqelSuperNavButton"), std::string::npos);
    std::string text = WriteComponent(Form);
    EXPECT_EQ(text.find("TqelSuperNavButton"), std::string::npos) << text;
    auto* form2 = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    Track(form2);
    ReadComponentText(text, form2, "nav.qfm");
    auto* copy = dynamic_cast<TqelDBSuperNav*>(form2->FindComponent("Nav"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetVisibleButtons(), kMoving);
    EXPECT_EQ(copy->GetMoveBy(), 10);
    EXPECT_EQ(copy->GetNavSpeed(), nsFast);
    // The repeat interval follows the speed: fast gives 10 ms, against 50 ms at the medium
    // default.
    EXPECT_EQ(copy->Button(snbNext)->RepeatInterval(), 10u);
    EXPECT_FALSE(copy->GetConfirmDelete());
    EXPECT_EQ(copy->GetGlyphColor(), gcBlack);
    EXPECT_TRUE(copy->Button(snbPrior)->GetFlat());
    // A one-line hint list replaces only the first button's hint.
    EXPECT_EQ(copy->Button(snbFirst)->GetHint(), "Start");
    EXPECT_EQ(copy->GetDataSource(), form2->FindComponent("Source"));
    EXPECT_EQ(copy->GetWidth(), 288);
    // 288 pixels shared by the six visible buttons is 48 each.
    EXPECT_EQ(copy->Button(snbLast)->GetWidth(), 48);
    // Append is outside kMoving, so it stays hidden after reading.
    EXPECT_FALSE(copy->Button(snbAppend)->GetVisible());
    // Exactly fourteen buttons, the ones the navigator made.
    int buttons = 0;
    // If reading had also made buttons from the text, there would be more than fourteen here.
    for (int i = 0; i < copy->ComponentCount(); ++i)
        buttons += dynamic_cast<TqelSuperNavButton*>(copy->Components(i)) ? 1 : 0;
    EXPECT_EQ(buttons, kSuperNavButtonCount);
}

TEST_F(SuperNavTest, SizingSharesTheWidthAndSpreadsTheSparePixels) {
    // Visible and Width are what the test sets; Total is the width the navigator ends with; Widths
    // lists the visible buttons from left to right.
    struct Case {
        TSuperNavBtns Visible;
        int Width;
        TAlign Align;
        int Total;
        std::vector<int> Widths;
    } cases[] = {
        {kMoving, 288, alNone, 288, {48, 48, 48, 48, 48, 48}},
        {kMoving, 100, alNone, 120, {20, 20, 20, 20, 20, 20}},
        {kMoving, 293, alNone, 288, {48, 48, 48, 48, 48, 48}},
        {kMoving, 296, alTop, 296, {49, 50, 49, 49, 50, 49}},
        {{snbNext}, 10, alNone, 20, {20}},
        {{}, 50, alNone, 50, {}},
    };
    // The alTop case takes this client width: 296 = 6 × 49 + 2, and the two spare pixels go to the
    // second and fifth buttons. The other cases show the limits. A requested 100 grows to the
    // 20-pixel minimum, 6 × 20 = 120. A requested 293 shrinks to 6 × 48 = 288. An empty set keeps
    // its 50.
    Form->SetClientWidth(296);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.Width);
        MakeNav();
        Nav->SetVisibleButtons(c.Visible);
        Nav->SetAlign(c.Align);
        // With alTop the form sets the width, so only the unaligned cases set it themselves.
        if (c.Align == alNone) Nav->SetWidth(c.Width);
        ProcessMessages();
        EXPECT_EQ(Nav->GetWidth(), c.Total);
        std::vector<int> widths;
        int x = 0;
        for (int i = 0; i < kSuperNavButtonCount; ++i) {
            TqelSuperNavButton* b = Nav->Button(static_cast<TSuperNavBtn>(i));
            if (!b->GetVisible()) {
                // Hidden buttons are parked past the right edge rather than given zero width.
                EXPECT_GT(b->GetLeft(), Nav->GetWidth()); // out of sight to the right
                continue;
            }
            // Visible buttons sit edge to edge from x = 0, with no gaps.
            EXPECT_EQ(b->GetLeft(), x);
            EXPECT_EQ(b->GetHeight(), Nav->GetHeight());
            widths.push_back(b->GetWidth());
            x += b->GetWidth();
        }
        EXPECT_EQ(widths, c.Widths);
        // Freed before the next case so that only one navigator is on the form for each case.
        delete Nav;
        Nav = nullptr;
    }
}

TEST_F(SuperNavTest, ButtonStatesFollowThePositionAndEditing) {
    TTable* t = OpenTable("customer");
    MakeNav();
    ShowForm();
    //                 Fst MvB Pri Nxt MvF Lst App Bmk Ins Del Edt Pst Cnc Ref
    std::vector<bool> first{0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1};
    std::vector<bool> middle{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1};
    std::vector<bool> last{1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1};
    // While editing, Edit turns off and Post and Cancel turn on.
    std::vector<bool> editing{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
    std::vector<bool> none(kSuperNavButtonCount, false);
    EXPECT_EQ(EnabledStates(), first);
    t->Next();
    EXPECT_EQ(EnabledStates(), middle);
    t->Last();
    EXPECT_EQ(EnabledStates(), last);
    // Prior leaves the last record, so all six moving buttons are on in the editing table.
    t->Prior();
    t->Edit();
    EXPECT_EQ(EnabledStates(), editing);
    t->Cancel();
    Nav->SetEnabled(false);
    EXPECT_EQ(EnabledStates(), none);
    Nav->SetEnabled(true);
    EXPECT_EQ(EnabledStates(), middle);
    // A closed dataset turns every button off.
    t->Close();
    EXPECT_EQ(EnabledStates(), none);
    t->SetReadOnly(true);
    t->Open();
    //                       Fst MvB Pri Nxt MvF Lst App Bmk Ins Del Edt Pst Cnc Ref
    std::vector<bool> readOnly{0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(EnabledStates(), readOnly);
    // Without a data source every button is off.
    Nav->SetDataSource(nullptr);
    EXPECT_EQ(EnabledStates(), none);
}

TEST_F(SuperNavTest, ButtonsActOnTheDatasetBetweenBeforeActionAndOnClick) {
    TTable* t = OpenTable("customer");
    MakeNav();
    Nav->SetMoveBy(10);
    ShowForm();
    std::vector<std::string> log;
    // Each event logs the record number, so the log shows the before-event firing ahead of the
    // move and the click event after it.
    Nav->SetBeforeAction([&](TObject*, TSuperNavBtn b) {
        log.push_back("before " + std::to_string(b) + " at " + std::to_string(t->GetRecNo()));
    });
    Nav->SetOnNavClick([&](TObject*, TSuperNavBtn b) {
        log.push_back("after " + std::to_string(b) + " at " + std::to_string(t->GetRecNo()));
    });
    int n = t->RecordCount();
    struct Step {
        TSuperNavBtn Button;
        // Traced with MoveBy 10: MoveFwd goes 1 → 11, Next → 12, MoveBack 12 − 10 = 2, Prior → 1.
        int RecNo; // 0: last
        TDataSetState State;
    } steps[] = {
        {snbMoveFwd, 11, dsBrowse}, {snbNext, 12, dsBrowse},  {snbMoveBack, 2, dsBrowse},
        {snbPrior, 1, dsBrowse},    {snbLast, 0, dsBrowse},   {snbFirst, 1, dsBrowse},
        {snbEdit, 1, dsEdit},       {snbCancel, 1, dsBrowse}, {snbInsert, 0, dsInsert},
        {snbCancel, 1, dsBrowse},   {snbAppend, 0, dsInsert}, {snbCancel, 0, dsBrowse},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Button);
        Click(s.Button);
        // The record number is checked only while browsing, because an inserted row has no settled
        // position.
        if (s.State == dsBrowse) {
            EXPECT_EQ(t->GetRecNo(), s.RecNo == 0 ? n : s.RecNo);
        }
        EXPECT_EQ(t->State(), s.State);
    }
    ASSERT_GE(log.size(), 2u);
    // snbMoveFwd is index 4; the before-event sees record 1 and the click event sees record 11.
    EXPECT_EQ(log[0], "before 4 at 1");
    EXPECT_EQ(log[1], "after 4 at 11");
    // Every step fired exactly one before-event and one click event.
    EXPECT_EQ(log.size(), 2 * std::size(steps));
    // Edit and post write the record.
    Click(snbFirst);
    Click(snbEdit);
    t->FieldByName("Company")->SetAsString("Posted by the navigator");
    Click(snbPost);
    EXPECT_EQ(t->State(), dsBrowse);
    // A fresh table reads what was actually stored, not the navigator's buffered row.
    EXPECT_EQ(Reopen("customer")->FieldByName("Company")->AsString(), "Posted by the navigator");
}

TEST_F(SuperNavTest, DeleteAsksUnlessConfirmDeleteIsOff) {
    OpenTable("customer");
    MakeNav();
    ShowForm();
    // Counting through a fresh table sees only deletes that were carried out.
    auto count = [&] { return Reopen("customer")->RecordCount(); };
    int before = count();
    std::vector<TDialogRequest> asked;
    // The first answer is Cancel, so the first Delete removes nothing.
    int answer = mrCancel;
    SetDialogHook([&](TDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    Click(snbDelete);
    EXPECT_EQ(count(), before);
    answer = mrOk;
    Click(snbDelete);
    EXPECT_EQ(count(), before - 1);
    Nav->SetConfirmDelete(false);
    Click(snbDelete);
    EXPECT_EQ(count(), before - 2);
    SetDialogHook({});
    // With ConfirmDelete off the third delete asks nothing, so only two dialogs were shown.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Text, "Delete record?");
    EXPECT_EQ(asked[0].Type, mtConfirmation);
    EXPECT_EQ(asked[0].Buttons, mbOKCancel);
}

TEST_F(SuperNavTest, HeldButtonsRepeatAtTheChosenSpeed) {
    struct Case {
        TqelNavSpeed Speed;
        TSuperNavBtn Button;
        std::vector<std::pair<int, int>> Points; // ms after the press -> records moved so far
        int AfterRelease;                        // moved in all, the release's own click included
    } cases[] = {
        {nsSlow, snbMoveFwd, {{399, 0}, {400, 1}, {499, 1}, {500, 2}, {600, 3}}, 4},
        {nsMedium, snbNext, {{199, 0}, {200, 1}, {250, 2}, {300, 3}}, 4},
        {nsFast, snbNext, {{199, 0}, {200, 1}, {209, 1}, {210, 3}, {220, 5}, {250, 11}}, 12},
    };
    TTable* t = OpenTable("customer");
    MakeNav();
    // A MoveBy of 1 makes MoveFwd step one record at a time, like Next.
    Nav->SetMoveBy(1);
    ShowForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << static_cast<int>(c.Speed));
        Nav->SetNavSpeed(c.Speed);
        t->First();
        TqelSuperNavButton* b = Nav->Button(c.Button);
        MouseDown(b, 5, 5);
        int at = 0;
        for (auto [ms, moved] : c.Points) {
            // Points are times since the press, so the clock advances only by the gap since the
            // previous point.
            RunFor(ms - at);
            at = ms;
            EXPECT_EQ(t->GetRecNo() - 1, moved) << "at " << ms;
        }
        MouseUp(b, 5, 5);
        EXPECT_EQ(t->GetRecNo() - 1, c.AfterRelease);
        // After release, more time moves nothing: the timer is off.
        RunFor(500);
        EXPECT_EQ(t->GetRecNo() - 1, c.AfterRelease);
        EXPECT_FALSE(b->RepeatTimer()->GetEnabled());
    }
    // Off the button the repeat pauses; a release outside gives no click and stops it.
    Nav->SetNavSpeed(nsMedium);
    t->First();
    TqelSuperNavButton* next = Nav->Button(snbNext);
    MouseDown(next, 5, 5);
    // Moving 200 pixels down leaves the button, and 400 ms off it gives no step.
    MouseMoveTo(next, 5, 200);
    RunFor(400);
    EXPECT_EQ(t->GetRecNo(), 1);
    MouseMoveTo(next, 5, 5);
    // Back on the button, one 50 ms interval gives one step.
    RunFor(50);
    EXPECT_EQ(t->GetRecNo(), 2);
    MouseMoveTo(next, 5, 200);
    // A release outside the button gives no final click.
    MouseUp(next, 5, 200);
    RunFor(300);
    EXPECT_EQ(t->GetRecNo(), 2);
    // First and Last do not repeat.
    MouseDown(Nav->Button(snbLast), 5, 5);
    RunFor(300);
    // Non-repeating buttons never create a repeat timer.
    EXPECT_EQ(Nav->Button(snbLast)->RepeatTimer(), nullptr);
    MouseUp(Nav->Button(snbLast), 5, 5);
}

TEST_F(SuperNavTest, ARaisingRepeatStopsTheTimer) {
    TTable* t = OpenTable("customer");
    MakeNav();
    ShowForm();
    int clicks = 0;
    Nav->SetBeforeAction([&](TObject*, TSuperNavBtn) {
        // The second action throws, at 250 ms, after the first repeat at 200 ms has moved to
        // record 2.
        if (++clicks == 2) throw EDatabaseError("no more");
    });
    TqelSuperNavButton* next = Nav->Button(snbNext);
    MouseDown(next, 5, 5);
    RunFor(200);
    EXPECT_EQ(t->GetRecNo(), 2);
    RunFor(50);
    EXPECT_EQ(TakeError(), "no more");
    // The exception turned the timer off, so no third action follows.
    EXPECT_FALSE(next->RepeatTimer()->GetEnabled());
    RunFor(200);
    EXPECT_EQ(clicks, 2);
    MouseUp(next, 5, 200);
}

TEST_F(SuperNavTest, BookmarkReturnsAndIsDroppedWhenTheDatasetGoes) {
    TTable* t = OpenTable("customer");
    MakeNav();
    ShowForm();
    TqelSuperNavButton* bm = Nav->Button(snbBookmark);
    // From record 1 this lands on record 3, which the bookmark keeps; MoveBy(7) then leaves for
    // record 10.
    t->MoveBy(2);
    Click(snbBookmark);
    EXPECT_TRUE(bm->GetDown());
    EXPECT_TRUE(Nav->HasBookmark());
    t->MoveBy(7);
    Click(snbBookmark);
    // The second click returns to the bookmarked record and clears the bookmark.
    EXPECT_EQ(t->GetRecNo(), 3);
    EXPECT_FALSE(bm->GetDown());
    EXPECT_FALSE(Nav->HasBookmark());
    // Closing the dataset drops the bookmark and lets the button up.
    Click(snbBookmark);
    ASSERT_TRUE(Nav->HasBookmark());
    t->Close();
    EXPECT_FALSE(Nav->HasBookmark());
    EXPECT_FALSE(bm->GetDown());
    t->Open();
    // Another dataset behind the source does too: its records are not the bookmark's.
    t->MoveBy(4);
    Click(snbBookmark);
    ASSERT_TRUE(Nav->HasBookmark());
    auto other = Reopen("vendors");
    Source->SetDataSet(other.get());
    EXPECT_FALSE(Nav->HasBookmark());
    EXPECT_FALSE(bm->GetDown());
    Source->SetDataSet(t);
    // A bookmark whose record went is freed although going back to it fails.
    t->First();
    t->Next();
    int cust = static_cast<int>(t->FieldByName("CustNo")->AsInteger());
    Click(snbBookmark);
    {
        auto del = Reopen("customer");
        ASSERT_TRUE(del->Locate("CustNo", Variant(cust), {}));
        del->Delete();
    }
    t->Refresh();
    // Clears any earlier error so that the next check sees only the failure of going back.
    TakeError();
    Click(snbBookmark);
    // Going back to the deleted record fails, yet the bookmark is freed and the button lets up.
    EXPECT_FALSE(TakeError().empty());
    EXPECT_FALSE(Nav->HasBookmark());
    EXPECT_FALSE(bm->GetDown());
}

TEST_F(SuperNavTest, HintsReplaceTheDefaultsLineByLine) {
    MakeNav();
    TStringList hints;
    hints.Add("Go to the start");
    // An empty line keeps that button's default hint.
    hints.Add("");
    hints.Add("Back one");
    Nav->SetHints(&hints);
    EXPECT_EQ(Nav->Button(snbFirst)->GetHint(), "Go to the start");
    EXPECT_EQ(Nav->Button(snbMoveBack)->GetHint(), "Move back");
    EXPECT_EQ(Nav->Button(snbPrior)->GetHint(), "Back one");
    // Buttons past the end of the list keep their defaults.
    EXPECT_EQ(Nav->Button(snbNext)->GetHint(), "Next record");
    // Clearing the list restores every default.
    Nav->GetHints()->Clear();
    EXPECT_EQ(Nav->Button(snbFirst)->GetHint(), "First record");
}

TEST_F(SuperNavTest, KeyboardMovesTheFocusMarkAndSpaceClicks) {
    TTable* t = OpenTable("customer");
    MakeNav();
    Nav->SetVisibleButtons(kMoving);
    Nav->SetWidth(288);
    Nav->SetTabStop(true);
    ShowForm();
    Nav->SetFocus();
    ProcessMessages();
    ASSERT_TRUE(Nav->Focused());
    EXPECT_EQ(Nav->FocusedButton(), snbFirst);
    PressKey(VK_LEFT); // nothing before the first
    EXPECT_EQ(Nav->FocusedButton(), snbFirst);
    PressKey(VK_RIGHT);
    PressKey(VK_RIGHT);
    PressKey(VK_RIGHT);
    EXPECT_EQ(Nav->FocusedButton(), snbNext);
    PressKey(VK_SPACE);
    EXPECT_EQ(t->GetRecNo(), 2);
    // After Next come MoveFwd and Last; the remaining presses stay on Last because the hidden
    // buttons are skipped.
    for (int i = 0; i < 5; ++i) PressKey(VK_RIGHT);
    EXPECT_EQ(Nav->FocusedButton(), snbLast); // the hidden ones after it are skipped
    PressKey(VK_SPACE);
    EXPECT_EQ(t->GetRecNo(), t->RecordCount());
    // Last is disabled at the end, so Space does nothing.
    PressKey(VK_SPACE); // disabled at the end: nothing
    // The mark: a dotted rectangle 3 pixels inside the focused button.
    ProcessMessages();
    TqelSuperNavButton* marked = Nav->Button(snbLast);
    TqelSuperNavButton* other = Nav->Button(snbNext);
    auto dots = [&](TqelSuperNavButton* b) {
        int n = 0;
        // Counts black pixels along row 3 between x = 3 and width − 3, the top edge of the dotted
        // mark.
        for (int x = 3; x < b->GetWidth() - 3; ++x) n += PixelAt(b, x, 3) == 0x000000 ? 1 : 0;
        return n;
    };
    EXPECT_GT(dots(marked), 5);
    EXPECT_EQ(dots(other), 0);
    // A press moves the mark.
    ClickControl(Nav->Button(snbPrior), 5, 5);
    EXPECT_EQ(Nav->FocusedButton(), snbPrior);
}

} // namespace
} // namespace qel::test
