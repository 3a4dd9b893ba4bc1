// Combo boxes: the face with its button, the edit part, the drop-down list window and its tracking, and
// the keys that select without dropping the list.
#include "platform/controls/combobox.h"

#include <algorithm>

#include "platform/controls/publish.h"
#include "platform/core/strutils.h"

namespace qel {

// ---- TComboListBox
// ----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TComboListBox)

TComboListBox::TComboListBox(TCustomComboBox* combo) : TCustomListBox(nullptr), FCombo(combo) {
    // Created with no owner and hidden. The combo box shows it in ShowList or, for csSimple, in
    // UpdateEditBounds. ParentFont is off because ShowList and CM_FONTCHANGED hand it the combo
    // box's font directly.
    FVisible = false;
    FTabStop = false;
    FParentFont = false;
}

void TComboListBox::CreateParams(TCreateParams& params) {
    TCustomListBox::CreateParams(params);
    // UpdateEditBounds sets FPopup, true for every style but csSimple. A csSimple list keeps the
    // child parameters of its base class.
    if (FPopup) {
        // A pop-up that never takes the activation or the focus from the form of its combo box.
        params.Style = WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS;
        params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
        // With no parent window the pop-up is placed in screen coordinates, which is what ShowList
        // computes for it.
        params.WndParent = nullptr;
    }
}

void TComboListBox::Dispatch(TMessage& m) {
    // Owner-drawn items are the combo box's to draw and measure, on its canvas bound to the list's DC.
    if (m.Msg == CN_DRAWITEM && FCombo->IsOwnerDraw() && m.LParam) {
        // A copy is relabelled as a combo box item so the list's own structure stays untouched.
        // The combo box's CN_DRAWITEM case then binds its canvas to dis.hDC, the list's DC.
        DRAWITEMSTRUCT dis = *reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        dis.CtlType = ODT_COMBOBOX;
        m.Result = FCombo->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Measuring goes to the combo box in every style. Its handler answers FItemHeight, or asks
    // MeasureItem for csOwnerDrawVariable.
    if (m.Msg == CN_MEASUREITEM && m.LParam) {
        MEASUREITEMSTRUCT mis = *reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
        mis.CtlType = ODT_COMBOBOX;
        m.Result = FCombo->Perform(CN_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        // Only the height comes back from the copy; the other fields of the list's structure stay
        // as they were.
        reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam)->itemHeight = mis.itemHeight;
        return;
    }
    if (FPopup) {
        switch (m.Msg) {
        // Clicks on the pop-up never activate it, so the form of the combo box keeps its
        // activation.
        case WM_MOUSEACTIVATE: m.Result = MA_NOACTIVATE; return;
        case WM_MOUSEMOVE: {
            // The list has the capture: the mouse over it highlights the row under it.
            TPoint p = LParamToPoint(m.LParam);
            // Inside the client area the highlight follows the pointer. A negative index means no
            // row under it and leaves the highlight alone.
            if (GetClientRect().Contains(p)) {
                int i = ItemAtPos(p, true);
                if (i >= 0 && i != FItemIndex) Perform(LB_SETCURSEL, static_cast<WPARAM>(i));
            } else if (FButtonStillDown || (m.WParam & MK_LBUTTON)) {
                // Dragging above or below the list scrolls it.
                if (p.Y < 0 && FTopIndex > 0) {
                    // Scrolling up highlights the new top row, so each mouse message above the
                    // list walks the highlight up one row.
                    SetTopIndex(FTopIndex - 1);
                    Perform(LB_SETCURSEL, static_cast<WPARAM>(FTopIndex));
                } else if (p.Y >= GetClientRect().Bottom && FTopIndex < MaxTopIndex()) {
                    // Scrolling down highlights the last visible row, capped at the last item. For
                    // example, top 5 becoming 6, with 8 visible rows and 20 items, highlights
                    // min(6 + 8 - 1, 19) = 13.
                    SetTopIndex(FTopIndex + 1);
                    Perform(LB_SETCURSEL,
                            static_cast<WPARAM>(std::min(FTopIndex + VisibleRows() - 1, Count() - 1)));
                }
            }
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            TPoint p = LParamToPoint(m.LParam);
            if (GetClientRect().Contains(p)) return; // chosen on release
            TPoint screen = p;
            ::qel::ClientToScreen(FHandle, &screen);
            TRect wr;
            GetWindowRect(FHandle, &wr);
            if (wr.Contains(screen)) return; // the border or the scroll bar
            // While the list holds the capture the combo box gets no mouse messages, so a left
            // press on its button is recognised here, in the combo box's client coordinates.
            if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
                // A combo box without a window has no button to hit, so the press counts as
                // anywhere else.
                HWND comboWnd = FCombo->HandleAllocated() ? FCombo->Handle() : nullptr;
                if (comboWnd) {
                    TPoint c = screen;
                    ::qel::ScreenToClient(comboWnd, &c);
                    // A press on the button (or on a drop-down list's face) only closes the list.
                    if (FCombo->ButtonRect().Contains(c) ||
                        (!FCombo->HasEdit() && FCombo->GetClientRect().Contains(c))) {
                        FCombo->HideList(false);
                        return;
                    }
                }
            }
            // Anywhere else closes the list without a choice; the click is used up.
            FCombo->HideList(false);
            return;
        }
        case WM_LBUTTONUP: {
            TPoint p = LParamToPoint(m.LParam);
            // FButtonStillDown is cleared on any release, so later moves outside the list scroll
            // it only while the left button is held (MK_LBUTTON).
            bool wasDown = FButtonStillDown;
            FButtonStillDown = false;
            // The button face, drawn pushed since MouseDown, pops back up on release.
            if (FCombo->FButtonPushed) {
                FCombo->FButtonPushed = false;
                FCombo->Invalidate();
            }
            if (GetClientRect().Contains(p)) {
                int i = ItemAtPos(p, true);
                if (i >= 0) Perform(LB_SETCURSEL, static_cast<WPARAM>(i));
                // HideList(true) turns the highlighted row into the choice. Change, Click and
                // Select fire only when it differs from the item before the drop or from the
                // edit's text.
                FCombo->HideList(true);
                return;
            }
            // Released over the combo box after the press that dropped the list: the list stays open.
            (void)wasDown;
            return;
        }
        case WM_CAPTURECHANGED:
            // Someone else took the mouse: the list closes.
            if (FCombo->FDroppedDown && reinterpret_cast<HWND>(m.LParam) != FHandle) FCombo->HideList(false);
            return;
        // The combo box forwards the wheel here while dropped (see its WM_MOUSEWHEEL case), and
        // the list scrolls itself.
        case WM_MOUSEWHEEL: TCustomListBox::Dispatch(m); return;
        default: break;
        }
    } else {
        // The list of a csSimple combo box: a click chooses at once.
        switch (m.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            TPoint p = LParamToPoint(m.LParam);
            int i = ItemAtPos(p, true);
            // The focus goes to the combo box before the choice, so Change, Click and Select run
            // with it focused.
            FCombo->SetFocus();
            // Clicking the row that is already selected fires nothing.
            if (i >= 0 && i != FCombo->GetItemIndex()) FCombo->UserSelect(i);
            if (m.Msg == WM_LBUTTONDBLCLK) FCombo->DblClick();
            return;
        }
        // The csSimple list never keeps the focus; it passes it on to the combo box.
        case WM_SETFOCUS: FCombo->SetFocus(); return;
        default: break;
        }
    }
    TCustomListBox::Dispatch(m);
}

// ---- TComboEdit
// ---------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TComboEdit)

TComboEdit::TComboEdit(TCustomComboBox* combo) : TCustomEdit(combo), FCombo(combo) {
    // The edit part is borderless inside the combo box's own frame, is not a tab stop of its own
    // (the combo box is), and takes the combo box's colour. Its bounds come from UpdateEditBounds,
    // not from AutoSize.
    FBorderStyle = bsNone;
    FAutoSize = false;
    FTabStop = false;
    FParentColor = true;
    FControlStyle.Include(csReplicatable);
}

void TComboEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // The combo box sees the key first (its OnKeyDown, then the keys it handles), as if it had the focus
    // itself; descendants of the combo box override KeyDown to see the edit part's keys too.
    FCombo->KeyDown(key, shift);
    // A key cleared by the combo box goes no further.
    if (key == 0) return;
    TCustomEdit::KeyDown(key, shift);
}

void TComboEdit::KeyPress(char& key) {
    FCombo->KeyPress(key);
    if (key == 0) return;
    // Enter and Escape have already done their work in the combo box's KeyDown (closing the list),
    // so they are not typed into the text.
    if (key == '\r' || key == 27) {
        key = 0;
        return;
    }
    TCustomEdit::KeyPress(key);
}

void TComboEdit::Change() {
    TCustomEdit::Change();
    // Text set by the combo box itself (UpdateEditText, SetTextValue) skips the search and the
    // combo box's OnChange below.
    if (FCombo->FInternalText) return;
    // Typing into the edit finds the item that starts with the text, without choosing it.
    std::string t = GetText();
    // An empty text searches for nothing. LB_FINDSTRING from -1 searches the whole list for the
    // first item that starts with the text.
    int found = t.empty() ? -1
                          : static_cast<int>(FCombo->FList->Perform(LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                                    reinterpret_cast<LPARAM>(t.c_str())));
    // The highlight moves only where a list is on screen: dropped down, or the always-visible list
    // of csSimple.
    if (FCombo->FDroppedDown || FCombo->FStyle == csSimple) {
        if (found >= 0) FCombo->FList->Perform(LB_SETCURSEL, static_cast<WPARAM>(found));
    }
    // ItemIndex follows an exact match only. For example, typing "app" with an item "apple"
    // highlights that item but leaves ItemIndex at -1.
    int exact = static_cast<int>(FCombo->FList->Perform(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                        reinterpret_cast<LPARAM>(t.c_str())));
    // This is set directly rather than through SetItemIndex, which would rewrite the edit's text
    // and select it while the user types.
    FCombo->FItemIndex = exact;
    FCombo->Change();
}

void TComboEdit::DoEnter() {
    TCustomEdit::DoEnter();
    // Entering or leaving the edit part counts as entering or leaving the combo box, whose
    // handlers run after the edit's.
    FCombo->DoEnter();
}

void TComboEdit::DoExit() {
    TCustomEdit::DoExit();
    FCombo->DoExit();
}

// ---- TComboBoxStrings
// -------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TComboBoxStrings)

int TComboBoxStrings::Count() const {
    // Every member goes through the combo box's CB_ messages, which its Dispatch maps onto the
    // list box, so the items are kept only in FList.
    return static_cast<int>(FCombo->Perform(CB_GETCOUNT));
}

std::string TComboBoxStrings::Get(int index) const {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    std::string s;
    // The text is read into s through its address passed as LParam.
    FCombo->Perform(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s));
    return s;
}

TObject* TComboBoxStrings::GetObject(int index) const {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    // The object is kept as the item's data word.
    return reinterpret_cast<TObject*>(FCombo->Perform(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

void TComboBoxStrings::PutObject(int index, TObject* obj) {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    FCombo->Perform(CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(obj));
}

void TComboBoxStrings::Insert(int index, const std::string& s) {
    if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
    // Inserting at a position would break a sorted list's order, so it is refused; Add places the
    // string instead.
    if (FCombo->GetSorted()) Error("Operation not allowed on sorted list", index);
    // A negative result means the list could not take the string.
    if (FCombo->Perform(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str())) < 0)
        throw EOutOfResources("Unable to insert a line");
}

void TComboBoxStrings::Delete(int index) {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    FCombo->Perform(CB_DELETESTRING, static_cast<WPARAM>(index));
}

void TComboBoxStrings::Clear() {
    FCombo->Perform(CB_RESETCONTENT);
}

int TComboBoxStrings::Add(const std::string& s) {
    intptr_t r = FCombo->Perform(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    if (r < 0) throw EOutOfResources("Unable to insert a line");
    return static_cast<int>(r);
}

int TComboBoxStrings::IndexOf(const std::string& s) const {
    return static_cast<int>(
        FCombo->Perform(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str())));
}

void TComboBoxStrings::SetUpdateState(bool updating) {
    // updating true sends 0, turning the list's redrawing off until the matching false turns it
    // back on.
    FCombo->FList->Perform(WM_SETREDRAW, updating ? 0 : 1);
}

// ---- TCustomComboBox
// ---------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomComboBox)
QEL_IMPLEMENT_CLASS(TComboBox, [](auto& c) {
    // Style first: it decides what the other properties apply to. Items last, after Sorted.
    c.Property("Style", &TCustomComboBox::GetStyle, &TCustomComboBox::SetStyle).Default(csDropDown);
    Publish(c, {"Anchors", "BiDiMode"});
    c.Property("CharCase", &TCustomComboBox::GetCharCase, &TCustomComboBox::SetCharCase).Default(ecNormal);
    Publish(c, {"Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode"});
    c.Property("DropDownCount", &TCustomComboBox::GetDropDownCount, &TCustomComboBox::SetDropDownCount)
        .Default(8);
    Publish(c, {"Enabled", "Font"});
    c.Property("ItemHeight", &TCustomComboBox::GetItemHeight, &TCustomComboBox::SetItemHeight).Default(16);
    // ItemIndex is published before Items. While loading, SetItemIndex only stores the value, and
    // Loaded applies it once the items exist.
    c.Property("ItemIndex", &TCustomComboBox::GetItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
    c.Property("MaxLength", &TCustomComboBox::GetMaxLength, &TCustomComboBox::SetMaxLength).Default(0);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint"});
    c.Property("Sorted", &TCustomComboBox::GetSorted, &TCustomComboBox::SetSorted).Default(false);
    Publish(c, {"TabOrder"});
    // TabStop defaults to true here, matching the constructor, so only a cleared TabStop is
    // stored.
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Property("Text", &TControl::GetText, &TControl::SetText);
    Publish(c, {"Visible"});
    c.Event("OnChange", &TCustomComboBox::GetOnChange, &TCustomComboBox::SetOnChange);
    Publish(c, {"OnClick"});
    c.Event("OnCloseUp", &TCustomComboBox::GetOnCloseUp, &TCustomComboBox::SetOnCloseUp);
    Publish(c, {"OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver"});
    c.Event("OnDrawItem", &TCustomComboBox::GetOnDrawItem, &TCustomComboBox::SetOnDrawItem);
    c.Event("OnDropDown", &TCustomComboBox::GetOnDropDown, &TCustomComboBox::SetOnDropDown);
    Publish(c, {"OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"});
    c.Event("OnMeasureItem", &TCustomComboBox::GetOnMeasureItem, &TCustomComboBox::SetOnMeasureItem);
    c.Event("OnSelect", &TCustomComboBox::GetOnSelect, &TCustomComboBox::SetOnSelect);
    Publish(c, {"OnStartDock", "OnStartDrag"});
    c.Object("Items", &TCustomComboBox::GetItems, &TCustomComboBox::SetItems);
})

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TCustomControl(owner), FList(std::make_unique<TComboListBox>(this)),
      FItems(std::make_unique<TComboBoxStrings>(this)) {
    // csFixedHeight goes together with SetBounds, which forces the height for every style but
    // csSimple.
    FControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight, csOpaque};
    // DoSetBounds rather than SetBounds, so the 21-pixel height is not yet adjusted to the edit
    // height; Loaded and the property setters do that.
    DoSetBounds(0, 0, 145, 21);
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    // The edit part is always created, with the combo box as its owner, even for styles that show
    // none. UpdateEditBounds hides it when HasEdit is false, since the style can change later.
    FEdit = new TComboEdit(this);
    FEdit->SetParent(this);
    UpdateEditBounds();
}

TCustomComboBox::~TCustomComboBox() {
    // No notifications from here on: releasing the capture would otherwise close the list "by the user".
    bool dropped = FDroppedDown;
    FDroppedDown = false;
    FOnCloseUp = nullptr;
    FOnChange = nullptr;
    FOnSelect = nullptr;
    // Only the list's own capture is released; a capture held by another window is left alone.
    if (dropped && FList->HandleAllocated() && GetCapture() == FList->Handle()) ReleaseCapture();
}

int TCustomComboBox::FontHeight() const {
    // The height is measured once and kept in FFontHeight. CM_FONTCHANGED resets it to 0, so the
    // next call measures again.
    if (FFontHeight > 0) return FFontHeight;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The height is at least 1, so a font that reports no height still yields a nonzero cached
    // value.
    FFontHeight = std::max(static_cast<int>(tm.tmHeight), 1);
    return FFontHeight;
}

int TCustomComboBox::EditHeight() const {
    // For example, a 13-pixel font gives 21, the constructor's default height.
    return (IsOwnerDraw() ? FItemHeight : FontHeight()) + 8;
}

bool TCustomComboBox::CanAutoSize(int& newWidth, int& newHeight) {
    // Auto-sizing keeps the proposed width, and for csSimple the proposed height too.
    if (FStyle != csSimple) newHeight = EditHeight();
    return true;
}

void TCustomComboBox::SetBounds(int left, int top, int width, int height) {
    // Only a csSimple combo box has the height it is given; the others are as high as their edit part.
    if (FStyle != csSimple) height = EditHeight();
    TCustomControl::SetBounds(left, top, width, height);
}

void TCustomComboBox::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN;
}

void TCustomComboBox::Loaded() {
    TCustomControl::Loaded();
    if (FStoredItemIndex >= 0) {
        int v = FStoredItemIndex;
        FStoredItemIndex = -1;
        SetItemIndex(v);
    }
    // During loading the bounds were stored as read. This reapplies the forced height now that
    // style, font and item height are known.
    SetBounds(FLeft, FTop, FWidth, FHeight);
    UpdateEditBounds();
}

void TCustomComboBox::Resize() {
    TCustomControl::Resize();
    UpdateEditBounds();
}

TRect TCustomComboBox::ButtonRect() const {
    // csSimple has no button, so the rectangle is empty.
    if (FStyle == csSimple) return {};
    TRect r = GetClientRect();
    int h = EditHeight();
    int w = GetSystemMetrics(SM_CXVSCROLL);
    // The button is a scroll-bar-wide strip inset 2 pixels from the face's edges. For example, a
    // client width of 145, a scroll bar of 17 and a height of 21 give left 126, top 2, right 143
    // and bottom 19.
    return {r.Right - 2 - w, 2, r.Right - 2, std::min(r.Bottom, h) - 2};
}

void TCustomComboBox::UpdateEditBounds() {
    TRect r = GetClientRect();
    int h = EditHeight();
    if (FEdit) {
        // The edit sits 3 pixels in and ends 1 pixel before the button. With the numbers above, it
        // runs from x 3 with width 126 - 4 = 122 (right edge 125), and from y 3 with height 21 - 6
        // = 15.
        FEdit->SetVisible(HasEdit());
        int right = FStyle == csSimple ? r.Right - 2 : ButtonRect().Left;
        FEdit->SetBounds(3, 3, std::max(right - 4, 0), std::max(h - 6, 0));
    }
    // CreateParams reads FPopup the next time the list's window is made.
    FList->FPopup = FStyle != csSimple;
    if (FStyle == csSimple) {
        if (FList->GetParent() != this) {
            // The window is made again with the child parameters that CreateParams now gives for
            // csSimple.
            if (FList->HandleAllocated()) FList->DestroyHandle();
            FList->SetParent(this);
        }
        // The list fills the client area below the edit-height strip.
        FList->SetBounds(0, h, r.Width(), std::max(r.Height() - h, 0));
        FList->SetVisible(true);
    } else if (FList->GetParent() == this) {
        FList->SetVisible(false);
        // Leaving csSimple, the list goes back to having no parent and stays hidden until
        // ShowList.
        FList->SetParent(nullptr);
    }
}

// ---- properties -----------------------------------------------------------------------------------------

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
    if (v == FStyle) return;
    // An open list closes without a choice before its kind changes.
    if (FDroppedDown) HideList(false);
    std::string text = GetTextValue();
    FStyle = v;
    // The two owner-draw kinds map to the list's own owner-draw styles; every other style maps to
    // lbStandard.
    FList->SetStyle(v == csOwnerDrawFixed      ? lbOwnerDrawFixed
                    : v == csOwnerDrawVariable ? lbOwnerDrawVariable
                                               : lbStandard);
    if (IsOwnerDraw()) FList->SetItemHeight(FItemHeight);
    // SetBounds reapplies the forced height for the new style; csSimple keeps the height it was
    // given.
    SetBounds(FLeft, FTop, FWidth, FHeight);
    UpdateEditBounds();
    // The shown text is rebuilt from the selected item, so typed text that matches no item is not
    // carried over to the new style.
    if (HasEdit())
        UpdateEditText();
    else
        FText = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : std::string();
    (void)text;
    Invalidate();
}

int TCustomComboBox::GetItemIndex() const {
    // While loading, reads give back the stored value, so a streamed ItemIndex reads the same
    // before Loaded applies it.
    if (IsLoading()) return FStoredItemIndex;
    return FItemIndex;
}

void TCustomComboBox::SetItemIndex(int v) {
    if (IsLoading()) {
        FStoredItemIndex = v;
        return;
    }
    // Anything out of range becomes -1, no selection. For example, 5 with three items gives -1.
    if (v < -1 || v >= FItems->Count()) v = -1;
    // The same index is applied again when the shown text differs from the item, which restores
    // the item's text.
    if (v == FItemIndex && (v < 0 || GetTextValue() == FItems->Strings(v))) return;
    // Setting ItemIndex from code fires no OnChange, OnClick or OnSelect; UserSelect adds those.
    SetSelectionQuiet(v);
}

void TCustomComboBox::SetSelectionQuiet(int index) {
    FItemIndex = index;
    // LB_SETCURSEL with -1 clears the list's highlight.
    FList->Perform(LB_SETCURSEL, static_cast<WPARAM>(index));
    if (HasEdit())
        UpdateEditText();
    else
        FText = index >= 0 ? FItems->Strings(index) : std::string();
    Invalidate();
}

void TCustomComboBox::UpdateEditText() {
    if (!FEdit) return;
    // FInternalText keeps TComboEdit::Change from running its search and OnChange for this text
    // set from code.
    FInternalText = true;
    FEdit->SetText(FItemIndex >= 0 ? FItems->Strings(FItemIndex) : std::string());
    // The item's text is selected, so typing replaces it.
    FEdit->SelectAll();
    FInternalText = false;
}

int TCustomComboBox::GetItemHeight() const {
    // For styles that are not owner-drawn the item height is the font's, and SetItemHeight only
    // stores a value kept for owner drawing.
    return IsOwnerDraw() ? FItemHeight : FontHeight();
}

void TCustomComboBox::SetItemHeight(int v) {
    // Zero and negative heights are ignored.
    if (v <= 0) return;
    FItemHeight = v;
    if (IsOwnerDraw()) FList->SetItemHeight(v);
    SetBounds(FLeft, FTop, FWidth, FHeight);
    UpdateEditBounds();
    Invalidate();
}

bool TCustomComboBox::GetSorted() const {
    return FList->GetSorted();
}

void TCustomComboBox::SetSorted(bool v) {
    std::string sel = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : std::string();
    FList->SetSorted(v);
    // The index is read back from the list after sorting, so it follows the list's own selected
    // row.
    if (FItemIndex >= 0) FItemIndex = FList->GetItemIndex();
}

void TCustomComboBox::SetCharCase(TEditCharCase v) {
    FCharCase = v;
    if (FEdit) FEdit->SetCharCase(v);
    // Without an edit the stored text is converted here; an edit part converts its own text.
    if (!HasEdit()) FText = ApplyCharCase(FText);
    Invalidate();
}

void TCustomComboBox::SetMaxLength(int v) {
    // Negative lengths are stored as 0.
    FMaxLength = std::max(v, 0);
    if (FEdit) FEdit->SetMaxLength(FMaxLength);
}

std::string TCustomComboBox::ApplyCharCase(const std::string& s) const {
    std::string r = s;
    for (char& ch : r) {
        // Only ASCII letters change case; other bytes pass unchanged. For example, "a1-b" with
        // ecUpperCase gives "A1-B".
        if (FCharCase == ecUpperCase && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        if (FCharCase == ecLowerCase && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return r;
}

std::string TCustomComboBox::GetTextValue() const {
    // With an edit the text is whatever the edit holds. Without one it is FText, kept equal to the
    // selected item's text or empty.
    if (HasEdit() && FEdit) return FEdit->GetText();
    return FText;
}

void TCustomComboBox::SetTextValue(const std::string& v) {
    // During loading, a style without an edit stores the text as read, because the items it would
    // be looked up in may not be loaded yet.
    if (IsLoading() && !HasEdit()) {
        FText = v;
        return;
    }
    if (HasEdit() && FEdit) {
        FInternalText = true;
        FEdit->SetText(v);
        FInternalText = false;
        // The index follows an exact match only. Unmatched text leaves ItemIndex at -1 while the
        // edit keeps that text.
        int exact = v.empty() ? -1 : static_cast<int>(FItems->IndexOf(v));
        FItemIndex = exact;
        FList->Perform(LB_SETCURSEL, static_cast<WPARAM>(exact));
        Invalidate();
        return;
    }
    // Without an edit the text can only be one of the items.
    int i = v.empty() ? -1 : FItems->IndexOf(v);
    // Text that matches no item clears both the selection and the shown text.
    SetSelectionQuiet(i);
}

int TCustomComboBox::GetSelStart() const {
    // The selection members act on the edit part. Styles without one answer 0 or empty and ignore
    // writes.
    return FEdit && HasEdit() ? FEdit->GetSelStart() : 0;
}
void TCustomComboBox::SetSelStart(int v) {
    if (FEdit && HasEdit()) FEdit->SetSelStart(v);
}
int TCustomComboBox::GetSelLength() const {
    return FEdit && HasEdit() ? FEdit->GetSelLength() : 0;
}
void TCustomComboBox::SetSelLength(int v) {
    if (FEdit && HasEdit()) FEdit->SetSelLength(v);
}
std::string TCustomComboBox::GetSelText() const {
    return FEdit && HasEdit() ? FEdit->GetSelText() : std::string();
}
void TCustomComboBox::SelectAll() {
    if (FEdit && HasEdit()) FEdit->SelectAll();
}

void TCustomComboBox::Clear() {
    FItems->Clear();
    // Without an edit, CB_RESETCONTENT has already cleared FText; with one, this empties the
    // edit's text too.
    SetTextValue(std::string());
}

bool TCustomComboBox::Focused() const {
    // The combo box counts as focused while its edit part holds the focus.
    if (TCustomControl::Focused()) return true;
    return FEdit && FEdit->HandleAllocated() && GetFocus() == FEdit->Handle();
}

void TCustomComboBox::SetFocus() {
    if (HasEdit() && FEdit) {
        // The form's active control becomes the combo box itself, not its edit part, before the
        // focus moves into the edit.
        if (TCustomForm* f = GetParentForm(this)) f->SetActiveControl(this);
        FEdit->SetFocus();
        return;
    }
    TCustomControl::SetFocus();
}

// ---- events ---------------------------------------------------------------------------------------------

void TCustomComboBox::Change() {
    FOnChange(this);
}

void TCustomComboBox::Select() {
    FOnSelect(this);
}

void TCustomComboBox::DropDown() {
    FOnDropDown(this);
}

void TCustomComboBox::CloseUp() {
    FOnCloseUp(this);
}

void TCustomComboBox::UserSelect(int index) {
    // Out-of-range indexes are ignored. -1 is allowed and clears the selection with the full chain
    // of events.
    if (index < -1 || index >= FItems->Count()) return;
    // The selection and text change first, then OnChange, OnClick and OnSelect fire in that order,
    // so every handler sees the new ItemIndex.
    SetSelectionQuiet(index);
    Change();
    Click();
    Select();
}

void TCustomComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    // An OnDrawItem handler replaces the default drawing entirely. Otherwise the canvas, already
    // given font and colours by the CN_DRAWITEM case, fills the rectangle and writes the text 2
    // pixels in.
    if (FOnDrawItem) {
        FOnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* cv = Canvas();
    cv->FillRect(rect);
    // A negative index, the face with nothing selected, gets only the fill.
    if (index >= 0 && index < FItems->Count()) cv->TextOut(rect.Left + 2, rect.Top, FItems->Strings(index));
}

void TCustomComboBox::MeasureItem(int index, int& height) {
    FOnMeasureItem(this, index, height);
}

// ---- drop-down list ------------------------------------------------------------------------------------

TRect TCustomComboBox::DroppedRect() const {
    // The result is empty while the list is closed or has no window; otherwise it is the list's
    // rectangle in screen coordinates.
    if (!FDroppedDown || !FList->HandleAllocated()) return {};
    TRect r;
    GetWindowRect(FList->FHandle, &r);
    return r;
}

void TCustomComboBox::SetDroppedDown(bool v) {
    // csSimple has no drop-down, and setting the current state again does nothing.
    if (v == FDroppedDown || FStyle == csSimple) return;
    if (v)
        ShowList(false);
    else
        HideList(false);
}

void TCustomComboBox::ShowList(bool byMouse) {
    // Nothing drops while the list is already open, for csSimple, without a window, or while
    // IsEnabledChain is false.
    if (FDroppedDown || FStyle == csSimple || !HandleAllocated() || !IsEnabledChain()) return;
    // OnDropDown may still fill the items.
    DropDown();
    // OnDropDown may have hidden the control or destroyed its window, so both are checked again
    // after it.
    if (!HandleAllocated() || !Showing()) return;
    // FIndexBeforeDrop lets HideList tell whether the highlighted row is a new choice.
    FIndexBeforeDrop = FItemIndex;
    FList->SetFont(FFont.get());
    FList->SetColor(FColor);
    // The item count is limited to 1..DropDownCount. For example, 3 items with DropDownCount 8
    // show 3 rows, 20 items show 8, and no items show one empty row. Then 8 rows of 16 pixels plus
    // the border make 130.
    int rows = std::clamp(FItems->Count(), 1, FDropDownCount);
    int height = 0;
    // Variable heights add up the shown rows' own heights, with at least one FItemHeight for an
    // empty list.
    if (FStyle == csOwnerDrawVariable) {
        for (int i = 0; i < rows && i < FItems->Count(); ++i) height += FList->HeightOf(i);
        height = std::max(height, FItemHeight);
    } else
        height = rows * GetItemHeight();
    height += 2; // the border
    TPoint origin{0, 0};
    ::qel::ClientToScreen(FHandle, &origin);
    // Screen coordinates of the combo box's top-left; the list goes just below its full height.
    int top = origin.Y + FHeight;
    // Above the combo box when it would not fit under it.
    if (top + height > Screen->Height() && origin.Y - height >= 0) top = origin.Y - height;
    // For example, with the combo box at y 700, 21 high, and a 130-pixel list on a 768-pixel
    // screen: 721 + 130 > 768, so the list opens at 570. It is always as wide as the combo box.
    FList->SetBounds(origin.X, top, FWidth, height);
    // The window is made only now, after FPopup and the bounds are settled.
    FList->HandleNeeded();
    FList->Perform(LB_SETCURSEL, static_cast<WPARAM>(FItemIndex));
    // A selection far down ends up on the last visible row. For example, item 12 with 8 rows gives
    // top 5, showing rows 5 to 12.
    FList->SetTopIndex(std::max(FItemIndex - rows + 1, 0));
    if (FItemIndex >= 0 && FItemIndex < FList->GetTopIndex()) FList->SetTopIndex(FItemIndex);
    FDroppedDown = true;
    // FButtonStillDown tells the list that the press which opened it is still held, so dragging
    // past its top or bottom scrolls it.
    FList->FButtonStillDown = byMouse;
    // The list is shown topmost and without activation, so the form keeps its activation.
    SetWindowPos(FList->Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FList->FVisible = true;
    UpdateWindow(FList->Handle());
    // The capture sends every mouse message to the list, which is how a press outside it closes
    // the list.
    SetCapture(FList->Handle());
    // This repaints the face with the pushed button, and without the focus highlight that Paint
    // omits while the list is open.
    Invalidate();
}

void TCustomComboBox::HideList(bool accept) {
    if (!FDroppedDown) return;
    // FDroppedDown is cleared first, so calls made while closing (capture loss, focus changes)
    // find the list already closed.
    FDroppedDown = false;
    FButtonPushed = false;
    int chosen = FList->GetItemIndex();
    if (FList->HandleAllocated()) {
        if (GetCapture() == FList->Handle()) ReleaseCapture();
        ShowWindow(FList->Handle(), SW_HIDE);
    }
    FList->FVisible = false;
    Invalidate();
    // A choice counts when it differs from the selection at drop time, for example dropped on item
    // 2 and released on item 4. In an edit style the same item counts too when the edit's text
    // differs from it, which restores that text.
    if (accept && chosen >= 0 && chosen != FIndexBeforeDrop) {
        UserSelect(chosen);
    } else if (accept && chosen >= 0 && HasEdit() && GetTextValue() != FItems->Strings(chosen)) {
        UserSelect(chosen);
    } else {
        // Otherwise the list's highlight returns to the current selection, so moves made while the
        // list was open are discarded.
        FList->Perform(LB_SETCURSEL, static_cast<WPARAM>(FItemIndex));
    }
    if (FEdit && HasEdit()) FEdit->SelectAll();
    // OnCloseUp comes last, after any OnChange, OnClick and OnSelect.
    CloseUp();
}

bool TCustomComboBox::HandleKey(uint16_t key, TShiftState shift) {
    bool alt = shift.Contains(ssAlt);
    // Alt+Up and Alt+Down toggle the list, accepting the highlight when they close it; F4 below
    // does the same without Alt.
    if ((key == VK_DOWN || key == VK_UP) && alt) {
        if (FDroppedDown)
            HideList(true);
        else
            ShowList(false);
        return true;
    }
    if (key == VK_F4 && !alt) {
        if (FDroppedDown)
            HideList(true);
        else
            ShowList(false);
        return true;
    }
    if (FDroppedDown) {
        switch (key) {
        case VK_ESCAPE: HideList(false); return true;
        case VK_RETURN: HideList(true); return true;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            // Moves the highlight in the open list; Enter or a click chooses.
            int n = FItems->Count();
            // In an empty list the key is used up.
            if (n == 0) return true;
            int cur = FList->GetItemIndex();
            // A page moves one row less than the visible rows, for example 7 rows for 8 visible;
            // it is never less than 1.
            int page = std::max(FList->VisibleRows() - 1, 1);
            int next = key == VK_UP      ? cur - 1
                       : key == VK_DOWN  ? cur + 1
                       : key == VK_PRIOR ? cur - page
                                         : cur + page;
            // With nothing highlighted, each of these keys goes to the first row.
            if (cur < 0) next = 0;
            FList->Perform(LB_SETCURSEL, static_cast<WPARAM>(std::clamp(next, 0, n - 1)));
            return true;
        }
        case VK_HOME:
        case VK_END:
            // In edit styles Home and End stay with the edit's caret.
            if (HasEdit()) return false;
            if (FItems->Count() > 0)
                FList->Perform(LB_SETCURSEL, key == VK_HOME ? 0 : static_cast<WPARAM>(FItems->Count() - 1));
            return true;
        default: return false;
        }
    }
    // Closed: the arrows choose the neighbouring item without dropping the list.
    int n = FItems->Count();
    // With no items only Up and Down are used up, and they do nothing.
    if (n == 0) return key == VK_UP || key == VK_DOWN;
    int cur = FItemIndex;
    int next;
    switch (key) {
    // With nothing selected, Up and Down both pick the first item.
    case VK_UP: next = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN: next = cur < 0 ? 0 : cur + 1; break;
    case VK_PRIOR:
        // In a csDropDown-style edit, PageUp and PageDown stay with the edit. csSimple and the
        // styles without an edit page by DropDownCount - 1 rows, for example 7 for 8.
        if (HasEdit() && FStyle != csSimple) return false;
        next = cur - std::max(FDropDownCount - 1, 1);
        break;
    case VK_NEXT:
        if (HasEdit() && FStyle != csSimple) return false;
        next = cur + std::max(FDropDownCount - 1, 1);
        break;
    case VK_HOME:
    case VK_END:
        if (HasEdit()) return false;
        next = key == VK_HOME ? 0 : n - 1;
        break;
    default: return false;
    }
    // The move is clamped at the ends, so Down on the last item changes nothing and fires no
    // event.
    next = std::clamp(next, 0, n - 1);
    if (next != cur) UserSelect(next);
    return true;
}

// ---- input ---------------------------------------------------------------------------------------------

void TCustomComboBox::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    // OnKeyDown runs first through the base class, and a key it clears is not handled. A handled
    // key is cleared so it goes no further, which the edit part checks.
    if (key && HandleKey(key, shift)) key = 0;
}

void TCustomComboBox::KeyPress(char& key) {
    TCustomControl::KeyPress(key);
    // Only the styles without an edit search by character; in the others the edit types the
    // character.
    if (key == 0 || HasEdit()) return;
    // Control characters such as Enter and Escape are not searched for.
    if (static_cast<unsigned char>(key) < 32) return;
    // A drop-down list selects the next item starting with the typed character.
    std::string s(1, key);
    int n = FItems->Count();
    // The search starts after the highlighted row when open, or after the selection when closed,
    // and wraps round. For example, 5 items and start 3 look at 4, 0, 1, 2, 3; start -1 begins at
    // item 0.
    int start = FDroppedDown ? FList->GetItemIndex() : FItemIndex;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k + n) % n;
        std::string t = FItems->Strings(i);
        // Only the first character is compared, so repeated presses of one key step through the
        // items that start with it.
        if (!t.empty() && CompareText(t.substr(0, 1), s) == 0) {
            if (FDroppedDown)
                FList->Perform(LB_SETCURSEL, static_cast<WPARAM>(i));
            else if (i != FItemIndex)
                UserSelect(i);
            break;
        }
    }
    // The character is used up whether or not an item matched.
    key = 0;
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && FStyle != csSimple) {
        // The press focuses the combo box before the list drops.
        if (!Focused() && CanFocus()) SetFocus();
        bool onButton = ButtonRect().Contains({x, y});
        // The button always toggles the list; a style without an edit toggles it on a press
        // anywhere on its face.
        if (onButton || !HasEdit()) {
            if (FDroppedDown)
                HideList(false);
            else {
                // Only a press on the button draws it pushed.
                FButtonPushed = onButton;
                Invalidate();
                // byMouse is true, so the held button lets a drag above or below the list scroll
                // it.
                ShowList(true);
            }
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomComboBox::DoExit() {
    // Losing the focus closes the list without a choice.
    if (FDroppedDown) HideList(false);
    TCustomControl::DoExit();
}

// ---- painting ------------------------------------------------------------------------------------------

void TCustomComboBox::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect client = GetClientRect();
    bool enabled = IsEnabledChain();
    // For csSimple the face is only the edit-height strip; the list fills the rest.
    int h = FStyle == csSimple ? EditHeight() : client.Height();
    TRect face{0, 0, client.Right, h};
    // A disabled combo box paints its face in the button-face colour.
    FillSolidRect(dc, face, ColorToColorRef(enabled ? FColor : clBtnFace));
    if (FCtl3D)
        DrawEdge(dc, &face, EDGE_SUNKEN, BF_RECT);
    else {
        HBRUSH fb = CreateSolidBrush(ColorToColorRef(clWindowFrame));
        FrameRect(dc, &face, fb);
        DeleteObject(fb);
    }
    if (FStyle != csSimple) {
        TRect b = ButtonRect();
        UINT state = DFCS_SCROLLCOMBOBOX;
        // The button looks pushed only while the list it dropped is open.
        if (FButtonPushed && FDroppedDown) state |= DFCS_PUSHED | DFCS_FLAT;
        if (!enabled) state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &b, DFC_SCROLL, state);
    }
    // Edit styles stop here; the edit part paints its own text.
    if (HasEdit()) return;
    // The selection of a drop-down list, highlighted while the combo box has the focus.
    TRect r{3, 3, ButtonRect().Left - 1, h - 3};
    // While the list is open the face shows no highlight.
    bool focused = Focused() && !FDroppedDown;
    if (IsOwnerDraw()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        // No selection is -1 cast to UINT, which the CN_DRAWITEM case turns back into -1 for
        // DrawItem.
        dis.itemID = static_cast<UINT>(FItemIndex);
        dis.itemAction = ODA_DRAWENTIRE;
        // ODS_COMBOBOXEDIT marks the face rather than a row of the list.
        dis.itemState = ODS_COMBOBOXEDIT;
        if (focused) dis.itemState |= ODS_SELECTED | ODS_FOCUS;
        if (!enabled) dis.itemState |= ODS_DISABLED;
        dis.hwndItem = FHandle;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = FItemIndex >= 0 ? reinterpret_cast<uintptr_t>(FItems->Objects(FItemIndex)) : 0;
        // The face goes through the same CN_DRAWITEM case as the list's rows, so the canvas set-up
        // and DrawItem are shared.
        Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    cv->GetFont()->Assign(FFont.get());
    if (focused) {
        cv->GetBrush()->SetColor(clHighlight);
        cv->GetFont()->SetColor(clHighlightText);
    } else {
        cv->GetBrush()->SetColor(enabled ? FColor : clBtnFace);
        if (!enabled) cv->GetFont()->SetColor(clGrayText);
    }
    cv->FillRect(r);
    // The text is centred vertically. For example, a rectangle 15 high from y 3 with a 13-pixel
    // font puts the text at 3 + 1 = 4.
    int ty = r.Top + (r.Height() - FontHeight()) / 2;
    cv->TextRect(r, r.Left + 1, ty, FText);
    if (focused) cv->DrawFocusRect(r);
}

void TCustomComboBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // The combo box asks for the arrows and characters, so a dialog does not use them for
    // navigation.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case CB_ADDSTRING: m.Result = FList->Perform(LB_ADDSTRING, m.WParam, m.LParam); return;
    case CB_INSERTSTRING: {
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        m.Result = FList->Perform(LB_INSERTSTRING, m.WParam, m.LParam);
        // An insert at or before the selection moves the selected index down one; for example,
        // selected 3 with an insert at 1 gives 4.
        if (m.Result >= 0 && FItemIndex >= index) ++FItemIndex;
        return;
    }
    case CB_DELETESTRING: {
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        m.Result = FList->Perform(LB_DELETESTRING, m.WParam);
        // Deleting the selected item clears the selection and, without an edit, the text. Deleting
        // an item before it shifts the index up one.
        if (m.Result >= 0) {
            if (FItemIndex == index) {
                FItemIndex = -1;
                if (!HasEdit()) FText.clear();
                Invalidate();
            } else if (FItemIndex > index)
                --FItemIndex;
        }
        return;
    }
    case CB_RESETCONTENT:
        FList->Perform(LB_RESETCONTENT);
        FItemIndex = -1;
        if (!HasEdit()) FText.clear();
        Invalidate();
        return;
    case CB_GETCOUNT: m.Result = FList->Count(); return;
    case CB_GETLBTEXT: m.Result = FList->Perform(LB_GETTEXT, m.WParam, m.LParam); return;
    case CB_GETITEMDATA: m.Result = FList->Perform(LB_GETITEMDATA, m.WParam); return;
    case CB_SETITEMDATA: m.Result = FList->Perform(LB_SETITEMDATA, m.WParam, m.LParam); return;
    case CB_FINDSTRING: m.Result = FList->Perform(LB_FINDSTRING, m.WParam, m.LParam); return;
    case CB_FINDSTRINGEXACT: m.Result = FList->Perform(LB_FINDSTRINGEXACT, m.WParam, m.LParam); return;
    // An index past the end clears the selection; no events fire.
    case CB_SETCURSEL:
        SetSelectionQuiet(static_cast<int>(static_cast<intptr_t>(m.WParam)) < FItems->Count()
                              ? static_cast<int>(static_cast<intptr_t>(m.WParam))
                              : -1);
        // The result is the selection now in effect.
        m.Result = FItemIndex;
        return;
    case CB_GETCURSEL: m.Result = FItemIndex; return;
    case CB_SHOWDROPDOWN: SetDroppedDown(m.WParam != 0); return;
    case CB_GETDROPPEDSTATE: m.Result = FDroppedDown ? 1 : 0; return;
    case CB_GETITEMHEIGHT: m.Result = GetItemHeight(); return;
    case CB_SETITEMHEIGHT: SetItemHeight(static_cast<int>(m.LParam)); return;
    case CB_LIMITTEXT: SetMaxLength(static_cast<int>(m.WParam)); return;
    case CN_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        if (!dis) return;
        TCanvas* cv = Canvas();
        // The canvas is bound to the structure's DC only when it does not already hold it, as for
        // the pop-up list's rows, which draw on the list's DC.
        bool ownDC = !cv->HandleAllocated() || cv->GetHandle() != dis->hDC;
        int saved = 0;
        if (ownDC) {
            // The lock, the saved DC state and the temporary handle are undone on both the normal
            // and the exception path, so the canvas keeps no borrowed DC.
            cv->Lock();
            saved = SaveDC(dis->hDC);
            cv->SetHandle(dis->hDC);
        }
        // Font and colours are set before DrawItem, with highlight colours for a selected item, so
        // a handler can draw with the canvas as given.
        TOwnerDrawState st = OwnerDrawStateFromODS(dis->itemState);
        cv->GetFont()->Assign(FFont.get());
        cv->GetBrush()->SetColor(FColor);
        if (st.Contains(odSelected)) {
            cv->GetBrush()->SetColor(clHighlight);
            cv->GetFont()->SetColor(clHighlightText);
        }
        try {
            DrawItem(static_cast<int>(dis->itemID), dis->rcItem, st);
            if (st.Contains(odFocused)) cv->DrawFocusRect(dis->rcItem);
        } catch (...) {
            if (ownDC) {
                cv->SetHandle(nullptr);
                RestoreDC(dis->hDC, saved);
                cv->Unlock();
            }
            throw;
        }
        if (ownDC) {
            cv->SetHandle(nullptr);
            RestoreDC(dis->hDC, saved);
            cv->Unlock();
        }
        // 1 reports the item as drawn.
        m.Result = 1;
        return;
    }
    case CN_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
        if (!mis) return;
        // Fixed styles use FItemHeight for every item. Only csOwnerDrawVariable asks MeasureItem,
        // starting from FItemHeight.
        int h = FItemHeight;
        if (FStyle == csOwnerDrawVariable) MeasureItem(static_cast<int>(mis->itemID), h);
        // The height is at least 1 pixel, whatever the handler answers.
        mis->itemHeight = static_cast<UINT>(std::max(h, 1));
        m.Result = 1;
        return;
    }
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case CM_CANCELMODE:
        // Losing the focus or a request to cancel modes closes the list without a choice before
        // the base class handles the message.
        if (FDroppedDown) HideList(false);
        TCustomControl::Dispatch(m);
        return;
    case WM_SETFOCUS:
        TCustomControl::Dispatch(m);
        // The focus given to the combo box moves on to its edit part; a style without one repaints
        // to show the focus highlight.
        if (HasEdit() && FEdit && FEdit->CanFocus())
            FEdit->SetFocus();
        else
            Invalidate();
        return;
    case WM_MOUSEWHEEL:
        // While closed, the wheel steps the selection like the arrow keys, up for a positive
        // delta, with UserSelect's events.
        if (!FDroppedDown) {
            int delta = static_cast<int16_t>(m.WParamHi());
            HandleKey(delta > 0 ? VK_UP : VK_DOWN, {});
            m.Result = 1;
            return;
        }
        // While open, the wheel goes to the list, which scrolls.
        FList->Perform(m.Msg, m.WParam, m.LParam);
        return;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(m);
        // The cached height is reset so EditHeight measures the new font; then the forced height
        // and the edit layout follow.
        FFontHeight = 0;
        if (FEdit) FEdit->SetFont(FFont.get());
        FList->SetFont(FFont.get());
        SetBounds(FLeft, FTop, FWidth, FHeight);
        UpdateEditBounds();
        return;
    case CM_COLORCHANGED:
        TCustomControl::Dispatch(m);
        // The list takes the new colour now, and ShowList sets it again on each drop.
        FList->SetColor(FColor);
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::Dispatch(m);
        // The edit part follows the combo box's enabled state.
        if (FEdit) FEdit->SetEnabled(FEnabled);
        Invalidate();
        return;
    default: TCustomControl::Dispatch(m); return;
    }
}

} // namespace qel
