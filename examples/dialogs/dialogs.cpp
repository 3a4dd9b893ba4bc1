// A form with a button for each common dialog and a memo that reports what the dialogs returned.
//   dialogs_example [--backend headless|sdl] [--snapshot FILE [--dialog open|save|picture|font|color|
//                    pagesetup|find|replace]]
// With --snapshot the program opens the dialog (the open dialog by default), writes a PNG of the screen
// while it is up, closes it and exits.
#include <cstdio>
#include <string>

#include "platform/controls/commdlg.h"
#include "platform/windows/backend.h"

using namespace qel;

namespace {

// Everything below the Form is owned by it, so deleting Form frees the dialogs, buttons and memo.
struct TDemo {
    TForm* Form = nullptr;
    TMemo* Log = nullptr;
    TOpenDialog* Open = nullptr;
    TSaveDialog* Save = nullptr;
    TOpenPictureDialog* Picture = nullptr;
    TFontDialog* Font = nullptr;
    TColorDialog* Color = nullptr;
    TPageSetupDialog* PageSetup = nullptr;
    TFindDialog* Find = nullptr;
    TReplaceDialog* Replace = nullptr;
    // Pairs of caption and command, one per button. Their order must match the names array in
    // main, which picks a command by its index.
    std::vector<std::pair<std::string, std::function<void()>>> Actions;

    // Only called from dialog events and button commands, which come after Build has created Log.
    void Say(const std::string& s) { Log->GetLines()->Add(s); }

    void Build() {
        Form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        Form->SetCaption("Common dialogs");
        Form->SetBounds(20, 20, 560, 330);
        Open = new TOpenDialog(Form);
        Open->SetFilter("Text files (*.txt)|*.txt|All files (*.*)|*.*");
        // Adds the two flags to the dialog's current options instead of replacing them.
        Open->SetOptions(Open->GetOptions() + ofFileMustExist + ofAllowMultiSelect);
        Save = new TSaveDialog(Form);
        // The save dialog reuses the open dialog's filter, so both list the same file types.
        Save->SetFilter(Open->GetFilter());
        Save->SetDefaultExt("txt");
        Save->SetOptions(Save->GetOptions() + ofOverwritePrompt);
        Picture = new TOpenPictureDialog(Form);
        Font = new TFontDialog(Form);
        Color = new TColorDialog(Form);
        PageSetup = new TPageSetupDialog(Form);
        Find = new TFindDialog(Form);
        Replace = new TReplaceDialog(Form);
        // The find and replace dialogs are modeless, so they report through events instead of the
        // result of Execute.
        Find->SetOnFind(TNotifyEvent([this](TObject*) { Say("Find \"" + Find->GetFindText() + "\""); }));
        Replace->SetOnFind(
            TNotifyEvent([this](TObject*) { Say("Find \"" + Replace->GetFindText() + "\""); }));
        Replace->SetOnReplace(TNotifyEvent([this](TObject*) {
            // The replace-all option picks the wording, e.g. Replace all "a" with "b".
            Say(std::string(Replace->GetOptions().Contains(frReplaceAll) ? "Replace all \"" : "Replace \"") +
                Replace->GetFindText() + "\" with \"" + Replace->GetReplaceText() + "\"");
        }));
        // Indices 0 to 5 run modal dialogs and log what came back. Indices 6 and 7, find and
        // replace, only show their dialog.
        Actions = {
            {"&Open...",
             [this] {
                 // With multi-select allowed, every chosen file is listed as comma text.
                 Say(Open->Execute() ? "Open: " + Open->GetFiles()->GetCommaText() : "Open: cancelled");
             }},
            {"&Save...",
             [this] { Say(Save->Execute() ? "Save: " + Save->GetFileName() : "Save: cancelled"); }},
            {"&Picture...",
             [this] {
                 Say(Picture->Execute() ? "Picture: " + Picture->GetFileName() : "Picture: cancelled");
             }},
            {"&Font...",
             [this] {
                 // Nothing is logged when the font dialog is cancelled, and the same holds for the
                 // colour and page setup dialogs.
                 if (Font->Execute()) {
                     Log->GetFont()->Assign(Font->GetFont());
                     Say("Font: " + Font->GetFont()->GetName() + " " +
                         std::to_string(Font->GetFont()->GetSize()));
                 }
             }},
            {"&Color...",
             [this] {
                 if (Color->Execute()) {
                     Log->SetColor(Color->GetColor());
                     Say("Color: " + ColorToString(Color->GetColor()));
                 }
             }},
            {"Page set&up...",
             [this] {
                 if (PageSetup->Execute())
                     Say("Margins: " + std::to_string(PageSetup->GetMarginLeft()) + ", " +
                         std::to_string(PageSetup->GetMarginTop()) + ", " +
                         std::to_string(PageSetup->GetMarginRight()) + ", " +
                         std::to_string(PageSetup->GetMarginBottom()));
             }},
            {"F&ind...", [this] { Find->Execute(); }},
            {"&Replace...", [this] { Replace->Execute(); }},
        };
        // Eight buttons, 34 apart, from y = 12 down to 250.
        int y = 12;
        for (auto& a : Actions) {
            auto* b = new TButton(Form);
            b->SetParent(Form);
            b->SetCaption(a.first);
            b->SetBounds(12, y, 110, 26);
            // A copy of the command, so the click handler does not depend on the element in
            // Actions staying where it is.
            auto fn = a.second;
            b->SetOnClick(TNotifyEvent([fn](TObject*) { fn(); }));
            y += 34;
        }
        // The memo is created after the buttons, to their right, and is read-only so it shows only
        // what the dialogs report.
        Log = new TMemo(Form);
        Log->SetParent(Form);
        Log->SetBounds(136, 12, 400, 268);
        Log->SetReadOnly(true);
        Form->Show();
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string snapshot, which = "open";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--snapshot") snapshot = argv[i + 1];
        if (std::string(argv[i]) == "--dialog") which = argv[i + 1];
    }
    std::string backend = ChooseBackendName(argc, argv);
    if (!snapshot.empty() && backend == "sdl" && std::string(argc > 1 ? argv[1] : "") != "--backend")
        backend = "headless";
    if (!StartBackend(backend, 800, 600)) {
        std::fprintf(stderr, "dialogs_example: cannot start the %s backend\n", backend.c_str());
        if (backend == "headless" || !StartBackend("headless", 800, 600)) return 1;
    }
    Application->Initialize();
    TDemo demo;
    demo.Build();
    if (!snapshot.empty()) {
        // The order matches Actions, so a name's index runs that entry, e.g. "find" is 6.
        const char* names[] = {"open", "save", "picture", "font", "color", "pagesetup", "find", "replace"};
        int index = -1;
        for (int i = 0; i < 8; ++i)
            if (which == names[i]) index = i;
        if (index < 0) {
            std::fprintf(stderr, "dialogs_example: unknown dialog \"%s\"\n", which.c_str());
            // An unknown dialog name exits with 2, apart from the 1 used for failures.
            return 2;
        }
        bool written = true;
        // Paints, flushes and saves the screen. A failure in writing the picture is reported and
        // clears written.
        auto shoot = [&] {
            Application->ProcessMessages();
            GdiFlush();
            try {
                SaveScreenPng(snapshot);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "dialogs_example: %s\n", e.what());
                written = false;
            }
        };
        // Paints the form before a dialog opens over it.
        Application->ProcessMessages();
        // The modal dialogs are shot once they are up, then cancelled; the modeless ones stay up.
        Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
            shoot();
            static_cast<TCustomForm*>(f)->SetModalResult(mrCancel);
        }));
        demo.Actions[static_cast<size_t>(index)].second();
        // Find and replace show without a modal loop, so they are photographed here after Execute
        // returns.
        if (index >= 6) shoot();
        // The hook is removed so later modal loops are not shot and cancelled.
        Application->SetOnModalBegin(nullptr);
        if (!written) return 1;
        std::printf("%s\n", snapshot.c_str());
        delete demo.Form;
        SetBackend(nullptr);
        return 0;
    }
    Application->AddCreatedForm(demo.Form);
    Application->Run();
    delete demo.Form;
    SetBackend(nullptr);
    return 0;
}
