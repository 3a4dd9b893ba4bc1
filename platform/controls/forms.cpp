/*
 * Builds the form layer of the control library: the global application and screen objects, scroll
 * bars that shift a scrolling control's children, top-level, embedded and MDI forms, hint windows,
 * the screen's form list with its focus bookkeeping, and message-driven timers. A
 * TControlScrollBar holds a range and a position and calls back into its TScrollingWinControl.
 * That control moves its children by each position change and pushes range, page and position to
 * the window. TCustomForm builds on the scrolling control: it picks window styles, places itself,
 * tracks its active and focused controls, and routes keyboard, close, system-command and menu-bar
 * messages. TScreen keeps the forms with the most recently activated one first and reports
 * active-form and active-control changes; forms join it in their constructor and leave it in their
 * destructor.
 */
#include "platform/controls/forms.h"

#include <algorithm>
#include <unistd.h>

#include "platform/controls/sysmenu.h"
#include "platform/core/clock.h"
#include "platform/core/filer.h"
#include "platform/core/strings.h"
#include "platform/windows/backend.h"

namespace qel {

// Non-owning; set by EnsureApplication and reset to null right after TGlobalObjects frees the
// object, which is why the form destructor checks it before use.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {
// Owns the application and screen objects behind the raw Application and Screen pointers. Its
// destructor runs during static destruction and nulls each pointer right after freeing its object,
// so later code sees null rather than a freed object.
struct TGlobalObjects {
    std::unique_ptr<TApplication> App;
    std::unique_ptr<TScreen> Scr;
    ~TGlobalObjects() {
        // Forms still owned by the application go first, while the screen still exists.
        App.reset();
        Application = nullptr;
        Scr.reset();
        Screen = nullptr;
    }
};
// A function-local static, so the holder is built on first call whatever order the translation
// units are initialised in.
TGlobalObjects& Globals() {
    static TGlobalObjects g;
    return g;
}
} // namespace

// Idempotent: each object is created only if missing, the screen before the application, and the
// holder's destructor frees them in the opposite order. Form constructors call it too, so a form
// created during another unit's static initialisation still finds both.
void EnsureApplication() {
    auto& g = Globals();
    if (!g.Scr) {
        g.Scr = std::make_unique<TScreen>(nullptr);
        Screen = g.Scr.get();
    }
    if (!g.App) {
        g.App = std::make_unique<TApplication>(nullptr);
        Application = g.App.get();
    }
}

namespace {
// A namespace-scope instance whose constructor runs during this unit's static initialisation, so
// Application and Screen are set before main starts.
struct TAutoGlobals {
    TAutoGlobals() { EnsureApplication(); }
} GAutoGlobals;
} // namespace

// ---- TControlScrollBar ----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TControlScrollBar, [](auto& c) {
    // Registers the scroll bar's streamed properties with their defaults. Range is stored only
    // when IsRangeStored agrees, because with AutoScroll on it is recomputed from the children.
    c.Property("Increment", &TControlScrollBar::GetIncrement, &TControlScrollBar::SetIncrement).Default(8);
    c.Property("Margin", &TControlScrollBar::GetMargin, &TControlScrollBar::SetMargin).Default(0);
    c.Property("Range", &TControlScrollBar::GetRange, &TControlScrollBar::SetRange)
        .Default(0)
        .Stored(&TControlScrollBar::IsRangeStored);
    c.Property("Position", &TControlScrollBar::GetPosition, &TControlScrollBar::SetPosition).Default(0);
    c.Property("Tracking", &TControlScrollBar::GetTracking, &TControlScrollBar::SetTracking).Default(false);
    c.Property("Visible", &TControlScrollBar::GetVisible, &TControlScrollBar::SetVisible).Default(true);
})

TControlScrollBar::TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind)
    : FControl(control), FKind(kind) {}

// The owning persistent is the scrolling control that created the bar; null when the bar was made
// without one.
TPersistent* TControlScrollBar::GetOwner() const {
    return FControl;
}

// With AutoScroll on, CalcAutoRange derives the range from the children, so a stored value would
// only be overwritten; such a range is not written.
bool TControlScrollBar::IsRangeStored() const {
    return !(FControl && FControl->GetAutoScroll());
}

// Plain fields are copied directly, but Range and then Position go through their setters. The
// range is clamped and the control updated first, and the position is then clamped against the new
// range and the children scrolled to match. Any other source type falls to the base Assign.
void TControlScrollBar::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TControlScrollBar*>(source)) {
        FIncrement = s->FIncrement;
        FMargin = s->FMargin;
        FTracking = s->FTracking;
        FVisible = s->FVisible;
        SetRange(s->FRange);
        SetPosition(s->FPosition);
        return;
    }
    TPersistent::Assign(source);
}

// Visible client extent along this bar's axis, from the TWinControl client rect called by
// qualified name so overrides are bypassed; 0 without a control.
int TControlScrollBar::ControlSize() const {
    if (!FControl) return 0;
    TRect r = FControl->TWinControl::GetClientRect();
    return FKind == sbHorizontal ? r.Width() : r.Height();
}

// The bar appears only when the content is larger than the client: range 500 over a 300-pixel
// client shows it, range 300 does not. A zero-size client never shows a bar.
bool TControlScrollBar::IsScrollBarVisible() const {
    return FVisible && FRange > ControlSize() && ControlSize() > 0;
}

// Negative margins are stored as 0. CalcAutoRange adds the margin beyond the farthest child.
void TControlScrollBar::SetMargin(int v) {
    FMargin = std::max(v, 0);
    if (FControl) FControl->UpdateScrollBars();
}

// Negative ranges become 0. An unchanged value returns early, so no redundant scroll-bar update is
// made.
void TControlScrollBar::SetRange(int v) {
    v = std::max(v, 0);
    if (v == FRange) return;
    FRange = v;
    if (FControl) FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    if (FControl) FControl->UpdateScrollBars();
}

// Clamps to 0..range minus client extent: range 500 with a 300-pixel client allows 0..200, so a
// request for 250 becomes 200.
void TControlScrollBar::SetPosition(int v) {
    int maxPos = std::max(FRange - ControlSize(), 0);
    // While loading, the client size may not be final yet, so the whole range is allowed;
    // UpdateScrollBars pulls the position back later if needed.
    if (FControl && FControl->IsLoading()) maxPos = std::max(FRange, 0);
    v = std::clamp(v, 0, maxPos);
    if (v == FPosition) return;
    // Children move by the old position minus the new one: scrolling forward from 0 to 50 moves
    // them 50 pixels left or up.
    int delta = FPosition - v;
    FPosition = v;
    if (FControl) {
        if (FKind == sbHorizontal)
            FControl->ScrollBy(delta, 0);
        else
            FControl->ScrollBy(0, delta);
        FControl->UpdateScrollBars();
    }
}

// Turns a scroll notification into a new position, always through SetPosition so it is clamped. A
// page is 90% of the client extent with a floor of 1, so a 300-pixel client pages by 270. Thumb
// dragging moves the content only when Tracking is on, while the final thumb position always
// applies. SB_BOTTOM asks for the whole range and lets the clamp stop it at the last valid
// position.
void TControlScrollBar::ScrollMessage(uint32_t code, int pos) {
    int page = std::max(ControlSize() * 9 / 10, 1);
    switch (code) {
    case SB_LINEUP: SetPosition(FPosition - FIncrement); break;
    case SB_LINEDOWN: SetPosition(FPosition + FIncrement); break;
    case SB_PAGEUP: SetPosition(FPosition - page); break;
    case SB_PAGEDOWN: SetPosition(FPosition + page); break;
    case SB_THUMBPOSITION: SetPosition(pos); break;
    case SB_THUMBTRACK:
        if (FTracking) SetPosition(pos);
        break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(FRange); break;
    default: break;
    }
}

// ---- TScrollingWinControl ------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TScrollingWinControl)

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical)) {
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

// Raises the reentrancy guard so any UpdateScrollBars triggered while the children are torn down
// returns at once.
TScrollingWinControl::~TScrollingWinControl() {
    FUpdatingScrollBars = true;
}

// Turning AutoScroll on derives both ranges at once. Turning it off zeroes them, which hides the
// bars, and through UpdateScrollBars scrolls the content back to position 0.
void TScrollingWinControl::SetAutoScroll(bool v) {
    if (v == FAutoScroll) return;
    FAutoScroll = v;
    if (v)
        CalcAutoRange();
    else {
        FHorzScrollBar->SetRange(0);
        FVertScrollBar->SetRange(0);
    }
}

void TScrollingWinControl::CalcAutoRange() {
    // Does nothing unless AutoScroll is on and loading has finished; AlignControls and WM_SIZE
    // call it again later.
    if (!FAutoScroll || IsLoading()) return;
    // The ranges reach the far edge of the farthest child (in unscrolled coordinates) plus the margin.
    int h = 0, v = 0;
    for (TControl* c : FControls) {
        // Hidden children do not count. Top- and bottom-aligned children stretch with the client
        // width, so they count only vertically. Left- and right-aligned ones count only
        // horizontally, and client-aligned ones count for neither.
        if (!c->GetVisible()) continue;
        // Adding ScrollPos turns the scrolled left edge back into content coordinates: a 60-wide
        // child at Left 40 with position 100 ends at 200 in content, plus the margin.
        if (c->GetAlign() == alNone || c->GetAlign() == alLeft || c->GetAlign() == alRight ||
            c->GetAlign() == alCustom)
            h = std::max(h, c->GetLeft() + c->GetWidth() + FHorzScrollBar->ScrollPos() +
                                FHorzScrollBar->FMargin);
        if (c->GetAlign() == alNone || c->GetAlign() == alTop || c->GetAlign() == alBottom ||
            c->GetAlign() == alCustom)
            v = std::max(v, c->GetTop() + c->GetHeight() + FVertScrollBar->ScrollPos() +
                                FVertScrollBar->FMargin);
    }
    // The ranges are written directly rather than through SetRange, which would update once per
    // bar. The guard's previous value is restored, so a call made from inside an update stays
    // suppressed, and then a single update follows.
    bool old = FUpdatingScrollBars;
    FUpdatingScrollBars = true;
    FHorzScrollBar->FRange = h;
    FVertScrollBar->FRange = v;
    FUpdatingScrollBars = old;
    UpdateScrollBars();
}

// Runs in two passes under a reentrancy guard. The first pulls each position back inside its
// allowed maximum and scrolls the children to match. The second publishes range, page and position
// to the window. The guard keeps nested calls made during these steps from re-entering.
void TScrollingWinControl::UpdateScrollBars() {
    if (FUpdatingScrollBars) return;
    FUpdatingScrollBars = true;
    // Keep the positions inside the ranges (the client may have grown).
    for (TControlScrollBar* sb : {FHorzScrollBar.get(), FVertScrollBar.get()}) {
        // A hidden bar allows only position 0, so earlier scrolling snaps back once the bar
        // disappears, for example after the client grows to fit everything.
        int maxPos = sb->IsScrollBarVisible() ? std::max(sb->FRange - sb->ControlSize(), 0) : 0;
        if (sb->FPosition > maxPos) {
            // delta is positive, and ScrollBy moves the children right or down by it, undoing that
            // much of the earlier scroll.
            int delta = sb->FPosition - maxPos;
            sb->FPosition = maxPos;
            if (sb->FKind == sbHorizontal)
                ScrollBy(delta, 0);
            else
                ScrollBy(0, delta);
        }
    }
    for (TControlScrollBar* sb : {FHorzScrollBar.get(), FVertScrollBar.get()}) {
        TScrollBarInfo si;
        si.Visible = sb->IsScrollBarVisible();
        // Max is the range minus one because the window bar covers 0..Max inclusive: range 500
        // with a 300-pixel page gives Max 499, page 300 and positions 0..200.
        si.Max = si.Visible ? sb->FRange - 1 : 0;
        si.Page = si.Visible ? sb->ControlSize() : 0;
        si.Pos = si.Visible ? sb->FPosition : 0;
        SetScrollBarInfo(sb->FKind == sbHorizontal ? SB_HORZ : SB_VERT, si);
    }
    FUpdatingScrollBars = false;
}

// Moves every child by (dx, dy) with alignment held off, iterating over a copy of the child list
// so changes to the list during the moves cannot disturb the loop. The realign request raised by
// these moves is dropped before alignment is re-enabled.
void TScrollingWinControl::ScrollBy(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    DisableAlign();
    for (TControl* c : std::vector<TControl*>(FControls))
        c->SetBoundsKeepAnchors(c->GetLeft() + dx, c->GetTop() + dy, c->GetWidth(), c->GetHeight());
    FRealignPending = false;
    EnableAlign();
    Invalidate();
}

// Scrolls only as far as needed to bring a descendant into view. The control's bounds are first
// converted to this control's client coordinates by adding the offset of each parent in between.
void TScrollingWinControl::ScrollInView(TControl* control) {
    if (!control || !ContainsControl(control) || control == this) return;
    TRect r = control->BoundsRect();
    // Bounds relative to this control's client area.
    for (TWinControl* p = control->GetParent(); p && p != this; p = p->GetParent())
        r = OffsetRect(r, p->GetLeft(), p->GetTop());
    TRect client = TWinControl::GetClientRect();
    // If the left edge is hidden, the content scrolls back by exactly that overshoot. If the right
    // edge is hidden, it scrolls forward by the overshoot, capped at Left so a control wider than
    // the client keeps its left edge visible. With a 300-pixel client, r = 250..400 gives d =
    // min(100, 250) = 100, while r = 50..500 gives d = min(200, 50) = 50.
    if (r.Left < 0)
        FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition + r.Left);
    else if (r.Right > client.Width()) {
        int d = std::min(r.Right - client.Width(), r.Left);
        FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition + d);
    }
    if (r.Top < 0)
        FVertScrollBar->SetPosition(FVertScrollBar->FPosition + r.Top);
    else if (r.Bottom > client.Height()) {
        // The same rule applies vertically: the top edge wins when the control is taller than the
        // client.
        int d = std::min(r.Bottom - client.Height(), r.Top);
        FVertScrollBar->SetPosition(FVertScrollBar->FPosition + d);
    }
}

// Shifting by minus the scroll positions places aligned children relative to the content origin:
// at horizontal position 100, an alLeft child lands at -100 and scrolls with the rest.
void TScrollingWinControl::AdjustClientRect(TRect& rect) {
    // Aligned children live in the scrolled space.
    rect = OffsetRect(rect, -FHorzScrollBar->ScrollPos(), -FVertScrollBar->ScrollPos());
    TWinControl::AdjustClientRect(rect);
}

// The auto ranges are recomputed after every alignment pass, since aligned sizes and positions may
// have changed.
void TScrollingWinControl::AlignControls(TControl* control, TRect& rect) {
    TWinControl::AlignControls(control, rect);
    CalcAutoRange();
}

// Bar state set before the window existed is pushed to the new window.
void TScrollingWinControl::CreateWnd() {
    TWinControl::CreateWnd();
    UpdateScrollBars();
}

// Scroll messages carry the code in the low word and the thumb position, sign-extended from 16
// bits, in the high word; they are consumed here without base handling. On WM_SIZE the base runs
// first, so the client size is current before ranges or positions are refreshed.
void TScrollingWinControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_HSCROLL: FHorzScrollBar->ScrollMessage(m.WParamLo(), static_cast<int16_t>(m.WParamHi())); return;
    case WM_VSCROLL: FVertScrollBar->ScrollMessage(m.WParamLo(), static_cast<int16_t>(m.WParamHi())); return;
    case WM_SIZE:
        TWinControl::Dispatch(m);
        if (FAutoScroll)
            CalcAutoRange();
        else
            UpdateScrollBars();
        return;
    default: TWinControl::Dispatch(m); return;
    }
}

// ---- GetParentForm ---------------------------------------------------------------------------------------

TCustomForm* GetParentForm(TControl* control) {
    // Walks to the topmost parent and returns it only if it is a form. A control inside an
    // embedded form yields the outermost host form, and a parentless form yields itself.
    if (!control) return nullptr;
    TControl* c = control;
    while (c->GetParent()) c = c->GetParent();
    return dynamic_cast<TCustomForm*>(c);
}

// Like GetParentForm, but throws EInvalidOperation naming the control when no form sits at the
// top.
TCustomForm* ValidParentForm(TControl* control) {
    TCustomForm* f = GetParentForm(control);
    if (!f)
        throw EInvalidOperation("Control '" + (control ? control->GetName() : std::string()) +
                                "' has no parent form");
    return f;
}

// ---- TCustomForm
// ---------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomForm)
QEL_IMPLEMENT_CLASS(TForm, [](auto& c) {
    // Registers TForm's streamed properties and events with their defaults. Color, ClientWidth,
    // ClientHeight, Visible and several others go through TCustomForm accessors rather than the
    // inherited control ones.
    c.Property("Align", &TControl::GetAlign, &TControl::SetAlign).Default(alNone);
    c.Property("AutoScroll", &TScrollingWinControl::GetAutoScroll, &TScrollingWinControl::SetAutoScroll)
        .Default(true);
    c.Property("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(false);
    c.Property("BiDiMode", &TControl::GetBiDiMode, &TControl::SetBiDiMode).Default(bdLeftToRight);
    c.Property("BorderIcons", &TCustomForm::GetBorderIcons, &TCustomForm::SetBorderIcons)
        .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    c.Property("BorderStyle", &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
    c.Property("BorderWidth", &TWinControl::GetBorderWidth, &TWinControl::SetBorderWidth).Default(0);
    c.Property("Caption", &TControl::GetCaption, &TControl::SetCaption);
    // Client sizes go through SetClientSize, which works out the outer size from the frame.
    c.Property("ClientHeight", &TCustomForm::GetClientHeightProp, &TCustomForm::SetClientHeightProp);
    c.Property("ClientWidth", &TCustomForm::GetClientWidthProp, &TCustomForm::SetClientWidthProp);
    c.Property("Color", &TCustomForm::GetFormColor, &TCustomForm::SetFormColor)
        .Default(clBtnFace)
        .Stored(&TCustomForm::IsFormColorStored);
    c.Object("Constraints", &TControl::GetConstraints, &TControl::SetConstraints);
    c.Property("Ctl3D", &TWinControl::GetCtl3D, &TWinControl::SetCtl3D).Default(true);
    c.Property("DockSite", &TWinControl::GetDockSite, &TWinControl::SetDockSite).Default(false);
    c.Property("DragKind", &TControl::GetDragKind, &TControl::SetDragKind).Default(dkDrag);
    c.Property("DragMode", &TControl::GetDragMode, &TControl::SetDragMode).Default(dmManual);
    c.Property("Enabled", &TControl::GetEnabled, &TControl::SetEnabled).Default(true);
    c.Property("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont).Default(false);
    c.Object("Font", &TControl::GetFont, &TControl::SetFont);
    c.Property("FormStyle", &TCustomForm::GetFormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
    c.Object("HorzScrollBar", &TScrollingWinControl::GetHorzScrollBar,
             &TScrollingWinControl::SetHorzScrollBar);
    c.Object("Icon", &TCustomForm::GetIcon, &TCustomForm::SetIcon);
    c.Property("KeyPreview", &TCustomForm::GetKeyPreview, &TCustomForm::SetKeyPreview).Default(false);
    c.Property("Menu", &TCustomForm::GetMenu, &TCustomForm::SetMenu);
    c.Property("PixelsPerInch", &TCustomForm::GetPixelsPerInch, &TCustomForm::SetPixelsPerInch);
    c.Property("Position", &TCustomForm::GetPosition, &TCustomForm::SetPosition).Default(poDesigned);
    c.Property("Scaled", &TCustomForm::GetScaled, &TCustomForm::SetScaled).Default(true);
    c.Property("ShowHint", &TControl::GetShowHint, &TControl::SetShowHint)
        .Stored(&TControl::IsShowHintStored);
    c.Object("VertScrollBar", &TScrollingWinControl::GetVertScrollBar,
             &TScrollingWinControl::SetVertScrollBar);
    // Read during creation, SetVisibleProp only records the flag, and AfterConstruction shows the
    // form later.
    c.Property("Visible", &TCustomForm::GetVisibleProp, &TCustomForm::SetVisibleProp).Default(false);
    c.Property("WindowMenu", &TCustomForm::GetWindowMenu, &TCustomForm::SetWindowMenu);
    c.Property("WindowState", &TCustomForm::GetWindowState, &TCustomForm::SetWindowState).Default(wsNormal);
    // Read while loading, SetActiveControl only stores the pointer and skips the focusability
    // check.
    c.Property("ActiveControl", &TCustomForm::GetActiveControl, &TCustomForm::SetActiveControl);
    c.Event("OnActivate", &TCustomForm::GetOnActivate, &TCustomForm::SetOnActivate);
    c.Event("OnClick", &TControl::GetOnClick, &TControl::SetOnClick);
    c.Event("OnClose", &TCustomForm::GetOnClose, &TCustomForm::SetOnClose);
    c.Event("OnCloseQuery", &TCustomForm::GetOnCloseQuery, &TCustomForm::SetOnCloseQuery);
    c.Event("OnCreate", &TCustomForm::GetOnCreate, &TCustomForm::SetOnCreate);
    c.Event("OnDblClick", &TControl::GetOnDblClick, &TControl::SetOnDblClick);
    c.Event("OnDeactivate", &TCustomForm::GetOnDeactivate, &TCustomForm::SetOnDeactivate);
    c.Event("OnDestroy", &TCustomForm::GetOnDestroy, &TCustomForm::SetOnDestroy);
    c.Event("OnHide", &TCustomForm::GetOnHide, &TCustomForm::SetOnHide);
    c.Event("OnKeyDown", &TWinControl::GetOnKeyDown, &TWinControl::SetOnKeyDown);
    c.Event("OnKeyPress", &TWinControl::GetOnKeyPress, &TWinControl::SetOnKeyPress);
    c.Event("OnKeyUp", &TWinControl::GetOnKeyUp, &TWinControl::SetOnKeyUp);
    c.Event("OnMouseDown", &TControl::GetOnMouseDown, &TControl::SetOnMouseDown);
    c.Event("OnMouseMove", &TControl::GetOnMouseMove, &TControl::SetOnMouseMove);
    c.Event("OnMouseUp", &TControl::GetOnMouseUp, &TControl::SetOnMouseUp);
    c.Event("OnPaint", &TCustomForm::GetOnPaint, &TCustomForm::SetOnPaint);
    c.Event("OnResize", &TControl::GetOnResize, &TControl::SetOnResize);
    c.Event("OnShow", &TCustomForm::GetOnShow, &TCustomForm::SetOnShow);
})

TCustomForm::TCustomForm(TComponent* owner)
    : TScrollingWinControl(owner), FIcon(std::make_unique<TIcon>()),
      FCanvas(std::make_unique<TControlCanvas>()) {
    // Makes sure Screen exists before AddForm uses it at the end. Until AfterConstruction the form
    // is in the creating state: Visible only records the flag and the destructor skips OnDestroy.
    // The default bounds are set through DoSetBounds, and the form registers with the screen last.
    EnsureApplication();
    FFormState.Include(fsCreating);
    FVisible = false;
    FParentColor = false;
    FParentFont = false;
    FColor = clBtnFace;
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    DoSetBounds(0, 0, 320, 240);
    FCanvas->SetControl(this);
    Screen->AddForm(this);
}

// Builds a plain TForm that reads no form files: FCreatedNew makes AfterConstruction skip
// InitInheritedComponent.
TCustomForm* TCustomForm::CreateNew(TComponent* owner) {
    auto* f = new TForm(owner);
    f->FCreatedNew = true;
    f->AfterConstruction();
    return f;
}

// The teardown runs in order. The destroying state is announced and any queued release is
// cancelled, so the application no longer holds the form. OnDestroy runs only if creation
// finished, with its exceptions reported instead of leaving the destructor. Then the main-form
// link, the MDI links, the canvas link, the screen entry and the windows are removed.
TCustomForm::~TCustomForm() {
    Destroying();
    if (Application) Application->CancelRelease(this);
    try {
        if (!FFormState.Contains(fsCreating)) DoDestroy();
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
    DetachFromMDIFrame();
    DestroyMDIClient();
    FCanvas->SetControl(nullptr);
    if (Screen) Screen->RemoveForm(this);
    DestroyHandleTree();
}

// Runs after the constructor chain. Normally made forms read their form files, leave the creating
// state, finish streaming and fire OnCreate, then show if a Visible value recorded during creation
// asked for it. FVisible is cleared first so Show takes its full path instead of treating the form
// as already shown.
void TCustomForm::AfterConstruction() {
    if (!FCreatedNew) {
        // Reads the form files of this class and its ancestors below TForm, ancestors first.
        InitInheritedComponent(this, TForm::StaticClass());
    }
    FFormState.Exclude(fsCreating);
    AfterStreaming();
    DoCreate();
    if (FVisible) {
        FVisible = false;
        Show();
    }
}

void TCustomForm::Loaded() {
    TScrollingWinControl::Loaded();
    // A maximised state read from a form file was only stored (nothing is arranged while loading):
    // it takes the work area now, and the bounds read keep to be restored. An MDI child maximises
    // inside its frame when it shows, and an embedded form has no window state of its own.
    if (FWindowState == wsMaximized && !FParent && !FParentWindow && FFormStyle != fsMDIChild) {
        // Resetting to normal makes SetWindowState see a real change. It then records the loaded
        // bounds as the restored bounds and computes the maximised ones.
        FWindowState = wsNormal;
        SetWindowState(wsMaximized);
    }
    if (FActiveControl && !FActiveControl->CanFocus()) {
        // A stored active control takes the focus when the form shows.
    }
}

void TCustomForm::DoCreate() {
    FOnCreate(this);
}
void TCustomForm::DoDestroy() {
    FOnDestroy(this);
}
void TCustomForm::DoShow() {
    FOnShow(this);
}
void TCustomForm::DoHide() {
    FOnHide(this);
}
// The handler may change action; Close and ShowModal act on whatever value it leaves.
void TCustomForm::DoClose(TCloseAction& action) {
    FOnClose(this, action);
}

// On removal, every stored reference to the component is cleared. Losing the main menu goes
// through SetMenu so the bar height and frame are recomputed.
void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TScrollingWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FActiveControl) FActiveControl = nullptr;
    if (component == FFocusedControl) FFocusedControl = nullptr;
    if (component == FMenu) SetMenu(nullptr);
    if (component == FLastActiveControl) FLastActiveControl = nullptr;
    if (component == FWindowMenu) {
        // Its sub-items (the rows listing the children among them) went with it.
        FWindowMenu = nullptr;
        FWindowMenuItems.clear();
        FWindowMenuChildren.clear();
    }
}

// Border icons become window styles in CreateParams, so a change recreates the window. While
// loading, the value is only stored for the first window.
void TCustomForm::SetBorderIcons(TBorderIcons v) {
    if (v == FBorderIcons) return;
    FBorderIcons = v;
    if (!IsLoading()) RecreateWnd();
}

// While loading only the field changes, and CreateWnd later keeps the client size. Otherwise the
// window is recreated and the old client size reapplied: switching from a sizeable to a single
// frame thins the border, and the outer size shrinks to match.
void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    if (v == FBorderStyle) return;
    // Keep the client size while the frame changes.
    TRect client = GetClientRect();
    FBorderStyle = v;
    if (!IsLoading()) {
        RecreateWnd();
        SetClientSize(client.Width(), client.Height());
    }
}

// Only a top-level window that already exists is moved in or out of the topmost band at once;
// otherwise CreateParams applies the style when the window is made.
void TCustomForm::SetFormStyle(TFormStyle v) {
    if (v == FFormStyle) return;
    FFormStyle = v;
    if (FHandle && !FParent) {
        SetWindowPos(FHandle, v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Takes effect at the next Show through ApplyPosition, and only while the form has not been
// positioned yet.
void TCustomForm::SetPosition(TPosition v) {
    FPosition = v;
}

// Non-positive values are ignored.
void TCustomForm::SetPixelsPerInch(int v) {
    if (v > 0) FPixelsPerInch = v;
}

// The form keeps its own icon object and copies v into it.
void TCustomForm::SetIcon(TIcon* v) {
    FIcon->Assign(v);
}

void TCustomForm::SetClientWidthProp(int v) {
    if (IsLoading()) {
        // While reading, the frame is computed from the style read so far.
        SetClientSize(v, GetClientHeight());
        return;
    }
    SetClientSize(v, GetClientHeight());
}

void TCustomForm::SetClientHeightProp(int v) {
    // Keeps the current client width and changes only the height.
    SetClientSize(GetClientWidth(), v);
}

// During creation or loading only the flag is recorded; otherwise Visible maps to Show or Hide.
void TCustomForm::SetVisibleProp(bool v) {
    if (FFormState.Contains(fsCreating) || IsLoading()) {
        FVisible = v;
        return;
    }
    if (v)
        Show();
    else
        Hide();
}

// A free notification on the menu lets Notification drop it when it is freed. The bar is
// recomputed on every change.
void TCustomForm::SetMenu(TMainMenu* v) {
    if (v == FMenu) return;
    if (FMenu) RemoveFreeNotification(FMenu);
    FMenu = v;
    if (v) FreeNotification(v);
    MenuBarChanged();
}

// Extra non-client height above the client area, equal to the menu bar height, which is 0 when no
// bar is shown.
int TCustomForm::NonClientExtraTop() const {
    return FMenuBarHeight;
}

// If the bar height is unchanged, only the frame is repainted, since the items may have changed.
// Otherwise the window is told its frame changed and its outer height grows by the difference. If
// the client height still differs, a second SetBounds corrects by the remainder. Without a window
// the bounds are adjusted directly.
void TCustomForm::MenuBarChanged() {
    // Embedded forms show no bar of their own.
    int h = FMenu && !FParent && !FParentWindow && FBorderStyle != bsNone ? MenuBarHeight(FMenu) : 0;
    if (h == FMenuBarHeight) {
        if (FHandle) RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return;
    }
    int delta = h - FMenuBarHeight;
    TRect client = GetClientRect();
    FMenuBarHeight = h;
    if (FHandle) {
        // The frame grows by the bar and the client area keeps its size.
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Adding a 20-pixel bar to a 240-high form asks for 260. If the client then comes out 2
        // pixels short, the next line asks for 262.
        SetBounds(FLeft, FTop, FWidth, FHeight + delta);
        if (GetClientRect().Height() != client.Height())
            SetBounds(FLeft, FTop, FWidth, FHeight + client.Height() - GetClientRect().Height());
    } else {
        DoSetBounds(FLeft, FTop, FWidth, FHeight + delta);
    }
}

// Bounds are remembered only when leaving the normal state, so going from maximised to minimised
// still restores to the original normal bounds. While loading or embedded, only the state is
// stored.
void TCustomForm::SetWindowState(TWindowState v) {
    if (v == FWindowState) return;
    TWindowState old = FWindowState;
    if (old == wsNormal) FRestoredBounds = BoundsRect();
    FWindowState = v;
    if (IsLoading() || FParent) return;
    if (FMDIFrame && FHandle) {
        // Children keep to the frame's client area: maximised they fill it with their frame outside
        // it, minimised they become a captioned strip along its bottom.
        TRect area;
        ::qel::GetClientRect(FMDIFrame->ClientHandle(), &area);
        switch (v) {
        case wsMaximized: {
            // Negative offsets put the child's frame just outside the area, so its client fills
            // the area. Insets of 4 on the left, right and bottom and 24 on top, over a 600x400
            // area, give bounds at (-4, -24) sized 608x428.
            TRect ins = NonClientInsets();
            SetBounds(-ins.Left, -ins.Top, area.Width() + ins.Left + ins.Right,
                      area.Height() + ins.Top + ins.Bottom);
            break;
        }
        case wsMinimized: FMDIFrame->ArrangeIcons(); break;
        case wsNormal:
            if (!FRestoredBounds.IsEmpty()) SetBoundsRect(FRestoredBounds);
            break;
        }
        // A minimised active child passes activation to the next child, and the frame's menu bar
        // is then refreshed.
        if (v == wsMinimized && FMDIFrame->ActiveMDIChild() == this) FMDIFrame->Next();
        FMDIFrame->MenuBarChanged();
        return;
    }
    switch (v) {
    case wsMaximized: {
        // The maximised bounds are known at once: the work area of the form's monitor.
        TRect wa =
            Screen->MonitorFromRect(FRestoredBounds.IsEmpty() ? BoundsRect() : FRestoredBounds).WorkareaRect;
        SetBounds(wa.Left, wa.Top, wa.Width(), wa.Height());
        break;
    }
    case wsMinimized:
        if (FHandle) ShowWindow(FHandle, SW_MINIMIZE);
        break;
    case wsNormal:
        // Coming back from minimised, the window is first told to restore, and then the remembered
        // normal bounds are reapplied.
        if (FHandle && old == wsMinimized) ShowWindow(FHandle, SW_RESTORE);
        if (!FRestoredBounds.IsEmpty()) SetBoundsRect(FRestoredBounds);
        break;
    }
}

// Clears the child and tab-stop bits the base sets, then builds one of three window kinds: an MDI
// child, an embedded child, or a top-level window whose styles come from the border style and
// icons.
void TCustomForm::CreateParams(TCreateParams& params) {
    TScrollingWinControl::CreateParams(params);
    params.Style &= ~static_cast<DWORD>(WS_CHILD | WS_TABSTOP);
    if (FFormStyle == fsMDIChild && !FParent && !FParentWindow) {
        // A child of the MDI frame's client window, with a frame of its own.
        AttachToMDIFrame();
        params.WndParent = FMDIFrame->ClientHandle();
        params.Style |= WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_CAPTION;
        params.Style |=
            FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin ? WS_THICKFRAME : WS_BORDER;
        if (FBorderIcons.Contains(biSystemMenu)) params.Style |= WS_SYSMENU;
        if (FBorderIcons.Contains(biMinimize)) params.Style |= WS_MINIMIZEBOX;
        if (FBorderIcons.Contains(biMaximize)) params.Style |= WS_MAXIMIZEBOX;
        params.ExStyle |= WS_EX_MDICHILD;
        return;
    }
    if (FParent || FParentWindow) {
        // Embedded into a control: a child window with the frame of its border style.
        params.Style |= WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        if (FBorderStyle != bsNone) params.Style |= WS_CAPTION | WS_BORDER;
        return;
    }
    params.WndParent = nullptr;
    params.Style |= WS_CLIPCHILDREN;
    switch (FBorderStyle) {
    case bsNone: params.Style |= WS_POPUP; break;
    case bsSingle: params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
        params.Style |= WS_POPUP | WS_CAPTION | WS_DLGFRAME;
        params.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    case bsToolWindow:
        params.Style |= WS_CAPTION | WS_BORDER;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        params.Style |= WS_CAPTION | WS_THICKFRAME;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    if (FBorderStyle != bsNone) {
        if (FBorderIcons.Contains(biSystemMenu)) params.Style |= WS_SYSMENU;
        // Dialog and tool-window borders can take a system menu but never minimise or maximise
        // boxes.
        if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
            if (FBorderIcons.Contains(biMinimize)) params.Style |= WS_MINIMIZEBOX;
            if (FBorderIcons.Contains(biMaximize)) params.Style |= WS_MAXIMIZEBOX;
        }
        if (FBorderIcons.Contains(biHelp)) params.ExStyle |= WS_EX_CONTEXTHELP;
    }
    if (FFormStyle == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
}

// Notes the client size expected before the window exists, creates the window, and then adjusts
// the outer bounds by the difference from the real client rect. MDI children get their cascaded
// position here, only once.
void TCustomForm::CreateWnd() {
    TRect want = TScrollingWinControl::GetClientRect(); // the client size set so far
    if (FFormStyle == fsMDIChild && !FParent && !FParentWindow && !FPositioned) {
        // New children start one step down and right of the last one.
        AttachToMDIFrame();
        if (FPosition == poDefault || FPosition == poDefaultPosOnly || FPosition == poDesigned) {
            int n = static_cast<int>(FMDIFrame->FMDIChildren.size());
            int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
            // Each existing child moves the start by one caption plus frame height, wrapping
            // modulo 200. With a 23-pixel caption and 4-pixel frame (step 27), the eighth child (n
            // = 7) starts at 189,189 and the ninth wraps to 16,16. poDesigned keeps the designed
            // place.
            if (FPosition != poDesigned) DoSetBounds(n * step % 200, n * step % 200, FWidth, FHeight);
        }
        FPositioned = true;
    }
    TScrollingWinControl::CreateWnd();
    // An MDI frame gets its client window once its own handle exists.
    if (FFormStyle == fsMDIForm) CreateMDIClient();
    // Registers this form with its frame once, even when the window is recreated.
    if (FMDIFrame && std::find(FMDIFrame->FMDIChildren.begin(), FMDIFrame->FMDIChildren.end(), this) ==
                         FMDIFrame->FMDIChildren.end())
        FMDIFrame->FMDIChildren.push_back(this);
    TRect actual;
    ::qel::GetClientRect(FHandle, &actual);
    // The frame may differ from the estimate used before the window existed: keep the client size.
    if (actual.Width() != want.Width() || actual.Height() != want.Height())
        SetBounds(FLeft, FTop, FWidth + want.Width() - actual.Width(),
                  FHeight + want.Height() - actual.Height());
}

// Runs once per form, from Show. Screen and desktop centring use the primary screen size.
// Main-form and owner-form centring use that form's bounds, falling back to the work area when
// there is no such form or it is this form. Other positions keep the current bounds.
void TCustomForm::ApplyPosition() {
    // MDI children are placed inside their frame when their window is made.
    if (FPositioned || FParent || FParentWindow || FFormStyle == fsMDIChild) return;
    FPositioned = true;
    TRect wa = Screen->WorkAreaRect();
    TCustomForm* center = nullptr;
    switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: {
        TRect sr{0, 0, Screen->Width(), Screen->Height()};
        // A 320x240 form on a 1920x1080 screen lands at 800,420.
        SetBounds(sr.Left + (sr.Width() - FWidth) / 2, sr.Top + (sr.Height() - FHeight) / 2, FWidth, FHeight);
        return;
    }
    case poMainFormCenter: center = Application->MainForm(); break;
    case poOwnerFormCenter: center = dynamic_cast<TCustomForm*>(Owner()); break;
    default: return;
    }
    if (!center || center == this) center = nullptr;
    TRect r = center ? center->BoundsRect() : wa;
    SetBounds(r.Left + (r.Width() - FWidth) / 2, r.Top + (r.Height() - FHeight) / 2, FWidth, FHeight);
}

// Showing an already visible form with a window only raises it. Otherwise the position is applied,
// OnShow fires before the flag is set, and the visibility change is broadcast. Then the form asks
// its parent to realign, shows inside its MDI frame, or shows and activates as a top-level window.
// A form without a handle is only marked visible.
void TCustomForm::Show() {
    if (FVisible && FHandle) {
        BringToFront();
        return;
    }
    ApplyPosition();
    DoShow();
    FVisible = true;
    Perform(CM_VISIBLECHANGED, 1);
    if (FParent) {
        RequestAlign();
        SendDockNotification(CM_VISIBLECHANGED);
        return;
    }
    if (FHandle && FMDIFrame) {
        // An MDI child shows inside its frame and becomes the active child.
        ShowWindow(FHandle, SW_SHOW);
        FMDIFrame->ActivateMDIChild(this);
        // A child that was maximised before it was shown is maximised again now that it sits
        // inside the frame.
        if (FWindowState == wsMaximized) {
            FWindowState = wsNormal;
            SetWindowState(wsMaximized);
        }
        return;
    }
    if (FHandle && !FParentWindow) {
        ShowWindow(FHandle, FWindowState == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOW);
        SetForegroundWindow(FHandle);
        SetActive(true);
    }
}

// Mirrors Show: OnHide runs, the form is deactivated, the flag is cleared, the change is
// broadcast, and the window or parent is updated. Activation then passes to the frame's next
// child, or to the first other visible, enabled top-level form in the screen's list. If none takes
// it, the screen forgets this form.
void TCustomForm::Hide() {
    if (!FVisible) return;
    DoHide();
    if (FActive) SetActive(false);
    FVisible = false;
    Perform(CM_VISIBLECHANGED, 0);
    if (FHandle && !FParent && !FParentWindow) ShowWindow(FHandle, SW_HIDE);
    if (FParent) RequestAlign();
    SendDockNotification(CM_VISIBLECHANGED);
    if (FMDIFrame) {
        // The next child of the frame takes over.
        MDIChildStateChanged();
        return;
    }
    // The next visible form of the application takes over activation.
    if (Screen && Screen->ActiveForm() == this) {
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (f != this && f->GetVisible() && !f->GetParent() && f->GetEnabled()) {
                f->SetActive(true);
                break;
            }
        }
        if (Screen->ActiveForm() == this) Screen->SetFocusState(nullptr, nullptr);
    }
}

// Activating an MDI child is left to its frame. Activating an already active form only re-syncs
// the screen. Otherwise the previously active form is deactivated first, then this form is
// published to the screen before window focus moves and OnActivate fires.
void TCustomForm::SetActive(bool active) {
    if (active && FMDIFrame) {
        // A child is activated by its frame (which stays the active window).
        if (!FMDIFrame->FActive) FMDIFrame->SetActive(true);
        FMDIFrame->ActivateMDIChild(this);
        return;
    }
    if (active == FActive) {
        if (active && Screen->ActiveForm() != this) Screen->SetFocusState(this, FFocusedControl);
        return;
    }
    if (active) {
        // Deactivate the form that was active.
        TCustomForm* prev = Screen->ActiveForm();
        if (prev && prev != this && prev->FActive) prev->SetActive(false);
        FActive = true;
        Screen->SetFocusState(this, FFocusedControl);
        SetWindowFocus();
        Activate();
    } else {
        FActive = false;
        Deactivate();
    }
}

void TCustomForm::Activate() {
    Perform(CM_ACTIVATE);
    FOnActivate(this);
}

void TCustomForm::Deactivate() {
    Perform(CM_DEACTIVATE);
    FOnDeactivate(this);
}

// Picks the control for keyboard focus, and an MDI frame hands this to its active child. Otherwise
// it uses the remembered active control if it is still inside and focusable. Failing that, it asks
// FindNextControl from the start, first with its third flag set and then without, and finally
// falls back to the form itself.
void TCustomForm::SetWindowFocus() {
    if (TCustomForm* child = FFormStyle == fsMDIForm ? ActiveMDIChild() : nullptr) {
        // The frame's keyboard focus lives in its active child.
        child->FActive = true;
        Screen->SetFocusState(child, child->FFocusedControl);
        child->SetWindowFocus();
        return;
    }
    TWinControl* c = FActiveControl;
    // Only a control still inside this form can take its focus.
    if (c && (!ContainsControl(c) || !c->CanFocus())) c = nullptr;
    if (!c) {
        // Nothing chosen yet: the first control in tab order.
        c = FindNextControl(nullptr, true, true, false);
        if (!c) c = FindNextControl(nullptr, true, false, false);
        if (c) FActiveControl = c;
    }
    if (!c) c = this;
    // Window-system focus is set only when the form has a window and the target is showing;
    // SetFocusedControl updates the bookkeeping either way.
    if (FHandle && c->Showing()) ::qel::SetFocus(c->Handle());
    SetFocusedControl(c);
}

// An embedded form asks its host to focus it as a control, while a top-level form activates
// itself.
void TCustomForm::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (FParent) {
        if (TCustomForm* host = GetParentForm(this)) host->FocusControl(this);
        return;
    }
    SetActive(true);
}

// Records the control, then activates the form if it was not active yet. Embedded forms are never
// activated themselves, and activation focuses FActiveControl through SetWindowFocus.
void TCustomForm::FocusControl(TWinControl* control) {
    bool wasActive = FActive;
    SetActiveControl(control);
    if (!wasActive && !FParent) SetActive(true);
}

// Returns early when nothing would change. Outside loading, an unfocusable control throws. While
// loading, only the pointer is stored. Null clears the choice and leaves focus on the form. Window
// focus moves only when this form is active or embedded.
void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == FActiveControl && (!control || FFocusedControl == control)) return;
    if (control && !IsLoading() && !control->CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (IsLoading()) {
        FActiveControl = control;
        return;
    }
    if (control && GetParentForm(control) != this) {
        // A control of an embedded form: its host form does the focusing.
        if (TCustomForm* host = GetParentForm(control)) host->SetActiveControl(control);
        return;
    }
    FActiveControl = control;
    if (!control) {
        if (FFocusedControl && FFocusedControl != this) SetFocusedControl(this);
        return;
    }
    if (FActive || FParent) {
        if (control->HandleAllocated() && control->Showing()) ::qel::SetFocus(control->Handle());
        SetFocusedControl(control);
    }
}

// Focus bookkeeping lives in the outermost form, so embedded forms forward the call. It returns
// false for null or when a handler moved the focus elsewhere during the change. Moving from Edit1
// in Panel1 to Edit2 in Panel2 sends exits to Edit1 and then Panel1, and enters to Panel2 and then
// Edit2.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
    if (!control) return false;
    TCustomForm* root = GetParentForm(this);
    if (root != this && root) return root->SetFocusedControl(control);
    if (control == FFocusedControl) {
        if (FActive) Screen->SetFocusState(this, control);
        return true;
    }
    TWinControl* old = FFocusedControl;
    FFocusedControl = control;
    if (control != this) FActiveControl = control;
    // Embedded forms on the way down remember the control as theirs.
    for (TWinControl* p = control->GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<TCustomForm*>(p); f && f != this) f->FActiveControl = control;
    // Exit notifications from the old control up to the common ancestor, then enter notifications
    // from below the common ancestor down to the new control.
    std::vector<TWinControl*> enter;
    // The path from the new control up to, but not including, the form; it is replayed in reverse
    // for the enter notifications.
    for (TWinControl* p = control; p && p != this; p = p->GetParent()) enter.push_back(p);
    try {
        for (TWinControl* p = old; p && p != this && !p->ContainsControl(control); p = p->GetParent()) {
            p->Perform(CM_EXIT);
            if (FFocusedControl != control) return false; // an exit handler moved the focus elsewhere
        }
        if (FActive) Screen->SetFocusState(this, control);
        // Buttons learn which of them looks like the default now.
        Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<intptr_t>(control));
        if (FFocusedControl != control) return false;
        for (auto it = enter.rbegin(); it != enter.rend(); ++it) {
            TWinControl* p = *it;
            // Ancestors that also contain the old control never received an exit, so they get no
            // enter.
            if (old && p->ContainsControl(old)) continue;
            p->Perform(CM_ENTER);
            if (FFocusedControl != control) return false;
        }
    } catch (...) {
        // A handler's exception is reported and the change counts as failed, though
        // FFocusedControl keeps the new value set above.
        if (Application) Application->HandleException(this);
        return false;
    }
    return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
    if (!removing || !control) return;
    // The control leaves this form (reparented elsewhere or freed): the form must not keep pointing
    // into it, or activating the form later would focus (and create windows for) another form's
    // controls, possibly while that form is being destroyed.
    if (FFocusedControl && control->ContainsControl(FFocusedControl)) {
        // Focus falls back to the removed control's parent, or to the form; the active and
        // last-active pointers are simply cleared.
        TWinControl* p = control->GetParent();
        FFocusedControl = p ? p : this;
    }
    if (FActiveControl && control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
    if (FLastActiveControl && control->ContainsControl(FLastActiveControl)) FLastActiveControl = nullptr;
}

// Clears exact matches only, unlike DefocusControl, which also covers descendants;
// TScreen::ControlRemoved calls it for each form.
void TCustomForm::ForgetControl(const TControl* control) {
    if (FActiveControl == control) FActiveControl = nullptr;
    if (FFocusedControl == control) FFocusedControl = nullptr;
    if (FLastActiveControl == control) FLastActiveControl = nullptr;
}

// When the focused control is this control or inside it, focus moves to the next control in tab
// order outside it. If there is none, the form takes the focus itself and has no active control.
void TCustomForm::MoveFocusFrom(TControl* control) {
    auto* w = dynamic_cast<TWinControl*>(control);
    if (!w || !FFocusedControl || !w->ContainsControl(FFocusedControl)) return;
    TWinControl* next = FindNextControl(FFocusedControl, true, true, false);
    if (next && !w->ContainsControl(next))
        SetActiveControl(next);
    else {
        FActiveControl = nullptr;
        SetFocusedControl(this);
        if (FHandle) ::qel::SetFocus(FHandle);
    }
}

void TCustomForm::DoFormKeyDown(uint16_t& key, TShiftState shift) {
    KeyDown(key, shift);
}
void TCustomForm::DoFormKeyPress(char& key) {
    KeyPress(key);
}

void TCustomForm::KeyDown(uint16_t& key, TShiftState shift) {
    TScrollingWinControl::KeyDown(key, shift);
}

// Handles form-wide navigation keys and returns true when the key is consumed. Tab searches from
// the focused control, or from the start when the form itself has focus, and Shift reverses the
// direction. Unmodified arrows move among siblings within the focused control's parent. Other keys
// return false and take the normal path.
bool TCustomForm::DialogKey(TMessage& m) {
    uint16_t key = static_cast<uint16_t>(m.WParam);
    TShiftState shift = KeyboardStateToShiftState();
    if (key == VK_TAB && !shift.Contains(ssAlt) && !shift.Contains(ssCtrl)) {
        // Tab and Shift+Tab move through the tab order of the whole form.
        TWinControl* from = FFocusedControl && FFocusedControl != this ? FFocusedControl : nullptr;
        TWinControl* next = FindNextControl(from, !shift.Contains(ssShift), true, false);
        if (next) next->SetFocus();
        m.Result = 1;
        return true;
    }
    if ((key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) && shift.Empty()) {
        // Arrows move among the siblings of the focused control.
        TWinControl* cur = FFocusedControl;
        if (cur && cur != this && cur->GetParent()) {
            bool fwd = key == VK_RIGHT || key == VK_DOWN;
            TWinControl* next = cur->GetParent()->FindNextControl(cur, fwd, false, true);
            if (next && next != cur) next->SetFocus();
            m.Result = 1;
            return true;
        }
    }
    return false;
}

// Intercepts dialog keys, activation, closing, system commands, release requests and help, plus
// the non-client messages that make room for the form's own menu bar and draw it; everything else
// goes to the scrolling control.
void TCustomForm::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY:
        if (DialogKey(m)) return;
        TScrollingWinControl::Dispatch(m);
        return;
    case WM_ACTIVATE:
        // The form moves the focus to its active control itself (the default would focus the frame).
        if (!FParent) SetActive(LOWORD(m.WParam) != WA_INACTIVE);
        return;
    case WM_CLOSE: Close(); return;
    case WM_SYSCOMMAND:
        // The low four bits of a system command value are used by the system internally, so they
        // are masked off before comparing.
        switch (m.WParam & 0xFFF0) {
        case SC_CLOSE: Close(); return;
        case SC_MINIMIZE:
            // Minimising the main form minimises the whole application.
            if (Application->MainForm() == this)
                Application->Minimize();
            else
                SetWindowState(wsMinimized);
            return;
        case SC_MAXIMIZE: SetWindowState(wsMaximized); return;
        case SC_RESTORE: SetWindowState(wsNormal); return;
        case SC_KEYMENU:
            // A space parameter, as sent by the CM_DIALOGCHAR branch below, opens the form's own
            // system menu; other keys take the default path.
            if (m.LParam == ' ') {
                TrackSystemMenu(this);
                return;
            }
            DefaultHandler(m);
            return;
        default: DefaultHandler(m); return;
        }
    // Like Release, this hands the form to the application's release queue.
    case CM_RELEASE: Application->QueueRelease(this); return;
    case WM_HELP: {
        // The help context of the control, else of the nearest parent that has one (the form last).
        auto* info = reinterpret_cast<THelpInfo*>(m.LParam);
        TControl* c = info && info->Control ? info->Control : FFocusedControl;
        while (c && c->GetHelpContext() == 0) c = c->GetParent();
        if (!c && GetHelpContext() != 0) c = this;
        // The found context is written back into the help info, and Result is 1 only when a
        // context was found.
        if (info) info->ContextId = c ? c->GetHelpContext() : 0;
        if (c) Application->HelpContext(c->GetHelpContext());
        m.Result = c ? 1 : 0;
        return;
    }
    case WM_NCCALCSIZE:
        TScrollingWinControl::Dispatch(m);
        if (FMenuBarHeight && m.LParam) {
            // The menu bar sits between the caption and the client area.
            TRect& r = m.WParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                                : *reinterpret_cast<TRect*>(m.LParam);
            // The client top moves down by the bar height but never below the bottom, so a very
            // short window gets an empty client rather than an inverted one. WParam selects the
            // NCCALCSIZE_PARAMS form over a plain rect.
            r.Top = std::min(r.Top + FMenuBarHeight, r.Bottom);
        }
        return;
    case WM_NCPAINT:
        TScrollingWinControl::Dispatch(m);
        if (FMenuBarHeight && FHandle) {
            // After the default frame painting, the bar is drawn over it through a DC that covers
            // the whole window.
            HDC dc = GetWindowDC(FHandle);
            PaintMenuBar(this, dc);
            ReleaseDC(FHandle, dc);
        }
        return;
    case WM_NCHITTEST:
        TScrollingWinControl::Dispatch(m);
        // Points inside the bar report HTMENU, so clicks there come back as WM_NCLBUTTONDOWN with
        // that code.
        if (FMenuBarHeight && MenuBarRect(this).Contains({LParamX(m.LParam), LParamY(m.LParam)}))
            m.Result = HTMENU;
        return;
    case WM_NCLBUTTONDOWN:
        if (m.WParam == HTMENU && FMenu) {
            TPoint p{LParamX(m.LParam), LParamY(m.LParam)};
            // The buttons of a maximised child act on the child.
            static const WPARAM commands[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
            // The three bar buttons are minimise, restore and close in that order. A click on one
            // is sent to the active MDI child as a system command, and it is swallowed even when
            // there is no child.
            for (int b = 0; b < 3; ++b)
                if (MDIBarButtonRect(this, b).Contains(p)) {
                    if (TCustomForm* child = ActiveMDIChild())
                        SendMessage(child->Handle(), WM_SYSCOMMAND, commands[b], 0);
                    return;
                }
            // Otherwise the bar item under the point, if any, opens its drop-down.
            if (TMenuItem* item = MenuBarItemAt(this, p)) TrackMenuBar(this, item, false);
            return;
        }
        if (m.WParam == HTSYSMENU) {
            // The caption icon opens the system menu.
            TrackSystemMenu(this);
            return;
        }
        TScrollingWinControl::Dispatch(m);
        return;
    case CM_DIALOGCHAR:
        // Alt+Space asks the window for its system menu (a replaced window procedure may show its own).
        if ((m.LParam & AltKeyData) && m.WParam == ' ' && FHandle && FBorderIcons.Contains(biSystemMenu)) {
            m.Result = 1;
            SendMessage(FHandle, WM_SYSCOMMAND, SC_KEYMENU, ' ');
            return;
        }
        // Alt with the accelerator of a bar item opens it before the controls see the character.
        if (FMenu && FMenuBarHeight && (m.LParam & AltKeyData)) {
            // Only visible, enabled top-level bar items are checked against the character, and the
            // first match wins.
            TMenuItem* items = FMenu->GetItems();
            for (int i = 0; i < items->Count(); ++i) {
                TMenuItem* it = items->Items(i);
                if (it->GetVisible() && it->GetEnabled() &&
                    IsAccel(static_cast<uint32_t>(m.WParam), it->GetCaption())) {
                    m.Result = 1;
                    TrackMenuBar(this, it, true);
                    return;
                }
            }
        }
        TScrollingWinControl::Dispatch(m);
        return;
    case WM_SETFOCUS:
        // A form that receives focus passes it straight to its active control when that control
        // can take it and has a window.
        if (FActiveControl && FActiveControl != this && FActiveControl->CanFocus() &&
            FActiveControl->HandleAllocated()) {
            ::qel::SetFocus(FActiveControl->Handle());
            return;
        }
        TScrollingWinControl::Dispatch(m);
        return;
    default: TScrollingWinControl::Dispatch(m); return;
    }
}

void TCustomForm::Paint() {
    FOnPaint(this);
}

// Locks the form's canvas and points it at the given DC, with the form's font and colour, while
// Paint runs. On both the normal and the exception path the handle is detached and the lock
// released.
void TCustomForm::PaintWindow(HDC dc) {
    FCanvas->Lock();
    try {
        FCanvas->SetHandle(dc);
        FCanvas->GetFont()->Assign(FFont.get());
        FCanvas->GetBrush()->SetColor(FColor);
        Paint();
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}

// Closing is allowed unless OnCloseQuery sets the flag to false.
bool TCustomForm::CloseQuery() {
    bool canClose = true;
    FOnCloseQuery(this, canClose);
    return canClose;
}

// A modal form only gets mrCancel, and the ShowModal loop runs the close checks. Otherwise
// CloseQuery can veto. The default action is hide for most forms, and for MDI children minimise if
// they have a minimise button, else none; OnClose may then change it. Closing the main form
// terminates the application and then hides it, or releases it on caFree, unless the action is
// caNone.
void TCustomForm::Close() {
    if (FFormState.Contains(fsModal)) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action =
        FFormStyle == fsMDIChild ? (FBorderIcons.Contains(biMinimize) ? caMinimize : caNone) : caHide;
    DoClose(action);
    if (action == caNone) return;
    if (Application->MainForm() == this) {
        Application->Terminate();
        if (action == caFree)
            Release();
        else
            Hide();
        return;
    }
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree:
        Hide();
        Release();
        break;
    default: break;
    }
}

// Freeing is left to the application's release queue rather than done here.
void TCustomForm::Release() {
    Application->QueueRelease(this);
}

// Throws for a visible, disabled, already modal or MDI-child form. Runs its own message loop until
// a non-zero FModalResult passes the close checks. Meanwhile every other top-level form with an
// enabled window is disabled, and afterwards only those still registered are enabled again.
int TCustomForm::ShowModal() {
    if (FVisible || !FEnabled || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
        throw EInvalidOperation("Cannot make a visible window modal");
    // A modal window waits for its answer from the display: while the display is still starting
    // (a message box during start-up) it is shown once it is up, and never on a display that failed,
    // where nothing could ever answer it.
    if (BackendStartPending()) {
        std::string error;
        if (!FinishBackendStart(&error) && !GetBackend())
            throw EOSError("Cannot show a modal window: the display did not start (" + error + ")");
    }
    // Any mouse capture is cancelled so a drag in another window does not keep getting input while
    // the dialog is up.
    if (GetCapture()) {
        SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    FFormState.Include(fsModal);
    // Remembered so activation can go back to it after the dialog closes.
    TCustomForm* prevActive = Screen->ActiveForm();
    // Every other form stops taking input while this one is up.
    std::vector<TCustomForm*> disabled;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f != this && !f->GetParent() && f->HandleAllocated() && IsWindowEnabled(f->Handle())) {
            EnableWindow(f->Handle(), false);
            disabled.push_back(f);
        }
    }
    FModalResult = 0;
    Application->EnterModal();
    // Shared by the normal and exception exits; it leaves modal mode, re-enables the forms still
    // registered and clears the modal state.
    auto cleanup = [&] {
        Application->LeaveModal();
        for (TCustomForm* f : disabled)
            if (Screen->FormIndex(f) >= 0 && f->HandleAllocated()) EnableWindow(f->Handle(), true);
        FFormState.Exclude(fsModal);
    };
    try {
        Show();
        // The modal-begin hook is called once the dialog is up; messages are pumped first so
        // activation and the first paint have happened.
        if (Application->GetOnModalBegin()) {
            // Let the dialog come up (activation, first paint) before the script sends its input.
            Application->ProcessMessages();
            Application->GetOnModalBegin()(this);
        }
        while (true) {
            if (FModalResult == 0 && !Application->ProcessMessage()) {
                // Only an empty queue is waited on: waiting after a handled message would block for
                // good when that message was the last thing that could arrive.
                if (!Application->InputCanArrive()) {
                    // Nothing can ever answer this dialog (scripted runs): cancel instead of hanging.
                    Application->NoteAbandonedModal();
                    FModalResult = mrCancel;
                } else if (FModalResult == 0) {
                    Application->HandleMessage();
                }
            }
            // Termination of the application turns into a cancel, so the dialog closes and the
            // outer loop can end.
            if (Application->Terminated()) FModalResult = mrCancel;
            if (FModalResult != 0) {
                // CloseModal: the form may refuse, or the close action may keep it open.
                TCloseAction action = caHide;
                if (CloseQuery()) {
                    DoClose(action);
                    if (action == caNone) FModalResult = 0;
                } else {
                    FModalResult = 0;
                }
                // Once terminating, even a refused close ends with mrCancel, so the loop never
                // keeps running after Terminate.
                if (Application->Terminated()) FModalResult = FModalResult ? FModalResult : mrCancel;
                if (FModalResult != 0) {
                    if (action == caFree) Release();
                    break;
                }
                if (Application->Terminated()) break;
            }
        }
        // Captured before Hide, since the handlers Hide runs could change FModalResult.
        int result = FModalResult;
        Hide();
        cleanup();
        // Reactivates the previously active form only if it is still registered with the screen
        // and visible.
        if (prevActive && prevActive != this && Screen->FormIndex(prevActive) >= 0 &&
            prevActive->GetVisible())
            prevActive->SetActive(true);
        return result;
    } catch (...) {
        if (FVisible) Hide();
        cleanup();
        throw;
    }
}

// ---- THintWindow
// -----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(THintWindow)

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    // Colour and font come from the screen's hint settings, and the window starts hidden.
    FColor = clInfoBk;
    FParentColor = false;
    FVisible = false;
    FFont->Assign(Screen->GetHintFont());
    FParentFont = false;
}

// Replaces the base style with a bordered popup that stays on top and, as a tool window, stays off
// the taskbar.
void THintWindow::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    params.WndParent = nullptr;
}

// Measures wrapped text at maxWidth with the hint font on a screen DC; DT_CALCRECT fills in the
// needed height and may narrow the width. Six pixels of width and two of height are added, while
// Paint insets the text by 2 and 1 on each side. Text measuring 100x14 yields a 106x16 rect.
TRect THintWindow::CalcHintRect(int maxWidth, const std::string& hint, void*) {
    HDC dc = GetDC(nullptr);
    HFONT old = static_cast<HFONT>(SelectObject(dc, FFont->GetHandle()));
    TRect r{0, 0, maxWidth, 0};
    DrawText(dc, hint, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    r.Right += 6;
    r.Bottom += 2;
    return r;
}

// The rect is shifted, never shrunk: a 200-wide hint at x 1800 on a 1920-wide screen moves to
// 1720. Right and bottom are fixed before left and top, so a hint larger than the screen ends up
// at the left or top edge.
void THintWindow::ActivateHint(TRect rect, const std::string& hint) {
    SetText(hint);
    // Keep the window on the screen.
    int sw = Screen->Width(), sh = Screen->Height();
    if (rect.Right > sw) rect = OffsetRect(rect, sw - rect.Right, 0);
    if (rect.Left < 0) rect = OffsetRect(rect, -rect.Left, 0);
    if (rect.Bottom > sh) rect = OffsetRect(rect, 0, sh - rect.Bottom);
    if (rect.Top < 0) rect = OffsetRect(rect, 0, -rect.Top);
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    HandleNeeded();
    // Shown topmost without activation, so the focused window keeps the keyboard.
    SetWindowPos(FHandle, HWND_TOPMOST, rect.Left, rect.Top, rect.Width(), rect.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    FVisible = true;
    FShown = true;
    Invalidate();
}

// Hides by destroying the window; ActivateHint recreates it through HandleNeeded.
void THintWindow::ReleaseHandle() {
    FShown = false;
    FVisible = false;
    DestroyHandle();
}

// Fills the client with the hint colour, then draws the text with a clear brush, inset by 2 and 1
// pixels, using the same wrapping flags as CalcHintRect.
void THintWindow::Paint() {
    TRect r = GetClientRect();
    Canvas()->GetBrush()->SetColor(FColor);
    Canvas()->FillRect(r);
    r = InflateRect(r, -2, -1);
    Canvas()->GetFont()->SetColor(clInfoText);
    Canvas()->GetBrush()->SetStyle(bsClear);
    DrawText(Canvas()->GetHandle(), GetText(), &r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

// ---- TScreen
// -------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TScreen)

TScreen::TScreen(TComponent* owner)
    : TComponent(owner), FHintFont(std::make_unique<TFont>()), FIconFont(std::make_unique<TFont>()),
      FMenuFont(std::make_unique<TFont>()) {
    // Hint text colour; THintWindow copies this font.
    FHintFont->SetColor(clInfoText);
}

TScreen::~TScreen() = default;

// Adding a form twice leaves a single entry.
void TScreen::AddForm(TCustomForm* form) {
    if (std::find(FForms.begin(), FForms.end(), form) == FForms.end()) FForms.push_back(form);
}

// Returns -1 for a form that is not registered; ShowModal uses this to test whether a form still
// exists.
int TScreen::FormIndex(TCustomForm* form) const {
    auto it = std::find(FForms.begin(), FForms.end(), form);
    return it == FForms.end() ? -1 : static_cast<int>(it - FForms.begin());
}

// Removes every occurrence and clears the active form and active control if they belong to this
// form. Both fields are updated before either change event fires.
void TScreen::RemoveForm(TCustomForm* form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
    bool formChanged = false, controlChanged = false;
    if (FActiveForm == form) {
        FActiveForm = nullptr;
        formChanged = true;
    }
    if (FActiveControl && form->ContainsControl(FActiveControl)) {
        FActiveControl = nullptr;
        controlChanged = true;
    }
    if (formChanged) FOnActiveFormChange(this);
    if (controlChanged) FOnActiveControlChange(this);
}

// Every form except the removed control itself drops pointers equal to it; the screen's own active
// control is cleared with an event.
void TScreen::ControlRemoved(TControl* c) {
    for (TCustomForm* f : FForms)
        if (f != c) f->ForgetControl(c);
    if (FActiveControl == c) {
        FActiveControl = nullptr;
        FOnActiveControlChange(this);
    }
}

// Sets both at once, and each change event fires only when its own value actually changed.
void TScreen::SetFocusState(TCustomForm* form, TWinControl* control) {
    bool formChanged = form != FActiveForm;
    bool controlChanged = control != FActiveControl;
    FActiveForm = form;
    FActiveControl = control;
    // The active form changes first, so a handler of the control change sees the new form.
    if (formChanged) {
        // Keep the active form first in the list of forms.
        if (form) {
            FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
            FForms.insert(FForms.begin(), form);
        }
        FOnActiveFormChange(this);
    }
    if (controlChanged) FOnActiveControlChange(this);
}

// Moves the form to the head of the list, inserting it if it was absent.
void TScreen::BringFormToFront(TCustomForm* form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
    FForms.insert(FForms.begin(), form);
}

// crDefault is shown as the arrow cursor.
void TScreen::SetCursor(TCursor v) {
    if (v == FCursor) return;
    FCursor = v;
    ::qel::SetCursor(GetCursors(v == crDefault ? crArrow : v));
}

// A cursor registered through SetCursors overrides the standard one for its index, found by a
// linear scan.
HCURSOR TScreen::GetCursors(int index) const {
    for (auto& [i, h] : FCursors)
        if (i == index) return h;
    return LoadStandardCursor(index);
}

void TScreen::SetCursors(int index, HCURSOR cursor) {
    // A null cursor empties the slot: it answers the standard cursor again.
    if (!cursor) {
        std::erase_if(FCursors, [index](const auto& e) { return e.first == index; });
        return;
    }
    // Replacing an existing index keeps each index in the list at most once.
    for (auto& e : FCursors)
        if (e.first == index) {
            e.second = cursor;
            return;
        }
    FCursors.emplace_back(index, cursor);
}

// The font list is filled on first use and cached, so fonts added to the system later do not
// appear.
TStrings* TScreen::Fonts() {
    if (!FFonts) {
        FFonts = std::make_unique<TStringList>();
        for (const std::string& n : GetFontNames()) FFonts->Add(n);
    }
    return FFonts.get();
}

int TScreen::Width() const {
    return GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const {
    return GetSystemMetrics(SM_CYSCREEN);
}

// Falls back to 96 when the device reports no positive value.
int TScreen::PixelsPerInch() const {
    HDC dc = GetDC(nullptr);
    int v = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return v > 0 ? v : 96;
}

// At least 1, even when the system reports no monitors.
int TScreen::MonitorCount() const {
    return std::max(GetSystemMetrics(SM_CMONITORS), 1);
}

// Enumerates the monitors again on every call and throws EListError for an index outside the list.
TMonitor TScreen::Monitors(int index) const {
    TMonitor m;
    m.MonitorNum = index;
    std::vector<TMonitor> all;
    EnumMonitorsInto(all);
    if (index >= 0 && index < static_cast<int>(all.size())) return all[static_cast<size_t>(index)];
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Returns the first monitor whose bounds contain the point, or the first monitor when none does.
TMonitor TScreen::MonitorFromPoint(TPoint p) const {
    std::vector<TMonitor> all;
    EnumMonitorsInto(all);
    for (auto& m : all)
        if (m.BoundsRect.Contains(p)) return m;
    return all.front();
}

// Picks the monitor with the largest intersection area. Starting bestArea at -1 lets the first
// monitor with a non-negative area take it, and the first monitor wins ties.
TMonitor TScreen::MonitorFromRect(const TRect& r) const {
    std::vector<TMonitor> all;
    EnumMonitorsInto(all);
    const TMonitor* best = &all.front();
    int bestArea = -1;
    for (auto& m : all) {
        TRect i = IntersectRect(m.BoundsRect, r);
        int area = i.Width() * i.Height();
        if (area > bestArea) {
            bestArea = area;
            best = &m;
        }
    }
    return *best;
}

// Starts from the full screen rect, which SystemParametersInfo overwrites with the work area when
// it succeeds.
TRect TScreen::WorkAreaRect() const {
    TRect r{0, 0, Width(), Height()};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

// ---- TTimer
// ----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TTimer, [](auto& c) {
    c.Property("Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled).Default(true);
    c.Property("Interval", &TTimer::GetInterval, &TTimer::SetInterval).Default(1000u);
    c.Event("OnTimer", &TTimer::GetOnTimer, &TTimer::SetOnTimer);
})

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

// Disables first so a late WM_TIMER does nothing, then stops timer id 1 and frees the hidden
// window.
TTimer::~TTimer() {
    FEnabled = false;
    if (FWindow) {
        KillTimer(FWindow, 1);
        DeallocateHWnd(FWindow);
        FWindow = nullptr;
    }
}

void TTimer::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned v) {
    if (v == FInterval) return;
    FInterval = v;
    UpdateTimer();
}

void TTimer::Loaded() {
    TComponent::Loaded();
    UpdateTimer();
}

// Skipped while loading; Loaded calls it once all properties are read. Otherwise it always stops
// the current timer, then restarts it only when the interval is non-zero, the timer is enabled and
// a handler is set. The hidden message window is created on first need and then kept. If the timer
// cannot start, EOutOfResources is thrown.
void TTimer::UpdateTimer() {
    if (IsLoading()) return;
    if (FWindow) KillTimer(FWindow, 1);
    if (FInterval != 0 && FEnabled && FOnTimer) {
        if (!FWindow) FWindow = AllocateHWnd(TWindowProc(this, &TTimer::WndProc));
        if (!SetTimer(FWindow, 1, FInterval, nullptr)) throw EOutOfResources("Not enough timers available");
    }
}

// Each WM_TIMER runs OnTimer while enabled, and exceptions go to the application handler instead
// of unwinding through the window procedure. Other messages get default processing.
void TTimer::WndProc(TMessage& m) {
    if (m.Msg == WM_TIMER) {
        try {
            if (FEnabled) Timer();
        } catch (...) {
            Application->HandleException(this);
        }
        return;
    }
    m.Result = DefWindowProc(FWindow, m.Msg, m.WParam, m.LParam);
}

// Calls the handler directly; UpdateTimer never starts the timer without one.
void TTimer::Timer() {
    FOnTimer(this);
}

} // namespace qel
