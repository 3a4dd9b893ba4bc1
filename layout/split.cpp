/*
 * Split bars and split containers. TqelSplitDragLine inverts a patterned rectangle on a locked
 * parent device context, so a drag can be shown without repainting. TqelCustomSplitBar sits
 * between two sibling windows A and B: A is aligned first, the bar next to it and B fills the
 * rest, so moving the bar means resizing A. TqelCustomSplit is a container that keeps one or two
 * split positions, fenced by bands of Thickness, and lays its panes out around them;
 * TqelCustomBiSplit does this for two panes. In both, a left press starts a drag, moves update the
 * point, WM_LBUTTONUP in Dispatch applies it, and a lost capture or cancel ends the drag without
 * moving anything.
 */
#include "layout/split.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/base_forms.h"
#include "platform/controls/publish.h"
#include "platform/core/filer.h"
#include "platform/system/cursors.h"

namespace qel {

namespace {

// std::nearbyint follows the current rounding mode; under the default mode halves go to the even
// neighbour, e.g. 12.5 becomes 12 and 13.5 becomes 14.
int RoundHalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// The bar's KeyDown takes a key only when this is true, so every other key reaches the base panel.
bool IsArrow(uint16_t key) {
    return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

// The crossing cursor goes into its screen slot at program start and leaves it at the end.
struct TSplitCursorSlot {
    // Without a Screen nothing is loaded. The slot is filled only when the named cursor resource
    // loads.
    TSplitCursorSlot() {
        if (!Screen) return;
        Cursor = LoadCursorFromResource("QELCRSIZE");
        if (Cursor) Screen->SetCursors(crQelSplitCross, Cursor);
    }
    // The screen outlives this slot (it was made first), so the slot can be emptied again; a cursor
    // someone else put there since stays.
    ~TSplitCursorSlot() {
        // Only the slot's own cursor is cleared.
        if (Screen && Cursor && Screen->GetCursors(crQelSplitCross) == Cursor)
            Screen->SetCursors(crQelSplitCross, nullptr);
    }
    // The cursor this slot loaded, or null when loading failed; the destructor compares the
    // screen's slot against it.
    HCURSOR Cursor = nullptr;
};

// The function-local static is built on the first call only and destroyed at program exit.
// TqelCustomSplit's constructor calls this, so the cursor is in place before a container can hand
// out crQelSplitCross.
void EnsureCrossCursor() {
    static TSplitCursorSlot slot;
    (void)slot;
}

} // namespace

// ---- the drag line
// --------------------------------------------------------------------------------------------

HBRUSH CreateSplitPatternBrush(TqelSplitMoveStyle style) {
    // The brush is an 8 by 8 checkerboard: cells where x + y is odd take the style's light value,
    // the rest 0. Any other style, qmsBlack among them, yields null, so Begin selects no brush and
    // PatBlt inverts with whatever brush the device context already holds.
    uint32_t light = 0;
    switch (style) {
    case qmsDark: light = 0xFFFFFF; break;
    case qmsMedium: light = 0xC0C0C0; break;
    case qmsMediumLight: light = 0x808080; break;
    case qmsLight: light = 0x404040; break;
    default: return nullptr;
    }
    // One 32-bit value per pixel, row by row: index y * 8 + x, so (0,0) is 0 and (1,0) is light.
    uint32_t bits[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) bits[y * 8 + x] = ((x + y) & 1) ? light : 0;
    // The bitmap is deleted once the brush is made from it; the caller owns the brush, which End
    // deletes.
    HBITMAP bmp = CreateBitmap(8, 8, 1, 32, bits);
    if (!bmp) return nullptr;
    HBRUSH brush = CreatePatternBrush(bmp);
    DeleteObject(bmp);
    return brush;
}

// End comes first, so a second Begin releases the earlier context and lock. Updates of the parent
// are locked so that nothing else paints over the inverted line; DCX_LOCKWINDOWUPDATE lets this
// context draw despite the lock. When no context is obtained, the lock is undone and the line
// stays inactive: Show and Invert then do nothing.
void TqelSplitDragLine::Begin(HWND parent, TqelSplitMoveStyle style) {
    End();
    if (!parent) return;
    FParent = parent;
    // Whether the lock succeeded, so End unlocks only a lock this line took.
    FLocked = LockWindowUpdate(parent);
    FDC = GetDCEx(parent, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
    if (!FDC) {
        if (FLocked) LockWindowUpdate(nullptr);
        FLocked = false;
        FParent = nullptr;
        return;
    }
    FBrush = CreateSplitPatternBrush(style);
    // The previous brush is kept so End can select it back before the context is released.
    if (FBrush) FOldBrush = SelectObject(FDC, FBrush);
}

// PATINVERT XORs the pattern into the screen, so inverting the same rectangle twice restores its
// pixels; Hide depends on this.
void TqelSplitDragLine::Invert(const TRect& r) {
    if (FDC) PatBlt(FDC, r.Left, r.Top, r.Width(), r.Height(), PATINVERT);
}

// The old line is erased first, so at most one line is visible; the rectangle is stored so Hide
// inverts exactly the same pixels.
void TqelSplitDragLine::Show(const TRect& rect) {
    Hide();
    if (!FDC) return;
    FRect = rect;
    Invert(FRect);
    FVisible = true;
}

// A second Hide does nothing, which keeps it from drawing the line back.
void TqelSplitDragLine::Hide() {
    if (!FVisible) return;
    Invert(FRect);
    FVisible = false;
}

// The line is hidden while the context still exists, the old brush goes back in before the context
// is released, the pattern brush is deleted only once deselected, and the lock goes last. All
// fields are reset, so a repeated End finds nothing to do.
void TqelSplitDragLine::End() {
    Hide();
    if (FDC) {
        if (FOldBrush) SelectObject(FDC, FOldBrush);
        ReleaseDC(FParent, FDC);
    }
    if (FBrush) DeleteObject(FBrush);
    if (FLocked) LockWindowUpdate(nullptr);
    FDC = nullptr;
    FBrush = nullptr;
    FOldBrush = nullptr;
    FLocked = false;
    FParent = nullptr;
}

// ---- TqelCustomSplitBar
// ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomSplitBar)

TqelCustomSplitBar::TqelCustomSplitBar(TComponent* owner) : TqelCustomEdgePanel(owner) {
    DoSetBounds(FLeft, FTop, 4, 200);
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks};
    FBevelOuter = bvRaised;
    FTabStop = false;
    // With no windows set CanMove is false, so the bar starts with FSplitCursor.
    UpdateCursor();
}

// Destroying is flagged before anything else, so ArrangeWindows returns early while the bar goes.
// The drag line gives back its context and lock. A window set as both A and B has its free
// notification removed once.
TqelCustomSplitBar::~TqelCustomSplitBar() {
    Destroying();
    FDragLine.End();
    if (FWindowA) FWindowA->RemoveFreeNotification(this);
    if (FWindowB && FWindowB != FWindowA) FWindowB->RemoveFreeNotification(this);
}

bool TqelCustomSplitBar::ValidWindow(TWinControl* w) const {
    // A window counts only as a sibling of the bar: neither the bar, nor its parent, nor elsewhere.
    return w && FParent && w != this && w != FParent && w->GetParent() == FParent;
}

// Every move goes through this: mouse drags, arrow keys and ApplyPos all return when the bar is
// disabled or lacks two distinct sibling windows.
bool TqelCustomSplitBar::CanMove() const {
    return GetEnabled() && FParent && ValidWindow(FWindowA) && ValidWindow(FWindowB) && FWindowA != FWindowB;
}

// TControl::SetCursor is called directly so that FSplitCursor, the cursor chosen through
// SetCursor, is not overwritten by the split cursor.
void TqelCustomSplitBar::UpdateCursor() {
    TControl::SetCursor(CanMove() ? (Vertical() ? crHSplit : crVSplit) : FSplitCursor);
}

// The chosen cursor is shown only while the bar cannot move.
void TqelCustomSplitBar::SetCursor(TCursor value) {
    FSplitCursor = value;
    UpdateCursor();
}

// The parent's client area less a panel's border and each bevel it has. Example: BorderWidth 2,
// outer bevel raised, inner none, BevelWidth 1 give an inset of 3, so a client 0..300 becomes
// 3..297.
TRect TqelCustomSplitBar::LimitRect() const {
    if (!FParent) return {};
    TRect r = FParent->GetClientRect();
    if (auto* panel = dynamic_cast<TCustomPanel*>(FParent)) {
        int inset = panel->GetBorderWidth();
        if (panel->GetBevelOuter() != bvNone) inset += panel->GetBevelWidth();
        if (panel->GetBevelInner() != bvNone) inset += panel->GetBevelWidth();
        r = InflateRect(r, -inset, -inset);
    }
    return r;
}

// Measured along the axis the bar moves on; 0 without a parent.
int TqelCustomSplitBar::ParentClientSize() const {
    if (!FParent) return 0;
    return Vertical() ? FParent->GetClientWidth() : FParent->GetClientHeight();
}

// Never negative, even when the bar lies partly outside the parent.
int TqelCustomSplitBar::GetPos() const {
    return std::max(Vertical() ? FLeft : FTop, 0);
}

// The lower bound is the larger of Min and the limit's start. When Max is set and exceeded, Max
// wins; otherwise the bar stops one pixel short of leaving the limit. Example: vertical, limit
// 3..297, width 4, Min and Max 0: 500 becomes 292 and -10 becomes 3.
int TqelCustomSplitBar::ClampPos(int p) const {
    TRect l = LimitRect();
    p = std::max(p, std::max(FMin, Vertical() ? l.Left : l.Top));
    if (FMax != 0 && p > FMax)
        p = FMax;
    else
        p = std::min(p, Vertical() ? l.Right - FWidth - 1 : l.Bottom - FHeight - 1);
    return p;
}

// The position as a rounded share of the parent, but 100 once the bar reaches its last pixels.
// Example: size 300, bar 4: position 150 gives 50, and 295 fails 295 < 295 and gives 100.
void TqelCustomSplitBar::UpdatePercent() {
    int size = ParentClientSize();
    if (size <= 0) {
        FPercent = 0;
        return;
    }
    int pos = GetPos();
    int bar = Vertical() ? FWidth : FHeight;
    FPercent = pos < size - bar - 1 ? RoundHalfEven(static_cast<double>(pos) / size * 100.0) : 100;
}

// The bar is moved by resizing window A; alignment then puts the bar right after A. Example: p
// 150, limit left 3: A becomes 147 wide. OnSplitMove is raised on each call that gets past
// CanMove, even when nothing changed.
void TqelCustomSplitBar::ApplyPos(int p) {
    if (!CanMove()) return;
    p = ClampPos(p);
    TRect l = LimitRect();
    if (Vertical())
        FWindowA->SetWidth(std::max(p - l.Left, 0));
    else
        FWindowA->SetHeight(std::max(p - l.Top, 0));
    UpdatePercent();
    if (IsDesigning()) NotifyDesignerModified(this);
    FOnSplitMove(this);
}

// Only an exactly equal value is skipped; a different value may still clamp to the current
// position.
void TqelCustomSplitBar::SetPos(int value) {
    if (value == GetPos()) return;
    ApplyPos(value);
}

// The percentage is taken of the parent's client size and then clamped by ApplyPos, e.g. 25 of 300
// gives 75.
void TqelCustomSplitBar::SetPercent(int value) {
    if (!FParent) return;
    value = std::clamp(value, 0, 100);
    ApplyPos(RoundHalfEven(value / 100.0 * ParentClientSize()));
}

// 0 means no maximum. Any other Max is at least Thickness + Min: with Min 20 and Thickness 4, a
// value of 10 becomes 24. A bar beyond the new Max is pulled back to it.
void TqelCustomSplitBar::SetMax(int value) {
    if (value < 0) value = 0;
    if (value == 0) {
        FMax = 0;
        return;
    }
    FMax = std::max(value, FThickness + FMin);
    if (GetPos() > FMax) ApplyPos(FMax);
}

// A Min above a set Max becomes Max - Thickness, e.g. Max 100, Thickness 4 and 150 give 96;
// negatives become 0. A bar below Min is moved up to it.
void TqelCustomSplitBar::SetMin(int value) {
    if (FMax != 0 && FMax < value) value = FMax - FThickness;
    if (value < 0) value = 0;
    FMin = value;
    if (GetPos() < FMin) ApplyPos(FMin);
}

// MoveImmediate is a view of the move style: turning it off falls back to qmsMedium only when the
// style was immediate, and leaves any other style alone.
void TqelCustomSplitBar::SetMoveImmediate(bool value) {
    if (value)
        FMoveStyle = qmsImmediate;
    else if (FMoveStyle == qmsImmediate)
        FMoveStyle = qmsMedium;
}

// The bar's size is also kept below the parent's client size and at least 1, while FThickness
// keeps the clamped request: a parent 5 wide with Thickness 8 gives a bar 4 wide.
void TqelCustomSplitBar::SetThickness(int value) {
    value = std::clamp(value, 1, 10);
    FThickness = value;
    int size = value;
    if (FParent) {
        int client = Vertical() ? FParent->GetClientWidth() : FParent->GetClientHeight();
        size = std::max(std::min(size, client - 1), 1);
    }
    if (Vertical())
        SetWidth(size);
    else
        SetHeight(size);
}

// Only the thickness is clamped; the length passes through unchanged.
void TqelCustomSplitBar::SetBounds(int left, int top, int width, int height) {
    // The bar's thickness stays between 1 and 10 pixels whatever sets its bounds.
    if (Vertical())
        width = std::clamp(width, 1, 10);
    else
        height = std::clamp(height, 1, 10);
    TqelCustomEdgePanel::SetBounds(left, top, width, height);
}

// The windows are arranged again along the new axis and the cursor follows.
void TqelCustomSplitBar::SetLayout(TqelBiSplitLayout value) {
    if (value == FLayout) return;
    FLayout = value;
    ArrangeWindows();
    UpdateCursor();
}

// Shared by both slots. The field is replaced before the old window is checked, so an old window
// still held by the other slot keeps its free notification: with A and B both X, setting A to Y
// leaves X registered for B.
void TqelCustomSplitBar::SetWindow(TWinControl*& field, TWinControl* value) {
    if (field == value) return;
    TWinControl* old = field;
    field = value;
    if (old && old != FWindowA && old != FWindowB) old->RemoveFreeNotification(this);
    if (value) value->FreeNotification(this);
    ArrangeWindows();
    UpdateCursor();
}

void TqelCustomSplitBar::SetWindowA(TWinControl* value) {
    SetWindow(FWindowA, value);
}

void TqelCustomSplitBar::SetWindowB(TWinControl* value) {
    SetWindow(FWindowB, value);
}

// Without a valid pair the bar only drops its alignment. Otherwise A takes half the limit, the bar
// follows it and B fills the rest; alignment is suspended meanwhile so the parent realigns once.
// Example: a limit 294 wide gives A 147 pixels.
void TqelCustomSplitBar::ArrangeWindows() {
    if (IsLoading() || IsDestroying() || !FParent) return;
    if (!(ValidWindow(FWindowA) && ValidWindow(FWindowB) && FWindowA != FWindowB)) {
        SetAlign(alNone);
        return;
    }
    TRect l = LimitRect();
    FParent->DisableAlign();
    if (Vertical()) {
        int half = l.Width() / 2;
        FWindowA->SetAlign(alLeft);
        FWindowA->SetBounds(l.Left, l.Top, half, l.Height());
        SetAlign(alLeft);
        SetBounds(l.Left + half, l.Top, FThickness, l.Height());
    } else {
        int half = l.Height() / 2;
        FWindowA->SetAlign(alTop);
        FWindowA->SetBounds(l.Left, l.Top, l.Width(), half);
        SetAlign(alTop);
        SetBounds(l.Left, l.Top + half, l.Width(), FThickness);
    }
    FWindowB->SetAlign(alClient);
    FParent->EnableAlign();
    FParent->Realign();
    UpdatePercent();
}

// The position read from the stream is taken before ArrangeWindows resets A to half the space,
// then restored through ApplyPos; Pos is not stored itself, so the bar's streamed bounds carry it.
void TqelCustomSplitBar::Loaded() {
    TqelCustomEdgePanel::Loaded();
    int pos = GetPos();
    ArrangeWindows();
    ApplyPos(pos);
    UpdateCursor();
}

// A drag in progress is cancelled before the freed window's slot is cleared, since it would resize
// that window. The bar then loses its alignment and its split cursor.
void TqelCustomSplitBar::Notification(TComponent* component, TOperation operation) {
    TqelCustomEdgePanel::Notification(component, operation);
    if (operation != opRemove || (component != FWindowA && component != FWindowB)) return;
    if (FDragging) EndDrag(false);
    if (component == FWindowA) FWindowA = nullptr;
    if (component == FWindowB) FWindowB = nullptr;
    ArrangeWindows();
    UpdateCursor();
}

// Mouse coordinates are relative to the bar; adding its Left or Top gives parent coordinates.
// Example: bar at 150, mouse x -20 gives 130 before clamping.
int TqelCustomSplitBar::DragPointFor(int x, int y) const {
    return ClampPos(Vertical() ? FLeft + x : FTop + y);
}

TRect TqelCustomSplitBar::DragLineRect() const {
    if (!FDragLine.Visible()) return {};
    return Vertical() ? TRect{FDragPoint, FTop, FDragPoint + FThickness, FTop + FHeight}
                      : TRect{FLeft, FDragPoint, FLeft + FWidth, FDragPoint + FThickness};
}

// The line has the bar's thickness and length, placed at FDragPoint in the parent's coordinates.
void TqelCustomSplitBar::ShowDragLine() {
    if (FMoveStyle == qmsNoLine || FMoveStyle == qmsImmediate) return;
    TRect r = Vertical() ? TRect{FDragPoint, FTop, FDragPoint + FThickness, FTop + FHeight}
                         : TRect{FLeft, FDragPoint, FLeft + FWidth, FDragPoint + FThickness};
    FDragLine.Show(r);
}

// Only a left press on a movable bar starts a drag, and only when the parent has a window handle,
// because the line is drawn on the parent. The immediate style takes no lock and draws no line.
void TqelCustomSplitBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TqelCustomEdgePanel::MouseDown(button, shift, x, y);
    if (button != mbLeft || !CanMove() || FDragging) return;
    if (!FParent->HandleAllocated()) return;
    FDragging = true;
    if (FMoveStyle != qmsImmediate) FDragLine.Begin(FParent->Handle(), FMoveStyle);
    FDragPoint = DragPointFor(x, y);
    ShowDragLine();
}

// The immediate style moves the windows at each new point; the others only redraw the line, and
// only when the point changed or the line is hidden.
void TqelCustomSplitBar::MouseMove(TShiftState shift, int x, int y) {
    TqelCustomEdgePanel::MouseMove(shift, x, y);
    if (!FDragging) return;
    int p = DragPointFor(x, y);
    if (FMoveStyle == qmsImmediate) {
        if (p != FDragPoint) {
            FDragPoint = p;
            ApplyPos(p);
        }
        return;
    }
    if (p == FDragPoint && FDragLine.Visible()) return;
    FDragPoint = p;
    ShowDragLine();
}

void TqelCustomSplitBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The release of a drag is handled before the capture goes (see Dispatch).
    TqelCustomEdgePanel::MouseUp(button, shift, x, y);
}

// The flag is cleared first, so a nested call during the move returns at once.
void TqelCustomSplitBar::EndDrag(bool apply) {
    if (!FDragging) return;
    FDragging = false;
    // The line goes and the parent unlocks before the windows move, so the erase meets the pixels
    // it inverted.
    FDragLine.End();
    if (apply) ApplyPos(FDragPoint);
}

// Shift jumps to 0 or to the parent's full size, which ApplyPos clamps to the limits; otherwise
// the bar steps by KeyIncrement. Zeroing the key keeps it from being handled again.
void TqelCustomSplitBar::KeyDown(uint16_t& key, TShiftState shift) {
    if (IsArrow(key) && CanMove()) {
        const bool shifted = shift.Contains(ssShift);
        if (key == VK_LEFT || key == VK_UP)
            ApplyPos(shifted ? 0 : GetPos() - FKeyIncrement);
        else
            ApplyPos(shifted ? ParentClientSize() : GetPos() + FKeyIncrement);
        key = 0;
        return;
    }
    TqelCustomEdgePanel::KeyDown(key, shift);
}

// Only the frame is painted.
void TqelCustomSplitBar::Paint() {
    PaintFrame();
}

void TqelCustomSplitBar::Dispatch(TMessage& message) {
    switch (message.Msg) {
    // Key 0 is a general query; the answer returns without the base panel so it is not replaced.
    case WM_GETDLGCODE: {
        // The arrows along the bar's axis are the bar's own while it can move.
        uint16_t key = static_cast<uint16_t>(message.WParam);
        bool mine =
            CanMove() &&
            (key == 0 || (Vertical() ? key == VK_LEFT || key == VK_RIGHT : key == VK_UP || key == VK_DOWN));
        message.Result = mine ? static_cast<intptr_t>(DLGC_WANTARROWS) : 0;
        return;
    }
    // The immediate style applied each point while moving, so only other styles take the release
    // point.
    case WM_LBUTTONUP:
        // The release ends the drag before the platform lets the capture go, so that the loss of the
        // capture below means a drag cut short.
        if (FDragging) {
            if (FMoveStyle != qmsImmediate)
                FDragPoint = DragPointFor(LParamX(message.LParam), LParamY(message.LParam));
            EndDrag(true);
        }
        break;
    // LParam is the window that gains the capture; the bar taking it itself is no loss.
    case WM_CAPTURECHANGED:
        // Capture taken away mid-drag: the line goes, the parent unlocks and the position stays.
        if (FDragging && reinterpret_cast<HWND>(message.LParam) != (HandleAllocated() ? Handle() : nullptr))
            EndDrag(false);
        break;
    case WM_CANCELMODE:
    case CM_CANCELMODE: EndDrag(false); break;
    // The base handles the message first so GetEnabled reports the new state; disabling ends any
    // drag.
    case CM_ENABLEDCHANGED:
        TqelCustomEdgePanel::Dispatch(message);
        if (!GetEnabled()) EndDrag(false);
        UpdateCursor();
        return;
    default: break;
    }
    TqelCustomEdgePanel::Dispatch(message);
    // A changed control list or window position can change which windows are valid siblings, and
    // so the cursor.
    if (message.Msg == CM_CONTROLLISTCHANGE || message.Msg == WM_WINDOWPOSCHANGED) UpdateCursor();
}

// Pos, Percent and MoveImmediate are not stored: the bar's bounds and the move style carry them.
QEL_IMPLEMENT_CLASS(TqelSplitBar, [](auto& c) {
    Publish(c, {"Align"});
    c.Property("BevelEdges", &TqelCustomEdgePanel::GetBevelEdges, &TqelCustomEdgePanel::SetBevelEdges)
        .Default(AllBevelEdges);
    c.Property("BevelInner", &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    c.Property("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
    c.Property("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    Publish(c, {"BorderWidth"});
    c.Property("BorderStyle", &TCustomPanel::GetBorderStyle, &TCustomPanel::SetBorderStyle).Default(bsNone);
    Publish(c, {"Color", "Constraints", "Ctl3D"});
    c.Property("Cursor", &TqelCustomSplitBar::GetCursor, &TqelCustomSplitBar::SetCursor).Default(crDefault);
    Publish(c, {"Enabled"});
    c.Property("KeyIncrement", &TqelCustomSplitBar::GetKeyIncrement, &TqelCustomSplitBar::SetKeyIncrement)
        .Default(10);
    c.Property("Layout", &TqelCustomSplitBar::GetLayout, &TqelCustomSplitBar::SetLayout).Default(bslVert);
    c.Property("Max", &TqelCustomSplitBar::GetMax, &TqelCustomSplitBar::SetMax).Default(0);
    c.Property("Min", &TqelCustomSplitBar::GetMin, &TqelCustomSplitBar::SetMin).Default(0);
    c.Property("MoveImmediate", &TqelCustomSplitBar::GetMoveImmediate, &TqelCustomSplitBar::SetMoveImmediate)
        .Stored(false);
    Publish(c, {"ParentColor", "ParentCtl3D", "ParentShowHint"});
    c.Property("Percent", &TqelCustomSplitBar::GetPercent, &TqelCustomSplitBar::SetPercent).Stored(false);
    Publish(c, {"PopupMenu"});
    c.Property("Pos", &TqelCustomSplitBar::GetPos, &TqelCustomSplitBar::SetPos).Stored(false);
    Publish(c, {"ShowHint"});
    c.Property("SplitMoveStyle", &TqelCustomSplitBar::GetSplitMoveStyle,
               &TqelCustomSplitBar::SetSplitMoveStyle)
        .Default(qmsBlack);
    Publish(c, {"TabOrder", "TabStop"});
    c.Property("Thickness", &TqelCustomSplitBar::GetThickness, &TqelCustomSplitBar::SetThickness).Default(4);
    Publish(c, {"Visible"});
    c.Property("WindowA", &TqelCustomSplitBar::GetWindowA, &TqelCustomSplitBar::SetWindowA);
    c.Property("WindowB", &TqelCustomSplitBar::GetWindowB, &TqelCustomSplitBar::SetWindowB);
    Publish(c, {"OnClick", "OnDblClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize"});
    c.Event("OnSplitMove", &TqelCustomSplitBar::GetOnSplitMove, &TqelCustomSplitBar::SetOnSplitMove);
})

// ---- TqelCustomSplit
// ------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomSplit)

TqelCustomSplit::TqelCustomSplit(TComponent* owner) : TqelCustomEdgePanel(owner) {
    // The crossing cursor must be in its slot before CursorAt can hand it out.
    EnsureCrossCursor();
    DoSetBounds(FLeft, FTop, 100, 100);
    // Children go on the panes, not on the container.
    FControlStyle.Exclude(csAcceptsControls);
    FControlStyle.Exclude(csClickEvents);
    FControlStyle.Exclude(csSetCaption);
    FControlStyle.Include(csCaptureMouse);
    FBevelInner = bvNone;
    FBevelOuter = bvRaised;
    FBevelWidth = 1;
    FTabStop = false;
    // Border and bands are computed from the initial bevel and position values.
    RecalcBorder();
    RecalcBands();
}

// The drag line gives back its context and lock before the panes go.
TqelCustomSplit::~TqelCustomSplit() {
    Destroying();
    FDragLine.End();
    FreePanes();
}

// Swapping the list out first means a pane destructor calling RemovePane finds an empty list and
// leaves the vector being walked untouched.
void TqelCustomSplit::FreePanes() {
    std::vector<TWinControl*> panes;
    panes.swap(FPanes);
    for (TWinControl* p : panes) delete p;
}

// Subclasses choose the kind of pane CreatePanes makes.
TClass TqelCustomSplit::PaneClass() const {
    return TWinControl::StaticClass();
}

// Panes are owned by the container's owner so they stream with the form. SetParent registers only
// TqelSplitPane and TqelScrollingSplitPane, so other classes are added here directly. A pane that
// cannot be made ends the loop instead of retrying forever.
void TqelCustomSplit::CreatePanes() {
    if (IsLoading() || IsDestroying()) return;
    while (PaneCount() < PanesRequired()) {
        auto* pane = dynamic_cast<TWinControl*>(CreateComponent(PaneClass(), Owner()));
        if (!pane) return;
        pane->SetParent(this); // registers it (CM_CONTROLCHANGE)
        if (IndexOfPane(pane) < 0) AddPane(pane);
    }
}

// Duplicates are ignored; layout waits until the container is ready.
void TqelCustomSplit::AddPane(TWinControl* pane) {
    if (IndexOfPane(pane) >= 0) return;
    FPanes.push_back(pane);
    if (!IsLoading() && FReady) RelayoutPanes();
}

// No relayout during destruction or loading, when positions and sizes may not be final.
void TqelCustomSplit::RemovePane(TWinControl* pane) {
    auto it = std::find(FPanes.begin(), FPanes.end(), pane);
    if (it == FPanes.end()) return;
    FPanes.erase(it);
    if (!IsDestroying() && !IsLoading()) RelayoutPanes();
}

int TqelCustomSplit::IndexOfPane(const TControl* pane) const {
    auto it = std::find(FPanes.begin(), FPanes.end(), pane);
    return it == FPanes.end() ? -1 : static_cast<int>(it - FPanes.begin());
}

// Missing panes are created first, so any index below PanesRequired is available at once.
TWinControl* TqelCustomSplit::Pane(int index) {
    CreatePanes();
    if (index < 0 || index >= PaneCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FPanes[static_cast<size_t>(index)];
}

// An unknown pane is ignored. Moving is an erase then an insert: moving the first of [a, b, c] to
// 2 gives [b, c, a]. With 3 panes, index 3 is refused with bounds 0 and 2.
void TqelCustomSplit::MovePane(TControl* pane, int index) {
    int cur = IndexOfPane(pane);
    if (cur < 0) return;
    int last = PaneCount() - 1;
    // A negative index is refused like one beyond the last.
    if (index < 0 || index > last)
        throw EListError(std::to_string(index) +
                         " is an invalid PaneIndex value.  PaneIndex must be between 0 and " +
                         std::to_string(last));
    if (index == cur) return;
    TWinControl* p = FPanes[static_cast<size_t>(cur)];
    FPanes.erase(FPanes.begin() + cur);
    FPanes.insert(FPanes.begin() + index, p);
    RelayoutPanes();
}

// Panes are streamed in pane order, so their order on reading restores PaneIndex.
void TqelCustomSplit::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (TWinControl* p : FPanes)
        if (p->Owner() == root) proc(p);
}

// The order is clamped into range, so streamed orders never throw.
void TqelCustomSplit::SetChildOrder(TComponent* child, int order) {
    if (auto* c = dynamic_cast<TControl*>(child); c && IndexOfPane(c) >= 0 && PaneCount() > 0)
        MovePane(c, std::clamp(order, 0, PaneCount() - 1));
}

void TqelCustomSplit::ReadState(TReader* reader) {
    // A container read from a form file lays out its panes once its window exists.
    FReady = false;
    TqelCustomEdgePanel::ReadState(reader);
}

// Example: BorderWidth 0, outer bevel raised, inner none, BevelWidth 1 give a border of 1.
void TqelCustomSplit::RecalcBorder() {
    FBorder =
        FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
}

// A band of Thickness around each position. Split 50 with Thickness 2 gives {48, 51}; with
// Thickness 3, {48, 52}.
void TqelCustomSplit::RecalcBands() {
    FBandH = {FSplitH - FThickness / 2 - 1, FSplitH + (FThickness + 1) / 2};
    FBandV = {FSplitV - FThickness / 2 - 1, FSplitV + (FThickness + 1) / 2};
}

TRect TqelCustomSplit::SplitRect() const {
    return InflateRect(GetClientRect(), -FBorder, -FBorder);
}

// Each axis is cut to the size less the border, then to Max when set and exceeded, else raised to
// Min, and finally kept e from both edges. e is Thickness/2 + border + 1, plus 2 for a single
// border and 1 for odd Thickness. Example: width 200, border 1, Thickness 2, no border style: e is
// 3, and X 500 becomes 197.
TPoint TqelCustomSplit::ClampPoint(TPoint p) const {
    const int w = FWidth, h = FHeight;
    p.X = std::min(p.X, w - FBorder);
    if (FMaxH != 0 && p.X > FMaxH)
        p.X = FMaxH;
    else if (p.X < FMinH)
        p.X = FMinH;
    p.Y = std::min(p.Y, h - FBorder);
    if (FMaxV != 0 && p.Y > FMaxV)
        p.Y = FMaxV;
    else if (p.Y < FMinV)
        p.Y = FMinV;
    int e = FThickness / 2 + FBorder + 1;
    if (FBorderStyle == bsSingle) e += 2;
    if (FThickness % 2 == 1) e += 1;
    p.X = std::min(std::max(p.X, e), w - e);
    p.Y = std::min(std::max(p.Y, e), h - e);
    return p;
}

// While loading the raw value is kept for later clamping. A zero width refuses the move. Otherwise
// the position is clamped and its percentage recomputed: 50 of 200 gives 25. Returns whether the
// position changed.
bool TqelCustomSplit::PlaceH(int value) {
    if (IsLoading()) {
        bool changed = value != FSplitH;
        FSplitH = value;
        return changed;
    }
    if (FWidth == 0) return false;
    int old = FSplitH;
    FSplitH = ClampPoint({value, FSplitV}).X;
    FPercentH = RoundHalfEven(static_cast<double>(FSplitH) / FWidth * 100.0);
    RecalcBands();
    if (FReady) RelayoutPanes();
    return FSplitH != old;
}

bool TqelCustomSplit::PlaceV(int value) {
    if (IsLoading()) {
        bool changed = value != FSplitV;
        FSplitV = value;
        return changed;
    }
    if (FHeight == 0) return false;
    int old = FSplitV;
    FSplitV = ClampPoint({FSplitH, value}).Y;
    FPercentV = RoundHalfEven(static_cast<double>(FSplitV) / FHeight * 100.0);
    RecalcBands();
    if (FReady) RelayoutPanes();
    return FSplitV != old;
}

// OnSplitMoveH is raised on every call past the equality test once loaded, even if clamping left
// the position unchanged.
void TqelCustomSplit::SetSplitHPos(int value) {
    if (value == FSplitH) return;
    PlaceH(value);
    if (IsLoading()) return;
    if (IsDesigning()) NotifyDesignerModified(this);
    FOnSplitMoveH(this);
}

void TqelCustomSplit::SetSplitVPos(int value) {
    if (value == FSplitV) return;
    PlaceV(value);
    if (IsLoading()) return;
    if (IsDesigning()) NotifyDesignerModified(this);
    FOnSplitMoveV(this);
}

// 100 maps straight to the full width, which ClampPoint then pulls inside; 25 of 200 gives 50.
void TqelCustomSplit::SetSplitHPercent(int value) {
    value = std::clamp(value, 0, 100);
    SetSplitHPos(value == 100 || FWidth == 0 ? FWidth : RoundHalfEven(value / 100.0 * FWidth));
}

void TqelCustomSplit::SetSplitVPercent(int value) {
    value = std::clamp(value, 0, 100);
    SetSplitVPos(value == 100 || FHeight == 0 ? FHeight : RoundHalfEven(value / 100.0 * FHeight));
}

// While loading the value is kept as read. 0 clears the minimum. A value above a set maximum or
// not below the width is refused; otherwise a split below it is moved up.
void TqelCustomSplit::SetSplitHMin(int value) {
    if (value < 0) value = 0;
    if (IsLoading()) {
        FMinH = value;
        return;
    }
    if (value == 0) {
        FMinH = 0;
        return;
    }
    if ((FMaxH != 0 && FMaxH < value) || value >= FWidth) return;
    FMinH = value;
    if (FSplitH < value) SetSplitHPos(value);
}

void TqelCustomSplit::SetSplitVMin(int value) {
    if (value < 0) value = 0;
    if (IsLoading()) {
        FMinV = value;
        return;
    }
    if (value == 0) {
        FMinV = 0;
        return;
    }
    if ((FMaxV != 0 && FMaxV < value) || value >= FHeight) return;
    FMinV = value;
    if (FSplitV < value) SetSplitVPos(value);
}

// A maximum below the minimum is refused; it is capped at the width, and a split beyond the
// requested value is moved back.
void TqelCustomSplit::SetSplitHMax(int value) {
    if (value < 0) value = 0;
    if (IsLoading()) {
        FMaxH = value;
        return;
    }
    if (value == 0) {
        FMaxH = 0;
        return;
    }
    if (value < FMinH) return;
    FMaxH = std::min(value, FWidth);
    if (FSplitH > value) SetSplitHPos(value);
}

void TqelCustomSplit::SetSplitVMax(int value) {
    if (value < 0) value = 0;
    if (IsLoading()) {
        FMaxV = value;
        return;
    }
    if (value == 0) {
        FMaxV = 0;
        return;
    }
    if (value < FMinV) return;
    FMaxV = std::min(value, FHeight);
    if (FSplitV > value) SetSplitVPos(value);
}

// Border changes alter the clamps, so both positions are placed again at their current values;
// each move event is raised only for a position that actually changed.
void TqelCustomSplit::ReapplyPositions() {
    RecalcBorder();
    if (IsLoading()) return;
    int h = FSplitH, v = FSplitV;
    if (PlaceH(h)) FOnSplitMoveH(this);
    if (PlaceV(v)) FOnSplitMoveV(this);
    RecalcBands();
    Invalidate();
}

// Bands are recomputed before the positions are clamped again with the new thickness.
void TqelCustomSplit::SetThickness(int value) {
    value = std::clamp(value, 1, 10);
    if (value == FThickness) return;
    FThickness = value;
    RecalcBands();
    ReapplyPositions();
}

// Each border or bevel setter lets the base change the frame, then places the splits again inside
// the new border.
void TqelCustomSplit::SetBevelInner(TBevelCut value) {
    TCustomPanel::SetBevelInner(value);
    ReapplyPositions();
}

void TqelCustomSplit::SetBevelOuter(TBevelCut value) {
    TCustomPanel::SetBevelOuter(value);
    ReapplyPositions();
}

void TqelCustomSplit::SetBevelWidth(int value) {
    TCustomPanel::SetBevelWidth(value);
    ReapplyPositions();
}

void TqelCustomSplit::SetBorderStyle(TBorderStyle value) {
    TCustomPanel::SetBorderStyle(value);
    ReapplyPositions();
}

void TqelCustomSplit::SetBorderWidth(int value) {
    TWinControl::SetBorderWidth(value);
    ReapplyPositions();
}

void TqelCustomSplit::SetSplitBevel(TBevelCut value) {
    if (value == FSplitBevel) return;
    FSplitBevel = value;
    Invalidate();
}

void TqelCustomSplit::SetSplitColor(TColor value) {
    if (value == FSplitColor) return;
    FSplitColor = value;
    Invalidate();
}

// During a drag the drag cursor stays; EndDrag shows the stored one afterwards.
void TqelCustomSplit::SetCursor(TCursor value) {
    FSplitCursor = value;
    if (!FDragging) TControl::SetCursor(value);
}

void TqelCustomSplit::SetMoveImmediate(bool value) {
    if (value)
        FMoveStyle = qmsImmediate;
    else if (FMoveStyle == qmsImmediate)
        FMoveStyle = qmsMedium;
}

void TqelCustomSplit::RelayoutPanes() {
    if (IsDestroying()) return;
    LayoutPanes(SplitRect());
}

// The base only repaints; subclasses set the pane bounds and then call this.
void TqelCustomSplit::LayoutPanes(const TRect&) {
    if (!IsLoading()) Invalidate();
}

void TqelCustomSplit::PaintSplit() {}

void TqelCustomSplit::DrawDragLine(TPoint) {}

// Pen width and mode are reset so the frame and divider do not inherit earlier canvas state.
void TqelCustomSplit::Paint() {
    TCanvas* cv = Canvas();
    cv->GetPen()->SetWidth(1);
    cv->GetPen()->SetMode(pmCopy);
    PaintFrame();
    PaintSplit();
}

// A scaled axis takes its stored percentage of the new size: 25 of a width of 400 gives 100. An
// unscaled one keeps its pixel position, clamped again. The scaled percentages are restored
// because PlaceH and PlaceV recompute them from the clamped, rounded position. Events follow the
// relayout.
void TqelCustomSplit::Resize() {
    TqelCustomEdgePanel::Resize();
    if (IsLoading() || FWidth == 0 || FHeight == 0) return;
    int h = FScaledH ? RoundHalfEven(FWidth / 100.0 * FPercentH) : FSplitH;
    int v = FScaledV ? RoundHalfEven(FHeight / 100.0 * FPercentV) : FSplitV;
    // Both positions are placed again for the new size; the percentage of a scaled one is kept.
    int keepH = FPercentH, keepV = FPercentV;
    bool movedH = PlaceH(h);
    bool movedV = PlaceV(v);
    if (FScaledH) FPercentH = keepH;
    if (FScaledV) FPercentV = keepV;
    RelayoutPanes();
    if (movedH) FOnSplitMoveH(this);
    if (movedV) FOnSplitMoveV(this);
}

// The streamed values are in place now, so border and bands are recomputed and the missing panes
// made. The posted message places the positions once queued messages run.
void TqelCustomSplit::Loaded() {
    TqelCustomEdgePanel::Loaded();
    RecalcBorder();
    RecalcBands();
    CreatePanes();
    RelayoutPanes();
    if (HandleAllocated()) PostMessage(Handle(), QM_SPLITREADY, 0, 0);
}

// A ready container whose window is re-created posts nothing again.
void TqelCustomSplit::CreateWnd() {
    TqelCustomEdgePanel::CreateWnd();
    if (!IsLoading()) CreatePanes();
    if (!FReady) PostMessage(Handle(), QM_SPLITREADY, 0, 0);
}

// A locked axis loses its cursor: the cross with H locked becomes crVSplit, with V locked
// crHSplit, and with both locked the plain cursor.
TCursor TqelCustomSplit::LockedCursor(TCursor c) const {
    if (c == crQelSplitCross) {
        if (FLockH && FLockV) return FSplitCursor;
        if (FLockH) return crVSplit;
        if (FLockV) return crHSplit;
        return c;
    }
    if (c == crHSplit && FLockH) return FSplitCursor;
    if (c == crVSplit && FLockV) return FSplitCursor;
    return c;
}

// A drag starts only where the locked cursor still shows a split; both axes locked block it
// outside design time. FPointCursor records which axes move.
void TqelCustomSplit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TqelCustomEdgePanel::MouseDown(button, shift, x, y);
    if (button != mbLeft || FDragging) return;
    TCursor c = LockedCursor(CursorAt({x, y}));
    if (c != crHSplit && c != crVSplit && c != crQelSplitCross) return;
    if (FLockH && FLockV && !IsDesigning()) return;
    if (!FParent || !FParent->HandleAllocated()) return;
    FDragging = true;
    FPointCursor = c;
    if (FMoveStyle != qmsImmediate) FDragLine.Begin(FParent->Handle(), FMoveStyle);
    FDragPoint = ClampPoint(DragPointFor({x, y}));
    if (FMoveStyle != qmsImmediate) DrawDragLine(FDragPoint);
}

// Without a drag, the hover cursor follows the bands. During one, crHSplit holds Y and crVSplit
// holds X still; the cross moves both.
void TqelCustomSplit::MouseMove(TShiftState shift, int x, int y) {
    TqelCustomEdgePanel::MouseMove(shift, x, y);
    if (!FDragging) {
        FPointCursor = LockedCursor(CursorAt({x, y}));
        TControl::SetCursor(FPointCursor);
        return;
    }
    TPoint p = ClampPoint(DragPointFor({x, y}));
    if (FPointCursor == crHSplit) p.Y = FDragPoint.Y;
    if (FPointCursor == crVSplit) p.X = FDragPoint.X;
    if (FMoveStyle == qmsImmediate) {
        if (p != FDragPoint) {
            FDragPoint = p;
            ApplyPoint(p);
        }
        return;
    }
    if (p == FDragPoint && FDragLine.Visible()) return;
    FDragPoint = p;
    DrawDragLine(p);
}

void TqelCustomSplit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The release of a drag is handled before the capture goes (see Dispatch).
    TqelCustomEdgePanel::MouseUp(button, shift, x, y);
}

// The cursor chosen through SetCursor comes back after the drag.
void TqelCustomSplit::EndDrag(bool apply) {
    if (!FDragging) return;
    FDragging = false;
    FDragLine.End();
    if (apply) ApplyPoint(FDragPoint);
    TControl::SetCursor(FSplitCursor);
}

// Each axis is set on its own and raises its own event.
void TqelCustomSplit::ApplyPoint(TPoint p) {
    SetSplitHPos(p.X);
    SetSplitVPos(p.Y);
}

// Shift jumps to 0 or the full size, and ClampPoint pulls the point inside.
void TqelCustomSplit::KeyDown(uint16_t& key, TShiftState shift) {
    const bool shifted = shift.Contains(ssShift);
    TPoint p{FSplitH, FSplitV};
    switch (key) {
    case VK_LEFT: p.X = shifted ? 0 : FSplitH - FKeyIncrement; break;
    case VK_RIGHT: p.X = shifted ? FWidth : FSplitH + FKeyIncrement; break;
    case VK_UP: p.Y = shifted ? 0 : FSplitV - FKeyIncrement; break;
    case VK_DOWN: p.Y = shifted ? FHeight : FSplitV + FKeyIncrement; break;
    default: TqelCustomEdgePanel::KeyDown(key, shift); return;
    }
    ApplyPoint(ClampPoint(p));
    key = 0;
}

void TqelCustomSplit::Dispatch(TMessage& message) {
    switch (message.Msg) {
    // Positions read while loading are clamped now against the real size, and only then does
    // layout start.
    case QM_SPLITREADY:
        if (IsDestroying()) return;
        ReapplyPositions();
        FReady = true;
        RelayoutPanes();
        return;
    // WParam is the control, and a nonzero LParam means it was inserted; only the two pane classes
    // are tracked.
    case CM_CONTROLCHANGE: {
        auto* c = reinterpret_cast<TControl*>(message.WParam);
        auto* pane = dynamic_cast<TWinControl*>(c);
        if (pane && (dynamic_cast<TqelSplitPane*>(pane) || dynamic_cast<TqelScrollingSplitPane*>(pane))) {
            if (message.LParam)
                AddPane(pane);
            else
                RemovePane(pane);
        }
        break;
    }
    // The release point is clamped and limited to the dragged axis like a mouse move.
    case WM_LBUTTONUP:
        // As for the bar: the release ends the drag before the capture goes.
        if (FDragging) {
            if (FMoveStyle != qmsImmediate) {
                TPoint p = ClampPoint(DragPointFor({LParamX(message.LParam), LParamY(message.LParam)}));
                if (FPointCursor == crHSplit) p.Y = FDragPoint.Y;
                if (FPointCursor == crVSplit) p.X = FDragPoint.X;
                FDragPoint = p;
            }
            EndDrag(true);
        }
        break;
    case WM_CAPTURECHANGED:
        if (FDragging && reinterpret_cast<HWND>(message.LParam) != (HandleAllocated() ? Handle() : nullptr))
            EndDrag(false);
        break;
    case WM_CANCELMODE:
    case CM_CANCELMODE: EndDrag(false); break;
    default: break;
    }
    TqelCustomEdgePanel::Dispatch(message);
}

// ---- TqelCustomBiSplit
// ----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomBiSplit)

TqelCustomBiSplit::TqelCustomBiSplit(TComponent* owner) : TqelCustomSplit(owner) {}

// Key 0 is a general query and counts as the divider's.
void TqelCustomBiSplit::Dispatch(TMessage& message) {
    if (message.Msg == WM_GETDLGCODE) {
        // Left and Right are the container's own for a vertical divider that is not locked, Up and Down
        // for a horizontal one.
        const uint16_t key = static_cast<uint16_t>(message.WParam);
        bool mine = FLayout == bslVert ? !FLockH && (key == 0 || key == VK_LEFT || key == VK_RIGHT)
                                       : !FLockV && (key == 0 || key == VK_UP || key == VK_DOWN);
        message.Result = mine ? static_cast<intptr_t>(DLGC_WANTARROWS) : 0;
        return;
    }
    TqelCustomSplit::Dispatch(message);
}

TClass TqelCustomBiSplit::PaneClass() const {
    return TqelSplitPane::StaticClass();
}

void TqelCustomBiSplit::SetLayout(TqelBiSplitLayout value) {
    if (value == FLayout) return;
    FLayout = value;
    if (!IsLoading()) RelayoutPanes();
}

// Panes fill the split rectangle on either side of the band. Example, vertical: width 200, border
// 1, split 100, Thickness 2 give band {98, 101} and r 1..199, so pane A is 97 wide from 1 and pane
// B 97 wide from 102.
void TqelCustomBiSplit::LayoutPanes(const TRect& r) {
    if (PaneCount() >= 1 && !IsLoading()) {
        TWinControl* a = FPanes[0];
        TWinControl* b = PaneCount() >= 2 ? FPanes[1] : nullptr;
        if (FLayout == bslVert) {
            a->SetBounds(r.Left, r.Top, std::max(FBandH.First - FBorder, 0), r.Height());
            if (b)
                b->SetBounds(FBandH.Second + 1, r.Top, std::max(r.Right - (FBandH.Second + 1), 0),
                             r.Height());
        } else {
            a->SetBounds(r.Left, r.Top, r.Width(), std::max(FBandV.First - FBorder, 0));
            if (b)
                b->SetBounds(r.Left, FBandV.Second + 1, r.Width(),
                             std::max(r.Bottom - (FBandV.Second + 1), 0));
        }
    }
    TqelCustomSplit::LayoutPanes(r);
}

// A raised bevel puts the highlight on the first edge and the shadow on the second; lowered swaps
// them. With band {98, 101}, the split colour fills columns 99 and 100, between the two edge
// lines.
void TqelCustomBiSplit::PaintSplit() {
    TCanvas* cv = Canvas();
    TRect r = SplitRect();
    TColor first = FColor, second = FColor;
    if (FSplitBevel == bvRaised) {
        first = clBtnHighlight;
        second = clBtnShadow;
    } else if (FSplitBevel == bvLowered) {
        first = clBtnShadow;
        second = clBtnHighlight;
    }
    const TqelSplitBand& band = FLayout == bslVert ? FBandH : FBandV;
    if (FSplitColor != FColor) {
        cv->GetBrush()->SetStyle(bsSolid);
        cv->GetBrush()->SetColor(FSplitColor);
        if (FLayout == bslVert)
            cv->FillRect({band.First + 1, r.Top, band.Second, r.Bottom});
        else
            cv->FillRect({r.Left, band.First + 1, r.Right, band.Second});
    }
    cv->GetPen()->SetStyle(psSolid);
    cv->GetPen()->SetColor(first);
    if (FLayout == bslVert) {
        cv->MoveTo(band.First, r.Top);
        cv->LineTo(band.First, r.Bottom);
        cv->GetPen()->SetColor(second);
        cv->MoveTo(band.Second, r.Bottom - 1);
        cv->LineTo(band.Second, r.Top - 1);
    } else {
        cv->MoveTo(r.Left, band.First);
        cv->LineTo(r.Right, band.First);
        cv->GetPen()->SetColor(second);
        cv->MoveTo(r.Right - 1, band.Second);
        cv->LineTo(r.Left - 1, band.Second);
    }
}

// Only the band along the layout's axis shows a split cursor.
TCursor TqelCustomBiSplit::CursorAt(TPoint p) const {
    if (FLayout == bslVert && FBandH.Contains(p.X)) return crHSplit;
    if (FLayout == bslHorz && FBandV.Contains(p.Y)) return crVSplit;
    return FSplitCursor;
}

// Only the layout's axis follows the mouse; the other keeps the current position.
TPoint TqelCustomBiSplit::DragPointFor(TPoint p) const {
    if (FLayout == bslVert) return {p.X, FSplitV};
    return {FSplitH, p.Y};
}

// Example: FLeft 10, point 100, Thickness 2 give columns 109..111 in the parent.
void TqelCustomBiSplit::DrawDragLine(TPoint p) {
    if (FMoveStyle == qmsNoLine || FMoveStyle == qmsImmediate || !FParent) {
        FDragLine.Hide();
        return;
    }
    // A band of Thickness across the container inside its border, in the parent's coordinates.
    int inset = FBorder + (FBorderStyle == bsSingle ? 1 : 0);
    TRect w = InflateRect(BoundsRect(), -inset, -inset);
    TRect r =
        FLayout == bslVert
            ? TRect{FLeft + p.X - FThickness / 2, w.Top, FLeft + p.X - FThickness / 2 + FThickness, w.Bottom}
            : TRect{w.Left, FTop + p.Y - FThickness / 2, w.Right, FTop + p.Y - FThickness / 2 + FThickness};
    FDragLine.Show(r);
}

// SplitHPos and SplitVPos are stored; the percentages follow from them and are not.
QEL_IMPLEMENT_CLASS(TqelBiSplit, [](auto& c) {
    Publish(c, {"Align", "Anchors"});
    c.Property("BevelEdges", &TqelCustomEdgePanel::GetBevelEdges, &TqelCustomEdgePanel::SetBevelEdges)
        .Default(AllBevelEdges);
    c.Property("BevelInner", &TCustomPanel::GetBevelInner, &TqelCustomSplit::SetBevelInner).Default(bvNone);
    c.Property("BevelOuter", &TCustomPanel::GetBevelOuter, &TqelCustomSplit::SetBevelOuter).Default(bvRaised);
    c.Property("BevelWidth", &TCustomPanel::GetBevelWidth, &TqelCustomSplit::SetBevelWidth).Default(1);
    c.Property("BorderStyle", &TCustomPanel::GetBorderStyle, &TqelCustomSplit::SetBorderStyle)
        .Default(bsNone);
    c.Property("BorderWidth", &TWinControl::GetBorderWidth, &TqelCustomSplit::SetBorderWidth).Default(0);
    Publish(c, {"Color", "Constraints", "Ctl3D"});
    c.Property("Cursor", &TqelCustomSplit::GetCursor, &TqelCustomSplit::SetCursor).Default(crDefault);
    Publish(c, {"Enabled", "Font"});
    c.Property("KeyIncrement", &TqelCustomSplit::GetKeyIncrement, &TqelCustomSplit::SetKeyIncrement)
        .Default(10);
    c.Property("Layout", &TqelCustomBiSplit::GetLayout, &TqelCustomBiSplit::SetLayout).Default(bslVert);
    c.Property("MoveImmediate", &TqelCustomSplit::GetMoveImmediate, &TqelCustomSplit::SetMoveImmediate)
        .Stored(false);
    Publish(c, {"ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
    c.Property("SplitBevel", &TqelCustomSplit::GetSplitBevel, &TqelCustomSplit::SetSplitBevel)
        .Default(bvRaised);
    c.Property("SplitColor", &TqelCustomSplit::GetSplitColor, &TqelCustomSplit::SetSplitColor)
        .Default(clBtnFace);
    c.Property("SplitHLock", &TqelCustomSplit::GetSplitHLock, &TqelCustomSplit::SetSplitHLock).Default(false);
    c.Property("SplitHMax", &TqelCustomSplit::GetSplitHMax, &TqelCustomSplit::SetSplitHMax).Default(0);
    c.Property("SplitHMin", &TqelCustomSplit::GetSplitHMin, &TqelCustomSplit::SetSplitHMin).Default(0);
    c.Property("SplitHPercent", &TqelCustomSplit::GetSplitHPercent, &TqelCustomSplit::SetSplitHPercent)
        .Stored(false);
    c.Property("SplitHPos", &TqelCustomSplit::GetSplitHPos, &TqelCustomSplit::SetSplitHPos).Default(50);
    c.Property("SplitHScaled", &TqelCustomSplit::GetSplitHScaled, &TqelCustomSplit::SetSplitHScaled)
        .Default(false);
    c.Property("SplitMoveStyle", &TqelCustomSplit::GetSplitMoveStyle, &TqelCustomSplit::SetSplitMoveStyle)
        .Default(qmsBlack);
    c.Property("SplitVLock", &TqelCustomSplit::GetSplitVLock, &TqelCustomSplit::SetSplitVLock).Default(false);
    c.Property("SplitVMax", &TqelCustomSplit::GetSplitVMax, &TqelCustomSplit::SetSplitVMax).Default(0);
    c.Property("SplitVMin", &TqelCustomSplit::GetSplitVMin, &TqelCustomSplit::SetSplitVMin).Default(0);
    c.Property("SplitVPercent", &TqelCustomSplit::GetSplitVPercent, &TqelCustomSplit::SetSplitVPercent)
        .Stored(false);
    c.Property("SplitVPos", &TqelCustomSplit::GetSplitVPos, &TqelCustomSplit::SetSplitVPos).Default(50);
    c.Property("SplitVScaled", &TqelCustomSplit::GetSplitVScaled, &TqelCustomSplit::SetSplitVScaled)
        .Default(false);
    Publish(c, {"TabOrder", "TabStop"});
    c.Property("Thickness", &TqelCustomSplit::GetThickness, &TqelCustomSplit::SetThickness).Default(2);
    Publish(c, {"Visible", "OnEnter", "OnExit", "OnResize"});
    c.Event("OnSplitMoveH", &TqelCustomSplit::GetOnSplitMoveH, &TqelCustomSplit::SetOnSplitMoveH);
    c.Event("OnSplitMoveV", &TqelCustomSplit::GetOnSplitMoveV, &TqelCustomSplit::SetOnSplitMoveV);
})

// ---- panes
// ---------------------------------------------------------------------------------------------------

namespace {
// Null when the pane's parent is not a split container.
TqelCustomSplit* SplitOf(const TControl* pane) {
    return dynamic_cast<TqelCustomSplit*>(pane->GetParent());
}
} // namespace

// Bounds are not stored, since the container lays panes out; PaneIndex comes from streaming order.
QEL_IMPLEMENT_CLASS(TqelSplitPane, [](auto& c) {
    c.Property("PaneIndex", &TqelSplitPane::GetPaneIndex, &TqelSplitPane::SetPaneIndex).Stored(false);
    c.Property("BorderWidth", &TWinControl::GetBorderWidth, &TWinControl::SetBorderWidth).Default(0);
    Publish(c, {"Color", "DockSite", "DragCursor", "DragKind", "DragMode", "Enabled", "Font", "ParentColor",
                "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "UseDockManager", "Visible"});
    c.Property("Left", &TControl::GetLeft, &TControl::SetLeft).Stored(false);
    c.Property("Top", &TControl::GetTop, &TControl::SetTop).Stored(false);
    c.Property("Width", &TControl::GetWidth, &TControl::SetWidth).Stored(false);
    c.Property("Height", &TControl::GetHeight, &TControl::SetHeight).Stored(false);
    Publish(c, {"OnClick", "OnDblClick", "OnDockDrop", "OnDockOver", "OnEnter", "OnExit", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnResize", "OnUnDock"});
})

TqelSplitPane::TqelSplitPane(TComponent* owner) : TWinControl(owner) {
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks};
    FParentColor = true;
    FParentFont = true;
    FParentShowHint = true;
    FTabStop = false;
}

// The pane leaves the container's list so it holds no freed pointer.
TqelSplitPane::~TqelSplitPane() {
    Destroying();
    if (auto* s = SplitOf(this)) s->RemovePane(this);
}

// -1 outside a split container.
int TqelSplitPane::GetPaneIndex() const {
    auto* s = SplitOf(this);
    return s ? s->IndexOfPane(this) : -1;
}

void TqelSplitPane::SetPaneIndex(int value) {
    if (auto* s = SplitOf(this)) s->MovePane(this, value);
}

// Any parent other than a split container is refused with Abort; null is allowed.
void TqelSplitPane::SetParent(TWinControl* parent) {
    if (parent && !dynamic_cast<TqelCustomSplit*>(parent)) Abort();
    TWinControl::SetParent(parent);
}

QEL_IMPLEMENT_CLASS(TqelScrollingSplitPane, [](auto& c) {
    c.Property("PaneIndex", &TqelScrollingSplitPane::GetPaneIndex, &TqelScrollingSplitPane::SetPaneIndex)
        .Stored(false);
    Publish(c, {"Color", "DockSite", "DragCursor", "DragKind", "DragMode", "Enabled", "Font", "ParentColor",
                "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "UseDockManager", "Visible"});
    c.Property("Left", &TControl::GetLeft, &TControl::SetLeft).Stored(false);
    c.Property("Top", &TControl::GetTop, &TControl::SetTop).Stored(false);
    c.Property("Width", &TControl::GetWidth, &TControl::SetWidth).Stored(false);
    c.Property("Height", &TControl::GetHeight, &TControl::SetHeight).Stored(false);
    Publish(c, {"OnClick", "OnDblClick", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                "OnResize"});
    c.Event("OnScrollH", &TqelCustomScrollBox::GetOnScrollH, &TqelCustomScrollBox::SetOnScrollH);
    c.Event("OnScrollV", &TqelCustomScrollBox::GetOnScrollV, &TqelCustomScrollBox::SetOnScrollV);
})

TqelScrollingSplitPane::TqelScrollingSplitPane(TComponent* owner) : TqelCustomScrollBox(owner) {
    FBorderStyle = bsNone;
    FParentColor = true;
    FParentFont = true;
    FParentShowHint = true;
}

TqelScrollingSplitPane::~TqelScrollingSplitPane() {
    Destroying();
    if (auto* s = SplitOf(this)) s->RemovePane(this);
}

int TqelScrollingSplitPane::GetPaneIndex() const {
    auto* s = SplitOf(this);
    return s ? s->IndexOfPane(this) : -1;
}

void TqelScrollingSplitPane::SetPaneIndex(int value) {
    if (auto* s = SplitOf(this)) s->MovePane(this, value);
}

void TqelScrollingSplitPane::SetParent(TWinControl* parent) {
    if (parent && !dynamic_cast<TqelCustomSplit*>(parent)) Abort();
    TqelCustomScrollBox::SetParent(parent);
}

// Scroll messages go to the container first. WParam is then packed again from code and position,
// low word and high word: code 5 and position -1 give 0xFFFF0005.
void TqelScrollingSplitPane::Dispatch(TMessage& message) {
    if ((message.Msg == WM_HSCROLL || message.Msg == WM_VSCROLL) && SplitOf(this)) {
        int code = message.WParamLo();
        int pos = static_cast<int16_t>(message.WParamHi());
        if (message.Msg == WM_HSCROLL)
            SplitOf(this)->PaneScrollH(this, code, pos);
        else
            SplitOf(this)->PaneScrollV(this, code, pos);
        message.WParam = static_cast<uintptr_t>(static_cast<uint16_t>(code)) |
                         (static_cast<uintptr_t>(static_cast<uint16_t>(pos)) << 16);
    }
    TqelCustomScrollBox::Dispatch(message);
}

} // namespace qel
