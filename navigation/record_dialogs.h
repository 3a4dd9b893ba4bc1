#pragma once
// Record dialogs: the filter builder, the key range, find-key and query parameter dialogs, and the
// non-modal filter editor bound to a filter component. Each modal dialog has one opener that checks its
// inputs (raising before any form exists), runs the dialog, carries the result out through the dataset's
// adapter and frees the form whatever happens.
//
//   std::string filter;
//   bool partial = true, caseInsensitive = true;
//   if (EditDatasetFilter(table, adapter, filter, 0, false, partial, caseInsensitive))
//       table->SetFilter(filter);                       // "( [NAME] = 'Smi*' ) "
//   ShowKeyRangeDialog(button, table, adapter, 0, false);   // OK applies the range, "&Clear" drops it
//   ShowFindKeyDialog(button, table, adapter, 0, false);
//   ShowQueryParamsDialog(button, query, adapter, 0, false); // closed queries too
//
// The filter component's Edit opens EditDatasetFilter, and the range, find-key and query parameter
// buttons of the navigation toolbars open the other three; both are installed when this unit starts.
#include <string>
#include <vector>

#include "adapters/dataset_adapter.h"
#include "adapters/db_filter.h"
#include "foundation/base_forms.h"
#include "platform/controls/buttons.h"
#include "platform/controls/combobox.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/grids.h"
#include "platform/controls/stdctrls.h"

namespace qel {

QEL_DECLARE_EXCEPTION(EqelRangeDlgException, Exception);
QEL_DECLARE_EXCEPTION(EqelFindKeyDlgException, Exception);
QEL_DECLARE_EXCEPTION(EqelQueryParamDlgException, Exception);

// Edits a filter text condition by condition. Raises EqelInvalidFilterOperation when the dataset cannot
// be filtered here. On OK the text and both flags take the dialog's values and the result is true;
// otherwise they are left alone.
bool EditDatasetFilter(TDataSet* DataSet, TqelDatasetAdapter* Adapter, std::string& Filter, int HelpContext,
                       bool HelpButton, bool& PartialMatch, bool& CaseInsensitive);
// The key range dialog: OK applies the range, "&Clear" cancels it and goes to the first record. Returns
// the dialog's modal result (mrOk, mrNo for "&Clear", mrCancel).
int ShowKeyRangeDialog(TComponent* Owner, TDataSet* DataSet, TqelDatasetAdapter* Adapter, int HelpContext,
                       bool HelpButton);
// The find-key dialog: OK searches the key (the nearest one when "Find &Nearest" is checked and the
// adapter can). Returns the modal result.
int ShowFindKeyDialog(TComponent* Owner, TDataSet* DataSet, TqelDatasetAdapter* Adapter, int HelpContext,
                      bool HelpButton);
// The query parameter dialog: OK writes the parameter texts (bound values, never pasted into SQL) and
// reopens the query when "&Open Query" is checked. Returns the modal result.
int ShowQueryParamsDialog(TComponent* Owner, TDataSet* DataSet, TqelDatasetAdapter* Adapter, int HelpContext,
                          bool HelpButton);

// What the range and find-key dialogs do with their texts on OK (one text per index field, in order):
// the range bounds are written as key texts (a text that does not convert leaves the dataset in browse
// state and raises), the search looks for the key or the nearest one when `nearest` and the adapter can.
void ApplyKeyRange(TDataSet* DataSet, TqelDatasetAdapter* Adapter, const std::vector<std::string>& Starts,
                   const std::vector<std::string>& Ends);
void ApplyFindKey(TqelDatasetAdapter* Adapter, const std::vector<std::string>& Keys, bool Nearest);

// The label of a field type in the query parameter dialog ("Integer", "Memo", ...); every type has one.
std::string ParamTypeName(TFieldType type);

// ---- filter forms -----------------------------------------------------------------------------------

// The operators of a condition, by their index in the operator list.
enum TqelafFilterOperator {
    afoIsBlank,
    afoIsNotBlank,
    afoIsTrue,
    afoIsNotTrue,
    afoEqual,
    afoNotEqual,
    afoLess,
    afoLessEqual,
    afoGreater,
    afoGreaterEqual
};

// What both filter forms share: the condition builder and the expression box with its file, print and
// clear buttons.
class TqelafCustomFilterForm : public TqelApplicationForm {
    QEL_CLASS(TqelafCustomFilterForm, TqelApplicationForm)
    explicit TqelafCustomFilterForm(TComponent* owner);

    // Fills the field list with the fields that can be filtered (data fields of the types String to
    // DateTime) of `dataset`; returns how many there are.
    int FillFields(TDataSet* dataset);
    // The field the list offers at `index` (null outside the list).
    TField* FieldAt(int index) const;

    // Builds the condition from the field, operator and value controls. On a missing or wrong input it
    // warns, focuses the control to correct and returns false; a value that does not convert to the
    // field's type focuses the value box and lets the conversion error through.
    bool BuildCondition(std::string& condition);
    void SetExpression();
    void AndCondition();
    void OrCondition();
    void ClearExpression();
    // Prints the caption, the expression and the options as one print job.
    void PrintExpression();
    void LoadExpression(const std::string& fileName);
    void SaveExpression(const std::string& fileName);
    // The lines PrintExpression prints.
    std::vector<std::string> PrintLines() const;
    // Places the visible bottom buttons from the right edge.
    void LineUpButtons();

    TComboBox* cboField = nullptr;
    TComboBox* cboOperator = nullptr;
    TLabel* lblValue = nullptr;
    TEdit* edValue = nullptr;
    TButton* btnSetExpr = nullptr;
    TButton* btnAndCond = nullptr;
    TButton* btnOrCond = nullptr;
    TMemo* memExpr = nullptr;
    TCheckBox* chkCaseInsensitive = nullptr;
    TCheckBox* chkPartialCompare = nullptr;
    TSpeedButton* btnLoad = nullptr;
    TSpeedButton* btnSave = nullptr;
    TSpeedButton* btnPrint = nullptr;
    TSpeedButton* btnClear = nullptr;
    TPanel* pnlButtons = nullptr;
    TButton* btnHelp = nullptr;
    TOpenDialog* OpenDialog = nullptr;
    TSaveDialog* SaveDialog = nullptr;

protected:
    // How the field is named in a condition.
    virtual std::string FieldPart(TField* field) const = 0;
    // Whether Equal To matches the start of string values.
    virtual bool PartialApplies() const = 0;
    // The bottom buttons from the right edge, 8 from it and 8 apart (only the visible ones).
    virtual std::vector<TButton*> BottomButtons() const { return {btnHelp}; }
    TButton* AddBottomButton(const char* name, const char* caption);
    void Resize() override;

private:
    void OperatorChange(TObject* sender);
    void Warn(const char* message, TWinControl* focus);
    void AddCondition(const char* joiner);

    std::vector<TField*> FFields;
};

// The modal filter builder that EditDatasetFilter shows.
class TqelafDatasetFilter : public TqelafCustomFilterForm {
    QEL_CLASS(TqelafDatasetFilter, TqelafCustomFilterForm)
    explicit TqelafDatasetFilter(TComponent* owner);

    TqelDatasetAdapter* Adapter() const { return FAdapter; }
    void SetAdapter(TqelDatasetAdapter* adapter) { FAdapter = adapter; }

    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

protected:
    std::string FieldPart(TField* field) const override;
    bool PartialApplies() const override;
    std::vector<TButton*> BottomButtons() const override { return {btnHelp, btnCancel, btnOK}; }

private:
    TqelDatasetAdapter* FAdapter = nullptr;
};

// The non-modal filter editor bound to a filter component: it sets, activates and deactivates that
// component's filter, and frees itself when closed.
class TqelafFilter : public TqelafCustomFilterForm {
    QEL_CLASS(TqelafFilter, TqelafCustomFilterForm)
    explicit TqelafFilter(TComponent* owner);
    ~TqelafFilter() override;

    // Binds the editor to `filter`: its field list from the filter's dataset, its expression and options
    // from the filter (a null filter empties the field list).
    void SetFilterComponent(TqelCustomDBFilter* filter);
    TqelCustomDBFilter* FilterComponent() const { return FFilter; }
    bool Modified() const { return FModified; }

    void SetFilter();
    void ActivateFilter();
    void DeactivateFilter();
    void UpdateButtons();

    TButton* btnActivate = nullptr;
    TButton* btnDeactivate = nullptr;
    TButton* btnSetFilter = nullptr;
    TButton* btnClose = nullptr;

protected:
    std::string FieldPart(TField* field) const override;
    bool PartialApplies() const override;
    std::vector<TButton*> BottomButtons() const override {
        return {btnHelp, btnClose, btnSetFilter, btnDeactivate, btnActivate};
    }
    void DoClose(TCloseAction& action) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void MarkModified(TObject*) { FModified = true; }

    TqelCustomDBFilter* FFilter = nullptr;
    bool FModified = false;
};

// ---- grid dialogs -----------------------------------------------------------------------------------

// The string grid of the grid dialogs: Tab in its last cell and Shift+Tab in its first value cell leave
// it for the dialog's neighbouring controls.
class TqelafKeyGrid : public TStringGrid {
    QEL_CLASS(TqelafKeyGrid, TStringGrid)
    explicit TqelafKeyGrid(TComponent* owner);
    TWinControl* NextControl = nullptr;
    TWinControl* HelpControl = nullptr;
    TWinControl* CancelControl = nullptr;

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
};

// What the three grid dialogs share: a grid filling the form and a bottom panel with OK, Cancel, Help and
// the dialog's own extra control to their left. The dataset and adapter are used, not owned.
class TqelafCustomGridDialog : public TqelApplicationForm {
    QEL_CLASS(TqelafCustomGridDialog, TqelApplicationForm)
    TqelafCustomGridDialog(TComponent* owner, int columns);
    ~TqelafCustomGridDialog() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataset) { FDataSet = dataset; }
    TqelDatasetAdapter* Adapter() const { return FAdapter; }
    // Fills the dialog from the adapter.
    void SetAdapter(TqelDatasetAdapter* adapter);
    void SetHelpButton(bool visible);
    // The value texts of one grid column, a row per data row.
    std::vector<std::string> ColumnTexts(int col) const;
    // Sets the column widths from the grid panel's width.
    void SizeColumns();
    // Makes a dialog that was used before look like a new one: no modal result, its first size and a
    // centred place, no texts, the first value cell current, its own extra control as it starts.
    // The dataset and adapter are let go.
    virtual void ResetForUse();
    // Places the visible bottom buttons and the extra control from the right edge.
    void LineUpButtons();

    TPanel* pnlGrid = nullptr;
    TqelafKeyGrid* Grid = nullptr;
    TPanel* pnlButtons = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
    TButton* btnHelp = nullptr;

protected:
    friend class TqelafGridDialogUse;
    virtual void Fill() = 0;
    // The extra control left of the buttons.
    virtual TControl* ExtraControl() const = 0;
    void SetHeaders(std::vector<std::string> headers, int dataRows);
    void Activate() override;

    TDataSet* FDataSet = nullptr;
    TqelDatasetAdapter* FAdapter = nullptr;
    // Kept among its owner's components for the owner's next use; in use while a use holds it.
    bool FKept = false;
    bool FInUse = false;
    // The outer size the dialog had when last reset to its first client size.
    int FResetWidth = -1;
    int FResetHeight = -1;
};

class TqelafKeyRange : public TqelafCustomGridDialog {
    QEL_CLASS(TqelafKeyRange, TqelafCustomGridDialog)
    explicit TqelafKeyRange(TComponent* owner);
    TButton* btnClear = nullptr;

protected:
    void Fill() override;
    TControl* ExtraControl() const override { return btnClear; }
};

class TqelafFindKey : public TqelafCustomGridDialog {
    QEL_CLASS(TqelafFindKey, TqelafCustomGridDialog)
    explicit TqelafFindKey(TComponent* owner);
    TCheckBox* chkNearest = nullptr;
    void ResetForUse() override;

protected:
    void Fill() override;
    TControl* ExtraControl() const override { return chkNearest; }
};

class TqelafQueryParams : public TqelafCustomGridDialog {
    QEL_CLASS(TqelafQueryParams, TqelafCustomGridDialog)
    explicit TqelafQueryParams(TComponent* owner);
    TCheckBox* chkOpenQuery = nullptr;
    void ResetForUse() override;

protected:
    void Fill() override;
    TControl* ExtraControl() const override { return chkOpenQuery; }
};

// One use of a grid dialog. A dialog with an owner is made once through the form factory, kept hidden
// among the owner's components and freed with the owner; every later use takes it back reset (see
// ResetForUse), so opening it again costs no building. Without an owner, while the kept dialog is in
// use (a nested call) or after the factory's class for it changed, the dialog is made for this use
// alone and freed with it. Either way the dialog is filled from the adapter with the help settings
// applied, and lets go of the dataset and adapter when the use ends.
//
//   TqelafGridDialogUse use(TqelafFindKey::StaticClass(), button, table, adapter, 0, false);
//   if (use.Form()->ShowModal() == mrOk) ApplyFindKey(adapter, use.Form()->ColumnTexts(1), ...);
class TqelafGridDialogUse {
public:
    TqelafGridDialogUse(TClass dialogClass, TComponent* owner, TDataSet* dataset, TqelDatasetAdapter* adapter,
                        int helpContext, bool helpButton);
    ~TqelafGridDialogUse();
    TqelafGridDialogUse(const TqelafGridDialogUse&) = delete;
    TqelafGridDialogUse& operator=(const TqelafGridDialogUse&) = delete;

    TqelafCustomGridDialog* Form() const { return FForm; }
    template <class T>
    T* As() const {
        return static_cast<T*>(FForm);
    }
    // Whether the dialog is the owner's kept one.
    bool Kept() const { return FForm->FKept; }

private:
    void Release();
    TqelafCustomGridDialog* FForm = nullptr;
};

} // namespace qel
