#pragma once
// Message and progress dialogs built at run time: a standard-looking message box with custom button
// captions, icon, font and caption, a "don't ask again" check box whose remembered answer skips the
// dialog, and a choice of position. The progress dialog counts a number up or down on a timer, shows
// it in the message ("%d") and on a progress bar, and ends with the result -8 when the count runs out.
//
//   TqelMessageDlg dlg(form);
//   dlg.SetButtons({mbYes, mbNo, mbCancel});
//   dlg.GetButtonCaptions()->SetText("Definitely\nProbably\nNot sure");
//   dlg.GetMessage()->SetText("Save the changes?");
//   if (dlg.Execute() == mrYes) ...
//
//   TqelProgressDlg count(form);                     // 60, 59, ... 0, then -8 and OnTimeout
//   count.GetMessage()->SetText("Closing in %d seconds");
//   count.Execute();
//
// Every Execute builds a fresh form, shows it modally and frees it.
#include <array>
#include <memory>
#include <string>

#include "dialogs/popup_position.h"
#include "platform/controls/comctrls.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"

namespace qel {

class TqelCheckBox;

// The result a progress dialog ends with when its count runs out.
inline constexpr int mrTimeout = -8;

class TqelCustomDlg : public TComponent {
    QEL_CLASS(TqelCustomDlg, TComponent)
    explicit TqelCustomDlg(TComponent* owner);
    ~TqelCustomDlg() override;

    TMsgDlgButtons GetButtons() const { return FButtons; }
    void SetButtons(TMsgDlgButtons v) { FButtons = v; }
    TStrings* GetButtonCaptions() const { return FButtonCaptions.get(); }
    void SetButtonCaptions(TStrings* v) { FButtonCaptions->Assign(v); }
    const std::string& GetCaption() const { return FCaption; }
    void SetCaption(std::string v) { FCaption = std::move(v); }
    const std::string& GetCheckBoxCaption() const { return FCheckBoxCaption; }
    void SetCheckBoxCaption(std::string v) { FCheckBoxCaption = std::move(v); }
    bool GetCheckBoxVisible() const { return FCheckBoxVisible; }
    void SetCheckBoxVisible(bool v) { FCheckBoxVisible = v; }
    bool GetChecked() const { return FChecked; }
    void SetChecked(bool v) { FChecked = v; }
    int GetCheckBoxResult() const { return FCheckBoxResult; }
    void SetCheckBoxResult(int v) { FCheckBoxResult = v; }
    int GetDlgLeft() const { return FDlgLeft; }
    void SetDlgLeft(int v);
    int GetDlgTop() const { return FDlgTop; }
    void SetDlgTop(int v);
    TqelPopupPosition GetDlgPosition() const { return FDlgPosition; }
    void SetDlgPosition(TqelPopupPosition v);
    TMsgDlgType GetDlgType() const { return FDlgType; }
    void SetDlgType(TMsgDlgType v) { FDlgType = v; }
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* v) { FFont->Assign(v); }
    // Stored only when it differs from the system's message font.
    bool IsFontStored() const;
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int v) { FHelpContext = v; }
    TIcon* GetIcon() const { return FIcon.get(); }
    void SetIcon(TIcon* v) { FIcon->Assign(v); }
    TStrings* GetMessage() const { return FMessage.get(); }
    void SetMessage(TStrings* v) { FMessage->Assign(v); }

    // The result of the last execution (0 while none).
    int ModalResult() const { return FModalResult; }
    // The dialog form while an execution runs (nullptr otherwise), and its parts.
    TForm* Form() const { return FForm; }
    TLabel* MessageLabel() const { return FMessageLabel; }
    TqelCheckBox* CheckBox() const { return FCheckBox; }

    int Execute();
    void PositionForm();
    void Assign(TPersistent* source) override;

    QEL_EVENT(TNotifyEvent, OnClose)
    QEL_EVENT(TNotifyEvent, OnShow)
    QEL_EVENT(TNotifyEvent, OnChecked)

    // The metrics of the current (or last) build, in pixels.
    struct TMetrics {
        int HorzMargin = 0, VertMargin = 0, HorzSpacing = 0, VertSpacing = 0;
        int ButtonWidth = 0, ButtonHeight = 0, ButtonSpacing = 0, ButtonCount = 0, ButtonGroupWidth = 0;
        int NextRow = 0, TextWidth = 0, TextHeight = 0, IconWidth = 0, IconHeight = 0;
    };
    const TMetrics& Metrics() const { return FMetrics; }
    // The cached measured width of a button kind (0 = not measured yet).
    int CachedButtonWidth(TMsgDlgBtn b) const { return FButtonWidths[static_cast<size_t>(b)]; }

protected:
    virtual void BuildForm();
    virtual int DoExecute();
    virtual void DoShow(TObject* sender);
    virtual void DoClose(TObject* sender);
    // The message lines joined with line breaks, without the last one.
    std::string MessageText() const;
    // The text the message area is measured for: the message as it will be shown at its widest.
    virtual std::string MeasuredMessageText() const { return MessageText(); }
    void HelpClick(TObject* sender);
    void ClearButtonWidths(TObject* sender = nullptr);
    void FreeForm();

    TMsgDlgButtons FButtons{mbOK, mbCancel};
    std::unique_ptr<TStringList> FButtonCaptions;
    std::string FCaption;
    std::string FCheckBoxCaption;
    bool FCheckBoxVisible = false;
    bool FChecked = false;
    int FCheckBoxResult = 0;
    int FDlgLeft = -1;
    int FDlgTop = -1;
    TqelPopupPosition FDlgPosition = qppScreenCenter;
    TMsgDlgType FDlgType = mtWarning;
    std::unique_ptr<TFont> FFont;
    int FHelpContext = 0;
    std::unique_ptr<TIcon> FIcon;
    std::unique_ptr<TStringList> FMessage;
    int FModalResult = 0;
    TForm* FForm = nullptr;
    TLabel* FMessageLabel = nullptr;
    TqelCheckBox* FCheckBox = nullptr;
    bool FShowChecked = false;
    std::array<int, 11> FButtonWidths{};
    TMetrics FMetrics;
};

class TqelMessageDlg : public TqelCustomDlg {
    QEL_CLASS(TqelMessageDlg, TqelCustomDlg)
    using TqelCustomDlg::TqelCustomDlg;
};

class TqelProgressDlg : public TqelMessageDlg {
    QEL_CLASS(TqelProgressDlg, TqelMessageDlg)
    explicit TqelProgressDlg(TComponent* owner);

    bool GetProgressBarVisible() const { return FProgressBarVisible; }
    void SetProgressBarVisible(bool v) { FProgressBarVisible = v; }
    int GetMin() const { return FMin; }
    void SetMin(int v) { FMin = v; }
    int GetMax() const { return FMax; }
    void SetMax(int v) { FMax = v; }
    int GetStep() const { return FStep; }
    void SetStep(int v) { FStep = v; }
    uint32_t GetTimerInterval() const { return FTimerInterval; }
    void SetTimerInterval(uint32_t v) { FTimerInterval = v; }
    void Assign(TPersistent* source) override;

    // The current count, the timer and the bar while a dialog is up.
    int Count() const { return FCount; }
    TTimer* Timer() const { return FTimer; }
    TProgressBar* ProgressBar() const { return FProgressBar; }
    // The message with the count in it; a message whose "%" codes do not fit one integer shows as it is.
    std::string FormattedMessage() const;

    QEL_EVENT(TNotifyEvent, OnTimer)
    QEL_EVENT(TNotifyEvent, OnTimeout)

protected:
    void BuildForm() override;
    int DoExecute() override;
    void DoShow(TObject* sender) override;
    void DoClose(TObject* sender) override;
    void TimerTick(TObject* sender);
    // Measured with the count at the end of its range that gives the longer text, so that no count
    // shown later wraps out of the message area.
    std::string MeasuredMessageText() const override;
    std::string MessageWithCount(int count) const;

    bool FProgressBarVisible = true;
    int FMin = 0;
    int FMax = 60;
    int FStep = -1;
    uint32_t FTimerInterval = 1000;
    int FCount = 0;
    TTimer* FTimer = nullptr;
    TProgressBar* FProgressBar = nullptr;
};

} // namespace qel
