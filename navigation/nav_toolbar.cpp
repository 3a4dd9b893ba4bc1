/*
 * Registers the navigation toolbar's published properties and opens automatic data-source forms on
 * its behalf. Both openers check the source first, fill one argument block with the toolbar as the
 * container, and create the form through the form registry by the class name of the kind. The
 * modeless path shows the form and only then hands the source to the toolbar. The modal path
 * starts an edit, append or insert and lets the form's Execute post or cancel it.
 */
#include "navigation/nav_toolbar.h"

#include "adapters/dataset_adapter.h"
#include "toolbars/tool_window_publish.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelCustomNavToolbar)
QEL_IMPLEMENT_CLASS(TqelNavToolbar, [](auto& c) {
    PublishToolWindow(c);
    c.Property("AutoDataSource", &TqelNavToolbar::GetAutoDataSource, &TqelNavToolbar::SetAutoDataSource)
        .Default(false);
    c.Property("AutoField", &TqelNavToolbar::GetAutoField, &TqelNavToolbar::SetAutoField).Default(false);
    // DataSource has no fixed default; IsDataSourceStored decides whether it is written out.
    c.Property("DataSource", &TqelNavToolbar::GetDataSource, &TqelNavToolbar::SetDataSource)
        .Stored(&TqelNavToolbar::IsDataSourceStored);
    c.Property("RegisterForm", &TqelNavToolbar::GetRegisterForm, &TqelNavToolbar::SetRegisterForm)
        .Default(true);
})

TqelCustomNavToolbar::TqelCustomNavToolbar(TComponent* owner) : TqelNavContainer<TqelToolbar>(owner) {
    FDataLink = new TqelNavToolbarDataLink(this);
}

namespace {

// Turns a null result from the registry into an exception that names the class, so callers never
// receive a null form.
TqelnpAutoForm* CreateAutoForm(const char* className, const TqelnpAutoFormArgs& args) {
    TqelnpAutoForm* form = GetnpFormFactory()->CreateFormInstance(className, args);
    if (!form)
        throw EqelNavPanelException(std::string("no automatic form class is registered for ") + className);
    return form;
}

} // namespace

TqelnpAutoForm* TqelNavToolbar::ShowDataSourceForm(TComponent* owner, int helpContext, bool postOnClose,
                                                   bool readOnly, TqelPopupFormStyle style, int kind,
                                                   TDataSource* source) {
    // The check runs before AutoDataSource is switched on, so an unshowable source leaves the
    // toolbar's settings as they were.
    TqelnpAutoForm::CheckDataSource(source);
    SetAutoDataSource(true);
    TqelnpAutoFormArgs args;
    args.Owner = owner;
    args.HelpContext = helpContext;
    args.PostOnClose = postOnClose;
    args.ReadOnly = readOnly;
    args.Style = style;
    args.DataSource = source;
    args.Container = this;
    // Any kind other than 1, 2 or 3 falls back to the grid class; for example, kind 7 asks for
    // "TqelnfDataSourceEditGrid".
    TqelnpAutoForm* form = CreateAutoForm(AutoFormClassName(kind), args);
    try {
        form->Show();
    } catch (...) {
        delete form;
        throw;
    }
    // The source is assigned only after a successful show, so a failed show keeps the previous
    // data source.
    SetDataSource(source);
    return form;
}

int TqelNavToolbar::EditDataSourceRecord(TComponent* owner, const TqelnpExecuteCallback& callback,
                                         void* userData, int helpContext, bool readOnly,
                                         TqelPopupFormStyle style, int editKind, TDataSource* source) {
    TqelnpAutoForm::CheckDataSource(source);
    TDataSet* ds = source->GetDataSet();
    // Kind 0 only views, so it stays allowed on read-only data; editKind 2 on a read-only dataset
    // raises even when readOnly is false.
    if (editKind != 0 && (readOnly || IsDatasetReadOnly(ds)))
        throw EqelNavPanelException("Invalid action for read only view of dataset");
    TqelnpAutoFormArgs args;
    args.Owner = owner;
    args.HelpContext = helpContext;
    args.PostOnClose = true;
    args.ReadOnly = readOnly;
    args.Style = style;
    args.DataSource = source;
    args.Container = this;
    TqelnpAutoForm* form = nullptr;
    try {
        // This is always the record form (kind 2), whatever editKind asks for.
        form = CreateAutoForm(AutoFormClassName(2), args);
        switch (editKind) {
        case 1: ds->Edit(); break;
        case 2: ds->Append(); break;
        case 3: ds->Insert(); break;
        default: break;
        }
        TqelnpAutoForm* running = form;
        form = nullptr; // Execute releases it from here on
        return running->Execute(callback, userData);
    } catch (...) {
        delete form;
        // This undoes an edit, append or insert that was begun before the failure. `form` is null
        // once Execute owns the form, so the form is not deleted twice.
        if (IsEditMode(ds->State())) ds->Cancel();
        throw;
    }
}

} // namespace qel
