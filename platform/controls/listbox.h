#pragma once
// List boxes: a scrolling list of strings with objects, single or multiple selection, several columns,
// owner-drawn items of fixed or variable height, incremental search by typing.
//
//   auto* list = new TListBox(form);
//   list->SetParent(form);
//   list->GetItems()->AddObject("Apples", fruitObject);
//   list->SetMultiSelect(true);
//   list->SetOnClick([&](TObject*) { use(list->GetItemIndex(), list->GetSelected(0)); });
//   // owner-draw: SetStyle(lbOwnerDrawVariable) and handle OnMeasureItem / OnDrawItem.
//
// The items live in the control (not in a window), so they survive RecreateWnd; every change goes through
// a list box message (LB_ADDSTRING, LB_DELETESTRING, LB_RESETCONTENT, ...) so that a descendant can watch
// or veto it in its WndProc. Only the visible rows are measured against, painted and hit-tested, so the
// cost of a scroll or a repaint does not depend on the number of items.
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/stdctrls.h"
#include "platform/windows/ctlmessages.h"

namespace qel {

QEL_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)
QEL_ENUM(TOwnerDrawStateItem, odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight,
         odInactive, odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit)
using TOwnerDrawState = Set<TOwnerDrawStateItem>;

using TDrawItemEvent = TEvent<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TEvent<void(TWinControl* Control, int Index, int& Height)>;

// The owner-draw state bits of a DRAWITEMSTRUCT as a set.
TOwnerDrawState OwnerDrawStateFromODS(UINT itemState);

class TCustomListBox;

// The Items of a list box: a TStrings view whose every change is a message to the list box.
class TListBoxStrings : public TStrings {
    QEL_CLASS(TListBoxStrings, TStrings)
    explicit TListBoxStrings(TCustomListBox* listBox = nullptr) : FListBox(listBox) {}
    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* obj) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const std::string& s) override;
    int IndexOf(const std::string& s) const override;

protected:
    void SetUpdateState(bool updating) override;

private:
    TCustomListBox* FListBox;
};

class TCustomListBox : public TCustomControl {
    QEL_CLASS(TCustomListBox, TCustomControl)
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    TStrings* GetItems() const { return FItems.get(); }
    void SetItems(TStrings* v) { FItems->Assign(v); }
    // The selected item (single selection) or the focused item (multiple selection); -1 for none.
    int GetItemIndex() const;
    void SetItemIndex(int v);
    int GetTopIndex() const { return FTopIndex; }
    void SetTopIndex(int v);
    // The height of the rows: the font's for a standard list, ItemHeight for an owner-drawn one.
    int GetItemHeight() const { return FStyle == lbStandard ? RowHeight() : FItemHeight; }
    void SetItemHeight(int v);
    bool GetSorted() const { return FSorted; }
    void SetSorted(bool v);
    bool GetMultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool v);
    bool GetExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool v);
    bool GetSelected(int index) const;
    void SetSelected(int index, bool v);
    int SelCount() const;
    int GetColumns() const { return FColumns; }
    void SetColumns(int v);
    TListBoxStyle GetStyle() const { return FStyle; }
    void SetStyle(TListBoxStyle v);
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool GetIntegralHeight() const { return FIntegralHeight; }
    void SetIntegralHeight(bool v);
    int GetTabWidth() const { return FTabWidth; }
    void SetTabWidth(int v);
    // The width in pixels the list can scroll sideways (single-column lists); 0: no horizontal scrolling.
    int GetScrollWidth() const { return FHorizontalExtent; }
    void SetScrollWidth(int v);

    // The item under a client point; with `existing` false a point below the last item gives Count.
    int ItemAtPos(TPoint pos, bool existing);
    // The client rectangle of an item (empty when it is not in view).
    TRect ItemRect(int index);
    void Clear() { FItems->Clear(); }
    void SelectAll();
    void ClearSelection();
    // Rows fully visible in one column.
    int VisibleRows();
    int Count() const { return static_cast<int>(FList.size()); }
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TDrawItemEvent, OnDrawItem)
    QEL_EVENT(TMeasureItemEvent, OnMeasureItem)

protected:
    // Draws one item; the default fills the rectangle and writes the text (OnDrawItem when owner-drawn).
    virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
    // Asks the height of an item of a variable-height list (OnMeasureItem).
    virtual void MeasureItem(int index, int& height);
    void Paint() override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Resize() override;
    void Loaded() override;
    void DoEnter() override;
    void DoExit() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // A selection the user made (mouse or keyboard): OnClick as the platform's list box reports it.
    virtual void SelectionChangedByUser();
    // Draws the whole area of the items (the control's client minus nothing: the border is non-client).
    void DrawItemArea(HDC dc, const TRect& clip);
    void UpdateScrollBar();
    void InvalidateItem(int index);
    // Moves the focus (caret) to `index` as the keyboard does, selecting according to the mode.
    void KeyMoveTo(int index, TShiftState shift);
    void MakeVisible(int index);
    int PageRows();
    int DefaultItemHeight();
    int HeightOf(int index) const;
    int RowHeight() const;
    int TopOfItem(int index); // pixel offset from item 0 (variable heights)
    void BuildTops();
    int MaxTopIndex();
    void ItemsChanged();
    int SortedPosition(const std::string& s) const;
    int FindPrefix(const std::string& prefix, int start) const;
    void SetCaret(int index);
    void SelectRange(int a, int b, bool select);

    friend class TListBoxStrings;
    struct TItem {
        std::string Text;
        TObject* Data = nullptr;
        bool Selected = false;
        int Height = 0;
    };
    std::unique_ptr<TListBoxStrings> FItems;
    std::vector<TItem> FList;
    std::vector<int> FTops; // variable heights: top of each item (size Count + 1), rebuilt lazily
    bool FTopsValid = false;
    int FItemIndex = -1;  // single selection
    int FCaretIndex = -1; // focus rectangle
    int FAnchorIndex = -1;
    int FTopIndex = 0;
    int FItemHeight = 16;
    mutable int FFontHeight = 0; // row height of a standard list, from the font (0: not measured yet)
    int FColumns = 0;
    int FHorizontalExtent = 0;
    int FScrollX = 0;
    bool FSorted = false;
    bool FMultiSelect = false;
    bool FExtendedSelect = true;
    bool FIntegralHeight = false;
    int FTabWidth = 0;
    TListBoxStyle FStyle = lbStandard;
    TBorderStyle FBorderStyle = bsSingle;
    int FUpdateCount = 0;
    bool FUpdatingScrollBar = false;
    // Mouse tracking.
    bool FTracking = false;
    bool FTrackSelect = true; // what a drag over a multiple-selection list does to the items it crosses
    int FSelectionBeforeTrack = -1;
    bool FSelectionChangedInTrack = false;
    // Incremental search.
    std::string FSearch;
    uint32_t FLastKeyTime = 0;
};

class TListBox : public TCustomListBox {
    QEL_CLASS(TListBox, TCustomListBox)
    using TCustomListBox::TCustomListBox;
};

} // namespace qel
