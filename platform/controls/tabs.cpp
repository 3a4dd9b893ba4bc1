/*
 * Lays out, paints and handles input for tab strips, and for controls that show one child page per
 * tab. TCustomTabControl keeps its captions in FTabs. UpdateLayout computes the tab rectangles
 * lazily, guarded by FLayoutValid, which InvalidateLayout, Resize and font changes clear;
 * painting, hit testing and DisplayRect all read those rectangles. Selection runs through
 * SelectTab: CanChange (OnChanging), then SetTabIndex, then Change. TPageControl rebuilds FTabs
 * from its TTabSheet list and shows the active sheet. TTabbedNotebook keeps a caption string list
 * and its TTabPage list in step in both directions, using the FSyncing and FBuilding flags to stop
 * each direction from re-triggering the other.
 */
#include "platform/controls/tabs.h"

#include <algorithm>

#include "platform/controls/publish.h"
#include "platform/core/filer.h"
#include "platform/core/strutils.h"

namespace qel {

namespace {
// The gap between the tab band and the control's edge that the selected tab grows into.
constexpr int kLift = 2;
// The inset of the display area inside the page frame.
constexpr int kFrameInset = 4;
// Horizontal padding on each side of a caption.
constexpr int kTabPadding = 6;
// Gap between button-style tabs.
constexpr int kButtonGap = 3;

// Text extents with a font, measured on the screen: layout needs them before the control has a window.
class TTextMeasure {
public:
    // Borrows the screen DC for the object's lifetime; the destructor detaches the canvas before
    // releasing it, so the canvas never holds a released handle. Copying is deleted, so each DC is
    // released exactly once.
    explicit TTextMeasure(TFont* font) : FDC(GetDC(nullptr)) {
        FCanvas.SetHandle(FDC);
        FCanvas.GetFont()->Assign(font);
    }
    ~TTextMeasure() {
        FCanvas.SetHandle(nullptr);
        ReleaseDC(nullptr, FDC);
    }
    TTextMeasure(const TTextMeasure&) = delete;
    TTextMeasure& operator=(const TTextMeasure&) = delete;
    int Width(const std::string& s) { return FCanvas.TextWidth(s); }
    int Height(const std::string& s) { return FCanvas.TextHeight(s); }

private:
    HDC FDC;
    TCanvas FCanvas;
};

// Creates and deletes a brush on every call; nothing is cached.
void FillColor(HDC dc, const TRect& r, TColor color) {
    HBRUSH b = CreateSolidBrush(ColorToColorRef(color));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Maps a tab's own coordinates to the client: `u` runs along the band, `v` from the outer edge
// towards the display area, inside the rectangle `r`.
struct TTabFrame {
    TRect R;
    TTabPosition Side;
    // Length runs along the band and Depth runs across it; for left and right tabs these are the
    // height and the width.
    int Length() const { return Side == tpLeft || Side == tpRight ? R.Height() : R.Width(); }
    int Depth() const { return Side == tpLeft || Side == tpRight ? R.Width() : R.Height(); }
    TPoint At(int u, int v) const {
        switch (Side) {
        case tpTop: return {R.Left + u, R.Top + v};
        // Bottom and right bands count v back from the last pixel (Bottom - 1), because the
        // rectangle's right and bottom edges are exclusive.
        case tpBottom: return {R.Left + u, R.Bottom - 1 - v};
        case tpLeft: return {R.Left + v, R.Top + u};
        case tpRight: return {R.Right - 1 - v, R.Top + u};
        }
        return {};
    }
    // A line of pixels from (u0, v0) to (u1, v1) inclusive (one of u or v constant).
    void Line(HDC dc, int u0, int v0, int u1, int v1, TColor color) const {
        COLORREF c = ColorToColorRef(color);
        // Endpoint order does not matter because both ranges go from min to max; for a single
        // pixel, pass the same point twice.
        for (int u = std::min(u0, u1); u <= std::max(u0, u1); ++u)
            for (int v = std::min(v0, v1); v <= std::max(v0, v1); ++v) {
                TPoint p = At(u, v);
                SetPixelV(dc, p.X, p.Y, c);
            }
    }
};

// The classic tab outline: light on the leading side, dark on the trailing one, the outer edge light
// on top and left bands and dark on bottom and right bands, clipped corners.
void DrawTabOutline(HDC dc, const TTabFrame& f) {
    int len = f.Length(), depth = f.Depth();
    // The clipped corners need at least 4 pixels along the band and 3 across it; smaller tabs get
    // no outline.
    if (len < 4 || depth < 3) return;
    bool lightOuter = f.Side == tpTop || f.Side == tpLeft;
    // The sides run to the last row on the display-area side and leave that edge open, so the tab
    // joins the page frame.
    int inner = depth - 1;
    // Example with len 20: the outer edge spans u 2..17, the corner pixels sit at u 1 and 18, the
    // shadow side is at u 18, and the dark side is at u 19.
    f.Line(dc, 0, 2, 0, inner, clBtnHighlight);
    f.Line(dc, 1, 1, 1, 1, lightOuter ? clBtnHighlight : cl3DDkShadow);
    f.Line(dc, 2, 0, len - 3, 0, lightOuter ? clBtnHighlight : cl3DDkShadow);
    // Bottom and right bands draw a second, shadow-coloured row inside the dark outer edge.
    if (!lightOuter) f.Line(dc, 2, 1, len - 3, 1, clBtnShadow);
    f.Line(dc, len - 2, 1, len - 2, 1, cl3DDkShadow);
    f.Line(dc, len - 1, 2, len - 1, inner, cl3DDkShadow);
    f.Line(dc, len - 2, 2, len - 2, inner, clBtnShadow);
}
} // namespace

// ---- TCustomTabControl
// -----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomTabControl)

TCustomTabControl::TCustomTabControl(TComponent* owner) : TCustomControl(owner) {
    DoSetBounds(0, 0, 289, 193);
    FControlStyle = {csAcceptsControls, csDoubleClicks, csOpaque, csClickEvents};
    FTabStop = true;
    FColor = clBtnFace;
    FParentColor = false;
    FTabs = std::make_unique<TStringList>();
    // Every edit to the caption list goes through TabsChange.
    FTabs->OnChange = TNotifyEvent(this, &TCustomTabControl::TabsChange);
    FImageLink = std::make_unique<TChangeLink>();
    FImageLink->SetOnChange(TNotifyEvent(this, &TCustomTabControl::ImagesChange));
}

TCustomTabControl::~TCustomTabControl() {
    if (FImages) FImages->UnRegisterChanges(FImageLink.get());
    // The handler is cleared here because the list, a member, is destroyed after this body and
    // would otherwise call back into this control.
    FTabs->OnChange = TNotifyEvent();
}

void TCustomTabControl::TabsChange(TObject*) {
    // FUpdatingTabs is set by derived controls while they rebuild FTabs themselves; they handle
    // the index on their own.
    if (FUpdatingTabs) return;
    int n = FTabs->Count();
    // Example: 5 tabs with index 4, then two removed: n is 3 and the index becomes 2. If the list
    // is emptied, the index becomes -1.
    if (FTabIndex >= n) FTabIndex = n - 1;
    if (FFirstVisible >= n) FFirstVisible = std::max(0, n - 1);
    TabsChanged();
    InvalidateLayout();
}

// Hook for derived controls; it does nothing here.
void TCustomTabControl::TabsChanged() {}

void TCustomTabControl::ImagesChange(TObject*) {
    InvalidateLayout();
}

void TCustomTabControl::InvalidateLayout() {
    // The layout is always marked stale, but realigning and repainting are skipped while loading
    // or destroying; Loaded relayouts once afterwards.
    FLayoutValid = false;
    if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csDestroying)) {
        Realign();
        Invalidate();
    }
}

void TCustomTabControl::SetTabIndex(int v) {
    // A form file may name the tab before it lists the tabs: Loaded checks it.
    if (ComponentState().Contains(csLoading)) {
        FTabIndex = v;
        return;
    }
    // Any value outside -1..Count-1 means no selection; for example, 7 with 3 tabs becomes -1.
    if (v < -1 || v >= FTabs->Count()) v = -1;
    if (v == FTabIndex) return;
    FTabIndex = v;
    // Keep the selected tab in view and its row next to the display area.
    if (v >= 0 && !FMultiLine && v < FFirstVisible) FFirstVisible = v;
    InvalidateLayout();
}

void TCustomTabControl::SetMultiLine(bool v) {
    if (v == FMultiLine) return;
    FMultiLine = v;
    // Multi-line strips show every row, so the scroll offset no longer applies.
    FFirstVisible = 0;
    InvalidateLayout();
}

void TCustomTabControl::SetTabPosition(TTabPosition v) {
    if (v == FTabPosition) return;
    FTabPosition = v;
    InvalidateLayout();
}

void TCustomTabControl::SetTabHeight(int v) {
    // Negative values become 0, which means the size is measured or derived rather than fixed.
    v = std::max(0, v);
    if (v == FTabHeight) return;
    FTabHeight = v;
    InvalidateLayout();
}

void TCustomTabControl::SetTabWidth(int v) {
    v = std::max(0, v);
    if (v == FTabWidth) return;
    FTabWidth = v;
    InvalidateLayout();
}

void TCustomTabControl::SetHotTrack(bool v) {
    // There is no equality check: the hot tab is always reset and the control repainted. Hot
    // tracking only changes colours, so no relayout is needed.
    FHotTrack = v;
    FHotIndex = -1;
    Invalidate();
}

void TCustomTabControl::SetRaggedRight(bool v) {
    if (v == FRaggedRight) return;
    FRaggedRight = v;
    InvalidateLayout();
}

void TCustomTabControl::SetScrollOpposite(bool v) {
    if (v == FScrollOpposite) return;
    FScrollOpposite = v;
    InvalidateLayout();
}

void TCustomTabControl::SetStyle(TTabStyle v) {
    if (v == FStyle) return;
    FStyle = v;
    InvalidateLayout();
}

void TCustomTabControl::SetOwnerDraw(bool v) {
    if (v == FOwnerDraw) return;
    // Owner drawing does not change the geometry, so only a repaint is done.
    FOwnerDraw = v;
    Invalidate();
}

void TCustomTabControl::SetImages(TCustomImageList* v) {
    if (v == FImages) return;
    if (FImages) {
        FImages->UnRegisterChanges(FImageLink.get());
        // The old list's link and free notification are both dropped; the new list's
        // FreeNotification lets Notification clear FImages.
        FImages->RemoveFreeNotification(this);
    }
    FImages = v;
    if (FImages) {
        FImages->RegisterChanges(FImageLink.get());
        FImages->FreeNotification(this);
    }
    InvalidateLayout();
}

void TCustomTabControl::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == opRemove && component == FImages) {
        // The list is going: its change link already forgot it.
        FImages = nullptr;
        InvalidateLayout();
    }
}

void TCustomTabControl::Loaded() {
    TCustomControl::Loaded();
    // Checks a TabIndex that was stored unchecked while loading, now that all the tabs have been
    // read.
    if (FTabIndex < -1 || FTabIndex >= FTabs->Count()) FTabIndex = -1;
    FLayoutValid = false;
    Realign();
}

int TCustomTabControl::RowHeight() {
    // A fixed TabHeight wins outright. Otherwise: the text height of "Ag" plus 6, at least the
    // image height plus 4, plus 2 for button styles. Example: text 13 gives 19; 16-pixel images
    // raise it to 20; buttons make it 22.
    if (FTabHeight > 0) return FTabHeight;
    int h = TTextMeasure(TabsFont()).Height("Ag") + 6;
    if (FImages) h = std::max(h, FImages->GetHeight() + 4);
    if (ButtonStyle()) h += 2;
    return h;
}

void TCustomTabControl::UpdateLayout() {
    if (FLayoutValid) return;
    // Set before the work starts, so calls below that would lay out again return at once.
    FLayoutValid = true;
    int n = FTabs->Count();
    // Rectangles are reset, so tabs skipped because they are scrolled off stay empty.
    FTabRects.assign(static_cast<size_t>(n), TRect{});
    FTabRows.assign(static_cast<size_t>(n), 0);
    FRows = 1;
    FScrollNeeded = false;
    int h = RowHeight();
    TRect cr = GetClientRect();
    bool vert = Vertical();
    int total = vert ? cr.Height() : cr.Width();
    // The band length minus a lift at each end; for example, a width of 289 gives 285.
    int avail = std::max(0, total - 2 * kLift);
    int gap = ButtonStyle() ? kButtonGap : 0;

    TTextMeasure measure(TabsFont());
    std::vector<int> lengths(static_cast<size_t>(n));
    // A positive FixedTabLength replaces every measured length; zero or less means each caption is
    // measured.
    int fixed = FixedTabLength(avail);
    for (int i = 0; i < n; ++i) {
        int len = fixed;
        if (len <= 0) {
            // The hotkey marker is stripped before measuring. Example: a 40-pixel caption gives
            // 52; an image of width 16 adds 19, giving 71.
            len = measure.Width(StripHotkey(FTabs->Get(i))) + 2 * kTabPadding;
            if (FImages && GetImageIndex(i) >= 0) len += FImages->GetWidth() + 3;
        }
        lengths[static_cast<size_t>(i)] = len;
    }

    // Rows in tab order; each a list of tab indexes.
    std::vector<std::vector<int>> rows(1);
    if (FMultiLine) {
        int used = 0;
        for (int i = 0; i < n; ++i) {
            int len = lengths[static_cast<size_t>(i)];
            // A new row starts when the tab would overflow, but a row never stays empty, so an
            // overlong tab gets a row of its own. Example: avail 285, tabs of 100 with no gap: the
            // third tab reaches 300 and opens row two.
            if (!rows.back().empty() && used + len > avail) {
                rows.emplace_back();
                used = 0;
            }
            rows.back().push_back(i);
            used += len + gap;
        }
    } else {
        int used = 0;
        for (int i = 0; i < n; ++i) {
            rows[0].push_back(i);
            used += lengths[static_cast<size_t>(i)] + gap;
        }
        // Scrolling needs the total minus the trailing gap to exceed avail, and more than one tab;
        // a single tab never scrolls.
        FScrollNeeded = used - gap > avail && n > 1;
        // When everything fits, the scroll offset is cleared.
        if (!FScrollNeeded) FFirstVisible = 0;
    }
    FRows = static_cast<int>(rows.size());

    // Along-band offsets; rows of a multi-line control are stretched to the full length unless
    // RaggedRight (a single row is never stretched).
    std::vector<int> offset(static_cast<size_t>(n), 0), length = lengths;
    for (auto& row : rows) {
        int pos = 0;
        if (!FMultiLine) {
            for (int i : row) {
                // Tabs before FFirstVisible get offset -1, so they are given no rectangle; the
                // first visible tab starts at 0.
                if (i < FFirstVisible) {
                    offset[static_cast<size_t>(i)] = -1;
                    continue;
                }
                offset[static_cast<size_t>(i)] = pos;
                pos += lengths[static_cast<size_t>(i)] + gap;
            }
            continue;
        }
        int sum = 0;
        for (int i : row) sum += lengths[static_cast<size_t>(i)] + gap;
        sum -= gap;
        // Spare length is spread only when there are several rows and RaggedRight is off. Example:
        // avail 285, a row of 3 tabs summing 200: extra 85 gives +29 to the first tab and +28 to
        // the other two.
        int extra = (FRows > 1 && !FRaggedRight && !row.empty()) ? std::max(0, avail - sum) : 0;
        int count = static_cast<int>(row.size());
        for (int k = 0; k < count; ++k) {
            int i = row[static_cast<size_t>(k)];
            int add = count ? extra / count + (k < extra % count ? 1 : 0) : 0;
            offset[static_cast<size_t>(i)] = pos;
            length[static_cast<size_t>(i)] = lengths[static_cast<size_t>(i)] + add;
            pos += length[static_cast<size_t>(i)] + gap;
        }
    }

    // Row placement: the selected tab's row sits next to the display area; the others keep their
    // cyclic order outwards. With ScrollOpposite the rows before the selected one go to the far side.
    int selRow = 0;
    // The row holding the selected tab; it stays 0 when there is no selection.
    for (int r = 0; r < FRows; ++r)
        for (int i : rows[static_cast<size_t>(r)])
            if (i == FTabIndex) selRow = r;
    std::vector<int> depthOf(static_cast<size_t>(FRows)); // 0 = nearest the display area
    std::vector<bool> farSide(static_cast<size_t>(FRows), false);
    int nearRows = FRows;
    // Example: 4 rows with selRow 2: rows 2 and 3 sit near at depths 0 and 1, while rows 0 and 1
    // go to the far side at depths 1 and 0. nearRows is 2.
    if (FScrollOpposite && FMultiLine && FRows > 1) {
        nearRows = FRows - selRow;
        for (int r = 0; r < FRows; ++r) {
            if (r >= selRow) {
                depthOf[static_cast<size_t>(r)] = r - selRow;
            } else {
                farSide[static_cast<size_t>(r)] = true;
                depthOf[static_cast<size_t>(r)] = selRow - 1 - r;
            }
        }
    } else {
        // Cyclic order: with 3 rows and selRow 1, row 1 has depth 0, row 2 depth 1, and row 0
        // depth 2.
        for (int r = 0; r < FRows; ++r) depthOf[static_cast<size_t>(r)] = (r - selRow + FRows) % FRows;
    }
    int farRows = FRows - nearRows;
    int rowStep = ButtonStyle() ? h + kButtonGap : h;
    // FBandSize is the near band's depth from the control's edge; DisplayRect and the scroll
    // buttons read it.
    FBandSize = kLift + nearRows * rowStep;
    int farBand = farRows ? farRows * rowStep + kLift : 0;

    auto place = [&](int along0, int along1, int d0, int d1, bool far) -> TRect {
        TTabPosition side = FTabPosition;
        if (far) {
            // The table is indexed by the enum value, so it relies on tpTop, tpBottom, tpLeft and
            // tpRight being 0 to 3 in that order.
            static const TTabPosition opposite[] = {tpBottom, tpTop, tpRight, tpLeft};
            side = opposite[static_cast<int>(side)];
        }
        int a0 = kLift + along0, a1 = kLift + along1;
        switch (side) {
        case tpTop: return {a0, d0, a1, d1};
        case tpBottom: return {a0, cr.Bottom - d1, a1, cr.Bottom - d0};
        case tpLeft: return {d0, a0, d1, a1};
        case tpRight: return {cr.Right - d1, a0, cr.Right - d0, a1};
        }
        return {};
    };
    for (int r = 0; r < FRows; ++r) {
        bool far = farSide[static_cast<size_t>(r)];
        int band = far ? farBand : FBandSize;
        // d1 is the row's edge facing the display area. Example: h 19 with 2 near rows gives
        // FBandSize 40: depth 0 spans 21..40 and depth 1 spans 2..21. A single far row spans 0..19
        // from the opposite edge, with its lift on the display side.
        int d1 = band - depthOf[static_cast<size_t>(r)] * rowStep - (far ? kLift : 0);
        int d0 = d1 - h;
        for (int i : rows[static_cast<size_t>(r)]) {
            FTabRows[static_cast<size_t>(i)] = r;
            // Scrolled-off tabs still record their row, but keep an empty rectangle.
            if (offset[static_cast<size_t>(i)] < 0) continue;
            int a0 = offset[static_cast<size_t>(i)];
            FTabRects[static_cast<size_t>(i)] = place(a0, a0 + length[static_cast<size_t>(i)], d0, d1, far);
        }
    }
}

int TCustomTabControl::RowCount() {
    UpdateLayout();
    return FRows;
}

TRect TCustomTabControl::TabRect(int index) {
    UpdateLayout();
    // An out-of-range index gets an empty rectangle, not an error.
    if (index < 0 || index >= static_cast<int>(FTabRects.size())) return {};
    return FTabRects[static_cast<size_t>(index)];
}

TRect TCustomTabControl::ScrollButtonRect(bool next) {
    UpdateLayout();
    if (!FScrollNeeded) return {};
    // The buttons are square, at least 8 pixels, and otherwise the row height minus 4; for
    // example, a row of 19 gives 15.
    int s = std::max(8, RowHeight() - 4);
    TRect cr = GetClientRect();
    // Both buttons sit at the far end of the band: next is flush against the end lift and prev is
    // just before it. d0 places them 2 pixels inside the band's inner edge.
    int a1 = (Vertical() ? cr.Bottom : cr.Right) - kLift - (next ? 0 : s);
    int a0 = a1 - s;
    int d0 = FBandSize - s - 2;
    switch (FTabPosition) {
    case tpTop: return {a0, d0, a1, d0 + s};
    case tpBottom: return {a0, cr.Bottom - d0 - s, a1, cr.Bottom - d0};
    case tpLeft: return {d0, a0, d0 + s, a1};
    case tpRight: return {cr.Right - d0 - s, a0, cr.Right - d0, a1};
    }
    return {};
}

void TCustomTabControl::ScrollTabs(int delta) {
    int n = FTabs->Count();
    // Clamped to 0..n-1, so the last tab can become the first visible one.
    int v = std::clamp(FFirstVisible + delta, 0, std::max(0, n - 1));
    if (v == FFirstVisible) return;
    FFirstVisible = v;
    InvalidateLayout();
}

int TCustomTabControl::IndexOfTabAt(int x, int y) {
    UpdateLayout();
    TPoint p{x, y};
    // A click on a scroll button counts as no tab.
    if (FScrollNeeded && (ScrollButtonRect(false).Contains(p) || ScrollButtonRect(true).Contains(p)))
        return -1;
    // The selected tab is drawn larger and on top of its neighbours.
    if (FTabIndex >= 0 && FTabIndex < static_cast<int>(FTabRects.size())) {
        TRect sel = FTabRects[static_cast<size_t>(FTabIndex)];
        if (!sel.IsEmpty() && !ButtonStyle()) {
            sel = InflateRect(sel, kLift, kLift);
            if (sel.Contains(p)) return FTabIndex;
        }
    }
    // Otherwise the first rectangle that contains the point, in tab order, wins.
    for (size_t i = 0; i < FTabRects.size(); ++i)
        if (FTabRects[i].Contains(p)) return static_cast<int>(i);
    return -1;
}

TRect TCustomTabControl::DisplayRect() {
    UpdateLayout();
    TRect r = GetClientRect();
    // With no tabs, no band is reserved.
    int nearBand = FTabs->Count() ? FBandSize : 0;
    int farBand = 0;
    if (FScrollOpposite && FMultiLine && FRows > 1) {
        int h = RowHeight() + (ButtonStyle() ? kButtonGap : 0);
        // Recovers the near row count from FBandSize. Example: FBandSize 40 with a step of 19
        // gives 2 near rows; with 4 rows, the far band is 2 * 19 + 2 = 40.
        int nearRows = (nearBand - kLift) / std::max(1, h);
        farBand = (FRows - nearRows) * h + kLift;
    }
    switch (FTabPosition) {
    case tpTop:
        r.Top += nearBand;
        r.Bottom -= farBand;
        break;
    case tpBottom:
        r.Bottom -= nearBand;
        r.Top += farBand;
        break;
    case tpLeft:
        r.Left += nearBand;
        r.Right -= farBand;
        break;
    case tpRight:
        r.Right -= nearBand;
        r.Left += farBand;
        break;
    }
    // Tab styles inset the display area inside the page frame; button styles draw no frame.
    if (!ButtonStyle()) r = InflateRect(r, -kFrameInset, -kFrameInset);
    // A control too small for its band gets a zero-size area instead of an inverted one.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

void TCustomTabControl::AdjustClientRect(TRect& rect) {
    // Child controls are aligned within the display area rather than the whole client area.
    rect = DisplayRect();
    TCustomControl::AdjustClientRect(rect);
}

void TCustomTabControl::Resize() {
    // Only marks the layout stale and repaints; the next read recomputes it at the new size.
    FLayoutValid = false;
    Invalidate();
    TCustomControl::Resize();
}

bool TCustomTabControl::CanChange() {
    // An OnChanging handler vetoes the change by clearing allow.
    bool allow = true;
    FOnChanging(this, allow);
    return allow;
}

void TCustomTabControl::Change() {
    FOnChange(this);
}

bool TCustomTabControl::SelectTab(int index) {
    // Rejected when out of range, already selected, disabled or vetoed; Change fires only after
    // the index has been stored.
    if (index < 0 || index >= FTabs->Count() || index == FTabIndex) return false;
    if (!TabEnabled(index)) return false;
    if (!CanChange()) return false;
    SetTabIndex(index);
    Change();
    return true;
}

void TCustomTabControl::SelectNextTab(bool goForward) {
    int n = FTabs->Count();
    if (n == 0) return;
    // With no selection, going forward starts from n-1, so the first step lands on 0; going back
    // starts from 0 and lands on n-1.
    int start = FTabIndex < 0 ? (goForward ? n - 1 : 0) : FTabIndex;
    for (int step = 1; step <= n; ++step) {
        // The double modulo keeps negative steps in range; for example, n 4, start 0, backward
        // gives 3.
        int i = ((start + (goForward ? step : -step)) % n + n) % n;
        // Reaching the current tab means a full circle with no enabled tab, so nothing changes.
        if (i == FTabIndex) return;
        if (TabEnabled(i)) {
            SelectTab(i);
            return;
        }
    }
}

int TCustomTabControl::GetImageIndex(int tabIndex) {
    int index = tabIndex;
    // The tab index is the default image index; an OnGetImageIndex handler may replace it.
    FOnGetImageIndex(this, tabIndex, index);
    return index;
}

void TCustomTabControl::DrawTab(int index, const TRect& rect, bool active) {
    // Owner drawing takes effect only when a handler is assigned as well.
    if (FOwnerDraw && FOnDrawTab) {
        FOnDrawTab(this, index, rect, active);
        return;
    }
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(TabsFont());
    std::string caption = FTabs->Get(index);
    bool enabled = IsEnabledChain() && TabEnabled(index);
    // Disabled grey takes precedence over the hot-track colour, which takes precedence over the
    // font colour.
    TColor color = !enabled                            ? clGrayText
                   : (FHotTrack && index == FHotIndex) ? clHighlight
                                                       : TabsFont()->GetColor();
    int image = FImages ? GetImageIndex(index) : -1;
    // An image is drawn only when its index lies within the image list.
    bool hasImage = FImages && image >= 0 && image < FImages->Count();
    HDC dc = cv->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    if (Vertical()) {
        // Captions of side tabs read upwards on the left and downwards on the right.
        int angle = FTabPosition == tpLeft ? 900 : 2700;
        std::string text = StripHotkey(caption);
        cv->GetFont()->SetOrientation(angle);
        TSize ext = cv->TextExtent(text);
        TPoint c{(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
        int imageLen = hasImage ? FImages->GetHeight() + 3 : 0;
        if (hasImage) {
            // Image and text are centred as one group. Example: text 40 and image 16 give imageLen
            // 19; at 900 the group spans c.Y-29..c.Y+29, and the image occupies its lower end.
            int iy = angle == 900 ? c.Y + (ext.cx + imageLen) / 2 - FImages->GetHeight()
                                  : c.Y - (ext.cx + imageLen) / 2;
            FImages->Draw(cv, c.X - FImages->GetWidth() / 2, iy, image, enabled);
        }
        cv->GetFont()->SetColor(color);
        SetTextColor(dc, ColorToColorRef(color));
        // Makes the canvas select the rotated font into the DC before drawing.
        cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
        int shift = angle == 900 ? -imageLen / 2 : imageLen / 2;
        if (angle == 900)
            cv->TextOut(c.X - ext.cy / 2, c.Y + ext.cx / 2 + shift, text);
        else
            cv->TextOut(c.X + ext.cy / 2, c.Y - ext.cx / 2 + shift, text);
        // Restores the orientation so later horizontal drawing is not rotated.
        cv->GetFont()->SetOrientation(0);
        return;
    }
    TRect textRect = rect;
    if (hasImage) {
        // Image plus gap plus text is centred as a group; the text rectangle is then narrowed to
        // the text, so DT_CENTER keeps it beside the image.
        int tw = cv->TextWidth(StripHotkey(caption));
        int total = FImages->GetWidth() + 3 + tw;
        int x = (rect.Left + rect.Right - total) / 2;
        FImages->Draw(cv, x, (rect.Top + rect.Bottom - FImages->GetHeight()) / 2, image, enabled);
        textRect.Left = x + FImages->GetWidth() + 3;
        textRect.Right = textRect.Left + tw + 1;
    }
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    unsigned flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // Disabled captions are embossed: a highlight copy offset by 1,1, then the shadow-coloured
    // text on top.
    if (!enabled) {
        TRect o = OffsetRect(textRect, 1, 1);
        SetTextColor(dc, ColorToColorRef(clBtnHighlight));
        DrawText(dc, caption, &o, flags);
        SetTextColor(dc, ColorToColorRef(clBtnShadow));
    } else {
        SetTextColor(dc, ColorToColorRef(color));
    }
    DrawText(dc, caption, &textRect, flags);
}

void TCustomTabControl::Paint() {
    UpdateLayout();
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect cr = GetClientRect();
    FillColor(dc, cr, GetColor());
    int n = FTabs->Count();
    if (!ButtonStyle()) {
        // The frame surrounds the display area expanded back by its inset.
        TRect frame = InflateRect(DisplayRect(), kFrameInset, kFrameInset);
        DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT | BF_SOFT);
    }
    // Tabs beyond the scroll buttons are cut off there.
    TRect clipArea = cr;
    if (FScrollNeeded) {
        TRect b = ScrollButtonRect(false);
        if (Vertical())
            clipArea.Bottom = b.Top;
        else
            clipArea.Right = b.Left;
    }
    // The clip is confined to the tabs, and restored before the scroll buttons are drawn outside
    // it.
    SaveDC(dc);
    IntersectClipRect(dc, clipArea.Left, clipArea.Top, clipArea.Right, clipArea.Bottom);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            bool active = i == FTabIndex;
            if ((pass == 1) != active) continue; // the selected tab last, over its neighbours
            TRect r = FTabRects[static_cast<size_t>(i)];
            // Tabs that are scrolled off have empty rectangles and are not drawn.
            if (r.IsEmpty()) continue;
            if (ButtonStyle()) {
                TRect b = r;
                // tsButtons draws a push button for every tab; other button styles draw only a
                // sunken edge, and only on the active tab.
                if (FStyle == tsButtons)
                    DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH | (active ? DFCS_PUSHED : 0u));
                else if (active)
                    DrawEdge(dc, &b, EDGE_SUNKEN, BF_RECT);
                TRect face = InflateRect(r, -2, -2);
                // The pressed face shifts 1,1, like a pushed button.
                if (active) face = OffsetRect(face, 1, 1);
                DrawTab(i, face, active);
                if (active && Focused()) DrawFocusRect(dc, &face);
                continue;
            }
            TRect t = r;
            if (active) {
                // The selected tab grows by the lift on three sides and covers the frame's edge.
                switch (FTabPosition) {
                case tpTop: t = {r.Left - kLift, r.Top - kLift, r.Right + kLift, r.Bottom + 1}; break;
                case tpBottom: t = {r.Left - kLift, r.Top - 1, r.Right + kLift, r.Bottom + kLift}; break;
                case tpLeft: t = {r.Left - kLift, r.Top - kLift, r.Right + 1, r.Bottom + kLift}; break;
                case tpRight: t = {r.Left - 1, r.Top - kLift, r.Right + kLift, r.Bottom + kLift}; break;
                }
                // The fill wipes the neighbours' outlines where the enlarged tab overlaps them.
                FillColor(dc, t, GetColor());
            }
            DrawTabOutline(dc, TTabFrame{t, FTabPosition});
            // The face is inset 3 pixels horizontally and 2 vertically, whichever side the band is
            // on.
            TRect face = InflateRect(r, -3, -2);
            DrawTab(i, face, active);
            if (active && Focused()) {
                TRect f = InflateRect(t, -3, -3);
                DrawFocusRect(dc, &f);
            }
        }
    }
    RestoreDC(dc, -1);
    if (FScrollNeeded) {
        bool vert = Vertical();
        TRect prev = ScrollButtonRect(false), next = ScrollButtonRect(true);
        // Prev is greyed at the first tab; next is greyed once the last tab is the first visible
        // one.
        UINT inactivePrev = FFirstVisible == 0 ? DFCS_INACTIVE : 0u;
        UINT inactiveNext = FFirstVisible >= n - 1 ? DFCS_INACTIVE : 0u;
        DrawFrameControl(dc, &prev, DFC_SCROLL, (vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactivePrev);
        DrawFrameControl(dc, &next, DFC_SCROLL, (vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactiveNext);
    }
}

void TCustomTabControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        TPoint p{x, y};
        // Scroll buttons are checked before the tabs, and only the left button acts.
        if (FScrollNeeded && ScrollButtonRect(false).Contains(p)) {
            ScrollTabs(-1);
        } else if (FScrollNeeded && ScrollButtonRect(true).Contains(p)) {
            ScrollTabs(1);
        } else {
            int i = IndexOfTabAt(x, y);
            if (i >= 0) {
                // Focus is taken only when the control can take it and is a tab stop.
                if (CanFocus() && GetTabStop() && !Focused()) SetFocus();
                SelectTab(i);
            }
        }
    }
    // The base runs for every button, so OnMouseDown still fires.
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomTabControl::MouseMove(TShiftState shift, int x, int y) {
    if (FHotTrack) {
        int i = IndexOfTabAt(x, y);
        // Repaints only when the hot tab actually changes.
        if (i != FHotIndex) {
            FHotIndex = i;
            Invalidate();
        }
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomTabControl::KeyDown(uint16_t& key, TShiftState shift) {
    // The base runs first; a handler that clears key there stops the navigation below.
    TCustomControl::KeyDown(key, shift);
    int n = FTabs->Count();
    // Any modifier disables arrow, Home and End navigation here.
    if (n == 0 || !shift.Empty()) return;
    switch (key) {
    case VK_LEFT:
    case VK_UP:
        if (FTabIndex > 0) SelectTab(FTabIndex - 1);
        // The key is consumed even when already at the end, so it does not move focus elsewhere.
        key = 0;
        break;
    case VK_RIGHT:
    case VK_DOWN:
        if (FTabIndex < n - 1) SelectTab(FTabIndex + 1);
        key = 0;
        break;
    case VK_HOME:
        SelectTab(0);
        key = 0;
        break;
    case VK_END:
        SelectTab(n - 1);
        key = 0;
        break;
    default: break;
    }
}

void TCustomTabControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // Asks the dialog manager to pass arrow keys to the control rather than use them for
    // navigation.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case CM_DIALOGKEY: {
        // Ctrl+Tab and Ctrl+Shift+Tab turn the pages while the focus is on the control or inside it.
        uint16_t key = static_cast<uint16_t>(m.WParam);
        TShiftState shift = KeyboardStateToShiftState();
        // Alt excludes the combination, and a control with a disabled parent chain ignores it.
        if (key == VK_TAB && shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && IsEnabledChain()) {
            TCustomForm* f = GetParentForm(this);
            TWinControl* focused = f ? f->FocusedControl() : nullptr;
            if (focused && (focused == this || ContainsControl(focused))) {
                CtrlTabTurn(!shift.Contains(ssShift));
                m.Result = 1;
                return;
            }
        }
        TCustomControl::Dispatch(m);
        return;
    }
    case CM_DIALOGCHAR:
        // Alt plus a tab's accelerator selects that tab.
        if (IsEnabledChain() && (m.LParam & AltKeyData)) {
            for (int i = 0; i < FTabs->Count(); ++i)
                if (IsAccel(static_cast<uint32_t>(m.WParam), FTabs->Get(i)) && TabEnabled(i)) {
                    // The first enabled match wins; the message is consumed even if that tab is
                    // already selected.
                    if (i != FTabIndex) SelectTab(i);
                    m.Result = 1;
                    return;
                }
        }
        TCustomControl::Dispatch(m);
        return;
    case CM_MOUSELEAVE:
        if (FHotIndex >= 0) {
            FHotIndex = -1;
            Invalidate();
        }
        TCustomControl::Dispatch(m);
        return;
    case CM_FONTCHANGED:
        // The layout is marked stale before the base handles the font, then realigned with the new
        // metrics.
        FLayoutValid = false;
        TCustomControl::Dispatch(m);
        Realign();
        return;
    case CM_ENTER:
    case CM_EXIT:
        TCustomControl::Dispatch(m);
        // Repaints to show or remove the focus rectangle.
        Invalidate();
        return;
    default: TCustomControl::Dispatch(m); return;
    }
}

// The published properties of tab and page controls, in the platform's order; a tab control also
// publishes its Tabs and TabIndex.
template <typename B>
void PublishTabControl(B& c, bool tabs) {
    // Shared by TTabControl and TPageControl; the flag adds Tabs and TabIndex only for the plain
    // tab control.
    Publish(c, {"Align", "Anchors", "BiDiMode", "Constraints", "DockSite", "DragCursor", "DragKind",
                "DragMode", "Enabled", "Font"});
    c.Property("HotTrack", &TCustomTabControl::GetHotTrack, &TCustomTabControl::SetHotTrack).Default(false);
    c.Property("Images", &TCustomTabControl::GetImages, &TCustomTabControl::SetImages);
    c.Property("MultiLine", &TCustomTabControl::GetMultiLine, &TCustomTabControl::SetMultiLine)
        .Default(false);
    c.Property("OwnerDraw", &TCustomTabControl::GetOwnerDraw, &TCustomTabControl::SetOwnerDraw)
        .Default(false);
    Publish(c, {"ParentBiDiMode", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("RaggedRight", &TCustomTabControl::GetRaggedRight, &TCustomTabControl::SetRaggedRight)
        .Default(false);
    c.Property("ScrollOpposite", &TCustomTabControl::GetScrollOpposite, &TCustomTabControl::SetScrollOpposite)
        .Default(false);
    Publish(c, {"ShowHint"});
    c.Property("Style", &TCustomTabControl::GetStyle, &TCustomTabControl::SetStyle).Default(tsTabs);
    c.Property("TabHeight", &TCustomTabControl::GetTabHeight, &TCustomTabControl::SetTabHeight).Default(0);
    Publish(c, {"TabOrder"});
    c.Property("TabPosition", &TCustomTabControl::GetTabPosition, &TCustomTabControl::SetTabPosition)
        .Default(tpTop);
    if (tabs) {
        c.Object("Tabs", &TCustomTabControl::GetTabs, &TCustomTabControl::SetTabs);
        c.Property("TabIndex", &TCustomTabControl::GetTabIndex, &TCustomTabControl::SetTabIndex).Default(-1);
    }
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Property("TabWidth", &TCustomTabControl::GetTabWidth, &TCustomTabControl::SetTabWidth).Default(0);
    Publish(c, {"UseDockManager", "Visible"});
    c.Event("OnChange", &TCustomTabControl::GetOnChange, &TCustomTabControl::SetOnChange);
    c.Event("OnChanging", &TCustomTabControl::GetOnChanging, &TCustomTabControl::SetOnChanging);
    Publish(c, {"OnContextPopup", "OnDockDrop", "OnDockOver", "OnDragDrop", "OnDragOver"});
    c.Event("OnDrawTab", &TCustomTabControl::GetOnDrawTab, &TCustomTabControl::SetOnDrawTab);
    Publish(c, {"OnEndDock", "OnEndDrag", "OnEnter", "OnExit"});
    c.Event("OnGetImageIndex", &TCustomTabControl::GetOnGetImageIndex,
            &TCustomTabControl::SetOnGetImageIndex);
    Publish(
        c, {"OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize", "OnStartDock", "OnStartDrag", "OnUnDock"});
}

QEL_IMPLEMENT_CLASS(TTabControl, [](auto& c) { PublishTabControl(c, true); })

// ---- TTabSheet
// -------------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TTabSheet, [](auto& c) {
    Publish(c, {"BorderWidth", "Caption", "DragMode", "Enabled", "Font"});
    // Sheet geometry is not stored, because the page control sets it from its display area.
    c.Property("Height", &TControl::GetHeight, &TControl::SetHeight).Stored(false);
    c.Property("Highlighted", &TTabSheet::GetHighlighted, &TTabSheet::SetHighlighted).Default(false);
    c.Property("ImageIndex", &TTabSheet::GetImageIndex, &TTabSheet::SetImageIndex).Default(-1);
    c.Property("Left", &TControl::GetLeft, &TControl::SetLeft).Stored(false);
    // Not stored; page order follows the order in which the children are streamed.
    c.Property("PageIndex", &TTabSheet::GetPageIndex, &TTabSheet::SetPageIndex).Stored(false);
    Publish(c, {"ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
    c.Property("TabVisible", &TTabSheet::GetTabVisible, &TTabSheet::SetTabVisible).Default(true);
    c.Property("Top", &TControl::GetTop, &TControl::SetTop).Stored(false);
    c.Property("Width", &TControl::GetWidth, &TControl::SetWidth).Stored(false);
    Publish(c, {"OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit"});
    c.Event("OnHide", &TTabSheet::GetOnHide, &TTabSheet::SetOnHide);
    Publish(c, {"OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize"});
    c.Event("OnShow", &TTabSheet::GetOnShow, &TTabSheet::SetOnShow);
    Publish(c, {"OnStartDrag"});
})

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
    FControlStyle = {csAcceptsControls, csOpaque, csClickEvents};
    FColor = clBtnFace;
    FParentColor = false;
    // Sheets start hidden; the page control shows only the active one.
    FVisible = false;
    DoSetBounds(0, 0, 100, 100);
}

TTabSheet::~TTabSheet() {
    // Detaches from the page control, which picks another active page if needed.
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetParent(TWinControl* parent) {
    // A sheet placed on a page control (by code or a form file) becomes one of its pages.
    if (auto* pc = dynamic_cast<TPageControl*>(parent); pc && pc != FPageControl) {
        SetPageControl(pc);
        return;
    }
    // Clearing the parent also detaches the sheet from its page control.
    if (!parent && FPageControl) {
        SetPageControl(nullptr);
        return;
    }
    TCustomControl::SetParent(parent);
}

void TTabSheet::ReadState(TReader* reader) {
    TCustomControl::ReadState(reader);
}

void TTabSheet::SetPageControl(TPageControl* v) {
    if (v == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    // Order: leave the old control, reparent, then register; InsertPage sizes the sheet to the new
    // display area.
    TCustomControl::SetParent(v);
    if (v) v->InsertPage(this);
}

int TTabSheet::GetPageIndex() const {
    if (!FPageControl) return -1;
    auto& pages = FPageControl->FPages;
    auto it = std::find(pages.begin(), pages.end(), this);
    // This is the position in FPages, which counts sheets whose tab is hidden.
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

void TTabSheet::SetPageIndex(int v) {
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    int cur = GetPageIndex();
    // Example: with 3 pages, 9 becomes 2.
    v = std::clamp(v, 0, static_cast<int>(pages.size()) - 1);
    if (cur < 0 || v == cur) return;
    pages.erase(pages.begin() + cur);
    pages.insert(pages.begin() + v, this);
    // Tab order follows page order, so the tab list is rebuilt.
    FPageControl->UpdateTabsFromPages();
}

int TTabSheet::TabIndex() const {
    // Counts only sheets with a visible tab. Example: A (visible), B (hidden), C gives C index 1.
    if (!FPageControl || !FTabVisible) return -1;
    int index = 0;
    for (TTabSheet* p : FPageControl->FPages) {
        if (p == this) return index;
        if (p->FTabVisible) ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool v) {
    if (v == FTabVisible) return;
    FTabVisible = v;
    if (FPageControl) FPageControl->UpdateTabsFromPages();
}

void TTabSheet::SetImageIndex(int v) {
    if (v == FImageIndex) return;
    FImageIndex = v;
    // An image changes the tab's length, so the layout is redone.
    if (FPageControl) FPageControl->InvalidateLayout();
}

void TTabSheet::SetHighlighted(bool v) {
    if (v == FHighlighted) return;
    FHighlighted = v;
    if (FPageControl) FPageControl->Invalidate();
}

void TTabSheet::DoShow() {
    FOnShow(this);
}

void TTabSheet::DoHide() {
    FOnHide(this);
}

void TTabSheet::Paint() {
    HDC dc = Canvas()->GetHandle();
    FillColor(dc, GetClientRect(), GetColor());
}

void TTabSheet::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED:
        TCustomControl::Dispatch(m);
        // A caption change rebuilds the tab captions.
        if (FPageControl) FPageControl->UpdateTabsFromPages();
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::Dispatch(m);
        // The tab's greyed state depends on the sheet being enabled.
        if (FPageControl) FPageControl->Invalidate();
        return;
    default: TCustomControl::Dispatch(m); return;
    }
}

// ---- TPageControl
// ----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TPageControl, [](auto& c) {
    c.Property("ActivePage", &TPageControl::GetActivePage, &TPageControl::SetActivePage);
    PublishTabControl(c, false);
})

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {
    FControlStyle.Exclude(csAcceptsControls);
}

TPageControl::~TPageControl() {
    // Clears the back pointers, so sheets destroyed later do not call RemovePage on this control.
    for (TTabSheet* p : FPages) p->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
    // An out-of-range index throws EListError.
    if (index < 0 || index >= PageCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FPages[static_cast<size_t>(index)];
}

void TPageControl::InsertPage(TTabSheet* page) {
    FPages.push_back(page);
    page->FPageControl = this;
    // The sheet is sized to the display area as soon as it joins.
    page->SetBoundsRect(DisplayRect());
    UpdateTabsFromPages();
    // The first page of a control built in code shows at once (form files name their ActivePage).
    if (!FActivePage && !ComponentState().Contains(csLoading) &&
        !page->ComponentState().Contains(csLoading) && page->FTabVisible)
        ChangeActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    TTabSheet* next = nullptr;
    // The next page is chosen before erasing: forward, among visible tabs. A lone page finds
    // itself, which means none.
    if (page == FActivePage && !ComponentState().Contains(csDestroying)) {
        next = FindNextPage(page, true, true);
        if (next == page) next = nullptr;
    }
    FPages.erase(it);
    page->FPageControl = nullptr;
    if (page == FActivePage) {
        FActivePage = nullptr;
        // With FActivePage already null, ChangeActivePage has no old page to hide or to send
        // OnHide.
        if (!ComponentState().Contains(csDestroying)) ChangeActivePage(next);
    }
    if (!ComponentState().Contains(csDestroying)) UpdateTabsFromPages();
}

void TPageControl::UpdateTabsFromPages() {
    // Skipped while destroying, since the pages are going away too.
    if (ComponentState().Contains(csDestroying)) return;
    // FUpdatingTabs keeps TabsChange from clamping the index while the list is cleared.
    FUpdatingTabs = true;
    FTabs->BeginUpdate();
    FTabs->Clear();
    for (TTabSheet* p : FPages)
        if (p->FTabVisible) FTabs->AddObject(p->GetCaption(), p);
    FTabs->EndUpdate();
    FUpdatingTabs = false;
    // The index comes from the active page's entry; an active page whose tab is hidden gives -1.
    FTabIndex = FActivePage ? FTabs->IndexOfObject(FActivePage) : -1;
    // An offset beyond the new count resets to 0 rather than being clamped.
    if (FFirstVisible >= FTabs->Count()) FFirstVisible = 0;
    InvalidateLayout();
}

// Overridden to do nothing; the page control manages its own tabs.
void TPageControl::TabsChanged() {}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
    int n = PageCount();
    if (n == 0) return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), current);
    int start = it == FPages.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - FPages.begin());
    for (int step = 1; step <= n; ++step) {
        int i = ((start + (goForward ? step : -step)) % n + n) % n;
        TTabSheet* p = FPages[static_cast<size_t>(i)];
        // With checkTabVisible false, the next page in order is returned, whatever its tab.
        if (!checkTabVisible || p->FTabVisible) return p;
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
    TTabSheet* page = FindNextPage(FActivePage, goForward, checkTabVisible);
    // Nothing happens when no other page qualifies.
    if (!page || page == FActivePage) return;
    if (!CanChange()) return;
    ChangeActivePage(page);
    // Calls the base Change, because the page is already switched.
    TCustomTabControl::Change();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A page belonging to another control is ignored.
    if (page && page->FPageControl != this) return;
    ChangeActivePage(page);
}

int TPageControl::GetActivePageIndex() const {
    return FActivePage ? FActivePage->GetPageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int v) {
    // An out-of-range index passes nullptr, which hides the active page.
    SetActivePage(v >= 0 && v < PageCount() ? FPages[static_cast<size_t>(v)] : nullptr);
}

void TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == FActivePage) return;
    TCustomForm* form = GetParentForm(this);
    TWinControl* focused = form ? form->FocusedControl() : nullptr;
    // Worked out before switching, while the old page is still active.
    bool focusInOld =
        FActivePage && focused && (focused == FActivePage || FActivePage->ContainsControl(focused));
    TTabSheet* old = FActivePage;
    FActivePage = page;
    if (page) {
        // The new page is shown and raised before the old one is hidden, so focus has somewhere to
        // go.
        page->SetBoundsRect(DisplayRect());
        page->SetVisible(true);
        page->BringToFront();
    }
    FTabIndex = page ? FTabs->IndexOfObject(page) : -1;
    // Scrolls back so the new tab is not left of the visible tabs.
    if (page && FTabIndex >= 0 && !FMultiLine && FTabIndex < FFirstVisible) FFirstVisible = FTabIndex;
    if (old) {
        if (focusInOld) {
            // The focus leaves the hidden page: into the new page, or onto the tabs.
            TWinControl* next = page ? page->FindNextControl(nullptr, true, true, false) : nullptr;
            if (next && next->CanFocus())
                next->SetFocus();
            else if (CanFocus())
                SetFocus();
        }
        old->SetVisible(false);
    }
    InvalidateLayout();
    // OnHide and OnShow fire only after visibility and layout have changed.
    if (old) old->DoHide();
    if (page) page->DoShow();
}

void TPageControl::Change() {
    // Reached from SelectTab after SetTabIndex, so the page follows the already chosen tab.
    if (FTabIndex >= 0 && FTabIndex < FTabs->Count())
        ChangeActivePage(dynamic_cast<TTabSheet*>(FTabs->Objects(FTabIndex)));
    TCustomTabControl::Change();
}

bool TPageControl::TabEnabled(int index) const {
    auto* sheet =
        index >= 0 && index < FTabs->Count() ? dynamic_cast<TTabSheet*>(FTabs->Objects(index)) : nullptr;
    // A tab with no sheet behind it counts as enabled.
    return !sheet || sheet->GetEnabled();
}

int TPageControl::GetImageIndex(int tabIndex) {
    auto* sheet = tabIndex >= 0 && tabIndex < FTabs->Count()
                      ? dynamic_cast<TTabSheet*>(FTabs->Objects(tabIndex))
                      : nullptr;
    // The sheet's ImageIndex is the default; OnGetImageIndex may replace it.
    int index = sheet ? sheet->FImageIndex : tabIndex;
    FOnGetImageIndex(this, tabIndex, index);
    return index;
}

void TPageControl::DrawTab(int index, const TRect& rect, bool active) {
    auto* sheet =
        index >= 0 && index < FTabs->Count() ? dynamic_cast<TTabSheet*>(FTabs->Objects(index)) : nullptr;
    // A highlighted sheet's tab gets a light background, slightly larger than the face, unless
    // owner drawing is in use.
    if (sheet && sheet->FHighlighted && !(FOwnerDraw && FOnDrawTab)) {
        TRect r = InflateRect(rect, 1, 1);
        FillColor(Canvas()->GetHandle(), r, cl3DLight);
    }
    TCustomTabControl::DrawTab(index, rect, active);
}

void TPageControl::ShowControl(TControl* control) {
    // Showing a control on a hidden page shows the page.
    for (TControl* c = control; c; c = c->GetParent())
        if (auto* sheet = dynamic_cast<TTabSheet*>(c); sheet && sheet->FPageControl == this) {
            SetActivePage(sheet);
            break;
        }
    TCustomTabControl::ShowControl(control);
}

void TPageControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Pages in page order, then any other control.
    for (TTabSheet* p : FPages) proc(p);
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Pages already reported are skipped; other controls are reported only when owned by root.
        if (dynamic_cast<TTabSheet*>(c) && std::find(FPages.begin(), FPages.end(), c) != FPages.end())
            continue;
        if (c->GetOwner() == root) proc(c);
    }
}

void TPageControl::Loaded() {
    TCustomTabControl::Loaded();
    UpdateTabsFromPages();
    // If the form file named no ActivePage, the first page with a visible tab becomes active.
    if (!FActivePage)
        if (TTabSheet* first = FindNextPage(nullptr, true, true)) ChangeActivePage(first);
    // Every other page is hidden after loading.
    for (TTabSheet* p : FPages) p->SetVisible(p == FActivePage);
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
    TCustomTabControl::Notification(component, operation);
}

void TPageControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        TCustomTabControl::Dispatch(m);
        FLayoutValid = false;
        // Every sheet is resized, not only the active one.
        for (TTabSheet* p : FPages) p->SetBoundsRect(DisplayRect());
        return;
    default: TCustomTabControl::Dispatch(m); return;
    }
}

// ---- TTabPage and TTabbedNotebook
// ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TTabPage, [](auto& c) {
    Publish(c, {"Caption"});
    // Page geometry is not stored; the notebook sets it.
    c.Property("Height", &TControl::GetHeight, &TControl::SetHeight).Stored(false);
    c.Property("HelpContext", &TControl::GetHelpContext, &TControl::SetHelpContext).Default(0);
    c.Property("Left", &TControl::GetLeft, &TControl::SetLeft).Stored(false);
    c.Property("Top", &TControl::GetTop, &TControl::SetTop).Stored(false);
    c.Property("Width", &TControl::GetWidth, &TControl::SetWidth).Stored(false);
})

TTabPage::TTabPage(TComponent* owner) : TCustomControl(owner) {
    FControlStyle = {csAcceptsControls, csOpaque};
    FColor = clBtnFace;
    FParentColor = false;
    // Pages start hidden; ShowActive shows the selected one.
    FVisible = false;
    DoSetBounds(0, 0, 100, 100);
}

TTabPage::~TTabPage() {
    if (FNotebook) FNotebook->RemovePage(this);
}

void TTabPage::SetParent(TWinControl* parent) {
    auto* nb = dynamic_cast<TTabbedNotebook*>(parent);
    // Leaves the old notebook before reparenting, and joins the new one afterwards.
    if (FNotebook && nb != FNotebook) FNotebook->RemovePage(this);
    TCustomControl::SetParent(parent);
    if (nb && nb != FNotebook) nb->AddPage(this);
}

void TTabPage::ReadState(TReader* reader) {
    TCustomControl::ReadState(reader);
}

void TTabPage::Dispatch(TMessage& m) {
    if (m.Msg == CM_TEXTCHANGED && FNotebook) {
        TCustomControl::Dispatch(m);
        // A caption change rewrites the notebook's strings and tabs.
        FNotebook->SyncFromPages();
        return;
    }
    TCustomControl::Dispatch(m);
}

QEL_IMPLEMENT_CLASS(TTabbedNotebook, [](auto& c) {
    // Not stored; PageIndex, stored with default 0, carries the selection.
    c.Property("ActivePage", &TTabbedNotebook::GetActivePage, &TTabbedNotebook::SetActivePage).Stored(false);
    Publish(c, {"Align", "Anchors", "Constraints", "Enabled", "Font"});
    c.Property("PageIndex", &TTabbedNotebook::GetPageIndex, &TTabbedNotebook::SetPageIndex).Default(0);
    Publish(c, {"ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Object("TabFont", &TTabbedNotebook::GetTabFont, &TTabbedNotebook::SetTabFont);
    c.Property("TabsPerRow", &TTabbedNotebook::GetTabsPerRow, &TTabbedNotebook::SetTabsPerRow).Default(3);
    Publish(c, {"Visible"});
    c.Event("OnChange", &TTabbedNotebook::GetOnPageChange, &TTabbedNotebook::SetOnPageChange);
    Publish(c, {"OnClick", "OnEnter", "OnExit"});
})

TTabbedNotebook::TTabbedNotebook(TComponent* owner) : TCustomTabControl(owner) {
    FControlStyle.Exclude(csAcceptsControls);
    // Notebook tabs always wrap into rows.
    FMultiLine = true;
    FPages = std::make_unique<TStringList>();
    FPages->OnChange = TNotifyEvent(this, &TTabbedNotebook::PagesChange);
    FTabFont = std::make_unique<TFont>();
    FTabFont->SetName("MS Sans Serif");
    FTabFont->SetSize(8);
    // A tab font change relayouts, because tab lengths and row height depend on it.
    FTabFont->SetOnChange(TNotifyEvent([this](TObject*) { InvalidateLayout(); }));
}

TTabbedNotebook::~TTabbedNotebook() {
    // Handler and back pointers are cleared, so pages destroyed later do not call back into this
    // notebook.
    FPages->OnChange = TNotifyEvent();
    for (TTabPage* p : FPageList) p->FNotebook = nullptr;
    FPageList.clear();
}

TTabPage* TTabbedNotebook::Page(int index) const {
    if (index < 0 || index >= PageCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FPageList[static_cast<size_t>(index)];
}

void TTabbedNotebook::AddPage(TTabPage* page) {
    FPageList.push_back(page);
    page->FNotebook = this;
    page->SetBoundsRect(DisplayRect());
    SyncFromPages();
    // The first page added in code becomes selected; while loading, Loaded decides.
    if (FTabIndex < 0 && !ComponentState().Contains(csLoading)) SetPageIndex(0);
}

void TTabbedNotebook::RemovePage(TTabPage* page) {
    auto it = std::find(FPageList.begin(), FPageList.end(), page);
    if (it == FPageList.end()) return;
    int index = static_cast<int>(it - FPageList.begin());
    FPageList.erase(it);
    page->FNotebook = nullptr;
    // While destroying, only the bookkeeping above is done.
    if (ComponentState().Contains(csDestroying)) return;
    // Removing the selected page or one before it moves the selection back one, but not below 0.
    // Example: selected 2, removing 1 or 2 gives 1.
    if (FTabIndex >= index && FTabIndex > 0) --FTabIndex;
    if (FTabIndex >= PageCount()) FTabIndex = PageCount() - 1;
    SyncFromPages();
    ShowActive();
}

void TTabbedNotebook::SyncFromPages() {
    // FBuilding is set while PagesChange rebuilds the pages; it calls this once after it finishes.
    if (ComponentState().Contains(csDestroying) || FBuilding) return;
    // FSyncing keeps PagesChange from rebuilding the pages from this edit of the strings.
    FSyncing = true;
    FPages->BeginUpdate();
    FPages->Clear();
    for (TTabPage* p : FPageList) FPages->AddObject(p->GetCaption(), p);
    FPages->EndUpdate();
    // FUpdatingTabs keeps TabsChange from clamping while the tabs are copied.
    FUpdatingTabs = true;
    FTabs->Assign(FPages.get());
    FUpdatingTabs = false;
    FSyncing = false;
    InvalidateLayout();
}

void TTabbedNotebook::PagesChange(TObject*) {
    if (FSyncing) return;
    // Strings edited from code: pages follow them (new pages for added strings, renamed ones keep
    // their controls, pages without a string go).
    std::vector<std::string> wanted;
    for (int i = 0; i < FPages->Count(); ++i) wanted.push_back(FPages->Get(i));
    int want = static_cast<int>(wanted.size());
    FBuilding = true;
    try {
        while (PageCount() > want) delete FPageList.back();
        for (int i = 0; i < want; ++i) {
            TTabPage* p;
            if (i < PageCount()) {
                p = FPageList[static_cast<size_t>(i)];
            } else {
                // Parenting a new page to this notebook calls AddPage.
                p = new TTabPage(this);
                p->SetParent(this);
            }
            // Pages kept by position are only renamed, so their controls stay.
            p->SetCaption(wanted[static_cast<size_t>(i)]);
        }
    } catch (...) {
        // FBuilding is reset on failure, so later syncs are not blocked.
        FBuilding = false;
        throw;
    }
    FBuilding = false;
    SyncFromPages();
    if (FTabIndex >= PageCount()) FTabIndex = PageCount() - 1;
    // A notebook with pages always ends up with one selected.
    if (FTabIndex < 0 && PageCount() > 0) FTabIndex = 0;
    ShowActive();
}

void TTabbedNotebook::SetPages(TStrings* v) {
    // Assign fires OnChange, and PagesChange then rebuilds the pages.
    FPages->Assign(v);
}

void TTabbedNotebook::SetPageIndex(int v) {
    // A form file names the page before its pages are read: Loaded checks it.
    if (ComponentState().Contains(csLoading)) {
        FTabIndex = v;
        return;
    }
    // Out-of-range values are ignored; the selection stays unchanged.
    if (v < 0 || v >= PageCount()) return;
    FTabIndex = v;
    ShowActive();
    InvalidateLayout();
}

std::string TTabbedNotebook::GetActivePage() const {
    return FTabIndex >= 0 && FTabIndex < PageCount() ? FPageList[static_cast<size_t>(FTabIndex)]->GetCaption()
                                                     : std::string();
}

void TTabbedNotebook::SetActivePage(const std::string& v) {
    int i = GetIndexForPage(v);
    if (i >= 0) SetPageIndex(i);
}

int TTabbedNotebook::GetIndexForPage(const std::string& caption) const {
    for (int i = 0; i < PageCount(); ++i)
        if (SameText(FPageList[static_cast<size_t>(i)]->GetCaption(), caption)) return i;
    return -1;
}

void TTabbedNotebook::SetTabsPerRow(int v) {
    // At least one tab per row.
    v = std::max(1, v);
    if (v == FTabsPerRow) return;
    FTabsPerRow = v;
    InvalidateLayout();
}

void TTabbedNotebook::ShowActive() {
    for (int i = 0; i < PageCount(); ++i) {
        TTabPage* p = FPageList[static_cast<size_t>(i)];
        // The selected page is shown and raised first; all the others are hidden afterwards.
        if (i == FTabIndex) {
            p->SetBoundsRect(DisplayRect());
            p->SetVisible(true);
            p->BringToFront();
        }
    }
    for (int i = 0; i < PageCount(); ++i)
        if (i != FTabIndex) FPageList[static_cast<size_t>(i)]->SetVisible(false);
}

bool TTabbedNotebook::CanChange() {
    bool allow = true;
    // The handler receives the tab about to be selected and may veto the change.
    FOnPageChange(this, FPendingTab, allow);
    return allow;
}

void TTabbedNotebook::Change() {
    ShowActive();
    // Shows the new page, then fires Click for OnClick.
    Click();
}

void TTabbedNotebook::TabsChanged() {}

int TTabbedNotebook::FixedTabLength(int available) {
    // A fixed share of the band per tab.
    return std::max(1, available / std::max(1, FTabsPerRow));
}

void TTabbedNotebook::Loaded() {
    TCustomTabControl::Loaded();
    SyncFromPages();
    // After loading, a notebook with pages selects page 0 if the stored index is invalid.
    if (FTabIndex < 0 || FTabIndex >= PageCount()) FTabIndex = PageCount() > 0 ? 0 : -1;
    ShowActive();
}

void TTabbedNotebook::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Only the pages are streamed as children.
    for (TTabPage* p : FPageList) proc(p);
}

void TTabbedNotebook::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN: {
        // OnChange learns the tab that is about to be selected.
        FPendingTab = IndexOfTabAt(LParamX(m.LParam), LParamY(m.LParam));
        TCustomTabControl::Dispatch(m);
        return;
    }
    case WM_KEYDOWN:
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR: {
        // The tab a key would select: computed by the base; record the neighbours for OnChange.
        uint16_t key = static_cast<uint16_t>(m.WParam);
        int n = PageCount();
        TShiftState shift = KeyboardStateToShiftState();
        if (m.Msg == CM_DIALOGKEY && key == VK_TAB && n)
            FPendingTab = ((FTabIndex + (shift.Contains(ssShift) ? -1 : 1)) % n + n) % n;
        else if (m.Msg == WM_KEYDOWN && (key == VK_LEFT || key == VK_UP))
            FPendingTab = FTabIndex - 1;
        else if (m.Msg == WM_KEYDOWN && (key == VK_RIGHT || key == VK_DOWN))
            FPendingTab = FTabIndex + 1;
        else if (m.Msg == WM_KEYDOWN && key == VK_HOME)
            FPendingTab = 0;
        else if (m.Msg == WM_KEYDOWN && key == VK_END)
            FPendingTab = n - 1;
        else if (m.Msg == CM_DIALOGCHAR)
            for (int i = 0; i < n; ++i)
                if (IsAccel(static_cast<uint32_t>(m.WParam), FTabs->Get(i))) FPendingTab = i;
        // The base performs the selection; the pending tab is only for OnChange.
        TCustomTabControl::Dispatch(m);
        return;
    }
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        TCustomTabControl::Dispatch(m);
        FLayoutValid = false;
        if (FTabIndex >= 0 && FTabIndex < PageCount())
            FPageList[static_cast<size_t>(FTabIndex)]->SetBoundsRect(DisplayRect());
        return;
    default: TCustomTabControl::Dispatch(m); return;
    }
}

} // namespace qel
