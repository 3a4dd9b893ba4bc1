/*
 * Implements the automatic form base and the registry that builds forms by base class name. While
 * alive, each form takes over its data source's OnStateChange, keeps the earlier handler to call
 * after its own, and lists itself in a process-wide vector. A leaving form uses that vector to
 * relink any other form that chained over it on the same source. The caption shows the dataset
 * name and state. The registry maps base names, compared case-insensitively, to a class and a
 * maker. Registering also registers the class with the platform; unregistering drops that
 * registration only when no other name still maps to the class.
 */
#include "navigation/np_forms.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "adapters/dataset_adapter.h"
#include "navigation/nav_notifier.h"
#include "platform/core/strutils.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelnpAutoForm)
QEL_IMPLEMENT_CLASS(TqelnpFormFactory)

namespace {

// Every automatic form alive, so one that closes can splice itself out of a chain of state handlers.
std::vector<TqelnpAutoForm*>& LiveForms() {
    // This is a function-local static, built on the first call.
    static std::vector<TqelnpAutoForm*> forms;
    return forms;
}

// The data source after the check, so the base form is only built for a showable one.
const TqelnpAutoFormArgs& Checked(const TqelnpAutoFormArgs& args) {
    // Used inside the base-class initializer, so the check runs before the base constructor builds
    // anything.
    TqelnpAutoForm::CheckDataSource(args.DataSource);
    return args;
}

} // namespace

// ---- the automatic form -----------------------------------------------------------------------------------

void TqelnpAutoForm::CheckDataSource(TDataSource* source) {
    if (!source) throw EqelNavPanelException("datasource nil");
    if (!source->GetDataSet()) throw EqelNavPanelException("dataset nil");
    if (!source->GetDataSet()->GetActive()) throw EqelNavPanelException("dataset inactive");
}

TqelnpAutoForm::TqelnpAutoForm(const TqelnpAutoFormArgs& args)
    : TqelnpApplicationForm(Checked(args).Owner), FDataSource(args.DataSource) {
    FCaptionBase = GetDatasetDisplayName(FDataSource->GetDataSet());
    // Lets Notification clear FDataSource when the source is freed, so no later call reaches a
    // dead source.
    FDataSource->FreeNotification(this);
    // Follow the source's state changes; its own handler keeps running after ours.
    FSavedStateChange = FDataSource->GetOnStateChange();
    FDataSource->SetOnStateChange(TNotifyEvent(this, &TqelnpAutoForm::SourceStateChange));
    // FChained records that this form's handler sits in the source's chain; RestoreStateChange and
    // Notification reset it.
    FChained = true;
    LiveForms().push_back(this);
    FContainer = args.Container;
    if (FContainer) FContainer->ContainerControl()->FreeNotification(this);
    FReadOnly = args.ReadOnly || IsDatasetReadOnly(FDataSource->GetDataSet());
    FPostOnClose = args.PostOnClose;
    FStyle = args.Style;
    FOnCreated = args.OnCreated;
    FUserData = args.UserData;
    SetHelpContext(args.HelpContext);
}

void TqelnpAutoForm::AfterConstruction() {
    TqelnpApplicationForm::AfterConstruction();
    GetNavPanelNotifier()->AddForm(this);
    // Sets the first caption now, before any state change arrives.
    StateChanged();
    switch (FStyle) {
    case pfsMDIChild:
        SetPosition(poDefault);
        SetFormStyle(fsMDIChild);
        break;
    case pfsStayOnTop: SetFormStyle(fsStayOnTop); break;
    default: SetFormStyle(fsNormal); break;
    }
}

void TqelnpAutoForm::Created() {
    if (FOnCreated) FOnCreated(this, FUserData);
}

TqelnpAutoForm::~TqelnpAutoForm() {
    // Destroying comes first, so Notification during teardown skips StateChanged. The chain is
    // restored last, after the notifier has dropped the form.
    Destroying();
    if (TqelNavPanelNotifier* n = NavPanelNotifierIfAny()) n->RemoveForm(this);
    RestoreStateChange();
}

void TqelnpAutoForm::RestoreStateChange() {
    auto& live = LiveForms();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (!FChained) return;
    FChained = false;
    // Several forms on one source chain over each other. The source gets our saved handler back only while
    // ours is the one it calls; otherwise the form that chained over ours now calls what we called, so
    // no handler of a freed form stays anywhere in the chain.
    TNotifyEvent mine(this, &TqelnpAutoForm::SourceStateChange);
    if (FDataSource && FDataSource->GetOnStateChange() == mine)
        FDataSource->SetOnStateChange(FSavedStateChange);
    // Example: forms A and then B chain on source S, so S calls B, B's saved handler is A's, and
    // A's saved handler is the original. When A goes, S still calls B and stays unchanged, and B's
    // saved handler becomes the original.
    for (TqelnpAutoForm* f : live)
        if (f->FChained && f->FDataSource == FDataSource && f->FSavedStateChange == mine)
            f->FSavedStateChange = FSavedStateChange;
    FSavedStateChange = nullptr;
}

void TqelnpAutoForm::Notification(TComponent* component, TOperation operation) {
    TqelnpApplicationForm::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FDataSource) {
        auto& live = LiveForms();
        // The source is gone, so there is no chain left to restore; only the bookkeeping is
        // cleared.
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
        FDataSource = nullptr;
        FChained = false;
        FSavedStateChange = nullptr;
        if (!IsDestroying()) StateChanged();
    }
    if (FContainer && component == FContainer->ContainerControl()) FContainer = nullptr;
}

void TqelnpAutoForm::SourceStateChange(TObject* sender) {
    StateChanged();
    // The previous handler runs after ours, so handlers chained earlier still see every change.
    if (FSavedStateChange) FSavedStateChange(sender);
}

void TqelnpAutoForm::StateChanged() {
    if (!FDataSource) {
        SetCaption("Nil DataSource");
        return;
    }
    static const char* const kStates[] = {"Inactive", "Browse",  "Edit",
                                          "Insert",   "Set Key", "Calculating Fields"};
    TDataSet* ds = FDataSource->GetDataSet();
    // A missing dataset counts as state 0 ("Inactive"); states outside 0 to 5 show only the
    // dataset name.
    int state = ds ? static_cast<int>(ds->State()) : 0;
    if (state >= 0 && state < 6)
        SetCaption(FCaptionBase + " - " + kStates[state]);
    else
        SetCaption(FCaptionBase);
}

int TqelnpAutoForm::Execute(const TqelnpExecuteCallback& callback, void* userData) {
    int result = mrNone;
    try {
        result = ShowModal();
        // The callback runs before the post or cancel, so it still sees the record in its edit
        // state.
        if (callback) callback(this, result, userData);
        TDataSet* ds = FDataSource ? FDataSource->GetDataSet() : nullptr;
        if (FPostOnClose && !FReadOnly && ds) {
            // Post happens only in edit or insert on OK; Cancel covers any state that IsEditMode
            // reports.
            bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
            if (result == mrOk && editing)
                ds->Post();
            else if (result == mrCancel && IsEditMode(ds->State()))
                ds->Cancel();
        }
    } catch (...) {
        // Release runs on both paths, so the form is handed back whether ShowModal and the post
        // succeed or throw.
        Release();
        throw;
    }
    Release();
    return result;
}

// ---- the registry -----------------------------------------------------------------------------------------

bool TqelnpFormFactory::TLess::operator()(const std::string& a, const std::string& b) const {
    // CompareText makes the map keys case-insensitive, so "tqelnfdatasourceeditgrid" finds the
    // same entry as the mixed-case name.
    return CompareText(a, b) < 0;
}

void TqelnpFormFactory::RegisterFormClass(TClass cls, TqelnpFormMaker maker) {
    if (!cls) throw Exception("Form Factory error: a form class is expected");
    // A class registered for itself is a replacement of itself under its own name.
    RegisterFormReplacement(cls, cls, std::move(maker));
}

void TqelnpFormFactory::RegisterFormReplacement(TClass base, TClass replacement, TqelnpFormMaker maker) {
    if (!base || !replacement) throw Exception("Form Factory error: a form class is expected");
    if (!replacement->InheritsFrom(base))
        throw Exception("Form Factory error: " + replacement->Name + " does not inherit from " + base->Name);
    RegisterFormReplacement(base->Name, replacement, std::move(maker));
}

void TqelnpFormFactory::RegisterFormReplacement(const std::string& baseName, TClass replacement,
                                                TqelnpFormMaker maker) {
    if (!replacement || !maker) throw Exception("Form Factory error: a form class is expected");
    // A base that is linked in must be an ancestor; every automatic form descends from the common base.
    TClass base = GetClass(baseName);
    if (!replacement->InheritsFrom(TqelnpAutoForm::StaticClass()) ||
        (base && !replacement->InheritsFrom(base)))
        throw Exception("Form Factory error: " + replacement->Name + " does not inherit from " +
                        (base ? base->Name : baseName));
    // The old entry is dropped first, so a replaced class loses its platform registration unless
    // another name still uses it.
    UnregisterFormClass(baseName);
    RegisterClass(replacement);
    FForms[baseName] = TEntry{replacement, std::move(maker)};
}

void TqelnpFormFactory::UnregisterFormClass(TClass base) {
    if (base) UnregisterFormClass(base->Name);
}

void TqelnpFormFactory::UnregisterFormClass(const std::string& baseName) {
    auto it = FForms.find(baseName);
    if (it == FForms.end()) return;
    TClass cls = it->second.Class;
    FForms.erase(it);
    // The platform keeps knowing a class that still stands for another base.
    for (const auto& [name, e] : FForms)
        if (e.Class == cls) return;
    UnRegisterClass(cls);
}

TClass TqelnpFormFactory::FindFormClass(TClass base) const {
    return base ? FindFormClass(base->Name) : nullptr;
}

TClass TqelnpFormFactory::FindFormClass(const std::string& baseName) const {
    auto it = FForms.find(baseName);
    return it == FForms.end() ? nullptr : it->second.Class;
}

TqelnpAutoForm* TqelnpFormFactory::CreateFormInstance(const std::string& baseName,
                                                      const TqelnpAutoFormArgs& args) const {
    auto it = FForms.find(baseName);
    if (it == FForms.end()) return nullptr;
    return it->second.Maker(args);
}

TqelnpAutoForm* TqelnpFormFactory::CreateFormInstance(TClass base, const TqelnpAutoFormArgs& args) const {
    return base ? CreateFormInstance(base->Name, args) : nullptr;
}

TqelnpFormFactory* GetnpFormFactory() {
    static std::unique_ptr<TqelnpFormFactory> instance;
    // Created on the first call; the unique_ptr frees it at program end.
    if (!instance) instance = std::make_unique<TqelnpFormFactory>();
    return instance.get();
}

const char* AutoFormClassName(int kind) {
    switch (kind) {
    case 1: return "TqelnfDataSourceEditHGrid";
    case 2: return "TqelnfDataSourceEditRec";
    case 3: return "TqelnfDataSourceEditSplit";
    default: return "TqelnfDataSourceEditGrid";
    }
}

} // namespace qel
