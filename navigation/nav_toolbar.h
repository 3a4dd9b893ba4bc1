#pragma once
// The navigation toolbar: a dockable toolbar that is a navigation container (see nav_container.h). Its
// navigation buttons take their dataset from it; with AutoDataSource it follows whichever data control
// has the focus on a tracked form, so one toolbar docked on the main window serves every page.
//
//   auto* bar = new TqelNavToolbar(mainForm);
//   bar->SetParent(topDock);
//   bar->SetAutoDataSource(true);   // follow the focused data control
#include "navigation/nav_container.h"
#include "navigation/np_forms.h"
#include "toolbars/toolbar.h"

namespace qel {

extern template class TqelNavContainer<TqelToolbar>;

class TqelCustomNavToolbar : public TqelNavContainer<TqelToolbar> {
    QEL_CLASS(TqelCustomNavToolbar, TqelToolbar)
    explicit TqelCustomNavToolbar(TComponent* owner);

    // Whether the owner form is tracked by the notifier; outside loading and designing a change
    // registers or unregisters it at once.
    void SetRegisterForm(bool value) { ApplyRegisterForm(value); }
};

class TqelNavToolbar : public TqelCustomNavToolbar {
    QEL_CLASS(TqelNavToolbar, TqelCustomNavToolbar)
    explicit TqelNavToolbar(TComponent* owner) : TqelCustomNavToolbar(owner) {}

    // Opens the automatic form of `kind` (0 grid, 1 horizontal grid, 2 record, 3 record and grid; any
    // other kind is a grid) on `source` without waiting, switches AutoDataSource on and then shows
    // `source` itself. Raises EqelNavPanelException when the source cannot be shown or no form class is
    // registered for the kind; a form that fails to show is freed and the error passed on.
    virtual TqelnpAutoForm* ShowDataSourceForm(TComponent* owner, int helpContext, bool postOnClose,
                                               bool readOnly, TqelPopupFormStyle style, int kind,
                                               TDataSource* source);
    // Edits the current record of `source` in the modal record form: kind 0 only views it, 1 edits it,
    // 2 appends and 3 inserts a record. The record is posted on OK and cancelled on Cancel (or on any
    // error, which is passed on). Returns the modal result. Kinds 1-3 on a read-only view raise
    // EqelNavPanelException ("Invalid action for read only view of dataset").
    virtual int EditDataSourceRecord(TComponent* owner, const TqelnpExecuteCallback& callback, void* userData,
                                     int helpContext, bool readOnly, TqelPopupFormStyle style, int editKind,
                                     TDataSource* source);
};

} // namespace qel
