/*
 * Provides owner-drawn popup menus, a menu hint window and a replacement for a form's system menu,
 * all sharing one process-wide record that holds the single active menu, the live system menus,
 * caret hides and a get-message hook counted by its users. TqelPopupMenu::Popup makes its menu the
 * active one, gives its root TqelPopupMenuForm the items and opens it. Each form measures, places,
 * animates and paints its visible rows into an off-screen buffer, and opens child forms for
 * submenus from a timer, the mouse or keys. The hook closes menus on presses outside them and
 * sends key-downs to the deepest open window. TqelSystemMenu swaps the owning form's window
 * procedure and shows a copy of the native system menu through the same Popup path.
 */
#include "toolbars/popup_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/graphics_helpers.h"
#include "platform/controls/comctrls.h"
#include "platform/controls/menuhandles.h"
#include "platform/core/clock.h"
#include "platform/core/exceptions.h"
#include "platform/core/random.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/color.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/imagelist.h"
#include "platform/windows/messages.h"
#include "platform/windows/winuser.h"
#include "resources/wave_sound.h"
#include "toolbars/dock.h"
#include "toolbars/menu_sleep.h"
#include "toolbars/toolbar_button.h"

namespace qel {

// ---- process-wide state ---------------------------------------------------------------------------------

namespace {

// State shared by every menu in the process; Active names the one open menu, and it is cleared by
// CloseAllMenus, by a failed or finished Popup and by the menu's destructor.
struct TMenuGlobals {
    TqelPopupMenu* Active = nullptr;
    std::vector<TqelSystemMenu*> SystemMenus;
    // Starts far off screen, so the first call to MenuMouseMoved always counts as a move;
    // ResetMenuMouse puts this value back.
    TPoint LastMouse{-100000, -100000};
    // Counts only the HideCaret calls that succeeded, so RestoreMenuCaret shows the caret exactly
    // that many times.
    int CaretHides = 0;
    HHOOK Hook = nullptr;
    int Users = 0; // menu windows and menu toolbars alive: the hook lives while there are any
    TqelMenuHintWindow* Hint = nullptr;
    IqelMenuBarLink* Link = nullptr;
    // Built on first use by CheckerBitmap and kept for the rest of the process.
    std::unique_ptr<TBitmap> Checker;
};

// A function-local static: one instance, created on first call.
TMenuGlobals& G() {
    static TMenuGlobals g;
    return g;
}

// Timer ids: kSubmenuTimer is set on menu windows and kHintHideTimer on the hint window;
// kDelayTimer is set on a system menu's form, where FormWndProc picks it out by this id.
constexpr uintptr_t kSubmenuTimer = 1;
constexpr uintptr_t kDelayTimer = 0x5EC1;
constexpr uintptr_t kHintHideTimer = 2;

// The submenu timer never runs faster than every 50 ms; a configured delay of 0 or 20 gives 50,
// one of 400 stays 400.
int SubmenuDelay() {
    return std::max(50, qelSubmenuDelay);
}

// The work area of the monitor that holds `p` (the primary work area on a single monitor).
TRect WorkAreaAt(TPoint p) {
    // When the monitor lookup or its info query fails, the system work area is used instead.
    MONITORINFO info;
    if (HMONITOR m = MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST); m && GetMonitorInfo(m, &info))
        return info.rcWork;
    TRect r;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

// Delivers queued mouse moves at once so a window just shown or resized reacts to the pointer;
// handlers run here can close the menu, which is why callers check their alive flag and FOpen
// afterwards.
void DispatchMouseMoves() {
    MSG m;
    while (PeekMessage(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) DispatchMessage(&m);
}

// The caption splits at its first tab: "Open\tCtrl+O" gives "Open" and "Ctrl+O"; a shortcut set on
// the item replaces the text after the tab.
void SplitCaption(TMenuItem* item, std::string& caption, std::string& shortcut) {
    caption = item->GetCaption();
    shortcut.clear();
    if (auto tab = caption.find('\t'); tab != std::string::npos) {
        shortcut = caption.substr(tab + 1);
        caption.resize(tab);
    }
    if (item->GetShortCut()) shortcut = ShortCutToText(item->GetShortCut());
}

// Walks from the window up through its parents, so a click on a child window inside a menu form
// also counts as inside the menu.
bool IsMenuWindow(HWND wnd) {
    for (HWND w = wnd; w; w = GetParent(w))
        if (dynamic_cast<TqelPopupMenuForm*>(TWinControl::FindControl(w))) return true;
    return false;
}

// Follows the owner chain upward and returns the first form found, or null when the chain ends
// without one.
TCustomForm* FormOf(TComponent* c) {
    for (; c; c = c->GetOwner() ? dynamic_cast<TComponent*>(c->GetOwner()) : nullptr)
        if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
    return nullptr;
}

// A toolbar button the menu bar link does not claim as a menu button; its menu toggles and Popup
// runs a message loop for it until the menu closes.
bool IsPlainToolbarButton(TComponent* c) {
    return dynamic_cast<TqelToolbarButton*>(c) && !(G().Link && G().Link->IsMenuButton(c));
}

// False without a component or without an installed link.
bool IsMenuButton(TComponent* c) {
    return c && G().Link && G().Link->IsMenuButton(c);
}

// An 8×8 checkerboard: pixel (x, y) is the highlight colour when x and y have the same parity, so
// (0,0) and (1,1) are light and (1,0) is face-coloured; it shades the check cell of unselected
// checked rows.
TBitmap* CheckerBitmap() {
    auto& g = G();
    if (!g.Checker) {
        g.Checker = std::make_unique<TBitmap>(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                g.Checker->GetCanvas()->SetPixel(x, y, (x % 2) == (y % 2) ? clBtnHighlight : clBtnFace);
    }
    return g.Checker.get();
}

// Returns null when the named resource can't be loaded, so callers can try another name.
std::unique_ptr<TBitmap> ResourceBitmap(const std::string& name) {
    HBITMAP h = LoadResourceBitmap(name);
    if (!h) return nullptr;
    auto b = std::make_unique<TBitmap>();
    b->SetHandle(h);
    DeleteObject(h);
    return b;
}

} // namespace

// Paints everything pending at once, so windows that were resized or shrunk are redrawn before the
// caller goes on.
void ProcessPaintMessages() {
    MSG m;
    while (PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&m);
}

// Only std::exception is caught and handed to the application's handler, so a failing OnClick
// inside the hook or a menu method does not unwind through it; other exception types pass on.
void SafeClick(TMenuItem* item) {
    try {
        item->Click();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(item, e);
    }
}

TqelPopupMenu* ActivePopupMenu() {
    return G().Active;
}

void SetMenuBarLink(IqelMenuBarLink* link) {
    G().Link = link;
}

IqelMenuBarLink* MenuBarLink() {
    return G().Link;
}

// Keys go to this window: the active menu's root, followed down while its child window is open;
// null when no menu is active or it has no root yet.
TqelPopupMenuForm* DeepestMenuWindow() {
    TqelPopupMenu* m = G().Active;
    if (!m || !m->RootWindow()) return nullptr;
    TqelPopupMenuForm* w = m->RootWindow();
    while (w->ChildWindow() && w->ChildWindow()->IsOpen()) w = w->ChildWindow();
    return w;
}

// Movements within 2 pixels across and 3 down or up are ignored, as jitter or moves caused by
// windows resizing; e.g. from (100,100), (102,103) is no move, (103,100) is one and becomes the
// new reference point.
bool MenuMouseMoved(TPoint p) {
    auto& g = G();
    if (std::abs(p.X - g.LastMouse.X) <= 2 && std::abs(p.Y - g.LastMouse.Y) <= 3) return false;
    g.LastMouse = p;
    return true;
}

void ResetMenuMouse() {
    G().LastMouse = {-100000, -100000};
}

// The counter rises only when a caret was really hidden.
void HideMenuCaret() {
    if (HideCaret(nullptr)) ++G().CaretHides;
}

// Shows the caret once per counted hide and leaves the counter at zero, so a second call does
// nothing.
void RestoreMenuCaret() {
    auto& g = G();
    for (; g.CaretHides > 0; --g.CaretHides) ShowCaret(nullptr);
}

std::string MenuStatusText(const std::string& hint) {
    // The long hint: the part after '|' when there is one.
    std::string s = hint;
    // Without '|' the whole hint is used.
    if (auto bar = s.find('|'); bar != std::string::npos) s = s.substr(bar + 1);
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // Each "&#" marker becomes one space: "A&#13;B" gives "A B", as i jumps from the '&' at 1
        // to the 'B' at 6.
        if (s.compare(i, 2, "&#") == 0) {
            out += ' ';
            // The marker and up to three characters after it, never past the end.
            i = std::min(s.size(), i + 5);
            continue;
        }
        out += s[i++];
    }
    // Leading and trailing whitespace is cut; a text of only whitespace gives an empty string.
    const auto first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of(" \t\r\n");
    return out.substr(first, last - first + 1);
}

// The active menu's own status bar wins; otherwise the link may name a bar and set the panel
// index. A valid index on a bar not in simple-panel mode writes that panel, anything else the
// simple text. Called with "" to clear it.
void ShowMenuStatusHint(const std::string& hint) {
    TStatusBar* bar = nullptr;
    int index = 0;
    if (TqelPopupMenu* m = G().Active; m && m->GetStatusBar()) {
        bar = m->GetStatusBar();
        index = m->GetStatusBarIndex();
    } else if (G().Link) {
        bar = G().Link->StatusBar(index);
    }
    if (!bar) return;
    const std::string text = MenuStatusText(hint);
    if (index >= 0 && index < bar->GetPanels()->Count() && !bar->GetSimplePanel())
        bar->GetPanels()->Items(index)->SetText(text);
    else
        bar->SetSimpleText(text);
}

// Created on first use and owned by Application; its destructor clears G().Hint, so a later call
// builds a new one.
TqelMenuHintWindow* MenuHintWindow() {
    auto& g = G();
    if (!g.Hint) g.Hint = new TqelMenuHintWindow(Application);
    return g.Hint;
}

// The first pixel of the bottom scan line is the transparent key, and scan lines are read as 32
// bits per pixel. An enabled glyph is copied pixel by pixel with the red and blue bytes swapped; a
// disabled one is drawn only from its dark pixels, embossed.
void DrawMenuGlyph(TCanvas* canvas, TBitmap* glyph, int x, int y, bool disabled, bool oldDisabledStyle) {
    if (!glyph || glyph->Empty()) return;
    const int w = glyph->GetWidth(), h = glyph->GetHeight();
    const auto* bottom = static_cast<const uint32_t*>(glyph->ScanLine(h - 1));
    const uint32_t key = bottom[0] & 0xFFFFFF;
    if (!disabled) {
        for (int j = 0; j < h; ++j) {
            const auto* row = static_cast<const uint32_t*>(glyph->ScanLine(j));
            for (int i = 0; i < w; ++i) {
                const uint32_t p = row[i] & 0xFFFFFF;
                if (p == key) continue;
                // Surfaces hold 0x00RRGGBB; colours are 0x00BBGGRR.
                canvas->SetPixel(x + i, y + j,
                                 static_cast<TColor>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF)));
            }
        }
        return;
    }
    // A pixel counts as dark when each channel is at most 132; the old style allows at most 128
    // for green, so a green of 130 is dark in the new style only.
    const uint32_t greenLimit = oldDisabledStyle ? 128 : 132;
    auto dark = [&](uint32_t p) {
        return p != key && ((p >> 16) & 0xFF) <= 132 && ((p >> 8) & 0xFF) <= greenLimit && (p & 0xFF) <= 132;
    };
    // The highlight pass is drawn one pixel down and right, then the shadow pass on top at the
    // glyph's own place, leaving a light rim below and right of the shape.
    for (int pass = 0; pass < 2; ++pass) {
        const int off = pass == 0 ? 1 : 0;
        const TColor color = pass == 0 ? clBtnHighlight : clBtnShadow;
        for (int j = 0; j < h; ++j) {
            const auto* row = static_cast<const uint32_t*>(glyph->ScanLine(j));
            for (int i = 0; i < w; ++i)
                if (dark(row[i] & 0xFFFFFF)) canvas->SetPixel(x + i + off, y + j + off, color);
        }
    }
}

// ---- the get-message hook -------------------------------------------------------------------------------

namespace {

// Button presses and double clicks in client and non-client areas, plus right and middle releases;
// a left release is not in the set, so releasing over a row reaches MouseUp without closing the
// menu.
bool IsMousePress(UINT msg) {
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCMBUTTONUP: return true;
    default: return false;
    }
}

// Swallows a message: the whole record is cleared, whatever its size, so a null message is dispatched.
void Swallow(MSG& msg) {
    msg = MSG{};
    msg.message = WM_NULL;
}

// True only when the menu came from a toolbar button and the cursor is inside its client area; the
// hook then leaves the menu open, and the button's own Popup call toggles it.
bool PointerOverPopupComponent(TqelPopupMenu* menu) {
    auto* control = dynamic_cast<TControl*>(menu->GetPopupComponent());
    if (!control || !dynamic_cast<TqelToolbarButton*>(control)) return false;
    TPoint p;
    GetCursorPos(&p);
    const TPoint at = control->ScreenToClient(p);
    return at.X >= 0 && at.Y >= 0 && at.X < control->GetWidth() && at.Y < control->GetHeight();
}

// F1 in a menu: the help context of the selected row, else its parent item's, else the parent windows',
// else the popup menu's, else the menu button's.
int HelpContextOf(TqelPopupMenuForm* w) {
    // A selected row with help context 0 passes to the parent items.
    const auto rows = w->Rows();
    if (w->Selected() >= 0 && w->Selected() < static_cast<int>(rows.size()))
        if (int c = rows[static_cast<size_t>(w->Selected())]->GetHelpContext()) return c;
    for (TqelPopupMenuForm* p = w; p; p = p->ParentWindow())
        if (p->MenuItem() && p->MenuItem()->GetHelpContext()) return p->MenuItem()->GetHelpContext();
    TqelPopupMenu* m = w->PopupMenu();
    if (m && m->GetHelpContext()) return m->GetHelpContext();
    // The last fallback is the opening control's own context, which may also be 0.
    if (auto* b = dynamic_cast<TControl*>(m ? m->GetPopupComponent() : nullptr)) return b->GetHelpContext();
    return 0;
}

// Handles one key-down for w, the deepest open window; msg is a copy of a message already
// swallowed from the queue.
void OpenMenuKey(TqelPopupMenuForm* w, MSG& msg) {
    const int key = static_cast<int>(msg.wParam);
    TqelPopupMenu* menu = w->PopupMenu();
    TComponent* button = menu ? menu->GetPopupComponent() : nullptr;
    const bool menuButton = IsMenuButton(button);
    switch (key) {
    case VK_RETURN: w->ExecuteSelected(); return;
    // Escape in a submenu closes only that level; reselecting the parent's current row just marks
    // keyboard mode and sets its ignore-next-move flag, as the row is unchanged.
    case VK_ESCAPE:
        if (TqelPopupMenuForm* parent = w->ParentWindow()) {
            w->CloseAnimated();
            parent->SelectRow(parent->Selected(), true);
            return;
        }
        CloseAllMenus(true);
        if (menuButton && G().Link) G().Link->ReturnToMenuMode(button);
        return;
    // Left closes a submenu; at the root a menu button may pass focus to its neighbour, otherwise
    // selection wraps: clearing and stepping forward lands on the first row that is not a line.
    case VK_LEFT:
        if (w->ParentWindow()) {
            w->CloseAnimated();
            return;
        }
        if (menuButton && G().Link && G().Link->OpenAdjacent(button, false)) return;
        w->SelectRow(-1, true);
        w->SelectNext(1);
        return;
    // Right opens an enabled submenu; otherwise a neighbour menu, otherwise clearing and stepping
    // backward from n selects the last row that is not a line.
    case VK_RIGHT: {
        const auto rows = w->Rows();
        const int sel = w->Selected();
        if (sel >= 0 && sel < static_cast<int>(rows.size()) && rows[static_cast<size_t>(sel)]->Count() > 0 &&
            rows[static_cast<size_t>(sel)]->GetEnabled()) {
            w->OpenSubmenu(true);
            return;
        }
        if (menuButton && G().Link && G().Link->OpenAdjacent(button, true)) return;
        w->SelectRow(-1, true);
        w->SelectNext(-1);
        return;
    }
    case VK_UP: w->SelectNext(-1); return;
    case VK_DOWN: w->SelectNext(1); return;
    // The help context is read before closing, since CloseWindow resets the selection to -1; popup
    // help is chosen when the link shows its help icon or Shift is down.
    case VK_F1: {
        const int context = HelpContextOf(w);
        const bool popupHelp =
            (G().Link && G().Link->Active() && G().Link->HelpIconShown()) || GetKeyState(VK_SHIFT) < 0;
        CloseAllMenus(false);
        RestoreMenuCaret();
        if (Application) Application->HelpCommand(popupHelp ? HELP_CONTEXTPOPUP : HELP_CONTEXT, context);
        // Only this key's own follow-up goes: its character or its release, never an unrelated message.
        MSG next;
        if (PeekMessage(&next, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) && next.wParam == VK_F1)
            PeekMessage(&next, next.hwnd, next.message, next.message, PM_REMOVE);
        return;
    }
    // A lone Shift or Control press does nothing, not even a beep.
    case VK_SHIFT:
    case VK_CONTROL: return;
    default: break;
    }
    // Accelerators: the first visible row whose caption holds the key.
    for (TMenuItem* item : w->Rows()) {
        // IsAccel matches the key against the caption's hotkey; separator rows are skipped.
        if (item->IsLine() || !IsAccel(static_cast<uint32_t>(key), item->GetCaption())) continue;
        // A disabled match ends the search silently.
        if (!item->GetEnabled()) return;
        // A match with children is selected by its visible-row index, which SelectRow needs, and
        // opened with its first row selected.
        if (item->Count() > 0) {
            const auto rows = w->Rows();
            const int index = static_cast<int>(std::find(rows.begin(), rows.end(), item) - rows.begin());
            w->SelectRow(index, true);
            w->OpenSubmenu(true);
            return;
        }
        // A leaf closes every menu and restores the caret first, so its click handler runs with no
        // menu open.
        CloseAllMenus(false);
        RestoreMenuCaret();
        if (menu) menu->GetOptions()->PlaySound(menu->GetOptions()->GetSoundCommand());
        SafeClick(item);
        return;
    }
    // No row matched the key.
    MessageBeep(MB_OK);
}

// Only messages being removed from the queue are handled, so a peek that leaves a message in place
// does not act on it twice; a swallowed message is turned into WM_NULL in place, and the hook
// chain is always called.
LRESULT MenuHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && lParam) {
        try {
            MenuHookMessage(*reinterpret_cast<MSG*>(lParam));
        } catch (const std::exception& e) {
            if (Application) Application->HandleException(nullptr, e);
        }
    }
    return CallNextHookEx(G().Hook, code, wParam, lParam);
}

} // namespace

// Installs at most one hook; further calls do nothing while it exists.
void InstallMenuHook() {
    auto& g = G();
    if (!g.Hook) g.Hook = SetWindowsHookEx(WH_GETMESSAGE, THookMethod(&MenuHookProc), 0);
}

// Every menu form adds itself here in its constructor and removes itself in its destructor.
void AddMenuHookUser() {
    ++G().Users;
    InstallMenuHook();
}

// The count drops on every call; the hook goes only when no user is left.
void RemoveMenuHookUser() {
    auto& g = G();
    if (--g.Users > 0 || !g.Hook) return;
    UnhookWindowsHookEx(g.Hook);
    g.Hook = nullptr;
}

// Returns true when the message was swallowed. Nothing is done without an application, while it
// terminates, with no active window or a minimised one, or when the link reports its form
// disabled.
bool MenuHookMessage(MSG& msg) {
    auto& g = G();
    if (!Application || Application->Terminated()) return false;
    HWND active = GetActiveWindow();
    if (!active || IsIconic(active)) return false;
    if (g.Link && g.Link->FormDisabled()) return false;
    // A press outside every menu window and outside the opening toolbar button closes all menus;
    // the link hears whether that happened, and the press itself is still delivered to its target.
    if (IsMousePress(msg.message)) {
        bool closed = false;
        if (TqelPopupMenu* m = g.Active) {
            TPoint p;
            GetCursorPos(&p);
            if (!IsMenuWindow(WindowFromPoint(p)) && !PointerOverPopupComponent(m)) {
                CloseAllMenus(true);
                RestoreMenuCaret();
                closed = true;
            }
        }
        if (g.Link) g.Link->MousePress(closed);
        return false;
    }
    const bool keyMsg = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP ||
                        msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    if (!keyMsg) return false;
    // Alt+Space becomes a posted non-client press on the active window's icon area, which a
    // TqelSystemMenu on that form turns into its menu; the key message itself is swallowed.
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_SPACE) {
        PostMessage(active, WM_NCLBUTTONDOWN, HTSYSMENU, 0);
        Swallow(msg);
        return true;
    }
    // The link may take the key; when it has already cleared the message it is not cleared again.
    if (g.Link && g.Link->KeySteps(msg)) {
        if (msg.message != WM_NULL) Swallow(msg);
        return true;
    }
    // Key releases the link did not take pass through untouched.
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) return false;
    TqelPopupMenuForm* w = DeepestMenuWindow();
    if (!w) return false;
    // Swallow clears the record, so the key code is kept in a copy for OpenMenuKey.
    MSG copy = msg;
    Swallow(msg);
    OpenMenuKey(w, copy);
    return true;
}

// ---- closing ---------------------------------------------------------------------------------------------

void CloseAllMenus(bool animated) {
    // Does nothing without an active menu.
    auto& g = G();
    TqelPopupMenu* menu = g.Active;
    if (!menu) return;
    // Pending delayed system menu popups are cancelled so none opens after the close.
    for (TqelSystemMenu* s : g.SystemMenus) s->StopDelay();
    ShowMenuStatusHint("");
    TqelPopupMenuForm* root = menu->RootWindow();
    if (root) root->StopTimer();
    TComponent* button = menu->GetPopupComponent();
    const bool menuButton = IsMenuButton(button);
    // For a menu button the open windows close deepest first, each with its animation, and
    // OnMenuClose and the link are told before Active is cleared.
    if (menuButton && root) {
        // From the deepest submenu up to the root, each with its close animation (or at once).
        std::vector<TqelPopupMenuForm*> chain;
        // The chain stops at the first window that is not open.
        for (TqelPopupMenuForm* w = root; w && w->IsOpen(); w = w->ChildWindow()) chain.push_back(w);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            TqelPopupMenuForm* w = *it;
            if (animated)
                w->CloseAnimated();
            else
                w->CloseWindow();
        }
        menu->GetOnMenuClose()(nullptr);
        if (g.Link) g.Link->ButtonMenuClosed(button);
    }
    // Clearing Active ends the message loop that Popup runs for plain toolbar buttons.
    g.Active = nullptr;
    // Other menus close from the root, whose CloseWindow closes and releases its children first.
    if (root && root->IsOpen()) root->CloseWindow();
    if (MenuHintWindow()->IsHintShown()) MenuHintWindow()->HideMenuHint();
    // The link gets a second notice, with null, after Active is cleared.
    if (menuButton && g.Link) g.Link->ButtonMenuClosed(nullptr);
}

// ---- TqelFramePacer -------------------------------------------------------------------------------------

int TqelFramePacer::SleepAfter(int elapsed) {
    // A frame over its budget adds the excess to the debt and sleeps 0. With a timeout of 20:
    // elapsed 35 leaves a debt of 15; elapsed 5 pays it (spare 15) and still sleeps 0; the next
    // elapsed 5 sleeps 15.
    if (elapsed >= FTimeout) {
        FDebt += elapsed - FTimeout;
        return 0;
    }
    const int spare = FTimeout - elapsed;
    if (FDebt > 0) {
        // While a debt remains the frame runs on without sleeping; its spare time pays the debt.
        FDebt = std::max(0, FDebt - spare);
        return 0;
    }
    return spare;
}

// ---- TqelPopupMenu ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelPopupMenu, [](auto& c) {
    using C = TqelPopupMenu;
    // Published properties with their streaming defaults; ShowHint is stored only when
    // IsShowHintStored says so.
    c.Property("StatusBar", &C::GetStatusBar, &C::SetStatusBar);
    c.Property("StatusBarIndex", &C::GetStatusBarIndex, &C::SetStatusBarIndex).Default(0);
    c.Property("OldDisabledStyle", &C::GetOldDisabledStyle, &C::SetOldDisabledStyle).Default(false);
    c.Object("Options", &C::GetOptions, &C::SetOptions);
    c.Property("ShowHint", &C::GetShowHint, &C::SetShowHint).NoDefault().Stored(&C::IsShowHintStored);
    c.Property("ParentShowHint", &C::GetParentShowHint, &C::SetParentShowHint).Default(true);
    c.Object("Font", &C::GetFont, &C::SetFont).Stored(&C::IsFontStored);
    c.Property("ParentFont", &C::GetParentFont, &C::SetParentFont).Default(true);
    c.Property("SystemFont", &C::GetSystemFont, &C::SetSystemFont).Default(false);
    c.Property("TrayIconMenu", &C::GetTrayIconMenu, &C::SetTrayIconMenu).Default(false);
    c.Event("OnMenuCommand", &C::GetOnMenuCommand, &C::SetOnMenuCommand);
    c.Event("OnMenuClose", &C::GetOnMenuClose, &C::SetOnMenuClose);
})

TqelPopupMenu::TqelPopupMenu(TComponent* owner)
    : TPopupMenu(owner), FOptions(std::make_unique<TqelMenuOptions>()), FFont(std::make_unique<TFont>()) {
    // The options report changes to this menu and every font change runs FontChanged; parent
    // settings are read now and again in Loaded, once the owner's properties have been streamed.
    FOptions->SetNotifyOwner(this);
    FFont->SetOnChange(TNotifyEvent(this, &TqelPopupMenu::FontChanged));
    RegisterMenuBitmaps();
    ApplyParentSettings();
}

// An active menu being destroyed clears Active without closing windows and gives the caret back.
TqelPopupMenu::~TqelPopupMenu() {
    if (G().Active == this) {
        G().Active = nullptr;
        RestoreMenuCaret();
    }
    FFont->SetOnChange(nullptr);
    FreeAddedItems();
    // The form is unlinked on both sides before it is deleted, and left alone when it is already
    // being destroyed.
    if (FMenuForm) {
        TqelPopupMenuForm* w = FMenuForm;
        FMenuForm = nullptr;
        w->FPopupMenu = nullptr;
        if (!w->IsDestroying()) delete w;
    }
}

// Drops references to a component being freed; added items are set to null in place, and
// FreeAddedItems skips nulls.
void TqelPopupMenu::Notification(TComponent* component, TOperation operation) {
    TPopupMenu::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FStatusBar) FStatusBar = nullptr;
    if (component == static_cast<TComponent*>(FOptions->GetSoundList())) FOptions->SetSoundList(nullptr);
    if (component == FMenuForm) FMenuForm = nullptr;
    if (component == FSubstituteItem) FSubstituteItem = nullptr;
    for (auto& item : FAddedItems)
        if (item == component) item = nullptr;
}

void TqelPopupMenu::Loaded() {
    TPopupMenu::Loaded();
    ApplyParentSettings();
}

// FreeNotification makes Notification clear this pointer when the bar is freed.
void TqelPopupMenu::SetStatusBar(TStatusBar* value) {
    if (value == FStatusBar) return;
    FStatusBar = value;
    if (value) value->FreeNotification(this);
}

// An explicit value stops following the form's setting.
void TqelPopupMenu::SetShowHint(bool value) {
    FShowHint = value;
    FParentShowHint = false;
}

// Turning it on copies the form's value now; turning it off keeps the current value.
void TqelPopupMenu::SetParentShowHint(bool value) {
    FParentShowHint = value;
    if (value) ApplyParentSettings();
}

void TqelPopupMenu::SetFont(TFont* value) {
    FFont->Assign(value);
}

// ParentFont and SystemFont exclude each other: turning this on turns SystemFont off.
void TqelPopupMenu::SetParentFont(bool value) {
    FParentFont = value;
    if (value) {
        FSystemFont = false;
        ApplyParentSettings();
    }
}

// Copies the system menu font; a weight of 700 or more makes it bold, so 400 stays regular.
// Turning it on turns ParentFont off, and a final FontChanged call resizes the rows once the font
// is complete.
void TqelPopupMenu::SetSystemFont(bool value) {
    FSystemFont = value;
    if (!value) return;
    FParentFont = false;
    NONCLIENTMETRICS ncm;
    FApplyingFont = true;
    if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
        FFont->SetName(ncm.lfMenuFont.lfFaceName);
        FFont->SetHeight(ncm.lfMenuFont.lfHeight);
        TFontStyles fs;
        if (ncm.lfMenuFont.lfWeight >= 700) fs.Include(fsBold);
        FFont->SetStyle(fs);
    } else {
        FFont->SetName("MS Sans Serif");
        FFont->SetHeight(-11);
    }
    FApplyingFont = false;
    FontChanged(FFont.get());
}

// Without a form in the owner chain nothing changes.
void TqelPopupMenu::ApplyParentSettings() {
    TCustomForm* form = FormOf(GetOwner() ? dynamic_cast<TComponent*>(GetOwner()) : nullptr);
    if (FParentFont && form) {
        FApplyingFont = true;
        FFont->Assign(form->GetFont());
        FApplyingFont = false;
        FontChanged(FFont.get());
    }
    if (FParentShowHint && form) FShowHint = form->GetShowHint();
}

void TqelPopupMenu::FontChanged(TObject*) {
    if (!FApplyingFont && !IsLoading()) {
        // A font set by hand is neither the form's nor the system's.
        if (!FSystemFont || true) {
        }
    }
    // Rows grow with the font: the height of "W" plus 6 when that is larger (always for the system font).
    TBitmap probe(1, 1);
    probe.GetCanvas()->SetFont(FFont.get());
    // E.g. "W" 13 pixels high gives 19: an item height of 16 becomes 19, one of 22 stays unless
    // SystemFont is set, which makes it 19.
    const int h = probe.GetCanvas()->TextHeight("W") + 6;
    if (FOptions->GetItemHeight() < h || FSystemFont) FOptions->SetItemHeight(h);
    // An existing menu window takes the new font too.
    if (FMenuForm) FMenuForm->SetFont(FFont.get());
}

void TqelPopupMenu::SetAutoCreated(bool value) {
    FAutoCreated = value;
    TComponentStyle s = ComponentStyle();
    if (value)
        s.Include(csTransient);
    else
        s.Exclude(csTransient);
    SetComponentStyle(s);
}

// FreeNotification lets Notification clear the item when it is freed.
void TqelPopupMenu::SetSubstituteItem(TMenuItem* item) {
    if (item == FSubstituteItem) return;
    FSubstituteItem = item;
    if (item) item->FreeNotification(this);
}

// Open means being the active menu, whether or not its window is showing yet.
bool TqelPopupMenu::IsOpen() const {
    return G().Active == this;
}

// Created on first use and owned by this menu's owner; FreeNotification lets Notification clear
// the pointer.
TqelPopupMenuForm* TqelPopupMenu::MenuForm() {
    if (!FMenuForm) {
        TComponent* owner = GetOwner() ? dynamic_cast<TComponent*>(GetOwner()) : nullptr;
        FMenuForm = new TqelPopupMenuForm(owner, this);
        FMenuForm->FreeNotification(this);
    }
    return FMenuForm;
}

// The system menu style opens smartly; the toolbar style slides sideways for a vertical menu
// button and opens smartly otherwise.
TqelMenuAnimation TqelPopupMenu::GetOpenAnimation() {
    switch (FOptions->GetOpenAnimation()) {
    case qmnSysMenu: return qmnSmartt;
    case qmnToolbar:
        return G().Link && G().Link->IsVerticalMenuButton(FPopupComponent) ? qmnHSlide : qmnSmartt;
    default: return FOptions->GetOpenAnimation();
    }
}

// Both special styles close without animation.
TqelMenuAnimation TqelPopupMenu::GetCloseAnimation() {
    switch (FOptions->GetCloseAnimation()) {
    case qmnSysMenu:
    case qmnToolbar: return qmnNone;
    default: return FOptions->GetCloseAnimation();
    }
}

void TqelPopupMenu::Popup(int x, int y) {
    auto& g = G();
    TComponent* component = FPopupComponent;
    // A plain toolbar button toggles its menu.
    if (IsPlainToolbarButton(component) && g.Active == this) {
        CloseAllMenus(true);
        return;
    }
    // Only one menu is open at a time: any other is closed at once.
    if (g.Active) CloseAllMenus(false);
    g.Active = this;
    ApplyParentSettings();
    // OnPopup handlers may close this menu or open another; the code goes on only while this menu
    // is still the active one.
    DoPopup(this);
    if (g.Active != this) return;
    TqelPopupMenuForm* root = MenuForm();
    // A substitute item replaces the menu's own items as the root.
    root->SetMenuItem(FSubstituteItem ? FSubstituteItem : GetItems());
    if (TMenuItem* items = root->MenuItem())
        for (int i = 0; i < items->Count(); ++i) items->Items(i)->InitiateAction();
    if (auto* c = dynamic_cast<TControl*>(component); c && IsMenuButton(component))
        root->SetCursor(c->GetCursor());
    root->SetOpenAnimation(GetOpenAnimation());
    root->SetCloseAnimation(GetCloseAnimation());
    // A system menu opened away from the caption icon pops up instead of sliding.
    if (root->OpenAnimation() == qmnSmartt && FOptions->GetOpenAnimation() == qmnSysMenu)
        if (auto* s = dynamic_cast<TqelSystemMenu*>(this); s && !s->OpenedFromIcon())
            root->SetOpenAnimation(qmnPopup);
    ApplyMenuImages(GetOwner() ? dynamic_cast<TComponent*>(GetOwner()) : nullptr);
    root->SetEnabled(true);
    root->SetAnchor(x, y);
    // The form's destructor writes false through FAlive; this copy is checked after each call that
    // can run other code.
    auto alive = root->FAlive;
    bool opened = false;
    try {
        opened = root->OpenWindow();
    } catch (...) {
        opened = false;
    }
    if (!*alive) return;
    // A failed open shrinks the root, clears Active if it is still this menu and restores the
    // caret.
    if (!opened) {
        root->CloseWindow();
        if (g.Active == this) g.Active = nullptr;
        RestoreMenuCaret();
        return;
    }
    // Other menus return here and stay open; for a plain toolbar button, messages are pumped until
    // the menu stops being active, the application terminates or the form is destroyed, and then
    // everything is tidied.
    if (!IsPlainToolbarButton(component)) return;
    // A plain toolbar button's menu is tracked here until it closes.
    auto* button = static_cast<TqelToolbarButton*>(component);
    button->FreeNotification(this);
    while (g.Active == this && *alive && Application && !Application->Terminated())
        Application->HandleMessage();
    if (!*alive) return;
    if (root->IsOpen()) root->CloseWindow();
    if (g.Active == this) g.Active = nullptr;
    RestoreMenuCaret();
}

// The list is swapped out first, so Notification calls made while items are deleted see an empty
// list; null entries were freed elsewhere.
void TqelPopupMenu::FreeAddedItems() {
    std::vector<TMenuItem*> items;
    items.swap(FAddedItems);
    for (TMenuItem* item : items)
        if (item) delete item;
}

// Rebuilds the items from a native menu, freeing those added last time. Standard commands outside
// the visible set are skipped, the text keeps its tab-separated shortcut, the command id is stored
// as both tag and command, and the window state alone decides which commands are enabled.
void TqelPopupMenu::BuildFromNativeMenu(HMENU menu, TWindowState state, TNotifyEvent onClick) {
    FreeAddedItems();
    const int count = GetMenuItemCount(menu);
    if (count <= 0) return;
    // GetMenuDefaultItem gives -1 when the native menu has no default, which the check further
    // down excludes.
    const UINT defaultId = GetMenuDefaultItem(menu, false, GMDI_USEDISABLED);
    TComponent* owner = GetOwner() ? dynamic_cast<TComponent*>(GetOwner()) : nullptr;
    auto* sys = dynamic_cast<TqelSystemMenu*>(this);
    // Menus other than system menus show every standard command and separators.
    const TqelSysMenuItems visible =
        sys ? sys->GetVisibleItems() : TqelSysMenuItems{qmiRestore,  qmiMove,  qmiSize,    qmiMinimize,
                                                        qmiMaximize, qmiClose, qmiMDINext, qmiSeparator};
    TMenuItem* closeItem = nullptr;
    bool defaultSet = false;
    for (int i = 0; i < count; ++i) {
        const UINT flags = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        const bool separator = (flags & MF_SEPARATOR) != 0;
        const UINT id = GetMenuItemID(menu, i);
        TqelSysMenuItem kind = qmiSeparator;
        bool standard = true;
        if (!separator) switch (id) {
            case SC_RESTORE: kind = qmiRestore; break;
            case SC_MOVE: kind = qmiMove; break;
            case SC_SIZE: kind = qmiSize; break;
            case SC_MINIMIZE: kind = qmiMinimize; break;
            case SC_MAXIMIZE: kind = qmiMaximize; break;
            case SC_NEXTWINDOW: kind = qmiMDINext; break;
            case SC_CLOSE: kind = qmiClose; break;
            default: standard = false; break;
            }
        // Separators keep kind qmiSeparator with standard set, so they too vanish when
        // qmiSeparator is not in the visible set.
        if (standard && !visible.Contains(kind)) continue;
        char text[256] = {};
        // Texts longer than the 255-character buffer are cut.
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        auto* item = new TMenuItem(owner);
        FAddedItems.push_back(item);
        if (separator) {
            item->SetCaption("-");
            GetItems()->Add(item);
            continue;
        }
        std::string caption = text, shortcut;
        if (auto tab = caption.find('\t'); tab != std::string::npos) {
            shortcut = caption.substr(tab + 1);
            caption.resize(tab);
        }
        item->SetCaption(shortcut.empty() ? caption : caption + "\t" + shortcut);
        item->SetTag(static_cast<int>(id));
        item->SetCommand(static_cast<int>(id));
        // The window state decides, not the native row: an MDI child's state differs from its frame's.
        bool enabled = true;
        // E.g. when minimised, Minimize and Size are disabled while Restore, Move, Maximize and
        // Close stay enabled.
        switch (state) {
        case wsNormal: enabled = enabled && id != SC_RESTORE; break;
        case wsMaximized: enabled = enabled && id != SC_SIZE && id != SC_MOVE && id != SC_MAXIMIZE; break;
        case wsMinimized: enabled = enabled && id != SC_MINIMIZE && id != SC_SIZE; break;
        }
        item->SetEnabled(enabled);
        static const struct {
            UINT Id;
            const char* Name;
        } names[] = {{SC_RESTORE, "SYSTEMRESTORE"},   {SC_MOVE, "SYSTEMMOVE"},
                     {SC_SIZE, "SYSTEMSIZE"},         {SC_MINIMIZE, "SYSTEMMINIMIZE"},
                     {SC_MAXIMIZE, "SYSTEMMAXIMIZE"}, {SC_CLOSE, "SYSTEMCLOSE"}};
        // Standard commands get fixed names; PaintRow looks up a glyph resource from names
        // starting with "SYSTEM". A component of that name left from an earlier build is deleted
        // first, so the name is free.
        for (const auto& n : names)
            if (n.Id == id) {
                if (owner)
                    if (TComponent* old = owner->FindComponent(n.Name); old && old != item) delete old;
                item->SetName(n.Name);
            }
        if (HMENU sub = GetSubMenu(menu, i)) {
            // Native sub-menus are copied as they stand.
            const int subCount = GetMenuItemCount(sub);
            for (int j = 0; j < subCount; ++j) {
                char t[256] = {};
                GetMenuString(sub, static_cast<UINT>(j), t, sizeof t, MF_BYPOSITION);
                auto* s = new TMenuItem(owner);
                s->SetCaption((GetMenuState(sub, static_cast<UINT>(j), MF_BYPOSITION) & MF_SEPARATOR) ? "-"
                                                                                                      : t);
                s->SetTag(static_cast<int>(GetMenuItemID(sub, j)));
                s->SetOnClick(onClick);
                item->Add(s);
            }
        } else {
            item->SetOnClick(onClick);
        }
        // The native default becomes the bold row.
        if (id == defaultId && defaultId != static_cast<UINT>(-1)) {
            item->SetDefault(true);
            defaultSet = true;
        }
        if (id == SC_CLOSE) closeItem = item;
        GetItems()->Add(item);
    }
    // When no native default was kept, Close becomes the default.
    if (!defaultSet && closeItem) closeItem->SetDefault(true);
}

// ---- TqelPopupMenuForm ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelPopupMenuForm)

TqelPopupMenuForm::TqelPopupMenuForm(TComponent* owner, TqelPopupMenu* menu)
    : TCustomForm(owner), FPopupMenu(menu), FBuffer(std::make_unique<TBitmap>()) {
    // Starts borderless, stay-on-top and zero-sized; OpenWindow gives it its real size. Every form
    // counts as a hook user, so the hook stays installed while any menu form exists.
    FCreatedNew = true;
    FBorderStyle = bsNone;
    FFormStyle = fsStayOnTop;
    SetBounds(0, 0, 0, 0);
    if (menu) SetFont(menu->GetFont());
    RegisterMenuBitmaps();
    AddMenuHookUser();
    SetComponentStyle(ComponentStyle() + csTransient);
}

// The alive flag goes false first, so callers holding a copy stop. The child's back-link is
// cleared before it is deleted so its destructor leaves this form alone, and this form then
// unlinks itself from its parent and menu.
TqelPopupMenuForm::~TqelPopupMenuForm() {
    *FAlive = false;
    RemoveMenuHookUser();
    if (FChildWindow) {
        FChildWindow->FParentWindow = nullptr;
        delete FChildWindow;
        FChildWindow = nullptr;
    }
    if (FParentWindow && FParentWindow->FChildWindow == this) FParentWindow->FChildWindow = nullptr;
    if (FPopupMenu && FPopupMenu->FMenuForm == this) FPopupMenu->FMenuForm = nullptr;
}

// A plain popup that is a tool window, never activated and topmost: keyboard focus stays with the
// owner form, so menu keys arrive through the hook.
void TqelPopupMenuForm::CreateParams(TCreateParams& params) {
    TCustomForm::CreateParams(params);
    params.Style = WS_POPUP;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST;
}

// Null once the menu has gone; most layout and painting methods return early then.
TqelMenuOptions* TqelPopupMenuForm::Options() const {
    return FPopupMenu ? FPopupMenu->GetOptions() : nullptr;
}

// Row indices refer to the item's rows, so the selection is reset.
void TqelPopupMenuForm::SetMenuItem(TMenuItem* item) {
    FMenuItem = item;
    FSelected = FPrevSelected = -1;
}

TCustomForm* TqelPopupMenuForm::OwnerForm() const {
    TCustomForm* f = FormOf(GetOwner() ? dynamic_cast<TComponent*>(GetOwner()) : nullptr);
    // An MDI child's caption follows its frame's.
    while (f && f->GetFormStyle() == fsMDIChild && f->MDIFrame()) f = f->MDIFrame();
    return f;
}

// Only visible children count, and every row index in this class refers to this list, so a hidden
// item shifts the numbering of the rows after it; the list is built anew on each call.
std::vector<TMenuItem*> TqelPopupMenuForm::Rows() const {
    std::vector<TMenuItem*> rows;
    if (!FMenuItem) return rows;
    for (int i = 0; i < FMenuItem->Count(); ++i)
        if (FMenuItem->Items(i)->GetVisible()) rows.push_back(FMenuItem->Items(i));
    return rows;
}

// Out-of-range rows and a missing menu give 0.
int TqelPopupMenuForm::RowHeight(int row) {
    const auto rows = Rows();
    TqelMenuOptions* o = Options();
    if (!o || row < 0 || row >= static_cast<int>(rows.size())) return 0;
    return rows[static_cast<size_t>(row)]->IsLine() ? o->GetSeparatorHeight() : o->GetItemHeight();
}

// Top margin, each row plus the item space, then the bottom margin less one space: top 2, bottom
// 2, space 1 and three rows of 19 give 2 + 60 + 2 - 1 = 63.
int TqelPopupMenuForm::GetContentHeight() {
    TqelMenuOptions* o = Options();
    if (!o) return 0;
    const int space = o->GetMargins()->GetItemSpace();
    int h = o->GetMargins()->GetTop();
    const int n = RowCount();
    for (int i = 0; i < n; ++i) h += RowHeight(i) + space;
    h += o->GetMargins()->GetBottom() - space;
    if (o->GetFitToBackground() && !o->GetBackground()->Empty())
        h = std::max(h, o->GetBackground()->GetHeight());
    TqelMenuTitle* t = o->GetTitle();
    if (!FParentWindow && o->GetFitToTitle() && t->GetVisible()) {
        TBitmap probe(1, 1);
        probe.GetCanvas()->SetFont(t->GetFont());
        // The title runs along the window's height, so its text needs 1.1 times its width: 200
        // pixels ask for 220.
        int title = probe.GetCanvas()->TextWidth(t->GetText()) * 11 / 10;
        if (!t->GetBitmap()->Empty()) title = std::max(title, t->GetBitmap()->GetHeight());
        h = std::max(h, title);
    }
    return h;
}

// Measures the widest caption with its hotkey marker removed and the widest shortcut, in bold
// where the highlight style or the default row uses bold. Both widths are kept for PaintRow's text
// columns, so this must run before rows are painted; OpenWindow does so through FullSize.
int TqelPopupMenuForm::GetContentWidth() {
    TqelMenuOptions* o = Options();
    if (!o) return 0;
    TBitmap probe(1, 1);
    TCanvas* c = probe.GetCanvas();
    c->SetFont(GetFont());
    const TqelMenuHighlightingStyle style = o->GetStyle();
    const bool boldStyle =
        style == qhsRectangle || style == qhsBevelLowered || style == qhsBevelRaised || style == qhsUnderline;
    FWidestCaption = FWidestShortcut = 0;
    for (TMenuItem* item : Rows()) {
        if (item->IsLine()) continue;
        std::string caption, shortcut;
        SplitCaption(item, caption, shortcut);
        TFontStyles fs = GetFont()->GetStyle();
        if (boldStyle || item->GetDefault()) fs.Include(fsBold);
        c->GetFont()->SetStyle(fs);
        FWidestCaption = std::max(FWidestCaption, c->TextWidth(StripHotkey(caption)));
        FWidestShortcut = std::max(FWidestShortcut, shortcut.empty() ? 0 : c->TextWidth(shortcut));
    }
    int w = FWidestCaption + FWidestShortcut;
    // The title band adds its width only to the root window.
    if (!FParentWindow && o->GetTitle()->GetVisible()) w += o->GetTitle()->GetWidth();
    const int lr = o->GetMargins()->GetLeft() + o->GetMargins()->GetRight();
    // Fitting to the background or a minimum width subtracts the margins and frame that FullSize
    // adds back.
    if (o->GetFitToBackground() && !o->GetBackground()->Empty())
        w = std::max(w, o->GetBackground()->GetWidth() - (lr + 4));
    if (o->GetMinWidth() > 0) w = std::max(w, o->GetMinWidth() - (lr + 10));
    return w;
}

// Adds the margins and 10 to the width and 4 to the height for the frame; the result is at least
// 12×12, which is also the size without options or items.
TPoint TqelPopupMenuForm::FullSize() {
    TqelMenuOptions* o = Options();
    if (!o || !FMenuItem) return {12, 12};
    const int w = GetContentWidth() + o->GetMargins()->GetLeft() + o->GetMargins()->GetRight() + 10;
    const int h = GetContentHeight() + 4;
    return {std::max(12, w), std::max(12, h)};
}

// Sums the heights of the rows above the selection, without margins or item space, as the child
// window's vertical offset.
int TqelPopupMenuForm::GetSubmenuTop() {
    int top = 0;
    for (int i = 0; i < FSelected; ++i) top += RowHeight(i);
    return top;
}

// Rows start at the top margin plus 2 and advance by their height plus the item space: top margin
// 2, space 1 and rows of 19 put row 2 at 2 + 2 + 40 = 44. Across, they sit 3 pixels inside the
// frame, right of a left title band or left of a right one.
TRect TqelPopupMenuForm::RowRect(int row) {
    TqelMenuOptions* o = Options();
    if (!o || row < 0 || row >= RowCount()) return {};
    const int space = o->GetMargins()->GetItemSpace();
    int y = o->GetMargins()->GetTop() + 2;
    for (int i = 0; i < row; ++i) y += RowHeight(i) + space;
    int titleOffset = 0, right = FFullW;
    TqelMenuTitle* t = o->GetTitle();
    if (!FParentWindow && t->GetVisible()) {
        if (t->GetAlign() == qltLeft)
            titleOffset = t->GetWidth();
        else
            right -= t->GetWidth();
    }
    return {titleOffset + 3, y, right - 3, y + RowHeight(row)};
}

// The x range follows the current, possibly still animating, width; points below the last row or
// in the gaps between rows give -1.
int TqelPopupMenuForm::RowAt(int x, int y) {
    if (x < 0 || x >= FCurW || y < 0) return -1;
    const int n = RowCount();
    for (int i = 0; i < n; ++i) {
        const TRect r = RowRect(i);
        // The gap below a row belongs to no row.
        if (y >= r.Top && y < r.Bottom) return i;
    }
    return -1;
}

void TqelPopupMenuForm::SetAnchor(int x, int y) {
    FAnchorX = x;
    FAnchorY = y;
}

// Places the full-size window from the anchor inside the work area in four steps and sets FUpward
// and FLeftward for ApplyBounds and Paint.
void TqelPopupMenuForm::Place(int& left, int& top, int width, int height) {
    TqelPopupMenu* menu = FPopupMenu;
    TComponent* component = menu ? menu->GetPopupComponent() : nullptr;
    auto* control = dynamic_cast<TControl*>(component);
    IqelMenuBarLink* link = G().Link;
    const bool menuButton = link && component && link->IsMenuButton(component);
    const bool verticalButton = menuButton && link->IsVerticalMenuButton(component);
    auto* sys = dynamic_cast<TqelSystemMenu*>(menu);
    const TRect work = WorkAreaAt({FAnchorX, FAnchorY});
    left = FAnchorX;
    top = FAnchorY;
    FUpward = FLeftward = false;
    // 1. the right edge
    if (left + width > work.Right) {
        // A vertical menu button puts the menu left of the button; a submenu flips to the parent's
        // left side, overlapping it by 6 pixels; a root is pushed back inside the right edge.
        if (verticalButton && control)
            left = control->ClientToScreen({0, 0}).X - width;
        else if (FParentWindow) {
            left = FParentWindow->GetLeft() - width + 6;
            FLeftward = true;
        } else
            left = work.Right - width;
        if (left <= work.Left) left = work.Left + 1;
    }
    // 2. upward
    const bool minimisedSys = sys && sys->Form() && sys->Form()->GetWindowState() == wsMinimized;
    if (minimisedSys && !FParentWindow)
        FUpward = true;
    else {
        // Upward when the window doesn't fit below but does above, unless it slides sideways, or
        // when slide-up is asked and there is room: with a work area from 0 to 768, top 700 and
        // height 200, 900 > 768 and 700 ≥ 200, so it opens upward.
        FUpward = (top + height > work.Bottom && top - work.Top >= height && FOpenAnimation != qmnHSlide) ||
                  (FOpenAnimation == qmnVSlideUp && height < top - work.Top);
        // A root opened from a control stays downward when the space above is less than the
        // control's height.
        if (control && !FParentWindow && top - work.Top < control->GetHeight()) FUpward = false;
    }
    // An upward root moves above a button by its height plus 2; a system menu opened from the icon
    // moves up by the caption and frame for an MDI child, or to 3 pixels below the form's top.
    if (FUpward && !FParentWindow) {
        const bool buttonLike =
            control && !verticalButton &&
            (dynamic_cast<TqelToolbarButton*>(control) || dynamic_cast<TButton*>(control));
        if (buttonLike)
            top -= control->GetHeight() + 2;
        else if (sys && sys->OpenedFromIcon() && sys->Form() && !menuButton) {
            TCustomForm* f = sys->Form();
            if (f->GetFormStyle() == fsMDIChild && f->GetWindowState() != wsMinimized)
                top -= GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
            else if (f->GetWindowState() != wsMinimized)
                top = f->GetTop() + 3;
        }
    }
    // 3. passing the bottom without opening upward
    if (!FUpward && top + height > work.Bottom) {
        // Pinned to the bottom; a root from a horizontal menu button moves beside the button, to
        // its right or, when that overflows, to its left.
        top = work.Bottom - height;
        if (menuButton && !verticalButton && control && !FParentWindow) {
            const TPoint origin = control->ClientToScreen({0, 0});
            left = origin.X + control->GetWidth();
            if (left + width > work.Right) left = origin.X - width;
        }
    }
    // 4. the top edge
    if (top <= work.Top) top = work.Top + 1;
}

// Turns the asked style into a concrete one; random may yield popup, which the last step still
// resolves, so the order of these steps matters.
void TqelPopupMenuForm::ResolveAnimation() {
    TqelMenuAnimation a = FOpenAnimation;
    if (a == qmnSysMenu || a == qmnToolbar) a = qmnSmartt;
    if (a == qmnRandom) {
        static const TqelMenuAnimation kinds[] = {qmnVSlide, qmnHSlide, qmnPopup};
        a = kinds[Random(3)];
    }
    if (a == qmnSmartt) a = FParentWindow ? qmnHSlide : qmnVSlide;
    if (a == qmnPopup) a = FParentWindow ? qmnHSlide : qmnUnfold;
    FResolved = a;
}

// Steps are a twelfth of the size, a sixth at double speed; windows taller than 180 lose a quarter
// of the vertical step: height 240 gives 20, then 15. The horizontal step is at least the vertical
// one: unfolding 120×240 uses 15 across as well.
void TqelPopupMenuForm::ComputeSteps(int width, int height) {
    TqelMenuOptions* o = Options();
    const int div = o && o->GetDoubleSpeed() ? 6 : 12;
    FStepV = FStepH = 0;
    const bool vertical = FResolved == qmnVSlide || FResolved == qmnUnfold || FResolved == qmnVSlideUp;
    const bool horizontal = FResolved == qmnHSlide || FResolved == qmnUnfold;
    if (vertical) {
        FStepV = height / div;
        if (height > 180) FStepV -= FStepV / 4;
        if (FStepV == 0) FStepV = 1;
    }
    if (horizontal) {
        FStepH = width / div;
        if (FStepH == 0) FStepH = 1;
        FStepH = std::max(FStepH, FStepV);
    }
}

// An upward window keeps its bottom at the anchor; a leftward one keeps its right edge at the
// anchor plus the full width.
void TqelPopupMenuForm::ApplyBounds() {
    int left = FAnchorX, top = FAnchorY;
    if (FUpward) top = FAnchorY - FCurH;
    if (FLeftward) left = FAnchorX + FFullW - FCurW;
    SetBounds(left, top, FCurW, FCurH);
    if (HandleAllocated())
        SetWindowPos(GetHandle(), HWND_TOPMOST, left, top, FCurW, FCurH, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Sizes, places and shows the window, then grows it frame by frame until it would reach full size;
// the last size is set after the loop. Each step that can run other code is followed by a check of
// the alive flag and FOpen, as a handler may close or destroy the window meanwhile.
bool TqelPopupMenuForm::OpenWindow() {
    auto alive = FAlive;
    TqelMenuOptions* o = Options();
    const TPoint size = FullSize();
    FFullW = size.X;
    FFullH = size.Y;
    FSelected = FPrevSelected = -1;
    FClosing = false;
    ResolveAnimation();
    int left = 0, top = 0;
    Place(left, top, FFullW, FFullH);
    FAnchorX = left;
    FAnchorY = top;
    ComputeSteps(FFullW, FFullH);
    const bool vertical = FStepV > 0, horizontal = FStepH > 0;
    FCurW = horizontal ? 0 : FFullW;
    FCurH = vertical ? 0 : FFullH;
    // An upward window keeps its bottom at the anchor, a leftward one its right edge.
    if (FUpward) FAnchorY = top;
    if (FLeftward) FAnchorX = left;
    FOpen = true;
    FAnimating = true;
    FFrames = 0;
    FRowPaints = 0;
    HandleNeeded();
    SetVisible(true);
    ApplyBounds();
    DispatchMouseMoves();
    if (!*alive || !FOpen) return false;
    // The whole picture is painted once into the buffer; later frames only show more of it.
    FBuffer->SetSize(FFullW, FFullH);
    FTile.reset();
    PaintBuffer(true);
    // A tray menu is brought to the front so that losing activation, handled in Dispatch, closes
    // it.
    if (FPopupMenu && FPopupMenu->GetTrayIconMenu()) SetForegroundWindow(GetHandle());
    HideMenuCaret();
    if (o && (vertical || horizontal)) {
        TqelFramePacer pacer(o->GetTimeout());
        for (;;) {
            const uint32_t start = GetTickCount();
            const int nextH = vertical ? FCurH + FStepV : FCurH;
            const int nextW = horizontal ? FCurW + FStepH : FCurW;
            if ((vertical && nextH >= FFullH) || (horizontal && nextW >= FFullW)) break;
            FCurH = nextH;
            FCurW = nextW;
            ApplyBounds();
            Repaint();
            DispatchMouseMoves();
            if (!*alive || !FOpen) return false;
            ProcessPaintMessages();
            if (!*alive || !FOpen) return false;
            // The popup sound plays on the third frame, or after the loop when fewer frames ran.
            if (++FFrames == 3) o->PlaySound(o->GetSoundPopup());
            // Elapsed time runs from the start of this frame, paint and message handling included.
            const int sleep = pacer.SleepAfter(static_cast<int>(GetTickCount() - start));
            if (sleep > 0) MenuSleep(sleep);
            if (!*alive || !FOpen) return false;
        }
    }
    FCurW = FFullW;
    FCurH = FFullH;
    if (FUpward) FAnchorY += 1;
    ApplyBounds();
    FAnimating = false;
    Repaint();
    if (o && FFrames < 3) o->PlaySound(o->GetSoundPopup());
    StartTimer();
    return *alive && FOpen;
}

// Tells OnMenuClose which row was selected, resolves the close style like the opening one, shrinks
// the window without pacing or message handling, then closes it and releases a submenu window.
void TqelPopupMenuForm::CloseAnimated() {
    auto alive = FAlive;
    StopTimer();
    if (FPopupMenu) {
        const auto rows = Rows();
        TMenuItem* sel = FSelected >= 0 && FSelected < static_cast<int>(rows.size())
                             ? rows[static_cast<size_t>(FSelected)]
                             : nullptr;
        // The handler may destroy this window.
        FPopupMenu->GetOnMenuClose()(sel);
        if (!*alive) return;
    }
    TqelMenuAnimation a = FCloseAnimation;
    if (a == qmnSysMenu || a == qmnToolbar) a = qmnNone;
    if (a == qmnRandom) {
        static const TqelMenuAnimation kinds[] = {qmnVSlide, qmnHSlide, qmnPopup};
        a = kinds[Random(3)];
    }
    if (a == qmnSmartt) a = FParentWindow ? qmnHSlide : qmnVSlide;
    if (a == qmnPopup) a = FParentWindow ? qmnHSlide : qmnUnfold;
    if (TqelMenuOptions* o = Options(); o && a != qmnNone) {
        o->PlaySound(o->GetSoundClose());
        const bool vertical = a == qmnVSlide || a == qmnUnfold || a == qmnVSlideUp;
        const bool horizontal = a == qmnHSlide || a == qmnUnfold;
        // Without stored steps, a twelfth of the full size is used: a 120-pixel height shrinks by
        // 10 per frame.
        const int sv = std::max(1, FStepV ? FStepV : FFullH / 12),
                  sh = std::max(1, FStepH ? FStepH : FFullW / 12);
        FAnimating = true;
        while ((vertical && FCurH > 0) || (horizontal && FCurW > 0)) {
            if (vertical) FCurH = std::max(0, FCurH - sv);
            if (horizontal) FCurW = std::max(0, FCurW - sh);
            ApplyBounds();
            Repaint();
            if (!*alive) return;
        }
        FAnimating = false;
    }
    // CloseWindow may run other code, so the parent is read first.
    TqelPopupMenuForm* parent = FParentWindow;
    CloseWindow();
    if (!*alive) return;
    // A closed submenu window is released.
    if (parent && parent->FChildWindow == this) {
        parent->FChildWindow = nullptr;
        FParentWindow = nullptr;
        Release();
    }
}

// Closes and releases children first, then shrinks this window to zero size rather than hiding it,
// clears the selection and, after a 10 ms pause, lets the windows beneath repaint.
void TqelPopupMenuForm::CloseWindow() {
    auto alive = FAlive;
    if (FChildWindow) {
        TqelPopupMenuForm* child = FChildWindow;
        child->CloseWindow();
        FChildWindow = nullptr;
        child->FParentWindow = nullptr;
        child->Release();
    }
    StopTimer();
    FOpen = false;
    FAnimating = false;
    FCurW = FCurH = 0;
    FSelected = FPrevSelected = -1;
    if (HandleAllocated())
        SetWindowPos(GetHandle(), nullptr, GetLeft(), GetTop(), 0, 0, SWP_NOACTIVATE | SWP_NOZORDER);
    SetBounds(GetLeft(), GetTop(), 0, 0);
    if (MenuHintWindow()->IsHintShown()) MenuHintWindow()->HideMenuHint();
    MenuSleep(10);
    if (!*alive) return;
    ProcessPaintMessages();
}

// Needs a handle; restarted on each selection change, so it fires SubmenuDelay ms after the last
// one.
void TqelPopupMenuForm::StartTimer() {
    if (!HandleAllocated()) return;
    SetTimer(GetHandle(), kSubmenuTimer, static_cast<UINT>(SubmenuDelay()), nullptr);
    FTimerRunning = true;
}

void TqelPopupMenuForm::StopTimer() {
    if (FTimerRunning && HandleAllocated()) KillTimer(GetHandle(), kSubmenuTimer);
    FTimerRunning = false;
}

// Rows past the end become -1. Keyboard selection sets FIgnoreMove so the next real mouse move
// doesn't undo it; selecting the current row changes only these flags. Otherwise only the old and
// new rows are repainted and the hint goes to the status bar, or to the application when the menu
// has none.
void TqelPopupMenuForm::SelectRow(int row, bool keyboard) {
    if (row >= RowCount()) row = -1;
    FByKeyboard = keyboard;
    if (keyboard) FIgnoreMove = true;
    if (row == FSelected) return;
    StopTimer();
    ShowMenuStatusHint("");
    if (MenuHintWindow()->IsHintShown()) MenuHintWindow()->HideMenuHint();
    FPrevSelected = FSelected;
    FSelected = row;
    FSelectionChanged = true;
    if (FOpen) {
        PaintBuffer(false);
        Invalidate();
    }
    const auto rows = Rows();
    if (row >= 0) {
        const std::string& hint = rows[static_cast<size_t>(row)]->GetHint();
        if (FPopupMenu && FPopupMenu->GetStatusBar())
            ShowMenuStatusHint(hint);
        else if (Application)
            Application->SetHint(hint);
    }
    if (FOpen) StartTimer();
}

// Steps in a direction with wraparound, skipping separators: with 4 rows, row 0 and direction -1
// give ((-1 % 4) + 4) % 4 = 3. At most n tries, so a menu of separators selects nothing.
void TqelPopupMenuForm::SelectNext(int direction) {
    const auto rows = Rows();
    const int n = static_cast<int>(rows.size());
    if (n == 0) return;
    int row = FSelected;
    if (row < 0) row = direction > 0 ? -1 : n;
    for (int tries = 0; tries < n; ++tries) {
        row = ((row + direction) % n + n) % n;
        if (!rows[static_cast<size_t>(row)]->IsLine()) {
            StopTimer();
            SelectRow(row, true);
            return;
        }
    }
}

// Closes every menu when the foreground window is not the application, the hint window, a menu
// window or one of the screen's forms. Otherwise it acts once per selection change: it shows the
// row's hint and opens or closes the submenu for the row.
void TqelPopupMenuForm::SubmenuTimer() {
    auto alive = FAlive;
    StopTimer();
    if (!FOpen) return;
    // Menus close when another program's window comes to the front.
    if (HWND fg = GetForegroundWindow()) {
        bool ours = fg == (Application ? Application->Handle() : nullptr) ||
                    (G().Hint && G().Hint->HandleAllocated() && fg == G().Hint->GetHandle()) ||
                    IsMenuWindow(fg);
        for (int i = 0; !ours && Screen && i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->HandleAllocated() && Screen->Forms(i)->GetHandle() == fg) ours = true;
        if (!ours) {
            CloseAllMenus(false);
            RestoreMenuCaret();
            return;
        }
    }
    if (!FSelectionChanged) return;
    FSelectionChanged = false;
    const auto rows = Rows();
    if (FSelected < 0 || FSelected >= static_cast<int>(rows.size())) {
        if (FChildWindow) FChildWindow->CloseAnimated();
        return;
    }
    TMenuItem* item = rows[static_cast<size_t>(FSelected)];
    if (FPopupMenu && FPopupMenu->GetShowHint() && !item->GetHint().empty()) {
        if (Application) Application->CancelHint();
        MenuHintWindow()->ShowMenuHint(item->GetHint());
    }
    // A child already open for this row is kept.
    if (FChildWindow && FChildWindow->MenuItem() == item && FChildWindow->IsOpen()) return;
    if (item->GetEnabled() && item->Count() > 0)
        OpenSubmenu(false);
    else if (FChildWindow)
        FChildWindow->CloseAnimated();
    (void)alive;
}

// Replaces any open child with a new window for the selected row, sharing font, cursor and close
// style; slide-up becomes a plain slide for children. The item's click runs first, and its handler
// may close menus or change the child.
bool TqelPopupMenuForm::OpenSubmenu(bool selectFirst) {
    auto alive = FAlive;
    if (FChildWindow) {
        FChildWindow->CloseAnimated();
        if (!*alive) return false;
    }
    ProcessPaintMessages();
    const auto rows = Rows();
    if (FSelected < 0 || FSelected >= static_cast<int>(rows.size())) return false;
    TMenuItem* item = rows[static_cast<size_t>(FSelected)];
    if (!item->GetEnabled() || item->Count() == 0) return false;
    auto* child =
        new TqelPopupMenuForm(GetOwner() ? dynamic_cast<TComponent*>(GetOwner()) : nullptr, FPopupMenu);
    child->FParentWindow = this;
    FChildWindow = child;
    child->SetFont(GetFont());
    child->SetCursor(GetCursor());
    child->FOpenAnimation = FOpenAnimation == qmnVSlideUp ? qmnVSlide : FOpenAnimation;
    child->FCloseAnimation = FCloseAnimation;
    child->SetMenuItem(item);
    for (int i = 0; i < item->Count(); ++i) item->Items(i)->InitiateAction();
    SafeClick(item);
    if (!*alive || FChildWindow != child) return false;
    // The child's anchor lies 7 pixels inside this window's right edge, at the selected row's
    // offset.
    const TPoint at = ClientToScreen({GetWidth() - 7, GetSubmenuTop()});
    child->SetAnchor(at.X, at.Y);
    auto childAlive = child->FAlive;
    bool ok = false;
    try {
        ok = child->OpenWindow();
    } catch (...) {
        ok = false;
    }
    if (!*alive || !*childAlive) return false;
    // A failed open shrinks, unlinks and releases the child.
    if (!ok) {
        child->CloseWindow();
        if (FChildWindow == child) FChildWindow = nullptr;
        child->Release();
        return false;
    }
    // Opened by keyboard, the child starts with its first selectable row.
    if (selectFirst) child->SelectNext(1);
    return true;
}

// Ignored while animating, closing or closed. An open child means focus goes back to the owner
// form; a row with children opens its submenu. A leaf closes all menus at once, keeps the owner's
// caption active, restores the caret, plays the sound and raises OnMenuCommand before the click.
void TqelPopupMenuForm::ExecuteSelected() {
    if (FAnimating || FClosing || !FOpen) return;
    if (FChildWindow && FChildWindow->IsOpen()) {
        if (TCustomForm* f = OwnerForm(); f && f->CanFocus()) f->SetFocus();
        return;
    }
    const auto rows = Rows();
    if (FSelected < 0 || FSelected >= static_cast<int>(rows.size())) return;
    TMenuItem* item = rows[static_cast<size_t>(FSelected)];
    if (item->Count() > 0) {
        OpenSubmenu(true);
        return;
    }
    if (!item->GetEnabled() || item->IsLine()) return;
    TqelPopupMenu* menu = FPopupMenu;
    StopTimer();
    // FClosing makes calls that arrive during the close do nothing.
    FClosing = true;
    CloseAllMenus(false);
    if (TCustomForm* f = OwnerForm(); f && f->HandleAllocated())
        SendMessage(f->GetHandle(), WM_NCACTIVATE, 1, 0);
    RestoreMenuCaret();
    if (menu) {
        menu->GetOptions()->PlaySound(menu->GetOptions()->GetSoundCommand());
        menu->GetOnMenuCommand()(item);
    }
    SafeClick(item);
}

void TqelPopupMenuForm::MouseMove(TShiftState shift, int x, int y) {
    TCustomForm::MouseMove(shift, x, y);
    if (!FOpen || FAnimating) return;
    // Jitter under MenuMouseMoved's limits is ignored.
    if (!MenuMouseMoved(ClientToScreen({x, y}))) return;
    // The first real move after a keyboard selection is consumed.
    if (FIgnoreMove) {
        FIgnoreMove = false;
        return;
    }
    const int row = RowAt(x, y);
    if (row != FSelected) SelectRow(row, false);
}

// A press hides the bubble hint and keeps the window on top without moving or activating it.
void TqelPopupMenuForm::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomForm::MouseDown(button, shift, x, y);
    if (MenuHintWindow()->IsHintShown()) MenuHintWindow()->HideMenuHint();
    if (HandleAllocated())
        SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Only a left release over a row acts: it selects the row if needed and executes it; releasing
// over a gap or outside does nothing.
void TqelPopupMenuForm::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomForm::MouseUp(button, shift, x, y);
    if (button != mbLeft || !FOpen) return;
    const int row = RowAt(x, y);
    if (row < 0) return;
    if (row != FSelected) SelectRow(row, false);
    ExecuteSelected();
}

void TqelPopupMenuForm::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_MOUSEACTIVATE:
        // A click never activates a menu window; the owner form is activated instead.
        if (TCustomForm* f = OwnerForm(); f && f->HandleAllocated() && !f->Active()) f->SetFocus();
        m.Result = MA_NOACTIVATE;
        return;
    // When the window is activated the owner keeps an active caption; a tray menu that loses
    // activation closes everything unless one of its submenus is open.
    case WM_ACTIVATE:
        if (LOWORD(m.WParam) != WA_INACTIVE) {
            if (TCustomForm* f = OwnerForm(); f && f->HandleAllocated())
                SendMessage(f->GetHandle(), WM_NCACTIVATE, 1, 0);
        } else if (FPopupMenu && FPopupMenu->GetTrayIconMenu() && !(FChildWindow && FChildWindow->IsOpen())) {
            CloseAllMenus(false);
        }
        m.Result = 0;
        return;
    case WM_SETFOCUS:
        // Focus that reaches the window during animation goes back to the owner form.
        if (FAnimating)
            if (TCustomForm* f = OwnerForm(); f && f->CanFocus()) f->SetFocus();
        m.Result = 0;
        return;
    case WM_TIMER:
        if (m.WParam == kSubmenuTimer) {
            SubmenuTimer();
            return;
        }
        break;
    // When the pointer leaves, the selection is cleared unless the row leads to a submenu, so the
    // path to an open child stays highlighted.
    case CM_MOUSELEAVE:
        if (FOpen && !FAnimating) {
            const auto rows = Rows();
            const bool hasSub = FSelected >= 0 && FSelected < static_cast<int>(rows.size()) &&
                                rows[static_cast<size_t>(FSelected)]->Count() > 0;
            if (!hasSub && FSelected >= 0) SelectRow(-1, false);
            ShowMenuStatusHint("");
            if (MenuHintWindow()->IsHintShown()) MenuHintWindow()->HideMenuHint();
        }
        break;
    // Erasing is skipped: Paint covers the whole window from the buffer.
    case WM_ERASEBKGND: m.Result = 1; return;
    default: break;
    }
    TCustomForm::Dispatch(m);
}

// ---- painting ----------------------------------------------------------------------------------------

void TqelPopupMenuForm::Paint() {
    if (FBuffer->Empty()) return;
    // An upward window shows the bottom of its picture while it grows, a leftward one the right part.
    const int sx = FLeftward ? FFullW - FCurW : 0;
    // Once the animation ends the window is full size, so it shows from the top; while an upward
    // window grows, a 200-pixel picture shown at 50 pixels starts at y 150.
    const int sy = FUpward && FAnimating ? FFullH - FCurH : 0;
    BitBlt(Canvas()->GetHandle(), 0, 0, FCurW, FCurH, FBuffer->GetCanvas()->GetHandle(), sx, sy, SRCCOPY);
}

// Repeats the background across the area beside the title band and keeps the result in FTile until
// OpenWindow resets it; PaintBackground calls it only for a non-empty picture.
void TqelPopupMenuForm::BuildTile() {
    TqelMenuOptions* o = Options();
    TBitmap* pic = o->GetBackground();
    int titleW = 0;
    if (!FParentWindow && o->GetTitle()->GetVisible()) titleW = o->GetTitle()->GetWidth();
    const int w = std::max(1, FFullW - titleW - 3), h = std::max(1, FFullH);
    FTile = std::make_unique<TBitmap>(w, h);
    const int pw = pic->GetWidth(), ph = pic->GetHeight();
    for (int y = 0; y < h; y += ph)
        for (int x = 0; x < w; x += pw)
            BitBlt(FTile->GetCanvas()->GetHandle(), x, y, pw, ph, pic->GetCanvas()->GetHandle(), 0, 0,
                   SRCCOPY);
}

// Drawing is clipped to the area, so painting one row leaves its neighbours alone; SaveDC and
// RestoreDC undo the clip. The picture is tiled or drawn once, cut to fit inside the frame.
void TqelPopupMenuForm::PaintBackground(TCanvas* c, const TRect& area) {
    TqelMenuOptions* o = Options();
    TBitmap* pic = o->GetBackground();
    if (pic->Empty()) return;
    int titleOffset = 0, right = FFullW;
    TqelMenuTitle* t = o->GetTitle();
    if (!FParentWindow && t->GetVisible()) {
        if (t->GetAlign() == qltLeft)
            titleOffset = t->GetWidth();
        else
            right -= t->GetWidth();
    }
    HDC dc = c->GetHandle();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area.Left, area.Top, area.Right, area.Bottom);
    if (o->GetBackTiled()) {
        if (!FTile) BuildTile();
        BitBlt(dc, titleOffset + 3, 3, FTile->GetWidth(), FTile->GetHeight(), FTile->GetCanvas()->GetHandle(),
               0, 0, SRCCOPY);
    } else {
        const int w = std::min(right - titleOffset - 6, pic->GetWidth());
        const int h = std::min(FFullH - 6, pic->GetHeight());
        BitBlt(dc, titleOffset + 3, 3, w, h, pic->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    }
    RestoreDC(dc, saved);
}

// Paints the title band in its own bitmap and copies it 2 pixels inside the frame on the title's
// side.
void TqelPopupMenuForm::PaintTitle(TCanvas* c) {
    TqelMenuTitle* t = Options()->GetTitle();
    const int bw = t->GetWidth();
    const int h = FFullH - 4;
    if (bw <= 0 || h <= 0) return;
    TBitmap band(bw, h);
    TCanvas* bc = band.GetCanvas();
    const int32_t cb = ColorToRGB(t->GetColorBegin()), ce = ColorToRGB(t->GetColorEnd());
    if (cb == ce) {
        bc->GetBrush()->SetColor(static_cast<TColor>(cb));
        bc->FillRect({0, 0, bw, h});
    } else {
        auto channel = [](int32_t c, int shift) { return (c >> shift) & 0xFF; };
        // 236 horizontal bands from ColorEnd at the top toward ColorBegin at the bottom; band i
        // uses end + round(i × (begin - end) / 236) per channel, so band 0 is the end colour. With
        // h 472 each band is 2 pixels high.
        for (int i = 0; i < 236; ++i) {
            const int y0 = RoundHalfEven(static_cast<long double>(i) * h / 236);
            const int y1 = RoundHalfEven(static_cast<long double>(i + 1) * h / 236);
            int rgb = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int e = channel(ce, shift), b = channel(cb, shift);
                const int v = e + RoundHalfEven(static_cast<long double>(i) * (b - e) / 236);
                rgb |= std::clamp(v, 0, 255) << shift;
            }
            bc->GetBrush()->SetColor(static_cast<TColor>(rgb));
            bc->FillRect({0, y0, bw, y1});
        }
    }
    if (!t->GetBitmap()->Empty()) {
        TBitmap* b = t->GetBitmap();
        // The picture is centred across; along the band it sits at the bottom, at the top when
        // right-justified, in the middle when centred.
        const int x = (bw - b->GetWidth()) / 2;
        int y = h - b->GetHeight();
        if (t->GetAlignment() == taRightJustify) y = 0;
        if (t->GetAlignment() == taCenter) y = (h - b->GetHeight()) / 2;
        bc->Draw(x, y, b);
    }
    if (!t->GetText().empty()) {
        bc->SetFont(t->GetFont());
        const int tw = bc->TextWidth(t->GetText()), th = bc->TextHeight(t->GetText());
        // Text is rotated 90 or 270 degrees; along is its position on the band, 10 from the bottom
        // by default.
        int along = h - 10;
        if (t->GetAlignment() == taRightJustify) along = tw + 30;
        if (t->GetAlignment() == taCenter) along = (h + tw) / 2 + 10;
        int x = 0, y = 0;
        if (t->GetDirection()) {
            x = (bw - th) / 2 - 2;
            y = along;
            bc->GetFont()->SetOrientation(900);
        } else {
            x = (bw + th) / 2 + 2;
            y = h - along;
            bc->GetFont()->SetOrientation(2700);
        }
        bc->GetBrush()->SetStyle(bsClear);
        bc->TextOut(x, y, t->GetText());
        bc->GetBrush()->SetStyle(bsSolid);
    }
    const int left = t->GetAlign() == qltLeft ? 2 : FFullW - bw - 2;
    BitBlt(c->GetHandle(), left, 2, bw, h, bc->GetHandle(), 0, 0, SRCCOPY);
}

// A full paint draws the fill, title, background, frame and all rows; otherwise only the old and
// new selected rows are repainted.
void TqelPopupMenuForm::PaintBuffer(bool full) {
    TqelMenuOptions* o = Options();
    if (!o || FBuffer->Empty()) return;
    TCanvas* c = FBuffer->GetCanvas();
    c->SetFont(GetFont());
    const auto rows = Rows();
    if (full) {
        c->GetBrush()->SetColor(o->GetColors()->GetMenu());
        c->FillRect({0, 0, FFullW, FFullH});
        if (!FParentWindow && o->GetTitle()->GetVisible()) PaintTitle(c);
        PaintBackground(c, {0, 0, FFullW, FFullH});
        TRect r{0, 0, FFullW, FFullH};
        DrawEdge(c->GetHandle(), &r, EDGE_RAISED, BF_RECT);
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) PaintRow(c, i, RowRect(i).Top);
    } else {
        for (int row : {FPrevSelected, FSelected})
            if (row >= 0 && row < static_cast<int>(rows.size())) PaintRow(c, row, RowRect(row).Top);
    }
}

// Lays out an h×h check cell at the left, the caption at the left margin or h + 5, whichever is
// larger, and the shortcut after the widest caption. A disabled row shows as selected only when
// the selection came from the keyboard.
void TqelPopupMenuForm::PaintRow(TCanvas* c, int row, int y) {
    ++FRowPaints;
    TqelMenuOptions* o = Options();
    TqelMenuColors* colors = o->GetColors();
    const auto rows = Rows();
    TMenuItem* item = rows[static_cast<size_t>(row)];
    const int h = RowHeight(row);
    const TRect rr = RowRect(row);
    const int titleOffset = rr.Left - 3, right = rr.Right + 3;
    HDC dc = c->GetHandle();
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(colors->GetMenu());
    c->FillRect({titleOffset + 3, y, right - 3, y + h});
    const bool last = row == static_cast<int>(rows.size()) - 1;
    // The background also covers the item space below each row but the last.
    PaintBackground(c, {titleOffset + 3, y, right - 3, y + h + (last ? 0 : o->GetMargins()->GetItemSpace())});
    if (item->IsLine()) {
        c->GetPen()->SetColor(colors->GetLine());
        c->MoveTo(titleOffset + 4, y + 3);
        c->LineTo(right - 4, y + 3);
        c->GetPen()->SetColor(colors->GetLineShadow());
        c->MoveTo(titleOffset + 4, y + 4);
        c->LineTo(right - 4, y + 4);
        return;
    }
    const bool enabled = item->GetEnabled();
    const bool selected = row == FSelected && (enabled || FByKeyboard);
    const TqelMenuHighlightingStyle style = o->GetStyle();

    // The row's picture: the image list's, the item's bitmap, the row's native pictures, a system glyph.
    std::unique_ptr<TBitmap> owned;
    TBitmap* image = nullptr;
    TMenu* parentMenu = item->GetParentMenu();
    TCustomImageList* images = parentMenu ? parentMenu->GetImages() : nullptr;
    if (images && item->GetImageIndex() >= 0 && item->GetImageIndex() < images->Count()) {
        owned = std::make_unique<TBitmap>(images->GetWidth(), images->GetHeight());
        TColor back = images->GetBkColor() == clNone ? GetColor() : images->GetBkColor();
        owned->GetCanvas()->GetBrush()->SetColor(back);
        owned->GetCanvas()->FillRect({0, 0, images->GetWidth(), images->GetHeight()});
        images->Draw(owned->GetCanvas(), 0, 0, item->GetImageIndex(), true);
        image = owned.get();
    } else if (item->HasBitmap()) {
        image = item->GetBitmap();
    } else {
        HBITMAP unchecked = nullptr, checked = nullptr;
        GetMenuItemBitmaps(item, &unchecked, &checked);
        HBITMAP pick = item->GetChecked() && checked ? checked : unchecked;
        if (pick) {
            owned = std::make_unique<TBitmap>();
            owned->SetHandle(pick);
            image = owned.get();
        } else if (item->GetName().rfind("SYSTEM", 0) == 0) {
            owned = ResourceBitmap("QELM_" + item->GetName());
            if (!owned) owned = ResourceBitmap("QELM_" + item->GetCaption());
            image = owned.get();
        }
    }
    const bool hasMark = image || item->GetChecked();

    if (selected) {
        // With a picture or check the highlight starts after the check cell.
        TRect hl{titleOffset + (hasMark ? h + 4 : 3), y, right - 3, y + h};
        switch (style) {
        case qhsDefault:
            c->GetBrush()->SetColor(colors->GetHighlight());
            c->FillRect(hl);
            break;
        case qhsRectangle: DrawEdge(dc, &hl, EDGE_ETCHED, BF_RECT); break;
        case qhsBevelLowered: DrawEdge(dc, &hl, BDR_SUNKENOUTER, BF_RECT); break;
        case qhsBevelRaised: DrawEdge(dc, &hl, BDR_RAISEDINNER, BF_RECT); break;
        default: break;
        }
    }

    // Check cell and picture.
    TRect cell{titleOffset + 3, y, titleOffset + h + 3, y + h};
    TBitmap* mark = image;
    std::unique_ptr<TBitmap> markOwned;
    // A checked row gets a sunken cell, plain when selected and checkered otherwise, and a check
    // or radio glyph when it has no picture.
    if (item->GetChecked()) {
        TRect edge = cell;
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
        const TRect inside{cell.Left + 1, cell.Top + 1, cell.Right - 2, cell.Bottom - 1};
        if (selected) {
            c->GetBrush()->SetColor(colors->GetMenu());
            c->FillRect(inside);
        } else {
            TBitmap* checker = CheckerBitmap();
            for (int yy = inside.Top; yy < inside.Bottom; ++yy)
                for (int xx = inside.Left; xx < inside.Right; ++xx)
                    c->SetPixel(xx, yy, checker->GetCanvas()->GetPixel(xx & 7, yy & 7));
        }
        if (!mark) {
            markOwned = ResourceBitmap(item->GetRadioItem() ? "QELM_RADIOITEM" : "QELM_CHECKMARK");
            mark = markOwned.get();
        }
    } else if (image && selected) {
        TRect edge = cell;
        DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    }
    if (mark) {
        const int mx = titleOffset + (h - mark->GetWidth()) / 2 + 3;
        const int my = y + (h - mark->GetHeight()) / 2;
        DrawMenuGlyph(c, mark, mx, my, !enabled, FPopupMenu && FPopupMenu->GetOldDisabledStyle());
    }

    // Caption and shortcut.
    std::string caption, shortcut;
    SplitCaption(item, caption, shortcut);
    // E.g. a left margin of 20 and rows 19 high put the caption at 24.
    const int cx = titleOffset + std::max(o->GetMargins()->GetLeft(), h + 5);
    UINT format = DT_NOCLIP | DT_VCENTER | DT_SINGLELINE;
    if (o->GetAlignment() == qtaRightJustify) format |= DT_RIGHT;
    if (o->GetAlignment() == qtaCenter) format |= DT_CENTER;
    TFontStyles fs = GetFont()->GetStyle();
    if (item->GetDefault()) fs.Include(fsBold);
    int dx = 0, dy = 0;
    if (selected) {
        if (style == qhsRectangle || style == qhsUnderline || style == qhsBevelLowered ||
            style == qhsBevelRaised)
            fs.Include(fsBold);
        if (style == qhsUnderline) fs.Include(fsUnderline);
        // Lowered bevels move the text one pixel down and right, raised ones one up and left.
        if (style == qhsBevelLowered) dx = dy = 1;
        if (style == qhsBevelRaised) dx = dy = -1;
    }
    c->GetFont()->SetStyle(fs);
    SetBkMode(dc, TRANSPARENT);
    auto text = [&](int ox, int oy, TColor color) {
        SetTextColor(dc, ColorToRGB(color));
        TRect r{cx + ox, y + oy, cx + ox + FWidestCaption, y + oy + h};
        DrawText(dc, caption, &r, format);
        if (!shortcut.empty()) {
            TRect s{FWidestCaption + titleOffset + o->GetMargins()->GetLeft() + 10 + ox, y + oy,
                    right - 3 + ox, y + oy + h};
            DrawText(dc, shortcut, &s, DT_NOCLIP | DT_VCENTER | DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
        }
    };
    // DrawText draws with the DC's font: the canvas selects its (restyled) font first.
    c->RequiredState({csHandleValid, csFontValid});
    // Disabled text is embossed: a shadow one pixel down-right under the text; the shadow style
    // draws the text two pixels up-left of its shadow.
    if (!enabled) {
        text(1, 1, colors->GetDisabledShadow());
        text(0, 0, colors->GetDisabledText());
    } else if (selected && style == qhsShadow) {
        text(0, 0, colors->GetMenuShadow());
        text(-2, -2, colors->GetHighlight());
    } else if (selected) {
        text(dx, dy, style == qhsDefault ? colors->GetHighlightText() : colors->GetHighlight());
    } else {
        text(0, 0, colors->GetMenuText());
    }
    // The canvas font returns to the window's style for the next row.
    c->GetFont()->SetStyle(GetFont()->GetStyle());

    // Submenu arrow.
    if (item->Count() > 0) {
        TColor color = colors->GetDisabledText();
        if (selected)
            color = style == qhsDefault ? colors->GetHighlightText() : colors->GetHighlight();
        else if (enabled)
            color = colors->GetMenuText();
        auto triangle = [&](int ox, int oy, TColor col) {
            c->GetPen()->SetColor(col);
            c->GetBrush()->SetColor(col);
            // A triangle 6 pixels tall and 3 wide, 14 pixels from the right edge, embossed like
            // the text when disabled.
            c->Polygon({{right - 14 + ox, y + 6 + oy},
                        {right - 14 + ox, y + 12 + oy},
                        {right - 11 + ox, y + 9 + oy}});
        };
        if (!enabled && !selected) triangle(1, 1, colors->GetDisabledShadow());
        triangle(0, 0, color);
    }
}

// ---- TqelMenuHintWindow --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelMenuHintWindow)

TqelMenuHintWindow::TqelMenuHintWindow(TComponent* owner) : THintWindow(owner) {
    SetComponentStyle(ComponentStyle() + csTransient);
}

TqelMenuHintWindow::~TqelMenuHintWindow() {
    if (G().Hint == this) G().Hint = nullptr;
}

// Uses the short hint, the part before '|', split at "\r", "\r\n" or "&#13;": "One&#13;Two|long"
// gives "One" and "Two". The box is the widest line plus 6 by 5 plus each line's height plus 1,
// placed 25 below the pointer, moved left or up when it overflows, and hidden after the
// application's hint pause.
void TqelMenuHintWindow::ShowMenuHint(const std::string& hint) {
    FLines.clear();
    std::string s = hint;
    if (auto bar = s.find('|'); bar != std::string::npos) s.resize(bar);
    size_t start = 0;
    for (size_t i = 0; i <= s.size();) {
        if (i == s.size() || s[i] == '\r' || s.compare(i, 5, "&#13;") == 0) {
            FLines.push_back(s.substr(start, i - start));
            if (i == s.size()) break;
            i += s[i] == '\r' ? (i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1) : 5;
            start = i;
            continue;
        }
        ++i;
    }
    TBitmap probe(1, 1);
    probe.GetCanvas()->SetFont(GetFont());
    int w = 0, h = 5;
    for (const std::string& line : FLines) {
        w = std::max(w, probe.GetCanvas()->TextWidth(line));
        h += probe.GetCanvas()->TextHeight(line.empty() ? "W" : line) + 1;
    }
    w += 6;
    TPoint p;
    GetCursorPos(&p);
    const TRect work = WorkAreaAt(p);
    int x = p.X, y = p.Y + 25;
    if (x + w > work.Right) x -= w + 10;
    if (y + h > work.Bottom) y -= h + 35;
    x = std::max(x, work.Left + 1);
    y = std::max(y, work.Top + 1);
    SetColor(clInfoBk);
    ActivateHint({x, y, x + w, y + h}, hint);
    if (HandleAllocated() && Application)
        SetTimer(GetHandle(), kHintHideTimer, static_cast<UINT>(Application->GetHintHidePause()), nullptr);
}

// Stops the auto-hide timer and drops the window handle.
void TqelMenuHintWindow::HideMenuHint() {
    if (HandleAllocated()) KillTimer(GetHandle(), kHintHideTimer);
    ReleaseHandle();
}

void TqelMenuHintWindow::Dispatch(TMessage& m) {
    if (m.Msg == WM_TIMER && m.WParam == kHintHideTimer) {
        HideMenuHint();
        return;
    }
    THintWindow::Dispatch(m);
}

void TqelMenuHintWindow::Paint() {
    TCanvas* c = Canvas();
    c->GetBrush()->SetColor(clInfoBk);
    c->FillRect(GetClientRect());
    c->GetFont()->Assign(GetFont());
    c->GetFont()->SetColor(clInfoText);
    c->RequiredState({csHandleValid, csFontValid});
    HDC dc = c->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(clInfoText));
    int y = 2;
    for (const std::string& line : FLines) {
        TRect r{2, y, GetClientWidth() - 2, y + 100};
        DrawText(dc, line, &r, DT_NOPREFIX | DT_LEFT | DT_NOCLIP);
        // Lines advance by the same height plus 1 that ShowMenuHint measured; empty lines take the
        // height of "W".
        y += c->TextHeight(line.empty() ? "W" : line) + 1;
    }
}

// ---- TqelSystemMenu ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSystemMenu, [](auto& c) {
    using C = TqelSystemMenu;
    // VisibleItems defaults to every standard command and separators.
    c.Property("Enabled", &C::GetEnabled, &C::SetEnabled).Default(true);
    c.Property("VisibleItems", &C::GetVisibleItems, &C::SetVisibleItems)
        .Default(TqelSysMenuItems{qmiRestore, qmiMove, qmiSize, qmiMinimize, qmiMaximize, qmiClose,
                                  qmiMDINext, qmiSeparator});
    c.Event("OnShow", &C::GetOnShow, &C::SetOnShow);
})

TqelSystemMenu::TqelSystemMenu(TComponent* owner) : TqelPopupMenu(owner) {
    // The owner chain must reach a form or construction throws; the open animation defaults to the
    // system menu style, and the menu joins the global list used by OfForm and CloseAllMenus.
    FForm = FormOf(owner);
    if (!FForm) throw EComponentError("This component must be owned by a TForm");
    FOptions->SetOpenAnimation(qmnSysMenu);
    FOptions->SetOpenAnimationDefault(qmnSysMenu);
    G().SystemMenus.push_back(this);
}

TqelSystemMenu::~TqelSystemMenu() {
    // A form that is being destroyed frees its components after its own parts are gone: nothing of
    // the form is touched then.
    if (FForm && FForm->IsDestroying()) {
        FForm = nullptr;
        FDelayTimer = 0;
        FHooked = false;
    }
    // The timer and handler are removed only while the form is usable; the reset above turns both
    // calls into no-ops otherwise.
    StopDelay();
    RemoveHandler();
    auto& list = G().SystemMenus;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Finds a menu owned by the form itself or by a non-form component the form owns.
TqelSystemMenu* TqelSystemMenu::OfForm(TCustomForm* form) {
    for (TqelSystemMenu* s : G().SystemMenus) {
        auto* owner = s->GetOwner() ? dynamic_cast<TComponent*>(s->GetOwner()) : nullptr;
        if (owner == form) return s;
        if (owner && owner->GetOwner() == form && !dynamic_cast<TCustomForm*>(owner)) return s;
    }
    return nullptr;
}

// The form's window procedure is replaced only at run time, not while designing.
void TqelSystemMenu::Loaded() {
    TqelPopupMenu::Loaded();
    if (!IsDesigning()) InstallHandler();
}

void TqelSystemMenu::InstallHandler() {
    if (FHooked || !FForm) return;
    // Through the control's WindowProc: the replacement survives the window being made again.
    FSavedWndProc = FForm->GetWindowProc();
    FForm->SetWindowProc(TWindowProc(this, &TqelSystemMenu::FormWndProc));
    FHooked = true;
}

void TqelSystemMenu::RemoveHandler() {
    // Puts back the saved procedure only while this menu's own is still installed, so a later
    // replacement stays in place.
    if (!FHooked || !FForm) return;
    if (FForm->GetWindowProc() == TWindowProc(this, &TqelSystemMenu::FormWndProc))
        FForm->SetWindowProc(FSavedWndProc);
    FHooked = false;
}

// The delay timer is handled here; other messages go to HandleFormMessage while the menu is
// enabled, and those it doesn't consume go on to the saved procedure or the form's own.
void TqelSystemMenu::FormWndProc(TMessage& m) {
    if (m.Msg == WM_TIMER && m.WParam == kDelayTimer && !FForm->IsDestroying()) {
        DelayElapsed();
        return;
    }
    // While the form is being destroyed its messages only pass through: its parts may be gone.
    if (FEnabled && !FForm->IsDestroying() && !IsDestroying() && HandleFormMessage(m)) return;
    if (FSavedWndProc)
        FSavedWndProc(m);
    else
        FForm->WndProc(m);
}

void TqelSystemMenu::StopDelay() {
    if (FDelayTimer && FForm && FForm->HandleAllocated()) KillTimer(FForm->GetHandle(), kDelayTimer);
    FDelayTimer = 0;
}

// Opens only if the form is still minimised, so a double click that restored it in the meantime
// opens nothing.
void TqelSystemMenu::DelayElapsed() {
    StopDelay();
    if (FForm && FForm->GetWindowState() == wsMinimized) PopupSystemMenu();
}

// Returns true when the message is consumed. A caption press counts one posted press and posts an
// icon press and release; that icon press comes back and is consumed by the first branch, while
// the caption press itself goes on to the form.
bool TqelSystemMenu::HandleFormMessage(TMessage& m) {
    const bool minimised = FForm->GetWindowState() == wsMinimized;
    switch (m.Msg) {
    case WM_NCLBUTTONDOWN:
        if (FPostedPresses > 0 && m.WParam == HTSYSMENU) {
            --FPostedPresses;
            return true;
        }
        CloseAllMenus(false);
        if (m.WParam == HTCAPTION) {
            ++FPostedPresses;
            PostMessage(FForm->GetHandle(), WM_NCLBUTTONDOWN, HTSYSMENU, m.LParam);
            PostMessage(FForm->GetHandle(), WM_NCLBUTTONUP, HTNOWHERE, m.LParam);
            return false;
        }
        // An icon press on a minimised form waits for the delay, letting a double click restore it
        // first; otherwise the menu opens at once.
        if (m.WParam == HTSYSMENU) {
            if (minimised)
                PopupDelayed(0, 0, true);
            else
                PopupAt(0, 0, true);
            return true;
        }
        return false;
    // A caption release on a minimised form opens the menu; icon releases are consumed.
    case WM_NCLBUTTONUP:
        if (m.WParam == HTCAPTION && minimised) {
            PopupAt(0, 0, true);
            return true;
        }
        return m.WParam == HTSYSMENU;
    // Right presses on the caption or icon are consumed; their release opens the menu at the
    // cursor, except on a minimised MDI child.
    case WM_NCRBUTTONDOWN: return m.WParam == HTCAPTION || m.WParam == HTSYSMENU;
    case WM_NCLBUTTONDBLCLK:
        CloseAllMenus(false);
        if (minimised) FForm->SetWindowState(wsNormal);
        // The default handling then treats it as a caption double click rather than an icon one.
        m.WParam = HTCAPTION;
        return false;
    case WM_NCRBUTTONUP:
        if (m.WParam == HTCAPTION || m.WParam == HTSYSMENU) {
            if (!(minimised && FForm->GetFormStyle() == fsMDIChild)) {
                TPoint p;
                GetCursorPos(&p);
                PopupAt(p.X, p.Y, false);
            }
            return true;
        }
        return false;
    case WM_SYSCOMMAND:
        // Alt+Space arrives as SC_KEYMENU with a space in LParam; the low four bits of the command
        // are masked off.
        if ((m.WParam & 0xFFF0) == SC_KEYMENU && m.LParam == ' ') {
            PopupAt(0, 0, true);
            return true;
        }
        return false;
    default: return false;
    }
}

// Remembers the request and starts the delay timer on the form's window; FDelayTimer holds
// SetTimer's result, nonzero while it runs.
void TqelSystemMenu::PopupDelayed(int x, int y, bool fromIcon) {
    FRequestX = x;
    FRequestY = y;
    FFromIcon = fromIcon;
    StopDelay();
    if (FForm->HandleAllocated())
        FDelayTimer = SetTimer(FForm->GetHandle(), kDelayTimer, qelSubmenuDelay, nullptr);
}

// Ignored while any menu is open. From the icon, a minimised form opens at its window's top-left,
// any other at its client origin one pixel up.
void TqelSystemMenu::PopupAt(int x, int y, bool fromIcon) {
    if (G().Active) return;
    FFromIcon = fromIcon;
    if (fromIcon) {
        if (FForm->GetWindowState() == wsMinimized) {
            TRect r;
            GetWindowRect(FForm->GetHandle(), &r);
            x = r.Left;
            y = r.Top;
        } else {
            const TPoint origin = FForm->ClientToScreen({0, 0});
            x = origin.X;
            y = origin.Y - 1;
        }
    }
    FRequestX = x;
    FRequestY = y;
    PopupSystemMenu();
}

// The native system menu is copied anew on each popup; the form is the popup component only when
// opened from the icon of a form that isn't minimised, and OnShow can change the items before they
// appear.
void TqelSystemMenu::PopupSystemMenu() {
    if (G().Active || !FForm || !FForm->HandleAllocated()) return;
    HMENU native = GetSystemMenu(FForm->GetHandle(), false);
    BuildFromNativeMenu(native, FForm->GetWindowState(), TNotifyEvent(this, &TqelSystemMenu::ItemClick));
    SetPopupComponent(FFromIcon && FForm->GetWindowState() != wsMinimized ? FForm : nullptr);
    FOnShow(this);
    Popup(FRequestX, FRequestY);
}

TqelMenuAnimation TqelSystemMenu::GetOpenAnimation() {
    // Opened away from the icon, e.g. by a right click, the system menu pops up instead of
    // sliding.
    if (FOptions->GetOpenAnimation() == qmnSysMenu && !FFromIcon) return qmnPopup;
    return TqelPopupMenu::GetOpenAnimation();
}

// The tag holds the native command id; posting WM_SYSCOMMAND queues it, so the form runs the
// command after the click handler has returned.
void TqelSystemMenu::ItemClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (item && FForm && FForm->HandleAllocated())
        PostMessage(FForm->GetHandle(), WM_SYSCOMMAND, static_cast<WPARAM>(item->GetTag()), 0);
}

} // namespace qel
