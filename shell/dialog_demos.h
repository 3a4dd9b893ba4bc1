#pragma once
// The "Forms && Dialogs" demonstrations of the splash, the welcome tips, the busy indicators and the
// message and progress dialogs.
#include "dialogs/busy.h"
#include "dialogs/message_dialog.h"
#include "resources/wave_sound.h"
#include "shell/demo_forms.h"

namespace qel {

// Shows the main window's start-up splash again.
class TfrmDemo440 : public TfrmSub {
    QEL_CLASS(TfrmDemo440, TfrmSub)
    using TfrmSub::TfrmSub;
    TButton* btnShowSplash = nullptr;
    void btnShowSplashClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

// Shows the main window's welcome tips.
class TfrmDemo441 : public TfrmSub {
    QEL_CLASS(TfrmDemo441, TfrmSub)
    using TfrmSub::TfrmSub;
    TButton* btnExecuteTips = nullptr;
    void btnExecuteTipsClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

// Two busy indicators: the first with a progress bar stepped by a timer, the second with its clip on the
// left; a sound plays when the first one closes.
class TfrmDemo471 : public TfrmSub {
    QEL_CLASS(TfrmDemo471, TfrmSub)
    using TfrmSub::TfrmSub;
    TqelBusy* qelBusy1 = nullptr;
    TqelBusy* qelBusy2 = nullptr;
    TqelWave* qelWave1 = nullptr;
    TTimer* Timer1 = nullptr;
    void btnShow1Click(TObject* Sender);
    void btnHide1Click(TObject* Sender);
    void btnShow2Click(TObject* Sender);
    void btnHide2Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void qelBusy1FormClose(TObject* Sender, TCloseAction& Action);

protected:
    void AfterStreaming() override;
};

// A message dialog whose check box answer is remembered until reset.
class TfrmDemo540 : public TfrmSub {
    QEL_CLASS(TfrmDemo540, TfrmSub)
    using TfrmSub::TfrmSub;
    TqelMessageDlg* qelMessageDlg1 = nullptr;
    void btnExecuteClick(TObject* Sender);
    void btnResetClick(TObject* Sender);
    void qelMessageDlg1Checked(TObject* Sender);

protected:
    void AfterStreaming() override;
};

// A progress dialog counting down a fire drill.
class TfrmDemo541 : public TfrmSub {
    QEL_CLASS(TfrmDemo541, TfrmSub)
    using TfrmSub::TfrmSub;
    TqelProgressDlg* qelProgressDlg1 = nullptr;
    void btnExecuteClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

} // namespace qel
