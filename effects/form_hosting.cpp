#include "effects/form_hosting.h"

#include "platform/core/filer.h"
#include "platform/windows/backend.h"

namespace qel {

TqelDestroyWatch::TqelDestroyWatch(TComponent* watched) : TComponent(nullptr), FWatched(watched) {
    if (watched) watched->FreeNotification(this);
}

TqelDestroyWatch::~TqelDestroyWatch() {
    if (FWatched) FWatched->RemoveFreeNotification(this);
}

void TqelDestroyWatch::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FWatched) FWatched = nullptr;
}

TScrollingWinControl* CreateFormByName(const std::string& formName, TComponent* owner) {
    if (formName.empty()) throw Exception("FormName expected");
    TClass cls = FindClass("T" + formName);
    if (!cls->InheritsFrom(TScrollingWinControl::StaticClass()))
        throw EInvalidOperation("T" + formName + " is not a form class");
    return static_cast<TScrollingWinControl*>(CreateComponent(cls, owner));
}

TScrollingWinControl* FindApplicationForm(const std::string& formName) {
    if (formName.empty()) throw Exception("FormName expected");
    if (!Application) return nullptr;
    const std::string cls = "T" + formName;
    for (int i = 0; i < Application->ComponentCount(); ++i) {
        TComponent* c = Application->Components(i);
        if (c->ClassName() == cls)
            if (auto* f = dynamic_cast<TScrollingWinControl*>(c)) return f;
    }
    return nullptr;
}

void ShowHostedForm(TScrollingWinControl* form) {
    if (auto* f = dynamic_cast<TCustomForm*>(form))
        f->Show();
    else
        form->Show();
}

void HideHostedForm(TScrollingWinControl* form) {
    if (auto* f = dynamic_cast<TCustomForm*>(form))
        f->Hide();
    else
        form->Hide();
}

namespace {
// Focuses a control when it can take the focus; a refusal leaves the focus where it is.
void TryFocus(TWinControl* control) {
    if (!control || !control->CanFocus()) return;
    try {
        control->SetFocus();
    } catch (const EInvalidOperation&) {
    }
}
} // namespace

void FocusHostedForm(TScrollingWinControl* form) {
    if (!form || !form->CanFocus()) return;
    TWinControl* target = nullptr;
    if (auto* f = dynamic_cast<TCustomForm*>(form)) {
        TWinControl* c = f->GetActiveControl();
        if (c && c != f && f->ContainsControl(c) && c->CanFocus()) target = c;
    }
    if (!target) target = form->FindNextControl(nullptr, true, true, false);
    TryFocus(target && target->CanFocus() ? target : form);
}

bool HostedFormCanClose(TScrollingWinControl* form, TqelSubFormActions actions) {
    if (form && (actions.Contains(qfaClose) || actions.Contains(qfaDestroy)))
        if (auto* f = dynamic_cast<TCustomForm*>(form)) return f->CloseQuery();
    return true;
}

bool HideHostedFormByActions(TScrollingWinControl* form, TqelSubFormActions actions) {
    if (!form) return false;
    TqelDestroyWatch watch(form);
    if (actions.Contains(qfaDeactivate)) form->Perform(CM_DEACTIVATE);
    if (watch.Alive() && actions.Contains(qfaHide)) HideHostedForm(form);
    if (watch.Alive() && actions.Contains(qfaClose)) {
        if (auto* f = dynamic_cast<TCustomForm*>(form))
            f->Close();
        else
            form->SetVisible(false);
    }
    return watch.Alive();
}

// Whether what is drawn into `control` can be seen: it is showing, and its top-level window has been
// painted since it was made. Until then the screen does not show the window yet, so an effect played
// into it would be seen by nobody and would only hold back the window's first frame.
bool OnScreen(TWinControl* control) {
    if (!control || !control->Showing()) return false;
    TWinControl* windowed = control;
    while (windowed && !windowed->HandleAllocated()) windowed = windowed->GetParent();
    return windowed && IsWindowPainted(windowed->Handle());
}

} // namespace qel
