// List boxes: item storage behind list box messages, selection models, geometry of rows and columns,
// painting of the visible rows only, keyboard, mouse and incremental search.
#include "platform/controls/listbox.h"

#include <algorithm>

#include "platform/controls/publish.h"
#include "platform/core/clock.h"
#include "platform/core/strutils.h"

namespace qel {

namespace {
// Typed characters closer together than this extend the incremental search string.
constexpr uint32_t SearchTimeout = 1000;

// Compares only the first prefix.size() characters, case-insensitively through CompareText. An
// empty prefix matches every string, and a prefix longer than the text never matches.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return prefix.size() <= s.size() && CompareText(s.substr(0, prefix.size()), prefix) == 0;
}
} // namespace

// Translates the ODS_ bit flags of a draw request into the owner-draw state set one bit at a time,
// dropping bits it does not know. A state of zero gives an empty set.
TOwnerDrawState OwnerDrawStateFromODS(UINT s) {
    TOwnerDrawState st;
    if (s & ODS_SELECTED) st.Include(odSelected);
    if (s & ODS_GRAYED) st.Include(odGrayed);
    if (s & ODS_DISABLED) st.Include(odDisabled);
    if (s & ODS_CHECKED) st.Include(odChecked);
    if (s & ODS_FOCUS) st.Include(odFocused);
    if (s & ODS_DEFAULT) st.Include(odDefault);
    if (s & ODS_HOTLIGHT) st.Include(odHotLight);
    if (s & ODS_INACTIVE) st.Include(odInactive);
    if (s & ODS_NOACCEL) st.Include(odNoAccel);
    if (s & ODS_NOFOCUSRECT) st.Include(odNoFocusRect);
    if (s & ODS_COMBOBOXEDIT) st.Include(odComboBoxEdit);
    return st;
}

// ---- TListBoxStrings
// ---------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TListBoxStrings)

int TListBoxStrings::Count() const {
    // The count comes from the list box itself, so this view never holds items of its own.
    return FListBox->Count();
}

std::string TListBoxStrings::Get(int index) const {
    // The index is checked before the message is sent, so the -1 that LB_GETTEXT answers for a bad
    // index is never reached from here.
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    std::string s;
    // LParam carries a pointer to a std::string, not a character buffer: the list box's LB_GETTEXT
    // handler assigns the item text straight into it.
    FListBox->Perform(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s));
    return s;
}

void TListBoxStrings::Put(int index, const std::string& s) {
    // Replacing is done as a delete followed by an insert at the same index, so the item's object
    // and selection have to be carried across by hand.
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    // Replacing keeps the object and the selection of the item, as the item stays where it was.
    int selected = FListBox->GetItemIndex();
    bool sel = FListBox->GetSelected(index);
    // The object is saved here too, because the deleted item takes its data with it and the
    // inserted item starts with none.
    TObject* obj = GetObject(index);
    Delete(index);
    InsertObject(index, s, obj);
    // In multi-select mode the item's own flag is restored. In single-select mode the item index
    // is restored only when it pointed at this item.
    if (FListBox->GetMultiSelect())
        FListBox->SetSelected(index, sel);
    else if (selected == index)
        FListBox->SetItemIndex(index);
}

// The item's object travels as the message result of LB_GETITEMDATA and is cast back to a pointer.
TObject* TListBoxStrings::GetObject(int index) const {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    return reinterpret_cast<TObject*>(FListBox->Perform(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}

// The pointer is stored as the item's data; no ownership of the object is taken.
void TListBoxStrings::PutObject(int index, TObject* obj) {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    FListBox->Perform(LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(obj));
}

// Count() itself is a valid index here and means appending after the last item.
void TListBoxStrings::Insert(int index, const std::string& s) {
    if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
    // A sorted list refuses positional inserts, since the position would break the order; Add
    // places the item instead.
    if (FListBox->FSorted) Error("Operation not allowed on sorted list", index);
    intptr_t r =
        FListBox->Perform(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str()));
    // A negative message result is reported as an out-of-resources error rather than as a list
    // error.
    if (r < 0) throw EOutOfResources("Unable to insert a line");
}

// Deleting shifts later items down by one; the delete handler keeps the item index, caret and
// anchor pointing at the same items.
void TListBoxStrings::Delete(int index) {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    FListBox->Perform(LB_DELETESTRING, static_cast<WPARAM>(index));
}

// LB_RESETCONTENT also resets the selection, the caret, the anchor, the top index and the
// horizontal scroll.
void TListBoxStrings::Clear() {
    FListBox->Perform(LB_RESETCONTENT);
}

// When the list is Sorted, LB_ADDSTRING inserts after any items whose text compares equal;
// otherwise it appends. The returned index is where the item actually landed.
int TListBoxStrings::Add(const std::string& s) {
    intptr_t r = FListBox->Perform(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    if (r < 0) throw EOutOfResources("Unable to insert a line");
    return static_cast<int>(r);
}

// A WParam of -1 makes the search start at item 0 and wrap. Matching is case-insensitive and
// covers the whole text; -1 means not found.
int TListBoxStrings::IndexOf(const std::string& s) const {
    return static_cast<int>(
        FListBox->Perform(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str())));
}

// Updates nest: each WM_SETREDRAW 0 raises the list box's update count and each 1 lowers it.
// Layout is redone only when the count reaches zero, and the repaint follows it.
void TListBoxStrings::SetUpdateState(bool updating) {
    FListBox->Perform(WM_SETREDRAW, updating ? 0 : 1);
    if (!updating) FListBox->Invalidate();
}

// ---- TCustomListBox
// ----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomListBox)
QEL_IMPLEMENT_CLASS(TListBox, [](auto& c) {
    // Properties are registered in alphabetical order. Those with their own getter and setter are
    // declared with their default values; the rest are published by name from the base classes.
    Publish(c, {"Align", "Anchors", "BiDiMode"});
    c.Property("BorderStyle", &TCustomListBox::GetBorderStyle, &TCustomListBox::SetBorderStyle)
        .Default(bsSingle);
    Publish(c, {"Color"});
    c.Property("Columns", &TCustomListBox::GetColumns, &TCustomListBox::SetColumns).Default(0);
    Publish(c, {"Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled"});
    c.Property("ExtendedSelect", &TCustomListBox::GetExtendedSelect, &TCustomListBox::SetExtendedSelect)
        .Default(true);
    Publish(c, {"Font"});
    c.Property("IntegralHeight", &TCustomListBox::GetIntegralHeight, &TCustomListBox::SetIntegralHeight)
        .Default(false);
    c.Property("ItemHeight", &TCustomListBox::GetItemHeight, &TCustomListBox::SetItemHeight).Default(16);
    // Items is published as an object through GetItems and SetItems.
    c.Object("Items", &TCustomListBox::GetItems, &TCustomListBox::SetItems);
    c.Property("MultiSelect", &TCustomListBox::GetMultiSelect, &TCustomListBox::SetMultiSelect)
        .Default(false);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint"});
    c.Property("Sorted", &TCustomListBox::GetSorted, &TCustomListBox::SetSorted).Default(false);
    c.Property("Style", &TCustomListBox::GetStyle, &TCustomListBox::SetStyle).Default(lbStandard);
    Publish(c, {"TabOrder"});
    // The default of true matches the FTabStop set in the constructor.
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Property("TabWidth", &TCustomListBox::GetTabWidth, &TCustomListBox::SetTabWidth).Default(0);
    Publish(c, {"Visible", "OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver"});
    c.Event("OnDrawItem", &TCustomListBox::GetOnDrawItem, &TCustomListBox::SetOnDrawItem);
    Publish(c, {"OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"});
    c.Event("OnMeasureItem", &TCustomListBox::GetOnMeasureItem, &TCustomListBox::SetOnMeasureItem);
    Publish(c, {"OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TCustomListBox::TCustomListBox(TComponent* owner)
    : TCustomControl(owner), FItems(std::make_unique<TListBoxStrings>(this)) {
    // The control captures the mouse, receives double clicks and is opaque, so it paints its whole
    // area itself.
    FControlStyle = {csSetCaption, csDoubleClicks, csCaptureMouse, csOpaque};
    // A new list box is 121 by 97 pixels.
    DoSetBounds(0, 0, 121, 97);
    FTabStop = true;
    // The window color is used as the background, and ParentColor is off, so a parent's color does
    // not replace it.
    FColor = clWindow;
    FParentColor = false;
}

// FItems is owned through a unique_ptr and goes away with the list box.
TCustomListBox::~TCustomListBox() = default;

// A border is added only for bsSingle: a sunken client edge when Ctl3D is on, a plain line border
// otherwise.
void TCustomListBox::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
}

// The scroll bars can be set only once the window exists, so they are brought up to date here.
void TCustomListBox::CreateWnd() {
    TCustomControl::CreateWnd();
    UpdateScrollBar();
}

// While loading, SetStyle and adding items skip measuring variable-height items. The heights are
// measured here once, after every item and the OnMeasureItem handler are in place.
void TCustomListBox::Loaded() {
    TCustomControl::Loaded();
    if (FStyle == lbOwnerDrawVariable)
        for (int i = 0; i < Count(); ++i) {
            int h = FItemHeight;
            // Each measurement starts from FItemHeight, so a handler that leaves the height alone
            // gets the common height.
            MEASUREITEMSTRUCT mis{ODT_LISTBOX, 0, static_cast<UINT>(i), 0, static_cast<UINT>(h), 0};
            Perform(CN_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            FList[static_cast<size_t>(i)].Height = static_cast<int>(mis.itemHeight);
        }
    // Rebuilds the item tops, clamps the top index and updates the scroll bars for the new
    // heights.
    ItemsChanged();
}

// Reads the font's text height through a screen DC. The previous GDI object is selected back
// before the DC is released, and the result is at least 1.
int TCustomListBox::DefaultItemHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::max(static_cast<int>(tm.tmHeight), 1);
}

// ---- properties -------------------------------------------------------------------------------------

int TCustomListBox::GetItemIndex() const {
    // In multi-select mode the caret stands in for the item index, because there is no single
    // selected item.
    return FMultiSelect ? FCaretIndex : FItemIndex;
}

void TCustomListBox::SetItemIndex(int v) {
    // Any value outside the items becomes -1. For example, 5 in a list of 3 items clears the
    // selection.
    if (v < -1 || v >= Count()) v = -1;
    if (FMultiSelect) {
        // In multi-select mode only the caret moves; the selection flags stay as they are.
        Perform(LB_SETCARETINDEX, static_cast<WPARAM>(v));
        return;
    }
    // LB_SETCURSEL also moves the caret and scrolls the item into view.
    if (GetItemIndex() != v) Perform(LB_SETCURSEL, static_cast<WPARAM>(v));
}

void TCustomListBox::SetTopIndex(int v) {
    // Negative values become 0. LB_SETTOPINDEX clamps the upper end and aligns the index to a
    // column in column mode.
    Perform(LB_SETTOPINDEX, static_cast<WPARAM>(std::max(v, 0)));
}

void TCustomListBox::SetItemHeight(int v) {
    // A zero or negative height is ignored.
    if (v <= 0 || v == FItemHeight) return;
    FItemHeight = v;
    ItemsChanged();
}

void TCustomListBox::SetSorted(bool v) {
    if (v == FSorted) return;
    FSorted = v;
    // Turning sorting off keeps the current order, and there is nothing to sort in an empty list.
    if (!v || FList.empty()) return;
    // Sorting keeps every item's object and selection; the single selection follows its item.
    TItem* selected = FItemIndex >= 0 ? &FList[static_cast<size_t>(FItemIndex)] : nullptr;
    std::string selText = selected ? selected->Text : std::string();
    TObject* selData = selected ? selected->Data : nullptr;
    // stable_sort keeps items whose texts compare equal in their current order. Per-item selection
    // flags live in the items, so they move with them.
    std::stable_sort(FList.begin(), FList.end(),
                     [](const TItem& a, const TItem& b) { return CompareText(a.Text, b.Text) < 0; });
    // The selected item is found again by text and object. When several items match both, the
    // first one wins.
    if (selected)
        for (size_t i = 0; i < FList.size(); ++i)
            if (FList[i].Text == selText && FList[i].Data == selData) {
                FItemIndex = static_cast<int>(i);
                break;
            }
    // The caret is moved onto the single selection; the anchor is not touched.
    FCaretIndex = FItemIndex;
    ItemsChanged();
}

void TCustomListBox::SetMultiSelect(bool v) {
    if (v == FMultiSelect) return;
    // The selection carries over between the two modes.
    FMultiSelect = v;
    // The selection carries over: the selected item of one mode is the selected item of the other.
    if (v) {
        // Entering multi-select mode: the old item index becomes the only selected item, and both
        // the caret and the anchor start on it.
        for (auto& it : FList) it.Selected = false;
        if (FItemIndex >= 0) FList[static_cast<size_t>(FItemIndex)].Selected = true;
        FCaretIndex = FItemIndex;
        FAnchorIndex = FItemIndex;
    } else {
        // Leaving multi-select mode: the lowest selected item becomes the item index, and every
        // flag is cleared. For example, items 2 and 5 selected give an item index of 2.
        FItemIndex = -1;
        for (size_t i = 0; i < FList.size(); ++i)
            if (FList[i].Selected) {
                FItemIndex = static_cast<int>(i);
                break;
            }
        for (auto& it : FList) it.Selected = false;
        FCaretIndex = FItemIndex;
    }
    Invalidate();
}

void TCustomListBox::SetExtendedSelect(bool v) {
    // Only stored: the next key or mouse action reads it.
    FExtendedSelect = v;
}

bool TCustomListBox::GetSelected(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // Perform is not const, so the const method casts constness away. LB_GETSEL answers from the
    // flags or the item index, depending on the mode.
    return const_cast<TCustomListBox*>(this)->Perform(LB_GETSEL, static_cast<WPARAM>(index)) > 0;
}

void TCustomListBox::SetSelected(int index, bool v) {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // LB_SETSEL takes the index in LParam and the selected state in WParam.
    if (FMultiSelect)
        Perform(LB_SETSEL, v ? 1 : 0, index);
    else if (v)
        SetItemIndex(index);
    else if (FItemIndex == index)
        SetItemIndex(-1);
}

int TCustomListBox::SelCount() const {
    // Single-select mode has no count of selected items and answers -1, as LB_GETSELCOUNT does.
    if (!FMultiSelect) return -1;
    return static_cast<int>(const_cast<TCustomListBox*>(this)->Perform(LB_GETSELCOUNT));
}

void TCustomListBox::SelectAll() {
    // An LParam of -1 applies the flag to every item; in single-select mode nothing happens.
    if (FMultiSelect) Perform(LB_SETSEL, 1, -1);
}

void TCustomListBox::ClearSelection() {
    // Multi-select mode clears every flag; single-select mode sets the item index to -1.
    if (FMultiSelect)
        Perform(LB_SETSEL, 0, -1);
    else
        SetItemIndex(-1);
}

void TCustomListBox::SetColumns(int v) {
    // Negative values mean 0, which is the ordinary single-column layout.
    v = std::max(v, 0);
    if (v == FColumns) return;
    FColumns = v;
    // The top index and horizontal scroll are reset, because their meaning changes between the
    // column and single-column layouts.
    FTopIndex = 0;
    FScrollX = 0;
    ItemsChanged();
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
    if (v == FStyle) return;
    FStyle = v;
    // Items are measured only on switching to variable heights outside loading; Loaded measures
    // them otherwise. Heights stored earlier are kept but go unused in the other styles.
    if (v == lbOwnerDrawVariable && !IsLoading())
        for (int i = 0; i < Count(); ++i) {
            MEASUREITEMSTRUCT mis{ODT_LISTBOX, 0, static_cast<UINT>(i), 0, static_cast<UINT>(FItemHeight), 0};
            Perform(CN_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            FList[static_cast<size_t>(i)].Height = static_cast<int>(mis.itemHeight);
        }
    ItemsChanged();
}

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
    // Values above bsSingle become bsSingle.
    if (v > bsSingle) v = bsSingle;
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    // The border is a window creation style, so the window is recreated for it to take effect.
    RecreateWnd();
}

void TCustomListBox::SetIntegralHeight(bool v) {
    if (v == FIntegralHeight) return;
    FIntegralHeight = v;
    // Turning it on re-applies the current bounds. Turning it off, or setting it while loading,
    // changes nothing else.
    if (v && !IsLoading()) SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TCustomListBox::SetTabWidth(int v) {
    // 0 selects the default tab stops that DrawItem uses, 8 widths of "x".
    v = std::max(v, 0);
    if (v == FTabWidth) return;
    FTabWidth = v;
    Invalidate();
}

void TCustomListBox::SetScrollWidth(int v) {
    // Negative widths become 0; the extent decides whether a horizontal scroll bar is shown.
    Perform(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(std::max(v, 0)));
}

// ---- geometry ----------------------------------------------------------------------------------------

int TCustomListBox::RowHeight() const {
    // The owner-draw styles use FItemHeight. The standard style uses the font's height, cached in
    // FFontHeight and computed on first use.
    if (FStyle != lbStandard) return std::max(FItemHeight, 1);
    // A font change resets the cache to 0, which brings recomputation here.
    if (FFontHeight <= 0) FFontHeight = const_cast<TCustomListBox*>(this)->DefaultItemHeight();
    return FFontHeight;
}

int TCustomListBox::HeightOf(int index) const {
    // Only the variable style keeps per-item heights, each treated as at least 1. Any other index
    // falls back to the common row height.
    if (FStyle == lbOwnerDrawVariable && index >= 0 && index < Count())
        return std::max(FList[static_cast<size_t>(index)].Height, 1);
    return RowHeight();
}

// Prefix sums of the item heights: FTops has Count()+1 entries, and the last one is the total
// height. Heights 10, 20 and 15 give 0, 10, 30 and 45.
void TCustomListBox::BuildTops() {
    // ItemsChanged clears FTopsValid, so the sums are rebuilt only after a change.
    if (FTopsValid) return;
    FTops.resize(FList.size() + 1);
    int y = 0;
    for (size_t i = 0; i < FList.size(); ++i) {
        FTops[i] = y;
        y += HeightOf(static_cast<int>(i));
    }
    FTops[FList.size()] = y;
    FTopsValid = true;
}

int TCustomListBox::TopOfItem(int index) {
    // With fixed heights no table is needed. Index Count() is allowed and gives the bottom of the
    // last item.
    if (FStyle != lbOwnerDrawVariable) return index * RowHeight();
    BuildTops();
    // The index is clamped to 0..Count(), the valid range of FTops.
    return FTops[static_cast<size_t>(std::clamp(index, 0, Count()))];
}

// Counts the rows that fit completely, at least 1. With fixed heights a 100-pixel client and
// 16-pixel rows give 6.
int TCustomListBox::VisibleRows() {
    int h = GetClientRect().Height();
    if (FStyle != lbOwnerDrawVariable) return std::max(h / RowHeight(), 1);
    int rows = 0, y = 0;
    // With variable heights, items from the top index are counted until one no longer fits
    // entirely.
    for (int i = FTopIndex; i < Count(); ++i) {
        y += HeightOf(i);
        if (y > h) break;
        ++rows;
    }
    return std::max(rows, 1);
}

// Rows (single column) or items (several columns) that one page moves.
int TCustomListBox::PageRows() {
    // One page is the visible rows; keys and the scroll bar move one row less than a page in
    // single-column mode.
    return VisibleRows();
}

// Finds the largest top index that still fills the last page.
int TCustomListBox::MaxTopIndex() {
    int n = Count();
    if (n == 0) return 0;
    if (FColumns > 0) {
        int rows = VisibleRows();
        // Column mode counts columns. For example, 25 items in 6 rows need 5 columns; with 2
        // columns shown, the last page starts at column 3, that is at item 18.
        int cols = (n + rows - 1) / rows;
        return std::max(cols - FColumns, 0) * rows;
    }
    if (FStyle == lbOwnerDrawVariable) {
        int h = GetClientRect().Height(), y = 0, i = n;
        while (i > 0 && y + HeightOf(i - 1) <= h) y += HeightOf(--i);
        return std::min(i, n - 1);
    }
    // With fixed heights: 20 items and 6 visible rows give 14.
    return std::max(n - VisibleRows(), 0);
}

TRect TCustomListBox::ItemRect(int index) {
    // Index Count() is allowed and gives the empty slot after the last item.
    if (index < 0 || index > Count()) return {};
    TRect client = GetClientRect();
    if (FColumns > 0) {
        int rows = VisibleRows();
        int colWidth = std::max(client.Width() / FColumns, 1);
        // The column is counted from the first column shown. For example, with 6 rows and a top
        // index of 6, item 14 is in column 1, row 2.
        int col = index / rows - FTopIndex / rows, row = index % rows;
        int rh = RowHeight();
        return {col * colWidth, row * rh, (col + 1) * colWidth, (row + 1) * rh};
    }
    // The rectangle is measured from the top item and shifted left by the horizontal scroll. Its
    // width is the wider of the client area and the horizontal extent.
    int y = TopOfItem(index) - TopOfItem(FTopIndex);
    int width = std::max(client.Width(), FHorizontalExtent);
    return {-FScrollX, y, -FScrollX + width, y + HeightOf(index)};
}

int TCustomListBox::ItemAtPos(TPoint pos, bool existing) {
    TRect client = GetClientRect();
    // With existing true the answer is -1 when there is no item; otherwise it is Count(), the
    // position after the last item.
    if (!client.Contains(pos)) return existing ? -1 : Count();
    int index;
    if (FColumns > 0) {
        int rows = VisibleRows();
        int colWidth = std::max(client.Width() / FColumns, 1);
        int row = pos.Y / RowHeight();
        // The partly shown row below the last full row belongs to no item in column mode.
        if (row >= rows) return existing ? -1 : Count();
        index = FTopIndex + (pos.X / colWidth) * rows + row;
    } else if (FStyle == lbOwnerDrawVariable) {
        BuildTops();
        // Turns the point into a content offset from the top of the list. upper_bound finds the
        // first top beyond it, and the item before that holds the point. With tops 0, 10, 30, 45
        // and an offset of 12, that is item 1.
        int y = FTops[static_cast<size_t>(std::clamp(FTopIndex, 0, Count()))] + pos.Y;
        auto it = std::upper_bound(FTops.begin(), FTops.end(), y);
        index = static_cast<int>(it - FTops.begin()) - 1;
    } else {
        index = FTopIndex + pos.Y / RowHeight();
    }
    if (index >= 0 && index < Count()) return index;
    return existing ? -1 : Count();
}

void TCustomListBox::Resize() {
    TCustomControl::Resize();
    // A larger client area can lower the largest top index, so the top is clamped before the bars
    // are redrawn.
    if (FTopIndex > MaxTopIndex()) FTopIndex = MaxTopIndex();
    UpdateScrollBar();
    Invalidate();
}

void TCustomListBox::UpdateScrollBar() {
    // Showing a bar can resize the client and bring a nested call here, which the flag cuts off.
    // While updates are held, ItemsChanged updates the bars at the end instead.
    if (FUpdatingScrollBar || FUpdateCount > 0) return;
    FUpdatingScrollBar = true;
    int n = Count();
    // Showing a bar changes the client area, which changes the rows that fit: settle in two rounds.
    for (int round = 0; round < 2; ++round) {
        // The current information of both bars is read first, so the fields not set below keep
        // their values.
        TScrollBarInfo v = GetScrollBarInfo(SB_VERT), h = GetScrollBarInfo(SB_HORZ);
        if (FColumns > 0) {
            int rows = VisibleRows();
            int cols = (n + rows - 1) / rows;
            v.Visible = false;
            // Column mode scrolls sideways only, one column at a time; the thumb position is the
            // top column.
            h.Visible = cols > FColumns;
            h.Max = std::max(cols - 1, 0);
            h.Page = FColumns;
            h.Pos = FTopIndex / rows;
        } else {
            int rows = VisibleRows();
            // The vertical bar shows when more items exist than fully fit, or when variable
            // heights add up to more than the client height.
            v.Visible = n > rows || (n > 0 && TopOfItem(n) > GetClientRect().Height());
            v.Max = std::max(n - 1, 0);
            v.Page = rows;
            v.Pos = FTopIndex;
            int width = GetClientRect().Width();
            // The horizontal bar is measured in pixels and shows only when the extent is wider
            // than the client.
            h.Visible = FHorizontalExtent > width;
            h.Max = std::max(FHorizontalExtent - 1, 0);
            h.Page = std::max(width, 1);
            h.Pos = FScrollX;
        }
        SetScrollBarInfo(SB_VERT, v);
        SetScrollBarInfo(SB_HORZ, h);
    }
    FUpdatingScrollBar = false;
}

void TCustomListBox::ItemsChanged() {
    // The tops are marked stale even while updates are held, so the first later use rebuilds them.
    FTopsValid = false;
    if (FUpdateCount > 0) return;
    // Deleting items or changing heights can lower the largest top index, so the top is clamped
    // first.
    if (FTopIndex > MaxTopIndex()) FTopIndex = MaxTopIndex();
    UpdateScrollBar();
    Invalidate();
}

void TCustomListBox::InvalidateItem(int index) {
    // Does nothing without a window, while updates are held, or for an index outside the items.
    if (!HandleAllocated() || FUpdateCount > 0 || index < 0 || index >= Count()) return;
    TRect r = ItemRect(index);
    TRect client = GetClientRect();
    // Rows wholly outside the client area are not invalidated.
    if (r.Bottom <= client.Top || r.Top >= client.Bottom || r.Right <= client.Left || r.Left >= client.Right)
        return;
    // No erase is asked for, because painting fills every pixel of the row.
    InvalidateRect(FHandle, &r, false);
}

void TCustomListBox::MakeVisible(int index) {
    if (index < 0 || index >= Count()) return;
    int top = FTopIndex;
    // In column mode the top moves a whole column so the item's column falls among those shown.
    // With 6 rows, 2 columns and a top of 0, item 20 is in column 3, so the new top is (3-2+1)*6 =
    // 12.
    if (FColumns > 0) {
        int rows = VisibleRows();
        int col = index / rows, first = FTopIndex / rows;
        if (col < first) top = col * rows;
        if (col >= first + FColumns) top = (col - FColumns + 1) * rows;
    } else if (index < FTopIndex) {
        top = index;
    } else {
        int h = GetClientRect().Height();
        // The item sticks out below when its bottom lies lower than the client height from the top
        // item.
        if (TopOfItem(index + 1) - TopOfItem(FTopIndex) > h) {
            // Scroll so that the item's bottom is at the bottom (its top when it is taller than the list).
            top = index;
            int y = HeightOf(index);
            while (top > 0 && y + HeightOf(top - 1) <= h) y += HeightOf(--top);
        }
    }
    // SetTopIndex clamps the new top and repaints only when it changed.
    if (top != FTopIndex) SetTopIndex(top);
}

// ---- selection -----------------------------------------------------------------------------------------

void TCustomListBox::SetCaret(int index) {
    // The old and the new caret rows are both repainted, so the focus rectangle moves.
    if (index == FCaretIndex) return;
    InvalidateItem(FCaretIndex);
    FCaretIndex = index;
    InvalidateItem(FCaretIndex);
}

void TCustomListBox::SelectRange(int a, int b, bool select) {
    // The ends may come in either order and are clamped to the items, so an empty list loops over
    // nothing.
    if (a > b) std::swap(a, b);
    a = std::max(a, 0);
    b = std::min(b, Count() - 1);
    for (int i = a; i <= b; ++i) {
        TItem& it = FList[static_cast<size_t>(i)];
        // Only items whose state changes are repainted. No Click is fired here; callers report the
        // change.
        if (it.Selected != select) {
            it.Selected = select;
            InvalidateItem(i);
        }
    }
}

void TCustomListBox::SelectionChangedByUser() {
    // Called only from key and mouse handling, so changes made through messages or properties fire
    // no Click.
    Click();
}

int TCustomListBox::SortedPosition(const std::string& s) const {
    // upper_bound places the new text after every item that compares equal to it. The search
    // expects FList to be in CompareText order.
    auto it = std::upper_bound(FList.begin(), FList.end(), s, [](const std::string& v, const TItem& item) {
        return CompareText(v, item.Text) < 0;
    });
    return static_cast<int>(it - FList.begin());
}

// The first item from `start` on (wrapping around) whose text starts with `prefix`; -1 when none.
int TCustomListBox::FindPrefix(const std::string& prefix, int start) const {
    int n = Count();
    if (n == 0) return -1;
    // The start is clamped into the items and the search wraps. With 5 items and a start of 3, the
    // order is 3, 4, 0, 1, 2.
    start = std::clamp(start, 0, n - 1);
    for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        if (StartsWithNoCase(FList[static_cast<size_t>(i)].Text, prefix)) return i;
    }
    return -1;
}

// ---- painting ------------------------------------------------------------------------------------------

void TCustomListBox::Paint() {
    HDC dc = Canvas()->GetHandle();
    TRect clip;
    // An empty clip region means there is nothing to paint.
    if (GetClipBox(dc, &clip) == NULLREGION) return;
    DrawItemArea(dc, clip);
}

void TCustomListBox::DrawItemArea(HDC dc, const TRect& clip) {
    TRect client = GetClientRect();
    int n = Count();
    bool enabled = IsEnabledChain();
    bool focused = Focused();
    bool ownerDraw = FStyle != lbStandard;
    // Each row gets a DRAWITEMSTRUCT. The owner-draw styles send it through CN_DRAWITEM; the
    // standard style paints directly with the canvas.
    auto drawOne = [&](int i, const TRect& r) {
        UINT state = 0;
        // Multi-select mode uses the item's flag; single-select mode compares with the item index.
        bool selected = FMultiSelect ? FList[static_cast<size_t>(i)].Selected : i == FItemIndex;
        if (selected) state |= ODS_SELECTED;
        // The focus state goes to the caret row only while the control has the focus.
        if (focused && i == FCaretIndex) state |= ODS_FOCUS;
        if (!enabled) state |= ODS_DISABLED;
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_LISTBOX;
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = state;
        dis.hwndItem = FHandle;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = reinterpret_cast<uintptr_t>(FList[static_cast<size_t>(i)].Data);
        if (ownerDraw)
            Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        else {
            Canvas()->GetFont()->Assign(FFont.get());
            Canvas()->GetBrush()->SetColor(FColor);
            TOwnerDrawState st = OwnerDrawStateFromODS(state);
            if (st.Contains(odSelected)) {
                Canvas()->GetBrush()->SetColor(clHighlight);
                Canvas()->GetFont()->SetColor(clHighlightText);
            }
            if (st.Contains(odDisabled)) Canvas()->GetFont()->SetColor(clGrayText);
            // The call is qualified, so the standard style always uses this class's DrawItem even
            // in a descendant that overrides it.
            TCustomListBox::DrawItem(i, r, st);
            if (st.Contains(odFocused)) Canvas()->DrawFocusRect(r);
        }
    };
    // Only the rows that meet the area to paint are drawn: the cost does not depend on the item count.
    int first = std::max(ItemAtPos({std::max(clip.Left, 0), std::max(clip.Top, 0)}, true), FTopIndex);
    if (first < 0) first = FTopIndex;
    if (FColumns > 0) {
        int rows = VisibleRows();
        int firstCol = FTopIndex / rows;
        // Column mode visits every slot of the columns shown; slots past the last item are filled
        // with the background.
        for (int c = 0; c < FColumns; ++c)
            for (int r = 0; r < rows; ++r) {
                int i = (firstCol + c) * rows + r;
                TRect ir = ItemRect(i);
                if (i >= n) {
                    if (ir.Right > ir.Left && ir.Top < clip.Bottom && ir.Bottom > clip.Top)
                        FillSolidRect(dc, ir, ColorToColorRef(FColor));
                    continue;
                }
                if (ir.Right <= clip.Left || ir.Left >= clip.Right || ir.Bottom <= clip.Top ||
                    ir.Top >= clip.Bottom)
                    continue;
                drawOne(i, ir);
            }
        // The strip left over when the width does not divide by the column count is filled. A
        // width of 100 with 3 columns leaves 1 pixel.
        int used = FColumns * std::max(client.Width() / FColumns, 1);
        if (used < client.Right)
            FillSolidRect(dc, {used, 0, client.Right, client.Bottom}, ColorToColorRef(FColor));
        // The partial row below the last full row is filled as well.
        int usedH = rows * RowHeight();
        if (usedH < client.Bottom)
            FillSolidRect(dc, {0, usedH, client.Right, client.Bottom}, ColorToColorRef(FColor));
        return;
    }
    int bottom = 0;
    for (int i = first; i < n; ++i) {
        TRect r = ItemRect(i);
        // Drawing stops at the first row starting below the client or the clip. Rows above the
        // clip are skipped but still advance the painted bottom.
        if (r.Top >= client.Bottom || r.Top >= clip.Bottom) break;
        bottom = r.Bottom;
        if (r.Bottom <= clip.Top) continue;
        drawOne(i, r);
    }
    // When no row was reached, the painted bottom is the height of the items from the top item on,
    // or 0 for an empty list.
    if (n == 0 || first >= n) bottom = n == 0 ? 0 : std::max(0, TopOfItem(n) - TopOfItem(FTopIndex));
    if (bottom < client.Bottom)
        FillSolidRect(dc, {client.Left, bottom, client.Right, client.Bottom}, ColorToColorRef(FColor));
    // An empty list that has the focus shows the focus rectangle on its first row.
    if (n == 0 && focused) {
        TRect r{0, 0, client.Right, RowHeight()};
        Canvas()->DrawFocusRect(r);
    }
}

// An OnDrawItem handler replaces all default drawing, including the background fill.
void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    if (FOnDrawItem) {
        FOnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* cv = Canvas();
    cv->FillRect(rect);
    if (index < 0 || index >= Count()) return;
    const std::string& text = FList[static_cast<size_t>(index)].Text;
    // Text is split at tab characters when it contains one or when a tab width is set.
    if (FTabWidth > 0 || text.find('\t') != std::string::npos) {
        // TabWidth counts quarters of the width of "x". With an "x" of 6 pixels and a TabWidth of
        // 16, the step is 24 pixels; without a TabWidth it is 8 "x" widths.
        int tab = FTabWidth > 0 ? FTabWidth * cv->TextWidth("x") / 4 : 8 * cv->TextWidth("x");
        tab = std::max(tab, 1);
        int x = rect.Left + 2;
        size_t start = 0;
        while (true) {
            size_t t = text.find('\t', start);
            std::string part = text.substr(start, t == std::string::npos ? std::string::npos : t - start);
            cv->TextRect(rect, x, rect.Top, part);
            if (t == std::string::npos) break;
            x += cv->TextWidth(part);
            // Jumps to the next tab stop after the current position, counted from the 2-pixel
            // margin. With a step of 24, text ending 30 pixels in continues at 48.
            x = rect.Left + 2 + ((x - rect.Left - 2) / tab + 1) * tab;
            start = t + 1;
        }
        return;
    }
    cv->TextRect(rect, rect.Left + 2, rect.Top, text);
}

void TCustomListBox::MeasureItem(int index, int& height) {
    // The height arrives holding FItemHeight and the handler may change it; CN_MEASUREITEM then
    // keeps it at 1 or more.
    FOnMeasureItem(this, index, height);
}

// ---- focus, keyboard, mouse ------------------------------------------------------------------------------

void TCustomListBox::DoEnter() {
    // Repaints the caret row so its focus rectangle appears. An empty list is repainted whole,
    // because it draws the rectangle on its first row.
    InvalidateItem(FCaretIndex);
    if (Count() == 0) Invalidate();
    TCustomControl::DoEnter();
}

void TCustomListBox::DoExit() {
    InvalidateItem(FCaretIndex);
    if (Count() == 0) Invalidate();
    // Losing the focus also ends mouse-drag selection.
    FTracking = false;
    TCustomControl::DoExit();
}

void TCustomListBox::KeyMoveTo(int index, TShiftState shift) {
    int n = Count();
    if (n == 0) return;
    // The target is clamped into the items, so moves past either end stop on the first or last
    // item.
    index = std::clamp(index, 0, n - 1);
    if (!FMultiSelect) {
        MakeVisible(index);
        // Click fires only when the selection really changed.
        if (index != FItemIndex) {
            Perform(LB_SETCURSEL, static_cast<WPARAM>(index));
            SelectionChangedByUser();
        }
        return;
    }
    MakeVisible(index);
    if (FExtendedSelect && !shift.Contains(ssCtrl)) {
        // Shift extends from the anchor; a plain move selects only the new item.
        if (!shift.Contains(ssShift) || FAnchorIndex < 0) FAnchorIndex = index;
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            // Exactly the items from anchor to target end up selected. With an anchor of 2 and
            // Shift+Down to 5, items 2 to 5 are selected and every other item is cleared.
            bool want = (i >= std::min(FAnchorIndex, index) && i <= std::max(FAnchorIndex, index));
            TItem& it = FList[static_cast<size_t>(i)];
            if (it.Selected != want) {
                it.Selected = want;
                changed = true;
                InvalidateItem(i);
            }
        }
        SetCaret(index);
        if (changed) SelectionChangedByUser();
        return;
    }
    // Simple multiple selection (and Ctrl in the extended one) moves the focus only; Space selects.
    SetCaret(index);
}

void TCustomListBox::KeyDown(uint16_t& key, TShiftState shift) {
    // The base runs first, so an OnKeyDown handler that sets the key to 0 stops the default
    // handling.
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    int n = Count();
    int cur = GetItemIndex();
    // In single-column mode a page moves one row less than fits, at least 1: with 10 rows shown,
    // PageDown moves 9.
    int page = std::max(PageRows() - 1, 1);
    // In column mode Left and Right move a whole column of items; otherwise they move one item.
    int rows = FColumns > 0 ? VisibleRows() : 1;
    switch (key) {
    // With no current item, every move key lands on item 0.
    case VK_UP: KeyMoveTo(cur < 0 ? 0 : cur - 1, shift); break;
    case VK_DOWN: KeyMoveTo(cur < 0 ? 0 : cur + 1, shift); break;
    case VK_LEFT: KeyMoveTo(cur < 0 ? 0 : cur - rows, shift); break;
    case VK_RIGHT: KeyMoveTo(cur < 0 ? 0 : cur + rows, shift); break;
    // In column mode a page is every item shown, rows times columns.
    case VK_PRIOR: KeyMoveTo(cur < 0 ? 0 : cur - (FColumns > 0 ? rows * FColumns : page), shift); break;
    case VK_NEXT: KeyMoveTo(cur < 0 ? 0 : cur + (FColumns > 0 ? rows * FColumns : page), shift); break;
    case VK_HOME: KeyMoveTo(0, shift); break;
    case VK_END: KeyMoveTo(n - 1, shift); break;
    case VK_SPACE:
        if (FMultiSelect && FCaretIndex >= 0) {
            if (FExtendedSelect && shift.Contains(ssShift)) {
                // Shift+Space in extended selection selects the range from the anchor to the
                // caret.
                KeyMoveTo(FCaretIndex, TShiftState{ssShift});
            } else if (FExtendedSelect && !shift.Contains(ssCtrl)) {
                // A plain Space in extended selection selects the caret item alone.
                KeyMoveTo(FCaretIndex, {});
            } else {
                // In simple selection, or with Ctrl, Space toggles the caret item and makes it the
                // anchor.
                TItem& it = FList[static_cast<size_t>(FCaretIndex)];
                it.Selected = !it.Selected;
                FAnchorIndex = FCaretIndex;
                InvalidateItem(FCaretIndex);
                SelectionChangedByUser();
            }
            FSearch.clear();
            key = 0; // no incremental search for the space that selected
            return;
        }
        // In single-select mode Space is left for KeyPress, where it joins the incremental search.
        return;
    default: return;
    }
    // Handled keys end any incremental search and are consumed.
    FSearch.clear();
    key = 0;
}

void TCustomListBox::KeyPress(char& key) {
    TCustomControl::KeyPress(key);
    // Control characters and DEL take no part in the search.
    if (key == 0 || static_cast<unsigned char>(key) < 32 || key == 127) return;
    // In multi-select mode Space selects in KeyDown, so it is not searched.
    if (FMultiSelect && key == ' ') return;
    uint32_t now = GetTickCount();
    // A pause longer than SearchTimeout starts a new search. The unsigned subtraction stays
    // correct when the tick count wraps.
    if (now - FLastKeyTime > SearchTimeout) FSearch.clear();
    FLastKeyTime = now;
    int cur = GetItemIndex();
    int found;
    // The same letter typed again steps through the items that start with it.
    if (FSearch.size() == 1 && FSearch[0] != ' ' && CompareText(FSearch, std::string(1, key)) == 0) {
        found = FindPrefix(FSearch, cur + 1);
    } else {
        FSearch.push_back(key);
        // The first character searches from after the current item. Longer prefixes search from
        // the current item, so it stays when it still matches: "av" typed on Avocado keeps
        // Avocado.
        found = FindPrefix(FSearch, cur < 0 ? 0 : (FSearch.size() == 1 ? cur + 1 : cur));
    }
    if (found >= 0) {
        // Extended selection selects the found item alone; simple multi-select moves only the
        // caret; single select selects it.
        if (FMultiSelect && FExtendedSelect)
            KeyMoveTo(found, {});
        else if (FMultiSelect) {
            MakeVisible(found);
            SetCaret(found);
        } else
            KeyMoveTo(found, {});
    } else {
        // A beep tells that no item matched; the typed text still stays in the search.
        MessageBeep(0);
    }
    key = 0;
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Only the left button selects; the control takes the focus first.
    if (button == mbLeft) {
        if (CanFocus() && !Focused()) SetFocus();
        int index = ItemAtPos({x, y}, true);
        if (index >= 0) {
            // Tracking lets MouseMove carry the selection while the button is held.
            FTracking = true;
            FSelectionChangedInTrack = false;
            if (!FMultiSelect) {
                MakeVisible(index);
                FSelectionBeforeTrack = FItemIndex;
                // Single select changes the selection at once; Click is deferred to MouseUp.
                if (index != FItemIndex) {
                    Perform(LB_SETCURSEL, static_cast<WPARAM>(index));
                    FSelectionChangedInTrack = true;
                }
            } else if (!FExtendedSelect) {
                // Simple multiple selection: a click toggles the item.
                TItem& it = FList[static_cast<size_t>(index)];
                it.Selected = !it.Selected;
                FTrackSelect = it.Selected;
                FAnchorIndex = index;
                InvalidateItem(index);
                SetCaret(index);
                FSelectionChangedInTrack = true;
                // Simple multi-select does no drag tracking; MouseUp reports the toggle.
                FTracking = false;
            } else if (shift.Contains(ssShift)) {
                if (FAnchorIndex < 0) FAnchorIndex = index;
                // Shift alone keeps only the range from anchor to item; Shift with Ctrl adds the
                // range to the existing selection.
                if (!shift.Contains(ssCtrl))
                    for (int i = 0; i < Count(); ++i)
                        if (FList[static_cast<size_t>(i)].Selected &&
                            (i < std::min(FAnchorIndex, index) || i > std::max(FAnchorIndex, index))) {
                            FList[static_cast<size_t>(i)].Selected = false;
                            InvalidateItem(i);
                        }
                SelectRange(FAnchorIndex, index, true);
                // FTrackSelect is the state that dragging gives to the items it covers.
                FTrackSelect = true;
                SetCaret(index);
                FSelectionChangedInTrack = true;
            } else if (shift.Contains(ssCtrl)) {
                TItem& it = FList[static_cast<size_t>(index)];
                it.Selected = !it.Selected;
                // Ctrl toggles the item and makes it the anchor; dragging then applies the item's
                // new state.
                FTrackSelect = it.Selected;
                FAnchorIndex = index;
                InvalidateItem(index);
                SetCaret(index);
                FSelectionChangedInTrack = true;
            } else {
                // A plain click selects the item alone, repainting only the items that change.
                for (int i = 0; i < Count(); ++i)
                    if (FList[static_cast<size_t>(i)].Selected && i != index) {
                        FList[static_cast<size_t>(i)].Selected = false;
                        InvalidateItem(i);
                    }
                TItem& it = FList[static_cast<size_t>(index)];
                if (!it.Selected) {
                    it.Selected = true;
                    InvalidateItem(index);
                }
                FTrackSelect = true;
                FAnchorIndex = index;
                SetCaret(index);
                FSelectionChangedInTrack = true;
            }
        }
    }
    // The base runs last, so OnMouseDown sees the new selection.
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::MouseMove(TShiftState shift, int x, int y) {
    if (FTracking && shift.Contains(ssLeft) && Count() > 0) {
        TRect client = GetClientRect();
        // Dragging past the top or bottom edge scrolls one row and tracks the row that comes into view.
        int index;
        // In single-column mode, dragging above or below the list targets the row just outside the
        // view. MakeVisible then scrolls one row for each move message.
        if (FColumns == 0 && y < client.Top)
            index = std::max(FTopIndex - 1, 0);
        else if (FColumns == 0 && y >= client.Bottom)
            index = std::min(FTopIndex + VisibleRows(), Count() - 1);
        else
            index = ItemAtPos(
                {std::clamp(x, client.Left, client.Right - 1), std::clamp(y, client.Top, client.Bottom - 1)},
                true);
        if (index >= 0) {
            MakeVisible(index);
            if (!FMultiSelect) {
                if (index != FItemIndex) {
                    Perform(LB_SETCURSEL, static_cast<WPARAM>(index));
                    FSelectionChangedInTrack = true;
                }
            } else if (FExtendedSelect && index != FCaretIndex) {
                // Items in the old range from anchor to caret that fall outside the new range get
                // the opposite of FTrackSelect. With an anchor of 3 and a caret of 7, moving to 5
                // sets items 6 and 7 to the opposite state and items 3 to 5 to FTrackSelect.
                int lo = std::min(FAnchorIndex, index), hi = std::max(FAnchorIndex, index);
                int oldLo = std::min(FAnchorIndex, FCaretIndex), oldHi = std::max(FAnchorIndex, FCaretIndex);
                for (int i = oldLo; i <= oldHi; ++i)
                    if (i < lo || i > hi) {
                        FList[static_cast<size_t>(i)].Selected = !FTrackSelect;
                        InvalidateItem(i);
                    }
                SelectRange(lo, hi, FTrackSelect);
                SetCaret(index);
                FSelectionChangedInTrack = true;
            }
        }
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    bool report = false;
    // A tracked press reports its change once, on release.
    if (button == mbLeft && FTracking) {
        FTracking = false;
        report = FSelectionChangedInTrack;
    } else if (button == mbLeft && FSelectionChangedInTrack && FMultiSelect && !FExtendedSelect) {
        report = true;
    }
    FSelectionChangedInTrack = false;
    TCustomControl::MouseUp(button, shift, x, y);
    // Click comes after the base MouseUp, so OnMouseUp fires before OnClick.
    if (report) SelectionChangedByUser();
}

// ---- messages --------------------------------------------------------------------------------------------

void TCustomListBox::Dispatch(TMessage& m) {
    // The list box messages are answered from FList and the index fields, not passed on.
    switch (m.Msg) {
    // The control asks for arrow keys and characters, so dialog navigation does not take them.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        // A null LParam adds an empty string.
        std::string s = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
        int n = Count();
        int index;
        if (m.Msg == LB_ADDSTRING)
            index = FSorted ? SortedPosition(s) : n;
        else {
            index = static_cast<int>(static_cast<intptr_t>(m.WParam));
            // Inserting takes the index as given, even when Sorted; -1 or an index out of range
            // appends.
            if (index < 0 || index > n) index = n;
        }
        TItem item;
        item.Text = std::move(s);
        // A new item starts with the common height.
        item.Height = FItemHeight;
        FList.insert(FList.begin() + index, std::move(item));
        // Indexes at or after the insert point move up by one, so they keep their items. A
        // selection of 3 with an insert at 3 becomes 4; -1 stays -1.
        if (FItemIndex >= index) ++FItemIndex;
        if (FCaretIndex >= index) ++FCaretIndex;
        if (FAnchorIndex >= index) ++FAnchorIndex;
        if (FStyle == lbOwnerDrawVariable && !IsLoading()) {
            MEASUREITEMSTRUCT mis{
                ODT_LISTBOX, 0, static_cast<UINT>(index), 0, static_cast<UINT>(FItemHeight), 0};
            Perform(CN_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            FList[static_cast<size_t>(index)].Height = static_cast<int>(mis.itemHeight);
        }
        // Appending below the visible rows needs neither a repaint nor a new layout, only the bar.
        if (FUpdateCount == 0 && FStyle != lbOwnerDrawVariable && FColumns == 0 && index == n &&
            TopOfItem(index) - TopOfItem(FTopIndex) >= GetClientRect().Height()) {
            FTopsValid = false;
            UpdateScrollBar();
        } else
            ItemsChanged();
        // The result is the index where the item landed.
        m.Result = index;
        return;
    }
    case LB_DELETESTRING: {
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        if (index < 0 || index >= Count()) {
            m.Result = -1;
            return;
        }
        FList.erase(FList.begin() + index);
        auto fix = [&](int& v) {
            // An index on the deleted item becomes -1; indexes after it move down by one.
            if (v == index)
                v = -1;
            else if (v > index)
                --v;
        };
        fix(FItemIndex);
        fix(FCaretIndex);
        fix(FAnchorIndex);
        ItemsChanged();
        // The result is the remaining count.
        m.Result = Count();
        return;
    }
    case LB_RESETCONTENT:
        FList.clear();
        FItemIndex = FCaretIndex = FAnchorIndex = -1;
        FTopIndex = 0;
        FScrollX = 0;
        ItemsChanged();
        return;
    case LB_GETCOUNT: m.Result = Count(); return;
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        if (index < 0 || index >= Count()) {
            m.Result = -1;
            return;
        }
        const std::string& t = FList[static_cast<size_t>(index)].Text;
        // LParam is a std::string pointer that receives a copy of the text. Both messages answer
        // the length in bytes.
        if (m.Msg == LB_GETTEXT && m.LParam) *reinterpret_cast<std::string*>(m.LParam) = t;
        m.Result = static_cast<intptr_t>(t.size());
        return;
    }
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        if (index < 0 || index >= Count()) {
            m.Result = -1;
            return;
        }
        TItem& it = FList[static_cast<size_t>(index)];
        // LB_SETITEMDATA stores the LParam as the item's object; LB_GETITEMDATA answers it as the
        // result.
        if (m.Msg == LB_SETITEMDATA)
            it.Data = reinterpret_cast<TObject*>(m.LParam);
        else
            m.Result = reinterpret_cast<intptr_t>(it.Data);
        return;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
        std::string s = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
        int n = Count();
        // WParam is the item before the start, so -1 begins at item 0. With 5 items, a WParam of 2
        // checks 3, 4, 0, 1 and 2.
        int start = static_cast<int>(static_cast<intptr_t>(m.WParam)) + 1;
        m.Result = -1;
        for (int k = 0; k < n; ++k) {
            int i = (std::clamp(start, 0, n) + k) % n;
            const std::string& t = FList[static_cast<size_t>(i)].Text;
            // LB_FINDSTRINGEXACT compares the whole text, the others compare a prefix, both
            // ignoring case.
            if (m.Msg == LB_FINDSTRINGEXACT ? CompareText(t, s) == 0 : StartsWithNoCase(t, s)) {
                m.Result = i;
                break;
            }
        }
        // LB_SELECTSTRING selects the found item only in single-select mode.
        if (m.Msg == LB_SELECTSTRING && m.Result >= 0 && !FMultiSelect)
            Perform(LB_SETCURSEL, static_cast<WPARAM>(m.Result));
        return;
    }
    case LB_SETCURSEL: {
        // Multi-select mode refuses the message with -1.
        if (FMultiSelect) {
            m.Result = -1;
            return;
        }
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        // Any invalid index clears the selection.
        if (index < -1 || index >= Count()) index = -1;
        if (index != FItemIndex) {
            InvalidateItem(FItemIndex);
            FItemIndex = index;
            InvalidateItem(FItemIndex);
        }
        // The caret follows the selection, and MakeVisible ignores -1.
        SetCaret(index);
        MakeVisible(index);
        m.Result = index;
        return;
    }
    case LB_GETCURSEL: m.Result = FMultiSelect ? FCaretIndex : FItemIndex; return;
    case LB_SETSEL: {
        if (!FMultiSelect) {
            m.Result = -1;
            return;
        }
        // The index is in LParam, and -1 means all items.
        int index = static_cast<int>(m.LParam);
        if (index == -1)
            SelectRange(0, Count() - 1, m.WParam != 0);
        else if (index >= 0 && index < Count())
            SelectRange(index, index, m.WParam != 0);
        else {
            m.Result = -1;
            return;
        }
        m.Result = 0;
        return;
    }
    case LB_GETSEL: {
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        if (index < 0 || index >= Count()) {
            m.Result = -1;
            return;
        }
        // Multi-select mode reads the item's flag; single-select mode compares with the item
        // index.
        m.Result = FMultiSelect ? (FList[static_cast<size_t>(index)].Selected ? 1 : 0)
                                : (index == FItemIndex ? 1 : 0);
        return;
    }
    case LB_GETSELCOUNT: {
        if (!FMultiSelect) {
            m.Result = -1;
            return;
        }
        int c = 0;
        for (const auto& it : FList) c += it.Selected ? 1 : 0;
        m.Result = c;
        return;
    }
    case LB_SELITEMRANGE:
        // The low word of LParam is the first item and the high word the last, in either order.
        if (FMultiSelect)
            SelectRange(LOWORD(static_cast<uintptr_t>(m.LParam)), HIWORD(static_cast<uintptr_t>(m.LParam)),
                        m.WParam != 0);
        return;
    case LB_SETCARETINDEX: {
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        // -1 is allowed and removes the caret.
        if (index < -1 || index >= Count()) {
            m.Result = -1;
            return;
        }
        if (!FMultiSelect) {
            // In single-select mode the message is handled as LB_SETCURSEL.
            Perform(LB_SETCURSEL, m.WParam);
            return;
        }
        SetCaret(index);
        // The first caret set when there is no anchor also becomes the anchor.
        if (index >= 0 && FAnchorIndex < 0) FAnchorIndex = index;
        MakeVisible(index);
        return;
    }
    case LB_GETCARETINDEX: m.Result = FCaretIndex; return;
    case LB_SETTOPINDEX: {
        // The top is clamped to 0..MaxTopIndex.
        int top = std::clamp(static_cast<int>(static_cast<intptr_t>(m.WParam)), 0, MaxTopIndex());
        // Column mode rounds down to the start of a column: with 6 rows, 14 becomes 12.
        if (FColumns > 0) top -= top % VisibleRows();
        if (top != FTopIndex) {
            FTopIndex = top;
            UpdateScrollBar();
            Invalidate();
        }
        return;
    }
    case LB_GETTOPINDEX: m.Result = FTopIndex; return;
    case LB_SETHORIZONTALEXTENT:
        // The scroll is clamped so the view's right edge never passes the extent.
        FHorizontalExtent = static_cast<int>(m.WParam);
        FScrollX = std::clamp(FScrollX, 0, std::max(FHorizontalExtent - GetClientRect().Width(), 0));
        UpdateScrollBar();
        Invalidate();
        return;
    case LB_GETHORIZONTALEXTENT: m.Result = FHorizontalExtent; return;
    case LB_SETITEMHEIGHT: {
        // The height is the low word of LParam.
        int h = static_cast<int>(m.LParam & 0xFFFF);
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        // With variable heights a valid index sets that item's height; HeightOf treats 0 as 1.
        if (FStyle == lbOwnerDrawVariable && index >= 0 && index < Count()) {
            FList[static_cast<size_t>(index)].Height = h;
            ItemsChanged();
        } else if (h > 0) {
            // Otherwise a positive height becomes the common height. The standard style also takes
            // it as its font height, so it overrides the measured font height.
            FItemHeight = h;
            if (FStyle == lbStandard) FFontHeight = h;
            ItemsChanged();
        }
        return;
    }
    // Answers the height of the item in WParam, or the common row height for indexes outside the
    // items.
    case LB_GETITEMHEIGHT: m.Result = HeightOf(static_cast<int>(static_cast<intptr_t>(m.WParam))); return;
    case LB_GETITEMRECT: {
        int index = static_cast<int>(static_cast<intptr_t>(m.WParam));
        // LParam must point at a TRect to receive the rectangle; the result is 1 on success.
        if (index < 0 || index >= Count() || !m.LParam) {
            m.Result = -1;
            return;
        }
        *reinterpret_cast<TRect*>(m.LParam) = ItemRect(index);
        m.Result = 1;
        return;
    }
    case LB_ITEMFROMPOINT: {
        TPoint p = LParamToPoint(m.LParam);
        int index = ItemAtPos(p, true);
        if (index < 0) {
            // The low word holds the item, and the high word is 1 when the point is on no item.
            // The low word then names the last item, or 0 for an empty list.
            int last = std::max(Count() - 1, 0);
            m.Result = MAKELRESULT(last, 1);
        } else
            m.Result = MAKELRESULT(index, 0);
        return;
    }
    case WM_SETREDRAW:
        // Counts nested update requests; layout is redone only when the last one is released.
        if (m.WParam == 0)
            ++FUpdateCount;
        else if (FUpdateCount > 0 && --FUpdateCount == 0)
            ItemsChanged();
        return;
    case CN_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        if (!dis) return;
        TCanvas* cv = Canvas();
        // When the canvas is not already drawing on the request's DC, it borrows that DC: locked,
        // with the DC state saved. Both are undone after drawing.
        bool ownDC = cv->HandleAllocated() ? cv->GetHandle() != dis->hDC : true;
        int saved = 0;
        if (ownDC) {
            cv->Lock();
            saved = SaveDC(dis->hDC);
            cv->SetHandle(dis->hDC);
        }
        TOwnerDrawState st = OwnerDrawStateFromODS(dis->itemState);
        cv->GetFont()->Assign(FFont.get());
        cv->GetBrush()->SetColor(FColor);
        // The same font and brush colors as standard painting are set before the virtual DrawItem
        // runs.
        if (st.Contains(odSelected)) {
            cv->GetBrush()->SetColor(clHighlight);
            cv->GetFont()->SetColor(clHighlightText);
        }
        int index = static_cast<int>(dis->itemID);
        // An itemID of -1 means no item, and only the background is filled.
        if (dis->itemID != static_cast<UINT>(-1))
            DrawItem(index, dis->rcItem, st);
        else
            cv->FillRect(dis->rcItem);
        if (st.Contains(odFocused)) cv->DrawFocusRect(dis->rcItem);
        if (ownDC) {
            cv->SetHandle(nullptr);
            RestoreDC(dis->hDC, saved);
            cv->Unlock();
        }
        m.Result = 1;
        return;
    }
    case CN_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
        if (!mis) return;
        int h = static_cast<int>(mis->itemHeight);
        // Only the variable style asks MeasureItem; the other styles answer the common height.
        if (FStyle == lbOwnerDrawVariable)
            MeasureItem(static_cast<int>(mis->itemID), h);
        else
            h = FItemHeight;
        // The height given back is at least 1.
        mis->itemHeight = static_cast<UINT>(std::max(h, 1));
        m.Result = 1;
        return;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        bool columns = FColumns > 0;
        // Horizontal scrolling in single-column mode moves by pixels: 8 per line, a client width
        // per page, and the thumb position from the high word.
        if (m.Msg == WM_HSCROLL && !columns) {
            int width = GetClientRect().Width();
            int x = FScrollX;
            switch (m.WParamLo()) {
            case SB_LINEUP: x -= 8; break;
            case SB_LINEDOWN: x += 8; break;
            case SB_PAGEUP: x -= width; break;
            case SB_PAGEDOWN: x += width; break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: x = m.WParamHi(); break;
            case SB_TOP: x = 0; break;
            case SB_BOTTOM: x = FHorizontalExtent; break;
            default: return;
            }
            // The scroll is clamped to 0..(extent minus client width), so SB_BOTTOM lands at the
            // last full view.
            x = std::clamp(x, 0, std::max(FHorizontalExtent - width, 0));
            if (x != FScrollX) {
                FScrollX = x;
                UpdateScrollBar();
                Invalidate();
            }
            return;
        }
        // In column mode there is no vertical scrolling.
        if (m.Msg == WM_VSCROLL && columns) return;
        // In column mode a line is a whole column of rows, and the thumb counts columns. With 6
        // rows, thumb position 3 gives a top of 18.
        int step = columns ? VisibleRows() : 1;
        int page = columns ? VisibleRows() * FColumns : std::max(VisibleRows() - 1, 1);
        int top = FTopIndex;
        switch (m.WParamLo()) {
        case SB_LINEUP: top -= step; break;
        case SB_LINEDOWN: top += step; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = m.WParamHi() * step; break;
        case SB_TOP: top = 0; break;
        // Count() is past the end; SetTopIndex clamps it to the last page.
        case SB_BOTTOM: top = Count(); break;
        default: return;
        }
        SetTopIndex(top);
        return;
    }
    case WM_MOUSEWHEEL: {
        int delta = static_cast<int16_t>(m.WParamHi());
        // One notch of 120 scrolls 3 rows, and turning away from the user gives negative lines,
        // which scroll up. A delta of 240 gives -6; a delta under 40 gives 0.
        int lines = -delta / 120 * 3;
        // Column mode moves one column for each message, toward the end when lines is positive.
        if (FColumns > 0)
            SetTopIndex(FTopIndex + (lines > 0 ? 1 : -1) * VisibleRows());
        else
            SetTopIndex(FTopIndex + lines);
        m.Result = 1;
        return;
    }
    // Double clicks go straight to the base, without selection handling.
    case WM_LBUTTONDBLCLK: TCustomControl::Dispatch(m); return;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(m);
        // Dropping the cached height makes RowHeight measure the new font.
        FFontHeight = 0;
        ItemsChanged();
        return;
    case CM_CTL3DCHANGED:
        TCustomControl::Dispatch(m);
        // The Ctl3D setting picks the border style in CreateParams only for a single border, so
        // only then is the window recreated.
        if (FBorderStyle == bsSingle) RecreateWnd();
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::Dispatch(m);
        // Repaints so the rows switch between normal and disabled colors.
        Invalidate();
        return;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
        // A cancelled mode, such as lost capture, ends any drag selection.
        FTracking = false;
        TCustomControl::Dispatch(m);
        return;
    default: TCustomControl::Dispatch(m); return;
    }
}

} // namespace qel
