#pragma once
// What the data-display controls need to open a popup editor on a memo, graphic or blob field: the
// options that choose the editor, the event that edits a blob field the program's own way, and the
// openers of the memo and graphic field editors.
//
// The editors themselves belong to the navigation library, which sits above this one; it installs
// its openers here at program start, so a control of this library opens them without depending on
// it. A program that links no editors gets EInvalidOperation ("No memo field editor is installed")
// instead of a silent double click.
#include "foundation/base_forms.h"
#include "platform/data/dataset.h"

namespace qel {

QEL_ENUM(TEditFieldOption, efMemo, efGraphic, efBlob)
using TqelEditFieldOptions = Set<TEditFieldOption>;
QEL_ENUM(TqelEditBlobOption, ebCustom, ebMemo, ebGraphic)

using TqelCustomFieldEditEvent =
    TEvent<void(TObject* Sender, TComponent* Owner, TDataSet* Dataset, TField* Field,
                TqelPopupFormStyle PopupFormStyle, bool ReadOnly, int HelpContext, TForm*& Form)>;

// Opens an editor on `field` of `dataset`, owned by `owner`; returns the editor form.
using TqelFieldEditorProc = TForm* (*)(TComponent* owner, TDataSet* dataset, TField* field, int helpContext,
                                       bool readOnly, TqelPopupFormStyle style);

void SetFieldEditorProcs(TqelFieldEditorProc memo, TqelFieldEditorProc graphic);
// The installed openers; they raise EInvalidOperation when none is installed.
TForm* OpenMemoFieldEditor(TComponent* owner, TDataSet* dataset, TField* field, int helpContext,
                           bool readOnly, TqelPopupFormStyle style);
TForm* OpenGraphicFieldEditor(TComponent* owner, TDataSet* dataset, TField* field, int helpContext,
                              bool readOnly, TqelPopupFormStyle style);

} // namespace qel
