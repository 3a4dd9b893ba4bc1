#pragma once
// Data-aware controls: each shows one field of the current record of a data source and writes what
// the user changes back into it.
//
//   auto* edit = new TDBEdit(form);
//   edit->SetParent(form);
//   edit->SetDataSource(source);   // a TDataSource on an open dataset
//   edit->SetDataField("Company");
//
// What they share (TFieldControlLink):
// - typing, deleting, cutting or pasting first asks the data source to edit the record (AutoEdit); when
//   it cannot (read-only field or dataset, AutoEdit off, ReadOnly control) the key is refused;
// - Escape gives back the field's value; the change is written to the field when the control loses the
//   focus or the record is posted;
// - when that write fails (a masked edit that is not complete, a value the field refuses) the control
//   keeps the focus, selects its text and the field's error is raised;
// - a field asked to take the focus (TField::FocusControl, a Required field left empty on Post) focuses
//   the control that shows it.
#include <memory>
#include <string>

#include "platform/controls/combobox.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/maskedit.h"
#include "platform/controls/stdctrls.h"
#include "platform/data/dataset.h"

namespace qel {

// The field data link of a control: TField::FocusControl focuses the control when it can take the
// focus.
class TFieldControlLink : public TFieldDataLink {
    QEL_CLASS(TFieldControlLink, TFieldDataLink)
    TFieldControlLink() { SetVisualControl(true); }
    // Writes the control's change back to the field (UpdateRecord); when that raises, `control` keeps
    // the focus and the error goes on to the caller.
    void UpdateRecordKeepingFocus(TWinControl* control);

protected:
    void FocusControl(TField** field) override;
};

// ---- TDBEdit ------------------------------------------------------------------------------------

class TDBEdit : public TCustomMaskEdit {
    QEL_CLASS(TDBEdit, TCustomMaskEdit)
    explicit TDBEdit(TComponent* owner);
    ~TDBEdit() override;

    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    const std::string& GetDataField() const { return FDataLink->GetFieldName(); }
    void SetDataField(const std::string& v) { FDataLink->SetFieldName(v); }
    // The control's own read-only switch (the field's and dataset's are checked as well).
    bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
    void SetReadOnly(bool v) { FDataLink->SetReadOnly(v); }
    TField* Field() const { return FDataLink->Field(); }
    TFieldControlLink* DataLink() const { return FDataLink.get(); }
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Change() override;
    void DoEnter() override;
    void DoExit() override;

private:
    void DataChange(TObject* sender);
    void EditingChange(TObject* sender);
    void UpdateData(TObject* sender);
    void ActiveChange(TObject* sender);
    std::unique_ptr<TFieldControlLink> FDataLink;
    bool FFocused = false;
};

// ---- TDBText ------------------------------------------------------------------------------------

class TDBText : public TCustomLabel {
    QEL_CLASS(TDBText, TCustomLabel)
    explicit TDBText(TComponent* owner);
    ~TDBText() override;
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    const std::string& GetDataField() const { return FDataLink->GetFieldName(); }
    void SetDataField(const std::string& v) { FDataLink->SetFieldName(v); }
    TField* Field() const { return FDataLink->Field(); }

protected:
    std::string GetLabelText() const override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void DataChange(TObject* sender);
    std::unique_ptr<TFieldControlLink> FDataLink;
};

// ---- TDBMemo ------------------------------------------------------------------------------------

class TDBMemo : public TCustomMemo {
    QEL_CLASS(TDBMemo, TCustomMemo)
    explicit TDBMemo(TComponent* owner);
    ~TDBMemo() override;
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    const std::string& GetDataField() const { return FDataLink->GetFieldName(); }
    void SetDataField(const std::string& v) { FDataLink->SetFieldName(v); }
    bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
    void SetReadOnly(bool v) { FDataLink->SetReadOnly(v); }
    // Off: the text is loaded only on a double click or Enter (large memos while scrolling).
    bool GetAutoDisplay() const { return FAutoDisplay; }
    void SetAutoDisplay(bool v);
    TField* Field() const { return FDataLink->Field(); }
    TFieldControlLink* DataLink() const { return FDataLink.get(); }
    // Shows the field's text now (AutoDisplay off).
    void LoadMemo();
    bool MemoLoaded() const { return FMemoLoaded; }
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Change() override;
    void DoExit() override;
    void Paint() override;

private:
    void DataChange(TObject* sender);
    void EditingChange(TObject* sender);
    void UpdateData(TObject* sender);
    std::unique_ptr<TFieldControlLink> FDataLink;
    bool FAutoDisplay = true;
    bool FMemoLoaded = false;
};

// ---- TDBImage -----------------------------------------------------------------------------------

class TDBImage : public TCustomControl {
    QEL_CLASS(TDBImage, TCustomControl)
    explicit TDBImage(TComponent* owner);
    ~TDBImage() override;
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    const std::string& GetDataField() const { return FDataLink->GetFieldName(); }
    void SetDataField(const std::string& v) { FDataLink->SetFieldName(v); }
    bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
    void SetReadOnly(bool v) { FDataLink->SetReadOnly(v); }
    TField* Field() const { return FDataLink->Field(); }
    TFieldControlLink* DataLink() const { return FDataLink.get(); }
    TPicture* GetPicture() const { return FPicture.get(); }
    void SetPicture(TPicture* v) { FPicture->Assign(v); }
    bool GetStretch() const { return FStretch; }
    void SetStretch(bool v);
    bool GetCenter() const { return FCenter; }
    void SetCenter(bool v);
    // Off: the picture is read only on a double click or Enter; until then the field's name shows.
    bool GetAutoDisplay() const { return FAutoDisplay; }
    void SetAutoDisplay(bool v);
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    // Reads the field's picture now. Bytes that hold no readable picture show as an empty picture.
    void LoadPicture();
    bool PictureLoaded() const { return FPictureLoaded; }
    // True after LoadPicture found bytes it could not read as a picture.
    bool PictureBroken() const { return FPictureBroken; }
    // Where the picture is drawn (client coordinates).
    TRect DestRect() const;
    // The picture through the clipboard, as WM_COPY, WM_CUT and WM_PASTE (Ctrl+C/Ctrl+Insert,
    // Ctrl+X/Shift+Delete, Ctrl+V/Shift+Insert). Cut and paste put the record into edit state and are
    // refused (nothing copied, nothing changed) when the field, the dataset or the control is read-only.
    // A clipboard picture that cannot be read raises EInvalidGraphic and changes nothing.
    void CopyToClipboard() { Perform(WM_COPY); }
    void CutToClipboard() { Perform(WM_CUT); }
    void PasteFromClipboard() { Perform(WM_PASTE); }
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;

private:
    void DataChange(TObject* sender);
    void UpdateData(TObject* sender);
    void PictureChanged(TObject* sender);
    void CopyPicture();
    void CutPicture();
    void PastePicture();
    TRect InnerRect() const;
    std::unique_ptr<TFieldControlLink> FDataLink;
    std::unique_ptr<TPicture> FPicture;
    bool FStretch = false;
    bool FCenter = true;
    bool FAutoDisplay = true;
    TBorderStyle FBorderStyle = bsSingle;
    bool FPictureLoaded = false;
    bool FPictureBroken = false;
    bool FLoading = false;
};

// ---- TDBCheckBox --------------------------------------------------------------------------------

class TDBCheckBox : public TCustomCheckBox {
    QEL_CLASS(TDBCheckBox, TCustomCheckBox)
    explicit TDBCheckBox(TComponent* owner);
    ~TDBCheckBox() override;
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    const std::string& GetDataField() const { return FDataLink->GetFieldName(); }
    void SetDataField(const std::string& v) { FDataLink->SetFieldName(v); }
    bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
    void SetReadOnly(bool v) { FDataLink->SetReadOnly(v); }
    // Texts that mean checked and unchecked, several separated by ';' (the first is the one written).
    const std::string& GetValueChecked() const { return FValueChecked; }
    void SetValueChecked(const std::string& v);
    const std::string& GetValueUnchecked() const { return FValueUnchecked; }
    void SetValueUnchecked(const std::string& v);
    TField* Field() const { return FDataLink->Field(); }
    TFieldControlLink* DataLink() const { return FDataLink.get(); }

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Toggle() override;
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    void DataChange(TObject* sender);
    void UpdateData(TObject* sender);
    TCheckBoxState FieldState() const;
    std::unique_ptr<TFieldControlLink> FDataLink;
    std::string FValueChecked = "True";
    std::string FValueUnchecked = "False";
};

// ---- TDBComboBox --------------------------------------------------------------------------------

class TDBComboBox : public TCustomComboBox {
    QEL_CLASS(TDBComboBox, TCustomComboBox)
    explicit TDBComboBox(TComponent* owner);
    ~TDBComboBox() override;
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    const std::string& GetDataField() const { return FDataLink->GetFieldName(); }
    void SetDataField(const std::string& v) { FDataLink->SetFieldName(v); }
    bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
    void SetReadOnly(bool v) { FDataLink->SetReadOnly(v); }
    TField* Field() const { return FDataLink->Field(); }
    TFieldControlLink* DataLink() const { return FDataLink.get(); }
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Change() override;
    void Select() override;
    void DropDown() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    void DataChange(TObject* sender);
    void EditingChange(TObject* sender);
    void UpdateData(TObject* sender);
    void ShowFieldText(const std::string& text);
    std::unique_ptr<TFieldControlLink> FDataLink;
    bool FShowing = false;
};

} // namespace qel
