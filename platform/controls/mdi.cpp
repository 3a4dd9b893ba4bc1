// MDI frames and children: the frame's client window, children with their own frames inside it, the
// active child, the window menu, cascading, tiling and icon arrangement, and maximised children.
#include <algorithm>
#include <cmath>

#include "platform/controls/forms.h"

namespace qel {

namespace {
// The class name that EnsureMDIClientClass looks up and registers, and that CreateMDIClient passes
// to CreateWindowEx.
const char* const MDIClientClassName = "QELMDIClient";

// Erasing fills the client with clAppWorkSpace and returns 1 to report the background as erased.
// WM_PAINT only validates the window through an empty BeginPaint/EndPaint pair, so it is not sent
// again. Left and right presses are swallowed here instead of going to DefWindowProc.
LRESULT MDIClientProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: {
        TRect r;
        GetClientRect(wnd, &r);
        HBRUSH b = CreateSolidBrush(ColorToColorRef(clAppWorkSpace));
        FillRect(reinterpret_cast<HDC>(wParam), &r, b);
        DeleteObject(b);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(wnd, &ps);
        EndPaint(wnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: return 0;
    default: return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

// Registers the class at most once. When GetClassInfo already finds the name, it returns early, so
// each later CreateMDIClient reuses the registration.
void EnsureMDIClientClass() {
    WNDCLASS existing{};
    if (GetClassInfo(nullptr, MDIClientClassName, &existing)) return;
    WNDCLASS wc{};
    wc.lpfnWndProc = MDIClientProc;
    wc.lpszClassName = MDIClientClassName;
    wc.hCursor = LoadStandardCursor(crArrow);
    RegisterClass(&wc);
}

// The distance between cascaded children: a caption and a frame.
int CascadeStep() {
    // With a caption of 23 and a frame of 4, for example, each cascaded child sits 27 pixels lower
    // and further right than the one before it.
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
}

bool Minimized(TCustomForm* f) {
    return f->GetWindowState() == wsMinimized;
}

// Orders forms by their window handle values and relies on those values counting up. A form
// without a handle gets 0, so it sorts first.
bool MadeBefore(TCustomForm* a, TCustomForm* b) {
    auto id = [](TCustomForm* f) {
        return f->HandleAllocated() ? reinterpret_cast<uintptr_t>(f->Handle()) : 0u;
    };
    return id(a) < id(b);
}
} // namespace

// Does nothing when a client already exists or the frame has no window yet. The client starts at
// the scrolling control's client rect, and Realign then lets AlignControls shrink it to the space
// that aligned controls leave.
void TCustomForm::CreateMDIClient() {
    if (FClientHandle || !FHandle) return;
    EnsureMDIClientClass();
    TRect r = TScrollingWinControl::GetClientRect();
    FClientHandle = CreateWindowEx(WS_EX_CLIENTEDGE, MDIClientClassName, "",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, r.Left, r.Top,
                                   r.Width(), r.Height(), FHandle, nullptr, nullptr, nullptr);
    Realign();
}

void TCustomForm::DestroyMDIClient() {
    // The children's windows go with the client window; the children stay, without a frame.
    for (TCustomForm* c : std::vector<TCustomForm*>(FMDIChildren)) {
        // FMDIFrame is cleared before DestroyHandle, so a DetachFromMDIFrame reached during
        // destruction returns at once instead of editing the list. The loop walks a copy in any
        // case.
        c->FMDIFrame = nullptr;
        c->DestroyHandle();
    }
    FMDIChildren.clear();
    // The window menu rows are owned here and deleted with the client.
    for (TMenuItem* i : FWindowMenuItems) delete i;
    FWindowMenuItems.clear();
    FWindowMenuChildren.clear();
    if (FClientHandle) {
        // The handle is cleared before DestroyWindow, so AlignControls and CreateMDIClient see no
        // client while it goes away. IsWindow skips a window that was already destroyed.
        HWND h = FClientHandle;
        FClientHandle = nullptr;
        if (IsWindow(h)) DestroyWindow(h);
    }
}

void TCustomForm::AlignControls(TControl* control, TRect& rect) {
    TScrollingWinControl::AlignControls(control, rect);
    // The client window takes what the aligned controls leave.
    if (FClientHandle)
        SetWindowPos(FClientHandle, HWND_BOTTOM, rect.Left, rect.Top, std::max(0, rect.Width()),
                     std::max(0, rect.Height()), SWP_NOACTIVATE);
}

void TCustomForm::AttachToMDIFrame() {
    // The frame is always the application's main form. The frame's handle and its client window
    // are made before this child goes on, so the child has somewhere to live.
    TCustomForm* frame = Application ? Application->MainForm() : nullptr;
    if (!frame || frame->FFormStyle != fsMDIForm || frame == this)
        throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    FMDIFrame = frame;
    frame->HandleNeeded();
    if (!frame->FClientHandle) frame->CreateMDIClient();
}

void TCustomForm::DetachFromMDIFrame() {
    TCustomForm* frame = FMDIFrame;
    if (!frame) return;
    FMDIFrame = nullptr;
    auto& list = frame->FMDIChildren;
    // Only the front entry counts as active here. ActiveMDIChild, by contrast, takes the first
    // visible entry.
    bool wasActive = !list.empty() && list.front() == this;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // When the child and the frame are both being destroyed, no successor is activated and no menu
    // is rebuilt.
    if (ComponentState().Contains(csDestroying) && frame->ComponentState().Contains(csDestroying)) return;
    if (wasActive) {
        // The next child in line becomes the active one.
        TCustomForm* next = nullptr;
        // Picks the successor by the same rule ActiveMDIChild uses. With no visible child left,
        // focus goes back to the frame's own focused control.
        for (TCustomForm* c : list)
            if (c->GetVisible()) {
                next = c;
                break;
            }
        if (next)
            frame->ActivateMDIChild(next);
        else
            Screen->SetFocusState(frame, frame->FFocusedControl);
    }
    frame->UpdateWindowMenu();
    frame->MenuBarChanged();
}

// FMDIChildren is kept most recently activated first, with hidden children moved to the back, so
// the first visible entry is the active child. Returns null when no child is visible.
TCustomForm* TCustomForm::ActiveMDIChild() const {
    for (TCustomForm* c : FMDIChildren)
        if (c->GetVisible()) return c;
    return nullptr;
}

TCustomForm* TCustomForm::MDIChildren(int index) const {
    if (index < 0 || index >= MDIChildCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FMDIChildren[static_cast<size_t>(index)];
}

void TCustomForm::ActivateMDIChild(TCustomForm* child) {
    // Ignores null and forms that belong to another frame.
    if (!child || child->FMDIFrame != this) return;
    auto& list = FMDIChildren;
    TCustomForm* old = ActiveMDIChild();
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    list.insert(list.begin(), child);
    if (child->FHandle) {
        SetWindowPos(child->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessage(child->FHandle, WM_NCACTIVATE, 1, 0);
    }
    if (old && old != child) {
        if (old->FHandle) SendMessage(old->FHandle, WM_NCACTIVATE, 0, 0);
        if (old->FActive) {
            old->FActive = false;
            old->Deactivate();
        }
        // A maximised child hands its state to the one that replaces it.
        if (old->GetWindowState() == wsMaximized && child->GetWindowState() != wsMinimized) {
            old->SetWindowState(wsNormal);
            child->SetWindowState(wsMaximized);
        }
    }
    // Activate and the window focus run only when the child was not already active. An already
    // active child only has the screen focus synced.
    if (!child->FActive) {
        child->FActive = true;
        Screen->SetFocusState(child, child->FFocusedControl);
        child->SetWindowFocus();
        child->Activate();
    } else {
        Screen->SetFocusState(child, child->FFocusedControl);
    }
    UpdateWindowMenu();
    MenuBarChanged();
}

void TCustomForm::MDIChildStateChanged() {
    if (!FMDIFrame) return;
    TCustomForm* frame = FMDIFrame;
    // A visible child changes only the menu. A hidden one with no visible sibling left hands focus
    // to the frame. Otherwise it is moved to the back and the new first visible child is
    // activated.
    if (!GetVisible() && frame->ActiveMDIChild() == nullptr) {
        Screen->SetFocusState(frame, frame->FFocusedControl);
    } else if (!GetVisible()) {
        // A hidden child moves to the back; the next one in line takes over.
        auto& list = frame->FMDIChildren;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.push_back(this);
        if (FActive) {
            FActive = false;
            Deactivate();
        }
        if (TCustomForm* next = frame->ActiveMDIChild()) frame->ActivateMDIChild(next);
    }
    frame->UpdateWindowMenu();
    frame->MenuBarChanged();
}

void TCustomForm::SetWindowMenu(TMenuItem* v) {
    if (v == FWindowMenu) return;
    for (TMenuItem* i : FWindowMenuItems) delete i;
    FWindowMenuItems.clear();
    FWindowMenuChildren.clear();
    if (FWindowMenu) FWindowMenu->RemoveFreeNotification(this);
    FWindowMenu = v;
    if (FWindowMenu) FWindowMenu->FreeNotification(this);
    UpdateWindowMenu();
}

void TCustomForm::UpdateWindowMenu() {
    if (ComponentState().Contains(csDestroying)) return;
    // The rows after the menu's own items: a line, then the visible children, numbered, the active one
    // checked. Rows are reused (a row's click may be what changed the list).
    std::vector<TCustomForm*> shown;
    // Only an MDI frame with a window menu lists children. Otherwise shown stays empty and every
    // added row is removed.
    if (FWindowMenu && FFormStyle == fsMDIForm)
        for (TCustomForm* c : FMDIChildren)
            if (c->GetVisible()) shown.push_back(c);
    // In the order the children's windows were made (window handles count up), as the platform's
    // window list does.
    std::sort(shown.begin(), shown.end(), MadeBefore);
    // At most nine children are listed, with captions &1 to &9.
    if (shown.size() > 9) shown.resize(9);
    // Counts the rows the menu has besides those added here. For example, 3 own items plus 4 added
    // rows give Count 7, so own is 3.
    size_t own = FWindowMenu ? static_cast<size_t>(FWindowMenu->Count()) - FWindowMenuItems.size() : 0;
    // A separator is used only when the menu has its own items. For example, 3 own items and 2
    // children give want 3: a line and two child rows.
    bool line = !shown.empty() && own > 0;
    size_t want = shown.empty() ? 0 : shown.size() + (line ? 1 : 0);
    // Surplus rows are removed from the end, and new rows are appended to the end of the menu, so
    // this form's rows stay last.
    while (FWindowMenuItems.size() > want) {
        delete FWindowMenuItems.back();
        FWindowMenuItems.pop_back();
    }
    while (FWindowMenuItems.size() < want) {
        auto* item = new TMenuItem(nullptr);
        item->SetOnClick(TNotifyEvent(this, &TCustomForm::WindowMenuClick));
        FWindowMenu->Add(item);
        FWindowMenuItems.push_back(item);
    }
    // The rows map onto this list, and each child row's Tag is its index in it. WindowMenuClick
    // reads them together.
    FWindowMenuChildren = shown;
    TCustomForm* active = ActiveMDIChild();
    size_t k = 0;
    if (line) FWindowMenuItems[k++]->SetCaption("-");
    for (size_t i = 0; i < shown.size(); ++i, ++k) {
        TMenuItem* item = FWindowMenuItems[k];
        item->SetCaption("&" + std::to_string(i + 1) + " " + shown[i]->GetCaption());
        item->SetRadioItem(false);
        item->SetChecked(shown[i] == active);
        item->SetTag(static_cast<int>(i));
    }
}

void TCustomForm::WindowMenuClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || item->IsLine()) return;
    // The Tag indexes the list as it was when the rows were last built. The child is then checked
    // against FMDIChildren, since it may have left the frame since then.
    size_t i = static_cast<size_t>(item->GetTag());
    if (i >= FWindowMenuChildren.size()) return;
    TCustomForm* c = FWindowMenuChildren[i];
    if (std::find(FMDIChildren.begin(), FMDIChildren.end(), c) == FMDIChildren.end()) return;
    if (Minimized(c)) c->SetWindowState(wsNormal);
    ActivateMDIChild(c);
}

void TCustomForm::Cascade() {
    if (!FClientHandle) return;
    TRect area;
    ::qel::GetClientRect(FClientHandle, &area);
    std::vector<TCustomForm*> list;
    // Bottom-most first, so that the active child ends on top at the last place.
    for (auto it = FMDIChildren.rbegin(); it != FMDIChildren.rend(); ++it)
        if ((*it)->GetVisible() && !Minimized(*it)) list.push_back(*it);
    int step = CascadeStep();
    int n = static_cast<int>(list.size());
    // Each window takes three quarters of the client area, but no less than 120 by 80.
    int w = std::max(area.Width() * 3 / 4, 120), h = std::max(area.Height() * 3 / 4, 80);
    for (int i = 0; i < n; ++i) {
        TCustomForm* c = list[static_cast<size_t>(i)];
        if (c->GetWindowState() == wsMaximized) c->SetWindowState(wsNormal);
        // The offset wraps once the windows would leave the area. With an 800×600 area, w 600 and
        // h 450, the room is min(200,150) = 150; with step 27 the modulus is 177, so offsets run
        // 0, 27, …, 162 and then 189 % 177 = 12.
        int offset = (i * step) % std::max(step, std::min(area.Width() - w, area.Height() - h) + step);
        c->SetBounds(offset, offset, w, h);
        if (c->FHandle)
            SetWindowPos(c->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Minimised children are skipped above and placed in icon slots here.
    ArrangeIcons();
}

void TCustomForm::Tile() {
    if (!FClientHandle) return;
    TRect area;
    ::qel::GetClientRect(FClientHandle, &area);
    std::vector<TCustomForm*> list;
    for (TCustomForm* c : FMDIChildren)
        if (c->GetVisible() && !Minimized(c)) list.push_back(c);
    int n = static_cast<int>(list.size());
    if (n == 0) return;
    // Room at the bottom for the icons of minimised children.
    bool icons = std::any_of(FMDIChildren.begin(), FMDIChildren.end(),
                             [](TCustomForm* c) { return c->GetVisible() && Minimized(c); });
    // Reserves the height of one icon row.
    if (icons) area.Bottom -= MDIIconRect(0).Height();
    // A grid: tbHorizontal stacks rows of wide windows, tbVertical sets columns of tall ones; up to
    // three children share one line.
    int lines = n <= 3 ? n : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    int k = 0;
    for (int line = 0; line < lines; ++line) {
        int inLine = n / lines + (line < n % lines ? 1 : 0);
        for (int j = 0; j < inLine; ++j, ++k) {
            TCustomForm* c = list[static_cast<size_t>(k)];
            if (c->GetWindowState() == wsMaximized) c->SetWindowState(wsNormal);
            TRect r;
            if (FTileMode == tbHorizontal) {
                int top = area.Top + area.Height() * line / lines,
                    bottom = area.Top + area.Height() * (line + 1) / lines;
                int left = area.Left + area.Width() * j / inLine,
                    right = area.Left + area.Width() * (j + 1) / inLine;
                r = {left, top, right, bottom};
            } else {
                int left = area.Left + area.Width() * line / lines,
                    right = area.Left + area.Width() * (line + 1) / lines;
                int top = area.Top + area.Height() * j / inLine,
                    bottom = area.Top + area.Height() * (j + 1) / inLine;
                r = {left, top, right, bottom};
            }
            c->SetBoundsRect(r);
        }
    }
    ArrangeIcons();
}

TRect TCustomForm::MDIIconRect(int slot) const {
    TRect area{0, 0, 0, 0};
    if (FClientHandle) ::qel::GetClientRect(FClientHandle, &area);
    // Slots are 160 wide and one caption plus two frames high. They fill rows from the bottom-left
    // upward. With a client 500 wide, 3 fit per row, so slot 4 is row 1, column 1. Without a
    // client window the area is empty and each row holds one slot.
    int w = 160, h = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    int perRow = std::max(1, area.Width() / w);
    int row = slot / perRow, col = slot % perRow;
    return {col * w, area.Bottom - (row + 1) * h, col * w + w, area.Bottom - row * h};
}

void TCustomForm::ArrangeIcons() {
    int slot = 0;
    // In the order the children were made.
    std::vector<TCustomForm*> list(FMDIChildren);
    // Slots follow creation order, so an icon's place does not change with activation order.
    std::sort(list.begin(), list.end(), MadeBefore);
    for (TCustomForm* c : list)
        if (c->GetVisible() && Minimized(c)) c->SetBoundsRect(MDIIconRect(slot++));
}

void TCustomForm::Next() {
    std::vector<TCustomForm*> shown;
    for (TCustomForm* c : FMDIChildren)
        if (c->GetVisible()) shown.push_back(c);
    // Needs at least two visible children. ActivateMDIChild moves shown[1] to the front, then the
    // previous active child is moved to the back of the list and the bottom of the z-order.
    if (shown.size() < 2) return;
    // The active child goes to the back; the one under it comes up.
    TCustomForm* cur = shown.front();
    ActivateMDIChild(shown[1]);
    FMDIChildren.erase(std::remove(FMDIChildren.begin(), FMDIChildren.end(), cur), FMDIChildren.end());
    FMDIChildren.push_back(cur);
    if (cur->FHandle)
        SetWindowPos(cur->FHandle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    UpdateWindowMenu();
}

void TCustomForm::Previous() {
    std::vector<TCustomForm*> shown;
    for (TCustomForm* c : FMDIChildren)
        if (c->GetVisible()) shown.push_back(c);
    if (shown.size() < 2) return;
    // Activates the last visible child. Repeated calls cycle backwards: A,B,C becomes C,A,B, then
    // B,C,A.
    ActivateMDIChild(shown.back());
}

// Called from the control layer's mouse handling: a press anywhere in an MDI child activates it.
void MDIChildMouseActivate(TWinControl* control) {
    TCustomForm* f = GetParentForm(control);
    // Only for a form inside an MDI frame that is not already its active child.
    if (f && f->MDIFrame() && f->MDIFrame()->ActiveMDIChild() != f) f->MDIFrame()->ActivateMDIChild(f);
}

} // namespace qel
