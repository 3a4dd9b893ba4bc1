// The demonstration pages of the picture buttons, the button bar and the button list, and the
// Component Browser beside the main window, driven with real mouse input on the headless desktop.
#define QEL_TEST_ANIMATION_PUMP
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adapters/application_folder.h"
#include "platform/windows/backend.h"
#include "qel_demo_db_path.h"
#include "shell/button_demos.h"
#include "shell/catalogue.h"
#include "shell/component_browser.h"
#include "shell/main_form.h"
#include "shell/program.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"
#include "tests/shell/shell_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

// Runs the shell pages on the headless desktop with the manual clock. Adds helpers that show a
// form, click through real mouse input and look up components by name.
class ButtonPagesTest : public testing_support::ShellDesktopTest {
protected:
    // The form is owned by Application and given the 600 x 446 bounds the pages are tested at. It
    // is shown and settled so layout and painting are done before the test reads it.
    template <class T>
    T* ShowForm() {
        T* f = CreateComponent<T>(Application);
        f->SetBounds(0, 0, 600, 446);
        f->Show();
        Settle();
        return f;
    }
    // A left click at client coordinates of a control, as the user makes it.
    void ClickAt(TControl* c, int x, int y) {
        // Converted to screen coordinates because the click is sent at a desktop position, not to
        // the control directly.
        TPoint p = c->ClientToScreen({x, y});
        Input::Click(p.X, p.Y, 0);
        // Lets the click's messages be handled before the caller checks the result.
        Settle();
        // The next click is a click of its own, not the second of a double click.
        (*FClock)->Advance(GetDoubleClickTime() + 1);
    }
    void ClickCentre(TControl* c) { ClickAt(c, c->GetWidth() / 2, c->GetHeight() / 2); }
    template <class T>
    T* Get(TComponent* owner, const std::string& name) {
        // A missing or wrongly typed component fails the test here but still returns nullptr, so
        // callers assert before using it.
        auto* c = dynamic_cast<T*>(owner->FindComponent(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

// ---- picture buttons ------------------------------------------------------------------------------------

TEST_F(ButtonPagesTest, PictureButtonPageShowsTheHighlightsAndTheHotTrackingStyles) {
    // Checks the four highlight buttons and the hot-tracking style buttons against the values the
    // page stores.
    auto* f = ShowForm<TfrmDemo414>();
    struct Row {
        const char* Name;
        const char* Caption;
        TqelGlyphHighlight Highlight;
    };
    for (const Row& r : std::vector<Row>{{"btnNormal", "Normal", qghNormal},
                                         {"btnGray", "Gray", qghGray},
                                         {"btnDarken", "Darken", qghDarken},
                                         {"btnFade", "Fade", qghFade}}) {
        SCOPED_TRACE(r.Name);
        auto* b = Get<TqelPicSpeedBtn>(f, r.Name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetCaption(), r.Caption);
        EXPECT_EQ(b->GetPictureHighlight(), r.Highlight);
        EXPECT_EQ(b->GetLayout(), qblGlyphTop);
        EXPECT_EQ(b->GetWidth(), 65);
        EXPECT_EQ(b->GetHeight(), 65);
        ASSERT_NE(b->GetPicture(), nullptr);
        EXPECT_EQ(b->GetPicture()->GetWidth(), 32);
    }
    struct StyleRow {
        const char* Name;
        const char* Caption;
        TqelButtonStyle Style;
        bool Popup;
    };
    for (const StyleRow& r :
         std::vector<StyleRow>{{"btnFramed", "Framed", qbsFramedHighlight, false},
                               {"btnMid", "Mid", qbsMidHighlight, false},
                               {"btnFramedBlack", "Framed Black", qbsFramedBlackHighlight, false},
                               {"btnThin", "Thin", qbsThinHighlight, false},
                               {"btnRecessed", "Recessed", qbsRecessedHighlight, false},
                               {"btnRecessedBlack", "Recessed Black", qbsRecessedBlackHighlight, false},
                               {"btnThick", "Thick", qbsThickHighlight, false},
                               {"btnPopupThin", "Thin", qbsThin, true},
                               {"btnPopupThick", "Thick", qbsThickHighlight, true}}) {
        SCOPED_TRACE(r.Name);
        auto* b = Get<TqelPicSpeedBtn>(f, r.Name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetCaption(), r.Caption);
        EXPECT_EQ(b->GetStyle(), r.Style);
        EXPECT_EQ(b->GetPopup(), r.Popup);
        // Each shows a picture of the form's image list.
        ASSERT_NE(b->GetImages(), nullptr);
        // The image index must be a valid position in the image list, from 0 to one less than its
        // count.
        EXPECT_LT(b->GetImageIndex(), b->GetImages()->Count());
        EXPECT_GE(b->GetImageIndex(), 0);
    }
}

// Six clicks walk the tag from 1 to 5 and back to 0, each showing its caption. A seventh shows the
// cycle starting over. ClickCentre moves the clock past the double-click time, so every click
// counts singly.
TEST_F(ButtonPagesTest, EachClickOnThePictureButtonStepsItsTagThroughTheSixCaptions) {
    auto* f = ShowForm<TfrmDemo414>();
    TqelPicBtn* b = f->qelPicBtn1;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTag(), 0);
    EXPECT_EQ(b->GetCaption(), "All these styles...");
    const struct {
        int Tag;
        const char* Caption;
    } expected[] = {{1, "plus many more picture,"},
                    {2, "text and frame options"},
                    {3, "are supported in both"},
                    {4, "picture speed button and"},
                    {5, "focusing picture button controls"},
                    {0, "All these styles..."},
                    {1, "plus many more picture,"}};
    for (const auto& e : expected) {
        ClickCentre(b);
        EXPECT_EQ(b->GetTag(), e.Tag);
        EXPECT_EQ(b->GetCaption(), e.Caption);
    }
}

// ---- button bars -----------------------------------------------------------------------------------------

TEST_F(ButtonPagesTest, ButtonBarPageHoldsCaptionedPicturedAndNestedBars) {
    auto* f = ShowForm<TfrmDemo410>();
    TqelButtonBar* bar1 = f->qelButtonBar1;
    TqelButtonBar* bar2 = f->qelButtonBar2;
    TqelButtonBar* bar3 = f->qelButtonBar3;
    ASSERT_TRUE(bar1 && bar2 && bar3);
    // The first bar holds three captioned pages, with its buttons aligned left.
    ASSERT_EQ(bar1->PageCount(), 3);
    EXPECT_EQ(bar1->Pages(0)->GetCaption(), "&Button Captions");
    EXPECT_EQ(bar1->Pages(1)->GetCaption(), "can also be aligned left");
    EXPECT_EQ(bar1->Pages(2)->GetCaption(), "and have a &Picture");
    EXPECT_EQ(bar1->GetButtonAlign(), qbbLeft);
    ASSERT_EQ(bar2->PageCount(), 3);
    // The second bar's pages hold a picture, nothing, and the third bar.
    EXPECT_EQ(f->Image1->GetParent(), bar2->Pages(0));
    EXPECT_EQ(bar2->Pages(1)->ControlCount(), 0);
    EXPECT_EQ(bar3->GetParent(), bar2->Pages(2));
    EXPECT_EQ(bar3->PageCount(), 3);
    // The picture is centred on its page, the page showing through around it.
    TImage* image = f->Image1;
    // The top-left corner of a 64 x 64 square centred in the image. One pixel inside it the page
    // must show through, matching the background at (2, 2), while the point 32 across and 40 down
    // must differ from that background.
    const int x0 = (image->GetWidth() - 64) / 2, y0 = (image->GetHeight() - 64) / 2;
    EXPECT_NE(PixelAt(image, x0 + 1, y0 + 1), 0xFF00FFu);
    EXPECT_EQ(PixelAt(image, x0 + 1, y0 + 1), PixelAt(image, 2, 2));
    EXPECT_NE(PixelAt(image, x0 + 32, y0 + 40), PixelAt(image, 2, 2));

    // Opening a page by its button: the open page shows the open folder, the others the closed one.
    EXPECT_EQ(bar1->GetActivePage(), bar1->Pages(0));
    // Opening the third page through its button moves image index 1 to that page alone.
    ClickCentre(bar1->Buttons(2));
    EXPECT_EQ(bar1->GetActivePage(), bar1->Pages(2));
    const int images[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar1->Pages(i)->GetImageIndex(), images[i]) << i;
    // The nested bar opens its own pages.
    bar2->SetActivePage(bar2->Pages(2));
    Settle();
    // The third bar shows only while the second bar's last page is open, so that page is opened
    // and settled before its button is clicked. Opening the nested page must leave the outer bar's
    // page unchanged.
    ClickCentre(bar3->Buttons(1));
    EXPECT_EQ(bar3->GetActivePage(), bar3->Pages(1));
    EXPECT_EQ(bar2->GetActivePage(), bar2->Pages(2));
}

// Every page button of the four bars shows its whole caption beside its picture: laid out as the
// button lays it out, the text ends inside the button's frame, on the design size of the form and on
// the size the main window's page gives it.
TEST_F(ButtonPagesTest, ButtonBarPageCaptionsFitTheirButtons) {
    // Each pass builds its own form at one client size, lays it out, and deletes it at the end, so
    // the second size starts from a fresh layout.
    for (const TPoint size : {TPoint{583, 393}, TPoint{592, 419}}) {
        SCOPED_TRACE(testing::Message() << size.X << " x " << size.Y);
        auto* f = CreateComponent<TfrmDemo410>(Application);
        f->SetBounds(0, 0, 600, 446);
        f->SetClientWidth(size.X);
        f->SetClientHeight(size.Y);
        f->Show();
        Settle();
        // The nested bar is laid out while its page is open.
        f->qelButtonBar2->SetActivePage(f->qelButtonBar2->Pages(2));
        Settle();
        // The demonstration panel's client rectangle bounds the outer bars.
        const TRect area = f->qelEdgePanel1->ClientRect();
        int buttons = 0;
        for (TqelButtonBar* bar : {f->qelButtonBar1, f->qelButtonBar2, f->qelButtonBar3, f->qelButtonBar4}) {
            ASSERT_NE(bar, nullptr);
            SCOPED_TRACE(bar->GetName());
            // The outer bars stand inside the demonstration area.
            if (bar->GetParent() == f->qelEdgePanel1) {
                EXPECT_GE(bar->GetLeft(), area.Left);
                EXPECT_LE(bar->BoundsRect().Right, area.Right);
                EXPECT_LE(bar->BoundsRect().Bottom, area.Bottom);
            }
            for (int i = 0; i < bar->PageCount(); ++i) {
                TqelBarBtn* button = bar->Buttons(i);
                SCOPED_TRACE(button->GetCaption());
                EXPECT_TRUE(button->Showing());
                // The small bitmap only supplies a canvas with the button's font, so captions are
                // measured as the button would measure them.
                TBitmap measure(8, 8);
                measure.GetCanvas()->SetFont(button->GetFont());
                TRect text;
                // The face is the client rectangle shrunk by 2 pixels on each side.
                // PlaceGlyphAndCaption gets the button's own caption, layout, margin and spacing,
                // so text receives the rectangle the caption would take.
                const TRect face = InflateRect(button->ClientRect(), -2, -2);
                button->Glyph()->PlaceGlyphAndCaption(measure.GetCanvas(), face, text, 0,
                                                      button->GetCaption(), button->GetLayout(),
                                                      button->GetMargin(), button->GetSpacing());
                EXPECT_GT(text.Width(), 0);
                EXPECT_GE(text.Left, face.Left);
                // Only the horizontal extent is checked: a caption too wide for the face would end
                // past its right edge.
                EXPECT_LE(text.Right, face.Right);
                ++buttons;
            }
        }
        // Three pages on each of the first three bars and two on the fourth make 11 buttons.
        EXPECT_EQ(buttons, 11);
        // The rotated labels stand inside their pages.
        for (TqelRotLabel* label : {f->qelRotLabel1, f->qelRotLabel2}) {
            SCOPED_TRACE(label->GetCaption());
            // Opens the label's own page and settles before checking its bounds against that
            // page's client area.
            f->qelButtonBar4->SetActivePage(dynamic_cast<TqelButtonPage*>(label->GetParent()));
            Settle();
            EXPECT_GE(label->GetLeft(), 0);
            EXPECT_LE(label->BoundsRect().Right, label->GetParent()->GetClientWidth());
            EXPECT_LE(label->BoundsRect().Bottom, label->GetParent()->GetClientHeight());
        }
        // Removes this pass's form before the next pass creates another.
        delete f;
    }
}

TEST_F(ButtonPagesTest, ButtonBarPageHoldsRotatedLabels) {
    auto* f = ShowForm<TfrmDemo410>();
    TqelButtonBar* bar = f->qelButtonBar4;
    ASSERT_TRUE(bar && f->qelRotLabel1 && f->qelRotLabel2);
    ASSERT_EQ(bar->PageCount(), 2);
    TqelRotLabel* revealed = f->qelRotLabel1;
    EXPECT_EQ(revealed->GetParent(), bar->Pages(0));
    EXPECT_EQ(revealed->GetCaption(), "REVEALED !");
    EXPECT_EQ(revealed->GetCaptionStyle()->GetEffect(), ceEmbossLowered);
    // Angle, position and size come from the stored form; the height check only needs to exceed
    // twice the font size.
    EXPECT_EQ(revealed->GetAngle(), 45);
    // Sized to the turned text at its stored place: wider and taller than the text is high.
    EXPECT_EQ(revealed->GetLeft(), 8);
    EXPECT_EQ(revealed->GetTop(), 40);
    EXPECT_GT(revealed->GetHeight(), 2 * revealed->GetFont()->GetSize());
    // The embossed caption leaves light and dark edges on the page colour.
    const uint32_t back = PixelAt(revealed, 0, 0);
    int light = 0, dark = 0;
    for (int y = 0; y < revealed->GetHeight(); ++y)
        for (int x = 0; x < revealed->GetWidth(); ++x) {
            const uint32_t p = PixelAt(revealed, x, y);
            if (p == 0xFFFFFFu)
                ++light;
            else if (p != back)
                ++dark;
        }
    EXPECT_GT(light, 10);
    EXPECT_GT(dark, 10);
    TqelRotLabel* raised = f->qelRotLabel2;
    EXPECT_EQ(raised->GetParent(), bar->Pages(1));
    EXPECT_EQ(raised->GetCaptionStyle()->GetEffect(), ceRaised);
    EXPECT_EQ(raised->GetAngle(), 90);
    // Turned 90 degrees, the second label stands taller than it is wide.
    EXPECT_GT(raised->GetHeight(), raised->GetWidth());
}

// ---- button list -----------------------------------------------------------------------------------------

TEST_F(ButtonPagesTest, ButtonListPageControlsSetViewBackgroundAndOptions) {
    // The page starts in icon view on a gradient, with dragging the only one of the three options
    // set.
    auto* f = ShowForm<TfrmDemo473>();
    TqelButtonList* list = f->qelButtonList1;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetLargeImages(), f->ImageList1);
    EXPECT_EQ(list->GetSmallImages(), f->ImageList2);
    EXPECT_EQ(list->GetViewStyle(), qbvIcon);
    EXPECT_EQ(list->GetBackground()->GetStyle(), tbsGradient);
    EXPECT_TRUE(list->GetOptions().Contains(qblAllowDrag));
    EXPECT_FALSE(list->GetOptions().Contains(qblInplaceEdit));
    EXPECT_FALSE(list->GetOptions().Contains(qblKeepSelected));

    struct Step {
        const char* Control;
        TqelButtonListViewStyle View;
        TqelTileBackStyle Background;
        bool Drag, Inplace, Keep;
    };
    // Each row is the state after its click, so the table builds up. For example, chkAllowDragging
    // turns dragging off on its first click and back on at the end, and chkInplaceEdit does the
    // same for in-place editing.
    const Step steps[] = {
        {"rdoSmallIconView", qbvSmallIcon, tbsGradient, true, false, false},
        {"rdoTiledPicture", qbvSmallIcon, tbsPicTile, true, false, false},
        {"chkAllowDragging", qbvSmallIcon, tbsPicTile, false, false, false},
        {"chkInplaceEdit", qbvSmallIcon, tbsPicTile, false, true, false},
        {"chkKeepSelected", qbvSmallIcon, tbsPicTile, false, true, true},
        {"rdoNoBackground", qbvSmallIcon, tbsNone, false, true, true},
        {"rdoIconView", qbvIcon, tbsNone, false, true, true},
        {"chkInplaceEdit", qbvIcon, tbsNone, false, false, true},
        {"rdoGradient", qbvIcon, tbsGradient, false, false, true},
        {"chkAllowDragging", qbvIcon, tbsGradient, true, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Control);
        auto* c = Get<TControl>(f, s.Control);
        ASSERT_NE(c, nullptr);
        // Clicks 6 pixels from the control's left edge at mid-height. Since this is real input,
        // the control's own handler must pass the change on to the list.
        ClickAt(c, 6, c->GetHeight() / 2);
        EXPECT_EQ(list->GetViewStyle(), s.View);
        EXPECT_EQ(list->GetBackground()->GetStyle(), s.Background);
        EXPECT_EQ(list->GetOptions().Contains(qblAllowDrag), s.Drag);
        EXPECT_EQ(list->GetOptions().Contains(qblInplaceEdit), s.Inplace);
        EXPECT_EQ(list->GetOptions().Contains(qblKeepSelected), s.Keep);
    }
    // The tiled background has its picture.
    EXPECT_EQ(list->GetBackground()->GetPicture()->GetWidth(), 32);
}

// ---- Component Browser -----------------------------------------------------------------------------------

TEST_F(ButtonPagesTest, BrowserHoldsOneListPerButtonPageBuiltFromTheCatalogue) {
    // The browser is reached through the main form once that form is shown.
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    Settle();
    TfrmComponentBrowser* browser = main->ComponentBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->GetCaption(), "Component Browser");
    EXPECT_TRUE(browser->GetVisible());
    EXPECT_EQ(browser->GetClientWidth(), 177);
    TqelButtonBar* bar = browser->qelButtonBar1;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetButtonStyle(), qbsThin);
    EXPECT_EQ(bar->GetButtonAlign(), qbbLeft);
    // The bar and its buttons share one colour value, while the active font colour is blue.
    EXPECT_EQ(bar->GetColor(), TColor(16744576));
    EXPECT_EQ(bar->GetButtonColor(), TColor(16744576));
    EXPECT_EQ(bar->GetActiveFontColor(), clBlue);
    EXPECT_EQ(bar->GetAnimationSteps(), 4);
    EXPECT_EQ(bar->GetOptions(), (TqelButtonBarOptions{qbbAnimate, qbbDragTrack, qbbInPlaceEdit}));

    const char* captions[] = {
        "QEL Components",    "User Interface Controls", "Animation Controls", "Floating Toolbars and Menus",
        "Data Controls",     "Forms && Dialogs",        "Utilities",          "Internet Client Links",
        "Even More Controls"};
    // Nine pages of lists, then the options page.
    ASSERT_EQ(bar->PageCount(), 10);
    // The options page sits at index 9 while its name ends in 7, so its position and its name are
    // checked separately.
    EXPECT_EQ(bar->Pages(9), browser->qelButtonPage7);
    EXPECT_EQ(bar->Pages(9)->GetCaption(), "Options...");
    EXPECT_EQ(bar->Pages(9)->GetName(), "qelButtonPage7");
    // One list per list page, in page order, so Lists()[i] lives on Pages(i).
    ASSERT_EQ(browser->Lists().size(), 9u);
    int linked = 0;
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(bar->Pages(i)->GetCaption(), captions[i]);
        TqelButtonList* list = browser->Lists()[static_cast<size_t>(i)];
        EXPECT_EQ(list->GetParent(), bar->Pages(i));
        // Every list has group index 1; the click test below relies on this to clear one list's
        // selection when another list is clicked.
        EXPECT_EQ(list->GetGroupIndex(), 1);
        EXPECT_EQ(list->GetOptions(),
                  (TqelButtonListOptions{qblAcceptItems, qblAllowDrag, qblKeepSelected, qblWordWrap}));
        EXPECT_EQ(list->GetBackground()->GetStyle(), tbsGradient);
        // The Utilities list alone is disabled, and its items link to no page. Each other item
        // links to the page its catalogue entry names.
        const bool utilities = std::string(captions[i]) == "Utilities";
        EXPECT_EQ(list->GetEnabled(), !utilities);
        std::vector<TBrowserItemInfo> expected = BrowserItemsOf(captions[i]);
        // The items match BrowserItemsOf for the page's caption, in the same order and count, and
        // no page is empty.
        ASSERT_EQ(list->GetItems()->Count(), static_cast<int>(expected.size()));
        EXPECT_GT(expected.size(), 0u);
        for (int k = 0; k < list->GetItems()->Count(); ++k) {
            TqelButtonListItem* item = list->GetItems()->Item(k);
            EXPECT_EQ(item->GetCaption(), expected[static_cast<size_t>(k)].Caption);
            EXPECT_EQ(item->GetImageIndex(), 0);
            if (utilities) {
                EXPECT_EQ(item->GetLink(), nullptr);
            } else {
                ASSERT_NE(item->GetLink(), nullptr);
                EXPECT_EQ(item->GetLink()->GetName(), expected[static_cast<size_t>(k)].Page->PageName);
                ++linked;
            }
        }
    }
    // Every catalogue entry has its item.
    int entries = 0;
    // Summing each catalogue page's browser entries must equal the linked items counted above, so
    // no entry is dropped or doubled. The Utilities items are separate and number four.
    for (const TDemoPageInfo& info : DemoCatalogue()) entries += static_cast<int>(info.BrowserEntries.size());
    EXPECT_EQ(linked, entries);
    EXPECT_EQ(BrowserItemsOf("Utilities").size(), 4u);
}

// Clicks through real input: first a bar button, then item icons. Each item click must bring its
// linked page to the front of the main window's animation frame.
TEST_F(ButtonPagesTest, ClickingBrowserItemsShowsTheirPagesAndSwapsThePageImages) {
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    Settle();
    TfrmComponentBrowser* browser = main->ComponentBrowser();
    ASSERT_NE(browser, nullptr);
    TqelButtonBar* bar = browser->qelButtonBar1;
    // Beside the main window, as high as it.
    EXPECT_EQ(browser->BoundsRect().Right, main->BoundsRect().Left);
    EXPECT_EQ(browser->GetTop(), main->GetTop());
    EXPECT_EQ(browser->GetHeight(), main->GetHeight());
    // At start the first page is open and shows image 1, the others image 0. Opening a page moves
    // image 1 to it.
    EXPECT_EQ(bar->GetActivePage(), bar->Pages(0));
    EXPECT_EQ(bar->Pages(0)->GetImageIndex(), 1);
    EXPECT_EQ(bar->Pages(1)->GetImageIndex(), 0);

    // Open "User Interface Controls" with its button.
    ClickCentre(bar->Buttons(1));
    ASSERT_EQ(bar->GetActivePage(), bar->Pages(1));
    EXPECT_EQ(bar->Pages(0)->GetImageIndex(), 0);
    EXPECT_EQ(bar->Pages(1)->GetImageIndex(), 1);

    TqelAnimationFrame* frame = main->qelAnimationFrame1;
    struct Pick {
        const char* Page;
        const char* Item;
        const char* ShownPage;
    };
    const Pick picks[] = {{"User Interface Controls", "Button List", "qelPage1"},
                          {"User Interface Controls", "Picture Buttons", "qelPage14"},
                          {"User Interface Controls", "Button Bar", "qelPage10"}};
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.Item);
        TqelButtonListItem* item = browser->FindItem(p.Page, p.Item);
        ASSERT_NE(item, nullptr);
        TqelCustomButtonList* list = item->List();
        // Scrolls the item into view and settles before reading IconRect, since the click goes to
        // that rectangle's centre in list coordinates.
        list->MakeVisible(item->GetIndex(), false);
        Settle();
        TRect r = item->IconRect();
        ClickAt(list, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        ASSERT_NE(frame->GetActivePage(), nullptr);
        EXPECT_EQ(frame->GetActivePage()->GetName(), p.ShownPage);
        // The clicked item stays selected in its list.
        EXPECT_EQ(list->GetSelectedIndex(), item->GetIndex());
    }

    // A selection in another list of the group clears this one.
    TqelButtonList* uiList = browser->Lists()[1];
    // The User Interface list keeps its last selection until another list of the group is clicked.
    ClickCentre(bar->Buttons(0));
    ASSERT_EQ(bar->GetActivePage(), bar->Pages(0));
    TqelButtonListItem* overview = browser->FindItem("QEL Components", "Distributors");
    ASSERT_NE(overview, nullptr);
    TRect r = overview->IconRect();
    ClickAt(overview->List(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(frame->GetActivePage()->GetName(), "qelPage62");
    // Selecting Distributors on the first page clears the User Interface list's selection.
    EXPECT_EQ(uiList->GetSelectedIndex(), -1);
}

// Pixels of `r` (client coordinates of `c`) that differ from the pixel at the left edge of their row
// inside `c`: the background there is the same as under the item, so what differs is the item's ink.
int InkInside(TControl* c, const TRect& r, int backgroundX) {
    // Clamps the rectangle to the control's client area, so parts of an item scrolled outside the
    // control are not counted.
    int ink = 0;
    for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, c->GetHeight()); ++y) {
        // The reference pixel is read again for each row, so a background that changes from row to
        // row, such as a gradient, is not counted as ink.
        TPoint b = c->ClientToScreen({backgroundX, y});
        // Reads the screen surface through screen coordinates, so the control must be showing.
        const uint32_t back = GetScreenSurface()->GetPixel(b.X, b.Y);
        for (int x = std::max(r.Left, 0); x < std::min(r.Right, c->GetWidth()); ++x) {
            TPoint p = c->ClientToScreen({x, y});
            if (GetScreenSurface()->GetPixel(p.X, p.Y) != back) ++ink;
        }
    }
    return ink;
}

// Opens the Utilities page through its own button. Checks that its disabled list still draws its
// four items greyed and ignores clicks on them.
TEST_F(ButtonPagesTest, UtilitiesPageShowsItsFourItemsDisabledWhenOpenedWithItsButton) {
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    Settle();
    TfrmComponentBrowser* browser = main->ComponentBrowser();
    ASSERT_NE(browser, nullptr);
    TqelButtonBar* bar = browser->qelButtonBar1;
    TqelButtonPage* page = browser->FindPage("Utilities");
    ASSERT_NE(page, nullptr);
    ClickCentre(page->Button());
    ASSERT_EQ(bar->GetActivePage(), page);
    // Utilities is the seventh list page, so its list is at index 6.
    TqelButtonList* list = browser->Lists()[6];
    ASSERT_EQ(list->GetParent(), page);
    EXPECT_TRUE(list->Showing());
    EXPECT_FALSE(list->GetEnabled());
    ASSERT_EQ(list->GetItems()->Count(), 4);
    const TqelAnimationFrame* frame = main->qelAnimationFrame1;
    // The page shown before any click; clicks on the disabled items must leave it in place.
    TqelPage* shown = frame->GetActivePage();
    int drawn = 0;
    for (int k = 0; k < 4; ++k) {
        TqelButtonListItem* item = list->GetItems()->Item(k);
        SCOPED_TRACE(item->GetCaption());
        EXPECT_EQ(item->GetCaption(), BrowserUtilityItems()[static_cast<size_t>(k)]);
        EXPECT_EQ(item->GetLink(), nullptr);
        const TRect icon = item->IconRect(), caption = item->CaptionRect();
        // Items whose caption ends within 20 pixels of the list's bottom are skipped as not fully
        // visible; at least three of the four must be checked.
        if (caption.Bottom > list->GetHeight() - 20) continue; // below the visible part
        EXPECT_FALSE(icon.IsEmpty());
        EXPECT_FALSE(caption.IsEmpty());
        // The picture and the caption are drawn (greyed) on the gradient.
        EXPECT_GT(InkInside(list, icon, 1), 40);
        EXPECT_GT(InkInside(list, caption, 1), 20);
        ++drawn;
        // Clicking a disabled item of the disabled list shows nothing else.
        ClickAt(list, (icon.Left + icon.Right) / 2, (icon.Top + icon.Bottom) / 2);
        EXPECT_EQ(frame->GetActivePage(), shown);
        EXPECT_EQ(list->GetSelectedIndex(), -1);
    }
    EXPECT_GE(drawn, 3);
}

// RunBrowserTour writes one picture per button page into the folder and returns how many it wrote:
// ten, named browser-01.png to browser-10.png by the two-digit format.
TEST_F(ButtonPagesTest, BrowserTourWritesTheBrowserOnEveryButtonPage) {
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    Settle();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qel_browser_tour_test_" + std::to_string(::getpid()));
    // Removes any folder left by an earlier run with the same process id, so old files cannot
    // satisfy the size checks.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(RunBrowserTour(main, dir.string()), 10);
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "browser-%02d.png", i);
        EXPECT_GT(std::filesystem::file_size(dir / name), 0u) << name;
    }
    // The page open before the tour is open again.
    EXPECT_EQ(main->ComponentBrowser()->qelButtonBar1->GetActivePage()->GetCaption(), "QEL Components");
    std::filesystem::remove_all(dir);
}

// Populate runs on a bare browser for each combination of low colour and a missing engine. Low
// colour switches the bar's colours and drops the gradient from every list except lists 7 to 9. A
// missing engine disables only the items that need it.
TEST_F(ButtonPagesTest, LowColourAndMissingEngineAdjustTheBrowser) {
    struct Case {
        bool LowColor, NoEngine;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "low colour " << c.LowColor << ", no engine " << c.NoEngine);
        auto* browser = CreateComponent<TfrmComponentBrowser>(Application);
        browser->Populate(nullptr, c.LowColor, c.NoEngine);
        EXPECT_EQ(browser->qelButtonBar1->GetColor(), c.LowColor ? clBtnShadow : TColor(16744576));
        EXPECT_EQ(browser->qelButtonBar1->GetButtonColor(), c.LowColor ? clBtnFace : TColor(16744576));
        for (TqelButtonList* list : browser->Lists()) {
            const std::string name = list->GetName();
            const bool keepsGradient = !c.LowColor || name == "qelButtonList7" || name == "qelButtonList8" ||
                                       name == "qelButtonList9";
            EXPECT_EQ(list->GetBackground()->GetStyle(), keepsGradient ? tbsGradient : tbsNone) << name;
        }
        // Low colour: pages change by window animation, and transition effects cannot be chosen.
        EXPECT_EQ(browser->rdoTransitionEffects->GetEnabled(), !c.LowColor);
        // With low colour, the transition-effects choice is both disabled and unchecked, and
        // window animation is checked instead.
        EXPECT_EQ(browser->rdoTransitionEffects->GetChecked(), !c.LowColor);
        EXPECT_EQ(browser->rdoWindowAnimation->GetChecked(), c.LowColor);
        struct Item {
            const char* Page;
            const char* Caption;
            bool NeedsEngine;
        };
        for (const Item& i :
             {Item{"Floating Toolbars and Menus", "DB Nav Toolbars", true},
              Item{"Floating Toolbars and Menus", "Toolbar Controls", false},
              Item{"Data Controls", "DB Tree View", true}, Item{"Data Controls", "Help Manager", true},
              Item{"Animation Controls", "DB Effects Image", true},
              Item{"Animation Controls", "Effects Image", false},
              Item{"QEL Components", "Overview", false}}) {
            TqelButtonListItem* item = browser->FindItem(i.Page, i.Caption);
            ASSERT_NE(item, nullptr) << i.Caption;
            EXPECT_EQ(item->GetEnabled(), !(c.NoEngine && i.NeedsEngine)) << i.Caption;
        }
        // Each pass deletes its browser before the next one is built.
        delete browser;
    }
}

// Opens the options page on frame settings that the page's controls cannot all show. Checks that
// filling the controls does not write clamped values back into the frame.
TEST_F(ButtonPagesTest, OptionsPageShowsTheFrameSettingsWithoutWritingThemBack) {
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    Settle();
    TfrmComponentBrowser* browser = main->ComponentBrowser();
    ASSERT_NE(browser, nullptr);
    TqelAnimationFrame* frame = main->qelAnimationFrame1;
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(browser->cboAnimation, nullptr);
    // Seventeen animation styles, the last being Size Left Up.
    EXPECT_EQ(browser->cboAnimation->GetItems()->Count(), 17);
    EXPECT_EQ(browser->cboAnimation->GetItems()->Strings(16), "Size Left Up");
    EXPECT_TRUE(browser->rdoTransitionEffects->GetChecked());
    EXPECT_FALSE(browser->rdoWindowAnimation->GetChecked());
    EXPECT_TRUE(browser->rdoTransitionEffects->GetEnabled());
    EXPECT_FALSE(browser->chkHotTrack->GetChecked());
    // Values outside the controls' ranges: filling the controls clamps what they show, and the guard
    // keeps the clamped values out of the frame.
    struct Case {
        TqelWindowAnimationStyle Animation;
        int Steps, Time;
        int ShownSteps, ShownTime;
    };
    // In the second case 40 steps show as 20 and 1500 shows as 1000, while the frame keeps 40 and
    // 1500. The other cases are in range and show unchanged.
    const Case cases[] = {
        {qwaSizeLeftUp, 8, 300, 8, 300}, {qwaMoveLeft, 40, 1500, 20, 1000}, {qwaNone, 0, 0, 0, 0}};
    TqelButtonPage* first = browser->qelButtonBar1->Pages(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Animation));
        // Returning to the first page before clicking the options button makes every pass open the
        // options page anew, so its controls are filled from the values just set.
        browser->qelButtonBar1->SetActivePage(first);
        frame->SetAnimation(c.Animation);
        frame->SetAnimationSteps(uint8_t(c.Steps));
        frame->SetAnimationTime(uint16_t(c.Time));
        ClickCentre(browser->qelButtonPage7->Button());
        ASSERT_EQ(browser->qelButtonBar1->GetActivePage(), browser->qelButtonPage7);
        // The guard is off again once filling ends, so later edits on the page reach the frame.
        EXPECT_FALSE(browser->UpdatingOptions());
        EXPECT_EQ(browser->cboAnimation->GetItemIndex(), int(c.Animation));
        EXPECT_EQ(browser->speAnimationSteps->GetValue(), c.ShownSteps);
        EXPECT_EQ(browser->speAnimationTime->GetValue(), c.ShownTime);
        EXPECT_EQ(frame->GetAnimation(), c.Animation);
        EXPECT_EQ(frame->GetAnimationSteps(), c.Steps);
        EXPECT_EQ(frame->GetAnimationTime(), c.Time);
    }
    // Changes made through the page reach the frame and the bar.
    browser->speAnimationSteps->SetValue(12);
    EXPECT_EQ(frame->GetAnimationSteps(), 12);
    browser->speAnimationTime->SetValue(700);
    EXPECT_EQ(frame->GetAnimationTime(), 700);
    // The two radio buttons switch the frame's transition off and on, and each click of the check
    // box toggles hot tracking on the bar.
    ClickCentre(browser->rdoWindowAnimation);
    EXPECT_FALSE(frame->GetTransition()->GetEnabled());
    ClickCentre(browser->rdoTransitionEffects);
    EXPECT_TRUE(frame->GetTransition()->GetEnabled());
    ClickCentre(browser->chkHotTrack);
    EXPECT_TRUE(browser->qelButtonBar1->GetOptions().Contains(qbbHotTrack));
    ClickCentre(browser->chkHotTrack);
    EXPECT_FALSE(browser->qelButtonBar1->GetOptions().Contains(qbbHotTrack));
}

// The main window is 600 x 446 and the browser 177 wide at 96 dpi. On a 1024-wide screen the pair
// spans 777, so it starts at (1024 - 777) / 2 = 123 after rounding down, with its top at (768 -
// 446) / 2 = 161.
TEST_F(ButtonPagesTest, BrowserPlacementTable) {
    const TRect main(100, 100, 700, 546); // 600 x 446
    // The rectangle the browser is placed in when the main window must be maximized.
    const TRect maximized(0, 0, 1024, 740);
    struct Case {
        int Dpi;
        int ScreenWidth;
        bool Maximize;
        TRect Browser;
        TRect Main;
    };
    const Case cases[] = {
        // Centred pair: the browser's 177 pixels, then the window.
        {96, 1024, false, TRect(123, 161, 300, 607), TRect(300, 161, 900, 607)},
        // At 120 dots per inch the browser is 221 wide.
        {120, 1024, false, TRect(101, 161, 322, 607), TRect(322, 161, 922, 607)},
        // Exactly wide enough: still centred, not maximised.
        {96, 777, false, TRect(0, 161, 177, 607), TRect(177, 161, 777, 607)},
        // One pixel narrower: the window is maximised, the browser over its right side.
        {96, 776, true, TRect(1024 - 177 - 50, 50, 1024 - 50, 740), main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Dpi << " dpi, screen " << c.ScreenWidth);
        // At 120 dpi the width becomes 177 * 120 / 96 = 221 (221.25 rounded down), the pair spans
        // 821 and starts at 101. A 777-wide screen fits the pair exactly at 0. At 776 it does not
        // fit: MaximizeMain is set, the main rectangle is returned as given, and the browser goes
        // inside the maximized rectangle toward its right side.
        TBrowserPlacement p = PlaceBrowser(177, c.Dpi, main, maximized, c.ScreenWidth, 768);
        EXPECT_EQ(p.MaximizeMain, c.Maximize);
        EXPECT_EQ(p.Browser, c.Browser);
        EXPECT_EQ(p.Main, c.Main);
    }
}

} // namespace
} // namespace qel
