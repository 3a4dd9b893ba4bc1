#pragma once
// Hosting whole forms inside another control (a page of a page frame, a tab of a form tab control): the
// actions that say what happens to a hosted form, finding or creating it by name, showing, hiding and
// focusing it, and asking it whether it may go.
//
//   TScrollingWinControl* form = CreateFormByName("frmDemo461", page);   // "TfrmDemo461", owned by page
//   ShowHostedForm(form);
//   if (HostedFormCanClose(form, actions)) ReleaseHostedForm(form, actions);
#include <string>

#include "platform/controls/forms.h"

namespace qel {

QEL_ENUM(TqelSubFormAction, qfaCreate, qfaActivate, qfaDeactivate, qfaHide, qfaClose, qfaDestroy,
         qfaShowExisting)
using TqelSubFormActions = Set<TqelSubFormAction>;
inline constexpr TqelSubFormActions DefaultSubFormActions{qfaCreate, qfaActivate, qfaDeactivate,
                                                          qfaHide,   qfaClose,    qfaDestroy};

using TqelFormNotifyEvent = TEvent<void(TObject* Sender, TScrollingWinControl* Form)>;
using TqelFormChangingEvent =
    TEvent<void(TObject* Sender, const std::string& NewFormName, bool& AllowChange)>;

// Notices the destruction of a component while code that uses it runs.
class TqelDestroyWatch : public TComponent {
public:
    explicit TqelDestroyWatch(TComponent* watched);
    ~TqelDestroyWatch() override;
    bool Alive() const { return FWatched && !FWatched->IsDestroying(); }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TComponent* FWatched;
};

// A new form of class "T" + formName owned by `owner`: "FormName expected" for an empty name, the
// class-not-found error for an unknown one, EInvalidOperation for a class that is no form.
TScrollingWinControl* CreateFormByName(const std::string& formName, TComponent* owner);
// The first form owned by the application whose class is "T" + formName (nullptr when none);
// "FormName expected" for an empty name.
TScrollingWinControl* FindApplicationForm(const std::string& formName);
// Forms show and hide through their own operations (activation, OnShow and OnHide).
void ShowHostedForm(TScrollingWinControl* form);
void HideHostedForm(TScrollingWinControl* form);
// Gives the keyboard to a shown hosted form: to the control it had active, else to its first tab
// stop, else to the form itself.
void FocusHostedForm(TScrollingWinControl* form);
// The form's close query, when the actions close or destroy it and it is a form.
bool HostedFormCanClose(TScrollingWinControl* form, TqelSubFormActions actions);
// Whether what is drawn into `control` can be seen: it is showing and its top-level window has been
// painted since it was made.
bool OnScreen(TWinControl* control);
// Deactivates, hides and closes the form as the actions say. Returns false when the form was destroyed
// meanwhile.
bool HideHostedFormByActions(TScrollingWinControl* form, TqelSubFormActions actions);

} // namespace qel
