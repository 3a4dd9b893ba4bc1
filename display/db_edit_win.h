#pragma once
// The field edit window: the current record of a data source shown as a form, one label and one edit
// per visible field, laid out automatically in a scrolling box.
//
//   auto* win = new TqelDBEditWin(form);
//   win->SetParent(form);
//   win->SetAlign(alClient);
//   win->SetLayoutEdit(leHorz);        // pairs flow across and wrap at MaxWidth
//   win->SetLayoutLabel(laTop);        // labels above their edits
//   win->SetDataSource(source);        // rebuilt whenever the dataset opens or its fields change
//
// Typing into an edit puts the dataset in edit state; leaving the edit writes its text back to the
// field (an invalid value keeps the focus in the edit, selects its text and raises the field's error).
// Escape undoes the edit, or cancels the record when the edit was untouched. Fields that cannot be
// changed now look as FieldReadOnly says. Double-clicking a memo, graphic or blob field opens its
// popup editor. Each edit publishes the window's DataSource and its field's name as DataField
// (read-only), so navigation toolbars following the focused control follow the window.
#include <memory>
#include <string>
#include <vector>

#include "display/popup_editors.h"
#include "foundation/scroll_box.h"
#include "platform/controls/maskedit.h"
#include "platform/controls/stdctrls.h"
#include "platform/data/dataset.h"

namespace qel {

QEL_ENUM(TReadOnlyFieldOption, rofEditReadOnly, rofEditDisabled, rofEditColor, rofLabelDisabled)
using TqelReadOnlyFieldOptions = Set<TReadOnlyFieldOption>;
QEL_ENUM(TqelLayoutEdit, leVert, leHorz)
QEL_ENUM(TqelLayoutLabel, laLeft, laTop)

using TqelFieldEditNotifyEvent = TEvent<void(int FieldIndex, const std::string& FieldName, TObject* Sender)>;
using TqelFieldEditKeyEvent = TEvent<void(int FieldIndex, const std::string& FieldName, TObject* Sender,
                                          uint16_t& Key, TShiftState Shift)>;
using TqelFieldEditKeyPressEvent =
    TEvent<void(int FieldIndex, const std::string& FieldName, TObject* Sender, char& Key)>;

// The most fields a window shows.
constexpr int kEditWinMaxFields = 16379;

class TqelCustomDBEditWin;

// The window's data link: its field map lists the dataset's fields shown, in order.
class TqelDBEditWinDataLink : public TDataLink {
    QEL_CLASS(TqelDBEditWinDataLink, TDataLink)
    explicit TqelDBEditWinDataLink(TqelCustomDBEditWin* window = nullptr);

    // Adds the dataset's field `fieldIndex` as the next position; more than kEditWinMaxFields raise
    // Exception("Too many columns").
    void AddMapping(int fieldIndex);
    void ClearMapping() { FFieldMapSize = 0; }
    int MappedFieldCount() const { return FFieldMapSize; }
    int FieldMapCapacity() const { return static_cast<int>(FFieldMap.size()); }
    TField* Fields(int index) const;
    bool GetModified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    // Cancels the record and forgets the edits' changes.
    void Reset();

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;
    void FocusControl(TField** field) override;

private:
    TqelCustomDBEditWin* FWindow;
    std::vector<int> FFieldMap;
    int FFieldMapSize = 0;
    bool FModified = false;
    bool FInUpdateData = false;
};

// One edit of the window.
class TqelDBEditWinEdit : public TCustomMaskEdit {
    QEL_CLASS(TqelDBEditWinEdit, TCustomMaskEdit)
    explicit TqelDBEditWinEdit(TComponent* owner);
    ~TqelDBEditWinEdit() override;

    TqelCustomDBEditWin* Window() const { return FWindow; }
    int FieldIndex() const { return FFieldIndex; }
    TField* Field() const;
    // The window's data source and the name of the field shown (read-only: setting them does nothing).
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource*) {}
    std::string GetDataField() const;
    void SetDataField(const std::string&) {}
    bool IsFocusedEdit() const { return FFocused; }
    bool IsEditModified() const { return FEditModified; }
    TAlignment FieldAlignment() const { return FAlignment; }
    // The editor the last double click opened (cleared when that editor goes away).
    TForm* PopupEditor() const { return FPopupEditor; }
    int TextMargin() const;
    // Writes the text to the field (mask first); raises the field's error.
    void WriteBack();
    void Dispatch(TMessage& message) override;

protected:
    friend class TqelCustomDBEditWin;
    void Notification(TComponent* component, TOperation operation) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Change() override;
    void Click() override;
    void DblClick() override;
    void DoEnter() override;
    void DoExit() override;
    void Paint() override;
    // Starts editing for a change of the text: false when the field cannot change now.
    bool StartEdit();
    // Shows the field's edit text (or display text) again, dropping this edit's change.
    void RefreshFromField(bool editText);
    void RememberEditor(TForm* form);
    void OpenPopupEditor();

    TqelCustomDBEditWin* FWindow = nullptr;
    int FFieldIndex = -1;
    TAlignment FAlignment = taLeftJustify;
    bool FFocused = false;
    bool FEditModified = false;
    TqelEditFieldOptions FPopupAutoEdit{efMemo, efGraphic};
    TqelEditBlobOption FPopupEditBlobAs = ebCustom;
    TqelPopupFormStyle FPopupFormStyle = pfsNormal;
    TqelCustomFieldEditEvent FOnCustomBlobEdit;
    TForm* FPopupEditor = nullptr;
};

class TqelCustomDBEditWin : public TqelCustomScrollBox {
    QEL_CLASS(TqelCustomDBEditWin, TqelCustomScrollBox)
    explicit TqelCustomDBEditWin(TComponent* owner);
    ~TqelCustomDBEditWin() override;

    bool GetAutoCaption() const { return FAutoCaption; }
    void SetAutoCaption(bool v);
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    bool GetEditAutoSize() const { return FEditAutoSize; }
    void SetEditAutoSize(bool v);
    TColor GetEditColor() const { return FEditColor; }
    void SetEditColor(TColor v);
    TFont* GetEditFont() const { return FEditFont.get(); }
    void SetEditFont(TFont* v) { FEditFont->Assign(v); }
    TStrings* GetEditHints() const { return FEditHints.get(); }
    void SetEditHints(TStrings* v) { FEditHints->Assign(v); }
    bool GetEditParentColor() const { return FEditParentColor; }
    void SetEditParentColor(bool v);
    bool GetEditParentFont() const { return FEditParentFont; }
    void SetEditParentFont(bool v);
    bool GetEditShowHint() const { return FEditShowHint; }
    void SetEditShowHint(bool v);
    int GetEditWidth() const { return FEditWidth; }
    void SetEditWidth(int v);
    int GetFieldOffsetH() const { return FFieldOffsetH; }
    void SetFieldOffsetH(int v) { SetLayoutInt(FFieldOffsetH, v); }
    int GetFieldOffsetV() const { return FFieldOffsetV; }
    void SetFieldOffsetV(int v) { SetLayoutInt(FFieldOffsetV, v); }
    TqelReadOnlyFieldOptions GetFieldReadOnly() const { return FFieldReadOnly; }
    void SetFieldReadOnly(TqelReadOnlyFieldOptions v);
    TAlignment GetLabelAlignment() const { return FLabelAlignment; }
    void SetLabelAlignment(TAlignment v);
    bool GetLabelAutoSize() const { return FLabelAutoSize; }
    void SetLabelAutoSize(bool v);
    TStrings* GetLabelCaptions() const { return FLabelCaptions.get(); }
    void SetLabelCaptions(TStrings* v) { FLabelCaptions->Assign(v); }
    TColor GetLabelColor() const { return FLabelColor; }
    void SetLabelColor(TColor v);
    TFont* GetLabelFont() const { return FLabelFont.get(); }
    void SetLabelFont(TFont* v) { FLabelFont->Assign(v); }
    int GetLabelHeight() const { return FLabelHeight; }
    void SetLabelHeight(int v);
    int GetLabelOffsetH() const { return FLabelOffsetH; }
    void SetLabelOffsetH(int v) { SetLayoutInt(FLabelOffsetH, v); }
    int GetLabelOffsetV() const { return FLabelOffsetV; }
    void SetLabelOffsetV(int v) { SetLayoutInt(FLabelOffsetV, v); }
    bool GetLabelParentColor() const { return FLabelParentColor; }
    void SetLabelParentColor(bool v);
    bool GetLabelParentFont() const { return FLabelParentFont; }
    void SetLabelParentFont(bool v);
    int GetLabelWidth() const { return FLabelWidth; }
    void SetLabelWidth(int v);
    bool GetLabelWordWrap() const { return FLabelWordWrap; }
    void SetLabelWordWrap(bool v);
    TqelLayoutEdit GetLayoutEdit() const { return FLayoutEdit; }
    void SetLayoutEdit(TqelLayoutEdit v);
    TqelLayoutLabel GetLayoutLabel() const { return FLayoutLabel; }
    void SetLayoutLabel(TqelLayoutLabel v);
    int GetMarginLeft() const { return FMarginLeft; }
    void SetMarginLeft(int v);
    int GetMarginTop() const { return FMarginTop; }
    void SetMarginTop(int v);
    int GetMaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int v) { SetLayoutInt(FMaxWidth, v); }
    TqelEditFieldOptions GetPopupAutoEdit() const { return FPopupAutoEdit; }
    void SetPopupAutoEdit(TqelEditFieldOptions v);
    TqelEditBlobOption GetPopupEditBlobAs() const { return FPopupEditBlobAs; }
    void SetPopupEditBlobAs(TqelEditBlobOption v);
    TqelPopupFormStyle GetPopupFormStyle() const { return FPopupFormStyle; }
    void SetPopupFormStyle(TqelPopupFormStyle v);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    TqelCustomFieldEditEvent GetOnCustomBlobEdit() const { return FOnCustomBlobEdit; }
    void SetOnCustomBlobEdit(TqelCustomFieldEditEvent v);

    QEL_EVENT(TqelFieldEditNotifyEvent, OnEditChange)
    QEL_EVENT(TqelFieldEditNotifyEvent, OnEditClick)
    QEL_EVENT(TqelFieldEditNotifyEvent, OnEditDblClick)
    QEL_EVENT(TqelFieldEditNotifyEvent, OnEditEnter)
    QEL_EVENT(TqelFieldEditNotifyEvent, OnEditExit)
    QEL_EVENT(TqelFieldEditKeyEvent, OnEditKeyDown)
    QEL_EVENT(TqelFieldEditKeyEvent, OnEditKeyUp)
    QEL_EVENT(TqelFieldEditKeyPressEvent, OnEditKeyPress)

    bool IsEditColorStored() const { return !FEditParentColor; }
    bool IsEditFontStored() const { return !FEditParentFont; }
    bool IsLabelColorStored() const { return !FLabelParentColor; }
    bool IsLabelFontStored() const { return !FLabelParentFont; }

    TqelDBEditWinDataLink* DataLink() const { return FDataLink.get(); }
    int FieldCount() const { return static_cast<int>(FEdits.size()); }
    TqelDBEditWinEdit* Edits(int index) const;
    TLabel* Labels(int index) const;
    TField* Fields(int index) const { return FDataLink->Fields(index); }
    // The edit showing `field`, or null.
    TqelDBEditWinEdit* EditOfField(const TField* field) const;
    // Whether position `index` can be changed now (window not read-only, the record being edited or the
    // source editing automatically, and the field modifiable).
    bool EditableNow(int index) const;
    // Whether a leaving edit writes back: not read-only, the link editing, the field modifiable.
    bool EditingAllowedNow(int index) const;
    // The width of "O" in EditFont.
    int CharWidth() const { return FCharWidth; }
    // The width an edit of `field` gets.
    int EditWidthFor(TField* field) const;

    // Frees and makes again every label and edit for the link's fields.
    void LayoutChanged();
    // Places the labels and edits (sizes kept).
    void LayoutControls();
    void Dispatch(TMessage& message) override;
    void SetFocus() override;

protected:
    friend class TqelDBEditWinDataLink;
    friend class TqelDBEditWinEdit;
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    void CreateWnd() override;
    void DoEnter() override;

    // ---- link callbacks ----
    void DataSetChanged();
    void DataSetScrolled();
    void RecordChanged(TField* field);
    void EditingChanged();
    void UpdateData();
    void FocusField(TField* field);

    // ---- helpers ----
    void SetLayoutInt(int& member, int v);
    void FreeControls();
    void RefreshEdit(TqelDBEditWinEdit* edit);
    void ApplyEditState(int index);
    void ApplyEditColor(int index);
    void RefreshCaptions();
    void SizeEdits();
    void MeasureChar();
    bool FocusFirstEdit();
    bool OwnEditActive() const;
    void EditFontChanged(TObject* sender);
    void LabelFontChanged(TObject* sender);
    void EditHintsChanged(TObject* sender);
    void LabelCaptionsChanged(TObject* sender);
    void LabelClick(TObject* sender);
    void CopyPopupSettings();

    std::unique_ptr<TqelDBEditWinDataLink> FDataLink;
    std::vector<TqelDBEditWinEdit*> FEdits;
    std::vector<TLabel*> FLabels;
    std::unique_ptr<TFont> FEditFont;
    std::unique_ptr<TFont> FLabelFont;
    std::unique_ptr<TStringList> FEditHints;
    std::unique_ptr<TStringList> FLabelCaptions;
    bool FAutoCaption = true;
    bool FEditAutoSize = true;
    TColor FEditColor = clWindow;
    bool FEditParentColor = false;
    bool FEditParentFont = true;
    bool FEditShowHint = false;
    int FEditWidth = 200;
    int FFieldOffsetH = 10;
    int FFieldOffsetV = 10;
    TqelReadOnlyFieldOptions FFieldReadOnly{rofEditReadOnly, rofEditDisabled, rofEditColor};
    TAlignment FLabelAlignment = taLeftJustify;
    bool FLabelAutoSize = false;
    TColor FLabelColor = clBtnFace;
    int FLabelHeight = 24;
    int FLabelOffsetH = 5;
    int FLabelOffsetV = 2;
    bool FLabelParentColor = true;
    bool FLabelParentFont = true;
    int FLabelWidth = 120;
    bool FLabelWordWrap = false;
    TqelLayoutEdit FLayoutEdit = leVert;
    TqelLayoutLabel FLayoutLabel = laLeft;
    int FMarginLeft = 20;
    int FMarginTop = 20;
    int FMaxWidth = 500;
    TqelEditFieldOptions FPopupAutoEdit{efMemo, efGraphic};
    TqelEditBlobOption FPopupEditBlobAs = ebCustom;
    TqelPopupFormStyle FPopupFormStyle = pfsNormal;
    bool FReadOnly = false;
    TqelCustomFieldEditEvent FOnCustomBlobEdit;
    int FCharWidth = 0;
    bool FRefreshing = false;
    bool FCopyingFont = false;
    bool FRebuilding = false;
};

class TqelDBEditWin : public TqelCustomDBEditWin {
    QEL_CLASS(TqelDBEditWin, TqelCustomDBEditWin)
    using TqelCustomDBEditWin::TqelCustomDBEditWin;
};

} // namespace qel
