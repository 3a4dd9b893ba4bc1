/*
 * Ties each control (edit, label, memo, image, check box, combo box) to one field through a
 * TFieldControlLink it owns. The link calls the control back with DataChange when the record shows
 * new values, EditingChange when the edit state changes, and UpdateData when the record is
 * written. The control calls BeginEdit before any change, Modify after one, and Reset on Escape.
 * Setting DataSource goes through LinkSource and removal notices through ForgetSource, so a freed
 * source is dropped. Memo and image can defer reading their field (AutoDisplay off); their loaded
 * flags decide what is shown, editable and written back.
 */
#include "platform/dbcontrols/dbctrls.h"

#include "platform/controls/clipbrd.h"
#include "platform/controls/publish.h"
#include "platform/core/strutils.h"
#include "platform/graphics/picture.h"

namespace qel {

namespace {

// Points `link` at `source` and asks for the removal notice of the source.
void LinkSource(TComponent* control, TFieldDataLink* link, TDataSource* source) {
    // The previous source stops sending its removal notice to this control, since the link will no
    // longer point at it; passing the source already linked skips this and asks for the notice
    // again at the last step.
    if (TDataSource* old = link->GetDataSource(); old && old != source) old->RemoveFreeNotification(control);
    link->SetDataSource(source);
    if (source) source->FreeNotification(control);
}

// Only a removal (opRemove) of the very source the link uses clears it, so the link never keeps a
// pointer to a freed source; other components and operations leave the link as it is.
void ForgetSource(TFieldDataLink* link, TComponent* component, TOperation operation) {
    if (operation == opRemove && link && component && component == link->GetDataSource())
        link->SetDataSource(nullptr);
}

// Characters that change the text of an edit: printable ones, Backspace, Ctrl+V and Ctrl+X.
bool IsEditingChar(char key) {
    // The cast makes bytes 128 to 255 (parts of non-ASCII characters) compare as printable instead
    // of as negative values of a signed char.
    auto c = static_cast<unsigned char>(key);
    return c >= 32 || c == 8 || c == 22 || c == 24;
}

// Starts editing the record for a change of the control: false when the field or the record cannot be
// changed (the change is then refused).
bool BeginEdit(TFieldDataLink* link) {
    // Edit is only tried when CanModify holds; for a read-only field it is never called and the
    // result is false.
    return link->CanModify() && link->Edit();
}

// Gives every data control the same two published properties, read and written through the class's
// own accessors.
template <typename C>
void PublishDataProps(TClassBuilder<C>& c) {
    c.Property("DataField", &C::GetDataField, &C::SetDataField);
    c.Property("DataSource", &C::GetDataSource, &C::SetDataSource);
}

} // namespace

// ---- TFieldControlLink ---------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TFieldControlLink)

void TFieldControlLink::FocusControl(TField** field) {
    // Acts only when the field asked for is this link's field; the caller's pointer is cleared
    // only when focus really moves to this control.
    if (!field || !*field || *field != Field()) return;
    auto* control = dynamic_cast<TWinControl*>(GetControl());
    if (control && control->CanFocus()) {
        *field = nullptr;
        control->SetFocus();
    }
}

// When writing the record throws, focus goes back to the control before the exception goes on, so
// the user stays at the value that was refused; each control's DoExit writes through here.
void TFieldControlLink::UpdateRecordKeepingFocus(TWinControl* control) {
    try {
        UpdateRecord();
    } catch (...) {
        if (control && control->CanFocus()) control->SetFocus();
        throw;
    }
}

// ---- TDBEdit -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDBEdit, [](auto& c) {
    // Properties given a Default are registered with their accessors; the others are published by
    // name.
    Publish(c, {"Anchors"});
    c.Property("AutoSelect", &TCustomEdit::GetAutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    c.Property("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(true);
    Publish(c, {"BiDiMode"});
    c.Property("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    c.Property("CharCase", &TCustomEdit::GetCharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
    Publish(c, {"Color", "Constraints", "Ctl3D"});
    PublishDataProps(c);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    c.Property("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength).Default(0);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint"});
    c.Property("PasswordChar", &TCustomEdit::GetPasswordChar, &TCustomEdit::SetPasswordChar).Default(char(0));
    Publish(c, {"PopupMenu"});
    c.Property("ReadOnly", &TDBEdit::GetReadOnly, &TDBEdit::SetReadOnly).Default(false);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Event("OnChange", &TCustomEdit::GetOnChange, &TCustomEdit::SetOnChange);
    PublishWinEvents(c);
})

TDBEdit::TDBEdit(TComponent* owner)
    : TCustomMaskEdit(owner), FDataLink(std::make_unique<TFieldControlLink>()) {
    FReadOnly = true; // until the record is being edited
    // The link calls these four handlers; ActiveChange only adjusts the mask, and the text is left
    // to DataChange.
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBEdit::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TDBEdit::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TDBEdit::UpdateData);
    FDataLink->OnActiveChange = TNotifyEvent(this, &TDBEdit::ActiveChange);
}

TDBEdit::~TDBEdit() {
    // Disconnects the link from its source while the control is still whole, before FDataLink is
    // destroyed with the other members.
    FDataLink->SetDataSource(nullptr);
}

void TDBEdit::SetDataSource(TDataSource* v) {
    LinkSource(this, FDataLink.get(), v);
}

void TDBEdit::Notification(TComponent* component, TOperation operation) {
    // The base class handles the notice first; then the link forgets a source that is being
    // removed.
    TCustomMaskEdit::Notification(component, operation);
    ForgetSource(FDataLink.get(), component, operation);
}

void TDBEdit::ActiveChange(TObject*) {
    // A new field brings its own mask; the text follows in DataChange.
    TField* f = Field();
    // With no field the mask becomes empty; the mask is set only when it differs from the current
    // one.
    std::string mask = f ? f->GetEditMask() : std::string();
    if (mask != GetEditMask()) SetEditMask(mask);
}

void TDBEdit::DataChange(TObject*) {
    TField* f = Field();
    // Without a field any mask is dropped and the text is the control's name while designing,
    // empty at run time.
    if (!f) {
        if (IsMasked()) SetEditMask("");
        SetTextValue(IsDesigning() ? GetName() : std::string());
        return;
    }
    if (f->GetEditMask() != GetEditMask()) SetEditMask(f->GetEditMask());
    // Only an unmasked edit takes its length limit from the field: a string or fixed-char field of
    // size 20 gives 20, any other type gives 0.
    if (!IsMasked())
        SetMaxLength(f->DataType() == ftString || f->DataType() == ftFixedChar ? f->GetSize() : 0);
    // The edit text while the user can change it, the display text otherwise.
    bool editText = IsMasked() || (FFocused && FDataLink->CanModify());
    // Example: focused on a field that can be changed, GetText; after leaving the control,
    // DisplayText. A masked edit always shows GetText.
    std::string text = editText ? f->GetText() : f->DisplayText();
    // The same text again leaves caret and selection alone (entering the edit state shows the record anew).
    if (text != GetTextValue()) {
        SetTextValue(text);
        // The whole text is selected only for a new text while the control has focus and
        // AutoSelect is on.
        if (FFocused && GetAutoSelect()) SelectAll();
    }
}

void TDBEdit::EditingChange(TObject*) {
    // Typing is possible only while the record is edited and the field can be changed; entering or
    // leaving the edit state calls this again.
    FReadOnly = !(FDataLink->Editing() && FDataLink->CanModify());
}

void TDBEdit::UpdateData(TObject*) {
    // The mask check runs before SetText, so the field receives the text only after ValidateEdit
    // has returned.
    ValidateEdit();
    if (TField* f = Field()) f->SetText(GetTextValue());
}

void TDBEdit::Change() {
    // Text set while the component is loading does not mark the record modified; Modify runs
    // before the base Change, so whatever the base runs sees the link already marked.
    if (!IsLoading()) FDataLink->Modify();
    TCustomMaskEdit::Change();
}

void TDBEdit::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomMaskEdit::KeyDown(key, shift);
    // Delete and Shift+Insert change the text without a typed character, so they start the edit
    // here; the result is not used and the key is not cancelled.
    if (key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) BeginEdit(FDataLink.get());
}

void TDBEdit::KeyPress(char& key) {
    TCustomMaskEdit::KeyPress(key);
    if (key == 0) return;
    TField* f = Field();
    auto c = static_cast<unsigned char>(key);
    // A printable character (not DEL, 127) that the field rejects, such as a letter that
    // IsValidChar refuses, beeps and is discarded before any edit starts.
    if (c >= 32 && c != 127 && f && !f->IsValidChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    // Typing into a record that cannot be edited is discarded, so the shown text stays the
    // field's.
    if (IsEditingChar(key)) {
        if (!BeginEdit(FDataLink.get())) key = 0;
    } else if (key == 27) {
        // Escape gives back the field's values through Reset, selects the text and is consumed.
        FDataLink->Reset();
        SelectAll();
        key = 0;
    }
}

void TDBEdit::DoEnter() {
    // FFocused is set before DataChange, so entering switches to the edit text; a pending unsaved
    // change is not replaced.
    FFocused = true;
    if (FDataLink->CanModify() && !FDataLink->Modified()) DataChange(this);
    TCustomMaskEdit::DoEnter();
}

void TDBEdit::DoExit() {
    // If writing back fails, the text is selected and the exception goes on: FFocused stays true
    // and the base DoExit is not run.
    try {
        FDataLink->UpdateRecordKeepingFocus(this);
    } catch (...) {
        SelectAll();
        throw;
    }
    FFocused = false;
    // After a successful write the display text comes back, unless the link still holds an unsaved
    // change.
    if (!FDataLink->Modified()) DataChange(this);
    TCustomMaskEdit::DoExit();
}

void TDBEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        // Changing the text in any way starts editing; a record that cannot be edited keeps its text.
        if (!BeginEdit(FDataLink.get())) return;
        break;
    default: break;
    }
    TCustomMaskEdit::Dispatch(m);
}

// ---- TDBText -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDBText, [](auto& c) {
    Publish(c, {"Align", "Alignment", "Anchors"});
    c.Property("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(false);
    Publish(c, {"BiDiMode", "Color", "Constraints"});
    PublishDataProps(c);
    Publish(c,
            {"DragCursor", "DragKind", "DragMode", "Enabled", "Font", "ParentBiDiMode", "ParentColor",
             "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "Transparent", "Visible", "WordWrap"});
    Publish(c, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TDBText::TDBText(TComponent* owner) : TCustomLabel(owner), FDataLink(std::make_unique<TFieldControlLink>()) {
    FAutoSize = false;
    // Field text is drawn without accelerator handling.
    SetShowAccelChar(false);
    FDataLink->SetControl(this);
    // A label only shows the field, so it listens to data changes alone and never writes back.
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBText::DataChange);
}

TDBText::~TDBText() {
    FDataLink->SetDataSource(nullptr);
}

void TDBText::SetDataSource(TDataSource* v) {
    LinkSource(this, FDataLink.get(), v);
}

void TDBText::Notification(TComponent* component, TOperation operation) {
    TCustomLabel::Notification(component, operation);
    ForgetSource(FDataLink.get(), component, operation);
}

std::string TDBText::GetLabelText() const {
    // The text is read from the field each time it is asked for; DataChange only resizes and
    // repaints.
    if (TField* f = Field()) return f->DisplayText();
    return IsDesigning() ? GetName() : std::string();
}

void TDBText::DataChange(TObject*) {
    // The bounds are adjusted before repainting so the size follows the new text.
    if (FAutoSize) AdjustBounds();
    Invalidate();
}

// ---- TDBMemo -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDBMemo, [](auto& c) {
    Publish(c, {"Align", "Alignment", "Anchors"});
    c.Property("AutoDisplay", &TDBMemo::GetAutoDisplay, &TDBMemo::SetAutoDisplay).Default(true);
    Publish(c, {"BiDiMode"});
    c.Property("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    Publish(c, {"Color", "Constraints", "Ctl3D"});
    PublishDataProps(c);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    c.Property("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength).Default(0);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TDBMemo::GetReadOnly, &TDBMemo::SetReadOnly).Default(false);
    c.Property("ScrollBars", &TCustomMemo::GetScrollBars, &TCustomMemo::SetScrollBars).Default(ssNone);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Property("WantReturns", &TCustomMemo::GetWantReturns, &TCustomMemo::SetWantReturns).Default(true);
    c.Property("WantTabs", &TCustomMemo::GetWantTabs, &TCustomMemo::SetWantTabs).Default(false);
    c.Property("WordWrap", &TCustomMemo::GetWordWrap, &TCustomMemo::SetWordWrap).Default(true);
    c.Event("OnChange", &TCustomEdit::GetOnChange, &TCustomEdit::SetOnChange);
    PublishWinEvents(c);
})

TDBMemo::TDBMemo(TComponent* owner) : TCustomMemo(owner), FDataLink(std::make_unique<TFieldControlLink>()) {
    // Read-only until EditingChange finds an edited record with its text loaded.
    FReadOnly = true;
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBMemo::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TDBMemo::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TDBMemo::UpdateData);
}

TDBMemo::~TDBMemo() {
    FDataLink->SetDataSource(nullptr);
}

void TDBMemo::SetDataSource(TDataSource* v) {
    LinkSource(this, FDataLink.get(), v);
}

void TDBMemo::Notification(TComponent* component, TOperation operation) {
    TCustomMemo::Notification(component, operation);
    ForgetSource(FDataLink.get(), component, operation);
}

void TDBMemo::SetAutoDisplay(bool v) {
    if (v == FAutoDisplay) return;
    FAutoDisplay = v;
    // Turning AutoDisplay on loads the text at once; turning it off keeps what is already shown.
    if (v) LoadMemo();
}

void TDBMemo::LoadMemo() {
    TField* f = Field();
    // Loading happens once per record: DataChange clears FMemoLoaded, and without a field nothing
    // is read.
    if (FMemoLoaded || !f) return;
    // Blob fields are read whole with AsString, other fields through GetText.
    std::string text = f->IsBlob() ? f->AsString() : f->GetText();
    if (text != GetTextValue()) SetTextValue(text);
    FMemoLoaded = true;
    // Read-only depends on FMemoLoaded, so it is recomputed once the text is in.
    EditingChange(this);
    Invalidate();
}

void TDBMemo::DataChange(TObject*) {
    TField* f = Field();
    // The flag is kept before the reset: with AutoDisplay off, a memo loaded by double-click whose
    // record then enters the edit state is loaded again and stays editable.
    bool wasLoaded = FMemoLoaded;
    FMemoLoaded = false;
    if (!f) {
        SetTextValue(IsDesigning() ? GetName() : std::string());
        return;
    }
    // A memo the user loaded stays loaded while its record is being edited.
    if (FAutoDisplay || (FDataLink->Editing() && wasLoaded))
        LoadMemo();
    else {
        // An unloaded memo holds empty text; Paint draws the field's name over it.
        SetTextValue(std::string());
        Invalidate();
    }
    // Read-only is recomputed after the loaded flag changed.
    EditingChange(this);
}

void TDBMemo::EditingChange(TObject*) {
    // Text that was not loaded cannot be edited: it would overwrite the field with an empty text.
    FReadOnly = !(FDataLink->Editing() && FDataLink->CanModify() && FMemoLoaded);
}

void TDBMemo::UpdateData(TObject*) {
    TField* f = Field();
    // An unloaded memo writes nothing, so its empty text never reaches the field.
    if (!f || !FMemoLoaded) return;
    if (f->IsBlob())
        f->SetAsString(GetTextValue());
    else
        f->SetText(GetTextValue());
}

void TDBMemo::Change() {
    // Text changes made before the memo is loaded never mark the record modified.
    if (FMemoLoaded && !IsLoading()) FDataLink->Modify();
    TCustomMemo::Change();
}

void TDBMemo::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomMemo::KeyDown(key, shift);
    // Delete and Shift+Insert start the edit only once the text is loaded; the result is not used.
    if (FMemoLoaded && (key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))))
        BeginEdit(FDataLink.get());
}

void TDBMemo::KeyPress(char& key) {
    TCustomMemo::KeyPress(key);
    if (key == 0) return;
    if (!FMemoLoaded) {
        // Enter shows the text; nothing is typed into a memo that has not loaded it.
        if (key == '\r') LoadMemo();
        // Escape still reaches the control; every other key of an unloaded memo is discarded.
        if (key != 27) key = 0;
        return;
    }
    // In a memo Enter and Tab change the text as well, so they need the edit like the other
    // editing characters.
    if (IsEditingChar(key) || key == '\r' || key == '\t') {
        if (!BeginEdit(FDataLink.get())) key = 0;
    } else if (key == 27) {
        // Escape gives back the field's text and is consumed; unlike TDBEdit nothing is selected.
        FDataLink->Reset();
        key = 0;
    }
}

void TDBMemo::DoExit() {
    FDataLink->UpdateRecordKeepingFocus(this);
    TCustomMemo::DoExit();
}

void TDBMemo::Paint() {
    TCustomMemo::Paint();
    TField* f = Field();
    // The base paints first, so the name is drawn on top, and only for an unloaded memo with a
    // field.
    if (FMemoLoaded || !f) return;
    // Not loaded yet: the field's name in brackets says what is there.
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(GetFont());
    cv->GetBrush()->SetStyle(bsClear);
    // Drawn at 4 by 3 pixels inside the control with a clear brush, over the empty text.
    cv->TextOut(4, 3, "(" + f->DisplayName() + ")");
}

void TDBMemo::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // A double-click on an unloaded memo loads it and is consumed, so the base never sees that
    // click.
    case WM_LBUTTONDBLCLK:
        if (!FMemoLoaded) {
            LoadMemo();
            return;
        }
        break;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        // Clipboard changes are refused while the text is not loaded, and when the record cannot
        // be edited.
        if (!FMemoLoaded || !BeginEdit(FDataLink.get())) return;
        break;
    default: break;
    }
    TCustomMemo::Dispatch(m);
}

// ---- TDBImage ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDBImage, [](auto& c) {
    Publish(c, {"Align", "Anchors"});
    c.Property("AutoDisplay", &TDBImage::GetAutoDisplay, &TDBImage::SetAutoDisplay).Default(true);
    c.Property("BorderStyle", &TDBImage::GetBorderStyle, &TDBImage::SetBorderStyle).Default(bsSingle);
    c.Property("Center", &TDBImage::GetCenter, &TDBImage::SetCenter).Default(true);
    Publish(c, {"Color", "Constraints", "Ctl3D"});
    PublishDataProps(c);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled", "Font", "ParentColor", "ParentCtl3D",
                "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TDBImage::GetReadOnly, &TDBImage::SetReadOnly).Default(false);
    Publish(c, {"ShowHint"});
    c.Property("Stretch", &TDBImage::GetStretch, &TDBImage::SetStretch).Default(false);
    Publish(c, {"TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    Publish(c, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter",
                "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                "OnStartDock", "OnStartDrag"});
})

TDBImage::TDBImage(TComponent* owner)
    : TCustomControl(owner), FDataLink(std::make_unique<TFieldControlLink>()),
      FPicture(std::make_unique<TPicture>()) {
    // The control paints its whole area itself (Paint fills the background) and starts at 105 by
    // 105 pixels at its current position.
    FControlStyle.Include(csOpaque);
    FControlStyle.Include(csReplicatable);
    FTabStop = true;
    FParentColor = false;
    FColor = clWindow;
    SetBounds(GetLeft(), GetTop(), 105, 105);
    // PictureChanged tells the control's own updates (FLoading set) from changes by code or the
    // user.
    FPicture->SetOnChange(TNotifyEvent(this, &TDBImage::PictureChanged));
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBImage::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TDBImage::UpdateData);
}

TDBImage::~TDBImage() {
    FDataLink->SetDataSource(nullptr);
    // The picture stops calling PictureChanged before the control's members are destroyed.
    FPicture->SetOnChange({});
}

void TDBImage::SetDataSource(TDataSource* v) {
    LinkSource(this, FDataLink.get(), v);
}

void TDBImage::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    ForgetSource(FDataLink.get(), component, operation);
}

void TDBImage::SetStretch(bool v) {
    if (v == FStretch) return;
    FStretch = v;
    Invalidate();
}

void TDBImage::SetCenter(bool v) {
    if (v == FCenter) return;
    FCenter = v;
    Invalidate();
}

void TDBImage::SetAutoDisplay(bool v) {
    if (v == FAutoDisplay) return;
    FAutoDisplay = v;
    if (v) LoadPicture();
}

void TDBImage::SetBorderStyle(TBorderStyle v) {
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    Invalidate();
}

void TDBImage::LoadPicture() {
    TField* f = Field();
    // Only an unloaded blob field is read; FLoading keeps the Assign from counting as a user
    // change in PictureChanged.
    if (FPictureLoaded || !f || !f->IsBlob()) return;
    FLoading = true;
    FPictureBroken = false;
    try {
        // Other exceptions reset FLoading and go on, leaving the picture unloaded so a later call
        // tries again.
        FPicture->Assign(f);
    } catch (const EInvalidGraphic&) {
        // Bytes that are no picture (or a damaged one) show as an empty picture.
        FPicture->SetGraphic(nullptr);
        FPictureBroken = true;
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    FPictureLoaded = true;
    Invalidate();
}

void TDBImage::DataChange(TObject*) {
    // The old picture is cleared under FLoading, so clearing it does not mark the record modified.
    FLoading = true;
    FPicture->SetGraphic(nullptr);
    FLoading = false;
    FPictureLoaded = false;
    FPictureBroken = false;
    if (FAutoDisplay) LoadPicture();
    Invalidate();
}

void TDBImage::UpdateData(TObject*) {
    TField* f = Field();
    if (!f) return;
    // The whole picture is written to the field, replacing its value; an empty picture is written
    // as well.
    f->Assign(FPicture.get());
}

void TDBImage::PictureChanged(TObject*) {
    if (!FLoading) {
        // A picture changed in code or by the user replaces the field's value when written back.
        FDataLink->Modify();
        FPictureLoaded = true;
        FPictureBroken = false;
    }
    Invalidate();
}

TRect TDBImage::InnerRect() const {
    TRect r = GetClientRect();
    // A single border takes 2 pixels on each side: a 105 by 105 client area leaves a 101 by 101
    // inner rectangle.
    if (FBorderStyle == bsSingle) r = InflateRect(r, -2, -2);
    return r;
}

TRect TDBImage::DestRect() const {
    TRect inner = InnerRect();
    int w = FPicture->GetWidth(), h = FPicture->GetHeight();
    // Stretching fills the inner rectangle; otherwise the picture keeps its size from the inner
    // top-left corner.
    if (FStretch) return inner;
    TRect r{inner.Left, inner.Top, inner.Left + w, inner.Top + h};
    // Example: inner 101 by 101, picture 61 by 41, offset (20, 30). A larger picture gets a
    // negative offset and Paint clips it to the inner rectangle.
    if (FCenter) r = OffsetRect(r, (inner.Width() - w) / 2, (inner.Height() - h) / 2);
    return r;
}

void TDBImage::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect client = GetClientRect();
    // The background is filled with the control's colour through a brush made and freed right
    // here.
    HBRUSH bg = CreateSolidBrush(ColorToColorRef(FColor));
    FillRect(dc, &client, bg);
    DeleteObject(bg);
    TRect inner = InnerRect();
    TGraphic* g = FPicture->GetGraphic();
    if (g && !g->Empty()) {
        // The clip rectangle is saved and restored around the drawing, so border and focus
        // rectangle drawn later are not clipped.
        int saved = SaveDC(dc);
        IntersectClipRect(dc, inner.Left, inner.Top, inner.Right, inner.Bottom);
        cv->StretchDraw(DestRect(), g);
        RestoreDC(dc, saved);
    } else if (!FPictureLoaded && Field() && !FAutoDisplay) {
        // Not read yet: the field's name in brackets, centred.
        cv->GetFont()->Assign(GetFont());
        cv->GetBrush()->SetStyle(bsClear);
        std::string text = "(" + Field()->DisplayName() + ")";
        cv->TextOut(inner.Left + (inner.Width() - cv->TextWidth(text)) / 2,
                    inner.Top + (inner.Height() - cv->TextHeight(text)) / 2, text);
    } else if (IsDesigning()) {
        cv->GetFont()->Assign(GetFont());
        cv->GetBrush()->SetStyle(bsClear);
        cv->TextOut(inner.Left + 2, inner.Top + 2, GetName());
    }
    // Border and focus rectangle are drawn last, over the picture; the focus rectangle lies 1
    // pixel inside the inner rectangle.
    if (FBorderStyle == bsSingle) DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
    if (Focused()) {
        TRect fr = InflateRect(inner, -1, -1);
        cv->DrawFocusRect(fr);
    }
}

void TDBImage::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    const bool ctrl = shift.Contains(ssCtrl), sh = shift.Contains(ssShift);
    // Ctrl+Insert copies, Shift+Insert pastes, Shift+Delete cuts; only these keys are consumed,
    // all others go on unchanged.
    if (key == VK_INSERT && ctrl && !sh)
        CopyToClipboard();
    else if (key == VK_INSERT && sh && !ctrl)
        PasteFromClipboard();
    else if (key == VK_DELETE && sh && !ctrl)
        CutToClipboard();
    else
        return;
    key = 0;
}

void TDBImage::KeyPress(char& key) {
    // Enter reads a picture that is not shown yet; Escape gives back the field's picture.
    TCustomControl::KeyPress(key);
    switch (key) {
    case '\r': LoadPicture(); break;
    case 27: FDataLink->Reset(); break;
    // Ctrl+C, Ctrl+V and Ctrl+X arrive here as characters 3, 22 and 24.
    case 3: CopyToClipboard(); break;
    case 22: PasteFromClipboard(); break;
    case 24: CutToClipboard(); break;
    default: return;
    }
    key = 0;
}

void TDBImage::CopyPicture() {
    // A picture not read yet (AutoDisplay off) is read for the copy.
    LoadPicture();
    TGraphic* g = FPicture->GetGraphic();
    // Only a non-empty picture goes to the clipboard; an empty one leaves the clipboard as it was.
    if (g && !g->Empty()) Clipboard()->Assign(FPicture.get());
}

void TDBImage::CutPicture() {
    // A field that cannot be changed is never cut; the picture is read first so an unloaded one
    // can still be cut.
    if (!FDataLink->CanModify()) return;
    LoadPicture();
    TGraphic* g = FPicture->GetGraphic();
    if (!g || g->Empty() || !BeginEdit(FDataLink.get())) return;
    // Editing may have read the record again: cut what is shown now.
    LoadPicture();
    g = FPicture->GetGraphic();
    if (!g || g->Empty()) return;
    Clipboard()->Assign(FPicture.get());
    // Clearing with FLoading off goes through PictureChanged, which marks the record modified, so
    // the empty picture is written back.
    FPicture->SetGraphic(nullptr);
}

void TDBImage::PastePicture() {
    if (!FDataLink->CanModify() || !Clipboard()->HasFormat(CF_PICTURE)) return;
    // Read whole before anything changes: a broken clipboard picture leaves the record and the picture
    // as they were.
    TPicture fresh;
    // The clipboard picture is read before the edit starts; assigning it below goes through
    // PictureChanged and marks the record modified.
    fresh.Assign(Clipboard());
    if (!BeginEdit(FDataLink.get())) return;
    FPicture->Assign(&fresh);
}

void TDBImage::DoExit() {
    FDataLink->UpdateRecordKeepingFocus(this);
    TCustomControl::DoExit();
    // Repaints so the focus rectangle goes away.
    Invalidate();
}

void TDBImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A left click takes focus, so the focus rectangle and the clipboard keys follow the click.
    if (button == mbLeft && CanFocus() && !Focused()) SetFocus();
    TCustomControl::MouseDown(button, shift, x, y);
}

void TDBImage::DblClick() {
    LoadPicture();
    TCustomControl::DblClick();
}

void TDBImage::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // The control asks the dialog for arrow keys and characters, so keys like Enter and Escape
    // reach KeyPress.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_SETFOCUS:
    // Focus changes repaint for the focus rectangle and still go on to the base.
    case WM_KILLFOCUS: Invalidate(); break;
    // Clipboard messages are handled here in full and never reach the base control.
    case WM_COPY: CopyPicture(); return;
    case WM_CUT: CutPicture(); return;
    case WM_PASTE: PastePicture(); return;
    default: break;
    }
    TCustomControl::Dispatch(m);
}

// ---- TDBCheckBox ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDBCheckBox, [](auto& c) {
    Publish(c, {"Action", "Alignment"});
    c.Property("AllowGrayed", &TCustomCheckBox::GetAllowGrayed, &TCustomCheckBox::SetAllowGrayed)
        .Default(false);
    Publish(c, {"Anchors", "BiDiMode", "Caption", "Color", "Constraints", "Ctl3D"});
    PublishDataProps(c);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled", "Font", "ParentBiDiMode", "ParentColor",
                "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TDBCheckBox::GetReadOnly, &TDBCheckBox::SetReadOnly).Default(false);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Property("ValueChecked", &TDBCheckBox::GetValueChecked, &TDBCheckBox::SetValueChecked).Default("True");
    c.Property("ValueUnchecked", &TDBCheckBox::GetValueUnchecked, &TDBCheckBox::SetValueUnchecked)
        .Default("False");
    Publish(c, {"Visible", "WordWrap"});
    PublishWinEvents(c);
})

TDBCheckBox::TDBCheckBox(TComponent* owner)
    : TCustomCheckBox(owner), FDataLink(std::make_unique<TFieldControlLink>()) {
    // Starts unchecked; DataChange sets the state from the field.
    FState = cbUnchecked;
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBCheckBox::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TDBCheckBox::UpdateData);
}

TDBCheckBox::~TDBCheckBox() {
    FDataLink->SetDataSource(nullptr);
}

void TDBCheckBox::SetDataSource(TDataSource* v) {
    LinkSource(this, FDataLink.get(), v);
}

void TDBCheckBox::Notification(TComponent* component, TOperation operation) {
    TCustomCheckBox::Notification(component, operation);
    ForgetSource(FDataLink.get(), component, operation);
}

void TDBCheckBox::SetValueChecked(const std::string& v) {
    FValueChecked = v;
    // The shown state follows the new value list at once.
    DataChange(this);
}

void TDBCheckBox::SetValueUnchecked(const std::string& v) {
    FValueUnchecked = v;
    DataChange(this);
}

namespace {
// Whether `text` is one of the ';'-separated values (case-insensitive, spaces around ignored).
bool InValueList(const std::string& text, const std::string& values) {
    size_t start = 0;
    // Example: list "Yes; Y ;1" and text " y" give the entries "Yes", "Y", "1", and "Y" matches.
    // Using <= also tests the empty entry after a trailing ';', so "A;" matches blank text, as
    // does an empty list.
    while (start <= values.size()) {
        size_t end = values.find(';', start);
        if (end == std::string::npos) end = values.size();
        if (CompareText(Trim(values.substr(start, end - start)), Trim(text)) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string FirstValue(const std::string& values) {
    // With no ';' the whole list is used: "Yes;Y" gives "Yes", "Yes" gives "Yes".
    return Trim(values.substr(0, values.find(';')));
}
} // namespace

TCheckBoxState TDBCheckBox::FieldState() const {
    TField* f = Field();
    // A boolean field ignores both lists; a text found in both lists counts as checked; a text in
    // neither, or a null value, shows grayed.
    if (!f || f->IsNull()) return cbGrayed;
    if (f->DataType() == ftBoolean) return f->AsBoolean() ? cbChecked : cbUnchecked;
    std::string text = f->GetText();
    if (InValueList(text, FValueChecked)) return cbChecked;
    if (InValueList(text, FValueUnchecked)) return cbUnchecked;
    return cbGrayed;
}

void TDBCheckBox::DataChange(TObject*) {
    // With no field the box shows unchecked, not grayed.
    TCheckBoxState s = Field() ? FieldState() : cbUnchecked;
    if (s != FState) {
        FState = s;
        Invalidate();
    }
}

void TDBCheckBox::UpdateData(TObject*) {
    TField* f = Field();
    if (!f) return;
    // Grayed writes null; otherwise a boolean value, or the first word of the list: checked with
    // "Yes;Y" writes "Yes".
    if (FState == cbGrayed)
        f->Clear();
    else if (f->DataType() == ftBoolean)
        f->SetAsBoolean(FState == cbChecked);
    else
        f->SetText(FirstValue(FState == cbChecked ? FValueChecked : FValueUnchecked));
}

void TDBCheckBox::Toggle() {
    // A click on a record that cannot be edited leaves the box as it is; the change is marked only
    // after the base has toggled.
    if (!BeginEdit(FDataLink.get())) return;
    TCustomCheckBox::Toggle();
    FDataLink->Modify();
}

void TDBCheckBox::KeyPress(char& key) {
    TCustomCheckBox::KeyPress(key);
    // Space toggles the box, so it is discarded when the edit is refused; Escape gives back the
    // field's value and is consumed.
    if (key == ' ' && !BeginEdit(FDataLink.get()))
        key = 0;
    else if (key == 27) {
        FDataLink->Reset();
        key = 0;
    }
}

void TDBCheckBox::DoExit() {
    FDataLink->UpdateRecordKeepingFocus(this);
    TCustomCheckBox::DoExit();
}

// ---- TDBComboBox ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TDBComboBox, [](auto& c) {
    Publish(c, {"Anchors", "BiDiMode"});
    c.Property("Style", &TCustomComboBox::GetStyle, &TCustomComboBox::SetStyle).Default(csDropDown);
    c.Property("CharCase", &TCustomComboBox::GetCharCase, &TCustomComboBox::SetCharCase).Default(ecNormal);
    Publish(c, {"Color", "Constraints", "Ctl3D"});
    PublishDataProps(c);
    Publish(c, {"DragCursor", "DragKind", "DragMode"});
    c.Property("DropDownCount", &TCustomComboBox::GetDropDownCount, &TCustomComboBox::SetDropDownCount)
        .Default(8);
    Publish(c, {"Enabled", "Font"});
    c.Property("ItemHeight", &TCustomComboBox::GetItemHeight, &TCustomComboBox::SetItemHeight);
    c.Object("Items", &TCustomComboBox::GetItems, &TCustomComboBox::SetItems);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TDBComboBox::GetReadOnly, &TDBComboBox::SetReadOnly).Default(false);
    Publish(c, {"ShowHint"});
    c.Property("Sorted", &TCustomComboBox::GetSorted, &TCustomComboBox::SetSorted).Default(false);
    Publish(c, {"TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Event("OnChange", &TCustomComboBox::GetOnChange, &TCustomComboBox::SetOnChange);
    c.Event("OnDropDown", &TCustomComboBox::GetOnDropDown, &TCustomComboBox::SetOnDropDown);
    c.Event("OnDrawItem", &TCustomComboBox::GetOnDrawItem, &TCustomComboBox::SetOnDrawItem);
    c.Event("OnMeasureItem", &TCustomComboBox::GetOnMeasureItem, &TCustomComboBox::SetOnMeasureItem);
    PublishWinEvents(c);
})

TDBComboBox::TDBComboBox(TComponent* owner)
    : TCustomComboBox(owner), FDataLink(std::make_unique<TFieldControlLink>()) {
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBComboBox::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TDBComboBox::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TDBComboBox::UpdateData);
    // The edit part's read-only state is set from the link from the start.
    EditingChange(this);
}

TDBComboBox::~TDBComboBox() {
    FDataLink->SetDataSource(nullptr);
}

void TDBComboBox::SetDataSource(TDataSource* v) {
    LinkSource(this, FDataLink.get(), v);
}

void TDBComboBox::Notification(TComponent* component, TOperation operation) {
    TCustomComboBox::Notification(component, operation);
    ForgetSource(FDataLink.get(), component, operation);
}

void TDBComboBox::ShowFieldText(const std::string& text) {
    // FShowing marks text put in by the control itself, so Change and Select do not take it as the
    // user's choice.
    FShowing = true;
    try {
        if (HasEdit()) {
            // With an edit part the text is set when it differs; without one the matching item is
            // chosen through IndexOf.
            if (text != GetText()) SetText(text);
        } else
            SetItemIndex(GetItems()->IndexOf(text));
    } catch (...) {
        FShowing = false;
        throw;
    }
    FShowing = false;
}

void TDBComboBox::DataChange(TObject*) {
    // While the list is open the shown text is left as it is.
    if (GetDroppedDown()) return;
    TField* f = Field();
    ShowFieldText(f ? f->GetText() : (IsDesigning() ? GetName() : std::string()));
}

void TDBComboBox::EditingChange(TObject*) {
    // Without an edit part there is nothing to make read-only.
    if (FEdit) FEdit->SetReadOnly(!(FDataLink->Editing() && FDataLink->CanModify()));
}

void TDBComboBox::UpdateData(TObject*) {
    if (TField* f = Field()) f->SetText(GetText());
}

void TDBComboBox::Change() {
    // Text shown from the field or set while loading does not mark the record.
    if (!FShowing && !IsLoading()) FDataLink->Modify();
    TCustomComboBox::Change();
}

void TDBComboBox::Select() {
    if (!FShowing) {
        // The user chose an item: the record must be editable, else the field's text comes back. Starting
        // the edit shows the record anew, so the choice is put back afterwards.
        std::string chosen = GetText();
        // Example: the user picks "B" while the field holds "A"; BeginEdit shows "A" again, "B" is
        // put back and marked. When refused, DataChange shows "A".
        if (BeginEdit(FDataLink.get())) {
            if (GetText() != chosen) ShowFieldText(chosen);
            FDataLink->Modify();
        } else
            DataChange(this);
    }
    TCustomComboBox::Select();
}

void TDBComboBox::DropDown() {
    TCustomComboBox::DropDown();
}

void TDBComboBox::KeyDown(uint16_t& key, TShiftState shift) {
    // Choosing with the arrow keys changes the value too: refused where the record cannot be edited.
    bool chooses = key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_HOME ||
                   key == VK_END;
    // Only with the list closed, no Alt and no edit part does an arrow key change the chosen item;
    // on a record that cannot be edited it is discarded.
    if (chooses && !GetDroppedDown() && !shift.Contains(ssAlt) && !HasEdit() && !BeginEdit(FDataLink.get())) {
        key = 0;
        return;
    }
    // Delete and Shift+Insert start the edit; the result is not used and the key goes on to the
    // base.
    if (key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) BeginEdit(FDataLink.get());
    TCustomComboBox::KeyDown(key, shift);
}

void TDBComboBox::KeyPress(char& key) {
    TCustomComboBox::KeyPress(key);
    if (key == 0) return;
    if (IsEditingChar(key)) {
        if (!BeginEdit(FDataLink.get())) key = 0;
    } else if (key == 27 && !GetDroppedDown()) {
        FDataLink->Reset();
        if (HasEdit()) SelectAll();
    }
}

void TDBComboBox::DoExit() {
    FDataLink->UpdateRecordKeepingFocus(this);
    TCustomComboBox::DoExit();
}

void TDBComboBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_CUT:
    case WM_PASTE:
        // Cut and paste are dropped when the record cannot be edited, so the text stays the
        // field's.
        if (!BeginEdit(FDataLink.get())) return;
        break;
    default: break;
    }
    TCustomComboBox::Dispatch(m);
}

} // namespace qel
