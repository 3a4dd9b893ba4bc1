/*
 * Shows a picture in a popup window for a set time and animates that window in and out.
 * TqelSplash::Show creates a TqelsfSplash through the form factory, copies the component's options
 * into it, picks the picture, sizes the window and shows it. The window's OnShow and OnHide run
 * the two TqelAnimateWin animations and raise the component's own events. The window closes on its
 * timer or on a click and asks to be freed; WindowHide and Notification both clear FWindow.
 * ShapeForm and the animation effects limit each other through SetShapeForm and AnimationChanged.
 */
#include "dialogs/splash.h"

#include "foundation/form_factory.h"
#include "foundation/graphics_helpers.h"
#include "layout/shape_form.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/strutils.h"
#include "platform/windows/animate_window.h"

namespace qel {

// The defaults equal the header's field initialisers, so only changed values are written. Effect
// is read before Horz and Vert, and the setters skip their consistency rules while the owner
// loads, so a stored combination comes back as it was written.
QEL_IMPLEMENT_CLASS(TqelAnimateWin, [](auto& c) {
    c.Property("Duration", &TqelAnimateWin::GetDuration, &TqelAnimateWin::SetDuration).Default(uint16_t{200});
    c.Property("Effect", &TqelAnimateWin::GetEffect, &TqelAnimateWin::SetEffect).Default(qweNone);
    c.Property("Horz", &TqelAnimateWin::GetHorz, &TqelAnimateWin::SetHorz).Default(qwdNone);
    c.Property("Vert", &TqelAnimateWin::GetVert, &TqelAnimateWin::SetVert).Default(qwdNone);
})

QEL_IMPLEMENT_CLASS(TqelsfSplash)

QEL_IMPLEMENT_CLASS(TqelSplash, [](auto& c) {
    using S = TqelSplash;
    c.Property("AllowLocalBmp", &S::GetAllowLocalBmp, &S::SetAllowLocalBmp).Default(true);
    // Both animations are read into the component's own instances, because the setters assign
    // instead of replacing the pointer.
    c.Object("AnimateShow", &S::GetAnimateShow, &S::SetAnimateShow);
    c.Object("AnimateHide", &S::GetAnimateHide, &S::SetAnimateHide);
    c.Property("BevelWidth", &S::GetBevelWidth, &S::SetBevelWidth).Default(uint16_t{5});
    c.Property("Duration", &S::GetDuration, &S::SetDuration).Default(uint16_t{5000});
    c.Property("HideOnClick", &S::GetHideOnClick, &S::SetHideOnClick).Default(true);
    c.Object("Picture", &S::GetPicture, &S::SetPicture);
    c.Object("PictureVGA", &S::GetPictureVGA, &S::SetPictureVGA);
    // Read after both animations: when it is true, SetShapeForm turns any roll, slide or centre
    // effect already read into a blend.
    c.Property("ShapeForm", &S::GetShapeForm, &S::SetShapeForm).Default(false);
    c.Property("ShapeTolerance", &S::GetShapeTolerance, &S::SetShapeTolerance).Default(TColor(0x101010));
    c.Property("ShowModal", &S::GetShowModal, &S::SetShowModal).Default(false);
    c.Property("StayOnTop", &S::GetStayOnTop, &S::SetStayOnTop).Default(true);
    c.Event("OnHide", &S::GetOnHide, &S::SetOnHide);
    c.Event("OnShow", &S::GetOnShow, &S::SetOnShow);
    // Read after the pictures and options: its setter shows the splash while the owner is being read.
    c.Property("AutoShow", &S::GetAutoShow, &S::SetAutoShow).Stored(true);
    c.Property("AutoShowOnDestroy", &S::GetAutoShowOnDestroy, &S::SetAutoShowOnDestroy).Default(false);
})

namespace {
// Runs during static initialisation, so the splash window class is known to the form factory
// before any Show asks the factory for it.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelsfSplash::StaticClass());
    return true;
}();

// The effects that clash with a shaped window: SetShapeForm turns them into blends, and
// AnimationChanged turns shaping off when one of them is chosen.
bool IsRollSlideOrCenter(TqelAnimEffect e) {
    return e == qweRoll || e == qweSlide || e == qweCenter;
}
// `p` must not be null. A picture counts only when it holds a graphic that is not empty.
bool HasGraphic(const TPicture* p) {
    return p->GetGraphic() && !p->GetGraphic()->Empty();
}
} // namespace

// Parameter 0 is skipped and each other parameter must match exactly after lower-casing: "/NS"
// matches, "-nsx" does not.
bool SplashSuppressedByCommandLine() {
    for (int i = 1; i <= ParamCount(); ++i) {
        const std::string p = LowerCase(ParamStr(i));
        if (p == "-ns" || p == "/ns") return true;
    }
    return false;
}

// ---- window animation settings --------------------------------------------------------------------------

TqelAnimateWin::TqelAnimateWin(TComponent* owner) : FOwner(owner) {}

// With no owner this is false, so a free-standing animation always applies the rules in the
// setters.
bool TqelAnimateWin::OwnerLoading() const {
    return FOwner && FOwner->IsLoading();
}

void TqelAnimateWin::Changed() {
    if (FOnChange) FOnChange(this);
}

void TqelAnimateWin::SetDuration(uint16_t v) {
    if (v == FDuration) return;
    FDuration = v;
    Changed();
}

// Choosing qweSlide or qweRoll when neither direction is set adds a horizontal positive direction;
// for example a slide then gets AW_SLIDE plus AW_HOR_POSITIVE from Flags. Blend and centre get no
// direction.
void TqelAnimateWin::SetEffect(TqelAnimEffect v) {
    if (v == FEffect) return;
    FEffect = v;
    // While the owner is read the directions come later (or are defaults that were not written).
    if (!OwnerLoading() && (v == qweRoll || v == qweSlide) && FHorz == qwdNone && FVert == qwdNone)
        FHorz = qwdPositive;
    Changed();
}

// Clearing the last direction of a roll or slide also turns the effect off, and both changes
// produce a single change notice. SetVert follows the same rule.
void TqelAnimateWin::SetHorz(TqelAnimDirection v) {
    if (v == FHorz) return;
    FHorz = v;
    if (!OwnerLoading() && v == qwdNone && FVert == qwdNone && (FEffect == qweRoll || FEffect == qweSlide))
        FEffect = qweNone;
    Changed();
}

void TqelAnimateWin::SetVert(TqelAnimDirection v) {
    if (v == FVert) return;
    FVert = v;
    if (!OwnerLoading() && v == qwdNone && FHorz == qwdNone && (FEffect == qweRoll || FEffect == qweSlide))
        FEffect = qweNone;
    Changed();
}

// Copies the fields directly, past the setters' rules, so the source's combination is taken
// exactly, with one notice.
void TqelAnimateWin::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TqelAnimateWin*>(source)) {
        FDuration = s->FDuration;
        FEffect = s->FEffect;
        FHorz = s->FHorz;
        FVert = s->FVert;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

// Each table is indexed by the enum's order. qweRoll adds no flag because roll is AnimateWindow's
// default when slide, blend and centre are all absent. The values are distinct bits, so adding
// them equals or-ing them: hiding a slide to the left gives AW_HIDE + AW_SLIDE + AW_HOR_NEGATIVE.
DWORD TqelAnimateWin::Flags(bool hiding) const {
    static constexpr DWORD effect[] = {0, 0, AW_SLIDE, AW_BLEND, AW_CENTER};
    static constexpr DWORD horz[] = {0, AW_HOR_POSITIVE, AW_HOR_NEGATIVE};
    static constexpr DWORD vert[] = {0, AW_VER_POSITIVE, AW_VER_NEGATIVE};
    return (hiding ? DWORD{AW_HIDE} : DWORD{0}) + effect[static_cast<int>(FEffect)] +
           horz[static_cast<int>(FHorz)] + vert[static_cast<int>(FVert)];
}

// Without an effect, a form or platform support it returns false and leaves the window alone, so
// the caller shows the window the usual way.
bool TqelAnimateWin::ShowAnimated(TCustomForm* form) {
    if (FEffect == qweNone || !form || !WindowAnimationAvailable()) return false;
    const bool done = AnimateWindow(form->Handle(), FDuration, Flags(false));
    if (done) form->Invalidate();
    return done;
}

// Both the animation and the final hide need an existing handle. The explicit SW_HIDE covers the
// cases where no animation ran or it failed.
bool TqelAnimateWin::HideAnimated(TCustomForm* form) {
    if (!form) return false;
    bool done = false;
    if (FEffect != qweNone && WindowAnimationAvailable() && form->HandleAllocated())
        done = AnimateWindow(form->Handle(), FDuration, Flags(true));
    if (form->HandleAllocated()) ShowWindow(form->Handle(), SW_HIDE);
    return done;
}

// ---- the splash window -----------------------------------------------------------------------------------

TqelsfSplash::TqelsfSplash(TComponent* owner) : TqelForm(owner) {
    // Built in code: the shaping control and the panel both start hidden, and Show makes exactly
    // one of them visible. Clicks on either end up in PictureClick.
    SetBorderStyle(bsNone);
    SetBorderIcons({});
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetAutoScroll(false);
    qelShapeForm1 = new TqelShapeForm(this);
    qelShapeForm1->SetName("qelShapeForm1");
    qelShapeForm1->SetVisible(false);
    qelShapeForm1->SetParent(this);
    qelShapeForm1->SetAlign(alClient);
    qelShapeForm1->SetOnClick(TNotifyEvent(this, &TqelsfSplash::PictureClick));
    pnlSplash = new TPanel(this);
    pnlSplash->SetName("pnlSplash");
    pnlSplash->SetVisible(false);
    pnlSplash->SetParent(this);
    pnlSplash->SetAlign(alClient);
    pnlSplash->SetBevelWidth(3);
    pnlSplash->SetCaption("");
    imgSplash = new TImage(this);
    imgSplash->SetName("imgSplash");
    imgSplash->SetParent(pnlSplash);
    imgSplash->SetAlign(alClient);
    imgSplash->SetOnClick(TNotifyEvent(this, &TqelsfSplash::PictureClick));
    // Starts disabled; Show replaces the interval with the splash's duration, and StartCloseTimer
    // enables the timer.
    tmrClose = new TTimer(this);
    tmrClose->SetName("tmrClose");
    tmrClose->SetEnabled(false);
    tmrClose->SetInterval(100);
    tmrClose->SetOnTimer(TNotifyEvent(this, &TqelsfSplash::CloseTimer));
    // The shaping control takes over the window's messages as it does when read from a form file.
    qelShapeForm1->Loaded();
}

void TqelsfSplash::CreateParams(TCreateParams& params) {
    TqelForm::CreateParams(params);
    // The style is replaced outright, so the window has no caption or border bits. CS_SAVEBITS
    // lets the system restore the screen underneath when the popup goes away.
    params.Style = WS_POPUP;
    params.WindowClassStyle |= CS_SAVEBITS;
}

void TqelsfSplash::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_NCHITTEST:
        // Every press arrives as a caption press: it closes the window and never drags it.
        message.Result = HTCAPTION;
        return;
    // Because of the caption hit test above, every press comes here. The message is handled and
    // not passed on, so the default caption handling never starts.
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (FHideOnClick) Close();
        message.Result = 0;
        return;
    case WM_PRINT:
        // PaintTo asks the window itself for its frame: that request goes the usual way.
        if (FPrinting) break;
        // The flag makes the nested WM_PRINT that PaintTo sends fall through to the default
        // handling. PaintTo draws the form and its controls into the context passed in WParam,
        // which is how AnimateWindow gets its frames.
        FPrinting = true;
        PaintTo(reinterpret_cast<HDC>(message.WParam), 0, 0);
        FPrinting = false;
        message.Result = 0;
        return;
    default: break;
    }
    TqelForm::Dispatch(message);
}

// An interval of 0 (duration 0) means no automatic close. A timer that is already running is left
// alone, so Activate after DoShow does not restart the countdown.
void TqelsfSplash::StartCloseTimer() {
    if (tmrClose->GetInterval() != 0 && !tmrClose->GetEnabled()) tmrClose->SetEnabled(true);
}

void TqelsfSplash::Activate() {
    TqelForm::Activate();
    StartCloseTimer();
}

void TqelsfSplash::DoShow() {
    TqelForm::DoShow();
    // Started on showing as well: a splash that never becomes active (the program in the background)
    // still closes in time.
    StartCloseTimer();
}

void TqelsfSplash::DoClose(TCloseAction& action) {
    tmrClose->SetEnabled(false);
    // The window asks to be freed after closing; FreeNotification then tells the component, which
    // clears FWindow.
    action = caFree;
    TqelForm::DoClose(action);
}

// Disabled first, so the timer fires only once even if closing is refused.
void TqelsfSplash::CloseTimer(TObject*) {
    tmrClose->SetEnabled(false);
    Close();
}

void TqelsfSplash::PictureClick(TObject*) {
    if (FHideOnClick) Close();
}

// ---- the splash component --------------------------------------------------------------------------------

TqelSplash::TqelSplash(TComponent* owner) : TComponent(owner) {
    // The component is the owner of both animations, so their rules pause while it is being read,
    // and each change notice reaches AnimationChanged.
    FAnimateShow = std::make_unique<TqelAnimateWin>(this);
    FAnimateHide = std::make_unique<TqelAnimateWin>(this);
    FAnimateShow->SetOnChange(TNotifyEvent(this, &TqelSplash::AnimationChanged));
    FAnimateHide->SetOnChange(TNotifyEvent(this, &TqelSplash::AnimationChanged));
    FPicture = std::make_unique<TPicture>();
    FPictureVGA = std::make_unique<TPicture>();
}

TqelSplash::~TqelSplash() {
    // The exit showing needs a run time, the option set, a non-zero duration so the window closes
    // on its own, no "-ns" switch and a picture.
    if (!IsDesigning() && FAutoShowOnDestroy && FDuration != 0 && !SplashSuppressedByCommandLine() &&
        HasPicture()) {
        // Nothing may leave a destructor: a failing show is reported, not thrown.
        try {
            Show();
            WaitForWindow();
        } catch (...) {
            if (Application) Application->HandleException(this);
        }
    }
    // FWindow is cleared and the handlers are detached first, so deleting the window runs neither
    // WindowHide nor a Notification for this half-destroyed component.
    if (FWindow) {
        TqelsfSplash* w = FWindow;
        FWindow = nullptr;
        w->SetOnShow(TNotifyEvent());
        w->SetOnHide(TNotifyEvent());
        delete w;
    }
    // Detached, so no change during the members' destruction reaches AnimationChanged.
    FAnimateShow->SetOnChange(TNotifyEvent());
    FAnimateHide->SetOnChange(TNotifyEvent());
}

void TqelSplash::WaitForWindow() {
    // For example, a 5000 ms splash with two 200 ms animations waits at most about 6400 ms. The
    // loop ends once WindowHide or Notification clears FWindow.
    const uint64_t deadline =
        Clock().Milliseconds() + FDuration + FAnimateShow->GetDuration() + FAnimateHide->GetDuration() + 1000;
    while (FWindow) {
        Application->ProcessMessages();
        if (!FWindow || Clock().Milliseconds() >= deadline) break;
        // Blocks until a message or timer is due (the close timer is one), or the deadline passes.
        WaitMessageUntil(deadline);
    }
}

bool TqelSplash::HasPicture() const {
    return HasGraphic(FPicture.get()) || HasGraphic(FPictureVGA.get());
}

void TqelSplash::SetShapeForm(bool v) {
    if (v == FShapeForm) return;
    FShapeForm = v;
    // Only turning shaping on changes the animations; turning it off leaves their effects as they
    // are.
    if (v) {
        for (TqelAnimateWin* a : {FAnimateShow.get(), FAnimateHide.get()})
            if (IsRollSlideOrCenter(a->GetEffect())) a->SetEffect(qweBlend);
    }
}

// The reverse rule: a roll, slide or centre on either animation turns shaping off, set directly
// and not through SetShapeForm.
void TqelSplash::AnimationChanged(TObject*) {
    if (IsRollSlideOrCenter(FAnimateShow->GetEffect()) || IsRollSlideOrCenter(FAnimateHide->GetEffect()))
        FShapeForm = false;
}

// Outside loading the value is only recorded. During loading, Show's "Picture required" exception
// is not caught here.
void TqelSplash::SetAutoShow(bool v) {
    FAutoShow = v;
    if (v && IsLoading() && !IsDesigning() && !SplashSuppressedByCommandLine()) Show();
}

void TqelSplash::Show() {
    if (!HasPicture()) throw Exception("Picture required");
    if (FWindow) return;
    EnsureApplication();
    FWindow = static_cast<TqelsfSplash*>(FormFactory()->CreateForm(TqelsfSplash::StaticClass(), this));
    // When the window frees itself after closing, Notification clears FWindow.
    FWindow->FreeNotification(this);
    FWindow->SetOnShow(TNotifyEvent(this, &TqelSplash::WindowShow));
    FWindow->SetOnHide(TNotifyEvent(this, &TqelSplash::WindowHide));
    TqelsfSplash* w = FWindow;
    w->SetFormStyle(FStayOnTop ? fsStayOnTop : fsNormal);
    // A duration of 0 gives an interval of 0, which StartCloseTimer treats as no automatic close.
    w->tmrClose->SetInterval(FDuration);
    w->SetHideOnClick(FHideOnClick);
    w->pnlSplash->SetBevelWidth(FBevelWidth);
    TPicture* image = w->imgSplash->GetPicture();
    if (FAllowLocalBmp) {
        // The bitmap next to the program, for example prog.exe gives prog.bmp. When it loads, it
        // takes precedence over both stored pictures.
        const std::string local = ChangeFileExt(ProgramFileName(), ".bmp");
        if (FileExists(local)) {
            // An unreadable local picture is no reason to fail: the stored pictures stand in.
            try {
                image->LoadFromFile(local);
            } catch (const std::exception&) {
                image->SetGraphic(nullptr);
            }
        }
    }
    // Fallback order: on a low-colour screen the VGA picture when it has one; otherwise the main
    // picture, else the VGA one. HasPicture has already guaranteed that one of them holds a
    // graphic.
    if (!HasGraphic(image)) {
        if (IsLowColorScreen() && HasGraphic(FPictureVGA.get()))
            image->Assign(FPictureVGA.get());
        else
            image->Assign(HasGraphic(FPicture.get()) ? FPicture.get() : FPictureVGA.get());
    }
    if (FShapeForm) {
        w->qelShapeForm1->SetTolerance(FShapeTolerance);
        w->qelShapeForm1->SetPicture(image);
        w->qelShapeForm1->SetVisible(true);
    } else {
        w->pnlSplash->SetVisible(true);
    }
    // For example, a 300×200 picture with bevel 5 gives a 310×210 window; on a 1024×768 screen its
    // top-left corner is at (357, 279).
    const int width = image->GetWidth() + 2 * FBevelWidth, height = image->GetHeight() + 2 * FBevelWidth;
    w->SetPosition(poDesigned);
    // poDesigned keeps the form from repositioning the window that is centred here by hand.
    w->SetBounds((Screen->Width() - width) / 2, (Screen->Height() - height) / 2, width, height);
    if (FShowModal) {
        // A modal splash with no duration would have no timer and would block until clicked, so it
        // gets 5000 ms. ShowModal returns only once the window has closed.
        if (FDuration == 0) w->tmrClose->SetInterval(5000);
        w->ShowModal();
    } else {
        w->Show();
    }
    // Handles pending messages, including the window's first paint, before returning to the
    // caller.
    Application->ProcessMessages();
}

void TqelSplash::Hide() {
    if (FWindow) FWindow->Close();
}

void TqelSplash::WindowShow(TObject*) {
    FAnimateShow->ShowAnimated(FWindow);
    if (FOnShow) FOnShow(this);
}

void TqelSplash::WindowHide(TObject*) {
    FAnimateHide->HideAnimated(FWindow);
    if (FOnHide) FOnHide(this);
    // Cleared after the animation and the event, so a later Show creates a new window and
    // WaitForWindow stops waiting.
    FWindow = nullptr;
}

void TqelSplash::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // A second way of clearing FWindow: it covers a window that is freed without passing through
    // WindowHide.
    if (operation == opRemove && component == FWindow) FWindow = nullptr;
}

void TqelSplash::Assign(TPersistent* source) {
    auto* s = dynamic_cast<TqelSplash*>(source);
    if (!s) {
        TComponent::Assign(source);
        return;
    }
    FBevelWidth = s->FBevelWidth;
    FDuration = s->FDuration;
    FHideOnClick = s->FHideOnClick;
    FPicture->Assign(s->FPicture.get());
    FPictureVGA->Assign(s->FPictureVGA.get());
    // ShapeForm and AutoShow go through their setters so their rules run: SetAutoShow can show the
    // splash if this component is being read.
    SetShapeForm(s->FShapeForm);
    FShapeTolerance = s->FShapeTolerance;
    FShowModal = s->FShowModal;
    FStayOnTop = s->FStayOnTop;
    FOnHide = s->FOnHide;
    FOnShow = s->FOnShow;
    SetAutoShow(s->FAutoShow);
    // The animations are copied after ShapeForm; their change notices run AnimationChanged, which
    // turns shaping off again if a copied effect is a roll, slide or centre.
    FAnimateShow->Assign(s->FAnimateShow.get());
    FAnimateHide->Assign(s->FAnimateHide.get());
    FAutoShowOnDestroy = s->FAutoShowOnDestroy;
}

} // namespace qel
