/*
 * Shows the top-level items of a main menu as buttons on a dockable toolbar and opens each item's
 * sub-items as a popup under its button. Process-wide state in TBarGlobals ties every toolbar to
 * the menus' get-message hook through TBarLink. That link turns Alt, F10, arrow and accelerator
 * keys into keyboard navigation along whichever bar belongs to the active window. Rebuild creates
 * one button per visible item, group by group, and merges in the active MDI child's menu.
 * LayoutMDIButtons adds the maximized child's system, minimize, restore and close controls. Two
 * Windows hooks are installed on first need and removed with the last toolbar: one grays bars of
 * inactive forms, the other closes menus and schedules MDI checks.
 */
#include "toolbars/menu_toolbar.h"

#include <algorithm>

#include "platform/controls/comctrls.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/menuhandles.h"
#include "platform/core/exceptions.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/color.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/imagelist.h"
#include "platform/windows/messages.h"
#include "platform/windows/winuser.h"
#include "resources/wave_sound.h"
#include "toolbars/tool_window_publish.h"

namespace qel {

// ---- process-wide state -----------------------------------------------------------------------------

namespace {

// Hot is the button drawn raised during keyboard navigation and Last is where an Alt release
// resumes. AltConsumed stops the release of an already used Alt from entering navigation.
// SwitchPending and SwitchBar carry a move to another button across the menu close it caused. The
// hook handles are shared by all toolbars.
struct TBarGlobals {
    std::vector<TqelMenuToolbar*> Toolbars;
    TqelMenuToolbarButton* Hot = nullptr;
    TqelMenuToolbarButton* Last = nullptr;
    bool AltConsumed = false;
    bool SwitchPending = false;
    TqelMenuToolbar* SwitchBar = nullptr;
    HHOOK CallWndHook = nullptr;
    HHOOK CbtHook = nullptr;
};

// Built on first call, so every toolbar and the hooks see one instance.
TBarGlobals& B() {
    static TBarGlobals g;
    return g;
}

// Keeps track of whether a component still exists across a call that may free it.
class TWatch : public TComponent {
public:
    // Registers for the target's free notification so that Notification learns of its destruction.
    explicit TWatch(TComponent* target) : TComponent(nullptr), FTarget(target) {
        if (target) target->FreeNotification(this);
    }
    // Unregisters only while the target still exists; after its removal FTarget is already null.
    ~TWatch() override {
        if (FTarget) FTarget->RemoveFreeNotification(this);
    }
    bool Alive() const { return FTarget != nullptr; }

protected:
    // On removal of the watched component FTarget becomes null, which is what Alive reports.
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove && c == FTarget) FTarget = nullptr;
    }

private:
    TComponent* FTarget;
};

// Accepts the key codes from the digit 0 through the letter Z.
bool IsLetterOrDigit(WPARAM key) {
    return key >= 48 && key <= 90;
}

TqelMenuToolbarButton* AsMenuButton(TComponent* c) {
    return dynamic_cast<TqelMenuToolbarButton*>(c);
}

// Clears the global hot and last pointers so they never refer to a freed or detached button.
void ForgetButton(TqelMenuToolbarButton* b) {
    auto& g = B();
    if (g.Hot == b) g.Hot = nullptr;
    if (g.Last == b) g.Last = nullptr;
}

// The link of the menus' get-message hook to the toolbars.
class TBarLink : public IqelMenuBarLink {
public:
    // True when the bar of the active window belongs to a disabled form.
    bool FormDisabled() override {
        TqelMenuToolbar* bar = TqelMenuToolbar::Active();
        return bar && bar->Form() && !bar->Form()->GetEnabled();
    }
    // A press that closed a menu resets AltConsumed so the next Alt release can start navigation
    // again; while a popup is still open nothing else happens.
    void MousePress(bool closedMenu) override {
        if (closedMenu) B().AltConsumed = false;
        TqelMenuToolbar* bar = TqelMenuToolbar::Active();
        if (!bar || ActivePopupMenu()) return;
        if (TqelMenuToolbarButton* hot = bar->HotButton()) {
            // A press elsewhere ends keyboard navigation.
            bar->SetHot(nullptr);
            bar->LeaveMenuMode();
            RestoreMenuCaret();
            (void)hot;
        }
    }
    bool KeySteps(MSG& msg) override;
    bool IsMenuButton(TComponent* c) override { return AsMenuButton(c) != nullptr; }
    // True only for a menu button whose bar sits on a vertical dock.
    bool IsVerticalMenuButton(TComponent* c) override {
        auto* b = AsMenuButton(c);
        TqelMenuToolbar* bar = b ? b->Toolbar() : nullptr;
        return bar && bar->GetDockedTo() && bar->GetDockedTo()->DockType() == qdtVertical;
    }
    // Moves an open menu to the neighbouring button that has a popup, wrapping at the ends. It
    // returns false when no other such button exists, so the caller keeps its own handling.
    bool OpenAdjacent(TComponent* c, bool next) override {
        auto* b = AsMenuButton(c);
        TqelMenuToolbar* bar = b ? b->Toolbar() : nullptr;
        if (!bar) return false;
        TqelMenuToolbarButton* to = bar->Adjacent(b, next, true);
        if (!to || to == b) return false;
        CloseAllMenus(false);
        to->MenuClick(true);
        return true;
    }
    // Puts the bar back into keyboard navigation with this button raised.
    void ReturnToMenuMode(TComponent* c) override {
        auto* b = AsMenuButton(c);
        TqelMenuToolbar* bar = b ? b->Toolbar() : nullptr;
        if (!bar) return;
        bar->SetHot(b);
        bar->EnterMenuMode();
    }
    // Keeps the button hot while its bar is still in menu mode and records it as Last so
    // navigation resumes there.
    void ButtonMenuClosed(TComponent* c) override {
        if (!c) return;
        if (auto* b = AsMenuButton(c)) {
            b->SetMenuDown(false);
            if (B().Hot == b && !(b->Toolbar() && b->Toolbar()->MenuMode())) B().Hot = nullptr;
            B().Last = b;
            b->Invalidate();
        }
    }
    // index is written only when an active bar exists; otherwise it stays as the caller left it.
    TStatusBar* StatusBar(int& index) override {
        TqelMenuToolbar* bar = TqelMenuToolbar::Active();
        if (!bar) return nullptr;
        index = bar->GetStatusBarIndex();
        return bar->GetStatusBar();
    }
    // A native menu command may have changed the MDI child, so the bar rechecks it.
    void NativeCommand() override {
        if (TqelMenuToolbar* bar = TqelMenuToolbar::Active()) bar->CheckMDIState();
    }
    bool HelpIconShown() override {
        TqelMenuToolbar* bar = TqelMenuToolbar::Active();
        return bar && bar->Form() && bar->Form()->GetBorderIcons().Contains(biHelp);
    }
    bool Active() override { return TqelMenuToolbar::Active() != nullptr; }
};

TBarLink& Link() {
    static TBarLink link;
    return link;
}

// Builds a shortcut from the low byte of wParam plus the modifiers; Shift and Ctrl are read from
// the key state, where a negative value means held down, and Alt from the message's lParam.
TShortCut ShortCutOf(const MSG& msg) {
    TShortCut s = static_cast<TShortCut>(msg.wParam & 0xFF);
    if (GetKeyState(VK_SHIFT) < 0) s |= scShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= scCtrl;
    if (msg.lParam & KF_ALTDOWN_BIT) s |= scAlt;
    return s;
}

// Returns true when the message is consumed. The order of the steps matters: shortcuts run before
// any Alt handling, and a menu key press must cancel navigation before its release is looked at.
bool TBarLink::KeySteps(MSG& msg) {
    auto& g = B();
    TqelMenuToolbar* bar = TqelMenuToolbar::Active();
    if (!bar) return false;
    TCustomForm* form = bar->Form();
    const bool formEnabled = form && form->GetEnabled();
    const UINT m = msg.message;
    const WPARAM key = msg.wParam;
    const bool press = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    // Most steps below hold back while a popup is open, since keys then belong to the menu.
    const bool menuOpen = ActivePopupMenu() != nullptr;
    // 2. Alt+minus: the active MDI child's system menu.
    if (m == WM_SYSKEYDOWN && (key == VK_OEM_MINUS || key == VK_SUBTRACT) && form &&
        form->GetFormStyle() == fsMDIForm && form->ActiveMDIChild() &&
        form->ActiveMDIChild()->HandleAllocated()) {
        // A non-client button press on the system-menu hit area opens the child's system menu; it
        // is posted so that the child handles it after this hook returns.
        PostMessage(form->ActiveMDIChild()->GetHandle(), WM_NCLBUTTONDOWN, HTSYSMENU, 0);
        return true;
    }
    // 3. shortcut keys
    if (press && formEnabled && !menuOpen && key != VK_MENU && key != VK_SHIFT && key != VK_CONTROL) {
        if (bar->RunShortCut(ShortCutOf(msg))) return true;
    }
    // 4. Alt or F10 pressed: leave keyboard navigation.
    const bool altOrF10Down =
        (m == WM_SYSKEYDOWN && (key == VK_MENU || key == VK_F10)) || (m == WM_KEYDOWN && key == VK_F10);
    // A press of Alt or F10 while navigating or with a menu open cancels both. AltConsumed is set
    // so that the matching release does not start navigation again.
    if (altOrF10Down && formEnabled && (bar->HotButton() || menuOpen)) {
        CloseAllMenus(true);
        if (g.Last) {
            g.Last->SetMenuDown(false);
            g.Last->Invalidate();
        }
        bar->SetHot(nullptr);
        if (form->CanFocus()) form->SetFocus();
        RestoreMenuCaret();
        bar->LeaveMenuMode();
        g.AltConsumed = true;
        return true;
    }
    // 5. Alt or F10 released: enter keyboard navigation.
    const bool altOrF10Up =
        (m == WM_SYSKEYUP && (key == VK_MENU || key == VK_F10)) || (m == WM_KEYUP && key == VK_F10);
    // The release is not consumed (returns false), so normal processing of the key continues.
    if (altOrF10Up && formEnabled) {
        if (!g.AltConsumed && !menuOpen) {
            // Resumes at the last used button if it is on this bar, else at the first button that
            // is not the MDI system button.
            TqelMenuToolbarButton* b = g.Last && g.Last->Toolbar() == bar ? g.Last : nullptr;
            if (!b)
                for (TqelMenuToolbarButton* c : bar->MenuButtons())
                    if (!c->IsMDISystemButton()) {
                        b = c;
                        break;
                    }
            if (b && bar->HotButton() != b) {
                bar->SetHot(b);
                bar->EnterMenuMode();
                HideMenuCaret();
            }
        }
        // Reset on every release so each Alt press is judged on its own.
        g.AltConsumed = false;
        return false;
    }
    // 6. Alt+letter opens the menu of the button it names.
    if (m == WM_SYSKEYDOWN && IsLetterOrDigit(key) && formEnabled) {
        // With a menu open, the menu handles the accelerator itself.
        if (menuOpen) return false;
        for (TqelMenuToolbarButton* b : bar->MenuButtons()) {
            // Disabled buttons and separator captions "-" never match an accelerator.
            if (!b->GetEnabled() || b->GetCaption() == "-" ||
                !IsAccel(static_cast<uint32_t>(key), b->GetCaption()))
                continue;
            bar->SetHot(nullptr);
            bar->LeaveMenuMode();
            b->MenuClick(true);
            g.AltConsumed = true;
            return true;
        }
        return false;
    }
    // From here on only key-down messages are handled.
    if (!press) return false;
    // 7. any key press; keyboard navigation along the bar.
    g.AltConsumed = false;
    TqelMenuToolbarButton* hot = bar->HotButton();
    // Plain keys navigate only in menu mode with a hot button on this bar and no popup open.
    if (!bar->MenuMode() || !hot || menuOpen) return false;
    switch (key) {
    // Enter, Space, Up and Down open the hot button's menu with its first row selected.
    case VK_RETURN:
    case VK_SPACE:
    case VK_UP:
    case VK_DOWN:
        bar->LeaveMenuMode();
        bar->SetHot(nullptr);
        hot->MenuClick(true);
        return true;
    // Escape ends navigation but remembers the button in Last so the next Alt resumes on it.
    case VK_ESCAPE:
        bar->LeaveMenuMode();
        RestoreMenuCaret();
        bar->SetHot(nullptr);
        g.Last = hot;
        return true;
    case VK_LEFT:
    case VK_RIGHT:
        // Left and Right wrap around the bar; the target need not have a drop-down.
        if (TqelMenuToolbarButton* to = bar->Adjacent(hot, key == VK_RIGHT, false)) bar->SetHot(to);
        return true;
    // Modifier presses are swallowed so they do not end navigation.
    case VK_SHIFT:
    case VK_CONTROL: return true;
    // Any other key tries the buttons' accelerators without Alt and beeps when none matches; the
    // key is consumed either way.
    default:
        for (TqelMenuToolbarButton* b : bar->MenuButtons())
            if (b->GetEnabled() && IsAccel(static_cast<uint32_t>(key), b->GetCaption())) {
                bar->LeaveMenuMode();
                bar->SetHot(nullptr);
                b->MenuClick(true);
                return true;
            }
        MessageBeep(MB_OK);
        return true;
    }
}

// Watches messages sent to windows and grays a bar when its form is deactivated, the application
// loses activation or the form is disabled.
LRESULT CallWndHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && lParam && Application && !Application->Terminated()) {
        const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        try {
            // Iterates a copy because SetGrayed processes paint messages, during which the list of
            // toolbars may change.
            for (TqelMenuToolbar* bar : std::vector<TqelMenuToolbar*>(B().Toolbars)) {
                TCustomForm* f = bar->Form();
                if (!f || !f->HandleAllocated() || f->GetHandle() != cwp->hwnd) continue;
                // For WM_ACTIVATE the low word of wParam is the activation state; WA_INACTIVE
                // means the form lost activation.
                if (cwp->message == WM_ACTIVATE) bar->SetGrayed(LOWORD(cwp->wParam) == WA_INACTIVE);
                if (cwp->message == WM_ACTIVATEAPP) bar->SetGrayed(cwp->wParam == 0);
                if (cwp->message == WM_ENABLE) bar->SetGrayed(cwp->wParam == 0);
            }
        } catch (const std::exception& e) {
            // Exceptions go to the application's handler instead of leaving the hook callback.
            Application->HandleException(nullptr, e);
        }
    }
    // Every call is passed on to the next hook, handled or not.
    return CallNextHookEx(B().CallWndHook, code, wParam, lParam);
}

// Closes open menus when a window starts moving or sizing. Minimize, maximize, destruction and
// focus changes post an MDI check to the active bar, so the check runs after the change has
// finished.
LRESULT CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (Application && !Application->Terminated()) {
        if (code == HCBT_MOVESIZE) CloseAllMenus(false);
        if (code == HCBT_MINMAX || code == HCBT_DESTROYWND || code == HCBT_SETFOCUS)
            if (TqelMenuToolbar* bar = TqelMenuToolbar::Active(); bar && bar->HandleAllocated())
                PostMessage(bar->GetHandle(), QM_MENUBAR_MDICHECK, 0, 0);
    }
    return CallNextHookEx(B().CbtHook, code, wParam, lParam);
}

} // namespace

// Drops all keyboard-navigation state and takes every registered bar out of menu mode.
void TqelMenuToolbar::ResetKeyboardState() {
    auto& g = B();
    g.Hot = g.Last = nullptr;
    g.AltConsumed = g.SwitchPending = false;
    g.SwitchBar = nullptr;
    for (TqelMenuToolbar* bar : g.Toolbars) bar->FMenuMode = false;
}

TqelMenuToolbarButton* LastMenuButton() {
    return B().Last;
}

bool AltConsumed() {
    return B().AltConsumed;
}

// ---- TqelMenuToolbarButton --------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelMenuToolbarButton)

TqelMenuToolbarButton::TqelMenuToolbarButton(TComponent* owner) : TqelToolbarButton(owner) {
    // Transient marks the button as created by the bar at runtime rather than designed.
    SetComponentStyle(ComponentStyle() + csTransient);
    FDropdownArrow = false;
    FAllowAllUp = true;
}

// Clears the global pointers first, then deletes an auto-created popup, closing it beforehand if
// it is showing. A popup that was assigned from outside is left alone.
TqelMenuToolbarButton::~TqelMenuToolbarButton() {
    ForgetButton(this);
    if (TPopupMenu* m = GetDropdownMenu()) {
        auto* p = dynamic_cast<TqelPopupMenu*>(m);
        if (p && p->GetAutoCreated()) {
            if (p->IsOpen()) CloseAllMenus(false);
            SetDropdownMenu(nullptr);
            delete p;
        }
    }
}

// Null when the button has no parent or its parent is not a menu toolbar, for example after it was
// detached by a rebuild.
TqelMenuToolbar* TqelMenuToolbarButton::Toolbar() const {
    return dynamic_cast<TqelMenuToolbar*>(FParent);
}

// Moves the free notification to the new item so FItem is cleared if that item is destroyed.
void TqelMenuToolbarButton::SetMenuItem(TMenuItem* item) {
    if (item == FItem) return;
    if (FItem) FItem->RemoveFreeNotification(this);
    FItem = item;
    if (item) item->FreeNotification(this);
}

void TqelMenuToolbarButton::Notification(TComponent* component, TOperation operation) {
    TqelToolbarButton::Notification(component, operation);
    if (operation == opRemove && component == FItem) FItem = nullptr;
}

// Marks both cached face bitmaps stale; Paint redraws them on next use.
void TqelMenuToolbarButton::ClearCache() {
    FFaceValid = FTurnedValid = false;
}

// Repaints only on an actual change.
void TqelMenuToolbarButton::SetMenuDown(bool v) {
    if (v == FMenuDown) return;
    FMenuDown = v;
    Invalidate();
}

// Font, colour, text and enabled changes invalidate the cached faces before the base class handles
// the message.
void TqelMenuToolbarButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_TEXTCHANGED:
    case CM_SYSCOLORCHANGE: ClearCache(); break;
    case CM_MOUSEENTER:
        // Entering a disabled menu button counts as a mouse move over it.
        if (!GetEnabled()) {
            TPoint p;
            GetCursorPos(&p);
            const TPoint at = ScreenToClient(p);
            MouseMove({}, at.X, at.Y);
        }
        break;
    default: break;
    }
    TqelToolbarButton::Dispatch(m);
}

// Sizes the button from its caption and glyph, ignoring the requested size. Example: text 40 wide
// and 13 high, glyph 16 high, office bar size: across = 13 + 6 = 19 and along = 40 + 16 + 10 = 66,
// giving 66x19 on a horizontal dock and 19x66 on a vertical one.
void TqelMenuToolbarButton::SetBounds(int left, int top, int width, int height) {
    TqelMenuToolbar* bar = Toolbar();
    if (bar && !FMDISystem) {
        TBitmap probe(1, 1);
        probe.GetCanvas()->SetFont(GetFont());
        const std::string text = StripHotkey(GetCaption());
        const int tw = probe.GetCanvas()->TextWidth(text);
        // An empty caption is measured as "W" so the button keeps the height of a text row.
        const int th = probe.GetCanvas()->TextHeight(text.empty() ? "W" : text);
        const int gh = GetGlyph() && !GetGlyph()->Empty() ? GetGlyph()->GetHeight() : 0;
        const int across = th + (bar->GetBarSize() == qmsTallrow ? 8 : 6);
        const int along = tw + gh + 10;
        TqelDock* dock = bar->GetDockedTo();
        if (dock && dock->DockType() == qdtVertical) {
            width = across;
            height = along;
        } else {
            width = along;
            height = across;
            // Docked horizontally, buttons sit at the top edge of the bar.
            if (dock) top = 0;
        }
    } else if (bar && FMDISystem) {
        TqelDock* dock = bar->GetDockedTo();
        const bool horizontal = !dock || dock->DockType() != qdtVertical;
        // The MDI system button gets a fixed size, turned by its dock's direction.
        width = horizontal ? 20 : 19;
        height = horizontal ? 19 : 20;
    }
    // The cache is cleared only when the size really changes, so repeated layout passes keep the
    // drawn faces.
    if (width != FWidth || height != FHeight) ClearCache();
    TqelToolbarButton::SetBounds(left, top, width, height);
}

// Always draws the face lying flat, with the long side as width. For a vertical button it then
// turns that face into FTurned, and Paint copies whichever bitmap matches the orientation.
void TqelMenuToolbarButton::DrawFace() {
    const bool vertical = FHeight > FWidth;
    const int w = vertical ? FHeight : FWidth, h = vertical ? FWidth : FHeight;
    if (!FFace) FFace = std::make_unique<TBitmap>();
    FFace->SetSize(std::max(1, w), std::max(1, h));
    TCanvas* c = FFace->GetCanvas();
    c->GetBrush()->SetColor(GetColor());
    c->FillRect({0, 0, w, h});
    int textLeft = 0;
    if (TBitmap* glyph = GetGlyph(); glyph && !glyph->Empty()) {
        const int gx = FMDISystem ? 2 : 6;
        const int gy = h / 2 - 7;
        DrawMenuGlyph(c, glyph, gx, gy, !GetEnabled(), GetOldDisabledStyle());
        // The caption is centred in the space to the right of the glyph.
        textLeft = gx + glyph->GetWidth();
    }
    if (!GetCaption().empty()) {
        c->SetFont(GetFont());
        c->RequiredState({csHandleValid, csFontValid});
        HDC dc = c->GetHandle();
        SetBkMode(dc, TRANSPARENT);
        TRect r{textLeft, 0, w, h};
        const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        // A disabled caption is embossed: a highlight copy one pixel down and right, then the
        // shadow-coloured text at the original place.
        if (!GetEnabled()) {
            TRect s = r;
            s.Left += 1;
            s.Right += 1;
            s.Top += 1;
            s.Bottom += 1;
            SetTextColor(dc, ColorToRGB(clBtnHighlight));
            DrawText(dc, GetCaption(), &s, format);
            SetTextColor(dc, ColorToRGB(clBtnShadow));
        } else {
            SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
        }
        DrawText(dc, GetCaption(), &r, format);
    }
    FFaceValid = true;
    // FFacePaints counts redraws; FTurned is marked stale until the turn below is done.
    ++FFacePaints;
    FTurnedValid = false;
    if (vertical) {
        // Turned by 90 degrees: source (x, y) goes to (height - y - 1, x); background pixels stay out.
        if (!FTurned) FTurned = std::make_unique<TBitmap>();
        FTurned->SetSize(FWidth, FHeight);
        TCanvas* t = FTurned->GetCanvas();
        t->GetBrush()->SetColor(GetColor());
        t->FillRect({0, 0, FWidth, FHeight});
        const uint32_t back = static_cast<uint32_t>(ColorToRGB(GetColor()));
        // Swaps red and blue so the COLORREF background matches the 0x00RRGGBB layout of the scan
        // lines.
        const uint32_t backSurface = ((back & 0xFF) << 16) | (back & 0xFF00) | ((back >> 16) & 0xFF);
        for (int y = 0; y < h; ++y) {
            const auto* row = static_cast<const uint32_t*>(FFace->ScanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint32_t p = row[x] & 0xFFFFFF;
                // Background pixels are skipped because FTurned was already filled with that
                // colour.
                if (p == backSurface) continue;
                // Example with a 66x19 face: pixel (0, 0) lands at (18, 0) and pixel (65, 18) at
                // (0, 65) in the 19x66 turned bitmap.
                const int tx = h - y - 1, ty = x;
                if (tx >= 0 && tx < FWidth && ty < FHeight)
                    static_cast<uint32_t*>(FTurned->ScanLine(ty))[tx] = p;
            }
        }
        FTurnedValid = true;
    }
}

// Does nothing while the bar rebuilds, since buttons may then be half set up. In menu mode with no
// hot button, the button named Last becomes hot again when it paints.
void TqelMenuToolbarButton::Paint() {
    TqelMenuToolbar* bar = Toolbar();
    if (bar && bar->FRebuilding) return;
    auto& g = B();
    if (bar && bar->MenuMode() && Application && Application->Active() && !g.Hot && g.Last == this)
        g.Hot = this;
    const bool vertical = FHeight > FWidth;
    // A vertical button also needs a valid turned face, not only the flat one.
    if (!FFaceValid || (vertical && !FTurnedValid)) DrawFace();
    TBitmap* face = vertical ? FTurned.get() : FFace.get();
    TCanvas* c = Canvas();
    const bool pressed = FMenuDown;
    if (GetOpaque()) {
        c->GetBrush()->SetColor(GetColor());
        c->FillRect({0, 0, FWidth, FHeight});
    }
    if (face) {
        // A pressed face is drawn one pixel down and right to look sunken.
        const int off = pressed ? 1 : 0;
        BitBlt(c->GetHandle(), off, off, FWidth - off, FHeight - off, face->GetCanvas()->GetHandle(), 0, 0,
               SRCCOPY);
    }
    TRect r{0, 0, FWidth, FHeight};
    // The raised hover edge is drawn on hot, hovered or design-time buttons, but never on the MDI
    // system button.
    const bool hot = (g.Hot == this || FHovered || IsDesigning()) && !FMDISystem;
    if (pressed)
        DrawEdge(c->GetHandle(), &r, BDR_SUNKENOUTER, BF_RECT);
    else if (hot)
        DrawEdge(c->GetHandle(), &r, BDR_RAISEDINNER, BF_RECT);
}

// Releases mouse capture so the popup can take the mouse, and clears the popup's row selection so
// the menu opens with no row selected.
void TqelMenuToolbarButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !GetEnabled()) return;
    if (GetMouseCapture()) SetMouseCapture(false);
    if (auto* p = dynamic_cast<TqelPopupMenu*>(GetDropdownMenu()); p && p->RootWindow())
        p->RootWindow()->SelectRow(-1, false);
    MenuClick(false);
}

void TqelMenuToolbarButton::Click() {
    // Alt+accelerator reaches the button as a click: its menu opens with the first row selected.
    MenuClick(true);
}

// Adds nothing to the base class; opening happens on mouse down.
void TqelMenuToolbarButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
}

// Continues only when MenuMouseMoved accepts the move. If another button's menu is open, the first
// move over this button closes it and sets SwitchPending. The next move, on the same active bar,
// opens this button's menu or, if disabled, only shows its hint.
void TqelMenuToolbarButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    auto& g = B();
    TqelMenuToolbar* bar = Toolbar();
    if (!bar) return;
    if (!MenuMouseMoved(ClientToScreen({x, y}))) return;
    if (g.SwitchPending) {
        if (g.SwitchBar == TqelMenuToolbar::Active() && g.SwitchBar == bar) {
            g.SwitchPending = false;
            if (GetEnabled()) {
                if (auto* p = dynamic_cast<TqelPopupMenu*>(GetDropdownMenu()); p && p->RootWindow())
                    p->RootWindow()->SelectRow(-1, false);
                MenuClick(false);
            } else {
                ShowMenuStatusHint(GetHint());
            }
            return;
        }
        // A pending switch that arrives on another bar is dropped.
        g.SwitchPending = false;
    }
    TqelPopupMenu* open = ActivePopupMenu();
    if (!FMenuDown && GetDropdownMenu() && open && AsMenuButton(open->GetPopupComponent()) &&
        open->GetPopupComponent() != this) {
        CloseAllMenus(true);
        g.SwitchPending = true;
        g.SwitchBar = TqelMenuToolbar::Active();
        return;
    }
    if (bar->GetStatusBar()) ShowMenuStatusHint(GetHint());
    g.Last = this;
}

// Opens, closes or runs the button's item. selectFirst selects the menu's first row, as keyboard
// opening does.
void TqelMenuToolbarButton::MenuClick(bool selectFirst) {
    auto& g = B();
    TqelMenuToolbar* bar = Toolbar();
    // Checked after each call that can free this button (closing menus, the item's click, the
    // popup's loop); returning then avoids touching freed members.
    auto alive = FAlive;
    if (bar) bar->LeaveMenuMode();
    auto* popup = dynamic_cast<TqelPopupMenu*>(GetDropdownMenu());
    // 2. the button's own menu is open: a click closes it.
    if ((FMenuDown || FMDISystem) && popup && popup->IsOpen()) {
        CloseAllMenus(true);
        if (!*alive) return;
        SetMenuDown(false);
        if (bar) bar->SetHot(this);
        RestoreMenuCaret();
        return;
    }
    // Any other open menu closes before this one runs.
    CloseAllMenus(true);
    if (!*alive) return;
    if (bar) bar->SetHot(nullptr);
    g.Last = this;
    // 4. the item's click first (the application may update the sub-items, or rebuild the bar).
    FInClick = true;
    if (FItem)
        SafeClick(FItem);
    else if (GetOnClick())
        GetOnClick()(this);
    if (!*alive) return;
    FInClick = false;
    // The bar's clean-up frees a detached button later; nothing of the bar should be touched from
    // it now.
    if (FFreeAfterClick) return; // taken off the bar by a rebuild; freed at the next one
    // Read again because the item's click may have changed the drop-down.
    popup = dynamic_cast<TqelPopupMenu*>(GetDropdownMenu());
    TqelMenuOptions* options = bar ? bar->GetOptions() : nullptr;
    // 5. no drop-down
    if (!GetDropdownMenu()) {
        RestoreMenuCaret();
        if (bar) bar->SetHot(nullptr);
        if (options) options->PlaySound(options->GetSoundCommand());
        Invalidate();
        return;
    }
    SetMenuDown(true);
    Repaint();
    // With a drop-down that is not a TqelPopupMenu, the button stays down but no popup is opened
    // here.
    if (!popup) {
        RestoreMenuCaret();
        return;
    }
    // 7. the menu takes the toolbar's settings and opens under the button (beside it on side docks).
    popup->SetPopupComponent(this);
    if (bar) {
        popup->GetOptions()->Assign(bar->GetOptions());
        popup->SetFont(bar->GetFont());
        popup->SetStatusBar(bar->GetStatusBar());
        popup->SetStatusBarIndex(bar->GetStatusBarIndex());
        popup->SetOldDisabledStyle(bar->GetOldDisabledStyle());
        popup->SetOnPopup(bar->GetOnPopup());
        popup->SetOnMenuCommand(bar->GetOnMenuCommand());
        popup->SetOnMenuClose(bar->GetOnMenuClose());
    }
    // The popup opens below the button by default.
    TPoint at = ClientToScreen({0, FHeight});
    if (bar) {
        TqelDock* dock = bar->GetDockedTo();
        const bool side = dock && (dock->GetPosition() == qdpLeft || dock->GetPosition() == qdpRight);
        // A floating bar at least two buttons tall and narrower than this button's right edge plus
        // one button width opens the menu beside the button instead.
        const bool floatingBeside = !dock && bar->GetClientHeight() >= 2 * FHeight &&
                                    FTop + FHeight + 25 < bar->GetHeight() &&
                                    bar->GetWidth() < FLeft + 2 * FWidth;
        if (side || floatingBeside) at = ClientToScreen({FWidth, 0});
    }
    if (FMDISystem) {
        // Pending paints are processed first so the pressed system button shows before its menu
        // takes over.
        ProcessPaintMessages();
        if (auto* sys = dynamic_cast<TqelSystemMenu*>(popup)) {
            sys->PopupAt(at.X, at.Y, false);
        } else {
            popup->Popup(at.X, at.Y);
        }
    } else {
        popup->Popup(at.X, at.Y);
    }
    if (!*alive) return;
    // The first row is selected only if the menu is still open once Popup returns.
    if (selectFirst && popup->IsOpen() && popup->RootWindow()) popup->RootWindow()->SelectNext(1);
    // A menu that is already closed lets the button pop back up.
    if (!popup->IsOpen()) SetMenuDown(false);
}

// ---- TqelMainMenu -----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelMainMenu)

TqelMainMenu::~TqelMainMenu() {
    // Detaches the toolbar so it stops using a menu being destroyed.
    if (FToolbar && FToolbar->GetMainMenu() == this) FToolbar->SetMainMenu(nullptr);
}

// Registers for the toolbar's free notification, which clears FToolbar when the bar is destroyed.
void TqelMainMenu::SetToolbar(TqelMenuToolbar* bar) {
    if (bar == FToolbar) return;
    FToolbar = bar;
    if (bar) bar->FreeNotification(this);
}

void TqelMainMenu::Notification(TComponent* component, TOperation operation) {
    TMainMenu::Notification(component, operation);
    if (operation == opRemove && component == FToolbar) FToolbar = nullptr;
}

// A change to a single top-level item without rebuild updates only its button. Any other change,
// or one without a source, refreshes the whole bar. Nothing happens once the application is
// terminating.
void TqelMainMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) {
    TMainMenu::MenuChanged(sender, source, rebuild);
    if (!FToolbar || (Application && Application->Terminated())) return;
    if (source && source->GetParent() == GetItems() && !rebuild)
        FToolbar->UpdateItem(source);
    else
        FToolbar->Refresh();
}

// ---- TqelMenuToolbar --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelMenuToolbar, [](auto& c) {
    using C = TqelMenuToolbar;
    // Publishes the shared tool-window properties first, then this bar's own, with defaults
    // matching the constructor's settings.
    PublishToolWindow(c);
    c.Property("CloseButton", &TqelCustomToolWindow::GetCloseButton, &TqelCustomToolWindow::SetCloseButton)
        .Default(false);
    c.Property("FullSize", &TqelCustomToolWindow::GetFullSize, &TqelCustomToolWindow::SetFullSize)
        .Default(true);
    c.Property("BarSize", &C::GetBarSize, &C::SetBarSize).Default(qmsOffice);
    c.Property("MainMenu", &C::GetMainMenu, &C::SetMainMenu);
    c.Property("StatusBar", &C::GetStatusBar, &C::SetStatusBar);
    c.Property("StatusBarIndex", &C::GetStatusBarIndex, &C::SetStatusBarIndex).Default(0);
    c.Object("Options", &C::GetOptions, &C::SetOptions);
    c.Property("GrayWhenInactive", &C::GetGrayWhenInactive, &C::SetGrayWhenInactive).Default(true);
    c.Property("SystemFont", &C::GetSystemFont, &C::SetSystemFont).Default(false);
    c.Property("OldDisabledStyle", &C::GetOldDisabledStyle, &C::SetOldDisabledStyle).Default(false);
    c.Property("OpaqueButtons", &C::GetOpaqueButtons, &C::SetOpaqueButtons).Default(true);
    c.Event("OnPopup", &C::GetOnPopup, &C::SetOnPopup);
    c.Event("OnMenuCommand", &C::GetOnMenuCommand, &C::SetOnMenuCommand);
    c.Event("OnMenuClose", &C::GetOnMenuClose, &C::SetOnMenuClose);
})

TqelMenuToolbar::TqelMenuToolbar(TComponent* owner)
    : TqelToolbar(owner), FOptions(std::make_unique<TqelMenuOptions>()) {
    // The bar needs a form: its owner, or the owner's owner; any other owner throws.
    TComponent* o = owner;
    FForm = dynamic_cast<TCustomForm*>(o);
    if (!FForm && o && o->GetOwner()) FForm = dynamic_cast<TCustomForm*>(o->GetOwner());
    if (!FForm) throw EComponentError("This component must be owned by a TForm");
    FOptions->SetNotifyOwner(this);
    FOptions->SetTimeout(10);
    FOptions->SetTimeoutDefault(10);
    SetCaption("Menu Bar");
    SetCloseButton(false);
    SetFullSize(true);
    // Registers in the global list used by the hooks and Active, sets the global menu link and
    // counts itself as a hook user.
    B().Toolbars.push_back(this);
    SetMenuBarLink(&Link());
    AddMenuHookUser();
    // At design time the bar adopts the first main menu among its owner's components. At runtime
    // the window hook is installed once, by the first bar.
    if (IsDesigning()) {
        for (int i = 0; i < owner->ComponentCount(); ++i)
            if (auto* m = dynamic_cast<TMainMenu*>(owner->Components(i))) {
                SetMainMenu(m);
                break;
            }
    } else if (!B().CallWndHook) {
        B().CallWndHook = SetWindowsHookEx(WH_CALLWNDPROC, THookMethod(&CallWndHook), 0);
    }
}

// Clears a pending switch aimed at this bar and closes a menu opened from one of its buttons. It
// then unregisters, removing both hooks and the link when it was the last bar, and finally deletes
// buttons still detached after their clicks.
TqelMenuToolbar::~TqelMenuToolbar() {
    auto& g = B();
    if (g.SwitchBar == this) {
        g.SwitchBar = nullptr;
        g.SwitchPending = false;
    }
    if (TqelPopupMenu* open = ActivePopupMenu())
        if (auto* b = AsMenuButton(open->GetPopupComponent()); b && b->Toolbar() == this)
            CloseAllMenus(false);
    std::erase(g.Toolbars, this);
    RemoveMenuHookUser();
    if (g.Toolbars.empty()) {
        if (g.CallWndHook) UnhookWindowsHookEx(g.CallWndHook);
        if (g.CbtHook) UnhookWindowsHookEx(g.CbtHook);
        g.CallWndHook = g.CbtHook = nullptr;
        SetMenuBarLink(nullptr);
    }
    if (auto* mm = dynamic_cast<TqelMainMenu*>(FMainMenu); mm && mm->Toolbar() == this)
        mm->SetToolbar(nullptr);
    for (TqelMenuToolbarButton* b : FDetached) delete b;
    FDetached.clear();
}

// Returns the first registered bar whose form, the form's owner form or its parent form is the
// active window. Null when the application is terminating or no window is active.
TqelMenuToolbar* TqelMenuToolbar::Active() {
    if (!Application || Application->Terminated()) return nullptr;
    HWND active = GetActiveWindow();
    if (!active) return nullptr;
    for (TqelMenuToolbar* bar : B().Toolbars) {
        TCustomForm* f = bar->FForm;
        if (!f || f->IsDestroying() || !f->HandleAllocated()) continue;
        if (f->GetHandle() == active) return bar;
        auto* owner = f->GetOwner() ? dynamic_cast<TCustomForm*>(f->GetOwner()) : nullptr;
        if (owner && owner->HandleAllocated() && owner->GetHandle() == active) return bar;
        if (TCustomForm* pf = GetParentForm(f);
            pf && pf != f && pf->HandleAllocated() && pf->GetHandle() == active)
            return bar;
    }
    return nullptr;
}

void TqelMenuToolbar::Notification(TComponent* component, TOperation operation) {
    TqelToolbar::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FMainMenu) FMainMenu = nullptr;
    if (component == FStatusBar) FStatusBar = nullptr;
    // The sound list held by the options is dropped when that component goes.
    if (component == static_cast<TComponent*>(FOptions->GetSoundList())) FOptions->SetSoundList(nullptr);
    if (component == FFiller) FFiller = nullptr;
    std::erase(FMerged, component);
    if (component == FMDIMenu) FMDIMenu = nullptr;
    if (component == FMDIChild) FMDIChild = nullptr;
    // A destroyed button leaves the global pointers and the detached list, so neither is deleted
    // or used twice.
    if (auto* b = AsMenuButton(component)) {
        ForgetButton(b);
        std::erase(FDetached, b);
    }
}

// The tall-row size adds one pixel to the dock row's thickness.
int TqelMenuToolbar::GetRowThickness(int dockType) {
    return TqelToolbar::GetRowThickness(dockType) + (FBarSize == qmsTallrow ? 1 : 0);
}

void TqelMenuToolbar::SetBarSize(TqelMenuToolbarSize v) {
    if (v == FBarSize) return;
    FBarSize = v;
    // Rebuilds by posted message so that it runs after the change has finished; nothing is posted
    // while loading or without a window handle.
    if (HandleAllocated() && !IsLoading()) PostMessage(GetHandle(), QM_MENUBAR_REBUILD, 0, 0);
}

// Moves the back-link from the old TqelMainMenu to the new one, counts items for later change
// checks and, outside loading, removes the form's native menu bar before rebuilding.
void TqelMenuToolbar::SetMainMenu(TMainMenu* v) {
    if (v == FMainMenu) return;
    if (auto* old = dynamic_cast<TqelMainMenu*>(FMainMenu); old && old->Toolbar() == this)
        old->SetToolbar(nullptr);
    FMainMenu = v;
    if (v) {
        v->FreeNotification(this);
        if (auto* mm = dynamic_cast<TqelMainMenu*>(v)) mm->SetToolbar(this);
    }
    CountItems(FItemCount, FVisibleCount);
    if (!IsLoading()) {
        // Only the toolbar shows the menu.
        if (FForm && v && FForm->GetMenu() == v && !dynamic_cast<TCustomForm*>(FForm->GetOwner()))
            FForm->SetMenu(nullptr);
        RebuildMenu();
    }
}

void TqelMenuToolbar::SetStatusBar(TStatusBar* v) {
    if (v == FStatusBar) return;
    FStatusBar = v;
    if (v) v->FreeNotification(this);
}

// Copies the system's menu font, size and boldness to the bar. A weight of 700 or more counts as
// bold. Turning the flag off keeps the current font.
void TqelMenuToolbar::SetSystemFont(bool v) {
    FSystemFont = v;
    if (!v) return;
    SetParentFont(false);
    NONCLIENTMETRICS ncm;
    if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
        GetFont()->SetName(ncm.lfMenuFont.lfFaceName);
        GetFont()->SetHeight(ncm.lfMenuFont.lfHeight);
        TFontStyles fs;
        if (ncm.lfMenuFont.lfWeight >= 700) fs.Include(fsBold);
        GetFont()->SetStyle(fs);
    }
    FSystemFont = true;
    if (!IsLoading()) Refresh();
}

void TqelMenuToolbar::SetOldDisabledStyle(bool v) {
    FOldDisabledStyle = v;
    // Applies the style to each button and its popup and clears their faces so they repaint with
    // it.
    for (TqelMenuToolbarButton* b : MenuButtons()) {
        b->SetOldDisabledStyle(v);
        if (auto* p = dynamic_cast<TqelPopupMenu*>(b->GetDropdownMenu())) p->SetOldDisabledStyle(v);
        b->ClearCache();
    }
}

void TqelMenuToolbar::SetOpaqueButtons(bool v) {
    FOpaqueButtons = v;
    for (TqelMenuToolbarButton* b : MenuButtons()) b->SetOpaque(v);
}

// Collects the menu buttons in the bar's display order, skipping other children such as the MDI
// filler and speed buttons.
std::vector<TqelMenuToolbarButton*> TqelMenuToolbar::MenuButtons() const {
    std::vector<TqelMenuToolbarButton*> out;
    for (TControl* c : const_cast<TqelMenuToolbar*>(this)->OrderedChildren())
        if (auto* b = dynamic_cast<TqelMenuToolbarButton*>(c)) out.push_back(b);
    return out;
}

// The global hot button counts only when it lies on this bar.
TqelMenuToolbarButton* TqelMenuToolbar::HotButton() const {
    TqelMenuToolbarButton* h = B().Hot;
    return h && h->Toolbar() == this ? h : nullptr;
}

// A non-null button also becomes Last; both the old and new button are invalidated so the raised
// edge moves.
void TqelMenuToolbar::SetHot(TqelMenuToolbarButton* button) {
    auto& g = B();
    TqelMenuToolbarButton* old = g.Hot;
    g.Hot = button;
    if (old && old != button) old->Invalidate();
    if (button) {
        g.Last = button;
        button->Invalidate();
    }
}

void TqelMenuToolbar::EnterMenuMode() {
    FMenuMode = true;
}

void TqelMenuToolbar::LeaveMenuMode() {
    FMenuMode = false;
}

// Steps from `from` in the given direction, wrapping, and skips disabled, hidden and, if asked,
// popup-less buttons. A `from` not on the bar starts before the first or after the last. Example
// with 4 buttons: stepping back from index 0 gives ((0 - 1) % 4 + 4) % 4 = 3. Returns null when n
// tries find nothing.
TqelMenuToolbarButton* TqelMenuToolbar::Adjacent(TqelMenuToolbarButton* from, bool next, bool needDropdown) {
    const auto buttons = MenuButtons();
    const int n = static_cast<int>(buttons.size());
    if (n == 0) return nullptr;
    int i = static_cast<int>(std::find(buttons.begin(), buttons.end(), from) - buttons.begin());
    if (i >= n) i = next ? -1 : n;
    for (int tries = 0; tries < n; ++tries) {
        i = ((i + (next ? 1 : -1)) % n + n) % n;
        TqelMenuToolbarButton* b = buttons[static_cast<size_t>(i)];
        if (!b->GetEnabled() || !b->GetVisible()) continue;
        if (needDropdown && !dynamic_cast<TqelPopupMenu*>(b->GetDropdownMenu())) continue;
        return b;
    }
    return nullptr;
}

// `all` counts every top-level item and `visible` the shown ones; both are 0 without a main menu.
void TqelMenuToolbar::CountItems(int& all, int& visible) const {
    all = visible = 0;
    if (!FMainMenu) return;
    TMenuItem* root = FMainMenu->GetItems();
    all = root->Count();
    for (int i = 0; i < all; ++i)
        if (root->Items(i)->GetVisible()) ++visible;
}

// Lets the actions of visible top-level items update their state.
void TqelMenuToolbar::InitiateAction() {
    if (!FMainMenu) return;
    TMenuItem* root = FMainMenu->GetItems();
    for (int i = 0; i < root->Count(); ++i)
        if (root->Items(i)->GetVisible()) root->Items(i)->InitiateAction();
}

// At runtime, children saved from design time are deleted, from last to first since deleting
// removes them from the list, and the menu's buttons replace them.
void TqelMenuToolbar::Loaded() {
    TqelToolbar::Loaded();
    if (IsDesigning()) return;
    // Buttons made at design time give way to the menu's.
    for (int i = ControlCount() - 1; i >= 0; --i) delete Controls(i);
    if (FForm && FMainMenu && FForm->GetMenu() == FMainMenu) FForm->SetMenu(nullptr);
    CountItems(FItemCount, FVisibleCount);
    RebuildMenu();
}

// Does nothing while an update is already open; otherwise the begin and end pair rebuilds at once.
void TqelMenuToolbar::RebuildMenu() {
    if (FRebuildPending) return;
    BeginMenuUpdate();
    EndMenuUpdate();
}

// Between BeginMenuUpdate and EndMenuUpdate alignment is held off and RebuildMenu calls are
// ignored.
void TqelMenuToolbar::BeginMenuUpdate() {
    FRebuildPending = true;
    DisableAlign();
}

// Closes this bar's open menu before its buttons are replaced, then rebuilds and lays out the MDI
// controls. When the application is terminating it only ends the update.
void TqelMenuToolbar::EndMenuUpdate() {
    if (!FRebuildPending) return;
    if (Application && Application->Terminated()) {
        FRebuildPending = false;
        EnableAlign();
        return;
    }
    if (TqelPopupMenu* open = ActivePopupMenu())
        if (auto* b = AsMenuButton(open->GetPopupComponent()); b && b->Toolbar() == this)
            CloseAllMenus(false);
    Rebuild();
    FRebuildPending = false;
    EnableAlign();
    LayoutMDIButtons();
}

// First deletes detached buttons whose clicks have returned, then removes every child from last to
// first. A button inside its own click is detached instead, and its MenuClick returns without
// touching the bar.
void TqelMenuToolbar::FreeButtons() {
    // Buttons detached earlier whose clicks have returned go now.
    for (auto it = FDetached.begin(); it != FDetached.end();) {
        if (!(*it)->InClick()) {
            delete *it;
            it = FDetached.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = ControlCount() - 1; i >= 0; --i) {
        TControl* c = Controls(i);
        auto* b = dynamic_cast<TqelMenuToolbarButton*>(c);
        if (b && b->InClick()) {
            // Its own click is running: hidden and taken off the bar, freed once the click returned.
            ForgetButton(b);
            b->DetachAfterClick();
            b->SetVisible(false);
            b->SetParent(nullptr);
            FDetached.push_back(b);
            continue;
        }
        // The filler pointer is cleared before deletion so it never dangles.
        if (c == FFiller) FFiller = nullptr;
        delete c;
    }
}

// Adds a button for each visible item of the given group index; buttons are owned by the form and
// parented to the bar.
void TqelMenuToolbar::AddButtonsFor(TMenuItem* root, int group) {
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (!item->GetVisible() || item->GetGroupIndex() != group) continue;
        item->InitiateAction();
        auto* b = new TqelMenuToolbarButton(FForm);
        b->SetMenuItem(item);
        b->SetParent(this);
        UpdateButton(b);
    }
}

// Copies the item's caption, state, help and hint to the button, along with the bar's font,
// cursor, colour and styles. A default item gets a bold caption and a grayed bar gives
// shadow-coloured text.
void TqelMenuToolbar::UpdateButton(TqelMenuToolbarButton* b) {
    TMenuItem* item = b->MenuItem();
    if (!item) return;
    b->GetFont()->Assign(GetFont());
    TFontStyles fs = GetFont()->GetStyle();
    if (item->GetDefault())
        fs.Include(fsBold);
    else
        fs.Exclude(fsBold);
    b->GetFont()->SetStyle(fs);
    if (FGrayed) b->GetFont()->SetColor(clBtnShadow);
    b->SetCaption(item->GetCaption());
    b->SetEnabled(item->GetEnabled());
    b->SetHelpContext(item->GetHelpContext());
    b->SetHint(item->GetHint());
    b->SetShowHint(GetShowHint());
    b->SetCursor(GetCursor());
    b->SetOpaque(FOpaqueButtons);
    b->SetOldDisabledStyle(FOldDisabledStyle);
    b->SetColor(GetColor());
    // The glyph: the menu's image list, else the item's own bitmap, else the checked-state picture
    // of the item's native row (menu images put it there).
    TMenu* menu = item->GetParentMenu();
    TCustomImageList* images = menu ? menu->GetImages() : nullptr;
    HBITMAP rowChecked = nullptr;
    GetMenuItemBitmaps(item, nullptr, &rowChecked);
    // An image is used only when its index lies within the list.
    if (images && item->GetImageIndex() >= 0 && item->GetImageIndex() < images->Count()) {
        TBitmap g(images->GetWidth(), images->GetHeight());
        // A list without background colour draws onto the bar's colour so the glyph has no stray
        // background.
        if (images->GetBkColor() == clNone) {
            g.GetCanvas()->GetBrush()->SetColor(GetColor());
            g.GetCanvas()->FillRect({0, 0, images->GetWidth(), images->GetHeight()});
        }
        images->Draw(g.GetCanvas(), 0, 0, item->GetImageIndex(), true);
        b->SetGlyph(&g);
    } else if (item->HasBitmap()) {
        b->SetGlyph(item->GetBitmap());
    } else if (rowChecked) {
        TBitmap g;
        g.SetHandle(rowChecked);
        b->SetGlyph(&g);
    }
    // Items with sub-items get a popup showing those sub-items, made on first need and marked
    // auto-created so the button deletes it. An item that lost its sub-items loses its
    // auto-created popup.
    if (item->Count() > 0) {
        b->SetGroupIndex(1);
        b->SetAllowAllUp(true);
        auto* popup = dynamic_cast<TqelPopupMenu*>(b->GetDropdownMenu());
        if (!popup) {
            popup = new TqelPopupMenu(FForm);
            popup->SetAutoCreated(true);
            b->SetDropdownMenu(popup);
        }
        popup->SetSubstituteItem(item);
        popup->GetOptions()->Assign(FOptions.get());
        popup->SetFont(GetFont());
        popup->SetStatusBar(FStatusBar);
        popup->SetStatusBarIndex(FStatusBarIndex);
    } else if (auto* popup = dynamic_cast<TqelPopupMenu*>(b->GetDropdownMenu());
               popup && popup->GetAutoCreated()) {
        b->SetDropdownMenu(nullptr);
        delete popup;
    }
    b->ClearCache();
    // Passing the current bounds re-runs the size calculation with the new caption and glyph.
    b->SetBounds(b->GetLeft(), b->GetTop(), b->GetWidth(), b->GetHeight());
}

// Paint of the bar and its buttons is skipped while FRebuilding is set.
void TqelMenuToolbar::Rebuild() {
    FRebuilding = true;
    ++FRebuildCount;
    // 1. the active MDI child's menu joins.
    FMerged.clear();
    if (FForm && FForm->GetFormStyle() == fsMDIForm)
        if (TCustomForm* child = FForm->ActiveMDIChild(); child && child->GetMenu()) {
            FMerged.push_back(child->GetMenu());
            // Registered so Notification removes the child's menu from FMerged if it is destroyed.
            child->GetMenu()->FreeNotification(this);
        }
    ApplyMenuImages(FForm);
    if (FForm && FForm->GetFormStyle() == fsMDIForm)
        if (TCustomForm* child = FForm->ActiveMDIChild()) ApplyMenuImages(child);
    // 3. the old buttons go.
    FreeButtons();
    // Drops pending paint of the area, since the buttons are being replaced.
    if (HandleAllocated()) ValidateRect(GetHandle(), nullptr);
    // 4. group by group: the last merged menu with visible items of the group supplies them, else the
    // main menu.
    if (FMainMenu) {
        int maxGroup = 0;
        auto scan = [&](TMainMenu* m) {
            for (int i = 0; i < m->GetItems()->Count(); ++i)
                maxGroup = std::max(maxGroup, m->GetItems()->Items(i)->GetGroupIndex());
        };
        scan(FMainMenu);
        for (TMainMenu* m : FMerged) scan(m);
        for (int g = 0; g <= maxGroup; ++g) {
            TMainMenu* source = nullptr;
            for (auto it = FMerged.rbegin(); it != FMerged.rend() && !source; ++it)
                for (int i = 0; i < (*it)->GetItems()->Count(); ++i) {
                    TMenuItem* item = (*it)->GetItems()->Items(i);
                    if (item->GetVisible() && item->GetGroupIndex() == g) {
                        source = *it;
                        break;
                    }
                }
            AddButtonsFor((source ? source : FMainMenu)->GetItems(), g);
        }
    }
    FRebuilding = false;
    FNeedsResize = true;
    Invalidate();
}

// Runs only for a maximized MDI child. It adds the system-menu button first, a filler pushing the
// window buttons to the far end, then minimize, restore and close. The bar then fits its contents
// and the form regains focus if it is the active window.
void TqelMenuToolbar::LayoutMDIButtons() {
    TCustomForm* child = FForm && FForm->GetFormStyle() == fsMDIForm ? FForm->ActiveMDIChild() : nullptr;
    if (child && child->GetWindowState() == wsMaximized) {
        DisableAlign();
        const TBorderIcons icons = child->GetBorderIcons();
        if (icons.Contains(biSystemMenu)) {
            auto* sys = new TqelMenuToolbarButton(FForm);
            sys->SetMDISystemButton(true);
            sys->SetDisplayMode(qdmGlyphOnly);
            sys->SetTag(SC_CLOSE);
            const int sz = GetSystemMetrics(SM_CXSMICON);
            TBitmap glyph(sz + 1, sz + 1);
            glyph.GetCanvas()->GetBrush()->SetColor(GetColor());
            glyph.GetCanvas()->FillRect({0, 0, sz + 1, sz + 1});
            TIcon* icon = child->GetIcon();
            if (!icon || icon->Empty()) icon = FForm->GetIcon();
            if (icon && !icon->Empty()) glyph.GetCanvas()->StretchDraw({0, 0, sz, sz}, icon);
            sys->SetGlyph(&glyph);
            TqelSystemMenu* menu = TqelSystemMenu::OfForm(child);
            if (!menu) {
                menu = new TqelSystemMenu(child);
                menu->SetAutoCreated(true);
            }
            sys->SetDropdownMenu(menu);
            sys->SetParent(this);
            // Inserted first.
            if (!FChildOrder.empty() && FChildOrder.back() == sys) {
                FChildOrder.pop_back();
                FChildOrder.insert(FChildOrder.begin(), sys);
            }
        }
        // On a horizontal dock the filler takes up the remaining width; e.g. client width 600 and
        // other children 300 wide give 600 - 300 - 13 = 287. Elsewhere it is 1x1.
        auto* filler = new TPanel(FForm);
        filler->SetComponentStyle(filler->ComponentStyle() + csTransient);
        filler->SetEnabled(false);
        filler->SetBevelOuter(bvNone);
        FFiller = filler;
        int others = 0;
        for (TControl* c : OrderedChildren()) others += c->GetWidth();
        TqelDock* dock = GetDockedTo();
        if (dock && (dock->GetPosition() == qdpTop || dock->GetPosition() == qdpBottom))
            filler->SetBounds(0, 0, std::max(0, dock->GetClientWidth() - others - 13), 0);
        else
            filler->SetBounds(0, 0, 1, 1);
        filler->SetParent(this);
        // Each window button sends its tag as a system command to the active child through
        // MDIButtonClick.
        auto add = [&](const char* glyph, int tag, const char* hint, bool enabled) {
            auto* b = new TSpeedButton(FForm);
            b->SetComponentStyle(b->ComponentStyle() + csTransient);
            b->SetBounds(0, 0, 16, 14);
            TBitmap g;
            g.LoadFromResourceName(nullptr, glyph);
            b->SetGlyph(&g);
            b->SetTag(tag);
            b->SetHint(hint);
            b->SetEnabled(enabled);
            b->SetOnClick(TNotifyEvent(this, &TqelMenuToolbar::MDIButtonClick));
            b->SetParent(this);
        };
        if (icons.Contains(biMinimize) || icons.Contains(biMaximize)) {
            add("QELM_MINIMIZE_SMALL", SC_MINIMIZE, "Minimize Window", icons.Contains(biMinimize));
            add("QELM_RESTORE_SMALL", SC_RESTORE, "Restore Window", icons.Contains(biMaximize));
            auto* spacer = new TPanel(FForm);
            spacer->SetComponentStyle(spacer->ComponentStyle() + csTransient);
            spacer->SetEnabled(false);
            spacer->SetBevelOuter(bvNone);
            spacer->SetBounds(0, 0, 2, 14);
            spacer->SetParent(this);
        }
        add("QELM_CLOSE_SMALL", SC_CLOSE, "Close Window", true);
        EnableAlign();
    }
    FitToContents();
    FNeedsResize = false;
    // Last is cleared because the buttons it may have named were replaced.
    B().Last = nullptr;
    if (FForm && Application && Application->Active() && FForm->GetVisible() && FForm->CanFocus() &&
        FForm->HandleAllocated() && GetActiveWindow() == FForm->GetHandle())
        FForm->SetFocus();
    if (FForm && FMainMenu && FForm->GetMenu() == FMainMenu && !dynamic_cast<TCustomForm*>(FForm->GetOwner()))
        FForm->SetMenu(nullptr);
    ProcessPaintMessages();
}

// Sends the command at once, so the child acts before the click returns.
void TqelMenuToolbar::MDIButtonClick(TObject* sender) {
    auto* c = dynamic_cast<TControl*>(sender);
    TCustomForm* child = FForm ? FForm->ActiveMDIChild() : nullptr;
    if (c && child && child->HandleAllocated())
        SendMessage(child->GetHandle(), WM_SYSCOMMAND, static_cast<WPARAM>(c->GetTag()), 0);
}

// Posts the command so the child acts after the menu's current message has returned.
void TqelMenuToolbar::MDISystemCommand(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    TCustomForm* child = FForm ? FForm->ActiveMDIChild() : nullptr;
    if (item && child && child->HandleAllocated())
        PostMessage(child->GetHandle(), WM_SYSCOMMAND, static_cast<WPARAM>(item->GetTag()), 0);
}

// A changed number of items or visible items needs a full rebuild; otherwise only the existing
// buttons are updated. Nothing happens while loading or rebuilding.
void TqelMenuToolbar::Refresh() {
    if (IsLoading() || FRebuilding) return;
    int all = 0, visible = 0;
    CountItems(all, visible);
    if (all != FItemCount || visible != FVisibleCount) {
        FItemCount = all;
        FVisibleCount = visible;
        RebuildMenu();
        return;
    }
    for (TqelMenuToolbarButton* b : MenuButtons()) UpdateButton(b);
    Realign();
}

// Falls back to Refresh when the item counts changed, else updates only the buttons bound to this
// item.
void TqelMenuToolbar::UpdateItem(TMenuItem* item) {
    int all = 0, visible = 0;
    CountItems(all, visible);
    if (all != FItemCount || visible != FVisibleCount) {
        Refresh();
        return;
    }
    for (TqelMenuToolbarButton* b : MenuButtons())
        if (b->MenuItem() == item) UpdateButton(b);
    Realign();
}

// Only for bars with GrayWhenInactive and only on a change; the MDI system button keeps its look.
void TqelMenuToolbar::SetGrayed(bool grayed) {
    if (!FGrayWhenInactive || grayed == FGrayed) return;
    FGrayed = grayed;
    for (TqelMenuToolbarButton* b : MenuButtons()) {
        if (b->IsMDISystemButton()) continue;
        b->GetFont()->SetColor(grayed ? clBtnShadow : GetFont()->GetColor());
        b->ClearCache();
        b->Invalidate();
    }
    ProcessPaintMessages();
}

// A zero shortcut is never handled. The main menu is searched before the merged menus, and true is
// returned once any item matched, even if it ends up not clicked.
bool TqelMenuToolbar::RunShortCut(TShortCut shortCut) {
    if (!shortCut) return false;
    auto find = [&]() -> TMenuItem* {
        if (FMainMenu)
            if (TMenuItem* i = FMainMenu->FindShortCut(shortCut)) return i;
        for (TMainMenu* m : FMerged)
            if (TMenuItem* i = m->FindShortCut(shortCut)) return i;
        return nullptr;
    };
    TMenuItem* item = find();
    if (!item) return false;
    CloseAllMenus(true);
    // Ancestors first, from the outermost down, then the item; a changed item list (the ancestors'
    // clicks rebuilt it) is searched again, once.
    for (int attempt = 0; attempt < 2 && item; ++attempt) {
        std::vector<TMenuItem*> path;
        for (TMenuItem* p = item->GetParent(); p && p->GetParent(); p = p->GetParent())
            path.insert(path.begin(), p);
        TWatch watch(item);
        for (TMenuItem* a : path) {
            // A hidden or disabled ancestor blocks the item but still counts as handled.
            if (!a->GetVisible() || !a->GetEnabled()) return true;
            TWatch ancestor(a);
            SafeClick(a);
            if (!ancestor.Alive()) break;
        }
        TMenuItem* again = find();
        if (watch.Alive() && again == item && item->GetShortCut() == shortCut) {
            if (item->GetVisible() && item->GetEnabled()) SafeClick(item);
            return true;
        }
        item = again;
        if (attempt == 1 && item && item->GetVisible() && item->GetEnabled()) SafeClick(item);
    }
    return true;
}

// Rebuilds when the active child, its window state, its menu or its class changed since the last
// check, then remembers them with free notifications. The CBT hook is installed on the first
// check.
void TqelMenuToolbar::CheckMDIState() {
    if (!FForm || FForm->GetFormStyle() != fsMDIForm) return;
    TCustomForm* child = FForm->ActiveMDIChild();
    const TWindowState state = child ? child->GetWindowState() : wsNormal;
    TMainMenu* menu = child ? child->GetMenu() : nullptr;
    const bool changed = child != FMDIChild || state != FMDIState || menu != FMDIMenu ||
                         (child && FMDIChild && child->ClassName() != FMDIChild->ClassName());
    if (changed) RebuildMenu();
    if (FMDIChild && FMDIChild != child) FMDIChild->RemoveFreeNotification(this);
    FMDIChild = child;
    if (child) child->FreeNotification(this);
    FMDIState = state;
    FMDIMenu = menu;
    if (menu) menu->FreeNotification(this);
    if (!B().CbtHook && Application && !Application->Terminated())
        B().CbtHook = SetWindowsHookEx(WH_CBT, THookMethod(&CbtHook), 0);
}

void TqelMenuToolbar::Paint() {
    if (FRebuilding) return;
    TqelToolbar::Paint();
}

void TqelMenuToolbar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // Handles the bar's posted messages for MDI checks and rebuilds; neither reaches the base
    // class.
    case QM_MENUBAR_MDICHECK: CheckMDIState(); return;
    case QM_MENUBAR_REBUILD:
        RebuildMenu();
        // A rebuild may change the bar's thickness, so the dock rearranges its rows.
        if (TqelDock* dock = GetDockedTo()) dock->ArrangeRows();
        return;
    case WM_LBUTTONDOWN:
        // A press on the bar itself (not on one of its buttons) closes an open menu first.
        if (ActivePopupMenu() && !ControlAtPos(LParamToPoint(m.LParam), true)) CloseAllMenus(false);
        break;
    case WM_SHOWWINDOW: break;
    default: break;
    }
    TqelToolbar::Dispatch(m);
}

} // namespace qel
