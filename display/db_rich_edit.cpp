/*
 * A data-aware rich edit that shows one field of a data source: blob fields are read and written
 * as rich text through a string stream, and other fields as plain text. The field link drives it.
 * DataChange refreshes what is shown, EditingChange keeps the control read-only unless the link is
 * editing and the text is loaded, and UpdateData writes the text back. Every user change (keys,
 * cut, paste, dialogs, assigned text) calls MarkModified first, so the record is in edit state
 * before the text changes. FLoaded marks text that really is the field's, and FInternal stops the
 * control's own text updates from counting as modifications.
 */
#include "display/db_rich_edit.h"

#include "platform/controls/publish.h"
#include "platform/core/streams.h"
#include "platform/windows/winuser.h"

namespace qel {

// Registers the published properties; each Default value is the one that is not written when a
// form is stored.
QEL_IMPLEMENT_CLASS(TqelDBRichEdit, [](auto& c) {
    using R = TqelDBRichEdit;
    c.Property("AcceptDroppedFiles", &R::GetAcceptDroppedFiles, &R::SetAcceptDroppedFiles).Default(true);
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomRichEdit::GetAlignment, &TCustomRichEdit::SetAlignment)
        .Default(taLeftJustify);
    Publish(c, {"Anchors"});
    c.Property("AutoDisplay", &R::GetAutoDisplay, &R::SetAutoDisplay).Default(true);
    Publish(c, {"BiDiMode"});
    c.Property("BorderStyle", &TCustomRichEdit::GetBorderStyle, &TCustomRichEdit::SetBorderStyle)
        .Default(bsSingle);
    Publish(c, {"BorderWidth", "Color", "Constraints", "Ctl3D"});
    c.Property("DataField", &R::GetDataField, &R::SetDataField);
    c.Property("DataSource", &R::GetDataSource, &R::SetDataSource);
    Publish(c, {"DragCursor", "DragKind", "DragMode"});
    c.Property("EditorOptions", &R::GetEditorOptions, &R::SetEditorOptions).Default(DefaultEditorOptions);
    c.Property("EditorTitle", &R::GetEditorTitle, &R::SetEditorTitle);
    c.Property("EditorWindowState", &R::GetEditorWindowState, &R::SetEditorWindowState).Default(wsNormal);
    Publish(c, {"Enabled"});
    c.Property("FileTemplate", &R::GetFileTemplate, &R::SetFileTemplate);
    Publish(c, {"Font"});
    c.Property("HideScrollBars", &TCustomRichEdit::GetHideScrollBars, &TCustomRichEdit::SetHideScrollBars)
        .Default(true);
    c.Property("HideSelection", &TCustomRichEdit::GetHideSelection, &TCustomRichEdit::SetHideSelection)
        .Default(true);
    c.Property("MaxLength", &TCustomRichEdit::GetMaxLength, &TCustomRichEdit::SetMaxLength).Default(0);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint"});
    c.Property("PlainText", &TCustomRichEdit::GetPlainText, &TCustomRichEdit::SetPlainText).Default(false);
    Publish(c, {"PopupMenu"});
    c.Property("PopupOptions", &R::GetPopupOptions, &R::SetPopupOptions).Default(DefaultPopupOptions);
    c.Object("PrintMargins", &R::GetPrintMargins, &R::SetPrintMargins);
    c.Property("PrintTitle", &R::GetPrintTitle, &R::SetPrintTitle);
    c.Property("ReadOnly", &R::GetReadOnly, &R::SetReadOnly).Default(false);
    c.Property("ScrollBars", &TCustomRichEdit::GetScrollBars, &TCustomRichEdit::SetScrollBars)
        .Default(ssNone);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Property("WantTabs", &TCustomRichEdit::GetWantTabs, &TCustomRichEdit::SetWantTabs).Default(false);
    c.Property("WantReturns", &TCustomRichEdit::GetWantReturns, &TCustomRichEdit::SetWantReturns)
        .Default(true);
    c.Property("WordWrap", &TCustomRichEdit::GetWordWrap, &TCustomRichEdit::SetWordWrap).Default(true);
    c.Event("OnAfterDialog", &R::GetOnAfterDialog, &R::SetOnAfterDialog);
    c.Event("OnBeforeDialog", &R::GetOnBeforeDialog, &R::SetOnBeforeDialog);
    c.Event("OnCancel", &R::GetOnCancel, &R::SetOnCancel);
    c.Event("OnChange", &TCustomRichEdit::GetOnChange, &TCustomRichEdit::SetOnChange);
    Publish(c, {"OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit"});
    c.Event("OnFileDropped", &R::GetOnFileDropped, &R::SetOnFileDropped);
    Publish(c, {"OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
})

TqelDBRichEdit::TqelDBRichEdit(TComponent* owner)
    : TqelCustomRichEdit(owner), FDataLink(std::make_unique<TFieldControlLink>()) {
    // The control starts read-only and only becomes writable once EditingChange sees the link
    // editing with loaded text.
    TCustomRichEdit::SetReadOnly(true);
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TqelDBRichEdit::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TqelDBRichEdit::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TqelDBRichEdit::UpdateData);
}

TqelDBRichEdit::~TqelDBRichEdit() {
    // The callbacks are cleared before the source is detached, so detaching cannot call back into
    // a control being destroyed.
    FDataLink->OnDataChange = {};
    FDataLink->OnEditingChange = {};
    FDataLink->OnUpdateData = {};
    FDataLink->SetDataSource(nullptr);
}

void TqelDBRichEdit::SetDataSource(TDataSource* v) {
    // The free notification moves from the old source to the new one, so Notification hears when
    // the current source is freed.
    if (TDataSource* old = FDataLink->GetDataSource(); old && old != v) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(v);
    if (v) v->FreeNotification(this);
}

void TqelDBRichEdit::Notification(TComponent* component, TOperation operation) {
    TqelCustomRichEdit::Notification(component, operation);
    // A freed source is dropped so the link never keeps a pointer to it.
    if (operation == opRemove && FDataLink && component == FDataLink->GetDataSource()) SetDataSource(nullptr);
}

void TqelDBRichEdit::Loaded() {
    TqelCustomRichEdit::Loaded();
    // At design time the control shows its own name (see DataChange) once loading ends.
    if (IsDesigning()) DataChange(this);
}

void TqelDBRichEdit::SetAutoDisplay(bool v) {
    if (v == FAutoDisplay) return;
    FAutoDisplay = v;
    // Turning AutoDisplay on loads the blob at once; turning it off leaves the shown text as it
    // is.
    if (v) LoadRichText();
}

void TqelDBRichEdit::SetShownText(const std::string& text) {
    // FInternal makes Change skip Modify while the text is set here; it is cleared on both the
    // normal and the exception path.
    FInternal = true;
    try {
        SetTextValue(text);
    } catch (...) {
        FInternal = false;
        throw;
    }
    FInternal = false;
}

void TqelDBRichEdit::LoadRichText() {
    TField* f = Field();
    // Only an unloaded blob field is read here; plain fields are shown by DataChange.
    if (FLoaded || !f || !f->IsBlob()) return;
    FInternal = true;
    try {
        TStringStream stream(f->AsString());
        GetLines()->LoadFromStream(stream);
        FLoaded = true;
    } catch (const std::exception& e) {
        // Text that could not be read is not the field's text: it stays unloaded and read-only, so it
        // is never written back over what the field holds.
        FInternal = true;
        SetTextValue(std::string("(") + e.what() + ")");
        FLoaded = false;
    }
    FInternal = false;
    // Re-evaluates read-only now that FLoaded may have changed.
    EditingChange(this);
}

void TqelDBRichEdit::DataChange(TObject*) {
    TField* f = Field();
    if (!f) {
        // With no field, design time shows the control's name and run time shows nothing.
        SetShownText(IsDesigning() ? GetName() : std::string());
        FLoaded = false;
    } else if (!f->IsBlob()) {
        // Unchanged text stays as it is, with its selection (the control's own start of an edit).
        std::string text = FFocused && FDataLink->CanModify() ? f->GetText() : f->DisplayText();
        if (!FLoaded || text != GetTextValue()) SetShownText(text);
        FLoaded = true;
    } else if (FAutoDisplay || (FDataLink->Editing() && FLoaded)) {
        // The control's own start of an edit reloads the same record: the text on screen stays.
        if (FRememberedText.empty() || FRememberedText != f->AsString()) {
            // FLoaded is cleared first because LoadRichText returns at once for text already
            // loaded.
            FLoaded = false;
            LoadRichText();
        }
    } else {
        // A blob that is not shown automatically gets its display label in parentheses and stays
        // unloaded. It is read-only until Enter or a double click loads it.
        SetShownText("(" + f->GetDisplayLabel() + ")");
        FLoaded = false;
    }
    EditingChange(this);
    Invalidate();
}

void TqelDBRichEdit::EditingChange(TObject*) {
    // For example, while editing with unloaded text, or with loaded text but no editing, the
    // control is read-only.
    TCustomRichEdit::SetReadOnly(!(FDataLink->Editing() && FLoaded));
}

void TqelDBRichEdit::UpdateData(TObject*) {
    TField* f = Field();
    // Unloaded text (a placeholder or a load error) is never written to the field.
    if (!f || !FLoaded) return;
    if (f->IsBlob()) {
        TStringStream stream;
        GetLines()->SaveToStream(stream);
        f->SetAsString(stream.DataString());
    } else {
        f->SetText(GetTextValue());
    }
}

void TqelDBRichEdit::Change() {
    // Only changes to loaded text that the control did not make itself mark the link modified.
    if (FLoaded && !FInternal) FDataLink->Modify();
    TqelCustomRichEdit::Change();
}

bool TqelDBRichEdit::IsRichTextStored(TFiler*) {
    // The rich text always comes from the field, so it is never streamed with the form.
    return false;
}

bool TqelDBRichEdit::CanModify() {
    return FDataLink->CanModify();
}

void TqelDBRichEdit::MarkModified() {
    TqelCustomRichEdit::MarkModified();
    // When the link is already editing, there is no edit to start.
    if (FDataLink->Editing()) return;
    TField* f = Field();
    // The blob's current content is remembered so the DataChange that Edit triggers sees the same
    // record and does not reload over the screen; it is cleared on success and on failure.
    FRememberedText = f && f->IsBlob() ? f->AsString() : std::string();
    try {
        FDataLink->Edit();
    } catch (...) {
        FRememberedText.clear();
        throw;
    }
    FRememberedText.clear();
}

void TqelDBRichEdit::CancelEdit() {
    FDataLink->Reset();
}

bool TqelDBRichEdit::EditText() {
    const bool wasModified = GetModified();
    // Text not yet modified puts the record into edit before the dialog; a cancelled dialog then
    // resets the record.
    if (!wasModified) MarkModified();
    bool ok = TqelCustomRichEdit::EditText();
    if (!ok && !wasModified) FDataLink->Reset();
    return ok;
}

void TqelDBRichEdit::AssignText(TCustomRichEdit* source) {
    // Assigned text is ignored when the link cannot modify.
    if (!FDataLink->CanModify()) return;
    MarkModified();
    TqelCustomRichEdit::AssignText(source);
}

bool TqelDBRichEdit::SaveFile() {
    // The result is true whatever the write does, unless it throws.
    FDataLink->UpdateRecordKeepingFocus(this);
    return true;
}

void TqelDBRichEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // The record goes into edit mode before the key changes the text.
    if (FLoaded) {
        const bool ctrl = shift.Contains(ssCtrl);
        // Delete, Backspace, Shift+Insert, Ctrl+V and Ctrl+X change the text, so they start the
        // edit before the base handles the key.
        if (key == VK_DELETE || key == VK_BACK || (key == VK_INSERT && shift.Contains(ssShift)) ||
            (ctrl && (key == 'V' || key == 'X')))
            MarkModified();
    }
    TqelCustomRichEdit::KeyDown(key, shift);
}

void TqelDBRichEdit::KeyPress(char& key) {
    TqelCustomRichEdit::KeyPress(key);
    // A key that the base handler or OnKeyPress cleared is not handled again.
    if (key == 0) return;
    if (!FLoaded) {
        // Enter loads the text; nothing is typed into text that is not loaded.
        if (key == '\r') LoadRichText();
        key = 0;
        return;
    }
    TField* f = Field();
    const auto c = static_cast<unsigned char>(key);
    // A printable character the field rejects beeps and is dropped.
    if (f && c >= 32 && !f->IsValidChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    // Editing keys and printable characters start the edit.
    if (c == 8 || c == 9 || c == 10 || c == 13 || c == 22 || c == 24 || c >= 32) {
        MarkModified();
        // A record that cannot be edited takes no typing.
        if (!FDataLink->Editing()) key = 0;
    } else if (c == 27) {
        // Escape cancels the record through the link and is swallowed.
        FDataLink->Reset();
        key = 0;
    }
}

void TqelDBRichEdit::DoEnter() {
    FFocused = true;
    // On entry a plain field is shown again, switching from display text to edit text.
    if (TField* f = Field(); f && !f->IsBlob()) DataChange(this);
    TqelCustomRichEdit::DoEnter();
}

void TqelDBRichEdit::DoExit() {
    // A pending edit is written back before the focus flag drops, which switches the field back to
    // its display text.
    if (FDataLink->Editing()) FDataLink->UpdateRecordKeepingFocus(this);
    FFocused = false;
    if (TField* f = Field(); f && !f->IsBlob()) DataChange(this);
    TqelCustomRichEdit::DoExit();
}

void TqelDBRichEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // The link is handed to any control that asks for it.
    case CM_GETDATALINK: m.Result = reinterpret_cast<intptr_t>(FDataLink.get()); return;
    case WM_LBUTTONDBLCLK:
        // A double click on an unloaded blob loads it instead of doing its normal work.
        if (!FLoaded && Field() && Field()->IsBlob()) {
            LoadRichText();
            return;
        }
        break;
    case WM_CUT:
    // Cut and paste on loaded text start the edit before the base changes the text.
    case WM_PASTE:
        if (FLoaded) MarkModified();
        break;
    default: break;
    }
    TqelCustomRichEdit::Dispatch(m);
}

} // namespace qel
