/*
 * Keeps two editor openers that another library installs through SetFieldEditorProcs, and passes
 * each open request to the installed one unchanged, returning its form. Before installation, or
 * after installing null, the openers raise EInvalidOperation instead of calling through a null
 * pointer.
 */
#include "display/popup_editors.h"

#include "platform/core/exceptions.h"

namespace qel {

namespace {
// Plain pointers: set during the navigation library's start-up, read on the GUI thread only.
TqelFieldEditorProc gMemoEditor = nullptr;
TqelFieldEditorProc gGraphicEditor = nullptr;
} // namespace

// Either argument may be null, which removes that opener; a later call replaces both.
void SetFieldEditorProcs(TqelFieldEditorProc memo, TqelFieldEditorProc graphic) {
    gMemoEditor = memo;
    gGraphicEditor = graphic;
}

TForm* OpenMemoFieldEditor(TComponent* owner, TDataSet* dataset, TField* field, int helpContext,
                           bool readOnly, TqelPopupFormStyle style) {
    if (!gMemoEditor) throw EInvalidOperation("No memo field editor is installed");
    return gMemoEditor(owner, dataset, field, helpContext, readOnly, style);
}

TForm* OpenGraphicFieldEditor(TComponent* owner, TDataSet* dataset, TField* field, int helpContext,
                              bool readOnly, TqelPopupFormStyle style) {
    if (!gGraphicEditor) throw EInvalidOperation("No graphic field editor is installed");
    return gGraphicEditor(owner, dataset, field, helpContext, readOnly, style);
}

} // namespace qel
