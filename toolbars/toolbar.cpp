// Toolbar layout: one row when docked, wrapped lines when floating, separators at wraps, the floating
// sizes it can take and the snapping resize.
#include "toolbars/toolbar.h"

#include <algorithm>
#include <climits>

#include "toolbars/tool_window_publish.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelCustomToolbar)
QEL_IMPLEMENT_CLASS(TqelToolbar, [](auto& c) { PublishToolWindow(c); })

TqelCustomToolbar::TqelCustomToolbar(TComponent* owner) : TqelCustomToolWindow(owner) {
    // The base constructor cannot ask this class: the switches are taken here.
    const TqelWindowSwitches s = GetWindowSwitches();
    // Window and ordering switches come from this class's overrides, once the object is fully a
    // TqelCustomToolbar.
    FAlignChildren = s.AlignChildren;
    FCornerSizing = s.CornerSizing;
    FConfineCursor = s.ConfineCursor;
    const TqelOrderSwitches o = GetOrderSwitches();
    FSortOnLoad = o.SortOnLoad;
    FSortInDesigner = o.SortInDesigner;
    SetBounds(0, 0, 16, 16);
}

TqelCustomToolbar::~TqelCustomToolbar() = default;

// Negative values become 0, and 0 means no wrapping (LayoutContents then wraps at INT_MAX). Only a
// floating toolbar refits at once.
void TqelCustomToolbar::SetFloatWrapWidth(int value) {
    if (value == FFloatWrapWidth) return;
    FFloatWrapWidth = std::max(0, value);
    if (Floating()) FitToContents();
}

// Presses on separators pass through to the toolbar, so a separator can be used to drag it.
bool TqelCustomToolbar::IsDragThroughChild(TControl* child) {
    return dynamic_cast<TqelToolbarSep*>(child) != nullptr;
}

void TqelCustomToolbar::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    // A removed component is taken out of the child order, so no entry outlives its control.
    if (operation == opRemove) std::erase(FChildOrder, static_cast<TControl*>(static_cast<void*>(component)));
}

void TqelCustomToolbar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // A nonzero LParam means the control was added: it goes to the end of FChildOrder unless it is
    // already listed. Zero means it was removed.
    case CM_CONTROLLISTCHANGE: {
        auto* c = reinterpret_cast<TControl*>(m.WParam);
        if (m.LParam) {
            if (std::find(FChildOrder.begin(), FChildOrder.end(), c) == FChildOrder.end())
                FChildOrder.push_back(c);
        } else {
            std::erase(FChildOrder, c);
        }
        inherited::Dispatch(m);
        return;
    }
    case WM_WINDOWPOSCHANGING:
        inherited::Dispatch(m);
        // A floating toolbar whose size changes redraws its separator lines.
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam);
            pos && Floating() && !(pos->flags & SWP_NOSIZE) && (pos->cx != FWidth || pos->cy != FHeight))
            Invalidate();
        return;
    default: inherited::Dispatch(m);
    }
}

// Returns the children in insertion order, or by position in the designer when FSortInDesigner is
// set. Hidden children are kept only while designing.
std::vector<TControl*> TqelCustomToolbar::OrderedChildren() {
    // Entries whose parent is no longer the toolbar are dropped before use.
    std::erase_if(FChildOrder, [this](TControl* c) { return IndexOfControl(c) < 0; });
    const bool designing = ComponentState().Contains(csDesigning);
    std::vector<TControl*> order = FChildOrder;
    // The designer sort works on a copy, so FChildOrder keeps its order. Children are sorted by
    // top on a vertical dock and by left otherwise.
    if (designing && FSortInDesigner) {
        const bool vertical = CurrentDockType() == qdtVertical;
        std::stable_sort(order.begin(), order.end(), [vertical](TControl* a, TControl* b) {
            return vertical ? a->GetTop() < b->GetTop() : a->GetLeft() < b->GetLeft();
        });
    }
    std::vector<TControl*> visible;
    for (TControl* c : order)
        if (c->GetVisible() || designing) visible.push_back(c);
    return visible;
}

// Unlike the designer sort, this one rewrites FChildOrder itself, so the position order persists.
void TqelCustomToolbar::SortChildrenByPosition() {
    std::erase_if(FChildOrder, [this](TControl* c) { return IndexOfControl(c) < 0; });
    const bool vertical = CurrentDockType() == qdtVertical;
    std::stable_sort(FChildOrder.begin(), FChildOrder.end(), [vertical](TControl* a, TControl* b) {
        return vertical ? a->GetTop() < b->GetTop() : a->GetLeft() < b->GetLeft();
    });
}

void TqelCustomToolbar::PrepareOrdering() {
    if (FSortOnLoad) SortChildrenByPosition();
}

// Separators and hidden children (outside the designer) are ignored. The result is the largest
// child size across the row, and never less than 8.
int TqelCustomToolbar::GetRowThickness(int dockType) {
    int t = 8;
    const bool designing = ComponentState().Contains(csDesigning);
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if ((!c->GetVisible() && !designing) || dynamic_cast<TqelToolbarSep*>(c)) continue;
        t = std::max(t, dockType == qdtVertical ? c->GetWidth() : c->GetHeight());
    }
    return t;
}

// h is the offset along the current line, f the line's offset across, and g the furthest along
// offset reached so far. Children are placed group by group; a floating layout starts a new line
// when a group does not fit. When move is false, only the size is measured.
TPoint TqelCustomToolbar::LayoutContents(bool move, int, TqelDock* dock) {
    const int type = dock ? dock->DockType() : qdtFloating;
    const bool floating = type == qdtFloating;
    const bool vertical = type == qdtVertical;
    const std::vector<TControl*> children = OrderedChildren();
    auto along = [vertical](TControl* c) { return vertical ? c->GetHeight() : c->GetWidth(); };
    auto across = [vertical](TControl* c) { return vertical ? c->GetWidth() : c->GetHeight(); };
    auto sepOf = [](TControl* c) { return dynamic_cast<TqelToolbarSep*>(c); };

    // Without a floating wrap width, nothing wraps. Otherwise W is never less than the widest
    // non-separator child plus 8: a wrap width of 40 with a 50-wide child gives 58.
    int W = INT_MAX;
    if (floating && FFloatWrapWidth != 0) {
        W = FFloatWrapWidth;
        for (TControl* c : children)
            if (!sepOf(c)) W = std::max(W, c->GetWidth() + 8);
    }
    // B is the children's own thickness. T is the docked row's thickness when this toolbar's row
    // exists there, and children are centred within it.
    const int B = GetRowThickness(type);
    int T = B;
    if (dock && dock == FDockedTo && FDockRow >= 0 && FDockRow < dock->RowCount())
        T = dock->RowThickness(FDockRow);
    // Floating margins are 4 pixels at each end along a line, 2 above and 1 below.
    const int alongStart = floating ? 4 : 0, alongEnd = floating ? 4 : 0;
    const int acrossStart = floating ? 2 : 0, acrossEnd = floating ? 1 : 0;

    std::vector<std::vector<TControl*>> groups;
    for (TControl* c : children) {
        // A new group begins after each separator: [A, B, Sep1, C, Sep2] becomes [A, B, Sep1] and
        // [C, Sep2].
        if (groups.empty() || (!groups.back().empty() && sepOf(groups.back().back()))) groups.emplace_back();
        groups.back().push_back(c);
    }
    // Wrap lines are rebuilt only in a moving pass, so measuring passes leave both the children
    // and the painted lines alone.
    if (move) FWrapLines.clear();
    auto place = [&](TControl* c, int h, int f, int len, int acrossSize, int acrossPos) {
        if (!move) return;
        if (vertical)
            c->SetBounds(f + acrossPos, h, acrossSize, len);
        else
            c->SetBounds(h, f + acrossPos, len, acrossSize);
    };

    int f = acrossStart, h = alongStart, g = h;
    bool wrapNext = false;
    bool prevHadChildren = false;
    TqelToolbarSep* prevSep = nullptr;
    int extentBeforePrevSep = g;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const auto& group = groups[gi];
        int groupLen = 0;
        bool hasChildren = false;
        for (TControl* c : group)
            if (!sepOf(c)) {
                groupLen += along(c);
                hasChildren = true;
            }
        // A group moves to a new line when it would pass W, or when a child in the previous group
        // already had to wrap on its own.
        if (floating && (wrapNext || (h + groupLen + alongEnd > W))) {
            h = alongStart;
            wrapNext = false;
            // The line gap is B plus 6 extra pixels, but only after a group that had real
            // children.
            if (gi > 0 && prevHadChildren) {
                f += B + 6;
                if (prevSep) {
                    // The separator at the wrap is hidden; a line drawn 4 pixels above the new line
                    // stands for it.
                    if (move) {
                        prevSep->SetBounds(prevSep->GetLeft(), prevSep->GetTop(), 0, prevSep->GetHeight());
                        // The low 16 bits hold the new line's offset across. Bit 16 marks a blank
                        // separator, which Paint skips.
                        FWrapLines.push_back((f & 0xFFFF) | (prevSep->GetBlank() ? 0x10000 : 0));
                    }
                    // The hidden separator's length no longer counts toward the width.
                    g = extentBeforePrevSep;
                }
            }
        }
        g = std::max(g, h);
        prevSep = nullptr;
        for (TControl* c : group) {
            TqelToolbarSep* sep = sepOf(c);
            const int len = sep ? (vertical ? sep->GetSizeVert() : sep->GetSizeHorz()) : along(c);
            // A child that does not fit wraps by itself, without the 6-pixel gap, and forces the
            // next group onto a new line.
            if (floating && !sep && h + len + alongEnd > W) {
                h = alongStart;
                wrapNext = true;
                f += B;
            }
            if (sep) {
                extentBeforePrevSep = g;
                prevSep = sep;
                place(c, h, f, len, T, 0);
            } else {
                // Children are centred across T: with T 22 and a child 16 pixels high, the offset
                // is 3.
                place(c, h, f, len, across(c), (T - across(c)) / 2);
            }
            h += len;
            g = std::max(g, h);
        }
        prevHadChildren = hasChildren;
    }
    // An empty toolbar still measures 8 pixels along, plus its margins.
    if (children.empty()) g = alongStart + 8;
    const int clientAcross = f + B + acrossEnd, clientAlong = g + alongEnd;
    return vertical ? TPoint{clientAcross, clientAlong} : TPoint{clientAlong, clientAcross};
}

// Collects the floating client sizes that different wrap widths produce, adds the frame, and sorts
// them widest first. TRestore puts FFloatWrapWidth back on every exit.
void TqelCustomToolbar::ListFloatingSizes(std::vector<TPoint>& sizes) {
    sizes.clear();
    const int saved = FFloatWrapWidth;
    struct TRestore {
        int& Field;
        int Value;
        ~TRestore() { Field = Value; }
    } restore{FFloatWrapWidth, saved};
    FFloatWrapWidth = 0;
    // A null dock always gives a floating layout, whatever dock type is passed.
    const TPoint unwrapped = LayoutContents(false, CurrentDockType(), nullptr);
    std::vector<TPoint> found{unwrapped};
    // Each width tried that gives a narrower layout is collected, and the next try starts just below
    // it; a try that gives no narrower layout (a trailing separator reaches past the wrap width) moves
    // on by one pixel.
    int narrowest = unwrapped.X;
    int tried = unwrapped.X - 1;
    // Tries stop below a width of 8.
    while (tried >= 8) {
        FFloatWrapWidth = tried;
        const TPoint s = LayoutContents(false, CurrentDockType(), nullptr);
        if (s.X < narrowest) {
            found.push_back(s);
            narrowest = s.X;
            // Example: trying a width of 100 gives a layout 88 wide, so the next try is 87.
            tried = std::min(tried, s.X) - 1;
        } else {
            --tried;
        }
    }
    // Only the narrowest width of each height.
    for (const TPoint& s : found) {
        auto it = std::find_if(sizes.begin(), sizes.end(), [&](const TPoint& o) { return o.Y == s.Y; });
        if (it == sizes.end())
            sizes.push_back(s);
        else if (s.X < it->X)
            it->X = s.X;
    }
    const TRect frame = FloatingFrame();
    for (TPoint& s : sizes) s = {s.X + frame.Left + frame.Right, s.Y + frame.Top + frame.Bottom};
    std::stable_sort(sizes.begin(), sizes.end(), [](const TPoint& a, const TPoint& b) { return a.X > b.X; });
}

// A handle on the top or bottom edge sorts the sizes tallest first. The current size is the listed
// size nearest to the window's size, summing the width and height differences.
void TqelCustomToolbar::FloatResizeStart(int sizeHandle) {
    FResizeState = {};
    FResizeState.SizeHandle = sizeHandle;
    FResizeState.Active = true;
    ListFloatingSizes(FResizeState.Sizes);
    const bool byHeight = sizeHandle == HTTOP || sizeHandle == HTBOTTOM;
    if (byHeight)
        std::stable_sort(FResizeState.Sizes.begin(), FResizeState.Sizes.end(),
                         [](const TPoint& a, const TPoint& b) { return a.Y > b.Y; });
    auto& sizes = FResizeState.Sizes;
    int best = 0, bestDist = INT_MAX;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int d = std::abs(sizes[i].X - FWidth) + std::abs(sizes[i].Y - FHeight);
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
        }
    }
    FResizeState.Current = best;
    int snap = 12;
    auto dist = [&](size_t a, size_t b) {
        return byHeight ? std::abs(sizes[a].Y - sizes[b].Y) : std::abs(sizes[a].X - sizes[b].X);
    };
    const auto cur = static_cast<size_t>(best);
    // Snap is 12 pixels at most, and stays below the distance to either neighbouring size:
    // neighbours 8 pixels away give a snap of 7.
    if (cur > 0) snap = std::min(snap, dist(cur, cur - 1) - 1);
    if (cur + 1 < sizes.size()) snap = std::min(snap, dist(cur, cur + 1) - 1);
    FResizeState.Snap = std::max(0, snap);
    FResizeState.WrapWidth = FFloatWrapWidth;
}

// Within the snap distance, the current size is kept. Beyond it, the size chosen is the listed one
// between the current and the cursor's that lies closest to the cursor. The rectangle is then
// rebuilt from start, keeping the opposite edges fixed.
void TqelCustomToolbar::FloatResizeTrack(int sizeHandle, TRect& tracked, const TRect& start) {
    auto& st = FResizeState;
    if (!st.Active || st.Sizes.empty()) return;
    const bool byHeight = sizeHandle == HTTOP || sizeHandle == HTBOTTOM;
    const TPoint cur = st.Sizes[static_cast<size_t>(st.Current)];
    const int want = byHeight ? tracked.Height() : tracked.Width();
    const int have = byHeight ? cur.Y : cur.X;
    TPoint chosen = cur;
    if (std::abs(want - have) > st.Snap) {
        // The size the cursor has reached in the direction of the drag.
        const TPoint* pick = nullptr;
        for (const TPoint& s : st.Sizes) {
            const int v = byHeight ? s.Y : s.X;
            if (want < have) {
                if (v >= want && v <= have && (!pick || v < (byHeight ? pick->Y : pick->X))) pick = &s;
            } else if (v <= want && v >= have && (!pick || v > (byHeight ? pick->Y : pick->X))) {
                pick = &s;
            }
        }
        if (pick) chosen = *pick;
    }
    const bool fromLeft = sizeHandle == HTLEFT || sizeHandle == HTTOPLEFT || sizeHandle == HTBOTTOMLEFT;
    const bool fromTop = sizeHandle == HTTOP || sizeHandle == HTTOPLEFT || sizeHandle == HTTOPRIGHT;
    tracked = start;
    if (fromLeft)
        tracked.Left = tracked.Right - chosen.X;
    else
        tracked.Right = tracked.Left + chosen.X;
    if (fromTop)
        tracked.Top = tracked.Bottom - chosen.Y;
    else
        tracked.Bottom = tracked.Top + chosen.Y;
    const bool widest =
        !st.Sizes.empty() &&
        chosen == *std::max_element(st.Sizes.begin(), st.Sizes.end(),
                                    [](const TPoint& a, const TPoint& b) { return a.X < b.X; });
    // The widest size turns wrapping off. Any other size wraps at its outer width minus twice the
    // frame's left edge.
    st.WrapWidth = widest ? 0 : chosen.X - 2 * FloatingFrame().Left;
}

void TqelCustomToolbar::FloatResizeFinish(bool accept) {
    // A cancel leaves the wrap width as it was.
    if (accept && FResizeState.Active) FFloatWrapWidth = FResizeState.WrapWidth;
    FResizeState.Active = false;
}

void TqelCustomToolbar::Paint() {
    inherited::Paint();
    if (!Floating()) return;
    TCanvas* cv = Canvas();
    const int w = GetClientWidth();
    // For each wrap line that is not blank, a shadow line is drawn 4 pixels above the new line's
    // offset, with a highlight line one pixel below it, spanning the client width less 1 at each
    // end.
    for (int line : FWrapLines) {
        if (line & 0x10000) continue;
        const int y = line & 0xFFFF;
        cv->GetPen()->SetColor(clBtnShadow);
        cv->GetPen()->SetStyle(psSolid);
        cv->MoveTo(1, y - 4);
        cv->LineTo(w - 1, y - 4);
        cv->GetPen()->SetColor(clBtnHighlight);
        cv->MoveTo(1, y - 3);
        cv->LineTo(w - 1, y - 3);
    }
}

// ---- TqelToolbarSep ------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelToolbarSep, [](auto& c) {
    using S = TqelToolbarSep;
    c.Property("Blank", &S::GetBlank, &S::SetBlank).Default(false);
    c.Property("SizeHorz", &S::GetSizeHorz, &S::SetSizeHorz).Default(6);
    c.Property("SizeVert", &S::GetSizeVert, &S::SetSizeVert).Default(6);
    Publish(c, {"Visible"});
})

TqelToolbarSep::TqelToolbarSep(TComponent* owner) : TGraphicControl(owner) {
    // Clearing the control style flags is done before the 6x6 default size is set.
    FControlStyle = {};
    SetBounds(0, 0, 6, 6);
}

void TqelToolbarSep::SetParent(TWinControl* parent) {
    // Only a toolbar, or no parent at all, is accepted; any other parent throws before anything
    // changes.
    if (parent && !dynamic_cast<TqelCustomToolbar*>(parent))
        throw EInvalidOperation("TqelToolbarSep can only be placed on a TqelToolbar");
    inherited::SetParent(parent);
}

void TqelToolbarSep::SetBlank(bool value) {
    if (value == FBlank) return;
    FBlank = value;
    Invalidate();
}

void TqelToolbarSep::SetSizeHorz(int value) {
    // Sizes below 1 become 1. The parent toolbar refits to the new length.
    value = std::max(1, value);
    if (value == FSizeHorz) return;
    FSizeHorz = value;
    if (auto* bar = dynamic_cast<TqelCustomToolbar*>(FParent)) bar->FitToContents();
}

void TqelToolbarSep::SetSizeVert(int value) {
    value = std::max(1, value);
    if (value == FSizeVert) return;
    FSizeVert = value;
    if (auto* bar = dynamic_cast<TqelCustomToolbar*>(FParent)) bar->FitToContents();
}

void TqelToolbarSep::Dispatch(TMessage& m) {
    // A press on a separator is the toolbar's own press: it starts a drag.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && FParent) {
        // The press point is moved into the toolbar's client coordinates by adding the separator's
        // offset before the message is passed on.
        const TPoint p{LParamX(m.LParam) + FLeft, LParamY(m.LParam) + FTop};
        m.Result = FParent->Perform(m.Msg, m.WParam, PointToLParam(p.X, p.Y));
        return;
    }
    inherited::Dispatch(m);
}

// In the designer, a dotted frame marks the separator's bounds. A blank separator draws nothing
// more; otherwise an etched line runs across the toolbar's direction, horizontal on vertical
// docks.
void TqelToolbarSep::Paint() {
    TCanvas* cv = Canvas();
    if (ComponentState().Contains(csDesigning)) {
        cv->GetPen()->SetColor(clBtnShadow);
        cv->GetPen()->SetStyle(psDot);
        cv->GetBrush()->SetStyle(bsClear);
        cv->Rectangle(0, 0, FWidth, FHeight);
    }
    if (FBlank) return;
    auto* bar = dynamic_cast<TqelCustomToolbar*>(FParent);
    const bool vertical = bar && bar->CurrentDockType() == qdtVertical;
    cv->GetPen()->SetStyle(psSolid);
    if (vertical) {
        const int mid = FHeight / 2;
        cv->GetPen()->SetColor(clBtnShadow);
        cv->MoveTo(0, mid - 1);
        cv->LineTo(FWidth, mid - 1);
        cv->GetPen()->SetColor(clBtnHighlight);
        cv->MoveTo(0, mid);
        cv->LineTo(FWidth, mid);
    } else {
        const int mid = FWidth / 2;
        cv->GetPen()->SetColor(clBtnShadow);
        cv->MoveTo(mid - 1, 0);
        cv->LineTo(mid - 1, FHeight);
        cv->GetPen()->SetColor(clBtnHighlight);
        cv->MoveTo(mid, 0);
        cv->LineTo(mid, FHeight);
    }
}

} // namespace qel
