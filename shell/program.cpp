#include "shell/program.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "effects/transition.h"
#include "effects/transition_steps.h"
#include "platform/controls/dialogs.h"
#include "platform/core/filer.h"
#include "platform/core/strutils.h"
#include "platform/windows/backend.h"
#include "shell/catalogue.h"
#include "shell/component_browser.h"
#include "shell/demo_forms.h"
#include "shell/engine_check.h"
#include "shell/main_form.h"

namespace qel {

namespace {
bool GSplashSuppressed = false;

const char* kUsage =
    "Usage: qeldemo [--backend sdl|headless] [--page NAME] [--tour DIR [--frames]] [--first-frame] [-ns]\n"
    "  --backend  where the desktop shows (default: sdl when a display exists, else headless)\n"
    "  --page     the first page to show, by its caption or form name\n"
    "  --tour     choose every page in the Component Browser in turn, write a picture of the desktop\n"
    "             as DIR/NN-FormName.png after each change (and NN-FormName-after.png after the page's\n"
    "             main click where it has one), and exit\n"
    "  --frames   with --tour: also write DIR/NN-FormName-1.png .. -3.png part-way through each\n"
    "             change's transition effect (at about 25, 50 and 75 % of its steps)\n"
    "  --first-frame  exit as soon as the main window's first frame is on screen, and print the\n"
    "             milliseconds from the start of the process to that frame\n"
    "  -ns        no splash windows\n";

// Ends the program in order: the forms go first (their effects, workers and timers stop with them)
// while the backend still runs; then the backend's thread is stopped and joined, before the end of
// the process frees anything that thread reads.
class TShutdownGuard {
public:
    TShutdownGuard() = default;
    TShutdownGuard(const TShutdownGuard&) = delete;
    TShutdownGuard& operator=(const TShutdownGuard&) = delete;
    ~TShutdownGuard() {
        try {
            if (Application)
                while (Application->ComponentCount() > 0)
                    delete Application->Components(Application->ComponentCount() - 1);
        } catch (...) {
            // Nothing may stop the backend from being joined below.
        }
        SetBackend(nullptr);
    }
};

// Paints what is pending so that the screen shows the current state.
void Settle(TCustomForm* form) {
    Application->ProcessMessages();
    if (form->HandleAllocated())
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Application->ProcessMessages();
}

// Writes pictures of the main window part-way through the transition effects that play on the
// animation frame. It listens to the cancel query of the frame's transition and of every page's own
// (asked between two steps, in the GUI thread, while the worker waits), and puts the previous
// queries back when it goes.
class TTourFrameRecorder {
public:
    TTourFrameRecorder(TfrmMain* form, TqelAnimationFrame* frame) : FForm(form), FFrame(frame) {
        Hook(frame->GetTransition());
        for (int i = 0; i < frame->PageCount(); ++i) Hook(frame->Pages(i)->GetTransition());
    }
    ~TTourFrameRecorder() {
        for (auto& [t, previous] : FHooks) t->SetOnCancel(previous);
    }
    TTourFrameRecorder(const TTourFrameRecorder&) = delete;
    TTourFrameRecorder& operator=(const TTourFrameRecorder&) = delete;

    // The pictures of the next page change go to `base` + "-1.png" .. "-3.png".
    void Arm(const std::string& base) {
        FBase = base;
        FWritten = 0;
        FThread = nullptr;
        FTotal = 0;
    }
    // Writes the pictures the change did not reach (an effect without steps, or a window animation)
    // from what the window shows now.
    void Finish() {
        while (!FBase.empty() && FWritten < kShots) Write();
        FBase.clear();
    }

private:
    static constexpr int kShots = 3;

    void Hook(TqelTransition* t) {
        TqelCancelEvent previous = t->GetOnCancel();
        FHooks.emplace_back(t, previous);
        t->SetOnCancel([this, previous](TObject* sender, bool& cancel) {
            previous(sender, cancel);
            if (!cancel) Observe(static_cast<TqelTransition*>(sender));
        });
    }
    void Observe(TqelTransition* t) {
        // Only the effect that plays on the frame itself shows on the screen.
        if (FBase.empty() || t->PlayingCanvas() != FFrame->Canvas()) return;
        const TqelTransitionThread* thread = t->PlayingThread();
        if (!thread) return;
        if (thread != FThread) {
            const TqelTransitionSteps& steps = thread->Steps();
            FThread = thread;
            FTotal = TqelTransitionSteps::CountSteps(steps.Effect(), steps.Width(), steps.Height(),
                                                     steps.Size(), steps.Speed());
        }
        const int drawn = thread->StepsDrawn();
        while (FWritten < kShots && drawn * (kShots + 1) >= FTotal * (FWritten + 1)) Write();
    }
    void Write() {
        ++FWritten;
        SaveWindowPng(FForm->Handle(), FBase + "-" + std::to_string(FWritten) + ".png");
    }

    TfrmMain* FForm;
    TqelAnimationFrame* FFrame;
    std::vector<std::pair<TqelTransition*, TqelCancelEvent>> FHooks;
    std::string FBase;
    int FWritten = 0;
    const TqelTransitionThread* FThread = nullptr;
    int FTotal = 0;
};
} // namespace

bool IsNoSplashSwitch(std::string_view arg) {
    return SameText(arg, "-ns") || SameText(arg, "/ns");
}
bool SplashSuppressed() {
    return GSplashSuppressed;
}
void SetSplashSuppressed(bool value) {
    GSplashSuppressed = value;
}

TDemoOptions ParseDemoOptions(int argc, const char* const* argv) {
    TDemoOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        auto value = [&](std::string& field, std::string_view name) {
            std::string prefix = std::string(name) + "=";
            if (a.substr(0, prefix.size()) == prefix) {
                field = a.substr(prefix.size());
            } else if (i + 1 < argc && argv[i + 1]) {
                field = argv[++i];
            } else {
                o.Error = std::string(name) + " needs a value";
            }
        };
        if (IsNoSplashSwitch(a)) {
            o.NoSplash = true;
        } else if (a == "--backend" || a.starts_with("--backend=")) {
            value(o.Backend, "--backend");
            if (o.Error.empty() && o.Backend != "sdl" && o.Backend != "headless")
                o.Error = "unknown backend \"" + o.Backend + "\" (sdl or headless)";
        } else if (a == "--page" || a.starts_with("--page=")) {
            value(o.Page, "--page");
        } else if (a == "--tour" || a.starts_with("--tour=")) {
            value(o.TourDir, "--tour");
        } else if (a == "--frames") {
            o.TourFrames = true;
        } else if (a == "--first-frame") {
            o.FirstFrame = true;
        } else if (a == "--help" || a == "-h") {
            o.Help = true;
        } else if (o.Error.empty()) {
            o.Error = "unknown argument \"" + std::string(a) + "\"";
        }
        if (!o.Error.empty()) break;
    }
    if (o.Error.empty() && o.TourFrames && o.TourDir.empty()) o.Error = "--frames needs --tour";
    if (o.Error.empty() && o.FirstFrame && !o.TourDir.empty())
        o.Error = "--first-frame and --tour exclude each other";
    return o;
}

namespace {

// Points at the middle of `r` (client coordinates of `control`) and lets the control see the pointer
// arrive, as a user's hand does before the button goes down.
TPoint PointAt(TControl* control, const TRect& r) {
    const TPoint p = control->ClientToScreen(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    Input::MouseMove(p.X, p.Y);
    Application->ProcessMessages();
    return p;
}

void ClickAt(TControl* control, const TRect& r) {
    const TPoint p = PointAt(control, r);
    Input::Click(p.X, p.Y);
    Application->ProcessMessages();
}

TqelButtonList* ListOnPage(TfrmComponentBrowser* browser, TqelButtonPage* page) {
    for (TqelButtonList* list : browser->Lists())
        if (list->GetParent() == page) return list;
    return nullptr;
}

} // namespace

bool ChooseInBrowser(TfrmComponentBrowser* browser, const std::string& pageCaption,
                     const std::string& itemCaption) {
    if (!browser || !browser->qelButtonBar1 || !browser->Showing()) return false;
    TqelButtonBar* bar = browser->qelButtonBar1;
    TqelButtonPage* page = browser->FindPage(pageCaption);
    if (!page) return false;
    if (bar->GetActivePage() != page) {
        // The page's button opens it; the bar's animation runs to its end inside the click.
        TqelBarBtn* button = page->Button();
        if (!button || !button->Showing()) return false;
        ClickAt(button, button->ClientRect());
        Settle(browser);
        if (bar->GetActivePage() != page) return false;
    }
    TqelButtonList* list = ListOnPage(browser, page);
    if (!list || !list->GetEnabled()) return false;
    int index = -1;
    for (int i = 0; i < list->GetItems()->Count(); ++i)
        if (list->GetItems()->Item(i)->GetCaption() == itemCaption) index = i;
    if (index < 0 || !list->GetItems()->Item(index)->GetEnabled()) return false;
    // Items below (or above) the visible part are brought in with the list's scroll buttons, one step
    // a click; the number of items bounds the clicks.
    for (int step = 0; step <= list->GetItems()->Count(); ++step) {
        const TRect icon = list->GetItems()->Item(index)->IconRect();
        if (icon.Top >= 0 && icon.Bottom <= list->GetHeight()) break;
        const bool up = icon.Top < 0;
        if (up ? !list->CanScrollUp() : !list->CanScrollDown()) return false;
        ClickAt(list, up ? list->UpRect() : list->DownRect());
        // The button is up again: the scroll timer started by the press has nothing left to do.
        Settle(browser);
    }
    // Pointing at the item makes it the active one; pressing the button on it selects it, which shows
    // its page (the change plays inside the press).
    const TPoint p = PointAt(list, list->GetItems()->Item(index)->IconRect());
    if (list->ItemAt(list->ScreenToClient(p)) != index) return false;
    Input::Click(p.X, p.Y);
    Application->ProcessMessages();
    return true;
}

int RunDemoTour(TfrmMain* form, const std::string& dir, bool frames) {
    std::filesystem::create_directories(dir);
    std::unique_ptr<TTourFrameRecorder> recorder;
    if (frames && form->qelAnimationFrame1)
        recorder = std::make_unique<TTourFrameRecorder>(form, form->qelAnimationFrame1);
    TfrmComponentBrowser* browser = form->ComponentBrowser();
    int n = 0;
    int shown = 0;
    for (const TDemoPageInfo& info : DemoCatalogue()) {
        ++n;
        TqelPage* page = form->FindDemoPage(info.PageName);
        if (!page) continue;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", n);
        const std::string base =
            (std::filesystem::path(dir) / (prefix + std::string(info.FormName))).string();
        if (recorder) recorder->Arm(base);
        // The page's first entry in the browser whose item can be chosen.
        bool chosen = false;
        for (const char* entry : info.BrowserEntries) {
            const std::string_view e(entry);
            const size_t colon = e.find(": ");
            if (colon == std::string_view::npos) continue;
            chosen =
                ChooseInBrowser(browser, std::string(e.substr(0, colon)), std::string(e.substr(colon + 2)));
            if (chosen) break;
        }
        // A page without an entry in the browser is reached with the main window's page keys.
        if (info.BrowserEntries.empty()) {
            form->ShowDemoPage(page);
            chosen = true;
        }
        if (recorder) recorder->Finish();
        Settle(form);
        if (!chosen || form->qelAnimationFrame1->GetActivePage() != page) {
            std::fprintf(stderr, "qeldemo: the browser did not show the page \"%s\"\n", info.Caption);
            continue;
        }
        if (browser) Settle(browser);
        SaveScreenPng(base + ".png");
        ++shown;
    }
    return shown;
}

namespace {
// The one interaction of a page that the tour performs: a click on the named button or check box.
struct TTourInteraction {
    const char* FormName;
    const char* Control;
};
const TTourInteraction kTourInteractions[] = {
    {"frmDemo420", "chkFullSize"},
    {"frmDemo453", "rbPictureCenter"},
    {"frmDemo521", "btnUpdate"},
    {"frmDemo540", "btnExecute"},
};
} // namespace

int RunInteractionTour(TfrmMain* form, const std::string& dir, std::vector<std::string>* dialogs) {
    std::filesystem::create_directories(dir);
    TfrmComponentBrowser* browser = form->ComponentBrowser();
    int written = 0;
    int n = 0;
    for (const TDemoPageInfo& info : DemoCatalogue()) {
        ++n;
        const TTourInteraction* action = nullptr;
        for (const TTourInteraction& a : kTourInteractions)
            if (std::string(a.FormName) == info.FormName) action = &a;
        TqelPage* page = form->FindDemoPage(info.PageName);
        if (!action || !page || info.BrowserEntries.empty()) continue;
        const std::string_view e(info.BrowserEntries.front());
        const size_t colon = e.find(": ");
        if (colon == std::string_view::npos ||
            !ChooseInBrowser(browser, std::string(e.substr(0, colon)), std::string(e.substr(colon + 2))))
            continue;
        Settle(form);
        TComponent* demo = page->Form();
        auto* control = demo ? dynamic_cast<TControl*>(demo->FindComponent(action->Control)) : nullptr;
        if (!control || !control->Showing() || !control->GetEnabled()) continue;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", n);
        const std::string file =
            (std::filesystem::path(dir) / (prefix + std::string(info.FormName) + "-after.png")).string();
        // A dialog that the click opens is pictured while it is up, then cancelled.
        bool pictured = false;
        const TNotifyEvent saved = Application->GetOnModalBegin();
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
            auto* dialog = dynamic_cast<TCustomForm*>(sender);
            if (!dialog) return;
            Application->SetOnModalBegin(saved);
            Settle(dialog);
            SaveScreenPng(file);
            pictured = true;
            if (dialogs) dialogs->push_back(info.FormName);
            dialog->SetModalResult(mrCancel);
        }));
        try {
            ClickAt(control, control->ClientRect());
        } catch (...) {
            Application->SetOnModalBegin(saved);
            throw;
        }
        Application->SetOnModalBegin(saved);
        Settle(form);
        if (!pictured) SaveScreenPng(file);
        ++written;
    }
    return written;
}

int RunBrowserTour(TfrmMain* form, const std::string& dir) {
    TfrmComponentBrowser* browser = form->ComponentBrowser();
    if (!browser || !browser->qelButtonBar1 || !browser->HandleAllocated()) return 0;
    std::filesystem::create_directories(dir);
    TqelButtonBar* bar = browser->qelButtonBar1;
    TqelButtonPage* first = bar->GetActivePage();
    int n = 0;
    for (int i = 0; i < bar->PageCount(); ++i) {
        // Each page is opened with its button, as the user opens it (the bar's animation runs inside
        // the click); a page whose button cannot be clicked is opened directly.
        TqelButtonPage* page = bar->Pages(i);
        if (bar->GetActivePage() != page) {
            if (TqelBarBtn* button = page->Button(); button && button->Showing())
                ClickAt(button, button->ClientRect());
            Settle(browser);
            if (bar->GetActivePage() != page) bar->SetActivePage(page);
        }
        Settle(browser);
        char name[32];
        std::snprintf(name, sizeof name, "browser-%02d.png", ++n);
        SaveWindowPng(browser->Handle(), (std::filesystem::path(dir) / name).string());
    }
    if (first) bar->SetActivePage(first);
    return n;
}

int RunEditorTour(TfrmMain* form, const std::string& dir) {
    TqelPage* page = nullptr;
    for (const TDemoPageInfo& info : DemoCatalogue())
        if (std::string(info.FormName) == "frmDemo415") page = form->FindDemoPage(info.PageName);
    if (!page) return 0;
    form->ShowDemoPage(page);
    Settle(form);
    auto* demo = dynamic_cast<TfrmSub*>(page->Form());
    if (!demo || !demo->qelRichEdit1) return 0;
    std::filesystem::create_directories(dir);
    int written = 0;
    const TNotifyEvent saved = Application->GetOnModalBegin();
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* sender) {
        auto* editor = dynamic_cast<TCustomForm*>(sender);
        if (!editor) return;
        Application->SetOnModalBegin(saved);
        Settle(editor);
        SaveWindowPng(editor->Handle(), (std::filesystem::path(dir) / "editor.png").string());
        ++written;
        // Unmodified: closing gives Cancel and the pane keeps its text.
        editor->Close();
    }));
    try {
        demo->qelRichEdit1->EditText();
    } catch (...) {
        Application->SetOnModalBegin(saved);
        throw;
    }
    Application->SetOnModalBegin(saved);
    Settle(form);
    return written;
}

// Milliseconds since the process started (the kernel's start time of the process, in clock ticks since
// boot, against the boot-time clock); -1 when the system does not tell.
double MsSinceProcessStart() {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command name (field 2) may hold spaces: the fields after it follow its closing parenthesis.
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long start = 0;
    int field = 2;
    for (const char* q = p + 1; *q; ++q) {
        if (*q == ' ' && ++field == 22) {
            start = std::strtoull(q + 1, nullptr, 10);
            break;
        }
    }
    const long hz = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (field != 22 || hz <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    return nowMs - double(start) * 1e3 / double(hz);
}

int RunDemo(int argc, const char* const* argv) {
    TDemoOptions options = ParseDemoOptions(argc, argv);
    if (options.Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!options.Error.empty()) {
        std::fprintf(stderr, "qeldemo: %s\n%s", options.Error.c_str(), kUsage);
        return 2;
    }
    SetSplashSuppressed(options.NoSplash);
    std::string backend = options.Backend.empty() ? ChooseBackendName(argc, argv) : options.Backend;
    if (!options.TourDir.empty() && options.Backend.empty()) backend = "headless";
    // The display window opens on a thread of its own while the forms are built; it is waited for
    // before the main window is shown (and by any message box that comes before that).
    BeginBackendStart(backend, 1024, 768);
    auto backendUp = [&backend] {
        std::string error;
        if (FinishBackendStart(&error)) return true;
        std::fprintf(stderr, "qeldemo: cannot start the %s backend: %s\n", backend.c_str(), error.c_str());
        return false;
    };
    // Only the display window takes time to start: any other backend is known at once.
    if (backend != "sdl" && !backendUp()) return 1;
    EnsureApplication();
    TShutdownGuard shutdown;
    try {
        // The engine check runs before the application starts, so its warning comes first.
        CheckDatabaseEngine();
        Application->Initialize();
        Application->SetTitle("Welcome to QEL");
        TfrmMain* form = nullptr;
        Application->CreateForm(form);
        // The window carries on without its databases; whoever started the program learns why the
        // data pages will fail.
        for (const std::string& failure : form->DatabaseFailures())
            std::fprintf(stderr, "qeldemo: could not open %s\n", failure.c_str());
        if (!backendUp()) return 1;
        if (!options.Page.empty()) {
            TqelPage* page = form->FindDemoPage(options.Page);
            if (!page) {
                std::fprintf(stderr, "qeldemo: no page \"%s\"\n", options.Page.c_str());
                return 2;
            }
            form->ShowDemoPage(page);
        }
        form->Show();
        if (options.FirstFrame) {
            // Everything the shown window has to paint, then one frame presented (the SDL backend waits
            // until its thread has put it on screen).
            Settle(form);
            GdiFlush();
            std::printf("qeldemo: first frame after %.0f ms\n", MsSinceProcessStart());
            return 0;
        }
        if (!options.TourDir.empty()) {
            Settle(form);
            const int n = RunDemoTour(form, options.TourDir, options.TourFrames);
            int b = RunBrowserTour(form, options.TourDir);
            b += RunEditorTour(form, options.TourDir);
            b += RunInteractionTour(form, options.TourDir);
            std::printf("qeldemo: wrote %d pictures to %s\n", n * (options.TourFrames ? 4 : 1) + b,
                        options.TourDir.c_str());
            return n == int(DemoCatalogue().size()) ? 0 : 1;
        }
        if (!SplashSuppressed()) {
            form->ShowStartSplash();
            // Only the running program shows the exit splash, as its main window is destroyed.
            form->ShowSplashOnExit();
        }
        Application->Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qeldemo: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace qel
