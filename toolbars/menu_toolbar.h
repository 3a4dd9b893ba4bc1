#pragma once
// The menu toolbar: a form's main menu as a dockable toolbar, one button per visible top-level item whose
// sub-items open as a custom popup menu. It behaves as a menu bar: Alt and F10 enter keyboard navigation,
// Alt+letter opens a menu, shortcut keys click their items (after the items above them), the active MDI
// child's menu merges in by group index, and a maximised child gets its system, minimize, restore and
// close buttons on the bar.
//
//   auto* menu = new TqelMainMenu(form);          // items as for any main menu
//   auto* bar = new TqelMenuToolbar(form);         // caption "Menu Bar"
//   bar->SetParent(topDock);
//   bar->SetMainMenu(menu);                        // the form's own menu bar goes away
#include <memory>
#include <vector>

#include "toolbars/popup_menu.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbar_button.h"

namespace qel {

class TqelMenuToolbar;
class TSpeedButton;

QEL_ENUM(TqelMenuToolbarSize, qmsOffice, qmsTallrow)

// Private messages of the menu toolbar: re-check the MDI state, and rebuild after a bar size change.
enum : UINT { QM_MENUBAR_MDICHECK = 0x7006, QM_MENUBAR_REBUILD = 0x700A };

class TqelMenuToolbarButton : public TqelToolbarButton {
    QEL_CLASS(TqelMenuToolbarButton, TqelToolbarButton)
    explicit TqelMenuToolbarButton(TComponent* owner);
    ~TqelMenuToolbarButton() override;

    TMenuItem* MenuItem() const { return FItem; }
    void SetMenuItem(TMenuItem* item);
    bool IsMDISystemButton() const { return FMDISystem; }
    void SetMDISystemButton(bool v) { FMDISystem = v; }
    TqelMenuToolbar* Toolbar() const;
    // Auto-size: the caption (without '&') in the button's font and the glyph.
    void SetBounds(int left, int top, int width, int height) override;
    // Runs the button as a click: the item's OnClick, then its menu opens under the button.
    void MenuClick(bool selectFirst);
    // Forgets the drawn faces (font, enabled state, colour or glyph changed).
    void ClearCache();
    bool MenuDown() const { return FMenuDown; }
    void SetMenuDown(bool v);
    bool InClick() const { return FInClick; }
    // A rebuild from the button's own click hides it; it is freed once the click has returned.
    void DetachAfterClick() { FFreeAfterClick = true; }
    bool Detached() const { return FFreeAfterClick; }
    int FacePaints() const { return FFacePaints; }
    void Click() override;
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void DrawFace();

    TMenuItem* FItem = nullptr;
    bool FMDISystem = false;
    std::unique_ptr<TBitmap> FFace, FTurned;
    bool FFaceValid = false, FTurnedValid = false;
    bool FInClick = false, FFreeAfterClick = false;
    bool FMenuDown = false;
    int FFacePaints = 0;
};

class TqelMainMenu : public TMainMenu {
    QEL_CLASS(TqelMainMenu, TMainMenu)
    explicit TqelMainMenu(TComponent* owner) : TMainMenu(owner) {}
    ~TqelMainMenu() override;
    TqelMenuToolbar* Toolbar() const { return FToolbar; }
    void SetToolbar(TqelMenuToolbar* bar);
    void MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    TqelMenuToolbar* FToolbar = nullptr;
};

class TqelMenuToolbar : public TqelToolbar {
    QEL_CLASS(TqelMenuToolbar, TqelToolbar)
    // The owner, or the owner's owner, must be a TForm (EComponentError otherwise).
    explicit TqelMenuToolbar(TComponent* owner);
    ~TqelMenuToolbar() override;

    TqelMenuToolbarSize GetBarSize() const { return FBarSize; }
    void SetBarSize(TqelMenuToolbarSize v);
    TMainMenu* GetMainMenu() const { return FMainMenu; }
    void SetMainMenu(TMainMenu* v);
    TStatusBar* GetStatusBar() const { return FStatusBar; }
    void SetStatusBar(TStatusBar* v);
    int GetStatusBarIndex() const { return FStatusBarIndex; }
    void SetStatusBarIndex(int v) { FStatusBarIndex = v; }
    TqelMenuOptions* GetOptions() const { return FOptions.get(); }
    void SetOptions(TqelMenuOptions* v) { FOptions->Assign(v); }
    bool GetGrayWhenInactive() const { return FGrayWhenInactive; }
    void SetGrayWhenInactive(bool v) { FGrayWhenInactive = v; }
    bool GetSystemFont() const { return FSystemFont; }
    void SetSystemFont(bool v);
    bool GetOldDisabledStyle() const { return FOldDisabledStyle; }
    void SetOldDisabledStyle(bool v);
    bool GetOpaqueButtons() const { return FOpaqueButtons; }
    void SetOpaqueButtons(bool v);
    bool IsMenuFontStored() const { return !GetParentFont() && !FSystemFont; }
    QEL_EVENT(TNotifyEvent, OnPopup)
    QEL_EVENT(TNotifyEvent, OnMenuCommand)
    QEL_EVENT(TNotifyEvent, OnMenuClose)

public:
    int GetRowThickness(int dockType) override;
    // Runs the next two unless a rebuild is pending.
    virtual void RebuildMenu();
    // Marks a rebuild pending and suspends the arranging.
    virtual void BeginMenuUpdate();
    // Closes the menus, rebuilds the buttons and lays out the MDI buttons.
    virtual void EndMenuUpdate();
    // Updates the one button of a changed main-menu item.
    virtual void UpdateItem(TMenuItem* item);
    // After MenuChanged: rebuild when the (visible) item count changed, else update every button.
    void Refresh();
    void InitiateAction() override;

    TCustomForm* Form() const { return FForm; }
    // The menu buttons in order (MDI buttons included).
    std::vector<TqelMenuToolbarButton*> MenuButtons() const;
    TqelMenuToolbarButton* HotButton() const;
    bool MenuMode() const { return FMenuMode; }
    bool Grayed() const { return FGrayed; }
    // The merged menus (the active MDI child's menu).
    const std::vector<TMainMenu*>& MergedMenus() const { return FMerged; }
    // Clicks the item whose shortcut is `shortCut` along its path; true when one ran.
    bool RunShortCut(TShortCut shortCut);
    // The active menu toolbar (the toolbar of the active window's form), or null.
    static TqelMenuToolbar* Active();
    // Re-checks the active MDI child and rebuilds when it changed.
    void CheckMDIState();
    // Gray or ungray the captions (GrayWhenInactive).
    void SetGrayed(bool grayed);
    int Rebuilds() const { return FRebuildCount; }
    TControl* MDIFiller() const { return FFiller; }
    void Dispatch(TMessage& message) override;
    // The previous or next enabled menu button of `from` (with a drop-down when asked), wrapping.
    TqelMenuToolbarButton* Adjacent(TqelMenuToolbarButton* from, bool next, bool needDropdown);
    // Keyboard navigation: the hot button and menu mode.
    void SetHot(TqelMenuToolbarButton* button);
    void EnterMenuMode();
    void LeaveMenuMode();
    // Forgets the hot and last buttons, menu mode and the Alt state of every toolbar.
    static void ResetKeyboardState();

protected:
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void Paint() override;
    void Rebuild();
    void AddButtonsFor(TMenuItem* root, int group);
    void LayoutMDIButtons();
    void FreeButtons();
    void CountItems(int& all, int& visible) const;
    void UpdateButton(TqelMenuToolbarButton* b);
    void MDIButtonClick(TObject* sender);
    void MDISystemCommand(TObject* sender);

    TqelMenuToolbarSize FBarSize = qmsOffice;
    TMainMenu* FMainMenu = nullptr;
    TStatusBar* FStatusBar = nullptr;
    int FStatusBarIndex = 0;
    std::unique_ptr<TqelMenuOptions> FOptions;
    bool FGrayWhenInactive = true, FSystemFont = false, FOldDisabledStyle = false, FOpaqueButtons = true;
    TCustomForm* FForm = nullptr;
    std::vector<TMainMenu*> FMerged;
    TControl* FFiller = nullptr;
    int FItemCount = 0, FVisibleCount = 0;
    bool FRebuilding = false, FRebuildPending = false, FNeedsResize = false, FMenuMode = false,
         FGrayed = false;
    int FRebuildCount = 0;
    // Buttons taken off the bar while their own click ran: freed at the next rebuild.
    std::vector<TqelMenuToolbarButton*> FDetached;
    // Remembered MDI state.
    TCustomForm* FMDIChild = nullptr;
    TWindowState FMDIState = wsNormal;
    TMainMenu* FMDIMenu = nullptr;
    friend class TqelMenuToolbarButton;
};

// Process-wide state of keyboard navigation (tests).
TqelMenuToolbarButton* LastMenuButton();
bool AltConsumed();

} // namespace qel
