/*
 * Keeps control hints and per-form help text in datasets, keyed by form class and control name for
 * hints and by a form-class key for help. The hint manager hooks the application's hint events;
 * before a hint shows, it reads the row for the control under the mouse and writes it into the
 * control's Hint as "short|long". The help manager hooks the application's help event and opens a
 * viewer form that shows the RTF text for the active form's key, or lets the user write it when it
 * is not read-only. Both managers reach their table through an adapter from the dataset adapter
 * factory, which searches with FindKey or Locate. Each manager owns one lazily created form (the
 * hint editor or the help viewer), which is hidden on close and reused, and which calls back into
 * its manager.
 */
#include "display/hint_help.h"

#include <filesystem>

#include "adapters/application_folder.h"
#include "foundation/app_events.h"
#include "foundation/form_factory.h"
#include "platform/controls/hourglass.h"
#include "platform/controls/publish.h"
#include "platform/core/strutils.h"

namespace qel {

namespace {

// Runs during static initialization and registers both form classes with the form factory, which
// EditHints and ShowHelp later ask to create them. The manager constructors name the variable so
// that it is referenced.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelsfHintEditor::StaticClass());
    FormFactory()->RegisterForm(TqelsfHelpViewer::StaticClass());
    return true;
}();

// Strips spaces, tabs, CR and LF at both ends only. For example, "  ab c \n" gives "ab c", and a
// string of whitespace alone gives an empty string.
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The nearest form among the control's parents (the control itself when it is a form).
TCustomForm* NearestForm(TControl* control) {
    // Returns the first form met while walking up GetParent from the control itself. GetKey uses
    // it when KeyFirstParentForm is set and GetParentForm otherwise.
    for (TControl* c = control; c; c = c->GetParent())
        if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
    return nullptr;
}

// Writes the current record; a failing post gives the record up so later lookups are not stuck on it.
void PostOrCancel(TDataSet* ds) {
    // The exception is always rethrown, so callers still see a failed post.
    try {
        ds->Post();
    } catch (...) {
        // Cancel runs only while the record is still being edited or inserted; otherwise there is
        // nothing pending to give up.
        if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
        throw;
    }
}

} // namespace

// A hint has the form "short|long" and only the first bar splits it. "Open|Opens a file" gives
// "Open"; a hint without a bar is its own short part.
std::string QelShortHint(const std::string& hint) {
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}

// "a|b|c" gives "b|c"; without a bar the whole hint is returned, so the short and long parts are
// then the same.
std::string QelLongHint(const std::string& hint) {
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

// ---- TqelCustomDBHintManager --------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomDBHintManager)

TqelCustomDBHintManager::TqelCustomDBHintManager(TComponent* owner) : TComponent(owner) {
    (void)GRegistered;
    // The application must exist before its event hub is used. The manager adds its handlers
    // alongside any others, and the destructor removes the same pairs.
    EnsureApplication();
    ApplicationEvents()->AddOnHint(TNotifyEvent(this, &TqelCustomDBHintManager::AppHint));
    ApplicationEvents()->AddOnShowHint(TShowHintEvent(this, &TqelCustomDBHintManager::AppShowHint));
    // These match the stored defaults of 500 and 3000 in the property table, so a new manager's
    // values are not written to the form file.
    Application->SetHintPause(500);
    Application->SetHintHidePause(3000);
}

TqelCustomDBHintManager::~TqelCustomDBHintManager() {
    ApplicationEvents()->RemoveOnHint(TNotifyEvent(this, &TqelCustomDBHintManager::AppHint));
    ApplicationEvents()->RemoveOnShowHint(TShowHintEvent(this, &TqelCustomDBHintManager::AppShowHint));
    FreeEditor();
}

// The hint settings live on the Application object and are not copied, so every manager reads and
// writes the same values.
TColor TqelCustomDBHintManager::GetHintColor() const {
    return Application->GetHintColor();
}
void TqelCustomDBHintManager::SetHintColor(TColor v) {
    Application->SetHintColor(v);
}
int TqelCustomDBHintManager::GetHintPause() const {
    return Application->GetHintPause();
}
void TqelCustomDBHintManager::SetHintPause(int v) {
    Application->SetHintPause(v);
}
int TqelCustomDBHintManager::GetHintShortPause() const {
    return Application->GetHintShortPause();
}
void TqelCustomDBHintManager::SetHintShortPause(int v) {
    Application->SetHintShortPause(v);
}
int TqelCustomDBHintManager::GetHintHidePause() const {
    return Application->GetHintHidePause();
}
void TqelCustomDBHintManager::SetHintHidePause(int v) {
    Application->SetHintHidePause(v);
}

// The pointer is cleared before the delete. The opRemove notification that the delete may send
// then finds FEditor already null, and nothing touches the dying form.
void TqelCustomDBHintManager::FreeEditor() {
    if (!FEditor) return;
    TqelsfHintEditor* e = FEditor;
    FEditor = nullptr;
    FEditing = false;
    e->Hide();
    delete e;
}

// Covers the editor being destroyed by anything other than FreeEditor; the editor asked for this
// notice when it was created.
void TqelCustomDBHintManager::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FEditor) {
        FEditor = nullptr;
        FEditing = false;
    }
}

// Skipped while loading or designing, because Loaded calls it again once loading is done. The
// table is open exactly when ShowHint is not qshNone.
void TqelCustomDBHintManager::ApplyTableState() {
    if (IsLoading() || IsDesigning()) return;
    SafeSetTableActive(FShowHint != qshNone, FReadOnly);
}

// Disabling closes the editor but leaves the table as it is.
void TqelCustomDBHintManager::SetEnabled(bool v) {
    FEnabled = v;
    if (!v) FreeEditor();
}

// An unchanged value does nothing, and at design time only the flag is kept. Turning read-only on
// closes the editor, because saving from it would write to the table.
void TqelCustomDBHintManager::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    if (IsDesigning()) return;
    if (v) FreeEditor();
    SafeSetTableActive(FShowHint != qshNone, v);
}

void TqelCustomDBHintManager::SetShowHint(TqelShowHint v) {
    FShowHint = v;
    ApplyTableState();
}

void TqelCustomDBHintManager::Loaded() {
    TComponent::Loaded();
    ApplyTableState();
}

// The base manager has no storage: lookups find nothing, writes are ignored, and CanSearch is
// false. An enabled base manager therefore always sets canShow to false in AppShowHint.
bool TqelCustomDBHintManager::GetHint(TControl*, const std::string&, std::string&, std::string&,
                                      const std::string&) {
    return false;
}
void TqelCustomDBHintManager::SetHint(TControl*, const std::string&, const std::string&, const std::string&,
                                      const std::string&) {}
void TqelCustomDBHintManager::DeleteHint(TControl*, const std::string&, const std::string&) {}
void TqelCustomDBHintManager::SetTableActive(bool, bool) {}
bool TqelCustomDBHintManager::CanSearch() {
    return false;
}

// Makes the manager writable, which reopens the table for writing. It also turns ShowHint on
// (short hints) when it was off, so that hints appear while they are edited.
void TqelCustomDBHintManager::EditHints() {
    SetReadOnly(false);
    if (FReadOnly) return;
    if (FShowHint == qshNone) SetShowHint(qshShort);
    FEditing = true;
    // The editor is created once, owned by the manager, and asks for notice of its own removal so
    // that the pointer cannot dangle.
    if (!FEditor) {
        FEditor =
            static_cast<TqelsfHintEditor*>(FormFactory()->CreateForm(TqelsfHintEditor::StaticClass(), this));
        FEditor->FreeNotification(this);
    }
    // Show runs the editor's DoShow, which moves it to the top-right corner and clears the control
    // being edited.
    FEditor->Show();
}

// Called from the editor's DoClose. The form is only hidden, so FEditor stays valid for the next
// EditHints.
void TqelCustomDBHintManager::EditorClosed() {
    FEditing = false;
}

// Any exception counts as "cannot search", so a broken table only turns hints off.
bool TqelCustomDBHintManager::SafeCanSearch() {
    try {
        return CanSearch();
    } catch (...) {
        return false;
    }
}

// On failure both outputs are cleared, so the caller never mixes part of a row with the control's
// own hint.
bool TqelCustomDBHintManager::SafeGetHint(TControl* control, const std::string& formClass,
                                          std::string& longHint, std::string& shortHint,
                                          const std::string& controlName) {
    try {
        return GetHint(control, formClass, longHint, shortHint, controlName);
    } catch (...) {
        longHint.clear();
        shortHint.clear();
        return false;
    }
}

// Opening or closing errors are swallowed; CanSearch later reports whether the table actually
// opened.
void TqelCustomDBHintManager::SafeSetTableActive(bool active, bool readOnly) {
    try {
        SetTableActive(active, readOnly);
    } catch (...) {
    }
}

// Builds the key (form class, control name). For example, a control named "btnOk" on a form of
// class TFormA gives ("TFormA", "btnOk"). OnGetKey may rewrite both before they are used for
// lookup, save or delete.
void TqelCustomDBHintManager::GetKey(TControl* control, std::string& formClass, std::string& controlName) {
    TCustomForm* form = nullptr;
    if (control) form = FKeyFirstParentForm ? NearestForm(control) : GetParentForm(control);
    formClass = form ? form->ClassName() : std::string();
    controlName = control ? control->GetName() : std::string();
    FOnGetKey(this, control, formClass, controlName);
}

// Sets the control's Hint first, so the new text shows even if the table write then throws. That
// exception reaches the editor's Save click.
void TqelCustomDBHintManager::SaveHint(TControl* control, const std::string& hint) {
    if (FReadOnly || !control) return;
    control->SetHint(hint);
    std::string formClass, controlName;
    GetKey(control, formClass, controlName);
    SetHint(control, formClass, QelLongHint(hint), QelShortHint(hint), controlName);
}

void TqelCustomDBHintManager::RemoveHint(TControl* control) {
    if (FReadOnly || !control) return;
    control->SetHint(std::string());
    std::string formClass, controlName;
    GetKey(control, formClass, controlName);
    DeleteHint(control, formClass, controlName);
}

// The application's OnHint reaches the user's event only while the manager is enabled.
void TqelCustomDBHintManager::AppHint(TObject* sender) {
    if (FEnabled) FOnHint(sender);
}

void TqelCustomDBHintManager::AppShowHint(std::string& hintStr, bool& canShow, THintInfo& hintInfo) {
    // A disabled manager takes no part: the platform's own decision stands.
    if (!FEnabled) return;
    TControl* control = hintInfo.HintControl;
    // Hints show only when they are switched on and the table can be searched. When this is false,
    // the code below is skipped but OnShowHint still runs.
    canShow = FShowHint != qshNone && SafeCanSearch();
    if (canShow && control) {
        std::string formClass, controlName, longHint, shortHint;
        GetKey(control, formClass, controlName);
        if (SafeGetHint(control, formClass, longHint, shortHint, controlName)) {
            // The table row replaces the control's Hint. Both parts give "short|long"; for
            // example, "Open" and "Open a file" give "Open|Open a file". One empty part gives the
            // other alone. A row with both parts empty, or no row, keeps the hint already on the
            // control.
            std::string hint = !shortHint.empty() && !longHint.empty() ? shortHint + "|" + longHint
                               : !shortHint.empty()                    ? shortHint
                                                                       : longHint;
            if (!hint.empty()) control->SetHint(hint);
        }
        // ShowHint qshLong shows the long part; every other value shows the short part of the
        // control's hint.
        std::string part =
            FShowHint == qshLong ? QelLongHint(control->GetHint()) : QelShortHint(control->GetHint());
        // An empty part leaves the hint string the platform proposed.
        if (!part.empty()) {
            hintStr = part;
            hintInfo.HintStr = part;
        }
    }
    // While editing, hints are suppressed and the editor shows them instead. The user's OnShowHint
    // still sees the call and can change canShow.
    if (FEditing) canShow = false;
    FOnShowHint(hintStr, canShow, hintInfo);
    // The editor's own controls are not edited: moving to its Save button keeps the control.
    if (FEditing && FEditor && control && GetParentForm(control) != FEditor) {
        FEditor->SetControl(control);
        // With Track checked, the editor moves to where the hint would have appeared.
        if (FEditor->chkTrack->GetChecked()) {
            FEditor->SetLeft(hintInfo.HintPos.X);
            FEditor->SetTop(hintInfo.HintPos.Y);
        }
    }
}

// ---- TqelDBHintManager --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBHintManager, [](auto& c) {
    using N = TqelDBHintManager;
    // Defaults decide which values are written to form files. ReadOnly starts true and ShowHint
    // starts as qshNone, so a new manager neither shows nor edits hints.
    c.Property("Enabled", &N::GetEnabled, &N::SetEnabled).Default(true);
    c.Property("HintColor", &N::GetHintColor, &N::SetHintColor).Default(clInfoBk);
    c.Property("HintHidePause", &N::GetHintHidePause, &N::SetHintHidePause).Default(3000);
    c.Property("HintPause", &N::GetHintPause, &N::SetHintPause).Default(500);
    c.Property("HintShortPause", &N::GetHintShortPause, &N::SetHintShortPause).Default(50);
    c.Property("HintTable", &N::GetHintTable, &N::SetHintTable);
    c.Property("KeyFirstParentForm", &N::GetKeyFirstParentForm, &N::SetKeyFirstParentForm).Default(true);
    c.Property("ReadOnly", &N::GetReadOnly, &N::SetReadOnly).Default(true);
    c.Property("ShowHint", &N::GetShowHint, &N::SetShowHint).Default(qshNone);
    c.Event("OnGetKey", &N::GetOnGetKey, &N::SetOnGetKey);
    c.Event("OnHint", &N::GetOnHint, &N::SetOnHint);
    c.Event("OnShowHint", &N::GetOnShowHint, &N::SetOnShowHint);
})

TqelDBHintManager::TqelDBHintManager(TComponent* owner) : TqelCustomDBHintManager(owner) {}

// Frees the editor while this derived object is still whole. The base destructor's own FreeEditor
// then returns early. The table stops notifying a manager that is gone.
TqelDBHintManager::~TqelDBHintManager() {
    FreeEditor();
    if (FHintTable) FHintTable->RemoveFreeNotification(this);
}

// Each table gets a new adapter from the factory. Clearing the table disables the manager, and
// ApplyTableState then opens or closes the new table to match ShowHint.
void TqelDBHintManager::SetHintTable(TDataSet* v) {
    if (v == FHintTable) return;
    if (FHintTable) FHintTable->RemoveFreeNotification(this);
    FAdapter.reset();
    FHintTable = v;
    if (v) {
        v->FreeNotification(this);
        FAdapter = GetDSAdapterFactory().CreateAdapter(v);
    } else
        SetEnabled(false);
    ApplyTableState();
}

void TqelDBHintManager::Notification(TComponent* component, TOperation operation) {
    TqelCustomDBHintManager::Notification(component, operation);
    // When the table is destroyed, the adapter bound to it is dropped and the manager is disabled,
    // so AppShowHint stops at once.
    if (operation == opRemove && component == FHintTable) {
        FAdapter.reset();
        FHintTable = nullptr;
        SetEnabled(false);
    }
}

// Always closes and reopens the table, setting read-only between Close and Open. Asking for
// inactive leaves it closed.
void TqelDBHintManager::SetTableActive(bool active, bool readOnly) {
    if (!FHintTable || !FAdapter || IsDesigning()) return;
    FHintTable->Close();
    if (!active) return;
    if (FAdapter->CanSetReadOnly()) FAdapter->SetReadOnly(readOnly);
    FHintTable->Open();
}

// Searching needs an open table and an adapter that can either FindKey or Locate.
bool TqelDBHintManager::CanSearch() {
    return FHintTable && FAdapter && FHintTable->GetActive() &&
           (FAdapter->CanFindKey() || FAdapter->CanLocate());
}

// Moves the table's cursor to the (FORMCLASS, CONTROLNAME) row. GetHint, SetHint and DeleteHint
// then act on the current record. The adapter decides whether Locate on the two named fields or
// FindKey on the index is used.
bool TqelDBHintManager::FindRow(const std::string& formClass, const std::string& controlName) {
    Variant key = VarArrayOf({Variant(formClass), Variant(controlName)});
    if (FAdapter->PrefersLocate()) return FAdapter->Locate("FORMCLASS;CONTROLNAME", key, {});
    return FAdapter->FindKey(key);
}

bool TqelDBHintManager::GetHint(TControl*, const std::string& formClass, std::string& longHint,
                                std::string& shortHint, const std::string& controlName) {
    longHint.clear();
    shortHint.clear();
    // Both outputs are empty on every false return.
    if (!CanSearch() || !FindRow(formClass, controlName)) return false;
    longHint = FHintTable->FieldByName("LONGHINT")->AsString();
    shortHint = FHintTable->FieldByName("SHORTHINT")->AsString();
    return true;
}

void TqelDBHintManager::SetHint(TControl*, const std::string& formClass, const std::string& longHint,
                                const std::string& shortHint, const std::string& controlName) {
    // Writing needs a searchable table, so SetHint throws when the table is closed.
    if (!CanSearch()) throw Exception("The hint table is not open for writing");
    // Works as an upsert. An existing row is edited; otherwise a new row is inserted and given its
    // two key fields.
    if (FindRow(formClass, controlName)) {
        FHintTable->Edit();
    } else {
        FHintTable->Insert();
        FHintTable->FieldByName("FORMCLASS")->SetAsString(formClass);
        FHintTable->FieldByName("CONTROLNAME")->SetAsString(controlName);
    }
    // A failed field write cancels the pending edit or insert, so the table is not left in edit
    // state for the next lookup.
    try {
        FHintTable->FieldByName("LONGHINT")->SetAsString(longHint);
        FHintTable->FieldByName("SHORTHINT")->SetAsString(shortHint);
    } catch (...) {
        FHintTable->Cancel();
        throw;
    }
    PostOrCancel(FHintTable);
    // The post is flushed through the adapter so that it reaches storage.
    FAdapter->FlushBuffers();
}

void TqelDBHintManager::DeleteHint(TControl*, const std::string& formClass, const std::string& controlName) {
    if (!CanSearch()) throw Exception("The hint table is not open for writing");
    // Deleting a hint that has no row does nothing; only a table that is not open throws.
    if (!FindRow(formClass, controlName)) return;
    FHintTable->Delete();
    FAdapter->FlushBuffers();
}

// ---- TqelCustomDBHelpManager --------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomDBHelpManager)

TqelCustomDBHelpManager::TqelCustomDBHelpManager(TComponent* owner) : TComponent(owner) {
    (void)GRegistered;
    // Same hook-up as the hint manager, for the application's help event.
    EnsureApplication();
    ApplicationEvents()->AddOnHelp(THelpEvent(this, &TqelCustomDBHelpManager::AppHelp));
}

TqelCustomDBHelpManager::~TqelCustomDBHelpManager() {
    ApplicationEvents()->RemoveOnHelp(THelpEvent(this, &TqelCustomDBHelpManager::AppHelp));
    FreeViewer();
}

// Clears the pointer before the delete, for the same reason as FreeEditor.
void TqelCustomDBHelpManager::FreeViewer() {
    if (!FViewer) return;
    TqelsfHelpViewer* v = FViewer;
    FViewer = nullptr;
    v->Hide();
    delete v;
}

// The help table is open exactly while the manager is enabled, in the current read-only mode.
// Disabling also closes the viewer.
void TqelCustomDBHelpManager::SetEnabled(bool v) {
    FEnabled = v;
    if (!v) FreeViewer();
    if (!IsLoading() && !IsDesigning()) SafeSetTableActive(FEnabled, FReadOnly);
}

// Any change closes the viewer, because its read-only mode was fixed when it was opened.
void TqelCustomDBHelpManager::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    if (IsDesigning()) return;
    FreeViewer();
    SafeSetTableActive(FEnabled, v);
}

void TqelCustomDBHelpManager::SetOnShowForm(TNotifyEvent e) {
    FOnShowForm = e;
}

void TqelCustomDBHelpManager::SetOnCloseForm(TCloseEvent e) {
    FOnCloseForm = e;
}

void TqelCustomDBHelpManager::Loaded() {
    TComponent::Loaded();
    // Re-applies the table state now that loading is over.
    SetEnabled(FEnabled);
    // A template given as a bare file name is taken from the application folder. For example,
    // "help.rtf" becomes that folder joined with "help.rtf", while "docs/help.rtf" is kept as
    // written.
    if (!FTemplate.empty() && std::filesystem::path(FTemplate).parent_path().empty())
        FTemplate = (std::filesystem::path(qelApplicationFolder()) / FTemplate).string();
}

// The base manager has no storage: nothing is found, writes are ignored and searching is off.
bool TqelCustomDBHelpManager::GetHelp(const std::string&, std::string& text) {
    text.clear();
    return false;
}
void TqelCustomDBHelpManager::SetHelp(const std::string&, const std::string&) {}
void TqelCustomDBHelpManager::DeleteHelp(const std::string&) {}
void TqelCustomDBHelpManager::SetTableActive(bool, bool) {}
bool TqelCustomDBHelpManager::CanSearch() {
    return false;
}
void TqelCustomDBHelpManager::ViewerClosed() {}

bool TqelCustomDBHelpManager::SafeGetHelp(const std::string& key, std::string& text) {
    try {
        return GetHelp(key, text);
    } catch (...) {
        text.clear();
        return false;
    }
}

void TqelCustomDBHelpManager::SafeSetTableActive(bool active, bool readOnly) {
    try {
        SetTableActive(active, readOnly);
    } catch (...) {
    }
}

// Opens the table for writing whatever ReadOnly says, loads any existing text, and shows the
// viewer in edit mode.
void TqelCustomDBHelpManager::EditHelp(TControl* form, const std::string& key) {
    SafeSetTableActive(true, false);
    std::string text;
    SafeGetHelp(key, text);
    ShowHelp(form, key, false, text);
}

// The viewer is created on first use and then reused. Its mode, template and content are set again
// on every call.
void TqelCustomDBHelpManager::ShowHelp(TControl* control, const std::string& key, bool readOnly,
                                       const std::string& text) {
    if (!FViewer) {
        FViewer =
            static_cast<TqelsfHelpViewer*>(FormFactory()->CreateForm(TqelsfHelpViewer::StaticClass(), this));
    }
    FViewer->SetReadOnly(readOnly);
    FViewer->rchHelp->SetFileTemplate(FTemplate);
    FViewer->Load(control, key, text);
}

// Picks the form whose class names the help topic. With KeyFirstParentForm and an active control,
// this is the control's nearest form, or the main form when there is none. An MDI frame is
// replaced by its active child unless that child is minimized. Otherwise it is the screen's active
// form, or else the main form.
TCustomForm* TqelCustomDBHelpManager::KeyForm() const {
    TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
    if (FKeyFirstParentForm && Screen && Screen->ActiveControl()) {
        TCustomForm* form = NearestForm(Screen->ActiveControl());
        if (!form) form = mainForm;
        if (form && form->GetFormStyle() == fsMDIForm) {
            TCustomForm* child = form->ActiveMDIChild();
            if (child && child->GetWindowState() != wsMinimized) form = child;
        }
        return form;
    }
    TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
    return form ? form : mainForm;
}

void TqelCustomDBHelpManager::AppHelp(uint16_t, intptr_t, bool& callHelp, bool& result) {
    // A disabled manager returns false and leaves callHelp as the platform passed it.
    if (!FEnabled) {
        result = false;
        return;
    }
    TControl* form = KeyForm();
    std::string key = form ? form->ClassName() : std::string();
    // OnGetKey may replace the form-class key, for example to share one topic among several forms.
    FOnGetKey(this, key);
    std::string text;
    // A writable manager counts as found even without text, so the viewer opens empty (or from the
    // template) for the user to write the help.
    bool found = SafeGetHelp(key, text) || !FReadOnly;
    // The default topic is tried only when read-only and nothing was found. The form is dropped so
    // the viewer's title shows the topic key.
    if (!found && !FDefaultTopic.empty()) {
        key = FDefaultTopic;
        form = nullptr;
        found = SafeGetHelp(key, text);
    }
    // When a topic is shown, callHelp is cleared so the platform does not open its own help as
    // well.
    if (found) {
        callHelp = false;
        result = true;
        ShowHelp(form, key, FReadOnly, text);
    } else {
        callHelp = true;
        result = false;
    }
}

// ---- TqelDBHelpManager --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBHelpManager, [](auto& c) {
    using N = TqelDBHelpManager;
    // As with hints, ReadOnly defaults to true: F1 only shows help until the manager is made
    // writable.
    c.Property("DefaultTopic", &N::GetDefaultTopic, &N::SetDefaultTopic);
    c.Property("Enabled", &N::GetEnabled, &N::SetEnabled).Default(true);
    c.Property("HelpTable", &N::GetHelpTable, &N::SetHelpTable);
    c.Property("KeyFirstParentForm", &N::GetKeyFirstParentForm, &N::SetKeyFirstParentForm).Default(true);
    c.Property("ReadOnly", &N::GetReadOnly, &N::SetReadOnly).Default(true);
    c.Property("Template", &N::GetTemplate, &N::SetTemplate);
    c.Event("OnCloseForm", &N::GetOnCloseForm, &N::SetOnCloseForm);
    c.Event("OnGetKey", &N::GetOnGetKey, &N::SetOnGetKey);
    c.Event("OnShowForm", &N::GetOnShowForm, &N::SetOnShowForm);
})

TqelDBHelpManager::TqelDBHelpManager(TComponent* owner) : TqelCustomDBHelpManager(owner) {}

// Frees the viewer before the base destructor runs; the base destructor's FreeViewer then returns
// early.
TqelDBHelpManager::~TqelDBHelpManager() {
    FreeViewer();
    if (FHelpTable) FHelpTable->RemoveFreeNotification(this);
}

// Unlike the hint manager, the table's state here follows Enabled rather than a show-hint setting.
void TqelDBHelpManager::SetHelpTable(TDataSet* v) {
    if (v == FHelpTable) return;
    if (FHelpTable) FHelpTable->RemoveFreeNotification(this);
    FAdapter.reset();
    FHelpTable = v;
    if (v) {
        v->FreeNotification(this);
        FAdapter = GetDSAdapterFactory().CreateAdapter(v);
    } else
        SetEnabled(false);
    if (!IsLoading() && !IsDesigning()) SafeSetTableActive(FEnabled, FReadOnly);
}

void TqelDBHelpManager::Notification(TComponent* component, TOperation operation) {
    TqelCustomDBHelpManager::Notification(component, operation);
    if (operation == opRemove && component == FHelpTable) {
        FAdapter.reset();
        FHelpTable = nullptr;
        SetEnabled(false);
    }
    // The viewer is owned by the manager. Its removal clears the pointer the base class shares.
    if (operation == opRemove && component == FViewer) FViewer = nullptr;
}

void TqelDBHelpManager::SetTableActive(bool active, bool readOnly) {
    if (!FHelpTable || !FAdapter || IsDesigning()) return;
    // Does nothing when the table is already in the requested state. Repeated
    // SafeSetTableActive(true, false) calls from Save and Delete therefore do not close and reopen
    // an open, writable table.
    if (FHelpTable->GetActive() == active && FAdapter->GetReadOnly() == readOnly) return;
    FHelpTable->Close();
    if (!active) return;
    if (FAdapter->CanSetReadOnly()) FAdapter->SetReadOnly(readOnly);
    FHelpTable->Open();
}

bool TqelDBHelpManager::CanSearch() {
    return FHelpTable && FAdapter && FHelpTable->GetActive() &&
           (FAdapter->CanFindKey() || FAdapter->CanLocate());
}

// The key is FORMCLASS alone. FindKey takes it as a one-element array.
bool TqelDBHelpManager::FindRow(const std::string& key) {
    if (FAdapter->PrefersLocate()) return FAdapter->Locate("FORMCLASS", Variant(key), {});
    return FAdapter->FindKey(VarArrayOf({Variant(key)}));
}

bool TqelDBHelpManager::GetHelp(const std::string& key, std::string& text) {
    text.clear();
    // text is empty on every false return.
    if (!CanSearch() || !FindRow(key)) return false;
    text = FHelpTable->FieldByName("HELPTEXT")->AsString();
    return true;
}

void TqelDBHelpManager::SetHelp(const std::string& key, const std::string& text) {
    if (!CanSearch()) throw Exception("The help table is not open for writing");
    // Works as an upsert, like the hint SetHint. A failed HELPTEXT write cancels the pending edit
    // before rethrowing.
    if (FindRow(key)) {
        FHelpTable->Edit();
    } else {
        FHelpTable->Insert();
        FHelpTable->FieldByName("FORMCLASS")->SetAsString(key);
    }
    try {
        FHelpTable->FieldByName("HELPTEXT")->SetAsString(text);
    } catch (...) {
        FHelpTable->Cancel();
        throw;
    }
    PostOrCancel(FHelpTable);
    FAdapter->FlushBuffers();
}

void TqelDBHelpManager::DeleteHelp(const std::string& key) {
    if (!CanSearch()) throw Exception("The help table is not open for writing");
    // Deleting a topic that has no row does nothing.
    if (!FindRow(key)) return;
    FHelpTable->Delete();
    FAdapter->FlushBuffers();
}

// ---- TqelsfHintEditor ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelsfHintEditor)

TqelsfHintEditor::TqelsfHintEditor(TComponent* owner) : TqelForm(owner) {
    // The owner must be a hint manager, because Save, Delete and Close all call back into it.
    FManager = dynamic_cast<TqelCustomDBHintManager*>(owner);
    if (!FManager) throw Exception("Hint Manager expected as owner");
    SetName("qelsfHintEditor");
    SetCaption("Edit Hint");
    SetFormStyle(fsStayOnTop);
    SetBorderStyle(bsSizeToolWin);
    SetClientWidth(455);
    SetClientHeight(225);
    SetPosition(poDesigned);

    // Names, parents and places a control at design coordinates, and returns it with its own type.
    // Resize later adapts the layout to the real size.
    auto make = [this](auto* c, const char* name, int left, int top, int width, int height) {
        c->SetName(name);
        c->SetParent(this);
        c->SetBounds(left, top, width, height);
        return c;
    };
    lblShort = make(new TLabel(this), "lblShort", 8, 8, 40, 13);
    lblShort->SetCaption("Short:");
    edtShort = make(new TEdit(this), "edtShort", 8, 24, 360, 21);
    edtShort->SetMaxLength(100);
    edtShort->SetText("");
    lblLong = make(new TLabel(this), "lblLong", 8, 52, 40, 13);
    lblLong->SetCaption("Long:");
    memLong = make(new TMemo(this), "memLong", 8, 68, 360, 110);
    memLong->SetMaxLength(1000);
    memLong->SetScrollBars(ssHorizontal);
    memLong->GetLines()->Clear();
    btnSave = make(new TButton(this), "btnSave", 376, 24, 75, 25);
    btnSave->SetCaption("&Save");
    btnSave->SetOnClick(TNotifyEvent(this, &TqelsfHintEditor::SaveClick));
    btnSave->SetEnabled(false);
    btnDelete = make(new TButton(this), "btnDelete", 376, 56, 75, 25);
    btnDelete->SetCaption("&Delete");
    btnDelete->SetOnClick(TNotifyEvent(this, &TqelsfHintEditor::DeleteClick));
    btnDelete->SetEnabled(false);
    chkTrack = make(new TCheckBox(this), "chkTrack", 8, 184, 200, 17);
    chkTrack->SetCaption("Track Hint Position");
    chkTrack->SetChecked(true);
    lblInfo = make(new TLabel(this), "lblInfo", 8, 205, 300, 13);
    lblInfo->SetCaption("Move the mouse over a control to edit hints.");
    // Lays the controls out for the final client size. Resize returns early on any earlier call,
    // while btnSave is still null.
    Resize();
}

void TqelsfHintEditor::Notification(TComponent* component, TOperation operation) {
    TqelForm::Notification(component, operation);
    // When the edited control is destroyed, the editor falls back to showing no control.
    if (operation == opRemove && component == FControl) SetControl(nullptr);
}

void TqelsfHintEditor::DoShow() {
    if (Screen) {
        // Opens at the top-right corner of the screen, with no control being edited.
        SetLeft(Screen->Width() - GetWidth());
        SetTop(0);
    }
    SetShowHint(false);
    SetControl(nullptr);
    TqelForm::DoShow();
}

void TqelsfHintEditor::DoClose(TCloseAction& action) {
    TqelForm::DoClose(action);
    // The form is only hidden, so the manager keeps and reuses it, and is told that editing has
    // stopped.
    action = caHide;
    if (FManager) FManager->EditorClosed();
}

// Buttons sit 4 pixels from the right edge. The edit and the memo fill up to 4 pixels before the
// buttons, and are never narrower than 10. At width 455 with 75-pixel buttons, bx is 376 and the
// edit is 376 - 4 - 8 = 364 wide. Downward from the bottom, the info label, the check box and the
// memo's bottom are each 4 pixels apart.
void TqelsfHintEditor::Resize() {
    TqelForm::Resize();
    if (!btnSave) return;
    int w = GetClientWidth(), h = GetClientHeight();
    int bx = w - 4 - btnSave->GetWidth();
    btnSave->SetLeft(bx);
    btnDelete->SetLeft(bx);
    edtShort->SetWidth(std::max(bx - 4 - edtShort->GetLeft(), 10));
    memLong->SetWidth(std::max(bx - 4 - memLong->GetLeft(), 10));
    lblInfo->SetTop(h - 4 - lblInfo->GetHeight());
    chkTrack->SetTop(lblInfo->GetTop() - 4 - chkTrack->GetHeight());
    memLong->SetHeight(std::max(chkTrack->GetTop() - 4 - memLong->GetTop(), 10));
}

// Moves the free notification to the new control and shows its current hint split into short and
// long parts. With no control, both buttons are disabled.
void TqelsfHintEditor::SetControl(TControl* control) {
    if (control == FControl) return;
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = control;
    if (control) {
        control->FreeNotification(this);
        btnSave->SetEnabled(true);
        btnDelete->SetEnabled(true);
        SetCaption("Edit Hint - " + control->GetName());
        edtShort->SetText(QelShortHint(control->GetHint()));
        memLong->SetText(QelLongHint(control->GetHint()));
    } else {
        btnSave->SetEnabled(false);
        btnDelete->SetEnabled(false);
        SetCaption("Edit Hint");
        edtShort->SetText("");
        memLong->SetText("");
    }
}

void TqelsfHintEditor::SaveClick(TObject*) {
    THourGlass wait;
    // Joins the short and long parts with a bar and trims the ends. Both parts empty give "|",
    // which becomes an empty hint rather than a bare bar. Short "Open" with an empty long part
    // gives "Open|".
    std::string text = Trimmed(edtShort->GetText() + "|" + memLong->GetText());
    if (text == "|") text.clear();
    if (FManager) FManager->SaveHint(FControl, text);
}

void TqelsfHintEditor::DeleteClick(TObject*) {
    THourGlass wait;
    edtShort->SetText("");
    memLong->SetText("");
    // Clears both fields. The manager then clears the control's Hint and deletes its row.
    if (FManager) FManager->RemoveHint(FControl);
}

// ---- TqelsfHelpViewer ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelsfHelpViewer)

TqelsfHelpViewer::TqelsfHelpViewer(TComponent* owner) : TqelForm(owner) {
    // The owner must be a help manager, because the buttons, the key lookup and the show and close
    // events call into it.
    FManager = dynamic_cast<TqelCustomDBHelpManager*>(owner);
    if (!FManager) throw Exception("Help Manager expected as owner");
    SetName("qelsfHelpViewer");
    SetCaption("Help");
    SetFormStyle(fsStayOnTop);
    SetClientWidth(330);
    SetClientHeight(404);
    SetPosition(poDesigned);

    mnuMain = new TMainMenu(this);
    mnuMain->SetName("mnuMain");
    mnuOptions = new TMenuItem(this);
    mnuOptions->SetName("mnuOptions");
    mnuOptions->SetCaption("&Options");
    mnuMain->GetItems()->Add(mnuOptions);
    miKeepOnTop = new TMenuItem(this);
    miKeepOnTop->SetName("miKeepOnTop");
    miKeepOnTop->SetCaption("&Keep on Top");
    miKeepOnTop->SetChecked(true);
    miKeepOnTop->SetOnClick(TNotifyEvent(this, &TqelsfHelpViewer::KeepOnTopClick));
    mnuOptions->Add(miKeepOnTop);
    SetMenu(mnuMain);

    pnlBottom = new TPanel(this);
    pnlBottom->SetName("pnlBottom");
    pnlBottom->SetParent(this);
    pnlBottom->SetCaption("");
    pnlBottom->SetBevelOuter(bvNone);
    pnlBottom->SetHeight(33);
    pnlBottom->SetAlign(alBottom);
    // Each slot is 79 pixels: a 75-pixel button and a 4-pixel gap. Save, Delete and Close end 4
    // pixels short of the panel's right edge, and the right anchor keeps them there as the form
    // resizes.
    auto button = [this](const char* name, const char* caption, int fromRight,
                         void (TqelsfHelpViewer::*h)(TObject*)) {
        auto* b = new TButton(this);
        b->SetName(name);
        b->SetParent(pnlBottom);
        b->SetCaption(caption);
        b->SetBounds(pnlBottom->GetClientWidth() - fromRight, 4, 75, 25);
        b->SetAnchors({akTop, akRight});
        b->SetOnClick(TNotifyEvent(this, h));
        return b;
    };
    btnSave = button("btnSave", "&Save", 3 * 79, &TqelsfHelpViewer::SaveClick);
    btnDelete = button("btnDelete", "&Delete", 2 * 79, &TqelsfHelpViewer::DeleteClick);
    btnClose = button("btnClose", "&Close", 79, &TqelsfHelpViewer::CloseClick);

    rchHelp = new TqelRichEdit(this);
    rchHelp->SetName("rchHelp");
    rchHelp->SetParent(this);
    rchHelp->SetAlign(alClient);
    rchHelp->SetScrollBars(ssVertical);
    // SetReadOnly has no early return, so this call applies read-only visibility and editor
    // options to the freshly built controls.
    FReadOnly = false;
    SetReadOnly(true);
}

void TqelsfHelpViewer::Notification(TComponent* component, TOperation operation) {
    TqelForm::Notification(component, operation);
    if (operation == opRemove && component == FControl) FControl = nullptr;
}

void TqelsfHelpViewer::SetReadOnly(bool v) {
    FReadOnly = v;
    // Read-only mode hides Save and Delete, turns the editor's menus and toolbars off, and leaves
    // the popup with printing, copying and searching.
    btnSave->SetVisible(!v);
    btnDelete->SetVisible(!v);
    rchHelp->SetReadOnly(v);
    if (v) {
        rchHelp->SetEditorOptions({});
        rchHelp->SetPopupOptions({qrpPrint, qrpPageSetup, qrpCopy, qrpSelectAll, qrpFind});
    } else {
        rchHelp->SetEditorOptions({qreFileOpen, qreFileLoadTemplate, qreFileSave, qreFilePrint,
                                   qreFilePageSetup, qreEditMenu, qreSearchMenu, qreFormatMenu,
                                   qreFileToolbar, qreEditToolbar, qreFindToolbar, qreFontToolbar,
                                   qreFormatToolbar, qreStatusBar, qreCancelOnEsc});
        TqelREPopupMenuOptions all;
        // Takes every popup option in the enum from qrpEdit to qrpReplace, relying on their order,
        // and then drops qrpCancel.
        for (int i = qrpEdit; i <= qrpReplace; ++i) all.Include(static_cast<TqelREPopupMenuOption>(i));
        all.Exclude(qrpCancel);
        rchHelp->SetPopupOptions(all);
    }
}

// Moves the free notification to the new control. The title uses the control's caption, or the key
// when there is no control (the default-topic case).
void TqelsfHelpViewer::Load(TControl* control, const std::string& key, const std::string& text) {
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = control;
    if (control) control->FreeNotification(this);
    FKey = key;
    std::string title = control ? control->GetCaption() : key;
    SetCaption((FReadOnly ? "Help - " : "Edit Help - ") + title);
    rchHelp->SetPlainText(false);
    if (!text.empty()) {
        try {
            // The stored text is RTF. If it cannot be read, the editor shows the error message in
            // parentheses instead of the help.
            rchHelp->SetRtf(text);
        } catch (const std::exception& e) {
            // A damaged help text is not shown as if it were the help: say what is wrong with it.
            rchHelp->Clear();
            rchHelp->SetModified(false);
            rchHelp->GetLines()->SetText(std::string("(") + e.what() + ")");
        }
    } else {
        // With no text, an editable viewer starts from the template file if it exists. A template
        // that fails to load leaves the editor empty.
        rchHelp->Clear();
        rchHelp->SetModified(false);
        std::string tpl = FManager ? FManager->GetTemplate() : std::string();
        if (!FReadOnly && !tpl.empty() && std::filesystem::is_regular_file(tpl)) {
            try {
                rchHelp->GetLines()->LoadFromFile(tpl);
            } catch (...) {
                rchHelp->Clear();
            }
        }
    }
    // Show runs only when the viewer is hidden, so DoShow (and OnShowForm) fire once per opening.
    // Later calls only bring it forward.
    if (!GetVisible()) Show();
    BringToFront();
}

// Rebuilds the key from the control's class name, or from the stored key, and passes it through
// OnGetKey as AppHelp does. Saves and deletes thus go to the same row the lookup used.
std::string TqelsfHelpViewer::SaveKey() {
    std::string key = FControl ? FControl->ClassName() : FKey;
    if (FManager) FManager->FOnGetKey(FManager, key);
    return key;
}

// Makes sure the table is open for writing. SetHelp throws when it still cannot be searched, and
// the exception reaches the click.
void TqelsfHelpViewer::SaveClick(TObject*) {
    THourGlass wait;
    std::string text = rchHelp->GetRtf();
    if (!FManager) return;
    FManager->SafeSetTableActive(true, false);
    FManager->SetHelp(SaveKey(), text);
}

// The editor is cleared only after the delete succeeds.
void TqelsfHelpViewer::DeleteClick(TObject*) {
    THourGlass wait;
    if (!FManager) return;
    FManager->SafeSetTableActive(true, false);
    FManager->DeleteHelp(SaveKey());
    rchHelp->Clear();
}

void TqelsfHelpViewer::CloseClick(TObject*) {
    Close();
}

// Toggles the menu check and switches the form between staying on top and a normal window.
void TqelsfHelpViewer::KeepOnTopClick(TObject*) {
    miKeepOnTop->SetChecked(!miKeepOnTop->GetChecked());
    SetFormStyle(miKeepOnTop->GetChecked() ? fsStayOnTop : fsNormal);
}

void TqelsfHelpViewer::DoShow() {
    if (Screen) {
        SetLeft(Screen->Width() - GetWidth());
        SetTop(0);
    }
    TqelForm::DoShow();
    // OnShowForm fires after the form has been placed and shown.
    if (FManager) FManager->FOnShowForm(this);
}

void TqelsfHelpViewer::DoClose(TCloseAction& action) {
    TqelForm::DoClose(action);
    // The form is only hidden. OnCloseForm receives caHide as the action, and the manager is then
    // told the viewer closed.
    action = caHide;
    if (FManager) {
        FManager->FOnCloseForm(this, action);
        FManager->ViewerClosed();
    }
}

} // namespace qel
