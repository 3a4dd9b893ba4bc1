/*
 * Tests the demonstration program's shell. They cover the main window built from its stored form,
 * its two demonstration databases, the navigation docks and when they show, and the 35-page
 * catalogue with page changes by call, by key and from the description pane. They also cover
 * registration of the demonstration form classes, the database engine version check, command-line
 * parsing, and the three tours that write PNG pictures. ShellTest tests create the window with
 * CreateMain and call Settle after a page change so its transition runs to the end before anything
 * is checked. EngineCheckTest replaces the engine version source and the dialogs with hooks, and
 * its TearDown undoes them and the BDEMissing flag. BDEMissing is a global, so it must be set
 * before CreateMain and put back afterwards.
 */
#define QEL_TEST_ANIMATION_PUMP
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "adapters/application_folder.h"
#include "navigation/db_info.h"
#include "navigation/nav_buttons.h"
#include "navigation/nav_edit_buttons.h"
#include "navigation/nav_notifier.h"
#include "navigation/nav_toolbar.h"
#include "navigation/status_controls.h"
#include "platform/core/filer.h"
#include "platform/engine/table.h"
#include "platform/windows/backend.h"
#include "qel_demo_db_path.h"
#include "shell/catalogue.h"
#include "shell/component_browser.h"
#include "shell/demo420.h"
#include "shell/demo434.h"
#include "shell/demo_forms.h"
#include "shell/demo_hints.h"
#include "shell/engine_check.h"
#include "shell/engine_version.h"
#include "shell/main_form.h"
#include "shell/program.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"
#include "tests/navigation/screen_hub.h"
#include "tests/shell/shell_fixture.h"
#include "toolbars/dock.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

// The action set expected on every catalogue page whose DefaultActions flag is false; pages with
// the flag set are compared against DefaultSubFormActions instead.
const TqelSubFormActions kStandard{qfaCreate, qfaDeactivate, qfaHide, qfaClose, qfaDestroy};

// Page changes play synchronous transition effects: their workers' steps fall due on the manual
// clock, which the fixture's driver moves on while they wait.
class ShellTest : public testing_support::ShellDesktopTest {
protected:
    // Demonstration forms that exist now.
    int DemoFormCount() {
        // Only top-level demonstration forms count, so with one page showing the result is 1 even
        // when that page hosts tab forms of its own.
        int n = 0;
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (!f->InheritsFrom(TfrmSub::StaticClass())) continue;
            // Forms hosted inside a demonstration form (the tabs of frmDemo530) belong to that page.
            bool hosted = false;
            // Walks up the parent chain until an enclosing TfrmSub is found or the top is reached
            // (null parent), so a form nested at any depth counts as hosted.
            for (TWinControl* p = f->GetParent(); p && !hosted; p = p->GetParent())
                hosted = dynamic_cast<TfrmSub*>(p) != nullptr;
            if (!hosted) ++n;
        }
        return n;
    }
};

// Every value checked here comes from the window as CreateMain builds it, so any change to the
// stored main form shows up as a failure in this test.
TEST_F(ShellTest, MainWindowIsStreamedFromItsFormFile) {
    TfrmMain* form = CreateMain();
    EXPECT_EQ(form->GetCaption(), "Welcome to QEL");
    EXPECT_EQ(form->GetClientWidth(), 592);
    EXPECT_EQ(form->GetClientHeight(), 419);
    EXPECT_EQ(form->GetHelpContext(), 1);
    EXPECT_TRUE(form->GetShowHint());
    EXPECT_EQ(form->GetFont()->GetName(), "MS Sans Serif");
    EXPECT_EQ(form->GetFont()->GetHeight(), -11);
    ASSERT_NE(form->qelAnimationFrame1, nullptr);
    TqelAnimationFrame* frame = form->qelAnimationFrame1;
    EXPECT_EQ(frame->GetAlign(), alClient);
    EXPECT_EQ(frame->GetBevelOuter(), bvNone);
    EXPECT_EQ(frame->GetAnimationSteps(), 20);
    EXPECT_EQ(frame->GetAnimationTime(), 250);
    EXPECT_EQ(frame->GetAnimation(), qwaMoveDown);
    TqelTransition* t = frame->GetTransition();
    EXPECT_EQ(t->GetEffect(), qtfSelectionSequence);
    EXPECT_EQ(t->GetEffectSpeed(), 250);
    EXPECT_TRUE(t->GetEnabled());
    EXPECT_TRUE(t->GetNoRedraw());
    EXPECT_EQ(t->GetEffectSize(), 8);
    // The selection is compared as a whole, so both the order of the entries and the entry that
    // occurs twice must match.
    EXPECT_EQ(
        t->GetEffectSelection(),
        (TqelEffectSelection{128, 84, 85,  88,  89, 86,  90,  91,  87,  80,  81,  82,  83,  96,  97, 100,
                             101, 98, 102, 103, 99, 129, 128, 108, 109, 112, 113, 110, 114, 115, 111}));
    // qelPage1 is the one page with a transition of its own, which is switched off; the loop below
    // requires every other page to take the frame's transition.
    auto* buttonList = dynamic_cast<TqelPage*>(form->FindComponent("qelPage1"));
    ASSERT_NE(buttonList, nullptr);
    EXPECT_FALSE(buttonList->GetParentTransition());
    EXPECT_EQ(buttonList->GetTransition()->GetEffect(), qtfPourDown);
    EXPECT_FALSE(buttonList->GetTransition()->GetEnabled());
    for (int i = 0; i < frame->PageCount(); ++i)
        if (frame->Pages(i) != buttonList) {
            EXPECT_TRUE(frame->Pages(i)->GetParentTransition()) << i;
        }
    // The page count equals the catalogue size checked in CatalogueTable. At start only the active
    // page, qelPage61, has created its form, so exactly one demonstration form exists.
    EXPECT_EQ(frame->PageCount(), 35);
    EXPECT_EQ(frame->GetActivePage()->GetName(), "qelPage61");
    ASSERT_NE(frame->GetActivePage()->Form(), nullptr);
    EXPECT_EQ(frame->GetActivePage()->Form()->GetCaption(), "Overview");
    EXPECT_EQ(DemoFormCount(), 1);
}

// Published properties by name: the dataset layer's headers stay out of this unit.
TValue Prop(TObject* obj, const char* name) {
    const TPropInfo* p = obj->ClassType()->FindProperty(name);
    if (!p) throw Exception(std::string("no property ") + name);
    return p->Get(obj);
}
// std::get throws std::bad_variant_access when the property holds something other than a string,
// which fails the test.
std::string PropText(TObject* obj, const char* name) {
    return std::get<std::string>(Prop(obj, name));
}
// Boolean properties come back as int64_t, so any nonzero value reads as true.
bool PropBool(TObject* obj, const char* name) {
    return std::get<int64_t>(Prop(obj, name)) != 0;
}

// Runs the same checks with the engine present and with it missing; only the connection state and
// the session directories are expected to differ between the two passes.
TEST_F(ShellTest, MainWindowConnectsBothDemonstrationDatabasesUnlessTheEngineIsMissing) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "engine missing" : "engine present");
        // Set before CreateMain, because the new window's databases are expected to be connected
        // exactly when this flag is false.
        BDEMissing = missing;
        TfrmMain* form = CreateMain();
        TComponent* session = form->FindComponent("Session1");
        TComponent* db = form->FindComponent("Database1");
        TComponent* local = form->FindComponent("qelLocalDatabase1");
        ASSERT_NE(session, nullptr);
        ASSERT_NE(db, nullptr);
        ASSERT_NE(local, nullptr);
        // The window's fields point at them (compared as addresses: their classes stay undeclared here).
        EXPECT_EQ(static_cast<void*>(form->Session1), static_cast<void*>(session));
        EXPECT_EQ(static_cast<void*>(form->Database1), static_cast<void*>(db));
        EXPECT_EQ(static_cast<void*>(form->qelLocalDatabase1), static_cast<void*>(local));
        EXPECT_EQ(static_cast<void*>(form->qelBDEAdapterReg1),
                  static_cast<void*>(form->FindComponent("qelBDEAdapterReg1")));
        EXPECT_EQ(form->FindComponent("qelBDEAdapterReg1")->ClassName(), "TqelBDEAdapterReg");
        EXPECT_EQ(local->ClassName(), "TqelLocalDatabase");
        EXPECT_EQ(PropText(session, "SessionName"), "DemoSession");
        EXPECT_EQ(PropText(db, "DatabaseName"), "QELDEMOS");
        EXPECT_EQ(PropText(db, "AliasName"), "DBDEMOS");
        EXPECT_EQ(PropText(db, "SessionName"), "DemoSession");
        EXPECT_EQ(PropText(local, "DatabaseName"), "QELDEMOSLOCAL");
        EXPECT_EQ(PropText(local, "DriverName"), "STANDARD");
        EXPECT_FALSE(PropBool(local, "LoginPrompt"));
        // Params is an object-valued property: the TValue holds a TObject*, and the cast yields
        // null if that object is not a TStrings.
        auto* params = dynamic_cast<TStrings*>(std::get<TObject*>(Prop(local, "Params")));
        ASSERT_NE(params, nullptr);
        ASSERT_EQ(params->Count(), 1);
        EXPECT_EQ(params->Get(0), std::string("Path=") + QEL_DEMO_DATA_DIR);
        EXPECT_EQ(PropBool(db, "Connected"), !missing);
        EXPECT_EQ(PropBool(local, "Connected"), !missing);
        // With the engine missing the session's two directories stay empty; otherwise both point
        // at the window's temporary path.
        EXPECT_EQ(PropText(session, "PrivateDir"), missing ? "" : form->TempPath());
        EXPECT_EQ(PropText(session, "NetFileDir"), missing ? "" : form->TempPath());
        if (!missing) {
            // The demonstration's tables open through both databases by name in the session.
            for (const char* name : {"QELDEMOS", "QELDEMOSLOCAL"}) {
                SCOPED_TRACE(name);
                // The table is made by class name through FindClass, so no dataset header is
                // needed. The unique_ptr frees it even when a failed assertion leaves the loop
                // early.
                std::unique_ptr<TComponent> t(static_cast<TComponent*>(FindClass("TTable")->Create(nullptr)));
                const TClassInfo* c = t->ClassType();
                c->FindProperty("SessionName")->Set(t.get(), std::string("DemoSession"));
                c->FindProperty("DatabaseName")->Set(t.get(), std::string(name));
                c->FindProperty("TableName")->Set(t.get(), std::string("customer.db"));
                // Opening comes last, after the session, database and table names it opens by.
                c->FindProperty("Active")->Set(t.get(), int64_t{1});
                EXPECT_TRUE(PropBool(t.get(), "Active"));
            }
        }
        // The window is destroyed and pending work settled before the next pass, so the second
        // pass starts with a fresh window.
        delete form;
        Settle();
    }
    // Restored so the tests that follow see the engine as present.
    BDEMissing = false;
}

// The two docks of navigation toolbars, as the main window's form stores them, and when they show.
TEST_F(ShellTest, NavigationDocks) {
    // The window opens on the start page, where both docks are expected to be hidden and every
    // button disabled.
    TfrmMain* form = CreateMain();
    ASSERT_NE(form->qelDock1, nullptr);
    ASSERT_NE(form->qelDock3, nullptr);
    // Hidden on the start page.
    EXPECT_FALSE(form->qelDock1->GetVisible());
    EXPECT_FALSE(form->qelDock3->GetVisible());
    EXPECT_EQ(form->qelDock1->GetPosition(), qdpTop);
    EXPECT_EQ(form->qelDock1->GetBoundLines(), (TqelDockBoundLines{qblTop, qblBottom}));
    EXPECT_EQ(form->qelDock3->GetPosition(), qdpBottom);

    // The expected caption and dock row of one toolbar, plus the class names of its controls from
    // left to right.
    struct Bar {
        const char* Caption;
        int Row;
        std::vector<std::string> Controls; // class names in order
    };
    const Bar bars[] = {
        {"Navigate",
         0,
         {"TqelnpFirst", "TqelnpJumpBack", "TqelnpPrev", "TqelnpNext", "TqelnpJumpFwd", "TqelnpLast"}},
        {"Edit",
         0,
         {"TqelnpInsert", "TqelnpAppend", "TqelnpDuplicateRec", "TqelnpEdit", "TqelnpDelete", "TqelnpCancel",
          "TqelnpPost", "TqelnpRefresh", "TqelnpEmptyTable", "TqelnpBlobEdit"}},
        {"Transactions", 0, {"TqelnpSQLStartTrans", "TqelnpSQLCommit", "TqelnpSQLRollback"}},
        {"Locate",
         1,
         {"TqelnpFindKey", "TqelnpFindReplace", "TqelnpFilterActive", "TqelnpBookmark", "TqelnpBookmarkMenu",
          "TqelnpRange", "TqelnpQueryParams", "TqelnpFilterExpression", "TqelnpIndexCombo",
          "TqelnpRangeEdit"}},
    };
    // Keeps only the navigation toolbars among the top dock's children; any other child is
    // ignored.
    std::vector<TqelNavToolbar*> top;
    for (int i = 0; i < form->qelDock1->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TqelNavToolbar*>(form->qelDock1->Controls(i))) top.push_back(b);
    ASSERT_EQ(top.size(), 4u);
    // Sorting by (row, left) gives screen order. Row 0 left to right is Navigate, Edit,
    // Transactions, and row 1 holds Locate, which matches the order of bars.
    std::sort(top.begin(), top.end(), [](TqelNavToolbar* a, TqelNavToolbar* b) {
        return std::pair(a->GetDockRow(), a->GetLeft()) < std::pair(b->GetDockRow(), b->GetLeft());
    });
    for (size_t i = 0; i < 4; ++i) {
        TqelNavToolbar* t = top[i];
        SCOPED_TRACE(bars[i].Caption);
        EXPECT_EQ(t->GetCaption(), bars[i].Caption);
        EXPECT_EQ(t->GetDockRow(), bars[i].Row);
        EXPECT_EQ(t->GetDockedTo(), form->qelDock1);
        EXPECT_TRUE(t->GetAutoDataSource());
        EXPECT_TRUE(t->GetAutoField());
        EXPECT_FALSE(t->GetCloseButton());
        EXPECT_EQ(t->GetDockableTo(), (TqelDockableTo{qdpTop, qdpBottom}));
        std::vector<TControl*> controls;
        for (int k = 0; k < t->ControlCount(); ++k) controls.push_back(t->Controls(k));
        // Children are sorted by their left edge, because their order in the control list need not
        // be their order on screen.
        std::sort(controls.begin(), controls.end(),
                  [](TControl* a, TControl* b) { return a->GetLeft() < b->GetLeft(); });
        std::vector<std::string> names;
        for (TControl* c : controls) {
            names.push_back(c->ClassName());
            // A short hint before "|" and a long one after it.
            EXPECT_NE(c->GetHint().find('|'), std::string::npos) << c->ClassName();
            // Nothing to show yet on the start page.
            EXPECT_FALSE(c->GetEnabled()) << c->ClassName();
            // Only TqelCustomnpBtn descendants have a navigation container and glyph count; other
            // controls in the toolbar are checked only for hint and enabled state.
            if (auto* nb = dynamic_cast<TqelCustomnpBtn*>(c)) {
                EXPECT_EQ(nb->NavContainer(), t);
                EXPECT_EQ(nb->GetNumGlyphs(), 2);
            }
        }
        EXPECT_EQ(names, bars[i].Controls);
    }
    // FindComponent finds by name and the cast yields null if the class differs, so these checks
    // also pin the class of each named button.
    auto* next = dynamic_cast<TqelnpNext*>(form->FindComponent("npNext"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetHint(), "Next|Move forward to next record (hold down to accelerate)");
    auto* rollback = dynamic_cast<TqelnpSQLRollback*>(form->FindComponent("npSQLRollback"));
    ASSERT_NE(rollback, nullptr);
    EXPECT_EQ(
        rollback->GetHint(),
        "Rollback Transaction|Undo the current transaction on the database (all changes since the start "
        "will be lost)");
    // The bottom dock holds exactly one control, the full-size "About" toolbar, which carries the
    // record count, the state and the info button.
    ASSERT_EQ(form->qelDock3->ControlCount(), 1);
    auto* about = dynamic_cast<TqelNavToolbar*>(form->qelDock3->Controls(0));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->GetCaption(), "About");
    EXPECT_TRUE(about->GetFullSize());
    EXPECT_TRUE(about->GetAutoDataSource());
    auto* count = dynamic_cast<TqelnpRecordCount*>(form->FindComponent("npRecordCount"));
    auto* state = dynamic_cast<TqelnpState*>(form->FindComponent("npState"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(count->GetParent(), about);
    EXPECT_EQ(state->GetParent(), about);
    EXPECT_EQ(count->GetMask(), "Record #R of #N");
    EXPECT_EQ(state->GetMask(), "#S #D");
    // The states text is one name per line with a trailing newline, so both the order of the names
    // and the final newline are compared.
    EXPECT_EQ(state->GetStates()->GetText(), "Inactive\nBrowse\nEdit\nInsert\nSet Key\nCalculating Fields\n");
    // With no data source active on the start page, the record count shows its disabled caption
    // rather than its mask.
    EXPECT_EQ(count->GetCaption(), "Disabled");
    auto* info = dynamic_cast<TqelnpDBInfo*>(form->FindComponent("npDBInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetParent(), about);
    EXPECT_EQ(info->GetHint(), "Show Database Info|Show debugging information about the current datasource");
    // The info button must lie wholly left of the record count: its right edge may touch but not
    // pass the count's left edge.
    EXPECT_LE(info->GetLeft() + info->GetWidth(), count->GetLeft()) << "the info button comes first";

    // Shown exactly for the three pages, already when the page is about to change.
    bool top1 = false, bottom3 = false;
    // OnChanging runs before the page changes, so what it records shows whether the docks were
    // already shown or hidden at that moment, not only after the change.
    form->qelAnimationFrame1->SetOnChanging([&](TObject*, TqelPage*, bool&) {
        top1 = form->qelDock1->GetVisible();
        bottom3 = form->qelDock3->GetVisible();
    });
    const struct {
        const char* Page;
        bool Docks;
    } pages[] = {{"qelPage20", true}, {"qelPage10", false}, {"qelPage21", true},
                 {"qelPage31", true}, {"qelPage30", false}, {"qelPage61", false}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Page);
        auto* page = dynamic_cast<TqelPage*>(form->FindComponent(p.Page));
        ASSERT_NE(page, nullptr);
        // Seeded with the opposite of the expected value, so a handler that never runs leaves a
        // wrong value and the check fails.
        top1 = bottom3 = !p.Docks;
        form->ShowDemoPage(page);
        Settle();
        EXPECT_EQ(top1, p.Docks);
        EXPECT_EQ(bottom3, p.Docks);
        EXPECT_EQ(form->qelDock1->GetVisible(), p.Docks);
        EXPECT_EQ(form->qelDock3->GetVisible(), p.Docks);
        EXPECT_EQ(form->qelDock1->Showing(), p.Docks);
    }
    // The handler captures locals by reference, so it is cleared before the test returns and the
    // window is deleted.
    form->qelAnimationFrame1->SetOnChanging({});
    delete form;
    Settle();
}

TEST_F(ShellTest, CatalogueTable) {
    TfrmMain* form = CreateMain();
    const auto& cat = DemoCatalogue();
    // 35 entries, the same count as the frame's pages in the first test, so each page has one
    // catalogue entry.
    ASSERT_EQ(cat.size(), 35u);
    std::set<std::string> formNames;
    for (const TDemoPageInfo& info : cat) {
        SCOPED_TRACE(info.PageName);
        formNames.insert(info.FormName);
        auto* page = dynamic_cast<TqelPage*>(form->FindComponent(info.PageName));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetPageFrame(), form->qelAnimationFrame1);
        EXPECT_EQ(page->GetFormName(), info.FormName);
        // Pages whose entry sets DefaultActions use the library default; all others use kStandard.
        EXPECT_EQ(page->GetFormActions(), info.DefaultActions ? DefaultSubFormActions : kStandard);
        EXPECT_TRUE(page->GetAutoCreate());
        EXPECT_TRUE(page->GetAutoDestroy());
        // Two sprite pages share one caption; a caption finds its page only where it is unique.
        const auto sameCaption = std::count_if(
            cat.begin(), cat.end(), [&](const TDemoPageInfo& i) { return i.Caption == info.Caption; });
        if (sameCaption == 1) {
            EXPECT_EQ(form->FindDemoPage(info.Caption), page);
        }
        EXPECT_EQ(form->FindDemoPage(info.FormName), page);

        // Pages are shown in catalogue order, so each iteration also replaces the form of the page
        // before it.
        form->ShowDemoPage(page);
        Settle();
        EXPECT_EQ(form->qelAnimationFrame1->GetActivePage(), page);
        EXPECT_EQ(form->NavToolbarsVisible(), PageShowsNavDocks(info.PageName));
        ASSERT_NE(page->Form(), nullptr);
        // A page's form class is "T" plus its form name, for example frmDemo412 gives TfrmDemo412.
        EXPECT_EQ(page->Form()->ClassName(), std::string("T") + info.FormName);
        EXPECT_EQ(page->Form()->GetCaption(), info.Caption);
        auto* sub = dynamic_cast<TfrmSub*>(page->Form());
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->qelRichEdit1->GetText().empty());
        EXPECT_EQ(sub->lblTitle->GetCaption(), info.Caption);
        EXPECT_TRUE(page->Form()->Showing());
        EXPECT_EQ(DemoFormCount(), 1); // at most one demonstration form at a time
    }
    // 35 distinct form names in a set of 35 entries means no two entries share a form.
    EXPECT_EQ(formNames.size(), 35u);
    // Exactly the three data pages show the docks.
    int docks = 0;
    // Each bool adds 0 or 1, so this counts the pages for which PageShowsNavDocks is true.
    for (const TDemoPageInfo& info : cat) docks += PageShowsNavDocks(info.PageName);
    EXPECT_EQ(docks, 3);
}

// The pages with an effects image show its picture as soon as their page change is over (the change
// reveals a picture of the new page taken in memory, which holds the image's composition), and all
// their controls lie inside the demonstration area.
TEST_F(ShellTest, PicturePagesShowTheirPictureAtOnceAndFitTheirArea) {
    // Each row's page is shown and its visible controls are checked against the demonstration
    // area; the picture check runs only for rows that name an image.
    TfrmMain* form = CreateMain();
    struct Row {
        const char* FormName;
        const char* Image; // nullptr: no effects image
    };
    for (const Row& r : {Row{"frmDemo412", "qelEffectsImage1"}, Row{"frmDemo434", "qelDBEffectsImage1"},
                         Row{"frmDemo453", nullptr}}) {
        SCOPED_TRACE(r.FormName);
        TqelPage* page = form->FindDemoPage(r.FormName);
        ASSERT_NE(page, nullptr);
        form->ShowDemoPage(page);
        Settle();
        auto* sub = dynamic_cast<TfrmSub*>(page->Form());
        ASSERT_NE(sub, nullptr);
        TqelEdgePanel* area = sub->qelEdgePanel1;
        // The client rectangle and the children's BoundsRect are both in the panel's client
        // coordinates, so they compare directly.
        const TRect client = area->GetClientRect();
        for (int i = 0; i < area->ControlCount(); ++i) {
            TControl* c = area->Controls(i);
            // Hidden controls are skipped, so a control placed outside the area but not visible
            // does not fail the check.
            if (!c->GetVisible()) continue;
            const TRect b = c->BoundsRect();
            EXPECT_TRUE(b.Left >= client.Left && b.Top >= client.Top && b.Right <= client.Right &&
                        b.Bottom <= client.Bottom)
                << c->GetName() << " reaches (" << b.Right << ", " << b.Bottom << ") in " << client.Right
                << " x " << client.Bottom;
        }
        if (!r.Image) continue;
        auto* img = dynamic_cast<TqelCustomEffectsImage*>(sub->FindComponent(r.Image));
        ASSERT_NE(img, nullptr);
        ASSERT_FALSE(img->IsEmpty());
        TCanvas* frame = img->Frame()->GetCanvas();
        // The frame must be as wide as the image, so sampling at image coordinates stays inside
        // the frame.
        ASSERT_EQ(img->Frame()->GetWidth(), img->GetWidth());
        std::set<TColor> colours;
        int differ = 0;
        // A sparse grid of every 9th row from 2 and every 11th column from 3. For a 100×100 image
        // that is rows 2 to 92 (11 rows) by columns 3 to 91 (9 columns), or 99 samples.
        for (int y = 2; y < img->GetHeight(); y += 9)
            for (int x = 3; x < img->GetWidth(); x += 11) {
                const TColor c = frame->GetPixel(x, y);
                colours.insert(c);
                const uint32_t v = static_cast<uint32_t>(c);
                // Swaps the lowest and third bytes of the frame's TColor before comparing it with
                // the screen pixel, for example 0x00336699 becomes 0x00996633. Each mismatch adds
                // one to differ.
                differ += PixelAt(img, x, y) != (((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
            }
        // A picture, not a flat fill, and the screen shows all of it.
        EXPECT_GT(colours.size(), 8u);
        EXPECT_EQ(differ, 0);
        // Only the database image page is also checked against the picture stored in its table's
        // current record.
        if (auto* db = dynamic_cast<TfrmDemo434*>(sub)) {
            // The current record's picture, at its own size in the image's top-left corner.
            ASSERT_TRUE(db->tblBiolife->GetActive());
            // The cast yields null if the "Graphic" field is not a blob field, which stops this
            // row.
            auto* blob = dynamic_cast<TBlobField*>(db->tblBiolife->FieldByName("Graphic"));
            ASSERT_NE(blob, nullptr);
            TMemoryStream bytes;
            blob->SaveToStream(bytes);
            TPicture record;
            // The record's bytes are decoded into a picture, which must have exactly the image's
            // size before pixels are compared.
            LoadDatabasePicture(&record, bytes);
            ASSERT_EQ(record.GetWidth(), img->GetWidth());
            ASSERT_EQ(record.GetHeight(), img->GetHeight());
            TCanvas* rc = record.GetBitmap()->GetCanvas();
            // A coarser grid (steps of 37 and 41) compares the frame with the decoded record
            // picture pixel by pixel.
            for (int y = 5; y < img->GetHeight(); y += 37)
                for (int x = 7; x < img->GetWidth(); x += 41)
                    EXPECT_EQ(frame->GetPixel(x, y), rc->GetPixel(x, y)) << x << ", " << y;
        }
    }
}

// Showing the page that is already active must not touch the manual clock, must not fire OnChange,
// and must keep the same hosted form instead of creating a new one.
TEST_F(ShellTest, SelectingTheActivePagePlaysNothing) {
    TfrmMain* form = CreateMain();
    TqelPage* overview = form->FindDemoPage("Overview");
    int changes = 0;
    form->qelAnimationFrame1->SetOnChange([&](TObject*) { ++changes; });
    TScrollingWinControl* hosted = overview->Form();
    uint32_t t0 = Now();
    form->ShowDemoPage(overview);
    EXPECT_EQ(Now(), t0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(overview->Form(), hosted);
}

// One page listed under two browser entries must play its change once; a second request for it
// then behaves like selecting the active page.
TEST_F(ShellTest, TwoEntriesForOnePageShowItOnce) {
    TfrmMain* form = CreateMain();
    int changes = 0;
    form->qelAnimationFrame1->SetOnChange([&](TObject*) { ++changes; });
    // "Effects Image" under "User Interface Controls" and under "Animation Controls".
    const TDemoPageInfo* info = nullptr;
    for (const TDemoPageInfo& i : DemoCatalogue())
        if (std::string(i.PageName) == "qelPage12") info = &i;
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->BrowserEntries.size(), 2u);
    TqelPage* page = form->FindDemoPage(info->PageName);
    uint32_t t0 = Now();
    form->ShowDemoPage(page);
    EXPECT_EQ(changes, 1);
    // The transition effect takes its time (its last step falls a little before EffectSpeed).
    EXPECT_GE(Now() - t0, 200u);
    TScrollingWinControl* hosted = page->Form();
    uint32_t t1 = Now();
    form->ShowDemoPage(page);
    EXPECT_EQ(changes, 1);
    // No second transition: a transition takes 200 ms or more. The page's own slide show keeps an
    // effect worker sleeping on the clock, which may let the clock move on by a tick meanwhile.
    EXPECT_LT(Now() - t1, 50u);
    EXPECT_EQ(page->Form(), hosted);
    EXPECT_EQ(DemoFormCount(), 1);
}

// qelPage61 is the first catalogue entry. One step forward gives qelPage62, and two back from
// there passes the first entry and wraps to the last, qelPage11.
TEST_F(ShellTest, PageKeysWalkThroughTheCatalogue) {
    TfrmMain* form = CreateMain();
    form->ShowNextDemoPage(1);
    EXPECT_EQ(form->qelAnimationFrame1->GetActivePage()->GetName(), "qelPage62");
    form->ShowNextDemoPage(-2);
    EXPECT_EQ(form->qelAnimationFrame1->GetActivePage()->GetName(), "qelPage11"); // wraps to the last
    // Page Down moves one page forward, from the last entry back round to the first. The handler
    // sets the key to 0, which is checked as the sign that it consumed the key.
    uint16_t key = VK_NEXT;
    form->FormKeyDown(form, key, {});
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form->qelAnimationFrame1->GetActivePage()->GetName(), "qelPage61");
}

// A page change started by a key in the description pane leaves the keyboard in the new form, so the
// next key works there again.
TEST_F(ShellTest, TheKeyboardFollowsThePageChangesStartedFromTheDescriptionPane) {
    TfrmMain* form = CreateMain();
    auto* first = dynamic_cast<TfrmSub*>(form->qelAnimationFrame1->GetActivePage()->Form());
    ASSERT_NE(first, nullptr);
    // Focus starts in the first page's description pane, so the key below has to travel from a
    // control inside a demonstration form.
    first->qelRichEdit1->SetFocus();
    ASSERT_TRUE(first->qelRichEdit1->Focused());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TqelPage* before = form->qelAnimationFrame1->GetActivePage();
        // The key goes through the input path rather than a direct FormKeyDown call, so the main
        // window has to receive it from the focused control.
        Input::Key(VK_NEXT);
        Settle();
        TqelPage* after = form->qelAnimationFrame1->GetActivePage();
        ASSERT_NE(after, before) << "the key did not reach the program";
        auto* sub = dynamic_cast<TfrmSub*>(after->Form());
        ASSERT_NE(sub, nullptr);
        // After each change the focused control must belong to the new form, or the next round's
        // key would not reach the program.
        EXPECT_TRUE(sub->ContainsControl(Screen->ActiveControl()));
        EXPECT_TRUE(sub->qelRichEdit1->Focused());
    }
}

TEST_F(ShellTest, AllDemonstrationClassesAreRegisteredAndStream) {
    // The list holds 37 classes, more than the 35 catalogue pages. Each is created on its own with
    // Application as owner and deleted at once.
    ASSERT_EQ(DemoFormClassNames().size(), 37u);
    for (const std::string& name : DemoFormClassNames()) {
        SCOPED_TRACE(name);
        TClass cls = GetClass(name);
        ASSERT_NE(cls, nullptr);
        EXPECT_TRUE(cls->InheritsFrom(TfrmSub::StaticClass()));
        auto* f = static_cast<TfrmSub*>(CreateComponent(cls, Application));
        EXPECT_FALSE(f->GetCaption().empty());
        EXPECT_EQ(f->GetClientWidth(), 583);
        EXPECT_EQ(f->GetClientHeight(), 393);
        EXPECT_EQ(f->GetHelpContext(), 2);
        // Every demonstration form starts with its description pane as the active control, which
        // the keyboard test above relies on.
        EXPECT_EQ(f->GetActiveControl(), f->qelRichEdit1);
        EXPECT_EQ(f->qelEdgePanel1->GetBevelEdges(), (TBevelEdges{beTop, beBottom}));
        delete f;
    }
}

// The description pane names the Component Browser entries that lead to the page, as the browser
// stores them: a doubled ampersand shows one ampersand, a single one would underline the blank after it.
TEST_F(ShellTest, EveryDemonstrationFormNamesItsBrowserEntriesAsTheCatalogueStoresThem) {
    int checked = 0;
    for (const TDemoPageInfo& info : DemoCatalogue()) {
        if (info.BrowserEntries.empty()) continue;
        SCOPED_TRACE(info.FormName);
        // Entries are joined with "; ", for example entries "A: B" and "C: D" give "Component
        // Browser: A: B; C: D".
        std::string expected = "Component Browser: ";
        for (size_t i = 0; i < info.BrowserEntries.size(); ++i)
            expected += (i ? "; " : "") + std::string(info.BrowserEntries[i]);
        TClass cls = GetClass(std::string("T") + info.FormName);
        ASSERT_NE(cls, nullptr);
        auto* f = static_cast<TfrmSub*>(CreateComponent(cls, Application));
        EXPECT_EQ(f->lblBrowser->GetCaption(), expected);
        delete f;
        ++checked;
    }
    // Pages without browser entries are skipped, so this only requires that at least 30 forms were
    // checked.
    EXPECT_GE(checked, 30);
}

// ---- engine check
// -----------------------------------------------------------------------------------------------

class EngineCheckTest : public DesktopTest {
protected:
    // Puts back the engine version source, the simulated failure code and the missing flag, so no
    // hook or failure state carries over into the next test.
    void TearDown() override {
        SetDatabaseEngineVersionHook(nullptr);
        SetDatabaseEngineFailure(0);
        BDEMissing = false;
        DesktopTest::TearDown();
    }
    // Installs a version hook that returns the given number and a dialog hook that records each
    // dialog and answers OK. It then runs the check and returns the dialogs in the order they were
    // shown.
    std::vector<TDialogRequest> RunCheck(int version) {
        std::vector<TDialogRequest> seen;
        SetDatabaseEngineVersionHook([version] { return version; });
        SetDialogHook([&](TDialogRequest& r) {
            seen.push_back(r);
            return mrOk;
        });
        CheckDatabaseEngine();
        return seen;
    }
};

TEST_F(EngineCheckTest, MissingEngine) {
    // Version 0 counts as no engine: the flag is set and exactly one warning with a single OK
    // button is shown.
    auto seen = RunCheck(0);
    EXPECT_TRUE(BDEMissing);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Kind, "MessageDlg");
    EXPECT_EQ(seen[0].Type, mtWarning);
    EXPECT_EQ(seen[0].Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(seen[0].Text, "Borland Database Engine Not Found\n\n"
                            "This program could not locate the Borland Database Engine (BDE)\n"
                            "which is installed together with the database development tools.\n\n"
                            "All demonstrations of database components will be disabled.\n\n"
                            "Other features will operate normally.");
}

TEST_F(EngineCheckTest, OldEngine) {
    // 499 is one below the required 500. The engine counts as present, so the flag stays clear,
    // but a mismatch warning names both versions.
    auto seen = RunCheck(499);
    EXPECT_FALSE(BDEMissing);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Type, mtWarning);
    EXPECT_EQ(seen[0].Text, "\nBorland Database Engine Mismatch.\n\n"
                            "Version 500 or higher is expected and version 499 was found.\n\n"
                            "Errors or unexpected results might occur in database functions.\n\n"
                            "Please download the latest engine update from the engine maker's web site.");
}

TEST_F(EngineCheckTest, CurrentEngineIsQuiet) {
    // 500 passes silently. Version 1 is still only a mismatch, one dialog with the flag clear, so
    // only 0 marks the engine as missing.
    EXPECT_TRUE(RunCheck(500).empty());
    EXPECT_FALSE(BDEMissing);
    EXPECT_TRUE(RunCheck(1).size() == 1u);
    EXPECT_FALSE(BDEMissing);
}

TEST_F(EngineCheckTest, AFailingVersionCallCountsAsNoEngine) {
    // A version call that throws is reported as version 0.
    SetDatabaseEngineVersionHook([]() -> int { throw Exception("engine gone"); });
    EXPECT_EQ(DatabaseEngineVersion(), 0);
    SetDatabaseEngineVersionHook(nullptr);
    // A nonzero simulated failure code also yields 0, even with no hook set.
    SetDatabaseEngineFailure(10001);
    EXPECT_EQ(DatabaseEngineVersion(), 0);
    SetDatabaseEngineFailure(0);
    // With neither hook nor failure set, the real engine is queried and must meet the required
    // version.
    EXPECT_GE(DatabaseEngineVersion(), kRequiredEngineVersion); // the real engine
}

// ---- the program
// ------------------------------------------------------------------------------------------------

TEST(DemoOptions, CommandLine) {
    struct Row {
        std::vector<const char*> Args;
        std::string Backend, Page, Tour;
        bool NoSplash;
        bool Error;
    };
    // The switches are checked in both spellings: "-NS" and "/ns" both set NoSplash, while "-nsx"
    // is an error. "--backend" takes "=value" or a separate value, but x11 is refused even though
    // it is recorded. A value-less "--page" is an error, and "--frames" is accepted only with
    // "--tour".
    const Row rows[] = {
        {{"qeldemo"}, "", "", "", false, false},
        {{"qeldemo", "-NS"}, "", "", "", true, false},
        {{"qeldemo", "--page", "Labels", "/ns"}, "", "Labels", "", true, false},
        {{"qeldemo", "--backend=headless", "--tour", "out"}, "headless", "", "out", false, false},
        {{"qeldemo", "--backend", "x11"}, "x11", "", "", false, true},
        {{"qeldemo", "--page"}, "", "", "", false, true},
        {{"qeldemo", "-nsx"}, "", "", "", false, true},
        {{"qeldemo", "--tour", "out", "--frames"}, "", "", "out", false, false},
        {{"qeldemo", "--frames"}, "", "", "", false, true},
    };
    for (const Row& r : rows) {
        TDemoOptions o = ParseDemoOptions(static_cast<int>(r.Args.size()), r.Args.data());
        EXPECT_EQ(o.Backend, r.Backend);
        EXPECT_EQ(o.Page, r.Page);
        EXPECT_EQ(o.TourDir, r.Tour);
        EXPECT_EQ(o.NoSplash, r.NoSplash);
        EXPECT_EQ(!o.Error.empty(), r.Error) << o.Error;
    }
    // A bare "ns" without a leading switch character is not the no-splash switch.
    EXPECT_TRUE(IsNoSplashSwitch("/NS"));
    EXPECT_FALSE(IsNoSplashSwitch("ns"));
}

TEST(DemoOptions, FirstFrame) {
    struct Row {
        std::vector<const char*> Args;
        bool FirstFrame, Error;
    };
    // "--first-frame" takes no value, so "=1" is an error and leaves FirstFrame false. Combined
    // with "--tour" it is also an error, yet FirstFrame is still set.
    const Row rows[] = {
        {{"qeldemo"}, false, false},
        {{"qeldemo", "--first-frame"}, true, false},
        {{"qeldemo", "-ns", "--backend", "headless", "--first-frame"}, true, false},
        {{"qeldemo", "--first-frame", "--tour", "out"}, true, true},
        {{"qeldemo", "--first-frame=1"}, false, true},
    };
    for (const Row& r : rows) {
        TDemoOptions o = ParseDemoOptions(static_cast<int>(r.Args.size()), r.Args.data());
        EXPECT_EQ(o.FirstFrame, r.FirstFrame) << r.Args.back();
        EXPECT_EQ(!o.Error.empty(), r.Error) << o.Error;
    }
}

TEST_F(ShellTest, TourWritesOnePictureOfEveryPage) {
    TfrmMain* form = CreateMain();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qel_shell_tour_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    TfrmComponentBrowser* browser = form->ComponentBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->Showing());
    // Every page is shown by choosing its item in the browser: each choice is seen by the list's
    // selection handler, and the last one chosen stays selected in the list of the open bar page.
    int selections = 0;
    // Each list's selection handler is wrapped so that it counts the choice and then calls the
    // browser's own handler, which keeps the browser's behaviour unchanged.
    for (TqelButtonList* list : browser->Lists())
        list->SetOnSelectItem(
            TqelButtonListItemNotifyEvent([&, browser](TObject* sender, TqelButtonListItem* item) {
                ++selections;
                browser->qelButtonList1SelectItem(sender, item);
            }));
    // The tour returns the number of pictures written: one per catalogue page.
    EXPECT_EQ(RunDemoTour(form, dir.string()), 35);
    // Every page with a browser entry is chosen there once: all but the one without an entry.
    EXPECT_EQ(selections, 34);
    EXPECT_EQ(form->qelAnimationFrame1->GetActivePage(), form->FindDemoPage(DemoCatalogue().back().PageName));
    TqelButtonPage* open = browser->qelButtonBar1->GetActivePage();
    ASSERT_NE(open, nullptr);
    // The open bar page is that of the last page chosen in the browser.
    std::string last;
    // Ends with the first browser entry of the last catalogue entry that has any. Its text before
    // ": " is the bar page caption, for example "Animation Controls: Effects Image" gives
    // "Animation Controls".
    for (const TDemoPageInfo& info : DemoCatalogue())
        if (!info.BrowserEntries.empty()) last = info.BrowserEntries.front();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.substr(0, last.find(": ")), open->GetCaption());
    int n = 0;
    std::string previous;
    for (const TDemoPageInfo& info : DemoCatalogue()) {
        char name[64];
        // Names are the 1-based index in two digits followed by the form name, for example the
        // fifth entry frmDemo412 gives "05-frmDemo412.png".
        std::snprintf(name, sizeof name, "%02d-%s.png", ++n, info.FormName);
        std::ifstream in(dir / name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 24u);
        // Bytes 1 to 3 of the PNG signature spell "PNG".
        EXPECT_EQ(bytes.substr(1, 3), "PNG");
        // The picture is of the whole desktop, browser and main window.
        auto be32 = [&](size_t at) {
            return (unsigned(uint8_t(bytes[at])) << 24) | (unsigned(uint8_t(bytes[at + 1])) << 16) |
                   (unsigned(uint8_t(bytes[at + 2])) << 8) | unsigned(uint8_t(bytes[at + 3]));
        };
        EXPECT_EQ(int(be32(16)), Screen->Width()) << name;
        EXPECT_EQ(int(be32(20)), Screen->Height()) << name;
        // Each picture must differ from the one before it, so a page change that never showed
        // would fail here.
        EXPECT_NE(bytes, previous) << name << " shows the same as the page before";
        previous = bytes;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ShellTest, InteractionTourClicksEachPageMainControlAndPicturesWhatItShows) {
    TfrmMain* form = CreateMain();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qel_shell_interaction_tour_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    int forms = 0;
    // Counts the visible forms before the tour, so an equal count afterwards shows that every
    // dialog it opened was closed again.
    for (int i = 0; i < Screen->FormCount(); ++i) forms += Screen->Forms(i)->GetVisible();
    std::vector<std::string> dialogs;
    // Four pages get an interaction. dialogs receives the form names of the pages whose click
    // opened a dialog.
    EXPECT_EQ(RunInteractionTour(form, dir.string(), &dialogs), 4);
    // The button of the message dialog page opened its dialog, which was
    // cancelled and are gone; the check box, the radio button and the update button open nothing.
    std::sort(dialogs.begin(), dialogs.end());
    EXPECT_EQ(dialogs, (std::vector<std::string>{"frmDemo540"}));
    int visible = 0;
    std::string shown;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->GetVisible()) {
            ++visible;
            shown += Screen->Forms(i)->ClassName() + " ";
        }
    EXPECT_EQ(visible, forms) << shown;
    int n = 0;
    int found = 0;
    for (const TDemoPageInfo& info : DemoCatalogue()) {
        char name[64];
        std::snprintf(name, sizeof name, "%02d-%s-after.png", ++n, info.FormName);
        // Only pages that were interacted with get an "-after" picture; the rest are skipped, and
        // the total must be 4.
        if (!std::filesystem::exists(dir / name)) continue;
        ++found;
        std::ifstream in(dir / name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 8u) << name;
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
    }
    EXPECT_EQ(found, 4);
    std::filesystem::remove_all(dir);
}

TEST_F(ShellTest, EditorTourWritesTheEditorOfTheRichEditPage) {
    TfrmMain* form = CreateMain();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qel_shell_editor_tour_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The editor tour writes exactly one picture, editor.png, and leaves the rich edit page
    // active.
    EXPECT_EQ(RunEditorTour(form, dir.string()), 1);
    std::ifstream in(dir / "editor.png", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // The page is the rich edit's, its pane kept its text, and the editor window is gone.
    TqelPage* page = form->qelAnimationFrame1->GetActivePage();
    ASSERT_NE(page, nullptr);
    auto* demo = dynamic_cast<TfrmSub*>(page->Form());
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->ClassName(), "TfrmDemo415");
    // rfind with position 0 is a starts-with test on the pane's text, with paragraphs joined by
    // "|".
    EXPECT_EQ(demo->qelRichEdit1->Document().Text("|").rfind("Rich Edit", 0), 0u);
    EXPECT_FALSE(demo->qelRichEdit1->GetModified());
    // No form of the rich edit editor's class may remain open after the tour.
    for (int i = 0; i < Screen->FormCount(); ++i)
        EXPECT_NE(Screen->Forms(i)->ClassName(), "TqelsfRichEditDialog");
    std::filesystem::remove_all(dir);
}

// Returns an empty string when the file cannot be opened, so the size checks that follow catch a
// missing picture.
std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ShellTest, TourWithFramesWritesPicturesPartWayThroughEachEffect) {
    TfrmMain* form = CreateMain();
    // The demonstration pages differ mostly near their top, so a wipe caught at a quarter can look
    // like the page before; a push moves the whole picture, so every step differs from both pages.
    form->qelAnimationFrame1->GetTransition()->SetEffect(qtfPushDown);
    for (int i = 0; i < form->qelAnimationFrame1->PageCount(); ++i) {
        TqelPage* page = form->qelAnimationFrame1->Pages(i);
        if (!page->GetParentTransition()) page->GetTransition()->SetEffect(qtfPushDown);
    }
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qel_shell_tour_frames_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The third argument asks for pictures taken part-way through each change: three per page,
    // named with suffixes -1 to -3 beside the final picture.
    EXPECT_EQ(RunDemoTour(form, dir.string(), true), 35);
    int n = 0;
    std::string before;
    for (const TDemoPageInfo& info : DemoCatalogue()) {
        char base[64];
        std::snprintf(base, sizeof base, "%02d-%s", ++n, info.FormName);
        SCOPED_TRACE(base);
        const std::string after = ReadBytes(dir / (std::string(base) + ".png"));
        ASSERT_GT(after.size(), 8u);
        std::vector<std::string> mid;
        for (int shot = 1; shot <= 3; ++shot) {
            mid.push_back(ReadBytes(dir / (std::string(base) + "-" + std::to_string(shot) + ".png")));
            ASSERT_GT(mid.back().size(), 8u) << shot;
            EXPECT_EQ(mid.back().substr(1, 3), "PNG");
        }
        // The first page is already showing: nothing plays. Every other change is caught part-way,
        // at three different steps: neither the page before nor the new page.
        if (n > 1) {
            for (int shot = 0; shot < 3; ++shot) {
                EXPECT_TRUE(mid[shot] != before) << "picture " << shot + 1 << " shows the page before";
                EXPECT_TRUE(mid[shot] != after) << "picture " << shot + 1 << " shows the new page";
            }
            // Only neighbouring pictures are compared: the first with the second and the second
            // with the third.
            EXPECT_TRUE(mid[0] != mid[1] && mid[1] != mid[2]) << "the pictures show the same step";
        }
        before = after;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qel

namespace qel {
namespace {

// The "DB Rich Edit" page in the main window: its rich edit holds the focus, so the docks' navigation
// toolbars and the status line serve its table.
TEST_F(ShellTest, RichEditPageDrivesTheDocks) {
    TfrmMain* form = CreateMain();
    // Found by its caption. The page needs its table open and its rich edit focused for the docks
    // to serve it.
    TqelPage* page = form->FindDemoPage("DB Rich Edit");
    ASSERT_NE(page, nullptr);
    form->ShowDemoPage(page);
    Settle();
    auto* demo = dynamic_cast<TfrmDemo431*>(page->Form());
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(demo->tblRichEd->GetActive());
    EXPECT_TRUE(form->qelDock1->GetVisible());
    EXPECT_EQ(Screen->ActiveControl(), demo->qelDBRichEdit1)
        << (Screen->ActiveControl()
                ? Screen->ActiveControl()->ClassName() + " " + Screen->ActiveControl()->GetName()
                : "");
    // The navigation notifier must follow the focused control to the page's data source, which is
    // what the docks' toolbars then act on.
    EXPECT_EQ(GetNavPanelNotifier()->ActiveDataSource(), demo->dsRichEd);
    EXPECT_TRUE(demo->qelDBRichEdit1->TextLoaded());
    // The window picture is written to the test temporary directory and is not checked here.
    SaveWindowPng(form->Handle(), testing::TempDir() + "/demo431_main.png");
    delete form;
    Settle();
}

// With the main window's navigation docks shown, the "Toolbar Controls" page is shorter than its form:
// its dock area follows the page, so the four docks, the toolbars and both tool windows (the check list
// box and the line) stay inside what the page shows, and "Full Size" stretches the first tool window
// along its dock.
TEST_F(ShellTest, ToolbarPageShowsItsDocksAndToolWindowsInsideThePage) {
    TfrmMain* form = CreateMain();
    // Found by caption; showing this data page also shows the main window's docks, which makes the
    // page shorter than its form.
    TqelPage* page = form->FindDemoPage("Floating Toolbars");
    ASSERT_NE(page, nullptr);
    form->ShowDemoPage(page);
    Settle();
    ASSERT_TRUE(form->qelDock1->GetVisible());
    ASSERT_TRUE(form->qelDock3->GetVisible());
    auto* demo = dynamic_cast<TfrmDemo420*>(page->Form());
    ASSERT_NE(demo, nullptr);
    // What the page shows, in screen coordinates.
    const TRect shown(demo->qelEdgePanel1->ClientToScreen({0, 0}),
                      demo->qelEdgePanel1->ClientToScreen(
                          {demo->qelEdgePanel1->GetClientWidth(), demo->qelEdgePanel1->GetClientHeight()}));
    // 393 is the client height every demonstration form has on its own, so a smaller value means
    // the docks took part of the page.
    EXPECT_LT(demo->qelEdgePanel1->GetClientHeight(), 393) << "the docks take part of the page";
    // Converts a control's full extent, from its client origin by its width and height, to screen
    // coordinates for comparison with the shown area.
    auto screenRect = [](TControl* c) {
        return TRect(c->ClientToScreen({0, 0}), c->ClientToScreen({c->GetWidth(), c->GetHeight()}));
    };
    for (const char* name :
         {"pnlDockArea", "qelDock1", "qelDock2", "qelDock3", "qelDock4", "qelToolbar1", "qelToolbar2",
          "qelToolbar3", "qelToolWindow1", "qelToolWindow2", "qelCheckListBox1", "qelLine1", "chkFullSize"}) {
        SCOPED_TRACE(name);
        auto* c = dynamic_cast<TControl*>(demo->FindComponent(name));
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->Showing());
        EXPECT_GT(c->GetWidth(), 0);
        EXPECT_GT(c->GetHeight(), 0);
        const TRect r = screenRect(c);
        EXPECT_GE(r.Left, shown.Left);
        EXPECT_GE(r.Top, shown.Top);
        EXPECT_LE(r.Right, shown.Right);
        EXPECT_LE(r.Bottom, shown.Bottom);
    }
    // The check list box and the line are painted: their items' text and the line's ink differ from
    // the window colour.
    auto ink = [this](TControl* c) {
        // The background is sampled near the top-right corner; every pixel that differs from it
        // counts as ink.
        const uint32_t back = PixelAt(c, c->GetWidth() - 2, 1);
        int n = 0;
        for (int y = 0; y < c->GetHeight(); ++y)
            for (int x = 0; x < c->GetWidth(); ++x) n += PixelAt(c, x, y) != back;
        return n;
    };
    auto* list = dynamic_cast<TControl*>(demo->FindComponent("qelCheckListBox1"));
    auto* line = dynamic_cast<TControl*>(demo->FindComponent("qelLine1"));
    EXPECT_GT(ink(list), 50);
    // A line from end to end with arrowheads leaves more differing pixels than the control is
    // tall.
    EXPECT_GT(ink(line), line->GetHeight()); // two pixels wide from end to end, with arrowheads
    // "Full Size" stretches the first tool window along its dock.
    auto* dock2 = dynamic_cast<TqelDock*>(demo->FindComponent("qelDock2"));
    ASSERT_NE(dock2, nullptr);
    // Before "Full Size" is checked, the first tool window is narrower than its dock's client
    // area; after Settle it spans exactly that width.
    EXPECT_LT(demo->qelToolWindow1->GetWidth(), dock2->GetClientWidth());
    demo->chkFullSize->SetChecked(true);
    Settle();
    EXPECT_EQ(demo->qelToolWindow1->GetWidth(), dock2->GetClientWidth());
    delete form;
    Settle();
}

} // namespace
} // namespace qel
