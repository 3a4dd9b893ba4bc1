/*
 * Builds a popup menu of the standard window commands for a form, with each item carrying its SC_*
 * code as its command. GetSystemMenu reuses the TSystemMenu already among the form's components or
 * creates one, then sets each item's visibility and enabled state from the form's border icons,
 * border style and window state. DoPopup repeats that refresh just before showing, so the menu
 * matches the form at that moment. Clicking an item posts WM_SYSCOMMAND to the form's window.
 * TrackSystemMenu opens the menu at a given screen point or at the default point from
 * SystemMenuPoint.
 */
#include "platform/controls/sysmenu.h"

namespace qel {

namespace {
struct TSystemItem {
    const char* Caption;
    int Command;
};
// The "-" entry is a separator; its command is 0, so the constructor never calls SetCommand for
// it.
const TSystemItem kSystemItems[] = {
    {"&Restore", SC_RESTORE},   {"&Move", SC_MOVE}, {"&Size", SC_SIZE},   {"Mi&nimize", SC_MINIMIZE},
    {"Ma&ximize", SC_MAXIMIZE}, {"-", 0},           {"&Close", SC_CLOSE},
};
} // namespace

QEL_IMPLEMENT_CLASS(TSystemMenu)

TSystemMenu::TSystemMenu(TCustomForm* form) : TPopupMenu(form), FForm(form) {
    // Part of the form's window, not of its form file.
    TComponentStyle style = ComponentStyle();
    style.Include(csTransient);
    SetComponentStyle(style);
    for (const TSystemItem& s : kSystemItems) {
        auto* item = new TMenuItem(this);
        item->SetCaption(s.Caption);
        if (s.Command) item->SetCommand(s.Command);
        // Close is the only item that gets the Alt+F4 shortcut and is marked as the default item.
        if (s.Command == SC_CLOSE) {
            item->SetShortCut(ShortCut(VK_F4, {ssAlt}));
            item->SetDefault(true);
        }
        item->SetOnClick(TNotifyEvent(this, &TSystemMenu::ItemClick));
        GetItems()->Add(item);
    }
}

// Separators are skipped, so a lookup never returns a line, whatever command it holds.
TMenuItem* TSystemMenu::FindCommand(int command) const {
    for (int i = 0; i < GetItems()->Count(); ++i)
        if (GetItems()->Items(i)->GetCommand() == command && !GetItems()->Items(i)->IsLine())
            return GetItems()->Items(i);
    return nullptr;
}

void TSystemMenu::UpdateItems() {
    TBorderIcons icons = FForm->GetBorderIcons();
    TFormBorderStyle border = FForm->GetBorderStyle();
    TWindowState state = FForm->GetWindowState();
    // bsSizeToolWin counts as both sizeable and dialog: Size stays usable, but the minimize and
    // maximize boxes are suppressed.
    bool sizeable = border == bsSizeable || border == bsSizeToolWin;
    bool dialog = border == bsDialog || border == bsToolWindow || border == bsSizeToolWin;
    auto set = [&](int command, bool visible, bool enabled) {
        if (TMenuItem* it = FindCommand(command)) {
            it->SetVisible(visible);
            it->SetEnabled(enabled);
        }
    };
    // Example: a bsDialog form with biMinimize set gets minBox false, because dialog borders drop
    // both boxes.
    bool minBox = icons.Contains(biMinimize) && !dialog;
    bool maxBox = icons.Contains(biMaximize) && !dialog;
    // With no box, Restore, Minimize and Maximize are hidden. Move is always shown and is disabled
    // only while maximized. Size is shown for sizeable borders or when a box exists, and is
    // enabled only when sizeable and in the normal state.
    bool boxes = minBox || maxBox;
    set(SC_RESTORE, boxes, state != wsNormal);
    set(SC_MOVE, true, state != wsMaximized);
    set(SC_SIZE, sizeable || boxes, sizeable && state == wsNormal);
    set(SC_MINIMIZE, boxes, minBox && state != wsMinimized);
    set(SC_MAXIMIZE, boxes, maxBox && state != wsMaximized);
}

// Refreshes first, so any state change since GetSystemMenu shows in the opened menu.
void TSystemMenu::DoPopup(TObject* sender) {
    UpdateItems();
    TPopupMenu::DoPopup(sender);
}

void TSystemMenu::ItemClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    // Without a window handle there is nothing to post to, so the click is dropped.
    if (!item || !FForm->HandleAllocated()) return;
    // Posted, as the platform's system menu does: the command runs after the menu has gone.
    PostMessage(FForm->Handle(), WM_SYSCOMMAND, static_cast<WPARAM>(item->GetCommand()), 0);
}

// The first TSystemMenu among the form's components is reused. With revert, it is deleted and a
// new menu with the standard items is built in its place.
TSystemMenu* GetSystemMenu(TCustomForm* form, bool revert) {
    if (!form) return nullptr;
    TSystemMenu* found = nullptr;
    for (int i = 0; i < form->ComponentCount() && !found; ++i)
        found = dynamic_cast<TSystemMenu*>(form->Components(i));
    if (found && revert) {
        delete found;
        found = nullptr;
    }
    if (!found) found = new TSystemMenu(form);
    found->UpdateItems();
    return found;
}

TPoint SystemMenuPoint(TCustomForm* form) {
    // Without a window, falls back to the form's top-left corner.
    if (!form->HandleAllocated()) return {form->GetLeft(), form->GetTop()};
    TRect wr;
    GetWindowRect(form->Handle(), &wr);
    TPoint client = form->ClientOrigin();
    // The bottom of the caption: the client area's top less the menu bar.
    int bar = form->GetMenu() ? MenuBarHeight(form->GetMenu()) : 0;
    // Example: wr.Left 100 and client.X 108 give frame 8, so x is 108, the client area's left
    // edge.
    int frame = client.X - wr.Left;
    return {wr.Left + frame, client.Y - bar};
}

void TrackSystemMenu(TCustomForm* form, TPoint screenPos) {
    // Forms without biSystemMenu get no menu at all.
    if (!form || !form->GetBorderIcons().Contains(biSystemMenu)) return;
    TSystemMenu* menu = GetSystemMenu(form);
    // Only the default {-1, -1}, or any point with both coordinates negative, selects
    // SystemMenuPoint; a single negative coordinate is used as given.
    if (screenPos.X < 0 && screenPos.Y < 0) screenPos = SystemMenuPoint(form);
    menu->Popup(screenPos.X, screenPos.Y);
}

} // namespace qel
