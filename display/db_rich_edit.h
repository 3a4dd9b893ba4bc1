#pragma once
// The library's rich edit bound to one field of a data source. A blob field holds the text as rich
// text; any other field is shown as its text. Typing, cutting or pasting puts the record into edit
// mode; the text goes back into the field when the record is posted or the control is left.
//
//   auto* pane = new TqelDBRichEdit(form);
//   pane->SetParent(form);
//   pane->SetDataSource(source);
//   pane->SetDataField("RICHTEXT");
//   pane->SetAutoDisplay(false);         // "(RICHTEXT)" until Enter or a double click loads it
//
// The text is never written to the form file, and "Save" in the context menu or the editor window
// writes the field, not a file. Text that could not be loaded stays read-only and is never written
// back, so a failed load cannot overwrite what the field holds.
#include <memory>
#include <string>

#include "platform/dbcontrols/dbctrls.h"
#include "text/rich_edit.h"

namespace qel {

class TqelDBRichEdit : public TqelCustomRichEdit {
    QEL_CLASS(TqelDBRichEdit, TqelCustomRichEdit)
    explicit TqelDBRichEdit(TComponent* owner);
    ~TqelDBRichEdit() override;

    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    const std::string& GetDataField() const { return FDataLink->GetFieldName(); }
    void SetDataField(const std::string& v) { FDataLink->SetFieldName(v); }
    // The link's read-only flag (the window's own read-only state follows the editing state).
    bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
    void SetReadOnly(bool v) { FDataLink->SetReadOnly(v); }
    bool GetAutoDisplay() const { return FAutoDisplay; }
    void SetAutoDisplay(bool v);
    TField* Field() const { return FDataLink->Field(); }
    TFieldControlLink* DataLink() const { return FDataLink.get(); }
    // Loads a blob field's text now (AutoDisplay off).
    void LoadRichText();
    bool TextLoaded() const { return FLoaded; }

    bool IsRichTextStored(TFiler* filer) override;
    bool CanModify() override;
    void MarkModified() override;
    void CancelEdit() override;
    bool EditText() override;
    void AssignText(TCustomRichEdit* source) override;
    bool SaveFile() override;
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Change() override;
    void DoEnter() override;
    void DoExit() override;
    void DataChange(TObject* sender);
    void EditingChange(TObject* sender);
    void UpdateData(TObject* sender);
    // Replaces the text without telling the link of a change.
    void SetShownText(const std::string& text);

    std::unique_ptr<TFieldControlLink> FDataLink;
    bool FAutoDisplay = true;
    bool FLoaded = false;
    bool FFocused = false;
    bool FInternal = false;
    // The field's text while the control itself starts an edit (the record then reloads unchanged).
    std::string FRememberedText;
};

} // namespace qel
