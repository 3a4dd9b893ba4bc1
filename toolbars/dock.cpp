// The dock: membership of tool windows, row arrangement, bound lines and the tiled background.
#include "toolbars/dock.h"

#include <algorithm>
#include <map>

#include "platform/controls/publish.h"

namespace qel {

namespace {

// Raises a counter for the lifetime of the guard, so every exit path (errors included) releases it.
class TCounterGuard {
public:
    explicit TCounterGuard(int& counter) : FCounter(counter) { ++FCounter; }
    ~TCounterGuard() { --FCounter; }
    // Copying is deleted so each guard undoes its increment exactly once; the guard holds a
    // reference, so it must not outlive the counter it raises.
    TCounterGuard(const TCounterGuard&) = delete;
    TCounterGuard& operator=(const TCounterGuard&) = delete;

private:
    int& FCounter;
};

} // namespace

// Registers the published properties, object, events and defaults; Publish exposes inherited
// members by name instead of through accessors.
QEL_IMPLEMENT_CLASS(TqelDock, [](auto& c) {
    using D = TqelDock;
    c.Property("AllowDrag", &D::GetAllowDrag, &D::SetAllowDrag).Default(true);
    c.Object("Background", &D::GetBackground, &D::SetBackground);
    c.Property("BackgroundOnToolbars", &D::GetBackgroundOnToolbars, &D::SetBackgroundOnToolbars)
        .Default(true);
    c.Property("BackgroundTransparent", &D::GetBackgroundTransparent, &D::SetBackgroundTransparent)
        .Default(false);
    c.Property("BoundLines", &D::GetBoundLines, &D::SetBoundLines).Default(TqelDockBoundLines{});
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Default(clBtnFace);
    c.Property("FixAlign", &D::GetFixAlign, &D::SetFixAlign).Default(false);
    c.Property("LimitToOneRow", &D::GetLimitToOneRow, &D::SetLimitToOneRow).Default(false);
    Publish(c, {"PopupMenu"});
    c.Property("Position", &D::GetPosition, &D::SetPosition).Default(qdpTop);
    Publish(c, {"Visible"});
    c.Event("OnInsertRemoveBar", &D::GetOnInsertRemoveBar, &D::SetOnInsertRemoveBar);
    c.Event("OnRequestDock", &D::GetOnRequestDock, &D::SetOnRequestDock);
    Publish(c, {"OnResize"});
})

TqelDock::TqelDock(TComponent* owner) : TCustomControl(owner), FBackground(std::make_unique<TBitmap>()) {
    // csAcceptsControls lets tool windows be parented here.
    FControlStyle = {csAcceptsControls};
    FParentColor = false;
    FColor = clBtnFace;
    // Routes every change of the bitmap to BackgroundChanged, so a bitmap edited in place also
    // rebuilds the transparent copy and repaints the dock and its shown windows.
    FBackground->SetOnChange(TNotifyEvent(this, &TqelDock::BackgroundChanged));
    SetAlign(alTop);
    // The height of 0 is only a start: ArrangeRows sets the thickness from the rows, or to 9, 1 or
    // 0 while no window shows.
    SetBounds(0, 0, 150, 0);
}

TqelDock::~TqelDock() {
    // Detached first, so nothing done to the bitmap from here on reaches BackgroundChanged on a
    // dock being torn down.
    FBackground->SetOnChange({});
    // Windows that remember this dock forget it; those still docked here go with their parent.
    for (TqelCustomToolWindow* w : std::vector<TqelCustomToolWindow*>(FWindowList)) {
        if (w->FLastDock == this) w->FLastDock = nullptr;
        if (w->FDefaultDock == this) w->FDefaultDock = nullptr;
    }
    // Windows still docked here are destroyed with the dock's children after this part of the dock is
    // gone: they must not call back into it.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* w = dynamic_cast<TqelCustomToolWindow*>(Controls(i)); w && w->FDockedTo == this) {
            // With FDockedTo null the window no longer counts as shown here or as docked for
            // ArrangeRows.
            w->FDockedTo = nullptr;
            if (w->FLastDock == this) w->FLastDock = nullptr;
        }
    // With both lists empty, later remove notifications from the children find nothing to erase
    // and start no arrangement.
    FWindowList.clear();
    FShownList.clear();
}

void TqelDock::SetPosition(TqelDockPosition value) {
    if (value == FPosition) return;
    // Only an empty dock may change side.
    if (ControlCount() > 0)
        throw EInvalidOperation("Cannot change position of a TqelDock if it already contains controls");
    FPosition = value;
    // Indexed by the enum's order (qdpTop, qdpBottom, qdpLeft, qdpRight), so qdpLeft (2) maps to
    // alLeft.
    static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
    SetAlign(aligns[value]);
    ArrangeRows();
}

int TqelDock::DockType() const {
    return FPosition == qdpTop || FPosition == qdpBottom ? qdtHorizontal : qdtVertical;
}

void TqelDock::SetAllowDrag(bool value) {
    if (value == FAllowDrag) return;
    FAllowDrag = value;
    // The drag handles come or go: every docked window changes its frame.
    for (TqelCustomToolWindow* w : FWindowList)
        if (w->FDockedTo == this) {
            // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again, so the window recomputes
            // its frame with or without the handle; no handle means no frame to refresh yet.
            if (w->HandleAllocated())
                SetWindowPos(w->GetHandle(), nullptr, 0, 0, 0, 0,
                             SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            // The frame size changed, so the outer size is refitted before the rows are laid out
            // once for all windows.
            w->FitToContents();
        }
    ArrangeRows();
}

void TqelDock::SetBackground(TBitmap* value) {
    FBackground->Assign(value);
}

void TqelDock::BackgroundChanged(TObject*) {
    // The copy is rebuilt before invalidating, so the repaint already uses the new pixels.
    RebuildBackgroundCopy();
    Invalidate();
    // Shown windows may paint the dock's background behind them, so they repaint too.
    for (TqelCustomToolWindow* w : FShownList) w->Invalidate();
}

void TqelDock::SetBackgroundOnToolbars(bool value) {
    if (value == FBackgroundOnToolbars) return;
    FBackgroundOnToolbars = value;
    // Only the windows are invalidated; the flag does not change the dock's own painting.
    for (TqelCustomToolWindow* w : FShownList) w->Invalidate();
}

void TqelDock::SetBackgroundTransparent(bool value) {
    if (value == FBackgroundTransparent) return;
    FBackgroundTransparent = value;
    // Transparency changes which bitmap DrawBackground uses, so it takes the same
    // rebuild-and-repaint path as a new bitmap.
    BackgroundChanged(this);
}

void TqelDock::SetBoundLines(TqelDockBoundLines value) {
    if (value == FBoundLines) return;
    FBoundLines = value;
    // Counts lines per axis: {qblLeft, qblTop} gives FEdgeWidth 1 and FEdgeHeight 1; these shrink
    // AvailableLength and add to the dock's thickness.
    FEdgeWidth = (value.Contains(qblLeft) ? 1 : 0) + (value.Contains(qblRight) ? 1 : 0);
    FEdgeHeight = (value.Contains(qblTop) ? 1 : 0) + (value.Contains(qblBottom) ? 1 : 0);
    // Resends WM_NCCALCSIZE, where NonClientInsets reserves one pixel per line.
    if (HandleAllocated())
        SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ArrangeRows();
}

void TqelDock::SetFixAlign(bool value) {
    if (value == FFixAlign) return;
    FFixAlign = value;
    ArrangeRows();
}

void TqelDock::SetLimitToOneRow(bool value) {
    if (value == FLimitToOneRow) return;
    FLimitToOneRow = value;
    ArrangeRows();
}

void TqelDock::SetParent(TWinControl* parent) {
    if (parent && (dynamic_cast<TqelCustomToolWindow*>(parent) || dynamic_cast<TqelDock*>(parent)))
        throw EInvalidOperation(
            "A TqelDock control cannot be placed inside a tool window or another TqelDock");
    // Any level above counts too: a dock inside a panel inside a tool window is still inside it.
    for (TWinControl* p = parent; p; p = p->GetParent())
        if (dynamic_cast<TqelCustomToolWindow*>(p))
            throw EInvalidOperation(
                "A TqelDock control cannot be placed inside a tool window or another TqelDock");
    // Reached only when the direct parent is not a dock and no ancestor is a tool window.
    inherited::SetParent(parent);
}

void TqelDock::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    // Keeps the dock's painting from drawing over its docked child windows.
    params.Style |= WS_CLIPCHILDREN;
}

TRect TqelDock::NonClientInsets() const {
    return {FBoundLines.Contains(qblLeft) ? 1 : 0, FBoundLines.Contains(qblTop) ? 1 : 0,
            FBoundLines.Contains(qblRight) ? 1 : 0, FBoundLines.Contains(qblBottom) ? 1 : 0};
}

void TqelDock::Loaded() {
    inherited::Loaded();
    // ArrangeRows only sets FArrangePending while csLoading is set, so the layout is done here
    // once loading ends.
    ArrangeRows();
}

void TqelDock::AlignControls(TControl*, TRect&) {
    // The platform's alignment of children is replaced by the row arrangement; the rectangle is
    // not used.
    ArrangeRows();
}

void TqelDock::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove) return;
    // Compared by address: a window being destroyed is no longer a tool window by its dynamic type.
    auto same = [component](TqelCustomToolWindow* w) { return static_cast<TComponent*>(w) == component; };
    // Removal needs no rearrangement unless the window was shown; a dock being destroyed never
    // rearranges.
    std::erase_if(FWindowList, same);
    if (std::erase_if(FShownList, same) && !IsDestroying()) ArrangeRows();
}

void TqelDock::SuspendArrange() {
    // Nests: each SuspendArrange needs its own ResumeArrange.
    ++FArrangeLock;
}

void TqelDock::ResumeArrange() {
    // An unmatched resume leaves the lock at 0 instead of going negative.
    if (FArrangeLock > 0) --FArrangeLock;
    // Only the outermost resume runs the arrangement that was deferred meanwhile.
    if (FArrangeLock == 0 && FArrangePending) ArrangeRows();
}

bool TqelDock::CountsAsShown(TqelCustomToolWindow* w) const {
    // At design time hidden windows still count, so they stay in place and selectable.
    return w->FDockedTo == this && (w->GetVisible() || ComponentState().Contains(csDesigning));
}

void TqelDock::UpdateMembership(TqelCustomToolWindow* window, bool inserting, bool leaving) {
    auto it = std::find(FWindowList.begin(), FWindowList.end(), window);
    // A window already listed is not added twice; FreeNotification makes its destruction reach
    // Notification, which drops it from both lists.
    if (inserting && it == FWindowList.end()) {
        FWindowList.push_back(window);
        window->FreeNotification(this);
    } else if (!inserting && it != FWindowList.end()) {
        FWindowList.erase(it);
    }
    // Removing or leaving forces the window out of the shown list, whatever its visibility.
    UpdateShown(window, leaving || !inserting);
}

void TqelDock::UpdateShown(TqelCustomToolWindow* window, bool leaving) {
    const bool belongs = !leaving && CountsAsShown(window);
    auto it = std::find(FShownList.begin(), FShownList.end(), window);
    const bool was = it != FShownList.end();
    // No change means no arrangement and no OnInsertRemoveBar.
    if (belongs == was) return;
    if (belongs)
        FShownList.push_back(window);
    else
        FShownList.erase(it);
    ArrangeRows();
    // The event fires after the layout, with `belongs` true when the window was added.
    FOnInsertRemoveBar(this, belongs, window);
}

int TqelDock::AvailableLength() const {
    // A top dock 150 wide with left and right lines gives 148; never below 0.
    return DockType() == qdtHorizontal ? std::max(0, FWidth - FEdgeWidth)
                                       : std::max(0, FHeight - FEdgeHeight);
}

void TqelDock::SortLists() {
    auto less = [](TqelCustomToolWindow* a, TqelCustomToolWindow* b) {
        // Row first, then position; stable_sort keeps equal keys in list order.
        if (a->FDockRow != b->FDockRow) return a->FDockRow < b->FDockRow;
        return a->FDockPos < b->FDockPos;
    };
    std::stable_sort(FWindowList.begin(), FWindowList.end(), less);
    std::stable_sort(FShownList.begin(), FShownList.end(), less);
}

void TqelDock::ArrangeRows(bool writeBack) {
    // The write-back request survives a deferred call and is cleared only when an arrangement
    // really runs.
    if (writeBack) FWriteBackPending = true;
    if (FArrangeLock > 0 || ComponentState().Contains(csLoading) || IsDestroying()) {
        FArrangePending = true;
        return;
    }
    {
        // While held, ArrangeRows calls raised by the SetBounds calls below only mark pending; the
        // flag is cleared at the end, so this pass absorbs them.
        TCounterGuard lock(FArrangeLock);
        const bool designing = ComponentState().Contains(csDesigning);
        if (!designing && FParent) BringToFront();
        const int type = DockType();
        const bool horizontal = type == qdtHorizontal;

        std::vector<TqelCustomToolWindow*> docked;
        for (TqelCustomToolWindow* w : FWindowList)
            if (w->FDockedTo == this) docked.push_back(w);
        bool anyVisible = false;
        for (TqelCustomToolWindow* w : docked)
            if (w->GetVisible() || designing) anyVisible = true;

        int thickness = 0;
        if (!anyVisible) {
            FRowThickness.clear();
            // An empty dock is 9 pixels thick at design time, 1 with FixAlign, else 0, before the
            // lines are added.
            thickness = designing ? 9 : FFixAlign ? 1 : 0;
        } else {
            if (FLimitToOneRow)
                for (TqelCustomToolWindow* w : docked) w->FDockRow = 0;
            // Empty rows go: the rows in use are renumbered 0, 1, 2... in their order.
            std::map<int, int> renumber;
            // Row numbers in use become keys in order: rows {0, 3, 3, 7} become 0, 1, 1, 2.
            for (TqelCustomToolWindow* w : docked) renumber[w->FDockRow] = 0;
            int n = 0;
            for (auto& [row, index] : renumber) index = n++;
            for (TqelCustomToolWindow* w : docked) w->FDockRow = renumber[w->FDockRow];
            // Renumbering can change the order, so the lists are re-sorted and `docked` rebuilt
            // from the sorted list.
            SortLists();
            docked.clear();
            for (TqelCustomToolWindow* w : FWindowList)
                if (w->FDockedTo == this) docked.push_back(w);

            // A full-size window keeps its row to itself: every other window of that row or a later
            // one moves one row down. Repeated until each full-size window is alone (bounded: every
            // pass separates at least one window).
            for (size_t pass = 0; pass <= docked.size(); ++pass) {
                bool moved = false;
                for (TqelCustomToolWindow* f : docked) {
                    if (!f->FFullSize) continue;
                    bool shared = false;
                    for (TqelCustomToolWindow* o : docked)
                        if (o != f && o->FDockRow == f->FDockRow) shared = true;
                    if (!shared) continue;
                    const int row = f->FDockRow;
                    for (TqelCustomToolWindow* o : docked)
                        if (o != f && o->FDockRow >= row) ++o->FDockRow;
                    moved = true;
                    // One split per pass; the scan restarts on the re-sorted list because rows
                    // have shifted.
                    break;
                }
                if (!moved) break;
                SortLists();
                docked.clear();
                for (TqelCustomToolWindow* w : FWindowList)
                    if (w->FDockedTo == this) docked.push_back(w);
            }

            int rows = 0;
            // A row may hold only hidden windows; its thickness then stays 0 and takes no space.
            for (TqelCustomToolWindow* w : docked) rows = std::max(rows, w->FDockRow + 1);
            FRowThickness.assign(static_cast<size_t>(rows), 0);
            std::vector<std::vector<TqelCustomToolWindow*>> byRow(static_cast<size_t>(rows));
            for (TqelCustomToolWindow* w : docked) {
                // Hidden windows keep their row and position but are not placed.
                if (!w->GetVisible() && !designing) continue;
                const auto r = static_cast<size_t>(w->FDockRow);
                byRow[r].push_back(w);
                // Each row with a placed window is at least 8 pixels thick.
                FRowThickness[r] = std::max({FRowThickness[r], w->GetRowThickness(type), 8});
            }

            const int avail = AvailableLength();
            auto lengthOf = [horizontal](TqelCustomToolWindow* w) {
                return horizontal ? w->GetWidth() : w->GetHeight();
            };
            // Clipped positions go here, leaving FDockPos as asked unless write-back is pending.
            std::map<TqelCustomToolWindow*, int> position;
            for (auto& row : byRow) {
                // Positions never overlap the window before (the first one starts at 0 at least).
                int end = 0;
                for (TqelCustomToolWindow* w : row) {
                    if (w->FFullSize)
                        w->FDockPos = 0;
                    else
                        w->FDockPos = std::max(w->FDockPos, end);
                    // Example: A at 0 width 50, B asking for 30 width 40: B moves to 50.
                    end = w->FDockPos + lengthOf(w);
                }
                for (TqelCustomToolWindow* w : row) position[w] = w->FDockPos;
                // Pushed back inside the far end, last window first...
                int limit = avail;
                for (auto it = row.rbegin(); it != row.rend(); ++it) {
                    TqelCustomToolWindow* w = *it;
                    if (w->FFullSize) continue;
                    limit -= lengthOf(w);
                    // Example: avail 100, A at 0 width 50, B at 80 width 40: B goes to 60; A's
                    // limit 10 leaves it at 0.
                    position[w] = std::min(position[w], limit);
                    limit = position[w];
                }
                // ...then overlaps are resolved to the right, even when that overflows.
                end = 0;
                for (TqelCustomToolWindow* w : row) {
                    position[w] = std::max(position[w], end);
                    // Example: avail 60, A width 50, B width 40: backward gives B 20, A -30; here
                    // A goes to 0 and B to 50, ending at 90, past the end.
                    end = position[w] + (w->FFullSize ? avail : lengthOf(w));
                }
            }
            if (FWriteBackPending)
                for (auto& [w, p] : position) w->FDockPos = p;

            int offset = 0;
            for (size_t r = 0; r < byRow.size(); ++r) {
                // A row takes its thickness plus 4 pixels; a row with nothing placed takes 0.
                const int across = FRowThickness[r] ? FRowThickness[r] + 4 : 0;
                for (TqelCustomToolWindow* w : byRow[r]) {
                    const int along = w->FFullSize ? avail : lengthOf(w);
                    // The window's FBoundsLock is raised only during the dock's own SetBounds
                    // call, so the window can tell this move apart from other size changes.
                    TCounterGuard bounds(w->FBoundsLock);
                    if (horizontal)
                        w->SetBounds(position[w], offset, along, across);
                    else
                        w->SetBounds(offset, position[w], across, along);
                }
                // Rows stack from 0 across the client area, in row order.
                offset += across;
            }
            thickness = offset;
        }
        // The lines across the rows add to the thickness.
        thickness += horizontal ? FEdgeHeight : FEdgeWidth;
        // The aligned edge stays where it is: the parent's alignment moves a bottom dock up and a
        // right dock left.
        if (horizontal) {
            if (FHeight != thickness)
                SetBounds(FLeft, FPosition == qdpBottom ? FTop + FHeight - thickness : FTop, FWidth,
                          thickness);
        } else if (FWidth != thickness) {
            SetBounds(FPosition == qdpRight ? FLeft + FWidth - thickness : FLeft, FTop, thickness, FHeight);
        }
    }
    // Cleared only after the lock is released, so requests made during this pass are dropped.
    FArrangePending = false;
    FWriteBackPending = false;
}

TqelRowHit TqelDock::RowFromPos(int pos) const {
    int start = 0;
    const int rows = RowCount();
    for (int i = 0; i < rows; ++i) {
        const int t = FRowThickness[static_cast<size_t>(i)];
        const int end = start + (t ? t + 4 : 0);
        // The first 5 pixels of a row mean a new row before it: with one row of thickness 22 (26
        // with spacing), 0-4 gives {0, new}, 5-20 row 0, 21-25 falls past it to {1, new}.
        if (pos < start + 5) return {i, true};
        if (pos < end - 5) return {i, false};
        start = end;
    }
    // Any position past the last row asks for a new row at the end.
    return {rows, true};
}

void TqelDock::InsertRow(int row) {
    // Only docked windows move; rows are not renumbered here, the next ArrangeRows compacts gaps.
    for (TqelCustomToolWindow* w : FWindowList)
        if (w->FDockedTo == this && w->FDockRow >= row) ++w->FDockRow;
}

bool TqelDock::ShowsBackgroundOnWindows() const {
    return FBackgroundOnToolbars && !FBackground->Empty();
}

void TqelDock::RebuildBackgroundCopy() {
    // Reset first: with transparency off or no bitmap, no copy remains and DrawBackground uses
    // FBackground.
    FBackgroundCopy.reset();
    if (!FBackgroundTransparent || FBackground->Empty()) return;
    FBackgroundCopy = std::make_unique<TBitmap>();
    FBackgroundCopy->Assign(FBackground.get());
    // 32 bits per pixel, so each row reads as uint32_t values in blue-green-red order from the low
    // byte.
    FBackgroundCopy->SetPixelFormat(pf32bit);
    const int w = FBackgroundCopy->GetWidth(), h = FBackgroundCopy->GetHeight();
    // The key is the first pixel of the last row without its top byte; each pixel of that colour
    // becomes the dock colour.
    const uint32_t key = static_cast<const uint32_t*>(FBackgroundCopy->ScanLine(h - 1))[0] & 0xFFFFFF;
    const COLORREF c = ColorToRGB(FColor);
    // COLORREF keeps red in the low byte; this reorders it to the pixel layout above.
    const uint32_t rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint32_t*>(FBackgroundCopy->ScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((row[x] & 0xFFFFFF) == key) row[x] = rgb;
    }
}

bool TqelDock::DrawBackground(HDC dc, TPoint origin, const TRect& area) {
    // False makes Paint fill with the dock colour instead.
    if (FBackground->Empty()) return false;
    // The copy is built lazily on the first draw after it was dropped.
    if (FBackgroundTransparent && !FBackgroundCopy) RebuildBackgroundCopy();
    TBitmap* bmp = FBackgroundTransparent && FBackgroundCopy ? FBackgroundCopy.get() : FBackground.get();
    const int bw = bmp->GetWidth(), bh = bmp->GetHeight();
    // Still true: a background exists, so callers must not fill the area with colour.
    if (bw <= 0 || bh <= 0 || area.IsEmpty()) return true;
    HDC src = bmp->GetCanvas()->GetHandle();
    // Tiles lie on a grid anchored at the parent's client origin, so they continue across the dock
    // and its windows; only the part of each tile inside `area` is copied.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // floorDiv rounds down for negatives: -10 with width 32 gives -32, so the first tile starts
    // before the area.
    const int x0 = floorDiv(origin.X + area.Left, bw) * bw, y0 = floorDiv(origin.Y + area.Top, bh) * bh;
    for (int tx = x0; tx < origin.X + area.Right; tx += bw)
        for (int ty = y0; ty < origin.Y + area.Bottom; ty += bh) {
            // The tile in dc coordinates; only its overlap with `area` is copied, from the same
            // offset inside the bitmap.
            TRect tile{tx - origin.X, ty - origin.Y, tx - origin.X + bw, ty - origin.Y + bh};
            TRect part = IntersectRect(tile, area);
            if (part.IsEmpty()) continue;
            BitBlt(dc, part.Left, part.Top, part.Width(), part.Height(), src, part.Left - tile.Left,
                   part.Top - tile.Top, SRCCOPY);
        }
    return true;
}

void TqelDock::Paint() {
    TCanvas* cv = Canvas();
    const TRect r = GetClientRect();
    // The client origin in parent coordinates: a left or top line adds 1, so tiles line up with
    // those under the windows.
    TPoint origin{FLeft + FBoundLines.Contains(qblLeft), FTop + FBoundLines.Contains(qblTop)};
    if (!DrawBackground(cv->GetHandle(), origin, r)) {
        cv->GetBrush()->SetColor(FColor);
        cv->GetBrush()->SetStyle(bsSolid);
        cv->FillRect(r);
    }
    // At design time a dotted outline marks the dock even when it is plain.
    if (ComponentState().Contains(csDesigning)) {
        cv->GetPen()->SetColor(clBtnShadow);
        cv->GetPen()->SetStyle(psDot);
        cv->GetBrush()->SetStyle(bsClear);
        cv->Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    }
}

void TqelDock::PaintBoundLines(HDC dc) {
    TRect wr{0, 0, FWidth, FHeight};
    TRect inner = wr;
    const TRect in = NonClientInsets();
    inner = {in.Left, in.Top, FWidth - in.Right, FHeight - in.Bottom};
    // Lines are drawn only at design time or while a window shows; otherwise the strips take the
    // dock colour.
    const bool lines = ComponentState().Contains(csDesigning) || !FShownList.empty();
    // Created here and deleted below; the system colour brushes are not deleted.
    HBRUSH face = CreateSolidBrush(ColorToRGB(FColor));
    // Everything outside the client area that no line covers shows the dock colour.
    auto fill = [&](TRect r, HBRUSH b) {
        if (!r.IsEmpty()) FillRect(dc, &r, b);
    };
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW), light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    // Top and left get the shadow, bottom and right the highlight; the later strips cover the
    // corners they share.
    if (in.Top) fill({0, 0, FWidth, 1}, lines ? shadow : face);
    if (in.Left) fill({0, 0, 1, FHeight}, lines ? shadow : face);
    if (in.Bottom) fill({0, FHeight - 1, FWidth, FHeight}, lines ? light : face);
    if (in.Right) fill({FWidth - 1, 0, FWidth, FHeight}, lines ? light : face);
    (void)inner;
    DeleteObject(face);
}

void TqelDock::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_NCCALCSIZE: {
        // With WParam set, rgrc[0] is the proposed window rectangle; otherwise LParam points to
        // the rectangle.
        TRect* r = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                            : reinterpret_cast<TRect*>(m.LParam);
        if (r) {
            const TRect in = NonClientInsets();
            r->Left += in.Left;
            r->Top += in.Top;
            // Clamped so the client rectangle never turns inside out on a tiny dock.
            r->Right = std::max(r->Left, r->Right - in.Right);
            r->Bottom = std::max(r->Top, r->Bottom - in.Bottom);
        }
        // Handled here without the inherited processing.
        m.Result = 0;
        return;
    }
    case WM_NCPAINT: {
        // With no lines the message returns without painting anything.
        if (FEdgeWidth == 0 && FEdgeHeight == 0) return;
        // A window DC covers the non-client lines, matching PaintBoundLines' window coordinates.
        HDC dc = GetWindowDC(GetHandle());
        if (dc) {
            PaintBoundLines(dc);
            ReleaseDC(GetHandle(), dc);
        }
        return;
    }
    case WM_PRINT: {
        inherited::Dispatch(m);
        // Lines are added after the client is printed, only when the caller asks for the
        // non-client area.
        if ((m.LParam & PRF_NONCLIENT) && (FEdgeWidth || FEdgeHeight))
            PaintBoundLines(reinterpret_cast<HDC>(m.WParam));
        return;
    }
    case WM_MOVE:
    case WM_WINDOWPOSCHANGED: {
        inherited::Dispatch(m);
        // The tiles are anchored at the parent's origin: a moved dock shows another part of them.
        if (TPoint p{FLeft, FTop}; p != FLastPos) {
            FLastPos = p;
            if (!FBackground->Empty()) {
                Invalidate();
                // RDW_FRAME repaints the windows' frames too, as they may show the background.
                for (TqelCustomToolWindow* w : FShownList)
                    if (w->HandleAllocated())
                        RedrawWindow(w->GetHandle(), nullptr, nullptr,
                                     RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
            }
        }
        return;
    }
    case WM_SIZE:
        inherited::Dispatch(m);
        // OnResize is not raised while loading.
        if (!ComponentState().Contains(csLoading)) FOnResize(this);
        return;
    case CM_COLORCHANGED:
    case CM_SYSCOLORCHANGE:
        inherited::Dispatch(m);
        // The copy bakes in the dock colour, so a colour change rebuilds it.
        RebuildBackgroundCopy();
        Invalidate();
        return;
    default: inherited::Dispatch(m);
    }
}

} // namespace qel
