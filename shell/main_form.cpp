#include "shell/main_form.h"

#include <algorithm>

#include "dialogs/splash.h"
#include "dialogs/welcome_tips.h"
#include "navigation/nav_toolbar.h"
#include "platform/core/files.h"
#include "platform/core/strutils.h"
#include "platform/system/drives.h"
#include "shell/catalogue.h"
#include "shell/component_browser.h"
#include "shell/demo_data.h"
#include "shell/demo_pictures.h"
#include "shell/engine_check.h"
#include "toolbars/dock.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmMain, [](auto& c) { c.Method("FormKeyDown", &TfrmMain::FormKeyDown); })

void TfrmMain::AfterStreaming() {
    TqelnpForm::AfterStreaming();
    qelAnimationFrame1 = dynamic_cast<TqelAnimationFrame*>(FindComponent("qelAnimationFrame1"));
    qelDock1 = dynamic_cast<TqelDock*>(FindComponent("qelDock1"));
    qelDock3 = dynamic_cast<TqelDock*>(FindComponent("qelDock3"));
    // The navigation docks appear with the pages that use them.
    SetNavToolbarsVisible(false);
    HDC dc = GetDC(nullptr);
    FLowColor = GetDeviceCaps(dc, BITSPIXEL) <= 8;
    ReleaseDC(nullptr, dc);
    qelSplash1 = dynamic_cast<TqelSplash*>(FindComponent("qelSplash1"));
    qelSplashOnExit = dynamic_cast<TqelSplash*>(FindComponent("qelSplashOnExit"));
    // The splash picture is drawn, not stored: a full-colour one and a 16-colour one for low-colour
    // screens.
    if (qelSplash1 || qelSplashOnExit) {
        TBitmap picture, pictureVGA;
        DrawSplashPicture(picture, false);
        DrawSplashPicture(pictureVGA, true);
        pictureVGA.SetPixelFormat(pf4bit);
        for (TqelSplash* s : {qelSplash1, qelSplashOnExit}) {
            if (!s) continue;
            s->GetPicture()->Assign(&picture);
            s->GetPictureVGA()->Assign(&pictureVGA);
        }
    }
    TDemoDatabases dbs = FindDemoDatabases(this);
    Session1 = dbs.Session1;
    Database1 = dbs.Database1;
    qelLocalDatabase1 = dbs.qelLocalDatabase1;
    qelBDEAdapterReg1 = dbs.qelBDEAdapterReg1;
    // The platform's temporary folder: $TMPDIR when it names a folder, else /tmp (never empty).
    FTempPath = GetTempPath();
    // Without the engine nothing of the database is opened.
    if (!BDEMissing) FDatabaseFailures = OpenDemoDatabases(dbs, FTempPath);
    // The tips lie beside the program, or in the shared data folder once it is installed. They cannot
    // be written where they lie on a CD-ROM or any other read-only volume.
    qelWelcomeTips1 = dynamic_cast<TqelWelcomeTips*>(FindComponent("qelWelcomeTips1"));
    if (qelWelcomeTips1) {
        std::string folder = ProgramFolder();
        const std::string name = qelWelcomeTips1->GetIniFileName();
        if (qelWelcomeTips1->GetIniLocal() && !name.empty() && !FileExists(folder + name)) {
            if (const std::string shipped = DemoDataFile(name); FileExists(shipped)) {
                qelWelcomeTips1->SetIniLocal(false);
                qelWelcomeTips1->SetIniFileName(shipped);
                folder = ExtractFilePath(shipped);
            }
        }
        bool readOnlyVolume = false;
        qelWelcomeTips1->IniReadOnly =
            GetDriveType(folder) == DRIVE_CDROM ||
            (GetVolumeInformation(folder, nullptr, &readOnlyVolume) && readOnlyVolume);
    }
    // The browser's items lead to the pages of the frame.
    FBrowser = CreateComponent<TfrmComponentBrowser>(this);
    FBrowser->Populate(this, FLowColor, BDEMissing);
    // The first page is the overview.
    auto* first = dynamic_cast<TqelPage*>(FindComponent("qelPage61"));
    if (qelAnimationFrame1 && first && qelAnimationFrame1->GetActivePage() != first)
        qelAnimationFrame1->SetActivePage(first);
}

void TfrmMain::ShowStartSplash() {
    if (qelSplash1 && !SplashSuppressedByCommandLine()) qelSplash1->Show();
}

void TfrmMain::ShowSplashOnExit() {
    if (qelSplashOnExit) qelSplashOnExit->SetAutoShowOnDestroy(true);
}

void TfrmMain::DoShow() {
    TqelnpForm::DoShow();
    if (!FBrowser || FBrowserPlaced) return;
    FBrowserPlaced = true;
    auto place = [this](const TRect& maximized) {
        return PlaceBrowser(FBrowser->GetWidth(), Screen->PixelsPerInch(), BoundsRect(), maximized,
                            Screen->Width(), Screen->Height());
    };
    TBrowserPlacement p = place(BoundsRect());
    if (p.MaximizeMain) {
        // The browser goes over the right of the maximised window, placed from its new bounds.
        SetWindowState(wsMaximized);
        p = place(BoundsRect());
    } else {
        SetBounds(p.Main.Left, p.Main.Top, p.Main.Width(), p.Main.Height());
    }
    FBrowser->SetBounds(p.Browser.Left, p.Browser.Top, p.Browser.Width(), p.Browser.Height());
    FBrowser->Show();
}

void TfrmMain::SetNavToolbarsVisible(bool value) {
    FNavToolbarsVisible = value;
    if (qelDock1) qelDock1->SetVisible(value);
    if (qelDock3) qelDock3->SetVisible(value);
}

void TfrmMain::ShowDemoPage(TqelPage* page) {
    if (!page || !qelAnimationFrame1) return;
    SetNavToolbarsVisible(PageShowsNavDocks(page->GetName()));
    qelAnimationFrame1->SetActivePage(page);
}

TqelPage* TfrmMain::FindDemoPage(const std::string& name) const {
    for (const TDemoPageInfo& info : DemoCatalogue()) {
        if (SameText(name, info.PageName) || SameText(name, info.FormName) || SameText(name, info.Caption))
            return dynamic_cast<TqelPage*>(FindComponent(info.PageName));
    }
    return nullptr;
}

std::vector<TqelPage*> TfrmMain::DemoPages() const {
    std::vector<TqelPage*> pages;
    for (const TDemoPageInfo& info : DemoCatalogue())
        if (auto* p = dynamic_cast<TqelPage*>(FindComponent(info.PageName))) pages.push_back(p);
    return pages;
}

void TfrmMain::ShowNextDemoPage(int delta) {
    std::vector<TqelPage*> pages = DemoPages();
    if (pages.empty() || !qelAnimationFrame1) return;
    auto it = std::find(pages.begin(), pages.end(), qelAnimationFrame1->GetActivePage());
    int n = static_cast<int>(pages.size());
    int index = it == pages.end() ? 0 : static_cast<int>(it - pages.begin());
    index = ((index + delta) % n + n) % n;
    ShowDemoPage(pages[static_cast<size_t>(index)]);
}

void TfrmMain::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
    // Until the Component Browser exists, Page Up and Page Down walk through the pages.
    if (Key == VK_NEXT) {
        Key = 0;
        ShowNextDemoPage(1);
    } else if (Key == VK_PRIOR) {
        Key = 0;
        ShowNextDemoPage(-1);
    }
}

} // namespace qel
