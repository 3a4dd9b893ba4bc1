#pragma once
// Dock sites and dockable tool windows. A TqelDock is a strip along one edge of a form that lines up
// the tool windows docked in it in rows; a tool window is either docked (a child of a dock with a drag
// handle) or floating (a small captioned pop-up above its form, parented by the form's hidden
// TqelFloatingWindowParent). The user drags a window by its handle or caption: an outline follows the
// mouse and snaps to the shape the window would take in a dock it may join.
//
//   auto* top = new TqelDock(form);
//   top->SetParent(form);                 // aligned to the top edge, 0 pixels thick while empty
//   auto* bar = new TqelToolbar(form);    // a tool window (toolbar.h)
//   bar->SetDockRow(0);
//   bar->SetDockPos(40);
//   bar->SetParent(top);                  // docked: the dock arranges its rows
//   bar->SetDockedTo(nullptr);            // floating above the form
#include <memory>
#include <vector>

#include "platform/controls/forms.h"

namespace qel {

class TqelCustomToolWindow;
class TqelFloatingWindowParent;

QEL_ENUM(TqelDockPosition, qdpTop, qdpBottom, qdpLeft, qdpRight)
using TqelDockableTo = Set<TqelDockPosition>;
inline constexpr TqelDockableTo AllDockPositions{qdpTop, qdpBottom, qdpLeft, qdpRight};
QEL_ENUM(TqelDockBoundLinesValues, qblTop, qblBottom, qblLeft, qblRight)
using TqelDockBoundLines = Set<TqelDockBoundLinesValues>;
QEL_ENUM(TqelDragHandle, qdhSingle, qdhDouble, qdhNone)
QEL_ENUM(TqelToolWindowDockMode, qdmCanFloat, qdmCannotFloat, qdmCannotFloatOrChangeDocks)
QEL_ENUM(TqelToolWindowFloatingMode, qfmOnTopOfParentForm, qfmOnTopOfAllForms)
QEL_ENUM(TqelToolWindowBorderStyle, qbsSingle, qbsNone)

// Dock types: rows of a top or bottom dock run horizontally, of a left or right dock vertically.
enum : int { qdtFloating = 0, qdtHorizontal = 1, qdtVertical = 2 };

// Private messages that repaint a tool window's docked frame and its floating frame (WParam: the parts).
enum : uint32_t { WM_QELDOCKEDFRAME = 0x7005, WM_QELFLOATFRAME = 0x7009 };

using TqelInsertRemoveEvent = TEvent<void(TObject* Sender, bool Inserting, TqelCustomToolWindow* Bar)>;
using TqelRequestDockEvent = TEvent<void(TObject* Sender, TqelCustomToolWindow* Bar, bool& Accept)>;
using TqelDockChangingExEvent = TEvent<void(TObject* Sender, class TqelDock* DockingTo)>;

// Where a position across the rows of a dock falls: an existing row, or a new row at that index.
struct TqelRowHit {
    int Row = 0;
    bool NewRow = false;
    bool operator==(const TqelRowHit&) const = default;
};

class TqelDock : public TCustomControl {
    QEL_CLASS(TqelDock, TCustomControl)
    explicit TqelDock(TComponent* owner);
    ~TqelDock() override;

    TqelDockPosition GetPosition() const { return FPosition; }
    void SetPosition(TqelDockPosition value);
    bool GetAllowDrag() const { return FAllowDrag; }
    void SetAllowDrag(bool value);
    TBitmap* GetBackground() const { return FBackground.get(); }
    void SetBackground(TBitmap* value);
    bool GetBackgroundOnToolbars() const { return FBackgroundOnToolbars; }
    void SetBackgroundOnToolbars(bool value);
    bool GetBackgroundTransparent() const { return FBackgroundTransparent; }
    void SetBackgroundTransparent(bool value);
    TqelDockBoundLines GetBoundLines() const { return FBoundLines; }
    void SetBoundLines(TqelDockBoundLines value);
    bool GetFixAlign() const { return FFixAlign; }
    void SetFixAlign(bool value);
    bool GetLimitToOneRow() const { return FLimitToOneRow; }
    void SetLimitToOneRow(bool value);

    QEL_EVENT(TqelInsertRemoveEvent, OnInsertRemoveBar)
    QEL_EVENT(TqelRequestDockEvent, OnRequestDock)

    // 1 for top and bottom docks, 2 for left and right docks.
    int DockType() const;
    // Lays the docked windows out in rows and sizes the dock; `writeBack` stores the clipped
    // positions in the windows' DockPos.
    void ArrangeRows(bool writeBack = false);
    void SuspendArrange();
    void ResumeArrange();
    // Adds the window to (or removes it from) the list of windows that belong here, then updates the
    // list of visible ones.
    void UpdateMembership(TqelCustomToolWindow* window, bool inserting, bool leaving = false);
    // Re-evaluates whether a window counts as shown here (visibility changes, reparenting).
    void UpdateShown(TqelCustomToolWindow* window, bool leaving = false);
    // Which row a position across the rows (client coordinates) falls into.
    TqelRowHit RowFromPos(int pos) const;
    // Makes room for a new row at `row`: windows in that row or later move one row down.
    void InsertRow(int row);

    int RowCount() const { return static_cast<int>(FRowThickness.size()); }
    int RowThickness(int row) const { return FRowThickness.at(static_cast<size_t>(row)); }
    const std::vector<TqelCustomToolWindow*>& WindowList() const { return FWindowList; }
    const std::vector<TqelCustomToolWindow*>& ShownList() const { return FShownList; }
    int EdgeWidth() const { return FEdgeWidth; }
    // The bound lines on each side (left, top, right, bottom), outside the client area.
    TRect LineInsets() const { return NonClientInsets(); }
    int EdgeHeight() const { return FEdgeHeight; }
    // The length available along the rows.
    int AvailableLength() const;
    // Whether the background is drawn behind docked windows.
    bool ShowsBackgroundOnWindows() const;
    // Tiles the background into `dc` whose origin is at `origin` in the dock's parent's client
    // coordinates, over `area` (dc coordinates). False when there is no background.
    bool DrawBackground(HDC dc, TPoint origin, const TRect& area);

    void SetParent(TWinControl* parent) override;
    void AlignControls(TControl* control, TRect& rect) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    TRect NonClientInsets() const override;
    void PaintBoundLines(HDC windowDC);
    void BackgroundChanged(TObject* sender);
    void RebuildBackgroundCopy();
    bool CountsAsShown(TqelCustomToolWindow* w) const;
    void SortLists();

    TqelDockPosition FPosition = qdpTop;
    bool FAllowDrag = true;
    std::unique_ptr<TBitmap> FBackground;
    bool FBackgroundOnToolbars = true;
    bool FBackgroundTransparent = false;
    TqelDockBoundLines FBoundLines;
    bool FFixAlign = false;
    bool FLimitToOneRow = false;
    std::vector<TqelCustomToolWindow*> FWindowList;
    std::vector<TqelCustomToolWindow*> FShownList;
    std::vector<int> FRowThickness;
    int FArrangeLock = 0;
    bool FArrangePending = false;
    bool FWriteBackPending = false;
    int FEdgeWidth = 0;
    int FEdgeHeight = 0;
    std::unique_ptr<TBitmap> FBackgroundCopy;
    TPoint FLastPos{-100000, -100000};
};

// The three window switches a tool window kind chooses (GetWindowSwitches).
struct TqelWindowSwitches {
    bool AlignChildren = true; // the platform aligns the children
    bool CornerSizing = true;  // a floating window sizes from its corners too
    bool ConfineCursor = true; // the cursor stays in the work area while sizing
};

class TqelCustomToolWindow : public TCustomControl {
    QEL_CLASS(TqelCustomToolWindow, TCustomControl)
    explicit TqelCustomToolWindow(TComponent* owner);
    ~TqelCustomToolWindow() override;

    int GetDockRow() const { return FDockRow; }
    void SetDockRow(int value);
    int GetDockPos() const { return FDockPos; }
    void SetDockPos(int value);
    TqelDock* GetDockedTo() const { return FDockedTo; }
    // Docks into `value`; null floats the window in its form.
    void SetDockedTo(TqelDock* value);
    TqelDock* GetDefaultDock() const { return FDefaultDock; }
    void SetDefaultDock(TqelDock* value);
    TqelDock* GetLastDock() const { return FLastDock; }
    void SetLastDock(TqelDock* value);
    bool IsLastDockStored() const { return !FDockedTo; }
    bool GetUseLastDock() const { return FUseLastDock; }
    void SetUseLastDock(bool value);
    TqelDockableTo GetDockableTo() const { return FDockableTo; }
    void SetDockableTo(TqelDockableTo value) { FDockableTo = value; }
    TqelToolWindowDockMode GetDockMode() const { return FDockMode; }
    void SetDockMode(TqelToolWindowDockMode value) { FDockMode = value; }
    TqelToolWindowFloatingMode GetFloatingMode() const { return FFloatingMode; }
    void SetFloatingMode(TqelToolWindowFloatingMode value);
    bool GetActivateParent() const { return FActivateParent; }
    void SetActivateParent(bool value) { FActivateParent = value; }
    bool GetHideWhenInactive() const { return FHideWhenInactive; }
    void SetHideWhenInactive(bool value);
    TqelToolWindowBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TqelToolWindowBorderStyle value);
    TqelDragHandle GetDragHandle() const { return FDragHandle; }
    void SetDragHandle(TqelDragHandle value);
    bool GetCloseButton() const { return FCloseButton; }
    void SetCloseButton(bool value);
    bool GetCloseButtonWhenDocked() const { return FCloseButtonWhenDocked; }
    void SetCloseButtonWhenDocked(bool value);
    bool GetShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool value);
    bool GetFullSize() const { return FFullSize; }
    void SetFullSize(bool value);

    QEL_EVENT(TNotifyEvent, OnClose)
    QEL_EVENT(TCloseQueryEvent, OnCloseQuery)
    QEL_EVENT(TNotifyEvent, OnDockChanged)
    QEL_EVENT(TNotifyEvent, OnDockChanging)
    QEL_EVENT(TqelDockChangingExEvent, OnDockChangingEx)
    QEL_EVENT(TqelDockChangingExEvent, OnDockChangingHidden)
    QEL_EVENT(TNotifyEvent, OnMove)
    QEL_EVENT(TNotifyEvent, OnRecreated)
    QEL_EVENT(TNotifyEvent, OnRecreating)
    QEL_EVENT(TNotifyEvent, OnVisibleChanged)

    // ---- the operations descendants provide (in this order) ----
    // Thickness the window needs across a row of a dock of `dockType`.
    virtual int GetRowThickness(int dockType) = 0;
    // Smallest client size when resized floating.
    virtual TPoint GetMinClientSize() = 0;
    // Lays the contents out for `dock` (null: floating), moving the controls only when `move`;
    // returns the client size needed.
    virtual TPoint LayoutContents(bool move, int prevDockType, TqelDock* dock) = 0;
    // The new outer size of a change that does not come from the arrangement itself.
    virtual void BeforeResize(int newWidth, int newHeight) {}

    // ---- dynamic operations ----
    virtual bool IsDragThroughChild(TControl* child) { return false; }
    virtual void NotifyDockChangingHidden(TqelDock* target);
    virtual void NotifyMoved();
    virtual TqelWindowSwitches GetWindowSwitches() const { return {}; }
    virtual void PrepareOrdering() {}
    virtual void FloatResizeStart(int sizeHandle) {}
    virtual void FloatResizeTrack(int sizeHandle, TRect& tracked, const TRect& start) {}
    virtual void FloatResizeFinish(bool accept) {}

    // Whether a floating window of this kind has a sizing border.
    virtual bool IsResizable() const { return true; }

    // Lays the contents out and sizes the window to them.
    void FitToContents();
    // The dock type the window is in now (0 floating).
    int CurrentDockType() const;
    bool Docked() const { return FIsDocked; }
    bool Floating() const;
    // The form the window belongs to (through its floating parent when floating).
    TCustomForm* OwnerForm() const;
    TqelFloatingWindowParent* FloatHost() const { return FFloatHost; }
    TPoint FloatPos() const { return FFloatPos; }
    // Non-client sizes: the frame of the docked state in `dock` (handle side first) and of the floating
    // state, as left/top/right/bottom insets.
    TRect DockedFrame(const TqelDock* dock) const;
    TRect FloatingFrame() const;
    // The outer size the window would have in `dock` (null: floating), from LayoutContents.
    TPoint OuterSizeFor(TqelDock* dock);
    // The floating rule: whether a floating window should be on screen now.
    bool ShouldShowFloating() const;
    void UpdateFloatingVisibility();
    // A floating window is top-most while its form is (on top of all forms: while it is enabled, so a
    // modal dialog that disables it can come above it).
    bool ShouldBeTopMost();
    void UpdateTopMost();
    // Moves a floating window into its monitor's work area when it lies outside (always with `force`).
    void KeepOnScreen(bool force = false);
    // Hit test in window coordinates (HTCLIENT, HTCLOSE, HTLEFT...).
    int HitTestAt(TPoint windowPoint);
    bool CaptionInactive() const { return FCaptionInactive; }
    bool ClosePressed() const { return FClosePressed; }
    bool SavedAtRunTime() const { return FSavedAtRunTime; }

    // Starts the drag loop as a press at `windowPoint` (window coordinates) would.
    void BeginDragLoop(TPoint windowPoint);
    // The docks a drag may drop into, in the order they are tried.
    std::vector<TqelDock*> CandidateDocks();
    // The outline of a drag with the cursor at `cursor` (screen): the chosen dock (null: floating) and
    // the rectangle, empty when the window may go nowhere. `grab` and `startSize` are the press point in
    // the window and the window's size when the drag began.
    struct TDragTarget {
        TqelDock* Dock = nullptr;
        TRect Rect;
    };
    TDragTarget DragTargetAt(TPoint cursor, TPoint grab, TPoint startSize, bool forceFloat,
                             const std::vector<TqelDock*>& docks, const std::vector<TPoint>& dockSizes,
                             TPoint floatSize);
    // The zone test of a dock for a cursor position.
    static bool InDockZone(TqelDock* dock, TPoint cursor, TPoint grab, TPoint startSize,
                           const TRect& candidate);
    // Double-click toggle between floating and docked.
    void ToggleDocked();
    // Applies a drop of the outline `screenRect` on `dock` (null: floating at the rectangle).
    void ApplyDrop(TqelDock* dock, const TRect& screenRect);

    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    void AlignControls(TControl* control, TRect& rect) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;
    void DefineProperties(TFiler* filer) override;
    bool HasParent() const override;

    // The application is (de)activated or a form's window changed: re-evaluate floating windows.
    static void UpdateAllFloating();

protected:
    friend class TqelDock;
    friend class TqelDragLoop;
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    TRect NonClientInsets() const override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void PaintDockedFrame(HDC windowDC);
    void PaintFloatingFrame(HDC windowDC);
    void PaintBackgroundOrColor(HDC dc, TPoint dcOriginInParent, const TRect& area);
    TRect DockedCloseRect() const; // window coordinates
    TRect FloatingCloseRect() const;
    void TrackCloseButton(bool docked);
    void RunResizeLoop(int hit, TPoint start);
    void DoReparent(TWinControl* parent);
    void ArrangeDock();
    void RegisterFloating(bool floating);
    TqelFloatingWindowParent* EnsureFloatHost(TCustomForm* form);

    int FDockRow = 0;
    int FDockPos = -1;
    TqelDock* FDockedTo = nullptr;
    TqelDock* FDefaultDock = nullptr;
    TqelDock* FLastDock = nullptr;
    bool FUseLastDock = true;
    TqelDockableTo FDockableTo = AllDockPositions;
    TqelToolWindowDockMode FDockMode = qdmCanFloat;
    TqelToolWindowFloatingMode FFloatingMode = qfmOnTopOfParentForm;
    bool FActivateParent = true;
    bool FHideWhenInactive = true;
    TqelToolWindowBorderStyle FBorderStyle = qbsSingle;
    TqelDragHandle FDragHandle = qdhSingle;
    bool FCloseButton = true;
    bool FCloseButtonWhenDocked = false;
    bool FShowCaption = true;
    bool FFullSize = false;

    bool FIsDocked = false;
    int FPrevDockKind = 0;
    bool FAlignChildren = true, FCornerSizing = true, FConfineCursor = true;
    int FBoundsLock = 0, FArrangeLock = 0, FHideLock = 0, FReparentLock = 0;
    bool FArrangePending = false, FMovePending = false, FCaptionInactive = false;
    TPoint FFloatPos;
    bool FSavedAtRunTime = false;
    TPoint FFrameSize;
    TqelFloatingWindowParent* FFloatHost = nullptr;
    TCustomForm* FFloatForm = nullptr; // the form the floating host stands for
    bool FClosePressed = false;
    bool FDragging = false;
    bool FAligningContents = false;
};

// The hidden, zero-sized form that parents a form's floating tool windows.
class TqelFloatingWindowParent : public TForm {
    QEL_CLASS(TqelFloatingWindowParent, TForm)
    explicit TqelFloatingWindowParent(TComponent* owner);
    TCustomForm* OwnerForm() const { return FOwnerForm; }
    void SetOwnerForm(TCustomForm* form) { FOwnerForm = form; }
    bool WantShown() const { return FWantShown; }
    void SetWantShown(bool v) { FWantShown = v; }
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Notification(TComponent* component, TOperation operation) override;
    TCustomForm* FOwnerForm = nullptr;
    bool FWantShown = true;
};

// The floating windows alive now (for the hook service and tests).
const std::vector<TqelCustomToolWindow*>& FloatingToolWindows();

// The outline the drag loop draws: XOR of an 8 x 8 half-tone pattern on the screen, `width` pixels
// wide inside `r` (the whole rectangle when it is thinner than twice that). Drawing it twice restores
// the screen.
void DrawDragOutline(HDC screenDC, const TRect& r, int width);

} // namespace qel
