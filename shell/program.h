#pragma once
// The demonstration program: its command line, start-up and the headless tour of every page.
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class TfrmMain;
class TfrmComponentBrowser;

struct TDemoOptions {
    std::string Backend;     // "sdl", "headless" or "" (chosen from the environment)
    std::string Page;        // first page to show (caption or FormName)
    std::string TourDir;     // write a picture of every page into this folder, then exit
    bool TourFrames = false; // the tour also writes pictures part-way through each transition
    bool NoSplash = false;   // "-ns" or "/ns" in any case, anywhere
    bool FirstFrame = false; // exit once the main window's first frame is on screen, telling the time
    bool Help = false;
    std::string Error; // a malformed command line
};

// True for the switch that suppresses the automatic splash windows ("-ns" or "/ns", any case).
bool IsNoSplashSwitch(std::string_view arg);
TDemoOptions ParseDemoOptions(int argc, const char* const* argv);
// Whether the splash windows are suppressed for this run.
bool SplashSuppressed();
void SetSplashSuppressed(bool value);

// Chooses an item of the Component Browser as a user does with the mouse: clicks the button of the bar
// page `pageCaption` unless that page is open, scrolls the page's list with its scroll buttons until
// the item `itemCaption` is in view, points at the item and clicks it. False when the browser is not
// showing or the page or item is missing or disabled.
bool ChooseInBrowser(TfrmComponentBrowser* browser, const std::string& pageCaption,
                     const std::string& itemCaption);

// Shows every catalogued page in catalogue order by choosing its first entry in the Component Browser
// with the mouse (each change plays as for a user; a page without an entry is shown as the main
// window's page keys show it), and writes a PNG of the whole desktop (main window
// and browser) after each change as DIR/NN-FormName.png. With `frames`, it also writes the main window
// at about a quarter, half and three quarters of the steps of each change's transition effect as
// DIR/NN-FormName-1.png .. -3.png. Returns the number of pages shown; a page the browser did not show
// is reported on the standard error and has no picture.
int RunDemoTour(TfrmMain* form, const std::string& dir, bool frames = false);

// For the pages whose demonstration turns on one button press or check box, chooses the page in the
// Component Browser, clicks that control with the mouse and writes a PNG of the whole desktop as
// DIR/NN-FormName-after.png (a dialog the click opens is pictured while it is up, then cancelled).
// Returns the number of pictures written; `dialogs`, when given, receives the form names of the pages
// whose click opened a dialog.
int RunInteractionTour(TfrmMain* form, const std::string& dir, std::vector<std::string>* dialogs = nullptr);

// Opens each button page of the Component Browser in turn and writes a PNG of the browser window as
// DIR/browser-NN.png after each. Returns the number of pictures written (0 without a browser).
int RunBrowserTour(TfrmMain* form, const std::string& dir);

// Shows the "Rich Edit" page, opens the editor window on its description pane (as "Edit" in the pane's
// menu does) and writes a PNG of that window as DIR/editor.png; the window closes without changing the
// pane. Returns the number of pictures written (0 when the page or its pane is missing).
int RunEditorTour(TfrmMain* form, const std::string& dir);

// The program: parses the command line, starts the backend, checks the database engine, creates
// the main window and runs (or tours). Returns the exit code.
int RunDemo(int argc, const char* const* argv);

} // namespace qel
