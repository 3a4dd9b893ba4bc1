/*
 * Sets up each test on a headless backend with a 1024 x 768 screen and a manual clock, keeps the
 * application's and screen's event handlers and restores them afterwards, and frees the forms and
 * application components made during the test. Forms from NewForm are tracked until the scope ends
 * or Untrack drops them. The input helpers turn client coordinates into screen points, send
 * synthetic input, and then pump messages and force pending paints, so that pixel reads show the
 * resulting state. Clicks move the clock past the double-click time, so separate helper clicks are
 * never paired.
 */
#include "tests/platform/controls/harness.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/windows/backend.h"

namespace qel {

// The manual clock is made first, so timers see test time from the very start.
ControlsTestScope::ControlsTestScope() : FClock(std::make_unique<TManualClockScope>()) {
    EnsureApplication();
    ResetDesktop();
    // A headless backend that is already running is reused; a new one is started only when there
    // is none or a different one is running.
    if (!GetBackend() || GetBackend()->Name() != "headless") StartBackend("headless", 1024, 768);
    SetScreenSize(1024, 768);
    Application->ResetState();
    // Parks the pointer near the bottom-right corner so that it does not rest over a test form.
    SetCursorPos(1000, 760);
    ProcessPendingMessages();
    // Tests may replace these handlers; the destructor puts the saved ones back.
    FSavedOnHint = Application->GetOnHint();
    FSavedOnShowHint = Application->GetOnShowHint();
    FSavedOnActiveControlChange = Screen->GetOnActiveControlChange();
    FSavedOnActiveFormChange = Screen->GetOnActiveFormChange();
}

ControlsTestScope::~ControlsTestScope() {
    // These hooks are cleared, not restored, since no earlier value was saved for them.
    SetDialogHook(nullptr);
    Application->SetOnModalBegin(nullptr);
    Application->SetOnException(nullptr);
    Application->SetOnShowHint(FSavedOnShowHint);
    Application->SetOnHint(FSavedOnHint);
    Screen->SetOnActiveControlChange(FSavedOnActiveControlChange);
    Screen->SetOnActiveFormChange(FSavedOnActiveFormChange);
    // Forms made during the test (tracked, or owned by the application) go first.
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it)
        if (Screen->FormIndex(*it) >= 0) delete *it;
    FForms.clear();
    // Deletes from the end each pass; the loop ends only because each delete takes the component
    // out of the application's list.
    while (Application->ComponentCount() > 0)
        delete Application->Components(Application->ComponentCount() - 1);
    Application->ResetState();
    ResetDesktop();
}

void ControlsTestScope::Untrack(TCustomForm* form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
}

TForm* ControlsTestScope::NewForm() {
    // Made without an owner, so only this scope's destructor, or a test that then calls Untrack,
    // frees it.
    auto* f = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    f->SetBounds(100, 100, 400, 300);
    FForms.push_back(f);
    return f;
}

void ControlsTestScope::ProcessMessages() {
    // Runs the queued messages first, so that changes they make are included in the repaint below.
    Application->ProcessMessages();
    // Pending paints are part of "what the screen shows".
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        // RDW_UPDATENOW with RDW_ALLCHILDREN runs pending paints of each form and its child
        // windows now instead of waiting.
        if (f->HandleAllocated())
            RedrawWindow(f->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    // Handles anything posted while painting.
    Application->ProcessMessages();
}

// Timers due within the advanced time fire on the next ProcessMessages.
void ControlsTestScope::AdvanceClock(uint64_t ms) {
    (*FClock)->Advance(ms);
}

TPoint ControlsTestScope::ScreenPoint(TControl* c, int x, int y) {
    return c->ClientToScreen({x, y});
}

void ControlsTestScope::MouseMoveTo(TControl* c, int x, int y) {
    TPoint p = ScreenPoint(c, x, y);
    Input::MouseMove(p.X, p.Y);
    ProcessMessages();
}

void ControlsTestScope::MouseDown(TControl* c, int x, int y, int button) {
    TPoint p = ScreenPoint(c, x, y);
    // The pointer is moved first so the press lands on the given point.
    Input::MouseMove(p.X, p.Y);
    Input::MouseDown(button);
    ProcessMessages();
}

void ControlsTestScope::MouseUp(TControl* c, int x, int y, int button) {
    TPoint p = ScreenPoint(c, x, y);
    Input::MouseMove(p.X, p.Y);
    Input::MouseUp(button);
    ProcessMessages();
}

void ControlsTestScope::ClickControl(TControl* c, int x, int y) {
    TPoint p = ScreenPoint(c, x, y);
    // Button 0 is the left button here and 1 is used for right clicks.
    Input::Click(p.X, p.Y, 0);
    ProcessMessages();
    // Keep a following click from counting as a double click.
    AdvanceClock(GetDoubleClickTime() + 1);
}

void ControlsTestScope::RightClickControl(TControl* c, int x, int y) {
    TPoint p = ScreenPoint(c, x, y);
    Input::Click(p.X, p.Y, 1);
    ProcessMessages();
    AdvanceClock(GetDoubleClickTime() + 1);
}

void ControlsTestScope::DoubleClickControl(TControl* c, int x, int y) {
    TPoint p = ScreenPoint(c, x, y);
    Input::DoubleClick(p.X, p.Y, 0);
    ProcessMessages();
    AdvanceClock(GetDoubleClickTime() + 1);
}

void ControlsTestScope::PressKey(int vk, TShiftState shift) {
    Input::Key(vk, shift.Contains(ssShift), shift.Contains(ssCtrl), shift.Contains(ssAlt));
    ProcessMessages();
}

void ControlsTestScope::TypeText(const std::string& text) {
    Input::Text(text);
    ProcessMessages();
}

void ControlsTestScope::AltKey(char letter) {
    // Lower-case letters become upper-case virtual key codes, for example 'f' (102) becomes 70;
    // any other character is passed on unchanged.
    int vk = letter >= 'a' && letter <= 'z' ? letter - 32 : letter;
    Input::Key(vk, false, false, true);
    ProcessMessages();
}

uint32_t ControlsTestScope::PixelAt(TControl* c, int x, int y) {
    TPoint p = ScreenPoint(c, x, y);
    // Reads from the whole screen surface, so a window lying on top of the control is what gets
    // reported.
    TDibPtr s = GetScreenSurface();
    return s->GetPixel(p.X, p.Y);
}

bool ControlsTestScope::AnyPixelInRect(TControl* c, TRect r, uint32_t rgb) {
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (PixelAt(c, x, y) == rgb) return true;
    return false;
}

uint32_t ControlsTestScope::CountPixels(TControl* c, uint32_t rgb) {
    uint32_t n = 0;
    // Checks every pixel of the control's width and height one PixelAt call at a time.
    for (int y = 0; y < c->GetHeight(); ++y)
        for (int x = 0; x < c->GetWidth(); ++x)
            if (PixelAt(c, x, y) == rgb) ++n;
    return n;
}

std::string ControlsTestScope::SnapshotPath(const std::string& name) const {
    // Pictures go under the build tree (or where QEL_SNAPSHOT_DIR points), never into the current
    // folder: a test program started from the source tree must not leave files in it.
    const char* env = std::getenv("QEL_SNAPSHOT_DIR");
    // An unset or empty variable falls back to the build-time folder.
    std::filesystem::path dir =
        env && *env ? std::filesystem::path(env) : std::filesystem::path(QEL_TEST_SNAPSHOT_DIR);
    // The folder is created when it is missing, before the path is handed back.
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void ControlsTestScope::SaveSnapshot(const std::string& path) {
    SaveScreenPng(path);
}

} // namespace qel
