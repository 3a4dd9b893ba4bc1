#pragma once
// The main window of the demonstration: "Welcome to QEL", built around an animation frame whose pages
// each host one demonstration form.
#include <string>
#include <vector>

#include "effects/page_frame.h"
#include "foundation/base_forms.h"
#include "shell/demo_databases.h"

namespace qel {

class TfrmComponentBrowser;
class TqelDock;
class TqelNavToolbar;
class TqelSplash;
class TqelWelcomeTips;

class TfrmMain : public TqelnpForm {
    QEL_CLASS(TfrmMain, TqelnpForm)
    using TqelnpForm::TqelnpForm;

    TqelAnimationFrame* qelAnimationFrame1 = nullptr;
    // The docks of data-navigation toolbars: "Navigate", "Edit" and "Transactions" at the top, the
    // full-width "About" at the bottom. Shown only for the pages that demonstrate them.
    TqelDock* qelDock1 = nullptr;
    TqelDock* qelDock3 = nullptr;
    // The demonstration's database session and its two databases (alias "DBDEMOS" and the program's
    // own folder), opened when the window is created unless the engine is missing.
    TSession* Session1 = nullptr;
    TDatabase* Database1 = nullptr;
    TqelLocalDatabase* qelLocalDatabase1 = nullptr;
    TqelBDEAdapterReg* qelBDEAdapterReg1 = nullptr;
    // The start and exit splashes, both showing the program's drawn picture. The program shows the
    // first before its message loop and lets the second show as the window is destroyed at the end
    // (ShowSplashOnExit); a window created and destroyed elsewhere (tests) shows neither by itself.
    TqelSplash* qelSplash1 = nullptr;
    TqelSplash* qelSplashOnExit = nullptr;
    // The welcome tips read "tips.ini" beside the program; on a CD-ROM or another read-only volume
    // they neither write it nor read the stored next tip.
    TqelWelcomeTips* qelWelcomeTips1 = nullptr;

    // Adjusts the window to the page (the navigation docks), then shows the page.
    void ShowDemoPage(TqelPage* page);
    // Shows or hides both navigation docks.
    void SetNavToolbarsVisible(bool value);
    bool NavToolbarsVisible() const { return FNavToolbarsVisible; }
    bool LowColor() const { return FLowColor; }
    // The user's temporary folder (with a trailing separator), given to the database session.
    const std::string& TempPath() const { return FTempPath; }
    // What could not be opened of the session and the databases when the window was created, one
    // line each ("QELDEMOS: <message>"); the window carries on without it.
    const std::vector<std::string>& DatabaseFailures() const { return FDatabaseFailures; }
    // A catalogued page by its component name, FormName or form caption (case-insensitive).
    TqelPage* FindDemoPage(const std::string& name) const;
    // The catalogued pages in catalogue order.
    std::vector<TqelPage*> DemoPages() const;
    // Shows the page `delta` places after the active one in catalogue order (wrapping).
    void ShowNextDemoPage(int delta);
    // Shows the start splash unless "-ns" or "/ns" was given.
    void ShowStartSplash();
    // Lets the exit splash show while the window is destroyed (unless "-ns" or "/ns" was given).
    void ShowSplashOnExit();

    void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);

    // The floating Component Browser beside the window (owned by it).
    TfrmComponentBrowser* ComponentBrowser() const { return FBrowser; }

protected:
    void AfterStreaming() override;
    // Places the browser beside the window (or over it on a narrow screen) and shows it.
    void DoShow() override;

private:
    bool FNavToolbarsVisible = false;
    bool FLowColor = false;
    std::string FTempPath;
    std::vector<std::string> FDatabaseFailures;
    TfrmComponentBrowser* FBrowser = nullptr;
    bool FBrowserPlaced = false;
};

} // namespace qel
