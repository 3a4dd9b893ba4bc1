/*
 * Hosts forms inside pages and switches between pages inside a frame, revealing each change with a
 * slide animation or a transition effect. TqelPage holds at most one hosted form. It gets the form
 * by name, either an existing application form or a new one, when its window is created or its
 * FormName changes. It lets the form go by the actions in FFormActions. TqelCustomPageFrame keeps
 * the ordered page list and the active page, asks the active page and OnChanging before any
 * switch, and turns each docked control into a page of its own. TqelAnimationFrame replaces the
 * show step, and both page and frame paint a captured snapshot while a change runs; TDestroyWatch
 * checks after each callback stop work on an object freed mid-change.
 */
#include "effects/page_frame.h"

#include <algorithm>

#include "foundation/base_forms.h"
#include "platform/controls/publish.h"
#include "platform/core/clock.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"

namespace qel {

// ---- window animation
// --------------------------------------------------------------------------------------

namespace {

// The function-local static exists from first use; while it is empty, AnimateControl falls back to
// DefaultPump.
TqelAnimationPump& Pump() {
    static TqelAnimationPump pump;
    return pump;
}

// Keeps messages flowing until the tick count reaches deadline, sleeping at most 5 ms per turn so
// input stays responsive. It returns early once the application is terminated; with no Application
// it only sleeps out the time.
void DefaultPump(uint32_t deadline) {
    while (deadline > GetTickCount()) {
        if (Application) {
            Application->ProcessMessages();
            if (Application->Terminated()) return;
        }
        uint32_t now = GetTickCount();
        if (deadline > now) Sleep(std::min<uint32_t>(deadline - now, 5));
    }
}

using TDestroyWatch = TqelDestroyWatch;

// Turns the left/top/width/height form of TqelBounds into a SetBounds call.
void PlaceControl(TControl* control, const TqelBounds& b) {
    control->SetBounds(b.Left, b.Top, b.Width, b.Height);
}

} // namespace

// Swaps in a new pump and hands back the previous one so a caller can restore it; installing an
// empty pump brings back DefaultPump.
TqelAnimationPump SetAnimationPump(TqelAnimationPump pump) {
    TqelAnimationPump old = std::move(Pump());
    Pump() = std::move(pump);
    return old;
}

// Move styles keep the final size and only shift the position; Size styles take the start width
// and/or height on the axis that grows. Example: qwaMoveDown with final {10,20,100,50} starts at
// {10,-30,100,50}, one height higher; qwaSizeRight with start width 0 starts at {10,20,0,50} and
// widens to 100.
TqelBounds AnimationStartBounds(TqelWindowAnimationStyle style, const TqelBounds& start,
                                const TqelBounds& final) {
    const int L = final.Left, T = final.Top, W = final.Width, H = final.Height;
    const int SW = start.Width, SH = start.Height;
    // The far edges use W and H themselves, not L + W and T + H.
    switch (style) {
    case qwaNone: return final;
    case qwaMoveDown: return {L, T - H, W, H};
    case qwaMoveUp: return {L, H, W, H};
    case qwaMoveRight: return {L - W, T, W, H};
    case qwaMoveLeft: return {W, T, W, H};
    case qwaMoveRightDown: return {L - W, T - H, W, H};
    case qwaMoveRightUp: return {L - W, H, W, H};
    case qwaMoveLeftDown: return {W, T - H, W, H};
    case qwaMoveLeftUp: return {W, H, W, H};
    case qwaSizeDown: return {L, T, W, SH};
    case qwaSizeUp: return {L, H - SH, W, SH};
    case qwaSizeRight: return {L, T, SW, H};
    case qwaSizeLeft: return {W - SW, T, SW, H};
    case qwaSizeRightDown: return {L, T, SW, SH};
    case qwaSizeRightUp: return {L, H - SH, SW, SH};
    case qwaSizeLeftDown: return {W - SW, T, SW, SH};
    case qwaSizeLeftUp: return {W - SW, H - SH, SW, SH};
    }
    // Reached only for a value outside the enumeration.
    return final;
}

// Moves the control from the style's start bounds to final in equal integer steps, waiting out
// each step's share of time through the pump. It always places the control at final afterwards,
// which also covers the remainder lost to integer division. Example: 5 steps from Top -53 to 0
// give dt 10, ending at -3 before the final snap; time 500 gives 100 ms per step. Returns false
// for a null control or one freed during the play.
bool AnimateControl(TControl* control, const TqelBounds& start, const TqelBounds& final,
                    TqelWindowAnimationStyle style, unsigned time, unsigned steps) {
    if (!control) return false;
    TDestroyWatch watch(control);
    // Zero steps or qwaNone skip straight to the final placement.
    if (style != qwaNone && steps > 0) {
        TqelBounds cur = AnimationStartBounds(style, start, final);
        const int n = static_cast<int>(steps);
        const int dl = (final.Left - cur.Left) / n, dt = (final.Top - cur.Top) / n;
        const int dw = (final.Width - cur.Width) / n, dh = (final.Height - cur.Height) / n;
        const uint32_t stepTime = time / steps;
        // Binding the temporary to a const reference keeps it alive for the rest of the function.
        const TqelAnimationPump& pump = Pump() ? Pump() : TqelAnimationPump(DefaultPump);
        uint32_t deadline = GetTickCount() + stepTime;
        for (unsigned i = 0; i < steps; ++i) {
            cur.Left += dl;
            cur.Top += dt;
            cur.Width += dw;
            cur.Height += dh;
            PlaceControl(control, cur);
            // The pump runs only while time remains; a step that took longer than its share moves
            // on at once.
            if (deadline > GetTickCount()) pump(deadline);
            // A message handled inside the pump may free the control; after that it must not be
            // touched.
            if (!watch.Alive()) return false;
            // Breaks instead of returning so the control still lands at final.
            if (Application && Application->Terminated()) break;
            // Each step's wait starts from now, so time lost to slow painting is not made up.
            deadline = GetTickCount() + stepTime;
        }
    }
    PlaceControl(control, final);
    return watch.Alive();
}

// Copies whatever is on screen over the control's window rectangle, overlapping windows included,
// into a bitmap of at least 1x1. Without a window handle the bitmap stays blank.
std::unique_ptr<TBitmap> CaptureScreenRect(TWinControl* control) {
    auto bmp = std::make_unique<TBitmap>(std::max(control->GetWidth(), 1), std::max(control->GetHeight(), 1));
    if (!control->HandleAllocated()) return bmp;
    TRect r;
    GetWindowRect(control->Handle(), &r);
    HDC screen = GetDC(nullptr);
    BitBlt(bmp->GetCanvas()->GetHandle(), 0, 0, r.Width(), r.Height(), screen, r.Left, r.Top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return bmp;
}

// Unlike CaptureScreenRect, the control paints itself into the bitmap, so this works for a control
// that is off screen or covered.
std::unique_ptr<TBitmap> PaintControlToBitmap(TWinControl* control) {
    auto bmp = std::make_unique<TBitmap>(std::max(control->GetWidth(), 1), std::max(control->GetHeight(), 1));
    control->PaintTo(bmp->GetCanvas()->GetHandle(), 0, 0);
    return bmp;
}

// ---- TqelPage
// ------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelPage, [](auto& c) {
    // AutoCreate and AutoDestroy only mirror qfaCreate and qfaDestroy, and FormActions is stored,
    // so these two are not.
    c.Property("AutoCreate", &TqelPage::GetAutoCreate, &TqelPage::SetAutoCreate).Default(true).Stored(false);
    c.Property("AutoDestroy", &TqelPage::GetAutoDestroy, &TqelPage::SetAutoDestroy)
        .Default(true)
        .Stored(false);
    c.Property("FormName", &TqelPage::GetFormName, &TqelPage::SetFormName);
    c.Event("OnCreateForm", &TqelPage::GetOnCreateForm, &TqelPage::SetOnCreateForm);
    c.Event("OnDestroyForm", &TqelPage::GetOnDestroyForm, &TqelPage::SetOnDestroyForm);
    c.Event("OnLoadForm", &TqelPage::GetOnLoadForm, &TqelPage::SetOnLoadForm);
    c.Property("FormActions", &TqelPage::GetFormActions, &TqelPage::SetFormActions)
        .Default(DefaultSubFormActions);
    c.Event("OnFormChange", &TqelPage::GetOnFormChange, &TqelPage::SetOnFormChange);
    c.Event("OnFormChanging", &TqelPage::GetOnFormChanging, &TqelPage::SetOnFormChanging);
    c.Property("ParentTransition", &TqelPage::GetParentTransition, &TqelPage::SetParentTransition)
        .Default(true);
    c.Object("Transition", &TqelPage::GetTransition, &TqelPage::SetTransition)
        .Stored(&TqelPage::IsTransitionStored);
    Publish(c, {"Anchors", "Caption", "Constraints", "Color", "DragCursor", "DragKind", "DragMode", "Enabled",
                "Font", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
    // The position and size are not stored, since the page is aligned to fill the frame.
    c.Property("Left", &TControl::GetLeft, &TControl::SetLeft).Stored(false);
    c.Property("Top", &TControl::GetTop, &TControl::SetTop).Stored(false);
    c.Property("Width", &TControl::GetWidth, &TControl::SetWidth).Stored(false);
    c.Property("Height", &TControl::GetHeight, &TControl::SetHeight).Stored(false);
    Publish(c, {"OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TqelPage::TqelPage(TComponent* owner) : TCustomControl(owner) {
    // Pages start hidden and client-aligned; the frame shows one at a time.
    FAlign = alClient;
    FVisible = false;
    FTabStop = false;
    FControlStyle += TControlStyle{csAcceptsControls, csNoDesignVisible, csReplicatable};
    FParentColor = true;
    FParentFont = true;
    FParentShowHint = true;
    FTransition = std::make_unique<TqelTransition>(this);
    // Any edit of the page's own transition ends FParentTransition through TransitionChange.
    FTransition->SetOnChange(TNotifyEvent(this, &TqelPage::TransitionChange));
    FTransition->SetOnCancel(TqelCancelEvent(this, &TqelPage::TransitionCancel));
    FParentTransition = true;
}

// Order matters: cancel any queued release so the page is not freed twice, then leave the frame,
// which may switch its active page, then deal with the hosted form according to qfaDestroy.
TqelPage::~TqelPage() {
    Destroying();
    if (Application) Application->CancelRelease(this);
    if (FPageFrame) FPageFrame->RemovePage(this);
    if (FForm) {
        if (FFormActions.Contains(qfaDestroy)) {
            DestroyForm();
        } else {
            // A kept form that the page does not own goes back to being a free window.
            TScrollingWinControl* form = FForm;
            SetHostedForm(nullptr);
            // Only a form the page does not own and still parents is let go as a top-level window.
            if (form->Owner() != this && form->GetParent() == this) form->SetParent(nullptr);
        }
    }
}

// Removing the page from the old list can switch that frame's active page. The page is appended to
// the end of the new list, then reparented; nullptr detaches it.
void TqelPage::SetPageFrame(TqelCustomPageFrame* frame) {
    if (frame == FPageFrame) return;
    if (FPageFrame) FPageFrame->RemovePage(this);
    if (frame) frame->InsertPage(this);
    SetParent(frame);
}

void TqelPage::SetParent(TWinControl* parent) {
    // A page lives only in a page frame.
    if (parent && !dynamic_cast<TqelCustomPageFrame*>(parent)) Abort();
    TCustomControl::SetParent(parent);
}

// SetParent alone does not register the page, so a page streamed with a frame as reader parent
// joins that frame's list here.
void TqelPage::ReadState(TReader* reader) {
    TCustomControl::ReadState(reader);
    if (auto* frame = dynamic_cast<TqelCustomPageFrame*>(reader->Parent()); frame && frame != FPageFrame) {
        if (FPageFrame) FPageFrame->RemovePage(this);
        frame->InsertPage(this);
    }
}

// Settings are copied; the page never takes ownership of value. Null and self-assignment are
// ignored.
void TqelPage::SetTransition(TqelTransition* value) {
    if (!value || value == FTransition.get()) return;
    FTransition->Assign(value);
    // The copied cancel query belongs to the source's owner; the page stays the one it asks.
    FTransition->SetOnCancel(TqelCancelEvent(this, &TqelPage::TransitionCancel));
}

void TqelPage::TransitionChange(TObject*) {
    FParentTransition = false;
}

// Asked by the transition before or during an effect: it stops once the application is ending or
// the page is being destroyed.
void TqelPage::TransitionCancel(TObject*, bool& cancel) {
    if ((Application && Application->Terminated()) || IsDestroying()) cancel = true;
}

// The frame's transition is used only while the page follows its parent and that parent is a
// TqelAnimationFrame; under a plain page frame the page's own transition is used.
TqelTransition* TqelPage::FormTransition() const {
    if (FParentTransition)
        if (auto* frame = dynamic_cast<TqelAnimationFrame*>(FParent)) return frame->GetTransition();
    return FTransition.get();
}

int TqelPage::GetPageIndex() const {
    // The position in the frame's list, or -1 for a page in no frame.
    return FPageFrame ? FPageFrame->IndexOfPage(this) : -1;
}

void TqelPage::SetPageIndex(int value) {
    // Outside a frame the call is ignored. The valid range is 0 to PageCount-1, with separate
    // messages above and below. Only the order changes, not the active page.
    if (!FPageFrame) return;
    int last = FPageFrame->PageCount() - 1;
    if (value > last)
        throw EListError(std::to_string(value) +
                         " is an invalid PageIndex value.  PageIndex must be between 0 and " +
                         std::to_string(last));
    if (value < 0) throw EListError("List index out of bounds (" + std::to_string(value) + ")");
    FPageFrame->MovePage(this, value);
}

// Keeps the free-notification subscription in step with FForm, so Notification can clear FForm
// when the form is freed elsewhere.
void TqelPage::SetHostedForm(TScrollingWinControl* form) {
    if (FForm == form) return;
    if (FForm) FForm->RemoveFreeNotification(this);
    FForm = form;
    if (FForm) FForm->FreeNotification(this);
}

void TqelPage::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // A hosted form freed by someone else (closed with caFree, released) is no longer hosted.
    if (operation == opRemove && component == FForm) FForm = nullptr;
}

// The new form is owned by the page, and OnCreateForm sees it before it is loaded.
TScrollingWinControl* TqelPage::NewForm() {
    auto* form = CreateFormByName(FFormName, this);
    FOnCreateForm(this, form);
    return form;
}

TScrollingWinControl* TqelPage::FindExistingForm() {
    return FindApplicationForm(FFormName);
}

// OnDestroyForm may free the form itself, and then Notification has cleared FForm. Otherwise
// hosting is dropped before delete so the notification meets no stale pointer, and a form already
// being destroyed is not deleted again.
void TqelPage::DestroyForm() {
    if (!FForm) return;
    TScrollingWinControl* form = FForm;
    FOnDestroyForm(this, form);
    if (!FForm) return; // freed by the handler
    SetHostedForm(nullptr);
    if (!form->IsDestroying()) delete form;
}

void TqelPage::ChangeForm(TScrollingWinControl* form) {
    // The name offered to the changing query is the class name without its first character
    // ("TMyForm" gives "MyForm"); it is empty when the page is emptied.
    std::string name = form ? form->ClassName().substr(1) : std::string();
    if (CanChangeForm(name)) LoadForm(form);
}

bool TqelPage::CanChangeForm(const std::string& newFormName) {
    // Loading and an empty page always allow the change. Otherwise the hosted form must agree to
    // close under the current actions, and then OnFormChanging can still veto.
    if (IsLoading() || !FForm) return true;
    if (!HostedFormCanClose(FForm, FFormActions)) return false;
    bool allow = true;
    FOnFormChanging(this, newFormName, allow);
    return allow;
}

// The frame's CanChange asks this before switching away from the page.
bool TqelPage::CanClose() {
    if (IsLoading()) return true;
    return HostedFormCanClose(FForm, FFormActions);
}

// With load false the page is emptied. Otherwise qfaShowExisting tries an application form of that
// name and qfaCreate makes one if none was found; if neither gives a form, LoadForm(nullptr)
// empties the page.
void TqelPage::AcquireForm(bool load) {
    if (!load) {
        LoadForm(nullptr);
        return;
    }
    TScrollingWinControl* form = FFormActions.Contains(qfaShowExisting) ? FindExistingForm() : nullptr;
    if (!form && FFormActions.Contains(qfaCreate)) form = NewForm();
    LoadForm(form);
}

void TqelPage::SetFormName(const std::string& value) {
    // A vetoed change keeps the old name. While loading or designing only the name is stored and
    // CreateHandle acquires the form later; otherwise a form is acquired, or the page emptied for
    // an empty name, only when the page already has a window.
    if (!CanChangeForm(value)) return;
    FFormName = value;
    if (IsLoading() || IsDesigning()) return;
    if ((FFormActions.Contains(qfaCreate) || FFormActions.Contains(qfaShowExisting)) && HandleAllocated())
        AcquireForm(!value.empty());
}

// Turning the flag on runs SetFormName with the current name so a form is acquired now; turning it
// off empties the page through the usual veto checks.
void TqelPage::SetAutoCreate(bool value) {
    if (value == GetAutoCreate()) return;
    if (value)
        FFormActions.Include(qfaCreate);
    else
        FFormActions.Exclude(qfaCreate);
    if (IsDesigning()) return;
    if (value)
        SetFormName(FFormName);
    else
        ChangeForm(nullptr);
}

// Only the flag changes; it matters the next time the form is let go.
void TqelPage::SetAutoDestroy(bool value) {
    if (value)
        FFormActions.Include(qfaDestroy);
    else
        FFormActions.Exclude(qfaDestroy);
}

void TqelPage::SetFormActions(TqelSubFormActions value) {
    FFormActions = value;
    SetAutoCreate(value.Contains(qfaCreate));
    SetAutoDestroy(value.Contains(qfaDestroy));
}

// Form acquisition waits for window creation, so a page gets its form the first time its window
// exists, and again whenever a window is made while no form is hosted.
void TqelPage::CreateHandle() {
    TCustomControl::CreateHandle();
    if (IsDesigning()) return;
    if ((FFormActions.Contains(qfaCreate) || FFormActions.Contains(qfaShowExisting)) && !FForm &&
        !FFormName.empty())
        AcquireForm(true);
}

void TqelPage::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // Without these class styles a resize does not invalidate the whole client area.
    params.WindowClassStyle &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

// During a change only the frozen snapshot is drawn, or nothing when there is none. Otherwise the
// hosted form is repainted at once so page and form appear together.
void TqelPage::Paint() {
    if (FShowSnapshot) {
        if (FSnapshot) Canvas()->Draw(0, 0, FSnapshot.get());
        return;
    }
    TCustomControl::Paint();
    if (FForm && FForm->HandleAllocated()) FForm->Update();
}

// True only while this page is the incoming page of an animation frame's change and that frame
// shows its snapshot.
bool TqelPage::InPageTransition() const {
    auto* frame = dynamic_cast<const TqelAnimationFrame*>(FPageFrame);
    return frame && frame->IsChanging() && frame->NewPage() == this && frame->ShowingSnapshot();
}

// The incoming page counts as current during a switch, so a form loaded while the frame moves to
// it is shown.
bool TqelPage::IsCurrent() const {
    return FPageFrame &&
           (FPageFrame->FActivePage == this || (FPageFrame->FChanging && FPageFrame->FNewPage == this));
}

// Called when the frame hides this page: the hide actions run first, then a surviving form is
// destroyed when qfaDestroy is set.
void TqelPage::ReleaseFormOnHide() {
    if (!FForm) return;
    HideHostedFormByActions(FForm, FFormActions);
    if (FForm && FFormActions.Contains(qfaDestroy)) DestroyForm();
}

// Swaps the hosted form. The old form is released in order: deactivate, hide, close, unparent,
// destroy. The new form loses its border, is parked off the page, parented and, on the current
// page, shown, revealed by the transition into its target and activated; OnLoadForm and
// OnFormChange follow. Each FForm re-check follows a call that can free the form. A page that had
// no window before the call has its window destroyed again afterwards.
void TqelPage::LoadForm(TScrollingWinControl* form) {
    const bool hadWindow = HandleAllocated();
    const bool current = IsCurrent();
    if (form != FForm) {
        const bool emptying = !form;
        // r is the client area a client-aligned form fills.
        TRect r = GetClientRect();
        AdjustClientRect(r);
        TqelTransition* transition = FormTransition();
        TDestroyWatch watch(this);
        // The frame whose transition plays may go away during the play.
        TDestroyWatch transitionWatch(transition == FTransition.get() ? static_cast<TComponent*>(this)
                                                                      : FParent);
        // The snapshot lives for this one change, whatever happens in it.
        struct TSnapshotGuard {
            TqelPage* Page;
            TDestroyWatch& Watch;
            ~TSnapshotGuard() {
                if (!Watch.Alive()) return;
                Page->FShowSnapshot = false;
                Page->FSnapshot.reset();
            }
        } guard{this, watch};
        if (FForm) {
            // Repaints during the change show the old picture.
            FSnapshot = CaptureScreenRect(this);
            FShowSnapshot = true;
            TScrollingWinControl* old = FForm;
            // The old form hears it lost activation before it is hidden.
            if (FFormActions.Contains(qfaDeactivate)) old->Perform(CM_DEACTIVATE);
            if (FForm && FFormActions.Contains(qfaHide)) HideHostedForm(FForm);
            if (FForm && FFormActions.Contains(qfaClose)) {
                if (auto* f = dynamic_cast<TCustomForm*>(FForm))
                    f->Close();
                else
                    FForm->SetVisible(false);
            }
            // The form leaves the page even when kept, so a kept form ends up as a top-level
            // window.
            if (FForm) FForm->SetParent(nullptr);
            if (FForm && FFormActions.Contains(qfaDestroy)) DestroyForm();
            SetHostedForm(nullptr);
        }
        if (form) {
            auto* f = dynamic_cast<TCustomForm*>(form);
            if (f) {
                f->SetBorderStyle(bsNone);
                f->SetBorderIcons({});
                f->SetFormStyle(fsNormal);
            }
            // An unaligned form fills the page. Alignment is cleared while the form is placed by
            // hand and restored below.
            TAlign align = form->GetAlign();
            if (align == alNone) align = alClient;
            form->SetAlign(alNone);
            if (f) f->SetAutoScroll(true);
            TRect target = r;
            // Edge alignments keep the form's own size on that axis. Example: alTop with r
            // {0,0,400,300} and form height 80 gives target {0,0,400,80}.
            switch (align) {
            case alTop: target.Bottom = r.Top + form->GetHeight(); break;
            case alBottom: target.Top = r.Bottom - form->GetHeight(); break;
            case alLeft: target.Right = r.Left + form->GetWidth(); break;
            case alRight: target.Left = r.Right - form->GetWidth(); break;
            default: break;
            }
            // Just above and left of the page until it is shown in place.
            TRect away = OffsetRect(target, -target.Right, -target.Bottom);
            form->SetBoundsRect(away);
            form->SetParent(this);
            // Set when the form does not cover r, so the exposed part of the page is repainted.
            bool uncovered = false;
            // On a page that is not current the form is only parented; restoring its alignment
            // below moves it into place.
            if (current) {
                ShowHostedForm(form);
                if (FParent && FParent->Showing()) {
                    TDestroyWatch formWatch(form);
                    // While the frame plays a page change, this page lies outside the frame and the
                    // frame shows its snapshot: an effect here would be seen by nobody, cost its time
                    // and use up one of the stored effects. The frame's own effect reveals the form.
                    // Nor is it seen before the window is first on the screen.
                    const bool enabled = transition->GetEnabled() && !InPageTransition() && OnScreen(this);
                    if (enabled) transition->PlayControlInRect(form, Canvas(), target);
                    if (!watch.Alive()) return;
                    // If the form was freed during the effect, the rest is skipped and the page
                    // stays empty.
                    if (!formWatch.Alive()) form = nullptr;
                    if (form) {
                        // transitionWatch guards the transition's owner, since freeing that owner
                        // frees the transition too.
                        if (enabled && transitionWatch.Alive() && transition->GetNoRedraw() &&
                            transition->GetEnabled() && form->HandleAllocated()) {
                            // The screen already shows the effect's last picture.
                            SetWindowPos(form->Handle(), nullptr, target.Left, target.Top, target.Width(),
                                         target.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
                        } else {
                            form->SetBoundsRect(target);
                        }
                        uncovered = !(target == r);
                    }
                }
                // Activation happens only on the current page.
                if (form && FFormActions.Contains(qfaActivate)) {
                    FocusHostedForm(form);
                    form->Perform(CM_ACTIVATE);
                }
            }
            if (form) {
                form->SetAlign(align);
                FShowSnapshot = false;
                if (uncovered) Invalidate();
                SetHostedForm(form);
                FOnLoadForm(this, form);
            }
        }
        // An emptied page plays its effect only when it is visible, current, on screen and not
        // inside a frame's page change.
        if (emptying && watch.Alive() && transitionWatch.Alive() && transition->GetEnabled() &&
            !InPageTransition() && !IsDestroying() && FParent && FParent->Showing() && current &&
            OnScreen(this)) {
            // The emptied page is revealed from the old picture.
            FShowSnapshot = false;
            // Painting with the flag off gives the empty page's own look; the flag goes back on so
            // repaints during the play still show the old picture.
            std::unique_ptr<TBitmap> picture = PaintControlToBitmap(this);
            FShowSnapshot = true;
            transition->Play(picture->GetCanvas(), Canvas(),
                             TRect{0, 0, picture->GetWidth(), picture->GetHeight()});
            if (!watch.Alive()) return;
        }
        if (!watch.Alive()) return;
        // Cleared before OnFormChange so its handler sees the page drawn normally; the guard does
        // the same on the early exits.
        FShowSnapshot = false;
        FSnapshot.reset();
        FOnFormChange(this);
        if (!watch.Alive()) return;
    }
    // Runs whether or not the form changed.
    if (!hadWindow && HandleAllocated()) DestroyHandle();
}

void TqelPage::Dispatch(TMessage& message) {
    // DoRemoveDockClient posts this message to an emptied dock page.
    if (message.Msg == CM_RELEASE) {
        // The page frees itself once the handler that released it has returned.
        if (Application) Application->QueueRelease(this);
        return;
    }
    // When the page becomes visible its form is shown if hidden, activated under qfaActivate and
    // focused. A page with no form selects its first child under qfaActivate.
    if (message.Msg == CM_SHOWINGCHANGED) {
        TCustomControl::Dispatch(message);
        if (IsDesigning() || !Showing()) return;
        if (FForm) {
            if (!FForm->Showing()) ShowHostedForm(FForm);
            if (FForm && FFormActions.Contains(qfaActivate)) FForm->Perform(CM_ACTIVATE);
            // The shown form takes the keyboard whenever it can, with or without qfaActivate.
            if (FForm) FocusHostedForm(FForm);
        } else if (FFormActions.Contains(qfaActivate) && CanFocus()) {
            SelectFirst();
        }
        return;
    }
    TCustomControl::Dispatch(message);
}

// ---- TqelCustomPageFrame
// ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomPageFrame)

TqelCustomPageFrame::TqelCustomPageFrame(TComponent* owner) : TqelCustomEdgePanel(owner) {
    // Default size 300x200.
    DoSetBounds(FLeft, FTop, 300, 200);
    FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csReplicatable};
    FBevelInner = bvNone;
    FBevelOuter = bvRaised;
    FBorderWidth = 0;
    FParentColor = true;
    FTabStop = false;
}

// Pages are only unlinked here, so a page's later destructor or SetPageFrame does not reach back
// into this frame.
TqelCustomPageFrame::~TqelCustomPageFrame() {
    Destroying();
    for (TqelPage* p : FPages) p->FPageFrame = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

// Bounds-checked access that throws EListError outside 0 to PageCount-1.
TqelPage* TqelCustomPageFrame::Pages(int index) const {
    if (index < 0 || index >= PageCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FPages[static_cast<size_t>(index)];
}

int TqelCustomPageFrame::IndexOfPage(const TqelPage* page) const {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    return it == FPages.end() ? -1 : static_cast<int>(it - FPages.begin());
}

// Appends without a duplicate check and neither shows nor activates the page; callers remove it
// from its old frame first.
void TqelCustomPageFrame::InsertPage(TqelPage* page) {
    FPages.push_back(page);
    page->FPageFrame = this;
}

// If the active page leaves, a normal switch to none is tried first; that switch can be vetoed, so
// the pointer is then cleared by force. Whether or not the removed page was active, a new active
// page is chosen. Example: with A, B, C, removing B at 1 activates C; removing C at 2 finds index
// equal to count 2 and activates B.
void TqelCustomPageFrame::RemovePage(TqelPage* page) {
    int index = IndexOfPage(page);
    if (index < 0) return;
    if (page == FActivePage) SetActivePage(nullptr);
    if (page == FActivePage) FActivePage = nullptr; // a vetoed change cannot keep a page that leaves
    page->FPageFrame = nullptr;
    FPages.erase(FPages.begin() + index);
    if (IsDestroying()) return;
    // The page at the same position (or the new last one) becomes active.
    if (index > 0 && index == PageCount()) --index;
    if (index < PageCount()) SetActivePage(FPages[static_cast<size_t>(index)]);
}

// The index is not checked here; SetPageIndex and SetChildOrder bound it. The active page is
// unchanged.
void TqelCustomPageFrame::MovePage(TqelPage* page, int index) {
    int from = IndexOfPage(page);
    if (from < 0 || from == index) return;
    FPages.erase(FPages.begin() + from);
    FPages.insert(FPages.begin() + index, page);
}

// The inset is the border width plus one bevel width for each bevel present, applied only on the
// edges in FBevelEdges. Example: border 2, raised outer bevel of width 1, no inner bevel, all
// edges: client {0,0,300,200} becomes {3,3,297,197}.
TRect TqelCustomPageFrame::ContentRect() const {
    TRect r = GetClientRect();
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone) inset += FBevelWidth;
    if (FBevelInner != bvNone) inset += FBevelWidth;
    if (FBevelEdges.Contains(beLeft)) r.Left += inset;
    if (FBevelEdges.Contains(beTop)) r.Top += inset;
    if (FBevelEdges.Contains(beRight)) r.Right -= inset;
    if (FBevelEdges.Contains(beBottom)) r.Bottom -= inset;
    return r;
}

// While loading every switch is allowed. Otherwise the active page must agree to close, then
// OnChanging can veto.
bool TqelCustomPageFrame::CanChange(TqelPage* page) {
    if (IsLoading()) return true;
    if (FActivePage && !FActivePage->CanClose()) return false;
    bool allow = true;
    FOnChanging(this, page, allow);
    return allow;
}

void TqelCustomPageFrame::Change() {
    NotifyDesignerModified(this);
    FOnChange(this);
}

// Brought to front before being made visible, so it shows above the page it replaces;
// TqelAnimationFrame supplies its own show step.
void TqelCustomPageFrame::DoShowPage(TqelPage* page) {
    page->BringToFront();
    page->SetVisible(true);
}

// FChanging blocks re-entry while a page is being shown. A page of another frame, the current
// page, or a vetoed change is ignored.
void TqelCustomPageFrame::SetActivePage(TqelPage* page) {
    if (FChanging) return;
    if (page && page->FPageFrame != this) return;
    if (page == FActivePage) return;
    if (!CanChange(page)) return;
    // While the designer streams, the page is recorded and shown with no effect or focus handling.
    if (IsDesigning() && (IsLoading() || GetControlState().Contains(csReadingState))) {
        FActivePage = page;
        if (page) page->SetVisible(true);
        return;
    }
    TCustomForm* form = GetParentForm(this);
    // If focus is inside the outgoing page it is first moved to that page itself; if that throws
    // or is refused, the switch is abandoned.
    if (form && FActivePage && form->GetActiveControl() &&
        FActivePage->ContainsControl(form->GetActiveControl())) {
        try {
            form->SetActiveControl(FActivePage);
        } catch (const EInvalidOperation&) {
        }
        if (form->GetActiveControl() != FActivePage) {
            FChanging = false;
            return;
        }
    }
    TDestroyWatch watch(this);
    if (page) {
        // FChanging and FNewPage let IsCurrent and InPageTransition see the incoming page during
        // the show step; they are reset on an exception too if the frame survives.
        FChanging = true;
        FNewPage = page;
        try {
            DoShowPage(page);
        } catch (...) {
            if (watch.Alive()) {
                FChanging = false;
                FNewPage = nullptr;
            }
            throw;
        }
        if (!watch.Alive()) return;
        FChanging = false;
        FNewPage = nullptr;
        // Focus that sat on the old page moves to the new page when it can take focus, else to the
        // frame.
        if (form && FActivePage && form->GetActiveControl() == FActivePage) {
            try {
                form->SetActiveControl(page->CanFocus() ? static_cast<TWinControl*>(page) : this);
            } catch (const EInvalidOperation&) {
            }
        }
    }
    // The old page is hidden only after the new one is shown, so no gap appears between them.
    if (FActivePage && FActivePage != page) FActivePage->SetVisible(false);
    FActivePage = page;
    // Realign fits the new page into the content area.
    Realign();
    if (form && page && form->GetActiveControl() == page) page->SelectFirst();
    Change();
}

void TqelCustomPageFrame::ShowControl(TControl* control) {
    // Showing one of this frame's pages makes it active before the base class handles it.
    if (auto* page = dynamic_cast<TqelPage*>(control); page && page->FPageFrame == this) SetActivePage(page);
    TqelCustomEdgePanel::ShowControl(control);
}

// Pages are streamed in list order, one proc call each.
void TqelCustomPageFrame::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (TqelPage* p : FPages) proc(p);
}

// The order is clamped into range: order 10 with 3 pages moves the page to 2.
void TqelCustomPageFrame::SetChildOrder(TComponent* child, int order) {
    if (auto* page = dynamic_cast<TqelPage*>(child); page && page->FPageFrame == this)
        MovePage(page, std::clamp(order, 0, PageCount() - 1));
}

void TqelCustomPageFrame::Loaded() {
    TqelCustomEdgePanel::Loaded();
    // Creates each page's window after loading, so their forms are acquired up front; the loop
    // runs over a copy of the list.
    if (FCreatePagesOnLoad)
        for (TqelPage* p : std::vector<TqelPage*>(FPages)) p->HandleNeeded();
}

void TqelCustomPageFrame::CreateParams(TCreateParams& params) {
    TqelCustomEdgePanel::CreateParams(params);
    // WS_CLIPCHILDREN keeps the frame's painting off its pages; WS_EX_CONTROLPARENT lets dialog
    // keyboard navigation enter the pages.
    params.Style |= WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_CONTROLPARENT;
}

// Finds only a page that is the control's direct parent; deeper nesting yields null.
TqelPage* TqelCustomPageFrame::DockPageOf(const TControl* control) const {
    if (!control) return nullptr;
    for (TqelPage* p : FPages)
        if (control->GetParent() == p) return p;
    return nullptr;
}

// Each docked client gets a fresh page titled with a form's caption, and FDockPage marks the page
// while it is built. On failure the page is deleted and the exception rethrown. Only a visible
// client activates its page.
void TqelCustomPageFrame::DoAddDockClient(TControl* client, const TRect&) {
    auto* page = new TqelPage(this);
    FDockPage = page;
    try {
        if (auto* f = dynamic_cast<TCustomForm*>(client)) page->SetCaption(f->GetCaption());
        page->SetPageFrame(this);
        client->SetParent(page);
    } catch (...) {
        FDockPage = nullptr;
        delete page;
        throw;
    }
    FDockPage = nullptr;
    client->SetAlign(alClient);
    if (client->GetVisible()) SetActivePage(page);
}

void TqelCustomPageFrame::DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept) {
    // The docked control fills a page: the whole frame is where it lands.
    if (source) {
        TPoint tl = ClientToScreen({0, 0});
        source->DockRect = TRect{tl.X, tl.Y, tl.X + GetWidth(), tl.Y + GetHeight()};
    }
    TqelCustomEdgePanel::DockOver(source, x, y, state, accept);
}

void TqelCustomPageFrame::GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos,
                                      bool& canDock) {
    // The base class decides first; this can only forbid docking.
    TqelCustomEdgePanel::GetSiteInfo(client, influenceRect, mousePos, canDock);
    // A control already in one of the pages does not dock again.
    if (DockPageOf(client)) canDock = false;
}

// Remembers the client's page before it leaves, for DoRemoveDockClient, and clears its alignment
// so the client floats at its own size.
bool TqelCustomPageFrame::DoUnDock(TWinControl* newTarget, TControl* client) {
    if (!TqelCustomEdgePanel::DoUnDock(newTarget, client)) return false;
    FUndockPage = DockPageOf(client);
    client->SetAlign(alNone);
    return true;
}

// The emptied page is not freed while docking code is still on the stack: a posted CM_RELEASE
// reaches the page's Dispatch, which queues the release. A page that has already left the list is
// skipped.
void TqelCustomPageFrame::DoRemoveDockClient(TControl* client) {
    TqelCustomEdgePanel::DoRemoveDockClient(client);
    TqelPage* page = FUndockPage;
    FUndockPage = nullptr;
    if (!page || IsDestroying() || IndexOfPage(page) < 0) return;
    // The empty page goes once the current message is done.
    if (page->HandleAllocated())
        PostMessage(page->Handle(), CM_RELEASE, 0, 0);
    else if (Application)
        Application->QueueRelease(page);
}

void TqelCustomPageFrame::Dispatch(TMessage& message) {
    // Notifications for clients in no page are dropped, not passed on. A text change gives the
    // page the caption's first line ("Log\r\nmore" gives "Log"). Showing the client activates its
    // page; hiding it hides the page.
    if (message.Msg == CM_DOCKNOTIFICATION) {
        auto* client = reinterpret_cast<TControl*>(message.LParam);
        TqelPage* page = DockPageOf(client);
        if (!page) return;
        if (message.WParam == CM_TEXTCHANGED) {
            std::string caption = client->GetCaption();
            page->SetCaption(caption.substr(0, caption.find_first_of("\r\n")));
        } else if (message.WParam == CM_VISIBLECHANGED) {
            if (client->GetVisible())
                SetActivePage(page);
            else
                page->SetVisible(false);
        }
        return;
    }
    TqelCustomEdgePanel::Dispatch(message);
}

// ---- TqelAnimationFrame
// ----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelAnimationFrame, [](auto& c) {
    // ActivePage is set through SetActivePageProp.
    c.Property("ActivePage", &TqelCustomPageFrame::GetActivePage, &TqelCustomPageFrame::SetActivePageProp);
    Publish(c, {"Align", "Anchors"});
    c.Property("Animation", &TqelAnimationFrame::GetAnimation, &TqelAnimationFrame::SetAnimation)
        .Default(qwaMoveDown);
    c.Property("AnimationSteps", &TqelAnimationFrame::GetAnimationSteps,
               &TqelAnimationFrame::SetAnimationSteps)
        .Default(5);
    c.Property("AnimationTime", &TqelAnimationFrame::GetAnimationTime, &TqelAnimationFrame::SetAnimationTime)
        .Default(500);
    c.Property("BevelEdges", &TqelCustomEdgePanel::GetBevelEdges, &TqelCustomEdgePanel::SetBevelEdges)
        .Default(AllBevelEdges);
    c.Property("BevelInner", &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    c.Property("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
    c.Property("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    Publish(c, {"BiDiMode", "BorderWidth"});
    c.Property("BorderStyle", &TCustomPanel::GetBorderStyle, &TCustomPanel::SetBorderStyle).Default(bsNone);
    Publish(c, {"Color", "Constraints"});
    c.Property("CreatePagesOnLoad", &TqelCustomPageFrame::GetCreatePagesOnLoad,
               &TqelCustomPageFrame::SetCreatePagesOnLoad)
        .Default(false);
    Publish(c, {"DockSite", "DragCursor", "DragKind", "DragMode", "Enabled", "Font", "ParentBiDiMode",
                "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder", "TabStop",
                "Visible"});
    c.Object("Transition", &TqelAnimationFrame::GetTransition, &TqelAnimationFrame::SetTransition);
    c.Event("OnChange", &TqelCustomPageFrame::GetOnChange, &TqelCustomPageFrame::SetOnChange);
    c.Event("OnChanging", &TqelCustomPageFrame::GetOnChanging, &TqelCustomPageFrame::SetOnChanging);
    Publish(c, {"OnDockDrop", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit",
                "OnResize", "OnStartDock", "OnStartDrag"});
})

TqelAnimationFrame::TqelAnimationFrame(TComponent* owner)
    : TqelCustomPageFrame(owner), FTransition(std::make_unique<TqelTransition>(this)) {
    // The frame answers its own transition's cancel query.
    FTransition->SetOnCancel(TqelCancelEvent(this, &TqelAnimationFrame::TransitionCancel));
}

TqelAnimationFrame::~TqelAnimationFrame() {
    Destroying();
}

void TqelAnimationFrame::SetTransition(TqelTransition* value) {
    if (!value || value == FTransition.get()) return;
    FTransition->Assign(value);
    // The copied cancel query belongs to the source's owner; the frame stays the one it asks.
    FTransition->SetOnCancel(TqelCancelEvent(this, &TqelAnimationFrame::TransitionCancel));
}

// Like the page's query, and it also stops while the frame is not showing.
void TqelAnimationFrame::TransitionCancel(TObject*, bool& cancel) {
    if ((Application && Application->Terminated()) || IsDestroying() || !Showing()) cancel = true;
}

// While a change runs only the frozen snapshot is drawn, or nothing when there is none.
void TqelAnimationFrame::Paint() {
    if (FShowSnapshot) {
        if (FSnapshot) Canvas()->Draw(0, 0, FSnapshot.get());
        return;
    }
    TqelCustomPageFrame::Paint();
}

void TqelAnimationFrame::Dispatch(TMessage& message) {
    // The snapshot covers everything: erasing would only flicker.
    if (message.Msg == WM_ERASEBKGND && FShowSnapshot) {
        // A result of 1 reports the background as erased.
        message.Result = 1;
        return;
    }
    TqelCustomPageFrame::Dispatch(message);
}

// While loading, no transition applies. An enabled frame transition applies to every page;
// otherwise only a page that uses its own enabled transition, and only while the frame shows.
bool TqelAnimationFrame::TransitionApplies(TqelPage* page) const {
    if (!page || IsLoading()) return false;
    return FTransition->GetEnabled() ||
           (Showing() && !page->GetParentTransition() && page->GetTransition()->GetEnabled());
}

// The window is hidden directly first so it vanishes at once; then its form is released by its
// actions, and the page is marked hidden.
void TqelAnimationFrame::HideOldPage() {
    TqelPage* old = FActivePage;
    if (!old) return;
    if (old->HandleAllocated()) ShowWindow(old->Handle(), SW_HIDE);
    old->ReleaseFormOnHide();
    old->SetVisible(false);
}

// The page is parked one page-size above and left of the frame, shown, then grown from a zero-size
// rectangle at the content origin to the content rectangle.
void TqelAnimationFrame::PlayWindowAnimation(TqelPage* page) {
    HideOldPage();
    page->SetAlign(alNone);
    page->SetBounds(-page->GetWidth(), -page->GetHeight(), page->GetWidth(), page->GetHeight());
    TDestroyWatch watch(page);
    TqelCustomPageFrame::DoShowPage(page);
    if (!watch.Alive()) return;
    TRect r = ContentRect();
    TqelBounds final{r.Left, r.Top, r.Width(), r.Height()};
    // No animation while the frame is not on screen yet: nobody would see it.
    if (!IsLoading() && OnScreen(this) &&
        !AnimateControl(page, {r.Left, r.Top, 0, 0}, final, FAnimation, FAnimationTime, FAnimationSteps))
        return;
    if (watch.Alive()) page->SetAlign(alClient);
}

// Freezes the frame's picture, hides the old page, and builds the new page just outside the frame.
// It then plays the page's effect at the content origin and aligns the page into place; the guard
// clears the snapshot on every exit.
void TqelAnimationFrame::PlayTransition(TqelPage* page) {
    TRect r = GetClientRect();
    AdjustClientRect(r);
    TDestroyWatch self(this);
    struct TSnapshotGuard {
        TqelAnimationFrame* Frame;
        TDestroyWatch& Watch;
        ~TSnapshotGuard() {
            if (!Watch.Alive()) return;
            Frame->FShowSnapshot = false;
            Frame->FSnapshot.reset();
        }
    } guard{this, self};
    // Repaints during the change show the old picture.
    FSnapshot = CaptureScreenRect(this);
    FShowSnapshot = true;
    HideOldPage();
    if (!self.Alive()) return;
    // Just outside the frame's left edge until the effect has played.
    page->SetAlign(alNone);
    page->SetBounds(-r.Width(), 0, r.Width(), r.Height());
    // A form hidden earlier is shown again so it is part of the page's picture.
    if (page->Form() && !page->Form()->Showing()) ShowHostedForm(page->Form());
    TDestroyWatch watch(page);
    // Creates the page's window and so its form (whose own reveal plays off-screen here).
    TqelCustomPageFrame::DoShowPage(page);
    if (!watch.Alive() || !self.Alive()) return;
    // The page's own transition plays only when the page does not follow the frame's.
    TqelTransition* transition = page->GetParentTransition() ? FTransition.get() : page->GetTransition();
    if (page->GetParent() && page->GetParent()->Showing() && OnScreen(this)) {
        transition->PlayControl(page, Canvas(), r.Left, r.Top);
        if (!watch.Alive() || !self.Alive()) return;
        if (transition->GetNoRedraw() && transition->GetEnabled() && page->HandleAllocated()) {
            // The screen already shows the effect's last picture.
            SetWindowPos(page->Handle(), nullptr, r.Left, r.Top, r.Width(), r.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
    }
    // alClient places the page at its final spot, also when no effect played.
    page->SetAlign(alClient);
}

// The designer gets a plain show. At run time the change plays as a transition or as a window
// animation, then the old page's window is destroyed.
void TqelAnimationFrame::DoShowPage(TqelPage* page) {
    if (IsDestroying()) return;
    if (IsDesigning()) {
        if (!IsLoading()) page->SetAlign(alClient);
        TqelCustomPageFrame::DoShowPage(page);
        return;
    }
    TqelPage* old = FActivePage;
    TDestroyWatch oldWatch(old);
    if (TransitionApplies(page))
        PlayTransition(page);
    else
        PlayWindowAnimation(page);
    // The old page's window goes; a kept form gets a new window with the page's next time.
    if (old && old != page && oldWatch.Alive()) old->DestroyPageWindow();
}

} // namespace qel
