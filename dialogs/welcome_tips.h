#pragma once
// The welcome tips: a dialog with a greeting, a "tip of the day" taken in turn from an ini file, help
// buttons, a check box that asks to show the dialog again at the next start (remembered in the ini file)
// and an optional progress bar for a loading phase.
//
//   auto* tips = new TqelWelcomeTips(mainForm);
//   tips->SetIniLocal(true);
//   tips->SetIniFileName("tips.ini");   // [TIPS] ShowOnStartup, NextTip; [TIP TEXT] Tip1, Tip2, ...
//   tips->Execute();                     // shows the dialog when the ini file says so
//
// Every text but the tip heading has "#AppTitle#" replaced by the application's title. TqelsfTip is the
// dialog, created through the form factory so a program may substitute it.
#include <memory>
#include <string>

#include "foundation/base_forms.h"
#include "platform/controls/comctrls.h"
#include "platform/controls/extctrls.h"
#include "platform/core/inifiles.h"

namespace qel {

class TqelCheckBox;
class TqelsfTip;

QEL_ENUM(TqelTipButton, qtbNextTip, qtbHelpContents, qtbHelpWhatsNew, qtbClose)
using TqelTipButtons = Set<TqelTipButton>;

using TqelShowDialogEvent = TEvent<void(TObject* Sender, bool& ShowDialog)>;
using TqelGetTipEvent = TEvent<void(TObject* Sender, int& TipIndex, std::string& TipText)>;

// "#AppTitle#" (exact case) replaced by the application's title.
std::string ReplaceAppTitle(const std::string& text);

class TqelCustomWelcomeTips : public TComponent {
    QEL_CLASS(TqelCustomWelcomeTips, TComponent)
    explicit TqelCustomWelcomeTips(TComponent* owner);
    ~TqelCustomWelcomeTips() override;

    bool GetAutoShow() const { return FAutoShow; }
    void SetAutoShow(bool v) { FAutoShow = v; }
    const std::string& GetCaption() const { return FCaption; }
    void SetCaption(std::string v) { FCaption = std::move(v); }
    TStrings* GetCaptionGreeting() const { return FCaptionGreeting.get(); }
    void SetCaptionGreeting(TStrings* v) { FCaptionGreeting->Assign(v); }
    const std::string& GetCaptionProgress() const { return FCaptionProgress; }
    void SetCaptionProgress(std::string v);
    const std::string& GetCaptionShowNext() const { return FCaptionShowNext; }
    void SetCaptionShowNext(std::string v) { FCaptionShowNext = std::move(v); }
    const std::string& GetCaptionTip() const { return FCaptionTip; }
    void SetCaptionTip(std::string v) { FCaptionTip = std::move(v); }
    int GetHelpContents() const { return FHelpContents; }
    void SetHelpContents(int v) { FHelpContents = v; }
    int GetHelpWhatsNew() const { return FHelpWhatsNew; }
    void SetHelpWhatsNew(int v) { FHelpWhatsNew = v; }
    int GetProgressMin() const { return FProgressMin; }
    void SetProgressMin(int v);
    int GetProgressMax() const { return FProgressMax; }
    void SetProgressMax(int v);
    int GetProgressPos() const { return FProgressPos; }
    void SetProgressPos(int v);
    int GetProgressStep() const { return FProgressStep; }
    void SetProgressStep(int v);
    bool GetShowProgress() const { return FShowProgress; }
    void SetShowProgress(bool v);
    bool GetShowModal() const { return FShowModal; }
    void SetShowModal(bool v) { FShowModal = v; }
    bool GetStayOnTop() const { return FStayOnTop; }
    void SetStayOnTop(bool v) { FStayOnTop = v; }
    TqelTipButtons GetVisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(TqelTipButtons v) { FVisibleButtons = v; }

    // Whether the dialog is to be shown at start, and storing that setting.
    virtual bool GetShowDialog() = 0;
    virtual void SetShowDialog(bool showDialog) = 0;
    // Creates and shows the dialog.
    virtual void Show();
    // The dialog tells its owner that it is being destroyed.
    virtual void DialogDestroyed();
    // Show when GetShowDialog says so.
    virtual void Execute();
    // The next tip.
    virtual void GetTip(std::string& tipText) = 0;

    // The live dialog (nullptr when none, or while it is being destroyed).
    TqelsfTip* Dialog() const;

protected:
    void Loaded() override;
    bool FAutoShow = true;
    std::string FCaption = "Welcome";
    std::unique_ptr<TStringList> FCaptionGreeting;
    std::string FCaptionProgress = "Please wait while #AppTitle# loads ...";
    std::string FCaptionShowNext = "&Show this Welcome Screen the next time you start #AppTitle#";
    std::string FCaptionTip = "Did you know...";
    int FHelpContents = 0;
    int FHelpWhatsNew = 0;
    int FProgressMin = 0;
    int FProgressMax = 100;
    int FProgressPos = 0;
    int FProgressStep = 10;
    bool FShowProgress = false;
    bool FShowModal = false;
    bool FStayOnTop = true;
    TqelTipButtons FVisibleButtons{qtbNextTip, qtbClose};
    TqelsfTip* FDialog = nullptr;
};

class TqelWelcomeTips : public TqelCustomWelcomeTips {
    QEL_CLASS(TqelWelcomeTips, TqelCustomWelcomeTips)
    explicit TqelWelcomeTips(TComponent* owner);
    ~TqelWelcomeTips() override;

    bool GetIniLocal() const { return FIniLocal; }
    void SetIniLocal(bool v) { FIniLocal = v; }
    const std::string& GetIniFileName() const { return FIniFileName; }
    void SetIniFileName(std::string v) { FIniFileName = std::move(v); }
    const std::string& GetSharedTipFileName() const { return FSharedTipFileName; }
    void SetSharedTipFileName(std::string v) { FSharedTipFileName = std::move(v); }
    // When set, nothing is written to the ini file and the stored tip number is not read.
    bool IniReadOnly = false;
    // The current tip number.
    int TipIndex = 0;

    bool GetShowDialog() override;
    void SetShowDialog(bool showDialog) override;
    void Show() override;
    void DialogDestroyed() override;
    void GetTip(std::string& tipText) override;

    // Opens the ini file and the shared tip file (closing both first); a missing file is reported once per
    // showing of the dialog.
    void OpenIniFiles();
    void CloseIniFiles();
    TIniFile* IniFile() const { return FIniFile.get(); }
    TIniFile* SharedTipFile() const { return FSharedTipFile.get(); }
    // The ini file's full name as OpenIniFiles uses it.
    std::string IniPath() const;

    QEL_EVENT(TqelShowDialogEvent, OnGetShow)
    QEL_EVENT(TqelShowDialogEvent, OnSetShow)
    QEL_EVENT(TqelGetTipEvent, OnGetTip)

private:
    void Warn(const std::string& text);
    bool FIniLocal = false;
    std::string FIniFileName;
    std::string FSharedTipFileName;
    std::unique_ptr<TIniFile> FIniFile;
    std::unique_ptr<TIniFile> FSharedTipFile;
    bool FFilesOpen = false; // OpenIniFiles ran and CloseIniFiles did not yet
    bool FWarned = false;    // a missing file was reported during this showing
};

class TqelsfTip : public TqelForm {
    QEL_CLASS(TqelsfTip, TqelForm)
    // Exception "This component must be owned by TqelCustomWelcomeTips" for any other owner.
    explicit TqelsfTip(TComponent* owner);
    ~TqelsfTip() override;

    TPanel* pnlTop = nullptr;
    TLabel* lblGreeting = nullptr;
    TPanel* pnlCenter = nullptr;
    TPanel* pnlInfo = nullptr;
    TImage* imgBulb = nullptr;
    TLabel* lblDidYouKnow = nullptr;
    TLabel* lblTip = nullptr;
    TButton* btnNext = nullptr;
    TButton* btnHelp = nullptr;
    TButton* btnWhatsNew = nullptr;
    TBevel* bvlButtons = nullptr;
    TPanel* pnlBottom = nullptr;
    TButton* btnClose = nullptr;
    TqelCheckBox* chkShowNext = nullptr;
    TPanel* pnlProgress = nullptr;
    TProgressBar* ProgressBar = nullptr;
    TLabel* lblProgress = nullptr;

    // Panel heights from the greeting and the check box; the client height follows.
    virtual void UpdateLayout();

protected:
    void DoShow() override;
    void DoClose(TCloseAction& action) override;

private:
    friend class TqelCustomWelcomeTips;
    friend class TqelWelcomeTips;
    void NextClick(TObject* sender);
    void HelpClick(TObject* sender);
    void CloseClick(TObject* sender);
    void ShowNextClick(TObject* sender);
    TqelCustomWelcomeTips* FTips = nullptr;
};

} // namespace qel
