#pragma once
// The splash screen: a picture in a borderless window centred on the screen for a set time, optionally
// cut to the picture's outline and faded, rolled, slid or expanded in and out with the platform's window
// animation. It can show itself while its owner form is being read (program start) and again while it is
// being destroyed (program end). The switch "-ns" or "/ns" on the command line stops both automatic
// showings.
//
//   auto* splash = new TqelSplash(mainForm);
//   splash->GetPicture()->LoadFromFile("logo.bmp");
//   splash->SetDuration(2000);                       // ms; 0 = until clicked or hidden
//   splash->GetAnimateShow()->SetEffect(qweBlend);   // TqelAnimateWin: the window animation settings
//   splash->Show();
//
// TqelsfSplash is the splash's window, created through the form factory so a program may substitute it.
#include <memory>

#include "foundation/base_forms.h"
#include "platform/controls/extctrls.h"
#include "platform/graphics/picture.h"

namespace qel {

class TqelShapeForm;

QEL_ENUM(TqelAnimEffect, qweNone, qweRoll, qweSlide, qweBlend, qweCenter)
QEL_ENUM(TqelAnimDirection, qwdNone, qwdPositive, qwdNegative)

// One window animation. Effect and directions keep each other consistent: a roll or slide always has a
// direction, and clearing its last direction turns the effect off (not while the owner is being read, so
// a stored vertical-only slide reloads as it was saved).
class TqelAnimateWin : public TPersistent {
    QEL_CLASS(TqelAnimateWin, TPersistent)
    // `owner` is the component whose loading state counts (may be null).
    explicit TqelAnimateWin(TComponent* owner = nullptr);

    uint16_t GetDuration() const { return FDuration; }
    void SetDuration(uint16_t v);
    TqelAnimEffect GetEffect() const { return FEffect; }
    void SetEffect(TqelAnimEffect v);
    TqelAnimDirection GetHorz() const { return FHorz; }
    void SetHorz(TqelAnimDirection v);
    TqelAnimDirection GetVert() const { return FVert; }
    void SetVert(TqelAnimDirection v);
    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent v) { FOnChange = v; }

    // The AnimateWindow flags for showing or hiding.
    DWORD Flags(bool hiding) const;
    // Runs the animation on the form's window; true when the window was animated (then invalidated).
    bool ShowAnimated(TCustomForm* form);
    // Runs the hiding animation, then hides the window whatever the result.
    bool HideAnimated(TCustomForm* form);
    void Assign(TPersistent* source) override;
    TPersistent* GetOwner() const override { return FOwner; }

private:
    void Changed();
    bool OwnerLoading() const;
    TComponent* FOwner;
    uint16_t FDuration = 200;
    TqelAnimEffect FEffect = qweNone;
    TqelAnimDirection FHorz = qwdNone;
    TqelAnimDirection FVert = qwdNone;
    TNotifyEvent FOnChange;
};

// The splash window: a borderless popup that every press closes (when set to) and nothing drags.
class TqelsfSplash : public TqelForm {
    QEL_CLASS(TqelsfSplash, TqelForm)
    explicit TqelsfSplash(TComponent* owner);

    TqelShapeForm* qelShapeForm1 = nullptr;
    TPanel* pnlSplash = nullptr;
    TImage* imgSplash = nullptr;
    TTimer* tmrClose = nullptr;

    bool GetHideOnClick() const { return FHideOnClick; }
    void SetHideOnClick(bool v) { FHideOnClick = v; }
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Activate() override;
    void DoShow() override;
    void DoClose(TCloseAction& action) override;

private:
    void CloseTimer(TObject* sender);
    void PictureClick(TObject* sender);
    void StartCloseTimer();
    bool FHideOnClick = true;
    bool FPrinting = false;
};

class TqelSplash : public TComponent {
    QEL_CLASS(TqelSplash, TComponent)
    explicit TqelSplash(TComponent* owner);
    ~TqelSplash() override;

    bool GetAllowLocalBmp() const { return FAllowLocalBmp; }
    void SetAllowLocalBmp(bool v) { FAllowLocalBmp = v; }
    TqelAnimateWin* GetAnimateShow() const { return FAnimateShow.get(); }
    void SetAnimateShow(TqelAnimateWin* v) { FAnimateShow->Assign(v); }
    TqelAnimateWin* GetAnimateHide() const { return FAnimateHide.get(); }
    void SetAnimateHide(TqelAnimateWin* v) { FAnimateHide->Assign(v); }
    uint16_t GetBevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(uint16_t v) { FBevelWidth = v; }
    uint16_t GetDuration() const { return FDuration; }
    void SetDuration(uint16_t v) { FDuration = v; }
    bool GetHideOnClick() const { return FHideOnClick; }
    void SetHideOnClick(bool v) { FHideOnClick = v; }
    TPicture* GetPicture() const { return FPicture.get(); }
    void SetPicture(TPicture* v) { FPicture->Assign(v); }
    TPicture* GetPictureVGA() const { return FPictureVGA.get(); }
    void SetPictureVGA(TPicture* v) { FPictureVGA->Assign(v); }
    bool GetShapeForm() const { return FShapeForm; }
    // Shaped windows can only blend: rolls, slides and centre effects of both animations become blends.
    void SetShapeForm(bool v);
    TColor GetShapeTolerance() const { return FShapeTolerance; }
    void SetShapeTolerance(TColor v) { FShapeTolerance = v; }
    bool GetShowModal() const { return FShowModal; }
    void SetShowModal(bool v) { FShowModal = v; }
    bool GetStayOnTop() const { return FStayOnTop; }
    void SetStayOnTop(bool v) { FStayOnTop = v; }
    bool GetAutoShow() const { return FAutoShow; }
    // Shows the splash at once while the owner is being read (unless suppressed on the command line).
    void SetAutoShow(bool v);
    bool GetAutoShowOnDestroy() const { return FAutoShowOnDestroy; }
    void SetAutoShowOnDestroy(bool v) { FAutoShowOnDestroy = v; }

    // Creates and shows the window (nothing while one exists); Exception "Picture required" without any
    // picture.
    void Show();
    // Closes the window if there is one.
    void Hide();
    TqelsfSplash* Window() const { return FWindow; }
    void Assign(TPersistent* source) override;

    QEL_EVENT(TNotifyEvent, OnHide)
    QEL_EVENT(TNotifyEvent, OnShow)

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool HasPicture() const;
    void AnimationChanged(TObject* sender);
    void WindowShow(TObject* sender);
    void WindowHide(TObject* sender);
    // The exit showing: waits for the window to go, at most the splash's time plus its animations.
    void WaitForWindow();

    bool FAllowLocalBmp = true;
    std::unique_ptr<TqelAnimateWin> FAnimateShow;
    std::unique_ptr<TqelAnimateWin> FAnimateHide;
    uint16_t FBevelWidth = 5;
    uint16_t FDuration = 5000;
    bool FHideOnClick = true;
    std::unique_ptr<TPicture> FPicture;
    std::unique_ptr<TPicture> FPictureVGA;
    bool FShapeForm = false;
    TColor FShapeTolerance = TColor(0x101010);
    bool FShowModal = false;
    bool FStayOnTop = true;
    bool FAutoShow = true;
    bool FAutoShowOnDestroy = false;
    TqelsfSplash* FWindow = nullptr;
};

// Whether "-ns" or "/ns" (any case) is among the program's parameters.
bool SplashSuppressedByCommandLine();

} // namespace qel
