/*
 * Shows a busy dialog. TqelBusy holds the settings (clip, two messages, progress bar, cancel
 * button, sound, position and size). Show or ShowModal has the form factory build a TqelsfBusy
 * window, copy those settings into it, and lay it out in one of three ways: a fixed size,
 * automatic with the clip on top, or automatic with the clip on the left. The window calls back to
 * the component on show, activation, cancel and close, and its close waits, with messages still
 * being processed, until the minimum duration counted from the show has passed. Hide posts a close
 * and keeps the window on a closing list, so a component freed first can detach windows still
 * waiting. Free notifications on both sides clear pointers to freed objects.
 */
#include "dialogs/busy.h"

#include <algorithm>

#include "foundation/form_factory.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/windows/animate_window.h"
#include "resources/wave_sound.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelAVISource, [](auto& c) {
    // No common clip is selected by default; the clip then comes from the resource data.
    c.Property("CommonAVI", &TqelAVISource::GetCommonAVI, &TqelAVISource::SetCommonAVI).Default(aviNone);
})

QEL_IMPLEMENT_CLASS(TqelsfBusy)

QEL_IMPLEMENT_CLASS(TqelBusy, [](auto& c) {
    using B = TqelBusy;
    c.Property("AutoSize", &B::GetAutoSize, &B::SetAutoSize).Default(true);
    c.Property("AVIPosition", &B::GetAVIPosition, &B::SetAVIPosition).Default(qvpTop);
    c.Object("AVISource", &B::GetAVISource, &B::SetAVISource);
    c.Property("AVITransparent", &B::GetAVITransparent, &B::SetAVITransparent).Default(true);
    c.Property("Caption", &B::GetCaption, &B::SetCaption);
    c.Property("DlgColor", &B::GetDlgColor, &B::SetDlgColor).Default(clBtnFace);
    c.Property("DlgLeft", &B::GetDlgLeft, &B::SetDlgLeft).Default(0);
    c.Property("DlgTop", &B::GetDlgTop, &B::SetDlgTop).Default(0);
    c.Property("DlgWidth", &B::GetDlgWidth, &B::SetDlgWidth).Default(0);
    c.Property("DlgHeight", &B::GetDlgHeight, &B::SetDlgHeight).Default(0);
    c.Property("DlgPosition", &B::GetDlgPosition, &B::SetDlgPosition).Default(qppScreenCenter);
    c.Property("Message1", &B::GetMessage1, &B::SetMessage1);
    c.Object("Message1Font", &B::GetMessage1Font, &B::SetMessage1Font);
    c.Stored(&B::IsMessage1FontStored);
    c.Property("Message2", &B::GetMessage2, &B::SetMessage2);
    c.Object("Message2Font", &B::GetMessage2Font, &B::SetMessage2Font);
    c.Stored(&B::IsMessage2FontStored);
    // MinDuration is in milliseconds, because it is added to the clock's millisecond count when
    // the window is shown.
    c.Property("MinDuration", &B::GetMinDuration, &B::SetMinDuration).Default(uint16_t{2000});
    c.Property("Options", &B::GetOptions, &B::SetOptions)
        .Default(TqelBusyOptions{qbdShowAVI, qbdShowCaption});
    c.Property("ProgressMin", &B::GetProgressMin, &B::SetProgressMin).Default(0);
    c.Property("ProgressMax", &B::GetProgressMax, &B::SetProgressMax).Default(100);
    c.Property("ProgressPos", &B::GetProgressPos, &B::SetProgressPos).Default(0);
    c.Property("ProgressStep", &B::GetProgressStep, &B::SetProgressStep).Default(10);
    c.Property("Sound", &B::GetSound, &B::SetSound);
    c.Property("WordWrap", &B::GetWordWrap, &B::SetWordWrap).Default(true);
    c.Event("OnCancel", &B::GetOnCancel, &B::SetOnCancel);
    c.Event("OnFormActivate", &B::GetOnFormActivate, &B::SetOnFormActivate);
    c.Event("OnFormCreate", &B::GetOnFormCreate, &B::SetOnFormCreate);
    c.Event("OnFormClose", &B::GetOnFormClose, &B::SetOnFormClose);
    c.Event("OnFormShow", &B::GetOnFormShow, &B::SetOnFormShow);
    c.Event("OnStartAVI", &B::GetOnStartAVI, &B::SetOnStartAVI);
})

namespace {
// Registering at static initialisation lets CreateDialog ask the form factory for the window by
// its class.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelsfBusy::StaticClass());
    return true;
}();

// The margin around the content and the space between neighbouring controls, in pixels.
constexpr int kGap = 6;

// This must set the same values IsDefaultMessageFont checks; otherwise a default font would count
// as changed and be stored.
void DefaultMessageFont(TFont* f) {
    f->SetName("MS Sans Serif");
    f->SetSize(8);
    f->SetStyle({});
    f->SetColor(clWindowText);
    f->SetCharset(DEFAULT_CHARSET);
    f->SetPitch(fpDefault);
}
bool IsDefaultMessageFont(const TFont* f) {
    return f->GetName() == "MS Sans Serif" && f->GetStyle() == TFontStyles{} && f->GetSize() == 8 &&
           f->GetColor() == clWindowText && f->GetCharset() == DEFAULT_CHARSET && f->GetPitch() == fpDefault;
}
} // namespace

// ---- clip source ---------------------------------------------------------------------------------------

bool TqelAVISource::IsEmpty() const {
    // Empty only when there is no resource data and no common clip.
    return TqelResourceData::IsEmpty() && FCommonAVI == aviNone;
}

void TqelAVISource::Clear() {
    TqelResourceData::Clear();
    FCommonAVI = aviNone;
}

void TqelAVISource::SetCommonAVI(TCommonAVI v) {
    if (v == FCommonAVI) return;
    Changing();
    // A common clip replaces every other source, so the resource data is cleared before it is set.
    Clear();
    FCommonAVI = v;
    Changed();
}

void TqelAVISource::Assign(TPersistent* source) {
    // Only a source of the same class passes its common clip; the base class copies the resource
    // data.
    if (auto* s = dynamic_cast<TqelAVISource*>(source)) FCommonAVI = s->FCommonAVI;
    TqelResourceData::Assign(source);
}

// ---- the window ----------------------------------------------------------------------------------------

TqelsfBusy::TqelsfBusy(TComponent* owner) : TqelForm(owner) {
    // Every control is created hidden; CreateDialog shows only those that the options ask for.
    SetBorderStyle(bsToolWindow);
    SetBorderIcons({});
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetAutoScroll(false);
    GetFont()->SetName("MS Sans Serif");
    GetFont()->SetHeight(-11);
    bvlBorder = new TBevel(this);
    bvlBorder->SetName("bvlBorder");
    bvlBorder->SetParent(this);
    bvlBorder->SetAlign(alClient);
    bvlBorder->SetShape(bsFrame);
    bvlBorder->SetStyle(bsRaised);
    bvlBorder->SetVisible(false);
    Animate = new TAnimate(this);
    Animate->SetName("Animate");
    Animate->SetParent(this);
    Animate->SetBounds(0, 0, 272, 60);
    Animate->SetStopFrame(26);
    Animate->SetVisible(false);
    auto label = [this](const char* name) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(this);
        l->SetVisible(false);
        return l;
    };
    lblMessage1 = label("lblMessage1");
    lblMessage2 = label("lblMessage2");
    // Used only by MeasureCaption to measure the title text in the system caption font, and never
    // shown.
    lblCheckCaptionSize = label("lblCheckCaptionSize");
    ProgressBar = new TProgressBar(this);
    ProgressBar->SetName("ProgressBar");
    ProgressBar->SetParent(this);
    ProgressBar->SetBounds(0, 0, 191, 16);
    ProgressBar->SetVisible(false);
    btnCancel = new TButton(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetBounds(0, 0, 75, 25);
    btnCancel->SetCaption("Cancel");
    // Besides calling CancelButtonClick, the button responds to Enter and Esc and ends a modal
    // dialog with mrCancel.
    btnCancel->SetDefault(true);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetVisible(false);
    btnCancel->SetOnClick(TNotifyEvent(this, &TqelsfBusy::CancelButtonClick));
}

TqelsfBusy::~TqelsfBusy() {
    Destroying();
    // A DoClose that is still waiting holds a pointer to its local flag; clearing that flag tells
    // the wait the window is gone.
    if (FAlive) *FAlive = false;
    if (FSound) FSound->RemoveFreeNotification(this);
}

void TqelsfBusy::SetSound(TqelCustomWave* sound) {
    if (sound == FSound) return;
    if (FSound) FSound->RemoveFreeNotification(this);
    FSound = sound;
    if (FSound) FSound->FreeNotification(this);
}

void TqelsfBusy::Detach() {
    // Every path from the window back to the component is cut, so a window that is still closing
    // after its component was freed never calls into it.
    FBusy = nullptr;
    FActivated = TNotifyEvent();
    FCloseHandler = TCloseEvent();
    SetOnShow(TNotifyEvent());
    Animate->SetOnStart(TNotifyEvent());
    if (FSound) {
        FSound->Stop();
        SetSound(nullptr);
    }
}

void TqelsfBusy::Notification(TComponent* component, TOperation operation) {
    TqelForm::Notification(component, operation);
    if (operation == opRemove && component == FSound) FSound = nullptr;
}

void TqelsfBusy::CancelButtonClick(TObject* sender) {
    if (FBusy) FBusy->CancelClick(sender);
}

void TqelsfBusy::Activate() {
    TqelForm::Activate();
    // Open reports whether a clip could be opened; the clip plays only when it is both shown and
    // opened.
    const bool hasClip = Animate->Open();
    if (Animate->GetVisible() && hasClip) Animate->SetActive(true);
    if (FSound) FSound->Play();
    // The program's activation event runs once the window is fully up.
    if (HandleAllocated()) PostMessage(Handle(), WM_QEL_BUSYACTIVATED, 0, 0);
}

void TqelsfBusy::Dispatch(TMessage& message) {
    if (message.Msg == WM_QEL_BUSYACTIVATED) {
        if (FActivated) FActivated(this);
        return;
    }
    TqelForm::Dispatch(message);
}

void TqelsfBusy::DoClose(TCloseAction& action) {
    // The window stays its minimum time; messages keep flowing meanwhile, and the wait blocks on the
    // message queue until a message, a timer or the deadline comes.
    bool alive = true;
    // The destructor clears this local through FAlive, so the wait can tell that the window was
    // freed during ProcessMessages.
    FAlive = &alive;
    // DialogShown sets the deadline to the show time plus MinDuration. For example, with 2000 ms,
    // a close that comes 500 ms after the show waits about 1500 ms more.
    while (Clock().Milliseconds() < FDeadline) {
        Application->ProcessMessages();
        if (!alive || Application->Terminated()) break;
        WaitMessageUntil(FDeadline);
    }
    // FAlive is cleared only on this path, after the wait, while the window is known to still
    // exist.
    if (!alive) return; // freed meanwhile: nothing of it may be touched
    FAlive = nullptr;
    if (FSound) FSound->Stop();
    // The window frees itself once closed; the base close and the program's close handler may
    // change the action.
    action = caFree;
    TqelForm::DoClose(action);
    if (FCloseHandler) FCloseHandler(this, action);
}

// ---- the component -------------------------------------------------------------------------------------

TqelBusy::TqelBusy(TComponent* owner) : TComponent(owner) {
    FAVISource = std::make_unique<TqelAVISource>();
    FMessage1Font = std::make_unique<TFont>();
    FMessage2Font = std::make_unique<TFont>();
    DefaultMessageFont(FMessage1Font.get());
    DefaultMessageFont(FMessage2Font.get());
}

TqelBusy::~TqelBusy() {
    // The open window is hidden first, then every window still closing is detached and its free
    // notification removed, since the component is about to go.
    if (FWindow) Hide();
    for (TqelsfBusy* w : FClosing) {
        w->RemoveFreeNotification(this);
        w->Detach();
    }
    FClosing.clear();
    if (FSound) FSound->RemoveFreeNotification(this);
}

bool TqelBusy::IsMessage1FontStored() const {
    return !IsDefaultMessageFont(FMessage1Font.get());
}
bool TqelBusy::IsMessage2FontStored() const {
    return !IsDefaultMessageFont(FMessage2Font.get());
}

void TqelBusy::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FSound) FSound = nullptr;
    if (component == FWindow) FWindow = nullptr;
    // A closing window that has been freed leaves the list, so the destructor never touches it.
    FClosing.erase(std::remove(FClosing.begin(), FClosing.end(), component), FClosing.end());
}

void TqelBusy::SetCaption(std::string v) {
    FCaption = std::move(v);
    if (FWindow) FWindow->SetCaption(FCaption);
}

void TqelBusy::SetDlgColor(TColor v) {
    FDlgColor = v;
    if (FWindow) FWindow->SetColor(v);
}

void TqelBusy::SetDlgLeft(int v) {
    FDlgLeft = v;
    // Giving an explicit left or top makes the position custom.
    FDlgPosition = qppCustom;
}

void TqelBusy::SetDlgTop(int v) {
    FDlgTop = v;
    FDlgPosition = qppCustom;
}

void TqelBusy::SetDlgHeight(int v) {
    FDlgHeight = v;
    // While the component is read, AutoSize comes from its own stored value.
    if (!IsLoading()) FAutoSize = false;
}

void TqelBusy::SetDlgPosition(TqelPopupPosition v) {
    FDlgPosition = v;
    // Any position other than custom resets the stored left and top to 0.
    if (v != qppCustom) {
        FDlgLeft = 0;
        FDlgTop = 0;
    }
}

void TqelBusy::SetMessage1(std::string v) {
    if (v == FMessage1) return;
    FMessage1 = std::move(v);
    if (FWindow) FWindow->lblMessage1->SetCaption(FMessage1);
    // A non-empty message turns its option on, except while loading, when the stored Options
    // decide.
    if (!FMessage1.empty() && !IsLoading()) FOptions.Include(qbdShowMessage1);
}

void TqelBusy::SetMessage2(std::string v) {
    if (v == FMessage2) return;
    FMessage2 = std::move(v);
    if (FWindow) FWindow->lblMessage2->SetCaption(FMessage2);
    if (!FMessage2.empty() && !IsLoading()) FOptions.Include(qbdShowMessage2);
}

void TqelBusy::SetMessage1Font(TFont* v) {
    FMessage1Font->Assign(v);
    if (FWindow) FWindow->lblMessage1->GetFont()->Assign(v);
}

void TqelBusy::SetMessage2Font(TFont* v) {
    FMessage2Font->Assign(v);
    if (FWindow) FWindow->lblMessage2->GetFont()->Assign(v);
}

void TqelBusy::SetProgressMin(int v) {
    if (v == FProgressMin) return;
    FProgressMin = v;
    if (FWindow) FWindow->ProgressBar->SetMin(v);
    // Any nonzero progress value turns the bar on outside loading, and the same rule holds for
    // Max, Pos and Step.
    if (v != 0 && !IsLoading()) FOptions.Include(qbdShowProgress);
}

void TqelBusy::SetProgressMax(int v) {
    if (v == FProgressMax) return;
    FProgressMax = v;
    if (FWindow) FWindow->ProgressBar->SetMax(v);
    if (v != 0 && !IsLoading()) FOptions.Include(qbdShowProgress);
}

void TqelBusy::SetProgressPos(int v) {
    if (v == FProgressPos) return;
    FProgressPos = v;
    if (FWindow) FWindow->ProgressBar->SetPosition(v);
    if (v != 0 && !IsLoading()) FOptions.Include(qbdShowProgress);
}

void TqelBusy::SetProgressStep(int v) {
    if (v == FProgressStep) return;
    FProgressStep = v;
    if (FWindow) FWindow->ProgressBar->SetStep(v);
    if (v != 0 && !IsLoading()) FOptions.Include(qbdShowProgress);
}

void TqelBusy::SetOnFormClose(TCloseEvent v) {
    FOnFormClose = v;
    if (FWindow) FWindow->SetCloseHandler(v);
}

void TqelBusy::SetSound(TqelCustomWave* v) {
    if (v == FSound) return;
    if (FSound) FSound->RemoveFreeNotification(this);
    FSound = v;
    if (FSound) FSound->FreeNotification(this);
    if (FWindow) FWindow->SetSound(v);
}

void TqelBusy::CancelClick(TObject*) {
    FCancelled = true;
    if (FOnCancel) FOnCancel(this);
    // The flag and the event come before Hide, so the handler can still read the flag and see the
    // window.
    Hide();
}

void TqelBusy::DialogActivated(TObject*) {
    // Pending messages are handled first so the window is fully drawn when the program's
    // activation code runs.
    Application->ProcessMessages();
    if (FOnFormActivate) FOnFormActivate(this);
}

void TqelBusy::DialogShown(TObject* sender) {
    // The minimum duration is counted from the moment the window is shown, not from when it was
    // created.
    if (auto* w = dynamic_cast<TqelsfBusy*>(sender)) w->SetDeadline(Clock().Milliseconds() + FMinDuration);
    if (FOnFormShow) FOnFormShow(this);
}

void TqelBusy::Show() {
    CreateDialog();
    FCancelled = false;
    FWindow->Show();
    // Processing messages lets the modeless window paint before the caller starts its long work.
    Application->ProcessMessages();
}

int TqelBusy::ShowModal() {
    CreateDialog();
    FCancelled = false;
    return FWindow->ShowModal();
}

void TqelBusy::ForgetWindow() {
    if (!FWindow) return;
    // The window keeps its free notification while on the list, so Notification removes it when it
    // is freed.
    FClosing.push_back(FWindow);
    FWindow = nullptr;
}

void TqelBusy::Hide() {
    if (!FWindow) return;
    TqelsfBusy* w = FWindow;
    ForgetWindow();
    // The posted WM_CLOSE runs DoClose, with its minimum wait, from the message loop; a window
    // with no handle is released directly.
    if (w->HandleAllocated())
        PostMessage(w->Handle(), WM_CLOSE, 0, 0);
    else
        w->Release();
}

void TqelBusy::StepIt() {
    if (FWindow) FWindow->ProgressBar->StepIt();
}

void TqelBusy::CenterOnForm(TCustomForm* form) {
    if (!FWindow || !form) return;
    FWindow->SetPosition(poDesigned);
    // For example, a form at left 100 and 800 wide, with a window 300 wide, gives a window left of
    // 350.
    FWindow->SetLeft(form->GetLeft() + (form->GetWidth() - FWindow->GetWidth()) / 2);
    FWindow->SetTop(form->GetTop() + (form->GetHeight() - FWindow->GetHeight()) / 2);
}

int TqelBusy::MeasureCaption() {
    // Without a window, with an empty title or with no border there is no caption to fit, so this
    // returns 0.
    if (!FWindow || FWindow->GetCaption().empty() || FWindow->GetBorderStyle() == bsNone) return 0;
    NONCLIENTMETRICS ncm;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) RaiseLastOSError();
    TLabel* l = FWindow->lblCheckCaptionSize;
    l->GetFont()->SetName(ncm.lfCaptionFont.lfFaceName);
    l->GetFont()->SetHeight(ncm.lfCaptionFont.lfHeight);
    // A caption font weight of 700 or more is measured as bold.
    l->GetFont()->SetStyle(ncm.lfCaptionFont.lfWeight >= 700 ? TFontStyles{fsBold} : TFontStyles{});
    l->SetAutoSize(true);
    l->SetCaption(FWindow->GetCaption());
    // With AutoSize on, the label's width is the width of the title text.
    return l->GetWidth();
}

void TqelBusy::LoadClip() {
    TAnimate* a = FWindow->Animate;
    TqelAVISource* s = FAVISource.get();
    a->Stop();
    a->SetVisible(true);
    // Priority of sources: common clip, then file name, then resource module and name or ID when
    // no data is held, then an existing temporary file, and otherwise the data saved to a new
    // temporary file.
    if (!s->IsEmpty()) {
        if (s->GetCommonAVI() != aviNone) {
            a->SetCommonAVI(s->GetCommonAVI());
        } else if (!s->GetFileName().empty()) {
            a->SetFileName(s->GetFileName());
        } else if (s->GetData()->IsEmpty()) {
            if (!s->GetResourceModule().empty()) {
                s->LoadResourceHandle();
                a->SetResHandle(LoadResourceModule(s->GetResourceModule()));
            }
            if (!s->GetResourceName().empty())
                a->SetResName(s->GetResourceName());
            else
                a->SetResId(s->GetResourceID());
        } else if (!s->TempFileName().empty() && FileExists(s->TempFileName())) {
            a->SetFileName(s->TempFileName());
        } else {
            a->SetFileName(s->SaveToTempFile());
        }
    }
    a->SetTransparent(FAVITransparent);
    a->SetOnStart(FOnStartAVI);
}

void TqelBusy::CreateDialog() {
    if (FWindow) return;
    EnsureApplication();
    // The window is owned by Application, not by this component, so it can outlive the component;
    // the free notification keeps FWindow clear if it is freed.
    FWindow = static_cast<TqelsfBusy*>(FormFactory()->CreateForm(TqelsfBusy::StaticClass(), Application));
    FWindow->FreeNotification(this);
    TqelsfBusy* w = FWindow;
    // Any failure during setup frees the window and clears FWindow, so the next Show starts over.
    try {
        if (FOptions.Contains(qbdShowCaption)) {
            w->SetBorderStyle(bsToolWindow);
            w->bvlBorder->SetVisible(false);
        } else {
            w->SetBorderStyle(bsNone);
            w->bvlBorder->SetVisible(true);
        }
        w->SetCaption(FCaption);
        w->SetColor(FDlgColor);
        if (FOptions.Contains(qbdShowAVI)) LoadClip();
        if (FOptions.Contains(qbdShowMessage1)) {
            w->lblMessage1->SetVisible(true);
            w->lblMessage1->SetCaption(FMessage1);
            w->lblMessage1->GetFont()->Assign(FMessage1Font.get());
        }
        if (FOptions.Contains(qbdShowMessage2)) {
            w->lblMessage2->SetVisible(true);
            w->lblMessage2->SetCaption(FMessage2);
            w->lblMessage2->GetFont()->Assign(FMessage2Font.get());
        }
        if (FOptions.Contains(qbdShowProgress)) {
            w->ProgressBar->SetVisible(true);
            w->ProgressBar->SetMin(FProgressMin);
            w->ProgressBar->SetMax(FProgressMax);
            w->ProgressBar->SetPosition(FProgressPos);
            w->ProgressBar->SetStep(FProgressStep);
        }
        if (FOptions.Contains(qbdShowCancel)) w->btnCancel->SetVisible(true);
        // Layout runs before positioning because centring uses the window's final width and
        // height.
        Layout();
        switch (FDlgPosition) {
        case qppScreenCenter: w->SetPosition(poScreenCenter); break;
        case qppMainFormCenter: CenterOnForm(Application->MainForm()); break;
        case qppActiveFormCenter:
            CenterOnForm(Screen->ActiveForm() && Screen->ActiveForm() != w ? Screen->ActiveForm()
                                                                           : Application->MainForm());
            break;
        case qppCustom:
            w->SetPosition(poDesigned);
            w->SetLeft(FDlgLeft);
            w->SetTop(FDlgTop);
            break;
        }
        w->SetSound(FSound);
        // The create event runs after every setting is applied but before the show, activation and
        // close handlers are attached.
        if (FOnFormCreate) FOnFormCreate(this);
        w->SetOnShow(TNotifyEvent(this, &TqelBusy::DialogShown));
        w->SetBusy(this);
        w->SetActivationHandler(TNotifyEvent(this, &TqelBusy::DialogActivated));
        w->SetCloseHandler(FOnFormClose);
    } catch (...) {
        FWindow = nullptr;
        w->RemoveFreeNotification(this);
        delete w;
        throw;
    }
}

void TqelBusy::FitLabel(TLabel* label, int left, int top, int width) {
    label->SetLeft(left);
    label->SetTop(top);
    // The label's own width first (one line), then wrapped to the width when it does not fit.
    label->SetWordWrap(false);
    label->SetAutoSize(true);
    label->SetWordWrap(FWordWrap);
    if (FWordWrap && label->GetWidth() > width) {
        label->SetWidth(width);
        // Switching AutoSize off and on again makes the label recompute its height for the
        // narrower width.
        label->SetAutoSize(false);
        label->SetAutoSize(true);
    }
}

void TqelBusy::Layout() {
    if (!FAutoSize)
        LayoutFixed();
    else if (FAVIPosition == qvpTop)
        LayoutAutoTop();
    else
        LayoutAutoLeft();
}

void TqelBusy::LayoutAutoTop() {
    // w is the width of the content column, which starts at the left margin; the window's client area
    // is that column plus a margin on either side, so nothing reaches the right border.
    TqelsfBusy* f = FWindow;
    TAnimate* clip = f->Animate;
    TProgressBar* bar = f->ProgressBar;
    TButton* cancel = f->btnCancel;
    int y = kGap;
    // The content column starts at the title width, so the title is not cut off.
    int w = MeasureCaption();
    if (clip->GetVisible()) {
        clip->SetLeft(kGap);
        clip->SetTop(kGap);
        w = std::max(w, clip->GetWidth());
        y = clip->GetHeight() + 2 * kGap;
    }
    // For example, DlgWidth 300 with w 272 gives labels up to 288 pixels, which is the larger
    // value.
    const int text = std::max(w, FDlgWidth - 2 * kGap);
    for (TLabel* l : {f->lblMessage1, f->lblMessage2}) {
        if (!l->GetVisible()) continue;
        FitLabel(l, kGap, y, text);
        y += l->GetHeight() + kGap;
        w = std::max(w, l->GetWidth());
    }
    if (bar->GetVisible()) {
        bar->SetLeft(kGap);
        // A shown progress bar needs a column of at least 206 pixels.
        w = std::max(w, 206);
        if (cancel->GetVisible()) {
            // A bar of at least 200, the gap, then the button.
            if (w < cancel->GetWidth() + 200 + kGap) {
                w = cancel->GetWidth() + 200 + kGap;
                bar->SetWidth(200);
            } else {
                // For example, w 300 with a 75-pixel button gives a 219-pixel bar and the button
                // at 231, ending at 306, which is the column plus the left margin.
                bar->SetWidth(w - kGap - cancel->GetWidth());
            }
            cancel->SetTop(y);
            cancel->SetLeft(bar->GetLeft() + bar->GetWidth() + kGap);
            // The bar is centred on the button's height; for example (25 - 16) / 2 puts it 4
            // pixels lower.
            bar->SetTop(cancel->GetTop() + (cancel->GetHeight() - bar->GetHeight()) / 2);
            y += cancel->GetHeight() + kGap;
        } else {
            bar->SetTop(y);
            y += bar->GetHeight() + kGap;
            bar->SetWidth(w);
        }
    } else if (cancel->GetVisible()) {
        cancel->SetTop(y);
        y += cancel->GetHeight() + kGap;
        w = std::max(w, cancel->GetWidth());
        // The button is centred in the column, shifted right by the left margin.
        cancel->SetLeft((w - cancel->GetWidth()) / 2 + kGap);
    }
    const int client = w + 2 * kGap;
    // The clip is centred in the client area; for example, a 400-pixel client and a 272-pixel clip
    // put it at 64.
    if (clip->GetVisible()) clip->SetLeft((client - clip->GetWidth()) / 2);
    int width = client;
    const bool border = f->GetBorderStyle() != bsNone;
    if (border) width += 2 * GetSystemMetrics(SM_CXDLGFRAME);
    if (border) y += GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    // The frame width is added before the cap, so the window is never wider than the screen.
    width = std::min(width, Screen->Width());
    f->SetBounds(f->GetLeft(), f->GetTop(), width, y);
}

void TqelBusy::LayoutAutoLeft() {
    TqelsfBusy* f = FWindow;
    TAnimate* clip = f->Animate;
    TProgressBar* bar = f->ProgressBar;
    TButton* cancel = f->btnCancel;
    const int desktop = Screen->DesktopWidth();
    int w = MeasureCaption();
    int x = kGap, c = kGap;
    if (clip->GetVisible()) {
        clip->SetLeft(kGap);
        clip->SetTop(kGap);
        // The text column starts right of the clip and its two margins.
        x = clip->GetWidth() + 2 * kGap;
        w = std::max(w, kGap + clip->GetWidth()); // w is a right edge here: the clip's
        c = clip->GetHeight() + 2 * kGap;
    }
    // Labels may use the rest of the desktop width, unless the title already reaches further. For
    // example, desktop 1024 and a 272-pixel clip give x 284 and 728 for text.
    int text = desktop - 2 * kGap - x;
    if (w - x > desktop - 2 * kGap) text = w - x;
    int y = kGap;
    for (TLabel* l : {f->lblMessage1, f->lblMessage2}) {
        if (!l->GetVisible()) continue;
        FitLabel(l, x, y, text);
        // FitLabel can leave an unwrapped label wider than its column, so it is cut back here.
        if (l->GetWidth() > text) l->SetWidth(text);
        y += l->GetHeight() + kGap;
        w = std::max(w, x + l->GetWidth());
    }
    if (bar->GetVisible()) {
        bar->SetLeft(x);
        w = std::max(w, x + 200);
        if (cancel->GetVisible()) {
            // 206 is the minimum 200-pixel bar plus the gap before the button.
            if (w < x + 206 + cancel->GetWidth()) {
                w = x + 206 + cancel->GetWidth();
                bar->SetWidth(200);
            } else {
                bar->SetWidth(w - kGap - cancel->GetWidth() - x);
            }
            cancel->SetTop(y);
            cancel->SetLeft(bar->GetLeft() + bar->GetWidth() + kGap);
            y += cancel->GetHeight() + kGap;
            bar->SetTop(cancel->GetTop() + (cancel->GetHeight() - bar->GetHeight()) / 2);
        } else {
            bar->SetTop(y);
            y += bar->GetHeight() + kGap;
            bar->SetWidth(w - x);
        }
    } else if (cancel->GetVisible()) {
        cancel->SetTop(y);
        y += cancel->GetHeight() + kGap;
        w = std::max(w, x + cancel->GetWidth());
        cancel->SetLeft(x + (w - cancel->GetWidth() - x) / 2);
    }
    // The window height is the taller of the clip block and the text column; when the text is
    // taller, the clip is centred beside it.
    if (c < y) {
        if (clip->GetVisible()) clip->SetTop((y - c) / 2 + kGap);
        c = y;
    }
    // Only the right margin is added, because w already includes the left one.
    w += kGap;
    if (f->GetBorderStyle() != bsNone) {
        w += 2 * GetSystemMetrics(SM_CXDLGFRAME);
        c += GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    }
    f->SetBounds(f->GetLeft(), f->GetTop(), w, c);
}

void TqelBusy::LayoutFixed() {
    // The window keeps the size given; everything is placed inside its client area (which the caption
    // and the frame make smaller than the window) with the margin on every side.
    TqelsfBusy* f = FWindow;
    TAnimate* clip = f->Animate;
    TProgressBar* bar = f->ProgressBar;
    TButton* cancel = f->btnCancel;
    // The size is set first because the client width, which depends on the caption and frame, is
    // read from it.
    f->SetBounds(f->GetLeft(), f->GetTop(), FDlgWidth, FDlgHeight);
    const int width = f->GetClientWidth();
    int x = kGap, y = kGap;
    const bool top = FAVIPosition == qvpTop;
    if (clip->GetVisible()) {
        clip->SetLeft(top ? (width - clip->GetWidth()) / 2 : kGap);
        clip->SetTop(kGap);
        if (top)
            y = clip->GetHeight() + 2 * kGap;
        else
            x = clip->GetWidth() + 2 * kGap;
    }
    for (TLabel* l : {f->lblMessage1, f->lblMessage2}) {
        if (!l->GetVisible()) continue;
        l->SetLeft(x);
        l->SetTop(y);
        l->SetWordWrap(FWordWrap);
        // Labels fill the width up to the right margin and then grow to the height their text
        // needs.
        l->SetWidth(width - x - kGap);
        l->SetAutoSize(false);
        l->SetAutoSize(true);
        y += l->GetHeight() + kGap;
    }
    if (bar->GetVisible()) {
        bar->SetLeft(x);
        if (cancel->GetVisible()) {
            cancel->SetTop(y);
            cancel->SetLeft(width - kGap - cancel->GetWidth());
            // With too little room, the bar shrinks to 0 instead of taking a negative width.
            bar->SetWidth(std::max(cancel->GetLeft() - kGap - x, 0));
            bar->SetTop(cancel->GetTop() + (cancel->GetHeight() - bar->GetHeight()) / 2);
        } else {
            bar->SetTop(y);
            bar->SetWidth(std::max(width - kGap - x, 0));
        }
    } else if (cancel->GetVisible()) {
        // Without a bar, the button is centred across the client width.
        cancel->SetLeft((width - cancel->GetWidth()) / 2);
        cancel->SetTop(y);
    }
}

} // namespace qel
