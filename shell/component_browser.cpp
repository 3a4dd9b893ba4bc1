#include "shell/component_browser.h"

#include "shell/catalogue.h"
#include "shell/demo_pictures.h"
#include "shell/main_form.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmComponentBrowser, [](auto& c) {
    c.Method("qelButtonList1SelectItem", &TfrmComponentBrowser::qelButtonList1SelectItem);
    c.Method("qelButtonBar1Changing", &TfrmComponentBrowser::qelButtonBar1Changing);
})

namespace {
// The browser's colours: the bar and the top of the lists' gradient, and the gradient's bottom.
constexpr TColor kBrowserBlue = TColor(16744576);
constexpr TColor kBrowserPale = TColor(15786689);
} // namespace

void TfrmComponentBrowser::AfterStreaming() {
    TForm::AfterStreaming();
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
            ImageList1->AddMasked(&b, clFuchsia);
        }
    }
    if (ImageList2) FillPageImageList(ImageList2);
}

void TfrmComponentBrowser::Populate(TfrmMain* main, bool lowColor, bool databaseMissing) {
    FMain = main;
    if (!qelButtonBar1 || !FLists.empty()) return;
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
            if (entry.Page && main) item->SetLink(main->FindComponent(entry.Page->PageName));
            if (databaseMissing && BrowserItemNeedsDatabase(info.Caption, entry.Caption))
                item->SetEnabled(false);
        }
        list->SetEnabled(info.Caption != std::string(kBrowserUtilitiesPage));
        list->SetOnSelectItem(
            TqelButtonListItemNotifyEvent(this, &TfrmComponentBrowser::qelButtonList1SelectItem));
        FLists.push_back(list);
    }
    // "QEL Components" is open at the start, its button showing the open page.
    if (TqelButtonPage* first = FindPage(BrowserPages().front().Caption)) {
        if (qelButtonBar1->GetActivePage() != first) qelButtonBar1->SetActivePage(first);
        first->SetImageIndex(1);
    }
}

TqelButtonPage* TfrmComponentBrowser::FindPage(const std::string& caption) const {
    if (!qelButtonBar1) return nullptr;
    for (int i = 0; i < qelButtonBar1->PageCount(); ++i)
        if (qelButtonBar1->Pages(i)->GetCaption() == caption) return qelButtonBar1->Pages(i);
    return nullptr;
}

TqelButtonListItem* TfrmComponentBrowser::FindItem(const std::string& pageCaption,
                                                   const std::string& itemCaption) const {
    TqelButtonPage* page = FindPage(pageCaption);
    if (!page) return nullptr;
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
    if (dpi != 96 && dpi > 0) w = w * dpi / 96;
    const int mainWidth = mainBounds.Width();
    const int mainHeight = mainBounds.Height();
    if (screenWidth < w + mainWidth) {
        p.MaximizeMain = true;
        p.Main = mainBounds;
        const int top = maximizedBounds.Top + 50;
        const int left = maximizedBounds.Left + maximizedBounds.Width() - w - 50;
        p.Browser = TRect(left, top, left + w, top + maximizedBounds.Height() - 50);
        return p;
    }
    const int top = (screenHeight - mainHeight) / 2;
    const int left = w + (screenWidth - (w + mainWidth)) / 2;
    p.Main = TRect(left, top, left + mainWidth, top + mainHeight);
    p.Browser = TRect(left - w, top, left, top + mainHeight);
    return p;
}

} // namespace qel
