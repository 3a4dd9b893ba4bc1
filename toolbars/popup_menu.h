#pragma once
// Menus drawn by the library in windows of their own: the popup menu with its menu windows (metrics,
// colours, highlight styles, a title band, a background picture, open and close animations, sounds,
// hints and status-bar help), the system menu of a form in that look, and images for ordinary menus.
//
//   auto* menu = new TqelPopupMenu(form);
//   menu->GetItems()->Add(item);                 // TMenuItems as for any popup menu
//   menu->GetOptions()->GetTitle()->SetText("Test Title");
//   menu->GetOptions()->GetTitle()->SetVisible(true);
//   button->SetDropdownMenu(menu);               // a toolbar button opens it under itself
//   menu->Popup(x, y);                           // or at a screen point
//
//   auto* sys = new TqelSystemMenu(form);         // the caption icon, Alt+Space and a right click on the
//   sys->SetVisibleItems({qmiMove, qmiClose});    // caption open it; its own items come first
//
// Keys go through a get-message hook while a menu is open (Enter, Esc, arrows, F1, accelerators), so
// the focused control never sees them. One custom menu tree is open at a time.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "toolbars/menu_options.h"

namespace qel {

class TStatusBar;
class TqelPopupMenuForm;
class TqelMenuHintWindow;
class TCustomImageList;

QEL_ENUM(TqelSysMenuItem, qmiRestore, qmiMove, qmiSize, qmiMinimize, qmiMaximize, qmiClose, qmiMDINext,
         qmiSeparator)
using TqelSysMenuItems = Set<TqelSysMenuItem>;

// The submenu delay (also the system menu's delay when the form is minimised), in milliseconds.
inline constexpr int qelSubmenuDelay = 250;

class TqelPopupMenu : public TPopupMenu {
    QEL_CLASS(TqelPopupMenu, TPopupMenu)
    explicit TqelPopupMenu(TComponent* owner);
    ~TqelPopupMenu() override;

    TStatusBar* GetStatusBar() const { return FStatusBar; }
    void SetStatusBar(TStatusBar* value);
    int GetStatusBarIndex() const { return FStatusBarIndex; }
    void SetStatusBarIndex(int value) { FStatusBarIndex = value; }
    bool GetOldDisabledStyle() const { return FOldDisabledStyle; }
    void SetOldDisabledStyle(bool value) { FOldDisabledStyle = value; }
    TqelMenuOptions* GetOptions() const { return FOptions.get(); }
    void SetOptions(TqelMenuOptions* value) { FOptions->Assign(value); }
    bool GetShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    bool GetParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool value);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* value);
    bool GetParentFont() const { return FParentFont; }
    void SetParentFont(bool value);
    bool GetSystemFont() const { return FSystemFont; }
    void SetSystemFont(bool value);
    bool GetTrayIconMenu() const { return FTrayIconMenu; }
    void SetTrayIconMenu(bool value) { FTrayIconMenu = value; }
    bool IsShowHintStored() const { return !FParentShowHint; }
    bool IsFontStored() const { return !FParentFont && !FSystemFont; }

    QEL_EVENT(TNotifyEvent, OnMenuCommand)
    QEL_EVENT(TNotifyEvent, OnMenuClose)

public:
    void Popup(int x, int y) override;
    // Frees the items it added last time, then appends items built from a native menu (the rows a
    // window state allows are enabled); `onClick` runs for each built command item.
    virtual void BuildFromNativeMenu(HMENU menu, TWindowState state, TNotifyEvent onClick);
    virtual TqelMenuAnimation GetOpenAnimation();
    virtual TqelMenuAnimation GetCloseAnimation();

    // The root menu window (made with the menu, at run time).
    TqelPopupMenuForm* MenuForm();
    // The root menu window when it exists (never made here).
    TqelPopupMenuForm* RootWindow() const { return FMenuForm; }
    // When set, the root window shows this item's sub-items instead of the menu's own.
    TMenuItem* GetSubstituteItem() const { return FSubstituteItem; }
    void SetSubstituteItem(TMenuItem* item);
    // Menus made by the library's own code (menu toolbar drop-downs) are not written to form files.
    bool GetAutoCreated() const { return FAutoCreated; }
    void SetAutoCreated(bool value);
    // Whether this menu is the open one.
    bool IsOpen() const;
    // Items added by BuildFromNativeMenu.
    const std::vector<TMenuItem*>& AddedItems() const { return FAddedItems; }
    // Re-applies font and hint settings from the owner form.
    void ApplyParentSettings();
    // The help context of the menu (the last link of a row's help chain).
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int value) { FHelpContext = value; }

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    void FontChanged(TObject* sender);
    void FreeAddedItems();

    TStatusBar* FStatusBar = nullptr;
    int FStatusBarIndex = 0;
    bool FOldDisabledStyle = false;
    std::unique_ptr<TqelMenuOptions> FOptions;
    bool FShowHint = true, FParentShowHint = true;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true, FSystemFont = false, FTrayIconMenu = false;
    bool FAutoCreated = false;
    bool FApplyingFont = false;
    int FHelpContext = 0;
    TqelPopupMenuForm* FMenuForm = nullptr;
    TMenuItem* FSubstituteItem = nullptr;
    std::vector<TMenuItem*> FAddedItems;
    friend class TqelPopupMenuForm;
};

class TqelSystemMenu : public TqelPopupMenu {
    QEL_CLASS(TqelSystemMenu, TqelPopupMenu)
    // The owner must be a TForm or be owned by one (EComponentError otherwise).
    explicit TqelSystemMenu(TComponent* owner);
    ~TqelSystemMenu() override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    TqelSysMenuItems GetVisibleItems() const { return FVisibleItems; }
    void SetVisibleItems(TqelSysMenuItems value) { FVisibleItems = value; }
    QEL_EVENT(TNotifyEvent, OnShow)

public:
    TqelMenuAnimation GetOpenAnimation() override;
    // The handler of the form's messages; true swallows the message.
    virtual bool HandleFormMessage(TMessage& message);
    // Rebuilds from the form's system menu and opens at the remembered position.
    virtual void PopupSystemMenu();
    // Remembers the request and starts the delay timer (a minimised form).
    virtual void PopupDelayed(int x, int y, bool fromIcon);
    // Works out the position, then PopupSystemMenu.
    virtual void PopupAt(int x, int y, bool fromIcon);
    TCustomForm* Form() const { return FForm; }
    // Whether the opening came from the caption icon (a system menu of a form that is not minimised
    // then names the form as its popup component).
    bool OpenedFromIcon() const { return FFromIcon; }
    // Stops a delayed opening that has not happened yet.
    void StopDelay();
    // Whether a delayed opening is pending (tests).
    bool DelayPending() const { return FDelayTimer != 0; }
    // The system menu of a form: the first registered one owned by the form or by a frame it owns.
    static TqelSystemMenu* OfForm(TCustomForm* form);
    // The platform's WM_TIMER of the delay reached the form (the form's window carries the timer).
    void DelayElapsed();

    // At run time the form's messages come here first.
    void Loaded() override;

protected:
    void ItemClick(TObject* sender);
    void InstallHandler();
    void RemoveHandler();
    void FormWndProc(TMessage& message);

    bool FEnabled = true;
    TqelSysMenuItems FVisibleItems{qmiRestore,  qmiMove,  qmiSize,    qmiMinimize,
                                   qmiMaximize, qmiClose, qmiMDINext, qmiSeparator};
    TCustomForm* FForm = nullptr;
    TWindowProc FSavedWndProc;
    bool FHooked = false;
    uintptr_t FDelayTimer = 0;
    int FRequestX = 0, FRequestY = 0;
    bool FFromIcon = false;
    int FPostedPresses = 0;
};

// The menu hint window: the short hint of the selected row, in lines split at "&#13;" or a carriage
// return.
class TqelMenuHintWindow : public THintWindow {
    QEL_CLASS(TqelMenuHintWindow, THintWindow)
    explicit TqelMenuHintWindow(TComponent* owner);
    ~TqelMenuHintWindow() override;
    // Shows the lines of `hint` 25 pixels below the cursor, kept inside the work area.
    void ShowMenuHint(const std::string& hint);
    void HideMenuHint();
    const std::vector<std::string>& Lines() const { return FLines; }
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    std::vector<std::string> FLines;
    uintptr_t FHideTimer = 0;
};

class TqelPopupMenuForm : public TCustomForm {
    QEL_CLASS(TqelPopupMenuForm, TCustomForm)
    TqelPopupMenuForm(TComponent* owner, TqelPopupMenu* menu);
    ~TqelPopupMenuForm() override;

    virtual int GetContentHeight();
    // Also records the widest caption and shortcut.
    virtual int GetContentWidth();
    // The top of the selected row's submenu in client coordinates.
    virtual int GetSubmenuTop();
    // Opens the window at its current position; false when the opening was cancelled.
    virtual bool OpenWindow();
    virtual void CloseAnimated();

    // ---- state (tests, the menu toolbar) ----
    TqelPopupMenu* PopupMenu() const { return FPopupMenu; }
    TqelPopupMenuForm* ParentWindow() const { return FParentWindow; }
    TqelPopupMenuForm* ChildWindow() const { return FChildWindow; }
    TMenuItem* MenuItem() const { return FMenuItem; }
    void SetMenuItem(TMenuItem* item);
    TqelMenuOptions* Options() const;
    // The rows: the visible sub-items of MenuItem.
    std::vector<TMenuItem*> Rows() const;
    int RowCount() const { return static_cast<int>(Rows().size()); }
    int Selected() const { return FSelected; }
    // Selects a row (-1 none); `keyboard` marks it as selected by keyboard.
    void SelectRow(int row, bool keyboard);
    // Selects the next (+1) or previous (-1) selectable row, wrapping and skipping separators.
    void SelectNext(int direction);
    // The row at a client point (-1 between rows and in the margins).
    int RowAt(int x, int y);
    // The client rectangle of a row.
    TRect RowRect(int row);
    int RowHeight(int row);
    // The window size the rows need.
    TPoint FullSize();
    TqelMenuAnimation OpenAnimation() const { return FOpenAnimation; }
    void SetOpenAnimation(TqelMenuAnimation a) { FOpenAnimation = a; }
    TqelMenuAnimation CloseAnimation() const { return FCloseAnimation; }
    void SetCloseAnimation(TqelMenuAnimation a) { FCloseAnimation = a; }
    // The animation kind a window opens with (after resolving random, smart and popup kinds).
    TqelMenuAnimation ResolvedOpenAnimation() const { return FResolved; }
    int StepH() const { return FStepH; }
    int StepV() const { return FStepV; }
    bool OpensUpward() const { return FUpward; }
    bool OpensLeftward() const { return FLeftward; }
    bool Animating() const { return FAnimating; }
    bool Closing() const { return FClosing; }
    bool IsOpen() const { return FOpen; }
    int FramesShown() const { return FFrames; }
    // Executes the selected row (as a left button release or Enter).
    void ExecuteSelected();
    // Opens the submenu of the selected row and selects its first row.
    bool OpenSubmenu(bool selectFirst);
    // Closes the window (size 0, kept shown while the menu exists); the child closes first.
    void CloseWindow();
    void StopTimer();
    // Runs what the submenu timer runs (tests drive it directly on the manual clock too).
    void SubmenuTimer();
    // The off-screen picture of the whole window.
    TBitmap* Buffer() const { return FBuffer.get(); }
    // Paints the whole window (full) or only the old and new selected rows into the buffer.
    void PaintBuffer(bool full);
    // Number of row paints since the window opened (tests of partial repaints).
    int RowPaints() const { return FRowPaints; }
    // The owner form (the form that owns the popup menu's owner chain).
    TCustomForm* OwnerForm() const;
    void Dispatch(TMessage& message) override;

    // Opening position the popup gives (screen): the anchor of step 1.
    void SetAnchor(int x, int y);

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Place(int& left, int& top, int width, int height);
    void ResolveAnimation();
    void ComputeSteps(int width, int height);
    void PaintRow(TCanvas* c, int row, int y);
    void PaintTitle(TCanvas* c);
    void PaintBackground(TCanvas* c, const TRect& area);
    void BuildTile();
    void StartTimer();
    void ApplyBounds();
    bool Alive() const { return *FAlive; }

    TqelPopupMenuForm* FParentWindow = nullptr;
    TqelPopupMenuForm* FChildWindow = nullptr;
    TqelPopupMenu* FPopupMenu = nullptr;
    TMenuItem* FMenuItem = nullptr;
    int FSelected = -1, FPrevSelected = -1;
    int FWidestCaption = 0, FWidestShortcut = 0;
    TqelMenuAnimation FOpenAnimation = qmnNone, FCloseAnimation = qmnNone, FResolved = qmnNone;
    int FStepH = 0, FStepV = 0;
    bool FUpward = false, FLeftward = false, FAnimating = false, FClosing = false, FOpen = false;
    bool FFullRepaint = true, FSelectionChanged = false, FByKeyboard = false, FIgnoreMove = false;
    bool FTimerRunning = false;
    int FFrames = 0;
    int FRowPaints = 0;
    int FAnchorX = 0, FAnchorY = 0;
    int FFullW = 12, FFullH = 12, FCurW = 0, FCurH = 0;
    std::unique_ptr<TBitmap> FBuffer, FTile;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    friend class TqelPopupMenu;
};

// Frame pacing of menu animations: each frame lasts `Timeout` ms from its start; an overrun is kept as
// a debt that the following frames repay by not sleeping.
class TqelFramePacer {
public:
    explicit TqelFramePacer(int timeout) : FTimeout(timeout) {}
    // The time to sleep after a frame that took `elapsed` ms.
    int SleepAfter(int elapsed);
    int Debt() const { return FDebt; }

private:
    int FTimeout;
    int FDebt = 0;
};

// ---- the open menu tree ------------------------------------------------------------------------------

// Runs an item's click; an exception goes to the application's handler instead of out of a hook or a
// window procedure.
void SafeClick(TMenuItem* item);
// Dispatches the paint messages that are waiting.
void ProcessPaintMessages();
// The popup menu that is open now, or null.
TqelPopupMenu* ActivePopupMenu();
// The deepest open menu window, or null.
TqelPopupMenuForm* DeepestMenuWindow();
// Closes every open custom menu, with the close animation or at once.
void CloseAllMenus(bool animated);
// The status text of a hint: the long hint, trimmed, with every "&#" and the (up to) three characters
// after it replaced by one space.
std::string MenuStatusText(const std::string& hint);
// Shows a hint as status text in the open menu's status bar (else the active menu toolbar's).
void ShowMenuStatusHint(const std::string& hint);
// The hint window of the menus (made on first use).
TqelMenuHintWindow* MenuHintWindow();
// The caret is hidden while menus are open; this shows it again as often as it was hidden.
void RestoreMenuCaret();
void HideMenuCaret();
// The last mouse position the hysteresis compares with; true when `p` is outside 2 pixels
// horizontally and 3 vertically of it (and remembers it then).
bool MenuMouseMoved(TPoint screen);
void ResetMenuMouse();
// Draws a glyph transparently (bottom-left pixel key) or embossed when disabled.
void DrawMenuGlyph(TCanvas* canvas, TBitmap* glyph, int x, int y, bool disabled, bool oldDisabledStyle);
// Makes sure the menu bitmaps ("QELM_CHECKMARK", system glyphs, MDI buttons) are registered.
void RegisterMenuBitmaps();
// Applies the TqelMenuImages components owned by `owner`.
void ApplyMenuImages(TComponent* owner);

// What the menu toolbar adds to the menus' keyboard and mouse handling (installed by the toolbar unit).
class IqelMenuBarLink {
public:
    virtual ~IqelMenuBarLink() = default;
    // The active menu toolbar's form window is disabled: the hook does nothing.
    virtual bool FormDisabled() = 0;
    // A mouse press reached the hook; `closedMenu` tells whether it closed an open custom menu.
    virtual void MousePress(bool closedMenu) = 0;
    // The toolbar's key steps; true swallows the key (the record has been cleared).
    virtual bool KeySteps(MSG& msg) = 0;
    // Whether a component is a menu toolbar button (and whether it sits in a vertical dock).
    virtual bool IsMenuButton(TComponent* component) = 0;
    virtual bool IsVerticalMenuButton(TComponent* component) = 0;
    // Opens the previous or next menu button's menu from the open menu of `button`; true when done.
    virtual bool OpenAdjacent(TComponent* button, bool next) = 0;
    // Esc on the top-level menu of a menu button: back to menu mode with that button hot.
    virtual void ReturnToMenuMode(TComponent* button) = 0;
    // The menus of a menu button closed: the button rises; `last` makes it the last button.
    virtual void ButtonMenuClosed(TComponent* button) = 0;
    // The active menu toolbar's status bar (null without one).
    virtual TStatusBar* StatusBar(int& index) = 0;
    // A command from a native row: the toolbar re-checks its MDI state.
    virtual void NativeCommand() = 0;
    // Whether the active toolbar's form shows the help border icon (F1 then asks for a popup help).
    virtual bool HelpIconShown() = 0;
    // Whether there is an active menu toolbar.
    virtual bool Active() = 0;
};
void SetMenuBarLink(IqelMenuBarLink* link);
IqelMenuBarLink* MenuBarLink();

// Installs the get-message hook of the menus (done with the first menu window).
void InstallMenuHook();
// Menu windows and menu toolbars keep the hook installed while any of them exists.
void AddMenuHookUser();
void RemoveMenuHookUser();
// The hook itself: true when the message was swallowed (tests call it with a message of their own).
bool MenuHookMessage(MSG& msg);

} // namespace qel
