/*
 * Implements the deleting, record-editing, duplicating, table-emptying and transaction buttons.
 * Each decides Enabled in UpdateState from the dataset's state and CanModify, or from its adapter,
 * and performs its one operation in ClickAction. The record-editing buttons also re-decide on
 * NPM_EDITINGCHANGED. The transaction buttons re-decide when the link becomes active and when the
 * dataset changes, and they refocus on mouse release instead of in ClickAction. Optional
 * confirmations go through MessageDlg, and only a Cancel answer (or anything but Yes when
 * emptying) stops the operation.
 */
#include "navigation/nav_edit_buttons.h"

#include <memory>
#include <vector>

#include "platform/controls/dialogs.h"
#include "platform/core/streams.h"
#include "platform/data/fields.h"

namespace qel {

namespace {

// dsSetKey counts as editing, so while keys are being set Edit is off and Cancel and Post are on.
bool Editing(TDataSet* ds) {
    const TDataSetState s = ds->State();
    return s == dsEdit || s == dsInsert || s == dsSetKey;
}

} // namespace

// ---- bases --------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomnpRecEditBtn)

void TqelCustomnpRecEditBtn::NavMessage(TMessage& m) {
    if (m.Msg == NPM_EDITINGCHANGED) {
        // The message is consumed here: the inherited handler never sees NPM_EDITINGCHANGED.
        Reevaluate();
        return;
    }
    inherited::NavMessage(m);
}

QEL_IMPLEMENT_CLASS(TqelCustomnpSQLDBBtn)

void TqelCustomnpSQLDBBtn::NavMessage(TMessage& m) {
    // The inherited handling runs first; a nonzero WParam on NPM_ACTIVECHANGED means the link
    // became active.
    inherited::NavMessage(m);
    // A transaction starts and ends without a data event of its own; the buttons re-decide on
    // every activation and change of their dataset.
    if ((m.Msg == NPM_ACTIVECHANGED && m.WParam != 0) || m.Msg == NPM_DATASETCHANGED) Reevaluate();
}

void TqelCustomnpSQLDBBtn::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseUp(button, shift, x, y);
    // The refocus after the mouse is released is skipped once the button is already being
    // destroyed.
    if (!IsDestroying()) NavRefocusActiveControl();
}

bool TqelCustomnpSQLDBBtn::TransactionsUsable() const {
    // Descendants dereference FAdapter in UpdateState only behind this check, through &&
    // short-circuiting.
    return FDataset && FAdapter && FAdapter->CanUseTransactions();
}

bool TqelCustomnpSQLDBBtn::Confirmed(bool confirm, const char* text) {
    // With confirm off it returns true without a dialog; with it on, any answer but Cancel
    // proceeds.
    return !confirm || MessageDlg(text, mtConfirmation, mbOKCancel) != mrCancel;
}

// ---- delete -------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpDelete, [](auto& c) {
    c.Property("Confirm", &TqelnpDelete::GetConfirm, &TqelnpDelete::SetConfirm).Default(true);
})

TqelnpDelete::TqelnpDelete(TComponent* owner) : TqelCustomnpBtn(owner) {
    LoadDefaultGlyph();
}

void TqelnpDelete::UpdateState() {
    // Bof and Eof together mean an empty dataset, so there is nothing to delete; DatasetActive is
    // tested first, before FDataset is used.
    SetEnabled(DatasetActive() && FDataset->CanModify() && !(FDataset->Bof() && FDataset->Eof()));
}

void TqelnpDelete::ClickAction() {
    if (!FDataset) return;
    // Any answer but Cancel deletes; closing the dialog answers Cancel.
    if (!FConfirm || MessageDlg("Delete record?", mtConfirmation, mbOKCancel) != mrCancel) FDataset->Delete();
    NavRefocusActiveControl();
}

// ---- record editing -----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpInsert)
QEL_IMPLEMENT_CLASS(TqelnpAppend)
QEL_IMPLEMENT_CLASS(TqelnpEdit)
QEL_IMPLEMENT_CLASS(TqelnpCancel)
QEL_IMPLEMENT_CLASS(TqelnpPost)
QEL_IMPLEMENT_CLASS(TqelnpRefresh)

TqelnpInsert::TqelnpInsert(TComponent* owner) : TqelCustomnpRecEditBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpInsert::UpdateState() {
    // Only an insert already under way disables the button; an edit in progress leaves it enabled.
    SetEnabled(DatasetActive() && FDataset->CanModify() && FDataset->State() != dsInsert);
}
void TqelnpInsert::ClickAction() {
    if (!FDataset) return;
    FDataset->Insert();
    NavRefocusActiveControl();
}

TqelnpAppend::TqelnpAppend(TComponent* owner) : TqelCustomnpRecEditBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpAppend::UpdateState() {
    SetEnabled(DatasetActive() && FDataset->CanModify() && FDataset->State() != dsInsert);
}
void TqelnpAppend::ClickAction() {
    if (!FDataset) return;
    FDataset->Append();
    NavRefocusActiveControl();
}

TqelnpEdit::TqelnpEdit(TComponent* owner) : TqelCustomnpRecEditBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpEdit::UpdateState() {
    // On while browsing; Editing turns it off during edit, insert or key setting.
    SetEnabled(DatasetActive() && FDataset->CanModify() && !Editing(FDataset));
}
void TqelnpEdit::ClickAction() {
    if (!FDataset) return;
    FDataset->Edit();
    NavRefocusActiveControl();
}

TqelnpCancel::TqelnpCancel(TComponent* owner) : TqelCustomnpRecEditBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpCancel::UpdateState() {
    // Cancel and Post share this rule: on exactly when Edit is off on a modifiable open dataset.
    SetEnabled(DatasetActive() && FDataset->CanModify() && Editing(FDataset));
}
void TqelnpCancel::ClickAction() {
    if (!FDataset) return;
    FDataset->Cancel();
    NavRefocusActiveControl();
}

TqelnpPost::TqelnpPost(TComponent* owner) : TqelCustomnpRecEditBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpPost::UpdateState() {
    SetEnabled(DatasetActive() && FDataset->CanModify() && Editing(FDataset));
}
void TqelnpPost::ClickAction() {
    if (!FDataset) return;
    FDataset->Post();
    NavRefocusActiveControl();
}

TqelnpRefresh::TqelnpRefresh(TComponent* owner) : TqelCustomnpRecEditBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpRefresh::UpdateState() {
    // Unlike the others, this test does not call DatasetActive, only checks that a dataset exists
    // and CanModify.
    SetEnabled(FDataset && FDataset->CanModify());
}
void TqelnpRefresh::ClickAction() {
    if (!FDataset) return;
    FDataset->Refresh();
    NavRefocusActiveControl();
}

// ---- duplicate ----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpDuplicateRec, [](auto& c) {
    c.Property("Insert", &TqelnpDuplicateRec::GetInsert, &TqelnpDuplicateRec::SetInsert).Default(false);
})

TqelnpDuplicateRec::TqelnpDuplicateRec(TComponent* owner) : TqelCustomnpRecEditBtn(owner) {
    LoadDefaultGlyph();
}

void TqelnpDuplicateRec::UpdateState() {
    SetEnabled(DatasetActive() && FDataset->CanModify() && !(FDataset->Bof() && FDataset->Eof()));
}

namespace {

// Field types whose value is copied as a value (text would lose a date's century or a float's
// last digits under some formats).
bool CopiedAsValue(TFieldType t) {
    // Relies on the order of the TFieldType enumeration: every type declared from ftString through
    // ftDateTime is copied as a value.
    if (t >= ftString && t <= ftDateTime) return true;
    switch (t) {
    case ftFixedChar:
    case ftWideString:
    case ftLargeint:
    case ftGuid:
    case ftTimeStamp:
    case ftFMTBcd: return true;
    default: return false;
    }
}

// One of three forms is filled: Stream for blob fields, Bytes with IsBytes for a non-null binary
// field, or Value for the rest.
struct TSavedValue {
    explicit TSavedValue(TField* field) : Field(field) {}
    TField* Field;
    Variant Value;
    std::string Bytes;
    // The unique_ptr makes the struct move-only, which is why each entry is pushed with std::move.
    std::unique_ptr<TMemoryStream> Stream; // blob fields
    bool IsBytes = false;
};

} // namespace

void TqelnpDuplicateRec::DuplicateRecord(TDataSet* ds) {
    // Values are read before Append, because Append moves to the new blank record and reading
    // afterwards would copy nothing.
    std::vector<TSavedValue> saved;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields()[i];
        // What the dataset computes or owns is left to it: calculated and lookup values, read-only
        // fields (a write would fail half-way) and counters.
        if (f->GetFieldKind() != fkData || f->GetReadOnly() || f->DataType() == ftAutoInc) continue;
        // Fields of a type matched by none of the three branches are not saved and keep what
        // Append gives them.
        if (auto* blob = dynamic_cast<TBlobField*>(f)) {
            TSavedValue v(f);
            v.Stream = std::make_unique<TMemoryStream>();
            blob->SaveToStream(*v.Stream);
            saved.push_back(std::move(v));
        } else if (auto* bin = dynamic_cast<TBinaryField*>(f)) {
            TSavedValue v(f);
            v.IsBytes = !bin->IsNull();
            if (v.IsBytes) v.Bytes = bin->AsBytes();
            saved.push_back(std::move(v));
        } else if (CopiedAsValue(f->DataType())) {
            TSavedValue v(f);
            v.Value = f->Value();
            saved.push_back(std::move(v));
        }
    }
    // The copy is left in dsInsert; nothing here posts it.
    ds->Append();
    for (TSavedValue& v : saved) {
        if (v.Stream) {
            // SaveToStream left the position at the end, so the stream is rewound before loading
            // it back.
            v.Stream->SetPosition(0);
            static_cast<TBlobField*>(v.Field)->LoadFromStream(*v.Stream);
        } else if (v.IsBytes) {
            static_cast<TBinaryField*>(v.Field)->SetAsBytes(v.Bytes);
        } else if (v.Value.IsNull()) {
            v.Field->Clear();
        } else {
            v.Field->SetValue(v.Value);
        }
    }
}

void TqelnpDuplicateRec::ClickAction() {
    if (!FDataset) return;
    DuplicateRecord(FDataset);
    NavRefocusActiveControl();
}

// ---- empty table --------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpEmptyTable, [](auto& c) {
    c.Property("Confirm", &TqelnpEmptyTable::GetConfirm, &TqelnpEmptyTable::SetConfirm).Default(true);
    c.Property("ConfirmMsg", &TqelnpEmptyTable::GetConfirmMsg, &TqelnpEmptyTable::SetConfirmMsg);
})

TqelnpEmptyTable::TqelnpEmptyTable(TComponent* owner)
    : TqelCustomnpRecEditBtn(owner),
      FConfirmMsg("This will delete all records from %t. Are you sure you want to continue?") {
    LoadDefaultGlyph();
}

void TqelnpEmptyTable::UpdateState() {
    // Emptying needs an open dataset outside any edit and an adapter that reports exclusive
    // access.
    SetEnabled(DatasetActive() && !Editing(FDataset) && FAdapter && FAdapter->GetExclusive());
}

std::string TqelnpEmptyTable::ConfirmText() const {
    std::string name;
    if (FAdapter) FAdapter->GetDatasetName(name);
    std::string text = FConfirmMsg;
    // The bound i + 1 < size keeps a trailing '%' from reading past the end; only the first %t or
    // %T is replaced, e.g. "Empty %t?" with name CUST gives "Empty CUST?".
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && (text[i + 1] == 't' || text[i + 1] == 'T')) {
            text.replace(i, 2, name);
            break;
        }
    return text;
}

void TqelnpEmptyTable::ClickAction() {
    if (!FAdapter) return;
    // With Confirm on, only Yes empties the table; the control is refocused whether or not it was
    // emptied.
    if (!FConfirm || MessageDlg(ConfirmText(), mtWarning, {mbYes, mbNo}) == mrYes) FAdapter->EmptyTable();
    NavRefocusActiveControl();
}

// ---- transactions -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpSQLStartTrans)
QEL_IMPLEMENT_CLASS(TqelnpSQLCommit, [](auto& c) {
    c.Property("Confirm", &TqelnpSQLCommit::GetConfirm, &TqelnpSQLCommit::SetConfirm).Default(false);
})
QEL_IMPLEMENT_CLASS(TqelnpSQLRollback, [](auto& c) {
    c.Property("Confirm", &TqelnpSQLRollback::GetConfirm, &TqelnpSQLRollback::SetConfirm).Default(true);
})

namespace {

// After a transaction operation the records shown may be stale (a rollback drops rows and values).
void RefreshAfterTransaction(TDataSet* ds) {
    // A closed dataset is left as it is, since Refresh needs an open one.
    if (ds->GetActive()) ds->Refresh();
}

} // namespace

TqelnpSQLStartTrans::TqelnpSQLStartTrans(TComponent* owner) : TqelCustomnpSQLDBBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpSQLStartTrans::UpdateState() {
    // All three transaction buttons combine TransactionsUsable with the adapter's own test for
    // their step.
    SetEnabled(TransactionsUsable() && FAdapter->CanStartTransaction());
}
void TqelnpSQLStartTrans::ClickAction() {
    if (!FAdapter) return;
    // No refocus here: the base MouseUp refocuses after the click.
    FAdapter->StartTransaction();
    RefreshAfterTransaction(FDataset);
}

TqelnpSQLCommit::TqelnpSQLCommit(TComponent* owner) : TqelCustomnpSQLDBBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpSQLCommit::UpdateState() {
    SetEnabled(TransactionsUsable() && FAdapter->CanCommit());
}
void TqelnpSQLCommit::ClickAction() {
    // Confirm defaults to off for commit but on for rollback, per the registered property
    // defaults.
    if (!FAdapter || !Confirmed(FConfirm, "Commit all changes in this transaction?")) return;
    FAdapter->Commit();
    RefreshAfterTransaction(FDataset);
}

TqelnpSQLRollback::TqelnpSQLRollback(TComponent* owner) : TqelCustomnpSQLDBBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpSQLRollback::UpdateState() {
    SetEnabled(TransactionsUsable() && FAdapter->CanRollback());
}
void TqelnpSQLRollback::ClickAction() {
    if (!FAdapter || !Confirmed(FConfirm, "Undo all changes in this transaction?")) return;
    // A pending edit belongs to the transaction being undone: the refresh below would otherwise post
    // it after the rollback, outside any transaction.
    if (FDataset->State() == dsEdit || FDataset->State() == dsInsert) FDataset->Cancel();
    // The rollback runs only after the pending edit or insert has been cancelled.
    FAdapter->Rollback();
    RefreshAfterTransaction(FDataset);
}

} // namespace qel
