#pragma once
// Locate and filter controls of a navigation container: they help the user find records rather than
// move through them. A one-slot bookmark button, a bookmark menu button with any number of named
// bookmarks, a combo box that switches the table's index, an edit in which a key range is typed
// ("1-100", "a-c"), a button filtering on an expression, a button filtering on the value of the focused
// field, and three buttons opening the key-range, find-key and query-parameter dialogs.
//
//   auto* range = new TqelnpRangeEdit(form);
//   range->SetParent(navToolbar);    // enabled while the toolbar's table has a ranged index
//   // the user types "a-c" and presses Enter: every key from "a" to all keys starting with "c"
//   auto* sort = new TqelnpIndexCombo(form);
//   sort->SetParent(navToolbar);     // "<Primary Key>", "ByName", ... from the table's indexes
//
// Every control takes its dataset from the container's NPM_ broadcasts and, after acting, gives the
// focus back to the data control the user was in.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapters/db_filter.h"
#include "navigation/nav_buttons.h"
#include "navigation/nav_edit_buttons.h"
#include "platform/controls/combobox.h"
#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"

namespace qel {

QEL_DECLARE_EXCEPTION(EqelInvalidIndexComboItem, Exception);
QEL_DECLARE_EXCEPTION(EqelInvalidIndexComboOperation, Exception);

// Gives the focus back after a windowed navigation control acted: on a form that is an MDI frame to
// the active control of its active child, else to the data control the notifier remembers.
void NavRefocusFrom(TControl* control);

// The filter expression selecting the records whose `field` equals its present value. Literals are
// written so that the expression compiler reads them back as the same value: quotes inside texts
// are doubled, numbers use "." whatever the locale, a null value gives "name = NULL", a Boolean gives
// "name" or "NOT name". The name is bracketed for `nameStyle` 1 and whenever it is not a plain
// identifier. Raises EqelInvalidFilterOperation for field types that cannot be compared this way.
std::string BuildFieldValueFilter(TField* field, int nameStyle);

// The dataset and adapter of a windowed navigation control (the combo and the edit are not
// navigation buttons, so they keep their own). The dataset is free-notified through `owner`.
class TqelNavDatasetRef {
public:
    explicit TqelNavDatasetRef(TComponent* owner) : FOwner(owner) {}
    ~TqelNavDatasetRef();
    TqelNavDatasetRef(const TqelNavDatasetRef&) = delete;
    TqelNavDatasetRef& operator=(const TqelNavDatasetRef&) = delete;
    TDataSet* Dataset() const { return FDataset; }
    TqelDatasetAdapter* Adapter() const { return FAdapter.get(); }
    // Serves `value`; a different dataset gets a new adapter. True when it changed.
    bool Set(TDataSet* value);
    // Call from the owner's Notification: forgets a dataset that goes away; true when it did.
    bool Removed(TComponent* component);

private:
    TComponent* FOwner;
    TDataSet* FDataset = nullptr;
    std::unique_ptr<TqelDatasetAdapter> FAdapter;
};

// ---- bookmark button ------------------------------------------------------------------------------------

// Holds one bookmark: going down marks the current record, going up returns to it.
class TqelnpBookmark : public TqelCustomnpBtn {
    QEL_CLASS(TqelnpBookmark, TqelCustomnpBtn)
    explicit TqelnpBookmark(TComponent* owner);
    const char* DefaultGlyphName() const override { return "DBN_BOOKMARK"; }
    ~TqelnpBookmark() override;
    void UpdateState() override;
    const std::string& GetHintDown() const { return FHintDown; }
    void SetHintDown(const std::string& value);
    const std::string& GetHintUp() const { return FHintUp; }
    void SetHintUp(const std::string& value);
    bool HasBookmark() const { return !FBookmark.empty(); }

protected:
    void ClickAction() override;
    void NavMessage(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void ChooseHint();
    // Forgets the bookmark and puts the button up (the dataset it belonged to changed or went away).
    void Drop();

    TBookmark FBookmark;
    std::string FHintDown, FHintUp;
};

// ---- bookmark menu --------------------------------------------------------------------------------------

class TqelCustomnpBookmarkMenu : public TqelCustomnpRecEditBtn {
    QEL_CLASS(TqelCustomnpBookmarkMenu, TqelCustomnpRecEditBtn)
    explicit TqelCustomnpBookmarkMenu(TComponent* owner);
    const char* DefaultGlyphName() const override { return "DBN_BOOKMARKMENU"; }
    ~TqelCustomnpBookmarkMenu() override;
    void UpdateState() override;
    void SetName(const std::string& name) override;
    void Loaded() override;

    int GetBreakAtItem() const { return FBreakAtItem; }
    void SetBreakAtItem(int value);
    bool GetLabelByIndexVals() const { return FLabelByIndexVals; }
    void SetLabelByIndexVals(bool value) { FLabelByIndexVals = value; }
    TPopupAlignment GetMenuAlign() const { return FMenuAlign; }
    void SetMenuAlign(TPopupAlignment value);
    TStrings* GetMenuStrings() const { return FMenuStrings.get(); }
    // Exactly four lines: the captions of Go To, Add, Remove and Remove All.
    void SetMenuStrings(TStrings* value);

    // The popup and its four items.
    TPopupMenu* Menu() const { return FMenu; }
    TMenuItem* GotoSubMenu() const { return FGotoItem; }
    TMenuItem* AddItem() const { return FAddItem; }
    TMenuItem* RemoveSubMenu() const { return FRemoveItem; }
    TMenuItem* RemoveAllItem() const { return FRemoveAllItem; }
    int BookmarkCount() const { return static_cast<int>(FBookmarks.size()); }
    int CheckedIndex() const { return FChecked; }

    // The menu actions (the items' click handlers call these).
    void AddBookmark();
    void GotoBookmark(int index);
    void RemoveBookmark(int index);
    void ClearBookmarks();
    // Enables the items and checks the current record's bookmark; done before each popup.
    void PrepareMenu();
    // Removes every bookmark the dataset no longer accepts.
    void DropInvalidBookmarks();

protected:
    // Builds the popup and its four items (called by the constructor).
    virtual void CreateMenu();
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void NavMessage(TMessage& message) override;
    void RedoBreaks();
    void RefreshCaptions();
    void Uncheck();
    void CheckItem(int index, bool checked);
    void GotoClick(TObject* sender);
    void AddClick(TObject* sender);
    void RemoveClick(TObject* sender);
    void RemoveAllClick(TObject* sender);
    // Removes one bookmark and its two menu items.
    void RemoveAt(int index);

    std::vector<TBookmark> FBookmarks;
    int FChecked = -1;
    TPopupMenu* FMenu = nullptr;
    TMenuItem *FGotoItem = nullptr, *FAddItem = nullptr, *FRemoveItem = nullptr, *FRemoveAllItem = nullptr;
    int FBreakAtItem = 10;
    bool FLabelByIndexVals = true;
    TPopupAlignment FMenuAlign = paLeft;
    std::unique_ptr<TStringList> FMenuStrings;
};

class TqelnpBookmarkMenu : public TqelCustomnpBookmarkMenu {
    QEL_CLASS(TqelnpBookmarkMenu, TqelCustomnpBookmarkMenu)
    using TqelCustomnpBookmarkMenu::TqelCustomnpBookmarkMenu;
};

// ---- index combo ----------------------------------------------------------------------------------------

// A drop-down list of the table's indexes as "ItemText;IndexNumber" lines; choosing one sorts the
// table by it. An index changed elsewhere is shown here too.
class TqelCustomnpIndexCombo : public TCustomComboBox {
    QEL_CLASS(TqelCustomnpIndexCombo, TCustomComboBox)
    explicit TqelCustomnpIndexCombo(TComponent* owner);
    ~TqelCustomnpIndexCombo() override;

    TDataSet* Dataset() const { return FRef.Dataset(); }
    TqelDatasetAdapter* Adapter() const { return FRef.Adapter(); }
    TStrings* GetTableIndexItems() const { return FTableIndexItems.get(); }
    void SetTableIndexItems(TStrings* value);
    bool GetAutoLoadItems() const { return FAutoLoadItems; }
    void SetAutoLoadItems(bool value) { FAutoLoadItems = value; }
    bool GetGoToFirst() const { return FGoToFirst; }
    void SetGoToFirst(bool value) { FGoToFirst = value; }
    bool GetSorted() const { return FSortedItems; }
    void SetSorted(bool value);
    // The selected line of TableIndexItems; setting it sorts the dataset by that line's index.
    int GetItemIndex() const { return FIndexItem; }
    void SetItemIndex(int value);
    // The index number of a "ItemText;IndexNumber" line (EqelInvalidIndexComboItem when malformed).
    static int ParseItem(const std::string& line, std::string* text = nullptr);
    // Selects the line of the dataset's present index without changing the dataset.
    void Synchronise();
    // Rebuilds TableIndexItems from the dataset's index definitions.
    void LoadItems();

    void SetParent(TWinControl* parent) override;
    void Dispatch(TMessage& message) override;

protected:
    void Loaded() override;
    void Change() override;
    void Notification(TComponent* component, TOperation operation) override;
    void Reevaluate();
    bool IndexIdentityChanged();
    void RememberIndex();
    void RebuildVisibleItems();
    void ActiveChanged(TDataSet* dataset, bool active);

    TqelNavDatasetRef FRef{this};
    TDataSet* FLoadedDataset = nullptr;
    std::unique_ptr<TStringList> FTableIndexItems;
    bool FAutoLoadItems = true;
    bool FGoToFirst = true;
    bool FSortedItems = false;
    int FIndexItem = -1;
    // The position chosen on the previous dataset, applied to the next one that arrives.
    int FCarriedItem = -1;
    TDataSet* FCarriedFrom = nullptr;
    std::string FIndexName, FIndexFieldNames;
    int FIndexFieldCount = 0;
    bool FGuard = false;
    bool FUserChoosing = false;
    bool FLinkActive = false;
};

class TqelnpIndexCombo : public TqelCustomnpIndexCombo {
    QEL_CLASS(TqelnpIndexCombo, TqelCustomnpIndexCombo)
    using TqelCustomnpIndexCombo::TqelCustomnpIndexCombo;
};

// ---- range edit -----------------------------------------------------------------------------------------

// A key range typed as "low-high" for the first key field of the table's index, applied by Enter.
class TqelCustomnpRangeEdit : public TCustomEdit {
    QEL_CLASS(TqelCustomnpRangeEdit, TCustomEdit)
    explicit TqelCustomnpRangeEdit(TComponent* owner);
    ~TqelCustomnpRangeEdit() override;

    TDataSet* Dataset() const { return FRef.Dataset(); }
    TqelDatasetAdapter* Adapter() const { return FRef.Adapter(); }
    bool GetGoToFirst() const { return FGoToFirst; }
    void SetGoToFirst(bool value) { FGoToFirst = value; }
    const std::string& GetSeparator() const { return FSeparator; }
    void SetSeparator(const std::string& value) { FSeparator = value; }
    TFieldType KeyFieldType() const { return FKeyFieldType; }
    // Applies the typed text as a range (what Enter does). An invalid bound cancels the range,
    // goes to the first record and raises.
    void ApplyTypedRange();
    // The two bounds the text stands for ("" text: no range).
    static void SplitRange(const std::string& text, const std::string& separator, bool stringKey,
                           TFieldType keyType, std::string& low, std::string& high);

    void SetParent(TWinControl* parent) override;
    void Dispatch(TMessage& message) override;

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Learns the index of the dataset and decides Enabled; clears the text.
    void Reset();
    bool IndexIdentityChanged();

    TqelNavDatasetRef FRef{this};
    bool FGoToFirst = true;
    std::string FSeparator = "-";
    std::string FIndexName, FIndexFieldNames;
    int FIndexFieldCount = 0;
    TFieldType FKeyFieldType = ftUnknown;
    bool FLinkActive = false;
};

class TqelnpRangeEdit : public TqelCustomnpRangeEdit {
    QEL_CLASS(TqelnpRangeEdit, TqelCustomnpRangeEdit)
    using TqelCustomnpRangeEdit::TqelCustomnpRangeEdit;
};

// ---- filter buttons -------------------------------------------------------------------------------------

using TqelCheckEnabledEvent = TEvent<void(TObject* Sender, TDataSet* DataSet, bool& Enabled)>;

// Filters on an expression (edited with a right click through the filter builder).
class TqelnpFilterExpression : public TqelCustomnpBtn {
    QEL_CLASS(TqelnpFilterExpression, TqelCustomnpBtn)
    explicit TqelnpFilterExpression(TComponent* owner);
    const char* DefaultGlyphName() const override { return "DBN_FILTER"; }
    ~TqelnpFilterExpression() override;
    void UpdateState() override;
    void Loaded() override;

    TqelDBDataSetFilter* FilterComponent() const { return FFilter.get(); }
    bool GetAllowEdit() const { return FAllowEdit; }
    void SetAllowEdit(bool value) { FAllowEdit = value; }
    bool GetActive() const;
    void SetActive(bool value);
    std::string GetFilter() const;
    void SetFilter(const std::string& value);
    TFilterOptions GetFilterOptions() const { return FFilter->GetFilterOptions(); }
    void SetFilterOptions(TFilterOptions value) { FFilter->SetFilterOptions(value); }
    bool GetGoToFirst() const { return FFilter->GetGoToFirst(); }
    void SetGoToFirst(bool value) { FFilter->SetGoToFirst(value); }
    int GetHelpContext() const { return FFilter->GetHelpContext(); }
    void SetHelpContext(int value) { FFilter->SetHelpContext(value); }
    TFilterRecordEvent GetOnFilterRecord() const { return FFilter->GetOnFilterRecord(); }
    void SetOnFilterRecord(TFilterRecordEvent value) { FFilter->SetOnFilterRecord(value); }
    const std::string& GetHintDown() const { return FHintDown; }
    void SetHintDown(const std::string& value);
    const std::string& GetHintUp() const { return FHintUp; }
    void SetHintUp(const std::string& value);
    // Opens the filter builder; true when the user confirmed.
    bool EditFilter();

    QEL_EVENT(TqelCheckEnabledEvent, OnCheckEnabled)
    QEL_EVENT(TNotifyEvent, OnEdited)
    QEL_EVENT(TNotifyEvent, OnActivate)
    QEL_EVENT(TNotifyEvent, OnDeactivate)

protected:
    void ClickAction() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void NavMessage(TMessage& message) override;
    void FilterActivated(TObject* sender);
    void FilterDeactivated(TObject* sender);
    void ChooseHint();

    std::unique_ptr<TqelDBDataSetFilter> FFilter;
    bool FAllowEdit = true;
    // Filter and Active read from a form file, applied once the container's link is active.
    bool FPending = false;
    std::string FPendingFilter;
    bool FPendingActive = false;
    std::string FHintDown, FHintUp;
};

// Filters on the value of the container's active field.
class TqelnpFilterActive : public TqelnpActiveFieldBtn {
    QEL_CLASS(TqelnpFilterActive, TqelnpActiveFieldBtn)
    explicit TqelnpFilterActive(TComponent* owner);
    const char* DefaultGlyphName() const override { return "DBN_FILTERACTIVE"; }
    ~TqelnpFilterActive() override;
    void UpdateState() override;

    TqelDBDataSetFilter* FilterComponent() const { return FFilter.get(); }
    TFilterOptions GetFilterOptions() const { return FFilter->GetFilterOptions(); }
    void SetFilterOptions(TFilterOptions value) { FFilter->SetFilterOptions(value); }
    bool GetGoToFirst() const { return FFilter->GetGoToFirst(); }
    void SetGoToFirst(bool value) { FFilter->SetGoToFirst(value); }
    const std::string& GetHintDown() const { return FHintDown; }
    void SetHintDown(const std::string& value);
    const std::string& GetHintUp() const { return FHintUp; }
    void SetHintUp(const std::string& value);

    QEL_EVENT(TNotifyEvent, OnNoFilter)

protected:
    void ClickAction() override;
    void NavMessage(TMessage& message) override;
    void FilterActivated(TObject* sender);
    void FilterDeactivated(TObject* sender);
    void ChooseHint();

    std::unique_ptr<TqelDBDataSetFilter> FFilter;
    std::string FHintDown, FHintUp;
};

// ---- dialog buttons -------------------------------------------------------------------------------------

// The record dialogs these buttons open (key range, find key, query parameters) are installed here by
// the record-dialog unit; a program may put its own in their place. Each takes the button as owner,
// carries out the dialog's result itself and returns its modal result. Without an installed dialog a
// button raises EqelNavPanelException saying so.
using TqelnpRecordDialogProc = std::function<int(
    TComponent* Owner, TDataSet* DataSet, TqelDatasetAdapter* Adapter, int HelpContext, bool HelpButton)>;
TqelnpRecordDialogProc SetRangeDialogProc(TqelnpRecordDialogProc proc);
TqelnpRecordDialogProc SetFindKeyDialogProc(TqelnpRecordDialogProc proc);
TqelnpRecordDialogProc SetQueryParamsDialogProc(TqelnpRecordDialogProc proc);

// What the three dialog buttons share: the help settings passed to their dialogs.
template <class Base>
class TqelnpDialogBtn : public Base {
public:
    using Base::Base;
    bool GetDlgHelpButton() const { return FDlgHelpButton; }
    void SetDlgHelpButton(bool value) { FDlgHelpButton = value; }
    int GetDlgHelpContext() const { return FDlgHelpContext; }
    void SetDlgHelpContext(int value) { FDlgHelpContext = value; }

protected:
    bool FDlgHelpButton = false;
    int FDlgHelpContext = 0;
};

class TqelnpRange : public TqelnpDialogBtn<TqelCustomnpRecEditBtn> {
    QEL_CLASS(TqelnpRange, TqelCustomnpRecEditBtn)
    explicit TqelnpRange(TComponent* owner);
    const char* DefaultGlyphName() const override { return "DBN_RANGE"; }
    void UpdateState() override;

protected:
    void ClickAction() override;
};

class TqelnpFindKey : public TqelnpDialogBtn<TqelCustomnpRecEditBtn> {
    QEL_CLASS(TqelnpFindKey, TqelCustomnpRecEditBtn)
    explicit TqelnpFindKey(TComponent* owner);
    const char* DefaultGlyphName() const override { return "DBN_FINDKEY"; }
    void UpdateState() override;

protected:
    void ClickAction() override;
};

class TqelnpQueryParams : public TqelnpDialogBtn<TqelCustomnpBtn> {
    QEL_CLASS(TqelnpQueryParams, TqelCustomnpBtn)
    explicit TqelnpQueryParams(TComponent* owner);
    const char* DefaultGlyphName() const override { return "DBN_QUERYPARAMS"; }
    void UpdateState() override;

protected:
    void ClickAction() override;
    void NavMessage(TMessage& message) override;
    void ContainerChanged() override;
};

} // namespace qel
