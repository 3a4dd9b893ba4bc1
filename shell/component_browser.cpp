/*
 * Builds and runs the Component Browser window. AfterStreaming looks up the bar and draws the
 * image lists. Populate, which does nothing until the bar has been found, then creates one button
 * page with a large-icon list per BrowserPages entry and links each item to a page component of
 * the main window, then adds an options page. Choosing an item hands its linked page to
 * FMain->ShowDemoPage, and switching bar pages swaps the open and closed button pictures. The
 * options controls read and write the main window's animation frame, with FUpdatingOptions keeping
 * a refresh from writing back. PlaceBrowser separately computes where the two windows go on
 * screen.
 */
#include "shell/component_browser.h"

#include "effects/page_frame.h"
#include "effects/transition.h"
#include "shell/catalogue.h"
#include "shell/demo_pictures.h"
#include "shell/main_form.h"

namespace qel {

// Registers each event handler under its own name in the class description, so the names must
// match the methods exactly.
QEL_IMPLEMENT_CLASS(TfrmComponentBrowser, [](auto& c) {
    c.Method("qelButtonList1SelectItem", &TfrmComponentBrowser::qelButtonList1SelectItem);
    c.Method("qelButtonBar1Changing", &TfrmComponentBrowser::qelButtonBar1Changing);
    c.Method("qelButtonBar1Change", &TfrmComponentBrowser::qelButtonBar1Change);
    c.Method("cboAnimationClick", &TfrmComponentBrowser::cboAnimationClick);
    c.Method("speAnimationStepsChange", &TfrmComponentBrowser::speAnimationStepsChange);
    c.Method("speAnimationTimeChange", &TfrmComponentBrowser::speAnimationTimeChange);
    c.Method("chkHotTrackClick", &TfrmComponentBrowser::chkHotTrackClick);
    c.Method("rdoTransitionEffectsClick", &TfrmComponentBrowser::rdoTransitionEffectsClick);
    c.Method("rdoWindowAnimationClick", &TfrmComponentBrowser::rdoWindowAnimationClick);
})

namespace {
// The browser's colours: the bar and the top of the lists' gradient, and the gradient's bottom.
constexpr TColor kBrowserBlue = TColor(16744576);
constexpr TColor kBrowserPale = TColor(15786689);
} // namespace

void TfrmComponentBrowser::AfterStreaming() {
    TForm::AfterStreaming();
    // dynamic_cast yields null when a component is missing or of another type, so every later use
    // checks these pointers.
    qelButtonBar1 = dynamic_cast<TqelButtonBar*>(FindComponent("qelButtonBar1"));
    ImageList1 = dynamic_cast<TImageList*>(FindComponent("ImageList1"));
    ImageList2 = dynamic_cast<TImageList*>(FindComponent("ImageList2"));
    if (ImageList1) {
        // Image 0 is the items' picture, image 1 the same in the 16 colours of a low-colour screen.
        ImageList1->Clear();
        ImageList1->SetSize(32, 32);
        for (bool low : {false, true}) {
            TBitmap b;
            DrawDemoIcon(b, 32, 0, low);
            // Pixels of the mask colour clFuchsia become transparent in the added image.
            ImageList1->AddMasked(&b, clFuchsia);
        }
    }
    if (ImageList2) FillPageImageList(ImageList2);
}

void TfrmComponentBrowser::Populate(TfrmMain* main, bool lowColor, bool databaseMissing) {
    FMain = main;
    // FMain is stored even when building is skipped. A non-empty FLists means a second call builds
    // nothing more.
    if (!qelButtonBar1 || !FLists.empty()) return;
    // Moving image 1 to index 0 makes every item's image index 0 show the 16-colour picture.
    if (lowColor && ImageList1 && ImageList1->Count() > 1) ImageList1->Move(1, 0);
    if (lowColor) {
        qelButtonBar1->SetColor(clBtnShadow);
        qelButtonBar1->SetButtonColor(clBtnFace);
    }
    int pageNumber = 0;
    for (const TBrowserPageInfo& info : BrowserPages()) {
        ++pageNumber;
        auto* page = new TqelButtonPage(this);
        // The first page keeps the name the main window's settings refer to.
        page->SetName(pageNumber == 1 ? "qelButtonPage6" : "qelButtonPage" + std::to_string(pageNumber + 6));
        page->SetCaption(info.Caption);
        page->SetImageIndex(0);
        page->SetParent(qelButtonBar1);

        auto* list = new TqelButtonList(this);
        list->SetName(info.ListName);
        list->SetAlign(alClient);
        TqelTileBack* back = list->GetBackground();
        back->GetGradient()->SetColorFrom(kBrowserBlue);
        back->GetGradient()->SetColorTo(kBrowserPale);
        // On a low-colour screen only the lists with few, plain items keep their gradient.
        const std::string listName = info.ListName;
        // Only lists 7, 8 and 9 keep the gradient on a low-colour screen. Without lowColor every
        // list keeps it.
        const bool plain = lowColor && listName != "qelButtonList7" && listName != "qelButtonList8" &&
                           listName != "qelButtonList9";
        back->SetStyle(plain ? tbsNone : tbsGradient);
        list->SetLargeImages(ImageList1);
        list->SetOptions({qblAcceptItems, qblAllowDrag, qblKeepSelected, qblWordWrap});
        list->GetHighlightSelected()->SetFontColor(clBlue);
        list->SetDragLineColor(clRed);
        list->GetFont()->SetName("MS Sans Serif");
        list->GetFont()->SetHeight(-12);
        list->GetFont()->SetColor(clBlack);
        list->SetGroupIndex(1);
        list->SetParent(page);
        for (const TBrowserItemInfo& entry : BrowserItemsOf(info.Caption)) {
            TqelButtonListItem* item = list->GetItems()->AddItem();
            item->SetCaption(entry.Caption);
            item->SetImageIndex(0);
            // An item gets a link only when its catalogue entry names a page and a main window was
            // given. A name FindComponent cannot resolve leaves the item with nothing to show.
            if (entry.Page && main) item->SetLink(main->FindComponent(entry.Page->PageName));
            if (databaseMissing && BrowserItemNeedsDatabase(info.Caption, entry.Caption))
                item->SetEnabled(false);
        }
        // The utilities list is disabled; its items have no page.
        list->SetEnabled(info.Caption != std::string(kBrowserUtilitiesPage));
        list->SetOnSelectItem(
            TqelButtonListItemNotifyEvent(this, &TfrmComponentBrowser::qelButtonList1SelectItem));
        // FLists follows the bar's page order; FindItem and Lists rely on it.
        FLists.push_back(list);
    }
    BuildOptionsPage(lowColor);
    qelButtonBar1->SetOnChange(TNotifyEvent(this, &TfrmComponentBrowser::qelButtonBar1Change));
    // "QEL Components" is open at the start, its button showing the open page.
    if (TqelButtonPage* first = FindPage(BrowserPages().front().Caption)) {
        // If the first page is already active no page change happens, so its open-page picture is
        // set directly here.
        if (qelButtonBar1->GetActivePage() != first) qelButtonBar1->SetActivePage(first);
        first->SetImageIndex(1);
    }
}

namespace {
// The order must follow the ordinals of TqelWindowAnimationStyle: a combo index is cast straight
// to that enum, and the frame's style is cast straight back to an index.
const char* const kAnimationNames[] = {
    "None",          "Move Down",       "Move Up",       "Move Right",     "Move Left",   "Move Right Down",
    "Move Right Up", "Move Left Down",  "Move Left Up",  "Size Down",      "Size Up",     "Size Right",
    "Size Left",     "Size Right Down", "Size Right Up", "Size Left Down", "Size Left Up"};
constexpr int kAnimationCount = int(sizeof kAnimationNames / sizeof kAnimationNames[0]);
} // namespace

// Null before Populate or when Populate got no main window; every options handler checks for it.
TqelAnimationFrame* TfrmComponentBrowser::Frame() const {
    return FMain ? FMain->qelAnimationFrame1 : nullptr;
}

void TfrmComponentBrowser::BuildOptionsPage(bool lowColor) {
    qelButtonPage7 = new TqelButtonPage(this);
    qelButtonPage7->SetName("qelButtonPage7");
    qelButtonPage7->SetCaption("Options...");
    qelButtonPage7->SetImageIndex(0);
    qelButtonPage7->SetParent(qelButtonBar1);
    qelButtonPage7->SetColor(clBtnFace);

    // Parents each control to the options page before giving it its bounds.
    auto place = [this](TControl* c, int left, int top, int width, int height) {
        c->SetParent(qelButtonPage7);
        c->SetBounds(left, top, width, height);
    };
    rdoTransitionEffects = new TRadioButton(this);
    rdoTransitionEffects->SetName("rdoTransitionEffects");
    rdoTransitionEffects->SetCaption("Use Transition Effects");
    place(rdoTransitionEffects, 8, 8, 160, 17);
    rdoWindowAnimation = new TRadioButton(this);
    rdoWindowAnimation->SetName("rdoWindowAnimation");
    rdoWindowAnimation->SetCaption("Use Window Animation:");
    place(rdoWindowAnimation, 8, 30, 160, 17);

    cboAnimation = new TComboBox(this);
    cboAnimation->SetName("cboAnimation");
    cboAnimation->SetStyle(csDropDownList);
    for (const char* name : kAnimationNames) cboAnimation->GetItems()->Add(name);
    place(cboAnimation, 24, 52, 140, 21);

    auto* lblSteps = new TLabel(this);
    lblSteps->SetName("lblAnimationSteps");
    lblSteps->SetCaption("Steps:");
    place(lblSteps, 24, 84, 40, 13);
    speAnimationSteps = new TqelSpinEdit(this);
    speAnimationSteps->SetName("speAnimationSteps");
    // Steps run 0 to 20 in twos and time 0 to 1000 in hundreds. Frame values outside these ranges
    // are clamped when the controls are filled.
    speAnimationSteps->SetMinValue(0);
    speAnimationSteps->SetMaxValue(20);
    speAnimationSteps->SetIncrement(2);
    place(speAnimationSteps, 72, 80, 92, 22);
    auto* lblTime = new TLabel(this);
    lblTime->SetName("lblAnimationTime");
    lblTime->SetCaption("Time:");
    place(lblTime, 24, 112, 40, 13);
    speAnimationTime = new TqelSpinEdit(this);
    speAnimationTime->SetName("speAnimationTime");
    speAnimationTime->SetMinValue(0);
    speAnimationTime->SetMaxValue(1000);
    speAnimationTime->SetIncrement(100);
    place(speAnimationTime, 72, 108, 92, 22);

    chkHotTrack = new TCheckBox(this);
    chkHotTrack->SetName("chkHotTrack");
    chkHotTrack->SetCaption("Button Bar Hot Tracking");
    place(chkHotTrack, 8, 144, 160, 17);
    // The check box starts from the bar's current hot-tracking option.
    chkHotTrack->SetChecked(qelButtonBar1->GetOptions().Contains(qbbHotTrack));

    // On a low-colour screen pages change by window animation only.
    TqelAnimationFrame* frame = Frame();
    // On a low-colour screen the frame's transitions are switched off for good: the radio button
    // that would turn them back on is disabled below.
    if (lowColor && frame) frame->GetTransition()->SetEnabled(false);
    // Example: lowColor false with no frame gives transitions true; lowColor true always gives
    // false.
    const bool transitions = !lowColor && (!frame || frame->GetTransition()->GetEnabled());
    rdoTransitionEffects->SetChecked(transitions);
    rdoWindowAnimation->SetChecked(!transitions);
    rdoTransitionEffects->SetEnabled(!lowColor);

    // The handlers go on last: setting up the controls above changes nothing in the main window.
    cboAnimation->SetOnClick(TNotifyEvent(this, &TfrmComponentBrowser::cboAnimationClick));
    speAnimationSteps->SetOnChange(TNotifyEvent(this, &TfrmComponentBrowser::speAnimationStepsChange));
    speAnimationTime->SetOnChange(TNotifyEvent(this, &TfrmComponentBrowser::speAnimationTimeChange));
    chkHotTrack->SetOnClick(TNotifyEvent(this, &TfrmComponentBrowser::chkHotTrackClick));
    rdoTransitionEffects->SetOnClick(TNotifyEvent(this, &TfrmComponentBrowser::rdoTransitionEffectsClick));
    rdoWindowAnimation->SetOnClick(TNotifyEvent(this, &TfrmComponentBrowser::rdoWindowAnimationClick));
}

void TfrmComponentBrowser::qelButtonBar1Change(TObject*) {
    TqelAnimationFrame* frame = Frame();
    // The controls are refreshed only when the options page is the one being opened; other page
    // changes return here.
    if (!frame || !qelButtonPage7 || qelButtonBar1->GetActivePage() != qelButtonPage7) return;
    // Filling the controls fires their change events; the guard keeps them from writing the values
    // (clamped to the controls' ranges) back into the frame.
    FUpdatingOptions = true;
    // The flag is cleared before any exception passes on, so later edits are not silently ignored.
    try {
        cboAnimation->SetItemIndex(int(frame->GetAnimation()));
        speAnimationSteps->SetValue(frame->GetAnimationSteps());
        speAnimationTime->SetValue(frame->GetAnimationTime());
    } catch (...) {
        FUpdatingOptions = false;
        throw;
    }
    FUpdatingOptions = false;
}

void TfrmComponentBrowser::cboAnimationClick(TObject*) {
    TqelAnimationFrame* frame = Frame();
    const int index = cboAnimation->GetItemIndex();
    // Skips refreshes and the index -1 of an empty selection, and keeps the enum cast within the
    // named styles.
    if (FUpdatingOptions || !frame || index < 0 || index >= kAnimationCount) return;
    frame->SetAnimation(TqelWindowAnimationStyle(index));
}

void TfrmComponentBrowser::speAnimationStepsChange(TObject*) {
    TqelAnimationFrame* frame = Frame();
    if (FUpdatingOptions || !frame) return;
    // Clamping to 0..20 keeps the value within uint8_t before the cast.
    frame->SetAnimationSteps(uint8_t(speAnimationSteps->ClampValue(speAnimationSteps->GetValue())));
}

void TfrmComponentBrowser::speAnimationTimeChange(TObject*) {
    TqelAnimationFrame* frame = Frame();
    if (FUpdatingOptions || !frame) return;
    // Clamping to 0..1000 keeps the value within uint16_t.
    frame->SetAnimationTime(uint16_t(speAnimationTime->ClampValue(speAnimationTime->GetValue())));
}

void TfrmComponentBrowser::chkHotTrackClick(TObject*) {
    // Read-modify-write keeps the bar's other options as they are. No guard is needed because this
    // box is never refilled on a page change.
    TqelButtonBarOptions options = qelButtonBar1->GetOptions();
    if (chkHotTrack->GetChecked())
        options.Include(qbbHotTrack);
    else
        options.Exclude(qbbHotTrack);
    qelButtonBar1->SetOptions(options);
}

void TfrmComponentBrowser::rdoTransitionEffectsClick(TObject*) {
    // The two radio buttons only switch the frame's transition effect on or off; window animation
    // is used whenever the transition is off.
    if (TqelAnimationFrame* frame = Frame()) frame->GetTransition()->SetEnabled(true);
}

void TfrmComponentBrowser::rdoWindowAnimationClick(TObject*) {
    if (TqelAnimationFrame* frame = Frame()) frame->GetTransition()->SetEnabled(false);
}

TqelButtonPage* TfrmComponentBrowser::FindPage(const std::string& caption) const {
    if (!qelButtonBar1) return nullptr;
    // Linear search by caption; the first page with that caption wins. The result is null when the
    // bar is missing or no page matches.
    for (int i = 0; i < qelButtonBar1->PageCount(); ++i)
        if (qelButtonBar1->Pages(i)->GetCaption() == caption) return qelButtonBar1->Pages(i);
    return nullptr;
}

TqelButtonListItem* TfrmComponentBrowser::FindItem(const std::string& pageCaption,
                                                   const std::string& itemCaption) const {
    TqelButtonPage* page = FindPage(pageCaption);
    if (!page) return nullptr;
    // Only lists parented to that page are searched, and the first item with the caption is
    // returned.
    for (TqelButtonList* list : FLists) {
        if (list->GetParent() != page) continue;
        for (int i = 0; i < list->GetItems()->Count(); ++i)
            if (list->GetItems()->Item(i)->GetCaption() == itemCaption) return list->GetItems()->Item(i);
    }
    return nullptr;
}

void TfrmComponentBrowser::qelButtonList1SelectItem(TObject*, TqelButtonListItem* Item) {
    // Items without a link (the utilities) lead nowhere.
    if (!Item || !FMain) return;
    // Links that are not TqelPage components are ignored.
    if (auto* page = dynamic_cast<TqelPage*>(Item->GetLink())) FMain->ShowDemoPage(page);
}

void TfrmComponentBrowser::qelButtonBar1Changing(TObject*, TqelButtonPage* Page, bool&) {
    // The open page's button shows an open folder, the others a closed one.
    if (!qelButtonBar1) return;
    if (TqelButtonPage* current = qelButtonBar1->GetActivePage()) current->SetImageIndex(0);
    if (Page) Page->SetImageIndex(1);
}

TBrowserPlacement PlaceBrowser(int browserWidth, int dpi, const TRect& mainBounds,
                               const TRect& maximizedBounds, int screenWidth, int screenHeight) {
    TBrowserPlacement p;
    int w = browserWidth;
    // Scales the stored width from 96 dpi by integer division, e.g. 200 at 144 dpi gives 300. A
    // dpi of 0 or less leaves it unscaled.
    if (dpi != 96 && dpi > 0) w = w * dpi / 96;
    const int mainWidth = mainBounds.Width();
    const int mainHeight = mainBounds.Height();
    // Example: a screen 1024 wide with w 300 and a main window 800 wide is narrower than 1100, so
    // the main window is maximised.
    if (screenWidth < w + mainWidth) {
        p.MaximizeMain = true;
        p.Main = mainBounds;
        const int top = maximizedBounds.Top + 50;
        const int left = maximizedBounds.Left + maximizedBounds.Width() - w - 50;
        // The browser sits 50 pixels in from the maximised area's top and right. Its height of
        // that area less 50 makes its bottom meet the area's bottom.
        p.Browser = TRect(left, top, left + w, top + maximizedBounds.Height() - 50);
        return p;
    }
    const int top = (screenHeight - mainHeight) / 2;
    // Example: screen 1280, w 300, main 800 gives left = 300 + 180 / 2 = 390, so the browser spans
    // 90 to 390 and the main window 390 to 1190.
    const int left = w + (screenWidth - (w + mainWidth)) / 2;
    p.Main = TRect(left, top, left + mainWidth, top + mainHeight);
    p.Browser = TRect(left - w, top, left, top + mainHeight);
    return p;
}

} // namespace qel
