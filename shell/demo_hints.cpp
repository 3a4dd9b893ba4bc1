/*
 * Builds three database demonstration pages in code on top of the streamed TfrmSub layout. Each
 * AfterStreaming first lets TfrmSub find the description controls, then creates its table, data
 * components and controls inside the edge panel, or on the form itself when there is no panel.
 * Tables come from LocalTable, which binds them to the demonstration session only when that
 * session exists. TfrmDemo431 opens its table only when a database name was set, so without the
 * session the page shows its description alone. The hint and help pages wire check boxes and a
 * radio group to their managers' properties, and the hint page keeps its Edit Hints button in step
 * through UpdateButtons.
 */
#include "shell/demo_hints.h"

#include "platform/core/files.h"
#include "platform/engine/session.h"
#include "platform/engine/table.h"
#include "shell/demo_data.h"

namespace qel {

namespace {

// A table of the local database in the demonstration's session, owned by the page.
TTable* LocalTable(TComponent* owner, const char* name, const char* tableName) {
    // The page owns the table, and the name lets FindComponent reach it by name.
    auto* t = new TTable(owner);
    t->SetName(name);
    // Only in the program's own session: opening in a missing one would create a session of that name.
    if (Sessions().FindSession("DemoSession")) {
        t->SetSessionName("DemoSession");
        t->SetDatabaseName("QELDEMOSLOCAL");
    }
    // The table name is set in either case, so a usable table is told apart by its database name,
    // which stays empty when the session is missing.
    t->SetTableName(tableName);
    return t;
}

template <typename C>
C* Place(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
    // Creates a control of type C owned by `owner` but placed inside `parent`; the two differ when
    // the edge panel is the parent.
    auto* c = new C(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

} // namespace

// ---- TfrmDemo431 --------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo431)

void TfrmDemo431::AfterStreaming() {
    TfrmSub::AfterStreaming();
    // Controls go into the edge panel when the form file provides one, else onto the form itself.
    TWinControl* area = qelEdgePanel1 ? static_cast<TWinControl*>(qelEdgePanel1) : this;
    tblRichEd = LocalTable(this, "tblRichEd", "riched.db");
    dsRichEd = new TDataSource(this);
    dsRichEd->SetName("dsRichEd");
    // The data source links the table to the data-aware rich edit, which shows the RICHTEXT field
    // of the current record.
    dsRichEd->SetDataSet(tblRichEd);
    qelDBRichEdit1 = Place<TqelDBRichEdit>(this, area, "qelDBRichEdit1", 16, 104, 340, 250);
    qelDBRichEdit1->SetScrollBars(ssVertical);
    qelDBRichEdit1->SetDataSource(dsRichEd);
    qelDBRichEdit1->SetDataField("RICHTEXT");
    // The template ships with the program, as the description pane's does.
    std::string tpl = "compdesc.rtf";
    // Example: with no compdesc.rtf in the current directory, the path from DemoDataFile is used
    // if that file exists; otherwise the bare name is kept.
    if (!FileExists(tpl) && FileExists(DemoDataFile(tpl))) tpl = DemoDataFile(tpl);
    qelDBRichEdit1->SetFileTemplate(tpl);
    try {
        // An empty database name means LocalTable found no demonstration session, so no open is
        // attempted.
        if (!tblRichEd->GetDatabaseName().empty()) tblRichEd->Open();
    } catch (const std::exception&) {
        // Without the local database the page shows its description only.
    }
    // This is decided after the open attempt. An open table makes the data-aware edit the start
    // control; otherwise the description pane is used, and it may be null when the form file lacks
    // it, in which case DoShow stops early.
    FStartControl = tblRichEd->GetActive() ? static_cast<TWinControl*>(qelDBRichEdit1) : qelRichEdit1;
}

void TfrmDemo431::DoShow() {
    TfrmSub::DoShow();
    // The rich edit takes the focus when its table is open, else the description pane does. A page
    // hosted in the main window shows before it can take the focus: the control is then only noted
    // as the form's active one, which the host focuses when it activates the page.
    if (!FStartControl) return;
    if (FStartControl->CanFocus())
        SetActiveControl(FStartControl);
    else
        FActiveControl = FStartControl;
}

// ---- TfrmDemo432 --------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo432, [](auto& c) {
    // Registers the handlers by name so the form file's event references can bind to them; the
    // same methods are also attached in code below.
    c.Method("btnEditHintsClick", &TfrmDemo432::btnEditHintsClick);
    c.Method("chkEnabledClick", &TfrmDemo432::chkEnabledClick);
    c.Method("chkReadOnlyClick", &TfrmDemo432::chkReadOnlyClick);
    c.Method("rgpShowHintClick", &TfrmDemo432::rgpShowHintClick);
})

void TfrmDemo432::AfterStreaming() {
    TfrmSub::AfterStreaming();
    TWinControl* area = qelEdgePanel1 ? static_cast<TWinControl*>(qelEdgePanel1) : this;
    // The hint manager reads its hints from Hint.DB, and long hints are shown at first, matching
    // the radio group's index 2.
    tblHint = LocalTable(this, "tblHint", "Hint.DB");
    qelDBHintManager1 = new TqelDBHintManager(this);
    qelDBHintManager1->SetName("qelDBHintManager1");
    qelDBHintManager1->SetHintTable(tblHint);
    qelDBHintManager1->SetShowHint(qshLong);
    btnEditHints = Place<TButton>(this, area, "btnEditHints", 16, 112, 100, 25);
    btnEditHints->SetCaption("Edit Hints");
    btnEditHints->SetOnClick(TNotifyEvent(this, &TfrmDemo432::btnEditHintsClick));
    chkEnabled = Place<TCheckBox>(this, area, "chkEnabled", 16, 148, 120, 17);
    chkEnabled->SetCaption("Enabled");
    chkEnabled->SetChecked(true);
    chkEnabled->SetOnClick(TNotifyEvent(this, &TfrmDemo432::chkEnabledClick));
    chkReadOnly = Place<TCheckBox>(this, area, "chkReadOnly", 16, 172, 120, 17);
    chkReadOnly->SetCaption("Read Only");
    chkReadOnly->SetChecked(true);
    chkReadOnly->SetOnClick(TNotifyEvent(this, &TfrmDemo432::chkReadOnlyClick));
    rgpShowHint = Place<TRadioGroup>(this, area, "rgpShowHint", 150, 104, 140, 90);
    rgpShowHint->SetCaption("Show Hint:");
    rgpShowHint->GetItems()->Add("None");
    rgpShowHint->GetItems()->Add("Short");
    rgpShowHint->GetItems()->Add("Long");
    // Index 2 ("Long") mirrors the qshLong set above. rgpShowHintClick casts the index straight to
    // TqelShowHint, so the items must stay in this order.
    rgpShowHint->SetItemIndex(2);
    rgpShowHint->SetOnClick(TNotifyEvent(this, &TfrmDemo432::rgpShowHintClick));
    // Reads the manager's current Enabled and ReadOnly values; it does not look at the check
    // boxes.
    UpdateButtons();
}

void TfrmDemo432::UpdateButtons() {
    if (!btnEditHints || !qelDBHintManager1) return;
    // Example: enabled and not read-only gives an enabled button; a manager that is disabled or
    // read-only disables it.
    btnEditHints->SetEnabled(qelDBHintManager1->GetEnabled() && !qelDBHintManager1->GetReadOnly());
}

void TfrmDemo432::btnEditHintsClick(TObject*) {
    if (qelDBHintManager1) qelDBHintManager1->EditHints();
    // The editor may change the manager's read-only flag and hint mode, so both controls are
    // refreshed from the manager afterwards.
    if (chkReadOnly && qelDBHintManager1) chkReadOnly->SetChecked(qelDBHintManager1->GetReadOnly());
    if (rgpShowHint && qelDBHintManager1)
        rgpShowHint->SetItemIndex(static_cast<int>(qelDBHintManager1->GetShowHint()));
}

void TfrmDemo432::chkEnabledClick(TObject*) {
    if (qelDBHintManager1 && chkEnabled) qelDBHintManager1->SetEnabled(chkEnabled->GetChecked());
    UpdateButtons();
}

void TfrmDemo432::chkReadOnlyClick(TObject*) {
    if (qelDBHintManager1 && chkReadOnly) qelDBHintManager1->SetReadOnly(chkReadOnly->GetChecked());
    UpdateButtons();
}

void TfrmDemo432::rgpShowHintClick(TObject*) {
    // A radio group with nothing chosen reports -1, which is not passed on.
    if (qelDBHintManager1 && rgpShowHint && rgpShowHint->GetItemIndex() >= 0)
        qelDBHintManager1->SetShowHint(static_cast<TqelShowHint>(rgpShowHint->GetItemIndex()));
}

// ---- TfrmDemo433 --------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TfrmDemo433, [](auto& c) {
    c.Method("chkEnabledClick", &TfrmDemo433::chkEnabledClick);
    c.Method("chkReadOnlyClick", &TfrmDemo433::chkReadOnlyClick);
})

void TfrmDemo433::AfterStreaming() {
    TfrmSub::AfterStreaming();
    TWinControl* area = qelEdgePanel1 ? static_cast<TWinControl*>(qelEdgePanel1) : this;
    // Same build-up as the hint page but with the help table. The label only tells the user to
    // press F1, and no button is kept in step.
    tblHelp = LocalTable(this, "tblHelp", "Help.DB");
    qelDBHelpManager1 = new TqelDBHelpManager(this);
    qelDBHelpManager1->SetName("qelDBHelpManager1");
    qelDBHelpManager1->SetHelpTable(tblHelp);
    lblPressF1 = Place<TLabel>(this, area, "lblPressF1", 16, 112, 200, 16);
    lblPressF1->SetCaption("Press F1 to display help");
    chkEnabled = Place<TCheckBox>(this, area, "chkEnabled", 16, 140, 120, 17);
    chkEnabled->SetCaption("Enabled");
    chkEnabled->SetChecked(true);
    chkEnabled->SetOnClick(TNotifyEvent(this, &TfrmDemo433::chkEnabledClick));
    chkReadOnly = Place<TCheckBox>(this, area, "chkReadOnly", 16, 164, 120, 17);
    chkReadOnly->SetCaption("ReadOnly");
    chkReadOnly->SetChecked(true);
    chkReadOnly->SetOnClick(TNotifyEvent(this, &TfrmDemo433::chkReadOnlyClick));
}

void TfrmDemo433::chkEnabledClick(TObject*) {
    if (qelDBHelpManager1 && chkEnabled) qelDBHelpManager1->SetEnabled(chkEnabled->GetChecked());
}

void TfrmDemo433::chkReadOnlyClick(TObject*) {
    if (qelDBHelpManager1 && chkReadOnly) qelDBHelpManager1->SetReadOnly(chkReadOnly->GetChecked());
}

} // namespace qel
