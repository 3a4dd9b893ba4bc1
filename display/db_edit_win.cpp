/*
 * A scroll box that builds one label and one masked edit for each visible field of a data set,
 * lays the pairs out in a column or in flowing rows, and keeps the edits in step with the current
 * record. The data link passes data set events (activation, layout, scroll, record, editing state,
 * posting) to the window. It also holds the map from edit index to data set field index, which
 * LayoutChanged clears and refills on every rebuild. An edit puts the data set into edit state
 * before the first keystroke or clipboard message that changes its text, marks itself and the link
 * modified, and writes its text back to the field on exit or when the link asks for UpdateData.
 * The shared FRefreshing flag keeps text set by the window itself from counting as a user change,
 * and the property setters push colours, fonts, read-only looks and layout out to every child.
 */
#include "display/db_edit_win.h"

#include <algorithm>
#include <cstdlib>

#include "platform/controls/publish.h"
#include "platform/core/exceptions.h"
#include "platform/core/utf8.h"
#include "platform/graphics/bitmap.h"

namespace qel {

namespace {

// Characters that change the text of an edit: printable ones, Backspace, Ctrl+V and Ctrl+X.
bool IsEditingChar(char key) {
    auto c = static_cast<unsigned char>(key);
    // Any byte from 32 up counts, so Delete (127) and the bytes of multibyte UTF-8 characters also
    // need an edit started.
    return c >= 32 || c == 8 || c == 22 || c == 24;
}

bool IsMemoType(TFieldType t) {
    return t == ftMemo || t == ftFmtMemo;
}

// ftGraphic and the memo types are not in this list because OpenPopupEditor tests them first, each
// with its own option.
bool IsBlobType(TFieldType t) {
    return t == ftBlob || t == ftTypedBinary || t == ftParadoxOle || t == ftDBaseOle || t == ftOraBlob ||
           t == ftOraClob;
}

// Height of `font` in pixels (its Height is negative for a character height).
int FontPixels(const TFont* font) {
    // For example, a Height of -16 gives 16, and a positive height passes through unchanged.
    return std::abs(font->GetHeight());
}

} // namespace

// ---- TqelDBEditWinDataLink ---------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBEditWinDataLink)

TqelDBEditWinDataLink::TqelDBEditWinDataLink(TqelCustomDBEditWin* window) : FWindow(window) {
    SetVisualControl(true);
}

// Appends one data set field index. The vector grows by doubling from 8 slots (the 9th add resizes
// 8 to 16), so FFieldMapSize, not the vector size, counts the live entries. LayoutChanged calls
// ClearMapping before refilling. Throws once kEditWinMaxFields entries exist.
void TqelDBEditWinDataLink::AddMapping(int fieldIndex) {
    if (FFieldMapSize >= kEditWinMaxFields) throw Exception("Too many columns");
    if (FFieldMapSize == static_cast<int>(FFieldMap.size()))
        FFieldMap.resize(FFieldMap.empty() ? 8 : FFieldMap.size() * 2);
    FFieldMap[static_cast<size_t>(FFieldMapSize++)] = fieldIndex;
}

// Turns an edit index into the data set's field through FFieldMap. Returns null when the index is
// out of range, the link is inactive, there is no data set, or the stored index no longer fits the
// data set's field count, so a stale map cannot read past the field list.
TField* TqelDBEditWinDataLink::Fields(int index) const {
    if (index < 0 || index >= FFieldMapSize || !Active()) return nullptr;
    TDataSet* ds = DataSet();
    int i = FFieldMap[static_cast<size_t>(index)];
    if (!ds || i < 0 || i >= ds->FieldCount()) return nullptr;
    return ds->Fields().List()[static_cast<size_t>(i)];
}

// Cancels the pending changes of the current record when the link is active, and clears the
// modified flag in either case. Escape uses it when no single edit holds a change.
void TqelDBEditWinDataLink::Reset() {
    if (TDataSet* ds = DataSet(); ds && Active()) ds->Cancel();
    FModified = false;
}

// Opening or closing the data set changes which fields exist, so this and LayoutChanged both
// rebuild every control.
void TqelDBEditWinDataLink::ActiveChanged() {
    if (FWindow) FWindow->LayoutChanged();
}

void TqelDBEditWinDataLink::LayoutChanged() {
    if (FWindow) FWindow->LayoutChanged();
}

void TqelDBEditWinDataLink::DataSetChanged() {
    if (FWindow) FWindow->DataSetChanged();
}

// The scroll distance is not needed, because every edit is refreshed from the new current record.
void TqelDBEditWinDataLink::DataSetScrolled(int) {
    if (FWindow) FWindow->DataSetScrolled();
}

void TqelDBEditWinDataLink::EditingChanged() {
    if (FWindow) FWindow->EditingChanged();
}

void TqelDBEditWinDataLink::RecordChanged(TField* field) {
    // The field being written back from an edit needs no refresh of that edit.
    if (field && FInUpdateData) return;
    // A null field means the whole record changed, and the window then refreshes every edit.
    if (FWindow) FWindow->RecordChanged(field);
}

// Runs when the data set posts. The window writes each changed edit to its field while
// FInUpdateData is true, so the RecordChanged notices those writes raise do not overwrite edit
// text. The flag is cleared on both return and exception. FModified is cleared only on success, so
// a refused value leaves the link modified.
void TqelDBEditWinDataLink::UpdateData() {
    if (!FWindow) return;
    FInUpdateData = true;
    try {
        FWindow->UpdateData();
    } catch (...) {
        FInUpdateData = false;
        throw;
    }
    FInUpdateData = false;
    FModified = false;
}

// Handles a data set request to focus a field. When one of this window's edits shows that field
// and can take focus, the field pointer is set to null before the edit takes focus, which marks
// the request as handled for the caller.
void TqelDBEditWinDataLink::FocusControl(TField** field) {
    if (!field || !*field || !FWindow) return;
    if (TqelDBEditWinEdit* edit = FWindow->EditOfField(*field); edit && edit->CanFocus()) {
        *field = nullptr;
        edit->SetFocus();
    }
}

// ---- TqelDBEditWinEdit ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBEditWinEdit, [](auto& c) {
    // Read-only views of what the edit shows, for controls that follow the focused data control.
    c.Property("DataField", &TqelDBEditWinEdit::GetDataField, &TqelDBEditWinEdit::SetDataField).Stored(false);
    // Like DataField, this is not stored, since the source belongs to the owning window.
    c.Property("DataSource", &TqelDBEditWinEdit::GetDataSource, &TqelDBEditWinEdit::SetDataSource)
        .Stored(false);
})

TqelDBEditWinEdit::TqelDBEditWinEdit(TComponent* owner) : TCustomMaskEdit(owner) {
    // FWindow is null for any owner that is not the window, and every method then does nothing or
    // returns empty. LayoutChanged also sets FWindow directly after construction.
    FWindow = dynamic_cast<TqelCustomDBEditWin*>(owner);
}

TqelDBEditWinEdit::~TqelDBEditWinEdit() {
    // Drops the free notification registered on a remembered popup form, so that form never
    // notifies a destroyed edit.
    RememberEditor(nullptr);
}

TField* TqelDBEditWinEdit::Field() const {
    // The field is looked up through the window on every call rather than kept, so a closed or
    // rebuilt data set yields null instead of an old field.
    return FWindow ? FWindow->Fields(FFieldIndex) : nullptr;
}

TDataSource* TqelDBEditWinEdit::GetDataSource() const {
    return FWindow ? FWindow->GetDataSource() : nullptr;
}

std::string TqelDBEditWinEdit::GetDataField() const {
    TField* f = Field();
    return f ? f->GetFieldName() : std::string();
}

// A quarter of the smaller of the default font's height and the edit font's height. For example,
// heights 16 and 12 give 12 / 4 = 3 pixels. Paint uses it as the inset for aligned text.
int TqelDBEditWinEdit::TextMargin() const {
    TFont system;
    return std::min(FontPixels(&system), FontPixels(GetFont())) / 4;
}

// Tracks at most one popup form. The old form's free notification is removed before the new one is
// registered, so Notification can null FPopupEditor when that form is destroyed. Passing the
// current form does nothing, and passing null just forgets it.
void TqelDBEditWinEdit::RememberEditor(TForm* form) {
    if (form == FPopupEditor) return;
    if (FPopupEditor) FPopupEditor->RemoveFreeNotification(this);
    FPopupEditor = form;
    if (FPopupEditor) FPopupEditor->FreeNotification(this);
}

void TqelDBEditWinEdit::Notification(TComponent* component, TOperation operation) {
    TCustomMaskEdit::Notification(component, operation);
    if (operation == opRemove && component == FPopupEditor) FPopupEditor = nullptr;
}

// Checked before any keystroke or clipboard message that would change the text. Refuses when the
// window is read-only, there is no field, the field cannot be modified or is a blob, or the link
// cannot put the data set into edit state. On success the link and this edit are both marked
// modified before the change happens.
bool TqelDBEditWinEdit::StartEdit() {
    TField* f = Field();
    if (!FWindow || FWindow->FReadOnly || !f || !f->CanModify() || f->IsBlob()) return false;
    if (!FWindow->FDataLink->Edit()) return false;
    FWindow->FDataLink->SetModified(true);
    FEditModified = true;
    return true;
}

// Masked edits are validated first, so a text that fails the mask throws before the field is
// touched. SetText can also throw. In both cases FEditModified stays true, keeping the text
// pending.
void TqelDBEditWinEdit::WriteBack() {
    TField* f = Field();
    if (!f) return;
    if (IsMasked()) ValidateEdit();
    f->SetText(GetTextValue());
    FEditModified = false;
}

// The window's handler runs first and can swallow the key by zeroing it. Delete and Shift+Insert
// change text without producing a character, so they need StartEdit here rather than in KeyPress,
// and a refused edit discards the key.
void TqelDBEditWinEdit::KeyDown(uint16_t& key, TShiftState shift) {
    if (FWindow && FWindow->FOnEditKeyDown)
        FWindow->FOnEditKeyDown(FFieldIndex, GetDataField(), FWindow, key, shift);
    if (key == 0) return;
    if ((key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) && !StartEdit()) {
        key = 0;
        return;
    }
    TCustomMaskEdit::KeyDown(key, shift);
}

void TqelDBEditWinEdit::KeyUp(uint16_t& key, TShiftState shift) {
    if (FWindow && FWindow->FOnEditKeyUp)
        FWindow->FOnEditKeyUp(FFieldIndex, GetDataField(), FWindow, key, shift);
    // Zeroing the key in the window's handler keeps it away from the base edit.
    if (key != 0) TCustomMaskEdit::KeyUp(key, shift);
}

void TqelDBEditWinEdit::KeyPress(char& key) {
    if (FWindow && FWindow->FOnEditKeyPress)
        FWindow->FOnEditKeyPress(FFieldIndex, GetDataField(), FWindow, key);
    if (key == 0) return;
    TField* f = Field();
    auto c = static_cast<unsigned char>(key);
    // Escape restores the field's text into this edit when this edit holds a change. Otherwise it
    // cancels all pending changes of the record through the link. Either way the text is selected
    // and the key is consumed.
    if (key == 27) {
        if (FEditModified) {
            // Undo this edit's change only.
            RefreshFromField(true);
        } else if (FWindow) {
            FWindow->FDataLink->Reset();
        }
        SelectAll();
        key = 0;
        return;
    }
    // A printable character the field rejects beeps and is dropped before StartEdit, so a rejected
    // character never puts the data set into edit state. Delete (127) is let through to the next
    // check.
    if (c >= 32 && c != 127 && f && !f->IsValidChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    // Backspace, the Ctrl cut and paste codes and the remaining printable characters need edit
    // state first. Other control characters go straight to the base edit.
    if (IsEditingChar(key) && !StartEdit()) {
        key = 0;
        return;
    }
    TCustomMaskEdit::KeyPress(key);
}

// editText picks the field's edit text over its formatted display text. FRefreshing is saved and
// restored rather than cleared, so a call nested in a window refresh leaves the outer flag set.
// While it is set, Change does not mark the edit modified.
void TqelDBEditWinEdit::RefreshFromField(bool editText) {
    TField* f = Field();
    if (!FWindow || !f) return;
    const bool was = FWindow->FRefreshing;
    FWindow->FRefreshing = true;
    SetTextValue(editText ? f->GetText() : f->DisplayText());
    FWindow->FRefreshing = was;
    FEditModified = false;
}

// Only a change made by the user marks the edit and link modified; text set during a refresh or
// while loading does not. OnEditChange fires in every case.
void TqelDBEditWinEdit::Change() {
    if (FWindow && !FWindow->FRefreshing && !IsLoading()) {
        FEditModified = true;
        FWindow->FDataLink->SetModified(true);
    }
    TCustomMaskEdit::Change();
    if (FWindow && FWindow->FOnEditChange) FWindow->FOnEditChange(FFieldIndex, GetDataField(), FWindow);
}

void TqelDBEditWinEdit::Click() {
    TCustomMaskEdit::Click();
    if (FWindow && FWindow->FOnEditClick) FWindow->FOnEditClick(FFieldIndex, GetDataField(), FWindow);
}

void TqelDBEditWinEdit::DblClick() {
    // The popup opens before the base double-click handling and before the window's OnEditDblClick
    // handler.
    OpenPopupEditor();
    TCustomMaskEdit::DblClick();
    if (FWindow && FWindow->FOnEditDblClick) FWindow->FOnEditDblClick(FFieldIndex, GetDataField(), FWindow);
}

// Shows the remembered popup editor when there is one. Otherwise it picks an editor from the field
// type and the PopupAutoEdit options, testing memo, then graphic, then the other blob types. A
// type not listed, or one whose option is off, opens nothing.
void TqelDBEditWinEdit::OpenPopupEditor() {
    TField* f = Field();
    if (!FWindow || !f) return;
    // An editor this edit owns already (one the navigation bar's blob button opened on it) is the one
    // to show again.
    for (int i = 0; !FPopupEditor && i < ComponentCount(); ++i)
        if (auto* form = dynamic_cast<TForm*>(Components(i)); form && !form->IsDestroying())
            RememberEditor(form);
    // A remembered editor is shown again and brought forward, and no new editor is created.
    if (FPopupEditor) {
        FPopupEditor->Show();
        FPopupEditor->BringToFront();
        return;
    }
    TDataSet* ds = f->GetDataSet();
    const int help = FWindow->GetHelpContext();
    // The popup is read-only when either this edit or the whole window is.
    const bool ro = GetReadOnly() || FWindow->FReadOnly;
    const TFieldType t = f->DataType();
    TqelEditBlobOption how;
    if (IsMemoType(t) && FPopupAutoEdit.Contains(efMemo))
        how = ebMemo;
    else if (t == ftGraphic && FPopupAutoEdit.Contains(efGraphic))
        how = ebGraphic;
    else if (IsBlobType(t) && FPopupAutoEdit.Contains(efBlob))
        how = FPopupEditBlobAs;
    else
        return;
    // Each branch records the form it gets back, so the next double-click reuses it. For ebCustom
    // the handler receives a null form reference and may set it to the form it opened; if it stays
    // null, nothing is recorded.
    switch (how) {
    case ebMemo: RememberEditor(OpenMemoFieldEditor(this, ds, f, help, ro, FPopupFormStyle)); break;
    case ebGraphic: RememberEditor(OpenGraphicFieldEditor(this, ds, f, help, ro, FPopupFormStyle)); break;
    case ebCustom:
        if (FOnCustomBlobEdit) {
            TForm* form = nullptr;
            FOnCustomBlobEdit(FWindow, this, ds, f, FPopupFormStyle, ro, help, form);
            RememberEditor(form);
        }
        break;
    }
}

// Setting FFocused switches Paint back to the base edit's drawing, so a right or centre aligned
// edit shows left-aligned while focused. Entering also swaps display text for the field's edit
// text.
void TqelDBEditWinEdit::DoEnter() {
    FFocused = true;
    if (FAlignment != taLeftJustify) Invalidate();
    // An edit coming back with a change the field refused keeps it, for the user to correct.
    if (!FEditModified) RefreshFromField(true);
    TCustomMaskEdit::DoEnter();
    if (FWindow && FWindow->FOnEditEnter) FWindow->FOnEditEnter(FFieldIndex, GetDataField(), FWindow);
}

// A pending change is written back only while the data set is already in edit state, and never for
// blobs. If the field refuses the value, the text is selected and focus is taken back before the
// exception propagates. The exit is then abandoned: FFocused stays true and OnEditExit does not
// fire.
void TqelDBEditWinEdit::DoExit() {
    if (FWindow && FEditModified && FWindow->EditingAllowedNow(FFieldIndex)) {
        TField* f = Field();
        if (f && !f->IsBlob()) {
            try {
                WriteBack();
            } catch (...) {
                SelectAll();
                if (CanFocus()) SetFocus();
                throw;
            }
        }
    }
    FFocused = false;
    // Once unfocused, an edit with no pending change is reloaded with display text, while one
    // still holding a change keeps the user's text.
    if (!FEditModified && FWindow) FWindow->RefreshEdit(this);
    if (FAlignment != taLeftJustify) Invalidate();
    TCustomMaskEdit::DoExit();
    if (FWindow && FWindow->FOnEditExit) FWindow->FOnEditExit(FFieldIndex, GetDataField(), FWindow);
}

void TqelDBEditWinEdit::Paint() {
    if (FFocused || FAlignment == taLeftJustify) {
        TCustomMaskEdit::Paint();
        return;
    }
    // The edit lays text out from the left only: an unfocused right or centre aligned field is drawn
    // here, the way it reads in a column of numbers.
    TCanvas* cv = Canvas();
    TRect r = GetClientRect();
    cv->GetBrush()->SetColor(GetColor());
    cv->GetBrush()->SetStyle(bsSolid);
    cv->FillRect(r);
    const bool bordered = FBorderStyle == bsSingle;
    if (bordered && !GetCtl3D()) {
        cv->GetBrush()->SetColor(clWindowFrame);
        cv->FrameRect(r);
    }
    std::string text = GetTextValue();
    // Shows one password character per UTF-8 code point, so a multibyte character shows as a
    // single symbol.
    if (FPasswordChar) text = std::string(static_cast<size_t>(Utf8Length(text)), FPasswordChar);
    cv->GetFont()->Assign(GetFont());
    cv->GetBrush()->SetStyle(bsClear);
    const int margin = TextMargin();
    const int w = cv->TextWidth(text);
    // Right alignment ends the text margin pixels from the right edge, and centring ignores the
    // margin. For example, client width 200, text width 50 and margin 3 give x = 147 for right and
    // 75 for centre. The top offset is the margin only when the edit has a border.
    const int x = FAlignment == taRightJustify ? r.Right - w - margin : (r.Left + r.Right - w) / 2;
    cv->TextOut(x, bordered ? margin : 0, text);
}

void TqelDBEditWinEdit::Dispatch(TMessage& m) {
    // Cut and paste that arrive as messages need the same StartEdit check as keystrokes, and a
    // refused edit swallows the message.
    if ((m.Msg == WM_CUT || m.Msg == WM_PASTE) && !StartEdit()) return;
    TCustomMaskEdit::Dispatch(m);
}

// ---- TqelCustomDBEditWin -------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomDBEditWin)

TqelCustomDBEditWin::TqelCustomDBEditWin(TComponent* owner)
    : TqelCustomScrollBox(owner), FDataLink(std::make_unique<TqelDBEditWinDataLink>(this)),
      FEditFont(std::make_unique<TFont>()), FLabelFont(std::make_unique<TFont>()),
      FEditHints(std::make_unique<TStringList>()), FLabelCaptions(std::make_unique<TStringList>()) {
    // The window creates its own children, so other controls cannot be dropped into it.
    FControlStyle.Exclude(csAcceptsControls);
    SetTabStop(true);
    FEditFont->Assign(GetFont());
    FLabelFont->Assign(GetFont());
    FEditFont->SetOnChange(TNotifyEvent(this, &TqelCustomDBEditWin::EditFontChanged));
    FLabelFont->SetOnChange(TNotifyEvent(this, &TqelCustomDBEditWin::LabelFontChanged));
    FEditHints->OnChange = TNotifyEvent(this, &TqelCustomDBEditWin::EditHintsChanged);
    FLabelCaptions->OnChange = TNotifyEvent(this, &TqelCustomDBEditWin::LabelCaptionsChanged);
    // Records the width of "O" in the edit font for auto-sized edits. Loaded measures again once
    // the streamed fonts are in place.
    MeasureChar();
}

TqelCustomDBEditWin::~TqelCustomDBEditWin() {
    // The change handlers are unhooked first, so that tearing down fonts and lists does not call
    // back into a window being destroyed.
    FEditFont->SetOnChange({});
    FLabelFont->SetOnChange({});
    FEditHints->OnChange = {};
    FLabelCaptions->OnChange = {};
    // Detaching the link stops data set events during destruction. The vectors only hold pointers:
    // clearing them deletes no control, because the controls were created with this window as
    // owner.
    FDataLink->SetDataSource(nullptr);
    FEdits.clear();
    FLabels.clear();
}

TqelDBEditWinEdit* TqelCustomDBEditWin::Edits(int index) const {
    // Returns null for any index outside the built range.
    return index >= 0 && index < FieldCount() ? FEdits[static_cast<size_t>(index)] : nullptr;
}

TLabel* TqelCustomDBEditWin::Labels(int index) const {
    return index >= 0 && index < static_cast<int>(FLabels.size()) ? FLabels[static_cast<size_t>(index)]
                                                                  : nullptr;
}

// Searches linearly, comparing each edit's field as resolved now, so it finds nothing once the
// data set is closed.
TqelDBEditWinEdit* TqelCustomDBEditWin::EditOfField(const TField* field) const {
    if (!field) return nullptr;
    for (TqelDBEditWinEdit* e : FEdits)
        if (e->Field() == field) return e;
    return nullptr;
}

// True when a field can be edited now or on the next keystroke. This needs the window not
// read-only, the data set editing or its source auto-editing, and the field modifiable.
// ApplyEditState uses it to choose the enabled or locked look.
bool TqelCustomDBEditWin::EditableNow(int index) const {
    TField* f = Fields(index);
    if (FReadOnly || !f) return false;
    TDataSource* src = GetDataSource();
    return (FDataLink->Editing() || (src && src->GetAutoEdit())) && f->CanModify();
}

// Stricter than EditableNow, because the data set must already be in edit state. Text is written
// back only while a record is open for change.
bool TqelCustomDBEditWin::EditingAllowedNow(int index) const {
    TField* f = Fields(index);
    return !FReadOnly && FDataLink->Editing() && f && f->CanModify();
}

// The auto-sized width is a quarter of the font height, plus DisplayWidth times the width of "O",
// plus 6. For example, font height 16, DisplayWidth 10 and character width 8 give 4 + 80 + 6 = 90.
// With no field, a DisplayWidth of 0 or auto-size off, FEditWidth is used.
int TqelCustomDBEditWin::EditWidthFor(TField* field) const {
    if (!FEditAutoSize || !field || field->GetDisplayWidth() == 0) return FEditWidth;
    return FontPixels(FEditFont.get()) / 4 + field->GetDisplayWidth() * FCharWidth + 6;
}

void TqelCustomDBEditWin::MeasureChar() {
    // A scratch bitmap canvas lets the text be measured before the window has a handle.
    TBitmap bmp;
    TCanvas* cv = bmp.GetCanvas();
    cv->GetFont()->Assign(FEditFont.get());
    FCharWidth = cv->TextWidth("O");
}

// ---- data source and link callbacks ----

void TqelCustomDBEditWin::SetDataSource(TDataSource* v) {
    // The free notification moves from the old source to the new one, so Notification can detach
    // the link when the source is destroyed.
    if (v == GetDataSource()) return;
    if (TDataSource* old = GetDataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(v);
    if (v) v->FreeNotification(this);
    // An inactive source reports no activation change: the window empties itself here.
    if (!FDataLink->Active()) LayoutChanged();
}

void TqelCustomDBEditWin::Notification(TComponent* component, TOperation operation) {
    TqelCustomScrollBox::Notification(component, operation);
    if (operation != opRemove || !component) return;
    // SetDataSource(nullptr) leaves the link inactive, and so also rebuilds the window empty.
    if (FDataLink && component == FDataLink->GetDataSource()) SetDataSource(nullptr);
}

void TqelCustomDBEditWin::RefreshEdit(TqelDBEditWinEdit* edit) {
    TField* f = edit->Field();
    const bool was = FRefreshing;
    FRefreshing = true;
    if (!f) {
        edit->SetTextValue(edit->GetName());
    } else {
        // Clearing the text guarantees the value set below differs from the current text, so the
        // new text is always written after an alignment change.
        if (f->GetAlignment() != edit->FAlignment) {
            edit->FAlignment = f->GetAlignment();
            edit->SetTextValue("");
            edit->Invalidate();
        }
        if (f->GetEditMask() != edit->GetEditMask()) edit->SetEditMask(f->GetEditMask());
        // Only string types cap input at the field size; a length of 0 removes the cap for every
        // other type.
        const bool text =
            f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString;
        edit->SetMaxLength(text ? f->GetSize() : 0);
        // Edit text is used only while the edit is focused and the record is in edit state, or
        // always for masked edits so the mask matches. Otherwise display text is shown.
        const bool editText = edit->FFocused && EditingAllowedNow(edit->FFieldIndex);
        std::string value = editText || edit->IsMasked() ? f->GetText() : f->DisplayText();
        if (value != edit->GetTextValue()) edit->SetTextValue(value);
        edit->FEditModified = false;
    }
    FRefreshing = was;
}

// Editing state is applied again as well, since a change of data set state can enable or lock the
// edits.
void TqelCustomDBEditWin::DataSetChanged() {
    for (TqelDBEditWinEdit* e : FEdits) RefreshEdit(e);
    EditingChanged();
}

void TqelCustomDBEditWin::DataSetScrolled() {
    for (TqelDBEditWinEdit* e : FEdits) RefreshEdit(e);
}

void TqelCustomDBEditWin::RecordChanged(TField* field) {
    if (!field) {
        for (TqelDBEditWinEdit* e : FEdits) RefreshEdit(e);
        return;
    }
    if (TqelDBEditWinEdit* e = EditOfField(field)) RefreshEdit(e);
}

void TqelCustomDBEditWin::EditingChanged() {
    for (int i = 0; i < FieldCount(); ++i) ApplyEditState(i);
}

void TqelCustomDBEditWin::UpdateData() {
    // Writes every edit with a pending change, skipping blobs and fields not in edit state. The
    // first failure focuses and selects that edit and rethrows, leaving any later edits unwritten.
    for (TqelDBEditWinEdit* e : FEdits) {
        if (!e->FEditModified) continue;
        TField* f = e->Field();
        if (!f || f->IsBlob() || !EditingAllowedNow(e->FFieldIndex)) continue;
        try {
            e->WriteBack();
        } catch (...) {
            if (e->CanFocus()) e->SetFocus();
            e->SelectAll();
            throw;
        }
    }
}

void TqelCustomDBEditWin::FocusField(TField* field) {
    if (TqelDBEditWinEdit* e = EditOfField(field); e && e->CanFocus()) e->SetFocus();
}

// ---- building and layout ----

void TqelCustomDBEditWin::FreeControls() {
    // The focus leaves an edit about to go before it goes, so the form never points into it.
    std::vector<TqelDBEditWinEdit*> edits;
    // Both lists are emptied before any control is deleted, so code run during deletion finds no
    // pointer to a freed control. Labels are deleted first because each label's focus control is
    // an edit.
    edits.swap(FEdits);
    std::vector<TLabel*> labels;
    labels.swap(FLabels);
    for (TLabel* l : labels) delete l;
    for (TqelDBEditWinEdit* e : edits) delete e;
}

bool TqelCustomDBEditWin::OwnEditActive() const {
    // Compares the form's active control with this window's edits, and returns false when there is
    // no parent form.
    TCustomForm* form = GetParentForm(const_cast<TqelCustomDBEditWin*>(this));
    TWinControl* active = form ? form->GetActiveControl() : nullptr;
    return active && std::find(FEdits.begin(), FEdits.end(), active) != FEdits.end();
}

// Tries the edits in build order and returns whether one of them took the focus.
bool TqelCustomDBEditWin::FocusFirstEdit() {
    for (TqelDBEditWinEdit* e : FEdits)
        if (e->GetVisible() && e->GetEnabled() && e->CanFocus()) {
            e->SetFocus();
            return true;
        }
    return false;
}

void TqelCustomDBEditWin::LayoutChanged() {
    // Rebuilds every child from scratch. It is skipped while loading, since Loaded calls it
    // afterwards, and when re-entered. The guard clears FRebuilding even if building throws.
    if (IsLoading() || FRebuilding) return;
    FRebuilding = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FRebuilding};
    // Focus is noted before the controls are freed and handed to the first new edit at the end, so
    // a rebuild never leaves the form's focus on a deleted edit.
    const bool hadFocus = Focused() || OwnEditActive();
    FreeControls();
    FDataLink->ClearMapping();
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    // Only visible fields get an edit. For example, with fields 0 to 3 and field 1 hidden, edits
    // 0, 1 and 2 map to fields 0, 2 and 3.
    if (ds) {
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields().List()[static_cast<size_t>(i)]->GetVisible()) FDataLink->AddMapping(i);
    }
    const int n = FDataLink->MappedFieldCount();
    for (int i = 0; i < n; ++i) {
        TField* f = Fields(i);
        auto* edit = new TqelDBEditWinEdit(this);
        edit->FWindow = this;
        edit->FFieldIndex = i;
        edit->FAlignment = f->GetAlignment();
        FEdits.push_back(edit);
        edit->SetParent(this);
        // With EditParentFont on, the edit keeps inheriting the window's font; otherwise it takes
        // EditFont.
        if (!FEditParentFont) edit->SetFont(FEditFont.get());
        // Hints and captions are matched to edits by position, and indexes beyond the list get an
        // empty string.
        edit->SetHint(i < FEditHints->Count() ? FEditHints->Strings(i) : std::string());
        edit->SetShowHint(FEditShowHint);
        edit->SetWidth(EditWidthFor(f));
        edit->FPopupAutoEdit = FPopupAutoEdit;
        edit->FPopupEditBlobAs = FPopupEditBlobAs;
        edit->FPopupFormStyle = FPopupFormStyle;
        edit->FOnCustomBlobEdit = FOnCustomBlobEdit;

        auto* label = new TLabel(this);
        FLabels.push_back(label);
        label->SetParent(this);
        label->SetShowAccelChar(false);
        label->SetAlignment(FLabelAlignment);
        label->SetWordWrap(FLabelWordWrap);
        // AutoSize is switched off so the configured width and height stick. It is then switched
        // back on when LabelAutoSize is set, so the label sizes itself to its caption.
        label->SetAutoSize(false);
        label->SetBounds(0, 0, FLabelWidth, FLabelHeight);
        label->SetAutoSize(FLabelAutoSize);
        if (!FLabelParentColor) label->SetColor(FLabelColor);
        if (!FLabelParentFont) label->SetFont(FLabelFont.get());
        label->SetFocusControl(edit);
        label->SetOnClick(TNotifyEvent(this, &TqelCustomDBEditWin::LabelClick));
        // The editing state is applied before the text is loaded, so each edit starts with its
        // correct locked or enabled look and colour.
        ApplyEditState(i);
        RefreshEdit(edit);
    }
    // With auto-sized labels, the last label's height becomes FLabelHeight for the layout step.
    if (FLabelAutoSize && !FLabels.empty()) FLabelHeight = FLabels.back()->GetHeight();
    RefreshCaptions();
    LayoutControls();
    if (hadFocus) FocusFirstEdit();
}

void TqelCustomDBEditWin::RefreshCaptions() {
    for (int i = 0; i < static_cast<int>(FLabels.size()); ++i) {
        std::string caption;
        // AutoCaption takes each field's display name; otherwise LabelCaptions is used by
        // position.
        if (FAutoCaption) {
            if (TField* f = Fields(i)) caption = f->DisplayName();
        } else if (i < FLabelCaptions->Count()) {
            caption = FLabelCaptions->Strings(i);
        }
        FLabels[static_cast<size_t>(i)]->SetCaption(caption);
    }
}

void TqelCustomDBEditWin::SizeEdits() {
    for (TqelDBEditWinEdit* e : FEdits) e->SetWidth(EditWidthFor(e->Field()));
}

// Places label and edit pairs starting at the margins. With laTop each label sits above its edit,
// and with laLeft beside it. leVert stacks the pairs one step apart. leHorz moves each next pair
// to the right while it fits within FMaxWidth, and wraps to a new row when it does not.
void TqelCustomDBEditWin::LayoutControls() {
    if (FEdits.empty() || IsLoading()) return;
    // Scroll positions are reset first, so the positions set below are in unscrolled coordinates.
    GetHorzScrollBar()->SetPosition(0);
    GetVertScrollBar()->SetPosition(0);
    // The ranges reach past the farthest pair by the margins, on both sides alike.
    GetHorzScrollBar()->SetMargin(FMarginLeft);
    GetVertScrollBar()->SetMargin(FMarginTop);
    const int n = FieldCount();
    // Every row step assumes all edits are as tall as the first one.
    const int editH = FEdits[0]->GetHeight();
    int lx, ly, ex, ey, step;
    if (FLayoutLabel == laTop) {
        lx = FMarginLeft;
        ly = FMarginTop;
        ex = FMarginLeft;
        ey = FMarginTop + FLabelHeight + FLabelOffsetV;
        // For example, edit height 21, LabelHeight 24, LabelOffsetV 2 and FieldOffsetV 10 give a
        // step of 57.
        step = editH + FLabelHeight + FLabelOffsetV + FFieldOffsetV;
    } else {
        // In leHorz the first label's actual width decides where the edit column starts; in leVert
        // the configured FLabelWidth does. The laLeft step with the same numbers is max(21, 26) +
        // 10 = 36.
        const int x0 = FMarginLeft + (FLayoutEdit == leHorz ? FLabels[0]->GetWidth() : FLabelWidth);
        lx = FMarginLeft;
        ly = FMarginTop + FLabelOffsetV;
        ex = x0 + FLabelOffsetH;
        ey = FMarginTop;
        step = std::max(editH, FLabelHeight + FLabelOffsetV) + FFieldOffsetV;
    }
    for (int i = 0; i < n; ++i) {
        TLabel* l = FLabels[static_cast<size_t>(i)];
        TqelDBEditWinEdit* e = FEdits[static_cast<size_t>(i)];
        l->SetBounds(lx, ly, l->GetWidth(), l->GetHeight());
        e->SetBounds(ex, ey, e->GetWidth(), e->GetHeight());
        // The vertical range is the last pair's bottom plus the top margin; for example, a bottom
        // of 300 with MarginTop 20 gives 320.
        if (i == n - 1) {
            GetVertScrollBar()->SetRange(
                std::max(l->GetTop() + l->GetHeight(), e->GetTop() + e->GetHeight()) + FMarginTop);
            break;
        }
        if (FLayoutEdit == leVert) {
            ly += step;
            ey += step;
            continue;
        }
        TLabel* nl = FLabels[static_cast<size_t>(i + 1)];
        TqelDBEditWinEdit* ne = FEdits[static_cast<size_t>(i + 1)];
        // Worked case for laLeft: the current pair ends at 340, the next label is 120 wide, the
        // edit 200, FieldOffsetH 10 and LabelOffsetH 5, so need is 335. With MaxWidth 500, 340 +
        // 335 = 675 does not fit and the next pair wraps.
        const int right = std::max(l->GetLeft() + l->GetWidth(), e->GetLeft() + e->GetWidth());
        const int need = FLayoutLabel == laTop
                             ? std::max(nl->GetWidth(), ne->GetWidth()) + FFieldOffsetH
                             : nl->GetWidth() + FFieldOffsetH + FLabelOffsetH + ne->GetWidth();
        if (FMaxWidth >= right + need) {
            if (FLayoutLabel == laTop) {
                lx = ex = lx + std::max(l->GetWidth(), e->GetWidth()) + FFieldOffsetH;
            } else {
                lx = e->GetLeft() + e->GetWidth() + FFieldOffsetH;
                ex = lx + nl->GetWidth() + FLabelOffsetH;
            }
        } else {
            lx = FMarginLeft;
            // On a wrap with laLeft, the edit starts after the next label's own width rather than
            // at a shared column.
            ex = FLayoutLabel == laTop ? FMarginLeft : FMarginLeft + nl->GetWidth() + FLabelOffsetH;
            ly += step;
            ey += step;
        }
    }
}

void TqelCustomDBEditWin::ApplyEditColor(int index) {
    TqelDBEditWinEdit* e = Edits(index);
    if (!e) return;
    // The parent colour is used when EditParentColor is on, or when the field is not editable now
    // and rofEditColor is set; otherwise EditColor is used.
    const bool windowColour =
        FEditParentColor || (!EditableNow(index) && FFieldReadOnly.Contains(rofEditColor));
    if (windowColour)
        e->SetParentColor(true);
    else
        e->SetColor(FEditColor);
}

void TqelCustomDBEditWin::ApplyEditState(int index) {
    TqelDBEditWinEdit* e = Edits(index);
    TLabel* l = Labels(index);
    if (!e) return;
    // An editable field always gets a writable, enabled edit and label. Otherwise the
    // FieldReadOnly options choose a read-only edit, a disabled edit and a disabled label
    // separately.
    if (EditableNow(index)) {
        e->SetReadOnly(false);
        e->SetEnabled(true);
        if (l) l->SetEnabled(true);
    } else {
        e->SetReadOnly(FFieldReadOnly.Contains(rofEditReadOnly));
        e->SetEnabled(!FFieldReadOnly.Contains(rofEditDisabled));
        if (l) l->SetEnabled(!FFieldReadOnly.Contains(rofLabelDisabled));
    }
    ApplyEditColor(index);
}

// Setters skip layout while loading, so the character width is measured again with the streamed
// fonts and everything is built once.
void TqelCustomDBEditWin::Loaded() {
    TqelCustomScrollBox::Loaded();
    MeasureChar();
    LayoutChanged();
}

void TqelCustomDBEditWin::CreateWnd() {
    TqelCustomScrollBox::CreateWnd();
    // Builds when the handle is first created and nothing has been built yet.
    if (FEdits.empty()) LayoutChanged();
}

void TqelCustomDBEditWin::SetFocus() {
    // The window itself holds nothing to type into: its first edit takes the focus instead, and an
    // edit of its own that has the focus keeps it.
    if (OwnEditActive() || FocusFirstEdit()) return;
    TqelCustomScrollBox::SetFocus();
}

void TqelCustomDBEditWin::DoEnter() {
    TqelCustomScrollBox::DoEnter();
    TCustomForm* form = GetParentForm(this);
    // Tabbing onto the window itself passes focus to the first edit. When an edit is already the
    // active control, nothing moves.
    if (form && form->GetActiveControl() == this) FocusFirstEdit();
}

// Labels and edits are built in pairs, so the clicked label's index is also its edit's index.
void TqelCustomDBEditWin::LabelClick(TObject* sender) {
    for (size_t i = 0; i < FLabels.size(); ++i)
        if (FLabels[i] == sender) {
            TqelDBEditWinEdit* e = FEdits[i];
            if (e->GetVisible() && e->GetEnabled() && e->CanFocus()) e->SetFocus();
            return;
        }
}

void TqelCustomDBEditWin::Dispatch(TMessage& m) {
    // The base handler runs first, so the window's own colour and font are already updated when
    // they are copied here.
    TqelCustomScrollBox::Dispatch(m);
    switch (m.Msg) {
    case CM_COLORCHANGED:
        if (FEditParentColor) FEditColor = GetColor();
        break;
    case CM_FONTCHANGED:
        // FCopyingFont stops EditFontChanged and LabelFontChanged from treating this copy as a
        // user change that would turn the parent-font flags off.
        FCopyingFont = true;
        if (FEditParentFont) FEditFont->Assign(GetFont());
        if (FLabelParentFont) FLabelFont->Assign(GetFont());
        FCopyingFont = false;
        if (FEditParentFont) {
            MeasureChar();
            SizeEdits();
            LayoutControls();
        }
        break;
    default: break;
    }
}

// ---- property setters ----

void TqelCustomDBEditWin::SetLayoutInt(int& member, int v) {
    // Shared by the integer layout properties: it stores the value and lays out again only when
    // the value changes.
    if (member == v) return;
    member = v;
    LayoutControls();
}

void TqelCustomDBEditWin::SetAutoCaption(bool v) {
    if (v == FAutoCaption) return;
    FAutoCaption = v;
    RefreshCaptions();
}

void TqelCustomDBEditWin::SetEditAutoSize(bool v) {
    if (v == FEditAutoSize) return;
    FEditAutoSize = v;
    SizeEdits();
    LayoutControls();
}

void TqelCustomDBEditWin::SetEditColor(TColor v) {
    // Setting the colour again while EditParentColor is on still goes on, switching the edits off
    // the parent colour. While loading only the value is stored, leaving the streamed
    // EditParentColor as it is.
    if (v == FEditColor && !FEditParentColor) return;
    FEditColor = v;
    if (IsLoading()) return;
    FEditParentColor = false;
    for (int i = 0; i < FieldCount(); ++i) ApplyEditColor(i);
}

void TqelCustomDBEditWin::SetEditParentColor(bool v) {
    if (v == FEditParentColor) return;
    FEditParentColor = v;
    // Turning parent colour on copies the window's colour into EditColor, and CM_COLORCHANGED
    // keeps it current afterwards.
    if (v) FEditColor = GetColor();
    for (int i = 0; i < FieldCount(); ++i) ApplyEditColor(i);
}

void TqelCustomDBEditWin::SetEditParentFont(bool v) {
    if (v == FEditParentFont) return;
    FEditParentFont = v;
    if (v) {
        // The copy runs under FCopyingFont, so EditFontChanged does not turn the flag straight
        // back off.
        FCopyingFont = true;
        FEditFont->Assign(GetFont());
        FCopyingFont = false;
    }
    for (TqelDBEditWinEdit* e : FEdits) {
        if (v)
            e->SetParentFont(true);
        else
            e->SetFont(FEditFont.get());
    }
    MeasureChar();
    SizeEdits();
    LayoutControls();
}

void TqelCustomDBEditWin::EditFontChanged(TObject*) {
    if (FCopyingFont) return;
    // Changing EditFont directly turns EditParentFont off, except while loading.
    if (!IsLoading()) FEditParentFont = false;
    for (TqelDBEditWinEdit* e : FEdits) e->SetFont(FEditFont.get());
    MeasureChar();
    SizeEdits();
    LayoutControls();
}

void TqelCustomDBEditWin::SetEditShowHint(bool v) {
    FEditShowHint = v;
    for (TqelDBEditWinEdit* e : FEdits) e->SetShowHint(v);
}

void TqelCustomDBEditWin::EditHintsChanged(TObject*) {
    // Hints are applied by position; edits beyond the hint list get an empty hint.
    for (int i = 0; i < FieldCount(); ++i)
        FEdits[static_cast<size_t>(i)]->SetHint(i < FEditHints->Count() ? FEditHints->Strings(i)
                                                                        : std::string());
}

void TqelCustomDBEditWin::SetEditWidth(int v) {
    if (v == FEditWidth) return;
    FEditWidth = v;
    // A fixed width turns auto-size off, except while loading.
    if (!IsLoading()) FEditAutoSize = false;
    SizeEdits();
    LayoutControls();
}

void TqelCustomDBEditWin::SetFieldReadOnly(TqelReadOnlyFieldOptions v) {
    if (v == FFieldReadOnly) return;
    FFieldReadOnly = v;
    // Read-only options change only the look and state of the edits, so their state is applied
    // again and no rebuild is needed.
    EditingChanged();
}

void TqelCustomDBEditWin::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    EditingChanged();
}

void TqelCustomDBEditWin::SetLabelAlignment(TAlignment v) {
    if (v == FLabelAlignment) return;
    FLabelAlignment = v;
    for (TLabel* l : FLabels) l->SetAlignment(v);
}

void TqelCustomDBEditWin::SetLabelAutoSize(bool v) {
    if (v == FLabelAutoSize) return;
    // Turning auto-size off restores each label to the configured width and height, and turning it
    // on takes the first label's height as FLabelHeight.
    FLabelAutoSize = v;
    for (TLabel* l : FLabels) {
        l->SetAutoSize(v);
        if (!v) l->SetBounds(l->GetLeft(), l->GetTop(), FLabelWidth, FLabelHeight);
    }
    if (v && !FLabels.empty()) FLabelHeight = FLabels.front()->GetHeight();
    LayoutControls();
}

void TqelCustomDBEditWin::LabelCaptionsChanged(TObject*) {
    if (!FAutoCaption) RefreshCaptions();
}

void TqelCustomDBEditWin::SetLabelColor(TColor v) {
    // There is no early return on an equal value, so setting the colour again always turns
    // LabelParentColor off, except while loading.
    FLabelColor = v;
    if (IsLoading()) return;
    FLabelParentColor = false;
    for (TLabel* l : FLabels) l->SetColor(v);
}

void TqelCustomDBEditWin::SetLabelParentColor(bool v) {
    if (v == FLabelParentColor) return;
    FLabelParentColor = v;
    for (TLabel* l : FLabels) {
        if (v)
            l->SetParentColor(true);
        else
            l->SetColor(FLabelColor);
    }
}

void TqelCustomDBEditWin::SetLabelParentFont(bool v) {
    if (v == FLabelParentFont) return;
    FLabelParentFont = v;
    if (v) {
        // The copy runs under FCopyingFont, so LabelFontChanged does not turn the flag back off.
        FCopyingFont = true;
        FLabelFont->Assign(GetFont());
        FCopyingFont = false;
    }
    for (TLabel* l : FLabels) {
        if (v)
            l->SetParentFont(true);
        else
            l->SetFont(FLabelFont.get());
    }
}

void TqelCustomDBEditWin::LabelFontChanged(TObject*) {
    if (FCopyingFont) return;
    // Changing LabelFont directly turns LabelParentFont off, except while loading.
    if (!IsLoading()) FLabelParentFont = false;
    for (TLabel* l : FLabels) l->SetFont(FLabelFont.get());
}

void TqelCustomDBEditWin::SetLabelHeight(int v) {
    if (v == FLabelHeight) return;
    FLabelHeight = v;
    // A fixed label height or width turns LabelAutoSize off, except while loading, and resizes
    // every label.
    if (!IsLoading()) FLabelAutoSize = false;
    for (TLabel* l : FLabels) {
        l->SetAutoSize(false);
        l->SetBounds(l->GetLeft(), l->GetTop(), FLabelWidth, FLabelHeight);
    }
    LayoutControls();
}

void TqelCustomDBEditWin::SetLabelWidth(int v) {
    if (v == FLabelWidth) return;
    FLabelWidth = v;
    if (!IsLoading()) FLabelAutoSize = false;
    for (TLabel* l : FLabels) {
        l->SetAutoSize(false);
        l->SetBounds(l->GetLeft(), l->GetTop(), FLabelWidth, FLabelHeight);
    }
    LayoutControls();
}

void TqelCustomDBEditWin::SetLabelWordWrap(bool v) {
    if (v == FLabelWordWrap) return;
    FLabelWordWrap = v;
    for (TLabel* l : FLabels) l->SetWordWrap(v);
    LayoutControls();
}

void TqelCustomDBEditWin::SetLayoutEdit(TqelLayoutEdit v) {
    if (v == FLayoutEdit) return;
    FLayoutEdit = v;
    LayoutControls();
}

void TqelCustomDBEditWin::SetLayoutLabel(TqelLayoutLabel v) {
    if (v == FLayoutLabel) return;
    FLayoutLabel = v;
    // Labels on top are made left-aligned, except while loading so a streamed alignment is kept.
    if (v == laTop && !IsLoading()) SetLabelAlignment(taLeftJustify);
    LayoutControls();
}

// In leVert layout each pair only shifts by the difference; for example, 20 changed to 30 moves
// every child 10 pixels right. Flowing layouts depend on the margin when they wrap, so they are
// laid out again.
void TqelCustomDBEditWin::SetMarginLeft(int v) {
    if (v == FMarginLeft) return;
    const int d = v - FMarginLeft;
    FMarginLeft = v;
    if (FLayoutEdit != leVert) {
        LayoutControls();
        return;
    }
    for (size_t i = 0; i < FEdits.size(); ++i) {
        FLabels[i]->SetLeft(FLabels[i]->GetLeft() + d);
        FEdits[i]->SetLeft(FEdits[i]->GetLeft() + d);
    }
}

void TqelCustomDBEditWin::SetMarginTop(int v) {
    if (v == FMarginTop) return;
    // Every child shifts by the difference in top margin, in every layout, without a full layout
    // pass.
    const int d = v - FMarginTop;
    FMarginTop = v;
    for (size_t i = 0; i < FEdits.size(); ++i) {
        FLabels[i]->SetTop(FLabels[i]->GetTop() + d);
        FEdits[i]->SetTop(FEdits[i]->GetTop() + d);
    }
}

// Edits copy the popup settings when they are created, so each later change is pushed to the
// existing edits here.
void TqelCustomDBEditWin::CopyPopupSettings() {
    for (TqelDBEditWinEdit* e : FEdits) {
        e->FPopupAutoEdit = FPopupAutoEdit;
        e->FPopupEditBlobAs = FPopupEditBlobAs;
        e->FPopupFormStyle = FPopupFormStyle;
        e->FOnCustomBlobEdit = FOnCustomBlobEdit;
    }
}

void TqelCustomDBEditWin::SetPopupAutoEdit(TqelEditFieldOptions v) {
    FPopupAutoEdit = v;
    CopyPopupSettings();
}

void TqelCustomDBEditWin::SetPopupEditBlobAs(TqelEditBlobOption v) {
    FPopupEditBlobAs = v;
    CopyPopupSettings();
}

void TqelCustomDBEditWin::SetPopupFormStyle(TqelPopupFormStyle v) {
    FPopupFormStyle = v;
    CopyPopupSettings();
}

void TqelCustomDBEditWin::SetOnCustomBlobEdit(TqelCustomFieldEditEvent v) {
    FOnCustomBlobEdit = v;
    CopyPopupSettings();
}

// ---- TqelDBEditWin -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBEditWin, [](auto& c) {
    using W = TqelCustomDBEditWin;
    Publish(c, {"Align", "Anchors"});
    c.Property("AutoCaption", &W::GetAutoCaption, &W::SetAutoCaption).Default(true);
    c.Property("BorderStyle", &W::GetBorderStyle, &W::SetBorderStyle).Default(bsSingle);
    Publish(c, {"Color", "Constraints", "Ctl3D"});
    c.Property("DataSource", &W::GetDataSource, &W::SetDataSource);
    Publish(c, {"DragCursor", "DragMode"});
    c.Property("EditAutoSize", &W::GetEditAutoSize, &W::SetEditAutoSize).Default(true);
    // EditColor and LabelColor have no default; IsEditColorStored and IsLabelColorStored decide
    // whether they are stored.
    c.Property("EditColor", &W::GetEditColor, &W::SetEditColor).NoDefault().Stored(&W::IsEditColorStored);
    c.Object("EditFont", &W::GetEditFont, &W::SetEditFont).Stored(&W::IsEditFontStored);
    c.Object("EditHints", &W::GetEditHints, &W::SetEditHints);
    c.Property("EditParentColor", &W::GetEditParentColor, &W::SetEditParentColor).Default(false);
    c.Property("EditParentFont", &W::GetEditParentFont, &W::SetEditParentFont).Default(true);
    c.Property("EditShowHint", &W::GetEditShowHint, &W::SetEditShowHint).Default(false);
    c.Property("EditWidth", &W::GetEditWidth, &W::SetEditWidth).Default(200);
    Publish(c, {"Enabled"});
    c.Property("FieldOffsetH", &W::GetFieldOffsetH, &W::SetFieldOffsetH).Default(10);
    c.Property("FieldOffsetV", &W::GetFieldOffsetV, &W::SetFieldOffsetV).Default(10);
    c.Property("FieldReadOnly", &W::GetFieldReadOnly, &W::SetFieldReadOnly)
        .Default(TqelReadOnlyFieldOptions{rofEditReadOnly, rofEditDisabled, rofEditColor});
    Publish(c, {"Font"});
    // The scroll bars are published as the base scrolling control's objects, including the margins
    // and ranges LayoutControls sets on them.
    c.Object("HorzScrollBar", &TScrollingWinControl::GetHorzScrollBar,
             &TScrollingWinControl::SetHorzScrollBar);
    c.Property("LabelAlignment", &W::GetLabelAlignment, &W::SetLabelAlignment).Default(taLeftJustify);
    c.Property("LabelAutoSize", &W::GetLabelAutoSize, &W::SetLabelAutoSize).Default(false);
    c.Object("LabelCaptions", &W::GetLabelCaptions, &W::SetLabelCaptions);
    c.Property("LabelColor", &W::GetLabelColor, &W::SetLabelColor).NoDefault().Stored(&W::IsLabelColorStored);
    c.Object("LabelFont", &W::GetLabelFont, &W::SetLabelFont).Stored(&W::IsLabelFontStored);
    c.Property("LabelHeight", &W::GetLabelHeight, &W::SetLabelHeight).Default(24);
    c.Property("LabelOffsetH", &W::GetLabelOffsetH, &W::SetLabelOffsetH).Default(5);
    c.Property("LabelOffsetV", &W::GetLabelOffsetV, &W::SetLabelOffsetV).Default(2);
    c.Property("LabelParentColor", &W::GetLabelParentColor, &W::SetLabelParentColor).Default(true);
    c.Property("LabelParentFont", &W::GetLabelParentFont, &W::SetLabelParentFont).Default(true);
    c.Property("LabelWidth", &W::GetLabelWidth, &W::SetLabelWidth).Default(120);
    c.Property("LabelWordWrap", &W::GetLabelWordWrap, &W::SetLabelWordWrap).Default(false);
    c.Property("LayoutEdit", &W::GetLayoutEdit, &W::SetLayoutEdit).Default(leVert);
    c.Property("LayoutLabel", &W::GetLayoutLabel, &W::SetLayoutLabel).Default(laLeft);
    c.Property("MarginLeft", &W::GetMarginLeft, &W::SetMarginLeft).Default(20);
    c.Property("MarginTop", &W::GetMarginTop, &W::SetMarginTop).Default(20);
    c.Property("MaxWidth", &W::GetMaxWidth, &W::SetMaxWidth).Default(500);
    Publish(c, {"ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint"});
    c.Property("PopupAutoEdit", &W::GetPopupAutoEdit, &W::SetPopupAutoEdit)
        .Default(TqelEditFieldOptions{efMemo, efGraphic});
    c.Property("PopupEditBlobAs", &W::GetPopupEditBlobAs, &W::SetPopupEditBlobAs).Default(ebCustom);
    c.Property("PopupFormStyle", &W::GetPopupFormStyle, &W::SetPopupFormStyle).Default(pfsNormal);
    Publish(c, {"PopupMenu"});
    c.Property("ReadOnly", &W::GetReadOnly, &W::SetReadOnly).Default(false);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Object("VertScrollBar", &TScrollingWinControl::GetVertScrollBar,
             &TScrollingWinControl::SetVertScrollBar);
    Publish(c, {"Visible"});
    c.Event("OnCustomBlobEdit", &W::GetOnCustomBlobEdit, &W::SetOnCustomBlobEdit);
    c.Event("OnEditChange", &W::GetOnEditChange, &W::SetOnEditChange);
    c.Event("OnEditClick", &W::GetOnEditClick, &W::SetOnEditClick);
    c.Event("OnEditDblClick", &W::GetOnEditDblClick, &W::SetOnEditDblClick);
    c.Event("OnEditEnter", &W::GetOnEditEnter, &W::SetOnEditEnter);
    c.Event("OnEditExit", &W::GetOnEditExit, &W::SetOnEditExit);
    c.Event("OnEditKeyDown", &W::GetOnEditKeyDown, &W::SetOnEditKeyDown);
    c.Event("OnEditKeyPress", &W::GetOnEditKeyPress, &W::SetOnEditKeyPress);
    c.Event("OnEditKeyUp", &W::GetOnEditKeyUp, &W::SetOnEditKeyUp);
    PublishWinEvents(c);
})

} // namespace qel
