#pragma once
// Editing a text in place over a rectangle of any control: one shared borderless memo is laid over the
// rectangle on the control's form, and EditInPlace runs the messages until the user ends the edit.
// Enter accepts; Escape, Tab and moving the focus elsewhere cancel. The keys go to the editor alone, so
// a form's default or cancel button does not fire while it is open.
//
//   std::string caption = item->Caption;
//   if (EditInPlace(list, itemRect, caption, taLeftJustify, clWindow, list->GetFont(), bsSingle, true))
//       item->Caption = caption;        // accepted with Enter
//
// The edit refuses to nest: a call made while one is open (from a timer, say) returns false at once and
// leaves the open edit as it is.
#include <string>

#include "platform/controls/stdctrls.h"

namespace qel {

class TqelInPlaceEdit : public TCustomMemo {
    QEL_CLASS(TqelInPlaceEdit, TCustomMemo)
    explicit TqelInPlaceEdit(TComponent* owner);
    ~TqelInPlaceEdit() override;

    // Whether an edit is open, and whether the last one ended with Enter.
    bool Active() const { return FActive; }
    bool Accepted() const { return FAccepted; }
    // The control whose text is being edited (null when no edit is open).
    TControl* EditControl() const { return FEditControl; }

    void Dispatch(TMessage& message) override;

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;

private:
    friend bool EditInPlace(TControl*, const TRect&, std::string&, TAlignment, TColor, TFont*, TBorderStyle,
                            bool);
    // Ends the edit: hidden, so that the loop of EditInPlace stops.
    void Finish(bool accepted);

    bool FActive = false;
    bool FAccepted = false;
    TControl* FEditControl = nullptr;
};

// The shared editor, made on first use (owned by the application, so it goes when the application
// goes).
TqelInPlaceEdit* InPlaceEditor();

// Edits `text` over `rect` (client coordinates of `control`) with the given looks. Returns true and
// the edited text when the user pressed Enter; false, with `text` unchanged, when the edit was
// cancelled, could not be shown (no control, no form, an edit already open) or the application is
// terminating.
bool EditInPlace(TControl* control, const TRect& rect, std::string& text, TAlignment alignment, TColor color,
                 TFont* font, TBorderStyle borderStyle, bool ctl3D);

} // namespace qel
