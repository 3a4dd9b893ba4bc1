#pragma once
// The busy indicator: a small "please wait" window while the program works, with an optional clip, caption,
// two message lines, progress bar and Cancel button, all laid out automatically. Once shown the window
// stays up at least MinDuration milliseconds (Hide closes it asynchronously), can play a sound while it is
// up and reports Cancel.
//
//   TqelBusy busy(form);
//   busy.GetAVISource()->SetCommonAVI(aviCopyFiles);
//   busy.SetMessage1("Copying files...");        // adds qbdShowMessage1
//   busy.SetProgressMax(20);                      // adds qbdShowProgress
//   busy.Show();
//   for (...) { busy.StepIt(); Application->ProcessMessages(); if (busy.Cancelled()) break; }
//   busy.Hide();
//
// The component and its window free-notify each other: a window closed by other means (Alt+F4, program
// end) is forgotten, and a window still closing when the component goes calls nothing of it.
#include <memory>
#include <string>
#include <vector>

#include "dialogs/popup_position.h"
#include "foundation/base_forms.h"
#include "platform/controls/animate.h"
#include "platform/controls/comctrls.h"
#include "platform/controls/extctrls.h"
#include "resources/persistent_memory.h"

namespace qel {

class TqelCustomWave;
class TqelBusy;

// The clip of a busy window: a common clip, or a file, resource or stored data as TqelResourceData has them.
class TqelAVISource : public TqelResourceData {
    QEL_CLASS(TqelAVISource, TqelResourceData)
    TqelAVISource() = default;
    TCommonAVI GetCommonAVI() const { return FCommonAVI; }
    // Clears the other sources.
    void SetCommonAVI(TCommonAVI v);
    bool IsEmpty() const override;
    void Clear() override;
    void Assign(TPersistent* source) override;

private:
    TCommonAVI FCommonAVI = aviNone;
};

QEL_ENUM(TqelAVIPosition, qvpTop, qvpLeft)
QEL_ENUM(TqelBusyOption, qbdShowAVI, qbdShowCaption, qbdShowMessage1, qbdShowMessage2, qbdShowProgress,
         qbdShowCancel)
using TqelBusyOptions = Set<TqelBusyOption>;

// The private message the busy window posts to itself once activated.
inline constexpr UINT WM_QEL_BUSYACTIVATED = 0x7002;

class TqelsfBusy : public TqelForm {
    QEL_CLASS(TqelsfBusy, TqelForm)
    explicit TqelsfBusy(TComponent* owner);
    ~TqelsfBusy() override;

    TBevel* bvlBorder = nullptr;
    TAnimate* Animate = nullptr;
    TLabel* lblMessage1 = nullptr;
    TLabel* lblMessage2 = nullptr;
    TLabel* lblCheckCaptionSize = nullptr;
    TProgressBar* ProgressBar = nullptr;
    TButton* btnCancel = nullptr;

    // What the busy component hands over.
    void SetBusy(TqelBusy* busy) { FBusy = busy; }
    TqelBusy* Busy() const { return FBusy; }
    void SetActivationHandler(TNotifyEvent handler) { FActivated = handler; }
    void SetCloseHandler(TCloseEvent handler) { FCloseHandler = handler; }
    void SetSound(TqelCustomWave* sound);
    TqelCustomWave* Sound() const { return FSound; }
    // The clock time before which closing waits.
    void SetDeadline(uint64_t when) { FDeadline = when; }
    uint64_t Deadline() const { return FDeadline; }
    // Forgets the busy component and its handlers, and stops and forgets the sound.
    void Detach();
    void Dispatch(TMessage& message) override;

protected:
    void Activate() override;
    void DoClose(TCloseAction& action) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void CancelButtonClick(TObject* sender);
    TqelBusy* FBusy = nullptr;
    TNotifyEvent FActivated;
    uint64_t FDeadline = 0;
    TCloseEvent FCloseHandler;
    TqelCustomWave* FSound = nullptr;
    bool* FAlive = nullptr; // set by a close wait running on this window
};

class TqelBusy : public TComponent {
    QEL_CLASS(TqelBusy, TComponent)
    explicit TqelBusy(TComponent* owner);
    ~TqelBusy() override;

    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    TqelAVIPosition GetAVIPosition() const { return FAVIPosition; }
    void SetAVIPosition(TqelAVIPosition v) { FAVIPosition = v; }
    TqelAVISource* GetAVISource() const { return FAVISource.get(); }
    void SetAVISource(TqelAVISource* v) { FAVISource->Assign(v); }
    bool GetAVITransparent() const { return FAVITransparent; }
    void SetAVITransparent(bool v) { FAVITransparent = v; }
    const std::string& GetCaption() const { return FCaption; }
    void SetCaption(std::string v);
    TColor GetDlgColor() const { return FDlgColor; }
    void SetDlgColor(TColor v);
    int GetDlgLeft() const { return FDlgLeft; }
    void SetDlgLeft(int v);
    int GetDlgTop() const { return FDlgTop; }
    void SetDlgTop(int v);
    int GetDlgWidth() const { return FDlgWidth; }
    void SetDlgWidth(int v) { FDlgWidth = v; }
    int GetDlgHeight() const { return FDlgHeight; }
    // Turns AutoSize off (not while the component is being read).
    void SetDlgHeight(int v);
    TqelPopupPosition GetDlgPosition() const { return FDlgPosition; }
    void SetDlgPosition(TqelPopupPosition v);
    const std::string& GetMessage1() const { return FMessage1; }
    void SetMessage1(std::string v);
    TFont* GetMessage1Font() const { return FMessage1Font.get(); }
    void SetMessage1Font(TFont* v);
    const std::string& GetMessage2() const { return FMessage2; }
    void SetMessage2(std::string v);
    TFont* GetMessage2Font() const { return FMessage2Font.get(); }
    void SetMessage2Font(TFont* v);
    bool IsMessage1FontStored() const;
    bool IsMessage2FontStored() const;
    uint16_t GetMinDuration() const { return FMinDuration; }
    void SetMinDuration(uint16_t v) { FMinDuration = v; }
    TqelBusyOptions GetOptions() const { return FOptions; }
    void SetOptions(TqelBusyOptions v) { FOptions = v; }
    int GetProgressMin() const { return FProgressMin; }
    void SetProgressMin(int v);
    int GetProgressMax() const { return FProgressMax; }
    void SetProgressMax(int v);
    int GetProgressPos() const { return FProgressPos; }
    void SetProgressPos(int v);
    int GetProgressStep() const { return FProgressStep; }
    void SetProgressStep(int v);
    TqelCustomWave* GetSound() const { return FSound; }
    void SetSound(TqelCustomWave* v);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) { FWordWrap = v; }
    TCloseEvent GetOnFormClose() const { return FOnFormClose; }
    void SetOnFormClose(TCloseEvent v);

    QEL_EVENT(TNotifyEvent, OnCancel)
    QEL_EVENT(TNotifyEvent, OnFormActivate)
    QEL_EVENT(TNotifyEvent, OnFormCreate)
    QEL_EVENT(TNotifyEvent, OnFormShow)
    QEL_EVENT(TNotifyEvent, OnStartAVI)

    bool Cancelled() const { return FCancelled; }
    TqelsfBusy* Window() const { return FWindow; }

    virtual void CancelClick(TObject* sender);
    virtual void CreateDialog();
    virtual void DialogActivated(TObject* sender);
    virtual void DialogShown(TObject* sender);
    virtual void Show();
    virtual int ShowModal();
    // Closes the window asynchronously and forgets it.
    void Hide();
    void StepIt();
    void CenterOnForm(TCustomForm* form);
    // The caption's width in the system's caption font (0 without caption or border).
    int MeasureCaption();
    void Notification(TComponent* component, TOperation operation) override;

private:
    void LoadClip();
    void Layout();
    void LayoutAutoTop();
    void LayoutAutoLeft();
    void LayoutFixed();
    void FitLabel(TLabel* label, int left, int top, int width);
    void ForgetWindow();

    bool FAutoSize = true;
    TqelAVIPosition FAVIPosition = qvpTop;
    std::unique_ptr<TqelAVISource> FAVISource;
    bool FAVITransparent = true;
    std::string FCaption;
    TColor FDlgColor = clBtnFace;
    int FDlgLeft = 0, FDlgTop = 0, FDlgWidth = 0, FDlgHeight = 0;
    TqelPopupPosition FDlgPosition = qppScreenCenter;
    std::string FMessage1, FMessage2;
    std::unique_ptr<TFont> FMessage1Font, FMessage2Font;
    uint16_t FMinDuration = 2000;
    TqelBusyOptions FOptions{qbdShowAVI, qbdShowCaption};
    int FProgressMin = 0, FProgressMax = 100, FProgressPos = 0, FProgressStep = 10;
    TqelCustomWave* FSound = nullptr;
    bool FWordWrap = true;
    TCloseEvent FOnFormClose;
    bool FCancelled = false;
    TqelsfBusy* FWindow = nullptr;
    std::vector<TqelsfBusy*> FClosing; // forgotten windows still waiting out their minimum time
};

} // namespace qel
