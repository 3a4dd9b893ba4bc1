/*
 * Carries the handlers of five dialog demonstration pages. Each AfterStreaming runs TfrmSub's
 * version first and then looks up its own components by name. The splash and tips pages show
 * components that belong to the main window rather than to the page. The busy page drives a
 * progress bar with a timer and plays a generated chime when the first indicator closes. The
 * message dialog page remembers the answer given with its check box until it is reset.
 */
#include "shell/dialog_demos.h"

#include "dialogs/splash.h"
#include "dialogs/welcome_tips.h"

namespace qel {

// The names registered here are the ones the form files use to bind their events, so renaming a
// method means changing both.
QEL_IMPLEMENT_CLASS(TfrmDemo440,
                    [](auto& c) { c.Method("btnShowSplashClick", &TfrmDemo440::btnShowSplashClick); })
QEL_IMPLEMENT_CLASS(TfrmDemo441,
                    [](auto& c) { c.Method("btnExecuteTipsClick", &TfrmDemo441::btnExecuteTipsClick); })
QEL_IMPLEMENT_CLASS(TfrmDemo471, [](auto& c) {
    c.Method("btnShow1Click", &TfrmDemo471::btnShow1Click);
    c.Method("btnHide1Click", &TfrmDemo471::btnHide1Click);
    c.Method("btnShow2Click", &TfrmDemo471::btnShow2Click);
    c.Method("btnHide2Click", &TfrmDemo471::btnHide2Click);
    c.Method("Timer1Timer", &TfrmDemo471::Timer1Timer);
    c.Method("qelBusy1FormClose", &TfrmDemo471::qelBusy1FormClose);
})
QEL_IMPLEMENT_CLASS(TfrmDemo540, [](auto& c) {
    c.Method("btnExecuteClick", &TfrmDemo540::btnExecuteClick);
    c.Method("btnResetClick", &TfrmDemo540::btnResetClick);
    c.Method("qelMessageDlg1Checked", &TfrmDemo540::qelMessageDlg1Checked);
})
QEL_IMPLEMENT_CLASS(TfrmDemo541, [](auto& c) { c.Method("btnExecuteClick", &TfrmDemo541::btnExecuteClick); })

namespace {
// A component of the main window by name (the splash and tips live there).
template <typename T>
T* MainWindowComponent(const char* name) {
    // Returns null when there is no application, no main form yet, or no component of that name
    // and type; the click handlers then do nothing.
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    return main ? dynamic_cast<T*>(main->FindComponent(name)) : nullptr;
}
} // namespace

void TfrmDemo440::AfterStreaming() {
    TfrmSub::AfterStreaming();
    btnShowSplash = dynamic_cast<TButton*>(FindComponent("btnShowSplash"));
}

void TfrmDemo440::btnShowSplashClick(TObject*) {
    if (auto* splash = MainWindowComponent<TqelSplash>("qelSplash1")) splash->Show();
}

void TfrmDemo441::AfterStreaming() {
    TfrmSub::AfterStreaming();
    btnExecuteTips = dynamic_cast<TButton*>(FindComponent("btnExecuteTips"));
}

void TfrmDemo441::btnExecuteTipsClick(TObject*) {
    if (auto* tips = MainWindowComponent<TqelWelcomeTips>("qelWelcomeTips1")) tips->Show();
}

namespace {
// A short falling chime (8-bit mono PCM at 11025 Hz) for the wave component of the busy page.
std::string ChimeWave() {
    // A third of a second: 11025 / 3 = 3675 samples, one byte each.
    constexpr uint32_t rate = 11025, samples = rate / 3;
    std::string w = "RIFF";
    // Fields are written little-endian, as the RIFF format requires, with the lowest byte first.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        w.push_back(static_cast<char>(v & 0xFF));
        w.push_back(static_cast<char>(v >> 8));
    };
    // The RIFF size counts everything after this field: the 36 bytes up to the data, plus the
    // samples.
    u32(36 + samples);
    w += "WAVEfmt ";
    u32(16);
    // Format tag 1 (PCM) and one channel come first, then the sample rate and a byte rate equal to
    // it, since a frame is one byte; block align 1 and 8 bits per sample follow.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    w += "data";
    u32(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        // A square wave whose period grows, fading out.
        const uint32_t period = 12 + i / 400;
        // The amplitude falls linearly from 60 toward 0 around 128, the midpoint of unsigned 8-bit
        // samples. Example: at i 0 the period is 12, so the level flips every 6 samples between
        // 188 and 68; at the last sample the period is 21 and the half-period 10.
        const int level = static_cast<int>(60 * (samples - i) / samples);
        w.push_back(static_cast<char>(128 + ((i / (period / 2)) % 2 ? level : -level)));
    }
    return w;
}
} // namespace

void TfrmDemo471::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelBusy1 = dynamic_cast<TqelBusy*>(FindComponent("qelBusy1"));
    qelBusy2 = dynamic_cast<TqelBusy*>(FindComponent("qelBusy2"));
    qelWave1 = dynamic_cast<TqelWave*>(FindComponent("qelWave1"));
    Timer1 = dynamic_cast<TTimer*>(FindComponent("Timer1"));
    // An empty sound means the form file gave the wave component none, so the generated chime
    // takes its place; a sound from the form file is kept.
    if (qelWave1 && qelWave1->GetSound()->IsEmpty()) {
        const std::string chime = ChimeWave();
        qelWave1->GetSound()->SetData(chime.data(), chime.size());
    }
}

void TfrmDemo471::btnShow1Click(TObject*) {
    if (!qelBusy1) return;
    // Rewinds the bar to its minimum so each showing starts empty; the timer then advances it one
    // step per tick.
    qelBusy1->SetProgressPos(qelBusy1->GetProgressMin());
    qelBusy1->Show();
    if (Timer1) Timer1->SetEnabled(true);
}

void TfrmDemo471::btnHide1Click(TObject*) {
    if (qelBusy1) qelBusy1->Hide();
}

void TfrmDemo471::btnShow2Click(TObject*) {
    if (qelBusy2) qelBusy2->Show();
}

void TfrmDemo471::btnHide2Click(TObject*) {
    if (qelBusy2) qelBusy2->Hide();
}

void TfrmDemo471::Timer1Timer(TObject*) {
    if (qelBusy1) qelBusy1->StepIt();
}

// Closing the first indicator stops the stepping timer and plays the chime.
void TfrmDemo471::qelBusy1FormClose(TObject*, TCloseAction&) {
    if (Timer1) Timer1->SetEnabled(false);
    if (qelWave1) qelWave1->Play();
}

void TfrmDemo540::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelMessageDlg1 = dynamic_cast<TqelMessageDlg*>(FindComponent("qelMessageDlg1"));
}

void TfrmDemo540::btnExecuteClick(TObject*) {
    if (qelMessageDlg1) qelMessageDlg1->Execute();
}

void TfrmDemo540::btnResetClick(TObject*) {
    if (!qelMessageDlg1) return;
    // Clears both the tick and the remembered answer, so nothing stays remembered.
    qelMessageDlg1->SetChecked(false);
    qelMessageDlg1->SetCheckBoxResult(0);
}

void TfrmDemo540::qelMessageDlg1Checked(TObject*) {
    // A ticked box remembers the answer given with it; unticking forgets it.
    qelMessageDlg1->SetCheckBoxResult(qelMessageDlg1->GetChecked() ? qelMessageDlg1->ModalResult() : 0);
}

void TfrmDemo541::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelProgressDlg1 = dynamic_cast<TqelProgressDlg*>(FindComponent("qelProgressDlg1"));
}

void TfrmDemo541::btnExecuteClick(TObject*) {
    if (qelProgressDlg1) qelProgressDlg1->Execute();
}

} // namespace qel
