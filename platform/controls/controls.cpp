/*
 * Implements the control tree: size limits, the base control's geometry and property setters, and
 * windowed controls that own child lists, alignment, anchoring, stacking order and tab order. A
 * bounds change runs through SetBounds, which applies autosize, OnCanResize and the size limits.
 * It then stores the rectangle, captures anchor rules and asks the parent to align. The parent's
 * AlignControls lays children out edge by edge in a fixed order and finally repositions anchored
 * controls. The shared FAnchorMove flag marks alignment-driven moves, and loading defers inherited
 * properties, alignment and tab order until Loaded runs.
 */
#include "platform/controls/controls.h"

#include <algorithm>

#include "platform/controls/actions.h"
#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "platform/core/strutils.h"

namespace qel {

// ---- TSizeConstraints -------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TSizeConstraints, [](auto& c) {
    // A limit of 0 means no limit: Constrain only applies a limit that is greater than zero, which
    // is why 0 is the stored default.
    c.Property("MaxHeight", &TSizeConstraints::GetMaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
    c.Property("MaxWidth", &TSizeConstraints::GetMaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
    c.Property("MinHeight", &TSizeConstraints::GetMinHeight, &TSizeConstraints::SetMinHeight).Default(0);
    c.Property("MinWidth", &TSizeConstraints::GetMinWidth, &TSizeConstraints::SetMinWidth).Default(0);
})

// A maximum below the minimum pulls the minimum down with it (and the other way round), so the two
// limits never contradict each other.
void TSizeConstraints::SetMaxHeight(int v) {
    // Negative input becomes 0, that is, no limit. An unchanged value returns before Change, so
    // OnChange fires only on a real change.
    v = std::max(v, 0);
    if (v == FMaxHeight) return;
    FMaxHeight = v;
    // Only a positive maximum drags the minimum down, because 0 means unlimited. Example: with
    // MinHeight 100, setting MaxHeight to 80 also sets MinHeight to 80.
    if (v > 0 && v < FMinHeight) FMinHeight = v;
    Change();
}
void TSizeConstraints::SetMaxWidth(int v) {
    v = std::max(v, 0);
    if (v == FMaxWidth) return;
    FMaxWidth = v;
    if (v > 0 && v < FMinWidth) FMinWidth = v;
    Change();
}
void TSizeConstraints::SetMinHeight(int v) {
    v = std::max(v, 0);
    if (v == FMinHeight) return;
    FMinHeight = v;
    // Example: with MaxHeight 50, setting MinHeight to 70 raises MaxHeight to 70. A maximum of 0
    // (unlimited) is left alone.
    if (FMaxHeight > 0 && v > FMaxHeight) FMaxHeight = v;
    Change();
}
void TSizeConstraints::SetMinWidth(int v) {
    v = std::max(v, 0);
    if (v == FMinWidth) return;
    FMinWidth = v;
    if (FMaxWidth > 0 && v > FMaxWidth) FMaxWidth = v;
    Change();
}

// Copies the four fields directly, without the setters' min/max reconciliation, then fires a
// single Change. Any other source type falls through to the base Assign.
void TSizeConstraints::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TSizeConstraints*>(source)) {
        FMinHeight = s->FMinHeight;
        FMaxHeight = s->FMaxHeight;
        FMinWidth = s->FMinWidth;
        FMaxWidth = s->FMaxWidth;
        Change();
        return;
    }
    TPersistent::Assign(source);
}

TPersistent* TSizeConstraints::GetOwner() const {
    return FControl;
}

// Maxima are applied before minima, so if a minimum ever exceeds its maximum the minimum wins.
// Example: MaxWidth 100 and MinWidth 20 turn a width of 150 into 100 and a width of 10 into 20.
void TSizeConstraints::Constrain(int& width, int& height) const {
    if (FMaxWidth > 0 && width > FMaxWidth) width = FMaxWidth;
    if (FMinWidth > 0 && width < FMinWidth) width = FMinWidth;
    if (FMaxHeight > 0 && height > FMaxHeight) height = FMaxHeight;
    if (FMinHeight > 0 && height < FMinHeight) height = FMinHeight;
}

void TSizeConstraints::Change() {
    // The TControl constructor points OnChange at OnConstraintsChange, so every limit change can
    // reshape the owning control.
    OnChange(this);
}

// The drag manager forgets a control that goes away (dragdock.cpp).
void DragForgetControl(TControl* control);

// ---- TControl -----------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner)
    : TComponent(owner), FConstraints(std::make_unique<TSizeConstraints>(this)) {
    // Messages go through FWindowProc rather than straight to WndProc, so a replaced procedure
    // sees everything Perform sends.
    FWindowProc = TWindowProc(this, &TControl::WndProc);
    FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // The constraints object reports changes back to this control, which re-fits its size.
    FConstraints->OnChange = TNotifyEvent(this, &TControl::OnConstraintsChange);
    ControlFontCreate(this);
}

// Marks the control as destroying, then detaches it from the drag manager, the global registry and
// its parent list, in that order.
TControl::~TControl() {
    Destroying();
    DragForgetControl(this);
    ControlDetachGlobal(this);
    if (FParent) FParent->RemoveControl(this);
}

void TControl::SetWindowProc(TWindowProc proc) {
    // An empty procedure restores the default WndProc, so FWindowProc is never left empty by this
    // setter.
    FWindowProc = proc ? proc : TWindowProc(this, &TControl::WndProc);
}

namespace {
// Per-thread count of nested Perform calls, exposed by MessageHandlerDepth.
thread_local int GHandlerDepth = 0;
}

int MessageHandlerDepth() {
    return GHandlerDepth;
}
// The scope object keeps the count balanced even when a handler throws, because the destructor
// undoes the increment.
TMessageHandlerScope::TMessageHandlerScope() {
    ++GHandlerDepth;
}
TMessageHandlerScope::~TMessageHandlerScope() {
    --GHandlerDepth;
}

// Sends synchronously through FWindowProc. Result starts at 0, so a message nobody handles returns
// 0.
intptr_t TControl::Perform(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    TMessageHandlerScope scope;
    TMessage m{msg, wParam, lParam, 0};
    FWindowProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) {
    // Mouse messages get HandleMouseMessage before normal dispatch.
    if (IsMouseMessage(message.Msg)) HandleMouseMessage(message);
    Dispatch(message);
}

void TControl::DefaultHandler(TMessage& message) {
    ControlDefaultHandler(this, message);
}

TComponent* TControl::GetParentComponent() const {
    return FParent;
}

void TControl::SetParentComponent(TComponent* value) {
    // Only windowed controls can act as parents; any other component is ignored without error.
    if (auto* w = dynamic_cast<TWinControl*>(value)) SetParent(w);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    // Walks up from the proposed parent through its ancestors to refuse cycles. Example: if A
    // contains B, A.SetParent(B) finds A above B and throws.
    for (TWinControl* p = parent; p; p = p->GetParent())
        if (p == this) throw EInvalidOperation("A control cannot have one of its children as its parent");
    // Removal comes before insertion. InsertControl sets FParent through SetParentInternal, so
    // FParent is never assigned here directly.
    if (FParent) FParent->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetParentInternal(TWinControl* parent) {
    // Raw assignment used by the parent's insert and remove. It touches neither list and sends no
    // message.
    FParent = parent;
}

void TControl::DoSetBounds(int left, int top, int width, int height) {
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
}

void TControl::UpdateBoundsRect(const TRect& r) {
    // Takes the rectangle as given, skipping autosize, OnCanResize and the size limits. Resize
    // runs only when the size differs from the old one.
    bool sized = r.Width() != FWidth || r.Height() != FHeight;
    DoSetBounds(r.Left, r.Top, r.Width(), r.Height());
    if (sized) Resize();
}

bool TControl::CanResize(int& newWidth, int& newHeight) {
    bool result = true;
    // The handler may rewrite the proposed size or veto it through result, which starts as true.
    FOnCanResize(this, newWidth, newHeight, result);
    return result;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Sizes are never negative: an alignment rectangle that has run out of room gives empty controls.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // While loading, autosize, OnCanResize and the size limits are skipped, so the streamed bounds
    // are stored as read.
    if (!IsLoading()) {
        if (FAutoSize) {
            int w = width, h = height;
            // The autosize result is used only when CanAutoSize returns true.
            if (CanAutoSize(w, h)) {
                width = w;
                height = h;
            }
        }
        if (width != FWidth || height != FHeight) {
            int w = width, h = height;
            // A veto keeps the current size rather than the proposed one. OnCanResize is asked
            // only when the size would actually change.
            if (!CanResize(w, h)) {
                w = FWidth;
                h = FHeight;
            }
            width = w;
            height = h;
        }
        // Size limits come last, so they override both autosize and OnCanResize.
        FConstraints->Constrain(width, height);
    }
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    bool sized = width != FWidth || height != FHeight;
    // The old area is invalidated before the move and the new area after it, so both get
    // repainted.
    if (FParent && Showing()) InvalidateControl(true, false);
    DoSetBounds(left, top, width, height);
    BoundsChanged(sized);
    if (FParent && Showing()) InvalidateControl(true, false);
    // During alignment moves FAnchorMove is set. This keeps the anchor rules from the user's
    // layout and stops the parent from being asked to align from inside its own alignment.
    if (!FAnchorMove) UpdateAnchorRules();
    if (sized && !IsLoading()) Resize();
    if (!FAnchorMove) RequestAlign();
}

void TControl::SetBoundsKeepAnchors(int left, int top, int width, int height) {
    // Saves and restores the previous flag value, so nested calls keep the outer state, and the
    // value is restored on exceptions too.
    bool old = FAnchorMove;
    FAnchorMove = true;
    try {
        SetBounds(left, top, width, height);
    } catch (...) {
        FAnchorMove = old;
        throw;
    }
    FAnchorMove = old;
}

void TControl::SetClientWidth(int v) {
    SetClientSize(v, GetClientHeight());
}
void TControl::SetClientHeight(int v) {
    SetClientSize(GetClientWidth(), v);
}

void TControl::SetClientSize(int width, int height) {
    TRect c = GetClientRect();
    // Keeps the non-client part constant. Example: width 100 with a client width of 90 means 10
    // pixels of border, so SetClientSize(200, ...) gives width 210.
    SetBounds(FLeft, FTop, FWidth - c.Width() + width, FHeight - c.Height() + height);
}

TPoint TControl::ClientOrigin() const {
    // A parentless control treats its own position as its screen origin. Otherwise the offsets are
    // summed up the parent chain.
    if (!FParent) return {FLeft, FTop};
    TPoint o = FParent->ClientOrigin();
    return {o.X + FLeft, o.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint p) const {
    TPoint o = ClientOrigin();
    return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
    TPoint o = ClientOrigin();
    return {p.X - o.X, p.Y - o.Y};
}

TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) const {
    // Defaults to the control's own parent and throws when there is none.
    if (!parent) parent = FParent;
    if (!parent) throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
    TPoint s = ClientToScreen(p);
    return parent->ScreenToClient(s);
}

namespace {
// An edge-aligned control is anchored to the edges it touches. alNone and any other value fall
// back to left and top.
TAnchors AnchorsForAlign(TAlign a) {
    switch (a) {
    case alTop: return {akLeft, akTop, akRight};
    case alBottom: return {akLeft, akRight, akBottom};
    case alLeft: return {akLeft, akTop, akBottom};
    case alRight: return {akRight, akTop, akBottom};
    case alClient: return {akLeft, akTop, akRight, akBottom};
    default: return {akLeft, akTop};
    }
}
} // namespace

void TControl::SetAlign(TAlign v) {
    if (v == FAlign) return;
    TAlign old = FAlign;
    FAlign = v;
    FAnchors = AnchorsForAlign(v);
    // Switching between a horizontal and a vertical edge keeps the control's thickness.
    bool oldVert = old == alLeft || old == alRight, oldHorz = old == alTop || old == alBottom;
    bool newVert = v == alLeft || v == alRight, newHorz = v == alTop || v == alBottom;
    // Example: an alLeft control of 50x300 moved to alTop is resized to 300x50, so its 50-pixel
    // thickness becomes the height. Alignment then stretches the length.
    if (!IsLoading() && ((oldVert && newHorz) || (oldHorz && newVert)))
        SetBounds(FLeft, FTop, FHeight, FWidth);
    // Returning to alNone recaptures the anchor rules at the current position.
    if (v == alNone) UpdateAnchorRules();
    RequestAlign();
}

void TControl::SetAnchors(TAnchors v) {
    if (v == FAnchors) return;
    FAnchors = v;
    UpdateAnchorRules();
}

void TControl::SetAutoSize(bool v) {
    if (v == FAutoSize) return;
    FAutoSize = v;
    // Switching autosize off keeps the current size.
    if (v) AdjustSize();
}

void TControl::AdjustSize() {
    if (IsLoading()) return;
    // Re-running SetBounds with the current bounds lets CanAutoSize and the size limits choose the
    // size.
    SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TControl::OnConstraintsChange(TObject*) {
    // No reshaping while loading; SetBounds also skips the limits at that time.
    if (IsLoading()) return;
    int w = FWidth, h = FHeight;
    FConstraints->Constrain(w, h);
    if (w != FWidth || h != FHeight) SetBounds(FLeft, FTop, w, h);
}

void TControl::UpdateAnchorRules() {
    // Skipped during alignment moves and for parentless controls, so the rules always come from a
    // position set outside alignment.
    if (FAnchorMove || !FParent) return;
    TRect pc = FParent->GetClientRect();
    // Records the parent's client size when the rules are taken. AnchorControl scales centred
    // controls against it and ignores an axis where it is 0.
    FOriginalParentSize = {pc.Width(), pc.Height()};
    FAnchorRules.Left = FAnchors.Contains(akLeft) || !FAnchors.Contains(akRight) ? FLeft : FLeft;
    // A control anchored to neither side stores its horizontal centre. Example: left 40 and width
    // 20 give 50.
    if (!FAnchors.Contains(akLeft) && !FAnchors.Contains(akRight)) FAnchorRules.Left = FLeft + FWidth / 2;
    // Gap to the parent's right edge. Example: a client width of 300 with left 40 and width 20
    // gives 240.
    FAnchorRules.Right = pc.Width() - (FLeft + FWidth);
    FAnchorRules.Top = FTop;
    // As for Left, a control anchored to neither top nor bottom stores its vertical centre.
    if (!FAnchors.Contains(akTop) && !FAnchors.Contains(akBottom)) FAnchorRules.Top = FTop + FHeight / 2;
    FAnchorRules.Bottom = pc.Height() - (FTop + FHeight);
}

void TControl::RequestAlign() {
    // The parent decides placement and may defer it while it is loading or has alignment disabled.
    if (FParent) FParent->AlignControl(this);
}

void TControl::SetVisible(bool v) {
    if (v == FVisible) return;
    // VisibleChanging runs before the flag flips, and wParam carries the new state. A realign
    // follows because AlignsWith drops invisible controls unless designing.
    VisibleChanging();
    FVisible = v;
    Perform(CM_VISIBLECHANGED, v ? 1 : 0);
    RequestAlign();
    SendDockNotification(CM_VISIBLECHANGED);
}

void TControl::Show() {
    // The parent gets to act on showing before the control's own flag is set.
    if (FParent) FParent->ShowControl(this);
    SetVisible(true);
}

void TControl::Hide() {
    SetVisible(false);
}

bool TControl::Showing() const {
    // A control counts as showing only when it is visible and every parent up the chain is
    // showing. At this level a parentless control never counts as showing.
    return FVisible && FParent && FParent->Showing();
}

void TControl::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    Perform(CM_ENABLEDCHANGED);
}

bool TControl::IsEnabledChain() const {
    // Any disabled control on the way up disables the whole chain.
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FEnabled) return false;
    return true;
}

void TControl::SetText(const std::string& v) {
    // Compares against GetTextValue, so setting the same text sends no message.
    if (v == GetTextValue()) return;
    SetTextValue(v);
    Perform(CM_TEXTCHANGED);
    SendDockNotification(CM_TEXTCHANGED);
}

void TControl::SetTextValue(const std::string& v) {
    FText = v;
}

void TControl::SetName(const std::string& name) {
    // A control whose caption still shows its name follows a rename (not while loading).
    bool follow = FControlStyle.Contains(csSetCaption) && !IsLoading() && GetName() == GetTextValue();
    TComponent::SetName(name);
    if (follow) SetText(name);
}

void TControl::SetColor(TColor v) {
    // Setting the same colour still takes effect while the colour is inherited, because an
    // explicit colour ends inheritance.
    if (v == FColor && !FParentColor) return;
    FColor = v;
    FParentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool v) {
    if (v == FParentColor) return;
    FParentColor = v;
    // Turning inheritance on pulls the parent's value at once, and turning it off keeps the
    // current value. While loading, Loaded replays the message instead.
    if (v && FParent && !IsLoading()) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool v) {
    if (v == FParentFont) return;
    FParentFont = v;
    if (v && FParent && !IsLoading()) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetShowHint(bool v) {
    // Same pattern as SetColor: an explicit value ends inheritance from the parent.
    if (v == FShowHint && !FParentShowHint) return;
    FShowHint = v;
    FParentShowHint = false;
    Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
    if (v == FParentShowHint) return;
    FParentShowHint = v;
    if (v && FParent && !IsLoading()) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor v) {
    if (v == FCursor) return;
    FCursor = v;
    Perform(CM_CURSORCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* v) {
    if (v == FPopupMenu) return;
    // Only the current menu stays registered for free notification, so Notification can clear the
    // pointer when that menu is destroyed.
    if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
    FPopupMenu = v;
    if (v) FreeNotification(v);
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetZOrder(bool topMost) {
    if (!FParent) return;
    // Without a parent there is no sibling order to change.
    FParent->MoveControlZ(this, topMost);
}

void TControl::BringToFront() {
    SetZOrder(true);
}
void TControl::SendToBack() {
    SetZOrder(false);
}

void TControl::Click() {
    // A linked action runs unless OnClick is a handler of the control's own.
    TBasicAction* action = GetAction();
    // The linked action runs when OnClick is empty or equals the action's OnExecute. Any other
    // OnClick handler runs instead of the action.
    if (action && (!FOnClick || FOnClick == action->GetOnExecute())) {
        FActionLink->Execute(this);
        return;
    }
    FOnClick(this);
}
void TControl::DblClick() {
    FOnDblClick(this);
}
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    FOnMouseDown(this, button, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    FOnMouseUp(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
    FOnMouseMove(this, shift, x, y);
}
void TControl::DoMouseEnter() {
    FOnMouseEnter(this);
}
void TControl::DoMouseLeave() {
    FOnMouseLeave(this);
}
void TControl::Resize() {
    FOnResize(this);
}
void TControl::DoContextPopup(TPoint mousePos, bool& handled) {
    FOnContextPopup(this, mousePos, handled);
}

void TControl::Loaded() {
    TComponent::Loaded();
    // After streaming: capture anchor rules, replay the parent-inherited properties the setters
    // skipped, autosize, then ask for alignment.
    UpdateAnchorRules();
    if (FParent) {
        if (FParentColor) Perform(CM_PARENTCOLORCHANGED);
        if (FParentFont) Perform(CM_PARENTFONTCHANGED);
        if (FParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED);
    }
    if (FAutoSize) AdjustSize();
    RequestAlign();
}

void TControl::ChangeScale(int m, int d) {
    // Equal factors change nothing, and d == 0 returns before any division.
    if (m == d || d == 0) return;
    // 64-bit multiply with half-up rounding. Far edges are scaled and widths derived so
    // neighbouring controls keep shared edges. Example with m=3, d=2: left 5 and width 5 give left
    // 8 and right 15, so the width is 7.
    auto scale = [&](int v) { return static_cast<int>((static_cast<int64_t>(v) * m + d / 2) / d); };
    SetBounds(scale(FLeft), scale(FTop), scale(FLeft + FWidth) - scale(FLeft),
              scale(FTop + FHeight) - scale(FTop));
    ScaleFont(m, d);
}

} // namespace qel

// ---- TWinControl: children, alignment, tab order ---------------------------------------------------------

namespace qel {

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// Docked clients lose their host, native handles go, then every child is deleted whatever its
// Owner.
TWinControl::~TWinControl() {
    Destroying();
    // Controls docked here (and not freed with it) no longer have a host.
    for (TControl* c : FDockClients) c->SetHostDockSiteValue(nullptr);
    FDockClients.clear();
    DestroyHandleTree();
    // A parent frees its child controls (whoever owns them); each removes itself from this list.
    while (!FControls.empty()) {
        TControl* c = FControls.back();
        RemoveControl(c);
        delete c;
    }
}

TControl* TWinControl::Controls(int index) const {
    // Throws for any index outside 0..ControlCount()-1.
    if (index < 0 || index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FControls[static_cast<size_t>(index)];
}

int TWinControl::IndexOfControl(const TControl* c) const {
    auto it = std::find(FControls.begin(), FControls.end(), c);
    return it == FControls.end() ? -1 : static_cast<int>(it - FControls.begin());
}

void TWinControl::InsertControl(TControl* control) {
    // Ignores null and controls already in this list.
    if (!control || control->FParent == this) return;
    // ValidateContainer runs before any list is touched, so a throw leaves everything unchanged.
    control->ValidateContainer(this);
    // lParam 1 marks insertion and 0 removal. The list-change message comes before the insert, and
    // the control-change message comes after it.
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<uintptr_t>(control), 1);
    // Windowed controls stack above graphic ones: a new graphic control goes above the other graphic
    // controls but below the first windowed child.
    if (dynamic_cast<TWinControl*>(control)) {
        FControls.push_back(control);
        FTabList.push_back(static_cast<TWinControl*>(control));
    } else {
        auto it = std::find_if(FControls.begin(), FControls.end(),
                               [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; });
        FControls.insert(it, control);
    }
    control->SetParentInternal(this);
    control->ParentChanged();
    // A loading child gets its anchor rules and inherited properties later, in its own Loaded.
    if (!control->IsLoading()) {
        control->UpdateAnchorRules();
        if (control->FParentFont) control->Perform(CM_PARENTFONTCHANGED);
        if (control->FParentColor) control->Perform(CM_PARENTCOLORCHANGED);
        if (control->FParentShowHint) control->Perform(CM_PARENTSHOWHINTCHANGED);
    }
    Perform(CM_CONTROLCHANGE, reinterpret_cast<uintptr_t>(control), 1);
    if (control->FVisible && control->Showing()) control->InvalidateControl(true, false);
    AlignControl(control);
}

void TWinControl::RemoveControl(TControl* control) {
    int i = IndexOfControl(control);
    if (i < 0) return;
    Perform(CM_CONTROLCHANGE, reinterpret_cast<uintptr_t>(control), 0);
    if (control->FVisible && control->Showing()) control->InvalidateControl(true, false);
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // Every form above forgets focus it kept inside the leaving control.
        for (TWinControl* p = this; p; p = p->GetParent())
            if (auto* form = dynamic_cast<TCustomForm*>(p)) form->DefocusControl(w, true);
    }
    // Called while the control is still in the list and still has its parent.
    control->BeforeParentRemoval(this);
    FControls.erase(FControls.begin() + i);
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), control), FTabList.end());
    control->SetParentInternal(nullptr);
    control->ParentChanged();
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<uintptr_t>(control), 0);
    // A parent that is being destroyed does not realign; AlignControl checks the same state.
    if (!IsDestroying()) AlignControl(nullptr);
}

bool TWinControl::ContainsControl(const TControl* control) const {
    // Walks up from the control itself, so a container counts as containing itself.
    for (const TControl* c = control; c; c = c->FParent)
        if (c == this) return true;
    return false;
}

// Keeps graphic controls before windowed ones. Windowed to back goes just before the first
// windowed child. Example: [g1, g2, w1, w2] with w2 sent back gives [g1, g2, w2, w1].
void TWinControl::MoveControlZ(TControl* control, bool topMost) {
    int i = IndexOfControl(control);
    if (i < 0) return;
    FControls.erase(FControls.begin() + i);
    bool win = dynamic_cast<TWinControl*>(control) != nullptr;
    if (topMost) {
        if (win)
            FControls.push_back(control);
        else {
            auto it = std::find_if(FControls.begin(), FControls.end(),
                                   [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; });
            FControls.insert(it, control);
        }
    } else {
        if (!win)
            FControls.insert(FControls.begin(), control);
        else {
            auto it = std::find_if(FControls.begin(), FControls.end(),
                                   [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; });
            FControls.insert(it, control);
        }
    }
    // Windowed controls also get their native window order updated.
    if (win) static_cast<TWinControl*>(control)->UpdateWindowZOrder(topMost);
    control->InvalidateControl(control->FVisible, true);
}

TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls) const {
    // Searches from the end, since later entries stack above earlier ones, and the first hit wins.
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
        if (!c->FVisible || (!allowDisabled && !c->FEnabled)) continue;
        if (!c->BoundsRect().Contains(pos)) continue;
        TPoint local{pos.X - c->FLeft, pos.Y - c->FTop};
        // Hit-tests in child-local coordinates. A zero result rejects the point, so the search
        // continues with controls below.
        if (c->Perform(CM_HITTEST, 0, PointToLParam(local.X, local.Y)) != 0) return c;
    }
    return nullptr;
}

void TWinControl::Broadcast(TMessage& message) {
    // Iterates a copy so handlers may add or remove children. Removed children are skipped, and
    // the first nonzero Result ends the broadcast.
    std::vector<TControl*> copy = FControls;
    for (TControl* c : copy) {
        if (IndexOfControl(c) < 0) continue;
        c->FWindowProc(message);
        if (message.Result != 0) return;
    }
}

void TWinControl::NotifyControls(uint32_t msg) {
    TMessage m{msg, 0, 0, 0};
    Broadcast(m);
}

void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // The root of a form file lists its components without a parent (menus, timers) first.
    if (root == this)
        for (int i = 0; i < ComponentCount(); ++i)
            if (TComponent* c = Components(i); !c->HasParent()) proc(c);
    for (TControl* c : FControls)
        if (c->Owner() == root) proc(c);
}

void TWinControl::DisableAlign() {
    // Nesting counter: each DisableAlign needs a matching EnableAlign, and extra enables never
    // drive it below zero.
    ++FAlignLevel;
}

void TWinControl::EnableAlign() {
    if (FAlignLevel > 0) --FAlignLevel;
    // Only realigns if an alignment was requested while disabled.
    if (FAlignLevel == 0 && FRealignPending) Realign();
}

void TWinControl::Realign() {
    AlignControl(nullptr);
}

void TWinControl::AlignControl(TControl* control) {
    if (IsDestroying()) return;
    // Deferred alignment only sets the pending flag. EnableAlign or Loaded's Realign carries it
    // out later.
    if (FAlignLevel > 0 || IsLoading() || (control && control->IsLoading())) {
        FRealignPending = true;
        return;
    }
    // Drops nested calls that arrive while children are being placed.
    if (FAligning) return;
    FRealignPending = false;
    FAligning = true;
    try {
        TRect r = GetClientRect();
        AlignControls(control, r);
    } catch (...) {
        FAligning = false;
        throw;
    }
    FAligning = false;
    // Autosize runs after the children are placed, so the extent uses their new positions.
    if (FAutoSize) AdjustSize();
}

void TWinControl::AdjustClientRect(TRect& rect) {
    // Example: a 200x100 client area with a border of 5 leaves 190x90 starting at (5, 5).
    rect = InflateRect(rect, -FBorderWidth, -FBorderWidth);
}

void TWinControl::SetBorderWidth(int v) {
    v = std::max(v, 0);
    if (v == FBorderWidth) return;
    FBorderWidth = v;
    Invalidate();
    Realign();
}

namespace {
bool AlignsWith(const TControl* c, TAlign a) {
    // Hidden controls take no part except at design time. For alNone, only controls whose anchors
    // differ from plain left and top are moved.
    if (!c->GetVisible() && !c->IsDesigning()) return false;
    if (a == alNone) {
        TAnchors plain{akLeft, akTop};
        return c->GetAlign() == alNone && !(c->GetAnchors() == plain);
    }
    return c->GetAlign() == a;
}
// Whether c1 goes before c2 in the stacking order of an edge.
bool InsertBefore(const TControl* c1, const TControl* c2, TAlign a) {
    switch (a) {
    case alTop: return c1->GetTop() < c2->GetTop();
    case alBottom: return c1->GetTop() + c1->GetHeight() >= c2->GetTop() + c2->GetHeight();
    case alLeft: return c1->GetLeft() < c2->GetLeft();
    case alRight: return c1->GetLeft() + c1->GetWidth() >= c2->GetLeft() + c2->GetWidth();
    default: return false;
    }
}
} // namespace

void TWinControl::DoAlign(TAlign align, TControl* control, TRect& rect) {
    std::vector<TControl*> list;
    // The control that triggered alignment is seeded first. For alTop and alLeft it keeps the
    // outer slot over a control at the same coordinate.
    if (control && control->FParent == this && AlignsWith(control, align)) list.push_back(control);
    for (TControl* c : FControls) {
        if (c == control || !AlignsWith(c, align)) continue;
        size_t j = 0;
        while (j < list.size() && !InsertBefore(c, list[j], align)) ++j;
        list.insert(list.begin() + static_cast<ptrdiff_t>(j), c);
    }
    // Anchoring works against the full client rectangle, not the remaining one.
    TRect client = GetClientRect();
    for (TControl* c : list) {
        if (align == alNone) {
            AnchorControl(c, client);
            continue;
        }
        // alCustom controls are collected but not placed here.
        if (align == alCustom) continue;
        // The default offer is the whole remaining rectangle, which is what alClient receives.
        int newLeft = rect.Left, newTop = rect.Top;
        int newWidth = rect.Width(), newHeight = rect.Height();
        switch (align) {
        case alTop:
            // Example: with remaining (0, 0, 300, 200) and a control height of 30, the control
            // gets (0, 0, 300, 30) and the remaining top becomes 30.
            newHeight = c->FHeight;
            rect.Top += newHeight;
            break;
        case alBottom:
            newHeight = c->FHeight;
            rect.Bottom -= newHeight;
            newTop = rect.Bottom;
            break;
        case alLeft:
            newWidth = c->FWidth;
            rect.Left += newWidth;
            break;
        case alRight:
            newWidth = c->FWidth;
            rect.Right -= newWidth;
            newLeft = rect.Right;
            break;
        default: break;
        }
        // The flag suppresses anchor-rule capture and RequestAlign for this move. It is reset to
        // false, also on exceptions.
        c->FAnchorMove = true;
        try {
            c->SetBounds(newLeft, newTop, newWidth, newHeight);
        } catch (...) {
            c->FAnchorMove = false;
            throw;
        }
        c->FAnchorMove = false;
        // Constraints may have kept the control from taking the size offered: give the rest back.
        if (c->FWidth != std::max(newWidth, 0) || c->FHeight != std::max(newHeight, 0)) {
            switch (align) {
            case alTop: rect.Top -= newHeight - c->FHeight; break;
            case alBottom: rect.Bottom += newHeight - c->FHeight; break;
            case alLeft: rect.Left -= newWidth - c->FWidth; break;
            case alRight: rect.Right += newWidth - c->FWidth; break;
            case alClient:
                // alClient keeps its top-left corner, so the unused width and height come off the
                // right and bottom of the remaining rectangle.
                rect.Right -= newWidth - c->FWidth;
                rect.Bottom -= newHeight - c->FHeight;
                break;
            default: break;
            }
        }
    }
}

void TWinControl::AnchorControl(TControl* c, const TRect& client) {
    // An axis whose recorded parent size is 0 (rules never captured) is left untouched.
    TPoint orig = c->FOriginalParentSize;
    const TRect& rules = c->FAnchorRules;
    int pw = client.Width(), ph = client.Height();
    int left = c->FLeft, top = c->FTop, width = c->FWidth, height = c->FHeight;
    TAnchors a = c->FAnchors;
    if (orig.X > 0) {
        if (a.Contains(akRight)) {
            if (a.Contains(akLeft))
                width = pw - rules.Right - left;
            else
                left = pw - rules.Right - width;
        } else if (!a.Contains(akLeft)) {
            // Neither anchor: scale the stored centre proportionally. Example: centre 50 and
            // original width 300 at new width 600 give centre 100, so a width of 20 gives left 90.
            left = static_cast<int>(static_cast<int64_t>(rules.Left) * pw / orig.X) - width / 2;
        }
    }
    if (orig.Y > 0) {
        if (a.Contains(akBottom)) {
            if (a.Contains(akTop))
                height = ph - rules.Bottom - top;
            else
                top = ph - rules.Bottom - height;
        } else if (!a.Contains(akTop)) {
            top = static_cast<int>(static_cast<int64_t>(rules.Top) * ph / orig.Y) - height / 2;
        }
    }
    c->FAnchorMove = true;
    try {
        c->SetBounds(left, top, width, height);
    } catch (...) {
        c->FAnchorMove = false;
        throw;
    }
    c->FAnchorMove = false;
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
    // Borders come off first. Top and bottom then span the full width, left and right fill the
    // height between them, alClient takes the rest, and custom and anchored controls use no space.
    AdjustClientRect(rect);
    DoAlign(alTop, control, rect);
    DoAlign(alBottom, control, rect);
    DoAlign(alLeft, control, rect);
    DoAlign(alRight, control, rect);
    DoAlign(alClient, control, rect);
    DoAlign(alCustom, control, rect);
    DoAlign(alNone, control, rect);
}

bool TWinControl::CanAutoSize(int& newWidth, int& newHeight) {
    // Shrinks or grows to the extent of the visible children plus the borders around the client area.
    bool any = false;
    TRect extent;
    for (TControl* c : FControls) {
        if (!c->FVisible) continue;
        TRect b = c->BoundsRect();
        extent = any ? TRect{std::min(extent.Left, b.Left), std::min(extent.Top, b.Top),
                             std::max(extent.Right, b.Right), std::max(extent.Bottom, b.Bottom)}
                     : b;
        any = true;
    }
    // With no visible child it returns false, and SetBounds keeps the requested size.
    if (!any) return false;
    TRect client = GetClientRect();
    TRect adjusted = client;
    AdjustClientRect(adjusted);
    // Non-client size plus the border space around the client area.
    int extraW = (FWidth - client.Width()) + (client.Width() - adjusted.Width());
    int extraH = (FHeight - client.Height()) + (client.Height() - adjusted.Height());
    // Only axes not fixed by the control's own alignment are sized; other alignments leave both
    // values but still return true.
    if (FAlign == alNone || FAlign == alLeft || FAlign == alRight)
        newWidth = extent.Right - adjusted.Left + extraW - (adjusted.Left - client.Left);
    if (FAlign == alNone || FAlign == alTop || FAlign == alBottom)
        newHeight = extent.Bottom - adjusted.Top + extraH - (adjusted.Top - client.Top);
    return true;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    int oldW = FWidth, oldH = FHeight;
    TControl::SetBounds(left, top, width, height);
    // A size change re-lays out the children, except while loading, where Loaded realigns.
    if ((FWidth != oldW || FHeight != oldH) && !IsLoading()) Realign();
}

int TWinControl::GetTabOrder() const {
    // Position in the parent's FTabList, or -1 without a parent or entry.
    if (!FParent) return -1;
    auto& l = FParent->FTabList;
    auto it = std::find(l.begin(), l.end(), this);
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void TWinControl::SetTabOrder(int v) {
    // While loading, the value is kept for FixupTabList instead.
    if (IsLoading()) {
        FStoredTabOrder = v;
        return;
    }
    if (!FParent) return;
    auto& l = FParent->FTabList;
    auto it = std::find(l.begin(), l.end(), this);
    if (it == l.end()) return;
    l.erase(it);
    int n = static_cast<int>(l.size());
    // Out of range moves the control to the end. Example: with three other entries, 7 becomes 3.
    if (v < 0 || v > n) v = n;
    l.insert(l.begin() + v, this);
}

void TWinControl::FixupTabList() {
    // Controls read from a form file carry their tab order; apply them in ascending order so that
    // every control lands at its stored position.
    std::vector<TWinControl*> stored;
    for (TWinControl* c : FTabList)
        if (c->FStoredTabOrder >= 0) stored.push_back(c);
    // The stable sort keeps equal stored orders in list order. Example: stored orders A=2, B=0,
    // C=1 are applied B, C, A and give [B, C, A].
    std::stable_sort(stored.begin(), stored.end(),
                     [](TWinControl* a, TWinControl* b) { return a->FStoredTabOrder < b->FStoredTabOrder; });
    for (TWinControl* c : stored) {
        int v = c->FStoredTabOrder;
        c->FStoredTabOrder = -1;
        auto it = std::find(FTabList.begin(), FTabList.end(), c);
        FTabList.erase(it);
        int n = static_cast<int>(FTabList.size());
        // Stored values outside the list are clamped to its ends.
        FTabList.insert(FTabList.begin() + std::clamp(v, 0, n), c);
    }
}

void TWinControl::SetTabStop(bool v) {
    if (v == FTabStop) return;
    FTabStop = v;
    Perform(CM_TABSTOPCHANGED);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    // Depth-first: each child is followed by its own tab descendants.
    for (TWinControl* c : FTabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    // An unknown current starts at the far end, so the first step lands on index 0 going forward
    // or on the last entry going back. Example: n=3, forward from 1 visits 2, 0, 1.
    int start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    do {
        if (goForward) {
            if (++i == n) i = 0;
        } else {
            if (i == 0) i = n;
            --i;
        }
        TWinControl* c = list[static_cast<size_t>(i)];
        // checkParent restricts the choice to direct children of this control.
        if (c->CanFocus() && (!checkTabStop || c->FTabStop) && (!checkParent || c->FParent == this)) return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SetCtl3D(bool v) {
    // Same pattern as SetColor: an explicit value ends inheritance.
    if (v == FCtl3D && !FParentCtl3D) return;
    FCtl3D = v;
    FParentCtl3D = false;
    Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool v) {
    if (v == FParentCtl3D) return;
    FParentCtl3D = v;
    if (v && FParent && !IsLoading()) Perform(CM_PARENTCTL3DCHANGED);
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // Applies this control's stored position in its parent's tab list, then its own children's,
    // then runs the deferred alignment.
    if (FParent) FParent->FixupTabList();
    FixupTabList();
    Realign();
}

} // namespace qel

#include "platform/core/filer.h"

namespace qel {
void TControl::ReadState(TReader* reader) {
    // The parent is attached before properties are read. The reading flag is cleared whether
    // reading succeeds or throws.
    FControlState.Include(csReadingState);
    if (reader->Parent()) SetParentComponent(reader->Parent());
    try {
        TComponent::ReadState(reader);
    } catch (...) {
        FControlState.Exclude(csReadingState);
        throw;
    }
    FControlState.Exclude(csReadingState);
}
} // namespace qel
