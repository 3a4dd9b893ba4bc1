#include "foundation/edit_in_place.h"

#include "platform/controls/forms.h"
#include "platform/graphics/font.h"
#include "platform/windows/messages.h"

namespace qel {

namespace {
TqelInPlaceEdit* gEditor = nullptr;
} // namespace

QEL_IMPLEMENT_CLASS(TqelInPlaceEdit)

TqelInPlaceEdit::TqelInPlaceEdit(TComponent* owner) : TCustomMemo(owner) {
    // Enter ends the edit instead of starting a new line.
    FWantReturns = false;
    FWantTabs = false;
    FWordWrap = false;
    FVisible = false;
}

TqelInPlaceEdit::~TqelInPlaceEdit() {
    if (gEditor == this) gEditor = nullptr;
}

void TqelInPlaceEdit::Finish(bool accepted) {
    if (!GetVisible()) return;
    FAccepted = accepted;
    Hide();
}

void TqelInPlaceEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE:
        // Enter and Tab belong to the editor, not to the form's default button or tab order.
        TCustomMemo::Dispatch(m);
        m.Result |= DLGC_WANTALLKEYS | DLGC_WANTTAB;
        return;
    case CN_KEYDOWN:
        // Enter, Tab and Escape end the edit here; the form never sees them as dialog keys (Escape
        // would otherwise press a cancel button).
        if (FActive && (m.WParam == VK_RETURN || m.WParam == VK_TAB || m.WParam == VK_ESCAPE)) {
            m.Result = 0;
            return;
        }
        break;
    case WM_KILLFOCUS:
        TCustomMemo::Dispatch(m);
        // Clicking elsewhere or another window taking the focus cancels the edit.
        if (FActive) Finish(false);
        return;
    default: break;
    }
    TCustomMemo::Dispatch(m);
}

void TqelInPlaceEdit::KeyDown(uint16_t& key, TShiftState shift) {
    if (FActive) {
        switch (key) {
        case VK_RETURN:
            key = 0;
            Finish(true);
            return;
        case VK_TAB:
        case VK_ESCAPE:
            key = 0;
            Finish(false);
            return;
        default: break;
        }
    }
    TCustomMemo::KeyDown(key, shift);
}

void TqelInPlaceEdit::KeyPress(char& key) {
    // The characters of the keys that end the edit are not text.
    if (key == '\r' || key == '\n' || key == '\t' || key == '\x1B') {
        key = 0;
        return;
    }
    TCustomMemo::KeyPress(key);
}

TqelInPlaceEdit* InPlaceEditor() {
    if (!gEditor) {
        gEditor = new TqelInPlaceEdit(Application);
        gEditor->SetBorderStyle(bsNone);
    }
    return gEditor;
}

bool EditInPlace(TControl* control, const TRect& rect, std::string& text, TAlignment alignment, TColor color,
                 TFont* font, TBorderStyle borderStyle, bool ctl3D) {
    // A refused nested call must not touch the edit that is open.
    if (gEditor && gEditor->FActive) return false;
    TqelInPlaceEdit* editor = InPlaceEditor();
    editor->Hide();
    editor->SetParent(nullptr);
    if (!control) return false;
    TCustomForm* form = GetParentForm(control);
    if (!form || !form->HandleAllocated() || !form->GetVisible()) return false;

    editor->FActive = true;
    editor->FAccepted = false;
    editor->FEditControl = control;
    // Ends the edit however the loop is left (a handler may raise).
    struct TEnd {
        TqelInPlaceEdit* Editor;
        ~TEnd() {
            if (gEditor != Editor) return; // freed with the form during the edit
            Editor->FActive = false;
            Editor->FEditControl = nullptr;
            Editor->Hide();
            Editor->SetParent(nullptr);
        }
    } end{editor};

    editor->SetBorderStyle(borderStyle);
    if (font) editor->SetFont(font);
    editor->SetColor(color);
    editor->SetAlignment(alignment);
    editor->SetParent(form);
    editor->SetText(text);
    const TPoint tl = form->ScreenToClient(control->ClientToScreen(rect.TopLeft()));
    const TPoint br = form->ScreenToClient(control->ClientToScreen(rect.BottomRight()));
    editor->SetBounds(tl.X, tl.Y, br.X - tl.X, br.Y - tl.Y);
    editor->BringToFront();
    editor->Show();
    editor->SetCtl3D(ctl3D);
    if (!editor->CanFocus()) return false;
    editor->SetFocus();
    editor->SelectAll();

    while (gEditor == editor && editor->GetVisible()) {
        if (Application->Terminated()) break;
        if (!Application->ProcessMessage()) {
            // Nothing can ever end this edit (a scripted run with no more input): cancel it.
            if (!Application->InputCanArrive()) break;
            Application->HandleMessage();
        }
    }
    if (gEditor != editor) return false;
    const bool accepted = editor->FAccepted && !editor->GetVisible();
    if (accepted) text = editor->GetText();
    return accepted;
}

} // namespace qel
