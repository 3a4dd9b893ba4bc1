#pragma once
// Navigation buttons that change data: delete, insert, append, duplicate, edit, cancel, post and
// refresh a record, empty a table, and start, commit or roll back a transaction. Deleting, emptying and
// the transaction buttons can ask first; the texts and buttons of those questions are fixed.
//
//   auto* del = new TqelnpDelete(form);
//   del->SetParent(navPanel);
//   del->SetConfirm(false);                  // deletes without asking
//   auto* empty = new TqelnpEmptyTable(form);
//   empty->SetConfirmMsg("Remove every row of %T?");   // %t (any case) becomes the table's name
#include <string>

#include "navigation/nav_buttons.h"

namespace qel {

// Buttons whose state depends on edit mode: they re-decide when editing begins or ends and refocus
// after acting.
class TqelCustomnpRecEditBtn : public TqelCustomnpBtn {
    QEL_CLASS(TqelCustomnpRecEditBtn, TqelCustomnpBtn)
    using TqelCustomnpBtn::TqelCustomnpBtn;

protected:
    void NavMessage(TMessage& message) override;
};

// Transaction buttons: they act through the adapter, refresh their dataset afterwards and refocus
// when the mouse is released.
class TqelCustomnpSQLDBBtn : public TqelCustomnpBtn {
    QEL_CLASS(TqelCustomnpSQLDBBtn, TqelCustomnpBtn)
    using TqelCustomnpBtn::TqelCustomnpBtn;

protected:
    void NavMessage(TMessage& message) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // Dataset and adapter set and the database able to use transactions.
    bool TransactionsUsable() const;
    // Asks `text` (confirmation, OK and Cancel) when `confirm`; false when the answer was Cancel.
    static bool Confirmed(bool confirm, const char* text);
};

class TqelnpDelete : public TqelCustomnpBtn {
    QEL_CLASS(TqelnpDelete, TqelCustomnpBtn)
    explicit TqelnpDelete(TComponent* owner);
    bool GetConfirm() const { return FConfirm; }
    void SetConfirm(bool value) { FConfirm = value; }
    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_DELETE"; }

protected:
    void ClickAction() override;
    bool FConfirm = true;
};

QEL_NP_BUTTON(TqelnpInsert, TqelCustomnpRecEditBtn, "DBN_INSERT")
QEL_NP_BUTTON(TqelnpAppend, TqelCustomnpRecEditBtn, "DBN_APPEND")
QEL_NP_BUTTON(TqelnpEdit, TqelCustomnpRecEditBtn, "DBN_EDIT")
QEL_NP_BUTTON(TqelnpCancel, TqelCustomnpRecEditBtn, "DBN_CANCEL")
QEL_NP_BUTTON(TqelnpPost, TqelCustomnpRecEditBtn, "DBN_POST")
QEL_NP_BUTTON(TqelnpRefresh, TqelCustomnpRecEditBtn, "DBN_REFRESH")

// Copies the current record into a new appended record, left in insert state for the user to post.
// Values are copied as values (not as text), so dates, times and floats arrive unchanged; calculated,
// lookup, read-only and auto-increment fields are left to the dataset.
class TqelnpDuplicateRec : public TqelCustomnpRecEditBtn {
    QEL_CLASS(TqelnpDuplicateRec, TqelCustomnpRecEditBtn)
    explicit TqelnpDuplicateRec(TComponent* owner);
    // Kept for form files; the copy is always appended.
    bool GetInsert() const { return FInsert; }
    void SetInsert(bool value) { FInsert = value; }
    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_DUPLICATE"; }
    // Copies the current record of `dataset` into a new appended record.
    static void DuplicateRecord(TDataSet* dataset);

protected:
    void ClickAction() override;
    bool FInsert = false;
};

class TqelnpEmptyTable : public TqelCustomnpRecEditBtn {
    QEL_CLASS(TqelnpEmptyTable, TqelCustomnpRecEditBtn)
    explicit TqelnpEmptyTable(TComponent* owner);
    bool GetConfirm() const { return FConfirm; }
    void SetConfirm(bool value) { FConfirm = value; }
    const std::string& GetConfirmMsg() const { return FConfirmMsg; }
    void SetConfirmMsg(const std::string& value) { FConfirmMsg = value; }
    // ConfirmMsg with its first "%t" (in any case) replaced by the adapter's dataset name.
    std::string ConfirmText() const;
    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_EMPTYTABLE"; }

protected:
    void ClickAction() override;
    bool FConfirm = true;
    std::string FConfirmMsg;
};

class TqelnpSQLStartTrans : public TqelCustomnpSQLDBBtn {
    QEL_CLASS(TqelnpSQLStartTrans, TqelCustomnpSQLDBBtn)
    explicit TqelnpSQLStartTrans(TComponent* owner);
    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_STARTTRANS"; }

protected:
    void ClickAction() override;
};

class TqelnpSQLCommit : public TqelCustomnpSQLDBBtn {
    QEL_CLASS(TqelnpSQLCommit, TqelCustomnpSQLDBBtn)
    explicit TqelnpSQLCommit(TComponent* owner);
    bool GetConfirm() const { return FConfirm; }
    void SetConfirm(bool value) { FConfirm = value; }
    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_COMMIT"; }

protected:
    void ClickAction() override;
    bool FConfirm = false;
};

class TqelnpSQLRollback : public TqelCustomnpSQLDBBtn {
    QEL_CLASS(TqelnpSQLRollback, TqelCustomnpSQLDBBtn)
    explicit TqelnpSQLRollback(TComponent* owner);
    bool GetConfirm() const { return FConfirm; }
    void SetConfirm(bool value) { FConfirm = value; }
    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_ROLLBACK"; }

protected:
    void ClickAction() override;
    bool FConfirm = true;
};

} // namespace qel
