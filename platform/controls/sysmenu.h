#pragma once
// The system menu of a form: Restore, Move, Size, Minimize, Maximize and Close as a real menu model.
// Each item's Command is its SC_* code; choosing one sends WM_SYSCOMMAND to the form. It opens from a
// press on the caption icon and from Alt+Space; a form (or a component that takes over the form's
// window procedure) handling WM_NCLBUTTONDOWN with HTSYSMENU and WM_SYSCOMMAND with SC_KEYMENU
// itself replaces it with its own.
//
//   TPopupMenu* menu = GetSystemMenu(form);      // the items, enabled for the form's state now
//   for (int i = 0; i < menu->GetItems()->Count(); ++i)
//       Row(menu->GetItems()->Items(i)->GetCaption(), menu->GetItems()->Items(i)->GetCommand());
//   TrackSystemMenu(form);                       // what Alt+Space does
#include "platform/controls/forms.h"

namespace qel {

class TSystemMenu : public TPopupMenu {
    QEL_CLASS(TSystemMenu, TPopupMenu)
    explicit TSystemMenu(TCustomForm* form);
    TCustomForm* Form() const { return FForm; }
    // Shows, hides and enables the items for the form's border icons, border style and state.
    void UpdateItems();
    // The item of an SC_* command, or nullptr.
    TMenuItem* FindCommand(int command) const;

protected:
    void DoPopup(TObject* sender) override;
    void ItemClick(TObject* sender);

private:
    TCustomForm* FForm;
};

// The form's system menu, made on first use (revert: back to the standard items).
TSystemMenu* GetSystemMenu(TCustomForm* form, bool revert = false);
// Opens the form's system menu at a screen point (default: below the caption icon) and tracks it; the
// chosen command goes to the form as WM_SYSCOMMAND once the menu has closed.
void TrackSystemMenu(TCustomForm* form, TPoint screenPos = {-1, -1});
// Where the system menu opens for a form: the bottom-left corner of its caption icon.
TPoint SystemMenuPoint(TCustomForm* form);

} // namespace qel
