// The automatic view and edit forms a navigation toolbar opens: content, buttons, modal use and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/db_edit_win.h"
#include "display/hdbgrid.h"
#include "layout/split.h"
#include "navigation/auto_forms.h"
#include "navigation/nav_toolbar.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/data/mem_dataset.h"

namespace qel {
namespace {

class AutoFormsTest : public ControlsTest {
protected:
    // Fields are defined before rows are added, and the dataset is opened before Src points at it,
    // so each form made later finds an open dataset holding the three records Id 1..3 with Names
    // r1..r3.
    void SetUp() override {
        Ds.FieldDefs()->Add("Id", ftInteger, 0, true);
        Ds.FieldDefs()->Add("Name", ftString, 10);
        for (int i = 1; i <= 3; ++i) Ds.AddRow({i, "r" + std::to_string(i)});
        Ds.Open();
        Src.SetDataSet(&Ds);
        Main = NewForm();
        Application->SetMainForm(Main);
        Bar = new TqelNavToolbar(Main);
        Main->Show();
        // Other tests of this program replace or drop the registered classes: start from ours.
        GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditGrid>();
        GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditHGrid>();
        GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditRec>();
        GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditSplit>();
    }
    // The modal hook is cleared first so a lambda that captured a finished test's locals can never
    // run again, and pending messages are processed while Main is still the main form, so work the
    // test queued runs before it is detached.
    void TearDown() override {
        Application->SetOnModalBegin(nullptr);
        ProcessMessages();
        Application->SetMainForm(nullptr);
    }
    // Creates a form by class name through the factory and does not show it; the caller owns the
    // result and deletes it. As the casts in later tests show, kind 0 gives the grid form, 1 the
    // HGrid form, 2 the record form and 3 the split form. The result is nullptr if the instance is
    // not a TqelnfDataSourceForm.
    TqelnfDataSourceForm* Make(int kind, TqelPopupFormStyle style, bool readOnly, int help = 0) {
        TqelnpAutoFormArgs args;
        args.Owner = Main;
        args.DataSource = &Src;
        args.Style = style;
        args.ReadOnly = readOnly;
        args.HelpContext = help;
        return dynamic_cast<TqelnfDataSourceForm*>(
            GetnpFormFactory()->CreateFormInstance(AutoFormClassName(kind), args));
    }
    // Reports "(no row)" when the button panel is hidden; otherwise it lists the visible buttons,
    // dropping the first three characters of each name, in Help, Close, Cancel, OK order. For
    // example, if btnHelp and btnClose are visible it returns "Help Close".
    static std::string Buttons(TqelnfDataSourceForm* f) {
        if (!f->pnlButtons->GetVisible()) return "(no row)";
        std::string out;
        for (TBitBtn* b : {f->btnHelp, f->btnClose, f->btnCancel, f->btnOK})
            if (b->GetVisible()) out += (out.empty() ? "" : " ") + b->GetName().substr(3);
        return out;
    }

    test::TMemDataSet Ds;
    // Declared after Ds, so it is destroyed first, while the dataset it points at still exists.
    TDataSource Src{nullptr};
    TForm* Main = nullptr;
    TqelNavToolbar* Bar = nullptr;
};

// The table is run against all four kinds, so 36 forms are made. A modal writable form gets Cancel
// and OK, but a modal read-only form gets only Close. An MDI child hides the whole row, and Help
// appears only when a help context is given.
TEST_F(AutoFormsTest, ButtonsByKindPopupStyleAndReadOnly) {
    struct TCase {
        TqelPopupFormStyle Style;
        bool ReadOnly;
        int Help;
        const char* Expected;
    };
    const TCase cases[] = {
        {pfsNormal, false, 0, "Close"},         {pfsNormal, true, 0, "Close"},
        {pfsStayOnTop, false, 0, "Close"},      {pfsStayOnTop, true, 7, "Help Close"},
        {pfsModal, false, 0, "Cancel OK"},      {pfsModal, true, 0, "Close"},
        {pfsModal, false, 9, "Help Cancel OK"}, {pfsMDIChild, false, 0, "(no row)"},
        {pfsMDIChild, true, 3, "(no row)"},
    };
    for (int kind : {0, 1, 2, 3}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::to_string(kind) + " " + c.Expected);
            TqelnfDataSourceForm* f = Make(kind, c.Style, c.ReadOnly, c.Help);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(Buttons(f), c.Expected);
            // Size and panel height are fixed, whatever the kind, style or read-only flag.
            EXPECT_EQ(f->GetWidth(), 491);
            EXPECT_EQ(f->GetHeight(), 288);
            EXPECT_EQ(f->pnlButtons->GetHeight(), 34);
            if (c.Help) {
                EXPECT_EQ(f->btnHelp->GetHelpContext(), c.Help);
            }
            // Lined up from the right, 5 from the edge and 5 apart.
            int right = f->pnlButtons->GetClientWidth() - 5;
            for (TBitBtn* b : {f->btnHelp, f->btnClose, f->btnCancel, f->btnOK}) {
                if (!b->GetVisible()) continue;
                // The loop visits Help first, so Help ends up rightmost and OK leftmost. For "Help
                // Cancel OK": Help's right edge is at the client width minus 5, Cancel's right
                // edge is at Help's Left minus 5, and OK's right edge is at Cancel's Left minus 5.
                EXPECT_EQ(b->GetLeft() + b->GetWidth(), right) << b->GetName();
                right = b->GetLeft() - 5;
            }
            // These forms were never shown, so deleting them directly is their whole cleanup.
            delete f;
        }
    }
}

TEST_F(AutoFormsTest, GridsAreBoundAndFollowTheReadOnlyState) {
    for (bool readOnly : {false, true}) {
        auto* grid = dynamic_cast<TqelnfDataSourceEditGrid*>(Make(0, pfsNormal, readOnly));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->DBGrid1->GetDataSource(), &Src);
        EXPECT_EQ(grid->DBGrid1->GetAlign(), alClient);
        EXPECT_EQ(grid->DBGrid1->GetTitleFont()->GetName(), "Arial");
        EXPECT_EQ(grid->DBGrid1->GetTitleFont()->GetHeight(), -13);
        // The read-only flag passed to Make reaches the grid itself, not just the form's buttons.
        EXPECT_EQ(grid->DBGrid1->GetReadOnly(), readOnly);
        delete grid;
        auto* hgrid = dynamic_cast<TqelnfDataSourceEditHGrid*>(Make(1, pfsNormal, readOnly));
        ASSERT_NE(hgrid, nullptr);
        EXPECT_EQ(hgrid->HDBGrid1->GetDataSource(), &Src);
        EXPECT_EQ(hgrid->HDBGrid1->GetNumCols(), 3);
        EXPECT_EQ(hgrid->HDBGrid1->GetOptions(),
                  (TqelHDBGridOptions{hdgEditing, hdgTitles, hdgIndicator, hdgRowResize, hdgColLines,
                                      hdgRowLines, hdgTabs, hdgConfirmDelete, hdgCancelOnExit, hdgWordWrap}));
        EXPECT_EQ(hgrid->HDBGrid1->GetReadOnly(), readOnly);
        delete hgrid;
    }
    // A read-only dataset makes a read-only form whatever the caller asked.
    Ds.ReadOnlyData = true;
    auto* grid = dynamic_cast<TqelnfDataSourceEditGrid*>(Make(0, pfsModal, false));
    EXPECT_TRUE(grid->DBGrid1->GetReadOnly());
    EXPECT_EQ(Buttons(grid), "Close");
    delete grid;
}

// Grid kinds refuse modal use. The OnModalBegin hook would set shown if a modal loop started, so
// shown staying false proves the refusal comes before any modal show. The exception is of the
// plain Exception class.
TEST_F(AutoFormsTest, GridFormsAreNotShownModally) {
    for (int kind : {0, 1}) {
        TqelnfDataSourceForm* f = Make(kind, pfsModal, false);
        bool shown = false;
        Application->SetOnModalBegin(TNotifyEvent([&](TObject*) { shown = true; }));
        try {
            f->Execute();
            // Reached only if Execute returns normally.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Function not Supported");
            EXPECT_STREQ(e.ClassName(), "Exception");
        }
        EXPECT_FALSE(shown);
        EXPECT_FALSE(f->GetVisible());
        delete f;
    }
}

TEST_F(AutoFormsTest, ToolbarWindowsCloseOnceAndLeaveTheStateHandlerWorking) {
    int calls = 0;
    Src.SetOnStateChange(TNotifyEvent([&](TObject*) { ++calls; }));
    // Main and other forms already exist, so counts are taken relative to this baseline.
    const int forms = Screen->FormCount();
    // The sixth argument selects the kind, as the casts below confirm: 0 gives the grid window and
    // 1 the HGrid window.
    TqelnpAutoForm* a = Bar->ShowDataSourceForm(Main, 0, false, false, pfsNormal, 0, &Src);
    TqelnpAutoForm* b = Bar->ShowDataSourceForm(Main, 0, false, false, pfsNormal, 1, &Src);
    ASSERT_NE(dynamic_cast<TqelnfDataSourceEditGrid*>(a), nullptr);
    ASSERT_NE(dynamic_cast<TqelnfDataSourceEditHGrid*>(b), nullptr);
    EXPECT_EQ(Screen->FormCount(), forms + 2);
    // Closed in opening order, each by its own Close button (both open centred: the second is moved
    // off the first so that the click reaches the first).
    b->SetLeft(0);
    b->SetTop(0);
    a->SetLeft(500);
    ProcessMessages();
    ClickControl(static_cast<TqelnfDataSourceForm*>(a)->btnClose, 5, 5);
    ProcessMessages();
    // Each click removes exactly one form: closing the first window leaves the second one open.
    EXPECT_EQ(Screen->FormCount(), forms + 1);
    ClickControl(static_cast<TqelnfDataSourceForm*>(b)->btnClose, 5, 5);
    ProcessMessages();
    EXPECT_EQ(Screen->FormCount(), forms);
    calls = 0;
    // Edit then Cancel moves the dataset from browse to edit and back, which is two state changes.
    // Exactly 2 calls means the test's own handler is still the one attached, and is called once
    // per change after both windows are gone.
    Ds.Edit();
    Ds.Cancel();
    EXPECT_EQ(calls, 2);
}

TEST_F(AutoFormsTest, RecordWindowsShowTheRecordInTheFormsStyle) {
    struct TCase {
        TqelPopupFormStyle Style;
        bool ReadOnly;
    };
    for (const TCase& c : {TCase{pfsNormal, false}, TCase{pfsModal, true}, TCase{pfsStayOnTop, false}}) {
        // Kind 2 is the record form. Its edit window takes over the form's popup style and
        // read-only flag.
        auto* rec = dynamic_cast<TqelnfDataSourceEditRec*>(Make(2, c.Style, c.ReadOnly));
        ASSERT_NE(rec, nullptr);
        TqelDBEditWin* w = rec->DBEditWin1;
        EXPECT_EQ(w->GetDataSource(), &Src);
        EXPECT_EQ(w->GetAlign(), alClient);
        EXPECT_EQ(w->GetBorderStyle(), bsNone);
        EXPECT_EQ(w->GetFieldReadOnly(), (TqelReadOnlyFieldOptions{rofEditReadOnly, rofEditColor}));
        EXPECT_EQ(w->GetEditColor(), clWindow);
        EXPECT_EQ(w->GetReadOnly(), c.ReadOnly);
        EXPECT_EQ(w->GetPopupFormStyle(), c.Style);
        delete rec;
    }
}

TEST_F(AutoFormsTest, TheSplitFormShowsTheRecordAboveTheFocusedGrid) {
    TqelnpAutoForm* f = Bar->ShowDataSourceForm(Main, 0, false, false, pfsNormal, 3, &Src);
    auto* split = dynamic_cast<TqelnfDataSourceEditSplit*>(f);
    ASSERT_NE(split, nullptr);
    // The window is shown through the toolbar, so messages are processed to let layout and focus
    // settle before anything is measured.
    ProcessMessages();
    EXPECT_EQ(split->BiSplit1->GetLayout(), bslHorz);
    EXPECT_EQ(split->BiSplit1->GetBevelOuter(), bvLowered);
    EXPECT_TRUE(split->BiSplit1->GetSplitVScaled());
    EXPECT_EQ(split->DBEditWin1->GetParent(), split->BiSplit1->Pane(0));
    EXPECT_EQ(split->DBGrid1->GetParent(), split->BiSplit1->Pane(1));
    EXPECT_EQ(split->DBGrid1->GetDataSource(), &Src);
    EXPECT_EQ(split->DBEditWin1->GetLayoutEdit(), leHorz);
    EXPECT_EQ(split->DBEditWin1->GetLabelWidth(), 80);
    EXPECT_EQ(split->DBEditWin1->GetMaxWidth(), 550);
    EXPECT_EQ(split->GetActiveControl(), split->DBGrid1);
    EXPECT_EQ(Screen->ActiveControl(), split->DBGrid1);
    // The record pane sits above the grid, and keeps its share of the height when the window grows.
    TControl* upper = split->BiSplit1->Pane(0);
    TControl* lower = split->BiSplit1->Pane(1);
    EXPECT_LE(upper->GetTop() + upper->GetHeight(), lower->GetTop());
    EXPECT_GT(upper->GetHeight(), 0);
    // The share is in thousandths of the client height. For example, a splitter at 100 in a client
    // height of 250 gives 400; after the height doubles, the splitter should sit near 200 of 500,
    // which is still 400, within the tolerance of 15.
    const int share = split->BiSplit1->GetSplitVPos() * 1000 / split->BiSplit1->GetClientHeight();
    split->SetHeight(split->GetHeight() * 2);
    ProcessMessages();
    const int after = split->BiSplit1->GetSplitVPos() * 1000 / split->BiSplit1->GetClientHeight();
    EXPECT_NEAR(after, share, 15);
    split->Close();
    ProcessMessages();
    // A FormIndex of -1 means that, once messages have run, the form has left the screen's list: a
    // normal-style toolbar window is freed on Close.
    EXPECT_EQ(Screen->FormIndex(split), -1);
}

TEST_F(AutoFormsTest, AModalRecordFormIsFreedExactlyOnce) {
    // OK posts the edit; the form goes once, though both its close action and Execute release it.
    const int forms = Screen->FormCount();
    int closes = 0;
    // The hook runs while the form is being shown modally. It counts OnClose calls, changes the
    // current record and clicks OK, which must post the change and end the modal loop.
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
        auto* rec = dynamic_cast<TqelnfDataSourceEditRec*>(f);
        ASSERT_NE(rec, nullptr);
        EXPECT_TRUE(rec->btnOK->GetVisible());
        rec->SetOnClose(TCloseEvent([&](TObject*, TCloseAction&) { ++closes; }));
        Ds.FieldByName("Name")->SetAsString("changed");
        ClickControl(rec->btnOK, 5, 5);
    }));
    EXPECT_EQ(Bar->EditDataSourceRecord(Main, nullptr, nullptr, 0, false, pfsModal, 1, &Src), mrOk);
    ProcessMessages();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Screen->FormCount(), forms);
    // Browse state together with the new value shows that the edit was posted rather than
    // cancelled.
    EXPECT_EQ(Ds.State(), dsBrowse);
    EXPECT_EQ(Ds.FieldByName("Name")->AsString(), "changed");
}

} // namespace
} // namespace qel
