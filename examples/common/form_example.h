// Shared start-up for the small form examples: each example is a form file plus a few lines that wire
// its events. RunFormExample starts the desktop, reads the form file into a new form and either runs the
// message loop or, with --snapshot FILE, paints once, writes a PNG of the form's window and checks that every
// visible control of the form painted something (its rectangle is not one flat colour).
// With --click NAME as well, it clicks that control and pictures the screen with the modal dialog the
// click opens, checking the dialog's controls instead.
// An example that animates passes `shown` as well: it runs once the form is on the screen, told whether a
// picture is to be taken, so it can step its frames itself instead of starting a thread and waiting.
//   <example> [--backend headless|sdl] [--form FILE] [--snapshot FILE [--click NAME]]
#pragma once

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <set>
#include <string>

#include "platform/controls/forms.h"
#include "platform/core/exceptions.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"
#include "platform/windows/winuser.h"

namespace qel::examples {

// The component `name` of the form, of class T; EComponentError when the form file has no such
// component or it is of another class.
template <typename T>
T* Find(TForm* form, const char* name) {
    auto* c = dynamic_cast<T*>(form->FindComponent(name));
    if (!c)
        throw EComponentError("The form has no component \"" + std::string(name) +
                              "\" of the expected class");
    return c;
}

// The visible controls of the form whose rectangle on the screen holds a single colour.
inline std::string UnpaintedControls(TCustomForm* form) {
    TDibPtr screen = CaptureScreen();
    std::string missing;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* c = dynamic_cast<TControl*>(form->Components(i));
        if (!c || !c->GetVisible() || c->GetWidth() <= 2 || c->GetHeight() <= 2) continue;
        bool shown = true;
        for (TWinControl* p = c->GetParent(); p; p = p->GetParent()) shown = shown && p->GetVisible();
        if (!shown) continue;
        const TPoint o = c->ClientToScreen(TPoint(0, 0));
        std::set<uint32_t> colours;
        for (int y = std::max(0, o.Y); y < std::min(screen->Height(), o.Y + c->GetHeight()); ++y)
            for (int x = std::max(0, o.X); x < std::min(screen->Width(), o.X + c->GetWidth()); ++x)
                if (colours.insert(screen->GetPixel(x, y)).second && colours.size() > 1) break;
        if (colours.size() < 2) missing += " " + c->GetName();
    }
    return missing;
}

inline int RunFormExample(int argc, char** argv, const char* name, const std::string& defaultForm,
                          const std::function<void(TForm*)>& wire,
                          const std::function<void(TForm*, bool picture)>& shown = {}) {
    std::string snapshot, formFile = defaultForm, click;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--click") click = argv[i + 1];
        if (std::string(argv[i]) == "--snapshot") snapshot = argv[i + 1];
        if (std::string(argv[i]) == "--form") formFile = argv[i + 1];
    }
    std::string backend = snapshot.empty() ? ChooseBackendName(argc, argv) : "headless";
    if (!StartBackend(backend, 800, 600) && (backend == "headless" || !StartBackend("headless", 800, 600))) {
        std::fprintf(stderr, "%s: cannot start the %s backend\n", name, backend.c_str());
        return 1;
    }
    Application->Initialize();
    TForm* form = nullptr;
    int rc = 0;
    try {
        form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        ReadComponentFile(formFile, form);
        wire(form);
        form->Show();
        if (shown) {
            Application->ProcessMessages();
            shown(form, !snapshot.empty());
        }
        if (snapshot.empty()) {
            Application->AddCreatedForm(form);
            Application->Run();
        } else if (!click.empty()) {
            // Clicks the named control with the mouse and pictures the screen once the modal dialog
            // the click opens is up; the dialog's controls are checked, then it is cancelled.
            Application->ProcessMessages();
            auto* target = Find<TControl>(form, click.c_str());
            const TPoint at = target->ClientToScreen(TPoint(target->GetWidth() / 2, target->GetHeight() / 2));
            std::string missing = "?";
            Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
                auto* dialog = static_cast<TCustomForm*>(f);
                Application->ProcessMessages();
                GdiFlush();
                SaveScreenPng(snapshot);
                missing = UnpaintedControls(dialog);
                dialog->SetModalResult(mrCancel);
            }));
            Input::Click(at.X, at.Y);
            Application->ProcessMessages();
            Application->SetOnModalBegin(nullptr);
            if (missing == "?") {
                std::fprintf(stderr, "%s: clicking %s opened no dialog\n", name, click.c_str());
                rc = 1;
            } else if (!missing.empty()) {
                std::fprintf(stderr, "%s: nothing painted for%s\n", name, missing.c_str());
                rc = 1;
            } else {
                std::printf("%s\n", snapshot.c_str());
            }
        } else {
            Application->ProcessMessages();
            GdiFlush();
            SaveWindowPng(form->GetHandle(), snapshot);
            const std::string missing = UnpaintedControls(form);
            if (!missing.empty()) {
                std::fprintf(stderr, "%s: nothing painted for%s\n", name, missing.c_str());
                rc = 1;
            } else {
                std::printf("%s\n", snapshot.c_str());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        rc = 1;
    }
    delete form;
    SetBackend(nullptr);
    return rc;
}

} // namespace qel::examples
