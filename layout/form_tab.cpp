/*
 * Hosts one form per collection item inside a tab control. An item names a form and is acquired by
 * finding an existing form or creating one. The item embeds the form as a borderless child, and
 * the control shows only the selected item's form. Each switch goes through ChangeTab, which
 * freezes painting on a snapshot, hides or destroys the previous form as that item's actions say,
 * shows the new form and may play a transition. FFormIndex holds the selection and FShownIndex the
 * form actually on screen. Forms can also dock in: each docked form gets an item of its own, and
 * dragging or double-clicking its tab floats it out again.
 */
#include "layout/form_tab.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "effects/page_frame.h"
#include "platform/controls/publish.h"

namespace qel {

namespace {

// Tells an item when its hosted form is freed by someone else (closed with caFree, deleted).
class TFormWatch : public TComponent {
public:
    // The watch has no owner. It only registers for the form's free notification.
    TFormWatch(TComponent* form, std::function<void()> freed)
        : TComponent(nullptr), FForm(form), FFreed(std::move(freed)) {
        form->FreeNotification(this);
    }
    // FForm is cleared once the form has gone, so a watch never unregisters from a freed form.
    ~TFormWatch() override {
        if (FForm) FForm->RemoveFreeNotification(this);
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // The pointer is cleared before the callback so the destructor cannot reach the freed
        // form.
        if (operation == opRemove && component == FForm) {
            FForm = nullptr;
            FFreed();
        }
    }

private:
    TComponent* FForm;
    std::function<void()> FFreed;
};

} // namespace

// ---- TqelFormTabItem
// ------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelFormTabItem, [](auto& c) {
    c.Property("Caption", &TqelFormTabItem::GetCaption, &TqelFormTabItem::SetCaption);
    c.Property("FormActions", &TqelFormTabItem::GetFormActions, &TqelFormTabItem::SetFormActions)
        .Default(DefaultSubFormActions);
    c.Property("FormName", &TqelFormTabItem::GetFormName, &TqelFormTabItem::SetFormName);
    c.Property("ParentTransition", &TqelFormTabItem::GetParentTransition,
               &TqelFormTabItem::SetParentTransition)
        .Default(true);
    c.Object("Transition", &TqelFormTabItem::GetTransition, &TqelFormTabItem::SetTransition)
        .Stored(&TqelFormTabItem::IsTransitionStored);
    c.Event("OnCreateForm", &TqelFormTabItem::GetOnCreateForm, &TqelFormTabItem::SetOnCreateForm);
    c.Event("OnDestroyForm", &TqelFormTabItem::GetOnDestroyForm, &TqelFormTabItem::SetOnDestroyForm);
    c.Event("OnFormChange", &TqelFormTabItem::GetOnFormChange, &TqelFormTabItem::SetOnFormChange);
    c.Event("OnFormChanging", &TqelFormTabItem::GetOnFormChanging, &TqelFormTabItem::SetOnFormChanging);
    c.Event("OnLoadForm", &TqelFormTabItem::GetOnLoadForm, &TqelFormTabItem::SetOnLoadForm);
})

TqelFormTabItem::TqelFormTabItem(TCollection* collection) : TCollectionItem(collection) {
    // The item owns its transition without a component owner. Its change handler is what switches
    // ParentTransition off.
    FTransition = std::make_unique<TqelTransition>(nullptr);
    FTransition->SetOnChange(TNotifyEvent(this, &TqelFormTabItem::TransitionChange));
}

TqelFormTabItem::~TqelFormTabItem() {
    // The control releases or destroys the form and corrects its indexes while the item is still
    // in the collection. Only after that is the watch dropped.
    if (TqelFormTabControl* c = Control()) c->ItemRemoving(this);
    FFormWatch.reset();
}

TqelFormTabControl* TqelFormTabItem::Control() const {
    // Returns null for an item that is not in a TqelFormTabItems collection.
    auto* items = dynamic_cast<TqelFormTabItems*>(Collection());
    return items ? items->Control() : nullptr;
}

void TqelFormTabItem::SetCaption(const std::string& value) {
    if (value == FCaption) return;
    FCaption = value;
    // The collection's Update rebuilds every tab from the captions.
    Changed(false);
}

void TqelFormTabItem::SetTransition(TqelTransition* value) {
    if (!value || value == FTransition.get()) return;
    FTransition->Assign(value);
}

// Any change to the item's own transition makes the item use it instead of the control's.
void TqelFormTabItem::TransitionChange(TObject*) {
    FParentTransition = false;
}

void TqelFormTabItem::Assign(TPersistent* source) {
    if (auto* other = dynamic_cast<TqelFormTabItem*>(source)) {
        FCaption = other->FCaption;
        FFormActions = other->FFormActions;
        FFormName = other->FFormName;
        FTransition->Assign(other->FTransition.get());
        // ParentTransition is copied after the transition, so any change notification raised by
        // the transition's Assign cannot leave it false.
        FParentTransition = other->FParentTransition;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

void TqelFormTabItem::SetIndex(int index) {
    TqelFormTabControl* c = Control();
    // The shown item is remembered before the move. Example: items A, B and C with B shown at 1;
    // moving B to 0 sets both indexes and the tab index to 0.
    TqelFormTabItem* selected = c ? c->ShownItem() : nullptr;
    TCollectionItem::SetIndex(index);
    // The selected form stays selected wherever its item moves.
    if (c && selected) {
        c->FShownIndex = selected->GetIndex();
        c->FFormIndex = c->FShownIndex;
        c->SetTabIndex(c->FFormIndex);
    }
}

// While loading or with no form, a change is always allowed. Otherwise the form must agree to
// close under the item's actions, and after that OnFormChanging can still veto through `allow`.
bool TqelFormTabItem::CanChangeForm(const std::string& newFormName) {
    TqelFormTabControl* c = Control();
    if ((c && c->IsLoading()) || !FForm) return true;
    if (!HostedFormCanClose(FForm, FFormActions)) return false;
    bool allow = true;
    FOnFormChanging(this, newFormName, allow);
    return allow;
}

void TqelFormTabItem::SetFormName(const std::string& value) {
    if (!CanChangeForm(value)) return;
    // The name is stored even when nothing is loaded. The form is swapped at once only for the
    // selected item of a control with a handle, and an empty name unloads the current form.
    FFormName = value;
    TqelFormTabControl* c = Control();
    if (!c || c->IsLoading() || c->IsDesigning()) return;
    if ((FFormActions.Contains(qfaCreate) || FFormActions.Contains(qfaShowExisting)) &&
        c->HandleAllocated() && c->IsSelected(this)) {
        if (value.empty())
            LoadForm(nullptr);
        else
            AcquireForm();
    }
}

void TqelFormTabItem::AcquireForm() {
    // An existing form is searched for first, and only with qfaShowExisting. A new form is created
    // only when none was found and qfaCreate is set. When neither yields a form, LoadForm(nullptr)
    // releases the current one.
    TScrollingWinControl* form =
        FFormActions.Contains(qfaShowExisting) ? FindApplicationForm(FFormName) : nullptr;
    if (!form && FFormActions.Contains(qfaCreate)) {
        form = CreateFormByName(FFormName, Control());
        FOnCreateForm(this, form);
    }
    LoadForm(form);
}

void TqelFormTabItem::SetHostedForm(TScrollingWinControl* form) {
    // The old watch is dropped before the pointer changes, so each hosted form has exactly one
    // watch.
    FFormWatch.reset();
    FForm = form;
    if (form) FFormWatch = std::make_unique<TFormWatch>(form, [this] { FormFreed(); });
}

// Called from the watch when the form's removal is announced.
void TqelFormTabItem::FormFreed() {
    // The watch that called this is dropped with the next form (or the item); it watches nothing now.
    FForm = nullptr;
    FDocked = false;
}

void TqelFormTabItem::LoadForm(TScrollingWinControl* form) {
    // Nothing happens for the form already hosted. Otherwise the old form is released before the
    // new one is embedded, and OnFormChange fires for every real swap, including a swap to no
    // form.
    if (form == FForm) return;
    if (FForm) ReleaseForm();
    if (form) Embed(form);
    FOnFormChange(this);
}

void TqelFormTabItem::Embed(TScrollingWinControl* form) {
    TqelFormTabControl* c = Control();
    // A docked form is already parented by DoAddDockClient and keeps its own look. Any other form
    // has its border, icons, style and alignment saved for ReleaseForm, is hidden and is then
    // parented into the control.
    if (!FDocked) {
        if (auto* f = dynamic_cast<TForm*>(form)) {
            FSavedBorderStyle = f->GetBorderStyle();
            FSavedBorderIcons = f->GetBorderIcons();
            FSavedFormStyle = f->GetFormStyle();
            FSavedAlign = f->GetAlign();
            f->SetBorderStyle(bsNone);
            f->SetBorderIcons({});
            f->SetFormStyle(fsNormal);
        }
        if (form->GetAlign() == alNone) form->SetAlign(alClient);
        if (auto* f = dynamic_cast<TForm*>(form)) f->SetAutoScroll(true);
        HideHostedForm(form);
        form->SetParent(c);
        FOnLoadForm(this, form);
    }
    SetHostedForm(form);
    // The form is shown only for the selected item while the control is on screen and not busy.
    // Otherwise it stays hidden until ChangeTab shows it.
    if (c && c->IsSelected(this) && c->Showing() && !c->IsLoading() && !c->IsDesigning() &&
        !c->IsDestroying() && !c->FChanging) {
        form->BringToFront();
        ShowHostedForm(form);
    }
}

void TqelFormTabItem::DestroyForm() {
    if (!FForm) return;
    TScrollingWinControl* form = FForm;
    FOnDestroyForm(this, form);
    // The handler may free the form itself. The watch has then cleared FForm, and the form must
    // not be deleted a second time.
    if (!FForm) return; // freed by the handler
    SetHostedForm(nullptr);
    if (!form->IsDestroying()) delete form;
}

void TqelFormTabItem::ReleaseForm() {
    if (!FForm) return;
    TScrollingWinControl* form = FForm;
    if (FDocked) {
        // A docked form keeps its own look and goes back to floating at its undocked size.
        SetHostedForm(nullptr);
        FDocked = false;
        if (!form->IsDestroying())
            form->ManualFloat(TRect{form->GetLeft(), form->GetTop(), form->GetLeft() + form->GetUndockWidth(),
                                    form->GetTop() + form->GetUndockHeight()});
        return;
    }
    // Hiding can be refused by the form, and hiding can free it. Either way the form stays as it
    // is.
    if (!HideHostedFormByActions(form, FFormActions) || !FForm) return;
    form->SetParent(nullptr);
    // The parent is cleared before the form is destroyed or restored. The saved look is restored
    // only for a TForm, which matches what Embed saved.
    if (FFormActions.Contains(qfaDestroy)) {
        DestroyForm();
        return;
    }
    SetHostedForm(nullptr);
    if (auto* f = dynamic_cast<TForm*>(form)) {
        f->SetBorderStyle(FSavedBorderStyle);
        f->SetBorderIcons(FSavedBorderIcons);
        f->SetFormStyle(FSavedFormStyle);
        f->SetAlign(FSavedAlign);
    }
}

// ---- TqelFormTabItems
// -----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelFormTabItems)

TqelFormTabItems::TqelFormTabItems(TqelFormTabControl* control)
    : TOwnedCollection(control, TqelFormTabItem::StaticClass()), FControl(control) {}

TCollectionItem* TqelFormTabItems::CreateItem() {
    return new TqelFormTabItem(nullptr);
}

void TqelFormTabItems::Update(TCollectionItem*) {
    // Any change to an item rebuilds the whole tab list.
    if (FControl) FControl->RebuildTabs();
}

// Removal is handled from the item's destructor through ItemRemoving, so nothing is done here.
void TqelFormTabItems::Notify(TCollectionItem*, TCollectionNotification) {}

// ---- TqelFormTabControl
// ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelFormTabControl, [](auto& c) {
    Publish(c, {"Align", "Anchors", "BiDiMode", "Constraints"});
    c.Property("CreateFormsOnLoad", &TqelFormTabControl::GetCreateFormsOnLoad,
               &TqelFormTabControl::SetCreateFormsOnLoad)
        .Default(false);
    Publish(c, {"DockSite", "DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    // A form index of -1 means no tab is selected.
    c.Property("FormIndex", &TqelFormTabControl::GetFormIndex, &TqelFormTabControl::SetFormIndex).Default(-1);
    c.Object("Forms", &TqelFormTabControl::GetForms, &TqelFormTabControl::SetForms);
    c.Property("HotTrack", &TCustomTabControl::GetHotTrack, &TCustomTabControl::SetHotTrack).Default(false);
    c.Property("MultiLine", &TCustomTabControl::GetMultiLine, &TCustomTabControl::SetMultiLine)
        .Default(false);
    c.Property("OwnerDraw", &TCustomTabControl::GetOwnerDraw, &TCustomTabControl::SetOwnerDraw)
        .Default(false);
    Publish(c, {"ParentBiDiMode", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("RaggedRight", &TCustomTabControl::GetRaggedRight, &TCustomTabControl::SetRaggedRight)
        .Default(false);
    c.Property("ScrollOpposite", &TCustomTabControl::GetScrollOpposite, &TCustomTabControl::SetScrollOpposite)
        .Default(false);
    Publish(c, {"ShowHint"});
    c.Property("Style", &TCustomTabControl::GetStyle, &TCustomTabControl::SetStyle).Default(tsTabs);
    c.Property("TabHeight", &TCustomTabControl::GetTabHeight, &TCustomTabControl::SetTabHeight).Default(0);
    Publish(c, {"TabOrder"});
    c.Property("TabPosition", &TCustomTabControl::GetTabPosition, &TCustomTabControl::SetTabPosition)
        .Default(tpTop);
    Publish(c, {"TabStop"});
    c.Property("TabWidth", &TCustomTabControl::GetTabWidth, &TCustomTabControl::SetTabWidth).Default(0);
    c.Object("Transition", &TqelFormTabControl::GetTransition, &TqelFormTabControl::SetTransition);
    Publish(c, {"Visible"});
    c.Event("OnChange", &TCustomTabControl::GetOnChange, &TCustomTabControl::SetOnChange);
    c.Event("OnChanging", &TCustomTabControl::GetOnChanging, &TCustomTabControl::SetOnChanging);
    c.Event("OnDrawTab", &TCustomTabControl::GetOnDrawTab, &TCustomTabControl::SetOnDrawTab);
    c.Event("OnGetImageIndex", &TCustomTabControl::GetOnGetImageIndex,
            &TCustomTabControl::SetOnGetImageIndex);
    Publish(c, {"OnContextPopup", "OnDockDrop", "OnDockOver", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize",
                "OnStartDock", "OnStartDrag", "OnUnDock"});
})

TqelFormTabControl::TqelFormTabControl(TComponent* owner) : TCustomTabControl(owner) {
    FForms = std::make_unique<TqelFormTabItems>(this);
    FTransition = std::make_unique<TqelTransition>(this);
    // The control's transition routes its cancel and end events back to the control, and the end
    // event is what finishes an animated change.
    FTransition->SetOnCancel(TqelCancelEvent(this, &TqelFormTabControl::TransitionCancel));
    FTransition->SetOnEffectEnd(TNotifyEvent(this, &TqelFormTabControl::TransitionEnd));
}

TqelFormTabControl::~TqelFormTabControl() {
    // Destroying() is called first so that ItemRemoving takes its destroying path and makes no
    // reselection while the items are cleared.
    Destroying();
    // Items go first: each drops (or destroys) its form while the control still stands.
    FForms->Clear();
    FForms.reset();
}

void TqelFormTabControl::SetTransition(TqelTransition* value) {
    if (!value || value == FTransition.get()) return;
    FTransition->Assign(value);
    // The copied events belong to the source's owner; the control stays the one they reach.
    FTransition->SetOnCancel(TqelCancelEvent(this, &TqelFormTabControl::TransitionCancel));
    FTransition->SetOnEffectEnd(TNotifyEvent(this, &TqelFormTabControl::TransitionEnd));
}

void TqelFormTabControl::TransitionCancel(TObject*, bool& cancel) {
    // The effect is cancelled while the application terminates, while the control is destroyed, or
    // when the control is hidden.
    if ((Application && Application->Terminated()) || IsDestroying() || !GetVisible()) cancel = true;
}

void TqelFormTabControl::TransitionEnd(TObject*) {
    Finish();
}

TqelFormTabItem* TqelFormTabControl::ShownItem() const {
    if (!FForms || FShownIndex < 0 || FShownIndex >= FForms->Count()) return nullptr;
    return FForms->Items(FShownIndex);
}

bool TqelFormTabControl::IsSelected(const TqelFormTabItem* item) const {
    // Reports the selection (FFormIndex). That can differ from the form on screen (FShownIndex)
    // while a change is still pending.
    return item && FFormIndex >= 0 && FFormIndex < FForms->Count() && FForms->Items(FFormIndex) == item;
}

int TqelFormTabControl::NextIndex(int index) const {
    const int n = FForms->Count();
    if (n == 0) return -1;
    // Wraps around. With three items, NextIndex(2) = 0 and PriorIndex(0) = 2. With one item,
    // NextIndex(0) = 0, which ItemRemoving treats as no next tab.
    return index + 1 >= n ? 0 : index + 1;
}

int TqelFormTabControl::PriorIndex(int index) const {
    const int n = FForms->Count();
    if (n == 0) return -1;
    return index - 1 < 0 ? n - 1 : index - 1;
}

void TqelFormTabControl::RebuildTabs() {
    if (IsLoading() || IsDestroying() || !FForms) return;
    // FRebuilding lets AllowChange pass the tab changes caused by clearing. Redraw is switched off
    // around the refill.
    FRebuilding = true;
    if (HandleAllocated()) Perform(WM_SETREDRAW, 0);
    TStrings* tabs = GetTabs();
    tabs->BeginUpdate();
    tabs->Clear();
    for (int i = 0; i < FForms->Count(); ++i)
        tabs->AddObject(FForms->Items(i)->GetCaption(), FForms->Items(i));
    tabs->EndUpdate();
    if (HandleAllocated()) Perform(WM_SETREDRAW, 1);
    FRebuilding = false;
    Invalidate();
    Realign();
    // A selection past the end falls back to the first tab, or to none. Example: FFormIndex 2 with
    // two items left gives 0.
    if (FFormIndex >= FForms->Count()) FFormIndex = FForms->Count() > 0 ? 0 : -1;
    SetTabIndex(FFormIndex);
}

bool TqelFormTabControl::AllowChange() {
    // Changes are allowed during a rebuild or when nothing is shown. They are refused while a
    // change is already running. Otherwise the base OnChanging and the shown form's closing check
    // decide.
    if (FRebuilding || FShownIndex < 0) return true;
    if (FChanging) return false;
    if (!TCustomTabControl::CanChange()) return false;
    if (TqelFormTabItem* item = ShownItem(); item && item->Form())
        return HostedFormCanClose(item->Form(), item->GetFormActions());
    return true;
}

bool TqelFormTabControl::CanChange() {
    return AllowChange();
}

void TqelFormTabControl::SetFormIndex(int value) {
    // During loading the value is kept unchecked. The first-show message applies it later.
    if (IsLoading()) {
        FFormIndex = value;
        return;
    }
    if (value == FFormIndex || !AllowChange()) return;
    // An out-of-range value means none. Without a handle only the index is recorded.
    if (value < 0 || value >= FForms->Count()) value = -1;
    FFormIndex = value;
    if (!HandleAllocated()) return;
    const bool nothingShown = FShownIndex < 0;
    SetTabIndex(value);
    // When nothing was shown before, the empty area is repainted.
    if (nothingShown) Invalidate();
    ChangeTab(true);
}

void TqelFormTabControl::Change() {
    // A tab click passes through here with fromFormIndex false, so the tab index decides. The base
    // OnChange fires afterwards.
    ChangeTab(false);
    TCustomTabControl::Change();
}

void TqelFormTabControl::Finish() {
    // Both TransitionEnd and the end of ChangeTab call this, so FFinished makes the second call do
    // nothing.
    if (FFinished) return;
    FFinished = true;
    FChanging = false;
    FFrozen = false;
    FSnapshot.reset();
    if (FRepaintDue && !IsDestroying()) Invalidate();
    FRepaintDue = false;
}

void TqelFormTabControl::ChangeTab(bool fromFormIndex) {
    // Nothing is done during loading, design, destruction or an unfinished change.
    if (IsLoading() || IsDesigning() || FChanging || IsDestroying()) return;
    FChanging = true;
    FFinished = false;
    FRepaintDue = false;
    // While frozen, Paint shows this snapshot so the swap is not seen. The destroy watch lets each
    // step stop if a handler freed the control.
    FSnapshot = PaintControlToBitmap(this);
    FFrozen = true;
    TqelDestroyWatch watch(this);
    try {
        // The form shown so far goes as its item says.
        if (TqelFormTabItem* old = ShownItem(); old && old->Form()) {
            TScrollingWinControl* form = old->Form();
            form->SendToBack();
            if (HideHostedFormByActions(form, old->GetFormActions()) &&
                old->GetFormActions().Contains(qfaDestroy))
                old->DestroyForm();
        }
        if (!watch.Alive()) return;
        // The first selection among several tabs, made when nothing was shown yet, also repaints
        // once the change finishes.
        if (FShownIndex < 0 && FForms->Count() > 1 && FFormIndex != -1) FRepaintDue = true;
        int index = fromFormIndex ? FFormIndex : GetTabIndex();
        if (index >= FForms->Count()) index = -1;
        FFormIndex = index;
        FShownIndex = index;
        TqelFormTabItem* item = ShownItem();
        if (item) {
            if (!item->Form()) item->AcquireForm();
            if (!watch.Alive()) return;
        }
        if (item && item->Form()) {
            TScrollingWinControl* form = item->Form();
            TqelDestroyWatch formWatch(form);
            const TRect dr = DisplayRect();
            // The form is aligned to none so that SetBounds holds. It is then placed just left of
            // the display area at its final size.
            form->SetAlign(alNone);
            form->SetBounds(-dr.Width(), 0, dr.Width(), dr.Height());
            ShowHostedForm(form);
            form->BringToFront();
            TqelTransition* transition =
                item->GetParentTransition() ? FTransition.get() : item->GetTransition();
            // Only the first showing after loading goes without an effect: the control is not on the
            // screen yet.
            const bool play =
                !FFirstShowPending && transition->GetEnabled() && OnScreen(this) && formWatch.Alive();
            if (play) {
                // The control's transition finishes the change from its OnEffectEnd; an item's own keeps
                // its events, and the change is finished below once the play has returned.
                transition->PlayControl(form, Canvas(), dr.Left, dr.Top);
                if (!watch.Alive()) return;
            }
            if (formWatch.Alive()) {
                // With NoRedraw after an effect, the window is moved through SetWindowPos without
                // being repainted. Otherwise SetBounds places it.
                if (play && transition->GetNoRedraw() && form->HandleAllocated())
                    SetWindowPos(form->Handle(), nullptr, dr.Left, dr.Top, dr.Width(), dr.Height(),
                                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
                else
                    form->SetBounds(dr.Left, dr.Top, dr.Width(), dr.Height());
                // Every step after focusing checks that the form survived before it touches the
                // form again.
                if (item->GetFormActions().Contains(qfaActivate)) {
                    FocusHostedForm(form);
                    if (formWatch.Alive()) form->Perform(CM_ACTIVATE);
                }
                if (formWatch.Alive()) form->SetAlign(alClient);
            }
        } else {
            // With no item or no form, nothing is shown and the area is repainted.
            FShownIndex = -1;
            FRepaintDue = true;
        }
    } catch (...) {
        // A form that could not be made still leaves the control able to change again.
        if (watch.Alive()) Finish();
        throw;
    }
    // The effect's end has finished the change already, unless no effect started.
    if (watch.Alive()) Finish();
}

void TqelFormTabControl::ItemRemoving(TqelFormTabItem* item) {
    // A pending tab drag must not point at an item that is going.
    if (item == FPressedDockItem) FPressedDockItem = nullptr;
    const int index = item->GetIndex();
    // While the control is destroyed, the form is only destroyed or released. No other tab is
    // selected.
    if (IsDestroying()) {
        if (item->Form() && item->GetFormActions().Contains(qfaDestroy))
            item->DestroyForm();
        else
            item->ReleaseForm();
        return;
    }
    if (index == FFormIndex) {
        // The selection moves to the next tab first (none when it was the only one).
        int next = NextIndex(index);
        if (next == index) next = -1;
        const bool wasChanging = FChanging;
        // In the middle of a change, or without a handle, only the new selection is recorded.
        if (!wasChanging && HandleAllocated()) {
            FFormIndex = next;
            SetTabIndex(next);
            ChangeTab(true);
        } else {
            FFormIndex = next;
        }
    }
    // The indexes of tabs after the removed one move down by one.
    if (index < FFormIndex) --FFormIndex;
    if (index < FShownIndex)
        --FShownIndex;
    else if (index == FShownIndex)
        FShownIndex = -1;
    item->ReleaseForm();
    // The item leaves the collection after this; the tabs are rebuilt then (Update).
}

void TqelFormTabControl::Loaded() {
    TCustomTabControl::Loaded();
    // With CreateFormsOnLoad, every named form without a hosted form is acquired at once. Showing
    // still waits for the posted first-show message.
    if (!IsDesigning() && FCreateFormsOnLoad)
        for (int i = 0; i < FForms->Count(); ++i)
            if (!FForms->Items(i)->Form() && !FForms->Items(i)->GetFormName().empty())
                FForms->Items(i)->AcquireForm();
    FFirstShowPending = true;
    if (HandleAllocated() && Showing()) PostMessage(Handle(), QM_FORMTABFIRSTSHOW, 0, 0);
}

void TqelFormTabControl::Notification(TComponent* component, TOperation operation) {
    TCustomTabControl::Notification(component, operation);
}

TqelFormTabItem* TqelFormTabControl::ItemOf(const TControl* control) const {
    // A linear search over the items, comparing each hosted form.
    if (!control || !FForms) return nullptr;
    for (int i = 0; i < FForms->Count(); ++i)
        if (FForms->Items(i)->Form() == control) return FForms->Items(i);
    return nullptr;
}

// ---- docking
// -------------------------------------------------------------------------------------------------

void TqelFormTabControl::GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock) {
    TCustomTabControl::GetSiteInfo(client, influenceRect, mousePos, canDock);
    // Only forms dock here, and a form already shown in a tab does not dock again.
    if (!dynamic_cast<TScrollingWinControl*>(client) || ItemOf(client)) canDock = false;
}

void TqelFormTabControl::DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept) {
    // A docked form fills the control: its window rectangle is where the form lands.
    if (source) {
        TRect wr;
        // The drop outline covers the whole control. Without a handle, the rectangle is built from
        // the screen position of the client origin and the control's size.
        if (HandleAllocated() && GetWindowRect(Handle(), &wr)) {
            source->DockRect = wr;
        } else {
            const TPoint tl = ClientToScreen({0, 0});
            source->DockRect = TRect{tl.X, tl.Y, tl.X + GetWidth(), tl.Y + GetHeight()};
        }
    }
    TCustomTabControl::DockOver(source, x, y, state, accept);
    // The base decides first. Non-forms and forms already hosted are then refused.
    if (source && (!dynamic_cast<TScrollingWinControl*>(source->Control) || ItemOf(source->Control)))
        accept = false;
}

void TqelFormTabControl::DoAddDockClient(TControl* client, const TRect&) {
    auto* form = dynamic_cast<TScrollingWinControl*>(client);
    if (!form) throw EInvalidOperation("Only forms can dock into " + GetName());
    // A form shown in a tab already stays in its tab.
    if (ItemOf(form)) return;
    TqelFormTabItem* item = FForms->Add();
    FDockItem = item;
    try {
        // FDocked is set before Embed, so Embed neither strips the form's look nor parents it
        // again. The actions are fixed: activate, deactivate and hide.
        item->FDocked = true;
        item->FFormActions = TqelSubFormActions{qfaActivate, qfaDeactivate, qfaHide};
        item->SetCaption(form->GetText());
        const bool topLevel = !form->GetParent();
        form->SetParent(this);
        // A form that was a window of its own becomes a child window of the control.
        if (topLevel && form->HandleAllocated()) form->RecreateWnd();
        item->Embed(form);
    } catch (...) {
        FDockItem = nullptr;
        // The item lets go of the form before it is deleted, so the destructor's ReleaseForm finds
        // nothing to release.
        item->SetHostedForm(nullptr);
        delete item;
        throw;
    }
    FDockItem = nullptr;
    form->SetAlign(alClient);
    // A visible form is selected. A hidden form stays hidden unless its item is already selected.
    if (form->GetVisible())
        SetFormIndex(item->GetIndex());
    else if (!IsSelected(item))
        HideHostedForm(form);
}

bool TqelFormTabControl::DoUnDock(TWinControl* newTarget, TControl* client) {
    if (!TCustomTabControl::DoUnDock(newTarget, client)) return false;
    TqelFormTabItem* item = ItemOf(client);
    // The item is marked for DoRemoveDockClient. Align none lets the form keep its own size once
    // it leaves.
    if (item && item->Docked()) {
        FUndockItem = item;
        client->SetAlign(alNone);
    }
    return true;
}

void TqelFormTabControl::DoRemoveDockClient(TControl* client) {
    TCustomTabControl::DoRemoveDockClient(client);
    TqelFormTabItem* item = FUndockItem;
    FUndockItem = nullptr;
    if (!item || item->Form() != client || IsDestroying()) return;
    // The form has a new parent already: the item lets go of it without touching it, and the tab goes.
    // Removing the selected item selects the tab that followed it.
    item->FFormActions = TqelSubFormActions{};
    item->FTransition->SetEnabled(false);
    item->SetHostedForm(nullptr);
    item->FDocked = false;
    delete item;
    client->BringToFront();
}

TqelFormTabItem* TqelFormTabControl::DockedItemAtTab(int x, int y) {
    // Only the plain tab style is hit-tested, and only items that are docked and still host a form
    // count.
    if (GetStyle() != tsTabs) return nullptr;
    const int i = IndexOfTabAt(x, y);
    if (i < 0 || i >= FForms->Count()) return nullptr;
    TqelFormTabItem* item = FForms->Items(i);
    return item->Docked() && item->Form() ? item : nullptr;
}

void TqelFormTabControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    FPressedDockItem = nullptr;
    TCustomTabControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || shift.Contains(ssDouble)) return;
    // The press has chosen the tab; moving on with the button down drags its form out.
    FPressedDockItem = DockedItemAtTab(x, y);
    FPressPoint = {x, y};
    // The moves that follow reach the control even over the form.
    if (FPressedDockItem) SetMouseCapture(true);
}

void TqelFormTabControl::MouseMove(TShiftState shift, int x, int y) {
    TCustomTabControl::MouseMove(shift, x, y);
    TqelFormTabItem* item = FPressedDockItem;
    if (!item || !shift.Contains(ssLeft)) return;
    const int threshold = DragThreshold();
    // The drag starts once either axis reaches the threshold. With threshold 5, a move of (3, 6)
    // starts it.
    if (std::abs(x - FPressPoint.X) < threshold && std::abs(y - FPressPoint.Y) < threshold) return;
    FPressedDockItem = nullptr;
    // The item is checked again, because by now it may have lost its form or stopped being docked.
    if (ItemOf(item->Form()) != item || !item->Docked()) return;
    // The drag takes the mouse over from the tab control.
    SetMouseCapture(false);
    item->Form()->BeginDrag(true);
}

void TqelFormTabControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Releasing the left button ends a pending drag and its capture.
    if (button == mbLeft && FPressedDockItem) {
        FPressedDockItem = nullptr;
        SetMouseCapture(false);
    }
    TCustomTabControl::MouseUp(button, shift, x, y);
}

void TqelFormTabControl::DblClick() {
    TCustomTabControl::DblClick();
    TPoint p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    // Double-clicking a docked tab floats its form at its current screen position with its
    // undocked size.
    TqelFormTabItem* item = DockedItemAtTab(p.X, p.Y);
    if (!item) return;
    TScrollingWinControl* form = item->Form();
    const TPoint tl = form->ClientToScreen({0, 0});
    form->ManualFloat(TRect{tl.X, tl.Y, tl.X + form->GetUndockWidth(), tl.Y + form->GetUndockHeight()});
}

void TqelFormTabControl::Paint() {
    // While a change is running, the snapshot stands in for the control.
    if (FFrozen && FSnapshot) {
        Canvas()->Draw(0, 0, FSnapshot.get());
        return;
    }
    TCustomTabControl::Paint();
}

void TqelFormTabControl::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        // Reporting the erase as done keeps the background from being wiped under the snapshot.
        if (FFrozen) {
            message.Result = 1;
            return;
        }
        break;
    case CM_SHOWINGCHANGED:
        TCustomTabControl::Dispatch(message);
        // Each change in whether the control is showing posts the first-show message. That message
        // acts only once.
        if (HandleAllocated()) PostMessage(Handle(), QM_FORMTABFIRSTSHOW, 0, 0);
        return;
    case CM_DOCKNOTIFICATION: {
        // A docked form's caption names its tab; showing it selects its tab.
        auto* client = reinterpret_cast<TControl*>(message.LParam);
        TqelFormTabItem* item = ItemOf(client);
        if (!item || !item->Docked()) return;
        if (message.WParam == CM_TEXTCHANGED)
            item->SetCaption(client->GetText());
        else if (message.WParam == CM_VISIBLECHANGED && client->GetVisible() && !IsSelected(item) &&
                 !FChanging)
            SetFormIndex(item->GetIndex());
        return;
    }
    case QM_FORMTABFIRSTSHOW:
        // FFirstShowPending is cleared only after ChangeTab, so the first showing plays no effect.
        if (FFirstShowPending && Showing() && !IsDestroying()) {
            RebuildTabs();
            Invalidate();
            ChangeTab(true);
            FFirstShowPending = false;
        }
        return;
    default: break;
    }
    TCustomTabControl::Dispatch(message);
}

} // namespace qel
