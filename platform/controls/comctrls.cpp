/*
 * Paints and lays out two controls by hand: a status bar and a progress bar. The status bar owns a
 * TStatusPanels collection whose items call Changed on each edit; the collection's Update then
 * invalidates the bar. Paint draws either one simple text area or the panels left to right, then
 * the size grip, and the grip also drives form sizing through MouseDown and WM_SETCURSOR. The
 * progress bar keeps Min, Max and Position, clamping Position except while loading or while the
 * range is inverted. It paints a smooth fill or whole blocks from FilledExtent.
 */
#include "platform/controls/comctrls.h"

#include <algorithm>

#include "platform/controls/publish.h"

namespace qel {

namespace {
// Creates a brush for each call and deletes it after the fill, so no brush outlives the call.
void FillColor(HDC dc, const TRect& r, TColor color) {
    HBRUSH b = CreateSolidBrush(ColorToColorRef(color));
    FillRect(dc, &r, b);
    DeleteObject(b);
}
// Space between panels, and above them.
constexpr int kPanelGap = 2;
} // namespace

// ---- TStatusPanel
// ----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TStatusPanel, [](auto& c) {
    c.Property("Alignment", &TStatusPanel::GetAlignment, &TStatusPanel::SetAlignment).Default(taLeftJustify);
    c.Property("Bevel", &TStatusPanel::GetBevel, &TStatusPanel::SetBevel).Default(pbLowered);
    c.Property("Style", &TStatusPanel::GetStyle, &TStatusPanel::SetStyle).Default(psText);
    c.Property("Text", &TStatusPanel::GetText, &TStatusPanel::SetText);
    c.Property("Width", &TStatusPanel::GetWidth, &TStatusPanel::SetWidth);
})

TStatusPanel::TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}

void TStatusPanel::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel v) {
    if (v == FBevel) return;
    FBevel = v;
    Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle v) {
    if (v == FStyle) return;
    FStyle = v;
    Changed(false);
}

void TStatusPanel::SetText(const std::string& v) {
    if (v == FText) return;
    FText = v;
    Changed(false);
}

void TStatusPanel::SetWidth(int v) {
    // Negative widths are stored as 0, so setting -5 and then 0 leaves the second call with
    // nothing to do.
    v = std::max(0, v);
    if (v == FWidth) return;
    FWidth = v;
    Changed(true);
}

void TStatusPanel::Assign(TPersistent* source) {
    // Copies the fields directly rather than through the setters, so a full copy ends in one
    // Changed call instead of up to five.
    if (auto* p = dynamic_cast<TStatusPanel*>(source)) {
        FAlignment = p->FAlignment;
        FBevel = p->FBevel;
        FStyle = p->FStyle;
        FText = p->FText;
        FWidth = p->FWidth;
        Changed(true);
        return;
    }
    TCollectionItem::Assign(source);
}

std::string TStatusPanel::GetDisplayName() const {
    // A panel with no text is shown under the base class's name.
    return FText.empty() ? TCollectionItem::GetDisplayName() : FText;
}

QEL_IMPLEMENT_CLASS(TStatusPanels)

TStatusPanels::TStatusPanels(TStatusBar* bar) : TCollection(TStatusPanel::StaticClass()), FStatusBar(bar) {}

TPersistent* TStatusPanels::GetOwner() const {
    return FStatusBar;
}

void TStatusPanels::Update(TCollectionItem*) {
    // Any change to any panel repaints the whole bar, because panel positions depend on the widths
    // of every panel before them.
    if (FStatusBar) FStatusBar->PanelsChanged();
}

// ---- TStatusBar
// ------------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TStatusBar, [](auto& c) {
    Publish(c, {"Action", "Align", "Anchors"});
    Publish(c, {"BiDiMode", "BorderWidth", "Color", "Constraints", "DragCursor", "DragKind", "DragMode",
                "Enabled", "Font"});
    c.Object("Panels", &TStatusBar::GetPanels, &TStatusBar::SetPanels);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
    c.Property("SimplePanel", &TStatusBar::GetSimplePanel, &TStatusBar::SetSimplePanel).Default(false);
    c.Property("SimpleText", &TStatusBar::GetSimpleText, &TStatusBar::SetSimpleText);
    c.Property("SizeGrip", &TStatusBar::GetSizeGrip, &TStatusBar::SetSizeGrip).Default(true);
    Publish(c, {"Visible", "OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver"});
    c.Event("OnDrawPanel", &TStatusBar::GetOnDrawPanel, &TStatusBar::SetOnDrawPanel);
    Publish(c, {"OnEndDock", "OnEndDrag"});
    Publish(c, {"OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize", "OnStartDock", "OnStartDrag"});
})

TStatusBar::TStatusBar(TComponent* owner)
    : TCustomControl(owner), FPanels(std::make_unique<TStatusPanels>(this)) {
    FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    FColor = clBtnFace;
    FParentColor = false;
    DoSetBounds(0, 0, 200, 19);
    FAlign = alBottom;
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::PanelsChanged() {
    Invalidate();
}

void TStatusBar::SetSimplePanel(bool v) {
    if (v == FSimplePanel) return;
    FSimplePanel = v;
    Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& v) {
    if (v == FSimpleText) return;
    FSimpleText = v;
    if (FSimplePanel) {
        // The simple text shows at once, as the platform bar does (progress messages in long loops).
        if (HandleAllocated() && Showing()) Repaint();
    }
}

void TStatusBar::SetSizeGrip(bool v) {
    if (v == FSizeGrip) return;
    FSizeGrip = v;
    Invalidate();
}

// The grip needs SizeGrip, a parent form that is not maximized and has a sizeable border, and a
// bar whose bottom-right corner meets the form's client corner on screen.
bool TStatusBar::SizeGripShown() const {
    if (!FSizeGrip) return false;
    TCustomForm* f = GetParentForm(const_cast<TStatusBar*>(this));
    if (!f || f->GetWindowState() == wsMaximized) return false;
    TFormBorderStyle b = f->GetBorderStyle();
    if (b != bsSizeable && b != bsSizeToolWin) return false;
    // Only a bar at the bottom-right corner of the form's client area can size it.
    TPoint corner = ClientToScreen({GetWidth(), GetHeight()});
    TPoint formCorner = f->ClientToScreen({f->GetClientWidth(), f->GetClientHeight()});
    return corner.X == formCorner.X && corner.Y == formCorner.Y;
}

TRect TStatusBar::GripRect() {
    if (!SizeGripShown()) return {};
    // The grip is a square, the bar's height capped at 16. For a 200×19 bar it is {184, 3, 200,
    // 19}.
    int s = std::min(GetHeight(), 16);
    return {GetWidth() - s, GetHeight() - s, GetWidth(), GetHeight()};
}

TRect TStatusBar::PanelRect(int index) {
    // An index out of range gives an empty rectangle, which Paint skips.
    if (index < 0 || index >= FPanels->Count()) return {};
    int x = 0;
    TRect cr = GetClientRect();
    // Each earlier panel adds its width plus the gap. With widths 50, 80 and 30, panel 2 starts at
    // x = 50+2+80+2 = 134.
    for (int i = 0; i < index; ++i) x += FPanels->Items(i)->GetWidth() + kPanelGap;
    // The last panel stretches to the client's right edge whatever its Width, minus the grip when
    // it is shown, but never ends left of its own start.
    int right = index == FPanels->Count() - 1 ? cr.Right : x + FPanels->Items(index)->GetWidth();
    if (index == FPanels->Count() - 1 && SizeGripShown()) right = std::max(x, cr.Right - GripRect().Width());
    return {x, cr.Top + kPanelGap, std::min(right, cr.Right), cr.Bottom};
}

TRect TStatusBar::SimpleRect() {
    TRect cr = GetClientRect();
    int right = SizeGripShown() ? cr.Right - GripRect().Width() : cr.Right;
    // The simple area keeps the gap at the top and loses the grip's width, without going past its
    // own left edge.
    return {cr.Left, cr.Top + kPanelGap, std::max(cr.Left, right), cr.Bottom};
}

void TStatusBar::DrawPanelText(const std::string& text, TAlignment alignment, TRect rect) {
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(GetFont());
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    HDC dc = cv->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToColorRef(IsEnabledChain() ? GetFont()->GetColor() : clGrayText));
    unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    flags |= alignment == taCenter ? DT_CENTER : alignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    // Tabs in a panel's text split it into left, centre and right parts, as the platform bar does.
    std::string parts[3];
    int part = 0;
    // Tabs after the second stay in the third part: "a\tb\tc\td" splits into "a", "b" and "c\td".
    for (char ch : text) {
        if (ch == '\t' && part < 2)
            ++part;
        else
            parts[part] += ch;
    }
    TRect r = InflateRect(rect, -2, -1);
    // Text without tabs keeps the panel's own alignment and is drawn whole.
    if (part == 0) {
        DrawText(dc, text, &r, flags);
        return;
    }
    static const unsigned align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    for (int i = 0; i < 3; ++i) {
        if (parts[i].empty()) continue;
        TRect pr = r;
        // Each part is drawn over the same full rectangle, with only its own horizontal alignment
        // bits. DT_LEFT is zero, so clearing DT_CENTER and DT_RIGHT leaves left alignment for part
        // 0.
        DrawText(dc, parts[i], &pr, (flags & ~static_cast<unsigned>(DT_CENTER | DT_RIGHT)) | align[i]);
    }
}

void TStatusBar::DrawPanel(TStatusPanel* panel, const TRect& rect) {
    // Owner-draw panels are painted only by OnDrawPanel, within the inner rectangle and the clip
    // that Paint sets.
    if (panel->GetStyle() == psOwnerDraw) {
        FOnDrawPanel(this, panel, rect);
        return;
    }
    DrawPanelText(panel->GetText(), panel->GetAlignment(), rect);
}

void TStatusBar::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect cr = GetClientRect();
    FillColor(dc, cr, GetColor());
    // Simple text also fills the bar when there are no panels, but it gets the sunken edge only in
    // SimplePanel mode.
    if (FSimplePanel || FPanels->Count() == 0) {
        TRect r = SimpleRect();
        TRect e = r;
        if (FSimplePanel) DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
        DrawPanelText(FSimpleText, taLeftJustify, InflateRect(r, -1, -1));
    } else {
        for (int i = 0; i < FPanels->Count(); ++i) {
            TStatusPanel* p = FPanels->Items(i);
            TRect r = PanelRect(i);
            if (r.IsEmpty()) continue;
            TRect e = r;
            if (p->GetBevel() != pbNone)
                DrawEdge(dc, &e, p->GetBevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
            TRect inner = InflateRect(r, -1, -1);
            // Clipping to the inner rectangle keeps text and owner drawing off the bevel and the
            // neighbouring panels. RestoreDC(-1) pops that state again before the next panel.
            SaveDC(dc);
            IntersectClipRect(dc, inner.Left, inner.Top, inner.Right, inner.Bottom);
            DrawPanel(p, inner);
            RestoreDC(dc, -1);
        }
    }
    // The grip is painted last, over whatever the last panel drew in that corner.
    if (SizeGripShown()) {
        TRect g = GripRect();
        FillColor(dc, g, GetColor());
        DrawFrameControl(dc, &g, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

void TStatusBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && GripRect().Contains({x, y})) {
        // The grip sizes the form from its bottom-right corner.
        if (TCustomForm* f = GetParentForm(this)) {
            TPoint s = ClientToScreen({x, y});
            // The form handles the sizing drag itself, as if its bottom-right border had been
            // grabbed at the screen point of the press.
            SendMessage(f->Handle(), WM_SYSCOMMAND, static_cast<WPARAM>(SC_SIZE) | WMSZ_BOTTOMRIGHT,
                        PointToLParam(s.X, s.Y));
            return;
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TStatusBar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_SETCURSOR:
        // Returning 1 marks the cursor as set, so the default handling does not replace the
        // diagonal sizing cursor while it is over the grip.
        if (GripRect().Contains(MousePos())) {
            ::qel::SetCursor(LoadStandardCursor(crSizeNWSE));
            m.Result = 1;
            return;
        }
        TCustomControl::Dispatch(m);
        return;
    // Size and font changes repaint everything, because the panel rectangles, the grip and its
    // visibility all depend on the size.
    case WM_SIZE:
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(m);
        Invalidate();
        return;
    default: TCustomControl::Dispatch(m); return;
    }
}

// ---- TProgressBar
// ----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TProgressBar, [](auto& c) {
    Publish(c, {"Align", "Anchors", "BorderWidth", "Constraints", "DragCursor", "DragKind", "DragMode",
                "Enabled"});
    c.Property("Max", &TProgressBar::GetMax, &TProgressBar::SetMax).Default(100);
    c.Property("Min", &TProgressBar::GetMin, &TProgressBar::SetMin).Default(0);
    c.Property("Orientation", &TProgressBar::GetOrientation, &TProgressBar::SetOrientation)
        .Default(pbHorizontal);
    Publish(c, {"ParentShowHint", "PopupMenu"});
    c.Property("Position", &TProgressBar::GetPosition, &TProgressBar::SetPosition).Default(0);
    Publish(c, {"ShowHint"});
    c.Property("Smooth", &TProgressBar::GetSmooth, &TProgressBar::SetSmooth).Default(false);
    c.Property("Step", &TProgressBar::GetStep, &TProgressBar::SetStep).Default(10);
    Publish(c, {"TabOrder", "TabStop", "Visible", "OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock",
                "OnStartDrag"});
})

TProgressBar::TProgressBar(TComponent* owner) : TCustomControl(owner) {
    FControlStyle = {csOpaque};
    FColor = clBtnFace;
    FParentColor = false;
    DoSetBounds(0, 0, 150, 16);
}

void TProgressBar::Loaded() {
    TCustomControl::Loaded();
    // Position is kept unclamped while loading, so a Position read before Min or Max is not lost.
    // It is clamped once here.
    FPosition = ClampPosition(FPosition);
}

int TProgressBar::ClampPosition(int v) const {
    if (FMin > FMax) return v; // a pair passing through an inversion: keep the value for later
    return std::clamp(v, FMin, FMax);
}

void TProgressBar::SetMin(int v) {
    SetRange(v, FMax);
}

void TProgressBar::SetMax(int v) {
    SetRange(FMin, v);
}

void TProgressBar::SetRange(int min, int max) {
    // Setting both ends together skips the inverted state. Moving 0..100 to 200..300 with
    // SetMin(200) alone passes through 200..100, where ClampPosition leaves Position as it was.
    if (min == FMin && max == FMax) return;
    FMin = min;
    FMax = max;
    if (!ComponentState().Contains(csLoading)) FPosition = ClampPosition(FPosition);
    Invalidate();
}

void TProgressBar::SetPosition(int v) {
    // While loading, the value is stored as read. Otherwise it is clamped first, so a value
    // outside the range that clamps to the current position changes nothing.
    v = ComponentState().Contains(csLoading) ? v : ClampPosition(v);
    if (v == FPosition) return;
    FPosition = v;
    // Long operations move the bar without returning to the message loop.
    if (HandleAllocated() && Showing()) Repaint();
}

void TProgressBar::StepBy(int delta) {
    // An inverted range has no valid positions to step through, so stepping does nothing.
    if (FMin > FMax) return;
    // Using 64 bits keeps Position + delta and the range size Max - Min + 1 from overflowing an
    // int.
    int64_t next = static_cast<int64_t>(FPosition) + delta;
    // Past the end the bar starts again from the other end, as the platform's bar does.
    if (next > FMax) next = FMin + (next - FMax - 1) % (static_cast<int64_t>(FMax) - FMin + 1);
    // Going down wraps from the top the same way. From 3 with delta -10: next = -7 becomes 100 -
    // (0+7-1) % 101 = 94.
    if (next < FMin) next = FMax - (FMin - next - 1) % (static_cast<int64_t>(FMax) - FMin + 1);
    SetPosition(static_cast<int>(next));
}

void TProgressBar::StepIt() {
    StepBy(FStep);
}

void TProgressBar::SetSmooth(bool v) {
    if (v == FSmooth) return;
    FSmooth = v;
    Invalidate();
}

void TProgressBar::SetOrientation(TProgressBarOrientation v) {
    if (v == FOrientation) return;
    FOrientation = v;
    Invalidate();
}

int TProgressBar::BlockSize() const {
    // Blocks are about two thirds of the bar's thickness wide, plus a 2-pixel gap.
    int thick = (FOrientation == pbHorizontal ? GetHeight() : GetWidth()) - 4;
    return std::max(2, thick * 2 / 3);
}

int TProgressBar::FilledExtent() const {
    int length = (FOrientation == pbHorizontal ? GetWidth() : GetHeight()) - 4;
    // A bar too small for its border, or an empty or inverted range, shows nothing filled.
    if (length <= 0 || FMin >= FMax) return 0;
    int pos = std::clamp(FPosition, FMin, FMax);
    // The position is scaled into the bar's length. For 150 wide, length 146 and position 50 of
    // 0..100 give 73 pixels.
    int64_t filled = static_cast<int64_t>(pos - FMin) * length / (static_cast<int64_t>(FMax) - FMin);
    int f = static_cast<int>(filled);
    if (!FSmooth && f > 0) {
        // Whole blocks only (the last one may be cut by the end of the bar).
        int step = BlockSize() + 2;
        // Rounding up to whole blocks plus gaps turns 73 into 80 with a step of 10, capped at the
        // length.
        f = std::min(length, (f + step - 1) / step * step);
    }
    return f;
}

void TProgressBar::Paint() {
    HDC dc = Canvas()->GetHandle();
    TRect r = GetClientRect();
    FillColor(dc, r, GetColor());
    TRect e = r;
    DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
    TRect inner = InflateRect(r, -2, -2);
    int filled = FilledExtent();
    if (filled <= 0) return;
    bool horz = FOrientation == pbHorizontal;
    // Vertical bars fill from the bottom up.
    TRect bar = horz ? TRect{inner.Left, inner.Top, inner.Left + filled, inner.Bottom}
                     : TRect{inner.Left, inner.Bottom - filled, inner.Right, inner.Bottom};
    if (FSmooth) {
        FillColor(dc, bar, clHighlight);
        return;
    }
    int block = BlockSize();
    for (int a = 0; a < filled; a += block + 2) {
        // Blocks are spaced by a 2-pixel gap, and the last one is shortened to end at the filled
        // extent.
        int len = std::min(block, filled - a);
        TRect b = horz ? TRect{inner.Left + a, inner.Top, inner.Left + a + len, inner.Bottom}
                       : TRect{inner.Left, inner.Bottom - a - len, inner.Right, inner.Bottom - a};
        FillColor(dc, b, clHighlight);
    }
}

} // namespace qel
