// Tab controls, page controls and the tabbed notebook: layout on every side, rows, scrolling, the
// change protocol with its veto under scripted mouse and keyboard input, owner drawing, pixels and
// form files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tabs.h"
#include "platform/core/filer.h"
#include "platform/core/resources.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Makes a tab control named "Tabs1" on form and adds each caption. It then selects tab 0, which
// exists only after the captions are added.
TTabControl* NewTabs(ControlsTestScope& scope, TForm* form, std::vector<std::string> captions, TRect bounds) {
    auto* tabs = scope.Make<TTabControl>(form, "Tabs1", bounds);
    for (auto& c : captions) tabs->GetTabs()->Add(c);
    tabs->SetTabIndex(0);
    return tabs;
}

// For each of the four positions: the display area is not empty, and every tab lies wholly on its
// side of it. A hit test at each tab's centre returns that tab, and one at the display area's
// centre returns -1.
TEST(TabControl, EverySideKeepsTheTabsOutsideTheDisplayArea) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* tabs = NewTabs(scope, form, {"One", "Two", "Three"}, {10, 10, 310, 210});
    form->Show();
    struct Case {
        TTabPosition pos;
        const char* name;
    };
    const Case cases[] = {{tpTop, "top"}, {tpBottom, "bottom"}, {tpLeft, "left"}, {tpRight, "right"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tabs->SetTabPosition(c.pos);
        TRect d = tabs->DisplayRect();
        ASSERT_FALSE(d.IsEmpty());
        for (int i = 0; i < 3; ++i) {
            TRect t = tabs->TabRect(i);
            ASSERT_FALSE(t.IsEmpty());
            // The tab lies wholly on its side of the display area.
            switch (c.pos) {
            case tpTop: EXPECT_LE(t.Bottom, d.Top); break;
            case tpBottom: EXPECT_GE(t.Top, d.Bottom); break;
            case tpLeft: EXPECT_LE(t.Right, d.Left); break;
            case tpRight: EXPECT_GE(t.Left, d.Right); break;
            }
            TPoint mid{(t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2};
            EXPECT_EQ(tabs->IndexOfTabAt(mid.X, mid.Y), i);
        }
        // Tabs follow each other along the band.
        if (c.pos == tpTop || c.pos == tpBottom) {
            // Right edges, or bottom edges for a side band, grow from tab 0 to tab 1, so the tabs
            // run in index order along the band.
            EXPECT_LT(tabs->TabRect(0).Right, tabs->TabRect(1).Right);
        } else {
            EXPECT_LT(tabs->TabRect(0).Bottom, tabs->TabRect(1).Bottom);
        }
        EXPECT_EQ(tabs->IndexOfTabAt((d.Left + d.Right) / 2, (d.Top + d.Bottom) / 2), -1);
    }
}

// Twelve captions of this length need at least three rows across 250 pixels once MultiLine is on.
TEST(TabControl, MultiLineRowsFillTheWidthAndKeepTheSelectedRowNextToThePages) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    std::vector<std::string> captions;
    for (int i = 0; i < 12; ++i) captions.push_back("Caption " + std::to_string(i));
    auto* tabs = NewTabs(scope, form, captions, {10, 10, 260, 210});
    form->Show();
    tabs->SetMultiLine(true);
    int rows = tabs->RowCount();
    ASSERT_GE(rows, 3);
    for (int sel : {0, 5, 11}) {
        SCOPED_TRACE(sel);
        tabs->SetTabIndex(sel);
        TRect d = tabs->DisplayRect();
        // The band holds every row; the selected tab touches the frame of the display area.
        EXPECT_EQ(tabs->TabRect(sel).Bottom, d.Top - 4);
        for (int i = 0; i < 12; ++i) EXPECT_LE(tabs->TabRect(i).Bottom, d.Top - 4);
    }
    // Justified rows end at the same place; ragged rows end where their tabs end.
    for (int i = 0; i < 12; ++i)
        if (i == 11 || tabs->TabRect(i + 1).Top != tabs->TabRect(i).Top) {
            EXPECT_EQ(tabs->TabRect(i).Right, tabs->GetWidth() - 2) << i;
        }
    // With ragged rows, at least one row's last tab must end short of GetWidth() - 2.
    tabs->SetRaggedRight(true);
    bool someShort = false;
    for (int i = 0; i < 12; ++i)
        if (i == 11 || tabs->TabRect(i + 1).Top != tabs->TabRect(i).Top)
            someShort = someShort || tabs->TabRect(i).Right < tabs->GetWidth() - 2;
    EXPECT_TRUE(someShort);
    // Opposite rows: rows before the selected one go below the display area.
    tabs->SetRaggedRight(false);
    // With ScrollOpposite and tab 11 selected, the row holding tab 0 comes before the selected
    // row, so it moves below the display area.
    tabs->SetScrollOpposite(true);
    tabs->SetTabIndex(11);
    TRect d = tabs->DisplayRect();
    EXPECT_GE(tabs->TabRect(0).Top, d.Bottom);
    EXPECT_LE(tabs->TabRect(11).Bottom, d.Top);
}

TEST(TabControl, SingleLineOverflowScrollsWithItsButtons) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    std::vector<std::string> captions;
    for (int i = 0; i < 10; ++i) captions.push_back("Long caption " + std::to_string(i));
    auto* tabs = NewTabs(scope, form, captions, {10, 10, 250, 150});
    form->Show();
    scope.ProcessMessages();
    // The overflow of ten long captions shows the scroll buttons, with the previous button to the
    // left of the next one.
    TRect next = tabs->ScrollButtonRect(true);
    TRect prev = tabs->ScrollButtonRect(false);
    ASSERT_FALSE(next.IsEmpty());
    EXPECT_LE(prev.Right, next.Left);
    EXPECT_EQ(tabs->FirstVisibleTab(), 0);
    // Two clicks on the next button make tab 2 the first visible tab. Tab 0 then has an empty
    // rectangle and tab 2 starts at x = 2.
    scope.ClickControl(tabs, (next.Left + next.Right) / 2, (next.Top + next.Bottom) / 2);
    scope.ClickControl(tabs, (next.Left + next.Right) / 2, (next.Top + next.Bottom) / 2);
    EXPECT_EQ(tabs->FirstVisibleTab(), 2);
    EXPECT_TRUE(tabs->TabRect(0).IsEmpty());
    EXPECT_EQ(tabs->TabRect(2).Left, 2);
    EXPECT_EQ(tabs->GetTabIndex(), 0); // scrolling does not select
    scope.ClickControl(tabs, (prev.Left + prev.Right) / 2, (prev.Top + prev.Bottom) / 2);
    EXPECT_EQ(tabs->FirstVisibleTab(), 1);
    // Few tabs: no buttons.
    tabs->GetTabs()->Clear();
    tabs->GetTabs()->Add("A");
    EXPECT_TRUE(tabs->ScrollButtonRect(true).IsEmpty());
}

// Logs OnChanging with the page index before the change and OnChange with the index after it, and
// refuses the change while Veto is set. Pages must be set before either event fires, since both
// read it.
struct TPageLog {
    std::vector<std::string> Events;
    bool Veto = false;
    TPageControl* Pages = nullptr;
    void Changing(TObject*, bool& allow) {
        Events.push_back("changing from " + std::to_string(Pages->GetActivePageIndex()));
        if (Veto) allow = false;
    }
    void Change(TObject*) { Events.push_back("change to " + std::to_string(Pages->GetActivePageIndex())); }
};

TEST(PageControl, ScriptedMouseAndKeysChangePagesAndOnChangingCanVeto) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* pages = scope.Make<TPageControl>(form, "Pages", {10, 10, 330, 230});
    std::vector<TTabSheet*> sheets;
    std::vector<TEdit*> edits;
    for (int i = 0; i < 3; ++i) {
        // Each sheet is owned by the form and placed with SetPageControl. The '&' in "Page &N"
        // makes N its Alt accelerator, so Alt+2 picks the sheet at index 1.
        auto* s = new TTabSheet(form);
        s->SetName("Sheet" + std::to_string(i));
        s->SetPageControl(pages);
        s->SetCaption("Page &" + std::to_string(i + 1));
        sheets.push_back(s);
        auto* e = scope.Make<TEdit>(s, "Edit" + std::to_string(i), {8, 8, 120, 29});
        edits.push_back(e);
    }
    EXPECT_EQ(pages->GetActivePage(), sheets[0]); // the first page of a control built in code shows
    TPageLog log;
    log.Pages = pages;
    pages->SetOnChanging(TTabChangingEvent(&log, &TPageLog::Changing));
    pages->SetOnChange(TNotifyEvent(&log, &TPageLog::Change));
    form->Show();
    scope.ProcessMessages();
    // Focus starts in the edit on page 0, so the early Ctrl+Tab steps act from inside a page.
    edits[0]->SetFocus();

    auto clickTab = [&](int i) {
        TRect r = pages->TabRect(i);
        scope.ClickControl(pages, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool veto;
        int page;                        // active page afterwards
        std::vector<std::string> events; // logged by this step
    };
    // The steps run in order, each starting from the page the previous one left. Clicking the
    // selected tab logs nothing. A vetoed change logs only "changing" and keeps the page. Ctrl+Tab
    // wraps from the last page to the first, and Ctrl+Shift+Tab wraps back.
    const std::vector<Step> steps = {
        {"click tab 2", [&] { clickTab(1); }, false, 1, {"changing from 0", "change to 1"}},
        {"click the selected tab", [&] { clickTab(1); }, false, 1, {}},
        {"vetoed click", [&] { clickTab(2); }, true, 1, {"changing from 1"}},
        {"vetoed Ctrl+Tab", [&] { scope.PressKey(VK_TAB, {ssCtrl}); }, true, 1, {"changing from 1"}},
        {"Ctrl+Tab", [&] { scope.PressKey(VK_TAB, {ssCtrl}); }, false, 2, {"changing from 1", "change to 2"}},
        {"Ctrl+Tab wraps",
         [&] { scope.PressKey(VK_TAB, {ssCtrl}); },
         false,
         0,
         {"changing from 2", "change to 0"}},
        {"Ctrl+Shift+Tab wraps back",
         [&] {
             scope.PressKey(VK_TAB, {ssCtrl, ssShift});
         },
         false,
         2,
         {"changing from 0", "change to 2"}},
        {"Alt+accelerator", [&] { scope.AltKey('2'); }, false, 1, {"changing from 2", "change to 1"}},
        {"Right arrow on the focused tabs",
         [&] {
             // The arrow key steps give focus to the page control first, and the Left and Home
             // steps after them keep it there.
             pages->SetFocus();
             scope.PressKey(VK_RIGHT);
         },
         false,
         2,
         {"changing from 1", "change to 2"}},
        {"vetoed Left arrow", [&] { scope.PressKey(VK_LEFT); }, true, 2, {"changing from 2"}},
        {"Home", [&] { scope.PressKey(VK_HOME); }, false, 0, {"changing from 2", "change to 0"}},
    };
    // Each step clears the log and sets the veto, then acts and processes messages. Only the
    // active sheet may be visible afterwards.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        log.Events.clear();
        log.Veto = s.veto;
        s.act();
        scope.ProcessMessages();
        EXPECT_EQ(pages->GetActivePageIndex(), s.page);
        EXPECT_EQ(log.Events, s.events);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sheets[static_cast<size_t>(i)]->GetVisible(), i == s.page) << i;
    }
    // Setting the page from code asks nobody.
    log.Events.clear();
    pages->SetActivePage(sheets[1]);
    EXPECT_TRUE(log.Events.empty());
    // The tab index follows the active page set from code.
    EXPECT_EQ(pages->GetTabIndex(), 1);
}

TEST(PageControl, FocusLeavesAHiddenPageAndHiddenTabsAreSkipped) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* pages = scope.Make<TPageControl>(form, "Pages", {10, 10, 330, 230});
    std::vector<TTabSheet*> sheets;
    std::vector<TEdit*> edits;
    for (int i = 0; i < 3; ++i) {
        auto* s = new TTabSheet(form);
        s->SetPageControl(pages);
        s->SetCaption("P" + std::to_string(i));
        sheets.push_back(s);
        edits.push_back(scope.Make<TEdit>(s, "E" + std::to_string(i), {8, 8, 120, 29}));
    }
    form->Show();
    scope.ProcessMessages();
    edits[0]->SetFocus();
    // Ctrl+Tab from the edit on page 0 shows page 1 and moves focus to that page's edit.
    scope.PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(pages->GetActivePage(), sheets[1]);
    EXPECT_EQ(form->FocusedControl(), edits[1]);
    // A hidden tab is not a stop for Ctrl+Tab, and its page is not in Tabs.
    sheets[2]->SetTabVisible(false);
    EXPECT_EQ(pages->GetTabs()->Count(), 2);
    EXPECT_EQ(sheets[2]->TabIndex(), -1);
    scope.PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(pages->GetActivePage(), sheets[0]);
    // Deleting the active page shows the next one.
    delete sheets[0];
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->GetActivePage(), sheets[1]);
    EXPECT_TRUE(sheets[1]->GetVisible());
    // Moving a page changes the tab order.
    sheets[2]->SetTabVisible(true);
    // Moving the sheet to index 0 puts its caption first in Tabs and makes it Pages(0).
    sheets[2]->SetPageIndex(0);
    EXPECT_EQ(pages->GetTabs()->Get(0), "P2");
    EXPECT_EQ(pages->Pages(0), sheets[2]);
}

// With OwnerDraw on, the handler is called for each shown tab with that tab's rectangle, and only
// the selected tab is flagged active. Whatever it paints stays on screen.
TEST(TabControl, OwnerDrawnTabsGetOneCallPerShownTab) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* tabs = NewTabs(scope, form, {"A", "B", "C"}, {10, 10, 310, 210});
    tabs->SetTabIndex(1);
    struct Call {
        int index;
        TRect rect;
        bool active;
    };
    std::vector<Call> calls;
    tabs->SetOwnerDraw(true);
    tabs->SetOnDrawTab(TDrawTabEvent([&](TCustomTabControl* c, int i, const TRect& r, bool active) {
        EXPECT_EQ(c, tabs);
        calls.push_back({i, r, active});
        c->Canvas()->GetBrush()->SetColor(clRed);
        c->Canvas()->FillRect(r);
    }));
    form->Show();
    scope.ProcessMessages();
    // The paint from Show is discarded, so only the calls made by Repaint are counted.
    calls.clear();
    tabs->Repaint();
    ASSERT_EQ(calls.size(), 3u);
    int activeCount = 0;
    for (const Call& c : calls) {
        EXPECT_TRUE(tabs->TabRect(c.index).Contains(
            {(c.rect.Left + c.rect.Right) / 2, (c.rect.Top + c.rect.Bottom) / 2}));
        if (c.active) {
            ++activeCount;
            EXPECT_EQ(c.index, 1);
        }
    }
    EXPECT_EQ(activeCount, 1);
    // What the handler drew is on the screen.
    TRect r = calls[0].rect;
    // The handler filled the rectangle with clRed, which PixelAt reads back as 0xFF0000.
    EXPECT_EQ(scope.PixelAt(tabs, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), 0xFF0000u);
}

TEST(TabControl, TheSelectedTabStandsOutAndOpensIntoThePage) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* tabs = NewTabs(scope, form, {"First", "Second"}, {10, 10, 310, 210});
    tabs->SetTabIndex(1);
    form->Show();
    scope.ProcessMessages();
    // white is the highlight edge and face the plain face colour of the drawn frame.
    const uint32_t white = 0xFFFFFF, face = 0xC0C0C0;
    TRect sel = tabs->TabRect(1), other = tabs->TabRect(0);
    int midSel = (sel.Left + sel.Right) / 2, midOther = (other.Left + other.Right) / 2;
    // Unselected: the top edge at its rectangle; selected: two pixels higher.
    EXPECT_EQ(scope.PixelAt(tabs, midOther, other.Top), white);
    // The selected tab's top edge is drawn 2 pixels above its TabRect, so nothing white sits at
    // that height over the other tab.
    EXPECT_EQ(scope.PixelAt(tabs, midSel, sel.Top - 2), white);
    EXPECT_NE(scope.PixelAt(tabs, midOther, other.Top - 2), white);
    // The page frame's top edge runs under the unselected tab but not under the selected one.
    int frameTop = tabs->DisplayRect().Top - 4;
    EXPECT_EQ(scope.PixelAt(tabs, midOther, frameTop), white);
    EXPECT_EQ(scope.PixelAt(tabs, midSel, frameTop), face);
    scope.SaveSnapshot(scope.SnapshotPath("tabs_top.png"));
}

// Records each tab index the notebook asks to change to, and refuses the one equal to Refuse; -1
// matches no tab.
struct TNotebookLog {
    std::vector<int> Asked;
    int Refuse = -1;
    void Change(TObject*, int newTab, bool& allow) {
        Asked.push_back(newTab);
        if (newTab == Refuse) allow = false;
    }
};

// One page per line of the Pages strings; the trailing newline adds no fifth page.
TEST(TabbedNotebook, PagesFollowTheirStringsAndOnChangeNamesTheNewTab) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* nb = scope.Make<TTabbedNotebook>(form, "Notebook", {10, 10, 370, 250});
    nb->GetPages()->SetText("General\nAddress\nNotes\nOrders\n");
    ASSERT_EQ(nb->PageCount(), 4);
    EXPECT_EQ(nb->GetPageIndex(), 0);
    EXPECT_EQ(nb->GetActivePage(), "General");
    nb->SetTabsPerRow(2);
    nb->GetTabFont()->SetStyle({fsBold});
    TNotebookLog log;
    nb->SetOnPageChange(TPageChangeEvent(&log, &TNotebookLog::Change));
    form->Show();
    scope.ProcessMessages();
    // Four tabs at two per row make two rows.
    EXPECT_EQ(nb->RowCount(), 2);
    // Two tabs per row share the width.
    EXPECT_EQ(nb->TabRect(0).Width(), nb->TabRect(1).Width());
    // The two tabs in a row share the width less 4 pixels of frame, within one pixel of rounding.
    EXPECT_NEAR(nb->TabRect(0).Width(), (nb->GetWidth() - 4) / 2, 1);
    TRect r = nb->TabRect(2);
    scope.ClickControl(nb, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(log.Asked, std::vector<int>{2});
    EXPECT_EQ(nb->GetActivePage(), "Notes");
    EXPECT_TRUE(nb->Page(2)->GetVisible());
    EXPECT_FALSE(nb->Page(0)->GetVisible());
    // The refused click on tab 3 is still logged but leaves page 2 active.
    log.Refuse = 3;
    r = nb->TabRect(3);
    scope.ClickControl(nb, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(log.Asked, (std::vector<int>{2, 3}));
    EXPECT_EQ(nb->GetPageIndex(), 2);
    // "address" selects the page named "Address".
    nb->SetActivePage("address");
    EXPECT_EQ(nb->GetPageIndex(), 1);
    // Removing a string removes its page.
    nb->GetPages()->Delete(3);
    EXPECT_EQ(nb->PageCount(), 3);
}

// A form class with no members of its own, registered through QEL_CLASS so
// CreateComponent<TTabsForm> can build it from the form text the test registers under "TTABSFORM".
class TTabsForm : public TForm {
    QEL_CLASS(TTabsForm, TForm)
    using TForm::TForm;
};
QEL_IMPLEMENT_CLASS(TTabsForm)

constexpr const char* kTabsForm = R"(object TabsForm: TTabsForm
  Left = 100
  Top = 100
  Width = 420
  Height = 320
  Caption = 'Tabs'
  object PageControl1: TPageControl
    Left = 8
    Top = 8
    Width = 380
    Height = 160
    ActivePage = TabSheet2
    MultiLine = True
    TabPosition = tpBottom
    object TabSheet1: TTabSheet
      Caption = 'One'
      object Edit1: TEdit
        Left = 4
        Top = 4
        Width = 100
        Height = 21
      end
    end
    object TabSheet2: TTabSheet
      Caption = 'Two'
      ImageIndex = 3
    end
    object TabSheet3: TTabSheet
      Caption = 'Three'
      TabVisible = False
    end
  end
  object TabControl1: TTabControl
    Left = 8
    Top = 176
    Width = 180
    Height = 100
    Style = tsButtons
    TabIndex = 1
    Tabs.Strings = (
      'Alpha'
      'Beta')
  end
  object TabbedNotebook1: TTabbedNotebook
    Left = 200
    Top = 176
    Width = 200
    Height = 100
    PageIndex = 1
    TabsPerRow = 2
    object TTabPage
      Caption = 'Default'
    end
    object TTabPage
      Caption = 'Second'
      object Label1: TLabel
        Left = 4
        Top = 4
        Width = 40
        Height = 13
        Caption = 'On page two'
      end
    end
  end
end
)";

TEST(TabsFormFile, StreamsInAndOut) {
    ControlsTestScope scope;
    // The form text is registered as a form resource before CreateComponent reads it.
    RegisterResourceCopy("TTABSFORM", kFormResourceType, kTabsForm, "tabs.qfm");
    auto* form = CreateComponent<TTabsForm>(Application);
    scope.Track(form);
    auto* pc = dynamic_cast<TPageControl*>(form->FindComponent("PageControl1"));
    ASSERT_NE(pc, nullptr);
    ASSERT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(pc->GetActivePage()->GetName(), "TabSheet2");
    // TabSheet3 has TabVisible = False, so it is a page but has no entry in Tabs.
    EXPECT_EQ(pc->GetTabs()->Count(), 2);
    EXPECT_EQ(pc->GetTabPosition(), tpBottom);
    EXPECT_EQ(pc->Pages(1)->GetImageIndex(), 3);
    // Edit1 is nested in TabSheet1 in the text but is owned by the form.
    EXPECT_EQ(form->FindComponent("Edit1")->GetOwner(), form);
    auto* tc = dynamic_cast<TTabControl*>(form->FindComponent("TabControl1"));
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->GetTabIndex(), 1);
    EXPECT_EQ(tc->GetStyle(), tsButtons);
    auto* nb = dynamic_cast<TTabbedNotebook*>(form->FindComponent("TabbedNotebook1"));
    ASSERT_NE(nb, nullptr);
    ASSERT_EQ(nb->PageCount(), 2);
    // PageIndex = 1 selects the page captioned 'Second'.
    EXPECT_EQ(nb->GetActivePage(), "Second");
    EXPECT_EQ(nb->Page(1)->ControlCount(), 1);
    form->Show();
    scope.ProcessMessages();
    scope.SaveSnapshot(scope.SnapshotPath("tabs_form.png"));
    std::string text = WriteComponent(form);
    EXPECT_NE(text.find("ActivePage = TabSheet2"), std::string::npos);
    EXPECT_NE(text.find("object TTabPage"), std::string::npos);
    EXPECT_NE(text.find("TabVisible = False"), std::string::npos);
    // Read back: the same text again.
    UnregisterResource("TTABSFORM", kFormResourceType);
    RegisterResourceCopy("TTABSFORM", kFormResourceType, text, "tabs_written.qfm");
    auto* copy = CreateComponent<TTabsForm>(Application);
    scope.Track(copy);
    // The same text but for the second instance's name.
    std::string again = WriteComponent(copy);
    // The first line carries the second instance's name, so the texts are compared from the first
    // newline on.
    EXPECT_EQ(again.substr(again.find('\n')), text.substr(text.find('\n')));
    UnregisterResource("TTABSFORM", kFormResourceType);
}

} // namespace
} // namespace qel
